// The section award engine over the starting folder's award rules: the
// awards of a section, of a completed group (with the Wing Badge of set
// "Jewels"), the accumulated section awards, what a cleared completion
// takes back, the received state and the stock, the award message dialog
// and the candidate table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/foundation/award_message_dialog.h"
#include "app/foundation/form_manager.h"
#include "app/main/section_awards.h"
#include "engine/access/session.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/main/section_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// A completion date: the n-th Wednesday after 9 September 2026.
TDateTime On(int n) { return Day(2026, 9, 9) + 7 * n; }

// Runs the award engine for one member and section at a time. Mark and Unmark first change the
// stored completion and then call Run, because the engine is to judge the state in the tables;
// Awards and Stock read back what it left there.
class SectionAwardsTest : public SectionTest {
 protected:
  // The base fixture comes first, since the statements need its database. Awards then count as
  // received and stock stays untouched unless a test changes the option. The candidate table has
  // to exist before the first run of the engine.
  void SetUp() override {
    SectionTest::SetUp();
    SetIsPrimaryDatabase(true);
    Exec("update \"Option\" set Award_Received = 'Yes', Inventory_Reduction_Enabled = False");
    Main().CreateMemTableAward();
  }
  // The group name is read from the member's own Section row, so the member must have been given
  // the book first. A test that renames a group there therefore changes what the engine is asked
  // for.
  void Run(int32_t aPerson, int32_t aBook, int32_t aSection, TDateTime aDate, const std::string& aSet,
           bool aDialog = false, bool aHistory = false) {
    const std::string group = Value("select Group_Name from Section where Person_ID = " + std::to_string(aPerson) +
                                    " and Section_ID = " + std::to_string(aSection));
    Main().UpdateSectionAwards(aBook, aSection, aPerson, aDate, aSet, group, aDialog, aHistory);
  }
  // Complete alone stores a completion without any award. The tests use that to prepare earlier
  // sections, and Mark when the engine should react as well.
  void Mark(int32_t aPerson, int32_t aBook, int32_t aSection, TDateTime aDate, const std::string& aSet,
            bool aDialog = false, bool aHistory = false) {
    Complete(aPerson, aSection, aDate);
    Run(aPerson, aBook, aSection, aDate, aSet, aDialog, aHistory);
  }
  // The date 0 tells the engine that the completion was cleared, which turns the run from giving
  // awards to taking them back.
  void Unmark(int32_t aPerson, int32_t aBook, int32_t aSection, const std::string& aSet) {
    Clear(aPerson, aSection);
    Run(aPerson, aBook, aSection, 0, aSet);
  }
  // Section, source, info and item of the member's awards, oldest first.
  std::string Awards(int32_t aPerson) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select Award_ID, Section_ID, Award_Source, Award_Info, Item_Number from Award where Person_ID = " +
             std::to_string(aPerson) + " order by Award_ID");
    q.Open();
    std::string out;
    for (q.First(); !q.Eof(); q.Next()) {
      if (!out.empty()) out += "|";
      // The loop starts at field 1, as Award_ID is selected only for the ordering. Columns are
      // joined by commas and rows by a bar, so a Bronze award reads "27,Section,Section 1,KA5021",
      // and an empty column leaves nothing between its commas.
      for (int i = 1; i < q.Fields().Count(); ++i) out += (i > 1 ? "," : "") + q.Fields().Fields(i)->AsString();
    }
    return out;
  }
  // The item must have an Inventory row, because stoi throws on an empty text.
  int Stock(const std::string& aItem) {
    return std::stoi(Value("select qty_in_stock from Inventory where Item_Number = '" + aItem + "'"));
  }
};

TEST_F(SectionAwardsTest, ScenariosOverTheSampleCurriculum) {
  // The held awards are checked between before and action, so a scenario with a wrong starting
  // point fails there and not in its result.
  struct TScenario {
    const char* name;
    const char* club;
    int32_t book;
    const char* set;
    std::function<void(int32_t)> before;
    std::string held;
    std::function<void(int32_t)> action;
    std::string after;
  };
  const auto none = [](int32_t) {};
  // Section 22 of handbook 402 marked by the bulk utility, 21 done before.
  const auto bulkMark22 = [&](int32_t p) {
    Complete(p, 21, On(1));
    // The flag is on only around the one run. Left on, it would change the count awards of the
    // scenarios that follow.
    Main().CheckAllHandbooksForAwardsIsRunning = true;
    Mark(p, 402, 22, On(2), "Standard");
    Main().CheckAllHandbooksForAwardsIsRunning = false;
  };
  // The scenarios share one database and run in this order. A change to the curriculum or the
  // option stays in force for the later ones unless the scenario undoes it.
  const std::vector<TScenario> scenarios = {
      {"the Bronze section gives only its first award", "Trek", 502, "Standard", none, "",
       [&](int32_t p) { Mark(p, 502, 27, On(4), "Standard"); }, "27,Section,Section 1,KA5021"},
      {"the last open section of a unit gives the unit's award", "Journey", 602, "Standard",
       [&](int32_t p) { Complete(p, 33, On(6)); }, "",
       [&](int32_t p) {
         // Section 34 is marked last but dated On(5), 14 October, while section 33 carries On(6),
         // 21 October. The unit's award takes the later date of the two, although its Section_ID
         // is that of the section just marked.
         Mark(p, 602, 34, On(5), "Standard");
         EXPECT_EQ(Value("select Date_Earned from Award where Person_ID = " + std::to_string(p)), DateToStr(On(6)));
       },
       "34,Section Group,Unit 1,KA602U1"},
      {"a section of a completed unit again gives nothing new", "Journey", 602, "Standard",
       [&](int32_t p) {
         // Here the unit's award is already earned through Mark. Marking section 33 again with a
         // new date must neither add a second award nor move the first from section 34.
         Complete(p, 33, On(6));
         Mark(p, 602, 34, On(5), "Standard");
       },
       "34,Section Group,Unit 1,KA602U1", [&](int32_t p) { Mark(p, 602, 33, On(7), "Standard"); },
       "34,Section Group,Unit 1,KA602U1"},
      {"a jewel group gives the Wing Badge once", "Sparks", 302, "Jewels",
       [&](int32_t p) { Mark(p, 302, 15, On(1), "Jewels"); }, "",
       [&](int32_t p) {
         // Section 15 alone gave nothing. Section 16 brings its own award, completes Unit 1 and so
         // brings that unit's award and the badge. Section 17 adds nothing, and 18 completes Unit
         // 2, whose award comes without a second badge.
         Mark(p, 302, 16, On(2), "Jewels");
         Mark(p, 302, 17, On(3), "Jewels");
         Mark(p, 302, 18, On(4), "Jewels");
       },
       "16,Section,Section 2,KA3021|16,Section Group,Unit 1,83085|16,Section Group,Unit 1,KA302WB|"
       "18,Section Group,Unit 2,83077"},
      {"the Wing Badge row gives the badge to a member without it", "Sparks", 302, "Jewels",
       [&](int32_t p) {
         // Without this rule Unit 2 has no award of its own left, so the badge is the only thing
         // its completion can bring.
         Exec("delete from Gen_Section_Group_Award where Item_Number = '83077'");
         Complete(p, 17, On(1));
       },
       "", [&](int32_t p) { Mark(p, 302, 18, On(2), "Jewels"); }, "18,Section Group,Unit 2,KA302WB"},
      {"and nothing to a member who holds it", "Sparks", 302, "Jewels",
       [&](int32_t p) {
         // The rule for 83077 is still missing from the scenario before, which is why completing
         // Unit 2 brings nothing at all here. The badge is entered without a section or info,
         // hence the empty columns in ",Other,,KA302WB".
         Exec("insert into Award (Person_ID, Book_ID, Item_Number, Award_Name, Award_Source) values (" +
              std::to_string(p) + ", 302, 'KA302WB', 'Sparks Wing Badge', 'Other')");
         Complete(p, 17, On(1));
       },
       ",Other,,KA302WB", [&](int32_t p) { Mark(p, 302, 18, On(2), "Jewels"); }, ",Other,,KA302WB"},
      {"book 137 earns its 10-section award at 8 counting sections", "T&T", 137, "Standard",
       [&](int32_t p) {
         // The seven sections are stored without running the engine, so no smaller count award is
         // held. The eighth then gives just the 10-section award, not the 4- and 8-section awards
         // as well.
         for (int i = 1; i <= 7; ++i) Complete(p, 1300 + i, On(i));
       },
       "", [&](int32_t p) { Mark(p, 137, 1308, On(8), "Standard"); },
       "1308,Section Group,Unit 2,KA137U2|1308,Section Group,10 sections,KA137S10"},
      {"a section that does not count is not counted", "T&T", 137, "Standard",
       [&](int32_t p) {
         // Eight sections are done but only seven count, one short of what the 10-section award
         // takes in this book. Unit 2 is complete all the same and still gives its award.
         Exec("update Gen_Section set Counts_In_Accum_Award = False where Section_ID = 1301");
         for (int i = 1; i <= 7; ++i) Complete(p, 1300 + i, On(i));
       },
       "",
       [&](int32_t p) {
         Mark(p, 137, 1308, On(8), "Standard");
         // Later scenarios count on section 1301 again, so the curriculum is put back.
         Exec("update Gen_Section set Counts_In_Accum_Award = True where Section_ID = 1301");
       },
       "1308,Section Group,Unit 2,KA137U2"},
      {"handbook 402 earns its 2-section award at 2", "T&T", 402, "Standard",
       [&](int32_t p) { Complete(p, 21, On(1)); }, "", [&](int32_t p) { Mark(p, 402, 22, On(2), "Standard"); },
       "22,Section,Section 2,KA4021|22,Section Group,Unit 1,KA402U1|22,Section Group,2 sections,KA402S2"},
      {"and its 4-section award at 4", "T&T", 402, "Standard",
       [&](int32_t p) {
         // Four completed sections reach the 4-section award. The 2-section award that was passed
         // on the way is not made up for in this run.
         for (int id : {21, 22, 23}) Complete(p, id, On(id));
       },
       "", [&](int32_t p) { Mark(p, 402, 24, On(24), "Standard"); },
       "24,Section Group,Unit 2,KA402U2|24,Section Group,4 sections,KA402S4"},
      {"the bulk utility raises every book: 402's 4-section award at 2", "T&T", 402, "Standard",
       [&](int32_t) { Exec("update \"Option\" set Award_Received = 'No'"); }, "",
       [&](int32_t p) {
         // The option was set to 'No' beforehand, yet the awards of a bulk run are stored as
         // received on the completion date. KA4021, which an ordinary mark of section 22 gives,
         // does not come in this run.
         bulkMark22(p);
         EXPECT_EQ(Rows("select Date_Earned, Award_Received, Date_Received from Award where Item_Number = 'KA402S4' "
                        "and Person_ID = " + std::to_string(p)),
                   DateToStr(On(2)) + ",Yes," + DateToStr(On(2)));
       },
       "22,Section Group,Unit 1,KA402U1|22,Section Group,4 sections,KA402S4"},
      {"the bulk utility collects a candidate once", "T&T", 402, "Standard",
       [&](int32_t) {
         // Item KA402S4 can now be reached twice, as an award of Unit 1 and as the 4-section
         // award, and the section is called '4 sections' too. It must come out once, under Unit 1.
         // The changes are not undone, and no later scenario in this list uses book 402.
         Exec("update Gen_Section set Section_Name = '4 sections' where Section_ID = 22");
         Exec("update Section set Section_Name = '4 sections' where Section_ID = 22");
         Exec("insert into Gen_Section_Group_Award (Book_ID, Award_Set, Group_Name, Item_Number, Award_Name) values "
              "(402, 'Standard', 'Unit 1', 'KA402S4', 'T&T 4 Section Award')");
       },
       "", bulkMark22, "22,Section Group,Unit 1,KA402S4|22,Section Group,Unit 1,KA402U1"},
      {"clearing a completion takes the section's and the group's awards, not the book's", "Trek", 502, "Standard",
       [&](int32_t p) {
         // The row inserted below names the same member, book and section as the Bronze award.
         // Only its source 'Book' sets it apart, so that is what must keep it from being taken
         // back.
         Mark(p, 502, 27, On(1), "Standard");
         Mark(p, 502, 28, On(2), "Standard");
         Exec("insert into Award (Person_ID, Book_ID, Section_ID, Item_Number, Award_Name, Award_Source) values (" +
              std::to_string(p) + ", 502, 27, 'KS0502', 'Trek Handbook 1', 'Book')");
       },
       "27,Section,Section 1,KA5021|28,Section Group,Unit 1,KA502U1|27,Book,,KS0502",
       [&](int32_t p) {
         // Clearing section 27 also removes the unit's award, even though that row carries section
         // 28, because the unit is no longer complete. Each deleted award leaves a line in the
         // deletion log.
         Unmark(p, 502, 27, "Standard");
         EXPECT_EQ(Rows("select TableName, Primary_Key_Fields, Description from Deletion_Log order by "
                        "Description"),
                   "Award,Award_ID,Bronze|Award,Award_ID,Trek Unit 1 Emblem");
       },
       "27,Book,,KS0502"},
      {"clearing a section of book 137 takes only the latest count award, when too many", "T&T", 137, "Standard",
       [&](int32_t p) {
         // Marked one at a time, the count awards come at 2, 6 and 8 sections, which is two ahead
         // of the 4, 8 and 10 in their names.
         for (int i = 1; i <= 8; ++i) Mark(p, 137, 1300 + i, On(i), "Standard");
       },
       "1302,Section Group,4 sections,KA137S4|1304,Section Group,Unit 1,KA137U1|"
       "1306,Section Group,8 sections,KA137S8|1308,Section Group,Unit 2,KA137U2|"
       "1308,Section Group,10 sections,KA137S10",
       [&](int32_t p) {
         // Two cleared sections leave six, and six still earn the 8-section award in this book. Of
         // the count awards only KA137S10 is therefore too many.
         Unmark(p, 137, 1308, "Standard");
         Unmark(p, 137, 1307, "Standard");
       },
       "1302,Section Group,4 sections,KA137S4|1304,Section Group,Unit 1,KA137U1|"
       "1306,Section Group,8 sections,KA137S8|1308,Section Group,Unit 2,KA137U2"},
      {"a section the curriculum lacks gives nothing", "T&T", 137, "Standard",
       [&](int32_t p) {
         // Seven sections are done, so an unknown section counted as the eighth would bring the
         // 10-section award. The engine is called directly because the member has no Section row
         // from which Run could read a group.
         for (int i = 1; i <= 7; ++i) Complete(p, 1300 + i, On(i));
       },
       "", [&](int32_t p) { Main().UpdateSectionAwards(137, 99999, p, On(8), "Standard", "", false, false); }, ""},
  };
  // Each scenario gets a new member, so awards from one cannot show up in another.
  int32_t person = 9300;
  for (const TScenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    // The log is read without a filter on the member, so entries of earlier scenarios have to go.
    Exec("delete from Deletion_Log");
    Member(++person, "Ann", s.club);
    GiveBook(person, s.book, s.set);
    s.before(person);
    EXPECT_EQ(Awards(person), s.held) << "before";
    s.action(person);
    EXPECT_EQ(Awards(person), s.after) << "after";
    // These runs show no dialog, and it is the dialog request that empties the list, so it is
    // emptied by hand before the next member.
    Main().aListOfNewAwardIDs.Clear();
  }
}

// Clearing the section just completed leaves the member holding as many
// count awards as before, in a raised book and in a plain one alike.
TEST_F(SectionAwardsTest, AClearedSectionTakesBackTheCountAwardItGave) {
  struct TCase {
    const char* name;
    int32_t book;
    std::vector<int32_t> before;
    int32_t last;
  };
  // Book 402 goes from three sections to four and so earns its 4-section award. In book 137
  // section 1301 does not count: the six sections before make five, the last one makes six, and
  // six earn the 8-section award.
  const std::vector<TCase> cases = {
      {"handbook 402: the 4-section award", 402, {21, 22, 23}, 24},
      {"book 137 with a required section that does not count: the 8-section award", 137,
       {1301, 1302, 1303, 1304, 1305, 1306}, 1307},
  };
  Exec("update Gen_Section set Counts_In_Accum_Award = False where Section_ID = 1301");
  int32_t person = 9400;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Member(++person, "Ann", "T&T");
    GiveBook(person, c.book);
    int n = 0;
    for (int32_t section : c.before) Mark(person, c.book, section, On(++n), "Standard");
    // The text serves as table and condition for Count. '%sections%' matches "4 sections" but
    // neither "Section 1" nor "Unit 1", so only count awards are counted.
    const std::string countAwards =
        "Award where Person_ID = " + std::to_string(person) + " and Award_Info like '%sections%'";
    // Earlier marks have already earned a count award, so the check is on the difference and not
    // on a fixed number.
    const int held = Count(countAwards);
    Mark(person, c.book, c.last, On(++n), "Standard");
    EXPECT_EQ(Count(countAwards), held + 1) << "earned";
    Unmark(person, c.book, c.last, "Standard");
    EXPECT_EQ(Count(countAwards), held) << "taken back";
    Main().aListOfNewAwardIDs.Clear();
  }
}

TEST_F(SectionAwardsTest, AnAwardRowCarriesItsSectionAndTheLogMemoSaysSo) {
  Member(9301, "Ann", "Trek");
  GiveBook(9301, 502);
  Mark(9301, 502, 27, On(4), "Standard");
  // The query has no condition, so it also proves that the run added exactly one row.
  // AdjustInventory is False because SetUp switched the stock reduction off.
  EXPECT_EQ(Rows("select Person_ID, Book_ID, Section_ID, Award_Source, Award_Info, Award_Name, Item_Number, "
                 "Club_Year, Award_Received, Note, AdjustInventory, Created_By from Award"),
            "9301,502,27,Section,Section 1,Bronze,KA5021,2026-2027,Yes,Completed Section 1 in Trek Handbook 1,False,100");
  EXPECT_EQ(Main().FLogMemoLines.back(), "Tester, Ann earned Section 1 Bronze on " + DateToStr(On(4)));
}

TEST_F(SectionAwardsTest, ALongSectionOrGroupNameIsAwardedOnceAndTakenBack) {
  // The name has 31 characters, and Award_Info keeps the first 25, "The Very Long Name Of Sec".
  // The search for an existing award has to allow for the cut, or the second mark would find none
  // and add a duplicate.
  Exec("update Gen_Section set Section_Name = 'The Very Long Name Of Section 1' where Section_ID = 27");
  Member(9301, "Ann", "Trek");
  GiveBook(9301, 502);
  Mark(9301, 502, 27, On(1), "Standard");
  Mark(9301, 502, 27, On(2), "Standard");
  EXPECT_EQ(Awards(9301), "27,Section,The Very Long Name Of Sec,KA5021");
  // A group name as long: its award is found again, and taken back.
  Exec("update Section set Group_Name = 'The Very Long Name Of Unit One' where Person_ID = 9301 and Section_ID in "
       "(27, 28)");
  // The rule is found by its group name, so it must be renamed together with the member's own
  // sections.
  Exec("update Gen_Section_Group_Award set Group_Name = 'The Very Long Name Of Unit One' where Book_ID = 502 and "
       "Group_Name = 'Unit 1'");
  Mark(9301, 502, 28, On(3), "Standard");
  Mark(9301, 502, 28, On(3), "Standard");
  EXPECT_EQ(Awards(9301),
            "27,Section,The Very Long Name Of Sec,KA5021|28,Section Group,The Very Long Name Of Uni,KA502U1");
  // Both awards go, which shows that the shortened section name and the shortened group name are
  // each matched when awards are taken back.
  Unmark(9301, 502, 27, "Standard");
  EXPECT_EQ(Awards(9301), "");
}

TEST_F(SectionAwardsTest, ReceivedStateFollowsTheOptionOrTheCubbiesDefault) {
  Member(9301, "Ann", "Trek");
  Member(9302, "Cal", "Cubbies");
  GiveBook(9301, 502);
  GiveBook(9302, 202);
  Exec("update \"Option\" set Award_Received = 'No'");
  Mark(9301, 502, 27, On(1), "Standard");
  EXPECT_EQ(Rows("select Award_Received, Date_Received from Award where Person_ID = 9301"), "No,");
  // For a Cubbies member this switch decides in place of the option: the option still says 'No'
  // here, and the award is stored as received on its completion date.
  Main().CubbiesDefaultReceived = true;
  Mark(9302, 202, 10, On(2), "Standard");
  EXPECT_EQ(Rows("select Award_Received, Date_Received from Award where Person_ID = 9302"), "Yes," + DateToStr(On(2)));
  // Now the other way round: the option says 'Yes', the switch is off, and the award is not
  // received.
  Main().CubbiesDefaultReceived = false;
  Exec("update \"Option\" set Award_Received = 'Yes'");
  // The earlier award has to go, since a section that already has its award gives no new one.
  Exec("delete from Award");
  Mark(9302, 202, 10, On(3), "Standard");
  EXPECT_EQ(Rows("select Award_Received, Date_Received from Award where Person_ID = 9302"), "No,");
}

TEST_F(SectionAwardsTest, AnAwardTakesItsItemFromStockAndAClearedOneGivesItBack) {
  Member(9301, "Ann", "Trek");
  GiveBook(9301, 502);
  Exec("update \"Option\" set Inventory_Reduction_Enabled = True");
  // The last argument is history mode: the award is recorded but nothing leaves the stock.
  // AdjustInventory False on the row remembers this, so clearing it adds nothing back and the
  // stock stays at 10 instead of rising to 11.
  Mark(9301, 502, 27, On(1), "Standard", false, true);
  EXPECT_EQ(Stock("KA5021"), 10) << "history mode";
  EXPECT_EQ(Value("select AdjustInventory from Award where Item_Number = 'KA5021'"), "False");
  Unmark(9301, 502, 27, "Standard");
  EXPECT_EQ(Stock("KA5021"), 10);

  // Outside history mode the section's award and the unit's award each take one of their item,
  // from 10 to 9, and both rows are flagged for the return.
  Mark(9301, 502, 27, On(1), "Standard");
  Mark(9301, 502, 28, On(2), "Standard");
  EXPECT_EQ(Stock("KA5021"), 9);
  EXPECT_EQ(Stock("KA502U1"), 9);
  EXPECT_EQ(Count("Award where AdjustInventory = True"), 2);
  Unmark(9301, 502, 27, "Standard");
  EXPECT_EQ(Stock("KA5021"), 10);
  EXPECT_EQ(Stock("KA502U1"), 10);
  EXPECT_EQ(Count("Award"), 0);

  // An item that is gone cannot be put back: the warning, and the award
  // still goes.
  Mark(9301, 502, 27, On(1), "Standard");
  // The item goes only after the award has been given, so the failure comes at the return and not
  // at the award.
  Exec("delete from Inventory where Item_Number = 'KA5021'");
  ui().Expect(Box::Warning("The system was unable to add this Section-related award item back into the Inventory count"));
  Unmark(9301, 502, 27, "Standard");
  EXPECT_EQ(Count("Award"), 0);
}

TEST_F(SectionAwardsTest, AFailedInsertIsALogLineAndTheNextCandidateStillComes) {
  Member(9301, "Ann", "Trek");
  GiveBook(9301, 502);
  Exec("update \"Option\" set Inventory_Reduction_Enabled = True");
  {
    // Another copy of the program holds the table: nothing can be added.
    TOtherCopy other(DataFolder(), "Award");
    // The session's lock settings are kept and put back afterwards. With one retry and a short
    // wait the blocked insert gives up quickly.
    ksdb::TKSDBSession& session = *Dm0().KSDBDatabase1->Session();
    const uint8_t retries = session.LockRetryCount();
    const uint16_t wait = session.LockWaitTime();
    session.SetLockRetryCount(1);
    session.SetLockWaitTime(10);
    // An ASSERT, because without the lock the insert would succeed and the checks that follow
    // would mean nothing.
    ASSERT_TRUE(other.Table.LockTable());
    Mark(9301, 502, 27, On(1), "Standard");
    // The lock is released explicitly so that the table can be written again in the second half of
    // the test.
    other.Table.UnlockTable();
    session.SetLockRetryCount(retries);
    session.SetLockWaitTime(wait);
  }
  EXPECT_EQ(Main().FLogMemoLines.back(),
            ">>> Unable to create record: Tester, Ann earned Section 1 Bronze on " + DateToStr(On(1)));
  EXPECT_EQ(Count("Award"), 0);
  // The stock must not drop for an award that was never stored, and its ID must not reach the list
  // of new awards either.
  EXPECT_EQ(Stock("KA5021"), 10);
  EXPECT_EQ(Main().aListOfNewAwardIDs.Count(), 0);

  // A candidate that cannot be posted (an award without a name) does not
  // stop the next one.
  Clear(9301, 27);
  // The first candidate now has no name and fails, while the second has a name, Silver, and gets
  // an item that is in stock. One award and a stock of 9 show that only the second went through.
  Exec("update Gen_Section set Award_1 = '', Award_2_Item_Number = 'KA5021' where Section_ID = 27");
  Mark(9301, 502, 27, On(2), "Standard");
  EXPECT_EQ(Awards(9301), "27,Section,Section 1,KA5021");
  EXPECT_EQ(Value("select Award_Name from Award"), "Silver");
  EXPECT_EQ(Stock("KA5021"), 9);
}

// The award message dialog as the club programme will register it.
class TStandInAwardMessage : public TForm, public IAwardMessageDialog {
 public:
  explicit TStandInAwardMessage(TComponent* Owner) : TForm(Owner) {
    // With caFree the form frees itself once it is closed, so a test must copy what it needs while
    // the dialog is still open.
    OnClose = [](TPersistent*, TCloseAction& Action) { Action = TCloseAction::caFree; };
  }
  void SetDefaultDateReceived(TDateTime aDate) override { Date = aDate; }
  void SetBase_Club(const std::string& aBaseClub) override { BaseClub = aBaseClub; }
  void SetFormAward_Set(const std::string& aAwardSet) override { AwardSet = aAwardSet; }
  void SetFormBook_ID(int32_t aBook_ID) override { Book = aBook_ID; }
  void SetFormPerson_ID(int32_t aPerson_ID) override { Person = aPerson_ID; }
  void SetFormSection_ID(int32_t aSection_ID) override { Section = aSection_ID; }
  // The setters only store what they are given, so the test can compare the whole hand-over as one
  // line of text.
  TDateTime Date = 0;
  std::string BaseClub, AwardSet;
  int32_t Book = 0, Person = 0, Section = 0;
};

TEST_F(SectionAwardsTest, TheAwardMessageShowsTheNewAwardsOnce) {
  Member(9301, "Ann", "T&T");
  Member(9302, "Cal", "Cubbies");
  GiveBook(9301, 402);
  GiveBook(9302, 202);
  Complete(9301, 21, On(1));
  // Not registered: the awards stand, the list is emptied, nothing shows.
  Mark(9301, 402, 22, On(2), "Standard", true);
  // Section 22 gives three awards at once: its own, that of Unit 1 and the one for two sections.
  EXPECT_EQ(Count("Award where Person_ID = 9301"), 3);
  EXPECT_EQ(Main().aListOfNewAwardIDs.Count(), 0);

  TFormManager::RegisterDialogClass(AwardMessageDialogClass,
                                    [](TComponent* Owner) -> TForm* { return new TStandInAwardMessage(Owner); });
  // Section 23 is stored without a run, so the mark of 24 finds four sections done and brings two
  // awards: that of Unit 2 and the one for four sections.
  Complete(9301, 23, On(3));
  std::string seen;
  int shown = 0;
  // The values are collected inside the callback because the new IDs are still in the list at that
  // moment. By the time Mark returns, the list is empty.
  ui().ExpectModal<TStandInAwardMessage>([&](TStandInAwardMessage& d, TUiDriver&) {
    ++shown;
    seen = Iso(d.Date) + " " + d.BaseClub + " " + d.AwardSet + " " + std::to_string(d.Book) + " " +
           std::to_string(d.Person) + " " + std::to_string(d.Section) + " " +
           Main().aListOfNewAwardIDs.CommaText();
    d.SetModalResult(mrOk);
  });
  Mark(9301, 402, 24, On(4), "Standard", true);
  EXPECT_EQ(shown, 1);
  // Rows puts a bar between the records. With the bars turned into commas the text can be compared
  // with the list's CommaText, and the single comma checked next stands for two IDs.
  std::string ids = Rows("select Award_ID from Award where Person_ID = 9301 and Section_ID = 24 order by Award_ID");
  std::replace(ids.begin(), ids.end(), '|', ',');
  EXPECT_EQ(std::count(ids.begin(), ids.end(), ','), 1) << ids;
  // The dialog is given the base club "Truth & Training", not the member's club name "T&T".
  EXPECT_EQ(seen, Iso(On(4)) + " Truth & Training Standard 402 9301 24 " + ids);
  EXPECT_EQ(Main().aListOfNewAwardIDs.Count(), 0);

  // Silenced for Cubbies: the awards, no dialog, the list emptied.
  Main().SuppressAwardMessagesForCubbies = true;
  Mark(9302, 202, 10, On(2), "Standard", true);
  EXPECT_EQ(Count("Award where Person_ID = 9302"), 1);
  EXPECT_EQ(Main().aListOfNewAwardIDs.Count(), 0);
  Main().SuppressAwardMessagesForCubbies = false;
  // The registration is not tied to this fixture, so it is undone for the tests that run
  // afterwards.
  TFormManager::UnregisterDialogClass(AwardMessageDialogClass);
}

TEST_F(SectionAwardsTest, TheCandidateTableIsMadeAnewWithItsColumnsInOrder) {
  Main().CreateMemTableAward();
  // This reference is used only until the table is made again. After that a new one is taken from
  // memTableAward.
  ksdb::TKSDBTable& first = *Main().memTableAward;
  Main().AddAwardToMemTable(9301, 27, "Section 1", "Bronze", "KA5021", "Section", "Section 1", On(1), true, false,
                            "Trek");
  EXPECT_EQ(first.RecordCount(), 1);
  Main().CreateMemTableAward();
  ksdb::TKSDBTable& table = *Main().memTableAward;
  EXPECT_TRUE(table.Active());
  EXPECT_TRUE(table.Exclusive());
  EXPECT_EQ(table.RecordCount(), 0);
  // Names are collected by position, so a column that was moved fails the check as surely as one
  // that is missing.
  std::vector<std::string> names;
  for (int i = 0; i < table.Fields().Count(); ++i) names.push_back(table.Fields().Fields(i)->FieldName());
  EXPECT_EQ(names, (std::vector<std::string>{"PrimaryKey", "Person_ID", "Book_ID", "Section_ID", "Section_Name",
                                             "Item_Number", "Award_Name", "Award_Source", "Award_Info", "Note",
                                             "Date_Earned", "Club_Year", "Award_Received", "Date_Received", "Created",
                                             "Created_By", "Modified", "Modified_By", "IsSingleSectionAward",
                                             "IsAccumBookAward"}));
  // Each run starts with it empty.
  Main().AddAwardToMemTable(9301, 27, "Section 1", "Bronze", "KA5021", "Section", "Section 1", On(1), true, false,
                            "Trek");
  Member(9301, "Ann", "Trek");
  GiveBook(9301, 502);
  // The row just added by hand for section 27 is still in the table when this run begins. A count
  // of 0 means that it is gone and that the run for section 29 left none of its own.
  Mark(9301, 502, 29, On(1), "Standard");
  EXPECT_EQ(table.RecordCount(), 0);
}

}  // namespace
}  // namespace kstest::foundation
