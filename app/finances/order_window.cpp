#include "app/finances/order_window.h"

#include <exception>
#include <string>
#include <vector>

#include "app/finances/order_contact_dialog.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/formexportdlg.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const char* const kStatuses[] = {"Open", "Submitted", "Received", "Closed"};

Currency MoneyOf(TField* aField) { return aField->IsNull() ? Currency() : aField->AsCurrency(); }

bool OptionFlag(const char* aColumn) {
  TRavirQuery q(std::string("select ") + aColumn + " from \"Option\"");
  ksdb::TKSDBQuery& r = q.Open();
  return !r.Eof() && !r.Fields().Fields(0)->IsNull() && r.Fields().Fields(0)->AsBoolean();
}

}  // namespace

void AdviseOrderError(TDataSet* aDataSet, const std::exception& E) {
  try {
    HandleDataSetError(aDataSet, E);
  } catch (const std::exception&) {
    // Shown and logged there.
  }
}

std::string OrderStatusHeaderText(const std::string& aStatus) {
  if (aStatus == "Submitted") return "The order is Submitted. Line items are locked.";
  if (aStatus == "Received") return "The order is Received. Rcvd, Qty Rcvd, and Cost fields may be edited.";
  if (aStatus == "Closed") return "The order is Closed. Line items may not be added, edited, or deleted.";
  return "The order is Open. and line items may be added, edited, or deleted.";
}

void RegisterFormOrder() {
  TFormManager::RegisterRecordFormClass<TFormOrder>(OrderFormClass);
}

TFormOrder::~TFormOrder() {
  if (tblItem != nullptr && tblItem->Active() && IsEditMode(tblItem->State())) tblItem->Cancel();
  if (tblOrder != nullptr && tblOrder->Active() && IsEditMode(tblOrder->State())) tblOrder->Cancel();
}

void TFormOrder::Created() {
  TFormDataEntryAncestor::Created();
  FFormBaseCaption = "Order";
  ActionDelete->SetCaption("Delete Order");
  ActionDelete->SetHint("Delete this Order and its line items");
  // Ctrl+D deletes a line here.
  ActionDelete->SetShortCut(0);
  ActionDeleteLine->SetShortCut(TextToShortCut("Ctrl+D"));
  ActionPrint->SetHint("Preview / Print an order form");
  while (StatusBar->PanelCount() < 4) StatusBar->AddPanel();
  int height = 700;
  if (Application != nullptr && Application->MainForm() != nullptr && Application->MainForm() != this &&
      Application->MainForm()->Height() < 768)
    height = Application->MainForm()->Height() - 60;
  SetBounds(Left(), Top(), 840, height);
  tblOrder->BeforePost = [this](TDataSet* d) {
    RecalcTotals(true);
    StampCreatedAndModified(d);
    TRavirQuery count("select Count(Item_ID) from Item where Order_ID = :vOrder_ID");
    count.Int("vOrder_ID", d->FieldByName("Order_ID")->AsInteger());
    d->FieldByName("Line_Items")->SetAsInteger(count.IntScalar());
  };
  BindLineEvents();
  FillLists();
  FInventoryAdditionEnabled = OptionFlag("Inventory_Addition_Enabled");
  FUseDefaultExpenseCategory = OptionFlag("UseDefaultExpenseCategoryOnLineItems");
  cxGridLinesTVExpense_Category->SetVisible(FUseDefaultExpenseCategory);
  if (TDM1* dm = DM1()) {
    dm->PopulateMemTableInventoryItemNumbers();
    dm->SetNeedToRefreshMemTableInventoryItemNumbers(false);
    cxGridLinesTVItem_Number->Properties().ListSource = dm->dsInventoryItemAndMultipackNumbers;
    cxGridLinesTVDescription->Properties().ListSource = dm->dsInventoryItemAndMultipackNumbers;
  }
  if (TMainWindowRoutines* main = FormMain()) main->ResetGridLayout(*cxGridLinesTV);
}

void TFormOrder::FillLists() {
  cxDBComboBoxClubYear->Items.Clear();
  cxDBComboBoxClubYear->Items.Add("");
  TRavirQuery years("select Club_Year from Gen_Club_Year order by Club_Year");
  for (ksdb::TKSDBQuery& r = years.Open(); !r.Eof(); r.Next())
    cxDBComboBoxClubYear->Items.Add(r.Fields().Fields(0)->AsString());
  cxDBComboBoxShippingMethod->Items.Clear();
  cxDBComboBoxShippingMethod->Items.Add("");
  TRavirQuery methods("select Shipping_Method from Gen_Shipping_Method order by Shipping_Method");
  for (ksdb::TKSDBQuery& r = methods.Open(); !r.Eof(); r.Next())
    cxDBComboBoxShippingMethod->Items.Add(r.Fields().Fields(0)->AsString());
  std::vector<std::string> categories;
  TRavirQuery expense("select Expense_Category from Gen_Expense_Category order by Expense_Category");
  for (ksdb::TKSDBQuery& r = expense.Open(); !r.Eof(); r.Next()) categories.push_back(r.Fields().Fields(0)->AsString());
  cxGridLinesTVExpense_Category->Properties().Items = categories;
}

void TFormOrder::SetupRecord(int aRecordID) {
  TCursorGuard cursor;
  FSettingUpRecord = true;
  FFormRecordID = aRecordID;
  Tag = aRecordID;
  try {
    {
      TRavirQuery defaults("select Customer_Number from Order_Default");
      FCustomerNumber = defaults.Scalar().IsNull() ? std::string() : defaults.Scalar().AsString();
    }
    if (!tblOrder->Active()) tblOrder->Open();
    if (aRecordID == 0) {
      CreateNewOrder();
      return;
    }
    if (!tblOrder->Locate("Order_ID", Variant(aRecordID), {})) {
      FSettingUpRecord = false;
      ShowErrorMessage("Unable to locate an Order record for Order_ID: " + IntToStr(aRecordID) +
                       "\r\nIf this occurs when you clicked the \"Open Order\" button from the Inventory form, it is "
                       "likely that the Order record has been deleted. The Order form must now close.");
      CancelAllChanges();
      tblOrder->Close();
      Tag = -1;
      return;
    }
    if (!tblItem->Active()) tblItem->Open();
    RecalcTotals(false);
    Recaption();
    SetStatusBarModifiedBy();
    const std::string status = tblOrder->FieldByName("Order_Status")->AsString();
    ApplyStatusState(status);
    FStartingOrderStatus = status;
    ActionOpenInventoryItem->SetEnabled(!tblItem->IsEmpty() &&
                                        !Trim(tblItem->FieldByName("Item_Number")->AsString()).empty());
    FSettingUpRecord = false;
    FSettingUpForm = false;
    Show();
  } catch (const std::exception& e) {
    FSettingUpRecord = false;
    CancelAllChanges();
    if (tblOrder->Active()) tblOrder->Close();
    WriteErrorLog(std::string("FormOrder.SetupRecord: ") + e.what());
  }
}

void TFormOrder::CreateNewOrder() {
  ksdb::TKSDBTable& o = *tblOrder;
  auto set = [&o](const char* Column, const std::string& Value) { o.FieldByName(Column)->SetAsString(Value); };
  o.Append();
  o.FieldByName("Order_Date")->SetAsDateTime(UiNow());
  set("Club_Year", CurrentClubYear());
  set("Order_Status", "Open");
  set("Customer_Number", FCustomerNumber);
  TRavirQuery admin("select Church_Name, Address_Line1, City, State, Postal_Code from Administration");
  ksdb::TKSDBQuery& a = admin.Open();
  const std::vector<std::pair<const char*, const char*>> church = {{"Church_Name", "Church_Name"},
                                                                    {"Address_Line1", "Church_Address_Line"},
                                                                    {"City", "Church_City"},
                                                                    {"State", "Church_State"},
                                                                    {"Postal_Code", "Church_Postal_Code"}};
  if (!a.Eof())
    for (const auto& [from, to] : church) set(to, a.FieldByName(from)->AsString());
  TRavirQuery defaults("select * from Order_Default");
  ksdb::TKSDBQuery& d = defaults.Open();
  const bool haveDefaults = !d.Eof();
  const bool useShipTo = haveDefaults && !d.FieldByName("Use_ShipTo_Name")->IsNull() &&
                         d.FieldByName("Use_ShipTo_Name")->AsBoolean();
  if (useShipTo) {
    for (const char* f : {"ShipTo_Name", "ShipTo_Address_Line", "ShipTo_City", "ShipTo_State", "ShipTo_Postal_Code"})
      set(f, d.FieldByName(f)->AsString());
  } else {
    set("ShipTo_Name", o.FieldByName("Church_Name")->AsString());
    set("ShipTo_Address_Line", o.FieldByName("Church_Address_Line")->AsString());
    set("ShipTo_City", o.FieldByName("Church_City")->AsString());
    set("ShipTo_State", o.FieldByName("Church_State")->AsString());
    set("ShipTo_Postal_Code", o.FieldByName("Church_Postal_Code")->AsString());
  }
  o.FieldByName("Use_ShipTo_Name")->SetAsBoolean(useShipTo);
  if (haveDefaults)
    for (const char* f : {"Order_Method", "Shipping_Method", "Contact_Name", "Contact_Phone", "Contact_Email",
                          "Ravir_Phone", "Ravir_Fax", "Ravir_Email", "Ravir_Address", "Ravir_CSZ"})
      set(f, d.FieldByName(f)->AsString());
  o.FieldByName("Paid")->SetAsBoolean(false);
  o.Post();
  const int id = o.FieldByName("Order_ID")->AsInteger();
  SetupRecord(id);
  FNewRecord = true;
  FNeedToSave = true;
  SetStatusBarModifiedBy();
}

void TFormOrder::Recaption() {
  TField* date = tblOrder->FieldByName("Order_Date");
  SetCaption(date->IsNull() ? "Order: <New>"
                            : "Order " + tblOrder->FieldByName("Order_Number")->AsString() + ": " +
                                  DateToStr(date->AsDateTime()));
  if (FormManager() != nullptr) FormManager()->UpdateWindowsListCaption(this);
}

void TFormOrder::ApplyStatusState(const std::string& aStatus) {
  const bool open = aStatus != "Submitted" && aStatus != "Received" && aStatus != "Closed";
  const bool received = aStatus == "Received";
  const bool late = received || aStatus == "Closed";
  FHeaderText = OrderStatusHeaderText(aStatus);
  lblHeaderText->SetCaption(FHeaderText);
  cxGridLinesTV->Editing = open || received;
  for (TGridColumn* c : {cxGridLinesTVItem_Number, cxGridLinesTVDescription, cxGridLinesTVQty_Ordered,
                         cxGridLinesTVPkg_Qty, cxGridLinesTVExpense_Category})
    c->Editing = open;
  for (TGridColumn* c : {cxGridLinesTVReceived, cxGridLinesTVQty_Received}) c->Editing = open || received;
  cxGridLinesTVCost->Editing = open || received;
  for (TGridColumn* c : {cxGridLinesTVReceived, cxGridLinesTVQty_Received, cxGridLinesTVQty_Backordered})
    c->SetVisible(late);
  ActionNewLine->SetEnabled(open);
  ActionDeleteLine->SetEnabled(open && tblItem->Active() && !tblItem->IsEmpty());
  cxDBDateEditDateSubmitted->SetEnabled(!open);
  // While Open the description list offers the whole catalogue; otherwise
  // only the order's own lines are shown.
  cxGridLinesTVDescription->Properties().Kind = open ? TGridEditorKind::ekLookupComboBox : TGridEditorKind::ekText;
}

void TFormOrder::EditOrder() {
  if (!IsEditMode(tblOrder->State())) tblOrder->Edit();
}

void TFormOrder::PostPendingLine() {
  if (tblItem->Active() && IsEditMode(tblItem->State())) tblItem->Post();
}

void TFormOrder::RecalcTotals(bool aStore) {
  const int id = tblOrder->FieldByName("Order_ID")->AsInteger();
  Currency lines;
  if (TMainWindowRoutines* main = FormMain()) {
    lines = main->GetOrderTotal(id);
  } else {
    TRavirQuery sum("select Sum(Extension) from Item where Order_ID = :vOrder_ID");
    lines = sum.Int("vOrder_ID", id).MoneyScalar();
  }
  const Currency tax = MoneyOf(tblOrder->FieldByName("Tax"));
  const Currency shipping = MoneyOf(tblOrder->FieldByName("Shipping_Cost"));
  FDisplayedTotal = lines + tax + shipping;
  lblSubTotalValue->SetCaption(MoneyText(lines));
  lblTotalValue->SetCaption(MoneyText(FDisplayedTotal));
  if (!aStore) return;
  if (!IsEditMode(tblOrder->State())) {
    if (MoneyOf(tblOrder->FieldByName("Total")) == FDisplayedTotal &&
        MoneyOf(tblOrder->FieldByName("SubTotal")) == lines)
      return;
    tblOrder->Edit();
  }
  tblOrder->FieldByName("Total")->SetAsCurrency(FDisplayedTotal);
  tblOrder->FieldByName("SubTotal")->SetAsCurrency(FDisplayedTotal - shipping - tax);
}

void TFormOrder::ChargesExit(TPersistent*) {
  PostComponentEditValues();
  RecalcTotals(true);
}

bool TFormOrder::Save() {
  TCursorGuard cursor;
  PostComponentEditValues();
  try {
    auto required = [this](const char* Column, const std::string& Text) {
      if (!Trim(tblOrder->FieldByName(Column)->AsString()).empty()) return true;
      FRequiredFieldIsEmpty = true;
      WriteErrorLog("FormOrder.SaveAllChanges: " + Text);
      ShowInformationMessage(Text);
      return false;
    };
    FRequiredFieldIsEmpty = false;
    if (!required("Church_Name",
                  "Your Church Name is required. \r\nGo to Admin > General > Club and Church Info \r\nand enter your "
                  "Church Name and address info."))
      return false;
    if (Trim(tblOrder->FieldByName("Customer_Number")->AsString()).empty()) {
      std::string number = Trim(FCustomerNumber);
      if (number.empty()) {
        if (!InputQuery("Your Ravir Customer Number is needed", "Ravir Customer Number:", number) ||
            Trim(number).empty())
          return false;
        number = Trim(number);
        TRavirQuery("update Order_Default set Customer_Number = :vNumber").Str("vNumber", number).Exec();
        if (TDM1* dm = DM1(); dm != nullptr && dm->tblOrder_Default->Active()) dm->tblOrder_Default->Refresh();
        FCustomerNumber = number;
      }
      EditOrder();
      tblOrder->FieldByName("Customer_Number")->SetAsString(number);
    }
    const std::string suffix = "\r\nGo to Admin > General > Club and Church Info to enter your address.";
    if (!required("Church_Address_Line", "The Church Address Line is required. " + suffix) ||
        !required("Church_City", "The Church City is required. " + suffix) ||
        !required("Church_State", "The Church State is required. " + suffix) ||
        !required("Church_Postal_Code", "The Church Postal Code is required. " + suffix))
      return false;
    PostPendingLine();
    DeleteEmptyLines();
    if (IsEditMode(tblOrder->State())) {
      RecalcTotals(true);
      if (!tblItem->IsEmpty()) UpdateItemsOrderState(tblOrder->FieldByName("Order_Status")->AsString());
      tblOrder->Post();
    }
    FNewRecord = false;
    FNeedToSave = false;
    Recaption();
    SetStatusBarModifiedBy();
    if (TDM1* dm = DM1()) {
      if (dm->tblOrder->Active()) dm->tblOrder->Refresh();
      if (dm->tblItem->Active()) dm->tblItem->Refresh();
    }
    ApplyStatusState(tblOrder->FieldByName("Order_Status")->AsString());
    if (FormManager() != nullptr) FormManager()->RefreshAList(18);
    return true;
  } catch (const std::exception& e) {
    AdviseOrderError(tblOrder, e);
    WriteErrorLog(std::string("FormOrder.SaveAllChanges: ") + e.what());
    SetStatusBarModifiedBy();
    return false;
  }
}

void TFormOrder::RefreshData() {
  if (!tblOrder->Active()) return;
  PostComponentEditValues();
  PostPendingLine();
  if (IsEditMode(tblOrder->State())) tblOrder->Post();
  tblOrder->Refresh();
  tblItem->Refresh();
  SetupRecord(FFormRecordID);
}

void TFormOrder::CancelAllChanges() {
  if (tblItem != nullptr && tblItem->Active() && IsEditMode(tblItem->State())) tblItem->Cancel();
  if (tblOrder != nullptr && tblOrder->Active() && IsEditMode(tblOrder->State())) tblOrder->Cancel();
}

void TFormOrder::SetFocusOnLineItem(const std::string& anItem_Number) {
  if (!tblItem->Active()) return;
  PostPendingLine();
  if (!tblItem->Locate("Order_ID;Item_Number", VarArrayOf({FFormRecordID, anItem_Number}), {loCaseInsensitive}))
    return;
  cxGridLinesTV->SetFocusedColumn(cxGridLinesTVItem_Number);
  if (cxGridLines->CanFocus()) cxGridLines->SetFocus();
}

void TFormOrder::SetStatusBarModifiedBy() {
  if (!tblOrder->Active()) return;
  StatusBar->Panels(0)->SetText(IsEditMode(tblOrder->State()) || FNewRecord ? "Edit" : "Browse");
  StatusBar->Panels(1)->SetText("Order ID: " + tblOrder->FieldByName("Order_ID")->AsString());
  TField* created = tblOrder->FieldByName("Created");
  StatusBar->Panels(2)->SetText(created->IsNull() ? "" : "Created " + DateTimeToStr(created->AsDateTime()));
  TField* modified = tblOrder->FieldByName("Modified");
  StatusBar->Panels(3)->SetText(
      modified->IsNull() ? ""
                         : "Modified " + DateTimeToStr(modified->AsDateTime()) + " by " +
                               GetUserScreenName(tblOrder->FieldByName("Modified_By")->AsInteger()));
}

void TFormOrder::dsOrderStateChange(TPersistent*) {
  if (tblOrder == nullptr || !tblOrder->Active()) return;
  if (IsEditMode(tblOrder->State())) FNeedToSave = true;
  StatusBar->Panels(0)->SetText(IsEditMode(tblOrder->State()) || FNewRecord ? "Edit" : "Browse");
}

// ---- the status ---------------------------------------------------------------------------------

void TFormOrder::cxDBComboBoxOrderStatusChange(TPersistent*) {
  if (FSettingUpRecord || FChangingStatus || !tblOrder->Active()) return;
  PostComponentEditValues();
  ChangeStatus(tblOrder->FieldByName("Order_Status")->AsString());
}

void TFormOrder::ChangeStatus(const std::string& aStatus) {
  FChangingStatus = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FChangingStatus};
  if (aStatus == "Submitted") {
    const TDateTime now = UiNow();
    TField* submitted = tblOrder->FieldByName("Date_Submitted");
    if (submitted->IsNull() || submitted->AsDateTime() <= now) {
      EditOrder();
      submitted->SetAsDateTime(now);
    }
  }
  PostPendingLine();
  if (IsEditMode(tblOrder->State())) tblOrder->Post();
  UpdateItemsOrderState(aStatus);
  ApplyStatusState(aStatus);
  if (aStatus == "Received" && !FInventoryAdditionEnabled &&
      AskYesNo("As you mark each item received, do you want to increase your Inventory Quantity in Stock?\r\n\r\nNote: "
               "This message appears when your Admin Inventory and Ordering options are set to NOT increase "
               "inventory levels when items are marked received. Answering 'yes' will update that option "
               "setting.")) {
    FInventoryAdditionEnabled = true;
    TRavirQuery("update \"Option\" set Inventory_Addition_Enabled = True").Exec();
    if (TDM1* dm = DM1(); dm != nullptr && dm->tblOption->Active()) dm->tblOption->Refresh();
  }
  if (aStatus == "Closed") {
    TRavirQuery backordered("select Sum(Qty_Backordered) from Item where Order_ID = :vOrder_ID");
    if (backordered.Int("vOrder_ID", FFormRecordID).IntScalar() > 0 &&
        !AskYesNo("There are Back-ordered items. Are you sure you want to set this Order Status to \"Closed\"?")) {
      EditOrder();
      tblOrder->FieldByName("Order_Status")->SetAsString("Received");
      ApplyStatusState("Received");
    }
  }
}

void TFormOrder::UpdateItemsOrderState(const std::string& aStatus) {
  const std::string caption = Caption();
  auto pause = [this](const std::string& aText) {
    SetCaption(aText);
    if (Application != nullptr) {
      Application->ProcessMessages();
      if (StatusPauseMs > 0) Application->Sleep(static_cast<uint32_t>(StatusPauseMs));
    }
  };
  pause("Updating Inventory Items to reflect the Order Status  ...please wait");
  TRavirQuery lines("select Item_Number, Received, Qty_Backordered from Item where Order_ID = :vOrder_ID");
  lines.Int("vOrder_ID", FFormRecordID);
  struct TLine {
    std::string Number;
    bool Received;
    int Backordered;
  };
  std::vector<TLine> all;
  for (ksdb::TKSDBQuery& r = lines.Open(); !r.Eof(); r.Next())
    all.push_back({r.FieldByName("Item_Number")->AsString(),
                   !r.FieldByName("Received")->IsNull() && r.FieldByName("Received")->AsBoolean(),
                   r.FieldByName("Qty_Backordered")->AsInteger()});
  const TDateTime orderDate = tblOrder->FieldByName("Order_Date")->AsDateTime();
  for (const TLine& l : all) {
    const int id = GetInventoryIDByItemNumber(l.Number);
    if (id <= 0) continue;
    if (aStatus == "Open") {
      TRavirQuery("update Inventory set is_on_order = True, Last_Ordered = NULL, Last_Order_ID = :vOrder_ID "
                  "where Inventory_ID = :vID")
          .Int("vOrder_ID", FFormRecordID)
          .Int("vID", id)
          .Exec();
    } else if (aStatus == "Submitted") {
      TRavirQuery("update Inventory set is_on_order = True, Last_Ordered = :vDate, Last_Order_ID = :vOrder_ID "
                  "where Inventory_ID = :vID")
          .Date("vDate", orderDate)
          .Int("vOrder_ID", FFormRecordID)
          .Int("vID", id)
          .Exec();
    } else {
      TRavirQuery("update Inventory set is_on_order = :vOnOrder where Inventory_ID = :vID")
          .Bool("vOnOrder", !(l.Received && l.Backordered == 0))
          .Int("vID", id)
          .Exec();
    }
  }
  pause("... now refreshing the Inventory List... ");
  RefreshInventoryWindows();
  SetCaption(caption);
  FStartingOrderStatus = aStatus;
}

void TFormOrder::RefreshInventoryWindows() {
  if (TDM1* dm = DM1()) dm->SetNeedToRefreshMemTableInventoryItemNumbers(true);
  if (TFormManager* manager = FormManager()) manager->RefreshInventoryItem();
}

// ---- closing and deleting ------------------------------------------------------------------------

void TFormOrder::DoSaveAndClose() {
  if (Save()) Close();
}

void TFormOrder::DoDelete() {
  PostComponentEditValues();
  if (IsEditMode(tblOrder->State())) tblOrder->Post();
  if (IsEditMode(tblItem->State())) tblItem->Cancel();
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr || !AskYesNo("Delete this Order record?")) return;
  FNeedToSave = false;
  FNewRecord = false;
  // The deletion closes this window.
  FDeleteInProgress = true;
  main->DeleteOrder(FFormRecordID, false);
}

void TFormOrder::FormCloseQuery(TPersistent*, bool& CanClose) {
  try {
    CloseQuery(CanClose);
  } catch (const std::exception& e) {
    // The window stays open with its changes.
    AdviseOrderError(tblOrder, e);
    WriteErrorLog(std::string("FormOrder.FormCloseQuery: ") + e.what());
    CanClose = false;
  }
}

void TFormOrder::CloseQuery(bool& CanClose) {
  if (FDeleteInProgress || !tblOrder->Active()) return;
  PostComponentEditValues();
  PostPendingLine();
  if (!(FNeedToSave || FNewRecord || IsEditMode(tblOrder->State()))) return;
  if (AskYesNo("Do you want to save changes made to the Order record? ")) {
    CanClose = Save();
    return;
  }
  CancelAllChanges();
  DeleteEmptyLines();
  if (FNewRecord) {
    FNewRecord = false;
    FNeedToSave = false;
    if (TMainWindowRoutines* main = FormMain()) main->DeleteOrder(FFormRecordID, false);
  }
}

// ---- the contact dialog and the grid menu -------------------------------------------------------------

void TFormOrder::ActionEditContactInfoExecute(TPersistent*) {
  PostComponentEditValues();
  auto* dialog = MakeForm<TFormOrderContactAndShipToDlg>(this);
  dialog->SetOrderSource(dsOrder);
  // OK leaves the values in the order's edit, which is posted here;
  // Cancel has put back what the dialog showed.
  if (dialog->ShowModal() == mrOk && IsEditMode(tblOrder->State())) {
    try {
      tblOrder->Post();
    } catch (const std::exception& e) {
      AdviseOrderError(tblOrder, e);
      WriteErrorLog(std::string("FormOrder.ActionEditContactInfo: ") + e.what());
    }
  }
  SetStatusBarModifiedBy();
}

void TFormOrder::ActionSaveGridLayoutExecute(TPersistent*) {
  if (TMainWindowRoutines* main = FormMain()) main->SaveGridLayout(*cxGridLinesTV);
}

void TFormOrder::ActionResetGridLayoutExecute(TPersistent*) {
  if (TMainWindowRoutines* main = FormMain()) main->ResetGridLayout(*cxGridLinesTV);
}

void TFormOrder::ActionRestoreDefaultLayoutExecute(TPersistent*) {
  if (TMainWindowRoutines* main = FormMain()) main->RestoreDefaultGridLayout(*cxGridLinesTV);
  ShowInformationMessage(
      "The previously saved layout settings have been cleared. To restore the default layout of the grid, please "
      "close and reopen this order.");
}

void TFormOrder::ActionExportExecute(TPersistent*) {
  auto* dialog = MakeForm<TFormExportDlg>(Application);
  dialog->SetGrid(cxGridLinesTV);
  dialog->SetFilename("Order Form");
  dialog->ShowModal();
}

void TFormOrder::ActionGroupByBoxExecute(TPersistent*) {
  cxGridLinesTV->GroupByBox = !cxGridLinesTV->GroupByBox;
  ActionGroupByBox->SetChecked(cxGridLinesTV->GroupByBox);
}

}  // namespace ks
