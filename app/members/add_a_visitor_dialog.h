// TFormAddAVisitorDlg: records a child who visits a club, in one step.  The
// window manager opens it as "TFormAddAVisitorDlg" with the Person_ID of the
// member who brought the visitor; it stays on top without blocking the main
// window.  SetupRecord posts the visitor's household, person, home phone and
// Visitor row at once so that he has IDs while the form is filled in; the
// save fills them in (or, for a visitor already in the database, points the
// visit at him), and a cancel deletes exactly the rows this window made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/foundation/form_manager_windows.h"
#include "platform/runtime/datetime.h"
#include "platform/ui/ui.h"
// After the kinds it names.
#include "layouts/TFormAddAVisitorDlg.layout.h"

namespace ks {

inline constexpr const char* AddAVisitorFormClass = "TFormAddAVisitorDlg";

class TFormAddAVisitorDlg : public TFormAddAVisitorDlgLayout<TFormAddAVisitorDlg>, public IRecordWindow {
  friend TFormAddAVisitorDlgLayout;

 public:
  using TFormAddAVisitorDlgLayout::TFormAddAVisitorDlgLayout;

  void SetupRecord(int32_t aPerson_ID);

  int32_t FFormBroughtByID = 0;
  int32_t FFormNewHouseholdID = 0;
  int32_t FFormNewPersonID = 0;
  int32_t FFormNewCommunicationID = 0;
  int32_t FFormNewVisitorID = 0;
  bool FInputWasCanceled = false;
  bool NeedToCleanupRecord = false;

 protected:
  void Created() override;

 private:
  // A list whose names keep their Person_ID or Household_ID.
  struct TIdList {
    std::vector<int32_t> IDs;
    int32_t Selected(const TComboBox* aCombo) const;
    void Select(TComboBox* aCombo, int32_t aID) const;
  };

  void FormCloseQuery(TPersistent* Sender, bool& CanClose);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void cxButtonOKClick(TPersistent* Sender);
  void cxButtonCancelClick(TPersistent* Sender);
  void dbcboTitleExit(TPersistent* Sender);
  void dbeditLastNameExit(TPersistent* Sender);
  void dbDateEditBirthdateExit(TPersistent* Sender);
  void dbcboGenderPropertiesEditValueChanged(TPersistent* Sender);
  void dbcboSchoolGradePropertiesEditValueChanged(TPersistent* Sender);
  void cxDBTextEditPostalCodeExit(TPersistent* Sender);
  void cxDBTextEditHomePhoneExit(TPersistent* Sender);
  void cxDBComboBoxChurchNamePropertiesCloseUp(TPersistent* Sender);
  void cxDBComboBoxChurchNameKeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void cxComboBoxClubNamePropertiesEditValueChanged(TPersistent* Sender);
  void cxRadioButtonInTheDatabaseClick(TPersistent* Sender);
  void cxRadioButtonNotInTheDatabaseClick(TPersistent* Sender);
  void cxRadioButtonHouseholdClick(TPersistent* Sender);
  void cxLookupComboBoxHouseholdPropertiesEditValueChanged(TPersistent* Sender);
  void cxComboBoxClubberNamesPropertiesEditValueChanged(TPersistent* Sender);
  void cxCheckBoxGuestOfPropertiesEditValueChanged(TPersistent* Sender);
  void cxComboBoxIdentifyVisitorAsGuestOfPropertiesEditValueChanged(TPersistent* Sender);

  void LoadChurchList();
  // The household fields and its first home phone into the editors.
  void LoadHousehold(int32_t aHousehold_ID);
  void LoadVisitorPanel();
  void SuggestClub();
  void UpdateEnabledState();
  void SetBroughtBy(int32_t aPerson_ID);
  // Deletes the rows SetupRecord made (by their IDs).
  void CleanupRecord();
  bool ExistingPerson() const { return cxRadioButtonInTheDatabase->Checked(); }
  bool Save();

  bool SettingUpRecord = false;
  TIdList FGuestIDs, FClubberIDs, FHouseholdIDs, FLeaderIDs;
  // The household and home-phone row the editors show.
  int32_t FShownHouseholdID = 0;
  int32_t FShownPhoneID = 0;
  // The names the last-name rule gives a new household.
  std::string FHouseholdMailingName, FHouseholdParentName;
  // The guest-of name shown when the tick was cleared.
  int32_t FGuestBeforeUntick = 0;
};

void RegisterAddAVisitorDialog();

}  // namespace ks
