// The small dialogs of the member windows: a visit of a member
// (TFormVisitDlg) and the merge of an old leader record into the clubber
// record of the same young person (TFormLeaderToLITClubberDlg).  Each frees
// itself when it closes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/foundation/dialog_ancestor.h"
#include "app/foundation/form_ancestors.h"
#include "platform/runtime/datetime.h"
// After the kinds they name.
#include "layouts/TFormLeaderToLITClubberDlg.layout.h"
#include "layouts/TFormVisitDlg.layout.h"

namespace ks {

inline constexpr const char* VisitDialogClass = "TFormVisitDlg";
inline constexpr const char* LeaderToLITClubberDialogClass = "TFormLeaderToLITClubberDlg";

// The caller binds dsVisit to its Visitor dataset (in insert for a new
// visit, FNewRecord set) and shows the dialog modally.  OK writes the row
// and moves the bringer's credit and the visitor's attendance with it.
class TFormVisitDlg : public TFormVisitDlgLayout<TFormVisitDlg, TDialogAncestor> {
  friend TFormVisitDlgLayout;

 public:
  using TFormVisitDlgLayout::TFormVisitDlgLayout;

  bool FNewRecord = false;
  TDateTime FStartingDate = 0;
  bool FRecordHasChanged = false;
  void PostComponentEditValues() { PostComponentEditValuesOf(*this); }
  // The Person_ID of the guest list's selected name; -1 for none.
  int32_t SelectedGuestID() const;

 protected:
  void Created() override;

 private:
  void FormShow(TPersistent* Sender);
  void cxDBDateEditDateVisitedChange(TPersistent* Sender);
  void cxComboBoxGuestOfChange(TPersistent* Sender);
  void cxComboBoxClubVisitedChange(TPersistent* Sender);
  void btnOKClick(TPersistent* Sender);
  void btnCancelClick(TPersistent* Sender);
  void LoadClubList();
  TDataSet* Visit() const;

  // The Person_ID of each item of the guest list (0 for the empty item).
  std::vector<int32_t> FGuestIDs;
  int32_t FStartingBringerID = 0;
};

// The caller sets FLeader_ID and shows the dialog, modally or not.
class TFormLeaderToLITClubberDlg : public TFormLeaderToLITClubberDlgLayout<TFormLeaderToLITClubberDlg, TDialogAncestor> {
  friend TFormLeaderToLITClubberDlgLayout;

 public:
  using TFormLeaderToLITClubberDlgLayout::TFormLeaderToLITClubberDlgLayout;

  int32_t FLeader_ID = 0;

 private:
  void FormShow(TPersistent* Sender);
  void cxLookupComboBoxClubberChange(TPersistent* Sender);
  void btnRunClick(TPersistent* Sender);
  // Shown without waiting (the leader list), Cancel closes it itself.
  void btnCancelClick(TPersistent*) {
    if (!IsModal()) Close();
  }
};

// Registers the two dialogs with the window manager's dialog registry.
void RegisterMemberSmallDialogs();

// After a visit or a guest relationship changed: the visitor lists, the open
// member windows' attendance, visitor and role data, and the home page's
// visitors.
void RefreshAfterVisitChange();

}  // namespace ks
