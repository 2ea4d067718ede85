// The backup into one file, the program copy beside it, and the restore.
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "app/foundation/app_settings.h"
#include "app/foundation/dm0.h"
#include "engine/access/database.h"
#include "tests/app/maintenance/utilities_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;
namespace fs = std::filesystem;

// The tests work the Utilities dialog through scripts: they fill in paths, click Start, look at
// captions and log while the dialog is open, and check files and tables once it has closed. Backup
// and Restore are the complete runs; tests of a refused or interrupted start call Run themselves.
// A backup file is named from the typed name, a blank, kDateText and ".bkp", so a restore has to
// build the same name. These long texts are compared with the boxes, so their blanks and \r breaks
// count.
const char* const kBackupQuestion =
    "The Backup procedure tries to verify the integrity of all tables before creating the backup file. An error was "
    "encountered during the verification. \r\rAre you sure you want to proceed with the backup?\r\rRecommendation: "
    "Answer \"Yes\" to finish the backup but DO NOT rely on it. After the backup completes, immediately run the "
    "REPAIR utility, then exit the database and log back in and run the Backup procedure again. If you still "
    "encounter errors, contact Tech Support.";
const char* const kRestored =
    "The database was just restored. The application will terminate when you close the Utilities dialog and you "
    "will need to log back in to access the restored data.";

class BackupRestoreTest : public UtilitiesTest {
 protected:
  // Backs the DATA folder up into Folder (typed as Typed) under Name.
  // The program copy (the size of the test program) only where a test
  // looks at it.
  void Backup(const std::string& Typed, const std::string& Name = "KS Backup v5805",
              const std::string& Description = "Before the test", bool CopyProgram = false) {
    Run([](Dlg& d) { d.SetIsBackupAndRestore(true); }, [&](Dlg& d, TUiDriver& drv) {
      // A click flips the check box, so it is clicked only when its present state differs from the
      // one wanted.
      if (d.cxCheckBoxIncludeEXE->Checked() != CopyProgram) drv.Click(d.cxCheckBoxIncludeEXE);
      drv.Retype(d.cxButtonEditBackupPath, Typed);
      drv.Retype(d.cxTextEditBackupFilename, Name);
      drv.Retype(d.cxTextEditDescription, Description);
      drv.Click(d.cxButtonStart);
      EXPECT_EQ(d.PanelBackupHeader->Caption(), "Backup Complete");
      EXPECT_EQ(d.cxButtonCancel->Caption(), "Close");
      EXPECT_TRUE(HasLineStarting(d, "Processing Ended: "));
      // The engine's lines follow the window's own, its empty line kept.
      const std::vector<std::string> log = LogLines(d);
      // The search finds the engine's heading inside the dialog's own log; the line after it must
      // be the empty one.
      const auto at = std::find(log.begin(), log.end(), "Backing up data files...");
      ASSERT_NE(at, log.end());
      // At least two lines must follow before the next one is read. A failed ASSERT leaves just
      // this script, not the whole test.
      ASSERT_LT(at + 2, log.end());
      EXPECT_EQ(*(at + 1), "");
    });
  }
  // Restores File into Folder; Body runs after Start.
  void Restore(const std::string& File, const std::string& Folder, const std::vector<Box>& Boxes,
               const Script& After = {}) {
    Run(RestoreOnly(), [&](Dlg& d, TUiDriver& drv) {
      drv.Retype(d.cxButtonEditBackupFileToRestore, File);
      // Return commits the typed file name. With a readable backup and a restore path given, Start
      // must then be enabled.
      drv.Key(d.cxButtonEditBackupFileToRestore, VK_RETURN);
      drv.Retype(d.cxButtonEditRestorePath, Folder);
      drv.Focus(d.cxTextEditRestoreDescription);
      EXPECT_TRUE(d.cxButtonStart->Enabled());
      // The boxes are announced after the fields are filled in and in the order they appear, so
      // they belong to the click on Start.
      for (const Box& box : Boxes) ui().Expect(box);
      drv.Click(d.cxButtonStart);
      // The dialog is still open at this point, so After can read its labels and its last action.
      if (After) After(d, drv);
    });
  }
  // Each table file of Folder and its bytes.
  static std::map<std::string, std::string> TableFiles(const std::string& Folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(Folder)) {
      // The extension is compared in capitals, so the case used on disk does not matter.
      const std::string ext = UpperCase(e.path().extension().string());
      if (ext != ".DAT" && ext != ".IDX" && ext != ".BLB") continue;
      // The maintenance flag is written there around every run.
      if (UpperCase(e.path().stem().string()) == "ADMINISTRATION") continue;
      std::ifstream in(e.path(), std::ios::binary);
      // The whole content is kept under the file name, so two snapshots show a changed byte as
      // well as a missing or an added file.
      files[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
  }
};

TEST_F(BackupRestoreTest, ABackupWritesEveryTableOutsideMaintenanceModeAndCopiesTheProgramOnce) {
  const std::string folder = MakeFolder("backups");
  // The blanks around the path test two things at once: the backup must still find the folder, and
  // the settings must keep the text as typed.
  const std::string typed = "  " + folder + "  ";
  std::vector<bool> maintenanceWhileWriting;
  ksdb::TKSDBDatabase& db = *Dm0().KSDBDatabase1;
  // The dialog's handler is kept and called from the new one, so its progress display goes on
  // working while the test listens in.
  const auto progress = db.OnBackupProgress;
  db.OnBackupProgress = [&](TPersistent* s, const std::string& step, uint16_t pct) {
    // The flag is sampled while the engine writes, since looking after the run could not show
    // whether it was on in between.
    maintenanceWhileWriting.push_back(Main().FInMaintenanceMode);
    progress(s, step, pct);
  };
  Backup(typed, "KS Backup v5805", "Before the test", true);

  const std::string file = folder + "/KS Backup v5805 " + kDateText + ".bkp";
  ASSERT_TRUE(Exists(file));
  // Without any progress call the loop below would pass without having checked a thing.
  ASSERT_FALSE(maintenanceWhileWriting.empty());
  for (bool inMode : maintenanceWhileWriting) EXPECT_FALSE(inMode);
  EXPECT_FALSE(Main().FInMaintenanceMode);
  std::string description;
  TDateTime when = 0;
  TStringList tables, expected;
  ASSERT_TRUE(db.BackupInfo(file, description, when, tables));
  EXPECT_EQ(description, "Before the test");
  // The list inside the file is compared with the database's own table names, so a table added
  // later needs no change here.
  db.Session()->GetTableNames(RavirDatabaseName, expected);
  EXPECT_EQ(tables.Count(), expected.Count());
  EXPECT_GE(tables.IndexOf("Person"), 0);
  EXPECT_GE(tables.IndexOf("SystemTable"), 0);
  // As typed (a text column keeps no trailing blanks).
  EXPECT_EQ(Value("select Backup_Path from Administration"), TrimRight(typed));
  EXPECT_EQ(BackupPath(), typed);
  EXPECT_EQ(SettingsFile().ReadString(SettingsSection, "BackupPath", ""), typed);
  ksdb::TKSDBQuery admin(nullptr);
  admin.SetDatabaseName(RavirDatabaseName);
  admin.SetSQL("select Last_Backup from Administration");
  admin.Open();
  // Dates count in days, so 1/1440 allows a difference of one minute from the dialog's clock.
  EXPECT_NEAR(static_cast<double>(admin.Fields().Fields(0)->AsDateTime()), static_cast<double>(UiNow()), 1.0 / 1440);
  admin.Close();

  // The program copy keeps the program's mode bits and is never replaced.
  const std::string copy = folder + "/CopyOfKeystead5805";
  struct stat program {}, first {}, second {};
  // /proc/self/exe leads to the running program, which is the test program here, so the copy is
  // compared with that.
  ASSERT_EQ(stat("/proc/self/exe", &program), 0);
  ASSERT_EQ(stat(copy.c_str(), &first), 0);
  // The mask keeps the permission and special bits and drops the file type.
  EXPECT_EQ(first.st_mode & 07777, program.st_mode & 07777);
  EXPECT_EQ(first.st_size, program.st_size);
  // The second backup has another name but the same folder, so it meets the program copy left by
  // the first.
  Backup(folder, "Second", "", true);
  ASSERT_EQ(stat(copy.c_str(), &second), 0);
  // The same inode means that the file was not replaced, and the same time, down to the
  // nanosecond, that it was not rewritten in place.
  EXPECT_EQ(second.st_ino, first.st_ino);
  EXPECT_EQ(second.st_mtim.tv_sec, first.st_mtim.tv_sec);
  EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
  EXPECT_TRUE(Exists(folder + "/Second " + kDateText + ".bkp"));
}

TEST_F(BackupRestoreTest, ATableInUseAsksWhetherToBackUpAnyway) {
  const std::string folder = MakeFolder("backups");
  TOtherCopy other(DataFolder(), "Person");
  // No comes first: after a Yes the backup file would exist and the check for its absence could
  // not succeed.
  for (bool proceed : {false, true}) {
    SCOPED_TRACE(proceed);
    Run(BackupOnly(), [&](Dlg& d, TUiDriver& drv) {
      drv.Click(d.cxCheckBoxIncludeEXE);
      drv.Retype(d.cxButtonEditBackupPath, folder);
      drv.Focus(d.cxTextEditDescription);
      // The order matters: the error about the table comes during verification, then the question
      // whether to go on. The log carries a shorter wording than the box.
      ui().Expect(Box::Error("Cannot verify table: Person because it is open or in use by another user.\r\rMake sure "
                             "that all other users have exited the database and try again."));
      ui().Expect(Box::Question(kBackupQuestion)).Answer(proceed ? mrYes : mrNo);
      drv.Click(d.cxButtonStart);
      EXPECT_TRUE(HasLine(d, "Cannot verify table: Person because it is in use by another user."));
    });
    // The file exists exactly when the answer was Yes. Both ways maintenance mode must be off
    // afterwards, in the form and in the table.
    EXPECT_EQ(Exists(folder + "/KS Backup v5805 " + kDateText + ".bkp"), proceed);
    EXPECT_FALSE(Main().FInMaintenanceMode);
    EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "False");
  }
}

TEST_F(BackupRestoreTest, ARestoreBringsBackTheBackedUpRowsAndEndsTheSession) {
  const std::string folder = MakeFolder("backups");
  Member(9101, "Anna", "T&T");
  // Read before the backup, which stamps this field on finishing. The file holds the older value,
  // and that is what must come back.
  const std::string lastBackup = Value("select Last_Backup from Administration");
  Backup(folder);
  // An edit, a deletion and a log-in all happen after the backup, so none of the three may be left
  // after the restore.
  Exec("update Person set First_Name = 'Changed' where Person_ID = 9101");
  Exec("delete from Household where Household_ID = 9001");
  Exec("update DB_User set Is_Logged_In = True where User_ID = 100");
  Restore(folder + "/KS Backup v5805 " + kDateText + ".bkp", DataFolder(), {Box::Information(kRestored)},
          [](Dlg& d, TUiDriver&) {
    EXPECT_EQ(d.cxLabelMessage->Caption(), "Restore Completed Successfully.");
    EXPECT_EQ(d.LastAction(), "Restore");
  });
  EXPECT_TRUE(Main().FDatabaseWasJustRestored);
  EXPECT_EQ(Value("select First_Name from Person where Person_ID = 9101"), "Anna");
  EXPECT_EQ(Value("select Filing_Name from Household where Household_ID = 9001"), "Tester");
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 100"), "False");
  // The backup's own row: the restore does not stamp it.
  EXPECT_EQ(Value("select Last_Backup from Administration"), lastBackup);
  EXPECT_FALSE(Main().FInMaintenanceMode);
}

TEST_F(BackupRestoreTest, ARestoreThatCannotStartChangesNothing) {
  const std::string folder = MakeFolder("backups");
  Backup(folder);
  const std::string file = folder + "/KS Backup v5805 " + kDateText + ".bkp";

  // A Restore Path that does not exist.
  Run(RestoreOnly(), [&](Dlg& d, TUiDriver& drv) {
    drv.Retype(d.cxButtonEditBackupFileToRestore, file);
    drv.Key(d.cxButtonEditBackupFileToRestore, VK_RETURN);
    // The backup file is valid here, so the missing folder is the one reason for the refusal.
    drv.Retype(d.cxButtonEditRestorePath, Dir().File("no such folder"));
    drv.Focus(d.cxTextEditRestoreDescription);
    ui().Expect(Box::Error("The Restore Path is invalid. The folder specified must already exist."));
    drv.Click(d.cxButtonStart);
    EXPECT_EQ(d.cxButtonCancel->Caption(), "Close");
    EXPECT_EQ(d.cxButtonCancel->ModalResult, mrCancel);
    // An empty log shows that the run stopped at the path check, before its first step.
    EXPECT_TRUE(LogLines(d).empty());
  });

  // A table held by another copy: nothing is written.
  const auto before = TableFiles(DataFolder());
  {
    TOtherCopy other(DataFolder(), "Person");
    Restore(file, DataFolder(),
            {Box::Error("Cannot restore table: Person because it is open or in use by another user.\r\rMake sure "
                        "that all other users have exited the database and try again.")});
  }
  const auto after = TableFiles(DataFolder());
  // Equal counts together with the look-up of every old name prove that no file was added or lost.
  // The sizes come first because at() throws on a missing name.
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, bytes] : before) EXPECT_TRUE(after.at(name) == bytes) << name;
  EXPECT_FALSE(Main().FDatabaseWasJustRestored);
  EXPECT_FALSE(Main().FInMaintenanceMode);
}

TEST_F(BackupRestoreTest, AFileThatIsNotABackupCannotBeRead) {
  Touch(Dir().File("notes.bkp"), "These are notes, not a backup.");
  Run(RestoreOnly(), [&](Dlg& d, TUiDriver& drv) {
    // The restore path is filled in first and is valid, so Start can stay disabled only because of
    // the file.
    drv.Retype(d.cxButtonEditRestorePath, DataFolder());
    // The box is announced before the name is typed, because the file is read as soon as the name
    // is taken, well before Start.
    ui().Expect(Box::Error("Could not read Backup Info"));
    drv.Retype(d.cxButtonEditBackupFileToRestore, Dir().File("notes.bkp"));
    drv.Key(d.cxButtonEditBackupFileToRestore, VK_RETURN);
    drv.Focus(d.cxTextEditRestoreDescription);
    EXPECT_FALSE(d.cxButtonStart->Enabled());
  });
}

TEST_F(BackupRestoreTest, ATruncatedBackupWarnsAndEndsTheProgram) {
  const std::string folder = MakeFolder("backups");
  Backup(folder);
  const std::string file = folder + "/KS Backup v5805 " + kDateText + ".bkp";
  // Half the file still lets Start be enabled, as Restore checks, so the damage comes to light in
  // the middle of the restore.
  fs::resize_file(file, fs::file_size(file) / 2);
  const std::string target = MakeFolder("target");
  // The restore goes into a copy of the DATA folder, so the broken result does not touch the
  // tables the fixture works with.
  for (const auto& e : fs::directory_iterator(DataFolder())) fs::copy_file(e.path(), fs::path(target) / e.path().filename());
  // A restore broken off halfway can leave these tables unreadable, so they are marked beforehand
  // by file name without extension.
  for (const auto& e : fs::directory_iterator(target)) Dir().MarkDamaged(e.path().stem().string());
  Restore(file, target,
          {Box::Warning("Warning! The Restore failed. Do not trust or use the database in this condition.\r\rThe "
                        "application will now terminate. Please try again to restore the database using the latest "
                        "backup file.  (Note: Use the \"Utilities\" button from the login screen.)")});
  // The flag is set after a failed restore too: the session must end either way, since the tables
  // may have been overwritten.
  EXPECT_TRUE(Main().FDatabaseWasJustRestored);
}

}  // namespace
}  // namespace kstest::foundation
