/*
 * Runs the modal dialog that adds a value to a lookup table. ShowAddLookupValueDialog sets the
 * table name before showing the form, because both FormShow and the OK handler open that table
 * through the shared DM1()->Table1. Each handler closes Table1 again when done, and the result
 * leaves through the main window rather than through the dialog, which is freed on return.
 */
#include "app/members/add_lookup_value_dialog.h"

#include <algorithm>

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/main/main_routines.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

// The lookup table's first column: the value the lists show.
TField* ValueField(ksdb::TKSDBTable& aTable) { return aTable.Fields().Fields(0); }

// Closes Table1 first because it is shared and may still be open on another table when its name is
// changed.
void OpenOn(ksdb::TKSDBTable& aTable, const std::string& aTableName) {
  aTable.Close();
  aTable.SetTableName(aTableName);
  aTable.Open();
}

}  // namespace

void TFormAddLookupValueDlg::FormShow(TPersistent*) {
  ksdb::TKSDBTable& t = *DM1()->Table1;
  OpenOn(t, FLookupTableName);
  TField* f = ValueField(t);
  const int width = f->DisplayWidth > 0 ? f->DisplayWidth : f->Size();
  t.Close();
  cxTextEditValue->MaxLength = width;
  // Six pixels per character with a floor of 40: a width of 30 gives 180, while a width of 5 gives
  // 30 and is raised to 40.
  cxTextEditValue->SetWidth(std::max(40, 6 * width));
  cxTextEditValue->SetLeft((cxGroupBox1->Width() - cxTextEditValue->Width()) / 2);
  btnOK->SetEnabled(!cxTextEditValue->Text().empty());
  if (cxTextEditValue->CanFocus()) cxTextEditValue->SetFocus();
}

void TFormAddLookupValueDlg::cxTextEditValueChange(TPersistent*) {
  btnOK->SetEnabled(!cxTextEditValue->Text().empty());
}

void TFormAddLookupValueDlg::cxButtonOkClick(TPersistent*) {
  const std::string value = cxTextEditValue->Text();
  if (value.empty()) return;
  ksdb::TKSDBTable& t = *DM1()->Table1;
  OpenOn(t, FLookupTableName);
  TField* f = ValueField(t);
  // The key ignores letter case: a value already there in another spelling
  // would be refused as a duplicate, so the stored spelling is handed back.
  std::string stored = value;
  bool found = false;
  // A full scan from the first row; f stays bound to the current row, so it reads each value in
  // turn.
  for (t.First(); !t.Eof(); t.Next())
    if (SameText(f->AsString(), value)) {
      stored = f->AsString();
      found = true;
      break;
    }
  if (!found) {
    t.Append();
    f->SetAsString(value);
    t.Post();
  }
  t.Close();
  // Set for a new and for an already stored value alike, so the caller can select it either way.
  if (TMainWindowRoutines* main = FormMain()) main->LastNewLookupValueAdded = stored;
}

bool ShowAddLookupValueDialog(const std::string& aLookupTableName, const std::string& aGroupCaption) {
  auto* d = dynamic_cast<TFormAddLookupValueDlg*>(TFormManager::CreateDialog(AddLookupValueDialogClass, Application));
  if (d == nullptr) d = MakeForm<TFormAddLookupValueDlg>(Application);
  d->FLookupTableName = aLookupTableName;
  d->SetGroupCaption(aGroupCaption);
  return ShowModalAndFree(d) == mrOk;
}

void RegisterAddLookupValueDialog() {
  TFormManager::RegisterDialogClass(AddLookupValueDialogClass,
                                    [](TComponent* Owner) -> TForm* { return MakeForm<TFormAddLookupValueDlg>(Owner); });
}

}  // namespace ks
