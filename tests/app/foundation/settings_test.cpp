// The settings file and the folder settings: the first start, the engine's
// buffer limits, the order of the written paths, one folder changed, two
// programs writing one file, the file's mode and where it lives.
#include "app/foundation/app_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/session_state.h"
#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "engine/access/session.h"
#include "platform/runtime/inifile.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/foundation/foundation_fixture.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// Tests the settings file together with the session state and the engine limits that are filled
// from it. A test stores keys or sets paths, calls the load or write routine, and compares the
// file, the getters and the engine. The six buffer limits travel as one value, so a single
// comparison covers them all. The start sequence has an order: the data module is made, the paths
// are read, and then the buffer settings are loaded.
struct TLimits {
  int32_t DataCount, DataSize, IndexCount, IndexSize, BlobCount, BlobSize;
  bool operator==(const TLimits&) const = default;
};
// Lets a failed comparison print the limits as count/size pairs for data, index and blob, such as
// 100/16384 200/32768 300/8192.
std::ostream& operator<<(std::ostream& os, const TLimits& l) {
  return os << l.DataCount << "/" << l.DataSize << " " << l.IndexCount << "/" << l.IndexSize << " " << l.BlobCount
            << "/" << l.BlobSize;
}
// The values are returned by position, so their order must stay that of the fields in TLimits.
TLimits EngineLimits() {
  ksdb::TKSDBEngine& e = *ksdb::GetDefaultEngine();
  return {e.MaxTableDataBufferCount(), e.MaxTableDataBufferSize(), e.MaxTableIndexBufferCount(),
          e.MaxTableIndexBufferSize(), e.MaxTableBlobBufferCount(), e.MaxTableBlobBufferSize()};
}
const std::vector<std::string> kLimitNames = {"MaxTableDataBufferCount",  "MaxTableDataBufferSize",
                                              "MaxTableIndexBufferCount", "MaxTableIndexBufferSize",
                                              "MaxTableBLOBBufferCount",  "MaxTableBLOBBufferSize"};

class SettingsTest : public kstest::foundation::FoundationTest {
 protected:
  // The keys of the section in the file's order.
  std::vector<std::string> Keys() {
    // Loads the file afresh from disk, so the keys are those really written and not what a live
    // settings object holds.
    TMemIniFile ini;
    ini.LoadFromFile(SettingsFile().FileName());
    return ini.ReadSection(SettingsSection);
  }
};

TEST_F(SettingsTest, EngineBufferLimitsFromTheFileOrIntoIt) {
  // The limits in force when the file supplies none: counts of 16384 and sizes of 65536.
  const TLimits module{16384, 65536, 16384, 65536, 16384, 65536};
  struct TCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Stored;  // written before the start
    TLimits Engine;
    std::string Logged;  // on standard error: no tables module yet
  };
  // Bad limits are skipped one by one. In the last case abc and the empty text leave 16384 and
  // 65536 in the engine, while the four valid limits between them still take effect.
  const std::vector<TCase> cases = {
      {"first start: the module's values are written", {}, module, ""},
      {"a section without the limits is left alone", {{"DataPath", "/club/data"}}, module, ""},
      {"stored limits reach the engine",
       {{"MaxTableDataBufferCount", "100"},
        {"MaxTableDataBufferSize", "16384"},
        {"MaxTableIndexBufferCount", "200"},
        {"MaxTableIndexBufferSize", "32768"},
        {"MaxTableBLOBBufferCount", "300"},
        {"MaxTableBLOBBufferSize", "8192"}},
       {100, 16384, 200, 32768, 300, 8192},
       ""},
      {"a limit that is not a whole number keeps the engine's and the start goes on",
       {{"MaxTableDataBufferCount", "abc"},
        {"MaxTableDataBufferSize", "16384"},
        {"MaxTableIndexBufferCount", "200"},
        {"MaxTableIndexBufferSize", "32768"},
        {"MaxTableBLOBBufferCount", "300"},
        {"MaxTableBLOBBufferSize", ""}},
       {16384, 16384, 200, 32768, 300, 65536},
       " LoadEngineBufferSettings: MaxTableDataBufferCount 'abc' is not a whole number; the engine keeps 16384\n" +
           FormatDateTime("yyyy-mm-dd hh:nn:ss", Application->Now()) +
           " LoadEngineBufferSettings: MaxTableBLOBBufferSize '' is not a whole number; the engine keeps 65536\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::error_code ec;
    // No keys may carry over from the case before. The overload with an error code reports a
    // failure without throwing.
    fs::remove(SettingsFile().FileName(), ec);
    for (const auto& [key, value] : c.Stored) SettingsFile().WriteString(SettingsSection, key, value);
    TDM0 dm0(Application);
    ReadPathSettings();
    // The emptiness test comes first because Stored[0] must not be read from an empty list.
    EXPECT_EQ(DataPath(), c.Stored.empty() || c.Stored[0].first != "DataPath" ? "" : "/club/data");
    // The capture surrounds this one call, so output of the earlier steps cannot mix into the
    // comparison.
    testing::internal::CaptureStderr();
    LoadEngineBufferSettings();
    const std::string logged = testing::internal::GetCapturedStderr();
    // The expected text starts after the first time stamp, which is added here; the second line of
    // the last case brings its own. Both match only if the clock does not move between building
    // the cases and logging.
    EXPECT_EQ(logged, c.Logged.empty() ? "" : FormatDateTime("yyyy-mm-dd hh:nn:ss", Application->Now()) + c.Logged);
    EXPECT_TRUE(ksdb::GetDefaultEngine()->Active());
    EXPECT_EQ(EngineLimits(), c.Engine);
    if (c.Stored.empty()) {
      EXPECT_TRUE(ksdb::GetDefaultEngine()->Active());
      std::vector<std::string> written;
      // The default "?" equals none of the expected values, so a key that was not written shows up
      // in the comparison.
      for (const std::string& name : kLimitNames) written.push_back(SettingsFile().ReadString(SettingsSection, name, "?"));
      EXPECT_EQ(written, (std::vector<std::string>{"16384", "65536", "16384", "65536", "16384", "65536"}));
    } else if (c.Stored[0].first == "DataPath") {
      EXPECT_FALSE(SettingsFile().ValueExists(SettingsSection, "MaxTableDataBufferCount"));
    }
    // Resets the engine so that the next case does not start with the limits of this one.
    kstest::foundation::ResetEngine();
  }
}

TEST_F(SettingsTest, PathsAreReadAndWrittenInTheirOrder) {
  OpenDataModules();
  SetVersion("1.2.0.7", 1207);
  SetTempPath(Dir().path());
  SetBackupPath("/club/backup");
  SetHelpPath("/club/help");
  SetReportPath("/club/reports");
  SetFilterPath("/club/filters");
  // ExePath is not set directly: the folder part of this name is what gets written, hence
  // /opt/keystead below.
  Application->ExeName = "/opt/keystead/keystead";
  WritePathSettings();
  EXPECT_EQ(Keys(), (std::vector<std::string>{"DataPath", "ExePath", "TempPath", "BackupPath", "HelpPath",
                                              "ReportPath", "FilterPath", "Version", "VersionNumeric",
                                              "NumberOfCheckoutKeysInUse", "NumberOfFailedUpdates"}));
  EXPECT_EQ(SettingsFile().ReadString(SettingsSection, "ExePath", ""), "/opt/keystead");
  EXPECT_EQ(SettingsFile().ReadString(SettingsSection, "VersionNumeric", ""), "1207");
  EXPECT_EQ(SettingsFile().ReadString(SettingsSection, "NumberOfCheckoutKeysInUse", ""), "0");

  // Clears the state in memory, so the getters can only return what ReadPathSettings takes from
  // the file. The settings file has to be attached again before reading.
  ResetSessionState();
  SetSettingsIniFile(&SettingsFile());
  ReadPathSettings();
  EXPECT_EQ(DataPath(), DataFolder());
  EXPECT_EQ(ExePath(), "/opt/keystead");
  EXPECT_EQ(TempPath(), Dir().path());
  EXPECT_EQ(BackupPath(), "/club/backup");
  EXPECT_EQ(FilterPath(), "/club/filters");
  EXPECT_EQ(HelpPath(), "/club/help");
  EXPECT_EQ(ReportPath(), "/club/reports");
  EXPECT_EQ(Version(), "1.2.0.7");
  EXPECT_EQ(VersionNumeric(), 1207);
}

TEST_F(SettingsTest, UpdateACurrentPathChangesOneFolder) {
  OpenDataModules();
  const std::string temp = Dir().File("private");
  // The folder must exist because the new TempPath also becomes the private directory of the
  // database session.
  fs::create_directories(temp);
  UpdateACurrentPath("TempPath", temp);
  EXPECT_EQ(TempPath(), temp);
  EXPECT_EQ(Dm0().KSDBDatabase1->Session()->PrivateDir(), temp);
  EXPECT_EQ(SettingsFile().ReadString(SettingsSection, "TempPath", ""), temp);

  UpdateACurrentPath("ReportPath", "/club/reports");
  EXPECT_EQ(ReportPath(), "/club/reports");
  // A key that belongs to no known folder is still written to the file, and the known paths keep
  // their values.
  UpdateACurrentPath("SomethingElse", "/club/other");
  EXPECT_EQ(SettingsFile().ReadString(SettingsSection, "SomethingElse", ""), "/club/other");
  EXPECT_EQ(DataPath(), DataFolder());
  EXPECT_EQ(BackupPath(), "");
  EXPECT_EQ(TempPath(), temp);
}

TEST_F(SettingsTest, TheFileIsSharedPrivateAndUnderTheConfigFolder) {
  TRegistryIniFile first, second;
  first.WriteString(SettingsSection, "DataPath", "/club/data");
  second.WriteString(SettingsSection, "ReportPath", "/club/reports");
  // The first object writes again after the second has added ReportPath. If it wrote back an older
  // copy of its own, that key would be lost.
  first.WriteInteger(SettingsSection, "VersionNumeric", 1207);
  EXPECT_EQ(second.ReadString(SettingsSection, "DataPath", ""), "/club/data");
  EXPECT_EQ(first.ReadString(SettingsSection, "ReportPath", ""), "/club/reports");
  EXPECT_EQ(first.FileName(), Dir().File("config") + "/Quorvel Systems/Keystead.ini");
  struct stat st {};
  ASSERT_EQ(stat(first.FileName().c_str(), &st), 0);
  // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const char* home = std::getenv("HOME");
  // Copied into a string because the pointer from getenv may no longer be valid once setenv
  // changes the variable.
  const std::string oldHome = home != nullptr ? home : "";
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", Dir().File("home").c_str(), 1);
  // Without XDG_CONFIG_HOME the file goes under .config in the home folder.
  EXPECT_EQ(TRegistryIniFile().FileName(), Dir().File("home") + "/.config/Quorvel Systems/Keystead.ini");
  setenv("HOME", oldHome.c_str(), 1);
}

}  // namespace
}  // namespace ks
