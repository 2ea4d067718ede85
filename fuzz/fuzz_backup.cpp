// Backup files from outside: describing and restoring one must end in a
// result, never a crash, and must never create a file outside the database.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/storage/ksdben.h"
#include "engine/storage/ksdblb/os.h"

using namespace ksdb;

namespace {

struct TFuzzState {
  TKSDBSessionManager* Session = nullptr;
  TKSDBDatabaseManager* Db = nullptr;
  std::string BackupName;

  TFuzzState() {
    TKSDBEngineManager* engine = KSDBGetEngineManager();
    if (!engine->Initialized()) engine->Initialize("ksdb.lck");
    KSDBInstallDatabaseManager();
    Session = engine->StartSession();
    // The restored tables land in the in-memory database.
    Db = KSDBDatabaseManagerOf(Session->OpenDatabase("Memory", ""));
    BackupName = KSDBGetTempDir() + "fuzz_backup_" + std::to_string(getpid()) + ".bkp";
  }
};

TFuzzState& State() {
  static TFuzzState state;
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzState& state = State();
  FILE* out = std::fopen(state.BackupName.c_str(), "wb");
  if (out == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, out);
  std::fclose(out);

  std::string description;
  double when = 0;
  std::vector<std::string> names;
  state.Db->BackupInfo(state.BackupName, description, when, names);
  if (names.size() > 64) names.resize(64);
  names.push_back("Award");
  state.Db->Restore(state.BackupName, names, false, false);

  // Start every input from an empty database.
  std::vector<std::string> restored;
  KSDBGetFileRegistry().GetFileNames(true, "*.*", true, true, restored);
  for (const std::string& name : restored) KSDBGetFileRegistry().DeleteFile(name, true);
  std::remove(state.BackupName.c_str());
  return 0;
}
