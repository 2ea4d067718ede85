// The attendance worksheet's layout: portrait Letter; the page header holds
// the titles, the group captions and the church (the date columns come at
// the start of each run); a detail block per member; the eight groups,
// each but the year's on a page of its own.
#include "app/foundation/report_item_styles.h"
#include "app/reports/attendance_worksheet_report.h"

#include <algorithm>

namespace ks {

namespace attendance_worksheet_layout_detail {

constexpr TUnits kWidth = Inches(8.0);

TReportItem Sized(TReportItem item, int size, uint8_t style = 0) {
  item.Font.Size = size;
  item.Font.Style = style;
  return item;
}

}  // namespace attendance_worksheet_layout_detail

namespace awl = attendance_worksheet_layout_detail;

TReportItem MakeMarkBox(std::string aName, TUnits aLeft, TUnits aTop, TUnits aWidth, TUnits aHeight, bool aCrossed) {
  TReportItem i;
  i.Kind = TReportItemKind::Custom;
  i.Name = std::move(aName);
  i.Left = aLeft;
  i.Top = aTop;
  i.Width = aWidth;
  i.Height = aHeight;
  i.Data = aCrossed;
  // A box, ticked when Checked, or crossed; the two read apart on paper.
  i.Paint = [](const TReportItem& item, TCanvas& canvas, const TRect& box) {
    canvas.Pen = TPen{clBlack, 1, TPenStyle::psSolid};
    canvas.Brush = TBrush{clWhite, TBrushStyle::bsClear};
    canvas.Rectangle(box);
    const int m = std::max(1, box.Width() / 5);
    const bool* crossed = std::any_cast<bool>(&item.Data);
    if (crossed != nullptr && *crossed) {
      canvas.Line(box.Left + m, box.Top + m, box.Right - m, box.Bottom - m);
      canvas.Line(box.Left + m, box.Bottom - m, box.Right - m, box.Top + m);
    } else if (item.Checked) {
      const int x = box.Left + box.Width() * 2 / 5, y = box.Bottom - m;
      canvas.Line(box.Left + m, (box.Top + box.Bottom) / 2, x, y);
      canvas.Line(x, y, box.Right - m, box.Top + m);
    }
  };
  return i;
}

TReportLayout AttendanceWorksheetLayout(TDataSet* aAttendance) {
  using awl::Sized;
  TReportLayout l;
  l.Name = "ppReport";
  l.DocumentName = "Attendance and Dues Worksheet";
  l.Page.LeftMargin = l.Page.RightMargin = Millimetres(6.35);
  l.Page.TopMargin = l.Page.BottomMargin = Millimetres(12.7);
  l.TwoPass = true;
  l.AllowPrintToFile = true;
  l.Pipeline = aAttendance;

  // ---- page header
  TReportBand& h = l.PageHeader;
  h.Name = "ppHeaderBand";
  h.Height = Inches(1.25);
  h.Grows = true;
  TReportItem group = Centered(Bold(MakeLabel("ppLabelGroup", Inches(2.6), 0, Inches(2.8), Inches(0.17), ""), 9));
  group.WordWrap = true;
  h.Items = {
      Bold(MakeLabel("ppLabelTitle", 0, 0, Inches(2.6), Inches(0.2), "Attendance  Worksheet"), 10),
      Bold(MakeLabel("ppLabelClubYear", 0, Inches(0.2), Inches(2.5), Inches(0.16), ""), 9),
      Bold(MakeLabel("ppLabelClubDate", 0, Inches(0.36), Inches(2.5), Inches(0.16), ""), 9),
      Sized(MakeLabel("ppLabelStatus", 0, Inches(0.52), Inches(2.5), Inches(0.16), ""), 9),
      group,
      Centered(Bold(MakeLabel("ppLabelGroupedBy", Inches(2.6), Inches(0.36), Inches(2.8), Inches(0.16), ""), 9)),
      Right(Bold(MakeLabel("ppLabelChurchName", Inches(5.5), 0, Inches(2.5), Inches(0.16), ""), 9)),
      Right(Sized(MakeLabel("ppLabelAddressLine1", Inches(5.5), Inches(0.16), Inches(2.5), Inches(0.16), ""), 9)),
      Right(Sized(MakeLabel("ppLabelCityStatePostal", Inches(5.5), Inches(0.32), Inches(2.5), Inches(0.16), ""), 9)),
      MakeLine("ppLineHeader", 0, Inches(0.66), awl::kWidth),
      Sized(MakeLabel("ppLabelNameColumn", Inches(0.05), Inches(1.03), Inches(1.3), Inches(0.16), "Clubber"), 9),
      MakeLine("ppLineCaptions", 0, Inches(1.22), awl::kWidth),
  };

  // ---- detail: a member
  l.Detail.Name = "ppDetailBand";
  l.Detail.Height = Inches(0.26);
  TReportItem shading = MakeShape("ppShapeShading", 0, 0, awl::kWidth, Inches(0.26));
  shading.Pen.Style = TPenStyle::psClear;
  shading.StretchWithParent = true;
  shading.Visible = false;
  l.Detail.Items = {
      shading,
      Sized(MakeDBText("ppDBTextMemberName", Inches(0.05), Inches(0.05), Inches(1.1), Inches(0.15), "vMemberReportName"), 8),
      Sized(MakeLabel("ppLabelClub", Inches(1.15), Inches(0.06), Inches(0.35), Inches(0.13), "Club"), 7, fsItalic),
      Sized(MakeLabel("ppLabelChurch", Inches(1.15), Inches(0.26), Inches(0.35), Inches(0.13), "Church"), 7, fsItalic),
      Sized(MakeLabel("ppLabelDuesSummary", Inches(0.05), Inches(0.24), Inches(4.2), Inches(0.15), ""), 8, fsItalic),
      Sized(MakeLabel("ppLabelAmountPaid", Inches(4.4), Inches(0.24), Inches(2.5), Inches(0.15),
                      "Amount Paid This Week: $______"), 8, fsItalic),
  };

  // ---- groups, outermost first
  const char* const breaks[] = {"Club_Year", "Club_Name",      "ClubName_TeamColor", "ClubName_TeamName",
                                "Grade",     "Grade_TeamColor", "Grade_Leader",       "Leader_ID"};
  for (int i = 0; i < 8; ++i) {
    TReportGroup g;
    g.Name = g.BreakField = breaks[i];
    g.NewPage = i > 0;
    g.ResetPageNumbers = i > 0;
    g.Header.Name = "ppGroupHeaderBand" + std::to_string(i);
    g.Footer.Name = "ppGroupFooterBand" + std::to_string(i);
    l.Groups.push_back(g);
  }

  // ---- footer
  l.PageFooter.Name = "ppFooterBand";
  l.PageFooter.Height = Inches(0.3);
  l.PageFooter.Items = {
      MakeLine("ppLineFooter", 0, Inches(0.02), awl::kWidth),
      Sized(MakeSystemValue("ppSystemVariableDate", 0, Inches(0.07), Inches(1.8), Inches(0.15), TSystemValue::PrintDateTime), 8),
      Sized(MakeLabel("ppLabelLegend", Inches(2.0), Inches(0.07), Inches(2.0), Inches(0.15), "~ Registration is not current"), 8),
      MakeMarkBox("ppBoxLegend", Inches(4.2), Inches(0.06), Inches(0.156), Inches(0.1771), true),
      Sized(MakeLabel("ppLabelExcused", Inches(4.4), Inches(0.07), Inches(1.3), Inches(0.15), "excused absence"), 8),
      Right(Sized(MakeSystemValue("ppSystemVariablePage", Inches(6.0), Inches(0.07), Inches(2.0), Inches(0.15),
                                  TSystemValue::PageNoDesc), 8)),
  };
  return l;
}

}  // namespace ks
