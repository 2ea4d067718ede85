// The second process of the lock tests: opens the folder it is told and runs
// one command a line, answering each with one line.
#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/engine/storage/ksdben_locks/locks_fixture.h"
#include "tests/support/child_process.h"

using namespace ksdb;

namespace {

// Serves as a scripted partner process: it reads a command and up to two arguments from a line,
// acts on one database session and writes back one line, which the parent waits for to keep both
// in step. "open" has to come first, as the other table and transaction commands work through the
// session it makes. A table is opened when first named and stays open in a map, so locks taken by
// one command are still held for the next. Lists of tables are split at commas, without spaces.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) parts.push_back(part);
  return parts;
}

// Gives "ok 3" or "err" with the engine's code and the milliseconds, so a failed wait tells its
// length too. The time includes opening the table if the action names it first.
std::string Outcome(const std::function<void()>& action) {
  const auto start = std::chrono::steady_clock::now();
  const uint16_t code = kstest::EngineErrorOf(action);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  return (code == 0 ? std::string("ok") : "err " + std::to_string(code)) + " " + std::to_string(ms);
}

}  // namespace

KS_CHILD(locks_child) {
  std::unique_ptr<kstest::TSessionDb> db;
  std::map<std::string, TKSDBTableManager*> tables;
  // Hands back the same manager for a name each time, which lets an unlock reach the lock an
  // earlier command took.
  auto table = [&](const std::string& name) {
    auto it = tables.find(name);
    if (it != tables.end()) return it->second;
    TKSDBTableManager* t = db->Open(name);
    tables[name] = t;
    return t;
  };
  for (;;) {
    const std::string line = kstest::ChildReadLine();
    if (line.empty() || line == "quit") break;
    std::stringstream in(line);
    // Words end at white space, so an argument cannot contain a blank; a missing one stays empty.
    std::string command, a, b;
    in >> command >> a >> b;
    if (command == "open") {
      db = std::make_unique<kstest::TSessionDb>(a);
      kstest::ChildWriteLine("ok");
    } else if (command == "ids") {
      std::string reply;
      for (const std::string& name : SplitList(a)) {
        TKSDBTableManager* t = table(name);
        // Each ID is followed by a comma, the last one too, as in "3,1,", and the parent builds
        // its expected text the same way.
        reply += std::to_string(t->TableLockManager()->TableID()) + ",";
      }
      kstest::ChildWriteLine(reply);
    } else if (command == "readlock") {
      kstest::ChildWriteLine(Outcome([&] { table(a)->ReadLockTable(); }));
    } else if (command == "readunlock") {
      kstest::ChildWriteLine(Outcome([&] { table(a)->ReadUnlockTable(); }));
    } else if (command == "lockrec") {
      // Both settings stay with the session for later commands.
      db->Session().SetLockRetries(2);
      db->Session().SetLockWait(10);
      kstest::ChildWriteLine(Outcome([&] { table(a)->LockRecord(std::stoi(b)); }));
    } else if (command == "unlockrec") {
      kstest::ChildWriteLine(Outcome([&] { table(a)->UnlockRecord(std::stoi(b)); }));
    } else if (command == "start") {
      KSDBGetEngineManager()->SetTransLockTimeout(3);
      const std::vector<std::string> names = SplitList(a);
      kstest::ChildWriteLine(Outcome([&] { db->Db().StartTransaction(false, &names); }));
    } else if (command == "startcommit") {
      // A transaction that ends by itself after a moment.
      KSDBGetEngineManager()->SetTransLockTimeout(3);
      const std::vector<std::string> names = SplitList(a);
      // The reply is sent after the commit, so an "ok" reports at least the 100 milliseconds of
      // the sleep.
      kstest::ChildWriteLine(Outcome([&] {
        db->Db().StartTransaction(false, &names);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        db->Db().CommitTransaction(true, true, false);
      }));
    } else if (command == "commit") {
      kstest::ChildWriteLine(Outcome([&] { db->Db().CommitTransaction(true, true, false); }));
    } else if (command == "append") {
      kstest::ChildWriteLine(Outcome([&] { kstest::AppendRecord(*table(a), 7); }));
    } else if (command == "writelock" || command == "grab") {
      // The table's write range alone, as a post of this process holds it
      // (a transaction elsewhere holds the table's transaction byte).  "grab"
      // first waits the milliseconds given, and then gives back every write
      // range it holds.
      if (command == "grab") std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(b)));
      // Started after the sleep of "grab", so the pause is not counted as waiting for the lock.
      const auto start = std::chrono::steady_clock::now();
      const bool taken = table(a)->TableLockManager()->TryWriteLock(5000);
      const auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      kstest::ChildWriteLine((taken ? "ok " : "busy ") + std::to_string(ms));
      if (command == "grab") {
        // Runs after the reply is sent, so the parent may still find the ranges held for a moment.
        for (auto& [name, t] : tables) t->TableLockManager()->WriteUnlock(false);
      }
    } else if (command == "writeunlock") {
      kstest::ChildWriteLine(Outcome([&] { table(a)->TableLockManager()->WriteUnlock(false); }));
    } else if (command == "close") {
      for (auto& [name, t] : tables) db->Close(t);
      // Without this a later command would be handed a manager that is already closed.
      tables.clear();
      kstest::ChildWriteLine("ok");
    } else {
      kstest::ChildWriteLine("unknown " + command);
    }
  }
  // Closes what "quit" finds still open, while the session exists.
  for (auto& [name, t] : tables) db->Close(t);
  return 0;
}
