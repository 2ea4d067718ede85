// The attendance award tests' folder: only the members a test adds are
// Active, club and church rules for Sparks and Truth & Training, the two
// jewel items, and the current club date the first of the 2nd quarter.
#pragma once

#include <string>
#include <vector>

#include "app/foundation/session_state.h"
#include "engine/access/query.h"
#include "platform/runtime/datetime.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {

using namespace ks;

// Prepares the common ground of the attendance award tests: a primary database whose own people
// are inactive, a club and a church rule for each of two base clubs, and two stocked jewel items.
// A test adds members with Attending, lets them miss a date with Absent, may swap a rule with
// Rule, and passes Criteria to the run. Absent has to come after Attending, which marks every
// session attended. Awards and Join turn the outcome into strings with bars between the entries.
inline std::string Join(const std::vector<std::string>& aNames) {
  std::string out;
  for (const std::string& n : aNames) out += (out.empty() ? "" : "|") + n;
  return out;
}

// SetUp makes everyone below id 9000 inactive, so members added by a test need an id from 9000 up.
class AttendanceAwardsTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    SetIsPrimaryDatabase(true);
    // Only the members a test adds are reviewed.
    Exec("update Person set Status = 'Inactive' where Person_ID < 9000");
    SetClubDate(Dates("Sparks", "2nd").front());
    // With the option off, awards leave the stock as it is; tests about stock turn it on
    // themselves.
    Exec("update \"Option\" set Inventory_Reduction_Enabled = False");
    for (const char* item : {"12896", "83069"})
      Exec(std::string("insert into Inventory (Item_Number, Description, Category, qty_in_stock, Is_Fee, For_Dues, "
                       "Is_Book, Is_Award, Is_Book_Award, In_Use, Obsolete, Order_Level, Order_Qty) values ('") +
           item + "', 'Attendance Jewel " + item + "', 'Awards', 10, False, False, False, True, False, True, False, 0, 0)");
    Rule("Sparks", "Club", "Quarter", 0, "83069");
    Rule("Sparks", "SS", "Quarter", 0, "KA3021");
    Rule("Truth & Training", "Club", "Quarter", 0, "KA4021");
    Rule("Truth & Training", "SS", "Quarter", 0, "KA3021");
  }
  // Replaces the rule for the base club and category, so each pair has one rule however often this
  // is called. aBase is the base club, Truth & Training, where members are added under the club
  // name T&T.
  void Rule(const std::string& aBase, const std::string& aCategory, const std::string& aTerm, int aMax,
            const std::string& anItem, bool anInclude = true, const std::string& aName = "Rule award") {
    Exec("delete from Gen_Attendance_Award where Base_Club = '" + aBase + "' and Category = '" + aCategory + "'");
    Exec("insert into Gen_Attendance_Award (Base_Club, Category, Include, Award_Term, Max_Unexcused, Award_Name, "
         "Award_Item_Number) values ('" + aBase + "', '" + aCategory + "', " + (anInclude ? "True" : "False") +
         ", '" + aTerm + "', " + std::to_string(aMax) + ", '" + aName + "', '" + anItem + "')");
  }
  // In date order, so front() is the quarter's first session and back() its last. With no sessions
  // the result is empty, and callers that take either end need at least one.
  std::vector<TDateTime> Dates(const std::string& aClub, const std::string& aQuarter) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select Session_Date from Club_Session where Club_Year = '2026-2027' and Club_Name = '" + aClub +
             "' and Quarter = '" + aQuarter + "' order by Session_Date");
    q.Open();
    std::vector<TDateTime> out;
    for (; !q.Eof(); q.Next()) out.push_back(q.Fields().Fields(0)->AsDateTime());
    return out;
  }
  // A member who attended club and church on every club date.
  int32_t Attending(int32_t anID, const std::string& aFirst, const std::string& aClub,
                    const std::string& aType = "Clubber") {
    Member(anID, aFirst, aClub, aType);
    Sessions(anID, aClub);
    Exec("update Person_Session set Attend = 1, SS_Attend = 1 where Person_ID = " + std::to_string(anID));
    return anID;
  }
  // Absent (club or church) on the first club date of the quarter.
  void Absent(int32_t aPerson, const std::string& aClub, const std::string& aQuarter, bool anExcused,
              bool aChurch = false) {
    const std::string date = FormatDateTime("yyyy-mm-dd", Dates(aClub, aQuarter).front());
    // Changes one kind of attendance only: with aChurch the club attendance keeps its value, so
    // missing both takes two calls.
    Exec(std::string("update Person_Session set ") + (aChurch ? "SS_Attend = 0, SS_Attend_Excused = " : "Attend = 0, Attend_Excused = ") +
         (anExcused ? "1" : "0") + " where Person_ID = " + std::to_string(aPerson) + " and Session_Date = '" + date + "'");
  }
  // The date earned comes from Sparks even for members of other clubs. Fields not set here keep
  // their defaults, under which only clubbers are reviewed.
  TAttendanceAwardCriteria Criteria(const std::string& aQuarter = "2nd") {
    TAttendanceAwardCriteria c;
    c.ClubYear = "2026-2027";
    c.Quarter = aQuarter;
    c.DateEarned = Dates("Sparks", aQuarter).back();
    return c;
  }
  std::string Awards(const std::string& aWhere = "") {
    return Rows("select Person_ID, Item_Number, Award_Source from Award " + aWhere +
                " order by Person_ID, Award_Source, Item_Number");
  }
};

}  // namespace kstest::foundation
