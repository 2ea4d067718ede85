// TFormEventDlg: a member's part in an event (table Event) and the awards
// it earned him.  A new event offers the event's awards (Gen_Event_Award,
// default ticks), and its save writes one Award row for each ticked one;
// an existing event shows its awards ticked and leaves them alone (they are
// edited through the award dialog, opened by a double-click).
#pragma once

#include <string>

#include "app/members/record_dialog.h"
#include "layouts/TFormEventDlg.layout.h"

namespace ks {

class TFormEventDlg : public TFormEventDlgLayout<TFormEventDlg, TRecordDialog> {
  friend TFormEventDlgLayout;

 public:
  using TFormEventDlgLayout::TFormEventDlgLayout;

 protected:
  ksdb::TKSDBTable* RecordTable() const override { return tblEvent; }
  TDBLookupComboBox* MemberBox() const override { return cbMember; }
  TWindowedControl* FirstEditor() const override { return cbEventName; }
  std::vector<TRequired> RequiredFields() override;
  std::vector<TControl*> LockedButtons() override { return {btnOK, btnNewSameMember, btnSameEventNewMember}; }
  void OpenLookups() override;
  void RecordReady() override;
  TComboBox* ClubYearBox() const override { return cbClubYear; }
  void SaveAndClose() override;

 private:
  void cbMemberSelect(TPersistent* Sender);
  void cbEventNameSelect(TPersistent* Sender);
  void dsEventStateChange(TPersistent* Sender);
  void lstAwardsClickCheck(TPersistent* Sender);
  void lstAwardsDblClick(TPersistent* Sender);
  void lstAwardsEnter(TPersistent* Sender);
  void lstAwardsExit(TPersistent* Sender);
  void cbAwardReceivedSelect(TPersistent* Sender);
  void btnNewSameMemberClick(TPersistent* Sender);
  void btnSameEventNewMemberClick(TPersistent* Sender);

  void FillAwardList();
  void TickExistingAwards();
  void SetAwardPart();
  void UpdateButtons();
  // Saves a changed row, and a new one's award rows; false on failure.
  bool SaveWithAwards();
  void WriteAwardRows();

  std::string FListedEventName;
  bool FSettingTicks = false;

 public:
  int& FFormEvent_ID = FFormRecord_ID;
};

}  // namespace ks
