// TFormOrderList: the supply orders (list 18) on the main window's Orders
// tab.  "Show:" picks a club year or "(All)"; Open, New and a double-click
// open the order window, Delete deletes the focused order after the
// question.
#pragma once

#include <string>

#include "app/foundation/list_ancestor.h"
#include "engine/access/table.h"
// After the kinds it names.
#include "layouts/TFormOrderList.layout.h"

namespace ks {

void RegisterOrderList();

class TFormOrderList : public TFormOrderListLayout<TFormOrderList, TFormListAncestor>, public IClubYearList {
  friend TFormOrderListLayout;

 public:
  using TFormOrderListLayout::TFormOrderListLayout;

  // ---- IClubYearList
  void SetClubYear() override;
  // The filter of the chosen club year (empty for "(All)").
  std::string FilterText() const;

 protected:
  void SetupTheList() override;
  void RefreshTheList() override;
  void DoOpen() override;
  void DoNew() override;
  void DoDelete() override;

 private:
  void ApplyFilter();
  void cbClubYearChange(TPersistent* Sender);
  int CurrentOrderID() const;
  bool FFilling = false;
};

}  // namespace ks
