// Source tables: resolving a table reference, opening its database and
// cursor, stepping through its records; the query manager's lookups of
// source tables and columns, and the extra tables that LASTAUTOINC() and
// IDENT_CURRENT() read.
#include "engine/sql/ksdbsql/source_table.h"

#include <algorithm>
#include <cstring>

#include "engine/sql/ksdbexpr/evaluate.h"
#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdblb/bitmap.h"
#include "engine/storage/ksdblb/text_compare.h"
#include "engine/storage/ksdblb/text_files.h"

namespace ksdb {

// Slashes are unified before the name is split, so "C:/Data/Orders" and "C:\Data\Orders" both give
// the directory "C:\Data" and the table "Orders". A name without a path leaves Kind and Directory
// as the reference was constructed.
TKSDBTableReference KSDBResolveTableReference(const std::string& Name) {
  TKSDBTableReference reference;
  const std::string name = KSDBSlashesToBackslashes(Name);
  std::string table = name;
  if (KSDBIsPathName(name)) {
    const size_t cut = name.find_last_of(KSDBPathDelimiter);
    // Without a path delimiter the directory is what ends at the drive delimiter: "C:Orders" gives
    // "C:" and "Orders". If there is no drive delimiter either, npos + 1 wraps to 0, the directory
    // is empty and the whole name is the table.
    const std::string directory = cut == std::string::npos ? name.substr(0, name.find(KSDBDriveDelimiter) + 1)
                                                           : KSDBExcludeTrailingBackslashes(name.substr(0, cut));
    table = cut == std::string::npos ? name.substr(directory.size()) : name.substr(cut + 1);
    if (KSDBIsMemoryDirectory(directory)) {
      reference.Kind = TKSDBTableReference::rkMemory;
    } else {
      reference.Kind = TKSDBTableReference::rkDirectory;
      reference.Directory = directory;
    }
  }
  reference.TableName = KSDBExtractTableName(table, KSDBGetEngineManager()->DataExtension());
  return reference;
}

// The caller has to hand the returned database back through the session's CloseDatabase, as the
// destructor of TKSDBSourceTable does.
TKSDBSessionDatabase* KSDBOpenReferencedDatabase(TKSDBQueryManager& Query, const TKSDBTableReference& Reference) {
  TKSDBSessionManager& session = *Query.SessionManager();
  switch (Reference.Kind) {
    case TKSDBTableReference::rkMemory: {
      std::string path;
      session.DoGetPath("Memory", path);
      return session.OpenDatabase("Memory", path);
    }
    case TKSDBTableReference::rkDirectory:
      return session.OpenDatabase(Reference.Directory, Reference.Directory);
    case TKSDBTableReference::rkOwn:
      break;
  }
  TKSDBDatabaseManager* own = Query.DatabaseManager();
  return session.OpenDatabase(own->Name(), own->Directory());
}

// ---------------------------------------------------------------------------
// TKSDBSourceTable

TKSDBSourceTable::~TKSDBSourceTable() {
  FJoins.clear();
  FJoinScanTokens.Reset();
  // The cursor goes before the database it was created on. A failing close is swallowed, since a
  // destructor must not throw, and Destroy still runs after it.
  if (FCursor != nullptr) {
    TKSDBCursor* cursor = FCursor;
    FCursor = nullptr;
    if (cursor->IsOpen()) {
      try {
        cursor->CloseCursor();
      } catch (...) {
        // Freeing goes on: the cursor's reset releases what it holds.
      }
    }
    cursor->Destroy();
  }
  if (FDatabase != nullptr) {
    TKSDBSessionDatabase* database = FDatabase;
    FDatabase = nullptr;
    try {
      FQueryManager->SessionManager()->CloseDatabase(database);
    } catch (...) {
      // The session frees its databases when it ends.
    }
  }
}

// Does nothing while the cursor is open, because the names must go on describing the table that is
// being read.
void TKSDBSourceTable::SetTableName(const std::string& Value) {
  if (FCursor != nullptr && FCursor->IsOpen()) return;
  const std::string written = Value;  // Value may be FTableName itself
  const TKSDBTableReference reference = KSDBResolveTableReference(written);
  FTableName = reference.TableName;
  switch (reference.Kind) {
    case TKSDBTableReference::rkMemory:
      FDatabaseName = "Memory";
      break;
    case TKSDBTableReference::rkDirectory:
      FDatabaseName = reference.Directory;
      break;
    case TKSDBTableReference::rkOwn: {
      TKSDBDatabaseManager* own = FQueryManager->DatabaseManager();
      FDatabaseName = own->InMemory() ? std::string("Memory") : own->Directory();
      break;
    }
  }
  // The parser takes the name as written for the alias; the alias is the
  // bare table name ("Temp" of "Memory\Temp").
  if (FAliasName.empty() || FAliasName == written) FAliasName = FTableName;
}

void TKSDBSourceTable::CreateCursor() {
  if (FCursor != nullptr) return;
  // The parser records the name as written; it is resolved on first use.
  if (!Resolved()) SetTableName(FTableName);
  TKSDBTableReference reference;
  TKSDBDatabaseManager* own = FQueryManager->DatabaseManager();
  // Turns the stored database name back into a kind of reference. The comparison works only while
  // it builds the name exactly as SetTableName does for rkOwn, so the two expressions must change
  // together.
  const bool ownDatabase = FDatabaseName == (own->InMemory() ? std::string("Memory") : own->Directory());
  if (ownDatabase) {
    reference.Kind = TKSDBTableReference::rkOwn;
  } else if (KSDBIsMemoryDirectory(FDatabaseName)) {
    reference.Kind = TKSDBTableReference::rkMemory;
  } else {
    reference.Kind = TKSDBTableReference::rkDirectory;
    reference.Directory = FDatabaseName;
  }
  // The database is kept in the member at once, so that the destructor closes it even if one of
  // the next steps fails.
  FDatabase = KSDBOpenReferencedDatabase(*FQueryManager, reference);
  FDatabaseManager = KSDBDatabaseManagerOf(FDatabase);
  if (FDatabaseManager == nullptr) FQueryManager->ExecuteError("The database of table " + FTableName + " is not open");
  FCursor = TKSDBCursor::Create(FDatabaseManager);
  FCursor->SetTableName(FTableName);
}

// The access modes are set before OpenCursor so that they apply to the opening, and the record
// buffer is sized after it, when the record size is known. An empty table is no error here: the
// result of the first read is not examined, and FirstRecord positions again.
void TKSDBSourceTable::Open(bool WantLive) {
  CreateCursor();
  if (FCursor->IsOpen()) return;
  FCursor->SetReadOnly(!WantLive);
  FCursor->SetExclusive(FExclusive);
  FCursor->SetSourceTable(true);
  FCursor->OpenCursor();
  FRecordSize = FCursor->RecordSize();
  FCurRecordBuffer.assign(FRecordSize, 0);
  FCursor->SetToBegin();
  FCursor->GetNextRecord(FCurRecordBuffer.data());
}

// Field number 0 means not found, and a table that is not open answers the same. FindSourceField
// relies on this to move on to the next table.
uint16_t TKSDBSourceTable::FindField(const std::string& SourceFieldName) const {
  return FCursor != nullptr && FCursor->IsOpen() ? FCursor->GetPhysicalFieldNumber(SourceFieldName) : 0;
}

// A table without a join scan condition accepts every record. The condition is evaluated on the
// current source rows, so callers load FCurRecordBuffer first.
bool TKSDBSourceTable::MeetsJoinScan() {
  if (!FJoinScanTokens) return true;
  EvaluateExpressionTree(FJoinScanTokens.get(), nullptr, static_cast<uint32_t>(FQueryManager->LocaleID()),
                         FQueryManager->SourceRowCallback(), nullptr);
  return KSDBIsTrue(FJoinScanTokens.get());
}

// Steps over records with a nonzero status and those the join scan refuses, until one is accepted
// or the edge is reached. Only the flag of the direction walked is cleared and set; the opposite
// one keeps its value.
bool TKSDBSourceTable::Skip(bool Forward) {
  bool& edge = Forward ? FEndOfTable : FBeginOfTable;
  edge = false;
  for (;;) {
    const uint16_t rc =
        Forward ? FCursor->GetNextRecord(FCurRecordBuffer.data()) : FCursor->GetPriorRecord(FCurRecordBuffer.data());
    if (rc == KSDB_EOF || rc == KSDB_BOF) {
      edge = true;
      return false;
    }
    if (rc != 0) FCursor->CheckError(rc);
    if (TKSDBCursor::GetRecordStatus(FCurRecordBuffer.data()) != 0) continue;
    if (MeetsJoinScan()) return true;
  }
}

namespace {

// The records that one read takes from the candidate at From on: up to
// Count candidates within Reserve records, across gaps of at most
// Reserve / 4.  The execution's read operation holds the table's read lock
// from its start to its end, so a read may take any candidates with it.
int32_t CandidateSpan(const std::vector<int32_t>& List, size_t From, int32_t Count, int32_t Reserve) {
  const int32_t n = List[From];
  int32_t last = n;
  for (size_t i = From + 1; i < List.size() && static_cast<int64_t>(i - From) < Count; ++i) {
    // Needs ascending record numbers. With a Reserve of 32 the widest step is 32 / 4 + 1 = 9: for
    // candidates 10, 14, 23 and 40 the steps 4 and 9 pass and 17 stops, so the read covers 10 to
    // 23, which is 14 records. The second test keeps the span within Reserve.
    if (List[i] - last > Reserve / 4 + 1 || List[i] - n >= Reserve) break;
    last = List[i];
  }
  return last - n + 1;
}

}  // namespace

// Reads one record by number for a table whose candidates are marked as cached. Scattered probes
// are read singly; once they climb in small steps, a run of records is read ahead and later probes
// are served from memory. Returns false if the record is not live.
bool TKSDBSourceTable::ReadProbeRecord(int32_t RecordNumber) {
  TKSDBFilterHost& host = FCursor->CursorFilters().Host();
  const size_t size = FCurRecordBuffer.size();
  const int32_t n = RecordNumber;
  if (n >= FProbeFirst && n < FProbeFirst + FProbeCount) {
    const size_t at = static_cast<size_t>(n - FProbeFirst);
    if (FProbeLive[at] == 0) return false;
    std::memcpy(FCurRecordBuffer.data(), &FProbeRecords[at * size], size);
    FProbeLast = n;
    return true;
  }
  const int32_t reserve = FCandidateReadAhead;
  // With a read-ahead of 32, a step of 1 to 9 counts as ascending. Repeating a number, going back
  // or jumping further starts the streak again and returns the run to its first length.
  const bool ascending = FProbeLast > 0 && n > FProbeLast && n - FProbeLast <= reserve / 4 + 1;
  FProbeLast = n;
  FProbeStreak = ascending ? FProbeStreak + 1 : 0;
  if (!ascending) FProbeRun = kFirstProbeRun;
  const int32_t ahead = std::min({FProbeRun, reserve, FCursor->PhysicalRecordsUsed() - n + 1});
  // Reading ahead waits for two ascending steps: after a probe of 5 that broke the order, 5 and 6
  // are read singly and 7 reads a run. A run of one record would gain nothing, so it takes the
  // single read too.
  if (FProbeStreak < 2 || ahead <= 1) return host.ReadFilterRecord(n, FCurRecordBuffer.data());
  // The next run doubles without passing the read-ahead: with a limit of 32, a run of 8 grows to
  // 16, then 32, and stays there.
  FProbeRun = std::min(FProbeRun, reserve / 2) * 2;
  FProbeFirst = n;
  // The count stays 0 until the read has finished. If the read throws, the half-filled buffer then
  // cannot be taken for a valid run by the next probe.
  FProbeCount = 0;
  FProbeRecords.resize(static_cast<size_t>(ahead) * size);
  FProbeLive.assign(static_cast<size_t>(ahead), 0);
  host.VisitFilterRecords(n, ahead, [&](int32_t m, const uint8_t* record) {
    if (record == nullptr || m < n || m >= n + ahead) return;
    const size_t i = static_cast<size_t>(m - n);
    FProbeLive[i] = 1;
    std::memcpy(&FProbeRecords[i * size], record, size);
  });
  FProbeCount = ahead;
  if (FProbeLive[0] == 0) return false;
  std::memcpy(FCurRecordBuffer.data(), FProbeRecords.data(), size);
  return true;
}

// Moves to the next acceptable candidate, leaving its record in FCurRecordBuffer and its number in
// FCandidateAt. Numbers come from the list or from counting up to FCandidateLast; records come
// from ReadProbeRecord when cached, and otherwise from a span read in one go.
bool TKSDBSourceTable::NextCandidate() {
  FEndOfTable = false;
  TKSDBFilterHost& host = FCursor->CursorFilters().Host();
  const int32_t reserve = FCandidateReadAhead;
  // FCandidateNext already points past the current entry when this returns, which is why the code
  // below uses FCandidateNext - 1 for the candidate in hand.
  auto next = [&] {
    if (!FEveryCandidate) {
      if (FCandidateNext >= FCandidateList.size()) return false;
      FCandidateAt = FCandidateList[FCandidateNext++];
      return true;
    }
    if (FCandidateAt >= FCandidateLast) return false;
    ++FCandidateAt;
    return true;
  };
  const size_t size = FCurRecordBuffer.size();
  while (next()) {
    const int32_t n = FCandidateAt;
    if (FCandidatesCached) {
      bool live = false;
      try {
        live = ReadProbeRecord(n);
      } catch (const EKSDBEngineError& e) {
        // A record deleted since the candidates were chosen is passed over like one that is not
        // live; other engine errors go to the caller.
        if (e.ErrorCode() != KSDB_KEYORRECDELETED) throw;
      }
      if (!live || TKSDBCursor::GetRecordStatus(FCurRecordBuffer.data()) != 0) continue;
      if (MeetsJoinScan()) return true;
      continue;
    }
    if (n < FSpanFirst || n >= FSpanFirst + FSpanCount) {
      // One read takes the candidates after this one with it.  A list in
      // key order is read a record at a time: its reader may stop early.
      const int32_t ahead = FEveryCandidate      ? std::min(reserve, FCandidateLast - n + 1)
                            : FCandidatesKeyOrder ? 1
                                                  : CandidateSpan(FCandidateList, FCandidateNext - 1, reserve, reserve);
      FSpanFirst = n;
      // As with the probe run, a count of 0 during the read keeps an interrupted span from being
      // used.
      FSpanCount = 0;
      FSpanRecords.resize(static_cast<size_t>(ahead) * size);
      FSpanLive.assign(static_cast<size_t>(ahead), 0);
      // Only the candidates among the records read are kept.
      size_t wanted = FCandidateNext - 1;
      try {
        host.VisitFilterRecords(n, ahead, [&](int32_t m, const uint8_t* record) {
          // When every record is a candidate, FCandidateNext is 0 and wanted has wrapped to the
          // largest size_t, so this test must keep it from being used as an index.
          if (!FEveryCandidate) {
            while (wanted < FCandidateList.size() && FCandidateList[wanted] < m) ++wanted;
            if (wanted >= FCandidateList.size() || FCandidateList[wanted] != m) return;
          }
          if (record == nullptr) return;
          const size_t i = static_cast<size_t>(m - n);
          FSpanLive[i] = 1;
          std::memcpy(&FSpanRecords[i * size], record, size);
        });
      } catch (const EKSDBEngineError& e) {
        if (e.ErrorCode() != KSDB_KEYORRECDELETED) throw;
        FSpanLive.assign(static_cast<size_t>(ahead), 0);
      }
      FSpanCount = ahead;
    }
    const size_t at = static_cast<size_t>(n - FSpanFirst);
    const bool used = FSpanLive[at] != 0;
    if (used) std::memcpy(FCurRecordBuffer.data(), &FSpanRecords[at * size], size);
    if (!used || TKSDBCursor::GetRecordStatus(FCurRecordBuffer.data()) != 0) continue;
    if (MeetsJoinScan()) return true;
  }
  FEndOfTable = true;
  // A join target at its end reads as the cursor leaves it there: blank.
  if (FCandidatesCached) FCursor->ClearRecord(FCurRecordBuffer.data());
  return false;
}

// Candidates are read through the filter host rather than by stepping the cursor, so the cursor's
// own position does not tell which record is current.
int32_t TKSDBSourceTable::CurrentRecordNumber() const {
  return FUseCandidates ? FCandidateAt : FCursor->PhysicalRecordNumber();
}

// The last record number is taken now, so records appended during the walk are not visited.
void TKSDBSourceTable::TakeEveryRecord() {
  FEveryCandidate = true;
  FCandidatesListed = false;
  FCandidatesKeyOrder = false;
  FCandidateLast = FCursor->PhysicalRecordsUsed();
  FUseCandidates = true;
}

// Expects FCandidateList to be filled by the caller, and keeps FirstRecord from rebuilding it out
// of the bitmap. It clears FCandidatesKeyOrder, so a caller whose list is in key order has to set
// that flag afterwards.
void TKSDBSourceTable::TakeCandidateList() {
  FEveryCandidate = false;
  FCandidatesListed = true;
  FCandidatesKeyOrder = false;
  FUseCandidates = true;
}

void TKSDBSourceTable::EndCandidateBatch() {
  if (!FUseCandidates || FCursor == nullptr) return;
  TKSDBFilterHost& host = FCursor->CursorFilters().Host();
  if (!host.StrictChangeDetection()) host.ReadUnlockTable();
}

// Starts the walk again from either source. Dropping the held span makes a repeated walk read its
// records afresh instead of returning those of the previous one.
bool TKSDBSourceTable::FirstRecord() {
  if (FUseCandidates) {
    FCandidateAt = 0;
    FCandidateReadAhead = std::max(1, FCursor->CursorFilters().Host().FilterReadAhead());
    FSpanFirst = 0;
    FSpanCount = 0;
    FCandidateNext = 0;
    // Walking the bitmap upwards gives the ascending list that CandidateSpan needs. A list
    // supplied by the caller is left as it is.
    if (!FEveryCandidate && !FCandidatesListed) {
      FCandidateList.clear();
      for (int32_t n = 0; FCandidates->NextBitSet(n);) FCandidateList.push_back(n);
    }
    return NextCandidate();
  }
  FCursor->SetToBegin();
  return Skip(true);
}

// Backward movement goes through the cursor and does not consult the candidates, so a walk over
// candidates runs forward only.
bool TKSDBSourceTable::LastRecord() {
  FCursor->SetToEnd();
  return Skip(false);
}

bool TKSDBSourceTable::NextRecord() { return FUseCandidates ? NextCandidate() : Skip(true); }

bool TKSDBSourceTable::PriorRecord() { return Skip(false); }

// ---------------------------------------------------------------------------
// The query manager's source tables

void TKSDBQueryManager::OpenSourceTables() {
  for (size_t i = 0; i < FSourceTables.size(); ++i) {
    TKSDBSourceTable& table = *FSourceTables[i];
    table.FJoinOrder = static_cast<int32_t>(i + 1);
    table.Open(FWantLiveResult);
    // The first table decides the query's locale unless one was set explicitly; the other tables
    // do not change it.
    if (i == 0 && !FLocaleIDSet) FLocaleID = table.Cursor()->LocaleID();
  }
}

void TKSDBQueryManager::OpenExtraTables() {
  for (auto& table : FExtraTables) table->Open(false);
}

void TKSDBQueryManager::RefreshSourceTables() {
  const bool plan = GeneratePlan();
  if (plan) {
    AddPlanLine("Tables Involved");
    AddPlanLine("---------------");
    AddPlanLine("");
  }
  for (auto& table : FSourceTables) {
    TKSDBCursor& cursor = *table->Cursor();
    // The refresh comes before the plan line so that the row count printed is the current one.
    cursor.Refresh();
    if (plan) {
      AddPlanLine(table->FTableName + " (" + table->FAliasName + ") table opened " +
                  (cursor.Exclusive() ? "exclusive" : "shared") + ", has " +
                  std::to_string(cursor.TotalRecordCount()) + " rows");
    }
  }
  if (plan) AddPlanLine("");
}

void TKSDBQueryManager::RefreshExtraTables() {
  for (auto& table : FExtraTables) {
    if (table->Cursor() == nullptr || !table->Cursor()->IsOpen()) {
      ExecuteError("Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
    }
    table->Cursor()->Refresh();
  }
}

// Ties a function node to the cursor of the table named by its first argument. A missing or NULL
// name leaves the node without a data source from here.
void TKSDBQueryManager::AddExtraTable(TKSDBExprToken* Node) {
  TKSDBExprToken* name = Node->GetArgumentExpToken(0);
  if (name == nullptr || name->FIsNull || name->Value() == nullptr) return;
  const std::string text(reinterpret_cast<const char*>(name->Value()));
  // The new table is built first so that its name is resolved before comparing: "Orders" and the
  // same table written with its full directory then give the same pair of names. If the table is
  // already listed, this object is discarded.
  auto table = std::make_unique<TKSDBSourceTable>(this);
  table->SetTableName(text);
  // One extra table per table, however often the statement names it.
  for (auto& existing : FExtraTables) {
    if (KSDBCompareText(existing->FDatabaseName, table->FDatabaseName) == 0 &&
        KSDBCompareText(existing->FTableName, table->FTableName) == 0) {
      Node->FDataSource = existing->Cursor();
      return;
    }
  }
  // The cursor is only created here, as the node needs its address; OpenExtraTables opens it
  // later. Moving the owning pointer into the list leaves the table and its cursor where they are,
  // so the node's pointer stays valid.
  table->CreateCursor();
  Node->FDataSource = table->Cursor();
  FExtraTables.push_back(std::move(table));
}

TKSDBSourceTable* TKSDBQueryManager::FindSourceTable(const std::string& Alias) const {
  if (Alias.empty()) return MasterSourceTable();
  for (const auto& table : FSourceTables) {
    if (KSDBCompareText(table->FAliasName, Alias) == 0) return table.get();
  }
  return nullptr;
}

// Searches the tables in source order and returns the first match, so an unqualified column found
// in two tables resolves to the earlier one. A star returns a table with FieldNum 0, so callers
// must not take 0 alone for a failure.
TKSDBSourceTable* TKSDBQueryManager::FindSourceField(const std::string& Alias, const std::string& FieldName,
                                                     uint16_t& FieldNum, bool AllowStar) const {
  FieldNum = 0;
  const bool star = FieldName == "*" || (AllowStar && FieldName.empty());
  for (const auto& table : FSourceTables) {
    if (!Alias.empty() && KSDBCompareText(table->FAliasName, Alias) != 0) continue;
    if (star) return table.get();
    FieldNum = table->FindField(FieldName);
    if (FieldNum != 0) return table.get();
  }
  return nullptr;
}

// Finds the table by the address of its cursor. Extra tables are not searched, so their cursors
// give null.
TKSDBSourceTable* TKSDBQueryManager::SourceTableOfCursor(const void* Cursor) const {
  for (const auto& table : FSourceTables) {
    if (table->Cursor() == Cursor) return table.get();
  }
  return nullptr;
}

}  // namespace ksdb
