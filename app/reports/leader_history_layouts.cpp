// The leader histories' layouts: Letter portrait; the title block with the
// church on the right, a page header with the column captions, one region
// per leader kept together with a light shading rectangle and his rows in
// a sub-report, and a footer with the print date and the page.
#include "app/foundation/report_item_styles.h"
#include "app/reports/leader_history_reports.h"

namespace ks {

namespace leader_history_layout_detail {

constexpr TUnits kWidth = Inches(8);
constexpr TUnits kRow = Inches(0.2);
constexpr TUnits kIndent = Inches(0.3);
// The service columns, from the sub-report's left edge.
constexpr TUnits kYearLeft = 0, kClubLeft = Inches(0.85), kRoleLeft = Inches(2.05), kFromLeft = Inches(3.35),
                 kToLeft = Inches(4.15), kYrsLeft = Inches(4.95), kPinLeft = Inches(5.35), kNoteLeft = Inches(5.8);

void AddTitleBlock(TReportLayout& l, const std::string& aTitle) {
  TReportBand& t = l.Title;
  t.Name = "ppTitleBand1";
  t.Height = Inches(0.85);
  const TUnits c = Inches(4.6);
  t.Items = {
      Bold(MakeLabel("ppLabelTitle", 0, 0, Inches(4.5), Inches(0.3), aTitle), 14),
      Bold(MakeLabel("ppLabelSubTitle", 0, Inches(0.32), Inches(4.5), Inches(0.2), "")),
      MakeLabel("ppLabelClubs", 0, Inches(0.55), Inches(4.5), Inches(0.2), ""),
      Bold(MakeLabel("ppLabelChurchName", c, 0, Inches(3.4), Inches(0.2), "")),
      MakeLabel("ppLabelAddressLine1", c, Inches(0.2), Inches(3.4), Inches(0.2), ""),
      MakeLabel("ppLabelCityStatePostal", c, Inches(0.4), Inches(3.4), Inches(0.2), ""),
  };
}

void AddFooter(TReportLayout& l) {
  l.PageFooter.Name = "ppFooterBand1";
  l.PageFooter.Height = Inches(0.3);
  l.PageFooter.Items = {
      MakeSystemValue("ppSystemVariableDate", 0, Inches(0.08), Inches(2.5), Inches(0.18), TSystemValue::PrintDateTime),
      Right(MakeSystemValue("ppSystemVariablePage", Inches(5.5), Inches(0.08), Inches(2.5), Inches(0.18),
                            TSystemValue::PageNoDesc)),
  };
}

TReportItem Shading() {
  TReportItem s = MakeShape("ppShapeShading", 0, 0, kWidth, kRow);
  s.Brush.Color = TColor(0xF0F0F0);
  s.Pen.Style = TPenStyle::psClear;
  s.StretchWithParent = true;
  return s;
}

TReportItem Region(std::vector<TReportItem> children) {
  TReportItem r;
  r.Kind = TReportItemKind::Region;
  r.Name = "ppRegionLeader";
  r.Width = kWidth;
  r.Height = kRow;
  r.KeepTogether = true;
  r.Children = std::move(children);
  return r;
}

TReportLayout Services(TDataSet* aServices) {
  TReportLayout sub;
  sub.Name = "ppChildReportService";
  sub.Pipeline = aServices;
  sub.Detail.Name = "ppDetailBandService";
  sub.Detail.Height = kRow;
  TReportItem pin = MakeDBText("ppDBCheckBoxPin", kPinLeft + Inches(0.1), Inches(0.03), Inches(0.14), Inches(0.14),
                               "Service_Pin");
  pin.Kind = TReportItemKind::CheckBox;
  TReportItem from = MakeDBText("ppDBTextFrom", kFromLeft, Inches(0.02), Inches(0.75), Inches(0.16), "From_Date");
  TReportItem to = MakeDBText("ppDBTextTo", kToLeft, Inches(0.02), Inches(0.75), Inches(0.16), "To_Date");
  from.DisplayFormat = to.DisplayFormat = "m/d/yyyy";
  sub.Detail.Items = {
      MakeDBText("ppDBTextClubYear", kYearLeft, Inches(0.02), Inches(0.8), Inches(0.16), "Club_Year"),
      MakeDBText("ppDBTextClubName", kClubLeft, Inches(0.02), Inches(1.15), Inches(0.16), "Club_Name"),
      MakeDBText("ppDBTextRole", kRoleLeft, Inches(0.02), Inches(1.25), Inches(0.16), "Leadership_Role"),
      from,
      to,
      Right(MakeDBText("ppDBTextYrs", kYrsLeft, Inches(0.02), Inches(0.3), Inches(0.16), "Yr_Count")),
      pin,
      MakeDBText("ppDBTextNote", kNoteLeft, Inches(0.02), kWidth - kIndent - kNoteLeft, Inches(0.16), "Note"),
  };
  for (TReportItem& i : sub.Detail.Items) i.Font.Size = 8;
  return sub;
}

TReportLayout BuildServiceLayout(TDataSet* aLeaders, TDataSet* aServices) {
  TReportLayout l;
  l.Name = "ppReport";
  l.Preview.Maximized = true;
  l.Preview.Zoom = TPreviewZoom::PageWidth;
  l.AllowPrintToFile = true;
  l.Pipeline = aLeaders;
  AddTitleBlock(l, "Leader Service History");

  TReportBand& h = l.PageHeader;
  h.Name = "ppHeaderBand1";
  h.Height = Inches(1.125);
  h.Items = {
      Bold(MakeLabel("ppLabelLeaderCaption", 0, Inches(0.1), Inches(5.5), Inches(0.2), "")),
      Bold(MakeLabel("ppLabelRolesCaption", 0, Inches(0.35), Inches(1.3), Inches(0.2), "Leadership Roles:")),
      MakeLabel("ppLabelRoles", Inches(1.35), Inches(0.35), Inches(6.6), Inches(0.2), ""),
      MakeLine("ppLineHeader", 0, Inches(0.65), kWidth),
  };
  const std::pair<const char*, const char*> captions[] = {
      {"ppLabelClubYear", "Club Year"}, {"ppLabelClub", "Club"}, {"ppLabelRole", "Leadership Role"},
      {"ppLabelFrom", "From"},          {"ppLabelTo", "To"},     {"ppLabelYrs", "Yrs"},
      {"ppLabelPin", "Pin"},            {"ppLabelNote", "Note"},
  };
  const TUnits lefts[] = {kYearLeft, kClubLeft, kRoleLeft, kFromLeft, kToLeft, kYrsLeft, kPinLeft, kNoteLeft};
  for (size_t i = 0; i < std::size(captions); ++i)
    h.Items.push_back(Bold(MakeLabel(captions[i].first, kIndent + lefts[i], Inches(0.85), Inches(0.7), Inches(0.2),
                                     captions[i].second)));

  l.Detail.Name = "ppDetailBand1";
  l.Detail.Height = kRow;
  l.Detail.Grows = true;
  TReportItem services = MakeSubReport("ppSubReportService", kIndent, kRow + Inches(0.02), kWidth - kIndent, Services(aServices));
  l.Detail.Items = {Region({Shading(), Bold(MakeLabel("ppLabelLeader", Inches(0.05), Inches(0.01), Inches(7.9), Inches(0.18), "")),
                            std::move(services)})};
  AddFooter(l);
  return l;
}

TReportLayout Trainings(TDataSet* aTrainings) {
  TReportLayout sub;
  sub.Name = "ppChildReportTraining";
  sub.Pipeline = aTrainings;
  sub.Detail.Name = "ppDetailBandTraining";
  sub.Detail.Height = kRow;
  TReportItem date = MakeDBText("ppDBTextDate", Inches(3.9), Inches(0.02), Inches(0.8), Inches(0.16), "Date_Completed");
  date.DisplayFormat = "m/d/yyyy";
  sub.Detail.Items = {
      MakeDBText("ppDBTextDescription", 0, Inches(0.02), Inches(2.6), Inches(0.16), "Description"),
      Centered(MakeDBText("ppDBTextRequired", Inches(2.65), Inches(0.02), Inches(0.6), Inches(0.16), "Required")),
      Centered(MakeDBText("ppDBTextCompleted", Inches(3.25), Inches(0.02), Inches(0.6), Inches(0.16), "Completed")),
      date,
      MakeDBText("ppDBTextNote", Inches(4.75), Inches(0.02), Inches(1.25), Inches(0.16), "Note"),
  };
  for (TReportItem& i : sub.Detail.Items) i.Font.Size = 8;
  return sub;
}

TReportLayout BuildTrainingLayout(TDataSet* aLeaders, TDataSet* aTrainings) {
  TReportLayout l;
  l.Name = "ppReport";
  l.Preview.Maximized = true;
  l.Preview.Zoom = TPreviewZoom::PageWidth;
  l.AllowPrintToFile = true;
  l.Pipeline = aLeaders;
  AddTitleBlock(l, "Leader Training History");
  constexpr TUnits kTrainingLeft = Inches(2);
  TReportBand& h = l.PageHeader;
  h.Name = "ppHeaderBand1";
  h.Height = Inches(0.45);
  h.Items = {
      Bold(MakeLabel("ppLabelLeaderName", 0, Inches(0.1), Inches(1.9), Inches(0.2), "Leader Name")),
      Bold(MakeLabel("ppLabelDescription", kTrainingLeft, Inches(0.1), Inches(2.6), Inches(0.2),
                     "Description of Training / Qualification")),
      Centered(Bold(MakeLabel("ppLabelRequired", kTrainingLeft + Inches(2.65), Inches(0.1), Inches(0.6), Inches(0.2), "Required"))),
      Centered(Bold(MakeLabel("ppLabelCompleted", kTrainingLeft + Inches(3.25), Inches(0.1), Inches(0.6), Inches(0.2), "Completed"))),
      Bold(MakeLabel("ppLabelDate", kTrainingLeft + Inches(3.9), Inches(0.1), Inches(0.8), Inches(0.2), "Date")),
      Bold(MakeLabel("ppLabelNote", kTrainingLeft + Inches(4.75), Inches(0.1), Inches(1.2), Inches(0.2), "Note")),
      MakeLine("ppLineHeader", 0, Inches(0.38), kWidth),
  };
  l.Detail.Name = "ppDetailBand1";
  l.Detail.Height = kRow;
  l.Detail.Grows = true;
  TReportItem trainings = MakeSubReport("ppSubReportTraining", kTrainingLeft, 0, kWidth - kTrainingLeft, Trainings(aTrainings));
  l.Detail.Items = {Region({Shading(), MakeDBText("ppDBTextLeaderName", Inches(0.05), Inches(0.02), Inches(1.9), Inches(0.16),
                                                  "vMemberReportName"),
                            std::move(trainings)})};
  AddFooter(l);
  return l;
}

}  // namespace leader_history_layout_detail

TReportLayout LeaderServiceHistoryLayout(TDataSet* aLeaders, TDataSet* aServices) {
  return leader_history_layout_detail::BuildServiceLayout(aLeaders, aServices);
}

TReportLayout LeaderTrainingHistoryLayout(TDataSet* aLeaders, TDataSet* aTrainings) {
  return leader_history_layout_detail::BuildTrainingLayout(aLeaders, aTrainings);
}

}  // namespace ks
