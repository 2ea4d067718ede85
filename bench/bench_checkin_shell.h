// The check-in list's benches: the main window's shell around the list
// and the grid row of a member.
#pragma once

#include <cstdint>

#include "app/programme/checkin_list.h"
#include "bench/bench_shell.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"

namespace kbench {

// The main window's club-date box, which the list reads.
inline void AddClubDateBox(ks::TForm* aMain) {
  auto* date = new ks::TComboBox(aMain);
  date->SetName("cxComboBoxCurrentClubDate");
  date->SetParent(aMain);
  date->Items.Add("11/11/2026");
  date->SetItemIndex(0);
}

// The shell with its Check-in tab shown.
class TCheckInBenchShell : public TBenchShell {
 public:
  TCheckInBenchShell() : TBenchShell(1280, {"TabSheetCheckIn"}, AddClubDateBox), CheckIn(Tab("TabSheetCheckIn")) {
    CheckIn->SetCaption("Check-in");
    Pages->SetActivePage(CheckIn);
  }
  ks::TTabSheet* CheckIn;
};

// The grid row of `aPerson` in the list; -1 when not shown.
inline int RowOf(ks::TFormCheckInList* w, int32_t aPerson) {
  ks::TGridBandedTableView* tv = w->cxGridBandedTV;
  ks::TGridColumn* id = tv->ColumnByFieldName("Person_ID");
  for (int r = 0; r < tv->RowCount(); ++r)
    if (tv->Row(r).kind == ks::TGridRow::Data && tv->DataController().Value(tv->Row(r).record, id).AsInteger() == aPerson)
      return r;
  return -1;
}

}  // namespace kbench
