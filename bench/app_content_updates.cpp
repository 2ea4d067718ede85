// The numbered content updates, headless, over a DATA folder of 5,000
// sample members (as "ks_datafolder --members 5000" makes it; a copy of the
// folder named on the command line, else one built here) given the older
// structure the series changes: every body the window carries from 321 on
// runs once through the runner, in number order, with a shipped catalogue
// of 3,000 items and the starting folder's curriculum as the shipped
// curriculum tables.  Each round runs in a child process of its own over a
// fresh copy of the folder; each figure is the median of the rounds.  The
// headless clock is virtual, so the bodies' fixed pauses take no time.
//
//   bench_app_content_updates [rounds [folder]]     (default 3)
//
// The aims: 321 to 331 together under 120 s; 332 to 338 together under
// 90 s; 339 to 348 together under 90 s; the whole series under 5 minutes
// (a one-time start-up behind the update window).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/content_updates.h"
#include "app/main/main_routines.h"
#include "app/updates/form_updates.h"
#include "app/updates/updates_registration.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_timing.h"
#include "bench/child_run.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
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

constexpr int kCatalogue = 3000;
constexpr int kFirst = ks::kFirstUpdateNumber;
constexpr int kLast = 348;
constexpr int kCount = kLast - kFirst + 1;

struct TRound {
  double Ms[kCount] = {};
  int Ran[kCount] = {};
  int Succeeded[kCount] = {};
  int Failed = 0;
  long PeakKb = 0;
};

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

// The shipped content: the curriculum, the mapping and the base clubs as
// the folder holds them, and a catalogue of its items topped up with new
// ones.
void ShipContent() {
  for (const char* target : {"Gen_Book", "Gen_Section", "Gen_Book_Translation", "Gen_Book_Club", "Gen_Book_Award",
                             "Gen_Section_Group", "Gen_Section_Group_Award", "Gen_Accum_Section_Award",
                             "Import_Mapping", "Inventory", "Inventory_Photo"}) {
    const std::string name = std::string("temp_") + target;
    MakeShipped(name, target);
    if (std::string(target) != "Inventory_Photo") Exec("insert into " + name + " select * from " + target);
  }
  // The base clubs with their logos, as 344 reads them.
  MakeShipped("temp_gen_base_club", "Gen_Base_Club");
  Exec("insert into temp_gen_base_club select * from Gen_Base_Club");
  const int stored = ks::TRavirQuery("select count(*) from temp_Inventory").IntScalar();
  ksdb::TKSDBTable catalogue(nullptr);
  catalogue.SetDatabaseName(ks::RavirDatabaseName);
  catalogue.SetTableName("temp_Inventory");
  catalogue.Open();
  for (int n = stored + 1; n <= kCatalogue; ++n) {
    char number[16];
    std::snprintf(number, sizeof number, "BN%05d", n);
    catalogue.Append();
    catalogue.FieldByName("Item_Number")->SetAsString(number);
    catalogue.FieldByName("Description")->SetAsString("New bench item " + std::to_string(n));
    catalogue.FieldByName("Category")->SetAsString("Supplies");
    catalogue.FieldByName("Cost")->SetAsCurrency(ks::Currency::FromDouble(3.00));
    catalogue.FieldByName("Sell_Price")->SetAsCurrency(ks::Currency::FromDouble(3.00));
    catalogue.FieldByName("Pkg_Qty")->SetAsInteger(1);
    catalogue.FieldByName("Status")->SetAsString("Current");
    catalogue.FieldByName("Created_By")->SetAsInteger(150);
    catalogue.FieldByName("Modified_By")->SetAsInteger(150);
    catalogue.Post();
  }
  catalogue.Close();
}

// The ALTER TABLE statements of the older structure, as the tests keep
// them.
void MakeOlderStructure() {
  std::ifstream in(std::string(KS_SOURCE_DIR) + "/tests/fixtures/updates/older_series.sql");
  if (!in) throw std::runtime_error("cannot read the older structure's statements");
  std::ostringstream text;
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("--", 0) != 0) text << line << "\n";
  ks::DM1()->CloseAllDataSets();
  Exec(text.str());
}

// The script files the updates of 333 and 334 load from the program
// folder: those of 334 end by writing the completion mark it reads.
void WriteScriptFiles(const std::string& Folder) {
  for (const char* name : {"5604_sql_run_1st.txt", "5604_sql_run_2nd.txt", "5604_sql_run_3rd.txt"}) {
    std::ofstream out(std::filesystem::path(Folder) / name);
    out << "UPDATE Administration SET Version = Version;\n";
  }
  for (const char* name : {"5605_sql_fix_run_1st_if_needed.txt", "5605_sql_1.txt", "5605_sql_2.txt"}) {
    std::ofstream out(std::filesystem::path(Folder) / name);
    out << "UPDATE Administration SET Serial_Number = 'done';\n";
  }
}

void Round(TRound& R, const std::string& Source, const std::string& Dir) {
  std::filesystem::remove_all(Dir);
  const std::string data = Dir + "/Data";
  std::filesystem::create_directories(data);
  std::filesystem::copy(Source, data, std::filesystem::copy_options::recursive);
  const std::string exe = Dir + "/Program";
  std::filesystem::create_directories(exe);
  WriteScriptFiles(exe);

  const ks::TDateTime day = ks::EncodeDate(2026, 11, 11);
  kbench::TBenchProgram program(data, day);
  kbench::UseRunTempFolder(program, data);
  ks::RegisterEmbeddedLayouts();
  ks::SetIsPrimaryDatabase(true);
  ks::SetVersion("5.8.0.5", 5080005);
  ks::SetExePath(exe);
  auto& backend = dynamic_cast<ks::THeadlessBackend&>(ks::Application->Backend());
  backend.OnBox = [](const ks::TMessageBoxRequest& aBox) { std::fprintf(stderr, "box: %s\n", aBox.text.c_str()); };
  ks::TMainWindowRoutines routines;

  ShipContent();
  MakeOlderStructure();
  Exec("delete from Update_History");
  for (int n = ks::kFirstUpdateNumber; n <= ks::kLastUpdateNumber; ++n) {
    const bool own = n <= kLast && ks::TFormUpdates::OwnBodies()[static_cast<size_t>(n - kFirst)] != nullptr;
    Exec("insert into Update_History (Update_ID, Update_Applied, Update_Success) values (" + std::to_string(n) +
         ", True, " + (own ? "False" : "True") + ")");
  }

  ks::TUpdateBodyTable bodies;
  for (int n = kFirst; n <= kLast; ++n) {
    const ks::TFormUpdates::TOwnBody own = ks::TFormUpdates::OwnBodies()[static_cast<size_t>(n - kFirst)];
    if (own == nullptr) continue;
    bodies[n] = [&R, n, own](ks::TFormUpdates& w) {
      const auto t = Clock::now();
      R.Ran[n - kFirst] = 1;
      try {
        (w.*own)();
      } catch (...) {
        R.Ms[n - kFirst] = Ms(Clock::now() - t);
        throw;
      }
      R.Ms[n - kFirst] = Ms(Clock::now() - t);
      R.Succeeded[n - kFirst] = 1;
    };
  }
  ks::ReplaceUpdateBodies(bodies);
  ks::RegisterContentUpdateRunner(nullptr);
  ks::RegisterUpdatesWindows();
  ks::RunRegisteredContentUpdates();
  ks::ReplaceUpdateBodies({});
  for (int n = kFirst; n <= kLast; ++n) {
    if (R.Ran[n - kFirst] && !R.Succeeded[n - kFirst]) {
      const std::string error =
          ks::TRavirQuery("select Update_Error from Update_History where Update_ID = " + std::to_string(n)).Scalar().AsString();
      std::fprintf(stderr, "update %d failed: %s\n", n, error.c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const kbench::TScratchFolder scratch("ks-bench-content-updates");
  std::string source;
  if (argc > 2) {
    source = argv[2];
  } else {
    source = scratch.Data();
    const auto t = Clock::now();
    kbench::BuildSampleFolder(source, 5000);
    std::printf("folder ready in %.0f ms\n", Ms(Clock::now() - t));
  }
  const std::string dir = (std::filesystem::path(scratch.Data()).parent_path() / "Round").string();

  std::vector<std::vector<double>> times(kCount);
  std::vector<double> early, late, last, whole;
  for (int round = 0; round < rounds; ++round) {
    const TRound r = ksbench::RunInChild<TRound>([&](TRound& R) { Round(R, source, dir); });
    if (r.Failed) {
      std::printf("round %d failed\n", round + 1);
      continue;
    }
    double a = 0, b = 0, c = 0;
    for (int n = kFirst; n <= kLast; ++n) {
      if (!r.Ran[n - kFirst]) continue;
      times[n - kFirst].push_back(r.Ms[n - kFirst]);
      (n <= 331 ? a : n <= 338 ? b : c) += r.Ms[n - kFirst];
      if (!r.Succeeded[n - kFirst]) std::printf("round %d: update %d failed\n", round + 1, n);
    }
    early.push_back(a);
    late.push_back(b);
    last.push_back(c);
    whole.push_back(a + b + c);
    std::printf("round %d: 321-331 %.0f ms, 332-338 %.0f ms, 339-348 %.0f ms, peak %ld KB\n", round + 1, a, b, c,
                r.PeakKb);
  }
  std::filesystem::remove_all(dir);
  int slowest = 0;
  double slowestMs = -1;
  for (int n = kFirst; n <= kLast; ++n) {
    if (times[n - kFirst].empty()) continue;
    const double m = Median(times[n - kFirst]);
    std::printf("update %d  median %9.1f ms\n", n, m);
    if (m > slowestMs) slowestMs = m, slowest = n;
  }
  if (!early.empty()) std::printf("%-24s median %9.1f ms  (aim: under 120 s)\n", "321 to 331", Median(early));
  if (!late.empty()) std::printf("%-24s median %9.1f ms  (aim: under 90 s)\n", "332 to 338", Median(late));
  if (!last.empty()) std::printf("%-24s median %9.1f ms  (aim: under 90 s)\n", "339 to 348", Median(last));
  if (!whole.empty()) std::printf("%-24s median %9.1f ms  (aim: under 5 minutes)\n", "321 to 348", Median(whole));
  if (slowest) std::printf("slowest body: %d (%.1f ms)\n", slowest, slowestMs);
  return 0;
}
