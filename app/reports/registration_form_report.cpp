#include "app/reports/registration_form_report.h"

#include <exception>
#include <functional>
#include <set>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/scratch_tables.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/formmain.h"
#include "app/main/main_routines.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The query is handed aOwner as its owner. The destructor of the window therefore closes these
// queries but does not delete them.
ksdb::TKSDBQuery* MakeQuery(TComponent* aOwner, const char* aDatabase) {
  auto* q = new ksdb::TKSDBQuery(aOwner);
  q->SetDatabaseName(aDatabase);
  return q;
}

}  // namespace

// Queries are closed before the scratch tables are dropped, since some of them read those tables.
// The null test covers a window destroyed before Created has made its queries.
TReportRegistrationForm::~TReportRegistrationForm() {
  for (ksdb::TKSDBQuery* q : {qryHousehold, qryClubber, qryClubberMedical, qryLeader, qryService, qryTraining, qryFees,
                              qryNeeds, qryAttendanceCount, qryList, Query1, qryMemoryTable, qryContacts})
    if (q != nullptr) q->Close();
  FreeScratchTables();
}

// Splits the queries over two databases: the club data under RavirDatabaseName and the scratch
// tables under MemoryDatabaseName. A query that reads a table made in CreateScratchTables has to
// be in the second group.
void TReportRegistrationForm::Created() {
  qryHousehold = MakeQuery(this, RavirDatabaseName);
  qryClubber = MakeQuery(this, RavirDatabaseName);
  qryClubberMedical = MakeQuery(this, RavirDatabaseName);
  qryLeader = MakeQuery(this, RavirDatabaseName);
  qryService = MakeQuery(this, RavirDatabaseName);
  qryTraining = MakeQuery(this, RavirDatabaseName);
  qryFees = MakeQuery(this, RavirDatabaseName);
  qryNeeds = MakeQuery(this, RavirDatabaseName);
  qryAttendanceCount = MakeQuery(this, RavirDatabaseName);
  qryList = MakeQuery(this, RavirDatabaseName);
  Query1 = MakeQuery(this, MemoryDatabaseName);
  qryMemoryTable = MakeQuery(this, MemoryDatabaseName);
  qryContacts = MakeQuery(this, MemoryDatabaseName);
  // Each form's page filters its household.
  qryContacts->SetSQL("select * from memCommunication order by Household_ID, Type");
  // A saved check means whoever now stands at that position of the list.
  ExcludeFromSettings(cxCheckComboBoxHouseholds);
  // The inherited step comes last, so the queries and the settings exclusion are already in place
  // when it runs.
  TReportRegistrationFormLayout::Created();
}

// ---- scratch tables

void TReportRegistrationForm::CreateScratchTables() {
  // Builds one scratch table: aDefine adds the fields and indexes to cleared definitions, and the
  // table is then created from them. The tables have no owner, so FreeScratchTables has to delete
  // them.
  auto make = [](const char* aName, const std::function<void(ksdb::TKSDBTable&)>& aDefine) {
    auto* t = new ksdb::TKSDBTable(nullptr);
    t->SetDatabaseName(MemoryDatabaseName);
    t->SetTableName(aName);
    t->FieldDefs().Clear();
    t->IndexDefs().Clear();
    aDefine(*t);
    // A table left over under the same name is reused with the structure it already has. Its old
    // rows go in the emptying loop below.
    if (!t->Exists()) t->CreateTable(0, 1, 0, false, {}, {}, 4096, 512);
    return t;
  };
  memCommunication = make("memCommunication", [](ksdb::TKSDBTable& t) {
    t.FieldDefs().Add("Communication_ID", ftAutoInc, 0, true);
    t.FieldDefs().Add("Household_ID", ftInteger, 0, true);
    t.FieldDefs().Add("Person_ID", ftInteger);
    t.FieldDefs().Add("Contact_Person", ftString, 40);
    t.FieldDefs().Add("Type", ftString, 15);
    t.FieldDefs().Add("Category", ftString, 10);
    t.FieldDefs().Add("Display_As", ftString, 50);
    t.FieldDefs().Add("IsPrimary", ftBoolean);
    t.FieldDefs().Add("IsPrivate", ftBoolean);
    t.FieldDefs().Add("Created", ftDateTime);
    t.FieldDefs().Add("Created_By", ftInteger);
    t.FieldDefs().Add("Modified", ftDateTime);
    t.FieldDefs().Add("Modified_By", ftInteger);
    t.IndexDefs().Add("", "Communication_ID", TIndexOptions{ixPrimary});
    // Matches the "order by Household_ID, Type" of qryContacts.
    t.IndexDefs().Add("HouseholdID_Type_ndx", "Household_ID;Type", TIndexOptions{});
    t.IndexDefs().Add("HouseholdID_Category_ndx", "Household_ID;Category", TIndexOptions{});
  });
  // Holds one row per counted person, not per household, so a household with three counted
  // clubbers appears three times. CountedIdList removes the repeats.
  MemTableAttendanceCount = make("MemTableAttendanceCount", [](ksdb::TKSDBTable& t) {
    t.FieldDefs().Add("AttendanceCountID", ftAutoInc, 0, true);
    t.FieldDefs().Add("Household_ID", ftInteger, 0, true);
    t.FieldDefs().Add("Person_ID", ftInteger);
    t.FieldDefs().Add("AttendCount", ftInteger);
    t.FieldDefs().Add("Filing_Name", ftString, 50);
    t.IndexDefs().Add("", "AttendanceCountID", TIndexOptions{ixPrimary});
    t.IndexDefs().Add("HouseholdID_ndx", "Household_ID", TIndexOptions{});
  });
  // The address fields take the sizes of the Household columns they copy:
  // a string field cuts what does not fit.
  MemTableLabels = make("MemTableLabels", [](ksdb::TKSDBTable& t) {
    t.FieldDefs().Add("Label_ID", ftAutoInc, 0, true);
    t.FieldDefs().Add("Household_ID", ftInteger, 0, true);
    t.FieldDefs().Add("HouseholdMailingName", ftString, 50);
    t.FieldDefs().Add("Address_Line1", ftString, 50);
    t.FieldDefs().Add("City", ftString, 30);
    t.FieldDefs().Add("State", ftString, 30);
    t.FieldDefs().Add("Postal_Code", ftString, 30);
    t.IndexDefs().Add("", "Label_ID", TIndexOptions{ixPrimary});
    t.IndexDefs().Add("HouseholdID_ndx", "Household_ID", TIndexOptions{});
  });
  memTable = make("memTable", [](ksdb::TKSDBTable& t) {
    t.FieldDefs().Add("PrimaryKey_ID", ftAutoInc, 0, true);
    for (const char* f : {"vLine1", "vLine2", "vLine3", "vLine4"}) t.FieldDefs().Add(f, ftString, 100);
    t.IndexDefs().Add("", "PrimaryKey_ID", TIndexOptions{ixPrimary});
  });
  // Emptying is done under an exclusive opening. Each table is then reopened shared and left open,
  // so that queries can read it while this window keeps writing to it.
  for (ksdb::TKSDBTable* t : {memCommunication, MemTableAttendanceCount, MemTableLabels, memTable}) {
    t->SetExclusive(true);
    t->Open();
    t->EmptyTable();
    t->Close();
    t->SetExclusive(false);
    t->Open();
  }
}

void TReportRegistrationForm::FreeScratchTables() {
  for (ksdb::TKSDBTable** t : {&memCommunication, &MemTableAttendanceCount, &MemTableLabels, &memTable})
    FreeScratchTable(*t);
}

// ---- set-up and state

void TReportRegistrationForm::SetupReport() {
  AppSettingUpForm = true;
  // Clears the flag on every way out, exceptions included. Left set, it would make MarkCountsStale
  // ignore the user's later changes.
  struct TSettingUp {
    ~TSettingUp() { AppSettingUpForm = false; }
  } settingUp;
  CreateScratchTables();
  // The prior club year is the default range for attendance. If there is none, or it has no club
  // dates, the current year is used instead.
  std::string year = TClubCalendarRoutines::GetCalculatedClubYearPrior(CurrentClubYear());
  if (year.empty() || !ClubYearHasClubDates(year)) year = CurrentClubYear();
  cxDateEditFrom->SetDate(TClubCalendarRoutines::GetFirstDateInClubYear(year));
  cxDateEditTo->SetDate(TClubCalendarRoutines::GetLastDateInClubYear(year));
  // Set by hand because MarkCountsStale does nothing while AppSettingUpForm is true, so the dates
  // just filled in would not mark the counts.
  FCountsStale = true;
  // Must precede UpdateControlStates, which reads it to keep the label controls disabled at the
  // start.
  FPrefilledPrinted = false;
  UpdateControlStates();
  ShowLabelCount();
  ksdb::TKSDBTable* admin = DM1()->tblAdministration;
  if (!admin->Active()) admin->Open();
  FDefaultClubName = admin->FieldByName("Club_Name")->AsString();
}

// The result is used both in comparisons here and as the Member_Type value in the SQL, so the
// spelling must match the stored data. Without a checked leader button the answer is "Clubber".
std::string TReportRegistrationForm::FormMemberType() const {
  return cxRadioButtonBlankFormForLeaders->Checked() || cxRadioButtonPrefilledFormForLeaders->Checked() ? "Leader"
                                                                                                         : "Clubber";
}

bool TReportRegistrationForm::PrefilledChosen() const {
  return cxRadioButtonPrefilledForm->Checked() || cxRadioButtonPrefilledFormForLeaders->Checked();
}

// Blank forms need no selection, and neither does the choice of all households. Otherwise at least
// one name has to be checked.
bool TReportRegistrationForm::CanPrintReport() {
  if (!PrefilledChosen() || cxRadioButtonAllHouseholds->Checked()) return true;
  return !cxCheckComboBoxHouseholds->CheckedItems().empty();
}

// Runs on a change of the dates or the minimum. The checked names were picked from a list made
// under the old criteria, so the choice goes back to all households.
void TReportRegistrationForm::MarkCountsStale() {
  if (AppSettingUpForm) return;
  FCountsStale = true;
  cxRadioButtonAllHouseholds->SetChecked(true);
}

// Derives the enabled state and captions from the radio buttons and FPrefilledPrinted. It keeps
// nothing of its own, so it can be called after any change, and the handlers do so freely.
void TReportRegistrationForm::UpdateControlStates() {
  const bool prefilled = PrefilledChosen();
  const bool clubbers = FormMemberType() == "Clubber";
  for (TControl* c : std::initializer_list<TControl*>{
           cxGroupBoxSelection, cxSpinEdit1, lblAttending, lblOrMore, lblFrom, lblTo, cxDateEditFrom, cxDateEditTo,
           cxRadioButtonAllHouseholds, cxRadioButtonSelectHouseholds, cxCheckBoxIncludePrivate,
           cxCheckBoxDisplayFeeSummary})
    c->SetEnabled(prefilled);
  const bool blankClubber = cxRadioButtonBlankForm->Checked();
  lblNarrowHeading->SetEnabled(blankClubber);
  cxTextEditCustomNarrowHeading->SetEnabled(blankClubber);
  for (TControl* c : std::initializer_list<TControl*>{cxGroupBoxMedical, cxRadioButtonMedical,
                                                      cxRadioButtonMedicalAlternate, cxRadioButtonSchoolName,
                                                      cxRadioButtonCustomHeading1, cxTextEditCustomHeading})
    c->SetEnabled(clubbers);
  lblNoteGraduated->SetVisible(clubbers);
  // Has to follow the loop that enables or disables cxGroupBoxMedical, because
  // UpdateMedicalOptions reads that state.
  UpdateMedicalOptions();
  cxCheckComboBoxHouseholds->SetEnabled(prefilled && cxRadioButtonSelectHouseholds->Checked());
  lblAttending->SetCaption(clubbers ? "Households with a clubber* attending" : "Leaders who have attended");
  cxRadioButtonAllHouseholds->SetCaption(clubbers ? "All Households (matching the criteria entered above)"
                                                  : "All Leaders (matching the criteria entered above)");
  cxRadioButtonSelectHouseholds->SetCaption(clubbers ? "Only those Households selected below"
                                                     : "Only those Leaders selected below");
  const bool other = cxRadioButtonOtherRegistration->Checked();
  for (TControl* c : std::initializer_list<TControl*>{lblReportTitle, cxTextEditReportTitle, lblReportClubName,
                                                      cxTextEditReportClubName})
    c->SetEnabled(other);
  // Labels open up once a prefilled form has been printed. The print and preview handlers call
  // this method after printing for that reason.
  const bool labels = prefilled && FPrefilledPrinted;
  for (TControl* c : std::initializer_list<TControl*>{cxButtonLabelsPrint, cxButtonLabelsPreview, cxSpinEditSkip,
                                                      lblLabelsSkip, lblLabelCount})
    c->SetEnabled(labels);
}

void TReportRegistrationForm::UpdateMedicalOptions() {
  const bool on = cxRadioButtonMedical->Checked() && cxGroupBoxMedical->Enabled();
  for (TControl* c : std::initializer_list<TControl*>{lblInclude, cxCheckBoxDentistInfo, cxCheckBoxInsuranceInfo,
                                                      cxCheckBoxLastTdShot})
    c->SetEnabled(on);
}

// ---- selection

void TReportRegistrationForm::BuildAttendanceCounts() {
  // Results from earlier criteria are closed first, and the table is emptied before rows are
  // added, so nothing from a previous count survives.
  qryHousehold->Close();
  qryLeader->Close();
  qryAttendanceCount->Close();
  ksdb::TKSDBTable& counts = *MemTableAttendanceCount;
  counts.Close();
  counts.SetExclusive(true);
  counts.Open();
  counts.EmptyTable();
  counts.Close();
  counts.SetExclusive(false);
  counts.Open();
  const int minimum = static_cast<int>(cxSpinEdit1->Value());
  // With a minimum, sessions attended are counted per person between the two dates, both included,
  // using the status stored with the session. With a minimum of 0 the sessions and dates play no
  // part: people of the member type are taken by their present status, even if they never
  // attended.
  if (minimum != 0) {
    qryAttendanceCount->SetSQL(
        "select PS.Person_ID, P.Household_ID, H.Filing_Name, count(*) as AttendCount from Person_Session PS "
        "inner join Person P on P.Person_ID = PS.Person_ID inner join Household H on H.Household_ID = P.Household_ID "
        "where PS.Attend = 1 and PS.Session_Date >= :vFrom and PS.Session_Date <= :vTo and "
        "PS.Member_Type = :vMember_Type and PS.Person_Status <> 'Graduated' and PS.Person_Status <> 'Archived' "
        "group by PS.Person_ID, P.Household_ID, H.Filing_Name");
    qryAttendanceCount->ParamByName("vFrom")->SetAsDate(cxDateEditFrom->Date());
    qryAttendanceCount->ParamByName("vTo")->SetAsDate(cxDateEditTo->Date());
  } else {
    qryAttendanceCount->SetSQL(
        "select P.Person_ID, H.Household_ID, H.Filing_Name, 0 as AttendCount from Person P "
        "inner join Household H on H.Household_ID = P.Household_ID "
        "where P.Member_Type = :vMember_Type and P.Status <> 'Graduated' and P.Status <> 'Archived'");
  }
  qryAttendanceCount->ParamByName("vMember_Type")->SetAsString(FormMemberType());
  qryAttendanceCount->Open();
  for (; !qryAttendanceCount->Eof(); qryAttendanceCount->Next()) {
    const int count = qryAttendanceCount->FieldByName("AttendCount")->AsInteger();
    // With a minimum of 3, a person with 2 sessions is skipped and one with 3 is kept.
    if (minimum != 0 && count < minimum) continue;
    counts.Append();
    counts.FieldByName("Household_ID")->SetAsInteger(qryAttendanceCount->FieldByName("Household_ID")->AsInteger());
    counts.FieldByName("Person_ID")->SetAsInteger(qryAttendanceCount->FieldByName("Person_ID")->AsInteger());
    counts.FieldByName("AttendCount")->SetAsInteger(minimum != 0 ? count : 0);
    counts.FieldByName("Filing_Name")->SetAsString(qryAttendanceCount->FieldByName("Filing_Name")->AsString());
    counts.Post();
  }
  qryAttendanceCount->Close();
  // Cleared last, so if an exception cuts the count short, a stale flag stays set and the next use
  // counts again.
  FCountsStale = false;
}

// Makes the list for an SQL "in" clause. The set sorts the ids and drops repeats: rows with
// households 7, 3 and 7 give "(3,7)". An empty table gives "(0)", because empty brackets would not
// be valid SQL.
std::string TReportRegistrationForm::CountedIdList(const char* aField) {
  std::set<int> ids;
  ksdb::TKSDBTable& counts = *MemTableAttendanceCount;
  if (!counts.Active()) counts.Open();
  for (counts.First(); !counts.Eof(); counts.Next()) ids.insert(counts.FieldByName(aField)->AsInteger());
  std::string list;
  for (int id : ids) list += (list.empty() ? "" : ",") + IntToStr(id);
  return "(" + (list.empty() ? std::string("0") : list) + ")";
}

// The counterpart of CountedIdList for names, quoted by QuotedSqlText and kept in the order of the
// checked items. With nothing checked it still returns one empty literal, so the "in" clause stays
// valid.
std::string TReportRegistrationForm::CheckedNamesList() const {
  std::string list;
  for (const std::string& name : cxCheckComboBoxHouseholds->CheckedItems())
    list += (list.empty() ? "" : ",") + QuotedSqlText(name);
  return "(" + (list.empty() ? std::string("''") : list) + ")";
}

// Counts again only if the criteria have changed, then replaces the items of the list. Clubber
// forms offer household filing names, leader forms the filing names of persons.
void TReportRegistrationForm::FillHouseholdList() {
  if (FCountsStale) BuildAttendanceCounts();
  cxCheckComboBoxHouseholds->Items.Clear();
  qryList->Close();
  if (FormMemberType() == "Clubber")
    qryList->SetSQL("select Filing_Name from Household where Household_ID in " + CountedIdList("Household_ID") +
                    " order by Filing_Name");
  else
    qryList->SetSQL(
        "select Filing_Name from Person where Member_Type = 'Leader' and Status <> 'Archived' and Household_ID in " +
        CountedIdList("Household_ID") + " order by Filing_Name");
  qryList->Open();
  for (; !qryList->Eof(); qryList->Next()) cxCheckComboBoxHouseholds->Items.Add(qryList->FieldByName("Filing_Name")->AsString());
  qryList->Close();
}

// Presets the window for a given set of names. An empty list falls back to the blank clubber form;
// any member type other than "Clubber" is taken as leaders.
void TReportRegistrationForm::PopulateCheckComboBoxSelections(const std::vector<std::string>& aList,
                                                              const std::string& aMemberType) {
  if (aList.empty()) {
    cxRadioButtonAllHouseholds->SetChecked(true);
    cxRadioButtonBlankForm->SetChecked(true);
    UpdateControlStates();
    EnablePrintButtons();
    return;
  }
  if (aMemberType == "Clubber")
    cxRadioButtonPrefilledForm->SetChecked(true);
  else
    cxRadioButtonPrefilledFormForLeaders->SetChecked(true);
  cxRadioButtonSelectHouseholds->SetChecked(true);
  // Without the flag, the change of the minimum would reach MarkCountsStale, which switches back
  // to all households and undoes the choice made just above. A minimum of 0 lets names be found
  // whatever their attendance.
  AppSettingUpForm = true;
  cxSpinEdit1->SetValue(0);
  AppSettingUpForm = false;
  // The suppressed handler did not mark the counts, so it is done here, before FillHouseholdList
  // tests the flag.
  FCountsStale = true;
  FillHouseholdList();
  for (const std::string& name : aList) {
    const int index = cxCheckComboBoxHouseholds->Items.IndexOf(name);
    // The second test demands an exact match with the item found. A name that is not in the list
    // is passed over without a message.
    if (index >= 0 && cxCheckComboBoxHouseholds->Items[index] == name) cxCheckComboBoxHouseholds->SetChecked(index, true);
  }
  UpdateControlStates();
  EnablePrintButtons();
}

// The blank forms check the dates too, while their edits are disabled:
// those cannot take the focus.
void TReportRegistrationForm::FocusDate(TDateEdit* aEdit) {
  if (aEdit->CanFocus()) aEdit->SetFocus();
}

// A date of 0 is a blank edit. The blanks are ruled out before the two dates are compared, and the
// first problem found ends the check with one message. Equal dates pass and give a range of one
// day.
bool TReportRegistrationForm::ValidateDates() {
  if (cxDateEditTo->Date() == 0) {
    ShowErrorMessage("The \"To\" date must not be blank.");
    FocusDate(cxDateEditTo);
    return false;
  }
  if (cxDateEditFrom->Date() == 0) {
    ShowErrorMessage("The \"From\" date must not be blank.");
    FocusDate(cxDateEditFrom);
    return false;
  }
  if (cxDateEditFrom->Date() > cxDateEditTo->Date()) {
    ShowErrorMessage("The \"To\" date must be greater than the \"From\" date.");
    FocusDate(cxDateEditTo);
    return false;
  }
  return true;
}

// ---- handlers

void TReportRegistrationForm::btnPrintClick(TPersistent*) {
  if (ValidateDates()) PrintRegistrationForm(TReportDevice::Printer);
  UpdateControlStates();
}

void TReportRegistrationForm::btnPreviewClick(TPersistent*) {
  if (ValidateDates()) PrintRegistrationForm(TReportDevice::Screen);
  UpdateControlStates();
}

// Blank forms name no household, so the checks are dropped.
void TReportRegistrationForm::cxRadioButtonBlankFormClick(TPersistent*) {
  cxCheckComboBoxHouseholds->CheckOnly({});
  UpdateControlStates();
  EnablePrintButtons();
}

void TReportRegistrationForm::cxRadioButtonPrefilledFormClick(TPersistent*) {
  cxCheckComboBoxHouseholds->CheckOnly({});
  // Clubbers and leaders are counted separately, so rows counted for the other kind cannot be
  // reused. The flag is set before the lists are refilled.
  FCountsStale = true;
  FillCriteriaLists();
  UpdateControlStates();
  EnablePrintButtons();
}

void TReportRegistrationForm::cxRadioButtonAllHouseholdsClick(TPersistent*) {
  UpdateControlStates();
  EnablePrintButtons();
  BuildAttendanceCounts();
}

void TReportRegistrationForm::cxRadioButtonSelectHouseholdsClick(TPersistent*) {
  // With nothing checked the lists are refilled without asking. Otherwise the user is asked first,
  // and answering no keeps the present checks.
  if (cxCheckComboBoxHouseholds->CheckedItems().empty() ||
      AskYesNo("Do you want to clear the current selection of Household Names?"))
    FillCriteriaLists();
  UpdateControlStates();
  EnablePrintButtons();
}

void TReportRegistrationForm::cxDateEditFromPropertiesEditValueChanged(TPersistent*) { MarkCountsStale(); }
void TReportRegistrationForm::cxDateEditToPropertiesEditValueChanged(TPersistent*) { MarkCountsStale(); }
void TReportRegistrationForm::cxSpinEdit1PropertiesChange(TPersistent*) { MarkCountsStale(); }

void TReportRegistrationForm::cxCheckComboBoxHouseholdsPropertiesInitPopup(TPersistent*) {
  if (FCountsStale) BuildAttendanceCounts();
}

void TReportRegistrationForm::cxCheckComboBoxHouseholdsPropertiesEditValueChanged(TPersistent*) { EnablePrintButtons(); }
void TReportRegistrationForm::cxRadioButtonReportHeadingsClick(TPersistent*) { UpdateControlStates(); }
void TReportRegistrationForm::cxRadioButtonMedicalClick(TPersistent*) { UpdateMedicalOptions(); }
void TReportRegistrationForm::cxRadioButtonMedicalAlternateClick(TPersistent*) { UpdateMedicalOptions(); }
void TReportRegistrationForm::cxButtonInfoClick(TPersistent*) { ShowInformationMessage(RegistrationLabelsInfoText); }
void TReportRegistrationForm::cxButtonLabelsPrintClick(TPersistent*) {
  PrintLabels(TReportDevice::Printer, "cxButtonLabelsPrintClick");
}
void TReportRegistrationForm::cxButtonLabelsPreviewClick(TPersistent*) {
  PrintLabels(TReportDevice::Screen, "cxButtonLabelsPreviewClick");
}

}  // namespace ks
