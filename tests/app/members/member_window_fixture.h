// The member window's tests: the business fixture's folder (club year
// 2026-2027, club date 2026-11-11, a Wednesday) with the window manager and
// the member window registered, this copy the Primary.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/members/member_window.h"
#include "app/members/member_window_dialogs.h"
#include "app/members/members_registration.h"
#include "platform/ui/dbctrls.h"
#include "tests/app/main/business_fixture.h"

namespace ks {

using kstest::foundation::BusinessTest;

inline const char* const kSampleWarning =
    "You are still using the sample data, so remember that any new members you create will be deleted when you run "
    "the \"Purge Sample Data\" procedure.";

class MemberWindowTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    SetIsPrimaryDatabase(true);
    Manager = std::make_unique<TFormManager>();
    SetFormManager(Manager.get());
    RegisterMemberWindow();
  }
  void TearDown() override {
    for (TForm* f : Manager->Windows()) {
      if (auto* m = dynamic_cast<TFormMember*>(f)) m->CancelAllChanges();
      delete f;
    }
    TFormManager::UnregisterFormClass("TFormMember");
    TFormManager::UnregisterDialogClass("TFormUnlockMemberDlg");
    TFormManager::UnregisterDialogClass("TFormSelectHouseholdDlg");
    Manager.reset();
    SetFormManager(nullptr);
    BusinessTest::TearDown();
  }
  TFormMember* Open(int aID) {
    Manager->OpenForm("TFormMember", aID);
    TFormMember* found = nullptr;
    for (TForm* f : Manager->Windows())
      if (auto* m = dynamic_cast<TFormMember*>(f)) found = m;
    return found;
  }
  TFormMember* OpenNew() {
    ui().Expect(Box::Warning(kSampleWarning));
    return Open(0);
  }
  std::string PersonValue(int aID, const std::string& aColumn) {
    return Value("select " + aColumn + " from Person where Person_ID = " + std::to_string(aID));
  }
  // Fills what a clubber needs to save.
  void Complete(TFormMember* w, const char* aFirst = "Sam") {
    w->tblPerson->Edit();
    w->tblPerson->FieldByName("First_Name")->SetAsString(aFirst);
    w->tblPerson->FieldByName("Last_Name")->SetAsString("Rivers");
    w->tblPerson->FieldByName("Gender")->SetAsString("Male");
  }
  // A clubber of the household with all a save asks for (gender, parent
  // name) and his session rows of the club.
  int SavableClubber(int aID, const std::string& aFirst, const std::string& aClub, const char* aGender = "Male") {
    Member(aID, aFirst, aClub);
    Exec("update Person set Gender = '" + std::string(aGender) + "' where Person_ID = " + std::to_string(aID));
    Exec("update Household set Parent_Name = 'Pat Tester' where Household_ID = 9001");
    Sessions(aID, aClub);
    return aID;
  }
  // Closes without the save: the rows were posted by the tabs themselves.
  void CloseWindow(TFormMember* w, const std::string& aMailingName = "Sam Tester") {
    w->CancelAllChanges();
    if (w->NeedToSave())
      ui().Expect(Box::Question("Do you want to save changes made to the Member record for " + aMailingName + " ?"))
          .Answer(mrNo);
    w->Close();
    ui().Pump();
  }
  std::unique_ptr<TFormManager> Manager;
};

}  // namespace ks
