// The administration window over a copy of the starting folder, as the
// sample administrator in the Primary, with the window manager the
// program makes; the tabs are driven by real input events.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/programme/admin_window.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {

class AdminSettingsTest : public BusinessTest {
 protected:
  std::string SourceDataFolder() override { return StartingDataFolder(); }
  void SetUp() override {
    BusinessTest::SetUp();
    ks::SetIsPrimaryDatabase(true);
    FManager = std::make_unique<ks::TFormManager>();
    ks::SetFormManager(FManager.get());
  }
  void TearDown() override {
    delete FAdmin;
    FAdmin = nullptr;
    ks::SetFormManager(nullptr);
    FManager.reset();
    ks::SetIsPrimaryDatabase(true);
    BusinessTest::TearDown();
  }
  ks::TFormAdmin& Admin() {
    if (FAdmin == nullptr) FAdmin = ks::MakeForm<ks::TFormAdmin>(ks::Application);
    return *FAdmin;
  }
  // Shows a tab (and a page of the Options tab) as the user would.
  ks::TFormAdmin& Tab(const std::string& aCaption, const std::string& anOptionsPage = "") {
    ks::TFormAdmin& a = Admin();
    if (a.cxPageControlAdmin->ActivePage()->Caption() != aCaption) ui().Select(a.cxPageControlAdmin, aCaption);
    if (!anOptionsPage.empty() && a.cxPageControlOptions->ActivePage()->Caption() != anOptionsPage)
      ui().Select(a.cxPageControlOptions, anOptionsPage);
    return a;
  }
  // Ticks or unticks a box with a click, as the user would.
  void Tick(ks::TCheckBox* aBox, bool aChecked) {
    if (aBox->Checked() != aChecked) ui().Click(aBox);
  }
  std::string Option(const std::string& aColumn) { return Value("select " + aColumn + " from \"Option\""); }

  std::unique_ptr<ks::TFormManager> FManager;
  ks::TFormAdmin* FAdmin = nullptr;
};

}  // namespace kstest::foundation
