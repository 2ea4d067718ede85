// The attendance report's layout: portrait Letter; the page header holds the
// titles, the chart and the averages; the detail prints once and holds the
// two count tables, each in two columns, of which a run shows one.
#include "app/reports/attendance_report.h"
#include "app/foundation/report_item_styles.h"

#include "platform/chart/reportchart.h"

namespace ks {

namespace attendance_report_layout_detail {

constexpr TUnits kWidth = Inches(8.0);
constexpr TUnits kRow = Inches(0.19);
constexpr TUnits kColumn2 = Inches(4.2);      // 106.68 mm
constexpr TUnits kColumnWidth = Inches(3.85);  // 97.79 mm
// The count columns from a table column's left edge.
constexpr TUnits kWeekLeft = 0, kDateLeft = Inches(0.5), kClubLeft = Inches(0.5), kClubbersLeft = Inches(1.6),
                 kLeadersLeft = Inches(2.3), kVisitorsLeft = Inches(3.0);
constexpr TUnits kCountWidth = Inches(0.65);

// This report's bold text is 9 points unless told otherwise.
TReportItem BoldText(TReportItem item, int size = 9) {
  item.Font.Style = fsBold;
  item.Font.Size = size;
  return item;
}

TReportItem Sized(TReportItem item, int size = 9) {
  item.Font.Size = size;
  return item;
}

TReportItem Sum(std::string name, TUnits left, TUnits top, std::string field) {
  TReportItem c = Right(BoldText(MakeDBText(std::move(name), left, top, kCountWidth, Inches(0.17), std::move(field))));
  c.Kind = TReportItemKind::DBCalc;
  c.Calc = TCalcKind::Sum;
  c.ResetGroup = "Week_Number";
  return c;
}

// The column headings of both table columns.
std::vector<TReportItem> Headings() {
  std::vector<TReportItem> items;
  for (int c = 0; c < 2; ++c) {
    const TUnits x = c == 0 ? 0 : kColumn2;
    const std::string n = std::to_string(c + 1);
    items.push_back(BoldText(MakeLabel("ppLabelWeek" + n, x + kWeekLeft, 0, Inches(0.45), Inches(0.17), "Week")));
    items.push_back(BoldText(MakeLabel("ppLabelDate" + n, x + kDateLeft, 0, Inches(0.9), Inches(0.17), "Date")));
    items.push_back(Right(BoldText(MakeLabel("ppLabelClubbers" + n, x + kClubbersLeft, 0, kCountWidth, Inches(0.17), "Clubbers*"))));
    items.push_back(Right(BoldText(MakeLabel("ppLabelLeaders" + n, x + kLeadersLeft, 0, kCountWidth, Inches(0.17), "Leaders"))));
    items.push_back(Right(BoldText(MakeLabel("ppLabelVisitors" + n, x + kVisitorsLeft, 0, kCountWidth, Inches(0.17), "Visitors"))));
    items.push_back(MakeLine("ppLineHeading" + n, x, Inches(0.19), kColumnWidth));
  }
  return items;
}

TReportLayout Columned(std::string aName, TDataSet* aAttendance) {
  TReportLayout sub;
  sub.Name = std::move(aName);
  sub.Pipeline = aAttendance;
  sub.Columns = 2;
  sub.ColumnWidth = kColumnWidth;
  sub.ColumnPositions = {0, kColumn2};
  return sub;
}

// One club: a line per club date.
TReportLayout SingleClub(TDataSet* aAttendance) {
  TReportLayout sub = Columned("ppChildReportSingleClub", aAttendance);
  sub.NoDataText = "No data.";
  sub.Detail.Name = "ppDetailBandSingleClub";
  sub.Detail.Height = kRow;
  sub.Detail.Items = {
      Sized(MakeDBText("ppDBTextWeek", kWeekLeft, Inches(0.01), Inches(0.45), Inches(0.17), "Week_Number")),
      Sized(MakeDBText("ppDBTextDate", kDateLeft, Inches(0.01), Inches(0.9), Inches(0.17), "Session_Date")),
      Right(Sized(MakeDBText("ppDBTextClubbers", kClubbersLeft, Inches(0.01), kCountWidth, Inches(0.17), "Clubbers"))),
      Right(Sized(MakeDBText("ppDBTextLeaders", kLeadersLeft, Inches(0.01), kCountWidth, Inches(0.17), "Leaders"))),
      Right(Sized(MakeDBText("ppDBTextVisitors", kVisitorsLeft, Inches(0.01), kCountWidth, Inches(0.17), "Visitors"))),
  };
  sub.Detail.Find("ppDBTextDate")->DisplayFormat = "m/d/yyyy";
  return sub;
}

// Every club: a group per week with a line per club and the week's sums.
TReportLayout AllClubs(TDataSet* aAttendance) {
  TReportLayout sub = Columned("ppChildReportAllClubs", aAttendance);
  TReportGroup week;
  week.Name = "Week_Number";
  week.BreakField = "Week_Number";
  week.KeepTogether = true;
  week.Header.Name = "ppGroupHeaderBandWeek";
  week.Header.Height = Inches(0.22);
  week.Header.Items = {
      BoldText(MakeDBText("ppDBTextGroupWeek", kWeekLeft, Inches(0.03), Inches(0.45), Inches(0.17), "Week_Number")),
      BoldText(MakeDBText("ppDBTextGroupDate", kDateLeft, Inches(0.03), Inches(1.0), Inches(0.17), "Session_Date")),
  };
  week.Header.Find("ppDBTextGroupDate")->DisplayFormat = "m/d/yyyy";
  week.Footer.Name = "ppGroupFooterBandWeek";
  week.Footer.Height = Inches(0.26);
  week.Footer.Items = {
      MakeLine("ppLineSumClubbers", kClubbersLeft, Inches(0.01), kCountWidth),
      MakeLine("ppLineSumLeaders", kLeadersLeft, Inches(0.01), kCountWidth),
      MakeLine("ppLineSumVisitors", kVisitorsLeft, Inches(0.01), kCountWidth),
      Sum("ppDBCalcClubbers", kClubbersLeft, Inches(0.03), "Clubbers"),
      Sum("ppDBCalcLeaders", kLeadersLeft, Inches(0.03), "Leaders"),
      Sum("ppDBCalcVisitors", kVisitorsLeft, Inches(0.03), "Visitors"),
  };
  sub.Groups = {week};
  sub.Detail.Name = "ppDetailBandAllClubs";
  sub.Detail.Height = kRow;
  sub.Detail.Items = {
      Sized(MakeDBText("ppDBTextClubName", kClubLeft, Inches(0.01), Inches(1.05), Inches(0.17), "Club_Name")),
      Right(Sized(MakeDBText("ppDBTextClubbersAll", kClubbersLeft, Inches(0.01), kCountWidth, Inches(0.17), "Clubbers"))),
      Right(Sized(MakeDBText("ppDBTextLeadersAll", kLeadersLeft, Inches(0.01), kCountWidth, Inches(0.17), "Leaders"))),
      Right(Sized(MakeDBText("ppDBTextVisitorsAll", kVisitorsLeft, Inches(0.01), kCountWidth, Inches(0.17), "Visitors"))),
  };
  return sub;
}

TReportLayout Build(TDataSet* aAttendance) {
  TReportLayout l;
  l.Name = "ppReport";
  l.DocumentName = "Attendance Report";
  l.Page.LeftMargin = l.Page.RightMargin = l.Page.TopMargin = Inches(0.25);
  l.Page.BottomMargin = Inches(0.5);
  l.TwoPass = true;
  l.AllowPrintToFile = true;

  // ---- page header: titles, chart and averages
  TReportBand& h = l.PageHeader;
  h.Name = "ppHeaderBand";
  h.Grows = true;
  h.Height = Inches(3.55);
  TReportItem clubs = BoldText(MakeLabel("ppLabelClubs", Inches(2.5), Inches(0.05), Inches(3.0), Inches(0.17), ""));
  clubs.Alignment = TTextAlignment::Center;
  clubs.WordWrap = true;
  TChartModel chart;
  chart.Title = "Club Attendance*";
  chart.Foot = "Weeks";
  chart.LeftAxisTitle = "Present";
  chart.LegendAlignment = TLegendAlignment::laBottom;
  TChartSeriesModel clubbers;
  clubbers.Kind = TSeriesKind::Line;
  clubbers.Title = "Clubbers";
  clubbers.Color = clBlue;
  TChartSeriesModel leaders = clubbers;
  leaders.Title = "Leaders";
  leaders.Color = clRed;
  chart.Series = {clubbers, leaders};
  h.Items = {
      BoldText(MakeLabel("ppLabelTitle", 0, 0, Inches(2.4), Inches(0.2), "Attendance Report"), 10),
      BoldText(MakeLabel("ppLabelSubTitle", 0, Inches(0.22), Inches(3.5), Inches(0.17), "")),
      clubs,
      Right(BoldText(MakeLabel("ppLabelChurchName", Inches(5.6), 0, Inches(2.4), Inches(0.17), ""))),
      Right(Sized(MakeLabel("ppLabelAddressLine1", Inches(5.6), Inches(0.18), Inches(2.4), Inches(0.17), ""))),
      Right(Sized(MakeLabel("ppLabelCityStatePostal", Inches(5.6), Inches(0.36), Inches(2.4), Inches(0.17), ""))),
      MakeLine("ppLineHeader", 0, Inches(0.6), kWidth),
      MakeReportChart("ppTeeChart1", 0, Inches(0.68), kWidth, Inches(2.0), chart),  // 50.8 mm
      BoldText(MakeLabel("ppLabelAverages", 0, Inches(2.75), Inches(4), Inches(0.17), "Average Attendance")),
      Sized(MakeLabel("ppMemoAverages", 0, Inches(2.95), kWidth, Inches(0.36), "")),
      MakeLine("ppLineAverages", 0, Inches(3.4), kWidth),
  };
  TReportItem* memo = h.Find("ppMemoAverages");
  memo->Kind = TReportItemKind::Memo;
  memo->WordWrap = true;

  // ---- detail: the count tables
  l.Detail.Name = "ppDetailBand";
  l.Detail.Grows = true;
  l.Detail.Height = Inches(0.3);
  // The column headings of both tables, over both columns.
  l.Detail.Items = Headings();
  l.Detail.Items.push_back(MakeSubReport("ppSubReportSingleClub", 0, Inches(0.25), kWidth, SingleClub(aAttendance)));
  l.Detail.Items.push_back(MakeSubReport("ppSubReportAllClubs", 0, Inches(0.25), kWidth, AllClubs(aAttendance)));

  // ---- footer
  l.PageFooter.Name = "ppFooterBand";
  l.PageFooter.Height = Inches(0.3);
  TReportItem included = Sized(MakeLabel("ppLabelIncluding", Inches(2.75), Inches(0.08), Inches(2.5), Inches(0.17),
                                         "* Including Visitors"), 8);
  included.Alignment = TTextAlignment::Center;
  l.PageFooter.Items = {
      MakeLine("ppLineFooter", 0, Inches(0.02), kWidth),
      Sized(MakeSystemValue("ppSystemVariableDate", 0, Inches(0.08), Inches(2.5), Inches(0.17), TSystemValue::PrintDateTime), 8),
      included,
      Right(Sized(MakeSystemValue("ppSystemVariablePage", Inches(5.5), Inches(0.08), Inches(2.5), Inches(0.17),
                                  TSystemValue::PageNoDesc), 8)),
  };
  return l;
}

}  // namespace attendance_report_layout_detail

TReportLayout AttendanceReportLayout(TDataSet* aAttendance) { return attendance_report_layout_detail::Build(aAttendance); }

}  // namespace ks
