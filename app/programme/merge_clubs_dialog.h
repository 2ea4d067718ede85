// TFormMergeClubsDlg ("Merge Clubs"): in the current club year, moves the
// members of one club into another club of the same base club with the same
// session dates.  The first club's calendar and club row go, its name is
// renamed to the other's everywhere (roles, session rows, every column that
// holds a club name), and the moved session rows and the payments that name
// them take the other club's Session_IDs.  All of it is one whole-database
// transaction; the "Backup" step is offered before.
#pragma once

#include <string>

#include "app/foundation/form_ancestors.h"
// After the kinds it names.
#include "layouts/TFormMergeClubsDlg.layout.h"

namespace ks {

inline constexpr const char* MergeClubsDialogClass = "TFormMergeClubsDlg";

class TFormMergeClubsDlg : public TFormMergeClubsDlgLayout<TFormMergeClubsDlg> {
  friend TFormMergeClubsDlgLayout;

 public:
  explicit TFormMergeClubsDlg(TComponent* Owner);

 private:
  void FormShow(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void btnBackupClick(TPersistent* Sender);
  void cbBaseClubChange(TPersistent* Sender);
  void ClubChange(TPersistent* Sender);
  void btnRunClick(TPersistent* Sender);

  void FillBaseClubs();
  void FillClubs();
  void SetProgress(int aPosition);
  // The whole merge, inside the caller's transaction.
  void Merge(const std::string& aFrom, const std::string& aTo);
};

void RegisterMergeClubsDialog();

}  // namespace ks
