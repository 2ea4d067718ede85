// The export dialog over a small grid of the sample accounts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/foundation/formexportdlg.h"
#include "app/foundation/session_state.h"
#include "engine/access/query.h"
#include "engine/access/registration.h"
#include "platform/data/fields.h"
#include "platform/grid/grid.h"
#include "tests/app/foundation/login_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;
namespace fs = std::filesystem;

// A window holding the grid a list window would hand to the dialog.
class TFormGridHolder : public TForm {
 public:
  using TForm::TForm;
  std::string ClassName() const override { return "TFormGridHolder"; }
};

class ExportDialogTest : public LoginTest {
 protected:
  void SetUp() override {
    LoginTest::SetUp();
    holder_ = std::make_unique<TFormGridHolder>(nullptr);
    LoadLayoutText(*holder_,
                   "TFormGridHolder FormGridHolder {\n"
                   "  TKSDBQuery qryUsers { DatabaseName = \"Ravir\"; SQL = [\"select User_ID, Login_ID from DB_User "
                   "order by User_ID\"] }\n"
                   "  TDataSource dsUsers { DataSet = qryUsers }\n"
                   "  TGrid cxGrid { Bounds = 0, 0, 300, 200\n"
                   "    TGridTableView tvUsers { DataSource = dsUsers; KeyFieldNames = \"User_ID\"\n"
                   "      TGridColumn colID { Caption = \"ID\"; FieldName = \"User_ID\" }\n"
                   "      TGridColumn colLogin { Caption = \"Login\"; FieldName = \"Login_ID\" }\n"
                   "    }\n"
                   "    TGridLevel lvl { GridView = tvUsers }\n"
                   "  }\n"
                   "}\n",
                   "holder.form");
    holder_->EndLoading();
    // This lookup and the next go by the names in the layout text, so renaming a part there means
    // changing it here. The query is opened only after loading has ended.
    dynamic_cast<ksdb::TKSDBQuery*>(holder_->FindComponent("qryUsers"))->Open();
    view_ = dynamic_cast<TGridView*>(holder_->FindComponent("tvUsers"));
    // A folder inside the test's own directory, which lets the test of bad folders finish by
    // checking that it is still empty.
    reports_ = Dir().File("Reports");
    fs::create_directories(reports_);
    SetReportPath(reports_);
  }
  void TearDown() override {
    // The form with its open query goes first, while the database set up by LoginTest is still
    // there.
    holder_.reset();
    LoginTest::TearDown();
  }

  // Shows a new dialog modally with Script driving it.
  TModalResult RunDialog(std::function<void(TFormExportDlg&, TUiDriver&)> Script) {
    auto* dlg = MakeForm<TFormExportDlg>(Application);
    dlg->SetGrid(view_);
    dlg->SetFilename("Accounts");
    // Queued before ShowModal, which returns only when the dialog has closed. Each script
    // therefore has to end by closing it, here with the Cancel button.
    ui().ExpectModal<TFormExportDlg>(Script);
    const TModalResult r = dlg->ShowModal();
    ui().Pump();
    return r;
  }
  static void Name(TUiDriver& drv, TFormExportDlg& d, const std::string& name) {
    // Retype replaces the suggested name "Accounts" instead of adding to it.
    drv.Retype(d.cxTextEditFileName, name);
  }

  std::unique_ptr<TFormGridHolder> holder_;
  // Belongs to the form in holder_ and must not be used once that is reset.
  TGridView* view_ = nullptr;
  std::string reports_;
};

TEST_F(ExportDialogTest, EachTypeWritesItsFileAndTheTypeIsKept) {
  // A type's position in this list is also its item index in the combo box and the number stored
  // in Export_Format_Index, so the order matters.
  const char* types[] = {"Microsoft Excel", "HTML", "Text (using a ' , '  as the field separator)",
                         "Text (using a ' ~ ' as the field separator)", "Text (using a ' | '  as the field separator)"};
  // start is a text that must occur somewhere in the file; when it is empty, only the file's
  // existence is checked. The extension is added to the name as typed, even if it is already
  // there: "x.xls" becomes x.xls.xls.
  struct Case {
    int type;
    std::string name, file, start;
  } cases[] = {
      {0, "x", "x.xls", ""},
      {0, "x.xls", "x.xls.xls", ""},
      {1, "h", "h.html", "<"},
      {2, "c", "c.txt", "\"ID\",\"Login\""},
      {3, "t", "t.txt", "ID~Login"},
      {4, "p", "p.txt", "ID|Login"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RunDialog([&](TFormExportDlg& d, TUiDriver& drv) {
      EXPECT_EQ(d.Width(), 538);
      EXPECT_EQ(d.cxButtonEditReportPath->Text(), reports_);
      drv.Select(d.cxComboBoxFileType, types[c.type]);
      Name(drv, d, c.name);
      const int64_t before = drv.Tick();
      drv.Expect(Box::Information("The export procedure has completed."));
      drv.Click(d.cxButtonRun);
      // At least 101 steps of 30 ticks, 3030 in all, must pass on the UI clock between the click
      // and its return.
      EXPECT_GE(drv.Tick() - before, 101 * 30) << "the progress steps run on the UI clock";
      EXPECT_EQ(d.cxProgressBar1->Position(), 0);
      // The dialog stays open after an export. Closing it, even with Cancel, is what stores the
      // chosen type.
      drv.Click(d.cxButtonCancel);
    });
    const fs::path file = fs::path(reports_) / c.file;
    ASSERT_TRUE(fs::exists(file));
    // Binary mode reads the bytes as they were written, with no change to line ends.
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!c.start.empty()) {
      EXPECT_NE(bytes.find(c.start), std::string::npos) << bytes.substr(0, 80);
    }
    EXPECT_EQ(Value("select Export_Format_Index from Option"), std::to_string(c.type)) << "kept on closing";
  }
  // The kept type is preselected.
  RunDialog([&](TFormExportDlg& d, TUiDriver& drv) {
    // 4 is the type used by the last case above.
    EXPECT_EQ(d.cxComboBoxFileType->ItemIndex(), 4);
    EXPECT_EQ(d.cxTextEditFileName->Text(), "Accounts");
    drv.Click(d.cxButtonCancel);
  });
}

TEST_F(ExportDialogTest, BadFoldersWriteNothing) {
  const std::string invalid = "The folder specified in Step 5 is invalid.";
  RunDialog([&](TFormExportDlg& d, TUiDriver& drv) {
    // A folder typed into step 5 that does not exist: the text goes back.
    drv.Focus(d.cxButtonEditReportPath);
    drv.Type(d.cxButtonEditReportPath, "/nowhere");
    drv.Expect(Box::Error(invalid));
    // Leaving the field sets off the check of the folder, so the error box is queued just before
    // the focus moves.
    drv.Focus(d.cxTextEditFileName);
    EXPECT_EQ(d.cxButtonEditReportPath->Text(), reports_);
    // The bad folder must not reach the stored setting either, or later exports would use it.
    EXPECT_EQ(ReportPath(), reports_);
    // A file that cannot be written: the error and its log line.
    Name(drv, d, "missing/x");
    // The report folder itself is valid here, but "missing" does not exist below it. The folder
    // check therefore passes and the failure comes from writing the file.
    drv.Expect(Box::Error("The export procedure could not be completed due to an error: ").Prefix());
    drv.Click(d.cxButtonRun);
    EXPECT_EQ(d.cxProgressBar1->Position(), 0);
    // No report folder at all.
    SetReportPath("");
    Name(drv, d, "x");
    // The setting was emptied while the dialog was already open, so Run has to look at the current
    // path and not at one read when the dialog was shown.
    drv.Expect(Box::Error(invalid));
    drv.Click(d.cxButtonRun);
    drv.Click(d.cxButtonCancel);
  });
  // Covers every attempt in the script: none of them may leave even an empty file behind.
  EXPECT_TRUE(fs::is_empty(reports_));
  EXPECT_NE(Value("select Error_Description from Error_Log where Error_Description like 'FormExportDlg.Run: %'"), "");
}

}  // namespace
}  // namespace kstest::foundation
