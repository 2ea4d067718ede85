// The grid tests' windows and data: a check-in-like list, the report list's
// cards and a payments grid with applied fees, over the in-memory dataset.
#pragma once

#include <string>
#include <vector>

#include "platform/grid/grid.h"
#include "platform/ui/ui.h"
#include "tests/platform/data/memory_dataset.h"
#include "tests/platform/ui/ui_test.h"
// After the kinds they name (the in-memory dataset).
#include "layouts/TFormCheckInGrid.layout.h"
#include "layouts/TFormPayments.layout.h"
#include "layouts/TFormReportCards.layout.h"

namespace kstest {

// The grid windows' classes.  The tests reach the views by short names,
// which Bind adds to what the layouts bind.
class TFormCheckInGrid : public TFormCheckInGridLayout<TFormCheckInGrid> {
 public:
  using TFormCheckInGridLayout::TFormCheckInGridLayout;
  ks::TGridBandedTableView* tv = nullptr;

 protected:
  void Bind(ks::TFormBinder& b) override;
};

class TFormReportCards : public TFormReportCardsLayout<TFormReportCards> {
 public:
  using TFormReportCardsLayout::TFormReportCardsLayout;
  ks::TGridCardView* cards = nullptr;

 protected:
  void Bind(ks::TFormBinder& b) override;
};

class TFormPayments : public TFormPaymentsLayout<TFormPayments> {
 public:
  using TFormPaymentsLayout::TFormPaymentsLayout;
};

// One generated check-in row, so tests compute what the grid must show.
struct CheckInRow {
  int personId, sessionId;
  std::string last, first, filing, club, color, team;
  int attend, ssAttend, duesPd;
  double duesAmt, offering;
  int points;
  std::string note;
  ks::TDateTime modified;
};

// `n` rows; a few names pin the collation ("smith" and "Smith", "\xC1vila").
std::vector<CheckInRow> CheckInRows(int n);
void FillCheckIn(TMemoryDataSet& ds, const std::vector<CheckInRow>& rows);

class TGridTest : public TUiTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Opens the check-in window over `n` generated rows.
  TFormCheckInGrid* OpenCheckIn(int n = 300);
  TFormReportCards* OpenReports();
  TFormPayments* OpenPayments(bool openApplied = true);
  std::vector<CheckInRow> rows;
  std::vector<std::string> log;  // grid log lines
};

// The report list's three cards; the payments grid (its applied fees opened
// or not); both shown.  The fixture's OpenReports and OpenPayments.
TFormReportCards* OpenReportCards();
TFormPayments* OpenPaymentsGrid(bool openApplied = true);

// Gives a payment `count` more applied fees, "Extra 1" to "Extra <count>"
// of $1.00 each (the applied fees reopened).
void AddAppliedFees(TFormPayments* f, int paymentId, int count);

// The column of a view by component name (fails the test when missing).
ks::TGridColumn* Col(ks::TGridView* v, const std::string& name);
// Component names of columns, separated by spaces.
std::string Names(const std::vector<ks::TGridColumn*>& columns);
// The shown row of the record whose `column` holds `text` (-1: none).
int RowWhere(ks::TGridView* v, const std::string& column, const std::string& text);

// A wide unbound grid of the clubber list's shape on `form` (grid 600 by
// 300): a fixed-left band "Name" (Last, First, 90 wide each), `bands` bands
// of `perBand` columns 80 wide, a fixed-right band "Flags" (one column 60
// wide), and `rows` rows of "r<row>c<column>" texts.
struct TWideGrid {
  ks::TGrid* grid = nullptr;
  ks::TGridBandedTableView* view = nullptr;
};
TWideGrid MakeWideGrid(ks::TForm* form, int bands = 9, int perBand = 10, int rows = 40);

}  // namespace kstest
