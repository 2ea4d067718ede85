// The two password dialogs: the logged-in user changes his own password,
// and the go-live purge has the kept administrator account (User_ID 100)
// completed.  Both store only the hash form of a password.
#pragma once

#include "engine/access/registration.h"
#include "engine/access/table.h"
#include "layouts/TFormChangePasswordDlg.layout.h"
#include "layouts/TFormNewAdminUserDlg.layout.h"

namespace ks {

// The login the go-live purge gives the administrator account it keeps
// (User_ID 100) until the new-administrator dialog completes it; neither
// dialog lets a user keep it.
inline constexpr const char* NewAdminPlaceholderLogin = "qjv";
// True while a purged folder's account 100 still holds the placeholder
// login: the account is to be completed before anyone logs in.
bool PurgedAccountNeedsCompleting();

class TFormChangePasswordDlg : public TFormChangePasswordDlgLayout<TFormChangePasswordDlg> {
  friend TFormChangePasswordDlgLayout;

 public:
  explicit TFormChangePasswordDlg(TComponent* Owner) : TFormChangePasswordDlgLayout(Owner) {
    ksdb::RegisterAccessClasses(TClassRegistry::Instance());
  }

 private:
  void editPasswordExit(TPersistent* Sender);
  void btnOKClick(TPersistent* Sender);
  void btnCancelClick(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
};

class TFormNewAdminUserDlg : public TFormNewAdminUserDlgLayout<TFormNewAdminUserDlg> {
  friend TFormNewAdminUserDlgLayout;

 public:
  explicit TFormNewAdminUserDlg(TComponent* Owner) : TFormNewAdminUserDlgLayout(Owner) {
    ksdb::RegisterAccessClasses(TClassRegistry::Instance());
  }

 protected:
  void Created() override;

 private:
  // Runs the checks in order; the first that fails shows its error, focuses
  // its field and gives false.
  bool ChecksPass();
  void editPasswordExit(TPersistent* Sender);
  void btnOKClick(TPersistent* Sender);
  void FormCloseQuery(TPersistent* Sender, bool& CanClose);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  bool FSaved = false;
  // Account 100 was found; without it OK only closes the dialog.
  bool FAccountFound = false;
};

}  // namespace ks
