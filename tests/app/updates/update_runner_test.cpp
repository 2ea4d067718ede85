// The runner of the numbered content updates over test bodies: the rows it
// writes, the frame's description, failures and their summary, the other
// logged-in users, the folders of earlier series and the notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/main/main_routines.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/ui/containers.h"
#include "tests/app/updates/updates_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

const char* const kDoneLine = "Done.  Please review the information above before closing this dialog. ";
const char* const kTipLine =
    "Tip:   You may review this update log information at any time by opening the Update History dialog under "
    "Admin > Database Utilities.";
const char* const kSuffix = " ... the update will be re-applied at next restart";

// The count is limited to the size of the log, so a short log is returned whole and the range does
// not start before its first line.
std::vector<std::string> Tail(const TFormUpdates& w, size_t n) {
  const std::vector<std::string>& log = w.Log();
  return {log.end() - static_cast<std::ptrdiff_t>(std::min(n, log.size())), log.end()};
}

// Updates 321 to 348 are 28 rows, both ends included. The second count has no condition and shows
// that the table holds no other rows.
TEST_F(UpdatesTest, TheStartingFolderHoldsTheSeriesAsApplied) {
  EXPECT_EQ(Count("Update_History where Update_ID >= 321 and Update_ID <= 348 and "
                  "Update_Applied = True and Update_Success = True and Update_Description = 'Included in the "
                  "starting DATA folder.'"),
            28);
  EXPECT_EQ(Count("Update_History"), 28);
  // Every update already succeeded: nothing runs and nothing shows.
  ReplaceUpdateBodies(RecordingBodies());
  // The window is returned even when nothing was due, so its log can be read, but it stays hidden.
  TFormUpdates* w = RunSeries();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(ran_.empty());
  EXPECT_FALSE(w->Visible());
  EXPECT_EQ(w->NoticeText(), "");
  EXPECT_EQ(Tail(*w, 1), std::vector<std::string>{kTipLine}) << "the closing lines go to the hidden log";
}

// The three closings of the frame and the description each leaves.
struct ClosingCase {
  TUpdateClosing Closing;
  std::vector<std::string> Description;
};

class ClosingTest : public UpdatesTest, public ::testing::WithParamInterface<ClosingCase> {};

TEST_P(ClosingTest, AnEmptyHistoryRunsEveryBodyInOrderAndRecordsItsLines) {
  // The empty history must be that of an earlier folder. Over the starting folder the same
  // emptiness is only recorded as not needed, as a later test shows, and no body would run.
  EarlierSeriesFolder();
  const ClosingCase c = GetParam();
  ReplaceUpdateBodies(RecordingBodies({{327, [&c](TFormUpdates& w) {
                                          RunInUpdateFrame(w, 327, {"Enhancements:", "[] One", "   more"}, [&w, &c] {
                                            // The bar is left at 2 of 3 on purpose: the end of the
                                            // run must reset and hide it even if a body does not
                                            // finish it.
                                            w.cxProgressBar1->SetMax(3);
                                            w.cxProgressBar1->SetPosition(2);
                                            w.AddLogLine("Work line");
                                            // Only the case DoneWritten lets the body write its
                                            // own last line; in the other two the frame alone
                                            // decides what follows "Work line".
                                            if (c.Closing == TUpdateClosing::DoneWritten) w.AddLogLine("Done. ");
                                          }, c.Closing);
                                        }}}));
  const TDateTime before = UiNow();
  TFormUpdates* w = RunSeries();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(ran_, Series());
  EXPECT_EQ(Count("Update_History where Update_Applied = True and Update_Success = True and "
                  "Update_Error is null and Update_Applied_To_Version = '5.8.0.5'"),
            28);
  // The description is one text with "\r\n" between the lines and none after the last, unlike the
  // saved log file.
  const std::string joined = [&] {
    std::string s;
    for (size_t i = 0; i < c.Description.size(); ++i) s += (i > 0 ? "\r\n" : "") + c.Description[i];
    return s;
  }();
  EXPECT_EQ(Row(327, "Update_Description"), joined);
  // Update 321 has no special body here. Its text shows the standard frame: title, notes, the work
  // line and a closing line of one blank.
  EXPECT_EQ(Row(321, "Update_Description"), "Update 321: \r\nFixes:\r\n[] Item 321\r\nWork of 321\r\n ");
  {
    // The timestamp is read through the table as a date and time, so it can be compared with the
    // clock before and after the run.
    ksdb::TKSDBTable& h = *DM1()->tblUpdate_History;
    if (!h.Active()) h.Open();
    ASSERT_TRUE(h.FindKey({Variant(340)}));
    const TDateTime at = h.FieldByName("Update_Applied_Timestamp")->AsDateTime();
    EXPECT_GT(at, before);
    EXPECT_LE(at, UiNow());
  }
  EXPECT_TRUE(w->Visible());
  EXPECT_EQ(w->cxLabelStatus->Caption(), "Updates have been applied.");
  EXPECT_EQ(Tail(*w, 3), (std::vector<std::string>{" ", kDoneLine, kTipLine}));
  EXPECT_FALSE(w->cxProgressBar1->Visible());
  EXPECT_EQ(w->cxProgressBar1->Position(), 0);
}

// The cases differ in their last line only: Standard adds a line of one blank, WithoutBlankLine
// adds nothing, and DoneWritten ends with the body's own "Done. ".
INSTANTIATE_TEST_SUITE_P(
    Closings, ClosingTest,
    ::testing::Values(
        ClosingCase{TUpdateClosing::Standard, {"Update 327: ", "Enhancements:", "[] One", "   more", "Work line", " "}},
        ClosingCase{TUpdateClosing::WithoutBlankLine, {"Update 327: ", "Enhancements:", "[] One", "   more", "Work line"}},
        ClosingCase{TUpdateClosing::DoneWritten,
                    {"Update 327: ", "Enhancements:", "[] One", "   more", "Work line", "Done. "}}));

// A failure does not stop the series: the row is marked applied without success, which is what
// makes the update due again at the next start.
TEST_F(UpdatesTest, AFailingBodyIsRecordedSummarisedAndRunsAloneAtTheNextStart) {
  EarlierSeriesFolder();
  Exec("delete from Error_Log");
  const std::string longMessage(300, 'm');
  int attempt = 0;
  ReplaceUpdateBodies(RecordingBodies({{325, [&](TFormUpdates& w) {
                                          w.Show();
                                          // The counter gives each run its own message, so the
                                          // second can be seen to replace the first.
                                          ++attempt;
                                          throw Exception(attempt == 1 ? std::string("boom") : longMessage);
                                        }}}));
  // An earlier description stays on a failure.
  Exec("insert into Update_History (Update_ID, Update_Description) values (325, 'earlier')");
  ui().Expect(Box::Error("boom"));
  TFormUpdates* w = RunSeries();
  ASSERT_NE(w, nullptr);
  std::vector<int> expected = Series();
  EXPECT_EQ(ran_, expected) << "326 to 348 still run";
  EXPECT_EQ(Row(325, "Update_Applied"), "True");
  EXPECT_EQ(Row(325, "Update_Success"), "False");
  EXPECT_EQ(Row(325, "Update_Error"), std::string("boom") + kSuffix);
  EXPECT_EQ(Row(325, "Update_Applied_To_Version"), "5.8.0.5");
  EXPECT_NE(Row(325, "Update_Applied_Timestamp"), "");
  EXPECT_EQ(Row(325, "Update_Description"), "earlier");
  EXPECT_EQ(Value("select Error_Description from Error_Log"), "Update 325: Error: boom");
  const std::vector<std::string>& log = w->Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "ERROR during processing of Update 325: boom"), log.end());
  // After a failure these lines end the log in place of the usual closing and its tip.
  EXPECT_EQ(Tail(*w, 4), (std::vector<std::string>{"", ">> 1 update(s) NOT successful.",
                                                     ">> The update will be re-applied at next restart.",
                                                     ">> Please EXIT and RESTART the database now."}));

  ui().Expect(Box::Error(longMessage));
  w = RunSeries();
  // The other 27 updates have succeeded by now, so only 325 is due. The list holds the bodies of
  // the latest run alone.
  EXPECT_EQ(ran_, std::vector<int>{325});
  EXPECT_EQ(Row(325, "Update_Error"), longMessage + kSuffix) << "stored whole, the suffix once";
}

// Counting and running are separate: row 300 lies outside the series and is not run, yet it is
// counted each time.
TEST_F(UpdatesTest, RowsWithoutSuccessAreCountedAtEveryRunWithOneSuffix) {
  Exec("insert into Update_History (Update_ID, Update_Applied, Update_Success, Update_Error) values (300, True, "
       "False, 'old')");
  // Created but never completed: no outcome at all.
  Exec("update Update_History set Update_Applied = null, Update_Success = null where Update_ID = 330");
  ReplaceUpdateBodies(RecordingBodies({{330, [](TFormUpdates&) { throw Exception("again"); }}}));
  // Three runs show that the suffix does not pile up, neither on the old text of 300 nor on the
  // message that 330 writes anew.
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    // In SQL a comparison with null is not true, so "<> True" alone would miss row 330 in the
    // first run. The second condition brings it in.
    EXPECT_EQ(CountOf("select count(Update_ID) from Update_History where Update_Success <> True or Update_Success "
                      "is null"),
              2);
    ui().Expect(Box::Error("again"));
    TFormUpdates* w = RunSeries();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ran_, std::vector<int>{330});
    // The summary is three lines long, so its first line is the third from the end. The two are
    // 300 and 330.
    EXPECT_EQ(Tail(*w, 3).front(), ">> 2 update(s) NOT successful.");
  }
  EXPECT_EQ(Row(300, "Update_Error"), std::string("old") + kSuffix);
  EXPECT_EQ(Row(330, "Update_Error"), std::string("again") + kSuffix);
}

TEST_F(UpdatesTest, AnUpdateWithoutItsBodyFailsAndRunsAgain) {
  // A version whose body table lacks 348.
  ks::TUpdateBodyTable bodies = RecordingBodies();
  bodies.erase(348);
  ks::ReplaceUpdateBodies(bodies);
  Pending({348});
  for (int run = 1; run <= 2; ++run) {
    ui().Expect(Box::Error("Update 348 is not available in this version."));
    RunSeries();
    EXPECT_EQ(Row(348, "Update_Success"), "False");
    EXPECT_EQ(Row(348, "Update_Error"), std::string("Update 348 is not available in this version.") + kSuffix);
  }
}

TEST_F(UpdatesTest, AMissingShippedTableFailsTheUpdateWithItsLine) {
  Pending({321});
  const std::string line =
      "The shipped content table temp_Inventory is missing. This update needs the maker's content files.";
  ReplaceUpdateBodies(RecordingBodies({{321, [](TFormUpdates& w) {
                                          // The check throws inside the frame. The frame lets the
                                          // error through to the runner, so the same line appears
                                          // in the box, the log and the history row.
                                          RunInUpdateFrame(w, 321, {}, [] { RequireShippedTable("temp_Inventory"); });
                                        }}}));
  ui().Expect(Box::Error(line));
  TFormUpdates* w = RunSeries();
  ASSERT_NE(w, nullptr);
  const std::vector<std::string>& log = w->Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "ERROR during processing of Update 321: " + line), log.end());
  EXPECT_EQ(Row(321, "Update_Error"), line + kSuffix);
}

TEST_F(UpdatesTest, OtherLoggedInUsersStopTheRunBeforeAnyRow) {
  EarlierSeriesFolder();
  // User 100 is marked as logged in as well, but the message names only Ann: the program's own
  // user does not hold up the run.
  Exec("update DB_User set Is_Logged_In = True where User_ID = 100");
  Exec("insert into DB_User (User_ID, Screen_Name, Is_Logged_In) values (140, 'Ann', True)");
  ReplaceUpdateBodies(RecordingBodies());
  ui().Expect(Box::Information(
      "Updates are waiting to be applied, but other users are logged in: Ann. Ask them to exit the program, then "
      "restart it so that the updates can run. (An administrator can log off users under Admin > Users > Logout "
      "User.)"));
  EXPECT_EQ(RunSeries(), nullptr) << "the window is freed";
  EXPECT_TRUE(ran_.empty());
  // The check comes before the runner creates any history row, so the whole series is still due at
  // the next start.
  EXPECT_EQ(Count("Update_History"), 0);
}

TEST_F(UpdatesTest, AFolderAlreadyAtTheSeriesContentRecordsItWithoutRunning) {
  // Only the history is emptied; the content of the folder stays at the level of update 348. The
  // runner sees this and writes 28 successful rows without calling a body.
  Exec("delete from Update_History");
  ReplaceUpdateBodies(RecordingBodies());
  TFormUpdates* w = RunSeries();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(ran_.empty());
  EXPECT_FALSE(w->Visible());
  EXPECT_EQ(Count("Update_History where Update_Success = True and Update_Description = "
                  "'Not needed: this database already holds the content of update 348.'"),
            28);
}

TEST_F(UpdatesTest, AShortErrorColumnBecomesAMemoAndKeepsItsValues) {
  // The table's structure is about to change, so no dataset may hold it open.
  DM1()->CloseAllDataSets();
  Exec("alter table Update_History redefine Update_Error VARCHAR(60)");
  Exec("insert into Update_History (Update_ID, Update_Success, Update_Error) values (300, True, 'x')");
  Pending({321});
  // The message is twice as long as the narrowed column of 60 characters, so it can be stored
  // whole only after the column has become a memo.
  const std::string longMessage(120, 'e');
  ReplaceUpdateBodies(RecordingBodies({{321, [&](TFormUpdates&) { throw Exception(longMessage); }}}));
  ui().Expect(Box::Error(longMessage));
  RunSeries();
  ksdb::TKSDBTable& h = *DM1()->tblUpdate_History;
  if (!h.Active()) h.Open();
  EXPECT_EQ(h.FieldByName("Update_Error")->DataType(), ftMemo);
  // Row 300 was written before the change, so its value shows that the conversion keeps the data.
  EXPECT_EQ(Row(300, "Update_Error"), "x");
  EXPECT_EQ(Row(321, "Update_Error"), longMessage + kSuffix);
}

// The notice over the check-out rows, after a run with one body.
struct NoticeCase {
  const char* Name;
  bool Primary;
  std::vector<int> ClubKeys, HouseholdKeys;
  std::string Prefix;  // empty: no notice
};

class NoticeTest : public UpdatesTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(NoticeTest, TheNoticeFollowsTheCheckedOutCopies) {
  const NoticeCase& c = GetParam();
  SetIsPrimaryDatabase(c.Primary);
  int row = 0;
  for (int key : c.ClubKeys) {
    Exec("insert into Club_Checkout (SecondaryDb_Name, IsSelected, IsCheckedOut, Checkout_Key) values ('Copy" +
         std::to_string(++row) + "', True, True, " + std::to_string(key) + ")");
  }
  for (int key : c.HouseholdKeys) {
    Exec("update Household_Checkout set Checkout_Key = " + std::to_string(key) + " where Letter = '" +
         std::string(1, char('A' + row++)) + "'");
  }
  Pending({340});
  ReplaceUpdateBodies(RecordingBodies());
  if (!c.Prefix.empty()) ui().Expect(Box::Information("Important Notice: \n\n" + c.Prefix).Prefix());
  TFormUpdates* w = RunSeries();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->NoticeText().substr(0, c.Prefix.size()), c.Prefix);
  EXPECT_EQ(w->NoticeText().empty(), c.Prefix.empty());
}

const char* const kOneCopy =
    "A Secondary copy of this database currently checked out. You must apply this new update to that Secondary "
    "database before you can check it's data back in.";

// Copies are counted by distinct key and not by row: 7 and 7 are one copy, while 7 and 8 from the
// clubs and 9 from the households are three. A key of 0 does not count, and a database that is not
// primary shows no notice.
INSTANTIATE_TEST_SUITE_P(
    Copies, NoticeTest,
    ::testing::Values(NoticeCase{"Secondary", false, {7}, {}, ""}, NoticeCase{"NoKeys", true, {0}, {0}, ""},
                      NoticeCase{"OneKey", true, {7, 7}, {}, kOneCopy},
                      NoticeCase{"ThreeKeys", true, {7, 8}, {9},
                                 "There are 3 Secondary copies of this database currently checked out. "}),
    [](const ::testing::TestParamInfo<NoticeCase>& i) { return std::string(i.param.Name); });

// A checked-out copy with a key is present, but no update is due. The notice is tied to an update
// that has run, so it stays empty.
TEST_F(UpdatesTest, ARunWithoutABodyShowsNoNotice) {
  Exec("insert into Club_Checkout (SecondaryDb_Name, IsSelected, IsCheckedOut, Checkout_Key) values ('Copy', True, "
       "True, 5)");
  ReplaceUpdateBodies(RecordingBodies());
  TFormUpdates* w = RunSeries();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->NoticeText(), "");
}

}  // namespace
}  // namespace kstest::foundation
