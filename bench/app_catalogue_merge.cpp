// The content updates' shared steps, headless, over a DATA folder of 5,000
// sample members (as "ks_datafolder --members 5000" makes it; a copy of the
// folder named on the command line, else one built here):
// RunInventoryUpdatesForNewCatalog over a shipped catalogue of 3,000 rows,
// 1,000 of them with a 20 KB picture, against 3,000 stored items (2,000 of
// them in the catalogue, 100 with a changed description carried into an
// order line each); and VerifyAllHandbookSections over every member's
// books.  Each figure is the median of the rounds; every round merges a
// catalogue made anew.
//
//   bench_app_catalogue_merge [rounds [folder]]     (default 3)
//
// The aims: the merge under 30 s; the handbook check under 60 s.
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
#include "platform/ui/forms.h"
#include "platform/ui/headless.h"
#include "platform/ui/embedded_layouts.h"
#include "platform/ui/pictures.h"

namespace {

using kbench::Clock;
using kbench::Exec;
using kbench::Median;
using kbench::Ms;

constexpr int kStored = 3000;
constexpr int kShippedStored = 2000;
constexpr int kShippedNew = 1000;
constexpr int kPictures = 1000;
constexpr int kRenamed = 100;

std::string Number(const char* Prefix, int N) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%05d", Prefix, N);
  return text;
}

// A JPEG of about 20 KB: a noisy picture at a high quality.
std::string TwentyKilobyteJpeg() {
  for (int side = 64;; side += 8) {
    ks::TBitmap bitmap(side, side);
    uint32_t seed = 12345;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        seed = seed * 1103515245u + 12345u;
        bitmap.SetPixelColor(x, y, static_cast<ks::TColor>(seed >> 8 & 0xFFFFFF));
      }
    const std::vector<uint8_t> bytes = ks::EncodeJpeg(bitmap, 90);
    if (bytes.size() >= 20 * 1024) return std::string(bytes.begin(), bytes.end());
  }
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

void FillItem(ks::TDataSet& T, const std::string& ItemNumber, const std::string& Description, double Cost) {
  T.FieldByName("Item_Number")->SetAsString(ItemNumber);
  T.FieldByName("Description")->SetAsString(Description);
  T.FieldByName("Category")->SetAsString("Supplies");
  T.FieldByName("Cost")->SetAsCurrency(ks::Currency::FromDouble(Cost));
  T.FieldByName("Sell_Price")->SetAsCurrency(ks::Currency::FromDouble(Cost));
  T.FieldByName("Pkg_Qty")->SetAsInteger(1);
  T.FieldByName("Status")->SetAsString("Current");
  T.FieldByName("Is_Book")->SetAsBoolean(false);
  T.FieldByName("Is_Uniform")->SetAsBoolean(false);
  T.FieldByName("For_Dues")->SetAsBoolean(false);
  T.FieldByName("Created_By")->SetAsInteger(150);
  T.FieldByName("Modified_By")->SetAsInteger(150);
}

// The stored items, the order lines and the shipped catalogue of a round.
void PrepareRound(const std::string& Picture) {
  Exec("delete from Inventory where Item_Number like 'BM%' or Item_Number like 'BN%'");
  Exec("delete from Inventory_Photo where Item_Number like 'BM%' or Item_Number like 'BN%'");
  Exec("delete from Item where Order_ID = 990001");
  {
    ksdb::TKSDBTable items(nullptr);
    items.SetDatabaseName(ks::RavirDatabaseName);
    items.SetTableName("Inventory");
    items.Open();
    for (int n = 1; n <= kStored; ++n) {
      items.Append();
      FillItem(items, Number("BM", n), "Bench item " + std::to_string(n), 2.00);
      items.FieldByName("qty_in_stock")->SetAsInteger(5);
      items.Post();
    }
    items.Close();
  }
  {
    ksdb::TKSDBTable lines(nullptr);
    lines.SetDatabaseName(ks::RavirDatabaseName);
    lines.SetTableName("Item");
    lines.Open();
    for (int n = 1; n <= kRenamed; ++n) {
      lines.Append();
      lines.FieldByName("Order_ID")->SetAsInteger(990001);
      lines.FieldByName("Line_Number")->SetAsInteger(n);
      lines.FieldByName("Item_Number")->SetAsString(Number("BM", n));
      lines.FieldByName("Description")->SetAsString("Bench item " + std::to_string(n));
      lines.Post();
    }
    lines.Close();
  }
  MakeShipped("temp_Inventory", "Inventory");
  MakeShipped("temp_Inventory_Photo", "Inventory_Photo");
  ksdb::TKSDBTable catalogue(nullptr);
  catalogue.SetDatabaseName(ks::RavirDatabaseName);
  catalogue.SetTableName("temp_Inventory");
  catalogue.Open();
  for (int n = 1; n <= kShippedStored; ++n) {
    catalogue.Append();
    const std::string text = n <= kRenamed ? "Bench item " + std::to_string(n) + " (new)" : "Bench item " + std::to_string(n);
    FillItem(catalogue, Number("BM", n), text, n % 4 == 0 ? 2.50 : 2.00);
    catalogue.Post();
  }
  for (int n = 1; n <= kShippedNew; ++n) {
    catalogue.Append();
    FillItem(catalogue, Number("BN", n), "New bench item " + std::to_string(n), 3.00);
    catalogue.Post();
  }
  catalogue.Close();
  ksdb::TKSDBTable pictures(nullptr);
  pictures.SetDatabaseName(ks::RavirDatabaseName);
  pictures.SetTableName("temp_Inventory_Photo");
  pictures.Open();
  for (int n = 1; n <= kPictures; ++n) {
    pictures.Append();
    pictures.FieldByName("Item_Number")->SetAsString(n % 2 == 0 ? Number("BM", n) : Number("BN", n));
    pictures.FieldByName("Image_JPG")->SetAsString(Picture);
    pictures.FieldByName("Created_By")->SetAsInteger(150);
    pictures.FieldByName("Modified_By")->SetAsInteger(150);
    pictures.Post();
  }
  pictures.Close();
}

int32_t CountOfRows(const std::string& Sql) { return ks::TRavirQuery(Sql).IntScalar(); }

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const kbench::TScratchFolder scratch("ks-bench-catalogue-merge");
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
  // Bodies that do nothing: the window is made without running an update.
  ks::TUpdateBodyTable bodies;
  for (int n = ks::kFirstUpdateNumber; n <= ks::kLastUpdateNumber; ++n) bodies[n] = [](ks::TFormUpdates&) {};
  ks::ReplaceUpdateBodies(bodies);
  auto* window = ks::MakeForm<ks::TFormUpdates>(ks::Application);

  const std::string picture = TwentyKilobyteJpeg();
  std::printf("picture of %zu bytes\n", picture.size());
  std::vector<double> merge, verify;
  for (int round = 0; round < rounds; ++round) {
    PrepareRound(picture);
    t = Clock::now();
    window->RunInventoryUpdatesForNewCatalog("19");
    merge.push_back(Ms(Clock::now() - t));
    std::printf("round %d: merge %.0f ms\n", round + 1, merge.back());
  }
  std::printf("after the merge: %d items BM/BN, %d pictures, %d renamed order lines\n",
              CountOfRows("select count(*) from Inventory where Item_Number like 'BM%' or Item_Number like 'BN%'"),
              CountOfRows("select count(*) from Inventory_Photo where Item_Number like 'BM%' or Item_Number like 'BN%'"),
              CountOfRows("select count(*) from Item where Order_ID = 990001 and Description like '%(new)'"));

  const int32_t bookRows = CountOfRows("select count(*) from Book");
  for (int round = 0; round < rounds; ++round) {
    t = Clock::now();
    window->VerifyAllHandbookSections();
    verify.push_back(Ms(Clock::now() - t));
    std::printf("round %d: handbook check %.0f ms\n", round + 1, verify.back());
  }
  std::printf("%-46s median %9.1f ms  (aim: under 30 s)\n", "RunInventoryUpdatesForNewCatalog", Median(merge));
  std::printf("%-46s median %9.1f ms  (aim: under 60 s)\n", "VerifyAllHandbookSections", Median(verify));
  std::printf("%-46s %9.1f ms per 1,000 of %d book rows\n", "VerifyAllHandbookSections",
              bookRows > 0 ? Median(verify) * 1000.0 / bookRows : 0.0, bookRows);
  std::printf("%d boxes\n", boxes);
  delete window;
  ks::ReplaceUpdateBodies({});
  return 0;
}
