// TReportAttendance (report 111): the year-to-date attendance of the weekly
// clubs: a chart of the clubbers and leaders present each week, the average
// attendance overall and per club, and the stored counts of each club date,
// for one club in two columns or for several grouped by week.
#pragma once

#include <string>

#include "app/foundation/session_state.h"
#include "app/reports/report_window_base.h"
#include "layouts/TReportAttendance.layout.h"

namespace ks {

// The attendance report's layout in its design state over the counts; both
// count tables present and visible, the chart without series.
TReportLayout AttendanceReportLayout(TDataSet* aAttendance);

// Present rows per week, in tenths rounded to the nearest tenth (a value
// exactly between two tenths going to the even one); 0 when aWeeks < 1.
int32_t AttendanceTenths(int32_t aPresentRows, int32_t aWeeks);
// Tenths as a whole number, a value exactly between two going to the even one.
int32_t TenthsToWhole(int32_t aTenths);
// Tenths in the shortest form: "2", "0.4".
std::string TenthsText(int32_t aTenths);

class TReportAttendance : public TReportAttendanceLayout<TReportAttendance, TReportDataEntryAncestor> {
  friend TReportAttendanceLayout;

 public:
  using TReportAttendanceLayout::TReportAttendanceLayout;

  void SetupReport() override;
  int GetReportID() override { return 111; }
  TReportLayout GetReportToPrint() override { return FLayout; }
  void PrepareReport() override;
  void SetReportTitles() override;
  void BuildAndOpenQuery() override;
  void FillCriteriaLists() override;

  // The layout of the last PrepareReport.
  const TReportLayout& Layout() const { return FLayout; }
  // The weeks the averages of the last run divide by.
  int32_t AverageWeeks() const { return FWeeks; }

  // The average of the present rows of a member type ("Clubber", "Leader"
  // or "Clubbers and Leaders") over weeks 1 to aWeeks of aClubYear, of the
  // clubs of a quoted list (all clubs when empty) and a team ("(All Teams)"
  // for every team), in tenths.
  static int32_t GetAverageAttendance(const std::string& aClubYear, const std::string& aQuotedClubs, int32_t aWeeks,
                                      const std::string& aMemberType, const std::string& aTeamName);

 private:
  void FormShow(TPersistent* Sender);
  void cxComboBoxClubYearPropertiesChange(TPersistent* Sender);
  void qryAveragesCalcFields(TDataSet* DataSet);
  void ppReportBeforePrint(TReportLayout& Layout, TReportContext& Ctx);
  void BuildAttendanceChart();
  std::string GetClubberAveragesByClub();
  std::string GetLeaderAveragesByClub();
  bool IsCurrentYear() const { return FClubYear == CurrentClubYear(); }

  TReportLayout FDesign;
  TReportLayout FLayout;
  std::string FClubYear;
  TDateTime FClubDate = 0;
  int32_t FWeeks = 0;
};

}  // namespace ks
