#include "app/finances/inventory_list.h"

#include <exception>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/form_utilities.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/members/list_fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/menus.h"

namespace ks {

namespace {

const char* const kInventoryAllItems = "All items";
const char* const kInventoryItemsWeUse = "Items we use";
const char* const kInventoryRecordNotFound = "qryInventory: Record not found";
const char* const kInventoryStartSql = "select * from Inventory order by Item_Number";

// The main window's progress over aCount steps for its lifetime.
class TInventoryProgress {
 public:
  explicit TInventoryProgress(int aCount) : FShell(MainWindowShell()) {
    if (FShell != nullptr) FShell->LongProcessPrepare(nullptr, aCount);
  }
  ~TInventoryProgress() {
    if (FShell != nullptr) FShell->LongProcessCleanup(nullptr);
  }
  void Step() {
    if (FShell != nullptr) FShell->LongProcessProgress();
    Application->ProcessMessages();
  }

 private:
  IMainWindowShell* FShell;
};

}  // namespace

// ---- set-up ------------------------------------------------------------------------------------

void TFormInventoryList::SetupTheList() {
  FSettingUp = true;
  CurrentTV = cxGridTV;
  ShowListInView(CurrentTV, {cxGridBandedTV, cxGridCardView});
  DataSet = qryInventory;
  dsList->SetDataSet(qryInventory);
  qryInventory->BeforePost = [](TDataSet* d) { StampCreatedAndModified(d); };
  qryInventory->AfterOpen = [this](TDataSet* d) {
    d->FieldByName("Multipack_Available")->OnChange = [this](TField* f) { MultipackAvailableChange(f); };
  };
  colLast_Ordered->OnGetDisplayText = [](TGridColumn*, int, std::string& text) {
    if (text == "12/30/1899" || text == DateToStr(TDateTime(0))) text.clear();
  };
  tblGen_Inventory_Category->Open();
  tblGen_Club_Name->Open();
  cbShow->SetItemIndex(cbShow->Items.IndexOf(CurrentUserID() > 100 ? kInventoryAllItems : kInventoryItemsWeUse));
  ApplyShowFilter();
  qryInventory->SetSQL(kInventoryStartSql);
  qryInventory->Open();
  FSettingUp = false;
}

void TFormInventoryList::ApplyShowFilter() {
  const std::string show = cbShow->Text();
  std::string filter;
  if (show == kInventoryItemsWeUse) filter = "In_Use = True";
  else if (show == "Items we do not use") filter = "In_Use = False";
  SetDataSetFilter(qryInventory, filter);
}

void TFormInventoryList::cbShowChange(TPersistent*) {
  if (FSettingUp) return;
  CurrentTV->DataController().BeginUpdate();
  try {
    ApplyShowFilter();
  } catch (...) {
    CurrentTV->DataController().EndUpdate();
    throw;
  }
  CurrentTV->DataController().EndUpdate();
}

// ---- search ------------------------------------------------------------------------------------

void TFormInventoryList::RunSearch() {
  TCursorGuard cursor;
  CurrentTV->DataController().BeginUpdate();
  try {
    qryInventory->Close();
    if (FSearchString.empty()) {
      qryInventory->SetSQL("select * from Inventory order by Description");
    } else {
      // The text is bound, never written into the statement.
      qryInventory->SetSQL(
          "select * from Inventory where (Upper(Item_Number) like :vNumber) or (Upper(Multipack_Item_Number) like "
          ":vMultipack) or (Upper(Superseded) like :vSuperseded) or (Upper(Description) like :vDescription) "
          "order by Description");
      for (const char* name : {"vNumber", "vMultipack", "vSuperseded"})
        qryInventory->ParamByName(name)->SetAsString(FSearchString + "%");
      qryInventory->ParamByName("vDescription")->SetAsString("%" + FSearchString + "%");
    }
    qryInventory->Open();
  } catch (...) {
    CurrentTV->DataController().EndUpdate();
    throw;
  }
  CurrentTV->DataController().EndUpdate();
}

void TFormInventoryList::editSearchKeyUp(TPersistent*, TKey& Key, TShiftState) {
  FSearchString = UpperCase(editSearch->Text());
  if (Key == VK_RETURN) {
    RunSearch();
    if (cxGrid->CanFocus()) cxGrid->SetFocus();
  } else if (Key == VK_DELETE) {
    editSearch->SetText("");
    FSearchString.clear();
    RunSearch();
    if (cxGrid->CanFocus()) cxGrid->SetFocus();
  }
}

void TFormInventoryList::editSearchExit(TPersistent*) { FSearchString = UpperCase(editSearch->Text()); }

void TFormInventoryList::cxGridKeyUp(TPersistent*, TKey& Key, TShiftState Shift) {
  if ((Key == 'E' || Key == 'e') && ((Shift & ssCtrl) != 0 || (Shift & ssAlt) != 0) && editSearch->CanFocus())
    editSearch->SetFocus();
}

// ---- refresh -----------------------------------------------------------------------------------

void TFormInventoryList::ReopenKeepingRow() {
  const int32_t current =
      qryInventory->Active() && !qryInventory->IsEmpty() ? qryInventory->FieldByName("Inventory_ID")->AsInteger() : 0;
  CurrentTV->DataController().BeginUpdate();
  try {
    qryInventory->Close();
    qryInventory->Open();
    if (current != 0) qryInventory->Locate("Inventory_ID", Variant(current), {});
  } catch (...) {
    CurrentTV->DataController().EndUpdate();
    throw;
  }
  CurrentTV->DataController().EndUpdate();
}

void TFormInventoryList::RefreshTheList() {
  TCursorGuard cursor;
  try {
    for (ksdb::TKSDBTable* t : {tblGen_Inventory_Category, tblGen_Club_Name}) {
      if (t->Active()) t->Refresh();
      else t->Open();
    }
    if (TDM1* dm = DM1()) {
      for (ksdb::TKSDBQuery* q : {dm->qryInventoryItem, dm->qryInventoryFee, dm->qryInventoryAward}) {
        if (q == nullptr || !q->Active()) continue;
        q->Close();
        q->Open();
      }
    }
    ReopenKeepingRow();
  } catch (const std::exception& e) {
    if (std::string(e.what()) != kInventoryRecordNotFound) ShowErrorMessage(e.what());
  }
  FNeedsRefreshing = false;
}

// ---- rows --------------------------------------------------------------------------------------

std::vector<int32_t> TFormInventoryList::SelectedIDs() const {
  std::vector<int32_t> ids;
  const TGridColumn* key = CurrentTV->ColumnByFieldName("Inventory_ID");
  std::vector<int> records = CurrentTV->SelectedRecords();
  if (records.empty() && CurrentTV->FocusedRecord() >= 0) records.push_back(CurrentTV->FocusedRecord());
  for (int record : records) ids.push_back(CurrentTV->DataController().Value(record, key).AsInteger());
  return ids;
}

void TFormInventoryList::MultipackAvailableChange(TField* Sender) {
  if (Sender->IsNull() || !Sender->AsBoolean()) return;
  TField* description = qryInventory->FieldByName("Multipack_Description");
  if (Trim(description->AsString()).empty())
    description->SetAsString(qryInventory->FieldByName("Description")->AsString());
}

void TFormInventoryList::UpdateListActions() {
  const int selected = CurrentTV->SelectedRowCount();
  const bool rows = qryInventory->Active() && !qryInventory->IsEmpty();
  ActionOpen->SetEnabled(rows && selected <= 10);
  ActionDelete->SetEnabled(rows);
  for (TAction* a : {ActionAddItemToAnOrder, ActionMarkInUse, ActionMarkNotInUse}) a->SetEnabled(rows);
  mnuExpenseCategories->Enabled = rows;
}

// ---- the actions -------------------------------------------------------------------------------

void TFormInventoryList::DoOpen() {
  TFormManager* manager = FormManager();
  if (manager == nullptr) return;
  if (CurrentTV->SelectedRowCount() > 0) {
    OpenSelectedRecords("TFormInventory", CurrentTV);
    return;
  }
  const std::vector<int32_t> ids = SelectedIDs();
  if (!ids.empty()) manager->OpenForm("TFormInventory", ids.front());
}

void TFormInventoryList::DoNew() {
  if (TFormManager* manager = FormManager()) manager->OpenForm("TFormInventory", 0);
}

void TFormInventoryList::DoDelete() {
  const std::vector<int32_t> ids = SelectedIDs();
  if (ids.empty()) return;
  if (ids.size() > 1) {
    ShowErrorMessage(
        "The Delete function is not available when multiple records are selected. Rather than deleting, consider "
        "selecting records and then under the Action menu click \"Mark selected records as being Not in Use\".");
    return;
  }
  IMainWindowServices* main = MainWindowServices();
  if (main == nullptr) return;
  main->DeleteInventory(ids.front(), true);
  RefreshTheList();
}

void TFormInventoryList::MarkSelectedInUse(bool aInUse) {
  const std::vector<int32_t> ids = SelectedIDs();
  if (ids.empty()) return;
  const TGridColumn* number = CurrentTV->ColumnByFieldName("Item_Number");
  std::vector<std::string> items;
  std::vector<int> records = CurrentTV->SelectedRecords();
  if (records.empty()) records.push_back(CurrentTV->FocusedRecord());
  for (int record : records) items.push_back(CurrentTV->DataController().Value(record, number).AsString());
  {
    TInventoryProgress progress(static_cast<int>(items.size()));
    TCursorGuard cursor;
    try {
      for (const std::string& item : items) {
        SetInventoryInUse(item, aInUse);
        progress.Step();
      }
      ReopenKeepingRow();
    } catch (const std::exception& e) {
      if (std::string(e.what()) != kInventoryRecordNotFound) ShowErrorMessage(e.what());
    }
    if (TFormManager* manager = FormManager()) manager->RefreshInventoryItem();
  }
  CurrentTV->ClearSelection();
}

void TFormInventoryList::popupActionPopup(TPersistent*) {
  mnuExpenseCategories->Clear();
  try {
    if (!tblGen_Expense_Category->Active()) tblGen_Expense_Category->Open();
    else tblGen_Expense_Category->Refresh();
    for (tblGen_Expense_Category->First(); !tblGen_Expense_Category->Eof(); tblGen_Expense_Category->Next()) {
      auto* item = new TMenuItem(this);
      item->SetCaption(tblGen_Expense_Category->FieldByName("Expense_Category")->AsString());
      item->OnClick = [this](TPersistent* s) { mnuExpenseCategoryClick(s); };
      mnuExpenseCategories->Add(item);
    }
  } catch (const std::exception& e) {
    WriteErrorLog("FormInventoryList.popupActionPopup: " + std::string(e.what()));
    ShowErrorMessage(e.what());
  }
}

void TFormInventoryList::mnuExpenseCategoryClick(TPersistent* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (item == nullptr) return;
  FExpenseCategory = item->Caption();
  SetExpenseCategoryOfSelected(FExpenseCategory);
}

void TFormInventoryList::SetExpenseCategoryOfSelected(const std::string& aCategory) {
  const std::vector<int32_t> ids = SelectedIDs();
  if (ids.empty()) return;
  {
    TInventoryProgress progress(static_cast<int>(ids.size()));
    TCursorGuard cursor;
    CurrentTV->DataController().BeginUpdate();
    try {
      for (int32_t id : ids) {
        if (qryInventory->Locate("Inventory_ID", Variant(id), {})) {
          qryInventory->Edit();
          qryInventory->FieldByName("Expense_Category")->SetAsString(aCategory);
          qryInventory->Post();
        }
        progress.Step();
      }
    } catch (const std::exception& e) {
      if (IsEditMode(qryInventory->State())) qryInventory->Cancel();
      WriteErrorLog("FormInventoryList.SetExpenseCategoryOfSelected: " + std::string(e.what()));
      ShowErrorMessage(e.what());
    }
    CurrentTV->DataController().EndUpdate();
  }
  CurrentTV->ClearSelection();
}

std::string TFormInventoryList::AddToOrderQuestion(int aCount, const std::string& aFirstNumber,
                                                   const std::string& aFirstDescription) {
  if (aCount == 1) return "Add Item Number " + aFirstNumber + " \"" + aFirstDescription + "\" to an Order?";
  if (aCount == 2) return "Add both of the selected Items to an Order?";
  if (aCount <= 21) return "Are you sure you want to add all " + IntToStr(aCount) + " Items to an Order?";
  if (aCount <= 99) return "Wait! Are you SURE you want to add all " + IntToStr(aCount) + " Items to an Order?";
  return "";
}

void TFormInventoryList::ActionAddItemToAnOrderExecute(TPersistent*) {
  const std::vector<int32_t> ids = SelectedIDs();
  const int n = static_cast<int>(ids.size());
  if (n == 0) return;
  if (n > 99) {
    ShowErrorMessage("You have selected " + IntToStr(n) +
                     " items. The maximum number of items that may be added to an order within a multiple selection "
                     "is 99. You should reduce the number of selected items and try again.");
    return;
  }
  std::string number, description;
  if (n == 1 && qryInventory->Locate("Inventory_ID", Variant(ids.front()), {})) {
    number = qryInventory->FieldByName("Item_Number")->AsString();
    description = qryInventory->FieldByName("Description")->AsString();
  }
  if (!AskYesNo(AddToOrderQuestion(n, number, description))) return;
  {
    TInventoryProgress progress(n);
    IMainWindowServices* main = MainWindowServices();
    try {
      for (int32_t id : ids) {
        if (qryInventory->Locate("Inventory_ID", Variant(id), {})) {
          const std::string item = qryInventory->FieldByName("Item_Number")->AsString();
          if (qryInventory->FieldByName("Vendor_ID")->AsInteger() == 1) {
            if (main != nullptr) main->AddInventoryItemToAnOrder(item);
          } else {
            ShowInformationMessage("Item " + item + " \"" + qryInventory->FieldByName("Description")->AsString() +
                                   "\"\ncannot be added to an Ravir order because Ravir is not the Vendor.");
          }
        }
        progress.Step();
      }
    } catch (const std::exception& e) {
      const std::string text = "UnitFormInventory.ActionAddItemToAnOrderExecute: " + std::string(e.what());
      WriteErrorLog(text);
      ShowErrorMessage(text);
    }
  }
  CurrentTV->ClearSelection();
  RefreshTheList();
}

void RegisterInventoryList() {
  TFormManager::RegisterListClass(17, [](TComponent* Owner, TTabSheet* Tab, int PersonID) -> TForm* {
    return MakeForm<TFormInventoryList>(Owner, Tab, PersonID);
  });
}

}  // namespace ks
