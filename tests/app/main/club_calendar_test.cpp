// The club calendar routines over the fixture calendar, the club-date flag
// and the one-session-per-week check.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/main/formmain.h"
#include "platform/ui/application.h"
#include "tests/app/main/calendar_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Checks the main window's look-ups of club years, club dates, sessions, attendance and roles by
// turning each result into text and comparing it with the text expected. The table of cases is
// built first and run afterwards over one database and one shared session state, so a case that
// changes the current club year or date has to put it back. The later tests follow writes instead:
// the flag on a session row, and the one-session-per-week value worked out from a year's clubs. A
// zero date stands for no date found and is written as zero.
std::string Text(TDateTime d) { return d == 0 ? std::string("zero") : DateToStr(d); }

TEST_F(CalendarTest, CalendarRoutines) {
  // A row with Attend 0 does not count as attended, which is why the first attended date of 901 is
  // expected to be 17 September 2019 and not 10 September.
  Attendance(901, "2019-2020", "Sparks", "2019-09-10", 0);
  Attendance(901, "2019-2020", "Sparks", "2019-09-17", 1);
  // This row is later than 17 September, so it leaves the year's first attended date alone, but it
  // is the first one when the look-up is limited to T&T.
  Attendance(901, "2019-2020", "T&T", "2019-11-13", 1);
  Role(901, "2019-2020", "Sparks", "Clubber", true);
  // The two primary roles differ in both year and club, so the club returned tells which year the
  // look-up used: Sparks for 2019-2020, T&T for 2020-2021.
  Role(901, "2020-2021", "T&T", "Clubber", true);
  // 902 has a role but not as a clubber, and has no attendance rows, so the clubber look-up gives
  // an empty name and the attendance look-up a zero date.
  Role(902, "2019-2020", "T&T", "Leader", true);
  // The fixture's inserts give no Session_ID, so the expected number is read from the row.
  const std::string idOfTandT = Value(
      "select Session_ID from Club_Session where Club_Name = 'T&T' and Session_Date = '2019-09-11'");
  TMainWindowRoutines& m = Main();
  // The functions run later, in RunCases, while the expected texts are worked out here. The
  // session of 19 May 2020 is not a club date, so 2019-2020 ends on 15 April 2020 and its 4th
  // quarter has week 5 as its last, not week 9. An estimated quarter comes from the club dates
  // before the new date: 1 March 2020 lies between 11 February (3rd) and 14 April (4th) and gives
  // 3rd.
  const std::vector<TLookupCase> cases = {
      {"first date skips the placeholder", [&] { return Text(m.GetFirstDateInClubYear("2019-2020")); },
       DateToStr(D(2019, 9, 10))},
      {"last date of the year, club dates only", [&] { return Text(m.GetLastDateInClubYear("2019-2020")); },
       DateToStr(D(2020, 4, 15))},
      {"first date of a club", [&] { return Text(m.GetFirstDateInClubYearForClub("2019-2020", "T&T")); },
       DateToStr(D(2019, 9, 11))},
      {"last date of a club", [&] { return Text(m.GetLastDateInClubYearForClub("2019-2020", "Sparks")); },
       DateToStr(D(2020, 4, 14))},
      {"a placeholder only: no first date", [&] { return Text(m.GetFirstDateInClubYearForClub("2019-2020", "Puggles")); },
       "zero"},
      {"a placeholder only: the last date keeps it",
       [&] { return Text(m.GetLastDateInClubYearForClub("2019-2020", "Puggles")); }, DateToStr(D(1900, 1, 1))},
      {"no club dates: first", [&] { return Text(m.GetFirstDateInClubYear("Camp 2020")); }, "zero"},
      {"no club dates: last", [&] { return Text(m.GetLastDateInClubYear("Camp 2020")); }, "zero"},
      {"no club dates: sessions",
       [&] { return std::to_string(m.GetNumberOfSessionsByClubYearForClub("Camp 2020", "Camp")); }, "0"},
      {"last date in a quarter", [&] { return Text(m.GetLastDateInQuarter("2019-2020", "1st")); },
       DateToStr(D(2019, 9, 18))},
      {"next date on a Tuesday", [&] { return Text(m.GetNextClubDateOnSameMeetingDay(D(2019, 9, 10))); },
       DateToStr(D(2019, 9, 17))},
      {"no next date", [&] { return Text(m.GetNextClubDateOnSameMeetingDay(D(2020, 4, 15))); }, "zero"},
      {"week of a date", [&] { return std::to_string(m.GetWeekNumberFromClubDate(D(2019, 11, 13))); }, "3"},
      {"week of an unknown date", [&] { return std::to_string(m.GetWeekNumberFromClubDate(D(2019, 11, 14))); }, "0"},
      {"quarter of a date", [&] { return m.GetClubQuarterByDate(D(2020, 2, 11)); }, "3rd"},
      {"quarter of an unknown date", [&] { return m.GetClubQuarterByDate(D(2020, 2, 13)); }, ""},
      {"estimated quarter", [&] { return m.GetEstimatedQuarterForNewDate("2019-2020", D(2020, 3, 1)); }, "3rd"},
      {"estimated quarter before the first date",
       [&] { return m.GetEstimatedQuarterForNewDate("2020-2021", D(2020, 9, 1)); }, "1st"},
      {"last week of a quarter, club dates only",
       [&] { return std::to_string(m.GetLastWeekInQuarter("2019-2020", "4th")); }, "5"},
      {"last week of an empty quarter", [&] { return std::to_string(m.GetLastWeekInQuarter("2020-2021", "2nd")); },
       "0"},
      {"sessions of a club", [&] { return std::to_string(m.GetNumberOfSessionsByClubYearForClub("2019-2020", "Sparks")); },
       "5"},
      {"sessions remaining",
       [&] { return std::to_string(m.GetNumberOfSessionsRemainingInClubYearForClub("2019-2020", "Sparks")); }, "3"},
      {"sessions remaining on the last date",
       [&] {
         // The count includes the current club date. From 12 November 2019 Sparks still has 12
         // November, 11 February and 14 April, which makes 3; on 14 April only that date is left,
         // which makes 1.
         SetCurrentClubDate(D(2020, 4, 14));
         const int32_t n = m.GetNumberOfSessionsRemainingInClubYearForClub("2019-2020", "Sparks");
         // Back to the fixture's date before the result is returned, so the cases after this one
         // start from the same state.
         SetCurrentClubDate(D(2019, 11, 12));
         return std::to_string(n);
       },
       "1"},
      {"session ID", [&] { return std::to_string(m.GetSessionIDBySessionDateAndClubName(D(2019, 9, 11), "T&T")); },
       idOfTandT},
      {"session ID of another club's date",
       [&] { return std::to_string(m.GetSessionIDBySessionDateAndClubName(D(2019, 9, 11), "Sparks")); }, "0"},
      {"latest club year by Logical_Order", [&] { return m.GetLatestClubSessionClubYear(); }, "Camp 2020"},
      {"meeting interval", [&] { return std::to_string(m.GetClubYearMeetingInterval("VBS 2019")); }, "1"},
      {"meeting interval of an unknown year", [&] { return std::to_string(m.GetClubYearMeetingInterval("x")); }, "0"},
      {"prior of the first weekly year", [&] { return m.GetCalculatedClubYearPrior("2019-2020"); }, "2019-2020"},
      {"prior of a weekly year", [&] { return m.GetCalculatedClubYearPrior("2020-2021"); }, "2019-2020"},
      {"prior of a VBS year", [&] { return m.GetCalculatedClubYearPrior("VBS 2020"); }, "VBS 2019"},
      {"prior of an unknown year", [&] { return m.GetCalculatedClubYearPrior("1999-2000"); }, ""},
      {"meeting day of a club", [&] { return m.GetClubMeetingDayInYear("T&T", "2019-2020"); }, "Wednesday"},
      {"meeting day of an unknown club", [&] { return m.GetClubMeetingDayInYear("Trek", "2019-2020"); }, ""},
      {"matching club dates",
       [&] {
         // The comparison takes no year, so the current one is switched to 2020-2021. There Sparks
         // and Trek both meet on 15 September 2020, while T&T meets on the 16th.
         SetCurrentClubYear("2020-2021");
         const std::string same = m.CheckForMatchingClubSessionDatesForClubs("Sparks", "Trek") ? "same" : "other";
         const std::string other = m.CheckForMatchingClubSessionDatesForClubs("Sparks", "T&T") ? "same" : "other";
         // The primary club case further down takes no year either and expects Sparks, the club of
         // 901 in 2019-2020, so the year must be put back here.
         SetCurrentClubYear("2019-2020");
         return same + " " + other;
       },
       "same other"},
      {"first attended date", [&] { return Text(m.GetFirstAttendDateInClubYear(901, "2019-2020")); },
       DateToStr(D(2019, 9, 17))},
      {"first attended date in a club",
       [&] { return Text(m.GetFirstAttendDateInClubYearForClub(901, "2019-2020", "T&T")); }, DateToStr(D(2019, 11, 13))},
      {"never attended", [&] { return Text(m.GetFirstAttendDateInClubYear(902, "2019-2020")); }, "zero"},
      {"club of a clubber", [&] { return m.GetClubNameForClubber(901, "2019-2020"); }, "Sparks"},
      {"club of a leader as clubber", [&] { return m.GetClubNameForClubber(902, "2019-2020"); }, ""},
      {"primary club", [&] { return m.GetPrimaryClubNameForMember(901); }, "Sparks"},
      {"primary club during the new-year set-up",
       [&] {
         // During the new-year set-up the look-up uses NYS_Club_Year in place of the current club
         // year, so the same member gives T&T.
         m.RunningNewYearSetup = true;
         m.NYS_Club_Year = "2020-2021";
         const std::string club = m.GetPrimaryClubNameForMember(901);
         m.RunningNewYearSetup = false;
         return club;
       },
       "T&T"},
      {"club of a session row", [&] { return m.GetClubNameFromPersonSession(901, D(2019, 11, 13)); }, "T&T"},
      {"club of a missing session row", [&] { return m.GetClubNameFromPersonSession(901, D(2019, 11, 12)); }, ""},
  };
  RunCases(cases);
}

TEST_F(CalendarTest, SetClubSessionNeedsToBeUpdatedFlagStampsOnce) {
  const std::string row = "from Club_Session where Club_Name = 'T&T' and Session_Date = '2019-11-13'";
  // The first call finds the row unflagged: it sets the flag, stamps time and user, and asks for a
  // refresh of the home page's attendance.
  Main().SetClubSessionNeedsToBeUpdatedFlag(D(2019, 11, 13), "T&T");
  // Read after the call, so the comparison holds only while the application's clock still shows
  // the same time as at the write.
  const std::string stamp = DateTimeToStr(Application->Now());
  EXPECT_EQ(Value("select NeedsToBeUpdated " + row), "True");
  EXPECT_EQ(Value("select Modified " + row), stamp);
  // 100 is the user number that the fixture passes to SetCurrentUser.
  EXPECT_EQ(Value("select Modified_By " + row), "100");
  EXPECT_TRUE(Main().NeedToRefreshHomePageAttendance);

  // Cleared by hand, so that a second call that set it again would be noticed.
  Main().NeedToRefreshHomePageAttendance = false;
  // With the clock a minute further on, a second write would leave a different Modified text.
  ui().Sleep(60000);
  Main().SetClubSessionNeedsToBeUpdatedFlag(D(2019, 11, 13), "T&T");
  EXPECT_EQ(Value("select Modified " + row), stamp) << "already flagged: nothing written";
  EXPECT_FALSE(Main().NeedToRefreshHomePageAttendance);

  // No session is held on 14 November 2019, so the call changes nothing and the one flagged row is
  // still that of the 13th.
  Main().SetClubSessionNeedsToBeUpdatedFlag(D(2019, 11, 14), "T&T");
  EXPECT_EQ(Value("select count(*) from Club_Session where NeedsToBeUpdated = True"), "1");
  EXPECT_FALSE(Main().NeedToRefreshHomePageAttendance);
}

TEST_F(CalendarTest, UpdateAdminOneClubSessionPerWeekValue) {
  // A year without clubs in the fixture, so the first call finds none and the steps below control
  // exactly which clubs count.
  SetCurrentClubYear("2030-2031");
  const auto club = [&](const std::string& Name, const std::string& Day, const std::string& Status) {
    Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Meeting_Day, Club_Status) values ('2030-2031', '" + Name +
         "', '" + Day + "', '" + Status + "')");
  };
  // The error box shows this text after a prefix, while the error log holds it alone.
  const std::string text = "FormMain.UpdateAdminOneClubSessionPerWeekValue result = 0";
  Exec("update Administration set OneClubSessionPerWeek = False");
  // The update above went past the table object, so it is closed to make its next use read the new
  // value.
  Dm1().tblAdministration->Close();
  // The box has to be announced before the call that shows it.
  ui().Expect(Box::Error("Error: " + text));
  Main().UpdateAdminOneClubSessionPerWeekValue();
  EXPECT_FALSE(Main().OneClubSessionPerWeek);
  EXPECT_EQ(Value("select OneClubSessionPerWeek from Administration"), "False");
  EXPECT_EQ(ErrorLogDescriptions().back(), text);

  struct TStep {
    const char* Name;
    const char* Day;
    const char* Status;
    bool Expected;
  };
  // The clubs add up from step to step. Two active Wednesday clubs share one day, so the value
  // stays true; Trek's Sunday does not count while the club is inactive; Journey brings a second
  // active day and turns the value false.
  for (const TStep& s : {TStep{"Sparks", "Wednesday", "Active", true}, {"T&T", "Wednesday", "Active", true},
                         {"Trek", "Sunday", "Inactive", true}, {"Journey", "Sunday", "Active", false}}) {
    club(s.Name, s.Day, s.Status);
    Main().UpdateAdminOneClubSessionPerWeekValue();
    EXPECT_EQ(Main().OneClubSessionPerWeek, s.Expected) << s.Name;
    // The member and the stored field must agree after each call.
    EXPECT_EQ(Value("select OneClubSessionPerWeek from Administration"), s.Expected ? "True" : "False") << s.Name;
  }
}

using SampleCalendarTest = LoginTest;

// Runs over the starting folder's own calendar, since LoginTest does not replace it. In the
// fixture calendar the first weekly year is returned as its own prior; here the result is empty.
TEST_F(SampleCalendarTest, APriorYearNeedsTwoYearsOfTheInterval) {
  EXPECT_EQ(Main().GetClubYearMeetingInterval("2026-2027"), 7);
  EXPECT_EQ(Main().GetCalculatedClubYearPrior("2026-2027"), "");
}

}  // namespace
}  // namespace kstest::foundation
