// The statement model: the parsed form of one SQL statement.
//
// A TKSDBQueryManager is owned by its prepared statement (statement.h) and
// filled by ParseQuery, completed by PrepareQuery and run by ExecuteQuery.
// It is a tree: sub-selects and the SELECTs joined by set operators are
// query managers of their own, owned by the one whose text holds them.
//
// The grammars live one concern a file:
//   dispatch.cpp     the first words, the end of statement, table names,
//                    the frames of ParseQuery and PrepareQuery
//   ddl_grammar.cpp  CREATE TABLE, CREATE INDEX, ALTER TABLE, DROP INDEX
//   ddl_build.cpp    their definitions and their execution
//   maintenance.cpp  the table-level maintenance, import/export and
//                    transaction statements, and the target resolution
//   execute.cpp      the frame of ExecuteQuery and the plan text
//   select_grammar.cpp  the SELECT grammar: select list, FROM list with
//                    its joins, clauses, options, set operations
//   result_naming.cpp  the names of result columns, the alias lists
//   source_table.cpp the tables a statement reads: resolving, opening,
//                    stepping, the lookups of tables and columns, the
//                    extra tables of LASTAUTOINC() and IDENT_CURRENT()
//   result_fields.cpp  a SELECT's result columns, the checks of ORDER BY,
//                    GROUP BY and DISTINCT, the live result's mapping and
//                    the canned result table
//   where.cpp        WHERE conditions as filters and scan conditions
//   select_execute.cpp  the preparation and execution of a SELECT, the
//                    candidate-row loop and the plain row runner
//   row_checks.cpp   the per-row conditions of the candidate loop
//   dml_grammar.cpp  INSERT, UPDATE and DELETE with their COMMIT clause
//   dml_prepare.cpp  their column lists and values checked at preparation
//   dml_execute.cpp  their runs: the statement's own transaction, the undo
//                    of its changes inside the caller's
// A statement kind that has no grammar yet is refused at its first word
// (dispatch.cpp holds the one table that says which kinds are built).
//
// Invariants: every expression tree held here belongs to this query manager
// and is freed with it; a database opened for the target table is closed
// through the session exactly once, when the query manager is freed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbexpr/tree.h"
#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdben/hooks.h"
#include "engine/storage/ksdben/services.h"
#include "engine/storage/ksdben/table_create.h"
#include "engine/storage/ksdblb/bitmap.h"
#include "engine/storage/ksdblb/text_names.h"

namespace ksdb {

class TKSDBCursor;
class TKSDBDatabaseManager;
class TKSDBExpressionParser;
class TKSDBExpressionVerifier;
struct TKSDBKeyProperties;
class TKSDBQueryManager;
class TKSDBStatementGrammar;
class TKSDBStatementManager;

// Statement kind codes.  The parser yields 1 to 20; 21 and 22 only name
// rights.
enum TKSDBStatementKind : uint8_t {
  skSelect = 1,
  skInsert = 2,
  skUpdate = 3,
  skDelete = 4,
  skCreateTable = 5,
  skAlterTable = 6,
  skEmptyTable = 7,
  skOptimizeTable = 8,
  skExportTable = 9,
  skImportTable = 10,
  skVerifyTable = 11,
  skRepairTable = 12,
  skUpgradeTable = 13,
  skDropTable = 14,
  skRenameTable = 15,
  skCreateIndex = 16,
  skDropIndex = 17,
  skStartTransaction = 18,
  skRollback = 19,
  skCommit = 20,
  skBackup = 21,
  skRestore = 22,
};

// The right a statement kind needs; false for the transaction statements,
// which need none.  Only a server session asks for the check.
bool KSDBStatementRight(uint8_t Kind, TDatabaseRight& Right);

enum TKSDBSubSelectType : uint8_t { stNone = 0, stInsertSelect = 1, stSubSelect = 2 };
// The aggregate a result column computes (FCalculationType).
enum TKSDBResultCalculation : uint8_t {
  rcNone = 0,
  rcSum = 1,
  rcRunSum = 2,
  rcMin = 3,
  rcMax = 4,
  rcAvg = 5,
  rcStdDev = 6,
  rcStdDevSum = 7,  // never produced by SQL
  rcCount = 8,
  rcList = 9,
};
// TKSDBMergeType and TKSDBJoinType come with the plan texts (text_names.h);
// TDataLossCause with the engine's hooks (hooks.h).

// A tree freed with its holder.
class TKSDBOwnedTree {
 public:
  TKSDBOwnedTree() = default;
  explicit TKSDBOwnedTree(TKSDBExprToken* tree) : FTree(tree) {}
  ~TKSDBOwnedTree() { Reset(); }
  TKSDBOwnedTree(const TKSDBOwnedTree&) = delete;
  TKSDBOwnedTree& operator=(const TKSDBOwnedTree&) = delete;
  TKSDBOwnedTree& operator=(TKSDBExprToken* tree) {
    Reset();
    FTree = tree;
    return *this;
  }
  void Reset();
  TKSDBExprToken* get() const { return FTree; }
  // Gives the tree up to the caller.
  TKSDBExprToken* Release() {
    TKSDBExprToken* tree = FTree;
    FTree = nullptr;
    return tree;
  }
  TKSDBExprToken* operator->() const { return FTree; }
  explicit operator bool() const { return FTree != nullptr; }

 private:
  TKSDBExprToken* FTree = nullptr;
};

class TKSDBSourceTable;

// The folded copy of a condition kept from one execution of a prepared
// statement to the next: each execution folds again only the values that
// are not literals (TKSDBQueryManager::KeptFold, where.cpp).  Source is the
// condition it was folded from, Target the table of a join's filter form.
struct TKSDBKeptFold {
  TKSDBOwnedTree Tree;
  std::vector<TKSDBFoldSite> Sites;
  const TKSDBExprToken* Source = nullptr;
  const TKSDBSourceTable* Target = nullptr;
  void Reset() {
    Tree.Reset();
    Sites.clear();
    Source = nullptr;
    Target = nullptr;
  }
};

// --- Clause classes.  Each remembers the query manager that made it.

struct TKSDBResultField {
  explicit TKSDBResultField(TKSDBQueryManager* Owner) : FQueryManager(Owner) {}
  TKSDBQueryManager* FQueryManager;
  void* FSourceTable = nullptr;
  std::string FFieldName;
  int16_t FFieldNum = 0;
  std::string FAliasName;
  uint8_t FDataType = 0, FSubType = 0;
  int16_t FDataSize = 0;
  uint8_t FDataDecimals = 0;
  std::string FResultName;
  bool FAutoResultName = true;
  int16_t FResultNum = 0;
  uint8_t FResultDataType = 0, FResultSubType = 0;
  int16_t FResultDataSize = 0;
  uint8_t FResultDataDecimals = 0;
  bool FIsExpression = false;
  uint8_t FCalculationType = 0;
  int16_t FCountNum = 0, FSumNum = 0;
  bool FCountAll = false;
  std::string FListSeparator;
  bool FIsHidden = false;
  bool FIsAggregateExpression = false;
  std::string FExpressionLiteral;
  TKSDBOwnedTree FExpressionTokens;
  std::string FResultExpressionLiteral;
  TKSDBOwnedTree FResultExpressionTokens;

  // "*" without a result name names the result "*" too.
  void SetFieldName(const std::string& Value);
};

struct TKSDBUpdateField {
  explicit TKSDBUpdateField(TKSDBQueryManager* Owner) : FQueryManager(Owner) {}
  TKSDBQueryManager* FQueryManager;
  void* FSourceTable = nullptr;
  std::string FFieldName;
  int16_t FFieldNum = 0;
  std::string FAliasName;
  uint8_t FDataType = 0, FSubType = 0;
  int16_t FDataSize = 0;
  uint8_t FDataDecimals = 0;
  std::string FExpressionLiteral;
  TKSDBOwnedTree FExpressionTokens;
};

struct TKSDBUpdateValue {
  explicit TKSDBUpdateValue(TKSDBQueryManager* Owner) : FQueryManager(Owner) {}
  TKSDBQueryManager* FQueryManager;
  std::string FExpressionLiteral;
  TKSDBOwnedTree FExpressionTokens;
};

// One column item of CREATE TABLE or of an ALTER TABLE action.
struct TKSDBCreateField {
  explicit TKSDBCreateField(TKSDBQueryManager* Owner) : FQueryManager(Owner) {}
  TKSDBQueryManager* FQueryManager;
  std::string FFieldName;
  std::string FNewFieldName;
  uint16_t FFieldNum = 0;
  uint8_t FDataType = 0, FSubType = 0;  // 0: not given
  int16_t FLength = 0;
  uint8_t FDecimals = 0;
  std::string FDescription;
  bool FDescriptionSet = false;
  bool FRequired = false, FRequiredSet = false;
  uint8_t FCharCase = 0;
  bool FCharCaseSet = false;
  uint8_t FCompression = 0;
  bool FCompressionSet = false;
  std::string FMinimumValue, FMaximumValue, FDefaultValue;
  bool FMinimumValueSet = false, FMaximumValueSet = false, FDefaultValueSet = false;
  bool FAddField = false, FRedefineField = false, FDropField = false;
  int16_t FAtPos = 0;
  std::string FExpressionLiteral;
  TKSDBOwnedTree FExpressionTokens;
  std::string FNewExpressionLiteral;
  TKSDBOwnedTree FNewExpressionTokens;
  bool FOnlyIfExists = false, FOnlyIfNotExists = false;
  // Where the item's column name stands, for the messages of preparation.
  int32_t FLine = 0, FColumn = 0;
};

struct TKSDBCreateIndexField {
  explicit TKSDBCreateIndexField(TKSDBQueryManager* Owner) : FQueryManager(Owner) {}
  TKSDBQueryManager* FQueryManager;
  std::string FFieldName;
  bool FDescending = false;
  std::string FExpressionLiteral;
  TKSDBOwnedTree FExpressionTokens;
};

struct TKSDBCreateIndex {
  explicit TKSDBCreateIndex(TKSDBQueryManager* Owner) : FQueryManager(Owner) {}
  TKSDBQueryManager* FQueryManager;
  std::string FIndexName;
  std::vector<std::unique_ptr<TKSDBCreateIndexField>> FFieldsList;
  bool FUnique = false, FCaseInsensitive = false;
  uint8_t FCompressionLevel = 0;  // 0 NONE, 1 DUPBYTE, 2 TRAILBYTE, 3 FULL
  bool FNoKeyStats = false, FAddIndex = false, FRedefineIndex = false, FDropIndex = false, FTextIndex = false;
  uint32_t FLine = 0, FColumn = 0;
};

struct TKSDBOrderByField {
  explicit TKSDBOrderByField(TKSDBQueryManager* Owner) : FQueryManager(Owner) {}
  TKSDBQueryManager* FQueryManager;
  std::string FFieldName, FAliasName;
  int16_t FFieldNum = 0;
  bool FDescending = false;
  std::string FExpressionLiteral;
  TKSDBOwnedTree FExpressionTokens;
};

struct TKSDBGroupByField {
  explicit TKSDBGroupByField(TKSDBQueryManager* Owner) : FQueryManager(Owner) {}
  TKSDBQueryManager* FQueryManager;
  std::string FFieldName, FAliasName;
  int16_t FFieldNum = 0;
  std::string FExpressionLiteral;
  TKSDBOwnedTree FExpressionTokens;
};

class TKSDBSourceTable;

// One join (join.cpp): the driving table's link to the table it joins,
// with the condition that ties them.  The condition becomes a filter on
// the target's cursor whose parameters are the driving tables' current
// values, reset every time the join starts again.  By convention a
// comparison of two columns has the target's column on the right.
class TKSDBJoin {
 public:
  TKSDBJoin(TKSDBSourceTable* Owner, TKSDBJoinType JoinType, TKSDBExprToken* NextJoinToken,
            TKSDBSourceTable* TargetTable)
      : FSourceTable(Owner), FJoinType(JoinType), FTargetTable(TargetTable), FJoinTokens(NextJoinToken) {}
  ~TKSDBJoin();
  TKSDBJoin(const TKSDBJoin&) = delete;
  TKSDBJoin& operator=(const TKSDBJoin&) = delete;

  // ANDs a condition onto the join's own and takes JoinType (nothing for
  // nullptr).
  void AddJoinTokens(TKSDBJoinType JoinType, TKSDBExprToken* NextJoinToken);
  // Mirrors every comparison, for a join turned round.
  void FlipJoinTokens();
  // Sorts the condition's parts into the join proper, the WHERE tree and
  // the target's scan conditions.
  void ReduceJoinExpression();
  void BuildJoinFilter();
  void ResetJoinFilter();
  // Resets the filter from the current rows and starts the target; a
  // LEFT OUTER join without a match succeeds with the target's rows NULL.
  bool InitializeJoin();
  bool DependsUpon(const TKSDBSourceTable* ParentTable) const;

  TKSDBSourceTable* FSourceTable;
  TKSDBJoinType FJoinType;
  TKSDBSourceTable* FTargetTable;
  TKSDBOwnedTree FJoinTokens;
  uint32_t FJoinFilterHandle = 0;
  bool FJoinFilterReset = false;
  uint8_t FJoinOptimizeLevel = 0;
  // The filter form of FJoinTokens for the target, kept between executions
  // (TKSDBQueryManager::KeptFold); it goes when the condition changes.
  TKSDBKeptFold FKeptForm;

 private:
  // Whether the filter only restates one key of an index (ListsKeyRange);
  // the target then reads that key's records straight from the index at
  // each start, and the filter's own set is left as it is (stale until a
  // forced reset).
  bool ListsKeyRange() const;
  bool ListKeyRecords();
  bool FKeyListed = false, FKeyListValid = false, FFilterSetStale = false;
  int32_t FKeyIndexPos = 0;
  // Returns whether Node left the condition (then it is owned elsewhere or
  // freed).
  TKSDBExprToken* Reduce(TKSDBExprToken* Node, bool UnderOr, bool Below);
};

struct TKSDBJoinExpression {
  TKSDBJoinExpression(TKSDBQueryManager* Owner, TKSDBJoinType JoinType, TKSDBExprToken* JoinTokens,
                      TKSDBSourceTable* TargetTable)
      : FQueryManager(Owner), FJoinType(JoinType), FTargetTable(TargetTable), FJoinTokens(JoinTokens) {}
  TKSDBQueryManager* FQueryManager;
  TKSDBJoinType FJoinType;
  TKSDBSourceTable* FTargetTable;
  TKSDBOwnedTree FJoinTokens;
};

// One table of a FROM list (source_table.cpp).  The parser records its
// name, alias and position; preparation resolves the name to a database and
// a table, opens a cursor on it and steps through its records, keeping the
// current one in FCurRecordBuffer.  The cursor and the database are closed
// with the object.
class TKSDBSourceTable {
 public:
  explicit TKSDBSourceTable(TKSDBQueryManager* Owner) : FQueryManager(Owner) {}
  virtual ~TKSDBSourceTable();
  TKSDBSourceTable(const TKSDBSourceTable&) = delete;
  TKSDBSourceTable& operator=(const TKSDBSourceTable&) = delete;
  // Joins refer to other source tables; they are dropped first.
  virtual void ClearJoins();

  // Resolves Value ("table", "folder\table", "Memory\table", a name with
  // the data extension) into FDatabaseName and FTableName; nothing once the
  // cursor is open.
  void SetTableName(const std::string& Value);
  // Opens the database and a cursor on the table (read-only unless
  // WantLive) and reads the first record.
  void Open(bool WantLive);
  // The database and a closed cursor, so that nodes can refer to the
  // cursor before the table is opened.
  void CreateCursor();
  // The table's physical field number of a column, 0 when absent.
  uint16_t FindField(const std::string& SourceFieldName) const;
  TKSDBCursor* Cursor() const { return FCursor; }
  // Stepping: true when a record is positioned in FCurRecordBuffer.
  bool FirstRecord();
  bool LastRecord();
  bool NextRecord();
  bool PriorRecord();
  bool RefreshRecord() { return NextRecord(); }

  // --- Joins (join.cpp).  AddJoin ANDs the condition onto a join of the
  // same target whose type is JoinType or jtNone, else appends a join.
  void AddJoin(TKSDBJoinType NewJoinType, TKSDBExprToken* NextJoinToken, TKSDBSourceTable* NewTargetTable);
  TKSDBJoin* GetJoin(TKSDBJoinType JoinType, const TKSDBSourceTable* TargetTable) const;
  bool IsJoinedTo(TKSDBJoinType JoinType, const TKSDBSourceTable* TargetTable) const {
    return GetJoin(JoinType, TargetTable) != nullptr;
  }
  void BumpJoinOrders();
  size_t GetJoinPosition(const TKSDBJoin& ExistingJoin) const;
  void AddJoinScanTokens(TKSDBExprToken* NextJoinToken);
  void ReduceJoins();
  void BuildJoinFilters();
  void ResetJoinFilters();
  // Joined reading: each positions this table and every table it joins on
  // the next joined row; false when there is none.
  bool FirstRecordRead(TKSDBJoinType JoinType);
  bool NextRecordRead();
  bool PriorJoinReadNext(int32_t JoinPos);
  // Every table joined below this one reads as NULL (the target of a
  // LEFT OUTER join without a match).
  void ClearJoinedRows();

  TKSDBQueryManager* FQueryManager;
  std::string FDatabaseName;  // "Memory", or a directory
  std::string FTableName;
  std::string FAliasName;
  int32_t FOutputOrder = 0;
  int32_t FJoinOrder = 0;
  bool FExclusive = false;
  int32_t FLine = 0, FColumn = 0;
  std::vector<std::unique_ptr<TKSDBJoin>> FJoins;
  TKSDBSessionDatabase* FDatabase = nullptr;
  TKSDBDatabaseManager* FDatabaseManager = nullptr;
  TKSDBCursor* FCursor = nullptr;
  uint16_t FRecordSize = 0;
  std::vector<uint8_t> FCurRecordBuffer;
  bool FBeginOfTable = false, FEndOfTable = false;
  // Conditions each record must meet when read as a join target.
  TKSDBOwnedTree FJoinScanTokens;
  // The records an index gave for this execution, in record-number order:
  // while FUseCandidates is set, FirstRecord and NextRecord step through
  // them instead of the cursor (UseKeyCandidates, where.cpp).
  std::unique_ptr<TKSDBSparseBitmap> FCandidates;
  bool FUseCandidates = false;
  // Every record up to FCandidateLast is a candidate, FCandidates unused.
  bool FEveryCandidate = false;
  int32_t FCandidateLast = 0;
  // The candidates were listed straight from the index into FCandidateList
  // (FCandidates unused).
  bool FCandidatesListed = false;
  // The record numbers of the candidates in order, taken once per execution;
  // FCandidateNext is the position of the next one.
  std::vector<int32_t> FCandidateList;
  // FCandidateList is in the order of the index's keys (ascending or
  // descending), not in record-number order: each is read on its own.
  bool FCandidatesKeyOrder = false;
  // Each candidate is read on its own through the cursor's cache, as the
  // cursor's navigation would read it (the few records of a join target,
  // which lie far apart and are read again for other driver rows).
  bool FCandidatesCached = false;
  // The candidates of this execution: every record up to the last slot in
  // use, or the records of FCandidateList in record-number order.
  void TakeEveryRecord();
  void TakeCandidateList();
  // Gives back the table read lock the reading of candidates holds.
  void EndCandidateBatch();
  // The record number of the current record.
  int32_t CurrentRecordNumber() const;
  // Every filter of the cursor is still to be dropped for this execution.
  bool FFilterDropPending = false;

 private:
  bool Skip(bool Forward);
  // The record in FCurRecordBuffer meets the join scan conditions.
  bool MeetsJoinScan();
  bool NextCandidate();
  int32_t FCandidateAt = 0, FCandidateReadAhead = 1;
  size_t FCandidateNext = 0;
  // The records of the last read of candidates, from FSpanFirst on, each
  // with whether it was a record (not a free slot, not gone).
  int32_t FSpanFirst = 0, FSpanCount = 0;
  std::vector<uint8_t> FSpanRecords;
  std::vector<char> FSpanLive;
  // A join target read through the cursor's cache (FCandidatesCached) whose
  // probes come in ascending record order, each close after the one before
  // (the driver's rows in the order the target's were added): the records
  // from a probe's first candidate on are read in one run, and the probes
  // after it that fall in the run take their records from it.  The run and
  // the last record probed last for one execution.  Runs start once two
  // probes in a row came in order (a driver row that wants two neighbouring
  // records and then jumps far keeps reading through the cache), short,
  // and double while the probes keep coming in order.
  bool ReadProbeRecord(int32_t RecordNumber);
  static constexpr int32_t kFirstProbeRun = 8;
  int32_t FProbeFirst = 0, FProbeCount = 0, FProbeLast = 0, FProbeRun = kFirstProbeRun, FProbeStreak = 0;
  std::vector<uint8_t> FProbeRecords;
  std::vector<char> FProbeLive;

 public:
  // Forgets the run of probed records (a new execution).
  void ForgetProbeRun() {
    FProbeFirst = FProbeCount = FProbeLast = FProbeStreak = 0;
    FProbeRun = kFirstProbeRun;
  }

 private:
  bool Resolved() const { return !FDatabaseName.empty(); }
};

// The most tables one query reads (FROM list and JOIN clauses together).
inline constexpr size_t KSDB_MAX_SOURCE_TABLES = 64;

class TKSDBQueryManager {
 public:
  explicit TKSDBQueryManager(TKSDBStatementManager* Owner);
  ~TKSDBQueryManager();
  TKSDBQueryManager(const TKSDBQueryManager&) = delete;
  TKSDBQueryManager& operator=(const TKSDBQueryManager&) = delete;

  // --- Parsing and preparing (dispatch.cpp).
  void ParseQuery(TKSDBQueryManager* CallingQuery);
  void PrepareQuery();
  // --- Execution (execute.cpp).  False when a progress event asked to
  // stop; ResultSet gets the result cursor of a SELECT, else nullptr.
  bool ExecuteQuery(TKSDBCursor*& ResultSet);

  void AddSubQuery(std::unique_ptr<TKSDBQueryManager> NewSubQuery);
  void AddMergeQuery(std::unique_ptr<TKSDBQueryManager> NewMergeQuery);
  // Raises 11950 "SQL execution error - %s" naming the statement's database.
  [[noreturn]] void ExecuteError(const std::string& ErrorMessage) const;

  // --- Accessors.
  TKSDBStatementManager* StatementManager() const { return FStatementManager; }
  TKSDBSessionManager* SessionManager() const;
  TKSDBDatabaseManager* DatabaseManager() const;
  TKSDBQueryManager* ParentQuery() const { return FParentQuery; }
  uint8_t QueryType() const { return FQueryType; }
  const std::vector<std::unique_ptr<TKSDBQueryManager>>& SubQueries() const { return FSubQueries; }
  const std::vector<std::unique_ptr<TKSDBQueryManager>>& MergeQueries() const { return FMergeQueries; }
  TKSDBSourceTable* MasterSourceTable() const {
    return FSourceTables.empty() ? nullptr : FSourceTables.front().get();
  }
  const std::vector<std::unique_ptr<TKSDBSourceTable>>& SourceTables() const { return FSourceTables; }
  const std::vector<std::unique_ptr<TKSDBSourceTable>>& ExtraTables() const { return FExtraTables; }
  const std::vector<std::unique_ptr<TKSDBJoinExpression>>& JoinExpressions() const { return FJoinExpressions; }
  const std::vector<std::unique_ptr<TKSDBResultField>>& ResultFields() const { return FResultFields; }
  const std::vector<TKSDBResultField*>& HiddenResultFields() const { return FHiddenResultFields; }
  double ExecutionTime() const { return FExecutionTime; }
  bool IsOpen() const { return FIsOpen; }
  TKSDBSubSelectType SubSelectType() const { return FSubSelectType; }
  TKSDBMergeType MergeType() const { return FMergeType; }
  bool GroupedResult() const { return FGroupedResult; }
  int32_t MaxNumOfRows() const { return FMaxNumOfRows; }
  void SetMaxNumOfRows(int32_t Value) { FMaxNumOfRows = Value; }
  bool WantLiveResult() const { return FWantLiveResult; }
  void SetWantLiveResult(bool Value) { FWantLiveResult = Value; }
  bool IsLiveResult() const { return FLiveResult; }
  bool InPlaceResult() const { return FInPlaceResult; }
  int32_t RowsAffected() const { return FRowsAffected; }
  bool SelectAllColumns() const { return FSelectAllColumns; }
  TKSDBCursor* ResultCursor() const { return FResultCursor; }
  TKSDBDatabaseManager* ResultDatabaseManager() const { return FResultDatabaseManager; }
  int32_t LocaleID() const { return FLocaleID; }
  bool UsingParentheses() const { return FUsingParentheses; }
  uint16_t ProgressPercent() const;
  const std::vector<std::string>* TransactionTables() const { return FTransactionTables.get(); }
  bool GeneratePlan() const;
  const std::string& StatementText() const { return FStatementText; }
  // Text with the table password of an ENCRYPTED WITH clause (this query's
  // or a sub-query's) masked, for the plan and the SQL trigger, which are
  // shown to users and logged.
  std::string MaskSecrets(const std::string& Text) const;
  // The definitions built by preparation: fields 1 to FFieldCount in
  // position order, index slots 0 (primary) to 31 (text index).
  const std::vector<TKSDBFieldDefinition>& FieldDefinitions() const { return FFieldDefinitions; }
  const std::array<TKSDBIndexDefinition, KSDB_INDEX_SLOTS>& IndexDefinitions() const { return FIndexDefinitions; }
  uint8_t IndexCount() const { return FIndexCount; }
  bool StructureAltered() const { return FStructureAltered; }

  // --- Name lookups (source_table.cpp, result_fields.cpp).  A source
  // table by correlation name (the first for an empty one); the first
  // source table holding a column (FieldName "*" yields the table); the
  // source table whose cursor a column node carries; a result column by
  // name or position, aggregates only with IncludeCalculated; a result
  // column by its expression tree.
  TKSDBSourceTable* FindSourceTable(const std::string& Alias) const;
  TKSDBSourceTable* FindSourceField(const std::string& Alias, const std::string& FieldName, uint16_t& FieldNum,
                                    bool AllowStar) const;
  TKSDBSourceTable* SourceTableOfCursor(const void* Cursor) const;
  TKSDBResultField* FindResultField(bool IncludeCalculated, const std::string& FieldName, int16_t& ResultNum,
                                    const std::string& Alias) const;
  TKSDBResultField* FindResultFieldByExpression(const TKSDBExprToken* Tree) const;

  // --- Fields (the parser and preparation fill them).
  TKSDBStatementManager* FStatementManager;
  TKSDBQueryManager* FParentQuery = nullptr;
  std::vector<std::unique_ptr<TKSDBQueryManager>> FSubQueries;
  std::vector<std::unique_ptr<TKSDBQueryManager>> FMergeQueries;
  bool FIsOpen = false;
  uint8_t FQueryType = 0;
  bool FNoCaseIndex = false, FUniqueIndex = false;
  bool FUsingParentheses = false;
  double FExecutionTime = 0;
  bool FWantLiveResult = false;
  int32_t FRowsAffected = 0;
  int32_t FMaxNumOfRows = -1;
  bool FDistinctResult = false;
  bool FHasAggregateCalcs = false, FHasAvgs = false, FHasStdDevs = false, FHasRunSums = false;
  bool FHasExpressions = false, FHasBlobExpressions = false;
  bool FHasScanExpressions = false, FHasTempScanExpressions = false;
  bool FJoinedResult = false;
  bool FNoJoinOptimizations = false, FJoinOptimizeCosts = false, FNoWhereJoins = false;
  bool FHasWhereExpression = false, FHasHavingExpression = false;
  bool FOrderedResult = false, FAutoOrderedResult = false;
  bool FOrderByExistingIndex = false;
  uint8_t FOrderByIndexPos = KSDB_PHYSICAL_ORDER_POS;
  bool FOrderByContainsExpressions = false;
  std::vector<std::unique_ptr<TKSDBOrderByField>> FOrderByFields;
  bool FOrderByCaseInsensitive = false;
  bool FGroupedResult = false;
  std::vector<std::unique_ptr<TKSDBGroupByField>> FGroupByFields;
  bool FSingleRowResult = false, FSimpleFunctionResult = false;
  uint8_t FSimpleFunctionIndexPos = 0;
  bool FHavingResult = false;
  bool FLiveResult = false, FInPlaceResult = false;
  TKSDBSubSelectType FSubSelectType = stNone;
  TKSDBMergeType FMergeType = mtNone;
  std::string FResultTableName;
  std::string FNewResultTableName;
  bool FResultExclusive = false;
  std::string FResultIndexName;
  std::string FResultFile;
  char FDelimiter = ',';
  bool FHeaders = false;
  std::unique_ptr<std::vector<std::string>> FFields;
  std::string FDateFormat = "yyyy-mm-dd";
  std::string FTimeFormat = "hh:mm:ss.zzz ampm";
  char FDecSeparator = '.';
  bool FForceIndexRebuild = false;
  TKSDBDatabaseManager* FResultDatabaseManager = nullptr;
  TKSDBCursor* FResultCursor = nullptr;
  bool FHasBlobFields = false;
  std::vector<std::unique_ptr<TKSDBSourceTable>> FSourceTables;
  std::vector<std::unique_ptr<TKSDBSourceTable>> FExtraTables;
  std::vector<TKSDBSourceTable*> FLastSmallestTable;
  std::vector<std::unique_ptr<TKSDBJoinExpression>> FJoinExpressions;
  std::vector<std::unique_ptr<TKSDBResultField>> FResultFields;
  std::vector<TKSDBResultField*> FHiddenResultFields;
  std::vector<std::unique_ptr<TKSDBUpdateField>> FUpdateFields;
  std::vector<std::unique_ptr<TKSDBUpdateValue>> FUpdateValues;
  std::vector<std::unique_ptr<TKSDBCreateField>> FCreateFields;
  std::vector<std::unique_ptr<TKSDBCreateIndex>> FCreateIndexes;
  std::unique_ptr<TKSDBCreateIndex> FCreateTextIndex;
  bool FWhereCostSet = false;
  int64_t FTotalWhereCost = 0;
  TKSDBOwnedTree FWhereExpressionTokens, FHavingExpressionTokens, FScanExpressionTokens,
      FTempScanExpressionTokens;
  // The kept folds of the WHERE's conditions, by the node of the WHERE
  // tree each was folded from; they go when the tree or its kinds change.
  std::unordered_map<const TKSDBExprToken*, TKSDBKeptFold> FKeptFolds;
  // The terms of a kept fold that each candidate row is checked against in
  // this execution, beside the scan trees (ScanConditionsPass).
  std::vector<TKSDBExprToken*> FKeptRowTerms;
  int32_t FSubSelectFilterHandle = 0;
  // A canned sub-query result read once per execution (select_subquery.cpp):
  // a few rows as records (each FResultCursor's record size long), on which
  // the equality of an outer value with the column is evaluated; more rows
  // of a whole-number column as the count of each value and of NULLs.  A
  // few rows of a whole-number column are counted and kept as records too:
  // an outer value of another kind is evaluated on the records.
  enum TKSDBSubSelectRows : uint8_t { srUnread, srInMemory, srCounted, srFiltered };
  TKSDBSubSelectRows FSubSelectRowsState = srUnread;
  bool FSubSelectRowsHeld = false;
  std::vector<uint8_t> FSubSelectRows;
  std::unordered_map<int64_t, int64_t> FSubSelectValueCounts;
  int64_t FSubSelectNullCount = 0;
  TKSDBOwnedTree FSubSelectEquality;
  bool FEncrypted = false;
  std::string FEncryptionPassword;
  int32_t FLocaleID = 0;
  int32_t FIndexPageSize = 4096;
  int32_t FBlobBlockSize = 512;
  std::string FDescription;
  uint16_t FUserMajorVersion = 1;
  uint16_t FUserMinorVersion = 0;
  int32_t FLastAutoInc = -1;
  bool FNoBackups = false;
  int32_t FCommitInterval = 0;
  bool FCommitFlush = false;
  bool FEncryptedSet = false, FLocaleIDSet = false, FIndexPageSizeSet = false, FBlobBlockSizeSet = false,
       FDescriptionSet = false, FUserMajorVersionSet = false, FUserMinorVersionSet = false,
       FCommitIntervalSet = false;
  int32_t FTopRows = -1;
  bool FOnlyIfExists = false, FOnlyIfNotExists = false;
  std::vector<std::string> FStopWords;
  bool FStopWordsSet = false;
  TKSDBTextCharSet FSpaceChars{};
  bool FSpaceCharsSet = false;
  TKSDBTextCharSet FIncludeChars{};
  bool FIncludeCharsSet = false;
  bool FSelectAllColumns = false;
  std::unique_ptr<std::vector<std::string>> FTransactionTables;
  uint16_t FFieldCount = 0;
  std::vector<TKSDBFieldDefinition> FFieldDefinitions;
  uint8_t FIndexCount = 0;
  std::array<TKSDBIndexDefinition, KSDB_INDEX_SLOTS> FIndexDefinitions{};
  std::string FStatementText;
  bool FIdentityOnly = false;
  bool FStructureAltered = false;
  bool FContainsNonCalcFields = false, FContainsCalcFields = false;
  // The hidden mark column of INTERSECT (0 without one).
  int16_t FIntersectMarkNum = 0;
  // Where the query starts in the text (its SELECT, or the set operator
  // that joins it), for the messages about the query as a whole.
  int32_t FLine = 0, FColumn = 0;

  // A new source table of this query's FROM list (select_grammar.cpp).
  std::unique_ptr<TKSDBSourceTable> NewSourceTable();

 private:
  friend class TKSDBStatementGrammar;
  friend class TKSDBSourceTable;
  friend class TKSDBJoin;

  TKSDBExpressionParser& Parser() const;
  // dispatch.cpp: the kind's words and grammar, from the current token.
  void ParseText(TKSDBStatementGrammar& Grammar);
  TKSDBExpressionVerifier& Verifier() const;

  // ddl_build.cpp
  void PrepareCreateTable();
  void PrepareCreateIndex();
  void PrepareAlterTable();
  void ExecuteCreateTable();
  void ExecuteAlterTable();
  void ExecuteCreateIndex();
  void ExecuteDropIndex();
  TKSDBTableDefinition TableDefinition() const;
  void FreeDefinitions();
  // Fills Definition from Item, its fields looked up among Fields by name
  // (then RecordID and RecordHash).
  void BuildIndexDefinition(const TKSDBCreateIndex& Item, TKSDBIndexDefinition& Definition,
                            const std::vector<TKSDBFieldDefinition>& Fields);
  void FillFieldDefinition(const TKSDBCreateField& Item, TKSDBFieldDefinition& Definition) const;
  // maintenance.cpp
  void ResolveTargetTable();
  void CloseTarget();
  bool TargetMissing();
  void ExecuteTableStatement();
  void ExecuteTransactionStatement();
  void ExecuteExport(bool Import);
  // The target cursor's events routed to the statement's.
  void RouteCursorEvents(bool Progress, bool SteppedProgressAndLog, bool DataLost);
  void ClearCursorEvents();
  // execute.cpp
  void AddPlanLine(const std::string& Text) const;
  // The plan's block of one condition: "The expression:", its text and
  // what becomes of it, each followed by an empty line.
  void AddExpressionPlan(const std::string& Expression, const std::string& Verdict) const;
  // The "Scan Expression Execution" section of the statement's remaining
  // scan condition, when there is one.
  void AddScanExpressionPlan() const;
  // The progress event's 100 % at the end of a run whose last report
  // (LastPercent) was short of it; the event can no longer stop the run.
  void ReportFinalProgress(int32_t LastPercent) const;
  // A change run's progress over Total rows, reported to the progress event
  // at every Step percent.
  struct TRunProgress {
    int32_t Total = 0;
    uint16_t Step = 1;
    int32_t LastPercent = 0;
    bool Aborted = false;
  };
  // Row Done (from 1) of the run: reports the progress when it reached the
  // next step; false once the event has stopped the run.
  bool StepProgress(TRunProgress& Progress, int32_t Done) const;

  // --- SELECT over one table.
  // source_table.cpp
  void OpenSourceTables();
  void OpenExtraTables();
  void RefreshSourceTables();
  void RefreshExtraTables();
  // A LASTAUTOINC() or IDENT_CURRENT() node: its table becomes an extra
  // table and the node's data source that table's cursor.
  void AddExtraTable(TKSDBExprToken* Node);
  // result_fields.cpp
  void BuildResultFields();
  void CheckOrderByFields();
  void CheckGroupByFields();
  void CheckDistinctFields();
  void FindOrderByIndex();
  bool CanReturnLiveResult() const;
  // Whether this SELECT reads the target table of the INSERT, UPDATE or
  // DELETE it is part of: its result is then canned, so that the
  // statement's own changes never change which rows qualify.
  bool ReadsChangeTarget() const;
  void MapLiveResultFields();
  void CreateResultTable();
  // where.cpp
  void InstallColumnCallbacks();
  // Parameters take the types of their context once, at preparation
  // (SetupParameters); the re-check of an execution keeps their values.
  void VerifyCondition(TKSDBExprToken* Tree, bool SetupParameters);
  void ApplyWhereClause(uint8_t Pass);
  // The candidates of a canned one-table result straight from an index,
  // where the WHERE allows it; true when they are taken so.
  bool UseKeyCandidates();
  bool DriverKeyCandidates();
  bool SplitDriverTerms(std::vector<TKSDBExprToken*>& Chain, std::vector<TKSDBExprToken*>& Joined);
  bool UseSubSelectKeyCandidates();
  bool ExtremeInKeyOrder(const TKSDBKeyProperties& Props, size_t Prefix) const;
  // The one grouped row is complete with the first candidate that passes
  // and holds a value (ExtremeInKeyOrder).
  bool FStopAtFirstValue = false;
  // PlanText, when given, names the condition in the plan instead of Node's
  // own text.
  // Kept, when given, keeps Node's fold for the next execution.
  void ApplyWhereToTable(uint8_t Pass, TKSDBExprToken* Node, TKSDBSourceTable& Table,
                         const std::string& PlanText = {}, TKSDBKeptFold* Kept = nullptr);
  // After the sub-queries ran: an index condition for each IN sub-select
  // of the scan condition whose result allows one (select_subquery.cpp).
  void ApplySubSelectIndexConditions();
  // The AND chain of the scan condition, term by term.
  std::vector<TKSDBExprToken*> ScanConditionTerms() const;
  // "column IN (values)" for Term, an IN sub-select whose outer column an
  // index leads with and whose result holds a few values without NULL
  // (Count of them); Table gets the column's table.  Null otherwise.
  TKSDBExprToken* SubSelectKeyList(TKSDBExprToken* Term, TKSDBSourceTable*& Table, size_t& Count);
  void WriteWherePlanHeader(uint8_t Pass);
  void AddWhereCondition(TKSDBExprToken* Node);
  void AddScanCondition(TKSDBExprToken* Node);
  void AddTempScanCondition(TKSDBExprToken* Node);
  // True when Node spans several tables in a way that cannot be split;
  // Names gets the correlation names it refers to (";" between them).
  bool GetExpressionTableNames(std::string& Names, TKSDBExprToken* Node);
  static bool MergeTableNames(const std::string& A, const std::string& B, std::string& Names);
  // --- Joins (join_prepare.cpp, join_order.cpp).  The join tree of a
  // SELECT is built at preparation; the join order is chosen at execution.
  void PrepareJoins();
  // A query reads at most KSDB_MAX_SOURCE_TABLES tables: the joined reading
  // recurses once per join.
  void CheckSourceTableCount() const;
  void AddCrossJoins();
  void AddJoinClauseJoins();
  TKSDBSourceTable* FindJoinParentTable(TKSDBExprToken* Condition, TKSDBSourceTable* Table);
  bool ColumnsAvailableAtJoinOrder(TKSDBExprToken* Node, int32_t Order);
  void ConvertRightOuterJoins();
  // Returns what stays of Node in the WHERE tree (nullptr when it left).
  TKSDBExprToken* MoveWhereJoins(TKSDBExprToken* Node, bool NoWhereJoins);
  void MoveWhereJoinsOfTree();
  void RemoveSupersededJoins();
  void SortSourceTables();
  void RenumberJoinOrders();
  void VerifyJoins(bool SetupParameters);
  TKSDBSourceTable* GetJoinParent(TKSDBJoinType JoinType, const TKSDBSourceTable* Table) const;
  bool IsUnderJoinType(TKSDBJoinType JoinType, const TKSDBSourceTable* Table) const;
  bool IsJoinReachable(const TKSDBSourceTable* From, const TKSDBSourceTable* To) const;
  void RerootJoinTree(TKSDBJoinType JoinType, TKSDBSourceTable* Table);
  void MoveSourceTable(TKSDBSourceTable* Parent, TKSDBSourceTable* Table, bool Insert);
  size_t SourceTableIndex(const TKSDBSourceTable* Table) const;
  bool HasDriverCandidate();
  // The root of Table's join tree (Table itself without a parent).
  TKSDBSourceTable* JoinRoot(TKSDBSourceTable* Table) const;
  TKSDBSourceTable* FindDriverCandidate();
  TKSDBSourceTable* TryDriverCandidate();
  void RestoreDriver(TKSDBSourceTable* Table);
  TKSDBOptimizeLevel GetJoinOptimizeLevel();
  bool JoinConditionsValid();
  void OptimizeJoinOrder();
  void WriteJoinPlanLines();
  void WriteJoinExecutionPlan();
 public:
  // The filter form of a join or sub-select condition for Target's cursor:
  // the other tables' values become parameters re-evaluated at each reset.
  // Sites, when given, notes the constants folded from Target's own
  // conditions (the others' values a reset evaluates anyway).
  TKSDBExprToken* BuildFilterForm(TKSDBExprToken* Node, const TKSDBSourceTable* Target,
                                  std::vector<TKSDBFoldSite>* Sites = nullptr, bool* Keepable = nullptr);
  // Node folded (or, with Target, its filter form for Target) as Kept
  // holds it, its values folded again for this execution; the tree stays
  // Kept's.
  TKSDBExprToken* KeptFold(TKSDBKeptFold& Kept, TKSDBExprToken* Node, const TKSDBSourceTable* Target = nullptr);
  // Forgets every kept fold (the trees or their kinds changed).
  void ForgetKeptFolds();
  // The sub-query side of IN (SELECT ...) (select_subquery.cpp): the result
  // filtered on the outer value of Node, its record count.
  int64_t CountSubSelect(TKSDBExprToken* Node);
  void BuildSubSelectFilter(TKSDBExprToken* NextToken);
  // The filter's condition: the sub-query's column = the outer value of
  // Node, that value folded into a constant of the column's type.
  TKSDBExprToken* NewSubSelectEquality(TKSDBExprToken* Node, const TKSDBFieldValueCallback& Callback);
  // Reads a result of a few rows into FSubSelectRows; false (the filter
  // then answers) for a larger or live one, or for a plan.
  bool ReadSubSelectRows(TKSDBExprToken* Node);
 private:
  // The sub-select node of an IN takes the type of the sub-query's column.
  bool ResolveSubSelectNode(TKSDBExprToken* Node);
  void CheckSubQueryColumns();
  // Set operations (select_setop.cpp).
  void CheckMergeQueries();
  void RunSetOperations();
  void AddMergeIndex(TKSDBMergeType MergeType);
  void DropMergeIndex();
  // select_execute.cpp
  void PrepareSelect();
  bool ExecuteSelect(TKSDBCursor*& ResultSet);
  // KeepUnfiltered leaves a cursor without filters as it is, marked for the
  // drop (DropPendingFilters), so that an execution that needs no filter
  // never rebuilds the cursor's record set.
  void ResetExecution(bool KeepUnfiltered = false);
  void DropPendingFilters();
  void RecheckParameters();
  // The parameters' kinds at the last check that passed (RecheckParameters).
  struct TParameterKind {
    uint8_t DataType, SubType, DataDecimals;
    bool IsNull;
    int32_t DataSize;
    bool operator==(const TParameterKind&) const = default;
  };
  std::vector<TParameterKind> FCheckedParameterKinds;
  bool FParameterKindsChecked = false;
  void WriteResultSetPlan();
  // The candidate-row loop the runners share: Step gets each built result
  // row (false from it leaves the loop), Finish runs once after a loop that
  // was not aborted.  False when a progress event asked to stop.
  bool RunCandidateRows(bool SuppressRecordIDs, int32_t RowLimit, const std::function<bool(uint8_t*)>& Step,
                        const std::function<void()>& Finish);
  bool RowLimitReached(int32_t Rows) const;
  // TOP applies while rows are read (not trimmed afterwards).
  bool TopWhileReading() const;
  // The runner the result's kind asks for.
  bool RunSelectRows();
  bool RunRows();
  void AddTopRow(uint8_t* Record);
  // Appends a built row to the result (no key checks; the filter sets and
  // counts refreshed only with Refresh).
  void AppendResultRow(uint8_t* Record, bool Refresh = false);
  // One row: the session's last auto-increment value.
  bool RunIdentityOnly();
  void FillResultRecord(uint8_t* Record);
  void CalculateExpressions(uint8_t* Record);
  void ReleaseSourceBlobs();
  // A column node's value from its source table's current record.
  void SourceFieldValue(TKSDBExprToken* Node);
  // A column node's value from a record of the result cursor.
  void ResultFieldValue(const uint8_t* Record, TKSDBExprToken* Node);
  TKSDBFieldValueCallback SourceRowCallback();
  TKSDBFieldValueCallback ResultRowCallback();
  // Stores the value of Node in result column Field of Record as the
  // column's calculation keeps it.
  void StoreResultValue(const TKSDBResultField& Field, uint8_t* Record, const TKSDBExprToken& Node);
  // The scan trees hold for the current row (row_checks.cpp).
  bool ScanConditionsPass();
  bool ConditionTrue(TKSDBExprToken* Tree);
  // One term of the scan trees' AND chain for one execution: a comparison
  // of a column of the one source table with a constant, answered from the
  // stored value, or a tree for the evaluator (rkTree).
  struct TRowCheck {
    enum TKind : uint8_t { rkTree, rkInteger, rkFloat, rkBoolean, rkText, rkTextEqual };
    TKind Kind = rkTree;
    uint8_t Operator = 0;
    uint8_t ColumnType = 0;
    bool CaseInsensitive = false;
    uint16_t PartialLength = 0;
    uint16_t Offset = 0;
    uint16_t Size = 0;
    TKSDBExprToken* Tree = nullptr;
    int64_t Integer = 0;
    double Float = 0;
    std::string Text;
  };
  std::vector<TRowCheck> FRowChecks;
  // The scan trees FRowChecks was made of, in this execution.
  const TKSDBExprToken* FRowChecksOf[2] = {};
  bool FRowChecksSet = false;
  void CompileRowChecks();
  TRowCheck CompileRowCheck(TKSDBExprToken* Node) const;
  bool RowCheckTrue(const TRowCheck& Check);
  // The node FillResultRecord reads source values into.
  std::unique_ptr<TKSDBExprToken> FSourceValue;
  // Per result field, for one execution: the source and result column of a
  // plain column copied as it is stored (both null when it is not one).
  struct TPlainCopy {
    const TKSDBFieldDefinition* Source = nullptr;
    const TKSDBFieldDefinition* Target = nullptr;
  };
  std::vector<TPlainCopy> FPlainCopies;
  bool FPlainCopiesSet = false;
  void FindPlainCopies();
  static bool CopyStoredValue(const TKSDBFieldDefinition& Target, uint8_t* Record, const uint8_t* Stored);
  // The HAVING condition's text as written, for the plan.
  std::string FHavingText;
  // A re-execution starts from an empty result table.
  void EmptyResultTable();
  // The result table loses the rows of a run that failed part-way.
  void EmptyResultAfterFailure() noexcept;
  // --- Grouping, aggregates and DISTINCT.
  // select_aggregates.cpp: each aggregate call inside an aggregate
  // expression gets a hidden result column (appended to FResultFields and
  // listed in FHiddenResultFields) that the call node names as its data
  // source; once the result columns are resolved those calls become column
  // nodes of the result.
  void AddHiddenAggregates(TKSDBExprToken* Tree);
  void AddHiddenAggregateFields();
  void ReplaceAggregatesByColumns(TKSDBExprToken* Tree);
  void ReplaceAggregateExpressionCalls();
  // The HAVING tree: its aggregate calls become the equal result columns,
  // then every column is resolved against the result.
  void ResolveHavingAggregates(TKSDBExprToken* Tree);
  void PrepareHaving();
  // COUNT(*) of the record count, MIN or MAX without a condition from a
  // fitting index.
  void DecideSimpleFunction();
  // Group rows of the result table: a new row's aggregate values combined
  // into a group row, and a finished group's AVG, STDDEV and aggregate
  // expressions.
  void AccumulateGroupRow(uint8_t* NewRow, uint8_t* GroupRow);
  void FinishGroupRow(uint8_t* Row);
  void AddResultValue(const TKSDBResultField& Field, uint8_t* Total, const uint8_t* Value) const;
  // select_runners.cpp
  bool RunGroupedRows();
  void FinishGroupedRows();
  void TrimToTop();
  bool HavingTrue(const uint8_t* Record);
  bool RunSingleGroupRow();
  bool SimpleFunctionApplies() const;
  void RunSimpleFunction(uint8_t* Record);
  bool RunDistinctRows();
  // Frees the BLOB values written into a result row once it is stored or
  // dropped, so that the next row's write meets only its own.
  void DropRowBlobs(uint8_t* Row);

  // --- INSERT, UPDATE and DELETE.
  // dml_prepare.cpp: the target and its columns, the values checked
  // against the columns' types.
  void PrepareInsert();
  void PrepareChange();
  void BuildInsertSelectValues();
  void ResolveUpdateFields(bool AllowStar);
  void ExpandUpdateFields(size_t At, TKSDBSourceTable& Table, int32_t Line, int32_t Column);
  void VerifyUpdateValues(bool AllowUnknownTypes, bool SetupParameters);
  // dml_execute.cpp: the runs.  A run a progress event stopped is undone
  // and returns normally.
  void ExecuteChange();
  void ExecuteInsertValues();
  void ExecuteInsertSelect();
  // A SELECT of an INSERT whose rows go to the insert one by one as they
  // are made, with no result table between (StreamsIntoInsert); the row
  // runner hands each row to FRowSink, which says whether to go on.
  bool StreamsIntoInsert() const;
  std::function<bool(uint8_t*)> FRowSink;
  // An INSERT of SELECT * of a table of the same record layout and indexes
  // into an empty target copies the source's records as they are stored:
  // the source cursor, or null when the statement is no such copy.
  TKSDBCursor* TransferSource(TKSDBQueryManager& Select);
  void TransferRecords(TKSDBCursor& From);
  void ExecuteUpdate();
  void ExecuteDelete();
  void SetNoCursorChangeDetection(bool Value);
  // The value Node stored in the target column Field of Record.
  void StoreUpdateValue(const TKSDBUpdateField& Field, uint8_t* Record, const TKSDBExprToken& Node,
                        const std::string& Literal);
  friend class TKSDBChangeRun;

 public:
  void SaveResultToTable(const std::string& NewDatabaseName, const std::string& NewTableName, bool SendProgress);

 private:
  // The database the target resolution opened (closed with this object).
  TKSDBSessionDatabase* FOpenedDatabase = nullptr;
};

}  // namespace ksdb
