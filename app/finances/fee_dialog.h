// TFormFeeDlg: the modal editor of one Fee row, a charge to a household,
// optionally for one of its members, for an inventory item marked as a
// fee.  Choosing the item fills the description, category, amount (the
// member's annual dues for a dues item) and balance; the save lowers the
// item's stock by one when inventory reduction is on, in the same
// transaction as the fee, and offers to record a book or uniform as handed
// to the member.  A fee of a member checked out to another copy opens
// read-only.
#pragma once

#include <functional>
#include <string>

#include "app/foundation/dialog_ancestor.h"
#include "app/foundation/form_manager_windows.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "layouts/TFormFeeDlg.layout.h"
#include "platform/ui/dbctrls.h"

namespace ks {

inline constexpr const char* FeeDialogClass = "TFormFeeDlg";

class TFormFeeDlg : public TFormFeeDlgLayout<TFormFeeDlg, TDialogAncestor>, public IFeeDialog {
  friend TFormFeeDlgLayout;

 public:
  using TFormFeeDlgLayout::TFormFeeDlgLayout;

  void SetupRecord(int aFee_ID, int aHousehold_ID, int aPerson_ID) override;
  bool RecordLoaded() const override { return FRecordLoaded; }
  // Validates and posts; true when saved.
  bool SaveAllChanges();
  void SetStatusBarModifiedBy();

  int FeeID() const { return Tag; }
  bool IsLocked() const { return FIsLocked; }
  bool OkToReduceInventory() const { return FOkToReduceInventory; }
  ksdb::TKSDBTable* FeeTable() const { return tblFee; }
  // "Search": the inventory quick reference over the fee items, shown
  // modally; the chosen item number, empty when none was chosen.
  static std::function<std::string()> PickFeeItem;

 protected:
  void Created() override;

 private:
  // ---- handlers
  void cbHouseholdSelect(TPersistent* Sender);
  void cbMemberSelect(TPersistent* Sender);
  void cbItemNumberSelect(TPersistent* Sender);
  void cbDescriptionSelect(TPersistent* Sender);
  void ceAmountExit(TPersistent* Sender);
  void cbItemReceivedSelect(TPersistent* Sender);
  void txtItemNumberClick(TPersistent* Sender);
  void btnSearchClick(TPersistent* Sender);
  void btnOKClick(TPersistent* Sender);
  void btnSaveAndNewClick(TPersistent* Sender);
  void btnCancelClick(TPersistent* Sender);
  void btnLedgerClick(TPersistent* Sender);

  // ---- steps
  void OpenFeeItems();
  void OpenMembers();
  void FillClubYearList();
  void SetMemberFilterOfShared(bool aNewFee);
  void ApplyLock();
  bool Editing() const;
  void EditRow();
  // The amount, dues, balance, category and stock steps of a chosen item;
  // aWithCategory: its Fee_Category too (the item-number path).
  void ApplyItem(bool aWithCategory);
  void SetBalanceDue();
  void DueDateDefault();
  void CheckStock();
  void SetInventoryMessage();
  void SetExpenseLabel();
  void UpdateStatusPanel();
  void UpdateCaption();
  void UpdateLedgerButton();
  void UpdateDateReceivedEnabled();
  void MarkDeletedNote();
  void DateReceivedChanged(TField* aField);
  // Saves the fee and its stock change in one transaction; false, with the
  // row kept as it was before the save, when either fails.
  bool SaveWithStock();
  // The stock change of a save: true when there was none or it was made.
  bool StockStep();
  // The derived item number, the uniform description and the required
  // values; false (the user told) at the first that fails.
  bool PrepareAndValidate();
  bool PostRow();
  void AfterSave();
  void TableBeforePost();
  void TableAfterPost();
  void TableAfterEdit();
  Currency TotalPaid() const;
  bool ReductionEnabled() const;

  int FFormHousehold_ID = 0;
  int FFormPerson_ID = 0;
  bool FNewRecord = false;
  bool FRecordHasChanged = false;
  bool FNeedToSave = false;
  std::string FStartingItemNumber;
  bool FOkToReduceInventory = true;
  bool FIsLocked = false;
  bool FRequiredFieldIsEmpty = false;
  bool FSettingUpRecord = false;
  bool FCancelling = false;
  bool FEditingItemNumber = false;
  bool FEditingDescription = false;
  bool FIsCurriculumBook = false;
  bool FRecordLoaded = false;
};

void RegisterFeeDialog();

}  // namespace ks
