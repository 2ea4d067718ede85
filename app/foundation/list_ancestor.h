// TFormListAncestor: the ancestor of the docked list windows.  The window
// manager is its only creator: it makes a list on a tab sheet, for a member
// (aPersonID) or for the main or administration window (0).
//
// Creation: SetupTheList (the descendant's query and columns), the caption
// prefix "Member " and the member links hidden for a member's list, the
// first row focused, the main window's minute timer on; then the list is
// docked on its tab, the user's saved grid layout applied, and shown.
// Closing unregisters the list from the manager and frees it.
#pragma once

#include <memory>
#include <string>

#include "app/foundation/form_manager_windows.h"
#include "platform/grid/grid.h"
#include "platform/grid/gridprint.h"
#include "platform/ui/ui.h"
// After the kinds it names (the grid's).
#include "layouts/TFormListAncestor.layout.h"

namespace ks {

class TFormListAncestor : public TFormListAncestorLayout<TFormListAncestor>, public IManagedList {
  friend TFormListAncestorLayout;

 public:
  explicit TFormListAncestor(TComponent* aOwner, TTabSheet* aTabSheet = nullptr, int aPersonID = 0);
  ~TFormListAncestor() override;

  // ---- IManagedList
  TForm* ListForm() override { return this; }
  void TryToRefreshTheList(bool ReallyNeedsRefreshing) override;
  bool NeedsRefreshing() const override { return FNeedsRefreshing; }
  bool AutoRefresh() const override { return FAutoRefresh; }

  TGridView* View() const { return CurrentTV; }
  int ListPersonID() const { return PersonID; }
  // The user's grid layout file of this list.
  std::string GridLayoutFileName() const;

 protected:
  void Created() override;

  virtual void SetPrintLinkTitles();
  virtual void SetupTheList() = 0;
  virtual void HideMemberLinkActions();
  virtual void RefreshTheList() = 0;
  virtual void UpdateListActions() {}
  // The record actions, empty here.
  virtual void DoOpen() {}
  virtual void DoNew() {}
  virtual void DoDelete() {}
  // Closes and opens the list's dataset with the grid's updates held, and
  // focuses the row of the same key again when it is still there.
  void ReopenKeepingRow(TDataSet* aDataSet, const char* aKeyField);

  // Consumed by RefreshTheList.
  bool FNeedsRefreshing = false;
  int PersonID = 0;
  TGridView* CurrentTV = nullptr;
  TDataSet* DataSet = nullptr;
  std::unique_ptr<TGridPrintLink> PrinterLink;

 private:
  // Restores the saved layout; without one recreates the list on its tab
  // unless the list is being created.
  void ResetLayout(bool Creating);
  void RecreateOnTab();

  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void ActionList1Update(TBasicAction* Action, bool& Handled);
  void ActionOpenExecute(TPersistent*) { DoOpen(); }
  void ActionNewExecute(TPersistent*) { DoNew(); }
  void ActionDeleteExecute(TPersistent*) { DoDelete(); }
  void ActionCloseExecute(TPersistent*) { Close(); }
  void ActionPrintExecute(TPersistent* Sender);
  void ActionRefreshExecute(TPersistent*) { RefreshTheList(); }
  void ActionExpandAllExecute(TPersistent* Sender);
  void ActionCollapseAllExecute(TPersistent* Sender);
  void ActionSaveGridLayoutExecute(TPersistent* Sender);
  void ActionResetLayoutExecute(TPersistent*) { ResetLayout(false); }
  void ActionRestoreDefaultLayoutExecute(TPersistent* Sender);
  void ActionGroupByBoxExecute(TPersistent* Sender);
  void ActionUseAlternateGroupingStyleExecute(TPersistent* Sender);
  void ActionDisplayEvenRowColoringExecute(TPersistent* Sender);
  void ActionAutoRefreshExecute(TPersistent* Sender);
  void ActionCustomFilterDialogExecute(TPersistent* Sender);
  void ActionExportExecute(TPersistent* Sender);
  void ActionOpenMemberExecute(TPersistent* Sender);
  void ActionOpenLedgerExecute(TPersistent* Sender);
  void ActionOpenRegistrationExecute(TPersistent* Sender);
  void cxGridKeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void cxGridDblClick(TPersistent* Sender);
  void cxGridViewSelectionChanged(TGridView* View);
  void cxGridViewSummaryText(TGridView* View, TGridSummaryItem* Item, const Variant& Value, std::string& Text);

  TTabSheet* FTabSheet = nullptr;
  bool FAutoRefresh = true;
  bool FCreating = false;
};

}  // namespace ks
