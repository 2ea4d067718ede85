// TFormClubStore: the store night's window.  One club date's attendance
// rows with each member's available points; a sale adds the item's point
// cost to the member's points spent of that date, a void puts them back.
// Opened through the window manager as "TFormClubStore" (one window).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/finances/club_store_sales.h"
#include "app/foundation/form_ancestors.h"
#include "engine/access/table.h"
#include "platform/grid/grid.h"
// After the kinds it names.
#include "layouts/TFormClubStore.layout.h"

namespace ks {

inline constexpr const char* ClubStoreFormClass = "TFormClubStore";
inline constexpr const char* ClubStoreSaleFailedText = "Unable to subtract the points due to: ";

void RegisterFormClubStore();

class TFormClubStore : public TFormClubStoreLayout<TFormClubStore, TFormDataEntryAncestor> {
  friend TFormClubStoreLayout;

 public:
  using TFormClubStoreLayout::TFormClubStoreLayout;
  ~TFormClubStore() override;

  void SetupRecord(int aRecordID);
  // The filter of the chosen date, club, member type and status; the net
  // points are read again for a new date or when aReadPoints.
  void ApplyStoreFilter(bool aReadPoints = false);
  // The sale of the point cost entered; false when it failed (the box shown).
  bool SubtractPoints();
  bool VoidSale();
  int32_t CurrentPerson() const;
  const TClubStoreSales& Sales() const { return *FSales; }

 protected:
  void Created() override;
  void DoRefresh() override;

 private:
  void FillLists();
  void ShowMember();
  // The check marks of the group-by box and the even rows, as the grid has them.
  void ShowGridToolStates();
  void FocusPointCost();
  void RefreshOtherWindows();
  void FilterChange(TPersistent* Sender);
  void ActionOpenClubberExecute(TPersistent* Sender);
  void ActionPreviewExecute(TPersistent* Sender);
  void ActionSaleExecute(TPersistent*) { SubtractPoints(); }
  void ActionVoidExecute(TPersistent*) { VoidSale(); }
  // The two focus options: their check marks are read where they apply.
  void ActionOptionExecute(TPersistent*) {}
  void ActionExportExecute(TPersistent* Sender);
  void ActionExpandAllExecute(TPersistent* Sender);
  void ActionCollapseAllExecute(TPersistent* Sender);
  void ActionCustomFilterExecute(TPersistent* Sender);
  void ActionCustomizationExecute(TPersistent* Sender);
  void ActionGroupByBoxExecute(TPersistent* Sender);
  void ActionEvenRowsExecute(TPersistent* Sender);
  void ActionSaveLayoutExecute(TPersistent* Sender);
  void ActionResetLayoutExecute(TPersistent* Sender);
  void ActionRestoreDefaultLayoutExecute(TPersistent* Sender);
  void cxSpinEditItemPointCostKeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void cxGridStoreTV1FocusedRecordChanged(TGridView* View, int Previous, int Record);
  void cxGridStoreTV1CellClick(TGridView* View, int Record, TGridColumn* Column);
  void cxGridStoreTV1KeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void cxGridStoreTV1SummaryText(TGridView* View, TGridSummaryItem* Item, const Variant& Value, std::string& Text);
  void cxGridStoreTV1vLast_NameGetDisplayText(TGridColumn* Column, int Record, std::string& Text);
  void cxGridStoreTV1vFirst_NameGetDisplayText(TGridColumn* Column, int Record, std::string& Text);
  void cxGridStoreTV1vNet_PointsGetDisplayText(TGridColumn* Column, int Record, std::string& Text);

  std::unique_ptr<TClubStoreSales> FSales;
  std::vector<TDateTime> FDates;
  std::map<int32_t, int32_t> FNetPoints;
  // The date whose members' net points FNetPoints holds.
  TDateTime FNetPointsDate = -1;
  bool FFilling = false;
};

}  // namespace ks
