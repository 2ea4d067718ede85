// A stand-in main window for the lists that dock on its tabs.
#pragma once

#include <string>
#include <vector>

#include "app/foundation/main_window_shell.h"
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
class TTabbedMainShell : public ks::IMainWindowShell {
 public:
  using TTab = TShellTab;
  using TTabs = std::vector<TShellTab>;
  using TLook = TShellLook;

  explicit TTabbedMainShell(const TTabs& aTabs, TLook aLook = {}) : FDeleteMain(aLook.DeleteMain) {
    Main = new ks::TForm(ks::Application);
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
    ks::RegisterMainWindowShell(this);
  }
  ~TTabbedMainShell() override {
    ks::RegisterMainWindowShell(nullptr);
    if (FDeleteMain) delete Main;
  }
  TTabbedMainShell(const TTabbedMainShell&) = delete;
  TTabbedMainShell& operator=(const TTabbedMainShell&) = delete;

  ks::TForm* ShellForm() override { return Main; }
  ks::TStrings& WindowsList() override { return Items; }
  void SetdxBarListWindowsCaption() override {}
  void SwitchMinuteTimerOn() override {}
  bool UsesNativeStyle() override { return true; }
  ks::TForm* LastActiveForm() override { return nullptr; }
  void SetLastActiveForm(ks::TForm*) override {}
  void LongProcessPrepare(ks::TDataSet*, int aMax) override { Progress.push_back("prepare " + std::to_string(aMax)); }
  void LongProcessCleanup(ks::TDataSet*) override { Progress.push_back("cleanup"); }

  ks::TForm* Main;
  ks::TPageControl* Pages;
  std::vector<ks::TTabSheet*> Tabs;
  ks::TStringList Items;
  std::vector<std::string> Progress;

 private:
  bool FDeleteMain;
};

}  // namespace kstest::foundation
