// The member windows' tests: the business routines' fixture (club year
// 2026-2027, club date 2026-11-11, account 100, a household 9001 of the
// test's own) with this folder's windows registered.
#pragma once

#include <memory>
#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/members/members_registration.h"
#include "platform/data/dataset.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {

// Takes back what RegisterRegistrationWindows registered: the
// registrations are the process's, and the member window's tests in this
// program expect these windows missing.
inline void UnregisterRegistrationWindows() {
  for (const char* c : {"TFormAddLookupValueDlg", "TFormVisitDlg", "TFormLeaderToLITClubberDlg",
                        "TFormDrivingDirectionsDlg", "TFormPhoneEditDlg"})
    ks::TFormManager::UnregisterDialogClass(c);
  ks::TFormManager::UnregisterFormClass("TFormAddAVisitorDlg");
  ks::TFormManager::UnregisterFormClass("TFormRegistration");
}

// As a user's edit in a grid or a box: the row goes into editing first.
inline void EditField(ks::TDataSet& aData, const char* aField, const std::string& aValue) {
  if (!ks::IsEditMode(aData.State())) aData.Edit();
  aData.FieldByName(aField)->SetAsString(aValue);
}

class MembersTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    ks::SetIsPrimaryDatabase(true);
    ks::RegisterRegistrationWindows();
    FManager = std::make_unique<ks::TFormManager>();
    ks::SetFormManager(FManager.get());
  }
  void TearDown() override {
    UnregisterRegistrationWindows();
    ks::SetFormManager(nullptr);
    FManager.reset();
    BusinessTest::TearDown();
  }
  ks::TFormManager& Manager() { return *FManager; }

 private:
  std::unique_ptr<ks::TFormManager> FManager;
};

}  // namespace kstest::foundation
