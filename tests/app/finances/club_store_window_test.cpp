// The club store window over the business fixture's folder (club year
// 2026-2027, club date 2026-11-11), driven by real input events.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/finances/club_store.h"
#include "app/finances/finances_registration.h"
#include "app/foundation/formexportdlg.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "platform/grid/griddriver.h"
#include "platform/report/preview.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {
namespace {

using ks::Box;
using ks::Variant;

class ClubStoreWindowTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    ks::SetIsPrimaryDatabase(true);
    FManager = std::make_unique<ks::TFormManager>();
    ks::SetFormManager(FManager.get());
    ks::RegisterFinanceWindows();
    for (auto [id, name] : {std::pair{9101, "Ann"}, std::pair{9102, "Ben"}}) {
      Member(id, name, "T&T");
      Sessions(id, "T&T");
      Exec("update Person_Session set Points = 0, Points_Spent = 0 where Person_ID = " + std::to_string(id));
    }
    // Ann: 100, 60 and 40 earned, 160 spent before the store night; 40 left.
    Exec("update Person_Session set Points = 100, Points_Spent = 160 where Person_ID = 9101 and Session_Date = '2026-09-16'");
    Exec("update Person_Session set Points = 60 where Person_ID = 9101 and Session_Date = '2026-09-23'");
    Exec("update Person_Session set Points = 40 where Person_ID = 9101 and Session_Date = '2026-09-30'");
  }
  void TearDown() override {
    for (ks::TForm* f : FManager->Windows()) delete f;
    ks::SetFormManager(nullptr);
    FManager.reset();
    BusinessTest::TearDown();
  }
  ks::TFormClubStore* Open() {
    FManager->OpenForm(ks::ClubStoreFormClass, 1);
    for (ks::TForm* f : FManager->Windows())
      if (auto* s = dynamic_cast<ks::TFormClubStore*>(f)) return s;
    return nullptr;
  }
  int RowOf(ks::TFormClubStore& w, int32_t aPerson) {
    ks::TGridView* v = w.cxGridStoreTV1;
    for (int row = 0; row < v->RowCount(); ++row) {
      ks::TGridDriver grid(ui());
      if (grid.ClickCell(v, row, "cxGridStoreTV1Points_Spent") && w.CurrentPerson() == aPerson) return row;
    }
    return -1;
  }
  int Spent(int32_t aPerson) {
    return std::stoi(Value("select Points_Spent from Person_Session where Person_ID = " + std::to_string(aPerson) +
                           " and Session_Date = '2026-11-11'"));
  }
  std::vector<std::string> Items(ks::TFormClubStore& w) {
    std::vector<std::string> items;
    for (int i = 0; i < w.cxListBoxItemsSold->Items.Count(); ++i) items.push_back(w.cxListBoxItemsSold->Items[i]);
    return items;
  }

  std::unique_ptr<ks::TFormManager> FManager;
};

TEST_F(ClubStoreWindowTest, OpensOnTheCurrentClubDateOnce) {
  ks::TFormClubStore* w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Width(), 760);
  EXPECT_EQ(w->Height(), 570);
  EXPECT_EQ(w->Caption(), "Club Store: " + ks::DateToStr(ks::EncodeDate(2026, 11, 11)));
  EXPECT_EQ(w->lblWeek->Caption(),
            "Week " + std::to_string(ks::TClubCalendarRoutines::GetWeekNumberFromClubDate(ks::EncodeDate(2026, 11, 11))));
  EXPECT_EQ(w->cxComboBoxClub->Text(), "(All Clubs)");
  EXPECT_EQ(w->cxComboBoxStatus->Text(), "Active & Visiting");
  EXPECT_EQ(w->cxGridStoreTV1->RowCount(), 2);
  EXPECT_EQ(Open(), w);
  EXPECT_EQ(FManager->Windows().size(), 1u);
}

TEST_F(ClubStoreWindowTest, SalesByEnterAndButtonAndAVoidWithRealInput) {
  ks::TFormClubStore* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_GE(RowOf(*w, 9101), 0);
  EXPECT_EQ(w->lblAvailablePoints->Caption(), "40");
  ASSERT_TRUE(ui().Retype(w->cxSpinEditItemPointCost, "15"));
  ASSERT_TRUE(ui().Key(w->cxSpinEditItemPointCost, ks::VK_RETURN));
  ASSERT_TRUE(ui().Retype(w->cxSpinEditItemPointCost, "10"));
  ui().Click(w->btnSale);
  EXPECT_EQ(Spent(9101), 25);
  EXPECT_EQ(Items(*w), (std::vector<std::string>{"Item 1:  15", "Item 2:  10"}));
  EXPECT_EQ(w->lblAvailablePoints->Caption(), "15");
  EXPECT_EQ(w->cxSpinEditItemPointCost->Value(), 0);
  ui().Click(w->btnVoid);
  EXPECT_EQ(Spent(9101), 0);
  EXPECT_TRUE(Items(*w).empty());
  EXPECT_EQ(w->lblAvailablePoints->Caption(), "40");
}

TEST_F(ClubStoreWindowTest, AFailedSaleShowsTheBoxAndKeepsTheStoredPoints) {
  ks::TFormClubStore* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_GE(RowOf(*w, 9101), 0);
  TOtherCopy other(DataFolder(), "Person_Session");
  ASSERT_TRUE(other.Table.Locate("Person_ID;Session_Date",
                                 ks::VarArrayOf({9101, Variant::FromDateTime(ks::EncodeDate(2026, 11, 11))}), {}));
  other.Table.Edit();
  ASSERT_TRUE(ui().Retype(w->cxSpinEditItemPointCost, "10"));
  ui().Expect(Box::Error(ks::ClubStoreSaleFailedText).Prefix());
  ui().Click(w->btnSale);
  EXPECT_EQ(Spent(9101), 0);
  EXPECT_EQ(w->lblAvailablePoints->Caption(), "40");
  EXPECT_TRUE(Items(*w).empty());
  other.Table.Cancel();
}

TEST_F(ClubStoreWindowTest, TheLockRuleOfEachCopyDisablesTheSaleAndShowsTheClosedLock) {
  struct TCase {
    bool Primary, CheckedOut, Locked;
  };
  const TCase cases[] = {{true, true, true}, {true, false, false}, {false, false, true}, {false, true, false}};
  ks::TFormClubStore* w = Open();
  ASSERT_NE(w, nullptr);
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Primary ? "Primary" : "Secondary") + (c.CheckedOut ? ", checked out" : ""));
    ks::SetIsPrimaryDatabase(c.Primary);
    Exec(std::string("update Person set IsCheckedOut = ") + (c.CheckedOut ? "True" : "False") +
         " where Person_ID = 9101");
    ASSERT_GE(RowOf(*w, 9102), 0);
    ASSERT_GE(RowOf(*w, 9101), 0);
    EXPECT_EQ(w->ActionSale->Enabled(), !c.Locked);
    EXPECT_EQ(w->ActionVoid->Enabled(), !c.Locked);
    EXPECT_EQ(w->cxSpinEditItemPointCost->ReadOnly, c.Locked);
    EXPECT_EQ(w->cxGridStoreTV1->Editing, !c.Locked);
    EXPECT_EQ(w->imgLockClosed->Visible(), c.Locked);
    EXPECT_EQ(w->imgLockOpen->Visible(), !c.Locked);
    EXPECT_EQ(w->StatusBar->Panels(2)->Control(), w->panelLock);
  }
  EXPECT_EQ(w->imgLockClosed->Picture.Width(), 16);
  EXPECT_EQ(w->imgLockOpen->Picture.Width(), 16);
  ks::SetIsPrimaryDatabase(true);
}

TEST_F(ClubStoreWindowTest, TheDateAndClubListsAndTheFiltersChosenInThem) {
  // Besides Ann and Ben: an inactive leader, a visiting clubber and an
  // inactive clubber of another club; and a club whose name has a quote.
  Member(9103, "Lee", "T&T", "Leader");
  Member(9104, "Cal", "T&T");
  Member(9105, "Dee", "Sparks");
  for (int32_t p : {9103, 9104}) Sessions(p, "T&T");
  Sessions(9105, "Sparks");
  Exec("update Person_Session set Member_Type = 'Leader', Person_Status = 'Inactive' where Person_ID = 9103");
  Exec("update Person_Session set Person_Status = 'Visitor' where Person_ID = 9104");
  Exec("update Person_Session set Person_Status = 'Inactive' where Person_ID = 9105");
  Exec("insert into Gen_Club_Name (Club_Year, Club_Name) values ('2026-2027', 'O''Brien Club')");
  ks::TFormClubStore* w = Open();
  ASSERT_NE(w, nullptr);
  auto items = [](ks::TComboBox* aBox) {
    std::string out;
    for (int i = 0; i < aBox->Items.Count(); ++i) out += (i ? "|" : "") + aBox->Items[i];
    return out;
  };
  EXPECT_EQ(items(w->cxComboBoxClubDate),
            Rows("select distinct Session_Date from Club_Session where Club_Year = '2026-2027' and IsClubDate = True "
                 "order by Session_Date"));
  EXPECT_EQ(w->cxComboBoxClubDate->Text(), ks::DateToStr(ks::EncodeDate(2026, 11, 11)));
  EXPECT_EQ(items(w->cxComboBoxClub),
            "(All Clubs)|" + Rows("select Club_Name from Gen_Club_Name where Club_Year = '2026-2027' order by Club_Name"));

  struct TCase {
    const char* Date;
    const char* Club;
    const char* Show;
    const char* Status;
    const char* Condition;
    int Rows;
  };
  const TCase cases[] = {
      {"2026-11-11", "(All Clubs)", "Clubbers", "Active & Visiting",
       "Member_Type = 'Clubber' and (Person_Status = 'Active' or Person_Status = 'Visitor')", 3},
      {"2026-11-11", "T&T", "Clubbers", "Active", "Member_Type = 'Clubber' and Person_Status = 'Active' and Club_Name = 'T&T'", 2},
      {"2026-11-11", "(All Clubs)", "Leaders", "Inactive", "Member_Type = 'Leader' and Person_Status = 'Inactive'", 1},
      {"2026-11-11", "O'Brien Club", "Clubbers", "Active & Inactive", "Club_Name = 'O''Brien Club'", 0},
      {"2026-09-16", "(All Clubs)", "Clubbers", "Active & Inactive",
       "Member_Type = 'Clubber' and (Person_Status = 'Active' or Person_Status = 'Inactive')", -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Date) + " " + c.Club + " " + c.Show + " " + c.Status);
    const int y = std::stoi(std::string(c.Date).substr(0, 4)), m = std::stoi(std::string(c.Date).substr(5, 2)),
              d = std::stoi(std::string(c.Date).substr(8, 2));
    ASSERT_TRUE(ui().Select(w->cxComboBoxClubDate, ks::DateToStr(ks::EncodeDate(y, m, d))));
    ASSERT_TRUE(ui().Select(w->cxComboBoxClub, c.Club));
    ASSERT_TRUE(ui().Select(w->cxComboBoxShow, c.Show));
    ASSERT_TRUE(ui().Select(w->cxComboBoxStatus, c.Status));
    const int rows = Count(std::string("Person_Session where Session_Date = '") + c.Date + "' and " + c.Condition);
    if (c.Rows >= 0) EXPECT_EQ(rows, c.Rows);
    EXPECT_EQ(w->cxGridStoreTV1->RowCount(), rows);
    EXPECT_EQ(w->Caption(), "Club Store: " + ks::DateToStr(ks::EncodeDate(y, m, d)));
    EXPECT_EQ(w->lblWeek->Caption(),
              "Week " + std::to_string(ks::TClubCalendarRoutines::GetWeekNumberFromClubDate(ks::EncodeDate(y, m, d))));
  }
}

TEST_F(ClubStoreWindowTest, TheFooterCountsTheRowsAndSumsTheirNetAndSpentPoints) {
  Exec("update Person_Session set Points_Spent = 7 where Person_ID = 9102 and Session_Date = '2026-11-11'");
  ks::TFormClubStore* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(ui().Select(w->cxComboBoxClub, "T&T"));
  ks::TGridTableView* v = w->cxGridStoreTV1;
  ks::TGridDriver grid(ui());
  int net = 0;
  bool ann = false;
  for (int row = 0; row < v->RowCount(); ++row) {
    const int record = v->Row(row).record;
    net += std::stoi(v->CellText(record, w->cxGridStoreTV1vNet_Points));
    ann = ann || (v->CellText(record, w->cxGridStoreTV1vFirst_Name) == "Ann" &&
                  v->CellText(record, w->cxGridStoreTV1vNet_Points) == "40");
  }
  EXPECT_TRUE(ann);
  EXPECT_EQ(grid.Footer(v, "cxGridStoreTV1vLast_Name"), std::to_string(v->RowCount()) + " members");
  EXPECT_EQ(grid.Footer(v, "cxGridStoreTV1vNet_Points"), std::to_string(net));
  EXPECT_EQ(grid.Footer(v, "cxGridStoreTV1Points_Spent"),
            Value("select sum(Points_Spent) from Person_Session where Session_Date = '2026-11-11' and Club_Name = "
                  "'T&T' and Member_Type = 'Clubber' and (Person_Status = 'Active' or Person_Status = 'Visitor')"));
  // A sale shows in both sums at once.
  ASSERT_GE(RowOf(*w, 9101), 0);
  ASSERT_TRUE(ui().Retype(w->cxSpinEditItemPointCost, "15"));
  ASSERT_TRUE(ui().Key(w->cxSpinEditItemPointCost, ks::VK_RETURN));
  EXPECT_EQ(grid.Footer(v, "cxGridStoreTV1vNet_Points"), std::to_string(net - 15));
}

TEST_F(ClubStoreWindowTest, TheOptionsMoveTheFocusAfterASaleAndAfterAClick) {
  ks::TFormClubStore* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_GE(RowOf(*w, 9101), 0);
  // Both off: the focus stays where the user put it.
  EXPECT_FALSE(w->ActionFocusCostAfterSelecting->Checked());
  EXPECT_FALSE(w->ActionFocusGridAfterEnter->Checked());
  EXPECT_FALSE(w->cxSpinEditItemPointCost->Focused());
  ASSERT_TRUE(ui().Retype(w->cxSpinEditItemPointCost, "5"));
  ASSERT_TRUE(ui().Key(w->cxSpinEditItemPointCost, ks::VK_RETURN));
  EXPECT_TRUE(w->cxSpinEditItemPointCost->Focused());

  ASSERT_TRUE(ui().MainMenu(w, "Options|Set focus back to the grid after pressing Enter"));
  ASSERT_TRUE(ui().Retype(w->cxSpinEditItemPointCost, "5"));
  ASSERT_TRUE(ui().Key(w->cxSpinEditItemPointCost, ks::VK_RETURN));
  EXPECT_TRUE(w->cxGridClubStore->Focused());
  EXPECT_EQ(Spent(9101), 10);

  ASSERT_TRUE(ui().MainMenu(w, "Options|Set Focus to Item Point Cost after selecting Clubber"));
  ASSERT_GE(RowOf(*w, 9102), 0);
  EXPECT_TRUE(w->cxSpinEditItemPointCost->Focused());

  // Tab in the grid goes to the cost, whatever the options.
  ASSERT_TRUE(ui().MainMenu(w, "Options|Set Focus to Item Point Cost after selecting Clubber"));
  ASSERT_TRUE(ui().Focus(w->cxGridClubStore));
  ASSERT_TRUE(ui().Key(w->cxGridClubStore, ks::VK_TAB));
  EXPECT_TRUE(w->cxSpinEditItemPointCost->Focused());
}

class TMemberWindowRecorder : public ks::TForm {
 public:
  using ks::TForm::TForm;
  std::string ClassName() const override { return "TFormMember"; }
};

TEST_F(ClubStoreWindowTest, OpenClubberAndADoubleClickOpenTheRowsMember) {
  std::vector<int> opened;
  ks::TFormManager::RegisterFormClass("TFormMember", [&opened](ks::TComponent* Owner, const ks::TFormOpenArgs& Args) {
    opened.push_back(Args.RecordID);
    auto* f = new TMemberWindowRecorder(Owner);
    f->Tag = Args.RecordID;
    return static_cast<ks::TForm*>(f);
  });
  ks::TFormClubStore* w = Open();
  ASSERT_NE(w, nullptr);
  const int ann = RowOf(*w, 9101);
  ASSERT_GE(ann, 0);
  ASSERT_TRUE(ui().Click(w->dxBarButtonOpenClubber));
  const int ben = RowOf(*w, 9102);
  ASSERT_GE(ben, 0);
  ks::TGridDriver grid(ui());
  ASSERT_TRUE(grid.DoubleClick(w->cxGridStoreTV1, ben));
  EXPECT_EQ(opened, (std::vector<int>{9101, 9102}));
  ks::TFormManager::UnregisterFormClass("TFormMember");
}

TEST_F(ClubStoreWindowTest, TheGridToolsExportPreviewGroupAndRestoreTheLayout) {
  ks::TFormClubStore* w = Open();
  ASSERT_NE(w, nullptr);
  ks::TGridTableView* v = w->cxGridStoreTV1;
  ASSERT_TRUE(ui().Click(w->dxBarButtonStayOnTop));
  ASSERT_EQ(w->FormStyle(), ks::TFormStyle::fsStayOnTop);
  std::string proposed;
  ui().ExpectModal<ks::TFormExportDlg>([&](ks::TFormExportDlg& d, ks::TUiDriver& drv) {
    proposed = d.cxTextEditFileName->Text();
    drv.Click(d.cxButtonCancel);
  });
  ASSERT_TRUE(ui().Click(w->dxBarButtonExport));
  ui().Pump();
  EXPECT_EQ(proposed, "ClubStore");
  EXPECT_EQ(w->FormStyle(), ks::TFormStyle::fsNormal);
  EXPECT_FALSE(w->dxBarButtonStayOnTop->Down());

  std::string title;
  ui().ExpectModal<ks::TFormReportPreview>([&](ks::TFormReportPreview& p, ks::TUiDriver& drv) {
    title = p.Caption();
    drv.Click(p.btnClose);
  });
  ASSERT_TRUE(ui().Click(w->dxBarButtonPreview));
  EXPECT_EQ(title, "Club Store");

  ASSERT_TRUE(ui().MainMenu(w, "Grid|Show Group By box"));
  EXPECT_TRUE(v->GroupByBox);
  ASSERT_TRUE(ui().MainMenu(w, "Grid|Display the even rows in a different color"));
  EXPECT_TRUE(v->EvenRowColoring);
  ks::TGridDriver grid(ui());
  ASSERT_TRUE(grid.GroupBy(v, "cxGridStoreTV1Points_Spent", 0));
  ASSERT_TRUE(ui().MainMenu(w, "Grid|Collapse All"));
  const int collapsed = v->RowCount();
  ASSERT_TRUE(ui().MainMenu(w, "Grid|Expand All"));
  EXPECT_GT(v->RowCount(), collapsed);

  ASSERT_TRUE(ui().MainMenu(w, "Grid|Restore the default layout"));
  EXPECT_TRUE(v->GroupingColumns().empty());
  std::string shown;
  for (ks::TGridColumn* c : v->VisibleColumns()) shown += c->Name() + " ";
  EXPECT_EQ(shown, "cxGridStoreTV1vLast_Name cxGridStoreTV1vFirst_Name cxGridStoreTV1vNet_Points "
                   "cxGridStoreTV1Points_Spent ");

  // Refresh shows what another station wrote since.
  Exec("update Person_Session set Points_Spent = 9 where Person_ID = 9102 and Session_Date = '2026-11-11'");
  ASSERT_TRUE(ui().Click(w->dxBarButtonRefresh));
  ASSERT_GE(RowOf(*w, 9102), 0);
  EXPECT_EQ(v->CellText(v->FocusedRecord(), w->cxGridStoreTV1Points_Spent), "9");
}

}  // namespace
}  // namespace kstest::foundation
