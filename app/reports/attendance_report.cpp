#include "app/reports/attendance_report.h"

#include <algorithm>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/main/home_page_routines.h"
#include "app/main/main_routines.h"
#include "app/members/list_fields.h"
#include "app/reports/report_text.h"
#include "platform/chart/reportchart.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace attendance_report_detail {

constexpr const char* kRavir = "Ravir";

std::string MeetingMode() {
  TMainWindowRoutines* main = FormMain();
  return main != nullptr ? main->Current_Meeting_Mode : std::string("Week");
}

// n / d rounded to the nearest whole number, halves to the even one (d > 0).
int32_t RoundHalfEven(int64_t n, int64_t d) {
  int64_t q = n / d, r = n % d;
  if (2 * r > d || (2 * r == d && q % 2 != 0)) ++q;
  return static_cast<int32_t>(q);
}

}  // namespace attendance_report_detail

namespace ard = attendance_report_detail;

int32_t AttendanceTenths(int32_t aPresentRows, int32_t aWeeks) {
  if (aWeeks < 1 || aPresentRows <= 0) return 0;
  return ard::RoundHalfEven(static_cast<int64_t>(aPresentRows) * 10, aWeeks);
}

int32_t TenthsToWhole(int32_t aTenths) { return aTenths <= 0 ? 0 : ard::RoundHalfEven(aTenths, 10); }

std::string TenthsText(int32_t aTenths) {
  std::string s = std::to_string(aTenths / 10);
  if (aTenths % 10 != 0) s += "." + std::to_string(aTenths % 10);
  return s;
}


void TReportAttendance::SetupReport() {
  clubNameDBFieldName = "Club_Name";
  // The home page chart's 3-D setting; a saved choice restores over it.
  const bool view3D = THomePageRoutines::ReadChartSettings().View3D;
  cxRadioButton3D->SetChecked(view3D);
  cxRadioButton2D->SetChecked(!view3D);
  qryAverages->OnCalcFields = [this](TDataSet* d) { qryAveragesCalcFields(d); };
  FDesign = AttendanceReportLayout(qryAttendance);
}

void TReportAttendance::FillCriteriaLists() {
  TReportDataEntryAncestor::FillCriteriaLists();
  FillComboWithClubYears(cxComboBoxClubYear);
}

void TReportAttendance::FormShow(TPersistent*) {
  const int index = cxComboBoxClubYear->Items.IndexOf(CurrentClubYear());
  if (index != cxComboBoxClubYear->ItemIndex()) {
    cxComboBoxClubYear->SetItemIndex(index);
    if (index >= 0) FillClubNamesForYear(CurrentClubYear());
  }
}

void TReportAttendance::cxComboBoxClubYearPropertiesChange(TPersistent*) {
  if (!cxComboBoxClubYear->Text().empty()) FillClubNamesForYear(cxComboBoxClubYear->Text());
}

void TReportAttendance::PrepareReport() {
  // Each run starts from the design.
  FLayout = FDesign;
  FLayout.BeforePrint = [this](TReportLayout& layout, TReportContext& ctx) { ppReportBeforePrint(layout, ctx); };
  TReportDataEntryAncestor::PrepareReport();
  BuildAttendanceChart();
  const bool single = GetCheckedClubCount() == 1;
  FLayout.FindItem("ppSubReportSingleClub")->Visible = single;
  FLayout.FindItem("ppSubReportAllClubs")->Visible = !single;
}

void TReportAttendance::BuildAndOpenQuery() {
  FClubYear = cxComboBoxClubYear->Text();
  FClubDate = CurrentClubDate();
  const std::string clubs = BuildCheckComboAndInClause(clubNameCheckComboBox, "Club_Name");
  // The weeks of the averages: the current week of the current year, the
  // last club date's week of any other year.
  if (IsCurrentYear()) {
    FWeeks = CurrentWeekNumber();
  } else {
    TRavirQuery last("select Max(Week_Number) as Weeks from Club_Session where Club_Year = :vClub_Year and "
                     "IsClubDate = True " + clubs);
    last.Str("vClub_Year", FClubYear);
    FWeeks = last.IntScalar();
  }

  qryAttendance->Close();
  qryAttendance->SetSQL(
      "select Club_Year, Week_Number, Session_Date, Club_Name, Clubbers, Leaders, Visitors, Sections from Club_Session "
      "where Club_Year = :vClub_Year and IsClubDate = True and Session_Date <= :vSession_Date " +
      GetCriteriaWhereClause() + " order by Week_Number, Club_Name");
  qryAttendance->ParamByName("vClub_Year")->SetAsString(FClubYear);
  qryAttendance->ParamByName("vSession_Date")->SetAsDate(FClubDate);
  qryAttendance->Open();

  qryAverages->Close();
  qryAverages->SetSQL("select distinct Club_Name from Gen_Club_Name where Club_Year = :vClub_Year and "
                      "Club_Status = 'Active' " + clubs + " order by Club_Name");
  qryAverages->ParamByName("vClub_Year")->SetAsString(FClubYear);
  CreateListFields(*qryAverages, {}, {"vClubberAverage", "vLeaderAverage"});
  qryAverages->Open();

  if (qryAttendance->IsEmpty()) throw ENoRecordsToDisplayError("No records match the selection criteria.");
}

void TReportAttendance::SetReportTitles() {
  FLayout.FindItem("ppLabelTitle")->Caption = "Attendance Report";
  std::string subtitle = "Club Year " + FClubYear;
  if (IsCurrentYear())
    subtitle += " through " + ard::MeetingMode() + " " + std::to_string(FWeeks) + "  (" + DateToStr(FClubDate) + ")";
  FLayout.FindItem("ppLabelSubTitle")->Caption = subtitle;
  FLayout.FindItem("ppLabelClubs")->Caption = CommaBlank(clubNameCheckComboBox->Text());
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (!admin.Active()) {
    admin.Open();
    admin.First();
  }
  FLayout.FindItem("ppLabelChurchName")->Caption = ReportFieldText(&admin, "Club_Name");
  FLayout.FindItem("ppLabelAddressLine1")->Caption = ReportFieldText(&admin, "Address_Line1");
  FLayout.FindItem("ppLabelCityStatePostal")->Caption = ReportFieldText(&admin, "City_State_Postal_Code");
}

void TReportAttendance::BuildAttendanceChart() {
  TChartModel& chart = *ReportChartModel(*FLayout.FindItem("ppTeeChart1"));
  const std::string legend = cxComboBoxLegendPosition->Text();
  if (legend == "<no legend>") {
    chart.LegendVisible = false;
  } else if (legend == "Top" || legend == "Bottom" || legend == "Left" || legend == "Right") {
    chart.LegendVisible = true;
    LegendAlignmentFromName("la" + legend, chart.LegendAlignment);
  }
  chart.View3D = cxRadioButton3D->Checked();
  const TSeriesKind kind = cxComboBoxChartStyle->Text() == "Bar Chart" ? TSeriesKind::Bar : TSeriesKind::Line;
  const std::string clubs = BuildCheckComboAndInClause(clubNameCheckComboBox, "Club_Name");
  const char* const columns[] = {"Clubbers", "Leaders"};
  for (size_t s = 0; s < chart.Series.size() && s < 2; ++s) {
    TChartSeriesModel& series = chart.Series[s];
    series.Points.clear();
    series.Kind = kind;
    series.MarksVisible = cxCheckBoxValues->Checked();
    qryChart->Close();
    qryChart->SetSQL(std::string("select Sum(") + columns[s] + ") as Total, Week_Number from Club_Session "
                     "where Club_Year = :vClub_Year and IsClubDate = True and Session_Date <= :vSession_Date " +
                     clubs + " group by Week_Number order by Week_Number");
    qryChart->ParamByName("vClub_Year")->SetAsString(FClubYear);
    qryChart->ParamByName("vSession_Date")->SetAsDate(FClubDate);
    qryChart->Open();
    for (qryChart->First(); !qryChart->Eof(); qryChart->Next()) {
      TField* total = qryChart->FieldByName("Total");
      const int32_t value = total->IsNull() ? 0 : total->AsInteger();
      if (value >= 0) series.Points.push_back({qryChart->FieldByName("Week_Number")->AsString(), double(value)});
    }
    qryChart->Close();
  }
}

int32_t TReportAttendance::GetAverageAttendance(const std::string& aClubYear, const std::string& aQuotedClubs,
                                                int32_t aWeeks, const std::string& aMemberType,
                                                const std::string& aTeamName) {
  if (aWeeks < 1) return 0;
  std::string sql =
      "select Count(*) as Present from Person_Session where Attend = 1 and Club_Year = :vClub_Year and "
      "Week_Number <= :vWeek_Number ";
  if (!aQuotedClubs.empty()) sql += " and Club_Name in (" + aQuotedClubs + ") ";
  if (aTeamName != "(All Teams)") sql += " and Team_Name = :vTeam_Name ";
  if (aMemberType != "Clubbers and Leaders") sql += " and Member_Type = :vMember_Type ";
  TRavirQuery q(sql);
  q.Str("vClub_Year", aClubYear).Int("vWeek_Number", aWeeks);
  if (aTeamName != "(All Teams)") q.Str("vTeam_Name", aTeamName);
  if (aMemberType != "Clubbers and Leaders") q.Str("vMember_Type", aMemberType);
  return AttendanceTenths(q.IntScalar(), aWeeks);
}

void TReportAttendance::qryAveragesCalcFields(TDataSet* DataSet) {
  const std::string club = QuotedSqlText(ReportFieldText(DataSet, "Club_Name"));
  DataSet->FieldByName("vClubberAverage")
      ->SetAsInteger(TenthsToWhole(GetAverageAttendance(FClubYear, club, FWeeks, "Clubber", "(All Teams)")));
  DataSet->FieldByName("vLeaderAverage")
      ->SetAsInteger(TenthsToWhole(GetAverageAttendance(FClubYear, club, FWeeks, "Leader", "(All Teams)")));
}

std::string TReportAttendance::GetClubberAveragesByClub() {
  std::string s;
  for (qryAverages->First(); !qryAverages->Eof(); qryAverages->Next()) {
    const int32_t average = qryAverages->FieldByName("vClubberAverage")->AsInteger();
    if (average > 0) s += ReportFieldText(qryAverages, "Club_Name") + " " + std::to_string(average) + "     ";
  }
  return Trim(s);
}

std::string TReportAttendance::GetLeaderAveragesByClub() {
  std::string s, ravir;
  for (qryAverages->First(); !qryAverages->Eof(); qryAverages->Next()) {
    const int32_t average = qryAverages->FieldByName("vLeaderAverage")->AsInteger();
    if (average <= 0) continue;
    const std::string club = ReportFieldText(qryAverages, "Club_Name");
    const std::string item = club + " " + std::to_string(average) + "     ";
    if (club == ard::kRavir) ravir = item;
    else s += item;
  }
  return Trim(s + ravir);
}

void TReportAttendance::ppReportBeforePrint(TReportLayout& Layout, TReportContext&) {
  Layout.FindItem("ppLabelAverages")->Caption =
      IsCurrentYear() ? "Average Attendance through " + ard::MeetingMode() + " " + std::to_string(FWeeks)
                      : std::string("Average Attendance ");
  const std::string clubs = GetCheckComboQuotedList(clubNameCheckComboBox);
  const std::string clubbers =
      TenthsText(GetAverageAttendance(FClubYear, clubs, FWeeks, "Clubber", "(All Teams)"));
  const std::string leaders = TenthsText(GetAverageAttendance(FClubYear, clubs, FWeeks, "Leader", "(All Teams)"));
  Layout.FindItem("ppMemoAverages")->Caption = "Clubbers: " + clubbers + "    " + GetClubberAveragesByClub() +
                                                "\nLeaders:   " + leaders + "    " + GetLeaderAveragesByClub();
}

}  // namespace ks
