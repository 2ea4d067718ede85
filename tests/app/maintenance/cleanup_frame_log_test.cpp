// The file clean-up, the Start frame around a run, and the run's log file.
#include "app/foundation/data_file_cleanup.h"
#include "app/foundation/log_report.h"
#include "platform/report/preview.h"
#include "tests/app/maintenance/utilities_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;
namespace fs = std::filesystem;

// The four routines run twice over the same planted files, first with a sink and then without one.
// Each planted row holds both the file and the line its deletion should give, so one table drives
// the check of the folder and the check of the log.
TEST_F(UtilitiesTest, TheCleanUpDeletesEachPatternOnceWithItsLine) {
  TCleanupFolders folders;
  folders.DataFolder = MakeFolder("clean/data");
  folders.ProgramFolder = MakeFolder("clean/program");
  const std::string data = folders.DataFolder, program = folders.ProgramFolder;
  struct Planted {
    std::string folder, name;
    // The routine's line, or empty for a file that stays.
    std::string line;
  };
  // The rows stand in the order in which runAll reports them, because the collected lines are
  // compared as a whole list. Rows with an empty line are the near misses: 4711.dat goes but
  // Person.dat stays, and in the program folder 123.tmpd goes but abc.tmpd stays. A new row must
  // be put where its routine reports it.
  const std::vector<Planted> planted = {
      {data, "temp_Item.dat", "... temp_Item.dat"},
      {data, "x.dbk", "... x.dbk"},
      {data, "uninst.log", "... uninst.log was deleted from the Data folder"},
      {program, "dbsys.cfg", "... dbsys.cfg was deleted from the Keystead folder"},
      {data, "a.tmpd", "... " + data + "/a.tmpd"},
      {program, "123.tmpd", "... " + program + "/123.tmpd"},
      {program, "abc.tmpd", ""},
      {data, "4711.dat", "... " + data + "/4711.dat"},
      {data, "Person.dat", ""},
      {data, "ksdb.lck", ""},
      {data, "ksdb-0001.jnl", ""},
  };
  // This is called again before the second pass, since the first pass has already deleted the
  // files it is meant to find.
  const auto plant = [&] {
    for (const Planted& p : planted) Touch(p.folder + "/" + p.name);
  };
  const auto runAll = [&](const TCleanupLineSink& sink) {
    DeleteTemp_Files(folders, sink);
    DeleteBackupFiles(folders, sink);
    DeleteStrayFiles(folders, sink);
    DeleteDatabaseEngineTempFiles(folders, sink);
  };
  plant();
  std::vector<std::string> lines;
  runAll([&](const std::string& l) { lines.push_back(l); });
  std::vector<std::string> expected;
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.name);
    // One comparison covers both directions: a file with a line must be gone, and a file without
    // one must still be there.
    EXPECT_EQ(Exists(p.folder + "/" + p.name), p.line.empty());
    if (!p.line.empty()) expected.push_back(p.line);
  }
  EXPECT_EQ(lines, expected);

  // Without a sink: the same deletions, no lines.
  plant();
  runAll({});
  for (const Planted& p : planted) EXPECT_EQ(Exists(p.folder + "/" + p.name), p.line.empty()) << p.name;
  // The planted "tables" are no tables.
  fs::remove_all(Dir().File("clean"));
}

TEST_F(UtilitiesTest, AFolderThatCannotBeReadIsLoggedWithoutABox) {
  TCleanupFolders folders;
  // The data folder is given the path of an ordinary file, so listing it fails whatever rights the
  // account has. Taking read rights from a real folder would not stop a root account.
  folders.DataFolder = MakeFolder("clean") + "/not a folder";
  Touch(folders.DataFolder);
  std::vector<std::string> lines;
  DeleteStrayFiles(folders, [&](const std::string& l) { lines.push_back(l); });
  EXPECT_TRUE(lines.empty());
  const std::vector<std::string> logged = ErrorLogDescriptions();
  ASSERT_FALSE(logged.empty());
  // Only the start of the newest entry is compared, which names the routine. The wording of the
  // failure that follows it is left open.
  EXPECT_EQ(logged.back().rfind("TFormDatabaseUtilitiesDlg.DeleteStrayFiles: ", 0), 0u) << logged.back();
}

TEST_F(UtilitiesTest, TheClosingLineGivesTheMinutesToOneDecimal) {
  // The seconds are divided by 60 and shown without a needless decimal: 90 / 60 gives 1.5, 18 / 60
  // gives 0.3, and 720 / 60 gives 12 rather than 12.0.
  const std::vector<std::pair<double, std::string>> cases = {{90, "1.5"}, {720, "12"}, {18, "0.3"}, {0, "0"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(ElapsedMinutesText(seconds), text) << seconds;
}

TEST_F(UtilitiesTest, AnErrorLeavingARunStillEndsTheFrame) {
  // The check-out flags' statement fails without its column.
  Exec("alter table Person drop IsCheckedOut");
  Run(OptimizeOnly(), [&](Dlg& d, TUiDriver& drv) {
    drv.Click(d.cxCheckBoxRebuildIndexes);
    // The box opens while the click on Start is being handled, so it has to be expected before
    // that click.
    ui().Expect(Box::Error("KSDB Engine Error # ").Prefix());
    drv.Click(d.cxButtonStart);
    // The button must be back in its closing role after the error. Run clicks it at the end only
    // if it is enabled and carries a modal result, so a frame left open would also leave the
    // window open.
    EXPECT_EQ(d.cxButtonCancel->Caption(), "Close");
    EXPECT_EQ(d.cxButtonCancel->ModalResult, mrCancel);
    EXPECT_TRUE(d.cxButtonCancel->Enabled());
    EXPECT_TRUE(HasLineStarting(d, "Processing Ended: "));
    EXPECT_FALSE(Main().FInMaintenanceMode);
  });
  // Maintenance mode is held twice, as the main window's flag checked above and as this column.
  // Both must be cleared after the failed run.
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "False");
}

TEST_F(UtilitiesTest, TheLogIsSavedUnderItsRunsNameWithCrLfInTheProgramsText) {
  const std::string file = Dir().File("saved log.txt");
  Run(OptimizeOnly(), [&](Dlg& d, TUiDriver& drv) {
    drv.Click(d.cxCheckBoxRebuildIndexes);
    drv.Click(d.cxButtonStart);
    EXPECT_EQ(d.LastAction(), "Optimize");
    // The accented letter is the single byte E9. In UTF-8 it would be the two bytes C3 A9, so the
    // search for it in the file below also fixes the encoding of the saved text.
    d.AddLogLine("Caf\xE9");
    ui().Expect(FileSave("Save the log file as")).Answer(file);
    drv.Click(d.cxButtonSaveTheLog);
    // This is the name the window proposed, not the one chosen: the answer above saves to another
    // file. The proposal joins the run's name and the clock's day.
    EXPECT_EQ(ui().LastFileDialog().fileName, std::string("KS Database Optimize Log ") + kDateText + ".txt");
    EXPECT_EQ(d.FormStyle(), TFormStyle::fsStayOnTop);
  });
  // The file is read in binary mode so that the line ends are compared byte for byte as they were
  // stored.
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes.rfind("Optimization process started at: ", 0), 0u);
  EXPECT_NE(bytes.find("\r\n \r\nVerifying the integrity"), std::string::npos) << "the blank line is kept";
  EXPECT_NE(bytes.find("\r\nCaf\xE9\r\n"), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  // The first line feed must directly follow the first carriage return. If the first line is 60
  // bytes long, the return is at 60 and the feed at 61, and 61 - 1 equals 60.
  EXPECT_EQ(bytes.find('\n', 0) - 1, bytes.find('\r', 0));
}

TEST_F(UtilitiesTest, ClosingTheWindowStopsTheStartUpdates) {
  // The flag is set first, so that finding it false afterwards shows that the window's run cleared
  // it. The script does nothing, which leaves Run to click Close.
  Main().FOkToRunUpdates = true;
  Run(RepairOnly(), [](Dlg&, TUiDriver&) {});
  EXPECT_FALSE(Main().FOkToRunUpdates);
}

}  // namespace
}  // namespace kstest::foundation

namespace kstest::foundation {
namespace {

using namespace ks;

TEST_F(UtilitiesTest, ThePrintedLogRunsOverPagesWithItsFooter) {
  TStringList lines;
  for (int i = 1; i <= 200; ++i) lines.Add("Log line " + std::to_string(i));
  TLogReportOptions options;
  options.Title = "KS Database Optimize Log";
  options.TitleFont = TFont{"Arial", 16, fsBold, clNavy};
  options.FooterCentreText = "Version 5.8.0.5";
  options.PrintDateTime = Day(2026, 12, 16) + EncodeTime(19, 0, 0, 0);
  TPageModel pages;
  // The preview has to be expected before PrintLogLines opens it. The page model is copied out
  // while the preview is open, and setting the modal result then ends it so that the print call
  // can return.
  ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& preview, TUiDriver&) {
    pages = preview.Model();
    preview.SetModalResult(mrOk);
  });
  PrintLogLines(lines, options);
  const size_t count = pages.Pages.size();
  // With a single page the checks of the later footers and of the missing title would prove
  // nothing, so the test stops here.
  ASSERT_GE(count, 2u);
  int next = 1;
  for (size_t p = 0; p < pages.Pages.size(); ++p) {
    SCOPED_TRACE(p);
    bool footer = false, centre = false, date = false, title = false;
    for (const TPageItem& item : pages.Pages[p].Items) {
      if (item.Kind != TPageItemKind::Text) continue;
      if (item.Text == "Log line " + std::to_string(next)) ++next;
      footer = footer || item.Text == "Page " + std::to_string(p + 1) + " of " + std::to_string(count);
      centre = centre || item.Text == "Version 5.8.0.5";
      date = date || item.Text.rfind("12/16/2026", 0) == 0;
      if (item.Text == "KS Database Optimize Log") {
        title = true;
        EXPECT_TRUE(item.Font == options.TitleFont);
      }
    }
    EXPECT_TRUE(footer);
    EXPECT_TRUE(centre);
    EXPECT_TRUE(date);
    // The title belongs to the first page alone, while the three parts of the footer are wanted on
    // each page.
    EXPECT_EQ(title, p == 0);
  }
  EXPECT_EQ(next, 201) << "every line once, in order";
}

}  // namespace
}  // namespace kstest::foundation

namespace kstest::foundation {
namespace {

using namespace ks;

// The main window's routines that count the status bar's refreshes.
struct TStatusBarCounter : TMainWindowRoutines {
  void SetStatusBar() override { ++Refreshes; }
  int Refreshes = 0;
};

TEST_F(UtilitiesTest, ClosingRefreshesTheStatusBarAfterWorkButNotAfterARestore) {
  struct Case {
    const char* name;
    bool workDone, restoreRan;
    Mode mode;
    bool refreshed;
  };
  // A refresh is due only when work was done, no restore ran and the window is not in the login's
  // repair mode. The third row has work done as well, so it shows that the restore outweighs it.
  const std::vector<Case> cases = {
      {"nothing run", false, false, BackupOnly(), false},
      {"after a backup", true, false, BackupOnly(), true},
      {"after a restore", true, true, BackupOnly(), false},
      {"the login's repair", true, false, RepairOnly(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStatusBarCounter main;
    // The state outlives the window, so it is reset before each case; otherwise the flags of one
    // row would carry over into the next.
    DatabaseUtilitiesState() = {};
    DatabaseUtilitiesState().WorkDone = c.workDone;
    DatabaseUtilitiesState().RestoreRan = c.restoreRan;
    Run(c.mode, [](Dlg&, TUiDriver&) {});
    EXPECT_EQ(main.Refreshes > 0, c.refreshed);
  }
}

}  // namespace
}  // namespace kstest::foundation
