// The award list's layout: landscape Letter, one member per detail band
// (kept together with his awards), the six groups outermost first, and the
// award rows in a sub-report over the member's awards.
#include "app/reports/award_list_report.h"
#include "app/foundation/report_item_styles.h"
#include "app/reports/report_layout_parts.h"

namespace ks {

namespace {

// Also the height of an award row at single spacing. Texts start at 0.02 and are 0.18 high, so
// they end at 0.20, inside the 0.22 row.
constexpr TUnits kRow = Inches(0.22);
constexpr TUnits kNameLeft = Inches(0.05);
// The award columns, from the sub-report's left edge.
constexpr TUnits kAwardsLeft = Inches(2.6);
// The page header adds kAwardsLeft to these to put its headings over the columns: "Earned" stands
// at 2.6 + 1.3 = 3.9 inches. A column moved here moves its heading too.
constexpr TUnits kClubLeft = 0, kEarnedLeft = Inches(1.3), kReceivedLeft = Inches(2.15), kDateReceivedLeft = Inches(2.7),
                 kAwardNameLeft = Inches(3.55), kNoteLeft = Inches(6.0);
// Leaves half an inch of the 11-inch landscape page for the side margins.
constexpr TUnits kWidth = Inches(10.5);

// Carries the keep-together rule for a member: name, shading and awards are children of one
// full-width region, so they are held together as a unit.
TReportItem Region(std::string name, TUnits height, std::vector<TReportItem> children) {
  TReportItem r;
  r.Kind = TReportItemKind::Region;
  r.Name = std::move(name);
  r.Width = kWidth;
  r.Height = height;
  r.KeepTogether = true;
  r.Children = std::move(children);
  return r;
}

// Starts hidden and without an outline; the report's band events decide visibility and colour
// while printing. Stretching with the parent lets the shade cover a member whose awards take
// several rows.
TReportItem Shading(std::string name, TUnits width) {
  TReportItem s = MakeShape(std::move(name), 0, 0, width, kRow);
  s.Pen.Style = TPenStyle::psClear;
  s.StretchWithParent = true;
  s.Visible = false;
  return s;
}

// The rows of one member's awards. The band is as wide as the page less the name column, 10.5 -
// 2.6 = 7.9 inches, which leaves 7.9 - 6.0 = 1.9 inches for the note.
TReportLayout Awards(TDataSet* aAwards) {
  TReportLayout sub;
  sub.Name = "ppChildReportAward";
  sub.Pipeline = aAwards;
  sub.Detail.Name = "ppDetailBandAward";
  sub.Detail.Height = kRow;
  sub.Detail.Items = {
      Shading("ppShapeShadingAward", kWidth - kAwardsLeft),
      MakeDBText("ppDBTextClubName", kClubLeft, Inches(0.02), Inches(1.25), Inches(0.18), "vClub_Name"),
      MakeDBText("ppDBTextDateEarned", kEarnedLeft, Inches(0.02), Inches(0.8), Inches(0.18), "Date_Earned"),
      Centered(MakeDBText("ppDBTextAwardReceived", kReceivedLeft, Inches(0.02), Inches(0.5), Inches(0.18), "Award_Received")),
      MakeDBText("ppDBText3", kDateReceivedLeft, Inches(0.02), Inches(0.8), Inches(0.18), "Date_Received"),
      MakeDBText("ppDBTextAwardName", kAwardNameLeft, Inches(0.02), kNoteLeft - kAwardNameLeft - Inches(0.05), Inches(0.18), "Award_Name"),
      MakeDBText("ppDBTextNote", kNoteLeft, Inches(0.02), kWidth - kAwardsLeft - kNoteLeft, Inches(0.18), "Note"),
  };
  // With this format a zero date reads "12/30/1899", the text the report looks for when it blanks
  // a missing received date.
  for (const char* date : {"ppDBTextDateEarned", "ppDBText3"}) sub.Detail.Find(date)->DisplayFormat = "m/d/yyyy";
  // A note holds up to 55 characters.
  sub.Detail.Find("ppDBTextNote")->Font.Size = 8;
  return sub;
}

}  // namespace

TReportLayout AwardListLayout(TDataSet* aPersons, TDataSet* aAwards) {
  TReportLayout l;
  l.Name = "ppReport";
  l.Page.Landscape = true;
  l.Page.TopMargin = l.Page.BottomMargin = Inches(0.4);
  l.Preview.Maximized = true;
  l.Preview.Zoom = TPreviewZoom::Actual;
  l.AllowPrintToFile = true;
  l.Pipeline = aPersons;

  // ---- header
  TReportBand& h = l.PageHeader;
  h.Name = "ppHeaderBand";
  h.Height = Inches(1.95);
  const TUnits c = Inches(6.9);  // the church's block
  h.Items = {
      Bold(MakeLabel("ppLabelTitle", 0, 0, Inches(6.5), Inches(0.3), "Award List"), 16),
      Bold(MakeLabel("ppLabelSubTitle", 0, Inches(0.32), Inches(6.5), Inches(0.2), "")),
      MakeLabel("ppLabelSubTitle2", 0, Inches(0.54), Inches(6.5), Inches(0.2), ""),
      MakeLabel("ppLabelAwardSelection", 0, Inches(0.76), Inches(6.8), Inches(0.2), ""),
      Bold(MakeLabel("ppLabelChurchName", c, 0, Inches(3.6), Inches(0.2), "")),
      MakeLabel("ppLabelAddressLine1", c, Inches(0.2), Inches(3.6), Inches(0.2), ""),
      MakeLabel("ppLabelCityStatePostal", c, Inches(0.4), Inches(3.6), Inches(0.2), ""),
      MakeLabel("ppLabelClubs", 0, Inches(1.0), Inches(6.8), Inches(0.2), ""),
      MakeLabel("ppLabelTeams", 0, Inches(1.2), Inches(6.8), Inches(0.2), ""),
      Bold(MakeLabel("ppLabelGrouping", c, Inches(1.2), Inches(3.6), Inches(0.2), "")),
      MakeLine("ppLineHeader", 0, Inches(1.47), kWidth),
      Bold(MakeLabel("ppLabelMemberName", kNameLeft, Inches(1.7), Inches(2.5), Inches(0.2), "Clubber Name")),
      Bold(MakeLabel("ppLabelClubName", kAwardsLeft + kClubLeft, Inches(1.7), Inches(1.2), Inches(0.2), "Club Name")),
      Bold(MakeLabel("ppLabelEarned", kAwardsLeft + kEarnedLeft, Inches(1.5), Inches(0.8), Inches(0.2), "Earned")),
      Bold(MakeLabel("ppLabelEarnedDate", kAwardsLeft + kEarnedLeft, Inches(1.7), Inches(0.8), Inches(0.2), "Date")),
      Centered(Bold(MakeLabel("ppLabelRecd", kAwardsLeft + kReceivedLeft, Inches(1.5), Inches(0.5), Inches(0.2), "Rec'd"))),
      Centered(Bold(MakeLabel("ppLabelAward", kAwardsLeft + kReceivedLeft, Inches(1.7), Inches(0.5), Inches(0.2), "Award"))),
      Bold(MakeLabel("ppLabelReceived", kAwardsLeft + kDateReceivedLeft, Inches(1.5), Inches(0.8), Inches(0.2), "Received")),
      Bold(MakeLabel("ppLabelReceivedDate", kAwardsLeft + kDateReceivedLeft, Inches(1.7), Inches(0.8), Inches(0.2), "Date")),
      Bold(MakeLabel("ppLabelAwardName", kAwardsLeft + kAwardNameLeft, Inches(1.7), Inches(2.5), Inches(0.2), "Award Name")),
      Bold(MakeLabel("ppLabelNote", kAwardsLeft + kNoteLeft, Inches(1.7), Inches(1.5), Inches(0.2), "Note")),
  };

  // ---- detail: the member and his awards, kept together
  l.Detail.Name = "ppDetailBand";
  l.Detail.Height = kRow;
  l.Detail.Grows = true;
  TReportItem awards = MakeSubReport("ppSubReportAward", kAwardsLeft, 0, kWidth - kAwardsLeft, Awards(aAwards));
  awards.SkipMasterWithoutDetail = true;
  l.Detail.Items = {Region("ppRegionMember", kRow,
                           {Shading("ppShapeShading", kWidth),
                            MakeDBText("ppDBTextMemberName", kNameLeft, Inches(0.02), kAwardsLeft - Inches(0.15), Inches(0.18),
                                       "vMemberReportName"),
                            std::move(awards)})};

  // ---- groups, outermost first
  TReportItem bar = MakeShape("ppShapeClubBar", 0, Inches(0.02), kWidth, Inches(0.26));
  bar.Brush.Color = clSilver;
  bar.Pen.Style = TPenStyle::psClear;
  l.Groups = {
      HeaderGroup("NoGroup", "ppGroupHeaderBandNoGroup", {}),
      HeaderGroup("Club_Name", "ppGroupHeaderBandClub",
            {bar, Bold(MakeDBText("ppDBTextGroupClubName", Inches(0.1), Inches(0.05), Inches(4), Inches(0.2), "Club_Name"))}),
      LabelledGroup("Grade", "ppGroupHeaderBandGrade", "Grade:", "Grade"),
      LabelledGroup("vClubNameTeamColor", "ppGroupHeaderBandTeamColor", "Team Color:", "Team_Color"),
      LabelledGroup("vClubNameTeamName", "ppGroupHeaderBandTeamName", "Team Name:", "Team_Name"),
      LabelledGroup("vClubNameLeaderName", "ppGroupHeaderBandLeaderName", "Leader Name:", "Leader_Name"),
  };

  // ---- footer
  l.PageFooter.Name = "ppFooterBand";
  l.PageFooter.Height = Inches(0.3);
  l.PageFooter.Items = {
      MakeSystemValue("ppSystemVariableDate", 0, Inches(0.08), Inches(2.5), Inches(0.18), TSystemValue::PrintDateTime),
      Centered(MakeSystemValue("ppSystemVariablePage", Inches(4), Inches(0.08), Inches(2.5), Inches(0.18),
                               TSystemValue::PageSetDesc)),
      MakeLabel("ppLabelFilter", Inches(7), Inches(0.08), Inches(3.5), Inches(0.18), ""),
  };
  return l;
}

}  // namespace ks
