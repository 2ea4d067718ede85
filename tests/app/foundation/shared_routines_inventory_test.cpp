// The curriculum, inventory and fee routines over the starting DATA
// folder's curriculum and catalogue and small rows of their own.
#include "app/foundation/shared_routines_inventory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/foundation/messages.h"
#include "app/foundation/session_state.h"
#include "engine/access/table.h"
#include "tests/app/foundation/shared_routines_fixture.h"

namespace ks {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// Runs the inventory, curriculum and fee routines against rows the tests insert with fixed keys,
// then reads the tables back through the fixture's own queries. The helpers add an item and return
// its stock, or the size of the adjustment journal, as text, so that expected values can be plain
// strings. Return values, stored rows, main-window calls and new error-log lines are checked
// together, because a routine may return the right result and still leave a wrong trace.
class InventoryRoutinesTest : public kstest::foundation::SharedRoutinesTest {
 protected:
  // Extra and ExtraValues are pasted straight behind the fixed columns and values, so each must
  // begin with a comma and both must list the same number of entries. Texts are not escaped, so an
  // apostrophe in Number or Description would break the statement. Every item starts as active,
  // not obsolete and not for dues; tests that need another state update the row afterwards.
  void AddItem(const std::string& Number, const std::string& Description, int Stock, int Level, int OrderQty,
               const std::string& Extra = "", const std::string& ExtraValues = "") {
    Exec(
        "insert into Inventory (Item_Number, Description, qty_in_stock, Order_Level, Order_Qty, Obsolete, For_Dues, "
        "Status" +
        Extra + ") values ('" + Number + "', '" + Description + "', " + std::to_string(Stock) + ", " +
        std::to_string(Level) + ", " + std::to_string(OrderQty) + ", False, False, 'Active'" + ExtraValues + ")");
  }
  // An unknown item gives "<no row>" instead of an exception, so a mistyped number shows up as a
  // failed comparison.
  std::string Stock(const std::string& Number) {
    return Value("select qty_in_stock from Inventory where Item_Number = '" + Number + "'");
  }
  std::string Journal() { return Value("select count(*) from Inventory_Adjustment"); }
};

// The T100 rows of the table build on each other: 4 goes to 5, 4, 3 and back to 4. Reordering or
// removing one changes the stock expected by those after it.
TEST_F(InventoryRoutinesTest, UpdateInventoryCountInThePrimaryAndInASecondary) {
  AddItem("T100", "Vest", 4, 3, 5);
  AddItem("T200", "Dues", 9, 0, 0);
  Exec("update Inventory set For_Dues = True where Item_Number = 'T200'");
  AddItem("T300", "Crayons", 20, 2, 5, ", Multipack_Item_Number", ", 'T300M'");
  // StockOf is separate from Number because the item that changes need not carry the number passed
  // in: T300M is the multipack number of T300. For numbers that are refused without an item of
  // their own, it names T100 to show that its stock stayed put.
  struct TCase {
    std::string Number;
    int32_t Quantity;
    bool Result;
    std::string StockOf, Stock;
    std::vector<std::string> Calls;
  };
  // T300M with -2 takes 2 from the 20 of T300 and leaves 18. T100 has order level 3, so the drop
  // from 5 to 4 orders nothing, the drop from 4 to 3 reaches the level and places the order, and
  // the rise back to 4 does not order again. The dues item T200 is refused and keeps its 9.
  const std::vector<TCase> primary = {
      {"0", -1, false, "T100", "4", {}},
      {"", -1, false, "T100", "4", {}},
      {"T200", -1, false, "T200", "9", {}},
      {"T300M", -2, true, "T300", "18", {}},
      {"T100", 1, true, "T100", "5", {}},
      {"T100", -1, true, "T100", "4", {}},
      {"T100", -1, true, "T100", "3", {"AddItemToAnOrder T100 UpdateInventoryCount false"}},
      {"T100", 1, true, "T100", "4", {}},
      {"NOPE", -1, false, "T100", "4", {}},
  };
  std::vector<std::string> refreshed;
  // The hook holds a reference to the local vector, so it has to be removed before this test ends.
  SetRefreshInventoryItemHook([&](const std::string& n) { refreshed.push_back(n); });
  for (const TCase& c : primary) {
    // Clearing per row lets Calls list only what that one update caused.
    Main.Calls.clear();
    EXPECT_EQ(UpdateInventoryCount(c.Number, c.Quantity), c.Result) << c.Number << " " << c.Quantity;
    EXPECT_EQ(Stock(c.StockOf), c.Stock) << c.Number << " " << c.Quantity;
    EXPECT_EQ(Main.Calls, c.Calls) << c.Number << " " << c.Quantity;
  }
  SetRefreshInventoryItemHook(nullptr);
  // One refresh per successful update, carrying the number as it was passed in: T300M, not T300.
  // The four refused calls add nothing.
  EXPECT_EQ(refreshed, (std::vector<std::string>{"T300M", "T100", "T100", "T100", "T100"}));
  // Only the unknown number is logged; "0", the empty number and the dues item are refused
  // silently.
  EXPECT_EQ(NewLogLines(), std::vector<std::string>{
                               "UpdateInventoryCount: Could not locate an Inventory record using Item Number NOPE"});
  // The primary database changes the stock directly and writes no adjustment rows.
  EXPECT_EQ(Journal(), "0");

  // A Secondary copy journals every call, whatever the item, and leaves the
  // stock to the check-in.
  SetIsPrimaryDatabase(false);
  // No item lookup decides the result here, so even the dues item and the unknown number, both
  // refused in the primary, return true.
  for (const char* number : {"T100", "T200", "NOPE"}) EXPECT_TRUE(UpdateInventoryCount(number, -1)) << number;
  EXPECT_FALSE(UpdateInventoryCount("0", -1));
  EXPECT_FALSE(UpdateInventoryCount("", -1));
  // Exactly three rows also proves that the calls with "0" and the empty number journaled nothing.
  // Created_By is the fixture's logged-in user.
  EXPECT_EQ(Rows("select Item_Number, Quantity, Created_By from Inventory_Adjustment order by Item_Number"),
            (TRows{{"NOPE", "-1", "100"}, {"T100", "-1", "100"}, {"T200", "-1", "100"}}));
  // 4 is what the last T100 row of the primary table left behind.
  EXPECT_EQ(Stock("T100"), "4");
}

// The change must be applied to the stock as stored at that moment, not to a value read earlier:
// 10 + 5 - 1 gives 14, while working from the open query's 10 would give 9 and lose the other
// session's 5.
TEST_F(InventoryRoutinesTest, AChangeOfAnotherSessionMeanwhileIsNotLost) {
  AddItem("T100", "Vest", 10, 0, 0);
  Dm1().qryInventoryItem->Open();  // read while the stock was 10
  Exec("update Inventory set qty_in_stock = qty_in_stock + 5 where Item_Number = 'T100'");
  EXPECT_TRUE(UpdateInventoryCount("T100", -1));
  EXPECT_EQ(Stock("T100"), "14");
}

TEST_F(InventoryRoutinesTest, TheItemOfADescription) {
  AddItem("D1", "Vest", 1, 0, 0);
  AddItem("D2", "Vest", 1, 0, 0);
  Exec("update Inventory set Status = 'Discontinued' where Item_Number = 'D2'");
  // The asterisks do not hinder the match, and the active D1 wins over the discontinued D2 of the
  // same description.
  EXPECT_EQ(GetInventoryItemNumberByDescription("*Vest*"), "D1");
  AddItem("D3", "Cap", 1, 0, 0);
  Exec("update Inventory set Status = 'Discontinued' where Item_Number = 'D3'");
  // With no active item of that description, a single discontinued one is returned.
  EXPECT_EQ(GetInventoryItemNumberByDescription("Cap"), "D3");
  EXPECT_EQ(GetInventoryItemNumberByDescription("Nothing"), "");
  // Neither falling back to a discontinued item nor finding nothing counts as an error.
  EXPECT_TRUE(NewLogLines().empty());

  // A second active Vest makes the description ambiguous, so the lookup reports it and returns an
  // empty number instead of picking one.
  AddItem("D4", "Vest", 1, 0, 0);
  const std::string line =
      "Error: GetInventoryItemNumberByDescription found more than one matching record with a description of \"Vest\".";
  const std::string opening =
      "Error: GetInventoryItemNumberByDescription found more than one record using a description of \"Vest\". Each "
      "Inventory Item description must be unique.";
  // The box is announced before the call that raises it. Its text quotes the description without
  // the asterisk passed in.
  ui().Expect(Box::Error(opening + " Special handling is required to properly resolve this problem. Please contact "
                                   "Support for instructions."));
  EXPECT_EQ(GetInventoryItemNumberByDescription("Vest*"), "");
  // Now D1, D2 and D4 are all discontinued, so the search among active items finds none and the
  // fallback is the ambiguous one, with a message of its own.
  Exec("update Inventory set Status = 'Discontinued' where Item_Number in ('D1', 'D4')");
  ui().Expect(Box::Error(opening +
                         " This procedure found more than one discontinued Inventory item with the same "
                         "description." +
                         LineBreak + LineBreak +
                         "Special handling is required to properly resolve this problem. Please contact Tech Support "
                         "for instructions."));
  EXPECT_EQ(GetInventoryItemNumberByDescription("Vest"), "");
  // The two boxes differ, but both cases log the same line.
  EXPECT_EQ(NewLogLines(), (std::vector<std::string>{line, line}));
}

TEST_F(InventoryRoutinesTest, InUseIsStampedInTheInventoryOnly) {
  // The starting folder's translation row of the item.
  SetInventoryInUse("KS0102", false);
  EXPECT_EQ(Rows("select In_Use, Modified_By from Inventory where Item_Number = 'KS0102'"), (TRows{{"False", "100"}}));
  EXPECT_EQ(Value("select In_Use from Gen_Book_Translation where Item_Number = 'KS0102'"), "False");
  SetInventoryInUse("0", true);
  // The one row is KS0102 from the first call; "0" stamped no item.
  EXPECT_EQ(Value("select count(*) from Inventory where Modified_By = 100"), "1");
}

TEST_F(InventoryRoutinesTest, CurriculumAndCatalogueLookups) {
  // Person 9001 gets two current books of which only 102 is primary, so the current count is 2,
  // the primary count 1 and the primary book 102.
  Exec(
      "insert into Book (Person_ID, Book_ID, Book_Name, Person_Status, Award_Set, IsCurrent, IsPrimary) values "
      "(9001, 102, 'H', 'Active', 'Standard', True, True)");
  Exec(
      "insert into Book (Person_ID, Book_ID, Book_Name, Person_Status, IsCurrent, IsPrimary) values "
      "(9001, 101, 'E', 'Active', True, False)");
  // KS0102 is the starting folder's item of book 102; book 9202 is the
  // test's own, one item in two translations.
  Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number) values (9202, 'KJV', 'TWO')");
  // The second row makes TWO match twice, and GetTranslationBookID then answers -1 although both
  // rows name book 9202.
  Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number) values (9202, 'NIV', 'TWO')");
  Exec(
      "insert into Gen_Section_Group_Award (Book_ID, Award_Set, Group_Name, Item_Number, Award_Name) values "
      "(102, 'Standard', 'Unit 1', 'WB1', 'Silver Wing Badge')");
  Exec("insert into Award (Person_ID, Item_Number, Award_Name) values (9001, 'WB1', 'Silver Wing Badge')");
  Exec("update Inventory set Is_Uniform = True where Item_Number = 'KS0201'");
  // Read from the table so that the expected ID does not depend on how the starting folder numbers
  // its items.
  const std::string inventoryID = Value("select Inventory_ID from Inventory where Item_Number = 'KS0101'");
  struct TCase {
    const char* Name;
    std::function<std::string()> Found, Missing;
    std::string Value, Sentinel;
  };
  // Turns counts, IDs and yes/no results alike into text, true becoming "1", so that one table can
  // hold them all.
  const auto s = [](int v) { return std::to_string(v); };
  // The value for a miss differs by routine: texts give "", counts and GetPrimaryBookID give 0,
  // while GetTranslationBookID and GetInventoryIDByItemNumber give -1. Callers have to test for
  // the right one.
  const std::vector<TCase> cases = {
      {"AwardSet", [] { return GetBookAwardSet(9001, 102); }, [] { return GetBookAwardSet(9001, 999); }, "Standard",
       ""},
      {"CurrentBooks", [&] { return s(GetCurrentBookCount(9001)); }, [&] { return s(GetCurrentBookCount(1)); }, "2",
       "0"},
      {"PrimaryBooks", [&] { return s(GetPrimaryBookCount(9001)); }, [&] { return s(GetPrimaryBookCount(1)); }, "1",
       "0"},
      {"PrimaryBookID", [&] { return s(GetPrimaryBookID(9001)); }, [&] { return s(GetPrimaryBookID(1)); }, "102", "0"},
      {"BookName", [] { return GetBookName(101); }, [] { return GetBookName(999); }, "Puggles Entrance Booklet", ""},
      {"BaseClub", [] { return GetBookBaseClub(301); }, [] { return GetBookBaseClub(999); }, "Sparks", ""},
      {"AccumAward", [&] { return s(BookCountsInAccumAward(102)); }, [&] { return s(BookCountsInAccumAward(999)); },
       "1", "0"},
      {"BibleReading", [&] { return s(BookIsBibleReading(102)); }, [&] { return s(BookIsBibleReading(999)); }, "0",
       "0"},
      {"Required", [&] { return s(GetRequiredSectionCount(102)); }, [&] { return s(GetRequiredSectionCount(999)); },
       "4", "0"},
      {"NotRequired", [&] { return s(GetNonRequiredSectionCount(102)); },
       [&] { return s(GetNonRequiredSectionCount(999)); }, "0", "0"},
      {"TranslationBook", [&] { return s(GetTranslationBookID("KS0102")); },
       [&] { return s(GetTranslationBookID("TWO")); }, "102", "-1"},
      {"ItemTranslation", [] { return GetItemTranslation("KS0102"); }, [] { return GetItemTranslation("X"); }, "KJV",
       ""},
      {"WingBadge", [] { return GetWingBadgeItemNumber(102, "Standard"); },
       [] { return GetWingBadgeItemNumber(102, "Other"); }, "WB1", ""},
      {"WingBadges", [&] { return s(GetWingBadgeAwardCount(9001, 102, "Standard")); },
       [&] { return s(GetWingBadgeAwardCount(9002, 102, "Standard")); }, "1", "0"},
      {"InventoryID", [&] { return s(GetInventoryIDByItemNumber("KS0101")); },
       [&] { return s(GetInventoryIDByItemNumber("X")); }, inventoryID, "-1"},
      {"Description", [] { return GetInventoryDescription("KS0101"); }, [] { return GetInventoryDescription("X"); },
       "Puggles Entrance Booklet", ""},
      {"IsUniform", [&] { return s(GetInventoryIsUniform("KS0201")); }, [&] { return s(GetInventoryIsUniform("X")); },
       "1", "0"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(c.Found(), c.Value) << c.Name;
    EXPECT_EQ(c.Missing(), c.Sentinel) << c.Name;
  }
  EXPECT_EQ(GetEntranceBookIDString(), "101,201,301,401,501,601");
  // Not one of the misses above may write to the error log.
  EXPECT_TRUE(NewLogLines().empty());
}

TEST_F(InventoryRoutinesTest, FeesAndPayments) {
  Exec(
      "insert into Fee (Fee_ID, Person_ID, Household_ID, Club_Year, Fee_Description, For_Dues) values "
      "(9101, 9001, 9000, '2026-2027', 'Sparks dues', True)");
  Exec(
      "insert into Fee (Fee_ID, Person_ID, Household_ID, Club_Year, Fee_Description, For_Dues) values "
      "(9102, 9001, 9000, '2026-2027', 'Vest', False)");
  Exec("insert into Payment (Payment_ID, Household_ID, Type, Payor) values (9201, 9000, 'Discount', 'Ann Reed')");
  Exec("insert into Payment (Payment_ID, Household_ID, Type, Payor) values (9202, 9000, 'Cash', 'Waived')");
  Exec("insert into Payment (Payment_ID, Household_ID, Type, Payor) values (9203, 9001, 'Cash', '')");
  // The discount payment is linked to fee 9102 only, so 9101 has none although it belongs to the
  // same household.
  Exec("insert into Fee_Payment (Fee_ID, Payment_ID) values (9102, 9201)");
  EXPECT_EQ(GetFeeDescription(9101), "Sparks dues");
  EXPECT_EQ(GetFeeDescription(999999), "");
  EXPECT_TRUE(FeeHasDiscountPayment(9102));
  EXPECT_FALSE(FeeHasDiscountPayment(9101));
  EXPECT_FALSE(FeeHasDiscountPayment(0));
  // Fee 9102 has the same person and year but is not for dues; another club year gives 0.
  EXPECT_EQ(GetDuesFeeID(9001, "2026-2027"), 9101);
  EXPECT_EQ(GetDuesFeeID(9001, "2025-2026"), 0);
  // The lookup leaves the shared fee table on this index, which later users of tblFee will find in
  // place.
  EXPECT_EQ(Dm1().tblFee->IndexName(), "PersonID_ForDues_ClubYear_ndx");
  // Payment 9202 has the higher ID, but its payor "Waived" is passed over in favour of the
  // discount payment's payor.
  EXPECT_EQ(GetLastPayorOfHousehold(9000), "Ann Reed");
  // A household whose only payment has a blank payor gives the same empty text as one without
  // payments.
  EXPECT_EQ(GetLastPayorOfHousehold(9001), "");
  EXPECT_EQ(GetLastPayorOfHousehold(1), "");
}

}  // namespace
}  // namespace ks
