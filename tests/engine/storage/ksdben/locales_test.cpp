/*
 * Checks the locale support of the engine manager: the list of names and identifiers, case mapping
 * and collation, the character maps used for sorting, and the default and process-wide format
 * settings. Locale 0 is the ANSI standard, which compares by byte and maps case with a
 * Windows-1252 table, while the other locales tested follow language rules and are compared with
 * ICU as a reference. Strings are Windows-1252 bytes throughout, so they are converted before ICU
 * sees them. The suite shares one initialized manager, and a test that changes the process
 * settings must put them back.
 */
#include <gtest/gtest.h>
#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdben.h"
#include "platform/runtime/encoding.h"

namespace ksdb {
namespace {

constexpr int32_t kSwedish = 0x041D;
constexpr int32_t kGerman = 0x0407;
constexpr int32_t kFrench = 0x040C;

class LocalesTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, not for each test, so lists and maps built by one test remain
  // for the next. The first Reset drops whatever state earlier tests left in the shared manager.
  static void SetUpTestSuite() {
    KSDBGetEngineManager()->Reset();
    KSDBGetEngineManager()->Initialize("ksdb.lck");
  }
  static void TearDownTestSuite() { KSDBGetEngineManager()->Reset(); }
  TKSDBEngineManager& m = *KSDBGetEngineManager();
};

TEST_F(LocalesTest, ListBeginsWithAnsiStandardThenSortedNames) {
  const auto& list = m.LocaleList();
  ASSERT_GT(list.size(), 10u);
  EXPECT_EQ(list[0]->Name(), "ANSI Standard");
  EXPECT_EQ(list[0]->ShortName(), "ANSI");
  EXPECT_EQ(list[0]->ID(), 0);
  // Entry 0 is the ANSI standard and stands outside the sorted part, so the first pair compared is
  // entries 1 and 2.
  for (size_t i = 2; i < list.size(); ++i)
    EXPECT_LE(KSDBLocaleCollate(0x0409, list[i - 1]->Name(), list[i]->Name(), false), 0)
        << list[i - 1]->Name() << " / " << list[i]->Name();
  std::vector<std::pair<std::string, int32_t>> names;
  m.GetLocaleNames(names);
  ASSERT_EQ(names.size(), list.size());
  EXPECT_EQ(names[0], std::make_pair(std::string("ANSI Standard"), 0));
  // Both German sorts are listed.
  EXPECT_EQ(m.ConvertIDToLocaleConstant(KSDB_LOCALE_GERMAN_PHONEBOOK), "German (German Phone Book)");
  EXPECT_EQ(m.ConvertIDToLocaleConstant(kGerman), "German (Germany)");
  EXPECT_EQ(m.ConvertIDToLocaleConstant(0x0409), "English (United States)");
}

TEST_F(LocalesTest, NamesAndIdentifiers) {
  EXPECT_EQ(m.ConvertLocaleConstantToID("ANSI Standard"), 0);
  // An unknown name gives 0, the same answer as "ANSI Standard". IsValidLocaleConstant is what
  // tells the two apart.
  EXPECT_EQ(m.ConvertLocaleConstantToID("No Such Locale"), 0);
  EXPECT_TRUE(m.IsValidLocaleConstant("ANSI Standard"));
  EXPECT_FALSE(m.IsValidLocaleConstant("No Such Locale"));
  EXPECT_TRUE(m.IsValidLocaleConstant("swedish (sweden)"));
  // Names are found without regard to letter case.
  EXPECT_EQ(m.ConvertLocaleConstantToID("SWEDISH (SWEDEN)"), kSwedish);
  EXPECT_EQ(m.ConvertIDToLocaleConstant(0), "ANSI Standard");
  EXPECT_EQ(m.ConvertIDToLocaleConstant(0x7FFF), "");
  EXPECT_TRUE(m.IsValidLocale(0));
  EXPECT_TRUE(m.IsValidLocale(kFrench));
  EXPECT_FALSE(m.IsValidLocale(0x7FFF));  // outside the table: not installed
}

TEST_F(LocalesTest, AnsiCaseMappingIsWindows1252) {
  // No single offset covers these pairs: 0xE9 and 0xC9 are 0x20 apart, 0x9A and 0x8A are 0x10
  // apart, and 0xFF and 0x9F are 0x60 apart.
  const struct {
    unsigned char lower, upper;
  } pairs[] = {{'a', 'A'}, {'z', 'Z'}, {0xE9, 0xC9}, {0xE0, 0xC0}, {0xFE, 0xDE},
               {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}};
  for (const auto& p : pairs) {
    std::string lower(1, static_cast<char>(p.lower)), upper(1, static_cast<char>(p.upper));
    EXPECT_EQ(KSDBLocaleUpper(0, lower), upper) << int(p.lower);
    EXPECT_EQ(KSDBLocaleLower(0, upper), lower) << int(p.upper);
  }
  // Characters without a single-character partner in the code page stay.
  for (unsigned char c : {0xDF /* sharp s */, 0xB5 /* micro */, 0xAA, 0x80}) {
    std::string s(1, static_cast<char>(c));
    EXPECT_EQ(KSDBLocaleUpper(0, s), s) << int(c);
  }
  EXPECT_EQ(KSDBLocaleUpper(0, "Ren\xE9"), "REN\xC9");
  // Case-insensitive comparison under locale 0 upper-cases with that table;
  // case-sensitive comparison is by unsigned byte.
  EXPECT_EQ(KSDBLocaleCollate(0, "caf\xE9", "CAF\xC9", true), 0);
  // 0xE9 is 233 and 'e' is 101, so the result is 1. Compared as signed characters, 0xE9 would be
  // negative and the order would turn round.
  EXPECT_EQ(KSDBLocaleCollate(0, "caf\xE9", "cafe", false), 1);
  EXPECT_EQ(KSDBLocaleCollate(0, "Z", "a", false), -1);
}

// Sorts with the engine's collation, ignoring case. The sort is stable, so names that compare
// equal keep their input order and the result can be compared with SortedByIcu entry by entry.
std::vector<std::string> SortedBy(int32_t locale, std::vector<std::string> names) {
  std::stable_sort(names.begin(), names.end(), [locale](const std::string& a, const std::string& b) {
    return KSDBLocaleCollate(locale, a, b, true) < 0;
  });
  return names;
}

// Builds the reference order straight from ICU. Primary strength ignores both accents and case,
// which corresponds to the case-insensitive comparison in SortedBy.
std::vector<std::string> SortedByIcu(const char* icuName, std::vector<std::string> names) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale(icuName), status));
  c->setStrength(icu::Collator::PRIMARY);
  std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    // A fresh status for each comparison, because ICU calls do nothing once the status they
    // receive holds a failure.
    UErrorCode s = U_ZERO_ERROR;
    return c->compare(icu::UnicodeString::fromUTF8(ks::Win1252ToUtf8(a)),
                      icu::UnicodeString::fromUTF8(ks::Win1252ToUtf8(b)), s) == UCOL_LESS;
  });
  return names;
}

TEST_F(LocalesTest, SecondLocaleSortsAccentedNamesAsIcu) {
  // Swedish puts the letters with rings and dots after Z; German sorts them
  // with their base letters.
  std::vector<std::string> names = {"\xD6sterberg", "Zander", "\xC5kesson", "Andersson",
                                    "\xC4lmhult",   "Berg",   "Olsson"};
  std::vector<std::string> swedish = SortedBy(kSwedish, names);
  EXPECT_EQ(swedish, SortedByIcu("sv_SE", names));
  EXPECT_EQ(swedish, (std::vector<std::string>{"Andersson", "Berg", "Olsson", "Zander", "\xC5kesson",
                                               "\xC4lmhult", "\xD6sterberg"}));
  // With accents ignored, the second letters decide: k, l, n for the As, and Olsson before
  // \xD6sterberg because l comes before s.
  std::vector<std::string> german = SortedBy(kGerman, names);
  EXPECT_EQ(german, SortedByIcu("de_DE", names));
  // With the As: Åkesson, Älmhult, Andersson.
  EXPECT_EQ(std::vector<std::string>(german.begin(), german.begin() + 3),
            (std::vector<std::string>{"\xC5kesson", "\xC4lmhult", "Andersson"}));
  // Accents are ignored, case only when asked.
  EXPECT_EQ(KSDBLocaleCollate(kFrench, "cote", "c\xF4t\xE9", false), 0);
  EXPECT_NE(KSDBLocaleCollate(kFrench, "cote", "COTE", false), 0);
  EXPECT_EQ(KSDBLocaleCollate(kFrench, "cote", "COTE", true), 0);
  EXPECT_EQ(KSDBLocaleUpper(kFrench, "\xE9t\xE9"), "\xC9T\xC9");
}

TEST_F(LocalesTest, CharacterMaps) {
  const TKSDBLocaleCharMap& ansi = m.GetLocaleCharMap(0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(ansi[i], i);
  // Compares addresses: an unknown locale gets the very same map object, not an equal copy.
  EXPECT_EQ(&m.GetLocaleCharMap(0x7FFF), &ansi);  // unknown: the ANSI map

  const TKSDBLocaleCharMap& sv = m.GetLocaleCharMap(kSwedish);
  EXPECT_EQ(&m.GetLocaleCharMap(kSwedish), &sv);  // built once, kept
  std::vector<int> seen(256, 0);
  // Counts how often each character occurs in the map. With 256 entries, a repeated character
  // would mean another one is missing.
  for (int i = 0; i < 256; ++i) ++seen[sv[i]];
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 256);  // a permutation
  for (int i = 0; i < 32; ++i) EXPECT_EQ(sv[i], i);
  // The map leads from sort position to character, so the position of a character has to be
  // searched for.
  auto position = [&](unsigned char c) { return std::find(sv.begin(), sv.end(), c) - sv.begin(); };
  EXPECT_LT(position('A'), position('Z'));
  EXPECT_LT(position('Z'), position(0xC5));  // Å after Z in Swedish
  EXPECT_LT(position('0'), position('A'));
}

TEST_F(LocalesTest, CharacterMapBuiltOnceAcrossThreads) {
  // No other test of this suite asks for the Dutch map, so the threads compete for its first
  // build.
  constexpr int32_t kDutch = 0x0413;
  // Each thread writes its own element and the elements are read after the joins, so the vector
  // needs no lock.
  std::vector<const TKSDBLocaleCharMap*> maps(4, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] { maps[t] = &m.GetLocaleCharMap(kDutch); });
  for (auto& th : threads) th.join();
  for (const auto* map : maps) EXPECT_EQ(map, maps[0]);
  EXPECT_LT(std::find(maps[0]->begin(), maps[0]->end(), 'a') - maps[0]->begin(),
            std::find(maps[0]->begin(), maps[0]->end(), 'b') - maps[0]->begin());
}

TEST_F(LocalesTest, DefaultSettings) {
  TKSDBLocaleSettings ansi;
  m.GetDefaultLocaleSettings(0, ansi);
  EXPECT_EQ(ansi.ShortDateFormat, "yyyy-mm-dd");
  EXPECT_EQ(ansi.LongDateFormat, "dddd, mmmm dd, yyyy");
  EXPECT_EQ(ansi.DateSeparator, '-');
  EXPECT_EQ(ansi.ShortTimeFormat, "hh:mm");
  EXPECT_EQ(ansi.CurrencyString, "");
  // Month and day names count from 0, and the week begins with Sunday.
  EXPECT_EQ(ansi.LongMonthNames[11], "December");
  EXPECT_EQ(ansi.ShortDayNames[0], "Sun");

  TKSDBLocaleSettings german;
  m.GetDefaultLocaleSettings(kGerman, german);
  EXPECT_EQ(german.DecimalSeparator, ',');
  EXPECT_EQ(german.ThousandSeparator, '.');
  EXPECT_EQ(german.DateSeparator, '.');
  EXPECT_EQ(german.CurrencyString, "\x80");  // the euro sign
  EXPECT_EQ(german.LongMonthNames[2], "M\xE4rz");
  EXPECT_EQ(german.LongDayNames[0], "Sonntag");
  EXPECT_EQ(german.ShortTimeFormat, "hh:mm");

  TKSDBLocaleSettings us;
  m.GetDefaultLocaleSettings(0x0409, us);
  EXPECT_EQ(us.CurrencyString, "$");
  EXPECT_EQ(us.CurrencyFormat, 0);
  EXPECT_EQ(us.TimeAMString, "AM");
  EXPECT_EQ(us.ShortTimeFormat, "h:mm AMPM");
  EXPECT_EQ(us.ShortDateFormat, "M/d/yy");

  // Not available: every value is the fallback.
  TKSDBLocaleSettings unknown;
  m.GetDefaultLocaleSettings(0x7FFF, unknown);
  EXPECT_EQ(unknown.CurrencyString, "$");
  // The four-digit year tells the fallback from the US locale, which gives "M/d/yy" above; the
  // dollar sign alone would not.
  EXPECT_EQ(unknown.ShortDateFormat, "M/d/yyyy");
}

TEST_F(LocalesTest, ProcessSettingsSwapAndRestore) {
  TKSDBLocaleSettings saved, german, now;
  // The settings belong to the whole process, so the lock is held from the first read until the
  // saved values are back. Otherwise another thread could see or overwrite the German ones.
  m.LockLocaleSettings();
  m.GetLocaleSettings(saved);
  m.GetDefaultLocaleSettings(kGerman, german);
  m.SetLocaleSettings(german);
  m.GetLocaleSettings(now);
  EXPECT_EQ(now, german);
  m.SetLocaleSettings(saved);
  m.UnlockLocaleSettings();
  m.GetLocaleSettings(now);
  EXPECT_EQ(now, saved);
}

}  // namespace
}  // namespace ksdb
