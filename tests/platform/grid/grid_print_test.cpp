// The grid's print link: the view laid into report pages, then the preview.
#include <gtest/gtest.h>

#include "platform/grid/gridprint.h"
#include "platform/report/preview.h"
#include "tests/platform/grid/grid_fixture.h"

namespace kstest {
namespace {

using namespace ks;

// Lays the check-in grid out as report pages and inspects them item by item, then opens the modal
// preview over the same kind of link. Both tests point a TGridPrintLink at the fixture's view and
// set its title and caption first. One reads the page model that BuildPages returns, the other
// calls Preview and looks at the model from inside the dialog.
class GridPrint : public TGridTest {};

// Compares whole items, so a title or page number passes only when it is a text item of its own.
bool HasText(const TPage& p, const std::string& text) {
  for (const TPageItem& i : p.Items)
    if (i.Kind == TPageItemKind::Text && i.Text == text) return true;
  return false;
}

TEST_F(GridPrint, LandscapeLetterPagesWithHeadersAndPageNumbers) {
  TFormCheckInGrid* f = OpenCheckIn(300);
  f->tv->FullExpand();
  TGridPrintLink link(nullptr);
  link.SetView(f->tv);
  link.ReportTitle = "Clubbers only Check-in Listing for 12/16/2026 - (All Clubs)";
  link.Caption = "Check-in - Grid View";
  // The caller supplies the print time, which keeps the expected text fixed: 19:05 must appear as
  // 7:05:00 PM on every page.
  const TPageModel model = link.BuildPages(EncodeDate(2026, 12, 16) + EncodeTime(19, 5, 0, 0));
  ASSERT_GT(model.Pages.size(), 3u);
  const int n = static_cast<int>(model.Pages.size());
  for (const TPage& p : model.Pages) {
    EXPECT_EQ(p.Width, Inches(11));
    EXPECT_EQ(p.Height, Inches(8.5));
    for (const TPageItem& i : p.Items) {
      EXPECT_GE(i.Box.Left, Inches(0.5)) << i.Describe();
      EXPECT_LE(i.Box.Right, Inches(10.5)) << i.Describe();
      EXPECT_LE(i.Box.Bottom, Inches(8.0)) << i.Describe();
    }
    for (const char* h : {"Name", "Dues", "Last", "First", "Amount", "Offering"})
      EXPECT_TRUE(HasText(p, h)) << h << " on page " << p.Number;
    EXPECT_TRUE(HasText(p, link.ReportTitle));
    EXPECT_TRUE(HasText(p, "Page " + IntToStr(p.Number) + " of " + IntToStr(n)));
    EXPECT_TRUE(HasText(p, "12/16/2026 7:05:00 PM"));
  }
  EXPECT_TRUE(HasText(model.Pages[1], "Page 2 of " + IntToStr(n)));
  // Group rows as shown and the footer after the last row.
  EXPECT_TRUE(HasText(model.Pages[0], f->tv->GroupRowText(0)));
  EXPECT_TRUE(HasText(model.Pages.back(), "300 mbrs"));
}

TEST_F(GridPrint, ThePreviewShowsThePagesUnderTheCallersCaption) {
  TFormCheckInGrid* f = OpenCheckIn(40);
  TGridPrintLink link(nullptr);
  link.SetView(f->tv);
  link.ReportTitle = "Check-in";
  link.Caption = "Check-in - Grid View";
  // Stays 0 if the dialog handler never runs, so the last check also proves that the preview
  // opened.
  size_t pages = 0;
  ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& p, TUiDriver& drv) {
    EXPECT_EQ(p.Caption(), "Check-in - Grid View");
    pages = p.Model().Pages.size();
    drv.Click(p.btnClose);
  });
  link.Preview();
  EXPECT_GE(pages, 1u);
}

}  // namespace
}  // namespace kstest
