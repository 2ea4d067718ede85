// TReportVisitorList (report 145): the visits recorded in Visitor for a club
// year or a date range, in three forms: each member who brought visitors
// with his visits, each visiting person with who brought him, or the number
// of visitors of each club date.
//
// The member criteria (clubs, teams, member type, code) apply to the
// bringing member in type 1 and to the visiting member in type 2; type 3
// counts every visit of the period.
#pragma once

#include <string>
#include <unordered_map>

#include "app/reports/report_window_base.h"
#include "layouts/TReportVisitorList.layout.h"

namespace ks {

inline constexpr int VisitorReportID = 145;

// The two layouts in their design state: the list over the visitors and
// their visits (every group present), and the summary over the visits.
TReportLayout VisitorListLayout(TDataSet* aVisitors, TDataSet* aVisits);
TReportLayout VisitorSummaryLayout(TDataSet* aVisits);

class TReportVisitorList : public TReportVisitorListLayout<TReportVisitorList, TReportDataEntryAncestor> {
  friend TReportVisitorListLayout;

 public:
  using TReportVisitorListLayout::TReportVisitorListLayout;
  ~TReportVisitorList() override;

  enum TGrouping { gbNone, gbDate, gbClub, gbDateClub, gbDateClubTeamColor, gbDateClubTeamName };

  void SetupReport() override;
  int GetReportID() override { return VisitorReportID; }
  TReportLayout GetReportToPrint() override { return FLayout; }
  void PrepareReport() override;
  void SetReportTitles() override;
  void BuildAndOpenQuery() override;
  void FillCriteriaLists() override;

  // 1, 2 or 3.
  int ReportType() const { return cxRadioGroupReportType->ItemIndex() + 1; }
  // The layout of the last PrepareReport.
  const TReportLayout& Layout() const { return FLayout; }
  // The period and role year of the last run.
  TDateTime FromDate() const { return FFrom; }
  TDateTime ToDate() const { return FTo; }
  const std::string& RoleYear() const { return FRoleYear; }
  // The visits of the period brought by members with a primary role of
  // the role year that match the member criteria.
  int32_t CountVisits();

 private:
  void FormShow(TPersistent* Sender);
  void cxComboBoxClubYearPropertiesEditValueChanged(TPersistent* Sender);
  void cxRadioButtonClick(TPersistent* Sender);
  void cxRadioGroupReportTypePropertiesEditValueChanged(TPersistent* Sender);
  void EnableDateControls();
  void FillDateCombos();
  // The period from the criteria; a date that does not read stops the run.
  void ReadPeriod();
  TDateTime ReadDate(TComboBox* aCombo);
  void RemoveOtherGroups();
  void ppHeaderBand1BeforePrint(TReportBand& Band, TReportContext& Ctx);
  void qryVisitorCalcFields(TDataSet* DataSet);
  void qryVisitsCalcFields(TDataSet* DataSet);
  int Grouping() const;
  std::string ChurchText(const char* aField) const;

  TReportLayout FDesign;
  TReportLayout FSummaryDesign;
  TReportLayout FLayout;
  TDateTime FFrom = 0, FTo = 0;
  std::string FRoleYear;
  std::string FYear;  // the year of the club-year mode
  bool FYearMode = false;
  int FType = 1;
  int32_t FRows = 0;
  int32_t FVisitCount = 0;
  // The grades of the visits' members, read once a run.
  std::unordered_map<int32_t, std::string> FGrades;
};

}  // namespace ks
