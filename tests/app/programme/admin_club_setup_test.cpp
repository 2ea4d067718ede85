// The administration window's Club Setup tab over a copy of the starting
// folder: the filters of its sub-tabs, the captions, the rules of a club's
// row, renames and deletes of clubs, the club assignments and the move of
// their members, the calendar's offering funds, the dialogs it opens and
// the grids it prints.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/formexportdlg.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/programme/add_new_club_dialog.h"
#include "app/programme/admin_window.h"
#include "app/programme/club_date_changes_dialog.h"
#include "app/programme/copy_themes_dialog.h"
#include "app/programme/merge_clubs_dialog.h"
#include "platform/report/preview.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"
#include "tests/app/main/business_fixture.h"

namespace ks {
namespace {

using kstest::foundation::Cur;
using kstest::foundation::Day;

// The main window's routines with a minute timer the test can watch.
class TTimerRoutines : public TMainWindowRoutines {
 public:
  void SetMinuteTimerEnabled(bool Value) override {
    if (!Value) ++Stops;
    Running = Value;
  }
  bool Running = true;
  int Stops = 0;
};

class ClubSetupTest : public kstest::foundation::BusinessTest {
 protected:
  std::string SourceDataFolder() override { return kstest::foundation::StartingDataFolder(); }
  void SetUp() override {
    BusinessTest::SetUp();
    SetIsPrimaryDatabase(true);
    FManager = std::make_unique<TFormManager>();
    SetFormManager(FManager.get());
    // A club year before the current one, with a Sparks club and roles.
    if (Count("Gen_Club_Year where Club_Year = '2025-2026'") == 0)
      Exec("insert into Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval) values ('2025-2026', 0, 7)");
    if (Count("Gen_Club_Year where Club_Year = '2027-2028'") == 0)
      Exec("insert into Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval) values ('2027-2028', 2, 7)");
    Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Base_Club, Club_Status, Meeting_Day, Logical_Order) values "
         "('2025-2026', 'Sparks', 'Sparks', 'Active', 'Wednesday', 3)");
    Exec("insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, Meeting_Day, IsClubDate) values "
         "('2025-2026', 'Sparks', '2025-11-12', 10, 'Wednesday', True)");
    // A year of dates without clubs.
    Exec("insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, Meeting_Day, IsClubDate) values "
         "('2027-2028', 'Sparks', '2027-11-10', 10, 'Wednesday', True)");
    // An inactive club, a club whose name has an apostrophe, a date without
    // a club year.
    Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Base_Club, Club_Status, Meeting_Day, Logical_Order) values "
         "('2026-2027', 'Old Timers', 'Adult', 'Inactive', 'Sunday', 40)");
    Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Base_Club, Club_Status, Meeting_Day, Logical_Order) values "
         "('2026-2027', 'Kids'' Club', 'Sparks', 'Active', 'Friday', 41)");
    for (const char* date : {"2026-11-13", "2026-11-20"})
      Exec(std::string("insert into Club_Session (Club_Year, Club_Name, Session_Date, Meeting_Day, IsClubDate) values "
                       "('2026-2027', 'Kids'' Club', '") +
           date + "', 'Friday', False)");
    Exec("insert into Club_Session (Club_Name, Session_Date, IsClubDate) values ('Sparks', '2026-08-01', False)");
  }
  void TearDown() override {
    delete FAdmin;
    FAdmin = nullptr;
    SetFormManager(nullptr);
    FManager.reset();
    BusinessTest::TearDown();
  }
  TFormAdmin& Admin() {
    if (FAdmin == nullptr) FAdmin = MakeForm<TFormAdmin>(Application);
    return *FAdmin;
  }
  // The Club Setup tab shown, on its sub-tab.
  TFormAdmin& Page(const std::string& aCaption) {
    TFormAdmin& a = Admin();
    if (a.cxPageControlAdmin->ActivePage() != a.TabSheetClubSetup) ui().Select(a.cxPageControlAdmin, "Club Setup");
    if (a.cxPageControlClubSetup->ActivePage()->Caption() != aCaption) ui().Select(a.cxPageControlClubSetup, aCaption);
    return a;
  }
  // The rows a dataset shows, as "a,b|c,d" of the fields.
  static std::string Shown(TDataSet* aDataSet, const std::vector<std::string>& aFields) {
    std::string out;
    for (aDataSet->First(); !aDataSet->Eof(); aDataSet->Next()) {
      if (!out.empty()) out += "|";
      for (size_t i = 0; i < aFields.size(); ++i) out += (i ? "," : "") + aDataSet->FieldByName(aFields[i])->AsString();
    }
    aDataSet->First();
    return out;
  }
  static int ShownCount(TDataSet* aDataSet) {
    int n = 0;
    for (aDataSet->First(); !aDataSet->Eof(); aDataSet->Next()) ++n;
    aDataSet->First();
    return n;
  }
  // Edits the club's row of the club year through the window's table.
  void EditClub(const std::string& aClub, const std::string& aYear,
                const std::vector<std::pair<std::string, std::string>>& aValues) {
    ksdb::TKSDBTable& t = *Admin().tblGen_Club_Name;
    ASSERT_TRUE(t.Locate("Club_Name;Club_Year", VarArrayOf({Variant(aClub), Variant(aYear)}), {})) << aClub;
    t.Edit();
    for (const auto& [field, value] : aValues) t.FieldByName(field)->SetAsString(value);
    try {
      t.Post();
    } catch (const EAbort&) {
    }
  }
  // A session row of the member on the club's date.
  void SessionRow(int32_t aPerson, const std::string& aYear, const std::string& aClub, const std::string& aDate) {
    const std::string session = Value("select Session_ID from Club_Session where Club_Year = '" + aYear +
                                      "' and Club_Name = '" + aClub + "' and Session_Date = '" + aDate + "'");
    ASSERT_FALSE(session.empty()) << aClub << " " << aDate;
    Exec("insert into Person_Session (Person_ID, Session_ID, Person_Status, Club_Year, Club_Name, Session_Date) "
         "values (" + std::to_string(aPerson) + ", " + session + ", 'Active', '" + aYear + "', '" + aClub + "', '" +
         aDate + "')");
  }
  std::string Club(const std::string& aFields, const std::string& aClub, const std::string& aYear = "2026-2027") {
    return Rows("select " + aFields + " from Gen_Club_Name where Club_Name = '" + aClub + "' and Club_Year = '" + aYear +
                "'");
  }

  std::unique_ptr<TFormManager> FManager;
  TFormAdmin* FAdmin = nullptr;
};

TEST_F(ClubSetupTest, EachFilterShowsItsRowsAndLeavesTheMinuteTimerRunning) {
  TTimerRoutines timer;
  TFormAdmin& a = Page("Club Names, Logos, Dues and Points");
  struct Case {
    const char* Page;
    TComboBox* TFormAdmin::* First;
    const char* FirstText;
    TComboBox* TFormAdmin::* Second;  // null: none
    const char* SecondText;
    TDataSet* Set;
    std::string Expected;  // the count of rows the query gives
  };
  const std::string activeClubs = "Gen_Club_Name where Club_Year = '2026-2027' and Club_Status = 'Active'";
  const Case cases[] = {
      {"Club Names, Logos, Dues and Points", &TFormAdmin::dxBarComboClubNamesClubYear, "2026-2027",
       &TFormAdmin::dxBarComboClubStatus, "Active", a.tblGen_Club_Name, activeClubs},
      {"Club Names, Logos, Dues and Points", &TFormAdmin::dxBarComboClubNamesClubYear, "2026-2027",
       &TFormAdmin::dxBarComboClubStatus, "(All)", a.tblGen_Club_Name, "Gen_Club_Name where Club_Year = '2026-2027'"},
      {"Club Names, Logos, Dues and Points", &TFormAdmin::dxBarComboClubNamesClubYear, "2025-2026",
       &TFormAdmin::dxBarComboClubStatus, "Active", a.tblGen_Club_Name, "Gen_Club_Name where Club_Year = '2025-2026'"},
      {"Club Names, Logos, Dues and Points", &TFormAdmin::dxBarComboClubNamesClubYear, "2027-2028",
       &TFormAdmin::dxBarComboClubStatus, "(All)", a.tblGen_Club_Name, "Gen_Club_Name where Club_Year = '2027-2028'"},
      {"Club Calendars", &TFormAdmin::dxBarComboClubCalendarsClubYear, "(All)", &TFormAdmin::dxBarComboCalendarClubNames,
       "(All)", a.tblClub_Session, "Club_Session"},
      {"Club Calendars", &TFormAdmin::dxBarComboClubCalendarsClubYear, "2026-2027",
       &TFormAdmin::dxBarComboCalendarClubNames, "Sparks", a.tblClub_Session,
       "Club_Session where Club_Year = '2026-2027' and Club_Name = 'Sparks'"},
      {"Club Calendars", &TFormAdmin::dxBarComboClubCalendarsClubYear, "2026-2027",
       &TFormAdmin::dxBarComboCalendarClubNames, "Kids' Club", a.tblClub_Session,
       "Club_Session where Club_Year = '2026-2027' and Club_Name = 'Kids'' Club'"},
      {"Club Assignments", &TFormAdmin::dxBarComboClubAssignmentsClubYear, "2026-2027", nullptr, "",
       a.tblGen_Club_Assignment, "Gen_Club_Assignment where Club_Year = '2026-2027'"},
      {"Club Assignments", &TFormAdmin::dxBarComboClubAssignmentsClubYear, "2025-2026", nullptr, "",
       a.tblGen_Club_Assignment, "Gen_Club_Assignment where Club_Year = '2025-2026'"},
      {"Team Names", &TFormAdmin::dxBarComboTeamNamesClubYear, "2026-2027", nullptr, "", a.tblGen_Club_Team_Name,
       "Gen_Club_Team_Name where Club_Year = '2026-2027'"},
      {"Team Names", &TFormAdmin::dxBarComboTeamNamesClubYear, "(All)", nullptr, "", a.tblGen_Club_Team_Name,
       "Gen_Club_Team_Name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Page) + " " + c.FirstText + " " + c.SecondText);
    Page(c.Page);
    ASSERT_TRUE(ui().Select(a.*c.First, c.FirstText));
    if (c.Second != nullptr) ASSERT_TRUE(ui().Select(a.*c.Second, c.SecondText));
    EXPECT_EQ(ShownCount(c.Set), Count(c.Expected));
    EXPECT_TRUE(timer.Running);
    if (c.Set == a.tblGen_Club_Name) EXPECT_EQ(a.cxGridClubNames->Visible(), Count(c.Expected) > 0);
  }
  EXPECT_GT(timer.Stops, 8);
  EXPECT_EQ(Count("Gen_Club_Name where Club_Year = '2026-2027' and Club_Status = 'Inactive'"), 1);
  EXPECT_EQ(Count("Club_Session where Club_Year is null"), 1);
  EXPECT_EQ(Count("Club_Session where Club_Name = 'Kids'' Club'"), 2);
  delete FAdmin;
  FAdmin = nullptr;
}

TEST_F(ClubSetupTest, TheRowsAreCaptionedByTheMeetingIntervalAndTheCustomNames) {
  struct Case {
    int Interval;
    const char* Weekly;
    const char* Annual;
  };
  const Case cases[] = {{7, "Weekly Dues Amount", "Annual Dues Amount"},
                        {1, "Daily Dues Amount", "Total Dues Amount"},
                        {3, "<Meeting_Interval Undefined>", "<Meeting_Interval Undefined>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Interval);
    Main().Current_Meeting_Interval = c.Interval;
    TFormAdmin& a = Page("Club Names, Logos, Dues and Points");
    EXPECT_EQ(a.cardDues_Amt->Caption, c.Weekly);
    EXPECT_EQ(a.cardDues_Amt_Annual->Caption, c.Annual);
    ui().Select(a.cxPageControlClubSetup, "Team Names");
  }
  Main().Current_Meeting_Interval = 7;
  // The calendar's year names the meeting mode of the weeks.
  Main().Current_Meeting_Mode = "Day";
  TFormAdmin& a = Page("Club Calendars");
  ui().Select(a.dxBarComboClubCalendarsClubYear, "(All)");
  EXPECT_EQ(a.cardSession_Count->Caption, "Number of Days");
  EXPECT_EQ(a.colCalendarWeek_Number->Caption, "Day");
  Main().Current_Meeting_Mode = "Week";
  const auto display = [this](const char* f) {
    return Value(std::string("select Display_Name from Custom_Field where Field_Name = '") + f + "'");
  };
  EXPECT_EQ(a.cardCustom_Chkbox1_Pts->Caption, "Pts for " + display("Custom_Chkbox1") + " *");
  EXPECT_EQ(a.cardCustom_Chkbox2_Pts->Caption, "Pts for " + display("Custom_Chkbox2") + " *");
  EXPECT_EQ(a.cardSS_Attend_Pts->Caption, "Pts for attending " + display("SS_Attend") + " *");
}

TEST_F(ClubSetupTest, ASavedDisplayNameReachesTheClubRowsAndAnEmptyOneIsRefused) {
  RegisterAdminWindow();
  FManager->OpenAdminForm();
  auto* a = dynamic_cast<TFormAdmin*>(FManager->FormAdmin());
  ASSERT_NE(a, nullptr);
  ui().Select(a->cxPageControlAdmin, "Club Setup");
  ui().Select(a->cxPageControlClubSetup, "Custom Fields");
  ksdb::TKSDBTable& t = *DM1()->tblCustom_Field;
  ASSERT_TRUE(t.Locate("Field_Name", Variant(std::string("Custom_Chkbox1")), {}));
  t.Edit();
  t.FieldByName("Display_Name")->SetAsString("Scripture");
  t.Post();
  EXPECT_EQ(a->cardCustom_Chkbox1_Pts->Caption, "Pts for Scripture *");
  ui().Expect(Box::Error("The Display Name is required."));
  t.Edit();
  t.FieldByName("Display_Name")->SetAsString("");
  EXPECT_THROW(t.Post(), EAbort);
  EXPECT_EQ(Value("select Display_Name from Custom_Field where Field_Name = 'Custom_Chkbox1'"), "Scripture");
}

TEST_F(ClubSetupTest, AClubRowFollowsTheRulesOfDuesAndPoints) {
  Exec("update Option set DuesAreCollected = True");
  Exec("update Gen_Club_Name set Session_Count = 30, Attendance_Pts = 10 where Club_Name = 'Sparks' and Club_Year = '2026-2027'");
  Page("Club Names, Logos, Dues and Points");
  const std::string fields = "Club_Name, Dues_Amt, Dues_Amt_Annual, Attendance_Pts";
  struct Case {
    std::vector<std::pair<std::string, std::string>> Values;
    std::vector<Box> Boxes;
    std::string Stored;  // empty: as before
  };
  const Case cases[] = {
      {{{"Club_Name", ""}}, {Box::Error("A Club Name is required.")}, ""},
      {{{"Dues_Amt", "0"}, {"Dues_Amt_Annual", "25"}},
       {Box::Information("Important! If you have an Annual Dues Amount, you must enter a Weekly Dues Amount for this "
                         "Sparks club, even if you will be collecting in a single payment.")},
       ""},
      {{{"Dues_Amt", "1"}, {"Dues_Amt_Annual", "0"}}, {}, "Sparks,1,30,10"},
      {{{"Dues_Amt", "0.004"}, {"Dues_Amt_Annual", "12"}}, {}, "Sparks,0,12,10"},
      {{{"Dues_Amt", "-2"}, {"Dues_Amt_Annual", "12"}}, {}, "Sparks,0,12,10"},
      {{{"Dues_Amt", "1.5"}, {"Attendance_Pts", "150"}},
       {Box::Warning("Warning: One or more categories have a point value > 100.").Prefix()},
       "Sparks,1.5,12,150"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Values.front().first + "=" + c.Values.front().second);
    const std::string before = Club(fields, "Sparks");
    for (const Box& b : c.Boxes) ui().Expect(b);
    EditClub("Sparks", "2026-2027", c.Values);
    EXPECT_EQ(Admin().tblGen_Club_Name->State(), dsBrowse);
    EXPECT_EQ(Club(fields, "Sparks"), c.Stored.empty() ? before : c.Stored);
  }
  EXPECT_EQ(Club("Modified_By", "Sparks"), "100");
  EXPECT_FALSE(Club("Modified", "Sparks").empty());
}

// The columns MetaDataSupport lists for a club name, each with whether it
// is renamed in one club year only.
struct TClubColumn {
  std::string Table, Column;
  bool YearOnly;
};

class ClubRenameTest : public ClubSetupTest {
 protected:
  std::vector<TClubColumn> Columns() {
    std::vector<TClubColumn> columns;
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select EntityTableName, EntityFieldName, ModifyCurrentYearOnly from MetaDataSupport where "
             "SupportFieldName = 'Club_Name'");
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
      const std::string table = q.Fields().Fields(0)->AsString();
      if (table == "Gen_Club_Name" || !TableHasColumn(table, q.Fields().Fields(1)->AsString(), false)) continue;
      columns.push_back({table, q.Fields().Fields(1)->AsString(),
                         !q.Fields().Fields(2)->IsNull() && q.Fields().Fields(2)->AsBoolean()});
    }
    return columns;
  }
  // The rows of every listed column holding the name: of every year, or
  // (aYear) of that year in the tables that have club years.
  std::string Holders(const std::string& aName, const std::string& aYear = "") {
    std::string out;
    for (const TClubColumn& c : Columns()) {
      std::string where = c.Column + " = '" + aName + "'";
      if (!aYear.empty() && !TableHasColumn(c.Table, c.Column, true)) continue;
      if (!aYear.empty()) where += " and Club_Year = '" + aYear + "'";
      out += c.Table + "." + c.Column + "=" + std::to_string(Count(c.Table + " where " + where)) + " ";
    }
    return out;
  }
};

TEST_F(ClubRenameTest, ARenameReachesEveryListedColumnOfTheClubYear) {
  // The sample's "T&T" under its long name first.
  Exec("update Gen_Club_Name set Club_Name = 'Truth & Training' where Club_Name = 'T&T'");
  for (const TClubColumn& c : Columns())
    Exec("update " + c.Table + " set " + c.Column + " = 'Truth & Training' where " + c.Column + " = 'T&T'");
  const std::string before = Holders("Truth & Training");
  ASSERT_NE(before.find("Role.Club_Name="), std::string::npos);
  EXPECT_EQ(Holders("T&T"), Holders("Nobody"));
  // A record window open meanwhile is closed; this window stays.
  TFormManager::RegisterFormClass("TFormClubTestRecord", [](TComponent* Owner, const TFormOpenArgs&) -> TForm* {
    auto* f = new TForm(Owner);
    f->SetName("FormClubTestRecord");
    return f;
  });
  FManager->OpenForm("TFormClubTestRecord", 1);
  ASSERT_EQ(FManager->Windows().size(), 1u);
  TForm* record = FManager->Windows()[0];
  record->Show();
  TFormAdmin& a = Page("Club Names, Logos, Dues and Points");
  ui().Expect(Box::Information("All records using the old value of: \r   \"Truth & Training\"\rwill be updated to: "
                               "\r   \"T&T\""));
  EditClub("Truth & Training", "2026-2027", {{"Club_Name", "T&T"}});
  EXPECT_FALSE(record->Visible());
  EXPECT_TRUE(a.Visible());
  EXPECT_EQ(Holders("T&T"), before);
  EXPECT_EQ(Holders("Truth & Training"), Holders("Nobody"));
  EXPECT_EQ(Club("Club_Name", "T&T"), "T&T");
  EXPECT_TRUE(Admin().tblGen_Club_Name->Locate("Club_Name", Variant(std::string("T&T")), {}));
  EXPECT_TRUE(DM1()->tblGen_Club_Name->Locate("Club_Name", Variant(std::string("T&T")), {}));
}

TEST_F(ClubRenameTest, AnotherYearsClubIsRenamedInThatYearOnly) {
  Member(990001, "Ann", "Sparks");
  Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, IsPrimary) values (990001, '2025-2026', "
       "'Sparks', 'Clubber', True)");
  const std::string current = Holders("Sparks", "2026-2027");
  TFormAdmin& a = Page("Club Names, Logos, Dues and Points");
  ui().Select(a.dxBarComboClubNamesClubYear, "2025-2026");
  ui().Expect(Box::Information(".+").Regex());
  EditClub("Sparks", "2025-2026", {{"Club_Name", "Little Sparks"}});
  EXPECT_EQ(Holders("Sparks", "2026-2027"), current);
  EXPECT_EQ(Club("Club_Name", "Sparks"), "Sparks");
  EXPECT_EQ(Club("Club_Name", "Little Sparks", "2025-2026"), "Little Sparks");
  EXPECT_EQ(Rows("select Club_Name from Role where Person_ID = 990001 order by Club_Name"), "Little Sparks|Sparks");
}

TEST_F(ClubRenameTest, AFailedRenameLeavesTheClubAndEveryRowWithTheOldName) {
  Member(990001, "Ann", "Sparks");
  const std::string before = Holders("Sparks");
  Page("Club Names, Logos, Dues and Points");
  kstest::foundation::TOtherCopy other(DataFolder(), "Role");
  ASSERT_TRUE(other.Table.Locate("Person_ID", Variant(990001), {}));
  other.Table.Edit();
  ksdb::TKSDBSession& session = *Dm0().KSDBDatabase1->Session();
  session.SetLockRetryCount(1);
  session.SetLockWaitTime(10);
  ui().Expect(Box::Information(".+").Regex());
  ui().Expect(Box::Error(".+").Regex());
  ui().Expect(Box::Error("The database encountered an error while running procedure GlobalUpdateOfGenericValue").Prefix());
  EditClub("Sparks", "2026-2027", {{"Club_Name", "Sparklers"}});
  other.Table.Cancel();
  EXPECT_EQ(Holders("Sparks"), before);
  EXPECT_EQ(Club("Club_Name", "Sparks"), "Sparks");
  EXPECT_EQ(Count("Gen_Club_Name where Club_Name = 'Sparklers'"), 0);
  EXPECT_EQ(Admin().tblGen_Club_Name->State(), dsBrowse);
}

TEST_F(ClubSetupTest, DeleteClubRefusesRavirAndUsedClubsAndRemovesAnUnusedOne) {
  Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Base_Club, Club_Status, Meeting_Day) values ('2026-2027', "
       "'Ravir', 'Ravir', 'Active', 'Wednesday')");
  Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Base_Club, Club_Status, Meeting_Day) values ('2026-2027', "
       "'Prospects', 'Sparks', 'Active', 'Wednesday')");
  Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Base_Club, Club_Status, Meeting_Day) values ('2026-2027', "
       "'Trail Kids', 'Sparks', 'Active', 'Wednesday')");
  Exec("insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, Meeting_Day, IsClubDate) values "
       "('2026-2027', 'Trail Kids', '2026-11-11', 10, 'Wednesday', True)");
  // Only a role names Prospects; Trail Kids has one member's session rows.
  Member(990001, "Ann", "Prospects");
  Member(990002, "Bob", "Trail Kids");
  SessionRow(990002, "2026-2027", "Trail Kids", "2026-11-11");
  Exec("update Role set Club_Name = 'Sparks' where Person_ID = 990002");
  TFormAdmin& a = Page("Club Names, Logos, Dues and Points");
  const auto select = [&](const std::string& aClub) {
    ASSERT_TRUE(a.tblGen_Club_Name->Locate("Club_Name", Variant(aClub), {})) << aClub;
  };
  select("Ravir");
  ui().Expect(Box::Error("You should not delete the basic club name of \"Ravir\" as this is the club you would "
                         "assign to those who serve more than one club such as your pastor, commander, game director, "
                         "and secretary. It is also used for leaders who float around helping in many clubs from week "
                         "to week."));
  a.ActionDeleteClub->Execute();
  for (const char* club : {"Prospects", "Trail Kids"}) {
    SCOPED_TRACE(club);
    select(club);
    ui().Expect(Box::Information("You are not permitted to delete this record because there are 1 members using the "
                                 "\"" + std::string(club) + "\" club name in the 2026-2027 club year. ")
                    .Prefix());
    a.ActionDeleteClub->Execute();
    EXPECT_EQ(Count("Gen_Club_Name where Club_Name = '" + std::string(club) + "'"), 1);
  }
  EXPECT_EQ(Count("Club_Session where Club_Name = 'Trail Kids'"), 1);
  EXPECT_EQ(Count("Gen_Club_Name where Club_Name = 'Ravir'"), 1);

  const std::string question =
      "There are no members using the club name \"Kids' Club\" in the 2026-2027 club year. Are you sure you want to "
      "delete this Club?";
  select("Kids' Club");
  ui().Expect(Box::Question(question)).Answer(mrNo);
  a.ActionDeleteClub->Execute();
  EXPECT_EQ(Count("Gen_Club_Name where Club_Name = 'Kids'' Club'"), 1);
  EXPECT_EQ(Count("Club_Session where Club_Name = 'Kids'' Club'"), 2);
  Exec("update Administration set OneClubSessionPerWeek = True");
  select("Kids' Club");
  ui().Expect(Box::Question(question)).Answer(mrYes);
  a.ActionDeleteClub->Execute();
  EXPECT_EQ(Count("Gen_Club_Name where Club_Name = 'Kids'' Club'"), 0);
  EXPECT_EQ(Count("Club_Session where Club_Name = 'Kids'' Club'"), 0);
  EXPECT_FALSE(a.tblGen_Club_Name->Locate("Club_Name", Variant(std::string("Kids' Club")), {}));
  // The active clubs left no longer meet on a Friday as well.
  EXPECT_EQ(Value("select OneClubSessionPerWeek from Administration"),
            Count("Gen_Club_Name where Club_Year = '2026-2027' and Club_Status = 'Active' and Meeting_Day <> "
                  "'Wednesday'") == 0
                ? "True"
                : "False");
}

TEST_F(ClubSetupTest, TheClubActionsOpenTheirDialogsWithTheShownYear) {
  TFormAdmin& a = Page("Club Names, Logos, Dues and Points");
  ui().Select(a.dxBarComboClubNamesClubYear, "2025-2026");
  ui().Expect(Box::Question("Are you sure you want to create a new club?\r\rNote: If your intent is to only change "
                            "the name of an existing club, switching to \"T&T\" instead of \"Truth & Training\" for "
                            "example, you may simply type over the current name. When the change is saved, all records "
                            "using the old club name will be updated to the new name.\r\rYou should only use this "
                            "utility to create a new club in mid-year, after the New Year Setup has been run. If you "
                            "are just preparing to run a New Year Setup and find that you need to create a new club "
                            "name, you should add a new row in the club names grid under New Year Setup > Step 1 by "
                            "clicking the \"+\" (plus sign) button located at thebottom of the grid.\r\rIf you DO want "
                            "to create an entirely new club to be used in the current club year, click \"Yes\"."))
      .Answer(mrYes);
  std::string year;
  ui().ExpectModal<TFormAddNewClubDlg>([&](TFormAddNewClubDlg& d, TUiDriver&) {
    year = d.Club_Year();
    d.Close();
  });
  a.ActionNewClub->Execute();
  EXPECT_EQ(year, "2025-2026");
  ui().Expect(Box::Question("Are you sure you want to create a new club?").Prefix()).Answer(mrNo);
  a.ActionNewClub->Execute();

  bool merged = false;
  ui().ExpectModal<TFormMergeClubsDlg>([&](TFormMergeClubsDlg& d, TUiDriver&) {
    merged = true;
    d.Close();
  });
  a.ActionMergeClubs->Execute();
  EXPECT_TRUE(merged);

  Page("Club Calendars");
  bool copied = false, dated = false, exported = false;
  ui().ExpectModal<TFormCopyThemesDlg>([&](TFormCopyThemesDlg& d, TUiDriver&) {
    copied = true;
    d.Close();
  });
  a.ActionCopyThemes->Execute();
  // A date another copy added meanwhile shows after the club date dialog.
  ui().ExpectModal<TFormSessionModDlg>([&](TFormSessionModDlg& d, TUiDriver&) {
    dated = true;
    Exec("insert into Club_Session (Club_Year, Club_Name, Session_Date, Meeting_Day, IsClubDate) values "
         "('2026-2027', 'Sparks', '2026-12-02', 'Wednesday', False)");
    d.Close();
  });
  ui().Select(a.dxBarComboCalendarClubNames, "(All)");
  const int dates = ShownCount(a.tblClub_Session);
  a.ActionAddDeleteDates->Execute();
  EXPECT_EQ(ShownCount(a.tblClub_Session), dates + 1);
  ui().ExpectModal<TFormExportDlg>([&](TFormExportDlg& d, TUiDriver&) {
    exported = d.cxTextEditFileName->Text() == "Club_Calenders";
    d.Close();
  });
  a.ActionExportCalendar->Execute();
  EXPECT_TRUE(copied);
  EXPECT_TRUE(dated);
  EXPECT_TRUE(exported);
}

class ClubAssignmentTest : public ClubSetupTest {
 protected:
  // Appends (or edits, with a grade and gender) a row of the shown list.
  void Put(const std::vector<std::pair<std::string, std::string>>& aValues, const std::string& aGrade = "",
           const std::string& aGender = "") {
    ksdb::TKSDBTable& t = *Admin().tblGen_Club_Assignment;
    if (aGrade.empty()) {
      t.Append();
    } else {
      ASSERT_TRUE(t.Locate("Grade;Gender", VarArrayOf({Variant(aGrade), Variant(aGender)}), {})) << aGrade;
      t.Edit();
    }
    for (const auto& [field, value] : aValues) t.FieldByName(field)->SetAsString(value);
    try {
      t.Post();
    } catch (const EAbort&) {
    }
  }
  std::string Assignment(const std::string& aFields, const std::string& aYear, const std::string& aGrade) {
    return Rows("select " + aFields + " from Gen_Club_Assignment where Club_Year = '" + aYear + "' and Grade = '" +
                aGrade + "'");
  }
};

TEST_F(ClubAssignmentTest, ARowNeedsEveryValueAndTakesItsGradeSequenceAndMeetingDay) {
  TFormAdmin& a = Page("Club Assignments");
  ui().Expect(Box::Information("Values are required for all fields"));
  Put({{"Grade", "TK"}, {"Gender", "Male"}, {"Club_Name", "Sparks"}, {"Meeting_Day", ""}});
  EXPECT_EQ(a.tblGen_Club_Assignment->State(), dsInsert);
  a.tblGen_Club_Assignment->Cancel();
  EXPECT_EQ(Assignment("Grade", "2026-2027", "TK"), "");
  EXPECT_NE(a.colAssignmentClub_Name->Properties().Items.size(), 0u);
  Exec("delete from Gen_Club_Assignment");
  a.tblGen_Club_Assignment->Refresh();
  for (const auto& [grade, sequence] : std::vector<std::pair<std::string, std::string>>{{"K", "3"}, {"10", "13"}, {"N", "-2"}}) {
    SCOPED_TRACE(grade);
    // Choosing the club fills in its meeting day.
    Put({{"Grade", grade}, {"Gender", "Female"}, {"Club_Name", "Kids' Club"}});
    EXPECT_EQ(Assignment("Club_Year, Grade_Sequence, Club_Name, Meeting_Day", "2026-2027", grade),
              "2026-2027," + sequence + ",Kids' Club,Friday");
  }
  // A row typed under another year stays in it.
  ui().Select(a.dxBarComboClubAssignmentsClubYear, "2027-2028");
  Put({{"Grade", "3"}, {"Gender", "Male"}, {"Club_Name", "Sparks"}, {"Meeting_Day", "Wednesday"}});
  EXPECT_EQ(Assignment("Club_Year, Grade_Sequence", "2027-2028", "3"), "2027-2028,6");
  EXPECT_EQ(ShownCount(a.tblGen_Club_Assignment), 1);
}

TEST_F(ClubAssignmentTest, ChangingAGradesClubMovesItsMembersOfTheCurrentYear) {
  Exec("insert into Gen_Club_Assignment (Club_Year, Grade_Sequence, Grade, Gender, Club_Name, Meeting_Day) values "
       "('2026-2027', 2, 'TK', 'Male', 'Sparks', 'Wednesday')");
  Exec("insert into Gen_Club_Assignment (Club_Year, Grade_Sequence, Grade, Gender, Club_Name, Meeting_Day) values "
       "('2027-2028', 2, 'TK', 'Male', 'Sparks', 'Wednesday')");
  for (int32_t id : {990001, 990002, 990003}) {
    Member(id, "Kid" + std::to_string(id % 10), "Sparks");
    Exec("update Person set Grade = 'TK', Gender = 'Male' where Person_ID = " + std::to_string(id));
    SessionRow(id, "2026-2027", "Sparks", "2026-11-11");
    SessionRow(id, "2025-2026", "Sparks", "2025-11-12");
  }
  Exec("update Person set IsCheckedOut = True where Person_ID = 990003");
  TFormAdmin& a = Page("Club Assignments");
  ui().Select(a.dxBarComboClubAssignmentsClubYear, "2026-2027");
  ui().Expect(Box::Question("There are 3 Grade TK Male members using the old Club Name of: \"Sparks\".\r\rDo you want "
                            "to update those records to the new Club Name of: \"T&T\"?\r\rNote: Only the Member's "
                            "session records for the Current Club Year will be updated, thereby leaving previous Club "
                            "Year session records intact."))
      .Answer(mrYes);
  ui().Expect(Box::Warning("Kid3 Tester is currently checked out, so you cannot change the Club Name at this time."));
  Put({{"Club_Name", "T&T"}}, "TK", "Male");
  EXPECT_EQ(Rows("select Person_ID, Club_Name from Role where Person_ID > 990000 order by Person_ID"),
            "990001,T&T|990002,T&T|990003,Sparks");
  EXPECT_EQ(Rows("select Person_ID, Club_Name from Person_Session where Person_ID > 990000 and Club_Year = "
                 "'2026-2027' order by Person_ID"),
            "990001,T&T|990002,T&T|990003,Sparks");
  EXPECT_EQ(Count("Person_Session where Person_ID > 990000 and Club_Year = '2025-2026' and Club_Name = 'Sparks'"), 3);

  // Nobody of that grade left in T&T: nothing to move.
  Exec("update Role set Club_Name = 'Trek' where Person_ID > 990000");
  ui().Expect(Box::Information("There are no Grade TK Male members using the old Club Name of: \"T&T\" therefore it "
                               "will not be necessary to update any member records."));
  Put({{"Club_Name", "Sparks"}}, "TK", "Male");

  // A row of another year moves nobody and asks nothing.
  ui().Select(a.dxBarComboClubAssignmentsClubYear, "2027-2028");
  Exec("update Role set Club_Name = 'Sparks' where Person_ID > 990000");
  const std::string roles = Rows("select Person_ID, Club_Year, Club_Name from Role where Person_ID > 990000 order by "
                                 "Person_ID");
  // (No club of 2027-2028 gives its meeting day.)
  Put({{"Club_Name", "T&T"}, {"Meeting_Day", "Wednesday"}}, "TK", "Male");
  EXPECT_EQ(Assignment("Club_Name", "2027-2028", "TK"), "T&T");
  EXPECT_EQ(Rows("select Person_ID, Club_Year, Club_Name from Role where Person_ID > 990000 order by Person_ID"),
            roles);
}

class ClubCalendarTest : public ClubSetupTest {
 protected:
  void SetUp() override {
    ClubSetupTest::SetUp();
    Exec("update Club_Session set Offering_Fund = 'Missions' where Club_Name = 'Sparks' and Session_Date = "
         "'2026-11-11'");
    Exec("update Club_Session set Offering_Fund = null where Club_Name = 'Sparks' and Session_Date = '2026-11-18'");
    for (int32_t id : {990001, 990002}) {
      Member(id, "Kid" + std::to_string(id % 10), "Sparks");
      Sessions(id, "Sparks");
      for (const char* date : {"2026-11-11", "2026-11-18"})
        Exec("update Person_Session set Offering = 3, Fund_ID = 2 where Person_ID = " + std::to_string(id) +
             " and Session_Date = '" + date + "'");
      Main().UpdateOfferingDonationTotal(id, 2, Day(2026, 11, 11), "2026-2027", Cur("3"));
      Main().UpdateOfferingDonationTotal(id, 2, Day(2026, 11, 18), "2026-2027", Cur("3"));
    }
  }
  // Gives the Sparks date the fund through the calendar grid's table.
  void SetFund(TDateTime aDate, const std::string& aFund) {
    TFormAdmin& a = Page("Club Calendars");
    ui().Select(a.dxBarComboClubCalendarsClubYear, "2026-2027");
    ui().Select(a.dxBarComboCalendarClubNames, "Sparks");
    ASSERT_TRUE(a.tblClub_Session->Locate("Session_Date", Variant::FromDateTime(aDate), {}));
    a.tblClub_Session->Edit();
    a.tblClub_Session->FieldByName("Offering_Fund")->SetAsString(aFund);
    a.tblClub_Session->Post();
  }
  // The session rows' funds and each member's auto-created donations of
  // the date.
  std::string Offerings(const std::string& aDate) {
    return Rows("select Person_ID, Fund_ID from Person_Session where Person_ID > 990000 and Session_Date = '" + aDate +
                "' order by Person_ID") +
           " / " +
           Rows("select Person_ID, Fund, Fund_ID, Amount from Donation where Person_ID > 990000 and Date_Received = '" +
                aDate + "' and AutoCreated = True order by Person_ID");
  }
  static constexpr const char* kFundNote =
      "When the Offering Fund is changed here, all session records for the corresponding Club and Date will be "
      "updated to use the newly assigned Fund, and all auto-created Donation records used to track the offering "
      "amounts for each member will be updated to use the new Fund.";
};

TEST_F(ClubCalendarTest, AChangedFundMovesTheOfferingsOfTheDateOnce) {
  ui().Expect(Box::Information(kFundNote));
  SetFund(Day(2026, 11, 11), "Building");
  EXPECT_EQ(Offerings("2026-11-11"), "990001,4|990002,4 / 990001,Building,4,3|990002,Building,4,3");
  EXPECT_EQ(Count("Person_Session where Club_Name = 'Sparks' and Session_Date = '2026-11-11' and Fund_ID <> 4"), 0);
  // The note comes once a window.
  SetFund(Day(2026, 11, 11), "Missions");
  EXPECT_EQ(Offerings("2026-11-11"), "990001,2|990002,2 / 990001,Missions,2,3|990002,Missions,2,3");
  // From no fund to a fund: the date row alone.
  const std::string before = Offerings("2026-11-18");
  SetFund(Day(2026, 11, 18), "Building");
  EXPECT_EQ(Offerings("2026-11-18"), before);
  EXPECT_EQ(Value("select Offering_Fund from Club_Session where Club_Name = 'Sparks' and Session_Date = '2026-11-18'"),
            "Building");
  EXPECT_TRUE(kstest::foundation::BrokenMoneyInvariants().empty());
}

TEST_F(ClubCalendarTest, AFailedMoveLeavesTheOfferingsAndTheDatesFund) {
  const std::string before = Offerings("2026-11-11");
  kstest::foundation::TOtherCopy other(DataFolder(), "Donation");
  ASSERT_TRUE(other.Table.Locate("Person_ID;Date_Received", VarArrayOf({Variant(990002), Variant::FromDateTime(Day(2026, 11, 11))}), {}));
  other.Table.Edit();
  ksdb::TKSDBSession& session = *Dm0().KSDBDatabase1->Session();
  session.SetLockRetryCount(1);
  session.SetLockWaitTime(10);
  ui().Expect(Box::Information(kFundNote));
  ui().Expect(Box::Error("FormAdmin.OfferingFundChange: ").Prefix());
  SetFund(Day(2026, 11, 11), "Building");
  other.Table.Cancel();
  EXPECT_EQ(Offerings("2026-11-11"), before);
  EXPECT_EQ(Value("select Offering_Fund from Club_Session where Club_Name = 'Sparks' and Session_Date = '2026-11-11'"),
            "Missions");
  EXPECT_EQ(Admin().tblClub_Session->FieldByName("Offering_Fund")->AsString(), "Missions");
}

TEST_F(ClubCalendarTest, TheCalendarCountsTheDatesOfEachClubAndKeepsItsDatesReadOnly) {
  TFormAdmin& a = Page("Club Calendars");
  ui().Select(a.dxBarComboClubCalendarsClubYear, "2026-2027");
  ui().Select(a.dxBarComboCalendarClubNames, "(All)");
  TGridTableView* view = a.cxGridCalendarTV1;
  int groups = 0;
  for (int i = 0; i < view->RowCount(); ++i) {
    if (view->Row(i).kind != TGridRow::Group) continue;
    ++groups;
    const std::string club = view->GroupRowText(view->Row(i).group);
    SCOPED_TRACE(club);
    const std::string text = view->GroupSummaryText(view->Row(i).group, a.colCalendarSession_Date);
    EXPECT_NE(text.find(" records"), std::string::npos);
  }
  EXPECT_GT(groups, 1);
  const std::string kids = "Kids' Club";
  for (int i = 0; i < view->RowCount(); ++i)
    if (view->Row(i).kind == TGridRow::Group && view->GroupRowText(view->Row(i).group).find(kids) != std::string::npos)
      EXPECT_EQ(view->GroupSummaryText(view->Row(i).group, a.colCalendarSession_Date), "2 records");
  for (TGridColumn* c : {a.colCalendarWeek_Number, a.colCalendarSession_Date, a.colCalendarMeeting_Day,
                         a.colCalendarIsClubDate})
    EXPECT_TRUE(c->ReadOnly) << c->Caption;
  EXPECT_THROW(a.tblClub_Session->Append(), EAbort);
  EXPECT_THROW(a.tblClub_Session->Delete(), EAbort);
}

TEST_F(ClubSetupTest, GradesTeamNamesAndBaseClubsAreEditedInPlace) {
  TFormAdmin& a = Page("Grade Assignments");
  ksdb::TKSDBTable& grades = *DM1()->tblGen_Grade_Assignment;
  ASSERT_TRUE(grades.Active());
  EXPECT_EQ(a.dsGen_Grade_Assignment->DataSet(), &grades);
  grades.First();
  const std::string age = grades.FieldByName("Age")->AsString();
  grades.Edit();
  grades.FieldByName("Grade")->SetAsString("TK");
  grades.Post();
  EXPECT_EQ(Value("select Grade from Gen_Grade_Assignment where Age = " + age), "TK");

  Page("Team Names");
  ui().Select(a.dxBarComboTeamNamesClubYear, "2026-2027");
  ksdb::TKSDBTable& teams = *a.tblGen_Club_Team_Name;
  teams.Append();
  teams.FieldByName("Club_Year")->SetAsString("2026-2027");
  teams.FieldByName("Club_Name")->SetAsString("Sparks");
  teams.FieldByName("Team_Name")->SetAsString("Purple");
  teams.Post();
  EXPECT_EQ(Count("Gen_Club_Team_Name where Team_Name = 'Purple'"), 1);
  ASSERT_TRUE(teams.Locate("Team_Name", Variant(std::string("Purple")), {}));
  teams.Edit();
  teams.FieldByName("Team_Name")->SetAsString("Violet");
  teams.Post();
  EXPECT_EQ(Count("Gen_Club_Team_Name where Team_Name = 'Violet' and Club_Name = 'Sparks'"), 1);
  ASSERT_TRUE(teams.Locate("Team_Name", Variant(std::string("Violet")), {}));
  teams.Delete();
  EXPECT_EQ(Count("Gen_Club_Team_Name where Team_Name in ('Purple', 'Violet')"), 0);
}

// An edit left pending on a sub-tab is stored when the user moves to another
// tab (which closes the sub-tab's tables), not thrown away.
TEST_F(ClubSetupTest, AnEditLeftPendingIsStoredByATabChange) {
  TFormAdmin& a = Page("Team Names");
  ui().Select(a.dxBarComboTeamNamesClubYear, "2026-2027");
  ksdb::TKSDBTable& teams = *a.tblGen_Club_Team_Name;
  teams.Append();
  teams.FieldByName("Club_Year")->SetAsString("2026-2027");
  teams.FieldByName("Club_Name")->SetAsString("Sparks");
  teams.FieldByName("Team_Name")->SetAsString("Purple");
  Page("Grade Assignments");
  EXPECT_EQ(Count("Gen_Club_Team_Name where Team_Name = 'Purple'"), 1);
  ksdb::TKSDBTable& grades = *DM1()->tblGen_Grade_Assignment;
  grades.First();
  const std::string age = grades.FieldByName("Age")->AsString();
  grades.Edit();
  grades.FieldByName("Grade")->SetAsString("TK");
  ui().Select(a.cxPageControlAdmin, "Options");
  EXPECT_EQ(Value("select Grade from Gen_Grade_Assignment where Age = " + age), "TK");
}

TEST_F(ClubSetupTest, EachSubTabPrintsItsGridUnderItsTitle) {
  struct Case {
    const char* Page;
    const char* Title;  // null: nothing printed
  };
  const Case cases[] = {{"Club Names, Logos, Dues and Points", "Club Setup > Club Names/Logos/Dues/Points"},
                        {"Club Calendars", "Club Calendar "},
                        {"Club Assignments", "Generic Club Assignments"},
                        {"Team Names", "Generic Lookup Values for Club Team Names"},
                        {"Custom Fields", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Page);
    TFormAdmin& a = Page(c.Page);
    std::string title;
    TGrid* grid = a.PrintGrid(title);
    if (c.Title == nullptr) {
      EXPECT_EQ(grid, nullptr);
      continue;
    }
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(title, c.Title);
    EXPECT_NE(a.PrintView(grid), nullptr);
  }
  // The club names preview on landscape pages.
  TFormAdmin& a = Page("Club Names, Logos, Dues and Points");
  bool landscape = false;
  ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& d, TUiDriver&) {
    landscape = !d.Model().Pages.empty() && d.Model().Pages[0].Width > d.Model().Pages[0].Height;
    d.Close();
  });
  a.ActionPrint->Execute();
  EXPECT_TRUE(landscape);
  EXPECT_EQ(a.LastPrintTitle(), "Club Setup > Club Names/Logos/Dues/Points");
}

}  // namespace
}  // namespace ks
