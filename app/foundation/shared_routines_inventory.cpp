/*
 * Answers questions about books, award sets, inventory items, fees and payors, and applies in-use
 * and stock changes. Lookups go either through DM1's shared tables, whose current row can move as
 * a result, or through a local query that leaves those tables alone. The longest path is a stock
 * change on the primary database: find the item, add the quantity in SQL, reopen the shared item
 * query, call the registered hook, then perhaps put the item on an order. On other databases the
 * same call only adds a journal row. The hook is the one piece of state kept here, and it is
 * optional.
 */
#include "app/foundation/shared_routines_inventory.h"

#include <utility>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_tables.h"
#include "engine/access/query.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The hook is built on first use and handed out by reference, so SetRefreshInventoryItemHook can
// assign it and UpdateInventoryCount can test and call the same object.
TRefreshInventoryItemHook& RefreshHook() {
  static TRefreshInventoryItemHook hook;
  return hook;
}

// Returns the shared table itself, positioned on the book, or null when no row matches. The caller
// does not own it and must read its fields before anything else moves that table.
ksdb::TKSDBTable* LocatedBook(int32_t aBookID) {
  ksdb::TKSDBTable& book = OpenShared(DM1()->tblGen_Book);
  return book.Locate("Book_ID", Variant(aBookID), {}) ? &book : nullptr;
}

// The item numbers of Inventory rows of that description, discontinued
// ones included or not.
std::vector<std::string> ItemNumbersOfDescription(const std::string& aDescription, bool aWithDiscontinued) {
  TRavirQuery q("select Item_Number from Inventory where Description = :vDescription" +
                std::string(aWithDiscontinued ? "" : " and Status <> 'Discontinued'"));
  q.Str("vDescription", aDescription);
  ksdb::TKSDBQuery& r = q.Open();
  std::vector<std::string> out;
  for (r.First(); !r.Eof(); r.Next()) out.push_back(r.FieldByName("Item_Number")->AsString());
  return out;
}

// An item as the shared item query shows it, found by its item number,
// else by its multipack item number.  Read through a query of its own: a
// search of the live shared query by any column but its first ones can
// land on the wrong row.
struct TInventoryItem {
  // Stays false when neither column matches; the other members then keep their defaults, so test
  // this before using them.
  bool Found = false;
  // The column that matched, kept so that an update can address the row the same way and so that
  // the dues rule can tell the two kinds of match apart.
  std::string KeyColumn;
  int32_t InventoryID = 0;
  bool ForDues = false, Obsolete = false;
  int32_t OrderQty = 0, OrderLevel = 0, InStock = 0;
};

TInventoryItem FindItem(const std::string& aItemNumber) {
  TInventoryItem item;
  // The order gives an item's own number precedence: the multipack column is tried only when no
  // row has the number as its Item_Number.
  for (const char* column : {"Item_Number", "Multipack_Item_Number"}) {
    // A column name cannot be a bound parameter, so it is joined into the text. It comes from the
    // fixed list above, while the caller's item number is bound.
    TRavirQuery q(
        "select Inventory_ID, For_Dues, Obsolete, Order_Qty, Order_Level, qty_in_stock from Inventory "
        "where " +
        std::string(column) + " = :vItem_Number");
    q.Str("vItem_Number", aItemNumber);
    ksdb::TKSDBQuery& r = q.Open();
    if (r.IsEmpty()) continue;
    item.Found = true;
    item.KeyColumn = column;
    item.InventoryID = r.FieldByName("Inventory_ID")->AsInteger();
    item.ForDues = r.FieldByName("For_Dues")->AsBoolean();
    item.Obsolete = r.FieldByName("Obsolete")->AsBoolean();
    item.OrderQty = r.FieldByName("Order_Qty")->AsInteger();
    item.OrderLevel = r.FieldByName("Order_Level")->AsInteger();
    item.InStock = r.FieldByName("qty_in_stock")->AsInteger();
    break;
  }
  return item;
}

}  // namespace

std::string GetBookAwardSet(int32_t aPersonID, int32_t aBookID) {
  ksdb::TKSDBTable& book = OpenShared(DM1()->tblBook);
  // Both columns must match the same row. An empty result can mean either that the person does not
  // have the book or that its Award_Set is blank.
  if (!book.Locate("Person_ID;Book_ID", VarArrayOf({aPersonID, aBookID}), {})) return std::string();
  return book.FieldByName("Award_Set")->AsString();
}

int32_t GetCurrentBookCount(int32_t aPersonID) {
  return TRavirQuery("select count(*) from Book where Person_ID = :vPerson_ID and IsCurrent = True")
      .Int("vPerson_ID", aPersonID)
      .IntScalar();
}

int32_t GetPrimaryBookCount(int32_t aPersonID) {
  return TRavirQuery("select count(*) from Book where Person_ID = :vPerson_ID and IsPrimary = True")
      .Int("vPerson_ID", aPersonID)
      .IntScalar();
}

int32_t GetPrimaryBookID(int32_t aPersonID) {
  return TRavirQuery("select Book_ID from Book where Person_ID = :vPerson_ID and IsPrimary = True")
      .Int("vPerson_ID", aPersonID)
      .IntScalar();
}

// Sets the flag directly in SQL, with no Modified stamp; when the person has no such book, no row
// changes.
void SetBookAdjustInventory(int32_t aPersonID, int32_t aBookID, bool aValue) {
  TRavirQuery("update Book set AdjustInventory = :vValue where Person_ID = :vPerson_ID and Book_ID = :vBook_ID")
      .Bool("vValue", aValue)
      .Int("vPerson_ID", aPersonID)
      .Int("vBook_ID", aBookID)
      .Exec();
}

std::string GetBookName(int32_t aBookID) {
  ksdb::TKSDBTable* book = LocatedBook(aBookID);
  return book != nullptr ? book->FieldByName("Book_Name")->AsString() : std::string();
}

std::string GetBookBaseClub(int32_t aBookID) {
  ksdb::TKSDBTable* book = LocatedBook(aBookID);
  return book != nullptr ? book->FieldByName("Base_Club")->AsString() : std::string();
}

// An unknown book gives false, the same answer as a book without the flag.
bool BookIsBibleReading(int32_t aBookID) {
  ksdb::TKSDBTable* book = LocatedBook(aBookID);
  return book != nullptr && book->FieldByName("IsBibleReading")->AsBoolean();
}

bool BookCountsInAccumAward(int32_t aBookID) {
  ksdb::TKSDBTable* book = LocatedBook(aBookID);
  return book != nullptr && book->FieldByName("CountsInAccumAward")->AsBoolean();
}

// Counts only sections marked 'Yes', and GetNonRequiredSectionCount only those marked 'No'. A
// section with another value is in neither count, so the two need not add up to the book's total.
int32_t GetRequiredSectionCount(int32_t aBookID) {
  return TRavirQuery("select count(*) from Gen_Section where Book_ID = :vBook_ID and Required = 'Yes'")
      .Int("vBook_ID", aBookID)
      .IntScalar();
}

int32_t GetNonRequiredSectionCount(int32_t aBookID) {
  return TRavirQuery("select count(*) from Gen_Section where Book_ID = :vBook_ID and Required = 'No'")
      .Int("vBook_ID", aBookID)
      .IntScalar();
}

// Builds a list without spaces, in ID order: books 3, 7 and 12 give "3,7,12". A failure is logged
// and gives an empty string, just as having no entrance booklets does, and a partly built list is
// dropped.
std::string GetEntranceBookIDString() {
  try {
    TRavirQuery q("select Book_ID from Gen_Book where IsEntranceBooklet = True order by Book_ID");
    ksdb::TKSDBQuery& r = q.Open();
    std::string out;
    for (r.First(); !r.Eof(); r.Next()) {
      if (!out.empty()) out += ",";
      out += IntToStr(r.FieldByName("Book_ID")->AsInteger());
    }
    return out;
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("GetEntranceBookIDString: ") + e.what());
    return std::string();
  }
}

int32_t GetTranslationBookID(const std::string& aItemNumber) {
  TRavirQuery q("select Book_ID from Gen_Book_Translation where Item_Number = :vItem_Number");
  q.Str("vItem_Number", aItemNumber);
  // Both an unknown number and one shared by several rows give -1, so an ambiguous number never
  // yields an arbitrary book.
  if (q.RowCount() != 1) return -1;
  return q.Scalar().AsInteger();
}

std::string GetItemTranslation(const std::string& aItemNumber) {
  ksdb::TKSDBTable& translation = OpenShared(DM1()->tblGen_Book_Translation);
  // Takes the row Locate lands on without checking for duplicates, unlike GetTranslationBookID.
  if (!translation.Locate("Item_Number", Variant(aItemNumber), {})) return std::string();
  return translation.FieldByName("Translation")->AsString();
}

std::string GetWingBadgeItemNumber(int32_t aBookID, const std::string& aAwardSet) {
  TRavirQuery q(
      "select Item_Number from Gen_Section_Group_Award where Book_ID = :vBook_ID and Award_Set = :vAward_Set and "
      "Award_Name like '%Wing Badge%'");
  q.Int("vBook_ID", aBookID).Str("vAward_Set", aAwardSet);
  return VarToStr(q.Scalar());
}

// Works in two steps: the book and award set are turned into the badge's item number, then the
// person's awards with that number are counted.
int32_t GetWingBadgeAwardCount(int32_t aPersonID, int32_t aBookID, const std::string& aAwardSet) {
  return TRavirQuery("select count(*) from Award where Person_ID = :vPerson_ID and Item_Number = :vItem_Number")
      .Int("vPerson_ID", aPersonID)
      .Str("vItem_Number", GetWingBadgeItemNumber(aBookID, aAwardSet))
      .IntScalar();
}

// Leaves the shared item query open, but takes the ID from FindItem, so a multipack number also
// gives its item's ID. The result is -1 when neither column matches.
int32_t GetInventoryIDByItemNumber(const std::string& aItemNumber) {
  ksdb::TKSDBQuery& items = *DM1()->qryInventoryItem;
  if (!items.Active()) items.Open();
  const TInventoryItem item = FindItem(aItemNumber);
  return item.Found ? item.InventoryID : -1;
}

std::string GetInventoryDescription(const std::string& aItemNumber) {
  TRavirQuery q("select Description from Inventory where Item_Number = :vItem_Number");
  q.Str("vItem_Number", aItemNumber);
  return q.RowCount() == 1 ? VarToStr(q.Scalar()) : std::string();
}

bool GetInventoryIsUniform(const std::string& aItemNumber) {
  TRavirQuery q("select Is_Uniform from Inventory where Item_Number = :vItem_Number");
  q.Str("vItem_Number", aItemNumber);
  if (q.RowCount() != 1) return false;
  const Variant v = q.Scalar();
  // The value is tested before conversion, so a row whose Is_Uniform is unset counts as not a
  // uniform.
  return !v.IsClear() && v.AsBoolean();
}

// Searches twice, so that an item in use wins over a discontinued one with the same description.
// Duplicates in either search are logged, shown to the user and answered with an empty string; no
// match at all gives an empty string without a message.
std::string GetInventoryItemNumberByDescription(const std::string& aDescription) {
  std::string d;
  // Asterisks are dropped before the search, so "Vest*" is looked up as "Vest".
  for (char c : aDescription)
    if (c != '*') d += c;
  const std::string logLine =
      "Error: GetInventoryItemNumberByDescription found more than one matching record with a description of \"" + d +
      "\".";
  const std::string opening =
      "Error: GetInventoryItemNumberByDescription found more than one record using a description of \"" + d +
      "\". Each Inventory Item description must be unique.";
  std::vector<std::string> found = ItemNumbersOfDescription(d, false);
  if (found.size() > 1) {
    WriteErrorLog(logLine);
    ShowErrorMessage(opening +
                     " Special handling is required to properly resolve this problem. Please contact Support for "
                     "instructions.");
    return std::string();
  }
  if (found.size() == 1) return found.front();
  // Reached only when the first search found nothing, so any hits here are rows that the status
  // filter had left out.
  found = ItemNumbersOfDescription(d, true);
  if (found.size() > 1) {
    WriteErrorLog(logLine);
    ShowErrorMessage(opening +
                     " This procedure found more than one discontinued Inventory item with the same "
                     "description." +
                     LineBreak + LineBreak +
                     "Special handling is required to properly resolve this problem. Please contact Tech Support for "
                     "instructions.");
    return std::string();
  }
  return found.empty() ? std::string() : found.front();
}

void SetInventoryInUse(const std::string& aItemNumber, bool aInUse) {
  // Item number "0" is passed over before either table is touched; UpdateInventoryCount refuses it
  // too.
  if (aItemNumber == "0") return;
  TRavirQuery(
      "update Inventory set In_Use = :vIn_Use, Modified = :vModified, Modified_By = :vModified_By "
      "where Item_Number = :vItem_Number")
      .Bool("vIn_Use", aInUse)
      .Stamp("vModified", UiNow())
      .Int("vModified_By", CurrentUserID())
      .Str("vItem_Number", aItemNumber)
      .Exec();
  // The translation row carries its own copy of the flag, so both tables are updated to keep them
  // in step. Only the Inventory row is stamped.
  TRavirQuery("update Gen_Book_Translation set In_Use = :vIn_Use where Item_Number = :vItem_Number")
      .Bool("vIn_Use", aInUse)
      .Str("vItem_Number", aItemNumber)
      .Exec();
}

// Adds a signed quantity to the stock: negative takes items out, positive puts them in. True means
// the change was journaled or applied. Journal failures are thrown on to the caller, while
// failures on the primary database are logged here.
bool UpdateInventoryCount(const std::string& aItemNumber, int32_t aQuantity) {
  if (aItemNumber.empty() || aItemNumber == "0") return false;
  if (!IsPrimaryDatabase()) {
    // The check-in replays this journal into the Primary, which then applies
    // its own rules (dues items, unknown numbers, the order level).
    ksdb::TKSDBTable& journal = OpenShared(DM1()->tblInventory_Adjustment);
    journal.Append();
    journal.FieldByName("Item_Number")->SetAsString(aItemNumber);
    journal.FieldByName("Quantity")->SetAsInteger(aQuantity);
    journal.FieldByName("Created")->SetAsDateTime(UiNow());
    journal.FieldByName("Created_By")->SetAsInteger(CurrentUserID());
    try {
      journal.Post();
    } catch (...) {
      // Cancelling drops the pending row, so the shared journal table is not left in the middle of
      // an insert when the error goes on to the caller.
      journal.Cancel();
      throw;
    }
    return true;
  }
  bool result = false;
  try {
    ksdb::TKSDBQuery& items = *DM1()->qryInventoryItem;
    if (!items.Active()) items.Open();
    const TInventoryItem item = FindItem(aItemNumber);
    if (!item.Found) {
      WriteErrorLog("UpdateInventoryCount: Could not locate an Inventory record using Item Number " + aItemNumber);
      return false;
    }
    // Dues items keep their stock unchanged, but only when found by their own number; a match on
    // the multipack number is still counted.
    if (item.KeyColumn == "Item_Number" && item.ForDues) return false;
    // The sum is done in the update itself rather than from the quantity read earlier, so a change
    // made in between is not overwritten. The matched column is reused because a multipack number
    // would find nothing under Item_Number.
    TRavirQuery("update Inventory set qty_in_stock = qty_in_stock + :vQuantity where " + item.KeyColumn +
                " = :vItem_Number")
        .Int("vQuantity", aQuantity)
        .Str("vItem_Number", aItemNumber)
        .Exec();
    // Set as soon as the stock has changed: if the refresh or the ordering below throws, the error
    // is logged and the caller still gets true.
    result = true;
    // Closing and reopening makes the shared query read the new quantity before the hook runs.
    items.Close();
    items.Open();
    if (RefreshHook()) RefreshHook()(aItemNumber);
    // Read again because the earlier copy holds the stock from before the update.
    const TInventoryItem now = FindItem(aItemNumber);
    // Only a withdrawal can trigger an order, and only for an item that is not obsolete and has an
    // order quantity. With an order level of 3, taking 2 from 5 leaves 3 and orders, since
    // reaching the level is enough; taking 1 leaves 4 and does not.
    if (aQuantity < 0 && now.Found && now.OrderQty > 0 && !now.Obsolete && now.OrderLevel >= now.InStock) {
      if (IMainWindowServices* main = MainWindowServices()) {
        main->AddItemToAnOrder(aItemNumber, "UpdateInventoryCount", false);
      }
    }
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("UpdateInventoryCount: ") + e.what());
  }
  return result;
}

// A later call replaces the earlier hook, and an empty one turns the notification off.
void SetRefreshInventoryItemHook(TRefreshInventoryItemHook aHook) { RefreshHook() = std::move(aHook); }

std::string GetFeeDescription(int32_t aFeeID) {
  TRavirQuery q("select Fee_Description from Fee where Fee_ID = :vFee_ID");
  q.Int("vFee_ID", aFeeID);
  return VarToStr(q.Scalar());
}

bool FeeHasDiscountPayment(int32_t aFeeID) {
  // 0 is what GetDuesFeeID returns when there is no dues fee, so its result can be passed straight
  // in.
  if (aFeeID == 0) return false;
  TRavirQuery q(
      "select count(*) from Payment P, Fee_Payment FP where FP.Fee_ID = :vFee_ID and P.Payment_ID = FP.Payment_ID "
      "and P.Type = 'Discount'");
  q.Int("vFee_ID", aFeeID);
  return q.IntScalar() > 0;
}

int32_t GetDuesFeeID(int32_t aPersonID, const std::string& aClubYear) {
  ksdb::TKSDBTable& fee = RefreshedShared(DM1()->tblFee);
  // FindKey searches by the active index, so this must come first, and the key values below must
  // follow the index order: person, dues flag, club year. The index stays selected on the shared
  // table afterwards.
  fee.SetIndexName("PersonID_ForDues_ClubYear_ndx");
  if (!fee.FindKey({Variant(aPersonID), Variant(true), Variant(aClubYear)})) return 0;
  return fee.FieldByName("Fee_ID")->AsInteger();
}

std::string GetLastPayorOfHousehold(int32_t aHouseholdID) {
  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  option.First();
  // The name entered for waived fees is read from the first option row, so that such payments can
  // be told from those of a real payor.
  const std::string waiver =
      option.IsEmpty() ? std::string() : option.FieldByName("PayorNameForWaivedFees")->AsString();
  TRavirQuery q(
      "select Payment_ID, Payor from Payment where Household_ID = :vHousehold_ID and Payor <> '' "
      "order by Payment_ID");
  q.Int("vHousehold_ID", aHouseholdID);
  ksdb::TKSDBQuery& r = q.Open();
  std::string payor;
  for (r.First(); !r.Eof(); r.Next()) {
    const std::string p = r.FieldByName("Payor")->AsString();
    // Rows come in Payment_ID order and each accepted name replaces the one before, so the last
    // one stands. Payments by Ann, then Bob, then the waiver name give Bob; a household with only
    // waived payments gives an empty string.
    if (p != waiver) payor = p;
  }
  return payor;
}

}  // namespace ks
