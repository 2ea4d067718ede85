// The import's per-row pass: for each staged row the member (found by his
// names and birth date, or made), his role and attendance rows of the
// current club year, his household and his payment; then the passes over
// the whole set.
#include <algorithm>

#include "app/foundation/dm1.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/attendance_counts.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/main_routines.h"
#include "app/main/member_lookups.h"
#include "app/main/roles_routines.h"
#include "app/maintenance/data_import_dialog.h"
#include "engine/access/query.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// A date after the zero date (30 December 1899) that an empty field reads as.
bool IsRealDate(TDateTime aDate) { return static_cast<double>(aDate) >= 1.0; }

std::string MatchKey(const std::string& aLast, const std::string& aFirst, TDateTime aBirth) {
  return UpperCase(aLast) + '\x01' + UpperCase(aFirst) + '\x01' +
         std::to_string(IsRealDate(aBirth) ? static_cast<int64_t>(static_cast<double>(aBirth)) : 0);
}

std::string WithoutAll(std::string aText, const std::string& aPart) {
  for (size_t at = aText.find(aPart); at != std::string::npos; at = aText.find(aPart, at)) aText.erase(at, aPart.size());
  return aText;
}

// A staged value; a column the staging table lacks reads as empty, as an
// unmapped one does.
std::string StagedText(TDataSet& aStaged, const char* aName) {
  const TField* f = aStaged.FindField(aName);
  return f == nullptr ? std::string() : f->AsString();
}
TDateTime StagedDate(TDataSet& aStaged, const char* aName) {
  const TField* f = aStaged.FindField(aName);
  return f == nullptr || f->IsNull() ? TDateTime(0) : f->AsDateTime();
}

ksdb::TKSDBTable& Opened(ksdb::TKSDBTable* aTable) {
  if (!aTable->Active()) aTable->Open();
  return *aTable;
}

}  // namespace

// ---- the frame

void TFormDataImportDlg::RunPass(const std::string& aHeading, const std::string& aMessage, void (TFormDataImportDlg::*aPass)()) {
  AddLogLine("Done.");
  AddLogLine(aHeading);
  if (!aMessage.empty()) SetMessage(aMessage);
  LetMessagesThrough();
  (this->*aPass)();
  LetMessagesThrough();
  if (Application != nullptr) Application->Sleep(1000);
}

void TFormDataImportDlg::ImportStagedRows() {
  ksdb::TKSDBTable& staged = *tblImported;
  staged.Close();
  staged.SetIndexName("Filing_Name_ndx");
  staged.Open();
  const int count = staged.RecordCount();
  cxProgressBar1->SetMax(count);
  cxProgressBar1->SetPosition(0);
  AddLogLine("Now importing " + std::to_string(count) + " rows of data...");
  LoadMembersToMatch();
  FHouseholdsMadeByRun.clear();
  FMappedFields.clear();
  OpenMappingTable();
  TDataSet& map = *tblImport_Mapping;
  for (map.First(); !map.Eof(); map.Next())
    if (!map.FieldByName("Source_Field_Name")->AsString().empty())
      FMappedFields.insert(UpperCase(map.FieldByName("KSdb_Field_Name")->AsString()));
  map.First();
  FMappedFieldsKnown = true;
  struct TForget {
    TFormDataImportDlg& w;
    ~TForget() {
      w.FMembersToMatch.clear();
      w.FHouseholdsMadeByRun.clear();
      w.FMappedFieldsKnown = false;
    }
  } forget{*this};
  for (staged.First(); !staged.Eof(); staged.Next()) {
    const std::string filing = staged.FieldByName("Filing_Name")->AsString();
    SetMessage("Now importing data and creating session records for: " + filing);
    AddLogLine("- " + filing);
    ImportPersonData();
    ImportHouseholdData();
    ImportPaymentData();
    cxProgressBar1->StepIt();
    LetMessagesThrough();
  }
}

void TFormDataImportDlg::MoveDataToDestinationTables() {
  try {
    ImportStagedRows();
    RunPass("Now grouping persons with the same Address_Line1 and Postal_Code into the same Household...", "",
            &TFormDataImportDlg::MergeHouseholdsByAddress);
    RunPass("Now importing Phone Numbers and E-mail addresses into each Household...", "",
            &TFormDataImportDlg::ImportPhonesAndEmails);
    RunPass("Now removing duplicate Phone numbers and E-mail addresses within the same household... ", "",
            &TFormDataImportDlg::ShareEmergencyContactsAndRemoveDuplicates);
    RunPass("Now trying to set a Primary Phone and E-mail address for each Household...", "",
            &TFormDataImportDlg::SetPrimaryPhoneAndEmail);
    RunPass("Now setting Household Status...", "Checking the Status of all Households...",
            &TFormDataImportDlg::CheckHouseholdStatuses);
    RunPass("Now updating Household Filing Names to include member First Names...",
            "Now updating the Household Filing Names...", &TFormDataImportDlg::RebuildHouseholdFilingNames);
    RunPass("Now adding Church Names to the Generic Lookup tables...", "", &TFormDataImportDlg::AddChurchNamesToLookup);
    RunPass("Now adding School Names to the Generic Lookup tables...", "", &TFormDataImportDlg::AddSchoolNamesToLookup);
    RunPass("Now adding unique City/State/Postal Codes to the Generic Lookup tables...",
            "Now adding unique City/State/Zip values to the Generic Lookup table...",
            &TFormDataImportDlg::AddPostalCodesToLookup);
    AddLogLine("Done.");
    if (RegistrationOptionChecked()) {
      AddLogLine("");
      AddLogLine("Now registering all imported members with a valid club name...");
      RegisterImportedMembers();
      AddLogLine("Done.");
    }
    for (ksdb::TKSDBTable* t : {tblPerson, tblHousehold, tblCommunication, tblPayment}) t->Close();
    CleanUpImportedDates();
    CleanUpOrphanRecords();
    AddLogLine(" ");
    AddLogLine("Import Complete.");
    AddLogLine(" ");
    SetMessage("Import Finished.");
  } catch (const std::exception& e) {
    AddLogLine(std::string("Procedure MoveDataToDestinationTables encountered an error: ") + e.what());
    Screen.SetCursor(TCursor::crDefault);
  }
}

void TFormDataImportDlg::ShareEmergencyContactsAndRemoveDuplicates() {
  ShareEmergencyContacts();
  RemoveDuplicateContacts();
}

// ---- the member

bool TFormDataImportDlg::Mapped(const std::string& aFieldName) {
  return FMappedFieldsKnown ? FMappedFields.count(UpperCase(aFieldName)) > 0 : IsFieldMapped(aFieldName);
}

void TFormDataImportDlg::LoadMembersToMatch() {
  FMembersToMatch.clear();
  TRavirQuery q("select Person_ID, Household_ID, First_Name, Last_Name, Birth_Date from Person");
  ksdb::TKSDBQuery& r = q.Open();
  for (; !r.Eof(); r.Next())
    FMembersToMatch.emplace(MatchKey(r.FieldByName("Last_Name")->AsString(), r.FieldByName("First_Name")->AsString(),
                                     r.FieldByName("Birth_Date")->AsDateTime()),
                            std::make_pair(r.FieldByName("Person_ID")->AsInteger(),
                                           r.FieldByName("Household_ID")->AsInteger()));
}

void TFormDataImportDlg::SetText(TField* aField, const std::string& aValue) {
  aField->SetAsString(aValue);
  if (aField->DataType() == ftString && static_cast<int>(aValue.size()) > aField->Size())
    AddLogLine(" - Note: " + aField->FieldName() + " of " + tblImported->FieldByName("Filing_Name")->AsString() +
               " was cut to " + std::to_string(aField->Size()) + " characters.");
}

void TFormDataImportDlg::SetNewPersonDefaults(TDataSet* aPerson) {
  for (const char* f : {"Activity_Permission", "Photo_Permission", "Medical_Release", "Travel_Permission",
                        "Other_Permission", "Has_Uniform", "Registration_Current", "Special_Needs", "MedList_Print",
                        "Approved", "Training_Completed"})
    aPerson->FieldByName(f)->SetAsString("No");
  aPerson->FieldByName("Translation")->SetAsString(Opened(DM1()->tblAdministration).FieldByName("Default_Translation")->AsString());
  aPerson->FieldByName("Photos")->SetAsInteger(0);
  if (IsPrimaryDatabase()) {
    aPerson->FieldByName("IsCheckedOut")->SetAsBoolean(false);
  } else {
    // Made in a Secondary copy: his own there, so the check-in brings him back.
    aPerson->FieldByName("IsCheckedOut")->SetAsBoolean(true);
    aPerson->FieldByName("Checkout_Key")->SetAsInteger(FormMain() != nullptr ? FormMain()->SecondaryDBCheckout_Key : 0);
  }
}

bool TFormDataImportDlg::IsValidGrade(const std::string& aGrade) {
  return TRavirQuery("select Grade from Gen_Grade_Assignment where Grade = :vGrade").Str("vGrade", aGrade).RowCount() > 0;
}

bool TFormDataImportDlg::IsValidClubName(const std::string& aClubName) {
  return TRavirQuery("select Club_Name from Gen_Club_Name where Club_Name = :vClub and Club_Year = :vYear")
             .Str("vClub", aClubName)
             .Str("vYear", CurrentClubYear())
             .RowCount() > 0;
}

void TFormDataImportDlg::ImportPersonData() {
  ksdb::TKSDBTable& staged = *tblImported;
  ksdb::TKSDBTable& person = Opened(tblPerson);
  ksdb::TKSDBTable& household = *tblHousehold;
  Opened(DM1()->tblOption);
  if (!household.Active()) {
    household.SetIndexName("");
    household.Open();
  }
  auto S = [&](const char* aName) { return StagedText(staged, aName); };
  auto D = [&](const char* aName) { return StagedDate(staged, aName); };
  const std::string first = S("First_Name"), last = S("Last_Name");
  FCurrentPerson = 0;
  FCurrentHousehold = 0;
  FCurrentIsLocked = false;
  FCurrentHouseholdIsNew = false;

  // ---- matching
  const std::string key = MatchKey(last, first, D("Birth_Date"));
  const auto found = FMembersToMatch.find(key);
  bool matched = false;
  if (found != FMembersToMatch.end() && person.Locate("Person_ID", Variant(found->second.first), {})) {
    matched = true;
    if (PersonIsLocked(found->second.first)) {
      FCurrentIsLocked = true;
      AddLogLine(" - Note: " + S("Filing_Name") + " is locked (check-out rule), so this row was not imported.");
      return;
    }
    FCurrentPerson = found->second.first;
    FCurrentHousehold = found->second.second;
    FCurrentHouseholdIsNew = FHouseholdsMadeByRun.count(FCurrentHousehold) > 0;
    person.Edit();
  } else {
    household.Insert();
    SetText(household.FieldByName("Filing_Name"), last + " Family");
    household.Post();
    FCurrentHousehold = household.LastAutoIncValue();
    FCurrentHouseholdIsNew = true;
    FHouseholdsMadeByRun.insert(FCurrentHousehold);
    person.Insert();
    person.FieldByName("Household_ID")->SetAsInteger(FCurrentHousehold);
    person.FieldByName("Member_Type")->SetAsString("<unknown>");
    person.FieldByName("First_Name")->SetAsString(first);
    person.FieldByName("Last_Name")->SetAsString(last);
    SetNewPersonDefaults(&person);
    person.Post();
    FCurrentPerson = person.LastAutoIncValue();
    FMembersToMatch.emplace(key, std::make_pair(FCurrentPerson, FCurrentHousehold));
    person.Locate("Person_ID", Variant(FCurrentPerson), {});
    person.Edit();
  }
  auto P = [&](const char* aName) { return person.FieldByName(aName); };

  // ---- names, type, birth date, gender, status
  P("Member_Type")->SetAsString(UpperCase(S("Member_Type")) == "LEADER" ? "Leader" : "Clubber");
  try {
    const TDateTime birth = D("Birth_Date");
    if (IsRealDate(birth)) {
      P("Birth_Date")->SetAsDateTime(birth);
      int y, m, d;
      DecodeDate(birth, y, m, d);
      P("BDate_Hidden")->SetAsDateTime(EncodeDate(2000, m, d));
    } else {
      P("BDate_Hidden")->Clear();
    }
  } catch (const std::exception&) {
    AddLogLine("Invalid Birth_Date for: " + first + " " + last);
  }
  SetText(P("Last_Name"), last);
  SetText(P("First_Name"), first);
  SetText(P("Filing_Name"), S("Filing_Name"));
  if (Mapped("Nickname")) SetText(P("Nickname"), S("NickName"));
  if (!S("Preferred_Name").empty())
    SetText(P("Preferred_Name"), S("Preferred_Name"));
  else if (!S("NickName").empty())
    SetText(P("Preferred_Name"), S("NickName"));
  else if (!matched || P("Preferred_Name")->AsString().empty())
    SetText(P("Preferred_Name"), first);
  const std::string gender = UpperCase(Trim(S("Gender")));
  if (!gender.empty())
    P("Gender")->SetAsString(gender == "M" || gender == "MALE" ? "Male" : gender == "F" || gender == "FEMALE" ? "Female" : "");
  const std::string listed = StatusOf(S("Status"));
  const bool boxSetsActive = RegistrationOptionChecked();
  std::string status;
  if (IsOnlineRegistration() && boxSetsActive)
    status = "Active";
  else if (!listed.empty())
    status = listed;
  else if (boxSetsActive)
    status = "Active";
  else if (!matched || P("Status")->AsString().empty())
    status = "Inactive";
  else
    status = P("Status")->AsString();
  P("Status")->SetAsString(status);
  person.Post();
  SetPersonSessionAndBookStatus(FCurrentPerson, status);
  person.Locate("Person_ID", Variant(FCurrentPerson), {});
  person.Edit();

  // ---- the staged row gets what the member now holds
  staged.Edit();
  staged.FieldByName("Status")->SetAsString(status);
  staged.FieldByName("Person_ID")->SetAsInteger(FCurrentPerson);
  staged.FieldByName("Household_ID")->SetAsInteger(FCurrentHousehold);
  for (const char* f : {"First_Name", "Last_Name", "Preferred_Name", "Gender", "Member_Type"})
    staged.FieldByName(f)->SetAsString(P(f)->AsString());
  if (S("Title").empty()) {
    const std::string g = P("Gender")->AsString();
    if (g == "Male") staged.FieldByName("Title")->SetAsString("Mr");
    if (g == "Female") staged.FieldByName("Title")->SetAsString("Miss");
  }
  staged.Post();

  // ---- title, mailing name, health and faith
  SetText(P("Title"), S("Title"));
  if (Mapped("Suffix")) SetText(P("Suffix"), S("Suffix"));
  const std::string preferred = Trim(P("Preferred_Name")->AsString());
  const std::string n = preferred.empty() ? P("First_Name")->AsString() : P("Preferred_Name")->AsString();
  const bool withTitle = DM1()->tblOption->FieldByName("Use_Title_In_Mailing_Name")->AsString() == "Yes";
  SetText(P("Mailing_Name"), Trim((withTitle ? P("Title")->AsString() + " " : std::string()) + n + " " +
                                  P("Last_Name")->AsString() + " " + P("Suffix")->AsString()));
  if (Mapped("Allergies")) {
    std::string a = UpperCase(S("Allergies"));
    for (const char* word : {"ALLERGIES", "ALLERGIC TO", "ALLERGIC", ":"}) a = WithoutAll(a, word);
    SetText(P("Allergies"), Trim(LowerCase(a)));
  }
  for (const char* f : {"Baptism_Date", "ReBirth_Date"}) {
    if (!Mapped(f)) continue;
    try {
      P(f)->SetAsDateTime(D(f));
    } catch (const std::exception&) {
      AddLogLine(std::string("Invalid ") + f + " for: " + n + " " + last);
    }
  }
  if (IsRealDate(P("Baptism_Date")->AsDateTime()) || IsRealDate(P("ReBirth_Date")->AsDateTime()))
    P("Christian")->SetAsString("Yes");
  if (Mapped("Bible_Translation")) {
    const std::string t = TranslationOf(S("Bible_Translation"));
    P("Translation")->SetAsString(
        t.empty() ? Opened(DM1()->tblAdministration).FieldByName("Default_Translation")->AsString() : t);
  }
  if (Mapped("Code")) SetText(P("Code"), S("Code"));
  if (Mapped("Medical_Information")) {
    const std::string staged_ = Trim(S("Medical_Information"));
    const std::string own = Trim(P("Medical_Information")->AsString());
    if (!staged_.empty() && staged_ != own)
      SetText(P("Medical_Information"),
              own.empty() ? S("Medical_Information")
                          : P("Medical_Information")->AsString() + "  " + DateToStr(UiNow()) + ": " +
                                S("Medical_Information"));
  }
  if (Mapped("Insurance_Company") || Mapped("Policy_Number")) {
    std::string insurance = Mapped("Insurance_Company") ? S("Insurance_Company") : P("Insurance_Info")->AsString();
    if (Mapped("Policy_Number")) insurance += " " + S("Policy_Number");
    SetText(P("Insurance_Info"), insurance);
  }
  if (Mapped("Last_Td_Shot") && IsRealDate(D("Last_Td_Shot"))) P("Last_Td_Shot")->SetAsDateTime(D("Last_Td_Shot"));
  if (!P("Allergies")->AsString().empty() || !P("Medical_Information")->AsString().empty())
    P("MedList_Print")->SetAsString("Yes");
  if (Mapped("Doctor_Name")) SetText(P("Doctor_Name_Phone"), S("Doctor_Name") + " " + S("Doctor_Phone"));
  if (Mapped("School_Name")) SetText(P("School_Name"), S("School_Name"));
  if (Mapped("External_ID_Person")) SetText(P("External_ID"), S("External_ID_Person"));
  person.Post();
  person.Edit();

  // ---- grade and club
  const std::string stagedGrade = Trim(S("Grade"));
  P("Grade")->SetAsString(IsValidGrade(stagedGrade) ? stagedGrade
                                                    : TMemberLookups::GetGrade(P("Birth_Date")->AsDateTime()));
  std::string club = Trim(S("Club_Name"));
  const std::string color = Trim(S("Team_Color")), team = Trim(S("Team_Name"));
  if (!IsValidClubName(club)) {
    const std::string assigned =
        TAttendanceCounts::GetClubAssignment(P("Grade")->AsString(), P("Gender")->AsString(), CurrentClubYear());
    staged.Edit();
    staged.FieldByName("Club_Name")->SetAsString(assigned);
    staged.Post();
    club = Trim(assigned);
  }
  ImportRoleAndSessions(club, color, team, n, last, P("Member_Type")->AsString());
  if (!team.empty() && TRavirQuery("select Team_Name from Gen_Club_Team_Name where Club_Name = :vClub and "
                                   "Club_Year = :vYear and Team_Name = :vTeam")
                               .Str("vClub", club)
                               .Str("vYear", CurrentClubYear())
                               .Str("vTeam", team)
                               .RowCount() == 0) {
    ksdb::TKSDBTable& teams = Opened(tblGen_Club_Team_Name);
    teams.Insert();
    teams.FieldByName("Club_Name")->SetAsString(club);
    teams.FieldByName("Club_Year")->SetAsString(CurrentClubYear());
    teams.FieldByName("Team_Name")->SetAsString(team);
    teams.Post();
  }

  // ---- registration
  if (person.State() != dsEdit) {
    person.Locate("Person_ID", Variant(FCurrentPerson), {});
    person.Edit();
  }
  if (!IsOnlineRegistration()) {
    if (IsRealDate(D("Registration_Date"))) P("Registration_Date")->SetAsDateTime(D("Registration_Date"));
    const TDateTime from = cxDateEditInitialDataLoad->Date();
    if (cxCheckBoxInitialDataLoad->Checked() && IsRealDate(P("Registration_Date")->AsDateTime()) &&
        static_cast<int>(P("Registration_Date")->AsDateTime()) >= static_cast<int>(from)) {
      P("Status")->SetAsString("Active");
      P("Registration_Current")->SetAsString("Yes");
    } else {
      P("Registration_Current")->SetAsString("No");
    }
  } else if (cxCheckBoxOnlineRegistration->Checked()) {
    P("Registration_Current")->SetAsString("Yes");
    TDateTime date;
    if (cxRadioButtonMappedDate->Checked())
      date = IsRealDate(D("Registration_Date")) ? D("Registration_Date") : cxDateEditOnlineRegistration->Date();
    else
      date = cxDateEditOnlineRegistration->Date();
    if (!IsRealDate(date)) date = CurrentClubDate();
    P("Registration_Date")->SetAsDateTime(date);
    staged.Edit();
    staged.FieldByName("Registration_Date")->SetAsDateTime(date);
    staged.Post();
  }

  // ---- notes
  std::vector<std::string> lines;
  if (!Trim(P("Notes")->AsString()).empty()) lines.push_back(Trim(P("Notes")->AsString()));
  for (const char* f : {"Notes", "Notes_2", "Notes_3", "Notes_4"})
    if (!S(f).empty()) lines.push_back(S(f));
  std::string notes;
  for (size_t i = 0; i < lines.size(); ++i) notes += (i > 0 ? "\r\n" : "") + lines[i];
  SetText(P("Notes"), notes);
  person.Post();
}

void TFormDataImportDlg::ImportRoleAndSessions(const std::string& aClub, const std::string& aColor,
                                               const std::string& aTeam, const std::string& aName,
                                               const std::string& aLast, const std::string& aMemberType) {
  TMainWindowRoutines* main = FormMain();
  const int32_t roleID = TRavirQuery("select Role_ID from Role where Person_ID = :vPerson and Club_Year = :vYear and "
                                     "IsPrimary = True")
                             .Int("vPerson", FCurrentPerson)
                             .Str("vYear", CurrentClubYear())
                             .IntScalar();
  const bool colorMapped = Mapped("Team_Color"), teamMapped = Mapped("Team_Name");
  if (roleID > 0) {
    if (aClub.empty()) return;
    const TDateTime from = TClubCalendarRoutines::GetFirstDateInClubYearForClub(CurrentClubYear(), aClub);
    ksdb::TKSDBTable& role = Opened(DM1()->tblRole);
    if (!role.Locate("Role_ID", Variant(roleID), {})) return;
    const std::string oldClub = role.FieldByName("Club_Name")->AsString();
    role.Edit();
    if (oldClub != aClub) role.FieldByName("Club_Name")->SetAsString(aClub);
    if (colorMapped) role.FieldByName("Team_Color")->SetAsString(aColor);
    if (teamMapped) role.FieldByName("Team_Name")->SetAsString(aTeam);
    StampCreatedAndModified(&role);
    role.Post();
    if (oldClub != aClub) MovePersonSessionsToClub(FCurrentPerson, oldClub, aClub, from);
    if (colorMapped) SetPersonSessionTeamColorForFuture(FCurrentPerson, aClub, aColor, from);
    if (teamMapped) SetPersonSessionTeamNameForFuture(FCurrentPerson, aClub, aTeam, from);
    return;
  }
  if (aClub.empty()) {
    AddLogLine("  - " + aName + " " + aLast + " does not have " +
               "a valid Club Name assigned, therefore no attendance records were created.");
    return;
  }
  TRolesRoutines::CreateRole(FCurrentPerson, CurrentClubYear(), aClub, aMemberType == "Leader" ? "Leader" : "Clubber",
                             true);
  if (colorMapped) SetPersonTeamColor(FCurrentPerson, aClub, aColor);
  if (teamMapped) SetPersonSessionTeamName(FCurrentPerson, aClub, aTeam);
  if (main != nullptr) main->CreateSessionPointRecords(FCurrentPerson, aClub, aMemberType);
}

// ---- the household

void TFormDataImportDlg::ImportHouseholdData() {
  if (FCurrentIsLocked || FCurrentHousehold == 0) return;
  ksdb::TKSDBTable& staged = *tblImported;
  ksdb::TKSDBTable& household = Opened(tblHousehold);
  auto S = [&](const char* aName) { return StagedText(staged, aName); };
  if (!household.Locate("Household_ID", Variant(FCurrentHousehold), {})) {
    const std::string text = "ImportHouseholdData could not locate the expected Household for " +
                             tblPerson->FieldByName("Filing_Name")->AsString() +
                             " using Household_ID = " + std::to_string(FCurrentHousehold) +
                             ".  Do not trust this import. Contact Tech Support.";
    AddLogLine(text);
    ShowErrorMessage(text);
    return;
  }
  auto H = [&](const char* aName) { return household.FieldByName(aName); };
  const bool isNew = FCurrentHouseholdIsNew;
  household.Edit();
  const std::string filing = S("Last_Name") + " Family";
  SetText(H("Filing_Name"), filing);
  if (isNew || H("Mailing_Name")->AsString().empty()) SetText(H("Mailing_Name"), filing);
  staged.Edit();
  staged.FieldByName("HH_Mailing_Name")->SetAsString(H("Mailing_Name")->AsString());
  for (const char* p : {"Parent1", "Parent2"}) {
    const std::string names = std::string(p) + "_Names";
    const std::string firstName = Trim(S((std::string(p) + "_First_Name").c_str()));
    if (Trim(S(names.c_str())).empty() && !firstName.empty())
      staged.FieldByName(names)->SetAsString(firstName + " " + Trim(S((std::string(p) + "_Last_Name").c_str())));
  }
  staged.Post();
  const std::string p1 = S("Parent1_Names"), p2 = S("Parent2_Names");
  std::string parents = !p1.empty() && !p2.empty() ? p1 + " / " + p2 : !p1.empty() ? p1 : p2;
  if (!parents.empty())
    SetText(H("Parent_Name"), parents);
  else if (isNew || H("Parent_Name")->AsString().empty())
    SetText(H("Parent_Name"), S("Member_Type") == "Clubber" ? "Mr and Mrs " + S("Last_Name") : "");
  if (Mapped("Address_Line1")) SetText(H("Address_Line1"), Trim(S("Address_Line1")));
  if (Mapped("City")) SetText(H("City"), Trim(S("City")));
  if (H("City")->AsString().empty()) {
    const std::string city = GetCityOfPostalCode(S("Postal_Code"));
    if (!city.empty()) SetText(H("City"), city);
  }
  if (Mapped("State"))
    SetText(H("State"), S("State"));
  else if (isNew || H("State")->AsString().empty())
    SetText(H("State"), Opened(DM1()->tblAdministration).FieldByName("State")->AsString());
  if (Mapped("Postal_Code")) SetText(H("Postal_Code"), S("Postal_Code"));
  if (Mapped("Church_Name")) SetText(H("Church_Name"), S("Church_Name"));
  if (Mapped("Non_Parent_Pickup")) SetText(H("Non_Parent_Pickup"), S("Non_Parent_Pickup"));
  if (Mapped("External_ID_Household")) SetText(H("External_ID"), S("External_ID_Household"));
  household.Post();
}

// ---- the payment

void TFormDataImportDlg::ImportPaymentData() {
  if (FCurrentIsLocked || FCurrentPerson == 0) return;
  ksdb::TKSDBTable& staged = *tblImported;
  const Currency amount = staged.FieldByName("Payment_Amount")->AsCurrency();
  if (amount < Currency::FromScaled(100)) return;
  auto S = [&](const char* aName) { return StagedText(staged, aName); };
  auto D = [&](const char* aName) { return StagedDate(staged, aName); };
  TDateTime received = IsRealDate(D("Payment_Date"))        ? D("Payment_Date")
                       : IsRealDate(D("Registration_Date")) ? D("Registration_Date")
                                                            : cxDateEditOnlineRegistration->Date();
  if (!IsRealDate(received)) received = CurrentClubDate();
  const std::string listed = PaymentTypeOf(S("Payment_Type"));
  const std::string type = listed.empty() ? "<unknown>" : listed;
  ksdb::TKSDBTable& payment = Opened(tblPayment);
  const std::string reference = S("Payment_Reference").substr(0, static_cast<size_t>(payment.FieldByName("Reference")->Size()));
  if (TRavirQuery("select Payment_ID from Payment where Household_ID = :vHousehold and Date_Received = :vDate and "
                  "Amount = :vAmount and Type = :vType and (Reference = :vReference or (Reference is null and "
                  ":vReference = ''))")
          .Int("vHousehold", FCurrentHousehold)
          .Date("vDate", received)
          .Money("vAmount", amount)
          .Str("vType", type)
          .Str("vReference", reference)
          .RowCount() > 0) {
    AddLogLine(" - Note: The payment of " + MoneyText(amount) + " on " + DateToStr(received) + " for " +
               S("Filing_Name") + " already exists and was not imported again.");
    return;
  }
  payment.Insert();
  payment.FieldByName("Household_ID")->SetAsInteger(FCurrentHousehold);
  payment.FieldByName("Person_ID")->SetAsInteger(FCurrentPerson);
  payment.FieldByName("Date_Received")->SetAsDateTime(received);
  payment.FieldByName("Club_Year")->SetAsString(CurrentClubYear());
  payment.FieldByName("Type")->SetAsString(type);
  SetText(payment.FieldByName("Reference"), S("Payment_Reference"));
  SetText(payment.FieldByName("Payor"), S("Payment_Payor").empty() ? S("Parent1_Names") : S("Payment_Payor"));
  SetText(payment.FieldByName("Note"), S("Payment_Note"));
  payment.FieldByName("Amount")->SetAsCurrency(amount);
  payment.FieldByName("Unapplied_Amt")->SetAsCurrency(amount);
  payment.Post();
}

}  // namespace ks
