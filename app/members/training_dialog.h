// TFormTrainingDlg: one training item of a leader (table Leader_Training).
// Its completed date and club year are editable only while it reads
// completed; the club year follows the date.
#pragma once

#include "app/members/record_dialog.h"
#include "layouts/TFormTrainingDlg.layout.h"

namespace ks {

class TFormTrainingDlg : public TFormTrainingDlgLayout<TFormTrainingDlg, TRecordDialog> {
  friend TFormTrainingDlgLayout;

 public:
  using TFormTrainingDlgLayout::TFormTrainingDlgLayout;

 protected:
  ksdb::TKSDBTable* RecordTable() const override { return tblTraining; }
  TDBLookupComboBox* MemberBox() const override { return cbMember; }
  TWindowedControl* FirstEditor() const override { return cbDescription; }
  std::vector<TRequired> RequiredFields() override {
    return {{cbMember->Text().empty(), cbMember, "A Member Name is required"},
            {cbDescription->Text().empty(), cbDescription, "A Training Description is required"}};
  }
  void OpenLookups() override;
  void SetNewRowDefaults() override { tblTraining->FieldByName("Required")->SetAsString("No"); }
  void RecordReady() override;
  TComboBox* ClubYearBox() const override { return cbClubYear; }

 private:
  void cbMemberSelect(TPersistent* Sender);
  void cbCompletedSelect(TPersistent* Sender);
  void EnableCompleted();

 public:
  int& FFormTraining_ID = FFormRecord_ID;
};

}  // namespace ks
