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

namespace ks {

namespace {

struct TPhotoBox {
  double Left, Top, Width, Height;
  int Size;
};

TReportItem PhotoText(const char* aName, const TPhotoBox& b, const char* aField) {
  TReportItem i = MakeDBText(aName, Inches(b.Left), Inches(b.Top), Inches(b.Width), Inches(b.Height), aField);
  i.Font.Size = b.Size;
  return i;
}

TReportItem PhotoImage(const char* aName, const TPhotoBox& b, const char* aField, bool aKeepProportions) {
  TReportItem i;
  i.Kind = TReportItemKind::DBImage;
  i.Name = aName;
  i.Left = Inches(b.Left), i.Top = Inches(b.Top), i.Width = Inches(b.Width), i.Height = Inches(b.Height);
  i.DataField = aField;
  i.Stretch = true;
  i.KeepProportions = aKeepProportions;
  return i;
}

}  // namespace

TReportLayout PhotoTagsLayout(TDataSet* aRows, int aSize, bool aTeamName) {
  const int s = aSize < 1 || aSize > 5 ? 0 : aSize - 1;
  struct TGeometry {
    double Side, Top, Height, Width;
    int Columns;
  };
  static const TGeometry geometry[5] = {
      {0.25, 0.5, 1, 2.5, 3}, {0.75, 0.5, 2, 3.5, 2}, {0.25, 0.5, 2, 4, 2}, {0.75, 0.5, 2.25, 3.5, 2}, {0.25, 1, 3, 4, 2}};
  static const TPhotoBox photo[5] = {{0.0675, 0.075, 0.67, 0.725, 0}, {0.15, 0.14, 1, 1.5, 0}, {0.25, 0.14, 1, 1.5, 0},
                                     {0.15, 0.14, 1, 1.5, 0},         {0.25, 0.25, 1, 1.5, 0}};
  static const TPhotoBox preferred[5] = {{0.7, 0.075, 1.5, 0.2833, 18}, {1.2, 0.225, 2, 0.385, 22},
                                         {1.5, 0.225, 2.25, 0.385, 22}, {1.2, 0.225, 2, 0.385, 24},
                                         {1.5, 0.25, 2.25, 0.385, 24}};
  static const TPhotoBox last[5] = {{0.7, 0.35, 1.5, 0.2267, 12}, {1.2, 0.6, 2, 0.281, 18}, {1.5, 0.6, 2.25, 0.281, 18},
                                    {1.2, 0.6, 2, 0.281, 18},     {1.5, 0.675, 2.25, 0.281, 19}};
  static const TPhotoBox external[5] = {{0.75, 0.55, 0.78, 0.1533, 9}, {1.3, 1.25, 0.78, 0.1533, 10},
                                        {1.425, 1.25, 0.78, 0.1533, 10}, {1.3, 1.25, 0.78, 0.1533, 10},
                                        {1.5, 1.25, 0.78, 0.1533, 10}};
  static const TPhotoBox code[5] = {{0.75, 0.685, 0.656, 0.1533, 9}, {1.3, 1.45, 0.656, 0.1533, 10},
                                    {1.425, 1.45, 0.656, 0.1533, 10}, {1.3, 1.45, 0.656, 0.1533, 10},
                                    {1.5, 1.5, 0.656, 0.1533, 10}};
  static const double pointsLeft[5] = {1.2, 1.8, 1.9, 1.8, 1.85};
  static const TPhotoBox years[5] = {{1.65, 0.55, 0.5, 0.1533, 9}, {1.3, 0.95, 0.5, 0.22, 10}, {1.425, 0.95, 0.5, 0.22, 10},
                                     {1.3, 0.95, 0.5, 0.22, 10},   {1.5, 1, 0.5, 0.22, 10}};
  static const TPhotoBox logo[5] = {{2.125, 0.25, 0.4375, 0.3854, 0}, {2.75, 0.9, 0.5, 0.5, 0}, {3.25, 0.9, 0.5, 0.5, 0},
                                    {2.75, 0.9, 0.5, 0.5, 0},         {3.25, 1, 0.5, 0.5, 0}};
  const TGeometry& g = geometry[s];
  const bool small = s == 0;

  TReportLayout l;
  l.Name = "ppReportPhoto";
  l.DocumentName = "Name Tags";
  l.AllowPrintToFile = true;
  l.Pipeline = aRows;
  l.Page.PaperBin = "Manual Feed (Tray 1)";
  l.Page.LeftMargin = l.Page.RightMargin = Inches(g.Side);
  l.Page.TopMargin = Inches(g.Top);
  l.Page.BottomMargin = Inches(0.5);
  l.Columns = g.Columns;
  l.ColumnWidth = Inches(g.Width);
  if (small) l.ColumnPositions = {Inches(0.25), Inches(2.94), Inches(5.625)};

  TReportBand& d = l.Detail;
  d.Name = "ppDetailBandPhoto";
  d.Height = Inches(g.Height);
  TReportItem border = MakeShape("ppShapeBorder", 0, 0, Inches(g.Width), Inches(g.Height), TShapeKind::RoundRect);
  border.Brush.Style = TBrushStyle::bsClear;
  border.Visible = false;
  d.Add(border);
  d.Add(PhotoImage("ppDBImagePhoto", photo[s], "Photo", true));
  d.Add(PhotoImage("ppDBImageLogo_Photo", logo[s], "Logo", false));
  d.Add(Centered(PhotoText("ppDBTextPreferred_Name_Photo", preferred[s], "Preferred_Name")));
  TReportItem lastName = Centered(PhotoText("ppDBTextLast_Name_Photo", last[s], "Last_Name"));
  d.Add(lastName);
  d.Add(Bold(PhotoText("ppDBTextExternalHHID_Photo", external[s], "External_HH_ID"), external[s].Size));
  d.Add(Bold(PhotoText("ppDBTextCode_Photo", code[s], "Code"), code[s].Size));
  const TPhotoBox points{pointsLeft[s], code[s].Top, 0.56, 0.1533, code[s].Size};
  d.Add(Bold(PhotoText("ppDBTextPoints_Photo", points, "Points"), points.Size));
  TReportItem yrs = Bold(MakeLabel("ppLabelYrsOfService_Photo", Inches(years[s].Left), Inches(years[s].Top),
                                   Inches(years[s].Width), Inches(years[s].Height), ""),
                         years[s].Size);
  d.Add(yrs);
  // Under the logo: the colour block, the team colour on it and the team name.
  const TPhotoBox& lg = logo[s];
  const TPhotoBox block{lg.Left, lg.Top + lg.Height + (small ? 0.013 : 0.015), lg.Width, small ? 0.16 : 0.18, 0};
  d.Add(MakeShape("ppShapeTeamColorOutline", Inches(block.Left), Inches(block.Top), Inches(block.Width),
                  Inches(block.Height)));
  TReportItem colour = Centered(PhotoText("ppDBTextTeam_Color_Photo",
                                          {lg.Left, block.Top + (small ? 0.01 : 0), lg.Width, 0.16, 8}, "Team_Color"));
  colour.Font.Color = clWhite;
  d.Add(colour);
  const TPhotoBox team{lg.Left, block.Top + block.Height + (small ? 0 : 0.02), lg.Width, 0.16, s <= 1 ? 8 : 9};
  TReportItem teamName = Right(PhotoText("ppDBTextTeam_Name_Photo", team, "Team_Name"));
  teamName.AutoSize = small;
  d.Add(teamName);
  // The allergies from the photo's left edge; beside the team name they wrap.
  const TPhotoBox& ph = photo[s];
  TPhotoBox allergies{ph.Left, 0, 0, 0.16, s <= 1 ? 8 : 9};
  bool wrap = false;
  if (small) {
    allergies.Top = ph.Top + ph.Height + 0.01;
    allergies.Width = g.Width - (aTeamName ? 0.75 : 0.05);
  } else {
    allergies.Top = team.Top;
    if (aTeamName) {
      allergies.Height = s == 1 ? 0.32 : 0.4;
      allergies.Width = s == 4 ? 2.25 : 2;
      wrap = true;
    } else {
      allergies.Width = g.Width - 0.05;
    }
  }
  TReportItem allergy = MakeLabel("ppLabelAllergies_Photo", Inches(allergies.Left), Inches(allergies.Top),
                                  Inches(allergies.Width), Inches(allergies.Height), "");
  allergy.Font.Size = allergies.Size;
  allergy.WordWrap = wrap;
  d.Add(allergy);
  return l;
}

}  // namespace ks
