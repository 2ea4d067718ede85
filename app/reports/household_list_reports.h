// The household lists.  TReportHouseholdList (report 150): the households
// of one status (and family church) in filing-name order, each with its
// address, public contacts and members.  Marked confidential with the
// option's confidential text at the top and bottom of every page.
#pragma once

#include <string>

#include "app/reports/report_window_base.h"
#include "layouts/TReportHouseholdList.layout.h"

namespace ks {

TReportLayout HouseholdListLayout(TDataSet* aHouseholds, TDataSet* aMembers, TDataSet* aContacts);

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

}  // namespace ks
