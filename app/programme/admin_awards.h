// TFormAdminAwards: the award rules, docked without a frame on the
// administration window's Awards tab (the window manager makes the one
// instance, OpenAdminAwardsForm).  Every award is an inventory item, chosen
// by its description and stored with its item number; the choices of the
// award-name columns live in the memory table memTableAwardLookup while
// the window exists.
#pragma once

#include <cstdint>
#include <string>

#include "app/foundation/component_classes.h"
#include "app/foundation/form_manager_windows.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/grid/grid.h"
#include "platform/ui/ui.h"
// After the kinds it names.
#include "layouts/TFormAdminAwards.layout.h"

namespace ks {

inline constexpr const char* AwardLookupTableName = "memTableAwardLookup";
inline constexpr const char* kBibleReadingNotice =
    "Note: Awards for Trek and Journey will only be triggered when the relevant Bible Reading requirements (if any) "
    "have also been completed. ";
inline constexpr const char* kAwardMustBeSelected =
    "A specific Award must be selected. \r\rNote: If you don't want to enter an award at this time, use the cancel "
    "edit (X) button below the grid.";

class TFormAdminAwards : public TFormAdminAwardsLayout<TFormAdminAwards>, public IAdminAwardsWindow {
  friend TFormAdminAwardsLayout;

 public:
  explicit TFormAdminAwards(TComponent* Owner);
  ~TFormAdminAwards() override;

  // ---- IAdminAwardsWindow
  void OpenAllDatasets() override;
  void CloseAllDatasets() override;
  void Save() override;
  void Refresh() override;

  // The choices of the award-name columns: book awards or the other awards.
  void FillAwardChoices(bool aBookAwards);
  ksdb::TKSDBTable* AwardLookup() const { return FAwardLookup; }
  // The grid the pop-up menu acts on, and its dataset.
  TGridView* MenuView() const { return FCurrentTV; }
  // The award-name column connected to the choices (nullptr: none).
  TGridColumn* ConnectedAwardLookup() const;
  TDataSet* MenuDataSet() const { return FDataSet; }

 protected:
  void Created() override;

 private:
  void cxPageControlAwardsChange(TPersistent* Sender);
  void cxPageControlBooksChange(TPersistent* Sender);
  void cxPageControlAttendanceChange(TPersistent* Sender);
  void cbBookBaseClubChange(TPersistent* Sender);
  void AccumPre2Change(TPersistent* Sender);
  void Accum312Change(TPersistent* Sender);
  void edServiceReqExit(TPersistent* Sender);
  void ActionOpenInventoryItemExecute(TPersistent* Sender);

  void BindDataSetEvents();
  void OpenBooks();
  void ApplyAccumFilter(ksdb::TKSDBTable* aTable, TComboBox* aClub, TComboBox* aBooks);
  void ApplyAttendanceFilter();
  void OpenEvents();
  void OpenJourneyPins();
  void FillJourneyAwardLists();
  void SetNotices();
  void ShowPicture();
  void ActOn(TGridView* aView, TDataSet* aDataSet);
  // Only the award-name column of the shown grid reads the choices; the
  // others are disconnected (nullptr: all of them).
  void ConnectAwardLookup(TGridColumn* aShown);
  void ReadServiceRequirement();
  // Posts a pending edit of the dataset, then refreshes the shared ones.
  void PostAndRefresh(TDataSet* aDataSet, const std::string& aTableName);

  bool FSettingUpForm = false;
  bool FSettingAccumNames = false;
  std::string FGenericValueBeforeEdit;
  std::string FGenericValueAfterEdit;
  TGridView* FCurrentTV = nullptr;
  TDataSet* FDataSet = nullptr;
  ksdb::TKSDBTable* FAwardLookup = nullptr;
  int32_t FServiceRequirement = 0;
};

void RegisterAdminAwardsWindow();

}  // namespace ks
