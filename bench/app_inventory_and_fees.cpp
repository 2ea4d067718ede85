// The inventory list, the inventory quick reference and the fee dialog over
// the Qt backend (offscreen unless a display is set), over a copy of the
// builder's DATA folder of 5,000 sample members with 2,000 inventory items
// the bench adds (in use, fees, plenty in stock):
//   - the Inventory tab first shown: the list docked by the window manager
//     on a stand-in main window to shown;
//   - Enter on a search of the list to its rows shown;
//   - a key release in the quick reference's search to its rows shown;
//   - an existing fee set up in the fee dialog to shown;
//   - "&Save and Close" of a new fee, with its stock step, to done.
// Each figure is the median of the runs.
//
//   bench_app_inventory_and_fees [runs [folder]]   (default 7; a folder
//                                                   built before, copied,
//                                                   instead of a new one)
//
// The aims: under 300 ms for the tab and for a search, under 100 ms for a
// quick-reference key, under 150 ms for the fee shown, under 100 ms for
// the save.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/finances/fee_dialog.h"
#include "app/finances/finances_registration.h"
#include "app/finances/inventory_list.h"
#include "app/finances/inventory_quick_reference.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_shell.h"
#include "bench/bench_timing.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Ms;

constexpr int kMembers = 5000;
constexpr int kItems = 2000;

void Settle() {
  ks::Application->ProcessMessages();
  ks::qt::TurnEventLoop();
}

std::string Number(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "BN%04d", i);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const kbench::TScratchFolder scratch("ks-bench-inventory-and-fees");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  const std::string data = scratch.Data();
  kbench::TStepDeadline steps("bench_app_inventory_and_fees", scratch.Dir().string());
  steps.Step("copy or build the sample folder", 0, 3600);
  kbench::CopyOrBuildDataFolder(argc > 2 ? argv[2] : nullptr, data, kMembers, steps);

  steps.Step("open the data modules");
  kbench::TBenchProgram program(data, ks::EncodeDate(2026, 11, 11), ks::qt::MakeQtBackend());
  kbench::StartQtBenchProgram(program, data);
  const kbench::TUnexpectedModalWatch boxes("bench_app_inventory_and_fees", steps);
  ks::TMainWindowRoutines routines;
  kbench::TBenchShell shell(1200, {"TabSheetInventoryItems"});
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::RegisterFinanceWindows();

  steps.Step("add the bench's inventory items", 0, 600);
  kbench::Exec("update \"Option\" set Inventory_Reduction_Enabled = True, FeeDlg_Item_Received = 'Yes'");
  for (int i = 1; i <= kItems; ++i) {
    kbench::Exec("insert into Inventory (Item_Number, Description, Category, Fee_Category, Sell_Price, Cost, "
                 "qty_in_stock, Order_Level, Order_Qty, Vendor_ID, Obsolete, In_Use, Is_Fee, Is_Award, Is_Uniform, "
                 "For_Dues, Multipack_Available, Multipack_Ordering) values ('" + Number(i) + "', 'Bench " +
                 (i % 2 == 0 ? "Handbook " : "Patch ") + Number(i) + "', 'Supplies', 'Other', 5, 2, 1000000, 0, 1, "
                 "1, False, True, True, False, False, False, False, False)");
  }
  const std::vector<int32_t> people = kbench::IDs(
      "select Person_ID from Person where IsCheckedOut = False and Household_ID > 0 order by Person_ID");
  if (people.empty()) {
    std::printf("no member to charge\n");
    return 1;
  }
  const int32_t person = people.front();
  const int32_t household = kbench::IDs("select Household_ID from Person where Person_ID = " +
                                        std::to_string(person)).front();
  kbench::Exec("insert into Fee (Household_ID, Person_ID, Club_Year, Item_Number, Fee_Description, Amount, "
               "Balance_Due, For_Dues, Waived, IsSelected, AdjustInventory, Item_Received) values (" +
               std::to_string(household) + ", " + std::to_string(person) + ", '2026-2027', 'BN0001', "
               "'Bench Patch BN0001', 5, 5, False, False, False, False, 'Yes')");
  const int32_t fee = kbench::IDs("select max(Fee_ID) from Fee").front();
  ks::DM1()->RefreshInventoryDatasets();

  std::vector<double> tab, search, key, shown, save;
  Clock::time_point t0;
  for (int run = 0; run < runs; ++run) {
    steps.Step("show the Inventory tab", run + 1);
    t0 = Clock::now();
    manager.DisplayListOnTabSheet(shell.Tab("TabSheetInventoryItems"));
    Settle();
    tab.push_back(Ms(Clock::now() - t0));
    auto* list = dynamic_cast<ks::TFormInventoryList*>(manager.FormsWithList(17));
    if (list == nullptr) {
      std::printf("no inventory list docked\n");
      return 1;
    }
    if (run == 0) std::printf("%d inventory rows shown\n", list->View()->RowCount());

    steps.Step("search the list", run + 1);
    list->editSearch->SetText("handbook bn01");
    ks::TKey k = ks::VK_RETURN;
    t0 = Clock::now();
    list->editSearch->OnKeyUp(list->editSearch, k, 0);
    Settle();
    search.push_back(Ms(Clock::now() - t0));
    list->Close();
    Settle();

    steps.Step("a quick-reference key", run + 1);
    auto* q = ks::MakeForm<ks::TFormInventoryQuickReference>(ks::Application, ks::TSearchType::SearchFeeItems);
    q->Show();
    Settle();
    q->editSearch->SetText("HAND");
    k = 'D';
    t0 = Clock::now();
    q->editSearch->OnKeyUp(q->editSearch, k, 0);
    Settle();
    key.push_back(Ms(Clock::now() - t0));
    delete q;
    Settle();

    steps.Step("show an existing fee", run + 1);
    t0 = Clock::now();
    auto* d = ks::MakeForm<ks::TFormFeeDlg>(ks::Application);
    d->SetupRecord(fee, household, person);
    d->Show();
    Settle();
    shown.push_back(Ms(Clock::now() - t0));
    d->FeeTable()->Cancel();
    delete d;
    Settle();

    steps.Step("save a new fee", run + 1);
    d = ks::MakeForm<ks::TFormFeeDlg>(ks::Application);
    d->SetupRecord(0, household, person);
    d->Show();
    Settle();
    const int index = d->cbItemNumber->Items.IndexOf(Number(2 * run + 3));
    if (index < 0) {
      std::printf("the bench's item is not offered\n");
      return 1;
    }
    d->cbItemNumber->UserSelect(index);
    t0 = Clock::now();
    d->btnOK->Click();
    const bool saved = d->ModalResult() == ks::mrOk;
    Settle();
    save.push_back(Ms(Clock::now() - t0));
    delete d;
    Settle();
    if (!saved) {
      std::printf("the new fee was not saved\n");
      return 1;
    }
    if (kbench::IDs("select qty_in_stock from Inventory where Item_Number = '" + Number(2 * run + 3) + "'").front() !=
        999999) {
      std::printf("the new fee's stock step did not run\n");
      return 1;
    }
    std::printf("run %d: tab %.0f ms, search %.0f ms, quick-reference key %.0f ms, fee shown %.0f ms, save %.0f ms\n",
                run + 1, tab.back(), search.back(), key.back(), shown.back(), save.back());
  }
  steps.Step("report");
  kbench::ReportMedian("the Inventory tab first shown", tab, "aim under 300 ms");
  kbench::ReportMedian("Enter on a list search to rows shown", search, "aim under 300 ms");
  kbench::ReportMedian("a quick-reference key release to rows shown", key, "aim under 100 ms");
  kbench::ReportMedian("an existing fee set up to shown", shown, "aim under 150 ms");
  kbench::ReportMedian("Save and Close of a new fee with its stock step", save, "aim under 100 ms");
  ks::SetFormManager(nullptr);
  return 0;
}
