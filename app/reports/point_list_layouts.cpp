// The point list's layouts: Letter portrait in two columns filled down and
// then across; each member a ruled line with his name, an empty box for
// the points spent and his net points.  The grouped layout keeps each club
// together under a silver bar.
#include "app/foundation/report_item_styles.h"
#include "app/reports/point_list_report.h"

namespace ks {

namespace point_list_layout_detail {

constexpr TUnits kColumn = Inches(4);
constexpr TUnits kRow = Inches(0.25);
constexpr TUnits kNameLeft = Inches(0.05), kSpentLeft = Inches(2.55), kPointsLeft = Inches(3.2);

// The column headings of one column, from its left edge.
std::vector<TReportItem> Headings(TUnits aLeft, const std::string& aSuffix) {
  return {
      Bold(MakeLabel("ppLabelName" + aSuffix, aLeft + kNameLeft, Inches(1.55), Inches(2.3), Inches(0.2), "Name")),
      Centered(Bold(MakeLabel("ppLabelSpent" + aSuffix, aLeft + kSpentLeft, Inches(1.55), Inches(0.55), Inches(0.2), "Spent"))),
      Right(Bold(MakeLabel("ppLabelTotal" + aSuffix, aLeft + kPointsLeft, Inches(1.35), Inches(0.7), Inches(0.2), "Total"))),
      Right(Bold(MakeLabel("ppLabelPoints" + aSuffix, aLeft + kPointsLeft, Inches(1.55), Inches(0.7), Inches(0.2), "Points"))),
  };
}


TReportLayout BuildPointListLayout(TDataSet* aMembers, bool aGrouped) {
  TReportLayout l;
  l.Name = aGrouped ? "ppReport1" : "ppReport0";
  l.Preview.Maximized = true;
  l.Preview.Zoom = TPreviewZoom::PageWidth;
  l.AllowPrintToFile = true;
  l.Pipeline = aMembers;
  l.Columns = 2;
  l.ColumnWidth = kColumn;

  TReportBand& h = l.PageHeader;
  h.Name = "ppHeaderBand1";
  h.Height = Inches(1.85);
  const TUnits c = Inches(4.6);  // the church's block
  h.Items = {
      Bold(MakeLabel("ppLabelTitle", 0, 0, Inches(4.5), Inches(0.3), "Point Listing"), 14),
      Bold(MakeLabel("ppLabelSubTitle", 0, Inches(0.32), Inches(4.5), Inches(0.2), "")),
      Bold(MakeLabel("ppLabelChurchName", c, 0, Inches(3.4), Inches(0.2), "")),
      MakeLabel("ppLabelAddressLine1", c, Inches(0.2), Inches(3.4), Inches(0.2), ""),
      MakeLabel("ppLabelCityStatePostal", c, Inches(0.4), Inches(3.4), Inches(0.2), ""),
      MakeLabel("ppLabelClubs", 0, Inches(0.7), Inches(8), Inches(0.2), ""),
      MakeLabel("ppLabelTeams", 0, Inches(0.92), Inches(8), Inches(0.2), ""),
      MakeLine("ppLineHeader", 0, Inches(1.25), Inches(8)),
  };
  for (const TReportItem& i : Headings(0, "")) h.Items.push_back(i);
  for (const TReportItem& i : Headings(kColumn, "2")) h.Items.push_back(i);

  l.Detail.Name = "ppDetailBand1";
  l.Detail.Height = kRow;
  TReportItem spent = MakeShape("ppShapeSpent", kSpentLeft, Inches(0.03), Inches(0.55), Inches(0.2));
  l.Detail.Items = {
      MakeLine("ppLineRow", 0, 0, kColumn - Inches(0.1)),
      MakeDBText("ppDBTextMemberName", kNameLeft, Inches(0.04), Inches(2.45), Inches(0.18), "vMemberReportName"),
      spent,
      Right(MakeDBText("ppDBTextPoints", kPointsLeft, Inches(0.04), Inches(0.7), Inches(0.18), "vPoints")),
  };

  if (aGrouped) {
    TReportGroup g;
    g.Name = "Club_Name";
    g.BreakField = "Club_Name";
    g.KeepTogether = true;
    g.Header.Name = "ppGroupHeaderBand4";
    g.Header.Height = Inches(0.32);
    TReportItem bar = MakeShape("ppShapeClubBar", 0, Inches(0.03), kColumn - Inches(0.1), Inches(0.26));
    bar.Brush.Color = clSilver;
    bar.Pen.Style = TPenStyle::psClear;
    g.Header.Items = {bar, Bold(MakeDBText("ppDBTextClubName", Inches(0.1), Inches(0.06), Inches(3.6), Inches(0.2), "Club_Name"))};
    l.Groups.push_back(g);
  }

  l.PageFooter.Name = "ppFooterBand1";
  l.PageFooter.Height = Inches(0.3);
  l.PageFooter.Items = {
      MakeSystemValue("ppSystemVariableDate", 0, Inches(0.08), Inches(2.5), Inches(0.18), TSystemValue::PrintDateTime),
      Right(MakeSystemValue("ppSystemVariablePage", Inches(5.5), Inches(0.08), Inches(2.5), Inches(0.18),
                            TSystemValue::PageNoDesc)),
  };
  return l;
}

}  // namespace point_list_layout_detail

TReportLayout PointListLayout(TDataSet* aMembers, bool aGrouped) { return point_list_layout_detail::BuildPointListLayout(aMembers, aGrouped); }

}  // namespace ks
