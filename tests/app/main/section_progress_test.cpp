// A member's handbook progress: the counts of completed sections, the last
// completed and the skipped ones, the pace and the estimate, the section
// totals of the session rows, and the copies of curriculum changes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/error_log.h"
#include "app/foundation/main_window_services.h"
#include "app/main/section_progress.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/main/section_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Checks the section routines of Main() against real rows. A test gives a member her books,
// completes or clears sections by SQL, calls one routine, and then compares its return value or
// reads the changed rows back as text. Routines that look at a session row are handed a SectionRow
// query for the section and the member's Row table as the master, so the SQL has to run before
// those two are opened. Message boxes are announced with ui().Expect ahead of the call that shows
// them. Expected counts, dates and points follow from the curriculum's section IDs and from club
// weeks that start on 9 September 2026.
class SectionProgressTest : public SectionTest {
 protected:
  // Sue starts without books or session rows. A test that needs them calls GiveBook or Sessions,
  // and changes curriculum values before GiveBook when the copies are to carry them.
  void SetUp() override {
    SectionTest::SetUp();
    Member(9201, "Sue", "Sparks");
  }
  // The query is opened here, so it shows the row as it stands at the call; call it after Complete
  // or Clear. The callers pass get() of the temporary, which lives until the end of the full
  // expression and so outlasts the routine that reads it.
  std::unique_ptr<ksdb::TKSDBQuery> SectionRow(int32_t aPerson, int32_t aSection) {
    auto q = std::make_unique<ksdb::TKSDBQuery>(nullptr);
    q->SetDatabaseName(RavirDatabaseName);
    q->SetSQL("select * from Section where Person_ID = " + std::to_string(aPerson) +
              " and Section_ID = " + std::to_string(aSection));
    q->Open();
    return q;
  }
  // The expected strings depend on the column order of this select: required points and number,
  // extra points and number, then the row's points. "50,1,0,0,150" would be one required section
  // worth 50 and a total of 150.
  std::string SessionColumns(int32_t aPerson, const char* aDate) {
    return Rows("select Req_Section_Points, Req_Section_Num, Extra_Section_Points, Extra_Section_Num, Points "
                "from Person_Session where Person_ID = " + std::to_string(aPerson) + " and Session_Date = '" +
                aDate + "'");
  }
};

// Completed are 15 and 16 (required) and 18 (extra) in book 302, and 13 in book 301; 17 stays
// open. That gives 3 completed in the handbook, 2 of them required. For the year 15 drops out, as
// 2 September is too early, and 13 comes in: again 3, with 16 and 13 as the 2 required ones.
TEST_F(SectionProgressTest, CountsAndLookUpsOfAMembersBooks) {
  // Sparks meets on Wednesdays from 9 September 2026; 2 September lies
  // before the club year.  Section 18 of the handbook is extra credit.
  Exec("update Gen_Section set Required = 'No' where Section_ID = 18");
  // The copies take Required from the curriculum, so section 18 has to be changed before the book
  // is given; a later change would leave the member's copy required.
  GiveBook(9201, 302, "Jewels");
  GiveBook(9201, 301);
  Complete(9201, 15, Day(2026, 9, 2));
  Complete(9201, 16, Day(2026, 9, 16));
  Complete(9201, 18, Day(2026, 9, 16));
  Complete(9201, 13, Day(2026, 10, 7));
  TMainWindowRoutines& m = Main();
  const auto s = [](auto v) { return std::to_string(v); };
  const auto b = [](bool v) { return std::string(v ? "true" : "false"); };
  // A date of 0 stands for no completion and is turned into "none", which keeps it apart from a
  // formatted date.
  const auto d = [](TDateTime v) { return v == 0 ? std::string("none") : Iso(v); };
  // Results are held as text so that counts, flags, dates and names fit one table. The value is a
  // function, so the routine runs in the loop below and a failure is reported under its case name.
  struct TCase {
    const char* what;
    std::function<std::string()> value;
    std::string expected;
  };
  // Week 2 is the week of 16 September, since 15 was completed before week 1. Unit 2 is open
  // because of 17, yet its last date is that of the extra section 18. The graph "ccg" covers 15,
  // 16 and 17 and leaves out the extra section 18, which would otherwise add a fourth letter. A
  // book without rows counts as having its required sections done, since nothing is open.
  const std::vector<TCase> cases = {
      {"completed in book", [&] { return s(m.GetCompletedSectionCountInBook(9201, 302)); }, "3"},
      {"completed required in book", [&] { return s(m.GetCompletedRequiredSectionCountInBook(9201, 302)); }, "2"},
      {"completed this year", [&] { return s(m.GetCompletedSectionCountThisYear(9201)); }, "3"},
      {"completed required this year", [&] { return s(m.GetCompletedRequiredSectionCountThisYear(9201)); }, "2"},
      {"required this year in book",
       [&] { return s(m.GetCompletedRequiredSectionCountThisYearInBook(9201, 302)); }, "1"},
      {"required this date", [&] { return s(m.GetCompletedRequiredSectionCountThisDate(9201, Day(2026, 9, 16))); }, "1"},
      {"extra this date", [&] { return s(m.GetCompletedExtraSectionCountThisDate(9201, Day(2026, 9, 16))); }, "1"},
      {"nothing on a date", [&] { return s(m.GetCompletedRequiredSectionCountThisDate(9201, Day(2026, 9, 23))); }, "0"},
      {"week of first completion",
       [&] { return s(m.GetWeekNumOfFirstCompletedSectionInBookThisYear(9201, 302)); }, "2"},
      {"week without completion", [&] { return s(m.GetWeekNumOfFirstCompletedSectionInBookThisYear(9201, 102)); }, "0"},
      {"all required done", [&] { return b(m.AllRequiredSectionsInTheBookCompleted(9201, 302)); }, "false"},
      {"all required of no rows", [&] { return b(m.AllRequiredSectionsInTheBookCompleted(9201, 999)); }, "true"},
      {"group done", [&] { return b(m.AllSectionsInTheGroupCompleted(9201, 302, "Unit 1")); }, "true"},
      {"group open", [&] { return b(m.AllSectionsInTheGroupCompleted(9201, 302, "Unit 2")); }, "false"},
      {"last required", [&] { return m.GetLastCompletedReqSection(9201, 302); }, "Section 2"},
      {"last required ID", [&] { return s(m.GetLastCompletedReqSectionID(9201, 302)); }, "16"},
      {"last extra ID", [&] { return s(m.GetLastCompletedNotReqSectionID(9201, 302)); }, "18"},
      {"last required date", [&] { return d(m.GetLastCompletedReqSectionDate(9201, 302)); }, "2026-09-16"},
      {"last date in group", [&] { return d(m.GetLastCompletedSectionDateInGroup(9201, 302, "Unit 2")); }, "2026-09-16"},
      {"no last required", [&] { return m.GetLastCompletedReqSection(9201, 102); }, ""},
      {"no last required ID", [&] { return s(m.GetLastCompletedReqSectionID(9201, 102)); }, "0"},
      {"no last extra ID", [&] { return s(m.GetLastCompletedNotReqSectionID(9201, 301)); }, "0"},
      {"no last date", [&] { return d(m.GetLastCompletedReqSectionDate(9201, 102)); }, "none"},
      {"book of a section", [&] { return s(m.GetBookIDFromSectionID(16)); }, "302"},
      {"book of an unknown section", [&] { return s(m.GetBookIDFromSectionID(99999)); }, "-1"},
      {"unit and number", [&] { return m.GetSectionUnitNameAndNum(1); }, "Unit 1 1.1"},
      {"unit and number unknown", [&] { return m.GetSectionUnitNameAndNum(99999); }, ""},
      {"section name", [&] { return m.GetSectionName(17); }, "Section 3"},
      {"graph", [&] { return m.GetStringGraphOfCompletedSections(302, 9201); }, "ccg"},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.value(), c.expected) << c.what;

  // A registration later than the first club date starts the member's year.
  Exec("update Person set Registration_Date = '2026-10-01' where Person_ID = 9201");
  // Section 13 of 7 October is the one completion on or after the registration date; 16 and 18 of
  // 16 September no longer count.
  EXPECT_EQ(m.GetCompletedSectionCountThisYear(9201), 1);
  EXPECT_EQ(m.GetCompletedRequiredSectionCountThisYear(9201), 1);
  // The count within a book stays at 1: section 16 of 16 September still counts here, although it
  // precedes the registration date that bounds the two counts above.
  EXPECT_EQ(m.GetCompletedRequiredSectionCountThisYearInBook(9201, 302), 1);
  // With neither a club nor a registration date every completion counts.
  Exec("update Person set Registration_Date = NULL where Person_ID = 9201");
  Exec("delete from Role where Person_ID = 9201");
  // All four completions count now, including 15 from before the club year; without the extra
  // section 18 it is three.
  EXPECT_EQ(m.GetCompletedSectionCountThisYear(9201), 4);
  EXPECT_EQ(m.GetCompletedRequiredSectionCountThisYear(9201), 3);
}

// A section is skipped when it is open and a later one is completed. With 6 done, 3 to 5 are
// reported; with 3 and 4 done nothing lies behind an open section, so the text is empty. The type
// filters the report but not the graph: {6} yields nothing for "Extra", while its graph is still
// "gggc".
TEST_F(SectionProgressTest, GraphAndSkippedSectionsFollowBookOrder) {
  GiveBook(9201, 102);
  struct TCase {
    std::vector<int32_t> done;
    const char* type;
    std::string skipped, graph;
  } cases[] = {
      {{6}, "Required", "skipped: 1,1.2, 3,", "gggc"},
      {{3, 4, 6}, "Required", "skipped: 3,", "ccgc"},
      {{3, 4}, "Required", "", "ccgg"},
      {{3}, "Other", "", "cggg"},
      {{}, "Required", "", "gggg"},
      {{6}, "Extra", "", "gggc"},
  };
  for (const TCase& c : cases) {
    // The cases share one set of rows, so completions of the case before are removed first;
    // otherwise {3, 4} would still show 6 as done.
    for (int32_t id : {3, 4, 5, 6}) Clear(9201, id);
    for (int32_t id : c.done) Complete(9201, id, Day(2026, 10, 7));
    EXPECT_EQ(Main().GetSkippedSections(9201, 102, c.type), c.skipped) << c.graph;
    // The graph takes the book first and the person second, the reverse of GetSkippedSections
    // above. Both are plain integers, so the compiler does not notice a swap.
    EXPECT_EQ(Main().GetStringGraphOfCompletedSections(102, 9201), c.graph);
  }
}

// The estimate divides the completed sections by the weeks from the first completion to the
// current week, both included, and adds the remaining weeks to the club date. Here 6 sections in
// weeks 8 to 10 make 2 a week, and 12 remaining take 6 weeks or 42 days.
TEST_F(SectionProgressTest, EstimateAndPaceOfTheRequiredSections) {
  // Book 137 as a handbook of 18 required sections: 6 done over the weeks
  // of 28 October, 4 and 11 November (weeks 8 to 10), 12 remaining.
  Exec("update Gen_Book set Req_Section_Count = 18 where Book_ID = 137");
  // The member gets the 12 curriculum sections, while the remaining ones are worked out from
  // Req_Section_Count: 18 - 6 = 12, not 12 - 6.
  GiveBook(9201, 137);
  const TDateTime dates[] = {Day(2026, 10, 28), Day(2026, 10, 28), Day(2026, 11, 4),
                             Day(2026, 11, 4),  Day(2026, 11, 11), Day(2026, 11, 11)};
  // Without a completion there is no rate to divide by, and the result is the zero date.
  EXPECT_EQ(Main().GetEstimatedCompletionDate(9201, 137), 0.0) << "nothing completed this club year";
  for (int i = 0; i < 6; ++i) Complete(9201, 1301 + i, dates[i]);
  // The sums below rest on week 10 being current, so the test stops here if the club date is
  // another one.
  ASSERT_EQ(CurrentWeekNumber(), 10);
  EXPECT_EQ(Iso(Main().GetEstimatedCompletionDate(9201, 137)), Iso(Day(2026, 11, 11) + 42));
  // 13 remaining at 2 a week is 6.5 weeks, 11 remaining 5.5: both 6.
  for (int required : {19, 17}) {
    Exec("update Gen_Book set Req_Section_Count = " + std::to_string(required) + " where Book_ID = 137");
    // Halves go to the even neighbour: 6.5 and 5.5 both become 6. Rounding halves up would give 7
    // weeks, or 49 days, for the count of 19.
    EXPECT_EQ(Iso(Main().GetEstimatedCompletionDate(9201, 137)), Iso(Day(2026, 11, 11) + 42)) << required;
  }
  // 12 remaining at 6 over 4 weeks (1.5 a week) is 8 weeks.
  Exec("update Gen_Book set Req_Section_Count = 18 where Book_ID = 137");
  // One week later the span is weeks 8 to 11 with no new completion, so the rate falls and the
  // estimate starts from the new club date.
  SetClubDate(Day(2026, 11, 18));
  EXPECT_EQ(Iso(Main().GetEstimatedCompletionDate(9201, 137)), Iso(Day(2026, 11, 18) + 56));
  // Book 0 gives the zero date without a message box, unlike the unknown book 999 in the next
  // test.
  EXPECT_EQ(Main().GetEstimatedCompletionDate(9201, 0), 0.0);

  // The pace needed: the weeks left are the club's dates after this week.
  Exec("update Gen_Book set Req_Section_Count = 12 where Book_ID = 137");
  const std::vector<int32_t> weeks = IDs(
      "select Week_Number, Session_Date from Club_Session where Club_Year = '2026-2027' and Club_Name = 'Sparks' and IsClubDate = "
      "True order by Session_Date");
  // The number of dates serves as the last week number, which holds because the club's weeks count
  // up from 1 without gaps.
  const int32_t last = static_cast<int32_t>(weeks.size());
  const auto dateOfWeek = [&](int32_t aWeek) {
    return StrToDate(Value("select Session_Date from Club_Session where Club_Name = 'Sparks' and Week_Number = " +
                           std::to_string(aWeek) + " and Club_Year = '2026-2027'"));
  };
  // The pace is the remaining sections over the weeks left, to one decimal with halves to the even
  // digit: 5 / 2 = 2.5, 1 / 3 gives 0.3, 3 / 4 = 0.75 gives 0.8 and 5 / 4 = 1.25 gives 1.2. With
  // no weeks left there is no division, and the 1 remaining section is the result.
  struct TCase {
    int completed, weeksLeft;
    double pace;
  } cases[] = {{7, 2, 2.5}, {11, 3, 0.3}, {11, 0, 1}, {6, 4, 1.5}, {9, 4, 0.8}, {7, 4, 1.2}};
  for (const TCase& c : cases) {
    // A case may complete fewer sections than the one before, as 6 follows 11, so all twelve are
    // cleared first.
    for (int i = 0; i < 12; ++i) Clear(9201, 1301 + i);
    for (int i = 0; i < c.completed; ++i) Complete(9201, 1301 + i, Day(2026, 10, 28));
    // Going back weeksLeft weeks from the last one leaves that many dates after the current week;
    // 0 puts the club on its final date.
    SetClubDate(dateOfWeek(last - c.weeksLeft));
    EXPECT_DOUBLE_EQ(Main().GetSectionsPerWeekNeededToFinish(9201, 137), c.pace) << c.completed;
  }
  // Book 0 gives -1 here, whereas an unknown book gives 0 after an error box.
  EXPECT_DOUBLE_EQ(Main().GetSectionsPerWeekNeededToFinish(9201, 0), -1);
}

TEST_F(SectionProgressTest, AnUnknownBookIsShownAndLoggedAndGivesNothing) {
  ui().Expect(Box::Error("The Handbook with Book_ID of 999 could not be found. FormMain.GetEstimatedCompletionDate "
                         "Aborted."));
  EXPECT_EQ(Main().GetEstimatedCompletionDate(9201, 999), 0.0);
  ui().Expect(Box::Error("The Handbook with Book_ID of 999 could not be found. "
                         "FormMain.GetSectionsPerWeekNeededToFinish Aborted."));
  EXPECT_DOUBLE_EQ(Main().GetSectionsPerWeekNeededToFinish(9201, 999), 0);
  const std::vector<std::string> logged = ErrorLogDescriptions();
  // The index size() - 2 is unsigned and would wrap around with fewer than two entries, so the
  // test must stop before it.
  ASSERT_GE(logged.size(), 2u);
  EXPECT_EQ(logged[logged.size() - 2],
            "FormMain.GetEstimatedCompletionDate: The Handbook with Book_ID of 999 could not be found. "
            "FormMain.GetEstimatedCompletionDate Aborted.");
  EXPECT_EQ(logged.back(),
            "FormMain.GetSectionsPerWeekNeededToFinish: The Handbook with Book_ID of 999 could not be found. "
            "FormMain.GetSectionsPerWeekNeededToFinish Aborted.");
}

// The completion date decides which row is written. The master's own date gets the day's section
// totals with Points left alone; another club date of the member gets totals and points; a date
// without a club meeting or without a row brings a warning and no change.
TEST_F(SectionProgressTest, ACompletionDatesSectionTotalsReachItsSessionRow) {
  Sessions(9201, "Sparks");
  GiveBook(9201, 302, "Jewels");
  const std::string attend = Value("select Attendance_Pts from Gen_Club_Name where Club_Name = 'Sparks' and "
                                   "Club_Year = '2026-2027'");
  // On the master's own date: the day's required totals, written as is.
  Complete(9201, 15, Day(2026, 11, 11));
  Complete(9201, 16, Day(2026, 11, 11));
  // Only section 16 is passed, yet the row shows 100 points and 2 sections: the day's completions
  // are counted afresh, not added one at a time. Points stays 0.
  Main().UpdateCompletedSection(SectionRow(9201, 16).get(), &Row(9201, Day(2026, 11, 11)));
  EXPECT_EQ(SessionColumns(9201, "2026-11-11"), "100,2,0,0,0");
  // A cleared completion recounts the master's date.
  Clear(9201, 16);
  // The cleared section has no date of its own any more, so the master's date is the one
  // recounted, and 15 alone remains with 50 points.
  Main().UpdateCompletedSection(SectionRow(9201, 16).get(), &Row(9201, Day(2026, 11, 11)));
  EXPECT_EQ(SessionColumns(9201, "2026-11-11"), "50,1,0,0,0");

  const std::string before = Rows("select * from Person_Session where Person_ID = 9201 order by Session_Date");
  // A Sunday: Journey meets, Sparks does not.
  Complete(9201, 17, Day(2026, 11, 8));
  ui().Expect(Box::Warning(DateToStr(Day(2026, 11, 8)) +
                           " is NOT A VALID CLUB DATE in the Current or prior Club Years for Sue, therefore section")
                  .Prefix());
  Main().UpdateCompletedSection(SectionRow(9201, 17).get(), &Row(9201, Day(2026, 11, 11)));
  // A Sparks date without the member's row.
  Exec("delete from Person_Session where Person_ID = 9201 and Session_Date = '2026-11-04'");
  // Taken after the deletion and before the call, so the comparison below shows that the call
  // neither creates the missing row nor changes another.
  const std::string without = Rows("select * from Person_Session where Person_ID = 9201 order by Session_Date");
  Complete(9201, 17, Day(2026, 11, 4));
  ui().Expect(Box::Warning("This section has a Completion Date of " + DateToStr(Day(2026, 11, 4)) +
                           ". However, this is not a valid club date for a member of the Sparks club.")
                  .Prefix());
  Main().UpdateCompletedSection(SectionRow(9201, 17).get(), &Row(9201, Day(2026, 11, 11)));
  EXPECT_EQ(Rows("select * from Person_Session where Person_ID = 9201 order by Session_Date"), without);
  // The first snapshot still held the row of 4 November, so the two must differ if the deletion
  // took effect.
  EXPECT_NE(before, without);
  // A Sparks date with a row: its totals and its points.
  Complete(9201, 17, Day(2026, 10, 28));
  Main().UpdateCompletedSection(SectionRow(9201, 17).get(), &Row(9201, Day(2026, 11, 11)));
  // One section of 50 points also brings in the club's attendance value, although the test never
  // set Attend.
  EXPECT_EQ(SessionColumns(9201, "2026-10-28"), "50,1,0,0," + std::to_string(std::stoi(attend) + 50));
  // An extra section of that date goes to the extra columns.
  Exec("update Section set Required = 'No' where Person_ID = 9201 and Section_ID = 18");
  Complete(9201, 18, Day(2026, 10, 28));
  Main().UpdateCompletedSection(SectionRow(9201, 18).get(), &Row(9201, Day(2026, 11, 11)));
  // The required columns keep 50 and 1, so the second call does not count section 17 twice; the
  // points rise by the 50 of section 18.
  EXPECT_EQ(SessionColumns(9201, "2026-10-28"), "50,1,50,1," + std::to_string(std::stoi(attend) + 100));
}

TEST_F(SectionProgressTest, SessionSectionValuesAddToTheRowAndItsPoints) {
  Sessions(9201, "Sparks");
  const int32_t session = std::stoi(
      Value("select Session_ID from Person_Session where Person_ID = 9201 and Session_Date = '2026-10-21'"));
  const int attend = std::stoi(Value("select Attendance_Pts from Gen_Club_Name where Club_Name = 'Sparks' and "
                                     "Club_Year = '2026-2027'"));
  Main().UpdateSessionSectionValues(9201, session, 30, 1, Day(2026, 10, 21), "Required");
  Main().UpdateSessionSectionValues(9201, session, 20, 1, Day(2026, 10, 21), "Required");
  Main().UpdateSessionSectionValues(9201, session, 10, 1, Day(2026, 10, 21), "Extra");
  // The required calls add up to 30 + 20 = 50 with a count of 2, and the extra one gives 10 and 1.
  // Attendance enters the points once despite three calls: attend + 50 + 10.
  EXPECT_EQ(SessionColumns(9201, "2026-10-21"), "50,2,10,1," + std::to_string(attend + 60));
  // A missing row changes nothing.
  const std::string all = Rows("select * from Person_Session order by Person_ID, Session_Date");
  Main().UpdateSessionSectionValues(9201, 999999, 30, 1, Day(2026, 10, 21), "Required");
  EXPECT_EQ(Rows("select * from Person_Session order by Person_ID, Session_Date"), all);

  // The twin of the check-in's routine adds one section on its new date.
  GiveBook(9201, 302, "Jewels");
  Complete(9201, 15, Day(2026, 10, 14));
  // UpdateCompletedSectionDate compares this earlier date with the section's current one. They
  // differ, so the row of 14 October gains one section; below they are equal and a second call
  // adds nothing.
  Main().aSectionCompletedDate_BeforePost = Day(2026, 10, 7);
  Main().UpdateCompletedSectionDate(SectionRow(9201, 15).get(), &Row(9201, Day(2026, 11, 11)));
  EXPECT_EQ(SessionColumns(9201, "2026-10-14"), "50,1,0,0," + std::to_string(attend + 50));
  Main().aSectionCompletedDate_BeforePost = Day(2026, 10, 14);
  Main().UpdateCompletedSectionDate(SectionRow(9201, 15).get(), &Row(9201, Day(2026, 11, 11)));
  EXPECT_EQ(SessionColumns(9201, "2026-10-14"), "50,1,0,0," + std::to_string(attend + 50)) << "the date is unchanged";
}

// Curriculum edits overwrite the copied columns of both members' rows but keep Completed and
// Completed_Date, which belong to the member.
TEST_F(SectionProgressTest, CurriculumChangesReachEveryMembersCopy) {
  Member(9202, "Tom", "Sparks");
  GiveBook(9201, 302, "Jewels");
  GiveBook(9202, 302, "Jewels");
  const char* copy =
      "select Person_ID, Book_ID, Unit_Order, Section_Order, Section_Name, Section_Points, Required, Group_Name, "
      "Completed, Completed_Date, Created_By, Modified_By from Section where Section_ID = 17 order by Person_ID";
  EXPECT_EQ(Rows(copy), "9201,302,2,3,Section 3,50,Yes,Unit 2,No,,100,100|9202,302,2,3,Section 3,50,Yes,Unit 2,No,,100,100");

  Sessions(9201, "Sparks");
  Complete(9201, 17, Day(2026, 10, 7));
  // Taken after the completion, so the later comparison shows that raising the section from 50 to
  // 70 points leaves the session rows as they were.
  const std::string sessions = Rows("select * from Person_Session order by Person_ID, Session_Date");
  Exec("update Gen_Section set Section_Name = 'Renamed', Unit_Order = 5, Section_Order = 9, Section_Points = 70, "
       "Required = 'No', Group_Name = 'Unit 9' where Section_ID = 17");
  Main().UpdateMemberSection(17);
  EXPECT_EQ(Rows(copy), "9201,302,5,9,Renamed,70,No,Unit 9,Yes," + DateToStr(Day(2026, 10, 7)) +
                            ",100,100|9202,302,5,9,Renamed,70,No,Unit 9,No,,100,100");
  EXPECT_EQ(Rows("select * from Person_Session order by Person_ID, Session_Date"), sessions);
  ui().Expect(Box::Warning("The UpdateMemberSection procedure using DM1.tblGen_Section was unable to locate a record "
                           "with Section_ID: 999"));
  Main().UpdateMemberSection(999);
  EXPECT_EQ(ErrorLogDescriptions().back(), "FormMain.UpdateMemberSection.DM1.tblGen_Section was unable to locate "
                                           "Section_ID: 999");

  // Only the open required sections get the date.
  Complete(9201, 15, Day(2026, 9, 16));
  Main().SetRequiredSectionsAsComplete(9201, 302, Day(2026, 11, 11));
  const auto on = [](int m, int d) { return DateToStr(Day(2026, m, d)); };
  // Sections 16 and 18 were open and required and get 11 November; 15 and 17 were already
  // completed and keep their own dates.
  EXPECT_EQ(Rows("select Section_ID, Completed, Completed_Date from Section where Person_ID = 9201 order by "
                 "Section_ID"),
            "15,Yes," + on(9, 16) + "|16,Yes," + on(11, 11) + "|17,Yes," + on(10, 7) + "|18,Yes," + on(11, 11));
  EXPECT_EQ(Rows("select Section_ID, Completed from Section where Person_ID = 9202 and Completed = 'Yes'"), "");
  Main().SetNewSectionAsCompleted(9202, 302, 16, Day(2026, 11, 4));
  EXPECT_EQ(Rows("select Section_ID, Completed, Completed_Date from Section where Person_ID = 9202 and Completed = "
                 "'Yes'"),
            "16,Yes," + on(11, 4));

  // No person is passed: the copies of section 15 go for Sue and Tom alike, while both copies of
  // 16 stay.
  Main().DeleteMemberSection(15);
  EXPECT_EQ(Count("Section where Section_ID = 15"), 0);
  EXPECT_EQ(Count("Section where Section_ID = 16"), 2);
}

// Unit name and number are not copied into the member's row; the table fills them through the
// registered main window when it reads a record.
TEST_F(SectionProgressTest, TheSharedSectionTableShowsUnitAndNumber) {
  GiveBook(9201, 101);
  ksdb::TKSDBTable& t = *Dm1().tblSection;
  // The table is shared and may already be open; reopening it makes it read the rows GiveBook has
  // just added.
  if (t.Active()) t.Close();
  t.Open();
  ASSERT_TRUE(t.Locate("Person_ID;Book_ID;Section_ID", VarArrayOf({9201, 101, 1}), {}));
  EXPECT_EQ(t.FieldByName("vUnit_Name")->AsString(), "Unit 1");
  EXPECT_EQ(t.FieldByName("vSection_Num")->AsString(), "1.1");
  // Without a main window the fields stay empty.
  RegisterMainWindowServices(nullptr);
  // The fields have to be worked out again without the main window, so the table is reopened
  // before the record is looked up.
  t.Close();
  t.Open();
  ASSERT_TRUE(t.Locate("Person_ID;Book_ID;Section_ID", VarArrayOf({9201, 101, 1}), {}));
  EXPECT_EQ(t.FieldByName("vUnit_Name")->AsString(), "");
  // Puts the main window back so that whatever uses the services after this point finds them
  // again.
  RegisterMainWindowServices(&Main());
  t.Close();
}

}  // namespace
}  // namespace kstest::foundation
