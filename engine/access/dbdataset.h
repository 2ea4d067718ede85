// The dataset bound to a database component and a session by name: the base
// of the table and query components.
//
// The dataset holds its database only while one of its use flags is set:
// flag 0 while its cursor is open, flag 3 while a table operation reads the
// table through a temporary cursor.  The first flag set obtains the
// database through the session (a directory name gets a temporary database
// component) and registers the dataset with it; the last flag cleared
// unregisters it and gives the database back.
#pragma once

#include <cstdint>
#include <string>

#include "engine/access/dataset.h"

namespace ksdb {

class TKSDBDatabase;
class TKSDBQuery;
class TKSDBSession;

class TKSDBDBDataSet : public TKSDBDataSet {
 public:
  // Beside a session with an automatic name, the dataset takes that name.
  explicit TKSDBDBDataSet(ks::TComponent* Owner);
  ~TKSDBDBDataSet() override;
  std::string ClassName() const override { return "TKSDBDBDataSet"; }

  const std::string& DatabaseName() const { return FDatabaseName; }
  // "/" becomes "\"; a different name needs a closed dataset and no held
  // database (a prepared query is unprepared first).
  void SetDatabaseName(const std::string& Value);
  const std::string& SessionName() const { return FSessionName; }
  void SetSessionName(const std::string& Value);

  TKSDBDatabase* Database() const { return FDatabase; }
  TKSDBDatabaseManager* DBHandle() const;
  // The held database's session, else the session SessionName names (the
  // default one when it names none).
  TKSDBSession* DBSession() const;

  // The session's database of DatabaseName, opened with one more user.
  TKSDBDatabase* OpenDatabase();
  void CloseDatabase(TKSDBDatabase* Database);
  virtual void CloseForDatabase() { Close(); }
  // Whether the flag was set before.
  virtual bool SetDatabaseUseFlag(int Flag, bool Value);
  bool DatabaseUseFlag(int Flag) const { return Flag >= 0 && Flag < 16 && (FDBFlags & (1u << Flag)) != 0; }

  // --- Provider support: statements through the database component's
  // Execute (values only as parameters), transactions under flag 6.
  int PSExecuteStatement(const std::string& SQL, ks::TParams* Params) override;
  // The same through a new query without owner, handed back in ResultSet
  // (the caller's from then on, also when the statement fails).
  int PSExecuteStatement(const std::string& SQL, ks::TParams* Params, ks::TDataSet*& ResultSet) override;
  std::string PSGetQuoteChar() override { return "\""; }
  bool PSIsSQLBased() override { return false; }
  bool PSInTransaction() override;
  void PSStartTransaction() override;
  void PSEndTransaction(bool Commit) override;

 protected:
  void OpenCursor(bool InfoQuery) override;
  void CloseCursor() override;
  // A new database or session name: what the dataset keeps of the old
  // binding goes (the query's prepared statement).
  virtual void ReleaseBinding() {}
  bool FilterRecordCounts() const override;

 private:
  // Runs SQL through the database component's Execute under flag 6.
  int ExecuteForProvider(const std::string& SQL, ks::TParams* Params, TKSDBQuery* Query);
  TKSDBSession* NamedSession() const;
  // A database component loaded before the session it names existed was
  // parked in the default session: when the named session lacks the
  // database and the default session has it, the database is moved to its
  // own session.
  void RebindDatabaseSession();

  uint16_t FDBFlags = 0;
  TKSDBDatabase* FDatabase = nullptr;
  std::string FDatabaseName;
  std::string FSessionName;
};

}  // namespace ksdb
