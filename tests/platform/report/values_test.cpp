// Page numbers, two passes, totals and formats.
#include <gtest/gtest.h>

#include "tests/platform/report/report_fixtures.h"

namespace kstest {
namespace {

using namespace ks;

// Households of members, one household group that may start new pages.
std::unique_ptr<TMemoryDataSet> Members(const std::vector<std::pair<std::string, int>>& households) {
  // The ID rises across all households, and each household's rows stay together, which the group
  // break depends on. {"Adams", 12} gives the names "Adams 1" to "Adams 12".
  std::vector<std::vector<Variant>> rows;
  int id = 0;
  for (const auto& [home, n] : households) {
    for (int i = 1; i <= n; ++i) {
      ++id;
      rows.push_back({Variant(int32_t(id)), Variant(home.c_str()), Variant((home + " " + std::to_string(i)).c_str())});
    }
  }
  return Table({{"ID", ftInteger}, {"Household", ftString, 20}, {"Name", ftString, 30}}, rows);
}

TReportLayout HouseholdPages(TDataSet* ds, TSystemValue footer) {
  TReportLayout l = Page();
  l.Pipeline = ds;
  l.PageFooter.Height = Inches(0.25);
  // Add returns a reference to the item held by the band, so setting the alignment afterwards
  // reaches the footer itself.
  TReportItem& f = l.PageFooter.Add(MakeSystemValue("Pages", 0, 0, Inches(8), Inches(0.2), footer));
  f.Alignment = TTextAlignment::Right;
  TReportGroup g;
  g.Name = "Household";
  g.BreakField = "Household";
  g.NewPage = true;
  // Starts a new page set at each household. Which numbers are printed still depends on the system
  // value passed in as footer.
  g.ResetPageNumbers = true;
  g.Header.Height = Inches(0.5);
  g.Header.Add(MakeDBText("Home", 0, 0, Inches(3), Inches(0.2), "Household"));
  // The group is copied into the layout, so its header has to be complete by this point.
  l.Groups.push_back(g);
  l.Detail.Height = Inches(1);
  l.Detail.Add(MakeDBText("Name", 0, 0, Inches(3), Inches(0.2), "Name"));
  return l;
}

std::vector<std::string> Footers(const TPageModel& m) {
  std::vector<std::string> out;
  for (const TPage& p : m.Pages) {
    for (const TPageItem& i : p.Items) {
      // rfind with position 0 can only match at the very start, so this keeps texts that begin
      // with "Page ".
      if (i.Kind == TPageItemKind::Text && i.Text.rfind("Page ", 0) == 0) out.push_back(i.Text);
    }
  }
  return out;
}

TEST(PageNumbers, PageNOfMPerHouseholdAndOverTheReport) {
  // The page has 11 - 1 in of margins - 0.25 in of footer = 9.75 in, and the group header takes
  // 0.5 in. Nine rows fit on Adams's first page and three go to the second, while Baker's three
  // rows need only one.
  auto ds = Members({{"Adams", 12}, {"Baker", 3}});  // 12 one-inch rows take two pages
  const TPageModel sets = RunReport(HouseholdPages(ds.get(), TSystemValue::PageSetDesc));
  EXPECT_EQ(Footers(sets), (std::vector<std::string>{"Page 1 of 2", "Page 2 of 2", "Page 1 of 1"}));
  // The third page is number 1 of the second set; page sets count from 1.
  EXPECT_EQ(sets.Pages[2].Number, 1);
  EXPECT_EQ(sets.Pages[2].PageSet, 2);
  size_t page = 0;
  FindText(sets, "Baker", &page);
  EXPECT_EQ(page, 3u);

  // The same layout still resets its numbers at each household, yet this value counts through the
  // whole report.
  const TPageModel whole = RunReport(HouseholdPages(ds.get(), TSystemValue::PageNoDesc));
  EXPECT_EQ(Footers(whole), (std::vector<std::string>{"Page 1 of 3", "Page 2 of 3", "Page 3 of 3"}));
  // Resolved texts keep their right alignment: they end at the box's right edge.
  const TPageItem* f = FindText(whole, "Page 1 of 3");
  // The 8 in box starts at the 0.25 in left margin, so its right edge is at 8.25 in.
  EXPECT_EQ(f->Box.Right, Inches(8.25));
  // The box is as wide as the final text. The total is known only after the last page, so the
  // width has to be measured once it has been filled in.
  EXPECT_EQ(f->Box.Width(), TextWidthUnits(f->Font, "Page 1 of 3"));
}

TEST(PageNumbers, TwoPassesRunTheHandlersTwiceAndSideEffectsOnlyInTheLast) {
  auto ds = Members({{"Adams", 3}});
  TReportLayout l = HouseholdPages(ds.get(), TSystemValue::PageNoDesc);
  l.TwoPass = true;
  std::vector<int> passes;
  std::vector<int> pageCounts;
  int written = 0;
  // Called for each row in each pass, so three rows give six calls. Work that must happen once per
  // row has to be guarded by LastPass, as the counter is.
  l.Detail.BeforePrint = [&](TReportBand&, TReportContext& ctx) {
    passes.push_back(ctx.Pass);
    pageCounts.push_back(ctx.PageCount);
    if (ctx.LastPass()) ++written;  // a scratch-table row
  };
  const TPageModel m = RunReport(l);
  EXPECT_EQ(passes, (std::vector<int>{1, 1, 1, 2, 2, 2}));
  EXPECT_EQ(pageCounts, (std::vector<int>{0, 0, 0, 1, 1, 1}));  // known in the second pass
  EXPECT_EQ(written, 3);
  EXPECT_EQ(m.Pages.size(), 1u);

  // With a single pass, that pass is also the last one, so the guarded work is still done. The
  // footer that prints the page total does not bring about a second pass by itself.
  l.TwoPass = false;
  passes.clear();
  written = 0;
  RunReport(l);
  EXPECT_EQ(passes, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(written, 3);
}

TEST(Totals, SumAndCountResetPerGroupAndTotalInTheSummaryWithFormats) {
  const TDateTime born = EncodeDate(2015, 3, 7);
  auto ds = Table({{"ID", ftInteger}, {"Club", ftString, 10}, {"Amount", ftFloat}, {"Paid", ftDate}},
                  {{Variant(int32_t(1)), Variant("Sparks"), Variant(12.5), Variant(born)},
                   {Variant(int32_t(2)), Variant("Sparks"), Variant(-1300.0), Variant(0.0)},
                   {Variant(int32_t(3)), Variant("Trek"), Variant(4.25), Variant(born)}});
  TReportLayout l = Page();
  l.Pipeline = ds.get();
  l.Detail.Height = Inches(0.2);
  l.Detail.Add(MakeDBText("Amount", 0, 0, Inches(1), Inches(0.2), "Amount")).DisplayFormat = "$0.00";
  TReportItem& paid = l.Detail.Add(MakeDBText("Paid", Inches(2), 0, Inches(1), Inches(0.2), "Paid"));
  paid.DisplayFormat = "m/d/yyyy";
  // A TDateTime of 0 is 30 December 1899, so an empty date would print as that day. The handler
  // gets the text already formatted, so the comparison depends on the display format set above.
  paid.OnGetText = [](TReportItem&, std::string& text, TReportContext&) {
    if (text == "12/30/1899") text = "";  // no date
  };
  TReportGroup g;
  g.Name = "Club";
  g.BreakField = "Club";
  g.Footer.Height = Inches(0.2);
  // Calc is left at its default, which sums the field; the count below has to set it.
  TReportItem sum = MakeDBText("ClubSum", 0, 0, Inches(1), Inches(0.2), "Amount");
  sum.Kind = TReportItemKind::DBCalc;
  sum.ResetGroup = "Club";
  // The part after the semicolon is for negative amounts and puts them in brackets. The comma asks
  // for thousands separators.
  sum.DisplayFormat = "$,0.00;($,0.00)";
  g.Footer.Add(sum);
  // Copying keeps the kind, field and reset group, so only what differs is set here.
  TReportItem count = sum;
  count.Name = "ClubCount";
  count.Calc = TCalcKind::Count;
  count.DisplayFormat = "";
  count.Left = Inches(2);
  g.Footer.Add(count);
  l.Groups.push_back(g);
  l.Summary.Height = Inches(0.2);
  TReportItem total = sum;
  total.Name = "Total";
  // With no reset group the total runs on through the whole report.
  total.ResetGroup = "";
  l.Summary.Add(total);
  TReportItem all = count;
  all.Name = "All";
  all.ResetGroup = "";
  l.Summary.Add(all);

  // The 0.25 in left margin plus the item positions of 0 and 2 in.
  const std::string left = UnitsText(Inches(0.25)), mid = UnitsText(Inches(2.25));
  // Bands are 0.2 in high, so the lines step down from 0.5 in. Sparks comes to 12.50 - 1300 =
  // -1287.50, and with Trek's 4.25 the report total is -1283.25. The plain "$0.00" format puts the
  // minus sign before the dollar sign and has no separators.
  EXPECT_EQ(Texts(RunReport(l)),
            "1 0.5000 " + left + " $12.50\n1 0.5000 " + mid + " 3/7/2015\n" +  //
                "1 0.7000 " + left + " -$1300.00\n" +                           // the zero date prints blank
                "1 0.9000 " + left + " ($1,287.50)\n1 0.9000 " + mid + " 2\n" + //
                "1 1.1000 " + left + " $4.25\n1 1.1000 " + mid + " 3/7/2015\n" + //
                "1 1.3000 " + left + " $4.25\n1 1.3000 " + mid + " 1\n" +       //
                "1 1.5000 " + left + " ($1,283.25)\n1 1.5000 " + mid + " 3\n");
}

}  // namespace
}  // namespace kstest

namespace kstest {
namespace {

using namespace ks;

TEST(SystemValues, PrintDateTimePageNumberAndCountAndAHyperlink) {
  // No Pipeline is set, and the detail band then prints once, so the link appears a single time.
  TReportLayout l = Page();
  l.Detail.Height = Inches(0.2);
  const TSystemValue values[] = {TSystemValue::PrintDate, TSystemValue::PrintTime, TSystemValue::PrintDateTime,
                                 TSystemValue::PageNumber, TSystemValue::PageCount};
  for (size_t i = 0; i < std::size(values); ++i) {
    // Items are 1.4 in wide and 1.5 in apart, so the five stand side by side without touching.
    l.PageFooter.Add(MakeSystemValue("V" + std::to_string(i), Inches(1.5 * static_cast<double>(i)), 0, Inches(1.4),
                                     Inches(0.2), values[i]));
  }
  l.PageFooter.Height = Inches(0.2);
  TReportItem link = MakeLabel("Web", 0, 0, Inches(3), Inches(0.2), "Church web site");
  link.Kind = TReportItemKind::Hyperlink;
  link.Url = "https://example.org/";
  l.Detail.Add(link);
  TReportRunOptions options;
  // A date and time are added as one number, the day plus a fraction of it. Passing it in keeps
  // the expected texts independent of the clock.
  options.PrintDateTime = EncodeDate(2026, 12, 16) + EncodeTime(19, 5, 0, 0);
  const TPageModel m = RunReport(l, options);
  std::vector<std::string> texts;
  for (const TPageItem& i : m.Pages[0].Items) {
    if (i.Kind == TPageItemKind::Text) texts.push_back(i.Text);
  }
  // The link comes first because the detail band is printed before the page footer. It counts as a
  // text item as well as giving the link entry checked below.
  EXPECT_EQ(texts, (std::vector<std::string>{"Church web site", "12/16/2026", "7:05 PM", "12/16/2026 7:05 PM", "1", "1"}));
  const std::string dump = m.Dump();
  // The link area is as wide as the text itself, not the 3 in box, and starts at the page's
  // margins.
  EXPECT_NE(dump.find("link 0.2500,0.5000 " + UnitsText(TextWidthUnits(link.Font, "Church web site")) + "x"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find(" https://example.org/\n"), std::string::npos) << dump;
}

}  // namespace
}  // namespace kstest
