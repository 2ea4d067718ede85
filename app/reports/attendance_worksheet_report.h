// TReportAttendanceWorksheet (report 100): for the members who have a
// weekly row on one club date, a block per member with a tick box per club
// date of the year for club and church attendance and a line with the
// member's dues; a blank worksheet to fill in at the club and a history of
// the year in one.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/reports/report_window_base.h"
#include "layouts/TReportAttendanceWorksheet.layout.h"

namespace ks {

// The worksheet's layout in its design state: no date columns yet, every
// group present.
TReportLayout AttendanceWorksheetLayout(TDataSet* aAttendance);
// A tick box of the worksheet: ticked when Checked, or drawn with a cross
// (an excused absence) while its Data holds true.
TReportItem MakeMarkBox(std::string aName, TUnits aLeft, TUnits aTop, TUnits aWidth, TUnits aHeight, bool aCrossed);

class TReportAttendanceWorksheet
    : public TReportAttendanceWorksheetLayout<TReportAttendanceWorksheet, TReportDataEntryAncestor> {
  friend TReportAttendanceWorksheetLayout;

 public:
  using TReportAttendanceWorksheetLayout::TReportAttendanceWorksheetLayout;

  void SetupReport() override;
  int GetReportID() override { return 100; }
  TReportLayout GetReportToPrint() override { return FLayout; }
  void PrepareReport() override;
  void SetReportTitles() override;
  void BuildAndOpenQuery() override;
  void FillCriteriaLists() override;
  bool CanPrintReport() override;

  const TReportLayout& Layout() const { return FLayout; }

 private:
  struct TWeek {
    int Attend = 0, AttendExcused = 0, Church = 0, ChurchExcused = 0;
  };

  void FormShow(TPersistent* Sender);
  void cxComboBoxClubYearPropertiesEditValueChanged(TPersistent* Sender);
  void cxComboBoxClubDatePropertiesEditValueChanged(TPersistent* Sender);
  void cxCheckBoxPropertiesEditValueChanged(TPersistent* Sender);
  void PrintClick(TPersistent* Sender);
  void PreviewClick(TPersistent* Sender);
  void qryAttendanceCalcFields(TDataSet* DataSet);
  void SizeMemberBlock();
  void SetNameColumnCaption();
  void ppReportBeforePrint(TReportLayout& Layout, TReportContext& Ctx);
  void ppHeaderBandBeforePrint(TReportBand& Band, TReportContext& Ctx);
  void ppDetailBandBeforePrint(TReportBand& Band, TReportContext& Ctx);
  void ReadWeeks();

  TReportLayout FDesign;
  TReportLayout FLayout;
  std::string FClubYear;
  TDateTime FClubDate = 0;
  bool FToScreen = true;
  int FShadingPass = 0;
  // The date columns of the run: a club date's column.
  std::map<int64_t, int> FColumns;
  // The weekly rows of the year by member and club, by date.
  std::map<std::pair<int32_t, std::string>, std::vector<std::pair<int64_t, TWeek>>> FWeeks;
};

}  // namespace ks
