// TFormAwardDlg: one award of a member (table Award).  Besides the family's
// rules it keeps the award's source and book, its received date, and the
// stock of its item: with stock reduction on, a new award takes one unit of
// its item, and an award moved to another item gives the old unit back
// (only when it had taken one) before it takes the new one.
#pragma once

#include <string>

#include "app/members/record_dialog.h"
#include "layouts/TFormAwardDlg.layout.h"

namespace ks {

class TFormAwardDlg : public TFormAwardDlgLayout<TFormAwardDlg, TRecordDialog> {
  friend TFormAwardDlgLayout;

 public:
  using TFormAwardDlgLayout::TFormAwardDlgLayout;

 protected:
  void Created() override;
  ksdb::TKSDBTable* RecordTable() const override { return tblAward; }
  TDBLookupComboBox* MemberBox() const override { return cbMember; }
  TWindowedControl* FirstEditor() const override { return cbAwardName; }
  std::vector<TRequired> RequiredFields() override;
  std::vector<TControl*> LockedButtons() override { return {btnOK, btnNewSameMember, btnSameAwardNewMember}; }
  void OpenLookups() override;
  void SetNewRowDefaults() override;
  void RecordReady() override;
  TComboBox* ClubYearBox() const override { return cbClubYear; }
  void BeforePostRow() override;
  void SaveAndClose() override;
  void CancelAndClose() override;

 private:
  void cbMemberSelect(TPersistent* Sender);
  void cbAwardSourceSelect(TPersistent* Sender);
  void cbBookSelect(TPersistent* Sender);
  void cbReceivedSelect(TPersistent* Sender);
  void txtItemNumberClick(TPersistent* Sender);
  void btnNewSameMemberClick(TPersistent* Sender);
  void btnSameAwardNewMemberClick(TPersistent* Sender);

  void HookFields();
  void ShowTypedAwardName(const std::string& aName);
  void EnableBookAndReceived();
  void CopyAwardNameText();
  std::string MemberAwardKey() const;
  // Step of every save: the stock moves the saved row asks for.
  void AdjustStockAfterSave(bool aWasNew);
  void TakeItem(const std::string& aItemNumber);
  // Saves, moves the stock; false when the save failed.
  bool SaveWithStock();
  // The copy buttons' save: refused with the text when the award, date and
  // member are those of the row the last copy saved.
  bool SaveForCopy(const char* aUnchangedText);

  std::string FAwardSourceBeforeEdit;
  std::string FStartingItemNumber;
  std::string FLastMemberAwardData;
  std::string FCurrentMemberAwardData;
  bool FAwardHasChanged = false;

 public:
  // The family's names for this dialog's row.
  int& FFormAward_ID = FFormRecord_ID;
};

// Whether the option of stock reduction by awards is on.
bool InventoryReductionEnabled();

}  // namespace ks
