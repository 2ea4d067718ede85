#include "app/members/people_list_seams.h"

#include <functional>

#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/member_delete_dialog.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "engine/access/query.h"
#include "platform/data/dataset.h"
#include "platform/grid/grid.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

int32_t RecordPersonID(TGridView* aView, int aRecord) {
  const TGridColumn* key = aView->ColumnByFieldName("Person_ID");
  if (key == nullptr) throw Exception("The list has no Person_ID column");
  return aView->DataController().Value(aRecord, key).AsInteger();
}

bool IsCheckInList(TDataSet* aDataSet) { return aDataSet != nullptr && aDataSet->Name() == "tblCheckIn"; }

// The member's name and status as the dataset's row shows them; false when
// the row is not in the dataset.
bool LocateMember(TDataSet* aDataSet, int32_t aPerson_ID, std::string& aName, std::string& aStatus,
                  bool aMailingNameOnly = false) {
  if (aDataSet == nullptr || !aDataSet->Locate("Person_ID", Variant(aPerson_ID), {})) return false;
  if (IsCheckInList(aDataSet) && !aMailingNameOnly) {
    aName = aDataSet->FieldByName("vPreferred_Name")->AsString() + " " + aDataSet->FieldByName("vLast_Name")->AsString();
    aStatus = aDataSet->FieldByName("Person_Status")->AsString();
  } else {
    aName = aDataSet->FieldByName("Mailing_Name")->AsString();
    aStatus = aDataSet->FieldByName("Status")->AsString();
  }
  return true;
}

void RefreshLists(std::initializer_list<int> aLists) {
  if (TFormManager* manager = FormManager())
    for (int n : aLists) manager->RefreshAList(n);
}

// 8 while the dataset's current row is a clubber, else 9.
int MemberListOf(TDataSet* aDataSet) {
  TField* type = aDataSet != nullptr && aDataSet->Active() ? aDataSet->FindField("Member_Type") : nullptr;
  return type != nullptr && type->AsString() == "Clubber" ? 8 : 9;
}

void PostWhenEditing(TDataSet* aDataSet) {
  if (aDataSet != nullptr && aDataSet->Active() &&
      (aDataSet->State() == TDataSetState::dsEdit || aDataSet->State() == TDataSetState::dsInsert))
    aDataSet->Post();
}

struct TSettingFrame {
  // The questions for 2, for 3 to 12 and for more rows.
  std::string Both, Many, Wait;
  // The warning's ending after the member's name.
  std::string Locked;
  bool MailingNameOnly = false;
  // The member's own question before the change; true goes on.
  std::function<bool(const std::string& Name, const std::string& Status)> Confirm;
  std::function<void(int32_t Person_ID, TDataSet* DataSet)> Act;
  std::function<void(TDataSet* DataSet)> Refresh;
};

std::string CountQuestion(const TSettingFrame& f, int n) {
  std::string q = n == 2 ? f.Both : n <= 12 ? f.Many : f.Wait;
  const size_t at = q.find("<n>");
  if (at != std::string::npos) q.replace(at, 3, IntToStr(n));
  return q;
}

void RunSettingFrame(TGridView* aView, TDataSet* aDataSet, const TSettingFrame& f) {
  if (aView->SelectedRowCount() == 0 && aView->FocusedRow() >= 0) aView->SelectRow(aView->FocusedRow(), false);
  const std::vector<int32_t> ids = SelectedPersonIDs(aView);
  const int count = static_cast<int>(ids.size());
  if (count != 1 && !AskYesNo(CountQuestion(f, count))) return;
  IMainWindowShell* shell = MainWindowShell();
  if (shell != nullptr) shell->LongProcessPrepare(aDataSet, count);
  for (int32_t id : ids) {
    std::string name, status;
    if (LocateMember(aDataSet, id, name, status, f.MailingNameOnly)) {
      if (PersonIsLocked(id))
        ShowWarningMessage(name + f.Locked);
      else if (!f.Confirm || f.Confirm(name, status))
        f.Act(id, aDataSet);
    }
    if (shell != nullptr) shell->LongProcessProgress();
  }
  if (count > 1) aView->ClearSelection();
  if (f.Refresh) f.Refresh(aDataSet);
  if (shell != nullptr) shell->LongProcessCleanup(aDataSet);
}

std::string SessionNote(const std::string& aWhat) {
  return "\r\rNote: The " + aWhat +
         " is also recorded for each weekly session. To preserve historical data, the " + aWhat +
         " for sessions prior to " + DateToStr(CurrentClubDate()) +
         " will not be changed. (If you want them changed, set the Current Club Date to the first week of the "
         "Current Club Year before running this procedure.)";
}

}  // namespace

std::vector<int32_t> SelectedPersonIDs(TGridView* aView) {
  std::vector<int32_t> out;
  if (aView == nullptr) return out;
  for (int record : aView->SelectedRecords()) out.push_back(RecordPersonID(aView, record));
  if (out.empty() && aView->FocusedRecord() >= 0) out.push_back(RecordPersonID(aView, aView->FocusedRecord()));
  return out;
}

std::vector<std::string> SelectedColumnTexts(TGridView* aView, const std::string& aFieldName) {
  std::vector<std::string> out;
  const TGridColumn* column = aView->ColumnByFieldName(aFieldName);
  if (column == nullptr) throw Exception("The list has no " + aFieldName + " column");
  for (int record : aView->SelectedRecords()) out.push_back(aView->DataController().Value(record, column).AsString());
  return out;
}

void ShowWindowNotAvailable(const std::string& aWhat) {
  ShowInformationMessage("The " + aWhat + " is not available in this version.");
}

void ShowMemberReport(const std::string& aReportName, const std::vector<std::string>& aFilingNames,
                      const std::string& aMemberType) {
  TForm* report = TFormManager::CreateDialog(aReportName, Application);
  if (report == nullptr) {
    ShowInformationMessage("The report \"" + aReportName + "\" is not available in this version.");
    return;
  }
  if (auto* window = dynamic_cast<IMemberReportWindow*>(report)) {
    try {
      window->SetupReport(aFilingNames, aMemberType);
    } catch (...) {
      report->Release();
      throw;
    }
  }
  ShowModalAndFree(report);
}

namespace people_list_seam {

void SetStatusOfSelectedMembers(const std::string& aStatus, TGridView* aView, TDataSet* aDataSet) {
  TSettingFrame f;
  f.Both = "Are you sure you want to change the Status of both Members to \"" + aStatus + "\"?";
  f.Many = "Are you sure you want to change the Status of all <n> Members to \"" + aStatus + "\"?";
  f.Wait = f.Many;
  f.Locked = " is currently checked out, so you cannot change the Status at this time.";
  f.Confirm = [aStatus](const std::string& name, const std::string& status) {
    const bool ask = (status == "Graduated" && aStatus != "Graduated" && aStatus != "Archived") ||
                     (status == "Archived" && aStatus != "Archived");
    return !ask || AskYesNo(name + " is currently listed as \"" + status + "\".\rAre you sure you want to change the "
                                   "status to " + aStatus + "?",
                            TMsgDlgType::Warning);
  };
  f.Act = [aStatus](int32_t id, TDataSet*) { SetPersonStatus(id, aStatus); };
  f.Refresh = [](TDataSet* ds) {
    PostWhenEditing(ds);
    RefreshLists({MemberListOf(ds), 11, 10});
    if (TFormManager* manager = FormManager()) manager->RefreshMemberAttendanceData();
  };
  RunSettingFrame(aView, aDataSet, f);
}

void SetTeamColorOfSelectedMembers(const std::string& aColor, TGridView* aView, TDataSet* aDataSet) {
  TSettingFrame f;
  const std::string note = SessionNote("Team Color");
  f.Both = "Set the Team Color for both of the selected members to " + aColor + "?" + note;
  f.Many = "Are you sure you want to set the Team Color for all <n> members to " + aColor + "?" + note;
  f.Wait = "Wait! Are you SURE you want to set the Team Color for all <n> members to " + aColor + "?" + note;
  f.Locked = " is currently checked out, so you cannot change the Team Color at this time.";
  f.Act = [aColor](int32_t id, TDataSet* ds) {
    const std::string club = ds->FieldByName("Club_Name")->AsString();
    if (SetPersonTeamColor(id, club, aColor)) SetPersonSessionTeamColorForFuture(id, club, aColor, CurrentClubDate());
    if (TFormManager* manager = FormManager()) manager->RefreshMemberRoleData();
  };
  f.Refresh = [](TDataSet* ds) {
    if (ds != nullptr && ds->Active()) ds->Refresh();
    RefreshLists({8, 9, 11, 10});
    if (TFormManager* manager = FormManager()) manager->RefreshMemberAttendanceData();
  };
  RunSettingFrame(aView, aDataSet, f);
}

void SetFlagOfSelectedMembers(const std::string& aFlag, TGridView* aView, TDataSet* aDataSet) {
  TSettingFrame f;
  const std::string shown = aFlag.empty() ? "None" : aFlag;
  f.Both = "Set the Flag for both of the selected members to " + shown + "?";
  f.Many = "Are you sure you want to set the Flag for all <n> members to " + shown + "?";
  f.Wait = "Wait! Are you SURE you want to set the Flag for all <n> members to " + shown + "?";
  f.Locked = " is currently checked out, so you cannot change the Flag at this time.";
  f.Act = [aFlag](int32_t id, TDataSet*) { SetPersonFlag(id, aFlag); };
  f.Refresh = [](TDataSet* ds) {
    PostWhenEditing(ds);
    RefreshLists({MemberListOf(ds), 11});
    if (TFormManager* manager = FormManager()) manager->RefreshMemberData();
  };
  RunSettingFrame(aView, aDataSet, f);
}

namespace {

void SetLeaderValue(const std::string& aWhat, const std::string& aValue, TGridView* aView, TDataSet* aDataSet,
                    const std::function<void(int32_t)>& Act) {
  TSettingFrame f;
  f.Both = "Set the \"" + aWhat + "\" value for both of the selected members to " + aValue + "?";
  f.Many = "Are you sure you want to set the \"" + aWhat + "\" value for all <n> members to " + aValue + "?";
  f.Wait = "Wait! Are you SURE you want to set the \"" + aWhat + "\" value for all <n> members to " + aValue + "?";
  f.Locked = " is currently checked out, so you cannot change the \"" + aWhat + "\" value at this time.";
  f.MailingNameOnly = true;
  f.Act = [Act](int32_t id, TDataSet*) { Act(id); };
  f.Refresh = [](TDataSet*) {
    RefreshLists({9});
    if (TFormManager* manager = FormManager()) manager->RefreshMemberData();
  };
  RunSettingFrame(aView, aDataSet, f);
}

}  // namespace

void SetTrainingCompletedOfSelectedMembers(TGridView* aView, TDataSet* aDataSet, int aCompleted) {
  SetLeaderValue("Training Completed", aCompleted == 1 ? "Completed" : "Not Completed", aView, aDataSet,
                 [aCompleted](int32_t id) { SetPersonTrainingCompleted(id, aCompleted == 1); });
}

void SetApprovedOfSelectedMembers(TGridView* aView, TDataSet* aDataSet, int aApproved) {
  SetLeaderValue("Approved for Leadership", aApproved == 1 ? "Approved" : "Not Approved", aView, aDataSet,
                 [aApproved](int32_t id) { SetPersonApproved(id, aApproved == 1); });
}

void SetTeamNameOfSelectedMembers(TGridView*, TDataSet*) { ShowWindowNotAvailable("team name choice"); }

void RegisterAndPaySelectedMembers(TGridView*, TDataSet*) { ShowWindowNotAvailable("register-and-pay dialog"); }

void DeleteSelectedMembers(TGridView* aView, TDataSet* aDataSet) {
  const std::vector<int32_t> ids = SelectedPersonIDs(aView);
  const int n = static_cast<int>(ids.size());
  std::string question;
  if (n == 1) {
    question = "Delete the member record for " +
               (aDataSet != nullptr && aDataSet->Active() ? aDataSet->FieldByName("Mailing_Name")->AsString()
                                                          : std::string()) +
               "?";
  } else if (n == 2) {
    question = "Are you sure you want to delete both of the selected members?";
  } else if (n <= 6) {
    question = "Are you SURE you want to delete all " + IntToStr(n) + " members?";
  } else {
    question = "Wait! Are you SURE you want to DELETE all " + IntToStr(n) +
               " members?\r\rNote: If you are working with sample data and are ready to begin entering live club "
               "data, use the utility under Admin > Database Utilities > Purge Sample Data.";
  }
  question += "\r\rNote: Deleting a member deletes all member-specific data except for Fees and Adopt-a-Club "
              "Donations which are kept for historical accuracy. The household record will be deleted if this "
              "person is the only member in the household.";
  if (!AskYesNo(question, TMsgDlgType::Warning)) return;
  IMainWindowShell* shell = MainWindowShell();
  if (shell != nullptr) shell->LongProcessPrepare(aDataSet, n);
  auto* dialog = MakeForm<TFormMemberDeleteDlg>(Application);
  dialog->ShowQuestionInsteadOfHeading(question);
  const bool ok = ShowModalAndFree(dialog) == mrOk;
  int32_t lastLog = 0;
  try {
    if (ok) {
      TMainWindowRoutines* main = FormMain();
      for (int32_t id : ids) {
        std::string name, status;
        const bool inList = LocateMember(aDataSet, id, name, status, true);
        if (!inList) name = GetPersonMailingName(id);
        // A refused deletion (a locked member) keeps no journal row.
        if (inList && main != nullptr) {
          lastLog = main->LogDeletedRecord("Person", "Person_ID", IntToStr(id), name, id, GetHouseholdIDOfPerson(id), 0);
          if (!main->DeletePerson(id, name, false)) TDeletionLog::DeleteDeletionLogRecord(lastLog);
          lastLog = 0;
        }
        if (shell != nullptr) shell->LongProcessProgress();
      }
      RefreshLists({8, 9, 11, 10});
    }
  } catch (const std::exception& e) {
    WriteErrorLog("TFormUtils.DeleteSelectedMembers: " + std::string(e.what()));
    if (lastLog != 0) TDeletionLog::DeleteDeletionLogRecord(lastLog);
    aView->ClearSelection();
    if (shell != nullptr) shell->LongProcessCleanup(aDataSet);
    throw;
  }
  aView->ClearSelection();
  if (shell != nullptr) shell->LongProcessCleanup(aDataSet);
}

}  // namespace people_list_seam

}  // namespace ks
