// Windows of the tests' own over the real layouts: the login window and the
// record-window ancestor with a small descendant.  Their handlers are the
// tests' (the windows' behaviour belongs to the program).
#pragma once

#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace kstest {

class TFormLogin : public ks::TForm {
 public:
  using TForm::TForm;
  std::string ClassName() const override { return "TFormLogin"; }

  ks::TEdit* editUserName = nullptr;
  ks::TEdit* editPassword = nullptr;
  ks::TButton* btnOK = nullptr;
  ks::TButton* btnCancel = nullptr;
  ks::TTimer* Timer1 = nullptr;
  ks::TDBImage* cxDBImage1 = nullptr;
  ks::TPopupMenu* PopupMenu1 = nullptr;
  ks::TMenuItem* mnuRestore = nullptr;
  ks::TMenuItem* mnuRepair = nullptr;
  ks::TLabel* cxLabelTempPath = nullptr;
  ks::TMRUEdit* cxMRUEdit1 = nullptr;

  // What the tests' handlers saw.
  std::vector<ks::TDateTime> ticks;
  std::vector<std::string> calls;
  std::string loginAnswer;  // the box btnOKClick shows ("" for none)

 protected:
  void Bind(ks::TFormBinder& b) override {
    ks::TForm::Bind(b);
    b.Field("editUserName", editUserName)
        .Field("editPassword", editPassword)
        .Field("btnOK", btnOK)
        .Field("btnCancel", btnCancel)
        .Field("Timer1", Timer1)
        .Field("cxDBImage1", cxDBImage1)
        .Field("PopupMenu1", PopupMenu1)
        .Field("mnuRestore", mnuRestore)
        .Field("mnuRepair", mnuRepair)
        .Field("cxLabelTempPath", cxLabelTempPath)
        .Field("cxMRUEdit1", cxMRUEdit1);
    b.Handler("FormShow", &TFormLogin::Note)
        .Handler("FormClose", &TFormLogin::FormClose)
        .Handler("btnOKClick", &TFormLogin::btnOKClick)
        .Handler("btnCancelClick", &TFormLogin::Note)
        .Handler("editUserNameExit", &TFormLogin::UpdateLoginButton)
        .Handler("editPasswordExit", &TFormLogin::UpdateLoginButton)
        .Handler("editPasswordKeyUp", &TFormLogin::editPasswordKeyUp)
        .Handler("Timer1Timer", &TFormLogin::Timer1Timer)
        .Handler("cxImageKSdbLogoClick", &TFormLogin::Note)
        .Handler("lblVersionClick", &TFormLogin::Note)
        .Handler("LabelLocalDataPathClick", &TFormLogin::LabelLocalDataPathClick)
        .Handler("cxMRUEdit1Enter", &TFormLogin::Note)
        .Handler("cxMRUEdit1Exit", &TFormLogin::Note)
        .Handler("cxMRUEdit1PropertiesCloseUp", &TFormLogin::Note)
        .Handler("cxMRUEdit1PropertiesButtonClick", &TFormLogin::Note)
        .Handler("pmnuLogOffAllUsersClick", &TFormLogin::Note)
        .Handler("mnuRestoreClick", &TFormLogin::ToggleRadio)
        .Handler("mnuRepairClick", &TFormLogin::ToggleRadio)
        .Handler("Setthefolderforthelocaltempfiles1Click", &TFormLogin::Note)
        .Handler("mnuRemoveMRUPathItemClick", &TFormLogin::Note);
  }
  void Created() override { Timer1->SetEnabled(true); }

 private:
  void Note(ks::TPersistent* sender) {
    auto* c = dynamic_cast<ks::TComponent*>(sender);
    calls.push_back(c != nullptr ? c->Name() : "?");
  }
  void UpdateLoginButton(ks::TPersistent*) {
    btnOK->SetEnabled(!editPassword->Text().empty() && !editUserName->Text().empty());
  }
  void editPasswordKeyUp(ks::TPersistent* sender, ks::TKey&, ks::TShiftState) { UpdateLoginButton(sender); }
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
  void ToggleRadio(ks::TPersistent* sender) {
    auto* item = dynamic_cast<ks::TMenuItem*>(sender);
    item->SetChecked(!item->Checked());
  }
  void FormClose(ks::TPersistent*, ks::TCloseAction& action) {
    Timer1->SetEnabled(false);
    action = ks::TCloseAction::caFree;
  }
};

class TFormDataEntryAncestor : public ks::TForm {
 public:
  using TForm::TForm;
  std::string ClassName() const override { return "TFormDataEntryAncestor"; }

  ks::TToolBar* ToolBar = nullptr;
  ks::TToolButton* dxBarButtonStayOnTop = nullptr;
  ks::TToolButton* dxBarButtonPrint = nullptr;
  ks::TStatusBar* StatusBar = nullptr;
  ks::TPanel* panelClientArea = nullptr;
  ks::TAction* ActionSave = nullptr;
  std::vector<std::string> executed;

 protected:
  void Bind(ks::TFormBinder& b) override {
    ks::TForm::Bind(b);
    b.Field("ToolBar", ToolBar)
        .Field("dxBarButtonStayOnTop", dxBarButtonStayOnTop)
        .Field("dxBarButtonPrint", dxBarButtonPrint)
        .Field("StatusBar", StatusBar)
        .Field("panelClientArea", panelClientArea)
        .Field("ActionSave", ActionSave);
    b.Handler("FormShow", &TFormDataEntryAncestor::Executed)
        .Handler("FormClose", &TFormDataEntryAncestor::FormClose)
        .Handler("dxBarButtonStayOnTopClick", &TFormDataEntryAncestor::dxBarButtonStayOnTopClick)
        .Handler("ActionRefreshExecute", &TFormDataEntryAncestor::Executed)
        .Handler("ActionCloseExecute", &TFormDataEntryAncestor::ActionCloseExecute)
        .Handler("ActionPrintExecute", &TFormDataEntryAncestor::Executed)
        .Handler("ActionSaveExecute", &TFormDataEntryAncestor::Executed)
        .Handler("ActionSaveAndCloseExecute", &TFormDataEntryAncestor::Executed)
        .Handler("ActionDeleteExecute", &TFormDataEntryAncestor::Executed);
  }

 private:
  void Executed(ks::TPersistent* sender) {
    auto* c = dynamic_cast<ks::TComponent*>(sender);
    executed.push_back(c != nullptr ? c->Name() : "?");
  }
  void ActionCloseExecute(ks::TPersistent*) { Close(); }
  void FormClose(ks::TPersistent*, ks::TCloseAction& action) { action = ks::TCloseAction::caFree; }
  void dxBarButtonStayOnTopClick(ks::TPersistent*) {
    const bool down = dxBarButtonStayOnTop->Down();
    SetFormStyle(down ? ks::TFormStyle::fsStayOnTop : ks::TFormStyle::fsNormal);
    dxBarButtonStayOnTop->ImageIndex = down ? 200 : 153;
  }
};

class TFormSampleRecord : public TFormDataEntryAncestor {
 public:
  using TFormDataEntryAncestor::TFormDataEntryAncestor;
  std::string ClassName() const override { return "TFormSampleRecord"; }
  ks::TEdit* editNote = nullptr;
  int notesClicks = 0;

 protected:
  void Bind(ks::TFormBinder& b) override {
    TFormDataEntryAncestor::Bind(b);
    b.Field("editNote", editNote).Handler("dxBarButtonNotesClick", &TFormSampleRecord::dxBarButtonNotesClick);
  }

 private:
  void dxBarButtonNotesClick(ks::TPersistent*) { ++notesClicks; }
};

}  // namespace kstest
