// The splash window of the start-up: shows the progress texts while the
// program loads.  The start-up creates it, shows and hides it, and closes
// it at the end; it frees itself when closed.
#pragma once

#include <string>

#include "layouts/TFormSplash.layout.h"

namespace ks {

class TFormSplash : public TFormSplashLayout<TFormSplash> {
  friend TFormSplashLayout;

 public:
  using TFormSplashLayout::TFormSplashLayout;

  void DisplayMessage(const std::string& aMessage) { PanelMessage->SetCaption(aMessage); }

 private:
  void FormClose(TPersistent*, TCloseAction& Action) { Action = TCloseAction::caFree; }
};

}  // namespace ks
