// A stand-in main window for the lists that dock on its tabs.
#pragma once

#include <string>
#include <vector>

#include "tests/app/foundation/shell_stand_in.h"
#include "platform/ui/containers.h"
#include "platform/ui/forms.h"

namespace kstest::foundation {

struct TShellTab {
  const char* Name;
  const char* Caption;
};
struct TShellLook {
  int Width = 0, Height = 0;      // shown at this size when given
  const char* Caption = nullptr;  // the window's caption
  bool DeleteMain = false;        // freed with the shell, not with the application
};

// A form named "FormMain" whose page control "cxPageControlMain" holds the
// tabs asked for, the first one active, each with the Tag -1 of a tab that
// shows no list yet.  It is the program's main window while it lives, and
// records the long-process calls of the routines it serves.
class TTabbedMainShell : public TShellStandIn {
 public:
  using TTab = TShellTab;
  using TTabs = std::vector<TShellTab>;
  using TLook = TShellLook;

  explicit TTabbedMainShell(const TTabs& aTabs, TLook aLook = {}) : TShellStandIn(aLook.DeleteMain) {
    Main->SetName("FormMain");
    if (aLook.Caption != nullptr) Main->SetCaption(aLook.Caption);
    Pages = new ks::TPageControl(Main);
    Pages->SetName("cxPageControlMain");
    Pages->SetParent(Main);
    Pages->SetAlign(ks::TAlign::alClient);
    for (const TTab& t : aTabs) {
      auto* sheet = new ks::TTabSheet(Main);
      sheet->SetName(t.Name);
      sheet->SetCaption(t.Caption);
      sheet->SetPageControl(Pages);
      sheet->Tag = -1;
      Tabs.push_back(sheet);
    }
    if (!Tabs.empty()) Pages->SetActivePage(Tabs.front());
    if (aLook.Width > 0) {
      Main->SetBounds(0, 0, aLook.Width, aLook.Height);
      Main->Show();
    }
  }

  void LongProcessPrepare(ks::TDataSet*, int aMax) override { Progress.push_back("prepare " + std::to_string(aMax)); }
  void LongProcessCleanup(ks::TDataSet*) override { Progress.push_back("cleanup"); }

  ks::TPageControl* Pages;
  std::vector<ks::TTabSheet*> Tabs;
  std::vector<std::string> Progress;
};

}  // namespace kstest::foundation
