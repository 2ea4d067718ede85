// The member window's two small dialogs: the confirmation before a locked
// member record is taken over, and the choice of the household a member
// moves to.  Each is made, shown modally and freed by its Run function.
#pragma once

#include <cstdint>
#include <string>

#include "app/foundation/dialog_ancestor.h"
#include "layouts/TFormSelectHouseholdDlg.layout.h"
#include "layouts/TFormUnlockMemberDlg.layout.h"

namespace ks {

class TFormUnlockMemberDlg : public TFormUnlockMemberDlgLayout<TFormUnlockMemberDlg> {
  friend TFormUnlockMemberDlgLayout;

 public:
  using TFormUnlockMemberDlgLayout::TFormUnlockMemberDlgLayout;
  std::string FMemberName;
  int32_t FCheckout_Key = 0;

 private:
  void FormShow(TPersistent* Sender);
  void FormClose(TPersistent*, TCloseAction& Action) { Action = TCloseAction::caFree; }
  void cbSureClick(TPersistent* Sender);
};

class TFormSelectHouseholdDlg : public TFormSelectHouseholdDlgLayout<TFormSelectHouseholdDlg, TDialogAncestor> {
  friend TFormSelectHouseholdDlgLayout;

 public:
  using TFormSelectHouseholdDlgLayout::TFormSelectHouseholdDlgLayout;
  std::string FMemberName;
  int32_t FHouseholdID = 0;
  // The households offered for a "Show:" choice (0 active, 1 active and
  // inactive, 2 all), never FHouseholdID.
  void ShowHouseholds(int aChoice);

 private:
  void FormShow(TPersistent* Sender);
  void ActionChoiceClick(TPersistent* Sender);
  void ShowChoiceClick(TPersistent* Sender);
  void GridDblClick(TPersistent* Sender);
  void GridKeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void btnOKClick(TPersistent* Sender);
  void btnCancelClick(TPersistent* Sender);
  void Choose();
};

// The SQL of the households offered for a "Show:" choice.
std::string SelectHouseholdSql(int aChoice);

// True when the user ticked the box and chose "Unlock".
bool RunUnlockMemberDialog(const std::string& aMemberName, int32_t aCheckout_Key);
// True when a household was chosen; its ID (0: a new household) is then in
// the main window's ReassignedHousehold_ID.
bool RunSelectHouseholdDialog(const std::string& aMemberName, int32_t aHousehold_ID);

void RegisterMemberDialogs();

}  // namespace ks
