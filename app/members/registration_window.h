// TFormRegistration: the registration of one household's members for the
// current club year.  Opened only through the window manager as
// "TFormRegistration" with a Household_ID; the manager's
// RefreshRegistrationForm reaches its RefreshData.
//
// Step 1 holds the household's names and its clubbers and leaders, each row
// with a "Register" box that registers or unregisters the member through
// the main window's UpdatePersonRegistration (read-only on a locked
// member's row).  Step 2 docks the household ledger when one is registered.
#pragma once

#include <cstdint>
#include <string>

#include "app/foundation/form_ancestors.h"
#include "app/foundation/form_manager_windows.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/grid/grid.h"
// After the kinds it names.
#include "layouts/TFormRegistration.layout.h"

namespace ks {

inline constexpr const char* RegistrationFormClass = "TFormRegistration";
inline constexpr const char* RegistrationFormReportClass = "TReportRegistrationForm";
inline constexpr const char* NoMembersShownText =
    "All persons in this household are either Graduated or Archived, that is why there will be no Clubbers or "
    "Leaders showing in the grids.";

class TFormRegistration : public TFormRegistrationLayout<TFormRegistration, TFormDataEntryAncestor>,
                          public IRegistrationWindow {
  friend TFormRegistrationLayout;

 public:
  using TFormRegistrationLayout::TFormRegistrationLayout;

  void SetupRecord(int aRecord_ID);
  void RefreshData() override { DoRefresh(); }
  void SaveAllChanges() override { SaveStep(); }
  void CancelAllChanges() override;

  ksdb::TKSDBQuery* tblHousehold = nullptr;
  ksdb::TKSDBQuery* tblClubber = nullptr;
  ksdb::TKSDBQuery* tblLeader = nullptr;

 protected:
  void Created() override;
  void DoSave() override { SaveStep(); }
  void DoSaveAndClose() override {
    SaveStep();
    Close();
  }
  void DoRefresh() override;
  // Saves, then shows the household's registration form report.
  void DoPrint() override;
  void DoFormClose(TCloseAction& Action) override;

 private:
  void FormCloseQuery(TPersistent* Sender, bool& CanClose);
  void cxCheckComboBoxStatusPropertiesEditValueChanged(TPersistent* Sender);
  void cxDBTextEditHouseholdFilingNameExit(TPersistent* Sender);
  void SaveStep();
  void ApplyStatusFilter();
  void OpenMembers(ksdb::TKSDBQuery* aTable, const std::string& aMemberType);
  void RegisterChanged(ksdb::TKSDBQuery* aTable, TField* aField, bool aClubber);
  void SetRowState(ksdb::TKSDBQuery* aTable);
  std::string ClubOf(int32_t aPerson_ID, bool aClubber) const;

  // The docked household ledger (owned by the application), or nothing
  // while no ledger is registered.
  IRegistrationLedger* Ledger() const;
  TComponentRef<TForm> HouseholdLedger;

  int32_t FFormHousehold_ID = 0;
  std::string FHousehold_Name;
};

void RegisterRegistrationWindow();

}  // namespace ks
