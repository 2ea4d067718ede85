// Fuzzes the grid layout reader: any bytes either apply (stored items,
// bad ones skipped) or are ignored; nothing crashes, leaks or loops.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/grid/grid.h"
#include "platform/grid/gridlayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    ks::SetGridLogHandler([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  ks::TComponent owner;
  auto* view = new ks::TGridBandedTableView(&owner);
  view->SetName("tv");
  view->AddBand()->Caption = "Name";
  view->AddBand()->Caption = "Dues";
  for (const char* name : {"colLast", "colClub", "colPaid"}) {
    ks::TGridColumn* c = view->CreateColumn();
    c->SetName(name);
    c->Caption = name;
  }
  view->DataController().SetRecordCount(3);
  view->DataController().SetValue(0, view->FindColumn("colLast"), ks::Variant("Smith"));
  view->DataController().SetValue(1, view->FindColumn("colPaid"), ks::Variant(2.5));
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (ks::ApplyGridLayoutText(*view, text, "fuzz")) {
    view->FullExpand();
    (void)view->Dump();
    (void)ks::GridLayoutText(*view);
  }
  return 0;
}
