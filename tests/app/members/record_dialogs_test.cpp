// The six record dialogs as one family: what each shows and does opened
// through its Show...Dialog, on a new row, an existing row, a row that is
// not there and a locked member's row.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/foundation/dm1.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/formmain.h"
#include "app/members/award_dialog.h"
#include "app/members/contact_dialog.h"
#include "app/members/donation_dialog.h"
#include "app/members/event_dialog.h"
#include "app/members/service_dialog.h"
#include "app/members/training_dialog.h"
#include "tests/app/members/record_dialogs_fixture.h"

namespace kstest::foundation {
namespace {

using ks::Box;
using ks::THeadlessBackend;
using ks::TRecordDialog;

// The tests walk these rows in order, and the test for a row that is not there pairs its own texts
// with them by index, so adding, removing or reordering a row here means changing that list too.
struct TFamilyCase {
  const char* ClassName;
  const char* Caption;  // with Ann chosen
  const char* NewCaption;
  int Width, Height;
  // What ShowDialog returns when OK is clicked on an existing row without an edit. Where it is
  // false, as for contacts and events, the expected list of refreshes is empty.
  bool UnchangedSaveIsOk;
  // The manager's refreshes after such an OK (nothing was posted).
  std::vector<std::string> Refreshes;
  // Counts components that cast to TButton, so a disabled control of another class does not add to
  // it.
  int LockedButtonsDisabled;
};

// The table is built on the first call and handed out by reference, so the order is the same for
// each test that indexes into it.
const std::vector<TFamilyCase>& Cases() {
  static const std::vector<TFamilyCase> cases = {
      {"TFormAwardDlg", "Award for: Tester, Ann", "Award: <New>", 656, 570, true, {"L0"}, 3},
      {"TFormContactDlg", "Contact with: Tester, Ann", "Contact: <New>", 612, 311, false, {}, 3},
      {"TFormEventDlg", "Event for: Tester, Ann", "Event: <New>", 580, 440, false, {}, 3},
      {"TFormDonationDlg", "Donation from: Tester, Ann", "Donation: <New>", 610, 494, true, {"L4", "L0"}, 3},
      {"TFormServiceDlg", "Service for: Tester, Ann", "Service: <New>", 578, 329, true, {"L9", "L5"}, 1},
      {"TFormTrainingDlg", "Training for: Tester, Ann", "Training: <New>", 545, 257, true, {"L9", "L6"}, 1},
  };
  return cases;
}

// Reads the dialog's own component list rather than named fields, because the six classes share
// only their base type here.
std::vector<ks::TButton*> Buttons(TRecordDialog& d) {
  std::vector<ks::TButton*> out;
  for (int i = 0; i < d.ComponentCount(); ++i)
    if (auto* b = dynamic_cast<ks::TButton*>(d.Components(i))) out.push_back(b);
  return out;
}

// Each class is opened twice: first as a new row and cancelled, then on Ann's existing row and
// saved without a change.
TEST_F(RecordDialogsTest, EachDialogShowsItsCaptionSizeAndStatusOnANewAndAnExistingRow) {
  for (const TFamilyCase& c : Cases()) {
    SCOPED_TRACE(c.ClassName);
    const int32_t id = ExistingRow(c.ClassName, Ann);
    // The callback has to be queued before ShowDialog, which runs the dialog modally and returns
    // once the callback has closed it.
    ui().ExpectModal<TRecordDialog>([&](TRecordDialog& d, THeadlessBackend& drv) {
      EXPECT_EQ(d.Caption(), c.NewCaption);
      EXPECT_EQ(d.Width(), c.Width);
      EXPECT_EQ(d.Height(), c.Height);
      EXPECT_EQ(d.StatusBar1->Panels(0)->Text(), "Edit");
      EXPECT_EQ(d.btnOK->Caption(), "&Save and Close");
      EXPECT_EQ(d.btnCancel->Caption(), "Cancel and &Close");
      drv.Click(d.btnCancel);
    });
    // Row ID 0 asks for a new row and person 0 leaves the member open; a cancelled dialog gives
    // false.
    EXPECT_FALSE(ShowDialog(c.ClassName, 0, 0));
    ui().ExpectModal<TRecordDialog>([&](TRecordDialog& d, THeadlessBackend& drv) {
      EXPECT_EQ(d.Caption(), c.Caption);
      EXPECT_EQ(d.StatusBar1->Panels(0)->Text(), "Browse");
      // The expected stamps are the ones the fixture's row carries: created on 1 October 2026 at
      // 9:30, modified the next day at 10:15 by user 100. They pass through DateTimeToStr so that
      // the test follows the program's date format.
      EXPECT_EQ(d.StatusBar1->Panels(1)->Text(), "Created " + ks::DateTimeToStr(ks::EncodeDate(2026, 10, 1) + ks::EncodeTime(9, 30, 0, 0)));
      EXPECT_EQ(d.StatusBar1->Panels(2)->Text(),
                "Modified " + ks::DateTimeToStr(ks::EncodeDate(2026, 10, 2) + ks::EncodeTime(10, 15, 0, 0)) + " by " +
                    ks::GetUserScreenName(100));
      EXPECT_EQ(d.RecordID(), id);
      // Cleared just before the click, so that refreshes from making the row or opening the dialog
      // do not count as the save's.
      Refreshes().clear();
      drv.Click(d.btnOK);
    });
    EXPECT_EQ(ShowDialog(c.ClassName, id, Ann), c.UnchangedSaveIsOk);
    EXPECT_EQ(Refreshes(), c.Refreshes);
  }
}

// The shared member list keeps one filter for every dialog: a new row's
// box offers the Active and Visitor members and an existing row's every
// member, from the rows the list gave once, so the list is not filtered
// (and every box over it filled) again between the two.
TEST_F(RecordDialogsTest, TheMemberBoxOffersItsMembersWithoutRefilteringTheSharedList) {
  ks::TDataSet* members = ks::DM1()->tblMember;
  for (const TFamilyCase& c : Cases()) {
    if (std::string(c.ClassName) == "TFormServiceDlg") continue;  // its own member query
    SCOPED_TRACE(c.ClassName);
    // Ina is the member who tells the two lists apart: she is offered on an existing row and
    // missing on a new one, while Lee is offered on both.
    const int32_t id = ExistingRow(c.ClassName, Ina);
    // Zero means no stamp has been taken yet. It starts over for each class, so the first opening
    // records the stamp and the next two must find it unchanged.
    uint64_t stamp = 0;
    // A failed ASSERT in here returns from the lambda alone, so the caller still reaches its
    // Cancel click and the dialog closes.
    auto check = [&](TRecordDialog& d, bool inaOffered) {
      ks::TDBLookupComboBox* box = nullptr;
      for (int i = 0; i < d.ComponentCount() && box == nullptr; ++i)
        if (d.Components(i)->Name() == "cbMember") box = dynamic_cast<ks::TDBLookupComboBox*>(d.Components(i));
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->Items.IndexOf("Tester, Ina") >= 0, inaOffered);
      EXPECT_GE(box->Items.IndexOf("Tester, Lee"), 0);
      // The filter must stay the shared one; a narrower filter set for the Active and Visitor
      // members would show up here.
      EXPECT_EQ(members->Filter(), "Person_ID > 0");
      if (stamp != 0) EXPECT_EQ(members->ContentStamp(), stamp);
      stamp = members->ContentStamp();
    };
    // New, existing, new: the list is checked in both directions of the change, from the short
    // member list to the full one and back.
    for (const bool existing : {false, true, false}) {
      ui().ExpectModal<TRecordDialog>([&](TRecordDialog& d, THeadlessBackend& drv) {
        check(d, existing);
        drv.Click(d.btnCancel);
      });
      EXPECT_FALSE(ShowDialog(c.ClassName, existing ? id : 0, existing ? Ina : 0));
    }
  }
}

// The texts are compared letter for letter, so each dialog's own article, table name and log
// prefix count.
TEST_F(RecordDialogsTest, ARowThatIsNotThereIsReportedAndNoDialogShows) {
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"Unable to locate an Award record for Award_ID: 999999", "FormAwardDlg.SetupRecord, unable to locate Award record 999999"},
      {"Unable to locate a Contact record for Contact_ID: 999999", "FormContactDlg.SetupRecord, unable to locate Contact record 999999"},
      {"Unable to locate an Event record for Event_ID: 999999", "FormEventDlg.SetupRecord, unable to locate Event record 999999"},
      {"Unable to locate an Donation record for Donation_ID: 999999",
       "FormAdoptAClubDonationDlg.SetupRecord, unable to locate Donation record 999999"},
      {"Unable to locate a Leadership Service record for Leader_Service_ID: 999999",
       "FormServiceDlg.SetupRecord, unable to locate Leader_Service record 999999"},
      {"Unable to locate a Leadership Training record for Leader_Training_ID: 999999",
       "FormTrainingDlg.SetupRecord, unable to locate Leader_Training record 999999"}};
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(Cases()[i].ClassName);
    // Only the error box is queued and no modal callback, since the dialog itself must not come
    // up.
    ui().Expect(Box::Error(texts[i].first)).Answer(ks::mrOk);
    EXPECT_FALSE(ShowDialog(Cases()[i].ClassName, 999999, Ann));
    EXPECT_EQ(ErrorLogDescriptions().back(), texts[i].second);
  }
  EXPECT_TRUE(Refreshes().empty());
}

TEST_F(RecordDialogsTest, ALockedMembersRowOpensReadOnlyAndCancelLeavesIt) {
  for (const TFamilyCase& c : Cases()) {
    SCOPED_TRACE(c.ClassName);
    const int32_t id = ExistingRow(c.ClassName, Kit);
    const ks::TRecordDialogFamily& f = ks::RecordDialogFamilyOf(c.ClassName);
    // The whole row is read as text before the dialog opens and again after it closes, so a change
    // to any column would show, including one made merely by opening it.
    const std::string before = Rows(std::string("select * from ") + f.RecordLogName + " where " + f.KeyField + " = " + std::to_string(id));
    ui().ExpectModal<TRecordDialog>([&](TRecordDialog& d, THeadlessBackend& drv) {
      EXPECT_TRUE(d.IsLocked());
      EXPECT_TRUE(d.Caption().ends_with("   [ Locked ]")) << d.Caption();
      EXPECT_EQ(d.StatusBar1->Panels(0)->Text(), "Locked");
      EXPECT_FALSE(d.btnOK->Enabled());
      int disabled = 0;
      for (ks::TButton* b : Buttons(d)) disabled += b->Enabled() ? 0 : 1;
      EXPECT_EQ(disabled, c.LockedButtonsDisabled);
      // The lock must reach each data-aware control and not just the buttons, or the row could
      // still be typed into.
      for (ks::IDataAwareControl* e : ks::DataAwareControls(&d)) EXPECT_TRUE(e->IsReadOnly());
      drv.Click(d.btnCancel);
    });
    EXPECT_FALSE(ShowDialog(c.ClassName, id, Kit));
    EXPECT_EQ(Rows(std::string("select * from ") + f.RecordLogName + " where " + f.KeyField + " = " + std::to_string(id)), before);
  }
}

TEST_F(RecordDialogsTest, TheFirstMissingValueIsNamedAndFocused) {
  // The message is the one for the second pass, when the member is given and the next required
  // value is still missing.
  struct TRequiredCase {
    const char* ClassName;
    int32_t Person;
    const char* Message;  // with the member given; nullptr: Save is disabled
  };
  const std::vector<TRequiredCase> cases = {
      {"TFormAwardDlg", Ann, "An Award Name is required"},
      {"TFormContactDlg", Ann, "A Contact Name is required"},
      {"TFormEventDlg", Ann, nullptr},
      {"TFormDonationDlg", Ann, "An amount is required"},
      {"TFormServiceDlg", Lee, "A Leadership Role is required"},
      {"TFormTrainingDlg", Lee, "A Training Description is required"}};
  for (const TRequiredCase& c : cases) {
    SCOPED_TRACE(c.ClassName);
    // With person 0 both values are missing and the member must be named first. With the member
    // given, the contact dialog, for example, moves on from "A Member Name is required" to "A
    // Contact Name is required".
    for (const int32_t person : {0, c.Person}) {
      ui().ExpectModal<TRecordDialog>([&](TRecordDialog& d, THeadlessBackend& drv) {
        if (c.Message == nullptr) {
          EXPECT_FALSE(d.btnOK->Enabled());
        } else {
          drv.Expect(Box::Error(person == 0 ? "A Member Name is required" : c.Message)).Answer(ks::mrOk);
          drv.Click(d.btnOK);
          // A refused save leaves the modal result unset, so the dialog stays open and needs the
          // Cancel click below to end.
          EXPECT_EQ(d.ModalResult(), ks::mrNone);
          if (person == 0) EXPECT_STREQ(d.ActiveControl()->Name().c_str(), "cbMember");
        }
        drv.Click(d.btnCancel);
      });
      EXPECT_FALSE(ShowDialog(c.ClassName, 0, person));
    }
  }
}

// A dialog whose set-up fails once its row is ready.
template <class D>
class TFailingSetUp : public D {
 public:
  using D::D;

 protected:
  // The base step runs first, so the exception comes when the row already exists and has to be
  // taken back.
  void RecordReady() override {
    D::RecordReady();
    throw std::runtime_error("the disk is full");
  }
};

// Puts the failing subclass under the layout name of D, so ShowDialog creates it in place of the
// real dialog without knowing of it.
template <class D>
void RegisterFailing() {
  ks::TFormManager::RegisterDialogClass(D::kLayoutName.data(), [](ks::TComponent* Owner) -> ks::TForm* {
    return ks::MakeForm<TFailingSetUp<D>>(Owner);
  });
}

// A failure during set-up is shown and logged with the row's ID, the new
// row is dropped, no dialog shows and nothing is refreshed.
TEST_F(RecordDialogsTest, AFailingSetUpIsReportedAndShowsNoDialog) {
  RegisterFailing<ks::TFormAwardDlg>();
  RegisterFailing<ks::TFormContactDlg>();
  RegisterFailing<ks::TFormEventDlg>();
  RegisterFailing<ks::TFormDonationDlg>();
  RegisterFailing<ks::TFormServiceDlg>();
  RegisterFailing<ks::TFormTrainingDlg>();
  for (const TFamilyCase& c : Cases()) {
    SCOPED_TRACE(c.ClassName);
    const ks::TRecordDialogFamily& f = ks::RecordDialogFamilyOf(c.ClassName);
    const int rows = Count(f.RecordLogName);
    // The key part is shared by the box and the log entry: the box puts "Error: " before it, the
    // log the family's LogName and ".SetupRecord: ". The ID is 0 because the row is new.
    const std::string key = std::string(f.KeyField) + ": 0, the disk is full";
    ui().Expect(Box::Error("Error: " + key)).Answer(ks::mrOk);
    EXPECT_FALSE(ShowDialog(c.ClassName, 0, Ann));
    EXPECT_EQ(ErrorLogDescriptions().back(), std::string(f.LogName) + ".SetupRecord: " + key);
    // The count taken before the call must come back, which shows that the row made for the dialog
    // did not stay in the table.
    EXPECT_EQ(Count(f.RecordLogName), rows);
    // The flag is global, so the failing path has to reset it as well; left on, it would still be
    // set when the next form opens.
    EXPECT_FALSE(ks::AppSettingUpForm);
  }
  EXPECT_TRUE(Refreshes().empty());
}

}  // namespace
}  // namespace kstest::foundation
