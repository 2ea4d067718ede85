#include "app/reports/attendance_worksheet_report.h"

#include <algorithm>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/list_fields.h"
#include "app/reports/report_text.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/formatsettings.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace attendance_worksheet_detail {

enum TGroupBy { gbNone, gbClub, gbClubTeamColor, gbClubTeamName, gbGrade, gbGradeTeamColor, gbGradeLeader, gbLeader };

const char* const kGroupBreaks[] = {"Club_Year", "Club_Name",      "ClubName_TeamColor", "ClubName_TeamName",
                                    "Grade",     "Grade_TeamColor", "Grade_Leader",       "Leader_ID"};
const char* const kGroupOrders[] = {"",
                                    ", PS.Club_Name",
                                    ", PS.Club_Name, PS.Team_Color",
                                    ", PS.Club_Name, PS.Team_Name",
                                    ", P.Grade",
                                    ", P.Grade, PS.Team_Color",
                                    ", P.Grade, P.Leader_ID",
                                    ", P.Leader_ID"};

constexpr double kFirstColumn = 1.5, kColumnStep = 0.175;
constexpr double kBoxWidth = 0.156, kBoxHeight = 0.1771;

int64_t Day(TDateTime aDate) { return static_cast<int64_t>(aDate); }

std::string ColumnName(const char* aKind, int aColumn) { return std::string(aKind) + std::to_string(aColumn); }

}  // namespace attendance_worksheet_detail

namespace awd = attendance_worksheet_detail;

void TReportAttendanceWorksheet::SetupReport() {
  clubNameDBFieldName = "PS.Club_Name";
  teamNameDBFieldName = "PS.Team_Name";
  statusDBFieldName = "P.Status";
  memberTypeDBFieldName = "P.Member_Type";
  memberCodeDBFieldName = "P.Code";
  qryAttendance->OnCalcFields = [this](TDataSet* d) { qryAttendanceCalcFields(d); };
  // The preview offers no printing: the worksheet prints through Print.
  btnPrint->OnClick = [this](TPersistent* s) { PrintClick(s); };
  btnPreview->OnClick = [this](TPersistent* s) { PreviewClick(s); };
  FDesign = AttendanceWorksheetLayout(qryAttendance);
}

void TReportAttendanceWorksheet::FillCriteriaLists() {
  TReportDataEntryAncestor::FillCriteriaLists();
  FillComboWithClubYears(cxComboBoxClubYear);
}

void TReportAttendanceWorksheet::FormShow(TPersistent*) {
  cxComboBoxClubYear->SetItemIndex(cxComboBoxClubYear->Items.IndexOf(CurrentClubYear()));
  cxComboBoxClubYearPropertiesEditValueChanged(cxComboBoxClubYear);
  cxComboBoxClubDate->SetItemIndex(cxComboBoxClubDate->Items.IndexOf(DateToStr(CurrentClubDate())));
  cxComboBoxClubDatePropertiesEditValueChanged(cxComboBoxClubDate);
  EnablePrintButtons();
}

void TReportAttendanceWorksheet::cxComboBoxClubYearPropertiesEditValueChanged(TPersistent*) {
  const std::string year = cxComboBoxClubYear->Text();
  if (year.empty()) return;
  FillComboWithClubDates(cxComboBoxClubDate, year);
  FillClubNamesForYear(year);
  if (year != CurrentClubYear()) {
    cxComboBoxClubDate->SetItemIndex(
        cxComboBoxClubDate->Items.IndexOf(DateToStr(TClubCalendarRoutines::GetLastDateInClubYear(year))));
    cxComboBoxClubDatePropertiesEditValueChanged(cxComboBoxClubDate);
  }
}

void TReportAttendanceWorksheet::cxComboBoxClubDatePropertiesEditValueChanged(TPersistent*) {
  TDateTime date = 0;
  if (TryStrToDate(cxComboBoxClubDate->Text(), date, DefaultFormatSettings()))
    FillCheckComboWithClubNamesOnDate(clubNameCheckComboBox, date);
}

void TReportAttendanceWorksheet::cxCheckBoxPropertiesEditValueChanged(TPersistent*) { EnablePrintButtons(); }

bool TReportAttendanceWorksheet::CanPrintReport() {
  return TReportDataEntryAncestor::CanPrintReport() &&
         (cxCheckBoxClubAttend->Checked() || cxCheckBoxChurchAttend->Checked() || cxCheckBoxDues->Checked());
}

void TReportAttendanceWorksheet::PrintClick(TPersistent*) {
  FToScreen = false;
  PrintOrPreview(TReportDevice::Printer);
}

void TReportAttendanceWorksheet::PreviewClick(TPersistent*) {
  FToScreen = true;
  PrintOrPreview(TReportDevice::Screen);
}

void TReportAttendanceWorksheet::SizeMemberBlock() {
  const bool club = cxCheckBoxClubAttend->Checked(), church = cxCheckBoxChurchAttend->Checked(),
             dues = cxCheckBoxDues->Checked();
  FLayout.Detail.Height = Inches(0.04 + (club ? 0.22 : 0) + (church ? 0.22 : 0) + (dues ? 0.18 : 0));
  TReportItem* clubCaption = FLayout.FindItem("ppLabelClub");
  TReportItem* churchCaption = FLayout.FindItem("ppLabelChurch");
  clubCaption->Visible = club;
  churchCaption->Visible = church;
  // The church line moves up when it is the only one.
  if (!club) churchCaption->Top = clubCaption->Top;
  TReportItem* summary = FLayout.FindItem("ppLabelDuesSummary");
  TReportItem* paid = FLayout.FindItem("ppLabelAmountPaid");
  summary->Visible = paid->Visible = dues;
  // Below the last tick box line; alone, beside the name.
  TUnits top = church ? churchCaption->Top + Inches(0.18) : club ? clubCaption->Top + Inches(0.18) : Inches(0.04);
  summary->Top = paid->Top = top;
  if (!club && !church) {
    summary->Left = Inches(awd::kFirstColumn);
    paid->Left = summary->Left + Inches(4.2);
  }
  FLayout.FindItem("ppShapeShading")->Height = FLayout.Detail.Height;
}

void TReportAttendanceWorksheet::SetNameColumnCaption() {
  const std::string type = memberTypeComboBox->Text();
  FLayout.FindItem("ppLabelNameColumn")->Caption =
      type == "Clubber" ? "Clubber" : type == "Leader" ? "Leader" : "Member Name";
}

void TReportAttendanceWorksheet::PrepareReport() {
  FLayout = FDesign;
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (admin.Active() && (admin.State() == dsEdit || admin.State() == dsInsert)) admin.Post();
  SizeMemberBlock();
  SetNameColumnCaption();
  const int groupBy = std::clamp(cxRadioGroupGroupBy->ItemIndex(), 0, 7);
  for (int i = 0; i < 8; ++i)
    if (i != groupBy) FLayout.RemoveGroup(awd::kGroupBreaks[i]);
  FLayout.Preview.PrintButton = !FToScreen;
  FLayout.BeforePrint = [this](TReportLayout& layout, TReportContext& ctx) { ppReportBeforePrint(layout, ctx); };
  FLayout.PageHeader.BeforePrint = [this](TReportBand& band, TReportContext& ctx) { ppHeaderBandBeforePrint(band, ctx); };
  FLayout.Detail.BeforePrint = [this](TReportBand& band, TReportContext& ctx) { ppDetailBandBeforePrint(band, ctx); };
  TReportDataEntryAncestor::PrepareReport();
}

void TReportAttendanceWorksheet::BuildAndOpenQuery() {
  FClubYear = cxComboBoxClubYear->Text();
  FClubDate = 0;
  if (!TryStrToDate(cxComboBoxClubDate->Text(), FClubDate, DefaultFormatSettings()))
    throw ENoRecordsToDisplayError("No records match the selection criteria.");
  const int groupBy = std::clamp(cxRadioGroupGroupBy->ItemIndex(), 0, 7);
  SortByFirstName = cxRadioGroupSortBy->ItemIndex() == 0;
  qryAttendance->Close();
  qryAttendance->SetSQL(
      "select PS.Person_ID, PS.Attend, PS.Dues_PD, PS.Session_Date, PS.Club_Year, PS.Week_Number, "
      "PS.Attend_Excused, PS.SS_Attend, PS.SS_Attend_Excused, PS.Club_Name, PS.Team_Color, PS.Team_Name, "
      "P.Member_Type, P.Status, P.Preferred_Name, P.Last_Name, P.Registration_Current, P.Gender, P.Grade, "
      "P.Nickname, P.Leader_ID, P.Code, P.Grade || PS.Team_Color as Grade_TeamColor, "
      "PS.Club_Name || PS.Team_Color as ClubName_TeamColor, PS.Club_Name || PS.Team_Name as ClubName_TeamName "
      "from Person_Session PS, Person P where PS.Session_Date = :vSession_Date and PS.Person_ID = P.Person_ID " +
      GetCriteriaWhereClause() + " order by PS.Session_Date" + awd::kGroupOrders[groupBy] +
      (SortByFirstName ? ", P.Preferred_Name, P.Last_Name" : ", P.Last_Name, P.Preferred_Name"));
  qryAttendance->ParamByName("vSession_Date")->SetAsDate(FClubDate);
  CreateListFields(*qryAttendance, {{"vMemberReportName", 50}, {"Grade_Leader", 40}}, {});
  qryAttendance->Open();
  if (qryAttendance->IsEmpty()) throw ENoRecordsToDisplayError("No records match the selection criteria.");
  ReadWeeks();
}

void TReportAttendanceWorksheet::ReadWeeks() {
  // Every weekly row of the year at once, by member and date.
  FWeeks.clear();
  Query1->Close();
  Query1->SetSQL("select Person_ID, Session_Date, Club_Name, Attend, Attend_Excused, SS_Attend, SS_Attend_Excused "
                 "from Person_Session where Club_Year = :vClub_Year order by Person_ID, Session_Date");
  Query1->ParamByName("vClub_Year")->SetAsString(FClubYear);
  Query1->Open();
  for (; !Query1->Eof(); Query1->Next()) {
    TWeek w;
    w.Attend = ReportFieldInt(Query1, "Attend");
    w.AttendExcused = ReportFieldInt(Query1, "Attend_Excused");
    w.Church = ReportFieldInt(Query1, "SS_Attend");
    w.ChurchExcused = ReportFieldInt(Query1, "SS_Attend_Excused");
    FWeeks[{ReportFieldInt(Query1, "Person_ID"), ReportFieldText(Query1, "Club_Name")}].push_back(
        {awd::Day(Query1->FieldByName("Session_Date")->AsDateTime()), w});
  }
  Query1->Close();
}

void TReportAttendanceWorksheet::SetReportTitles() {
  FLayout.FindItem("ppLabelTitle")->Caption =
      std::string("Attendance ") + (cxCheckBoxDues->Checked() ? " and Dues " : "") + " Worksheet";
  FLayout.FindItem("ppLabelClubYear")->Caption = "Club Year: " + FClubYear;
  FLayout.FindItem("ppLabelClubDate")->Caption = "Current Club Date: " + cxComboBoxClubDate->Text();
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (!admin.Active()) {
    admin.Open();
    admin.First();
  }
  FLayout.FindItem("ppLabelChurchName")->Caption = ReportFieldText(&admin, "Club_Name");
  FLayout.FindItem("ppLabelAddressLine1")->Caption = ReportFieldText(&admin, "Address_Line1");
  FLayout.FindItem("ppLabelCityStatePostal")->Caption = ReportFieldText(&admin, "City_State_Postal_Code");
}

void TReportAttendanceWorksheet::ppReportBeforePrint(TReportLayout& Layout, TReportContext&) {
  TReportItem* shading = Layout.FindItem("ppShapeShading");
  shading->Brush.Color = GetShadingColor();
  ResetShading();
  // The date columns: the club dates of the checked clubs, or of the
  // clubs meeting on the chosen date.
  std::string clubs = GetCheckComboQuotedList(clubNameCheckComboBox);
  if (clubs.empty()) clubs = GetQuotedClubNamesMeetingOnDate(FClubDate);
  FColumns.clear();
  std::vector<TDateTime> dates;
  if (!clubs.empty()) {
    qrySessionDates->Close();
    qrySessionDates->SetSQL("select distinct Session_Date from Club_Session where Club_Year = :vClub_Year and "
                            "IsClubDate = True and Club_Name in (" + clubs + ") order by Session_Date");
    qrySessionDates->ParamByName("vClub_Year")->SetAsString(FClubYear);
    qrySessionDates->Open();
    for (; !qrySessionDates->Eof(); qrySessionDates->Next())
      dates.push_back(qrySessionDates->FieldByName("Session_Date")->AsDateTime());
    qrySessionDates->Close();
  }
  const bool club = cxCheckBoxClubAttend->Checked(), church = cxCheckBoxChurchAttend->Checked();
  // On the run's copy: the next run starts without them.
  for (size_t i = 0; i < dates.size(); ++i) {
    const int column = static_cast<int>(i);
    FColumns[awd::Day(dates[i])] = column;
    const TUnits left = Inches(awd::kFirstColumn + awd::kColumnStep * column);
    TReportItem label = MakeLabel(awd::ColumnName("ppLabelDate", column), left, Inches(0.7), Inches(0.17),
                                  Inches(0.3), FormatDateTime("m/d", dates[i], DefaultFormatSettings()));
    label.Angle = 90;
    label.AutoSize = true;
    label.Font.Size = 8;
    Layout.PageHeader.Items.push_back(label);
    const auto boxes = [&](const char* aKind, double aTop) {
      Layout.Detail.Items.push_back(MakeMarkBox(awd::ColumnName(aKind, column), left, Inches(aTop),
                                                Inches(awd::kBoxWidth), Inches(awd::kBoxHeight), false));
    };
    const double churchTop = club ? 0.25 : 0.05;
    if (club) boxes("ppBoxClub", 0.05);
    if (church) boxes("ppBoxChurch", churchTop);
  }
}

void TReportAttendanceWorksheet::ppHeaderBandBeforePrint(TReportBand& Band, TReportContext&) {
  std::string status = CommaBlank(memberStatusCheckComboBox->Text());
  if (!Trim(memberCodeText->Text()).empty()) status += "   Code " + memberCodeText->Text();
  Band.Find("ppLabelStatus")->Caption = status;
  if (!qryAttendance->Active() || qryAttendance->IsEmpty()) return;
  const int groupBy = std::clamp(cxRadioGroupGroupBy->ItemIndex(), 0, 7);
  const std::string club = ReportFieldText(qryAttendance, "Club_Name");
  const std::string grade = ReportFieldText(qryAttendance, "Grade");
  const std::string gradeCaption = grade.empty() ? "<grade unknown>" : "Grade " + grade;
  const std::string color = ReportFieldText(qryAttendance, "Team_Color");
  const int32_t leaderID = ReportFieldInt(qryAttendance, "Leader_ID");
  std::string group, groupedBy;
  switch (groupBy) {
    case awd::gbNone:
      group = clubNameCheckComboBox->Text().empty() ? static_cast<const std::string&>(clubNameCheckComboBox->EmptyText)
                                                    : CommaBlank(clubNameCheckComboBox->Text());
      break;
    case awd::gbClub: group = club; break;
    case awd::gbClubTeamColor:
      group = club;
      groupedBy = color == "None" ? " <no team color> " : color + " Team";
      break;
    case awd::gbClubTeamName: {
      group = club;
      const std::string team = ReportFieldText(qryAttendance, "Team_Name");
      groupedBy = team.empty() ? "<no team name>" : team;
      break;
    }
    case awd::gbGrade: group = gradeCaption; break;
    case awd::gbGradeTeamColor:
      group = gradeCaption;
      groupedBy = color == "None" ? "<no team color>" : color + " Team";
      break;
    case awd::gbGradeLeader: {
      group = gradeCaption;
      const std::string leader = GetPersonMailingName(leaderID);
      groupedBy = leader.empty() ? "<no leader assigned>" : leader;
      break;
    }
    case awd::gbLeader:
      group = leaderID > 0 ? "Leader: " + GetPersonMailingName(leaderID) : std::string("<no leader assigned>");
      break;
    default: break;
  }
  Band.Find("ppLabelGroup")->Caption = group;
  Band.Find("ppLabelGroupedBy")->Caption = groupedBy;
}

void TReportAttendanceWorksheet::ppDetailBandBeforePrint(TReportBand& Band, TReportContext& Ctx) {
  if (Ctx.Pass != FShadingPass) {
    FShadingPass = Ctx.Pass;
    ResetShading();
  }
  Band.Find("ppShapeShading")->Visible = NextBandShaded();
  const int32_t person = ReportFieldInt(qryAttendance, "Person_ID");
  if (cxCheckBoxDues->Checked()) {
    TMainWindowRoutines* main = FormMain();
    Band.Find("ppLabelDuesSummary")->Caption =
        main != nullptr ? main->GetStringTextSummaryOfDues(person, FClubYear) : std::string();
  }
  const bool club = cxCheckBoxClubAttend->Checked(), church = cxCheckBoxChurchAttend->Checked();
  if (!club && !church) return;
  // Each weekly row fills the column of its own date; a date without a
  // column shows nowhere, a column without a row stays an empty box.
  const auto rows = FWeeks.find({person, ReportFieldText(qryAttendance, "Club_Name")});
  if (rows == FWeeks.end()) return;
  const auto mark = [&Band](const char* aBox, int aColumn, int aOn, int aExcused) {
    if (TReportItem* box = Band.Find(awd::ColumnName(aBox, aColumn))) {
      box->Checked = aOn == 1;
      box->Data = aExcused == 1;
    }
  };
  for (const auto& [day, week] : rows->second) {
    const auto column = FColumns.find(day);
    if (column == FColumns.end()) continue;
    if (club) mark("ppBoxClub", column->second, week.Attend, week.AttendExcused);
    if (church) mark("ppBoxChurch", column->second, week.Church, week.ChurchExcused);
  }
}

void TReportAttendanceWorksheet::qryAttendanceCalcFields(TDataSet* DataSet) {
  const std::string preferred = ReportFieldText(DataSet, "Preferred_Name"), last = ReportFieldText(DataSet, "Last_Name");
  std::string name = SortByFirstName ? preferred + " " + last : last + ", " + preferred;
  if (ReportFieldText(DataSet, "Registration_Current") != "Yes") name += " ~";
  DataSet->FieldByName("vMemberReportName")->SetAsString(name);
  // The leader's number in six characters, after the grade.
  std::string leader = std::to_string(ReportFieldInt(DataSet, "Leader_ID"));
  if (leader.size() < 6) leader = std::string(6 - leader.size(), ' ') + leader;
  DataSet->FieldByName("Grade_Leader")->SetAsString(ReportFieldText(DataSet, "Grade") + leader);
}

}  // namespace ks
