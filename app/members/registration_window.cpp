/*
 * Runs the yearly registration of one household's members. Created builds the live queries and
 * grid handlers once; SetupRecord then opens the household, its phone rows and its clubber and
 * leader tables by one household ID. A change in a register box goes through RegisterChanged,
 * which posts the real work to run after the grid's own change. SaveStep is the common save before
 * a page change, an assignment or a print. FSettingUpRecord keeps the change handlers quiet during
 * loading, and the ledger form embedded in Step 2 is reached through Ledger(), which may be null.
 */
#include "app/members/registration_window.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <memory>
#include <utility>

#include "app/foundation/app_settings.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/add_lookup_value_dialog.h"
#include "app/members/people_list_seams.h"
#include "app/members/phone_edit_dialog.h"
#include "app/members/postal_code_lookup.h"
#include "app/members/record_window_creator.h"
#include "platform/grid/gridlayout.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/containers.h"
#include "platform/ui/dialogs.h"
#include "app/foundation/shared_routines_inventory.h"

namespace ks {

namespace {

// Asks for an editable result set, which the later Edit, Post and Cancel calls on these tables
// rely on. The database name must be set before the query is opened.
ksdb::TKSDBQuery* LiveQuery(TComponent* aOwner) {
  auto* q = new ksdb::TKSDBQuery(aOwner);
  q->SetDatabaseName(RavirDatabaseName);
  q->SetRequestLive(true);
  return q;
}

// True when the main window's page control shows the tab sheet of that
// name (never without a main window).
bool MainWindowShowsTab(const std::string& aTabSheet) {
  IMainWindowShell* shell = MainWindowShell();
  TForm* main = shell != nullptr ? shell->ShellForm() : nullptr;
  // A missing component or one of another type gives null from the cast, so it reads as "not
  // shown" instead of failing.
  auto* pages = main != nullptr ? dynamic_cast<TPageControl*>(main->FindComponent("cxPageControlMain")) : nullptr;
  return pages != nullptr && pages->ActivePage() != nullptr && pages->ActivePage()->Name() == aTabSheet;
}

}  // namespace

// Builds what outlives a single household: queries, display handlers, lookup lists and the ledger.
// No household is opened here; the queries get their IDs later, from SetupRecord and the handlers.
void TFormRegistration::Created() {
  TFormDataEntryAncestor::Created();
  SetWidth(1014);
  // A work area of 700 pixels gives a height of 600, one of 701 gives 670.
  SetHeight(Application->Backend().WorkAreaHeight() < 701 ? 600 : 670);
  tblHousehold = LiveQuery(this);
  tblHousehold->SetSQL("select * from Household where Household_ID = :vHousehold_ID");
  tblHousehold->BeforePost = [](TDataSet* d) { StampCreatedAndModified(d); };
  // The two member tables get no SQL here, because OpenMembers writes it anew for each choice of
  // statuses.
  tblClubber = LiveQuery(this);
  tblLeader = LiveQuery(this);
  for (ksdb::TKSDBQuery* t : {tblClubber, tblLeader}) t->BeforePost = [](TDataSet* d) { StampCreatedAndModified(d); };
  tblCommunication = LiveQuery(this);
  tblCommunication->SetSQL("select * from Communication where Household_ID = :vHousehold_ID");
  tblCommunication->BeforePost = [](TDataSet* d) { StampCreatedAndModified(d); };
  dsCommunication->SetDataSet(tblCommunication);
  // The cell holds a person's ID and shows the name instead; empty or 0 shows blank. The text must
  // be empty or a number, since std::stoi throws on anything else.
  cxGridPhoneTV1Person_ID->OnGetDisplayText = [](TGridColumn*, int, std::string& text) {
    const int32_t id = text.empty() ? 0 : std::stoi(text);
    text = id > 0 ? GetPersonFilingName(id) : "";
  };
  // The sort order matters: NonEntrancePrimaryBookID reads only the first row, so the lowest
  // ClubOrder_BookOrder decides which book counts.
  qryNonEntranceBooks = new ksdb::TKSDBQuery(this);
  qryNonEntranceBooks->SetDatabaseName(RavirDatabaseName);
  qryNonEntranceBooks->SetSQL(
      "select Book_ID, ClubOrder_BookOrder from Book where Person_ID = :vPerson_ID and IsCurrent=True and "
      "IsEntranceBooklet=False order by ClubOrder_BookOrder");
  // These columns carry the person's ID as their value. The text is looked up in two steps, from
  // person to book and from book to name.
  for (TGridColumn* c : {cxGridClubber1TV1vNonEntrancePrimaryBookName, cxGridLeader1TV1vNonEntrancePrimaryBookName})
    c->OnGetDisplayText = [this](TGridColumn*, int, std::string& text) {
      const int32_t book = NonEntrancePrimaryBookID(text.empty() ? 0 : std::stoi(text));
      text = book > 0 ? GetBookName(book) : "";
    };
  for (TGridColumn* c : {cxGridClubber1TV1vBookPercent, cxGridLeader1TV1vBookPercent})
    c->OnGetDisplayText = [this](TGridColumn*, int, std::string& text) {
      const int32_t person = text.empty() ? 0 : std::stoi(text);
      const int32_t book = NonEntrancePrimaryBookID(person);
      // A person without such a book shows blank, which keeps that case apart from a book that is
      // 0 percent complete.
      text = book > 0 ? IntToStr(GetBookPercentComplete(person, book)) : "";
    };
  LoadLookupLists();
  {
    // Only a user's change is the run's default date.
    const TNotifyEvent change = dxBarDateComboRegistrationDate->OnChange;
    // Setting the date can fire the change handler, which would write this value back as the
    // default; it is taken off for the assignment and put back afterwards.
    dxBarDateComboRegistrationDate->OnChange = nullptr;
    TMainWindowRoutines* main = FormMain();
    // A stored default counts only when it is above 1, so an unset date of 0 falls through to the
    // current club date.
    dxBarDateComboRegistrationDate->SetDate(main != nullptr && main->DefaultRegistrationDate > 1
                                                ? main->DefaultRegistrationDate
                                                : CurrentClubDate());
    dxBarDateComboRegistrationDate->OnChange = change;
  }
  // Both controls stay off until SetupRecord has loaded a household with a positive ID.
  dxBarDateComboRegistrationDate->SetEnabled(false);
  ActionRefresh->SetEnabled(false);
  dsHousehold->SetDataSet(tblHousehold);
  dsClubber->SetDataSet(tblClubber);
  dsLeader->SetDataSet(tblLeader);
  const std::string column = CurrentClubYear() + " Club Assignment";
  cxGridClubber1TV1vClub_Name->Caption = column;
  cxGridLeader1TV1vClub_Name->Caption = column;
  // Again the cell's value is the person's ID. The flag tells ClubOf which of the two lookups to
  // use: true for clubbers, false for leaders.
  cxGridClubber1TV1vClub_Name->OnGetDisplayText = [this](TGridColumn*, int, std::string& text) {
    text = ClubOf(std::stoi(text.empty() ? "0" : text), true);
  };
  cxGridLeader1TV1vClub_Name->OnGetDisplayText = [this](TGridColumn*, int, std::string& text) {
    text = ClubOf(std::stoi(text.empty() ? "0" : text), false);
  };
  // A locked member's box is read-only.
  const auto editing = [](ksdb::TKSDBQuery* t, TGridColumn* box) {
    // The table and the column are captured by value because the handler outlives this method. The
    // lock is tested on the table's current record, not on the row index passed in, so the table
    // must stand on the row being edited.
    return [t, box](TGridView*, int, TGridColumn* column, bool& allow) {
      if (column == box && PersonIsLocked(t->FieldByName("Person_ID")->AsInteger())) allow = false;
    };
  };
  cxGridClubber1TV1->OnEditing = editing(tblClubber, cxGridClubber1TV1Registration_Current);
  cxGridLeader1TV1->OnEditing = editing(tblLeader, cxGridLeader1TV1Registration_Current);
  for (TGridView* v : {cxGridClubber1TV1, cxGridClubber2TV1, cxGridLeader1TV1, cxGridLeader2TV1})
    v->OnDblClick = [this](TPersistent* Sender) { ActionOpenMemberExecute(Sender); };
  // Moving to another row changes the lock notice and which assignments are allowed, so both are
  // worked out again from the table's current record.
  cxGridClubber1TV1->OnFocusedRecordChanged = [this](TGridView*, int, int) { SetRowState(tblClubber); };
  cxGridLeader1TV1->OnFocusedRecordChanged = [this](TGridView*, int, int) { SetRowState(tblLeader); };
  // The ledger lives inside Step 2 for as long as this window.
  if (TForm* ledger = TFormManager::CreateDialog(HouseholdLedgerDialogClass, Application)) {
    HouseholdLedger = ledger;
    // Without a border and with the tab sheet as its parent, the form appears as part of the page
    // and not as a window of its own.
    ledger->SetBorderStyle(TBorderStyle::bsNone);
    ledger->SetParent(cxTabSheetStep2);
    lblLedgerNotAvailable->SetVisible(false);
    if (IRegistrationLedger* l = Ledger()) l->SetupFormWithRegistrationAsParent();
  }
  // Members with another status, such as Archived, are left out until the user ticks it.
  cxCheckComboBoxStatus->CheckOnly({"Active", "Inactive"});
  dxBarButtonStayOnTop->SetDown(true);
  SetFormStyle(TFormStyle::fsStayOnTop);
  // Loads the grid layouts this user has saved; a grid without a saved file keeps its built-in
  // layout.
  ActionResetGridLayoutExecute(this);
  ActionPrintStatement->SetEnabled(false);
}

// Can be called again at any time: each box is emptied before it is filled. The church name
// handler relies on this to show a value just added.
void TFormRegistration::LoadLookupLists() {
  // The fixed entries go in ahead of the query's rows, and only the first column of each row is
  // used.
  const auto fill = [](TComboBox* aBox, std::vector<std::string> aFirst, const std::string& aSql) {
    aBox->Items.Clear();
    for (const std::string& f : aFirst) aBox->Items.Add(f);
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL(aSql);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) aBox->Items.Add(q.Fields().Fields(0)->AsString());
  };
  fill(cxDBComboBoxState, {}, "select State from Gen_State");
  // The text "<new>" must match the one tested in cxDBComboBoxChurchNamePropertiesCloseUp, where
  // choosing it opens the dialog for a new name.
  fill(cxDBComboBoxChurchName, {"", "<new>"}, "select Church_Name from Gen_Church_Name order by Church_Name");
}

// Gives the person's first current book that is not an entrance booklet, or 0 when there is no
// person or no such book. With books at order 3 and 5, the one at 3 is returned.
int32_t TFormRegistration::NonEntrancePrimaryBookID(int32_t aPerson_ID) {
  if (aPerson_ID <= 0) return 0;
  // One query serves every cell, so it is closed before the new ID is bound; the following open
  // then runs for this person.
  qryNonEntranceBooks->Close();
  qryNonEntranceBooks->ParamByName("vPerson_ID")->SetAsInteger(aPerson_ID);
  qryNonEntranceBooks->Open();
  return qryNonEntranceBooks->Eof() ? 0 : qryNonEntranceBooks->FieldByName("Book_ID")->AsInteger();
}

IRegistrationLedger* TFormRegistration::Ledger() const {
  // Null when the ledger was never created, is gone, or does not implement the interface. Callers
  // have to test the result each time.
  return dynamic_cast<IRegistrationLedger*>(HouseholdLedger.Get());
}

// A clubber's club depends on the current club year, while a leader's is the primary club, looked
// up without a year. No main window or no valid ID gives an empty text.
std::string TFormRegistration::ClubOf(int32_t aPerson_ID, bool aClubber) const {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr || aPerson_ID <= 0) return "";
  return aClubber ? main->GetClubNameForClubber(aPerson_ID, CurrentClubYear())
                  : main->GetPrimaryClubNameForMember(aPerson_ID);
}

// Reopens one member table for the current household and the ticked statuses. The list of statuses
// varies in length, so the SQL text is rebuilt each time. aMemberType goes into that text as it
// stands and must be a fixed word such as "Clubber", not something a user typed.
void TFormRegistration::OpenMembers(ksdb::TKSDBQuery* aTable, const std::string& aMemberType) {
  aTable->Close();
  // The "in" list comes from the box's own fixed items.
  aTable->SetSQL("select * from Person where (Household_ID = :vHousehold_ID) and (Member_Type = '" + aMemberType +
                 "')" + BuildCheckComboAndInClause(cxCheckComboBoxStatus, "Status"));
  aTable->ParamByName("vHousehold_ID")->SetAsInteger(FFormHousehold_ID);
  aTable->Open();
  const bool clubber = aMemberType == "Clubber";
  // The handler sits on the field object, so it is set again after each open; RegisterChanged does
  // the same after its own reopen.
  aTable->FieldByName("Registration_Current")->OnChange = [this, aTable, clubber](TField* f) {
    RegisterChanged(aTable, f, clubber);
  };
}

// Reads both member tables again, which loses their current rows; a caller that needs a certain
// member must locate it afterwards.
void TFormRegistration::ApplyStatusFilter() {
  if (FFormHousehold_ID <= 0) return;
  OpenMembers(tblClubber, "Clubber");
  OpenMembers(tblLeader, "Leader");
  const std::vector<std::string> ticked = cxCheckComboBoxStatus->CheckedItems();
  // With archived members in the list the rows need their status shown. This method only turns the
  // columns on; unticking the entry does not hide them.
  if (std::find(ticked.begin(), ticked.end(), "Archived") != ticked.end()) {
    cxGridClubber1TV1Status->SetVisible(true);
    cxGridLeader1TV1Status->SetVisible(true);
  }
}

// Loads a household and shows the window. With an ID of 0 or less the tables stay closed and the
// member pages disabled, but the window still appears.
void TFormRegistration::SetupRecord(int aRecord_ID) {
  // Set before the first control is touched: a page change or filter change below would otherwise
  // save or requery while the tables are only half switched over.
  FSettingUpRecord = true;
  TCursorGuard cursor;
  try {
    cxPageControl1->SetActivePage(cxTabSheetStep1);
    cxPageControlMembers->SetActivePage(cxTabSheetClubbers);
    cxTabSheetClubbers->SetEnabled(false);
    cxTabSheetLeaders->SetEnabled(false);
    // All four tables are closed before the ID changes, so no rows of the previous household
    // remain on view under the new one.
    for (ksdb::TKSDBQuery* t : {tblHousehold, tblCommunication, tblClubber, tblLeader}) t->Close();
    FFormHousehold_ID = aRecord_ID;
    Tag = aRecord_ID;
    if (aRecord_ID > 0) {
      tblHousehold->ParamByName("vHousehold_ID")->SetAsInteger(aRecord_ID);
      tblHousehold->Open();
      FHousehold_Name = GetHouseholdFilingName(aRecord_ID);
      tblCommunication->ParamByName("vHousehold_ID")->SetAsInteger(aRecord_ID);
      tblCommunication->Open();
      // Needs FFormHousehold_ID, set above, and opens both member tables; the tests for empty
      // tables below depend on it.
      ApplyStatusFilter();
      ActionOpenMember->SetEnabled(!tblClubber->IsEmpty());
      ActionNewInHousehold->SetEnabled(true);
      ActionDeleteClubber->SetEnabled(true);
      cxTabSheetStep2->SetEnabled(!tblHousehold->IsEmpty());
      cxTabSheetClubbers->SetEnabled(true);
      cxTabSheetLeaders->SetEnabled(!tblLeader->IsEmpty());
      if (tblClubber->IsEmpty() && tblLeader->IsEmpty()) ShowInformationMessage(NoMembersShownText);
      // Comes after the tests that read the leader table. Once closed, it is passed over by code
      // that checks Active first, such as SaveStep and Assign.
      if (tblLeader->IsEmpty()) tblLeader->Close();
      if (IRegistrationLedger* l = Ledger()) l->SetupRecord(FFormHousehold_ID);
      SetCaption("Registration Window: " + FHousehold_Name);
      if (FormManager() != nullptr) FormManager()->UpdateWindowsListCaption(this);
      dxBarDateComboRegistrationDate->SetEnabled(true);
      ActionRefresh->SetEnabled(true);
      // The warning about a duplicate filing name is given once per household, so a newly loaded
      // one starts afresh.
      FWarningAboutUniqueFilingNameHasBeenShown = false;
      SetRowState(tblClubber);
    }
    FSettingUpRecord = false;
    Show();
    // A control that is hidden or disabled cannot take the focus, so this is asked first.
    if (cxDBTextEditHouseholdFilingName->CanFocus()) cxDBTextEditHouseholdFilingName->SetFocus();
    BringToFront();
  } catch (const std::exception& e) {
    // The flag must be cleared here too, or the register boxes and the status filter would stay
    // dead. The error ends in the log, so the creation code in RegisterRecordFormClass does not
    // see it and keeps the window.
    FSettingUpRecord = false;
    WriteErrorLog("FormRegistration.SetupRecord: " + std::string(e.what()));
  }
}

// Reads the row's values now and does the work later, when the table may stand on another row.
// Changes made while a record is being loaded are ignored.
void TFormRegistration::RegisterChanged(ksdb::TKSDBQuery* aTable, TField* aField, bool aClubber) {
  if (FSettingUpRecord) return;
  const int32_t person = aTable->FieldByName("Person_ID")->AsInteger();
  // Whatever is not "Yes", an empty value included, counts as "No".
  const std::string status = aField->AsString() == "Yes" ? "Yes" : "No";
  const std::string first = aTable->FieldByName("First_Name")->AsString();
  // The routine writes the member's row itself: not inside this change.
  auto alive = std::make_shared<TComponentRef<TForm>>(this);
  Application->Post([this, alive, aTable, aClubber, person, status, first] {
    if (alive->Get() == nullptr) return;
    // Drops the grid's own pending edit of the row, since UpdatePersonRegistration below is to
    // store the new value.
    if (IsEditMode(aTable->State())) aTable->Cancel();
    TMainWindowRoutines* main = FormMain();
    if (main == nullptr) return;
    // The notice has to come before the update: once the routine has deleted the fee, this query
    // would no longer find it.
    if (status == "No") {
      ksdb::TKSDBQuery fee(nullptr);
      fee.SetDatabaseName(RavirDatabaseName);
      // For a clubber the fee in question is the annual dues, for a leader the uniform fee, both
      // of the current club year.
      fee.SetSQL(aClubber ? "select Created, Created_By from Fee where Person_ID = :vPerson_ID and For_Dues = True and "
                            "Club_Year = :vClub_Year"
                          : "select Created, Created_By from Fee where Person_ID = :vPerson_ID and Fee_Category = "
                            "'Uniform' and Club_Year = :vClub_Year");
      fee.ParamByName("vPerson_ID")->SetAsInteger(person);
      fee.ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
      fee.Open();
      // The rule the routine deletes the fee by: made today by this user.
      TField* created = fee.FieldByName("Created");
      // Rounding down drops the time of day: 45000.30 and 45000.75 both become 45000 and count as
      // the same day. An empty result is tested first, and only the first fee row is looked at.
      if (!fee.Eof() && !created->IsNull() && std::floor(created->AsDateTime()) == std::floor(UiNow()) &&
          fee.FieldByName("Created_By")->AsInteger() == CurrentUserID())
        ShowInformationMessage(
            aClubber ? "Since you are not registering " + first +
                           " this year, the existing Fee record for the Annual Dues (which was created when you "
                           "clicked the \"Register\" checkbox the first time) will be deleted.\r\rNote: If you "
                           "assigned a new book or uniform to " + first +
                           " while using this Registration module, you will want to delete any corresponding Fee "
                           "record(s) from the Household Ledger in Step 2."
                     : "Since you are not registering " + first +
                           " this year, you may want to delete the Uniform Fee record from the Household Ledger in "
                           "Step 2.");
    }
    const TDateTime date = dxBarDateComboRegistrationDate->Date();
    main->UpdatePersonRegistration(person, ClubOf(person, aClubber), status, date);
    // Reads back what the routine stored. The reopen also loses the place in the table, hence the
    // search for the same person further down.
    aTable->Close();
    aTable->Open();
    aTable->FieldByName("Registration_Current")->OnChange = [this, aTable, aClubber](TField* f) {
      RegisterChanged(aTable, f, aClubber);
    };
    aTable->Locate("Person_ID", Variant(person), {});
    // The update may have added or removed a fee, so the ledger reads its fees again.
    if (IRegistrationLedger* l = Ledger()) l->RefreshFeeTable();
    if (aClubber) tblHousehold->Refresh();
    if (FormManager() != nullptr) {
      FormManager()->RefreshMembersOf(FFormHousehold_ID);
      FormManager()->RefreshAList(10);
    }
    // Whether a handbook or uniform may be assigned depends on the registration just changed.
    SetRowState(aTable);
  });
}

// Brings the lock notice and the two assignment actions in line with the table's current record.
// Assigning needs a member who is both unlocked and registered.
void TFormRegistration::SetRowState(ksdb::TKSDBQuery* aTable) {
  // Without a current record there is no person to read, so both actions go off before any field
  // is touched.
  if (!aTable->Active() || aTable->IsEmpty()) {
    ActionAssignHandbook->SetEnabled(false);
    ActionAssignUniform->SetEnabled(false);
    return;
  }
  const int32_t person = aTable->FieldByName("Person_ID")->AsInteger();
  TStatusPanel* panel = StatusBar->Panels(1);
  if (PersonIsLocked(person)) {
    panel->SetText("The member record for " + aTable->FieldByName("Mailing_Name")->AsString() + " is locked");
    StatusBar->SetColor(clYellow);
    // Both assignments change the member's rows.
    ActionAssignHandbook->SetEnabled(false);
    ActionAssignUniform->SetEnabled(false);
  } else {
    panel->SetText("");
    StatusBar->SetColor(clBtnFace);
    const bool registered = aTable->FieldByName("Registration_Current")->AsString() == "Yes";
    ActionAssignHandbook->SetEnabled(registered);
    ActionAssignUniform->SetEnabled(registered);
  }
}

void TFormRegistration::cxCheckComboBoxStatusPropertiesEditValueChanged(TPersistent*) {
  // SetupRecord applies the filter itself once the new household ID is in place.
  if (!FSettingUpRecord) ApplyStatusFilter();
}

// Tidies and stores the filing name as soon as the user leaves the box, but only if the household
// is being edited.
void TFormRegistration::cxDBTextEditHouseholdFilingNameExit(TPersistent*) {
  if (!IsEditMode(tblHousehold->State())) return;
  // Moves the typed text from the box into the field; without it the next line would read the old
  // name.
  cxDBTextEditHouseholdFilingName->PostEditValue();
  TField* name = tblHousehold->FieldByName("Filing_Name");
  const std::string trimmed = Trim(name->AsString());
  // Blanks around the name are cut off, and a name of nothing but blanks is replaced by one
  // derived from the household.
  name->SetAsString(trimmed.empty() ? BuildHouseholdFilingName(FFormHousehold_ID) : trimmed);
  tblHousehold->Post();
  // Runs after the post because it may open the row for editing again; a mailing name filled in
  // here stays pending until the next save.
  MailingNameDefault();
  FHousehold_Name = name->AsString();
  SetCaption("Registration Window: " + FHousehold_Name);
  if (FormManager() != nullptr) FormManager()->UpdateWindowsListCaption(this);
}

void TFormRegistration::cxDBTextEditHouseholdMailingNameExit(TPersistent*) {
  cxDBTextEditHouseholdMailingName->PostEditValue();
  // Called even when nothing was typed, so that merely passing through an empty box fills it in.
  MailingNameDefault();
}

void TFormRegistration::MailingNameDefault() {
  if (!tblHousehold->Active() || tblHousehold->IsEmpty()) return;
  const std::string mailing = tblHousehold->FieldByName("Mailing_Name")->AsString();
  // Three cases count as missing: an empty name, exactly " Family" with no surname in front, and a
  // text that still contains "<new". "The Smith Family" is therefore kept, while " Family" is
  // replaced by the filing name.
  if (!mailing.empty() && mailing != " Family" && mailing.find("<new") == std::string::npos) return;
  if (!IsEditMode(tblHousehold->State())) tblHousehold->Edit();
  tblHousehold->FieldByName("Mailing_Name")->SetAsString(tblHousehold->FieldByName("Filing_Name")->AsString());
}

// Runs the lookup only for a household being edited; passing through the box unchanged does
// nothing.
void TFormRegistration::cxDBTextEditPostalCodeExit(TPersistent*) {
  if (!IsEditMode(tblHousehold->State())) return;
  cxDBTextEditPostalCode->PostEditValue();
  ksdb::TKSDBQuery option(nullptr);
  option.SetDatabaseName(RavirDatabaseName);
  option.SetSQL("select OverwriteCityOnPostalCodeLookup from \"Option\"");
  option.Open();
  // The end-of-data test comes first, so a missing option row counts as "do not overwrite the
  // city" and no field is read.
  ApplyPostalCodeLookup(*tblHousehold, !option.Eof() && option.Fields().Fields(0)->AsBoolean());
}

// Only the "<new>" entry is handled here; for an ordinary church name the method ends at once.
void TFormRegistration::cxDBComboBoxChurchNamePropertiesCloseUp(TPersistent*) {
  if (cxDBComboBoxChurchName->Text() != "<new>") return;
  TField* church = tblHousehold->FieldByName("Church_Name");
  const bool added = ShowAddLookupValueDialog("Gen_Church_Name", " Church Name ");
  LoadLookupLists();
  if (!added || FormMain() == nullptr) {
    // Puts the field's value back in the box, so that "<new>" does not remain there as if it were
    // a church.
    cxDBComboBoxChurchName->SetText(church->AsString());
    return;
  }
  const std::string value = FormMain()->LastNewLookupValueAdded;
  if (!IsEditMode(tblHousehold->State())) tblHousehold->Edit();
  church->SetAsString(value);
  // The value can only be found because the list was reloaded above, after the dialog had added
  // it.
  cxDBComboBoxChurchName->SetItemIndex(cxDBComboBoxChurchName->Items.IndexOf(value));
}

void TFormRegistration::dxBarDateComboRegistrationDateChange(TPersistent*) {
  // Created reads this default, so the next registration window starts with the date chosen here.
  if (TMainWindowRoutines* main = FormMain()) main->DefaultRegistrationDate = dxBarDateComboRegistrationDate->Date();
}

void TFormRegistration::cxPageControl1Change(TPersistent*) {
  const bool step2 = cxPageControl1->ActivePage() == cxTabSheetStep2;
  ActionPrintStatement->SetEnabled(step2);
  // The save belongs to the page left: the ledger just shown needs no
  // refresh of its own.
  if (!FSettingUpRecord && FFormHousehold_ID > 0) SaveStep(false);
}

void TFormRegistration::FormResize(TPersistent*) {
  // Half the page less 6 pixels: a height of 400 gives 194. Heights up to 13 give 0 or less and
  // leave the grids as they are.
  const int half = cxPageControlMembers->Height() / 2 - 6;
  if (half <= 0) return;
  cxGridClubber2->SetHeight(half);
  cxGridLeader2->SetHeight(half);
}

// Gives the member table of the page in front, or null when it is closed or empty, so callers need
// only one test before they read a person from it.
ksdb::TKSDBQuery* TFormRegistration::ShownMembers() const {
  ksdb::TKSDBQuery* t = cxPageControlMembers->ActivePage() == cxTabSheetLeaders ? tblLeader : tblClubber;
  return t->Active() && !t->IsEmpty() ? t : nullptr;
}

void TFormRegistration::ActionOpenPhoneExecute(TPersistent*) {
  if (!tblHousehold->Active() || FFormHousehold_ID <= 0) return;
  // Stores pending household changes before another window starts work on the same household.
  if (IsEditMode(tblHousehold->State())) tblHousehold->Post();
  if (!TFormManager::DialogClassRegistered(PhoneEditDialogClass)) {
    ShowWindowNotAvailable("contacts editor");
    return;
  }
  if (auto* d = dynamic_cast<TFormPhoneEditDlg*>(TFormManager::CreateDialog(PhoneEditDialogClass, Application))) {
    const bool onRow = tblCommunication->Active() && !tblCommunication->IsEmpty();
    // An ID of 0 tells the dialog that no phone row is selected.
    d->SetupRecord(FFormHousehold_ID, onRow ? tblCommunication->FieldByName("Communication_ID")->AsInteger() : 0);
    ShowModalAndFree(d);
  }
  tblCommunication->Refresh();
}

void TFormRegistration::ActionDeletePhoneExecute(TPersistent*) {
  if (!tblCommunication->Active() || tblCommunication->IsEmpty()) return;
  if (!AskYesNo("Delete this Phone/Email record?")) return;
  if (FormMain() != nullptr) FormMain()->DeleteCommunication(tblCommunication);
  tblCommunication->Refresh();
  // The deleted row was the current one, so the table is put on a definite row again.
  tblCommunication->First();
  if (FormManager() != nullptr) FormManager()->RefreshMembersOf(FFormHousehold_ID);
}

void TFormRegistration::ActionOpenMemberExecute(TPersistent*) {
  ksdb::TKSDBQuery* t = ShownMembers();
  if (t == nullptr) return;
  // The member window reads the database, so household edits must be stored before it opens.
  if (IsEditMode(tblHousehold->State())) tblHousehold->Post();
  if (FormManager() != nullptr) FormManager()->OpenForm("TFormMember", t->FieldByName("Person_ID")->AsInteger());
}

// An existing member tells the routine which household is meant: the first choice is the current
// clubber, then the current leader, and the new member gets that same type. With neither there,
// nothing happens.
void TFormRegistration::ActionNewInHouseholdExecute(TPersistent*) {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return;
  if (tblClubber->Active() && !tblClubber->IsEmpty())
    main->NewMemberInHousehold(tblClubber->FieldByName("Person_ID")->AsInteger(), "Clubber");
  else if (tblLeader->Active() && !tblLeader->IsEmpty())
    main->NewMemberInHousehold(tblLeader->FieldByName("Person_ID")->AsInteger(), "Leader");
  else
    return;
  tblHousehold->Refresh();
}

// Works on the page in front, so it deletes a leader when the leaders are shown. The tables are
// read again only if the deletion went through.
void TFormRegistration::ActionDeleteClubberExecute(TPersistent*) {
  ksdb::TKSDBQuery* t = ShownMembers();
  if (t == nullptr || FormMain() == nullptr) return;
  const int32_t person = t->FieldByName("Person_ID")->AsInteger();
  if (FormMain()->DeletePerson(person, t->FieldByName("Mailing_Name")->AsString(), true)) DoRefresh();
}

void TFormRegistration::dxBarButtonNewHouseholdClick(TPersistent*) {
  if (!AskYesNo("Creating a new household is accomplished by adding a new member, a task that is performed using "
                "the Member Form. Are you sure you want to do this? " + std::string(NewHouseholdTipsText)))
    return;
  // The ID 0 stands for a member who does not exist yet; this window then closes, as it belongs to
  // another household.
  if (FormManager() != nullptr) FormManager()->OpenForm("TFormMember", 0);
  Close();
}

// Shared path of both assignments. The table is chosen before the save, because the save can
// switch pages, and the same table is used to the end.
void TFormRegistration::Assign(bool aHandbook) {
  ksdb::TKSDBQuery* t = ShownMembers();
  if (t == nullptr) return;
  SaveStep();
  const int32_t person = t->FieldByName("Person_ID")->AsInteger();
  const bool clubber = t == tblClubber;
  const char* dialogClass = aHandbook ? HandbookAssignmentDialogClass : UniformAssignmentDialogClass;
  // Asked separately because the dialog's result alone does not tell a missing dialog from a
  // cancelled one.
  const bool available = TFormManager::DialogClassRegistered(dialogClass);
  const TModalResult result =
      RunAssignmentDialog(dialogClass, aHandbook ? "handbook assignment dialog" : "uniform assignment dialog",
                          ClubOf(person, clubber), person, false, {}, this);
  if (!available) return;
  // A handbook counts only when the dialog was confirmed. After the uniform dialog the ledger's
  // fees are read again whatever the result was.
  if (aHandbook) {
    if (result != mrOk) return;
    if (FormMain() != nullptr) FormMain()->SetCurrentHandbook(person);
    if (FormManager() != nullptr) FormManager()->RefreshMemberHandbookDataForPersonID(person);
  } else if (IRegistrationLedger* l = Ledger()) {
    l->RefreshFeeTable();
  }
  for (ksdb::TKSDBQuery* m : {tblClubber, tblLeader})
    if (m->Active()) m->Refresh();
  // The refresh may move the current row, and SetRowState reads that row, so the member is found
  // again first.
  t->Locate("Person_ID", Variant(person), {});
  SetRowState(t);
}

void TFormRegistration::ActionAssignHandbookExecute(TPersistent*) { Assign(true); }
void TFormRegistration::ActionAssignUniformExecute(TPersistent*) { Assign(false); }

// The save comes first because the report is built from stored data, as in DoPrint.
void TFormRegistration::ActionPrintStatementExecute(TPersistent*) {
  SaveStep();
  TFormManager::ShowReport(AccountStatementReportClass, "Household Account Statement", {FHousehold_Name}, "Clubber");
}

std::vector<TGridView*> TFormRegistration::LayoutViews() const {
  return {cxGridClubber1TV1, cxGridClubber2TV1, cxGridLeader1TV1, cxGridLeader2TV1};
}

namespace {
// Paired by index with LayoutViews: the order and the number of entries must agree, or a grid
// would get another grid's layout.
const char* const kLayoutFiles[] = {"RegFormClubberGrid1", "RegFormClubberGrid2", "RegFormLeaderGrid1",
                                    "RegFormLeaderGrid2"};
}  // namespace

void TFormRegistration::ActionSaveGridLayoutExecute(TPersistent*) {
  const std::vector<TGridView*> views = LayoutViews();
  for (size_t i = 0; i < views.size(); ++i) SaveGridLayout(*views[i], GetUserGridIniFileName(kLayoutFiles[i]));
  ActionResetGridLayout->SetEnabled(true);
}

// Applies the saved layouts; a missing file is passed over and leaves its grid unchanged. The
// action's state follows the first file alone, as saving writes all of them together.
void TFormRegistration::ActionResetGridLayoutExecute(TPersistent*) {
  const std::vector<TGridView*> views = LayoutViews();
  for (size_t i = 0; i < views.size(); ++i) {
    const std::string file = GetUserGridIniFileName(kLayoutFiles[i]);
    if (std::filesystem::exists(file)) RestoreGridLayout(*views[i], file);
  }
  ActionResetGridLayout->SetEnabled(std::filesystem::exists(GetUserGridIniFileName(kLayoutFiles[0])));
}

// Deletes the saved layouts but leaves the grids on screen as they are, so the effect shows when a
// window is next created.
void TFormRegistration::ActionRestoreGridLayoutExecute(TPersistent*) {
  for (const char* name : kLayoutFiles) {
    const std::string file = GetUserGridIniFileName(name);
    std::error_code ignored;
    // With the error code argument a file that cannot be removed does not throw, and the loop goes
    // on to the next one.
    std::filesystem::remove(file, ignored);
  }
  ActionResetGridLayout->SetEnabled(false);
  ShowInformationMessage(GridLayoutsClearedText);
}

// Stores whatever is pending in the four tables and then tells the other windows and lists. The
// ledger is read again only on request and while Step 2 is in front.
void TFormRegistration::SaveStep(bool aRefreshLedger) {
  // Must come first: text still in an editor reaches its field here, and only then do the edit
  // states below tell what has to be posted.
  PostComponentEditValues();
  if (IsEditMode(tblHousehold->State())) tblHousehold->Post();
  if (IsEditMode(tblCommunication->State())) tblCommunication->Post();
  TFormManager* manager = FormManager();
  // Each table is paired with the number of the main window list that shows its kind of member;
  // that list is read again only if its table had something to post.
  const std::pair<ksdb::TKSDBQuery*, int> members[] = {{tblClubber, 8}, {tblLeader, 9}};
  for (const auto& [t, list] : members) {
    if (!t->Active() || !IsEditMode(t->State())) continue;
    t->Post();
    // A list whose user switched auto-refresh off is left as it is.
    if (manager != nullptr) manager->RefreshAList(list, true);
  }
  if (manager != nullptr) manager->RefreshMembersOf(FFormHousehold_ID);
  if (aRefreshLedger && cxPageControl1->ActivePage() == cxTabSheetStep2)
    if (IRegistrationLedger* l = Ledger()) l->RefreshTheList();
  // With false, a rederived name stays in edit mode and is stored by the next save.
  AskAboutDuplicateFilingName(false);
  // Only a household list in sight is worth its re-read here.
  if (manager != nullptr && MainWindowShowsTab("TabSheetHouseholds")) manager->RefreshAList(10, true);
}

// Warns when the filing name is not this household's alone and offers to derive a new one. aPost
// says whether that name is stored at once.
void TFormRegistration::AskAboutDuplicateFilingName(bool aPost) {
  if (FWarningAboutUniqueFilingNameHasBeenShown || FFormHousehold_ID <= 0 || !tblHousehold->Active() ||
      tblHousehold->IsEmpty())
    return;
  const std::string name = tblHousehold->FieldByName("Filing_Name")->AsString();
  if (IsFilingNameOfHousehold(FFormHousehold_ID, name)) return;
  // Set before the question, so a "no" is not asked again. It also ends a second pass at the top
  // if the page switch below triggers a save that leads back here.
  FWarningAboutUniqueFilingNameHasBeenShown = true;
  if (!AskYesNo("There is another Household with a Filing Name of \"" + name +
                "\".\r\rHousehold Filing Names should be unique so that you can be certain you are selecting the "
                "correct household when posting payments, running reports or performing other tasks. \r\rWill you "
                "permit KSdb to rederive the Household Filing Name and fix this for you?"))
    return;
  cxPageControl1->SetActivePage(cxTabSheetStep1);
  if (cxDBTextEditHouseholdFilingName->CanFocus()) cxDBTextEditHouseholdFilingName->SetFocus();
  // Editing starts only after the page switch, since a save triggered by the switch would already
  // have posted the row.
  if (!IsEditMode(tblHousehold->State())) tblHousehold->Edit();
  tblHousehold->FieldByName("Filing_Name")->SetAsString(BuildHouseholdFilingName(FFormHousehold_ID));
  // At close nothing saves afterwards: the agreed name is stored at once.
  if (aPost) tblHousehold->Post();
}

// Reads everything again without saving first. The two member tables are reopened through the
// filter, so the leader table may become active again.
void TFormRegistration::DoRefresh() {
  if (FFormHousehold_ID <= 0) return;
  tblHousehold->Refresh();
  tblCommunication->Refresh();
  ApplyStatusFilter();
  if (IRegistrationLedger* l = Ledger()) l->RefreshTheList();
}

void TFormRegistration::DoPrint() {
  SaveStep();
  TFormManager::ShowReport(RegistrationFormReportClass, "Registration Form", {FHousehold_Name}, "Clubber");
}

void TFormRegistration::DoFormClose(TCloseAction& Action) {
  // The reference gives null if the ledger has already gone, so it is not released twice.
  if (TForm* ledger = HouseholdLedger.Get()) ledger->Release();
  TFormDataEntryAncestor::DoFormClose(Action);
}

void TFormRegistration::CancelAllChanges() {
  // Tables that were never created, are closed or have no pending edit are passed over.
  for (ksdb::TKSDBQuery* t : {tblHousehold, tblCommunication, tblClubber, tblLeader})
    if (t != nullptr && t->Active() && IsEditMode(t->State())) t->Cancel();
}

// Closing is always allowed; the answer below only decides whether pending changes are stored or
// dropped.
void TFormRegistration::FormCloseQuery(TPersistent*, bool& CanClose) {
  CanClose = true;
  PostComponentEditValues();
  // If the household has no pending edit, a rederived name is posted at once. Otherwise it joins
  // the pending edit and falls under the question about saving.
  AskAboutDuplicateFilingName(!IsEditMode(tblHousehold->State()));
  if (!tblHousehold->Active() || !IsEditMode(tblHousehold->State())) return;
  if (AskYesNo("Do you want to save changes?")) {
    SaveStep();
  } else {
    CancelAllChanges();
  }
}

// Has to run before the window is asked for by its class name; the creation then hands the record
// ID to SetupRecord.
void RegisterRegistrationWindow() {
  RegisterRecordFormClass<TFormRegistration>(RegistrationFormClass);
}

}  // namespace ks
