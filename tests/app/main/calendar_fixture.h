// The main window's routines over a small calendar of their own: the
// starting folder's club years, clubs and club dates replaced by two weekly
// club years (a Tuesday club "Sparks", a Wednesday club "T&T"), two VBS
// years, a camp year without club dates and an unused year, with a
// placeholder date of 1 January 1900 and a non-club date.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/foundation/general_helpers.h"
#include "app/foundation/session_state.h"
#include "tests/app/foundation/login_fixture.h"

namespace kstest::foundation {

class CalendarTest : public LoginTest {
 protected:
  void SetUp() override {
    LoginTest::SetUp();
    ks::SetCurrentUser(100, "Demo", "Demonstration Administrator", "Administrator", 2);
    for (const char* table : {"Club_Session", "Gen_Club_Year", "Gen_Club_Name", "Role", "Person_Session"})
      Exec(std::string("delete from ") + table);
    Insert("Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval)",
           {"'2019-2020', 1, 7", "'2020-2021', 2, 7", "'VBS 2019', 3, 1", "'VBS 2020', 4, 1", "'2021-2022', 5, 7",
            "'Camp 2020', 6, 1"});
    Insert("Gen_Club_Name (Club_Year, Club_Name, Meeting_Day, Session_Count, Club_Status, Location)",
           {"'2019-2020', 'Sparks', 'Tuesday', 5, 'Active', 'Hall'", "'2019-2020', 'T&T', 'Wednesday', 5, 'Active', 'Gym'",
            "'2020-2021', 'Sparks', 'Tuesday', 1, 'Active', 'Hall'", "'2020-2021', 'T&T', 'Wednesday', 1, 'Active', 'Gym'",
            "'2020-2021', 'Trek', 'Tuesday', 1, 'Active', 'Youth Room'"});
    // Club year, club, date, week, quarter, club date.
    Session("2019-2020", "Puggles", "1900-01-01", 0, "1st", true);
    for (auto [club, dates] : {std::pair{"Sparks", TDates{"2019-09-10", "2019-09-17", "2019-11-12", "2020-02-11",
                                                         "2020-04-14"}},
                               {"T&T", {"2019-09-11", "2019-09-18", "2019-11-13", "2020-02-12", "2020-04-15"}}}) {
      const char* quarters[] = {"1st", "1st", "2nd", "3rd", "4th"};
      for (int i = 0; i < 5; ++i) Session("2019-2020", club, dates[i], i + 1, quarters[i], true);
    }
    Session("2019-2020", "Sparks", "2020-05-19", 9, "4th", false);
    Session("2020-2021", "Sparks", "2020-09-15", 1, "1st", true);
    Session("2020-2021", "T&T", "2020-09-16", 1, "1st", true);
    Session("2020-2021", "Trek", "2020-09-15", 1, "1st", true);
    Session("VBS 2019", "VBS", "2019-07-08", 1, "1st", true);
    Session("VBS 2019", "VBS", "2019-07-09", 2, "1st", true);
    Session("VBS 2020", "VBS", "2020-07-13", 1, "1st", true);
    Session("Camp 2020", "Camp", "2020-08-03", 1, "1st", false);
    Dm1().tblClub_Session->Close();
    Dm1().tblGen_Club_Year->Close();
    Dm1().tblGen_Club_Name->Close();
    Dm1().tblRole->Close();
    ks::SetCurrentClubYear("2019-2020");
    ks::SetCurrentClubDate(ks::EncodeDate(2019, 11, 12));
  }

  using TDates = std::vector<const char*>;
  // One insert per row: "Table (columns)" and each row's values.
  void Insert(const std::string& Into, const std::vector<std::string>& Rows) {
    for (const std::string& row : Rows) Exec("insert into " + Into + " values (" + row + ")");
  }
  void Session(const std::string& Year, const std::string& Club, const std::string& Date, int Week,
               const std::string& Quarter, bool IsClubDate) {
    int y = 0, m = 0, d = 0;
    std::sscanf(Date.c_str(), "%d-%d-%d", &y, &m, &d);
    Exec("insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, Quarter, Meeting_Day, "
         "IsClubDate, NeedsToBeUpdated) values ('" + Year + "', '" + Club + "', '" + Date + "', " +
         std::to_string(Week) + ", '" + Quarter + "', '" + ks::GetDayOfWeekName(ks::EncodeDate(y, m, d)) + "', " +
         (IsClubDate ? "True" : "False") + ", False)");
  }
  // A member's session row.
  void Attendance(int PersonID, const std::string& Year, const std::string& Club, const std::string& Date,
                  int Attend, const std::string& Extra = "", const std::string& ExtraValues = "") {
    Exec("insert into Person_Session (Person_ID, Session_ID, Club_Year, Club_Name, Session_Date, Person_Status, "
         "Attend" + Extra + ") values (" + std::to_string(PersonID) + ", 1, '" + Year + "', '" + Club + "', '" +
         Date + "', 'Active', " + std::to_string(Attend) + ExtraValues + ")");
  }
  void Role(int PersonID, const std::string& Year, const std::string& Club, const std::string& Role, bool Primary,
            const std::string& Color = "Red") {
    Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values (" +
         std::to_string(PersonID) + ", '" + Year + "', '" + Club + "', '" + Role + "', '" + Color + "', " +
         (Primary ? "True" : "False") + ")");
  }
};

// One look-up of a table of cases: what it checks, the call with its
// result as text, and the text expected.
struct TLookupCase {
  const char* What;
  std::function<std::string()> Run;
  std::string Expected;
};
inline void RunCases(const std::vector<TLookupCase>& Cases) {
  for (const TLookupCase& c : Cases) EXPECT_EQ(c.Run(), c.Expected) << c.What;
}
// A number as the cases' text.
inline std::string N(int64_t v) { return std::to_string(v); }

// A date of the fixture.
inline ks::TDateTime D(int y, int m, int d) { return ks::EncodeDate(y, m, d); }

}  // namespace kstest::foundation
