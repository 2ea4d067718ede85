// The club date dialog over the starting folder's 2026-2027 calendar: what
// it offers, adding a club date with its member rows, their dues and the
// renumbered weeks, general dates, deleting one date or a club's year, and
// a failed addition that leaves everything as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/programme/club_date_changes_dialog.h"
#include "app/programme/programme_registration.h"
#include "platform/ui/application.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"
#include "platform/ui/stdctrls.h"
#include "tests/app/programme/club_dialogs_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

constexpr const char* kAdded =
    "Process complete. Remember to review the new session date record under Admin > Club Setup > Club Calendars.";

class ClubDatesTest : public ClubDialogsTest {
 protected:
  void Open(std::function<void(TFormSessionModDlg&, TUiDriver&)> aScript) {
    Show<TFormSessionModDlg>(SessionModDialogClass, std::move(aScript));
  }
  // Only the named clubs checked.
  static void CheckOnly(TFormSessionModDlg& d, TUiDriver& u, const std::vector<std::string>& aClubs) {
    for (int i = 0; i < d.clbClubs->Items.Count(); ++i) {
      const std::string club = d.clbClubs->Items[i];
      const bool wanted = std::find(aClubs.begin(), aClubs.end(), club) != aClubs.end();
      if (d.clbClubs->Checked(i) != wanted) {
        EXPECT_TRUE(u.Check(d.clbClubs, club, wanted));
      }
    }
  }
  // Adds the date to the clubs, answering the question Yes.
  void Add(TFormSessionModDlg& d, TUiDriver& u, const std::vector<std::string>& aClubs, const char* aDate,
           bool aClubDates = true) {
    if (!aClubDates) {
      EXPECT_TRUE(u.Click(d.rbGeneralDates));
    }
    CheckOnly(d, u, aClubs);
    EXPECT_TRUE(u.Click(d.rbAddDate));
    EXPECT_TRUE(u.Retype(d.edAddDate, aDate));
    EXPECT_TRUE(d.btnRun->Enabled());
    EXPECT_TRUE(u.Click(d.btnRun));
  }
  std::string Weeks(const std::string& aClub, const std::string& aWhere = "") {
    return Rows("select Session_Date, Week_Number from Club_Session where Club_Name = '" + aClub +
                "' and Club_Year = '2026-2027' and IsClubDate = True" + aWhere + " order by Session_Date");
  }
  // Person_Session rows of the club whose week is not the calendar's.
  int MisnumberedRows(const std::string& aClub) {
    int bad = 0;
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select Session_Date, Week_Number from Club_Session where Club_Name = '" + aClub +
             "' and IsClubDate = True");
    q.Open();
    for (; !q.Eof(); q.Next())
      bad += Count("Person_Session where Club_Name = '" + aClub + "' and Session_Date = '" +
                   IsoDate(q.Fields().Fields(0)->AsDateTime()) + "' and Week_Number <> " +
                   q.Fields().Fields(1)->AsString());
    return bad;
  }
  int PrimaryMembers(const std::string& aClub) {
    return Count("Role where Club_Year = '2026-2027' and Club_Name = '" + aClub +
                 "' and IsPrimary = True and Role_Name <> 'Leader-in-Training'");
  }
  int32_t DuesFee(int32_t aPerson, const char* aAmount, const char* aBalance) {
    Exec(std::string("insert into Fee (Household_ID, Person_ID, Club_Year, Fee_Description, Amount, Balance_Due, "
                     "For_Dues) values (9001, ") + std::to_string(aPerson) + ", '2026-2027', 'Dues', " + aAmount +
         ", " + aBalance + ", True)");
    return std::stoi(Value("select max(Fee_ID) from Fee"));
  }
  int32_t Pay(int32_t aFee, const char* aAmount) {
    Exec(std::string("insert into Payment (Household_ID, Club_Year, Type, Amount, Unapplied_Amt) values (9001, "
                     "'2026-2027', 'Cash', ") + aAmount + ", 0)");
    const int32_t payment = std::stoi(Value("select max(Payment_ID) from Payment"));
    Exec("insert into Fee_Payment (Fee_ID, Payment_ID, Amount) values (" + std::to_string(aFee) + ", " +
         std::to_string(payment) + ", " + aAmount + ")");
    return payment;
  }
  std::string Today() const { return DateToStr(std::floor(UiNow())); }
};

TEST_F(ClubDatesTest, OffersTheYearsClubsAndYearsAndRunsOnlyWhereItMay) {
  const std::string clubs = Rows("select Club_Name from Gen_Club_Name where Club_Year = '2026-2027' order by Club_Name");
  Open([&](TFormSessionModDlg& d, TUiDriver& u) {
    std::string shown;
    for (int i = 0; i < d.clbClubs->Items.Count(); ++i) {
      shown += (i ? "|" : "") + d.clbClubs->Items[i];
      EXPECT_TRUE(d.clbClubs->Checked(i)) << d.clbClubs->Items[i];
    }
    EXPECT_EQ(shown, clubs);
    EXPECT_EQ(d.cbDeleteAllYear->Text(), "2026-2027");
    EXPECT_TRUE(u.Click(d.rbAddDate));
    EXPECT_EQ(d.cbAddYear->Text(), "2026-2027");
    EXPECT_TRUE(u.Click(d.rbDeleteAll));
    EXPECT_TRUE(d.rbDeleteAll->Checked());
    EXPECT_TRUE(d.btnRun->Visible());
    EXPECT_TRUE(d.btnRun->Enabled());
    // No club checked, no run.
    CheckOnly(d, u, {});
    EXPECT_FALSE(d.btnRun->Enabled());
    // General dates have no delete-all.
    EXPECT_TRUE(u.Click(d.rbGeneralDates));
    EXPECT_FALSE(d.rbDeleteAll->Enabled());
    EXPECT_FALSE(d.cbDeleteAllYear->Enabled());
    EXPECT_TRUE(d.rbDeleteDate->Checked());
    EXPECT_EQ(d.rbAddDate->Caption(), "Add a new general non-Club Date* . . . . . . . . . . . . . :");
    EXPECT_TRUE(u.Click(d.btnClose));
  });

  const char* kStop = "*** THIS UTILITY SHOULD NOT BE RUN WHEN CLUBS ARE CHECKED OUT ***";
  Exec("insert into Club_Checkout (SecondaryDb_Name, IsSelected, IsCheckedOut, Checkout_Key) values ('Copy', True, "
       "True, 7)");
  // Shown as the dialog shows, before its script runs.
  ui().Expect(Box::Warning("WARNING: There are currently one or more clubs checked out. This utility should not be "
                           "run until all clubs are checked in."));
  Open([&](TFormSessionModDlg& d, TUiDriver& u) {
    EXPECT_EQ(d.Caption(), std::string("Club Date Modifications   ") + kStop);
    EXPECT_EQ(d.lblMessage->Caption(), kStop);
    EXPECT_FALSE(d.btnRun->Visible());
    EXPECT_TRUE(u.Click(d.btnClose));
  });
  Exec("delete from Club_Checkout");
  SetIsPrimaryDatabase(false);
  Open([&](TFormSessionModDlg& d, TUiDriver& u) {
    EXPECT_FALSE(d.btnRun->Visible());
    EXPECT_TRUE(u.Click(d.btnClose));
  });
}

TEST_F(ClubDatesTest, AddingAClubDateGivesEveryMemberARowAndRenumbersTheWeeks) {
  Member(9101, "Una", "Sparks");  // owes dues
  Member(9102, "Pia", "Sparks");  // dues paid in full
  Member(9103, "Nia", "Cubbies");  // no dues fee
  for (int32_t p : {9101, 9102}) Sessions(p, "Sparks");
  Sessions(9103, "Cubbies");
  DuesFee(9101, "30", "12");
  const int32_t paidFee = DuesFee(9102, "30", "0");
  Pay(paidFee, "10");
  const int32_t latest = Pay(paidFee, "20");
  const int sparks = Count("Club_Session where Club_Name = 'Sparks' and Club_Year = '2026-2027'");
  const int sparksMembers = PrimaryMembers("Sparks"), cubbiesMembers = PrimaryMembers("Cubbies");
  ASSERT_GT(sparksMembers, 2);
  EXPECT_EQ(Weeks("Sparks", " and Week_Number <= 2"), "9/9/2026,1|9/16/2026,2");
  FManager->DisplayListOnTabSheet(FShell->CheckIn);
  ASSERT_NE(FManager->FormsWithList(11), nullptr);

  Expect(Box::Question(std::string("Are you sure you want to add a Club Session Date of 9/2/2026") + "\n" +
                            "for the 2026-2027 Club Year for 'Cubbies','Sparks'?"))
      .Answer(mrYes);
  Open([&](TFormSessionModDlg& d, TUiDriver& u) {
    Add(d, u, {"Sparks", "Cubbies"}, "9/2/2026");
    EXPECT_EQ(d.lblMessage->Caption(), kAdded);
    EXPECT_FALSE(d.btnRun->Enabled());
    // The same date again adds nothing.
    ui().Expect(Box::Warning(std::string("There is already a Club Session record for 9/2/2026") + "\n" +
                             " in Club Year 2026-2027 for Cubbies."));
    EXPECT_TRUE(u.Retype(d.edAddDate, "9/1/2026"));
    EXPECT_TRUE(u.Retype(d.edAddDate, "9/2/2026"));
    EXPECT_TRUE(u.Click(d.btnRun));
    EXPECT_TRUE(u.Click(d.btnClose));
  });
  // The run closed the list windows first.
  EXPECT_EQ(FManager->FormsWithList(11), nullptr);
  EXPECT_EQ(Count("Club_Session where Club_Name = 'Sparks' and Club_Year = '2026-2027'"), sparks + 1);
  for (const char* club : {"Sparks", "Cubbies"}) {
    SCOPED_TRACE(club);
    EXPECT_EQ(Weeks(club, " and Week_Number <= 3"), "9/2/2026,1|9/9/2026,2|9/16/2026,3");
    EXPECT_EQ(Value(std::string("select max(Week_Number) from Club_Session where Club_Name = '") + club + "'"),
              std::to_string(sparks + 1));
    EXPECT_EQ(MisnumberedRows(club), 0);
    EXPECT_EQ(Rows(std::string("select Session_Count, Starting_Date, Ending_Date from Gen_Club_Name where "
                               "Club_Name = '") + club + "' and Club_Year = '2026-2027'"),
              std::to_string(sparks + 1) + ",9/2/2026,5/26/2027");
  }
  EXPECT_EQ(Count("Person_Session where Session_Date = '2026-09-02' and Club_Name = 'Sparks'"), sparksMembers);
  EXPECT_EQ(Count("Person_Session where Session_Date = '2026-09-02' and Club_Name = 'Cubbies'"), cubbiesMembers);
  EXPECT_EQ(Count("Person_Session where Session_Date = '2026-09-02'"), sparksMembers + cubbiesMembers);
  EXPECT_EQ(Count("Person_Session where Session_Date = '2026-09-02' and (Week_Number <> 1 or Attend <> 0 or "
                  "Points <> 0 or Sections <> 0 or Dues_Pd_Amt <> 0 or Points_Spent <> 0)"),
            0);
  EXPECT_EQ(Rows("select Week_Number from Person_Session where Person_ID = 9101 and Session_Date = '2026-09-09'"),
            "2");
  const std::string row = "select Club_Name, Team_Color, Member_Type, Person_Status, Dues_Pd, Payment_ID, Note "
                          "from Person_Session where Session_Date = '2026-09-02' and Person_ID = ";
  EXPECT_EQ(Rows(row + "9101"), "Sparks,Red,Clubber,Active,0,0,");
  EXPECT_EQ(Rows(row + "9102"), "Sparks,Red,Clubber,Active,1," + std::to_string(latest) + ",session added " + Today());
  EXPECT_EQ(Rows(row + "9103"), "Cubbies,Red,Clubber,Active,0,0,session added " + Today());
}

TEST_F(ClubDatesTest, AnLITKeepsHisPrimaryClubsRowAndAnInactiveClubGetsNone) {
  Member(9101, "Lia", "Sparks", "Leader");
  Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values (9101, "
       "'2026-2027', 'T&T', 'Leader-in-Training', 'Gold', False)");
  // An LIT of T&T whose primary club is not changed gets his T&T row.
  Member(9102, "Ben", "Cubbies", "Leader");
  Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values (9102, "
       "'2026-2027', 'T&T', 'Leader-in-Training', 'Gold', False)");
  Exec("update Gen_Club_Name set Club_Status = 'Inactive' where Club_Name = 'Journey'");
  Expect(Box::Question("Are you sure you want to add a Club Session Date of 9/2/2026").Prefix()).Answer(mrYes);
  Open([&](TFormSessionModDlg& d, TUiDriver& u) {
    Add(d, u, {"Sparks", "T&T", "Journey"}, "9/2/2026");
    EXPECT_EQ(d.lblMessage->Caption(), kAdded);
    EXPECT_TRUE(u.Click(d.btnClose));
  });
  EXPECT_EQ(Rows("select Person_ID, Club_Name, Team_Color from Person_Session where Person_ID in (9101, 9102) "
                 "order by Person_ID"),
            "9101,Sparks,Red|9102,T&T,Gold");
  EXPECT_EQ(Count("Club_Session where Session_Date = '2026-09-02' and Club_Name = 'Journey'"), 0);
  EXPECT_EQ(Count("Person_Session where Club_Name = 'Journey'"), 0);
  EXPECT_EQ(Count("Club_Session where Session_Date = '2026-09-02' and Club_Name = 'T&T'"), 1);
}

TEST_F(ClubDatesTest, AGeneralDateHasNoMemberRowsAndNoWeek) {
  Member(9101, "Una", "Sparks");
  Sessions(9101, "Sparks");
  const std::string weeks = Weeks("Sparks");
  const int rows = Count("Person_Session");
  Expect(Box::Question("Are you sure you want to add a general Non-Club Date of 10/10/2026").Prefix())
      .Answer(mrYes);
  Expect(Box::Question(std::string("Are you sure you want to delete the general Non-Club date of 10/10/2026") +
                            "\nfrom 'Sparks'?"))
      .Answer(mrYes);
  Open([&](TFormSessionModDlg& d, TUiDriver& u) {
    Add(d, u, {"Sparks"}, "10/10/2026", false);
    EXPECT_EQ(Rows("select IsClubDate, Week_Number from Club_Session where Session_Date = '2026-10-10'"), "False,0");
    EXPECT_EQ(Count("Person_Session"), rows);
    EXPECT_EQ(Weeks("Sparks"), weeks);
    EXPECT_TRUE(u.Click(d.rbDeleteDate));
    EXPECT_TRUE(u.Select(d.cbDeleteDate, "10/10/2026"));
    EXPECT_TRUE(u.Click(d.btnRun));
    EXPECT_TRUE(u.Click(d.btnClose));
  });
  EXPECT_EQ(Count("Club_Session where Session_Date = '2026-10-10'"), 0);
  EXPECT_EQ(Count("Person_Session"), rows);
  EXPECT_EQ(Weeks("Sparks"), weeks);
}

TEST_F(ClubDatesTest, DeletingADateOrAClubsYearTakesItsRowsAndRenumbers) {
  Member(9101, "Una", "Sparks");
  Member(9102, "Nia", "Cubbies");
  Sessions(9101, "Sparks");
  Sessions(9102, "Cubbies");
  const int sparks = Count("Club_Session where Club_Name = 'Sparks'");
  const std::string cubbies = Weeks("Cubbies");
  const int week = std::stoi(Value("select Week_Number from Club_Session where Club_Name = 'Sparks' and "
                                   "Session_Date = '2026-11-18'"));
  Expect(Box::Question(std::string("Are you sure you want to delete the Club Session date of 11/18/2026") +
                            "\nfrom 'Sparks'?"))
      .Answer(mrYes);
  Open([&](TFormSessionModDlg& d, TUiDriver& u) {
    CheckOnly(d, u, {"Sparks"});
    EXPECT_TRUE(u.Click(d.rbDeleteDate));
    EXPECT_TRUE(u.Select(d.cbDeleteDate, "11/18/2026"));
    EXPECT_TRUE(u.Click(d.btnRun));
    EXPECT_NE(d.lblMessage->Caption().find(" rows deleted in "), std::string::npos) << d.lblMessage->Caption();
    EXPECT_TRUE(u.Click(d.btnClose));
  });
  EXPECT_EQ(Count("Club_Session where Club_Name = 'Sparks' and Session_Date = '2026-11-18'"), 0);
  EXPECT_EQ(Count("Person_Session where Session_Date = '2026-11-18' and Club_Name = 'Sparks'"), 0);
  EXPECT_EQ(Count("Person_Session where Session_Date = '2026-11-18' and Club_Name = 'Cubbies'"), 1);
  EXPECT_EQ(Value("select Week_Number from Club_Session where Club_Name = 'Sparks' and Session_Date = '2026-12-02'"),
            std::to_string(week));
  EXPECT_EQ(Value("select max(Week_Number) from Club_Session where Club_Name = 'Sparks'"), std::to_string(sparks - 1));
  EXPECT_EQ(MisnumberedRows("Sparks"), 0);
  EXPECT_EQ(Weeks("Cubbies"), cubbies);
  EXPECT_EQ(Value("select Session_Count from Gen_Club_Name where Club_Name = 'Sparks'"), std::to_string(sparks - 1));

  Expect(Box::Question("There are " + std::to_string(sparks - 1) +
                            " Club Session records (not including each member's set of same)\nAre you sure you want "
                            "to delete them?"))
      .Answer(mrYes);
  Open([&](TFormSessionModDlg& d, TUiDriver& u) {
    CheckOnly(d, u, {"Sparks"});
    EXPECT_TRUE(u.Click(d.rbDeleteAll));
    EXPECT_TRUE(u.Click(d.btnRun));
    EXPECT_TRUE(u.Click(d.btnClose));
  });
  for (const char* table : {"Club_Session", "Person_Session", "Gen_Club_Team_Name"})
    EXPECT_EQ(Count(std::string(table) + " where Club_Name = 'Sparks' and Club_Year = '2026-2027'"), 0) << table;
  EXPECT_EQ(Count("Person_Session where Club_Name = 'Cubbies'"), std::stoi(Value("select count(*) from Club_Session "
                                                                                 "where Club_Name = 'Cubbies'")));
  EXPECT_EQ(Value("select Session_Count from Gen_Club_Name where Club_Name = 'Sparks'"), "0");
}

TEST_F(ClubDatesTest, AFailedMemberInsertRollsTheWholeAdditionBack) {
  Member(9101, "Una", "Sparks");
  Sessions(9101, "Sparks");
  // A member without a status breaks Person_Status's NOT NULL half-way.
  Member(9102, "Zed", "Sparks");
  Exec("update Person set Status = NULL where Person_ID = 9102");
  const std::string weeks = Weeks("Sparks") + Weeks("Cubbies");
  const int sessions = Count("Club_Session"), rows = Count("Person_Session");
  const std::string summary = Rows("select Club_Name, Session_Count, Starting_Date from Gen_Club_Name order by Club_Name");
  Expect(Box::Question("Are you sure you want to add a Club Session Date of 9/2/2026").Prefix()).Answer(mrYes);
  Expect(Box::Error("An error was encountered and the transaction was rolled back.\n").Prefix());
  Open([&](TFormSessionModDlg& d, TUiDriver& u) {
    Add(d, u, {"Sparks", "Cubbies"}, "9/2/2026");
    // The year the header had when the dialog opened comes back on close.
    SetCurrentClubYear("2025-2026");
    EXPECT_TRUE(u.Click(d.btnClose));
  });
  EXPECT_EQ(CurrentClubYear(), "2026-2027");
  EXPECT_EQ(Count("Club_Session"), sessions);
  EXPECT_EQ(Count("Person_Session"), rows);
  EXPECT_EQ(Weeks("Sparks") + Weeks("Cubbies"), weeks);
  EXPECT_EQ(Rows("select Club_Name, Session_Count, Starting_Date from Gen_Club_Name order by Club_Name"), summary);
  EXPECT_EQ(ErrorLogDescriptions().back().rfind("FormSessionModDlg.AddASessionDate: ", 0), 0u)
      << ErrorLogDescriptions().back();
  EXPECT_FALSE(Dm0().KSDBDatabase1->InTransaction());
}

}  // namespace
}  // namespace kstest::foundation
