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
void SetConfidentialCaptions(TReportLayout& aLayout) {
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
  SetConfidentialCaptions(FLayout);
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

}  // namespace ks
