/*
 * Lets the user pick a member and a club year, then hands both to the main window's
 * RecalculatePointsOfYear and reports its progress in a log. The lists are filled when the dialog
 * shows; a hidden caller skips that step and sets the public fields instead. FRunning marks a run
 * in progress, during which the Close button, a close of the window or a modal result only raises
 * the shared flag RecalculationCancelRequested. EndRun undoes this state after success,
 * cancellation and failure alike.
 */
#include "app/programme/recalculate_points_dialog.h"

#include <exception>
#include <map>

#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/main/session_points.h"
#include "engine/access/query.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/runtime/sysutils.h"

namespace ks {

TFormRecalculateTotalPointsDlg::TFormRecalculateTotalPointsDlg(TComponent* Owner)
    : TFormRecalculateTotalPointsDlgLayout(Owner) {}

// Keeps FMemberIDs in step with the list items: entry 0 is -1 for all members, and names[i]
// belongs to FMemberIDs[i + 1]. Anything added to one must be added to the other at the same
// place.
void TFormRecalculateTotalPointsDlg::FillMembers() {
  cbMember->Items.Clear();
  FMemberIDs.clear();
  cbMember->Items.Add("(All Members)");
  FMemberIDs.push_back(-1);
  TRavirQuery q(
      "select Person_ID, Filing_Name from Person where Status = :vActive or Status = :vVisitor "
      "order by Filing_Name");
  q.Str("vActive", "Active").Str("vVisitor", "Visitor");
  ksdb::TKSDBQuery& r = q.Open();
  std::vector<std::string> names;
  for (; !r.Eof(); r.Next()) {
    names.push_back(r.FieldByName("Filing_Name")->AsString());
    FMemberIDs.push_back(r.FieldByName("Person_ID")->AsInteger());
  }
  r.Close();
  // A list item is told by its text: members sharing a filing name show
  // their number after it, so that the one picked is the one recalculated.
  std::map<std::string, int> uses;
  // Names are counted before any item is added, so that the first of two equal names gets its
  // number as well: members 12 and 57 with one filing name end in "(#12)" and "(#57)".
  for (const std::string& name : names) ++uses[name];
  for (size_t i = 0; i < names.size(); ++i)
    cbMember->Items.Add(uses[names[i]] > 1 ? names[i] + " (#" + IntToStr(FMemberIDs[i + 1]) + ")" : names[i]);
  // A member set before the dialog showed stays chosen.
  int index = 0;
  for (size_t i = 1; i < FMemberIDs.size(); ++i)
    if (FMemberIDs[i] == FFormPerson_ID) index = static_cast<int>(i);
  cbMember->SetItemIndex(index);
  // A preset member who is not in the list falls back to index 0, and so to -1 for all members.
  FFormPerson_ID = FMemberIDs[index];
}

// Copies the years from the main window's own combo box, found by its component name; if a link in
// that chain is missing the copy is skipped. The current year is added when the list lacks it, so
// it can still be chosen.
void TFormRecalculateTotalPointsDlg::FillClubYears() {
  cbClubYear->Items.Clear();
  if (IMainWindowShell* shell = MainWindowShell())
    if (TForm* main = shell->ShellForm())
      if (auto* years = dynamic_cast<TComboBox*>(main->FindComponent("cxComboBoxCurrentClubYear")))
        for (int i = 0; i < years->Items.Count(); ++i) cbClubYear->Items.Add(years->Items[i]);
  const std::string current = CurrentClubYear();
  int index = cbClubYear->Items.IndexOf(current);
  if (index < 0 && !current.empty()) index = cbClubYear->Items.Add(current);
  cbClubYear->SetItemIndex(index);
}

void TFormRecalculateTotalPointsDlg::FormShow(TPersistent*) {
  FillMembers();
  FillClubYears();
  // Switched off after the lists are filled, so that a change event from the filling cannot leave
  // it on. Choosing a member or a year turns it on.
  btnRun->SetEnabled(false);
  if (cbMember->CanFocus()) cbMember->SetFocus();
}

// The dialog is freed once it closes, so a caller must not use its pointer afterwards.
void TFormRecalculateTotalPointsDlg::FormClose(TPersistent*, TCloseAction& Action) { Action = TCloseAction::caFree; }

void TFormRecalculateTotalPointsDlg::FormCloseQuery(TPersistent*, bool& CanClose) {
  // The run reads the cancel flag after each row and asks there.
  if (FRunning) {
    RecalculationCancelRequested = true;
    CanClose = false;
  }
}

// An index outside the list gives -1, which means all members.
void TFormRecalculateTotalPointsDlg::cbMemberChange(TPersistent*) {
  const int i = cbMember->ItemIndex();
  FFormPerson_ID = i >= 0 && i < static_cast<int>(FMemberIDs.size()) ? FMemberIDs[i] : -1;
  btnRun->SetEnabled(!FRunning);
}

void TFormRecalculateTotalPointsDlg::cbClubYearChange(TPersistent*) { btnRun->SetEnabled(!FRunning); }

// The button stays off after a completed run until a choice changes; only a cancelled run turns it
// back on.
void TFormRecalculateTotalPointsDlg::btnRunClick(TPersistent*) {
  btnRun->SetEnabled(false);
  RunRecalculation(ProgressBar1);
}

void TFormRecalculateTotalPointsDlg::btnCloseClick(TPersistent*) {
  if (FRunning) RecalculationCancelRequested = true;
}

// Lines are taken as a copy, so the whole list has to be set again for the new line to show.
void TFormRecalculateTotalPointsDlg::AddLog(const std::string& aLine) {
  TStringList lines = cxMemo1->Lines();
  lines.Add(aLine);
  cxMemo1->SetLines(lines);
}

// aProgressBar must not be null here; RunRecalculation has already put the dialog's own bar in its
// place. The cancel flag is lowered so that an old request does not stop the next run.
void TFormRecalculateTotalPointsDlg::EndRun(TProgressBar* aProgressBar) {
  FRunning = false;
  aProgressBar->SetPosition(0);
  btnClose->SetCaption("Close");
  btnClose->ModalResult = mrCancel;
  RecalculationCancelRequested = false;
  lblStatus->SetVisible(false);
}

void TFormRecalculateTotalPointsDlg::RunRecalculation(TProgressBar* aProgressBar) {
  TProgressBar* bar = aProgressBar != nullptr ? aProgressBar : ProgressBar1;
  TMainWindowRoutines* main = FormMain();
  // Leaves before any state changes, so there is nothing to undo.
  if (main == nullptr) return;
  TCursorGuard hourglass;
  FRunning = true;
  btnClose->SetCaption("Cancel");
  // With mrNone a click on the button, now "Cancel", does not close the dialog; btnCloseClick
  // raises the cancel flag instead.
  btnClose->ModalResult = mrNone;
  bar->SetPosition(0);
  AddLog(
      "Now calculating the Total Points earned for each club week based on all attendance categories and completed "
      "handbooks sections.");
  AddLog("");
  lblStatus->SetCaption("Now recalculating all session records, please wait...");
  lblStatus->SetVisible(true);
  try {
    // A hidden instance has no list filled: the current club year.
    const std::string year = cbClubYear->ItemIndex() >= 0 ? cbClubYear->Text() : CurrentClubYear();
    const TRecalculationEnd end = main->RecalculatePointsOfYear(
        year, FFormPerson_ID, bar, [this](const std::string& aLine) { AddLog(aLine); }, true, [this] {
          // A close of the modal window during the run only asks to cancel.
          if (ModalResult() != mrNone) {
            SetModalResult(mrNone);
            RecalculationCancelRequested = true;
          }
        });
    if (end == TRecalculationEnd::Cancelled) {
      btnRun->SetEnabled(true);
      AddLog("Recalculation terminated as requested.");
    } else if (FOpenedByAnotherProcess) {
      AddLog("Done.");
    } else {
      AddLog(
          "Done.  Click Refresh on the Clubber List, the Check-in List, and any open Member records after exiting "
          "this dialog.");
    }
    // The dialog is made idle before the lists are refreshed, and the refresh also follows a
    // cancelled run, since rows may have been recalculated by then.
    EndRun(bar);
    if (FormManager() != nullptr) {
      FormManager()->RefreshAList(11);
      FormManager()->RefreshMemberAttendanceData();
    }
  } catch (const std::exception& e) {
    // EndRun comes before the message, so the dialog is already idle while the error is shown.
    EndRun(bar);
    WriteErrorLog(std::string("FormRecalculateTotalPointsDlg.RunRecalculation: ") + e.what());
    ShowErrorMessage(e.what());
  }
}

// Ties the dialog's class name to its factory, so that the form manager can create it by that
// name.
void RegisterRecalculateTotalPointsDialog() {
  TFormManager::RegisterDialogClass(RecalculateTotalPointsDialogClass, [](TComponent* Owner) -> TForm* {
    return MakeForm<TFormRecalculateTotalPointsDlg>(Owner);
  });
}

}  // namespace ks
