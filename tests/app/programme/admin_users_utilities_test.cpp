// The administration window's Users and Database Utilities tabs: the user
// list and its actions, the rights that guard them, the launchers of the
// maintenance windows with and without their windows, and the two support
// tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/foundation/error_log_window.h"
#include "app/foundation/form_manager_windows.h"
#include "app/foundation/form_user.h"
#include "app/foundation/messages.h"
#include "app/main/main_routines.h"
#include "app/maintenance/data_merge_dialog.h"
#include "app/programme/new_year_setup_window.h"
#include "platform/ui/application.h"
#include "tests/app/programme/admin_settings_fixture.h"

namespace ks {
namespace {

using kstest::foundation::AdminSettingsTest;

// The modes a stand-in dialog was given, and how it was shown.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

class TUtilitiesStandIn : public TForm, public IDatabaseUtilitiesDialog, public IDataMergeDialog {
 public:
  using TForm::TForm;
  void SetIsRestoreOnly(bool) override { Calls().push_back("restore only"); }
  void SetIsRepairOnly(bool) override { Calls().push_back("repair only"); }
  void SetIsBackupAndRestore(bool) override { Calls().push_back("backup and restore"); }
  void SetIsOptimizeAndRepair(bool) override { Calls().push_back("optimize and repair"); }
  void SetIsOptimizeOnly(bool) override { Calls().push_back("optimize only"); }
  void SetInterfaceMode(const std::string& aMode) override { Calls().push_back("mode " + aMode); }
};

class AdminUsersTest : public AdminSettingsTest {
 protected:
  void SetUp() override {
    AdminSettingsTest::SetUp();
    Calls().clear();
    for (const char* row : {"50, 'support', 'Support', 'Support Desk', 'Administrator', 2, 'Yes', 'No'",
                            "150, 'gone', 'Gone', 'Gone Away', 'User', 1, 'Yes', 'Yes'",
                            "151, 'pat', 'Pat', 'Pat Tester', 'User', 1, 'Yes', 'No'"})
      Exec(std::string("insert into DB_User (User_ID, Login_ID, Screen_Name, User_Full_Name, Account_Type, "
                       "Admin_Access, Active_Ind, Deleted) values (") + row + ")");
    Exec("update DB_User set Is_Logged_In = True where User_ID = 151");
  }
  void TearDown() override {
    for (const std::string& c : Registered) {
      TFormManager::UnregisterDialogClass(c);
      TFormManager::UnregisterFormClass(c);
    }
    AdminSettingsTest::TearDown();
  }
  // Registers the stand-in under aClass, as a dialog and as a record window.
  void StandIn(const std::string& aClass) {
    Registered.push_back(aClass);
    TFormManager::RegisterDialogClass(aClass, [aClass](TComponent* Owner) -> TForm* {
      auto* f = new TUtilitiesStandIn(Owner);
      f->SetCaption(aClass);
      f->OnShow = [aClass](TPersistent*) { Calls().push_back("shown " + aClass); };
      return f;
    });
    TFormManager::RegisterFormClass(aClass, [aClass](TComponent* Owner, const TFormOpenArgs& Args) -> TForm* {
      auto* f = new TUtilitiesStandIn(Owner);
      f->SetCaption(aClass);
      Calls().push_back("opened " + aClass + " " + std::to_string(Args.RecordID));
      return f;
    });
  }
  // Selects the row of the user list.
  void SelectUser(TFormAdmin& a, int aUserID) {
    ASSERT_TRUE(a.qryDB_User->Locate("User_ID", Variant(aUserID), {})) << aUserID;
  }
  std::vector<std::string> Registered;
};

TEST_F(AdminUsersTest, TheListShowsTheSampleAccountsOnly) {
  TFormAdmin& a = Tab("Users");
  std::vector<int> ids;
  for (a.qryDB_User->First(); !a.qryDB_User->Eof(); a.qryDB_User->Next())
    ids.push_back(a.qryDB_User->FieldByName("User_ID")->AsInteger());
  EXPECT_EQ(static_cast<int>(ids.size()), Count("DB_User where User_ID > 99 and Deleted = 'No'"));
  for (int id : {100, 101, 102, 151}) EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
  for (int id : {50, 150}) EXPECT_EQ(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
  EXPECT_EQ(a.cxGridUsersTV1->ColumnCount(), 9);
  std::string title;
  EXPECT_EQ(a.PrintGrid(title), a.cxGridUsers);
  EXPECT_EQ(title, "User Accounts");
}

TEST_F(AdminUsersTest, LogoutClearsTheLoginAndSaysWhoReset) {
  TFormAdmin& a = Tab("Users");
  SelectUser(a, 151);
  ui().Expect(Box::Question("Logout the user account for Pat Tester?" + std::string(LineBreak) + LineBreak +
                            "Note: This may be necessary if the user did not (or was unable) to log out successfully "
                            "and the system thinks they are still logged in."))
      .Answer(mrNo);
  ui().Click(a.btnLogoutUser);
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 151"), "True");
  SelectUser(a, 151);
  ui().Expect(Box::Question("Logout the user account for Pat Tester?").Prefix()).Answer(mrYes);
  ui().Expect(Box::Information("Pat Tester has been logged out."));
  ui().Click(a.btnLogoutUser);
  EXPECT_EQ(Rows("select Is_Logged_In, Reset_By from DB_User where User_ID = 151"), "False,Demo");
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select Last_Logout from DB_User where User_ID = 151");
  q.Open();
  EXPECT_DOUBLE_EQ(q.Fields().Fields(0)->AsDateTime(), UiNow());
}

TEST_F(AdminUsersTest, DeleteAsksThroughTheMainWindowAndNewOpensTheUserWindow) {
  RegisterFormUser();
  TFormAdmin& a = Tab("Users");
  SelectUser(a, 151);
  ui().Expect(Box::Question(".*Pat.*").Regex()).Answer(mrYes);
  ui().Click(a.btnDeleteUser);
  EXPECT_EQ(Value("select Deleted from DB_User where User_ID = 151"), "Yes");
  ui().Key(a.cxGridUsers, 'N', ssCtrl);
  ASSERT_EQ(FManager->Windows().size(), 1u);
  EXPECT_EQ(FManager->Windows()[0]->ClassName(), "TFormUser");
  ui().Expect(Box::Question("Save changes made to this user record?")).Answer(mrNo);
  FManager->CloseAllWindows();
  Application->ProcessMessages();
}

TEST_F(AdminUsersTest, RightsFollowTheAccountTheAccessAndTheDatabase) {
  struct Case {
    int ID;
    const char* Type;
    int Access;
    bool Primary;
    bool Users, Workbench, Support;
  };
  const Case cases[] = {
      {100, "Administrator", 2, true, true, true, false},
      {101, "User", 2, true, false, false, false},
      {100, "Administrator", 2, false, false, false, false},
      {50, "Administrator", 2, true, true, true, true},
  };
  const int deleted = Count("DB_User where Deleted = 'Yes'");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ID) + " " + c.Type + (c.Primary ? " Primary" : " Secondary"));
    SetCurrentUser(c.ID, "Demo", "Demo", c.Type, c.Access);
    SetIsPrimaryDatabase(c.Primary);
    delete FAdmin;
    FAdmin = nullptr;
    TFormAdmin& a = Admin();
    EXPECT_EQ(a.TabSheetUsers->TabVisible(), c.Users);
    EXPECT_EQ(a.btnSQLWorkbench->Enabled(), c.Workbench);
    EXPECT_EQ(a.btnSupportTools->Visible(), c.Support);
    EXPECT_EQ(a.btnSupportSQL->Visible(), c.Support);
    // Neither the keyboard nor a call deletes an account without the right.
    ui().Select(a.cxPageControlAdmin, "Options");
    if (!c.Users) {
      ui().Key(a.cxPageControlAdmin, 'D', ssCtrl);
      a.qryDB_User->Open();
      a.DeleteUser();
      EXPECT_EQ(Count("DB_User where Deleted = 'Yes'"), deleted);
    }
  }
  SetCurrentUser(100, "Demo", "Demo", "Administrator", 2);
  SetIsPrimaryDatabase(true);
  delete FAdmin;
  FAdmin = nullptr;
  Admin().DisableSQLWorkbenchButton();
  EXPECT_FALSE(Admin().btnSQLWorkbench->Enabled());
}

TEST_F(AdminUsersTest, UtilityButtonsWithoutTheirWindowsSayTheyAreMissing) {
  TFormAdmin& a = Tab("Database &Utilities");
  const std::vector<std::pair<TButton*, std::string>> cases = {
      {a.btnBackupAndRestore, UtilitiesNotAvailableMessage},
      {a.btnOptimize, UtilitiesNotAvailableMessage},
      {a.btnRepair, UtilitiesNotAvailableMessage},
      {a.btnSQLWorkbench, "The SQL workbench is not available in this version."},
      {a.btnDataImport, "The data import is not available in this version."},
      {a.btnDatabaseConfiguration, "The database configuration dialog is not available in this version."},
      {a.btnMiscProcedures, "The misc procedures dialog is not available in this version."},
      {a.btnPurgeSampleData, "The sample data purge is not available in this version."},
      {a.btnCheckOutCheckIn, "The check-out and check-in dialog is not available in this version."},
      {a.btnUpdateHistory, "The update history is not available in this version."},
  };
  for (const auto& [button, text] : cases) {
    SCOPED_TRACE(button->Caption());
    ui().Expect(Box::Information(text));
    ui().Click(button);
  }
  EXPECT_FALSE(Main().FProgramEnded);
}

TEST_F(AdminUsersTest, UtilityButtonsOpenTheirWindowsInTheirModes) {
  for (const char* c : {DatabaseUtilitiesDialogClass, "TFormSQLWorkbench", "TFormDataImportDlg", "TFormDatabaseConfigDlg",
                        "TFormDBMiscUtils", DataMergeDialogClass, "TFormUpdateHistoryDlg"})
    StandIn(c);
  TFormAdmin& a = Tab("Database &Utilities");
  struct Case {
    TButton* Button;
    bool Modal;
    std::vector<std::string> Expected;
  };
  const Case cases[] = {
      {a.btnBackupAndRestore, true, {"backup and restore"}},
      {a.btnOptimize, true, {"optimize and repair", "optimize only"}},
      {a.btnRepair, true, {"optimize and repair", "repair only"}},
      {a.btnCheckOutCheckIn, true, {"mode CheckOutIn"}},
      {a.btnDatabaseConfiguration, true, {}},
      {a.btnMiscProcedures, true, {}},
      {a.btnSQLWorkbench, false, {"opened TFormSQLWorkbench 1"}},
      {a.btnDataImport, false, {"opened TFormDataImportDlg 0"}},
      {a.btnUpdateHistory, false, {"shown TFormUpdateHistoryDlg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Button->Caption());
    Calls().clear();
    bool shownModally = false;
    if (c.Modal)
      ui().ExpectModal<TUtilitiesStandIn>([&](TUtilitiesStandIn& f, TUiDriver&) {
        shownModally = true;
        f.SetModalResult(mrOk);
      });
    ui().Click(c.Button);
    EXPECT_EQ(shownModally, c.Modal);
    std::vector<std::string> calls;
    for (const std::string& s : Calls())
      if (s.rfind("shown T", 0) != 0 || !c.Modal) calls.push_back(s);
    EXPECT_EQ(calls, c.Expected);
  }
  EXPECT_FALSE(Main().FProgramEnded);
  ui().ExpectModal<TUtilitiesStandIn>([&](TUtilitiesStandIn& f, TUiDriver&) {
    Main().SetDatabaseWasJustRestored(true);
    f.SetModalResult(mrOk);
  });
  ui().Click(a.btnBackupAndRestore);
  EXPECT_TRUE(Main().FProgramEnded);
  Main().SetDatabaseWasJustRestored(false);
}

TEST_F(AdminUsersTest, TheCheckOutButtonOpensTheWizardInItsModeModally) {
  const std::string exe = Application->ExeName;
  Application->ExeName = Dir().File("keystead");
  RegisterDataMergeDialog();
  Registered.push_back(DataMergeDialogClass);
  TFormAdmin& a = Tab("Database &Utilities");
  bool shown = false;
  ui().ExpectModal<TFormDataMergeDlg>([&](TFormDataMergeDlg& w, TUiDriver& drv) {
    shown = true;
    EXPECT_EQ(w.FInterfaceMode, "CheckOutIn");
    EXPECT_EQ(w.cxLabelMessage->Caption(), "Go to Step 1 and select the procedure you want to run");
    drv.Click(w.cxButtonCancel);
  });
  ui().Click(a.btnCheckOutCheckIn);
  EXPECT_TRUE(shown);
  for (int i = 0; i < Application->ComponentCount(); ++i)
    EXPECT_EQ(dynamic_cast<TFormDataMergeDlg*>(Application->Components(i)), nullptr) << "the wizard is freed";
  Application->ExeName = exe;
}

TEST_F(AdminUsersTest, ErrorLogAndNewYearSetupOpenTheirWindows) {
  TFormAdmin& a = Tab("Database &Utilities");
  ui().ExpectModal<TFormErrorLogDlg>([](TFormErrorLogDlg& f, TUiDriver&) { f.SetModalResult(mrOk); });
  ui().Click(a.btnErrorLog);
  ui().Click(a.btnNewYearSetup);
  TFormNewYearSetup* wizard = nullptr;
  for (int i = 0; i < Application->ComponentCount(); ++i)
    if (auto* w = dynamic_cast<TFormNewYearSetup*>(Application->Components(i))) wizard = w;
  ASSERT_NE(wizard, nullptr);
  EXPECT_TRUE(wizard->Visible());
  delete wizard;
}

class AdminSupportTest : public AdminUsersTest {
 protected:
  void SetUp() override {
    AdminUsersTest::SetUp();
    SetCurrentUser(50, "Support", "Support Desk", "Administrator", 2);
    Application->ExeName = Dir().File("keystead");
  }
};

TEST_F(AdminSupportTest, PhotosAreExportedOneFilePerRow) {
  Exec("delete from Photo");
  Exec("insert into Photo (Photo_ID, Person_ID) values (7, 1)");
  Exec("insert into Photo (Photo_ID, Person_ID) values (8, 2)");
  {
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName(RavirDatabaseName);
    t.SetTableName("Photo");
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
      t.Edit();
      t.FieldByName("Image")->SetAsBytes(TBytes{0xFF, 0xD8, static_cast<uint8_t>(t.FieldByName("Photo_ID")->AsInteger())});
      t.Post();
    }
  }
  TFormAdmin& a = Tab("Database &Utilities");
  ui().Expect(Box::Question("This utility will export all member photos into a \"Photos\" folder that will be created "
                            "under: ").Prefix())
      .Answer(mrYes);
  ui().Expect(Box::Information("Done. All member photos have been exported."));
  ui().Click(a.btnSupportTools);
  for (int id : {7, 8}) {
    std::ifstream in(Dir().File("Photos/" + std::to_string(id) + ".jpg"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, std::string("\xFF\xD8") + static_cast<char>(id));
  }
  std::filesystem::remove_all(Dir().File("Photos"));
  // A file in the way of the folder.
  std::ofstream(Dir().File("Photos")) << "x";
  ui().Expect(Box::Question(".+").Regex()).Answer(mrYes);
  ui().Expect(Box::Error("Cannot create " + Dir().File("Photos")));
  ui().Click(a.btnSupportTools);
}

TEST_F(AdminSupportTest, TheTempInventoryToolCopiesTheDescriptions) {
  const std::string item = Value("select Item_Number from Inventory");
  ASSERT_FALSE(item.empty());
  TFormAdmin& a = Tab("Database &Utilities");
  const std::string before = Value("select Detailed_Description from Inventory where Item_Number = '" + item + "'");
  ui().Expect(Box::Question("This utility will loop through the source inventory.dat file").Prefix()).Answer(mrYes);
  ui().Expect(Box::Error(".+").Regex());
  ui().Click(a.btnSupportSQL);
  EXPECT_EQ(Value("select Detailed_Description from Inventory where Item_Number = '" + item + "'"), before);
  Exec("create table temp_Inventory (Item_Number varchar(10), Detailed_Description memo)");
  Exec("insert into temp_Inventory values ('" + item + "', 'A long description')");
  ui().Expect(Box::Question("This utility will loop through the source inventory.dat file").Prefix()).Answer(mrYes);
  ui().Expect(Box::Information("Done. All inventory.detailed_decriptions have been updated."));
  ui().Click(a.btnSupportSQL);
  EXPECT_EQ(Value("select Detailed_Description from Inventory where Item_Number = '" + item + "'"),
            "A long description");
}

}  // namespace
}  // namespace ks
