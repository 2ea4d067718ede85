// Finding the account of a login: the DB_User rows whose Login_ID matches
// the typed name without regard to letter case and whose password verifies
// the typed one.  The login window, its log-off-all utility and the
// maintenance notice's administrator login share it; none of them writes
// anything through it.
#pragma once

#include <cstdint>
#include <string>

namespace ksdb {
class TKSDBQuery;
}

namespace ks {

struct TLoginAccount {
  // How many rows matched; the other values are those of the last match,
  // and UserID is 0 unless exactly one matched.
  int Count = 0;
  int32_t UserID = 0;
  std::string StoredPassword, ActiveInd, FullName, ScreenName, AccountType;
  int32_t AdminAccess = 0;
  bool IsLoggedIn = false;
};

// Runs the search on Query (a query on database "Ravir").  The name is a
// parameter of the statement, so no typed character reaches the SQL text.
TLoginAccount FindLoginAccount(ksdb::TKSDBQuery& Query, const std::string& UserName, const std::string& Password);

}  // namespace ks
