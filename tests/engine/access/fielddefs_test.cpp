// Field and index definitions and their engine records.
#include <memory>
#include <string>

#include "tests/engine/access/access_test.h"

namespace kstest::access {
namespace {

using namespace ks;
using ksdb::TKSDBFieldDefs;
using ksdb::TKSDBIndexDefs;

// Converts the listed component types to an engine type and subtype pair, then converts that same
// pair back, so one table checks both directions. The mapping is many to one: ftWideString is
// written as 1/0, the same pair as ftString, and therefore reads back as ftString.
TEST(FieldDefinitions, TypeMapsBothWays) {
  struct Case {
    TFieldType written;
    uint8_t type, subType;
    // Differs from the written type where the pair cannot carry the distinction: ftFmtMemo goes
    // out as 3/22 and returns as ftMemo, while ftCursor goes out as 17/0 and returns as ftUnknown.
    TFieldType readBack;
  };
  const Case cases[] = {
      {ftString, 1, 0, ftString},       {ftWideString, 1, 0, ftString},   {ftFixedChar, 1, 31, ftFixedChar},
      {ftGuid, 1, 50, ftGuid},          {ftSmallint, 5, 0, ftSmallint},   {ftAutoInc, 6, 29, ftAutoInc},
      {ftWord, 12, 0, ftWord},          {ftCurrency, 7, 21, ftCurrency},  {ftBCD, 8, 0, ftBCD},
      {ftTime, 10, 0, ftTime},          {ftDateTime, 11, 0, ftDateTime},  {ftVarBytes, 15, 0, ftVarBytes},
      {ftTypedBinary, 3, 0, ftBlob},    {ftFmtMemo, 3, 22, ftMemo},       {ftGraphic, 3, 26, ftGraphic},
      {ftLargeint, 18, 0, ftLargeint},  {ftDataSet, 23, 0, ftDataSet},    {ftCursor, 17, 0, ftUnknown},
      {ftVariant, 0, 0, ftUnknown},     {ftFixedWideChar, 0, 0, ftUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FieldTypeName(c.written));
    // 99 occurs nowhere in the table, so a conversion that leaves one of its outputs unwritten
    // fails the checks below.
    uint8_t type = 99, sub = 99;
    ksdb::KSDBFieldTypeToEngineType(c.written, type, sub);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(sub, c.subType);
    EXPECT_EQ(ksdb::KSDBEngineTypeToFieldType(type, sub), c.readBack);
  }
  // Engine types no component type writes.
  struct Read {
    uint8_t type, subType;
    TFieldType read;
  };
  // A subtype can decide the result under more than one type: 9/50 still reads as ftGuid and 15/31
  // as ftFixedChar, though the table above pairs 50 and 31 with type 1.
  const Read reads[] = {{13, 0, ftInteger}, {19, 0, ftLargeint}, {3, 24, ftMemo}, {3, 33, ftMemo},
                        {3, 27, ftBlob},    {9, 50, ftGuid},     {15, 31, ftFixedChar}, {14, 0, ftUnknown},
                        {24, 0, ftUnknown}};
  // The casts to int make a failure message show numbers, since a uint8_t streams as a character.
  for (const Read& r : reads)
    EXPECT_EQ(ksdb::KSDBEngineTypeToFieldType(r.type, r.subType), r.read) << int(r.type) << "/" << int(r.subType);
}

TEST(FieldDefinitions, SizesFollowTheirType) {
  TKSDBFieldDefs defs(nullptr);
  // This unnamed definition stays in the list for the whole test and is the first of the five
  // counted below.
  auto* def = defs.AddFieldDef();
  const std::pair<TFieldType, uint32_t> defaults[] = {
      {ftString, 20}, {ftBytes, 16}, {ftBCD, 4}, {ftArray, 10}, {ftGuid, 38}, {ftInteger, 0}, {ftMemo, 0}};
  // One definition goes through the types in turn, so a step also shows that SetDataType replaces
  // the size left by the type before it, as when 38 for ftGuid gives way to 0 for ftInteger.
  for (const auto& [type, size] : defaults) {
    def->SetDataType(type);
    EXPECT_EQ(def->Size(), size) << FieldTypeName(type);
  }
  struct Case {
    TFieldType type;
    uint32_t size;
    bool refused;
  };
  const Case cases[] = {{ftString, 513, true}, {ftInteger, 4, true}, {ftBCD, 33, true},  {ftString, 0, false},
                        {ftString, 512, false}, {ftBCD, 2, false},   {ftInteger, 0, false}};
  for (const Case& c : cases) {
    // Names come from the current count, so the three refused attempts at the start of the table
    // all try F1. The four accepted ones then become F1 to F4, which with the unnamed definition
    // makes five.
    const std::string error = ErrorOf([&] { defs.Add("F" + std::to_string(defs.Count()), c.type, c.size); });
    EXPECT_EQ(error, c.refused ? "Invalid field size" : "") << FieldTypeName(c.type) << " " << c.size;
  }
  // A refused Add leaves nothing behind; a refused SetSize keeps the size.
  EXPECT_EQ(defs.Count(), 5);
  def->SetDataType(ftString);
  // SetDataType has just put the size at its default of 20, yet after the error Size() is expected
  // to report the 600 that was passed in.
  EXPECT_EQ(ErrorOf([&] { def->SetSize(600); }), "Invalid field size");
  EXPECT_EQ(def->Size(), 600u);

  // Fields made from the definitions.
  std::unique_ptr<TField> name(defs.Add("Name", ftFixedChar, 12, true)->CreateField(nullptr));
  EXPECT_EQ(name->FieldName(), "Name");
  EXPECT_EQ(name->Size(), 12);
  EXPECT_TRUE(name->Required);
  // ftFixedChar is expected to give a TStringField with a flag set. The cast result is
  // dereferenced unchecked, so a field of another class would crash the test instead of failing
  // it.
  EXPECT_TRUE(dynamic_cast<TStringField*>(name.get())->FixedChar);
  EXPECT_EQ(ErrorOf([&] { defs.Add("Odd", ftVariant)->CreateField(nullptr, "Odd"); }),
            "Field 'Odd' is of an unknown type");

  EXPECT_EQ(ErrorOf([&] { defs.Add("", ftString, 10); }), "Field name missing");
  // F1 was added by the loop above, so this clash shows that names are compared without regard to
  // case.
  EXPECT_EQ(ErrorOf([&] { defs.Add("f1", ftInteger); }), "Duplicate name 'f1' in TKSDBFieldDefs");
  EXPECT_EQ(ErrorOf([&] { defs.Find("Nowhere"); }), "Field 'Nowhere' not found");
}

TEST(FieldDefinitions, EngineRecords) {
  ksdb::TKSDBFieldDefinition d;
  // For ftBCD the size argument 2 ends up in Decimals, and Length stays 0.
  ksdb::KSDBFieldDefToDefinition(d, "Amount", ftBCD, 2, true, "0", "", "", "Money", ksdb::fcNoChange, 0, 3);
  EXPECT_EQ(d.DataType, 8);
  EXPECT_EQ(d.Decimals, 2);
  EXPECT_EQ(d.Length, 0);
  EXPECT_EQ(d.FieldNum, 3);
  EXPECT_TRUE(d.Required);
  // A size of 0 for ftGuid is written as 38, the type's default length.
  ksdb::KSDBFieldDefToDefinition(d, "Key", ftGuid, 0, false, "", "", "", "", ksdb::fcNoChange, 0, 1);
  EXPECT_EQ(d.Length, 38);
  // Overlong texts are cut without an error: 70 characters of name become 60, and 120 characters
  // of default value become 100.
  ksdb::KSDBFieldDefToDefinition(d, std::string(70, 'n'), ftString, 10, false, std::string(120, 'd'), "", "", "",
                                 ksdb::fcUpperCase, 0, 1);
  EXPECT_EQ(d.FieldName.size(), 60u);
  EXPECT_EQ(d.Default.size(), 100u);
}

TEST(IndexDefinitions, OptionsAndDescendingFields) {
  TKSDBIndexDefs defs(nullptr);
  // Naming a descending field turns ixDescending on although the options passed are empty.
  // Clearing the field list afterwards does not turn it off again.
  auto* byName = defs.Add("ByName", "Last;First", {}, "First");
  EXPECT_TRUE(byName->Options().Contains(ixDescending));
  byName->SetDescFields("");
  EXPECT_TRUE(byName->Options().Contains(ixDescending));
  auto* byCode = defs.Add("ByCode", "Code", {});
  // The link works the other way too: with ixDescending set and no descending fields named,
  // DescFields reports the key field.
  byCode->SetOptions({ixDescending});
  EXPECT_EQ(byCode->DescFields(), "Code");
  auto* primary = defs.Add("", "Code", {ixPrimary});
  EXPECT_EQ(primary->DisplayName(), "<Primary>");
  // With ixExpression the second argument is kept as an expression and Fields reads empty.
  // SetFields makes it a plain field list and drops the option, even when given the same text.
  auto* expr = defs.Add("ByExpr", "UPPER(Last)", {ixExpression});
  EXPECT_EQ(expr->Fields(), "");
  EXPECT_EQ(expr->FieldExpression(), "UPPER(Last)");
  expr->SetFields("UPPER(Last)");
  EXPECT_FALSE(expr->Options().Contains(ixExpression));
  // Lookups by fields see the definitions' own state.
  EXPECT_EQ(defs.GetIndexForFields("last", false), byName);
  EXPECT_EQ(defs.GetIndexForFields("Last", true), nullptr);
  // Both byCode and the primary index have Code as their key; the one added first is expected.
  EXPECT_EQ(defs.FindIndexForFields("code"), byCode);
  EXPECT_EQ(ErrorOf([&] { defs.FindIndexForFields("Las"); }), "No index for fields 'Las'");
  EXPECT_EQ(ErrorOf([&] { defs.Add("byname", "Code", {}); }), "Duplicate index name 'byname'");
  EXPECT_EQ(ErrorOf([&] { defs.Find("Nowhere"); }), "Index 'Nowhere' not found");
}

TEST(IndexDefinitions, KeyFieldsOfTheEngineRecord) {
  TKSDBFieldDefs fields(nullptr);
  for (int i = 1; i <= 130; ++i) fields.Add("F" + std::to_string(i), ftInteger);
  std::string all;
  for (int i = 1; i <= 130; ++i) all += (i > 1 ? ";F" : "F") + std::to_string(i);
  ksdb::TKSDBIndexDefinition d;
  // The key names 130 fields but the record takes 128, and the last two are dropped without an
  // error. Slot 127 holds 128 because slots count from 0 and field numbers from 1.
  ksdb::KSDBIndexDefToDefinition(d, "Wide", all, {}, "", ksdb::icNone, false, fields);
  EXPECT_EQ(d.KeyFieldCount, 128);
  EXPECT_EQ(d.KeyFields[127], 128);

  // The first two names are not among the definitions and get the special numbers 0xFFFF and
  // 0xFFFE. The descending flags run parallel to KeyFields, so F2 sets flag 2 because it is the
  // third key part, not because its field number is 2.
  ksdb::KSDBIndexDefToDefinition(d, "Pseudo", "RecordID;recordhash;F2", {ixUnique}, "F2", ksdb::icFull, true, fields);
  EXPECT_EQ(d.KeyFieldCount, 3);
  EXPECT_EQ(d.KeyFields[0], 0xFFFF);
  EXPECT_EQ(d.KeyFields[1], 0xFFFE);
  EXPECT_EQ(d.KeyFields[2], 2);
  EXPECT_FALSE(d.KeyDescendingFields[0]);
  EXPECT_TRUE(d.KeyDescendingFields[2]);
  EXPECT_TRUE(d.KeyUnique);
  EXPECT_EQ(ErrorOf([&] { ksdb::KSDBIndexDefToDefinition(d, "Bad", "F1;Nope", {}, "", ksdb::icNone, false, fields); }),
            "Field 'Nope' not found");
}

TEST(IndexDefinitions, ATableReadsBackFromItsRecords) {
  TKSDBFieldDefs fields(nullptr);
  fields.Add("Person_ID", ftAutoInc, 0, true);
  fields.Add("Last_Name", ftString, 30, true, "", "", "", "Family name", ksdb::fcUpperCase);
  fields.Add("Photo", ftGraphic, 0, false, "", "", "", "", ksdb::fcNoChange, 6);
  fields.Add("Balance", ftCurrency, 0, false, "0", "-1000", "1000");
  fields.Add("Joined", ftDate);
  TKSDBIndexDefs indexes(nullptr);
  indexes.Add("", "Person_ID", {ixPrimary, ixUnique});
  indexes.Add("ByName", "Last_Name;Joined", {ixCaseInsensitive}, "Joined", ksdb::icDuplicateByte, true);
  indexes.Add("ByRow", "RecordID", {ixDescending});

  TKSDBFieldDefs fieldsBack(nullptr);
  for (int i = 0; i < fields.Count(); ++i) {
    ksdb::TKSDBFieldDefinition d;
    ksdb::KSDBFieldDefToDefinition(d, *fields.Items(i));
    // The number is set from the position, counting from 1, and the FieldNo check below expects it
    // back.
    d.FieldNum = static_cast<uint16_t>(i + 1);
    ksdb::KSDBDefinitionToFieldDef(d, *fieldsBack.AddFieldDef());
  }
  // The next loop reads fieldsBack at the same positions, so a short list has to stop the test
  // here.
  ASSERT_EQ(fieldsBack.Count(), fields.Count());
  for (int i = 0; i < fields.Count(); ++i) {
    const auto& a = *fields.Items(i);
    const auto& b = *fieldsBack.Items(i);
    SCOPED_TRACE(a.Name());
    EXPECT_EQ(b.Name(), a.Name());
    EXPECT_EQ(b.DataType(), a.DataType());
    EXPECT_EQ(b.Size(), a.Size());
    EXPECT_EQ(b.Required(), a.Required());
    EXPECT_EQ(b.DefaultValue, a.DefaultValue);
    EXPECT_EQ(b.MinValue, a.MinValue);
    EXPECT_EQ(b.MaxValue, a.MaxValue);
    EXPECT_EQ(b.Description, a.Description);
    EXPECT_EQ(b.CharCase, a.CharCase);
    EXPECT_EQ(b.Compression, a.Compression);
    EXPECT_EQ(b.FieldNo(), i + 1);
  }
  TKSDBIndexDefs indexesBack(nullptr);
  for (int i = 0; i < indexes.Count(); ++i) {
    ksdb::TKSDBIndexDefinition d;
    ksdb::KSDBIndexDefToDefinition(d, *indexes.Items(i), fields);
    // The second argument is false just for the first index, the primary one. Field numbers become
    // names through fieldsBack, so the fields must have been rebuilt before this loop.
    ksdb::KSDBDefinitionToIndexDef(d, i > 0, fieldsBack, *indexesBack.AddIndexDef());
  }
  for (int i = 0; i < indexes.Count(); ++i) {
    const auto& a = *indexes.Items(i);
    const auto& b = *indexesBack.Items(i);
    SCOPED_TRACE(a.DisplayName());
    EXPECT_EQ(b.Name(), a.Name());
    EXPECT_EQ(b.Fields(), a.Fields());
    EXPECT_EQ(b.DescFields(), a.DescFields());
    EXPECT_EQ(b.Options(), a.Options());
    EXPECT_EQ(b.Compression, a.Compression);
    EXPECT_EQ(b.NoKeyStatistics, a.NoKeyStatistics);
  }
}

}  // namespace
}  // namespace kstest::access
