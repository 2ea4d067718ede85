// TFormRecalculateTotalPointsDlg ("Point Recalculation"): recalculates the
// section counts and points and the total points of every session row of a
// club year, for one member or for every Active and Visitor member.
//
// Other windows drive it hidden: they create it, set
// FOpenedByAnotherProcess and FFormPerson_ID, call RunRecalculation with
// their own progress bar and close it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/foundation/form_ancestors.h"
// After the kinds it names.
#include "layouts/TFormRecalculateTotalPointsDlg.layout.h"

namespace ks {

class TFormRecalculateTotalPointsDlg
    : public TFormRecalculateTotalPointsDlgLayout<TFormRecalculateTotalPointsDlg> {
  friend TFormRecalculateTotalPointsDlgLayout;

 public:
  explicit TFormRecalculateTotalPointsDlg(TComponent* Owner);

  // The member (below 1: all members).
  int32_t FFormPerson_ID = -1;
  // Another window drives the dialog: the last log line is "Done.".
  bool FOpenedByAnotherProcess = false;

  // Recalculates the chosen club year for FFormPerson_ID, counting on
  // aProgressBar (the dialog's own when null).
  void RunRecalculation(TProgressBar* aProgressBar = nullptr);
  bool Running() const { return FRunning; }

 private:
  void FormShow(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void FormCloseQuery(TPersistent* Sender, bool& CanClose);
  void cbMemberChange(TPersistent* Sender);
  void cbClubYearChange(TPersistent* Sender);
  void btnRunClick(TPersistent* Sender);
  void btnCloseClick(TPersistent* Sender);
  void AddLog(const std::string& aLine);
  void FillMembers();
  void FillClubYears();
  // Idle again: "Close" closes the dialog, the status label is hidden.
  void EndRun(TProgressBar* aProgressBar);

  // The Person_ID of each item of "Member:" (-1 for "(All Members)").
  std::vector<int32_t> FMemberIDs;
  bool FRunning = false;
};

void RegisterRecalculateTotalPointsDialog();

}  // namespace ks
