// The routines on a member's handbooks, the curriculum, catalogue items and
// fees: single values that many windows need, the in-use mark kept in step
// between the inventory and the curriculum, and UpdateInventoryCount, the
// one place through which every charge, award, assignment, deletion and
// order receipt changes an item's stock.  No state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ks {

std::string GetBookAwardSet(int32_t aPersonID, int32_t aBookID);
int32_t GetCurrentBookCount(int32_t aPersonID);
int32_t GetPrimaryBookCount(int32_t aPersonID);
int32_t GetPrimaryBookID(int32_t aPersonID);
void SetBookAdjustInventory(int32_t aPersonID, int32_t aBookID, bool aValue);

std::string GetBookName(int32_t aBookID);
std::string GetBookBaseClub(int32_t aBookID);
bool BookIsBibleReading(int32_t aBookID);
bool BookCountsInAccumAward(int32_t aBookID);
int32_t GetRequiredSectionCount(int32_t aBookID);
int32_t GetNonRequiredSectionCount(int32_t aBookID);
// The entrance booklets' Book_IDs joined with "," for an "in (...)" list;
// empty (and logged) on failure.
std::string GetEntranceBookIDString();
// The one book the item number sells; -1 when none or several answer.
int32_t GetTranslationBookID(const std::string& aItemNumber);
std::string GetItemTranslation(const std::string& aItemNumber);
std::string GetWingBadgeItemNumber(int32_t aBookID, const std::string& aAwardSet);
int32_t GetWingBadgeAwardCount(int32_t aPersonID, int32_t aBookID, const std::string& aAwardSet);

// By item number, else by multipack item number; -1 when neither.
int32_t GetInventoryIDByItemNumber(const std::string& aItemNumber);
std::string GetInventoryDescription(const std::string& aItemNumber);
bool GetInventoryIsUniform(const std::string& aItemNumber);
// The item of that description ("*" removed), preferring one that is not
// discontinued; empty, with a log line and a message, when several match.
std::string GetInventoryItemNumberByDescription(const std::string& aDescription);
// In_Use of the item (stamped) and of its translations' rows (unstamped).
void SetInventoryInUse(const std::string& aItemNumber, bool aInUse);
// Adds aQuantity (signed) to the item's stock: in a Secondary copy every
// call is journalled in Inventory_Adjustment; in the Primary the stock is
// added inside one update, so changes of other processes are not lost, and
// an item taken down to its order level goes onto the open supply order.
// True when the stock or the journal changed.
bool UpdateInventoryCount(const std::string& aItemNumber, int32_t aQuantity);

// Refreshes the open inventory windows showing the item.  Set by the window
// manager; until then no such window exists and nothing is refreshed.
using TRefreshInventoryItemHook = std::function<void(const std::string& aItemNumber)>;
void SetRefreshInventoryItemHook(TRefreshInventoryItemHook aHook);

std::string GetFeeDescription(int32_t aFeeID);
bool FeeHasDiscountPayment(int32_t aFeeID);
// The member's dues fee of the year on the shared Fee table, which keeps
// the index PersonID_ForDues_ClubYear_ndx selected afterwards; 0 when none.
int32_t GetDuesFeeID(int32_t aPersonID, const std::string& aClubYear);
// The household's latest payor, passing over the payor name of waived fees.
std::string GetLastPayorOfHousehold(int32_t aHouseholdID);

}  // namespace ks
