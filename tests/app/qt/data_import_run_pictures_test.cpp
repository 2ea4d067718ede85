// The data import window shown for real (Qt, offscreen) after a whole run
// over a copy of the starting folder, a backup made just now:
//
// data-import-step4-run.png: Step 4 after "Begin Processing" imported two
// families of two members each (a shared home phone, a cell phone and a
// parent's e-mail address per family, each family at one address): the log
// box from its top (the load, the run's heading, scenario and field
// mappings, the extraction and the first member lines; the passes' lines
// follow further down), "Begin Processing" disabled, the Close button
// captioned "&Close" again, the progress bar hidden and the message bar's
// notice that the file has been imported.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/maintenance/data_import_dialog.h"
#include "platform/qt/qtapp.h"
#include "platform/runtime/datetime.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class DataImportRunQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void SetUp() override {
    TDataModulesQtTest::SetUp();
    StartOnTheClubDate();
    FMain = std::make_unique<TMainWindowRoutines>();
    Exec("update DB_User set Is_Logged_In = False");
    Exec("update Administration set Last_Backup = '" + FormatDateTime("yyyy-mm-dd hh:nn:ss", UiNow()) + "'");
  }
  void TearDown() override {
    FMain.reset();
    TDataModulesQtTest::TearDown();
  }
  kstest::TempDir FDir;
  std::unique_ptr<TMainWindowRoutines> FMain;
};

TEST_F(DataImportRunQtTest, PictureOfStep4AfterARun) {
  for (const auto& [field, column] :
       {std::pair{"First_Name", "First"}, std::pair{"Last_Name", "Last"}, std::pair{"Birth_Date", "Birth"},
        std::pair{"Address_Line1", "Address"}, std::pair{"City", "City"}, std::pair{"Postal_Code", "Zip"},
        std::pair{"Gender", "Gender"}, std::pair{"Grade", "Grade"}, std::pair{"Parent1_Names", "Parent"},
        std::pair{"Home_Phone", "Phone"}, std::pair{"Cell_Phone", "Cell"},
        std::pair{"Parent1_Email_Address", "Email"}})
    Exec(std::string("update Import_Mapping set Source_Field_Name = '") + column + "' where KSdb_Field_Name = '" +
         field + "'");
  const std::string csv = FDir.File("families.csv");
  std::ofstream(csv, std::ios::binary)
      << "First,Last,Birth,Address,City,Zip,Gender,Grade,Parent,Phone,Cell,Email\r\n"
         "Anna,Smith,3/9/2015,12 Elm Street,Springfield,62701,F,5,Jo Smith,555-0101,555-0111,jo@example.org\r\n"
         "Ben,Smith,6/1/2017,12 Elm Street,Springfield,62701,M,3,Jo Smith,555-0101,,jo@example.org\r\n"
         "Cara,Ray,1/20/2016,4 Oak Road,Salem,97301,Female,4,Pat Ray,555-0201,,pat@example.org\r\n"
         "Dan,Ray,11/2/2014,4 Oak Road,Salem,97301,Male,6,Pat Ray,555-0201,,pat@example.org\r\n";

  auto* d = MakeForm<TFormDataImportDlg>(Application);
  d->Show();
  qt::TurnEventLoop();
  d->cxPageControl1->SetActivePage(d->cxTabSheetStep1);
  d->ChooseSourceFile(csv);
  d->cxPageControl1->SetActivePage(d->cxTabSheetStep4);
  Application->ProcessMessages();
  ASSERT_TRUE(d->cxButtonBeginProcessing->Enabled());
  qt::ClickControl(*d->cxButtonBeginProcessing, 8, 8);
  qt::TurnEventLoop();
  Application->ProcessMessages();
  const TStringList log = d->LogLines();
  ASSERT_GT(log.Count(), 0);
  EXPECT_EQ(log[log.Count() - 1].rfind("Processing Ended: ", 0), 0u) << log[log.Count() - 1];
  bool complete = false;
  for (int i = 0; i < log.Count(); ++i) complete = complete || log[i] == "Import Complete.";
  EXPECT_TRUE(complete);
  EXPECT_EQ(Value("select count(*) from Household where Address_Line1 = '12 Elm Street'"), "1");
  EXPECT_EQ(d->cxButtonClose->Caption(), "&Close");
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "data-import-step4-run.png");
  delete d;
}

}  // namespace
}  // namespace ks
