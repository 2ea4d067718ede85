#include "app/reports/mailing_labels_report.h"

#include "app/foundation/dm0.h"
#include "app/foundation/error_log.h"
#include "app/foundation/scratch_tables.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

std::string LabelText(TDataSet* aDataSet, const char* aName) {
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}

std::string CityLine(TDataSet* aRow) {
  return LabelText(aRow, "City") + ", " + LabelText(aRow, "State") + "  " + LabelText(aRow, "Postal_Code");
}

std::string MemoryTableName(const ksdb::TKSDBTable* t) { return "\"\\Memory\\" + t->TableName() + "\""; }

// The columns of the member rows, of person, household and role.
const char* const kMemberColumns =
    "select P.Household_ID as PersonHouseholdID, P.Nickname, P.Mailing_Name as ClubberMailingName, P.Member_Type, "
    "P.Status as PersonStatus, R.Club_Name, P.Code, R.Team_Name, H.Household_ID as HouseholdHouseholdID, "
    "H.Mailing_Name as HouseholdMailingName, ";
const char* const kHouseholdColumns =
    "H.Parent_Name, H.Address_Line1, H.City, H.State, H.Postal_Code, H.Country, H.Status as HouseholdStatus "
    "from Person P, Household H, Role R where P.Household_ID = H.Household_ID and P.Person_ID = R.Person_ID and "
    "R.Club_Year = :vClub_Year and R.IsPrimary = True ";

const char* const kNoRecords = "No records match the selection criteria.";

}  // namespace

TReportMailingLabels::~TReportMailingLabels() {
  for (ksdb::TKSDBQuery* q : {qryMemoryTable, Query1, Query2, qrySpecificNames})
    if (q != nullptr) q->Close();
  FreeScratchTable(memTable);
}

void TReportMailingLabels::SetupReport() {
  clubNameDBFieldName = "R.Club_Name";
  teamNameDBFieldName = "R.Team_Name";
  statusDBFieldName = "P.Status";
  memberCodeDBFieldName = "P.Code";
  // Filled from the data: a saved position would name whoever stands there now.
  ExcludeFromSettings(cxCheckComboBox1);
  ExcludeFromSettings(cxDateEditFrom);
  UpdateSelectFromCaptions();
  // Named per window, so that two label windows keep their own rows.
  static int windows = 0;
  memTable = new ksdb::TKSDBTable(nullptr);
  memTable->SetDatabaseName(MemoryDatabaseName);
  memTable->SetTableName("memTableMailingLabels" + std::to_string(++windows));
  memTable->FieldDefs().Clear();
  memTable->IndexDefs().Clear();
  memTable->FieldDefs().Add("PrimaryKey_ID", ftAutoInc, 0, true);
  // As wide as a city line can be (city, state and postal code of 30
  // each): the label's box cuts what does not fit, the rows keep it whole.
  for (int i = 1; i <= 4; ++i) memTable->FieldDefs().Add("vLine" + std::to_string(i), ftString, 100);
  memTable->IndexDefs().Add("", "PrimaryKey_ID", TIndexOptions{ixPrimary});
  if (memTable->Exists()) memTable->DeleteTable();
  memTable->CreateTable(0, 1, 0, false, {}, {}, 4096, 512);
  memTable->Open();
  cxDateEditFrom->SetDate(CurrentClubDate());
}

void TReportMailingLabels::FillCriteriaLists() {
  TReportDataEntryAncestor::FillCriteriaLists();
  FillLabelNames();
}

bool TReportMailingLabels::CanPrintReport() {
  if (cxRadioButtonCriteria->Checked()) return true;
  return cxCheckComboBox1->Text() != "None selected" && !cxCheckComboBox1->CheckedItems().empty();
}

void TReportMailingLabels::FormShow(TPersistent*) {
  UncheckAllCheckComboItems(cxCheckComboBox1);
  UpdateLabelControls();
  EnablePrintButtons();
}

void TReportMailingLabels::cxRadioGroupFromPropertiesChange(TPersistent*) {
  UpdateSelectFromCaptions();
  FillLabelNames();
  if (SelectFrom() == sfHouseholds) cxCheckBoxAttendance->SetChecked(false);
  UpdateLabelControls();
  EnablePrintButtons();
}

void TReportMailingLabels::cxRadioButtonClick(TPersistent*) {
  UpdateLabelControls();
  EnablePrintButtons();
}

void TReportMailingLabels::cxCheckComboBox1PropertiesEditValueChanged(TPersistent*) { EnablePrintButtons(); }

void TReportMailingLabels::cxCheckBoxAbsentPropertiesEditValueChanged(TPersistent*) {
  const bool on = cxCheckBoxAttendance->Enabled() && cxCheckBoxAttendance->Checked();
  cxDateEditFrom->SetEnabled(on);
  cxComboBoxAttend->SetEnabled(on);
}

void TReportMailingLabels::cxCheckBox1PropertiesChange(TPersistent*) {
  cxCheckBox2->SetEnabled(cxCheckBox1->Checked());
  cxCheckBoxSkipBlankParent->SetEnabled(cxCheckBox1->Checked() && SelectFrom() == sfClubbers);
}

void TReportMailingLabels::UpdateSelectFromCaptions() {
  switch (SelectFrom()) {
    case sfHouseholds:
      cxRadioButtonCriteria->SetCaption("with at least one member in");
      memberStatusLabel->SetCaption("Household Status:");
      memberCodeLabel->SetCaption("Member Code:");
      break;
    case sfAllMembers:
      cxRadioButtonCriteria->SetCaption("who are a member of ...");
      memberStatusLabel->SetCaption("Member Status:");
      memberCodeLabel->SetCaption("Member Code:");
      break;
    case sfClubbers:
      cxRadioButtonCriteria->SetCaption("who are a member of ...");
      memberStatusLabel->SetCaption("Clubber Status:");
      memberCodeLabel->SetCaption("Clubber Code:");
      break;
    case sfLeaders:
      cxRadioButtonCriteria->SetCaption("who are a member of ...");
      memberStatusLabel->SetCaption("Leader Status:");
      memberCodeLabel->SetCaption("Leader Code:");
      break;
  }
}

void TReportMailingLabels::UpdateLabelControls() {
  const bool criteria = cxRadioButtonCriteria->Checked();
  const TSelectFrom from = SelectFrom();
  const bool member = from != sfHouseholds;
  for (TControl* c : std::initializer_list<TControl*>{clubNameLabel, clubNameCheckComboBox, teamNameLabel,
                                                       teamNameCheckComboBox, memberStatusLabel, memberStatusCheckComboBox})
    c->SetEnabled(criteria);
  cxCheckBoxExcludeLeaderOnlyHouseholds->SetEnabled(!member && criteria);
  for (TControl* c : std::initializer_list<TControl*>{memberCodeLabel, memberCodeText, memberCodeNoteLabel, cxCheckBoxAttendance})
    c->SetEnabled(member && criteria);
  cxCheckBoxAbsentPropertiesEditValueChanged(cxCheckBoxAttendance);
  const bool parent = from == sfAllMembers || from == sfClubbers;
  cxCheckBox1->SetChecked(parent);
  cxCheckBox1->SetEnabled(parent);
  cxCheckBox2->SetEnabled(cxCheckBox1->Checked());
  cxCheckBoxSkipBlankParent->SetEnabled(parent);
  cxCheckComboBox1->SetEnabled(ByNames());
}

void TReportMailingLabels::FillLabelNames() {
  const TSelectFrom from = SelectFrom();
  std::string sql = from == sfHouseholds ? "select Filing_Name from Household where Status in ('Active', 'Visitor')"
                                         : "select Filing_Name from Person where Status in ('Active', 'Visitor')";
  if (from == sfClubbers) sql += " and Member_Type = " + QuotedSqlText("Clubber");
  if (from == sfLeaders) sql += " and Member_Type = " + QuotedSqlText("Leader");
  qrySpecificNames->Close();
  qrySpecificNames->SetSQL(sql + " order by Filing_Name");
  qrySpecificNames->Open();
  cxCheckComboBox1->Items.Clear();
  for (; !qrySpecificNames->Eof(); qrySpecificNames->Next())
    cxCheckComboBox1->Items.Add(LabelText(qrySpecificNames, "Filing_Name"));
  qrySpecificNames->Close();
  cxCheckComboBox1->SetText("");
  UncheckAllCheckComboItems(cxCheckComboBox1);
}

void TReportMailingLabels::PrepareReport() {
  FSkip = static_cast<int>(cxSpinEditSkip->Value());
  FLayout = MailingLabelsLayout(qryMemoryTable, cxSpinEditTopMarginAdj->Value());
  TReportDataEntryAncestor::PrepareReport();
  FillLabelRows();
  OpenLabelRows();
}

void TReportMailingLabels::BuildAndOpenQuery() {
  Query1->Close();
  Query2->Close();
  FBuilt = nullptr;
  if (ByNames())
    BuildByNames();
  else if (SelectFrom() != sfHouseholds && cxCheckBoxAttendance->Checked())
    BuildByAttendance();
  else if (SelectFrom() != sfHouseholds)
    BuildMembers();
  else
    BuildHouseholds();
}

std::string TReportMailingLabels::MemberTypeCondition() const {
  switch (SelectFrom()) {
    case sfClubbers: return " and P.Member_Type = " + QuotedSqlText("Clubber");
    case sfLeaders: return " and P.Member_Type = " + QuotedSqlText("Leader");
    default: return std::string();
  }
}

std::string TReportMailingLabels::MemberStatement() const {
  return std::string(kMemberColumns) + "H.Filing_Name, " + kHouseholdColumns;
}

std::string TReportMailingLabels::HouseholdMemberCriteria() const {
  std::string s = BuildCheckComboAndInClause(clubNameCheckComboBox, "R.Club_Name") +
                  BuildCheckComboAndInClause(teamNameCheckComboBox, "R.Team_Name") +
                  BuildCheckComboAndInClause(memberStatusCheckComboBox, "P.Status");
  if (memberStatusCheckComboBox->CheckedItems().empty()) s += " and P.Status <> 'Archived'";
  return s;
}

void TReportMailingLabels::BuildHouseholds() {
  std::string sql =
      "select H.Household_ID as HouseholdHouseholdID, H.Filing_Name, H.Mailing_Name as HouseholdMailingName, "
      "H.Address_Line1, H.City, H.State, H.Postal_Code, H.Country, H.Status as HouseholdStatus from Household H "
      "where H.Household_ID in (select P.Household_ID from Person P, Role R where P.Person_ID = R.Person_ID and "
      "R.Club_Year = :vClub_Year and R.IsPrimary = True " +
      HouseholdMemberCriteria();
  if (cxCheckBoxExcludeLeaderOnlyHouseholds->Checked()) sql += " and P.Member_Type = " + QuotedSqlText("Clubber");
  sql += ") ";
  if (SkipBlankAddress()) sql += " and H.Address_Line1 <> " + QuotedSqlText("");
  // Checked statuses hold for the household itself too.
  sql += BuildCheckComboAndInClause(memberStatusCheckComboBox, "H.Status");
  Query2->SetSQL(sql + " order by HouseholdMailingName");
  Query2->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  Query2->Open();
  FBuilt = Query2;
  if (Query2->IsEmpty())
    throw ENoRecordsToDisplayError(
        "No records match the selection criteria.  Remember that the \"Do not printa label if the Address Line is "
        "blank\" checkbox may be relevant.");
}

void TReportMailingLabels::BuildMembers() {
  std::string sql = MemberStatement() + MemberTypeCondition() + GetCriteriaWhereClause();
  if (SkipBlankParent() && SelectFrom() == sfClubbers) sql += " and H.Parent_Name <> " + QuotedSqlText("");
  if (SkipBlankAddress()) sql += " and H.Address_Line1 <> " + QuotedSqlText("");
  Query1->SetSQL(sql + " order by HouseholdMailingName, ClubberMailingName");
  Query1->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  Query1->Open();
  FBuilt = Query1;
  if (Query1->IsEmpty()) throw ENoRecordsToDisplayError(kNoRecords);
}

void TReportMailingLabels::BuildByAttendance() {
  std::string sql = MemberStatement() + MemberTypeCondition() + GetCriteriaWhereClause();
  switch (cxComboBoxAttend->ItemIndex()) {
    case 0: sql += " and P.Person_ID in (select Person_ID from Person_Session where Session_Date = :vDate and Attend = 0)"; break;
    case 1: sql += " and P.Person_ID in (select Person_ID from Person_Session where Session_Date = :vDate and Attend = 1)"; break;
    case 2: sql += " and P.Last_Attend = :vDate"; break;
    default: sql += " and P.Last_Attend < :vDate"; break;
  }
  if (SkipBlankParent()) sql += " and H.Parent_Name <> " + QuotedSqlText("");
  if (SkipBlankAddress()) sql += " and H.Address_Line1 <> " + QuotedSqlText("");
  Query1->SetSQL(sql + " order by Filing_Name, ClubberMailingName");
  Query1->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  Query1->ParamByName("vDate")->SetAsDate(static_cast<double>(static_cast<int64_t>(cxDateEditFrom->Date())));
  Query1->Open();
  FBuilt = Query1;
  if (Query1->IsEmpty())
    throw ENoRecordsToDisplayError(SkipBlankAddress() ? std::string(kNoRecords) +
                                                            "\n\nNote that you have indicated you want to skip printing "
                                                            "any labels where the Address line is blank."
                                                      : std::string(kNoRecords));
}

void TReportMailingLabels::BuildByNames() {
  std::string names;
  for (const std::string& n : cxCheckComboBox1->CheckedItems()) names += (names.empty() ? "" : ", ") + QuotedSqlText(n);
  std::string sql;
  if (SelectFrom() == sfHouseholds) {
    sql = "select H.Household_ID as HouseholdHouseholdID, H.Filing_Name, H.Mailing_Name as HouseholdMailingName, "
          "H.Address_Line1, H.City, H.State, H.Postal_Code, H.Country, H.Status as HouseholdStatus from Household H "
          "where H.Filing_Name in (" + (names.empty() ? QuotedSqlText("") : names) +
          ") and H.Household_ID in (select P.Household_ID from Person P, Role R where P.Person_ID = R.Person_ID and "
          "R.Club_Year = :vClub_Year and R.IsPrimary = True) ";
  } else {
    sql = std::string(kMemberColumns) + "P.Filing_Name, " + kHouseholdColumns + MemberTypeCondition() +
          " and P.Filing_Name in (" + (names.empty() ? QuotedSqlText("") : names) + ") ";
    if (SkipBlankParent()) sql += " and H.Parent_Name <> " + QuotedSqlText("");
  }
  if (SkipBlankAddress()) sql += " and H.Address_Line1 <> " + QuotedSqlText("");
  Query1->SetSQL(sql + " order by Filing_Name");
  Query1->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  Query1->Open();
  FBuilt = Query1;
  if (!Query1->IsEmpty()) return;
  if (SkipBlankAddress() && !names.empty())
    throw ENoRecordsToDisplayError(
        "The selected name has a blank address and you have indicated you do not wantto print labels if the address "
        "line is blank.");
  throw ENoRecordsToDisplayError("There are no names selected.");
}

std::array<std::string, 4> TReportMailingLabels::LabelLines(TDataSet* aRow) const {
  const std::string address = LabelText(aRow, "Address_Line1");
  TSelectFrom from = SelectFrom();
  if (from == sfHouseholds) return {LabelText(aRow, "HouseholdMailingName"), address, CityLine(aRow), ""};
  if (from == sfAllMembers) {
    const std::string type = LabelText(aRow, "Member_Type");
    if (type == "Clubber") from = sfClubbers;
    else if (type == "Leader") from = sfLeaders;
    else return {"", "", "", ""};
  }
  const std::string name = LabelText(aRow, "ClubberMailingName");
  if (from == sfClubbers && cxCheckBox1->Checked()) {
    const std::string parent = LabelText(aRow, "Parent_Name");
    return {name, cxCheckBox2->Checked() ? "c/o " + parent : parent, address, CityLine(aRow)};
  }
  return {name, address, CityLine(aRow), ""};
}

void TReportMailingLabels::FillLabelRows() {
  memTable->Open();
  memTable->First();
  while (!memTable->IsEmpty()) memTable->Delete();
  for (int i = 0; i < FSkip; ++i) {
    memTable->Append();
    for (int l = 1; l <= 4; ++l) memTable->FieldByName("vLine" + std::to_string(l))->SetAsString("");
    memTable->Post();
  }
  if (FBuilt == nullptr) return;
  for (FBuilt->First(); !FBuilt->Eof(); FBuilt->Next()) {
    const std::array<std::string, 4> lines = LabelLines(FBuilt);
    memTable->Append();
    for (int l = 0; l < 4; ++l) memTable->FieldByName("vLine" + std::to_string(l + 1))->SetAsString(lines[static_cast<size_t>(l)]);
    memTable->Post();
  }
}

void TReportMailingLabels::OpenLabelRows() {
  qryMemoryTable->Close();
  qryMemoryTable->SetSQL("select * from " + MemoryTableName(memTable) + " order by PrimaryKey_ID");
  qryMemoryTable->Open();
  memTable->Close();
}

}  // namespace ks
