// TFormInventory: the record window of one inventory item, opened through
// the window manager as "TFormInventory" with an Inventory_ID (0 creates a
// new item, posted at once under a placeholder item number).
//
// The save checks the item number and description, posts the item, its
// picture row and the renames of a changed item number or description in
// one transaction, then runs the re-order check and the in-use update.
#pragma once

#include <map>
#include <string>

#include "app/foundation/form_ancestors.h"
#include "app/foundation/form_manager_windows.h"
#include "engine/access/table.h"
#include "platform/grid/grid.h"
// After the kinds it names.
#include "layouts/TFormInventory.layout.h"

namespace ks {

// The placeholder item number of a never-saved item: "<new>" when no row
// holds it, else "<new>2", "<new>3" ...
std::string NextNewInventoryItemNumber();
// True for an item number that is a placeholder of a never-saved item.
bool IsNewInventoryPlaceholder(const std::string& anItem_Number);

// The caution shown beside the order quantity; empty when ordering
// aOrderQty packages of aPkgQty gives no surprise.
std::string InventoryOrderCaution(int aOrderQty, int aPkgQty);

// The shared images' notes picture: the marker of a Notes tab with notes.
inline constexpr int kNotesMarkerImage = 201;

// Registers "TFormInventory" with the window manager's creation table.
void RegisterFormInventory();

class TFormInventory : public TFormInventoryLayout<TFormInventory, TFormDataEntryAncestor>, public IInventoryWindow {
  friend TFormInventoryLayout;

 public:
  using TFormInventoryLayout::TFormInventoryLayout;

  void SetupRecord(int aRecordID);
  void CreateNewInventory();
  // Validates and posts the item and its picture; true on success.
  bool Save();
  void SaveAllChanges() override { Save(); }
  void RefreshData() override;
  void CancelAllChanges() override;
  bool HoldsNewRecord() const override { return FNewRecord; }
  void SetStatusBarModifiedBy();

  bool NeedToSave() const { return FNeedToSave; }
  // A system account's window: the catalogue maintenance controls.
  bool SystemAccount() const;

 protected:
  void Created() override;
  void DoRefresh() override { RefreshData(); }
  void DoSave() override { Save(); }
  void DoSaveAndClose() override;
  void DoDelete() override;

 private:
  // ---- set-up (inventory_item_window.cpp)
  void Recaption();
  void RefreshDependentControls();
  void ShowMaintenanceControls();
  void FocusControl(TWindowedControl* Control);
  // Brings the page to the front, shown even when it was the active one.
  void ShowPage(TTabSheet* Page);
  void EditItem();
  void OpenByItemNumber(const std::string& anItem_Number);
  // The Field Editor's card: one row per column of the row.
  void BuildFieldEditor();
  void FillFieldEditorLists();
  void cxPageControl1Change(TPersistent* Sender);
  void FormCloseQuery(TPersistent* Sender, bool& CanClose);
  void dsInventoryStateChange(TPersistent* Sender);
  void ActionAddToOrderExecute(TPersistent* Sender);
  void ActionOpenOrderExecute(TPersistent* Sender);
  void ActionNewBlankExecute(TPersistent* Sender);
  void ActionNewDuplicateExecute(TPersistent* Sender);
  void cxDBLabelSupersededClick(TPersistent* Sender);
  void cxDBLabelSupersededByClick(TPersistent* Sender);

  // ---- the club-usage and ordering rules (inventory_item_rules.cpp)
  void ApplyDuesState();
  void ApplyFeeState();
  void ApplyAwardState();
  void ApplyMultipackState();
  void ApplyObsoleteState();
  void RefreshOrderingLabels();
  void RefreshCaution();
  void RefreshNotesMarker();
  void cxDBCheckBoxForDuesClick(TPersistent* Sender);
  void cxDBCheckBoxIsUniformClick(TPersistent* Sender);
  void cxDBCheckBoxIsFeeClick(TPersistent* Sender);
  void cxDBCheckBoxIsAwardClick(TPersistent* Sender);
  void cxDBCheckBoxInUseClick(TPersistent* Sender);
  void AdminLookupCheckBoxClick(TPersistent* Sender);
  void cxDBCheckBoxMultipackAvailableClick(TPersistent* Sender);
  void cxDBCheckBoxMultipackOrderingClick(TPersistent* Sender);
  void cxDBCheckBoxObsoleteClick(TPersistent* Sender);
  void cxDBSpinEditOrderLevelExit(TPersistent* Sender);
  void cxDBSpinEditOrderQtyChange(TPersistent* Sender);
  void cxDBSpinEditQtyInStockEnter(TPersistent* Sender);
  void cxDBMemoNotesChange(TPersistent* Sender);

  // ---- the save (inventory_item_save.cpp)
  bool ItemNumberIsUnique(bool aShowMessage);
  bool DescriptionAccepted();
  void ItemBeforeEdit();
  void ItemBeforePost();
  void PhotoBeforePost();
  void SaveFailed(const std::exception& E);
  void cxDBTextEditItemNumberExit(TPersistent* Sender);
  void cxDBTextEditDescriptionExit(TPersistent* Sender);

  bool FNowsettingUpADuplicate = false;
  // Set while a rule writes into the row: the check boxes it changes run
  // no rule of their own.
  bool FApplyingRules = false;
  bool FNeedToUpdateInUseValues = false;
  bool FNeedToRefreshAdminLookupDatasets = false;
  bool FRequiredFieldIsEmpty = false;
  std::string FItemNumberBeforeEdit;
  std::string FItemNumberAfterEdit;
  std::string FDescriptionBeforeEdit;
  std::string FDescriptionAfterEdit;
  // The stock as loaded: a Secondary copy journals the difference.
  int FQtyInStockLoaded = 0;
};

}  // namespace ks
