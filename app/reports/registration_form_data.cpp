// The registration form report's data: the households or leaders of a
// pre-filled run, their contact lines, the titles and the mailing labels.
#include <exception>
#include <set>
#include <utility>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/shared_tables.h"
#include "app/foundation/error_log.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/reports/registration_form_layouts.h"
#include "app/reports/registration_form_report.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

// Adds one label for each household of aSource that has none yet. Labels of earlier runs stay, so
// several print runs build up one set: with household 9 already listed, rows for 7, 7 and 9 add a
// single label for 7. The first row of a household supplies the mailing name.
void TReportRegistrationForm::AddLabelsFrom(TDataSet* aSource, const char* aMailingNameField) {
  ksdb::TKSDBTable& labels = *MemTableLabels;
  if (!labels.Active()) labels.Open();
  std::set<int> listed;
  // Seeds the set with the households already in the table, which is what prevents a second label
  // on a reprint.
  for (labels.First(); !labels.Eof(); labels.Next()) listed.insert(labels.FieldByName("Household_ID")->AsInteger());
  for (aSource->First(); !aSource->Eof(); aSource->Next()) {
    const int household = aSource->FieldByName("Household_ID")->AsInteger();
    // insert reports false in second when the ID was already present, so this one call both tests
    // and records the household.
    if (!listed.insert(household).second) continue;
    labels.Append();
    labels.FieldByName("Household_ID")->SetAsInteger(household);
    labels.FieldByName("HouseholdMailingName")->SetAsString(aSource->FieldByName(aMailingNameField)->AsString());
    for (const char* f : {"Address_Line1", "City", "State", "Postal_Code"})
      labels.FieldByName(f)->SetAsString(aSource->FieldByName(f)->AsString());
    labels.Post();
  }
  // Rewinds the source, which the loop left at its end, for whoever reads it next.
  aSource->First();
}

// Selects the households of a pre-filled clubber run, adds their labels and prepares the fee,
// clubber and medical statements for the whole set of them. Those three queries are left closed
// here with their text set. Throws when no household matches.
void TReportRegistrationForm::BuildAndOpenQuery() {
  qryHousehold->Close();
  // The text ends in "and"; both branches below must add a condition.
  std::string sql = "select * from Household where Status <> 'Graduated' and Status <> 'Archived' and ";
  if (cxRadioButtonAllHouseholds->Checked())
    sql += "Household_ID in " + CountedIdList("Household_ID");
  else
    sql += "Filing_Name in " + CheckedNamesList();
  qryHousehold->SetSQL(sql + " order by Filing_Name");
  qryHousehold->Open();
  AddLabelsFrom(qryHousehold, "Mailing_Name");
  // The clubbers, their medical lines and the fees of every printed
  // household are read once; each household's page filters them.
  std::string households;
  // Collects the IDs into a list for the statements below: households 3 and 8 give "(3,8)", and
  // none gives "(0)", which keeps the in clause valid.
  for (qryHousehold->First(); !qryHousehold->Eof(); qryHousehold->Next())
    households += (households.empty() ? "" : ",") + IntToStr(qryHousehold->FieldByName("Household_ID")->AsInteger());
  qryHousehold->First();
  households = "(" + (households.empty() ? std::string("0") : households) + ")";
  qryFees->Close();
  // Removes the filter of the last page printed, which would otherwise hide rows of the new run.
  qryFees->SetFilteredValue(false);
  if (cxCheckBoxDisplayFeeSummary->Checked()) {
    qryFees->SetSQL(
        "select F.Fee_ID, F.Household_ID, F.Person_ID, F.Fee_Category, F.Amount, P.First_Name from Fee F "
        "inner join Person P on P.Person_ID = F.Person_ID where F.Household_ID in " + households + " and "
        "F.Club_Year = :vClub_Year order by P.First_Name, F.Fee_Category");
    qryFees->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
    // Without a data source the query stands alone: it covers all the households at once and takes
    // its year from the line above, not from a master row.
    qryFees->SetDataSource(nullptr);
  }
  // The text does not vary between runs, so it is set once and an existing statement is kept.
  if (qryNeeds->SQL().Count() == 0)
    qryNeeds->SetSQL(
        "select Person_ID, Fee_Category from Fee where Club_Year = :vClub_Year and (Fee_Category = 'Book' or "
        "Fee_Category = 'Uniform')");
  if (qryHousehold->IsEmpty()) throw ENoRecordsToDisplayError("No households match the selection criteria.");
  qryClubber->Close();
  qryClubber->SetFilteredValue(false);
  // The inner join on Role limits the pages to clubbers with a "Clubber" role in the current club
  // year, and gives one row per such role, each with its own club name.
  qryClubber->SetSQL(
      "select P.Person_ID, P.Household_ID, P.Member_Type, P.Status, P.Filing_Name, P.First_Name, P.Middle_Name, "
      "P.Last_Name, P.Suffix, P.Nickname, P.Birth_Date, P.Grade, P.Gender, P.School_Name, P.Doctor_Name_Phone, "
      "P.Dentist_Name_Phone, P.Insurance_Info, P.Registration_Current, R.Club_Name from Person P inner join Role R "
      "on R.Person_ID = P.Person_ID where P.Household_ID in " + households + " and P.Member_Type = 'Clubber' and "
      "P.Status <> 'Graduated' and P.Status <> 'Archived' and R.Club_Year = :vClub_Year and "
      "R.Role_Name = 'Clubber' order by P.Household_ID, P.First_Name");
  qryClubber->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  qryClubberMedical->Close();
  qryClubberMedical->SetFilteredValue(false);
  // There is no join to Role here, so a clubber gives one row however many clubs he or she is in,
  // and is listed even without a role this year.
  qryClubberMedical->SetSQL(
      "select Person_ID, Household_ID, First_Name, Doctor_Name_Phone, Dentist_Name_Phone, Allergies, "
      "Medical_Information, Insurance_Info, Last_Td_Shot from Person where Household_ID in " + households + " and "
      "Member_Type = 'Clubber' and Status <> 'Graduated' and Status <> 'Archived' order by First_Name");
}

// Selects the leaders of a pre-filled leader run and gives the per-leader queries their text. The
// address columns come from the household, under the plain names that AddLabelsFrom reads. The
// inner join leaves out a leader who has no household row.
void TReportRegistrationForm::BuildLeaderQuery() {
  qryLeader->Close();
  std::string sql =
      "select P.*, H.Address_Line1, H.City, H.State, H.Postal_Code from Person P inner join Household H on "
      "H.Household_ID = P.Household_ID where P.Member_Type = 'Leader' and ";
  // The status test belongs to the first branch only; leaders checked by name are taken as chosen.
  if (cxRadioButtonAllHouseholds->Checked())
    sql += "P.Status <> 'Archived' and P.Person_ID in " + CountedIdList("Person_ID");
  else
    sql += "P.Filing_Name in " + CheckedNamesList();
  qryLeader->SetSQL(sql + " order by P.Filing_Name");
  qryLeader->Open();
  // The mailing name here is the leader's own. Where two leaders share a household, the one first
  // by filing name gives the label its name.
  AddLabelsFrom(qryLeader, "Mailing_Name");
  // In a leader run this query fetches a single household by its ID instead of driving the report;
  // BuildAndOpenQuery gives it back its list statement for a clubber run.
  qryHousehold->Close();
  qryHousehold->SetSQL("select * from Household where Household_ID = :vHousehold_ID");
  if (qryLeader->IsEmpty()) throw ENoRecordsToDisplayError("No Leaders match the selection criteria.");
  qryService->Close();
  qryService->SetSQL(
      "select * from Leader_Service where Person_ID = :vPerson_ID order by Club_Year desc, From_Date desc");
  qryTraining->Close();
  qryTraining->SetSQL(
      "select * from Leader_Training where Person_ID = :vPerson_ID order by Club_Year desc, Date_Completed desc");
}

// Rebuilds memCommunication with the contact lines of this run's households, then adds blank lines
// for the standard types a household lacks, so that the form has room to fill them in. The leader
// or household query must be open already, since its rows decide which households are copied.
void TReportRegistrationForm::PrepareCommunicationTable() {
  // Closed before the table is opened exclusively, which an open reader could prevent. The table
  // is then emptied and reopened in shared mode so that queries can read it again.
  qryContacts->Close();
  ksdb::TKSDBTable& mem = *memCommunication;
  mem.Close();
  mem.SetExclusive(true);
  mem.Open();
  mem.EmptyTable();
  mem.Close();
  mem.SetExclusive(false);
  mem.Open();
  TDataSet* driving = cxRadioButtonPrefilledFormForLeaders->Checked() ? static_cast<TDataSet*>(qryLeader)
                                                                       : static_cast<TDataSet*>(qryHousehold);
  // Only the households this run prints are copied.
  std::set<int> households;
  // The set removes repeats, so two leaders of one household have its contacts copied once.
  for (driving->First(); !driving->Eof(); driving->Next())
    households.insert(driving->FieldByName("Household_ID")->AsInteger());
  std::string ids;
  for (int id : households) ids += (ids.empty() ? "" : ",") + IntToStr(id);
  ksdb::TKSDBQuery source(nullptr);
  source.SetDatabaseName(RavirDatabaseName);
  source.SetSQL("select * from Communication where Household_ID in (" + (ids.empty() ? std::string("0") : ids) + ")");
  source.Open();
  std::set<std::pair<int, std::string>> present;
  for (; !source.Eof(); source.Next()) {
    // Remembers which types each household has; the loop over the standard types relies on it.
    present.insert({source.FieldByName("Household_ID")->AsInteger(), source.FieldByName("Type")->AsString()});
    mem.Append();
    for (const char* f : {"Household_ID", "Person_ID", "Contact_Person", "Type", "Category", "Display_As",
                          "IsPrimary", "IsPrivate", "Created", "Created_By", "Modified", "Modified_By"})
      if (TField* from = source.FindField(f)) mem.FieldByName(f)->SetValue(from->Value());
    mem.Post();
  }
  source.Close();
  static const struct {
    const char* Type;
    const char* Category;
  } standard[] = {{"Home Phone", "Phone"}, {"Work Phone", "Phone"}, {"Cell Phone", "Phone"}, {"Emergency", "Phone"},
                  {"E-mail", "E-mail"}};
  for (int household : households) {
    for (const auto& s : standard) {
      // The comparison is exact, so a type spelled or cased differently counts as absent. A
      // household with just a "Cell Phone" line gets four blank ones: home, work, emergency and
      // e-mail.
      if (present.count({household, s.Type}) != 0) continue;
      mem.Append();
      mem.FieldByName("Household_ID")->SetAsInteger(household);
      mem.FieldByName("Type")->SetAsString(s.Type);
      mem.FieldByName("Category")->SetAsString(s.Category);
      mem.FieldByName("Display_As")->SetAsString("");
      mem.FieldByName("Contact_Person")->SetAsString("");
      mem.FieldByName("IsPrivate")->SetAsBoolean(false);
      mem.Post();
    }
  }
  // The walk above left the driving query at its end; printing has to start from its first row.
  driving->First();
}

// The registration choice uses the default club name and a fixed title for the member type;
// otherwise both texts come from the edit boxes as typed. The subtitle is the same either way.
void TReportRegistrationForm::SetReportTitles() {
  const bool clubbers = FormMemberType() == "Clubber";
  if (cxRadioButtonRavirRegistration->Checked()) {
    ReportClubNameText = FDefaultClubName;
    ReportTitleText = clubbers ? "Clubber Registration" : "Leader Registration";
  } else {
    ReportClubNameText = cxTextEditReportClubName->Text();
    ReportTitleText = cxTextEditReportTitle->Text();
  }
  ReportSubtitleText = "Club Year: " + CurrentClubYear();
}

// Reads one text of this report by name. The result tells a row that does not exist from one that
// is merely empty, as aValue is empty in both cases; it is always overwritten, so no text of an
// earlier run remains.
bool TReportRegistrationForm::ReadReportText(const std::string& aName, std::string& aValue) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select Text_Value from Report_Text where ReportID = 200 and Text_Name = :vText_Name");
  q.ParamByName("vText_Name")->SetAsString(aName);
  q.Open();
  const bool found = !q.IsEmpty();
  aValue = found ? q.FieldByName("Text_Value")->AsString() : std::string();
  q.Close();
  return found;
}

// The instructions and terms of the chosen form.  A missing instructions
// row prints an empty area; missing terms are logged and shown, and the
// form still prints with an empty terms area.
void TReportRegistrationForm::ReadFormTexts() {
  const bool leaders = FormMemberType() == "Leader";
  const bool prefilled = PrefilledChosen();
  // Builds the row name from the two choices, for example "Instructions_Prefilled_Leader" or
  // "Instructions_Blank_Clubber". These must match the names stored in Report_Text.
  const std::string instructions = std::string("Instructions_") + (prefilled ? "Prefilled_" : "Blank_") +
                                   (leaders ? "Leader" : "Clubber");
  ReadReportText(instructions, InstructionsText);
  ReadReportText(leaders ? "OfficeUse_Text_Ldr" : "OfficeUse_Text", OfficeUseText);
  // Each member type reads only some of these three, so they are cleared first; otherwise a leader
  // form printed after a clubber form would still hold the medical text.
  MedicalAlternateText.clear();
  BackgroundCheckText.clear();
  ServiceOpportunitiesText.clear();
  if (leaders) {
    ReadReportText("InterestedIn_Text_Ldr", ServiceOpportunitiesText);
  } else {
    ReadReportText("Reg_Medical_Alternate_Text", MedicalAlternateText);
    ReadReportText("BackgroundCheck_Text", BackgroundCheckText);
  }
  const std::string terms = leaders ? "Terms_Conditions_Text_Ldr" : "Terms_Conditions_Text";
  if (!ReadReportText(terms, TermsText)) {
    const char* layout = leaders ? (prefilled ? "Prefilled Leaders" : "Blank Leader form")
                                 : (prefilled ? "Prefilled" : "Blank form");
    const std::string message = "DM1.tblReport_Text could not locate \"" + terms + "\"";
    // A failure to write the log is swallowed, so the user still sees the message and the form
    // still prints.
    try {
      WriteErrorLog(std::string("ReportRegistrationForm (") + layout + "): " + message);
    } catch (const std::exception&) {
    }
    ShowErrorMessage("Error: " + message + ". Contact Tech Support.");
  }
  ksdb::TKSDBTable& admin = OpenShared(DM1()->tblAdministration);
  // Picks up changes made elsewhere, but only in browse state, so that an edit in progress on the
  // shared table is not disturbed.
  if (admin.State() == dsBrowse) admin.Refresh();
  ChurchAddressText = admin.FieldByName("Address_Line1")->AsString();
  ChurchCityText = admin.FieldByName("City_State_Postal_Code")->AsString();
  // The header's mark stands in the footer too when the option holds none.
  ConfidentialText = Trim(OpenShared(DM1()->tblOption).FieldByName("Report_Confidential_Text")->AsString());
  if (ConfidentialText.empty()) ConfidentialText = "- CONFIDENTIAL -";
}

// Gathers everything the chosen form needs and builds its layout last, from the finished texts and
// queries. Blank forms run no household or leader query; with none of the three tested buttons
// checked the blank clubber form results. Stale attendance counts are rebuilt before the
// selection.
TReportLayout TReportRegistrationForm::PrepareRegistrationForm() {
  TRegistrationFormKind kind = TRegistrationFormKind::BlankClubber;
  std::string fileName = "Clubber Registration";
  if (cxRadioButtonPrefilledForm->Checked()) {
    if (FCountsStale) BuildAttendanceCounts();
    BuildAndOpenQuery();
    kind = TRegistrationFormKind::PrefilledClubber;
    fileName = "Clubber Registrations";
  } else if (cxRadioButtonBlankFormForLeaders->Checked()) {
    kind = TRegistrationFormKind::BlankLeader;
    fileName = "Leader Registration";
  } else if (cxRadioButtonPrefilledFormForLeaders->Checked()) {
    if (FCountsStale) BuildAttendanceCounts();
    BuildLeaderQuery();
    kind = TRegistrationFormKind::PrefilledLeader;
    fileName = "Leader Registrations";
  }
  SetReportTitles();
  // Must follow the household or leader query, whose rows it walks.
  if (PrefilledChosen()) PrepareCommunicationTable();
  ReadFormTexts();
  TReportLayout layout = RegistrationFormLayout(*this, kind);
  SetPrintFileSettings(layout);
  layout.DocumentName = fileName;
  layout.FileTitle = fileName;
  return layout;
}

// Prepares and prints the form. Failures, an empty selection included, end in HandleDataSetError
// and do not leave this method. FPrefilledPrinted is set only once PrintReport has returned
// normally.
void TReportRegistrationForm::PrintRegistrationForm(TReportDevice aDevice) {
  TCursorGuard cursor;
  try {
    Application->ProcessMessages();
    TReportLayout layout = PrepareRegistrationForm();
    PrintReport(layout, aDevice);
    if (PrefilledChosen()) {
      FPrefilledPrinted = true;
      ShowLabelCount();
    }
  } catch (const std::exception& e) {
    HandleDataSetError(nullptr, e);
  }
  Application->ProcessMessages();
}

// ---- labels

void TReportRegistrationForm::FillLabelTable() {
  Query1->Close();
  qryMemoryTable->Close();
  ksdb::TKSDBTable& lines = *memTable;
  lines.Close();
  lines.SetExclusive(true);
  lines.Open();
  lines.EmptyTable();
  lines.Close();
  lines.SetExclusive(false);
  lines.Open();
  // Each skipped position takes a row with a lone dot, so a skip of 3 puts the first address on
  // the fourth label. A skip of zero adds nothing.
  for (int i = 0; i < FLabelSkip; ++i) {
    lines.Append();
    lines.FieldByName("vLine1")->SetAsString(". ");
    lines.Post();
  }
  Query1->SetSQL("select * from MemTableLabels order by HouseholdMailingName");
  Query1->Open();
  for (; !Query1->Eof(); Query1->Next()) {
    lines.Append();
    lines.FieldByName("vLine1")->SetAsString(Query1->FieldByName("HouseholdMailingName")->AsString());
    lines.FieldByName("vLine2")->SetAsString(Query1->FieldByName("Address_Line1")->AsString());
    // Gives one line such as "Springfield, IL  62701", with two spaces before the postal code.
    lines.FieldByName("vLine3")->SetAsString(Query1->FieldByName("City")->AsString() + ", " +
                                             Query1->FieldByName("State")->AsString() + "  " +
                                             Query1->FieldByName("Postal_Code")->AsString());
    lines.FieldByName("vLine4")->SetAsString("");
    lines.Post();
  }
}

void TReportRegistrationForm::OpenLabelQuery() {
  qryMemoryTable->Close();
  // FillLabelTable does not assign PrimaryKey_ID; the sheet's order relies on its rising with each
  // appended row, which keeps the skipped positions in front.
  qryMemoryTable->SetSQL("select * from memTable order by PrimaryKey_ID");
  qryMemoryTable->Open();
  ShowLabelCount();
}

// Shows the rows of the open label query, so skipped positions count too: a skip of 3 with 10
// households reads "Count: 13". While the query is closed the number is left blank.
void TReportRegistrationForm::ShowLabelCount() {
  lblLabelCount->SetCaption(qryMemoryTable->Active() ? "Count: " + IntToStr(qryMemoryTable->RecordCount())
                                                     : std::string("Count: "));
}

TReportLayout TReportRegistrationForm::PrepareLabels() {
  // The skip must be stored before FillLabelTable, which reads it; the label query opens only
  // after the table is filled.
  FLabelSkip = static_cast<int>(cxSpinEditSkip->Value());
  FillLabelTable();
  OpenLabelQuery();
  TReportLayout layout = RegistrationLabelsLayout(qryMemoryTable);
  SetPrintFileSettings(layout);
  layout.DocumentName = "Registration Mailing Labels";
  layout.FileTitle = "Registration Mailing Labels";
  return layout;
}

// Prints the labels and then closes the working table and its queries. MemTableLabels is not
// emptied here, so the collected households can be printed again. aHandler names the calling
// action in the error log.
void TReportRegistrationForm::PrintLabels(TReportDevice aDevice, const char* aHandler) {
  TCursorGuard cursor;
  try {
    TReportLayout layout = PrepareLabels();
    PrintReport(layout, aDevice);
    memTable->Close();
    qryMemoryTable->Close();
    Query1->Close();
  } catch (const ENoRecordsToDisplayError& e) {
    HandleDataSetError(nullptr, e);
  } catch (const std::exception& e) {
    try {
      WriteErrorLog(std::string("ReportRegistrationForm.LabelsReport.") + aHandler + ": " + e.what());
    } catch (const std::exception&) {
    }
    HandleDataSetError(nullptr, e);
  }
}

}  // namespace ks
