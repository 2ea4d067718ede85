// The registration window, headless over the emptied starting folder: its
// opening, the "Register" box of a clubber with its fee message, the lock
// of a checked-out member, the status filter and the close question.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/shared_routines_members.h"
#include "app/members/registration_window.h"
#include "tests/app/members/members_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// A ledger standing in for the household ledger: records its calls.
class TStandInLedger : public TForm, public IRegistrationLedger {
 public:
  using TForm::TForm;
  void SetupFormWithRegistrationAsParent() override { Calls.push_back("SetupFormWithRegistrationAsParent"); }
  void SetupRecord(int aHousehold_ID) override { Calls.push_back("SetupRecord " + std::to_string(aHousehold_ID)); }
  void RefreshFeeTable() override { Calls.push_back("RefreshFeeTable"); }
  void RefreshTheList() override { Calls.push_back("RefreshTheList"); }
  static std::vector<std::string> Calls;
};
std::vector<std::string> TStandInLedger::Calls;

class RegistrationWindowTest : public MembersTest {
 protected:
  void SetUp() override {
    MembersTest::SetUp();
    for (int32_t id : {Member(9101, "Ann", "T&T"), Member(9102, "Bob", "T&T")})
      Exec("update Person set IsCheckedOut = False, Registration_Current = 'No' where Person_ID = " +
           std::to_string(id));
  }
  void TearDown() override {
    for (TForm* f : Manager().Windows()) {
      if (auto* r = dynamic_cast<TFormRegistration*>(f)) r->CancelAllChanges();
      delete f;
    }
    MembersTest::TearDown();
  }
  TFormRegistration* Open(int aHousehold_ID = 9001) {
    Manager().OpenForm(RegistrationFormClass, aHousehold_ID);
    for (TForm* f : Manager().Windows())
      if (auto* r = dynamic_cast<TFormRegistration*>(f)) return r;
    return nullptr;
  }
  // Ticks or clears the member's "Register" box as its cell writes it.
  void Tick(TFormRegistration& w, int32_t aPerson, const std::string& aValue) {
    ASSERT_TRUE(w.tblClubber->Locate("Person_ID", Variant(aPerson), {}));
    w.tblClubber->Edit();
    w.tblClubber->FieldByName("Registration_Current")->SetAsString(aValue);
    ui().Pump();
  }
  std::string Person(int32_t aPerson) {
    return Rows("select Status, Registration_Current, Registration_Date from Person where Person_ID = " +
                std::to_string(aPerson));
  }
};

TEST_F(RegistrationWindowTest, OpeningShowsTheHouseholdAndItsClubbers) {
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
    EXPECT_FALSE(w->cxTabSheetLeaders->Enabled());
    EXPECT_EQ(w->cxGridClubber1TV1vClub_Name->Caption, "2026-2027 Club Assignment");
    EXPECT_EQ(w->tblClubber->RecordCount(), 2);
    EXPECT_EQ(w->cxGridClubber1TV1->CellText(0, w->cxGridClubber1TV1vClub_Name), "T&T");
    // A second request brings the same window forward.
    Manager().OpenForm(RegistrationFormClass, 9001);
    EXPECT_EQ(Manager().Windows().size(), 1u);
    delete w;
  }
}

TEST_F(RegistrationWindowTest, AHouseholdWithoutShownMembersSaysWhy) {
  Exec("update Person set Status = 'Graduated' where Household_ID = 9001");
  ui().Expect(Box::Information(NoMembersShownText));
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->tblClubber->IsEmpty());
  EXPECT_FALSE(w->cxTabSheetLeaders->Enabled());
}

TEST_F(RegistrationWindowTest, RegisteringAndUnregisteringTheSameDay) {
  Exec("update Person set Status = 'Inactive' where Person_ID = 9101");
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  Tick(*w, 9101, "Yes");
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
  EXPECT_EQ(Count("Fee where Person_ID = 9101 and For_Dues = True"), 0);
}

TEST_F(RegistrationWindowTest, ALockedMembersBoxIsReadOnlyAndThePanelSaysSo) {
  Exec("update Person set IsCheckedOut = True, Checkout_Key = 5 where Person_ID = 9102");
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->tblClubber->Locate("Person_ID", Variant(9102), {}));
  const int row = w->cxGridClubber1TV1->FocusedRow();
  EXPECT_NE(w->cxGridClubber1TV1->EditRefusal(row, w->cxGridClubber1TV1Registration_Current), "");
  w->cxGridClubber1TV1->OnFocusedRecordChanged(w->cxGridClubber1TV1, -1, row);
  EXPECT_EQ(w->StatusBar->Panels(1)->Text(), "The member record for Bob Tester is locked");
  EXPECT_EQ(w->StatusBar->Color(), clYellow);
}

TEST_F(RegistrationWindowTest, TheStatusFilterAndTheCloseQuestion) {
  Exec("update Person set Status = 'Archived' where Person_ID = 9102");
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->tblClubber->RecordCount(), 1);
  EXPECT_FALSE(w->cxGridClubber1TV1Status->Visible());
  ui().Check(w->cxCheckComboBoxStatus, {"Active", "Inactive", "Archived"});
  EXPECT_EQ(w->tblClubber->RecordCount(), 2);
  EXPECT_TRUE(w->cxGridClubber1TV1Status->Visible());
  ui().Check(w->cxCheckComboBoxStatus, {});
  EXPECT_TRUE(w->cxGridClubber1TV1Status->Visible());
  EXPECT_EQ(w->tblClubber->RecordCount(), 2);
  // Close with an edited household: No keeps the row as it was.
  const std::string before = Rows("select * from Household where Household_ID = 9001");
  w->tblHousehold->Edit();
  w->tblHousehold->FieldByName("Mailing_Name")->SetAsString("Changed");
  ui().Expect(Box::Question("Do you want to save changes?")).Answer(mrNo);
  w->Close();
  ui().Pump();
  EXPECT_EQ(Rows("select * from Household where Household_ID = 9001"), before);
}

TEST_F(RegistrationWindowTest, AClearedFilingNameIsDerivedAgainOnLeaving) {
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  ui().Retype(w->cxDBTextEditHouseholdFilingName, "");
  ui().Focus(w->cxDBTextEditHouseholdMailingName);
  EXPECT_EQ(Value("select Filing_Name from Household where Household_ID = 9001"), BuildHouseholdFilingName(9001));
  EXPECT_NE(BuildHouseholdFilingName(9001), "");
  EXPECT_EQ(w->Caption(), "Registration Window: " + BuildHouseholdFilingName(9001));
}

TEST_F(RegistrationWindowTest, StepTwoDocksARegisteredLedgerAndSaysSoWithoutOne) {
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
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
  EXPECT_EQ(TStandInLedger::Calls, (std::vector<std::string>{"SetupFormWithRegistrationAsParent", "SetupRecord 9001",
                                                             "RefreshFeeTable", "RefreshTheList"}));
  TComponentRef<TForm> window(w);
  w->Close();
  ui().Pump();
  EXPECT_EQ(window.Get(), nullptr);
  TFormManager::UnregisterDialogClass(HouseholdLedgerDialogClass);
}

TEST_F(RegistrationWindowTest, PrintingShowsTheRegistrationFormOfTheHousehold) {
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  ui().Expect(Box::Information("The report \"Registration Form\" is not available in this version."));
  w->ActionPrint->Execute();
}


TEST_F(RegistrationWindowTest, HouseholdFieldRules) {
  Exec("delete from Default_CSZ where Postal_Code in ('60199', '99001')");
  Exec("insert into Default_CSZ (City, State, Postal_Code) values ('Carol Stream', 'IL', '60199')");
  Exec("update Household set City = null, State = 'WI', Postal_Code = null, Mailing_Name = ' Family' "
       "where Household_ID = 9001");
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  // A known code fills the empty city and replaces the state.
  ui().Retype(w->cxDBTextEditPostalCode, "60199");
  ui().Focus(w->cxDBTextEditCity);
  EXPECT_EQ(w->tblHousehold->FieldByName("City")->AsString(), "Carol Stream");
  EXPECT_EQ(w->tblHousehold->FieldByName("State")->AsString(), "IL");
  // An unknown one with city, state and code filled asks, and Yes adds it.
  ui().Retype(w->cxDBTextEditPostalCode, "99001");
  ui().Expect(Box::Question("Carol Stream, IL  99001\rwas not found in the default City/State/Postal Code lookup "
                            "table.\r\rIf you are sure this City, State and Postal Code combination is valid, would "
                            "you like to add it?"))
      .Answer(mrYes);
  ui().Focus(w->cxDBTextEditCity);
  EXPECT_EQ(Count("Default_CSZ where Postal_Code = '99001' and City = 'Carol Stream' and State = 'IL'"), 1);
  // The placeholder mailing name becomes the filing name.
  ui().Focus(w->cxDBTextEditHouseholdMailingName);
  ui().Focus(w->cxDBTextEditCity);
  EXPECT_EQ(w->tblHousehold->FieldByName("Mailing_Name")->AsString(), "Tester");
  w->ActionSave->Execute();
  EXPECT_EQ(Rows("select City, State, Postal_Code, Mailing_Name from Household where Household_ID = 9001"),
            "Carol Stream,IL,99001,Tester");
}

TEST_F(RegistrationWindowTest, ADuplicateFilingNameIsQuestionedOncePerHousehold) {
  Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name) values (9002, 'Tester', 'Others')");
  TFormRegistration* w = Open();
  ASSERT_NE(w, nullptr);
  ui().Expect(Box::Question("There is another Household with a Filing Name of \"Tester\".").Prefix()).Answer(mrYes);
  w->ActionSave->Execute();
  EXPECT_TRUE(IsEditMode(w->tblHousehold->State()));
  EXPECT_EQ(w->tblHousehold->FieldByName("Filing_Name")->AsString(), BuildHouseholdFilingName(9001));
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
  EXPECT_TRUE(w->ActionAssignHandbook->Enabled());
  ui().Expect(Box::Information("The handbook assignment dialog is not available in this version."));
  w->ActionAssignHandbook->Execute();
  EXPECT_FALSE(w->ActionPrintStatement->Enabled());
  ui().Select(w->cxPageControl1, "Step 2: Review Fees and Post Payments");
  EXPECT_TRUE(w->ActionPrintStatement->Enabled());
  // Layouts: Reset follows the first file; Restore clears all four.
  w->ActionSaveGridLayout->Execute();
  EXPECT_TRUE(w->ActionResetGridLayout->Enabled());
  ui().Expect(Box::Information(GridLayoutsClearedText));
  w->ActionRestoreGridLayout->Execute();
  EXPECT_FALSE(w->ActionResetGridLayout->Enabled());
}

}  // namespace
}  // namespace kstest::foundation
