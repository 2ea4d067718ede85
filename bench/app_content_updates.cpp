// The content updates 339 to 348, headless, over a DATA folder of 5,000
// sample members (as "ks_datafolder --members 5000" makes it; a copy of the
// folder named on the command line, else one built here) with a shipped
// catalogue of 3,000 rows (2,000 of them stored items) and empty shipped
// curriculum tables.  Each body runs through the window as the runner
// calls it; the headless clock makes its pauses free, so each figure is
// the body's work.  Every round ships the catalogue anew.
//
//   bench_app_content_updates [rounds [folder]]     (default 1)
//
// The aim: the ten bodies together under 90 s.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/updates/form_updates.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_timing.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/currency.h"
#include "platform/runtime/datetime.h"
#include "platform/ui/application.h"
#include "platform/ui/embedded_layouts.h"
#include "platform/ui/forms.h"
#include "platform/ui/headless.h"

namespace {

using kbench::Clock;
using kbench::Exec;
using kbench::Median;
using kbench::Ms;

constexpr int kStored = 2000;
constexpr int kShippedNew = 1000;
constexpr int kFirst = 339;
constexpr int kLast = 348;

std::string Number(const char* Prefix, int N) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%05d", Prefix, N);
  return text;
}

// A table of the columns of Target, as an update installer ships it.
void MakeShipped(const std::string& Name, const std::string& Target) {
  ksdb::TKSDBTable target(nullptr);
  target.SetDatabaseName(ks::RavirDatabaseName);
  target.SetTableName(Target);
  target.Open();
  ksdb::TKSDBTable shipped(nullptr);
  shipped.SetDatabaseName(ks::RavirDatabaseName);
  shipped.SetTableName(Name);
  if (shipped.Exists()) shipped.DeleteTable();
  shipped.FieldDefs().Clear();
  for (int i = 0; i < target.FieldDefs().Count(); ++i) {
    const ksdb::TKSDBFieldDef& d = *target.FieldDefs().Items(i);
    shipped.FieldDefs().Add(d.Name(), d.DataType() == ks::ftAutoInc ? ks::ftInteger : d.DataType(), d.Size());
  }
  target.Close();
  shipped.IndexDefs().Clear();
  shipped.CreateTable();
}

void FillItem(ks::TDataSet& T, const std::string& ItemNumber, const std::string& Description) {
  T.FieldByName("Item_Number")->SetAsString(ItemNumber);
  T.FieldByName("Description")->SetAsString(Description);
  T.FieldByName("Category")->SetAsString("Supplies");
  T.FieldByName("Cost")->SetAsCurrency(ks::Currency::FromDouble(2.00));
  T.FieldByName("Sell_Price")->SetAsCurrency(ks::Currency::FromDouble(2.00));
  T.FieldByName("Pkg_Qty")->SetAsInteger(1);
  T.FieldByName("Status")->SetAsString("Current");
  T.FieldByName("Is_Book")->SetAsBoolean(false);
  T.FieldByName("Is_Uniform")->SetAsBoolean(false);
  T.FieldByName("For_Dues")->SetAsBoolean(false);
  T.FieldByName("Created_By")->SetAsInteger(150);
  T.FieldByName("Modified_By")->SetAsInteger(150);
}

void PrepareRound() {
  Exec("delete from Inventory where Item_Number like 'BM%' or Item_Number like 'BN%'");
  {
    ksdb::TKSDBTable items(nullptr);
    items.SetDatabaseName(ks::RavirDatabaseName);
    items.SetTableName("Inventory");
    items.Open();
    for (int n = 1; n <= kStored; ++n) {
      items.Append();
      FillItem(items, Number("BM", n), "Bench item " + std::to_string(n));
      items.Post();
    }
    items.Close();
  }
  for (const char* target : {"Inventory", "Inventory_Photo", "Gen_Book", "Gen_Section", "Gen_Book_Translation",
                             "Gen_Book_Club", "Gen_Book_Award", "Gen_Section_Group", "Gen_Section_Group_Award",
                             "Gen_Accum_Section_Award"})
    MakeShipped(std::string("temp_") + target, target);
  MakeShipped("temp_gen_base_club", "Gen_Base_Club");
  ksdb::TKSDBTable catalogue(nullptr);
  catalogue.SetDatabaseName(ks::RavirDatabaseName);
  catalogue.SetTableName("temp_Inventory");
  catalogue.Open();
  for (int n = 1; n <= kStored + kShippedNew; ++n) {
    catalogue.Append();
    FillItem(catalogue, n <= kStored ? Number("BM", n) : Number("BN", n), "Shipped item " + std::to_string(n));
    catalogue.Post();
  }
  catalogue.Close();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const kbench::TScratchFolder scratch("ks-bench-content-updates");
  const std::string data = scratch.Data();
  auto t = Clock::now();
  if (argc > 2) {
    std::filesystem::create_directories(data);
    std::filesystem::copy(argv[2], data, std::filesystem::copy_options::recursive);
  } else {
    kbench::BuildSampleFolder(data, 5000);
  }
  std::printf("folder ready in %.0f ms\n", Ms(Clock::now() - t));

  const ks::TDateTime day = ks::EncodeDate(2026, 11, 11);
  kbench::TBenchProgram program(data, day);
  kbench::UseRunTempFolder(program, data);
  ks::RegisterEmbeddedLayouts();
  ks::SetIsPrimaryDatabase(true);
  ks::SetVersion("5.8.0.5", 5080005);
  auto& backend = dynamic_cast<ks::THeadlessBackend&>(ks::Application->Backend());
  int boxes = 0;
  backend.OnBox = [&boxes](const ks::TMessageBoxRequest& aBox) {
    ++boxes;
    std::printf("box: %s\n", aBox.text.c_str());
  };
  ks::TMainWindowRoutines routines;
  // The window is made without running an update; its own bodies are then
  // called one by one.
  ks::TUpdateBodyTable none;
  for (int n = ks::kFirstUpdateNumber; n <= ks::kLastUpdateNumber; ++n) none[n] = [](ks::TFormUpdates&) {};
  ks::ReplaceUpdateBodies(none);
  auto* window = ks::MakeForm<ks::TFormUpdates>(ks::Application);
  ks::ReplaceUpdateBodies({});

  std::vector<std::vector<double>> times(kLast - kFirst + 1);
  std::vector<double> totals;
  for (int round = 0; round < rounds; ++round) {
    PrepareRound();
    double total = 0;
    for (int n = kFirst; n <= kLast; ++n) {
      const ks::TUpdateBody body = window->BodyOf(n);
      t = Clock::now();
      body(*window);
      const double ms = Ms(Clock::now() - t);
      times[static_cast<size_t>(n - kFirst)].push_back(ms);
      total += ms;
      std::printf("round %d: update %d %.0f ms\n", round + 1, n, ms);
    }
    totals.push_back(total);
  }
  for (int n = kFirst; n <= kLast; ++n)
    std::printf("%-46s median %9.1f ms\n", ("update " + std::to_string(n)).c_str(),
                Median(times[static_cast<size_t>(n - kFirst)]));
  std::printf("%-46s median %9.1f ms  (aim: under 90 s)\n", "updates 339 to 348", Median(totals));
  std::printf("%d boxes\n", boxes);
  delete window;
  return 0;
}
