// Where a table named in a statement lives: the split of a table reference
// into its database and table, and the opening of that database through the
// statement's session.  Source tables, extra tables and the targets of the
// table-level statements (a result table of SELECT ... INTO included) share
// it, so that one name means one table everywhere.
#pragma once

#include <string>

namespace ksdb {

class TKSDBQueryManager;
class TKSDBSessionDatabase;

struct TKSDBTableReference {
  // Kind of database: the statement's own, the in-memory one, a directory.
  enum TKind { rkOwn, rkMemory, rkDirectory } Kind = rkOwn;
  std::string Directory;  // rkDirectory only
  std::string TableName;  // without the data file extension
};

// "/" counts as "\"; a name with a drive colon or a backslash is a path
// whose directory part names the database ("Memory" the in-memory one).
TKSDBTableReference KSDBResolveTableReference(const std::string& Name);
// Opens the referenced database through the query's session (closed by the
// caller through the session).
TKSDBSessionDatabase* KSDBOpenReferencedDatabase(TKSDBQueryManager& Query, const TKSDBTableReference& Reference);

}  // namespace ksdb
