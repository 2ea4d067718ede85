// The member window's save: the required fields, the posts in a fixed
// order, and the consequences the edits imply (club moves, session rows,
// LIT rows, status, team, training rows, lists, dues fee, the household's
// filing name and the primary book).
#include <exception>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/member_window.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

// Hands out the option table by reference; the save reads Allow_Save_Without_Address and
// DuesAreCollected from its current row.
ksdb::TKSDBTable& OptionRow();

namespace {

// Clears a flag when the scope ends, however it ends.
class TFlagGuard {
 public:
  // Sets the flag whatever it held before, and the destructor sets it to false rather than to the
  // former value. Two nested guards on one flag would therefore clear it too early; SaveAll
  // prevents that by testing FSaving first.
  explicit TFlagGuard(bool& aFlag) : FFlag(aFlag) { FFlag = true; }
  ~TFlagGuard() { FFlag = false; }

 private:
  // Held by reference, so the flag must outlive the guard; here it is a field of the window.
  bool& FFlag;
};

// Shown by CheckRequiredFields when a clubber's LIT box is ticked while the club is blank.
const char* const kLITClubBlank =
    "The LIT Club Name is currently blank. Please select the club the student leader is being trained in. If you are "
    "unsure, or if the student is being trained in multiple clubs, select \"Ravir\".\r\rNotes: \r- If you have more "
    "than one club night per week and you want to track the student leader's attendance on their training night, you "
    "must indicate the LIT Club Name so the system will know which set of session dates to use. \r- A "
    "Leader-in-Training Service record will be created automatically once you select the LIT Club Name.";

}  // namespace

// Returns true when there was nothing to save or the sequence ran to its end. False does not mean
// that nothing was stored: steps 21 and 22 can still refuse after the rows have been posted, to
// keep the user in the window for one more correction.
bool TFormMember::SaveAll() {
  // The save shows dialogs and, in CheckSessionCount, processes waiting messages, so a click can
  // ask for a save while one is running. That second call is turned away here.
  if (FSaving) return false;
  if (!FNeedToSave) {
    // Nothing of ours to store: what the window shows is what the table
    // holds now, not what it held when it was last read.
    if (!FSettingUpRecord) RereadUneditedRows();
    return true;
  }
  TFlagGuard saving(FSaving);
  TCursorGuard cursor;
  TMainWindowRoutines* main = FormMain();
  const std::string year = CurrentClubYear();
  try {
    // 1. pending editor values
    if (IsEditMode(tblPerson->State())) {
      // Text still sitting in an editor is pushed into its field first; otherwise the
      // required-field check would judge the older value.
      for (TDBEdit* e : {cxDBTextEditFirstName, cxDBTextEditLastName}) e->PostEditValue();
      for (TDBEdit* e : {cxDBTextEditParentName, cxDBTextEditAddress})
        if (tblHousehold->Active() && IsEditMode(tblHousehold->State())) e->PostEditValue();
      // Comes after the first and last name editors were posted, so the default preferred name and
      // the two derived names build on what was just typed. A name of nothing but spaces counts as
      // blank.
      if (Trim(tblPerson->FieldByName("Preferred_Name")->AsString()).empty()) {
        ApplyPreferredNameDefault();
        UpdateFilingName();
        UpdateMailingName();
      }
    }
    // 2. required fields
    SetStatusBarState();
    CheckRequiredFields();
    // Reached with the flag set by the LIT club rule alone, because the other rules throw from
    // Require and leave through the handlers below. FNeedToSave is still true, so the next save
    // checks again.
    if (FRequiredFieldIsEmpty) return false;
    // 3. stamp and hidden birthday
    if (IsEditMode(tblPerson->State())) {
      FNeedToRefreshCheckInList = true;
      StampCreatedAndModified(tblPerson);
      TField* dob = tblPerson->FieldByName("Birth_Date");
      // Without a birth date the hidden one is cleared too, so that no old month and day stay
      // behind.
      if (dob->IsNull()) {
        tblPerson->FieldByName("BDate_Hidden")->Clear();
      } else {
        int y = 0, m = 0, d = 0;
        DecodeDate(dob->AsDateTime(), y, m, d);
        // Keeps month and day but puts the year at 2000, so birthdays compare without regard to
        // age: 14 May 2011 becomes 14 May 2000. Since 2000 is a leap year, 29 February 2012 also
        // gives a valid date.
        tblPerson->FieldByName("BDate_Hidden")->SetAsDateTime(EncodeDate(2000, m, d));
      }
    }
    // 4. filing name
    if (FNeedToUpdateFilingName || tblPerson->FieldByName("Filing_Name")->AsString().empty() ||
        tblPerson->FieldByName("Mailing_Name")->AsString().empty()) {
      // Besides an explicit request, an empty filing or mailing name leads here, so a record
      // lacking either does not wait for a name edit.
      UpdateFilingName();
      FNeedToRefreshCheckInList = true;
    }
    // 5. leader
    if (FNeedToSaveLeaderID) {
      // The table may be in browse mode at this point, and its fields are about to be set.
      EditPerson();
      // The lookup gives its key as text, and an empty key stands for no leader. Leader_Name is
      // stored beside Leader_ID as a copy of the shown text, which is why step 13 must carry a
      // leader's new name into the clubbers' rows.
      const std::string key = cxLookupComboBoxLeaderName->KeyValue();
      if (!key.empty()) {
        tblPerson->FieldByName("Leader_Name")->SetAsString(cxLookupComboBoxLeaderName->Text());
        tblPerson->FieldByName("Leader_ID")->SetAsInteger(StrToInt(key));
      } else {
        tblPerson->FieldByName("Leader_Name")->Clear();
        tblPerson->FieldByName("Leader_ID")->Clear();
      }
      if (tblPerson_Session->Active() && IsEditMode(tblPerson_Session->State())) tblPerson_Session->Post();
      FNeedToSaveLeaderID = false;
    }
    // 6. posts
    for (TDataSet* d : std::initializer_list<TDataSet*>{tblPerson, tblHousehold, tblCommunication, tblRole, tblFee,
                                                       tblPhoto, tblPerson_Session, tblLeader_Service, tblBook,
                                                       qrySectionReq, qrySectionExtra, tblVisitor, tblVisit})
      if (d->Active() && IsEditMode(d->State())) d->Post();
    // Follows the posts, so it works from the stored rows and not from pending edits.
    UpdateLastAttendWhenDue();
    // 7. club assignment
    bool sessionsMoved = false;
    // Sets sessionsMoved when the session rows were dealt with under the one-session or
    // matching-dates rule; CheckSessionCount then does not question their number.
    if (FClubNameHasChanged && FFormMemberType == "Clubber") AssignClubChange(sessionsMoved);
    // Cleared whatever the user answered, so the next save does not repeat the question.
    FClubNameHasChanged = false;
    // 8. session count
    CheckSessionCount(sessionsMoved);
    // 9. LIT
    ApplyLITChanges();
    // The new baseline is read back from the control, not from what was typed, because
    // ApplyLITChanges may have returned it to the old club or emptied it.
    FLITClubNameBeforeEdit = cxComboBoxLITClubName->Text();
    FLITClubNameHasChanged = false;
    // Read from the table for the same reason: a declined removal has put "Yes" back.
    FLITStartingValue = tblPerson->FieldByName("LIT")->AsString();
    // 10. status
    if (FStatusHasChanged) ApplyStatusChange();
    // 11. role presence
    if (CountOf("select count(*) from Role where Person_ID = " + IntToStr(FFormPerson_ID) +
                " and Club_Year = " + QuotedSqlText(year)) == 0) {
      // A member with no role in the current club year gets one here, such as a new member or one
      // whose roles belong to earlier years. It also covers a clubber whose last role of the year
      // was deleted in step 7.
      if (FFormMemberType == "Clubber")
        AddClubberRole(true);
      else
        AddLeaderRole(true);
    }
    // Repeated because steps 7 to 10 may have moved, deleted or created session rows since the
    // first call.
    UpdateLastAttendWhenDue();
    // 12. window
    FPersonRecordHasChanged = FHouseholdRecordHasChanged = false;
    SetStatusBarState();
    SetChristianControls();
    // The window's copies of the names are taken after the names were settled and posted, and
    // before the caption is rebuilt.
    FMailingName = tblPerson->FieldByName("Mailing_Name")->AsString();
    FFilingName = tblPerson->FieldByName("Filing_Name")->AsString();
    Recaption();
    // Cleared this late because AssignClubChange and CheckSessionCount treat a new record
    // differently and must still see the flag.
    FNewRecord = false;
    // From here on the edits count as saved; step 21 or 22 raises the flag again when it sends the
    // user back.
    FNeedToSave = false;
    // 13. leader renamed in his clubbers' rows
    if (FLeaderFilingNameHasChanged && FFormMemberType == "Leader")
      TRolesRoutines::UpdateLeaderNameInClubbers(FFormPerson_ID, tblPerson->FieldByName("Filing_Name")->AsString());
    FLeaderFilingNameHasChanged = false;
    // 14, 15. team colour and name
    ApplyTeamChanges();
    // 16. visitor record
    if (tblPerson->FieldByName("Status")->AsString() == "Visitor" &&
        CountOf("select count(*) from Visitor where Person_ID = " + IntToStr(FFormPerson_ID)) == 0 &&
        AskYesNo("This member's Status is \"Visitor\", yet there are no records to track when they visited, what "
                 "club, and who brought them. Would you like to enter a record of their visit now?"))
      CreateNewVisit();
    // 17. leader training
    if (FFormMemberType == "Leader" || tblPerson->FieldByName("LIT")->AsString() == "Yes")
      CheckAutoAddLeaderTrainingRecords();
    // 18. lists
    RefreshListsAfterSave();
    // 19. dues fee
    CreateDuesFeeWhenDue();
    // 20. check-in list
    if (FNeedToRefreshCheckInList && FormManager() != nullptr) {
      // Stands after the dues step, since creating a dues fee raises the same flag. Without a form
      // manager the flag stays up and the refresh waits for a later save.
      FormManager()->RefreshAList(11, true);
      FNeedToRefreshCheckInList = false;
    }
    if (main != nullptr && main->NeedToRefreshLeaderServiceData) {
      if (FormManager() != nullptr) FormManager()->RefreshAList(5);
      main->NeedToRefreshLeaderServiceData = false;
    }
    // 21. household filing name
    if (!HouseholdFilingNameIsUnique()) return false;
    // 22. primary book
    if (GetCurrentBookCount(FFormPerson_ID) > 0 && GetPrimaryBookCount(FFormPerson_ID) == 0) {
      // The rows are already stored at this point; returning false keeps the user on the book
      // page. Two current books with no primary one lead here, while a member without current
      // books is not asked for a primary one.
      cxPageControlMember->SetActivePage(cxTabSheetHandbooks);
      ShowWarningMessage("A \"Primary\" book must be selected when one or more books are marked as \"Current\".");
      // The next save asks again, edited or not.
      FNeedToSave = true;
      return false;
    }
    SetStatusBarState();
    SetStatusBarModifiedBy();
    return true;
  } catch (const EAbort&) {
    // An abort is a deliberate stop, so it is neither logged nor shown.
    SetStatusBarState();
    return false;
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormMember.SaveAllChanges: ") + e.what());
    // The error handler may throw in its turn. Such an exception is dropped here so that the
    // status bar is still updated and the caller gets a plain false.
    try {
      // Without a dataset: the advice shows and nothing is cancelled, so the
      // window keeps every unposted change for the next save.
      HandleDataSetError(nullptr, e);
    } catch (const std::exception&) {
    }
    SetStatusBarState();
    return false;
  }
}

// ---- required fields ------------------------------------------------------------

void TFormMember::ShowMainTabAndFocus(TWindowedControl* Control) {
  // The page is brought forward first, because a control on a hidden page cannot take the focus.
  // CanFocus then guards against a control that is disabled or not visible.
  cxPageControlMember->SetActivePage(cxTabSheetMain);
  if (Control != nullptr && Control->CanFocus()) Control->SetFocus();
}

// The caller works out the condition and this method acts on it. A missing value marks the window
// as unsaved, moves the focus to the control and throws, so the checks after it do not run and the
// user meets one missing field at a time.
void TFormMember::Require(bool Missing, TWindowedControl* Control, const std::string& Message) {
  if (!Missing) return;
  FNeedToSave = true;
  FRequiredFieldIsEmpty = true;
  ShowMainTabAndFocus(Control);
  throw EDBEditError(Message);
}

// The first failing rule wins, so the order of the checks is the order in which the user is asked.
// The flag is reset on entry, since a former failed save may have left it set.
void TFormMember::CheckRequiredFields() {
  FRequiredFieldIsEmpty = false;
  // Trimmed, so a field holding two spaces is as empty as one holding nothing.
  const auto empty = [](TDataSet* d, const char* f) { return Trim(d->FieldByName(f)->AsString()).empty(); };
  // A first name still equal to kNewName counts as missing, although the field is not empty.
  Require(empty(tblPerson, "First_Name") || tblPerson->FieldByName("First_Name")->AsString() == kNewName, cxDBTextEditFirstName, "A First Name is required");
  Require(empty(tblPerson, "Last_Name"), cxDBTextEditLastName, "A Last Name is required");
  Require(empty(tblPerson, "Gender"), cxDBComboBoxGender, "A Gender is required");
  if (FFormMemberType == "Clubber" && empty(tblHousehold, "Parent_Name")) {
    // The default is filled in before the throw, so the user sees it in the focused field and can
    // correct it. The save stops in either case; on the next one the field is no longer empty and
    // the rule passes, provided a default could be derived.
    SetDefaultParentName();
    Require(true, cxDBTextEditParentName,
            "A Parent/Guardian name is required for Clubbers, but since the Parent Name field was left blank, the "
            "system derived a default value. You should update the Parent Name if needed.");
  }
  // The text "No" alone switches the address rules on; a blank or other value leaves them off.
  if (OptionRow().FieldByName("Allow_Save_Without_Address")->AsString() == "No") {
    Require(empty(tblHousehold, "Address_Line1"), cxDBTextEditAddress,
            "The Address Line is required\r  (FYI, this requirement is an Admin preference setting)");
    Require(empty(tblHousehold, "City"), cxDBTextEditCity, "The City is required");
    Require(empty(tblHousehold, "State"), cxDBComboBoxState, "The State is required");
    Require(empty(tblHousehold, "Postal_Code"), cxDBTextEditPostalCode, "The Postal Code is required");
  }
  // Looks at the controls rather than the table. This rule sets the flag and returns instead of
  // throwing, so SaveAll ends quietly after the information box, without a log entry or the
  // general error advice.
  if (FFormMemberType == "Clubber" && cxDBCheckBoxLIT->Checked() && cxComboBoxLITClubName->Text().empty()) {
    FRequiredFieldIsEmpty = true;
    ShowInformationMessage(kLITClubBlank);
    ShowMainTabAndFocus(cxComboBoxLITClubName);
  }
}

// ---- club assignment ----------------------------------------------------------------

void TFormMember::AssignClubChange(bool& SessionsMoved) {
  // Sorts the change by which names are blank. Between two named clubs the calendar decides: with
  // one session a week or matching dates the rows are carried over, otherwise the old club's rows
  // are deleted or kept beside a new role, depending on recorded attendance. A declined question
  // goes through restore.
  TMainWindowRoutines* main = FormMain();
  const std::string year = CurrentClubYear();
  const std::string oldClub = FClubNameBeforeEdit;
  const std::string newClub = FFormPrimaryClubName;
  // Puts back both the field and the combo box, since later steps read the club from either. It is
  // called on a "No", before role or session rows have been changed.
  const auto restore = [&] {
    FFormPrimaryClubName = oldClub;
    SetComboText(cxComboBoxClubName, oldClub);
  };
  // Coming from blank there are no rows under an old club to lose, so no question is asked.
  // CheckSessionCount runs next and creates the session rows if none are found.
  if (oldClub.empty()) {
    MoveRoleToClub(FFormPerson_ID, "Clubber", oldClub, newClub);
  } else if (newClub.empty()) {
    if (!FNewRecord) {
      if (AskYesNo("You have changed this clubber's Club Name from " + oldClub +
                   " to BLANK. \r\rThis will cause existing session records (used to record attendance each week)"
                   "to be deleted, and since the clubber will not be associated to any club, their name will not "
                   "appear on any Check-in List or attendance report.\r\rAre you sure you want to change the Club "
                   "Name to BLANK?")) {
        // The role is kept with an empty club name, while the session rows of the old club are
        // deleted. CheckSessionCount then returns at once because the club is blank.
        MoveRoleToClub(FFormPerson_ID, "Clubber", oldClub, "");
        if (main != nullptr) main->DeletePersonSessionRecordsForMember(FFormPerson_ID, year, oldClub);
        ReopenSessions();
      } else {
        restore();
      }
    }
  } else if (!FNewRecord && newClub != oldClub && main != nullptr) {
    // Prepared before the calendar is consulted because two of the three branches below ask it.
    const std::string question = "You have changed the Club Assignment from \"" + oldClub + "\" to \"" + newClub +
                                 "\".\r\rALL session records for the Current Club Year will be changed to the new "
                                 "club name. Are you sure you want to do this?";
    // Role and session rows change club together, so the two tables do not disagree about where
    // the member belongs.
    const auto move = [&] {
      const TDateTime first = TClubCalendarRoutines::GetFirstDateInClubYearForClub(year, newClub);
      MoveRoleToClub(FFormPerson_ID, "Clubber", oldClub, newClub);
      MovePersonSessionsToClub(FFormPerson_ID, oldClub, newClub, first);
    };
    if (main->OneClubSessionPerWeek) {
      if (AskYesNo(question)) {
        move();
        // Makes ApplyTeamChanges, later in the same save, write the shown team colour under the
        // new club.
        FNeedToUpdateTeam_Color = true;
      } else {
        restore();
      }
      // Runs after either answer and therefore uses the field, not newClub: on "No", restore has
      // already set the field back to the old club.
      main->UpdatePersonSessionSessionIDs(FFormPerson_ID, FFormPrimaryClubName);
      ReopenSessions();
      SessionsMoved = true;
    } else if (TClubCalendarRoutines::CheckForMatchingClubSessionDatesForClubs(oldClub, newClub)) {
      // The two clubs meet on matching dates, so the existing rows can serve the new club. Here
      // the session keys are brought into line after a "Yes" alone.
      if (AskYesNo(question)) {
        move();
        main->UpdatePersonSessionSessionIDs(FFormPerson_ID, newClub);
        ReopenSessions();
        SessionsMoved = true;
      } else {
        restore();
      }
    } else {
      const TDateTime from = TClubCalendarRoutines::GetFirstDateInClubYearForClub(year, oldClub);
      const TDateTime to = TClubCalendarRoutines::GetLastDateInClubYearForClub(year, oldClub);
      // With no attendance in the old club's whole year there is nothing to preserve, so the old
      // role and sessions go without a question. The later steps supply the replacements:
      // CheckSessionCount creates the new club's sessions, and SaveAll adds a role if none is left
      // for the year.
      if (main->GetAttendanceCountByPersonAndClubFromTo(FFormPerson_ID, oldClub, from, to) < 1) {
        if (!tblRole->Active()) tblRole->Open();
        // Refreshed so that the search sees rows changed by SQL since the table was opened.
        tblRole->Refresh();
        // DeleteRole works on the table's current row, so it is called just when the search has
        // landed on the old club's role.
        if (tblRole->Locate("Person_ID;Club_Year;Club_Name", VarArrayOf({FFormPerson_ID, year, oldClub}), {}))
          main->DeleteRole(tblRole);
        main->DeletePersonSessionRecordsForMember(FFormPerson_ID, year, oldClub);
        ReopenSessions();
      } else if (AskYesNo("You have changed this member's Club Name from \"" + oldClub + "\" to \"" + newClub +
                          "\".\r\rNote: The clubs have different meeting dates and attendance has been recorded for " +
                          oldClub +
                          ". To preserve attendance data, instead of changing the club name a new role record and a "
                          "set of session records will be created for " +
                          newClub + ".\r\rDo you want to continue?")) {
        // The old role and its sessions stay as the record of past attendance. The new role is
        // added first, then the old one gives up IsPrimary, and CheckSessionCount creates session
        // rows for the new club.
        AddClubberRole(true);
        tblRole->Refresh();
        if (tblRole->Locate("Person_ID;Club_Name;Club_Year", VarArrayOf({FFormPerson_ID, oldClub, year}), {})) {
          tblRole->Edit();
          tblRole->FieldByName("IsPrimary")->SetAsBoolean(false);
          StampRole(tblRole);
          tblRole->Post();
        }
      } else {
        restore();
      }
    }
  }
  // Read back from the database instead of copied from newClub, so the next comparison starts from
  // what is stored, whichever branch ran.
  FClubNameBeforeEdit = TClubCalendarRoutines::GetClubNameForClubber(FFormPerson_ID, year);
  if (tblRole->Active()) tblRole->Refresh();
}

void TFormMember::ReopenSessions() {
  // A closed table needs nothing, because it reads the current rows when it is opened.
  if (tblPerson_Session->Active()) tblPerson_Session->Refresh();
}

// ---- session count -------------------------------------------------------------------

void TFormMember::CheckSessionCount(bool SessionsMoved) {
  // Compares the member's session rows for his club with the number in the club calendar. None at
  // all is repaired silently; any other difference is repaired with the user's consent, and either
  // answer is logged.
  TMainWindowRoutines* main = FormMain();
  if (FFormPrimaryClubName.empty() || main == nullptr) return;
  const std::string status = tblPerson->FieldByName("Status")->AsString();
  // A new record passes whatever its status. A saved one needs one of these three, so a graduated
  // member with no session rows does not get a set created.
  if (!FNewRecord && status != "Active" && status != "Inactive" && status != "Visitor") return;
  const std::string year = CurrentClubYear();
  const std::string club = FFormPrimaryClubName;
  const int32_t expected = TClubCalendarRoutines::GetNumberOfSessionsByClubYearForClub(year, club);
  int32_t actual = GetPersonSessionCount(FFormPerson_ID, club);
  const std::string who = FFilingName + "  Person_ID: " + IntToStr(FFormPerson_ID);
  if (actual == 0) {
    // The panel is widened for the message and messages are processed once so that it is painted
    // before the long call. Clicks arriving here cannot start a second save, as FSaving is set.
    StatusBar->Panels(0)->SetWidth(250);
    StatusBar->Panels(0)->SetText("Creating session records... please wait");
    Application->ProcessMessages();
    main->CreateSessionPointRecords(FFormPerson_ID, club, FFormMemberType);
    ReopenSessions();
    StatusBar->Panels(0)->SetWidth(44);
    StatusBar->Panels(0)->SetText("");
    actual = GetPersonSessionCount(FFormPerson_ID, club);
    return;
  }
  // For a new record, or one whose rows were just moved to another club's calendar, a differing
  // count is not treated as damage.
  if (FNewRecord || SessionsMoved) return;
  const std::string head = "Warning! This member has " + IntToStr(actual) +
                           " club session records. The correct number of session records for the current club year "
                           "is " +
                           IntToStr(expected) + ".\r\r";
  // With 30 expected, 28 rows lead here and 32 lead to the branch below; exactly 30 passes without
  // a word.
  if (actual < expected) {
    if (AskYesNo(head +
                     "Do you want the system to recreate the missing records?\r\rNote: You may want to answer \"No\" "
                     "the first time you see this message and examine the records on the Attendance tab of the Member "
                     "form to confirm that only records related to future club weeks are missing. If this is the "
                     "case, the missing records may be recreated with no concern about data integrity. Otherwise, "
                     "please contact tech support about this issue because club session records really should not be "
                     "missing unless you have intentionally deleted them.",
                 TMsgDlgType::Warning)) {
      main->CreateSessionPointRecords(FFormPerson_ID, club, FFormMemberType);
      // The create call reports the weeks through this field of the main window, so it is copied
      // right after the call, before another call can change it.
      const std::string weeks = main->MissingClubSessionWeeks;
      ReopenSessions();
      ShowErrorMessage("The following week(s) were recreated for " + FFilingName + ": " + weeks);
      WriteErrorLog("FormMember: Person_Session record count mismatch for " + who +
                    "  Action: Fixed missing week(s): " + weeks);
    } else {
      WriteErrorLog("FormMember: Person_Session records were missing for " + who + "  Action: Ignored");
    }
  } else if (actual > expected) {
    if (AskYesNo(head +
                     "Do you want the system to delete all session records for this club year and then recreate a "
                     "new set of records?\r\rNote: You should answer \"No\" the first time you see this message and "
                     "examine the records on the Attendance tab of the Member form to see if there has been any "
                     "attendance or other data collected. If so, you will need to re-enter this data. (Handbook "
                     "sections are unaffected, only the weekly categories such as Attendance, Uniform, Bible, Book, "
                     "etc are affected.) If there IS data you will need to re-enter, size the Member form large "
                     "enough to see all of it and then do a screen print so you will have something to refer to. You "
                     "can press Alt+PrtScrn to copy the screen into memory and then open Wordpad or MS Word and press "
                     "Ctrl+V to paste the image.\r\rYou can manually delete the Attendance (aka session or calendar) "
                     "records by using the option from the right-click popup menu.\r\rYou should rarely see this "
                     "message. If this happens frequently, contact tech support.",
                 TMsgDlgType::Warning)) {
      // The surplus rows cannot be told from the proper ones by count, so the year's rows are
      // deleted and the set is built from nothing.
      TRavirQuery("delete from Person_Session where Person_ID = :vPerson_ID and Club_Year = :vClub_Year")
          .Int("vPerson_ID", FFormPerson_ID)
          .Str("vClub_Year", year)
          .Exec();
      main->CreateSessionPointRecords(FFormPerson_ID, club, FFormMemberType);
      const std::string weeks = main->MissingClubSessionWeeks;
      ReopenSessions();
      ShowErrorMessage("A new set of session records were recreated for " + FFilingName);
      WriteErrorLog("FormMember: Person_Session record count mismatch for " + who +
                    "  Action: Fixed missing week(s): " + weeks);
    } else {
      WriteErrorLog("FormMember: Too many Person_Session records existed for " + who + "  Action: Ignored");
    }
  }
}

// ---- LIT -----------------------------------------------------------------------------

void TFormMember::ApplyLITChanges() {
  // Compares the LIT value and club with those held at the last save. From not "Yes" to "Yes"
  // creates the records, from "Yes" to anything else removes them, and a different club under a
  // lasting "Yes" moves or replaces them. The value is tested first, so ticking the box and
  // choosing a club together counts as one start.
  TMainWindowRoutines* main = FormMain();
  const std::string year = CurrentClubYear();
  const std::string now = tblPerson->FieldByName("LIT")->AsString();
  const std::string oldClub = FLITClubNameBeforeEdit;
  const std::string newClub = cxComboBoxLITClubName->Text();
  // Undoes a declined change. The posts of step 6 have already stored the new value, so "Yes" has
  // to be written and posted again, and the combo box returns to the old club.
  const auto keepLIT = [&] {
    EditPerson();
    tblPerson->FieldByName("LIT")->SetAsString("Yes");
    tblPerson->Post();
    SetComboText(cxComboBoxLITClubName, oldClub);
  };
  bool changed = false;
  if (FLITValueHasChanged && FLITStartingValue != "Yes" && now == "Yes") {
    CreateLITRoleSessionServiceRecords(newClub);
    changed = true;
  } else if (FLITValueHasChanged && FLITStartingValue == "Yes" && now != "Yes") {
    // No session rows exist for the old LIT club, so the role and service record are removed
    // without asking.
    if (GetPersonSessionCount(FFormPerson_ID, oldClub) < 1) {
      if (main != nullptr) {
        main->DeleteLITRole(FFormPerson_ID, year);
        main->DeleteLITLeaderService(FFormPerson_ID, year, oldClub);
      }
      SetComboText(cxComboBoxLITClubName, "");
    } else {
      std::string question =
          "This member was serving as an LIT, however the LIT checkbox has been cleared. Do you want to delete the LIT "
          "Club session records for this member for this club year and remove any related Leader Service record?";
      // The recommendation is added when attendance was recorded between the club's first and last
      // date of the year; rows without attendance bring the plain question.
      if (main != nullptr &&
          main->GetAttendanceCountByPersonAndClubFromTo(
              FFormPerson_ID, oldClub, TClubCalendarRoutines::GetFirstDateInClubYearForClub(year, oldClub),
              TClubCalendarRoutines::GetLastDateInClubYearForClub(year, oldClub)) > 0)
        question +=
            "\r\rRecommendation: This LIT's attendance has been recorded for one or more weeks in their LIT Club. If "
            "you want to keep that information, you should answer \"No\" because deleting the session records will "
            "affect leader attendance counts for prior club dates.";
      if (AskYesNo(question)) {
        DeleteLITRoleSessionServiceRecords();
        SetComboText(cxComboBoxLITClubName, "");
      } else {
        keepLIT();
      }
    }
    // Set after a declined removal as well, so the lookups and tables are reread in both cases.
    changed = true;
  } else if (FLITClubNameHasChanged && now == "Yes") {
    // The box was already ticked but no club was known, so there are no former records to move and
    // the set is created.
    if (oldClub.empty()) {
      CreateLITRoleSessionServiceRecords(newClub);
    } else if (oldClub != newClub) {
      if (GetPersonSessionCount(FFormPerson_ID, oldClub) < 1) {
        if (main != nullptr) main->UpdateLITRoleSessionServiceRecords(FFormPerson_ID, oldClub, newClub);
        CreateLITRoleSessionServiceRecords(newClub);
      } else if (TClubCalendarRoutines::GetClubMeetingDayInYear(oldClub, year) !=
                 TClubCalendarRoutines::GetClubMeetingDayInYear(newClub, year)) {
        const auto quoted = [](const std::string& s) { return QuotedSqlText(s); };
        // Session rows are tied to dates, and those of another weekday do not fit the new club.
        // The old set can therefore not be renamed and has to be replaced, which costs its
        // attendance; hence the question.
        if (AskYesNo("You have changed the LIT Club Assignment from \"" + quoted(oldClub) + "\" to \"" +
                     quoted(newClub) + "\".\r\rSince the " + quoted(newClub) +
                     " club meets on a different day of the week, a new set of attendance records need to be created "
                     "so you can track this LIT clubber's attendance in that club. However, the former set of club "
                     "attendance records for " +
                     quoted(oldClub) +
                     " will be deleted because the system only allows one LIT club assignment.\r\rAre you sure you "
                     "want to do this?\r\rNote: If you want a hard-copy of the LIT club attendance records for " +
                     quoted(oldClub) +
                     ", answer \"No\" for now and then go to the Attendance tab of the Member form, apply a filter to "
                     "show only the LIT Club session records, and then print the grid.\r\rThe Leader-in-Training "
                     "Service record for this year will be updated to reflect the new LIT Club Name.")) {
          // Deleting comes first: that call is given the person but no club, so nothing in it
          // could tell a new set from the old one.
          DeleteLITRoleSessionServiceRecords();
          CreateLITRoleSessionServiceRecords(newClub);
        } else {
          keepLIT();
        }
      } else {
        // Both clubs meet on the same weekday, so the rows keep their use and are renamed in
        // place. Nothing is lost, and the user is informed rather than asked.
        ShowInformationMessage("This member was serving as an LIT in " + oldClub +
                               ", however the LIT Club Name has been changed to " + newClub +
                               ". \r\rAll LIT session records will be updated to the new club assignment.\r\rNote: "
                               "The Leader Service record will be updated to the new LIT Club Name.");
        const TDateTime first = TClubCalendarRoutines::GetFirstDateInClubYearForClub(year, newClub);
        // Role, sessions and service record are moved one after the other so that the three name
        // the same LIT club.
        MoveRoleToClub(FFormPerson_ID, "Leader-in-Training", oldClub, newClub);
        MovePersonSessionsToClub(FFormPerson_ID, oldClub, newClub, first);
        MoveLeaderServiceToClub(FFormPerson_ID, "Leader-in-Training", oldClub, newClub, first);
      }
    }
    changed = true;
  }
  // Cleared in each case, including a declined one, so the same change is not handled twice.
  FLITValueHasChanged = FLITClubNameHasChanged = false;
  if (changed) {
    // The records were changed outside the window's tables, so whatever is open is read again;
    // closed tables are left closed.
    OpenLeaderLookup(true);
    if (tblRole->Active()) tblRole->Refresh();
    ReopenSessions();
    if (tblLeader_Service->Active()) tblLeader_Service->Refresh();
    if (FormManager() != nullptr) FormManager()->RefreshAList(5);
  }
}

void TFormMember::CreateLITRoleSessionServiceRecords(const std::string& aLITClub) {
  // For a clubber with the box ticked, CheckRequiredFields has already stopped the save on a blank
  // club; this test covers the remaining ways in.
  if (aLITClub.empty()) return;
  if (TMainWindowRoutines* main = FormMain()) main->CreateLITRoleSessionServiceRecords(tblRole, aLITClub);
}

void TFormMember::DeleteLITRoleSessionServiceRecords() {
  if (TMainWindowRoutines* main = FormMain()) main->DeleteLITRoleSessionServiceRecords(FFormPerson_ID);
}

// ---- status, team, lists, dues ------------------------------------------------------------

void TFormMember::ApplyStatusChange() {
  // Carries the new status into the session and book rows, then raises two flags for later steps:
  // RefreshListsAfterSave recomputes the household's status and step 20 refreshes the check-in
  // list.
  const std::string status = tblPerson->FieldByName("Status")->AsString();
  SetPersonSessionAndBookStatus(FFormPerson_ID, status);
  FNeedToRefreshCheckInList = FNeedToSetHouseholdStatus = true;
  ReopenSessions();
  if (FFormMemberType == "Leader") OpenLeaderLookup(true);
  if (status == "Graduated" || status == "Archived") {
    // The general posts are already over, so this change needs its own edit and post.
    EditPerson();
    tblPerson->FieldByName("Grade")->SetAsString("");
    tblPerson->Post();
  }
  if (FFormMemberType == "Leader" && status == "Active" && FormMain() != nullptr)
    FormMain()->UpdateLeaderServiceRecord(FFormPerson_ID);
  FStatusHasChanged = false;
}

// Runs after the club change, so colour and name are written under the club the member has ended
// up with. Each half rewrites the rows for the club and those from the current club date on, then
// takes the written value as its new baseline.
void TFormMember::ApplyTeamChanges() {
  const TDateTime today = CurrentClubDate();
  if (FFormMemberType == "Clubber" && FNeedToUpdateTeam_Color) {
    // A pending session edit is posted first, so that it cannot overwrite the new colour
    // afterwards.
    if (tblPerson_Session->Active() && IsEditMode(tblPerson_Session->State())) tblPerson_Session->Post();
    // An empty choice is stored as the word "None" instead of an empty text.
    const std::string colour = cxImageComboBoxTeamColor->Text().empty() ? "None" : cxImageComboBoxTeamColor->Text();
    SetPersonTeamColor(FFormPerson_ID, FFormPrimaryClubName, colour);
    SetPersonSessionTeamColorForFuture(FFormPerson_ID, FFormPrimaryClubName, colour, today);
    FTeamColorBeforeChange = colour;
    FNeedToUpdateTeam_Color = FNeedToAskAboutTeamColorChange = false;
    ReopenSessions();
    if (FormManager() != nullptr) FormManager()->RefreshMemberRoleData();
  }
  if (FNeedToAskAboutTeamNameChange) {
    if (tblPerson_Session->Active() && IsEditMode(tblPerson_Session->State())) tblPerson_Session->Post();
    const std::string team = cxComboBoxTeamName->Text();
    SetPersonSessionTeamName(FFormPerson_ID, FFormPrimaryClubName, team);
    SetPersonSessionTeamNameForFuture(FFormPerson_ID, cxComboBoxClubName->Text(), team, today);
    FTeamNameBeforeChange = team;
    FNeedToAskAboutTeamNameChange = false;
    ReopenSessions();
  }
}

void TFormMember::RefreshListsAfterSave() {
  // This table belongs to the data module and is separate from the window's own tblPerson, so it
  // does not show the saved row until it is refreshed.
  ksdb::TKSDBTable& shared = *DM1()->tblPerson;
  if (shared.Active()) shared.Refresh();
  TFormManager* manager = FormManager();
  if (manager != nullptr) {
    manager->RefreshAList(FFormMemberType == "Clubber" ? 8 : 9, true);
    manager->RefreshMembersOf(FFormHousehold_ID);
  }
  if (FNeedToSetHouseholdStatus) {
    // Waits until the person is posted, because the household's status depends on the statuses of
    // its members. The household table is then refreshed to show the value written outside it.
    SetHouseholdStatus(FFormHousehold_ID);
    if (manager != nullptr) manager->RefreshAList(10);
    tblHousehold->Refresh();
    FNeedToSetHouseholdStatus = false;
  }
  if (manager != nullptr) {
    manager->RefreshHouseholdListWithID(FFormHousehold_ID);
    manager->RefreshRegistrationForm();
  }
}

// The conditions run from the option down to the query, so most saves leave before the Fee table
// is read. A fee needs collected dues, a clubber with a current registration, an amount above zero
// and no dues fee yet for the relevant club year.
void TFormMember::CreateDuesFeeWhenDue() {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr || !OptionRow().FieldByName("DuesAreCollected")->AsBoolean()) return;
  if (FFormMemberType != "Clubber" || tblPerson->FieldByName("Registration_Current")->AsString() != "Yes") return;
  // Currency() is zero, so a club without annual dues does not produce an empty fee.
  if (TDuesEngine::GetAnnualDuesAmt(FFormPrimaryClubName, FRelevantClubYear) <= Currency()) return;
  TRavirQuery fee(
      "select Fee_ID from Fee where Person_ID = :vPerson_ID and For_Dues = True and Club_Year = :vClub_Year");
  fee.Int("vPerson_ID", FFormPerson_ID).Str("vClub_Year", FRelevantClubYear);
  // One dues fee per person and club year is enough: the first save creates it, and a second save
  // finds one row and returns.
  if (fee.RowCount() > 0) return;
  main->CreateFeeForAnnualDues(FFormHousehold_ID, FFormPerson_ID, FFormPrimaryClubName, "Default");
  if (FormManager() != nullptr) FormManager()->RefreshAList(3);
  // Computed after the fee exists, so the balance includes it.
  FPersonDuesBalance = TDuesEngine::GetPersonBalanceForDues(FFormPerson_ID);
  FNeedToRefreshCheckInList = true;
}

// Returns false in one case: the name is taken and the user accepts a new one. A "No" lets the
// save finish with the duplicate name.
bool TFormMember::HouseholdFilingNameIsUnique() {
  if (FWarningAboutUniqueFilingNameHasBeenShown) return true;
  const std::string name = tblHousehold->FieldByName("Filing_Name")->AsString();
  if (IsFilingNameOfHousehold(FFormHousehold_ID, name)) return true;
  // Set before the question, so it is put once whatever the answer, and the save that follows a
  // correction passes straight through.
  FWarningAboutUniqueFilingNameHasBeenShown = true;
  if (!AskYesNo("There is another Household with a Filing Name of \"" + name +
                "\".\r\rHousehold Filing Names should be unique so that you can be certain you are selecting the "
                "correct household when posting payments, running reports or performing other tasks. \r\rWill you "
                "permit KSdb to rederive the Household Filing Name and fix this for you?"))
    return true;
  ShowMainTabAndFocus(cxDBTextEditHHFilingName);
  EditHousehold();
  tblHousehold->FieldByName("Filing_Name")->SetAsString(BuildHouseholdFilingName(FFormHousehold_ID));
  // The new name is left unposted for the user to see. The raised flag makes the next SaveAll go
  // through its posts, which store it.
  FNeedToSave = true;
  return false;
}

// ---- training -----------------------------------------------------------------------

void TFormMember::CheckAutoAddLeaderTrainingRecords() {
  try {
    // Leaves early when no training is marked for automatic adding, before the club's base club is
    // looked up.
    if (TRavirQuery("select Description from Gen_Training where AutoAdd = True").RowCount() == 0) return;
    // Trainings are kept per base club, so the member's own club name is translated first. Those
    // marked 'Ravir' are taken whatever the base club is.
    const std::string base = GetBaseClubOfClubName(CurrentClubYear(), FFormPrimaryClubName);
    TRavirQuery trainings(
        "select * from Gen_Training where AutoAdd = True and (Base_Club = 'Ravir' or Base_Club = :vBase_Club)");
    trainings.Str("vBase_Club", base);
    for (ksdb::TKSDBQuery& t = trainings.Open(); !t.Eof(); t.Next()) {
      const std::string description = t.FieldByName("Description")->AsString();
      TRavirQuery have("select count(*) from Leader_Training where Person_ID = :vPerson_ID and Description = :vDesc");
      // The description serves as the key, so repeated saves add nothing: with two matching
      // trainings and one already on record, a single row is inserted. Renaming a training makes
      // it count as a new one.
      if (have.Int("vPerson_ID", FFormPerson_ID).Str("vDesc", description).IntScalar() > 0) continue;
      // The time and user parameters each appear twice in the statement and are bound once, so
      // Created and Modified start out equal.
      TRavirQuery(
          "insert into Leader_Training (Person_ID, Description, Required, Created, Created_By, Modified, Modified_By) "
          "values (:vPerson_ID, :vDesc, :vRequired, :vNow, :vUser, :vNow, :vUser)")
          .Int("vPerson_ID", FFormPerson_ID)
          .Str("vDesc", description)
          .Str("vRequired", t.FieldByName("Required")->AsString())
          .Stamp("vNow", UiNow())
          .Int("vUser", CurrentUserID())
          .Exec();
    }
    if (FormManager() != nullptr) FormManager()->RefreshAList(6);
  } catch (const std::exception& e) {
    // Caught here so that a failure over training rows is logged and the rest of the save goes on;
    // rows inserted before it are not taken back here.
    WriteErrorLog(std::string("FormMember.CheckAutoAddLeaderTrainingRecords: ") + e.what());
  }
}

}  // namespace ks
