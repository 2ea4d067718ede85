// The home page's attendance chart: one point per week of the club year's
// club dates for the clubbers and the leaders, and the chart settings that
// all users share in Option, mirrored by the chart's pop-up menu.
#include "app/main/formmain.h"
#include "app/foundation/session_state.h"
#include "platform/chart/chart.h"
#include "platform/ui/menus.h"

namespace ks {

namespace {

// An unknown or empty text gives the right side, the same default TextOfLegend falls back to, so a
// text written by one is read back by the other as the same place.
TLegendAlignment LegendOfText(const std::string& aText) {
  if (aText == "laTop") return TLegendAlignment::laTop;
  if (aText == "laBottom") return TLegendAlignment::laBottom;
  if (aText == "laLeft") return TLegendAlignment::laLeft;
  return TLegendAlignment::laRight;
}

std::string TextOfLegend(TLegendAlignment aAlignment) {
  switch (aAlignment) {
    case TLegendAlignment::laTop: return "laTop";
    case TLegendAlignment::laBottom: return "laBottom";
    case TLegendAlignment::laLeft: return "laLeft";
    default: return "laRight";
  }
}

// The menu's marks after the chart.
void MirrorChartMenu(TFormMain& m) {
  // Series1 speaks for both series, because SetSeriesKind gives them the same kind.
  const bool line = m.Series1->Kind() == TSeriesKind::Line;
  m.dxBarButtonBarChart->SetChecked(!line);
  m.dxBarButtonLineChart->SetChecked(line);
  m.dxBarButtonShowLeaders->SetChecked(m.Series2->Visible());
  m.dxBarButtonView3D->SetChecked(m.Chart1->View3D());
  const bool legend = m.Chart1->Legend.Visible();
  m.dxBarButtonLegend->SetChecked(legend);
  // The four position marks below are set even while the legend is hidden; only the position
  // submenu is disabled.
  m.dxBarSubItemLegendPosition->Enabled = legend;
  const TLegendAlignment at = m.Chart1->Legend.Alignment();
  m.dxBarButtonLegendTop->SetChecked(at == TLegendAlignment::laTop);
  m.dxBarButtonLegendBottom->SetChecked(at == TLegendAlignment::laBottom);
  m.dxBarButtonLegendLeft->SetChecked(at == TLegendAlignment::laLeft);
  m.dxBarButtonLegendRight->SetChecked(at == TLegendAlignment::laRight);
}

void SetSeriesKind(TFormMain& m, TSeriesKind aKind) {
  m.Series1->SetKind(aKind);
  m.Series2->SetKind(aKind);
}

}  // namespace

// Both series are emptied and filled anew within one update. WeeklyAttendance returns the weeks in
// ascending order, which becomes the order of the points.
void TFormMain::RefreshHomePageChart() {
  Chart1->BeginUpdate();
  // One flag serves both series: a single week above 0 in either one clears the foot text. Weeks
  // with a total of 0 still get their point.
  bool counted = false;
  for (auto [series, column] : {std::pair{Series1, "Clubbers"}, {Series2, "Leaders"}}) {
    series->Clear();
    for (const auto& [week, total] : WeeklyAttendance(column)) {
      series->Add(total, std::to_string(week));
      counted = counted || total > 0;
    }
  }
  // An empty chart says why: its figures are the counted club dates'.
  Chart1->SetFoot(counted ? std::string()
                          : "No attendance has been counted yet for the club year " + CurrentClubYear() +
                                ": the chart fills in as the club dates are counted.");
  Chart1->EndUpdate();
}

void TFormMain::LoadChartSettings() {
  if (DM1() == nullptr) return;
  const TChartSettings s = ReadChartSettings();
  Chart1->BeginUpdate();
  // Any stored text but "TLineSeries", an empty one included, gives bars. The text is the class
  // name that SaveChartSettings takes from the first series.
  SetSeriesKind(*this, s.SeriesType == "TLineSeries" ? TSeriesKind::Line : TSeriesKind::Bar);
  Series2->SetVisible(s.ShowLeaders);
  Chart1->SetView3D(s.View3D);
  Chart1->Legend.SetVisible(s.ShowLegend);
  Chart1->Legend.SetAlignment(LegendOfText(s.LegendPosition));
  Chart1->EndUpdate();
  // The settings were only read, so the menu is brought in line without a save.
  MirrorChartMenu(*this);
}

// Takes the settings from the chart itself, so a click handler must change the chart before
// calling this. They are written before the menu is marked; when the write raises, the marks stay
// as they were.
void TFormMain::SaveChartSettings() {
  TChartSettings s;
  s.SeriesType = Chart1->Series(0)->ClassName();
  s.ShowLeaders = Series2->Visible();
  s.View3D = Chart1->View3D();
  s.ShowLegend = Chart1->Legend.Visible();
  s.LegendPosition = TextOfLegend(Chart1->Legend.Alignment());
  WriteChartSettings(s);
  MirrorChartMenu(*this);
}

void TFormMain::dxBarButtonBarChartClick(TPersistent*) {
  SetSeriesKind(*this, TSeriesKind::Bar);
  SaveChartSettings();
}

void TFormMain::dxBarButtonLineChartClick(TPersistent*) {
  SetSeriesKind(*this, TSeriesKind::Line);
  SaveChartSettings();
}

void TFormMain::dxBarButtonShowLeadersClick(TPersistent*) {
  // Turned over from the series' own state rather than from the button's mark; SaveChartSettings
  // then sets the mark from the result.
  Series2->SetVisible(!Series2->Visible());
  SaveChartSettings();
}

void TFormMain::dxBarButtonView3DClick(TPersistent*) {
  Chart1->SetView3D(!Chart1->View3D());
  SaveChartSettings();
}

void TFormMain::dxBarButtonLegendClick(TPersistent*) {
  Chart1->Legend.SetVisible(!Chart1->Legend.Visible());
  SaveChartSettings();
}

void TFormMain::dxBarButtonLegendTopClick(TPersistent*) {
  Chart1->Legend.SetAlignment(TLegendAlignment::laTop);
  SaveChartSettings();
}

void TFormMain::dxBarButtonLegendBottomClick(TPersistent*) {
  Chart1->Legend.SetAlignment(TLegendAlignment::laBottom);
  SaveChartSettings();
}

void TFormMain::dxBarButtonLegendLeftClick(TPersistent*) {
  Chart1->Legend.SetAlignment(TLegendAlignment::laLeft);
  SaveChartSettings();
}

void TFormMain::dxBarButtonLegendRightClick(TPersistent*) {
  Chart1->Legend.SetAlignment(TLegendAlignment::laRight);
  SaveChartSettings();
}

}  // namespace ks
