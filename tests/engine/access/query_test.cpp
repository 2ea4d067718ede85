// The query component over tables of a folder: scripts of several
// statements, preparation, live and canned results, master/detail,
// temporary result tables, quoting, the database component's Execute,
// custom functions, the SQL trigger, the provider operations and the
// program's own queries.
//
// Statements the SQL engine does not build yet (joins, sub-selects,
// INSERT, UPDATE, DELETE) make a test skip through WaitingFor, so that it
// runs in full once they exist.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/access/events.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "platform/data/datasource.h"
#include "platform/data/dbconsts.h"
#include "platform/runtime/classes.h"
#include "platform/runtime/datetime.h"
#include "tests/engine/access/access_test.h"
#include "tests/support/sql_results.h"
#include "tests/support/temp_dir.h"

namespace kstest::access {
namespace {

using namespace ks;
using ksdb::EKSDBEngineError;
using ksdb::TKSDBDatabase;
using ksdb::TKSDBQuery;
using ksdb::TKSDBTable;

// Runs Call; a statement the SQL engine does not build yet makes the
// calling test skip (the macro returns from it).
#define WAITING_FOR(Call)                                                              \
  do {                                                                                 \
    try {                                                                              \
      Call;                                                                            \
    } catch (const EKSDBEngineError& waiting) {                                        \
      if (!kstest::sql::NotAvailableYet(waiting)) throw;                               \
      GTEST_SKIP() << "waits for a statement not built yet: " << waiting.what();       \
    }                                                                                  \
  } while (false)

// Whether Call waits for a statement the SQL engine does not build yet
// (other errors pass on).
template <class F>
bool Waits(F&& Call) {
  // Answers true instead of leaving the test, so that a loop over cases can count the waiting ones
  // and carry on. Exceptions of other classes are not caught here at all.
  try {
    Call();
  } catch (const EKSDBEngineError& e) {
    if (!kstest::sql::NotAvailableYet(e)) throw;
    return true;
  }
  return false;
}

// The fixture gives each test a folder with a filled Club table and a private folder for result
// tables. Components made by Query and Table belong to the owner member, so a test may leave them
// to the fixture or delete them earlier itself.
class QueryTest : public AccessTest {
 protected:
  void SetUp() override {
    AccessTest::SetUp();
    // Result tables of a folder of the test's own: the system's temporary
    // folder is shared with other processes.
    savedPrivateDir = ksdb::GetDefaultSession()->PrivateDir();
    // The default session outlives the test, so what is changed here has to be put back in
    // TearDown.
    ksdb::GetDefaultSession()->SetPrivateDir(priv.path());
    Exec("CREATE TABLE Club (Name VARCHAR(16), Code INTEGER NOT NULL, Points INTEGER, Note VARCHAR(40), "
         "PRIMARY KEY (Code))");
    TKSDBTable* t = Table("Club");
    t->Open();
    for (int code = 1; code <= 30; ++code) {
      t->Append();
      // The numbers are not padded, so the order by Name differs from the order by Code:
      // "Clubber10" comes before "Clubber2".
      t->FieldByName("Name")->SetAsString("Clubber" + std::to_string(code));
      t->FieldByName("Code")->SetAsInteger(code);
      // Integer division gives codes 1 to 9 no points, 10 to 19 one, 20 to 29 two and code 30
      // three. Many expected row counts in the tests below rest on this split.
      t->FieldByName("Points")->SetAsInteger(code / 10);
      t->Post();
    }
    t->Close();
  }
  void TearDown() override {
    // The folder set in SetUp belongs to this test, so the session must let go of it before the
    // fixture's members are destroyed.
    ksdb::GetDefaultSession()->SetPrivateDir(savedPrivateDir);
    AccessTest::TearDown();
  }
  // The folder's path serves as the database name, so no database component is needed. An empty
  // text is not set at all, which gives a query without a statement.
  TKSDBQuery* Query(const std::string& sql = {}) {
    auto* q = new TKSDBQuery(&owner);
    q->SetDatabaseName(dir.path());
    if (!sql.empty()) q->SetSQL(sql);
    return q;
  }
  // The table comes back closed, so that the caller can set more properties before opening it.
  TKSDBTable* Table(const std::string& name) {
    auto* t = new TKSDBTable(&owner);
    t->SetDatabaseName(dir.path());
    t->SetTableName(name);
    return t;
  }
  // The query is deleted on return together with any result it opened. Only the number of affected
  // rows outlives the call.
  int32_t Exec(const std::string& sql) {
    std::unique_ptr<TKSDBQuery> q(Query(sql));
    q->ExecSQL();
    return q->RowsAffected();
  }
  // The codes of the query's result, in order.
  static std::vector<int> Codes(TDataSet* q) {
    std::vector<int> codes;
    for (q->First(); !q->Eof(); q->Next()) codes.push_back(q->FieldByName("Code")->AsInteger());
    return codes;
  }
  // Counts through a query of its own, so it sees what is stored in the table and not the rows of
  // a result a test has open. The condition is put into the statement as it stands.
  int32_t CountWhere(const std::string& where) {
    std::unique_ptr<TKSDBQuery> q(Query("SELECT COUNT(*) AS N FROM Club WHERE " + where));
    q->Open();
    return q->FieldByName("N")->AsInteger();
  }

  TempDir dir;
  TempDir priv;
  std::string savedPrivateDir;
  // Declared last and therefore destroyed first: the components it still owns go before the two
  // folders their files lie in.
  TComponent owner;
};

// With :low at 28 the first script selects codes 29 and 30 and deletes one row, which makes 3. The
// second deletes code 30 first, so its SELECT finds only 29, and the total is 2. In the last case
// the empty statement ends the script: the DELETE behind it never runs, and all 30 rows stay.
TEST_F(QueryTest, ScriptsRunTheirStatementsInOrder) {
  struct TScript {
    const char* What;
    std::string Sql;
    // True where the last statement that ran was a SELECT.
    bool Open;           // ExecSQL leaves the query open
    int32_t Rows;        // RowsAffected of the run (a SELECT counts its rows)
    int32_t Remaining;   // rows of Club afterwards
  };
  const std::vector<TScript> cases = {
      {"SELECT then DELETE", "SELECT * FROM Club WHERE Code > :low;\nDELETE FROM Club WHERE Code = :low", false, 3, 29},
      {"DELETE then SELECT", "DELETE FROM Club WHERE Code = 30; SELECT * FROM Club WHERE Code > :low", true, 2, 29},
      {"a trailing ; and comments", "SELECT * FROM Club WHERE Code > :low; -- done\n/* nothing */\n", true, 2, 30},
      {"an empty statement", "SELECT * FROM Club WHERE Code > :low;; DELETE FROM Club", true, 2, 30},
  };
  // Scripts that cannot run yet are counted, so the others are still checked before the test
  // reports itself as skipped.
  int waiting = 0;
  for (const TScript& c : cases) {
    SCOPED_TRACE(c.What);
    TKSDBQuery* q = Query(c.Sql);
    q->BeforeExecute = [q](TPersistent*) {
      // The event fires before each statement, when the list holds that statement's parameters.
      // FindParam is needed because "DELETE ... Code = 30" has no :low, and ParamByName would fail
      // on it.
      if (ksdb::TKSDBParam* low = q->Params().FindParam("low")) low->SetAsInteger(28);
    };
    // Text and parameter count of the first statement, noted before the run has moved through the
    // script.
    const std::string first = q->Text();
    const int params = q->ParamCount();
    if (Waits([&] { q->ExecSQL(); })) {
      ++waiting;
      delete q;
      continue;
    }
    EXPECT_EQ(q->Active(), c.Open);
    EXPECT_EQ(q->RowsAffected(), c.Rows);
    // Afterwards the scan is back at the first statement.
    EXPECT_EQ(q->Text(), first);
    EXPECT_EQ(q->ParamCount(), params);
    // Codes start at 1, so this condition counts the whole table.
    EXPECT_EQ(CountWhere("Code > 0"), c.Remaining);
    delete q;
    if (c.Remaining != 30) {
      // Put the deleted row back for the next case.
      TKSDBTable* t = Table("Club");
      t->Open();
      t->Append();
      // The script's text tells which key was deleted: 30 if it contains "= 30", otherwise 28.
      // Only the code is restored. Name and points stay null, which is enough for cases that look
      // at nothing else.
      t->FieldByName("Code")->SetAsInteger(c.Sql.find("= 30") != std::string::npos ? 30 : 28);
      t->Post();
      delete t;
    }
  }
  if (waiting > 0) GTEST_SKIP() << waiting << " scripts wait for statements not built yet";
}

// A failing script must not leave behind a transaction that it started itself, but it must not end
// one that the caller started either. The third case checks the second half of this rule.
TEST_F(QueryTest, FailuresRollBackOnlyTheScriptsOwnTransaction) {
  struct TCase {
    const char* What;
    std::string Sql;
    bool OwnTransaction;  // the database component starts one first
    bool InTransaction;   // afterwards
  };
  const std::vector<TCase> cases = {
      {"after START TRANSACTION", "START TRANSACTION; SELECT * FROM Nowhere", false, false},
      {"after COMMIT", "START TRANSACTION; COMMIT; SELECT * FROM Nowhere", false, false},
      {"the component's transaction", "SELECT * FROM Nowhere", true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TKSDBDatabase db(nullptr);
    db.SetDatabaseName("Ravir");
    db.SetDirectory(dir.path());
    db.Open();
    if (c.OwnTransaction) db.StartTransaction();
    bool seenInTransaction = false;
    TKSDBQuery* q = Query(c.Sql);
    // The query is tied to the component by name and not by folder, so that its statements run in
    // the transaction db reports on.
    q->SetDatabaseName("Ravir");
    // Remembers whether a transaction was open after any of the statements. Without it the first
    // two cases would also pass if START TRANSACTION had done nothing.
    q->AfterExecute = [&](TPersistent*) { seenInTransaction = seenInTransaction || db.InTransaction(); };
    EXPECT_NE(EngineErrorOf([&] { q->ExecSQL(); }), 0);
    EXPECT_EQ(db.InTransaction(), c.InTransaction);
    if (!c.OwnTransaction) {
      EXPECT_TRUE(seenInTransaction);
    }
    // Only the third case gets here with an open transaction, which is the test's own to end.
    if (db.InTransaction()) db.Rollback();
    // The query must go before db, which is destroyed at the end of this round.
    delete q;
  }
}

TEST_F(QueryTest, QueryErrorActions) {
  // The middle statement fails because its table does not exist, so each action can be told apart
  // by what happens to the statement after it.
  const std::string sql = "SELECT * FROM Club WHERE Code = :c; SELECT * FROM Missing; SELECT * FROM Club";
  // Continue: the failed statement is skipped, AfterExecute still runs.
  TKSDBQuery* q = Query(sql);
  // The first statement's parameters exist as soon as the text is set, so the value can be given
  // before the run.
  q->ParamByName("c")->SetAsInteger(1);
  int after = 0, errors = 0;
  q->AfterExecute = [&](TPersistent*) { ++after; };
  q->OnQueryError = [&](TPersistent*, const std::exception&, ksdb::TAbortAction& action) {
    ++errors;
    action = ksdb::aaContinue;
  };
  q->ExecSQL();
  EXPECT_EQ(errors, 1);
  // One call for each of the three statements, the failed one included.
  EXPECT_EQ(after, 3);
  // The open result is that of the last statement, which shows that the script went on past the
  // error.
  EXPECT_EQ(Codes(q).size(), 30u);
  q->Close();
  // Retry: the failed statement runs again (its text scanned again) until
  // it succeeds.
  std::unique_ptr<TKSDBQuery> retry(Query("SELECT * FROM Later WHERE Code = :c"));
  retry->ParamByName("c")->SetAsInteger(3);
  int tries = 0;
  retry->OnQueryError = [&](TPersistent*, const std::exception&, ksdb::TAbortAction& action) {
    // The first failure changes nothing and the statement fails again. The second creates the
    // table, so the third attempt succeeds and the handler has been called twice.
    if (++tries == 2) Exec("CREATE TABLE Later (Code INTEGER)");
    action = ksdb::aaRetry;
  };
  retry->ExecSQL();
  EXPECT_EQ(tries, 2);
  EXPECT_TRUE(retry->Active());
  // Scanning the text again on each retry must not lose the value that was set once before the
  // run.
  EXPECT_EQ(retry->ParamByName("c")->AsInteger(), 3);
  // Abort: a silent abort.
  q->OnQueryError = [&](TPersistent*, const std::exception&, ksdb::TAbortAction& action) { action = ksdb::aaAbort; };
  after = 0;
  EXPECT_THROW(q->ExecSQL(), EAbort);
  // Only the first statement counts: with an abort the failed one does not reach AfterExecute.
  EXPECT_EQ(after, 1);
  // The first SELECT had succeeded, yet the aborted script leaves no result open.
  EXPECT_FALSE(q->Active());
}

// The field definitions of a closed query come from its prepared statement,
// live or canned, with or without parameter values: nothing is run for them,
// and they are those of the opened result.  A text of several statements
// is run for them, as it is run to open.
TEST_F(QueryTest, AnInformationOpenRunsNothing) {
  // Puts name, type and size of each definition into one string, so that two lists compare in one
  // check and a difference shows in the failure message.
  auto shape = [](TDataSet* d) {
    std::string out;
    for (int i = 0; i < d->FieldDefs().Count(); ++i) {
      const TFieldDef* f = d->FieldDefs()[i];
      out += f->Name() + ":" + std::to_string(static_cast<int>(f->DataType())) + ":" + std::to_string(f->Size()) + " ";
    }
    return out;
  };
  for (const char* sql : {"SELECT * FROM Club WHERE Code >= :c", "SELECT Name, Points + 1 AS More FROM Club ORDER BY Name",
                          "SELECT Points, COUNT(*) AS N FROM Club GROUP BY Points"}) {
    SCOPED_TRACE(sql);
    TKSDBQuery* q = Query(sql);
    // The counter belongs to the class and covers all queries, also those of SetUp, so only its
    // change can be checked.
    const uint64_t executed = TKSDBQuery::StatementsExecuted();
    // No value has been given to :c at this point, so the definitions have to come without one.
    q->FieldDefs().Update();
    EXPECT_EQ(TKSDBQuery::StatementsExecuted(), executed);
    const std::string info = shape(q);
    EXPECT_FALSE(info.empty());
    EXPECT_FALSE(q->Active());
    if (q->ParamCount() > 0) q->ParamByName("c")->SetAsInteger(1);
    q->Open();
    EXPECT_EQ(TKSDBQuery::StatementsExecuted(), executed + 1);
    // Opening the query must not change what the information open had promised.
    EXPECT_EQ(shape(q), info);
    q->Close();
  }
  TKSDBQuery* several = Query("SELECT Name FROM Club WHERE Code = 1;\nSELECT Code FROM Club");
  const uint64_t executed = TKSDBQuery::StatementsExecuted();
  several->FieldDefs().Update();
  EXPECT_GT(TKSDBQuery::StatementsExecuted(), executed);
  // The definitions are those of the last statement's result, which has Code and not Name.
  EXPECT_EQ(shape(several).substr(0, 5), "Code:");
}

TEST_F(QueryTest, PreparedOnceAndKeptAcrossRuns) {
  TKSDBQuery* q = Query("SELECT * FROM Club WHERE Code >= :c");
  q->Prepare();
  // Noted after Prepare, so that a single further preparation in the runs below would show.
  const uint64_t prepared = TKSDBQuery::StatementsPrepared();
  for (int i = 1; i <= 100; ++i) {
    // The value goes through 1 to 30 and leaves 31 - c rows: i = 1 gives c = 2 and 29 rows, i = 29
    // gives c = 30 and one row, and i = 30 starts over with c = 1 and all 30.
    q->ParamByName("c")->SetAsInteger(i % 30 + 1);
    q->Open();
    EXPECT_EQ(q->RecordCount(), 30 - i % 30) << i;
    q->Close();
  }
  EXPECT_EQ(TKSDBQuery::StatementsPrepared(), prepared);
  EXPECT_TRUE(q->Prepared());
  // The same text again keeps the preparation and the values.
  q->ParamByName("c")->SetAsInteger(29);
  q->SetSQL("SELECT * FROM Club WHERE Code >= :c");
  EXPECT_TRUE(q->Prepared());
  EXPECT_EQ(q->ParamByName("c")->AsInteger(), 29);
  // A row limit changed on the prepared query counts at the next run.
  q->SetMaxRowCount(1);
  q->Open();
  EXPECT_EQ(q->RecordCount(), 1);
  q->Close();
  EXPECT_EQ(TKSDBQuery::StatementsPrepared(), prepared);
  // Another text unprepares; without ParamCheck the parameters stay.
  q->SetParamCheck(false);
  q->SetSQL("SELECT * FROM Club WHERE Points = :other");
  EXPECT_FALSE(q->Prepared());
  ASSERT_EQ(q->ParamCount(), 1);
  EXPECT_EQ(q->Params().Item(0)->Name(), "c");
  q->SetParamCheck(true);
  // The operator differs from the previous text on purpose. Setting an equal text would be taken
  // as no change, and the parameters would not be read again.
  q->SetSQL("SELECT * FROM Club WHERE Points >= :other");
  EXPECT_EQ(q->Params().Item(0)->Name(), "other");
  // The statement's own errors: no text, a parse error counted from the
  // start of the whole text.
  EXPECT_EQ(ErrorOf([&] { Query("")->ExecSQL(); }), ksdb::SNoSQLStatement);
  std::unique_ptr<TKSDBQuery> bad(Query("SELECT 1 FROM Club;\n\n  SELEC * FROM Club"));
  const std::string message = ErrorOf([&] { bad->ExecSQL(); });
  EXPECT_NE(message.find("line 3"), std::string::npos) << message;
}

// The cases build on each other: the folder is changed while the query is still in the other
// session, and the last case puts both names back.
TEST_F(QueryTest, ANewDatabaseOrSessionNameUnprepares) {
  // Declared before the query, so the session is still there when the query is destroyed.
  ksdb::TKSDBSession other(nullptr);
  other.SetSessionName("Other");
  std::unique_ptr<TKSDBQuery> q(Query("SELECT * FROM Club"));
  struct Case {
    const char* what;
    std::function<void()> rename;
  };
  const Case cases[] = {
      {"session name", [&] { q->SetSessionName("Other"); }},
      {"database name", [&] { q->SetDatabaseName(dir.path() + "/"); }},
      {"both back", [&] {
         q->SetSessionName("");
         q->SetDatabaseName(dir.path());
       }},
  };
  for (const Case& c : cases) {
    // Prepared anew in each round, since otherwise the later cases would start unprepared and
    // prove nothing.
    q->Prepare();
    EXPECT_EQ(ErrorOf(c.rename), "") << c.what;
    EXPECT_FALSE(q->Prepared()) << c.what;
    // The link to the database is dropped with the preparation and made again by the next Open,
    // which uses the new names.
    EXPECT_EQ(q->Database(), nullptr) << c.what;
    q->Open();
    EXPECT_EQ(q->RecordCount(), 30) << c.what;
    q->Close();
  }
}

// Writes itself to a stream as its bytes.
class TSketch : public TPersistent, public IStreamPersist {
 public:
  std::string Bytes = std::string("\x89PNG", 4);
  void LoadFromStream(TStream& stream) override {
    // The string gets its full length first, because ReadBuffer writes into memory that must
    // already be there. The stream's size is taken as the length, which fits SaveToStream as it
    // writes no length of its own.
    Bytes.assign(static_cast<size_t>(stream.Size()), '\0');
    stream.ReadBuffer(Bytes.data(), stream.Size());
  }
  void SaveToStream(TStream& stream) override { stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size())); }
};

TEST_F(QueryTest, StreamsAndExportOfTheOpenResultAndParametersThatCarryThem) {
  std::unique_ptr<TKSDBQuery> q(Query("SELECT * FROM Club WHERE Code <= 5"));
  ksdb::TKSDBDataSet& result = *q;
  TMemoryStream image;
  const std::string file = dir.path() + "/club.txt";
  // The result must be open.
  EXPECT_EQ(ErrorOf([&] { result.SaveToStream(image); }), ks::dbconsts::SDataSetClosed);
  EXPECT_EQ(ErrorOf([&] { result.ExportTable(file); }), ks::dbconsts::SDataSetClosed);
  q->Open();
  // The image is kept to compare its size with what the parameter takes from the same result
  // further down.
  result.SaveToStream(image);
  EXPECT_GT(image.Size(), 0);
  result.ExportTable(file);
  EXPECT_GT(std::filesystem::file_size(file), 0u);

  // A parameter takes the result's table image and loads it into a table.
  Exec("CREATE TABLE Copy (Name VARCHAR(16), Code INTEGER NOT NULL, Points INTEGER, Note VARCHAR(40), "
       "PRIMARY KEY (Code))");
  ksdb::TKSDBParams params(nullptr);
  // Created without a type, so the type checked below can only come from Assign.
  ksdb::TKSDBParam* p = params.CreateParam(ftUnknown, "Image");
  p->Assign(*q);
  EXPECT_EQ(p->DataType(), ftBlob);
  EXPECT_EQ(p->AsBlob().size(), static_cast<size_t>(image.Size()));
  TKSDBTable* copy = Table("Copy");
  // The way back: the closed table takes its rows from the image in the parameter. Copy was
  // created with the same columns as the query's result.
  static_cast<TPersistent&>(*copy).Assign(*p);
  copy->Open();
  // The five rows the query selected, codes 1 to 5.
  EXPECT_EQ(copy->RecordCount(), 5);
  copy->Close();
  // A closed table gives its image too, through a cursor of its own.
  p->Assign(*copy);
  EXPECT_EQ(p->DataType(), ftBlob);
  EXPECT_GT(p->AsBlob().size(), 0u);

  TSketch sketch;
  p->Assign(sketch);
  // An object that can only stream itself is stored as a graphic, not as a plain BLOB, and its
  // bytes go in unchanged.
  EXPECT_EQ(p->DataType(), ftGraphic);
  EXPECT_EQ(p->AsBlob(), sketch.Bytes);
}

TEST_F(QueryTest, LiveCannedAndReadOnlyResults) {
  // A live result: the edit reaches the table.
  TKSDBQuery* live = Query("SELECT * FROM Club WHERE Code < 5");
  // A request that has to be made before Open. Whether the result really is live is asked
  // afterwards with ResultIsLive.
  live->SetRequestLive(true);
  live->Open();
  EXPECT_TRUE(live->ResultIsLive());
  EXPECT_EQ(live->SQLStatementType(), ksdb::stSelect);
  live->Edit();
  live->FieldByName("Points")->SetAsInteger(77);
  live->Post();
  live->Close();
  // Counted through another query, so the edit must have reached the stored table and not just the
  // open result.
  EXPECT_EQ(CountWhere("Points = 77"), 1);
  // A canned result: edits stay in the result.
  TKSDBQuery* canned = Query("SELECT * FROM Club ORDER BY Name");
  // RequestLive was not set here, so the result is a copy that may be edited without any effect on
  // Club.
  canned->Open();
  EXPECT_FALSE(canned->ResultIsLive());
  canned->Edit();
  canned->FieldByName("Points")->SetAsInteger(88);
  canned->Post();
  // The result with its edit copied into a table of its own.
  canned->SaveToTable(dir.path(), "Saved");
  canned->Close();
  EXPECT_EQ(CountWhere("Points = 88"), 0);
  std::unique_ptr<TKSDBQuery> saved(Query("SELECT COUNT(*) AS N FROM Saved WHERE Points = 88"));
  saved->Open();
  EXPECT_EQ(saved->FieldByName("N")->AsInteger(), 1);
  // A read-only result turns ReadOnly on for good.  (No SELECT of the SQL
  // engine gives one today; the check runs once one does.)
  TKSDBQuery* ro = Query("SELECT COUNT(*) AS N FROM Club");
  ro->SetRequestLive(true);
  ro->Open();
  if (ro->Handle()->ReadOnly()) {
    // The query's own property follows the engine's cursor, and it stays on even for a later text.
    EXPECT_TRUE(ro->ReadOnly());
    EXPECT_FALSE(ro->CanModify());
    ro->Close();
    ro->SetSQL("SELECT * FROM Club");
    ro->Open();
    EXPECT_TRUE(ro->ReadOnly());
  } else {
    EXPECT_FALSE(ro->ReadOnly());
  }
  ro->Close();
  // Open on a text without a result.
  EXPECT_EQ(ErrorOf([&] { Query("CREATE TABLE Other (A INTEGER)")->Open(); }), "Error creating table handle");
}

// A live result that has to be canned (no index serves its ordering) must
// not take changes that would only reach the temporary copy: the user's
// delete would be reported done while the row stays in the table.  Once
// an index serves the same ordering the result is live and every change
// reaches the table.
TEST_F(QueryTest, AnOrderedLiveResultChangesTheTableOrRefusesTheChange) {
  // Codes below 10 all have 0 points, so the names alone decide the order: from Clubber9 down to
  // Clubber1. With one digit each, the order by name is also the order by code.
  const std::string sql = "SELECT * FROM Club WHERE Code < 10 ORDER BY Points DESC, Name DESC";
  std::unique_ptr<TKSDBQuery> canned(Query(sql));
  canned->SetRequestLive(true);
  canned->Open();
  using ks::dbconsts::SDataSetReadOnly;
  // A fatal check, as the refusals below only mean something for a result that was asked to be
  // live and could not be.
  ASSERT_FALSE(canned->ResultIsLive());
  EXPECT_FALSE(canned->CanModify());
  EXPECT_EQ(canned->FieldByName("Code")->AsInteger(), 9);
  EXPECT_EQ(ErrorOf([&] { canned->Delete(); }), SDataSetReadOnly);
  EXPECT_EQ(ErrorOf([&] { canned->Edit(); }), SDataSetReadOnly);
  EXPECT_EQ(ErrorOf([&] { canned->Append(); }), SDataSetReadOnly);
  // After the three refused changes the result still has its nine rows in the same order.
  EXPECT_EQ(Codes(canned.get()), (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
  canned->Close();
  EXPECT_EQ(CountWhere("Code < 10"), 9);
  // Without RequestLive a canned result stays a scratch copy to edit.
  canned->SetRequestLive(false);
  canned->Open();
  EXPECT_TRUE(canned->CanModify());
  // This delete is allowed and removes the row from the copy only. The count after closing is
  // still 9.
  canned->Delete();
  canned->Close();
  EXPECT_EQ(CountWhere("Code < 10"), 9);
  // A read-only live result refuses the delete as it refuses an edit.
  std::unique_ptr<TKSDBQuery> readOnly(Query("SELECT * FROM Club WHERE Code < 10"));
  readOnly->SetRequestLive(true);
  readOnly->SetReadOnly(true);
  readOnly->Open();
  // Makes sure that the refusal comes from ReadOnly and not from a result that turned out canned.
  ASSERT_TRUE(readOnly->ResultIsLive());
  EXPECT_EQ(ErrorOf([&] { readOnly->Delete(); }), SDataSetReadOnly);
  readOnly->Close();
  EXPECT_EQ(CountWhere("Code < 10"), 9);

  // Same columns in the same directions as the ORDER BY, which is what lets the engine walk the
  // table itself instead of sorting a copy.
  Exec("CREATE INDEX ByPointsName ON Club (Points DESC, Name DESC)");
  std::unique_ptr<TKSDBQuery> live(Query(sql));
  live->SetRequestLive(true);
  live->Open();
  ASSERT_TRUE(live->ResultIsLive());
  ASSERT_TRUE(live->CanModify());
  ASSERT_EQ(live->FieldByName("Code")->AsInteger(), 9);
  live->Delete();
  // After the delete the cursor stands on the following record, which the edit below then changes.
  EXPECT_EQ(live->FieldByName("Code")->AsInteger(), 8);
  live->Edit();
  // Note is not part of the index, so the edited row keeps its place in the order.
  live->FieldByName("Note")->SetAsString("edited");
  live->Post();
  live->Append();
  live->FieldByName("Name")->SetAsString("Clubber0");
  live->FieldByName("Code")->SetAsInteger(0);
  live->FieldByName("Points")->SetAsInteger(0);
  live->Post();
  live->Close();
  EXPECT_EQ(CountWhere("Code = 9"), 0);
  EXPECT_EQ(CountWhere("Code = 8 AND Note = 'edited'"), 1);
  EXPECT_EQ(CountWhere("Note = 'edited'"), 1);
  EXPECT_EQ(CountWhere("Code = 0 AND Name = 'Clubber0'"), 1);
  // One row deleted and one added below 10, so the number is again nine.
  EXPECT_EQ(CountWhere("Code < 10"), 9);
}

TEST_F(QueryTest, LocateInALiveResultWhoseColumnsStandInAnotherOrder) {
  // Note and Name sit at other positions in the result than in the table;
  // neither has an index, so the search runs as a filter.
  std::unique_ptr<TKSDBQuery> notes(Query("UPDATE Club SET Note = 'n' || Name WHERE Code IN (7, 21)"));
  // Only codes 7 and 21 get a note, "nClubber7" and "nClubber21". All other notes stay null.
  notes->ExecSQL();
  // The table's order is Name, Code, Points, Note. A search that took a column's position in the
  // result for its position in the table would compare the wrong column.
  TKSDBQuery* live = Query("SELECT Points, Note, Code, Name FROM Club");
  live->SetRequestLive(true);
  live->Open();
  ASSERT_TRUE(live->ResultIsLive());
  struct Case {
    const char* Field;
    Variant Value;
    // No row of Club has code 0, so it is free to mark the cases without a match.
    int32_t Code;  // 0: not found
  } cases[] = {
      {"Note", Variant("nClubber21"), 21}, {"Name", Variant("Clubber7"), 7}, {"Code", Variant(int32_t(12)), 12},
      {"Note", Variant("nothing"), 0},     {"Name", Variant("Nobody"), 0},
  };
  for (const Case& c : cases) {
    // Each search starts from the first record, so that the outcome does not depend on where the
    // previous one stopped.
    live->First();
    const bool found = live->Locate(c.Field, c.Value, {});
    EXPECT_EQ(found, c.Code != 0) << c.Field;
    if (found) {
      EXPECT_EQ(live->FieldByName("Code")->AsInteger(), c.Code) << c.Field;
    }
  }
  // Lookup searches by one column and gives the value of another. Both stand elsewhere in the
  // table than in this result.
  EXPECT_EQ(live->Lookup("Note", Variant("nClubber7"), "Code").AsInteger(), 7);
  live->Close();
}

// The detail takes :Points from the master's field of the same name. Each move of the master to
// another value closes and opens the detail again, which the counter of AfterOpen makes visible.
TEST_F(QueryTest, DetailFollowsItsMaster) {
  TKSDBTable* master = Table("Club");
  TDataSource source;
  source.SetDataSet(master);
  master->Open();
  TKSDBQuery* detail = Query("SELECT * FROM Club WHERE Points = :Points");
  detail->SetDataSource(&source);
  // A link with five buffers stands in for a grid on the detail, so that reopening also has to
  // serve an attached consumer.
  TDataLink grid;
  grid.SetBufferCount(5);
  int opens = 0;
  detail->AfterOpen = [&](TDataSet*) { ++opens; };
  TDataSource detailSource;
  detailSource.SetDataSet(detail);
  grid.SetDataSource(&detailSource);
  detail->Open();
  EXPECT_EQ(detail->RecordCount(), 9);  // codes 1..9 have 0 points
  std::vector<TField*> masterFields, detailFields;
  detail->GetDetailLinkFields(masterFields, detailFields);
  ASSERT_EQ(masterFields.size(), 1u);
  EXPECT_EQ(masterFields[0]->FieldName(), "Points");
  master->Last();  // code 30: 3 points
  EXPECT_EQ(detail->RecordCount(), 1);
  // One opening by the test and one by the move to the last record, with no extra one in between.
  EXPECT_EQ(opens, 2);
  master->First();
  EXPECT_EQ(detail->RecordCount(), 9);
  EXPECT_EQ(opens, 3);
  // The detail's own source would make the query its own master, so it is refused when it is set
  // and not when the query opens.
  EXPECT_EQ(ErrorOf([&] { detail->SetDataSource(&detailSource); }), "Circular data links are not allowed");
  // A parameter the master lacks fails before the statement runs.
  detail->Close();
  // The master link is still in place, so the parameter is looked up among the master's fields,
  // where there is no such name.
  detail->SetSQL("SELECT * FROM Club WHERE Points = :Missing");
  bool ran = false;
  detail->BeforeExecute = [&](TPersistent*) { ran = true; };
  EXPECT_EQ(ErrorOf([&] { detail->Open(); }), "Field 'Missing' not found");
  EXPECT_FALSE(ran);
}

TEST_F(QueryTest, CannedResultsLiveInThePrivateDirectory) {
  // The extension is changed while the engine is inactive. Nothing switches it on again here, so
  // opening the query has to do that.
  Engine().SetActive(false);
  Engine().SetTableDataTempExtension(".tmpd");
  // Looks only in the private folder that SetUp gave the session, so files of other processes
  // cannot disturb the count.
  auto tempFiles = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(priv.path()))
      if (e.path().extension() == ".tmpd") ++n;
    return n;
  };
  std::unique_ptr<TKSDBQuery> q(Query("SELECT * FROM Club ORDER BY Points DESC"));
  q->Open();
  EXPECT_EQ(tempFiles(), 1);
  // A second canned result while the first is open gets a name of its own,
  // although the temporary extension is not the tables' own.
  std::unique_ptr<TKSDBQuery> second(Query("SELECT * FROM Club ORDER BY Name DESC"));
  second->Open();
  EXPECT_EQ(tempFiles(), 2);
  second->Close();
  q->Close();
  // A result's temporary table is deleted when its query closes, not only when the query is
  // destroyed.
  EXPECT_EQ(tempFiles(), 0);
  // Execute of a SELECT leaves no query and no table behind.
  TKSDBDatabase db(nullptr);
  db.SetDatabaseName("Ravir");
  db.SetDirectory(dir.path());
  db.Execute("SELECT * FROM Club ORDER BY Points DESC");
  EXPECT_EQ(tempFiles(), 0);
  // No user of the component is left, so Execute has freed the query that it ran the SELECT with.
  EXPECT_EQ(db.RefCount(), 0);
}

TEST_F(QueryTest, QuotedTextFindsItsOwnRecord) {
  Exec("CREATE TABLE Texts (ID INTEGER NOT NULL, Body VARCHAR(40), PRIMARY KEY (ID))");
  // A fixed seed: the generator's sequence is laid down by the C++ standard, so a failing text can
  // be produced again.
  std::mt19937 random(31);
  std::vector<std::string> texts;
  TKSDBQuery* insert = Query("INSERT INTO Texts (ID, Body) VALUES (:id, :body)");
  TKSDBTable* table = Table("Texts");
  // Turned on at the first INSERT the engine cannot run. That same round then falls through to
  // Append below, so no text is lost, and the later rounds go straight to the table.
  bool viaTable = false;
  for (int i = 0; i < 1000; ++i) {
    std::string text;
    // Between 1 and 30 bytes. With "#" and up to three digits added the longest text has 34, which
    // fits the column's 40.
    const int length = 1 + static_cast<int>(random() % 30);
    // Every byte from 1 to 255 can occur, quotes, control characters and line breaks among them.
    // Zero is left out.
    for (int k = 0; k < length; ++k) text.push_back(static_cast<char>(1 + random() % 255));
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
    if (text.empty()) text = "x";
    // A text the table holds once: the comparison may ignore nothing.
    texts.push_back(text + "#" + std::to_string(i));
    if (!viaTable) {
      insert->ParamByName("id")->SetAsInteger(i);
      insert->ParamByName("body")->SetAsString(texts.back());
      try {
        insert->ExecSQL();
        continue;
      } catch (const EKSDBEngineError& e) {
        if (!sql::NotAvailableYet(e)) throw;
        viaTable = true;
        table->Open();
      }
    }
    table->Append();
    table->FieldByName("ID")->SetAsInteger(i);
    table->FieldByName("Body")->SetAsString(texts.back());
    table->Post();
  }
  // Closed on both paths, whether or not the loop ever had to open it.
  table->Close();
  TKSDBQuery* find = Query();
  TKSDBTable* filtered = Table("Texts");
  filtered->Open();
  // Every seventh text, 143 in all, which keeps the number of statements down while still mixing
  // all kinds of bytes.
  for (int i = 0; i < 1000; i += 7) {
    // The same literal is used in a statement and in a table filter, so its quoting must suit both
    // parsers.
    const std::string literal = Engine().QuotedSQLStr(texts[i]);
    find->Close();
    find->SetSQL("SELECT ID FROM Texts WHERE Body = " + literal);
    find->Open();
    // Exactly one row: none would mean that the quoting changed the text, more than one that the
    // comparison passed over a difference.
    ASSERT_EQ(find->RecordCount(), 1) << i;
    EXPECT_EQ(find->FieldByName("ID")->AsInteger(), i);
    filtered->SetFilter("Body = " + literal);
    // The filter text alone selects nothing. RecordCount follows it only once filtering is
    // switched on.
    filtered->SetFilteredValue(true);
    ASSERT_EQ(filtered->RecordCount(), 1) << i;
    EXPECT_EQ(filtered->FieldByName("ID")->AsInteger(), i);
  }
}

TEST_F(QueryTest, CustomFunctionResults) {
  // Functions are declared while the engine is inactive and are known to it once it is started
  // again below.
  Engine().SetActive(false);
  auto declare = [&](const char* name, TFieldType result) {
    ksdb::TKSDBFunction* f = Engine().Functions().CreateFunction(result, name);
    // Each function takes one integer, which the SELECT fills with the row's Code.
    f->Params().CreateFunctionParam(ftInteger);
  };
  declare("LongText", ftString);
  declare("Answer", ftString);
  declare("Nothing", ftInteger);
  declare("Day", ftDateTime);
  declare("Broken", ftInteger);
  Engine().SetActive(true);
  std::vector<int> arguments;
  // Names arrive in upper case, however they were declared. "Nothing" has no branch here, so its
  // result stays null, and "Answer" returns a number although it is declared as a string.
  Engine().OnCustomFunction() = [&](TPersistent*, const std::string& name,
                                                  ksdb::TKSDBParams& params, Variant& result) {
    // The direct call further down passes no parameters, so the list can be empty.
    if (params.Count() > 0) arguments.push_back(params.Items(0)->AsInteger());
    if (name == "LONGTEXT") result = Variant(std::string(600, 'L'));
    if (name == "ANSWER") result = Variant(int32_t{42});
    if (name == "DAY") result = Variant::FromDateTime(EncodeDate(2026, 12, 17));
    if (name == "BROKEN") throw EDatabaseError("no answer");
  };
  TKSDBQuery* q = Query("SELECT LongText(Code) AS L, Answer(Code) AS A, Nothing(Code) AS N, Day(Code) AS D, "
                        "Broken(Code) AS B FROM Club WHERE Code = 7");
  q->Open();
  // The whole text goes back to the engine (the SELECT's column then
  // holds what its width allows).
  void* buffer = nullptr;
  int32_t size = 0;
  // Asks the engine's entry point directly, as the column of the SELECT holds no more than 512
  // characters and could not show the full 600.
  ksdb::KSDBGetEngineManager()->CustomFunction("LONGTEXT", 0, nullptr, nullptr, ksdb::KSDB_TYPE_STRING, 0, size,
                                               buffer);
  ASSERT_NE(buffer, nullptr);
  // The 600 characters and the closing zero.
  EXPECT_EQ(size, 601);
  EXPECT_EQ(std::string(static_cast<const char*>(buffer)), std::string(600, 'L'));
  // The buffer was allocated for the caller, who has to release it with free.
  std::free(buffer);
  EXPECT_EQ(q->FieldByName("L")->AsString(), std::string(512, 'L'));
  // The number 42 was converted to the text that the declaration promises.
  EXPECT_EQ(q->FieldByName("A")->AsString(), "42");
  EXPECT_TRUE(q->FieldByName("N")->IsNull());
  EXPECT_EQ(q->FieldByName("D")->AsDateTime(), EncodeDate(2026, 12, 17));
  // The handler threw for this one. Its column becomes null, and the query as a whole does not
  // fail.
  EXPECT_TRUE(q->FieldByName("B")->IsNull());
  ASSERT_FALSE(arguments.empty());
  // Only the first argument is checked, and the number of calls is left open. The value is the
  // code of the one selected row.
  EXPECT_EQ(arguments.front(), 7);
}

TEST_F(QueryTest, CustomFunctionTextsConvertToTheDeclaredType) {
  Engine().SetActive(true);
  std::string returned;
  Engine().OnCustomFunction() = [&](TPersistent*, const std::string&, ksdb::TKSDBParams&, Variant& result) {
    // The handler reads the variable by reference, so each case only has to set it before the
    // call.
    result = Variant(returned);
  };
  struct Case {
    std::string text;
    uint8_t type;
    bool converts;
    int32_t integer;
  };
  // A text that is no number, or a number far too large for 32 bits such as 2,000 sevens, must
  // give no buffer. The long texts also make sure that their length alone does no harm on the way
  // to the conversion.
  const Case cases[] = {
      {"42", ksdb::KSDB_TYPE_INTEGER, true, 42},
      {std::string(2000, '7'), ksdb::KSDB_TYPE_INTEGER, false, 0},
      {std::string(2000, 'x'), ksdb::KSDB_TYPE_INTEGER, false, 0},
      {std::string(2000, 'x'), ksdb::KSDB_TYPE_FLOAT, false, 0},
      {std::string(70000, 'x'), ksdb::KSDB_TYPE_TIMESTAMP, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 8) + " of " + std::to_string(c.text.size()));
    returned = c.text;
    void* buffer = nullptr;
    // Set to zero for each case together with the buffer pointer, so nothing can be left from the
    // round before.
    int32_t size = 0;
    ksdb::KSDBGetEngineManager()->CustomFunction("TEXT", 0, nullptr, nullptr, c.type, 0, size, buffer);
    EXPECT_EQ(buffer != nullptr, c.converts);
    if (buffer != nullptr && c.converts) {
      EXPECT_EQ(size, 4);
      int32_t value = 0;
      std::memcpy(&value, buffer, sizeof value);
      EXPECT_EQ(value, c.integer);
    }
    // Also runs for the cases without a buffer, as free does nothing for a null pointer.
    std::free(buffer);
  }
}

TEST_F(QueryTest, SQLTriggerSeesEveryStatement) {
  struct TSeen {
    // Start values that no statement of this test would report, so a trigger that never ran cannot
    // pass for one that did.
    ksdb::TSQLStatementType Kind = ksdb::stUnknown;
    std::string Sql;
    int32_t Rows = -1;
    std::string Directory;
  } seen;
  Engine().SetActive(true);
  Engine().SQLTrigger() = [&](TPersistent*, ksdb::TKSDBSession*, TKSDBDatabase*,
                                            ksdb::TSQLStatementType, const std::string&, double,
                                            int32_t) { throw EDatabaseError("refused"); };
  // An exception from the trigger stops the statement and comes out as an error of the engine with
  // this code. The text of the handler's exception has to survive inside the engine's own message,
  // which the lines below check.
  EXPECT_EQ(EngineErrorOf([&] { Exec("SELECT * FROM Club"); }), 11316);
  const std::string message = CapturedErrors().back();
  EXPECT_NE(message.find("An error occurred during an SQL trigger on the database"), std::string::npos) << message;
  EXPECT_NE(message.find("refused"), std::string::npos) << message;
  Engine().SQLTrigger() = [&](TPersistent*, ksdb::TKSDBSession*, TKSDBDatabase* database,
                                            ksdb::TSQLStatementType kind, const std::string& sql, double,
                                            int32_t rows) {
    // The database can be null for the handler, so its folder is read only when there is one.
    seen = {kind, sql, rows, database != nullptr ? database->Directory() : ""};
  };
  Exec("SELECT * FROM Club WHERE Code < 3");
  EXPECT_EQ(seen.Kind, ksdb::stSelect);
  EXPECT_EQ(seen.Sql, "SELECT * FROM Club WHERE Code < 3");
  // The component reports its folder with a closing slash, which the test's own path does not
  // have.
  EXPECT_EQ(seen.Directory, dir.path() + "/");
  // Stands after the checks on the SELECT, so those have already run when this line makes the test
  // skip.
  WAITING_FOR(Exec("UPDATE Club SET Points = 5 WHERE Code < 3"));
  EXPECT_EQ(seen.Kind, ksdb::stUpdate);
  EXPECT_EQ(seen.Sql, "UPDATE Club SET Points = 5 WHERE Code < 3");
  // Codes 1 and 2 are the rows the UPDATE changes.
  EXPECT_EQ(seen.Rows, 2);
}

// The entries share one query and one table and run in the order listed, so what one of them
// leaves behind is there for the next. The UPDATE stands last, so that a skip does not cut off
// anything else.
TEST_F(QueryTest, ProviderOperations) {
  TKSDBQuery* q = Query("SELECT Name, Code FROM \"Club\" WHERE Points = :p ORDER BY Name DESC, Code");
  TKSDBTable* t = Table("Club");
  struct TOp {
    const char* What;
    std::function<void()> Check;
  };
  const std::vector<TOp> ops = {
      {"quote character and SQL base", [&] {
         EXPECT_EQ(q->PSGetQuoteChar(), "\"");
         EXPECT_FALSE(q->PSIsSQLBased());
       }},
      {"table name", [&] { EXPECT_EQ(q->PSGetTableName(), "Club"); }},
      {"default order", [&] {
         auto order = q->PSGetDefaultOrder();
         ASSERT_NE(order, nullptr);
         // The directions are not part of the field list: "Name DESC, Code" gives just the two
         // names.
         EXPECT_EQ(order->Fields, "Name;Code");
       }},
      {"parameters out and in", [&] {
         q->ParamByName("p")->SetAsInteger(2);
         TParams* out = q->PSGetParams();
         ASSERT_EQ(out->Count(), 1);
         // The query's own parameters were copied into the provider's list, value included. The
         // other direction follows with a value of 1.
         EXPECT_EQ(out->Items(0)->AsInteger(), 2);
         TParams in;
         in.CreateParam(ftInteger, "p", ptInput)->SetAsInteger(1);
         q->PSSetParams(&in);
         EXPECT_EQ(q->ParamByName("p")->AsInteger(), 1);
         q->Open();
         // One point belongs to codes 10 to 19, so the ten rows prove that the value from the
         // provider's list was used.
         EXPECT_EQ(q->RecordCount(), 10);
         q->PSReset();
         EXPECT_EQ(q->RecordCount(), 10);
         q->Close();
       }},
      {"a transaction rolled back", [&] {
         t->PSStartTransaction();
         EXPECT_TRUE(t->PSInTransaction());
         // False rolls the transaction back, true would commit it.
         t->PSEndTransaction(false);
         EXPECT_FALSE(t->PSInTransaction());
       }},
      {"a statement with a result set", [&] {
         TParams params;
         params.CreateParam(ftInteger, "c", ptInput)->SetAsInteger(4);
         TDataSet* result = nullptr;
         t->PSExecuteStatement("SELECT * FROM Club WHERE Code < :c", &params, result);
         // The result set belongs to the caller. It is taken over before the fatal check, so it is
         // freed on every way out.
         std::unique_ptr<TDataSet> owned(result);
         ASSERT_NE(result, nullptr);
         EXPECT_TRUE(result->Active());
         // Codes 1 to 3, all below the 4 that was passed in.
         EXPECT_EQ(result->RecordCount(), 3);
       }},
      {"key fields of a table with a unique index", [&] { EXPECT_EQ(t->PSGetKeyFields(), "Code"); }},
      {"an update error keeps the engine's code", [&] {
         try {
           Exec("SELECT * FROM Nowhere");
         } catch (const EKSDBEngineError& e) {
           // An earlier error with code 7, to check that it is carried on as PreviousError while
           // the new error keeps the engine's own code and message.
           ks::EUpdateError previous("before", "", 7, 0);
           auto error = t->PSGetUpdateException(e, &previous);
           EXPECT_EQ(error->ErrorCode(), e.ErrorCode());
           EXPECT_EQ(error->PreviousError(), 7);
           EXPECT_EQ(error->Message(), e.Message());
         }
       }},
      {"an update record handler", [&] {
         // Without a handler the answer is false, which leaves the update to the provider. The
         // handler below answers that it has applied the change, and then the result is true.
         EXPECT_FALSE(t->PSUpdateRecord(ks::ukModify, nullptr));
         t->OnUpdateRecord = [](TDataSet*, ks::TUpdateKind, ksdb::TUpdateAction& action) {
           action = ksdb::uaApplied;
         };
         EXPECT_TRUE(t->PSUpdateRecord(ks::ukModify, nullptr));
       }},
      {"a statement with two parameters", [&] {
         TParams params;
         params.CreateParam(ftInteger, "v", ptInput)->SetAsInteger(9);
         params.CreateParam(ftInteger, "c", ptInput)->SetAsInteger(4);
         int rows = 0;
         // Inside a lambda the macro returns only from the lambda, so the loop below has to notice
         // the skip itself.
         WAITING_FOR(rows = t->PSExecuteStatement("UPDATE Club SET Points = :v WHERE Code < :c", &params));
         EXPECT_EQ(rows, 3);
       }},
  };
  for (const TOp& op : ops) {
    SCOPED_TRACE(op.What);
    op.Check();
    // A fatal failure or a skip in a check ends only that check's lambda. Without this line the
    // loop would go on with the next operation.
    if (HasFatalFailure() || IsSkipped()) return;
  }
}

TEST_F(QueryTest, TheProgramsQueries) {
  Exec("CREATE TABLE Person_Session (Person_ID INTEGER NOT NULL, Session_Date DATE NOT NULL, Club_Year "
       "VARCHAR(10), Attend SMALLINT, Modified TIMESTAMP, Modified_By INTEGER, PRIMARY KEY (Person_ID, "
       "Session_Date))");
  TKSDBTable* sessions = Table("Person_Session");
  sessions->Open();
  const TDateTime start = EncodeDate(2026, 9, 2);
  for (int person = 1; person <= 5; ++person) {
    // Six weeks for five people, so everyone has at least one missed week at the end. A query that
    // ignored Attend would find a date that is too late.
    for (int week = 0; week < 6; ++week) {
      sessions->Append();
      sessions->FieldByName("Person_ID")->SetAsInteger(person);
      // A date-time counts in days, so adding 7 moves it on by a week.
      sessions->FieldByName("Session_Date")->SetAsDateTime(start + 7 * week);
      sessions->FieldByName("Club_Year")->SetAsString("2026-2027");
      // Person p attends the first p weeks.
      sessions->FieldByName("Attend")->SetAsInteger(week < person ? 1 : 0);
      sessions->Post();
    }
  }
  sessions->Close();
  TKSDBQuery* last = Query(
      "select Max (Session_Date) as Session_Date from Person_Session where Person_ID = :vPerson_ID and Attend = 1 "
      "and Club_Year = :vClub_Year");
  // Prepared once for all five people. Only the parameter values change between the openings.
  last->Prepare();
  for (int person = 1; person <= 5; ++person) {
    last->ParamByName("vPerson_ID")->SetAsInteger(person);
    last->ParamByName("vClub_Year")->SetAsString("2026-2027");
    last->Open();
    // Person 3 attended weeks 0 to 2, so the latest date is the start plus 14 days, 16 September
    // 2026.
    EXPECT_EQ(last->FieldByName("Session_Date")->AsDateTime(), start + 7 * (person - 1)) << person;
    last->Close();
  }
  // A script of three statements sharing their parameters.
  TKSDBQuery* script = Query(
      "select count(*) as N from Person_Session where Club_Year = :vClub_Year;\n"
      "select Person_ID from Person_Session where Club_Year = :vClub_Year and Attend = :vAttend;\n"
      "select * from Person_Session where Club_Year = :vClub_Year and Person_ID = :vPerson_ID");
  // Set once before the run. All three statements use it, so its value must be carried over when
  // the next statement's parameters are read.
  script->ParamByName("vClub_Year")->SetAsString("2026-2027");
  int runs = 0;
  script->BeforeExecute = [&](TPersistent*) {
    ++runs;
    // This parameter appears only in the second statement and cannot be set before that statement
    // has been scanned. The same holds for :vPerson_ID in the third.
    if (runs == 2) script->ParamByName("vAttend")->SetAsInteger(1);
    if (runs == 3) script->ParamByName("vPerson_ID")->SetAsInteger(4);
  };
  script->ExecSQL();
  EXPECT_EQ(runs, 3);
  // The open result is the last statement's: the six weeks of person 4.
  EXPECT_EQ(script->RecordCount(), 6);
  script->Close();
  // Errors surface with their codes.
  EXPECT_EQ(EngineErrorOf([&] { Exec("SELEKT * FROM Person_Session"); }), 11949);
  // An UPDATE with the program's audit parameters, then a duplicate key.
  TKSDBQuery* update = Query(
      "update Person_Session set Modified = :vModified, Modified_By = :vModified_By where Person_ID = :vPerson_ID");
  update->ParamByName("vModified")->SetAsDateTime(Now());
  update->ParamByName("vModified_By")->SetAsInteger(12);
  update->ParamByName("vPerson_ID")->SetAsInteger(2);
  // The rest of the test depends on statements the engine may not have yet, so everything that can
  // run today stands above this line.
  WAITING_FOR(update->ExecSQL());
  // One row for each of the six weeks of person 2.
  EXPECT_EQ(update->RowsAffected(), 6);
  EXPECT_EQ(EngineErrorOf([&] {
              Exec("insert into Person_Session (Person_ID, Session_Date) values (1, '2026-09-02')");
            }),
            9729);
  // The leaders' lookup with its sub-select.
  Exec("CREATE TABLE Person (Person_ID INTEGER NOT NULL, Filing_Name VARCHAR(40), LIT VARCHAR(3), "
       "Member_Type VARCHAR(10), Status VARCHAR(10), PRIMARY KEY (Person_ID))");
  // Both tables stay empty. The statement is there to be parsed, joined and opened with its
  // sub-select, and so the expected result has no rows.
  Exec("CREATE TABLE Role (Person_ID INTEGER NOT NULL, Club_Year VARCHAR(10) NOT NULL, Club_Name VARCHAR(20), "
       "Team_Color VARCHAR(10), IsPrimary BOOLEAN, PRIMARY KEY (Person_ID, Club_Year))");
  TKSDBQuery* leaders = Query(
      "select P.Filing_Name, P.LIT, R.Club_Name, R.Team_Color\nfrom Person P, Role R\n"
      "where (P.Person_ID=R.Person_ID) and (R.Club_Year=:vClub_Year)\nand (R.IsPrimary=True) and "
      "(P.Member_Type = 'Leader' or\nP.Person_ID in (select Person_ID from Person where LIT = 'Yes'))\n"
      "and P.Status = 'Active'\norder by P.Filing_Name");
  leaders->ParamByName("vClub_Year")->SetAsString("2026-2027");
  WAITING_FOR(leaders->Open());
  EXPECT_EQ(leaders->RecordCount(), 0);
}

}  // namespace
}  // namespace kstest::access
