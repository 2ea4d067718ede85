// TReportAchievement (report 116): the handbook sections the members
// completed on the club dates of a range, required and extra credit with
// their points, and the points they earned, from the weekly attendance
// rows.  Type 1 lists a line per member and club date, type 2 a line per
// member with his sums over the range, type 3 only the group totals.
#pragma once

#include <string>

#include "app/reports/report_window_base.h"
#include "engine/access/table.h"
#include "layouts/TReportAchievement.layout.h"

namespace ks {

// The detail layout (types 1 and 3) in its design state over the session
// rows, with all five groups; and the summary layout (type 2) over the
// members' sums.
TReportLayout AchievementLayout(TDataSet* aRows);
TReportLayout AchievementSummaryLayout(TDataSet* aMembers);

class TReportAchievement : public TReportAchievementLayout<TReportAchievement, TReportDataEntryAncestor> {
  friend TReportAchievementLayout;

 public:
  using TReportAchievementLayout::TReportAchievementLayout;
  ~TReportAchievement() override;

  void SetupReport() override;
  int GetReportID() override { return 116; }
  // The summary layout for type 2, else the detail layout.
  TReportLayout GetReportToPrint() override { return FLayout; }
  void PrepareReport() override;
  void SetReportTitles() override;
  void BuildAndOpenQuery() override;
  void FillCriteriaLists() override;
  // Both dates are needed: a club year without club dates has none.
  bool CanPrintReport() override;

  const TReportLayout& Layout() const { return FLayout; }

  // The members' sums of a type-2 run, in database "Memory".
  ksdb::TKSDBTable* memTable1 = nullptr;

 private:
  void FormShow(TPersistent* Sender);
  void cxRadioGroupReportTypePropertiesEditValueChanged(TPersistent* Sender);
  void cxRadioGroupGroupByPropertiesEditValueChanged(TPersistent* Sender);
  void cxComboBoxFromDatePropertiesEditValueChanged(TPersistent* Sender);
  void cxComboBoxToDatePropertiesEditValueChanged(TPersistent* Sender);
  void qryMemberReportNameCalcFields(TDataSet* DataSet);
  void ppReportBeforePrint(TReportLayout& Layout, TReportContext& Ctx);
  void UpdateTeamNote();
  bool DatesCrossed() const;
  int ReportType() const { return cxRadioGroupReportType->ItemIndex() + 1; }

  TReportLayout FDesign;
  TReportLayout FSummaryDesign;
  TReportLayout FLayout;
};

}  // namespace ks
