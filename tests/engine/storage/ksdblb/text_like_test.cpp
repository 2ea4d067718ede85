/*
 * Checks pattern matching, case folding and string comparison, first by plain byte values under
 * locale 0 and then through a registered locale service. Tables drive the two matchers, SQL LIKE
 * and the file-name style masks. Case-insensitive LIKE is had by upper-casing both sides
 * beforehand, so it depends on the case table tested here as well. Non-ASCII letters are written
 * as single Windows-1252 bytes. The service is a fake that counts its calls, and it has to be
 * unregistered before it goes out of scope.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/storage/ksdblb/text_compare.h"

namespace ksdb {
namespace {

struct LikeCase {
  const char* value;
  const char* pattern;
  char escape;
  bool matches;
};

// An escape of 0 means there is none. The pattern must cover the whole value, so "ab" does not
// match "abc". In "abcbc" against "%bc" the first "bc" leaves characters over, and the matcher has
// to go back and let % take more.
constexpr LikeCase kLikeCases[] = {
    {"abc", "a%", 0, true},
    {"abc", "%c", 0, true},
    {"abc", "a_c", 0, true},
    {"abc", "%", 0, true},
    {"abc", "%%", 0, true},
    {"", "%", 0, true},
    {"", "_", 0, false},
    {"", "", 0, true},
    {"abc", "", 0, false},
    {"abcbc", "%bc", 0, true},
    {"abcbd", "%bc", 0, false},
    {"abcd", "a%c", 0, false},
    {"abxbc", "a%b%c", 0, true},
    {"ABC", "abc", 0, false},
    {"abc", "abc", 0, true},
    {"abc", "ab", 0, false},
    {"ab", "abc", 0, false},
    {"a%c", "a\\%c", '\\', true},
    {"abc", "a\\%c", '\\', false},
    {"a_c", "a\\_c", '\\', true},
    {"abc", "a\\_c", '\\', false},
    {"a\\c", "a\\\\c", '\\', true},
    {"a%", "a\\", '\\', false},  // a trailing escape matches nothing
    {"a%c", "a!%c", '!', true},
    {"a!xc", "a!%c", 0, true},  // without an escape the ! is plain
    {"caf\xE9", "caf_", 0, true},
    {"caf\xE9", "caf\xC9", 0, false},  // case-sensitive, also beyond ASCII
};

TEST(StrLike, TableOfCases) {
  for (const auto& c : kLikeCases) {
    EXPECT_EQ(KSDBStrLike(0, c.value, c.pattern, c.escape), c.matches)
        << "'" << c.value << "' LIKE '" << c.pattern << "' escape " << (c.escape ? c.escape : ' ');
  }
}

TEST(StrLike, UpperCasedSidesMatchWithoutCase) {
  std::string value = "Caf\xE9 Noir", pattern = "CAF\xC9%";
  KSDBStrUpper(0, value);
  KSDBStrUpper(0, pattern);
  EXPECT_TRUE(KSDBStrLike(0, value, pattern, 0));
}

struct WildcardCase {
  const char* name;
  const char* mask;
  bool sqlStyle;
  bool caseSensitive;
  char escape;
  bool matches;
};

// Outside SQL style * is the one wild card and ? is an ordinary character. In SQL style % and _
// take over and * becomes ordinary. The last row has many stars and no possible match: trying
// every split recursively would take far too long, so it also guards the running time.
constexpr WildcardCase kWildcardCases[] = {
    {"Person.dat", "*.dat", false, false, 0, true},
    {"Person.DAT", "*.dat", false, false, 0, true},
    {"Person.DAT", "*.dat", false, true, 0, false},
    {"Person.dat", "P*n.d*", false, false, 0, true},
    {"Person.dat", "P?rson.dat", false, false, 0, false},  // no single wild card outside SQL style
    {"Person.dat", "Pe_son%", true, false, 0, true},
    {"Person.dat", "Pe_son*", true, false, 0, false},
    {"", "*", false, false, 0, true},
    {"", "", false, false, 0, true},
    {"a", "", false, false, 0, false},
    {"a*b", "a\\*b", false, false, '\\', true},
    {"axb", "a\\*b", false, false, '\\', false},
    {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*a*c", false, false, 0, false},
};

TEST(WildcardMatch, TableOfCases) {
  for (const auto& c : kWildcardCases) {
    EXPECT_EQ(KSDBWildcardMatch(c.name, c.mask, c.sqlStyle, c.caseSensitive, c.escape), c.matches)
        << c.name << " / " << c.mask;
  }
}

TEST(CaseTable, Windows1252Pairs) {
  EXPECT_EQ(KSDBUpCase('\xE9'), '\xC9');  // é É
  EXPECT_EQ(KSDBLoCase('\xC9'), '\xE9');
  EXPECT_EQ(KSDBUpCase('\xFF'), '\x9F');  // ÿ Ÿ
  EXPECT_EQ(KSDBUpCase('\x9A'), '\x8A');  // š Š
  EXPECT_EQ(KSDBUpCase('\xDF'), '\xDF');  // ß has no capital
  EXPECT_EQ(KSDBUpCase('\xF7'), '\xF7');  // ÷ is no letter
  EXPECT_EQ(KSDBLoCase('\xD7'), '\xD7');  // × neither
  EXPECT_EQ(KSDBUpCase('z'), 'Z');
  // Letters that change must come back when lowered again. Bytes that upper-casing leaves alone
  // are not tested here, as capitals would rightly change under KSDBLoCase.
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    // Casing is a bijection on the letters it changes.
    if (KSDBUpCase(ch) != ch) {
      EXPECT_EQ(KSDBLoCase(KSDBUpCase(ch)), ch) << c;
    }
  }
}

TEST(LocaleCompare, ByteOrderOfLocaleZero) {
  // Results are exactly -1, 0 or 1, not just a sign. A last argument of 0 compares the whole
  // texts.
  EXPECT_EQ(KSDBLocaleCompareStr(0, "Z", "a", false, 0), -1);  // capitals first
  EXPECT_EQ(KSDBLocaleCompareStr(0, "abc", "ab", false, 0), 1);
  EXPECT_EQ(KSDBLocaleCompareStr(0, "ab", "abc", false, 0), -1);
  EXPECT_EQ(KSDBLocaleCompareStr(0, "\xE9t\xE9", "\xC9T\xC9", true, 0), 0);
  EXPECT_EQ(KSDBLocaleCompareStr(0, "\xE9t\xE9", "\xC9T\xC9", false, 0), 1);
  // With a length, exactly that many bytes, a short text reading as zeros.
  EXPECT_EQ(KSDBLocaleCompareStr(0, "abcX", "abcY", false, 3), 0);
  EXPECT_EQ(KSDBLocaleCompareStr(0, "ab", "abc", false, 3), -1);
  // The explicit length keeps the two zero bytes in the view; a plain literal would end at the
  // first. The shorter "ab" reads as if padded with zeros, so the two are equal over four bytes.
  EXPECT_EQ(KSDBLocaleCompareStr(0, std::string_view("ab\0\0", 4), "ab", false, 4), 0);
  EXPECT_EQ(KSDBLocaleCompareChar(0, 'a', 'b'), -1);
  // Bytes compare as unsigned: 0xE9 is above 'e' (0x65). With a signed char it would be negative
  // and sort first.
  EXPECT_EQ(KSDBLocaleCompareChar(0, '\xE9', 'e'), 1);
  EXPECT_EQ(KSDBCompareText("Person", "PERSON"), 0);
  EXPECT_EQ(KSDBCompareText("Person", "Persons"), -1);
}

TEST(LocaleCompare, CompareBytes) {
  const uint8_t a[] = {1, 2, 0x80}, b[] = {1, 2, 0x7F};
  // The last argument chooses signed bytes. 0x80 against 0x7F is 128 against 127 when unsigned,
  // but -128 against 127 when signed, so the result flips.
  EXPECT_EQ(KSDBCompareBytes(a, b, 3, false), 1);
  EXPECT_EQ(KSDBCompareBytes(a, b, 3, true), -1);
  EXPECT_EQ(KSDBCompareBytes(a, b, 2, false), 0);
  // A null first operand is accepted and ranks above real bytes.
  EXPECT_EQ(KSDBCompareBytes(nullptr, b, 3, false), 1);
}

// A stand-in for the locale layer: folds é to e, so accents are ignored.
class FoldingServices : public TKSDBLocaleServices {
 public:
  static std::string Fold(std::string_view s, bool caseInsensitive) {
    std::string out(s);
    for (char& c : out) {
      // The accent goes first and the case second, so é, É, e and E all end up as E when case is
      // ignored.
      if (c == '\xE9' || c == '\xC9') c = c == '\xE9' ? 'e' : 'E';
      if (caseInsensitive) c = KSDBUpCase(c);
    }
    return out;
  }
  int CompareStr(int32_t, std::string_view a, std::string_view b, bool ci) override {
    ++calls;
    // std::string::compare promises only the sign of its result, so it is reduced to -1, 0 or 1.
    // The call is counted to let the test prove that the service was reached.
    const int c = Fold(a, ci).compare(Fold(b, ci));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  void ToUpper(int32_t, char* s, size_t n) override {
    for (size_t i = 0; i < n; ++i) s[i] = KSDBUpCase(s[i]);
  }
  void ToLower(int32_t, char* s, size_t n) override {
    for (size_t i = 0; i < n; ++i) s[i] = KSDBLoCase(s[i]);
  }
  int calls = 0;
};

TEST(LocaleCompare, OtherLocalesGoToTheRegisteredServices) {
  FoldingServices services;
  KSDBSetLocaleServices(&services);
  EXPECT_EQ(KSDBLocaleCompareStr(0x409, "caf\xE9", "cafe", false, 0), 0);
  EXPECT_EQ(KSDBLocaleCompareStr(0, "caf\xE9", "cafe", false, 0), 1);  // locale 0 stays bytes
  // The length limit still applies with a service: both texts are cut to "cafe" before X and Y can
  // differ.
  EXPECT_EQ(KSDBLocaleCompareStr(0x409, "cafeX", "cafeY", false, 4), 0);
  // LIKE compares its plain characters through the service too, so é in the value matches e in the
  // pattern.
  EXPECT_TRUE(KSDBStrLike(0x409, "caf\xE9", "cafe", 0));
  EXPECT_GT(services.calls, 0);
  // Unregistering must happen before services is destroyed, or later comparisons would use a dead
  // object. The checks above are EXPECT and not ASSERT, so a failed one does not skip this line.
  KSDBSetLocaleServices(nullptr);
  EXPECT_EQ(KSDBLocaleCompareStr(0x409, "caf\xE9", "cafe", false, 0), 1);  // byte order again
}

}  // namespace
}  // namespace ksdb
