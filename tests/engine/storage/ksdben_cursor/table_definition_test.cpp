// The checks a new table's definition passes before any file is touched.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/table_create.h"

namespace kstest {
namespace {

using namespace ksdb;

// Builds a small valid table definition, changes it, runs it through KSDBCheckTableDefinition and
// compares either the values the call filled in or the error it raised. Clubbers assembles the
// starting point from MakeField, and Check turns the engine's exception into a plain Raised value
// that a test can compare. The check rewrites the definition it is given, so a definition that has
// been through it is not reused for another case. The last test skips Check and asks
// KSDBGetMaxPageSize about definitions as the test wrote them.
TKSDBFieldDefinition MakeField(uint16_t num, const std::string& name, uint8_t type, uint16_t length = 0,
                               uint8_t subType = 0) {
  TKSDBFieldDefinition d;
  d.FieldNum = num;
  d.FieldName = name;
  d.DataType = type;
  d.SubType = subType;
  d.Length = length;
  return d;
}

// Name (string 30), Points (integer), Notes (memo).
TKSDBTableDefinition Clubbers() {
  TKSDBTableDefinition d;
  d.FieldDefinitions = {MakeField(1, "Name", KSDB_TYPE_STRING, 30), MakeField(2, "Points", KSDB_TYPE_INTEGER),
                        MakeField(3, "Notes", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO)};
  // Counts the secondary indexes only, which start at slot 1. Slot 0 is the primary index and the
  // text index has a slot of its own; setting up either leaves this number alone.
  d.NumberOfIndexes = 1;
  d.IndexDefinitions[1].IndexName = "ByPoints";
  // Key fields are given by FieldNum, not by position in FieldDefinitions, so 2 means Points.
  d.IndexDefinitions[1].KeyFields[0] = 2;
  return d;
}

// A Code of 0 stands for a definition that was accepted, since Check then returns the defaults.
struct Raised {
  uint16_t Code = 0;
  std::string Field, Index;
};

// Takes the definition by non-const reference so that the caller sees what the check normalised.
// Exceptions of other types are not caught and fail the test.
Raised Check(TKSDBTableDefinition& d) {
  try {
    KSDBCheckTableDefinition(d, {"Clubber", "Ravir"});
  } catch (const EKSDBEngineError& e) {
    return {e.ErrorCode(), e.ErrorFieldName(), e.ErrorIndexName()};
  }
  return {};
}

TEST(TableDefinitionTest, NormalisesAGoodDefinition) {
  TKSDBTableDefinition d = Clubbers();
  // Shows that trimming comes before the cut to 60 characters: cutting first would keep the two
  // leading spaces and leave only 58 letters.
  d.FieldDefinitions[0].FieldName = "  " + std::string(61, 'N') + " ";
  // Decimals on an integer field are reset to 0, not refused.
  d.FieldDefinitions[1].Decimals = 3;
  d.NewIndexPageSize = 1020;
  d.IndexDefinitions[KSDB_TEXT_INDEX_POS].KeyFields[0] = 3;
  ASSERT_EQ(Check(d).Code, 0);
  EXPECT_EQ(d.FieldDefinitions[0].FieldName, std::string(60, 'N'));
  EXPECT_EQ(d.FieldDefinitions[1].Decimals, 0);
  EXPECT_EQ(d.NewIndexPageSize, 1024);
  EXPECT_EQ(d.FieldDefinitions[0].Offset, 25);
  // A string of 30 takes 31 bytes of data and one more byte, so Points starts at 57; the integer
  // then takes 4 + 1, which puts Notes at 62.
  EXPECT_EQ(d.FieldDefinitions[1].Offset, 25 + 31 + 1);
  EXPECT_EQ(d.FieldDefinitions[2].Offset, 25 + 32 + 5);
  // The primary index defaults to the record ID; the non-unique secondary
  // index on an integer gets room for the record ID.
  EXPECT_TRUE(d.IndexDefinitions[0].IsAutoPrimary());
  EXPECT_EQ(d.IndexDefinitions[0].KeySize, 5);
  EXPECT_EQ(d.IndexDefinitions[1].KeySize, 4 + 1 + 4);
  EXPECT_EQ(d.IndexDefinitions[1].KeyFieldCount, 1);
  // The test set only this index's key field; the name and the settings below are the check's
  // work.
  const TKSDBIndexDefinition& text = d.IndexDefinitions[KSDB_TEXT_INDEX_POS];
  EXPECT_EQ(text.IndexName, "Sys Text");
  EXPECT_EQ(text.KeySize, 68);
  EXPECT_EQ(text.KeyCompressionType, icFull);
  EXPECT_TRUE(text.NoKeyStatistics);
  EXPECT_EQ(text.KeyFieldCount, 1);
}

TEST(TableDefinitionTest, RefusesBadDefinitionsWithTheirCodesAndNames) {
  struct Case {
    const char* What;
    std::function<void(TKSDBTableDefinition&)> Change;
    uint16_t Code;
    // Compared even when empty: an error that names a field or index where none is expected fails
    // the case.
    std::string Field, Index;
  } cases[] = {
      {"no password", [](auto& d) { d.NewEncrypted = true; }, KSDB_INVALIDPASSWORD, "", ""},
      {"password of 129", [](auto& d) { d.NewEncrypted = true; d.NewPassword = std::string(129, 'p'); },
       KSDB_INVALIDPASSWORD, "", ""},
      {"no fields", [](auto& d) { d.FieldDefinitions.clear(); }, KSDB_FLDLIMIT, "", ""},
      {"page size 16390", [](auto& d) { d.NewIndexPageSize = 16390; }, KSDB_INDEXLIMIT, "", ""},
      {"31 indexes", [](auto& d) { d.NumberOfIndexes = 31; }, KSDB_INDEXLIMIT, "", ""},
      {"block size 32", [](auto& d) { d.NewBlobBlockSize = 32; }, KSDB_BLOBLIMIT, "", ""},
      {"recordid", [](auto& d) { d.FieldDefinitions[0].FieldName = "recordid"; }, KSDB_INVALIDFIELDNAME, "recordid", ""},
      {"digit first", [](auto& d) { d.FieldDefinitions[0].FieldName = "1st"; }, KSDB_INVALIDFIELDNAME, "1st", ""},
      {"same name", [](auto& d) { d.FieldDefinitions[1].FieldName = "NAME"; }, KSDB_INVALIDFIELDNAME, "Name", ""},
      {"same number", [](auto& d) { d.FieldDefinitions[1].FieldNum = 1; }, KSDB_INVALIDFLDTYPE, "Name", ""},
      {"no type", [](auto& d) { d.FieldDefinitions[1].DataType = 0; }, KSDB_INVALIDFLDTYPE, "Points", ""},
      {"string 513", [](auto& d) { d.FieldDefinitions[0].Length = 513; }, KSDB_INVALIDFLDTYPE, "Name", ""},
      {"wide 257", [](auto& d) { d.FieldDefinitions[0].Length = 257; d.FieldDefinitions[0].SubType = KSDB_SUBTYPE_WIDE; },
       KSDB_INVALIDFLDTYPE, "Name", ""},
      {"bad default", [](auto& d) { d.FieldDefinitions[1].Default = "many"; }, KSDB_INVALIDVCHKSTRUCT, "Points", ""},
      {"blob minimum", [](auto& d) { d.FieldDefinitions[2].Minimum = "x"; }, KSDB_INVALIDVCHKSTRUCT, "Notes", ""},
      {"compressed integer", [](auto& d) { d.FieldDefinitions[1].Compression = 1; }, KSDB_INVALIDFLDTYPE, "Points", ""},
      {"expression field", [](auto& d) { d.FieldDefinitions[1].ExpressionField = true; }, KSDB_INVALIDFLDTYPE,
       "Points", ""},
      {"primary on a memo", [](auto& d) { d.IndexDefinitions[0].KeyFields[0] = 3; }, KSDB_SEARCHCOLREQD, "Notes",
       "Primary"},
      {"primary too large",
       [](auto& d) {
         // With this page size the limit is 1011 / 3 = 337 bytes, so a key part of 338 is one byte
         // too many.
         d.NewIndexPageSize = 1024;
         d.FieldDefinitions[0].Length = 336;  // key part 338 > (1024 - 13) / 3
         d.IndexDefinitions[0].KeyFields[0] = 1;
       },
       KSDB_INVALIDKEY, "", "Primary"},
      {"key over 4106",
       [](auto& d) {
         // The largest page keeps the page-based limit, (16384 - 13) / 3 = 5457, out of the way.
         // Eight strings of 512 need 514 bytes each, 4112 together, which passes 4106 but not
         // 5457.
         d.NewIndexPageSize = 16384;
         for (uint16_t i = 0; i < 8; ++i) {
           // Numbers 10 to 17 stay clear of the existing fields 1 to 3, as a repeated number would
           // be refused for that reason instead.
           d.FieldDefinitions.push_back(MakeField(10 + i, "S" + std::to_string(i), KSDB_TYPE_STRING, 512));
           d.IndexDefinitions[1].KeyFields[i] = 10 + i;
         }
       },
       KSDB_INVALIDKEY, "", "ByPoints"},
      {"unnamed index", [](auto& d) { d.IndexDefinitions[1].IndexName = " "; }, KSDB_INVALIDINDEXNAME, "", ""},
      {"same index name",
       [](auto& d) {
         // Slot 2 has to be counted as in use for its name to be compared.
         d.NumberOfIndexes = 2;
         d.IndexDefinitions[2] = d.IndexDefinitions[1];
         // Differs in case and by a trailing space, yet still clashes; the error carries the name
         // of the index that was there first.
         d.IndexDefinitions[2].IndexName = "bypoints ";
       },
       KSDB_INDEXEXISTS, "", "ByPoints"},
      {"gap in key fields", [](auto& d) { d.IndexDefinitions[1].KeyFields[2] = 1; }, KSDB_INVALIDIDXDESC, "",
       "ByPoints"},
      {"unknown key field", [](auto& d) { d.IndexDefinitions[1].KeyFields[0] = 9; }, KSDB_INVALIDIDXDESC, "",
       "ByPoints"},
      {"text index on an integer", [](auto& d) { d.IndexDefinitions[KSDB_TEXT_INDEX_POS].KeyFields[0] = 2; },
       KSDB_SEARCHCOLREQD, "Points", "Sys Text"},
  };
  for (const Case& c : cases) {
    // A fresh definition for each case, because both Change and Check modify it.
    TKSDBTableDefinition d = Clubbers();
    c.Change(d);
    Raised r = Check(d);
    EXPECT_EQ(r.Code, c.Code) << c.What;
    EXPECT_EQ(r.Field, c.Field) << c.What;
    EXPECT_EQ(r.Index, c.Index) << c.What;
  }
}

TEST(TableDefinitionTest, MaxPageSizeFollowsTheLargestKey) {
  TKSDBTableDefinition d = Clubbers();
  EXPECT_EQ(KSDBGetMaxPageSize(d.FieldDefinitions, d.NumberOfIndexes, d.IndexDefinitions), 4096);
  d.FieldDefinitions[0].Length = 300;
  // The longer Name matters only once an index uses it; until here ByPoints was keyed on the
  // integer.
  d.IndexDefinitions[1].KeyFields[0] = 1;
  EXPECT_EQ(KSDBGetMaxPageSize(d.FieldDefinitions, d.NumberOfIndexes, d.IndexDefinitions), 8192);
  d.FieldDefinitions[0].Length = 512;
  EXPECT_EQ(KSDBGetMaxPageSize(d.FieldDefinitions, d.NumberOfIndexes, d.IndexDefinitions), 16384);
}

}  // namespace
}  // namespace kstest
