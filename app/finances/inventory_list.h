// TFormInventoryList: the inventory items (list 17), docked on the main
// window's Inventory tab.  A live query over Inventory (grid edits post to
// the table, stamped), filtered by "Show:" on In_Use and searched by item
// number, multipack number, superseded number or description; the "Action"
// menu opens, deletes, marks in use or not in use, sets the expense
// category of and adds to the supply order the selected items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/foundation/list_ancestor.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
// After the kinds it names.
#include "layouts/TFormInventoryList.layout.h"

namespace ks {

class TFormInventoryList : public TFormInventoryListLayout<TFormInventoryList, TFormListAncestor> {
  friend TFormInventoryListLayout;

 public:
  using TFormInventoryListLayout::TFormInventoryListLayout;

  // The upper-cased search text the next search runs with.
  const std::string& SearchString() const { return FSearchString; }
  const std::string& ExpenseCategory() const { return FExpenseCategory; }
  ksdb::TKSDBQuery* Query() const { return qryInventory; }
  // Runs the search with the stored text under the "Show:" filter.
  void RunSearch();
  // The question "Add ... to an Order?" for aCount selected items, empty
  // above 99 (aFirstNumber and aFirstDescription: the one item's).
  static std::string AddToOrderQuestion(int aCount, const std::string& aFirstNumber,
                                        const std::string& aFirstDescription);

 protected:
  void SetupTheList() override;
  void RefreshTheList() override;
  void UpdateListActions() override;
  void DoOpen() override;
  void DoNew() override;
  void DoDelete() override;

 private:
  void ActionSearchExecute(TPersistent*) { RunSearch(); }
  void ActionAddItemToAnOrderExecute(TPersistent* Sender);
  void ActionMarkInUseExecute(TPersistent*) { MarkSelectedInUse(true); }
  void ActionMarkNotInUseExecute(TPersistent*) { MarkSelectedInUse(false); }
  void cbShowChange(TPersistent* Sender);
  void editSearchKeyUp(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void editSearchExit(TPersistent* Sender);
  void cxGridKeyUp(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void popupActionPopup(TPersistent* Sender);
  void mnuExpenseCategoryClick(TPersistent* Sender);

  void ApplyShowFilter();
  void MarkSelectedInUse(bool aInUse);
  void SetExpenseCategoryOfSelected(const std::string& aCategory);
  void MultipackAvailableChange(TField* Sender);
  // The Inventory_IDs of the selected rows, else of the focused row.
  std::vector<int32_t> SelectedIDs() const;
  // Re-runs the query keeping the current row, the grid suspended.
  void ReopenKeepingRow();

  std::string FSearchString;
  std::string FExpenseCategory;
  bool FSettingUp = false;
};

void RegisterInventoryList();

}  // namespace ks
