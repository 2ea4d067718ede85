// The query component: a database-bound dataset over the result of SQL
// text.
//
// The text (SQL) is split into statements at ";".  After every change of
// the text the scan stands at the first statement: Text is that statement
// with its markers replaced by "?", and (with ParamCheck) Params are its
// parameters, values of same-named parameters carried over.  A run
// (ExecSQL, Open) prepares and executes the statements one after the
// other, each with its own parameters, and opens on the result of the last
// when that is a SELECT; afterwards the scan is back at the first statement
// while the last statement stays prepared.  Prepare keeps a one-statement
// text prepared across runs, so it is parsed once.
//
// A failed statement goes to OnQueryError when assigned (continue, retry
// or abort); without a handler it reaches the caller, after a transaction
// the text itself started is rolled back.  Engine and SQL failures reach
// the caller as EKSDBEngineError (parse errors with line and column in the
// whole text); the component's own rules raise EDatabaseError.
//
// A query with a DataSource is a detail: parameters that are not bound
// take the master's field of their name before every run, and the query
// runs again when the master moves.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/dbdataset.h"
#include "engine/access/params.h"
#include "engine/access/query_statement.h"
#include "platform/data/datasource.h"
#include "platform/data/params.h"
#include "platform/runtime/stringlist.h"
#include "platform/ui/formloader.h"

namespace ksdb {

class TKSDBQuery;

inline constexpr const char* SNoSQLStatement = "No SQL statement available";

enum TAbortAction : uint8_t { aaContinue, aaRetry, aaAbort };
enum TSQLStatementType : uint8_t {
  stUnknown, stSelect, stInsert, stUpdate, stDelete, stCreateTable, stCreateIndex, stAlterTable, stEmptyTable,
  stOptimizeTable, stExportTable, stImportTable, stVerifyTable, stRepairTable, stUpgradeTable, stDropIndex,
  stDropTable, stRenameTable, stStartTransaction, stRollbackTransaction, stCommitTransaction, stBackup, stRestore
};
// The statement type of a prepared statement's kind.
TSQLStatementType KSDBStatementTypeOf(uint8_t Kind);

using TAbortProgressEvent = std::function<void(ks::TPersistent* Sender, uint16_t PercentDone, bool& Abort)>;
using TAbortErrorEvent = std::function<void(ks::TPersistent* Sender, const std::exception& E, TAbortAction& Action)>;

class TKSDBQueryDataLink : public ks::TDetailDataLink {
 public:
  explicit TKSDBQueryDataLink(TKSDBQuery* Query) : FQuery(Query) {}
  ks::TDataSet* GetDetailDataSet() override;

 protected:
  void ActiveChanged() override;
  void RecordChanged(ks::TField* Field) override;
  void CheckBrowseMode() override;

 private:
  TKSDBQuery* FQuery;
};

class TKSDBQuery : public TKSDBDBDataSet {
 public:
  explicit TKSDBQuery(ks::TComponent* Owner);
  ~TKSDBQuery() override;
  std::string ClassName() const override { return "TKSDBQuery"; }

  std::string EngineVersion() const { return "4.48 Build 6"; }
  // The text; a change (through the list or SetSQL) closes and unprepares
  // the query and scans the first statement.
  ks::TStrings& SQL() { return FSQL; }
  // An equal text changes nothing.
  void SetSQL(const std::string& Value);
  void SetSQL(const ks::TStrings& Value);
  TKSDBParams& Params() { return FParams; }
  // Copies the values of same-named parameters.
  void SetParams(const TKSDBParams& Value) { FParams.AssignValues(Value); }
  int ParamCount() const { return FParams.Count(); }
  TKSDBParam* ParamByName(const std::string& Value) { return FParams.ParamByName(Value); }
  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool Value) { FParamCheck = Value; }
  bool RequestLive() const { return FRequestLive; }
  void SetRequestLive(bool Value) { FRequestLive = Value; }
  int32_t MaxRowCount() const { return FMaxRowCount; }
  void SetMaxRowCount(int32_t Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  ks::TDataSource* DataSource() const { return FDataLink.DataSource(); }
  // Raises "Circular data links are not allowed" for a source that leads
  // back to this query.
  void SetDataSource(ks::TDataSource* Value);
  ks::TDataSource* GetDataSource() const override { return FDataLink.DataSource(); }
  bool GeneratePlan() const { return FGeneratePlan; }
  void SetGeneratePlan(bool Value) { FGeneratePlan = Value; }
  const ks::TStrings& Plan() const { return FPlan; }

  // The current statement as sent to the engine.
  const std::string& Text() const { return FText; }
  bool Prepared() const { return FPrepared; }
  void SetPrepared(bool Value);
  void Prepare();
  void UnPrepare();
  TKSDBStatementManager* StmtHandle() const { return FStmtHandle ? FStmtHandle->Handle() : nullptr; }
  bool ResultIsLive() const;
  std::string TableName() const;
  int32_t LocaleID() const;
  TSQLStatementType SQLStatementType() const;
  // Summed over the statements of the last run.
  int32_t RowsAffected() const { return FRowsAffected; }
  double ExecutionTime() const { return FExecutionTime; }

  // Runs every statement; opens on the last one's result when that is a
  // SELECT.
  void ExecSQL();
  // The open result copied into a table (nothing without one).
  void SaveToTable(const std::string& NewDatabaseName, const std::string& NewTableName);
  void GetDetailLinkFields(std::vector<ks::TField*>& MasterFields, std::vector<ks::TField*>& DetailFields) override;

  // Import, export and streams on the open result (the dataset must be
  // open).
  void ImportTable(const std::string& FileToImport, char Delimiter = ',', bool ReadHeaders = true,
                   const std::vector<std::string>* FieldsToImport = nullptr, const std::string& DateFormat = {},
                   const std::string& TimeFormat = {}, char DecSeparator = '.') override;
  void ExportTable(const std::string& ExportToFile, char Delimiter = ',', bool WriteHeaders = true,
                   const std::vector<std::string>* FieldsToExport = nullptr, const std::string& DateFormat = {},
                   const std::string& TimeFormat = {}, char DecSeparator = '.') override;
  void LoadFromStream(ks::TStream& SourceStream) override;
  void SaveToStream(ks::TStream& DestStream) override;

  // Closes and unprepares.
  void CloseForDatabase() override;
  bool SetDatabaseUseFlag(int Flag, bool Value) override;

  // How many statements queries have prepared in this process (each
  // PrepareStatement call counts one).
  static uint64_t StatementsPrepared();
  // How many statements queries have run in this process.
  static uint64_t StatementsExecuted();

  // --- Provider support.
  std::string PSGetTableName() override;
  std::unique_ptr<ks::TIndexDef> PSGetDefaultOrder() override;
  void PSSetParams(ks::TParams* AParams) override;
  ks::TParams* PSGetParams() override;
  void PSSetCommandText(const std::string& CommandText);
  void PSExecute() { ExecSQL(); }

  ks::TNotifyEvent OnSQLChanged, OnGetParams, BeforeExecute, AfterExecute;
  TAbortProgressEvent OnQueryProgress;
  TProgressEvent OnSaveProgress;
  TAbortErrorEvent OnQueryError;

 protected:
  TKSDBCursor* CreateCursor() override;
  // The field definitions of a closed query come from its prepared
  // statement: it is not run for them.
  void InitFieldDefs() override;
  bool GetCanModify() override;
  void InternalDelete() override;
  bool IsLiveResult() const override { return ResultIsLive(); }
  // A new database or session name unprepares the statement.
  void ReleaseBinding() override { UnPrepare(); }

 private:
  friend class TKSDBQueryDataLink;
  void SQLChanged();
  // The list's lines joined by line breaks.
  std::string WholeText() const;
  void ScanNext(bool Rebuild);
  void ResetPositions();
  void SavePositions();
  void RestorePositions();
  void PrepareStatement(bool Value);
  // Runs the text; the last SELECT's result, or none.
  TKSDBCursor* RunText();
  // The definitions taken from the prepared SELECT; false where only a run
  // gives them.
  bool InitFieldDefsFromStatement();
  void HookEvents(uint8_t Kind, bool& SendProgress, bool& SendDataLost, bool& SendLog);
  void UnhookEvents();
  void FillParamsFromMaster();
  void RefreshFromMaster();

  std::unique_ptr<TKSDBQueryStatement> FStmtHandle;
  ks::TStringList FPlan;
  ks::TStringList FSQL;
  bool FGeneratePlan = false;
  bool FPrepared = false;
  TKSDBParams FParams;
  ks::TParams FPSParams;
  std::string FText;
  uint32_t FSQLTextPos = 1, FSQLTextLine = 1, FSQLTextColumn = 1;
  uint32_t FSQLLastTextLine = 1, FSQLLastTextColumn = 1;
  uint32_t FSaveSQLTextPos = 1, FSaveSQLTextLine = 1, FSaveSQLTextColumn = 1;
  uint32_t FSaveSQLLastTextLine = 1, FSaveSQLLastTextColumn = 1;
  TKSDBQueryDataLink FDataLink;
  bool FRequestLive = false;
  int32_t FMaxRowCount = -1;
  int32_t FRowsAffected = 0;
  double FExecutionTime = 0;
  bool FParamCheck = true;
  bool FReadOnly = false;
  bool FUseExistingHandle = false;
  bool FSettingSQL = false;
};

// Registers TKSDBQuery as a layout kind (query_registration.cpp).
void RegisterQueryClass(ks::TClassRegistry& Registry);

}  // namespace ksdb
