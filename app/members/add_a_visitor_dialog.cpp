/*
 * Adds a visitor through a window that works on rows made in advance: set-up posts a household, a
 * person, a phone and a visitor row and keeps their IDs, so that the save can fill them in and
 * closing can delete those not wanted. A person already in the database may be picked instead, and
 * the set-up person and household are then removed on closing. A pending clean-up flag carries
 * that decision from the save to the close. The lists must be filled before set-up, which selects
 * entries in them, and one flag quiets most change handlers meanwhile.
 */
#include "app/members/add_a_visitor_dialog.h"

#include <functional>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/formmain.h"
#include "app/main/main_routines.h"
#include "app/members/record_window_creator.h"
#include "app/members/add_lookup_value_dialog.h"
#include "app/members/member_small_dialogs.h"
#include "app/members/people_list_seams.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// None must stay first, because the colour box is reset by selecting index 0.
const char* const kTeamColors[] = {"None", "Red", "Yellow", "Green", "Blue", "Purple", "Silver", "Aqua", "Orange"};

// One row of aTable, in edit (a new row when aID is 0).
class TRow {
 public:
  // An ID that is not found leaves the table open but out of edit mode, which Found reports;
  // fields can be set only when it is true.
  TRow(const std::string& aTable, const std::string& aKey, int32_t aID) : FTable(nullptr), FKey(aKey) {
    FTable.SetDatabaseName(RavirDatabaseName);
    FTable.SetTableName(aTable);
    FTable.Open();
    if (aID == 0) {
      FTable.Append();
    } else if (FTable.Locate(aKey, Variant(aID), {})) {
      FTable.Edit();
    }
  }
  // Asks the table for its state instead of remembering the search, so it is false again after
  // Post or Cancel.
  bool Found() { return IsEditMode(FTable.State()); }
  TField* operator[](const char* aField) { return FTable.FieldByName(aField); }
  void Set(const char* aField, const std::string& aValue) { FTable.FieldByName(aField)->SetAsString(aValue); }
  // Stamps and posts; the row's ID.
  int32_t Post() {
    StampCreatedAndModified(&FTable);
    FTable.Post();
    // Read after the Post, when a key assigned to a new row is known. SetupRecord links its rows
    // through this value.
    return FTable.FieldByName(FKey)->AsInteger();
  }
  void Cancel() {
    // Does nothing when the row was not found or has already been posted.
    if (Found()) FTable.Cancel();
  }

 private:
  ksdb::TKSDBTable FTable;
  std::string FKey;
};

// The statement must name its one parameter vID.
void Exec(const std::string& aSql, int32_t aID) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL(aSql);
  q.ParamByName("vID")->SetAsInteger(aID);
  q.ExecSQL();
}

// Items of aSql's first text column after an empty one (aWithEmpty); with
// aIDs, the second column's IDs beside them (0 for the empty item).
void FillList(TComboBox* aCombo, const std::string& aSql, bool aWithEmpty, std::vector<int32_t>* aIDs = nullptr,
              const std::string& aClubYear = "", const std::string& aClub = "") {
  aCombo->Items.Clear();
  if (aIDs != nullptr) aIDs->clear();
  if (aWithEmpty) {
    aCombo->Items.Add("");
    // Keeps both lists in step, item i belonging to aIDs[i]. The 0 makes the empty item read as no
    // choice.
    if (aIDs != nullptr) aIDs->push_back(0);
  }
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL(aSql);
  // Every parameter not named vClub_Name receives the club year, so a query with a further kind of
  // parameter needs its own case here. A query without parameters skips the loop.
  for (int i = 0; i < q.Params().Count(); ++i) {
    const std::string name = q.Params().Items(i)->Name();
    q.Params().Items(i)->SetAsString(name == "vClub_Name" ? aClub : aClubYear);
  }
  q.Open();
  TField* text = q.Fields().Fields(0);
  // The second column is touched only when IDs are wanted, since the one-column queries do not
  // have it.
  TField* id = aIDs != nullptr ? q.Fields().Fields(1) : nullptr;
  // The box hears of its items once, not once per item.
  aCombo->Items.BeginUpdate();
  for (q.First(); !q.Eof(); q.Next()) {
    aCombo->Items.Add(text->AsString());
    if (id != nullptr) aIDs->push_back(id->AsInteger());
  }
  aCombo->Items.EndUpdate();
}

// The guest-of list (every member but the archived) and the clubber list
// (the clubbers among them, graduates left out), both by filing name, from
// one walk of the members.
void FillMemberLists(TComboBox* aGuests, std::vector<int32_t>& aGuestIDs, TComboBox* aClubbers,
                     std::vector<int32_t>& aClubberIDs) {
  aGuests->Items.Clear();
  aClubbers->Items.Clear();
  aGuestIDs.clear();
  aClubberIDs.clear();
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select Filing_Name, Person_ID, Member_Type, Status from Person where Person_ID > 0 and Status <> "
           "'Archived' Order by Filing_Name");
  q.Open();
  // The fields are looked up once; they show the values of whichever row the walk has reached.
  TField* name = q.Fields().Fields(0);
  TField* person = q.Fields().Fields(1);
  TField* type = q.Fields().Fields(2);
  TField* status = q.Fields().Fields(3);
  aGuests->Items.BeginUpdate();
  aClubbers->Items.BeginUpdate();
  for (q.First(); !q.Eof(); q.Next()) {
    const std::string filing = name->AsString();
    const int32_t id = person->AsInteger();
    aGuests->Items.Add(filing);
    aGuestIDs.push_back(id);
    // Each list needs its own IDs because the positions drift apart: if the second of three people
    // is a leader, the third is item 2 among the guests but item 1 among the clubbers.
    if (type->AsString() == "Clubber" && status->AsString() != "Graduated") {
      aClubbers->Items.Add(filing);
      aClubberIDs.push_back(id);
    }
  }
  aClubbers->Items.EndUpdate();
  aGuests->Items.EndUpdate();
}

std::string OptionText(const char* aField) {
  ksdb::TKSDBTable* option = DM1()->tblOption;
  // Opened on first use and left open for later calls.
  if (!option->Active()) option->Open();
  return option->FieldByName(aField)->AsString();
}

// Dereferences the pointer without a test, so the main window must exist.
TMainWindowRoutines& Main() { return *FormMain(); }

}  // namespace

// Gives 0 both for no selection and for an index beyond the IDs, so a caller need only test for a
// value above 0.
int32_t TFormAddAVisitorDlg::TIdList::Selected(const TComboBox* aCombo) const {
  const int i = aCombo->ItemIndex();
  return i >= 0 && i < static_cast<int>(IDs.size()) ? IDs[i] : 0;
}

void TFormAddAVisitorDlg::TIdList::Select(TComboBox* aCombo, int32_t aID) const {
  int index = -1;
  // An ID of 0 matches nothing, even where the list has an empty item, so selecting it clears the
  // box with -1, as an unknown ID does.
  for (size_t i = 0; i < IDs.size(); ++i)
    if (IDs[i] == aID && aID != 0) index = static_cast<int>(i);
  aCombo->SetItemIndex(index);
}

void TFormAddAVisitorDlg::Created() {
  // Stays set until SetupRecord has finished, so handlers that test it ignore the changes made
  // while the lists and editors are being filled.
  SettingUpRecord = true;
  const std::string year = CurrentClubYear();
  FillList(dbcboTitle, "select Title from Gen_Title", true);
  dbcboSchoolGrade->Items.Clear();
  // The empty item lets the grade be unset; leaving the birth date suggests a grade only while the
  // box is empty.
  for (const char* g : {"", "N", "P0", "P1", "P2", "K"}) dbcboSchoolGrade->Items.Add(g);
  for (int g = 1; g <= 12; ++g) dbcboSchoolGrade->Items.Add(std::to_string(g));
  FillList(cxComboBoxClubName, "select Club_Name from Gen_Club_Name where Club_Year = :vClub_Year order by Club_Name",
           true, nullptr, year);
  cxComboBoxTeamColor->Items.Clear();
  for (const char* c : kTeamColors) cxComboBoxTeamColor->Items.Add(c);
  cxComboBoxTeamColor->SetItemIndex(0);
  FillList(cxComboBoxLeaderName,
           "select distinct P.Filing_Name, P.Person_ID from Person P, Role R where (R.Person_ID = P.Person_ID) and "
           "(R.Club_Year = :vClub_Year) and (P.Member_Type = 'Leader') order by P.Filing_Name",
           true, &FLeaderIDs.IDs, year);
  LoadChurchList();
  cxDBComboBoxState->Items.Clear();
  cxDBComboBoxState->Items.Add(" ");
  cxDBComboBoxState->Items.Add("<new>");
  {
    TStringList states;
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select State from Gen_State");
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) cxDBComboBoxState->Items.Add(q.Fields().Fields(0)->AsString());
  }
  FillMemberLists(cxComboBoxIdentifyVisitorAsGuestOf, FGuestIDs.IDs, cxComboBoxClubberNames, FClubberIDs.IDs);
  // This list has no empty item, so no choice is index -1, which the ID list turns into 0.
  FillList(cxLookupComboBoxHousehold, "select Filing_Name, Household_ID from Household where Household_ID > 0 order by "
           "Filing_Name", false, &FHouseholdIDs.IDs);
  cxDateEditDateVisited->SetDate(CurrentClubDate());
  cxCheckBoxGuestOf->SetChecked(true);
  cxCheckBoxPromptForBooklet->SetChecked(false);
}

void TFormAddAVisitorDlg::LoadChurchList() {
  FillList(cxDBComboBoxChurchName, "select Church_Name from Gen_Church_Name order by Church_Name", true);
  // Index 0 is the empty item, so the entry for adding a church lands at 1 and the first real name
  // at 2.
  cxDBComboBoxChurchName->Items.Insert(1, "<new>");
}

// Keeps the stored ID, the label and the caption in step. The guest list passes -1 when it has no
// name chosen, and the save takes an ID not above 0 as no bringer.
void TFormAddAVisitorDlg::SetBroughtBy(int32_t aPerson_ID) {
  FFormBroughtByID = aPerson_ID;
  lblBroughtByID->SetCaption(IntToStr(aPerson_ID));
  SetCaption("Add a Visitor brought by " + GetPersonFilingName(aPerson_ID));
}

// Posts the rows in the order their links need: the household, then the person and the phone that
// carry its ID, then the visitor row that carries the person's. It runs again when the user goes
// back to a new visitor, after the earlier rows were deleted.
void TFormAddAVisitorDlg::SetupRecord(int32_t aPerson_ID) {
  TCursorGuard cursor;
  SettingUpRecord = true;
  SetBroughtBy(aPerson_ID);
  lblPersonID->SetCaption("");
  FInputWasCanceled = false;
  // Set before the first row is posted, so that a close from here on runs the clean-up until a
  // save clears the flag.
  NeedToCleanupRecord = true;
  {
    TRow h("Household", "Household_ID", 0);
    h.Set("Status", "Visitor");
    // These are starting values only: LoadHousehold puts them into the editors, and the save
    // writes back what the editors then hold.
    if (OptionText("Use_Church_CSZ_As_Default") == "Yes") {
      ksdb::TKSDBTable* admin = DM1()->tblAdministration;
      if (!admin->Active()) admin->Open();
      for (const char* f : {"City", "State", "Postal_Code"}) h.Set(f, admin->FieldByName(f)->AsString());
    }
    FFormNewHouseholdID = h.Post();
  }
  {
    TRow p("Person", "Person_ID", 0);
    p["Household_ID"]->SetAsInteger(FFormNewHouseholdID);
    p.Set("Member_Type", "Clubber");
    p.Set("Status", "Visitor");
    // The names are required columns: the set-up row carries a placeholder
    // until the save writes what was typed.
    p.Set("First_Name", "New");
    p.Set("Last_Name", "Visitor");
    p.Set("Filing_Name", "Visitor, New");
    for (const char* f : {"Activity_Permission", "Photo_Permission", "Travel_Permission", "Other_Permission",
                          "Registration_Current", "Special_Needs", "Has_Uniform"})
      p.Set(f, "No");
    const int32_t key = FormMain() != nullptr ? FormMain()->SecondaryDBCheckout_Key : 0;
    // A key above 0 marks the person as checked out under that key. Without one the flag is stored
    // as False, the same pairing that the optimize procedure restores.
    p["IsCheckedOut"]->SetAsBoolean(key > 0);
    if (key > 0) p["Checkout_Key"]->SetAsInteger(key);
    FFormNewPersonID = p.Post();
  }
  {
    // Posted without a number. LoadHousehold finds this row by its type, and the save writes the
    // typed number into it.
    TRow c("Communication", "Communication_ID", 0);
    c["Household_ID"]->SetAsInteger(FFormNewHouseholdID);
    c["IsPrimary"]->SetAsBoolean(true);
    c.Set("Category", "Phone");
    c.Set("Type", "Home Phone");
    FFormNewCommunicationID = c.Post();
  }
  {
    TRow v("Visitor", "Visitor_ID", 0);
    v["Person_ID"]->SetAsInteger(FFormNewPersonID);
    v["Brought_By_ID"]->SetAsInteger(aPerson_ID);
    FFormNewVisitorID = v.Post();
  }
  // The guest handler ignores this selection because set-up is still marked as running; the
  // bringer was already set above.
  FGuestIDs.Select(cxComboBoxIdentifyVisitorAsGuestOf, aPerson_ID);
  LoadHousehold(FFormNewHouseholdID);
  LoadVisitorPanel();
  UpdateEnabledState();
  // Cleared only once the editors are loaded, so that from here on the handlers answer to the
  // user.
  SettingUpRecord = false;
  Show();
}

void TFormAddAVisitorDlg::LoadHousehold(int32_t aHousehold_ID) {
  // Remembers which household the editors show. For a new visitor the save links the person to it
  // and writes the address there.
  FShownHouseholdID = aHousehold_ID;
  TRow h("Household", "Household_ID", aHousehold_ID);
  cxDBTextEditAddress->SetText(h["Address_Line1"]->AsString());
  cxDBTextEditCity->SetText(h["City"]->AsString());
  cxDBComboBoxState->SetText(h["State"]->AsString());
  cxDBTextEditPostalCode->SetText(h["Postal_Code"]->AsString());
  cxDBComboBoxChurchName->SetItemIndex(cxDBComboBoxChurchName->Items.IndexOf(h["Church_Name"]->AsString()));
  // TRow opened the row for editing though it was only read, so the edit is given up before the
  // next query.
  h.Cancel();
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select Communication_ID, Display_As from Communication where (Household_ID = :vID) and (Type like "
           "'Home%') order by Communication_ID");
  q.ParamByName("vID")->SetAsInteger(aHousehold_ID);
  q.Open();
  // With several home numbers the one with the lowest ID is shown. 0 means there is none, and the
  // save writes a number only when this ID is above 0.
  FShownPhoneID = q.Eof() ? 0 : q.FieldByName("Communication_ID")->AsInteger();
  cxDBTextEditHomePhone->SetText(q.Eof() ? "" : q.FieldByName("Display_As")->AsString());
}

void TFormAddAVisitorDlg::LoadVisitorPanel() {
  const bool existing = ExistingPerson();
  // This is 0 when the visitor is said to be in the database but no name has been picked yet; the
  // person's fields are then left as they are.
  const int32_t person = existing ? FClubberIDs.Selected(cxComboBoxClubberNames) : FFormNewPersonID;
  lblPersonID->SetCaption(person > 0 ? IntToStr(person) : "");
  lblLastAttended->SetVisible(existing && person > 0);
  lblLastAttended->SetCaption("");
  if (existing && person > 0 && FormMain() != nullptr) {
    const TDateTime last = Main().GetLastAttendanceDate(person);
    // A date of 1 or less is taken as no attendance, and the label stays empty.
    if (last > 1) lblLastAttended->SetCaption("Last Attended: " + DateToStr(last));
  }
  // An existing person's details are only shown: the save checks that the names are filled but
  // does not write them back to the Person or Household row.
  if (person > 0 && existing) {
    TRow p("Person", "Person_ID", person);
    dbeditFirstName->SetText(p["First_Name"]->AsString());
    dbeditLastName->SetText(p["Last_Name"]->AsString());
    // A missing birth date becomes 0, which the age and grade rules read as no date.
    dbDateEditBirthdate->SetDate(p["Birth_Date"]->IsNull() ? 0 : p["Birth_Date"]->AsDateTime());
    const int32_t household = p["Household_ID"]->AsInteger();
    p.Cancel();
    LoadHousehold(household);
    FHouseholdIDs.Select(cxLookupComboBoxHousehold, household);
    const std::string club = cxComboBoxClubName->Text();
    cxComboBoxTeamName->SetText(GetPrimaryRoleTeamName(person, club));
    const int colour = cxComboBoxTeamColor->Items.IndexOf(TAttendanceCounts::GetPersonTeamColor(person, club));
    // A colour that is not in the list gives -1 and leaves the present choice alone.
    if (colour >= 0) cxComboBoxTeamColor->SetItemIndex(colour);
  }
  // Setting the date in code is not leaving the field, so the handler is called directly to bring
  // the age and the suggested club up to date.
  dbDateEditBirthdateExit(nullptr);
}

void TFormAddAVisitorDlg::UpdateEnabledState() {
  const bool existing = ExistingPerson();
  cxComboBoxClubberNames->SetEnabled(existing);
  // A new visitor can be entered at once, but for an existing one the panel and OK stay disabled
  // until a name is picked.
  const bool chosen = !existing || cxComboBoxClubberNames->ItemIndex() >= 0;
  panelVisitor->SetEnabled(chosen);
  cxCheckBoxPromptForBooklet->SetEnabled(chosen);
  cxButtonOK->SetEnabled(chosen);
  // A person already in the database keeps their own household, so that choice is forced on. For a
  // new visitor the button stays as it was.
  cxRadioButtonExistingHousehold->SetChecked(existing || cxRadioButtonExistingHousehold->Checked());
  if (existing) cxRadioButtonExistingHousehold->SetChecked(true);
  cxLookupComboBoxHousehold->SetEnabled(!existing && cxRadioButtonExistingHousehold->Checked());
}

// ---- field rules ----------------------------------------------------------------

void TFormAddAVisitorDlg::dbcboTitleExit(TPersistent*) {
  const std::string title = dbcboTitle->Text();
  // A title not listed here, the empty one included, leaves the gender unchanged.
  if (title == "Mr") dbcboGender->SetItemIndex(dbcboGender->Items.IndexOf("Male"));
  if (title == "Mrs" || title == "Ms" || title == "Miss") dbcboGender->SetItemIndex(dbcboGender->Items.IndexOf("Female"));
}

void TFormAddAVisitorDlg::dbeditLastNameExit(TPersistent*) {
  const std::string last = Trim(dbeditLastName->Text());
  if (last.empty() || ExistingPerson()) return;
  // Kept for the save, which writes them only to the household this window made. The last name
  // Baker gives Baker Family and Mr and Mrs Baker.
  FHouseholdMailingName = last + " Family";
  FHouseholdParentName = "Mr and Mrs " + last;
  if (FormMain() == nullptr) return;
  const std::string first = Trim(dbeditFirstName->Text());
  // A match only brings up a warning; the visitor can still be saved.
  if (TMemberLookups::CheckForDuplicateMember(last, first, FFormNewPersonID) > 0)
    ShowWarningMessage(
        "Caution: A member record already exists with a First and Last Name matching: \r\r" + std::string(28, ' ') +
        "\"" + first + " " + last + "\"\r\r" +
        "You may want to determine if this visitor is already in the database. If they are, select the second radio "
        "button and then select their name from the drop down list of clubbers. \r\r"
        "Tip: To quickly search for a person, you don't have to leave the Visitor form. Use the \"Search Members\" "
        "field in the main toolbar and just type their first or last name and press Enter. The Visitor form will "
        "stay open while you do this.");
}

void TFormAddAVisitorDlg::dbDateEditBirthdateExit(TPersistent*) {
  const TDateTime birth = dbDateEditBirthdate->Date();
  // Fills only an empty grade box, so a grade the user chose is not overwritten.
  if (birth > 0 && dbcboSchoolGrade->Text().empty() && !ExistingPerson())
    dbcboSchoolGrade->SetItemIndex(dbcboSchoolGrade->Items.IndexOf(TMemberLookups::GetGrade(birth)));
  lblAge->SetCaption(birth > 0 ? "Age: " + IntToStr(TMemberLookups::Age(birth)) : "Age:");
  SuggestClub();
}

void TFormAddAVisitorDlg::dbcboGenderPropertiesEditValueChanged(TPersistent*) { SuggestClub(); }

void TFormAddAVisitorDlg::dbcboSchoolGradePropertiesEditValueChanged(TPersistent*) { SuggestClub(); }

void TFormAddAVisitorDlg::SuggestClub() {
  // Outside set-up, each change of birth date, grade or gender works the club out again and
  // replaces one picked by hand.
  if (SettingUpRecord) return;
  const std::string grade = dbcboSchoolGrade->Text(), gender = dbcboGender->Text();
  if (grade.empty() || gender.empty()) {
    cxComboBoxClubName->SetItemIndex(-1);
    return;
  }
  const TDateTime date = CurrentClubDate();
  static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  // The shift turns 1 into index 0, Sunday, and 7 into index 6, Saturday. Adding 6 instead of
  // taking away 1 keeps the index from going negative.
  const std::string day = kDays[(DayOfWeek(date) + 6) % 7];
  const std::string club = TAttendanceCounts::GetClubAssignmentByMeetingDay(grade, gender, CurrentClubYear(), day);
  // A club that is not in the list gives -1 and clears the box.
  cxComboBoxClubName->SetItemIndex(cxComboBoxClubName->Items.IndexOf(club));
}

void TFormAddAVisitorDlg::cxDBTextEditPostalCodeExit(TPersistent*) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select City, State from Default_CSZ where Postal_Code = :vPostal_Code");
  q.ParamByName("vPostal_Code")->SetAsString(cxDBTextEditPostalCode->Text());
  q.Open();
  // An unknown postal code leaves the city and state as they were typed.
  if (q.Eof()) return;
  cxDBTextEditCity->SetText(q.FieldByName("City")->AsString());
  cxDBComboBoxState->SetText(q.FieldByName("State")->AsString());
}

void TFormAddAVisitorDlg::cxDBTextEditHomePhoneExit(TPersistent*) {
  // The save formats the number again, so the stored form does not depend on the user having left
  // this field.
  if (FormMain() != nullptr && !cxDBTextEditHomePhone->Text().empty())
    cxDBTextEditHomePhone->SetText(Main().FormatPhone(cxDBTextEditHomePhone->Text()));
}

void TFormAddAVisitorDlg::cxDBComboBoxChurchNamePropertiesCloseUp(TPersistent*) {
  if (cxDBComboBoxChurchName->Text() != "<new>") return;
  const bool added = ShowAddLookupValueDialog("Gen_Church_Name", " Church Name ");
  // Reloading empties the list, so the choice is made afterwards: the value just added, or nothing
  // if the dialog added none. The entry for adding a church thus never stays selected.
  LoadChurchList();
  cxDBComboBoxChurchName->SetItemIndex(
      added && FormMain() != nullptr ? cxDBComboBoxChurchName->Items.IndexOf(Main().LastNewLookupValueAdded) : -1);
}

// A drop-down list cannot be typed empty: Delete is the way back to no
// church.
void TFormAddAVisitorDlg::cxDBComboBoxChurchNameKeyDown(TPersistent*, TKey& Key, TShiftState) {
  if (Key != VK_DELETE) return;
  cxDBComboBoxChurchName->SetItemIndex(-1);
  cxDBComboBoxChurchName->SetText("");
}

void TFormAddAVisitorDlg::cxComboBoxClubNamePropertiesEditValueChanged(TPersistent*) {
  // Not held back during set-up, as the teams on offer have to match the club shown.
  FillList(cxComboBoxTeamName,
           "select Team_Name from Gen_Club_Team_Name where Club_Name = :vClub_Name and Club_Year = :vClub_Year order "
           "by Team_Name",
           true, nullptr, CurrentClubYear(), cxComboBoxClubName->Text());
}

void TFormAddAVisitorDlg::cxRadioButtonInTheDatabaseClick(TPersistent*) {
  if (SettingUpRecord) return;
  // The enabled state comes first; with no name picked yet the panel then has no person to load.
  UpdateEnabledState();
  LoadVisitorPanel();
}

void TFormAddAVisitorDlg::cxRadioButtonNotInTheDatabaseClick(TPersistent*) {
  if (SettingUpRecord) return;
  // SetupRecord reloads only the household's fields, so what the panel showed of a picked clubber
  // is emptied here.
  for (TCustomEdit* e : std::initializer_list<TCustomEdit*>{dbeditFirstName, dbeditLastName, dbeditSuffix,
                                                           dbeditNickname, cxComboBoxTeamName})
    e->Clear();
  dbDateEditBirthdate->SetDate(0);
  cxComboBoxClubName->SetItemIndex(-1);
  cxComboBoxLeaderName->SetItemIndex(-1);
  cxComboBoxTeamColor->SetItemIndex(0);
  cxComboBoxClubberNames->SetItemIndex(-1);
  cxRadioButtonNewHousehold->SetChecked(true);
  const int32_t bringer = FFormBroughtByID;
  // The old rows go first, while their IDs are still in the members; SetupRecord overwrites those
  // IDs with new ones.
  CleanupRecord();
  SetupRecord(bringer);
}

void TFormAddAVisitorDlg::cxRadioButtonHouseholdClick(TPersistent*) {
  if (SettingUpRecord) return;
  const bool existing = cxRadioButtonExistingHousehold->Checked();
  cxLookupComboBoxHousehold->SetEnabled(existing && !ExistingPerson());
  // Going back to a new household shows the set-up row again. For an existing one the editors wait
  // until a household is picked.
  if (!existing) LoadHousehold(FFormNewHouseholdID);
}

void TFormAddAVisitorDlg::cxLookupComboBoxHouseholdPropertiesEditValueChanged(TPersistent*) {
  if (SettingUpRecord || ExistingPerson()) return;
  const int32_t household = FHouseholdIDs.Selected(cxLookupComboBoxHousehold);
  if (household > 0) LoadHousehold(household);
}

void TFormAddAVisitorDlg::cxComboBoxClubberNamesPropertiesEditValueChanged(TPersistent*) {
  if (SettingUpRecord) return;
  UpdateEnabledState();
  LoadVisitorPanel();
}

void TFormAddAVisitorDlg::cxCheckBoxGuestOfPropertiesEditValueChanged(TPersistent*) {
  if (SettingUpRecord) return;
  if (cxCheckBoxGuestOf->Checked()) {
    cxComboBoxIdentifyVisitorAsGuestOf->SetEnabled(true);
    // The name the list showed when the tick was cleared is the bringer again.
    FGuestIDs.Select(cxComboBoxIdentifyVisitorAsGuestOf, FGuestBeforeUntick);
    if (FGuestBeforeUntick > 0) SetBroughtBy(FGuestBeforeUntick);
  } else {
    // Taken before the selection is cleared below, so that ticking the box again can bring the
    // name back.
    FGuestBeforeUntick = FGuestIDs.Selected(cxComboBoxIdentifyVisitorAsGuestOf);
    cxComboBoxIdentifyVisitorAsGuestOf->SetEnabled(false);
    // If this raises the guest list's handler, it returns because the tick is off, and the
    // bringer's ID stays as it was. The save tests the tick as well, so no bringer is recorded.
    cxComboBoxIdentifyVisitorAsGuestOf->SetItemIndex(-1);
    SetCaption("Add a Visitor");
  }
}

void TFormAddAVisitorDlg::cxComboBoxIdentifyVisitorAsGuestOfPropertiesEditValueChanged(TPersistent*) {
  if (SettingUpRecord || !cxCheckBoxGuestOf->Checked()) return;
  const int32_t id = FGuestIDs.Selected(cxComboBoxIdentifyVisitorAsGuestOf);
  SetBroughtBy(id > 0 ? id : -1);
}

// ---- saving and closing ------------------------------------------------------------

bool TFormAddAVisitorDlg::Save() {
  // The checks come before the first write, so returning false leaves the rows unchanged.
  const std::string first = Trim(dbeditFirstName->Text()), last = Trim(dbeditLastName->Text());
  const std::string club = cxComboBoxClubName->Text();
  if (ExistingPerson() && cxComboBoxClubberNames->ItemIndex() < 0) {
    ShowErrorMessage("Select the visitor's name if they are already in the database.");
    if (cxComboBoxClubberNames->CanFocus()) cxComboBoxClubberNames->SetFocus();
    return false;
  }
  if (first.empty() || last.empty()) {
    ShowErrorMessage("The visitor's First and Last Name is required.");
    return false;
  }
  if (club.empty()) {
    ShowErrorMessage("A Club Assignment is required.");
    if (cxComboBoxClubName->CanFocus()) cxComboBoxClubName->SetFocus();
    return false;
  }
  TCursorGuard cursor;
  const bool existing = ExistingPerson();
  const int32_t person = existing ? FClubberIDs.Selected(cxComboBoxClubberNames) : FFormNewPersonID;
  const TDateTime date = cxDateEditDateVisited->Date();
  // Needs both the tick and an ID above 0: the ID outlives an unticked box, and it is -1 when no
  // name was chosen.
  const bool guest = cxCheckBoxGuestOf->Checked() && FFormBroughtByID > 0;
  int32_t household = FShownHouseholdID;
  std::string filingName;
  if (!existing) {
    TRow p("Person", "Person_ID", FFormNewPersonID);
    const std::string suffix = Trim(dbeditSuffix->Text()), nickname = Trim(dbeditNickname->Text());
    p.Set("Title", dbcboTitle->Text());
    p.Set("First_Name", first);
    p.Set("Last_Name", last);
    p.Set("Suffix", suffix);
    p.Set("Nickname", nickname);
    // With the nickname Bob this is Bob; without a nickname it is the first name.
    p.Set("Preferred_Name", nickname.empty() ? first : nickname);
    filingName = FormatFilingName(first, last, suffix);
    p.Set("Filing_Name", filingName);
    p.Set("Mailing_Name", Trim(dbcboTitle->Text() + " " + first + " " + last + " " + suffix));
    p.Set("Gender", dbcboGender->Text());
    p.Set("Grade", dbcboSchoolGrade->Text());
    const TDateTime birth = dbDateEditBirthdate->Date();
    if (birth > 0) {
      p["Birth_Date"]->SetAsDateTime(birth);
      int y = 0, m = 0, d = 0;
      DecodeDate(birth, y, m, d);
      // Keeps the month and day but moves the year to 2000, so birthdays compare without regard to
      // age. Because 2000 is a leap year, 29 February 2012 becomes 29 February 2000 and stays a
      // valid date.
      p["BDate_Hidden"]->SetAsDateTime(EncodeDate(2000, m, d));
    } else {
      p["Birth_Date"]->Clear();
      p["BDate_Hidden"]->Clear();
    }
    const int32_t leader = FLeaderIDs.Selected(cxComboBoxLeaderName);
    // No leader chosen is stored as -1, although the list itself gives 0 for it.
    p["Leader_ID"]->SetAsInteger(leader > 0 ? leader : -1);
    p.Set("Leader_Name", cxComboBoxLeaderName->Text());
    p["Household_ID"]->SetAsInteger(household);
    p.Post();
  } else {
    // The household comes from the person's own record here, not from what the editors show.
    household = GetHouseholdIDOfPerson(person);
  }
  {
    // The set-up row is used for both kinds of visitor. For an existing person its link moves from
    // the set-up person to the chosen one.
    TRow v("Visitor", "Visitor_ID", FFormNewVisitorID);
    v["Brought_By_ID"]->SetAsInteger(guest ? FFormBroughtByID : 0);
    v.Set("Brought_By_Name", guest ? GetPersonFilingName(FFormBroughtByID) : "");
    v["Date_Visited"]->SetAsDateTime(date);
    // The year follows the date of the visit, so an earlier visit is filed under its own club
    // year, while the role below uses the current one.
    v.Set("Club_Year", GetClubYearOfSessionDate(date));
    v.Set("Club_Visited", club);
    v["Person_ID"]->SetAsInteger(person);
    v.Set("Visitor_Name", existing ? cxComboBoxClubberNames->Text() : filingName);
    v.Post();
  }
  if (!existing) {
    // The set-up person is now a real one, and closing must not delete it. For an existing person
    // the flag stays set, so closing removes the unused set-up person, household and phone.
    NeedToCleanupRecord = false;
    Main().CreateSessionPointRecords(person, club, "Clubber");
    TRow r("Role", "Role_ID", 0);
    r["Person_ID"]->SetAsInteger(person);
    r.Set("Club_Year", CurrentClubYear());
    r.Set("Club_Name", club);
    // The role starts without a team; the chosen team and colour are handed over further down, on
    // the path shared with existing visitors.
    r.Set("Team_Name", "");
    r.Set("Team_Color", "None");
    r.Set("Role_Name", "Clubber");
    r["IsPrimary"]->SetAsBoolean(true);
    r.Post();
    // The household the editors show gets their values; the set-up one,
    // when another household was chosen, goes (it has no member now).
    TRow h("Household", "Household_ID", household);
    h.Set("Address_Line1", cxDBTextEditAddress->Text());
    h.Set("City", cxDBTextEditCity->Text());
    h.Set("State", Trim(cxDBComboBoxState->Text()));
    h.Set("Postal_Code", cxDBTextEditPostalCode->Text());
    // The entry for adding a church is a command, not a name, so it leaves the stored church
    // alone.
    if (cxDBComboBoxChurchName->Text() != "<new>") h.Set("Church_Name", cxDBComboBoxChurchName->Text());
    // Only the household made here takes its names from the visitor's last name; a chosen one
    // keeps its own. The names stay empty if the last name handler never set them.
    if (household == FFormNewHouseholdID) {
      if (!FHouseholdMailingName.empty()) {
        h.Set("Mailing_Name", FHouseholdMailingName);
        h.Set("Parent_Name", FHouseholdParentName);
      }
    }
    h.Post();
    const std::string phone = Trim(cxDBTextEditHomePhone->Text());
    if (!phone.empty() && FShownPhoneID > 0) {
      TRow c("Communication", "Communication_ID", FShownPhoneID);
      c.Set("Type", "Home Phone");
      c.Set("Display_As", Main().FormatPhone(phone));
      c.Post();
    }
    if (household != FFormNewHouseholdID) {
      Exec("delete from Communication where Communication_ID = :vID", FFormNewCommunicationID);
      Exec("delete from Household where Household_ID = :vID", FFormNewHouseholdID);
    }
  }
  UpdateHouseholdFilingName(household);
  const std::string status = GetPersonStatus(person);
  // Other statuses are kept, such as the Visitor that set-up gave a new person.
  if (status == "Inactive" || status == "Prospect") SetPersonStatus(person, "Visitor");
  if (cxCheckBoxPromptForBooklet->Checked()) {
    IMainWindowServices* main = MainWindowServices();
    // The minute timer is off while the booklet dialog is open and is switched on again once it
    // returns.
    if (main != nullptr) main->SetMinuteTimerEnabled(false);
    RunAssignmentDialog(HandbookAssignmentDialogClass, "handbook assignment dialog", club, person, false, {}, this);
    if (main != nullptr) main->SetMinuteTimerEnabled(true);
  }
  const std::string colour = cxComboBoxTeamColor->Text(), team = cxComboBoxTeamName->Text();
  // New and existing visitors are treated alike from here on, since the person and the club are
  // settled in both cases.
  SetPersonTeamColor(person, club, colour);
  SetPersonSessionTeamColorForFuture(person, club, colour, date);
  SetPersonSessionTeamName(person, club, team);
  SetPersonSessionTeamNameForFuture(person, club, team, date);
  Main().SetAttendanceForDateVisited(person, date);
  // A guest has a bringer with an ID above 0, so there is somebody to credit.
  if (guest) Main().CreditClubberForVisitorBrought(FFormBroughtByID, person, 1, date);
  Main().SetClubSessionNeedsToBeUpdatedFlag(date, club);
  RefreshAfterVisitChange();
  return true;
}

void TFormAddAVisitorDlg::cxButtonOKClick(TPersistent*) {
  // A refused save leaves the window open so that the entry can be completed.
  if (Save()) Close();
}

void TFormAddAVisitorDlg::cxButtonCancelClick(TPersistent*) {
  // Set before Close, because the clean-up that closing starts reads it to decide whether the
  // visitor row goes.
  FInputWasCanceled = true;
  Close();
}

void TFormAddAVisitorDlg::CleanupRecord() {
  // Only the rows this window made, by their IDs: another open visitor
  // window's set-up rows look the same.
  if (FInputWasCanceled || !ExistingPerson()) Exec("delete from Visitor where Visitor_ID = :vID", FFormNewVisitorID);
  // These IDs are set only by SetupRecord, so a household or person picked from the lists is never
  // deleted here.
  Exec("delete from Communication where Communication_ID = :vID", FFormNewCommunicationID);
  Exec("delete from Household where Household_ID = :vID", FFormNewHouseholdID);
  if (FormMain() != nullptr) Main().DeletePerson(FFormNewPersonID, "new visitor", false);
  // Keeps a later close from deleting again; SetupRecord sets the flag once more when it makes new
  // rows.
  NeedToCleanupRecord = false;
}

void TFormAddAVisitorDlg::FormCloseQuery(TPersistent*, bool& CanClose) { CanClose = true; }

void TFormAddAVisitorDlg::FormClose(TPersistent*, TCloseAction& Action) {
  // The clean-up sits here so that OK, Cancel and closing the window in another way all pass
  // through it.
  if (NeedToCleanupRecord) CleanupRecord();
  // The window leaves the form manager's list before the action below has it freed.
  if (FormManager() != nullptr) FormManager()->RemoveWindow(this);
  Action = TCloseAction::caFree;
}

void RegisterAddAVisitorDialog() {
  RegisterRecordFormClass<TFormAddAVisitorDlg>(AddAVisitorFormClass);
}

}  // namespace ks
