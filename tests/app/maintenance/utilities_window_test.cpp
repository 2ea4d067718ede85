// The database utilities window: its modes, the single-user gate, the rules
// of its Start button and the checks of its fields.
#include <unistd.h>

#include "tests/app/maintenance/utilities_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// The captions of the visible tabs are joined in page order with a comma only between them, as in
// "Backup,Log", so one comparison checks which tabs show and in what order.
std::string Tabs(TFormDatabaseUtilitiesDlg& d) {
  std::string tabs;
  for (int i = 0; i < d.cxPageControl1->PageCount(); ++i) {
    TTabSheet* sheet = d.cxPageControl1->Pages(i);
    if (!sheet->TabVisible()) continue;
    if (!tabs.empty()) tabs += ",";
    tabs += sheet->Caption();
  }
  return tabs;
}

TEST_F(UtilitiesTest, EachModeShowsItsCaptionTabsAndActiveTab) {
  struct Case {
    const char* name;
    Mode set;
    const char* caption;
    const char* tabs;
    const char* active;
  };
  // Two rows lead to the same repair caption and tabs, one through the combined mode and one
  // directly. The last row passes no mode, so Run sets nothing: all tabs show, and Optimize is
  // active although Backup comes first.
  const std::vector<Case> cases = {
      {"backup and restore", [](Dlg& d) { d.SetIsBackupAndRestore(true); }, "Database Utilities: Backup and Restore",
       "Backup,Restore,Log", "Backup"},
      {"backup", BackupOnly(), "Database Utilities: Backup", "Backup,Log", "Backup"},
      {"restore", RestoreOnly(), "Database Utilities: Restore", "Restore,Log", "Restore"},
      {"optimize", OptimizeOnly(), "Database Utilities: Optimize", "Optimize,Log", "Optimize"},
      {"optimize and repair, repair",
       [](Dlg& d) {
         d.SetIsOptimizeAndRepair(true);
         d.SetIsRepairOnly(true);
       },
       "Database Utilities: Repair", "Repair,Log", "Repair"},
      {"optimize and repair", [](Dlg& d) { d.SetIsOptimizeAndRepair(true); },
       "Database Utilities: Optimize and Repair", "Optimize,Repair,Log", "Optimize"},
      {"repair", RepairOnly(), "Database Utilities: Repair", "Repair,Log", "Repair"},
      {"none", nullptr, "Database Utilities: ", "Backup,Restore,Optimize,Repair,Log", "Optimize"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run(c.set, [&](Dlg& d, TUiDriver&) {
      EXPECT_EQ(d.Caption(), c.caption);
      EXPECT_EQ(Tabs(d), c.tabs);
      EXPECT_EQ(d.cxPageControl1->ActivePage()->Caption(), c.active);
      EXPECT_EQ(d.cxButtonCancel->Caption(), "&Close");
    });
  }
}

TEST_F(UtilitiesTest, AUserSeesTheRestoreTabButCannotOpenIt) {
  // The account is given the plain User role, since the tests otherwise run as the administrator.
  SetCurrentUser(101, "Leader", "Sample Leader", "User", 0);
  Run([](Dlg& d) { d.SetIsBackupAndRestore(true); }, [](Dlg& d, TUiDriver& drv) {
    EXPECT_EQ(Tabs(d), "Backup,Restore,Log");
    // The tab can be picked but the window goes back to Backup. Picking Log afterwards shows that
    // only Restore is refused and that changing tabs still works.
    drv.Select(d.cxPageControl1, "Restore");
    EXPECT_EQ(d.cxPageControl1->ActivePage(), d.cxTabSheetBackup);
    drv.Select(d.cxPageControl1, "Log");
    EXPECT_EQ(d.cxPageControl1->ActivePage(), d.cxTabSheetLog);
  });
}

TEST_F(UtilitiesTest, AFolderWithoutItsTablesShowsOnlyTheRestore) {
  // Moving one table file out of the folder is enough to make the database count as missing. It is
  // moved back at the end of the test.
  std::filesystem::rename(DataFolder() + "/Administration.dat", Dir().File("Administration.dat"));
  // The backup mode is tried beside the open one because it normally hides the Restore tab;
  // without the tables that tab shows even there.
  for (const Mode& mode : {BackupOnly(), Mode()}) {
    Run(mode, [](Dlg& d, TUiDriver&) {
      EXPECT_EQ(Tabs(d), "Restore");
      EXPECT_EQ(d.cxPageControl1->ActivePage(), d.cxTabSheetRestore);
    });
  }
  std::filesystem::rename(Dir().File("Administration.dat"), DataFolder() + "/Administration.dat");
}

TEST_F(UtilitiesTest, TheProposedNameCarriesTheVersionDigits) {
  Run(BackupOnly(), [](Dlg& d, TUiDriver&) { EXPECT_EQ(d.cxTextEditBackupFilename->Text(), "KS Backup v5805"); });
  SetIsPrimaryDatabase(false);
  Run(BackupOnly(), [](Dlg& d, TUiDriver&) {
    EXPECT_EQ(d.cxTextEditBackupFilename->Text(), "KS Backup of Secondary DB v5805");
  });
}

TEST_F(UtilitiesTest, WithASecondAccountLoggedInEveryRunIsDisabled) {
  // Two accounts are marked as logged in, because one alone is the normal state of the person
  // using the window.
  Exec("update DB_User set Is_Logged_In = True where User_ID in (100, 101)");
  // Here the repair sets both flags, as the administration does. The repair with its own flag only
  // is among the modes at the end of the test that stay usable.
  const std::vector<std::pair<const char*, Mode>> gated = {
      {"backup", BackupOnly()},
      {"optimize", OptimizeOnly()},
      {"repair from the administration",
       [](Dlg& d) {
         d.SetIsOptimizeAndRepair(true);
         d.SetIsRepairOnly(true);
       }},
      {"none", nullptr},
  };
  for (const auto& [name, mode] : gated) {
    SCOPED_TRACE(name);
    Run(mode, [](Dlg& d, TUiDriver& drv) {
      EXPECT_EQ(d.Caption(), "Database Utilities: ** disabled because more than 1 user is logged in **");
      EXPECT_EQ(d.cxLabelMessage->Caption(),
                "<<< Functions are disabled because more than one user is logged in. Click Tools > Invoke "
                "Maintenance Mode. >>>");
      for (int i = 0; i < d.cxPageControl1->PageCount(); ++i) {
        TTabSheet* sheet = d.cxPageControl1->Pages(i);
        // Hidden tabs cannot be selected, and the Optimize tab is left out of this check of Start.
        if (!sheet->TabVisible() || sheet == d.cxTabSheetOptimize) continue;
        drv.Select(d.cxPageControl1, sheet->Caption());
        // The rules are applied again after each change of tab, so the button is judged for the
        // tab now active.
        d.UpdateControls();
        EXPECT_FALSE(d.cxButtonStart->Enabled()) << sheet->Caption();
      }
      EXPECT_FALSE(d.cxButtonEditBackupPath->Enabled());
      EXPECT_FALSE(d.cxButtonEditBackupFileToRestore->Enabled());
      EXPECT_FALSE(d.cxButtonEditRestorePath->Enabled());
    });
  }
  // Restoring and the login's repair are not barred by a second account, so neither the caption
  // nor the path field may show the block.
  for (const Mode& mode : {RestoreOnly(), RepairOnly()}) {
    Run(mode, [](Dlg& d, TUiDriver&) {
      EXPECT_EQ(d.Caption().find("disabled"), std::string::npos);
      EXPECT_TRUE(d.cxButtonEditRestorePath->Enabled());
    });
  }
}

TEST_F(UtilitiesTest, StartFollowsTheFieldsOfTheActiveTab) {
  const std::string backups = MakeFolder("backups");
  // The file exists but holds plain text, so the restore case fails on reading the backup's
  // details and not on a missing file.
  Touch(Dir().File("not a backup.bkp"), "plain text");
  struct Case {
    const char* name;
    Script script;
    bool start;
  };
  // Each row gets a new window, so no field is carried over from the row before. The repair row
  // needs no field at all, which is why Start is enabled there at once.
  const std::vector<Case> cases = {
      {"backup, path and name", [&](Dlg& d, TUiDriver& drv) { drv.Retype(d.cxButtonEditBackupPath, backups); }, true},
      {"backup, empty path", [](Dlg& d, TUiDriver& drv) { drv.Retype(d.cxButtonEditBackupPath, ""); }, false},
      {"backup, empty name",
       [&](Dlg& d, TUiDriver& drv) {
         drv.Retype(d.cxButtonEditBackupPath, backups);
         drv.Retype(d.cxTextEditBackupFilename, "");
       },
       false},
      {"restore, nothing chosen", [](Dlg& d, TUiDriver& drv) { drv.Select(d.cxPageControl1, "Restore"); }, false},
      {"restore, a file that cannot be read",
       [&](Dlg& d, TUiDriver& drv) {
         drv.Select(d.cxPageControl1, "Restore");
         drv.Retype(d.cxButtonEditRestorePath, DataFolder());
         // The box is expected before the file name is typed, because entering the name and
         // pressing Return makes the window try to read the file.
         ui().Expect(Box::Error("Could not read Backup Info"));
         drv.Retype(d.cxButtonEditBackupFileToRestore, Dir().File("not a backup.bkp"));
         drv.Key(d.cxButtonEditBackupFileToRestore, VK_RETURN);
       },
       false},
      {"repair", [](Dlg& d, TUiDriver& drv) { drv.Select(d.cxPageControl1, "Repair"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No mode is set so that every tab is at hand, and each script starts from the Backup tab.
    Run(nullptr, [&](Dlg& d, TUiDriver& drv) {
          drv.Select(d.cxPageControl1, "Backup");
          c.script(d, drv);
          // Leaving a field of the tab applies the rules.
          if (d.cxPageControl1->ActivePage() == d.cxTabSheetBackup) {
            // Focus goes into one field and then on to another, because it is the leaving that
            // sets off the check. The Repair tab has no such fields, so its rules are applied by a
            // direct call.
            drv.Focus(d.cxButtonEditBackupPath);
            drv.Focus(d.cxTextEditDescription);
          } else if (d.cxPageControl1->ActivePage() == d.cxTabSheetRestore) {
            drv.Focus(d.cxButtonEditRestorePath);
            drv.Focus(d.cxTextEditRestoreDescription);
          } else {
            d.UpdateControls();
          }
          EXPECT_EQ(d.cxButtonStart->Enabled(), c.start);
          // Nothing has been run in these cases, so there is no log to save, whatever the state of
          // Start.
          EXPECT_FALSE(d.cxButtonSaveTheLog->Enabled());
        });
  }
}

TEST_F(UtilitiesTest, TheOptimizeTabRefusesAYearThatIsNotTheLatest) {
  // The latest year is the first row by descending Logical_Order, not by the year's name, and only
  // years that have a session count. The message must name this same year.
  const std::string latest = Value(
      "select Club_Year, Logical_Order from Gen_Club_Year where Club_Year in (select Club_Year from Club_Session) "
      "order by Logical_Order desc");
  ASSERT_FALSE(latest.empty());
  SetCurrentClubYear("2019-2020");
  const std::string text =
      "The Optimize procedure may only be run when the latest Club Year of " + latest +
      " is selected as the Current Club Year.";
  // The box appears while the window is opening, before the script gets its turn, so it is
  // expected ahead of Run.
  ui().Expect(Box::Error(text +
                         " \r\rNote: If you are SURE you have the correct Current Club Year selected, go to Admin > "
                         "Generic Lookups and select the Club Years category and examine the Logical_Order values."));
  Run(OptimizeOnly(), [&](Dlg& d, TUiDriver&) {
    EXPECT_EQ(d.cxLabelMessage->Caption(), text);
    EXPECT_FALSE(d.cxButtonStart->Enabled());
  });
}

TEST_F(UtilitiesTest, TheFileNameRefusesAPathButTakesADate) {
  Run(BackupOnly(), [this](Dlg& d, TUiDriver& drv) {
    // No box is expected here, so a date written with dashes must pass without complaint.
    drv.Retype(d.cxTextEditBackupFilename, "KS 3-14-2020");
    // Each key released while the text holds the colon says so.
    for (int i = 0; i < 2; ++i) {
      ui().Expect(Box::Error(
          "An invalid character such as: \":\", \"\\\", or \"/\" has been typed. \rDo not specify any drive letter "
          "or path in this field, and do \rnot type any date as it will be appended automatically."));
    }
    drv.Retype(d.cxTextEditBackupFilename, "a:");
    drv.Type(d.cxTextEditBackupFilename, "b");
    // The window only warns: the text is left as typed, and nothing is cut from it.
    EXPECT_EQ(d.cxTextEditBackupFilename->Text(), "a:b");
  });
}

TEST_F(UtilitiesTest, TheBackupPathRefusesTheDataFolder) {
  const std::string link = Dir().File("data link");
  // The link has another name but leads to the data folder, so comparing the two paths as text
  // would let it through.
  ASSERT_EQ(symlink(DataFolder().c_str(), link.c_str()), 0);
  const std::string typed = "Do not create the backup file in your Keystead\\Data folder. Please select another location. ";
  // The same folder is given in three spellings: plain, with a slash at the end, and through the
  // link.
  for (const std::string& path : {DataFolder(), DataFolder() + "/", link}) {
    SCOPED_TRACE(path);
    Run(BackupOnly(), [&](Dlg& d, TUiDriver& drv) {
      drv.Retype(d.cxButtonEditBackupPath, path);
      ui().Expect(Box::Error(typed));
      drv.Focus(d.cxTextEditDescription);
      // The refused path is removed from the field, so it cannot be used by pressing Start
      // afterwards.
      EXPECT_EQ(d.cxButtonEditBackupPath->Text(), "");
    });
  }
  // The name is filled up so that the whole path is one character over the limit. With a test
  // directory of 40 characters it gets 60 letters, and 40 + 1 for the slash + 60 makes 101. The
  // directory's own path must therefore be shorter than 100.
  const std::string longPath = Dir().File(std::string(100 - Dir().path().size(), 'p'));
  ASSERT_EQ(longPath.size(), 101u);
  // The folder really exists, so its length is the only reason left to refuse it.
  std::filesystem::create_directories(longPath);
  // Choosing through the folder dialog has its own wording for the data folder, different from the
  // text shown for a typed path.
  const std::vector<std::pair<std::string, std::string>> browsed = {
      {link,
       "You should not create the backup file in the same folder \r\nas your live data. Please select another "
       "destination."},
      {longPath,
       "The Backup Path string cannot exceed 100 characters.\r\nPlease select another location for the backup file."},
  };
  for (const auto& [path, text] : browsed) {
    SCOPED_TRACE(path);
    Run(BackupOnly(), [&](Dlg& d, TUiDriver& drv) {
      // The two are expected in the order they open: first the folder dialog, answered with the
      // path, then the box that refuses it.
      ui().Expect(Folder("Select the destination folder for the Backup file")).Answer(path);
      ui().Expect(Box::Error(text));
      drv.ButtonClick(d.cxButtonEditBackupPath);
      EXPECT_EQ(d.cxButtonEditBackupPath->Text(), "");
    });
  }
}

}  // namespace
}  // namespace kstest::foundation
