// TReportCheckInProgressRptWksheet (report 130): for one club date, a sheet
// per club or group that the leaders take to the club night: a line per
// member with the chosen check-in categories (the Report_Column rows of
// report 130), the member's points, the current books with the last
// required section done and the skipped ones, room to write the night's
// sections, and per group a block for visitors, notes and a signature.
// The note printed on each sheet is the Report_Text row (130,
// "Last_Report_Message"), stored when the memo is left after a change.
#pragma once

#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "app/reports/report_window_base.h"
#include "engine/access/table.h"
#include "layouts/TReportCheckInProgressRptWksheet.layout.h"

namespace ks {

// The worksheet's layout in its design state: landscape, every column at
// its design place and visible, the six groups present, the visitors and
// notes block in no group's footer yet.
TReportLayout CheckInWorksheetLayout(TDataSet* aClubber, TDataSet* aBook);
// The visitors and notes block, for the footer of the chosen group.
TReportItem CheckInWorksheetVisitorsBlock();

// The team colour fill of a Team_Color value (white for any other).
TColor TeamColorFill(const std::string& aTeamColor);

// A category column of the worksheet, in its fixed left-to-right order.
struct TCheckInColumn {
  const char* FieldName;  // of Report_Column and of the data
  const char* Item;       // the detail component
  const char* Caption1;   // the upper caption ("" for none)
  const char* Caption2;   // the lower caption
  bool Box;               // a tick box, else a text
};
const std::vector<TCheckInColumn>& CheckInColumns();

class TReportCheckInProgressRptWksheet
    : public TReportCheckInProgressRptWksheetLayout<TReportCheckInProgressRptWksheet, TReportDataEntryAncestor> {
  friend TReportCheckInProgressRptWksheetLayout;

 public:
  using TReportCheckInProgressRptWksheetLayout::TReportCheckInProgressRptWksheetLayout;

  static constexpr const char* kNoteName = "Last_Report_Message";

  void SetupReport() override;
  int GetReportID() override { return 130; }
  TReportLayout GetReportToPrint() override { return FLayout; }
  void PrepareReport() override;
  void SetReportTitles() override;
  void BuildAndOpenQuery() override;
  void FillCriteriaLists() override;

  // The layout of the last PrepareReport.
  const TReportLayout& Layout() const { return FLayout; }

 private:
  void FormShow(TPersistent* Sender);
  void memberStatusCheckComboBoxPropertiesEditValueChanged(TPersistent* Sender);
  void cxCheckBoxPriorAttendancePropertiesChange(TPersistent* Sender);
  void cxComboBoxClubDatePropertiesChange(TPersistent* Sender);
  void cxRadioGroupInfoClick(TPersistent* Sender);
  void cxCheckBox1PropertiesEditValueChanged(TPersistent* Sender);
  void cxMemo1Change(TPersistent* Sender);
  void cxMemo1Exit(TPersistent* Sender);
  void cxButtonColumnsClick(TPersistent* Sender);
  void qryClubberCalcFields(TDataSet* DataSet);
  void qryBookCalcFields(TDataSet* DataSet);

  void SetMemberColumnCaptions();
  // Whether the visitor filter applies to this run.
  bool VisitorFilterOn() const;
  int VisibleColumnCount();
  void ReopenColumns();
  bool ColumnVisible(const std::string& aFieldName);
  void ppReportBeforePrint(TReportLayout& Layout, TReportContext& Ctx);
  void ApplyColumnVisibility(TReportLayout& Layout);
  void LayoutColumns(TReportLayout& Layout);
  void ppHeaderBandBeforePrint(TReportBand& Band, TReportContext& Ctx);
  void ppDetailBandBeforePrint(TReportBand& Band, TReportContext& Ctx);
  void ppRegionVisitorsAndNotesPrint(TReportItem& Region);
  std::string GroupByText() const;
  bool Landscape() const { return cxComboBoxOrientation->Text() == "Landscape"; }

  TReportLayout FDesign;
  TReportLayout FLayout;
  TReportItem FVisitorsBlock;
  std::string FClubYear;
  TDateTime FClubDate = 0;
  bool FDuesCollected = false;
  bool FMemoChanged = false;
  int FShadingPass = 0;
  // Of the run: the visitors who attended since the visitor date, and the
  // members' dues balances of the club year.
  std::set<int32_t> FRecentVisitors;
  std::unordered_map<int32_t, double> FDuesBalances;
  // The members' points and book lines of the run, read once: the
  // calculated fields are asked again at every move of the two passes.
  std::unordered_map<int32_t, int32_t> FPoints;
  std::map<std::pair<int32_t, int32_t>, std::pair<std::string, std::string>> FBookLines;
};

}  // namespace ks
