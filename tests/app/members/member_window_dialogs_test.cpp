// The member window's commands that open this folder's dialogs: the
// contacts editor, the lookup value of a "<new>" item, the driving
// directions and the leader-to-LIT merge.
#include <gtest/gtest.h>

#include <string>

#include "app/members/add_lookup_value_dialog.h"
#include "app/members/driving_directions_dialog.h"
#include "app/members/member_small_dialogs.h"
#include "app/members/phone_edit_dialog.h"
#include "tests/app/members/member_window_fixture.h"
#include "tests/app/members/members_fixture.h"

namespace ks {
namespace {

class MemberWindowDialogsTest : public MemberWindowTest {
 protected:
  void SetUp() override {
    MemberWindowTest::SetUp();
    RegisterRegistrationWindows();
  }
  void TearDown() override {
    kstest::foundation::UnregisterRegistrationWindows();
    MemberWindowTest::TearDown();
  }
};

TEST_F(MemberWindowDialogsTest, TheMemberWindowOpensTheRealDialogs) {
  const int id = Member(9301, "Ann", "T&T");
  Exec("update Person set IsCheckedOut = False where Person_ID = 9301");
  TFormMember* w = Open(id);
  ASSERT_NE(w, nullptr);
  ui().ExpectModal<TFormPhoneEditDlg>([](TFormPhoneEditDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.Caption(), "E-Contacts (Phones/Email/Other) for: Tester");
    d.qryComm->Cancel();
    drv.Click(d.dxBarButtonClose);
  });
  w->ActionOpenPhone->Execute();
  ui().ExpectModal<TFormDrivingDirectionsDlg>([](TFormDrivingDirectionsDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.qryHousehold->FieldByName("Household_ID")->AsInteger(), 9001);
    drv.Click(d.btnCancel);
  });
  w->ActionDrivingDirections->Execute();
  // "<new>" in the church list adds the value and selects it.
  Exec("delete from Gen_Church_Name where Church_Name = 'St. Mary''s'");
  ui().ExpectModal<TFormAddLookupValueDlg>([](TFormAddLookupValueDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.cxGroupBox1->Caption(), " Church Name ");
    drv.Type(d.cxTextEditValue, "St. Mary's");
    drv.Click(d.btnOK);
  });
  ui().Select(w->cxDBComboBoxChurch, "<new>");
  EXPECT_EQ(w->cxDBComboBoxChurch->Text(), "St. Mary's");
  EXPECT_EQ(w->tblHousehold->FieldByName("Church_Name")->AsString(), "St. Mary's");
  EXPECT_EQ(Value("select count(*) from Gen_Church_Name where Church_Name = 'St. Mary''s'"), "1");
  w->CancelAllChanges();
  // A leader's window offers the merge into his clubber record.
  const int leader = Member(9302, "Lee", "T&T", "Leader");
  Exec("update Person set IsCheckedOut = False where Person_ID = 9302");
  TFormMember* l = Open(leader);
  ASSERT_NE(l, nullptr);
  ui().ExpectModal<TFormLeaderToLITClubberDlg>([](TFormLeaderToLITClubberDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.FLeader_ID, 9302);
    drv.Click(d.btnCancel);
  });
  l->ActionConvertLeaderToLIT->Execute();
}

}  // namespace
}  // namespace ks
