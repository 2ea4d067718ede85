// Windows of the tests' own over copies of program layouts (under
// tests/platform/ui/forms): the login window and the record-window ancestor
// with a small descendant.  Their handlers are the tests' (the windows'
// behaviour belongs to the program).
#pragma once

#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "test_layouts/TFormDataEntryAncestor.layout.h"
#include "test_layouts/TFormLogin.layout.h"
#include "test_layouts/TFormSampleRecord.layout.h"

namespace kstest {

// Passes itself to its layout base as a template argument and makes that base a friend, so the
// base can reach the private handlers below. Many of them only log the sender; the others do just
// enough for a test to see an effect on the controls.
class TFormLogin : public TFormLoginLayout<TFormLogin> {
  friend TFormLoginLayout;

 public:
  using TFormLoginLayout::TFormLoginLayout;

  // What the tests' handlers saw.
  std::vector<ks::TDateTime> ticks;
  // Names of the sending components in the order of the calls; a repeated event adds a further
  // entry.
  std::vector<std::string> calls;
  std::string loginAnswer;  // the box btnOKClick shows ("" for none)

 protected:
  // Starts the ticks that Timer1Timer logs; they go on until FormClose disables the timer.
  void Created() override { Timer1->SetEnabled(true); }

 private:
  // The handlers that only note who called them.
  void FormShow(ks::TPersistent* sender) { Note(sender); }
  void btnCancelClick(ks::TPersistent* sender) { Note(sender); }
  void cxImageKSdbLogoClick(ks::TPersistent* sender) { Note(sender); }
  void lblVersionClick(ks::TPersistent* sender) { Note(sender); }
  void cxMRUEdit1Enter(ks::TPersistent* sender) { Note(sender); }
  void cxMRUEdit1Exit(ks::TPersistent* sender) { Note(sender); }
  void cxMRUEdit1PropertiesCloseUp(ks::TPersistent* sender) { Note(sender); }
  void cxMRUEdit1PropertiesButtonClick(ks::TPersistent* sender) { Note(sender); }
  void pmnuLogOffAllUsersClick(ks::TPersistent* sender) { Note(sender); }
  void Setthefolderforthelocaltempfiles1Click(ks::TPersistent* sender) { Note(sender); }
  void mnuRemoveMRUPathItemClick(ks::TPersistent* sender) { Note(sender); }
  void editUserNameExit(ks::TPersistent* sender) { UpdateLoginButton(sender); }
  void editPasswordExit(ks::TPersistent* sender) { UpdateLoginButton(sender); }
  void mnuRestoreClick(ks::TPersistent* sender) { ToggleRadio(sender); }
  void mnuRepairClick(ks::TPersistent* sender) { ToggleRadio(sender); }

  // Logs the sender and not the handler, so two events sent by one component leave equal entries.
  // A null sender, or one that is no component, makes the cast yield null and is logged as "?".
  void Note(ks::TPersistent* sender) {
    auto* c = dynamic_cast<ks::TComponent*>(sender);
    calls.push_back(c != nullptr ? c->Name() : "?");
  }
  // Enables the button only while both texts are non-empty. It runs when either edit is left and
  // on key-up in the password, so a user name just typed counts only after one of these events.
  void UpdateLoginButton(ks::TPersistent*) {
    btnOK->SetEnabled(!editPassword->Text().empty() && !editUserName->Text().empty());
  }
  void editPasswordKeyUp(ks::TPersistent* sender, ks::TKey&, ks::TShiftState) { UpdateLoginButton(sender); }
  // A non-empty loginAnswer plays a refused login: the message is shown, the focus goes to the
  // user name, and the early return keeps the modal result from being set. The answer is not
  // cleared, so further clicks are refused until the test empties it.
  void btnOKClick(ks::TPersistent*) {
    if (!loginAnswer.empty()) {
      ks::ShowErrorMessage(loginAnswer);
      editUserName->SetFocus();
      return;
    }
    SetModalResult(ks::mrOk);
  }
  void Timer1Timer(ks::TPersistent*) { ticks.push_back(ks::Application->Now()); }
  void LabelLocalDataPathClick(ks::TPersistent*) {
    cxLabelTempPath->Show();
    SetHeight(506);
  }
  // Flips the sender's own check mark and touches no other item here.
  void ToggleRadio(ks::TPersistent* sender) {
    auto* item = dynamic_cast<ks::TMenuItem*>(sender);
    item->SetChecked(!item->Checked());
  }
  // Disables the timer before the form goes, and asks for the form to be freed, so a test should
  // read ticks and calls before closing it.
  void FormClose(ks::TPersistent*, ks::TCloseAction& action) {
    Timer1->SetEnabled(false);
    action = ks::TCloseAction::caFree;
  }
};

class TFormDataEntryAncestor : public TFormDataEntryAncestorLayout<TFormDataEntryAncestor> {
  friend TFormDataEntryAncestorLayout;

 public:
  using TFormDataEntryAncestorLayout::TFormDataEntryAncestorLayout;
  std::vector<std::string> executed;

 private:
  void FormShow(ks::TPersistent* sender) { Executed(sender); }
  void ActionRefreshExecute(ks::TPersistent* sender) { Executed(sender); }
  void ActionPrintExecute(ks::TPersistent* sender) { Executed(sender); }
  void ActionSaveExecute(ks::TPersistent* sender) { Executed(sender); }
  void ActionSaveAndCloseExecute(ks::TPersistent* sender) { Executed(sender); }
  void ActionDeleteExecute(ks::TPersistent* sender) { Executed(sender); }
  void Executed(ks::TPersistent* sender) {
    auto* c = dynamic_cast<ks::TComponent*>(sender);
    executed.push_back(c != nullptr ? c->Name() : "?");
  }
  void ActionCloseExecute(ks::TPersistent*) { Close(); }
  void FormClose(ks::TPersistent*, ks::TCloseAction& action) { action = ks::TCloseAction::caFree; }
  // Reads Down without changing it, so the button must already hold its new state when this runs.
  // Style and image follow that state together: down gives fsStayOnTop with image 200, up gives
  // fsNormal with image 153.
  void dxBarButtonStayOnTopClick(ks::TPersistent*) {
    const bool down = dxBarButtonStayOnTop->Down();
    SetFormStyle(down ? ks::TFormStyle::fsStayOnTop : ks::TFormStyle::fsNormal);
    dxBarButtonStayOnTop->ImageIndex = down ? 200 : 153;
  }
};

// The second template argument hands the ancestor class to the layout, so this window builds on
// the ancestor's handlers and adds only its own.
class TFormSampleRecord : public TFormSampleRecordLayout<TFormSampleRecord, TFormDataEntryAncestor> {
  friend TFormSampleRecordLayout;

 public:
  using TFormSampleRecordLayout::TFormSampleRecordLayout;
  int notesClicks = 0;

 private:
  void dxBarButtonNotesClick(ks::TPersistent*) { ++notesClicks; }
};

}  // namespace kstest
