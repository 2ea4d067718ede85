// The update window's buttons: disabled with a refused close during the
// run, then Print, Save the Log and Close; the saved log's name.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/report/preview.h"
#include "platform/ui/stdctrls.h"
#include "tests/app/updates/updates_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// The clock's day as the saved log's name ends.
std::string DateText() {
  // The slashes of the date cannot stand in a file name, so 12/16/2026 becomes 12-16-2026. The day
  // comes from UiNow, the clock the tests share with the window.
  std::string text = DateToStr(UiNow());
  for (char& c : text) {
    if (c == '/') c = '-';
  }
  return text;
}

TEST_F(UpdatesTest, TheButtonsWaitForTheEndOfTheRunAndCloseFreesTheWindow) {
  Pending({340});
  // The checks sit inside an update body, the one place where the run is still going on. This flag
  // proves that the body was reached; otherwise the test could pass without having checked
  // anything.
  bool checked = false;
  ReplaceUpdateBodies(RecordingBodies({{340, [&](TFormUpdates& w) {
                                          RunInUpdateFrame(w, 340, {}, [&] {
                                            for (TButton* b : {w.cxButtonPrint, w.cxButtonSaveTheLog, w.cxButtonClose})
                                              EXPECT_FALSE(b->Enabled()) << b->Name();
                                            // The driver refuses a click on a disabled
                                            // button; the window manager's close request
                                            // reaches the window and is refused.
                                            ui().CloseWindow(&w);
                                            // The pump gives a posted close the chance to act, so
                                            // a window that still stands has really refused it.
                                            ui().Pump();
                                            EXPECT_TRUE(w.Visible());
                                            EXPECT_EQ(Windows().size(), 1u);
                                            checked = true;
                                          });
                                        }}}));
  TFormUpdates* w = RunSeries();
  ASSERT_TRUE(checked);
  ASSERT_NE(w, nullptr);
  for (TButton* b : {w->cxButtonPrint, w->cxButtonSaveTheLog, w->cxButtonClose}) EXPECT_TRUE(b->Enabled()) << b->Name();
  ui().Click(w->cxButtonClose);
  // The window is freed after the click, once the waiting messages are handled, so w must not be
  // used from here on.
  ui().Pump();
  EXPECT_TRUE(Windows().empty());
}

// The same request that is refused during the run is accepted once it is over, and it frees the
// window just as the button does.
TEST_F(UpdatesTest, AWindowManagerCloseAfterTheRunActsAsClose) {
  Pending({340});
  ReplaceUpdateBodies(RecordingBodies());
  TFormUpdates* w = RunSeries();
  ASSERT_NE(w, nullptr);
  ui().CloseWindow(w);
  ui().Pump();
  EXPECT_TRUE(Windows().empty());
}

TEST_F(UpdatesTest, SaveSqlLogShowsOnlyForTheFirstAccounts) {
  // User 100 does not see the check box and user 98 does. It is checked in both cases, so hiding
  // it does not change the setting.
  for (const auto& [user, shown] : {std::pair{100, false}, {98, true}}) {
    SCOPED_TRACE(user);
    SetCurrentUser(user, "Demo", "Demonstration Administrator", "Administrator", 2);
    ReplaceUpdateBodies(RecordingBodies());
    TFormUpdates* w = RunSeries();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->cxCheckBoxSaveSQLLog->Visible(), shown);
    EXPECT_TRUE(w->cxCheckBoxSaveSQLLog->Checked());
  }
}

TEST_F(UpdatesTest, TheLogIsSavedUnderTheVersionsDigitsAndTheDate) {
  Pending({340});
  ReplaceUpdateBodies(RecordingBodies());
  TFormUpdates* w = RunSeries();
  ASSERT_NE(w, nullptr);
  const std::string file = Dir().File("updates log.txt");
  // The answer is a name other than the proposed one. The proposal is checked through
  // LastFileDialog, the content through the file that was answered.
  ui().Expect(FileSave("Save the log file as")).Answer(file);
  ui().Click(w->cxButtonSaveTheLog);
  EXPECT_EQ(ui().LastFileDialog().fileName, "KS Updates Log v5805 " + DateText() + ".txt");
  EXPECT_EQ(ui().LastFileDialog().filter, "Text File|*.txt");
  // Binary mode keeps the line ends as they were written; text mode could turn "\r\n" into "\n"
  // and hide a difference.
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::string expected;
  // Every line ends in "\r\n", the last one included.
  for (const std::string& line : w->Log()) expected += line + "\r\n";
  EXPECT_EQ(bytes, expected);
}

TEST(UpdatesLogName, TakesTheFirstSevenCharactersOfTheVersion) {
  const TDateTime day = EncodeDate(2026, 12, 16);
  EXPECT_EQ(UpdatesLogFileName("5.8.0.5", day), "KS Updates Log v5805 12-16-2026.txt");
  EXPECT_EQ(UpdatesLogFileName("5.10.0.12", day), "KS Updates Log v5100 12-16-2026.txt");
}

TEST_F(UpdatesTest, ThePrintedLogHoldsEveryLineUnderItsHeaderWithTheVersionFooter) {
  Pending({340});
  ReplaceUpdateBodies(RecordingBodies({{340, [](TFormUpdates& w) {
                                          RunInUpdateFrame(w, 340, {}, [&w] {
                                            // Two hundred lines are more than one page holds, so
                                            // the page break and the repeated footer are tested
                                            // too.
                                            for (int i = 1; i <= 200; ++i) w.AddLogLine("Line " + std::to_string(i));
                                          });
                                        }}}));
  TFormUpdates* w = RunSeries();
  ASSERT_NE(w, nullptr);
  TPageModel pages;
  ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& preview, TUiDriver&) {
    // The pages are copied, because they are examined after the preview has closed.
    pages = preview.Model();
    preview.SetModalResult(mrOk);
  });
  ui().Click(w->cxButtonPrint);
  ASSERT_GE(pages.Pages.size(), 2u);
  const std::string count = std::to_string(pages.Pages.size());
  // This is the number of the line expected next. It advances only when that very line is met, so
  // 201 at the end proves that all 200 lines were printed, in order and across the pages.
  int next = 1;
  bool header = false;
  for (size_t p = 0; p < pages.Pages.size(); ++p) {
    SCOPED_TRACE(p);
    // Both flags start anew on each page, so every page must have its own version and page number.
    // The header flag is outside the loop: one header in the whole print is enough.
    bool version = false, page = false;
    for (const TPageItem& item : pages.Pages[p].Items) {
      if (item.Kind != TPageItemKind::Text) continue;
      if (item.Text == "Line " + std::to_string(next)) ++next;
      if (item.Text == "Keystead Database Update Log") {
        header = true;
        EXPECT_TRUE(item.Font == (TFont{"Courier New", 9, fsBold, clBlack}));
      }
      version = version || item.Text == "Version 5.8.0.5";
      page = page || item.Text == "Page " + std::to_string(p + 1) + " of " + count;
    }
    EXPECT_TRUE(version);
    EXPECT_TRUE(page);
  }
  EXPECT_TRUE(header);
  EXPECT_EQ(next, 201);
}

}  // namespace
}  // namespace kstest::foundation
