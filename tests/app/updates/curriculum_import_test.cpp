// The curriculum imports over shipped temp_Gen_ tables, the book-ID list
// and the kiosk table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/formatsettings.h"
#include "tests/app/updates/shipped_tables.h"
#include "tests/app/updates/updates_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

class CurriculumImportTest : public UpdatesTest {
 protected:
  void SetUp() override {
    UpdatesTest::SetUp();
    ReplaceUpdateBodies(RecordingBodies());
    W = MakeForm<TFormUpdates>(Application);
    W->SetBookIDList({9801});
  }
  void Ship(const std::string& Target, const std::vector<TShippedRow>& Rows) {
    MakeShippedTable(RavirDatabaseName, "temp_" + Target, Target, Rows);
  }
  // A shipped book as the maker publishes it.
  static TShippedRow Book(int Id, const TShippedRow& More = {}) {
    TShippedRow row = {{"Book_ID", Id},          {"Book_Name", "Shipped Book"}, {"ClubOrder_BookOrder", 501},
                       {"Base_Club", "Sparks"},  {"Book_Order", 1},             {"Used_By_Grades", "1-2"},
                       {"Required", "Yes"},      {"Req_Section_Count", 40},     {"Verse_Count", 12},
                       {"IsEntranceBooklet", false}, {"IsBibleReading", false}, {"CountsInAccumAward", true},
                       {"Default_Award_Set", "Set A"}, {"Note", "Shipped note"},
                       {"Modified", Variant::FromDateTime(EncodeDate(2019, 7, 1))}, {"Modified_By", 77},
                       {"Created_By", 76}};
    for (const auto& [k, v] : More) row[k] = v;
    return row;
  }
  void StoreBook(int Id, const std::string& Columns, const std::string& Values) {
    Exec("insert into Gen_Book (Book_ID, Book_Name, ClubOrder_BookOrder, Base_Club, Book_Order, Used_By_Grades, "
         "Required, Req_Section_Count, Verse_Count, IsEntranceBooklet, IsBibleReading, CountsInAccumAward, "
         "Modified_By" + Columns + ") values (" + std::to_string(Id) +
         ", 'Shipped Book', 501, 'Sparks', 1, '1-2', 'Yes', 9, 12, False, False, True, 5" + Values + ")");
  }
  std::string Book(int Id, const std::string& Columns) {
    return Rows("select " + Columns + " from Gen_Book where Book_ID = " + std::to_string(Id));
  }

  TFormUpdates* W = nullptr;
};

TEST_F(CurriculumImportTest, ABookChangesOnlyWhenACompareColumnDiffers) {
  // Two required sections of 9801 in the curriculum.
  for (const char* values : {"980101, 9801, 'One', 'Yes'", "980102, 9801, 'Two', 'Yes'", "980103, 9801, 'Three', 'No'"})
    Exec(std::string("insert into Gen_Section (Section_ID, Book_ID, Section_Name, Required) values (") + values + ")");
  // Differs only in the grades, with an empty note.
  StoreBook(9801, "", "");
  Exec("update Gen_Book set Used_By_Grades = 'K', Required = 'No' where Book_ID = 9801");
  // Differs in name and verses, with a note of its own.
  StoreBook(9802, ", Note", ", 'Ours'");
  Exec("update Gen_Book set Book_Name = 'Old Name', Verse_Count = 3, Required = 'No' where Book_ID = 9802");
  // The ten columns alike: another award set and note change nothing.
  StoreBook(9803, ", Default_Award_Set, Note", ", 'Set Z', 'Ours'");
  Ship("Gen_Book", {Book(9801, {{"Required", "No"}}), Book(9802, {{"Required", "No"}}), Book(9803), Book(9804)});
  W->ImportGenBooks();

  EXPECT_EQ(Book(9801, "Book_Name, Used_By_Grades, Required, Req_Section_Count, Note, Modified_By"),
            "Shipped Book,K,No,2,Shipped note,77");
  EXPECT_EQ(Value("select Modified from Gen_Book where Book_ID = 9801"), DateTimeToStr(EncodeDate(2019, 7, 1)));
  EXPECT_EQ(Book(9802, "Book_Name, Verse_Count, Required, Req_Section_Count, Note, Modified_By"),
            "Shipped Book,12,No,0,Ours,77");
  EXPECT_EQ(Book(9803, "Default_Award_Set, Note, Req_Section_Count, Modified_By"), "Set Z,Ours,9,5");
  EXPECT_EQ(Book(9804, "Book_Name, Used_By_Grades, Req_Section_Count, Default_Award_Set, Note, Created_By, Modified_By"),
            "Shipped Book,1-2,40,Set A,Shipped note,76,77");
}

TEST_F(CurriculumImportTest, SectionsOfListedBooksKeepTheirPointsRequirementAndAwards) {
  Exec("insert into Gen_Section (Section_ID, Book_ID, Unit_Order, Unit_Name, Section_Order, Section_Num, "
       "Section_Name, Group_Name, Required, Section_Points, Counts_In_Accum_Award, Award_1, Award_1_Item_Number, "
       "Modified_By) values (980101, 9801, 1, 'Unit', 1, '1.1', 'Old', 'G', 'Yes', 5, False, 'Pin', 'ZP1', 50)");
  const auto section = [](int Id, int Book, const std::string& Name) {
    return TShippedRow{{"Section_ID", Id},         {"Book_ID", Book},        {"Unit_Order", 2},
                       {"Unit_Name", "New Unit"},  {"Section_Order", 3},     {"Section_Num", "2.3"},
                       {"Section_Name", Name},     {"Group_Name", "H"},      {"Required", "No"},
                       {"Section_Points", 9},      {"Counts_In_Accum_Award", true}, {"Award_1", "Star"},
                       {"Award_1_Item_Number", "ZS1"}, {"Modified_By", 60}};
  };
  Ship("Gen_Section", {section(980101, 9801, "New"), section(980102, 9801, "Added"), section(980201, 9802, "Out")});
  W->ImportGenSections();
  EXPECT_EQ(Rows("select Section_ID, Unit_Order, Unit_Name, Section_Order, Section_Num, Section_Name, Group_Name, "
                 "Counts_In_Accum_Award, Required, Section_Points, Award_1, Award_1_Item_Number, Modified_By from "
                 "Gen_Section where Book_ID in (9801, 9802) order by Section_ID"),
            "980101,2,New Unit,3,2.3,New,H,True,Yes,5,Pin,ZP1,1|980102,2,New Unit,3,2.3,Added,H,True,No,9,Star,ZS1,60");
  EXPECT_EQ(Value("select Modified from Gen_Section where Section_ID = 980101"), DateTimeToStr(UiNow()));
}

TEST_F(CurriculumImportTest, TheOtherImportsAddOnlyMissingRows) {
  struct Case {
    const char* Target;
    void (TFormUpdates::*Run)();
    const char* Stored;
    std::vector<TShippedRow> Shipped;
    const char* Select;
    const char* After;
  };
  const std::vector<Case> cases = {
      {"Gen_Book_Award", &TFormUpdates::ImportGenBookAwards,
       "insert into Gen_Book_Award (Book_ID, Item_Number, Award_Name) values (9801, 'ZA1', 'Old')",
       {{{"Book_ID", 9801}, {"Item_Number", "ZA1"}, {"Award_Name", "New"}},
        {{"Book_ID", 9801}, {"Item_Number", "ZA2"}, {"Award_Name", "Second"}},
        {{"Book_ID", 9802}, {"Item_Number", "ZA3"}, {"Award_Name", "Out"}}},
       "select Book_ID, Item_Number, Award_Name from Gen_Book_Award where Book_ID in (9801, 9802) order by "
       "Item_Number",
       "9801,ZA1,Old|9801,ZA2,Second"},
      {"Gen_Book_Club", &TFormUpdates::ImportGenBookClubs,
       "insert into Gen_Book_Club (Base_Club, Book_ID) values ('Sparks', 9801)",
       {{{"Base_Club", "Sparks"}, {"Book_ID", 9801}}, {{"Base_Club", "Cubbies"}, {"Book_ID", 9802}}},
       "select Base_Club, Book_ID from Gen_Book_Club where Book_ID in (9801, 9802) order by Book_ID",
       "Sparks,9801|Cubbies,9802"},
      {"Gen_Book_Translation", &TFormUpdates::ImportGenBookTranslations,
       "insert into Gen_Book_Translation (Book_ID, Translation, Item_Number, In_Use, Note) values (9801, 'English', "
       "'ZT1', False, 'ours')",
       {{{"Book_ID", 9801}, {"Translation", "English"}, {"Item_Number", "ZT2"}, {"In_Use", true}, {"Note", "theirs"}},
        {{"Book_ID", 9802}, {"Translation", "Spanish"}, {"Item_Number", "ZT3"}, {"In_Use", true}, {"Note", "new"}}},
       "select Book_ID, Translation, Item_Number, In_Use, Note from Gen_Book_Translation where Book_ID in (9801, "
       "9802) order by Book_ID",
       "9801,English,ZT2,False,ours|9802,Spanish,ZT3,True,new"},
      {"Gen_Section_Group", &TFormUpdates::ImportGenSectionGroups,
       "insert into Gen_Section_Group (Group_Name) values ('ZGroup A')",
       {{{"Group_Name", "ZGroup A"}}, {{"Group_Name", "ZGroup B"}}},
       "select Group_Name from Gen_Section_Group where Group_Name like 'ZGroup%' order by Group_Name",
       "ZGroup A|ZGroup B"},
      {"Gen_Section_Group_Award", &TFormUpdates::ImportGenSectionGroupAwards,
       "insert into Gen_Section_Group_Award (Book_ID, Award_Set, Group_Name, Item_Number, Award_Name) values (9801, "
       "'Set1', 'G1', 'ZI1', 'Old')",
       {{{"Book_ID", 9801}, {"Award_Set", "Set1"}, {"Group_Name", "G1"}, {"Item_Number", "ZI1"}, {"Award_Name", "New"}},
        {{"Book_ID", 9801}, {"Award_Set", "Set1"}, {"Group_Name", "G1"}, {"Item_Number", "ZI2"}, {"Award_Name", "Two"}},
        {{"Book_ID", 9802}, {"Award_Set", "Set1"}, {"Group_Name", "G1"}, {"Item_Number", "ZI3"}, {"Award_Name", "Out"}}},
       "select Book_ID, Item_Number, Award_Name from Gen_Section_Group_Award where Book_ID in (9801, 9802) order by "
       "Item_Number",
       "9801,ZI1,Old|9801,ZI2,Two"},
      {"Gen_Accum_Section_Award", &TFormUpdates::ImportGenAccumSectionAwards,
       "insert into Gen_Accum_Section_Award (Book_ID, Section_Count, Award_Set, Item_Number) values (9801, 5, "
       "'Set1', 'ZI1')",
       {{{"Book_ID", 9801}, {"Section_Count", 5}, {"Award_Set", "Set1"}, {"Item_Number", "ZI9"}},
        {{"Book_ID", 9801}, {"Section_Count", 10}, {"Award_Set", "Set1"}, {"Item_Number", "ZI2"}},
        {{"Book_ID", 9802}, {"Section_Count", 5}, {"Award_Set", "Set1"}, {"Item_Number", "ZI3"}}},
       "select Book_ID, Section_Count, Item_Number from Gen_Accum_Section_Award where Book_ID in (9801, 9802) order "
       "by Section_Count",
       "9801,5,ZI1|9801,10,ZI2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Target);
    Exec(c.Stored);
    Ship(c.Target, c.Shipped);
    (W->*c.Run)();
    EXPECT_EQ(Rows(c.Select), c.After);
    // Again: the rows found change nothing more.
    (W->*c.Run)();
    EXPECT_EQ(Rows(c.Select), c.After);
  }
}

TEST_F(CurriculumImportTest, AnEmptyListOrAMissingSourceFailsTheImport) {
  struct Case {
    const char* Name;
    void (TFormUpdates::*Run)();
    bool Ships;
    std::vector<int> List;
    const char* Message;
  };
  const std::vector<Case> cases = {
      {"empty list", &TFormUpdates::ImportGenSections, true, {}, "The book-ID list is empty."},
      {"empty list, awards", &TFormUpdates::ImportGenAccumSectionAwards, true, {}, "The book-ID list is empty."},
      {"missing source", &TFormUpdates::ImportGenBookClubs, false, {9801},
       "The shipped content table temp_Gen_Book_Club is missing. This update needs the maker's content files."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Ships) {
      Ship("Gen_Section", {{{"Section_ID", 980101}, {"Book_ID", 9801}}});
      Ship("Gen_Accum_Section_Award", {{{"Book_ID", 9801}, {"Section_Count", 1}, {"Award_Set", "S"}}});
    }
    W->SetBookIDList(c.List);
    try {
      (W->*c.Run)();
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
  }
  EXPECT_EQ(Count("Gen_Section where Section_ID = 980101"), 0);
}

TEST_F(CurriculumImportTest, TheBookIdListIsSqlTextOfWholeNumbers) {
  W->SetBookIDList({141, 145});
  EXPECT_EQ(W->BookIDList(), "(141,145)");
  W->SetBookIDList({134});
  EXPECT_EQ(W->BookIDList(), "(134)");
}

TEST_F(CurriculumImportTest, TheKioskTableIsCreatedOnlyWhenMissing) {
  DM1()->CloseAllDataSets();
  const auto columns = [] {
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName(RavirDatabaseName);
    t.SetTableName("Kiosk");
    t.Open();
    std::string names;
    for (int i = 0; i < t.FieldCount(); ++i)
      names += (i ? "," : "") + t.Fields().Fields(i)->FieldName() + ":" + FieldTypeName(t.Fields().Fields(i)->DataType());
    return names;
  };
  Exec("insert into Kiosk (User_ID, Reset_Interval) values (4242, 7)");
  const std::string starting = columns();
  W->CreateKioskTable();
  EXPECT_EQ(columns(), starting);
  EXPECT_EQ(Count("Kiosk where User_ID = 4242"), 1);

  // Another shape stays as it is.
  Exec("alter table Kiosk add Extra INTEGER");
  const std::string other = columns();
  W->CreateKioskTable();
  EXPECT_EQ(columns(), other);

  {
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName(RavirDatabaseName);
    t.SetTableName("Kiosk");
    t.DeleteTable();
  }
  W->CreateKioskTable();
  EXPECT_EQ(columns(), "User_ID:Integer,Reset_Interval:Smallint,AllowPrinting:Boolean,Default_Label_Count:Smallint,"
                       "Instructions:Memo,Created:DateTime,Created_By:Integer,Modified:DateTime,Modified_By:Integer");
  ksdb::TKSDBTable t(nullptr);
  t.SetDatabaseName(RavirDatabaseName);
  t.SetTableName("Kiosk");
  t.Open();
  t.Close();
  ASSERT_EQ(t.IndexDefs().Count(), 1);
  EXPECT_EQ(t.IndexDefs().Items(0)->Fields(), "User_ID");
  EXPECT_TRUE(t.IndexDefs().Items(0)->Options().Contains(ixPrimary));
  EXPECT_TRUE(t.IndexDefs().Items(0)->Options().Contains(ixUnique));
  Exec("insert into Kiosk (User_ID) values (1)");
  EXPECT_ANY_THROW(Exec("insert into Kiosk (User_ID) values (1)"));
}

}  // namespace
}  // namespace kstest::foundation
