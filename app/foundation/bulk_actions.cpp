/*
 * Applies one change to each member whose row is selected in a list's grid, then reloads the lists
 * that show it. The setting routines fill a TSetting with a question, a label and an action;
 * RunSetting confirms, makes each member's row current, passes over locked members and runs the
 * action. Deletion and registration loop by themselves over the same SelectedPersons ids. The grid
 * supplies the ids while names, club and status come from the dataset's current row, so a Locate
 * has to come before a member's texts are read.
 */
#include "app/foundation/bulk_actions.h"

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/member_delete_dialog.h"
#include "app/foundation/messages.h"
#include "app/foundation/register_and_pay_dialog.h"
#include "app/foundation/select_team_name_dialog.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "engine/access/table.h"
#include "platform/data/dataset.h"
#include "platform/data/fields.h"
#include "platform/grid/grid.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"

namespace ks {

namespace {

// These numbers go straight to TFormManager::RefreshAList and have to agree with the list numbers
// it knows.
constexpr int kClubbersList = 8, kLeadersList = 9, kHouseholdsList = 10, kCheckInList = 11;

// Throws instead of giving null, so callers use the reference unchecked. The deletion and the
// registration both call it before they change the first member.
IMainWindowServices& Main() {
  IMainWindowServices* main = MainWindowServices();
  if (main == nullptr) throw ENotAvailableInThisVersion("The main window is not available.");
  return *main;
}

void RefreshLists(std::initializer_list<int> aLists) {
  if (TFormManager* manager = FormManager())
    for (int list : aLists) manager->RefreshAList(list);
}

// The main window's progress display over the loop, ended on every exit.
class TProgress {
 public:
  // The shell is looked up once; without one the steps and the clean-up skip the display and the
  // loop still runs.
  explicit TProgress(int aCount) : FShell(MainWindowShell()) {
    if (FShell != nullptr) FShell->LongProcessPrepare(nullptr, aCount);
  }
  ~TProgress() {
    if (FShell != nullptr) FShell->LongProcessCleanup(nullptr);
  }
  // Message handlers can run here in the middle of a caller's loop. The loops walk ids copied
  // beforehand, so a selection changed by a handler does not alter which members are handled.
  void Step() {
    if (FShell != nullptr) FShell->LongProcessProgress();
    // Between members no transaction is open: messages may go through.
    if (Application != nullptr) Application->ProcessMessages();
  }

 private:
  IMainWindowShell* FShell;
};

bool IsCheckInList(TDataSet* aDataSet) { return aDataSet->Name() == "tblCheckIn"; }

// A missing field and a null one both give empty text, so a caller cannot tell them apart.
std::string TextOf(TDataSet* aDataSet, const char* aName) {
  TField* f = aDataSet->FindField(aName);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}

// Reads the grid's own data, which leaves the dataset's current row where it is. An empty cell
// gives 0; a grid without the column is an error.
int32_t PersonOfRecord(TGridView* aView, int aRecord) {
  const TGridColumn* key = aView->ColumnByFieldName("Person_ID");
  if (key == nullptr) throw Exception("The list has no Person_ID column");
  const Variant v = aView->DataController().Value(aRecord, key);
  return v.IsNull() || v.IsClear() ? 0 : v.AsInteger();
}

// A copy of the ids taken before the loop: rows may vanish or be reloaded while members are
// changed, and record numbers would then no longer fit.
std::vector<int32_t> SelectedPersons(TGridView* aView) {
  std::vector<int32_t> ids;
  for (int record : aView->SelectedRecords()) ids.push_back(PersonOfRecord(aView, record));
  return ids;
}

// The name a list shows for its current row.
std::string RowName(TDataSet* aDataSet, bool aMailingNameAlways) {
  // The check-in list joins two fields with a space: "Ann" and "Lee" give "Ann Lee". With
  // aMailingNameAlways set, Mailing_Name is read there too.
  if (IsCheckInList(aDataSet) && !aMailingNameAlways)
    return TextOf(aDataSet, "vPreferred_Name") + " " + TextOf(aDataSet, "vLast_Name");
  return TextOf(aDataSet, "Mailing_Name");
}

// Uses the row's own Member_Type where the list has that field, and looks the person up only where
// it does not.
bool CurrentRowIsClubber(TDataSet* aDataSet) {
  if (aDataSet->FindField("Member_Type") != nullptr) return TextOf(aDataSet, "Member_Type") == "Clubber";
  TField* person = aDataSet->FindField("Person_ID");
  return person != nullptr && !person->IsNull() && GetPersonMemberType(person->AsInteger()) == "Clubber";
}

// Decided by the current row alone; whatever is not "Clubber", empty text included, counts as the
// leaders list.
int MemberList(TDataSet* aDataSet) { return CurrentRowIsClubber(aDataSet) ? kClubbersList : kLeadersList; }

// Only an edit is posted; a dataset in another state, such as browsing or inserting, is left as it
// is.
void PostWhenEditing(TDataSet* aDataSet) {
  if (aDataSet->State() == dsEdit) aDataSet->Post();
}

// What one setting routine asks and does.
struct TSetting {
  // The question for count rows (2 or more).
  std::function<std::string(int)> Question;
  // <what> of the lock warning; the team name's warning is worded apart.
  std::string What;
  bool TeamNameWarning = false;
  bool MailingNameAlways = false;
  // The change of one member (aName as the list shows it); false skips it.
  std::function<void(int32_t aPerson, const std::string& aName)> Action;
};

// The common frame: the question, the loop in selection order with the
// lock check, the selection cleared; false when the user said No.
bool RunSetting(TGridView* aView, TDataSet* aDataSet, const TSetting& aSetting) {
  // With nothing selected the focused row becomes the selection; a negative FocusedRow means there
  // is no such row.
  if (aView->SelectedRowCount() == 0 && aView->FocusedRow() >= 0) aView->SelectRow(aView->FocusedRow(), false);
  const int count = aView->SelectedRowCount();
  // A single member is changed without a question.
  if (count != 1 && !AskYesNo(aSetting.Question(count))) return false;
  {
    TCursorGuard hourglass;
    TProgress progress(count);
    for (int32_t person : SelectedPersons(aView)) {
      // Makes the member's row current, which RowName and the actions rely on. A member the
      // dataset does not hold is passed over silently, but still counts as a step so that the
      // progress reaches count.
      if (!aDataSet->Locate("Person_ID", Variant(person), {})) {
        progress.Step();
        continue;
      }
      const std::string name = RowName(aDataSet, aSetting.MailingNameAlways);
      // The lock is tested for each member just before the change, and a warning does not stop the
      // loop.
      if (PersonIsLocked(person)) {
        ShowWarningMessage(aSetting.TeamNameWarning
                               ? name + " is currently checked out so you cannot change the Team Name at this time."
                               : name + " is currently checked out, so you cannot change the " + aSetting.What +
                                     " at this time.");
      } else {
        aSetting.Action(person, name);
      }
      progress.Step();
    }
  }
  // A single row stays selected, so the user can go on working with that member.
  if (count > 1) aView->ClearSelection();
  // True means the loop ran, even if every member was locked or not found; callers then refresh
  // their lists all the same.
  return true;
}

// "Set the <what> for both ..." and its two longer forms.
std::function<std::string(int)> SetQuestion(const std::string& aWhat, const std::string& aValue,
                                            const std::string& aNote = {}) {
  // Captures by copy because the returned function outlives this call's parameters.
  return [=](int n) {
    std::string q;
    // The wording grows with the count: 2 gives "both", 12 still gives "Are you sure", and 13 is
    // the first to give "Wait!".
    if (n == 2) {
      q = "Set the " + aWhat + " for both of the selected members to " + aValue + "?";
    } else if (n <= 12) {
      q = "Are you sure you want to set the " + aWhat + " for all " + IntToStr(n) + " members to " + aValue + "?";
    } else {
      q = "Wait! Are you SURE you want to set the " + aWhat + " for all " + IntToStr(n) + " members to " + aValue +
          "?";
    }
    if (!aNote.empty()) q += std::string(LineBreak) + LineBreak + aNote;
    return q;
  };
}

// The sessions before the current club date keep their values.
std::string SessionNote(const std::string& aWhat) {
  // The date shown is the same CurrentClubDate() that the team colour and team name routines pass
  // to their ForFuture calls.
  return "Note: The " + aWhat + " is also recorded for each weekly session. To preserve historical data, the " +
         aWhat + " for sessions prior to " + DateToStr(CurrentClubDate()) +
         " will not be changed. (If you want them changed, set the Current Club Date to the first week of the "
         "Current Club Year before running this procedure.)";
}

}  // namespace

int32_t GetHouseholdIDOfSelectedMembers(TGridView* aView) {
  int32_t household = 0;
  // Keeps the first member from being compared with the starting 0, which would give -1 for any
  // real household. Households 7, 7, 9 give -1 at the third member.
  bool first = true;
  for (int32_t person : SelectedPersons(aView)) {
    const int32_t h = GetHouseholdIDOfPerson(person);
    if (!first && h != household) return -1;
    household = h;
    first = false;
  }
  return household;
}

void SetStatusOfSelectedMembers(const std::string& aNewStatus, TGridView* aView, TDataSet* aDataSet) {
  TSetting s;
  s.Question = [&](int n) {
    return n == 2 ? "Are you sure you want to change the Status of both Members to \"" + aNewStatus + "\"?"
                  : "Are you sure you want to change the Status of all " + IntToStr(n) + " Members to \"" +
                        aNewStatus + "\"?";
  };
  s.What = "Status";
  s.Action = [&](int32_t person, const std::string& name) {
    // The check-in list keeps the member's status under another field name.
    const std::string current = TextOf(aDataSet, IsCheckInList(aDataSet) ? "Person_Status" : "Status");
    // Leaving "Graduated" asks again unless the new status is "Archived"; leaving "Archived"
    // always asks. So Graduated to Archived goes through silently, while Archived to Graduated
    // asks. A No skips this member only.
    const bool leavesGraduated = current == "Graduated" && aNewStatus != "Graduated" && aNewStatus != "Archived";
    const bool leavesArchived = current == "Archived" && aNewStatus != "Archived";
    if ((leavesGraduated || leavesArchived) &&
        !AskYesNo(name + " is currently listed as \"" + current + "\"." + LineBreak +
                      "Are you sure you want to change the status to " + aNewStatus + "?",
                  TMsgDlgType::Warning))
      return;
    SetPersonStatus(person, aNewStatus);
  };
  if (!RunSetting(aView, aDataSet, s)) return;
  // A row still being edited is posted before the lists are reloaded.
  PostWhenEditing(aDataSet);
  RefreshLists({MemberList(aDataSet), kCheckInList, kHouseholdsList});
  if (TFormManager* manager = FormManager()) manager->RefreshMemberAttendanceData();
}

void SetTeamColorOfSelectedMembers(const std::string& aTeamColor, TGridView* aView, TDataSet* aDataSet) {
  TSetting s;
  s.Question = SetQuestion("Team Color", aTeamColor, SessionNote("Team Color"));
  s.What = "Team Color";
  s.Action = [&](int32_t person, const std::string&) {
    const std::string club = TextOf(aDataSet, "Club_Name");
    // Sessions from the club date on are changed only when the member's own colour was set.
    if (SetPersonTeamColor(person, club, aTeamColor))
      SetPersonSessionTeamColorForFuture(person, club, aTeamColor, CurrentClubDate());
    if (TFormManager* manager = FormManager()) manager->RefreshMemberRoleData();
  };
  if (!RunSetting(aView, aDataSet, s)) return;
  if (aDataSet->Active()) aDataSet->Refresh();
  RefreshLists({kClubbersList, kLeadersList, kCheckInList, kHouseholdsList});
  if (TFormManager* manager = FormManager()) manager->RefreshMemberAttendanceData();
}

void SetFlagOfSelectedMembers(const std::string& aFlag, TGridView* aView, TDataSet* aDataSet) {
  TSetting s;
  // An empty flag is shown as "None" in the question, but the empty text itself is what gets
  // stored.
  s.Question = SetQuestion("Flag", aFlag.empty() ? std::string("None") : aFlag);
  s.What = "Flag";
  s.Action = [&](int32_t person, const std::string&) { SetPersonFlag(person, aFlag); };
  if (!RunSetting(aView, aDataSet, s)) return;
  PostWhenEditing(aDataSet);
  RefreshLists({MemberList(aDataSet), kCheckInList});
  if (TFormManager* manager = FormManager()) manager->RefreshMemberData();
}

void SetTeamNameOfSelectedMembers(TGridView* aView, TDataSet* aDataSet) {
  std::string team;
  {
    auto* dialog = MakeForm<TFormSelectTeamNameDlg>(Application);
    const TModalResult result = dialog->ShowModal();
    // The choice is copied out before Release, and the result is tested after it, so that a
    // cancelled dialog is released too.
    team = dialog->FSelectedTeam_Name;
    dialog->Release();
    if (result != mrOk) return;
  }
  // Empty text is a valid choice that clears the name, hence its own question; with several
  // members RunSetting's question follows.
  if (team.empty() &&
      !AskYesNo("No Team Name was selected. Do you want to clear the Team Name for the selected member(s)?"))
    return;
  TSetting s;
  s.Question = SetQuestion("Team Name", "\"" + team + "\"", SessionNote("Team Name"));
  s.TeamNameWarning = true;
  s.Action = [&](int32_t person, const std::string&) {
    const std::string club = TextOf(aDataSet, "Club_Name");
    if (SetPersonSessionTeamName(person, club, team))
      SetPersonSessionTeamNameForFuture(person, club, team, CurrentClubDate());
  };
  if (!RunSetting(aView, aDataSet, s)) return;
  // The clubbers list is named besides MemberList, so it is reloaded even when the current row is
  // a leader's.
  RefreshLists({MemberList(aDataSet), kCheckInList, kClubbersList});
}

namespace {

// The training and approval routines: a leader's Yes/No value, named by
// the member's mailing name, then the leaders list and the member windows.
void SetLeaderValueOfSelectedMembers(TGridView* aView, TDataSet* aDataSet, const std::string& aWhat,
                                     const std::string& aValueText, const std::function<void(int32_t)>& aSet) {
  TSetting s;
  s.Question = SetQuestion(aWhat, aValueText);
  s.What = aWhat;
  s.MailingNameAlways = true;
  // aSet is held by reference, which holds good because RunSetting finishes before the caller's
  // function object ends.
  s.Action = [&](int32_t person, const std::string&) { aSet(person); };
  if (!RunSetting(aView, aDataSet, s)) return;
  RefreshLists({kLeadersList});
  if (TFormManager* manager = FormManager()) manager->RefreshMemberData();
}

}  // namespace

void SetTrainingCompletedOfSelectedMembers(TGridView* aView, TDataSet* aDataSet, int aCompleted) {
  // Only 1 means completed; any other number, 2 for instance, gives "Not Completed" and stores
  // false. The label carries its own quotation marks into the question and the lock warning.
  SetLeaderValueOfSelectedMembers(aView, aDataSet, "\"Training Completed\" value",
                                  aCompleted == 1 ? "Completed" : "Not Completed",
                                  [&](int32_t person) { SetPersonTrainingCompleted(person, aCompleted == 1); });
}

// Reads aApproved the same way: 1 approves, every other number withdraws the approval.
void SetApprovedOfSelectedMembers(TGridView* aView, TDataSet* aDataSet, int aApproved) {
  SetLeaderValueOfSelectedMembers(aView, aDataSet, "\"Approved for Leadership\" value",
                                  aApproved == 1 ? "Approved" : "Not Approved",
                                  [&](int32_t person) { SetPersonApproved(person, aApproved == 1); });
}

void DeleteSelectedMembers(TGridView* aView, TDataSet* aDataSet) {
  const int n = aView->SelectedRowCount();
  // Unlike the setting routines, this one never falls back on the focused row.
  if (n == 0) {
    ShowInformationMessage("Please select the members you wish to delete.");
    return;
  }
  std::string question;
  if (n == 1) {
    question = "Delete the member record for " + TextOf(aDataSet, "Mailing_Name") + "?";
  } else if (n == 2) {
    question = "Are you sure you want to delete both of the selected members?";
  } else if (n <= 6) {
    question = "Are you SURE you want to delete all " + IntToStr(n) + " members?";
  } else {
    question = "Wait! Are you SURE you want to DELETE all " + IntToStr(n) + " members?" + LineBreak + LineBreak +
               "Note: If you are working with sample data and are ready to begin entering live club data, use the "
               "utility under Admin > Database Utilities > Purge Sample Data.";
  }
  question += std::string(LineBreak) + LineBreak +
              "Note: Deleting a member deletes all member-specific data except for Fees and Adopt-a-Club Donations "
              "which are kept for historical accuracy. The household record will be deleted if this person is the "
              "only member in the household.";
  if (!AskYesNo(question, TMsgDlgType::Warning)) return;
  // Fetched outside the try block, so a missing main window ends the routine before a journal row
  // is written.
  IMainWindowServices& main = Main();
  // The journal row whose member is not settled yet, 0 for none; the handler below removes it if
  // an exception cuts in.
  int32_t journal = 0;
  {
    TProgress progress(n);
    const std::vector<int32_t> persons = SelectedPersons(aView);
    try {
      auto* dialog = MakeForm<TFormMemberDeleteDlg>(Application);
      dialog->ShowQuestionInsteadOfHeading(question);
      // The same question is put a second time in the dialog, and only mrOk starts the deletion.
      if (ShowModalAndFree(dialog) == mrOk) {
        TCursorGuard hourglass;
        for (int32_t person : persons) {
          const std::string name = GetPersonMailingName(person);
          // Logged before the deletion, while the member's name and household can still be read.
          journal = main.LogDeletedRecord("Person", "Person_ID", IntToStr(person), name, person,
                                          GetHouseholdIDOfPerson(person), 0);
          // The journal row goes with a member who stays (refused, locked or
          // rolled back): a Secondary's check-in would delete it in the
          // Primary.
          const bool deleted =
              aDataSet->Locate("Person_ID", Variant(person), {}) && main.DeletePerson(person, name, false);
          if (!deleted) main.DeleteDeletionLogRecord(journal);
          // Once settled the number is forgotten, or a failure at a later member would remove the
          // journal row of one already deleted.
          journal = 0;
          progress.Step();
        }
        RefreshLists({kClubbersList, kLeadersList, kCheckInList, kHouseholdsList});
      }
    } catch (const std::exception& e) {
      // An exception ends the whole loop; members deleted before it stay deleted and keep their
      // journal rows.
      WriteErrorLog(std::string("TFormUtils.DeleteSelectedMembers: ") + e.what());
      if (journal > 0) main.DeleteDeletionLogRecord(journal);
      if (Application != nullptr) Application->HandleException(nullptr, e);
    }
  }
  aView->ClearSelection();
}

void PostUnappliedPayment(int32_t aHouseholdID, Currency aAmount, TDateTime aDateReceived, const std::string& aType,
                          const std::string& aReference, const std::string& aPayor, const std::string& aNote) {
  // Household ids of 0 or less are refused too, which covers the 0 and -1 of
  // GetHouseholdIDOfSelectedMembers.
  if (aAmount <= Currency() || aHouseholdID <= 0) return;
  ksdb::TKSDBTable& payments = OpenShared(DM1()->tblPayment);
  payments.Append();
  payments.FieldByName("Household_ID")->SetAsInteger(aHouseholdID);
  payments.FieldByName("Amount")->SetAsCurrency(aAmount);
  // Nothing is applied yet, so both amounts start equal: a payment of 25 has 25 unapplied.
  payments.FieldByName("Unapplied_Amt")->SetAsCurrency(aAmount);
  payments.FieldByName("Date_Received")->SetAsDateTime(aDateReceived);
  // The year comes from the session, not from aDateReceived.
  payments.FieldByName("Club_Year")->SetAsString(CurrentClubYear());
  payments.FieldByName("Type")->SetAsString(aType);
  payments.FieldByName("Reference")->SetAsString(aReference);
  payments.FieldByName("Payor")->SetAsString(aPayor);
  payments.FieldByName("Note")->SetAsString(aNote);
  // Stamps the new row while it is still open, so it has to come before Post.
  StampCreatedAndModified(&payments);
  payments.Post();
}

void RegisterAndPaySelectedMembers(TGridView* aView, TDataSet* aDataSet) {
  if (aView->SelectedRowCount() == 0 && aView->FocusedRow() >= 0) aView->SelectRow(aView->FocusedRow(), false);
  auto* dialog = MakeForm<TFormRegisterAndPayDlg>(Application);
  // Gives the dialog -1 when the members belong to different households; the value is read back
  // afterwards, since the dialog may have changed it.
  dialog->FHouseholdID = GetHouseholdIDOfSelectedMembers(aView);
  const TModalResult result = dialog->ShowModal();
  const int32_t household = dialog->FHouseholdID;
  const bool post = dialog->FPostPayment;
  const Currency amount = dialog->FAmount;
  const std::string type = dialog->FPaymentType, reference = dialog->FReference, payor = dialog->FPayor,
                    note = dialog->FNote;
  dialog->Release();
  // Only mrCancel stops here; any other result goes on to register.
  if (result == mrCancel) return;
  IMainWindowServices& main = Main();
  {
    TCursorGuard hourglass;
    TProgress progress(aView->SelectedRowCount());
    for (int32_t person : SelectedPersons(aView)) {
      // A member not found in the dataset gets an empty club, just like one without an assignment.
      const std::string club =
          aDataSet->Locate("Person_ID", Variant(person), {}) ? TextOf(aDataSet, "Club_Name") : std::string();
      // The message only informs: the member is still registered below, with an empty club.
      if (club.empty()) {
        ShowInformationMessage(GetPersonMailingName(person) +
                               " has no club assignment and therefore no Fee will be created for Dues, nor will "
                               "attendance records be created at this time.");
      }
      main.UpdatePersonRegistration(person, club, "Yes", LastRegistrationDate());
      progress.Step();
    }
    // One payment for the whole selection, posted after the loop and only for a real household.
    if (post && household > 0)
      PostUnappliedPayment(household, amount, LastRegistrationDate(), type, reference, payor, note);
  }
  aView->ClearSelection();
  RefreshLists({MemberList(aDataSet), kCheckInList, kHouseholdsList});
}

}  // namespace ks
