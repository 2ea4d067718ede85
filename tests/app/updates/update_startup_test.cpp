// The content updates in the program's start, headless through the program
// entry with the runner the program registers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/keystead/program.h"
#include "app/main/content_updates.h"
#include "app/main/formmain.h"
#include "app/updates/form_updates.h"
#include "tests/app/main/start_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;
namespace fs = std::filesystem;

// Each test starts the whole program with RunKeysteadProgram, so the folder has to be prepared,
// the bodies replaced and the login expected before that call. The runner is cleared on both sides
// of a test, so a registration made during one start is not carried into the next.
class UpdateStartTest : public StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    RegisterContentUpdateRunner(nullptr);
  }
  void TearDown() override {
    // The recording bodies capture this fixture, so they are taken out before it is destroyed.
    ReplaceUpdateBodies({});
    RegisterContentUpdateRunner(nullptr);
    StartTest::TearDown();
  }
  // Bodies that record their number.
  void RecordBodies() {
    TUpdateBodyTable bodies;
    for (int n = kFirstUpdateNumber; n <= kLastUpdateNumber; ++n) bodies[n] = [this, n](TFormUpdates&) { ran_.push_back(n); };
    ReplaceUpdateBodies(bodies);
  }
  static bool UpdatesWindowShown() {
    for (int i = 0; i < Application->ComponentCount(); ++i) {
      // A TFormUpdates that exists but is hidden does not count as shown.
      if (auto* w = dynamic_cast<TFormUpdates*>(Application->Components(i)); w != nullptr && w->Visible()) return true;
    }
    return false;
  }
  std::vector<int> ran_;
};

TEST_F(UpdateStartTest, ANewerProgramOverTheStartingFolderStoresItsVersionAndRunsNothing) {
  Prepare({"update Administration set Version = '0.9.10.1'"});
  RecordBodies();
  ExpectLogin();
  // Both start as the opposite of what is expected below, so the test also fails if the main
  // window's callback never runs.
  bool windowShown = true, timer = false;
  CloseMainWindowWhenShown([&](TFormMain& main) {
    windowShown = UpdatesWindowShown();
    timer = main.Timer1->Enabled();
    EXPECT_FALSE(main.FInMaintenanceMode);
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(mainShown_);
  EXPECT_TRUE(ran_.empty());
  EXPECT_FALSE(windowShown);
  EXPECT_TRUE(timer);
  EXPECT_EQ(Value("select Version from Administration"), "1.0.0.1");
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "False");
}

TEST_F(UpdateStartTest, ARowThatNeverCompletedMakesUpdatesDue) {
  Prepare({"update Update_History set Update_Applied = null, Update_Success = null where Update_ID = 330"});
  RecordBodies();
  ExpectLogin();
  CloseMainWindowWhenShown([](TFormMain&) {});
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(mainShown_);
  // Only the row without a completed run is taken up again; the other numbers of the series stay
  // untouched.
  EXPECT_EQ(ran_, std::vector<int>{330});
  EXPECT_EQ(Value("select Update_Success from Update_History where Update_ID = 330"), "True");
}

TEST_F(UpdateStartTest, TheRunnersOwnFailureEndsTheProgram) {
  // Error_Log is emptied so that the one value read at the end comes from this start.
  Prepare({"update Administration set Version = '0.9.10.1'", "delete from Error_Log"});
  // The table may consist of several files, so each one with this stem goes, whatever its
  // extension. The older version makes the updates due, and the runner then fails on the absent
  // history.
  for (const auto& e : fs::directory_iterator(DataFolder())) {
    if (e.path().stem().string() == "Update_History") fs::remove(e.path());
  }
  RecordBodies();
  ExpectLogin();
  ui().Expect(Box::Error("The following error was encountered, the application must terminate.\n\n").Prefix());
  // The exit code is 0 here too; the failure shows in the message box, the absent main form and
  // the logged error.
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_EQ(Application->MainForm(), nullptr);
  EXPECT_FALSE(mainShown_);
  EXPECT_TRUE(ran_.empty());
  // rfind from position 0 returning 0 means the text starts with this prefix; what follows it is
  // left open.
  EXPECT_EQ(Value("select Error_Description from Error_Log").rfind("FormUpdates.RunUpdates Error: ", 0), 0u);
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "False");
}

}  // namespace
}  // namespace kstest::foundation
