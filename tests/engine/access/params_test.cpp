// Query parameters: the statement scanner, the packed form byte for byte,
// the limits of the packing and the values' rules.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/access/params.h"
#include "engine/storage/ksdbcn/types.h"
#include "platform/runtime/currency.h"
#include "platform/runtime/datetime.h"
#include "tests/engine/access/access_test.h"

namespace kstest::access {
namespace {

using namespace ks;
using ksdb::TKSDBPackedParams;
using ksdb::TKSDBParam;
using ksdb::TKSDBParams;

// Names and Types run in parallel, one entry for each parameter in the order its marker stands in
// Text. The loop reads both with the same index, so a case with a name but no type would read past
// the end of Types.
struct TScan {
  std::string Text;
  std::vector<std::string> Names;
  std::vector<TFieldType> Types;
  // The text left for the engine: markers have become "?", the ";" that ends the statement is
  // gone, and a block comment keeps only its delimiters, while a line comment keeps its words.
  std::string Statement;
};

// Positions count from 1 and are passed by reference. They are locals here, so each call starts at
// the beginning of the text, and where the scan stopped is dropped with them.
std::string ScanFirst(TKSDBParams& params, const std::string& text) {
  uint32_t pos = 1, line = 1, column = 1, lastLine = 1, lastColumn = 1;
  std::string statement;
  params.ScanStatement(text, pos, line, column, lastLine, lastColumn, true, statement);
  return statement;
}

// A colon inside quotes, brackets or a comment is no marker, while a colon directly before a
// quoted or bracketed name is one. A type after "::" is taken out of the statement, whatever its
// case. A lone ":" still becomes "?" but adds no parameter, so ": and b = :n::date" gives two
// question marks and one entry.
TEST(ParamsScanTest, MarkersNamesAndTypes) {
  const std::vector<TScan> cases = {
      {"select * from t where a = ':x' and b = \"c:y\"", {}, {}, "select * from t where a = ':x' and b = \"c:y\""},
      {"select [a:b] from t -- :c\n/* :d */ where e = :e", {"e"}, {ftUnknown},
       "select [a:b] from t -- :c\n/**/ where e = ?"},
      {"where a = :\"a b\" and b = :[a b] and c = :x::INTEGER", {"a b", "a b", "x"},
       {ftUnknown, ftUnknown, ftInteger}, "where a = ? and b = ? and c = ?"},
      {"where a = :\"say \"\"hi\"\"\"", {"say \"hi\""}, {ftUnknown}, "where a = ?"},
      {"where a = : and b = :n::date", {"n"}, {ftDate}, "where a = ? and b = ?"},
      {"where a = :x and b = :x", {"x", "x"}, {ftUnknown, ftUnknown}, "where a = ? and b = ?"},
      {"where a = 'it''s :not' and b = :p:q", {"p", "q"}, {ftUnknown, ftUnknown}, "where a = 'it''s :not' and b = ??"},
      {"select 1; select :later", {}, {}, "select 1 "},
  };
  for (const TScan& c : cases) {
    // A new list for each case, so that Count is that of this text alone.
    TKSDBParams params;
    EXPECT_EQ(ScanFirst(params, c.Text), c.Statement) << c.Text;
    // A fatal check: with a wrong count the test stops here, before Item is asked for an index the
    // list does not have.
    ASSERT_EQ(params.Count(), static_cast<int>(c.Names.size())) << c.Text;
    for (size_t i = 0; i < c.Names.size(); ++i) {
      EXPECT_EQ(params.Item(static_cast<int>(i))->Name(), c.Names[i]) << c.Text;
      EXPECT_EQ(params.Items(static_cast<int>(i))->DataType(), c.Types[i]) << c.Text;
    }
  }
  // A name used twice: one AsInteger fills both markers.
  TKSDBParams twice;
  // The second marker is in upper case. It gets an entry of its own, yet a lookup by "x" has to
  // reach it too, so names match without regard to case.
  ScanFirst(twice, "where a = :x or b = :X");
  twice.ParamByName("x")->SetAsInteger(7);
  EXPECT_EQ(twice.Items(1)->AsInteger(), 7);
  TKSDBPackedParams packed;
  ASSERT_EQ(twice.BuildParamDefinitions(packed), 2);
  int32_t second = 0;
  // The added 1 steps over the flag byte before the value. The first slot takes 1 + 4 bytes, so
  // the second starts at offset 5 and its integer at 6. Copying with memcpy avoids reading an
  // integer from an unaligned address.
  std::memcpy(&second, packed.RecordBuffer.data() + packed.Definitions[1].Offset + 1, 4);
  EXPECT_EQ(second, 7);
}

// The same variables go through every call: pos, line and column move on to where the next
// statement starts, and lastLine and lastColumn keep where the one just scanned began. A caller
// needs the second pair to place an engine error in the whole text.
TEST(ParamsScanTest, StatementsCountLinesAndColumnsOfTheWholeText) {
  const std::string text = "select 'a\nb' from t;  select :p\n  from u where x = 1;\n   delete from v";
  TKSDBParams params;
  uint32_t pos = 1, line = 1, column = 1, lastLine = 1, lastColumn = 1;
  std::string statement;
  params.ScanStatement(text, pos, line, column, lastLine, lastColumn, true, statement);
  // Blanks after the ";" stay with the statement they follow.
  EXPECT_EQ(statement, "select 'a\nb' from t  ");
  // The line break inside the literal is not counted.
  EXPECT_EQ(lastLine, 1u);
  EXPECT_EQ(line, 1u);
  // The first statement has 20 characters with its ";", and two blanks follow, so the next one
  // starts at 23. The line break in the literal adds no line but does count as a character of the
  // column.
  EXPECT_EQ(column, 23u);
  params.ScanStatement(text, pos, line, column, lastLine, lastColumn, true, statement);
  EXPECT_EQ(statement, "select ?\n  from u where x = 1\n   ");
  EXPECT_EQ(lastLine, 1u);
  EXPECT_EQ(lastColumn, 23u);
  params.ScanStatement(text, pos, line, column, lastLine, lastColumn, true, statement);
  EXPECT_EQ(statement, "delete from v");
  EXPECT_EQ(lastLine, 3u);
  EXPECT_EQ(lastColumn, 4u);
  // Since pos counts from 1, a position beyond the size means that the text is used up.
  EXPECT_GT(pos, text.size());
  // Statements within one line count their columns from the line's start.
  const std::string row = "a; b; c";
  // All five positions go back to 1 before another text is scanned, as they still describe the end
  // of the previous one.
  pos = line = column = lastLine = lastColumn = 1;
  for (uint32_t start : {1u, 4u, 7u}) {
    params.ScanStatement(row, pos, line, column, lastLine, lastColumn, true, statement);
    EXPECT_EQ(lastColumn, start);
  }
}

// One packed parameter: its definition and its slot.
struct TPacked {
  const char* What;
  // A function and not a value, because some cases set the type first and others go through a
  // setter of their own.
  std::function<void(TKSDBParam&)> Set;
  uint8_t DataType;
  uint8_t SubType;
  // The value's bytes without the flag byte. For a string it is the length as given plus the
  // closing zero, so "ab  " takes 5 although its blanks are cut.
  uint16_t DataSize;
  // 1 when a value was sent, 0 for NULL. Empty and blank strings go as NULL too.
  uint8_t Flag;
  std::vector<uint8_t> Value;  // the slot's value bytes (BLOBs: the block)
};

// The value's bytes in the order the machine keeps them in memory, the same order the packed block
// is expected to have.
template <class T>
std::vector<uint8_t> Bytes(T v) {
  std::vector<uint8_t> b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}
// String slots end with a zero byte, which the expected bytes must include.
std::vector<uint8_t> Text(const std::string& s) {
  std::vector<uint8_t> b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

TEST(ParamsPackTest, ValuesByteForByte) {
  using namespace ksdb;
  TBcd bcd{};
  CurrToBCD(Currency::FromDouble(12.3456), bcd, 32, 4);
  // The 34 bytes are the DataSize that the BCD case expects. Comparing them raw covers the header
  // fields as well as the digits.
  const std::vector<uint8_t> bcdBytes(reinterpret_cast<uint8_t*>(&bcd), reinterpret_cast<uint8_t*>(&bcd) + 34);
  // One text on each side of the limit: 512 bytes still go as a string in a slot of 513, while 513
  // bytes move out to a BLOB and leave 8 bytes in the slot.
  const std::string s512(512, 'a'), s513(513, 'b');
  // The expected numbers can be worked out by hand: 01:02:03.004 is 3,723,004 milliseconds, and
  // the first day of year 1 is day 1, so its timestamp is 1 × 86,400,000. A timestamp is the day
  // number in milliseconds plus the time of day, such as 1,500 for one and a half seconds.
  const std::vector<TPacked> cases = {
      {"empty string", [](TKSDBParam& p) { p.SetAsString(""); }, KSDB_TYPE_STRING, 0, 1, 0, {0}},
      {"blank string", [](TKSDBParam& p) { p.SetAsString("   "); }, KSDB_TYPE_STRING, 0, 4, 0, {0, 0, 0, 0}},
      {"trailing blanks cut", [](TKSDBParam& p) { p.SetAsString("ab  "); }, KSDB_TYPE_STRING, 0, 5, 1,
       {'a', 'b', 0, 0, 0}},
      {"fixed char of blanks",
       [](TKSDBParam& p) {
         // The type comes first because writing it clears the value. Under this type the blanks
         // count as text, so the flag is 1 where a plain string of blanks goes as NULL.
         p.SetDataType(ftFixedChar);
         p.SetValue(Variant(std::string("  ")));
       },
       KSDB_TYPE_STRING, KSDB_SUBTYPE_FIXED, 3, 1, Text("  ")},
      {"512 bytes as a string", [&](TKSDBParam& p) { p.SetAsString(s512); }, KSDB_TYPE_STRING, 0, 513, 1,
       Text(s512)},
      {"513 bytes as a memo", [&](TKSDBParam& p) { p.SetAsString(s513); }, KSDB_TYPE_BLOB, KSDB_SUBTYPE_MEMO, 8, 1,
       std::vector<uint8_t>(s513.begin(), s513.end())},
      {"BCD at 4 decimals", [](TKSDBParam& p) { p.SetAsBCD(Currency::FromDouble(12.3456)); }, KSDB_TYPE_BCD, 0, 34,
       1, bcdBytes},
      {"date as its day number", [](TKSDBParam& p) { p.SetAsDate(EncodeDate(2026, 12, 17)); }, KSDB_TYPE_DATE, 0, 4,
       1, Bytes<int32_t>(DateTimeToTimeStamp(EncodeDate(2026, 12, 17)).Date)},
      {"time as milliseconds", [](TKSDBParam& p) { p.SetAsTime(EncodeTime(1, 2, 3, 4)); }, KSDB_TYPE_TIME, 0, 4, 1,
       Bytes<int32_t>(((1 * 60 + 2) * 60 + 3) * 1000 + 4)},
      {"first day of year 1", [](TKSDBParam& p) { p.SetAsDateTime(EncodeDate(1, 1, 1)); }, KSDB_TYPE_TIMESTAMP, 0,
       8, 1, Bytes<double>(86400000.0)},
      {"date and time",
       [](TKSDBParam& p) { p.SetAsDateTime(EncodeDate(2000, 1, 2) + EncodeTime(0, 0, 1, 500)); },
       KSDB_TYPE_TIMESTAMP, 0, 8, 1,
       Bytes<double>(DateTimeToTimeStamp(EncodeDate(2000, 1, 2)).Date * 86400000.0 + 1500)},
      {"true", [](TKSDBParam& p) { p.SetAsBoolean(true); }, KSDB_TYPE_BOOLEAN, 0, 2, 1, Bytes<uint16_t>(1)},
      {"false", [](TKSDBParam& p) { p.SetAsBoolean(false); }, KSDB_TYPE_BOOLEAN, 0, 2, 1, Bytes<uint16_t>(0)},
      {"integer", [](TKSDBParam& p) { p.SetAsInteger(-5); }, KSDB_TYPE_INTEGER, 0, 4, 1, Bytes<int32_t>(-5)},
      {"null integer",
       [](TKSDBParam& p) {
         // Clear must leave the type in place: the slot still takes the integer's 4 bytes, filled
         // with zeros.
         p.SetDataType(ftInteger);
         p.Clear();
       },
       KSDB_TYPE_INTEGER, 0, 4, 0, Bytes<int32_t>(0)},
      {"large integer", [](TKSDBParam& p) { p.SetAsLargeInt(1LL << 40); }, KSDB_TYPE_LARGEINT, 0, 8, 1,
       Bytes<int64_t>(1LL << 40)},
      {"currency as a float", [](TKSDBParam& p) { p.SetAsCurrency(Currency::FromDouble(2.5)); }, KSDB_TYPE_FLOAT,
       KSDB_SUBTYPE_MONEY, 8, 1, Bytes<double>(2.5)},
      {"blob", [](TKSDBParam& p) { p.SetAsBlob(std::string("\x01\x00\x02", 3)); }, KSDB_TYPE_BLOB, 0, 8, 1,
       {1, 0, 2}},
  };
  // All cases in one list, so that the offsets run back to back.
  TKSDBParams params;
  for (const TPacked& c : cases) {
    TKSDBParam* p = params.AddParam();
    p->SetName(c.What);
    c.Set(*p);
  }
  TKSDBPackedParams packed;
  ASSERT_EQ(params.BuildParamDefinitions(packed), cases.size());
  // Both counters are worked out here from the expected sizes, not read from the packing. The
  // first slots take 1 + 1 and 4 + 1 bytes, so the offsets begin 0, 2, 7.
  size_t offset = 0, blob = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const TPacked& c = cases[i];
    const TKSDBFieldDefinition& d = packed.Definitions[i];
    EXPECT_EQ(d.FieldNum, i + 1) << c.What;
    EXPECT_EQ(d.FieldName, std::string(c.What).substr(0, 60)) << c.What;
    EXPECT_EQ(d.DataType, c.DataType) << c.What;
    EXPECT_EQ(d.SubType, c.SubType) << c.What;
    EXPECT_EQ(d.DataSize, c.DataSize) << c.What;
    EXPECT_EQ(d.DataDecimals, c.DataType == KSDB_TYPE_BCD ? 4 : 0) << c.What;
    EXPECT_EQ(d.Offset, offset) << c.What;
    EXPECT_EQ(packed.RecordBuffer[offset], c.Flag) << c.What;
    const uint8_t* slot = packed.RecordBuffer.data() + offset + 1;
    // A BLOB's slot holds only its length and a handle. The content lies in Blobs, numbered among
    // the BLOBs and not by parameter: the 513-byte memo has index 0, the three-byte blob index 1.
    if (c.DataType == KSDB_TYPE_BLOB) {
      int32_t length = 0;
      uint32_t handle = 0;
      std::memcpy(&length, slot, 4);
      std::memcpy(&handle, slot + 4, 4);
      EXPECT_EQ(length, static_cast<int32_t>(c.Value.size())) << c.What;
      EXPECT_EQ(handle, KSDBParameterBlobHandle(blob)) << c.What;
      // The counter moves on only here, after the handle above was compared with the same index.
      EXPECT_EQ(packed.Blobs[blob++], std::string(c.Value.begin(), c.Value.end())) << c.What;
    } else {
      EXPECT_EQ(std::vector<uint8_t>(slot, slot + d.DataSize), c.Value) << c.What;
    }
    offset += d.DataSize + 1;
  }
  // No padding and no trailer: the buffer ends right behind the last slot.
  EXPECT_EQ(packed.RecordBuffer.size(), offset);

  // Reading the packed block back gives equal parameters (the values that
  // went as NULL come back null).
  TKSDBParams back;
  back.LoadFromParamDefinitions(static_cast<uint16_t>(cases.size()), packed.DefinitionList.data(), packed.Block());
  ASSERT_EQ(back.Count(), params.Count());
  for (int i = 0; i < params.Count(); ++i) {
    const TKSDBParam* a = params.Items(i);
    const TKSDBParam* b = back.Items(i);
    const bool sentNull = packed.RecordBuffer[packed.Definitions[static_cast<size_t>(i)].Offset] == 0;
    EXPECT_EQ(b->Name(), a->Name());
    EXPECT_EQ(b->IsNull(), sentNull) << a->Name();
    // A blank string is not null on the sending side but comes back null, so type and text are not
    // compared for these.
    if (sentNull) continue;
    // This one was set as a string and travelled as a BLOB, so it returns with the memo type.
    // Currency travels as a float, and its type is left out of the comparison.
    if (a->Name() == std::string("513 bytes as a memo")) {
      EXPECT_EQ(b->DataType(), ftMemo);
    } else if (a->DataType() != ftCurrency) {
      EXPECT_EQ(b->DataType(), a->DataType()) << a->Name();
    }
    // Text goes without its trailing blanks.
    std::string expected = a->AsString();
    // For a text of blanks alone find_last_not_of gives npos, and npos + 1 is 0, so everything is
    // erased. Fixed-length text keeps its blanks and is not touched.
    if (a->DataType() == ftString) expected.erase(expected.find_last_not_of(' ') + 1);
    EXPECT_EQ(b->AsString(), expected) << a->Name();
  }
}

// Each text takes its length plus a zero and a flag byte, hence 512 for 510 characters. The 1,024
// parameters of one character need only 3,072 bytes, so that case can fail on nothing but the
// count.
TEST(ParamsPackTest, LimitsAreCheckedBeforeAnythingIsAllocated) {
  struct TLimit {
    const char* What;
    int Count;
    size_t TextSize;   // of every text; the first one is Shorten shorter
    size_t Shorten;
    // An empty text stands for a packing that succeeds.
    const char* Error;
  };
  // 128 texts of 510 characters take 128 × 512 = 65,536 bytes; 255 texts
  // of 256 characters take 65,790, which a 16-bit sum wraps to 254.
  const std::vector<TLimit> cases = {
      {"1,024 parameters", 1024, 1, 0, ksdb::STooManyParameters},
      {"1,023 parameters", 1023, 1, 0, ""},
      {"65,536 bytes", 128, 510, 0, ksdb::SParamValuesTooLarge},
      {"65,535 bytes", 128, 510, 1, ""},
      {"a wrapping 16-bit total", 255, 256, 0, ksdb::SParamValuesTooLarge},
  };
  for (const TLimit& c : cases) {
    TKSDBParams params;
    for (int i = 0; i < c.Count; ++i) {
      // Only the first text is shortened, which brings the total down by exactly one byte, to the
      // largest that is accepted.
      params.AddParam()->SetAsString(std::string(c.TextSize - (i == 0 ? c.Shorten : 0), 'x'));
    }
    TKSDBPackedParams packed;
    EXPECT_EQ(ErrorOf([&] { params.BuildParamDefinitions(packed); }), c.Error) << c.What;
    if (*c.Error != '\0') {
      EXPECT_TRUE(packed.Definitions.empty() && packed.RecordBuffer.empty() && packed.Blobs.empty()) << c.What;
    } else {
      EXPECT_EQ(packed.Definitions.size(), static_cast<size_t>(c.Count)) << c.What;
    }
  }
  // A packing that fails on its fifth parameter leaves nothing behind.
  TKSDBParams fifth;
  for (int i = 0; i < 6; ++i) {
    TKSDBParam* p = fifth.AddParam();
    p->SetName("P" + std::to_string(i + 1));
    // P5 never gets a type or a value. Four BLOBs of 1,000 bytes stand before it and one behind
    // it, and none of them may remain in the packed block after the failure.
    if (i != 4) p->SetAsBlob(std::string(1000, 'b'));
  }
  TKSDBPackedParams packed;
  EXPECT_EQ(ErrorOf([&] { fifth.BuildParamDefinitions(packed); }), "No parameter type for parameter 'P5'");
  EXPECT_TRUE(packed.Definitions.empty() && packed.RecordBuffer.empty() && packed.Blobs.empty());
}

TEST(ParamsValueTest, TypesNullsAndLists) {
  TKSDBParams params;
  // The pointer is used long after "b" is added, so adding to the list must not move the
  // parameters already in it.
  TKSDBParam* p = params.CreateParam(ftUnknown, "a");
  params.CreateParam(ftUnknown, "b");
  // The type follows the value's until one is set.
  struct TInfer {
    Variant Value;
    TFieldType Type;
  };
  for (const TInfer& c : std::vector<TInfer>{{Variant(int16_t{1}), ftSmallint},
                                             {Variant(int32_t{1}), ftInteger},
                                             {Variant(2.5), ftFloat},
                                             {Variant(Currency::FromInt(1)), ftBCD},
                                             {Variant::FromDateTime(1.0), ftDateTime},
                                             {Variant("x"), ftString},
                                             {Variant(true), ftBoolean},
                                             {Variant(uint16_t{1}), ftWord},
                                             {Variant(int64_t{1}), ftLargeint}}) {
    // Back to ftUnknown on each round, since a type once set is no longer replaced by the value's.
    // Note that a currency value gives ftBCD, not ftCurrency.
    p->SetDataType(ftUnknown);
    p->SetValue(c.Value);
    EXPECT_EQ(p->DataType(), c.Type) << Variant::TypeName(c.Value.VarType());
  }
  // Writing the type clears the value; the setters keep their type.
  p->SetAsInteger(5);
  p->SetDataType(ftString);
  // A null parameter reads as 0 or as an empty text and does not raise an error.
  EXPECT_TRUE(p->IsNull());
  EXPECT_EQ(p->AsInteger(), 0);
  EXPECT_EQ(p->AsString(), "");
  p->SetAsBoolean(true);
  EXPECT_EQ(p->AsString(), "True");
  params.ParamByName("b")->SetAsString("x");
  // Several names separated by ";" give an array in the order of the names. One unknown name makes
  // the whole call fail, as the last check shows.
  const Variant both = params.ParamValues("a;b");
  ASSERT_EQ(both.ArrayCount(), 2);
  EXPECT_TRUE(both[0].AsBoolean());
  EXPECT_EQ(both[1].AsString(), "x");
  EXPECT_EQ(ErrorOf([&] { params.ParamValues("a;missing"); }), "Parameter 'missing' not found");
}

}  // namespace
}  // namespace kstest::access
