// The content updates' tests: the business fixture's folder as the sample
// administrator, version 5.8.0.5, a Primary database, the runner registered
// as the program registers it, and test bodies in place of the window's.
#pragma once

#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/session_state.h"
#include "app/main/content_updates.h"
#include "app/updates/form_updates.h"
#include "app/updates/update_frame.h"
#include "app/updates/updates_registration.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {

class UpdatesTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    ks::SetVersion("5.8.0.5", 5080005);
    ks::SetIsPrimaryDatabase(true);
    ks::RegisterContentUpdateRunner(nullptr);
    ks::RegisterUpdatesWindows();
  }
  void TearDown() override {
    ks::ReplaceUpdateBodies({});
    ks::RegisterContentUpdateRunner(nullptr);
    for (ks::TFormUpdates* w : Windows()) delete w;
    BusinessTest::TearDown();
  }

  // An empty history over a catalogue without the column update 337 adds:
  // a folder of an earlier series.
  void EarlierSeriesFolder() {
    Exec("delete from Update_History");
    ks::DM1()->CloseAllDataSets();
    Exec("alter table Inventory drop Update_Required");
  }
  // Only the listed updates are still to run.
  void Pending(const std::vector<int>& Numbers) {
    for (int n : Numbers) Exec("update Update_History set Update_Success = False where Update_ID = " + std::to_string(n));
  }

  // Bodies for the whole series that record their number and write one
  // work line through the frame; Override replaces single bodies.
  ks::TUpdateBodyTable RecordingBodies(const ks::TUpdateBodyTable& Override = {}) {
    ks::TUpdateBodyTable bodies;
    for (int n = ks::kFirstUpdateNumber; n <= ks::kLastUpdateNumber; ++n) {
      bodies[n] = [this, n](ks::TFormUpdates& w) {
        ran_.push_back(n);
        ks::RunInUpdateFrame(w, n, {"Fixes:", "[] Item " + std::to_string(n)},
                             [&w, n] { w.AddLogLine("Work of " + std::to_string(n)); });
      };
    }
    for (const auto& [n, body] : Override) {
      bodies[n] = [this, n, body](ks::TFormUpdates& w) {
        ran_.push_back(n);
        body(w);
      };
    }
    return bodies;
  }

  // One run as the start-up makes it; the window it left, or nullptr.
  ks::TFormUpdates* RunSeries() {
    ran_.clear();
    for (ks::TFormUpdates* w : Windows()) delete w;
    ks::RunRegisteredContentUpdates();
    ui().Pump();
    const std::vector<ks::TFormUpdates*> left = Windows();
    return left.empty() ? nullptr : left.back();
  }

  static std::vector<ks::TFormUpdates*> Windows() {
    std::vector<ks::TFormUpdates*> found;
    for (int i = 0; i < ks::Application->ComponentCount(); ++i) {
      if (auto* w = dynamic_cast<ks::TFormUpdates*>(ks::Application->Components(i))) found.push_back(w);
    }
    return found;
  }

  std::string Row(int Number, const std::string& Column) {
    return Value("select " + Column + " from Update_History where Update_ID = " + std::to_string(Number));
  }

  std::vector<int> ran_;
};

inline std::vector<int> Series() {
  std::vector<int> all;
  for (int n = ks::kFirstUpdateNumber; n <= ks::kLastUpdateNumber; ++n) all.push_back(n);
  return all;
}

}  // namespace kstest::foundation
