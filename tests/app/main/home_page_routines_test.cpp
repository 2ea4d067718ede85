// The home page's routines without the window: the birthdays window before
// the next club date, the attendance statistics and weekly totals, the
// handbook alerts and the visitors with their captions, and the calendar
// query's choices.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/main/home_page_routines.h"
#include "app/main/sample_activity.h"
#include "engine/access/query.h"
#include "platform/data/fields.h"
#include "tests/app/main/home_page_fixture.h"

namespace kstest::foundation {
namespace {

using ks::DateToStr;

// The members of the birthdays cases: first name, birthday.
const std::vector<std::pair<const char*, ks::TDateTime>> kBirthdays = {
    {"Dec19", HomeDay(2015, 12, 19)}, {"Dec20", HomeDay(2015, 12, 20)}, {"Dec31", HomeDay(2014, 12, 31)},
    {"Jan01", HomeDay(2016, 1, 1)},   {"Jan06", HomeDay(2016, 1, 6)},   {"Jan07", HomeDay(2016, 1, 7)},
    {"Mar20", HomeDay(2016, 3, 20)},  {"Aug31", HomeDay(2016, 8, 31)},  {"Sep01", HomeDay(2016, 9, 1)},
    {"Sep02", HomeDay(2016, 9, 2)},   {"Oct20", HomeDay(2016, 10, 20)}, {"Nov05", HomeDay(2016, 11, 5)},
    {"Dec25", HomeDay(2015, 12, 25)}};

// Each case rebuilds the session rows on a fixed set of members, so the cases differ only in the
// current club date and the next one. Members 50 to 52 have birthdays on 22 to 24 December, inside
// the two windows that cross the year's end, so a lost filter would show there as an extra name.
class HomeBirthdaysTest : public HomePageTest {
 protected:
  void SetUp() override {
    HomePageTest::SetUp();
    // The ids count up from 1 in the order of the table, and Run relies on that when it gives a
    // session row to 1 up to the table's size. A new birthday is covered without further change as
    // long as the table stays below 50 entries, where the special ids begin.
    int32_t id = 1;
    for (const auto& [name, birthday] : kBirthdays) Member(id++, name, "Journey", birthday);
    // Not listed: inactive, without a session row, without a primary role
    // of the year.
    Member(50, "Dec22", "Journey", HomeDay(2015, 12, 22), "Inactive");
    // Member 51 is left out by Run, which writes no session row for this id.
    Member(51, "Dec23", "Journey", HomeDay(2015, 12, 23));
    // Member 52 does get a session row in Run, so only the role moved to another club year can
    // keep this name off the list.
    Member(52, "Dec24", "Journey", HomeDay(2015, 12, 24));
    Exec("update Role set Club_Year = '2025-2026' where Person_ID = 52");
  }
  // The club date D with its next club date on D's weekday (0: none); every
  // member but 51 has a session row on D.
  std::string Run(ks::TDateTime aDate, ks::TDateTime aNext, std::string& aCaption) {
    // The cases share one database, so the dates of the previous case must go first, or its next
    // club date could end the window of this one.
    Exec("delete from Club_Session");
    Exec("delete from Person_Session");
    Session("Journey", aDate, 1);
    // The weekday name is taken from aDate even where aNext falls on another weekday. In the first
    // case 20 December 2026 is a Sunday and 7 January 2027 a Thursday, and the row still has to
    // count as the same meeting day.
    if (aNext != 0) Session("Journey", aNext, 2, 0, 0, true, false, ks::GetDayOfWeekName(aDate));
    for (int32_t id = 1; id <= static_cast<int32_t>(kBirthdays.size()); ++id) Attend(id, "Journey", aDate);
    Attend(50, "Journey", aDate);
    Attend(52, "Journey", aDate);
    // OpenBirthdays takes no date, so the current club date must be set before the call; the
    // window starts there.
    ks::SetCurrentClubDate(aDate);
    aCaption = Main().OpenBirthdays();
    std::string names;
    // OpenBirthdays leaves its result in this shared query, which is read after the call.
    ksdb::TKSDBQuery& q = *Dm1().qryBirthdays;
    for (q.First(); !q.Eof(); q.Next())
      names += (names.empty() ? "" : ",") + q.FieldByName("Filing_Name")->AsString().substr(8);
    return names;
  }
};

// With a next club date the window ends one day earlier, so 7 January gives 6 January. Without one
// it ends on the coming first of September: 14 March 2027 and 15 October 2026 both lead to 1
// September 2027, which takes in Sep01 and leaves out Sep02.
TEST_F(HomeBirthdaysTest, TheWindowRunsToTheDayBeforeTheNextClubDateOrToTheFirstOfSeptember) {
  struct TCase {
    const char* What;
    ks::TDateTime Date, Next;
    const char* Names;
    ks::TDateTime LastDay;
  };
  // The expected names stand in alphabetical order, as the query returns them, not in the order of
  // the calendar; that is why Aug31 comes before Mar20.
  const TCase cases[] = {
      {"across the year's end", HomeDay(2026, 12, 20), HomeDay(2027, 1, 7), "Dec20,Dec25,Dec31,Jan01,Jan06",
       HomeDay(2027, 1, 6)},
      {"March without a next date", HomeDay(2027, 3, 14), 0, "Aug31,Mar20,Sep01", HomeDay(2027, 9, 1)},
      {"October without a next date", HomeDay(2026, 10, 15), 0,
       "Aug31,Dec19,Dec20,Dec25,Dec31,Jan01,Jan06,Jan07,Mar20,Nov05,Oct20,Sep01", HomeDay(2027, 9, 1)},
      {"the next date a week later", HomeDay(2026, 11, 1), HomeDay(2026, 11, 8), "Nov05", HomeDay(2026, 11, 7)},
  };
  for (const TCase& c : cases) {
    std::string caption;
    EXPECT_EQ(Run(c.Date, c.Next, caption), c.Names) << c.What;
    const std::string names = c.Names;
    // The number of names is the number of commas plus one: four commas in the first case make
    // five birthdays. This holds only while no case expects an empty list.
    const int count = static_cast<int>(std::count(names.begin(), names.end(), ',')) + 1;
    EXPECT_EQ(caption, std::to_string(count) + " Birthdays from " + DateToStr(c.Date) + " to " + DateToStr(c.LastDay))
        << c.What;
  }
}

// The window is moved into the year 2000, so birthdays can be compared by month and day whatever
// the year of birth. A window that crosses the year's end becomes two ranges, here 20 to 31
// December and 1 to 6 January.
TEST(HomeBirthdayWindow, OneRangeOrTwoWithTheConditionInBrackets) {
  const ks::TBirthdayWindow wrap = ks::BirthdayWindowOf(HomeDay(2026, 12, 20), HomeDay(2027, 1, 7));
  EXPECT_TRUE(wrap.Wraps);
  EXPECT_EQ(wrap.From, HomeDay(2000, 12, 20));
  EXPECT_EQ(wrap.To, HomeDay(2000, 12, 31));
  EXPECT_EQ(wrap.WrapTo, HomeDay(2000, 1, 6));
  // The outer brackets keep the two ranges together when the condition is joined to others with
  // "and", which binds tighter than "or" in SQL.
  EXPECT_EQ(ks::BirthdayCondition(wrap),
            "((P.BDate_Hidden between :vFromDate and :vEndOfYearDate) or "
            "(P.BDate_Hidden between :vStartOfYearDate and :vNextClubDate))");
  // A window inside one year needs a single range: the next date 8 November ends it on 7 November.
  const ks::TBirthdayWindow week = ks::BirthdayWindowOf(HomeDay(2026, 11, 1), HomeDay(2026, 11, 8));
  EXPECT_FALSE(week.Wraps);
  EXPECT_EQ(week.To, HomeDay(2000, 11, 7));
  EXPECT_EQ(ks::BirthdayCondition(week), "(P.BDate_Hidden between :vFromDate and :vToDate)");
  // The first of September itself still ends the window in its own year.
  EXPECT_EQ(ks::BirthdayWindowOf(HomeDay(2027, 9, 1), 0).LastDay, HomeDay(2027, 9, 1));
}

TEST_F(HomePageTest, AttendanceStatisticsOverTheWeeksOfTheYear) {
  struct TCase {
    const char* What;
    std::vector<std::pair<int, std::pair<int, int>>> Rows;  // week, clubbers, leaders
    const char* Clubbers;
    const char* Leaders;
  };
  const TCase cases[] = {
      {"no rows", {}, "Clubbers: Low 0   High 0   Avg 0", "Leaders: Low 0   High 0   Avg 0"},
      {"a week of none is not counted",
       {{1, {10, 2}}, {2, {20, 2}}, {3, {0, 0}}},
       "Clubbers: Low 10   High 20   Avg 15",
       "Leaders: Low 2   High 2   Avg 2   Clubbers/Leader: 7.5/1"},
      {"two rows of one week sum into it",
       {{1, {6, 1}}, {1, {4, 1}}, {2, {20, 2}}},
       "Clubbers: Low 10   High 20   Avg 15",
       "Leaders: Low 2   High 2   Avg 2   Clubbers/Leader: 7.5/1"},
      {"halves to even", {{1, {10, 3}}, {2, {20, 5}}}, "Clubbers: Low 10   High 20   Avg 15",
       "Leaders: Low 3   High 5   Avg 4   Clubbers/Leader: 3.8/1"},
      {"a whole ratio", {{1, {12, 3}}, {2, {20, 5}}}, "Clubbers: Low 12   High 20   Avg 16",
       "Leaders: Low 3   High 5   Avg 4   Clubbers/Leader: 4/1"},
  };
  for (const TCase& c : cases) {
    Exec("delete from Club_Session");
    int day = 1;
    for (const auto& [week, counts] : c.Rows) {
      Session(day % 2 ? "Sparks" : "T&T", HomeDay(2026, 10, day), week, counts.first, counts.second);
      ++day;
    }
    const auto [clubbers, leaders] = Main().AttendanceStatistics();
    EXPECT_EQ(clubbers, c.Clubbers) << c.What;
    EXPECT_EQ(leaders, c.Leaders) << c.What;
  }
}

// Week 1 adds up two clubs: 8 + 5 clubbers and 2 + 1 leaders. Week 3 has only a row that is no
// club date, so it gets no point at all, not a point of zero.
TEST_F(HomePageTest, TheChartHasOnePointPerWeekOfClubDatesOnly) {
  Session("Sparks", HomeDay(2026, 10, 6), 1, 8, 2);
  Session("T&T", HomeDay(2026, 10, 7), 1, 5, 1);
  Session("Sparks", HomeDay(2026, 10, 13), 2, 9, 3);
  Session("Sparks", HomeDay(2026, 10, 20), 3, 40, 9, false);
  using TPoints = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(Main().WeeklyAttendance("Clubbers"), (TPoints{{1, 13}, {2, 9}}));
  EXPECT_EQ(Main().WeeklyAttendance("Leaders"), (TPoints{{1, 3}, {2, 3}}));
}

TEST_F(HomePageTest, HandbookAlertsAndTheirCaptions) {
  const ks::TDateTime date = HomeDay(2026, 11, 11);
  ks::SetCurrentClubDate(date);
  // Both captions are read before any book exists, since the wording for none differs from the
  // counted one.
  EXPECT_EQ(Main().OpenHomepageBooks(), "No Active members are between 90 to 99% finished with their book");
  EXPECT_EQ(Main().OpenFinishedBooks(), "No Active members finished a book on " + DateToStr(date));
  const auto book = [&](int32_t aID, int aBookID, int aPercent, bool aCurrent, const std::string& aCompleted = "No",
                        ks::TDateTime aOn = 0) {
    // Every book row is written with the status Active, also for Eve and Fay, so what keeps one of
    // them off a list is the status of the member. A missing date has to go in as a bare null,
    // while a real one needs its quotes.
    Exec("insert into Book (Person_ID, Book_ID, Book_Name, IsCurrent, Percent_Complete, Completed, Completed_Date, "
         "Person_Status) values (" + std::to_string(aID) + ", " + std::to_string(aBookID) + ", 'Book " +
         std::to_string(aBookID) + "', " + (aCurrent ? "True" : "False") + ", " + std::to_string(aPercent) + ", '" +
         aCompleted + "', " + (aOn == 0 ? std::string("null") : "'" + Iso(aOn) + "'") + ", 'Active')");
  };
  Member(1, "Ann", "Sparks");
  Member(2, "Bea", "Sparks");
  Member(3, "Cal", "Sparks");
  Member(4, "Dan", "Sparks");
  Member(5, "Eve", "Sparks", 0, "Inactive");
  Member(6, "Fay", "Sparks", 0, "Graduated");
  // These rows sit on the edges of the 90 to 99 range: 95 and 99 are in, 89 and 100 are out. Dan's
  // second book has 95 but is not his current one, and Eve's 97 is dropped because she is
  // inactive.
  book(1, 1, 95, true);
  book(2, 1, 99, true);
  book(3, 1, 89, true);
  book(4, 1, 100, true);
  book(4, 2, 95, false);
  book(5, 1, 97, true);
  ksdb::TKSDBQuery& books = Main().qryHomepageBooks();
  EXPECT_EQ(Main().OpenHomepageBooks(), "2 Active members are close to finishing a book");
  EXPECT_EQ(Names(books), "Tester, Bea,Tester, Ann") << "by percent, highest first";
  Exec("delete from Book where Person_ID = 2");
  EXPECT_EQ(Main().OpenHomepageBooks(), "1 Active member is close to finishing a book");

  // None of these books is current, so the finished list goes by completion and its date alone.
  // Unlike the list above it keeps the inactive Eve.
  book(1, 3, 100, false, "Yes", date);
  book(2, 3, 100, false, "Yes", date - 1);
  book(6, 3, 100, false, "Yes", date);
  book(5, 3, 100, false, "Yes", date);
  EXPECT_EQ(Main().OpenFinishedBooks(), "2 Active members finished a book on " + DateToStr(date));
  EXPECT_EQ(Names(Main().qryFinishedBooks()), "Tester, Ann,Tester, Eve") << "neither graduated nor the day before";
  Exec("delete from Book where Person_ID = 5 and Book_ID = 3");
  EXPECT_EQ(Main().OpenFinishedBooks(), "1 Active member finished a book on " + DateToStr(date));
}

TEST_F(HomePageTest, VisitorsOfTheCurrentClubDate) {
  const ks::TDateTime date = HomeDay(2026, 11, 11);
  ks::SetCurrentClubDate(date);
  // Only the first element names its type, and the others take it from there. The names go in out
  // of order, and the last one visited a week earlier, so both the sorting and the date filter
  // show.
  for (const auto& [name, day] : {std::pair{"Zed Visitor", date}, {"Amy Visitor", date}, {"Old Visitor", date - 7}})
    Exec("insert into Visitor (Person_ID, Visitor_Name, Date_Visited, Club_Visited) values (0, '" + std::string(name) +
         "', '" + Iso(day) + "', 'Sparks')");
  EXPECT_EQ(Main().OpenHomepageVisitors(), "2 Visitors on " + DateToStr(date));
  EXPECT_EQ(Names(Main().qryHomepageVisitor(), "Visitor_Name"), "Amy Visitor,Zed Visitor");
}

TEST_F(HomePageTest, TheCalendarQueryFollowsTheToolBarsChoices) {
  Session("T&T", HomeDay(2026, 10, 7), 1);
  Session("Sparks", HomeDay(2026, 10, 7), 1);
  Session("Sparks", HomeDay(2026, 10, 6), 1);
  Session("Sparks", HomeDay(2026, 12, 29), 13, 0, 0, false);
  // The row of 6 October now belongs to another club year, so it must stay out of every result
  // below, even with all dates shown.
  Exec("update Club_Session set Club_Year = '2025-2026' where Session_Date = '2026-10-06'");
  Session("Sparks", HomeDay(2026, 10, 13), 2);
  ksdb::TKSDBQuery& q = Main().qryClubSession();
  const auto rows = [&] {
    std::string out;
    for (q.First(); !q.Eof(); q.Next())
      out += (out.empty() ? "" : "|") + Iso(q.FieldByName("Session_Date")->AsDateTime()) + " " +
             q.FieldByName("Club_Name")->AsString();
    return out;
  };
  // The first opening runs before any choice is made and pins the defaults: club dates only, all
  // clubs.
  Main().OpenClubSessionQuery();
  EXPECT_EQ(rows(), "2026-10-07 Sparks|2026-10-07 T&T|2026-10-13 Sparks") << "club dates by date, then club";
  // The choices are plain members, and each one is followed by a new opening that builds the query
  // from them.
  Main().CalendarDates = ks::TCalendarDates::All;
  Main().OpenClubSessionQuery();
  EXPECT_EQ(rows(), "2026-10-07 Sparks|2026-10-07 T&T|2026-10-13 Sparks|2026-12-29 Sparks");
  Main().CalendarDates = ks::TCalendarDates::NonClubDates;
  Main().OpenClubSessionQuery();
  EXPECT_EQ(rows(), "2026-12-29 Sparks");
  Main().CalendarDates = ks::TCalendarDates::ClubDates;
  // The club narrows the choice of dates and does not replace it: the Sparks row of 29 December
  // stays out because it is no club date.
  Main().CalendarClub = "Sparks";
  Main().OpenClubSessionQuery();
  EXPECT_EQ(rows(), "2026-10-07 Sparks|2026-10-13 Sparks");
  Main().CalendarClub = "(All)";
  Main().OpenClubSessionQuery();
  EXPECT_EQ(rows(), "2026-10-07 Sparks|2026-10-07 T&T|2026-10-13 Sparks");
}

// The starting folder as a new user first opens it: every club date up to
// the last one the sample marked shows its clubbers, and none waits for a
// recount.
class StartingFolderHomePageTest : public LoginTest {};

TEST_F(StartingFolderHomePageTest, TheMarkedClubDatesShowTheirAttendance) {
  // The sample marks every session row up to its day.
  const std::string day =
      IsoDate(ks::EncodeDate(ks::kSampleActivityYear, ks::kSampleActivityMonth, ks::kSampleActivityDay));
  // This is the tail of a statement, from its "from" on, so both counts below run over the same
  // rows. Clubs without a single clubber row are excluded, since a count of zero would be right
  // for them.
  const std::string marked =
      "from Club_Session C where C.Club_Year = '2026-2027' and C.IsClubDate = True and C.Session_Date <= '" + day +
      "' and C.Club_Name in (select Club_Name from Person_Session where Club_Year = '2026-2027' and Member_Type = "
      "'Clubber')";
  // The zero expected in the next check would also come out of an empty set, so this one first
  // makes sure there are rows to look at.
  EXPECT_GT(std::stoi(Value("select count(*) " + marked)), 5);
  EXPECT_EQ(Value("select count(*) " + marked + " and (C.Clubbers is null or C.Clubbers = 0)"), "0");
  EXPECT_EQ(Value("select count(*) from Club_Session where NeedsToBeUpdated = True"), "0");
}

}  // namespace
}  // namespace kstest::foundation
