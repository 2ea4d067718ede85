/*
 * Holds the two optional login dialogs as replaceable functions and runs them on request. Each
 * hook is a function-local static, created on first use, so it can be installed even during static
 * initialization.
 */
#include "platform/data/dbsession.h"

namespace ks {

namespace {
TPasswordDialogHook& PasswordHook() {
  static TPasswordDialogHook hook;
  return hook;
}
TRemoteLoginDialogHook& LoginHook() {
  static TRemoteLoginDialogHook hook;
  return hook;
}
}  // namespace

void SetPasswordDialogHook(TPasswordDialogHook hook) { PasswordHook() = std::move(hook); }
void SetRemoteLoginDialogHook(TRemoteLoginDialogHook hook) { LoginHook() = std::move(hook); }
bool PasswordDialogInstalled() { return static_cast<bool>(PasswordHook()); }
bool RemoteLoginDialogInstalled() { return static_cast<bool>(LoginHook()); }

bool ShowPasswordDialog(IDBSession& session) {
  // Works on a copy, so the dialog may replace its own hook.
  TPasswordDialogHook hook = PasswordHook();
  return hook ? hook(session) : false;
}

bool ShowRemoteLoginDialog(std::string& userName, std::string& password) {
  TRemoteLoginDialogHook hook = LoginHook();
  return hook ? hook(userName, password) : false;
}

}  // namespace ks
