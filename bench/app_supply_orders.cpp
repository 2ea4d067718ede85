// The supply order window over the Qt backend (offscreen unless a display
// is set), over the builder's DATA folder of 5,000 sample members with an
// order of 50 lines the bench adds:
//   - OpenForm("TFormOrder", id) of that order to the window shown;
//   - a line's quantity change, from the edit to the line posted and the
//     totals shown;
//   - the status change to "Submitted" (without its two pauses), the items'
//     order state included;
//   - the order form's preview with its first page shown.
// Each figure is the median of the runs; each run puts the order back to
// "Open" before the status change.
//
//   bench_app_supply_orders [runs [folder]]
//       (default 7 runs; a folder built before instead of a new one, which
//       the bench writes to)
//
// The aims: under 150 ms to shown, under 100 ms for the quantity change,
// under 1 s for the status change, under 500 ms for the form's first page.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/finances/finances_registration.h"
#include "app/finances/order_window.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "platform/qt/qtapp.h"
#include "platform/report/engine.h"
#include "platform/report/output.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;

constexpr int kMembers = 5000;
constexpr int kLines = 50;

void Settle() {
  ks::Application->ProcessMessages();
  ks::qt::TurnEventLoop();
}

ks::TFormOrder* OpenOrder(ks::TFormManager& manager, int32_t anID) {
  const size_t before = manager.Windows().size();
  manager.OpenForm(ks::OrderFormClass, anID);
  Settle();
  if (manager.Windows().size() == before) return nullptr;
  return dynamic_cast<ks::TFormOrder*>(manager.Windows().back());
}

bool SelectStatus(ks::TFormOrder* w, const std::string& aStatus) {
  const int index = w->cxDBComboBoxOrderStatus->Items.IndexOf(aStatus);
  if (index < 0) return false;
  w->cxDBComboBoxOrderStatus->UserSelect(index);
  Settle();
  return w->tblOrder->FieldByName("Order_Status")->AsString() == aStatus;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const kbench::TScratchFolder scratch("ks-bench-supply-orders");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_supply_orders", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);

  steps.Step("open the data modules");
  kbench::TBenchProgram program(data, ks::EncodeDate(2026, 12, 28), ks::qt::MakeQtBackend(), [] {});
  kbench::StartQtBenchProgram(program, data);
  const kbench::TUnexpectedModalWatch boxes("bench_app_supply_orders", steps);
  ks::TMainWindowRoutines routines;
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::RegisterFinanceWindows();

  // Fifty items of the folder that are neither discontinued nor multipacks
  // (no question while the lines are made), on an order of the bench's own.
  steps.Step("make the order of 50 lines");
  const std::vector<int32_t> items = kbench::IDs(
      "select Inventory_ID from Inventory where (Status is null or Status <> 'Discontinued') order by Inventory_ID");
  if (items.size() < kLines) {
    std::printf("only %zu inventory items in the folder; %d are needed\n", items.size(), kLines);
    return 1;
  }
  kbench::Exec("update Order_Default set Customer_Number = '55501'");
  kbench::Exec("update Administration set Church_Name = 'Bench Church', Address_Line1 = '1 Main St', City = "
               "'Springfield', State = 'IL', Postal_Code = '62701'");
  kbench::Exec("insert into \"Order\" (Order_Date, Order_Status, Club_Year, Customer_Number, Church_Name, "
               "Church_Address_Line, Church_City, Church_State, Church_Postal_Code, Paid, Shipping_Cost, Tax) values "
               "('2026-12-28', 'Open', '2026-2027', '55501', 'Bench Church', '1 Main St', 'Springfield', 'IL', "
               "'62701', False, 5, 1)");
  const int32_t order = kbench::IDs("select max(Order_ID) from \"Order\"").front();
  for (int i = 0; i < kLines; ++i)
    kbench::Exec("insert into Item (Order_ID, Line_Number, Item_Number, Description, Pkg_Qty, Qty_Ordered, Cost, "
                 "Extension, Received, Qty_Received, Qty_Backordered, Qty_Received_Posted) select " +
                 std::to_string(order) + ", " + std::to_string(i + 1) +
                 ", Item_Number, Description, 1, 2, 1.5, 3, False, 0, 2, 0 from Inventory where Inventory_ID = " +
                 std::to_string(items[static_cast<size_t>(i)]));

  std::vector<double> open, quantity, status, form;
  for (int run = 0; run < runs; ++run) {
    steps.Step("open the order", run + 1);
    Clock::time_point t0 = Clock::now();
    ks::TFormOrder* w = OpenOrder(manager, order);
    open.push_back(Ms(Clock::now() - t0));
    if (w == nullptr) {
      std::printf("no order window opened\n");
      return 1;
    }
    w->StatusPauseMs = 0;

    steps.Step("change a line's quantity", run + 1);
    w->tblItem->First();
    for (int i = 0; i < kLines / 2; ++i) w->tblItem->Next();
    t0 = Clock::now();
    w->tblItem->Edit();
    w->tblItem->FieldByName("Qty_Ordered")->SetAsInteger(3 + run);
    w->tblItem->Post();
    Settle();
    quantity.push_back(Ms(Clock::now() - t0));

    steps.Step("submit the order", run + 1);
    t0 = Clock::now();
    const bool submitted = SelectStatus(w, "Submitted");
    status.push_back(Ms(Clock::now() - t0));
    if (!submitted) {
      std::printf("the status change failed\n");
      return 1;
    }

    steps.Step("preview the order form", run + 1);
    t0 = Clock::now();
    ks::TReportLayout layout = w->BuildOrderForm();
    // Modeless, so the bench goes on with the preview shown.
    layout.Preview.Modal = false;
    const ks::TPageModel pages = ks::PrintReport(layout, ks::TReportDevice::Screen);
    Settle();
    form.push_back(Ms(Clock::now() - t0));
    if (pages.Pages.empty()) {
      std::printf("the order form has no page\n");
      return 1;
    }
    for (ks::TForm* f : std::vector<ks::TForm*>(ks::Application->Forms()))
      if (f->ClassName() == "TFormReportPreview") delete f;
    Settle();

    steps.Step("put the order back", run + 1);
    if (!SelectStatus(w, "Open") || !w->Save()) {
      std::printf("the order could not be put back to Open\n");
      return 1;
    }
    w->CancelAllChanges();
    delete w;
    Settle();
    std::printf("run %d: open %.1f, quantity %.1f, submitted %.1f, form %.1f ms\n", run + 1, open.back(),
                quantity.back(), status.back(), form.back());
  }
  steps.Step("report");
  kbench::ReportMedian("order of 50 lines opened to shown", open, "aim under 150 ms");
  kbench::ReportMedian("line quantity change posted, totals shown", quantity, "aim under 100 ms");
  kbench::ReportMedian("status change to Submitted (no pauses)", status, "aim under 1000 ms");
  kbench::ReportMedian("order form preview, first page shown", form, "aim under 500 ms");
  ks::SetFormManager(nullptr);
  return 0;
}
