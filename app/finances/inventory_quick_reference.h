// TFormInventoryQuickReference: a small stay-on-top list of the inventory
// items in use whose description holds the search text, with the current
// item's picture below.  As a pick list of fee or uniform items (shown
// modally) it has Select and Cancel and leaves the chosen item in
// SelectedItem_Number; as a free-standing reference (the main window's
// "Inventory Quick Reference") it lists every item in use.
#pragma once

#include <string>

#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/grid/grid.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/ui.h"
// After the kinds it names.
#include "layouts/TFormInventoryQuickReference.layout.h"

namespace ks {

enum class TSearchType { SearchAllItems, SearchFeeItems, SearchUnifItems };

inline constexpr const char* InventoryQuickReferenceClass = "TFormInventoryQuickReference";

class TFormInventoryQuickReference
    : public TFormInventoryQuickReferenceLayout<TFormInventoryQuickReference> {
  friend TFormInventoryQuickReferenceLayout;

 public:
  explicit TFormInventoryQuickReference(TComponent* aOwner, TSearchType aSearchType = TSearchType::SearchAllItems)
      : TFormInventoryQuickReferenceLayout(aOwner), FSearchType(aSearchType) {}

  TSearchType SearchType() const { return FSearchType; }
  // The item chosen with Select; empty after Cancel.
  const std::string& SelectedItem_Number() const { return FSelectedItem_Number; }
  // Runs the search with the text of the search box.
  void Search();

 protected:
  void Created() override;

 private:
  bool Picking() const { return FSearchType != TSearchType::SearchAllItems; }
  void editSearchKeyUp(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void btnSelectClick(TPersistent* Sender);
  void btnCancelClick(TPersistent* Sender);
  void cxGridTVDblClick(TPersistent* Sender);
  void mnuCopyItemNumberClick(TPersistent*) { CopyColumn("Item_Number"); }
  void mnuCopyDescriptionClick(TPersistent*) { CopyColumn("Description"); }
  void mnuOpenItemClick(TPersistent* Sender);
  void FormShow(TPersistent* Sender);
  void FormResize(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  // The column's value of the first selected row (else the current row) on
  // the clipboard, when it is not empty.
  void CopyColumn(const char* aField);
  std::string CurrentItemNumber() const;

  TSearchType FSearchType;
  std::string FSelectedItem_Number;
};

void RegisterInventoryQuickReference();

}  // namespace ks
