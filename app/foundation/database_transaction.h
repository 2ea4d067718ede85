// One transaction over every table of the program's database.  While it is
// held the engine's transaction lock stops every other copy of the program,
// so nothing inside it may wait on the user: the boxes its routines raise
// are kept (ShowGuardedInformation and its siblings) and shown once the
// transaction has ended, the error boxes last.  Left without a commit it
// rolls back.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ksdb {
class TKSDBDatabase;
}

namespace ks {

class TDatabaseTransaction {
 public:
  // The program's database (TDM0's) unless another is given.  Commits a
  // transaction another routine left open first.
  explicit TDatabaseTransaction(ksdb::TKSDBDatabase* aDatabase = nullptr);
  ~TDatabaseTransaction();
  TDatabaseTransaction(const TDatabaseTransaction&) = delete;
  TDatabaseTransaction& operator=(const TDatabaseTransaction&) = delete;

  // Commits flushed to disk, then shows the kept boxes.
  void Commit();
  // Rolls back when still held, then shows the kept boxes.
  void Rollback();
  bool Active() const { return FActive; }

  enum class TBox { Information, Warning, Error };
  void Keep(TBox aKind, const std::string& aText) { FBoxes.emplace_back(aKind, aText); }

 private:
  void ShowKept();

  ksdb::TKSDBDatabase* FDatabase;
  bool FActive = false;
  std::vector<std::pair<TBox, std::string>> FBoxes;
  TDatabaseTransaction* FOuter;
};

// A box of a routine that may run inside a TDatabaseTransaction: kept by
// the innermost one held, shown at once otherwise.
void ShowGuardedInformation(const std::string& aText);
void ShowGuardedWarning(const std::string& aText);
void ShowGuardedError(const std::string& aText);

}  // namespace ks
