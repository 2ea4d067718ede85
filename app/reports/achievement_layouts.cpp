// The achievement report's layouts, Letter portrait.  The detail layout
// groups the session rows by club date, club, grade, team colour and team
// name, each footer and the summary summing the six numbers; the summary
// layout lists each member once with his sums.
#include "app/foundation/report_item_styles.h"
#include "app/reports/achievement_report.h"

namespace ks {

namespace achievement_layout_detail {

constexpr TUnits kRow = Inches(0.2);
constexpr TUnits kWidth = Inches(8);
constexpr TUnits kNumberWidth = Inches(0.6);
// The six number columns, from the left margin.
constexpr TUnits kNumbers[] = {Inches(4.0), Inches(4.6), Inches(5.35), Inches(5.95), Inches(6.7), Inches(7.35)};

std::string Suffix(int aIndex) { return std::to_string(aIndex + 1); }

TReportItem Number(std::string aName, int aColumn, std::string aField, TUnits aTop = Inches(0.01)) {
  return Right(MakeDBText(std::move(aName), kNumbers[aColumn], aTop, kNumberWidth, Inches(0.18), std::move(aField)));
}

TReportItem Sum(std::string aName, int aColumn, std::string aField, std::string aResetGroup) {
  TReportItem c = MakeDBText(std::move(aName), kNumbers[aColumn], Inches(0.04), kNumberWidth, Inches(0.18), std::move(aField));
  c.Kind = TReportItemKind::DBCalc;
  c.Calc = TCalcKind::Sum;
  c.ResetGroup = std::move(aResetGroup);
  return Right(Bold(c));
}

// The church's block, the titles and the criteria labels.
std::vector<TReportItem> TitleItems() {
  const TUnits c = Inches(4.8);
  return {
      Bold(MakeLabel("ppLabelTitle", 0, 0, Inches(4.7), Inches(0.3), "Achievement Report"), 14),
      MakeLabel("ppLabelSubTitle", 0, Inches(0.32), Inches(4.7), Inches(0.4), ""),
      Bold(MakeLabel("ppLabelChurchName", c, 0, Inches(3.2), Inches(0.2), "")),
      MakeLabel("ppLabelAddressLine1", c, Inches(0.2), Inches(3.2), Inches(0.2), ""),
      MakeLabel("ppLabelCityStatePostal", c, Inches(0.4), Inches(3.2), Inches(0.2), ""),
      MakeLabel("ppLabelClubs", 0, Inches(0.75), kWidth, Inches(0.2), ""),
      MakeLabel("ppLabelTeams", 0, Inches(0.95), kWidth, Inches(0.2), ""),
  };
}

// The report-type label and the number columns' headings.
std::vector<TReportItem> HeadingItems() {
  std::vector<TReportItem> items = {
      Bold(MakeLabel("ppLabelReportType", 0, 0, Inches(2), Inches(0.2), ""), 12),
      Centered(Bold(MakeLabel("ppLabelRequired", kNumbers[0], Inches(0.05), kNumbers[2] - kNumbers[0] - Inches(0.1),
                              Inches(0.18), "Required Sections"))),
      Centered(Bold(MakeLabel("ppLabelExtra", kNumbers[2], Inches(0.05), kNumbers[4] - kNumbers[2] - Inches(0.1),
                              Inches(0.18), "Extra Cr Sections"))),
      Right(Bold(MakeLabel("ppLabelTotal", kNumbers[4], Inches(0.05), kNumberWidth, Inches(0.18), "Total"))),
      Right(Bold(MakeLabel("ppLabelTotalStar", kNumbers[5], Inches(0.05), kNumberWidth, Inches(0.18), "Total*"))),
  };
  const char* const captions[] = {"Completed", "Points", "Completed", "Points", "Sections", "Points"};
  for (int i = 0; i < 6; ++i)
    items.push_back(
        Right(Bold(MakeLabel("ppLabelColumn" + Suffix(i), kNumbers[i], Inches(0.25), kNumberWidth, Inches(0.18), captions[i]))));
  items.push_back(MakeLine("ppLineHeading", 0, Inches(0.46), kWidth));
  return items;
}

TReportBand Footer(const std::string& aBandName, std::vector<TReportItem> aLabels, const std::string& aGroup,
                   const char* const aFields[]) {
  TReportBand b(TBandKind::GroupFooter);
  b.Name = aBandName;
  b.Height = Inches(0.3);
  b.Items = {MakeLine("ppLine" + aBandName, kNumbers[0], Inches(0.01), kWidth - kNumbers[0])};
  for (TReportItem& l : aLabels) b.Items.push_back(std::move(l));
  for (int i = 0; i < 6; ++i) b.Items.push_back(Sum("ppDBCalc" + aBandName + Suffix(i), i, aFields[i], aGroup));
  return b;
}

const char* const kRowFields[] = {"Req_Section_Num", "Req_Section_Points", "Extra_Section_Num", "Extra_Section_Points",
                                  "Sections", "Points"};
const char* const kMemberFields[] = {"SumReqSections", "SumReqPoints", "SumExtraSections", "SumExtraPoints",
                                     "SumTotalSections", "SumTotalPoints"};

TReportItem Shading() {
  TReportItem s = MakeShape("ppShapeShading", 0, 0, kWidth, kRow);
  s.Pen.Style = TPenStyle::psClear;
  s.Visible = false;
  return s;
}

void Common(TReportLayout& l, TDataSet* aPipeline) {
  l.Preview.Maximized = true;
  l.Preview.Zoom = TPreviewZoom::PageWidth;
  l.AllowPrintToFile = true;
  l.Pipeline = aPipeline;
  // The titles over the headings on every page.
  l.PageHeader.Name = "ppHeaderBand1";
  l.PageHeader.Height = Inches(1.25) + Inches(0.55);
  l.PageHeader.Items = TitleItems();
  for (TReportItem i : HeadingItems()) {
    i.Top += Inches(1.25);
    l.PageHeader.Items.push_back(std::move(i));
  }
  l.PageFooter.Name = "ppFooterBand1";
  l.PageFooter.Height = Inches(0.3);
  l.PageFooter.Items = {
      MakeSystemValue("ppSystemVariableDate", 0, Inches(0.08), Inches(2.2), Inches(0.18), TSystemValue::PrintDateTime),
      Centered(MakeSystemValue("ppSystemVariablePage", Inches(2.3), Inches(0.08), Inches(1.4), Inches(0.18),
                               TSystemValue::PageNoDesc)),
      Right(MakeLabel("ppLabelFootnote", Inches(3.8), Inches(0.08), Inches(4.2), Inches(0.18),
                      "* Includes the general attendance categories and handbook section points")),
  };
  l.PageFooter.Items.back().Font.Size = 8;
}

void Summary(TReportLayout& l, const char* const aFields[]) {
  l.Summary.Name = "ppSummaryBand1";
  l.Summary.Height = Inches(0.5);
  l.Summary.Items = {
      MakeLine("ppLineSummary", 0, Inches(0.02), kWidth),
      Bold(MakeLabel("ppLabelReportSummary", 0, Inches(0.06), Inches(2), Inches(0.2), "Report Summary")),
      Right(Bold(MakeLabel("ppLabelGrandTotals", Inches(2), Inches(0.26), Inches(1.9), Inches(0.2), "Grand Totals:"))),
  };
  for (int i = 0; i < 6; ++i) {
    TReportItem s = Sum("ppDBCalcSummary" + Suffix(i), i, aFields[i], "");
    s.Top = Inches(0.26);
    l.Summary.Items.push_back(s);
  }
}


TReportLayout BuildAchievementLayout(TDataSet* aRows) {
  TReportLayout l;
  l.Name = "ppReport";
  Common(l, aRows);
  for (auto& [name, left, width, caption] : std::vector<std::tuple<std::string, TUnits, TUnits, std::string>>{
           {"ppLabelDate", 0, Inches(0.8), "Date"},
           {"ppLabelMember", Inches(0.55), Inches(2.2), "Member"},
           {"ppLabelClubName", Inches(2.8), Inches(1.1), "Club Name"}})
    l.PageHeader.Items.push_back(Bold(MakeLabel(name, left, Inches(1.5), width, Inches(0.18), caption)));

  l.Detail.Name = "ppDetailBand1";
  l.Detail.Height = kRow;
  l.Detail.Items = {Shading(),
                    MakeDBText("ppDBTextMemberName", Inches(0.55), Inches(0.01), Inches(3.4), Inches(0.18), "vMemberReportName")};
  for (int i = 0; i < 6; ++i) l.Detail.Items.push_back(Number("ppDBTextNumber" + Suffix(i), i, kRowFields[i]));

  const auto group = [](std::string aName, std::vector<TReportItem> aHeader, TReportBand aFooter) {
    TReportGroup g;
    g.Name = aName;
    g.BreakField = std::move(aName);
    g.Header.Name = "ppGroupHeaderBand" + g.Name;
    g.Header.Height = Inches(0.28);
    g.Header.Items = std::move(aHeader);
    g.Footer = std::move(aFooter);
    return g;
  };
  const auto footerText = [](std::string aName) {
    return Right(Bold(MakeLabel(std::move(aName), 0, Inches(0.04), Inches(3.9), Inches(0.18), "")));
  };
  TReportItem date = Bold(MakeDBText("ppDBTextSessionDate", 0, Inches(0.05), Inches(1.5), Inches(0.2), "Session_Date"));
  date.DisplayFormat = "m/d/yyyy";
  TReportItem bar = MakeShape("ppShapeClubBar", Inches(0.2), Inches(0.02), kWidth - Inches(0.2), Inches(0.24));
  bar.Brush.Color = clSilver;
  bar.Pen.Style = TPenStyle::psClear;
  TReportItem dateTotals = footerText("ppLabelDateTotals");
  dateTotals.Caption = "Club Date Totals:";
  l.Groups = {
      group("Session_Date", {date}, Footer("ppGroupFooterBandSessionDate", {dateTotals}, "Session_Date", kRowFields)),
      group("Club_Name",
            {bar, Bold(MakeDBText("ppDBTextClubName", Inches(0.3), Inches(0.05), Inches(3), Inches(0.2), "Club_Name"))},
            Footer("ppGroupFooterBandClub_Name", {footerText("ppLabelClubTotals")}, "Club_Name", kRowFields)),
      group("Grade",
            {Bold(MakeLabel("ppLabelGrade", Inches(0.3), Inches(0.05), Inches(0.6), Inches(0.2), "Grade:")),
             Bold(MakeDBText("ppDBTextGrade", Inches(0.9), Inches(0.05), Inches(1), Inches(0.2), "Grade"))},
            Footer("ppGroupFooterBandGrade", {footerText("ppLabelGradeTotals")}, "Grade", kRowFields)),
      group("Team_Color",
            {Bold(MakeDBText("ppDBTextTeamColor", Inches(0.3), Inches(0.05), Inches(3), Inches(0.2), "Team_Color"))},
            Footer("ppGroupFooterBandTeam_Color", {footerText("ppLabelTeamColorTotals")}, "Team_Color", kRowFields)),
      group("Team_Name",
            {Bold(MakeDBText("ppDBTextTeamName", Inches(0.3), Inches(0.05), Inches(3), Inches(0.2), "Team_Name"))},
            Footer("ppGroupFooterBandTeam_Name", {footerText("ppLabelTeamNameTotals")}, "Team_Name", kRowFields)),
  };
  l.FindItem("ppDBTextTeamColor")->OnGetText = [](TReportItem&, std::string& text, TReportContext&) {
    if (text == "None") text = "<no team color>";
  };
  l.FindItem("ppDBTextTeamName")->OnGetText = [](TReportItem&, std::string& text, TReportContext&) {
    if (text.empty()) text = "<no team name>";
  };
  // A footer comes after its group's last row: it names the group by the
  // value the group was opened with.
  const std::pair<const char*, std::function<std::string(const std::string&)>> footers[] = {
      {"Club_Name", [](const std::string& v) { return v + " Totals:"; }},
      {"Grade", [](const std::string& v) { return "Grade " + v + " Totals:"; }},
      {"Team_Color",
       [](const std::string& v) { return (v == "None" ? std::string("<no team color>") : v) + " Team Totals:"; }},
      {"Team_Name", [](const std::string& v) { return (v.empty() ? std::string("<no team name>") : v) + " Totals:"; }},
  };
  const char* const labels[] = {"ppLabelClubTotals", "ppLabelGradeTotals", "ppLabelTeamColorTotals", "ppLabelTeamNameTotals"};
  for (int i = 0; i < 4; ++i) {
    const std::string groupName = footers[i].first;
    const std::string label = labels[i];
    const auto text = footers[i].second;
    l.FindGroup(groupName)->Footer.BeforePrint = [groupName, label, text](TReportBand& band, TReportContext& ctx) {
      std::string value;
      if (ctx.Layout != nullptr)
        for (size_t g = 0; g < ctx.Layout->Groups.size() && g < ctx.GroupValues.size(); ++g)
          if (ctx.Layout->Groups[g].Name == groupName) value = ctx.GroupValues[g];
      if (TReportItem* item = band.Find(label)) item->Caption = text(value);
    };
  }
  Summary(l, kRowFields);
  return l;
}

TReportLayout BuildAchievementSummaryLayout(TDataSet* aMembers) {
  TReportLayout l;
  l.Name = "ppReportSummary";
  Common(l, aMembers);
  l.PageHeader.Items.push_back(Bold(MakeLabel("ppLabelMember", 0, Inches(1.5), Inches(2.4), Inches(0.18), "Member")));
  l.Detail.Name = "ppDetailBandSummary";
  l.Detail.Height = kRow;
  l.Detail.Items = {Shading(),
                    MakeDBText("ppDBTextMemberName", 0, Inches(0.01), Inches(3.9), Inches(0.18), "vMemberReportName")};
  for (int i = 0; i < 6; ++i) l.Detail.Items.push_back(Number("ppDBTextSum" + Suffix(i), i, kMemberFields[i]));
  Summary(l, kMemberFields);
  return l;
}

}  // namespace achievement_layout_detail

TReportLayout AchievementLayout(TDataSet* aRows) { return achievement_layout_detail::BuildAchievementLayout(aRows); }

TReportLayout AchievementSummaryLayout(TDataSet* aMembers) { return achievement_layout_detail::BuildAchievementSummaryLayout(aMembers); }

}  // namespace ks
