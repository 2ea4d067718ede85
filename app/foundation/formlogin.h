// The login window: identifies the user against DB_User, fills the session
// values, records the login, and refuses it in maintenance mode or for an
// inactive account.  It also switches the DATA folder among the recent
// ones, chooses the local TEMP folder, logs every user off (administrators
// only) and asks for the restore or repair utility after the login.  It
// closes itself after five idle minutes.  Shown modally by the main
// window's start-up; the result is mrOk after a successful login.
#pragma once

#include <cstdint>
#include <string>

#include "app/foundation/login_accounts.h"
#include "engine/access/query.h"
#include "engine/access/registration.h"
#include "engine/access/table.h"
#include "layouts/TFormLogin.layout.h"

namespace ks {

class TFormLogin : public TFormLoginLayout<TFormLogin> {
  friend TFormLoginLayout;

 public:
  // Its layout holds the access layer's components, whose kinds it registers.
  explicit TFormLogin(TComponent* Owner);

  bool NeedToOpenTheRestoreUtility() const { return FNeedToOpenTheRestoreUtility; }
  bool NeedToOpenTheRepairUtility() const { return FNeedToOpenTheRepairUtility; }

  void PopulateMRUList();
  void SwitchDataFolder(const std::string& aPath);
  void ShowDatabaseRole();
  void CheckComputerClock();

 protected:
  void Created() override;

 private:
  TLoginAccount FindAccount();
  void PopulateListOfSecondaryDbNames(const std::string& aCheckedOut);
  void UpdateLoginButton();
  void ShowHint(const std::string& aText);
  void ChooseUtility(TMenuItem* aItem);
  std::string DatabaseFolder() const;

  void FormShow(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void cxImageKSdbLogoClick(TPersistent* Sender);
  void lblVersionClick(TPersistent* Sender);
  void editUserNameExit(TPersistent* Sender);
  void editPasswordExit(TPersistent* Sender);
  void editPasswordKeyUp(TPersistent* Sender, TKey& Key, TShiftState Shift);
  // Either field changed, by typing, pasting or deleting, whichever is
  // filled first: "Log In" follows at once, so Enter logs in.
  void editChange(TPersistent* Sender);
  void btnOKClick(TPersistent* Sender);
  void btnCancelClick(TPersistent* Sender);
  void LabelLocalDataPathClick(TPersistent* Sender);
  void cxMRUEdit1Enter(TPersistent* Sender);
  void cxMRUEdit1Exit(TPersistent* Sender);
  void cxMRUEdit1PropertiesCloseUp(TPersistent* Sender);
  void cxMRUEdit1PropertiesButtonClick(TPersistent* Sender);
  void Timer1Timer(TPersistent* Sender);
  void pmnuLogOffAllUsersClick(TPersistent* Sender);
  void mnuRestoreClick(TPersistent* Sender);
  void mnuRepairClick(TPersistent* Sender);
  void Setthefolderforthelocaltempfiles1Click(TPersistent* Sender);
  void mnuRemoveMRUPathItemClick(TPersistent* Sender);

  bool FNeedToOpenTheRestoreUtility = false;
  bool FNeedToOpenTheRepairUtility = false;
  int32_t FNumberOfTimerLoops = 0;
  std::string FPathBeforeEdit;
  bool FShowingLocale = false;
};

}  // namespace ks
