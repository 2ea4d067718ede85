#include "app/reports/leader_history_reports.h"

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/main/main_routines.h"
#include "app/members/list_fields.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

constexpr const char* kAllRoles = "(All Roles)";

std::string LeaderText(TDataSet* aDataSet, const char* aName) {
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}

int LeaderInteger(TDataSet* aDataSet, const char* aName) {
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? 0 : f->AsInteger();
}

// Every "," followed by a blank.
std::string LeaderCommaBlank(const std::string& aText) {
  std::string out;
  for (char c : aText) {
    out += c;
    if (c == ',') out += ' ';
  }
  return out;
}

void LeaderChurchTexts(TReportLayout& aLayout) {
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (!admin.Active()) return;
  aLayout.FindItem("ppLabelChurchName")->Caption = LeaderText(&admin, "Club_Name");
  aLayout.FindItem("ppLabelAddressLine1")->Caption = LeaderText(&admin, "Address_Line1");
  aLayout.FindItem("ppLabelCityStatePostal")->Caption = LeaderText(&admin, "City_State_Postal_Code");
}

const char* const kServiceOrders[] = {
    " order by Last_Name, First_Name, Yrs_of_Service, Service_Pin_Yrs",
    " order by Last_Name, First_Name, Service_Pin_Yrs, Yrs_of_Service",
    " order by Yrs_of_Service, Last_Name, First_Name, Service_Pin_Yrs",
    " order by Yrs_of_Service desc, Last_Name, First_Name, Service_Pin_Yrs",
    " order by Service_Pin_Yrs, Yrs_of_Service, Last_Name, First_Name",
    " order by Service_Pin_Yrs desc, Yrs_of_Service desc, Last_Name, First_Name",
};

const char* const kLeaderCaptions[] = {
    "Leader Name - Total Years Served - Service Pin Years", "Leader Name - Service Pin Years - Total Years Served",
    "Total Years Served - Leader Name - Service Pin Years", "Total Years Served - Leader Name - Service Pin Years",
    "Service Pin Years - Total Years Served - Leader Name", "Service Pin Years - Total Years Served - Leader Name",
};

}  // namespace

std::string LeaderServiceLine(int aSortChoice, const std::string& aName, int aTotal, int aPin) {
  const bool one = aTotal < 2;
  const std::string t = std::to_string(aTotal), p = std::to_string(aPin);
  switch (aSortChoice) {
    case 1:
      return aName + " - " + p + " Yr Pin - " + t + (one ? " Yr Total" : " Yrs Total");
    case 2:
    case 3:
      return t + (one ? " Yr Total" : " Yrs Total") + " - " + aName + " - " + p + " Yr Pin ";
    case 4:
    case 5:
      return p + " Yr Pin " + " - " + t + (one ? " Yr Total" : " Yrs Total ") + " - " + aName;
    default:
      return aName + " - " + t + (one ? " Yr Total - " : " Yrs Total - ") + p + " Yr Pin ";
  }
}

void TReportLeaderServiceHistory::SetupReport() {
  clubNameDBFieldName = "LS.Club_Name";
  statusDBFieldName = "P.Status";
  memberCodeDBFieldName = "P.Code";
}

void TReportLeaderServiceHistory::FillCriteriaLists() {
  TReportDataEntryAncestor::FillCriteriaLists();
  FillComboWithClubYears(cxComboBoxClubYear);
  FSyncingRoles = true;
  cxCheckComboBoxRole->Items.Clear();
  cxCheckComboBoxRole->Items.Add(kAllRoles);
  Query1->Close();
  Query1->SetSQL("select Leadership_Role from Gen_Leadership_Role order by Leadership_Role");
  Query1->Open();
  for (; !Query1->Eof(); Query1->Next()) cxCheckComboBoxRole->Items.Add(LeaderText(Query1, "Leadership_Role"));
  Query1->Close();
  cxCheckComboBoxRole->SetChecked(0, true);
  FSyncingRoles = false;
  FRoleChecks.assign(cxCheckComboBoxRole->Items.Count(), false);
  FRoleChecks[0] = true;
}

void TReportLeaderServiceHistory::FormShow(TPersistent*) {
  const int current = cxComboBoxClubYear->Items.IndexOf(CurrentClubYear());
  if (current >= 0) cxComboBoxClubYear->SetItemIndex(current);
  FRoleChecks.clear();
  for (int i = 0; i < cxCheckComboBoxRole->Items.Count(); ++i) FRoleChecks.push_back(cxCheckComboBoxRole->Checked(i));
  cxComboBoxClubYear->SetEnabled(SingleYear());
  EnableIncludeAllRecords();
}

void TReportLeaderServiceHistory::cxComboBoxClubYearPropertiesEditValueChanged(TPersistent*) {
  if (!cxComboBoxClubYear->Text().empty()) FillClubNamesForYear(cxComboBoxClubYear->Text());
}

void TReportLeaderServiceHistory::cxCheckComboBoxRolePropertiesEditValueChanged(TPersistent*) {
  if (FSyncingRoles) return;
  const int n = cxCheckComboBoxRole->Items.Count();
  FRoleChecks.resize(n, false);
  bool allNewly = false, roleNewly = false;
  for (int i = 0; i < n; ++i) {
    const bool now = cxCheckComboBoxRole->Checked(i);
    if (now && !FRoleChecks[i]) (i == 0 ? allNewly : roleNewly) = true;
  }
  FSyncingRoles = true;
  if (allNewly) {
    for (int i = 1; i < n; ++i)
      if (cxCheckComboBoxRole->Checked(i)) cxCheckComboBoxRole->SetChecked(i, false);
  } else if (roleNewly && n > 0 && cxCheckComboBoxRole->Checked(0)) {
    cxCheckComboBoxRole->SetChecked(0, false);
  }
  FSyncingRoles = false;
  for (int i = 0; i < n; ++i) FRoleChecks[i] = cxCheckComboBoxRole->Checked(i);
}

void TReportLeaderServiceHistory::EnableIncludeAllRecords() {
  cxCheckBoxIncludeAllRecords->SetEnabled(SingleYear() && Detailed());
}

void TReportLeaderServiceHistory::cxRadioButtonSingleClubYearClick(TPersistent*) {
  cxComboBoxClubYear->SetEnabled(true);
  EnableIncludeAllRecords();
}

void TReportLeaderServiceHistory::cxRadioButtonAllClubYearsClick(TPersistent*) {
  cxComboBoxClubYear->SetEnabled(false);
  cxCheckBoxIncludeAllRecords->SetEnabled(false);
  cxCheckBoxIncludeAllRecords->SetChecked(false);
}

void TReportLeaderServiceHistory::cxRadioGroupDetailClick(TPersistent*) { EnableIncludeAllRecords(); }

std::string TReportLeaderServiceHistory::RoleClause(const std::string& aField) const {
  if (cxCheckComboBoxRole->Text() == kAllRoles) return std::string();
  return BuildCheckComboAndInClause(cxCheckComboBoxRole, aField);
}

void TReportLeaderServiceHistory::PrepareReport() {
  FLayout = LeaderServiceHistoryLayout(qryLeader, qryService);
  FLayout.BeforePrint = [this](TReportLayout&, TReportContext&) { ppReportBeforePrint(); };
  FLayout.Detail.BeforePrint = [this](TReportBand& band, TReportContext&) { ppDetailBand1BeforePrint(band); };
  ppReportBeforePrint();
  TReportDataEntryAncestor::PrepareReport();
}

void TReportLeaderServiceHistory::BuildAndOpenQuery() {
  const int sort = std::clamp(cxRadioGroupSortBy->ItemIndex(), 0, 5);
  const bool single = SingleYear();
  const std::string year = cxComboBoxClubYear->Text();
  std::string sql =
      "select P.Person_ID, P.Household_ID, P.Title, P.First_Name, P.Last_Name, P.Nickname, P.Preferred_Name, "
      "P.Filing_Name, P.Mailing_Name, P.Gender, P.Member_Type, P.LIT, P.Status, P.Birth_Date, P.Code, "
      "P.Training_Completed, P.Approved, P.Yrs_of_Service, P.Service_Pin_Yrs, LS.Club_Name, LS.Club_Year, "
      "LS.Leadership_Role from Leader_Service LS left outer join Person P on P.Person_ID = LS.Person_ID "
      "where P.Person_ID is not null " +
      GetCriteriaWhereClause() + RoleClause("LS.Leadership_Role");
  if (single) sql += " and LS.Club_Year = :vClub_Year ";
  sql += std::string(" group by P.Person_ID") + kServiceOrders[sort];
  qryService->Close();
  qryLeader->Close();
  qryLeader->SetSQL(sql);
  if (single) qryLeader->ParamByName("vClub_Year")->SetAsString(year);
  qryLeader->Open();
  if (qryLeader->IsEmpty()) throw ENoRecordsToDisplayError("No records match the selection criteria.");

  std::string detail = "select * from Leader_Service where Person_ID = :Person_ID ";
  const bool oneYear = single && !cxCheckBoxIncludeAllRecords->Checked();
  if (oneYear) detail += " and Club_Year = :vClub_Year ";
  const std::string pin = Trim(cxComboBoxServicePin->Text());
  if (pin == "Yes") detail += " and Service_Pin = 1 ";
  else if (pin == "No") detail += " and Service_Pin = 0 ";
  detail += RoleClause("Leadership_Role") + " order by Person_ID, Club_Year";
  qryService->SetDataSource(dsLeader);
  qryService->SetSQL(detail);
  if (oneYear) qryService->ParamByName("vClub_Year")->SetAsString(year);
  qryService->Open();
}

void TReportLeaderServiceHistory::SetReportTitles() {
  FLayout.FindItem("ppLabelTitle")->Caption = "Leader Service History";
  std::string subtitle = memberStatusCheckComboBox->Text() + " Leaders";
  if (!Trim(memberCodeText->Text()).empty()) subtitle += " Code " + memberCodeText->Text();
  subtitle += SingleYear() ? " who served in " + cxComboBoxClubYear->Text() : std::string(" who served in any club year");
  FLayout.FindItem("ppLabelSubTitle")->Caption = LeaderCommaBlank(subtitle);
  FLayout.FindItem("ppLabelClubs")->Caption = LeaderCommaBlank(clubNameCheckComboBox->Text());
  FLayout.FindItem("ppLabelRoles")->Caption = LeaderCommaBlank(cxCheckComboBoxRole->Text());
  LeaderChurchTexts(FLayout);
}

void TReportLeaderServiceHistory::ppReportBeforePrint() {
  const bool detailed = Detailed();
  for (const char* name : {"ppSubReportService", "ppShapeShading", "ppLabelClubYear", "ppLabelClub", "ppLabelRole",
                           "ppLabelFrom", "ppLabelTo", "ppLabelYrs", "ppLabelPin", "ppLabelNote"})
    if (TReportItem* item = FLayout.FindItem(name)) item->Visible = detailed;
  if (TReportItem* sub = FLayout.FindItem("ppSubReportService"); sub != nullptr && sub->SubReport)
    if (TReportItem* pin = sub->SubReport->FindItem("ppDBCheckBoxPin")) pin->Visible = detailed;
  FLayout.PageHeader.Height = detailed ? Inches(1.125) : Inches(0.85);
  const int sort = std::clamp(cxRadioGroupSortBy->ItemIndex(), 0, 5);
  FLayout.FindItem("ppLabelLeaderCaption")->Caption =
      std::string(kLeaderCaptions[sort]) + (cxCheckBoxShowAttendanceRatio->Checked() ? " - Attendance" : "");
}

void TReportLeaderServiceHistory::ppDetailBand1BeforePrint(TReportBand& Band) {
  TReportItem* line = Band.Find("ppLabelLeader");
  if (line == nullptr) return;
  const int sort = std::clamp(cxRadioGroupSortBy->ItemIndex(), 0, 5);
  std::string text = LeaderServiceLine(sort, LeaderText(qryLeader, "Last_Name") + ", " + LeaderText(qryLeader, "Preferred_Name"),
                                       LeaderInteger(qryLeader, "Yrs_of_Service"), LeaderInteger(qryLeader, "Service_Pin_Yrs"));
  if (cxCheckBoxShowAttendanceRatio->Checked()) {
    std::string ratio;
    if (TMainWindowRoutines* main = FormMain()) {
      const int32_t person = LeaderInteger(qryLeader, "Person_ID");
      const std::string club = LeaderText(qryLeader, "LIT") == "Yes" ? main->GetPrimaryClubNameForMember(person)
                                                                     : LeaderText(qryLeader, "Club_Name");
      ratio = main->GetAttendanceRatioByClub(person, CurrentClubYear(), club);
    }
    text += " - " + ratio;
  }
  line->Caption = text;
}

// ---- the training history

void TReportLeaderTrainingHistory::cxRadioGroupSortByPropertiesEditValueChanged(TPersistent*) {
  SortByFirstName = cxRadioGroupSortBy->ItemIndex() == 0;
}

void TReportLeaderTrainingHistory::PrepareReport() {
  FLayout = LeaderTrainingHistoryLayout(qryLeader, qryTraining);
  TReportDataEntryAncestor::PrepareReport();
}

void TReportLeaderTrainingHistory::BuildAndOpenQuery() {
  const bool firstName = cxRadioGroupSortBy->ItemIndex() == 0;
  SortByFirstName = firstName;
  // One row per leader under either order: a leader with roles in two
  // clubs is listed once, with his training.
  const std::string sql =
      "select P.Person_ID, P.Household_ID, P.Title, P.First_Name, P.Last_Name, P.Nickname, P.Preferred_Name, "
      "P.Filing_Name, P.Mailing_Name, P.Gender, P.Member_Type, P.Status, P.Birth_Date, P.Code, P.Training_Completed, "
      "P.Approved, R.Club_Name, R.Team_Name, R.Team_Color from Person P, Role R "
      "where R.Person_ID = P.Person_ID and R.Club_Year = :vClub_Year and R.Role_Name <> 'Clubber' " +
      GetCriteriaWhereClause() + " group by P.Person_ID" +
      (firstName ? " order by Preferred_Name, Last_Name" : " order by Last_Name, Preferred_Name");
  qryTraining->Close();
  qryLeader->Close();
  qryLeader->SetSQL(sql);
  qryLeader->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  qryLeader->OnCalcFields = [this](TDataSet* d) { qryLeaderCalcFields(d); };
  CreateListFields(*qryLeader, {{"vMemberReportName", 50}}, {});
  qryLeader->Open();
  if (qryLeader->IsEmpty()) throw ENoRecordsToDisplayError("No records match the selection criteria.");
  qryTraining->SetDataSource(dsLeader);
  qryTraining->SetSQL("select * from Leader_Training where Person_ID = :Person_ID");
  qryTraining->Open();
}

void TReportLeaderTrainingHistory::SetReportTitles() {
  FLayout.FindItem("ppLabelTitle")->Caption = "Leader Training History";
  std::string subtitle = LeaderCommaBlank(memberStatusCheckComboBox->Text());
  if (!Trim(memberCodeText->Text()).empty()) subtitle += " Code " + memberCodeText->Text() + " ";
  subtitle += " Leaders  as of " + DateToStr(static_cast<double>(static_cast<int64_t>(UiNow())));
  FLayout.FindItem("ppLabelSubTitle")->Caption = subtitle;
  FLayout.FindItem("ppLabelClubs")->Caption = LeaderCommaBlank(clubNameCheckComboBox->Text());
  LeaderChurchTexts(FLayout);
}

void TReportLeaderTrainingHistory::qryLeaderCalcFields(TDataSet* DataSet) {
  const std::string preferred = LeaderText(DataSet, "Preferred_Name"), last = LeaderText(DataSet, "Last_Name");
  DataSet->FieldByName("vMemberReportName")->SetAsString(SortByFirstName ? preferred + " " + last : last + ", " + preferred);
}

}  // namespace ks
