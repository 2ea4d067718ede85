/*
 * Builds and takes down the process-wide state a foundation test runs in: the settings folder in
 * the environment, the session values, the default engine and the form registry. SetUp saves what
 * it replaces, and TearDown closes the data modules before it resets the engine they work on.
 * Tests that need data call OpenDataModules, which copies a folder into the test's own directory
 * and points the database there. The free functions reach the data beside the modules, through a
 * second session or a query of their own.
 */
#include "tests/app/foundation/foundation_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/foundation/component_classes.h"
#include "app/foundation/session_state.h"
#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "engine/access/query.h"
#include "engine/access/session.h"
#include "platform/ui/application.h"

namespace kstest::foundation {

namespace fs = std::filesystem;

namespace {

// The starting DATA folder, which the build makes with the builder tool
// (tests/CMakeLists.txt); tests copy it and never change it.
const char* StartingFolderPath() { return KS_TEST_STARTING_FOLDER; }

}  // namespace

// The three parts find each other by name: Db and Table carry the session name "OtherCopy", which
// keeps them apart from the default session. So the names are set before Table opens, which comes
// last.
TOtherCopy::TOtherCopy(const std::string& Folder, const std::string& TableName)
    : Session(nullptr), Db(nullptr), Table(nullptr) {
  Session.SetSessionName("OtherCopy");
  Session.Open();
  Db.SetSessionName("OtherCopy");
  Db.SetDatabaseName("OtherRavir");
  Db.SetDirectory(Folder);
  Table.SetSessionName("OtherCopy");
  Table.SetDatabaseName("OtherRavir");
  Table.SetTableName(TableName);
  Table.Open();
}

void CopyDataFolder(const std::string& From, const std::string& Folder) {
  // The first copy of a folder in this program is verified whole when its
  // test ends; later copies keep the files' modification times, so that
  // the check passes over the tables their test never wrote (temp_dir.h).
  static std::set<std::string> copied;
  // The insert fails for a folder already in the set: the first call for a given From yields
  // false, the second and later ones true.
  const bool keepTimes = !copied.insert(From).second;
  fs::create_directories(Folder);
  if (keepTimes) kstest::NoteCopyKeepingTimes(Folder);
  for (const fs::directory_entry& e : fs::directory_iterator(From)) {
    const fs::path to = fs::path(Folder) / e.path().filename();
    // Without an overwrite option this throws when the target exists, so Folder must not yet hold
    // files of these names.
    fs::copy_file(e.path(), to);
    if (keepTimes) fs::last_write_time(to, fs::last_write_time(e.path()));
  }
}

void CopyStartingDataFolder(const std::string& Folder) { CopyDataFolder(StartingFolderPath(), Folder); }

std::string StartingDataFolder() { return StartingFolderPath(); }

std::vector<std::string> ErrorLogDescriptions() {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(ks::RavirDatabaseName);
  q.SetSQL("select Error_Log_ID, Error_Description from Error_Log order by Error_Log_ID");
  q.Open();
  std::vector<std::string> out;
  for (q.First(); !q.Eof(); q.Next()) out.push_back(q.FieldByName("Error_Description")->AsString());
  return out;
}

void ResetEngine() {
  ksdb::TKSDBEngine& engine = *ksdb::GetDefaultEngine();
  engine.SetActive(false);
  ksdb::TKSDBEngineInstance& instance = engine.Instance();
  instance.ChangeSettings([](ksdb::TKSDBEngineSettings& s) { s = ksdb::TKSDBEngineSettings{}; });
  // Counting down keeps the remaining indexes valid as deleted sessions drop out. The default
  // session stays, and a session with an owner is left to that owner.
  for (int i = instance.GetSessionCount(); i-- > 0;) {
    ksdb::TKSDBSession* s = instance.GetSession(i);
    if (s != ksdb::GetDefaultSession() && s->Owner() == nullptr) delete s;
  }
}

void FoundationTest::SetUp() {
  TUiTest::SetUp();
  FRegistry = ks::TFormManager::SavedRegistry();
  // The component classes the layouts name, as the program registers them.
  ks::RegisterProgramComponentClasses();
  ResetEngine();
  // The value is copied before setenv, which may invalidate the pointer. FHadConfig tells an unset
  // variable from an empty one, so that TearDown can restore either.
  const char* old = std::getenv("XDG_CONFIG_HOME");
  FHadConfig = old != nullptr;
  if (FHadConfig) FOldConfig = old;
  setenv("XDG_CONFIG_HOME", FDir.File("config").c_str(), 1);
  ks::ResetSessionState();
  FSettings = std::make_unique<ks::TRegistryIniFile>();
  ks::SetSettingsIniFile(FSettings.get());
}

void FoundationTest::TearDown() {
  CloseDataModules();
  ks::ResetSessionState();
  FSettings.reset();
  ResetEngine();
  if (FHadConfig) {
    setenv("XDG_CONFIG_HOME", FOldConfig.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  ks::TFormManager::RestoreRegistry(FRegistry);
  TUiTest::TearDown();
}

void FoundationTest::OpenDataModules() {
  // A folder already there is kept, so a test that closes and reopens the modules finds its own
  // changes again.
  if (!fs::exists(DataFolder())) CopyDataFolder(SourceDataFolder(), DataFolder());
  FDm0 = new ks::TDM0(ks::Application);
  ks::SetDataPath(DataFolder());
  FDm0->KSDBDatabase1->SetDirectory(DataFolder());
  FDm0->KSDBDatabase1->Open();
  FDm1 = new ks::TDM1(ks::Application);
}

void FoundationTest::Exec(const std::string& Sql) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(ks::RavirDatabaseName);
  q.SetSQL(Sql);
  q.ExecSQL();
}

void FoundationTest::CloseDataModules() {
  // Runs in reverse order of creation. The pointers are nulled because TearDown calls this again
  // after a test that closed the modules itself.
  delete FDm1;
  FDm1 = nullptr;
  if (FDm0 != nullptr) FDm0->KSDBDatabase1->Close();
  delete FDm0;
  FDm0 = nullptr;
}

}  // namespace kstest::foundation
