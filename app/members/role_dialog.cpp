/*
 * Edits the role rows one person holds in the current club year and keeps that person's session
 * and leader service rows in step with them. SetupRecord fills the pick lists and opens qryRole,
 * whose events keep the values from before an edit and flag what changed. Save sends the row
 * through CheckRolesAndSessions, which may post, cancel or replace it, then through
 * UpdateServiceRecords, and only then posts what is still in edit. FRoleAfterCheck carries a
 * replacing role's id between these steps. FSettingUp and FQuietDepth keep the field events from
 * taking the code's own writes for the user's.
 */
#include "app/members/role_dialog.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/dm_actions_and_images.h"
#include "app/main/main_routines.h"
#include "app/members/list_fields.h"
#include "app/members/people_list_seams.h"
#include "app/members/record_dialog.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// These numbers go to the form manager's RefreshAList by way of RefreshList, so they have to agree
// with its numbering.
constexpr int kServiceHistoryList = 5;
constexpr int kLeaderList = 9;
constexpr int kCheckInList = 11;
const std::string kBlankLine = std::string(LineBreak) + LineBreak;

// For work that cannot go on without the main window: it throws instead of returning null, while
// optional steps test FormMain or FormManager themselves and are skipped.
TMainWindowRoutines& Routines() {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) throw std::logic_error("the roles dialog needs the main window's routines");
  return *main;
}

// Does nothing while there is no form manager, so a save or delete does not depend on the lists
// being there.
void RefreshList(int aListNo) {
  if (TFormManager* manager = FormManager()) manager->RefreshAList(aListNo);
}

// Stops the main window's minute timer while it lives; its tick would
// re-read the rows being rewritten.
class TMinuteTimerPause {
 public:
  TMinuteTimerPause() {
    if (IMainWindowServices* s = MainWindowServices()) s->SetMinuteTimerEnabled(false);
  }
  // The service is looked up again here, so no pointer is kept across the pause. The timer is
  // switched on whatever its state was before, so pauses do not nest: the end of an inner one
  // would restart it for the outer one too.
  ~TMinuteTimerPause() {
    if (IMainWindowServices* s = MainWindowServices()) s->SetMinuteTimerEnabled(true);
  }
  // A copy's end would restart the timer while the first pause still lives.
  TMinuteTimerPause(const TMinuteTimerPause&) = delete;
  TMinuteTimerPause& operator=(const TMinuteTimerPause&) = delete;
};

// Counts the handler's own writes to the role row, which its field events
// do not take for the user's.
class TQuiet {
 public:
  // A depth lets scopes nest where a flag would not: when an inner scope ends, 2 falls to 1, and
  // the handlers still count that as quiet.
  explicit TQuiet(int& aDepth) : FDepth(aDepth) { ++FDepth; }
  ~TQuiet() { --FDepth; }
  TQuiet(const TQuiet&) = delete;
  TQuiet& operator=(const TQuiet&) = delete;

 private:
  // Refers to the form's own counter, so a TQuiet must not outlive the form; it is used as a local
  // in the form's methods.
  int& FDepth;
};

// A person has one session row per club date: a role in a club meeting on
// the primary club's dates shares the primary club's rows.
bool SharesPrimaryDates(const std::string& aPrimaryClub, const std::string& aClub) {
  // Without a primary club nothing is shared, so the role gets rows of its own. The calendars are
  // compared only when the names differ.
  return !aPrimaryClub.empty() &&
         (aPrimaryClub == aClub || TClubCalendarRoutines::CheckForMatchingClubSessionDatesForClubs(aPrimaryClub, aClub));
}

// Removes the whole run of commas and blanks at the end: "3, 5, " becomes "3, 5", and a text of
// nothing else becomes empty.
std::string WithoutTrailingComma(std::string aText) {
  while (!aText.empty() && (aText.back() == ',' || aText.back() == ' ')) aText.pop_back();
  return aText;
}

}  // namespace

// ---- creation and set-up ------------------------------------------------------

void TFormRoleDlg::Created() {
  SetBounds(Left(), Top(), 640, RoleDialogHeightWithInfo);
  qryRole->SetRequestLive(true);
  qryRole->SetSQL("select * from Role where Person_ID = :vPerson_ID and Club_Year = :vClub_Year");
  qryRole->AfterOpen = [this](TDataSet* d) { qryRoleAfterOpen(d); };
  qryRole->AfterInsert = [this](TDataSet* d) { qryRoleAfterInsert(d); };
  qryRole->BeforeEdit = [this](TDataSet* d) { qryRoleBeforeEdit(d); };
  qryRole->BeforePost = [this](TDataSet* d) { qryRoleBeforePost(d); };
  qryRole->AfterPost = [this](TDataSet* d) { qryRoleAfterPost(d); };
  qryRole->OnCalcFields = [this](TDataSet* d) { qryRoleCalcFields(d); };
  // The team names depend on the row's club, so they are reloaded on every move to another row.
  // During set-up the moves are ignored, because SetupRecord and ReopenRoles load the list once at
  // their end.
  qryRole->AfterScroll = [this](TDataSet*) {
    if (!FSettingUp) LoadTeamList();
  };
  qryLeader_Service->SetRequestLive(true);
  qryLeader_Service->SetSQL("select * from Leader_Service where Person_ID = :vPerson_ID and Club_Year = :vClub_Year");

  TGridEditorProperties* colour = nullptr;
  // The shared colour editor is used when the images module has one; otherwise the column gets a
  // combo of its own, built from TeamColorNames.
  if (TDMActionsAndImages* images = DMActionsAndImages(); images != nullptr && images->teamColorComboBox != nullptr) {
    cxGridRolesTV1Team_Color->SetRepositoryItem(images->teamColorComboBox);
  } else {
    colour = &cxGridRolesTV1Team_Color->Properties();
    colour->Kind = TGridEditorKind::ekImageComboBox;
    colour->ImmediatePost = true;
    colour->DefaultDescription = "None";
    for (const char* name : TeamColorNames) colour->ImageItems.push_back({name, -1, name});
  }
  // Reloading at each drop-down also picks up team names added since the row was selected.
  cxGridRolesTV1Team_Name->Properties().OnInitPopup = [this](TGridColumn* c) { TeamNameInitPopup(c); };
  cxGridRolesTV1Team_Name->Properties().DropDownRows = 12;

  ksdb::TKSDBTable* option = DM1()->tblOption;
  if (!option->Active()) option->Open();
  // The state at opening is kept apart from the current one so that FormClose can tell whether the
  // option has to be written back.
  FInfoDownAtStart = option->FieldByName("RoleEdit_BtnInfo_Down")->AsBoolean();
  FInfoDown = FInfoDownAtStart;
  FRoleEdit_BtnInfo_Down = FInfoDown;
  ApplyInfoState();
  // The flag lives in the main window and may still be set from other work; cleared here, it makes
  // Save refresh the service history only for changes that come after the dialog opened.
  if (TMainWindowRoutines* main = FormMain()) main->NeedToRefreshLeaderServiceData = false;
  FRolesPosted = false;
}

// Button, panel and height follow FInfoDown together; change the field first, then call this.
void TFormRoleDlg::ApplyInfoState() {
  dxBarButtonInfo->SetDown(FInfoDown);
  panelInfo->SetVisible(FInfoDown);
  SetHeight(FInfoDown ? RoleDialogHeightWithInfo : RoleDialogHeightWithoutInfo);
}

// An id below 1 starts a new row; any other id selects that role. The person, member type and
// first name are set before the query opens, because the open and insert handlers and the list
// loaders read them.
void TFormRoleDlg::SetupRecord(int aRole_ID, int aPerson_ID) {
  TCursorGuard cursor;
  // Holds back the field events and the reload on scroll until the row, the lists and the captions
  // are in place.
  FSettingUp = true;
  FRecordLoaded = false;
  Tag = aRole_ID;
  FFormPerson_ID = aPerson_ID;
  FFormMemberType = TAttendanceCounts::GetMemberType(aPerson_ID);
  FFirstName = GetPersonFirstName(aPerson_ID);
  LoadClubList();
  LoadRoleList();
  qryRole->Close();
  qryRole->ParamByName("vPerson_ID")->SetAsInteger(aPerson_ID);
  qryRole->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  // The calculated meeting day must exist before the query opens, as qryRoleCalcFields looks it up
  // by name.
  CreateListFields(*qryRole, {{"vMeeting_Day", 10}});
  qryRole->Open();
  if (aRole_ID < 1) {
    qryRole->Last();
    qryRole->Append();
    // Sends the first check of this row to CreateSessionsOfNewRole and makes UpdateServiceRecords
    // treat the role as new.
    FNewRow = true;
    cxGridRolesTV1->SetFocusedColumn(cxGridRolesTV1Role_Name);
  } else {
    try {
      qryRole->Locate("Role_ID", Variant(aRole_ID), {});
      // Opening took the values of the first row; they are taken again for the row just located.
      TakeBeforeEditValues();
    } catch (const std::exception& e) {
      // This way out leaves FRecordLoaded false but must still end set-up, or the field events
      // would stay silent.
      FSettingUp = false;
      ShowErrorMessage("DataBase Error: Unable to locate Role_ID: " + IntToStr(aRole_ID) + LineBreak +
                       "Due to error: " + e.what());
      if (Editing()) qryRole->Cancel();
      WriteErrorLog("FormRoleDlg.SetupRecord, unable to locate Role_ID " + IntToStr(aRole_ID));
      return;
    }
  }
  // The lock closes the queries to make them read-only, so the roles are opened again afterwards.
  // A row just appended is cancelled by it, which leaves a locked member without a new entry.
  if (PersonIsLocked(aPerson_ID)) {
    ApplyLock();
    ReopenRoles(aRole_ID);
  }
  // Follows the opening of the roles because it takes the club year from the selected role.
  ReopenLeaderService();
  LoadTeamList();
  std::string caption = "Roles for: " + GetPersonMailingName(aPerson_ID);
  if (FIsLocked) caption += LockedCaptionSuffix;
  SetCaption(caption);
  const bool leader = FFormMemberType == "Leader";
  lblHeading->SetCaption(std::string(leader ? "Leadership Roles" : "Roles") + " and Club Assignments for the " +
                         CurrentClubYear() + " Club Year **");
  cxGridRolesTV1Role_Name->Caption = leader ? "Leadership Role" : "Role***";
  FSettingUp = false;
  FRecordLoaded = true;
  UpdateActions();
}

// Set before anything else, the lock flag makes UpdateActions return at once, so no later state
// change enables Delete again. Each table and query of the form is closed before its read-only
// setting changes.
void TFormRoleDlg::ApplyLock() {
  FIsLocked = true;
  if (Editing()) qryRole->Cancel();
  for (int i = 0; i < ComponentCount(); ++i) {
    if (auto* t = dynamic_cast<ksdb::TKSDBTable*>(Components(i))) {
      t->Close();
      t->SetReadOnly(true);
    } else if (auto* q = dynamic_cast<ksdb::TKSDBQuery*>(Components(i))) {
      q->Close();
      q->SetReadOnly(true);
    }
  }
  FNewRow = false;
  for (TAction* a : {ActionSave, ActionSaveAndClose, ActionNew, ActionDelete, ActionVerify}) a->SetEnabled(false);
  cxGridRolesTV1->Editing = false;
  cxGridRolesTV1->CellSelect = false;
}

void TFormRoleDlg::LoadClubList() {
  // The year is a parameter, never part of the statement's text.
  TRavirQuery q(
      "Select Club_Name, Logical_Order from Gen_Club_Name where Club_Year = :vClub_Year and Club_Status = 'Active' "
      "Order By Logical_Order");
  q.Str("vClub_Year", CurrentClubYear());
  std::vector<std::string> items;
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) items.push_back(r.FieldByName("Club_Name")->AsString());
  cxGridRolesTV1Club_Name->Properties().Items = items;
}

// A leader chooses from the leadership role table; other members can hold just the two fixed
// roles, Clubber and the one named by LITRoleName.
void TFormRoleDlg::LoadRoleList() {
  std::vector<std::string> items;
  if (FFormMemberType == "Leader") {
    TRavirQuery q("select Leadership_Role from Gen_Leadership_Role order by Leadership_Role");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) items.push_back(r.Fields().Fields(0)->AsString());
  } else {
    items = {"Clubber", LITRoleName};
  }
  cxGridRolesTV1Role_Name->Properties().Items = items;
}

void TFormRoleDlg::LoadTeamList() {
  // The blank first entry lets the user take a team away again. It is the sole entry while the row
  // has no club.
  std::vector<std::string> items = {""};
  const std::string club = Text("Club_Name");
  if (!club.empty()) {
    TRavirQuery q(
        "select Team_Name from Gen_Club_Team_Name where Club_Name = :vClub_Name and Club_Year = :vClub_Year order by "
        "Team_Name");
    q.Str("vClub_Name", club).Str("vClub_Year", CurrentClubYear());
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) items.push_back(r.Fields().Fields(0)->AsString());
  }
  cxGridRolesTV1Team_Name->Properties().Items = items;
}

void TFormRoleDlg::TeamNameInitPopup(TGridColumn*) { LoadTeamList(); }

// ---- the role rows ---------------------------------------------------------------

bool TFormRoleDlg::Editing() const { return qryRole->Active() && IsEditMode(qryRole->State()); }

std::string TFormRoleDlg::Text(const char* aField) const {
  // An empty result set still counts as having a row while it is being edited, because the first
  // role of a person is entered before any is stored. Without a row the text is empty; otherwise
  // it is trimmed, so comparisons ignore padding.
  if (!qryRole->Active() || (qryRole->IsEmpty() && !Editing())) return std::string();
  return Trim(qryRole->FieldByName(aField)->AsString());
}

// Gives 0 both when there is no row and when a new row has no id yet, so callers test for an id
// above 0.
int32_t TFormRoleDlg::CurrentRoleID() const {
  if (!qryRole->Active() || (qryRole->IsEmpty() && !Editing())) return 0;
  TField* id = qryRole->FieldByName("Role_ID");
  return id->IsNull() ? 0 : id->AsInteger();
}

bool TFormRoleDlg::CurrentIsPrimary() const {
  if (!qryRole->Active() || (qryRole->IsEmpty() && !Editing())) return false;
  return qryRole->FieldByName("IsPrimary")->AsBoolean();
}

// Counts stored rows only: a row still being entered is not in the result, which is how
// qryRoleAfterInsert recognises a person's first role.
int32_t TFormRoleDlg::RoleCount() const {
  return TRavirQuery("select count(*) from Role where Person_ID = :vPerson_ID and Club_Year = :vClub_Year")
      .Int("vPerson_ID", FFormPerson_ID)
      .Str("vClub_Year", CurrentClubYear())
      .IntScalar();
}

// The row on screen comes first, with its unsaved club and mark. If it is not marked, the stored
// rows are asked without it, since its stored copy may still carry a mark the user has just taken
// off. The result is empty when no role is primary.
std::string TFormRoleDlg::PrimaryClubName() const {
  if (CurrentIsPrimary()) return Text("Club_Name");
  TRavirQuery q(
      "select Club_Name from Role where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and IsPrimary = True and "
      "Role_ID <> :vRole_ID");
  q.Int("vPerson_ID", FFormPerson_ID).Str("vClub_Year", CurrentClubYear()).Int("vRole_ID", CurrentRoleID());
  const Variant club = q.Scalar();
  return club.IsEmpty() || club.IsNull() ? std::string() : Trim(VarToStr(club));
}

// Offers "Leader" only when the role table has it, and falls back on "Leader/Other" otherwise.
std::string TFormRoleDlg::DefaultLeaderRoleName() const {
  const int32_t found =
      TRavirQuery("select count(*) from Gen_Leadership_Role where Leadership_Role = :vRole").Str("vRole", "Leader").IntScalar();
  return found > 0 ? "Leader" : "Leader/Other";
}

// Shows rows that were written past qryRole. An id of 0 leaves the first row selected. The former
// FSettingUp is put back instead of being cleared, because SetupRecord calls this in the middle of
// its own set-up.
void TFormRoleDlg::ReopenRoles(int32_t aRole_ID) {
  const bool settingUp = FSettingUp;
  FSettingUp = true;
  qryRole->Close();
  qryRole->Open();
  if (aRole_ID > 0) qryRole->Locate("Role_ID", Variant(aRole_ID), {});
  // Needed a second time after the open handler, which saw the first row and not the one located
  // since.
  TakeBeforeEditValues();
  FSettingUp = settingUp;
  LoadTeamList();
  UpdateActions();
}

void TFormRoleDlg::ReopenLeaderService() {
  qryLeader_Service->Close();
  qryLeader_Service->ParamByName("vPerson_ID")->SetAsInteger(FFormPerson_ID);
  // A stored role supplies its own club year; with no row, or no year in it, the current club year
  // is used.
  std::string year = Text("Club_Year");
  if (year.empty()) year = CurrentClubYear();
  qryLeader_Service->ParamByName("vClub_Year")->SetAsString(year);
  qryLeader_Service->Open();
}

// Called from the open handler, so each reopening of the roles sets these handlers again.
void TFormRoleDlg::BindFieldEvents() {
  qryRole->FieldByName("Club_Name")->OnChange = [this](TField* f) { ClubNameChanged(f); };
  qryRole->FieldByName("Team_Name")->OnChange = [this](TField* f) { TeamNameChanged(f); };
  qryRole->FieldByName("Team_Color")->OnChange = [this](TField* f) { TeamColorChanged(f); };
  qryRole->FieldByName("IsPrimary")->OnChange = [this](TField* f) { PrimaryChanged(f); };
}

void TFormRoleDlg::TakeBeforeEditValues() {
  FClubNameBeforeEdit = Text("Club_Name");
  FTeamNameBeforeEdit = Text("Team_Name");
  FTeamColorBeforeEdit = Text("Team_Color");
  // A row stored without a colour is posted as "None" by NormaliseRow. Taking empty as "None" here
  // keeps that from counting as a colour change: "None" before, "None" after.
  if (FTeamColorBeforeEdit.empty()) FTeamColorBeforeEdit = "None";
  FRoleNameBeforeEdit = Text("Role_Name");
}

void TFormRoleDlg::qryRoleAfterOpen(TDataSet*) {
  BindFieldEvents();
  TakeBeforeEditValues();
  FPrimaryRoleClubName.clear();
  FPrimaryRoleMeetingDay.clear();
  // A separate query finds the primary club, so the selected row does not move. With no primary
  // role both fields stay empty.
  TRavirQuery q(
      "select Club_Name from Role where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and IsPrimary = True");
  q.Int("vPerson_ID", FFormPerson_ID).Str("vClub_Year", CurrentClubYear());
  const Variant club = q.Scalar();
  if (!club.IsEmpty() && !club.IsNull()) {
    FPrimaryRoleClubName = Trim(VarToStr(club));
    FPrimaryRoleMeetingDay = TClubCalendarRoutines::GetClubMeetingDayInYear(FPrimaryRoleClubName, CurrentClubYear());
  }
}

void TFormRoleDlg::qryRoleAfterInsert(TDataSet* DataSet) {
  TQuiet quiet(FQuietDepth);
  DataSet->FieldByName("Person_ID")->SetAsInteger(FFormPerson_ID);
  DataSet->FieldByName("Club_Year")->SetAsString(CurrentClubYear());
  // The first role of the year starts as primary: RoleCount is 0 then, and 1 or more for any later
  // role.
  DataSet->FieldByName("IsPrimary")->SetAsBoolean(RoleCount() == 0);
  // A new row has no values of its own yet: a club picked for it is no
  // change from another club.
  FClubNameBeforeEdit.clear();
  FTeamNameBeforeEdit.clear();
  FTeamColorBeforeEdit = "None";
  FRoleNameBeforeEdit.clear();
  FClubNameHasChanged = FTeamNameHasChanged = FTeamColorHasChanged = false;
}

// Scrolling does not take these values, so the start of each edit does, before the first field
// changes.
void TFormRoleDlg::qryRoleBeforeEdit(TDataSet*) { TakeBeforeEditValues(); }

// Outside edit mode the row is left alone. The writes are quiet, so filling in a colour is not
// marked as the user's change.
void TFormRoleDlg::NormaliseRow() {
  if (!Editing()) return;
  TQuiet quiet(FQuietDepth);
  TField* colour = qryRole->FieldByName("Team_Color");
  if (Trim(colour->AsString()).empty()) colour->SetAsString("None");
  TField* role = qryRole->FieldByName("Role_Name");
  // The other methods compare the role with LITRoleName exactly, so "lit" or " LIT " has to become
  // that name before they run.
  if (UpperCase(Trim(role->AsString())) == "LIT") role->SetAsString(LITRoleName);
}

void TFormRoleDlg::qryRoleBeforePost(TDataSet* DataSet) {
  NormaliseRow();
  {
    TQuiet quiet(FQuietDepth);
    // A new row has id 0, so every stored role counts as another one; a stored row leaves itself
    // out.
    const int32_t id = CurrentRoleID();
    const int32_t others =
        TRavirQuery("select count(*) from Role where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and Role_ID "
                    "<> :vRole_ID")
            .Int("vPerson_ID", FFormPerson_ID)
            .Str("vClub_Year", CurrentClubYear())
            .Int("vRole_ID", id)
            .IntScalar();
    // A person's sole role is always posted as primary, even when the user has cleared the mark.
    if (others == 0) DataSet->FieldByName("IsPrimary")->SetAsBoolean(true);
  }
  FClubNameBeforePost = Text("Club_Name");
  FTeamNameBeforePost = Text("Team_Name");
  FTeamColorBeforePost = Text("Team_Color");
  FRoleBeforePost = Text("Role_Name");
  StampCreatedAndModified(DataSet);
}

void TFormRoleDlg::qryRoleAfterPost(TDataSet*) {
  FClubNameAfterPost = Text("Club_Name");
  FTeamNameAfterPost = Text("Team_Name");
  FTeamColorAfterPost = Text("Team_Color");
  // The flags are worked out again from the values, replacing what the change events noted: a club
  // changed from A to B and back to A ends as unchanged. They outlive the ReopenRoles that follows
  // in Save, which reads them after it.
  FClubNameHasChanged = FClubNameBeforeEdit != FClubNameAfterPost;
  FTeamNameHasChanged = FTeamNameBeforeEdit != FTeamNameAfterPost;
  FTeamColorHasChanged = FTeamColorBeforeEdit != FTeamColorAfterPost;
  FRolesPosted = true;
}

// Works on the dataset passed in, not through Text, because calculated fields are also computed
// for rows other than the selected one. The day is looked up and not stored, so it follows the
// club calendar.
void TFormRoleDlg::qryRoleCalcFields(TDataSet* DataSet) {
  const std::string club = DataSet->FieldByName("Club_Name")->AsString();
  DataSet->FieldByName("vMeeting_Day")
      ->SetAsString(club.empty() ? std::string() : TClubCalendarRoutines::GetClubMeetingDayInYear(club, CurrentClubYear()));
}

void TFormRoleDlg::dsRoleStateChange(TPersistent*) { UpdateActions(); }

void TFormRoleDlg::UpdateActions() {
  // ApplyLock has already disabled the buttons, and they must stay that way.
  if (FIsLocked) return;
  ActionDelete->SetEnabled(qryRole->Active() && (!qryRole->IsEmpty() || Editing()));
}

void TFormRoleDlg::ClubNameChanged(TField*) {
  if (FSettingUp || FQuietDepth > 0) return;
  FClubNameHasChanged = true;
  // The old club's teams no longer fit, and the list reads the club from the unsaved row.
  LoadTeamList();
}

void TFormRoleDlg::TeamNameChanged(TField*) {
  if (FSettingUp || FQuietDepth > 0) return;
  FTeamNameHasChanged = true;
  if (!Editing()) qryRole->Edit();
}

void TFormRoleDlg::TeamColorChanged(TField*) {
  if (FSettingUp || FQuietDepth > 0) return;
  FTeamColorHasChanged = true;
}

void TFormRoleDlg::PrimaryChanged(TField*) {
  if (FSettingUp || FQuietDepth > 0) return;
  // The rule posts and rewrites the rows: not inside the field's own change.
  auto alive = std::make_shared<TComponentRef<TForm>>(this);
  // Clearing the mark leads here just as setting it does, and MakePrimary then marks the selected
  // row again. The mark can therefore be moved by ticking another role, but not simply taken away.
  Application->Post([this, alive] {
    // The form may be freed before the posted call runs, so the weak reference is tested before
    // any member is touched.
    if (alive->Get() == nullptr || !qryRole->Active()) return;
    MakePrimary(CurrentRoleID());
  });
}

// ---- the primary rule --------------------------------------------------------------

void TFormRoleDlg::MakePrimary(int32_t aRole_ID) {
  // Leaves exactly the given role marked among the person's roles of the year. With roles 4, 7 and
  // 9 and 4 marked, a call for 7 clears 4, sets 7 and does not touch 9.
  TMinuteTimerPause pause;
  if (Editing()) {
    // Stores the pending row first, since a new role gets its id only then; hence the id is read
    // again.
    qryRole->Post();
    aRole_ID = CurrentRoleID();
  }
  if (aRole_ID <= 0) return;
  TRavirQuery q(
      "select Role_ID, IsPrimary, Club_Name, Created, Created_By, Modified, Modified_By from Role where Person_ID = :vPerson_ID and "
      "Club_Year = :vClub_Year");
  q.Query().SetRequestLive(true);
  q.Int("vPerson_ID", FFormPerson_ID).Str("vClub_Year", CurrentClubYear());
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
    const bool primary = r.FieldByName("Role_ID")->AsInteger() == aRole_ID;
    TField* mark = r.FieldByName("IsPrimary");
    if (primary) {
      FPrimaryRoleClubName = Trim(r.FieldByName("Club_Name")->AsString());
      FPrimaryRoleMeetingDay = TClubCalendarRoutines::GetClubMeetingDayInYear(FPrimaryRoleClubName, CurrentClubYear());
    }
    // Rows that are already right keep their modified stamp. An empty mark counts as wrong and is
    // written.
    if (!mark->IsNull() && mark->AsBoolean() == primary) continue;
    r.Edit();
    mark->SetAsBoolean(primary);
    StampCreatedAndModified(&r);
    r.Post();
  }
  // The marks were written through another query, so the rows on screen have to be read again.
  ReopenRoles(aRole_ID);
  if (TFormManager* manager = FormManager()) manager->RefreshMemberAttendanceData();
}

// ---- the session check ------------------------------------------------------------

bool TFormRoleDlg::CreateSessionsFor(bool aPrimary, const std::string& aClub) {
  // Returns whether session records were added. A role that is not primary gets none when it
  // shares the primary club's dates, and otherwise gets them under the member type "Leader"; the
  // primary role uses the member's own type.
  if (aClub.empty()) return false;
  if (!aPrimary && SharesPrimaryDates(PrimaryClubName(), aClub)) return false;
  TMainWindowRoutines& main = Routines();
  main.CreateSessionPointRecords(FFormPerson_ID, aClub, aPrimary ? FFormMemberType : std::string("Leader"), aPrimary);
  // The weeks reported by the main window are the sign that something was added. They are cleared
  // so that the next check does not read them as its own.
  const bool created = !main.MissingClubSessionWeeks.empty();
  main.MissingClubSessionWeeks.clear();
  if (created) FSessionsChanged = true;
  return created;
}

// A new role can change what the person's other roles need, so all roles of the year are gone
// through, not just the new one. Returns whether records were added for at least one of them.
bool TFormRoleDlg::CreateSessionsOfNewRole() {
  const std::string year = CurrentClubYear();
  const int32_t current = CurrentRoleID();
  const std::string primaryClub = PrimaryClubName();
  bool created = false;
  // The stored roles first, then the row being saved.
  struct TRoleRow {
    std::string Club, Role;
    bool Primary;
    bool Current;
  };
  std::vector<TRoleRow> roles;
  {
    TRavirQuery q(
        "select Role_ID, Club_Name, Role_Name, IsPrimary from Role where Person_ID = :vPerson_ID and Club_Year = "
        ":vClub_Year");
    q.Int("vPerson_ID", FFormPerson_ID).Str("vClub_Year", year);
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
      // The stored copy of the row being saved is passed over, because its unsaved values are
      // added after the loop. A new row has id 0 and skips nothing.
      if (current > 0 && r.FieldByName("Role_ID")->AsInteger() == current) continue;
      roles.push_back({Trim(r.FieldByName("Club_Name")->AsString()), Trim(r.FieldByName("Role_Name")->AsString()),
                       r.FieldByName("IsPrimary")->AsBoolean(), false});
    }
  }
  roles.push_back({Text("Club_Name"), Text("Role_Name"), CurrentIsPrimary(), true});
  const bool leader = FFormMemberType == "Leader";
  for (const TRoleRow& role : roles) {
    if (role.Club.empty()) continue;
    const bool hasRows = GetPersonSessionCount(FFormPerson_ID, role.Club) > 0;
    if (role.Primary) {
      // Rows are made only when the club has none for this person; filling single gaps is left to
      // the check of an unchanged role.
      if (!hasRows) created |= CreateSessionsFor(true, role.Club);
      continue;
    }
    const bool matches = SharesPrimaryDates(primaryClub, role.Club);
    // The user is told only about the row being saved, and only when there is a primary club to
    // compare it with.
    if (role.Current && leader && !primaryClub.empty()) {
      ShowInformationMessage(
          matches ? "Since the member's Primary club calendar (" + primaryClub + ") matches the " + role.Club +
                        " club calendar, no additional session records will be created for this " + role.Role +
                        " role."
                  : "Since the " + role.Club + " club calendar does not match the member's Primary club calendar (" +
                        primaryClub + "), a separate set of session (attendance) records will be created for this " +
                        role.Role + " role.");
    }
    if (!matches && !hasRows) created |= CreateSessionsFor(false, role.Club);
  }
  return created;
}

// The callers post the row first, so it is out of edit when the role, its sessions and its service
// rows are moved by club name. The start date comes from the new club's calendar.
void TFormRoleDlg::MoveRoleAndSessions(const std::string& aRole, const std::string& anOldClub,
                                       const std::string& aNewClub) {
  const TDateTime first = TClubCalendarRoutines::GetFirstDateInClubYearForClub(CurrentClubYear(), aNewClub);
  MoveRoleToClub(FFormPerson_ID, aRole, anOldClub, aNewClub);
  MovePersonSessionsToClub(FFormPerson_ID, anOldClub, aNewClub, first);
  MoveLeaderServiceToClub(FFormPerson_ID, LITRoleName, anOldClub, aNewClub, first);
  FSessionsChanged = true;
}

// Counts attendance only from the first to the last date of the club's calendar in the current
// year.
bool TFormRoleDlg::AttendedBetweenClubDates(const std::string& aClub) const {
  const std::string year = CurrentClubYear();
  const TDateTime first = TClubCalendarRoutines::GetFirstDateInClubYearForClub(year, aClub);
  const TDateTime last = TClubCalendarRoutines::GetLastDateInClubYearForClub(year, aClub);
  return Routines().GetAttendanceCountByPersonAndClubFromTo(FFormPerson_ID, aClub, first, last) > 0;
}

bool TFormRoleDlg::AddRoleForChangedClub(const std::string& aNewClub) {
  // Mark and id are read before the cancel, which would undo a mark the user has set but not
  // saved.
  const bool wasPrimary = CurrentIsPrimary();
  const int32_t oldRole = CurrentRoleID();
  qryRole->Cancel();
  // The cancelled team values must not reach the session rows, which Save updates while these
  // flags are set.
  FTeamNameHasChanged = FTeamColorHasChanged = false;
  FClubNameHasChanged = false;
  // The old role keeps its club and attendance but hands its mark to the new one, so that two
  // roles are not primary at once.
  if (wasPrimary && oldRole > 0)
    TRavirQuery("update Role set IsPrimary = False, Modified = :vModified, Modified_By = :vModified_By where Role_ID = "
                ":vRole_ID")
        .Stamp("vModified", UiNow())
        .Int("vModified_By", CurrentUserID())
        .Int("vRole_ID", oldRole)
        .Exec();
  // The new role takes the default name for the member type, not the role name of the cancelled
  // row.
  const std::string role = FFormMemberType == "Clubber" ? std::string("Clubber") : DefaultLeaderRoleName();
  int32_t added = TRolesRoutines::CreateRole(FFormPerson_ID, CurrentClubYear(), aNewClub, role, wasPrimary);
  // When the call gives back a negative number instead of an id, the highest id with the same club
  // and role name is taken as the new role.
  if (added < 0)
    added = TRavirQuery("select max(Role_ID) from Role where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and "
                        "Club_Name = :vClub_Name and Role_Name = :vRole_Name")
                .Int("vPerson_ID", FFormPerson_ID)
                .Str("vClub_Year", CurrentClubYear())
                .Str("vClub_Name", aNewClub)
                .Str("vRole_Name", role)
                .IntScalar();
  // Tells UpdateServiceRecords that the role is new and Save which row to select at the end.
  FRoleAfterCheck = added;
  FRolesPosted = true;
  ReopenRoles(added);
  // Comes after the reopening because the primary club is read from the selected row.
  return CreateSessionsFor(wasPrimary, aNewClub);
}

bool TFormRoleDlg::CheckRolesAndSessions() {
  // Returns true only when session records were added. False covers everything else, from nothing
  // missing to a refused question, so Save goes on whatever the answer is and looks at the row's
  // state instead.
  TMainWindowRoutines& main = Routines();
  const std::string role = Text("Role_Name");
  const std::string club = Text("Club_Name");
  if (club.empty()) {
    ShowInformationMessage("CheckRolesAndSessions: The Club Name was blank so this process did not run.");
    return false;
  }
  const bool primary = CurrentIsPrimary();
  const std::string old = FClubNameBeforeEdit;
  // The flag alone is not enough: a club changed from A to B and back to A leaves it set with
  // equal names, and a row that had no club before has nothing to move.
  const bool changed = FClubNameHasChanged && !old.empty() && old != club;
  if (!changed) {
    if (FNewRow) return CreateSessionsOfNewRole();
    // Such a role has no rows of its own, so counting them would prove nothing.
    if (!primary && SharesPrimaryDates(PrimaryClubName(), club)) return false;
    // Equal numbers mean that nothing is missing: with 30 calendar dates and 28 rows the check
    // goes on, with 30 and 30 it ends here.
    if (TClubCalendarRoutines::GetNumberOfSessionsByClubYearForClub(CurrentClubYear(), club) ==
        GetPersonSessionCount(FFormPerson_ID, club))
      return false;
    main.CreateSessionPointRecords(FFormPerson_ID, club, primary ? FFormMemberType : std::string("Leader"),
                                   primary);
    const std::string weeks = WithoutTrailingComma(main.MissingClubSessionWeeks);
    if (weeks.empty()) return false;
    ShowInformationMessage(FFirstName + " was missing " + club + " session records for week " + weeks +
                           " so the missing record(s) have been added.");
    // Cleared after the message, so that a later check starts without these weeks.
    main.MissingClubSessionWeeks.clear();
    FSessionsChanged = true;
    return true;
  }

  // The old club's rows are this role's unless it is a second role in the
  // primary club.
  const bool ownsOldRows = primary || old != PrimaryClubName();
  // Without recorded attendance the old rows can be dropped and made anew, with no question asked.
  // If they belong to the primary role they stay, and only the new club is looked at.
  if (!ownsOldRows || GetAttendedSessionCount(FFormPerson_ID, old) == 0) {
    if (ownsOldRows) {
      main.DeletePersonSessionRecordsForMember(FFormPerson_ID, CurrentClubYear(), old);
      FSessionsChanged = true;
    }
    // UpdateServiceRecords passes over roles that are not primary, so the service rows of this
    // role are moved here.
    if (role == LITRoleName)
      MoveLeaderServiceToClub(FFormPerson_ID, LITRoleName, old, club,
                              TClubCalendarRoutines::GetFirstDateInClubYearForClub(CurrentClubYear(), club));
    // The row is still in edit at this point; Save posts it with the new club afterwards.
    return CreateSessionsFor(primary, club);
  }

  // From here on the role owns the old club's rows and attendance is recorded in them, so they are
  // moved, kept, or deleted only after a question.
  const std::string changedText = "This member had a role of " + role + " in " + old +
                                  ", however the Club Name has been changed to " + club + ". " + kBlankLine;
  const std::string serviceNote =
      role != "Clubber" ? kBlankLine + "Note: The Leader Service record will be updated to the new Club Name."
                        : std::string();
  // In this mode the rows are moved without a question, whatever the calendars say; the message
  // appears only for the primary role.
  if (main.OneClubSessionPerWeek) {
    if (primary) ShowInformationMessage(changedText + "All session records will be updated to the new club assignment." +
                                        serviceNote);
    // Posted before the move, so that the row is no longer in edit while its stored club is
    // rewritten.
    qryRole->Post();
    MoveRoleAndSessions(role, old, club);
    return false;
  }
  if (TClubCalendarRoutines::CheckForMatchingClubSessionDatesForClubs(old, club)) {
    if (AskYesNo(changedText + "Do you want to change the club name on All " + old + " session records to " + club +
                 "?" + serviceNote)) {
      qryRole->Post();
      MoveRoleAndSessions(role, old, club);
    } else {
      // A refusal takes back the club alone; other edits in the row stay and are posted by Save.
      // The quiet scope silences ClubNameChanged, so the team list is reloaded by hand.
      TQuiet quiet(FQuietDepth);
      qryRole->FieldByName("Club_Name")->SetAsString(old);
      FClubNameHasChanged = false;
      LoadTeamList();
    }
    return false;
  }

  // Different calendars.
  if (role == LITRoleName) {
    if (!AskYesNo("You have changed the LIT Club Assignment from \"" + old + "\" to \"" + club + "\"." + kBlankLine +
                  "Since the '" + club +
                  "' club meets on a different day of the week, a new set of attendance records need to be created "
                  "so you can track this LIT clubber's attendance in that club. However, the former set of club "
                  "attendance records for '" + old +
                  "' will be deleted because the system only allows one LIT club assignment." + kBlankLine +
                  "Are you sure you want to do this?" + kBlankLine +
                  "Note: If you want a hard-copy of the LIT club attendance records for '" + old +
                  "', answer \"No\" for now and then go to the Attendance tab of the Member form, apply a filter to "
                  "show only the LIT Club session records, and then print the grid." + kBlankLine +
                  "The Leader-in-Training Service record for this year will be updated to reflect the new LIT Club "
                  "Name.")) {
      // A refusal drops the whole edit, not only the club. The role stays in place, so the person
      // remains marked as LIT.
      qryRole->Cancel();
      FClubNameHasChanged = false;
      SetPersonLIT(FFormPerson_ID, "Yes");
      return false;
    }
    // The edit is dropped because the role is not altered but deleted together with its sessions
    // and service rows, then made again for the new club.
    qryRole->Cancel();
    FClubNameHasChanged = false;
    main.DeleteLITRoleSessionServiceRecords(FFormPerson_ID);
    ReopenRoles(0);
    // The new records are made from a role row, so there has to be one left to pass on.
    if (qryRole->IsEmpty()) return false;
    main.CreateLITRoleSessionServiceRecords(qryRole, club);
    // The row selected after the call is the one Save returns to, and it makes
    // UpdateServiceRecords treat the role as new.
    FRoleAfterCheck = CurrentRoleID();
    FRolesPosted = true;
    FSessionsChanged = true;
    ReopenRoles(FRoleAfterCheck);
    return true;
  }
  // Attendance recorded in the old club is kept: the question is asked
  // whatever dates of the old club it falls on.
  if (!AskYesNo("You have changed this member's Club Name from \"" + old + "\" to \"" + club + "\"." + kBlankLine +
                "Note: The clubs have different meeting dates and attendance has been recorded for " + old +
                ". To preserve attendance data, instead of changing the club name a new role record and a set of "
                "session records will be created for " + club + "." + kBlankLine + "Do you want to continue?")) {
    // The stored role stays as it was. With the flags cleared, the rest of Save finds no team
    // change to pass on to the sessions.
    qryRole->Cancel();
    FClubNameHasChanged = FTeamNameHasChanged = FTeamColorHasChanged = false;
    return false;
  }
  return AddRoleForChangedClub(club);
}

// ---- service rows, orphan sessions -------------------------------------------------

void TFormRoleDlg::UpdateServiceRecords() {
  // Only a primary role other than Clubber is kept in step here. It runs after the check and
  // relies on the values taken before the edit.
  if (!qryRole->Active() || (qryRole->IsEmpty() && !Editing())) return;
  const std::string role = Text("Role_Name");
  const std::string club = Text("Club_Name");
  if (role == "Clubber" || !CurrentIsPrimary()) return;
  TMainWindowRoutines& main = Routines();
  // The check may have moved or deleted service rows, so they are read again before the search.
  ReopenLeaderService();
  // When the row is new, or the check has put another role in its place, there are no former
  // values to search by.
  const bool asNew = FNewRow || FRoleAfterCheck > 0;
  if (asNew) {
    if (club.empty() || role.empty()) return;
    // The search keeps a second row for the same club and role from being added.
    if (!qryLeader_Service->Locate("Club_Name;Leadership_Role", VarArrayOf({club, role}), {}))
      main.CreateALeaderServiceRecord(qryRole);
    return;
  }
  // An edited role is found under its former names: Leader in club A changed to club B finds the A
  // row and rewrites it for B, instead of adding another.
  if (qryLeader_Service->Locate("Club_Name;Leadership_Role", VarArrayOf({FClubNameBeforeEdit, FRoleNameBeforeEdit}),
                                {})) {
    if (FClubNameBeforeEdit == club && FRoleNameBeforeEdit == role) return;
    qryLeader_Service->Edit();
    qryLeader_Service->FieldByName("Leadership_Role")->SetAsString(role);
    qryLeader_Service->FieldByName("Club_Name")->SetAsString(club);
    StampCreatedAndModified(qryLeader_Service);
    qryLeader_Service->Post();
    // Makes Save refresh the service history list.
    main.NeedToRefreshLeaderServiceData = true;
  } else if (!qryLeader_Service->Locate("Club_Name;Leadership_Role", VarArrayOf({club, role}), {})) {
    // Reached when neither the former nor the present names have a row. A row already moved by the
    // check is found under the present names and is not doubled.
    main.CreateALeaderServiceRecord(qryRole);
  }
}

void TFormRoleDlg::CheckOrphanSessions() {
  const std::string year = CurrentClubYear();
  // The clubs are collected before the loop, because the loop asks the user and deletes from the
  // table being read.
  std::vector<std::string> clubs;
  {
    TRavirQuery q(
        "select distinct Club_Name from Person_Session where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and "
        "Member_Type = :vMember_Type");
    q.Int("vPerson_ID", FFormPerson_ID).Str("vClub_Year", year).Str("vMember_Type", "Leader");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) clubs.push_back(r.Fields().Fields(0)->AsString());
  }
  bool added = false;
  for (const std::string& club : clubs) {
    const int32_t roles = TRavirQuery(
                              "select count(*) from Role where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and "
                              "Club_Name = :vClub_Name")
                              .Int("vPerson_ID", FFormPerson_ID)
                              .Str("vClub_Year", year)
                              .Str("vClub_Name", club)
                              .IntScalar();
    // One role in the club is enough to justify its sessions, whatever the role is called.
    if (roles > 0) continue;
    if (AskYesNo("There are session (Attendance) records with a Club Name of \"" + club +
                 "\" but there is not a matching Leadership Role for this club. Do you want to keep these attendance "
                 "records and have the system create the missing Role record? " + kBlankLine +
                 "Note: Answering \"No\" will delete the session records.")) {
      // Added as not primary, so the present primary role is not disturbed.
      TRolesRoutines::CreateRole(FFormPerson_ID, year, club, DefaultLeaderRoleName(), false);
      added = true;
    } else {
      TRavirQuery(
          "delete from Person_Session where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and Member_Type = "
          ":vMember_Type and Club_Name = :vClub_Name")
          .Int("vPerson_ID", FFormPerson_ID)
          .Str("vClub_Year", year)
          .Str("vMember_Type", "Leader")
          .Str("vClub_Name", club)
          .Exec();
      FSessionsChanged = true;
    }
  }
  if (added) {
    FRolesPosted = true;
    // One reopening after the loop shows all added roles and keeps the selected one.
    ReopenRoles(CurrentRoleID());
  }
}

// ---- save ------------------------------------------------------------------------------

bool TFormRoleDlg::Save() {
  // Returns false only when the role or club is blank, which keeps the dialog open in Save and
  // Close. A locked form, or one with nothing in edit, counts as saved.
  if (!qryRole->Active() || FIsLocked) return true;
  // A value still in the open cell has to reach the field first, or the tests below would miss it.
  cxGridRolesTV1->PostEditValue();
  if (!Editing()) return true;
  FSessionsChanged = false;
  if (Text("Role_Name").empty()) {
    cxGridRolesTV1->SetFocusedColumn(cxGridRolesTV1Role_Name);
    ShowErrorMessage("The Role name must not be blank");
    return false;
  }
  if (Text("Club_Name").empty()) {
    cxGridRolesTV1->SetFocusedColumn(cxGridRolesTV1Club_Name);
    ShowErrorMessage("The Club name must not be blank");
    return false;
  }
  // Must come before the check, which compares the role name with LITRoleName; the same call
  // before posting covers rows posted from elsewhere.
  NormaliseRow();
  FRoleAfterCheck = 0;
  // The order matters: the check may replace the role, the service rows are then matched with its
  // result, and the post comes last.
  CheckRolesAndSessions();
  UpdateServiceRecords();
  // The check may already have posted or cancelled the row, and then there is nothing left to
  // post.
  if (Editing()) qryRole->Post();
  // A role made by the check takes the place of the one edited.
  const int32_t saved = FRoleAfterCheck > 0 ? FRoleAfterCheck : CurrentRoleID();
  FRoleAfterCheck = 0;
  ReopenRoles(saved);
  const std::string club = Text("Club_Name");
  if (FTeamColorHasChanged)
    SetPersonSessionTeamColorForFuture(FFormPerson_ID, club, Text("Team_Color"), CurrentClubDate());
  if (FTeamNameHasChanged)
    SetPersonSessionTeamNameForFuture(FFormPerson_ID, club, Text("Team_Name"), CurrentClubDate());
  if (FTeamColorHasChanged || FTeamNameHasChanged) FSessionsChanged = true;
  FTeamColorHasChanged = FTeamNameHasChanged = false;
  FClubNameHasChanged = false;
  // Runs after the post, because the new role would otherwise not be found and its own sessions
  // would be offered for deletion.
  CheckOrphanSessions();
  // Cleared only now, since the check and the service update both ask for it.
  FNewRow = false;
  if (Text("Role_Name") == LITRoleName) SetPersonLIT(FFormPerson_ID, "Yes");
  if (DM1()->tblRole->Active()) DM1()->tblRole->Refresh();
  UpdatePersonYearsOfService(FFormPerson_ID);
  UpdatePersonServicePinYears(FFormPerson_ID);
  if (FSessionsChanged) {
    RefreshList(kCheckInList);
    if (TFormManager* manager = FormManager()) manager->RefreshMemberAttendanceData();
  }
  TMainWindowRoutines& main = Routines();
  if (main.NeedToRefreshLeaderServiceData) {
    RefreshList(kServiceHistoryList);
    main.NeedToRefreshLeaderServiceData = false;
  }
  ReopenLeaderService();
  return true;
}

// ---- delete -----------------------------------------------------------------------------

void TFormRoleDlg::DeleteRole() {
  // Ends early on a locked form and on an entry never stored. Otherwise sessions, service row and
  // role are removed in that order, after one question.
  if (!qryRole->Active() || FIsLocked) return;
  if (qryRole->State() == dsInsert) {
    // A row never stored: nothing to delete but the entry.
    qryRole->Cancel();
    FNewRow = false;
    UpdateActions();
    return;
  }
  if (qryRole->IsEmpty()) return;
  // The names below serve to find stored rows, so unsaved changes are dropped first.
  if (Editing()) qryRole->Cancel();
  const std::string role = Text("Role_Name");
  const std::string club = Text("Club_Name");
  const bool primary = CurrentIsPrimary();
  std::string text;
  if (primary) {
    text = "Are you sure you want to delete this " + role + " role for the " + club + " club? " + kBlankLine +
           "IMPORTANT! Since this is the PRIMARY role, there are club session records that may have been used to "
           "record attendance, and those will be deleted too. " + kBlankLine +
           "Note: Changing the field values of an existing record will not cause you to lose any any attendance "
           "data." + kBlankLine +
           "Keep in mind that no club session records will be created until a Role with a valid Club Name is "
           "created, and having no session records will cause the member to be missing from the Check-in List.";
  } else {
    text = "Delete this " + role + " role for the " + club + " club? ";
    // The warning appears only when attendance was recorded within the club's dates, not for empty
    // session rows.
    if (GetPersonSessionCount(FFormPerson_ID, club) > 0 && AttendedBetweenClubDates(club))
      text += kBlankLine + "Caution: There are session records associated to this Role where attendance has been "
                           "recorded for this member in " + club + ". If you delete this role record you will lose "
                           "that data.";
  }
  if (!AskYesNo(text)) return;
  TMainWindowRoutines& main = Routines();
  const std::string year = CurrentClubYear();
  const int32_t same = TRavirQuery(
                           "select count(*) from Role where Person_ID = :vPerson_ID and Role_Name = :vRole_Name and "
                           "Club_Name = :vClub_Name and Club_Year = :vClub_Year")
                           .Int("vPerson_ID", FFormPerson_ID)
                           .Str("vRole_Name", role)
                           .Str("vClub_Name", club)
                           .Str("vClub_Year", year)
                           .IntScalar();
  // The count includes this role, so 1 means it is the last of its name in the club. A second role
  // in the primary club leaves the rows alone, because they belong to the primary role.
  if (same <= 1 && !club.empty() && (primary || club != PrimaryClubName())) {
    main.DeletePersonSessionRecordsForMember(FFormPerson_ID, year, club);
    FSessionsChanged = true;
  }
  ReopenLeaderService();
  if (qryLeader_Service->Locate("Club_Year;Club_Name;Leadership_Role", VarArrayOf({year, club, role}), {}))
    main.DeleteLeader_Service(qryLeader_Service);
  main.DeleteRole(qryRole);
  if (role == LITRoleName) SetPersonLIT(FFormPerson_ID, "No");
  FRolesPosted = true;
  FNewRow = false;
  ReopenRoles(0);
  qryRole->First();
  // The first remaining role becomes primary only when the primary role
  // went: another role's deletion leaves the primary club as it was.
  if (!qryRole->IsEmpty()) {
    bool anyPrimary = false;
    // The whole set is scanned for a mark, which leaves the query at its end; it is put back on
    // the first row for MakePrimary.
    for (qryRole->First(); !qryRole->Eof(); qryRole->Next()) anyPrimary |= qryRole->FieldByName("IsPrimary")->AsBoolean();
    qryRole->First();
    if (!anyPrimary) MakePrimary(CurrentRoleID());
  }
  ReopenLeaderService();
  if (FSessionsChanged) {
    RefreshList(kCheckInList);
    if (TFormManager* manager = FormManager()) manager->RefreshMemberAttendanceData();
  }
  UpdateActions();
}

// ---- the buttons -------------------------------------------------------------------------

void TFormRoleDlg::dxBarButtonCloseClick(TPersistent*) {
  // Unsaved changes are dropped without a question. This happens before Close, so the close check
  // sees the stored row.
  if (Editing()) qryRole->Cancel();
  FNewRow = false;
  Close();
}

void TFormRoleDlg::dxBarButtonSaveAndCloseClick(TPersistent*) {
  if (Save()) Close();
}

void TFormRoleDlg::dxBarButtonSaveClick(TPersistent*) { Save(); }

void TFormRoleDlg::dxBarButtonNewClick(TPersistent*) {
  if (FIsLocked || !qryRole->Active()) return;
  // A pending row is saved first; if it is refused, the user stays on it and no new one is added.
  if (Editing() && !Save()) return;
  qryRole->Last();
  qryRole->Append();
  FNewRow = true;
  cxGridRolesTV1->SetFocusedColumn(cxGridRolesTV1Role_Name);
  if (cxGridRoles->CanFocus()) cxGridRoles->SetFocus();
}

void TFormRoleDlg::dxBarButtonDeleteClick(TPersistent*) { DeleteRole(); }

void TFormRoleDlg::dxBarButtonInfoClick(TPersistent*) {
  FInfoDown = !FInfoDown;
  ApplyInfoState();
}

void TFormRoleDlg::dxBarButtonVerifyClick(TPersistent*) {
  if (FIsLocked || !qryRole->Active() || (qryRole->IsEmpty() && !Editing())) return;
  cxGridRolesTV1->PostEditValue();
  // A false result also comes with a blank club, for which the check has already shown its own
  // message.
  if (!CheckRolesAndSessions() && !Text("Club_Name").empty())
    ShowInformationMessage("No session records were found missing for the " + Text("Role_Name") + " role in the " +
                           Text("Club_Name") + " club.");
}

// ---- closing -------------------------------------------------------------------------------

void TFormRoleDlg::FormCloseQuery(TPersistent*, bool& CanClose) {
  // Looks only at the selected row. A missing role name blocks closing, whereas a missing club can
  // be confirmed.
  CanClose = true;
  if (!qryRole->Active() || FIsLocked) return;
  cxGridRolesTV1->PostEditValue();
  if (qryRole->IsEmpty() && !Editing()) return;
  const std::string club = Text("Club_Name");
  if (!club.empty() && Text("Role_Name").empty()) {
    ShowErrorMessage("The Leadership Role must not be blank");
    cxGridRolesTV1->SetFocusedColumn(cxGridRolesTV1Role_Name);
    CanClose = false;
    return;
  }
  // The question is asked only when the person has stored roles; a first entry without a club
  // closes without it, and FormClose drops it.
  if (club.empty() && RoleCount() > 0 &&
      !AskYesNo("Are you sure you want to leave the Club Name blank?" + kBlankLine +
                "Keep in mind that no club session records will be created until a Club Name is provided, and "
                "having no Club Name assigned will cause the member to be missing from the Check-in List.")) {
    cxGridRolesTV1->SetFocusedColumn(cxGridRolesTV1Club_Name);
    if (cxGridRoles->CanFocus()) cxGridRoles->SetFocus();
    CanClose = false;
  }
}

void TFormRoleDlg::FormClose(TPersistent*, TCloseAction& Action) {
  if (Editing()) qryRole->Cancel();
  // The option row is touched only when the panel's state differs from the one at opening, so
  // pressing the button twice writes nothing.
  if (FInfoDown != FInfoDownAtStart) {
    ksdb::TKSDBTable* option = DM1()->tblOption;
    if (!option->Active()) option->Open();
    option->Edit();
    option->FieldByName("RoleEdit_BtnInfo_Down")->SetAsBoolean(FInfoDown);
    option->Post();
    FRoleEdit_BtnInfo_Down = FInfoDown;
  }
  // The leader list is refreshed once on closing, not after each post.
  if (FRolesPosted) RefreshList(kLeaderList);
  qryLeader_Service->Close();
  // The form is freed on closing, which is why PrimaryChanged guards its posted call.
  Action = TCloseAction::caFree;
}

// Hands the form manager a function that builds the dialog, and has to run before the dialog is
// asked for by RoleDialogClass.
void RegisterRoleDialog() {
  TFormManager::RegisterDialogClass(RoleDialogClass,
                                    [](TComponent* Owner) -> TForm* { return MakeForm<TFormRoleDlg>(Owner); });
}

}  // namespace ks
