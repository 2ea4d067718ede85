// The club store's rules: the filter of a club date's attendance rows, the
// available points of the members of a club year, and the sales that spend
// points on a member's row of that date and their voids.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/runtime/datetime.h"

namespace ks {

class TDataSet;

// The store's "Show:" status choices, in list order.
inline constexpr const char* ClubStoreStatusChoices[] = {"Active", "Active & Visiting", "Active & Inactive",
                                                          "Inactive", "Visiting"};
inline constexpr const char* ClubStoreAllClubs = "(All Clubs)";
// Raised by a sale whose row another copy deleted since it was shown.
inline constexpr const char* ClubStoreRowGoneText = "The member's attendance row of this date no longer exists.";

// The engine filter of the rows of aDate for the member type ("Clubbers" or
// "Leaders"), the status choice and, unless "(All Clubs)", the club.  Built
// from fixed texts and quoted literals only.
std::string ClubStoreFilter(TDateTime aDate, const std::string& aClub, const std::string& aShow,
                            const std::string& aStatus);

// Every member's available points in aClub_Year by Person_ID: the sum of
// Points less the sum of Points_Spent (when that is above 0), the rule of
// GetPersonNetPoints, in one grouped statement.
std::map<int32_t, int32_t> LoadNetPointsOfYear(const std::string& aClub_Year);

// The sale state of the member selected in the store: the items sold to him
// since he was selected and the Points_Spent his row held before the first of
// those sales (the void point).  Works on the current row of aRows, a
// Person_Session dataset; each sale and void is posted at once.
class TClubStoreSales {
 public:
  explicit TClubStoreSales(TDataSet& aRows) : FRows(aRows) {}

  // The focused row changed to aPerson_ID's: a different member starts a new
  // list of items; any move discards the void point.
  void RowChanged(int32_t aPerson_ID);
  // Adds aCost (as entered: 0, negative or above the available points) to
  // the row's stored Points_Spent, read afresh, stamped and posted.  A failed
  // sale cancels the row's edit, takes its line off the items and releases
  // the void point it took; the engine's message is raised.
  void Sale(int32_t aCost);
  // Puts the row's Points_Spent back to the void point (0 when no sale was
  // made since the member was selected) and clears the items.  A failure
  // cancels the edit and is raised.
  void Void();

  const std::vector<std::string>& Items() const { return FItems; }
  bool VoidPointTaken() const { return FVoidPointTaken; }

 private:
  // Re-reads the current row when another copy changed it since it was read;
  // raises ClubStoreRowGoneText when it was deleted.
  void RereadCurrentRow();

  TDataSet& FRows;
  std::vector<std::string> FItems;
  int32_t FVoidPoint = 0;
  bool FVoidPointTaken = false;
  int32_t FMember = 0;
};

}  // namespace ks
