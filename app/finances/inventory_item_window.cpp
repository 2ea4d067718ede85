#include "app/finances/inventory_item_window.h"

#include <string>

#include "app/foundation/dm0.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "platform/grid/grid.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The prefix of the temporary numbers; the number generator and the placeholder test must share
// it, or new items would not be recognised.
const std::string kPlaceholder = "<new>";

}  // namespace

// Tests only the start, and with exact case: "<new>" and "<new>2" match, while "<New>" and an
// empty number do not.
bool IsNewInventoryPlaceholder(const std::string& anItem_Number) {
  return anItem_Number.compare(0, kPlaceholder.size(), kPlaceholder) == 0;
}

// Gives the first free placeholder, filling gaps. With "<new>", "<new>2" and "<new>4" held, the
// answer is "<new>3". Numbering starts at 2, because the bare form is the first.
std::string NextNewInventoryItemNumber() {
  TRavirQuery q("select Item_Number from Inventory where Item_Number like :vNew");
  q.Str("vNew", kPlaceholder + "%");
  std::vector<std::string> held;
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) held.push_back(r.FieldByName("Item_Number")->AsString());
  auto taken = [&](const std::string& s) {
    for (const std::string& h : held)
      if (SameText(h, s)) return true;
    // Letter case is ignored in the comparison, so a number that differs only in case still counts
    // as held.
    return false;
  };
  if (!taken(kPlaceholder)) return kPlaceholder;
  for (int n = 2;; ++n) {
    const std::string candidate = kPlaceholder + IntToStr(n);
    if (!taken(candidate)) return candidate;
  }
}

void RegisterFormInventory() {
  TFormManager::RegisterRecordFormClass<TFormInventory>("TFormInventory");
}

// User IDs below 100 are the maintenance accounts: 99 is one, 100 is an ordinary user. The result
// decides the layout, the table filter and the first focus.
bool TFormInventory::SystemAccount() const { return CurrentUserID() < 100; }

void TFormInventory::Created() {
  TFormDataEntryAncestor::Created();
  FFormBaseCaption = "Inventory Item";
  while (StatusBar->PanelCount() < 5) StatusBar->AddPanel();
  // Hooked on before any record is loaded, so that the posts made by CreateNewInventory already
  // pass through the stamping and the picture's number.
  tblInventory->BeforeEdit = [this](TDataSet*) { ItemBeforeEdit(); };
  tblInventory->BeforePost = [this](TDataSet*) { ItemBeforePost(); };
  tblInventory_Photo->BeforePost = [this](TDataSet*) { PhotoBeforePost(); };
  ShowMaintenanceControls();
  ShowPage(cxTabSheetClubUsage);
}

// Splits the window between two audiences: maintenance accounts get the field editor, the internal
// notes and the buttons for new items, while other users get the ordering actions and the small
// picture. It is called once, when the window is created.
void TFormInventory::ShowMaintenanceControls() {
  const bool system = SystemAccount();
  for (TControl* c : std::initializer_list<TControl*>{cxDBCheckBoxIsBook, cxDBCheckBoxIsReviewed,
                                                      cxDBCheckBoxUpdateRequired, lblInternalUse, cxDBMemoInternalUse,
                                                      dxBarButtonNewBlank, dxBarButtonNewDuplicate})
    c->SetVisible(system);
  ActionNewBlank->SetVisible(system);
  ActionNewDuplicate->SetVisible(system);
  ActionAddToOrder->SetVisible(!system);
  ActionOpenOrder->SetVisible(!system);
  dxBarButtonAddToOrder->SetVisible(!system);
  dxBarButtonOpenOrder->SetVisible(!system);
  cxTabSheetFieldEditor->SetTabVisible(system);
  cxDBImageSmall->SetVisible(!system);
  if (system) {
    BuildFieldEditor();
    cxDBCheckBoxInUse->SetCaption("In Use");
    cxDBCheckBoxIsAward->SetCaption("Is Award");
    cxDBCheckBoxIsBookAward->SetCaption("Is Book Award");
    cxDBCheckBoxIsDonationAward->SetCaption("Is Donation Award");
    cxDBCheckBoxIsFee->SetCaption("Is Fee");
    cxDBCheckBoxIsUniform->SetCaption("Is Uniform");
    cxDBCheckBoxForDues->SetCaption("Is For Dues");
    SetBorderStyle(TBorderStyle::bsSizeable);
    SetClientWidth(880);
    SetClientHeight(600);
  }
}

void TFormInventory::BuildFieldEditor() {
  // The columns are built once; a second call would otherwise add the whole set again.
  if (cxGridFieldEditorCard->ColumnCount() > 0) return;
  cxGridFieldEditorCard->CardWidth = 420;
  // The columns are made from the table's own field list, so the table is opened first.
  if (!tblInventory->Active()) tblInventory->Open();
  for (int i = 0; i < tblInventory->Fields().Count(); ++i) {
    const std::string name = tblInventory->Fields().Fields(i)->FieldName();
    TGridColumn* c = cxGridFieldEditorCard->CreateColumn();
    c->Caption = name;
    c->SetFieldName(name);
    // The key and the stamps can be seen but not typed over.
    for (const char* fixed : {"Inventory_ID", "Created", "Created_By", "Modified", "Modified_By"})
      if (SameText(name, fixed)) c->ReadOnly = true;
    if (SameText(name, "Unit")) {
      c->Properties().Kind = TGridEditorKind::ekComboBox;
      c->Properties().Items = {"EA", "PK"};
    }
    // These columns get only the combo box here; their choices are read when the tab is opened.
    for (const char* listed : {"Base_Club", "Category", "Dues_Club_Year", "Expense_Category"})
      if (SameText(name, listed)) c->Properties().Kind = TGridEditorKind::ekComboBox;
  }
}

// Reads the choices from the lookup tables again at each call, so entries added while the window
// is open appear the next time the tab is chosen. A column absent from the card is passed over.
void TFormInventory::FillFieldEditorLists() {
  struct TList {
    const char* Column;
    const char* Sql;
  };
  // The query for club years also selects the column it sorts by; only the first column of each
  // query goes into the list.
  static const TList lists[] = {
      {"Base_Club", "select base_club from Gen_Base_Club order by base_club"},
      {"Category", "select Category_Name from Gen_Inventory_Category order by Category_Name"},
      {"Dues_Club_Year", "select Club_Year, Logical_Order from Gen_Club_Year order by Logical_Order"},
      {"Expense_Category", "select Expense_Category from Gen_Expense_Category order by Expense_Category"},
  };
  for (const TList& l : lists) {
    TGridColumn* c = cxGridFieldEditorCard->ColumnByFieldName(l.Column);
    if (c == nullptr) continue;
    std::vector<std::string> items;
    TRavirQuery q(l.Sql);
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) items.push_back(r.Fields().Fields(0)->AsString());
    c->Properties().Items = items;
  }
}

void TFormInventory::cxPageControl1Change(TPersistent*) {
  if (cxPageControl1->ActivePage() == cxTabSheetFieldEditor && SystemAccount()) FillFieldEditorLists();
}

// Makes the window show one item. An ID of 0 creates an item first, and that path comes back here
// with the new ID, so the outer call returns at once. An ID that is not found closes both tables
// and sets Tag to -1 for the factory.
void TFormInventory::SetupRecord(int aRecordID) {
  TCursorGuard cursor;
  // Set before the tables move, because filling the controls can fire the same events as typing
  // and clicking.
  FSettingUpRecord = true;
  FFormRecordID = aRecordID;
  Tag = aRecordID;
  FNeedToSave = false;
  FNewRecord = false;
  try {
    if (!tblInventory->Active()) tblInventory->Open();
    if (aRecordID == 0) {
      CreateNewInventory();
      return;
    }
    if (SystemAccount()) {
      // The Field Editor's card shows this row alone.
      tblInventory->SetFilter("Inventory_ID = " + IntToStr(aRecordID));
      tblInventory->SetFilteredValue(true);
    }
    if (!tblInventory->Locate("Inventory_ID", Variant(aRecordID), {})) {
      FSettingUpRecord = false;
      ShowErrorMessage("Unable to locate an Inventory Item record for Inventory_ID: " + IntToStr(aRecordID) +
                       "\r\nThe Inventory form must now close.");
      CancelAllChanges();
      tblInventory->Close();
      tblInventory_Photo->Close();
      Tag = -1;
      return;
    }
    const std::string number = tblInventory->FieldByName("Item_Number")->AsString();
    if (!tblInventory_Photo->Active()) tblInventory_Photo->Open();
    // An item without a picture row gets one appended but not posted. It stays pending until Save
    // posts it or CancelAllChanges drops it.
    if (!tblInventory_Photo->Locate("Item_Number", Variant(number), {loCaseInsensitive})) {
      tblInventory_Photo->Append();
      tblInventory_Photo->FieldByName("Item_Number")->SetAsString(number);
    }
    // A placeholder number marks an item that was never finished, so opening it later treats it as
    // new again and closing offers to save or remove it.
    FNewRecord = IsNewInventoryPlaceholder(number);
    FNeedToSave = FNewRecord;
    // The baseline from which Save works out the stock difference for the journal.
    FQtyInStockLoaded = tblInventory->FieldByName("qty_in_stock")->AsInteger();
    RefreshDependentControls();
    Recaption();
    ActionOpenOrder->SetEnabled(tblInventory->FieldByName("Last_Order_ID")->AsInteger() > 0);
    // Cleared before the focus is set below: the enter handler of the stock control returns early
    // while it is set, and it is that handler that brings up the Ordering tab for ordinary users.
    FSettingUpRecord = false;
    SetStatusBarModifiedBy();
    RefreshNotesMarker();
    ActionDelete->SetEnabled(!FNewRecord);
    FSettingUpForm = false;
    Show();
    FocusControl(SystemAccount() ? static_cast<TWindowedControl*>(cxDBTextEditItemNumber)
                                 : static_cast<TWindowedControl*>(cxDBSpinEditQtyInStock));
  } catch (const std::exception& e) {
    FSettingUpRecord = false;
    CancelAllChanges();
    WriteErrorLog(std::string("FormInventory.SetupRecord: ") + e.what());
  }
}

// Posts the item and its picture row at once instead of leaving them pending, so the item has an
// ID that SetupRecord, the form manager and DeleteInventory can use. The price of this is that an
// abandoned item must be deleted, which FormCloseQuery does.
void TFormInventory::CreateNewInventory() {
  if (!tblInventory->Active()) tblInventory->Open();
  const std::string number = NextNewInventoryItemNumber();
  FSettingUpRecord = true;
  // A maintenance account's filter shows a single ID, and the new row would fall outside it.
  // SetupRecord sets the filter again for the new ID.
  tblInventory->SetFilteredValue(false);
  tblInventory->Append();
  auto set = [this](const char* Name) { return tblInventory->FieldByName(Name); };
  set("Item_Number")->SetAsString(number);
  set("Pkg_Qty")->SetAsInteger(1);
  set("Unit")->SetAsString("EA");
  set("qty_in_stock")->SetAsInteger(0);
  set("is_on_order")->SetAsBoolean(false);
  set("Order_Level")->SetAsInteger(0);
  set("Order_Qty")->SetAsInteger(0);
  set("Vendor_ID")->SetAsInteger(1);
  set("Obsolete")->SetAsBoolean(false);
  set("In_Use")->SetAsBoolean(true);
  // Written as false and not left null, so that a new item starts with a definite answer in each
  // of these columns.
  for (const char* f : {"Is_Fee", "Is_Award", "Is_Book", "Is_Book_Award", "Is_Donation_Award", "Is_Uniform", "For_Dues",
                        "Multipack_Available", "Multipack_Ordering"})
    set(f)->SetAsBoolean(false);
  set("Multipack_Qty")->SetAsInteger(0);
  set("Multipack_Cost")->SetAsCurrency(Currency());
  if (SystemAccount()) set("Update_Required")->SetAsBoolean(true);
  tblInventory->Post();
  // Read after the post, when the row has its key.
  const int id = tblInventory->FieldByName("Inventory_ID")->AsInteger();
  if (!tblInventory_Photo->Active()) tblInventory_Photo->Open();
  tblInventory_Photo->Append();
  tblInventory_Photo->FieldByName("Item_Number")->SetAsString(number);
  tblInventory_Photo->Post();
  SetupRecord(id);
  // SetupRecord resets both flags at its start, so they are set after it returns.
  FNewRecord = true;
  FNeedToSave = true;
  ShowPage(cxTabSheetClubUsage);
}

void TFormInventory::Recaption() {
  const std::string description = tblInventory->FieldByName("Description")->AsString();
  SetCaption(description.empty() ? "Inventory Item: New record" : "Inventory Item: " + description);
  if (FormManager() != nullptr) FormManager()->UpdateWindowsListCaption(this);
}

// Needed after loading, because the handlers that normally call these rules were silent. The order
// matters: ApplyDuesState enables the club year by the dues box alone, and ApplyFeeState then
// narrows it to fee items. The caution starts hidden and appears once the order quantity or the
// multipack ordering box changes.
void TFormInventory::RefreshDependentControls() {
  ApplyDuesState();
  ApplyFeeState();
  ApplyAwardState();
  ApplyMultipackState();
  ApplyObsoleteState();
  RefreshOrderingLabels();
  cxDBCheckBoxForDues->SetEnabled(cxDBCheckBoxIsFee->Checked() && !cxDBCheckBoxIsUniform->Checked());
  lblCaution->SetVisible(false);
}

void TFormInventory::FocusControl(TWindowedControl* Control) {
  // Controls may be hidden or disabled by the dues and fee rules, so focus is set only where it
  // can go.
  if (Control->CanFocus()) Control->SetFocus();
}

void TFormInventory::ShowPage(TTabSheet* Page) {
  // Choosing the page that is already active goes through no page first, so that it still counts
  // as a change of page.
  if (cxPageControl1->ActivePage() == Page) cxPageControl1->SetActivePage(nullptr);
  cxPageControl1->SetActivePage(Page);
}

// May be called before any field write; a row already in edit mode is left as it is, and so are
// the names kept by ItemBeforeEdit.
void TFormInventory::EditItem() {
  if (!IsEditMode(tblInventory->State())) tblInventory->Edit();
}

// Does nothing while the item is being edited, so a refresh cannot discard typed values. Otherwise
// the record is loaded again from the start, including the stock baseline.
void TFormInventory::RefreshData() {
  if (IsEditMode(tblInventory->State())) return;
  tblInventory->Refresh();
  if (tblInventory_Photo->Active() && !IsEditMode(tblInventory_Photo->State())) tblInventory_Photo->Refresh();
  SetupRecord(FFormRecordID);
}

// Drops only what has not been posted. The rows of a new item are already posted and stay in the
// table.
void TFormInventory::CancelAllChanges() {
  if (tblInventory != nullptr && IsEditMode(tblInventory->State())) tblInventory->Cancel();
  if (tblInventory_Photo != nullptr && IsEditMode(tblInventory_Photo->State())) tblInventory_Photo->Cancel();
}

void TFormInventory::dsInventoryStateChange(TPersistent*) {
  if (tblInventory == nullptr) return;
  // A new item still needs saving when the table is back in browse state, because its posted row
  // holds only defaults or copied values.
  FNeedToSave = IsEditMode(tblInventory->State()) || FNewRecord;
  StatusBar->Panels(0)->SetText(IsEditMode(tblInventory->State()) || FNewRecord ? "Edit" : "Browse");
}

void TFormInventory::SetStatusBarModifiedBy() {
  if (!tblInventory->Active()) return;
  StatusBar->Panels(0)->SetText(IsEditMode(tblInventory->State()) || FNewRecord ? "Edit" : "Browse");
  StatusBar->Panels(1)->SetText(tblInventory->FieldByName("is_on_order")->AsBoolean() ? "On Order: Yes"
                                                                                       : "On Order: No");
  TField* last = tblInventory->FieldByName("Last_Ordered");
  StatusBar->Panels(2)->SetText(last->IsNull() ? "Order is still Open"
                                               : "Last Ordered: " + DateToStr(last->AsDateTime()));
  StatusBar->Panels(3)->SetText("");
  TField* modified = tblInventory->FieldByName("Modified");
  // Left blank for a row without a modification time, where there is no user to look up either.
  StatusBar->Panels(4)->SetText(
      modified->IsNull() ? ""
                         : "Modified " + DateTimeToStr(modified->AsDateTime()) + " by " +
                               GetUserScreenName(tblInventory->FieldByName("Modified_By")->AsInteger()));
}

void TFormInventory::DoSaveAndClose() {
  // A successful Save clears the flags that FormCloseQuery looks at, so the user is not asked a
  // second time. A refused save leaves the window open.
  if (Save()) Close();
}

void TFormInventory::DoDelete() {
  IMainWindowServices* main = MainWindowServices();
  if (main == nullptr) return;
  main->DeleteInventory(FFormRecordID, true);
}

void TFormInventory::FormCloseQuery(TPersistent*, bool& CanClose) {
  // Brings values still sitting in a control into the fields, so that the last thing typed counts
  // as a change in the test below.
  PostComponentEditValues();
  if (!(FNeedToSave || FNewRecord || IsEditMode(tblInventory->State()))) return;
  if (AskYesNo("Do you want to save changes made to the Inventory record? ")) {
    // A failed save keeps the window open with the typed values.
    CanClose = Save();
    return;
  }
  CancelAllChanges();
  // Cancelling is not enough for a new item, since CreateNewInventory has posted it. The flags are
  // cleared before the row is deleted.
  if (FNewRecord) {
    FNewRecord = false;
    FNeedToSave = false;
    if (IMainWindowServices* main = MainWindowServices()) main->DeleteInventory(FFormRecordID, false);
  }
}

// ---- the links and the order ------------------------------------------------------

void TFormInventory::OpenByItemNumber(const std::string& anItem_Number) {
  // A blank link is ignored without a message; a number that matches no item is reported.
  if (Trim(anItem_Number).empty()) return;
  const int id = GetInventoryIDByItemNumber(anItem_Number);
  if (id <= 0) {
    ShowErrorMessage("Unable to locate an Inventory record matching Item Number " + anItem_Number);
    return;
  }
  if (FormManager() != nullptr) FormManager()->OpenForm("TFormInventory", id);
}

void TFormInventory::cxDBLabelSupersededClick(TPersistent*) {
  OpenByItemNumber(tblInventory->FieldByName("Superseded")->AsString());
}

void TFormInventory::cxDBLabelSupersededByClick(TPersistent*) {
  OpenByItemNumber(tblInventory->FieldByName("Superseded_By")->AsString());
}

void TFormInventory::ActionAddToOrderExecute(TPersistent*) {
  PostComponentEditValues();
  // The item is saved before it is ordered, as the order is made from the stored item number. A
  // new item is caught here through FNeedToSave even when the table is not in edit mode.
  if (IsEditMode(tblInventory->State()) || FNeedToSave) {
    if (!Save()) return;
  }
  cxPageControl1->SetActivePage(cxTabSheetOrdering);
  if (tblInventory->FieldByName("Obsolete")->AsBoolean() &&
      !AskYesNo("This item is marked as \"Obsolete Do Not Order\". Are you sure you want to add this to an Order?"))
    return;
  // Only a notice: the field is not changed here and the action goes on.
  if (tblInventory->FieldByName("Order_Qty")->AsInteger() == 0)
    ShowInformationMessage(
        "As requested, this item will be added to an Order and the Order Qty will be set to \"1\", even though the "
        "Order Qty for this record is currently set to 0.");
  // Vendor 1, the default of a new item, is the only one accepted; any other ends the action after
  // the message.
  if (tblInventory->FieldByName("Vendor_ID")->AsInteger() != 1) {
    ShowInformationMessage(
        "The Vendor of this item is not \"Ravir\", therefore this item cannot be added to the Ravir Order Form. (A "
        "future enhancement will enable creation of non-Ravir orders.");
    return;
  }
  if (IMainWindowServices* main = MainWindowServices())
    main->AddInventoryItemToAnOrder(tblInventory->FieldByName("Item_Number")->AsString());
  // Reads the row again after the order call, so that the status bar and the Open Order button are
  // set from its current values.
  tblInventory->Refresh();
  SetStatusBarModifiedBy();
  ActionOpenOrder->SetEnabled(tblInventory->FieldByName("Last_Order_ID")->AsInteger() > 0);
}

void TFormInventory::ActionOpenOrderExecute(TPersistent*) {
  const int order = tblInventory->FieldByName("Last_Order_ID")->AsInteger();
  // An item without a last order does nothing, without a message.
  if (order <= 0 || FormManager() == nullptr) return;
  if (!TFormManager::FormClassRegistered("TFormOrder")) {
    ShowInformationMessage("The supply order window is not available in this version.");
    return;
  }
  FormManager()->OpenForm("TFormOrder", order);
  FormManager()->SetFocusOnOrderLineItem(order, tblInventory->FieldByName("Item_Number")->AsString());
}

void TFormInventory::ActionNewBlankExecute(TPersistent*) {
  // Pending edits are saved first, because this window is reused for the new item. If the save is
  // refused, no new item is created.
  if (IsEditMode(tblInventory->State()) && !Save()) return;
  CreateNewInventory();
  FocusControl(cxDBTextEditItemNumber);
}

}  // namespace ks
