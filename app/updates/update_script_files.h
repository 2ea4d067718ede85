// The SQL script files an update installer places in the program folder
// beside the program file, and which content updates run: plain text of
// statements separated by ";".  They are read from the program folder
// only, never from the DATA folder, which other PCs can write.
#pragma once

#include <string>
#include <vector>

namespace ks {

class TFormUpdates;

// The path of the script file Name in the program folder (ExePath).
std::string UpdateScriptPath(const std::string& Name);

// Loads the script file Name as one query text into the window's Query1
// and runs it.  A missing file fails with "The shipped script file <Name>
// is missing. This update needs the maker's content files."; a failing
// statement fails with the engine's error.
void RunUpdateScriptFile(TFormUpdates& Window, const std::string& Name);

// Runs the script file Name as RunUpdateScriptFile does, then reads back
// Administration.Serial_Number, which every such script writes last as its
// completion mark: "SQL statements from <Name> were executed." when it is
// there; otherwise "SQL statements from <Name> FAILED." in the log and,
// after Prefix, in the error log, and raised as the update's failure.
void RunMarkedUpdateScriptFile(TFormUpdates& Window, const std::string& Name, const std::string& Prefix);

// Deletes the named script files from the program folder; a missing one
// is no error.
void DeleteUpdateScriptFiles(const std::vector<std::string>& Names);

}  // namespace ks
