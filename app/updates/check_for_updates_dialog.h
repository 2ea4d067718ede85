// TFormCheckForUpdates: the reminder to check for updates, shown modally by
// the main window at start-up when a check is due and from its menu.  Its
// tip says how often the reminder comes; "Check for updates now" opens the
// update information window, which only then talks to the maker's server.
#pragma once

#include "layouts/TFormCheckForUpdates.layout.h"

namespace ks {

class TFormCheckForUpdates : public TFormCheckForUpdatesLayout<TFormCheckForUpdates> {
  friend TFormCheckForUpdatesLayout;

 public:
  using TFormCheckForUpdatesLayout::TFormCheckForUpdatesLayout;

 protected:
  void Created() override;

 private:
  void cxButton1Click(TPersistent* Sender);
  void cxButton2Click(TPersistent* Sender);
};

}  // namespace ks
