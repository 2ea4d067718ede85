// The registration window and its dialogs shown for real (Qt, offscreen)
// over the starting folder, club year 2026-2027, current club date
// 11/11/2026 (pictures under $KS_SCREENSHOTS when set):
//
// registration-step1-locked.png: "Registration Window: <household>" on Step
// 1, the household's names, address and contacts above the Clubbers tab
// with its two clubbers, the second one checked out and focused: the status
// bar yellow with "The member record for <name> is locked".
// registration-step2.png: Step 2 without a household ledger: "The household
// ledger is not available in this version." in the middle of the page.
// phone-edit-dialog.png: the contacts editor on the same household's rows
// with the "&Info" panel open below the grid.
// add-a-visitor-dialog.png: "Add a Visitor brought by <clubber>" filled in
// for Ann O'Neil, T&T, guest of the bringer.
// add-lookup-value-dialog.png: " Church Name " with "St. Mary's" typed, OK
// enabled.
// visit-dialog.png: a new visit of a clubber on 11/11/2026, a guest of
// another, club T&T.
// leader-to-lit-dialog.png: the first active leader living with a clubber,
// that clubber chosen, "Run" enabled.
// driving-directions-dialog.png: the directions memo of the household.
// driving-directions-preview.png: the household sheet in the preview: the
// heading, the church, the household, its contacts, the directions and its
// members with their clubs.
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/members/add_a_visitor_dialog.h"
#include "app/members/add_lookup_value_dialog.h"
#include "app/members/driving_directions_dialog.h"
#include "app/members/member_small_dialogs.h"
#include "app/members/phone_edit_dialog.h"
#include "app/members/registration_window.h"
#include "engine/access/table.h"
#include "platform/qt/qtapp.h"
#include "platform/report/preview.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class RegistrationPicturesQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void SetUp() override {
    TDataModulesQtTest::SetUp();
    StartOnTheClubDate();
    SetReportPath(Dir.File("Reports"));
    SetFormManager(&Manager);
    RegisterRegistrationWindow();
    RegisterAddAVisitorDialog();
    // The first household with two active clubbers, none checked out.
    Household = std::stoi(Value(
        "select A.Household_ID from Person A, Person B where A.Household_ID = B.Household_ID and A.Person_ID < "
        "B.Person_ID and A.Member_Type = 'Clubber' and B.Member_Type = 'Clubber' and A.Status = 'Active' and B.Status "
        "= 'Active' order by A.Household_ID"));
    Exec("update Person set IsCheckedOut = False where Household_ID = " + std::to_string(Household));
  }
  void TearDown() override {
    for (TForm* f : Manager.Windows()) {
      if (auto* r = dynamic_cast<TFormRegistration*>(f)) r->CancelAllChanges();
      delete f;
    }
    TFormManager::UnregisterFormClass(RegistrationFormClass);
    TFormManager::UnregisterFormClass(AddAVisitorFormClass);
    SetFormManager(nullptr);
    TDataModulesQtTest::TearDown();
  }
  void Save(TForm& aForm, const std::string& aName) { kstest::qtpictures::SaveWindowPng(aForm, Dir.path(), aName); }
  // The household's active clubbers by Person_ID, as "id" texts.
  std::string Clubber(bool aLast) {
    return Value(std::string("select ") + (aLast ? "max" : "min") +
                 "(Person_ID) from Person where Member_Type = 'Clubber' and Status = 'Active' and Household_ID = " +
                 std::to_string(Household));
  }
  template <class T>
  T* Opened() {
    for (TForm* f : Manager.Windows())
      if (auto* w = dynamic_cast<T*>(f)) return w;
    return nullptr;
  }

  kstest::TempDir Dir;
  TMainWindowRoutines Routines;
  TFormManager Manager;
  int32_t Household = 0;
};

TEST_F(RegistrationPicturesQtTest, TheWindowOnBothStepsAndTheContactsEditor) {
  const std::string locked = Clubber(true);
  Exec("update Person set IsCheckedOut = True, Checkout_Key = 5 where Person_ID = " + locked);
  Manager.OpenForm(RegistrationFormClass, Household);
  auto* w = Opened<TFormRegistration>();
  ASSERT_NE(w, nullptr);
  EXPECT_GE(w->tblClubber->RecordCount(), 2);
  ASSERT_TRUE(w->tblClubber->Locate("Person_ID", Variant(std::stoi(locked)), {}));
  w->cxGridClubber1TV1->OnFocusedRecordChanged(w->cxGridClubber1TV1, -1, w->cxGridClubber1TV1->FocusedRow());
  EXPECT_EQ(w->StatusBar->Panels(1)->Text(),
            "The member record for " + Value("select Mailing_Name from Person where Person_ID = " + locked) +
                " is locked");
  EXPECT_EQ(w->StatusBar->Color(), clYellow);
  Save(*w, "registration-step1-locked.png");
  ASSERT_TRUE(w->cxPageControl1->UserSelect(w->cxTabSheetStep2));
  EXPECT_TRUE(w->lblLedgerNotAvailable->Visible());
  Save(*w, "registration-step2.png");

  auto* d = MakeForm<TFormPhoneEditDlg>(Application);
  d->SetupRecord(Household, std::stoi(Value("select min(Communication_ID) from Communication where Household_ID = " +
                                            std::to_string(Household))));
  d->Show();
  if (!d->dxBarButtonInfo->Down()) d->dxBarButtonInfo->Click();
  EXPECT_TRUE(d->panelInfo->Visible());
  EXPECT_EQ(d->Height(), 540);
  Save(*d, "phone-edit-dialog.png");
  delete d;
}

TEST_F(RegistrationPicturesQtTest, TheAddAVisitorDialogFilledIn) {
  const std::string bringer = Clubber(false);
  Manager.OpenForm(AddAVisitorFormClass, std::stoi(bringer));
  auto* d = Opened<TFormAddAVisitorDlg>();
  ASSERT_NE(d, nullptr);
  d->dbcboTitle->UserSelect(d->dbcboTitle->Items.IndexOf("Miss"));
  d->dbeditFirstName->SetText("Ann");
  d->dbeditLastName->SetText("O'Neil");
  d->dbcboGender->UserSelect(d->dbcboGender->Items.IndexOf("Female"));
  d->cxDBTextEditAddress->SetText("12 Elm St");
  d->cxDBTextEditHomePhone->SetText("(217) 555-1212");
  d->cxComboBoxClubName->UserSelect(d->cxComboBoxClubName->Items.IndexOf("T&T"));
  EXPECT_TRUE(d->cxCheckBoxGuestOf->Checked());
  EXPECT_NE(d->cxComboBoxIdentifyVisitorAsGuestOf->Text(), "");
  Save(*d, "add-a-visitor-dialog.png");
  d->cxButtonCancel->Click();
  Application->ProcessMessages();
}

TEST_F(RegistrationPicturesQtTest, TheFourSmallDialogsAndTheDrivingDirectionsPage) {
  auto* lookup = MakeForm<TFormAddLookupValueDlg>(Application);
  lookup->FLookupTableName = "Gen_Church_Name";
  lookup->SetGroupCaption(" Church Name ");
  lookup->Show();
  lookup->cxTextEditValue->SetText("St. Mary's");
  EXPECT_TRUE(lookup->btnOK->Enabled());
  Save(*lookup, "add-lookup-value-dialog.png");
  delete lookup;

  ksdb::TKSDBTable visits(nullptr);
  visits.SetDatabaseName(RavirDatabaseName);
  visits.SetTableName("Visitor");
  visits.Open();
  visits.Append();
  visits.FieldByName("Person_ID")->SetAsInteger(std::stoi(Clubber(true)));
  auto* visit = MakeForm<TFormVisitDlg>(Application);
  visit->FNewRecord = true;
  visit->dsVisit->SetDataSet(&visits);
  visit->Show();
  visit->cxComboBoxGuestOf->UserSelect(visit->cxComboBoxGuestOf->Items.IndexOf(
      Value("select Filing_Name from Person where Person_ID = " + Clubber(false))));
  visit->cxComboBoxClubVisited->UserSelect(visit->cxComboBoxClubVisited->Items.IndexOf("T&T"));
  EXPECT_EQ(visit->cxDBDateEditDateVisited->Text(), DateToStr(EncodeDate(2026, 11, 11)));
  Save(*visit, "visit-dialog.png");
  delete visit;
  visits.Cancel();

  // A leader who shares his household with a clubber, whom the list offers.
  const std::string leaderID =
      Value("select L.Person_ID from Person L, Person C where L.Household_ID = C.Household_ID and L.Member_Type = "
            "'Leader' and L.Status = 'Active' and C.Member_Type = 'Clubber' order by L.Person_ID");
  ASSERT_NE(leaderID, "");
  auto* leader = MakeForm<TFormLeaderToLITClubberDlg>(Application);
  leader->FLeader_ID = std::stoi(leaderID);
  leader->Show();
  leader->cxLookupComboBoxClubber->UserSelect(0);
  EXPECT_TRUE(leader->btnOK->Enabled());
  Save(*leader, "leader-to-lit-dialog.png");
  delete leader;

  Exec("update Household set Driving_Directions = 'North on Main Street, left at the church, third house on the "
       "right.' where Household_ID = " + std::to_string(Household));
  auto* directions = MakeForm<TFormDrivingDirectionsDlg>(Application);
  directions->SetupRecord(Household);
  directions->Show();
  Save(*directions, "driving-directions-dialog.png");
  // The preview is modal: a timer takes its picture and closes it.
  bool previewed = false;
  TTimer driver(nullptr);
  driver.SetInterval(20);
  driver.OnTimer = [&](TPersistent*) {
    for (TForm* f : Application->Forms()) {
      auto* p = dynamic_cast<TFormReportPreview*>(f);
      if (p == nullptr || !p->Visible()) continue;
      driver.SetEnabled(false);
      previewed = true;
      p->SetBounds(0, 0, 900, 1000);
      p->SetZoom(TPreviewZoom::PageWidth);
      Save(*p, "driving-directions-preview.png");
      p->SetModalResult(mrCancel);
    }
  };
  driver.SetEnabled(true);
  directions->btnPrintPreview->Click();
  driver.SetEnabled(false);
  EXPECT_TRUE(previewed);
  delete directions;
}

}  // namespace
}  // namespace ks
