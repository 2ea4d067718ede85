// TFormOrder: the record window of one supply order and its lines, opened
// through the window manager as "TFormOrder" with an Order_ID (0 creates a
// new order, posted at once).
//
// The order moves through "Open", "Submitted", "Received" and "Closed";
// each move brings the order state of the lines' inventory items in step.
// Received quantities go into the stock while option
// Inventory_Addition_Enabled is on; each line keeps in Qty_Received_Posted
// the quantity it has really added.
#pragma once

#include <memory>
#include <string>

#include "app/foundation/form_ancestors.h"
#include "app/foundation/form_manager_windows.h"
#include "engine/access/table.h"
#include "platform/grid/grid.h"
#include "platform/report/layout.h"
#include "platform/runtime/currency.h"
// After the kinds it names.
#include "layouts/TFormOrder.layout.h"

namespace ks {

inline constexpr const char* OrderFormClass = "TFormOrder";

// The header text above the lines for an order status.
std::string OrderStatusHeaderText(const std::string& aStatus);
// The name proposed for the printed order form in aReportFolder, made safe
// for a file name.
std::string OrderPrintFileName(const std::string& aReportFolder, const std::string& anOrderNumber,
                               TDateTime anOrderDate, const std::string& aCustomerNumber);

// Shows the advice for a failed order operation (HandleDataSetError)
// without raising again.
void AdviseOrderError(TDataSet* aDataSet, const std::exception& E);

// Registers "TFormOrder" with the window manager's creation table.
void RegisterFormOrder();

class TFormOrder : public TFormOrderLayout<TFormOrder, TFormDataEntryAncestor>, public IOrderWindow {
  friend TFormOrderLayout;

 public:
  using TFormOrderLayout::TFormOrderLayout;
  ~TFormOrder() override;

  void SetupRecord(int aRecordID);
  // Validates and posts the order and its lines; true on success.
  bool Save();
  void SaveAllChanges() override { Save(); }
  void RefreshData() override;
  void CancelAllChanges() override;
  bool HoldsNewRecord() const override { return FNewRecord; }
  bool DeletionInProgress() const override { return FDeleteInProgress; }
  void SetFocusOnLineItem(const std::string& anItem_Number) override;
  void SetStatusBarModifiedBy();

  bool NeedToSave() const { return FNeedToSave; }
  const std::string& HeaderText() const { return FHeaderText; }
  // The sum of the lines' extensions plus tax and shipping, as shown.
  Currency DisplayedTotal() const { return FDisplayedTotal; }
  // The printed order form of the stored order, with its print-to-file
  // proposal.
  TReportLayout BuildOrderForm();
  // The pause of a status change (0 in benchmarks).
  int StatusPauseMs = 500;

 protected:
  void Created() override;
  void DoRefresh() override { RefreshData(); }
  void DoSave() override { Save(); }
  void DoSaveAndClose() override;
  void DoDelete() override;
  void DoPrint() override;

 private:
  // ---- the order (order_window.cpp)
  void CreateNewOrder();
  void FillLists();
  void Recaption();
  void ApplyStatusState(const std::string& aStatus);
  void ChangeStatus(const std::string& aStatus);
  // Brings Is_On_Order, Last_Ordered and Last_Order_ID of the lines' items
  // in step with aStatus.
  void UpdateItemsOrderState(const std::string& aStatus);
  void RefreshInventoryWindows();
  // Sum of the extensions + Tax + Shipping_Cost onto the labels; with
  // aStore, also into the order's Total and SubTotal.
  void RecalcTotals(bool aStore);
  void EditOrder();
  void PostPendingLine();
  void FormCloseQuery(TPersistent* Sender, bool& CanClose);
  // The close question and its answer; raises what the save or the
  // deletion raise.
  void CloseQuery(bool& CanClose);
  void dsOrderStateChange(TPersistent* Sender);
  void cxDBComboBoxOrderStatusChange(TPersistent* Sender);
  void ChargesExit(TPersistent* Sender);
  void ActionEditContactInfoExecute(TPersistent* Sender);
  void ActionSaveGridLayoutExecute(TPersistent* Sender);
  void ActionResetGridLayoutExecute(TPersistent* Sender);
  void ActionRestoreDefaultLayoutExecute(TPersistent* Sender);
  void ActionExportExecute(TPersistent* Sender);
  void ActionGroupByBoxExecute(TPersistent* Sender);

  // ---- the lines (order_lines.cpp)
  void BindLineEvents();
  void NewLine();
  void SaveLine();
  void DeleteEmptyLines();
  void DeleteLine();
  void GetItemCostAndDescription();
  void UpdateInventoryCost();
  void LineNewRecord();
  void LineBeforePost();
  void LineAfterPost();
  void LineItemNumberChange();
  void LineDescriptionChange();
  void LineQtyOrderedChange();
  void LineCostChange();
  void LineReceivedChange();
  void LineQtyReceivedChange();
  // Line_Number 1..n in Item_ID order; true when one changed.
  bool RenumberLines();
  void ClearItemOrderStateOf(const std::string& anItem_Number);
  void RefreshOpenInventoryItemState();
  void ActionNewLineExecute(TPersistent*) { NewLine(); }
  void ActionSaveLineExecute(TPersistent*) { SaveLine(); }
  void ActionDeleteLineExecute(TPersistent*) { DeleteLine(); }
  void ActionNewInventoryItemExecute(TPersistent* Sender);
  void ActionOpenInventoryItemExecute(TPersistent* Sender);
  void ActionExpandAllExecute(TPersistent*) { cxGridLinesTV->FullExpand(); }
  void ActionCollapseAllExecute(TPersistent*) { cxGridLinesTV->FullCollapse(); }
  void cxGridLinesTVFocusedRecordChanged(TGridView* View, int Previous, int Record);

  // ---- printing (order_form_layout.cpp)
  void PrintPreview();

  bool FRequiredFieldIsEmpty = false;
  std::string FCustomerNumber;
  std::string FStartingOrderStatus;
  bool FInventoryAdditionEnabled = false;
  bool FUseDefaultExpenseCategory = false;
  bool FNeedToUpdateInventoryCount = false;
  bool FNowChangingReceivedValue = false;
  bool FReassigningLineNumbers = false;
  bool FNeedToDeleteEmptyItem = false;
  int FQtyReceivedPostedBeforePost = 0;
  // The stock change the post of a line is to make (Pkg_Qty x packages).
  int FStockChangeOfPost = 0;
  bool FDeleteInProgress = false;
  // Set while the window itself writes a line's fields: no rule runs.
  bool FWritingLine = false;
  bool FChangingStatus = false;
  bool FPostingNewLine = false;
  std::string FHeaderText;
  Currency FDisplayedTotal;
};

}  // namespace ks
