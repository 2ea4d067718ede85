// Who may read and write the files the engine makes in a database folder.
//
// One DATA folder is shared by every account that runs the program, so the
// engine's own files there (a table's data, index and BLOB files, the lock
// file, the journals) take the access of what the folder holds already,
// not what the creating process's umask makes of them:
// - a new table's files: the folder's existing tables (the bits all of
//   them have), else the lock file, else the folder itself;
// - the lock file: the folder's existing tables, else the folder;
// - a journal: the tables of the commit it holds, never more open than any
//   of them (it holds their bytes).
// "The folder itself" is its read and write bits and, when it is setgid, its
// group; a sticky folder gives nothing, and its files stay as made.
#pragma once

#include <string>
#include <vector>

#include "engine/storage/ksdblb/os.h"

namespace ksdb {

// The access all data files of Folder (with its trailing delimiter) share;
// not known when it holds none.
TKSDBFileAccess KSDBFolderTablesAccess(const std::string& Folder);
// The access of a new table file of Folder.
TKSDBFileAccess KSDBNewTableFileAccess(const std::string& Folder);
// The access of a new lock file of Folder.
TKSDBFileAccess KSDBNewLockFileAccess(const std::string& Folder);
// The access no file of Names keeps anyone out of.
TKSDBFileAccess KSDBCommonAccessOf(const std::vector<std::string>& Names);

}  // namespace ksdb
