#include "platform/ui/dialogs.h"

#include "platform/ui/application.h"

namespace ks {

namespace {
TUiBackend& Backend() {
  if (Application == nullptr) throw EInvalidOperation("No application to show a dialog");
  return Application->Backend();
}
}  // namespace

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  TMessageBoxRequest r;
  r.kind = type;
  r.text = text;
  r.buttons = buttons;
  r.caption = Application != nullptr ? Application->Title : "";
  // Without an Application this raises before a box is shown, so the log call below needs no null
  // test of its own.
  TModalResult result = Backend().ShowMessageBox(r);
  Application->LogEvent("box " + MsgDlgTypeName(type) + " \"" + text + "\" " + MsgDlgButtonsText(buttons) + " -> " +
                        ModalResultName(result));
  return result;
}

void ShowInformationMessage(const std::string& text) { MessageDlg(text, TMsgDlgType::Information, mbOK); }

void ShowWarningMessage(const std::string& text) { MessageDlg(text, TMsgDlgType::Warning, mbOK); }

void ShowErrorMessage(const std::string& text) { MessageDlg(text, TMsgDlgType::Error, mbOK); }

// A result other than mrYes counts as a no.
bool AskYesNo(const std::string& text, TMsgDlgType type) { return MessageDlg(text, type, mbYes | mbNo) == mrYes; }

std::string BrowseForFolder(const std::string& title, const std::string& initialFolder) {
  TFileDialogRequest r;
  r.kind = TFileDialogRequest::Folder;
  r.title = title;
  r.initialDir = initialFolder;
  const bool chosen = Backend().RunFileDialog(r);
  Application->LogEvent("folder \"" + title + "\" -> " + (chosen ? "\"" + r.fileName + "\"" : std::string("cancel")));
  return chosen ? r.fileName : "";
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  TInputQueryRequest r;
  r.caption = caption;
  r.prompt = prompt;
  r.value = value;
  const bool ok = Backend().RunInputQuery(r);
  Application->LogEvent("input \"" + caption + "\" -> " + (ok ? "\"" + r.value + "\"" : std::string("cancel")));
  if (ok) value = r.value;
  return ok;
}

bool TOpenDialog::Execute() {
  TFileDialogRequest r;
  r.kind = IsSave() ? TFileDialogRequest::Save : TFileDialogRequest::Open;
  r.title = Title;
  r.initialDir = InitialDir;
  r.fileName = FileName;
  r.filter = Filter;
  r.defaultExt = DefaultExt;
  const bool chosen = Backend().RunFileDialog(r);
  Application->LogEvent(std::string(IsSave() ? "save" : "open") + " \"" + Title + "\" -> " +
                        (chosen ? "\"" + r.fileName + "\"" : std::string("cancel")));
  // A cancelled dialog leaves FileName alone, so the proposed name is still there for the next
  // Execute.
  if (chosen) FileName = r.fileName;
  return chosen;
}

}  // namespace ks
