// The order's lines: new lines, the item look-up, the multipack offer, the
// cost write-back, received quantities and the stock, renumbering and
// deletion.
#include <exception>
#include <string>
#include <vector>

#include "app/finances/order_window.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "engine/access/query.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

int IntOf(TDataSet& aSet, const char* aColumn) {
  TField* f = aSet.FieldByName(aColumn);
  return f->IsNull() ? 0 : f->AsInteger();
}

Currency MoneyOf(TDataSet& aSet, const char* aColumn) {
  TField* f = aSet.FieldByName(aColumn);
  return f->IsNull() ? Currency() : f->AsCurrency();
}

}  // namespace

void TFormOrder::BindLineEvents() {
  tblItem->OnNewRecord = [this](TDataSet*) { LineNewRecord(); };
  tblItem->BeforePost = [this](TDataSet*) { LineBeforePost(); };
  tblItem->AfterPost = [this](TDataSet*) { LineAfterPost(); };
  // The fields exist once the table is open.
  tblItem->AfterOpen = [this](TDataSet* d) {
    d->FieldByName("Item_Number")->OnChange = [this](TField*) { LineItemNumberChange(); };
    d->FieldByName("Description")->OnChange = [this](TField*) { LineDescriptionChange(); };
    d->FieldByName("Qty_Ordered")->OnChange = [this](TField*) { LineQtyOrderedChange(); };
    d->FieldByName("Cost")->OnChange = [this](TField*) { LineCostChange(); };
    d->FieldByName("Received")->OnChange = [this](TField*) { LineReceivedChange(); };
    d->FieldByName("Qty_Received")->OnChange = [this](TField*) { LineQtyReceivedChange(); };
  };
  tblItem->BeforeEdit = [this](TDataSet*) { FNeedToSave = true; };
  tblItem->BeforeInsert = [this](TDataSet*) {
    if (FWritingLine) return;
    // A new line of an Open order only.
    if (!ActionNewLine->Enabled()) throw EAbort("");
    FNeedToSave = true;
  };
}

void TFormOrder::NewLine() {
  if (!ActionNewLine->Enabled()) return;
  PostComponentEditValues();
  PostPendingLine();
  if (tblOrder->State() == dsInsert) tblOrder->Post();
  if (TDM1* dm = DM1(); dm != nullptr && dm->NeedToRefreshMemTableInventoryItemNumbers()) {
    dm->PopulateMemTableInventoryItemNumbers();
    dm->SetNeedToRefreshMemTableInventoryItemNumbers(false);
  }
  // Posted at once so the grid shows it as a row to type in; a line left
  // without item number and description is removed at the save.
  FPostingNewLine = true;
  try {
    tblItem->Append();
    tblItem->Post();
  } catch (...) {
    FPostingNewLine = false;
    throw;
  }
  FPostingNewLine = false;
  cxGridLinesTV->SetFocusedRow(cxGridLinesTV->RowOfRecord(cxGridLinesTV->FocusedRecord()));
  cxGridLinesTV->SetFocusedColumn(cxGridLinesTVItem_Number);
  if (cxGridLines->CanFocus()) cxGridLines->SetFocus();
}

void TFormOrder::DeleteEmptyLines() {
  const int deleted =
      TRavirQuery("delete from Item where Order_ID = :vOrder_ID and (Item_Number is null or Item_Number = '') and "
                  "(Description is null or Description = '')")
          .Int("vOrder_ID", FFormRecordID)
          .Exec();
  if (deleted == 0) return;
  if (tblOrder->FieldByName("Order_Status")->AsString() == "Open") RenumberLines();
  tblItem->Refresh();
}

void TFormOrder::SaveLine() {
  PostComponentEditValues();
  PostPendingLine();
}

void TFormOrder::LineNewRecord() {
  FWritingLine = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FWritingLine};
  tblItem->FieldByName("Order_ID")->SetAsInteger(FFormRecordID);
  tblItem->FieldByName("Qty_Ordered")->SetAsInteger(1);
  tblItem->FieldByName("Received")->SetAsBoolean(false);
  tblItem->FieldByName("Qty_Received")->SetAsInteger(0);
  tblItem->FieldByName("Qty_Backordered")->SetAsInteger(0);
  tblItem->FieldByName("Qty_Received_Posted")->SetAsInteger(0);
}

void TFormOrder::LineItemNumberChange() {
  if (FWritingLine || FSettingUpRecord) return;
  GetItemCostAndDescription();
  LineQtyOrderedChange();
}

void TFormOrder::LineDescriptionChange() {
  if (FWritingLine || FSettingUpRecord) return;
  // A description chosen from the list names its item.
  TDM1* dm = DM1();
  if (dm == nullptr || dm->memTableInventoryItemNumbers == nullptr) return;
  ksdb::TKSDBTable& list = *dm->memTableInventoryItemNumbers;
  const std::string description = tblItem->FieldByName("Description")->AsString();
  if (description.empty() || !list.Locate("Description", Variant(description), {})) return;
  const std::string number = list.FieldByName("Item_Number")->AsString();
  if (SameText(number, tblItem->FieldByName("Item_Number")->AsString())) return;
  tblItem->FieldByName("Item_Number")->SetAsString(number);
}

void TFormOrder::GetItemCostAndDescription() {
  const std::string number = Trim(tblItem->FieldByName("Item_Number")->AsString());
  if (number.empty()) return;
  TRavirQuery byNumber(
      "select Item_Number, Description, Cost, Pkg_Qty, Order_Qty, Expense_Category, Multipack_Available, "
      "Multipack_Item_Number, Multipack_Description, Multipack_Qty, Multipack_Cost from Inventory "
      "where Upper(Item_Number) = Upper(:vNumber)");
  ksdb::TKSDBQuery& item = byNumber.Str("vNumber", number).Open();
  TRavirQuery byMultipack(
      "select Multipack_Item_Number, Multipack_Description, Multipack_Qty, Multipack_Cost, Order_Qty, "
      "Expense_Category from Inventory where Upper(Multipack_Item_Number) = Upper(:vNumber)");
  FWritingLine = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FWritingLine};
  auto put = [this](ksdb::TKSDBQuery& r, const char* Number, const char* Description, const char* Cost,
                    const char* Qty) {
    if (Number != nullptr) tblItem->FieldByName("Item_Number")->SetAsString(r.FieldByName(Number)->AsString());
    tblItem->FieldByName("Description")->SetAsString(r.FieldByName(Description)->AsString());
    tblItem->FieldByName("Cost")->SetAsCurrency(MoneyOf(r, Cost));
    tblItem->FieldByName("Pkg_Qty")->SetAsInteger(IntOf(r, Qty));
  };
  ksdb::TKSDBQuery* found = &item;
  if (item.Eof()) {
    ksdb::TKSDBQuery& multipack = byMultipack.Str("vNumber", number).Open();
    if (multipack.Eof()) {
      WriteErrorLog("TFormOrder.GetItemCostAndDescription: DM1.qryInventoryItem.Locate(Item_Number) failed.");
      ShowErrorMessage("GetItemCostAndDescription procedure could not locate this Item Number");
      return;
    }
    put(multipack, "Multipack_Item_Number", "Multipack_Description", "Multipack_Cost", "Multipack_Qty");
    found = &multipack;
  } else {
    put(item, "Item_Number", "Description", "Cost", "Pkg_Qty");
    if (!item.FieldByName("Multipack_Available")->IsNull() && item.FieldByName("Multipack_Available")->AsBoolean() &&
        AskYesNo("A Multi-pack option is available under catalog item number: " +
                 item.FieldByName("Multipack_Item_Number")->AsString() + "\r\nA quantity of " +
                 IntToStr(IntOf(item, "Multipack_Qty")) + " is priced at " +
                 MoneyText(MoneyOf(item, "Multipack_Cost")) +
                 "\r\nDo you want to use the Multipack Item Number instead?"))
      put(item, "Multipack_Item_Number", "Multipack_Description", "Multipack_Cost", "Multipack_Qty");
  }
  const int orderQty = IntOf(*found, "Order_Qty");
  tblItem->FieldByName("Qty_Ordered")->SetAsInteger(orderQty > 0 ? orderQty : 1);
  if (FUseDefaultExpenseCategory)
    tblItem->FieldByName("Expense_Category")->SetAsString(found->FieldByName("Expense_Category")->AsString());
}

void TFormOrder::LineQtyOrderedChange() {
  if (FSettingUpRecord || !IsEditMode(tblItem->State())) return;
  const bool writing = FWritingLine;
  FWritingLine = true;
  tblItem->FieldByName("Extension")->SetAsCurrency(MoneyOf(*tblItem, "Cost") * IntOf(*tblItem, "Qty_Ordered"));
  FWritingLine = writing;
}

void TFormOrder::LineCostChange() {
  if (FWritingLine || FSettingUpRecord) return;
  LineQtyOrderedChange();
  if (AskYesNo("You have changed the Cost for this item. Do you want to update the master Inventory record to reflect "
               "this new Cost?"))
    UpdateInventoryCost();
}

void TFormOrder::UpdateInventoryCost() {
  // The line's field events run after the field is written: its post comes
  // when the handler returns.
  const std::string number = Trim(tblItem->FieldByName("Item_Number")->AsString());
  if (number.empty()) return;
  const Currency cost = MoneyOf(*tblItem, "Cost");
  const TDateTime now = UiNow();
  const std::string tail = " on this item was updated from Order ID " + IntToStr(FFormRecordID) + " on " +
                           DateToStr(now) + " by User " + IntToStr(CurrentUserID()) + ".";
  auto update = [&](const char* Column, const char* Key) {
    return TRavirQuery(std::string("update Inventory set ") + Column +
                       " = :vCost, Notes = Coalesce(Notes, '') + :vNote, Modified = :vNow, Modified_By = :vUser "
                       "where Upper(" + Key + ") = Upper(:vNumber)")
        .Money("vCost", cost)
        .Str("vNote", std::string("  Note: The ") + Column + tail)
        .Stamp("vNow", now)
        .Int("vUser", CurrentUserID())
        .Str("vNumber", number)
        .Exec();
  };
  if (update("Cost", "Item_Number") > 0) {
    ShowInformationMessage("The Cost in the master Inventory Item record has been updated");
  } else if (update("Multipack_Cost", "Multipack_Item_Number") > 0) {
    ShowInformationMessage("The Multipack Cost in the master Inventory Item record has been updated.");
  } else {
    ShowErrorMessage("No master Inventory record was found for Item Number: " + number);
    WriteErrorLog("UnitFormOrder.UpdateInventoryCost could not find Inventory.Item_Number = " + number);
  }
  if (TDM1* dm = DM1()) dm->RefreshInventoryDatasets();
  if (TFormManager* manager = FormManager()) manager->RefreshInventoryItem();
}

void TFormOrder::LineReceivedChange() {
  if (FWritingLine || FSettingUpRecord) return;
  FNowChangingReceivedValue = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FNowChangingReceivedValue};
  const bool received = !tblItem->FieldByName("Received")->IsNull() && tblItem->FieldByName("Received")->AsBoolean();
  const int ordered = IntOf(*tblItem, "Qty_Ordered");
  tblItem->FieldByName("Qty_Received")->SetAsInteger(received ? ordered : 0);
  tblItem->FieldByName("Qty_Backordered")->SetAsInteger(received ? 0 : ordered);
  if (FInventoryAdditionEnabled) FNeedToUpdateInventoryCount = true;
}

void TFormOrder::LineQtyReceivedChange() {
  if (FWritingLine || FSettingUpRecord) return;
  const int received = IntOf(*tblItem, "Qty_Received");
  const int ordered = IntOf(*tblItem, "Qty_Ordered");
  if (!FNowChangingReceivedValue && received > ordered)
    ShowWarningMessage(
        "The Qty Received should not be greater than the Qty Ordered. You should probably make an adjustment.");
  if (FInventoryAdditionEnabled) FNeedToUpdateInventoryCount = true;
  if (!FNowChangingReceivedValue) {
    FWritingLine = true;
    tblItem->FieldByName("Qty_Backordered")->SetAsInteger(ordered - received);
    FWritingLine = false;
  }
}

void TFormOrder::LineBeforePost() {
  FWritingLine = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FWritingLine};
  tblItem->FieldByName("Extension")->SetAsCurrency(MoneyOf(*tblItem, "Cost") * IntOf(*tblItem, "Qty_Ordered"));
  FStockChangeOfPost = 0;
  if (!FReassigningLineNumbers) {
    FNeedToDeleteEmptyItem = !FPostingNewLine && Trim(tblItem->FieldByName("Item_Number")->AsString()).empty() &&
                             Trim(tblItem->FieldByName("Description")->AsString()).empty();
    FQtyReceivedPostedBeforePost = IntOf(*tblItem, "Qty_Received_Posted");
    const int received = IntOf(*tblItem, "Qty_Received");
    const int change = received - FQtyReceivedPostedBeforePost;
    // The posted quantity follows the received one only when the stock
    // takes the difference (or there is none); otherwise it keeps what was
    // really added, so a later post adds what is missing.
    if (change == 0) {
      tblItem->FieldByName("Qty_Received_Posted")->SetAsInteger(received);
    } else if (FInventoryAdditionEnabled && !FNeedToDeleteEmptyItem) {
      FStockChangeOfPost = IntOf(*tblItem, "Pkg_Qty") * change;
      tblItem->FieldByName("Qty_Received_Posted")->SetAsInteger(received);
    }
    tblItem->FieldByName("Qty_Backordered")->SetAsInteger(IntOf(*tblItem, "Qty_Ordered") - received);
  }
  StampCreatedAndModified(tblItem);
}

void TFormOrder::LineAfterPost() {
  if (FReassigningLineNumbers) return;
  const int itemID = IntOf(*tblItem, "Item_ID");
  const std::string number = Trim(tblItem->FieldByName("Item_Number")->AsString());
  const int stockChange = FStockChangeOfPost;
  FStockChangeOfPost = 0;
  FNeedToUpdateInventoryCount = false;
  if (stockChange != 0 && !number.empty() && !UpdateInventoryCount(number, stockChange)) {
    // Nothing was added: the line keeps the quantity posted before.
    TRavirQuery("update Item set Qty_Received_Posted = :vPosted where Item_ID = :vID")
        .Int("vPosted", FQtyReceivedPostedBeforePost)
        .Int("vID", itemID)
        .Exec();
    tblItem->Refresh();
  }
  const std::string status = tblOrder->FieldByName("Order_Status")->AsString();
  const int inventoryID = number.empty() ? -1 : GetInventoryIDByItemNumber(number);
  if (inventoryID > 0) {
    if (status == "Open" || status == "Submitted") {
      TRavirQuery("update Inventory set is_on_order = True, Last_Order_ID = :vOrder_ID where Inventory_ID = :vID")
          .Int("vOrder_ID", FFormRecordID)
          .Int("vID", inventoryID)
          .Exec();
    } else {
      const bool done = !tblItem->FieldByName("Received")->IsNull() && tblItem->FieldByName("Received")->AsBoolean() &&
                        IntOf(*tblItem, "Qty_Backordered") == 0;
      TRavirQuery("update Inventory set is_on_order = :vOnOrder where Inventory_ID = :vID")
          .Bool("vOnOrder", !done)
          .Int("vID", inventoryID)
          .Exec();
    }
  }
  if (FNeedToDeleteEmptyItem) {
    FNeedToDeleteEmptyItem = false;
    FWritingLine = true;
    tblItem->Delete();
    FWritingLine = false;
  }
  if (status == "Open" && RenumberLines()) {
    tblItem->Refresh();
    if (itemID > 0) tblItem->Locate("Item_ID", Variant(itemID), {});
  }
  RecalcTotals(true);
  ActionDeleteLine->SetEnabled(ActionNewLine->Enabled() && !tblItem->IsEmpty());
  ActionOpenInventoryItem->SetEnabled(!number.empty());
  RefreshOpenInventoryItemState();
}

bool TFormOrder::RenumberLines() {
  TRavirQuery lines("select Item_ID, Line_Number from Item where Order_ID = :vOrder_ID order by Item_ID");
  lines.Int("vOrder_ID", FFormRecordID);
  std::vector<std::pair<int, int>> wrong;
  int n = 0;
  for (ksdb::TKSDBQuery& r = lines.Open(); !r.Eof(); r.Next()) {
    ++n;
    if (IntOf(r, "Line_Number") != n) wrong.emplace_back(IntOf(r, "Item_ID"), n);
  }
  if (wrong.empty()) return false;
  FReassigningLineNumbers = true;
  for (const auto& [id, number] : wrong)
    TRavirQuery("update Item set Line_Number = :vNumber where Item_ID = :vID").Int("vNumber", number).Int("vID", id).Exec();
  FReassigningLineNumbers = false;
  return true;
}

void TFormOrder::DeleteLine() {
  if (!ActionDeleteLine->Enabled() || !tblItem->Active() || tblItem->IsEmpty()) return;
  PostComponentEditValues();
  PostPendingLine();
  if (!AskYesNo("Delete the selected line item?")) return;
  const std::string number = Trim(tblItem->FieldByName("Item_Number")->AsString());
  FWritingLine = true;
  tblItem->Delete();
  FWritingLine = false;
  RenumberLines();
  tblItem->Refresh();
  RecalcTotals(true);
  if (IsEditMode(tblOrder->State())) tblOrder->Post();
  if (TDM1* dm = DM1(); dm != nullptr && dm->tblItem->Active()) dm->tblItem->Refresh();
  if (!number.empty()) ClearItemOrderStateOf(number);
  ActionDeleteLine->SetEnabled(ActionNewLine->Enabled() && !tblItem->IsEmpty());
  RefreshOpenInventoryItemState();
}

void TFormOrder::ClearItemOrderStateOf(const std::string& anItem_Number) {
  const int id = GetInventoryIDByItemNumber(anItem_Number);
  if (id <= 0) return;
  TRavirQuery("update Inventory set Last_Order_ID = 0, Last_Ordered = :vZero, is_on_order = False "
              "where Inventory_ID = :vID and Last_Order_ID = :vOrder_ID")
      .Date("vZero", TDateTime(0))
      .Int("vID", id)
      .Int("vOrder_ID", FFormRecordID)
      .Exec();
}

void TFormOrder::RefreshOpenInventoryItemState() { RefreshInventoryWindows(); }

void TFormOrder::ActionNewInventoryItemExecute(TPersistent*) {
  if (FormManager() != nullptr) FormManager()->OpenForm("TFormInventory", 0);
}

void TFormOrder::ActionOpenInventoryItemExecute(TPersistent*) {
  PostComponentEditValues();
  PostPendingLine();
  if (tblItem->IsEmpty()) return;
  const int id = GetInventoryIDByItemNumber(tblItem->FieldByName("Item_Number")->AsString());
  if (id > 0 && FormManager() != nullptr) FormManager()->OpenForm("TFormInventory", id);
}

void TFormOrder::cxGridLinesTVFocusedRecordChanged(TGridView*, int, int) {
  if (FSettingUpRecord || !tblItem->Active()) return;
  ActionOpenInventoryItem->SetEnabled(!tblItem->IsEmpty() &&
                                      !Trim(tblItem->FieldByName("Item_Number")->AsString()).empty());
}

}  // namespace ks
