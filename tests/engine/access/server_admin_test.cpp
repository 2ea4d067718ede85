// The client engine's server administration, the rights words and day
// ordinals, and the keys that come from the settings file.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/runtime/stringlist.h"
#include "tests/engine/access/access_test.h"
#include "tests/support/temp_dir.h"

namespace kstest::access {
namespace {

using namespace ksdb;

// One table of calls is run three times over the same engine: inactive, active as a client, and
// active as a server. The calls share the variables below by reference, so what one call writes
// stays there for the next unless the loop sets it again.
TEST_F(AccessTest, AdministrationCallsAnswerEmptyOnAClientAndRefuseOnAServer) {
  ks::TStringList list, blocked;
  std::string text;
  bool flag = true;
  uint16_t number = 7;
  TDatabaseRightSet rights{drRead, drBackup};
  TProcedureRights procRights{prExecute};
  int32_t id = 0;
  ks::TDateTime when = 1;
  TEventRunType run = rtDaily;
  TEventDays days = 0;
  TEventMonths months = 0;
  // The two day values start away from md1st and wdSunday, so the checks after the client pass can
  // tell a reset from a variable left alone.
  TEventDayOfMonth dayOfMonth = md31st;
  TEventDayOfWeek dayOfWeek = wdFriday;
  // The calls go through this reference while the test switches state through Engine(), so both
  // have to name the same engine.
  const TKSDBEngine& e = Engine();
  // Each call with its answer on a client engine: 0 for calls without one.
  const std::function<double()> calls[] = {
      [&] { e.GetServerUserNames(list); return list.Count(); },
      [&] { e.GetServerUser("u", text, text, flag, number); return text.size(); },
      [&] { e.AddServerUser("u", "p", "d", true, 1); return 0; },
      [&] { e.ModifyServerUser("u", "p", "d", true, 1); return 0; },
      [&] { e.ModifyServerUserPassword("u", "p"); return 0; },
      [&] { e.DeleteServerUser("u"); return 0; },
      [&] { e.GetServerDatabaseNames(list); return list.Count(); },
      [&] { e.GetServerDatabase("d", text, text); return text.size(); },
      [&] { e.AddServerDatabase("d", "x", "\\srv"); return 0; },
      [&] { e.ModifyServerDatabase("d", "x", "\\srv"); return 0; },
      [&] { e.DeleteServerDatabase("d"); return 0; },
      [&] { e.GetServerDatabaseUserNames("d", list); return list.Count(); },
      [&] { e.GetServerDatabaseUser("d", "u", rights); return rights.Bits(); },
      [&] { e.AddServerDatabaseUser("d", "u", rights); return 0; },
      [&] { e.ModifyServerDatabaseUser("d", "u", rights); return 0; },
      [&] { e.DeleteServerDatabaseUser("d", "u"); return 0; },
      [&] { e.GetServerProcedureNames(list); return list.Count(); },
      [&] { e.GetServerProcedure("p", text); return text.size(); },
      [&] { e.AddServerProcedure("p", "x"); return 0; },
      [&] { e.ModifyServerProcedure("p", "x"); return 0; },
      [&] { e.DeleteServerProcedure("p"); return 0; },
      [&] { e.GetServerProcedureUserNames("p", list); return list.Count(); },
      [&] { e.GetServerProcedureUser("p", "u", procRights); return procRights.Bits(); },
      [&] { e.AddServerProcedureUser("p", "u", procRights); return 0; },
      [&] { e.ModifyServerProcedureUser("p", "u", procRights); return 0; },
      [&] { e.DeleteServerProcedureUser("p", "u"); return 0; },
      [&] { e.GetServerEventNames(list); return list.Count(); },
      [&] {
        e.GetServerEvent("ev", text, run, when, when, when, when, number, days, dayOfMonth, dayOfWeek, months, when);
        // The sum is 0 only if the text is empty and both days are back at their zero ordinals;
        // one stale output is enough to fail the check.
        return text.size() + dayOfMonth + dayOfWeek;
      },
      [&] { e.AddServerEvent("ev", "x", rtOnce, 1, 2, 0.5, 0.6, 1, 0, md1st, wdSunday, 0); return 0; },
      [&] { e.ModifyServerEvent("ev", "x", rtOnce, 1, 2, 0.5, 0.6, 1, 0, md1st, wdSunday, 0); return 0; },
      [&] { e.DeleteServerEvent("ev"); return 0; },
      [&] {
        // One variable stands in for five numeric outputs, so only the text and the two lists are
        // judged here.
        e.GetServerConfig(flag, number, number, number, number, number, text, list, blocked);
        return text.size() + list.Count() + blocked.Count();
      },
      [&] { e.ModifyServerConfig(false, 1, 2, 3, 4, 5, "/tmp", list, blocked); return 0; },
      [&] { return e.GetServerLogCount(); },
      [&] { return e.GetServerLogRecord(1).Text.Length; },
      [&] { e.StartAdminServer(); e.StopAdminServer(); e.StartMainServer(); e.StopMainServer(); return 0; },
      [&] { return e.GetServerUTCDateTime(); },
      [&] { return static_cast<double>(e.GetServerUpTime()); },
      [&] { return e.GetServerMemoryUsage(); },
      [&] { return e.GetServerSessionCount() + e.GetServerConnectedSessionCount(); },
      [&] { return e.GetServerSessionInfo(0, id, when, when, text, text, flag, text); },
      [&] { return e.DisconnectServerSession(1) + e.RemoveServerSession(1); },
  };
  // Where an entry chains several calls, the first error ends it, so the later calls of that entry
  // are not reached in this pass.
  for (const auto& call : calls) EXPECT_EQ(ErrorOf([&] { call(); }), SEngineNotActive);
  Engine().SetActive(true);
  for (size_t i = 0; i < std::size(calls); ++i) {
    // Filled again before every call: a list that a call fails to clear would answer 2 here
    // instead of 0, and the leftover text would answer 5.
    list.SetCommaText("stale,entries");
    blocked.SetCommaText("stale");
    text = "stale";
    rights = {drRead};
    procRights = {prExecute};
    // Starts at -1 so that a call that raises, and so assigns nothing, cannot pass as an answer of
    // 0.
    double answer = -1;
    EXPECT_EQ(ErrorOf([&] { answer = calls[i](); }), "") << "call " << i;
    EXPECT_EQ(answer, 0) << "call " << i;
  }
  EXPECT_EQ(dayOfMonth, md1st);
  EXPECT_EQ(dayOfWeek, wdSunday);

  // A server engine has no server to run them on yet: each is refused.
  Engine().SetActive(false);
  // The type is changed between deactivation and reactivation, so the engine starts afresh as a
  // server.
  Engine().SetEngineType(etServer);
  Engine().SetActive(true);
  for (size_t i = 0; i < std::size(calls); ++i) {
    try {
      calls[i]();
      // This records the failure without throwing, so the loop still tries the remaining calls.
      ADD_FAILURE() << "call " << i << " raised nothing";
    } catch (const EKSDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), 11280) << "call " << i;
      EXPECT_EQ(e.ErrorMessage(), "Remote sessions are not available") << "call " << i;
      EXPECT_EQ(e.ErrorRemoteName(), "DBSRVR") << "call " << i;
    }
  }
}

TEST(ServerRecords, RightsWordsDayOrdinalsAndTheLogRecord) {
  EXPECT_EQ(KSDBDatabaseRightsToWord({drRead, drRestore}), 0x401u);
  // With all 32 bits set, only the low eleven come back: bits that match no right are dropped. The
  // word above is bit 0 plus bit 10, 0x1 + 0x400.
  EXPECT_EQ(KSDBWordToDatabaseRights(0xFFFFFFFF).Bits(), 0x7FFu);
  EXPECT_EQ(KSDBProcedureRightsToWord({prExecute}), 1u);
  // 0xFE has every bit of the low byte except bit 0, the one execute right, so the set is empty.
  EXPECT_EQ(KSDBWordToProcedureRights(0xFE).Bits(), 0u);
  // The enumeration counts days from 0 and the engine from 1; the two conversions must stay
  // inverse.
  EXPECT_EQ(KSDBDayOrdinalToEngine(wdSunday), 1);
  EXPECT_EQ(KSDBDayOrdinalFromEngine(1), wdSunday);
  EXPECT_EQ(KSDBDayOrdinalToEngine(mdLastDayOfWeek), 36);
  // The record's layout: texts length-prefixed, nothing padded.
  EXPECT_EQ(offsetof(TLogRecord, Text), 10u);
  EXPECT_EQ(offsetof(TLogRecord, ServerVersion), 266u);
  EXPECT_EQ(offsetof(TLogRecord, ClientAddress), 282u);
  EXPECT_EQ(offsetof(TLogRecord, ClientUser), 344u);
  // 375 - 344 leaves 31 bytes for the client user: one for the length and 30 for characters.
  EXPECT_EQ(offsetof(TLogRecord, ClientRequest), 375u);
  EXPECT_EQ(offsetof(TLogRecord, ClientSession), 412u);
  TLogRecord r;
  // Forty characters are cut to the 30 that fit, instead of running on into the client request
  // that follows.
  r.ClientUser.Set(std::string(40, 'u'));
  EXPECT_EQ(r.ClientUser.Get(), std::string(30, 'u'));
}

// XDG_CONFIG_HOME pointed at a folder of the test for the test's length.
class SettingsFile : public AccessTest {
 protected:
  // The variable is set before the base SetUp, so whatever that builds already looks in the test's
  // folder. The old value is copied first because setenv may invalidate the pointer from getenv.
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    saved_ = old != nullptr ? old : "";
    // Tells an unset variable from one set to an empty string; saved_ is empty in both cases, and
    // TearDown must restore them differently.
    had_ = old != nullptr;
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    AccessTest::SetUp();
  }
  void TearDown() override {
    if (had_)
      setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    AccessTest::TearDown();
  }
  void Write(const std::string& text) {
    std::filesystem::create_directories(dir_.path() + "/Quorvel Systems");
    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before the next read. An existing file is overwritten.
    std::ofstream(dir_.path() + "/Quorvel Systems/Keystead.ini") << text;
  }
  kstest::TempDir dir_;
  std::string saved_;
  bool had_ = false;
};

TEST_F(SettingsFile, KeysComeFromTheSettingsFile) {
  {
    // No settings file exists yet, so this block sees the built-in defaults.
    TKSDBSession session(nullptr);
    TKSDBEngine engine(nullptr);
    EXPECT_EQ(session.RemoteEncryptionPassword(), "marrowquilt");
    EXPECT_EQ(engine.ServerEncryptionPassword(), "marrowquilt");
    EXPECT_EQ(engine.ServerConfigPassword(), "marrowquilt");
  }
  Write("[Keystead]\r\nEngineEncryptionPassword=tidewrack-spindle\r\n");
  // Made after the file is written; the earlier reads of the defaults must not have been kept for
  // it.
  TKSDBSession session(nullptr);
  EXPECT_EQ(session.RemoteEncryptionPassword(), "tidewrack-spindle");
  EXPECT_EQ(KSDBEngineEncryptionPassword(), "tidewrack-spindle");
  // The file has no entry for this key, so it keeps its default: each key falls back separately.
  EXPECT_EQ(KSDBEngineConfigPassword(), "marrowquilt");
  EXPECT_EQ(Engine().ServerEncryptionPassword(), "tidewrack-spindle");
  // A key set on the component wins over the file's.
  Engine().SetServerEncryptionPassword("set-here");
  EXPECT_EQ(Engine().ServerEncryptionPassword(), "set-here");
}

}  // namespace
}  // namespace kstest::access
