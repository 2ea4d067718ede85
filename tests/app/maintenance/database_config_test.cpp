// The engine buffer settings dialog: the running engine's values, the
// editors' ranges, OK restarting the engine and storing the values that the
// next start loads, no file without the program's section, Cancel, and a
// record window its user keeps open.
#include <filesystem>
#include <memory>

#include "app/foundation/app_settings.h"
#include "app/foundation/form_manager.h"
#include "app/maintenance/database_config_dialog.h"
#include "engine/access/engine.h"
#include "tests/app/maintenance/utilities_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

class DatabaseConfigTest : public UtilitiesTest {
 protected:
  using Script = std::function<void(TFormDatabaseConfigDlg&, TUiDriver&)>;
  void SetUp() override {
    UtilitiesTest::SetUp();
    FManager = std::make_unique<TFormManager>();
    SetFormManager(FManager.get());
  }
  void TearDown() override {
    SetFormManager(nullptr);
    FManager.reset();
    UtilitiesTest::TearDown();
  }
  // Opens the dialog as the administration window does, Body driving it.
  void RunConfig(const Script& Body) {
    TForm* form = TFormManager::CreateDialog(DatabaseConfigDialogClass, Application);
    ASSERT_NE(form, nullptr);
    ui().ExpectModal<TFormDatabaseConfigDlg>(Body);
    ShowModalAndFree(form);
    ui().Pump();
  }
  std::vector<int32_t> EngineValues() {
    ksdb::TKSDBEngine& e = *Dm0().KSDBEngine1;
    return {e.MaxTableDataBufferCount(),  e.MaxTableDataBufferSize(), e.MaxTableIndexBufferCount(),
            e.MaxTableIndexBufferSize(),  e.MaxTableBlobBufferCount(), e.MaxTableBlobBufferSize()};
  }
  std::vector<std::string> StoredValues() {
    std::vector<std::string> values;
    for (const char* name : {"MaxTableDataBufferCount", "MaxTableDataBufferSize", "MaxTableIndexBufferCount",
                             "MaxTableIndexBufferSize", "MaxTableBLOBBufferCount", "MaxTableBLOBBufferSize"})
      values.push_back(SettingsFile().ReadString(SettingsSection, name, "<none>"));
    return values;
  }
  // Types the six values into the editors, leaving each as a user does.
  static void TypeValues(TFormDatabaseConfigDlg& d, TUiDriver& drv, const std::vector<std::string>& aValues) {
    const std::vector<TSpinEdit*> editors = d.Editors();
    for (size_t i = 0; i < editors.size(); ++i) {
      drv.Retype(editors[i], aValues[i]);
      drv.Focus(i + 1 < editors.size() ? static_cast<TWindowedControl*>(editors[i + 1]) : d.btnOK);
    }
  }
  std::unique_ptr<TFormManager> FManager;
};

const std::vector<int32_t> kDefaults = {16384, 65536, 16384, 65536, 16384, 65536};

TEST_F(DatabaseConfigTest, OkRestartsTheEngineAndStoresWhatTheNextStartLoads) {
  SettingsFile().WriteString(SettingsSection, "DatabasePassword", "");
  ASSERT_EQ(EngineValues(), kDefaults);
  RunConfig([&](TFormDatabaseConfigDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.Caption(), "Database Configuration");
    for (size_t i = 0; i < kDefaults.size(); ++i) EXPECT_EQ(d.Editors()[i]->Value(), kDefaults[i]) << i;
    // Out of range: the counts stop at 8192 (the BLOB count at 0), the
    // sizes at 131072.
    TypeValues(d, drv, {"8000", "200000", "20480", "32768", "0", "98304"});
    const std::vector<double> shown = {8192, 131072, 20480, 32768, 0, 98304};
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(d.Editors()[i]->Value(), shown[i]) << i;
    drv.Click(d.btnOK);
  });
  // The engine raises a BLOB count of 0 to its least, and that is stored.
  const std::vector<int32_t> applied = {8192, 131072, 20480, 32768, 32, 98304};
  EXPECT_EQ(EngineValues(), applied);
  EXPECT_EQ(StoredValues(), (std::vector<std::string>{"8192", "131072", "20480", "32768", "32", "98304"}));
  EXPECT_TRUE(Dm0().KSDBDatabase1->Connected());
  EXPECT_GT(Count("Person"), 0) << "the database reopened";

  // The next start over the same settings.
  ksdb::TKSDBEngine& engine = *Dm0().KSDBEngine1;
  Dm1().CloseAllDataSets();
  engine.SetActive(false);
  engine.SetMaxTableDataBufferCount(16384);
  engine.SetMaxTableBlobBufferCount(16384);
  LoadEngineBufferSettings();
  EXPECT_EQ(EngineValues(), applied);
}

TEST_F(DatabaseConfigTest, WithoutTheSectionNothingIsStoredAndCancelChangesNothing) {
  std::filesystem::remove(SettingsFile().FileName());
  RunConfig([&](TFormDatabaseConfigDlg& d, TUiDriver& drv) {
    TypeValues(d, drv, {"9216", "65536", "16384", "65536", "16384", "65536"});
    drv.Click(d.btnOK);
  });
  EXPECT_EQ(EngineValues()[0], 9216);
  EXPECT_FALSE(std::filesystem::exists(SettingsFile().FileName()));

  SettingsFile().WriteString(SettingsSection, "Marker", "1");
  const std::vector<int32_t> before = EngineValues();
  RunConfig([&](TFormDatabaseConfigDlg& d, TUiDriver& drv) {
    TypeValues(d, drv, {"10240", "65536", "16384", "65536", "16384", "65536"});
    drv.Click(d.btnCancel);
  });
  EXPECT_EQ(EngineValues(), before);
  EXPECT_EQ(StoredValues()[0], "<none>");
}

// A record window whose user keeps it open.
class TKeptWindow : public TForm {
 public:
  explicit TKeptWindow(TComponent* Owner) : TForm(Owner) {
    SetCaption("Member: Hal Penn");
    OnCloseQuery = [](TPersistent*, bool& CanClose) { CanClose = false; };
  }
};

TEST_F(DatabaseConfigTest, ARecordWindowKeptOpenLeavesTheEngineAlone) {
  auto* kept = new TKeptWindow(Application);
  FManager->AddWindow(kept, true);
  kept->Show();
  const std::vector<int32_t> before = EngineValues();
  RunConfig([&](TFormDatabaseConfigDlg& d, TUiDriver& drv) {
    TypeValues(d, drv, {"10240", "65536", "16384", "65536", "16384", "65536"});
    ui().Expect(Box::Information("Close the open record windows before changing the database configuration."));
    drv.Click(d.btnOK);
    EXPECT_TRUE(d.Visible()) << "the dialog stays open";
    drv.Click(d.btnCancel);
  });
  EXPECT_EQ(EngineValues(), before);
  EXPECT_TRUE(kept->Visible());
  FManager->RemoveWindow(kept);
  delete kept;
}

}  // namespace
}  // namespace kstest::foundation
