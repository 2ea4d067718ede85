/*
 * Edits one household fee, from loading the row to saving it together with its effect on the
 * item's stock. SetupRecord loads or inserts the row in tblFee; the control handlers then write
 * into that row and fill the fields that depend on it, with flags such as FSettingUpRecord and
 * FEditingItemNumber keeping them from answering each other's changes. SaveWithStock validates,
 * then posts the fee and moves the stock in one transaction, after which AfterSave refreshes other
 * windows and offers to assign a book or uniform. FStartingItemNumber holds the item as loaded or
 * last saved and tells the stock step which item to give back.
 */
#include "app/finances/fee_dialog.h"

#include <stdexcept>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/form_utilities.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "app/main/main_routines.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const char* const kReductionOff =
    "Automatic inventory reduction is turned OFF, therefore the Qty In Stock will not be reduced if matching "
    "Inventory records exist. ";
const char* const kReductionOn =
    "Automatic inventory reduction is turned ON, therefore the Qty In Stock will be reduced if matching Inventory "
    "records exist.";
const char* const kAlreadyDeducted =
    "This item was deducted from Inventory when it was assigned, therefore this Fee record will not change the Qty "
    "In Stock. ";

// An empty field counts as false.
bool BoolOf(TField* f) { return !f->IsNull() && f->AsBoolean(); }

// Options are read from the first row of the table. A table without rows gives an empty text, the
// same as an empty field, so callers supply their own default.
std::string OptionText(const std::string& aField) {
  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  option.First();
  return option.IsEmpty() ? std::string() : option.FieldByName(aField)->AsString();
}

}  // namespace

void TFormFeeDlg::Created() {
  TDialogAncestor::Created();
  FSettingUpForm = true;
  SetBounds(Left(), Top(), 668, 570);
  // The hooks sit on the table, not on the buttons, so they run for each post and edit of the row,
  // including the extra ones made by StockStep.
  tblFee->BeforePost = [this](TDataSet*) { TableBeforePost(); };
  tblFee->AfterPost = [this](TDataSet*) { TableAfterPost(); };
  tblFee->AfterEdit = [this](TDataSet*) { TableAfterEdit(); };
  OpenFeeItems();
  SetInventoryMessage();
  FSettingUpForm = false;
}

bool TFormFeeDlg::ReductionEnabled() const {
  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  // The refresh picks up a setting changed since the table was opened, so the save follows the
  // current setting, not the one the dialog started with.
  option.Refresh();
  option.First();
  return !option.IsEmpty() && BoolOf(option.FieldByName("Inventory_Reduction_Enabled"));
}

// Only fee items in use are listed. A fee whose item has since been taken out of use is therefore
// not found by ApplyItem, which then leaves its amount and texts alone.
void TFormFeeDlg::OpenFeeItems() {
  qryFeeItems->Close();
  qryFeeItems->SetSQL(
      "select Item_Number, Description, Sell_Price, Category, Expense_Category, Fee_Category, Status, Notes, "
      "For_Dues, Dues_Club_Year, In_Use, Obsolete, Is_Book, Is_Uniform from Inventory where Is_Fee = True and "
      "In_Use = True order by Description");
  qryFeeItems->Open();
}

// FFormHousehold_ID has to be set before this call, since it is the only condition on the list.
void TFormFeeDlg::OpenMembers() {
  qryMembers->Close();
  qryMembers->SetSQL(
      "select Person_ID, Filing_Name, Member_Type, Status from Person where Household_ID = :vHousehold_ID order by "
      "Filing_Name");
  qryMembers->ParamByName("vHousehold_ID")->SetAsInteger(FFormHousehold_ID);
  qryMembers->Open();
}

void TFormFeeDlg::FillClubYearList() {
  auto* q = new ksdb::TKSDBQuery(nullptr);
  q->SetDatabaseName(RavirDatabaseName);
  q->SetSQL("select Club_Year from Gen_Club_Year order by Club_Year");
  q->Open();
  cbClubYear->Items.Clear();
  // The blank first entry lets the box show no year. PrepareAndValidate refuses a blank year at
  // the save.
  cbClubYear->Items.Add("");
  for (q->First(); !q->Eof(); q->Next()) cbClubYear->Items.Add(q->FieldByName("Club_Year")->AsString());
  delete q;
}

bool TFormFeeDlg::Editing() const {
  const TDataSetState s = tblFee->State();
  return s == dsEdit || s == dsInsert;
}

// An inserted row already counts as editing, so a new fee is not switched out of its insert.
void TFormFeeDlg::EditRow() {
  if (!Editing()) tblFee->Edit();
}

Currency TFormFeeDlg::TotalPaid() const {
  // A fee that was not saved yet has no payments to add up, so the result is zero without a query.
  if (FNewRecord || FormMain() == nullptr || !tblFee->Active()) return Currency();
  TField* id = tblFee->FieldByName("Fee_ID");
  return id->IsNull() ? Currency() : FormMain()->GetSumOfPaymentsOnFee(id->AsInteger());
}

// An aFee_ID of 0 starts a new fee, any other value loads that row. FSettingUpRecord stays set
// while fields and controls are filled, so the handlers ignore those changes. Each way out has to
// clear it, or the handlers would go on ignoring the user's input.
void TFormFeeDlg::SetupRecord(int aFee_ID, int aHousehold_ID, int aPerson_ID) {
  FSettingUpRecord = true;
  FRecordLoaded = false;
  TCursorGuard cursor;
  try {
    OpenShared(DM1()->tblHousehold);
    cbHousehold->SetListSource(DM1()->dsHousehold);
    if (!DM1()->tblMember->Active()) DM1()->tblMember->Open();
    if (!qryFeeItems->Active()) OpenFeeItems();
    OpenShared(DM1()->tblOption);
    if (!tblFee->Active()) tblFee->Open();
    if (aFee_ID != 0) {
      if (!tblFee->Locate("Fee_ID", Variant(aFee_ID), {})) {
        FSettingUpRecord = false;
        ShowErrorMessage("Unable to locate a Fee record for Fee_ID: " + IntToStr(aFee_ID));
        WriteErrorLog("FormFeeDlg.SetupRecord, unable to locate Fee record " + IntToStr(aFee_ID));
        return;
      }
      Tag = aFee_ID;
      FNewRecord = false;
      FRecordHasChanged = false;
      FNeedToSave = false;
      FFormHousehold_ID = tblFee->FieldByName("Household_ID")->AsInteger();
      OpenMembers();
      // A person given by the caller goes before the one stored in the row. The value decides the
      // lock check and which box gets the focus.
      FFormPerson_ID = aPerson_ID > 0 ? aPerson_ID : tblFee->FieldByName("Person_ID")->AsInteger();
      // Tag has to hold the fee's id by now, because ApplyLock closes the table and uses Tag to
      // find the row again.
      if (FFormPerson_ID > 0 && PersonIsLocked(FFormPerson_ID)) ApplyLock();
      edTotalPaid->SetText(MoneyText(TotalPaid()));
    } else {
      Tag = 0;
      FFormHousehold_ID = aHousehold_ID;
      FFormPerson_ID = aPerson_ID;
      FIsLocked = false;
      tblFee->Insert();
      // A description box that takes typed text keeps the text it showed
      // for the row it was on; a new fee starts with none.
      cbDescription->SetText("");
      tblFee->FieldByName("Household_ID")->SetAsInteger(aHousehold_ID);
      tblFee->FieldByName("Person_ID")->SetAsInteger(aPerson_ID > 0 ? aPerson_ID : 0);
      OpenMembers();
      const std::string received = OptionText("FeeDlg_Item_Received");
      // An empty option counts as Yes, and the line below fills the date for anything but No. With
      // no option set a new fee thus starts as received on the current club date.
      tblFee->FieldByName("Item_Received")->SetAsString(received.empty() ? "Yes" : received);
      if (received != "No") tblFee->FieldByName("Date_Received")->SetAsDateTime(CurrentClubDate());
      tblFee->FieldByName("Club_Year")->SetAsString(CurrentClubYear());
      FNewRecord = true;
      FRecordHasChanged = true;
      FNeedToSave = true;
      edTotalPaid->SetText(MoneyText(Currency()));
    }
    // The photo table is optional. If it cannot be opened, a label says so and the fee can still
    // be edited, instead of the whole setup failing in the outer handler.
    try {
      if (!tblInventory_Photo->Active()) tblInventory_Photo->Open();
      lblPhotoMissing->SetVisible(false);
    } catch (const std::exception&) {
      lblPhotoMissing->SetCaption("< Inventory_Photo file is missing or corrupt >");
      lblPhotoMissing->SetVisible(true);
    }
    FStartingItemNumber = tblFee->FieldByName("Item_Number")->AsString();
    // Attached after the default date was written. From here on a new date moves the club year
    // along with it.
    tblFee->FieldByName("Date_Received")->OnChange = [this](TField* f) { DateReceivedChanged(f); };
    FillClubYearList();
    SetMemberFilterOfShared(FNewRecord);
    // CheckStock sets FOkToReduceInventory, which the inventory message reads, so the two calls
    // have to stay in this order.
    CheckStock();
    SetInventoryMessage();
    UpdateDateReceivedEnabled();
    if (FFormPerson_ID > 0) SetActiveControl(cbMember);
    else SetActiveControl(cbHousehold);
    // Cleared before the calls below because UpdateStatusPanel does nothing while it is set.
    FSettingUpRecord = false;
    FRecordLoaded = true;
    UpdateStatusPanel();
    SetStatusBarModifiedBy();
    UpdateCaption();
    UpdateLedgerButton();
    SetExpenseLabel();
    MarkDeletedNote();
  } catch (const std::exception& e) {
    FSettingUpRecord = false;
    FRecordLoaded = false;
    ShowErrorMessage("DataBase Error: Unable to locate Fee_ID: " + IntToStr(aFee_ID));
    try {
      // An error from the cancel is dropped so that the log gets the one that stopped the setup.
      if (Editing()) tblFee->Cancel();
    } catch (const std::exception&) {
    }
    WriteErrorLog("FormFeeDlg.SetupRecord, unable to locate Fee_ID " + IntToStr(aFee_ID) + ": " + e.what());
  }
}

void TFormFeeDlg::SetMemberFilterOfShared(bool aNewFee) {
  // Active and visiting members for a new fee, every member otherwise.
  DM1()->SetMemberFilter(!aNewFee);
}

// Makes the whole dialog read-only. Each table and query is closed before its read-only setting is
// changed, and only those that were open are opened again. Reopening loses the position, so the
// fee row is located once more by the id in Tag.
void TFormFeeDlg::ApplyLock() {
  FIsLocked = true;
  const Variant id(Tag);
  for (int i = 0; i < ComponentCount(); ++i) {
    if (auto* t = dynamic_cast<ksdb::TKSDBTable*>(Components(i))) {
      const bool active = t->Active();
      t->Close();
      t->SetReadOnly(true);
      if (active) t->Open();
    } else if (auto* q = dynamic_cast<ksdb::TKSDBQuery*>(Components(i))) {
      const bool active = q->Active();
      q->Close();
      q->SetReadOnly(true);
      if (active) q->Open();
    }
  }
  if (!tblFee->Active()) tblFee->Open();
  tblFee->Locate("Fee_ID", id, {});
  for (IDataAwareControl* c : DataAwareControls(this)) c->SetReadOnly(true);
  // Cancel and the ledger button are not in this list, so a locked fee can still be closed or
  // followed to its household.
  for (TControl* b : std::initializer_list<TControl*>{btnOK, btnSaveAndNew, btnSearch}) b->SetEnabled(false);
}

void TFormFeeDlg::UpdateStatusPanel() {
  if (FSettingUpRecord) return;
  // Locked goes before Edit, so a locked fee does not read as Edit even when the change flag is
  // set.
  StatusBar1->Panels(0)->SetText(FIsLocked ? "Locked" : FRecordHasChanged ? "Edit" : "Browse");
}

void TFormFeeDlg::SetStatusBarModifiedBy() {
  if (!tblFee->Active()) return;
  try {
    TField* created = tblFee->FieldByName("Created");
    // A row without a creation date, such as a new fee that was not posted yet, shows blank panels
    // instead of an empty stamp.
    if (created->IsNull() || created->AsDateTime() <= 0) {
      StatusBar1->Panels(1)->SetText("");
      StatusBar1->Panels(2)->SetText("");
      return;
    }
    StatusBar1->Panels(1)->SetText("Created " + DateTimeToStr(created->AsDateTime()));
    TField* modified = tblFee->FieldByName("Modified");
    TField* by = tblFee->FieldByName("Modified_By");
    const std::string name = by->IsNull() ? std::string() : GetUserScreenName(by->AsInteger());
    StatusBar1->Panels(2)->SetText("Modified " +
                                   (modified->IsNull() ? std::string() : DateTimeToStr(modified->AsDateTime())) +
                                   " by " + name);
  } catch (const std::exception& e) {
    ShowErrorMessage(e.what());
    WriteErrorLog(std::string("FormFeeDlg.SetStatusBarModifiedBy: ") + e.what());
  }
}

void TFormFeeDlg::UpdateCaption() {
  std::string caption = FFormHousehold_ID > 0 ? "Fee for: " + GetHouseholdMailingName(FFormHousehold_ID)
                                              : std::string("Fee: <New>");
  if (FIsLocked) caption += "   [ Locked ]";
  SetCaption(caption);
}

void TFormFeeDlg::UpdateLedgerButton() { btnLedger->SetEnabled(FFormHousehold_ID > 0); }

void TFormFeeDlg::SetExpenseLabel() {
  const std::string category = tblFee->Active() ? tblFee->FieldByName("Expense_Category")->AsString() : std::string();
  lblExpenseCategory->SetCaption(category.empty() ? std::string() : "Expense Category: " + category);
}

void TFormFeeDlg::SetInventoryMessage() {
  const bool on = ReductionEnabled();
  // Bold marks the two cases in which saving will not lower the stock: reduction is off, or the
  // item was already deducted when it was assigned.
  const bool bold = !on || !FOkToReduceInventory;
  lblInventoryMessage->SetCaption(!on ? kReductionOff : FOkToReduceInventory ? kReductionOn : kAlreadyDeducted);
  TFont font = lblInventoryMessage->Font();
  font.Style = bold ? font.Style | fsBold : font.Style & ~fsBold;
  lblInventoryMessage->SetFont(font);
}

void TFormFeeDlg::MarkDeletedNote() {
  // No member name shows when the fee's member is not one of the household.
  const int person = tblFee->FieldByName("Person_ID")->AsInteger();
  // The tests run from left to right, so the search happens only with a real member id and an open
  // query.
  const bool noMember = person <= 0 || !qryMembers->Active() || !qryMembers->Locate("Person_ID", Variant(person), {});
  const bool deleted = noMember &&
                       UpperCase(tblFee->FieldByName("Note")->AsString()).find("DELETED") != std::string::npos;
  if (!deleted) return;
  edNote->SetColor(clYellow);
  TFont font = lblNote->Font();
  font.Style = font.Style | fsBold;
  lblNote->SetFont(font);
  lblNote->SetCaption("Note . . . . . . . >>>");
}

void TFormFeeDlg::UpdateDateReceivedEnabled() {
  const bool yes = tblFee->FieldByName("Item_Received")->AsString() == "Yes";
  deDateReceived->SetEnabled(yes);
  lblDateReceived->SetEnabled(yes);
}

// Decides whether this fee may lower the stock. It may, unless the member already has a Book row
// for the same book with AdjustInventory set: one such row gives a count of 1 and the answer
// false. Without an item, a member or a matching book id the answer stays true.
void TFormFeeDlg::CheckStock() {
  FOkToReduceInventory = true;
  const std::string item = tblFee->FieldByName("Item_Number")->AsString();
  const int person = tblFee->FieldByName("Person_ID")->IsNull() ? 0 : tblFee->FieldByName("Person_ID")->AsInteger();
  if (item.empty() || person <= 0) return;
  const int32_t book = GetTranslationBookID(item);
  if (book <= 0) return;
  TRavirQuery q("select count(*) from Book where Person_ID = :vPerson_ID and Book_ID = :vBook_ID and "
                "AdjustInventory = True");
  FOkToReduceInventory = q.Int("vPerson_ID", person).Int("vBook_ID", book).IntScalar() == 0;
}

// An amount of 50 with 20 paid leaves 30. The row has to be in edit or insert state already, since
// this method does not start an edit itself.
void TFormFeeDlg::SetBalanceDue() {
  tblFee->FieldByName("Balance_Due")->SetAsCurrency(tblFee->FieldByName("Amount")->AsCurrency() - TotalPaid());
}

// Fills the due date only when something is owed and no date was given, so a date the user chose
// is kept. An option of 14 gives two weeks from today; an empty or unreadable one counts as 0 days
// and gives today.
void TFormFeeDlg::DueDateDefault() {
  TField* balance = tblFee->FieldByName("Balance_Due");
  if (balance->IsNull() || !(balance->AsCurrency() > Currency()) || !tblFee->FieldByName("Due_Date")->IsNull()) return;
  const int days = StrToIntDef(OptionText("Bal_Due_Days"), 0);
  EditRow();
  tblFee->FieldByName("Due_Date")->SetAsDateTime(UiNow() + days);
}

// Copies the chosen item's values into the fee. The description handler passes false because the
// user has just picked that text, and the fee category is then left as it is too. An item missing
// from the fee list changes nothing.
void TFormFeeDlg::ApplyItem(bool aWithCategory) {
  const std::string item = tblFee->FieldByName("Item_Number")->AsString();
  if (!qryFeeItems->Locate("Item_Number", Variant(item), {})) return;
  EditRow();
  if (aWithCategory) {
    tblFee->FieldByName("Fee_Description")->SetAsString(qryFeeItems->FieldByName("Description")->AsString());
    tblFee->FieldByName("Fee_Category")->SetAsString(qryFeeItems->FieldByName("Fee_Category")->AsString());
  }
  const bool dues = BoolOf(qryFeeItems->FieldByName("For_Dues"));
  // Dues take their amount from the main window's calculation, which works on the fee row itself,
  // instead of the item's Sell_Price. They are also marked as received.
  if (dues && FormMain() != nullptr) {
    FormMain()->CalculateAnnualDuesAmount(tblFee);
    tblFee->FieldByName("Item_Received")->SetAsString("Yes");
  } else {
    tblFee->FieldByName("Amount")->SetAsCurrency(qryFeeItems->FieldByName("Sell_Price")->AsCurrency());
  }
  // The order matters here: the balance needs the new amount, and the due date default below needs
  // the new balance.
  SetBalanceDue();
  tblFee->FieldByName("For_Dues")->SetAsBoolean(dues);
  // OptionText runs first and puts the option table on its first row, the row the second test then
  // reads. The setting counts when it reads as the text True or as a true boolean.
  if (OptionText("UseDefaultExpenseCategoryOnFees") == "True" ||
      BoolOf(OpenShared(DM1()->tblOption).FieldByName("UseDefaultExpenseCategoryOnFees")))
    tblFee->FieldByName("Expense_Category")->SetAsString(qryFeeItems->FieldByName("Expense_Category")->AsString());
  DueDateDefault();
  // The item has just changed, so the answer for the previous item no longer holds, and the
  // message has to follow the new one.
  CheckStock();
  SetInventoryMessage();
  SetExpenseLabel();
}

void TFormFeeDlg::cbItemNumberSelect(TPersistent* Sender) {
  if (!FSettingUpRecord && !FCancelling && !FEditingDescription && !FIsLocked) {
    // ApplyItem writes the description, and this flag makes cbDescriptionSelect ignore that
    // change. It is cleared on the error path as well, or later description choices would be
    // ignored.
    FEditingItemNumber = true;
    try {
      EditRow();
      // The search button passes no sender: it has already written the item number, and the box's
      // own key must not replace it.
      if (Sender != nullptr) tblFee->FieldByName("Item_Number")->SetAsString(cbItemNumber->KeyValue());
      ApplyItem(true);
    } catch (...) {
      FEditingItemNumber = false;
      throw;
    }
    FEditingItemNumber = false;
  }
  UpdateLedgerButton();
}

void TFormFeeDlg::cbDescriptionSelect(TPersistent*) {
  if (FSettingUpRecord || FCancelling || FEditingItemNumber) return;
  // The mirror of the flag in cbItemNumberSelect: the item number written below must not start a
  // second round of filling from that side.
  FEditingDescription = true;
  try {
    EditRow();
    const std::string text = cbDescription->Text();
    tblFee->FieldByName("Fee_Description")->SetAsString(text);
    tblFee->FieldByName("Item_Number")->SetAsString(GetInventoryItemNumberByDescription(text));
    if (qryFeeItems->Locate("Description", Variant(text), {})) ApplyItem(false);
  } catch (...) {
    FEditingDescription = false;
    throw;
  }
  FEditingDescription = false;
}

void TFormFeeDlg::ceAmountExit(TPersistent*) {
  // Leaving the box when the row is not being edited changes nothing, so merely tabbing through
  // does not turn a viewed fee into a changed one.
  if (FSettingUpRecord || FCancelling || FIsLocked || !Editing()) return;
  PostEditValues(this);
  SetBalanceDue();
  if (tblFee->FieldByName("Amount")->AsCurrency() > Currency()) DueDateDefault();
}

void TFormFeeDlg::cbItemReceivedSelect(TPersistent*) {
  if (FCancelling) return;
  if (!FSettingUpRecord && !FIsLocked) {
    EditRow();
    const std::string value = cbItemReceived->Text();
    tblFee->FieldByName("Item_Received")->SetAsString(value);
    // Writing the date also sets the club year through DateReceivedChanged. Clearing it keeps the
    // year, since that handler ignores an empty date.
    if (value == "Yes") tblFee->FieldByName("Date_Received")->SetAsDateTime(CurrentClubDate());
    else tblFee->FieldByName("Date_Received")->Clear();
    const std::string item = tblFee->FieldByName("Item_Number")->AsString();
    const int person = tblFee->FieldByName("Person_ID")->AsInteger();
    if (!item.empty() && person > 0 && GetInventoryIsUniform(item)) {
      // A member checked out to another copy keeps his uniform fields.
      if (PersonIsLocked(person))
        ShowWarningMessage(GetPersonMailingName(person) +
                           "'s member record is currently locked, therefore the Uniform fields on the Misc tab of "
                           "the Member form could not be updated.");
      else
        SetPersonHasUniformValue(person, value);
    }
  }
  UpdateDateReceivedEnabled();
}

void TFormFeeDlg::DateReceivedChanged(TField* aField) {
  if (FSettingUpRecord || FIsLocked || aField->IsNull()) return;
  const std::string year = GetClubYearEncompassingADate(aField->AsDateTime());
  // A date that falls in no known club year gets the current one, so the required field is not
  // left blank.
  tblFee->FieldByName("Club_Year")->SetAsString(year.empty() ? CurrentClubYear() : year);
}

void TFormFeeDlg::cbHouseholdSelect(TPersistent*) {
  if (FSettingUpRecord) return;
  // This value, not the row's field, is what TableBeforePost stores. A box without a numeric key
  // gives 0, which validation treats as no household.
  FFormHousehold_ID = StrToIntDef(cbHousehold->KeyValue(), 0);
  UpdateCaption();
  UpdateLedgerButton();
  // The member list belongs to the household, so it is read again after FFormHousehold_ID has
  // changed.
  OpenMembers();
}

void TFormFeeDlg::cbMemberSelect(TPersistent*) {
  if (FSettingUpRecord) return;
  FFormPerson_ID = StrToIntDef(cbMember->KeyValue(), 0);
  UpdateCaption();
  UpdateLedgerButton();
}

void TFormFeeDlg::TableBeforePost() {
  TField* person = tblFee->FieldByName("Person_ID");
  // A household-level fee is stored with member 0: the column takes no
  // empty value.
  if (person->IsNull()) person->SetAsInteger(0);
  tblFee->FieldByName("Household_ID")->SetAsInteger(FFormHousehold_ID);
  StampCreatedAndModified(tblFee);
}

void TFormFeeDlg::TableAfterPost() {
  FFormHousehold_ID = tblFee->FieldByName("Household_ID")->AsInteger();
  // A new fee has Tag 0 until this point. SaveWithStock sets it back to 0 if the transaction is
  // rolled back afterwards.
  Tag = tblFee->FieldByName("Fee_ID")->AsInteger();
  UpdateStatusPanel();
  SetStatusBarModifiedBy();
  if (BoolOf(tblFee->FieldByName("For_Dues")) && FormManager() != nullptr) FormManager()->RefreshMemberAttendanceData();
  // Worked out at the post for AfterSave, which uses it to decide on the book offer.
  FIsCurriculumBook = GetTranslationBookID(tblFee->FieldByName("Item_Number")->AsString()) > 0;
}

// Runs when an existing row goes into edit, not for an insert, which is why SetupRecord sets the
// same flags itself for a new fee.
void TFormFeeDlg::TableAfterEdit() {
  if (FSettingUpRecord) return;
  FNeedToSave = true;
  FRecordHasChanged = true;
  UpdateStatusPanel();
}

// Completes the row and checks the required fields, for both ways of saving. On a missing field it
// puts the focus there, shows a message and returns false, and nothing is posted. An exception is
// logged, shown and also returned as false.
bool TFormFeeDlg::PrepareAndValidate() {
  PostEditValues(this);
  try {
    EditRow();
    // A description without an item number gets its number looked up before the check for a
    // missing number further down.
    if (tblFee->FieldByName("Item_Number")->AsString().empty() && !cbDescription->Text().empty())
      tblFee->FieldByName("Item_Number")->SetAsString(GetInventoryItemNumberByDescription(cbDescription->Text()));
    const std::string item = tblFee->FieldByName("Item_Number")->AsString();
    // Applies when one uniform was exchanged for another on a fee of the current club year. The
    // member's own uniform text is replaced only if it still equals the old item's description, so
    // a text entered otherwise is kept.
    if (item != FStartingItemNumber && !FStartingItemNumber.empty() && GetInventoryIsUniform(item) &&
        GetInventoryIsUniform(FStartingItemNumber) && tblFee->FieldByName("Club_Year")->AsString() == CurrentClubYear()) {
      const int person = tblFee->FieldByName("Person_ID")->AsInteger();
      if (person > 0) {
        TRavirQuery q("select Uniform_Description from Person where Person_ID = :vPerson_ID");
        ksdb::TKSDBQuery& r = q.Int("vPerson_ID", person).Open();
        if (!r.Eof() && r.FieldByName("Uniform_Description")->AsString() == GetInventoryDescription(FStartingItemNumber)) {
          if (PersonIsLocked(person)) {
            ShowWarningMessage(GetHouseholdMailingName(FFormHousehold_ID) +
                               "'s member record is currently locked, therefore the Uniform field on the "
                               "Misc tab of the Member form could not be updated.");
          } else {
            TRavirQuery u("update Person set Uniform_Description = :vText where Person_ID = :vPerson_ID");
            u.Str("vText", cbDescription->Text()).Int("vPerson_ID", person).Exec();
          }
        }
      }
    }
    // Set ahead of the checks so that each early return leaves it true. Only passing the last
    // check clears it.
    FRequiredFieldIsEmpty = true;
    if (FFormHousehold_ID <= 0 && cbHousehold->Text().empty()) {
      SetActiveControl(cbHousehold);
      ShowInformationMessage("A Household Name is required");
      return false;
    }
    // A blank member is allowed once the user confirms it, and is then stored as 0 for a fee of
    // the whole household.
    if (cbMember->Text().empty() && tblFee->FieldByName("Person_ID")->AsInteger() <= 0) {
      SetActiveControl(cbMember);
      if (!AskYesNo(std::string("Are you sure you want to save the record with a blank Member Name?") + LineBreak +
                    LineBreak +
                    "Note: If the fee applies to the household and not a specific person, it would make sense to "
                    "leave the Member Name blank."))
        return false;
      tblFee->FieldByName("Person_ID")->SetAsInteger(0);
    }
    if (tblFee->FieldByName("Item_Number")->AsString().empty()) {
      SetActiveControl(cbItemNumber);
      ShowInformationMessage("An Item Number is required");
      return false;
    }
    // Spaces alone do not count as a description.
    if (Trim(tblFee->FieldByName("Fee_Description")->AsString()).empty()) {
      SetActiveControl(cbDescription);
      ShowInformationMessage("A Fee Description is required");
      return false;
    }
    if (tblFee->FieldByName("Club_Year")->AsString().empty()) {
      SetActiveControl(cbClubYear);
      ShowInformationMessage(std::string("A Club Year is required ") + LineBreak +
                             "(even if the item has not been received)");
      return false;
    }
    FRequiredFieldIsEmpty = false;
    return true;
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormFeeDlg.SaveAllChanges: ") + e.what());
    ShowErrorMessage(e.what());
    return false;
  }
}

bool TFormFeeDlg::PostRow() {
  try {
    if (Editing()) tblFee->Post();
    FRecordHasChanged = false;
    return true;
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormFeeDlg.SaveAllChanges: ") + e.what());
    ShowErrorMessage(e.what());
    return false;
  }
}

// Saves the fee without touching the stock. The OK, Save and New, and Ledger buttons go through
// SaveWithStock instead.
bool TFormFeeDlg::SaveAllChanges() { return PrepareAndValidate() && PostRow(); }

// Brings the stock in line with the fee just posted. A new fee for item A takes one A and sets
// AdjustInventory, which records that this fee took stock. Changing that fee to item B gives one A
// back and takes one B. A false result makes SaveWithStock roll back the fee as well, so a return
// of A does not remain when B cannot be taken.
bool TFormFeeDlg::StockStep() {
  if (!ReductionEnabled()) return true;
  const std::string item = tblFee->FieldByName("Item_Number")->AsString();
  const bool adjusted = BoolOf(tblFee->FieldByName("AdjustInventory"));
  if (FNewRecord) {
    if (!FOkToReduceInventory || item.empty()) return true;
    if (!UpdateInventoryCount(item, -1)) return false;
    tblFee->Edit();
    tblFee->FieldByName("AdjustInventory")->SetAsBoolean(true);
    tblFee->Post();
    return true;
  }
  // An unchanged item has had its stock handled at an earlier save, so saving the same fee again
  // does not take a second one.
  if (FStartingItemNumber.empty() || item == FStartingItemNumber) return true;
  // The old item goes back only if this fee had taken it, otherwise the count would rise by one
  // that never left.
  if (adjusted && !UpdateInventoryCount(FStartingItemNumber, 1)) return false;
  // The new item was already deducted when it was assigned, so none is taken now. The flag is
  // cleared, or the next change of item would give back one that this fee did not take.
  if (!FOkToReduceInventory) {
    if (adjusted) {
      tblFee->Edit();
      tblFee->FieldByName("AdjustInventory")->SetAsBoolean(false);
      tblFee->Post();
    }
    return true;
  }
  if (!UpdateInventoryCount(item, -1)) return false;
  if (!adjusted) {
    tblFee->Edit();
    tblFee->FieldByName("AdjustInventory")->SetAsBoolean(true);
    tblFee->Post();
  }
  return true;
}

// Saves the fee and its stock change, and returns true only after the commit. The text in failure
// carries the outcome: empty means saved, anything else leads to the rollback and the restoring of
// the row below.
bool TFormFeeDlg::SaveWithStock() {
  if (!PrepareAndValidate()) return false;
  const bool wasNew = FNewRecord;
  std::string failure;
  {
    // The fee and its stock change are kept together or not at all.
    TDatabaseTransaction transaction;
    try {
      if (Editing()) tblFee->Post();
      if (!StockStep())
        failure = "The Qty In Stock of Item Number " + tblFee->FieldByName("Item_Number")->AsString() +
                  " could not be changed (its Inventory record may be in use by another user), therefore this Fee "
                  "was not saved.";
      if (failure.empty()) transaction.Commit();
      else transaction.Rollback(failure);
    } catch (const std::exception& e) {
      failure = e.what();
      try {
        // A failing rollback raises no second message, so the user sees the reason the save itself
        // failed.
        transaction.Rollback(failure);
      } catch (const std::exception&) {
      }
    }
  }
  if (failure.empty()) {
    // Cleared only after the commit, because the extra edit in StockStep sets the change flags
    // again through TableAfterEdit.
    FRecordHasChanged = false;
    FNewRecord = false;
    FNeedToSave = false;
    // The saved item becomes the new starting point, so a later save compares against it and does
    // not move the same stock twice.
    FStartingItemNumber = tblFee->FieldByName("Item_Number")->AsString();
    return true;
  }
  WriteErrorLog("FormFeeDlg.SaveAllChanges: " + failure);
  // Nothing of the save was kept: the row goes back into editing with the
  // values the user gave.
  std::vector<std::pair<std::string, Variant>> values;
  // The values are copied before the cancel and refresh below discard them. The key and the stamps
  // are left out, so the reopened row does not take over those of the undone save.
  for (int i = 0; i < tblFee->FieldCount(); ++i) {
    TField* f = tblFee->Fields()[i];
    const std::string name = f->FieldName();
    if (name != "Fee_ID" && name != "Created" && name != "Created_By" && name != "Modified" && name != "Modified_By")
      values.emplace_back(name, f->Value());
  }
  if (Editing()) tblFee->Cancel();
  // The table may still show the row as posted, so it is read again to match the database after
  // the rollback.
  tblFee->Refresh();
  if (wasNew) {
    tblFee->Insert();
    // TableAfterPost may have put the id of the undone row here, and that row no longer exists.
    Tag = 0;
    FNewRecord = true;
  } else {
    tblFee->Locate("Fee_ID", Variant(Tag), {});
    tblFee->Edit();
  }
  // For a new fee AdjustInventory is not restored: the stock movement it stands for was rolled
  // back, and the next try has to make it again.
  for (auto& [name, value] : values)
    if (!(wasNew && name == "AdjustInventory")) tblFee->FieldByName(name)->SetValue(value);
  FRecordHasChanged = true;
  FNeedToSave = true;
  UpdateStatusPanel();
  ShowErrorMessage(failure);
  return false;
}

// Runs only after a successful save, since it reads the posted row and the FIsCurriculumBook value
// set by that post. The book and uniform offers need a member, so a household fee with member 0
// skips them.
void TFormFeeDlg::AfterSave() {
  const std::string item = tblFee->FieldByName("Item_Number")->AsString();
  const int person = tblFee->FieldByName("Person_ID")->AsInteger();
  if (FormManager() != nullptr) {
    FormManager()->RefreshInventoryItem();
    FormManager()->RefreshAList(11);
    FormManager()->RefreshAList(3);
  }
  if (person > 0 && FIsCurriculumBook) OfferToAssignBookForFee(person, item);
  if (person > 0 && GetInventoryIsUniform(item)) OfferToAssignUniformForFee(person, item);
}

void TFormFeeDlg::btnOKClick(TPersistent*) {
  TCursorGuard cursor;
  if (!SaveWithStock()) return;
  AfterSave();
  SetModalResult(mrOk);
}

void TFormFeeDlg::btnSaveAndNewClick(TPersistent*) {
  {
    TCursorGuard cursor;
    if (!SaveWithStock()) return;
    AfterSave();
  }
  SetupRecord(0, 0, 0);
  SetActiveControl(cbHousehold);
}

void TFormFeeDlg::btnCancelClick(TPersistent*) {
  // Set before the row is cancelled, so that handlers set off by the fields changing back return
  // at once.
  FCancelling = true;
  if (tblFee->Active() && Editing()) tblFee->Cancel();
  SetModalResult(mrCancel);
}

void TFormFeeDlg::btnLedgerClick(TPersistent*) {
  // The ledger shows what was saved: a fee that could not be saved keeps
  // the dialog open with its message.
  if (FNeedToSave || Editing()) {
    if (!SaveWithStock()) return;
    AfterSave();
  }
  if (FormManager() != nullptr) FormManager()->OpenForm("TFormHouseholdLedger", FFormHousehold_ID);
  SetModalResult(mrOk);
}

void TFormFeeDlg::txtItemNumberClick(TPersistent*) {
  const int32_t id = GetInventoryIDByItemNumber(tblFee->FieldByName("Item_Number")->AsString());
  if (id > 0 && FormManager() != nullptr) FormManager()->OpenForm("TFormInventory", id);
}

void TFormFeeDlg::btnSearchClick(TPersistent*) {
  if (FIsLocked || FormManager() == nullptr) return;
  // An unset picker and a search closed without a choice both give an empty text, and the fee
  // stays as it is.
  const std::string item = PickFeeItem ? PickFeeItem() : std::string();
  if (item.empty()) return;
  EditRow();
  // The number is written first, then the select handler is called without a sender so that it
  // fills the rest from this value.
  tblFee->FieldByName("Item_Number")->SetAsString(item);
  cbItemNumberSelect(nullptr);
}

// One picker is shared by all fee dialogs. Until it is assigned, the search button has no effect.
std::function<std::string()> TFormFeeDlg::PickFeeItem;

void RegisterFeeDialog() {
  TFormManager::RegisterDialogClass(FeeDialogClass, [](TComponent* Owner) -> TForm* { return MakeForm<TFormFeeDlg>(Owner); });
}

}  // namespace ks
