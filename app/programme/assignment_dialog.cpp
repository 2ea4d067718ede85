/*
 * Runs the modal dialog that gives one inventory item to one member. SetupAssignment stores the
 * club and person, then fills the header and the item list. The list's SQL is built from the
 * overridable select, where and order clauses. OK first asks its questions and records any refusal
 * in FNoFeeFor. It then calls AssignItem inside a transaction, where ReduceStock runs before
 * CreateFeeForItem so that the fee can record whether stock was taken. Only after a commit are the
 * other lists refreshed and the dialog closed with mrOk.
 */
#include "app/programme/assignment_dialog.h"

#include <algorithm>
#include <exception>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// Both FeeWanted and CreateFeeForItem compare with "<=", so an item at 0.01 brings neither a
// question nor a fee, while one at 0.02 brings both. The two tests must stay the same, or the user
// would be asked about a fee that is never written.
const Currency kLowestFeePrice = Currency::FromScaled(100);  // $0.01

// Item numbers that stand for no stock: none, "0" and the downloadable
// (PDF) editions.
bool HasStock(const std::string& anItem_Number) {
  return !anItem_Number.empty() && anItem_Number != "0" && anItem_Number.find("PDF") == std::string::npos;
}

// Found tells a missing Inventory row from a row whose fields are merely blank. Callers test it
// before they trust the price.
struct TItemFacts {
  bool Found = false;
  std::string Description, FeeCategory, ExpenseCategory;
  Currency Price;
};

// Reads the item afresh on each call. An empty number returns at once with Found false, without a
// query, and a NULL Sell_Price becomes a default Currency value.
TItemFacts ItemFacts(const std::string& anItem_Number) {
  TItemFacts f;
  if (anItem_Number.empty()) return f;
  TRavirQuery q(
      "select Description, Sell_Price, Fee_Category, Expense_Category from Inventory where Item_Number = :vItem");
  ksdb::TKSDBQuery& r = q.Str("vItem", anItem_Number).Open();
  if (!r.Eof()) {
    f.Found = true;
    f.Description = r.FieldByName("Description")->AsString();
    f.Price = r.FieldByName("Sell_Price")->IsNull() ? Currency() : r.FieldByName("Sell_Price")->AsCurrency();
    f.FeeCategory = r.FieldByName("Fee_Category")->AsString();
    f.ExpenseCategory = r.FieldByName("Expense_Category")->AsString();
  }
  r.Close();
  return f;
}

std::string Quoted(const std::string& aText) { return "\"" + aText + "\""; }

}  // namespace

// The column name is joined into the SQL text because a column cannot be a bound parameter, so
// pass only fixed names from the code. An empty Option table reads as false, like a NULL.
bool AssignmentOption(const char* aColumn) {
  TRavirQuery q(std::string("select ") + aColumn + " from \"Option\"");
  ksdb::TKSDBQuery& r = q.Open();
  const bool on = !r.Eof() && !r.FieldByName(aColumn)->IsNull() && r.FieldByName(aColumn)->AsBoolean();
  r.Close();
  return on;
}

// A single "&" in a caption marks the next letter as a shortcut key and is not drawn. "A & B"
// therefore becomes "A && B", which is displayed as "A & B".
std::string TFormAssignmentDlg::Shown(const std::string& aText) {
  std::string caption;
  for (char c : aText) caption += c == '&' ? std::string("&&") : std::string(1, c);
  return caption;
}

bool TFormAssignmentDlg::ReductionEnabled() { return AssignmentOption("Inventory_Reduction_Enabled"); }

void TFormAssignmentDlg::Created() {
  TDialogAncestor::Created();
  // While the flag is set, rgDisplayOptionsClick returns early. Choosing the first option below
  // thus cannot load the list before SetupAssignment has supplied the club.
  FSettingUpForm = true;
  cbReduceInventory->SetEnabled(ReductionEnabled());
  rgDisplayOptions->SetItemIndex(0);
  cbItemReceived->SetEnabled(cbCreateFee->Checked());
  FSettingUpForm = false;
}

// The club and person must be stored before SetupDialog, which reads both for the header, the
// first option's caption and the base club parameter.
void TFormAssignmentDlg::SetupAssignment(const std::string& aClub_Name, int32_t aPerson_ID) {
  ClubName = aClub_Name;
  PersonID = aPerson_ID;
  FSettingUpForm = true;
  SetupDialog();
  FSettingUpForm = false;
}

// Gives, for an active Clubber of grade 3, "<name>, Active Clubber in <club>,  Grade 3". Other
// member types get no grade, and an unknown person gives an empty header.
std::string TFormAssignmentDlg::MemberHeader() {
  TRavirQuery q("select Mailing_Name, Status, Member_Type, Grade from Person where Person_ID = :vPerson_ID");
  ksdb::TKSDBQuery& r = q.Int("vPerson_ID", PersonID).Open();
  std::string header;
  if (!r.Eof()) {
    const std::string type = r.FieldByName("Member_Type")->AsString();
    header = r.FieldByName("Mailing_Name")->AsString() + ", " + r.FieldByName("Status")->AsString() + " " + type +
             " in " + ClubName;
    if (type == "Clubber") header += ",  Grade " + r.FieldByName("Grade")->AsString();
  }
  r.Close();
  return header;
}

void TFormAssignmentDlg::SetupDialog() {
  lblHeader->SetCaption(Shown(MemberHeader()));
  rgDisplayOptions->Items.Put(0, Shown("Show only those items currently used by the " + Quoted(ClubName) + " club"));
  LoadItems();
}

std::string TFormAssignmentDlg::GetItemSelectClause() {
  return "select Item_Number, Description, Sell_Price, qty_in_stock, In_Use, Obsolete, Notes from Inventory ";
}

// Choice 0 limits the list to items in use by the base club, choice 1 to items in use, and any
// other choice lists everything. The vBase_Club parameter exists only for choice 0, which is why
// SetItemParams looks for it first.
std::string TFormAssignmentDlg::GetItemWhereClause() {
  const int choice = rgDisplayOptions->ItemIndex();
  std::string where;
  if (choice == 0 || choice == 1) where = " where (In_Use = True) ";
  if (choice == 0) where += " and (Base_Club = :vBase_Club) ";
  return where;
}

std::string TFormAssignmentDlg::GetItemOrderClause() { return " order by Description"; }

// Tests the statement itself, not the chosen option, so it also suits an overridden where clause
// with or without this parameter. The base club is looked up for the current club year.
void TFormAssignmentDlg::SetItemParams() {
  if (qryItems->Params().FindParam("vBase_Club") != nullptr)
    qryItems->ParamByName("vBase_Club")->SetAsString(GetBaseClubOfClubName(CurrentClubYear(), ClubName));
}

// The order matters: the query is closed before its SQL changes, and the parameters can be set
// only once the new SQL is in place, but before Open. The photo is then brought into line with the
// new current row.
void TFormAssignmentDlg::LoadItems() {
  qryItems->DisableControls();
  qryItems->Close();
  qryItems->SetSQL(GetItemSelectClause() + GetItemWhereClause() + GetItemOrderClause());
  SetItemParams();
  qryItems->Open();
  qryItems->EnableControls();
  ShowItemPhoto();
  // The In_Use column tells something only in the full list, since the other two choices show
  // nothing but items in use.
  colInUse->SetVisible(rgDisplayOptions->ItemIndex() == 2);
}

std::string TFormAssignmentDlg::SelectedItemNumber() {
  // Eof and Bof are both true only when the result has no rows; either one alone can be true on a
  // real row.
  if (!qryItems->Active() || (qryItems->Eof() && qryItems->Bof())) return "";
  return qryItems->FieldByName("Item_Number")->AsString();
}

// Returns false only when the user answers No. It is also true when no fee would be written at all
// (box not ticked, item unknown, price too low), because false would stop the stock reduction as
// well.
bool TFormAssignmentDlg::FeeWanted(int32_t aPerson_ID, const std::string& anItem_Number) {
  if (!cbCreateFee->Checked()) return true;
  const TItemFacts item = ItemFacts(anItem_Number);
  if (!item.Found || item.Price <= kLowestFeePrice) return true;
  TRavirQuery fee("select Fee_ID from Fee where Person_ID = :vPerson_ID and Item_Number = :vItem");
  if (fee.Int("vPerson_ID", aPerson_ID).Str("vItem", anItem_Number).RowCount() == 0) return true;
  std::string question = "There is already a Fee for Item Number " + anItem_Number + " " + Quoted(item.Description) +
                         " for " + GetPersonMailingName(aPerson_ID) + "." + LineBreak + LineBreak +
                         "Are you sure you want to create another Fee?";
  if (cbReduceInventory->Checked())
    question += std::string(LineBreak) + "(Clicking " + Quoted("No") + " will also prevent inventory from being reduced.)";
  return AskYesNo(question);
}

// False abandons the whole OK. A declined fee still returns true: the refusal goes into FNoFeeFor,
// and AssignItemTo then passes over that member.
bool TFormAssignmentDlg::AskBeforeAssigning() {
  if (PersonIsLocked(PersonID)) {
    ShowWarningMessage(GetPersonMailingName(PersonID) +
                       " is currently checked out, so you cannot edit this record at this time.");
    return false;
  }
  if (!FeeWanted(PersonID, SelectedItemNumber())) FNoFeeFor.push_back(PersonID);
  return true;
}

// True means that the count really went down by one, and this result ends up in the fee's
// AdjustInventory. The box must be enabled as well as ticked, since it can be ticked while the
// option is off. Items without stock return false with no warning; an item number with no
// Inventory record does give one.
bool TFormAssignmentDlg::ReduceStock(const std::string& anItem_Number) {
  if (!ReductionEnabled() || !cbReduceInventory->Checked() || !cbReduceInventory->Enabled()) return false;
  if (FormManager() != nullptr) FormManager()->SaveAllInventoryRecords();
  if (!HasStock(anItem_Number)) return false;
  if (UpdateInventoryCount(anItem_Number, -1)) return true;
  ShowGuardedWarning("An Inventory record could not be located using Item Number " + anItem_Number +
                     " therefore the inventory count will not be updated.");
  return false;
}

bool TFormAssignmentDlg::AssignItemTo(int32_t aPerson_ID, const std::string& anItem_Number) {
  // A declined fee skips the stock reduction too, as the question in FeeWanted tells the user.
  if (std::find(FNoFeeFor.begin(), FNoFeeFor.end(), aPerson_ID) != FNoFeeFor.end()) return false;
  const bool reduced = ReduceStock(anItem_Number);
  if (cbCreateFee->Checked()) {
    // CreateFeeForItem takes no person argument, so the receiver must be set here just before the
    // call.
    FFeePerson_ID = aPerson_ID;
    CreateFeeForItem(anItem_Number, reduced);
  }
  return reduced;
}

void TFormAssignmentDlg::AssignItem() { AssignItemTo(PersonID, SelectedItemNumber()); }

// Charges FFeePerson_ID, which need not be PersonID when an override assigns to several members.
// It writes nothing when the item is unknown or its price is too low. Only an unknown number that
// should have stock brings a warning; an empty number, "0" or a PDF edition ends silently.
void TFormAssignmentDlg::CreateFeeForItem(const std::string& anItem_Number, bool aReduced) {
  const TItemFacts item = ItemFacts(anItem_Number);
  if (!item.Found) {
    if (HasStock(anItem_Number))
      ShowGuardedWarning("An Inventory record could not be located using Item Number " + anItem_Number +
                         " therefore a Fee record for this item will not be created.");
    return;
  }
  if (item.Price <= kLowestFeePrice) return;
  const int32_t person = FFeePerson_ID;
  TRavirQuery days("select Bal_Due_Days from \"Option\"");
  const int32_t dueDays = days.IntScalar();
  // This one flag decides the extra column, its placeholder and the bound value. All three must
  // agree, or the insert statement would not match its parameters.
  const bool received = cbItemReceived->Checked();
  // Taken once, so that Created and Modified are equal and the due date counts from the same
  // moment.
  const TDateTime now = UiNow();
  // Date_Received only when received: the column stays NULL otherwise.
  TRavirQuery fee(std::string(
      "insert into Fee (Household_ID, Person_ID, Club_Year, Fee_Description, Fee_Category, Expense_Category, "
      "Item_Number, Amount, Balance_Due, Due_Date, Item_Received, For_Dues, Waived, AdjustInventory, Created, "
      "Created_By, Modified, Modified_By") + (received ? ", Date_Received" : "") +
      ") values (:vHousehold_ID, :vPerson_ID, :vClub_Year, :vDescription, :vFee_Category, :vExpense_Category, :vItem, "
      ":vAmount, :vBalance, :vDue, :vReceived, False, False, :vAdjust, :vCreated, :vCreated_By, :vModified, "
      ":vModified_By" + (received ? ", :vDate_Received" : "") + ")");
  fee.Int("vHousehold_ID", GetHouseholdIDOfPerson(person)).Int("vPerson_ID", person);
  fee.Str("vClub_Year", CurrentClubYear());
  fee.Str("vDescription",
          item.Description.empty() ? "<Item " + anItem_Number + " not found in the Inventory>" : item.Description);
  fee.Str("vFee_Category", item.FeeCategory);
  fee.Str("vExpense_Category", AssignmentOption("UseDefaultExpenseCategoryOnFees") ? item.ExpenseCategory : "");
  // The balance starts at the full price, as nothing has been paid yet.
  fee.Str("vItem", anItem_Number).Money("vAmount", item.Price).Money("vBalance", item.Price);
  // Adding a number to a TDateTime adds days: with Bal_Due_Days at 30 the fee falls due 30 days
  // from now.
  fee.Date("vDue", now + dueDays);
  fee.Str("vReceived", received ? "Yes" : "No");
  if (received) fee.Date("vDate_Received", CurrentClubDate());
  fee.Bool("vAdjust", aReduced);
  fee.Stamp("vCreated", now).Int("vCreated_By", CurrentUserID()).Stamp("vModified", now);
  fee.Int("vModified_By", CurrentUserID());
  fee.Exec();
}

// Called by OK only after the transaction has ended, so the lists reload committed data. Without a
// form manager there is nothing to refresh.
void TFormAssignmentDlg::RefreshAfterAssignment() {
  if (TFormManager* manager = FormManager()) {
    manager->RefreshAList(3);
    manager->RefreshAList(11);
    manager->RefreshAList(8, true);
    manager->RefreshInventoryItem();
  }
}

// An AssignItem override can undo its work without an exception by setting FAssignmentAborted. An
// exception passes through to okBtnClick, and the transaction object ends on the way out.
void TFormAssignmentDlg::AssignInTransactions() {
  TDatabaseTransaction transaction;
  AssignItem();
  if (FAssignmentAborted) transaction.Rollback();
  else transaction.Commit();
}

void TFormAssignmentDlg::okBtnClick(TPersistent*) {
  // Nothing chosen, nothing to assign.
  if (!qryItems->Active() || (qryItems->Eof() && qryItems->Bof())) return;
  FAssignmentAborted = false;
  // The dialog stays open after a failure, so a refusal from an earlier OK must not carry over to
  // the next item.
  FNoFeeFor.clear();
  if (!AskBeforeAssigning()) return;
  {
    TCursorGuard hourglass;
    try {
      AssignInTransactions();
    } catch (const std::exception& e) {
      // The transaction has ended (rolled back) before the box shows.
      WriteErrorLog(std::string("FormAssignmentDlg.btnOKClick AssignHandbookToMember proc: ") + e.what());
      ShowErrorMessage(std::string("An error was encountered and the transaction has been rolled back. ") +
                       LineBreak + "Error: " + e.what());
      return;
    }
  }
  // An aborted assignment leaves the dialog open, with nothing refreshed.
  if (FAssignmentAborted) return;
  RefreshAfterAssignment();
  SetModalResult(mrOk);
}

// CloseQuery is asked first and may refuse the closing. An unfinished edit of the item row is then
// dropped, not posted.
void TFormAssignmentDlg::cancelBtnClick(TPersistent*) {
  bool canClose = true;
  CloseQuery(canClose);
  if (!canClose) return;
  if (qryItems->Active() && (qryItems->State() == dsEdit || qryItems->State() == dsInsert)) qryItems->Cancel();
  SetModalResult(mrCancel);
}

void TFormAssignmentDlg::FormCloseQuery(TPersistent*, bool& CanClose) { CloseQuery(CanClose); }

void TFormAssignmentDlg::rgDisplayOptionsClick(TPersistent*) {
  if (FSettingUpForm) return;
  DisplayOptionChanged();
}

void TFormAssignmentDlg::cxGridItemsEnter(TPersistent*) { FAssignmentAborted = false; }

void TFormAssignmentDlg::tvItemsFocusedRecordChanged(TGridView*, int, int) { ShowItemPhoto(); }

// Closes and reopens the query even without a chosen row, so that the photo of the previous item
// does not stay on screen.
void TFormAssignmentDlg::ShowItemPhoto() {
  qryItemPhoto->Close();
  qryItemPhoto->SetSQL("select Image_JPG from Inventory_Photo where Item_Number = :vItem");
  qryItemPhoto->ParamByName("vItem")->SetAsString(SelectedItemNumber());
  qryItemPhoto->Open();
}

// The received box is read only while a fee is being created, so it is offered only together with
// the fee box.
void TFormAssignmentDlg::cbCreateFeeClick(TPersistent*) { cbItemReceived->SetEnabled(cbCreateFee->Checked()); }

}  // namespace ks
