// Reports written as PDF through QtCanvas, checked with the poppler tools:
// page sizes and counts, embedded fonts, texts where the page model has
// them, a turned heading and the chart's texts.
#include <gtest/gtest.h>

#include <regex>

#include "platform/chart/reportchart.h"
#include "platform/qt/qtreport.h"
#include "platform/runtime/encoding.h"
#include "tests/platform/data/memory_dataset.cpp"  // NOLINT: the data tests' helper dataset
#include "tests/platform/qt/qt_test.h"
#include "tests/platform/report/report_fixtures.h"

namespace kstest {
namespace {

using namespace ks;

// Gives twelve rows with the households in unbroken runs, Adams 1 to 9 and then Baker 1 to 3,
// while ID runs on from 1 to 12. The runs matter because HouseholdList breaks its group on the
// Household field: a household split over two places would start a second page set.
std::unique_ptr<TMemoryDataSet> HouseholdMembers() {
  std::vector<std::vector<Variant>> rows;
  int id = 0;
  for (const auto& [home, n] : std::vector<std::pair<std::string, int>>{{"Adams", 9}, {"Baker", 3}}) {
    for (int i = 1; i <= n; ++i) {
      ++id;
      rows.push_back({Variant(int32_t(id)), Variant(home.c_str()), Variant((home + " member " + std::to_string(i)).c_str())});
    }
  }
  return Table({{"ID", ftInteger}, {"Household", ftString, 20}, {"Name", ftString, 30}}, rows);
}

// A landscape household list: one household a page set, "Page n of m" of
// the household in the footer, a turned heading in the page header.
TReportLayout HouseholdList(TDataSet* ds) {
  TReportLayout l = Page();
  l.Page.Landscape = true;
  l.DocumentName = "Household List";
  l.Pipeline = ds;
  l.PageHeader.Height = Inches(0.8);
  // The box is 0.2 inch wide and 0.8 inch high because the text is turned by 90 degrees and runs
  // along the height. It fills the page header from top to bottom.
  TReportItem& week = l.PageHeader.Add(MakeLabel("Week", Inches(9.5), 0, Inches(0.2), Inches(0.8), "Week 12"));
  week.Angle = 90;
  l.PageFooter.Height = Inches(0.25);
  TReportItem& pages = l.PageFooter.Add(MakeSystemValue("Pages", 0, 0, Inches(10.5), Inches(0.2), TSystemValue::PageSetDesc));
  pages.Alignment = TTextAlignment::Right;
  TReportGroup g;
  g.Name = "Household";
  g.BreakField = "Household";
  // Both flags are needed for "Page n of m" to count within a household: the new page keeps two
  // households off one sheet, and the reset starts n and m afresh.
  g.NewPage = g.ResetPageNumbers = true;
  g.Header.Height = Inches(0.5);
  g.Header.Add(MakeDBText("Home", 0, 0, Inches(3), Inches(0.2), "Household")).Font.Style = fsBold;
  l.Groups.push_back(g);
  l.Detail.Height = Inches(1);
  l.Detail.Add(MakeDBText("Name", Inches(0.5), 0, Inches(3), Inches(0.2), "Name"));
  return l;
}

// Three columns of labels an inch high. The positions are listed one by one because the steps
// differ: 71.374 mm from the first to the second, 69.596 mm from the second to the third. The text
// ends 2.433 inches into its column, inside the 2.5 inches (63.5 mm) of the column width.
TReportLayout Labels(TDataSet* ds) {
  TReportLayout l = Page(0.5, 0.5, 0.25, 0.25);
  l.DocumentName = "Mailing Labels";
  l.Pipeline = ds;
  l.Columns = 3;
  l.ColumnPositions = {Millimetres(6.35), Millimetres(77.724), Millimetres(147.32)};
  l.ColumnWidth = Millimetres(63.5);
  l.Detail.Height = Inches(1);
  l.Detail.Add(MakeDBText("vLine1", Inches(0.083), Inches(0.146), Inches(2.35), Inches(0.17), "Name"));
  return l;
}

// Returns the path so that a test can hand it to the poppler tools. The tests put it between
// single quotes in their commands, so a name must not hold one.
std::string Pdf(const TPageModel& m, const TempDir& dir, const std::string& name) {
  const std::string file = dir.File(name);
  qt::WriteReportPdf(m, file);
  return file;
}

void ExpectFontsEmbedded(const std::string& pdf) {
  const std::string fonts = CommandOutput("pdffonts '" + pdf + "'");
  // Matches the end of a pdffonts row: the emb, sub and uni columns, then the two numbers of the
  // object ID. Anchoring at the end lets font names and types hold spaces, and the heading and the
  // dashes do not match. The first group is emb.
  const std::regex row(R"((yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)");
  int rows = 0;
  std::istringstream in(fonts);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, row)) continue;
    ++rows;
    EXPECT_EQ(m[1], "yes") << line;
  }
  // Without a matched row the loop would check nothing, so a PDF without fonts, or no output from
  // the tool, would pass.
  EXPECT_GT(rows, 0) << fonts;
}

TEST(ReportPdf, HouseholdListHasLandscapeLetterPagesFontsEmbeddedAndPageNumbersWhereTheDumpHasThem) {
  QtApp();
  TempDir dir;
  auto ds = HouseholdMembers();
  const TPageModel m = RunReport(HouseholdList(ds.get()));
  // Nine members at an inch each need two landscape pages, and Baker's three take one.
  ASSERT_EQ(m.Pages.size(), 3u);
  const std::string pdf = Pdf(m, dir, "households.pdf");
  const std::string info = CommandOutput("pdfinfo '" + pdf + "'");
  EXPECT_TRUE(std::regex_search(info, std::regex(R"(Pages:\s+3\n)"))) << info;
  // Letter on its side: 11 by 8.5 inches at 72 points an inch.
  EXPECT_NE(info.find("792 x 612 pts"), std::string::npos) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex(R"(Title:\s+Household List\n)"))) << info;
  ExpectFontsEmbedded(pdf);
  for (size_t p = 0; p < m.Pages.size(); ++p) {
    std::string footer;
    for (const TPageItem& i : m.Pages[p].Items) {
      if (i.Text.rfind("Page ", 0) == 0) footer = i.Text;
    }
    // The model's pages count from 0, pdftotext's from 1.
    const std::string n = std::to_string(p + 1);
    const std::string text = CommandOutput("pdftotext -layout -f " + n + " -l " + n + " '" + pdf + "' -");
    EXPECT_NE(text.find(footer), std::string::npos) << "page " << n << ": " << footer << "\n" << text;
    EXPECT_NE(text.find("Week 12"), std::string::npos) << text;  // the turned heading is text
  }
  // Fixed texts, not taken from the model, show the numbering start again: the second sheet ends
  // Adams, the third is Baker's own first page.
  EXPECT_NE(CommandOutput("pdftotext -layout -f 2 -l 2 '" + pdf + "' -").find("Page 2 of 2"), std::string::npos);
  EXPECT_NE(CommandOutput("pdftotext -layout -f 3 -l 3 '" + pdf + "' -").find("Page 1 of 1"), std::string::npos);
}

TEST(ReportPdf, LabelsAreLetterPortraitAndTheFirstLineSitsWhereTheDumpPutsIt) {
  QtApp();
  TempDir dir;
  std::vector<std::string> names;
  // 35 names in three columns make 12 rows of an inch, more than an 11-inch page can hold, so a
  // second page is certain.
  for (int i = 1; i <= 35; ++i) names.push_back("Household " + std::to_string(i));
  auto ds = Names(names);
  const TPageModel m = RunReport(Labels(ds.get()));
  ASSERT_EQ(m.Pages.size(), 2u);
  const std::string pdf = Pdf(m, dir, "labels.pdf");
  const std::string info = CommandOutput("pdfinfo '" + pdf + "'");
  EXPECT_TRUE(std::regex_search(info, std::regex(R"(Pages:\s+2\n)"))) << info;
  EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;
  ExpectFontsEmbedded(pdf);
  const TPageItem* first = FindText(m, "Household 1");
  const std::string bbox = CommandOutput("pdftotext -bbox -f 1 -l 1 '" + pdf + "' -");
  // The raw string has its own delimiter because the pattern holds a bracket followed by a quote,
  // which would end a plain one. The tool splits text at spaces, so "Household 1" is found by its
  // first word.
  const std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">Household</word>)re");
  std::smatch w;
  ASSERT_TRUE(std::regex_search(bbox, w, word)) << bbox;
  // Turns the model's units into points. The tool measures from the top left of the page, so Top
  // compares with yMin without turning the axis over.
  const double pt = 72.0 / kUnitsPerInch;
  EXPECT_NEAR(std::stod(w[1]), first->Box.Left * pt, 1.0);
  EXPECT_NEAR(std::stod(w[2]), first->Box.Top * pt, 1.0);
  // The type may be lower than its box, so the bottom edge has an upper limit and no exact place.
  EXPECT_LE(std::stod(w[4]), first->Box.Bottom * pt + 1.0);
}

TEST(ReportPdf, ChartTextsAreText) {
  QtApp();
  TempDir dir;
  TReportLayout l = Page();
  l.PageHeader.Height = Millimetres(50.8);
  TChartModel chart;
  chart.Title = "Club Attendance*";
  chart.Foot = "Weeks";
  chart.LeftAxisTitle = "Present";
  chart.View3D = true;
  for (const char* title : {"Clubbers", "Leaders"}) {
    TChartSeriesModel s;
    s.Title = title;
    s.Color = std::string(title) == "Clubbers" ? clBlue : clRed;
    // Clubbers run from 12 to 26 and Leaders from 2 to 16, so the two series differ at every week.
    for (int week = 1; week <= 8; ++week) s.Points.push_back({std::to_string(week), week * 2.0 + (title[0] == 'C' ? 10 : 0)});
    chart.Series.push_back(s);
  }
  l.PageHeader.Add(MakeReportChart("Chart", 0, 0, Inches(8), Millimetres(50.8), chart));
  const std::string pdf = Pdf(RunReport(l), dir, "chart.pdf");
  const std::string text = CommandOutput("pdftotext -raw '" + pdf + "' -");
  for (const char* t : {"Club Attendance*", "Clubbers", "Leaders", "Weeks"}) {
    EXPECT_NE(text.find(t), std::string::npos) << t << "\n" << text;
  }
  const std::string bbox = CommandOutput("pdftotext -bbox '" + pdf + "' -");
  for (int week = 1; week <= 8; ++week) {
    // The closing tag makes the number a whole word; a plain search for "1" would also be met by
    // "12" or by a coordinate.
    EXPECT_NE(bbox.find(">" + std::to_string(week) + "</word>"), std::string::npos) << "week " << week;
  }
}

TEST(ReportPdf, PrintToFileThroughTheQtDevicesWritesThePdf) {
  QtApp();
  TempDir dir;
  auto ds = Names({"Ann", "Bob"});
  const TPageModel m = RunReport(Labels(ds.get()));
  qt::TQtReportDevices devices;
  TPrintJob job;
  job.ToFile = true;
  job.FileName = dir.File("out.pdf");
  devices.Print(m, job);
  EXPECT_NE(CommandOutput("pdftotext '" + job.FileName + "' -").find("Bob"), std::string::npos);
  // The folder does not exist, so the file cannot be opened, and the failure must reach the caller
  // as an Exception.
  job.FileName = dir.File("missing/folder/out.pdf");
  EXPECT_THROW(devices.Print(m, job), Exception);
}

}  // namespace
}  // namespace kstest
