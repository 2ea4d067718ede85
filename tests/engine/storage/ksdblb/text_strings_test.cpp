/*
 * Checks text helpers of three kinds: functions that return a new std::string, functions that trim
 * or fill a zero-terminated buffer supplied by the caller, and small predicates and conversions on
 * characters, bits and file names. Positions count from 1, and 0 stands for not found. The checks
 * need no particular order, except where one buffer or variable is changed step by step.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/ksdblb/text_files.h"
#include "engine/storage/ksdblb/text_strings.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {
namespace {

TEST(Strings, SplitKeepsInnerEmptyPiecesButNoTrailingOne) {
  std::vector<std::string> list{"stale"};
  // The list starts with an old entry to show that it is replaced, not appended to. The last comma
  // ends "B" and opens no further piece.
  KSDBSplitStr("A,,B,", ',', list);
  EXPECT_EQ(list, (std::vector<std::string>{"A", "", "B"}));
  KSDBSplitStr("", ',', list);
  EXPECT_TRUE(list.empty());
  std::string text = "no delimiter", piece;
  // Without the delimiter the whole text moves into piece and text is left empty, which lets a
  // caller loop until text is empty.
  KSDBSplitFirst(text, ',', piece);
  EXPECT_EQ(piece, "no delimiter");
  EXPECT_EQ(text, "");
}

TEST(Strings, CuttingPaddingAndSearching) {
  EXPECT_EQ(KSDBPadLeft("7", 3, '0'), "007");
  EXPECT_EQ(KSDBPadRight("abcd", 3, ' '), "abcd");
  EXPECT_EQ(KSDBReplicateStr("ab", 3), "ababab");
  EXPECT_EQ(KSDBReplicateStr("ab", -1), "");
  EXPECT_EQ(KSDBLeftStr("ab", 5), "ab");
  EXPECT_EQ(KSDBRightStr("abc", 2), "bc");
  EXPECT_EQ(KSDBCopyStr("abcdef", 2, 3), "bcd");
  EXPECT_EQ(KSDBCopyStr("abc", 9, 3), "");
  EXPECT_EQ(KSDBPos("b", "abcb"), 2);
  EXPECT_EQ(KSDBLastPos("b", "abcb"), 4);
  EXPECT_EQ(KSDBPos("x", "abcb"), 0);
  EXPECT_EQ(KSDBRemoveLineBreaks("a\r\nb\nc\r"), "abc");
}

TEST(Strings, CollapseDoubledQuotes) {
  EXPECT_EQ(KSDBCollapseDoubledQuotes('\'', "it''s \"\"x\"\""), "it's \"\"x\"\"");
  EXPECT_EQ(KSDBCollapseDoubledQuotes('"', "it''s \"\"x\"\""), "it''s \"x\"");
  // Quote 0 collapses doubled quotes of both kinds; a given quote leaves the other kind alone.
  EXPECT_EQ(KSDBCollapseDoubledQuotes(0, "it''s \"\"x\"\""), "it's \"x\"");
  EXPECT_EQ(KSDBCollapseDoubledQuotes('\'', "''''"), "''");
  // Pairs are taken from the left: the first two quotes become one and the third stays as it is,
  // two in all.
  EXPECT_EQ(KSDBCollapseDoubledQuotes('\'', "'''"), "''");
}

TEST(Strings, QuotedSQLStr) {
  EXPECT_EQ(KSDBQuotedSQLStr(""), "''");
  EXPECT_EQ(KSDBQuotedSQLStr("O'Brien"), "'O''Brien'");
  // A control character closes the literal and is written as # and its code, joined with +. When
  // the text starts with one, an empty literal comes first; when it ends with one, no empty
  // literal follows.
  EXPECT_EQ(KSDBQuotedSQLStr("a\r\nb"), "'a'+#13+#10+'b'");
  EXPECT_EQ(KSDBQuotedSQLStr("\tx"), "''+#9+'x'");
  EXPECT_EQ(KSDBQuotedSQLStr("x\n"), "'x'+#10");
  EXPECT_EQ(KSDBQuotedSQLStr("'; DROP TABLE Person; --"), "'''; DROP TABLE Person; --'");
}

TEST(Strings, IntegerTexts) {
  // Written as a subtraction because 2147483648 does not fit an int before the minus sign is
  // applied.
  EXPECT_EQ(KSDBIntToStr(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(KSDBInt64ToStr(9223372036854775807LL), "9223372036854775807");
  EXPECT_EQ(KSDBStrToInt("42"), 42);
  EXPECT_THROW(KSDBStrToInt("4x2"), ks::EConvertError);
  EXPECT_THROW(KSDBStrToInt("2147483648"), ks::EConvertError);
}

TEST(Buffers, SqlStringFunctions) {
  char buffer[64];
  std::strcpy(buffer, "xxabcxx");
  KSDBStrTrimLeading(buffer, 'x');
  EXPECT_STREQ(buffer, "abcxx");
  KSDBStrTrimTrailing(buffer, 'x');
  EXPECT_STREQ(buffer, "abc");
  std::strcpy(buffer, "..a..");
  KSDBStrTrimBoth(buffer, '.');
  EXPECT_STREQ(buffer, "a");
  std::strcpy(buffer, "....");
  KSDBStrTrimBoth(buffer, '.');
  EXPECT_STREQ(buffer, "");

  char out[64];
  KSDBStrLeft("ab", 5, out);
  EXPECT_STREQ(out, "ab");  // LEFT gives all of a shorter text
  KSDBStrRight("ab", 5, out);
  EXPECT_STREQ(out, "");  // RIGHT does not
  KSDBStrRight("abc", 2, out);
  EXPECT_STREQ(out, "bc");
  KSDBStrRepeat("ab", 3, out);
  EXPECT_STREQ(out, "ababab");
  EXPECT_EQ(KSDBStrPos("c", "abc"), 3);
  EXPECT_EQ(KSDBStrPos("", "abc"), 0);
  EXPECT_EQ(KSDBStrOccurs("aa", "aaaaa"), 2);  // non-overlapping
  // Two replacements each shorten the five characters by one, 5 - 2 = 3. The terminator is not
  // counted, so a buffer needs one byte more.
  EXPECT_EQ(KSDBStrReplaceLength("aa", "b", "aaaaa"), 3);
  KSDBStrReplace("aa", "b", "aaaaa", out);
  EXPECT_STREQ(out, "bba");
  // Replaced text is not searched again, otherwise replacing "a" by "a" would never end.
  KSDBStrReplace("a", "a", "banana", out);
  EXPECT_STREQ(out, "banana");
  EXPECT_EQ(KSDBStrReplaceLength("an", "ANY", "banana"), static_cast<int>(std::strlen("bANYANYa")));
  KSDBStrReplace("an", "ANY", "banana", out);
  EXPECT_STREQ(out, "bANYANYa");
}

TEST(Characters, ClassesAndSets) {
  EXPECT_TRUE(KSDBIsIdentStartChar('_'));
  EXPECT_TRUE(KSDBIsIdentStartChar('\x80'));
  EXPECT_TRUE(KSDBIsIdentStartChar('\xFE'));
  EXPECT_FALSE(KSDBIsIdentStartChar('\xFF'));
  EXPECT_FALSE(KSDBIsIdentStartChar('1'));
  EXPECT_TRUE(KSDBIsIdentChar('1'));
  EXPECT_TRUE(KSDBIsExtraIdentChar('@'));
  EXPECT_FALSE(KSDBIsExtraIdentChar('#'));
  std::string operators;
  for (int c = 1; c < 256; ++c)
    if (KSDBIsOperatorChar(static_cast<char>(c))) operators += static_cast<char>(c);
  EXPECT_EQ(operators, "*+,-./:;<=>\\`");

  // The length is passed because a plain literal would stop at the zero byte, and code 0 has to
  // get into the set.
  const TKSDBCharSet set = KSDBStrToCharSet(std::string("cab\xE9\0", 5));
  EXPECT_EQ(KSDBCharSetToStr(set), "abc\xE9");  // ascending, code 0 never listed
  EXPECT_TRUE(set.Contains(0));
  uint32_t rights = 0;
  KSDBSetBit(rights, 31, true);
  KSDBSetBit(rights, 3, true);
  KSDBSetBit(rights, 3, false);
  // Bit 40 lies outside the 32 bits and changes nothing. Bit 3 was set and cleared, so only bit
  // 31, 0x80000000, remains.
  KSDBSetBit(rights, 40, true);
  EXPECT_EQ(rights, 0x80000000u);
  EXPECT_TRUE(KSDBIsBitSet(rights, 31));
  EXPECT_FALSE(KSDBIsBitSet(rights, 32));
}

TEST(FileNames, ExtensionsAndDelimiters) {
  EXPECT_EQ(KSDBRemoveFileExt("/data.dir/table"), "/data.dir/table");  // the dot belongs to a folder
  EXPECT_EQ(KSDBRemoveFileExt("/data/Person.dat"), "/data/Person");
  EXPECT_EQ(KSDBRemoveFileExt("/data/Person.DAT", ".dat"), "/data/Person");
  EXPECT_EQ(KSDBRemoveFileExt("/data/Person.idx", ".dat"), "/data/Person.idx");
  // Surrounding blanks are dropped and the old extension is matched without case.
  EXPECT_EQ(KSDBReplaceFileExt(" Person.DAT ", ".dat", ".bak"), "Person.bak");
  EXPECT_EQ(KSDBReplaceFileExt("Person", ".dat", ".bak"), "Person.bak");
  EXPECT_EQ(KSDBSlashesToBackslashes("a\\b\\c"), "a/b/c");
  EXPECT_EQ(KSDBIncludeTrailingBackslash(" /data "), "/data/");
  EXPECT_EQ(KSDBIncludeTrailingBackslash("/data/"), "/data/");
  EXPECT_EQ(KSDBIncludeTrailingBackslash(""), "");
  // The singular form removes one slash, the plural form on the next line both.
  EXPECT_EQ(KSDBExcludeTrailingBackslash("/data//"), "/data/");
  EXPECT_EQ(KSDBExcludeTrailingBackslashes("/data//"), "/data");
  EXPECT_EQ(KSDBExcludeLeadingBackslash("//data"), "/data");
  EXPECT_EQ(KSDBExcludeLeadingBackslashes("//data"), "data");
  EXPECT_EQ(KSDBTrimBackslashes("//Memory/"), "Memory");
  EXPECT_TRUE(KSDBIsMemoryDirectory("/memory/"));
  EXPECT_FALSE(KSDBIsMemoryDirectory("/data/Memory"));
  EXPECT_TRUE(KSDBIsPathName("c:data"));
  EXPECT_TRUE(KSDBIsPathName("data\\x"));
  EXPECT_TRUE(KSDBIsPathName("/data"));
  EXPECT_FALSE(KSDBIsPathName("Ravir"));
  EXPECT_EQ(KSDBExtractTableName("/home/club/Data/Person.dat", ".dat"), "Person");
  EXPECT_EQ(KSDBExtractTableName("Person.dat"), "Person");
}

}  // namespace
}  // namespace ksdb
