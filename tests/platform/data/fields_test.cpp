// Field classes: conversions, nulls, truncation, range and conversion errors.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/platform/data/memory_dataset.h"

namespace kstest {
namespace {

using namespace ks;

// One column for each type under test, named by a short code that the case tables use.
class FieldClasses : public ::testing::Test {
 protected:
  // Append leaves a new, empty record in insert mode, so each test starts with null fields that
  // accept values.
  void SetUp() override {
    ds_.SetName("AllTypes");
    // The number after a type is its size: the length for text and bytes, the decimals for ftBCD.
    ds_.SetColumns({{"S", ftString, 10},      {"FC", ftFixedChar, 5}, {"WS", ftWideString, 10},
                    {"G", ftGuid, 38},        {"SI", ftSmallint},     {"I", ftInteger},
                    {"W", ftWord},            {"AI", ftAutoInc},      {"LI", ftLargeint},
                    {"B", ftBoolean},         {"F", ftFloat},         {"C", ftCurrency},
                    {"BC", ftBCD, 2},         {"D", ftDate},          {"T", ftTime},
                    {"DT", ftDateTime},       {"BY", ftBytes, 4},     {"VB", ftVarBytes, 6},
                    {"BL", ftBlob},           {"M", ftMemo},          {"GR", ftGraphic}});
    ds_.Open();
    ds_.Append();
  }
  // Looks the field up on each call, so it also works after the dataset has been closed and opened
  // again.
  TField* F(const char* name) { return ds_.FieldByName(name); }
  TMemoryDataSet ds_;
};

TEST_F(FieldClasses, EveryEngineTypeHasItsFieldClass) {
  // dataSize is the room taken in the record buffer. Text takes one more than its size (10 gives
  // 11) and variable bytes two more (6 gives 8). Blobs take none.
  struct Case {
    const char* field;
    const char* cls;
    int dataSize;
  } cases[] = {{"S", "TStringField", 11},     {"FC", "TStringField", 6},   {"WS", "TWideStringField", 11},
               {"G", "TGuidField", 39},       {"SI", "TSmallintField", 2}, {"I", "TIntegerField", 4},
               {"W", "TWordField", 2},        {"AI", "TAutoIncField", 4},  {"LI", "TLargeintField", 8},
               {"B", "TBooleanField", 2},     {"F", "TFloatField", 8},     {"C", "TCurrencyField", 8},
               {"BC", "TBCDField", 34},       {"D", "TDateField", 4},      {"T", "TTimeField", 4},
               {"DT", "TDateTimeField", 8},   {"BY", "TBytesField", 4},    {"VB", "TVarBytesField", 8},
               {"BL", "TBlobField", 0},       {"M", "TMemoField", 0},      {"GR", "TGraphicField", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(F(c.field)->ClassName(), c.cls) << c.field;
    EXPECT_EQ(F(c.field)->DataSize(), c.dataSize) << c.field;
    EXPECT_TRUE(F(c.field)->IsNull()) << c.field;  // a new record holds no values
    EXPECT_TRUE(F(c.field)->Value().IsNull()) << c.field;
    EXPECT_EQ(F(c.field)->AsString(), F(c.field)->IsBlob() ? "" : "") << c.field;
  }
  // Typed getters turn null into zero, false or an empty string, so only IsNull tells a missing
  // value from a real zero.
  EXPECT_EQ(F("I")->AsInteger(), 0);
  EXPECT_EQ(F("F")->AsFloat(), 0);
  EXPECT_FALSE(F("B")->AsBoolean());
  EXPECT_EQ(F("DT")->AsDateTime(), 0);
  // Fixed and variable text share one class; this flag is what tells them apart.
  EXPECT_TRUE(dynamic_cast<TStringField*>(F("FC"))->FixedChar);
  for (TFieldType t : {ftADT, ftArray, ftReference, ftDataSet}) {
    TComponent owner;
    // DefaultFieldClass returns a function that creates the field, here without any dataset.
    TField* f = DefaultFieldClass(t)(&owner);
    EXPECT_EQ(f->DataType(), t);
    EXPECT_EQ(f->DataSize(), 0);
  }
  EXPECT_EQ(DefaultFieldClass(ftVariant), nullptr);  // types the engine never maps have none
}

TEST_F(FieldClasses, RoundTripsThroughTheAccessors) {
  // The milliseconds do not show in the displayed text, so the checks after Post compare them
  // separately.
  TDateTime when = EncodeDate(2026, 12, 16) + EncodeTime(22, 33, 16, 123);
  // valueType is the variant type that Value() gives, which need not match the class: a currency
  // field gives varDouble, a BCD field varCurrency.
  struct Case {
    const char* field;
    std::function<void(TField*)> set;
    const char* asString;
    TVarType valueType;
  } cases[] = {
      {"S", [](TField* f) { f->SetAsInteger(42); }, "42", varString},
      {"S", [](TField* f) { f->SetAsString("abcdefghijkl"); }, "abcdefghij", varString},  // cut to 10
      {"FC", [](TField* f) { f->SetAsString("ab   "); }, "ab", varString},  // fixed width, read trimmed
      {"WS", [](TField* f) { f->SetValue(Variant(int32_t(7))); }, "7", varString},
      {"G", [](TField* f) { f->SetAsString("{00000000-0000-0000-0000-000000000001}"); },
       "{00000000-0000-0000-0000-000000000001}", varString},
      {"SI", [](TField* f) { f->SetAsString("-32768"); }, "-32768", varInteger},
      {"I", [](TField* f) { f->SetAsFloat(2.5); }, "2", varInteger},  // halves to even
      {"W", [](TField* f) { f->SetAsInteger(65535); }, "65535", varInteger},
      {"AI", [](TField* f) { f->SetAsLargeInt(12); }, "12", varInteger},
      {"LI", [](TField* f) { f->SetAsString("9223372036854775807"); }, "9223372036854775807", varInt64},
      {"B", [](TField* f) { f->SetAsString("t"); }, "True", varBoolean},
      {"B", [](TField* f) { f->SetAsString("FALSE"); }, "False", varBoolean},
      {"F", [](TField* f) { f->SetAsString("1.5E3"); }, "1500", varDouble},
      {"C", [](TField* f) { f->SetAsCurrency(Currency::FromScaled(123456)); }, "12.3456", varDouble},
      {"BC", [](TField* f) { f->SetAsFloat(12.345); }, "12.34", varCurrency},  // two decimals kept
      {"D", [](TField* f) { f->SetAsString("2/29/2024"); }, "2/29/2024", varDate},
      {"T", [](TField* f) { f->SetAsString("1:02:03 PM"); }, "1:02:03 PM", varDate},
      {"DT", [when](TField* f) { f->SetAsDateTime(when); }, "12/16/2026 10:33:16 PM", varDate},
      {"BY", [](TField* f) { f->SetAsString("abcdef"); }, "abcd", varString},
      {"VB", [](TField* f) { f->SetAsString("xy"); }, "xy", varString},
      {"BL", [](TField* f) { f->SetAsString(std::string("a\0b", 3)); }, "(BLOB)", varString},
      {"M", [](TField* f) { f->SetAsString("line one\nline two"); }, "line one\nline two", varString},
  };
  for (const Case& c : cases) {
    // S and B have two cases each, and the later one overwrites the earlier. After the loop S
    // therefore holds "abcdefghij".
    TField* f = F(c.field);
    c.set(f);
    EXPECT_FALSE(f->IsNull()) << c.field;
    // AsString of a binary blob gives its raw bytes, so these cases compare DisplayText, which is
    // the placeholder "(BLOB)". A memo shows its text and is compared as such.
    EXPECT_EQ(f->IsBlob() && f->DataType() != ftMemo ? f->DisplayText() : f->AsString(), c.asString) << c.field;
    if (!f->IsBlob()) {  // what editors and lists show
      // Text is the form for editing and keeps all the decimals: the currency case has "12.3456"
      // here but shows "$12.35", rounded to two places.
      EXPECT_EQ(f->Text(), c.asString) << c.field;
      // Money is displayed in the currency's form.
      EXPECT_EQ(f->DisplayText(), f->DataType() == ftCurrency ? "$12.35" : c.asString) << c.field;
    }
    EXPECT_EQ(f->Value().VarType(), c.valueType) << c.field;
    // Clears and then sets the value again, so null is tested and the record still has every value
    // for the Post below.
    f->Clear();
    EXPECT_TRUE(f->IsNull()) << c.field;
    c.set(f);
  }
  ds_.Post();  // and the values survive the record being stored and read back
  EXPECT_EQ(F("S")->AsString(), "abcdefghij");
  EXPECT_EQ(F("LI")->AsLargeInt(), INT64_MAX);
  // Currency counts in ten-thousandths, so the stored 12.34 is 123400.
  EXPECT_EQ(F("BC")->AsCurrency().Value, 123400);
  // The zero byte in the middle shows that length, not a terminator, decides where a blob ends.
  EXPECT_EQ(F("BL")->AsString(), std::string("a\0b", 3));
  EXPECT_EQ(dynamic_cast<TBlobField*>(F("BL"))->BlobSize(), 3);
  // Dates and times are exact to the millisecond after the round trip.
  EXPECT_EQ(DateTimeToTimeStamp(F("DT")->AsDateTime()).Time, DateTimeToTimeStamp(when).Time);
  // Comparing whole days and whole milliseconds keeps floating-point rounding in the date-time out
  // of the test.
  EXPECT_EQ(DateTimeToTimeStamp(F("DT")->AsDateTime()).Date, DateTimeToTimeStamp(when).Date);
  // The text "1:02:03 PM" was read on the 12-hour clock, which makes it 13:02:03.
  EXPECT_DOUBLE_EQ(F("T")->AsDateTime(), EncodeTime(13, 2, 3, 0));
  EXPECT_EQ(F("VB")->AsBytes(), (TBytes{'x', 'y'}));
}

TEST_F(FieldClasses, NumberFieldsWriteTheirDisplayAndEditFormats) {
  // display is what a list shows and text what an editor shows. With an empty edit format the
  // plain number is used, so -12 reads "(12)" in one and "-12" in the other. In "0;(0)" the part
  // after the semicolon is for negative numbers.
  struct Case {
    const char* field;
    double value;
    const char* displayFormat;
    const char* editFormat;
    const char* display;
    const char* text;
  } cases[] = {
      {"I", 12345, "#,##0", "0", "12,345", "12345"},
      {"SI", -12, "0;(0)", "", "(12)", "-12"},
      {"W", 7, "000", "", "007", "7"},
      {"LI", 1234567, "#,##0", "0", "1,234,567", "1234567"},
      {"F", 2.5, "0.00", "0.0", "2.50", "2.5"},
      {"BC", 1250.5, "$,0.00", "0.00", "$1,250.50", "1250.50"},
      // Money without a format: the settings' currency form for display only.
      {"C", 12.5, "", "", "$12.50", "12.5"},
      {"C", -3, "", "", "($3.00)", "-3"},
      {"F", 12.5, "", "", "12.5", "12.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.displayFormat);
    // The formats belong to the numeric base class, so one cast serves integer, float, BCD and
    // currency fields alike.
    auto* f = dynamic_cast<TNumericField*>(F(c.field));
    ASSERT_NE(f, nullptr);
    // Set in every case, empty ones included: F comes twice, and its second case must not keep the
    // "0.00" of the first.
    f->DisplayFormat = c.displayFormat;
    f->EditFormat = c.editFormat;
    f->SetAsFloat(c.value);
    EXPECT_EQ(f->DisplayText(), c.display);
    EXPECT_EQ(f->Text(), c.text);
    f->Clear();
    // Null shows as nothing, even where a format such as "000" would pad a zero.
    EXPECT_EQ(f->DisplayText(), "");
  }
}

TEST_F(FieldClasses, TheRecordHoldsTheEnginesDayNumberAndMilliseconds) {
  // Day zero of the date-time type, so the stored number is the plain distance between the two
  // ways of counting days.
  F("D")->SetAsDateTime(EncodeDate(1899, 12, 30));
  F("T")->SetAsDateTime(EncodeTime(0, 0, 1, 500));
  // A time stamp is milliseconds first and then the day.
  F("DT")->SetAsDateTime(TimeStampToDateTime(TTimeStamp{7, 1}));  // 0001-01-01 00:00:00.007
  int32_t day = 0, ms = 0;
  double stamp = 0;
  // GetData copies the raw record form, so the variable must have the field's width: four bytes
  // for a date or a time, eight for a date-time.
  ASSERT_TRUE(F("D")->GetData(&day));
  ASSERT_TRUE(F("T")->GetData(&ms));
  ASSERT_TRUE(F("DT")->GetData(&stamp));
  EXPECT_EQ(day, 693594);
  // One second and 500 milliseconds since midnight.
  EXPECT_EQ(ms, 1500);
  // Days and milliseconds are joined in one number: 1 * 86400000 + 7 = 86400007.
  EXPECT_EQ(stamp, 86400000.0 + 7);  // day 1, 7 ms
  // And the other way: the record form reads as the date-time.
  day = 730120;  // 2000-01-01
  // 730120 - 693594 = 36526, the date-time value of 2000-01-01.
  F("D")->SetData(&day);
  EXPECT_DOUBLE_EQ(F("D")->AsDateTime(), EncodeDate(2000, 1, 1));
  TBcd bcd;
  // -15000 ten-thousandths are -1.5.
  F("BC")->SetAsCurrency(Currency::FromScaled(-15000));
  ASSERT_TRUE(F("BC")->GetData(&bcd));
  EXPECT_EQ(bcd.Precision, 32);
  // The high bit, 0x80, is the sign, and the low bits hold the 2 decimals from the column's size.
  EXPECT_EQ(bcd.SignSpecialPlaces, 0x82);  // negative, two decimals
  // The text drops the trailing zero of the two stored decimals.
  EXPECT_EQ(BcdToStr(bcd), "-1.5");
}

TEST_F(FieldClasses, ConversionErrors) {
  // The cases cover values out of range, text that does not parse and accessors the type does not
  // support. SI stops at 32767, so 70000 is refused and not wrapped.
  struct Case {
    const char* field;
    std::function<void(TField*)> set;
    const char* message;  // EDatabaseError text, or nullptr for EConvertError / variant errors
  } cases[] = {
      {"SI", [](TField* f) { f->SetAsInteger(70000); },
       "70000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
      {"W", [](TField* f) { f->SetAsInteger(-1); },
       "-1 is not a valid value for field 'W'. The allowed range is 0 to 65535"},
      {"I", [](TField* f) { f->SetAsString("12x"); }, "'12x' is not a valid integer value for field 'I'"},
      {"F", [](TField* f) { f->SetAsString("1,5"); }, "'1,5' is not a valid floating point value for field 'F'"},
      {"B", [](TField* f) { f->SetAsString("maybe"); }, "'maybe' is not a valid boolean value for field 'B'"},
      {"B", [](TField* f) { f->SetAsDateTime(1); }, "Cannot access field 'B' as type DateTime"},
      {"D", [](TField* f) { f->SetAsBoolean(true); }, "Cannot access field 'D' as type Boolean"},
      {"BY", [](TField* f) { f->SetAsInteger(1); }, "Cannot access field 'BY' as type Integer"},
      {"D", [](TField* f) { f->SetAsString("2/30/2026"); }, nullptr},
      {"I", [](TField* f) { f->SetValue(Variant("abc")); }, nullptr},
  };
  for (const Case& c : cases) {
    TField* f = F(c.field);
    try {
      c.set(f);
      // Does not end the test, so the remaining cases still run.
      ADD_FAILURE() << c.field << " took the value";
    } catch (const EDatabaseError& e) {
      // The handler that catches the error checks its kind: a case with a message must arrive
      // here, and one with nullptr in one of the two below.
      EXPECT_NE(c.message, nullptr) << c.field << ": " << e.Message();
      if (c.message) {
        EXPECT_EQ(e.Message(), c.message);
      }
    } catch (const EConvertError& e) {
      EXPECT_EQ(c.message, nullptr) << e.Message();
      // The date text is the only case that ends here: February 2026 has no 30th.
      EXPECT_EQ(e.Message(), "'2/30/2026' is not a valid date");
    } catch (const EVariantError& e) {
      // Reached by the variant "abc", which the integer field tries to cast rather than parse.
      EXPECT_EQ(c.message, nullptr) << e.Message();
    }
    // Several cases share a field, and each relies on the one before having left it null.
    EXPECT_TRUE(f->IsNull()) << c.field << ": a failed conversion stores nothing";
  }
  // A text field read as a number converts on the way out.
  F("S")->SetAsString("abc");
  // Storing the text was fine; the error comes only when it is read as an integer.
  EXPECT_THROW(F("S")->AsInteger(), EConvertError);
}

TEST_F(FieldClasses, AssignCopiesWholeBlobsAndValues) {
  TMemoryDataSet other;
  other.SetColumns({{"BL", ftBlob}, {"I", ftInteger}, {"M", ftMemo}});
  // Large, and with a zero byte near the start, so a copy that stopped at a zero or took only a
  // first piece would not compare equal.
  std::string big(100000, 'z');
  big[5] = '\0';
  other.AddRow({Variant(big), Variant(int32_t(9)), Variant::Null()});
  other.Open();
  F("BL")->Assign(*other.FieldByName("BL"));
  F("I")->Assign(*other.FieldByName("I"));
  // Filled first, so the null assigned next has something to clear.
  F("M")->SetAsString("to be cleared");
  F("M")->Assign(*other.FieldByName("M"));
  EXPECT_EQ(F("BL")->AsString(), big);
  EXPECT_EQ(F("I")->AsInteger(), 9);
  EXPECT_TRUE(F("M")->IsNull());
  TMemoryStream stream;
  dynamic_cast<TBlobField*>(F("BL"))->SaveToStream(stream);
  EXPECT_EQ(stream.Size(), 100000);
}

TEST_F(FieldClasses, ValidationReadOnlyAndRequired) {
  TField* i = F("I");
  std::vector<int> seen;
  // Runs before the value is stored, and an exception from it refuses the value. That is why the
  // field still reads 5 after -5 was tried.
  i->OnValidate = [&](TField* f) {
    seen.push_back(f->AsInteger());  // the value about to be stored
    if (f->AsInteger() < 0) DatabaseError("No negative numbers");
  };
  int changes = 0;
  i->OnChange = [&](TField*) { ++changes; };
  i->SetAsInteger(5);
  EXPECT_THROW(i->SetAsInteger(-5), EDatabaseError);
  EXPECT_EQ(i->AsInteger(), 5);
  // Both values reached the validation, but only the accepted one raised OnChange.
  EXPECT_EQ(seen, (std::vector<int>{5, -5}));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(ds_.Modified());

  // Drops the record with the 5 in it, so the count at the end is 1. From here on the fields are
  // fetched by name again and not through i.
  ds_.Cancel();
  ds_.Close();
  ds_.Open();
  // Read-only and required come from the definitions, or are set on the field.
  ds_.FieldByName("S")->ReadOnly = true;
  // Nothing is checked yet: a required field may be empty while the record is edited, and only
  // Post refuses it.
  ds_.FieldByName("F")->Required = true;
  ds_.Append();
  try {
    F("S")->SetAsString("x");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'S' cannot be modified");
  }
  try {
    // The failed Post leaves the record in insert mode, so the same record can be completed and
    // posted further down.
    ds_.Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'F' must have a value");
  }
  // The message names the field as a user reads it: its label, or its
  // column's words, never the column itself.
  for (const char* label : {"First_Name", "First Name"}) {
    // The underscore is turned into a blank in the message, so both labels read "First Name".
    F("F")->SetDisplayLabel(label);
    try {
      ds_.Post();
      FAIL();
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), "Field 'First Name' must have a value");
    }
  }
  F("F")->SetAsFloat(1);
  // S is still null and does not stop the Post: it is read-only, not required.
  ds_.Post();
  EXPECT_EQ(ds_.RecordCount(), 1);
}

}  // namespace
}  // namespace kstest
