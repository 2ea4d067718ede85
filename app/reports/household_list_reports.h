// The household lists.  TReportHouseholdList (report 150): the households
// of one status (and family church) in filing-name order, each with its
// address, public contacts and members.  TReportHouseholdIDList (report
// 135): every household with its external ID, parents and those authorised
// to pick up the children, and its members of the current club year who
// meet the criteria, as a sign-out sheet.  Both are marked confidential with the
// option's confidential text at the top and bottom of every page.
#pragma once

#include <string>

#include "app/reports/report_window_base.h"
#include "layouts/TReportHouseholdIDList.layout.h"
#include "layouts/TReportHouseholdList.layout.h"

namespace ks {

TReportLayout HouseholdListLayout(TDataSet* aHouseholds, TDataSet* aMembers, TDataSet* aContacts);
TReportLayout HouseholdIDListLayout(TDataSet* aHouseholds, TDataSet* aMembers);

class TReportHouseholdList : public TReportHouseholdListLayout<TReportHouseholdList, TReportDataEntryAncestor> {
  friend TReportHouseholdListLayout;

 public:
  using TReportHouseholdListLayout::TReportHouseholdListLayout;

  void SetupReport() override;
  int GetReportID() override { return 150; }
  TReportLayout GetReportToPrint() override { return FLayout; }
  void PrepareReport() override;
  void SetReportTitles() override;
  void BuildAndOpenQuery() override;

 private:
  void tblHouseholdCalcFields(TDataSet* DataSet);
  void qryPersonCalcFields(TDataSet* DataSet);

  TReportLayout FLayout;
};

class TReportHouseholdIDList : public TReportHouseholdIDListLayout<TReportHouseholdIDList, TReportDataEntryAncestor> {
  friend TReportHouseholdIDListLayout;

 public:
  using TReportHouseholdIDListLayout::TReportHouseholdIDListLayout;

  void SetupReport() override;
  int GetReportID() override { return 135; }
  TReportLayout GetReportToPrint() override { return FLayout; }
  void PrepareReport() override;
  void SetReportTitles() override;
  void BuildAndOpenQuery() override;
  void FillCriteriaLists() override;

 private:
  void FormShow(TPersistent* Sender);
  void cxCheckBoxIncludeMembersPresentPropertiesEditValueChanged(TPersistent* Sender);
  void qryPersonCalcFields(TDataSet* DataSet);
  bool PresentOnly() const { return cxCheckBoxIncludeMembersPresent->Checked(); }
  // The members of the current club year on the chosen clubs and teams
  // (and present on the chosen date), as an IN sub-select.
  std::string SessionSelection() const;

  TReportLayout FLayout;
  bool FShadeNow = false;
};

}  // namespace ks
