#include "app/reports/visitor_report.h"

#include <algorithm>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/main/attendance_counts.h"
#include "app/main/club_calendar_routines.h"
#include "app/members/list_fields.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/formatsettings.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

std::string VisitorText(TDataSet* aDataSet, const char* aName) {
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}

// The text a check combo shows: its checked items, else its empty text.
std::string VisitorShownText(const TCheckComboBox* aCombo) {
  return aCombo->Text().empty() ? std::string(aCombo->EmptyText) : aCombo->Text();
}

std::string VisitorCommaSpaced(const std::string& aText) {
  std::string out;
  for (char c : aText) {
    out += c;
    if (c == ',') out += ' ';
  }
  return out;
}

// The columns of both list forms, so that the fields stay the same.
constexpr const char* kVisitorColumns =
    "select V.Visitor_ID, V.Person_ID as Visitor_Person_ID, V.Visitor_Name, V.Brought_By_ID, V.Brought_By_Name, "
    "V.Date_Visited, V.Club_Visited, P.Person_ID, P.Household_ID, P.Filing_Name, P.Last_Name, P.Preferred_Name, "
    "P.Member_Type, P.Grade, P.Birth_Date, P.Code, R.Club_Name, R.Club_Year, R.Team_Name, R.Team_Color, "
    "'NoGroup' as NoGroup from Visitor V ";

// The order of each grouping, before the names.
const char* const kVisitorGroupOrders[] = {
    "order by NoGroup", "order by Date_Visited", "order by R.Club_Name", "order by Date_Visited, R.Club_Name",
    "order by Date_Visited, R.Club_Name, R.Team_Color", "order by Date_Visited, R.Club_Name, R.Team_Name"};

// The groups each grouping keeps, besides Brought_By_ID.
const std::vector<std::string> kVisitorKeptGroups[] = {{"NoGroup"},
                                                {"Date_Visited"},
                                                {"Club_Name"},
                                                {"Date_Visited", "Club_Name"},
                                                {"Date_Visited", "Club_Name", "Team_Color"},
                                                {"Date_Visited", "Club_Name", "Team_Name"}};

}  // namespace

TReportVisitorList::~TReportVisitorList() {
  for (ksdb::TKSDBQuery* q : {qryVisits, qryVisitor, qrySummary, Query1})
    if (q != nullptr) q->Close();
}

void TReportVisitorList::SetupReport() {
  clubNameDBFieldName = "R.Club_Name";
  teamNameDBFieldName = "R.Team_Name";
  memberTypeDBFieldName = "P.Member_Type";
  memberCodeDBFieldName = "P.Code";
  qryVisitor->OnCalcFields = [this](TDataSet* d) { qryVisitorCalcFields(d); };
  qryVisits->OnCalcFields = [this](TDataSet* d) { qryVisitsCalcFields(d); };
  EnableDateControls();
  // The layouts as designed; each run starts from a copy.
  FDesign = VisitorListLayout(qryVisitor, qryVisits);
  FSummaryDesign = VisitorSummaryLayout(qrySummary);
}

void TReportVisitorList::FillCriteriaLists() {
  TReportDataEntryAncestor::FillCriteriaLists();
  FillComboWithClubYears(cxComboBoxClubYear);
  FillDateCombos();
}

void TReportVisitorList::FillDateCombos() {
  FillComboWithClubDates(cxComboBoxFromDate, CurrentClubYear());
  cxComboBoxToDate->Items = cxComboBoxFromDate->Items;
  cxComboBoxToDate->SetItemIndex(cxComboBoxFromDate->ItemIndex());
}

void TReportVisitorList::FormShow(TPersistent*) {
  const int year = cxComboBoxClubYear->Items.IndexOf(CurrentClubYear());
  if (year != cxComboBoxClubYear->ItemIndex()) cxComboBoxClubYear->SetItemIndex(year);
  const std::string date = DateToStr(CurrentClubDate());
  cxComboBoxFromDate->SetItemIndex(cxComboBoxFromDate->Items.IndexOf(date));
  cxComboBoxToDate->SetItemIndex(cxComboBoxToDate->Items.IndexOf(date));
  EnableDateControls();
  cxRadioGroupReportTypePropertiesEditValueChanged(cxRadioGroupReportType);
}

void TReportVisitorList::cxComboBoxClubYearPropertiesEditValueChanged(TPersistent*) {
  FillDateCombos();
  if (!cxComboBoxClubYear->Text().empty()) FillClubNamesForYear(cxComboBoxClubYear->Text());
}

void TReportVisitorList::cxRadioButtonClick(TPersistent*) { EnableDateControls(); }

void TReportVisitorList::EnableDateControls() {
  const bool year = cxRadioButtonClubYear->Checked();
  cxComboBoxClubYear->SetEnabled(year);
  for (TControl* c : std::initializer_list<TControl*>{lblFromDate, cxComboBoxFromDate, lblToDate, cxComboBoxToDate})
    c->SetEnabled(!year);
}

void TReportVisitorList::cxRadioGroupReportTypePropertiesEditValueChanged(TPersistent*) {
  const int type = ReportType();
  if (type == 1) cxLabel1->SetCaption("The \"Brought By\" Member's");
  if (type == 2) {
    cxLabel1->SetCaption("The Visiting Member's");
    cxRadioGroupGroupBy->SetItemIndex(gbNone);
  }
  cxRadioGroupGroupBy->SetEnabled(type == 1);
  const bool members = type != 3;
  for (TControl* c : std::initializer_list<TControl*>{cxRadioGroupSortBy, clubNameLabel, clubNameCheckComboBox,
                                                      teamNameLabel, teamNameCheckComboBox, memberTypeLabel,
                                                      memberTypeComboBox, memberCodeLabel, memberCodeText, cxLabel1})
    c->SetEnabled(members);
}

int TReportVisitorList::Grouping() const {
  return FType == 1 ? std::clamp(cxRadioGroupGroupBy->ItemIndex(), 0, 5) : static_cast<int>(gbNone);
}

TDateTime TReportVisitorList::ReadDate(TComboBox* aCombo) {
  TDateTime d = 0;
  const std::string text = Trim(aCombo->Text());
  if (!TryStrToDate(text, d, DefaultFormatSettings())) {
    if (aCombo->CanFocus()) aCombo->SetFocus();
    throw EDBEditError(aCombo->Text() + " is not a valid date.");
  }
  return d;
}

void TReportVisitorList::ReadPeriod() {
  FYearMode = cxRadioButtonClubYear->Checked();
  FYear = cxComboBoxClubYear->Text();
  if (FYearMode) {
    FFrom = TClubCalendarRoutines::GetFirstDateInClubYear(FYear);
    FTo = TClubCalendarRoutines::GetLastDateInClubYear(FYear);
    FRoleYear = FYear;
    return;
  }
  FFrom = ReadDate(cxComboBoxFromDate);
  // An empty to date runs to the end of the year chosen in the year combo.
  FTo = Trim(cxComboBoxToDate->Text()).empty() ? TClubCalendarRoutines::GetLastDateInClubYear(FYear)
                                               : ReadDate(cxComboBoxToDate);
  FRoleYear = GetClubYearEncompassingADate(FFrom);
}

void TReportVisitorList::PrepareReport() {
  FType = ReportType();
  ReadPeriod();
  if (FType == 3) {
    FLayout = FSummaryDesign;
    ResetShading();
    TReportBand& footer = FLayout.Groups.front().Footer;
    if (TReportItem* shape = footer.Find("ppShapeShadingSummary")) shape->Brush.Color = GetShadingColor();
    footer.BeforePrint = [this](TReportBand& band, TReportContext&) {
      if (TReportItem* shape = band.Find("ppShapeShadingSummary")) shape->Visible = NextBandShaded();
    };
    FLayout.AfterPrint = [this](TReportLayout&, TReportContext&) { qrySummary->Close(); };
  } else {
    // The design again, so that the groups one run removed are back.
    FLayout = FDesign;
    RemoveOtherGroups();
    TReportItem* visits = FLayout.FindItem("ppSubReportVisits");
    visits->SubReport->Detail.Find("ppDBTextVisitName")->DataField = FType == 1 ? "Visitor_Name" : "Brought_By_Name";
    ApplyShading(FLayout, "ppShapeShading");
    FLayout.PageHeader.BeforePrint = [this](TReportBand& band, TReportContext& ctx) {
      ppHeaderBand1BeforePrint(band, ctx);
    };
    FLayout.FindItem("ppLabelNote")->Caption =
        FType == 1 ? "Note: This Report Type 1 will include visitor names even if the visitor has been deleted."
                   : "Note: This Report Type 2 will not include the names of visitors who have been deleted.";
    FLayout.AfterPrint = [this](TReportLayout&, TReportContext&) {
      qryVisits->Close();
      qryVisitor->Close();
    };
  }
  TReportDataEntryAncestor::PrepareReport();
  if (FType != 3) {
    FLayout.FindItem("ppLabelCountCaption")->Caption = FType == 1 ? "Number of Members:" : "Number of Visitors:";
    FLayout.FindItem("ppLabelCount")->Caption = std::to_string(FRows);
    FLayout.FindItem("ppLabelVisitCount")->Caption =
        FType == 1 ? "Number of Visitors: " + std::to_string(FVisitCount) : std::string();
  }
}

void TReportVisitorList::RemoveOtherGroups() {
  const std::vector<std::string>& kept = kVisitorKeptGroups[Grouping()];
  for (const char* name : {"NoGroup", "Date_Visited", "Club_Name", "Team_Color", "Team_Name"})
    if (std::find(kept.begin(), kept.end(), name) == kept.end()) FLayout.RemoveGroup(name);
  // Headers shown per grouping: the team groupings leave the club header out.
  if (TReportGroup* club = FLayout.FindGroup("Club_Name"))
    club->Header.Visible = Grouping() == gbClub || Grouping() == gbDateClub;
}

void TReportVisitorList::BuildAndOpenQuery() {
  const bool firstName = cxRadioGroupSortBy->ItemIndex() == 0;
  SortByFirstName = firstName;
  if (FType == 3) {
    qrySummary->Close();
    qrySummary->SetSQL("select * from Visitor where Date_Visited >= :vFrom_Date and Date_Visited <= :vTo_Date "
                       "order by Date_Visited");
    qrySummary->ParamByName("vFrom_Date")->SetAsDate(FFrom);
    qrySummary->ParamByName("vTo_Date")->SetAsDate(FTo);
    qrySummary->Open();
    if (qrySummary->IsEmpty()) throw ENoRecordsToDisplayError("No records match the selection criteria.");
    return;
  }
  const std::string person = FType == 1 ? "V.Brought_By_ID" : "V.Person_ID";
  std::string sql = std::string(kVisitorColumns) + "left outer join Person P on (" + person +
                    " = P.Person_ID) inner join Role R on (R.Person_ID = " + person +
                    ") where V.Date_Visited >= :vFrom_Date and V.Date_Visited <= :vTo_Date and "
                    "R.Club_Year = :vRole_Year and R.IsPrimary = True " +
                    GetCriteriaWhereClause() + (FType == 1 ? " group by V.Brought_By_ID " : " group by P.Person_ID ") +
                    kVisitorGroupOrders[Grouping()] +
                    (firstName ? ", Preferred_Name, P.Last_Name" : ", Last_Name, P.Preferred_Name");
  qryVisits->Close();
  qryVisitor->Close();
  FGrades.clear();
  qryVisitor->SetSQL(sql);
  qryVisitor->ParamByName("vFrom_Date")->SetAsDate(FFrom);
  qryVisitor->ParamByName("vTo_Date")->SetAsDate(FTo);
  qryVisitor->ParamByName("vRole_Year")->SetAsString(FRoleYear);
  CreateListFields(*qryVisitor, {{"vMemberReportName", 60}}, {});
  qryVisitor->Open();
  FRows = qryVisitor->RecordCount();
  if (qryVisitor->IsEmpty()) throw ENoRecordsToDisplayError("No records match the selection criteria.");

  qryVisits->SetSQL(std::string("select V.* from Visitor V where ") +
                    (FType == 1 ? "V.Brought_By_ID = :Brought_By_ID " : "V.Person_ID = :Person_ID ") +
                    "and V.Date_Visited >= :vFrom_Date and V.Date_Visited <= :vTo_Date order by Date_Visited");
  qryVisits->ParamByName("vFrom_Date")->SetAsDate(FFrom);
  qryVisits->ParamByName("vTo_Date")->SetAsDate(FTo);
  CreateListFields(*qryVisits, {{"vGrade", 5}}, {});
  qryVisits->Open();
  FVisitCount = FType == 1 ? CountVisits() : 0;
}

int32_t TReportVisitorList::CountVisits() {
  Query1->Close();
  Query1->SetSQL("select count(*) as Visits from Visitor V, Person P, Role R where V.Brought_By_ID = P.Person_ID and "
                 "R.Person_ID = V.Brought_By_ID and V.Date_Visited >= :vFrom_Date and V.Date_Visited <= :vTo_Date "
                 "and R.Club_Year = :vRole_Year and R.IsPrimary = True " + GetCriteriaWhereClause());
  Query1->ParamByName("vFrom_Date")->SetAsDate(FFrom);
  Query1->ParamByName("vTo_Date")->SetAsDate(FTo);
  Query1->ParamByName("vRole_Year")->SetAsString(FRoleYear);
  Query1->Open();
  TField* f = Query1->FindField("Visits");
  const int32_t count = f == nullptr || f->IsNull() ? 0 : f->AsInteger();
  Query1->Close();
  return count;
}

std::string TReportVisitorList::ChurchText(const char* aField) const {
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (!admin.Active()) {
    admin.Open();
    admin.First();
  }
  return VisitorText(&admin, aField);
}

void TReportVisitorList::SetReportTitles() {
  const std::string from = DateToStr(FFrom), to = DateToStr(FTo);
  std::string subtitle;
  if (FType == 1) {
    const std::string type = memberTypeComboBox->Text();
    std::string words = type == "Clubber" ? "Clubbers " : type == "Leader" ? "Leaders " : "Clubbers and Leaders ";
    if (!Trim(memberCodeText->Text()).empty()) words += " Code " + memberCodeText->Text() + " ";
    subtitle = FYearMode ? words + "who brought visitors during the " + FYear + " Club Year"
                         : words + "who brought visitors from " + from + " to " + to;
  } else if (FType == 2) {
    subtitle = FYearMode ? "Visitors attending during the " + FYear + " Club Year"
                         : "Visitors attending from " + from + " to " + to;
  } else {
    subtitle = FYearMode ? "Number of Visitors during the " + FYear + " Club Year"
                         : "Number of Visitors from " + from + " to " + to;
  }
  FLayout.FindItem("ppLabelTitle")->Caption = FType == 3 ? "Visitor List Summary" : "Visitor List";
  FLayout.FindItem("ppLabelSubTitle")->Caption = subtitle;
  FLayout.FindItem("ppLabelChurchName")->Caption = ChurchText("Club_Name");
  FLayout.FindItem("ppLabelAddressLine1")->Caption = ChurchText("Address_Line1");
  FLayout.FindItem("ppLabelCityStatePostal")->Caption = ChurchText("City_State_Postal_Code");
  if (FType != 3)
    FLayout.FindItem("ppLabelSortedBy")->Caption =
        SortByFirstName ? "Sorted by First Name, Last Name " : "Sorted by Last Name, First Name ";
}

void TReportVisitorList::ppHeaderBand1BeforePrint(TReportBand& Band, TReportContext&) {
  const int grouping = Grouping();
  Band.Find("ppLabelClubs")->Caption = VisitorCommaSpaced(VisitorShownText(clubNameCheckComboBox));
  Band.Find("ppLabelTeams")->Caption = VisitorCommaSpaced(VisitorShownText(teamNameCheckComboBox));
  Band.Find("ppLabelGroupedBy")->Caption =
      grouping == gbNone ? std::string() : "Grouped by " + cxRadioGroupGroupBy->Items[grouping];
  const bool dateCaption = grouping != gbNone && grouping != gbClub;
  Band.Find("ppLabelDateCaption")->Visible = dateCaption;
  TReportItem* name = Band.Find("ppLabelNameCaption");
  TReportItem* visitor = Band.Find("ppLabelVisitorCaption");
  const bool flat = grouping == gbNone || grouping == gbDate;
  // Over the name column without club groups, at the club's place with
  // them; right of the "Date" caption while it shows.
  name->Left = dateCaption ? Inches(0.85) : flat ? Inches(0.05) : 0;
  if (FType == 1) {
    name->Caption = flat ? "Member Name" : "Club and Member Name";
    visitor->Caption = "Visitor Name";
  } else {
    name->Caption = "Visitor Name";
    visitor->Caption = "Brought By";
  }
}

void TReportVisitorList::qryVisitorCalcFields(TDataSet* DataSet) {
  const std::string preferred = VisitorText(DataSet, "Preferred_Name"), last = VisitorText(DataSet, "Last_Name");
  DataSet->FieldByName("vMemberReportName")
      ->SetAsString(SortByFirstName ? preferred + " " + last : last + ", " + preferred);
}

void TReportVisitorList::qryVisitsCalcFields(TDataSet* DataSet) {
  TField* person = DataSet->FindField(FType == 1 ? "Person_ID" : "Brought_By_ID");
  if (person == nullptr || person->IsNull()) return;
  // A member's grade is read once a run: he brought (or came) many times.
  const int32_t id = person->AsInteger();
  auto it = FGrades.find(id);
  if (it == FGrades.end()) it = FGrades.emplace(id, TAttendanceCounts::GetMemberGrade(id)).first;
  DataSet->FieldByName("vGrade")->SetAsString(it->second);
}

}  // namespace ks
