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
#include <vector>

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
inline constexpr const char* AccountStatementReportClass = "TReportHouseholdAccountStatement";
inline constexpr const char* GridLayoutsClearedText =
    "The grid layout settings have been cleared. Please close and then re-open this Registration Form so the "
    "default grid layout will take effect.";
inline constexpr const char* NewHouseholdTipsText =
    "Tip #1:\rWhen adding the new member, you only have to enter basic data such as: name, gender, birthdate, "
    "address, and contact info (and Allergies if any). You do not have to bother with registration-related fields "
    "nor assign a book or uniform. Instead, return to this Registration form to handle those tasks, post a "
    "payment, and print the Household Account Statement.\r\rTip #2:\rIf you have more than one person to add into "
    "the same household, after entering the first person don't close the Member form, just click the \"New in "
    "HH\" button.";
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
  ksdb::TKSDBQuery* tblCommunication = nullptr;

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
  void cxDBTextEditPostalCodeExit(TPersistent* Sender);
  void cxDBTextEditHouseholdMailingNameExit(TPersistent* Sender);
  void cxDBComboBoxChurchNamePropertiesCloseUp(TPersistent* Sender);
  void dxBarDateComboRegistrationDateChange(TPersistent* Sender);
  void cxPageControl1Change(TPersistent* Sender);
  void FormResize(TPersistent* Sender);
  void ActionOpenPhoneExecute(TPersistent* Sender);
  void ActionDeletePhoneExecute(TPersistent* Sender);
  void ActionOpenMemberExecute(TPersistent* Sender);
  void ActionNewInHouseholdExecute(TPersistent* Sender);
  void ActionDeleteClubberExecute(TPersistent* Sender);
  void dxBarButtonNewHouseholdClick(TPersistent* Sender);
  void ActionAssignHandbookExecute(TPersistent* Sender);
  void ActionAssignUniformExecute(TPersistent* Sender);
  void ActionPrintStatementExecute(TPersistent* Sender);
  void ActionSaveGridLayoutExecute(TPersistent* Sender);
  void ActionResetGridLayoutExecute(TPersistent* Sender);
  void ActionRestoreGridLayoutExecute(TPersistent* Sender);
  // The mailing name follows the filing name while it is empty or a
  // placeholder.
  void MailingNameDefault();
  // Asks once per shown household whether to re-derive a filing name that
  // another household has too; Yes puts the derived name in edit.
  void AskAboutDuplicateFilingName(bool aPost);
  // The member table of the member tab shown (null while it is closed).
  ksdb::TKSDBQuery* ShownMembers() const;
  // Assigns a handbook or a uniform to the selected member.
  void Assign(bool aHandbook);
  // The four registration and medical views, in layout-file order.
  std::vector<TGridView*> LayoutViews() const;
  void LoadLookupLists();
  void SaveStep(bool aRefreshLedger = true);
  void ApplyStatusFilter();
  void OpenMembers(ksdb::TKSDBQuery* aTable, const std::string& aMemberType);
  void RegisterChanged(ksdb::TKSDBQuery* aTable, TField* aField, bool aClubber);
  void SetRowState(ksdb::TKSDBQuery* aTable);
  // The first current non-entrance book of the member, 0 when none.
  int32_t NonEntrancePrimaryBookID(int32_t aPerson_ID);
  ksdb::TKSDBQuery* qryNonEntranceBooks = nullptr;
  std::string ClubOf(int32_t aPerson_ID, bool aClubber) const;

  // The docked household ledger (owned by the application), or nothing
  // while no ledger is registered.
  IRegistrationLedger* Ledger() const;
  TComponentRef<TForm> HouseholdLedger;

  int32_t FFormHousehold_ID = 0;
  std::string FHousehold_Name;
  bool FWarningAboutUniqueFilingNameHasBeenShown = false;
};

void RegisterRegistrationWindow();

}  // namespace ks
