// The two data modules: the engine's settings, the table passwords, the
// backup progress, the table components, GetNextID, the item-number table,
// the member filter, the handlers and closing everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/app_settings.h"
#include "app/foundation/messages.h"
#include "app/foundation/session_state.h"
#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "engine/access/query.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "engine/storage/ksdben/engine_error.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/support/sql_results.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// Runs the two data modules over a throwaway data folder and checks what the rest of the program
// relies on: engine settings, passwords, table and query components, and the handlers that fire
// when rows are edited. Some cases build a TDM0 alone, while most call OpenDataModules and then
// reach the modules through Dm0 and Dm1. SQL written straight to the folder sets up rows, and
// Column reads the results back past the components under test. Session state such as the club
// date, the club year and the stored passwords is shared, so a case sets it before the step that
// reads it.
class DataModules : public kstest::foundation::FoundationTest {
 protected:
  // Returns the first column of every row as text, in the order the query delivers them; no rows
  // give an empty vector. It finds the database by name, so the data modules must be open first.
  // The query is local and is gone on return, so it leaves no open cursor on the table.
  std::vector<std::string> Column(const std::string& Sql) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL(Sql);
    q.Open();
    std::vector<std::string> out;
    for (q.First(); !q.Eof(); q.Next()) out.push_back(q.Fields().Fields(0)->AsString());
    return out;
  }
  // Opens the table only when it is closed, so a table already in use keeps its position and
  // state. The reference returned is to the module's own component, never a copy.
  static ksdb::TKSDBTable& Opened(ksdb::TKSDBTable* t) {
    if (!t->Active()) t->Open();
    return *t;
  }
};

// Only TDM0 is built here, which shows that its construction alone puts the settings in place,
// with no table opened yet.
TEST_F(DataModules, TheEngineHasTheModulesSettingsBeforeAnyTableOpens) {
  TDM0 dm0(Application);
  const ksdb::TKSDBEngineSettings& s = dm0.KSDBEngine1->Settings();
  EXPECT_EQ(s.EngineType, ksdb::etClient);
  EXPECT_EQ(s.LockFileName, "ksdb.lck");
  // The three extensions are joined in the order data, index, blob, so one comparison checks both
  // the values and which role each one has. The three lines below work the same way.
  EXPECT_EQ(s.TableDataExtension + s.TableIndexExtension + s.TableBlobExtension, ".dat.idx.blb");
  EXPECT_EQ(s.TableDataBackupExtension + s.TableIndexBackupExtension + s.TableBlobBackupExtension, ".dbk.ibk.bbk");
  EXPECT_EQ(s.TableDataUpgradeExtension + s.TableIndexUpgradeExtension + s.TableBlobUpgradeExtension, ".dup.iup.bup");
  EXPECT_EQ(s.TableDataTempExtension + s.TableIndexTempExtension + s.TableBlobTempExtension, ".tmpd.tmpi.tmpb");
  EXPECT_TRUE(s.CreateTempTablesInDatabase);
  // The values go in pairs of buffer count and buffer size, for data, index and blob in turn.
  EXPECT_EQ(std::vector<int32_t>({s.MaxTableDataBufferCount, s.MaxTableDataBufferSize, s.MaxTableIndexBufferCount,
                                  s.MaxTableIndexBufferSize, s.MaxTableBlobBufferCount, s.MaxTableBlobBufferSize}),
            std::vector<int32_t>({16384, 65536, 16384, 65536, 16384, 65536}));
  EXPECT_EQ(dm0.KSDBDatabase1->DatabaseName(), "Ravir");
  // The constructor registers the module, so the global accessor gives this local object.
  EXPECT_EQ(DM0(), &dm0);
}

TEST_F(DataModules, EncryptedTablesOpenWithTheStoredPasswords) {
  kstest::foundation::CopyStartingDataFolder(DataFolder());
  {
    // The table is made in a session of its own, so the default session used by the modules takes
    // no part in creating it. The block ends both objects before the modules open the folder.
    ksdb::TKSDBSession maker(nullptr);
    maker.SetSessionName("Maker");
    maker.Open();
    ksdb::TKSDBTable secret(nullptr);
    secret.SetSessionName("Maker");
    secret.SetDatabaseName(DataFolder());
    secret.SetTableName("Secret");
    secret.FieldDefs().Add("Name", ftString, 20);
    secret.CreateTable(0, 1, 0, true, "harbour-lantern");
  }
  Dir().AddPassword("harbour-lantern");
  ksdb::GetDefaultSession()->Open();
  // A password still held by the default session would let the first try succeed and hide the
  // refusal expected below.
  ksdb::GetDefaultSession()->RemoveAllPasswords();
  // Each try uses a new table object, so the file is really opened again and nothing is carried
  // over from the try before. The object is destroyed even when Open throws.
  auto tryOpen = [&] {
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName(RavirDatabaseName);
    t.SetTableName("Secret");
    t.Open();
  };
  OpenDataModules();
  // No password has been stored yet, so the encrypted table must be refused.
  EXPECT_THROW(tryOpen(), ksdb::EKSDBEngineError);
  CloseDataModules();

  // The first password is wrong, the second is empty and the third is the right one. The table
  // opens only if the module passes on all the stored values and is not stopped by the empty one.
  // The modules were closed above because the passwords are picked up when they open.
  SettingsFile().WriteString(SettingsSection, "TablePassword1", "copper-kettle");
  SettingsFile().WriteString(SettingsSection, "TablePassword2", "");
  SettingsFile().WriteString(SettingsSection, "DatabasePassword", "harbour-lantern");
  OpenDataModules();
  EXPECT_NO_THROW(tryOpen());
  // The default session outlives this case, so the passwords are taken out of it again.
  ksdb::GetDefaultSession()->RemoveAllPasswords();
}

TEST_F(DataModules, BackupProgressReachesTheUtilitiesWindow) {
  TDM0 dm0(Application);
  dm0.KSDBDatabase1BackupProgress(nullptr, "Backing up", 10);  // no window: nothing happens
  dm0.KSDBDatabase1BackupLog(nullptr, "nobody reads this");
  auto* form = new TForm(Application);
  // Nothing hands the form to dm0: the names given to the window, the bar and the memo are the
  // only link, so renaming one of them cuts off the progress or the log.
  form->SetName(DatabaseUtilitiesWindowName);
  auto* bar = new TProgressBar(form);
  bar->SetName("cxProgressBar1");
  auto* memo = new TMemo(form);
  memo->SetName("cxMemo1");
  form->Show();
  dm0.KSDBDatabase1BackupProgress(nullptr, "Backing up", 40);
  EXPECT_EQ(bar->Position(), 40);
  // Restoring moves the same bar as backing up, and the position is the percentage passed in.
  dm0.KSDBDatabase1RestoreProgress(nullptr, "Restoring", 70);
  EXPECT_EQ(bar->Position(), 70);
  dm0.KSDBDatabase1BackupLog(nullptr, "Person backed up");
  dm0.KSDBDatabase1RestoreLog(nullptr, "Person restored");
  // Backup and restore lines are appended to the one memo in order of arrival. The line logged
  // before the window existed is not kept for later.
  EXPECT_EQ(memo->Lines().Text(), "Person backed up\nPerson restored\n");
  form->Close();
  // The form owns the bar and the memo, so deleting it frees them too.
  delete form;
}

TEST_F(DataModules, ComponentsCarryTheirTablesAndOpenOnFirstUse) {
  OpenDataModules();
  TDM1& dm = Dm1();
  // Adding or removing a table component of TDM1 changes this count.
  EXPECT_EQ(dm.Tables().size(), 74u);
  for (ksdb::TKSDBTable* t : dm.Tables()) {
    EXPECT_FALSE(t->Active()) << t->Name();
    EXPECT_EQ(t->DatabaseName(), "Ravir");
    if (t == dm.Table1) continue;
    // A component is named "tbl" plus its table, so the table Person gives tblPerson. Three break
    // the rule: tblGen_CommType drops an underscore, and tblLeader and tblMember are named for
    // their role, so for these two only the prefix is compared.
    EXPECT_EQ(t->Name(), "tbl" + (t == dm.tblGen_CommType ? std::string("Gen_CommType")
                                  : t == dm.tblLeader || t == dm.tblMember ? t->Name().substr(3)
                                                                           : t->TableName()));
    // Each table has a data source with the same ending, as dsPerson for tblPerson. The assertion
    // ends the case on a missing one, because the next check dereferences it.
    auto* ds = dynamic_cast<TDataSource*>(dm.FindComponent("ds" + t->Name().substr(3)));
    ASSERT_NE(ds, nullptr) << t->Name();
    EXPECT_EQ(ds->DataSet(), t);
  }
  EXPECT_EQ(dm.tblGen_CommType->TableName(), "Gen_Comm_Type");
  EXPECT_EQ(dm.tblLeader->TableName(), "Person");
  EXPECT_EQ(dm.tblMember->IndexName(), "Filing_Name_ndx");
  EXPECT_TRUE(dm.tblMember->Filtered());
  EXPECT_EQ(dm.tblDB_User->Filter(), "Deleted = 'No'");
  EXPECT_EQ(dm.tblLeader->Filter(), "Member_Type = 'Leader' and Person_ID > 0");
  EXPECT_EQ(dm.tblGen_Church_Name->IndexFieldNames(), "Church_Name");
  EXPECT_EQ(dm.Table1->TableName(), "");
  Opened(dm.tblPerson);
  Opened(dm.tblClub_Session);
  Opened(dm.tblGen_Club_Assignment);
  EXPECT_TRUE(dm.tblPerson->Active());

  // True lets members of every status through, and false keeps only Active and Visitor. The
  // condition on Person_ID stays in both, so rows with zero or negative IDs never show.
  dm.SetMemberFilter(true);
  EXPECT_EQ(dm.tblMember->Filter(), "Person_ID > 0");
  dm.SetMemberFilter(false);
  EXPECT_EQ(dm.tblMember->Filter(), "Person_ID > 0 and (Status = 'Active' or Status = 'Visitor')");
}

TEST_F(DataModules, GetNextIDCountsAndReportsAMissingTable) {
  OpenDataModules();
  // A known start shows the order of the steps: the caller gets the stored 10000, and 10001 is
  // left for the next call.
  Exec("update Next_ID set ID = 10000");
  EXPECT_EQ(Dm1().GetNextID(), 10000);
  EXPECT_EQ(Column("select ID from Next_ID"), std::vector<std::string>{"10001"});

  // The table is closed before its files are removed, so the next call has to open it again and
  // meets the missing files.
  Dm1().tblNext_ID->Close();
  for (const char* ext : {".dat", ".idx", ".blb"}) fs::remove(DataFolder() + "/Next_ID" + ext);
  Box box = Box::Error(std::string("An error occurred while attempting to get the Next_ID number. ") + LineBreak +
                       "You may try your previous action again. If you get this message again, " + LineBreak +
                       "please exit and then restart the application." + LineBreak + LineBreak + "KSDB Engine Error");
  // Only the beginning of the message is compared, since the engine's own text follows it.
  ui().Expect(box.Prefix());
  // A failure comes back as -1 after the message, not as an exception, so callers have to test for
  // it. The table is left closed.
  EXPECT_EQ(Dm1().GetNextID(), -1);
  EXPECT_FALSE(Dm1().tblNext_ID->Active());
  const std::vector<std::string> logged = Column("select Error_Description from Error_Log");
  // Calling back() on an empty vector is undefined, so the case must stop here when nothing was
  // logged.
  ASSERT_FALSE(logged.empty());
  // rfind with position 0 tests for a prefix: it gives 0 only when the text begins with these
  // words.
  EXPECT_EQ(logged.back().rfind("GetNextID: KSDB Engine Error", 0), 0u) << logged.back();
}

TEST_F(DataModules, TheItemNumberTable) {
  OpenDataModules();
  // The three items cover the three outcomes. B200 has a multipack number and gives two rows, A100
  // has an empty one and gives a single row, and C300 is discontinued and gives none, not even for
  // its multipack.
  Exec("insert into Inventory (Item_Number, Description, Pkg_Qty, Cost, Status, Multipack_Item_Number, "
       "Multipack_Description, Multipack_Qty, Multipack_Cost) values "
       "('B200', 'Badge', 1, 2.5, 'Active', 'B200-10', 'Badge ten pack', 10, 20)");
  Exec("insert into Inventory (Item_Number, Description, Pkg_Qty, Cost, Status, Multipack_Item_Number) values "
       "('A100', 'Book', 1, 8, 'Active', '')");
  Exec("insert into Inventory (Item_Number, Description, Pkg_Qty, Cost, Status, Multipack_Item_Number) values "
       "('C300', 'Old cap', 1, 4, 'Discontinued', 'C300-5')");
  // The flag asks for a refill, and filling the table lowers it again.
  Dm1().SetNeedToRefreshMemTableInventoryItemNumbers(true);
  Dm1().PopulateMemTableInventoryItemNumbers();
  EXPECT_FALSE(Dm1().NeedToRefreshMemTableInventoryItemNumbers());
  ksdb::TKSDBTable& mem = *Dm1().memTableInventoryItemNumbers;
  std::vector<std::string> rows;
  // The rows are read in the table's own order. A100 was inserted after B200 but is expected
  // before it, so the order is by item number and not by insertion.
  for (mem.First(); !mem.Eof(); mem.Next()) {
    rows.push_back(mem.FieldByName("Item_Number")->AsString() + " " + mem.FieldByName("Description")->AsString() +
                   " " + mem.FieldByName("Pkg_Qty")->AsString());
  }
  // The starting folder's own stock comes first when it has any; compare
  // the rows of the three items above.
  std::vector<std::string> ours;
  for (const std::string& r : rows) {
    // A row is never an empty string, because two spaces are always joined in, so r[0] is valid.
    if (r[0] == 'A' || r[0] == 'B' || r[0] == 'C') ours.push_back(r);
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"A100 Book 1", "B200 Badge 1", "B200-10 Badge ten pack 10"}));
  EXPECT_EQ(Dm1().dsInventoryItemAndMultipackNumbers->DataSet(), &mem);
}

TEST_F(DataModules, Handlers) {
  OpenDataModules();
  TDM1& dm = Dm1();
  ksdb::TKSDBTable& admin = Opened(dm.tblAdministration);
  admin.Edit();
  // The stray spaces here and after the postal code must be gone from the combined field, which is
  // built when the row is posted. Two spaces are kept between state and postal code.
  admin.FieldByName("City")->SetAsString(" Springfield ");
  admin.FieldByName("State")->SetAsString("IL");
  admin.FieldByName("Postal_Code")->SetAsString("62704 ");
  admin.Post();
  EXPECT_EQ(admin.FieldByName("City_State_Postal_Code")->AsString(), "Springfield, IL  62704");

  ksdb::TKSDBTable& exclude = Opened(dm.tblClub_Date_Exclude);
  const int before = exclude.RecordCount();
  // The first pass stores the date, and the second tries the same date again and must be refused.
  for (int i = 0; i < 2; ++i) {
    exclude.Append();
    exclude.FieldByName("Excluded_Date")->SetAsDateTime(EncodeDate(2026, 12, 24));
    if (i == 1) {
      ui().Expect(Box::Error(std::string("The date you are trying to enter is invalid, ") + LineBreak +
                             "or is already in the list."));
      // The handler shows its message and then raises EAbort, which stops the post without a
      // second error message.
      EXPECT_THROW(exclude.Post(), EAbort);
    } else {
      exclude.Post();
    }
  }
  // Browse state means the refused row was also cancelled, so no half-entered row is pending. The
  // count grows by one for the two attempts.
  EXPECT_EQ(exclude.State(), dsBrowse);
  EXPECT_EQ(exclude.RecordCount(), before + 1);

  ksdb::TKSDBTable& custom = Opened(dm.tblCustom_Field);
  custom.Append();
  custom.FieldByName("Field_Name")->SetAsString("Custom_1");
  ui().Expect(Box::Error("The Display Name is required."));
  EXPECT_THROW(custom.Post(), EAbort);
  EXPECT_EQ(custom.State(), dsBrowse);
  // This report column already carries the field's old name. Posting the custom field must rename
  // it as well, so that reports show "Shirt size".
  Exec("insert into Report_Column (ReportID, FieldName, DisplayName) values (1, 'Custom_7', 'Old name')");
  custom.Append();
  custom.FieldByName("Field_Name")->SetAsString("Custom_7");
  custom.FieldByName("Display_Name")->SetAsString("Shirt size");
  custom.Post();
  EXPECT_EQ(Column("select DisplayName from Report_Column where FieldName = 'Custom_7'"),
            std::vector<std::string>{"Shirt size"});

  ksdb::TKSDBTable& training = Opened(dm.tblGen_Training);
  training.Append();
  ui().Expect(Box::Error("The Description is required."));
  EXPECT_THROW(training.Post(), EAbort);
  EXPECT_EQ(training.State(), dsBrowse);

  ksdb::TKSDBTable& users = Opened(dm.tblDB_User);
  // The current row of the users table decides which user a new access row belongs to, so it is
  // positioned before the append.
  users.First();
  const int32_t user = users.FieldByName("User_ID")->AsInteger();
  ksdb::TKSDBTable& access = Opened(dm.tblUser_Club_Access);
  access.Append();
  EXPECT_EQ(access.FieldByName("User_ID")->AsInteger(), user);
  EXPECT_FALSE(access.FieldByName("Allow_Access")->AsBoolean());
  // A null would also read as False, so this check proves that the default was really written.
  EXPECT_FALSE(access.FieldByName("Allow_Access")->IsNull());
  access.Cancel();

  // The club date must be set before the append, because the new row takes its Effective date from
  // it.
  SetCurrentClubDate(EncodeDate(2026, 9, 16));
  ksdb::TKSDBTable& pins = Opened(dm.tblGen_Journey_Pin_Award);
  pins.Append();
  EXPECT_EQ(pins.FieldByName("Effective")->AsDateTime(), EncodeDate(2026, 9, 16));
  EXPECT_EQ(pins.FieldByName("Expiration")->AsDateTime(), EncodeDate(2030, 12, 31));
  pins.Cancel();
  // The key is the next after the highest.
  int32_t highest = 0;
  // The keys are scanned instead of using the record count, since gaps in the numbering would make
  // the two differ. The append above was cancelled and so used up no key.
  for (pins.First(); !pins.Eof(); pins.Next())
    highest = std::max(highest, pins.FieldByName("Journey_Award_Pin_ID")->AsInteger());
  pins.Append();
  EXPECT_EQ(pins.FieldByName("Journey_Award_Pin_ID")->AsInteger(), highest + 1);
  pins.Cancel();

  // Opening the lookup fills its vClub_Year parameter from the current club year, so the year has
  // to be set first.
  SetCurrentClubYear("2026-2027");
  try {
    dm.qryLeaderLookup->Open();
  } catch (const ksdb::EKSDBEngineError& e) {
    // Only the error for SQL the engine does not support yet is let through. The parameter is
    // still checked below, as it must be filled before the query runs.
    if (!kstest::sql::NotAvailableYet(e)) throw;
  }
  EXPECT_EQ(dm.qryLeaderLookup->ParamByName("vClub_Year")->AsString(), "2026-2027");
}

TEST_F(DataModules, CalculatedFields) {
  struct TCase {
    const char* Locale;
    const char* Text;
  };
  // For 5 March, 0409 and an empty locale put the month first and give 3/5, while 0c09 and 1009
  // put the day first and give 5/3. Neither part is padded with a zero.
  for (const TCase& c : {TCase{"0409", "3/5"}, TCase{"0c09", "5/3"}, TCase{"1009", "5/3"}, TCase{"", "3/5"}}) {
    EXPECT_EQ(TDM1::PartialBirthday(EncodeDate(2015, 3, 5), c.Locale), c.Text) << c.Locale;
  }
  EXPECT_EQ(TDM1::PartialBirthday(EncodeDate(2015, 11, 25), "0409"), "11/25");

  kstest::foundation::TRecordingMainWindow main;
  // The recording window stands in for the main window and supplies the locale code. It exists
  // before the modules open, so it also records the status bar call made on connecting.
  main.Locale = "0c09";
  OpenDataModules();
  EXPECT_EQ(main.Calls, std::vector<std::string>{"SetStatusBar"});  // the database connected
  ksdb::TKSDBTable& section = Opened(Dm1().tblSection);
  ASSERT_NE(section.FindField("vUnit_Name"), nullptr);
  EXPECT_EQ(section.FindField("vUnit_Name")->FieldKind(), fkCalculated);
  EXPECT_EQ(section.FindField("vSection_Num")->AsString(), "");
  // The calculated fields are added beside the stored columns and do not replace them.
  EXPECT_NE(section.FindField("Section_ID"), nullptr);
}

TEST_F(DataModules, BirthdaysFollowTheLocaleCode) {
  kstest::foundation::TRecordingMainWindow main;
  main.Locale = "0c09";
  OpenDataModules();
  ksdb::TKSDBQuery& birthdays = *Dm1().qryBirthdays;
  // The range covers all of the year 2000, although the birth dates themselves lie in other years.
  birthdays.ParamByName("vFromDate")->SetAsDate(EncodeDate(2000, 1, 1));
  birthdays.ParamByName("vToDate")->SetAsDate(EncodeDate(2000, 12, 31));
  birthdays.ParamByName("vClub_Year")->SetAsString("2026-2027");
  try {
    birthdays.Open();
  } catch (const ksdb::EKSDBEngineError& e) {
    if (!kstest::sql::NotAvailableYet(e)) throw;
    GTEST_SKIP() << "the birthday query waits for joins: " << e.what();
  }
  // The expected text is worked out from each row's own birth date, so the loop holds for whatever
  // people the folder contains.
  for (birthdays.First(); !birthdays.Eof(); birthdays.Next()) {
    EXPECT_EQ(birthdays.FieldByName("vPartialBday")->AsString(),
              TDM1::PartialBirthday(birthdays.FieldByName("Birth_Date")->AsDateTime(), "0c09"));
  }
}

TEST_F(DataModules, RefreshingAndClosingEverything) {
  OpenDataModules();
  TDM1& dm = Dm1();
  int person = 0, leader = 0, session = 0;
  // Each handler counts its own table's refreshes, which shows exactly which components a call
  // reached.
  Opened(dm.tblPerson).AfterRefresh = [&](TDataSet*) { ++person; };
  Opened(dm.tblLeader).AfterRefresh = [&](TDataSet*) { ++leader; };
  Opened(dm.tblPerson_Session).AfterRefresh = [&](TDataSet*) { ++session; };
  // The match is on the table name and not the component name, so tblLeader, which also reads
  // Person, is refreshed too. It is also a whole-name match: Person_Session begins with the same
  // word but stays at 0.
  dm.RefreshDataSetsUsingTableName("Person");
  EXPECT_EQ(person, 1);
  EXPECT_EQ(leader, 1);
  EXPECT_EQ(session, 0);
  dm.RefreshDataSetsUsingTableName("Person_Session");
  EXPECT_EQ(session, 1);
  EXPECT_EQ(person, 1);

  // The scratch query gets a text and a parameter, so that closing everything has something to
  // clear.
  dm.Query1->SetSQL("select Person_ID from Person where Person_ID = :vID");
  dm.Query1->ParamByName("vID")->SetAsInteger(1);
  dm.Query1->Open();
  dm.qryFeeBalance->Open();  // a second canned result beside the first
  EXPECT_TRUE(dm.qryFeeBalance->Active());
  dm.CloseAllDataSets();
  for (ksdb::TKSDBTable* t : dm.Tables()) EXPECT_FALSE(t->Active()) << t->Name();
  for (ksdb::TKSDBQuery* q : dm.Queries()) {
    EXPECT_FALSE(q->Active()) << q->Name();
    EXPECT_FALSE(q->Prepared()) << q->Name();
  }
  // A scratch query loses its text and parameters, while a query with a text of its own, such as
  // qryFeeBalance with its two lines, keeps it and can be opened again.
  EXPECT_EQ(dm.Query1->SQL().Count(), 0);
  EXPECT_EQ(dm.Query1->Params().Count(), 0);
  EXPECT_EQ(dm.qryFeeBalance->SQL().Count(), 2);
}

}  // namespace
}  // namespace ks

namespace ks {
namespace {

// Every shared component opens over the folder the build makes: the
// database of TDM0, the tables of TDM1 with their orders and filters, and
// the queries with a text of their own.  Table1 (no table name) and the
// Trek compass component (a table the folder does not hold) stay closed.
TEST_F(DataModules, EverySharedComponentOpensOverTheStartingFolder) {
  OpenDataModules();
  EXPECT_TRUE(Dm0().KSDBDatabase1->Connected());
  TDM1& dm = Dm1();
  for (ksdb::TKSDBTable* t : dm.Tables()) {
    if (t == dm.Table1 || t == dm.tblGen_Trek_Compass_Award) continue;
    // Errors are caught table by table, so one failure does not end the loop and each component
    // that cannot open is named.
    try {
      t->Open();
    } catch (const std::exception& e) {
      ADD_FAILURE() << t->Name() << ": " << e.what();
    }
  }
  EXPECT_TRUE(dm.memTableInventoryItemNumbers->Active());
  // The leader lookup takes its club year from the session state when it opens, so this comes
  // before the queries.
  SetCurrentClubYear("2026-2027");
  // The parameters their callers set.
  dm.qryLastAttend->ParamByName("vPerson_ID")->SetAsInteger(1);
  dm.qryLastAttend->ParamByName("vClub_Year")->SetAsString("2026-2027");
  dm.qryBirthdays->ParamByName("vFromDate")->SetAsDate(EncodeDate(2000, 1, 1));
  dm.qryBirthdays->ParamByName("vToDate")->SetAsDate(EncodeDate(2000, 12, 31));
  dm.qryBirthdays->ParamByName("vClub_Year")->SetAsString("2026-2027");
  for (ksdb::TKSDBQuery* q : dm.Queries()) {
    if (q->SQL().Count() == 0) continue;  // the scratch queries
    try {
      q->Open();
    } catch (const std::exception& e) {
      ADD_FAILURE() << q->Name() << ": " << e.what();
    }
  }
}

// The audit stamps of every table of the folder: Created and Modified are
// moments, Created_By and Modified_By user IDs (small integers in the two
// check-out tables).  The deletion journal's key values hold three values
// of the widest key columns of the schema with their two separators.
TEST_F(DataModules, TheFoldersAuditStampsAndJournalWidths) {
  OpenDataModules();
  std::vector<std::string> names;
  // Every table has one .dat file, so the stems of those files are the table names.
  for (const fs::directory_entry& e : fs::directory_iterator(DataFolder())) {
    if (e.path().extension() == ".dat") names.push_back(e.path().stem().string());
  }
  // An empty or half-made folder would let the loop below pass with little or nothing checked.
  ASSERT_GT(names.size(), 80u);
  int widestKey = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName(RavirDatabaseName);
    t.SetTableName(name);
    t.Open();
    const bool checkout = name == "Club_Checkout" || name == "Household_Checkout";
    for (const char* moment : {"Created", "Modified"}) {
      // FindField gives null for a missing column, so a table without these stamps is passed over
      // and not reported.
      if (TField* f = t.FindField(moment)) {
        EXPECT_EQ(f->DataType(), ftDateTime) << moment;
      }
    }
    for (const char* user : {"Created_By", "Modified_By"}) {
      if (TField* f = t.FindField(user)) {
        EXPECT_EQ(f->DataType(), checkout ? ftSmallint : ftInteger) << user;
      }
    }
    for (int i = 0; i < t.IndexDefs().Count(); ++i) {
      const TIndexDef* index = t.IndexDefs().Items(i);
      if (!index->Options.Contains(ixPrimary)) continue;
      size_t from = 0;
      while (from <= index->Fields.size()) {
        // The last column has no semicolon after it, so find gives npos and min cuts that to the
        // length. For "Person_ID;Club_Year", 19 characters long, the first turn takes positions 0
        // to 8 and the second 10 to 18; from is then 20 and the loop ends.
        const size_t to = std::min(index->Fields.find(';', from), index->Fields.size());
        // A table without a key of its own is keyed by the engine's record
        // number, which is no column.
        if (const TField* key = t.FindField(index->Fields.substr(from, to - from))) {
          // A number's decimal text is at most 11 characters.
          widestKey = std::max(widestKey, key->DataType() == ftString ? key->Size() : 11);
        }
        from = to + 1;
      }
    }
  }
  ksdb::TKSDBTable& journal = Opened(Dm1().tblDeletion_Log);
  // With a widest key of 20 characters, for example, the field would need at least 3 * 20 + 2 =
  // 62. Widening a key column in any table can therefore make this check fail until the journal's
  // field is widened too.
  EXPECT_GE(journal.FieldByName("Primary_Key_Values")->Size(), 3 * widestKey + 2) << "widest key " << widestKey;
}

}  // namespace
}  // namespace ks
