// The order list (list 18) docked on a stand-in main window's Orders tab:
// the club-year filter, the footer and the record actions.
#include "app/finances/order_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/containers.h"
#include "tests/app/finances/order_test_fixture.h"
#include "tests/app/foundation/tabbed_main_shell.h"

namespace ks {
namespace {

using kstest::foundation::TTabbedMainShell;

class OrderListTest : public OrderTest {
 protected:
  void SetUp() override {
    OrderTest::SetUp();
    Shell = std::make_unique<TTabbedMainShell>(
        TTabbedMainShell::TTabs{{"TabSheetOrders", "Orders"}},
        TTabbedMainShell::TLook{.Width = 1200, .Height = 700});
    RegisterOrderList();
    Exec("insert into Club_Session (Club_Name, Club_Year, Week_Number, Session_Date, IsClubDate) values ('Sparks', "
         "'2025-2026', 1, '2025-10-01', True)");
    Order(1, "Open");
    Order(2, "Closed");
    Order(3, "Open");
    Order(4, "Submitted");
    Exec("update \"Order\" set Club_Year = '2025-2026' where Order_ID = 2");
    Exec("update \"Order\" set Club_Year = NULL where Order_ID = 4");
    Exec("update \"Order\" set SubTotal = Order_ID * 10, Shipping_Cost = 1, Tax = 0.5, Total = Order_ID * 10 + 1.5, "
         "Line_Items = Order_ID");
  }
  void TearDown() override {
    if (TForm* list = Manager->FormsWithList(18)) delete list;
    Shell.reset();
    OrderTest::TearDown();
  }
  TFormOrderList* Dock() {
    Manager->DisplayListOnTabSheet(Shell->Tabs[0]);
    Application->ProcessMessages();
    return dynamic_cast<TFormOrderList*>(Manager->FormsWithList(18));
  }
  static int Rows(TFormOrderList* w) {
    TGridView* tv = w->View();
    int n = 0;
    for (int r = 0; r < tv->RowCount(); ++r) n += tv->Row(r).kind == TGridRow::Data;
    return n;
  }
  std::unique_ptr<TTabbedMainShell> Shell;
};

TEST_F(OrderListTest, ShowPicksAClubYearOrAll) {
  TFormOrderList* w = Dock();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->cbClubYear->Items[0], "(All)");
  EXPECT_EQ(w->cbClubYear->Text(), "2026-2027");
  EXPECT_GE(w->cbClubYear->Items.IndexOf("2025-2026"), 1);
  EXPECT_EQ(Rows(w), 2);
  EXPECT_EQ(Grid().Footer(w->View(), "colOrder_ID"), "2 orders");
  EXPECT_EQ(Grid().Footer(w->View(), "colSubTotal"), "40.00");
  EXPECT_EQ(Grid().Footer(w->View(), "colLine_Items"), "4");

  ASSERT_TRUE(ui().Select(w->cbClubYear, "(All)"));
  EXPECT_EQ(Rows(w), Count("\"Order\""));
  EXPECT_EQ(Grid().Footer(w->View(), "colTotal"), "106.00");
  EXPECT_EQ(Grid().Footer(w->View(), "colTax"), "2.00");

  // The manager's change of the current club year re-selects and filters.
  SetCurrentClubYear("2025-2026");
  Manager->SetClubYearOnForms();
  EXPECT_EQ(w->cbClubYear->Text(), "2025-2026");
  EXPECT_EQ(Rows(w), 1);
  EXPECT_EQ(w->FilterText(), "Club_Year = '2025-2026'");
  SetCurrentClubYear("2026-2027");
}

TEST_F(OrderListTest, OpenNewAndDeleteWorkOnTheOrderWindow) {
  TFormOrderList* w = Dock();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(Grid().FocusRow(w->View(), 0));
  const int id = w->tblOrder->FieldByName("Order_ID")->AsInteger();
  ASSERT_TRUE(ui().DblClick(w->cxGrid));
  ASSERT_FALSE(Manager->Windows().empty());
  auto* order = dynamic_cast<TFormOrder*>(Manager->Windows().back());
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->Tag, id);
  ui().Click(order->dxBarButtonClose);
  Application->ProcessMessages();

  ui().Click(w->dxBarButtonOpen);
  ASSERT_FALSE(Manager->Windows().empty());
  ui().Click(dynamic_cast<TFormOrder*>(Manager->Windows().back())->dxBarButtonClose);
  Application->ProcessMessages();

  ui().Click(w->dxBarButtonNew);
  ASSERT_FALSE(Manager->Windows().empty());
  auto* created = dynamic_cast<TFormOrder*>(Manager->Windows().back());
  ASSERT_NE(created, nullptr);
  EXPECT_TRUE(created->HoldsNewRecord());
  ui().Expect(Box::Question("Do you want to save changes made to the Order record? ")).Answer(mrNo);
  ui().CloseWindow(created);
  Application->ProcessMessages();

  ASSERT_TRUE(Grid().FocusRow(w->View(), 0));
  const int doomed = w->tblOrder->FieldByName("Order_ID")->AsInteger();
  ui().Expect(Box::Question("Delete this Order record?")).Answer(mrYes);
  ui().Click(w->dxBarButtonDelete);
  EXPECT_EQ(Count("\"Order\" where Order_ID = " + std::to_string(doomed)), 0);
  EXPECT_EQ(Rows(w), 1);
}

}  // namespace
}  // namespace ks
