#include "tests/engine/access/access_test.h"

#include "engine/access/events.h"

namespace kstest::access {

std::vector<std::string>& CapturedErrors() {
  static std::vector<std::string> errors;
  return errors;
}

void AccessTest::ResetEngine() {
  ksdb::TKSDBEngine& engine = *ksdb::GetDefaultEngine();
  engine.SetActive(false);
  ksdb::TKSDBEngineInstance& instance = engine.Instance();
  instance.OnStartup = nullptr;
  instance.OnShutdown = nullptr;
  instance.Events().Clear();
  instance.Functions().Clear();
  instance.ChangeSettings([](ksdb::TKSDBEngineSettings& s) { s = ksdb::TKSDBEngineSettings{}; });
  // Sessions other than the default one that a test left behind.
  for (int i = instance.GetSessionCount(); i-- > 0;) {
    ksdb::TKSDBSession* s = instance.GetSession(i);
    if (s != ksdb::GetDefaultSession() && s->Owner() == nullptr) delete s;
  }
}

namespace {

// At the end of the run: no error text may show a key of the engine.
class KeyLeakCheck : public ::testing::Environment {
 public:
  void TearDown() override {
    const std::vector<std::string> keys = {"marrowquilt", "tidewrack-spindle", "tidepool-lantern", "quill-ember-9",
                                             "harrow-finch-31", "sorrel-kiln-58"};
    for (const std::string& text : CapturedErrors())
      for (const std::string& key : keys)
        EXPECT_EQ(text.find(key), std::string::npos) << "an error text shows a key: " << text;
  }
};

const auto* const kKeyLeakCheck = ::testing::AddGlobalTestEnvironment(new KeyLeakCheck);

}  // namespace

}  // namespace kstest::access
