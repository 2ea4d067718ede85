// TFormKiosk ("Keystead Database - Kiosk Check-in"): the self check-in
// station.  A family searches its household by name, ticks the members
// present on the current club date and presses Done; their attendance is
// written as the check-in list writes it.  The menu button asks for the
// name and password of an Administrator or Kiosk account before it opens
// the options or leaves the kiosk.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/foundation/form_ancestors.h"
#include "app/foundation/form_manager_windows.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/grid/grid.h"
#include "platform/ui/ui.h"
// After the kinds it names.
#include "layouts/TFormKiosk.layout.h"

namespace ksdb {
class TKSDBTable;
}

namespace ks {

inline constexpr const char* KioskMembersTableName = "Members";

class TFormKiosk : public TFormKioskLayout<TFormKiosk>, public IKioskWindow {
  friend TFormKioskLayout;

 public:
  explicit TFormKiosk(TComponent* Owner);
  ~TFormKiosk() override;

  void StartResetTimer() override;

  // The household chosen on the first page.
  int32_t FSelectedHouseholdID = 0;
  // Seconds since the last step of the visitor.
  int FSecondsElapsed = 0;
  // The reset interval in milliseconds.
  int FTimerResetInterval = 30000;
  // "Admin", "Exit" or "Terminate": what the credentials page leads to.
  std::string FLastActionButtonClicked;

  ksdb::TKSDBTable* memTableMembers = nullptr;

  // The colour styles offered, in order, and the names they are stored under.
  static const std::vector<std::string>& StyleNames();
  static std::string StoredStyleName(const std::string& aStyle);
  static std::string StyleFromStoredName(const std::string& aStored);

 protected:
  void Created() override;

 private:
  void FormShow(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void editSearchKeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void btnSearchClick(TPersistent* Sender);
  void btnNextClick(TPersistent* Sender);
  void btnBackClick(TPersistent* Sender);
  void btnDoneClick(TPersistent* Sender);
  void Timer1Timer(TPersistent* Sender);
  void btnMenuClick(TPersistent* Sender);
  void mnuAdminOptionsClick(TPersistent* Sender);
  void mnuExitKioskClick(TPersistent* Sender);
  void mnuTerminateClick(TPersistent* Sender);
  void btnContinueClick(TPersistent* Sender);
  void btnCancelClick(TPersistent* Sender);
  void btnCloseOptionsClick(TPersistent* Sender);
  void memoEditInstructionsChange(TPersistent* Sender);
  void spinResetIntervalChange(TPersistent* Sender);
  void cbStyleSelect(TPersistent* Sender);

  void SearchFamilies();
  void UpdateNextButton();
  void FillMembers();
  void CreateMembersTable();
  // Writes the attendance the family changed; the timer is off meanwhile.
  void ApplyMarks();
  // Back to the search page with everything cleared.
  void ResetToSearch();
  void CloseQueries();
  void ShowCountdown();
  void OpenKioskRow();
  void ShowInstructions();
  void ShowCredentials(const std::string& aAction, const std::string& aExplanation);
  bool CredentialsAreValid();
  void SaveOptions();

  // The Attend of each listed member as it was read (by Person_ID).
  std::map<int32_t, int32_t> FReadAttend;
  bool FBoxOpen = false;
  bool FApplying = false;
  bool FOptionsChanged = false;
  bool FLoadingOptions = false;
};

void RegisterKioskWindow();

}  // namespace ks
