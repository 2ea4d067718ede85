// TFormContactDlg: one contact with a member (table Contact).  It raises
// the program-wide AppSettingUpForm while it sets itself up, keeps the club
// year of the contact date (also just before every post), and marks itself
// changed on every state change and member pick.
#pragma once

#include "app/members/record_dialog.h"
#include "layouts/TFormContactDlg.layout.h"

namespace ks {

class TFormContactDlg : public TFormContactDlgLayout<TFormContactDlg, TRecordDialog> {
  friend TFormContactDlgLayout;

 public:
  using TFormContactDlgLayout::TFormContactDlgLayout;
  void SetupRecord(int aRecord_ID, int aPerson_ID) override;

 protected:
  void Created() override;
  ksdb::TKSDBTable* RecordTable() const override { return tblContact; }
  TDBLookupComboBox* MemberBox() const override { return cbMember; }
  TWindowedControl* FirstEditor() const override { return cbContactBy; }
  std::vector<TRequired> RequiredFields() override;
  std::vector<TControl*> LockedButtons() override { return {btnOK, btnNewSameMember, btnSameContactNewMember}; }
  void OpenLookups() override;
  void RecordReady() override;
  TComboBox* ClubYearBox() const override { return cbClubYear; }
  void BeforePostRow() override;

 private:
  void cbMemberSelect(TPersistent* Sender);
  void dsContactStateChange(TPersistent* Sender);
  void btnNewSameMemberClick(TPersistent* Sender);
  void btnSameContactNewMemberClick(TPersistent* Sender);
  // Saves a changed row and refreshes the contacts; false when it failed.
  bool SaveBeforeCopy();

 public:
  int& FFormContact_ID = FFormRecord_ID;
};

}  // namespace ks
