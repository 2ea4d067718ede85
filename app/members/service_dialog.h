// TFormServiceDlg: one row of a leader's service (table Leader_Service).
// A club year picked from the list gives the row its first and last club
// dates; a typed span of two four-digit years ("2000-2005") gives the count
// of years.  A member keeps one row per club year (a new row for a year he
// has is refused), and every save recomputes the years of service and the
// service-pin years of the row's member, and of its former member when the
// row was moved to another leader.
#pragma once

#include <string>

#include "app/members/record_dialog.h"
#include "layouts/TFormServiceDlg.layout.h"

namespace ks {

// The count of years of a club-year span: the second year less the first,
// for two four-digit years joined by a hyphen, the second not below the
// first; false for any other text.
bool ServiceYearCount(const std::string& aClubYear, int32_t& aCount);

class TFormServiceDlg : public TFormServiceDlgLayout<TFormServiceDlg, TRecordDialog> {
  friend TFormServiceDlgLayout;

 public:
  using TFormServiceDlgLayout::TFormServiceDlgLayout;
  bool SaveAllChanges() override;
  // The member list's column caption ("Active Leaders", "Leaders").
  const std::string& MemberColumnCaption() const { return FMemberColumnCaption; }

 protected:
  void Created() override;
  ksdb::TKSDBTable* RecordTable() const override { return tblService; }
  TDBLookupComboBox* MemberBox() const override { return cbMember; }
  TWindowedControl* FirstEditor() const override { return cbChurch; }
  std::vector<TRequired> RequiredFields() override;
  void OpenLookups() override;
  void SetNewRowDefaults() override;
  void RecordReady() override;
  bool UsesMemberFilter() const override { return false; }
  TComboBox* ClubYearBox() const override { return cbClubYear; }
  void BeforePostRow() override;

 private:
  void cbMemberSelect(TPersistent* Sender);
  void cbChurchSelect(TPersistent* Sender);
  void cbClubYearChange(TPersistent* Sender);
  void cbClubYearExit(TPersistent* Sender);
  void cbClubNameSelect(TPersistent* Sender);
  void FillChurchList();
  void FillMemberList();
  // The add-lookup-value dialog for the church names; true on OK (the
  // main window's LastNewLookupValueAdded then holds the name).
  bool AddChurchNameLookupValue();

  std::string FClubNameBeforeEdit;
  std::string FMemberColumnCaption;
  bool FPerformingValidation = false;
  int FPersonIDBeforeEdit = 0;

 public:
  int& FFormService_ID = FFormRecord_ID;
};

}  // namespace ks
