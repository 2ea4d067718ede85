// One transaction over every table of the program's database.  While it is
// held the engine's transaction lock stops every other copy of the program,
// so nothing inside it may wait on the user: the boxes its routines raise
// are kept (ShowGuardedInformation and its siblings) and shown once the
// transaction has ended, the error boxes last.  Left without a commit it
// rolls back.
//
// Guards nest: a guard made while another guard of the same database is
// held joins it, so a routine that runs in "one transaction" stays one when
// another routine calls it.  A joined guard starts and commits nothing; its
// Commit hands its kept boxes to the guard it joined; its Rollback (or its
// destructor, unwound by an exception) marks that guard failed, so that the
// outer Commit rolls the whole transaction back and raises
// ENestedTransactionFailed instead.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ksdb {
class TKSDBDatabase;
}

namespace ks {

// The outer Commit of a transaction whose joined part was rolled back:
// nothing of it was kept.
class ENestedTransactionFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TDatabaseTransaction {
 public:
  // The program's database (TDM0's) unless another is given.  Joins the
  // innermost guard held on that database; otherwise commits a transaction
  // that code without a guard left open, then starts one.
  explicit TDatabaseTransaction(ksdb::TKSDBDatabase* aDatabase = nullptr);
  ~TDatabaseTransaction();
  TDatabaseTransaction(const TDatabaseTransaction&) = delete;
  TDatabaseTransaction& operator=(const TDatabaseTransaction&) = delete;

  // Commits flushed to disk, then shows the kept boxes.  A joined guard
  // hands its boxes to the guard it joined.  Raises
  // ENestedTransactionFailed, after rolling back and showing the kept
  // boxes, when a joined guard was rolled back.
  void Commit();
  // Rolls back when still held, then shows the kept boxes.  A joined guard
  // marks the guard it joined failed; aReason names the failure there.
  void Rollback(const std::string& aReason = {});
  bool Active() const { return FActive; }
  bool Joined() const { return FJoined; }

  enum class TBox { Information, Warning, Error };
  void Keep(TBox aKind, const std::string& aText) { FBoxes.emplace_back(aKind, aText); }

 private:
  void ShowKept();
  void HandBoxesToOuter();

  ksdb::TKSDBDatabase* FDatabase;
  bool FActive = false;
  bool FJoined = false;
  // Set by a joined guard that rolled back: what failed there.
  bool FInnerFailed = false;
  std::string FInnerFailure;
  int FUncaughtAtStart = 0;
  std::vector<std::pair<TBox, std::string>> FBoxes;
  // The guard made before this one (the chain of the boxes' keepers), and,
  // for a joined guard, the guard that holds the transaction it joined.
  TDatabaseTransaction* FOuter;
  TDatabaseTransaction* FHost = nullptr;
};

// A box of a routine that may run inside a TDatabaseTransaction: kept by
// the innermost one held, shown at once otherwise.
void ShowGuardedInformation(const std::string& aText);
void ShowGuardedWarning(const std::string& aText);
void ShowGuardedError(const std::string& aText);

}  // namespace ks
