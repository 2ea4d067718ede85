// The visitor report's layouts, portrait Letter: the list (one member or
// visitor per detail band with his visits in a sub-report, the six groups
// outermost first) and the summary (one line per visit date).
#include "app/foundation/report_item_styles.h"
#include "app/reports/visitor_report.h"

namespace ks {

namespace visitor_layouts {

constexpr TUnits kWidth = Inches(8.0);
constexpr TUnits kRow = Inches(0.2);
constexpr TUnits kNameLeft = Inches(0.05), kGradeLeft = Inches(2.35), kVisitsLeft = Inches(2.85);
// The visit columns, from the sub-report's left edge.
constexpr TUnits kVisitNameLeft = 0, kVisitGradeLeft = Inches(2.05), kVisitDateLeft = Inches(2.55),
                 kVisitClubLeft = Inches(3.5);
constexpr TUnits kCaptionTop = Inches(1.3);

void ChurchBlock(TReportBand& b) {
  const TUnits c = Inches(4.6);
  b.Items.push_back(Right(Bold(MakeLabel("ppLabelChurchName", c, 0, Inches(3.4), kRow, ""))));
  b.Items.push_back(Right(MakeLabel("ppLabelAddressLine1", c, Inches(0.2), Inches(3.4), kRow, "")));
  b.Items.push_back(Right(MakeLabel("ppLabelCityStatePostal", c, Inches(0.4), Inches(3.4), kRow, "")));
}

TReportItem Shading(std::string name, TUnits height) {
  TReportItem s = MakeShape(std::move(name), 0, 0, kWidth, height);
  s.Brush.Color = TColor(0xEBCE87);  // sky blue
  s.Pen.Style = TPenStyle::psClear;
  s.StretchWithParent = true;
  s.Visible = false;
  return s;
}

TReportGroup Group(std::string field, std::string band, TUnits height, std::vector<TReportItem> header) {
  TReportGroup g;
  g.Name = field;
  g.BreakField = std::move(field);
  g.Header.Name = std::move(band);
  g.Header.Height = height;
  g.Header.Items = std::move(header);
  return g;
}

TReportGroup Labelled(std::string field, std::string band, std::string caption) {
  const std::string name = field;
  return Group(std::move(field), std::move(band), Inches(0.25),
               {Bold(MakeLabel("ppLabel" + name, Inches(0.3), Inches(0.03), Inches(1.0), kRow, std::move(caption))),
                Bold(MakeDBText("ppDBText" + name, Inches(1.35), Inches(0.03), Inches(3), kRow, name))});
}

TReportLayout Visits(TDataSet* aVisits) {
  TReportLayout sub;
  sub.Name = "ppChildReportVisits";
  sub.Pipeline = aVisits;
  sub.Detail.Name = "ppDetailBandVisits";
  sub.Detail.Height = kRow;
  TReportItem date = MakeDBText("ppDBTextDateVisited", kVisitDateLeft, 0, Inches(0.9), kRow, "Date_Visited");
  date.DisplayFormat = "m/d/yyyy";
  sub.Detail.Items = {
      MakeDBText("ppDBTextVisitName", kVisitNameLeft, 0, Inches(2.0), kRow, "Visitor_Name"),
      MakeDBText("ppDBTextVisitGrade", kVisitGradeLeft, 0, Inches(0.45), kRow, "vGrade"),
      std::move(date),
      MakeDBText("ppDBTextClubVisited", kVisitClubLeft, 0, Inches(1.6), kRow, "Club_Visited"),
  };
  return sub;
}

void Footer(TReportLayout& l, bool aSortCaption) {
  l.PageFooter.Name = "ppFooterBand";
  l.PageFooter.Height = Inches(0.3);
  l.PageFooter.Items = {
      MakeLine("ppLineFooter", 0, 0, kWidth),
      MakeSystemValue("ppSystemVariableDate", 0, Inches(0.08), Inches(2.5), Inches(0.18), TSystemValue::PrintDateTime),
      Right(MakeSystemValue("ppSystemVariablePage", Inches(5.5), Inches(0.08), Inches(2.5), Inches(0.18),
                            TSystemValue::PageSetDesc)),
  };
  if (aSortCaption)
    l.PageFooter.Items.push_back(
        Centered(MakeLabel("ppLabelSortedBy", Inches(2.75), Inches(0.08), Inches(2.5), Inches(0.18), "")));
}

TReportLayout Page(std::string aName, TDataSet* aPipeline) {
  TReportLayout l;
  l.Name = std::move(aName);
  l.Page.TopMargin = l.Page.BottomMargin = Inches(0.4);
  l.Preview.Maximized = true;
  l.Preview.Zoom = TPreviewZoom::PageWidth;
  l.AllowPrintToFile = true;
  l.Pipeline = aPipeline;
  return l;
}

TReportLayout ListLayout(TDataSet* aVisitors, TDataSet* aVisits) {
  TReportLayout l = Page("ppReport1", aVisitors);

  // ---- page header
  TReportBand& h = l.PageHeader;
  h.Name = "ppHeaderBand1";
  h.Height = Inches(1.55);
  h.Items = {
      Bold(MakeLabel("ppLabelTitle", 0, 0, Inches(4.4), Inches(0.3), "Visitor List"), 16),
      Bold(MakeLabel("ppLabelSubTitle", 0, Inches(0.34), Inches(5.5), kRow, "")),
      MakeLabel("ppLabelClubs", 0, Inches(0.58), Inches(7), kRow, ""),
      MakeLabel("ppLabelTeams", 0, Inches(0.78), Inches(7), kRow, ""),
      Bold(MakeLabel("ppLabelGroupedBy", 0, Inches(0.98), Inches(5), kRow, "")),
      MakeLine("ppLineHeader", 0, Inches(1.22), kWidth),
      Bold(MakeLabel("ppLabelDateCaption", 0, kCaptionTop, Inches(0.8), kRow, "Date")),
      Bold(MakeLabel("ppLabelNameCaption", 0, kCaptionTop, Inches(2.3), kRow, "Member Name")),
      Bold(MakeLabel("ppLabelGrade", kGradeLeft, kCaptionTop, Inches(0.45), kRow, "Grade")),
      Bold(MakeLabel("ppLabelVisitorCaption", kVisitsLeft + kVisitNameLeft, kCaptionTop, Inches(2.0), kRow,
                     "Visitor Name")),
      Bold(MakeLabel("ppLabelVisitGrade", kVisitsLeft + kVisitGradeLeft, kCaptionTop, Inches(0.45), kRow, "Grade")),
      Bold(MakeLabel("ppLabelDateVisited", kVisitsLeft + kVisitDateLeft, kCaptionTop, Inches(0.9), kRow,
                     "Date Visited")),
      Bold(MakeLabel("ppLabelClubVisited", kVisitsLeft + kVisitClubLeft, kCaptionTop, Inches(1.2), kRow,
                     "Club Visited")),
  };
  h.Find("ppLabelDateCaption")->Visible = false;
  ChurchBlock(h);

  // ---- detail: the member (or visitor) and his visits
  l.Detail.Name = "ppDetailBand1";
  l.Detail.Height = kRow;
  l.Detail.Grows = true;
  l.Detail.Items = {
      Shading("ppShapeShading", kRow),
      MakeDBText("ppDBTextMemberName", kNameLeft, 0, kGradeLeft - kNameLeft - Inches(0.05), kRow, "vMemberReportName"),
      MakeDBText("ppDBTextGrade", kGradeLeft, 0, Inches(0.45), kRow, "Grade"),
      MakeSubReport("ppSubReportVisits", kVisitsLeft, 0, kWidth - kVisitsLeft, Visits(aVisits)),
  };

  // ---- groups, outermost first
  TReportItem date = Bold(MakeDBText("ppDBTextGroupDate", 0, Inches(0.03), Inches(1.2), kRow, "Date_Visited"));
  date.DisplayFormat = "m/d/yyyy";
  TReportItem bar = MakeShape("ppShapeClubBar", 0, Inches(0.02), kWidth, Inches(0.26));
  bar.Brush.Color = clSilver;
  bar.Pen.Style = TPenStyle::psClear;
  TReportGroup member = Group("Brought_By_ID", "ppGroupHeaderBandBroughtBy", 0, {});
  member.KeepTogether = true;
  l.Groups = {
      Group("NoGroup", "ppGroupHeaderBandNoGroup", 0, {}),
      Group("Date_Visited", "ppGroupHeaderBandDate", Inches(0.25), {std::move(date)}),
      Group("Club_Name", "ppGroupHeaderBandClub", Inches(0.3),
            {bar, Bold(MakeDBText("ppDBTextGroupClubName", Inches(0.1), Inches(0.05), Inches(4), kRow, "Club_Name"))}),
      Labelled("Team_Color", "ppGroupHeaderBandTeamColor", "Team Color:"),
      Labelled("Team_Name", "ppGroupHeaderBandTeamName", "Team Name:"),
      std::move(member),
  };

  // ---- summary: the counts and the note
  l.Summary.Name = "ppSummaryBand4";
  l.Summary.Height = Inches(0.9);
  l.Summary.Items = {
      MakeLine("ppLineSummary", 0, Inches(0.05), kWidth),
      Bold(MakeLabel("ppLabelCountCaption", 0, Inches(0.12), Inches(1.6), kRow, "Number of Members:")),
      Bold(MakeLabel("ppLabelCount", Inches(1.65), Inches(0.12), Inches(1), kRow, "")),
      Bold(MakeLabel("ppLabelVisitCount", 0, Inches(0.34), Inches(4), kRow, "")),
      MakeLabel("ppLabelNote", 0, Inches(0.62), kWidth, kRow, ""),
  };
  Footer(l, true);
  return l;
}

TReportLayout SummaryLayout(TDataSet* aVisits) {
  TReportLayout l = Page("ppReportSummary", aVisits);
  TReportBand& h = l.PageHeader;
  h.Name = "ppHeaderBandSummary";
  h.Height = Inches(1.1);
  h.Items = {
      Bold(MakeLabel("ppLabelTitle", 0, 0, Inches(4.4), Inches(0.3), "Visitor List Summary"), 16),
      Bold(MakeLabel("ppLabelSubTitle", 0, Inches(0.34), Inches(5.5), kRow, "")),
      MakeLine("ppLineHeader", 0, Inches(0.78), kWidth),
      Bold(MakeLabel("ppLabelDateCaption", Inches(0.1), Inches(0.86), Inches(1.2), kRow, "Date")),
      Right(Bold(MakeLabel("ppLabelCountCaption", Inches(1.4), Inches(0.86), Inches(1.6), kRow, "Number of Visitors"))),
  };
  ChurchBlock(h);
  // The visits themselves print nothing: each date's footer counts them.
  l.Detail.Name = "ppDetailBandSummary";
  l.Detail.Height = 0;
  l.Detail.Visible = false;

  TReportGroup date;
  date.Name = "Date_Visited";
  date.BreakField = "Date_Visited";
  date.KeepTogether = true;
  date.Header.Name = "ppGroupHeaderBandSummaryDate";
  date.Footer.Name = "ppGroupFooterBand1";
  date.Footer.Height = Inches(0.22);
  TReportItem shade = MakeShape("ppShapeShadingSummary", 0, 0, Inches(3.1), Inches(0.22));
  shade.Pen.Style = TPenStyle::psClear;
  shade.Visible = false;
  // A footer prints once its group has ended: its date is the context's.
  TReportItem day = MakeLabel("ppLabelFooterDate", Inches(0.1), Inches(0.01), Inches(1.2), kRow, "");
  day.OnGetText = [](TReportItem&, std::string& text, TReportContext& ctx) {
    text = ctx.GroupValues.empty() ? std::string() : ctx.GroupValues[0];
  };
  TReportItem count = Right(MakeDBText("ppDBCalcDateCount", Inches(1.4), Inches(0.01), Inches(1.6), kRow, "Visitor_ID"));
  count.Kind = TReportItemKind::DBCalc;
  count.Calc = TCalcKind::Count;
  count.ResetGroup = "Date_Visited";
  date.Footer.Items = {std::move(shade), std::move(day), std::move(count)};
  l.Groups = {std::move(date)};

  l.Summary.Name = "ppSummaryBandSummary";
  l.Summary.Height = Inches(0.35);
  TReportItem total = Right(Bold(MakeDBText("ppDBCalcTotal", Inches(1.4), Inches(0.1), Inches(1.6), kRow, "Visitor_ID")));
  total.Kind = TReportItemKind::DBCalc;
  total.Calc = TCalcKind::Count;
  l.Summary.Items = {MakeLine("ppLineTotal", Inches(1.4), Inches(0.05), Inches(1.6)),
                     Bold(MakeLabel("ppLabelTotal", Inches(0.1), Inches(0.1), Inches(1.2), kRow, "Total:")),
                     std::move(total)};
  Footer(l, false);
  return l;
}

}  // namespace visitor_layouts

TReportLayout VisitorListLayout(TDataSet* aVisitors, TDataSet* aVisits) {
  return visitor_layouts::ListLayout(aVisitors, aVisits);
}
TReportLayout VisitorSummaryLayout(TDataSet* aVisits) { return visitor_layouts::SummaryLayout(aVisits); }

}  // namespace ks
