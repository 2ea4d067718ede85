// Message boxes and the folder, open and save dialogs.
//
// Every box goes through the backend (a real window, or the test script
// headless) and is logged among the application's recent events.  The three
// OK boxes have one "OK" button each; questions are Yes/No boxes.
#pragma once

#include <string>

#include "platform/ui/uitypes.h"

namespace ks {

// The platform's message box: returns the button pressed.
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);

void ShowInformationMessage(const std::string& text);
void ShowWarningMessage(const std::string& text);
void ShowErrorMessage(const std::string& text);
// A Yes/No box; true when Yes was pressed.
bool AskYesNo(const std::string& text, TMsgDlgType type = TMsgDlgType::Confirmation);

// An input box titled `caption` asking for a line of text: true on OK with
// the text entered in `value`; false on Cancel, `value` unchanged.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

// The folder picker: the chosen folder, or an empty text when cancelled.
std::string BrowseForFolder(const std::string& title, const std::string& initialFolder);

class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* owner) : TComponent(owner) {}
  std::string ClassName() const override { return "TOpenDialog"; }
  std::string Title;
  std::string Filter;  // "Text files (*.txt)|*.txt|All files|*.*"
  std::string DefaultExt;
  std::string InitialDir;
  std::string FileName;  // proposed; the chosen file after Execute
  // True when the user chose a file.
  virtual bool Execute();

 protected:
  virtual bool IsSave() const { return false; }
};

class TSaveDialog : public TOpenDialog {
 public:
  explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}
  std::string ClassName() const override { return "TSaveDialog"; }

 protected:
  bool IsSave() const override { return true; }
};

}  // namespace ks
