// The database-bound dataset.
#include "engine/access/dbdataset.h"

#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "engine/access/session.h"
#include "engine/storage/ksdblb/text_files.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

using namespace ks;

TKSDBDBDataSet::TKSDBDBDataSet(ks::TComponent* Owner) : TKSDBDataSet(Owner) {
  if (Owner == nullptr) return;
  // The first session with an automatic name among the owner's components wins; without one the
  // name stays empty, which stands for the default session.
  for (int i = 0; i < Owner->ComponentCount(); ++i) {
    auto* s = dynamic_cast<TKSDBSession*>(Owner->Components(i));
    if (s != nullptr && s->AutoSessionName()) {
      FSessionName = s->SessionName();
      return;
    }
  }
}

TKSDBDBDataSet::~TKSDBDBDataSet() {
  Destroying();
  try {
    Close();
  } catch (...) {
    // Nobody is left to hear of a failed close.
  }
  // A cursor that failed to close still leaves its database behind.
  for (int flag = 0; flag < 16; ++flag) {
    if (DatabaseUseFlag(flag)) {
      try {
        SetDatabaseUseFlag(flag, false);
      } catch (...) {
      }
    }
  }
}

void TKSDBDBDataSet::SetDatabaseName(const std::string& Value) {
  // While loading, the name is stored as it stands, without conversion or checks.
  if (IsLoading()) {
    FDatabaseName = Value;
    return;
  }
  const std::string name = KSDBSlashesToBackslashes(Value);
  if (name == FDatabaseName) return;
  CheckInactive();
  // Releasing comes before the test of FDatabase, because a derived class may be holding the
  // database for what it gives up here.
  ReleaseBinding();
  if (FDatabase != nullptr) DatabaseError(SDatabaseOpen, Name());
  FDatabaseName = name;
  DataEvent(dePropertyChange, 0);
}

void TKSDBDBDataSet::SetSessionName(const std::string& Value) {
  if (Value == FSessionName) return;
  CheckInactive();
  ReleaseBinding();
  FSessionName = Value;
  DataEvent(dePropertyChange, 0);
}

TKSDBDatabaseManager* TKSDBDBDataSet::DBHandle() const { return FDatabase != nullptr ? FDatabase->Handle() : nullptr; }

TKSDBSession* TKSDBDBDataSet::NamedSession() const {
  if (FSessionName.empty()) return GetDefaultSession();
  return GetDefaultEngine()->GetSessionByName(FSessionName);
}

// Unlike NamedSession, this falls back to the default session when no session has the given name.
TKSDBSession* TKSDBDBDataSet::DBSession() const {
  if (FDatabase != nullptr) return FDatabase->Session();
  TKSDBSession* s = FSessionName.empty() ? nullptr : GetDefaultEngine()->FindSession(FSessionName);
  return s != nullptr ? s : GetDefaultSession();
}

void TKSDBDBDataSet::RebindDatabaseSession() {
  if (FSessionName.empty() || FDatabaseName.empty()) return;
  TKSDBSession* named = GetDefaultEngine()->FindSession(FSessionName);
  if (named == nullptr || named->FindDatabase(FDatabaseName) != nullptr) return;
  TKSDBDatabase* parked = GetDefaultSession()->FindDatabase(FDatabaseName);
  if (parked != nullptr) parked->BindSession(true);
}

TKSDBDatabase* TKSDBDBDataSet::OpenDatabase() { return NamedSession()->OpenDatabase(FDatabaseName); }

void TKSDBDBDataSet::CloseDatabase(TKSDBDatabase* Database) {
  if (Database != nullptr) Database->Session()->CloseDatabase(Database);
}

// The flags are bits of one word, and only the change from and to zero touches the database.
// Setting flags 0 and 3 gives 1, then 9; clearing flag 0 leaves 8 and the database stays held;
// clearing flag 3 gives 0 and it is returned. A flag outside 0 to 15 changes nothing.
bool TKSDBDBDataSet::SetDatabaseUseFlag(int Flag, bool Value) {
  if (Flag < 0 || Flag > 15) return false;
  const uint16_t bit = static_cast<uint16_t>(1u << Flag);
  const bool previous = (FDBFlags & bit) != 0;
  if (Value) {
    if (previous) return true;
    if (FDBFlags == 0) {
      RebindDatabaseSession();
      TKSDBDatabase* database = OpenDatabase();
      try {
        database->RegisterClient(this);
      } catch (...) {
        // The open added a user to the database, which must be taken back when registration fails.
        // FDatabase and the flags are still unset then.
        CloseDatabase(database);
        throw;
      }
      FDatabase = database;
    }
    FDBFlags |= bit;
  } else if (previous) {
    FDBFlags &= static_cast<uint16_t>(~bit);
    if (FDBFlags == 0) {
      TKSDBDatabase* database = FDatabase;
      // Cleared first, so code reached through the two calls below already sees a dataset without
      // a database.
      FDatabase = nullptr;
      database->UnRegisterClient(this);
      CloseDatabase(database);
    }
  }
  return previous;
}

void TKSDBDBDataSet::OpenCursor(bool InfoQuery) {
  // The base class needs the database to open its cursor, so the hold comes first.
  SetDatabaseUseFlag(0, true);
  try {
    TKSDBDataSet::OpenCursor(InfoQuery);
  } catch (...) {
    // A failed open leaves no database held for it, and no temporary one
    // made for it.
    // Giving the database back frees a temporary one that keeps no
    // connection, so what remains to be done is decided before.
    TKSDBDatabase* database = FDatabase;
    // True when the cursor's flag is the only one set and no one else uses the database. Clearing
    // the flag then ends its last use, yet a temporary database that keeps its connection would
    // survive that and is deleted here.
    const bool lastUse = database != nullptr && FDBFlags == 1u && database->RefCount() == 1;
    const bool dropKept = lastUse && database->Temporary() && database->KeepConnection();
    SetDatabaseUseFlag(0, false);
    if (dropKept) delete database;
    throw;
  }
}

void TKSDBDBDataSet::CloseCursor() {
  try {
    TKSDBDataSet::CloseCursor();
  } catch (...) {
    // The hold ends even when closing the cursor fails.
    SetDatabaseUseFlag(0, false);
    throw;
  }
  SetDatabaseUseFlag(0, false);
}

bool TKSDBDBDataSet::FilterRecordCounts() const { return GetDefaultEngine()->FilterRecordCounts(); }

}  // namespace ksdb
