// The engine component: its guarded settings, activation, and the SQL
// literal forms.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "engine/storage/ksdblb/text_dates.h"
#include "engine/storage/ksdblb/text_numbers.h"
#include "engine/storage/ksdblb/text_strings.h"
#include "platform/runtime/formatsettings.h"
#include "platform/runtime/stringlist.h"
#include "tests/engine/access/access_test.h"

namespace kstest::access {
namespace {

using ksdb::TKSDBEngine;

// Checks the settings an engine takes, its start and stop, its word lists, and the texts it writes
// and reads for SQL values. The settings tests run tables of small functions against the engine
// component: a write goes in, and the value read back or the error text is compared. Several
// components act on one shared instance, whose values the engine manager then reports. A setting
// that is guarded has to be written before activation, because an active engine refuses a
// different value. The literal tests at the end need no engine.
struct SettingCase {
  const char* what;
  std::function<void(TKSDBEngine&)> write;
  std::function<std::string(TKSDBEngine&)> read;
  std::string stored;
};

// The cases show four outcomes. A size or count that is too small is raised, as 1,000 to 32768; an
// unusable threshold or lock count is ignored and the old value kept; an extension without a point
// gets one; an empty extension raises an error.
TEST_F(AccessTest, GuardedSettingsClampIgnoreAndPrefix) {
  const SettingCase cases[] = {
      {"index buffer size 1,000", [](TKSDBEngine& e) { e.SetMaxTableIndexBufferSize(1000); },
       [](TKSDBEngine& e) { return std::to_string(e.MaxTableIndexBufferSize()); }, "32768"},
      {"data buffer size 1,000", [](TKSDBEngine& e) { e.SetMaxTableDataBufferSize(1000); },
       [](TKSDBEngine& e) { return std::to_string(e.MaxTableDataBufferSize()); }, "8192"},
      {"BLOB buffer count 5", [](TKSDBEngine& e) { e.SetMaxTableBlobBufferCount(5); },
       [](TKSDBEngine& e) { return std::to_string(e.MaxTableBlobBufferCount()); }, "32"},
      {"data buffer count 5", [](TKSDBEngine& e) { e.SetMaxTableDataBufferCount(5); },
       [](TKSDBEngine& e) { return std::to_string(e.MaxTableDataBufferCount()); }, "16"},
      {"temporary data extension tmpd", [](TKSDBEngine& e) { e.SetTableDataTempExtension("tmpd"); },
       [](TKSDBEngine& e) { return e.TableDataTempExtension(); }, ".tmpd"},
      {"filter index threshold 150", [](TKSDBEngine& e) { e.SetTableFilterIndexThreshhold(150); },
       [](TKSDBEngine& e) { return std::to_string(e.TableFilterIndexThreshhold()); }, "1"},
      {"read lock count 0", [](TKSDBEngine& e) { e.SetTableMaxReadLockCount(0); },
       [](TKSDBEngine& e) { return std::to_string(e.TableMaxReadLockCount()); }, "100"},
      {"empty extension", [](TKSDBEngine& e) { e.SetTableIndexExtension(""); },
       [](TKSDBEngine& e) { return e.TableIndexExtension(); }, ".idx"},
  };
  for (const SettingCase& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty text means that nothing was raised.
    const std::string error = ErrorOf([&] { c.write(Engine()); });
    // Read even after an error, so the refused empty extension must have left .idx in place.
    EXPECT_EQ(c.read(Engine()), c.stored);
    EXPECT_EQ(error, std::string(c.what) == "empty extension" ? std::string(ksdb::SEmptyExtension) : "");
  }
  // The filter threshold and read lock count the manager holds are the kept ones.
  EXPECT_EQ(ksdb::KSDBGetEngineManager()->FilterIndexThreshhold(), 1);
  // A count of 0 was written, yet the manager still works with 100.
  EXPECT_EQ(ksdb::KSDBGetEngineManager()->MaxReadLockCount(), 100);
}

// Writing the value already held is accepted while active, so code that sets its options again
// does no harm. The comparison uses the value as it would be stored: "blb" counts as ".blb".
TEST_F(AccessTest, ActiveEngineRefusesOnlyChangedSettings) {
  struct ActiveCase {
    const char* what;
    // The first writes the value in force, the second a different one. Index size 1000 belongs to
    // the second kind, as it would be raised to 32768 and the engine holds 65536.
    std::function<void(TKSDBEngine&)> same, other;
  };
  const ActiveCase cases[] = {
      {"data buffer size", [](TKSDBEngine& e) { e.SetMaxTableDataBufferSize(32768); },
       [](TKSDBEngine& e) { e.SetMaxTableDataBufferSize(65536); }},
      {"clamped index buffer size", [](TKSDBEngine& e) { e.SetMaxTableIndexBufferSize(65536); },
       [](TKSDBEngine& e) { e.SetMaxTableIndexBufferSize(1000); }},
      {"lock file", [](TKSDBEngine& e) { e.SetLockFileName("ksdb.lck"); },
       [](TKSDBEngine& e) { e.SetLockFileName("other.lck"); }},
      {"extension", [](TKSDBEngine& e) { e.SetTableBlobExtension("blb"); },
       [](TKSDBEngine& e) { e.SetTableBlobExtension(".bl2"); }},
      {"server port", [](TKSDBEngine& e) { e.SetServerMainPort(12005); },
       [](TKSDBEngine& e) { e.SetServerMainPort(12010); }},
      {"signature", [](TKSDBEngine& e) { e.SetEngineSignature(ksdb::KSDB_DEFAULT_SIGNATURE); },
       [](TKSDBEngine& e) { e.SetEngineSignature("OtherSig10"); }},
  };
  Engine().SetActive(true);
  for (const ActiveCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf([&] { c.same(Engine()); }), "");
    EXPECT_EQ(ErrorOf([&] { c.other(Engine()); }), ksdb::SEngineActive);
  }
  // The refused writes left the old values.
  EXPECT_EQ(Engine().MaxTableIndexBufferSize(), 65536);
  EXPECT_EQ(Engine().ServerMainPort(), 12005);
  // Not guarded: read by the datasets only.
  EXPECT_EQ(ErrorOf([&] { Engine().SetFilterRecordCounts(false); }), "");
  EXPECT_FALSE(Engine().FilterRecordCounts());
}

// Sets the options in the order an application would: stop, set, start. The values must then be
// found in the manager, not just in the component that was given them.
TEST_F(AccessTest, DataModuleSequenceReachesTheEngineManager) {
  // The application's own engine component shares the instance.
  auto app = std::make_unique<TKSDBEngine>(nullptr);
  // Without this, an engine that is already active would refuse the new values below.
  app->SetActive(false);
  app->SetMaxTableDataBufferSize(65536);
  app->SetMaxTableBlobBufferSize(65536);
  app->SetMaxTableDataBufferCount(16384);
  app->SetMaxTableIndexBufferCount(16384);
  app->SetMaxTableBlobBufferCount(16384);
  app->SetTableDataTempExtension(".tmpd");
  app->SetTableIndexTempExtension(".tmpi");
  app->SetTableBlobTempExtension(".tmpb");
  app->SetCreateTempTablesInDatabase(true);
  app->SetActive(true);
  const ksdb::TKSDBEngineManager& m = *ksdb::KSDBGetEngineManager();
  EXPECT_TRUE(m.Initialized());
  EXPECT_EQ(m.MaxDataBufferSize(), 65536);
  EXPECT_EQ(m.MaxBlobBufferSize(), 65536);
  // Not set above: this is the size the engine has by itself.
  EXPECT_EQ(m.MaxIndexBufferSize(), 65536);
  EXPECT_EQ(m.MaxDataBufferCount(), 16384);
  EXPECT_EQ(m.MaxIndexBufferCount(), 16384);
  EXPECT_EQ(m.MaxBlobBufferCount(), 16384);
  EXPECT_EQ(m.DataTempExtension(), ".tmpd");
  EXPECT_EQ(m.IndexTempExtension(), ".tmpi");
  EXPECT_EQ(m.BlobTempExtension(), ".tmpb");
  EXPECT_TRUE(m.TempTablesInDatabase());
  // Freeing the application's component leaves the engine to the global one.
  app.reset();
  // Activated through the other component, the instance stays active and keeps its values after
  // that component is gone.
  EXPECT_TRUE(Engine().Active());
  EXPECT_EQ(Engine().MaxTableDataBufferCount(), 16384);
}

// An error from the startup handler must reach the caller and leave an engine that can be started
// later.
TEST_F(AccessTest, FailedStartupLeavesTheEngineInactive) {
  int shutdowns = 0;
  Engine().Instance().OnStartup = [](ks::TPersistent*) { throw ks::Exception("startup refused"); };
  Engine().Instance().OnShutdown = [&](ks::TPersistent*) { ++shutdowns; };
  EXPECT_EQ(ErrorOf([&] { Engine().SetActive(true); }), "startup refused");
  EXPECT_FALSE(Engine().Active());
  // A call that needs a running engine shows that the failed start left nothing half open.
  EXPECT_EQ(ErrorOf([&] { Engine().IsValidLocale(0); }), ksdb::SEngineNotActive);
  Engine().Instance().OnStartup = nullptr;
  // With the handler gone the same instance starts normally.
  Engine().SetActive(true);
  EXPECT_TRUE(Engine().IsValidLocale(0));
  EXPECT_EQ(Engine().ConvertIDToLocaleConstant(0), "ANSI Standard");
  Engine().SetActive(false);
  // One shutdown for the one start that succeeded; the failed start sends none.
  EXPECT_EQ(shutdowns, 1);
}

TEST_F(AccessTest, TextIndexOperations) {
  Engine().SetActive(true);
  ks::TStringList stopWords;
  std::string space, include;
  Engine().GetDefaultTextIndexParams(stopWords, space, include);
  EXPECT_EQ(stopWords.Count(), 22);
  EXPECT_NE(space.find(' '), std::string::npos);
  EXPECT_NE(include.find('a'), std::string::npos);
  // A zero byte would end the set early wherever it is taken as a C string.
  EXPECT_EQ(include.find('\0'), std::string::npos);
  // Compared as unsigned bytes, because char may be signed and would put the values above 127
  // first.
  EXPECT_TRUE(std::is_sorted(include.begin(), include.end(),
                             [](char a, char b) { return uint8_t(a) < uint8_t(b); }));
  ksdb::TKSDBStringList words;
  // Blank and comma part the words, so the comma after "meet" is not part of it.
  Engine().BuildWordList("Person", "Notes", "Sparks meet, weekly", words, " ,", include, false, false);
  ks::TStringList got;
  for (int i = 0; i < words.Count(); ++i) got.Add(words[i]);
  // Sorting here and upper case below make the check independent of the order and the case in
  // which the words are delivered.
  got.Sort();
  EXPECT_EQ(ks::UpperCase(got.CommaText()), "MEET,SPARKS,WEEKLY");
}

// --- Literal forms ----------------------------------------------------------------

ks::TDateTime At(int h, int m, int s, int ms) { return ks::EncodeTime(h, m, s, ms); }

// Seconds appear when they or the milliseconds are not zero, so 13:05:00 gives 13:05. In quoted
// text a quote is doubled, and a control character leaves the quotes as a # code joined with plus
// signs.
TEST(LiteralForms, TextsOfValues) {
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {ksdb::KSDBDateToAnsiStr(ks::EncodeDate(2019, 3, 5)), "2019-03-05"},
      {ksdb::KSDBTimeToAnsiStr(At(13, 5, 0, 0), false), "01:05 PM"},
      {ksdb::KSDBTimeToAnsiStr(At(13, 5, 0, 0), true), "13:05"},
      {ksdb::KSDBTimeToAnsiStr(At(0, 0, 7, 250), false), "12:00:07.250 AM"},
      {ksdb::KSDBDateTimeToAnsiStr(ks::EncodeDate(2019, 3, 5) + At(9, 30, 0, 0), true), "2019-03-05 09:30"},
      {ksdb::KSDBQuotedSQLStr("O'Neil"), "'O''Neil'"},
      {ksdb::KSDBQuotedSQLStr("Line\r\n"), "'Line'+#13+#10"},
      {ksdb::KSDBQuotedSQLStr("a\tb"), "'a'+#9+'b'"},
      {ksdb::KSDBQuotedSQLStr(""), "''"},
      {ksdb::KSDBBooleanToAnsiStr(true), "True"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Reading must undo writing exactly, in both clock forms. Twelve is the special hour: 12:30 AM is
// 0:30 and 12:30 PM is 12:30.
TEST(LiteralForms, TimesReadBack) {
  EXPECT_EQ(ksdb::KSDBAnsiStrToTime("12:30 AM"), At(0, 30, 0, 0));
  EXPECT_EQ(ksdb::KSDBAnsiStrToTime("12:30 PM"), At(12, 30, 0, 0));
  // The digits after the point are a number of milliseconds, not a fraction: .5 means 5, not 500.
  // The lower-case pm is accepted.
  EXPECT_EQ(ksdb::KSDBAnsiStrToTime("7:15:30.5 pm"), At(19, 15, 30, 5));
  // Milliseconds show only after seconds, so the table holds none without.
  const ks::TDateTime times[] = {At(0, 0, 0, 0),   At(0, 0, 7, 250), At(11, 59, 59, 999), At(12, 0, 0, 0),
                                 At(12, 0, 1, 5),  At(13, 5, 0, 0),  At(23, 59, 0, 0),    At(23, 59, 59, 1),
                                 At(9, 0, 30, 0)};
  for (ks::TDateTime t : times) {
    for (bool military : {false, true}) {
      const std::string text = ksdb::KSDBTimeToAnsiStr(t, military);
      // Compares for equality without a tolerance, so a rounding in either direction would fail.
      EXPECT_EQ(ksdb::KSDBAnsiStrToTime(text), t) << text;
    }
  }
  // Dates before 30 December 1899 are negative numbers, and the time is still counted away from
  // zero. Subtracting a quarter of a day therefore means six o'clock in the morning of that same
  // day.
  const ks::TDateTime stamp = ks::EncodeDate(1850, 7, 4) - At(6, 0, 0, 0);
  EXPECT_EQ(ksdb::KSDBAnsiStrToDateTime(ksdb::KSDBDateTimeToAnsiStr(stamp, false)), stamp);
}

// A part that is out of range is refused and not carried over, as 10:60 does not become 11:00. The
// message quotes the whole text, so a bad hour in a date with time names both.
TEST(LiteralForms, PartsOutOfRangeAreRefused) {
  struct Case {
    std::function<void()> read;
    std::string error;
  };
  const Case cases[] = {
      {[] { ksdb::KSDBAnsiStrToDate("2019-13-01"); }, "'2019-13-01' is not a valid date"},
      {[] { ksdb::KSDBAnsiStrToDate("2019-02-29"); }, "'2019-02-29' is not a valid date"},
      {[] { ksdb::KSDBAnsiStrToTime("10:60"); }, "'10:60' is not a valid time"},
      {[] { ksdb::KSDBAnsiStrToTime("13:00 PM"); }, "'13:00 PM' is not a valid time"},
      {[] { ksdb::KSDBAnsiStrToTime("noon"); }, "'noon' is not a valid time"},
      {[] { ksdb::KSDBAnsiStrToDateTime("2019-03-05 25:00"); }, "'2019-03-05 25:00' is not a valid date and time"},
      {[] { ksdb::KSDBAnsiStrToBoolean("yes"); }, "'yes' is not a valid boolean"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.read), c.error);
  // The case of the letters does not matter.
  EXPECT_TRUE(ksdb::KSDBAnsiStrToBoolean("tRuE"));
}

TEST(LiteralForms, NumbersUseAPointUnderACommaLocale) {
  ks::TFormatSettings& fs = ks::DefaultFormatSettings();
  // The settings are shared by the whole process, so the separator must be put back for the tests
  // that follow.
  const char saved = fs.DecimalSeparator;
  fs.DecimalSeparator = ',';
  const std::string f = ksdb::KSDBFloatToAnsiStr(2.5);
  const std::string small = ksdb::KSDBFloatToAnsiStr(-1.25e-7);
  // A currency value counts ten-thousandths: 1234567 stands for 123.4567.
  const std::string c = ksdb::KSDBCurrToAnsiStr(ks::Currency::FromScaled(1234567));
  const double fBack = ksdb::KSDBAnsiStrToFloat(f);
  const double smallBack = ksdb::KSDBAnsiStrToFloat(small);
  const ks::Currency cBack = ksdb::KSDBAnsiStrToCurr(c);
  // Restored after the last conversion and before the checks, which work on the saved results.
  fs.DecimalSeparator = saved;
  EXPECT_EQ(f, "2.5");
  // Checks for the comma alone, leaving open which form the small number takes.
  EXPECT_EQ(small.find(','), std::string::npos) << small;
  EXPECT_EQ(c, "123.4567");
  EXPECT_EQ(fBack, 2.5);
  EXPECT_EQ(smallBack, -1.25e-7);
  EXPECT_EQ(cBack, ks::Currency::FromScaled(1234567));
}

}  // namespace
}  // namespace kstest::access
