// TFormDonationDlg: a donation a member gave (table Donation) and the one
// award it may earn him.  A new donation offers the donation awards
// (Is_Donation_Award items in ladder order) with the next rung chosen by
// the count of the member's earlier donation awards; its save writes at
// most one Award row for it.  A donation the check-in made for offering
// totals shows only its note and award as editable.
#pragma once

#include <string>

#include "app/members/record_dialog.h"
#include "layouts/TFormDonationDlg.layout.h"

namespace ks {

class TFormDonationDlg : public TFormDonationDlgLayout<TFormDonationDlg, TRecordDialog> {
  friend TFormDonationDlgLayout;

 public:
  using TFormDonationDlgLayout::TFormDonationDlgLayout;
  bool SaveAllChanges() override;

 protected:
  ksdb::TKSDBTable* RecordTable() const override { return tblDonation; }
  TDBLookupComboBox* MemberBox() const override { return cbMember; }
  TWindowedControl* FirstEditor() const override { return ceAmount; }
  std::vector<TRequired> RequiredFields() override;
  std::vector<TControl*> LockedButtons() override { return {btnOK, btnNewSameMember, btnSameDonationNewMember}; }
  void OpenLookups() override;
  void SetNewRowDefaults() override;
  void RecordReady() override;
  TComboBox* ClubYearBox() const override { return cbClubYear; }
  void BeforePostRow() override;
  void SaveAndClose() override;
  void CancelAndClose() override;

 private:
  void cbMemberSelect(TPersistent* Sender);
  void cbFundSelect(TPersistent* Sender);
  void cbAwardNameSelect(TPersistent* Sender);
  void cbAwardReceivedSelect(TPersistent* Sender);
  void dsDonationStateChange(TPersistent* Sender);
  void cxGridAwardsViewDblClick(TPersistent* Sender);
  void btnNewSameMemberClick(TPersistent* Sender);
  void btnSameDonationNewMemberClick(TPersistent* Sender);

  void OpenAwardGrid();
  void FillAwardNameList();
  void SetAwardReceivedFromLookup();
  void EnableAwardPart(bool aEnabled);
  void ApplyDonationLock();
  void SetAwardReceived(const std::string& aText);
  // Creates the donation's award; false (and the dialog closed with OK)
  // when the member declines a second one of the year or the donation has
  // its award already.
  bool CreateDonationAward(const std::string& aClubYear);

  int FFormFund_ID = 0;
  bool FAutoCreated = false;

 public:
  int& FFormDonation_ID = FFormRecord_ID;
};

}  // namespace ks
