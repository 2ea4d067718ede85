#include "app/finances/inventory_quick_reference.h"

#include <exception>

#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/shared_routines_inventory.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

void TFormInventoryQuickReference::Created() {
  SetClientWidth(620);
  SetClientHeight(570);
  FSelectedItem_Number.clear();
  btnSelect->SetVisible(Picking());
  btnCancel->SetVisible(Picking());
  PanelButtons->SetVisible(Picking());
  switch (FSearchType) {
    case TSearchType::SearchFeeItems:
      SetCaption("Select an Inventory Item  (Items In Use as a Fee)");
      break;
    case TSearchType::SearchUnifItems:
      SetCaption("Select an Inventory Item  (Items In Use as a Uniform)");
      break;
    case TSearchType::SearchAllItems:
      SetCaption("Inventory Items marked as \"In Use\"");
      break;
  }
  FormResize(nullptr);
  Search();
  SetActiveControl(editSearch);
}

void TFormInventoryQuickReference::Search() {
  const std::string text = UpperCase(Trim(editSearch->Text()));
  std::string sql =
      "select Item_Number, Description, Sell_Price as \"Price\", Category, Notes, For_Dues, Status from Inventory "
      "where (In_Use = True) and (Upper(Description) like :vDescription)";
  if (FSearchType == TSearchType::SearchFeeItems) sql += " and (Is_Fee = True)";
  else if (FSearchType == TSearchType::SearchUnifItems) sql += " and (Is_Uniform = True)";
  sql += " order by Description";
  TCursorGuard cursor;
  cxGridTV->DataController().BeginUpdate();
  try {
    qryItems->Close();
    qryItems->SetSQL(sql);
    qryItems->ParamByName("vDescription")->SetAsString("%" + text + "%");
    qryItems->Open();
    if (!tblInventory_Photo->Active()) tblInventory_Photo->Open();
  } catch (const std::exception& e) {
    cxGridTV->DataController().EndUpdate();
    WriteErrorLog("FormInventoryQuickReference.Search: " + std::string(e.what()));
    ShowErrorMessage(e.what());
    return;
  }
  cxGridTV->DataController().EndUpdate();
}

void TFormInventoryQuickReference::editSearchKeyUp(TPersistent*, TKey& Key, TShiftState) {
  const std::string upper = UpperCase(editSearch->Text());
  if (upper != editSearch->Text()) editSearch->SetText(upper);
  (void)Key;
  Search();
}

std::string TFormInventoryQuickReference::CurrentItemNumber() const {
  if (!qryItems->Active() || qryItems->IsEmpty()) return "";
  return qryItems->FieldByName("Item_Number")->AsString();
}

void TFormInventoryQuickReference::btnSelectClick(TPersistent*) {
  FSelectedItem_Number = CurrentItemNumber();
  SetModalResult(mrOk);
}

void TFormInventoryQuickReference::btnCancelClick(TPersistent*) {
  FSelectedItem_Number.clear();
  SetModalResult(mrCancel);
}

void TFormInventoryQuickReference::cxGridTVDblClick(TPersistent* Sender) {
  if (Picking()) btnSelectClick(Sender);
  else mnuOpenItemClick(Sender);
}

void TFormInventoryQuickReference::mnuOpenItemClick(TPersistent*) {
  const std::string number = CurrentItemNumber();
  if (number.empty()) return;
  const int32_t id = GetInventoryIDByItemNumber(number);
  if (id > 0 && FormManager() != nullptr) FormManager()->OpenForm("TFormInventory", id);
}

void TFormInventoryQuickReference::CopyColumn(const char* aField) {
  if (!qryItems->Active() || qryItems->IsEmpty()) return;
  const TGridColumn* column = cxGridTV->ColumnByFieldName(aField);
  const std::vector<int>& selected = cxGridTV->SelectedRecords();
  const int record = selected.empty() ? cxGridTV->FocusedRecord() : selected.front();
  if (column == nullptr || record < 0) return;
  const Variant value = cxGridTV->DataController().Value(record, column);
  if (value.IsNull() || value.AsString().empty()) return;
  Application->Backend().SetClipboardText(value.AsString());
}

void TFormInventoryQuickReference::FormShow(TPersistent*) {
  // Shown again after a close, which closed the query.
  if (!qryItems->Active()) Search();
}

void TFormInventoryQuickReference::FormResize(TPersistent*) {
  PanelBottom->SetHeight(ClientHeight() / 2 + (PanelButtons->Visible() ? PanelButtons->Height() : 0));
  const int width = btnSelect->Width() + 4 + btnCancel->Width();
  const int left = (PanelButtons->Width() - width) / 2;
  btnSelect->SetLeft(left > 0 ? left : 0);
  btnCancel->SetLeft(btnSelect->Left() + btnSelect->Width() + 4);
}

void TFormInventoryQuickReference::FormClose(TPersistent*, TCloseAction& Action) {
  qryItems->Close();
  // The free-standing reference goes with its window; a pick list is read
  // and freed by whoever showed it.
  if (!Picking()) Action = TCloseAction::caFree;
}

void RegisterInventoryQuickReference() {
  TFormManager::RegisterFormClass(InventoryQuickReferenceClass, [](TComponent* Owner, const TFormOpenArgs&) -> TForm* {
    return MakeForm<TFormInventoryQuickReference>(Owner, TSearchType::SearchAllItems);
  });
}

}  // namespace ks
