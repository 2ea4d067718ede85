// Who may read and write the files the engine makes in a database folder.
#include "engine/storage/ksdben/file_access.h"

#include "engine/storage/ksdben/engine_manager.h"

namespace ksdb {

// Each function folds the access of one file after another into a default-built TKSDBFileAccess.
// Its Known flag steers the rest: a source that yields nothing lets the next be tried, down to the
// folder. Folder is joined to names by plain concatenation, so it must arrive with its trailing
// delimiter.
TKSDBFileAccess KSDBFolderTablesAccess(const std::string& Folder) {
  std::vector<std::string> names;
  KSDBFindFiles(names, Folder + "*" + KSDBGetEngineManager()->DataExtension(), true);
  TKSDBFileAccess common;
  for (const std::string& name : names) common = KSDBCommonAccess(common, KSDBFileAccessOf(Folder + name));
  return common;
}

TKSDBFileAccess KSDBNewTableFileAccess(const std::string& Folder) {
  TKSDBFileAccess access = KSDBFolderTablesAccess(Folder);
  // A table's access, once known, is final; the lock file and then the folder are asked only while
  // Known is false.
  if (!access.Known) access = KSDBFileAccessOf(Folder + KSDBGetEngineManager()->LockFileName());
  if (!access.Known) access = KSDBFolderAccess(Folder);
  return access;
}

TKSDBFileAccess KSDBNewLockFileAccess(const std::string& Folder) {
  TKSDBFileAccess access = KSDBFolderTablesAccess(Folder);
  if (!access.Known) access = KSDBFolderAccess(Folder);
  return access;
}

TKSDBFileAccess KSDBCommonAccessOf(const std::vector<std::string>& Names) {
  TKSDBFileAccess common;
  for (const std::string& name : Names) common = KSDBCommonAccess(common, KSDBFileAccessOf(name));
  return common;
}

}  // namespace ksdb
