// TFormAssignmentDlg ("Assignment Dialog"): hands an inventory item to a
// member.  It lists the items (of the member's base club, all in use, or
// all), and OK reduces the chosen item's stock, charges the member a fee
// for it and marks it received, as the "Actions" boxes say, in one
// whole-database transaction: a failure rolls back both, says so and keeps
// the dialog open.
//
// Nothing inside that transaction waits on the user: the question about a
// fee the member already has is asked before it starts (AskBeforeAssigning),
// and the warnings raised inside are kept and shown once it has ended.
// A locked (checked-out) member gets nothing.
//
// The uniform and handbook dialogs derive from it; the caller sets them up
// through IAssignmentDialog and shows them modally: OK after an assignment,
// Cancel otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/foundation/dialog_ancestor.h"
#include "app/members/people_list_seams.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/ui/dbctrls.h"
// After the kinds it names.
#include "layouts/TFormAssignmentDlg.layout.h"

namespace ks {

class TFormAssignmentDlg : public TFormAssignmentDlgLayout<TFormAssignmentDlg, TDialogAncestor>,
                           public IAssignmentDialog {
  friend TFormAssignmentDlgLayout;

 public:
  using TFormAssignmentDlgLayout::TFormAssignmentDlgLayout;

  // ---- IAssignmentDialog
  void SetupAssignment(const std::string& aClub_Name, int32_t aPerson_ID) override;
  void AddPersonID(const std::string&) override {}

  int32_t PersonID = 0;
  std::string ClubName;
  bool FAssignmentAborted = false;

  // The item number of the chosen row; empty without one.
  std::string SelectedItemNumber();

 protected:
  void Created() override;

  // ---- the operations the dialogs override, in this order
  // Charges the member PersonID a fee for the item (at most one; none at
  // $0.01 or less).  Runs inside OK's transaction.
  virtual void CreateFeeForItem(const std::string& anItem_Number, bool aReduced);
  // Reduces the chosen item's stock, then charges the fee.
  virtual void AssignItem();
  virtual std::string GetItemSelectClause();
  virtual std::string GetItemWhereClause();
  virtual std::string GetItemOrderClause();
  virtual void SetupDialog();
  // The values of the statement's parameters (the where clause's).
  virtual void SetItemParams();
  // The questions asked before OK's transaction starts; false when the
  // assignment is abandoned (nothing is written).
  virtual bool AskBeforeAssigning();
  // OK's writes: AssignItem in one whole-database transaction.
  virtual void AssignInTransactions();

  // The reduction and fee of one member for one item, inside the caller's
  // transaction: the base AssignItem's work.
  bool ReduceStock(const std::string& anItem_Number);
  // Whether the stock was reduced.
  bool AssignItemTo(int32_t aPerson_ID, const std::string& anItem_Number);
  // Whether the fee of the item is wanted for the member: asked (before
  // the transaction) when he already has one.
  bool FeeWanted(int32_t aPerson_ID, const std::string& anItem_Number);
  // Reloads the item list with the current choices.
  void LoadItems();
  // "&" doubled for a caption.
  static std::string Shown(const std::string& aText);
  // The member's line of the header.
  std::string MemberHeader();
  bool ReductionEnabled();
  // After a commit: the lists that show fees, check-in and clubbers.
  virtual void RefreshAfterAssignment();

  // Members whose fee was declined before the transaction.
  std::vector<int32_t> FNoFeeFor;
  // The member the fee goes to (PersonID, or one of several).
  int32_t FFeePerson_ID = 0;

  void FormCloseQuery(TPersistent* Sender, bool& CanClose);
  virtual void CloseQuery(bool& CanClose) { (void)CanClose; }
  void okBtnClick(TPersistent* Sender);
  void cancelBtnClick(TPersistent* Sender);
  void rgDisplayOptionsClick(TPersistent* Sender);
  virtual void DisplayOptionChanged() { LoadItems(); }
  void cxGridItemsEnter(TPersistent* Sender);
  void tvItemsFocusedRecordChanged(TGridView* Sender, int aPrevious, int aRecord);
  // The chosen item's photo.
  void ShowItemPhoto();
  void cbCreateFeeClick(TPersistent* Sender);
};

// Reads a Boolean column of the Option row (false when NULL).
bool AssignmentOption(const char* aColumn);

}  // namespace ks
