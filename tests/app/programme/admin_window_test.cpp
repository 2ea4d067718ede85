// The administration window over a copy of the starting folder: its first
// show, the security rules, the lists of club years, saving, printing and
// the Generic Lookups tab with the rules of its rows and the renames.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_tables.h"
#include "app/programme/admin_window.h"
#include "app/programme/programme_registration.h"
#include "platform/report/preview.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"
#include "tests/app/main/business_fixture.h"
#include "tests/app/main/member_window_stand_in.h"

namespace ks {
namespace {

class AdminWindowTest : public kstest::foundation::BusinessTest {
 protected:
  std::string SourceDataFolder() override { return kstest::foundation::StartingDataFolder(); }
  void SetUp() override {
    BusinessTest::SetUp();
    SetIsPrimaryDatabase(true);
    FManager = std::make_unique<TFormManager>();
    SetFormManager(FManager.get());
  }
  void TearDown() override {
    delete FAdmin;
    FAdmin = nullptr;
    SetFormManager(nullptr);
    FManager.reset();
    SetIsPrimaryDatabase(true);
    BusinessTest::TearDown();
  }
  TFormAdmin& Admin() {
    if (FAdmin == nullptr) FAdmin = MakeForm<TFormAdmin>(Application);
    return *FAdmin;
  }
  // Chooses the category on the Generic Lookups tab.
  TFormAdmin& Category(const std::string& aName) {
    TFormAdmin& a = Admin();
    a.cxPageControlAdmin->SetActivePage(a.TabSheetGeneric);
    a.cxListBoxGeneric->SetItemIndex(a.cxListBoxGeneric->Items.IndexOf(aName));
    a.OpenGenericCategory();
    return a;
  }
  // Edits (or with an empty key appends) a row of the shown lookup table.
  void Put(const std::vector<std::pair<std::string, std::string>>& aValues, const std::string& aKeyField = "",
           const std::string& aKey = "") {
    ksdb::TKSDBTable& t = *Admin().tblGeneric;
    if (aKeyField.empty()) {
      t.Append();
    } else {
      ASSERT_TRUE(t.Locate(aKeyField, Variant(aKey), {})) << aKey;
      t.Edit();
    }
    for (const auto& [field, value] : aValues) t.FieldByName(field)->SetAsString(value);
    try {
      t.Post();
    } catch (const EAbort&) {
    }
  }
  std::string Captions() {
    std::string out;
    for (int i = 0; i < Admin().cxGridGenericTV1->ColumnCount(); ++i) {
      TGridColumn* c = Admin().cxGridGenericTV1->Columns(i);
      out += (i ? "|" : "") + c->Caption + ":" + std::to_string(c->Width());
    }
    return out;
  }

  static std::vector<std::string> Items(TComboBox* aList) {
    std::vector<std::string> out;
    for (int i = 0; i < aList->Items.Count(); ++i) out.push_back(aList->Items[i]);
    return out;
  }
  // Adds to aLog the names of the datasets in the order they are posted,
  // until the returned restorer runs.
  struct TPostRecorder {
    std::vector<std::pair<TDataSet*, TDataSetNotifyEvent>> Saved;
    ~TPostRecorder() {
      for (auto& [d, e] : Saved) d->AfterPost = e;
    }
  };
  static void RecordPosts(TPostRecorder& aRecorder, const std::vector<std::pair<std::string, TDataSet*>>& aDataSets,
                          std::string& aLog) {
    for (const auto& [name, d] : aDataSets) {
      auto before = d->AfterPost;
      aRecorder.Saved.emplace_back(d, before);
      d->AfterPost = [before, name, &aLog](TDataSet* x) {
        aLog += (aLog.empty() ? "" : "|") + name;
        if (before) before(x);
      };
    }
  }

  std::unique_ptr<TFormManager> FManager;
  TFormAdmin* FAdmin = nullptr;
};

TEST_F(AdminWindowTest, TheFirstShowSelectsTheFirstPagesAndTheCurrentClubYear) {
  TFormAdmin& a = Admin();
  EXPECT_EQ(a.cxPageControlAdmin->ActivePage()->Caption(), "&General");
  // The category list chooses the page: the lookup page control shows no tabs.
  EXPECT_TRUE(a.cxPageControlGeneric->HideTabs);
  EXPECT_EQ(a.cxListBoxGeneric->Items.Count(), 21);
  EXPECT_EQ(a.cxListBoxGeneric->Items[a.cxListBoxGeneric->ItemIndex()], "Cell Phone Carriers");
  for (TComboBox* list : {a.dxBarComboClubNamesClubYear, a.dxBarComboClubCalendarsClubYear,
                          a.dxBarComboClubAssignmentsClubYear, a.dxBarComboTeamNamesClubYear})
    EXPECT_EQ(list->Text(), "2026-2027") << list->Name();
  EXPECT_EQ(a.dxBarComboCalendarClubNames->Text(), "(All)");
  EXPECT_EQ(DM1()->tblDB_User->Filter(), "Deleted = 'No' and User_ID > 99");
  EXPECT_FALSE(a.TabSheetBaseClubs->TabVisible());
  EXPECT_FALSE(a.btnSupportTools->Visible());
  EXPECT_EQ(a.AdminTabSheet("TabSheetBooks"), a.TabSheetBooks);
  EXPECT_EQ(a.AdminTabSheet("TabSheetCurriculum"), a.TabSheetCurriculum);
}

TEST_F(AdminWindowTest, AnEmptyClubYearBecomesTheYearOfTodayAndASupportAccountSeesItsTabs) {
  SetCurrentUser(50, "Support", "Support", "Administrator", 2);
  SetCurrentClubYear("");
  TFormAdmin& a = Admin();
  EXPECT_EQ(CurrentClubYear(), GetClubYearEncompassingADate(Date()));
  EXPECT_FALSE(CurrentClubYear().empty());
  EXPECT_TRUE(a.TabSheetBaseClubs->TabVisible());
  EXPECT_TRUE(a.btnSupportTools->Visible());
  EXPECT_TRUE(a.btnSupportSQL->Visible());
}

TEST_F(AdminWindowTest, SecurityFollowsTheAccountTheAccessAndTheDatabase) {
  struct Case {
    const char* Type;
    int Access;
    bool Primary;
    std::string Header;  // empty: hidden
    bool Editing, Utilities, CheckOut;
  };
  const Case cases[] = {
      {"Administrator", 2, true, "", true, true, true},
      {"Administrator", 1, true, kAdminReadOnlyHeader, false, true, false},
      {"Administrator", 2, false, kAdminSecondaryHeader, false, false, false},
      {"User", 2, true, "", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Type) + " " + std::to_string(c.Access) + (c.Primary ? " Primary" : " Secondary"));
    SetCurrentUser(100, "Demo", "Demo", c.Type, c.Access);
    SetIsPrimaryDatabase(c.Primary);
    TFormAdmin& a = Category("School Names");
    a.ApplySecuritySettings();
    EXPECT_EQ(a.cxPageControlAdmin->ActivePage(), a.TabSheetGeneral);
    EXPECT_EQ(a.PanelAdminHeader->Visible(), !c.Header.empty());
    EXPECT_EQ(a.PanelAdminHeader->Caption(), c.Header);
    EXPECT_EQ(a.cxGridGenericTV1->Editing, c.Editing);
    EXPECT_EQ(a.cxGridTrainingTV1->Editing, c.Editing);
    EXPECT_EQ(a.btnNewYearSetup->Enabled(), c.Utilities);
    EXPECT_EQ(a.TabSheetUsers->TabVisible(), c.Utilities);
    EXPECT_EQ(a.lblUtilitiesNote->Visible(), !c.Utilities);
    EXPECT_EQ(a.btnCheckOutCheckIn->Enabled(), c.CheckOut);
    EXPECT_EQ(a.ActionSave->Enabled(), c.Editing);
    if (!c.Editing) {
      const std::string before = Rows("select School_Name from Gen_School_Name order by School_Name");
      a.tblGeneric->First();
      EXPECT_THROW(a.tblGeneric->Edit(), EAbort);
      EXPECT_THROW(a.tblGeneric->Append(), EAbort);
      EXPECT_EQ(a.tblGeneric->State(), dsBrowse);
      EXPECT_EQ(Rows("select School_Name from Gen_School_Name order by School_Name"), before);
    }
    delete FAdmin;
    FAdmin = nullptr;
  }
}

TEST_F(AdminWindowTest, EachCategoryShowsItsColumns) {
  EXPECT_EQ((Category("Club Years"), Captions()),
            "Club Year:75|Logical Order:60|Meeting Interval (1 for VBS/Camp, 7 for Ravir):150");
  EXPECT_TRUE(Admin().memoGenericNotes->Visible());
  EXPECT_EQ(Admin().memoGenericNotes->Lines()[0], "IMPORTANT NOTES ABOUT CLUB YEARS:");
  EXPECT_EQ(Admin().memoGenericNotes->Lines()[1], "");
  EXPECT_EQ((Category("Comm Types"), Captions()),
            "Communication Type:150|Automatically add this row when creating new members:310|Category:80");
  EXPECT_FALSE(Admin().memoGenericNotes->Visible());
  EXPECT_EQ(Admin().cxGridGenericTV1->Columns(1)->Properties().Kind, TGridEditorKind::ekCheckBox);
  EXPECT_EQ(Admin().cxGridGenericTV1->Columns(2)->Properties().Items, (std::vector<std::string>{"E-mail", "Phone", "Other"}));
  EXPECT_EQ((Category("Donation Purpose/Funds"), Captions()),
            "Fund Name:220|Fund ID:75|Select only ONE record as the Default:220");
  EXPECT_TRUE(Admin().cxGridGenericTV1->Columns(1)->ReadOnly);
  EXPECT_EQ((Category("City, State, Zip"), Captions()).substr(0, 12), "Postal Code:");
  EXPECT_EQ(Admin().cxGridGenericTV1->Columns(0)->Width(), 100);
  EXPECT_EQ(Admin().cxGridGenericTV1->Columns(1)->Width(), 160);
  EXPECT_EQ((Category("School Names"), Captions()), "School Name:160");
  TFormAdmin& a = Category("Leadership Training");
  EXPECT_EQ(a.cxPageControlGeneric->ActivePage(), a.TabSheetGenericTraining);
  EXPECT_TRUE(DM1()->tblGen_Training->Active());
  EXPECT_NE(a.lblTrainingNote->Caption().find("Base Club of \"Ravir\""), std::string::npos);
}

TEST_F(AdminWindowTest, TheVendorsShowFifteenColumnsAndStoreTheNewOnes) {
  EXPECT_EQ((Category("Vendors"), Captions()),
            "Vendor ID:65|Vendor Name:150|Our Customer Number:150|Address Line 1:100|Address Line 2:100|City:100|"
            "State:40|Postal Code:70|Contact Person:150|Phone 1:75|Phone 2:75|Fax:75|Email:100|Website:100|Note:150");
  Put({{"vendor_id", "9902"}, {"vendor_name", "Crafts Co"}, {"Phone2", "555-0101"}, {"Note", "Ships on Fridays"}});
  EXPECT_EQ(Rows("select Phone2, Note from Vendor where vendor_id = 9902"), "555-0101,Ships on Fridays");
}

TEST_F(AdminWindowTest, ARowThatBreaksTheRulesIsRefusedWithItsMessage) {
  const std::string kFour =
      "A Club Year value must have the full 4-digits for both years. For example, do NOT use \"2019-20\", instead use "
      "\"2019-2020\".";
  const std::string kFormat = "A Club Year value must be formatted as \"####-####\", \"VBS ####\" or \"Camp ####\".";
  struct Case {
    const char* Category;
    std::vector<std::pair<std::string, std::string>> Values;
    std::string Message;  // empty: stored
    std::string Check;    // the rows' query
  };
  const std::string years = "select Club_Year from Gen_Club_Year where Logical_Order > 900 order by Club_Year";
  const Case cases[] = {
      {"School Names", {{"School_Name", ""}}, "The School Name is required.", "select count(*) from Gen_School_Name"},
      {"Club Years", {{"Club_Year", "2019-20"}, {"Logical_Order", "901"}, {"Meeting_Interval", "5"}}, kFour, years},
      {"Club Years", {{"Club_Year", "19-20"}, {"Logical_Order", "901"}, {"Meeting_Interval", "7"}}, kFormat, years},
      {"Club Years", {{"Club_Year", "2019-202"}, {"Logical_Order", "901"}, {"Meeting_Interval", "7"}}, kFormat, years},
      {"Club Years",
       {{"Club_Year", "2040-2041"}, {"Logical_Order", "901"}, {"Meeting_Interval", "5"}},
       "The Meeting Interval must be either \"1\" or \"7\".  A value of \"1\" indicates that meetings are on "
       "CONSECUTIVE weekdays (i.e. Monday, Tuesday, Wednesday, etc), whereas a \"7\" indicates meetings are once each "
       "week on the same weekday (i.e. every Wednesday).",
       years},
      {"Club Years", {{"Club_Year", "2040-2041"}, {"Logical_Order", "901"}, {"Meeting_Interval", "7"}}, "", years},
      {"Club Years", {{"Club_Year", "VBS 2041"}, {"Logical_Order", "902"}, {"Meeting_Interval", "1"}}, "", years},
      {"Club Years", {{"Club_Year", "Camp 2041"}, {"Logical_Order", "903"}, {"Meeting_Interval", "1"}}, "", years},
      {"City, State, Zip", {{"Postal_Code", "99901"}}, "The City is required.", "select count(*) from Default_CSZ"},
      {"Vendors", {{"vendor_id", "9901"}}, "The Vendor Name is required.", "select count(*) from Vendor"},
      {"Comm Types", {{"Comm_Type", "Pager"}}, "The Communication Category is required.",
       "select count(*) from Gen_Comm_Type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Values.front().second + " " + c.Message);
    Category(c.Category);
    const std::string before = Rows(c.Check);
    if (!c.Message.empty()) ui().Expect(Box::Error(c.Message));
    Put(c.Values);
    EXPECT_EQ(Admin().tblGeneric->State(), dsBrowse);
    if (c.Message.empty()) EXPECT_NE(Rows(c.Check), before);
    else EXPECT_EQ(Rows(c.Check), before);
  }
  EXPECT_EQ(Rows(years), "2040-2041|Camp 2041|VBS 2041");
}

TEST_F(AdminWindowTest, TheSystemsOwnValuesStay) {
  Category("Comm Types");
  ui().Expect(Box::Information(
      "Generic communication types of: \r\"Home Phone\", \"Work Phone\", \"Cell Phone\", \"Emergency\", and "
      "\"E-mail\" cannot be changed because the system relies on these specific literal values."));
  Put({{"Comm_Type", "House Phone"}}, "Comm_Type", "Home Phone");
  EXPECT_EQ(Count("Gen_Comm_Type where Comm_Type = 'Home Phone'"), 1);
  EXPECT_EQ(Count("Gen_Comm_Type where Comm_Type = 'House Phone'"), 0);

  if (Count("Gen_Leadership_Role where Leadership_Role = 'Student Leader'") == 0)
    Exec("insert into Gen_Leadership_Role (Leadership_Role) values ('Student Leader')");
  Category("Leadership Roles");
  ASSERT_TRUE(Admin().tblGeneric->Locate("Leadership_Role", Variant(std::string("Student Leader")), {}));
  ui().Expect(Box::Error(
      "The Leadership Role named \"Student Leader\" must not be changed because the system relies on this value to "
      "trigger certain functionality."));
  EXPECT_THROW(Admin().tblGeneric->Edit(), EAbort);
  EXPECT_EQ(Admin().tblGeneric->State(), dsBrowse);
}

TEST_F(AdminWindowTest, ADuplicateKeyKeepsTheRowInEdit) {
  const std::string zip = Value("select Postal_Code from Default_CSZ");
  ASSERT_FALSE(zip.empty());
  Category("City, State, Zip");
  ui().Expect(Box::Error(
      "The Zip Code value must be unique, and there is already a record using this Zip Code. Press ESC to cancel "
      "this entry."));
  Admin().tblGeneric->Append();
  Admin().tblGeneric->Fields().Fields(0)->SetAsString(zip);
  Admin().tblGeneric->Fields().Fields(1)->SetAsString("Town");
  Admin().tblGeneric->Fields().Fields(2)->SetAsString("ST");
  EXPECT_ANY_THROW(Admin().tblGeneric->Post());
  EXPECT_EQ(Admin().tblGeneric->State(), dsInsert);
  Admin().tblGeneric->Cancel();
}

TEST_F(AdminWindowTest, ARenameReachesEveryColumnThatHoldsTheValue) {
  const std::string school = Value("select School_Name from Gen_School_Name order by School_Name");
  Member(990001, "Ann", "Sparks");
  Exec("update Person set School_Name = '" + school + "' where Person_ID = 990001");
  const int holders = Count("Person where School_Name = '" + school + "'");
  ASSERT_GT(holders, 0);
  Category("School Names");
  ui().Expect(Box::Information("All records using the old value of: \r   \"" + school +
                               "\"\rwill be updated to: \r   \"Renamed School\""));
  Put({{"School_Name", "Renamed School"}}, "School_Name", school);
  EXPECT_EQ(Count("Person where School_Name = 'Renamed School'"), holders);
  EXPECT_EQ(Count("Person where School_Name = '" + school + "'"), 0);
  // A new row renames nothing.
  Put({{"School_Name", "Brand New School"}});
  EXPECT_EQ(Count("Gen_School_Name where School_Name = 'Brand New School'"), 1);
  EXPECT_EQ(Count("Person where School_Name = 'Renamed School'"), holders);
}

TEST_F(AdminWindowTest, AFailedRenameLeavesEveryRowWithTheOldValue) {
  const std::string school = Value("select School_Name from Gen_School_Name order by School_Name");
  Member(990001, "Ann", "Sparks");
  Exec("update Person set School_Name = '" + school + "' where Person_ID = 990001");
  Category("School Names");
  kstest::foundation::TOtherCopy other(DataFolder(), "Person");
  ASSERT_TRUE(other.Table.Locate("Person_ID", Variant(990001), {}));
  other.Table.Edit();
  ksdb::TKSDBSession& session = *Dm0().KSDBDatabase1->Session();
  session.SetLockRetryCount(1);
  session.SetLockWaitTime(10);
  ui().Expect(Box::Information(".+").Regex());
  ui().Expect(Box::Error(".+").Regex());
  ui().Expect(Box::Error("The database encountered an error while running procedure GlobalUpdateOfGenericValue").Prefix());
  Put({{"School_Name", "Renamed School"}}, "School_Name", school);
  other.Table.Cancel();
  EXPECT_EQ(Count("Gen_School_Name where School_Name = '" + school + "'"), 1);
  EXPECT_EQ(Count("Gen_School_Name where School_Name = 'Renamed School'"), 0);
  EXPECT_EQ(Value("select School_Name from Person where Person_ID = 990001"), school);
  EXPECT_EQ(Admin().tblGeneric->State(), dsBrowse);
}

TEST_F(AdminWindowTest, AMainTabChangePostsThePendingEditUnlessTheDatabaseWasJustRestored) {
  TFormAdmin& a = Category("Church Names");
  for (bool restored : {true, false}) {
    SCOPED_TRACE(restored);
    Main().SetDatabaseWasJustRestored(restored);
    a.cxPageControlAdmin->SetActivePage(a.TabSheetGeneric);
    a.tblGeneric->Append();
    a.tblGeneric->Fields().Fields(0)->SetAsString("Grace Chapel");
    ui().Select(a.cxPageControlAdmin, "Options");
    EXPECT_EQ(Count("Gen_Church_Name where Church_Name = 'Grace Chapel'"), restored ? 0 : 1);
    EXPECT_EQ(a.tblGeneric->State() == dsInsert, restored);
    if (restored) a.tblGeneric->Cancel();
  }
  Main().SetDatabaseWasJustRestored(false);
}

TEST_F(AdminWindowTest, ANewFundTakesTheNextKey) {
  const int next = std::stoi(Value("select max(Fund_ID) from Gen_Donation_Fund")) + 1;
  Category("Donation Purpose/Funds");
  Put({{"Fund", "Roof Repairs"}});
  EXPECT_EQ(Value("select Fund_ID from Gen_Donation_Fund where Fund = 'Roof Repairs'"), std::to_string(next));
}

TEST_F(AdminWindowTest, PendingEditsArePostedAndTheClubYearListsFilled) {
  TFormAdmin& a = Category("Church Names");
  a.tblGeneric->Append();
  a.tblGeneric->Fields().Fields(0)->SetAsString("Grace Chapel");
  a.PostAdminChanges();
  EXPECT_EQ(Count("Gen_Church_Name where Church_Name = 'Grace Chapel'"), 1);
  a.tblGeneric->Append();
  a.tblGeneric->Fields().Fields(0)->SetAsString("Hope Chapel");
  a.Save();
  EXPECT_EQ(Count("Gen_Church_Name where Church_Name = 'Hope Chapel'"), 1);

  a.PopulateComboBoxes();
  ASSERT_GT(a.dxBarComboClubNamesClubYear->Items.Count(), 0);
  EXPECT_EQ(a.dxBarComboClubCalendarsClubYear->Items[0], "(All)");
  EXPECT_EQ(a.dxBarComboClubCalendarsClubYear->Items[1], a.dxBarComboClubNamesClubYear->Items[0]);
  EXPECT_EQ(a.cbDefaultTranslation->Items[0], "");
  EXPECT_EQ(a.cbDefaultTranslation->Items.IndexOf("English"), -1);
  EXPECT_EQ(a.cbChurchState->Items.Count(), Count("Gen_State"));
  EXPECT_EQ(a.cbShipToState->Items.Count(), Count("Gen_State"));
}

TEST_F(AdminWindowTest, PrintingTakesTheShownGrid) {
  std::string title;
  EXPECT_EQ(Admin().PrintGrid(title), nullptr);
  EXPECT_EQ(Category("School Names").PrintGrid(title), Admin().cxGridGeneric);
  EXPECT_EQ(title, "Generic Lookup Values for Gen_School_Name");
  EXPECT_EQ(Category("Leadership Training").PrintGrid(title), Admin().cxGridTraining);
  EXPECT_EQ(title, "Generic Lookup Values for Leadership Training");
}

TEST_F(AdminWindowTest, TheToolBarSavesRefreshesAndPrintsTheShownGrid) {
  TFormAdmin& a = Admin();
  ASSERT_TRUE(ui().Select(a.cxPageControlAdmin, "Generic Lookups"));
  ASSERT_TRUE(ui().Select(a.cxListBoxGeneric, "School Names"));
  ASSERT_EQ(a.tblGeneric->TableName(), "Gen_School_Name");
  a.tblGeneric->Append();
  a.tblGeneric->FieldByName("School_Name")->SetAsString("Hill School");
  ASSERT_TRUE(ui().Click(a.dxBarButtonSave));
  EXPECT_EQ(a.tblGeneric->State(), dsBrowse);
  EXPECT_EQ(Count("Gen_School_Name where School_Name = 'Hill School'"), 1);

  // Another copy of the program adds a school; Refresh shows it and
  // re-opens the inventory lists.
  {
    kstest::foundation::TOtherCopy other(DataFolder(), "Gen_School_Name");
    other.Table.Append();
    other.Table.FieldByName("School_Name")->SetAsString("Valley School");
    other.Table.Post();
  }
  DM1()->qryInventoryItem->Close();
  EXPECT_FALSE(a.tblGeneric->Locate("School_Name", Variant(std::string("Valley School")), {}));
  ASSERT_TRUE(ui().Click(a.dxBarButtonRefresh));
  EXPECT_TRUE(a.tblGeneric->Locate("School_Name", Variant(std::string("Valley School")), {}));
  EXPECT_TRUE(DM1()->qryInventoryItem->Active());

  struct Case {
    const char* Tab;
    const char* Category;  // nullptr: none chosen
    std::string Title;     // empty: nothing printed
  };
  const Case cases[] = {
      {"Generic Lookups", "School Names", "Generic Lookup Values for Gen_School_Name"},
      {"Generic Lookups", "Leadership Training", "Generic Lookup Values for Leadership Training"},
      {"&General", nullptr, ""},
      {"Options", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Tab) + " " + (c.Category ? c.Category : ""));
    ASSERT_TRUE(ui().Select(a.cxPageControlAdmin, c.Tab));
    if (c.Category != nullptr) ASSERT_TRUE(ui().Select(a.cxListBoxGeneric, c.Category));
    bool titled = false, previewed = false;
    if (!c.Title.empty())
      ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& p, TUiDriver& drv) {
        previewed = true;
        for (const TPage& page : p.Model().Pages)
          for (const TPageItem& i : page.Items) titled = titled || (i.Kind == TPageItemKind::Text && i.Text == c.Title);
        drv.Click(p.btnClose);
      });
    ASSERT_TRUE(ui().Click(a.dxBarButtonPrint));
    ui().VerifyAllUsed();
    EXPECT_EQ(previewed, !c.Title.empty());
    EXPECT_EQ(titled, !c.Title.empty());
  }
}

TEST_F(AdminWindowTest, SaveAndThePostOfATabChangeTakeThePendingEditsInTheirOrder) {
  TDM1& dm = *DM1();
  struct Case {
    bool Save;  // else PostAdminChanges
    std::string Posted;
  };
  const Case cases[] = {
      {true, "Gen_School_Name|Administration|Gen_Club_Name|Club_Session|Option|Gen_Club_Team_Name"},
      // A tab change closes the Club Setup tab's tables, so their edits go too.
      {false, "Administration|Option|Gen_School_Name|Gen_Club_Name|Club_Session|Gen_Club_Team_Name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Save ? "Save" : "PostAdminChanges");
    {
      TFormAdmin& a = Category("School Names");
      OpenShared(dm.tblOption);
      const std::vector<std::pair<std::string, TDataSet*>> datasets = {{"Gen_Club_Team_Name", a.tblGen_Club_Team_Name},
                                                                       {"Option", dm.tblOption},
                                                                       {"Club_Session", a.tblClub_Session},
                                                                       {"Gen_Club_Name", a.tblGen_Club_Name},
                                                                       {"Administration", dm.tblAdministration},
                                                                       {"Gen_School_Name", a.tblGeneric}};
      std::string posted;
      TPostRecorder recorder;
      RecordPosts(recorder, datasets, posted);
      for (const auto& [name, d] : datasets) {
        if (!d->Active()) d->Open();
        ASSERT_FALSE(d->IsEmpty()) << name;
        d->First();
        d->Edit();
      }
      if (c.Save)
        a.Save();
      else
        a.PostAdminChanges();
      EXPECT_EQ(posted, c.Posted);
      for (const auto& [name, d] : datasets)
        if (c.Posted.find(name) == std::string::npos) {
          EXPECT_EQ(d->State(), dsEdit) << name;
          d->Cancel();
        }
    }
    delete FAdmin;
    FAdmin = nullptr;
  }
}

TEST_F(AdminWindowTest, AFailedPostAtATabChangeIsLoggedAndShown) {
  TFormAdmin& a = Category("Church Names");
  kstest::foundation::TOtherCopy other(DataFolder(), "Gen_Church_Name");
  ASSERT_TRUE(other.Table.LockTable());
  ksdb::TKSDBSession& session = *Dm0().KSDBDatabase1->Session();
  session.SetLockRetryCount(1);
  session.SetLockWaitTime(10);
  a.tblGeneric->Append();
  a.tblGeneric->FieldByName("Church_Name")->SetAsString("Grace Chapel");
  std::vector<std::string> shown;
  ui().OnBox = [&](const TMessageBoxRequest& r) { shown.push_back(r.text); };
  ui().Expect(Box::Error(".+").Regex());
  ASSERT_TRUE(ui().Select(a.cxPageControlAdmin, "Options"));
  ui().OnBox = nullptr;
  other.Table.UnlockTable();
  std::string logged;
  for (const std::string& l : kstest::foundation::ErrorLogDescriptions())
    if (l.rfind("FormAdmin.PostAdminChanges: ", 0) == 0) logged = l.substr(28);
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(std::find(shown.begin(), shown.end(), logged), shown.end()) << logged;
  EXPECT_EQ(Count("Gen_Church_Name where Church_Name = 'Grace Chapel'"), 0);
  a.tblGeneric->Cancel();
}

TEST_F(AdminWindowTest, ARenameClosesTheMemberWindowsAndAStateRenameRefillsTheStateLists) {
  auto* member = new kstest::foundation::TMemberWindowStandIn(Application);
  member->OnClose = [](TPersistent*, TCloseAction& Action) { Action = TCloseAction::caFree; };
  member->Show();
  FManager->AddWindow(member, true);
  const std::string school = Value("select School_Name from Gen_School_Name order by School_Name");
  Category("School Names");
  ui().Expect(Box::Information(".+").Regex());
  Put({{"School_Name", "Renamed School"}}, "School_Name", school);
  Application->ProcessMessages();
  EXPECT_TRUE(FManager->Windows().empty());

  const std::string state = Value("select State from Gen_State order by State");
  ASSERT_FALSE(state.empty());
  TFormAdmin& a = Category("States");
  ASSERT_NE(a.cbChurchState->Items.IndexOf(state), -1);
  ui().Expect(Box::Information(".+").Regex());
  Put({{"State", "QZ"}}, "State", state);
  for (TComboBox* list : {a.cbChurchState, a.cbMissionaryState, a.cbShipToState}) {
    EXPECT_EQ(list->Items.IndexOf(state), -1) << list->Name();
    EXPECT_NE(list->Items.IndexOf("QZ"), -1) << list->Name();
  }
}

TEST_F(AdminWindowTest, WithoutClubDatesTheListsOfferTheLastTwoYearsAndFollowTheCurrentYear) {
  const std::vector<std::string> withDates = [&] {
    std::vector<std::string> out;
    TRavirQuery q(
        "select Club_Year, Logical_Order from Gen_Club_Year where Club_Year in (select Club_Year from "
        "Club_Session where IsClubDate = True) order by Logical_Order desc");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) out.push_back(r.Fields().Fields(0)->AsString());
    return out;
  }();
  ASSERT_FALSE(withDates.empty());
  RegisterAdminWindow();
  FManager->OpenAdminForm();
  FAdmin = dynamic_cast<TFormAdmin*>(FManager->FormAdmin());
  ASSERT_NE(FAdmin, nullptr);
  TFormAdmin& a = *FAdmin;
  EXPECT_EQ(Items(a.dxBarComboClubNamesClubYear), withDates);

  Exec("insert into Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval) values ('2027-2028', 9999, 7)");
  std::vector<std::string> all;
  {
    TRavirQuery q("select Club_Year, Logical_Order from Gen_Club_Year order by Logical_Order");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) all.push_back(r.Fields().Fields(0)->AsString());
  }
  ASSERT_GE(all.size(), 2u);
  Exec("update Club_Session set IsClubDate = False");
  a.PopulateComboBoxes();
  const std::vector<std::string> lastTwo = {all[all.size() - 2], all.back()};
  EXPECT_EQ(Items(a.dxBarComboClubNamesClubYear), lastTwo);
  const std::vector<std::string> withAll = {"(All)", lastTwo[0], lastTwo[1]};
  for (TComboBox* list :
       {a.dxBarComboClubCalendarsClubYear, a.dxBarComboClubAssignmentsClubYear, a.dxBarComboTeamNamesClubYear})
    EXPECT_EQ(Items(list), withAll) << list->Name();

  SetCurrentClubYear(lastTwo[0]);
  FManager->SetClubYearOnForms();
  for (TComboBox* list : {a.dxBarComboClubNamesClubYear, a.dxBarComboClubCalendarsClubYear,
                          a.dxBarComboClubAssignmentsClubYear, a.dxBarComboTeamNamesClubYear})
    EXPECT_EQ(list->Text(), lastTwo[0]) << list->Name();
}

}  // namespace
}  // namespace ks
