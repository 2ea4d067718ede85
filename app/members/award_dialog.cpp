/*
 * Drives the award entry window: it fills a new row's defaults, keeps dependent fields in step
 * with the chosen source, book and received state, and adjusts inventory when an award is saved.
 * Closing with a save and both "new award" buttons go through SaveWithStock, which posts the row
 * first and then compares its item with FStartingItemNumber to decide what stock moves. That
 * baseline must be reset whenever another row is started. FSettingUpRecord and FFormClosing keep
 * the change handlers quiet while code, not the user, alters the row.
 */
#include "app/members/award_dialog.h"

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const char* const kReductionOn =
    "The automatic inventory reduction feature is turned on, therefore the Qty In Stock will be reduced if matching "
    "Inventory records exist. ";
const char* const kReductionOff =
    "The automatic inventory reduction feature is turned off, therefore the Qty In Stock will not be reduced if "
    "matching Inventory records exist. ";

}  // namespace

// Reads the setting from the first option row. A table that is already open is refreshed so a
// change made since then is seen; an empty table counts as off.
bool InventoryReductionEnabled() {
  ksdb::TKSDBTable* option = DM1()->tblOption;
  if (!option->Active()) option->Open();
  else option->Refresh();
  option->First();
  return !option->Eof() && option->FieldByName("Inventory_Reduction_Enabled")->AsBoolean();
}

void TFormAwardDlg::Created() {
  TRecordDialog::Created();
  const bool on = InventoryReductionEnabled();
  lblInventoryMessage->SetCaption(on ? kReductionOn : kReductionOff);
  TFont font = lblInventoryMessage->Font();
  // The message is bold only when reduction is off, so the user notices that stock will not
  // change.
  font.Style = on ? font.Style & ~fsBold : font.Style | fsBold;
  lblInventoryMessage->SetFont(font);
  if (!DM1()->tblGen_Book->Active()) DM1()->tblGen_Book->Open();
}

void TFormAwardDlg::OpenLookups() {
  if (!DM1()->tblMember->Active()) DM1()->tblMember->Open();
  if (!DM1()->qryInventoryAward->Active()) DM1()->qryInventoryAward->Open();
  if (!DM1()->tblGen_Book->Active()) DM1()->tblGen_Book->Open();
  cbMember->SetListSource(DM1()->dsMember);
  dsInventoryAward->SetDataSet(DM1()->qryInventoryAward);
  cbBook->SetListSource(DM1()->dsGen_Book);
}

void TFormAwardDlg::SetNewRowDefaults() {
  ksdb::TKSDBTable* t = tblAward;
  t->FieldByName("Award_Received")->SetAsString("No");
  t->FieldByName("Date_Earned")->SetAsDateTime(CurrentClubDate());
  t->FieldByName("Club_Year")->SetAsString(CurrentClubYear());
  FNeedToSave = true;
}

// Records the item and source the row starts with; the stock adjustment and the source handler
// later compare against these, so they must be read before the user can edit.
void TFormAwardDlg::RecordReady() {
  FAwardSourceBeforeEdit = tblAward->FieldByName("Award_Source")->AsString();
  FStartingItemNumber = tblAward->FieldByName("Item_Number")->AsString();
  // An award whose name matched no item shows the name it was given.
  if (FStartingItemNumber.empty()) ShowTypedAwardName(tblAward->FieldByName("Award_Name")->AsString());
  if (!tblInventory_Photo->Active()) tblInventory_Photo->Open();
  EnableBookAndReceived();
  HookFields();
}

void TFormAwardDlg::ShowTypedAwardName(const std::string& aName) {
  // Shown, not typed: nothing is pending for the row.
  cbAwardName->SetText(aName);
  cbAwardName->DataLink().Reset();
}

void TFormAwardDlg::HookFields() {
  tblAward->FieldByName("Date_Earned")->OnChange = [this](TField* f) {
    // A cleared date leaves the club year as it was, and dates set by code during setup do not
    // recalculate it.
    if (FSettingUpRecord || FFormClosing || f->IsNull()) return;
    ClubYearFromDate(f->AsDateTime());
  };
}

// Works from the text shown in the combos, not the row's fields, so it must be called again after
// code changes either one.
void TFormAwardDlg::EnableBookAndReceived() {
  const bool book = cbAwardSource->Text() == "Book";
  cbBook->SetEnabled(book);
  lblBook->SetEnabled(book);
  const bool received = cbReceived->Text() == "Yes";
  deDateReceived->SetEnabled(received);
  lblDateReceived->SetEnabled(received);
}

std::vector<TRecordDialog::TRequired> TFormAwardDlg::RequiredFields() {
  const std::string name = cbAwardName->Text();
  return {{cbMember->Text().empty(), cbMember, "A Member Name is required"},
          {name.empty() || name == "<new>", cbAwardName, "An Award Name is required"},
          {cbAwardSource->Text() == "Book" && cbBook->Text().empty(), cbBook, "A Book Name is required"},
          {cbClubYear->Text().empty(), cbClubYear, "A Club Year is required"}};
}

void TFormAwardDlg::cbMemberSelect(TPersistent*) { MemberPicked(); }

void TFormAwardDlg::cbAwardSourceSelect(TPersistent*) {
  EnableBookAndReceived();
  if (FSettingUpRecord || FFormClosing || !Editing()) return;
  PostComponentEditValues();
  // A book only belongs to an award whose source is "Book", so any other choice drops the link.
  if (cbAwardSource->Text() != "Book") tblAward->FieldByName("Book_ID")->Clear();
  // Compares with the source noted when the row was loaded, saved or copied, not with the previous
  // pick in the list.
  if (FAwardSourceBeforeEdit == "Book") tblAward->FieldByName("Note")->Clear();
}

void TFormAwardDlg::cbBookSelect(TPersistent*) {
  if (FSettingUpRecord || FFormClosing || cbAwardSource->Text() != "Book") return;
  if (!Editing()) tblAward->Edit();
  PostComponentEditValues();
  TField* note = tblAward->FieldByName("Note");
  // Fills the note only when it is blank, so text the user typed survives a change of book.
  if (Trim(note->AsString()).empty()) note->SetAsString("Completed " + cbBook->Text());
}

void TFormAwardDlg::cbReceivedSelect(TPersistent*) {
  EnableBookAndReceived();
  if (FSettingUpRecord || FFormClosing || !Editing()) return;
  PostComponentEditValues();
  TField* received = tblAward->FieldByName("Date_Received");
  if (cbReceived->Text() == "Yes") {
    // A date already on the row is kept; a null or zero one becomes the current club date.
    if (received->IsNull() || received->AsDateTime() <= 0) received->SetAsDateTime(CurrentClubDate());
  } else {
    received->Clear();
    // The editor is emptied along with the field, since BeforePostRow judges by the editor's text.
    deDateReceived->SetText("");
  }
}

void TFormAwardDlg::BeforePostRow() {
  // A blank or all-space editor is stored as null, not as a zero date.
  if (Trim(deDateReceived->Text()).empty()) tblAward->FieldByName("Date_Received")->Clear();
}

// Stores the name as shown, so an award that matches no inventory item still keeps its name.
// Callers run it before the save, while the row can still be edited.
void TFormAwardDlg::CopyAwardNameText() {
  if (Editing()) tblAward->FieldByName("Award_Name")->SetAsString(cbAwardName->Text());
}

// Joins person, award name and earned date into one string: person 12 with "Star" gives "12Star"
// followed by the date, or just "12Star" when the date is null.
std::string TFormAwardDlg::MemberAwardKey() const {
  TField* earned = tblAward->FieldByName("Date_Earned");
  return tblAward->FieldByName("Person_ID")->AsString() + tblAward->FieldByName("Award_Name")->AsString() +
         (earned->IsNull() ? std::string() : DateToStr(earned->AsDateTime()));
}

// Takes one unit from stock and marks the row only if the count was really changed. The mark tells
// a later item change that there is a unit to give back.
void TFormAwardDlg::TakeItem(const std::string& aItemNumber) {
  if (aItemNumber.empty() || !UpdateInventoryCount(aItemNumber, -1)) return;
  tblAward->Edit();
  tblAward->FieldByName("AdjustInventory")->SetAsBoolean(true);
  tblAward->Post();
}

// Runs after the row is posted. A new row takes one unit of its item. A saved row changed from
// item A to B first returns A, if AdjustInventory shows a unit was taken, then takes B; an
// unchanged item moves nothing.
void TFormAwardDlg::AdjustStockAfterSave(bool aWasNew) {
  const std::string item = tblAward->FieldByName("Item_Number")->AsString();
  FAwardHasChanged = item != FStartingItemNumber;
  if (InventoryReductionEnabled()) {
    if (aWasNew) {
      TakeItem(item);
    } else if (FAwardHasChanged) {
      TField* adjusted = tblAward->FieldByName("AdjustInventory");
      if (!FStartingItemNumber.empty() && !adjusted->IsNull() && adjusted->AsBoolean()) {
        if (UpdateInventoryCount(FStartingItemNumber, 1)) {
          // The unit is back: the row holds none until the new item gives one.
          tblAward->Edit();
          adjusted->SetAsBoolean(false);
          tblAward->Post();
        } else {
          ShowErrorMessage("The system was unable to add this item back into the Inventory count");
        }
      }
      TakeItem(item);
    }
  }
  FAwardHasChanged = false;
  // Moves the baseline to the saved item even when reduction is off, so saving again without a
  // change does not take a second unit.
  FStartingItemNumber = item;
  FAwardSourceBeforeEdit = tblAward->FieldByName("Award_Source")->AsString();
}

bool TFormAwardDlg::SaveWithStock() {
  // Must be read before FNewRecord is cleared below, because the stock step treats new and
  // existing rows differently.
  const bool wasNew = FNewRecord;
  // A failed save returns before any stock is touched.
  if (!SaveAllChanges()) return false;
  FNewRecord = false;
  FNeedToSave = false;
  AdjustStockAfterSave(wasNew);
  return true;
}

void TFormAwardDlg::SaveAndClose() {
  CopyAwardNameText();
  if (SaveWithStock()) CloseWith(mrOk);
}

void TFormAwardDlg::CancelAndClose() {
  // Set before the base class cancels, so handlers fired by the cancel do not write to the row.
  FFormClosing = true;
  TRecordDialog::CancelAndClose();
}

// Saves the current row before a copy is started, but refuses when its key equals that of the last
// row saved this way, which stops repeated clicks from adding the same award twice. The stored key
// moves on only after a successful save.
bool TFormAwardDlg::SaveForCopy(const char* aUnchangedText) {
  FCurrentMemberAwardData = MemberAwardKey();
  if (FCurrentMemberAwardData == FLastMemberAwardData) {
    ShowErrorMessage(aUnchangedText);
    return false;
  }
  if (!SaveWithStock()) return false;
  FLastMemberAwardData = MemberAwardKey();
  return true;
}

void TFormAwardDlg::btnNewSameMemberClick(TPersistent*) {
  PostComponentEditValues();
  if (!Validate()) return;
  CopyAwardNameText();
  if (!SaveForCopy("You asked to create a New Award record for the Same Member, but you have not changed the Award "
                   "Name or Date, therefore no action will be taken."))
    return;
  // Keeps the selection and date handlers from reacting while the new row is filled.
  FSettingUpRecord = true;
  tblAward->Insert();
  tblAward->FieldByName("Person_ID")->SetAsInteger(FFormPerson_ID);
  ShowTypedAwardName("");
  FSettingUpRecord = false;
  // The new row holds no stock yet, so the previous award's item must not remain as its baseline.
  FStartingItemNumber.clear();
  FAwardSourceBeforeEdit.clear();
  FNeedToSave = true;
  StartedNewRow();
  EnableBookAndReceived();
  SetActiveControl(cbAwardName);
}

void TFormAwardDlg::btnSameAwardNewMemberClick(TPersistent*) {
  PostComponentEditValues();
  if (!Validate()) return;
  CopyAwardNameText();
  ksdb::TKSDBTable* t = tblAward;
  // Prefers the item picked in the list and falls back to the row's own number when the list has
  // no key, as with a name that was only typed. These values are all read now because Insert moves
  // the table off this row.
  const std::string item = cbAwardName->KeyValue().empty() ? t->FieldByName("Item_Number")->AsString() : cbAwardName->KeyValue();
  const std::string name = cbAwardName->Text();
  const std::string source = t->FieldByName("Award_Source")->AsString();
  const std::string note = t->FieldByName("Note")->AsString();
  TField* earnedField = t->FieldByName("Date_Earned");
  // Zero stands for "no date" here: a null date, or a value of 1 or less, becomes 0 and is not
  // copied below.
  const TDateTime earned = !earnedField->IsNull() && earnedField->AsDateTime() > 1 ? earnedField->AsDateTime() : 0;
  TField* receivedField = t->FieldByName("Date_Received");
  const TDateTime received =
      cbReceived->Text() == "Yes" && !receivedField->IsNull() ? receivedField->AsDateTime() : 0;
  const std::string clubYear = t->FieldByName("Club_Year")->AsString();
  const std::string receivedText = cbReceived->Text();
  if (!SaveForCopy("You asked to create an Award record for a different Member, but you have not changed the "
                   "Member Name, therefore no action will be taken."))
    return;
  FSettingUpRecord = true;
  SetMemberListFilter(false);
  t->Insert();
  if (!item.empty()) t->FieldByName("Item_Number")->SetAsString(item);
  t->FieldByName("Award_Name")->SetAsString(name);
  t->FieldByName("Award_Source")->SetAsString(source);
  if (earned > 0) t->FieldByName("Date_Earned")->SetAsDateTime(earned);
  if (received > 0) t->FieldByName("Date_Received")->SetAsDateTime(received);
  t->FieldByName("Award_Received")->SetAsString(receivedText);
  t->FieldByName("Club_Year")->SetAsString(clubYear);
  t->FieldByName("Note")->SetAsString(note);
  if (item.empty()) ShowTypedAwardName(name);
  cbMember->SetText("");
  FSettingUpRecord = false;
  // No member is carried over, so validation holds the copy back until one is picked.
  FFormPerson_ID = 0;
  FStartingItemNumber.clear();
  // Keeps the copied source as baseline, so moving the copy away from "Book" also clears the note
  // copied with it.
  FAwardSourceBeforeEdit = source;
  FNeedToSave = true;
  StartedNewRow();
  EnableBookAndReceived();
  UpdateCaption();
  SetActiveControl(cbMember);
}

void TFormAwardDlg::txtItemNumberClick(TPersistent*) {
  const std::string item = tblAward->FieldByName("Item_Number")->AsString();
  ksdb::TKSDBQuery* q = DM1()->qryInventoryItem;
  if (!q->Active()) q->Open();
  // An award with only a typed name has no item number and ends here with the message, without a
  // search.
  if (item.empty() || !q->Locate("Item_Number", Variant(item), {})) {
    ShowErrorMessage("Unable to locate an Inventory record matching Item Number " + item);
    return;
  }
  // Checked first so that a build without the inventory window gives a message instead of trying
  // to open it.
  if (!TFormManager::FormClassRegistered("TFormInventory")) {
    ShowInformationMessage("The inventory item window is not available in this version.");
    return;
  }
  if (FormManager() != nullptr) FormManager()->OpenForm("TFormInventory", GetInventoryIDByItemNumber(item));
}

}  // namespace ks
