// The main window's current club year and club date: the start's choice
// over the sample folder, the week caption, and the header's two change
// handlers with stand-in lists of the window manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/form_manager_windows.h"
#include "app/foundation/session_state.h"
#include "app/keystead/program.h"
#include "app/main/formmain.h"
#include "engine/access/table.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"
#include "tests/app/main/start_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

std::vector<std::string> Items(const TComboBox* aCombo) {
  std::vector<std::string> out;
  for (int i = 0; i < aCombo->Items.Count(); ++i) out.push_back(aCombo->Items[i]);
  return out;
}

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// The start at a given moment of the UI clock.
class ClubDateStartTest : public StartTest {
 protected:
  ClubDateStartTest() = default;
  // Lets a derived test start the program at another moment, which decides the club date that the
  // start picks.
  explicit ClubDateStartTest(TDateTime Start) : StartTest(Start) {}
};

TEST_F(ClubDateStartTest, TheStartChoosesTodaysClubDate) {
  ExpectLogin();
  // The callback is only handed over here; its expectations are reached later, inside
  // RunKeysteadProgram.
  CloseMainWindowWhenShown([&](TFormMain& main) {
    EXPECT_EQ(Items(main.cxComboBoxCurrentClubYear), (std::vector<std::string>{"2026-2027"}));
    EXPECT_EQ(main.cxComboBoxCurrentClubYear->ItemIndex(), 0);
    EXPECT_EQ(main.cxComboBoxCurrentClubDate->Items.Count(), 69);
    EXPECT_EQ(main.cxComboBoxCurrentClubDate->Text(), DateToStr(D(2026, 12, 16)));
    EXPECT_EQ(main.cxComboBoxCurrentClubDate->Hint(), "Select the Club Date in which you are currently working");
    EXPECT_EQ(CurrentClubYear(), "2026-2027");
    EXPECT_EQ(CurrentClubDate(), D(2026, 12, 16));
    EXPECT_EQ(CurrentWeekNumber(), 14);
    EXPECT_EQ(CurrentClubQuarter(), "2nd");
    EXPECT_EQ(main.dxBarStaticCurrentWeek->Caption(), "Week 14");
    EXPECT_EQ(main.cxTabSheetClubCalendar->Caption(), "2026-2027 Club Calendar");
    EXPECT_EQ(Items(main.dxBarComboHomepageCalendarClubNames),
              (std::vector<std::string>{"(All)", "Cubbies", "Journey", "Puggles", "Sparks", "T&T", "Trek"}));
    EXPECT_EQ(main.dxBarComboHomepageCalendarClubNames->ItemIndex(), 0);
    EXPECT_EQ(main.Current_Meeting_Interval, 7);
    EXPECT_FALSE(main.OneClubSessionPerWeek) << "Wednesday and Sunday clubs";
    // The option is stored as text, so it is compared with Yes to get a value that matches the
    // member.
    EXPECT_EQ(main.UseDefaultAreacode, Value("select Use_Default_Area_Code from Option") == "Yes");
    EXPECT_EQ(main.Caption(), "Keystead Database - Millbrook Community Church");
    EXPECT_EQ(FormMain(), &main);
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  // A start that ended with 0 before showing the window would never reach the expectations in the
  // callback; this check catches that.
  EXPECT_TRUE(mainShown_);
}

// The selector and the session state differ on purpose here: the selector shows the year that the
// calendar has, while the stored year stays current. That year has no sessions, so the date is
// zero, the date list empty and the week caption blank.
TEST_F(ClubDateStartTest, AStoredYearOutsideTheCalendarKeepsItsValue) {
  Prepare({"update Administration set Current_Club_Year = '2030-2031'"});
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    EXPECT_EQ(main.cxComboBoxCurrentClubYear->Text(), "2026-2027");
    EXPECT_EQ(CurrentClubYear(), "2030-2031");
    EXPECT_EQ(CurrentClubDate(), 0);
    EXPECT_EQ(main.cxComboBoxCurrentClubDate->Items.Count(), 0);
    EXPECT_EQ(main.dxBarStaticCurrentWeek->Caption(), "");
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

// The start clears FirstTimeLogin before it chooses the club date, so the
// rule is seen when the routine runs again with the flag still set.
TEST_F(ClubDateStartTest, TheFirstStartWithAnEmptyCalendarChoosesNothing) {
  // Without sessions there is no club date to choose from.
  Prepare({"delete from Club_Session"});
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    // Set again because the start has already cleared it.
    Exec("update Administration set FirstTimeLogin = True");
    // The update ran as SQL beside the open table, so the table has to read its row again before
    // the routine looks at the flag.
    DM1()->tblAdministration->Refresh();
    // Everything the start chose is wiped, both state and lists, so that any value found after the
    // call below could only come from that call.
    SetCurrentClubYear("");
    SetCurrentClubDate(0);
    SetCurrentWeekNumber(0);
    main.cxComboBoxCurrentClubYear->Items.Clear();
    main.cxComboBoxCurrentClubDate->Items.Clear();
    main.SetCurrentClubSessionInfo();
    EXPECT_EQ(main.cxComboBoxCurrentClubYear->Items.Count(), 0);
    EXPECT_EQ(main.cxComboBoxCurrentClubDate->Items.Count(), 0);
    EXPECT_EQ(CurrentClubYear(), "");
    EXPECT_EQ(CurrentClubDate(), 0);
    EXPECT_EQ(CurrentWeekNumber(), 0);
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

// The week caption over years of its own.
TEST_F(ClubDateStartTest, WeekCaptions) {
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    // The meeting interval decides the wording: this year with interval 7 is counted in weeks, the
    // VBS year with interval 1 in days.
    Exec("insert into Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval) values ('2040-2041', 40, 7)");
    Exec("insert into Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval) values ('VBS 2041', 41, 1)");
    const char* quarters[] = {"1st", "2nd", "3rd", "4th"};
    // Weeks are seven days apart from 5 September 2040, with eight to a quarter. Week 8 falls 49
    // days later, on 24 October, and 7 / 8 gives index 0, the 1st quarter; week 9 gives index 1,
    // the 2nd. Week 20 falls on 16 January 2041 in the 3rd.
    for (int week = 1; week <= 32; ++week)
      Exec("insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, Quarter, IsClubDate) values "
           "('2040-2041', 'Sparks', '" + FormatDateTime("yyyy-mm-dd", D(2040, 9, 5) + 7 * (week - 1)) + "', " +
           std::to_string(week) + ", '" + quarters[(week - 1) / 8] + "', True)");
    // The day is appended to a literal zero, so this form of the date works for single-digit days
    // only.
    for (int day = 1; day <= 3; ++day)
      Exec("insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, Quarter, IsClubDate) values "
           "('VBS 2041', 'VBS', '2041-07-0" + std::to_string(day) + "', " + std::to_string(day) + ", '1st', True)");
    struct TCase {
      const char* Year;
      int Week;
      const char* Quarter;
      bool OnePerWeek;
      TDateTime Date;
      const char* Expected;
    };
    // The total, as in "of 32", appears only with one club session per week. Week 8 is the last of
    // its quarter and gets the extra note; day 3 of the VBS year is the last of its quarter too,
    // but gets none. A zero date leaves the caption empty whatever the week and quarter say.
    for (const TCase& c : {TCase{"2040-2041", 20, "3rd", true, D(2041, 1, 16), "Week 20 of 32"},
                           {"2040-2041", 8, "1st", true, D(2040, 10, 24), "Week 8 of 32 (last Week of the 1st Qtr)"},
                           {"2040-2041", 8, "1st", false, D(2040, 10, 24), "Week 8 (last Week of the 1st Qtr)"},
                           {"VBS 2041", 3, "1st", false, D(2041, 7, 3), "Day 3"},
                           {"VBS 2041", 3, "1st", true, D(2041, 7, 3), "Day 3 of 3"},
                           {"2040-2041", 20, "3rd", true, 0, ""}}) {
      // The state is set directly and not through the selectors, so the caption depends on the
      // values of the case alone and no change handler replaces them.
      SetCurrentClubYear(c.Year);
      SetCurrentClubDate(c.Date);
      SetCurrentWeekNumber(c.Week);
      SetCurrentClubQuarter(c.Quarter);
      main.OneClubSessionPerWeek = c.OnePerWeek;
      main.SetCurrentWeekCaptions();
      EXPECT_EQ(main.dxBarStaticCurrentWeek->Caption(), c.Expected) << c.Year << " " << c.Week;
    }
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

class FirstOfAugustTest : public ClubDateStartTest {
 protected:
  // Nine in the morning on 1 August 2026, more than a month before the first club date, 6
  // September.
  FirstOfAugustTest() : ClubDateStartTest(D(2026, 8, 1) + EncodeTime(9, 0, 0, 0)) {}
};

// With no club date reached yet, the start does not leave the date empty but takes the first one
// of the year, and week 1 with it.
TEST_F(FirstOfAugustTest, BeforeTheFirstClubDateTheFirstIsCurrent) {
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    EXPECT_EQ(CurrentClubDate(), D(2026, 9, 6));
    EXPECT_EQ(main.cxComboBoxCurrentClubDate->Text(), DateToStr(D(2026, 9, 6)));
    EXPECT_EQ(main.dxBarStaticCurrentWeek->Caption(), "Week 1");
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

// A list of the window manager that records what is pushed to it, with the
// main window's caption at that moment.
class THeaderList : public TForm, public IManagedList, public IClubDateList, public IClubYearList, public ICheckInList {
 public:
  // The log belongs to the test and is only pointed to, so it must outlive the list.
  THeaderList(TComponent* Owner, int No, std::vector<std::string>* Log) : TForm(Owner), FNo(No), FLog(Log) {}
  TForm* ListForm() override { return this; }
  void TryToRefreshTheList(bool) override { Record("Refresh"); }
  // This and AutoRefresh answer true, so that a refresh which depends on them is not held back.
  bool NeedsRefreshing() const override { return true; }
  bool AutoRefresh() const override { return true; }
  void SetClubDate() override { Record("SetClubDate"); }
  void SetClubYear() override { Record("SetClubYear"); }
  void SetRelevantClubYear() override { Record("SetRelevantClubYear"); }
  // The caption is logged as well, because the wait text is there only during the change and is
  // gone once the selection returns. It goes into the log without a list number.
  void SetCurrentPersonID() override {
    Record("SetCurrentPersonID");
    if (auto* main = dynamic_cast<TFormMain*>(Application->MainForm())) FLog->push_back(main->Caption());
  }
  void PopulateComboBoxes() override { Record("PopulateComboBoxes"); }
  // This and the two methods below leave no trace in the log, so the exact comparison of the log
  // says nothing about them.
  void PostCheckInChanges() override {}
  void SaveAllChanges() override {}
  void SetCustomFieldDisplayName() override {}

 private:
  // The list's number leads each entry, for example L11.SetClubDate, so one log keeps the order of
  // calls across both lists.
  void Record(const std::string& What) { FLog->push_back("L" + std::to_string(FNo) + "." + What); }
  int FNo;
  std::vector<std::string>* FLog;
};

class HeaderTest : public ClubDateStartTest {
 protected:
  void SetUp() override {
    ClubDateStartTest::SetUp();
    // Adds a second club year to the sample folder, with two dates a week apart, so that there is
    // another year to change to. It has to be there before the program starts and fills its
    // selectors.
    Prepare({"insert into Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval) values ('2025-2026', 0, 7)",
             "insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, Quarter, Meeting_Day, "
             "IsClubDate) values ('2025-2026', 'Sparks', '2025-09-10', 1, '1st', 'Wednesday', True)",
             "insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, Quarter, Meeting_Day, "
             "IsClubDate) values ('2025-2026', 'Sparks', '2025-09-17', 2, '1st', 'Wednesday', True)"});
    RegisterHeaderLists();
  }
  void RegisterHeaderLists() {
    for (int no : {0, 11})
      TFormManager::RegisterListClass(no, [this, no](TComponent* Owner, TTabSheet* Tab, int) -> TForm* {
        // Nothing here deletes the list; it is created with Owner as its owner and placed on the
        // tab.
        auto* list = new THeaderList(Owner, no, &Log);
        list->SetParent(Tab);
        return list;
      });
  }
  void TearDown() override {
    // The registered functions hold a pointer to this test, so they must be gone before it is.
    for (int no : {0, 11}) TFormManager::UnregisterListClass(no);
    ClubDateStartTest::TearDown();
  }
  // Docks both lists on their tabs.
  void OpenLists(TFormMain& main) {
    // Over the program's own lists, which its start registered.
    RegisterHeaderLists();
    // The lists have to be docked before a change in the header can reach them.
    for (TTabSheet* tab : {main.TabSheetAwards, main.TabSheetCheckIn}) FormManager()->DisplayListOnTabSheet(tab);
    // Cleared after docking, so that calls made while the lists were being shown are not counted.
    Log.clear();
  }
  int Count(const std::string& What) const {
    int n = 0;
    // Adds 1 for each entry that equals the text exactly, so a logged caption does not count as a
    // call.
    for (const std::string& s : Log) n += s == What;
    return n;
  }
  std::vector<std::string> Log;
};

TEST_F(HeaderTest, ChoosingAClubYearSelectsItsFirstDate) {
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    OpenLists(main);
    EXPECT_EQ(Items(main.cxComboBoxCurrentClubYear), (std::vector<std::string>{"2026-2027", "2025-2026"}));
    // Choosing the year runs its change handler, which refills the date list, selects the first
    // date and has the date's own change run within it.
    ui().Select(main.cxComboBoxCurrentClubYear, "2025-2026");
    EXPECT_EQ(CurrentClubYear(), "2025-2026");
    EXPECT_EQ(CurrentClubDate(), D(2025, 9, 10));
    EXPECT_EQ(Items(main.cxComboBoxCurrentClubDate),
              (std::vector<std::string>{DateToStr(D(2025, 9, 10)), DateToStr(D(2025, 9, 17))}));
    EXPECT_EQ(main.cxComboBoxCurrentClubDate->ItemIndex(), 0);
    EXPECT_EQ(CurrentWeekNumber(), 1);
    EXPECT_EQ(main.cxTabSheetClubCalendar->Caption(), "2025-2026 Club Calendar");
    EXPECT_EQ(Count("L11.SetCurrentPersonID"), 1) << "the date's change ran once";
    EXPECT_EQ(Count("L0.SetClubYear"), 1);
    EXPECT_EQ(Count("L0.Refresh"), 1);
    EXPECT_EQ(Count("L11.Refresh"), 1);
    EXPECT_EQ(Count("L11.PopulateComboBoxes"), 1);
    EXPECT_EQ(main.Caption(), "Keystead Database - Millbrook Community Church");
    // The change of year alters cursor, caption and page control while it runs; these checks and
    // the two below show that all is back once it ends.
    EXPECT_EQ(Screen.Cursor(), TCursor::crDefault);
    EXPECT_FALSE(main.InProcessOfChangingClubYear());
    EXPECT_TRUE(main.cxPageControlMain->Enabled());
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

TEST_F(HeaderTest, ChoosingAClubDate) {
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    OpenLists(main);
    const std::string text = DateToStr(D(2027, 1, 13));
    ui().Select(main.cxComboBoxCurrentClubDate, text);
    EXPECT_EQ(CurrentClubDate(), D(2027, 1, 13));
    EXPECT_EQ(CurrentWeekNumber(), 16);
    EXPECT_EQ(CurrentClubQuarter(), "2nd");
    EXPECT_EQ(main.dxBarStaticCurrentWeek->Caption(), "Week 16");
    // The whole log is compared, so both the order and the absence of other calls count. The
    // person is set first, while the wait text is in the caption, and list 11 gets its relevant
    // club year before the date.
    EXPECT_EQ(Log, (std::vector<std::string>{
                       "L11.SetCurrentPersonID", ">>> Please wait while the Current Club Date is set to " + text + " ...",
                       "L0.SetClubDate", "L11.SetRelevantClubYear", "L11.SetClubDate"}));
    EXPECT_EQ(main.Caption(), "Keystead Database - Millbrook Community Church");
    EXPECT_FALSE(main.InProcessOfChangingClubDate());

    // The new-year set-up keeps the current date.
    main.RunningNewYearSetup = true;
    // The selector moves to 20 January, but with the set-up running the session state stays at 13
    // January.
    ui().Select(main.cxComboBoxCurrentClubDate, DateToStr(D(2027, 1, 20)));
    EXPECT_EQ(CurrentClubDate(), D(2027, 1, 13));
    main.RunningNewYearSetup = false;
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

TEST_F(HeaderTest, AFailedSelectionPutsTheCurrentDateBack) {
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    // The selector shows another date without running its change.
    MainFormIsLoading = true;
    // Moves the selector away from 16 December, so that its return to that date can be seen below.
    main.cxComboBoxCurrentClubDate->SetItemIndex(0);
    MainFormIsLoading = false;
    ksdb::TKSDBTable& sessions = *DM1()->tblClub_Session;
    sessions.Close();
    // The table now names one that does not exist, so the session look-up fails when it is opened.
    // It is closed first because the new name takes effect on opening.
    sessions.SetTableName("Club_Session_Missing");
    ui().Expect(Box::Error("").Regex());
    // Called directly, since the selector was moved without its change handler.
    main.ApplyCurrentClubDateSelection();
    // Selector, date and week must all return to the values from before the failure, or the header
    // would show a date that is not current.
    EXPECT_EQ(main.cxComboBoxCurrentClubDate->Text(), DateToStr(D(2026, 12, 16)));
    EXPECT_EQ(CurrentClubDate(), D(2026, 12, 16));
    EXPECT_EQ(CurrentWeekNumber(), 14);

    // Inside a change of year: the year goes on, the caption and the
    // cursor come back.
    ui().Expect(Box::Error("").Regex());
    // The table name is still wrong, so the date change inside this change of year fails too and
    // shows a second box. The year is kept all the same, with its first date as the current one.
    ui().Select(main.cxComboBoxCurrentClubYear, "2025-2026");
    // The right name is put back before the program goes on to close.
    sessions.SetTableName("Club_Session");
    EXPECT_EQ(CurrentClubDate(), D(2025, 9, 10));
    EXPECT_EQ(main.Caption(), "Keystead Database - Millbrook Community Church");
    EXPECT_EQ(Screen.Cursor(), TCursor::crDefault);
    EXPECT_TRUE(main.cxPageControlMain->Enabled());
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

}  // namespace
}  // namespace kstest::foundation
