// The member window's fields whose change reaches other tables: the club,
// team and colour boxes, the leader, the LIT mark and its club, the member
// type and "Registration current".
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/member_window.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

#include <memory>

namespace ks {

// Turns a user's choice in a box into changes of the role, session, service, fee and household
// rows that depend on it. LoadClubBoxes fills the boxes and keeps their starting values; after
// that the change handlers compare against those values, put the Person row in edit and raise
// flags. The club, team, colour, leader and LIT handlers stop there, while the grade, member type
// and registration rules write their rows at once. FSettingUpRecord is the shared guard: while it
// is set, the handlers take a change as the program's own and start no edit. FFormMemberType and
// FFormPrimaryClubName hold the current type and club, and have to be set before the routines that
// read them run.
ksdb::TKSDBTable& OptionRow();
void SetBoxItems(TComboBox* Box, const std::vector<std::string>& Items);

// Shows a text in a box without it counting as a choice of the user. The old value of the guard is
// put back rather than false, so a call made in the middle of a record setup does not end that
// setup's protection.
void TFormMember::SetComboText(TComboBox* Box, const std::string& Text) {
  const bool settingUp = FSettingUpRecord;
  FSettingUpRecord = true;
  const int index = Box->Items.IndexOf(Text);
  Box->SetItemIndex(index);
  // A text that is not in the list, such as a club no longer offered, is still shown as plain
  // text.
  if (index < 0) Box->SetText(Text);
  FSettingUpRecord = settingUp;
}

void TFormMember::StampRole(TDataSet* aRole) { StampCreatedAndModified(aRole); }

// The order matters: LoadTeamList reads the club from the club box, so that box is filled first. A
// Clubber's club is looked up for the current year, while other types show FFormPrimaryClubName.
// Team name, team location and colour are looked up under FFormPrimaryClubName, not under the text
// of the box.
void TFormMember::LoadClubBoxes() {
  const std::string year = CurrentClubYear();
  const std::string club = TClubCalendarRoutines::GetClubNameForClubber(FFormPerson_ID, year);
  SetComboText(cxComboBoxClubName, FFormMemberType == "Clubber" ? club : FFormPrimaryClubName);
  FClubNameBeforeEdit = cxComboBoxClubName->Text();
  cxTextEditClubLocation->SetText(TAttendanceCounts::GetClubLocation(year, cxComboBoxClubName->Text()));
  LoadTeamList();
  FTeamNameBeforeChange = GetPrimaryRoleTeamName(FFormPerson_ID, FFormPrimaryClubName);
  SetComboText(cxComboBoxTeamName, FTeamNameBeforeChange);
  cxTextEditTeamLocation->SetText(TAttendanceCounts::GetTeamLocation(year, FFormPrimaryClubName, FTeamNameBeforeChange));
  FTeamColorBeforeChange = cxImageComboBoxTeamColor->Text();
  SetComboText(cxImageComboBoxTeamColor, TAttendanceCounts::GetPersonTeamColor(FFormPerson_ID, FFormPrimaryClubName));
  FLITClubNameBeforeEdit = GetLITClubName(FFormPerson_ID, year);
  SetComboText(cxComboBoxLITClubName, FLITClubNameBeforeEdit);
  cxTextEditLITClubLocation->SetText(TAttendanceCounts::GetClubLocation(year, FLITClubNameBeforeEdit));
}

void TFormMember::LoadTeamList() {
  // The list starts with a blank entry, so that no team can be chosen. Without a club the blank is
  // the only entry, and the query is not run.
  std::vector<std::string> teams{""};
  const std::string club = cxComboBoxClubName->Text();
  if (!club.empty()) {
    qryTeamNames->Close();
    qryTeamNames->ParamByName("vClub_Name")->SetAsString(club);
    qryTeamNames->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
    qryTeamNames->Open();
    for (qryTeamNames->First(); !qryTeamNames->Eof(); qryTeamNames->Next())
      teams.push_back(qryTeamNames->Fields().Fields(0)->AsString());
    qryTeamNames->Close();
  }
  // Replacing the items may disturb the text of the box; the guard keeps that from being taken as
  // a new team.
  const bool settingUp = FSettingUpRecord;
  FSettingUpRecord = true;
  SetBoxItems(cxComboBoxTeamName, teams);
  FSettingUpRecord = settingUp;
}

// ---- the boxes ---------------------------------------------------------------------

void TFormMember::cxComboBoxClubNameEnter(TPersistent*) { FClubNameBeforeEdit = cxComboBoxClubName->Text(); }

void TFormMember::cxComboBoxClubNameChange(TPersistent*) {
  // The location follows the box even during setup, which is why this line stands before the
  // guard.
  cxTextEditClubLocation->SetText(TAttendanceCounts::GetClubLocation(CurrentClubYear(), cxComboBoxClubName->Text()));
  if (FSettingUpRecord || FSettingUpForm) return;
  // The primary club is replaced before the logo is read again, and LoadTeamList takes the new
  // club from the box. The role row is not touched here; the flag leaves that change pending.
  FFormPrimaryClubName = cxComboBoxClubName->Text();
  FClubNameHasChanged = true;
  EditPerson();
  LoadTeamList();
  RequeryLogo();
}

void TFormMember::cxComboBoxTeamNameEnter(TPersistent*) { FTeamNameBeforeChange = cxComboBoxTeamName->Text(); }

void TFormMember::cxComboBoxTeamNameChange(TPersistent*) {
  cxTextEditTeamLocation->SetText(
      TAttendanceCounts::GetTeamLocation(CurrentClubYear(), FFormPrimaryClubName, cxComboBoxTeamName->Text()));
  if (FSettingUpRecord || FSettingUpForm) return;
  EditPerson();
  // The question is due only when the text differs from the one kept on entering the box or
  // loading the member.
  if (cxComboBoxTeamName->Text() != FTeamNameBeforeChange) FNeedToAskAboutTeamNameChange = true;
}

void TFormMember::cxImageComboBoxTeamColorChange(TPersistent*) {
  // Unlike the club, team and leader boxes, this one also ignores a new member: his colour starts
  // no edit and raises no question.
  if (FSettingUpRecord || FSettingUpForm || FNewRecord) return;
  EditPerson();
  FNeedToUpdateTeam_Color = FNeedToAskAboutTeamColorChange = true;
  if (cxImageComboBoxTeamColor->Text() != FTeamColorBeforeChange) FNeedToAskAboutTeamColorChange = true;
}

void TFormMember::cxLookupComboBoxLeaderNameChange(TPersistent*) {
  if (FSettingUpRecord || FSettingUpForm) return;
  EditPerson();
  // Only marks the leader as changed; neither Leader_Name nor Leader_ID is written here.
  FNeedToSaveLeaderID = true;
}

// Makes the LIT club controls and the Leadership tab agree with the LIT mark. It does not look at
// the guard or start an edit, so it can also be used outside a click.
void TFormMember::ApplyLITControls() {
  const bool checked = cxDBCheckBoxLIT->Checked();
  cxComboBoxLITClubName->SetEnabled(checked);
  lblLITClubLoc->SetEnabled(checked);
  cxTextEditLITClubLocation->SetEnabled(checked);
  // Service rows of any year count. A Clubber without the LIT mark but with three old service rows
  // keeps the Leadership tab, so those rows stay within reach.
  const bool hasService = CountOf("select count(*) from Leader_Service where Person_ID = " + IntToStr(FFormPerson_ID)) > 0;
  if (FFormMemberType == "Clubber") cxTabSheetLeadership->SetTabVisible(checked || hasService);
  // Cleared through SetComboText, so the LIT club handler does not report a choice by the user.
  if (!checked && !cxComboBoxLITClubName->Text().empty()) SetComboText(cxComboBoxLITClubName, "");
}

void TFormMember::cxDBCheckBoxLITClick(TPersistent*) {
  // The box is bound to a field and may also change when another row is shown; a row in edit is
  // the sign of a real click.
  if (FSettingUpRecord || FSettingUpForm || FUnlockingMember || !IsEditMode(tblPerson->State())) return;
  FLITValueHasChanged = true;
  ApplyLITControls();
}

void TFormMember::cxComboBoxLITClubNameChange(TPersistent*) {
  if (FSettingUpRecord || FSettingUpForm || FFormMemberType != "Clubber") return;
  FLITClubNameHasChanged = true;
  if (!IsEditMode(tblPerson->State())) {
    // Choosing in this box need not have put the row in edit. The member is re-read only when no
    // edit is pending, and the edit then starts from the fresh row.
    RefreshMemberData();
    EditPerson();
  }
  cxTextEditLITClubLocation->SetText(TAttendanceCounts::GetClubLocation(CurrentClubYear(), cxComboBoxLITClubName->Text()));
}

void TFormMember::cxComboBoxLITClubNameExit(TPersistent*) {
  if (FSettingUpRecord || FFormMemberType != "Clubber") return;
  // An empty LIT club is let through, so a Clubber with both boxes blank gets no message. Abort
  // raises a silent exception, which breaks off the exit once the message has been shown.
  if (!cxComboBoxLITClubName->Text().empty() && cxComboBoxLITClubName->Text() == cxComboBoxClubName->Text()) {
    ShowErrorMessage("The Club Name and LIT Club Name must be different.");
    Abort();
  }
}

// ---- club by grade and gender, roles ----------------------------------------------------

void TFormMember::AssignClubByGradeAndGender() {
  // Nothing is assigned until both grade and gender are known, so filling in the first of the two
  // leaves the club as it is.
  if (FSettingUpRecord || FUnlockingMember || FFormMemberType != "Clubber") return;
  const std::string grade = tblPerson->FieldByName("Grade")->AsString();
  const std::string gender = tblPerson->FieldByName("Gender")->AsString();
  if (grade.empty() || gender.empty()) return;
  const std::string year = CurrentClubYear();
  std::string club = TAttendanceCounts::GetClubAssignmentByMeetingDay(grade, gender, year,
                                                                      GetDayOfWeekName(CurrentClubDate()));
  // A club for the grade and gender on the current club date's weekday comes first; the lookup
  // without a day is only the fallback.
  if (club.empty()) club = TAttendanceCounts::GetClubAssignment(grade, gender, year);
  FFormPrimaryClubName = club;
  if (!tblRole->Active()) tblRole->Open();
  // Roles are also changed by direct queries, so the table is re-read before it is searched. The
  // search asks for the primary Clubber role of this year: one that is found is changed in place,
  // and a new one is appended only when there is none.
  tblRole->Refresh();
  if (tblRole->Locate("Person_ID;Club_Year;Role_Name;IsPrimary", VarArrayOf({FFormPerson_ID, year, "Clubber", true}),
                      {})) {
    // A role that already has the right club is not posted, so its Modified stamp stays.
    if (tblRole->FieldByName("Club_Name")->AsString() != club) {
      tblRole->Edit();
      tblRole->FieldByName("Club_Name")->SetAsString(club);
      tblRole->FieldByName("Modified")->SetAsDateTime(UiNow());
      tblRole->FieldByName("Modified_By")->SetAsInteger(CurrentUserID());
      tblRole->Post();
    }
  } else {
    tblRole->Append();
    tblRole->FieldByName("Person_ID")->SetAsInteger(FFormPerson_ID);
    tblRole->FieldByName("Role_Name")->SetAsString("Clubber");
    tblRole->FieldByName("Club_Name")->SetAsString(club);
    tblRole->FieldByName("Club_Year")->SetAsString(year);
    tblRole->FieldByName("IsPrimary")->SetAsBoolean(true);
    StampRole(tblRole);
    tblRole->Post();
  }
  // The role is already stored, so the box is set under the guard and the club handler raises no
  // pending change. That handler then also skips the logo, hence the call that follows.
  SetComboText(cxComboBoxClubName, club);
  RequeryLogo();
}

// Adds a Clubber role for the club shown in the box, which the caller must have set beforehand.
void TFormMember::AddClubberRole(bool IsPrimary) {
  const std::string year = CurrentClubYear();
  const std::string club = cxComboBoxClubName->Text();
  if (!tblRole->Active()) tblRole->Open();
  TRavirQuery have(
      "select count(*) from Role where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and Club_Name = :vClub and "
      "Role_Name = 'Clubber'");
  // One Clubber role per member, year and club. IsPrimary is not part of the test, so an existing
  // role that is not primary also stops the append.
  if (have.Int("vPerson_ID", FFormPerson_ID).Str("vClub_Year", year).Str("vClub", club).IntScalar() > 0) return;
  tblRole->Append();
  tblRole->FieldByName("Person_ID")->SetAsInteger(FFormPerson_ID);
  tblRole->FieldByName("Club_Year")->SetAsString(year);
  tblRole->FieldByName("Club_Name")->SetAsString(club);
  tblRole->FieldByName("Team_Name")->SetAsString(cxComboBoxTeamName->Text());
  tblRole->FieldByName("Team_Color")->SetAsString("None");
  tblRole->FieldByName("Role_Name")->SetAsString("Clubber");
  tblRole->FieldByName("IsPrimary")->SetAsBoolean(IsPrimary);
  StampRole(tblRole);
  tblRole->Post();
}

// Takes the club from the current meeting day, not from the club box. There is no search for an
// existing role: a second call appends a second row.
void TFormMember::AddLeaderRole(bool IsPrimary) {
  if (!tblRole->Active()) tblRole->Open();
  const std::string club = GetClubNameForCurrentMeetingDay();
  tblRole->Append();
  tblRole->FieldByName("Person_ID")->SetAsInteger(FFormPerson_ID);
  tblRole->FieldByName("Club_Year")->SetAsString(CurrentClubYear());
  tblRole->FieldByName("Club_Name")->SetAsString(club);
  tblRole->FieldByName("Team_Name")->SetAsString("");
  tblRole->FieldByName("Team_Color")->SetAsString("None");
  tblRole->FieldByName("Role_Name")->SetAsString("Leader");
  tblRole->FieldByName("IsPrimary")->SetAsBoolean(IsPrimary);
  StampRole(tblRole);
  tblRole->Post();
  FFormPrimaryClubName = club;
}

// Brings this year's session rows in line with the member type in two passes, whose order must
// stay. For a Clubber marked LIT with 30 rows in his own club and 10 in his LIT club, the first
// pass makes all 40 Clubber and the second makes the 10 Leader. Reversed, the first pass would
// wipe out the Leader rows.
void TFormMember::UpdateSessionMemberType() {
  const std::string year = CurrentClubYear();
  TRavirQuery("Update Person_Session set Member_Type = :vMember_Type where Person_ID = :vPerson_ID and Club_Year = "
              ":vClub_Year ")
      .Str("vMember_Type", FFormMemberType)
      .Int("vPerson_ID", FFormPerson_ID)
      .Str("vClub_Year", year)
      .Exec();
  // Reads the mark from the Person row as it stands in edit, so a caller that changes LIT has to
  // write the field first.
  if (tblPerson->FieldByName("LIT")->AsString() == "Yes")
    TRavirQuery("Update Person_Session set Member_Type = 'Leader' where Person_ID = :vPerson_ID and Club_Year = "
                ":vClub_Year and Club_Name = :vLITClub_Name ")
        .Int("vPerson_ID", FFormPerson_ID)
        .Str("vClub_Year", year)
        .Str("vLITClub_Name", GetLITClubName(FFormPerson_ID, year))
        .Exec();
  FMemberTypeHasChanged = false;
}

// ---- member type ------------------------------------------------------------------------

void TFormMember::cxDBComboBoxMemberTypeEnter(TPersistent*) { FMemberTypeBeforeEdit = cxDBComboBoxMemberType->Text(); }

// Puts the type back after a refused change. The field is written under the guard, so the box's
// change handler does not start the question again; the layout is then redone for the restored
// type.
void TFormMember::RestoreMemberType(const std::string& aType) {
  const bool settingUp = FSettingUpRecord;
  FSettingUpRecord = true;
  EditPerson();
  tblPerson->FieldByName("Member_Type")->SetAsString(aType);
  FFormMemberType = aType;
  FSettingUpRecord = settingUp;
  SetLayoutForMemberType();
  if (cxDBComboBoxMemberType->CanFocus()) cxDBComboBoxMemberType->SetFocus();
}

void TFormMember::cxDBComboBoxMemberTypeChange(TPersistent*) {
  // A data-aware box also changes when its row is shown: only a choice of
  // the user, which puts the row in edit, counts.
  if (FSettingUpRecord || FSettingUpForm || FUnlockingMember || !IsEditMode(tblPerson->State())) return;
  const std::string type = cxDBComboBoxMemberType->Text();
  // Also stops the handler from running again inside itself: the branches below set
  // FFormMemberType before they write Member_Type, so a change event from that write finds both
  // equal.
  if (type == FFormMemberType) return;
  const std::string year = CurrentClubYear();
  // Kept from the start, because the LIT field is overwritten below while later steps still depend
  // on what it was.
  const bool lit = cxDBCheckBoxLIT->Checked();
  TFormManager* manager = FormManager();
  // Turns this year's Clubber role into the Leader role in place and moves it to the club of the
  // current meeting day. When the member has no such role, nothing is changed, the primary club
  // included.
  const auto roleToLeader = [&] {
    tblRole->Refresh();
    if (tblRole->Locate("Person_ID;Club_Year;Role_Name", VarArrayOf({FFormPerson_ID, year, "Clubber"}), {})) {
      tblRole->Edit();
      tblRole->FieldByName("Role_Name")->SetAsString("Leader");
      tblRole->FieldByName("Club_Name")->SetAsString(GetClubNameForCurrentMeetingDay());
      StampRole(tblRole);
      tblRole->Post();
      FFormPrimaryClubName = tblRole->FieldByName("Club_Name")->AsString();
      SetComboText(cxComboBoxClubName, FFormPrimaryClubName);
    }
  };
  // Empties the parent name of a household in which no clubber is left. It posts the household
  // itself, since its callers run it after SaveAll.
  const auto emptyParentWithoutClubbers = [&] {
    if (TRolesRoutines::GetNumberOfClubbersInHousehold(FFormHousehold_ID) != 0) return;
    EditHousehold();
    tblHousehold->FieldByName("Parent_Name")->SetAsString("");
    tblHousehold->Post();
  };
  if (type == "Leader") {
    // A new member without the LIT mark changes type without a question. His Person row stays in
    // edit, and neither SaveAll nor a list refresh is run.
    if (FNewRecord && !lit) {
      roleToLeader();
      FFormMemberType = "Leader";
      EditPerson();
      tblPerson->FieldByName("Member_Type")->SetAsString("Leader");
      SetLayoutForMemberType();
      return;
    }
    if (!AskYesNo("Are you sure you want to change " + FMailingName + " to a Leader?")) {
      RestoreMemberType("Clubber");
      return;
    }
    FClubNameHasChanged = true;
    FFormMemberType = "Leader";
    EditPerson();
    tblPerson->FieldByName("Member_Type")->SetAsString("Leader");
    // A former LIT gets "No", others an empty value. It must be written before
    // UpdateSessionMemberType, which would otherwise still treat the LIT club's rows separately.
    tblPerson->FieldByName("LIT")->SetAsString(lit ? "No" : "");
    tblPerson->FieldByName("Grade")->SetAsString("");
    if (lit) {
      tblPerson->FieldByName("Leader_Name")->SetAsString("");
      tblPerson->FieldByName("Leader_ID")->Clear();
    }
    SetComboText(cxComboBoxLITClubName, "");
    roleToLeader();
    UpdateSessionMemberType();
    // The role already carries the new club, so the flag is lowered before SaveAll and no club
    // change is left pending.
    FClubNameHasChanged = false;
    SaveAll();
    if (!lit) emptyParentWithoutClubbers();
    if (manager != nullptr) manager->RefreshAList(8, true);
    SetLayoutForMemberType();
    return;
  }
  // to Clubber
  if (lit) {
    RestoreMemberType("Leader");
    return;
  }
  if (FNewRecord) {
    // Only this year's Leader roles go. The query works past tblRole, which is therefore refreshed
    // if it is open.
    TRavirQuery("delete from Role where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and Role_Name = 'Leader'")
        .Int("vPerson_ID", FFormPerson_ID)
        .Str("vClub_Year", year)
        .Exec();
    if (tblRole->Active()) tblRole->Refresh();
    FFormMemberType = "Clubber";
    EditPerson();
    tblPerson->FieldByName("Member_Type")->SetAsString("Clubber");
    // The box is emptied before AddClubberRole reads it, so the new role starts with a blank club.
    SetComboText(cxComboBoxClubName, "");
    FFormPrimaryClubName.clear();
    AddClubberRole(true);
    SetLayoutForMemberType();
    return;
  }
  if (!AskYesNo("Are you sure you want to change " + FMailingName +
                " to a Clubber?\r\rNote: Anwering \"Yes\" will delete Leadership Roles and Service records for the " +
                year + " club year.")) {
    RestoreMemberType("Leader");
    return;
  }
  // Everything but Clubber roles is deleted, for the current year only; roles and service of other
  // years stay.
  TRavirQuery("delete from Role where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and Role_Name <> 'Clubber'")
      .Int("vPerson_ID", FFormPerson_ID)
      .Str("vClub_Year", year)
      .Exec();
  TRavirQuery("delete from Leader_Service where Person_ID = :vPerson_ID and Club_Year = :vClub_Year ")
      .Int("vPerson_ID", FFormPerson_ID)
      .Str("vClub_Year", year)
      .Exec();
  if (tblRole->Active()) tblRole->Refresh();
  if (tblLeader_Service->Active()) tblLeader_Service->Refresh();
  FFormMemberType = "Clubber";
  SetComboText(cxComboBoxClubName, "");
  FFormPrimaryClubName.clear();
  // A Clubber role that survived the delete is kept. Only when the year has no role left is a
  // primary one added, with a blank club because the box was just emptied.
  if (CountOf("select count(*) from Role where Person_ID = " + IntToStr(FFormPerson_ID) + " and Club_Year = " +
              QuotedSqlText(year)) == 0)
    AddClubberRole(true);
  EditPerson();
  tblPerson->FieldByName("Member_Type")->SetAsString("Clubber");
  SetLayoutForMemberType();
  // Run once FFormMemberType is "Clubber", since that value is what goes into the session rows.
  UpdateSessionMemberType();
  SaveAll();
  emptyParentWithoutClubbers();
  if (manager != nullptr) manager->RefreshAList(9, true);
}

// ---- registration current -----------------------------------------------------------------

void TFormMember::cxDBCheckBoxRegistrationCurrentClick(TPersistent*) {
  if (FSettingUpRecord || FSettingUpForm || FUnlockingMember || !IsEditMode(tblPerson->State())) return;
  // The box writes its field once this handler is over, and the rule posts
  // the row: it runs right after the click.
  Application->Post([this, alive = std::make_shared<TComponentRef<TForm>>(this)] {
    // The window may be closed, or the row posted or cancelled, between the click and this call,
    // so all three conditions are tested again. The window comes first, as the others need it
    // alive.
    if (alive->Get() != nullptr && tblPerson->Active() && IsEditMode(tblPerson->State())) ApplyRegistrationCurrent();
  });
}

// Applies the registration mark to status, date, permissions and dues fee. It needs the Person row
// in edit and posts it partway through, so the other pending edits of that row are stored with it.
void TFormMember::ApplyRegistrationCurrent() {
  TMainWindowRoutines* main = FormMain();
  const bool checked = cxDBCheckBoxRegistrationCurrent->Checked();
  const std::string year = CurrentClubYear();
  ksdb::TKSDBTable& option = OptionRow();
  // Re-read so that options changed since the last read take effect.
  option.Refresh();
  const std::string yes = checked ? "Yes" : "No";
  tblPerson->FieldByName("Status")->SetAsString(checked ? "Active" : "Inactive");
  if (checked)
    tblPerson->FieldByName("Registration_Date")->SetAsDateTime(CurrentClubDate());
  else
    tblPerson->FieldByName("Registration_Date")->Clear();
  const struct {
    const char* Option;
    const char* Column;
  } permissions[] = {{"SetActivityPermissionOnRegister", "Activity_Permission"},
                     {"SetPhotoPermissionOnRegister", "Photo_Permission"},
                     {"SetTravelPermissionOnRegister", "Travel_Permission"},
                     {"SetMedicalReleaseOnRegister", "Medical_Release"}};
  // Only permissions whose option is on are touched, and in both directions. With the photo option
  // alone on, ticking the box writes "Yes" to Photo_Permission and unticking it writes "No", while
  // the other columns keep their values.
  for (const auto& p : permissions)
    if (option.FieldByName(p.Option)->AsBoolean()) tblPerson->FieldByName(p.Column)->SetAsString(yes);
  if (option.FieldByName("SetOtherPermissionOnRegister")->AsBoolean()) {
    tblPerson->FieldByName("Other_Permission")->SetAsString(yes);
    tblPerson->FieldByName("Other_Permission_Type")
        ->SetAsString(checked ? option.FieldByName("OtherPermissionTypeOnRegister")->AsString() : "");
  }
  // Posted before the fee work, so the fee routines and the status update at the end run with the
  // new status stored.
  tblPerson->Post();
  TFormManager* manager = FormManager();
  if (checked) {
    if (main != nullptr && option.FieldByName("DuesAreCollected")->AsBoolean() && FFormMemberType == "Clubber" &&
        TDuesEngine::GetAnnualDuesAmt(cxComboBoxClubName->Text(), year) > Currency()) {
      TRavirQuery fee(
          "select Fee_ID from Fee where Person_ID = :vPerson_ID and For_Dues = True and Club_Year = :vClub_Year");
      // A dues fee already there for this year is enough; ticking the box again does not charge
      // twice.
      if (fee.Int("vPerson_ID", FFormPerson_ID).Str("vClub_Year", year).RowCount() == 0) {
        main->CreateFeeForAnnualDues(FFormHousehold_ID, FFormPerson_ID, cxComboBoxClubName->Text(), "Default");
        if (manager != nullptr) {
          manager->RefreshAList(11);
          manager->RefreshAList(3);
        }
      }
    }
  } else if (main != nullptr) {
    // Created today by this user: compared by day, so a fee of the same
    // day of another year is kept.
    TRavirQuery fee(
        "select Fee_ID, Created, Created_By from Fee where Person_ID = :vPerson_ID and For_Dues = True and Club_Year "
        "= :vClub_Year");
    fee.Int("vPerson_ID", FFormPerson_ID).Str("vClub_Year", year);
    // Zero means no fee was found. If several fees match, the last one read is taken, and only
    // that one is deleted.
    int32_t feeID = 0;
    for (ksdb::TKSDBQuery& q = fee.Open(); !q.Eof(); q.Next()) {
      const TDateTime created = q.FieldByName("Created")->AsDateTime();
      // The whole part of a TDateTime is the day and the fraction the time: 45000.25 and 45000.90
      // both give 45000 and count as the same day. A fee from yesterday or from another user
      // stays.
      if (static_cast<int>(created) == static_cast<int>(UiNow()) &&
          q.FieldByName("Created_By")->AsInteger() == CurrentUserID())
        feeID = q.FieldByName("Fee_ID")->AsInteger();
    }
    if (feeID > 0) {
      // DeleteFee is handed a table standing on the fee's row, so a separate one is opened and
      // positioned here.
      ksdb::TKSDBTable fees(nullptr);
      fees.SetDatabaseName(RavirDatabaseName);
      fees.SetTableName("Fee");
      fees.Open();
      if (fees.Locate("Fee_ID", Variant(feeID), {})) {
        // Read before the call, while the row still exists.
        const bool adjust = fees.FieldByName("AdjustInventory")->AsBoolean();
        main->DeleteFee(&fees, adjust);
      }
      if (manager != nullptr) {
        manager->RefreshAList(11);
        manager->RefreshAList(3);
      }
    }
  }
  // Carries the status just posted on to the member's session and book rows, whether the box was
  // ticked or cleared.
  SetPersonSessionAndBookStatus(FFormPerson_ID, tblPerson->FieldByName("Status")->AsString());
  cxDBDateEditRegistrationDate->SetEnabled(checked);
}

}  // namespace ks
