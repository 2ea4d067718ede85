// The notice shown at start instead of the login while the database is in
// maintenance mode.  "OK" ends the program; an administrator with full
// access may log in on its lower part and release the mode, which resets
// every account and ends the program too.  The session values are not
// changed here.
#pragma once

#include "engine/access/query.h"
#include "engine/access/registration.h"
#include "layouts/TFormMaintenanceModeLoginMsgDlg.layout.h"

namespace ks {

class TFormMaintenanceModeLoginMsgDlg : public TFormMaintenanceModeLoginMsgDlgLayout<TFormMaintenanceModeLoginMsgDlg> {
  friend TFormMaintenanceModeLoginMsgDlgLayout;

 public:
  // Its layout holds the access layer's components, whose kinds it registers.
  explicit TFormMaintenanceModeLoginMsgDlg(TComponent* Owner);

  static constexpr int ShortHeight = 170;
  static constexpr int TallHeight = 290;

 protected:
  void Created() override;

 private:
  void btnOKClick(TPersistent* Sender);
  void lblAdminOptionsClick(TPersistent* Sender);
  void editUserNameEnter(TPersistent* Sender);
  void editPasswordKeyUp(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void btnLogInClick(TPersistent* Sender);
  void btnReleaseClick(TPersistent* Sender);
};

}  // namespace ks
