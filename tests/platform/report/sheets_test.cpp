// Label sheets and photo badges: columns at explicit positions or side by
// side, filled down then across, blank positions skipped, margins set anew
// at each print; photos kept in proportion, logos stretched.
#include <gtest/gtest.h>

#include "tests/platform/report/report_fixtures.h"

namespace kstest {
namespace {

using namespace ks;

// The mailing-label layout: 30 labels of 1 x 2 5/8 in, three columns.
TReportLayout MailingLabels(TDataSet* rows, const double* topMarginAdjust) {
  // The layout keeps plain pointers to the dataset and to the adjustment, so the caller must keep
  // both alive for as long as it runs the layout.
  TReportLayout l = Page(0.5, 0.5, 0.25, 0.25);
  l.DocumentName = "Mailing Labels";
  l.Page.PaperBin = "Manual Feed (Tray 1)";
  l.Pipeline = rows;
  l.Columns = 3;
  // Positions are measured from the page's edge, not from the margin: 6.35 mm is 0.25 in, 77.724
  // mm is 3.06 in and 147.32 mm is 5.8 in.
  l.ColumnPositions = {Millimetres(6.35), Millimetres(77.724), Millimetres(147.32)};
  l.ColumnWidth = Millimetres(63.5);
  l.Detail.Height = Inches(1);
  // The lines are 0.177 in apart and 0.17 in high, so they do not overlap. The last ends at 0.847
  // in, inside the 1 in label.
  const double tops[] = {0.146, 0.323, 0.5, 0.677};
  for (int i = 0; i < 4; ++i) {
    // The same text serves as item name and field name, so it has to match the columns that
    // LabelRows creates.
    const std::string f = "vLine" + std::to_string(i + 1);
    l.Detail.Add(MakeDBText(f, Inches(0.083), Inches(tops[i]), Inches(2.35), Inches(0.17), f));
  }
  // The adjustment is read through the pointer at each run, so a change made after the layout was
  // built still counts. The margin is worked out from 0.5 each time and not from its last value,
  // so repeated prints do not drift.
  l.BeforePrint = [topMarginAdjust](TReportLayout& run, TReportContext&) {
    run.Page.TopMargin = Inches(0.5 + *topMarginAdjust);
  };
  return l;
}

// Blank rows come first and take up label positions like any other row. The ID keeps rising across
// both loops, so the blanks stay ahead of the labels.
std::unique_ptr<TMemoryDataSet> LabelRows(int skip, int labels) {
  std::vector<std::vector<Variant>> rows;
  int id = 0;
  for (int i = 0; i < skip; ++i) rows.push_back({Variant(int32_t(++id)), Variant(""), Variant(""), Variant(""), Variant("")});
  for (int i = 1; i <= labels; ++i) {
    const std::string n = std::to_string(i);
    rows.push_back({Variant(int32_t(++id)), Variant(("Household " + n).c_str()), Variant((n + " Main St").c_str()),
                    Variant("Springfield, IL  62701"), Variant("")});
  }
  return Table({{"ID", ftInteger}, {"vLine1", ftString, 50}, {"vLine2", ftString, 50}, {"vLine3", ftString, 50},
                {"vLine4", ftString, 50}},
               rows);
}

TEST(MailingLabels, SkippedPositionsFillDownThenAcrossAndTheMarginIsSetAtEachPrint) {
  // A column holds ten 1 in labels between the 0.5 in margins. Five blanks put Household 1 in row
  // 6, Household 5 in row 10, and Household 6 at the top of column 2.
  auto rows = LabelRows(5, 7);
  double adjust = 0;
  const TReportLayout layout = MailingLabels(rows.get(), &adjust);
  const TPageModel m = RunReport(layout);
  ASSERT_EQ(m.Pages.size(), 1u);
  EXPECT_EQ(m.DocumentName, "Mailing Labels");
  EXPECT_EQ(m.PaperBin, "Manual Feed (Tray 1)");
  const TPageItem* first = FindText(m, "Household 1");
  const TPageItem* sixth = FindText(m, "Household 6");
  ASSERT_TRUE(first && sixth);
  // Row 6 of column 1, and the top of column 2.
  EXPECT_EQ(first->Box.Left, Inches(0.333));
  EXPECT_EQ(first->Box.Top, Inches(0.5 + 5 + 0.146));
  EXPECT_EQ(sixth->Box.Left, Inches(3.06 + 0.083));
  EXPECT_EQ(sixth->Box.Top, Inches(0.5 + 0.146));
  EXPECT_EQ(FindText(m, "1 Main St")->Box.Top, Inches(5.5 + 0.323));
  // Household 7 is the second label of column 2, one label height below the top.
  EXPECT_EQ(FindText(m, "Household 7")->Box.Top, Inches(1.5 + 0.146));

  // A top margin 1/8 in smaller moves every label up by 1/8 in, each time.
  adjust = -0.125;
  // Printing twice shows that the smaller margin is not taken off again at the second print. Both
  // runs are compared with the first model, where the adjustment was 0.
  for (int print = 0; print < 2; ++print) {
    const TPageModel up = RunReport(layout);
    for (int i = 1; i <= 7; ++i) {
      const std::string name = "Household " + std::to_string(i);
      EXPECT_EQ(FindText(up, name)->Box.Top, FindText(m, name)->Box.Top - Inches(0.125)) << name;
      EXPECT_EQ(FindText(up, name)->Box.Left, FindText(m, name)->Box.Left) << name;
    }
  }
}

TEST(MailingLabels, ThirtyToASheetThenTheNextSheet) {
  // One label more than the 3 columns of 10 can hold, so exactly one goes over to a second sheet.
  auto rows = LabelRows(0, 31);
  double adjust = 0;
  const TPageModel m = RunReport(MailingLabels(rows.get(), &adjust));
  ASSERT_EQ(m.Pages.size(), 2u);
  size_t page = 0;
  ASSERT_NE(FindText(m, "Household 30", &page), nullptr);
  EXPECT_EQ(page, 1u);
  EXPECT_EQ(FindText(m, "Household 30")->Box.Left, Millimetres(147.32) + Inches(0.083));
  // Household 30 is the tenth label of the third column: 0.5 in of margin and nine labels above it
  // make 9.5 in.
  EXPECT_EQ(FindText(m, "Household 30")->Box.Top, Inches(9.5 + 0.146));
  ASSERT_NE(FindText(m, "Household 31", &page), nullptr);
  EXPECT_EQ(page, 2u);
  EXPECT_EQ(FindText(m, "Household 31")->Box.Top, Inches(0.646));
}

// ---- photo badges -------------------------------------------------------------

struct BadgeSize {
  // Measurements are in inches. The page count check relies on perPage being columns times the
  // rows that fit between the margins.
  int size;
  double sideMargin, topMargin, height;
  int columns;
  double columnWidth;
  std::vector<double> positions;  // empty: side by side
  size_t perPage;
  // Left, top, width and height of the photo's box within the badge.
  double photo[4];
};

// Rows per column come from the 11 in page less its top margin and a 0.5 in bottom margin. Size 4
// has 10 in for 2.25 in badges, so 4 rows and 8 badges; size 5 has 9.5 in for 3 in badges, so 3
// rows and 6 badges.
const BadgeSize kBadges[] = {
    {1, 0.25, 0.5, 1, 3, 2.5, {0.25, 2.94, 5.625}, 30, {0.0675, 0.075, 0.67, 0.725}},
    {2, 0.75, 0.5, 2, 2, 3.5, {}, 10, {0.15, 0.14, 1, 1.5}},
    {3, 0.25, 0.5, 2, 2, 4, {}, 10, {0.25, 0.14, 1, 1.5}},
    {4, 0.75, 0.5, 2.25, 2, 3.5, {}, 8, {0.15, 0.14, 1, 1.5}},
    {5, 0.25, 1, 3, 2, 4, {}, 6, {0.25, 0.25, 1, 1.5}},
};

TReportLayout PhotoBadges(TDataSet* rows, const BadgeSize& b, const TPicture& logo) {
  TReportLayout l = Page(b.topMargin, 0.5, b.sideMargin, b.sideMargin);
  l.Pipeline = rows;
  l.Columns = b.columns;
  l.ColumnWidth = Inches(b.columnWidth);
  // With no positions given the list stays empty, and the columns follow one another from the left
  // margin.
  for (double p : b.positions) l.ColumnPositions.push_back(Inches(p));
  l.Detail.Height = Inches(b.height);
  // Built as a text item to get its box and field name, then turned into an image by changing the
  // kind. The field is "Image", which the datasets below must provide.
  TReportItem photo = MakeDBText("ppDBImagePhoto", Inches(b.photo[0]), Inches(b.photo[1]), Inches(b.photo[2]),
                                 Inches(b.photo[3]), "Image");
  photo.Kind = TReportItemKind::DBImage;
  photo.KeepProportions = true;
  l.Detail.Add(photo);
  TReportItem lg = MakeLabel("ppDBImageLogo_Photo", Inches(3.25), Inches(0.9), Inches(0.5), Inches(0.5), "");
  lg.Kind = TReportItemKind::Image;
  lg.Picture = logo;
  l.Detail.Add(lg);
  l.Detail.Add(MakeDBText("ppDBTextPreferred_Name_Photo", Inches(1.5), Inches(0.225), Inches(2.25), Inches(0.385),
                          "Name"));
  return l;
}

TEST(PhotoBadges, EachSizeFillsItsPagesDownThenAcross) {
  std::vector<std::vector<Variant>> rows;
  // The Image value is left null, so these rows print only their text. 61 rows fill at least two
  // pages at every size in the table.
  for (int i = 1; i <= 61; ++i) rows.push_back({Variant(int32_t(i)), Variant(("Tag " + std::to_string(i)).c_str()), Variant()});
  auto ds = Table({{"ID", ftInteger}, {"Name", ftString, 20}, {"Image", ftBlob}}, rows);
  for (const BadgeSize& b : kBadges) {
    SCOPED_TRACE("size " + std::to_string(b.size));
    const TPageModel m = RunReport(PhotoBadges(ds.get(), b, TPicture()));
    // Division rounded up: at 30 a page, (61 + 29) / 30 gives 3 pages, and at 8 a page, 68 / 8
    // gives 8.
    ASSERT_EQ(m.Pages.size(), (61 + b.perPage - 1) / b.perPage);
    size_t page = 0;
    const size_t last = b.perPage, rowsPerColumn = b.perPage / static_cast<size_t>(b.columns);
    ASSERT_NE(FindText(m, "Tag " + std::to_string(last), &page), nullptr);
    EXPECT_EQ(page, 1u);
    ASSERT_NE(FindText(m, "Tag " + std::to_string(last + 1), &page), nullptr);
    EXPECT_EQ(page, 2u);
    // Down the first column, then the top of the second.
    const TPageItem* top2 = FindText(m, "Tag " + std::to_string(rowsPerColumn + 1));
    const TPageItem* first = FindText(m, "Tag 1");
    EXPECT_EQ(top2->Box.Top, first->Box.Top);
    // Side by side, the second column starts one column width after the first, such as 0.75 + 3.5
    // = 4.25 in for size 2. Otherwise it starts at its own listed position.
    const TUnits col2 = b.positions.empty() ? Inches(b.sideMargin + b.columnWidth) : Inches(b.positions[1]);
    EXPECT_EQ(top2->Box.Left - first->Box.Left, col2 - (b.positions.empty() ? Inches(b.sideMargin) : Inches(b.positions[0])));
    const TPageItem* bottom = FindText(m, "Tag " + std::to_string(rowsPerColumn));
    // From the first badge to the last of a column there is one step fewer than there are rows.
    EXPECT_EQ(bottom->Box.Top, first->Box.Top + Inches(b.height) * static_cast<TUnits>(rowsPerColumn - 1));
    if (b.size == 2 || b.size == 3) {
      // These sizes fill the page exactly, across and down.
      EXPECT_EQ(Inches(b.sideMargin) * 2 + Inches(b.columnWidth) * b.columns, m.Pages[0].Width);
      EXPECT_EQ(Inches(b.topMargin) + Inches(b.height) * static_cast<TUnits>(rowsPerColumn) + Inches(0.5),
                m.Pages[0].Height);
    }
  }
}

TEST(PhotoBadges, PhotoKeepsItsProportionsCentredLogoIsStretchedMissingImagePrintsNothing) {
  const std::vector<uint8_t> jpeg = MakeJpeg(300, 300);
  // Copied before it is cut, because the whole JPEG is still needed for the first row.
  std::vector<uint8_t> damaged = jpeg;
  damaged.resize(20);  // a JPEG start, then nothing the library can read
  auto ds = Table({{"ID", ftInteger}, {"Name", ftString, 20}, {"Image", ftBlob}},
                  {{Variant(int32_t(1)), Variant("With photo"), Variant(std::string(jpeg.begin(), jpeg.end()))},
                   {Variant(int32_t(2)), Variant("No photo"), Variant()},
                   {Variant(int32_t(3)), Variant("Damaged photo"), Variant(std::string(damaged.begin(), damaged.end()))}});
  TPicture logo;
  logo.SetBytes(MakeJpeg(120, 40));
  // Index 2 is size 3: a 4 by 2 in badge with the photo's box at 0.25, 0.14 in. All three rows fit
  // in the first column of one page.
  const TPageModel m = RunReport(PhotoBadges(ds.get(), kBadges[2], logo));
  // Boxes are collected in the order they were printed. The photo was added to the band before the
  // logo, so the first badge gives images[0] and images[1].
  std::vector<TRect> images;
  for (const TPageItem& i : m.Pages[0].Items) {
    if (i.Kind == TPageItemKind::Image) images.push_back(i.Box);
  }
  // One photo and three logos.
  ASSERT_EQ(images.size(), 4u) << m.Dump();
  // The square photo in its 1 x 1.5 in box: 1 x 1 in, centred up and down.
  EXPECT_EQ(images[0], Bounds(Inches(0.25 + 0.25), Inches(0.5 + 0.14 + 0.25), Inches(1), Inches(1)));
  // The 3:1 logo fills its 0.5 x 0.5 in box.
  EXPECT_EQ(images[1], Bounds(Inches(0.25 + 3.25), Inches(0.5 + 0.9), Inches(0.5), Inches(0.5)));
  // The dump gives the position as worked out above, 0.5 + 0.14 + 0.25 = 0.89 in down, and the
  // picture's own size of 300x300 pixels, not the size it is printed at.
  EXPECT_NE(m.Dump().find("image 0.5000,0.8900 1.0000x1.0000 JPEG 300x300"), std::string::npos) << m.Dump();
}

}  // namespace
}  // namespace kstest
