// The club utilities over the starting folder's 2026-2027 calendar: adding
// a club with new dates or a copied calendar and its refusals, copying
// themes between clubs meeting on different days, and merging one club
// into another with its members, session rows and payments.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/form_manager_windows.h"
#include "app/foundation/session_state.h"
#include "app/programme/add_new_club_dialog.h"
#include "app/programme/copy_themes_dialog.h"
#include "app/programme/merge_clubs_dialog.h"
#include "app/programme/programme_registration.h"
#include "platform/ui/application.h"
#include "platform/ui/editors.h"
#include "platform/ui/stdctrls.h"
#include "tests/app/programme/club_dialogs_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

class ClubUtilitiesTest : public ClubDialogsTest {
 protected:
  void AddClub(std::function<void(TFormAddNewClubDlg&, TUiDriver&)> aScript, const std::string& aYear = "") {
    Show<TFormAddNewClubDlg>(AddNewClubDialogClass, std::move(aScript), aYear);
  }
  void CopyThemes(std::function<void(TFormCopyThemesDlg&, TUiDriver&)> aScript, const std::string& aYear = "") {
    Show<TFormCopyThemesDlg>(CopyThemesDialogClass, std::move(aScript), aYear);
  }
  void MergeClubs(std::function<void(TFormMergeClubsDlg&, TUiDriver&)> aScript) {
    Show<TFormMergeClubsDlg>(MergeClubsDialogClass, std::move(aScript));
  }
  std::string Calendar(const std::string& aClub, const std::string& aColumns = "Week_Number, Quarter") {
    return Rows("select Session_Date, " + aColumns + " from Club_Session where Club_Name = '" + aClub +
                "' and Club_Year = '2026-2027' order by Session_Date");
  }
  // A club of base club Sparks with Sparks' row and calendar of the year.
  void CopyOfSparks(const std::string& aClub, const std::string& aYear = "2026-2027") {
    Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Base_Club, Logical_Order, Club_Status, Starting_Date, "
         "Ending_Date, Meeting_Day, Session_Count) select Club_Year, '" + aClub + "', Base_Club, Logical_Order, "
         "Club_Status, Starting_Date, Ending_Date, Meeting_Day, Session_Count from Gen_Club_Name where Club_Name = "
         "'Sparks' and Club_Year = '2026-2027'");
    Exec("insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, Quarter, Meeting_Day, "
         "IsClubDate) select Club_Year, '" + aClub + "', Session_Date, Week_Number, Quarter, Meeting_Day, IsClubDate "
         "from Club_Session where Club_Name = 'Sparks' and Club_Year = '2026-2027'");
    if (aYear != "2026-2027") {
      Exec("update Gen_Club_Name set Club_Year = '" + aYear + "' where Club_Name = '" + aClub + "'");
      Exec("update Club_Session set Club_Year = '" + aYear + "' where Club_Name = '" + aClub + "'");
    }
  }
};

constexpr const char* kTip =
    ".\n\nTip: Remember to edit this new club's dues and point values when you return to the Club Setup screen.";

TEST_F(ClubUtilitiesTest, NewDatesMakeOneClubDateAWeekWithoutTheExcludedOnes) {
  Expect(Box::Information(std::string("The new Sparks B club has been created and 19 dates have been added to "
                                           "the club calendar beginning on 9/2/2026 and ending 1/20/2027") +
                               kTip));
  AddClub([&](TFormAddNewClubDlg& d, TUiDriver& u) {
    EXPECT_EQ(d.Caption(), "New Club for the 2026-2027 Club Year");
    EXPECT_TRUE(u.Type(d.edClubName, "Sparks B"));
    EXPECT_TRUE(u.Select(d.cbBaseClub, "Sparks"));
    EXPECT_FALSE(d.btnCreate->Enabled());
    EXPECT_TRUE(u.Click(d.rbNewDates));
    EXPECT_FALSE(d.cbPatternClub->Enabled());
    EXPECT_TRUE(u.Retype(d.edStartingDate, "9/2/2026"));
    EXPECT_TRUE(u.Retype(d.edEndingDate, "1/20/2027"));
    EXPECT_TRUE(u.Focus(d.edExcludeDate));
    for (const char* date : {"11/25/2026", "12/23/2026"}) {
      EXPECT_TRUE(u.Retype(d.edExcludeDate, date));
      EXPECT_TRUE(u.Click(d.btnAddExcludedDate));
    }
    EXPECT_TRUE(u.Click(d.btnCreate));
    EXPECT_EQ(d.edClubName->Text(), "");
    EXPECT_FALSE(d.btnCreate->Enabled());
    EXPECT_TRUE(u.Click(d.btnClose));
  });
  EXPECT_EQ(Rows("select Excluded_Date from Club_Date_Exclude order by Excluded_Date"), "11/25/2026|12/23/2026");
  const std::string calendar = Calendar("Sparks B", "Week_Number, Quarter, IsClubDate, Meeting_Day");
  EXPECT_EQ(Count("Club_Session where Club_Name = 'Sparks B'"), 19);
  EXPECT_EQ(calendar.find("11/25/2026"), std::string::npos);
  EXPECT_EQ(calendar.find("12/23/2026"), std::string::npos);
  EXPECT_EQ(Rows("select Week_Number, Quarter from Club_Session where Club_Name = 'Sparks B' and Week_Number in "
                 "(1, 5, 6, 10, 11, 15, 16, 19) order by Week_Number"),
            "1,1st|5,1st|6,2nd|10,2nd|11,3rd|15,3rd|16,4th|19,4th");
  EXPECT_EQ(Rows("select min(Session_Date), max(Session_Date), count(*) from Club_Session where Club_Name = "
                 "'Sparks B' and IsClubDate = True and Meeting_Day = 'Wednesday'"),
            "9/2/2026,1/20/2027,19");
  EXPECT_EQ(Rows("select Club_Status, Base_Club, Logical_Order, Meeting_Day, Session_Count, Starting_Date, "
                 "Ending_Date, Attendance_Pts from Gen_Club_Name where Club_Name = 'Sparks B' and Club_Year = "
                 "'2026-2027'"),
            "Active,Sparks," + Value("select Logical_Order from Gen_Base_Club where Base_Club = 'Sparks'") +
                ",Wednesday,19,9/2/2026,1/20/2027,");
}

TEST_F(ClubUtilitiesTest, CopyingAClubTakesExactlyTheChosenRows) {
  Exec("insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, Meeting_Day, IsClubDate, Theme) "
       "values ('2026-2027', 'Sparks', '2026-10-10', 0, 'Saturday', False, 'Games')");
  Exec("update Club_Session set Theme = 'Welcome', Note = 'Doors at 6', Responsibilities = 'Greeters' where "
       "Club_Name = 'Sparks' and Session_Date = '2026-09-09'");
  const int nights = Count("Club_Session where Club_Name = 'Sparks' and IsClubDate = True");
  struct Case {
    bool general, texts;
    const char* club;
  } cases[] = {{true, true, "Sparks B"}, {false, true, "Sparks C"}, {true, false, "Sparks D"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.club);
    Expect(Box::Information(std::string("The new ") + c.club + " club has been created and " +
                                 std::to_string(nights) + " dates have been added").Prefix());
    AddClub([&](TFormAddNewClubDlg& d, TUiDriver& u) {
      EXPECT_TRUE(u.Type(d.edClubName, c.club));
      EXPECT_TRUE(u.Select(d.cbBaseClub, "Sparks"));
      EXPECT_TRUE(u.Select(d.cbPatternClub, "Sparks"));
      EXPECT_TRUE(u.Check(d.chkIncludeGeneral, c.general));
      EXPECT_TRUE(u.Check(d.chkIncludeThemes, c.texts));
      EXPECT_TRUE(u.Click(d.btnCreate));
      EXPECT_TRUE(u.Click(d.btnClose));
    });
    EXPECT_EQ(Calendar(c.club, "Week_Number, IsClubDate"),
              Rows(std::string("select Session_Date, Week_Number, IsClubDate from Club_Session where Club_Name = "
                               "'Sparks'") + (c.general ? "" : " and IsClubDate = True") + " order by Session_Date"));
    EXPECT_EQ(Rows(std::string("select Theme, Note, Responsibilities from Club_Session where Club_Name = '") + c.club +
                   "' and Session_Date = '2026-09-09'"),
              c.texts ? "Welcome,Doors at 6,Greeters" : ",,");
    EXPECT_EQ(Rows(std::string("select Attendance_Pts, Dues_Amt, Game_1st, Session_Count from Gen_Club_Name where "
                               "Club_Name = '") + c.club + "'"),
              Rows("select Attendance_Pts, Dues_Amt, Game_1st, Session_Count from Gen_Club_Name where Club_Name = "
                   "'Sparks'"));
  }
}

TEST_F(ClubUtilitiesTest, AddingAClubRefusesWhatItCannotMake) {
  Exec("delete from Club_Session where Club_Name = 'Puggles'");
  const int clubs = Count("Gen_Club_Name"), sessions = Count("Club_Session");
  const std::string exists =
      "The Club_Name of Sparks already exists for the 2026-2027 club year.\n\nIf you did not see this club name in "
      "the list, go to Club Setup and change the Club Status field in the toolbar to show Inactive clubs and then "
      "you may change the club's status from Inactive back to Active for this year.";
  struct Case {
    const char* name;
    const char* base;
    const char* pattern;  // null: new dates from 9/2/2026 to 1/20/2027
    Box box;
  } cases[] = {
      {"Sparks", "Sparks", "Sparks", Box::Warning(exists)},
      {"Sparks E", "", "Sparks", Box::Error("You must select a Base Club name")},
      {"", "Sparks", "Sparks", Box::Error("You must enter a New Club name")},
      {"Sparks Twenty One Ch", "Sparks", nullptr, Box::Error("no box")},
      {"Sparks Twenty One Chr", "Sparks", nullptr, Box::Error("The New Club name may have at most 20 characters.")},
      {"Puggles B", "Puggles", "Puggles",
       Box::Information("There are no club session records for Puggles in the 2026-2027 Club Year, therefore you "
                        "must use the option to create a new set of dates or select another club as the pattern.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool fits = std::string(c.name) == "Sparks Twenty One Ch";
    if (fits) {
      Expect(Box::Information("The new Sparks Twenty One Ch club has been created").Prefix());
    } else {
      Expect(c.box);
    }
    AddClub([&](TFormAddNewClubDlg& d, TUiDriver& u) {
      if (*c.name) {
        EXPECT_TRUE(u.Type(d.edClubName, c.name));
      }
      if (*c.base) {
        EXPECT_TRUE(u.Select(d.cbBaseClub, c.base));
      }
      if (c.pattern != nullptr) {
        EXPECT_TRUE(u.Select(d.cbPatternClub, c.pattern));
      } else {
        EXPECT_TRUE(u.Click(d.rbNewDates));
        EXPECT_TRUE(u.Retype(d.edStartingDate, "9/2/2026"));
        EXPECT_TRUE(u.Retype(d.edEndingDate, "1/20/2027"));
        EXPECT_TRUE(u.Focus(d.edExcludeDate));
      }
      EXPECT_TRUE(u.Click(d.btnCreate));
      EXPECT_TRUE(u.Click(d.btnClose));
    });
    if (fits) {
      Exec("delete from Gen_Club_Name where Club_Name = 'Sparks Twenty One Ch'");
      Exec("delete from Club_Session where Club_Name = 'Sparks Twenty One Ch'");
    }
    EXPECT_EQ(Count("Gen_Club_Name"), clubs);
    EXPECT_EQ(Count("Club_Session"), sessions);
  }

  // An ending date less than a week after the start is cleared.
  Expect(Box::Error("The Ending Date must be at least one week greater than the Starting Date"));
  AddClub([&](TFormAddNewClubDlg& d, TUiDriver& u) {
    EXPECT_TRUE(u.Click(d.rbNewDates));
    EXPECT_TRUE(u.Retype(d.edStartingDate, "9/2/2026"));
    EXPECT_TRUE(u.Retype(d.edEndingDate, "9/8/2026"));
    EXPECT_TRUE(u.Focus(d.edExcludeDate));
    EXPECT_EQ(d.edEndingDate->Text(), "");
    EXPECT_TRUE(u.Click(d.btnClose));
  });

  // A calendar that cannot be written leaves no part of the club: its
  // first row takes a Session_ID already in use.
  const int first = std::stoi(Value("select min(Session_ID) from Club_Session"));
  if (Dm1().tblClub_Session->Active()) Dm1().tblClub_Session->Close();
  Exec("alter table Club_Session last autoinc " + std::to_string(first - 1));
  Expect(Box::Error("Error: ").Prefix());
  AddClub([&](TFormAddNewClubDlg& d, TUiDriver& u) {
    EXPECT_TRUE(u.Type(d.edClubName, "Sparks F"));
    EXPECT_TRUE(u.Select(d.cbBaseClub, "Sparks"));
    EXPECT_TRUE(u.Click(d.rbNewDates));
    EXPECT_TRUE(u.Retype(d.edStartingDate, "9/2/2026"));
    EXPECT_TRUE(u.Retype(d.edEndingDate, "1/20/2027"));
    EXPECT_TRUE(u.Focus(d.edExcludeDate));
    EXPECT_TRUE(u.Click(d.btnCreate));
    EXPECT_TRUE(u.Click(d.btnClose));
  });
  if (Dm1().tblClub_Session->Active()) Dm1().tblClub_Session->Close();
  Exec("alter table Club_Session last autoinc " + Value("select max(Session_ID) from Club_Session"));
  EXPECT_EQ(Count("Gen_Club_Name where Club_Name = 'Sparks F'"), 0);
  EXPECT_EQ(Count("Club_Session where Club_Name = 'Sparks F'"), 0);
  EXPECT_EQ(ErrorLogDescriptions().back().rfind("FormAddANewClubDlg.cxButtonRun: ", 0), 0u);
}

TEST_F(ClubUtilitiesTest, ThemesGoToTheSameWeekOfAClubMeetingOnAnotherDay) {
  Exec("update Club_Session set Theme = 'Theme ' || CAST(Week_Number AS VARCHAR(3)), Note = 'Note', "
       "Responsibilities = 'Crew', Offering_Fund = 'Missions' where Club_Name = 'Sparks'");
  Exec("update Club_Session set Theme = '', Note = '' where Club_Name = 'Journey'");
  for (const char* club : {"Sparks", "Journey"})
    Exec(std::string("insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, Meeting_Day, "
                     "IsClubDate, Theme) values ('2026-2027', '") + club + "', '2026-10-10', 0, 'Saturday', False, '" +
         (std::string(club) == "Sparks" ? "Games" : "") + "')");
  Expect(Box::Information("Process Complete."));
  CopyThemes([&](TFormCopyThemesDlg& d, TUiDriver& u) {
    EXPECT_EQ(d.lblClubYear->Caption(), "The selected Club Year is 2026-2027");
    EXPECT_TRUE(u.Select(d.cbSourceClub, "Sparks"));
    EXPECT_TRUE(u.Select(d.cbTargetClub, "Sparks"));
    EXPECT_FALSE(d.btnCopy->Enabled());
    EXPECT_TRUE(u.Select(d.cbTargetClub, "Journey"));
    EXPECT_TRUE(u.Check(d.chkNote, true));
    EXPECT_TRUE(u.Check(d.chkNonClubDates, true));
    EXPECT_TRUE(u.Click(d.btnCopy));
    EXPECT_EQ(d.cbSourceClub->ItemIndex(), -1);
    EXPECT_TRUE(u.Click(d.btnClose));
  });
  EXPECT_EQ(Rows("select Session_Date, Theme, Note, Responsibilities, Offering_Fund from Club_Session where Club_Name "
                 "= 'Journey' and Week_Number in (1, 2)  and IsClubDate = True order by Session_Date"),
            "9/6/2026,Theme 1,Note,,General|9/13/2026,Theme 2,Note,,General");
  // Journey meets one week more than Sparks: its last week keeps its theme.
  const std::string sparksWeeks = Value("select max(Week_Number) from Club_Session where Club_Name = 'Sparks'");
  EXPECT_EQ(Count("Club_Session where Club_Name = 'Journey' and IsClubDate = True and Week_Number <= " + sparksWeeks +
                  " and (Theme <> 'Theme ' || CAST(Week_Number AS VARCHAR(3)))"),
            0);
  EXPECT_EQ(Rows("select Theme from Club_Session where Club_Name = 'Journey' and IsClubDate = True and Week_Number > " +
                 sparksWeeks),
            "");
  EXPECT_EQ(Value("select Theme from Club_Session where Club_Name = 'Journey' and Session_Date = '2026-10-10'"), "Games");
}

TEST_F(ClubUtilitiesTest, ThemesOfTheChosenClubYear) {
  Exec("insert into Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval) values ('2027-2028', 2, 7)");
  CopyOfSparks("Sparks Next", "2027-2028");
  Exec("update Club_Session set Theme = 'Next ' || CAST(Week_Number AS VARCHAR(3)) where Club_Name = 'Sparks Next'");
  Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Base_Club, Logical_Order, Club_Status) values ('2027-2028', "
       "'Journey', 'Journey', 5, 'Active')");
  Exec("insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, Meeting_Day, IsClubDate) values "
       "('2027-2028', 'Journey', '2027-09-05', 1, 'Sunday', True)");
  const std::string trekNow = Calendar("Journey", "Theme");
  Expect(Box::Information("Process Complete."));
  CopyThemes(
      [&](TFormCopyThemesDlg& d, TUiDriver& u) {
        EXPECT_EQ(d.lblClubYear->Caption(), "The selected Club Year is 2027-2028");
        EXPECT_EQ(d.cbSourceClub->Items.Count(), 2);
        EXPECT_TRUE(u.Select(d.cbSourceClub, "Sparks Next"));
        EXPECT_TRUE(u.Select(d.cbTargetClub, "Journey"));
        EXPECT_TRUE(u.Click(d.btnCopy));
        EXPECT_TRUE(u.Click(d.btnClose));
      },
      "2027-2028");
  EXPECT_EQ(Value("select Theme from Club_Session where Club_Name = 'Journey' and Club_Year = '2027-2028'"), "Next 1");
  EXPECT_EQ(Calendar("Journey", "Theme"), trekNow);
}

TEST_F(ClubUtilitiesTest, ASecondaryCopyCannotChangeClubs) {
  SetIsPrimaryDatabase(false);
  AddClub([&](TFormAddNewClubDlg& d, TUiDriver& u) {
    EXPECT_FALSE(d.btnCreate->Visible());
    EXPECT_TRUE(u.Click(d.btnClose));
  });
  CopyThemes([&](TFormCopyThemesDlg& d, TUiDriver& u) {
    EXPECT_FALSE(d.btnCopy->Visible());
    EXPECT_TRUE(u.Click(d.btnClose));
  });
  MergeClubs([&](TFormMergeClubsDlg& d, TUiDriver& u) {
    EXPECT_FALSE(d.btnRun->Visible());
    EXPECT_TRUE(u.Click(d.btnClose));
  });
}

class MergeClubsTest : public ClubUtilitiesTest {
 protected:
  void SetUp() override {
    ClubUtilitiesTest::SetUp();
    CopyOfSparks("Sparks B");
    // Last year's Sparks B stays as it was.
    Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Base_Club, Logical_Order, Club_Status) values "
         "('2025-2026', 'Sparks B', 'Sparks', 3, 'Active')");
    Exec("insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, IsClubDate) values "
         "('2025-2026', 'Sparks B', '2026-05-20', 30, True)");
    for (int32_t p : {Member(9101, "Una", "Sparks B"), Member(9102, "Pia", "Sparks B")}) Sessions(p, "Sparks B");
    FOldID = std::stoi(Value("select Session_ID from Club_Session where Club_Name = 'Sparks B' and Session_Date = "
                             "'2026-11-11'"));
    Exec("insert into Payment (Household_ID, Person_ID, Session_ID, Club_Year, Type, Amount, Unapplied_Amt) values "
         "(9001, 9101, " + std::to_string(FOldID) + ", '2026-2027', 'Cash', 1.50, 0)");
    FPayment = std::stoi(Value("select max(Payment_ID) from Payment"));
    Exec("insert into Fee_Payment (Fee_ID, Payment_ID, Amount, Person_ID, Session_ID) values (1, " +
         std::to_string(FPayment) + ", 1.50, 9101, " + std::to_string(FOldID) + ")");
  }
  // Runs the merge of From into To; Script sees the dialog before Run.
  void Merge(const char* aFrom, const char* aTo, bool aRuns = true) {
    MergeClubs([&](TFormMergeClubsDlg& d, TUiDriver& u) {
      EXPECT_FALSE(d.cbFromClub->Enabled());
      EXPECT_TRUE(u.Select(d.cbBaseClub, "Sparks"));
      EXPECT_TRUE(u.Select(d.cbFromClub, aFrom));
      EXPECT_TRUE(u.Select(d.cbToClub, aTo));
      EXPECT_EQ(d.btnRun->Enabled(), std::string(aFrom) != aTo);
      if (aRuns) {
        EXPECT_TRUE(u.Click(d.btnRun));
      }
      FLabel = d.lblMessage->Caption();
      EXPECT_TRUE(u.Click(d.btnClose));
    });
  }
  // Every row the merge could change.
  std::string State() {
    std::string s;
    for (const char* sql :
         {"select Person_ID, Club_Name, Role_Name from Role where Person_ID in (9101, 9102) order by Person_ID",
          "select Person_ID, Session_Date, Session_ID, Club_Name from Person_Session order by Person_ID, Session_Date",
          "select Club_Year, Club_Name, Session_Date, Session_ID from Club_Session where Club_Name like 'Sparks%' "
          "order by Club_Year, Club_Name, Session_Date",
          "select Club_Year, Club_Name from Gen_Club_Name order by Club_Year, Club_Name",
          "select Payment_ID, Session_ID from Payment", "select Payment_ID, Session_ID from Fee_Payment"})
      s += Rows(sql) + "\n";
    return s;
  }
  int32_t FOldID = 0, FPayment = 0;
  std::string FLabel;
};

TEST_F(MergeClubsTest, MovesTheMembersRowsAndPaymentsToTheOtherClub) {
  const std::string lastYear = Rows("select * from Club_Session where Club_Year = '2025-2026'") +
                               Rows("select Club_Name from Gen_Club_Name where Club_Year = '2025-2026'");
  const int rows = Count("Person_Session");
  Merge("Sparks B", "Sparks");
  EXPECT_EQ(FLabel, "IMPORTANT!  Check your Club Assignment records to be sure the old Club Name is no longer in use.");
  EXPECT_EQ(Rows("select Person_ID, Club_Name from Role where Person_ID in (9101, 9102) order by Person_ID"),
            "9101,Sparks|9102,Sparks");
  EXPECT_EQ(Count("Person_Session"), rows);
  EXPECT_EQ(Count("Person_Session where Club_Name <> 'Sparks'"), 0);
  // Each moved row names Sparks' session of its date.
  EXPECT_EQ(Count("Person_Session where Session_ID in (select Session_ID from Club_Session where Club_Name = "
                  "'Sparks')"),
            rows);
  EXPECT_EQ(Rows("select Session_Date, Session_ID from Person_Session where Person_ID = 9102 order by Session_Date"),
            Rows("select Session_Date, Session_ID from Club_Session where Club_Name = 'Sparks' order by Session_Date"));
  const std::string sparks =
      Value("select Session_ID from Club_Session where Club_Name = 'Sparks' and Session_Date = '2026-11-11'");
  EXPECT_EQ(Rows("select Session_ID from Payment where Payment_ID = " + std::to_string(FPayment)), sparks);
  EXPECT_EQ(Rows("select Session_ID from Fee_Payment where Payment_ID = " + std::to_string(FPayment)), sparks);
  EXPECT_EQ(Count("Club_Session where Club_Name = 'Sparks B' and Club_Year = '2026-2027'"), 0);
  EXPECT_EQ(Count("Gen_Club_Name where Club_Name = 'Sparks B' and Club_Year = '2026-2027'"), 0);
  EXPECT_EQ(Rows("select * from Club_Session where Club_Year = '2025-2026'") +
                Rows("select Club_Name from Gen_Club_Name where Club_Year = '2025-2026'"),
            lastYear);
}

TEST_F(MergeClubsTest, RefusesWhatItCannotMergeAndChangesNothingOnFailure) {
  const std::string before = State();
  // Different dates.
  Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Base_Club, Logical_Order, Club_Status, Session_Count) values "
       "('2026-2027', 'Sparks C', 'Sparks', 3, 'Active', 1)");
  Expect(Box::Warning(
      "The two clubs do not have the same session dates in the current club year, so they cannot be merged."));
  Merge("Sparks B", "Sparks C");
  Exec("delete from Gen_Club_Name where Club_Name = 'Sparks C'");
  // The same club twice.
  Merge("Sparks B", "Sparks B", false);
  // A club checked out.
  Exec("insert into Club_Checkout (SecondaryDb_Name, IsSelected, IsCheckedOut, Checkout_Key) values ('Copy', True, "
       "True, 7)");
  Expect(Box::Warning("WARNING: There are currently one or more clubs checked out. This utility should not be "
                           "run until all clubs are checked in."));
  Merge("Sparks B", "Sparks");
  Exec("delete from Club_Checkout");
  EXPECT_EQ(State(), before);
  // A rename that fails half-way: another copy holds a moved member's role.
  TOtherCopy other(DataFolder(), "Role");
  ASSERT_TRUE(other.Table.Locate("Person_ID", Variant(9102), {}));
  other.Table.Edit();
  ksdb::TKSDBSession& session = *Dm0().KSDBDatabase1->Session();
  session.SetLockRetryCount(1);
  session.SetLockWaitTime(10);
  Expect(Box::Error(".+").Regex());
  Expect(Box::Error("Error: ").Prefix());
  Merge("Sparks B", "Sparks");
  other.Table.Cancel();
  EXPECT_EQ(State(), before);
  EXPECT_NE(FLabel.rfind("IMPORTANT!", 0), 0u);
  EXPECT_FALSE(Dm0().KSDBDatabase1->InTransaction());
}

// A utilities dialog that records its mode.
class TStandInUtilities : public TForm, public IDatabaseUtilitiesDialog {
 public:
  using TForm::TForm;
  void SetIsRestoreOnly(bool) override {}
  void SetIsRepairOnly(bool) override {}
  void SetIsBackupOnly(bool Value) override { BackupOnly = Value; }
  bool BackupOnly = false;
};

TEST_F(MergeClubsTest, BackupOpensTheUtilitiesInBackupOnlyMode) {
  TFormManager::UnregisterDialogClass(DatabaseUtilitiesDialogClass);
  Expect(Box::Information("The database utilities are not available in this version."));
  MergeClubs([&](TFormMergeClubsDlg& d, TUiDriver& u) {
    EXPECT_TRUE(u.Click(d.btnBackup));
    EXPECT_TRUE(u.Click(d.btnClose));
  });
  TFormManager::RegisterDialogClass(DatabaseUtilitiesDialogClass,
                                    [](TComponent* Owner) -> TForm* { return new TStandInUtilities(Owner); });
  bool backupOnly = false;
  MergeClubs([&](TFormMergeClubsDlg& d, TUiDriver& u) {
    ui().ExpectModal<TStandInUtilities>([&](TStandInUtilities& s, TUiDriver&) {
      backupOnly = s.BackupOnly;
      s.SetModalResult(mrOk);
    });
    EXPECT_TRUE(u.Click(d.btnBackup));
    EXPECT_TRUE(u.Click(d.btnClose));
  });
  TFormManager::UnregisterDialogClass(DatabaseUtilitiesDialogClass);
  EXPECT_TRUE(backupOnly);
}

}  // namespace
}  // namespace kstest::foundation
