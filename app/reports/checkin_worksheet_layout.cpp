// The check-in and progress worksheet's layout: Letter, landscape in its
// design state; the page header holds the titles, the group captions, the
// church and the column captions; a detail region per member with the
// category columns and the books; the six groups, each but the date's on
// a page of its own; the visitors and notes block goes into the footer of
// the group a run keeps.
#include "app/foundation/report_item_styles.h"
#include "app/reports/checkin_worksheet_report.h"

namespace ks {

namespace checkin_worksheet_layout_detail {

constexpr TUnits kWidth = Inches(10.5);
constexpr TUnits kRow = Inches(0.3);
constexpr TUnits kFirstColumn = Inches(1.4);
constexpr TUnits kStep = Inches(0.445);
constexpr TUnits kBox = Inches(0.13);
constexpr TUnits kText = Inches(0.37);
constexpr TUnits kCaptionTop1 = Inches(1.03), kCaptionTop2 = Inches(1.2);
// The area right of the columns, from its left edge.
constexpr TUnits kSectionsToday = Inches(2.5);

TReportItem Sized(TReportItem item, int size) {
  item.Font.Size = size;
  return item;
}

TReportItem Caption(std::string name, TUnits left, TUnits top, std::string text) {
  return Centered(Bold(MakeLabel(std::move(name), left, top, Inches(0.5), Inches(0.16), std::move(text)), 7));
}

TReportItem Region(std::string name, TUnits height, std::vector<TReportItem> children) {
  TReportItem r;
  r.Kind = TReportItemKind::Region;
  r.Name = std::move(name);
  r.Width = kWidth;
  r.Height = height;
  r.KeepTogether = true;
  r.Pen.Style = TPenStyle::psClear;
  r.Children = std::move(children);
  return r;
}

TReportItem CheckBox(std::string name, TUnits left, std::string field) {
  TReportItem c = MakeDBText(std::move(name), left, Inches(0.04), kBox, kBox, std::move(field));
  c.Kind = TReportItemKind::CheckBox;
  return c;
}

TReportLayout Books(TDataSet* aBook) {
  TReportLayout sub;
  sub.Name = "ppChildReportBook";
  sub.Pipeline = aBook;
  sub.Detail.Name = "ppDetailBandBook";
  sub.Detail.Height = kRow;
  TReportItem skipped =
      Sized(MakeDBText("ppDBTextSkippedSections", 0, Inches(0.14), Inches(2.45), Inches(0.14), "vSkippedSections"), 8);
  skipped.Font.Style = fsItalic;
  sub.Detail.Items = {
      Sized(MakeDBText("ppDBTextBookName", 0, Inches(0.1046), Inches(2.45), Inches(0.15), "vBookNameAndLastSection"), 8),
      skipped,
      MakeLine("ppLineSectionsToday", kSectionsToday, Inches(0.25), Inches(4.0)),
  };
  return sub;
}

TReportGroup Group(int aIndex, std::string aBreakField) {
  TReportGroup g;
  g.Name = aBreakField;
  g.BreakField = std::move(aBreakField);
  g.NewPage = aIndex > 0;
  g.ResetPageNumbers = aIndex > 0;
  g.Header.Name = "ppGroupHeaderBand" + std::to_string(aIndex);
  g.Footer.Name = "ppGroupFooterBand" + std::to_string(aIndex);
  g.Footer.Grows = true;
  return g;
}

// Three writing lines under a caption of the visitors block.
void WritingLines(std::vector<TReportItem>& aItems, const std::string& aKey, TUnits aLeft, TUnits aWidth) {
  for (int k = 1; k <= 3; ++k)
    aItems.push_back(MakeLine("ppLine" + aKey + std::to_string(k), aLeft, Inches(0.3 + 0.25 * k), aWidth));
}

}  // namespace checkin_worksheet_layout_detail

const std::vector<TCheckInColumn>& CheckInColumns() {
  static const std::vector<TCheckInColumn> columns = {
      {"Grade", "ppDBTextGrade", "", "Gr", false},
      {"Team_Name", "ppDBTextTeamName", "Team", "Name", false},
      {"Team_Color", "ppDBTextTeamColor", "Team", "Color", false},
      {"Attend", "ppDBCheckBoxAttend", "Attend", "Club", true},
      {"SS_Attend", "ppDBCheckBoxSSAttend", "Attend", "Church", true},
      {"Dues_Pd", "ppDBCheckBoxDues", "Dues", "", true},
      {"Offering", "ppDBTextOffering", "Offering", "Amt", false},
      {"Uniform", "ppDBCheckBoxUniform", "In", "Uniform", true},
      {"Bible", "ppDBCheckBoxBible", "Has", "Bible", true},
      {"Handbook", "ppDBCheckBoxHandbook", "Has", "Book", true},
      {"Bonus", "ppDBCheckBoxBonus", "Earned", "Bonus", true},
      {"Custom_Chkbox1", "ppDBCheckBoxCustom1", "", "Custom 1", true},
      {"Custom_Chkbox2", "ppDBCheckBoxCustom2", "", "Custom 2", true},
      {"Visitors", "ppDBCheckBoxVisitors", "Visitors", "", true},
      {"Other_Points", "ppDBTextOtherPoints", "Other", "Points", false},
      {"vPoints", "ppDBTextPoints", "Current", "Points", false},
  };
  return columns;
}

TColor TeamColorFill(const std::string& aTeamColor) {
  struct TFill {
    const char* Name;
    uint32_t Rgb;
  };
  static const TFill fills[] = {{"Red", 0xFF0000},    {"Green", 0x008000}, {"Blue", 0x0000FF},  {"Yellow", 0xFFFF00},
                                {"Purple", 0x800080}, {"Silver", 0xC0C0C0}, {"Aqua", 0x00FFFF}, {"Orange", 0xFF8000},
                                {"Pink", 0xEE82EE},   {"Gold", 0xFFD700},  {"Gray", 0x808080},  {"Brown", 0xA0522D}};
  for (const TFill& f : fills)
    if (aTeamColor == f.Name) {
      // TColor keeps blue in its high byte.
      const uint32_t r = (f.Rgb >> 16) & 0xFF, g = (f.Rgb >> 8) & 0xFF, b = f.Rgb & 0xFF;
      return static_cast<TColor>((b << 16) | (g << 8) | r);
    }
  return clWhite;
}

namespace checkin_worksheet_layout_detail {

TReportItem VisitorsBlock() {
  std::vector<TReportItem> items;
  items.push_back(MakeLine("ppLineVisitorsTop", 0, Inches(0.05), kWidth));
  struct TColumn {
    const char* Key;
    const char* Caption;
    double Left, Width;
  };
  const TColumn columns[] = {{"VisitorName", "Visitor's Name", 0, 1.35},   {"BirthDate", "Birth Date", 1.45, 0.65},
                             {"VisitorGrade", "Grade", 2.2, 0.35},         {"Gender", "Gender", 2.65, 0.45},
                             {"ParentName", "Parent's Name", 3.2, 1.1},    {"HomePhone", "Home Phone", 4.4, 0.8},
                             {"FirstTime", "1st Time?", 5.3, 0.6},         {"BroughtBy", "Brought By", 6.0, 1.33},
                             {"Sections", "Notes / Sections Completed", 7.41, 2.57}};
  for (const TColumn& c : columns) {
    items.push_back(Bold(MakeLabel(std::string("ppLabel") + c.Key, Inches(c.Left), Inches(0.12), Inches(c.Width),
                                   Inches(0.16), c.Caption), 8));
    WritingLines(items, c.Key, Inches(c.Left), Inches(c.Width));
  }
  items.push_back(Bold(MakeLabel("ppLabelNoteCommander", 0, Inches(1.25), Inches(3.0), Inches(0.16),
                                 "Note from the Commander or Secretary:"), 8));
  TReportItem memo = Sized(MakeLabel("ppMemoNote", 0, Inches(1.43), Inches(4.75), Inches(0.75), ""), 9);
  memo.Kind = TReportItemKind::Memo;
  memo.WordWrap = true;
  items.push_back(memo);
  items.push_back(Bold(MakeLabel("ppLabelNoteLeader", Inches(5.25), Inches(1.25), Inches(2.0), Inches(0.16),
                                 "Note from the Leader:"), 8));
  for (int k = 1; k <= 3; ++k)
    items.push_back(MakeLine("ppLineLeader" + std::to_string(k), Inches(5.25), Inches(1.35 + 0.25 * k), Inches(4.75)));
  items.push_back(MakeLine("ppLineSignature", Inches(5.25), Inches(2.45), Inches(1.7)));
  items.push_back(Sized(MakeLabel("ppLabelSignature", Inches(5.25), Inches(2.48), Inches(1.7), Inches(0.15),
                                  "Leader's Signature"), 8));
  items.push_back(MakeLine("ppLineSignatureDate", Inches(7.13), Inches(2.45), Inches(1.0)));
  items.push_back(Sized(MakeLabel("ppLabelSignatureDate", Inches(7.13), Inches(2.48), Inches(1.0), Inches(0.15), "Date"), 8));
  return Region("ppRegionVisitorsAndNotes", Inches(2.7), std::move(items));
}

TReportLayout Build(TDataSet* aClubber, TDataSet* aBook) {
  TReportLayout l;
  l.Name = "ppReport";
  l.DocumentName = "Check-in and Progress Report Worksheet";
  l.Page.Landscape = true;
  l.Page.TopMargin = l.Page.BottomMargin = Inches(0.3);
  l.TwoPass = true;
  l.AllowPrintToFile = true;
  l.Pipeline = aClubber;

  // ---- page header
  TReportBand& h = l.PageHeader;
  h.Name = "ppHeaderBand";
  h.Height = Inches(1.45);
  TReportItem block = MakeShape("ppShapeTeamColor", Inches(4.25), Inches(0.2), Inches(3.3), Inches(0.24), TShapeKind::RoundRect);
  block.Pen.Style = TPenStyle::psClear;
  block.Visible = false;
  h.Items = {
      Bold(MakeLabel("ppLabelTitle", 0, 0, Inches(3.5), Inches(0.2), "Check-in & Progress Report "), 10),
      Bold(MakeLabel("ppLabelSubTitle", 0, Inches(0.2), Inches(4.1), Inches(0.17), ""), 9),
      Bold(MakeLabel("ppLabelTheme", 0, Inches(0.38), Inches(4.1), Inches(0.17), "Theme/Event: "), 9),
      block,
      Centered(Bold(MakeLabel("ppLabelGroup", Inches(4.6), 0, Inches(2.6), Inches(0.2), ""), 10)),
      Centered(Bold(MakeLabel("ppLabelGroupedBy", Inches(4.6), Inches(0.23), Inches(2.6), Inches(0.17), ""), 9)),
      Right(Bold(MakeLabel("ppLabelChurchName", Inches(7.0), 0, Inches(3.5), Inches(0.17), ""), 9)),
      Right(Sized(MakeLabel("ppLabelAddressLine1", Inches(7.0), Inches(0.17), Inches(3.5), Inches(0.17), ""), 9)),
      Right(Sized(MakeLabel("ppLabelCityStatePostal", Inches(7.0), Inches(0.34), Inches(3.5), Inches(0.17), ""), 9)),
      MakeLine("ppLineHeader", 0, Inches(0.62), kWidth),
      Bold(MakeLabel("ppLabelMemberName", Inches(0.05), kCaptionTop2, Inches(1.3), Inches(0.16), "Clubber Name"), 8),
      Bold(MakeLabel("ppLabelLastSection", 0, kCaptionTop2, Inches(2.4), Inches(0.16), "Last Required Section Done"), 8),
      Bold(MakeLabel("ppLabelSectionsToday", 0, kCaptionTop2, Inches(2.4), Inches(0.16), "Sections Done Today"), 8),
      Bold(MakeLabel("ppLabelOtherHeading", 0, kCaptionTop2, Inches(3.0), Inches(0.16), ""), 8),
      MakeLine("ppLineCaptions", 0, Inches(1.4), kWidth),
  };
  h.Find("ppLabelOtherHeading")->Visible = false;

  // ---- detail: a member
  std::vector<TReportItem> member;
  TReportItem shading = MakeShape("ppShapeShading", 0, 0, kWidth, kRow);
  shading.Pen.Style = TPenStyle::psClear;
  shading.StretchWithParent = true;
  shading.Visible = false;
  member.push_back(shading);
  member.push_back(Sized(MakeDBText("ppDBTextMemberName", Inches(0.05), Inches(0.03), Inches(1.33), Inches(0.17),
                                    "vMemberReportName"), 9));
  TUnits x = kFirstColumn;
  for (const TCheckInColumn& c : CheckInColumns()) {
    const std::string key = std::string(c.Item).substr(c.Box ? 12 : 8);
    if (*c.Caption1 || key.rfind("Custom", 0) == 0)
      h.Items.push_back(Caption("ppLabel" + key + "1", x - Inches(0.065), kCaptionTop1, c.Caption1));
    if (*c.Caption2) h.Items.push_back(Caption("ppLabel" + key + "2", x - Inches(0.065), kCaptionTop2, c.Caption2));
    if (c.Box) member.push_back(CheckBox(c.Item, x, c.FieldName));
    else member.push_back(Centered(Sized(MakeDBText(c.Item, x, Inches(0.03), kText, Inches(0.17), c.FieldName), 8)));
    x += kStep;
  }
  TReportItem pdInFull = Sized(MakeLabel("ppLabelPdInFull", 0, Inches(0.17), Inches(0.5), Inches(0.12), "Pd in Full"), 6);
  pdInFull.Visible = false;
  member.push_back(pdInFull);
  member.push_back(Sized(MakeDBText("ppDBTextDuesAmt", 0, Inches(0.03), Inches(0.42), Inches(0.17), "Dues_Pd_Amt"), 7));
  member.push_back(Sized(MakeDBText("ppDBTextVisitorsNum", 0, Inches(0.03), Inches(0.25), Inches(0.17), "Visitors_Num"), 8));
  TReportItem books = MakeSubReport("ppSubReportBook", 0, 0, Inches(6.0), Books(aBook));
  member.push_back(books);
  TReportItem other = MakeLine("ppLineOther", 0, Inches(0.2), Inches(3.0));
  other.Visible = false;
  member.push_back(other);
  for (const char* money : {"ppDBTextDuesAmt", "ppDBTextOffering"})
    for (TReportItem& i : member)
      if (i.Name == money) i.DisplayFormat = "$,0.00";
  l.Detail.Name = "ppDetailBand";
  l.Detail.Height = kRow;
  l.Detail.Grows = true;
  l.Detail.Items = {Region("ppRegionMember", kRow, std::move(member))};

  // ---- groups, outermost first
  const char* const breaks[] = {"Session_Date",        "Club_Name",          "vClubName_Grade",
                                "vClubName_TeamColor", "vClubName_TeamName", "vClubName_LeaderName"};
  for (int i = 0; i < 6; ++i) l.Groups.push_back(Group(i, breaks[i]));

  // ---- footer
  l.PageFooter.Name = "ppFooterBand";
  l.PageFooter.Height = Inches(0.3);
  l.PageFooter.Items = {
      MakeLine("ppLineFooter", 0, Inches(0.02), kWidth),
      Sized(MakeSystemValue("ppSystemVariableDate", 0, Inches(0.07), Inches(1.8), Inches(0.16), TSystemValue::PrintDateTime), 8),
      Sized(MakeLabel("ppLabelLegend", Inches(1.9), Inches(0.07), Inches(6.6), Inches(0.16), "~ Registration not current"), 8),
      Right(Sized(MakeSystemValue("ppSystemVariablePage", Inches(8.5), Inches(0.07), Inches(2.0), Inches(0.16),
                                  TSystemValue::PageNoDesc), 8)),
  };
  return l;
}

}  // namespace checkin_worksheet_layout_detail

TReportItem CheckInWorksheetVisitorsBlock() { return checkin_worksheet_layout_detail::VisitorsBlock(); }

TReportLayout CheckInWorksheetLayout(TDataSet* aClubber, TDataSet* aBook) {
  return checkin_worksheet_layout_detail::Build(aClubber, aBook);
}

}  // namespace ks
