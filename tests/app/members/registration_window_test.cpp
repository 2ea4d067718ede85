// The registration window, headless over the emptied starting folder: its
// opening, the "Register" box of a clubber with its fee message, the lock
// of a checked-out member, the status filter and the close question.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/foundation/app_settings.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/member_delete_dialog.h"
#include "app/foundation/shared_routines_members.h"
#include "app/members/add_lookup_value_dialog.h"
#include "app/members/registration_window.h"
#include "app/reports/household_account_statement.h"
#include "app/reports/reports_registration.h"
#include "tests/app/members/members_fixture.h"
#include "tests/app/members/people_lists_fixture.h"
#include "app/reports/registration_form_report.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// A ledger standing in for the household ledger: records its calls.
class TStandInLedger : public TForm, public IRegistrationLedger {
 public:
  using TForm::TForm;
  // Each override adds its own name to the list, so a test can compare both which calls came and
  // in what order.
  void SetupFormWithRegistrationAsParent() override { Calls.push_back("SetupFormWithRegistrationAsParent"); }
  // The household is written into the entry, for example "SetupRecord 9001", so a call for the
  // wrong household fails the comparison.
  void SetupRecord(int aHousehold_ID) override { Calls.push_back("SetupRecord " + std::to_string(aHousehold_ID)); }
  void RefreshFeeTable() override { Calls.push_back("RefreshFeeTable"); }
  void RefreshTheList() override { Calls.push_back("RefreshTheList"); }
  // Static, because the window creates the ledger itself and the test holds no pointer to it. The
  // list outlives each ledger, so a test clears it before use.
  static std::vector<std::string> Calls;
};
std::vector<std::string> TStandInLedger::Calls;

// Each test starts from household 9001 with two clubbers, Ann (9101) and Bob (9102), opens the
// window through the form manager and then checks both the window's controls and the rows in the
// tables.
class RegistrationWindowTest : public MembersTest {
 protected:
  void SetUp() override {
    MembersTest::SetUp();
    // Both members start unlocked and unregistered, whatever the inserted rows hold by default;
    // tests that need another state set it before they open the window.
    for (int32_t id : {Member(9101, "Ann", "T&T"), Member(9102, "Bob", "T&T")})
      Exec("update Person set IsCheckedOut = False, Registration_Current = 'No' where Person_ID = " +
           std::to_string(id));
  }
  void TearDown() override {
    // A test may end, or stop at a failed ASSERT, with the window still open. Its pending edits
    // are dropped first and then the window is deleted, both before the base class takes down what
    // lies beneath it.
    for (TForm* f : Manager().Windows()) {
      if (auto* r = dynamic_cast<TFormRegistration*>(f)) r->CancelAllChanges();
      delete f;
    }
    MembersTest::TearDown();
  }
  // The window is looked up by type among the manager's open windows after the request. The result
  // is nullptr when none opened, so callers assert on it before use.
  TFormRegistration* Open(int aHousehold_ID = 9001) {
    Manager().OpenForm(RegistrationFormClass, aHousehold_ID);
    for (TForm* f : Manager().Windows())
      if (auto* r = dynamic_cast<TFormRegistration*>(f)) return r;
    return nullptr;
  }
  // Ticks or clears the member's "Register" box as its cell writes it.
  void Tick(TFormRegistration& w, int32_t aPerson, const std::string& aValue, bool aLeader = false) {
    // Clubbers and leaders sit in two separate queries, so the caller has to say which one holds
    // the person.
    ksdb::TKSDBQuery* t = aLeader ? w.tblLeader : w.tblClubber;
    // The member must be among the rows the status filter shows, or the locate fails. The ASSERT
    // ends this helper alone; the calling test runs on.
    ASSERT_TRUE(t->Locate("Person_ID", Variant(aPerson), {}));
    t->Edit();
    t->FieldByName("Registration_Current")->SetAsString(aValue);
    // Lets the work queued by the change run before the caller looks at the tables. A box that
    // this work shows must therefore be expected before Tick is called.
    ui().Pump();
  }
  // Gives the three columns joined by commas, read from the table and not from the window. An
  // empty date leaves a trailing comma, as in "Inactive,No,".
  std::string Person(int32_t aPerson) {
    return Rows("select Status, Registration_Current, Registration_Date from Person where Person_ID = " +
                std::to_string(aPerson));
  }
};

TEST_F(RegistrationWindowTest, OpeningShowsTheHouseholdAndItsClubbers) {
  // Two screen heights, one on each side of the switch in window height: 700 gives a window of
  // 600, 768 gives one of 670.
  for (int screen : {700, 768}) {
    SCOPED_TRACE(screen);
    ui().SetScreenSize(1024, screen);
    TFormRegistration* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Caption(), "Registration Window: Tester");
    EXPECT_EQ(w->Width(), 1014);
    EXPECT_EQ(w->Height(), screen == 700 ? 600 : 670);
    EXPECT_EQ(w->cxPageControl1->ActivePage(), w->cxTabSheetStep1);
    EXPECT_EQ(w->cxPageControlMembers->ActivePage(), w->cxTabSheetClubbers);
    // The household has no leader yet, so there is nothing to show on that tab.
    EXPECT_FALSE(w->cxTabSheetLeaders->Enabled());
    EXPECT_EQ(w->cxGridClubber1TV1vClub_Name->Caption, "2026-2027 Club Assignment");
    EXPECT_EQ(w->tblClubber->RecordCount(), 2);
    EXPECT_EQ(w->cxGridClubber1TV1->CellText(0, w->cxGridClubber1TV1vClub_Name), "T&T");
    // A second request brings the same window forward.
    Manager().OpenForm(RegistrationFormClass, 9001);
    EXPECT_EQ(Manager().Windows().size(), 1u);
    // Without this the next pass would get the window already open, sized for the earlier screen.
    delete w;
  }
}

TEST_F(RegistrationWindowTest, AHouseholdWithoutShownMembersSaysWhy) {
  Exec("update Person set Status = 'Graduated' where Household_ID = 9001");
  // The box comes up while the window opens, so it has to be expected before Open. The window
  // still appears afterwards, with an empty clubber list.
  ui().Expect(Box::Information(NoMembersShownText));
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->tblClubber->IsEmpty());
  EXPECT_FALSE(w->cxTabSheetLeaders->Enabled());
}

// Follows one member through both ticks: from Inactive, "Yes" makes her Active with the club date
// and one dues fee, and "No" takes back the status, the date and the fee.
TEST_F(RegistrationWindowTest, RegisteringAndUnregisteringTheSameDay) {
  Exec("update Person set Status = 'Inactive' where Person_ID = 9101");
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  Tick(*w, 9101, "Yes");
  // The registration date is the current club date, so the expected value is computed from the
  // same function and not written out.
  EXPECT_EQ(Person(9101), "Active,Yes," + DateToStr(CurrentClubDate()));
  EXPECT_EQ(Count("Fee where Person_ID = 9101 and For_Dues = True and Club_Year = '2026-2027'"), 1);
  {
    ui().Expect(Box::Information("Since you are not registering Ann this year, the existing Fee record for the Annual "
                                 "Dues (which was created when you clicked the \"Register\" checkbox the first time) "
                                 "will be deleted.\r\rNote: If you assigned a new book or uniform to Ann while using "
                                 "this Registration module, you will want to delete any corresponding Fee record(s) "
                                 "from the Household Ledger in Step 2."));
  }
  Tick(*w, 9101, "No");
  EXPECT_EQ(Person(9101), "Inactive,No,");
  // The fee goes because it was made the same day by the same user; RegisterBoxCases holds the
  // fees that stay.
  EXPECT_EQ(Count("Fee where Person_ID = 9101 and For_Dues = True"), 0);
}

TEST_F(RegistrationWindowTest, ALockedMembersBoxIsReadOnlyAndThePanelSaysSo) {
  // Both registered: only the lock can disable the assignments.
  Exec("update Person set Registration_Current = 'Yes' where Household_ID = 9001");
  // Bob alone is locked, so Ann serves as the counterpart in the same window.
  Exec("update Person set IsCheckedOut = True, Checkout_Key = 5 where Person_ID = 9102");
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->tblClubber->Locate("Person_ID", Variant(9101), {}));
  // The handler is called directly after the locate, so that the actions and the panel are worked
  // out for the row just reached.
  w->cxGridClubber1TV1->OnFocusedRecordChanged(w->cxGridClubber1TV1, -1, w->cxGridClubber1TV1->FocusedRow());
  // Ann is registered and unlocked, which shows that the action can be enabled here at all.
  // Without this check the two refusals for Bob would prove little.
  EXPECT_TRUE(w->ActionAssignHandbook->Enabled());
  ASSERT_TRUE(w->tblClubber->Locate("Person_ID", Variant(9102), {}));
  const int row = w->cxGridClubber1TV1->FocusedRow();
  // EditRefusal gives the reason a cell may not be edited; an empty text would mean that it may.
  EXPECT_NE(w->cxGridClubber1TV1->EditRefusal(row, w->cxGridClubber1TV1Registration_Current), "");
  w->cxGridClubber1TV1->OnFocusedRecordChanged(w->cxGridClubber1TV1, -1, row);
  EXPECT_EQ(w->StatusBar->Panels(1)->Text(), "The member record for Bob Tester is locked");
  EXPECT_EQ(w->StatusBar->Color(), clYellow);
  EXPECT_FALSE(w->ActionAssignHandbook->Enabled());
  EXPECT_FALSE(w->ActionAssignUniform->Enabled());
}

// The register box's other paths: a fee the user did not just make stays
// without a word, a leader's new uniform fee is pointed out, and an
// Archived member is asked about first.
TEST_F(RegistrationWindowTest, RegisterBoxCases) {
  // Both dates come from the application's clock, the one the test runs by, so "today" and
  // "yesterday" hold whatever the real date is.
  const std::string today = IsoDate(Application->Now()), yesterday = IsoDate(Application->Now() - 1);
  const std::string uniformText =
      "Since you are not registering Lee this year, you may want to delete the Uniform Fee record from the Household "
      "Ledger in Step 2.";
  struct Case {
    const char* name;
    bool leader;
    const char* statusBefore;
    const char* registeredBefore;
    // Picks the category and the dues flag of the one fee inserted before the tick; an empty text
    // inserts none.
    const char* fee;  // "dues" or "uniform" or ""
    // Day and user are varied one at a time: a dues fee of yesterday by user 100 stays, and so
    // does one of today by user 101.
    std::string feeCreated;
    int32_t feeCreatedBy;
    const char* tick;
    // Besides telling whether a box comes, the text decides its kind: the uniform text is an
    // information box, another text is the beginning of a question.
    std::string box;  // the box expected, answered No; empty: none
    const char* personAfter;
    int feesAfter;
  } cases[] = {
      {"a dues fee of yesterday", false, "Active", "Yes", "dues", yesterday, 100, "No", "", "Inactive,No,", 1},
      {"another user's dues fee", false, "Active", "Yes", "dues", today, 101, "No", "", "Inactive,No,", 1},
      {"a leader's uniform fee of today", true, "Active", "Yes", "uniform", today, 100, "No", uniformText,
       "Inactive,No,", 1},
      {"an Archived clubber", false, "Archived", "No", "", "", 0, "Yes",
       "Ann Tester is currently listed as \"Archived\".", "Archived,No,", 0},
  };
  // Lee is added in this test alone, since a leader in the household would change what the other
  // tests see on opening.
  Member(9103, "Lee", "T&T", "Leader");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t person = c.leader ? 9103 : 9101;
    const std::string id = std::to_string(person);
    // Fees from the case before would otherwise be counted in feesAfter.
    Exec("delete from Fee");
    Exec(std::string("update Person set Status = '") + c.statusBefore + "', Registration_Current = '" +
         c.registeredBefore + "' where Person_ID = " + id);
    // Tests the first character, so the empty text skips the insert. The category piece closes its
    // own quote and carries the For_Dues value with it, for example Dues', True.
    if (*c.fee != 0)
      Exec(std::string("insert into Fee (Household_ID, Person_ID, Club_Year, Fee_Description, Fee_Category, For_Dues, "
                       "Amount, Created, Created_By) values (9001, ") + id + ", '2026-2027', 'Fee', '" +
           (std::string(c.fee) == "dues" ? "Dues', True" : "Uniform', False") + ", 10, '" + c.feeCreated +
           " 08:00:00', " + std::to_string(c.feeCreatedBy) + ")");
    TFormRegistration* w = Open();
    ASSERT_NE(w, nullptr);
    // The opening filter hides Archived members, so without this choice the last case could not
    // locate Ann's row.
    ui().Check(w->cxCheckComboBoxStatus, {"Active", "Inactive", "Archived"});
    if (c.box == uniformText) {
      ui().Expect(Box::Information(c.box));
    } else if (!c.box.empty()) {
      // Only the beginning of the question is compared. Answering No must leave the row as it was,
      // "Archived,No,".
      ui().Expect(Box::Question(c.box).Prefix()).Answer(mrNo);
    }
    Tick(*w, person, c.tick, c.leader);
    EXPECT_EQ(Rows("select Status, Registration_Current, Registration_Date from Person where Person_ID = " + id),
              c.personAfter);
    // Where a fee was inserted one must remain, so neither a deletion nor an added fee goes
    // unnoticed.
    EXPECT_EQ(Count("Fee where Person_ID = " + id), c.feesAfter);
    // The next case changes the rows directly, and a new window has to read them afresh.
    delete w;
  }
}

TEST_F(RegistrationWindowTest, TheStatusFilterAndTheCloseQuestion) {
  Exec("update Person set Status = 'Archived' where Person_ID = 9102");
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  // Bob is Archived and left out at first, so one of the two members is shown. The status column
  // is hidden until the choice is widened.
  EXPECT_EQ(w->tblClubber->RecordCount(), 1);
  EXPECT_FALSE(w->cxGridClubber1TV1Status->Visible());
  ui().Check(w->cxCheckComboBoxStatus, {"Active", "Inactive", "Archived"});
  EXPECT_EQ(w->tblClubber->RecordCount(), 2);
  EXPECT_TRUE(w->cxGridClubber1TV1Status->Visible());
  // With no status ticked nothing is filtered out: both members stay in the list, and so does the
  // status column.
  ui().Check(w->cxCheckComboBoxStatus, {});
  EXPECT_TRUE(w->cxGridClubber1TV1Status->Visible());
  EXPECT_EQ(w->tblClubber->RecordCount(), 2);
  // Close with an edited household: No keeps the row as it was.
  const std::string before = Rows("select * from Household where Household_ID = 9001");
  // The open edit on the household is what makes the close ask its question.
  w->tblHousehold->Edit();
  w->tblHousehold->FieldByName("Mailing_Name")->SetAsString("Changed");
  ui().Expect(Box::Question("Do you want to save changes?")).Answer(mrNo);
  w->Close();
  // The close is finished by queued work, so the row is read after the pump.
  ui().Pump();
  EXPECT_EQ(Rows("select * from Household where Household_ID = 9001"), before);
}

TEST_F(RegistrationWindowTest, AClearedFilingNameIsDerivedAgainOnLeaving) {
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  // Emptying the box does nothing yet; the name is derived when the focus moves on to the next
  // box.
  ui().Retype(w->cxDBTextEditHouseholdFilingName, "");
  ui().Focus(w->cxDBTextEditHouseholdMailingName);
  // Read from the table although no save was executed, so leaving the box must also store the
  // derived name.
  EXPECT_EQ(Value("select Filing_Name from Household where Household_ID = 9001"), BuildHouseholdFilingName(9001));
  // Guards the comparison above, which would also hold if both names were empty.
  EXPECT_NE(BuildHouseholdFilingName(9001), "");
  EXPECT_EQ(w->Caption(), "Registration Window: " + BuildHouseholdFilingName(9001));
}

TEST_F(RegistrationWindowTest, StepTwoDocksARegisteredLedgerAndSaysSoWithoutOne) {
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  // No ledger class is registered at this point, so the window shows the label in its place.
  EXPECT_TRUE(w->lblLedgerNotAvailable->Visible());
  EXPECT_EQ(w->lblLedgerNotAvailable->Caption(), "The household ledger is not available in this version.");
  delete w;
  TStandInLedger::Calls.clear();
  TFormManager::RegisterDialogClass(HouseholdLedgerDialogClass,
                                    [](TComponent* Owner) -> TForm* { return new TStandInLedger(Owner); });
  w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->lblLedgerNotAvailable->Visible());
  Tick(*w, 9101, "Yes");
  ui().Select(w->cxPageControl1, "Step 2: Review Fees and Post Payments");
  w->ActionSave->Execute();
  // The whole list is compared, so a call too many, a missing one or another order fails.
  // Registering Ann, going to step 2 and saving together give these four calls.
  EXPECT_EQ(TStandInLedger::Calls, (std::vector<std::string>{"SetupFormWithRegistrationAsParent", "SetupRecord 9001",
                                                             "RefreshFeeTable", "RefreshTheList"}));
  // The reference becomes empty when the window is destroyed, while the plain pointer could not be
  // examined after the close.
  TComponentRef<TForm> window(w);
  w->Close();
  ui().Pump();
  EXPECT_EQ(window.Get(), nullptr);
  // The registration belongs to the manager class and not to this test, so it is taken back for
  // the tests that expect no ledger.
  TFormManager::UnregisterDialogClass(HouseholdLedgerDialogClass);
}

TEST_F(RegistrationWindowTest, PrintingShowsTheRegistrationFormOfTheHousehold) {
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  // No report class is registered in this test, so the action ends in this box.
  // PrintingOpensTheReportWindowOnTheHousehold covers the other way.
  ui().Expect(Box::Information("The report \"Registration Form\" is not available in this version."));
  w->ActionPrint->Execute();
}


// The steps build on one another: the city and state that the known code fills in are what the
// later question about the unknown code names.
TEST_F(RegistrationWindowTest, HouseholdFieldRules) {
  // Both codes are removed first, so that rows of the starting folder cannot turn the unknown code
  // into a known one.
  Exec("delete from Default_CSZ where Postal_Code in ('60199', '99001')");
  Exec("insert into Default_CSZ (City, State, Postal_Code) values ('Carol Stream', 'IL', '60199')");
  // The empty city matters for the first step, "WI" for seeing the state replaced, and the mailing
  // name " Family" for the last rule.
  Exec("update Household set City = null, State = 'WI', Postal_Code = null, Mailing_Name = ' Family' "
       "where Household_ID = 9001");
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  // An unknown code without a city asks nothing and adds nothing.
  ui().Retype(w->cxDBTextEditPostalCode, "99001");
  // Moving to another box is what starts the postal code check; typing alone does not.
  ui().Focus(w->cxDBTextEditCity);
  EXPECT_EQ(Count("Default_CSZ where Postal_Code = '99001'"), 0);
  // A known code fills the empty city and replaces the state.
  ui().Retype(w->cxDBTextEditPostalCode, "60199");
  ui().Focus(w->cxDBTextEditCity);
  // Read from the open dataset, because the change is not saved until the end of the test.
  EXPECT_EQ(w->tblHousehold->FieldByName("City")->AsString(), "Carol Stream");
  EXPECT_EQ(w->tblHousehold->FieldByName("State")->AsString(), "IL");
  // An unknown one with city, state and code filled asks, and Yes adds it.
  ui().Retype(w->cxDBTextEditPostalCode, "99001");
  // Queued after the typing and before the focus moves, because the question comes on leaving the
  // box. Its text joins Carol Stream and IL from the step before with the new code 99001.
  ui().Expect(Box::Question("Carol Stream, IL  99001\rwas not found in the default City/State/Postal Code lookup "
                            "table.\r\rIf you are sure this City, State and Postal Code combination is valid, would "
                            "you like to add it?"))
      .Answer(mrYes);
  ui().Focus(w->cxDBTextEditCity);
  EXPECT_EQ(Count("Default_CSZ where Postal_Code = '99001' and City = 'Carol Stream' and State = 'IL'"), 1);
  // The placeholder mailing name becomes the filing name.
  ui().Focus(w->cxDBTextEditHouseholdMailingName);
  // The mailing name is checked on leaving its box, so the test enters it and goes out again
  // without typing.
  ui().Focus(w->cxDBTextEditCity);
  EXPECT_EQ(w->tblHousehold->FieldByName("Mailing_Name")->AsString(), "Tester");
  w->ActionSave->Execute();
  EXPECT_EQ(Rows("select City, State, Postal_Code, Mailing_Name from Household where Household_ID = 9001"),
            "Carol Stream,IL,99001,Tester");
}

TEST_F(RegistrationWindowTest, ADuplicateFilingNameIsQuestionedOncePerHousehold) {
  // Household 9002 takes the filing name "Tester", the same name that household 9001 has.
  Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name) values (9002, 'Tester', 'Others')");
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  ui().Expect(Box::Question("There is another Household with a Filing Name of \"Tester\".").Prefix()).Answer(mrYes);
  w->ActionSave->Execute();
  // Yes does not finish the save: the household is left in edit mode, with the derived filing name
  // filled in for the user to look over.
  EXPECT_TRUE(IsEditMode(w->tblHousehold->State()));
  EXPECT_EQ(w->tblHousehold->FieldByName("Filing_Name")->AsString(), BuildHouseholdFilingName(9001));
  // Drops that edit, so the second save starts from the stored row, whose filing name is still the
  // duplicate.
  w->tblHousehold->Cancel();
  // Asked once: the second save says nothing.
  w->ActionSave->Execute();
}

TEST_F(RegistrationWindowTest, ContactsDeleteWithItsLogRow) {
  Exec("insert into Communication (Household_ID, Category, Type, Display_As) values (9001, 'Phone', 'Home Phone', "
       "'(217) 555-1212')");
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->tblCommunication->RecordCount(), 1);
  // The log may already hold rows, so the test compares the growth by one and not a fixed count.
  const int logs = Count("Deletion_Log");
  ui().Expect(Box::Question("Delete this Phone/Email record?")).Answer(mrYes);
  w->ActionDeletePhone->Execute();
  EXPECT_EQ(Count("Communication where Household_ID = 9001"), 0);
  EXPECT_EQ(Count("Deletion_Log"), logs + 1);
}

TEST_F(RegistrationWindowTest, SeamsAndLayoutsWithoutTheirWindows) {
  Exec("update Person set Registration_Current = 'Yes' where Person_ID = 9101");
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  // Ann is registered and unlocked, so the action is enabled even though no handbook dialog is
  // registered; its absence is reported only on use.
  EXPECT_TRUE(w->ActionAssignHandbook->Enabled());
  ui().Expect(Box::Information("The handbook assignment dialog is not available in this version."));
  w->ActionAssignHandbook->Execute();
  // The statement belongs to step 2: the action is disabled on the first page and becomes enabled
  // once that page is chosen.
  EXPECT_FALSE(w->ActionPrintStatement->Enabled());
  ui().Select(w->cxPageControl1, "Step 2: Review Fees and Post Payments");
  EXPECT_TRUE(w->ActionPrintStatement->Enabled());
  // Layouts: Reset follows the first file; Restore clears all four.
  const std::vector<std::string> files = {
      GetUserGridIniFileName("RegFormClubberGrid1"), GetUserGridIniFileName("RegFormClubberGrid2"),
      GetUserGridIniFileName("RegFormLeaderGrid1"), GetUserGridIniFileName("RegFormLeaderGrid2")};
  // One save writes the layout files of all four grids, the two for clubbers and the two for
  // leaders.
  w->ActionSaveGridLayout->Execute();
  for (const std::string& f : files) EXPECT_TRUE(std::filesystem::exists(f)) << f;
  EXPECT_TRUE(w->ActionResetGridLayout->Enabled());
  ui().Expect(Box::Information(GridLayoutsClearedText));
  w->ActionRestoreGridLayout->Execute();
  for (const std::string& f : files) EXPECT_FALSE(std::filesystem::exists(f)) << f;
  // With the files gone there is no layout to go back to, so Reset is disabled again.
  EXPECT_FALSE(w->ActionResetGridLayout->Enabled());
}

TEST_F(RegistrationWindowTest, ANewChurchIsAddedAndChosen) {
  // Compared in capitals so that another spelling of the same church is removed too; the doubled
  // quote is SQL's way of writing one.
  Exec("delete from Gen_Church_Name where UPPER(Church_Name) = 'ST. MARY''S'");
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  // Choosing "<new>" opens the dialog at once, so its callback must be queued before the Select.
  ui().ExpectModal<TFormAddLookupValueDlg>([](TFormAddLookupValueDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.cxGroupBox1->Caption(), " Church Name ");
    drv.Type(d.cxTextEditValue, "St. Mary's");
    drv.Click(d.btnOK);
  });
  ASSERT_TRUE(ui().Select(w->cxDBComboBoxChurchName, "<new>"));
  // The new name is in the lookup table before the household is saved; the household's own column
  // is checked after the save.
  EXPECT_EQ(Count("Gen_Church_Name where Church_Name = 'St. Mary''s'"), 1);
  EXPECT_EQ(w->cxDBComboBoxChurchName->Text(), "St. Mary's");
  w->ActionSave->Execute();
  EXPECT_EQ(Value("select Church_Name from Household where Household_ID = 9001"), "St. Mary's");
}

// A stand-in for the main window's member window: notes the record asked for.
class TOpenedMemberWindow : public TForm {
 public:
  using TForm::TForm;
  std::string ClassName() const override { return "TFormMember"; }
};

TEST_F(RegistrationWindowTest, NewHouseholdAndDeleteClubberGoThroughTheirQuestions) {
  // The creator captures this list by reference, so the class must be unregistered before the test
  // ends and the list goes away.
  std::vector<int> opened;
  TFormManager::RegisterFormClass("TFormMember", [&opened](TComponent* Owner, const TFormOpenArgs& Args) -> TForm* {
    opened.push_back(Args.RecordID);
    auto* f = new TOpenedMemberWindow(Owner);
    f->Tag = Args.RecordID;
    return f;
  });
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  // Delete Clubber: the delete dialog decides, then the grid loses the row.
  ASSERT_TRUE(w->tblClubber->Locate("Person_ID", Variant(9102), {}));
  ui().ExpectModal<TFormMemberDeleteDlg>([](TFormMemberDeleteDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.lblMemberName->Caption(), "Bob Tester");
    drv.Click(d.btnCancel);
  });
  w->ActionDeleteClubber->Execute();
  // Cancel in the dialog must keep the row; the second run then ticks the confirmation before it
  // clicks Delete.
  EXPECT_EQ(Count("Person where Person_ID = 9102"), 1);
  ui().ExpectModal<TFormMemberDeleteDlg>([](TFormMemberDeleteDlg& d, TUiDriver& drv) {
    drv.Click(d.cbSure);
    drv.Click(d.btnDelete);
  });
  w->ActionDeleteClubber->Execute();
  EXPECT_EQ(Count("Person where Person_ID = 9102"), 0);
  // The grid's query has to follow the deletion by itself, leaving Ann as the one clubber.
  EXPECT_EQ(w->tblClubber->RecordCount(), 1);
  // New Household: No stays, Yes opens a new member window and closes this one.
  const std::string question =
      "Creating a new household is accomplished by adding a new member, a task that is performed using the Member "
      "Form. Are you sure you want to do this? " + std::string(NewHouseholdTipsText);
  ui().Expect(Box::Question(question)).Answer(mrNo);
  ui().Click(w->dxBarButtonNewHousehold);
  // After No the member window was not requested, and the registration window is still there for
  // the second click.
  EXPECT_TRUE(opened.empty());
  TComponentRef<TForm> window(w);
  ui().Expect(Box::Question(question)).Answer(mrYes);
  ui().Click(w->dxBarButtonNewHousehold);
  ui().Pump();
  // Exactly one window was requested, and record 0 stands for a new member.
  EXPECT_EQ(opened, (std::vector<int>{0}));
  EXPECT_EQ(window.Get(), nullptr);
  TFormManager::UnregisterFormClass("TFormMember");
}

// A docked list standing in for lists 8 and 10: counts its refreshes.
class TStandInList : public TForm, public IManagedList {
 public:
  // One class serves for both lists; the number given here decides which counter it adds to.
  TStandInList(TComponent* Owner, int aNo) : TForm(Owner), No(aNo) {}
  TForm* ListForm() override { return this; }
  void TryToRefreshTheList(bool ReallyNeedsRefreshing) override {
    // A call with false is a mere offer to refresh and is not counted.
    if (ReallyNeedsRefreshing) ++Refreshes()[No];
  }
  bool NeedsRefreshing() const override { return false; }
  bool AutoRefresh() const override { return Auto; }
  // Kept outside the lists, since the manager creates them. Reading a number that has no entry yet
  // gives 0, so the checks for "no refresh" work after a clear.
  static std::map<int, int>& Refreshes() {
    static std::map<int, int> counts;
    return counts;
  }
  // Shared by both lists, so each case switches the two together.
  static bool Auto;
  int No;
};
bool TStandInList::Auto = true;

// The save step refreshes the clubber list only while its auto-refresh is
// on, and the household list only when its tab is shown too.
TEST_F(RegistrationWindowTest, TheSaveStepRefreshesTheListsThatWantIt) {
  kstest::members::TListShell shell;
  for (int n : {8, 10})
    TFormManager::RegisterListClass(n, [n](TComponent* Owner, TTabSheet*, int) -> TForm* {
      return new TStandInList(Owner, n);
    });
  // Both lists have to be docked before the save, since the save step refreshes lists that exist.
  for (const char* tab : {"TabSheetClubbers", "TabSheetHouseholds"})
    Manager().DisplayListOnTabSheet(shell.Tabs.at(tab));
  struct Case {
    const char* name;
    bool autoRefresh;
    const char* tabShown;
    int clubbers, households;
  } cases[] = {
      {"auto-refresh on, households shown", true, "TabSheetHouseholds", 1, 1},
      {"auto-refresh on, clubbers shown", true, "TabSheetClubbers", 1, 0},
      {"auto-refresh off", false, "TabSheetHouseholds", 0, 0},
  };
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStandInList::Auto = c.autoRefresh;
    // The tab is changed before the counters are cleared, so a refresh caused by showing the tab
    // does not count as the save's.
    shell.Pages->SetActivePage(shell.Tabs.at(c.tabShown));
    TStandInList::Refreshes().clear();
    // Gives the save a pending edit on a clubber to post in each case.
    w->tblClubber->Edit();
    w->tblClubber->FieldByName("Nickname")->SetAsString("Nick");
    w->ActionSave->Execute();
    EXPECT_EQ(TStandInList::Refreshes()[8], c.clubbers);
    EXPECT_EQ(TStandInList::Refreshes()[10], c.households);
  }
  // The flag is static and the last case leaves it off, so it is put back for whatever runs next.
  TStandInList::Auto = true;
  // The window and then the lists go before the shell that holds their tabs leaves scope, and the
  // list classes are unregistered last.
  delete w;
  Manager().CloseAllLists();
  for (int n : {8, 10}) TFormManager::UnregisterListClass(n);
}

TEST_F(RegistrationWindowTest, PrintStatementOpensTheHouseholdsAccountStatement) {
  // Makes the report windows available, so that the action opens the real statement window.
  RegisterReportWindows();
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  // The action is enabled on step 2 and not on the first page, so the page has to be chosen first.
  ui().Select(w->cxPageControl1, "Step 2: Review Fees and Post Payments");
  const std::string household = Value("select Filing_Name from Household where Household_ID = 9001");
  ui().ExpectModal<TReportHouseholdAccountStatement>([&](TReportHouseholdAccountStatement& f, TUiDriver& d) {
    // The statement must open already set to one household, with the filing name of the window's
    // own household filled in.
    EXPECT_TRUE(f.cxRadioButtonHousehold->Checked());
    EXPECT_EQ(f.cxTextEditHousehold->Text(), household);
    d.Click(f.btnClose);
  });
  w->ActionPrintStatement->Execute();
}

TEST_F(RegistrationWindowTest, PrintingOpensTheReportWindowOnTheHousehold) {
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  const std::string household = Value("select Filing_Name from Household where Household_ID = 9001");
  // Registers the one report class this test needs; with it in place the same Print action opens
  // the report window in place of the information box.
  TFormManager::RegisterReportClass("TReportRegistrationForm", ReportWindowCreator<TReportRegistrationForm>());
  ui().ExpectModal<TReportRegistrationForm>([&](TReportRegistrationForm& f, TUiDriver& d) {
    EXPECT_TRUE(f.cxRadioButtonPrefilledForm->Checked());
    EXPECT_TRUE(f.cxRadioButtonSelectHouseholds->Checked());
    // The list must hold exactly this household, so a further ticked one would fail as well.
    EXPECT_EQ(f.cxCheckComboBoxHouseholds->CheckedItems(), (std::vector<std::string>{household}));
    d.Click(f.btnClose);
  });
  w->ActionPrint->Execute();
  // Without this the report would stay registered, and the test that expects it to be unavailable
  // could fail depending on the order of the tests.
  TFormManager::UnregisterReportClass("TReportRegistrationForm");
}

}  // namespace
}  // namespace kstest::foundation
