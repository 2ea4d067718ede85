/*
 * Implements the ownership side of the statement model: freeing expression trees and definitions,
 * closing the target table, and taking over sub-queries and merged queries. CloseTarget serves
 * both the destructor and a new target resolution, so it leaves its pointers null and can be
 * called again. The session, the database, the parser and error reporting are all reached through
 * FStatementManager, which therefore has to outlive the query manager. A separate lookup turns a
 * statement kind into the database right it needs.
 */
#include "engine/sql/ksdbsql/model.h"

#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdben/cursor.h"

namespace ksdb {

void TKSDBOwnedTree::Reset() {
  if (FTree != nullptr) FreeExpressionTree(FTree);
  FTree = nullptr;
}

void TKSDBResultField::SetFieldName(const std::string& Value) {
  // Setting the same name again changes nothing, not even an empty result name.
  if (Value == FFieldName) return;
  FFieldName = Value;
  if (Value == "*" && FResultName.empty()) FResultName.assign(1, '*');
}

bool KSDBStatementRight(uint8_t Kind, TDatabaseRight& Right) {
  switch (Kind) {
    case skSelect: case skExportTable: Right = drRead; return true;
    case skInsert: case skImportTable: Right = drInsert; return true;
    case skUpdate: Right = drUpdate; return true;
    case skDelete: case skEmptyTable: Right = drDelete; return true;
    case skCreateTable: case skCreateIndex: Right = drCreate; return true;
    case skAlterTable: Right = drAlter; return true;
    case skOptimizeTable: case skVerifyTable: case skRepairTable: case skUpgradeTable: Right = drMaintain; return true;
    case skDropTable: case skDropIndex: Right = drDrop; return true;
    case skRenameTable: Right = drRename; return true;
    case skBackup: Right = drBackup; return true;
    case skRestore: Right = drRestore; return true;
    // Right is left untouched here, so a caller must test the result before reading it.
    default: return false;
  }
}

TKSDBQueryManager::TKSDBQueryManager(TKSDBStatementManager* Owner) : FStatementManager(Owner) {}

TKSDBQueryManager::~TKSDBQueryManager() {
  FFields.reset();
  FTransactionTables.reset();
  FStopWords.clear();
  // Joins point at other source tables, so the joins of all tables go before the first table is
  // freed.
  for (auto& table : FSourceTables) table->ClearJoins();
  for (auto& table : FExtraTables) table->ClearJoins();
  FSourceTables.clear();
  FExtraTables.clear();
  FLastSmallestTable.clear();
  FJoinExpressions.clear();
  CloseTarget();
  // These are plain pointers to entries of FResultFields and are dropped before their owner frees
  // them.
  FHiddenResultFields.clear();
  FResultFields.clear();
  FUpdateFields.clear();
  FUpdateValues.clear();
  FCreateFields.clear();
  FCreateIndexes.clear();
  FCreateTextIndex.reset();
  FreeDefinitions();
  FOrderByFields.clear();
  FGroupByFields.clear();
  FWhereExpressionTokens.Reset();
  FHavingExpressionTokens.Reset();
  FScanExpressionTokens.Reset();
  FTempScanExpressionTokens.Reset();
  FSubQueries.clear();
  FMergeQueries.clear();
}

void TKSDBQueryManager::FreeDefinitions() {
  FFieldDefinitions.clear();
  FFieldCount = 0;
  // A fixed array of slots, so it is reset to blank definitions and not shortened.
  FIndexDefinitions = {};
  FIndexCount = 0;
}

void TKSDBQueryManager::CloseTarget() {
  // With FInPlaceResult set the cursor is neither closed nor destroyed here; only the pointer is
  // dropped.
  if (FResultCursor != nullptr && !FInPlaceResult) {
    TKSDBCursor* cursor = FResultCursor;
    FResultCursor = nullptr;
    if (cursor->IsOpen()) {
      try {
        cursor->CloseCursor();
      } catch (...) {
        // Freeing goes on: the cursor's own reset releases what it holds.
      }
    }
    // The cursor goes before the database it was created on is closed below.
    cursor->Destroy();
  }
  FResultCursor = nullptr;
  FResultDatabaseManager = nullptr;
  if (FOpenedDatabase != nullptr) {
    TKSDBSessionDatabase* database = FOpenedDatabase;
    // Cleared before the call, so that a close that raises is not tried a second time by the
    // destructor.
    FOpenedDatabase = nullptr;
    SessionManager()->CloseDatabase(database);
  }
}

void TKSDBQueryManager::AddSubQuery(std::unique_ptr<TKSDBQueryManager> NewSubQuery) {
  FSubQueries.push_back(std::move(NewSubQuery));
}

void TKSDBQueryManager::AddMergeQuery(std::unique_ptr<TKSDBQueryManager> NewMergeQuery) {
  FMergeQueries.push_back(std::move(NewMergeQuery));
}

void TKSDBQueryManager::ExecuteError(const std::string& ErrorMessage) const {
  FStatementManager->ExecuteError(ErrorMessage);
}

TKSDBSessionManager* TKSDBQueryManager::SessionManager() const { return FStatementManager->SessionManager(); }

TKSDBDatabaseManager* TKSDBQueryManager::DatabaseManager() const { return FStatementManager->DatabaseManager(); }

uint16_t TKSDBQueryManager::ProgressPercent() const { return SessionManager()->GetProgressPercent(); }

bool TKSDBQueryManager::GeneratePlan() const { return FStatementManager->GeneratePlan(); }

TKSDBExpressionParser& TKSDBQueryManager::Parser() const { return *FStatementManager->ExpressionParser(); }

TKSDBExpressionVerifier& TKSDBQueryManager::Verifier() const { return *FStatementManager->ExpressionVerifier(); }

}  // namespace ksdb
