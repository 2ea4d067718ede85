/*
 * Checks a sorted string list that compares text without case, first as a plain list and then with
 * wildcard entries and prefix searches, followed by the functions that turn plan codes into SQL
 * words and classify expression nodes. Each test builds its own lists or nodes, so none depends on
 * another. Within a list test the order of steps matters, because later expectations count on the
 * entries, the Duplicates mode and the index left by earlier ones.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/storage/ksdblb/text_names.h"
#include "engine/storage/ksdblb/text_stringlist.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {
namespace {

TEST(LocaleStringList, SortedWithoutCaseAndWithoutDuplicates) {
  TKSDBLocaleStringList list;
  EXPECT_TRUE(list.Sorted());
  EXPECT_EQ(list.GetLocaleID(), 0);
  int dummy = 0;
  // The object travels with its string: "the" is stored at index 0, then "AND" and "a" go in front
  // of it, and the pointer is read back at index 2.
  list.AddObject("the", &dummy);
  list.Add("AND");
  list.Add("\xE9t\xE9");
  list.Add("The");  // equal without case: ignored
  list.Add("a");
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[0], "a");
  EXPECT_EQ(list[1], "AND");
  EXPECT_EQ(list[2], "the");
  EXPECT_EQ(list[3], "\xE9t\xE9");
  EXPECT_EQ(list.GetObject(2), &dummy);
  // Case folding also covers accented single-byte letters, so \xC9 finds the entry stored with
  // \xE9.
  EXPECT_EQ(list.IndexOf("\xC9T\xC9"), 3);
  EXPECT_EQ(list.IndexOf("of"), -1);
  EXPECT_THROW(list.Insert(0, "x"), ks::EListError);

  list.Duplicates = ks::dupError;
  EXPECT_THROW(list.Add("THE"), ks::EListError);
  list.Duplicates = ks::dupAccept;
  EXPECT_EQ(list.Add("THE"), 2);  // before the equal entry
  int index = -1;
  // With two equal entries Find reports the first: "THE" at 2, not "the", which moved to 3.
  EXPECT_TRUE(list.Find("tHe", index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(list.Find("b", index));
  EXPECT_EQ(index, 2);  // where it would go
}

TEST(LocaleStringList, PartialEntriesAndPartialSearch) {
  TKSDBLocaleStringList list;
  list.Add("TH*");
  int index = 0;
  // Only FindUsingPartials gives the star a meaning: "THEATRE" and "the" begin with TH, "TA" does
  // not. Find compares the whole entry "TH*", so it finds neither word.
  EXPECT_TRUE(list.FindUsingPartials("THEATRE", index));
  EXPECT_TRUE(list.FindUsingPartials("the", index));
  EXPECT_FALSE(list.FindUsingPartials("TA", index));
  EXPECT_FALSE(list.Find("THEATRE", index));
  EXPECT_FALSE(list.Find("THE", index));

  TKSDBLocaleStringList prefixes;
  prefixes.Add("ABCX");
  index = 0;
  EXPECT_TRUE(prefixes.FindPartial("abc", index, 3));
  EXPECT_EQ(index, 0);
  index = 1;  // the search starts at the bound passed in
  EXPECT_FALSE(prefixes.FindPartial("abc", index, 3));
  EXPECT_EQ(index, 1);

  TKSDBLocaleStringList everything;
  everything.Add("*");
  // index still holds 1, past the single entry, so unlike FindPartial this search cannot be
  // starting at the value passed in.
  EXPECT_TRUE(everything.FindUsingPartials("anything", index));
}

TEST(LocaleStringList, ListsEqual) {
  TKSDBLocaleStringList a, b;
  a.Add("THE");
  a.Add("AND");
  b.Add("and");
  EXPECT_FALSE(KSDBLocaleStringListsEqual(0, &a, &b));
  b.Add("the");
  EXPECT_TRUE(KSDBLocaleStringListsEqual(0, &a, &b));
  EXPECT_FALSE(KSDBLocaleStringListsEqual(0, &a, nullptr));
  EXPECT_FALSE(KSDBLocaleStringListsEqual(0, nullptr, &b));
}

TEST(PlanTexts, NamesOfLevelsJoinsAndSets) {
  EXPECT_EQ(KSDBOptimizeLevelToStr(olNone), "UN-OPTIMIZED");
  EXPECT_EQ(KSDBOptimizeLevelToStr(olPartial), "PARTIALLY-OPTIMIZED");
  EXPECT_EQ(KSDBOptimizeLevelToStr(olFull), "OPTIMIZED");
  EXPECT_EQ(KSDBJoinTypeToStr(jtNone), "CARTESIAN JOIN");
  EXPECT_EQ(KSDBJoinTypeToStr(jtLeftOuter), "LEFT OUTER JOIN");
  EXPECT_EQ(KSDBJoinTypeToStr(jtRightOuter), "");
  EXPECT_EQ(KSDBMergeTypeToStr(mtNone), "");
  EXPECT_EQ(KSDBMergeTypeToStr(mtIntersectAll), "INTERSECT ALL");
  EXPECT_EQ(KSDBMergeTypeToStr(mtExceptAll), "EXCEPT ALL");
}

struct TypeNameCase {
  uint8_t type, subType;
  uint16_t size;
  int decimals;
  const char* name;
};

// The length shown for the character types is one less than the size, so 41 gives VARCHAR(40),
// while BYTES and VARBYTES show the size itself. A subtype can replace the name, as 29 turns
// INTEGER into AUTOINC, and type 13 yields an empty text.
constexpr TypeNameCase kTypeNames[] = {
    {1, 0, 41, 0, "VARCHAR(40)"}, {1, 31, 11, 0, "CHAR(10)"},  {1, 32, 21, 0, "WIDECHAR(20)"},
    {1, 50, 39, 0, "GUID"},       {2, 0, 4, 0, "DATE"},        {3, 22, 8, 0, "MEMO"},
    {3, 26, 8, 0, "GRAPHIC"},     {3, 0, 8, 0, "BLOB"},        {4, 0, 2, 0, "BOOLEAN"},
    {5, 0, 2, 0, "SMALLINT"},     {6, 29, 4, 0, "AUTOINC"},    {6, 0, 4, 0, "INTEGER"},
    {7, 21, 8, 0, "MONEY"},       {7, 0, 8, 0, "FLOAT"},       {8, 0, 34, 2, "DECIMAL(0,2)"},
    {9, 0, 16, 0, "BYTES(16)"},   {10, 0, 4, 0, "TIME"},       {11, 0, 8, 0, "TIMESTAMP"},
    {12, 0, 2, 0, "WORD"},        {15, 0, 300, 0, "VARBYTES(300)"}, {18, 0, 8, 0, "LARGEINT"},
    {13, 0, 8, 0, ""},
};

TEST(PlanTexts, SqlTypeNames) {
  for (const auto& c : kTypeNames)
    EXPECT_EQ(KSDBDataTypeToSQLStr(c.type, c.subType, c.size, c.decimals), c.name) << int(c.type);
}

// A node with the fields and the argument lookup of an expression node.
struct FakeToken {
  int FTokenType = 0;
  int FTokenOperator = 0;
  const FakeToken* argument0 = nullptr;
  const FakeToken* argument1 = nullptr;
  const FakeToken* GetArgumentExpToken(int i) const { return i == 0 ? argument0 : i == 1 ? argument1 : nullptr; }
};

TEST(PlanTexts, ExpressionTokenTests) {
  const FakeToken field{5, 0};
  const FakeToken constant{6, 0};
  const FakeToken upper{8, 31, &field};
  const FakeToken lowerOfConstant{8, 32, &constant};
  // A second argument is enough to stop the node from counting as UPPER of a field.
  const FakeToken upperOfTwo{8, 31, &field, &field};
  const FakeToken textSearch{8, 94};
  EXPECT_TRUE(KSDBIsUpperOrLowerToken(&upper));
  EXPECT_TRUE(KSDBIsUpperOrLowerToken(&lowerOfConstant));
  EXPECT_TRUE(KSDBIsUpperOrLowerFieldToken(&upper));
  EXPECT_FALSE(KSDBIsUpperOrLowerFieldToken(&lowerOfConstant));
  EXPECT_FALSE(KSDBIsUpperOrLowerFieldToken(&upperOfTwo));
  EXPECT_FALSE(KSDBIsUpperOrLowerToken(&field));
  EXPECT_TRUE(KSDBIsTextSearchToken(&textSearch));
  EXPECT_FALSE(KSDBIsTextSearchToken(&upper));
  // The null needs a type here, because a bare nullptr would not tell the function which node
  // class to use.
  EXPECT_FALSE(KSDBIsTextSearchToken(static_cast<const FakeToken*>(nullptr)));
}

}  // namespace
}  // namespace ksdb
