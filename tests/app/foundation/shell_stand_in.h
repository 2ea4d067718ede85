// A main window's shell for the tests that need only its form and its
// long-operation protocol: a plain form, registered while it lives; the
// tests override the protocol's steps they record.
#pragma once

#include "app/foundation/main_window_shell.h"
#include "platform/runtime/stringlist.h"
#include "platform/ui/application.h"
#include "platform/ui/forms.h"

namespace kstest::foundation {

class TShellStandIn : public ks::IMainWindowShell {
 public:
  TShellStandIn() : TShellStandIn(true) {}
  ~TShellStandIn() override {
    ks::RegisterMainWindowShell(nullptr);
    if (FDeleteMain) delete Main;
  }
  TShellStandIn(const TShellStandIn&) = delete;
  TShellStandIn& operator=(const TShellStandIn&) = delete;
  ks::TForm* ShellForm() override { return Main; }
  ks::TStrings& WindowsList() override { return Items; }
  void SetdxBarListWindowsCaption() override {}
  void SwitchMinuteTimerOn() override {}
  bool UsesNativeStyle() override { return true; }
  ks::TForm* LastActiveForm() override { return nullptr; }
  void SetLastActiveForm(ks::TForm*) override {}

  ks::TForm* Main;

 protected:
  // aDeleteMain false leaves the form to the application, which frees it
  // with the windows docked on it.
  explicit TShellStandIn(bool aDeleteMain) : Main(new ks::TForm(ks::Application)), FDeleteMain(aDeleteMain) {
    ks::RegisterMainWindowShell(this);
  }

 private:
  ks::TStringList Items;
  bool FDeleteMain;
};

}  // namespace kstest::foundation
