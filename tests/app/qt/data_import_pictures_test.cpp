// The data import window shown for real (Qt, offscreen) over a copy of the
// starting folder, a backup made just now:
//
// data-import-introduction.png: the help text and the corner box of the
// current club year and its first club date.
// data-import-step1.png: a ".csv" of four members loaded into the grid.
// data-import-step2.png: the mapping grid with First and Last mapped, the
// unassigned list of the other columns, the focused row's field and note.
// data-import-step3-initial.png, data-import-step3-online.png: the options of
// each scenario (Registration_Date not mapped: the notice and the given
// date).
// data-import-step4.png: Begin Processing and the log buttons enabled, the
// log of the load.
// data-import-blocked.png: the caption and the yellow message bar when a
// second account is logged in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/maintenance/data_import_dialog.h"
#include "app/maintenance/data_import_mapping_report.h"
#include "engine/access/query.h"
#include "platform/qt/qtreport.h"
#include "platform/report/engine.h"
#include "platform/qt/qtapp.h"
#include "platform/runtime/datetime.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/command_output.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace ks {
namespace {

class DataImportQtTest : public kstest::qtpictures::TDataModulesQtTest {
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

TEST_F(DataImportQtTest, PicturesOfThePagesAndTheBlockedCaption) {
  for (const auto& [field, column] : {std::pair{"First_Name", "First"}, std::pair{"Last_Name", "Last"},
                                      std::pair{"Birth_Date", "Birth"}, std::pair{"Address_Line1", "Address"},
                                      std::pair{"City", "City"}, std::pair{"Postal_Code", "Zip"},
                                      std::pair{"Gender", "Gender"}, std::pair{"Grade", "Grade"},
                                      std::pair{"Parent1_Names", "Parent"}})
    Exec(std::string("update Import_Mapping set Source_Field_Name = '") + column + "' where KSdb_Field_Name = '" +
         field + "'");
  const std::string csv = FDir.File("members.csv");
  std::ofstream(csv, std::ios::binary)
      << "First,Last,Birth,Address,City,Zip,Gender,Grade,Parent,Allergy Notes\r\n"
         "Anna,Smith,3/9/2015,12 Elm Street,Springfield,62701,F,5,Jo Smith,Peanuts\r\n"
         "Ben,Smith,6/1/2017,12 Elm Street,Springfield,62701,M,3,Jo Smith,\r\n"
         "Cara,Ray,1/20/2016,4 Oak Road,Salem,97301,Female,4,\"Ray, Pat\",\r\n"
         "Dan,Ortiz,11/2/2014,9 Pine Court,Salem,97302,Male,6,Lu Ortiz,Bees\r\n";

  auto* d = MakeForm<TFormDataImportDlg>(Application);
  d->Show();
  qt::TurnEventLoop();
  EXPECT_EQ(d->Caption(), "Data Import");
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "data-import-introduction.png");

  d->cxPageControl1->SetActivePage(d->cxTabSheetStep1);
  d->ChooseSourceFile(csv);
  EXPECT_EQ(d->SourceColumns().size(), 10u);
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "data-import-step1.png");

  d->cxPageControl1->SetActivePage(d->cxTabSheetStep2);
  d->cxGridMappingTV->SetFocusedRow(1);
  Application->ProcessMessages();
  EXPECT_EQ(d->cxLabelFieldName->Caption(), "Last_Name");
  EXPECT_EQ(d->UnassignedColumns(), std::vector<std::string>{"Allergy Notes"});
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "data-import-step2.png");

  d->cxPageControl1->SetActivePage(d->cxTabSheetStep3);
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "data-import-step3-initial.png");
  qt::ClickControl(*d->cxRadioButtonOnlineRegistration, 8, 8);
  qt::TurnEventLoop();
  Application->ProcessMessages();
  EXPECT_TRUE(d->cxLabelNoRegistrationDate->Visible());
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "data-import-step3-online.png");

  d->cxPageControl1->SetActivePage(d->cxTabSheetStep4);
  Application->ProcessMessages();
  EXPECT_TRUE(d->cxButtonBeginProcessing->Enabled());
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "data-import-step4.png");
  delete d;

  Exec("update DB_User set Is_Logged_In = True where User_ID in (100, 101)");
  d = MakeForm<TFormDataImportDlg>(Application);
  d->Show();
  qt::TurnEventLoop();
  EXPECT_EQ(d->Caption(), "Data Import:  ** disabled because more than 1 user is logged in **");
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "data-import-blocked.png");
  delete d;
}

// The field mapping report as a PDF holds every row's field and its source
// column.
TEST_F(DataImportQtTest, TheMappingReportPdfHoldsTheRows) {
  Exec("update Import_Mapping set Source_Field_Name = 'Surname' where KSdb_Field_Name = 'Last_Name'");
  ksdb::TKSDBQuery rows(nullptr);
  rows.SetDatabaseName(RavirDatabaseName);
  rows.SetSQL("select KSdb_Field_Name, Source_Field_Name, Data_Type, Field_Size, Note from Import_Mapping order by "
              "KSdb_Field_Name");
  rows.Open();
  const TReportLayout layout = ImportMappingReportLayout(rows);
  EXPECT_EQ(layout.FileTitle, "KSdb_Import_Field_Mapping");
  const std::string pdf = FDir.File("mapping.pdf");
  qt::WriteReportPdf(RunReport(layout), pdf);
  const std::string text = kstest::CommandOutput("pdftotext -layout '" + pdf + "' -");
  for (const char* t : {"Keystead Database - Import Field Mappings", "Source Column", "Surname", "Last_Name",
                        "Payment_Note", "EmergencyContact2_Relationship", "Page 1 of"})
    EXPECT_NE(text.find(t), std::string::npos) << t;
}

// The same pictures on a real X display with a window manager.
TEST(DataImportXvfbTest, ThePicturesOnARealDisplay) {
  if (kstest::UnderXvfb()) GTEST_SKIP() << "already on the virtual display";
  if (!kstest::HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup.sh installs it)";
  kstest::TempDir dir;
  std::filesystem::create_directories(dir.File("pictures"));
  std::string output;
  EXPECT_EQ(kstest::RunUnderXvfb("DataImportQtTest.PicturesOfThePagesAndTheBlockedCaption", dir.File("pictures"), "1",
                                 output, kstest::WindowManager()),
            0)
      << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
}  // namespace ks
