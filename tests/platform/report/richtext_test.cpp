// The rich-text subset reader and rich text on a page.
#include <gtest/gtest.h>

#include "platform/report/richtext.h"
#include "tests/platform/report/report_fixtures.h"

namespace kstest {
namespace {

using namespace ks;

using P = TRichParagraph;
using R = TRichRun;

// Runs written without a style or size expect the defaults. The \fs number is in half points, so
// \fs20 gives size 10 and \fs30 gives 15. One space after a control word belongs to the word, so
// of the two after \b0 only the second is text. A closing \par ends its paragraph without adding
// an empty one.
TEST(RichText, ReadsTheSubsetAndSkipsTheRest) {
  const struct {
    const char* name;
    std::string text;
    std::vector<P> expected;
  } cases[] = {
      {"plain text: lines are paragraphs", "First line\r\nSecond\nThird", {P{{R{"First line"}}}, P{{R{"Second"}}}, P{{R{"Third"}}}}},
      {"plain text: an empty line stays", "A\r\n\r\nB", {P{{R{"A"}}}, P{}, P{{R{"B"}}}}},
      {"styles and sizes",
       "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Plain \\b bold\\b0  \\i it\\i0  \\ul u\\ulnone  \\fs28 big\\par}",
       {P{{R{"Plain ", 0, 10}, R{"bold", fsBold, 10}, R{" ", 0, 10}, R{"it", fsItalic, 10}, R{" ", 0, 10},
           R{"u", fsUnderline, 10}, R{" ", 0, 10}, R{"big", 0, 14}}}}},
      {"groups restore the style", "{\\rtf1 a{\\b b}c}", {P{{R{"a"}, R{"b", fsBold}, R{"c"}}}}},
      {"paragraphs and line breaks", "{\\rtf1 one\\par two\\line three\\par}", {P{{R{"one"}}}, P{{R{"two"}, R{"\n"}, R{"three"}}}}},
      {"escapes and hex characters", "{\\rtf1 \\{x\\} \\\\ caf\\'e9\\~ok\\tab end}", {P{{R{"{x} \\ caf\xe9 ok end"}}}}},
      {"destinations and unknown words are skipped",
       "{\\rtf1{\\colortbl;\\red0\\green0\\blue0;}{\\*\\generator Writer;}{\\info{\\title T}}\\pard\\sa200 Text\\par}",
       {P{{R{"Text"}}}}},
      {"plain resets", "{\\rtf1\\b\\fs30 A\\plain B}", {P{{R{"A", fsBold, 15}, R{"B"}}}}},
      {"unbalanced and truncated input ends quietly", "{\\rtf1 x}}}{\\b y\\", {P{{R{"x"}, R{"y", fsBold}}}}},
      {"a hex escape cut short", "{\\rtf1 a\\'", {P{{R{"a"}}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseRichText(c.text), c.expected) << c.name;
}

// Ten thousand groups are far more than real text has, and a reader that recursed without a limit
// could exhaust the stack. After the matching closing braces the reader must still pick up the
// text that follows, so the last run is " y".
TEST(RichText, DeepNestingIsCutOffWithoutFailing) {
  std::string deep = "{\\rtf1 ";
  for (int i = 0; i < 10000; ++i) deep += "{\\b ";
  deep += "x";
  for (int i = 0; i < 10000; ++i) deep += "}";
  deep += " y}";
  const auto p = ParseRichText(deep);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].Runs.back().Text, " y");
}

TEST(RichText, PrintsParagraphsWithTheirStylesOnOneBaseline) {
  TReportLayout l = Page();
  l.Detail.Height = Inches(0.2);
  // The band is only one line high at first, so without this it could not show both paragraphs.
  l.Detail.Grows = true;
  TReportItem rich = MakeLabel("Report_Text", 0, 0, Inches(6), Inches(0.2), "{\\rtf1 Dear {\\b parents}\\par\\fs32 Welcome}");
  rich.Kind = TReportItemKind::RichText;
  l.Detail.Add(rich);
  l.Summary.Height = Inches(0.2);
  // The summary follows the detail band, so the top of this label shows how far the band grew.
  l.Summary.Add(MakeLabel("After", 0, 0, Inches(1), Inches(0.2), "After"));
  const TPageModel m = RunReport(l);
  const TPageItem* dear = FindText(m, "Dear ");
  const TPageItem* parents = FindText(m, "parents");
  const TPageItem* welcome = FindText(m, "Welcome");
  ASSERT_TRUE(dear && parents && welcome) << m.Dump();
  EXPECT_TRUE(parents->Font.Bold());
  // The bold run starts exactly where the plain one ends, with the space belonging to the first
  // run.
  EXPECT_EQ(parents->Box.Left, dear->Box.Right);
  EXPECT_EQ(parents->Box.Top, dear->Box.Top);
  EXPECT_EQ(welcome->Font.Size, 16);
  // The first paragraph sets no size of its own, so its height is one line of the item's font. The
  // 16 point size, from \fs32, belongs to the second line only.
  EXPECT_EQ(welcome->Box.Top, dear->Box.Top + LineHeightUnits(rich.Font));
  // The band grew to both lines.
  EXPECT_EQ(FindText(m, "After")->Box.Top, welcome->Box.Bottom);
}

}  // namespace
}  // namespace kstest
