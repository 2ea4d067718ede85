// The name tags' simple layout: US Letter portrait for the manual feed,
// three columns of ten tags 1 inch high, filled down the first column,
// then the second, then the third.
#include "app/foundation/report_item_styles.h"
#include "app/reports/name_tags_report.h"

namespace ks {

namespace {

TReportItem TagText(const char* aName, double aLeft, double aTop, double aWidth, double aHeight, const char* aField,
                    int aSize) {
  TReportItem i = MakeDBText(aName, Inches(aLeft), Inches(aTop), Inches(aWidth), Inches(aHeight), aField);
  i.Font.Size = aSize;
  return i;
}

}  // namespace

TReportLayout NameTagsLayout(TDataSet* aRows) {
  TReportLayout l;
  l.Name = "ppReport";
  l.DocumentName = "Name Tags";
  l.AllowPrintToFile = true;
  l.Pipeline = aRows;
  l.Page.PaperBin = "Manual Feed (Tray 1)";
  l.Page.TopMargin = Inches(0.5);
  l.Page.BottomMargin = Inches(0.5);
  l.Page.LeftMargin = Inches(0.25);
  l.Page.RightMargin = Inches(0.25);
  l.Columns = 3;
  l.ColumnWidth = Millimetres(63.5);
  l.ColumnPositions = {Millimetres(6.35), Millimetres(74.676), Millimetres(143.256)};

  TReportBand& d = l.Detail;
  d.Name = "ppDetailBand1";
  d.Height = Inches(1);
  TReportItem border = MakeShape("ppShapeBorder1", 0, 0, Inches(2.5), Inches(1), TShapeKind::RoundRect);
  border.Brush.Style = TBrushStyle::bsClear;
  border.Visible = false;
  d.Add(border);
  TReportItem logo;
  logo.Kind = TReportItemKind::DBImage;
  logo.Name = "ppDBImageLogo";
  logo.Left = Inches(0.083), logo.Top = Inches(0.104), logo.Width = Inches(0.469), logo.Height = Inches(0.427);
  logo.DataField = "Logo";
  logo.Stretch = true;
  logo.KeepProportions = false;
  d.Add(logo);
  d.Add(Centered(TagText("ppDBTextFirstName", 0.604, 0.094, 1.854, 0.283, "Preferred_Name", 18)));
  d.Add(Centered(TagText("ppDBTextLastName", 0.615, 0.375, 1.844, 0.227, "Last_Name", 14)));
  TReportItem block = MakeShape("ppShapeTeamColor", Inches(0.094), Inches(0.573), Inches(0.438), Inches(0.22));
  d.Add(block);
  TReportItem colour = Centered(TagText("ppDBTextTeamColor", 0.094, 0.594, 0.438, 0.16, "Team_Color", 10));
  colour.Font.Color = clWhite;
  d.Add(colour);
  d.Add(Bold(TagText("ppDBTextCode", 0.615, 0.625, 0.49, 0.167, "Code", 10)));
  d.Add(Centered(Bold(TagText("ppDBTextPoints", 1.2, 0.625, 0.5, 0.167, "Points", 10))));
  TReportItem external = Right(Bold(TagText("ppDBTextExternalHHID", 1.729, 0.625, 0.698, 0.167, "External_HH_ID", 10)));
  external.AutoSize = true;
  d.Add(external);
  TReportItem allergies = MakeLabel("ppLabelAllergies", Inches(0.781), Inches(0.813), Inches(1.677), Inches(0.156), "");
  allergies.Font.Size = 8;
  d.Add(allergies);
  TReportItem team = TagText("ppDBTextTeamName", 0.083, 0.813, 0.635, 0.128, "Team_Name", 8);
  team.AutoSize = true;
  d.Add(team);
  return l;
}

}  // namespace ks
