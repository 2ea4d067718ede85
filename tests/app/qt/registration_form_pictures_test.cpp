// The registration form report under Qt (offscreen) over the starting
// folder's sample households and leaders (pictures under $KS_SCREENSHOTS
// when set):
//
// registration-form-window.png: the window with the pre-filled clubber form
// chosen and two sample households checked: the selection box enabled, the
// attendance period of the prior club year, the label strip disabled.
// registration-blank-clubber.png, registration-prefilled-clubber.png,
// registration-blank-leader.png, registration-prefilled-leader.png and
// registration-labels.png: the first page of each layout rendered from its
// PDF: the header with title, club year, "- Please Print -", club name and
// church address, the instructions between grey rules; the forms' ruled
// areas, medical grid, terms and office-use box and signature line; the
// first sample household's (or leader's) data on the pre-filled forms; and
// the first sheet of mailing labels in three columns.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/foundation/dm0.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/reports/registration_form_report.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "platform/qt/qtreport.h"
#include "platform/report/engine.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/command_output.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class RegistrationFormQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  kstest::TempDir Dir;

  // Writes the layout's PDF and the PNG of its first page; the PDF's path.
  std::string Render(const TReportLayout& aLayout, const std::string& aName) {
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 11, 12);
    const TPageModel model = RunReport(aLayout, options);
    EXPECT_FALSE(model.Pages.empty()) << aName;
    const std::string pdf = Dir.path() + "/" + aName + ".pdf";
    qt::WriteReportPdf(model, pdf);
    const std::string png = kstest::ScreenshotPath(Dir.path(), aName + ".png");
    const std::string prefix = png.substr(0, png.size() - 4);
    EXPECT_EQ(std::system(("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + prefix + "'").c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(png) && std::filesystem::file_size(png) > 0) << png;
    return pdf;
  }
};

TEST_F(RegistrationFormQtTest, TheWindowAndTheFirstPageOfEachLayout) {
  SetCurrentClubYear("2026-2027");
  SetCurrentClubDate(EncodeDate(2026, 11, 11));
  TMainWindowRoutines routines;
  std::vector<std::string> households;
  {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL(
        "select distinct H.Filing_Name from Household H inner join Person P on P.Household_ID = H.Household_ID "
        "where P.Member_Type = 'Clubber' and P.Status = 'Active' order by H.Filing_Name");
    q.Open();
    for (; !q.Eof() && households.size() < 2; q.Next()) households.push_back(q.FieldByName("Filing_Name")->AsString());
  }
  ASSERT_EQ(households.size(), 2u);
  auto* w = MakeForm<TReportRegistrationForm>(Application, std::string("Clubber"), households);
  w->Show();
  Application->ProcessMessages();
  qt::TurnEventLoop();
  ASSERT_TRUE(w->cxRadioButtonPrefilledForm->Checked());
  EXPECT_EQ(w->cxCheckComboBoxHouseholds->CheckedItems(), households);
  kstest::qtpictures::SaveWindowPng(*w, Dir.path(), "registration-form-window.png");

  const std::string pdf = Render(w->PrepareRegistrationForm(), "registration-prefilled-clubber");
  const std::string text = kstest::PdfPageText(pdf);
  EXPECT_NE(text.find(households[0]), std::string::npos) << text;
  EXPECT_NE(text.find("- CONFIDENTIAL -"), std::string::npos) << text;
  EXPECT_NE(text.find("Clubber Registration"), std::string::npos) << text;
  Render(w->PrepareLabels(), "registration-labels");

  w->cxRadioButtonBlankForm->SetChecked(true);
  Render(w->PrepareRegistrationForm(), "registration-blank-clubber");
  w->cxRadioButtonBlankFormForLeaders->SetChecked(true);
  Render(w->PrepareRegistrationForm(), "registration-blank-leader");
  w->cxRadioButtonPrefilledFormForLeaders->SetChecked(true);
  w->cxRadioButtonAllHouseholds->SetChecked(true);
  w->cxSpinEdit1->SetValue(0);
  w->BuildAttendanceCounts();
  Render(w->PrepareRegistrationForm(), "registration-prefilled-leader");
  w->Close();
  Application->ProcessMessages();
}

}  // namespace
}  // namespace ks
