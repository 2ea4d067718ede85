// The page engine over small layouts and in-memory datasets: one table of
// cases, each a layout, its data and what its pages must show.
#include <gtest/gtest.h>

#include <functional>

#include "tests/platform/data/memory_dataset.cpp"  // NOLINT: the data tests' helper dataset
#include "tests/platform/report/report_fixtures.h"

namespace kstest {
namespace {

using namespace ks;

// The field's name serves as both the item's name and its data field, so a band handler can look
// the item up with Find("Name"). The box is 2 by 0.2 in, with left and top measured from its band.
TReportItem Field(const std::string& field, double left = 0, double top = 0) {
  return MakeDBText(field, Inches(left), Inches(top), Inches(2), Inches(0.2), field);
}

// Names the rows from 1 to n after the prefix; zero gives an empty dataset. The caller keeps the
// returned pointer for as long as a layout's Pipeline refers to it, because the layouts take the
// raw pointer from get().
std::unique_ptr<TMemoryDataSet> Rows(int n, const std::string& prefix = "R") {
  std::vector<std::string> names;
  for (int i = 1; i <= n; ++i) names.push_back(prefix + std::to_string(i));
  return Names(names);
}

// Expected lines "page top left text" for a run of rows of one column.
std::string Column(int page, double top, double step, double left, int from, int to, const std::string& prefix = "R") {
  // The first row printed sits exactly at top whatever its number, so a run that continues on a
  // new page starts again there. Column(2, 0.5, 1, 0.25, 10, 10) gives the single line for R10 at
  // 0.5000.
  std::string out;
  for (int i = from; i <= to; ++i) {
    // Positions are counted in units of 1/10000 in. Each offset is worked out from the first row,
    // not added to the previous one, so rounding can't build up: with top 1.0 and step 1, the
    // third row is 1.0 + 2 = 3.0000 in.
    out += std::to_string(page) + " " + UnitsText(Inches(top) + static_cast<TUnits>((i - from) * step * 10000)) + " " +
           UnitsText(Inches(left)) + " " + prefix + std::to_string(i) + "\n";
  }
  return out;
}

// Rows of a team are adjacent, so a group on Team breaks once per team in the list. IDs run on
// across teams while the number in the name starts over: {"A", 2}, {"B", 3} gives IDs 1 to 5 and
// the names A1, A2, B1, B2, B3.
std::unique_ptr<TMemoryDataSet> Teams(const std::vector<std::pair<std::string, int>>& teams) {
  std::vector<std::vector<Variant>> rows;
  int id = 0;
  for (const auto& [team, n] : teams) {
    for (int i = 1; i <= n; ++i) {
      ++id;
      rows.push_back({Variant(int32_t(id)), Variant(team.c_str()), Variant((team + std::to_string(i)).c_str())});
    }
  }
  return Table({{"ID", ftInteger}, {"Team", ftString, 20}, {"Name", ftString, 20}}, rows);
}

// A team of n rows takes 0.5 + n inches. The page body is 10 in high, so a header and nine rows
// (9.5 in) fit on a page and a tenth row does not; the page breaks expected by the cases below
// follow from this sum.
TReportLayout TeamLayout(TMemoryDataSet* ds, bool keepTogether) {
  TReportLayout l = Page();
  l.Pipeline = ds;
  l.Detail.Height = Inches(1);
  l.Detail.Add(Field("Name"));
  TReportGroup g;
  g.Name = "Team";
  g.BreakField = "Team";
  g.KeepTogether = keepTogether;
  g.Header.Height = Inches(0.5);
  g.Header.Add(Field("Team"));
  // The list gets a copy of the group, so every setting has to be made before this line or later
  // through l.Groups.
  l.Groups.push_back(g);
  return l;
}

// The name describes the expected behaviour and also supplies the test's name. The function must
// return void, because a failing ASSERT macro leaves it with a bare return.
struct Case {
  const char* name;
  std::function<void()> run;
};

// Each case builds its own data and layout, so none depends on another having run. The position in
// the table becomes part of the test's name, so inserting a case in the middle renumbers those
// after it.
const Case kCases[] = {
    {"ten 1-inch rows fill a column between 0.5-inch margins; the eleventh tops the next column",
     [] {
       // Ten rows of 1 in use up the 10-in body exactly. The eleventh goes to the second column, 4
       // in right of the first (0.25 + 4 = 4.25), and the page count stays at one.
       auto ds = Rows(11);
       TReportLayout l = Page();
       l.Pipeline = ds.get();
       l.Columns = 2;
       l.ColumnWidth = Inches(4);
       l.Detail.Height = Inches(1);
       l.Detail.Add(Field("Name"));
       const TPageModel m = RunReport(l);
       ASSERT_EQ(m.Pages.size(), 1u);
       EXPECT_EQ(Texts(m), Column(1, 0.5, 1, 0.25, 1, 10) + Column(1, 0.5, 1, 4.25, 11, 11));
     }},
    {"a row 0.0001 in too tall for the space left moves to the next page",
     [] {
       // Nine rows take 9.0009 in and leave 0.9991 in, less than the 1.0001 in the tenth needs.
       // Compared with the case above, this shows that an exact fit is accepted and a tiny excess
       // is not rounded away.
       auto ds = Rows(10);
       TReportLayout l = Page();
       l.Pipeline = ds.get();
       l.Detail.Height = Inches(1.0001);
       l.Detail.Add(Field("Name"));
       const TPageModel m = RunReport(l);
       ASSERT_EQ(m.Pages.size(), 2u);
       EXPECT_EQ(Texts(m), Column(1, 0.5, 1.0001, 0.25, 1, 9) + Column(2, 0.5, 1, 0.25, 10, 10));
     }},
    {"a group header that would be orphaned moves with its first detail",
     [] {
       // Team A takes 0.5 + 9 = 9.5 in, which leaves exactly the 0.5 in of B's header. The header
       // alone would fit, but with no room for B1 under it both must move to page 2.
       auto ds = Teams({{"A", 9}, {"B", 1}});
       const TPageModel m = RunReport(TeamLayout(ds.get(), false));
       ASSERT_EQ(m.Pages.size(), 2u);
       EXPECT_EQ(Texts(m), "1 0.5000 0.2500 A\n" + Column(1, 1.0, 1, 0.25, 1, 9, "A") + "2 0.5000 0.2500 B\n" +
                               Column(2, 1.0, 1, 0.25, 1, 1, "B"));
     }},
    {"a kept-together group taller than a page starts a fresh page and breaks there",
     [] {
       // A uses 2.5 in, and B's 0.5 + 12 = 12.5 in fits neither in the remaining 7.5 in nor on a
       // full page. B therefore moves once, puts its header and nine rows on page 2, and continues
       // at the top of page 3 without a header, since ReprintHeader is not set.
       auto ds = Teams({{"A", 2}, {"B", 12}});
       const TPageModel m = RunReport(TeamLayout(ds.get(), true));
       ASSERT_EQ(m.Pages.size(), 3u);  // no empty page anywhere
       EXPECT_EQ(Texts(m), "1 0.5000 0.2500 A\n" + Column(1, 1.0, 1, 0.25, 1, 2, "A") + "2 0.5000 0.2500 B\n" +
                               Column(2, 1.0, 1, 0.25, 1, 9, "B") + Column(3, 0.5, 1, 0.25, 10, 12, "B"));
     }},
    {"a kept-together group that fits where it starts stays there",
     [] {
       // A ends at 0.5 + 2.5 = 3.0 in. B needs 3.5 in and 7.5 in are left, so keeping it together
       // must not cause a page break.
       auto ds = Teams({{"A", 2}, {"B", 3}});
       const TPageModel m = RunReport(TeamLayout(ds.get(), true));
       EXPECT_EQ(Texts(m), "1 0.5000 0.2500 A\n" + Column(1, 1.0, 1, 0.25, 1, 2, "A") + "1 3.0000 0.2500 B\n" +
                               Column(1, 3.5, 1, 0.25, 1, 3, "B"));
     }},
    {"an empty pipeline prints title, header and footer, and a sub-report's no-data text",
     [] {
       // The expected tops stack up from the margin: header at 0.5, title below it at 0.8, the
       // sub-report 0.25 in into the title at 1.05. The footer stands at the bottom of the body,
       // 10.5 - 0.3 = 10.2, and no detail line appears.
       auto ds = Rows(0);
       auto none = Rows(0);
       TReportLayout l = Page();
       l.Pipeline = ds.get();
       l.PageHeader.Height = Inches(0.3);
       l.PageHeader.Add(MakeLabel("H", 0, 0, Inches(2), Inches(0.2), "Header"));
       l.PageFooter.Height = Inches(0.3);
       l.PageFooter.Add(MakeLabel("F", 0, 0, Inches(2), Inches(0.2), "Footer"));
       l.Title.Height = Inches(0.5);
       l.Title.Add(MakeLabel("T", 0, 0, Inches(2), Inches(0.2), "Title"));
       TReportLayout sub;
       sub.Pipeline = none.get();
       sub.NoDataText = "No rows.";
       sub.Detail.Height = Inches(0.2);
       sub.Detail.Add(Field("Name"));
       l.Title.Add(MakeSubReport("Sub", 0, Inches(0.25), Inches(3), sub));
       l.Detail.Height = Inches(0.2);
       l.Detail.Add(Field("Name"));
       const TPageModel m = RunReport(l);
       EXPECT_EQ(Texts(m),
                 "1 0.5000 0.2500 Header\n1 0.8000 0.2500 Title\n1 1.0500 0.2500 No rows.\n1 10.2000 0.2500 Footer\n");
     }},
    {"groups removed from one run's copy all print in the next run",
     [] {
       auto ds = Table({{"ID", ftInteger}, {"Club", ftString, 10}, {"Team", ftString, 10}, {"Name", ftString, 10}},
                       {{Variant(int32_t(1)), Variant("X"), Variant("T1"), Variant("Ann")},
                        {Variant(int32_t(2)), Variant("X"), Variant("T2"), Variant("Bob")}});
       TReportLayout l = Page();
       l.Pipeline = ds.get();
       l.Detail.Height = Inches(0.3);
       l.Detail.Add(Field("Name"));
       // The order of the list sets the nesting: Club is the outer group and Team the inner one.
       for (const char* f : {"Club", "Team"}) {
         TReportGroup g;
         g.Name = f;
         g.BreakField = f;
         g.Header.Height = Inches(0.3);
         g.Header.Add(Field(f));
         l.Groups.push_back(g);
       }
       // The handler captures this flag by reference, so the same layout object can be run with
       // and without the removal.
       bool removeTeam = true;
       // The group is removed through the handler's run argument, not through l. The second run
       // expects T1 and T2 again, which would fail if the removal reached the layout that the
       // caller holds.
       l.BeforePrint = [&](TReportLayout& run, TReportContext&) {
         if (removeTeam) run.RemoveGroup("Team");
       };
       EXPECT_EQ(Texts(RunReport(l)), "1 0.5000 0.2500 X\n1 0.8000 0.2500 Ann\n1 1.1000 0.2500 Bob\n");
       removeTeam = false;
       // Both rows share club X, so its header prints once, while each team change adds a 0.3-in
       // header. That moves Bob from 1.1 in the first run to 1.7 here.
       EXPECT_EQ(Texts(RunReport(l)), "1 0.5000 0.2500 X\n1 0.8000 0.2500 T1\n1 1.1000 0.2500 Ann\n"
                                      "1 1.4000 0.2500 T2\n1 1.7000 0.2500 Bob\n");
     }},
    {"a sub-report skips master records without detail records, or prints their line",
     [] {
       // Ann has two awards, Bob none and Cy one, so Bob is the record that the flag decides
       // about.
       auto people = Names({"Ann", "Bob", "Cy"});
       auto awards = Table({{"ID", ftInteger}, {"PersonID", ftInteger}, {"Award", ftString, 20}},
                           {{Variant(int32_t(1)), Variant(int32_t(1)), Variant("Book")},
                            {Variant(int32_t(2)), Variant(int32_t(1)), Variant("Pin")},
                            {Variant(int32_t(3)), Variant(int32_t(3)), Variant("Badge")}});
       TDataSource source(nullptr);
       source.SetDataSet(people.get());
       // The dataset is closed while its detail field and master link are set, and opened again
       // with them in place. From then on awards shows the records whose PersonID equals the ID of
       // the current person.
       awards->Close();
       awards->DetailFields = "PersonID";
       awards->SetMasterFields("ID");
       awards->SetMasterSource(&source);
       awards->Open();
       for (bool skip : {true, false}) {
         TReportLayout l = Page();
         l.Pipeline = people.get();
         l.Detail.Height = Inches(0.25);
         // Ann's two awards need 2 * 0.2 = 0.4 in, more than the band's 0.25. Growth makes the
         // next row start at 0.9 instead of 0.75.
         l.Detail.Grows = true;
         l.Detail.Add(Field("Name"));
         TReportLayout sub;
         sub.Pipeline = awards.get();
         sub.Detail.Height = Inches(0.2);
         sub.Detail.Add(Field("Award"));
         // Add returns a reference to the item held by the band, so a flag set through it reaches
         // the layout that is run.
         TReportItem& s = l.Detail.Add(MakeSubReport("Awards", Inches(2), 0, Inches(3), sub));
         s.SkipMasterWithoutDetail = skip;
         const std::string ann = "1 0.5000 0.2500 Ann\n1 0.5000 2.2500 Book\n1 0.7000 2.2500 Pin\n";
         // With the flag set Bob takes no space and Cy follows Ann directly at 0.9. Without it
         // Bob's line uses the designed 0.25 in and Cy starts at 1.15.
         if (skip) {
           EXPECT_EQ(Texts(RunReport(l)), ann + "1 0.9000 0.2500 Cy\n1 0.9000 2.2500 Badge\n");
         } else {
           EXPECT_EQ(Texts(RunReport(l)), ann + "1 0.9000 0.2500 Bob\n1 1.1500 0.2500 Cy\n1 1.1500 2.2500 Badge\n");
         }
       }
     }},
    {"a growing detail's shading shape grows with it",
     [] {
       // The first text has to wrap in the 1-in memo and the second stays on one line, which gives
       // one band that grows and one that does not.
       auto ds = Names({"one two three four five six seven eight", "short"});
       TReportLayout l = Page();
       l.Pipeline = ds.get();
       l.Detail.Height = Inches(0.25);
       l.Detail.Grows = true;
       TReportItem& shade = l.Detail.Add(MakeShape("Shade", 0, 0, Inches(8), Inches(0.25)));
       shade.StretchWithParent = true;
       shade.Brush.Color = clSilver;
       // A memo is made from the plain field item by changing its kind; the narrow width is what
       // forces the wrapping.
       TReportItem memo = Field("Name");
       memo.Kind = TReportItemKind::Memo;
       memo.Width = Inches(1);
       l.Detail.Add(memo);
       const TPageModel m = RunReport(l);
       std::vector<TRect> shapes;
       for (const TPageItem& i : m.Pages[0].Items) {
         if (i.Kind == TPageItemKind::Rectangle) shapes.push_back(i.Box);
       }
       ASSERT_EQ(shapes.size(), 2u);
       const TUnits lh = LineHeightUnits(memo.Font);
       const TPageItem* last = nullptr;
       int lines = 0;
       for (const TPageItem& i : m.Pages[0].Items) {
         // Text above the second shape's top belongs to the first row, so this counts the memo's
         // printed lines and remembers the lowest one.
         if (i.Kind == TPageItemKind::Text && i.Box.Top < shapes[1].Top) {
           last = &i;
           ++lines;
         }
       }
       // Three lines are enough to prove that the band had to grow, and they also guarantee that
       // last is not null before it is used below.
       ASSERT_GE(lines, 3);
       EXPECT_EQ(shapes[0].Height(), lines * lh);         // grew to the memo's lines
       EXPECT_EQ(last->Box.Bottom, shapes[0].Bottom);
       EXPECT_EQ(shapes[1].Top, shapes[0].Bottom);        // the next row starts below it
       EXPECT_EQ(shapes[1].Height(), Inches(0.25));       // one line stays at the band's height
     }},
    {"a sub-report placed by its band's before-generate handler at least 0.8125 in below the band's top",
     [] {
       // Smith has no contacts and Jones has two, so the Members sub-report is placed once without
       // a shift from Contacts and once with it.
       auto homes = Names({"Smith", "Jones"});
       auto contacts = Table({{"ID", ftInteger}, {"HomeID", ftInteger}, {"Contact", ftString, 20}},
                             {{Variant(int32_t(1)), Variant(int32_t(2)), Variant("555-0101")},
                              {Variant(int32_t(2)), Variant(int32_t(2)), Variant("555-0102")}});
       auto members = Table({{"ID", ftInteger}, {"HomeID", ftInteger}, {"Member", ftString, 20}},
                            {{Variant(int32_t(1)), Variant(int32_t(1)), Variant("Amy Smith")},
                             {Variant(int32_t(2)), Variant(int32_t(2)), Variant("Ben Jones")}});
       TDataSource source(nullptr);
       source.SetDataSet(homes.get());
       for (TMemoryDataSet* d : {contacts.get(), members.get()}) {
         d->Close();
         d->DetailFields = "HomeID";
         d->SetMasterFields("ID");
         d->SetMasterSource(&source);
         d->Open();
       }
       TReportLayout l = Page();
       l.Pipeline = homes.get();
       TReportGroup g;
       g.Name = "Household";
       // ID differs for every home, so each record starts a new group and prints its own header
       // band, which carries the whole content of this report.
       g.BreakField = "ID";
       g.Header.Height = Inches(0.5);
       g.Header.Grows = true;
       g.Header.Add(Field("Name"));
       TReportLayout c;
       c.Pipeline = contacts.get();
       c.Detail.Height = Inches(0.2);
       c.Detail.Add(Field("Contact"));
       g.Header.Add(MakeSubReport("Contacts", Inches(3), Inches(0.2), Inches(2), c));
       TReportLayout mem;
       mem.Pipeline = members.get();
       mem.Detail.Height = Inches(0.2);
       mem.Detail.Add(Field("Member"));
       TReportItem& ms = g.Header.Add(MakeSubReport("Members", 0, Inches(0.4), Inches(3), mem));
       // Members moves down by as much as Contacts grows: by nothing for Smith, by 2 * 0.2 = 0.4
       // in for Jones.
       ms.ShiftRelativeTo = "Contacts";
       // The handler raises the designed 0.4 in to the minimum of 0.8125 before the shift is
       // added. Jones's band starts at 1.5125, so his member line lands at 1.5125 + 0.8125 + 0.4 =
       // 2.7250. Applying the minimum after the shift would give 2.3250 instead.
       g.Header.BeforeGenerate = [](TReportBand& band, TReportContext&) {
         TReportItem* s = band.Find("Members");
         s->Top = std::max(s->Top, Inches(0.8125));
       };
       l.Groups.push_back(g);
       EXPECT_EQ(Texts(RunReport(l)),
                 "1 0.5000 0.2500 Smith\n1 1.3125 0.2500 Amy Smith\n"
                 "1 1.5125 0.2500 Jones\n1 1.7125 3.2500 555-0101\n1 1.9125 3.2500 555-0102\n"
                 "1 2.7250 0.2500 Ben Jones\n");
     }},
    {"a label turned 90 degrees reads upwards from its box's bottom",
     [] {
       // With no pipeline set, the detail band still prints once, which is enough for a single
       // label.
       TReportLayout l = Page();
       l.Detail.Height = Inches(1);
       TReportItem& t = l.Detail.Add(MakeLabel("Week", Inches(1), 0, Inches(0.2), Inches(1), "Week 12"));
       t.Angle = 90;
       const TPageModel m = RunReport(l);
       const TPageItem* w = FindText(m, "Week 12");
       ASSERT_NE(w, nullptr);
       EXPECT_EQ(w->Angle, 90);
       // The label's left edge is 0.25 + 1 = 1.25 in and its bottom is 0.5 + 1 = 1.5 in. The
       // printed box fits the text, not the designed box, with the sides swapped: its width is the
       // line height and its height the text's length.
       EXPECT_EQ(w->Box.Left, Inches(1.25));
       EXPECT_EQ(w->Box.Bottom, Inches(1.5));
       EXPECT_EQ(w->Box.Width(), LineHeightUnits(t.Font));
       EXPECT_EQ(w->Box.Height(), TextWidthUnits(t.Font, "Week 12"));
       EXPECT_NE(m.Dump().find("\"Week 12\" Arial 10 #000000 rot90"), std::string::npos) << m.Dump();
     }},
    {"a font, visibility or colour changed in one band instance is not seen in the next one or the next run",
     [] {
       auto ds = Names({"Ann", "Bob"});
       TReportLayout l = Page();
       l.Pipeline = ds.get();
       l.Detail.Height = Inches(0.3);
       l.Detail.Add(MakeShape("Shade", 0, 0, Inches(8), Inches(0.3)));
       l.Detail.Add(Field("Name"));
       // The counter is not reset between the runs, so the handler changes just the first band of
       // the first run. Bob's band and the whole second run must then show the designed look.
       int instances = 0;
       l.Detail.BeforePrint = [&](TReportBand& band, TReportContext&) {
         if (instances++ != 0) return;
         band.Find("Name")->Font.Style = fsBold;
         band.Find("Name")->Font.Color = clRed;
         band.Find("Shade")->Visible = false;
       };
       const TPageModel first = RunReport(l);
       const TPageModel second = RunReport(l);
       const std::string d1 = first.Dump(), d2 = second.Dump();
       // clRed appears as #0000FF because the colour value holds red in its lowest byte and is
       // dumped as it stands.
       EXPECT_NE(d1.find("\"Ann\" Arial 10 bold #0000FF"), std::string::npos) << d1;
       EXPECT_NE(d1.find("\"Bob\" Arial 10 #000000"), std::string::npos) << d1;
       // The missing rectangle at 0.5 is Ann's hidden shade; Bob's at 0.8 shows that hiding it did
       // not carry over. The second run must have the one at 0.5 back.
       EXPECT_EQ(d1.find("rect 0.2500,0.5000"), std::string::npos) << d1;
       EXPECT_NE(d1.find("rect 0.2500,0.8000"), std::string::npos) << d1;
       EXPECT_NE(d2.find("\"Ann\" Arial 10 #000000"), std::string::npos) << d2;
       EXPECT_NE(d2.find("rect 0.2500,0.5000"), std::string::npos) << d2;
     }},
    {"a group header reprints on the pages its group continues on",
     [] {
       auto ds = Teams({{"A", 12}});
       TReportLayout l = TeamLayout(ds.get(), false);
       // Twelve rows need 12.5 in, so the group breaks after A9. The repeated header takes the top
       // 0.5 in of page 2 and pushes A10 down to 1.0.
       l.Groups[0].ReprintHeader = true;
       const TPageModel m = RunReport(l);
       ASSERT_EQ(m.Pages.size(), 2u);
       EXPECT_EQ(Texts(m), "1 0.5000 0.2500 A\n" + Column(1, 1.0, 1, 0.25, 1, 9, "A") + "2 0.5000 0.2500 A\n" +
                               Column(2, 1.0, 1, 0.25, 10, 12, "A"));
     }},
    {"a band taller than a page breaks between its lines, but never inside a region kept together",
     [] {
       std::string notes;
       // The line break goes before each line except the first, so the memo has exactly 62 lines
       // and no empty one at the end.
       for (int i = 1; i <= 62; ++i) notes += (i > 1 ? "\n" : "") + std::string("line");
       // The line count matters: the memo must end on page 1 with room for one 0.2-in label but
       // not for the whole 0.6-in region. Changing the count or the font can remove the difference
       // between the two settings.
       for (bool keep : {true, false}) {
         TReportLayout l = Page();
         l.Detail.Grows = true;
         TReportItem memo = MakeLabel("Notes", 0, 0, Inches(2), Inches(0.2), notes);
         memo.Kind = TReportItemKind::Memo;
         l.Detail.Add(memo);
         TReportItem region;
         region.Kind = TReportItemKind::Region;
         region.Name = "Region";
         region.Height = Inches(0.6);
         region.KeepTogether = keep;
         // The memo's growth pushes the region down, so it starts right after the last line, at
         // 0.5 in plus 62 line heights, if it stays on page 1.
         region.ShiftRelativeTo = "Notes";
         region.Top = Inches(0.2);  // right below the memo, which is 0.2 in high as designed
         for (int i = 0; i < 3; ++i) region.Children.push_back(MakeLabel("L" + std::to_string(i), Inches(1), Inches(0.2 * i), Inches(1), Inches(0.2), "Kept " + std::to_string(i)));
         l.Detail.Add(region);
         const TPageModel m = RunReport(l);
         ASSERT_EQ(m.Pages.size(), 2u);
         size_t page = 0;
         const TUnits lh = LineHeightUnits(memo.Font);
         // FindText also reports the page it found the text on, counted from 1. Kept together, the
         // region starts at the top of page 2; otherwise its first label stays below the memo and
         // the last one still goes over to page 2.
         FindText(m, "Kept 0", &page);
         EXPECT_EQ(page, keep ? 2u : 1u);
         EXPECT_EQ(FindText(m, "Kept 0")->Box.Top, keep ? Inches(0.5) : Inches(0.5) + 62 * lh);
         FindText(m, "Kept 2", &page);
         EXPECT_EQ(page, 2u);
       }
     }},
    {"check boxes follow Yes/No and 1/0 fields, or the code",
     [] {
       // The last row's flag is null, which has to print as an unchecked box.
       auto ds = Table({{"ID", ftInteger}, {"Flag", ftString, 3}},
                       {{Variant(int32_t(1)), Variant("Yes")}, {Variant(int32_t(2)), Variant("No")},
                        {Variant(int32_t(3)), Variant("1")}, {Variant(int32_t(4)), Variant("0")}, {Variant(int32_t(5)), Variant()}});
       TReportLayout l = Page();
       l.Pipeline = ds.get();
       l.Detail.Height = Inches(0.2);
       TReportItem box = MakeDBText("Box", 0, 0, Inches(0.15), Inches(0.15), "Flag");
       box.Kind = TReportItemKind::CheckBox;
       l.Detail.Add(box);
       // The copy has its data field emptied, so its state comes from the handler below and not
       // from Flag.
       TReportItem coded = box;
       coded.Name = "Coded";
       coded.DataField = "";
       coded.Left = Inches(1);
       l.Detail.Add(coded);
       l.Detail.BeforePrint = [](TReportBand& band, TReportContext& ctx) {
         // The state is assigned for every row, true for ID 2 and false for the others, so no row
         // depends on what the previous one left.
         band.Find("Coded")->Checked = ctx.Pipeline->FieldByName("ID")->AsInteger() == 2;
       };
       std::string checks;
       const TPageModel m = RunReport(l);
       for (const TPageItem& i : m.Pages[0].Items) checks += i.Checked ? '1' : '0';
       // Each pair is one row, the field's box first and the coded one second, in the order they
       // were added. The second row, for example, is "01": Flag is No, but the code checks ID 2.
       // The adjacent literals join into one string of ten characters.
       EXPECT_EQ(checks, "10" "01" "10" "00" "00");
     }},
    {"a sub-report in two columns at explicit offsets from its own left edge",
     [] {
       auto ds = Rows(5);
       TReportLayout sub;
       sub.Pipeline = ds.get();
       sub.Columns = 2;
       // The offsets count from the sub-report's left edge, at 0.25 + 0.5 = 0.75 in. 106.68 mm is
       // 4.2 in, so the second column starts at 4.95.
       sub.ColumnPositions = {0, Millimetres(106.68)};
       sub.Detail.Height = Inches(3);
       sub.Detail.Add(Field("Name"));
       TReportLayout l = Page();
       // The title is designed just 0.1 in high and has to grow to hold the 3-in rows of the
       // sub-report.
       l.Title.Grows = true;
       l.Title.Height = Inches(0.1);
       l.Title.Add(MakeSubReport("Two", Inches(0.5), 0, Inches(8), sub));
       // Three rows fill the first column of the 10-in page body, then across.
       EXPECT_EQ(Texts(RunReport(l)), Column(1, 0.5, 3, 0.75, 1, 3) + Column(1, 0.5, 3, 4.95, 4, 5));
     }},
};

// An empty fixture is enough: the parameter carries the whole test, and there is no state to set
// up or share.
class PageEngine : public ::testing::TestWithParam<Case> {};

TEST_P(PageEngine, LaysOutThePages) { GetParam().run(); }

// Test names may hold only letters, digits and underscores and must be unique, so other characters
// become underscores and the index goes in front. The index keeps names distinct even when the cut
// at 40 characters makes two texts equal; the first case becomes
// "0_ten_1_inch_rows_fill_a_column_between_".
INSTANTIATE_TEST_SUITE_P(Cases, PageEngine, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n = std::to_string(info.index) + "_";
  // The cast is needed because isalnum is undefined for negative values, which a plain char can
  // have.
  for (const char* c = info.param.name; *c != 0 && n.size() < 40; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return n;
});

}  // namespace
}  // namespace kstest
