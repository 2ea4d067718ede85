/*
 * Builds the store's row filter, totals the year's points and changes Points_Spent on the current
 * attendance row. A sale moves through a fixed order: post any open edit, compare the row with the
 * database, remember the old value once, add the cost and post. The remembered value is what a
 * void writes back, so RowChanged has to be called on each move to another row, or a void would
 * use the value of the row before.
 */
#include "app/finances/club_store_sales.h"

#include <exception>
#include <stdexcept>

#include "app/foundation/ravir_query.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "engine/storage/ksdblb/text_dates.h"
#include "platform/data/dataset.h"
#include "platform/data/dbtypes.h"
#include "platform/runtime/variant.h"

namespace ks {

namespace {

// The choice Visiting is stored as Visitor. Active & Visiting has no test of its own: it is the
// last return, which also takes any unknown text. The pairs carry parentheses because the caller
// joins the result with "and".
std::string StatusCondition(const std::string& aStatus) {
  const auto is = [](const char* aValue) { return "Person_Status = " + QuotedSqlText(aValue); };
  if (aStatus == "Active") return is("Active");
  if (aStatus == "Active & Inactive") return "(" + is("Active") + " or " + is("Inactive") + ")";
  if (aStatus == "Inactive") return is("Inactive");
  if (aStatus == "Visiting") return is("Visitor");
  return "(" + is("Active") + " or " + is("Visitor") + ")";
}

}  // namespace

std::string ClubStoreFilter(TDateTime aDate, const std::string& aClub, const std::string& aShow,
                            const std::string& aStatus) {
  // Leaders with status Inactive gives the date test, then (Member_Type = 'Leader') and
  // Person_Status = 'Inactive'. Any text other than Leaders selects clubbers.
  std::string filter = "(Session_Date = " + QuotedSqlText(ksdb::KSDBDateToAnsiStr(aDate)) + ") and (Member_Type = " +
                       QuotedSqlText(aShow == "Leaders" ? "Leader" : "Clubber") + ") and " + StatusCondition(aStatus);
  if (aClub != ClubStoreAllClubs) filter += " and (Club_Name = " + QuotedSqlText(aClub) + ")";
  return filter;
}

std::map<int32_t, int32_t> LoadNetPointsOfYear(const std::string& aClub_Year) {
  std::map<int32_t, int32_t> net;
  TRavirQuery q(
      "select Person_ID, Sum(Points) as Total_Points, Sum(Points_Spent) as Total_Points_Spent from Person_Session "
      "where Club_Year = :vClub_Year group by Person_ID");
  q.Str("vClub_Year", aClub_Year);
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
    const int32_t points = r.Fields().Fields(1)->AsInteger(), spent = r.Fields().Fields(2)->AsInteger();
    // 120 points with 45 spent leaves 75. A spent sum of 0 or below is ignored, so 120 with -10
    // stays 120.
    net[r.Fields().Fields(0)->AsInteger()] = spent > 0 ? points - spent : points;
  }
  return net;
}

void TClubStoreSales::RowChanged(int32_t aPerson_ID) {
  if (aPerson_ID != FMember) FItems.clear();
  FMember = aPerson_ID;
  FVoidPointTaken = false;
  FVoidPoint = 0;
}

void TClubStoreSales::RereadCurrentRow() {
  if (FRows.Eof() && FRows.Bof()) return;
  const int32_t person = FRows.FieldByName("Person_ID")->AsInteger();
  const TDateTime date = FRows.FieldByName("Session_Date")->AsDateTime();
  TRavirQuery q("select Points_Spent from Person_Session where Person_ID = :vPerson_ID and Session_Date = :vDate");
  q.Int("vPerson_ID", person).Date("vDate", date);
  ksdb::TKSDBQuery& r = q.Open();
  // Another copy deleted the row: nothing of this member's date is left to change.
  if (r.Eof()) throw std::runtime_error(ClubStoreRowGoneText);
  // The null states are compared as well, since an empty Points_Spent and a stored 0 can both read
  // as 0.
  const bool changed = r.Fields().Fields(0)->AsInteger() != FRows.FieldByName("Points_Spent")->AsInteger() ||
                       r.Fields().Fields(0)->IsNull() != FRows.FieldByName("Points_Spent")->IsNull();
  r.Close();
  if (!changed) return;
  FRows.Refresh();
  // The refresh may leave another row current, so the member's row is found again by both keys
  // before it is edited.
  if (!FRows.Locate("Person_ID;Session_Date", VarArrayOf({person, Variant::FromDateTime(date)}), {}))
    throw std::runtime_error(ClubStoreRowGoneText);
}

void TClubStoreSales::Sale(int32_t aCost) {
  FItems.push_back("Item " + std::to_string(FItems.size() + 1) + ":  " + std::to_string(aCost));
  // Only the first sale since the row was selected records the old value. If a later sale fails,
  // the value recorded by the first has to survive, so the cleanup below releases it only when
  // this call took it.
  const bool tookVoidPoint = !FVoidPointTaken;
  try {
    if (IsEditMode(FRows.State())) FRows.Post();
    RereadCurrentRow();
    if (tookVoidPoint) {
      FVoidPoint = FRows.FieldByName("Points_Spent")->AsInteger();
      FVoidPointTaken = true;
    }
    FRows.Edit();
    TField* spent = FRows.FieldByName("Points_Spent");
    spent->SetAsInteger(spent->AsInteger() + aCost);
    StampModified(&FRows);
    FRows.Post();
  } catch (...) {
    if (IsEditMode(FRows.State())) FRows.Cancel();
    FItems.pop_back();
    if (tookVoidPoint) {
      FVoidPointTaken = false;
      FVoidPoint = 0;
    }
    throw;
  }
}

// With 10 points spent at first, sales of 5 and 3 bring the row to 18, and the void writes 10
// again.
void TClubStoreSales::Void() {
  try {
    if (IsEditMode(FRows.State())) FRows.Post();
    FRows.Edit();
    FRows.FieldByName("Points_Spent")->SetAsInteger(FVoidPointTaken ? FVoidPoint : 0);
    StampModified(&FRows);
    FRows.Post();
  } catch (...) {
    if (IsEditMode(FRows.State())) FRows.Cancel();
    throw;
  }
  // The void point stays: a second void gives the same value again.
  FItems.clear();
}

}  // namespace ks
