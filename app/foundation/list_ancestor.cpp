#include "app/foundation/list_ancestor.h"

#include <filesystem>

#include "app/foundation/app_settings.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/form_utilities.h"
#include "app/foundation/formexportdlg.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "platform/grid/gridlayout.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/containers.h"
#include "platform/ui/dialogs.h"

namespace ks {

// Stores its arguments and no more: the virtual SetupTheList cannot reach the descendant from a
// base constructor, so the building is left to Created.
TFormListAncestor::TFormListAncestor(TComponent* aOwner, TTabSheet* aTabSheet, int aPersonID)
    : TFormListAncestorLayout(aOwner), PersonID(aPersonID), FTabSheet(aTabSheet) {}

TFormListAncestor::~TFormListAncestor() = default;

// PersonID plays no part in the name, so a member's list and the main list of one class share a
// saved layout.
std::string TFormListAncestor::GridLayoutFileName() const { return GetUserGridIniFileName(ClassName()); }

void TFormListAncestor::Created() {
  FCreating = true;
  PanelClientAreaHeader->SetHeight(0);
  PanelClientArea->SetAlign(TAlign::alClient);
  StatusBar->Hide();
  KeyPreview = true;
  FAutoRefresh = ActionAutoRefresh->Checked();
  // A default set before SetupTheList, so that the descendant can replace it; the view settings
  // below must follow that call to reach the final view.
  CurrentTV = cxGridTV;
  PrinterLink = std::make_unique<TGridPrintLink>(nullptr);
  SetupTheList();
  // The grid shows, and takes keys for, the view the list chose.
  cxGrid->SetActiveView(CurrentTV);
  CurrentTV->FilterPath = FilterPath();
  CurrentTV->AlternateGroupStyle = ActionUseAlternateGroupingStyle->Checked();
  CurrentTV->EvenRowColoring = ActionDisplayEvenRowColoring->Checked();
  // Comes after SetupTheList, so a caption set there also gets the prefix.
  if (PersonID != 0) {
    SetCaption("Member " + Caption());
    HideMemberLinkActions();
  }
  if (CurrentTV->RowCount() > 0) CurrentTV->SetFocusedRow(0);
  if (IMainWindowShell* shell = MainWindowShell()) shell->SwitchMinuteTimerOn();
  // The tab sheet becomes the parent here, and refreshing and recreating later find the tab
  // through Parent().
  if (FTabSheet != nullptr) {
    SetBorderStyle(TBorderStyle::bsNone);
    SetParent(FTabSheet);
    SetAlign(TAlign::alClient);
  }
  // With true, a missing layout file leaves the columns as SetupTheList made them; false would
  // recreate the list from within its own creation.
  ResetLayout(true);
  FCreating = false;
  Show();
}

void TFormListAncestor::TryToRefreshTheList(bool ReallyNeedsRefreshing) {
  // A request stays recorded while the list's tab is hidden, and a later call with false then
  // carries it out. The flag is not cleared here: RefreshTheList has to reset it, or each later
  // call on the active page queries again.
  if (ReallyNeedsRefreshing) FNeedsRefreshing = true;
  if (!FNeedsRefreshing || FormManager() == nullptr) return;
  if (!FormManager()->ListIsOnActivePage(dynamic_cast<TTabSheet*>(Parent()))) return;
  TCursorGuard cursor;
  RefreshTheList();
}

void TFormListAncestor::SetPrintLinkTitles() {
  PrinterLink->Caption = Caption() + " - Grid View";
  PrinterLink->ReportTitle = Caption();
}

void TFormListAncestor::HideMemberLinkActions() {
  ActionOpenLedger->SetVisible(false);
  ActionOpenMember->SetVisible(false);
}

void TFormListAncestor::ResetLayout(bool Creating) {
  TCursorGuard cursor;
  if (!Creating) Application->ProcessMessages();
  const std::string file = GridLayoutFileName();
  // A file that exists but cannot be restored is treated like a missing one.
  if (std::filesystem::exists(file) && RestoreGridLayout(*CurrentTV, file)) return;
  if (!Creating) RecreateOnTab();
}

// Callers make this their last step and touch no member afterwards, since the manager replaces the
// list on its tab. Outside a tab, or with no manager, nothing happens.
void TFormListAncestor::RecreateOnTab() {
  TFormManager* manager = FormManager();
  auto* tab = dynamic_cast<TTabSheet*>(Parent());
  if (manager == nullptr || tab == nullptr) return;
  if (PersonID != 0)
    manager->ReloadAMemberList(tab);
  else
    manager->ReloadAList(tab);
}

void TFormListAncestor::FormClose(TPersistent*, TCloseAction& Action) {
  // The manager must forget the list before caFree destroys it, or it would keep a pointer to a
  // freed window.
  if (TFormManager* manager = FormManager()) {
    if (PersonID != 0)
      manager->CloseAMemberList(this);
    else
      manager->CloseAList(this);
  }
  Action = TCloseAction::caFree;
}

void TFormListAncestor::ActionList1Update(TBasicAction*, bool&) {
  if (CurrentTV == nullptr) return;
  const int rows = CurrentTV->RowCount();
  const int selected = CurrentTV->SelectedRowCount();
  ActionPrint->SetEnabled(rows > 0);
  ActionExport->SetEnabled(rows > 0);
  ActionOpen->SetEnabled(selected == 1);
  ActionDelete->SetEnabled(selected >= 1);
  // The upper bound limits how many records one command opens: 10 selected rows are accepted, 11
  // disable the three actions.
  for (TAction* a : {ActionOpenMember, ActionOpenLedger, ActionOpenRegistration})
    a->SetEnabled(selected >= 1 && selected <= 10);
  // Expanding makes sense for rows grouped by a column as well as for nested detail levels.
  const bool grouped = !CurrentTV->GroupingColumns().empty() || !cxGridLevel1->Levels().empty();
  ActionExpandAll->SetEnabled(rows > 0 && grouped);
  ActionCollapseAll->SetEnabled(rows > 0 && grouped);
  IMainWindowShell* shell = MainWindowShell();
  const bool native = shell == nullptr || shell->UsesNativeStyle();
  ActionUseAlternateGroupingStyle->SetVisible(native);
  ActionDisplayEvenRowColoring->SetVisible(native);
  // Has to follow the general rules above, because it overrides the Delete state just set from the
  // selection.
  if (PersonID != 0 && PersonIsLocked(PersonID)) {
    ActionNew->SetEnabled(false);
    ActionDelete->SetEnabled(false);
  }
  // Runs last so that a descendant's rules win over the ones above.
  UpdateListActions();
}

void TFormListAncestor::ActionPrintExecute(TPersistent*) {
  // Titles are taken at each print, so they follow the current caption.
  SetPrintLinkTitles();
  PrinterLink->SetView(CurrentTV);
  PrinterLink->Preview();
}

void TFormListAncestor::ActionExpandAllExecute(TPersistent*) {
  TCursorGuard cursor;
  Application->ProcessMessages();
  CurrentTV->FullExpand();
}

void TFormListAncestor::ActionCollapseAllExecute(TPersistent*) { CurrentTV->FullCollapse(); }

void TFormListAncestor::ActionSaveGridLayoutExecute(TPersistent*) { SaveGridLayout(*CurrentTV, GridLayoutFileName()); }

void TFormListAncestor::ActionRestoreDefaultLayoutExecute(TPersistent*) {
  TCursorGuard cursor;
  std::error_code ec;
  // The error code keeps a missing file from raising. With the file gone, the recreated list finds
  // no layout to restore and keeps its default columns.
  std::filesystem::remove(GridLayoutFileName(), ec);
  RecreateOnTab();
}

void TFormListAncestor::ActionGroupByBoxExecute(TPersistent*) {
  CurrentTV->GroupByBox = ActionGroupByBox->Checked();
  CurrentTV->Invalidate();
}

void TFormListAncestor::ActionUseAlternateGroupingStyleExecute(TPersistent*) {
  CurrentTV->AlternateGroupStyle = ActionUseAlternateGroupingStyle->Checked();
  CurrentTV->Invalidate();
}

void TFormListAncestor::ActionDisplayEvenRowColoringExecute(TPersistent*) {
  CurrentTV->EvenRowColoring = ActionDisplayEvenRowColoring->Checked();
  CurrentTV->Invalidate();
}

void TFormListAncestor::ActionAutoRefreshExecute(TPersistent*) {
  FAutoRefresh = ActionAutoRefresh->Checked();
  if (FAutoRefresh)
    ShowInformationMessage(
        "Tip: When this Auto-refresh feature is turned on, you may notice a delay when saving Member records.");
}

void TFormListAncestor::ActionCustomFilterDialogExecute(TPersistent*) {
  // Set again at each opening, so a path changed since Created is picked up.
  CurrentTV->FilterPath = FilterPath();
  CurrentTV->ShowCustomFilterDialog();
}

void TFormListAncestor::ActionExportExecute(TPersistent*) {
  // The dialog frees itself when it closes.
  auto* dialog = MakeForm<TFormExportDlg>(Application);
  dialog->SetGrid(CurrentTV);
  dialog->SetFilename(Caption());
  dialog->ShowModal();
}

void TFormListAncestor::ActionOpenMemberExecute(TPersistent*) {
  if (FormManager() != nullptr) OpenSelectedRecords("TFormMember", CurrentTV);
}
void TFormListAncestor::ActionOpenLedgerExecute(TPersistent*) {
  if (FormManager() != nullptr) OpenSelectedRecords("TFormHouseholdLedger", CurrentTV);
}
void TFormListAncestor::ActionOpenRegistrationExecute(TPersistent*) {
  if (FormManager() != nullptr) OpenSelectedRecords("TFormRegistration", CurrentTV);
}

void TFormListAncestor::cxGridKeyDown(TPersistent*, TKey& Key, TShiftState) {
  if (Key != VK_RETURN) return;
  // Clearing the key marks it as handled, so the grid does not act on Enter as well.
  Key = 0;
  ActionOpen->Execute();
}

void TFormListAncestor::cxGridDblClick(TPersistent*) { ActionOpen->Execute(); }

// The summary text includes the number of selected rows, so a changed selection needs a repaint.
void TFormListAncestor::cxGridViewSelectionChanged(TGridView* View) { View->Invalidate(); }

void TFormListAncestor::cxGridViewSummaryText(TGridView* View, TGridSummaryItem*, const Variant&, std::string& Text) {
  // Three selected rows append "  [3]"; for one or none the summary stays as it is.
  if (View->SelectedRowCount() > 1) Text += "  [" + IntToStr(View->SelectedRowCount()) + "]";
}

void TFormListAncestor::ReopenKeepingRow(TDataSet* aDataSet, const char* aKeyField) {
  if (!aDataSet->Active()) aDataSet->Open();
  const int32_t current = aDataSet->IsEmpty() ? 0 : aDataSet->FieldByName(aKeyField)->AsInteger();
  CurrentTV->DataController().BeginUpdate();
  try {
    aDataSet->Close();
    aDataSet->Open();
    if (current != 0) aDataSet->Locate(aKeyField, Variant(current), {});
  } catch (...) {
    CurrentTV->DataController().EndUpdate();
    throw;
  }
  CurrentTV->DataController().EndUpdate();
}

}  // namespace ks
