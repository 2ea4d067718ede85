// The inventory item editor over the Qt backend (offscreen unless a display
// is set), over the builder's DATA folder of 5,000 sample members:
//   - OpenForm("TFormInventory", id) of a sample item to the window shown;
//   - a save of a changed Qty in Stock, from the save to the window
//     refreshed;
//   - a save that renames an item number held by 200 fees and 200 lines of
//     an open supply order (the item, its picture row and both renames in
//     one transaction; reported, no aim).
// Each time is the median of the runs; each rename run renames the item
// back and forth so every run moves the same rows.
//
//   bench_app_inventory_item [runs] [members] [DATA folder]   (default 7, 5000)
//
// The aims: under 150 ms to shown, under 100 ms for the stock save.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/finances/finances_registration.h"
#include "app/finances/inventory_item_window.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/temp_files_in_memory.h"
#include "app/main/main_routines.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "platform/qt/qtapp.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;

constexpr int kHolders = 200;

void Settle() {
  ks::Application->ProcessMessages();
  ks::qt::TurnEventLoop();
}

ks::TFormInventory* OpenItem(ks::TFormManager& manager, int32_t anID) {
  const size_t before = manager.Windows().size();
  manager.OpenForm("TFormInventory", anID);
  Settle();
  if (manager.Windows().size() == before) return nullptr;
  return dynamic_cast<ks::TFormInventory*>(manager.Windows().back());
}

void Close(ks::TFormInventory* w) {
  w->CancelAllChanges();
  delete w;
  Settle();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int members = argc > 2 ? std::max(10, std::atoi(argv[2])) : 5000;
  const kbench::TScratchFolder scratch("ks-bench-inventory-item");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  const ks::TTempFilesInMemory buildTemp("ks-bench");
  const std::string data = scratch.Data();
  kbench::TStepDeadline step("bench_app_inventory_item", std::filesystem::path(data).parent_path().string());
  kbench::CopyOrBuildDataFolder(argc > 3 ? argv[3] : nullptr, data, members, step);
  kbench::TBenchProgram program(data, ks::EncodeDate(2026, 11, 11), ks::qt::MakeQtBackend());
  kbench::StartQtBenchProgram(program, data);
  const kbench::TUnexpectedModalWatch boxes("bench_app_inventory_item", step);
  ks::TMainWindowRoutines routines;
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::RegisterFinanceWindows();

  // A sample item that is not for dues, and an item of the bench's own
  // whose number 200 fees and 200 order lines hold.
  const std::vector<int32_t> items = kbench::IDs(
      "select Inventory_ID from Inventory where For_Dues = False and Obsolete = False order by Inventory_ID");
  if (items.empty()) {
    std::printf("no inventory item\n");
    return 1;
  }
  const int32_t item = items.front();
  step.Step("make the renamed item's fees and order lines");
  kbench::Exec("insert into Inventory (Item_Number, Description, Pkg_Qty, Unit, qty_in_stock, Order_Level, Order_Qty, "
               "Vendor_ID, Obsolete, In_Use, Is_Fee, Is_Award, Is_Uniform, For_Dues, Multipack_Available, "
               "Multipack_Ordering, Cost, Sell_Price) values ('BNCH01', 'Bench Item', 1, 'EA', 10, 0, 0, 1, False, "
               "True, True, False, False, False, False, False, 1, 2)");
  const int32_t renamed = kbench::IDs("select Inventory_ID from Inventory where Item_Number = 'BNCH01'").front();
  kbench::Exec("insert into Inventory_Photo (Item_Number) values ('BNCH01')");
  const int32_t household = kbench::IDs("select min(Household_ID) from Household").front();
  kbench::Exec("insert into \"Order\" (Order_Status, Club_Year) values ('Open', '2026-2027')");
  const int32_t order = kbench::IDs("select max(Order_ID) from \"Order\"").front();
  for (int i = 0; i < kHolders; ++i) {
    kbench::Exec("insert into Fee (Household_ID, Person_ID, Club_Year, Item_Number, Fee_Description, Amount, "
                 "Balance_Due, For_Dues, Waived, IsSelected) values (" + std::to_string(household) +
                 ", 0, '2026-2027', 'BNCH01', 'Bench Item', 2, 2, False, False, False)");
    kbench::Exec("insert into Item (Order_ID, Line_Number, Item_Number, Description, Qty_Ordered) values (" +
                 std::to_string(order) + ", " + std::to_string(i + 1) + ", 'BNCH01', 'Bench Item', 1)");
  }

  std::vector<double> open, stock, rename;
  for (int round = 0; round < rounds; ++round) {
    step.Step("open the item", round + 1);
    Clock::time_point t = Clock::now();
    ks::TFormInventory* w = OpenItem(manager, item);
    open.push_back(Ms(Clock::now() - t));
    if (w == nullptr) {
      std::printf("no item window opened\n");
      return 1;
    }

    step.Step("save a changed stock quantity", round + 1);
    w->tblInventory->Edit();
    ks::TField* qty = w->tblInventory->FieldByName("qty_in_stock");
    qty->SetAsInteger(qty->AsInteger() + 1);
    t = Clock::now();
    const bool saved = w->Save();
    Settle();
    stock.push_back(Ms(Clock::now() - t));
    if (!saved) {
      std::printf("the stock save failed\n");
      return 1;
    }
    Close(w);

    step.Step("save a rename of 400 rows", round + 1);
    w = OpenItem(manager, renamed);
    if (w == nullptr) {
      std::printf("no item window opened\n");
      return 1;
    }
    w->tblInventory->Edit();
    w->tblInventory->FieldByName("Item_Number")->SetAsString(round % 2 == 0 ? "BNCH02" : "BNCH01");
    t = Clock::now();
    const bool renamedOk = w->Save();
    Settle();
    rename.push_back(Ms(Clock::now() - t));
    if (!renamedOk) {
      std::printf("the rename failed\n");
      return 1;
    }
    Close(w);
    std::printf("run %d: open %.1f ms, stock save %.1f ms, rename %.1f ms\n", round + 1, open.back(), stock.back(),
                rename.back());
  }
  const std::string now = rounds % 2 == 1 ? "BNCH02" : "BNCH01";
  const int moved = static_cast<int>(kbench::IDs("select Fee_ID from Fee where Item_Number = '" + now + "'").size() +
                                     kbench::IDs("select Item_ID from Item where Item_Number = '" + now + "'").size());
  step.Step("report");
  std::printf("OpenForm of an item to shown:              %.1f ms (aim under 150 ms)\n", Median(open));
  std::printf("save of a changed Qty in Stock:            %.1f ms (aim under 100 ms)\n", Median(stock));
  std::printf("save renaming a number of %d fees and lines: %.1f ms (no aim)\n", moved, Median(rename));
  ks::SetFormManager(nullptr);
  return 0;
}
