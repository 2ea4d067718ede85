// The adopted-club list (list 15) and its dialog over the business fixture,
// docked on a stand-in main window's Adopted Clubs tab, with one club of
// the test's own ("Hope Club") and a donation naming it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/finances/adopt_a_club_dialog.h"
#include "app/finances/donation_lists.h"
#include "app/finances/finances_registration.h"
#include "app/foundation/form_manager.h"
#include "platform/grid/griddriver.h"
#include "platform/ui/dbctrls.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/foundation/tabbed_main_shell.h"
#include "tests/app/main/business_fixture.h"

namespace ks {
namespace adopted_club_list_test {
namespace {

using kstest::foundation::TOtherCopy;
using kstest::foundation::TTabbedMainShell;

class AdoptedClubListTest : public kstest::foundation::BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    SetIsPrimaryDatabase(true);
    FManager = std::make_unique<TFormManager>();
    SetFormManager(FManager.get());
    FShell = std::make_unique<TTabbedMainShell>(TTabbedMainShell::TTabs{{"TabSheetAdoptedClubs", "Adopted Clubs"}},
                                                TTabbedMainShell::TLook{.Width = 1000, .Height = 600});
    RegisterFinanceWindows();
    Exec("delete from AdoptAClub");
    Exec("insert into AdoptAClub (Club_Name, Location, Status, Notes) values ('Hope Club', 'Lima', 'Active', 'Books')");
    Exec("insert into Donation (Person_ID, Club_Year, Amount, Fund, AdoptAClub_ID, AutoCreated) values (-2, "
         "'2026-2027', 9, 'Missions', " + Hope() + ", False)");
  }
  void TearDown() override {
    if (TForm* list = FManager->FormsWithList(15)) delete list;
    FShell.reset();
    SetFormManager(nullptr);
    FManager.reset();
    BusinessTest::TearDown();
  }
  std::string Hope() { return Value("select AdoptAClub_ID from AdoptAClub where Club_Name = 'Hope Club'"); }
  TFormDonationsAdoptedClubList* Dock() {
    FManager->DisplayListOnTabSheet(FShell->Tabs[0]);
    Application->ProcessMessages();
    return dynamic_cast<TFormDonationsAdoptedClubList*>(FManager->FormsWithList(15));
  }
  std::unique_ptr<TFormManager> FManager;
  std::unique_ptr<TTabbedMainShell> FShell;
};

TEST_F(AdoptedClubListTest, NewRefusesAnEmptyNameThenStoresTheStampedClub) {
  TFormDonationsAdoptedClubList* w = Dock();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Caption(), "Adopted Clubs");
  EXPECT_EQ(w->View()->FooterText(w->colClub_Name), "1 clubs");
  ui().ExpectModal<TFormAdoptAClubDlg>([](TFormAdoptAClubDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.Caption(), "Adopted Club");
    EXPECT_EQ(d.cbStatus->Text(), "Active");
    drv.Expect(Box::Error("A Club Name is required"));
    drv.Click(d.btnOK);
    EXPECT_EQ(d.ModalResult(), mrNone);
    ASSERT_NE(d.ActiveControl(), nullptr);
    EXPECT_EQ(d.ActiveControl()->Name(), "edClubName");
    drv.Retype(d.edClubName, "Grace Club");
    drv.Retype(d.edLocation, "Quito");
    drv.Click(d.btnOK);
  });
  w->ActionNew->Execute();
  EXPECT_EQ(Rows("select Club_Name, Location, Status, Created_By, Modified_By from AdoptAClub where Club_Name = "
                 "'Grace Club'"),
            "Grace Club,Quito,Active,100,100");
  EXPECT_EQ(w->View()->RowCount(), 2);
}

TEST_F(AdoptedClubListTest, CancelAfterEditingLeavesTheClubAsItWas) {
  TFormDonationsAdoptedClubList* w = Dock();
  ASSERT_NE(w, nullptr);
  const std::string before = Rows("select Club_Name, Location, Status, Notes, Modified from AdoptAClub");
  ui().ExpectModal<TFormAdoptAClubDlg>([](TFormAdoptAClubDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.edClubName->Text(), "Hope Club");
    drv.Retype(d.edClubName, "Changed");
    drv.Retype(d.edLocation, "Elsewhere");
    drv.Click(d.btnCancel);
  });
  w->ActionOpen->Execute();
  EXPECT_EQ(Rows("select Club_Name, Location, Status, Notes, Modified from AdoptAClub"), before);
  EXPECT_EQ(w->View()->CellText(0, w->colClub_Name), "Hope Club");
  // A double-click opens it too; OK stores the change.
  ui().ExpectModal<TFormAdoptAClubDlg>([](TFormAdoptAClubDlg& d, TUiDriver& drv) {
    drv.Retype(d.edLocation, "Cusco");
    drv.Click(d.btnOK);
  });
  TGridDriver grid(ui());
  ASSERT_TRUE(grid.DoubleClick(w->View(), 0));
  EXPECT_EQ(Value("select Location from AdoptAClub"), "Cusco");
}

TEST_F(AdoptedClubListTest, DeleteRemovesTheClubAndKeepsItsDonations) {
  TFormDonationsAdoptedClubList* w = Dock();
  ASSERT_NE(w, nullptr);
  const std::string hope = Hope();
  // Another copy holding the row: the deletion rolls back and is logged.
  {
    TOtherCopy other(DataFolder(), "AdoptAClub");
    ASSERT_TRUE(other.Table.Locate("AdoptAClub_ID", Variant(std::stoi(hope)), {}));
    other.Table.Edit();
    ui().Expect(Box::Question("Delete the selected Adopted CLUB? ")).Answer(mrYes);
    ui().Expect(Box::Error("").Prefix());
    w->ActionDelete->Execute();
    EXPECT_EQ(Count("AdoptAClub"), 1);
    const std::vector<std::string> log = kstest::foundation::ErrorLogDescriptions();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("FormAdoptAClubList.PerformClubDeletion: ", 0), 0u) << log.back();
    other.Table.Cancel();
  }
  ui().Expect(Box::Question("Delete the selected Adopted CLUB? ")).Answer(mrNo);
  w->ActionDelete->Execute();
  EXPECT_EQ(Count("AdoptAClub"), 1);
  ui().Expect(Box::Question("Delete the selected Adopted CLUB? ")).Answer(mrYes);
  w->ActionDelete->Execute();
  EXPECT_EQ(Count("AdoptAClub"), 0);
  EXPECT_EQ(w->View()->RowCount(), 0);
  EXPECT_EQ(Value("select AdoptAClub_ID from Donation where Fund = 'Missions' and Person_ID = -2"), hope);
  w->UpdateActions();
  EXPECT_FALSE(w->ActionOpen->Enabled());
  EXPECT_FALSE(w->ActionDelete->Enabled());
}

}  // namespace
}  // namespace adopted_club_list_test
}  // namespace ks
