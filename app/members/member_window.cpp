// The member window's creation, loading, new member and household, lock
// and unlock, layout by member type and status, status bar, refresh, page
// change, close and the commands that only open another window.
#include "app/members/member_window.h"

#include <exception>
#include <iterator>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/dm_actions_and_images.h"
#include "app/main/main_routines.h"
#include "app/members/driving_directions_dialog.h"
#include "app/members/member_small_dialogs.h"
#include "app/members/member_window_dialogs.h"
#include "app/members/people_list_seams.h"
#include "app/members/phone_edit_dialog.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const char* const kSampleDataWarning =
    "You are still using the sample data, so remember that any new members you create will be deleted when you run "
    "the \"Purge Sample Data\" procedure.";

// Refreshes at each call, so a caller sees the current administration row. Code that needs several
// values keeps the returned reference, as CreateNewMember does.
ksdb::TKSDBTable& Admin() {
  ksdb::TKSDBTable& t = *DM1()->tblAdministration;
  if (!t.Active()) t.Open();
  t.Refresh();
  return t;
}

}  // namespace

void SetBoxItems(TComboBox* Box, const std::vector<std::string>& Items) {
  Box->Items.Clear();
  for (const std::string& i : Items) Box->Items.Add(i);
}

// Unlike Admin, this doesn't refresh: an option changed elsewhere shows up only once the shared
// table has been reread.
ksdb::TKSDBTable& OptionRow() {
  ksdb::TKSDBTable& t = *DM1()->tblOption;
  if (!t.Active()) t.Open();
  return t;
}

// Runs once per window, before a member is known: the fixed layout, the lookup lists, the dataset
// handlers and the parts of each tab. FSettingUpForm is on throughout, so the resize, page-change
// and person-state handlers return at once. SetupRecord does the loading later, and can run more
// than once on the same window.
void TFormMember::Created() {
  TFormDataEntryAncestor::Created();
  FFormBaseCaption = "Member";
  FSettingUpForm = true;
  SetBounds(Left(), Top(), 870, 596);
  // The four panels within the window's width: the state, the household's
  // status, the creation stamp and the longer modification stamp.
  StatusBar->Panels(0)->SetWidth(90);
  StatusBar->Panels(1)->SetWidth(170);
  if (!OptionRow().Active()) OptionRow().Open();
  // Chosen while FSettingUpForm is on, so the page change doesn't load tables for a member who
  // isn't there yet.
  cxPageControlMember->SetActivePage(cxTabSheetMain);
  cxPageControlLeadership->SetActivePage(cxTabSheetService);
  cxPageControlSections->SetActivePage(cxTabSheetRequired);
  panelHandbooksLeft->SetWidth(cxTabSheetHandbooks->Width() / 2 + 96);
  FillLookupLists();
  const bool showExternal = OptionRow().FieldByName("Show_External_ID")->AsString() == "Yes";
  for (TControl* c : std::initializer_list<TControl*>{cxDBTextEditExternalID, lblExternalID, cxDBTextEditHHExternalID,
                                                       lblHHExternalID})
    c->SetVisible(showExternal);
  if (OptionRow().FieldByName("SkipCityAndStateFields")->AsBoolean()) {
    // The boxes can still be clicked into; the Tab key just passes them by.
    cxDBTextEditCity->TabStop = false;
    cxDBComboBoxState->TabStop = false;
  }
  if (TDMActionsAndImages* images = DMActionsAndImages()) cxImageComboBoxTeamColor->Images = images->ImageList16px;
  // The layout names the colours; each shows its picture of the shared list.
  cxImageComboBoxTeamColor->Items.Clear();
  // Counts on the colour pictures standing one after another in the image list, in the order of
  // TeamColorNames: the third name (i = 2) gets picture ImageTeamColorNone + 2. A colour inserted
  // in one place has to be inserted in the other.
  for (size_t i = 0; i < std::size(TeamColorNames); ++i)
    cxImageComboBoxTeamColor->AddItem(TeamColorNames[i], ImageTeamColorNone + static_cast<int>(i), TeamColorNames[i]);
  dsLeaderLookup->SetDataSet(DM1()->qryLeaderLookup);
  // The dataset notifications are set here: the layouts bind the error
  // events only.
  tblPerson->AfterOpen = [this](TDataSet* d) { tblPersonAfterOpen(d); };
  tblPerson->AfterClose = [this](TDataSet* d) { tblPersonAfterClose(d); };
  tblPerson->BeforePost = [this](TDataSet* d) { tblPersonBeforePost(d); };
  // Inside a save the date is written once every table is posted: the
  // refresh that follows it would post the person's detail rows early.
  tblPerson->AfterPost = tblPerson->AfterCancel = [this](TDataSet*) {
    // Outside a save, a post or a cancel may let the last attendance date be written at once;
    // within one, FSaving holds it back.
    if (!FSaving) UpdateLastAttendWhenDue();
  };
  tblHousehold->BeforeEdit = [this](TDataSet* d) { tblHouseholdBeforeEdit(d); };
  tblHousehold->AfterEdit = [this](TDataSet* d) { tblHouseholdAfterEdit(d); };
  tblHousehold->BeforePost = [this](TDataSet* d) { tblHouseholdBeforePost(d); };
  tblHousehold->AfterPost = [this](TDataSet* d) { tblHouseholdAfterPost(d); };
  // Must come before SetupVisitorsAndLeadership, which gives tblVisit a fuller handler. The other
  // way round that handler would be lost, and visits would be posted without their Club_Year.
  for (ksdb::TKSDBTable* t : {tblCommunication, tblVisitor, tblVisit, tblPhoto})
    t->BeforePost = [this](TDataSet* d) { StampBeforePost(d); };
  SetupOtherPersons();
  SetupAttendanceTab();
  SetupVisitorsAndLeadership();
  SetupPhotoBox();
  SetupHandbooksTab();
  FCurrentPhotoTabIndex = 0;
  FWarningAboutUniqueFilingNameHasBeenShown = false;
  FSettingUpForm = false;
}

void TFormMember::FillLookupLists() {
  // Items arrives by value holding the fixed entries, and the rows are added behind them, so the
  // empty entry and the one for a new name stay on top whatever the sort order.
  const auto fill = [](TComboBox* Box, std::vector<std::string> Items, const std::string& Sql) {
    TRavirQuery q(Sql);
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) Items.push_back(r.Fields().Fields(0)->AsString());
    SetBoxItems(Box, Items);
  };
  fill(dbcboTitle, {""}, "select Title from Gen_Title order by Title");
  fill(cxDBComboBoxChurch, {"", "<new>"}, "select Church_Name from Gen_Church_Name order by Church_Name");
  fill(cxDBComboBoxSchool, {"", "<new>"}, "select School_Name from Gen_School_Name order by School_Name");
  fill(cxDBComboBoxLanguage1, {""}, "select Language_Name from Gen_Language order by Language_Name");
  cxDBComboBoxLanguage2->Items = cxDBComboBoxLanguage1->Items;
  fill(cxDBComboBoxState, {" ", "<new>"}, "select State from Gen_State order by State");
  {
    // This query takes a parameter, so it doesn't go through the helper. One read fills both club
    // boxes, with the clubs of the current club year.
    TRavirQuery q("select Club_Name from Gen_Club_Name where Club_Year = :vClub_Year Order by Club_Name");
    q.Str("vClub_Year", CurrentClubYear());
    std::vector<std::string> clubs{""};
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) clubs.push_back(r.Fields().Fields(0)->AsString());
    SetBoxItems(cxComboBoxClubName, clubs);
    SetBoxItems(cxComboBoxLITClubName, clubs);
  }
  fill(cxDBComboBoxTranslation, {""},
       "SELECT DISTINCT translation FROM gen_book_translation WHERE translation NOT IN ('Any','English') ORDER BY "
       "translation");
}

// ---- loading --------------------------------------------------------------------

void TFormMember::SetupRecord(int aPerson_ID, const std::string& aMemberType) {
  // Loads a member into the window, at the first opening and again after an unlock or a move to
  // another household. The order matters: reset the marks, create the member if the ID is 0, find
  // the person, apply the lock, open the linked tables, then fill the controls that read from
  // them. A standard exception is logged and shown here and doesn't reach the caller.
  TCursorGuard cursor;
  try {
    FIsLocked = false;
    FFormPerson_ID = aPerson_ID;
    FFormRecordID = aPerson_ID;
    Tag = aPerson_ID;
    FFormMemberType = aMemberType;
    FNeedToUpdateFilingName = false;
    FNeedToUpdateMailingName = false;
    FTeamColorBeforeChange = cxImageComboBoxTeamColor->Text();
    FTeamNameBeforeChange.clear();
    FNeedToAskAboutTeamColorChange = false;
    FNeedToAskAboutTeamNameChange = false;
    FChangedByUser = false;
    // From here to the end of the load, edits made by code don't count as the user's: the state
    // handlers leave FChangedByUser alone while this is set.
    FSettingUpRecord = true;
    // ID 0 asks for a new member. CreateNewMember posts his row and puts the real key into
    // FFormPerson_ID, so Tag and FFormRecordID, set to 0 above, are corrected after it.
    if (aPerson_ID == 0) {
      CreateNewMember();
      Tag = FFormPerson_ID;
      FFormRecordID = FFormPerson_ID;
    }
    if (!tblPerson->Active()) tblPerson->Open();
    if (!tblPerson->Locate("Person_ID", Variant(FFormPerson_ID), {}))
      throw Exception("Unable to locate a Person record for PersonID: " + IntToStr(FFormPerson_ID));
    // Switching to read-only closes the tables, so the person table has to be opened and
    // positioned a second time before its fields are read.
    if (PersonIsLocked(FFormPerson_ID)) {
      FIsLocked = true;
      SetReadOnlyState(true);
      tblPerson->Open();
      tblPerson->Locate("Person_ID", Variant(FFormPerson_ID), {});
    }
    FFormHousehold_ID = tblPerson->FieldByName("Household_ID")->AsInteger();
    // The type on file replaces the one passed in, which therefore matters only while a new member
    // is being created.
    FFormMemberType = tblPerson->FieldByName("Member_Type")->AsString();
    OpenMemberDataSets();
    // Comes before RequeryLogo, which finds the logo by the club name set here.
    LoadPrimaryClubName();
    RequeryLogo();
    // Cleared after the creation and opening steps, which raise some of these marks themselves.
    // For a new member FPersonRecordHasChanged goes off again, so the status bar reads "New
    // Record", while FNewRecord and FNeedToSave stay on and a close still knows there is something
    // to drop.
    FPersonRecordHasChanged = FHouseholdRecordHasChanged = false;
    FClubNameHasChanged = FLITValueHasChanged = FLITClubNameHasChanged = false;
    FStatusHasChanged = FMemberTypeHasChanged = FNeedToSaveLeaderID = FLastNameHasChanged = false;
    FLeaderFilingNameHasChanged = false;
    FFilingName = FNewRecord ? "New Member" : tblPerson->FieldByName("Filing_Name")->AsString();
    FHouseholdName = tblHousehold->FieldByName("Filing_Name")->AsString();
    FMailingName = tblPerson->FieldByName("Mailing_Name")->AsString();
    SetChristianControls();
    SetStatusBarState();
    SetStatusBarModifiedBy();
    SetAgeLabel();
    SetLayoutForMemberType();
    SetVisitorCaptions();
    cxDBDateEditDateJoined->SetEnabled(tblPerson->FieldByName("Status")->AsString() != "Visitor");
    cxDBDateEditRegistrationDate->SetEnabled(cxDBCheckBoxRegistrationCurrent->Checked());
    cxDBTextEditOtherPermissionType->SetEnabled(cxDBCheckBoxOtherPermission->Checked());
    SetNetPoints();
    OpenLeaderLookup();
    TField* leader = tblPerson->FieldByName("Leader_ID");
    cxLookupComboBoxLeaderName->SetKeyValue(leader->IsNull() ? "" : leader->AsString());
    LoadClubBoxes();
    FillAttendanceYearList();
    // No year is chosen at load: the dues-fee step waits for the user's.
    FRelevantClubYear.clear();
    FLITStartingValue = tblPerson->FieldByName("LIT")->AsString();
    FLITValueBeforeEdit = tblPerson->FieldByName("LIT")->IsNull() ? "" : FLITStartingValue;
    ApplyLITControls();
    SetTabsForStatus();
    Recaption();
    // Off before the window is shown, so an activation that follows is treated as an ordinary one:
    // FormActivate returns early while this is set.
    FSettingUpRecord = false;
    SetFormStyle(TFormStyle::fsNormal);
    Show();
    BringToFront();
  } catch (const std::exception& e) {
    FSettingUpRecord = false;
    // Drops a half-filled person row, which would otherwise stay in edit and be saved by a later
    // step.
    if (tblPerson->Active() && IsEditMode(tblPerson->State())) tblPerson->Cancel();
    const std::string text = std::string("FormMember.SetupRecord: ") + e.what();
    WriteErrorLog(text);
    ShowErrorMessage(text);
  }
}

// Opens what the main page and the marks need; tables already open are left as they are, so a
// repeated load doesn't reread them here. The visits, guests and sessions aren't opened here:
// cxPageControlMemberChange opens them when their page is first shown.
void TFormMember::OpenMemberDataSets() {
  if (!tblPerson->Active()) tblPerson->Open();
  // Club_Year is text, so its value goes into the filter as a quoted literal.
  tblRole->SetFilter("Club_Year = " + QuotedSqlText(CurrentClubYear()));
  tblRole->SetFilteredValue(true);
  if (!tblRole->Active()) tblRole->Open();
  if (!tblHousehold->Active()) tblHousehold->Open();
  if (!tblCommunication->Active()) tblCommunication->Open();
  RefreshOtherPersons();
  if (!tblPhoto->Active()) tblPhoto->Open();
  if (!tblFee->Active()) tblFee->Open();
  if (!tblLeader_Service->Active()) tblLeader_Service->Open();
  FParentNameBeforeEdit = tblHousehold->FieldByName("Parent_Name")->AsString();
}

// A clubber's primary role must also be named 'Clubber'; for a leader any primary role of the year
// will do. With no such role, or with another member type, the name stays empty, and so does the
// name RequeryLogo searches by.
void TFormMember::LoadPrimaryClubName() {
  FFormPrimaryClubName.clear();
  const std::string year = CurrentClubYear();
  if (FFormMemberType == "Clubber") {
    TRavirQuery q(
        "select Club_Name from Role where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and IsPrimary = True "
        "and Role_Name = 'Clubber'");
    q.Int("vPerson_ID", FFormPerson_ID).Str("vClub_Year", year);
    if (!q.Open().Eof()) FFormPrimaryClubName = q.Query().Fields().Fields(0)->AsString();
  } else if (FFormMemberType == "Leader") {
    TRavirQuery q(
        "select Club_Name from Role where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and IsPrimary = True");
    q.Int("vPerson_ID", FFormPerson_ID).Str("vClub_Year", year);
    if (!q.Open().Eof()) FFormPrimaryClubName = q.Query().Fields().Fields(0)->AsString();
  }
}

void TFormMember::RequeryLogo() {
  // A new parameter value takes effect only when the query is opened, so it is closed first.
  qryLogo->Close();
  qryLogo->ParamByName("vClub_Name")->SetAsString(FFormPrimaryClubName);
  qryLogo->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  qryLogo->Open();
}

void TFormMember::OpenLeaderLookup(bool aReopen) {
  // The leaders' query is shared by every member window: one opened for
  // this club year serves the next window too.  It is read again when the
  // leaders change: the leader list's refresh, and this window's save of a
  // leader's status or an LIT mark.
  ksdb::TKSDBQuery* q = DM1()->qryLeaderLookup;
  // Closing is all that's needed to ask for a fresh read, since the next step opens a closed
  // query.
  if (q->Active() && (aReopen || q->ParamByName("vClub_Year")->AsString() != CurrentClubYear())) q->Close();
  if (!q->Active()) q->Open();
  // Needed even when the query was left open: the query is shared, but each window's box keeps its
  // own items.
  cxLookupComboBoxLeaderName->RefreshItems();
}

void TFormMember::SetNetPoints() {
  if (TMainWindowRoutines* main = FormMain())
    cxTextEditNetPoints->SetText(IntToStr(main->GetPersonNetPoints(FFormPerson_ID, CurrentClubYear())));
}

void TFormMember::SetAgeLabel() {
  TField* dob = tblPerson->FieldByName("Birth_Date");
  lblAge->SetCaption(dob->IsNull() ? "Age " : "Age " + IntToStr(TMemberLookups::Age(dob->AsDateTime())));
}

void TFormMember::SetChristianControls() {
  const bool christian = cxDBCheckBoxChristian->Checked();
  for (TControl* c : std::initializer_list<TControl*>{cxDBDateEditReBirth, cxDBDateEditBaptism, lblReBirth, lblBaptism})
    c->SetEnabled(christian);
}

void TFormMember::SetVisitorCaptions() {
  const std::string name = tblPerson->FieldByName("Preferred_Name")->AsString();
  lblGuests->SetCaption("The following Visitors were Guests of " + name);
  lblVisits->SetCaption(name + " visited our club on the following dates");
}

void TFormMember::Recaption() {
  const std::string mailing = tblPerson->Active() ? tblPerson->FieldByName("Mailing_Name")->AsString() : "";
  // A clubber with the mailing name Ann Lee gives "Clubber: Ann Lee", followed by "[ Locked ]"
  // when the table is read-only. The window list takes its text from this caption, so it is told
  // last.
  std::string caption = mailing.empty() ? "Member: <New member>" : FFormMemberType + ": " + mailing;
  if (tblPerson->ReadOnly()) caption += "   [ Locked ]";
  SetCaption(caption);
  if (FormManager() != nullptr) FormManager()->UpdateWindowsListCaption(this);
}

// ---- new member and household ------------------------------------------------------

void TFormMember::CreateNewMember() {
  // Posts a full set of starting rows at once: the person, his household, the automatic contacts
  // and a first role. The linked tables need real keys, which exist only after a post. Giving up a
  // new member therefore means deleting him, which DropChangesAndNewMember does.
  ksdb::TKSDBTable& admin = Admin();
  if (!tblPerson->Active()) tblPerson->Open();
  tblPerson->Append();
  tblPerson->FieldByName("Member_Type")->SetAsString(FFormMemberType);
  tblPerson->FieldByName("Status")->SetAsString("Active");
  // The placeholder has to be set before CreateNewHousehold runs, which builds the family's filing
  // and mailing names from it.
  tblPerson->FieldByName("Last_Name")->SetAsString("<new>");
  for (const char* f : {"Activity_Permission", "Photo_Permission", "Medical_Release", "Travel_Permission",
                        "Other_Permission", "Has_Uniform", "Registration_Current", "Special_Needs", "MedList_Print",
                        "Approved", "Training_Completed"})
    tblPerson->FieldByName(f)->SetAsString("No");
  tblPerson->FieldByName("Translation")->SetAsString(admin.FieldByName("Default_Translation")->AsString());
  tblPerson->FieldByName("Photos")->SetAsInteger(0);
  tblPerson->FieldByName("IsCheckedOut")->SetAsBoolean(false);
  // This also posts the person, with the household's key and a placeholder first name, which is
  // why the next line puts the row back into edit.
  CreateNewHousehold();
  if (!IsEditMode(tblPerson->State())) tblPerson->Edit();
  tblPerson->FieldByName("Household_ID")->SetAsInteger(FFormHousehold_ID);
  const int32_t key = FormMain() != nullptr ? FormMain()->SecondaryDBCheckout_Key : 0;
  // A positive key marks the member as checked out under that key from his first post on; with 0
  // he stays not checked out.
  if (key > 0) {
    tblPerson->FieldByName("IsCheckedOut")->SetAsBoolean(true);
    tblPerson->FieldByName("Checkout_Key")->SetAsInteger(key);
  }
  tblPerson->Post();
  FFormPerson_ID = tblPerson->FieldByName("Person_ID")->AsInteger();
  AddAutoCommunicationRecords();
  tblRole->SetFilter("Club_Year = " + QuotedSqlText(CurrentClubYear()));
  tblRole->SetFilteredValue(true);
  // The role table has to be open and limited to this club year before the first role is added.
  if (!tblRole->Active()) tblRole->Open();
  if (FFormMemberType == "Clubber")
    AddClubberRole(true);
  else
    AddLeaderRole(true);
  // SetupRecord, which made this call, clears some of these marks again further on; FNewRecord and
  // FNeedToSave are among those that last.
  FNewRecord = FNeedToSave = FPersonRecordHasChanged = true;
  FNeedToRefreshCheckInList = FNeedToUpdateTeam_Color = FNeedToAskAboutTeamColorChange = true;
  FFilingName = "New Member";
  StatusBar->Panels(0)->SetText("New Record");
  // Shown last, so no row is left in insert while the message waits for an answer.
  if (!admin.FieldByName("DataPurged")->AsBoolean()) ShowWarningMessage(kSampleDataWarning);
}

void TFormMember::CreateNewHousehold() {
  // Detached from the person while the row is made: the link would range
  // the table on the person's old household.
  tblHousehold->DisableControls();
  tblHousehold->SetMasterSource(nullptr);
  if (!tblHousehold->Active()) tblHousehold->Open();
  tblHousehold->Append();
  tblHousehold->FieldByName("Created_By")->SetAsInteger(CurrentUserID());
  tblHousehold->FieldByName("Modified_By")->SetAsInteger(CurrentUserID());
  const std::string last = tblPerson->FieldByName("Last_Name")->AsString();
  const std::string first = tblPerson->FieldByName("First_Name")->AsString();
  std::string filing;
  if (!last.empty()) {
    filing = last + " Family";
    if (first != " ") filing += " - " + first;
  }
  tblHousehold->FieldByName("Filing_Name")->SetAsString(filing.empty() ? "<new household>" : filing);
  tblHousehold->FieldByName("Mailing_Name")->SetAsString(last + " Family");
  tblHousehold->FieldByName("Status")->SetAsString("Active");
  if (!last.empty() && tblPerson->FieldByName("Member_Type")->AsString() == "Clubber")
    tblHousehold->FieldByName("Parent_Name")->SetAsString("Mr and Mrs " + last);
  // Copies the church's city, state and postal code only when the option reads exactly "Yes"; any
  // other value, or an empty one, leaves them for the user.
  if (OptionRow().FieldByName("Use_Church_CSZ_As_Default")->AsString() == "Yes") {
    ksdb::TKSDBTable& admin = Admin();
    for (const char* f : {"City", "State", "Postal_Code"})
      tblHousehold->FieldByName(f)->SetAsString(admin.FieldByName(f)->AsString());
  }
  if (OptionRow().FieldByName("Use_Church_Name_As_Default")->AsString() == "Yes")
    tblHousehold->FieldByName("Church_Name")->SetAsString(Admin().FieldByName("Church_Name")->AsString());
  tblHousehold->Post();
  // The key is assigned by the post just done and has to be taken before another household is
  // inserted.
  FFormHousehold_ID = tblHousehold->LastAutoIncValue();
  if (!IsEditMode(tblPerson->State())) tblPerson->Edit();
  tblPerson->FieldByName("Household_ID")->SetAsInteger(FFormHousehold_ID);
  // The first name is a required column and the member is posted before
  // one is typed: it holds the placeholder the last name holds, which the
  // save's check refuses as it refuses an empty name.
  if (tblPerson->FieldByName("First_Name")->IsNull()) tblPerson->FieldByName("First_Name")->SetAsString(kNewName);
  tblPerson->Post();
  // Linked again only now that the person's posted row holds the new key, so the table settles on
  // the household just made.
  tblHousehold->SetMasterSource(dsPerson);
  tblHousehold->EnableControls();
  FNeedToUpdateHHMailingName = FNeedToUpdateFilingName = true;
}

void TFormMember::AddAutoCommunicationRecords() {
  if (!tblCommunication->Active()) tblCommunication->Open();
  TRavirQuery q("Select Comm_Type, Category from Gen_Comm_Type where Auto_Add = 'Yes'");
  // Each contact type marked for automatic adding gets a row holding just its type and category;
  // the user fills in the rest. Run twice for a household it would add the rows twice, so it
  // belongs to the creation alone.
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
    tblCommunication->Append();
    tblCommunication->FieldByName("Household_ID")->SetAsInteger(FFormHousehold_ID);
    tblCommunication->FieldByName("Type")->SetAsString(r.FieldByName("Comm_Type")->AsString());
    tblCommunication->FieldByName("Category")->SetAsString(r.FieldByName("Category")->AsString());
    tblCommunication->FieldByName("IsPrimary")->SetAsBoolean(r.FieldByName("Comm_Type")->AsString() == "Home Phone");
    tblCommunication->Post();
  }
}

// Moves a freshly created member into the household of an existing one. It needs the person and
// household that SetupRecord made for ID 0. It copies the household, last name and, if wanted, the
// medical contacts, removes the household made at creation with its contacts, and loads the window
// again.
void TFormMember::LoadValuesFromExistingMember(int aPerson_ID, const std::string& aMemberType) {
  // The creation already ran the new-member set-up: its household is the
  // one to remove.
  const int32_t autoHousehold = FFormHousehold_ID;
  TRavirQuery source("select * from Person where Person_ID = :vPerson_ID ");
  source.Int("vPerson_ID", aPerson_ID);
  ksdb::TKSDBQuery& s = source.Open();
  // Thrown before anything is changed, so a missing source member leaves the new one with his own
  // household intact.
  if (s.Eof()) throw Exception("Unable to locate a Person record for PersonID: " + IntToStr(aPerson_ID));
  tblPerson->Locate("Person_ID", Variant(FFormPerson_ID), {});
  FSettingUpRecord = true;
  tblPerson->Edit();
  tblPerson->FieldByName("Household_ID")->SetAsInteger(s.FieldByName("Household_ID")->AsInteger());
  tblPerson->FieldByName("Last_Name")->SetAsString(s.FieldByName("Last_Name")->AsString());
  const std::string doctor = s.FieldByName("Doctor_Name_Phone")->AsString();
  const std::string dentist = s.FieldByName("Dentist_Name_Phone")->AsString();
  const std::string insurance = s.FieldByName("Insurance_Info")->AsString();
  // Asked only when at least one of the three is filled in; a Yes copies all three, empty ones
  // included.
  if ((!doctor.empty() || !dentist.empty() || !insurance.empty()) &&
      AskYesNo("Do you want to use the same Doctor, Dentist, and Insurance Company info for this new person?")) {
    tblPerson->FieldByName("Doctor_Name_Phone")->SetAsString(doctor);
    tblPerson->FieldByName("Dentist_Name_Phone")->SetAsString(dentist);
    tblPerson->FieldByName("Insurance_Info")->SetAsString(insurance);
  }
  // Posted before the deletions below: the person has to point to the other household before his
  // first one goes.
  tblPerson->Post();
  FSettingUpRecord = false;
  tblHousehold->Refresh();
  lblAge->SetCaption("Age: ");
  TRavirQuery phones("select Communication_ID from Communication where Household_ID = :vHousehold_ID");
  phones.Int("vHousehold_ID", autoHousehold);
  std::vector<int32_t> ids;
  // The IDs are gathered first and deleted afterwards, so rows don't vanish from under the query
  // that is still reading them.
  for (ksdb::TKSDBQuery& r = phones.Open(); !r.Eof(); r.Next()) ids.push_back(r.Fields().Fields(0)->AsInteger());
  for (int32_t id : ids) TRavirQuery("Delete from Communication where Communication_ID = :vCommunicationID ").Int("vCommunicationID", id).Exec();
  TRavirQuery("Delete from Household where Household_ID = :vHousehold_ID ").Int("vHousehold_ID", autoHousehold).Exec();
  // Carried across the reload, so the member still counts as new: if the user types nothing,
  // closing the window deletes him again.
  const bool wasNew = FNewRecord;
  SetupRecord(FFormPerson_ID, aMemberType);
  FNewRecord = wasNew;
  FNeedToSave = true;
  // Set after SetupRecord, which clears FNeedToUpdateFilingName at its start.
  FNeedToUpdateFilingName = FNeedToUpdateHHMailingName = true;
}

// ---- lock ---------------------------------------------------------------------

void TFormMember::SetReadOnlyState(bool Value) {
  // ReadOnly can be changed only on a closed dataset, so this leaves the tables and queries
  // closed. The caller has to open them again and find the member, as SetupRecord does in both
  // directions.
  for (ksdb::TKSDBTable* t : {tblPerson, tblHousehold, tblCommunication, tblRole, tblPerson_Session, tblBook, tblFee,
                              tblLeader_Service, tblVisitor, tblVisit, tblPhoto}) {
    t->Close();
    t->SetReadOnly(Value);
  }
  for (ksdb::TKSDBQuery* q : {qrySectionReq, qrySectionExtra, qryOther_Persons, qryHouseholdSelect, qryTeamNames,
                              qryClubbers, qryLogo, Query1}) {
    q->Close();
    q->SetReadOnly(Value);
  }
  for (TComboBox* c : std::initializer_list<TComboBox*>{cxComboBoxClubName, cxComboBoxLITClubName, cxComboBoxTeamName,
                                                         cxImageComboBoxTeamColor, cxLookupComboBoxLeaderName})
    c->ReadOnly = Value;
  for (TAction* a : {ActionSave, ActionSaveAndClose, ActionAssignHousehold, ActionOpenPhone, ActionDelete,
                     ActionNewVisit, ActionDeleteVisit, ActionDeleteGuest, ActionAddVisitor, ActionNewMember,
                     ActionNewMemberInHousehold, ActionDeletePhone, ActionDeleteMember, ActionOpenRoles,
                     ActionViewPhoto, ActionConvertLeaderToLIT, ActionCreateUniformFee, ActionOpenRegistration})
    a->SetEnabled(!Value);
  // The uniform button keeps its "..." caption: it runs the command
  // without showing the command's name.
  cxButtonUniform->SetEnabled(!Value);
  // The ledger stays available for a locked member; ActionLedgerExecute then skips the save.
  ActionLedger->SetEnabled(true);
  ActionUnlockMember->SetVisible(Value);
  dxBarButtonUnlock->SetVisible(Value);
}

void TFormMember::ActionUnlockMemberExecute(TPersistent*) {
  if (IsEditMode(tblPerson->State())) tblPerson->Post();
  // If the user backs out here, nothing has changed: the window is still read-only and the
  // checkout marks are as they were.
  if (!RunUnlockMemberDialog(FMailingName, tblPerson->FieldByName("Checkout_Key")->AsInteger())) return;
  // Stays on through the reload, so SetTabsForStatus leaves the tabs as they are.
  FUnlockingMember = true;
  tblPerson->Close();
  tblPerson->SetReadOnly(false);
  FIsLocked = false;
  ksdb::TKSDBTable& shared = *DM1()->tblPerson;
  // The marks are written through the shared table, because this window's own one has just been
  // closed and was read-only until now.
  if (!shared.Active()) shared.Open();
  shared.Refresh();
  if (shared.Locate("Person_ID", Variant(FFormPerson_ID), {})) {
    shared.Edit();
    shared.FieldByName("LockChanged")->SetAsBoolean(true);
    // In the primary database the member is checked in again: the flag goes off and the key is
    // emptied. In any other database he becomes checked out to that database's own key, or to 0
    // without a main window.
    if (IsPrimaryDatabase()) {
      shared.FieldByName("IsCheckedOut")->SetAsBoolean(false);
      shared.FieldByName("Checkout_Key")->Clear();
    } else {
      shared.FieldByName("IsCheckedOut")->SetAsBoolean(true);
      shared.FieldByName("Checkout_Key")->SetAsInteger(FormMain() != nullptr ? FormMain()->SecondaryDBCheckout_Key : 0);
    }
    StampCreatedAndModified(&shared);
    shared.Post();
  }
  // Has to come before the reload, so the tables open writable. If the person still counts as
  // locked, SetupRecord turns the read-only state on again.
  SetReadOnlyState(false);
  SetupRecord(FFormPerson_ID, FFormMemberType);
  if (FormManager() != nullptr) FormManager()->RefreshAList(FFormMemberType == "Clubber" ? 8 : 9);
  FUnlockingMember = false;
}

// ---- layout -------------------------------------------------------------------

void TFormMember::SetLayoutForMemberType() {
  // Any type other than "Clubber" gets the leader's layout. A clubber sees his club, team, points
  // and leader; a leader sees his roles grid and the leadership tab instead.
  const bool clubber = FFormMemberType == "Clubber";
  cxTabSheetLeadership->SetTabVisible(!clubber);
  cxDBComboBoxGrade->SetVisible(clubber);
  lblGrade->SetVisible(clubber);
  lblClubName->SetCaption(clubber ? "Club Name:" : "Primary Club:");
  for (TControl* c : std::initializer_list<TControl*>{
           lblClubLoc, cxTextEditClubLocation, lblTeamName, cxComboBoxTeamName, lblTeamLoc, cxTextEditTeamLocation,
           lblTeamColor, cxImageComboBoxTeamColor, lblNetPoints, cxTextEditNetPoints, lblLeaderName,
           cxLookupComboBoxLeaderName, cxDBCheckBoxLIT, cxComboBoxLITClubName, lblLITClubLoc, cxTextEditLITClubLocation,
           cxDBTextEditNonParentPickup, lblNonParentPickup})
    c->SetVisible(clubber);
  cxComboBoxClubName->SetVisible(clubber);
  lblClubName->SetVisible(clubber);
  // A leader's club box would stand empty behind his roles grid.
  cxGroupBoxClub->SetVisible(clubber);
  cxGridRoles->SetVisible(!clubber);
  lblRoles->SetVisible(!clubber);
  bevelRoles->SetVisible(!clubber);
  if (!clubber) {
    cxGridRoles->SetBounds(4, cxGridOtherPersons->Top(), cxGridRoles->Width(), cxGridOtherPersons->Height());
    lblRoles->SetCaption("Leadership Roles for " + CurrentClubYear());
    bevelRoles->SetBounds(192, bevelRoles->Top(), 187, bevelRoles->Height());
  }
  // A leader's household shows the parent name only while at least one clubber belongs to it.
  // Without a main window the field is shown and no count is made.
  const bool parent = clubber || FormMain() == nullptr ||
                      TRolesRoutines::GetNumberOfClubbersInHousehold(FFormHousehold_ID) > 0;
  cxDBTextEditParentName->SetVisible(parent);
  lblParentName->SetVisible(parent);
  if (clubber) ApplyLITControls();
  ActionConvertLeaderToLIT->SetEnabled(!clubber && !FIsLocked);
  FMemberTypeHasChanged = true;
}

void TFormMember::SetTabsForStatus() {
  if (FUnlockingMember) return;
  const bool prospect = tblPerson->Active() && tblPerson->FieldByName("Status")->AsString() == "Prospect";
  for (TTabSheet* t : {cxTabSheetAttendance, cxTabSheetHandbooks, cxTabSheetAwards, cxTabSheetEvents, cxTabSheetFees})
    t->SetTabVisible(!prospect);
  // This only hides. For other statuses the tab keeps what SetLayoutForMemberType decided, so that
  // call has to come first.
  if (prospect) cxTabSheetLeadership->SetTabVisible(false);
}

void TFormMember::ResizeMemberGrids() {
  // A window up to 590 high keeps the grids at 98; a taller one gives them what is left after 496,
  // so a height of 700 gives 204.
  const int height = Height() <= 590 ? 98 : Height() - 496;
  cxGridOtherPersons->SetHeight(height);
  cxGridRoles->SetBounds(cxGridRoles->Left(), cxGridOtherPersons->Top(), cxGridRoles->Width(), height);
}

void TFormMember::FormResize(TPersistent*) {
  // Created sets the window's bounds itself, and a resize at that point would come before the
  // panels are ready.
  if (FSettingUpForm) return;
  panelHandbooksLeft->SetWidth(cxTabSheetHandbooks->Width() / 2 + 120);
  ResizeMemberGrids();
}

// ---- status bar and data-state marks --------------------------------------------

void TFormMember::SetStatusBarState() {
  // The lock outranks the rest. "New Record" lasts only until the first change to the person,
  // after which a new member reads "Edit" like any other.
  if (tblPerson->Active() && tblPerson->ReadOnly())
    StatusBar->Panels(0)->SetText("Locked");
  else if (FNewRecord && !FPersonRecordHasChanged)
    StatusBar->Panels(0)->SetText("New Record");
  else
    StatusBar->Panels(0)->SetText(FPersonRecordHasChanged || FHouseholdRecordHasChanged ? "Edit" : "Browse");
  if (tblHousehold->Active())
    StatusBar->Panels(1)->SetText("Household Status: " + tblHousehold->FieldByName("Status")->AsString());
}

void TFormMember::SetStatusBarModifiedBy() {
  try {
    if (!tblPerson->Active()) return;
    TField* created = tblPerson->FieldByName("Created");
    TField* modified = tblPerson->FieldByName("Modified");
    // A stamp on day 1 or earlier counts as not entered, just like a null, and leaves the panel
    // blank.
    StatusBar->Panels(2)->SetText(created->IsNull() || created->AsDateTime() <= 1 ? ""
                                                                                : "Created " + created->AsString());
    StatusBar->Panels(3)->SetText(modified->IsNull() || modified->AsDateTime() <= 1
                                      ? ""
                                      : "Modified " + modified->AsString() + " by " +
                                            GetUserScreenName(tblPerson->FieldByName("Modified_By")->AsInteger()));
  } catch (const std::exception& e) {
    const std::string text = std::string("FormMember.SetStatusBarModifiedBy: ") + e.what();
    WriteErrorLog(text);
    ShowErrorMessage(text);
  }
}

void TFormMember::StatusBarClick(TPersistent*) {
  // Covers the creation stamp with the two IDs; a double click, or the next change of the person's
  // state, brings the stamp back.
  StatusBar->Panels(2)->SetText("PersonID: " + IntToStr(FFormPerson_ID) + "  HouseholdID: " +
                                IntToStr(FFormHousehold_ID));
}

void TFormMember::StatusBarDblClick(TPersistent*) {
  SetStatusBarModifiedBy();
  SetStatusBarState();
}

void TFormMember::dsPersonStateChange(TPersistent*) {
  if (!tblPerson->Active() || FSettingUpForm) return;
  // An edited handbook row counts as a change of the member too, so it also asks for a save.
  const bool editing = IsEditMode(tblPerson->State()) || (tblBook->Active() && IsEditMode(tblBook->State()));
  if (editing) {
    FNeedToSave = FPersonRecordHasChanged = true;
    // FormCloseQuery relies on this to tell a new member the user has typed into from one holding
    // only the rows made at set-up, so edits made while loading mustn't set it.
    if (!FSettingUpRecord) FChangedByUser = true;
  }
  SetStatusBarState();
  SetStatusBarModifiedBy();
}

void TFormMember::dsHouseholdStateChange(TPersistent*) {
  if (tblHousehold->Active() && IsEditMode(tblHousehold->State())) {
    FNeedToSave = true;
    if (!FSettingUpRecord && !FSettingUpForm) FChangedByUser = true;
  }
}

void TFormMember::dsRaiseNeedToSave(TPersistent* Sender) {
  auto* source = dynamic_cast<TDataSource*>(Sender);
  // One handler serves several data sources: it works out from the sender which dataset changed,
  // and ignores a source without one.
  if (source != nullptr && source->DataSet() != nullptr && IsEditMode(source->DataSet()->State())) {
    FNeedToSave = true;
    if (!FSettingUpRecord && !FSettingUpForm) FChangedByUser = true;
  }
}

// ---- refresh --------------------------------------------------------------------

void TFormMember::RefreshMemberData() {
  if (!tblPerson->Active()) return;
  tblPerson->Refresh();
  // The reread may leave the cursor elsewhere, and the linked household follows the person's row,
  // so the member is found again straight away.
  tblPerson->Locate("Person_ID", Variant(FFormPerson_ID), {});
}

void TFormMember::RefreshHouseholdData() {
  if (tblHousehold->Active()) tblHousehold->Refresh();
  if (!tblCommunication->Active())
    tblCommunication->Open();
  else
    tblCommunication->Refresh();
}

void TFormMember::SetupOtherPersons() {
  // The query's vAge column only holds the place of the age, which is
  // worked out per row from the birth date.
  if (qryOther_Persons->FieldCount() > 0) return;
  // Placeholder values that let the query report its columns; RefreshOtherPersons puts in the real
  // household before the rows are read.
  qryOther_Persons->ParamByName("vHousehold_ID")->SetAsInteger(0);
  qryOther_Persons->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  qryOther_Persons->FieldDefs().Update();
  for (int i = 0; i < qryOther_Persons->FieldDefs().Count(); ++i) {
    TFieldDef* def = qryOther_Persons->FieldDefs()[i];
    // Once one field is made by hand the dataset no longer makes the rest itself, so each real
    // column gets its field here, and vAge is left out to be added as a calculated one.
    if (def->Name() != "vAge") def->CreateField(qryOther_Persons);
  }
  auto* age = new TStringField(qryOther_Persons);
  age->SetFieldName("vAge");
  age->SetSize(10);
  age->SetFieldKind(fkCalculated);
  age->SetDataSet(qryOther_Persons);
  qryOther_Persons->OnCalcFields = [](TDataSet* d) {
    TField* birth = d->FieldByName("Birth_Date");
    // Without a birth date, null or zero, the age stays blank.
    if (!birth->IsNull() && birth->AsDateTime() > 0)
      d->FieldByName("vAge")->SetAsString("Age " + IntToStr(TMemberLookups::Age(birth->AsDateTime())));
  };
}

void TFormMember::RefreshOtherPersons() {
  // Closed and opened again, as a plain refresh wouldn't take up a changed household or club year.
  qryOther_Persons->Close();
  qryOther_Persons->ParamByName("vHousehold_ID")->SetAsInteger(FFormHousehold_ID);
  qryOther_Persons->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  qryOther_Persons->Open();
}

TComponentRef<TForm>& TFormMember::MemberList(int aIndex) {
  // An index outside the array falls back to slot 0. The result is a reference into the array, so
  // the caller can put a window into the slot as well as read it.
  return FMemberLists[static_cast<size_t>(aIndex < 0 || aIndex >= kMemberListCount ? 0 : aIndex)];
}

void TFormMember::DoRefresh() {
  TCursorGuard cursor;
  Application->ProcessMessages();
  // Saved first, so the rereads below start from posted rows and don't meet a half-typed one.
  if (FNeedToSave) SaveAll();
  RefreshMemberData();
  RefreshHouseholdData();
  RefreshOtherPersons();
  RefreshPhoto();
  RefreshAttendanceData();
  // The form manager's lists are reread after the member's own tables, and the handbook, visitor
  // and points data follow.
  if (TFormManager* manager = FormManager())
    for (int list : {0, 1, 2, 3, 4, 11, 5, 6}) manager->RefreshAList(list);
  RefreshHandbookData();
  RefreshVisitorData();
  if (qryClubbers->Active()) qryClubbers->Refresh();
  SetNetPoints();
  SetStatusBarState();
}

void TFormMember::CancelAllChanges() {
  TCursorGuard cursor;
  // Drops only edits not yet posted. The rows CreateNewMember has posted stay, and have to be
  // removed by deleting the member.
  for (TDataSet* d : std::initializer_list<TDataSet*>{tblPerson, tblHousehold, tblCommunication, tblPerson_Session,
                                                     tblFee, tblBook, qrySectionReq, qrySectionExtra,
                                                     tblLeader_Service, tblVisitor, tblVisit, tblPhoto})
    if (d->Active() && IsEditMode(d->State())) d->Cancel();
}

// ---- page change, deactivation, close ------------------------------------------------

void TFormMember::cxPageControlMemberChange(TPersistent* Sender) {
  if (FSettingUpForm || FSettingUpRecord) return;
  TCursorGuard cursor;
  // Changing the page saves pending work. It is left out during a save, which would otherwise
  // start a second one inside itself, and while a required field is known to be empty.
  if (FNeedToSave && !FRequiredFieldIsEmpty && !FSaving) SaveAll();
  cxDateEditDefaultSectionDate->SetVisible(false);
  TTabSheet* page = cxPageControlMember->ActivePage();
  // The leadership page holds a page control of its own. Whether the user moves within it or
  // arrives at it, the inner page decides what is loaded.
  if (Sender == cxPageControlLeadership || page == cxTabSheetLeadership) page = cxPageControlLeadership->ActivePage();
  if (page == cxTabSheetMain) {
    // Other pages raise these marks instead of rereading at once; the work is done here, when the
    // main page is next shown, and only if it's due.
    if (FNeedToRefreshPersonTable) {
      RefreshMemberData();
      FNeedToRefreshPersonTable = false;
    }
    if (FNeedToUpdateTotalPoints) {
      SetNetPoints();
      FNeedToUpdateTotalPoints = false;
    }
  } else if (page == cxTabSheetMisc) {
    if (!tblVisitor->Active()) tblVisitor->Open();
    if (!tblVisit->Active()) tblVisit->Open();
  } else if (page == cxTabSheetAttendance) {
    if (!tblPerson_Session->Active()) tblPerson_Session->Open();
  } else if (page == cxTabSheetHandbooks) {
    ShowHandbooksTab();
  } else if (page == cxTabSheetAssignedClubbers) {
    // Read anew at each visit to the page, so it shows the current club year's clubbers.
    qryClubbers->Close();
    qryClubbers->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
    qryClubbers->ParamByName("vPerson_ID")->SetAsInteger(FFormPerson_ID);
    qryClubbers->Open();
  } else if (page != nullptr && FormManager() != nullptr) {
    // A page without a branch of its own holds a list window, which the form manager places on it.
    FormManager()->DisplayListOnTabSheet(this, page);
  }
  Application->ProcessMessages();
}

void TFormMember::FormActivate(TPersistent*) {
  if (FSaving || FSettingUpRecord || FSettingUpForm) return;
  RereadUneditedRows();
}

void TFormMember::RereadUneditedRows() {
  // Other windows may have changed the rows in the meantime. A row in edit is passed over, since
  // rereading it would disturb what the user has typed.
  if (tblPerson->Active() && !IsEditMode(tblPerson->State())) RefreshMemberData();
  if (tblHousehold->Active() && !IsEditMode(tblHousehold->State())) tblHousehold->Refresh();
}

void TFormMember::FormDeactivate(TPersistent*) {
  if (FSaving || FSettingUpRecord || !tblPerson->Active()) return;
  // Looks at the person and the household, the two tables FormActivate may reread; pending edits
  // there are saved when the user turns to another window.
  const bool editing = IsEditMode(tblPerson->State()) || (tblHousehold->Active() && IsEditMode(tblHousehold->State()));
  if (editing) SaveAll();
}

void TFormMember::FormCloseQuery(TPersistent*, bool& CanClose) {
  // Starts from no, and each way out decides. Yes closes only if the save succeeds; No drops the
  // changes and closes; an exception is logged and reported and still closes, so a window that
  // can't save doesn't stay open for good.
  CanClose = false;
  try {
    // A new member nobody has typed into is only the rows its set-up
    // posted: they go without a question.
    const bool untouchedNewMember = FNewRecord && !FChangedByUser;
    const bool changed = FPersonRecordHasChanged || FHouseholdRecordHasChanged || FNeedToSave || FNewRecord;
    if (changed && !untouchedNewMember &&
        AskYesNo("Do you want to save changes made to the Member record for " + NameForCloseQuestion() + " ?")) {
      CanClose = SaveAll();
      return;
    }
    // Reached after a No, and also without a question for an untouched new member.
    if (changed) DropChangesAndNewMember();
    CanClose = true;
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormMember.FormCloseQuery: ") + e.what());
    Application->HandleException(this, e);
    CanClose = true;
  }
}

void TFormMember::DropChangesAndNewMember() {
  CancelAllChanges();
  // The deletion closes the window again: nothing is left to ask.
  FNeedToSave = FPersonRecordHasChanged = FHouseholdRecordHasChanged = false;
  if (FNewRecord && FormMain() != nullptr) {
    // Off before the deletion, which closes the window: FormCloseQuery then finds nothing changed
    // and doesn't come back here to delete a second time.
    FNewRecord = false;
    FormMain()->DeletePerson(FFormPerson_ID, FMailingName, false);
  }
}

std::string TFormMember::NameForCloseQuestion() const {
  // Tries the mailing name in the row, then the one noted earlier in FMailingName, then a general
  // wording or the filing name. A name that still contains the placeholder counts as none, so the
  // question never quotes it.
  std::string name = tblPerson->Active() ? Trim(tblPerson->FieldByName("Mailing_Name")->AsString()) : std::string();
  if (name.empty() || name.find(kNewName) != std::string::npos) name = Trim(FMailingName);
  if (!name.empty() && name.find(kNewName) == std::string::npos) return name;
  return FNewRecord ? std::string("this new member") : FFilingName;
}

void TFormMember::DoFormClose(TCloseAction& Action) {
  // The detail tables close before the household and the person they hang on. Closing the person
  // first would send the linked tables looking for rows again. The controls are switched off so
  // they don't redraw with each step.
  for (TDataSet* d : std::initializer_list<TDataSet*>{tblCommunication, qryOther_Persons, tblPhoto, tblPerson_Session,
                                                     tblFee, tblLeader_Service, tblBook, qrySectionReq,
                                                     qrySectionExtra, tblVisitor, tblVisit, tblHousehold, tblPerson}) {
    d->DisableControls();
    d->Close();
  }
  TFormDataEntryAncestor::DoFormClose(Action);
}

// ---- commands that open other windows ----------------------------------------------

bool TFormMember::StandInWhenMissing(const std::string& aClassName, const char* aText) {
  // Returns true when the message has been shown and the caller has to stop. A class found in
  // either registry, window or dialog, counts as present.
  if (TFormManager::FormClassRegistered(aClassName) || TFormManager::DialogClassRegistered(aClassName)) return false;
  ShowInformationMessage(aText);
  return true;
}

void TFormMember::ActionLedgerExecute(TPersistent*) {
  if (!FIsLocked) SaveAll();
  if (StandInWhenMissing("TFormHouseholdLedger", LedgerNotAvailableText)) return;
  if (FormManager() != nullptr) FormManager()->OpenForm("TFormHouseholdLedger", FFormHousehold_ID);
}

void TFormMember::ActionOpenRegistrationExecute(TPersistent*) {
  // A refused save stops the command, so the registration window doesn't open on unsaved data.
  if (!SaveAll()) return;
  if (StandInWhenMissing("TFormRegistration", RegistrationNotAvailableText)) return;
  if (FormManager() != nullptr)
    FormManager()->OpenForm("TFormRegistration", tblPerson->FieldByName("Household_ID")->AsInteger());
}

void TFormMember::ActionNewMemberExecute(TPersistent*) {
  if (!SaveAll()) {
    ShowErrorMessage("Data-entry must be completed for this person before creating another.");
    return;
  }
  // ID 0 makes the new window create its member in SetupRecord.
  if (FormManager() != nullptr) FormManager()->OpenForm("TFormMember", 0);
}

void TFormMember::ActionNewMemberInHouseholdExecute(TPersistent*) {
  if (!SaveAll()) {
    ShowErrorMessage("Data-entry must be completed for this person before creating another.");
    return;
  }
  if (FormMain() != nullptr) FormMain()->NewMemberInHousehold(FFormPerson_ID, FFormMemberType);
}

void TFormMember::ActionOpenPhoneExecute(TPersistent*) {
  if (!SaveAll()) return;
  if (StandInWhenMissing(PhoneEditDialogClass, ContactsEditorNotAvailableText)) return;
  if (auto* d = dynamic_cast<TFormPhoneEditDlg*>(TFormManager::CreateDialog(PhoneEditDialogClass, Application))) {
    // With no contact under the cursor the dialog gets 0 in place of a Communication_ID; the
    // household is passed in either case.
    const bool onRow = tblCommunication->Active() && !tblCommunication->Eof();
    d->SetupRecord(FFormHousehold_ID, onRow ? tblCommunication->FieldByName("Communication_ID")->AsInteger() : 0);
    ShowModalAndFree(d);
  }
  RefreshHouseholdData();
}

void TFormMember::ActionDeletePhoneExecute(TPersistent*) {
  if (!tblCommunication->Active() || tblCommunication->Eof()) return;
  if (!AskYesNo("Are you sure you want to delete this Phone/Email record?")) return;
  if (FormMain() != nullptr) FormMain()->DeleteCommunication(tblCommunication);
  RefreshHouseholdData();
}

void TFormMember::ActionDeleteMemberExecute(TPersistent*) {
  FNewRecord = false;
  if (FormMain() != nullptr) FormMain()->DeletePerson(FFormPerson_ID, FMailingName, true);
}

void TFormMember::ActionOpenMemberExecute(TPersistent*) {
  if (!qryOther_Persons->Active() || qryOther_Persons->Eof()) return;
  if (FormManager() != nullptr)
    FormManager()->OpenForm("TFormMember", qryOther_Persons->FieldByName("Person_ID")->AsInteger());
}

void TFormMember::ActionConvertLeaderToLITExecute(TPersistent*) {
  if (StandInWhenMissing(LeaderToLITClubberDialogClass, LeaderToLITNotAvailableText)) return;
  if (auto* d = dynamic_cast<TFormLeaderToLITClubberDlg*>(
          TFormManager::CreateDialog(LeaderToLITClubberDialogClass, Application))) {
    d->FLeader_ID = FFormPerson_ID;
    ShowModalAndFree(d);
  }
}

void TFormMember::ActionDrivingDirectionsExecute(TPersistent*) {
  if (StandInWhenMissing(DrivingDirectionsDialogClass, DrivingDirectionsNotAvailableText)) return;
  if (auto* d = dynamic_cast<TFormDrivingDirectionsDlg*>(
          TFormManager::CreateDialog(DrivingDirectionsDialogClass, Application))) {
    // The dialog is given the household and not the person; the household's rows are reread once
    // it has closed.
    d->SetupRecord(FFormHousehold_ID);
    ShowModalAndFree(d);
  }
  RefreshHouseholdData();
}

void TFormMember::ActionCreateUniformFeeExecute(TPersistent*) {
  if (IsEditMode(tblPerson->State())) SaveAll();
  // The dialog writes the fee and may mark the uniform received.
  if (RunAssignmentDialog(UniformAssignmentDialogClass, "uniform assignment dialog", FFormPrimaryClubName,
                          FFormPerson_ID) == mrOk)
    RefreshMemberData();
}

void TFormMember::DoSaveAndClose() {
  try {
    // The last name's exit handler runs only when the focus leaves the box. A command given while
    // the cursor is still in it wouldn't trigger that, so it is called by hand before the values
    // are posted.
    if (cxDBTextEditLastName->Focused()) cxDBTextEditLastNameExit(nullptr);
    PostComponentEditValues();
    // A refused save keeps the window open with the user's entries in it.
    if (SaveAll()) Close();
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormMember.ActionSaveAndClose: ") + e.what());
    Application->HandleException(this, e);
  }
}

// ---- registration -----------------------------------------------------------------

void RegisterMemberWindowClass() {
  TFormManager::RegisterFormClass("TFormMember", [](TComponent* Owner, const TFormOpenArgs& Args) -> TForm* {
    auto* f = MakeForm<TFormMember>(Owner);
    try {
      // A caller who names no type gets a clubber. For an existing member the type on file
      // replaces this anyway.
      f->SetupRecord(Args.RecordID, Args.MemberType.empty() ? "Clubber" : Args.MemberType);
    } catch (...) {
      // The window has no other holder yet, so it is freed here. SetupRecord deals with standard
      // exceptions itself and then returns normally, so this is for whatever gets past it.
      delete f;
      throw;
    }
    return f;
  });
}

}  // namespace ks
