// The leader histories.  TReportLeaderServiceHistory (report 165): the
// leaders with service rows meeting the criteria, each with his total years
// of service and service pin years and, in the detailed form, his service
// rows.  TReportLeaderTrainingHistory (report 167): the leaders of the
// current club year with their training rows.
#pragma once

#include <string>
#include <vector>

#include "app/reports/report_window_base.h"
#include "layouts/TReportLeaderServiceHistory.layout.h"
#include "layouts/TReportLeaderTrainingHistory.layout.h"

namespace ks {

// The service history's layout over the leaders and their service rows.
TReportLayout LeaderServiceHistoryLayout(TDataSet* aLeaders, TDataSet* aServices);

// The training history's layout over the leaders and their training rows.
TReportLayout LeaderTrainingHistoryLayout(TDataSet* aLeaders, TDataSet* aTrainings);

// The leader line of a service history row: N the name (last, preferred),
// T the total years, P the service pin years, by sort choice (0 to 5).
std::string LeaderServiceLine(int aSortChoice, const std::string& aName, int aTotal, int aPin);

class TReportLeaderServiceHistory
    : public TReportLeaderServiceHistoryLayout<TReportLeaderServiceHistory, TReportDataEntryAncestor> {
  friend TReportLeaderServiceHistoryLayout;

 public:
  using TReportLeaderServiceHistoryLayout::TReportLeaderServiceHistoryLayout;

  void SetupReport() override;
  int GetReportID() override { return 165; }
  TReportLayout GetReportToPrint() override { return FLayout; }
  void PrepareReport() override;
  void SetReportTitles() override;
  void BuildAndOpenQuery() override;
  void FillCriteriaLists() override;

  const TReportLayout& Layout() const { return FLayout; }

 private:
  void FormShow(TPersistent* Sender);
  void cxComboBoxClubYearPropertiesEditValueChanged(TPersistent* Sender);
  void cxCheckComboBoxRolePropertiesEditValueChanged(TPersistent* Sender);
  void cxRadioButtonSingleClubYearClick(TPersistent* Sender);
  void cxRadioButtonAllClubYearsClick(TPersistent* Sender);
  void cxRadioGroupDetailClick(TPersistent* Sender);
  void ppReportBeforePrint();
  void ppDetailBand1BeforePrint(TReportBand& Band);
  // The enabled states that follow the year and form choices.
  void EnableIncludeAllRecords();
  bool Detailed() const { return cxRadioGroupDetail->ItemIndex() != 1; }
  bool SingleYear() const { return cxRadioButtonSingleClubYear->Checked(); }
  // The checked roles as an " and <field> in (...)" clause; empty for all.
  std::string RoleClause(const std::string& aField) const;

  TReportLayout FLayout;
  std::vector<bool> FRoleChecks;
  bool FSyncingRoles = false;
};

class TReportLeaderTrainingHistory
    : public TReportLeaderTrainingHistoryLayout<TReportLeaderTrainingHistory, TReportDataEntryAncestor> {
  friend TReportLeaderTrainingHistoryLayout;

 public:
  using TReportLeaderTrainingHistoryLayout::TReportLeaderTrainingHistoryLayout;

  void SetupReport() override {}
  int GetReportID() override { return 167; }
  TReportLayout GetReportToPrint() override { return FLayout; }
  void PrepareReport() override;
  void SetReportTitles() override;
  void BuildAndOpenQuery() override;

 private:
  void cxRadioGroupSortByPropertiesEditValueChanged(TPersistent* Sender);
  void qryLeaderCalcFields(TDataSet* DataSet);

  TReportLayout FLayout;
};

}  // namespace ks
