// The member profile report under Qt (offscreen) over the starting folder
// (pictures under $KS_SCREENSHOTS when set):
//
// member-profile-window.png: the window in specific-names mode, opened as
// the member window opens it with a sample clubber's filing name: member
// type "Clubber", the criteria controls disabled, the clubber checked, the
// award sources every one but "Section", both attendance boxes checked.
// member-profile-page1.png: that clubber's member page rendered from its
// PDF: the heading, the member block with the primary photo in its frame,
// the household and its contacts, the attendance grid of the year, the
// handbook history and the awards.
// member-profile-section-page.png: the status page of the clubber's first
// current book: the figures with the progress bar and the required and
// extra sections in four columns.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/reports/member_profile_report.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/qt/qtapp.h"
#include "platform/qt/qtreport.h"
#include "platform/report/engine.h"
#include "platform/ui/pictures.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/command_output.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

std::string ProfileScalar(const std::string& aSql) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName("Ravir");
  q.SetSQL(aSql);
  q.Open();
  return q.Eof() ? std::string() : q.Fields().Fields(0)->AsString();
}

class MemberProfileQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  kstest::TempDir Dir;
};

TEST_F(MemberProfileQtTest, TheWindowThePageAndASectionPageOfAClubberWithAPhoto) {
  SetCurrentClubYear("2026-2027");
  SetCurrentClubDate(EncodeDate(2026, 11, 11));
  TMainWindowRoutines routines;
  // A sample Active clubber with a current book under way, given a
  // primary photo of a portrait's proportions when he has none.
  const std::string id = ProfileScalar(
      "select P.Person_ID from Person P, Book B where B.Person_ID = P.Person_ID and B.IsCurrent = True and "
      "B.Percent_Complete > 0 and P.Member_Type = 'Clubber' and P.Status = 'Active' order by P.Person_ID");
  ASSERT_FALSE(id.empty());
  if (ProfileScalar("select count(*) from Photo where IsPrimary = True and Person_ID = " + id) == "0") {
    TBitmap b(120, 150);
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 120; ++x)
        b.SetPixelColor(x, y, (x - 60) * (x - 60) + (y - 60) * (y - 60) < 1600 ? TColor(0x7FB2E5) : TColor(0xB48246));
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName("Ravir");
    t.SetTableName("Photo");
    t.Open();
    t.Append();
    t.FieldByName("Person_ID")->SetAsInteger(std::stoi(id));
    t.FieldByName("Image")->SetAsBytes(EncodeJpeg(b, 90));
    t.FieldByName("IsPrimary")->SetAsBoolean(true);
    t.Post();
  }
  const std::string filing = ProfileScalar("select Filing_Name from Person where Person_ID = " + id);
  const std::string mailing = ProfileScalar("select Mailing_Name from Person where Person_ID = " + id);
  auto* w = MakeForm<TReportMemberProfile>(Application, std::string("Clubber"), std::vector<std::string>{filing});
  w->Show();
  Application->ProcessMessages();
  qt::TurnEventLoop();
  ASSERT_EQ(w->cxCheckComboBoxMembers->CheckedItems(), std::vector<std::string>{filing});
  kstest::qtpictures::SaveWindowPng(*w, Dir.path(), "member-profile-window.png");

  w->cxCheckBoxIncludeSectionDetails->SetChecked(true);
  w->PrepareReport();
  TReportRunOptions options;
  options.PrintDateTime = EncodeDate(2026, 11, 12);
  const TPageModel model = RunReport(w->GetReportToPrint(), options);
  ASSERT_GE(model.Pages.size(), 2u);
  const std::string pdf = Dir.path() + "/member-profile.pdf";
  qt::WriteReportPdf(model, pdf);
  const std::string text = kstest::PdfPageText(pdf);
  EXPECT_NE(text.find("Handbook and Award History"), std::string::npos) << text;
  EXPECT_NE(text.find(mailing), std::string::npos) << mailing << "\n" << text;
  size_t section = 0;
  for (size_t p = 0; p < model.Pages.size() && section == 0; ++p)
    for (const TPageItem& i : model.Pages[p].Items)
      if (i.Kind == TPageItemKind::Text && i.Text == "Current Handbook Status Report") section = p + 1;
  ASSERT_GT(section, 0u);
  for (const auto& [page, name] : {std::pair<size_t, const char*>{1, "member-profile-page1.png"},
                                   std::pair<size_t, const char*>{section, "member-profile-section-page.png"}}) {
    const std::string png = kstest::ScreenshotPath(Dir.path(), name);
    const std::string prefix = png.substr(0, png.size() - 4);
    const std::string n = std::to_string(page);
    EXPECT_EQ(std::system(("pdftoppm -png -r 60 -f " + n + " -l " + n + " -singlefile '" + pdf + "' '" + prefix + "'").c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(png) && std::filesystem::file_size(png) > 0) << png;
  }
  w->Close();
  Application->ProcessMessages();
}

}  // namespace
}  // namespace ks
