// The data import's run over a copy of the starting folder, as the sample
// administrator, with a backup made an hour ago: the source files are made
// by the tests, mapped through Import_Mapping, and run with "Begin
// Processing" on Step 4.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/general_helpers.h"
#include "app/main/attendance_counts.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/member_lookups.h"
#include "app/maintenance/data_import_dialog.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "app/maintenance/maintenance_registration.h"
#include "platform/report/preview.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/maintenance/data_import_window_fixture.h"
#include "tests/support/child_process.h"

namespace kstest::foundation {
namespace {

using namespace ks;

using TRow = std::map<std::string, std::string>;

// Another copy of the program over the DATA folder (argument 0) holding the
// Person row of argument 1 in edit until told to let go.
KS_CHILD(import_person_holder) {
  ksdb::TKSDBDatabase db(nullptr);
  db.SetDatabaseName("Holder");
  db.SetDirectory(args.at(0));
  db.Open();
  ksdb::TKSDBTable person(nullptr);
  person.SetDatabaseName("Holder");
  person.SetTableName("Person");
  person.Open();
  if (!person.Locate("Person_ID", Variant(std::stoi(args.at(1))), {})) return 1;
  person.Edit();
  kstest::ChildWriteLine("ready");
  kstest::ChildReadLine();
  person.Cancel();
  return 0;
}

// The columns every source file of these tests has, each mapped to its
// field, so that Step 4 asks nothing about missing important fields.
const std::vector<std::pair<std::string, std::string>> kStandardColumns = {
    {"First", "First_Name"}, {"Last", "Last_Name"}, {"DOB", "Birth_Date"}, {"Address", "Address_Line1"},
    {"City", "City"},        {"Zip", "Postal_Code"}, {"Gender", "Gender"},  {"Grade", "Grade"},
    {"Parent1", "Parent1_Names"}};

// The options of Step 3 as a user sets them.
struct TOptions {
  bool online = false;
  bool checked = true;
  std::string date;  // the scenario's date box; empty leaves it
  bool givenDate = false;
};

class DataImportRunTest : public DataImportWindowTest {
 protected:
  void SetUp() override {
    DataImportWindowTest::SetUp();
    Exec("update Administration set State = 'IL', Default_Translation = 'KJV'");
    Exec("update \"Option\" set Use_Title_In_Mailing_Name = 'No'");
    for (const auto& [column, field] : kStandardColumns) Map(field, column);
  }

  void Map(const std::string& aField, const std::string& aColumn) {
    Exec("update Import_Mapping set Source_Field_Name = " +
         (aColumn.empty() ? std::string("NULL") : "'" + aColumn + "'") + " where KSdb_Field_Name = '" + aField + "'");
  }

  // A ".csv" of the standard columns and any other the rows name (in the
  // order first named), one line per row.
  std::string Csv(const std::vector<TRow>& aRows, const std::string& aName = "import.csv") {
    std::vector<std::string> headers;
    for (const auto& [column, field] : kStandardColumns) headers.push_back(column);
    for (const TRow& r : aRows)
      for (const auto& [column, value] : r)
        if (std::find(headers.begin(), headers.end(), column) == headers.end()) headers.push_back(column);
    auto cell = [](const std::string& s) {
      if (s.find_first_of(",\"") == std::string::npos) return s;
      std::string quoted = "\"";
      for (char ch : s) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
      return quoted + "\"";
    };
    std::string text;
    for (size_t i = 0; i < headers.size(); ++i) text += (i ? "," : "") + cell(headers[i]);
    text += "\r\n";
    for (const TRow& r : aRows) {
      for (size_t i = 0; i < headers.size(); ++i) {
        const auto v = r.find(headers[i]);
        text += (i ? "," : "") + (v == r.end() ? std::string() : cell(v->second));
      }
      text += "\r\n";
    }
    const std::string path = Dir().File(aName);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  TFormDataImportDlg& Open() {
    if (TFormDataImportDlg* w = Window()) return *w;
    FManager->OpenForm("TFormDataImportDlg", 0);
    ui().Pump();
    return *Window();
  }
  // Loads the file, sets the options, and runs it.
  // aDuring runs at the run's first pump.
  TFormDataImportDlg& Run(const std::string& aPath, const TOptions& aOptions = {},
                          std::function<void()> aDuring = {}) {
    TFormDataImportDlg& w = Open();
    EXPECT_TRUE(ui().Select(w.cxPageControl1, "Step 1: Select the Source File"));
    EXPECT_TRUE(ui().Retype(w.cxButtonEditSourceFile, aPath));
    EXPECT_TRUE(ui().Key(w.cxButtonEditSourceFile, VK_RETURN));
    EXPECT_TRUE(ui().Select(w.cxPageControl1, "Step 3: Select Options"));
    EXPECT_TRUE(ui().Click(aOptions.online ? w.cxRadioButtonOnlineRegistration : w.cxRadioButtonInitialDataLoad));
    EXPECT_TRUE(ui().Check(aOptions.online ? w.cxCheckBoxOnlineRegistration : w.cxCheckBoxInitialDataLoad,
                           aOptions.checked));
    if (aOptions.online && aOptions.checked && aOptions.givenDate) EXPECT_TRUE(ui().Click(w.cxRadioButtonGivenDate));
    if (!aOptions.date.empty())
      EXPECT_TRUE(ui().Retype(aOptions.online ? w.cxDateEditOnlineRegistration : w.cxDateEditInitialDataLoad,
                              aOptions.date));
    EXPECT_TRUE(ui().Select(w.cxPageControl1, "Step 4: Run the Procedure"));
    EXPECT_TRUE(w.cxButtonBeginProcessing->Enabled());
    if (aDuring) ui().AtNextPump(aDuring);
    EXPECT_TRUE(ui().Click(w.cxButtonBeginProcessing));
    return w;
  }
  std::vector<std::string> Log(TFormDataImportDlg& w) {
    std::vector<std::string> lines;
    const TStringList l = w.LogLines();
    for (int i = 0; i < l.Count(); ++i) lines.push_back(l[i]);
    return lines;
  }
  static bool Has(const std::vector<std::string>& aLines, const std::string& aLine) {
    return std::find(aLines.begin(), aLines.end(), aLine) != aLines.end();
  }
  // The member of that first name and last name ("" when none), one field.
  std::string Of(const std::string& aFirst, const std::string& aLast, const std::string& aField) {
    return Value("select " + aField + " from Person where First_Name = '" + aFirst + "' and Last_Name = '" + aLast +
                 "'");
  }
  std::string HouseholdOf(const std::string& aFirst, const std::string& aLast, const std::string& aField) {
    return Value("select h." + aField + " from Household h, Person p where p.Household_ID = h.Household_ID and "
                 "p.First_Name = '" + aFirst + "' and p.Last_Name = '" + aLast + "'");
  }
  // Row counts of the tables a run writes.
  std::map<std::string, int> Counts() {
    std::map<std::string, int> c;
    for (const char* t : {"Person", "Household", "Role", "Person_Session", "Payment", "Imported"}) c[t] = Count(t);
    return c;
  }
  // The rows of Sql, each a list of its columns as text.
  std::vector<std::vector<std::string>> Table(const std::string& aSql) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL(aSql);
    q.Open();
    std::vector<std::vector<std::string>> rows;
    for (q.First(); !q.Eof(); q.Next()) {
      rows.emplace_back();
      for (int i = 0; i < q.Fields().Count(); ++i) rows.back().push_back(q.Fields().Fields(i)->AsString());
    }
    return rows;
  }
  // A member of his own household, with a birth date when given.
  int32_t Existing(int32_t aID, const std::string& aFirst, const std::string& aLast, const std::string& aBirth) {
    const int32_t household = 9100 + aID % 100;
    Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name, Parent_Name, State) values (" +
         std::to_string(household) + ", '" + aLast + "', 'The " + aLast + " Family', 'Pat " + aLast + "', 'WI')");
    Exec("insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Preferred_Name, Filing_Name, "
         "Member_Type, Status, Gender, Birth_Date) values (" + std::to_string(aID) + ", " + std::to_string(household) +
         ", '" + aFirst + "', '" + aLast + "', 'Annie', '" + aLast + ", " + aFirst + "', 'Clubber', 'Visitor', 'Female', " +
         (aBirth.empty() ? std::string("NULL") : "'" + aBirth + "'") + ")");
    return aID;
  }

};

// ---- the frame -------------------------------------------------------------------------------------------------

TEST_F(DataImportRunTest, TheRunLogsItsFrameHoldsMaintenanceModeAndCannotBeCancelled) {
  Map("Registration_Date", "Registered");
  const std::string path = Csv({{{"First", "Anna"}, {"Last", "Smith"}, {"DOB", "3/9/2015"}, {"Registered", "9/10/2026"}},
                                {{"First", "Ben"}, {"Last", "Ray"}, {"DOB", "4/1/2016"}}});
  struct Case {
    const char* name;
    TOptions options;
    std::vector<std::string> scenario;
  };
  const std::vector<Case> cases = {
      {"initial, checked",
       {false, true, "9/9/2026"},
       {"Import Scenario: Initial Data Load",
        "  Set Registration as \"current\" if the date from source column \"Registered\" is >= 9/9/2026."}},
      {"initial, clear",
       {false, false},
       {"Import Scenario: Initial Data Load", "  The option to set each imported member's Status to Active and "
                                              "Registration as Current was NOT selected."}},
      {"online, mapped date",
       {true, true},
       {"Import Scenario: Online Registration",
        "  Set Registration as \"current\" using the date from source column \"Registered\"."}},
      {"online, given date",
       {true, true, "10/1/2026", true},
       {"Import Scenario: Online Registration", "  Set Registration as \"current\" using a date of: 10/1/2026"}},
      {"online, clear",
       {true, false},
       {"Import Scenario: Online Registration", "  The option to set each imported member's Status to Active and "
                                                "Registration as Current was NOT selected."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("delete from Person where Last_Name in ('Smith', 'Ray')");
    TFormDataImportDlg& w = Open();
    std::vector<std::string> during;
    const auto duringRun = [&] {
      during.push_back(w.cxButtonClose->Caption());
      during.push_back(Value("select InMaintenanceMode from Administration"));
      EXPECT_TRUE(ui().Click(w.cxButtonClose));
      during.push_back(w.cxLabelMessage->Caption());
      ui().Advance(81000);
    };
    // The first pump, inside the run, moves the clock 81 s before the first
    // line; the pauses after the passes give 9 more, and those that end the
    // primary-contact, status and registration passes 2 or 3.
    const std::string started = "Import processing started: " + DateTimeToStr(UiNow() + 81.0 / 86400.0) + ":";
    Run(path, c.options, duringRun);
    EXPECT_EQ(during, (std::vector<std::string>{"Cancel", "True", "The import cannot be cancelled once it has started."}));
    EXPECT_EQ(Window(), &w);
    std::vector<std::string> expected = {started, ""};
    expected.insert(expected.end(), c.scenario.begin(), c.scenario.end());
    for (const std::string& l :
         {"", "Field Mappings:  Source Columns -> KSdb Fields", "- First -> First_Name", "- Last -> Last_Name",
          "- DOB -> Birth_Date", "- Gender -> Gender", "- Grade -> Grade", "- Registered -> Registration_Date"})
      expected.push_back(l);
    const std::vector<std::string> log = Log(w);
    const size_t before = static_cast<size_t>(std::find(log.begin(), log.end(), started) - log.begin());
    ASSERT_GT(log.size(), before + expected.size());
    std::vector<std::string> head(log.begin() + static_cast<long>(before), log.begin() + static_cast<long>(before + 8));
    EXPECT_EQ(head, std::vector<std::string>(expected.begin(), expected.begin() + 8));
    // The mapped rows in the table's order, then the staging and the rows.
    EXPECT_TRUE(Has(log, "- Address -> Address_Line1"));
    EXPECT_TRUE(Has(log, "- Registered -> Registration_Date"));
    auto at = [&](const std::string& line) {
      return std::find(log.begin() + static_cast<long>(before), log.end(), line) - log.begin();
    };
    EXPECT_LT(at("- Registered -> Registration_Date"), at("Now extracting data from the source file based on the field mappings..."));
    EXPECT_EQ(at("Now extracting data from the source file based on the field mappings...") + 1, at("Done."));
    EXPECT_EQ(at("Now importing 2 rows of data..."), at("Done.") + 2);
    EXPECT_EQ(at("- Ray, Ben"), at("Now importing 2 rows of data...") + 1);
    EXPECT_LT(at("- Ray, Ben"), at("- Smith, Anna"));
    EXPECT_LT(at("- Smith, Anna"), at("Import Complete."));
    EXPECT_TRUE(Has(log, "Import Complete."));
    EXPECT_TRUE(log.back().rfind("Processing Ended: ", 0) == 0) << log.back();
    // 92 or 93 s: 1.5 or 1.6 minutes, the latter on the edge of the rounding.
    EXPECT_TRUE(log.back().find("  Elapsed time: 1.5 minutes") != std::string::npos ||
                log.back().find("  Elapsed time: 1.6 minutes") != std::string::npos)
        << log.back();
    EXPECT_EQ(w.cxButtonClose->Caption(), "&Close");
    EXPECT_FALSE(w.cxProgressBar1->Visible());
    EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "False");
    EXPECT_FALSE(w.cxButtonBeginProcessing->Enabled());
    EXPECT_TRUE(w.AlreadyImported());
    EXPECT_EQ(w.cxLabelMessage->Caption(), "The selected source file has already been imported.");
    EXPECT_EQ(Count("Person where Last_Name in ('Smith', 'Ray')"), 2);
  }
}

TEST_F(DataImportRunTest, ASecondUserLoggedInSinceTheWindowOpenedRefusesTheRun) {
  const std::string path = Csv({{{"First", "Anna"}, {"Last", "Smith"}, {"DOB", "3/9/2015"}}});
  TFormDataImportDlg& w = Open();
  Exec("update DB_User set Is_Logged_In = True where User_ID <> 100");
  const auto before = Counts();
  Run(path);
  EXPECT_EQ(Counts(), before);
  EXPECT_EQ(w.Caption(), "Data Import:  ** disabled because more than 1 user is logged in **");
  EXPECT_EQ(w.cxLabelMessage->Caption(),
            "<<< This utility is disabled because more than one user is logged in. Click Tools > Invoke Maintenance "
            "Mode. >>>");
  EXPECT_FALSE(w.cxButtonBeginProcessing->Enabled());
  EXPECT_EQ(Count("Person where Last_Name = 'Smith' and First_Name = 'Anna'"), 0);
}

// ---- staging ----------------------------------------------------------------------------------------------------

TEST_F(DataImportRunTest, StagingFollowsTheMappingConvertsDatesAndJoinsNotes) {
  Map("School_Name", "School");
  Map("Church_Name", "School");
  Map("Notes", "Notes");
  Map("Notes_2", "Allergy Notes");
  Map("Notes_3", "Extra");
  std::string path = Csv({{{"First", "Anna"}, {"Last", "Smith"}, {"DOB", "3/9/2015"}, {"School", "Lincoln"},
                           {"Notes", "Likes crafts"}, {"Allergy Notes", "Bees"}, {"", "blank header"}, {"Other", "x"}},
                          {{"First", ""}, {"Last", "Nobody"}},
                          {{"First", "Carl"}, {"Last", "Ng"}, {"DOB", "31/02/2016"}, {"Allergy Notes", " "},
                           {"Extra", "Late"}, {"Notes", "Early"}},
                          {{"First", "Dee"}, {"Last", "Ng"}, {"DOB", "2016-05-04"}},
                          {{"Last", "Nameless"}}});
  const auto before = Counts();
  TFormDataImportDlg& w = Run(path);
  const std::vector<std::string> log = Log(w);
  EXPECT_TRUE(Has(log, " - Warning: The source column \"DOB\" for Row 3 contains an invalid date of \"31/02/2016\". "
                       "This field will be set to blank."));
  EXPECT_TRUE(Has(log, " - Note: There were 2 row(s) skipped because the source column mapped to the First_Name "
                       "field had a blank value."));
  EXPECT_EQ(Count("Imported"), 3);
  EXPECT_EQ(Table("select Filing_Name, First_Name, School_Name, Church_Name, Notes, Notes_2, Notes_3 from Imported "
                 "order by Filing_Name"),
            (std::vector<std::vector<std::string>>{{"Ng, Carl", "Carl", "", "", "Early", "", "Extra: Late"},
                                                   {"Ng, Dee", "Dee", "", "", "", "", ""},
                                                   {"Smith, Anna", "Anna", "Lincoln", "", "Notes: Likes crafts",
                                                    "Allergy Notes: Bees", ""}}));
  EXPECT_EQ(Value("select Birth_Date from Imported where First_Name = 'Carl'"), "");
  EXPECT_EQ(Value("select Birth_Date from Imported where First_Name = 'Dee'"), DateToStr(EncodeDate(2016, 5, 4)));
  EXPECT_EQ(Count("Person"), before.at("Person") + 3);
  // Her "Notes" column came after "Allergy Notes": it is labelled as well.
  EXPECT_EQ(Of("Anna", "Smith", "Notes"), "Notes: Likes crafts\r\nAllergy Notes: Bees");
}

TEST_F(DataImportRunTest, AValueTheStagingCannotTakeStopsTheRunAndTheFrameStillEnds) {
  Map("Payment_Amount", "Paid");
  const std::string path = Csv({{{"First", "Anna"}, {"Last", "Smith"}, {"Paid", "10"}},
                                {{"First", "Ben"}, {"Last", "Ray"}, {"Paid", "ten dollars"}}});
  const auto before = Counts();
  ui().Expect(Box::Warning("ten dollars").Regex());
  ui().Expect(Box::Error("ten dollars").Regex());
  TFormDataImportDlg& w = Run(path);
  const std::vector<std::string> log = Log(w);
  EXPECT_FALSE(Has(log, "Import Complete."));
  EXPECT_TRUE(log.back().rfind("Processing Ended: ", 0) == 0) << log.back();
  EXPECT_EQ(w.cxButtonClose->Caption(), "&Close");
  EXPECT_FALSE(w.cxProgressBar1->Visible());
  EXPECT_TRUE(w.AlreadyImported());
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "False");
  auto after = Counts();
  EXPECT_EQ(after.at("Imported"), 1);
  after["Imported"] = before.at("Imported");
  EXPECT_EQ(after, before);
}

// ---- members -----------------------------------------------------------------------------------------------------

TEST_F(DataImportRunTest, ANewRowMakesAHouseholdAndAMemberWithTheDefaults) {
  const std::string path = Csv({{{"First", "Zed"}, {"Last", "Quill"}, {"DOB", "6/1/2016"}, {"Gender", "m"}}});
  const auto before = Counts();
  Run(path);
  const auto after = Counts();
  EXPECT_EQ(after.at("Person"), before.at("Person") + 1);
  // One household more, and the fixture's household without members gone in
  // the orphan clean-up; the filing name is rebuilt from the members.
  EXPECT_EQ(after.at("Household"), before.at("Household") + 1 - 1);
  EXPECT_EQ(HouseholdOf("Zed", "Quill", "Filing_Name"), "Quill - Zed");
  EXPECT_EQ(HouseholdOf("Zed", "Quill", "Mailing_Name"), "Quill Family");
  EXPECT_EQ(HouseholdOf("Zed", "Quill", "Parent_Name"), "Mr and Mrs Quill");
  EXPECT_EQ(HouseholdOf("Zed", "Quill", "State"), "IL");
  EXPECT_EQ(Table("select Member_Type, Activity_Permission, Photo_Permission, Medical_Release, Travel_Permission, "
                 "Other_Permission, Has_Uniform, Registration_Current, Special_Needs, MedList_Print, Approved, "
                 "Training_Completed, Translation, Photos, IsCheckedOut, Filing_Name, Preferred_Name, Gender, Title, "
                 "Mailing_Name, BDate_Hidden, Status from Person where Last_Name = 'Quill'"),
            (std::vector<std::vector<std::string>>{{"Clubber", "No", "No", "No", "No", "No", "No", "No", "No", "No",
                                                    "No", "No", "KJV", "0", "False", "Quill, Zed", "Zed", "Male",
                                                    "Mr", "Zed Quill", DateToStr(EncodeDate(2000, 6, 1)),
                                                    "Active"}}));
  EXPECT_NE(Value("select Created from Person where Last_Name = 'Quill'"), "");
  EXPECT_EQ(Value("select Modified_By from Household h, Person p where p.Household_ID = h.Household_ID and "
                  "p.Last_Name = 'Quill'"),
            "100");
  EXPECT_EQ(Value("select Person_ID from Imported"), Of("Zed", "Quill", "Person_ID"));
  EXPECT_EQ(Value("select HH_Mailing_Name from Imported"), "Quill Family");
}

TEST_F(DataImportRunTest, MembersAreMatchedByNamesAndBirthDateAndKeepWhatTheFileDoesNotBring) {
  Existing(9301, "Anna", "Smith", "2015-03-09");
  Existing(9302, "Cora", "Blank", "");
  const std::string path = Csv({{{"First", "anna"}, {"Last", "SMITH"}, {"DOB", "3/9/2015"}},
                                {{"First", "Cora"}, {"Last", "blank"}}});
  const auto before = Counts();
  TFormDataImportDlg& w = Run(path, {false, false});
  EXPECT_EQ(Counts().at("Person"), before.at("Person"));
  // Less the fixture's household without members (the orphan clean-up).
  EXPECT_EQ(Counts().at("Household"), before.at("Household") - 1);
  // The matched members keep their preferred name, gender, status and
  // household names; the names take the file's spelling.
  EXPECT_EQ(Table("select Person_ID, First_Name, Last_Name, Preferred_Name, Gender, Status from Person where "
                 "Person_ID in (9301, 9302) order by Person_ID"),
            (std::vector<std::vector<std::string>>{{"9301", "anna", "SMITH", "Annie", "Female", "Visitor"},
                                                   {"9302", "Cora", "blank", "Annie", "Female", "Visitor"}}));
  EXPECT_EQ(Table("select Mailing_Name, Parent_Name, State from Household where Household_ID = 9101"),
            (std::vector<std::vector<std::string>>{{"The Smith Family", "Pat Smith", "WI"}}));
  // A second import of the file makes nobody new.
  Run(path, {false, false});
  EXPECT_EQ(Counts().at("Person"), before.at("Person"));
  (void)w;
}

TEST_F(DataImportRunTest, MemberFieldsFollowTheRulesOfEachValue) {
  for (const auto& [field, column] : std::vector<std::pair<std::string, std::string>>{
           {"Member_Type", "Type"}, {"Title", "Title"}, {"Allergies", "Allergies"}, {"Baptism_Date", "Baptised"},
           {"Bible_Translation", "Bible"}, {"Medical_Information", "Medical"}, {"Insurance_Company", "Insurer"},
           {"Policy_Number", "Policy"}, {"Notes", "Notes"}, {"Notes_2", "More"}})
    Map(field, column);
  Existing(9303, "Mia", "Med", "2014-01-02");
  Exec("update Person set Medical_Information = 'Asthma' where Person_ID = 9303");
  const std::string longNote(300, 'n');
  const std::string path = Csv({
      {{"First", "Al"}, {"Last", "Case"}, {"DOB", "2/29/2012"}, {"Gender", "MALE"}, {"Type", "leader"},
       {"Bible", "niv"}, {"Insurer", "Acme"}, {"Policy", "P-7"}},
      {{"First", "Bo"}, {"Last", "Case"}, {"Gender", "Male"}, {"Allergies", "Allergic to: Peanuts"},
       {"Bible", "Latin"}, {"Baptised", "5/5/2020"}},
      {{"First", "Cy"}, {"Last", "Case"}, {"Gender", "x"}, {"Title", "Dr"}, {"Grade", "Z9"}, {"DOB", "6/1/2016"}},
      {{"First", "Di"}, {"Last", "Case"}, {"Gender", "f"}, {"Notes", longNote}, {"More", longNote}},
      {{"First", "Mia"}, {"Last", "Med"}, {"DOB", "1/2/2014"}, {"Medical", "Diabetes"}},
  });
  TFormDataImportDlg& w = Run(path);
  struct Case {
    const char* first;
    const char* last;
    const char* field;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"Al", "Case", "Gender", "Male"},
      {"Al", "Case", "Member_Type", "Leader"},
      {"Al", "Case", "BDate_Hidden", DateToStr(EncodeDate(2000, 2, 29))},
      {"Al", "Case", "Translation", "NIV"},
      {"Al", "Case", "Insurance_Info", "Acme P-7"},
      {"Al", "Case", "Title", "Mr"},
      {"Bo", "Case", "Allergies", "peanuts"},
      {"Bo", "Case", "MedList_Print", "Yes"},
      {"Bo", "Case", "Christian", "Yes"},
      {"Bo", "Case", "Translation", "KJV"},
      {"Bo", "Case", "BDate_Hidden", ""},
      {"Cy", "Case", "Gender", ""},
      {"Cy", "Case", "Title", "Dr"},
      {"Cy", "Case", "Grade", TMemberLookups::GetGrade(EncodeDate(2016, 6, 1))},
      {"Cy", "Case", "Christian", ""},
      {"Di", "Case", "Gender", "Female"},
      {"Di", "Case", "Title", "Miss"},
      {"Di", "Case", "Notes", ("Notes: " + longNote + "\r\nMore: " + longNote).substr(0, 500)},
      {"Mia", "Med", "Medical_Information", "Asthma  " + DateToStr(UiNow()) + ": Diabetes"},
      {"Mia", "Med", "MedList_Print", "Yes"},
  };
  for (const Case& c : cases) EXPECT_EQ(Of(c.first, c.last, c.field), c.value) << c.first << " " << c.field;
  EXPECT_TRUE(Has(Log(w), " - Note: Notes of Case, Di was cut to 500 characters."));
}

TEST_F(DataImportRunTest, TheMailingNameTakesTheTitleWhenTheOptionSaysSo) {
  Map("Preferred_Name", "Goes By");
  const std::string path = Csv({{{"First", "Robert"}, {"Last", "Lee"}, {"Gender", "M"}, {"Goes By", "Bob"}}});
  for (const char* option : {"No", "Yes"}) {
    Exec(std::string("update \"Option\" set Use_Title_In_Mailing_Name = '") + option + "'");
    Exec("delete from Person where Last_Name = 'Lee'");
    Run(path);
    EXPECT_EQ(Of("Robert", "Lee", "Mailing_Name"), std::string(option) == "Yes" ? "Mr Bob Lee" : "Bob Lee");
  }
}

TEST_F(DataImportRunTest, TheStatusFollowsTheScenarioItsBoxAndTheMappedValue) {
  Map("Status", "Status");
  Existing(9304, "Old", "Timer", "2013-03-03");
  struct Case {
    bool online, checked;
    std::string staged;
    std::string newMember, matched;
  };
  const std::vector<Case> cases = {
      {false, true, "", "Active", "Active"},        {false, true, "prospect", "Prospect", "Prospect"},
      {false, false, "", "Inactive", "Visitor"},    {false, false, "Nonsense", "Inactive", "Visitor"},
      {true, true, "Prospect", "Active", "Active"}, {true, false, "archived", "Archived", "Archived"},
      {true, false, "", "Inactive", "Visitor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.online) + std::to_string(c.checked) + c.staged);
    Exec("update Person set Status = 'Visitor' where Person_ID = 9304");
    Exec("delete from Person where Last_Name = 'Newby'");
    Run(Csv({{{"First", "Nell"}, {"Last", "Newby"}, {"Status", c.staged}},
             {{"First", "Old"}, {"Last", "Timer"}, {"DOB", "3/3/2013"}, {"Status", c.staged}}}),
        {c.online, c.checked});
    EXPECT_EQ(Of("Nell", "Newby", "Status"), c.newMember);
    EXPECT_EQ(Of("Old", "Timer", "Status"), c.matched);
  }
}

// ---- clubs and roles ---------------------------------------------------------------------------------------------

TEST_F(DataImportRunTest, ClubsGiveRolesTeamsAndSessionRows) {
  Map("Club_Name", "Club");
  Map("Team_Name", "Team");
  const std::string year = "2026-2027";
  ASSERT_EQ(Count("Gen_Club_Name where Club_Year = '" + year + "' and Club_Name in ('Sparks', 'T&T')"), 2);
  Exec("delete from Gen_Club_Team_Name where Team_Name = 'Eagles'");
  const int32_t moved = Existing(9305, "Sam", "Spark", "2019-04-04");
  Main().CreateRole(moved, year, "Sparks", "Clubber", true);
  Main().CreateSessionPointRecords(moved, "Sparks", "Clubber");
  const int32_t kept = Existing(9306, "Kit", "Kept", "");
  Exec("update Person set Gender = NULL, Grade = NULL where Person_ID = 9306");
  Main().CreateRole(kept, year, "Sparks", "Clubber", true);
  Main().CreateSessionPointRecords(kept, "Sparks", "Clubber");
  const int keptSessions = Count("Person_Session where Person_ID = 9306");
  const std::string sparksDates = "Club_Session where Club_Year = '" + year + "' and Club_Name = 'Sparks' and IsClubDate = True";
  const std::string path = Csv({
      {{"First", "Eve"}, {"Last", "Eagle"}, {"DOB", "5/5/2019"}, {"Club", "Sparks"}, {"Team", "Eagles"}},
      {{"First", "Fay"}, {"Last", "Eagle"}, {"DOB", "6/6/2019"}, {"Club", "Sparks"}, {"Team", "Eagles"}},
      {{"First", "Gus"}, {"Last", "Nowhere"}, {"Club", "Atlantis"}},
      {{"First", "Sam"}, {"Last", "Spark"}, {"DOB", "4/4/2019"}, {"Club", "T&T"}},
      {{"First", "Kit"}, {"Last", "Kept"}},
  });
  TFormDataImportDlg& w = Run(path);
  const std::string eve = Of("Eve", "Eagle", "Person_ID");
  EXPECT_EQ(Table("select Club_Name, Role_Name, Team_Name, IsPrimary from Role where Person_ID = " + eve),
            (std::vector<std::vector<std::string>>{{"Sparks", "Clubber", "Eagles", "True"}}));
  EXPECT_EQ(Count("Person_Session where Person_ID = " + eve + " and Club_Name = 'Sparks'"), Count(sparksDates));
  EXPECT_GT(Count(sparksDates), 0);
  EXPECT_EQ(Count("Gen_Club_Team_Name where Club_Year = '" + year + "' and Club_Name = 'Sparks' and Team_Name = 'Eagles'"), 1);
  // An unknown club takes the assignment of the grade and gender: here none.
  EXPECT_EQ(Count("Role where Person_ID = " + Of("Gus", "Nowhere", "Person_ID")), 0);
  EXPECT_TRUE(Has(Log(w), "  - Gus Nowhere does not have a valid Club Name assigned, therefore no attendance records "
                          "were created."));
  // A member moved to T&T: his role and his rows from T&T's first date.
  EXPECT_EQ(Value("select Club_Name from Role where Person_ID = 9305 and IsPrimary = True"), "T&T");
  const TDateTime first = TClubCalendarRoutines::GetFirstDateInClubYearForClub(year, "T&T");
  EXPECT_EQ(Count("Person_Session where Person_ID = 9305 and Club_Name = 'Sparks' and Session_Date >= '" +
                  IsoDate(first) + "'"),
            0);
  EXPECT_GT(Count("Person_Session where Person_ID = 9305 and Club_Name = 'T&T'"), 0);
  EXPECT_EQ(Value("select Club_Name from Role where Person_ID = 9306 and IsPrimary = True"), "Sparks");
  EXPECT_EQ(Count("Person_Session where Person_ID = 9306"), keptSessions);
}

TEST_F(DataImportRunTest, AnInvalidClubTakesTheAssignmentOfTheGradeAndGender) {
  Map("Club_Name", "Club");
  const std::string year = "2026-2027";
  const std::vector<std::vector<std::string>> assignment =
      Table("select Grade, Gender, Club_Name from Gen_Club_Assignment where Club_Year = '" + year + "'");
  ASSERT_FALSE(assignment.empty());
  const std::string path = Csv({{{"First", "Hal"}, {"Last", "Grade"}, {"Grade", assignment[0][0]},
                                 {"Gender", assignment[0][1]}, {"Club", "Nonesuch"}}});
  Run(path);
  EXPECT_EQ(Value("select Club_Name from Role where Person_ID = " + Of("Hal", "Grade", "Person_ID")),
            TAttendanceCounts::GetClubAssignment(assignment[0][0], assignment[0][1], year));
  EXPECT_EQ(Value("select Club_Name from Imported"), TAttendanceCounts::GetClubAssignment(assignment[0][0], assignment[0][1], year));
}

// ---- registration ------------------------------------------------------------------------------------------------

TEST_F(DataImportRunTest, RegistrationFollowsTheScenarioAndItsDates) {
  Map("Registration_Date", "Registered");
  Existing(9307, "Reg", "Kept", "2015-01-01");
  Exec("update Person set Registration_Current = 'No', Registration_Date = '2025-09-01' where Person_ID = 9307");
  const std::vector<TRow> rows = {
      {{"First", "Late"}, {"Last", "Reg"}, {"Registered", "9/10/2026"}},
      {{"First", "Early"}, {"Last", "Reg"}, {"Registered", "9/1/2026"}},
      {{"First", "Reg"}, {"Last", "Kept"}, {"DOB", "1/1/2015"}},
  };
  struct Case {
    const char* name;
    TOptions options;
    std::vector<std::vector<std::string>> expected;  // Early, Late, Kept: current, date, status
  };
  const std::string d0901 = DateToStr(EncodeDate(2026, 9, 1)), d0910 = DateToStr(EncodeDate(2026, 9, 10)),
                    d1001 = DateToStr(EncodeDate(2026, 10, 1)), old = DateToStr(EncodeDate(2025, 9, 1));
  // The first case's window is new: its date box of Online Registration is
  // empty.
  const std::vector<Case> cases = {
      {"online with the mapped date and an empty date box",
       {true, true},
       {{"Yes", d0901, "Active"}, {"Yes", d0910, "Active"}, {"Yes", DateToStr(CurrentClubDate()), "Active"}}},
      {"initial data load from 9/9/2026",
       {false, true, "9/9/2026"},
       {{"No", d0901, "Active"}, {"Yes", d0910, "Active"}, {"No", old, "Active"}}},
      {"online with a given date",
       {true, true, "10/1/2026", true},
       {{"Yes", d1001, "Active"}, {"Yes", d1001, "Active"}, {"Yes", d1001, "Active"}}},
      {"online with its box clear",
       {true, false},
       {{"No", "", "Inactive"}, {"No", "", "Inactive"}, {"No", old, "Visitor"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("delete from Person where Last_Name = 'Reg'");
    Exec("update Person set Registration_Current = 'No', Registration_Date = '2025-09-01', Status = 'Visitor' where "
         "Person_ID = 9307");
    Run(Csv(rows), c.options);
    std::vector<std::vector<std::string>> expected = c.expected;
    for (size_t i = 0; i < expected.size(); ++i) expected[i].insert(expected[i].begin(), i == 0 ? "Early" : i == 1 ? "Late" : "Reg");
    EXPECT_EQ(Table("select First_Name, Registration_Current, Registration_Date, Status from Person where Last_Name "
                    "in ('Reg', 'Kept') order by First_Name"),
              expected);
  }
}

// ---- households --------------------------------------------------------------------------------------------------

TEST_F(DataImportRunTest, HouseholdsTakeParentsAddressAndDefaults) {
  Map("Parent1_Names", "");
  Map("Parent1_First_Name", "P1 First");
  Map("Parent1_Last_Name", "P1 Last");
  Map("Parent2_Names", "Parent2");
  Exec("delete from Default_CSZ where Postal_Code = '62701'");
  Exec("insert into Default_CSZ (City, State, Postal_Code) values ('Springfield', 'IL', '62701')");
  const std::string path = Csv({
      {{"First", "Ann"}, {"Last", "House"}, {"P1 First", " Joe "}, {"P1 Last", "House"}, {"Parent2", "Jill House"},
       {"Address", " 1 Main St "}, {"Zip", "62701"}},
      {{"First", "Bea"}, {"Last", "Solo"}, {"City", "Salem"}, {"Zip", "62701"}},
  });
  Run(path);
  EXPECT_EQ(Table("select p.Last_Name, Parent_Name, Address_Line1, City, Postal_Code, State from Household h, Person p where "
                 "p.Household_ID = h.Household_ID and p.Last_Name in ('House', 'Solo') order by p.Last_Name"),
            (std::vector<std::vector<std::string>>{{"House", "Joe House / Jill House", "1 Main St", "Springfield", "62701", "IL"},
                                                   {"Solo", "Mr and Mrs Solo", "", "Salem", "62701", "IL"}}));
  EXPECT_EQ(Value("select Parent1_Names from Imported where Last_Name = 'House'"), "Joe House");
}

TEST_F(DataImportRunTest, AMissingHouseholdIsReportedAndTheNextRowsGoOn) {
  Existing(9308, "Lost", "Home", "2015-02-02");
  Exec("delete from Household where Household_ID = 9108");
  const std::string path = Csv({{{"First", "Lost"}, {"Last", "Home"}, {"DOB", "2/2/2015"}},
                                {{"First", "Next"}, {"Last", "Row"}}});
  const std::string text = "ImportHouseholdData could not locate the expected Household for Home, Lost using "
                           "Household_ID = 9108.  Do not trust this import. Contact Tech Support.";
  ui().Expect(Box::Error(text));
  TFormDataImportDlg& w = Run(path);
  EXPECT_TRUE(Has(Log(w), text));
  EXPECT_EQ(Count("Person where Last_Name = 'Row'"), 1);
  EXPECT_TRUE(Has(Log(w), "Import Complete."));
}

// ---- payments ----------------------------------------------------------------------------------------------------

TEST_F(DataImportRunTest, PaymentsAreMadeOnceWithTheirFallbacks) {
  for (const auto& [field, column] : std::vector<std::pair<std::string, std::string>>{
           {"Payment_Amount", "Paid"}, {"Payment_Date", "Paid On"}, {"Payment_Type", "How"},
           {"Payment_Reference", "Ref"}, {"Payment_Payor", "Payor"}, {"Registration_Date", "Registered"}})
    Map(field, column);
  const std::string path = Csv({
      {{"First", "A"}, {"Last", "Zero"}, {"Paid", "0"}},
      {{"First", "B"}, {"Last", "Empty"}},
      {{"First", "C"}, {"Last", "Cent"}, {"Paid", "0.01"}, {"How", "check"}, {"Paid On", "9/5/2026"},
       {"Registered", "9/1/2026"}, {"Payor", "Uncle C"}, {"Ref", "1001"}},
      {{"First", "D"}, {"Last", "Barter"}, {"Paid", "35"}, {"How", "Barter"}, {"Registered", "9/2/2026"},
       {"Parent1", "Dad D"}},
      {{"First", "E"}, {"Last", "Dated"}, {"Paid", "12.50"}},
  });
  const auto before = Counts();
  Run(path, {true, true, "10/3/2026", true});
  EXPECT_EQ(Counts().at("Payment"), before.at("Payment") + 3);
  EXPECT_EQ(Table("select p.Type, p.Date_Received, p.Payor, p.Amount, p.Unapplied_Amt, p.Reference, p.Club_Year from "
                 "Payment p, Person m where p.Person_ID = m.Person_ID and m.Last_Name in ('Cent', 'Barter', 'Dated') "
                 "order by p.Amount"),
            (std::vector<std::vector<std::string>>{
                {"Check", DateToStr(EncodeDate(2026, 9, 5)), "Uncle C", "0.01", "0.01", "1001", "2026-2027"},
                {"<unknown>", DateToStr(EncodeDate(2026, 10, 3)), "", "12.5", "12.5", "", "2026-2027"},
                {"<unknown>", DateToStr(EncodeDate(2026, 10, 3)), "Dad D", "35", "35", "", "2026-2027"}}));
  // The file again: no payment twice.
  TFormDataImportDlg& w = Run(path, {true, true, "10/3/2026", true});
  EXPECT_EQ(Counts().at("Payment"), before.at("Payment") + 3);
  EXPECT_TRUE(Has(Log(w), " - Note: The payment of " + MoneyText(Currency::FromScaled(100)) + " on " +
                              DateToStr(EncodeDate(2026, 9, 5)) + " for Cent, C already exists and was not imported again."));
}

TEST_F(DataImportRunTest, APaymentDateFallsBackToTheRegistrationDateAndTheCurrentClubDate) {
  Map("Payment_Amount", "Paid");
  Map("Registration_Date", "Registered");
  const std::string path = Csv({{{"First", "R"}, {"Last", "Regdate"}, {"Paid", "5"}, {"Registered", "9/2/2026"}},
                                {{"First", "N"}, {"Last", "Nodate"}, {"Paid", "5"}}});
  Run(path, {true, false});
  EXPECT_EQ(Table("select m.Last_Name, p.Date_Received from Payment p, Person m where p.Person_ID = m.Person_ID and "
                 "m.Last_Name in ('Regdate', 'Nodate') order by m.Last_Name"),
            (std::vector<std::vector<std::string>>{{"Nodate", DateToStr(CurrentClubDate())},
                                                   {"Regdate", DateToStr(EncodeDate(2026, 9, 2))}}));
}

// ---- the lock rule ----------------------------------------------------------------------------------------------

TEST_F(DataImportRunTest, ARowOfALockedMemberChangesNoneOfHisRows) {
  Map("Payment_Amount", "Paid");
  Map("Club_Name", "Club");
  struct Case {
    const char* name;
    bool primary;
    bool checkedOut;
    bool locked;
  };
  const std::vector<Case> cases = {
      {"primary, checked out", true, true, true},
      {"secondary, not checked out", false, false, true},
      {"secondary, checked out there", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("delete from Person where Last_Name in ('Lock', 'Fresh')");
    Exec("delete from Household where Household_ID = 9109");
    Existing(9309, "Lou", "Lock", "2015-05-05");
    Exec(std::string("update Person set IsCheckedOut = ") + (c.checkedOut ? "True, Checkout_Key = 7" : "False") +
         " where Person_ID = 9309");
    SetIsPrimaryDatabase(c.primary);
    Main().SecondaryDBCheckout_Key = c.primary ? 0 : 7;
    const auto person = Table("select * from Person where Person_ID = 9309");
    const auto household = Table("select * from Household where Household_ID = 9109");
    const int payments = Count("Payment"), roles = Count("Role where Person_ID = 9309");
    const std::string path = Csv({{{"First", "Lou"}, {"Last", "Lock"}, {"DOB", "5/5/2015"}, {"Paid", "10"},
                                   {"Club", "Sparks"}, {"Gender", "Male"}},
                                  {{"First", "Fay"}, {"Last", "Fresh"}, {"Paid", "5"}}});
    TFormDataImportDlg& w = Run(path);
    const bool noted = Has(Log(w), " - Note: Lock, Lou is locked (check-out rule), so this row was not imported.");
    EXPECT_EQ(noted, c.locked);
    if (c.locked) {
      EXPECT_EQ(Table("select * from Person where Person_ID = 9309"), person);
      EXPECT_EQ(Table("select * from Household where Household_ID = 9109"), household);
      EXPECT_EQ(Count("Role where Person_ID = 9309"), roles);
      EXPECT_EQ(Count("Person_Session where Person_ID = 9309"), 0);
      EXPECT_EQ(Count("Payment"), payments + 1);
      EXPECT_EQ(Value("select Person_ID from Imported where Last_Name = 'Lock'"), "");
      EXPECT_EQ(Value("select Household_ID from Imported where Last_Name = 'Lock'"), "");
    } else {
      EXPECT_EQ(Of("Lou", "Lock", "Gender"), "Male");
      EXPECT_EQ(Count("Payment"), payments + 2);
    }
    EXPECT_EQ(Table("select IsCheckedOut, Checkout_Key from Person where Last_Name = 'Fresh'"),
              (std::vector<std::vector<std::string>>{{c.primary ? "False" : "True", c.primary ? "" : "7"}}));
    ASSERT_TRUE(ui().Click(w.cxButtonClose));
    ui().Pump();
  }
}

// ---- the log ------------------------------------------------------------------------------------------------------

TEST_F(DataImportRunTest, TheLogIsSavedWithItsDatedNameAndPrintedOverItsPages) {
  std::vector<TRow> rows;
  for (int i = 0; i < 25; ++i) rows.push_back({{"First", "M" + std::to_string(100 + i)}, {"Last", "Many"}});
  TFormDataImportDlg& w = Run(Csv(rows));
  const std::vector<std::string> log = Log(w);
  const std::string saved = Dir().File("saved.txt");
  ui().Expect(FileSave("Save the log file as")).Answer(saved);
  ASSERT_TRUE(ui().Click(w.cxButtonSaveTheLog));
  EXPECT_EQ(ui().LastFileDialog().fileName, "KS Database Import Log " + DateTextForFileNames(UiNow()) + ".txt");
  std::ifstream in(saved, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string expected;
  for (const std::string& l : log) expected += l + "\r\n";
  EXPECT_EQ(text.str(), expected);
  TPageModel pages;
  ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& preview, TUiDriver&) {
    pages = preview.Model();
    preview.SetModalResult(mrOk);
  });
  ASSERT_TRUE(ui().Click(w.cxButtonPrintTheLog));
  ASSERT_EQ(pages.Pages.size(), 2u);
  size_t next = 0;
  bool title = false, footer = false;
  for (const TPageItem& item : pages.Pages[0].Items) {
    if (item.Kind != TPageItemKind::Text) continue;
    title = title || item.Text == "Keystead Database Import Log";
    footer = footer || item.Text == "Page 1 of 2";
  }
  // Every non-blank line once, in order.
  std::vector<std::string> lines;
  for (const std::string& l : log)
    if (!Trim(l).empty()) lines.push_back(l);
  for (const auto& page : pages.Pages)
    for (const TPageItem& item : page.Items)
      if (item.Kind == TPageItemKind::Text && next < lines.size() && Trim(item.Text) == Trim(lines[next])) ++next;
  EXPECT_TRUE(title);
  EXPECT_TRUE(footer);
  EXPECT_EQ(next, lines.size());
}

// ---- a failure in the row pass -----------------------------------------------------------------------------------

TEST_F(DataImportRunTest, AFailingRowEndsThePassWithTheRowsBeforeItWritten) {
  Map("Payment_Amount", "Paid");
  Existing(9310, "Dora", "Held", "2015-06-06");
  const std::string path = Csv({{{"First", "Al"}, {"Last", "Fail"}, {"Paid", "1"}},
                                {{"First", "Bo"}, {"Last", "Fail"}, {"Paid", "1"}},
                                {{"First", "Cy"}, {"Last", "Fail"}, {"Paid", "1"}},
                                {{"First", "Dora"}, {"Last", "Held"}, {"DOB", "6/6/2015"}, {"Paid", "1"}},
                                {{"First", "Eve"}, {"Last", "Later"}, {"Paid", "1"}}});
  const auto before = Counts();
  kstest::ChildProcess holder("import_person_holder", {DataFolder(), "9310"});
  ASSERT_EQ(holder.ReadLine(), "ready");
  TFormDataImportDlg& w = Run(path);
  holder.Send("go");
  holder.Wait();
  const std::vector<std::string> log = Log(w);
  const auto failure = std::find_if(log.begin(), log.end(), [](const std::string& l) {
    return l.rfind("Procedure MoveDataToDestinationTables encountered an error: ", 0) == 0;
  });
  ASSERT_NE(failure, log.end());
  EXPECT_EQ(*(failure - 1), "- Held, Dora");
  EXPECT_FALSE(Has(log, "- Later, Eve"));
  EXPECT_FALSE(Has(log, "Import Complete."));
  EXPECT_FALSE(Has(log, "Now grouping persons with the same Address_Line1 and Postal_Code into the same Household..."));
  EXPECT_TRUE(log.back().rfind("Processing Ended: ", 0) == 0);
  const auto after = Counts();
  EXPECT_EQ(after.at("Person"), before.at("Person") + 3);
  EXPECT_EQ(after.at("Household"), before.at("Household") + 3);
  EXPECT_EQ(after.at("Payment"), before.at("Payment") + 3);
  EXPECT_EQ(Count("Person where Last_Name = 'Later'"), 0);
  EXPECT_EQ(Of("Dora", "Held", "Status"), "Visitor");
}

}  // namespace
}  // namespace kstest::foundation
