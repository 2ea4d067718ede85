// The statements that act on a whole table (EMPTY, OPTIMIZE, VERIFY, REPAIR,
// UPGRADE, DROP, RENAME, EXPORT, IMPORT) and the transaction statements:
// their grammars, the resolution of a statement's target table (shared with
// the table-definition statements) and their execution.
#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbsql/grammar.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdblb/text_files.h"

namespace ksdb {

// ---------------------------------------------------------------------------
// Grammars

char TKSDBStatementGrammar::CharacterConstant() {
  // The owned tree frees the parsed expression on return and also when one of the checks raises.
  // Only the first byte of the constant is kept, so DELIMITER ';' gives ; and a longer constant
  // such as 'ab' gives a.
  TKSDBOwnedTree value(P.ParseExpression8(TKSDBParseOptions{}));
  V.VerifyExpression(value.get(), false, false, false);
  V.CheckStringTypes(value.get(), false);
  V.CheckConstantTokenType(value.get());
  // This has to come before the read of Value()[0], which would otherwise go through a null
  // pointer for a NULL constant.
  if (value->FIsNull || value->Value() == nullptr) V.ExpectedExpressionError(value.get(), "String");
  return static_cast<char>(value->Value()[0]);
}

// The options are tried once each in this order, so one written out of order is not taken here and
// is left for EndOfStatement to meet. An option left out keeps its default from the model, such as
// a comma delimiter and the date format yyyy-mm-dd.
void TKSDBStatementGrammar::FileOptions() {
  if (Skip("DELIMITER")) Q.FDelimiter = CharacterConstant();
  if (Skip("WITH")) {
    Expect("HEADERS", "HEADERS");
    Q.FHeaders = true;
  }
  if (Skip("COLUMNS")) {
    P.ErrorIfNotSkipToken('(');
    // The list exists only after a COLUMNS clause. ExecuteExport takes a null or empty list as all
    // columns of the table.
    if (Q.FFields == nullptr) Q.FFields = std::make_unique<std::vector<std::string>>();
    for (;;) {
      Q.FFields->push_back(Name("column name"));
      if (!P.CheckToken(',')) break;
      Next();
    }
    P.ErrorIfNotSkipToken(')');
  }
  if (Skip("DATE")) Q.FDateFormat = String("date format string");
  if (Skip("TIME")) Q.FTimeFormat = String("time format string");
  if (Skip("DECIMAL")) Q.FDecSeparator = CharacterConstant();
}

// All these statements share one shape: an optional IF EXISTS, the table name, the words of the
// kind, the end of the statement. Kinds without words of their own (EMPTY, VERIFY, UPGRADE, DROP)
// fall to the default case.
void TKSDBStatementGrammar::TableStatement() {
  Q.FOnlyIfExists = IfExists();
  Q.FResultTableName = TableName();
  switch (Q.FQueryType) {
    case skOptimizeTable:
      if (Skip("ON")) Q.FResultIndexName = Name("index name");
      if (Skip("NOBACKUP")) Q.FNoBackups = true;
      break;
    case skRepairTable:
      if (Skip("FORCEINDEXREBUILD")) Q.FForceIndexRebuild = true;
      break;
    case skRenameTable:
      Expect("TO", "TO");
      Q.FNewResultTableName = TableName();
      break;
    case skExportTable:
    case skImportTable: {
      if (Skip("EXCLUSIVE")) Q.FResultExclusive = true;
      const char* direction = Q.FQueryType == skExportTable ? "TO" : "FROM";
      Expect(direction, direction);
      Q.FResultFile = Name("file name");
      FileOptions();
      break;
    }
    default:
      break;
  }
  EndOfStatement();
}

void TKSDBStatementGrammar::StartTransaction() {
  // Made even without a WITH clause. An empty list then means that no tables were named, which
  // ExecuteTransactionStatement passes on as nullptr.
  Q.FTransactionTables = std::make_unique<std::vector<std::string>>();
  if (Skip("WITH")) {
    for (;;) {
      Q.FTransactionTables->push_back(TableName());
      if (!P.CheckToken(',')) break;
      Next();
    }
  }
  EndOfStatement();
}

void TKSDBStatementGrammar::Rollback() {
  Skip("WORK");
  EndOfStatement();
}

void TKSDBStatementGrammar::Commit() {
  Skip("WORK");
  // FLUSH is looked for after the optional WORK, so COMMIT, COMMIT FLUSH and COMMIT WORK FLUSH all
  // parse.
  if (Skip("FLUSH")) Q.FCommitFlush = true;
  EndOfStatement();
}

// ---------------------------------------------------------------------------
// Target resolution

void TKSDBQueryManager::ResolveTargetTable() {
  // Releases the cursor and database of an earlier resolution, whose pointers are overwritten
  // below and would be lost.
  CloseTarget();
  TKSDBSessionManager& session = *SessionManager();
  std::string name = KSDBSlashesToBackslashes(FResultTableName);
  std::string tableName;
  if (name.empty()) {
    // A statement without a table name gets a temporary table in the session's private directory.
    FOpenedDatabase = session.OpenDatabase(session.GetPrivateDirectory(), session.GetPrivateDirectory());
    // Set early because the temporary name is asked of this manager; the assignment after the
    // branches covers the other cases.
    FResultDatabaseManager = KSDBDatabaseManagerOf(FOpenedDatabase);
    tableName = FResultDatabaseManager->GetTempTableName();
  } else if (KSDBIsPathName(name)) {
    // With a delimiter, c:\data\orders is cut at 7 into directory c:\data and table orders.
    // Without one, c:orders keeps the drive with its colon as the directory, and orders is the
    // table.
    size_t cut = name.find_last_of(KSDBPathDelimiter);
    std::string directory = cut == std::string::npos ? name.substr(0, name.find(KSDBDriveDelimiter) + 1)
                                                     : KSDBExcludeTrailingBackslashes(name.substr(0, cut));
    tableName = cut == std::string::npos ? name.substr(directory.size()) : name.substr(cut + 1);
    if (KSDBIsMemoryDirectory(directory)) {
      std::string path;
      session.DoGetPath("Memory", path);
      FOpenedDatabase = session.OpenDatabase("Memory", path);
    } else {
      FOpenedDatabase = session.OpenDatabase(directory, directory);
    }
  } else {
    // The statement's own database is opened through the session as well, so CloseTarget can close
    // FOpenedDatabase the same way in every case.
    TKSDBDatabaseManager* own = DatabaseManager();
    FOpenedDatabase = session.OpenDatabase(own->Name(), own->Directory());
    tableName = name;
  }
  FResultDatabaseManager = KSDBDatabaseManagerOf(FOpenedDatabase);
  if (FResultDatabaseManager == nullptr) ExecuteError("The database of table " + FResultTableName + " is not open");
  // The cursor is created but not opened. TargetMissing needs only its name, and
  // ExecuteTableStatement still has to set its exclusive mode before it opens.
  FResultCursor = TKSDBCursor::Create(FResultDatabaseManager);
  FResultCursor->SetTableName(KSDBExtractTableName(tableName, KSDBGetEngineManager()->DataExtension()));
}

bool TKSDBQueryManager::TargetMissing() {
  // Asks the database the target was resolved to, which may differ from the statement's own.
  // ResolveTargetTable must have run, as neither pointer is checked here.
  return !FResultDatabaseManager->TableExists(FResultCursor->TableName(), false, false);
}

// Only events the application has assigned are routed. The handlers hold a plain pointer to the
// statement manager, so they must be taken off the cursor before that object goes; TStatementEnd
// does this for the statements run here.
void TKSDBQueryManager::RouteCursorEvents(bool Progress, bool SteppedProgressAndLog, bool DataLost) {
  TKSDBCursor& cursor = *FResultCursor;
  TKSDBStatementManager* statement = FStatementManager;
  if (Progress && statement->FOnProgress) {
    cursor.OnProgress = [statement](uint16_t percent) { statement->DoProgress(percent); };
  }
  if (SteppedProgressAndLog) {
    if (statement->FOnSteppedProgress) {
      cursor.OnSteppedProgress = [statement](const std::string& step, uint16_t percent) {
        statement->DoSteppedProgress(step, percent);
      };
    }
    if (statement->FOnLog) cursor.OnLog = [statement](const std::string& text) { statement->DoLog(text); };
  }
  // An unassigned data-lost event is not asked: the engine then goes on.
  if (DataLost && statement->FOnDataLost) {
    // The last two parameters are references, so the answers of the application's handler get back
    // to the engine.
    cursor.OnDataLost = [statement](uint8_t cause, const std::string& context, bool& proceed, bool& stop) {
      statement->DoDataLost(cause, context, proceed, stop);
    };
  }
}

void TKSDBQueryManager::ClearCursorEvents() {
  // There is no cursor before a target is resolved or after CloseTarget.
  if (FResultCursor == nullptr) return;
  FResultCursor->OnProgress = nullptr;
  FResultCursor->OnSteppedProgress = nullptr;
  FResultCursor->OnLog = nullptr;
  FResultCursor->OnDataLost = nullptr;
}

// ---------------------------------------------------------------------------
// Execution

namespace {

// Closes the cursor and drops its routed events when the statement ends,
// also on error.
struct TStatementEnd {
  TKSDBQueryManager& Q;
  TKSDBCursor& C;
  ~TStatementEnd() {
    C.OnProgress = nullptr;
    C.OnSteppedProgress = nullptr;
    C.OnLog = nullptr;
    C.OnDataLost = nullptr;
    // The destructor also runs while an exception unwinds, and a second one leaving it would end
    // the program.
    try {
      if (C.IsOpen()) C.CloseCursor();
    } catch (...) {
      // The statement's own failure, if any, is the one to report.
    }
  }
};

}  // namespace

void TKSDBQueryManager::ExecuteTableStatement() {
  // These four kinds have execution methods of their own and leave before the IF EXISTS test and
  // the cursor settings below.
  switch (FQueryType) {
    case skCreateTable:
      ExecuteCreateTable();
      return;
    case skAlterTable:
      ExecuteAlterTable();
      return;
    case skCreateIndex:
      ExecuteCreateIndex();
      return;
    case skDropIndex:
      ExecuteDropIndex();
      return;
    default:
      break;
  }
  // With IF EXISTS a missing table ends the statement without an error and before anything is
  // opened.
  if (FOnlyIfExists && TargetMissing()) return;
  TKSDBCursor& cursor = *FResultCursor;
  bool fileStatement = FQueryType == skExportTable || FQueryType == skImportTable;
  // Export and import share the table unless EXCLUSIVE was given; the other kinds that get here
  // take it exclusively.
  cursor.SetExclusive(!fileStatement || FResultExclusive);
  cursor.SetTemporary(false);
  cursor.SetResultSet(false);
  // Declared before any event is routed, so that each way out of the switch passes through its
  // cleanup.
  TStatementEnd end{*this, cursor};
  switch (FQueryType) {
    case skEmptyTable:
      cursor.OpenCursor();
      // Counted before the table is emptied, since afterwards the number of removed rows is gone.
      FRowsAffected = cursor.RecordCount();
      cursor.EmptyTable();
      // Closed here and not left to TStatementEnd, which swallows errors: a failing close must
      // fail the statement.
      cursor.CloseCursor();
      break;
    case skOptimizeTable:
      RouteCursorEvents(true, false, false);
      FRowsAffected = cursor.OptimizeTable(FResultIndexName, FNoBackups, true);
      break;
    case skVerifyTable: {
      RouteCursorEvents(false, true, false);
      uint16_t damage = 0;
      // VERIFY runs the same cursor method as REPAIR, with true as the first argument where REPAIR
      // passes false, and gets the cause back in damage. If that stays 0, the general file-corrupt
      // code is raised.
      if (!cursor.RepairTable(true, false, true, true, false, false, &damage)) {
        // A damaged table is no success: the utilities that run VERIFY read
        // a statement that does not raise as a sound table.
        cursor.RaiseError(damage != 0 ? damage : KSDB_FILECORRUPT);
      }
      break;
    }
    case skRepairTable:
      RouteCursorEvents(false, true, false);
      cursor.RepairTable(false, false, true, true, FForceIndexRebuild, false);
      break;
    case skUpgradeTable:
      RouteCursorEvents(false, true, false);
      cursor.UpgradeTable(true, true);
      break;
    case skDropTable:
      cursor.DeleteTable();
      break;
    case skRenameTable:
      // The new name gets the same slash and extension handling as the target's, but no database
      // is resolved for it.
      cursor.RenameTable(KSDBExtractTableName(KSDBSlashesToBackslashes(FNewResultTableName),
                                              KSDBGetEngineManager()->DataExtension()));
      break;
    case skExportTable:
    case skImportTable:
      ExecuteExport(FQueryType == skImportTable);
      break;
    default:
      break;
  }
}

void TKSDBQueryManager::ExecuteExport(bool Import) {
  TKSDBCursor& cursor = *FResultCursor;
  // Opened first because the column lookups below read the open table's definitions.
  cursor.OpenCursor();
  std::vector<const TKSDBFieldDefinition*> fields;
  if (Import && FHeaders) {
    // The file's header line names the columns; a COLUMNS list is not used.
  } else if (FFields != nullptr && !FFields->empty()) {
    // The columns keep the order of the list, not that of the table, and an unknown name raises
    // before any file work starts.
    for (const std::string& name : *FFields) {
      const TKSDBFieldDefinition* d = cursor.GetFieldDefinitionByName(name);
      if (d == nullptr) cursor.RaiseError(KSDB_OUTOFRANGE, name);
      fields.push_back(d);
    }
  } else {
    // Field positions count from 1, so the last one equals FieldCount.
    for (int32_t pos = 1; pos <= cursor.FieldCount(); ++pos) fields.push_back(cursor.GetFieldDefinitionByPos(pos));
  }
  RouteCursorEvents(true, false, false);
  if (!Import) {
    FRowsAffected = cursor.ExportTable(FResultFile, FDelimiter, fields, FDateFormat, FTimeFormat, FDecSeparator,
                                       FHeaders, true);
    cursor.CloseCursor();
    return;
  }
  // An import outside a transaction of the application's runs in one of
  // its own over this table, so that a bad line leaves the rows as before.
  TKSDBDatabaseManager& database = *FResultDatabaseManager;
  // Inside the application's transaction nothing is committed or rolled back here; that stays the
  // application's decision.
  bool own = !database.InTransaction();
  if (own) {
    std::vector<std::string> tables{cursor.TableName()};
    // Started outside the try block: if the start fails, there is nothing of this import to roll
    // back.
    database.StartTransaction(false, &tables);
  }
  try {
    FRowsAffected = cursor.ImportTable(FResultFile, FDelimiter, fields, FDateFormat, FTimeFormat, FDecSeparator,
                                       FHeaders, true);
    // Inside the try block, so that a failed commit is rolled back too.
    if (own) database.CommitTransaction(false, true, false);
  } catch (...) {
    // The transaction may already be over when the error arrives, so its state is asked again.
    if (own && database.InTransaction()) {
      try {
        database.RollbackTransaction(false);
      } catch (...) {
        // The import's own error is the one to report.
      }
    }
    throw;
  }
  cursor.CloseCursor();
}

void TKSDBQueryManager::ExecuteTransactionStatement() {
  // Transactions act on the statement's own database; no target table is resolved for them.
  TKSDBDatabaseManager& database = *DatabaseManager();
  const std::string name = database.ProperDatabaseName();
  switch (FQueryType) {
    case skStartTransaction:
      if (database.InTransaction()) ExecuteError("Transaction already in progress for " + name + " database");
      // Named tables restrict the transaction to them; a null or empty list is passed as nullptr.
      database.StartTransaction(false, FTransactionTables != nullptr && !FTransactionTables->empty()
                                           ? FTransactionTables.get()
                                           : nullptr);
      break;
    case skRollback:
      if (!database.InTransaction()) ExecuteError("No transaction in progress for " + name + " database");
      database.RollbackTransaction(false);
      break;
    case skCommit:
      if (!database.InTransaction()) ExecuteError("No transaction in progress for " + name + " database");
      database.CommitTransaction(FCommitFlush, true, false);
      break;
    default:
      break;
  }
}

}  // namespace ksdb
