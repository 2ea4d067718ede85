// The report list's cards and the payments grid's applied-fees details.
#include <gtest/gtest.h>

#include "platform/data/dataset.h"
#include "platform/grid/griddriver.h"
#include "tests/platform/grid/grid_fixture.h"

namespace kstest {
namespace {

using namespace ks;

class GridCards : public TGridTest {};

TEST_F(GridCards, OneCardPerRowWithBoldTitleAndMemoRows) {
  TFormReportList* f = OpenReports();
  TGridCardView* cv = f->cards;
  const std::string dump = cv->Dump();
  EXPECT_EQ(dump,
            "TGridCardView cxGridCardView: 3 cards, width 260\n"
            "   card 0\n"
            "    **Attendance Summary**\n"
            "    Category: Attendance\n"
            "    (memo, 4 lines)\n"
            "      | Weekly counts\n"
            "      | \n"
            "      | \n"
            "      | \n"
            "   card 1\n"
            "    **Dues Owed**\n"
            "    Category: Ledger\n"
            "    (memo, 4 lines)\n"
            "      | \n"
            "      | \n"
            "      | \n"
            "      | \n"
            ">  card 2\n"
            "    **Member Roster**\n"
            "    Category: Members\n"
            "    (memo, 4 lines, scroll bar)\n"
            "      | All members\n"
            "      | by club\n"
            "      | with phones\n"
            "      | and e-mail\n")
      << dump;
  // The focus starts on the dataset's record; typing a title's first letters
  // focuses its card; the memo is read-only.
  TGridDriver drv(ui());
  ASSERT_TRUE(drv.Type(cv, "du"));
  EXPECT_EQ(cv->FocusedRow(), 1);
  EXPECT_EQ(cv->IncSearchText(), "du");
  EXPECT_EQ(f->qryReports->FieldByName("Report_ID")->AsInteger(), 3);
  EXPECT_EQ(cv->EditRefusal(2, Col(cv, "rowDescription")), "view cxGridCardView is not editable");
  // A hidden row is not shown.
  Col(cv, "rowCategory")->SetVisible(false);
  EXPECT_EQ(cv->Dump().find("Category:"), std::string::npos);
}

TEST_F(GridCards, PaymentsShowTheirAppliedFeesWhenExpanded) {
  TFormPayments* f = OpenPayments();
  TGrid* grid = f->cxGrid;
  TGridView* pv = f->tvPayments;
  ASSERT_EQ(grid->ActiveView(), pv);
  ASSERT_EQ(f->lvlApplied->ParentLevel(), pv->Level());
  TGridDriver drv(ui());
  ASSERT_TRUE(drv.Expand(pv, 0));
  EXPECT_EQ(pv->Dump(),
            "TGridTableView tvPayments: 3 rows\n"
            "header: Pymt ID | Date | Amount\n"
            ">  11 | 9/1/2026 | $30.00\n"
            "    Applied Fees: Fee | Applied\n"
            "      Registration | $20.00\n"
            "      Book | $10.00\n"
            "   12 | 9/8/2026 | $12.50\n"
            "   13 | 9/15/2026 | $5.00\n"
            "footer: Amount: $47.50\n");
  grid->ExpandAllDetails(true);
  EXPECT_TRUE(grid->DetailExpanded(1));
  EXPECT_TRUE(grid->DetailExpanded(2));
  EXPECT_EQ(grid->DetailRecords(f->lvlApplied, 2).size(), 0u);
  grid->ExpandAllDetails(false);
  EXPECT_FALSE(grid->DetailExpanded(0));
  // A double-click on a detail row reaches its handler with that row's values.
  std::string seen;
  f->tvApplied->OnDblClick = [&](TPersistent*) {
    seen = f->qryApplied->FieldByName("Fee_Name")->AsString() + " " + f->qryApplied->FieldByName("Payment_ID")->AsString();
  };
  grid->SetDetailExpanded(0, true);
  EXPECT_EQ(grid->DetailDoubleClick(f->lvlApplied, 0, 1), "");
  EXPECT_EQ(seen, "Book 11");
  EXPECT_EQ(grid->DetailDoubleClick(f->lvlApplied, 1, 0), "the master row is not expanded");
}

TEST_F(GridCards, TheExpandingEventOpensTheDetailDatasetOnce) {
  TFormPayments* f = OpenPayments(false);
  int calls = 0;
  f->cxGrid->OnDetailExpanding = [&](TGrid*, int, bool& allow) {
    ++calls;
    if (!f->qryApplied->Active()) f->qryApplied->Open();
    allow = true;
  };
  f->cxGrid->SetDetailExpanded(1, true);
  EXPECT_EQ(f->cxGrid->DetailRecords(f->lvlApplied, 1).size(), 1u);
  f->cxGrid->SetDetailExpanded(1, false);
  f->cxGrid->SetDetailExpanded(1, true);
  f->cxGrid->SetDetailExpanded(0, true);
  EXPECT_EQ(calls, 2);  // once per master row, before its first expansion
  EXPECT_EQ(f->cxGrid->DetailRecords(f->lvlApplied, 0).size(), 2u);
}

}  // namespace
}  // namespace kstest
