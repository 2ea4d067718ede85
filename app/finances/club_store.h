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
  // The filter of the chosen date, club, member type and status.
  void ApplyStoreFilter();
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
  void RefreshOtherWindows();
  void FilterChange(TPersistent* Sender);
  void ActionOpenClubberExecute(TPersistent* Sender);
  void ActionPreviewExecute(TPersistent* Sender);
  void ActionSaleExecute(TPersistent*) { SubtractPoints(); }
  void ActionVoidExecute(TPersistent*) { VoidSale(); }
  void cxSpinEditItemPointCostKeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void cxGridStoreTV1FocusedRecordChanged(TGridView* View, int Previous, int Record);
  void cxGridStoreTV1vLast_NameGetDisplayText(TGridColumn* Column, int Record, std::string& Text);
  void cxGridStoreTV1vFirst_NameGetDisplayText(TGridColumn* Column, int Record, std::string& Text);
  void cxGridStoreTV1vNet_PointsGetDisplayText(TGridColumn* Column, int Record, std::string& Text);

  std::unique_ptr<TClubStoreSales> FSales;
  std::vector<TDateTime> FDates;
  std::map<int32_t, int32_t> FNetPoints;
  bool FFilling = false;
};

}  // namespace ks
