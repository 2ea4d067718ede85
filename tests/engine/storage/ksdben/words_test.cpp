/*
 * Checks how text is cut into index words, how string lists match entries that end in a star,
 * which texts pass as constants of a data type, and how text routines follow a locale ID. The word
 * tests go through one helper that turns the filled list into pairs of word and number, so a whole
 * result is compared at once. Several tests share the engine manager of the process, so a callback
 * set on it has to be taken off again.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdben.h"
#include "engine/storage/ksdblb/text_compare.h"

namespace ksdb {
namespace {

using Entries = std::vector<std::pair<std::string, uintptr_t>>;

// Returns the entries in the list's own order. The number is the word's zero-based offset in the
// text, or its count when occurrences is true.
Entries Words(const std::string& text, bool occurrences, bool partialWords,
              ks::TDuplicates duplicates = ks::dupIgnore) {
  TKSDBEngineManager& m = *KSDBGetEngineManager();
  TKSDBLocaleStringList list;
  // Decides whether a repeated word becomes a second entry, so it is set before the words are
  // added.
  list.Duplicates = duplicates;
  list.Add("left over");  // cleared first
  m.BuildWordList("Person", "Notes", text.data(), static_cast<int32_t>(text.size()), list,
                  m.GetDefaultTextIndexSpaceChars(), m.GetDefaultTextIndexIncludeChars(), occurrences,
                  partialWords);
  Entries out;
  // The object slot carries a plain number, not an address, so it is cast back and must not be
  // dereferenced.
  for (int i = 0; i < list.Count(); ++i)
    out.emplace_back(list.Get(i), reinterpret_cast<uintptr_t>(list.GetObject(i)));
  return out;
}

TEST(WordList, RulesOfSplitting) {
  // Offsets count dropped characters too: the apostrophes vanish from OBriens, yet club starts at
  // 10. The literal with \xFF is in two pieces because c and d are hex digits and would be read
  // into the escape.
  const struct {
    const char* name;
    std::string text;
    bool occurrences, partial;
    Entries expected;  // sorted, case-insensitive; value = position or count
  } cases[] = {
      {"positions", "  Cubbies Sparks", false, false, {{"Cubbies", 2}, {"Sparks", 10}}},
      {"hyphen splits", "T&T-Trek", false, false, {{"Trek", 4}, {"TT", 0}}},
      {"apostrophe dropped", "O'Brien's club", false, false, {{"club", 10}, {"OBriens", 0}}},
      {"space chars split", "a.b,c;d/e\\f`g", false, false,
       {{"a", 0}, {"b", 2}, {"c", 4}, {"d", 6}, {"e", 8}, {"f", 10}, {"g", 12}}},
      {"repeated word keeps first", "Trek trek TREK", false, false, {{"Trek", 0}}},
      {"occurrences count", "Trek trek TREK Sparks", true, false, {{"Sparks", 1}, {"Trek", 3}}},
      {"star separates", "Pug*les", false, false, {{"les", 4}, {"Pug", 0}}},
      {"star kept with partial words", "*Pug*les*", false, true, {{"*Pug*les*", 0}}},
      {"high characters included", "Caf\xE9 cr\xE8me", false, false, {{"Caf\xE9", 0}, {"cr\xE8me", 5}}},
      {"character 255 is skipped", "ab\xFF" "cd", false, false, {{"abcd", 0}}},
      {"empty", "", false, false, {}},
      {"only spaces", " ,.- ", false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Words(c.text, c.occurrences, c.partial), c.expected);
  }
}

TEST(WordList, LongWordsAndManyOccurrences) {
  std::string seventy(70, 'x');
  // The 70 letters are cut to 60 and the other ten do not become a word of their own, hence two
  // entries. The offset of y still counts the full text: 70 letters and a space give 71.
  Entries one = Words(seventy + " y", false, false);
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[0].first, std::string(60, 'x'));
  EXPECT_EQ(one[1], std::make_pair(std::string("y"), uintptr_t{71}));

  std::string many;
  for (int i = 0; i < 70000; ++i) many += "Sparks ";
  Entries counted = Words(many, true, false);
  ASSERT_EQ(counted.size(), 1u);
  // The count stops at the 16-bit maximum; wrapped, it would be 70000 - 65536 = 4464.
  EXPECT_EQ(counted[0].second, 65535u);

  // A list that accepts duplicates gets every occurrence with its position.
  Entries all = Words("Trek trek", false, false, ks::dupAccept);
  EXPECT_EQ(all.size(), 2u);
}

TEST(WordList, TokenFilterDecides) {
  TKSDBEngineManager& m = *KSDBGetEngineManager();
  m.OnTextIndexTokenFilter = [](const std::string& table, const std::string& field, const std::string& w,
                                bool& include) {
    EXPECT_EQ(table, "Person");
    EXPECT_EQ(field, "Notes");
    // Equality gives 0 with case ignored, so "the" is refused while Trek keeps its offset 4.
    include = KSDBCompareText(w, "THE") != 0;
  };
  EXPECT_EQ(Words("the Trek", false, false), (Entries{{"Trek", 4}}));
  // The manager outlives this test; a filter left in place would act on later word lists.
  m.OnTextIndexTokenFilter = nullptr;
}

TEST(WordList, DefaultTextIndexParams) {
  TKSDBLocaleStringList stop;
  TKSDBTextCharSet space, include;
  KSDBGetEngineManager()->GetDefaultTextIndexParams(&stop, space, include);
  EXPECT_EQ(stop.Count(), 22);
  int index = 0;
  EXPECT_TRUE(stop.Find("which", index));
  EXPECT_EQ(space, KSDBDefaultTextSpaceChars());
  EXPECT_EQ(include, KSDBDefaultTextIncludeChars());
}

TEST(StringList, PartialSearches) {
  TKSDBStringList list;
  list.Add("abc*");
  list.Add("TH*");
  list.Add("zebra");
  int index = 0;
  // The star belongs to the stored entry, not to the text looked for, and may stand for nothing:
  // abc* takes both abcdef and ABC.
  EXPECT_TRUE(list.FindUsingPartials("abcdef", index));
  EXPECT_EQ(list.Get(index), "abc*");
  EXPECT_TRUE(list.FindUsingPartials("ABC", index));
  EXPECT_TRUE(list.FindUsingPartials("theatre", index));
  // An exact search does not expand the star in TH*.
  EXPECT_FALSE(list.Find("theatre", index));
  EXPECT_FALSE(list.FindUsingPartials("zebras", index));

  TKSDBStringList plain;
  plain.Add("abc");
  EXPECT_FALSE(plain.FindUsingPartials("abcdef", index));
  index = 0;
  // With a length of 3 only ABC takes part, so the entry abc matches without a star.
  EXPECT_TRUE(plain.FindPartial("ABCDEF", index, 3));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(list.ClassName(), "TKSDBStringList");
}

TEST(DataTypes, ValidConstants) {
  const struct {
    const char* text;
    uint8_t type;
    bool valid;
  } cases[] = {
      {"anything at all", KSDB_TYPE_STRING, true},
      {"", KSDB_TYPE_BLOB, true},
      {"x", KSDB_TYPE_BLOB, false},
      {"current_date", KSDB_TYPE_DATE, true},
      {"2024-09-11", KSDB_TYPE_DATE, true},
      {"2024-13-11", KSDB_TYPE_DATE, false},
      {"CURRENT_TIME", KSDB_TYPE_DATE, false},
      {"Current_Time", KSDB_TYPE_TIME, true},
      {"18:30", KSDB_TYPE_TIME, true},
      {"CURRENT_DATE", KSDB_TYPE_TIMESTAMP, true},
      {"CURRENT_TIMESTAMP", KSDB_TYPE_TIMESTAMP, true},
      {"2024-09-11 18:30", KSDB_TYPE_TIMESTAMP, true},
      {"soon", KSDB_TYPE_TIMESTAMP, false},
      {"True", KSDB_TYPE_BOOLEAN, true},
      {"maybe", KSDB_TYPE_BOOLEAN, false},
      {"32767", KSDB_TYPE_SMALLINT, true},
      {"32768", KSDB_TYPE_SMALLINT, false},
      {"65535", KSDB_TYPE_WORD, true},
      {"-1", KSDB_TYPE_WORD, false},
      {"-2147483648", KSDB_TYPE_INTEGER, true},
      {"12x", KSDB_TYPE_INTEGER, false},
      {"9000000000", KSDB_TYPE_LARGEINT, true},
      {"2.5", KSDB_TYPE_FLOAT, true},
      {"2,5", KSDB_TYPE_FLOAT, false},
      {"19.9900", KSDB_TYPE_BCD, true},
      {"", KSDB_TYPE_INTEGER, true},
      {"whatever", 99, true},
  };
  // The type is an 8-bit number and would print as a character without the cast.
  for (const auto& c : cases)
    EXPECT_EQ(KSDBIsValidConstant(c.text, c.type), c.valid) << c.text << " / " << int(c.type);
}

TEST(LocaleServices, EngineTextRoutinesUseTheLocales) {
  KSDBGetEngineManager();  // registers the ICU services
  // Swedish sorts Å after Z; plain byte order puts it after Z as well, but
  // German puts it with the As.
  EXPECT_EQ(KSDBLocaleCompareStr(0x041D, "\xC5kesson", "Zander", true, 0), 1);
  // Same bytes as above, with only the locale ID changed, and the sign of the result flips.
  EXPECT_EQ(KSDBLocaleCompareStr(0x0407, "\xC5kesson", "Zander", true, 0), -1);
  std::string s = "\xE9t\xE9";
  KSDBStrUpper(0x040C, s);
  EXPECT_EQ(s, "\xC9T\xC9");
}

}  // namespace
}  // namespace ksdb
