#include "app/foundation/form_utilities.h"

#include <vector>

#include "app/foundation/form_manager.h"
#include "platform/grid/grid.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

void OpenSelectedRecords(const std::string& aClassName, TGridView* aView) {
  struct TKind {
    const char* ClassName;
    const char* KeyField;
    const char* Ending;
  };
  static const TKind kinds[] = {
      {"TFormMember", "Person_ID", " Members?"},
      {"TFormHouseholdLedger", "Household_ID", " Members' Ledgers?"},
      {"TFormRegistration", "Household_ID", " Members' Registration Windows?"},
      {"TFormInventory", "Inventory_ID", " Inventory Items?"},
  };
  const TKind* kind = nullptr;
  for (const TKind& k : kinds)
    if (aClassName == k.ClassName) kind = &k;
  if (kind == nullptr) throw Exception("OpenSelectedRecords cannot open windows of class " + aClassName);
  TFormManager* manager = FormManager();
  if (manager == nullptr || aView == nullptr) return;
  const TGridColumn* key = aView->ColumnByFieldName(kind->KeyField);
  if (key == nullptr) throw Exception(std::string("The list has no ") + kind->KeyField + " column");
  const std::vector<int> selected = aView->SelectedRecords();
  if (selected.empty()) return;
  auto idOf = [&](int record) { return aView->DataController().Value(record, key).AsInteger(); };
  if (selected.size() == 1) {
    manager->OpenForm(aClassName, idOf(selected[0]));
    return;
  }
  const std::string question = selected.size() == 2
                                   ? std::string("Are you sure you want to open both") + kind->Ending
                                   : "Are you sure you want to open all " + IntToStr(static_cast<int>(selected.size())) +
                                         kind->Ending;
  if (!AskYesNo(question)) return;
  TCursorGuard cursor;
  for (int record : selected) {
    manager->OpenForm(aClassName, idOf(record));
    Application->ProcessMessages();
  }
  aView->ClearSelection();
}

}  // namespace ks
