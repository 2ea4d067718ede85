// The stand-in main window of a program benchmark over the Qt backend:
// "FormMain" with the page control whose tabs the window manager docks the
// lists on, one tab a name.  The tabs' lists are docked, not built ahead
// (a tab's Tag of -1).
#pragma once

#include <initializer_list>
#include <string>

#include "platform/ui/containers.h"
#include "platform/ui/forms.h"
#include "tests/app/foundation/shell_stand_in.h"

namespace kbench {

class TBenchShell : public kstest::foundation::TShellStandIn {
 public:
  // aBefore runs on the new main window before its page control is made.
  TBenchShell(int aWidth, std::initializer_list<const char*> aTabs, void (*aBefore)(ks::TForm*) = nullptr) {
    Main->SetName("FormMain");
    Main->SetBounds(0, 0, aWidth, 800);
    if (aBefore != nullptr) aBefore(Main);
    Pages = new ks::TPageControl(Main);
    Pages->SetName("cxPageControlMain");
    Pages->SetParent(Main);
    Pages->SetAlign(ks::TAlign::alClient);
    for (const char* name : aTabs) {
      auto* tab = new ks::TTabSheet(Main);
      tab->SetName(name);
      tab->SetCaption(name);
      tab->SetPageControl(Pages);
      tab->Tag = -1;
    }
    Main->Show();
  }
  ks::TTabSheet* Tab(const std::string& aName) { return dynamic_cast<ks::TTabSheet*>(Main->FindComponent(aName)); }

  ks::TPageControl* Pages;
};

}  // namespace kbench
