// Name tags: the simple tags' positions, copies and elements, the colour
// block, the last-name fitting and the points; the selection by criteria,
// by name and by attendance, the captions and the years-of-service box.
#include <gtest/gtest.h>

#include <set>

#include "app/reports/name_tags_report.h"
#include "platform/report/engine.h"
#include "platform/report/preview.h"
#include "platform/runtime/datetime.h"
#include "platform/ui/pictures.h"
#include "tests/app/reports/printed_lines.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

class NameTagsTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    Exec("delete from Report_Mod where ReportID = 170");
    // Only the test's own members.
    Exec("delete from Role");
    Exec("delete from Person");
  }
  // A member with a primary role of the year; his preferred name is aFirst.
  void Kid(int32_t aID, const std::string& aFirst, const std::string& aLast, const std::string& aColor = "Red",
           const std::string& aType = "Clubber") {
    Member(aID, aFirst, "Sparks", aType);
    const std::string id = std::to_string(aID);
    Exec("update Person set Last_Name = '" + aLast + "', Filing_Name = '" + aLast + ", " + aFirst +
         "', Code = 'NT', Allergies = 'Peanuts' where Person_ID = " + id);
    Exec("update Role set Team_Color = '" + aColor + "', Team_Name = 'Lions' where Person_ID = " + id);
  }
  TReportNameTags* Open() {
    auto* w = MakeForm<TReportNameTags>(Application, "Clubber", std::vector<std::string>{});
    w->Show();
    return w;
  }
  void Close(TReportNameTags* w) {
    ui().Click(w->btnClose);
    ui().Pump();
  }
  // Printed as the Print button does, through the print dialog.
  void Print(TReportNameTags* w) {
    devices_->Jobs.clear();
    ui().ExpectModal<TFormReportPrintDialog>([&](TFormReportPrintDialog& dlg, TUiDriver& d) { d.Click(dlg.btnOK); });
    ui().Click(w->btnPrint);
  }
  TPageModel Run(TReportNameTags* w) {
    w->PrepareReport();
    return RunReport(w->GetReportToPrint(), TReportRunOptions{});
  }
  static std::vector<const TPageItem*> Texts(const TPage& aPage, const std::string& aText) {
    std::vector<const TPageItem*> found;
    for (const TPageItem& i : aPage.Items)
      if (i.Kind == TPageItemKind::Text && i.Text == aText) found.push_back(&i);
    return found;
  }
  static std::vector<const TPageItem*> Blocks(const TPage& aPage) {
    std::vector<const TPageItem*> found;
    for (const TPageItem& i : aPage.Items)
      if (i.Kind == TPageItemKind::Rectangle) found.push_back(&i);
    return found;
  }
};

TEST_F(NameTagsTest, SkippedPositionsAndCopiesFillDownTheColumns) {
  Kid(7001, "Amy", "Adams");
  Kid(7002, "Ben", "Baker");
  TReportNameTags* w = Open();
  EXPECT_EQ(w->Caption(), "Report:  Name Tags");
  ui().Retype(w->cxSpinEditSkip, "3");
  ui().Retype(w->cxSpinEditCopies, "3");
  const TPageModel m = Run(w);
  ASSERT_EQ(m.Pages.size(), 1u);
  EXPECT_EQ(m.PaperBin, "Manual Feed (Tray 1)");
  const std::vector<const TPageItem*> amy = Texts(m.Pages[0], "Amy"), ben = Texts(m.Pages[0], "Ben");
  ASSERT_EQ(amy.size(), 3u);
  ASSERT_EQ(ben.size(), 3u);
  // Rows 4 to 6 for Amy, 7 to 9 for Ben, all in the first column.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(amy[static_cast<size_t>(i)]->Box.Top, Inches(0.5 + 3 + i + 0.094)) << i;
    EXPECT_EQ(ben[static_cast<size_t>(i)]->Box.Top, Inches(0.5 + 6 + i + 0.094)) << i;
    // Centred in the first column's name box.
    const TRect& b = amy[static_cast<size_t>(i)]->Box;
    EXPECT_NEAR(b.Left + (b.Right - b.Left) / 2, Millimetres(6.35) + Inches(0.604 + 1.854 / 2), 2);
  }
  // Blank positions carry no colour block and no logo.
  ui().Check(w->cxCheckBoxColorPrinter, true);
  const TPageModel coloured = Run(w);
  EXPECT_EQ(Blocks(coloured.Pages[0]).size(), 6u);
  for (const TPageItem* b : Blocks(coloured.Pages[0])) EXPECT_GE(b->Box.Top, Inches(3.5));
  Close(w);
}

TEST_F(NameTagsTest, EachElementShowsExactlyWhenItsBoxIsChecked) {
  Kid(7101, "Amy", "Adams", "Yellow");
  Exec("update Household set External_ID = 'X-17' where Household_ID = 9001");
  Sessions(7101, "Sparks");
  Exec("update Person_Session set Points = 120, Points_Spent = 20 where Person_ID = 7101 and Week_Number = 1");
  TReportNameTags* w = Open();
  ui().Check(w->cxCheckBoxIncludeExternalHHID, true);
  struct Element {
    TCheckBox* Box;
    const char* Text;
    double Left, Top;  // Left: of the left-aligned texts
  } elements[] = {{w->cxCheckBoxIncludeLastName, "Adams", -1, 0.375},
                  {w->cxCheckBoxIncludeTeamColor, "Yellow", -1, 0.594},
                  {w->cxCheckBoxIncludeTeamName, "Lions", 0.083, 0.813},
                  {w->cxCheckBoxIncludeExternalHHID, "X-17", -1, 0.625},
                  {w->cxCheckBoxIncludeCode, "NT", 0.615, 0.625},
                  {w->cxCheckBoxIncludeAllergies, "Allergic to: Peanuts", 0.781, 0.813},
                  {w->cxCheckBoxIncludePoints, "100", -1, 0.625}};
  const TPageModel all = Run(w);
  for (const Element& e : elements) {
    const std::vector<const TPageItem*> found = Texts(all.Pages[0], e.Text);
    ASSERT_EQ(found.size(), 1u) << e.Text;
    EXPECT_EQ(found[0]->Box.Top, Inches(0.5 + e.Top)) << e.Text;
    if (e.Left >= 0) EXPECT_EQ(found[0]->Box.Left, Millimetres(6.35) + Inches(e.Left)) << e.Text;
  }
  for (const Element& e : elements) {
    ui().Check(e.Box, false);
    EXPECT_TRUE(Texts(Run(w).Pages[0], e.Text).empty()) << e.Text;
    ui().Check(e.Box, true);
  }
  Close(w);
}

TEST_F(NameTagsTest, TheBorderOutlinesEachTagAndTheExternalIdEndsAtItsRightEdge) {
  Kid(7151, "Amy", "Adams");
  Exec("update Household set External_ID = 'X-17' where Household_ID = 9001");
  Household = 9002;
  Exec("insert into Household (Household_ID, Filing_Name, External_ID) values (9002, 'Baker', 'LONG-ID-42')");
  Kid(7152, "Ben", "Baker");
  TReportNameTags* w = Open();
  ui().Check(w->cxCheckBoxIncludeExternalHHID, true);
  // A short and a long ID both end at the box's right edge, 2.427 in.
  const TPageModel ids = Run(w);
  for (const char* id : {"X-17", "LONG-ID-42"}) {
    const std::vector<const TPageItem*> found = Texts(ids.Pages[0], id);
    ASSERT_EQ(found.size(), 1u) << id;
    EXPECT_NEAR(found[0]->Box.Right, Millimetres(6.35) + Inches(2.427), 1) << id;
  }
  struct Case {
    int Type, Size;        // the type's and the size's item index
    double Width, Height;  // the tag
    double Left, Top;      // the first tag's corner
  } cases[] = {{0, 0, 2.5, 1, 0.25, 0.5}, {1, 2, 4, 2, 0.25, 0.5}};
  ui().Retype(w->cxSpinEditSkip, "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    w->cxRadioGroupType->SetItemIndex(c.Type);
    w->cxRadioGroupSize->SetItemIndex(c.Size);
    auto borders = [&] {
      std::vector<TRect> found;
      const TPageModel m = Run(w);
      for (const TPageItem& i : m.Pages.at(0).Items)
        if (i.Kind == TPageItemKind::RoundRect) found.push_back(i.Box);
      return found;
    };
    EXPECT_TRUE(borders().empty());
    ui().Check(w->borderCheckBox, true);
    // Every position, the skipped one too, outlined whole.
    const std::vector<TRect> shown = borders();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].Left, c.Type == 0 ? Millimetres(6.35) : Inches(c.Left));
    EXPECT_EQ(shown[0].Top, Inches(c.Top));
    EXPECT_EQ(shown[1].Top, Inches(c.Top + c.Height));
    EXPECT_EQ(shown[0].Width(), Inches(c.Width));
    EXPECT_EQ(shown[0].Height(), Inches(c.Height));
    ui().Check(w->borderCheckBox, false);
  }
  Close(w);
}

TEST_F(NameTagsTest, TheColourPrinterOptionPrintsTheTeamColourInABlock) {
  Kid(7201, "Amy", "Adams", "Yellow");
  Kid(7202, "Ben", "Baker", "Blue");
  TReportNameTags* w = Open();
  TPageModel m = Run(w);
  EXPECT_TRUE(Blocks(m.Pages[0]).empty());
  for (const char* c : {"Yellow", "Blue"}) EXPECT_EQ(Texts(m.Pages[0], c).at(0)->Font.Color, clBlack) << c;
  ui().Check(w->cxCheckBoxColorPrinter, true);
  m = Run(w);
  const std::vector<const TPageItem*> blocks = Blocks(m.Pages[0]);
  ASSERT_EQ(blocks.size(), 2u);
  // Amy's tag first (last name order): yellow, then blue.
  EXPECT_EQ(blocks[0]->Brush.Color, static_cast<TColor>(0x00FFFF));
  EXPECT_EQ(blocks[1]->Brush.Color, static_cast<TColor>(0xFF0000));
  EXPECT_EQ(Texts(m.Pages[0], "Yellow").at(0)->Font.Color, clBlack);
  EXPECT_EQ(Texts(m.Pages[0], "Blue").at(0)->Font.Color, clWhite);
  EXPECT_EQ(TeamBlockColor("Orange"), static_cast<TColor>(0x0080FF));
  EXPECT_EQ(TeamBlockColor("None"), clWhite);
  Close(w);
}

TEST_F(NameTagsTest, TheClubLogoPrintsOnTheTagsOfEveryWindowOfTheSession) {
  Kid(7251, "Amy", "Adams");
  TBitmap b(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) b.SetPixelColor(x, y, clBlue);
  ksdb::TKSDBTable clubs(nullptr);
  clubs.SetDatabaseName("Ravir");
  clubs.SetTableName("Gen_Club_Name");
  clubs.Open();
  int logos = 0;
  for (clubs.First(); !clubs.Eof(); clubs.Next())
    if (clubs.FieldByName("Club_Name")->AsString() == "Sparks" &&
        clubs.FieldByName("Club_Year")->AsString() == "2026-2027") {
      clubs.Edit();
      clubs.FieldByName("Logo")->SetAsBytes(EncodeJpeg(b, 90));
      clubs.Post();
      ++logos;
    }
  clubs.Close();
  ASSERT_EQ(logos, 1);
  // The second window's tags as the first's, each printed by its button.
  for (int window = 0; window < 2; ++window) {
    SCOPED_TRACE(window);
    TReportNameTags* w = Open();
    ui().Retype(w->cxSpinEditSkip, "1");
    Print(w);
    ASSERT_EQ(devices_->Jobs.size(), 1u);
    const TPage& page = devices_->Jobs[0].model.Pages.at(0);
    std::vector<const TPageItem*> images;
    for (const TPageItem& i : page.Items)
      if (i.Kind == TPageItemKind::Image) images.push_back(&i);
    // The member's tag only, in the second position, over the logo's box.
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->Box.Left, Millimetres(6.35) + Inches(0.083));
    EXPECT_EQ(images[0]->Box.Top, Inches(0.5 + 1 + 0.104));
    EXPECT_EQ(images[0]->Box.Right - images[0]->Box.Left, Inches(0.469));
    ui().Check(w->cxCheckBoxIncludeLogo, false);
    Print(w);
    ASSERT_EQ(devices_->Jobs.size(), 1u);
    for (const TPageItem& i : devices_->Jobs[0].model.Pages.at(0).Items) EXPECT_NE(i.Kind, TPageItemKind::Image);
    ui().Check(w->cxCheckBoxIncludeLogo, true);
    Close(w);
  }
}

TEST_F(NameTagsTest, LongLastNamesPrintOnePointSmallerEachFromTheBaseSize) {
  Kid(7301, "Amy", "Abcdefghijklmno");   // 15
  Kid(7302, "Ben", "Bcdefghijklmnopq");  // 16
  Kid(7303, "Cal", "Ccdefghijklmnopq");  // 16
  Kid(7304, "Dot", "Dcdefghijklmno");    // 15 (14 + 1 below)
  Exec("update Person set Last_Name = 'Ddefghijklmnopq' where Person_ID = 7304");
  TReportNameTags* w = Open();
  for (int run = 0; run < 2; ++run) {
    const TPageModel m = Run(w);
    const struct {
      const char* Name;
      int Size;
    } names[] = {{"Abcdefghijklmno", 14}, {"Bcdefghijklmnopq", 13}, {"Ccdefghijklmnopq", 13}, {"Ddefghijklmnopq", 14}};
    for (const auto& n : names) EXPECT_EQ(Texts(m.Pages[0], n.Name).at(0)->Font.Size, n.Size) << n.Name << run;
  }
  Close(w);
}

TEST_F(NameTagsTest, SelectionByCriteriaNamesAndAttendanceInTheChosenOrder) {
  Kid(7401, "Zed", "Adams", "Red");
  Kid(7402, "Amy", "Cole", "Blue");
  Kid(7403, "Lou", "Baker", "Green", "Leader");
  Exec("update Person set Status = 'Visitor' where Person_ID = 7402");
  TReportNameTags* w = Open();
  EXPECT_EQ(w->cxRadioButtonCriteria->Caption(), "All Clubbers that match the following conditions:");
  EXPECT_EQ(w->cxCheckComboBox1->Items.Count(), 2);
  auto firstNames = [&] {
    std::vector<std::string> names;
    for (const std::string& l : ReportLines(Run(w)))
      for (const char* n : {"Zed", "Amy", "Lou"})
        if (l == n) names.push_back(l);
    return names;
  };
  struct Order {
    const char* Sort;
    std::vector<std::string> Names;
  } orders[] = {{"First Name, then Last Name", {"Amy", "Zed"}},
                {"Last Name, then First Name", {"Zed", "Amy"}},
                {"Team Color, then First Name", {"Amy", "Zed"}}};
  for (const Order& o : orders) {
    ui().Select(w->cxRadioGroupSortBy, o.Sort);
    EXPECT_EQ(firstNames(), o.Names) << o.Sort;
  }
  ui().Select(w->memberTypeComboBox, "Leader");
  EXPECT_EQ(w->cxRadioButtonCriteria->Caption(), "All Leaders that match the following conditions:");
  EXPECT_EQ(w->cxRadioButtonSpecificNames->Caption(), "Only those Active/Visiting Leaders selected below:");
  EXPECT_EQ(firstNames(), std::vector<std::string>{"Lou"});
  ui().Select(w->memberTypeComboBox, "Clubbers and Leaders");
  EXPECT_EQ(w->cxRadioButtonCriteria->Caption(), "All members that match the following conditions:");
  EXPECT_EQ(w->cxCheckComboBox1->Items.Count(), 3);
  // By name: Print waits for a checked name.
  ui().Click(w->cxRadioButtonSpecificNames);
  EXPECT_FALSE(w->clubNameCheckComboBox->Enabled());
  EXPECT_FALSE(w->btnPrint->Enabled());
  ui().Check(w->cxCheckComboBox1, {"Cole, Amy"});
  EXPECT_TRUE(w->btnPrint->Enabled());
  EXPECT_EQ(firstNames(), std::vector<std::string>{"Amy"});
  // Present on the club date a week before the current one (11/4/2026).
  ui().Click(w->cxRadioButtonCriteria);
  EXPECT_FALSE(w->cxComboBoxClubDate->Enabled());
  EXPECT_EQ(w->cxComboBoxClubDate->Text(), DateToStr(EncodeDate(2026, 11, 4)));
  ui().Check(w->cxCheckBoxPriorAttendance, true);
  EXPECT_TRUE(w->cxComboBoxClubDate->Enabled());
  for (int32_t id : {7401, 7402}) Sessions(id, "Sparks");
  Exec("update Person_Session set Attend = 0");
  Exec("update Person_Session set Attend = 1 where Person_ID = 7402 and Session_Date = '2026-11-04'");
  EXPECT_EQ(firstNames(), std::vector<std::string>{"Amy"});
  Exec("update Person_Session set Attend = 0");
  ui().Expect(Box::Information("No records match the selection criteria."));
  ui().Click(w->btnPreview);
  EXPECT_TRUE(devices_->Jobs.empty());
  Close(w);
}

TEST_F(NameTagsTest, YearsOfServiceOnlyForPhotoBadgesOfLeaders) {
  TReportNameTags* w = Open();
  EXPECT_FALSE(w->cxCheckBoxYrsOfService->Enabled());
  EXPECT_FALSE(w->cxRadioGroupSize->Enabled());
  ui().Select(w->cxRadioGroupType, "2. Name tag/badge that includes a Photo");
  EXPECT_TRUE(w->cxRadioGroupSize->Enabled());
  EXPECT_FALSE(w->cxCheckBoxYrsOfService->Enabled());
  ui().Select(w->memberTypeComboBox, "Clubbers and Leaders");
  EXPECT_TRUE(w->cxCheckBoxYrsOfService->Enabled());
  ui().Check(w->cxCheckBoxYrsOfService, true);
  ui().Select(w->cxRadioGroupSize, "2\" x 4\" ");
  // The simple type unchecks it and returns to the first size.
  ui().Select(w->cxRadioGroupType, "1. Simple tag with No Photo ");
  EXPECT_FALSE(w->cxCheckBoxYrsOfService->Enabled());
  EXPECT_FALSE(w->cxCheckBoxYrsOfService->Checked());
  EXPECT_EQ(w->cxRadioGroupSize->ItemIndex(), 0);
  Close(w);
}

// The badges of the five sizes: sheet geometry, element boxes and the
// per-badge rules, over three members (one with a photo, one leader).
class PhotoBadgesTest : public NameTagsTest {
 protected:
  void SetUp() override {
    NameTagsTest::SetUp();
    Kid(7501, "Amy", "Abcdefghijklmnopq", "Blue");  // 17 characters
    Kid(7502, "Ben", "Baker", "None");
    Kid(7503, "Lou", "Cole", "Red", "Leader");
    TBitmap b(20, 30);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 20; ++x) b.SetPixelColor(x, y, clRed);
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName("Ravir");
    t.SetTableName("Photo");
    t.Open();
    t.Append();
    t.FieldByName("Person_ID")->SetAsInteger(7501);
    t.FieldByName("Image")->SetAsBytes(EncodeJpeg(b, 90));
    t.FieldByName("IsPrimary")->SetAsBoolean(true);
    t.Post();
    t.Close();
    Exec("insert into Leader_Service (Person_ID, Club_Year, Yr_Count) values (7503, '2020-2021', 3)");
    Exec("insert into Leader_Service (Person_ID, Club_Year, Yr_Count) values (7503, '2022-2023', 4)");
  }
  TReportNameTags* OpenBadges(int aSize) {
    TReportNameTags* w = Open();
    ui().Select(w->memberTypeComboBox, "Clubbers and Leaders");
    ui().Select(w->cxRadioGroupType, "2. Name tag/badge that includes a Photo");
    w->cxRadioGroupSize->SetItemIndex(aSize - 1);
    return w;
  }
  static const TPageItem* One(const TPage& aPage, const std::string& aText) {
    const std::vector<const TPageItem*> found = Texts(aPage, aText);
    return found.empty() ? nullptr : found.front();
  }
};

TEST_F(PhotoBadgesTest, TheFiveSizesPlaceTheirBadgesAndElements) {
  struct Size {
    int Tags;             // a page
    double Left, Top;     // the first badge's corner
    double Second;        // the second column's left edge
    double Height;        // the badge
    double PhotoLeft, PhotoTop, PhotoWidth;
    int LastSize;         // a last name of 17 characters
  } sizes[] = {{30, 0.25, 0.5, 2.94, 1, 0.0675, 0.075, 0.67, 11},
               {10, 0.75, 0.5, 4.25, 2, 0.15, 0.14, 1, 16},
               {10, 0.25, 0.5, 4.25, 2, 0.25, 0.14, 1, 16},
               {8, 0.75, 0.5, 4.25, 2.25, 0.15, 0.14, 1, 16},
               {6, 0.25, 1, 4.25, 3, 0.25, 0.25, 1, 17}};
  for (int s = 1; s <= 5; ++s) {
    SCOPED_TRACE(s);
    const Size& z = sizes[s - 1];
    TReportNameTags* w = OpenBadges(s);
    ui().Retype(w->cxSpinEditCopies, std::to_string(z.Tags));
    const TPageModel m = Run(w);
    // Exactly a page of Amy's badges, then the others'.
    ASSERT_GE(m.Pages.size(), 2u);
    EXPECT_EQ(Texts(m.Pages[0], "Amy").size(), static_cast<size_t>(z.Tags));
    EXPECT_TRUE(Texts(m.Pages[1], "Amy").empty());
    // The photo: the first badge's at its box, kept in proportion (20 x 30).
    std::vector<const TPageItem*> photos;
    for (const TPageItem& i : m.Pages[0].Items)
      if (i.Kind == TPageItemKind::Image) photos.push_back(&i);
    ASSERT_EQ(photos.size(), static_cast<size_t>(z.Tags));
    const TRect& p = photos[0]->Box;
    EXPECT_GE(p.Left, Inches(z.Left + z.PhotoLeft) - 1);
    EXPECT_GE(p.Top, Inches(z.Top + z.PhotoTop) - 1);
    EXPECT_LE(p.Right, Inches(z.Left + z.PhotoLeft + z.PhotoWidth) + 1);
    // The second column starts where its badges go.
    std::vector<const TPageItem*> amy = Texts(m.Pages[0], "Amy");
    std::set<TUnits> lefts;
    for (const TPageItem* a : amy) lefts.insert(a->Box.Left);
    ASSERT_EQ(lefts.size(), s == 1 ? 3u : 2u);
    const TUnits second = *std::next(lefts.begin());
    EXPECT_GT(second, Inches(z.Second));
    EXPECT_LT(second, Inches(z.Second + (s == 1 ? 2.5 : 4)));
    // The second badge of the first column one badge lower.
    std::vector<TUnits> tops;
    for (const TPageItem* a : amy)
      if (a->Box.Left == amy[0]->Box.Left) tops.push_back(a->Box.Top);
    ASSERT_GE(tops.size(), 2u);
    EXPECT_EQ(tops[1] - tops[0], Inches(z.Height));
    EXPECT_EQ(One(m.Pages[0], "Abcdefghijklmnopq")->Font.Size, z.LastSize);
    // Ben has no photo: an empty photo area; his "None" team prints nothing.
    bool ben = false;
    for (const TPage& page : m.Pages) {
      ben = ben || One(page, "Ben") != nullptr;
      EXPECT_EQ(One(page, "None"), nullptr);
    }
    EXPECT_TRUE(ben);
    Close(w);
  }
}

TEST_F(PhotoBadgesTest, TheTopMarginAndTheAllergiesBoxFollowTheChoices) {
  TReportNameTags* w = OpenBadges(5);
  EXPECT_EQ(One(Run(w).Pages[0], "Amy")->Box.Top, Inches(1 + 0.25));
  ui().Retype(w->cxSpinEditTopMarginAdj, "-0.125");
  for (int run = 0; run < 2; ++run) EXPECT_EQ(One(Run(w).Pages[0], "Amy")->Box.Top, Inches(0.875 + 0.25)) << run;
  Close(w);

  // On a 2 x 4 badge the allergies wrap beside the team name.
  w = OpenBadges(3);
  Exec("update Person set Allergies = 'Peanuts, tree nuts, shellfish and milk' where Person_ID = 7501");
  TPageModel m = Run(w);
  std::vector<const TPageItem*> lines;
  for (const TPageItem& i : m.Pages[0].Items)
    if (i.Kind == TPageItemKind::Text && i.Box.Left < Inches(4) && i.Box.Top < Inches(2.5) &&
        (i.Text.rfind("Allergic", 0) == 0 || i.Text.find("milk") != std::string::npos))
      lines.push_back(&i);
  ASSERT_GE(lines.size(), 2u);
  // Level with the team name, within 2 by 0.4 inches.
  const TUnits teamTop = One(m.Pages[0], "Lions")->Box.Top;
  EXPECT_EQ(lines[0]->Box.Top, teamTop);
  for (const TPageItem* l : lines) {
    EXPECT_LE(l->Box.Right, Inches(0.25 + 0.25 + 2) + 1);
    EXPECT_LE(l->Box.Bottom, teamTop + Inches(0.4) + 1);
  }
  ui().Check(w->cxCheckBoxIncludeTeamName, false);
  m = Run(w);
  const TPageItem* one = One(m.Pages[0], "Allergic to: Peanuts, tree nuts, shellfish and milk");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->Box.Top, teamTop);
  EXPECT_EQ(One(m.Pages[0], "Lions"), nullptr);
  Close(w);
}

TEST_F(PhotoBadgesTest, LeadersBadgesShowTheirYearsOfService) {
  TReportNameTags* w = OpenBadges(3);
  ui().Check(w->cxCheckBoxYrsOfService, true);
  TPageModel m = Run(w);
  EXPECT_EQ(Texts(m.Pages[0], "7 Yrs").size(), 1u);
  for (const TPageItem& i : m.Pages[0].Items) EXPECT_EQ(i.Text.find("Yrs") != std::string::npos, i.Text == "7 Yrs");
  ui().Check(w->cxCheckBoxYrsOfService, false);
  EXPECT_TRUE(Texts(Run(w).Pages[0], "7 Yrs").empty());
  // The simple tags print a "None" team as it is.
  ui().Select(w->cxRadioGroupType, "1. Simple tag with No Photo ");
  EXPECT_EQ(Texts(Run(w).Pages[0], "None").size(), 1u);
  Close(w);
}

}  // namespace
}  // namespace kstest::foundation
