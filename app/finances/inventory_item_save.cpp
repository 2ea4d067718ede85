// The save of the inventory item window: the checks, the post of the item
// and its picture with the renames of a changed item number or description
// in one transaction, the follow-up outside it, and "New (duplicate)".
#include <map>
#include <string>

#include "app/finances/inventory_item_window.h"
#include "app/foundation/database_transaction.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The values of every column of the current row.
std::map<std::string, Variant> RowValues(TDataSet* DataSet) {
  std::map<std::string, Variant> values;
  for (int i = 0; i < DataSet->Fields().Count(); ++i) {
    TField* f = DataSet->Fields().Fields(i);
    // Keyed by field name, so the copy no longer depends on the row the table stands on and can be
    // written back after a cancel, a refresh or an append.
    values[f->FieldName()] = f->Value();
  }
  return values;
}

// Writes into the current row, which the caller must already have in edit mode. Except names the
// one column to leave alone, compared without regard to case; both callers pass the key, so the
// target row keeps its own Inventory_ID. Read-only fields are skipped too.
void SetRowValues(TDataSet* DataSet, const std::map<std::string, Variant>& Values, const std::string& Except) {
  for (const auto& [name, value] : Values) {
    if (SameText(name, Except)) continue;
    TField* f = DataSet->FieldByName(name);
    if (f->ReadOnly) continue;
    f->SetValue(value);
  }
}

}  // namespace

// Compares the text in the control, not the field, with the other rows; the item's own row is left
// out by its ID, so an unchanged number passes. With aShowMessage false the answer comes without a
// message.
bool TFormInventory::ItemNumberIsUnique(bool aShowMessage) {
  const std::string number = Trim(cxDBTextEditItemNumber->Text());
  TRavirQuery q("select Inventory_ID from Inventory where Item_Number = :vItem_Number and Inventory_ID <> :vID");
  q.Str("vItem_Number", number).Int("vID", tblInventory->FieldByName("Inventory_ID")->AsInteger());
  if (q.RowCount() == 0) return true;
  if (aShowMessage)
    ShowErrorMessage("A record using Item Number " + number + " already exists.\r\nThe Item Number must be unique.");
  return false;
}

// Unlike the item number, a repeated description is allowed if the user insists. Only items not
// marked obsolete are compared, and a null Obsolete counts as not obsolete. No question is asked
// when there is no match.
bool TFormInventory::DescriptionAccepted() {
  const std::string description = Trim(cxDBTextEditDescription->Text());
  TRavirQuery q(
      "select Inventory_ID from Inventory where Description = :vDescription and Inventory_ID <> :vID "
      "and (Obsolete is null or Obsolete = False)");
  q.Str("vDescription", description).Int("vID", tblInventory->FieldByName("Inventory_ID")->AsInteger());
  if (q.RowCount() == 0) return true;
  return AskYesNo("A record using the Description \"" + description + "\" already exists.\r\n\r\n" +
                  "The Description should be unique to avoid confusion.  Note: If this is a situation where an old "
                  "catalog item (now discontinued) may have used the same Description, the old item should be "
                  "marked as Obsolete on the \"Ordering\" tab to avoid this warning message.\r\n\r\n" +
                  "Are you sure you want to use this exact Description? (not recommended)");
}

// Runs when the table enters edit mode and keeps the names as stored, which Save later uses as the
// old side of a rename. The description is kept untrimmed, so a stored "Vest " saved as "Vest"
// counts as a change.
void TFormInventory::ItemBeforeEdit() {
  FItemNumberBeforeEdit = Trim(tblInventory->FieldByName("Item_Number")->AsString());
  FDescriptionBeforeEdit = tblInventory->FieldByName("Description")->AsString();
}

// Hooked to the table, so it also covers the posts made while creating or duplicating an item. The
// number is trimmed in the field itself, and a dues item is stored with a zero selling price and,
// if none was chosen, the current club year.
void TFormInventory::ItemBeforePost() {
  TField* number = tblInventory->FieldByName("Item_Number");
  number->SetAsString(Trim(number->AsString()));
  if (tblInventory->FieldByName("For_Dues")->AsBoolean()) {
    tblInventory->FieldByName("Sell_Price")->SetAsCurrency(Currency());
    if (Trim(tblInventory->FieldByName("Dues_Club_Year")->AsString()).empty())
      tblInventory->FieldByName("Dues_Club_Year")->SetAsString(CurrentClubYear());
  }
  StampCreatedAndModified(tblInventory);
}

// A picture belongs to its item through the item number alone, and that number is taken from the
// current inventory row. Posting the picture after a rename therefore moves it to the new number;
// the inventory table must stand on the right item at that moment.
void TFormInventory::PhotoBeforePost() {
  StampCreatedAndModified(tblInventory_Photo);
  tblInventory_Photo->FieldByName("Item_Number")->SetAsString(tblInventory->FieldByName("Item_Number")->AsString());
}

// Checks come first and change nothing in the database; then one transaction holds the item, its
// picture, the renames and the stock journal; orders, the in-use value and the refreshes of other
// windows follow after the commit. False means the item was not saved and the window should stay
// open, which the closing and ordering actions rely on.
bool TFormInventory::Save() {
  TCursorGuard cursor;
  PostComponentEditValues();
  const std::string typedNumber = Trim(tblInventory->FieldByName("Item_Number")->AsString());
  const std::string typedDescription = Trim(tblInventory->FieldByName("Description")->AsString());
  struct TRequired {
    bool Failed;
    TWindowedControl* Control;
    const char* Text;
  };
  // Tested in this order, and the first failure ends the save. Placeholder numbers such as "<new>"
  // or "<new>2" are refused, so a new item cannot be saved until it gets a number of its own.
  const TRequired required[] = {
      {typedNumber.empty(), cxDBTextEditItemNumber, "An Item Number is required"},
      {IsNewInventoryPlaceholder(typedNumber), cxDBTextEditItemNumber, "A valid Item Number is required"},
      {typedDescription.empty(), cxDBTextEditDescription, "A Description is required"},
  };
  for (const TRequired& r : required) {
    if (!r.Failed) continue;
    FNeedToSave = true;
    FRequiredFieldIsEmpty = true;
    SaveFailed(EDBEditError(r.Text));
    FocusControl(r.Control);
    return false;
  }
  FRequiredFieldIsEmpty = false;
  if (!ItemNumberIsUnique(true)) return false;
  if (!DescriptionAccepted()) {
    FocusControl(cxDBTextEditDescription);
    return false;
  }
  // These values are taken before the post, because the post, the reload after a failure and the
  // reset of the flags all change their sources. A quantity loaded as 10 and now 7 gives a change
  // of -3.
  const bool wasNew = FNewRecord;
  const std::string oldNumber = FItemNumberBeforeEdit;
  const std::string oldDescription = FDescriptionBeforeEdit;
  const bool itemEdited = IsEditMode(tblInventory->State());
  const std::map<std::string, Variant> typed = RowValues(tblInventory);
  const int qtyChange = tblInventory->FieldByName("qty_in_stock")->AsInteger() - FQtyInStockLoaded;
  try {
    TDatabaseTransaction transaction;
    if (itemEdited) {
      // The unit follows from the package quantity: an empty or 0 quantity becomes 1 with "EA",
      // while 12 gives "PK". A unit set by hand in the field editor is overwritten here.
      TField* pkg = tblInventory->FieldByName("Pkg_Qty");
      if (pkg->AsInteger() < 1) pkg->SetAsInteger(1);
      tblInventory->FieldByName("Unit")->SetAsString(pkg->AsInteger() < 2 ? "EA" : "PK");
      tblInventory->FieldByName("Description")->SetAsString(typedDescription);
      for (const char* money : {"Cost", "Sell_Price"}) {
        TField* f = tblInventory->FieldByName(money);
        // Negative amounts become zero, but a null amount stays null.
        if (!f->IsNull() && f->AsCurrency() < Currency()) f->SetAsCurrency(Currency());
      }
      tblInventory->Post();
      // Read back after the post, since ItemBeforePost may have trimmed the number.
      FItemNumberAfterEdit = tblInventory->FieldByName("Item_Number")->AsString();
      FDescriptionAfterEdit = tblInventory->FieldByName("Description")->AsString();
    }
    const std::string number = tblInventory->FieldByName("Item_Number")->AsString();
    if (!tblInventory_Photo->Active()) tblInventory_Photo->Open();
    // Edit mode is entered only to make the post happen, and with it PhotoBeforePost, which writes
    // the new number. A change of letter case alone does not count as a different number here.
    if (!IsEditMode(tblInventory_Photo->State()) &&
        !SameText(tblInventory_Photo->FieldByName("Item_Number")->AsString(), number))
      tblInventory_Photo->Edit();
    if (IsEditMode(tblInventory_Photo->State())) tblInventory_Photo->Post();
    if (itemEdited && !FNowsettingUpADuplicate) {
      IMainWindowServices* main = MainWindowServices();
      // Other records that hold the old number or description are changed with the item. A new
      // item, or one still under a placeholder number, is skipped.
      if (main != nullptr && !wasNew && !IsNewInventoryPlaceholder(oldNumber)) {
        if (!oldDescription.empty() && oldDescription != FDescriptionAfterEdit)
          main->GlobalUpdateOfGenericValue("Inventory", "Inventory.Description", oldDescription,
                                           FDescriptionAfterEdit, false);
        if (!oldNumber.empty() && oldNumber != FItemNumberAfterEdit)
          main->GlobalUpdateOfGenericValue("Inventory", "Inventory.Item_Number", oldNumber, FItemNumberAfterEdit,
                                           false);
      }
    }
    // The journal gets the difference and not the new total: stock loaded as 10 and saved as 7
    // writes -3. It sits inside the transaction, so the stock and its journal entry are kept or
    // dropped together.
    if (itemEdited && qtyChange != 0 && !IsPrimaryDatabase()) {
      // The check-in of a Secondary copy replays only the journal into the
      // Primary's stock.
      TRavirQuery journal(
          "insert into Inventory_Adjustment (Item_Number, Quantity, Created, Created_By) "
          "values (:vItem_Number, :vQty, :vNow, :vUser)");
      journal.Str("vItem_Number", number).Int("vQty", qtyChange).Stamp("vNow", Application->Now());
      journal.Int("vUser", CurrentUserID()).Exec();
    }
    // Comes last, so that a failure in the renames or the journal also takes back the posted item.
    transaction.Commit();
  } catch (const std::exception& e) {
    // Nothing of the save was kept: the tables read their rows again and
    // the window keeps what was typed.
    CancelAllChanges();
    try {
      tblInventory->Refresh();
      if (tblInventory->Locate("Inventory_ID", Variant(FFormRecordID), {})) {
        // Keeps the check box and edit handlers quiet while the typed values are put back;
        // otherwise they could apply their defaults over them.
        FSettingUpRecord = true;
        tblInventory->Edit();
        SetRowValues(tblInventory, typed, "Inventory_ID");
        FSettingUpRecord = false;
      }
      tblInventory_Photo->Refresh();
      tblInventory_Photo->Locate("Item_Number", Variant(oldNumber), {loCaseInsensitive});
    } catch (const std::exception&) {
      FSettingUpRecord = false;
    }
    // The Edit above runs ItemBeforeEdit again, so the names are set back to those of the first
    // attempt and a retry still renames from the right ones.
    FItemNumberBeforeEdit = oldNumber;
    FDescriptionBeforeEdit = oldDescription;
    SaveFailed(e);
    return false;
  }
  FFormRecordID = tblInventory->FieldByName("Inventory_ID")->AsInteger();
  Tag = FFormRecordID;
  // The saved stock becomes the new baseline; without this, a second save would journal the same
  // difference again.
  FQtyInStockLoaded = tblInventory->FieldByName("qty_in_stock")->AsInteger();
  if (itemEdited) {
    FNeedToRefreshAdminLookupDatasets =
        FNeedToRefreshAdminLookupDatasets || tblInventory->FieldByName("Is_Award")->AsBoolean();
    const std::string number = tblInventory->FieldByName("Item_Number")->AsString();
    // An item goes on an order once its stock is at or below the level. With level 5 and order
    // quantity 2, stock 5 triggers it and stock 6 does not; obsolete items and a quantity of 0 are
    // left out.
    if (tblInventory->FieldByName("Order_Qty")->AsInteger() > 0 && !tblInventory->FieldByName("Obsolete")->AsBoolean() &&
        tblInventory->FieldByName("qty_in_stock")->AsInteger() <= tblInventory->FieldByName("Order_Level")->AsInteger())
      if (IMainWindowServices* main = MainWindowServices()) main->AddItemToAnOrder(number, "UpdateInventoryCount", false);
    if (FNeedToUpdateInUseValues) {
      SetInventoryInUse(number, cxDBCheckBoxInUse->Checked());
      FNeedToUpdateInUseValues = false;
      // The table is read again after the in-use change, then placed back on this item, because
      // the lines below still read the current row.
      tblInventory->Refresh();
      tblInventory->Locate("Inventory_ID", Variant(FFormRecordID), {});
    }
    FNeedToSave = false;
    FNewRecord = false;
    if (TDM1* dm = DM1()) {
      dm->SetNeedToRefreshMemTableInventoryItemNumbers(true);
      dm->RefreshInventoryDatasets();
      // The wider refresh is needed only when the number or description, by which other datasets
      // may show the item, has changed.
      if (oldNumber != FItemNumberAfterEdit || oldDescription != FDescriptionAfterEdit)
        dm->RefreshDataSetsUsingTableName("Inventory");
    }
    if (FormManager() != nullptr) FormManager()->RefreshAList(17);
  }
  // Stands outside the edited branch, so a request noted by a check box is also honoured when the
  // row itself was not in edit mode. Without a form manager the note is kept for a later save.
  if (FNeedToRefreshAdminLookupDatasets && FormManager() != nullptr) {
    FormManager()->RefreshAdminForm();
    FNeedToRefreshAdminLookupDatasets = false;
  }
  FNeedToSave = false;
  Recaption();
  SetStatusBarModifiedBy();
  ActionDelete->SetEnabled(!FNewRecord);
  return true;
}

// Takes both database errors and the required field errors of Save. An exception from the display
// step is swallowed, so that the log entry and the status bar update still follow.
void TFormInventory::SaveFailed(const std::exception& E) {
  try {
    HandleDataSetError(tblInventory, E);
  } catch (const std::exception&) {
    // Shown and logged there.
  }
  WriteErrorLog(std::string("FormInventory.SaveAllChanges: ") + E.what());
  SetStatusBarModifiedBy();
}

void TFormInventory::cxDBTextEditItemNumberExit(TPersistent*) {
  if (FSettingUpRecord || FApplyingRules) return;
  cxDBTextEditItemNumber->PostEditValue();
  // Only warns: the result is ignored and the user may leave the control. Save makes the same
  // check and refuses the number there.
  ItemNumberIsUnique(true);
  RefreshOrderingLabels();
}

void TFormInventory::cxDBTextEditDescriptionExit(TPersistent*) {
  if (FSettingUpRecord || FApplyingRules) return;
  cxDBTextEditDescription->PostEditValue();
  // An empty description is let through here, so the user can move around the window; Save insists
  // on one.
  if (Trim(cxDBTextEditDescription->Text()).empty()) return;
  if (!DescriptionAccepted()) FocusControl(cxDBTextEditDescription);
}

// Turns this window into the copy: the source row is remembered, a new blank item is created here,
// the source is opened again through the form manager, and the remembered values are written over
// the blank row. A failed save of pending edits stops it before anything is created.
void TFormInventory::ActionNewDuplicateExecute(TPersistent*) {
  PostComponentEditValues();
  if (IsEditMode(tblInventory->State()) && !Save()) return;
  const int sourceID = FFormRecordID;
  const std::string sourceNumber = tblInventory->FieldByName("Item_Number")->AsString();
  // Taken before CreateNewInventory moves the table to another row.
  const std::map<std::string, Variant> source = RowValues(tblInventory);
  FNowsettingUpADuplicate = true;
  const int left = Left(), top = Top();
  CreateNewInventory();
  if (FormManager() != nullptr) FormManager()->OpenForm("TFormInventory", sourceID);
  const std::string number = tblInventory->FieldByName("Item_Number")->AsString();
  FSettingUpRecord = true;
  EditItem();
  // This also copies the source's item number, so the placeholder read above is put back on the
  // next line.
  SetRowValues(tblInventory, source, "Inventory_ID");
  tblInventory->FieldByName("Item_Number")->SetAsString(number);
  // The added mark keeps the two apart: "Blue Vest" becomes "Blue Vest *", which no longer matches
  // the source in DescriptionAccepted.
  tblInventory->FieldByName("Description")->SetAsString(source.at("Description").AsString() + " *");
  tblInventory->FieldByName("Multipack_Available")->SetAsBoolean(false);
  tblInventory->FieldByName("Multipack_Ordering")->SetAsBoolean(false);
  tblInventory->FieldByName("Multipack_Item_Number")->Clear();
  tblInventory->FieldByName("Multipack_Description")->Clear();
  tblInventory->FieldByName("Multipack_Qty")->SetAsInteger(0);
  tblInventory->FieldByName("Multipack_Cost")->SetAsCurrency(Currency());
  tblInventory->FieldByName("Is_Reviewed")->SetAsBoolean(false);
  tblInventory->FieldByName("Update_Required")->SetAsBoolean(true);
  for (const char* stamp : {"Created", "Created_By", "Modified", "Modified_By"}) tblInventory->FieldByName(stamp)->Clear();
  tblInventory->Post();
  TRavirQuery pictures("select Image_JPG from Inventory_Photo where Item_Number = :vItem_Number");
  pictures.Str("vItem_Number", sourceNumber);
  // The picture is copied only when exactly one row holds it. It goes into the picture row that
  // CreateNewInventory has already posted under the placeholder number.
  if (pictures.RowCount() == 1) {
    const Variant image = pictures.Scalar();
    if (tblInventory_Photo->Locate("Item_Number", Variant(number), {loCaseInsensitive})) {
      tblInventory_Photo->Edit();
      tblInventory_Photo->FieldByName("Image_JPG")->SetValue(image);
      tblInventory_Photo->Post();
    }
  }
  FSettingUpRecord = false;
  // The copy is already in the table, but it counts as new and unsaved. Closing the window
  // therefore asks, and declining removes the row.
  FNewRecord = true;
  FNeedToSave = true;
  FNowsettingUpADuplicate = false;
  // The handlers were silent while the fields were filled, so the enabled and visible states are
  // worked out here in one go.
  RefreshDependentControls();
  Recaption();
  SetStatusBarModifiedBy();
  BringToFront();
  SetBounds(left + 60, top + 60, Width(), Height());
  FocusControl(cxDBTextEditItemNumber);
}

}  // namespace ks
