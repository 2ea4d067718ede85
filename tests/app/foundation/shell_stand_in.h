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
  TShellStandIn() : Main(new ks::TForm(ks::Application)) { ks::RegisterMainWindowShell(this); }
  ~TShellStandIn() override {
    ks::RegisterMainWindowShell(nullptr);
    delete Main;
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

 private:
  ks::TStringList Items;
};

}  // namespace kstest::foundation
