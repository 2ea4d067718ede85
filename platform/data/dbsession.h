// The database-session interface and the optional login dialogs.
//
// A session component implements IDBSession so that a password dialog can
// add table passwords to it.  The desktop layer may install a password
// dialog and a remote-login dialog; until it does, no dialog is shown and
// both answer false (cancelled).
#pragma once

#include <functional>
#include <string>

namespace ks {

class IDBSession {
 public:
  virtual ~IDBSession() = default;
  virtual void AddPassword(const std::string& password) = 0;
  virtual void RemovePassword(const std::string& password) = 0;
  virtual void RemoveAllPasswords() = 0;
};

// Password dialog: asks for table passwords and adds them to the session;
// answers whether the user confirmed.
using TPasswordDialogHook = std::function<bool(IDBSession& session)>;
// Remote login dialog: edits the user name and password; answers whether
// the user confirmed.
using TRemoteLoginDialogHook = std::function<bool(std::string& userName, std::string& password)>;

// Installs (or, with an empty function, removes) the dialogs.
void SetPasswordDialogHook(TPasswordDialogHook hook);
void SetRemoteLoginDialogHook(TRemoteLoginDialogHook hook);
bool PasswordDialogInstalled();
bool RemoteLoginDialogInstalled();
// Shows the dialog when one is installed; false otherwise.
bool ShowPasswordDialog(IDBSession& session);
bool ShowRemoteLoginDialog(std::string& userName, std::string& password);

}  // namespace ks
