/*
 * Guards form a stack: GCurrent is the newest one and FOuter leads to the one made before it.
 * Message boxes go to the newest guard while it is active. A guard that joined passes its boxes
 * and its failure to the guard that started the transaction, which alone commits or rolls back the
 * engine.
 */
#include "app/foundation/database_transaction.h"

#include <algorithm>
#include <exception>

#include "app/foundation/dm0.h"
#include "engine/access/database.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

TDatabaseTransaction* GCurrent = nullptr;

void ShowBox(TDatabaseTransaction::TBox aKind, const std::string& aText) {
  switch (aKind) {
    case TDatabaseTransaction::TBox::Information:
      ShowInformationMessage(aText);
      break;
    case TDatabaseTransaction::TBox::Warning:
      ShowWarningMessage(aText);
      break;
    case TDatabaseTransaction::TBox::Error:
      ShowErrorMessage(aText);
      break;
  }
}

void ShowGuarded(TDatabaseTransaction::TBox aKind, const std::string& aText) {
  if (GCurrent != nullptr && GCurrent->Active()) {
    GCurrent->Keep(aKind, aText);
  } else {
    ShowBox(aKind, aText);
  }
}

}  // namespace

TDatabaseTransaction::TDatabaseTransaction(ksdb::TKSDBDatabase* aDatabase)
    : FDatabase(aDatabase != nullptr ? aDatabase : DM0()->KSDBDatabase1),
      FUncaughtAtStart(std::uncaught_exceptions()),
      FOuter(GCurrent) {
  for (TDatabaseTransaction* g = FOuter; g != nullptr; g = g->FOuter) {
    if (g->FDatabase == FDatabase && g->FActive && FDatabase->InTransaction()) {
      FJoined = true;
      // Copying a joined guard's host keeps FHost on the guard that started the transaction: with
      // A held and B joined to it, a guard C made inside B gets A, not B.
      FHost = g->FJoined ? g->FHost : g;
      break;
    }
  }
  if (!FJoined) {
    if (FDatabase->InTransaction()) FDatabase->Commit(true);
    FDatabase->StartTransaction(nullptr);
  }
  FActive = true;
  GCurrent = this;
}

TDatabaseTransaction::~TDatabaseTransaction() {
  try {
    // A count above the one at construction means this guard is being unwound. Testing for a count
    // above zero would misread a guard made while an older exception is still unwinding.
    if (FActive && FJoined && std::uncaught_exceptions() > FUncaughtAtStart) {
      Rollback("an error was raised inside it");
    } else {
      Rollback();
    }
  } catch (...) {
    // A destructor reports nothing; the routine's own failure is the one
    // that reached the user.
  }
  if (GCurrent == this) GCurrent = FOuter;
}

void TDatabaseTransaction::HandBoxesToOuter() {
  if (GCurrent == this) GCurrent = FOuter;
  for (auto& box : FBoxes) FHost->FBoxes.push_back(std::move(box));
  FBoxes.clear();
}

void TDatabaseTransaction::Commit() {
  if (FJoined) {
    if (FActive) {
      FActive = false;
      HandBoxesToOuter();
    }
    return;
  }
  if (FActive && FInnerFailed) {
    FActive = false;
    if (FDatabase->InTransaction()) FDatabase->Rollback();
    ShowKept();
    throw ENestedTransactionFailed("The changes were not saved because a step inside them failed (" + FInnerFailure +
                                   ")");
  }
  if (FActive) {
    // FActive is cleared after the commit, so a commit that raises leaves the guard held and its
    // destructor rolls back.
    FDatabase->Commit(true);
    FActive = false;
  }
  ShowKept();
}

void TDatabaseTransaction::Rollback(const std::string& aReason) {
  if (FJoined) {
    if (FActive) {
      FActive = false;
      if (!FHost->FInnerFailed) {
        FHost->FInnerFailed = true;
        FHost->FInnerFailure = aReason.empty() ? "it was rolled back" : aReason;
      }
      HandBoxesToOuter();
    }
    return;
  }
  if (FActive) {
    FActive = false;
    if (FDatabase->InTransaction()) FDatabase->Rollback();
  }
  ShowKept();
}

void TDatabaseTransaction::ShowKept() {
  // The guard leaves the stack before its boxes are shown, so an outer guard on another database,
  // if active, keeps them instead. Swapping FBoxes empties it, and the destructor's later call
  // shows nothing twice.
  if (GCurrent == this) GCurrent = FOuter;
  std::vector<std::pair<TBox, std::string>> boxes;
  boxes.swap(FBoxes);
  std::stable_partition(boxes.begin(), boxes.end(), [](const auto& b) { return b.first != TBox::Error; });
  for (const auto& [kind, text] : boxes) ShowGuarded(kind, text);
}

void ShowGuardedInformation(const std::string& aText) { ShowGuarded(TDatabaseTransaction::TBox::Information, aText); }
void ShowGuardedWarning(const std::string& aText) { ShowGuarded(TDatabaseTransaction::TBox::Warning, aText); }
void ShowGuardedError(const std::string& aText) { ShowGuarded(TDatabaseTransaction::TBox::Error, aText); }

}  // namespace ks
