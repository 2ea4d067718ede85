// The SQL workbench: who may open it, the refusals it applies (box, log row,
// count), the column check over the database, the lock, running with its
// report, the live switch and Save, closing with a pending edit, the SQL
// files and printing.
#include "app/maintenance/sql_workbench.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "platform/grid/griddriver.h"
#include "platform/report/preview.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/maintenance/utilities_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// An administration window that records the workbench button's disabling.
class TStandInAdmin : public TForm, public IAdminWindow {
 public:
  explicit TStandInAdmin(TComponent* Owner) : TForm(Owner) {}
  void RefreshAdmin() override {}
  void ApplySecuritySettings() override {}
  void RefreshUserList() override {}
  void SetClubYear() override {}
  void SetCustomFieldDisplayName() override {}
  TTabSheet* AdminTabSheet(const std::string&) override { return nullptr; }
  void DisableSQLWorkbenchButton() override { ++Disabled; }
  int Disabled = 0;
};

class SQLWorkbenchTest : public UtilitiesTest {
 protected:
  void SetUp() override {
    UtilitiesTest::SetUp();
    SQLWorkbenchLocked() = false;
    FManager = std::make_unique<TFormManager>();
    SetFormManager(FManager.get());
  }
  void TearDown() override {
    if (TFormSQLWorkbench* w = Workbench()) {
      w->ResultQuery()->Cancel();
      w->Close();
      ui().Pump();
    }
    SQLWorkbenchLocked() = false;
    SetFormManager(nullptr);
    FManager.reset();
    UtilitiesTest::TearDown();
  }
  TFormSQLWorkbench* Workbench() {
    return dynamic_cast<TFormSQLWorkbench*>(Application->FindForm("TFormSQLWorkbench"));
  }
  TFormSQLWorkbench& Open() {
    FManager->OpenForm(SQLWorkbenchClass, 1);
    TFormSQLWorkbench* w = Workbench();
    EXPECT_NE(w, nullptr);
    return *w;
  }
  // Types the statement and presses "Run SQL".
  void Run(TFormSQLWorkbench& w, const std::string& aSQL) {
    ui().Retype(w.memoSQL, aSQL);
    ui().Click(w.btnRunSQL);
  }
  static std::string Panel(TFormSQLWorkbench& w, int i) { return w.StatusBar->Panels(i)->Text(); }
  int FirstMember() { return std::stoi(Value("select min(Person_ID) from Person")); }
  TGridDriver& Grid() {
    if (!FGrid) FGrid = std::make_unique<TGridDriver>(ui());
    return *FGrid;
  }
  std::unique_ptr<TFormManager> FManager;
  std::unique_ptr<TGridDriver> FGrid;
};

TEST(SQLWorkbenchText, ElapsedTimeAndTitleFromFile) {
  const std::vector<std::pair<int64_t, std::string>> times = {
      {0, "00:00:00"}, {2500, "00:00:02.5000000"}, {3723000, "01:02:03"}, {90061001, "1.01:01:01.0010000"}};
  for (const auto& [ms, text] : times) EXPECT_EQ(WorkbenchElapsedText(ms), text) << ms;
  const std::vector<std::pair<std::string, std::string>> titles = {
      {"/tmp/a/SQL_for_Members.txt", "Members"}, {"Leaders.txt", "Leaders"}, {"Notes.TXT", "Notes.TXT"}};
  for (const auto& [file, title] : titles) EXPECT_EQ(WorkbenchTitleFromFile(file), title) << file;
}

TEST_F(SQLWorkbenchTest, OnlyAdministratorsInThePrimaryAndSupportAccountsOpenIt) {
  struct Case {
    int32_t UserID;
    const char* AccountType;
    bool Primary;
    bool Opens;
  };
  const std::vector<Case> cases = {{100, "Administrator", true, true},
                                   {101, "User", true, false},
                                   {102, "Kiosk", true, false},
                                   {100, "Administrator", false, false},
                                   {50, "User", false, true}};
  for (const Case& c : cases) {
    SetCurrentUser(c.UserID, "Demo", "Demo", c.AccountType, 2);
    SetIsPrimaryDatabase(c.Primary);
    if (!c.Opens) ui().Expect(Box::Information("The SQL Workbench is available to administrators only."));
    FManager->OpenForm(SQLWorkbenchClass, 1);
    TFormSQLWorkbench* w = Workbench();
    EXPECT_EQ(w != nullptr, c.Opens) << c.UserID << " " << c.AccountType;
    if (w != nullptr) {
      w->Close();
      ui().Pump();
    }
  }
  SetCurrentUser(100, "Demo", "Demonstration Administrator", "Administrator", 2);
  SetIsPrimaryDatabase(true);
  TFormSQLWorkbench& w = Open();
  EXPECT_EQ(w.Caption(), "SQL Workbench");
  EXPECT_EQ(w.Tag, 1);
  w.SetWindowState(TWindowState::wsMinimized);
  FManager->OpenForm(SQLWorkbenchClass, 1);
  EXPECT_EQ(Workbench(), &w) << "the same window";
  EXPECT_EQ(w.WindowState(), TWindowState::wsNormal);
}

TEST_F(SQLWorkbenchTest, RefusalsShowTheirBoxLogTheirRowAndCount) {
  Exec("create table Pass_Holder (Holder_ID integer, Password varchar(20))");
  Exec("insert into Pass_Holder values (1, 'x')");
  struct Case {
    std::string SQL;
    std::vector<std::string> Boxes;
    std::string LogPart;  // the refusal's words, between the screen name and " [ "
    int Counted;
  };
  const std::vector<Case> cases = {
      {"alter table Person add X integer",
       {"Alter statements are not permitted."},
       " Alter statements are not permitted.",
       1},
      {"select * from Person where Note = 'drop it'",
       {"Drop statements are not permitted."},
       " Drop statements are not permitted.",
       1},
      {"create index A on Person (Code)",
       {"Create statements are not permitted."},
       " Create statements are not permitted.",
       1},
      {"select * into X from Gen_Book ",
       {"INSERT INTO Gen_Book is not permitted."},
       " INSERT INTO Gen_Book is not permitted.",
       1},
      {"import table Person from 'a.csv'",
       {"IMPORT statements are not permitted because we must maintain the integrity of the relational data model. "
        "Please contact technical support to discuss your needs."},
       " IMPORT statements are not permitted.",
       1},
      {"export table Person to 'a.csv'",
       {"EXPORT statements are not permitted. If you need to export data, use the export features that are built "
        "into all of the major grids."},
       " EXPORT statements are not permitted.",
       1},
      {"select * from DB_User",
       {"Access to the User table is not permitted."},
       " attempted to access the User file",
       1},
      {"select Password as P, Login_ID from DB_User",
       {"Access to the User table is not permitted."},
       " attempted to access the User file",
       1},
      {"select * from Pass_Holder", {}, " attempted to access the User file", 1},
      {"insert into Gen_Book_Club (Book_ID) values (9999)",
       {"Inserting records in the Generic Handbook is not permitted."},
       " inserting records is not permitted.",
       1},
      {"update Gen_Book_Club set Book_ID = 1",
       {"Updating records in the Generic Handbook is not permitted."},
       " updating records is not permitted.",
       1},
      {"/* note */ update Gen_Book set Book_Name = 'x'",
       {"Updating records in the Generic Handbook is not permitted."},
       " updating records is not permitted.",
       1},
      {"drop table X; create table X (A integer)",
       {"Drop statements are not permitted.", "Create statements are not permitted.",
        "Only one SQL statement can be run at a time."},
       " Scripts of several statements are not permitted.",
       3},
  };
  for (const Case& c : cases) {
    TFormSQLWorkbench& w = Open();
    for (const std::string& box : c.Boxes) ui().Expect(Box::Error(box));
    Run(w, c.SQL);
    EXPECT_EQ(w.RefusalCount(), c.Counted) << c.SQL;
    EXPECT_EQ(Panel(w, 1), "") << c.SQL;
    const std::string log = ErrorLogDescriptions().back();
    EXPECT_EQ(log.rfind("SQLWorkbench: Demo" + c.LogPart, 0), 0u) << log;
    EXPECT_EQ(log.substr(log.size() - 2), " ]") << log;
    w.Close();
    ui().Pump();
  }
}

TEST_F(SQLWorkbenchTest, RefusedTextsNeitherRunNorLogASecret) {
  const std::string code = Value("select Code from Person where Person_ID = " + std::to_string(FirstMember()));
  TFormSQLWorkbench& w = Open();
  ui().Expect(Box::Error("Only one SQL statement can be run at a time."));
  Run(w, "select 1 from Person; update Person set Code = 'x'");
  EXPECT_EQ(Value("select Code from Person where Person_ID = " + std::to_string(FirstMember())), code);
  ui().Expect(Box::Error("Access to the User table is not permitted."));
  Run(w, "update DB_User set Password = 'secret1'");
  for (const std::string& row : ErrorLogDescriptions()) EXPECT_EQ(row.find("secret1"), std::string::npos) << row;

  // A typing error: the engine's message, no crash report.
  ui().Expect(Box::Error("").Regex());
  Run(w, "selct * from Person");
  EXPECT_FALSE(Panel(w, 1).empty());
  EXPECT_EQ(ErrorLogDescriptions().back(), "SQLWorkbench.ActionRunSQLExecute: " + Panel(w, 1));
  EXPECT_EQ(w.RefusalCount(), 2);
}

TEST_F(SQLWorkbenchTest, TheFourthRefusalLocksTheWorkbenchForTheRun) {
  TStandInAdmin* admin = nullptr;
  TFormManager::RegisterFormClass("TFormAdmin", [&admin](TComponent* Owner, const TFormOpenArgs&) -> TForm* {
    admin = new TStandInAdmin(Owner);
    return admin;
  });
  FManager->OpenAdminForm();
  ASSERT_NE(admin, nullptr);
  TComponentRef<TForm> record(new TForm(Application));
  record->OnClose = [](TPersistent*, TCloseAction& Action) { Action = TCloseAction::caFree; };
  FManager->AddWindow(record.Get(), true);
  record->Show();
  TFormSQLWorkbench& w = Open();
  for (int i = 0; i < 3; ++i) {
    ui().Expect(Box::Error("Drop statements are not permitted."));
    Run(w, "drop table X");
  }
  ui().Expect(Box::Error("Drop statements are not permitted."));
  ui().Expect(Box::Error("The SQL Workbench is no longer available and will now close."));
  Run(w, "drop table X");
  ui().Pump();
  EXPECT_EQ(Workbench(), nullptr);
  EXPECT_EQ(record.Get(), nullptr) << "every record window closed";
  EXPECT_EQ(admin->Disabled, 1);
  EXPECT_TRUE(SQLWorkbenchLocked());

  TFormSQLWorkbench& again = Open();
  ui().Expect(Box::Error("The SQL Workbench is no longer available and will now close."));
  Run(again, "select * from Person");
  ui().Pump();
  EXPECT_EQ(Workbench(), nullptr);
  EXPECT_EQ(admin->Disabled, 2);
}

TEST_F(SQLWorkbenchTest, RunningReportsRowsAndTime) {
  TFormSQLWorkbench& w = Open();
  EXPECT_EQ(w.PanelClientAreaHeader->Height(), 36);
  const int members = Count("Person");
  Run(w, "select * from Person");
  EXPECT_EQ(w.cxGridTV->DataController().RecordCount(), members);
  EXPECT_EQ(Panel(w, 0), std::to_string(members) + " records");
  EXPECT_EQ(Panel(w, 1), "SQL Statement has been executed.  " + std::to_string(members) +
                             " records have been selected in 00:00:00.5000000 seconds");
  EXPECT_FALSE(w.ActionSave->Enabled()) << "a read-only result";

  const int id = FirstMember();
  Run(w, "update Person set Code = 'A' where Person_ID = " + std::to_string(id));
  EXPECT_EQ(Panel(w, 1), "SQL Statement has been executed.  1 records have been updated in 00:00:00.5000000 seconds");
  EXPECT_EQ(Value("select Code from Person where Person_ID = " + std::to_string(id)), "A");
}

TEST_F(SQLWorkbenchTest, TheLiveSwitchEditsAndSavesAndAsksOnClose) {
  TFormSQLWorkbench& w = Open();
  ui().Check(w.cxCheckBoxRequestLive, true);
  EXPECT_EQ(w.PanelClientAreaHeader->Height(), 55);
  EXPECT_TRUE(w.PanelLiveWarning->Visible());
  EXPECT_TRUE(w.cxDBNavigator1->ButtonVisible(TNavigateBtn::nbEdit));

  Run(w, "select Person_ID, Code from Person where Person_ID = -5");
  EXPECT_FALSE(w.ActionSave->Enabled()) << "no rows";
  const int id = FirstMember();
  Run(w, "select Person_ID, Code from Person where Person_ID = " + std::to_string(id));
  Application->UpdateActions();
  EXPECT_TRUE(w.ActionSave->Enabled());
  ASSERT_TRUE(Grid().EditCell(w.cxGridTV, 0, "colCode", "LIVE1"));
  ui().Click(w.dxBarButtonSave);
  EXPECT_NE(w.ResultQuery()->State(), dsEdit);
  EXPECT_EQ(Value("select Code from Person where Person_ID = " + std::to_string(id)).substr(0, 4), "LIVE");

  // A pending edit on closing: No cancels it, Yes posts it.
  for (const bool yes : {false, true}) {
    TFormSQLWorkbench& v = Open();
    ui().Check(v.cxCheckBoxRequestLive, true);
    Run(v, "select Person_ID, Code from Person where Person_ID = " + std::to_string(id));
    ASSERT_TRUE(Grid().MouseClickCell(v.cxGridTV, 0, "colCode"));
    ASSERT_TRUE(Grid().Type(v.cxGridTV, yes ? "Y" : "N"));
    ASSERT_EQ(v.ResultQuery()->State(), dsEdit);
    const std::string before = Value("select Code from Person where Person_ID = " + std::to_string(id));
    ui().Expect(Box::Question("Do you want to save changes to the dataset?")).Answer(yes ? mrYes : mrNo);
    ui().CloseWindow(&v);
    ui().Pump();
    EXPECT_EQ(Workbench(), nullptr);
    const std::string after = Value("select Code from Person where Person_ID = " + std::to_string(id));
    EXPECT_EQ(after != before, yes) << before << " " << after;
  }

  TFormSQLWorkbench& x = Open();
  ui().Check(x.cxCheckBoxRequestLive, true);
  ui().Expect(Box::Error("Access to the Generic Handbook records is read-only."));
  Run(x, "select * from Gen_Book_Award");
  EXPECT_FALSE(x.cxCheckBoxRequestLive->Checked());
  EXPECT_EQ(x.PanelClientAreaHeader->Height(), 36);
  EXPECT_TRUE(x.ResultQuery()->Active());
  EXPECT_TRUE(x.ResultQuery()->ReadOnly());
  EXPECT_FALSE(x.cxDBNavigator1->ButtonVisible(TNavigateBtn::nbEdit));
}

TEST_F(SQLWorkbenchTest, SqlFilesAndPrintTitles) {
  const std::string file = Dir().File("SQL_for_Members.txt");
  {
    std::ofstream out(file, std::ios::binary);
    out << "select Person_ID, Code\r\nfrom Person";
  }
  TFormSQLWorkbench& w = Open();
  ui().Expect(FileOpen("Please select the KSdb SQL txt file you want to load")).Answer(file);
  ui().Click(w.dxBarButtonOpenSQL);
  EXPECT_EQ(w.edtReportTitle->Text(), "Members");
  EXPECT_EQ(w.memoSQL->Text(), "select Person_ID, Code\r\nfrom Person");
  EXPECT_EQ(ui().LastFileDialog().initialDir, ExePath());

  ui().Expect(FileSave("KSdb SQL txt file to be saved")).Cancel();
  ui().Click(w.dxBarButtonSaveSQL);
  EXPECT_EQ(ui().LastFileDialog().fileName, "SQL_for_Members.txt");
  EXPECT_EQ(ui().LastFileDialog().initialDir, ExePath());
  ui().Expect(FileSave("KSdb SQL txt file to be saved")).Answer(Dir().File("saved.txt"));
  ui().Click(w.dxBarButtonSaveSQL);
  std::ifstream in(Dir().File("saved.txt"), std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved, "select Person_ID, Code\r\nfrom Person\r\n");

  Run(w, "select Person_ID, Code from Person");
  std::string page;
  ui().ExpectModal<TFormReportPreview>([&page](TFormReportPreview& p, TUiDriver& d) {
    EXPECT_EQ(p.Caption(), "SQL Workbench - Grid View");
    page = p.Model().Dump();
    d.Click(p.btnClose);
  });
  ui().Click(w.dxBarButtonPrint);
  EXPECT_NE(page.find("Members"), std::string::npos) << page.substr(0, 400);
}

}  // namespace
}  // namespace kstest::foundation
