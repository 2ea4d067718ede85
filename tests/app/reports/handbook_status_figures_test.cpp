// The current handbook status report's figures.
#include "app/reports/handbook_status_figures.h"

#include <gtest/gtest.h>

#include "app/reports/member_profile_report.h"
#include "platform/runtime/datetime.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

TEST(HandbookStatusFigures, TheReportsStatisticsCases) {
  const TDateTime today = EncodeDate(2026, 11, 15);
  THandbookProgressInput base;
  base.BookID = 502;
  base.RequiredCount = 20;
  base.CompletedRequired = 8;
  base.CompletedThisYear = 8;
  base.FirstWeekThisYear = 6;
  base.CurrentWeek = 10;
  base.ClubDates = 17;
  base.PercentComplete = 40;
  base.CurrentClubDate = today;
  const THandbookProgress p = ComputeHandbookProgress(base);
  EXPECT_EQ(p.WeeksElapsed, 5);
  EXPECT_EQ(FormatSectionsPerWeek(p.AverageSectionsPerWeek), "1.6");
  // 12 to go at 1.6 a week: 7 weeks left + 1 gives 12.8, 6 + 1 gives 11.2.
  EXPECT_TRUE(p.OnSchedule);
  THandbookProgressInput short1 = base;
  short1.ClubDates = 16;
  EXPECT_FALSE(ComputeHandbookProgress(short1).OnSchedule);
  // Exactly enough: 2 a week for 5 weeks (4 left + 1) and 10 to go.
  THandbookProgressInput exact = base;
  exact.CompletedRequired = 10;
  exact.CompletedThisYear = 10;
  exact.ClubDates = 14;
  EXPECT_TRUE(ComputeHandbookProgress(exact).OnSchedule);
  // 12 / 1.6 = 7.5 rounds to 8 weeks; on the last club date one week less.
  EXPECT_EQ(p.FinishDate, today + 56);
  THandbookProgressInput last = base;
  last.CurrentIsLastClubDate = true;
  EXPECT_EQ(ComputeHandbookProgress(last).FinishDate, today + 49);
  // Nothing this year and below 100 %: behind.
  THandbookProgressInput idle = base;
  idle.CompletedThisYear = 0;
  EXPECT_FALSE(ComputeHandbookProgress(idle).OnSchedule);
  // No book: no figures.
  THandbookProgressInput none = base;
  none.BookID = 0;
  EXPECT_FALSE(ComputeHandbookProgress(none).Figures);

  EXPECT_EQ(HandbookStatusBarWidth(50, Inches(0.4)), Inches(0.2));
  EXPECT_EQ(HandbookStatusBarWidth(100, Inches(0.4)), Inches(0.4));
  EXPECT_EQ(HandbookStatusBarWidth(50, Inches(4.4)), Inches(2.2));
  EXPECT_EQ(HandbookStatusBarWidth(0.9, Inches(4.4)), 0);
}

TEST(HandbookStatusFigures, BookCreditsAndTheAccumulatedAwardsDate) {
  const TDateTime done = EncodeDate(2026, 10, 4), last = EncodeDate(2027, 5, 16);
  struct Case {
    const char* Club;
    int32_t Percent;
    bool Entrance;
    int32_t Credits;
    TDateTime Date;
    bool Shows;
  };
  const Case cases[] = {
      {"Cubbies", 60, false, 3, last, true},   // completed required books + 1
      {"Cubbies", 100, false, 2, done, true},
      {"Sparks", 100, false, 5, done, true},   // the eligible count at its date
      {"Sparks", 70, false, 6, last, true},    // + 1, at the last club date
      {"T&T", 40, true, 0, last, false},       // an entrance booklet below 100 %
  };
  for (const Case& c : cases) {
    THandbookCreditInput in;
    in.BaseClub = c.Club;
    in.PercentComplete = c.Percent;
    in.IsEntranceBooklet = c.Entrance;
    in.CountsInAccumAward = true;
    in.CompletedDate = c.Percent == 100 ? done : 0;
    in.LastClubDate = last;
    in.CompletedRequiredNonEntrance = 2;
    in.EligibleForAccum = 5;
    const THandbookCredits out = ComputeHandbookCredits(in);
    SCOPED_TRACE(std::string(c.Club) + " " + std::to_string(c.Percent));
    EXPECT_EQ(out.Credits, c.Credits);
    EXPECT_EQ(out.AwardDate, c.Date);
    EXPECT_EQ(out.ShowsAccumAward, c.Shows);
  }
  THandbookCreditInput notCounting;
  notCounting.BaseClub = "Sparks";
  notCounting.PercentComplete = 50;
  EXPECT_FALSE(ComputeHandbookCredits(notCounting).ShowsAccumAward);
  EXPECT_EQ(JourneyPinYear(2, 1), 4);
}

TEST(HandbookStatusFigures, AwardRowsAreKeptOnceAndCountedFromTheRunsOnScheduleValues) {
  THandbookAwardRows rows;
  rows.SetOnSchedule(7, 502, true);
  rows.SetOnSchedule(7, 503, false);
  EXPECT_TRUE(rows.Keep(7, 502, "40012"));
  EXPECT_FALSE(rows.Keep(7, 502, "40012"));  // printed again on a later page
  EXPECT_TRUE(rows.Keep(7, 502, "40013"));
  EXPECT_TRUE(rows.Keep(8, 502, "40012"));
  EXPECT_TRUE(rows.OnSchedule(7, 502));
  EXPECT_FALSE(rows.OnSchedule(7, 503));
  EXPECT_FALSE(rows.OnSchedule(9, 502));
  rows.Clear();
  EXPECT_TRUE(rows.Keep(7, 502, "40012"));
  EXPECT_FALSE(rows.OnSchedule(7, 502));

  const std::vector<TAwardCount> counts{{3, "40012", "Sparks Book Award"}, {1, "41100", "Ruby Award"}};
  EXPECT_EQ(AwardCountLines(counts), (std::vector<std::string>{"Qty   Item#    Award Name ", " ",
                                                               "3      40012    Sparks Book Award",
                                                               "1      41100    Ruby Award"}));
  const std::vector<std::string> screen = AwardCountScreenLines(counts);
  ASSERT_EQ(screen.size(), 5u);
  EXPECT_EQ(screen[0], "Projected Award Counts for those On Schedule: ");
  EXPECT_EQ(screen[1], "Qty   Item#    Award Name ");
}

TEST(HandbookStatusFigures, ConditionsKeepTheirLiterals) {
  EXPECT_EQ(AwardCountCriteria(" and (R.Club_Name in ('Sparks','T.R. Club')) and (Status = 'R.')"),
            " and (Club_Name in ('Sparks','T.R. Club')) and (Status = 'R.')");
  EXPECT_EQ(AwardCountCriteria(" and (R.Team_Name in ('O''R.ourke')) and R.Club_Name = 'x'"),
            " and (Team_Name in ('O''R.ourke')) and Club_Name = 'x'");
  EXPECT_EQ(AwardCountCriteria(" and (P.STATUR.x = 1)"), " and (P.STATUR.x = 1)");
  EXPECT_EQ(SpecificNamesCondition({"O'Neil, Sam", "Lee, Ann"}), " and (Filing_Name in ('O''Neil, Sam','Lee, Ann'))");
  EXPECT_EQ(SpecificNamesCondition({}), "");
}

TEST(HandbookStatusFigures, SubtitlesAndShortBookNames) {
  EXPECT_EQ(HandbookStatusSummarySubtitle(false, "Active", "Clubber", 50, ""),
            "Active Clubbers who have completed at least 50% of the required sections in their current handbook");
  EXPECT_EQ(HandbookStatusSummarySubtitle(false, "Active,Visitor", "Leader", 0, " A1 "),
            "Code A1 Active, Visitor Leaders who have completed at least 0% of the required sections in their "
            "current handbook");
  EXPECT_EQ(HandbookStatusSummarySubtitle(true, "Active", "Clubber", 50, "A1"), "");
  EXPECT_EQ(HandbookStatusQuickViewSubtitle("Active", "Clubbers and Leaders", 25),
            "Active Clubbers and Leaders who have completed at least 25% of the required sections");
  EXPECT_EQ(QuickViewBookName("Ultimate Adventure Book 1"), "Ult Adventure Book 1");
  EXPECT_EQ(QuickViewBookName("Frequent Flyer Ultimate"), "FF Ult");
  EXPECT_EQ(QuickViewBookName("HangGlider"), "HangGlider");
}


class HandbookStatusBooksTest : public BusinessTest {
 protected:
  void Book(int32_t aBookID, int32_t aOrder, int32_t aPercent, bool aCurrent, bool aEntrance, const char* aDone,
            int32_t aPerson = 7701) {
    const std::string id = std::to_string(aBookID), order = std::to_string(aOrder);
    Exec("insert into Gen_Book (Book_ID, Book_Name, Base_Club, Book_Order, ClubOrder_BookOrder, IsEntranceBooklet, "
         "IsBibleReading) values (" + id + ", 'Book " + id + "', 'Sparks', " + order + ", " + id + ", " +
         (aEntrance ? "True" : "False") + ", False)");
    Exec("insert into Book (Person_ID, Book_ID, Book_Name, Book_Order, IsEntranceBooklet, IsCurrent, Completed, "
         "Completed_Date, Percent_Complete, Person_Status) values (" + std::to_string(aPerson) + ", " + id + ", 'Book " + id + "', " + order +
         ", " + (aEntrance ? "True" : "False") + ", " + (aCurrent ? "True" : "False") + ", " +
         (aDone ? "'Yes', '" + std::string(aDone) + "'" : std::string("'No', null")) + ", " +
         std::to_string(aPercent) + ", 'Active')");
  }
  std::string Books(bool aSummary, bool aBound, bool aEntrance, int32_t aPercent) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL(HandbookStatusBookSql(aSummary, aBound, aEntrance));
    q.ParamByName("Person_ID")->SetAsInteger(7701);
    if (aSummary) q.ParamByName("vFirstClubDate")->SetAsDate(EncodeDate(2026, 9, 9));
    if (aBound) q.ParamByName("vPercent")->SetAsInteger(aPercent);
    if (aBound && aEntrance) q.ParamByName("vEntrancePercent")->SetAsInteger(aPercent);
    if (aEntrance) q.ParamByName("vMainPercent")->SetAsInteger(aPercent);
    q.Open();
    std::string out;
    for (q.First(); !q.Eof(); q.Next()) out += (out.empty() ? "" : "|") + q.FieldByName("Book_ID")->AsString();
    return out;
  }
};

TEST_F(HandbookStatusBooksTest, TheBooksListedFollowTheTypeThePercentAndTheEntranceBooklet) {
  Member(7701, "Ann", "Sparks");
  Book(9100, 1, 30, true, true, nullptr);         // the current entrance booklet
  Book(9101, 2, 60, true, false, nullptr);        // the current book
  Book(9102, 0, 100, false, false, "2026-09-20");  // completed this club year
  Book(9103, 0, 100, false, false, "2025-10-01");  // completed a year ago
  struct Case {
    bool Summary, Bound, Entrance;
    int32_t Percent;
    const char* Expected;
  };
  const Case cases[] = {
      {true, false, false, 0, "9102|9101"},
      {true, true, true, 50, "9102|9101"},  // a main book of 50 % or more: no entrance booklet
      {true, true, false, 70, "9102"},
      {false, false, false, 0, "9101"},
      {false, true, true, 20, "9101"},
      {false, true, true, 70, ""},          // the booklet itself is below the bound
      {false, false, true, 70, "9100|9101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Summary) + std::to_string(c.Bound) + std::to_string(c.Entrance) + " " +
                 std::to_string(c.Percent));
    EXPECT_EQ(Books(c.Summary, c.Bound, c.Entrance, c.Percent), c.Expected);
  }
  Exec("update Book set Percent_Complete = 10 where Book_ID = 9101");
  EXPECT_EQ(Books(false, true, true, 20), "9100");
}

TEST_F(HandbookStatusBooksTest, TheMembersListedFollowTheModeTheCriteriaAndTheSort) {
  Member(7701, "Ann", "Sparks");
  Member(7702, "Cal", "T&T");
  Member(7703, "Dee", "Sparks");
  Member(7704, "Eve", "Sparks");
  Book(9101, 2, 60, true, false, nullptr, 7701);
  Book(9104, 3, 10, true, false, nullptr, 7701);  // two current books: one row
  Book(9100, 1, 30, true, true, nullptr, 7702);   // only an entrance booklet
  Book(9105, 2, 20, true, false, nullptr, 7703);
  Book(9106, 2, 100, false, false, "2026-09-20", 7704);
  using S = THandbookStatusSort;
  struct Case {
    bool Entrance, Specific;
    std::string Criteria;
    std::vector<std::string> Names;
    S Sort;
    int32_t Percent;
    const char* Expected;
  };
  const Case cases[] = {
      {false, false, "", {}, S::LastName, 0, "7701|7703"},
      {true, false, "", {}, S::LastName, 0, "7701|7702|7703"},
      {true, false, "", {}, S::ClubLastName, 0, "7701|7703|7702"},
      {true, false, "", {}, S::LastName, 50, "7701"},
      {true, false, " and (R.Club_Name in ('T&T')) and Status <> 'Archived'", {}, S::FirstName, 0, "7702"},
      {true, true, "", {"Tester, Dee", "Tester, Ann"}, S::LastName, 90, "7701|7703"},
      {true, true, "", {"O'Brien, Al", "Tester, Dee"}, S::LastName, 0, "7703"},
      {true, true, "", {}, S::LastName, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Criteria + " " + std::to_string(c.Names.size()) + " " + std::to_string(c.Percent));
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL(HandbookStatusMemberSql(c.Entrance, c.Specific, c.Criteria, c.Names, c.Sort));
    q.ParamByName("vClub_Year")->SetAsString("2026-2027");
    if (!c.Specific) q.ParamByName("vPercent")->SetAsInteger(c.Percent);
    q.Open();
    std::string out;
    for (q.First(); !q.Eof(); q.Next()) out += (out.empty() ? "" : "|") + q.FieldByName("Person_ID")->AsString();
    EXPECT_EQ(out, c.Expected);
  }
  // The check before printing also counts this year's completed books.
  struct Check {
    bool Entrance;
    std::string Criteria;
    int32_t Percent;
    int Expected;
  };
  const Check checks[] = {
      {false, "", 0, 4},                                     // Ann's two books, Dee's, Eve's completed one
      {true, "", 0, 5},
      {true, "", 50, 2},
      {true, " and (R.Club_Name in ('T&T'))", 0, 1},
  };
  for (const Check& c : checks) {
    SCOPED_TRACE(c.Criteria + " " + std::to_string(c.Percent));
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL(HandbookStatusPreCheckSql(c.Entrance, c.Criteria));
    q.ParamByName("vClub_Year")->SetAsString("2026-2027");
    q.ParamByName("vFirstClubDate")->SetAsDate(EncodeDate(2026, 9, 9));
    q.ParamByName("vPercent")->SetAsInteger(c.Percent);
    q.Open();
    int rows = 0;
    for (q.First(); !q.Eof(); q.Next()) ++rows;
    EXPECT_EQ(rows, c.Expected);
  }
}

}  // namespace
}  // namespace kstest::foundation
