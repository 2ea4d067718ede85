// The club-usage and ordering rules of the inventory item window: which
// controls a dues, fee, award, multipack or obsolete item shows and
// enables, the values a dues item takes, and the ordering labels.
#include <string>

#include "app/finances/inventory_item_window.h"
#include "app/foundation/session_state.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

// Text that does not parse, such as an empty or half-typed spin edit, counts as 0 instead of
// raising, so the caution can be worked out while the user is still typing.
int IntOf(const std::string& Text) {
  try {
    return StrToInt(Trim(Text));
  } catch (...) {
    return 0;
  }
}

}  // namespace

// An empty result means there is nothing to warn about, and RefreshCaution hides the label on it.
// Order quantity 3 of a pack of 12 gives "Caution: Ordering 3 of this Item# will get you 36"; with
// either number at 1 or below the text stays empty.
std::string InventoryOrderCaution(int aOrderQty, int aPkgQty) {
  if (aPkgQty <= 1 || aOrderQty <= 1) return {};
  return "Caution: Ordering " + IntToStr(aOrderQty) + " of this Item# will get you " + IntToStr(aPkgQty * aOrderQty);
}

// Works from the box, not from the field, and can change the row as well as the controls: a dues
// item that is still marked as a uniform loses that mark here. Callers outside record setup hold
// FApplyingRules around the call, because that write can bring the uniform box's click handler
// back in.
void TFormInventory::ApplyDuesState() {
  const bool dues = cxDBCheckBoxForDues->Checked();
  for (TControl* c : std::initializer_list<TControl*>{cxDBCurrencyEditCost, cxDBCurrencyEditSellPrice, cxDBSpinEditPkgQty,
                                                      lblCost, lblSellPrice, lblPkgQty, cxDBCheckBoxIsAward,
                                                      cxDBCheckBoxIsBookAward, cxDBCheckBoxIsDonationAward,
                                                      lblBaseClub, cxDBComboBoxBaseClub})
    c->SetVisible(!dues);
  lblDuesPrice->SetVisible(dues);
  lblDuesNote->SetVisible(dues);
  cxTabSheetOrdering->SetTabVisible(!dues);
  cxDBCurrencyEditSellPrice->SetEnabled(!dues);
  cxDBComboBoxDuesClubYear->SetEnabled(dues);
  lblDuesClubYear->SetEnabled(dues);
  if (dues) {
    // Dues and uniform exclude each other. The row is put into edit mode only when there is a mark
    // to clear, so showing a consistent dues item does not make it look changed.
    if (cxDBCheckBoxIsUniform->Checked()) {
      EditItem();
      tblInventory->FieldByName("Is_Uniform")->SetAsBoolean(false);
    }
    cxDBCheckBoxIsUniform->SetEnabled(false);
  } else {
    cxDBComboBoxDuesClubYear->SetItemIndex(-1);
    // Without dues, the uniform box is open to fee items alone.
    cxDBCheckBoxIsUniform->SetEnabled(cxDBCheckBoxIsFee->Checked());
  }
}

// The fee box gates the category, uniform and dues controls, and uniform and dues lock each other.
// With fee and uniform ticked, the uniform box stays enabled while the dues box is disabled, so
// the user must untick one before choosing the other. No field is written here.
void TFormInventory::ApplyFeeState() {
  const bool fee = cxDBCheckBoxIsFee->Checked();
  cxDBComboBoxFeeCategory->SetEnabled(fee);
  lblFeeCategory->SetEnabled(fee);
  cxDBCheckBoxIsUniform->SetEnabled(fee && !cxDBCheckBoxForDues->Checked());
  cxDBCheckBoxForDues->SetEnabled(fee && !cxDBCheckBoxIsUniform->Checked());
  cxDBComboBoxDuesClubYear->SetEnabled(fee && cxDBCheckBoxForDues->Checked());
}

void TFormInventory::ApplyAwardState() {
  const bool award = cxDBCheckBoxIsAward->Checked();
  cxDBCheckBoxIsBookAward->SetEnabled(award);
  cxDBCheckBoxIsDonationAward->SetEnabled(award);
}

void TFormInventory::ApplyMultipackState() {
  const bool multipack = cxDBCheckBoxMultipackAvailable->Checked();
  for (TControl* c : std::initializer_list<TControl*>{
           cxDBTextEditMultipackItemNumber, cxDBSpinEditMultipackQty, cxDBCurrencyEditMultipackCost,
           cxDBTextEditMultipackDescription, cxDBCheckBoxMultipackOrdering, lblMultipackItemNumber, lblMultipackQty,
           lblMultipackCost, lblMultipackDescription})
    c->SetEnabled(multipack);
}

void TFormInventory::ApplyObsoleteState() {
  const bool obsolete = cxDBCheckBoxObsolete->Checked();
  for (TControl* c :
       std::initializer_list<TControl*>{cxDBSpinEditOrderLevel, cxDBSpinEditOrderQty, lblOrderLevel, lblOrderQty})
    c->SetEnabled(!obsolete);
}

// The two labels can name different items. If item 100 is ordered through multipack 100P, the
// quantity label names 100P, while the stock level label still names 100, whose stock is the one
// watched.
void TFormInventory::RefreshOrderingLabels() {
  const std::string number = cxDBTextEditItemNumber->Text();
  const std::string ordered = cxDBCheckBoxMultipackOrdering->Checked()
                                  ? tblInventory->FieldByName("Multipack_Item_Number")->AsString()
                                  : number;
  lblOrderQty->SetCaption("Order this quantity of Item # " + ordered + ":");
  lblOrderLevel->SetCaption("When Qty in Stock of Item # " + number + " drops to:");
}

void TFormInventory::RefreshCaution() {
  // Hidden first, so that the early return below leaves no caution from earlier values on screen.
  lblCaution->SetVisible(false);
  const int orderQty = IntOf(cxDBSpinEditOrderQty->Text());
  // Both boxes must be ticked before the multipack's quantity replaces the package quantity; an
  // ordering tick left on an item without a multipack has no effect.
  const bool multipack = cxDBCheckBoxMultipackAvailable->Checked() && cxDBCheckBoxMultipackOrdering->Checked();
  const int pkg = multipack ? tblInventory->FieldByName("Multipack_Qty")->AsInteger()
                            : IntOf(cxDBSpinEditPkgQty->Text());
  const std::string caution = InventoryOrderCaution(orderQty, pkg);
  if (caution.empty()) return;
  lblCaution->SetCaption(caution);
  lblCaution->SetVisible(true);
}

// Notes made of spaces alone count as empty, and the index -1 stands for no image on the tab.
void TFormInventory::RefreshNotesMarker() {
  cxTabSheetNotes->ImageIndex = Trim(cxDBMemoNotes->Text()).empty() ? -1 : kNotesMarkerImage;
}

// ---- the check boxes --------------------------------------------------------------

void TFormInventory::cxDBCheckBoxForDuesClick(TPersistent*) {
  // FSettingUpRecord keeps the loading of a record from looking like a user's click.
  // FApplyingRules does the same for the field writes below, which can change other boxes and call
  // their handlers.
  if (FSettingUpRecord || FApplyingRules) return;
  FApplyingRules = true;
  // A ticked box over a field that is still false marks a fresh tick. An item already stored as
  // dues skips the defaults, so its own description and club year are not overwritten.
  if (cxDBCheckBoxForDues->Checked() && !tblInventory->FieldByName("For_Dues")->AsBoolean()) {
    // The user's tick: the dues defaults of the current club year.
    EditItem();
    const std::string year = CurrentClubYear();
    tblInventory->FieldByName("For_Dues")->SetAsBoolean(true);
    tblInventory->FieldByName("Category")->SetAsString("Fees");
    tblInventory->FieldByName("Base_Club")->SetAsString("Ravir");
    tblInventory->FieldByName("Expense_Category")->SetAsString("General");
    tblInventory->FieldByName("Fee_Category")->SetAsString("Dues");
    tblInventory->FieldByName("Dues_Club_Year")->SetAsString(year);
    tblInventory->FieldByName("Description")->SetAsString("Dues for the " + year + " Club Year");
  }
  ApplyDuesState();
  FApplyingRules = false;
}

void TFormInventory::cxDBCheckBoxIsUniformClick(TPersistent*) {
  if (FSettingUpRecord || FApplyingRules) return;
  FApplyingRules = true;
  // The reverse of the dues tick: choosing uniform takes the dues mark off the row, and
  // ApplyDuesState then brings back the price, package and ordering controls.
  if (cxDBCheckBoxIsUniform->Checked() && tblInventory->FieldByName("For_Dues")->AsBoolean()) {
    EditItem();
    tblInventory->FieldByName("For_Dues")->SetAsBoolean(false);
    ApplyDuesState();
  }
  cxDBCheckBoxForDues->SetEnabled(!cxDBCheckBoxIsUniform->Checked() && cxDBCheckBoxIsFee->Checked());
  FApplyingRules = false;
}

void TFormInventory::cxDBCheckBoxIsFeeClick(TPersistent*) {
  if (FSettingUpRecord || FApplyingRules) return;
  // Only noted here; the admin form is refreshed at the end of a successful Save.
  FNeedToRefreshAdminLookupDatasets = true;
  ApplyFeeState();
}

void TFormInventory::cxDBCheckBoxIsAwardClick(TPersistent*) {
  if (FSettingUpRecord || FApplyingRules) return;
  FNeedToRefreshAdminLookupDatasets = true;
  // The book and donation marks are kinds of award, so unticking the award clears both in the row.
  // Otherwise they would stay set behind boxes that ApplyAwardState disables.
  if (!cxDBCheckBoxIsAward->Checked()) {
    FApplyingRules = true;
    EditItem();
    tblInventory->FieldByName("Is_Award")->SetAsBoolean(false);
    tblInventory->FieldByName("Is_Book_Award")->SetAsBoolean(false);
    tblInventory->FieldByName("Is_Donation_Award")->SetAsBoolean(false);
    FApplyingRules = false;
  }
  ApplyAwardState();
}

void TFormInventory::cxDBCheckBoxInUseClick(TPersistent*) {
  if (FSettingUpRecord || FApplyingRules) return;
  // The box only leaves a note. Save passes its state to SetInventoryInUse after the transaction
  // has been committed.
  FNeedToUpdateInUseValues = true;
}

void TFormInventory::AdminLookupCheckBoxClick(TPersistent*) {
  if (FSettingUpRecord || FApplyingRules) return;
  FNeedToRefreshAdminLookupDatasets = true;
}

void TFormInventory::cxDBCheckBoxMultipackAvailableClick(TPersistent*) {
  if (FSettingUpRecord || FApplyingRules) return;
  ApplyMultipackState();
  // A multipack without a description starts with the item's own, so "Blue Vest" is offered for
  // both. A description already entered is kept.
  if (cxDBCheckBoxMultipackAvailable->Checked() &&
      Trim(tblInventory->FieldByName("Multipack_Description")->AsString()).empty()) {
    FApplyingRules = true;
    EditItem();
    tblInventory->FieldByName("Multipack_Available")->SetAsBoolean(true);
    tblInventory->FieldByName("Multipack_Description")->SetAsString(cxDBTextEditDescription->Text());
    FApplyingRules = false;
  }
}

void TFormInventory::cxDBCheckBoxMultipackOrderingClick(TPersistent*) {
  if (FSettingUpRecord || FApplyingRules) return;
  RefreshOrderingLabels();
  RefreshCaution();
}

void TFormInventory::cxDBCheckBoxObsoleteClick(TPersistent*) {
  if (FSettingUpRecord || FApplyingRules) return;
  ApplyObsoleteState();
}

void TFormInventory::cxDBSpinEditOrderLevelExit(TPersistent*) {
  if (FSettingUpRecord) return;
  // Moves the typed level into the field first, since the test below reads the field and not the
  // control.
  cxDBSpinEditOrderLevel->PostEditValue();
  // A reorder level needs a quantity to order: level 5 with quantity 0 becomes quantity 1. Save
  // puts an item on an order only when Order_Qty is above 0, so the level would otherwise have no
  // effect.
  if (tblInventory->FieldByName("Order_Level")->AsInteger() > 0 &&
      tblInventory->FieldByName("Order_Qty")->AsInteger() == 0) {
    EditItem();
    tblInventory->FieldByName("Order_Qty")->SetAsInteger(1);
  }
}

void TFormInventory::cxDBSpinEditOrderQtyChange(TPersistent*) {
  if (FSettingUpRecord) return;
  RefreshCaution();
}

void TFormInventory::cxDBSpinEditQtyInStockEnter(TPersistent*) {
  if (FSettingUpRecord) return;
  // Brings up the ordering values beside the stock count. Dues items have that tab hidden, so they
  // get the club usage tab instead.
  ShowPage(cxTabSheetOrdering->TabVisible() ? cxTabSheetOrdering : cxTabSheetClubUsage);
}

void TFormInventory::cxDBMemoNotesChange(TPersistent*) {
  if (FSettingUpRecord) return;
  RefreshNotesMarker();
}

}  // namespace ks
