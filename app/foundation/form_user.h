// TFormUser: the account window, in which an administrator creates and
// edits the rows of DB_User.  Opened only through the window manager as
// "TFormUser" with a User_ID, 0 for a new account.
//
// Each edit is checked when it is left; the save checks the placeholder
// values and the passwords again, stores the access level of the account
// type, the password in hash form when it was typed anew, and keeps the
// account's Kiosk row in step with its type.
#pragma once

#include <cstdint>
#include <string>

#include "app/foundation/form_ancestors.h"
#include "app/foundation/form_manager_windows.h"
#include "engine/access/table.h"
// After the kinds it names.
#include "layouts/TFormUser.layout.h"

namespace ks {

// The User_ID of the account whose Login_ID is aLoginID, compared without
// regard to case as the login compares it; 0 when none.
int32_t CheckForDuplicateUserName(const std::string& aLoginID);

// Registers "TFormUser" with the window manager's creation table.
void RegisterFormUser();

class TFormUser : public TFormUserLayout<TFormUser, TFormDataEntryAncestor>, public IUserWindow {
  friend TFormUserLayout;

 public:
  using TFormUserLayout::TFormUserLayout;

  void SetupRecord(int aRecordID, int aSecondID);
  void CancelAllChanges() override;
  bool HoldsNewRecord() const override { return FNewRecord; }
  ksdb::TKSDBTable* tblDB_User = nullptr;
  ksdb::TKSDBTable* tblKiosk = nullptr;
  // Runs the save; false when a check failed.
  bool Save();

 protected:
  void Created() override;
  void DoSave() override { Save(); }
  void DoSaveAndClose() override;
  void DoDelete() override;

 private:
  bool PlaceholderCheck();
  void ComparePasswords();
  void Recaption();
  // The status bar's first panel: "Edit" while either table is being
  // edited, else "Browse".
  void UpdateSaveState();
  void Refocus(TWindowedControl* Control);

  void FormCloseQuery(TPersistent* Sender, bool& CanClose);
  void cxPageControl1Change(TPersistent* Sender);
  void cxDBTextEditLoginIDExit(TPersistent* Sender);
  void cxDBTextEditScreenNameExit(TPersistent* Sender);
  void cxDBTextEditFullNameExit(TPersistent* Sender);
  void cxDBTextEditPasswordExit(TPersistent* Sender);
  void cxTextEditConfirmPasswordExit(TPersistent* Sender);
  void cxDBComboBoxAccountTypeChange(TPersistent* Sender);
  void cxDBComboBoxActiveChange(TPersistent* Sender);
  void cxComboBoxAdminAccessChange(TPersistent* Sender);

  bool FPasswordsDoNotMatch = false;
  bool FPlaceholderCheckPassed = true;
  bool FSavePassed = true;
  bool FAccountTypeChanged = false;
  // The stored password as read, to tell a password typed anew.
  std::string FStoredPassword;
};

}  // namespace ks
