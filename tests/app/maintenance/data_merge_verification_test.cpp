// The verification of every registered table of the Primary before a
// check-out and of the Secondary on the drive before a check-in.
#include "tests/app/maintenance/data_merge_fixture.h"

#include "app/foundation/dm1.h"
#include "engine/storage/ksdbcn/formats.h"

namespace kstest::foundation {
namespace {

using namespace ks;
namespace fs = std::filesystem;

class VerificationTest : public DataMergeTest {
 protected:
  bool Logged(Dlg& d, const std::string& aLine) { return Has(Lines(d.LogLines()), aLine); }
  bool LoggedStart(Dlg& d, const std::string& aStart) {
    for (const std::string& l : Lines(d.LogLines()))
      if (l.rfind(aStart, 0) == 0) return true;
    return false;
  }
  // Opens the copy on usb1 as "Import".
  void OpenCopy(Dlg& d) {
    d.dbImport->SetDirectory(Dir().File("usb1/Keystead/Data"));
    d.dbImport->Open();
  }
};

const char* const kMissingFiles =
    " files are missing. This problem must be resolved before you can run the Check-out/Check-in procedure.";
const char* const kExclusivePrimary =
    "Verification could not be completed on all tables. (Exclusive access is required) Close this dialog and then "
    "exit the database and make sure all users are logged out and that there are no instances of KSdb running. Then "
    "log back in and try again to perform the Check-in process.";
const char* const kExclusiveSecondary =
    "Verification could not be completed on all tables. (Exclusive access is required) Close this dialog and then "
    "exit the database and make sure all users are logged out and that there are no instances of KS running. Then "
    "log back in and try again to perform the Check-in process.";

TEST_F(VerificationTest, SoundTablesPassInBothCopiesAndThePrimarysPassIsKept) {
  CopyToDrive("usb1");
  Dlg& d = Window();
  EXPECT_TRUE(d.RunTableVerificationOnPrimaryDB());
  EXPECT_TRUE(d.FPrimaryVerified);
  EXPECT_TRUE(Logged(d, "Verifying the tables in the Primary DB..."));
  EXPECT_TRUE(Logged(d, "Done.  Verification completed with no errors found."));
  EXPECT_EQ(d.cxLabelMessage->Caption(), "Verification of Primary DB tables completed successfully.");
  EXPECT_EQ(Screen.Cursor(), TCursor::crDefault);
  OpenCopy(d);
  EXPECT_TRUE(d.RunTableVerificationOnSecondaryDB());
  EXPECT_EQ(d.cxLabelMessage->Caption(), "Verification of Secondary DB tables completed successfully.");
  EXPECT_FALSE(d.cxProgressBar1->Visible());
  d.dbImport->Close();
}

TEST_F(VerificationTest, EveryDamagedTableIsNamedAndCounted) {
  Dlg& d = Window();
  Dm1().CloseAllDataSets();
  Dm0().KSDBDatabase1->Close();
  // The first index page of each overwritten.
  for (const char* table : {"Gen_State", "Gen_Title"}) {
    Dir().MarkDamaged(table);
    std::fstream file(DataFolder() + "/" + table + ".idx", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(ksdb::KSDB_INDEX_FILE_HEADER_SIZE + 16);
    const std::string junk(256, '\x5A');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  Dm0().KSDBDatabase1->Open();
  EXPECT_FALSE(d.RunTableVerificationOnPrimaryDB());
  EXPECT_FALSE(d.FPrimaryVerified);
  for (const char* table : {"Gen_State", "Gen_Title"}) {
    SCOPED_TRACE(table);
    EXPECT_TRUE(LoggedStart(d, std::string("... >> The \"") + table + "\" table is corrupted. The Check-out procedure "
                                                                         "should NOT be run.  Run the REPAIR utility"));
    EXPECT_TRUE(Has(ErrorLogDescriptions(),
                    std::string("FormDataMergeDlg.RunTableVerificationOnPrimaryDB found corruption in Primary DB table: ") + table));
  }
  EXPECT_TRUE(LoggedStart(d, "Done.  Verification of the Primary DB tables indicates corruption in 2 tables. Do NOT "
                             "run the Check-out procedure. Run the Repair utility"));
  EXPECT_EQ(d.cxLabelMessage->Caption(),
            "Done.  Verification of the Primary DB tables indicates corruption in 2 tables. Do NOT run the Check-out "
            "procedure. Run Repair.");
}

TEST_F(VerificationTest, AnEngineErrorEndsTheLoopWithItsTexts) {
  struct Case {
    const char* name;
    std::function<void(Dlg&)> prepare;
    bool secondary;
    std::string lastLine;
  };
  std::unique_ptr<TOtherCopy> other;
  const auto ghost = [](const char* db) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(db);
    q.SetSQL("insert into SystemTable (PhysicalTableName, DisplayName) values ('Ghost', 'Ghost')");
    q.ExecSQL();
  };
  const std::vector<Case> cases = {
      {"files missing in the Primary", [&](Dlg&) { ghost(RavirDatabaseName); }, false,
       std::string("Verification could not be completed on all tables because the Ghost") + kMissingFiles},
      {"files missing in the Secondary", [&](Dlg&) { ghost("Import"); }, true, kExclusiveSecondary},
      {"a table held by another copy", [&](Dlg&) { other = std::make_unique<TOtherCopy>(DataFolder(), "Role"); },
       false, kExclusivePrimary},
  };
  CopyToDrive("usb1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dlg& d = Window();
    OpenCopy(d);
    c.prepare(d);
    ui().Expect(Box::Error("KSDB Engine Error # ").Prefix());
    EXPECT_FALSE(c.secondary ? d.RunTableVerificationOnSecondaryDB() : d.RunTableVerificationOnPrimaryDB());
    const std::vector<std::string> log = Lines(d.LogLines());
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back(), c.lastLine);
    EXPECT_EQ(log[log.size() - 2].rfind("Error: KSDB Engine Error # ", 0), 0u);
    EXPECT_EQ(ErrorLogDescriptions().back().rfind(std::string("FormDataMergeDlg.RunTableVerificationOn") +
                                                      (c.secondary ? "SecondaryDB: " : "PrimaryDB: "),
                                                  0),
              0u);
    EXPECT_FALSE(d.FPrimaryVerified);
    other.reset();
    Exec("delete from SystemTable where PhysicalTableName = 'Ghost'");
    d.dbImport->Close();
    CloseWindow();
  }
}

TEST_F(VerificationTest, TheSecondaryPassesOverThePhotosAndNamesThatAreNoTables) {
  CopyToDrive("usb1");
  Dlg& d = Window();
  OpenCopy(d);
  // The photos are left out of the Secondary's check: their files may go.
  for (const char* ext : {".dat", ".idx", ".blb"}) fs::remove(Dir().File("usb1/Keystead/Data/Inventory_Photo") + ext);
  ExecImport("insert into SystemTable (PhysicalTableName, DisplayName) values ('Person; drop table Award', 'x')");
  EXPECT_TRUE(d.RunTableVerificationOnSecondaryDB());
  EXPECT_TRUE(Logged(d, "... RunTableVerificationOnSecondaryDB: invalid table name Person; drop table Award"));
  ksdb::TKSDBQuery award(nullptr);
  award.SetDatabaseName("Import");
  award.SetSQL("select count(*) from Award");
  EXPECT_NO_THROW(award.Open());
  award.Close();
  d.dbImport->Close();

  // In the Primary the photos are verified like every table.
  Dm1().CloseAllDataSets();
  Dm0().KSDBDatabase1->Close();
  fs::rename(DataFolder() + "/Inventory_Photo.dat", Dir().File("Inventory_Photo.dat"));
  Dm0().KSDBDatabase1->Open();
  ui().Expect(Box::Error("KSDB Engine Error # ").Prefix());
  EXPECT_FALSE(d.RunTableVerificationOnPrimaryDB());
  EXPECT_TRUE(Logged(d, std::string("Verification could not be completed on all tables because the Inventory_Photo") +
                            kMissingFiles));
  Dm0().KSDBDatabase1->Close();
  fs::rename(Dir().File("Inventory_Photo.dat"), DataFolder() + "/Inventory_Photo.dat");
  Dm0().KSDBDatabase1->Open();
}

}  // namespace
}  // namespace kstest::foundation
