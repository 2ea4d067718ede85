// The go-live purge: the window's check box, question and gates, the
// checklist and its printout, the rows a purge leaves, the table another
// program holds open, a failure inside the purge's transaction, and the
// administrator account completed at the next start when the program was
// stopped before.
#include <filesystem>
#include <fstream>

#include "app/foundation/formpassworddlgs.h"
#include "app/foundation/passwords.h"
#include "app/maintenance/data_purge_dialog.h"
#include "platform/report/preview.h"
#include "tests/app/maintenance/misc_procedures_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;
namespace fs = std::filesystem;

const char* const kQuestion = "Are you sure you want to purge All DATA?";
const char* const kDeletedBox =
    "All records have been deleted and the database has been initialized. \r\rNext you will create a new user "
    "account with Administrative privileges.";
const char* const kRestartBox =
    "The database application will now close. You must restart KSdb and log in using the User Name and Password "
    "you just entered.";
const char* const kNewLogin = "pastorjo";
const char* const kNewPassword = "Lantern-Harbour-2027";

// The window with a deletion that fails on request.
class TTestPurgeDlg : public TFormDataPurgeDlg {
 public:
  using TFormDataPurgeDlg::TFormDataPurgeDlg;
  int FailAtTable = 0;

 protected:
  void BeforeDelete(int aPosition, const std::string& aTable) override {
    if (aPosition == FailAtTable) throw std::runtime_error("cannot delete from " + aTable);
  }
};

class DataPurgeTest : public MiscProceduresTest {
 protected:
  // A window made as the administration window makes it (shown at once).
  TTestPurgeDlg& Open() {
    auto* form = MakeForm<TTestPurgeDlg>(Application);
    ui().Pump();
    EXPECT_TRUE(form->Visible());
    return *form;
  }
  // Fills in the new-administrator dialog as a user does and saves it.
  void ExpectNewAdminCompleted() {
    ui().ExpectModal<TFormNewAdminUserDlg>([](TFormNewAdminUserDlg& d, TUiDriver& drv) {
      EXPECT_EQ(d.Caption(), "New Admin User");
      auto* login = dynamic_cast<TCustomEdit*>(d.FindComponent("cxDBTextEditLoginID"));
      auto* screen = dynamic_cast<TCustomEdit*>(d.FindComponent("cxDBTextEditScreenName"));
      auto* full = dynamic_cast<TCustomEdit*>(d.FindComponent("cxDBTextEditFullName"));
      auto* password = dynamic_cast<TCustomEdit*>(d.FindComponent("editPassword"));
      ASSERT_TRUE(login && screen && full && password);
      drv.Retype(login, kNewLogin);
      drv.Retype(screen, "Pastor Jo");
      drv.Retype(full, "Jo Marsh");
      drv.Retype(password, kNewPassword);
      drv.Click(dynamic_cast<TControl*>(d.FindComponent("btnOK")));
    });
  }
  // Ticks the box, clicks Purge and answers Yes; Then expects what
  // follows.
  void RunPurge(TTestPurgeDlg& d, const std::function<void()>& Then) {
    ui().Expect(Box::Question(kQuestion)).Answer(mrYes);
    Then();
    EXPECT_TRUE(ui().Click(d.cbReady));
    EXPECT_TRUE(ui().Click(d.btnRun));
    ui().Pump();
  }
  // The two boxes of a completed purge with the dialog between them.
  void ExpectPurgeCompleted() {
    ui().Expect(Box::Information(kDeletedBox));
    ExpectNewAdminCompleted();
    ui().Expect(Box::Information(kRestartBox));
  }
  int32_t Rows(const std::string& aTable) { return Count("\"" + aTable + "\""); }
  std::vector<std::string> RegistryTables(bool aPurged) {
    std::vector<std::string> names;
    for (const auto& row :
         RowsOf(std::string("select PhysicalTableName from SystemTable where IncludeInPurge = ") +
                (aPurged ? "True" : "False")))
      names.push_back(row[0]);
    return names;
  }
  // The rows of aSql, each a list of its values as text.
  std::vector<std::vector<std::string>> RowsOf(const std::string& aSql) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL(aSql);
    q.Open();
    std::vector<std::vector<std::string>> rows;
    for (q.First(); !q.Eof(); q.Next()) {
      rows.emplace_back();
      for (int i = 0; i < q.Fields().Count(); ++i) rows.back().push_back(q.Fields().Fields(i)->AsString());
    }
    return rows;
  }
};

TEST_F(DataPurgeTest, TheCheckBoxEnablesPurgeAndNoChangesNothing) {
  const auto before = TableFiles();
  TTestPurgeDlg& d = Open();
  EXPECT_EQ(d.Caption(), "Data Purge");
  EXPECT_FALSE(d.btnRun->Enabled());
  EXPECT_FALSE(d.LabelStatus->Visible());
  EXPECT_FALSE(d.ProgressBar1->Visible());
  // No forum address is set: the tip is hidden.
  EXPECT_FALSE(d.LabelForumLink->Visible());
  EXPECT_TRUE(ui().Click(d.cbReady));
  EXPECT_TRUE(d.btnRun->Enabled());
  EXPECT_TRUE(ui().Click(d.cbReady));
  EXPECT_FALSE(d.btnRun->Enabled());
  EXPECT_TRUE(ui().Click(d.cbReady));
  ui().Expect(Box::Question(kQuestion)).Answer(mrNo);
  EXPECT_TRUE(ui().Click(d.btnRun));
  EXPECT_FALSE(Main().FProgramEnded);
  TComponentRef<TForm> ref(&d);
  EXPECT_TRUE(ui().Click(d.btnClose));
  ui().Pump();
  EXPECT_EQ(ref.Get(), nullptr) << "the window frees itself";
  EXPECT_EQ(TableFiles(), before);
}

TEST_F(DataPurgeTest, GatesKeepPurgeDisabled) {
  struct Case {
    const char* name;
    bool checkedOut, secondUser;
    const char* caption;
  };
  const Case cases[] = {
      {"clubs checked out", true, false, "Data Purge: ** disabled because there are clubs checked out **"},
      {"second user", false, true, "Data Purge: ** disabled because more than 1 user is logged in **"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("delete from Club_Checkout");
    if (c.checkedOut)
      Exec("insert into Club_Checkout (SecondaryDb_Name, Club_Names, IsSelected, IsCheckedOut, Checkout_Key) values "
           "('Spare', 'Sparks', True, True, 2)");
    Exec("update DB_User set Is_Logged_In = False");
    Exec(std::string("update DB_User set Is_Logged_In = True where User_ID in ") + (c.secondUser ? "(100, 101)" : "(100)"));
    TTestPurgeDlg& d = Open();
    EXPECT_EQ(d.Caption(), c.caption);
    if (c.secondUser)
      EXPECT_EQ(d.LabelStatus->Caption(), "<<< Functions are disabled because more than one user is logged in. Click "
                                          "Tools > Invoke Maintenance Mode. >>>");
    EXPECT_TRUE(ui().Click(d.cbReady));
    EXPECT_TRUE(d.cbReady->Checked());
    EXPECT_FALSE(d.btnRun->Enabled());
    ui().Click(d.btnClose);
    ui().Pump();
  }
}

TEST_F(DataPurgeTest, TheChecklistComesFromTheProgramFolderOrIsBuiltInAndPrintsOverPages) {
  {
    TTestPurgeDlg& d = Open();
    const std::string text = d.memoChecklist->Text();
    EXPECT_EQ(text.rfind("Use this document as your Getting Started Checklist when you are ready to go live with KSdb.", 0), 0u);
    for (const char* heading :
         {"1. Set up your calendar and club structure (Admin tab)", "2. Set up your dues and points (Admin tab)",
          "3. Work with your Calendar details (Admin tab)", "4. Work with your club details (Admin tab)",
          "5. Set up your inventory (Inventory tab)", "6. Enter your Member Data:"})
      EXPECT_NE(text.find(std::string("\r\n") + heading + "\r\nJust the Basics:\r\n"), std::string::npos) << heading;
    TPageModel pages;
    const std::string printed = DateToStr(Application->Now()) + " " + FormatDateTime("h:nn AM/PM", Application->Now());
    ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& preview, TUiDriver&) {
      pages = preview.Model();
      EXPECT_EQ(preview.Zoom(), TPreviewZoom::Actual);
      preview.SetModalResult(mrOk);
    });
    EXPECT_TRUE(ui().Click(d.btnPrint));
    ASSERT_FALSE(pages.Pages.empty());
    EXPECT_EQ(pages.Pages[0].Width, Inches(8.5));
    bool sawLastLine = false;
    for (size_t p = 0; p < pages.Pages.size(); ++p) {
      SCOPED_TRACE(p);
      bool header = false, date = false;
      for (const TPageItem& item : pages.Pages[p].Items) {
        if (item.Kind != TPageItemKind::Text) continue;
        header = header || item.Text ==
                               "Getting started with the Keystead Database after the running the Data Purge Procedure";
        date = date || item.Text == printed;
        sawLastLine = sawLastLine || item.Text.find("questions page") != std::string::npos;
      }
      EXPECT_TRUE(header);
      EXPECT_TRUE(date);
    }
    EXPECT_TRUE(sawLastLine);
    ui().Click(d.btnClose);
    ui().Pump();
  }
  // A long checklist of the church's own runs over pages.
  std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\b Our own checklist\\b0\\par First paragraph.\\par ";
  for (int i = 0; i < 80; ++i) rtf += "Step " + std::to_string(i) + " of the church's own list.\\par ";
  rtf += "}";
  const std::string path = ProgramFolder() + "/GettingStartedChecklist.rtf";
  std::ofstream(path, std::ios::binary) << rtf;
  TTestPurgeDlg& d = Open();
  const std::string text = d.memoChecklist->Text();
  EXPECT_EQ(text.rfind("Our own checklist\r\nFirst paragraph.\r\nStep 0", 0), 0u);
  const std::string tail = "\r\n \r\n \r\nDocument: " + path + " \r\n ";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  TPageModel pages;
  ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& preview, TUiDriver&) {
    pages = preview.Model();
    preview.SetModalResult(mrOk);
  });
  EXPECT_TRUE(ui().Click(d.btnPrint));
  EXPECT_GE(pages.Pages.size(), 2u);
  ui().Click(d.btnClose);
  ui().Pump();
}

TEST_F(DataPurgeTest, APurgeEmptiesThePurgedTablesResetsTheSettingsAndEndsTheProgram) {
  Exec("insert into Error_Log (Error_Description) values ('kept')");
  // Two older years below the folder's own: the oldest goes.
  Exec("insert into Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval) values ('2024-2025', -5, 7)");
  Exec("insert into Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval) values ('2025-2026', -4, 14)");
  Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Logical_Order) values ('2024-2025', 'Old Sparks', 1)");
  Exec("insert into Gen_Club_Assignment (Club_Year, Grade, Gender, Club_Name) values ('2026-2027', 'K', 'Male', "
       "'Nowhere')");
  Exec("insert into DB_User (User_ID, Login_ID, Screen_Name) values (50, 'system50', 'System')");
  Exec("insert into User_Club_Access (User_ID, Club_Name, Allow_Access) values (100, 'Sparks', True)");
  Exec("delete from Kiosk where User_ID = 102");
  Exec("insert into Kiosk (User_ID, Reset_Interval) values (102, 5)");
  const std::vector<std::string> purged = RegistryTables(true), kept = RegistryTables(false);
  ASSERT_FALSE(purged.empty());
  std::map<std::string, int32_t> keptRows;
  for (const std::string& t : {"Error_Log", "Club_Session", "Update_History"}) keptRows[t] = Rows(t);
  EXPECT_GT(keptRows["Error_Log"], 0);
  EXPECT_GT(keptRows["Club_Session"], 0);
  const auto catalogue = RowsOf("select Item_Number, Description from Inventory order by Item_Number");
  const auto years = RowsOf("select Club_Year, Logical_Order, Meeting_Interval from Gen_Club_Year order by Logical_Order");
  ASSERT_GE(years.size(), 1u);
  const int32_t options = Count("\"Option\"");

  TTestPurgeDlg& d = Open();
  RunPurge(d, [&] { ExpectPurgeCompleted(); });

  for (const std::string& t : purged) EXPECT_EQ(Rows(t), 0) << t;
  for (const auto& [t, n] : keptRows) EXPECT_EQ(Rows(t), n) << t;
  EXPECT_EQ(RowsOf("select Item_Number, Description from Inventory order by Item_Number"), catalogue);
  EXPECT_EQ(Count("Inventory where qty_in_stock <> 0 or Order_Level <> 0 or Order_Qty <> 0 or "
                  "Last_Ordered is not null or Last_Order_ID is not null or is_on_order = True"),
            0);
  // The kept years: the two of highest order, renumbered; a year's clubs
  // go with it, and a chart row of no club goes.
  std::vector<std::vector<std::string>> keptYears;
  for (size_t i = years.size() >= 2 ? years.size() - 2 : 0, n = 1; i < years.size(); ++i, ++n)
    keptYears.push_back({years[i][0], std::to_string(n), years[i][2]});
  EXPECT_EQ(RowsOf("select Club_Year, Logical_Order, Meeting_Interval from Gen_Club_Year order by Logical_Order"),
            keptYears);
  EXPECT_EQ(Count("Gen_Club_Name where Club_Year = '2024-2025'"), 0);
  EXPECT_GT(Count("Gen_Club_Name"), 0);
  EXPECT_GT(Count("Gen_Club_Assignment"), 0);
  EXPECT_EQ(Count("Gen_Club_Assignment where Club_Name = 'Nowhere'"), 0);

  struct Column {
    const char* table;
    const char* column;
    const char* value;
  };
  const Column columns[] = {
      {"Administration", "Church_Name", "<new church>"},  {"Administration", "Club_Name", "<new club>"},
      {"Administration", "Address_Line1", ""},            {"Administration", "Missionary_Email", ""},
      {"Administration", "Current_Club_Year", ""},        {"Administration", "Import_Path", ""},
      {"Administration", "City_State_Postal_Code", ","}, {"Administration", "FirstTimeLogin", "True"},
      {"Administration", "DataPurged", "True"},           {"Administration", "Created_By", "1"},
      {"Administration", "InMaintenanceMode", "False"},   {"Option", "Use_Default_Area_Code", "Yes"},
      {"Option", "Greeting_Word", "Dear"},                {"Option", "Greeting_Field", "Preferred_Name"},
      {"Option", "Show_External_ID", "No"},               {"Option", "Inventory_Reduction_Enabled", "True"},
      {"Option", "OrderReminder_OnShutdown", "False"},    {"Option", "Bal_Due_Days", "0"},
      {"Option", "Report_Default_Button", "Preview"},     {"Order_Default", "Use_ShipTo_Name", "True"},
      {"Order_Default", "Customer_Number", ""},           {"Order_Default", "Contact_Email", ""},
      {"Next_ID", "ID", "10000"},
  };
  for (const Column& c : columns)
    EXPECT_EQ(Value(std::string("select ") + c.column + " from \"" + c.table + "\""), c.value) << c.table << "." << c.column;
  EXPECT_EQ(Count("\"Option\""), options);

  EXPECT_EQ(RowsOf("select User_ID from DB_User where User_ID >= 50 order by User_ID"),
            (std::vector<std::vector<std::string>>{{"50"}, {"100"}}));
  EXPECT_EQ(RowsOf("select Login_ID, Screen_Name, User_Full_Name, Account_Type, Admin_Access, Style from DB_User "
                   "where User_ID = 100"),
            (std::vector<std::vector<std::string>>{
                {kNewLogin, "Pastor Jo", "Jo Marsh", "Administrator", "2", "LondonLiquidSky"}}));
  EXPECT_TRUE(VerifyPassword(Value("select Password from DB_User where User_ID = 100"), kNewPassword));
  EXPECT_EQ(Count("User_Club_Access where User_ID > 99"), 0);
  EXPECT_EQ(Count("Kiosk where User_ID > 99"), 0);
  EXPECT_TRUE(Main().FApplicationIsTerminating);
  EXPECT_TRUE(Main().FProgramEnded);
  EXPECT_FALSE(Main().FInMaintenanceMode);
}

TEST_F(DataPurgeTest, AStoppedPurgeLeavesAnAccountNobodyCanEnterUntilTheNextStartCompletesIt) {
  ResetAdministratorAccount();
  SetDefaultAdministrationAndOptions();
  const std::string stored = Value("select Password from DB_User where User_ID = 100");
  EXPECT_EQ(Value("select Login_ID from DB_User where User_ID = 100"), NewAdminPlaceholderLogin);
  EXPECT_FALSE(VerifyPassword(stored, NewAdminPlaceholderLogin));
  EXPECT_FALSE(VerifyPassword(stored, ""));
  EXPECT_TRUE(IsPasswordHashForm(stored));
  EXPECT_TRUE(PurgedAccountNeedsCompleting());
  ExpectNewAdminCompleted();
  const TModalResult result = RunLogin([](TFormLogin& d, TUiDriver& drv) { LogIn(d, drv, kNewLogin, kNewPassword); });
  EXPECT_EQ(result, mrOk);
  EXPECT_FALSE(PurgedAccountNeedsCompleting());
}

TEST_F(DataPurgeTest, ATableHeldOpenIsReportedAndThePurgeCompletes) {
  TOtherCopy other(DataFolder(), "Photo");
  TTestPurgeDlg& d = Open();
  RunPurge(d, [&] {
    ui().Expect(Box::Error("Cannot optimize table: Photo because it is open. "));
    ExpectPurgeCompleted();
  });
  EXPECT_EQ(Rows("Person"), 0);
  EXPECT_EQ(Value("select Next_ID.ID from Next_ID"), "10000");
  EXPECT_TRUE(Main().FProgramEnded);
}

TEST_F(DataPurgeTest, AFailureInsideTheTransactionLeavesEveryTableAndEndsTheProgram) {
  std::map<std::string, int32_t> before;
  for (const std::string& t : RegistryTables(true)) before[t] = Rows(t);
  const std::string church = Value("select Church_Name from Administration");
  const size_t logged = ErrorLogDescriptions().size();
  TTestPurgeDlg& d = Open();
  d.FailAtTable = 5;
  RunPurge(d, [&] { ui().Expect(Box::Error("cannot delete from " + RegistryTables(true)[4] + ".")); });
  EXPECT_TRUE(Main().FProgramEnded);
  Dm0().KSDBDatabase1->Open();
  for (const auto& [t, n] : before) EXPECT_EQ(Rows(t), n) << t;
  EXPECT_EQ(Value("select Church_Name from Administration"), church);
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "False");
  const std::vector<std::string> log = ErrorLogDescriptions();
  ASSERT_EQ(log.size(), logged + 1);
  EXPECT_EQ(log.back(), "FormDataPurgeDlg.PurgeAllSampleData: cannot delete from " + RegistryTables(true)[4]);
}

}  // namespace
}  // namespace kstest::foundation
