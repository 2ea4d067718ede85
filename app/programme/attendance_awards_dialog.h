// TFormAttendanceAwardsDlg ("Attendance Award Procedure"): the criteria of
// an attendance award run (quarter, member type, the dates earned and
// received), the two lists of eligible members it fills, its progress and
// its Cancel button.  The procedure itself is TAttendanceAwardsRun.
#pragma once

#include <string>

#include "app/foundation/form_ancestors.h"
#include "app/programme/attendance_awards_run.h"
// After the kinds it names.
#include "layouts/TFormAttendanceAwardsDlg.layout.h"

namespace ks {

class TFormAttendanceAwardsDlg : public TFormAttendanceAwardsDlgLayout<TFormAttendanceAwardsDlg> {
  friend TFormAttendanceAwardsDlgLayout;

 public:
  explicit TFormAttendanceAwardsDlg(TComponent* Owner);

  bool Running() const { return FRunning; }
  // The procedure of the last run.
  const TAttendanceAwardsRun& LastRun() const { return FRun; }

 private:
  void FormShow(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void FormCloseQuery(TPersistent* Sender, bool& CanClose);
  void cbQuarterChange(TPersistent* Sender);
  void cbMemberTypeChange(TPersistent* Sender);
  void deDateEarnedChange(TPersistent* Sender);
  void cbAwardReceivedClick(TPersistent* Sender);
  void btnGenerateClick(TPersistent* Sender);
  void btnCloseClick(TPersistent* Sender);
  void btnReportClick(TPersistent* Sender);
  void ShowSemester();
  void CriterionChanged();
  // After each member: lets messages through and asks whether to stop
  // when Cancel was pressed.
  bool AfterMember(int32_t aDone, int32_t aTotal);

  TAttendanceAwardsRun FRun;
  bool FRunning = false;
  bool FCancelRequested = false;
  bool FSettingUp = true;
};

void RegisterAttendanceAwardsDialog();

}  // namespace ks
