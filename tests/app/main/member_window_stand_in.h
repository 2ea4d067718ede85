// A member window for the tests of the main window's routines: a form of
// class "TFormMember" that answers every member-window call with nothing;
// a test's window overrides the calls it records.
#pragma once

#include <string>

#include "app/foundation/form_manager_windows.h"
#include "platform/ui/application.h"
#include "platform/ui/forms.h"

namespace kstest::foundation {

class TMemberWindowStandIn : public ks::TForm, public ks::IMemberWindow {
 public:
  using TForm::TForm;
  std::string ClassName() const override { return "TFormMember"; }
  void SetupRecord(int, const std::string&) override {}
  void LoadValuesFromExistingMember(int, const std::string&) override {}
  int PersonID() const override { return 0; }
  int HouseholdID() const override { return 0; }
  ks::TComponentRef<ks::TForm>& MemberList(int) override { return FNoList; }
  void RefreshAttendanceData() override {}
  void RefreshHandbookData() override {}
  void RefreshMemberData() override {}
  void RefreshOtherPersons() override {}
  void RefreshHouseholdData() override {}
  void RefreshPhoto() override {}
  void RefreshRoleData() override {}
  void RefreshVisitorData() override {}
  void SetCustomFieldDisplayName() override {}

 private:
  ks::TComponentRef<ks::TForm> FNoList;
};

}  // namespace kstest::foundation
