#include "app/reports/household_list_reports.h"

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_tables.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/member_lookups.h"
#include "app/members/list_fields.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

constexpr const char* kAllChurches = "(All Churches)";
constexpr const char* kBlankChurch = "(blank)";

std::string HouseholdListText(TDataSet* aDataSet, const char* aName) {
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}

// The option's confidential text at the top and bottom of every page;
// nothing when it is empty.
void SetHouseholdListConfidentialCaptions(TReportLayout& aLayout) {
  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  TField* f = option.FindField("Report_Confidential_Text");
  const std::string text = f == nullptr || f->IsNull() ? std::string() : Trim(f->AsString());
  for (const char* name : {"ppLabelConfidentialTop", "ppLabelConfidentialBottom"})
    if (TReportItem* item = aLayout.FindItem(name)) {
      item->Caption = text;
      item->Visible = !text.empty();
    }
}

void HouseholdChurchTexts(TReportLayout& aLayout) {
  ksdb::TKSDBTable& admin = *DM1()->tblAdministration;
  if (!admin.Active()) return;
  aLayout.FindItem("ppLabelChurchName")->Caption = HouseholdListText(&admin, "Club_Name");
  aLayout.FindItem("ppLabelAddressLine1")->Caption = HouseholdListText(&admin, "Address_Line1");
  aLayout.FindItem("ppLabelCityStatePostal")->Caption = HouseholdListText(&admin, "City_State_Postal_Code");
}

}  // namespace

void TReportHouseholdList::SetupReport() {
  cxComboBoxChurchName->Items.Clear();
  cxComboBoxChurchName->Items.Add(kAllChurches);
  cxComboBoxChurchName->Items.Add(kBlankChurch);
  qryChurch->Close();
  qryChurch->SetSQL("select Church_Name from Gen_Church_Name");
  qryChurch->Open();
  for (; !qryChurch->Eof(); qryChurch->Next()) cxComboBoxChurchName->Items.Add(HouseholdListText(qryChurch, "Church_Name"));
  qryChurch->Close();
  cboStatus->SetItemIndex(cboStatus->Items.IndexOf("Active"));
  cxComboBoxChurchName->SetItemIndex(0);
}

void TReportHouseholdList::PrepareReport() {
  FLayout = HouseholdListLayout(tblHousehold, qryPerson, qryCommunication);
  SetHouseholdListConfidentialCaptions(FLayout);
  TReportDataEntryAncestor::PrepareReport();
}

void TReportHouseholdList::BuildAndOpenQuery() {
  std::string filter = "Status = " + QuotedSqlText(cboStatus->Text());
  const std::string church = cxComboBoxChurchName->Text();
  if (church != kAllChurches && !church.empty())
    filter += " and Church_Name = " + QuotedSqlText(church == kBlankChurch ? std::string() : church);
  qryPerson->Close();
  qryCommunication->Close();
  tblHousehold->Close();
  tblHousehold->OnCalcFields = [this](TDataSet* d) { tblHouseholdCalcFields(d); };
  CreateListFields(*tblHousehold, {{"vCityStateZip", 100}, {"vHouseholdReportName", 70}}, {});
  tblHousehold->SetFilter(filter);
  tblHousehold->SetFilteredValue(true);
  tblHousehold->Open();
  qryPerson->SetSQL(
      "select P.Person_ID, P.Household_ID, P.Title, P.First_Name, P.Middle_Name, P.Last_Name, P.Suffix, P.Nickname, "
      "P.Preferred_Name, P.Pronunciation, P.Filing_Name, P.Mailing_Name, P.Gender, P.Member_Type, P.Status, P.LIT, "
      "P.Birth_Date, P.Grade, P.Flag, P.Code, P.External_ID from Person P where P.Household_ID = :Household_ID");
  qryPerson->OnCalcFields = [this](TDataSet* d) { qryPersonCalcFields(d); };
  CreateListFields(*qryPerson,
                   {{"vMemberReportName", 60}, {"vStatusClubNameMemberType", 80}, {"vExternalID", 20}, {"vGrade", 20},
                    {"vAge", 12}, {"vDob", 8}, {"vBirthDate", 12}},
                   {});
  qryPerson->Open();
  qryCommunication->SetSQL(
      "select Type, Display_As, Contact_Person from Communication where Household_ID = :Household_ID and "
      "IsPrivate = False");
  qryCommunication->Open();
  if (tblHousehold->IsEmpty()) throw ENoRecordsToDisplayError("No records match the selection criteria.");
}

void TReportHouseholdList::SetReportTitles() {
  FLayout.FindItem("ppLabelTitle")->Caption = "Household List - Contact Information";
  FLayout.FindItem("ppLabelSubTitle")->Caption = tblHousehold->Filter();
  HouseholdChurchTexts(FLayout);
}

void TReportHouseholdList::tblHouseholdCalcFields(TDataSet* DataSet) {
  DataSet->FieldByName("vCityStateZip")->SetAsString(HouseholdListText(DataSet, "City") + ", " + HouseholdListText(DataSet, "State") +
                                                     " " + HouseholdListText(DataSet, "Postal_Code"));
  std::string name = HouseholdListText(DataSet, "Filing_Name");
  if (cxCheckBoxExternalID->Checked()) name += "  " + HouseholdListText(DataSet, "External_ID");
  DataSet->FieldByName("vHouseholdReportName")->SetAsString(name);
}

void TReportHouseholdList::qryPersonCalcFields(TDataSet* DataSet) {
  DataSet->FieldByName("vMemberReportName")
      ->SetAsString(HouseholdListText(DataSet, "Last_Name") + ", " + HouseholdListText(DataSet, "Preferred_Name"));
  TField* id = DataSet->FindField("Person_ID");
  const std::string club =
      id == nullptr || id->IsNull() ? std::string() : TClubCalendarRoutines::GetClubNameForClubber(id->AsInteger(), CurrentClubYear());
  DataSet->FieldByName("vStatusClubNameMemberType")
      ->SetAsString(HouseholdListText(DataSet, "Status") + " " + club + " " + HouseholdListText(DataSet, "Member_Type"));
  DataSet->FieldByName("vExternalID")
      ->SetAsString(cxCheckBoxExternalID->Checked() ? "ID: " + HouseholdListText(DataSet, "External_ID") : std::string());
  const std::string grade = HouseholdListText(DataSet, "Grade");
  DataSet->FieldByName("vGrade")->SetAsString(grade.empty() ? std::string() : "Grade: " + grade);
  TField* dob = DataSet->FindField("Birth_Date");
  const bool hasDob = dob != nullptr && !dob->IsNull() && dob->AsDateTime() != 0;
  const int choice = cxRadioGroupAge->ItemIndex();
  const bool show = hasDob && (choice == 1 || (choice == 0 && HouseholdListText(DataSet, "Member_Type") == "Clubber"));
  DataSet->FieldByName("vAge")->SetAsString(show ? "Age: " + IntToStr(TMemberLookups::Age(dob->AsDateTime())) : std::string());
  DataSet->FieldByName("vDob")->SetAsString(show ? std::string("dob: ") : std::string());
  DataSet->FieldByName("vBirthDate")->SetAsString(show ? DateToStr(dob->AsDateTime()) : std::string());
}

// ---- the household and member ID list

void TReportHouseholdIDList::SetupReport() {
  clubNameDBFieldName = "R.Club_Name";
  teamNameDBFieldName = "R.Team_Name";
  statusDBFieldName = "P.Status";
  memberCodeDBFieldName = "P.Code";
}

void TReportHouseholdIDList::FillCriteriaLists() {
  TReportDataEntryAncestor::FillCriteriaLists();
  FillComboWithClubDates(cxComboBoxClubDate, CurrentClubYear());
}

void TReportHouseholdIDList::FormShow(TPersistent*) {
  const int current = cxComboBoxClubDate->Items.IndexOf(DateToStr(CurrentClubDate()));
  if (current >= 0) cxComboBoxClubDate->SetItemIndex(current);
  cxCheckBoxIncludeMembersPresentPropertiesEditValueChanged(cxCheckBoxIncludeMembersPresent);
  if (clubNameCheckComboBox->Visible() && clubNameCheckComboBox->Enabled()) clubNameCheckComboBox->SetFocus();
}

void TReportHouseholdIDList::cxCheckBoxIncludeMembersPresentPropertiesEditValueChanged(TPersistent*) {
  cxComboBoxClubDate->SetEnabled(PresentOnly());
}

std::string TReportHouseholdIDList::SessionSelection() const {
  std::string s = "select distinct Person_ID from Person_Session where Club_Year = :vSessionYear " +
                  BuildCheckComboAndInClause(clubNameCheckComboBox, "Club_Name") +
                  BuildCheckComboAndInClause(teamNameCheckComboBox, "Team_Name");
  if (PresentOnly()) s += " and Attend = 1 and Session_Date = :vSessionDate ";
  return s;
}

void TReportHouseholdIDList::PrepareReport() {
  FLayout = HouseholdIDListLayout(tblHousehold, qryPerson);
  SetHouseholdListConfidentialCaptions(FLayout);
  const int info = cxRadioButton1->Checked() ? 1 : cxRadioButton2->Checked() ? 2 : 3;
  if (TReportItem* sub = FLayout.FindItem("ppSubReportMembers"); sub != nullptr && sub->SubReport) {
    sub->SubReport->FindItem("ppLineSignature")->Visible = info == 1;
    sub->SubReport->FindItem("ppShapeSquare")->Visible = info == 2;
  }
  const bool shading = applyShadingCheckBox->Checked();
  FLayout.FindItem("ppShapeShading")->Brush.Color = GetShadingColor();
  FShadeNow = true;
  FLayout.BeforePrint = [this](TReportLayout&, TReportContext&) { FShadeNow = true; };
  FLayout.Detail.BeforePrint = [this, shading](TReportBand& band, TReportContext&) {
    if (TReportItem* shape = band.Find("ppShapeShading")) shape->Visible = shading && FShadeNow;
  };
  // Households alternate, starting with a shaded one.
  FLayout.Detail.AfterPrint = [this, shading](TReportBand&, TReportContext&) {
    if (shading) FShadeNow = !FShadeNow;
  };
  TReportDataEntryAncestor::PrepareReport();
}

void TReportHouseholdIDList::BuildAndOpenQuery() {
  const std::string year = CurrentClubYear();
  const std::string date = cxComboBoxClubDate->Text();
  const bool present = PresentOnly();
  std::string where = " P.Person_ID > 0 and P.Person_ID = R.Person_ID and R.Club_Year = :vClub_Year ";
  const std::string type = memberTypeComboBox->Text();
  if (type == "Clubber") where += " and R.Role_Name = 'Clubber' ";
  else if (type == "Leader") where += " and R.Role_Name <> 'Clubber' ";
  else where += " and R.IsPrimary = True ";
  where += BuildCheckComboAndInClause(clubNameCheckComboBox, "R.Club_Name") +
           BuildCheckComboAndInClause(teamNameCheckComboBox, "R.Team_Name") +
           BuildCheckComboAndInClause(memberStatusCheckComboBox, "P.Status");
  if (memberStatusCheckComboBox->CheckedItems().empty()) where += " and P.Status <> 'Archived' ";
  if (!Trim(memberCodeText->Text()).empty()) where += " and P.Code = " + QuotedSqlText(memberCodeText->Text()) + " ";
  // The members' statement runs once a household: their session rows
  // joined by the key, not a sub-select that reads every session row of
  // the year again for each household.
  std::string sessions = " and S.Person_ID = P.Person_ID and S.Club_Year = :vSessionYear " +
                         BuildCheckComboAndInClause(clubNameCheckComboBox, "S.Club_Name") +
                         BuildCheckComboAndInClause(teamNameCheckComboBox, "S.Team_Name");
  if (present) sessions += " and S.Attend = 1 and S.Session_Date = :vSessionDate ";
  const std::string selected = where + " and P.Person_ID in (" + SessionSelection() + ") ";
  auto bind = [&](ksdb::TKSDBQuery* q, bool withYear) {
    if (withYear) q->ParamByName("vClub_Year")->SetAsString(year);
    q->ParamByName("vSessionYear")->SetAsString(year);
    if (present) q->ParamByName("vSessionDate")->SetAsDate(StrToDate(date));
  };

  // Whether anyone is selected at all, then whether a member matches.
  Query1->Close();
  Query1->SetSQL(SessionSelection());
  bind(Query1, false);
  Query1->Open();
  const bool anyone = !Query1->IsEmpty();
  Query1->Close();
  if (!anyone)
    throw ENoRecordsToDisplayError(present ? "You have indicated you want to include only members who were present on " +
                                                 date + ". No members meeting the selection criteria were present on that date."
                                           : std::string("No records match the selection criteria."));
  Query1->SetSQL("select count(*) as N from Person P, Role R where " + selected);
  bind(Query1, true);
  Query1->Open();
  const bool matched = Query1->FieldByName("N")->AsInteger() > 0;
  Query1->Close();
  if (!matched) throw ENoRecordsToDisplayError("No records match the selection criteria.");

  qryPerson->Close();
  tblHousehold->Close();
  tblHousehold->Open();
  if (tblHousehold->IsEmpty()) throw ENoRecordsToDisplayError("No records match the selection criteria.");
  qryPerson->SetSQL(
      "select distinct P.Person_ID, P.Household_ID, P.Filing_Name, P.First_Name, P.Last_Name, P.Preferred_Name, "
      "P.Gender, P.Nickname, P.Member_Type, P.Status, P.External_ID, P.Birth_Date, P.Grade, P.Code, R.Club_Name, "
      "R.Team_Name from Person P, Role R, Person_Session S where P.Household_ID = :Household_ID and " + where +
      sessions + " order by Preferred_Name, Last_Name");
  qryPerson->OnCalcFields = [this](TDataSet* d) { qryPersonCalcFields(d); };
  CreateListFields(*qryPerson, {{"vMemberReportName", 60}}, {});
  bind(qryPerson, true);
  qryPerson->Open();
}

void TReportHouseholdIDList::qryPersonCalcFields(TDataSet* DataSet) {
  DataSet->FieldByName("vMemberReportName")
      ->SetAsString(HouseholdListText(DataSet, "Preferred_Name") + " " + HouseholdListText(DataSet, "Last_Name"));
}

void TReportHouseholdIDList::SetReportTitles() {
  FLayout.FindItem("ppLabelTitle")->Caption = "Household and Member ID List";
  const std::string type = memberTypeComboBox->Text();
  std::string subtitle = memberStatusCheckComboBox->Text() + " " + (type == "Clubbers and Leaders" ? type : type + "s");
  if (PresentOnly()) subtitle += " who were present on " + cxComboBoxClubDate->Text();
  if (!Trim(memberCodeText->Text()).empty()) subtitle = "Code: " + memberCodeText->Text() + "  " + subtitle;
  auto commaBlank = [](const std::string& aText) {
    std::string out;
    for (char c : aText) {
      out += c;
      if (c == ',') out += ' ';
    }
    return out;
  };
  FLayout.FindItem("ppLabelSubTitle")->Caption = commaBlank(subtitle);
  std::string clubs = clubNameCheckComboBox->Text();
  if (!teamNameCheckComboBox->CheckedItems().empty()) clubs += " - " + teamNameCheckComboBox->Text();
  FLayout.FindItem("ppLabelSubTitle2")->Caption = commaBlank(clubs);
  TReportItem* heading = FLayout.FindItem("ppLabelHeading");
  heading->Caption = cxTextEditColumnHeading->Text();
  heading->Visible = !cxRadioButton3->Checked();
  HouseholdChurchTexts(FLayout);
}

}  // namespace ks
