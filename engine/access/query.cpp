// The query component: the text, preparing, the run over the statements,
// opening on the result and master/detail.
#include "engine/access/query.h"

#include <atomic>

#include "engine/access/database.h"
#include "engine/access/session.h"
#include "engine/storage/ksdben/cursor.h"
#include "platform/data/dbconsts.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

using namespace ks;

namespace {

// Shared by every query in the process; atomic, so that queries on several threads lose no count.
std::atomic<uint64_t> gStatementsPrepared{0};
std::atomic<uint64_t> gStatementsExecuted{0};

// Statement kinds of the prepared statement.
constexpr uint8_t kSelect = 1, kDelete = 4, kAlterTable = 6, kOptimize = 8, kExport = 9, kImport = 10,
                  kVerify = 11, kRepair = 12, kUpgrade = 13, kCreateIndex = 16, kStartTransaction = 18,
                  kRollback = 19, kCommit = 20;

// Whether a scanned statement holds nothing but blanks and comments (the
// scanner keeps a block comment as its two markers).
bool IsEmptyStatement(const std::string& Text) {
  size_t i = 0;
  while (i < Text.size()) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
    // pass for a blank.
    if (static_cast<unsigned char>(Text[i]) < 33) {
      ++i;
    } else if (Text.compare(i, 2, "--") == 0) {
      while (i < Text.size() && Text[i] != '\n' && Text[i] != '\r') ++i;
    } else if (Text.compare(i, 4, "/**/") == 0) {
      i += 4;
    } else if (Text.compare(i, 2, "/*") == 0 && Text.find("*/", i + 2) == std::string::npos) {
      return true;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

TSQLStatementType KSDBStatementTypeOf(uint8_t Kind) {
  // Indexed by the engine's kind number, whose order differs from the enum's: kind 16 is
  // stCreateIndex, although that enum value is 6. An entry moved here changes what
  // SQLStatementType reports. Kinds from 23 up fall outside the table and give stUnknown.
  static const TSQLStatementType kMap[] = {
      stUnknown,       stSelect,         stInsert,       stUpdate,        stDelete,
      stCreateTable,   stAlterTable,     stEmptyTable,   stOptimizeTable, stExportTable,
      stImportTable,   stVerifyTable,    stRepairTable,  stUpgradeTable,  stDropTable,
      stRenameTable,   stCreateIndex,    stDropIndex,    stStartTransaction, stRollbackTransaction,
      stCommitTransaction, stBackup,     stRestore};
  return Kind < std::size(kMap) ? kMap[Kind] : stUnknown;
}

// ---------------------------------------------------------------------------
// TKSDBQueryDataLink

TDataSet* TKSDBQueryDataLink::GetDetailDataSet() { return FQuery; }

void TKSDBQueryDataLink::ActiveChanged() {
  if (FQuery->Active()) FQuery->RefreshFromMaster();
}

void TKSDBQueryDataLink::RecordChanged(TField* Field) {
  // A change of a single field arrives with that field and is ignored; the query runs again only
  // when the record as a whole has changed.
  if (Field == nullptr && FQuery->Active()) FQuery->RefreshFromMaster();
}

void TKSDBQueryDataLink::CheckBrowseMode() {
  if (FQuery->Active()) FQuery->CheckBrowseMode();
}

// ---------------------------------------------------------------------------
// TKSDBQuery

TKSDBQuery::TKSDBQuery(TComponent* Owner) : TKSDBDBDataSet(Owner), FParams(this), FPSParams(this), FDataLink(this) {
  // Both SetSQL and direct edits through SQL() reach SQLChanged by this hook, so the scan follows
  // the text whichever way it changes.
  FSQL.OnChange = [this](TPersistent*) { SQLChanged(); };
}

TKSDBQuery::~TKSDBQuery() {
  Destroying();
  try {
    // The close has to happen here, while the statement and the lists still exist. An exception
    // leaving a destructor would end the program, hence the catch.
    CloseForDatabase();
  } catch (...) {
    // Nobody is left to hear of a failed close.
  }
  // The handler captures this, so it is taken off before the members go.
  FSQL.OnChange = nullptr;
  FDataLink.SetDataSource(nullptr);
}

uint64_t TKSDBQuery::StatementsPrepared() { return gStatementsPrepared.load(); }
uint64_t TKSDBQuery::StatementsExecuted() { return gStatementsExecuted.load(); }

// The scan positions and the end-of-text test in RunText both count in this joined string, so its
// form must not differ between calls. The last line gets no break after it.
std::string TKSDBQuery::WholeText() const {
  std::string text;
  for (int i = 0; i < FSQL.Count(); ++i) {
    if (i > 0) text += "\n";
    text += FSQL.Get(i);
  }
  return text;
}

void TKSDBQuery::SetSQL(const std::string& Value) {
  TStringList lines;
  lines.SetText(Value);
  SetSQL(lines);
}

void TKSDBQuery::SetSQL(const TStrings& Value) {
  // Returns before the close, so setting the same text again leaves an open result and a prepared
  // statement in place.
  if (Value.Text() == FSQL.Text()) return;
  CloseForDatabase();
  // The update bracket folds the changes of the list into one notification, so the text is scanned
  // once, when complete. EndUpdate is needed on the failure path too, or the list would stay
  // silent for good.
  FSQL.BeginUpdate();
  try {
    FSQL.Assign(Value);
  } catch (...) {
    FSQL.EndUpdate();
    throw;
  }
  FSQL.EndUpdate();
}

void TKSDBQuery::ResetPositions() {
  FSQLTextPos = FSQLTextLine = FSQLTextColumn = FSQLLastTextLine = FSQLLastTextColumn = 1;
}

void TKSDBQuery::SavePositions() {
  // ScanNext takes this copy before it moves on, so the saved values are where the current
  // statement's scan began. A retry goes back there.
  FSaveSQLTextPos = FSQLTextPos;
  FSaveSQLTextLine = FSQLTextLine;
  FSaveSQLTextColumn = FSQLTextColumn;
  FSaveSQLLastTextLine = FSQLLastTextLine;
  FSaveSQLLastTextColumn = FSQLLastTextColumn;
}

void TKSDBQuery::RestorePositions() {
  FSQLTextPos = FSaveSQLTextPos;
  FSQLTextLine = FSaveSQLTextLine;
  FSQLTextColumn = FSaveSQLTextColumn;
  FSQLLastTextLine = FSaveSQLLastTextLine;
  FSQLLastTextColumn = FSaveSQLLastTextColumn;
}

void TKSDBQuery::SQLChanged() {
  ResetPositions();
  if (IsLoading()) {
    // Layouts store no parameters: they come from the text here too.
    ScanNext(FParamCheck);
    return;
  }
  // Closing comes before the scan because ScanNext replaces FText and the parameters, which belong
  // to the statement prepared until now.
  CloseForDatabase();
  ScanNext(FParamCheck || IsDesigning());
  DataEvent(dePropertyChange, 0);
  if (OnSQLChanged) OnSQLChanged(this);
}

// Reads one statement from the current position: moves the positions past it and leaves its text
// in FText. Called again without a reset, it goes on to the next statement.
void TKSDBQuery::ScanNext(bool Rebuild) {
  SavePositions();
  const std::string text = WholeText();
  if (Rebuild) {
    // The new list is built aside because FParams still holds the values. With A=1 and B=2 set, a
    // statement naming A and C ends with A=1 and a fresh C, and B is gone.
    TKSDBParams scanned(nullptr);
    scanned.ScanStatement(text, FSQLTextPos, FSQLTextLine, FSQLTextColumn, FSQLLastTextLine, FSQLLastTextColumn,
                          true, FText);
    scanned.AssignValues(FParams);
    FParams.Assign(scanned);
  } else {
    FParams.ScanStatement(text, FSQLTextPos, FSQLTextLine, FSQLTextColumn, FSQLLastTextLine, FSQLLastTextColumn,
                          false, FText);
  }
}

void TKSDBQuery::SetMaxRowCount(int32_t Value) {
  if (Value == FMaxRowCount) return;
  FMaxRowCount = Value;
  // The constructor of the statement takes the limit only once, so one that is already prepared
  // has to be told.
  if (FStmtHandle != nullptr) FStmtHandle->SetMaxNumOfRows(Value);
}

void TKSDBQuery::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  CheckInactive();
  FReadOnly = Value;
}

void TKSDBQuery::SetDataSource(TDataSource* Value) {
  // Tested before the link is changed, so a refused source leaves the previous one in place.
  if (Value != nullptr && IsLinkedTo(Value)) DatabaseError(dbconsts::SCircularDataLink);
  FDataLink.SetDataSource(Value);
}

void TKSDBQuery::SetPrepared(bool Value) {
  if (Value) {
    Prepare();
  } else {
    UnPrepare();
  }
}

void TKSDBQuery::Prepare() {
  // Use flag 1 stands for an explicit Prepare, flag 0 for a run. The flag is taken first because
  // preparing needs the database handle, and on failure it is given back only if this call took
  // it.
  const bool held = SetDatabaseUseFlag(1, true);
  try {
    CheckInactive();
    PrepareStatement(true);
  } catch (...) {
    if (!held) SetDatabaseUseFlag(1, false);
    throw;
  }
}

void TKSDBQuery::UnPrepare() {
  PrepareStatement(false);
  SetDatabaseUseFlag(1, false);
}

void TKSDBQuery::PrepareStatement(bool Value) {
  // Makes repeated calls harmless: a run over a statement already prepared goes on with it and
  // parses nothing.
  if (Value == FPrepared) return;
  if (Value) {
    if (IsEmptyStatement(FText)) DatabaseError(SNoSQLStatement);
    // Counted before the statement is built, so a text that fails to parse counts as well.
    ++gStatementsPrepared;
    FStmtHandle = std::make_unique<TKSDBQueryStatement>(DBHandle(), FText, static_cast<int32_t>(FSQLLastTextLine),
                                                        static_cast<int32_t>(FSQLLastTextColumn), FRequestLive,
                                                        FMaxRowCount);
  } else {
    FStmtHandle.reset();
  }
  // Set last: if the constructor throws, the query still counts as unprepared.
  FPrepared = Value;
}

bool TKSDBQuery::ResultIsLive() const { return FStmtHandle != nullptr && FStmtHandle->IsLiveResult(); }

// A result asked for live that the statement could only give canned (an
// ordering no index serves, DISTINCT, a join, ...) is a temporary copy: a
// change to it would be reported done and never reach the table, so it
// takes none.  A canned result nobody asked to be live stays a scratch
// copy to edit.
bool TKSDBQuery::GetCanModify() {
  return TKSDBDBDataSet::GetCanModify() && !FReadOnly && !(FRequestLive && !ResultIsLive());
}

// The dataset base deletes without asking whether the result takes
// changes; a read-only result, or a canned one that was asked for live,
// must refuse the delete as it refuses an edit.
void TKSDBQuery::InternalDelete() {
  CheckCanModify();
  TKSDBDBDataSet::InternalDelete();
}
std::string TKSDBQuery::TableName() const { return FStmtHandle != nullptr ? FStmtHandle->TableName() : ""; }
int32_t TKSDBQuery::LocaleID() const { return FStmtHandle != nullptr ? FStmtHandle->LocaleID() : 0; }
TSQLStatementType TKSDBQuery::SQLStatementType() const {
  return FStmtHandle != nullptr ? KSDBStatementTypeOf(FStmtHandle->StatementType()) : stUnknown;
}

void TKSDBQuery::CloseForDatabase() {
  // The result goes before the statement that produced it.
  Close();
  UnPrepare();
}

bool TKSDBQuery::SetDatabaseUseFlag(int Flag, bool Value) {
  // The statement lives as long as some use flag is held. When flag 0 is released after a run and
  // flag 1 is not set, the statement is dropped; after Prepare, flag 1 keeps it for the next run.
  // It is dropped before the base hears of the release, since it was made on that database's
  // handle.
  if (!Value && DatabaseUseFlag(Flag)) {
    bool others = false;
    for (int f = 0; f < 16; ++f)
      if (f != Flag && DatabaseUseFlag(f)) others = true;
    if (!others) PrepareStatement(false);
  }
  return TKSDBDBDataSet::SetDatabaseUseFlag(Flag, Value);
}

void TKSDBQuery::HookEvents(uint8_t Kind, bool& SendProgress, bool& SendDataLost, bool& SendLog) {
  TKSDBStatementClient& s = FStmtHandle->Events();
  auto progress = [&](const TProgressEvent& Event) {
    if (!Event) return;
    // Refers to the query's event member rather than a copy, so the hook must not outlive the
    // query. The flag set beside it tells Execute that progress is wanted.
    s.FOnProgress = [this, &Event](uint16_t Percent) { Event(this, Percent); };
    SendProgress = true;
  };
  auto dataLost = [&] {
    if (!OnDataLost) return;
    s.FOnDataLost = [this](uint8_t Cause, const std::string& Context, bool& Continue, bool& StopAsking) {
      OnDataLost(this, static_cast<TDataLossCause>(Cause), Context, Continue, StopAsking);
    };
    SendDataLost = true;
  };
  auto stepped = [&](const TSteppedProgressEvent& Progress, const TLogEvent& Log) {
    if (Progress) {
      s.FOnSteppedProgress = [this, &Progress](const std::string& Step, uint16_t Percent) {
        Progress(this, Step, Percent);
      };
      SendProgress = true;
    }
    if (Log) {
      s.FOnLog = [this, &Log](const std::string& Text) { Log(this, Text); };
      SendLog = true;
    }
  };
  // Kinds 1 to 4 are SELECT, INSERT, UPDATE and DELETE. Kinds without a branch here, such as the
  // transaction statements, get no hooks and leave the flags false.
  if (Kind >= kSelect && Kind <= kDelete) {
    s.FOnAbortProgress = [this](uint16_t Percent, bool& Abort) {
      if (OnQueryProgress) OnQueryProgress(this, Percent, Abort);
    };
    SendProgress = static_cast<bool>(OnQueryProgress);
  } else if (Kind == kAlterTable) {
    progress(OnAlterProgress);
    dataLost();
  } else if (Kind == kCreateIndex) {
    progress(OnIndexProgress);
    dataLost();
  } else if (Kind == kOptimize) {
    progress(OnOptimizeProgress);
  } else if (Kind == kExport) {
    progress(OnExportProgress);
  } else if (Kind == kImport) {
    progress(OnImportProgress);
  } else if (Kind == kVerify) {
    stepped(OnVerifyProgress, OnVerifyLog);
  } else if (Kind == kRepair) {
    stepped(OnRepairProgress, OnRepairLog);
  } else if (Kind == kUpgrade) {
    stepped(OnUpgradeProgress, OnUpgradeLog);
  }
}

void TKSDBQuery::UnhookEvents() {
  // Called from a guard's destructor, so it has to cope with a statement that is already gone.
  if (FStmtHandle == nullptr) return;
  TKSDBStatementClient& s = FStmtHandle->Events();
  s.FOnAbortProgress = nullptr;
  s.FOnProgress = nullptr;
  s.FOnSteppedProgress = nullptr;
  s.FOnDataLost = nullptr;
  s.FOnLog = nullptr;
}

void TKSDBQuery::FillParamsFromMaster() {
  TDataSource* source = FDataLink.DataSource();
  TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
  if (master == nullptr) return;
  master->FieldDefs().Update();
  for (int i = 0; i < FParams.Count(); ++i) {
    TKSDBParam* p = FParams.Item(i);
    if (p->Bound()) continue;
    p->AssignField(master->FieldByName(p->Name()));
    // Cleared again so that the next run takes the value of the master's record at that time; a
    // parameter left bound would be skipped by the test above.
    p->SetBound(false);
  }
}

void TKSDBQuery::RefreshFromMaster() {
  DisableControls();
  try {
    TDataSet* master = FDataLink.DataSet();
    // While the master is in dsSetKey its fields hold a search key being typed, not a record, so
    // they must not feed the parameters.
    if (master != nullptr && master->Active() && master->State() != dsSetKey) {
      Close();
      Open();
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

TKSDBCursor* TKSDBQuery::RunText() {
  if (FSQL.Count() == 0) DatabaseError(SNoSQLStatement);
  // Positions count from 1, so the end is reached when the position exceeds this length. "SELECT
  // 1;" and "SELECT 2" on two lines give 9 + 1 + 8 = 18, and position 19 means that nothing
  // follows.
  const uint32_t len = static_cast<uint32_t>(WholeText().size());
  // Whether text follows the current statement.
  auto more = [&] { return FSQLTextPos <= len; };
  // After a run over several statements the last one is still prepared while the scan is back at
  // the first. It is dropped here, or the loop would execute the last statement in the first one's
  // place. A single statement has no text after it and stays prepared.
  if (FPrepared && more()) PrepareStatement(false);
  TKSDBCursor* result = nullptr;
  FRowsAffected = 0;
  FExecutionTime = 0;
  TAbortAction action = aaContinue;
  bool startedTransaction = false;
  bool several = false;
  auto rollBackOwn = [&] {
    // Touches only a transaction begun by this text; one that the caller opened beforehand is left
    // to the caller.
    if (startedTransaction && Database() != nullptr && Database()->InTransaction()) Database()->Rollback();
  };
  // The first statement's parameters as the caller gave them: going back
  // to the first statement carries values over from the last statement's
  // list, and a value that list does not have comes from here, so that a
  // run loses no value the caller set.
  std::unique_ptr<TKSDBParams> firstParams;
  auto backToFirst = [&] {
    // With a single statement the scan never left it, so its positions and parameters are already
    // right.
    if (!several) return;
    ResetPositions();
    const bool rebuild = FParamCheck || IsDesigning();
    if (rebuild && firstParams != nullptr) {
      TKSDBParams last(nullptr);
      last.Assign(FParams);
      // The order decides which value wins. If the caller set A=1 and B=2 and the last statement
      // ended with A=5, the list becomes A=5 and B=2, and the rescan below carries both over.
      FParams.Assign(*firstParams);
      FParams.AssignValues(last);
    }
    ScanNext(rebuild);
  };
  if (more()) {
    firstParams = std::make_unique<TKSDBParams>(nullptr);
    firstParams->Assign(FParams);
  }
  try {
    while (action != aaAbort) {
      try {
        try {
          PrepareStatement(true);
        } catch (...) {
          // Noted on the failure path too, while the scan is still at this statement: once it has
          // reached the last one, nothing shows any more that there were several.
          if (!several && more()) several = true;
          throw;
        }
        if (!several && more()) several = true;
        const uint8_t kind = FStmtHandle->StatementType();
        bool sendProgress = false, sendDataLost = false, sendLog = false;
        // Declared ahead of the hooking, so the hooks come off however the block is left. On an
        // exception that happens before the handler below runs, so OnQueryError and AfterExecute
        // find no hooks set.
        struct TUnhook {
          TKSDBQuery& Query;
          ~TUnhook() { Query.UnhookEvents(); }
        } unhook{*this};
        HookEvents(kind, sendProgress, sendDataLost, sendLog);
        if (kind >= kSelect && kind <= kDelete) {
          // The handler comes first, and the master then fills just the parameters that are still
          // unbound.
          if (FParams.Count() > 0 && OnGetParams) OnGetParams(this);
          if (FDataLink.DataSource() != nullptr) FillParamsFromMaster();
        } else if (kind == kStartTransaction) {
          startedTransaction = true;
        } else if (kind == kRollback || kind == kCommit) {
          startedTransaction = false;
        }
        if (BeforeExecute) BeforeExecute(this);
        FPlan.Clear();
        // Has to live until Execute returns, since Execute gets a pointer into its definition
        // list.
        TKSDBPackedParams packed;
        const uint16_t count = FParams.BuildParamDefinitions(packed);
        const TKSDBParameterBlock block = packed.Block();
        std::string plan;
        ++gStatementsExecuted;
        FStmtHandle->Execute(result, count, packed.DefinitionList.data(), &block, FGeneratePlan, &plan,
                                      sendProgress, sendDataLost, sendLog);
        FRowsAffected += FStmtHandle->RowsAffected();
        FExecutionTime += FStmtHandle->ExecutionTime();
        FPlan.SetText(plan);
      } catch (const Exception& e) {
        // A failed statement gives no result, even when the handler chooses to continue.
        result = nullptr;
        if (OnQueryError && !IsDesigning()) {
          OnQueryError(this, e, action);
          if (action == aaAbort) {
            rollBackOwn();
            // Raises the silent exception, which passes through the outer handler, so the scan
            // still returns to the first statement.
            Abort();
          }
          // Puts the positions back to where this statement began. Control then falls through to
          // the ScanNext below, which reads the same statement again instead of the next.
          if (action == aaRetry) RestorePositions();
        } else {
          rollBackOwn();
          throw;
        }
      }
      // Also called after a failure that the handler answered with continue or retry.
      if (AfterExecute) AfterExecute(this);
      if (!more()) break;
      ScanNext(FParamCheck || IsDesigning());
      // An empty statement (";;") ends the run.
      if (IsEmptyStatement(FText)) break;
      // The next statement replaces this one, and its result with it.
      result = nullptr;
      // Needed because PrepareStatement(true) does nothing while a statement is prepared; without
      // it the old statement would be executed again.
      PrepareStatement(false);
    }
  } catch (...) {
    backToFirst();
    throw;
  }
  if (result != nullptr && result->ReadOnly()) FReadOnly = true;
  backToFirst();
  return result;
}

void TKSDBQuery::ExecSQL() {
  CheckInactive();
  SetDatabaseUseFlag(0, true);
  try {
    TKSDBCursor* result = RunText();
    if (FPrepared && FStmtHandle->StatementType() == kSelect) {
      // Makes CreateCursor hand over the cursor that the run has just produced; otherwise Open
      // would execute the whole text a second time. It is reset on both paths, so a later Open
      // runs the text afresh.
      FUseExistingHandle = true;
      FHandle = result;
      try {
        Open();
      } catch (...) {
        FUseExistingHandle = false;
        throw;
      }
      FUseExistingHandle = false;
    } else {
      // No result stays open, so the hold on the database ends here; the statement goes with it
      // unless another flag is set.
      SetDatabaseUseFlag(0, false);
    }
  } catch (...) {
    // An open dataset still needs the database, so the flag is given back only when nothing was
    // opened.
    if (!Active()) SetDatabaseUseFlag(0, false);
    throw;
  }
}

TKSDBCursor* TKSDBQuery::CreateCursor() {
  if (FUseExistingHandle) return FHandle;
  return RunText();
}

void TKSDBQuery::InitFieldDefs() {
  // An open cursor already knows its fields. For a closed query the prepared statement is tried
  // first, and the base takes over when that gives nothing.
  if (IsCursorOpen() || !InitFieldDefsFromStatement()) TKSDBDBDataSet::InitFieldDefs();
}

bool TKSDBQuery::InitFieldDefsFromStatement() {
  // Several statements run in their order for the last one's result; a
  // remote statement has its result only once executed.  Those, and any
  // failure to prepare (reported by the run with its error events), take
  // the run.
  if (FSQL.Count() == 0 || IsEmptyStatement(FText)) return false;
  if (FSQLTextPos <= static_cast<uint32_t>(WholeText().size())) return false;
  // Held just while the shape is read. Releasing it below also drops the statement prepared here,
  // unless another flag, such as that of Prepare, keeps it.
  SetDatabaseUseFlag(0, true);
  bool done = false;
  try {
    PrepareStatement(true);
    // A prepared SELECT already holds its result's cursor, empty until the
    // statement runs: its fields are those the run would give.
    if (TKSDBCursor* shape = FStmtHandle->PreparedResult()) {
      InitFieldDefsFrom(*shape);
      done = true;
    }
  } catch (const Exception&) {
    done = false;
  }
  SetDatabaseUseFlag(0, false);
  return done;
}

void TKSDBQuery::SaveToTable(const std::string& NewDatabaseName, const std::string& NewTableName) {
  if (FStmtHandle == nullptr || FHandle == nullptr) return;
  if (OnSaveProgress) {
    FStmtHandle->Events().FOnProgress = [this](uint16_t Percent) { OnSaveProgress(this, Percent); };
  }
  // Takes the hook off even when the save throws, so that a later operation on this statement does
  // not report to OnSaveProgress.
  struct TUnhook {
    TKSDBStatementClient& Events;
    ~TUnhook() { Events.FOnProgress = nullptr; }
  } unhook{FStmtHandle->Events()};
  FStmtHandle->SaveResultToTable(NewDatabaseName, NewTableName, static_cast<bool>(OnSaveProgress));
}

// Pairs parameters with fields by name. A parameter that the master lacks is skipped, but a master
// field is added even when this result has no field of that name, so the two lists can differ in
// length.
void TKSDBQuery::GetDetailLinkFields(std::vector<TField*>& MasterFields, std::vector<TField*>& DetailFields) {
  MasterFields.clear();
  DetailFields.clear();
  TDataSource* source = FDataLink.DataSource();
  TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
  if (master == nullptr) return;
  for (int i = 0; i < FParams.Count(); ++i) {
    TField* m = master->FindField(FParams.Item(i)->Name());
    if (m == nullptr) continue;
    MasterFields.push_back(m);
    if (TField* d = FindField(FParams.Item(i)->Name())) DetailFields.push_back(d);
  }
}

}  // namespace ksdb
