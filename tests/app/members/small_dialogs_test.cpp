// The small dialogs of the member windows, headless over the emptied
// starting folder.
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/member_delete_dialog.h"
#include "app/foundation/session_state.h"
#include "platform/report/preview.h"
#include "app/members/add_lookup_value_dialog.h"
#include "app/members/driving_directions_dialog.h"
#include "app/members/member_small_dialogs.h"
#include "tests/app/members/members_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Holds the Visitor table that the visit dialog edits. A test calls VisitRow to place a fresh
// table on a row and then RunVisit to drive the dialog over it; the table stays with the fixture,
// so it outlives the dialog and can be read afterwards.
class SmallDialogsTest : public MembersTest {
 protected:
  void TearDown() override {
    // The table goes first, while everything the base fixture set up is still in place.
    if (FVisit) FVisit.reset();
    MembersTest::TearDown();
  }
  // The Visitor table positioned on the row of aVisitor_ID, or appended for
  // aPerson_ID when aVisitor_ID is 0.
  ksdb::TKSDBTable& VisitRow(int32_t aVisitor_ID, int32_t aPerson_ID = 0) {
    // Replaces the table of an earlier call, so a reference returned by that call must not be used
    // any more. The fresh table also reads changes made by SQL in between.
    FVisit = std::make_unique<ksdb::TKSDBTable>(nullptr);
    FVisit->SetDatabaseName(RavirDatabaseName);
    FVisit->SetTableName("Visitor");
    FVisit->Open();
    if (aVisitor_ID > 0) {
      EXPECT_TRUE(FVisit->Locate("Visitor_ID", Variant(aVisitor_ID), {}));
    } else {
      // The new row is only begun here, not posted; that is left to the dialog's OK.
      FVisit->Append();
      FVisit->FieldByName("Person_ID")->SetAsInteger(aPerson_ID);
    }
    return *FVisit;
  }
  // Runs the visit dialog over the row; Script drives it.
  void RunVisit(bool aNew, std::function<void(TFormVisitDlg&, TUiDriver&)> aScript) {
    // ShowModalAndFree destroys the form, so the pointer is not used after that call. The record
    // flag and the dataset have to be set before it.
    auto* d = MakeForm<TFormVisitDlg>(Application);
    d->FNewRecord = aNew;
    d->dsVisit->SetDataSet(FVisit.get());
    ui().ExpectModal<TFormVisitDlg>(std::move(aScript));
    ShowModalAndFree(d);
  }
  // A column of the member's session row of that date.
  std::string Session(int32_t aPerson, TDateTime aDate, const std::string& aColumn = "Visitors_Num") {
    // The default column is the bringer's credit for visitors; the tests pass "Attend" to read the
    // visitor's own attendance instead.
    return Rows("select " + aColumn + " from Person_Session where Person_ID = " + std::to_string(aPerson) +
                " and Session_Date = '" + IsoDate(aDate) + "'");
  }
  // Null until VisitRow is first called, so RunVisit needs a VisitRow before it.
  std::unique_ptr<ksdb::TKSDBTable> FVisit;
};

TEST_F(SmallDialogsTest, AReportIsShownModallyOnceRegisteredAndNamedWhenMissing) {
  const std::vector<std::string> names = {"Tester"};
  // No class is registered for the report yet, so the user is told its title and ShowReport gives
  // false.
  ui().Expect(Box::Information("The report \"Registration Form\" is not available in this version."));
  EXPECT_FALSE(TFormManager::ShowReport("TReportRegistrationForm", "Registration Form", names, "Clubber"));
  std::vector<std::string> got;
  std::string type;
  // The factory writes into local variables of this test, so the class has to be unregistered
  // before they go out of scope.
  TFormManager::RegisterReportClass("TReportRegistrationForm",
                                    [&](TComponent* Owner, const std::vector<std::string>& aNames,
                                        const std::string& aMemberType) -> TForm* {
                                      got = aNames;
                                      type = aMemberType;
                                      return MakeForm<TFormMemberDeleteDlg>(Owner);  // any modal form
                                    });
  ui().ExpectModal<TFormMemberDeleteDlg>([](TFormMemberDeleteDlg& d, TUiDriver& drv) { drv.Click(d.btnCancel); });
  // True means that the report was shown, even though its form was closed with Cancel.
  EXPECT_TRUE(TFormManager::ShowReport("TReportRegistrationForm", "Registration Form", names, "Clubber"));
  TFormManager::UnregisterReportClass("TReportRegistrationForm");
  EXPECT_EQ(got, names);
  EXPECT_EQ(type, "Clubber");
}

TEST_F(SmallDialogsTest, LookupValueIsAddedOnceWhateverItsLetterCase) {
  // Removes the name in whatever letter case the data holds it, so that the first run really adds
  // a row. The count is taken afterwards for the same reason.
  Exec("delete from Gen_Church_Name where UPPER(Church_Name) = 'ST. MARY''S'");
  const int before = Count("Gen_Church_Name");
  // Row added: OK only with text, the box at the column's 60 characters.
  ui().ExpectModal<TFormAddLookupValueDlg>([](TFormAddLookupValueDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.Caption(), "Add a Generic Lookup Value");
    EXPECT_EQ(d.cxGroupBox1->Caption(), " Church Name ");
    EXPECT_FALSE(d.btnOK->Enabled());
    EXPECT_EQ(d.cxTextEditValue->MaxLength, 60);
    // One character more than the limit: 61 are typed and 60 remain.
    drv.Type(d.cxTextEditValue, std::string(61, 'x'));
    EXPECT_EQ(d.cxTextEditValue->Text().size(), 60u);
    // Emptying the box must disable OK again, not merely leave it disabled from the start.
    d.cxTextEditValue->Clear();
    EXPECT_FALSE(d.btnOK->Enabled());
    drv.Type(d.cxTextEditValue, "St. Mary's");
    EXPECT_TRUE(d.btnOK->Enabled());
    drv.Click(d.btnOK);
  });
  EXPECT_TRUE(ShowAddLookupValueDialog("Gen_Church_Name", " Church Name "));
  // The dialog hands the chosen value back through this member of the main window, not through the
  // return value.
  EXPECT_EQ(Main().LastNewLookupValueAdded, "St. Mary's");
  EXPECT_EQ(Count("Gen_Church_Name"), before + 1);
  // The same value in other letters: no row, the stored spelling selected.
  Main().LastNewLookupValueAdded.clear();
  ui().ExpectModal<TFormAddLookupValueDlg>([](TFormAddLookupValueDlg& d, TUiDriver& drv) {
    drv.Type(d.cxTextEditValue, "ST. MARY'S");
    drv.Click(d.btnOK);
  });
  // True although no row is added: the caller gets a usable value either way, here in the stored
  // spelling.
  EXPECT_TRUE(ShowAddLookupValueDialog("Gen_Church_Name", " Church Name "));
  EXPECT_EQ(Main().LastNewLookupValueAdded, "St. Mary's");
  EXPECT_EQ(Count("Gen_Church_Name"), before + 1);
  // Cancel adds nothing.
  ui().ExpectModal<TFormAddLookupValueDlg>([](TFormAddLookupValueDlg& d, TUiDriver& drv) {
    drv.Type(d.cxTextEditValue, "Grace Chapel");
    drv.Click(d.btnCancel);
  });
  EXPECT_FALSE(ShowAddLookupValueDialog("Gen_Church_Name", " Church Name "));
  EXPECT_EQ(Count("Gen_Church_Name"), before + 1);
  // Cancel does not clear the earlier value, so a caller has to look at the return value before
  // using it.
  EXPECT_EQ(Main().LastNewLookupValueAdded, "St. Mary's");
}

TEST_F(SmallDialogsTest, AVisitMovesItsCreditAndAttendanceWithItsBringerAndDate) {
  const TDateTime first = Day(2026, 11, 11), second = Day(2026, 11, 18);
  const int32_t visitor = Member(9101, "Val", "T&T"), bob = Member(9102, "Bob", "T&T"), cy = Member(9103, "Cy", "T&T");
  // Credit and attendance are kept on session rows per person and date, so all three people need
  // those rows before a visit is saved.
  for (int32_t p : {visitor, bob, cy}) Sessions(p, "T&T");
  // A new visit starts on the current club date; Bob is credited there.
  VisitRow(0, visitor);
  RunVisit(true, [&](TFormVisitDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.lblMemberName->Caption(), "Val Tester");
    EXPECT_EQ(d.cxDBDateEditDateVisited->Text(), DateToStr(first));
    EXPECT_EQ(d.cxComboBoxGuestOf->Text(), "");
    drv.Select(d.cxComboBoxGuestOf, "Tester, Bob");
    drv.Select(d.cxComboBoxClubVisited, "T&T");
    drv.Click(d.btnOK);
  });
  // The table still stands on the row the dialog saved, which makes its new ID readable here.
  const int32_t id = FVisit->FieldByName("Visitor_ID")->AsInteger();
  // The names contain commas themselves, so this text holds four columns: 9102, "Tester, Bob",
  // "Tester, Val" and T&T.
  EXPECT_EQ(Rows("select Brought_By_ID, Brought_By_Name, Visitor_Name, Club_Visited from Visitor where Visitor_ID = " +
                 std::to_string(id)),
            "9102,Tester, Bob,Tester, Val,T&T");
  EXPECT_EQ(Session(bob, first), "1");
  EXPECT_EQ(Session(visitor, first, "Attend"), "1");
  // Moved to the next club date: the credit and the attendance move.
  VisitRow(id);
  RunVisit(false, [&](TFormVisitDlg& d, TUiDriver& drv) {
    drv.Retype(d.cxDBDateEditDateVisited, DateToStr(second));
    drv.Click(d.btnOK);
  });
  // A changed date touches four values: Bob's credit and Val's attendance are taken off 11
  // November and put on 18 November.
  EXPECT_EQ(Session(bob, first), "0");
  EXPECT_EQ(Session(bob, second), "1");
  EXPECT_EQ(Session(visitor, first, "Attend"), "0");
  EXPECT_EQ(Session(visitor, second, "Attend"), "1");
  // Another bringer on the same date: the credit moves from Bob to Cy.
  VisitRow(id);
  RunVisit(false, [&](TFormVisitDlg& d, TUiDriver& drv) {
    // The saved bringer is shown again when the row is reopened, so the dialog knows whose credit
    // to take back.
    EXPECT_EQ(d.cxComboBoxGuestOf->Text(), "Tester, Bob");
    drv.Select(d.cxComboBoxGuestOf, "Tester, Cy");
    drv.Click(d.btnOK);
  });
  // The date is still 18 November, so only the two bringers' credits change places.
  EXPECT_EQ(Session(bob, second), "0");
  EXPECT_EQ(Session(cy, second), "1");
  // The guest box emptied: Cy gives his credit back, nobody gets one, and
  // no error-log line is written.
  const size_t logLines = ErrorLogDescriptions().size();
  VisitRow(id);
  RunVisit(false, [&](TFormVisitDlg& d, TUiDriver& drv) {
    drv.Select(d.cxComboBoxGuestOf, "");
    drv.Click(d.btnOK);
  });
  EXPECT_EQ(Session(cy, second), "0");
  // A visit without a bringer is stored with -1, not with null or 0.
  EXPECT_EQ(Value("select Brought_By_ID from Visitor where Visitor_ID = " + std::to_string(id)), "-1");
  EXPECT_EQ(ErrorLogDescriptions().size(), logLines);
  // A change of the club alone is saved.
  Exec("update Visitor set Club_Visited = '' where Visitor_ID = " + std::to_string(id));
  VisitRow(id);
  RunVisit(false, [&](TFormVisitDlg& d, TUiDriver& drv) {
    drv.Select(d.cxComboBoxClubVisited, "T&T");
    drv.Click(d.btnOK);
  });
  EXPECT_EQ(Value("select Club_Visited from Visitor where Visitor_ID = " + std::to_string(id)), "T&T");
}

TEST_F(SmallDialogsTest, AVisitOfADeletedBringerSaysSoAndCancelKeepsTheRow) {
  const int32_t visitor = Member(9101, "Val", "T&T");
  // No member has the ID 9999. The name stored with the visit is all that remains of the bringer,
  // and the label is built from it.
  Exec("insert into Visitor (Person_ID, Brought_By_ID, Brought_By_Name, Date_Visited) values (9101, 9999, "
       "'Gone, Gus', '2026-11-11')");
  VisitRow(std::stoi(Value("select max(Visitor_ID) from Visitor")));
  RunVisit(false, [&](TFormVisitDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.lblNoLongerInDatabase->Caption(), "(Gone, Gus is no longer in the database)");
    EXPECT_EQ(d.cxComboBoxGuestOf->Text(), "");
    drv.Select(d.cxComboBoxClubVisited, "T&T");
    // The guest box is empty while the row still names 9999, so this also shows that merely
    // opening and cancelling the dialog does not overwrite the bringer.
    drv.Click(d.btnCancel);
  });
  EXPECT_EQ(Rows("select Brought_By_ID, Club_Visited from Visitor where Person_ID = " + std::to_string(visitor)),
            "9999,");
}

TEST_F(SmallDialogsTest, TheLeaderMergeDeletesTheLeaderOnlyWhenItSucceeds) {
  // The failing case runs first. Both passes use the same IDs, which is why every pass removes its
  // rows at the end.
  for (bool succeeds : {false, true}) {
    SCOPED_TRACE(succeeds);
    const int32_t clubber = Member(9201, "Lia", "T&T"), leader = Member(9202, "Lia L", "T&T", "Leader");
    Exec("update Person set IsCheckedOut = False where Person_ID in (9201, 9202)");
    Exec("insert into Award (Person_ID, Award_Name) values (9202, 'Pin')");
    // Both hold the same book: moving the leader's would break the key of
    // Book, and the conversion rolls back.
    if (!succeeds)
      for (const char* p : {"9201", "9202"}) Exec(std::string("insert into Book (Person_ID, Book_ID, Book_Name, Person_Status) values (") + p + ", 77, 'Sparky', 'Active')");
    auto* d = MakeForm<TFormLeaderToLITClubberDlg>(Application);
    d->FLeader_ID = leader;
    ui().ExpectModal<TFormLeaderToLITClubberDlg>([&](TFormLeaderToLITClubberDlg& f, TUiDriver& drv) {
      EXPECT_EQ(f.cxTextEditLeader->Text(), "Tester, Lia L");
      // OK stays disabled until a clubber has been chosen to receive the leader's records.
      EXPECT_FALSE(f.btnOK->Enabled());
      drv.Select(f.cxLookupComboBoxClubber, "Tester, Lia");
      drv.Click(f.btnOK);
      // After one attempt OK is disabled, whether it worked or not, so the conversion cannot be
      // started twice from the same dialog. Cancel then closes it in both passes.
      EXPECT_FALSE(f.btnOK->Enabled());
      drv.Click(f.btnCancel);
    });
    // All the boxes are queued before the dialog runs: first the question, then the message or
    // messages of the outcome.
    ui().Expect(Box::Question("Are you sure want to convert this Leader to an LIT Clubber?")).Answer(mrYes);
    if (succeeds) {
      ui().Expect(Box::Information("The LIT Clubber conversion process completed successfully.\r"
                                   "The old Leader record will now be deleted. If you have this member's Clubber "
                                   "file open, remember to click its Refresh button."));
    } else {
      // Compared by its beginning only, so the text that follows may vary.
      ui().Expect(Box::Error("The Leader to Clubber LIT conversion process encountered an error").Prefix());
      ui().Expect(Box::Error("The conversion process was NOT successful.  Check the Error Log under Admin > Database "
                             "Utilities for an indication of the problem. Contact Tech Support for assistance."));
    }
    ShowModalAndFree(d);
    EXPECT_EQ(Count("Person where Person_ID = 9202"), succeeds ? 0 : 1);
    // The award shows both outcomes: it belongs to the clubber, 9201, after a success and still to
    // the leader, 9202, after the rollback.
    EXPECT_EQ(Value("select Person_ID from Award where Award_Name = 'Pin'"), succeeds ? "9201" : "9202");
    EXPECT_EQ(Value("select LIT from Person where Person_ID = 9201"), succeeds ? "Yes" : "");
    // Without this cleanup the second pass would insert 9201 and 9202 again and meet the books
    // that made the first one fail.
    Exec("delete from Award where Award_Name = 'Pin'");
    Exec("delete from Role where Person_ID in (9201, 9202)");
    Exec("delete from Person where Person_ID in (9201, 9202)");
    Exec("delete from Book where Book_ID = 77");
    (void)clubber;
  }
}

TEST_F(SmallDialogsTest, TheLeaderDialogShownWithoutWaitingClosesAndFreesItself) {
  Member(9202, "Lia L", "T&T", "Leader");
  auto* d = MakeForm<TFormLeaderToLITClubberDlg>(Application);
  d->FLeader_ID = 9202;
  // Becomes null when the form is destroyed, so the test can ask about the form without touching a
  // pointer that may no longer be valid.
  TComponentRef<TForm> ref(d);
  // Show returns at once, unlike the modal call, so the test itself clicks and checks instead of
  // registering a script.
  d->Show();
  EXPECT_EQ(d->cxTextEditLeader->Text(), "Tester, Lia L");
  ui().Click(d->btnCancel);
  // The closed form is freed while messages are processed; the check has to come after this.
  ui().Pump();
  EXPECT_EQ(ref.Get(), nullptr);
}

TEST_F(SmallDialogsTest, DrivingDirectionsAreKeptOnOkAndPrintedWithTheHousehold) {
  Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name, Parent_Name, Address_Line1, City, State, "
       "Postal_Code, Driving_Directions) values (9301, 'Jones/Smith - Ann, Bob', 'The Joneses', 'Ann and Bob', "
       "'12 Elm St', 'Springfield', 'IL', '62701', 'North on Main')");
  // Set before the members are created so that both of them belong to this household and appear on
  // its page.
  Household = 9301;
  Member(9302, "Zoe", "T&T");
  Member(9303, "Al", "Journey");
  for (const char* row : {"'Phone', 'Home Phone', '(217) 555-1212'", "'E-mail', 'E-mail', 'ann@example.org'"})
    Exec(std::string("insert into Communication (Household_ID, Category, Type, Display_As) values (9301, ") + row + ")");
  // The folder set here is the one the print dialog proposes for its file further down.
  SetReportPath(Dir().File("Reports"));
  // Opens the dialog, replaces the text and leaves with OK or Cancel. Both runs expect the
  // original directions at the start, so the cancelled run has to come first.
  const auto run = [&](bool aOk, const std::string& aTyped) {
    auto* d = MakeForm<TFormDrivingDirectionsDlg>(Application);
    d->SetupRecord(9301);
    ui().ExpectModal<TFormDrivingDirectionsDlg>([&](TFormDrivingDirectionsDlg& f, TUiDriver& drv) {
      EXPECT_EQ(f.cxDBMemoDirections->Text(), "North on Main");
      drv.Retype(f.cxDBMemoDirections, aTyped);
      drv.Click(aOk ? f.btnOK : f.btnCancel);
    });
    ShowModalAndFree(d);
  };
  run(false, "Dropped");
  EXPECT_EQ(Value("select Driving_Directions from Household where Household_ID = 9301"), "North on Main");
  run(true, "North on Main, left at the church");
  EXPECT_EQ(Value("select Driving_Directions from Household where Household_ID = 9301"),
            "North on Main, left at the church");
  // The preview's page and the print dialog's file proposal.
  auto* d = MakeForm<TFormDrivingDirectionsDlg>(Application);
  d->SetupRecord(9301);
  std::string page;
  // The three scripts nest: the preview button opens the preview, whose print button opens the
  // print dialog. All are registered before the first dialog is shown.
  ui().ExpectModal<TFormDrivingDirectionsDlg>([&](TFormDrivingDirectionsDlg& f, TUiDriver& drv) {
    drv.Click(f.btnPrintPreview);
    EXPECT_EQ(f.cxDBMemoDirections->Text(), "North on Main, left at the church");
    drv.Click(f.btnCancel);
  });
  ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& p, TUiDriver& drv) {
    // Taken while the preview is open, because the page is read through its form.
    page = p.Model().Dump();
    drv.Click(p.btnPrint);
    drv.Click(p.btnClose);
  });
  ui().ExpectModal<TFormReportPrintDialog>([&](TFormReportPrintDialog& p, TUiDriver& drv) {
    // The slash in "Jones/Smith" becomes a space in the proposed name; left in, it would be read
    // as a folder separator.
    EXPECT_EQ(p.edFileName->Text(), Dir().File("Reports") + "/Driving_Directions Jones Smith - Ann, Bob.pdf");
    drv.Click(p.btnCancel);
  });
  ShowModalAndFree(d);
  const std::string church = Value("select Church_Name from Administration");
  // Each text in the order the page shows it.
  size_t at = 0;
  // The member created second, Al, is expected before Zoe, so the page lists the household's
  // members by name and not in the order they were added.
  for (const std::string& text :
       {std::string("Household Contact Info and Driving Directions"), church, std::string("Jones/Smith - Ann, Bob"),
        std::string("Ann and Bob"), std::string("12 Elm St"), std::string("Springfield, IL 62701"),
        std::string("(217) 555-1212"), std::string("ann@example.org"), std::string("North on Main, left at the church"),
        std::string("Tester, Al"), std::string("Journey"), std::string("Tester, Zoe"), std::string("T&T")}) {
    SCOPED_TRACE(text);
    // The quotation marks make the whole text of an item match, not a part of a longer one.
    // Searching from the last hit makes a text that stands too early count as missing.
    const size_t found = page.find("\"" + text + "\"", at);
    ASSERT_NE(found, std::string::npos) << page;
    at = found;
  }
}

}  // namespace
}  // namespace kstest::foundation
