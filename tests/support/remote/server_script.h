// The small server's databases made at its start: a script of SQL
// statements run by our own engine over the database's folder.
#pragma once

#include <string>

namespace kstest::remote {

// False with the first failure's text in Error.
bool RunDatabaseScript(const std::string& name, const std::string& folder, const std::string& path,
                       std::string& error);

}  // namespace kstest::remote
