// The actions on the members selected in a list: the six setting routines
// with their common frame, the deletion and register-and-pay, over a grid
// view bound to a members query as the clubber list holds them.
#include "app/foundation/bulk_actions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/member_delete_dialog.h"
#include "app/foundation/register_and_pay_dialog.h"
#include "app/foundation/select_team_name_dialog.h"
#include "app/foundation/session_state.h"
#include "engine/access/query.h"
#include "platform/grid/grid.h"
#include "platform/grid/griddriver.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Runs the bulk routines against real tables and compares the boxes, dialogs and stored values
// with what is expected. SetUp builds thirteen members and a grid whose row i is person 9101 + i,
// and the helpers and expected strings rest on that match. A test changes the tables with Exec,
// selects rows, queues the answers to the coming boxes and dialogs, and only then calls the
// routine, because those open inside the call. The results are read back by SQL rather than from
// the grid. BusinessTest also checks that no box comes up while a transaction is open.
class BulkActionsTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    SetIsPrimaryDatabase(true);
    Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name) values (9002, 'Other', 'The Others')");
    // Thirteen members are enough to pass the limit of 12 above which the setting routines word
    // their question more strongly. They are named M10 to M22, so person 9102 is "M11 Tester" in
    // the box texts.
    for (int i = 0; i < 13; ++i) Member(9101 + i, "M" + std::to_string(10 + i), "T&T");
    // The last member, row 12, moves to the second household, so that selecting rows 0 and 12
    // spans two households while the first rows share household 9001.
    Exec("update Person set Household_ID = 9002 where Person_ID = 9113");
    Exec("update Person set Flag = 'Star'");
    Members = std::make_unique<ksdb::TKSDBQuery>(nullptr);
    Members->SetName("qryClubbers");
    Members->SetDatabaseName(RavirDatabaseName);
    // The ID range keeps the starting folder's own people out of the list, and the order by
    // Person_ID ties row numbers to IDs. Each member has one primary role, so the join gives one
    // row per member.
    Members->SetSQL(
        "select P.Person_ID, P.Mailing_Name, P.Status, P.Member_Type, R.Club_Name from Person P, Role R "
        "where R.Person_ID = P.Person_ID and R.IsPrimary = True and P.Person_ID > 9100 and P.Person_ID < 9200 "
        "order by P.Person_ID");
    Members->Open();
    Source = new TDataSource(Application);
    Source->SetDataSet(Members.get());
    Form = new TForm(Application);
    auto* grid = new TGrid(Form);
    grid->SetParent(Form);
    View = new TGridBandedTableView(Form);
    grid->AddView(View);
    View->MultiSelect = true;
    View->CellSelect = false;
    View->DataController().KeyFieldNames = "Person_ID";
    for (const char* f : {"Person_ID", "Mailing_Name", "Club_Name"}) {
      TGridColumn* c = View->CreateColumn();
      c->SetName(std::string("col") + f);
      c->SetFieldName(f);
    }
    View->DataController().SetDataSource(Source);
    Form->Show();
  }
  void TearDown() override {
    // The query belongs to this fixture and not to Application, so it is freed here, before the
    // base class takes down its own setup.
    Members.reset();
    BusinessTest::TearDown();
  }
  // Selects rows 0 to aCount - 1, which are persons 9101 to 9100 + aCount. Select(3) gives 9101,
  // 9102 and 9103.
  void Select(int aCount) {
    View->ClearSelection();
    std::vector<int> rows;
    for (int i = 0; i < aCount; ++i) rows.push_back(i);
    TGridDriver grid(ui());
    ASSERT_TRUE(grid.Select(View, rows));
  }
  std::string Id(int32_t a) { return std::to_string(a); }
  // The list's query run again, as a list's refresh does.
  void Reopen() {
    // Needed after an Exec that changes a column this query reads, such as Status or Club_Name,
    // and done before rows are selected. Changes to other columns, such as Flag or IsCheckedOut,
    // do not need it.
    Members->Close();
    Members->Open();
  }
  void Lock(int32_t aPerson) {
    Exec("update Person set IsCheckedOut = True where Person_ID = " + Id(aPerson));
    // The lock is written by SQL, past the shared tblPerson, so an open table is refreshed to see
    // it.
    if (Dm1().tblPerson->Active()) Dm1().tblPerson->Refresh();
  }
  // The changed value of the first n members, joined by ",".
  std::string Values(const std::string& aSql, int aCount) {
    // aSql has to end in "Person_ID = ", as the ID is appended to it. An empty field leaves
    // nothing between its commas, so five members of whom only the fourth has "Yes" give
    // ",,,Yes,".
    std::string out;
    for (int i = 0; i < aCount; ++i) out += (i ? "," : "") + Value(aSql + Id(9101 + i));
    return out;
  }

  std::unique_ptr<ksdb::TKSDBQuery> Members;
  TDataSource* Source = nullptr;
  TForm* Form = nullptr;
  TGridBandedTableView* View = nullptr;
};

TEST_F(BulkActionsTest, TheSixSettingRoutinesAskByTheCountAndChangeEveryMember) {
  // The fixture sets the current club date to 2026-11-11. The note in the team questions names
  // that date, so the expected text is built from the same value.
  const std::string date = DateToStr(CurrentClubDate());
  const auto note = [&](const std::string& what) {
    return "\n\nNote: The " + what + " is also recorded for each weekly session. To preserve historical data, the " +
           what + " for sessions prior to " + date +
           " will not be changed. (If you want them changed, set the Current Club Date to the first week of the "
           "Current Club Year before running this procedure.)";
  };
  // One row of the test table: the call, the query that reads the changed field, its value before
  // and after, and the question expected for a given count. The name appears only in failure
  // messages.
  struct Routine {
    std::string name;
    std::function<void()> run;
    // What the routine shows before its question.
    std::function<void()> prepare;
    std::string sql, before, after;
    std::function<std::string(int)> question;
  };
  // Builds the question text for all the routines but the status one. A count of 2 says "both", 3
  // to 12 "Are you sure", and 13 "Wait! Are you SURE". The returned function captures by value
  // because it outlives the strings passed in.
  const auto set = [](const std::string& what, const std::string& v, const std::string& n = "") {
    return [=](int c) {
      const std::string count = std::to_string(c);
      return (c == 2 ? "Set the " + what + " for both of the selected members to " + v + "?"
              : c <= 12 ? "Are you sure you want to set the " + what + " for all " + count + " members to " + v + "?"
                        : "Wait! Are you SURE you want to set the " + what + " for all " + count + " members to " + v +
                              "?") +
             n;
    };
  };
  // The stored value and the wording can differ: an empty flag is asked about as "None", and the
  // arguments 1 and 0 are stored as "Yes" and "No" but asked about as "Completed" and "Not
  // Approved".
  const std::vector<Routine> routines = {
      {"status", [&] { SetStatusOfSelectedMembers("Inactive", View, Members.get()); }, [] {},
       "select Status from Person where Person_ID = ", "Active", "Inactive",
       [](int c) {
         // The status question has its own wording and no stronger form, so 13 members are asked
         // about in the same way as 5.
         return c == 2 ? std::string("Are you sure you want to change the Status of both Members to \"Inactive\"?")
                       : "Are you sure you want to change the Status of all " + std::to_string(c) +
                             " Members to \"Inactive\"?";
       }},
      {"team colour", [&] { SetTeamColorOfSelectedMembers("Blue", View, Members.get()); }, [] {},
       "select Team_Color from Role where Person_ID = ", "Red", "Blue", set("Team Color", "Blue", note("Team Color"))},
      {"flag", [&] { SetFlagOfSelectedMembers("", View, Members.get()); }, [] {}, "select Flag from Person where Person_ID = ",
       "Star", "", set("Flag", "None")},
      {"team name", [&] { SetTeamNameOfSelectedMembers(View, Members.get()); },
       [&] {
         // This dialog comes before the question, which already quotes the chosen name. It opens
         // on each run, so prepare is called again before the second one.
         ui().ExpectModal<TFormSelectTeamNameDlg>([](TFormSelectTeamNameDlg& d, TUiDriver& drv) {
           drv.Select(d.lcbTeamName, "Blue");
           drv.Click(d.btnOK);
         });
       },
       "select Team_Name from Role where Person_ID = ", "", "Blue", set("Team Name", "\"Blue\"", note("Team Name"))},
      {"training", [&] { SetTrainingCompletedOfSelectedMembers(View, Members.get(), 1); }, [] {},
       "select Training_Completed from Person where Person_ID = ", "", "Yes",
       set("\"Training Completed\" value", "Completed")},
      {"approval", [&] { SetApprovedOfSelectedMembers(View, Members.get(), 0); }, [] {},
       "select Approved from Person where Person_ID = ", "", "No", set("\"Approved for Leadership\" value", "Not Approved")},
  };
  for (const Routine& r : routines) {
    // Each count stands for one case: 1 asks nothing, 2 says "both", 5 gives the count, and 13
    // passes the limit of 12.
    for (int count : {1, 2, 5, 13}) {
      // Each pass starts from the same values, since the pass before has changed some members.
      // Status is a column of the list, hence the Reopen that follows.
      Exec("update Person set Status = 'Active', Flag = 'Star', Training_Completed = NULL, Approved = NULL");
      Exec("update Role set Team_Color = 'Red', Team_Name = NULL");
      Reopen();
      std::string before;
      for (int i = 0; i < count; ++i) before += (i ? "," : "") + r.before;
      std::string after;
      for (int i = 0; i < count; ++i) after += (i ? "," : "") + r.after;
      Select(count);
      // With several members the routine runs twice, first answered No and then Yes. The rows are
      // not selected again in between, so a No has to leave the selection as it was for the second
      // question to show the same count.
      if (count > 1) {
        r.prepare();
        ui().Expect(Box::Question(r.question(count))).Answer(mrNo);
        r.run();
        EXPECT_EQ(Values(r.sql, count), before) << r.name << " " << count << ": No changes nothing";
        r.prepare();
        ui().Expect(Box::Question(r.question(count))).Answer(mrYes);
      } else {
        r.prepare();
      }
      r.run();
      EXPECT_EQ(Values(r.sql, count), after) << r.name << " " << count;
      // The member just after the selected ones must keep the old value. With all 13 selected that
      // would be person 9114, who does not exist, so an empty string is expected.
      EXPECT_EQ(Value(r.sql + Id(9101 + count)), count < 13 ? r.before : "") << r.name << ": the next stays";
      if (count > 1) EXPECT_EQ(View->SelectedRowCount(), 0) << r.name;
    }
  }
}

TEST_F(BulkActionsTest, LockedArchivedAndFocusedMembers) {
  // A locked member is skipped with the warning; the other is changed.
  Lock(9102);
  Select(2);
  // The locked member still counts in the question, which says "both". The lock shows only when
  // that member's turn comes, as a warning, and the other member's change stands.
  ui().Expect(Box::Question("Set the Flag for both of the selected members to Gold?")).Answer(mrYes);
  ui().Expect(Box::Warning("M11 Tester is currently checked out, so you cannot change the Flag at this time."));
  SetFlagOfSelectedMembers("Gold", View, Members.get());
  EXPECT_EQ(Values("select Flag from Person where Person_ID = ", 2), "Gold,Star");
  // The lock is lifted, and tblPerson refreshed as in Lock, so that it does not affect the status
  // change below.
  Exec("update Person set IsCheckedOut = False");
  if (Dm1().tblPerson->Active()) Dm1().tblPerson->Refresh();

  // Only the archived member is asked about.
  Exec("update Person set Status = 'Archived' where Person_ID = 9102");
  Exec("update Person set Status = 'Inactive' where Person_ID = 9101");
  Reopen();
  Select(2);
  ui().Expect(Box::Question("Are you sure you want to change the Status of both Members to \"Active\"?")).Answer(mrYes);
  // This second question concerns 9102 alone. Answering No leaves that member archived, while 9101
  // goes from Inactive to Active without a question of its own.
  ui().Expect(Box::Question("M11 Tester is currently listed as \"Archived\".\nAre you sure you want to change the "
                            "status to Active?"))
      .Answer(mrNo);
  SetStatusOfSelectedMembers("Active", View, Members.get());
  EXPECT_EQ(Values("select Status from Person where Person_ID = ", 2), "Active,Archived");

  // Nothing selected: the focused row.
  View->ClearSelection();
  TGridDriver grid(ui());
  ASSERT_TRUE(grid.FocusRow(View, 3));
  // Cleared once more after the focus has moved, so that row 3 is focused but not selected when
  // the routine runs.
  View->ClearSelection();
  SetTrainingCompletedOfSelectedMembers(View, Members.get(), 1);
  // Row 3 is person 9104, the fourth of the five values read.
  EXPECT_EQ(Values("select Training_Completed from Person where Person_ID = ", 5), ",,,Yes,");
}

TEST_F(BulkActionsTest, TheTeamNameDialogCancelAndAClearedChoice) {
  Sessions(9101, "T&T");
  Exec("update Role set Team_Name = 'Red'");
  Exec("update Person_Session set Team_Name = 'Red'");
  Select(1);
  // A team is chosen before Cancel, which shows that the choice is dropped and not merely absent.
  ui().ExpectModal<TFormSelectTeamNameDlg>([](TFormSelectTeamNameDlg& d, TUiDriver& drv) {
    drv.Select(d.lcbTeamName, "Blue");
    drv.Click(d.btnCancel);
  });
  SetTeamNameOfSelectedMembers(View, Members.get());
  EXPECT_EQ(Value("select Team_Name from Role where Person_ID = 9101"), "Red");

  // The Delete key empties the choice just made, so OK is pressed with no team. That leads to a
  // separate question about clearing, even for a single member, for whom no count question is
  // asked.
  ui().ExpectModal<TFormSelectTeamNameDlg>([](TFormSelectTeamNameDlg& d, TUiDriver& drv) {
    drv.Select(d.lcbTeamName, "Blue");
    drv.Key(d.lcbTeamName, VK_DELETE);
    drv.Click(d.btnOK);
  });
  ui().Expect(Box::Question("No Team Name was selected. Do you want to clear the Team Name for the selected "
                            "member(s)?"))
      .Answer(mrYes);
  SetTeamNameOfSelectedMembers(View, Members.get());
  EXPECT_EQ(Value("select Team_Name from Role where Person_ID = 9101"), "");
  // Rows dated before 2026-11-11 must all still be Red. The session on the current club date
  // itself falls on the changed side, as the check below includes it.
  EXPECT_EQ(Count("Person_Session where Person_ID = 9101 and Team_Name = 'Red' and Session_Date < '2026-11-11'"),
            Count("Person_Session where Person_ID = 9101 and Session_Date < '2026-11-11'"))
      << "the sessions before the current club date keep their team";
  EXPECT_EQ(Count("Person_Session where Person_ID = 9101 and Team_Name = 'Red' and Session_Date >= '2026-11-11'"), 0);
}

TEST_F(BulkActionsTest, DeletionAsksByTheCountAndJournalsOnlyTheDeleted) {
  const std::string closing =
      "\n\nNote: Deleting a member deletes all member-specific data except for Fees and Adopt-a-Club Donations "
      "which are kept for historical accuracy. The household record will be deleted if this person is the only "
      "member in the household.";
  View->ClearSelection();
  // With nothing selected the deletion only asks for a selection, whereas the training routine
  // tested above falls back on the focused row.
  ui().Expect(Box::Information("Please select the members you wish to delete."));
  DeleteSelectedMembers(View, Members.get());
  // One case for each wording. Here 8 members already bring the stronger warning, which the
  // setting routines are expected to give only above 12.
  const std::vector<std::pair<int, std::string>> questions = {
      {1, "Delete the member record for M10 Tester?"},
      {2, "Are you sure you want to delete both of the selected members?"},
      {5, "Are you SURE you want to delete all 5 members?"},
      {8, "Wait! Are you SURE you want to DELETE all 8 members?\n\nNote: If you are working with sample data and are "
          "ready to begin entering live club data, use the utility under Admin > Database Utilities > Purge Sample "
          "Data."}};
  for (const auto& [n, text] : questions) {
    Select(n);
    // Puts the query on 9101, the member whose name the question for a single member carries.
    Members->Locate("Person_ID", Variant(9101), {});
    ui().Expect(Box::Question(text + closing)).Answer(mrNo);
    DeleteSelectedMembers(View, Members.get());
  }
  Select(2);
  ui().Expect(Box::Question("Are you sure you want to delete both").Prefix()).Answer(mrYes);
  ui().ExpectModal<TFormMemberDeleteDlg>([](TFormMemberDeleteDlg& d, TUiDriver& drv) { drv.Click(d.btnCancel); });
  DeleteSelectedMembers(View, Members.get());
  // Covers the four No answers above as well as this run, where the question was answered Yes but
  // the dialog cancelled. The journal starts empty in the fixture's folder, so 0 means that
  // nothing was logged.
  EXPECT_EQ(Count("Person where Person_ID > 9100 and Person_ID < 9200"), 13);
  EXPECT_EQ(Count("Deletion_Log"), 0);

  // The locked member is the middle one of three, so the deletion has to go on past it to reach
  // 9103.
  Lock(9102);
  Select(3);
  ui().Expect(Box::Question("Are you SURE you want to delete all 3").Prefix()).Answer(mrYes);
  ui().ExpectModal<TFormMemberDeleteDlg>([](TFormMemberDeleteDlg& d, TUiDriver& drv) {
    EXPECT_FALSE(d.lblHeading->Visible());
    EXPECT_EQ(d.lblMemberName->Top(), 12);
    drv.Click(d.cbSure);
    drv.Click(d.btnDelete);
  });
  ui().Expect(Box::Warning("The member record for M11 Tester is locked and cannot be deleted."));
  DeleteSelectedMembers(View, Members.get());
  EXPECT_EQ(Rows("select Person_ID from Person where Person_ID in (9101, 9102, 9103)"), "9102");
  // The skipped member leaves no journal line. Household 9001 still has other members, so only
  // Person records are logged.
  EXPECT_EQ(Rows("select TableName, Primary_Key_Values from Deletion_Log order by Primary_Key_Values"),
            "Person,9101|Person,9103");
  EXPECT_EQ(View->SelectedRowCount(), 0);
}

TEST_F(BulkActionsTest, RegisterAndPayOneHouseholdWithAPayment) {
  Exec("update \"Option\" set DuesAreCollected = True");
  Exec("update Person set Status = 'Inactive', Registration_Current = 'No'");
  // Two earlier payments supply the payors for the dialog's list. Their amount of 1 lets the check
  // below pick out the new payment by Amount > 1.
  Exec("insert into Payment (Household_ID, Amount, Unapplied_Amt, Payor, Date_Received) values (9001, 1, 0, "
       "'Ann Tester', '2026-09-01')");
  Exec("insert into Payment (Household_ID, Amount, Unapplied_Amt, Payor, Date_Received) values (9001, 1, 0, "
       "'Bob Tester', '2026-10-01')");
  Exec("update Role set Club_Name = '' where Person_ID = 9102");
  Reopen();
  // Differs from the 9 September entered in the dialog, so the later check shows that the routine
  // stored the new date.
  SetLastRegistrationDate(Day(2026, 9, 2));
  Select(3);
  ui().ExpectModal<TFormRegisterAndPayDlg>([](TFormRegisterAndPayDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.FHouseholdID, 9001);
    EXPECT_EQ(d.cbPayor->Items.Text(), "\nAnn Tester\nBob Tester\n");
    // Bob's payment is the later of the two, and his name is the one offered.
    EXPECT_EQ(d.cbPayor->Text(), "Bob Tester");
    EXPECT_EQ(d.cbType->Text(), "Cash");
    EXPECT_FALSE(d.edtAmount->Enabled());
    // An empty date blocks OK and shows the label; entering a date enables it again.
    d.edtRegistrationDate->SetText("");
    EXPECT_FALSE(d.btnOK->Enabled());
    EXPECT_TRUE(d.lblDateRequired->Visible());
    d.edtRegistrationDate->SetDate(Day(2026, 9, 9));
    EXPECT_TRUE(d.btnOK->Enabled());
    drv.Click(d.cbPostPayment);
    EXPECT_TRUE(d.edtAmount->Enabled());
    // The payor name "Waived" comes from PayorNameForWaivedFees, which the fixture sets in the
    // Option table. Going back to Check empties it again.
    drv.Select(d.cbType, "Discount");
    EXPECT_EQ(d.cbPayor->Text(), "Waived");
    EXPECT_GE(d.cbPayor->Items.IndexOf("Waived"), 0);
    drv.Select(d.cbType, "Check");
    EXPECT_EQ(d.cbPayor->Text(), "");
    d.edtAmount->SetText("");
    drv.Type(d.edtAmount, "12.50");
    drv.Type(d.edtReference, "1042");
    // Has to come after the last change of type, since that change overwrites the payor.
    d.cbPayor->SetText("Ann Tester");
    drv.Type(d.edtNote, "Desk");
    drv.Click(d.btnOK);
  });
  ui().Expect(Box::Information("M11 Tester has no club assignment and therefore no Fee will be created for Dues, nor "
                               "will attendance records be created at this time."));
  RegisterAndPaySelectedMembers(View, Members.get());
  EXPECT_EQ(LastRegistrationDate(), Day(2026, 9, 9));
  // The member without a club is registered all the same and only misses the fee, as the next
  // check shows. The fourth member was not selected and stays at "No".
  EXPECT_EQ(Values("select Registration_Current from Person where Person_ID = ", 4), "Yes,Yes,Yes,No");
  EXPECT_EQ(Rows("select Person_ID from Fee where For_Dues = True order by Person_ID"), "9101|9103");
  // The whole amount stays unapplied although dues fees were created in the same run. The payment
  // takes the registration date as its date received.
  EXPECT_EQ(Rows("select Amount, Unapplied_Amt, Date_Received, Club_Year, Type, Reference, Payor, Note from Payment "
                 "where Household_ID = 9001 and Amount > 1"),
            "12.5,12.5," + DateToStr(Day(2026, 9, 9)) + ",2026-2027,Check,1042,Ann Tester,Desk");
  EXPECT_EQ(View->SelectedRowCount(), 0);

  // An amount of 0 posts nothing.
  Select(1);
  ui().ExpectModal<TFormRegisterAndPayDlg>([](TFormRegisterAndPayDlg& d, TUiDriver& drv) {
    drv.Click(d.cbPostPayment);
    drv.Click(d.btnOK);
  });
  RegisterAndPaySelectedMembers(View, Members.get());
  // The two payments inserted at the start and the one of 12.50.
  EXPECT_EQ(Count("Payment where Household_ID = 9001"), 3);
}

TEST_F(BulkActionsTest, RegisterAndPayOfTwoHouseholdsPostsNoPayment) {
  SetLastRegistrationDate(Day(2026, 9, 2));
  View->ClearSelection();
  TGridDriver grid(ui());
  ASSERT_TRUE(grid.Select(View, {0, 12}));
  // A result of -1 stands for a selection that spans households, here 9001 for row 0 and 9002 for
  // row 12.
  EXPECT_EQ(GetHouseholdIDOfSelectedMembers(View), -1);
  ui().ExpectModal<TFormRegisterAndPayDlg>([](TFormRegisterAndPayDlg& d, TUiDriver& drv) {
    EXPECT_FALSE(d.cbPostPayment->Enabled());
    EXPECT_TRUE(d.lblMoreThanOneHousehold->Visible());
    EXPECT_FALSE(d.edtAmount->Enabled());
    drv.Click(d.btnOK);
  });
  RegisterAndPaySelectedMembers(View, Members.get());
  // Only the payment is ruled out for two households; the registration still goes through for both
  // members.
  EXPECT_EQ(Rows("select Registration_Current from Person where Person_ID in (9101, 9113)"), "Yes|Yes");
  EXPECT_EQ(Count("Payment"), 0);
  ui().ExpectModal<TFormRegisterAndPayDlg>([](TFormRegisterAndPayDlg& d, TUiDriver& drv) { drv.Click(d.btnCancel); });
  // The first run left 9101 at "Yes", so the value is set back for the cancelled run to show that
  // it changes nothing.
  Exec("update Person set Registration_Current = 'No'");
  ASSERT_TRUE(grid.Select(View, {0}));
  RegisterAndPaySelectedMembers(View, Members.get());
  EXPECT_EQ(Value("select Registration_Current from Person where Person_ID = 9101"), "No") << "Cancel";
}

TEST_F(BulkActionsTest, TheTeamNameDialogListsTheYearsTeamsInThreeColumns) {
  auto* dialog = MakeForm<TFormSelectTeamNameDlg>(Application);
  EXPECT_EQ(dialog->Height(), 245);
  EXPECT_FALSE(dialog->lblNoTeamNames->Visible());
  // ASSERT ends the test here if the list is too short, before the first row is indexed.
  ASSERT_GT(dialog->lcbTeamName->Rows().size(), 2u);
  const auto& first = dialog->lcbTeamName->Rows()[0];
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0], Value("select Club_Name, Team_Name from Gen_Club_Team_Name where Club_Year = '2026-2027' "
                            "order by Club_Name, Team_Name"));
  EXPECT_EQ(dialog->lcbTeamName->ColumnCaptions(), (std::vector<std::string>{"Club Name", "Team Name", "Location"}));
  dialog->Release();
  // Changed before the second dialog is made, as its height and notice are checked straight after
  // creation. The delete makes sure that this year has no teams.
  SetCurrentClubYear("2019-2020");
  Exec("delete from Gen_Club_Team_Name where Club_Year = '2019-2020'");
  auto* empty = MakeForm<TFormSelectTeamNameDlg>(Application);
  // The dialog is 45 taller than the filled one, 290 against 245, when the notice about missing
  // team names is shown.
  EXPECT_EQ(empty->Height(), 290);
  EXPECT_TRUE(empty->lblNoTeamNames->Visible());
  EXPECT_EQ(empty->lblNoTeamNames->Caption(),
            "No Team Names are defined for this year. Go to Admin > Club Setup > Team Names to define them.");
  empty->Release();
  // Returns to the club year that the fixture works in.
  SetCurrentClubYear("2026-2027");
}

}  // namespace
}  // namespace kstest::foundation
