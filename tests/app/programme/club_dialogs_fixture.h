// The club date and club utility dialogs' tests: the business routines
// over the starting folder's 2026-2027 calendar with Club_Date_Exclude
// emptied, in the Primary database, with the window manager and a stand-in
// main window; the dialogs are made directly.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/programme/programme_registration.h"
#include "platform/ui/application.h"
#include "tests/app/programme/checkin_fixture.h"

namespace kstest::foundation {

class ClubDialogsTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    ks::SetIsPrimaryDatabase(true);
    Exec("delete from Club_Date_Exclude");
    FManager = std::make_unique<ks::TFormManager>();
    ks::SetFormManager(FManager.get());
    FShell = std::make_unique<TCheckInShell>();
    ks::RegisterProgrammeWindows();
  }
  void TearDown() override {
    if (ks::TForm* list = FManager->FormsWithList(11)) delete list;
    FShell.reset();
    ks::SetFormManager(nullptr);
    FManager.reset();
    BusinessTest::TearDown();
  }

  // A box the next dialog shows, expected once that dialog is up.
  struct TPendingBox {
    ks::Box box;
    ks::TModalResult answer = ks::mrNone;
    TPendingBox& Answer(ks::TModalResult aAnswer) {
      answer = aAnswer;
      return *this;
    }
  };
  TPendingBox& Expect(ks::Box aBox) { return FPending.emplace_back(TPendingBox{std::move(aBox)}); }

  // Makes the dialog of the class (with aYear through SetClub_Year when
  // given), shows it modally with Script driving it, and expects the
  // pending boxes in order meanwhile.
  template <class T>
  void Show(const char* aClass, std::function<void(T&, ks::TUiDriver&)> aScript, const std::string& aYear = "") {
    ui().ExpectModal<T>(std::move(aScript));
    for (const TPendingBox& p : FPending) {
      auto& e = ui().Expect(p.box);
      if (p.answer != ks::mrNone) e.Answer(p.answer);
    }
    FPending.clear();
    ks::TForm* d = ks::TFormManager::CreateDialog(aClass, ks::Application);
    if constexpr (requires(T& t) { t.SetClub_Year(aYear); }) {
      if (!aYear.empty()) dynamic_cast<T*>(d)->SetClub_Year(aYear);
    }
    ks::ShowModalAndFree(d);
  }

  std::unique_ptr<ks::TFormManager> FManager;
  std::unique_ptr<TCheckInShell> FShell;

 private:
  std::deque<TPendingBox> FPending;
};

}  // namespace kstest::foundation
