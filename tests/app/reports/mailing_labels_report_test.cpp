// Mailing labels: the positions on the sheet (skip, columns, pages, top
// margin), the households and members each choice selects with the lines
// it prints, and the controls the choices enable.
#include <gtest/gtest.h>

#include "app/reports/mailing_labels_report.h"
#include "platform/report/engine.h"
#include "platform/report/preview.h"
#include "platform/runtime/datetime.h"
#include "tests/app/reports/printed_lines.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

class MailingLabelsTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    Exec("delete from Report_Mod where ReportID = 180");
    // Only the test's own households and members.
    Exec("delete from Role");
    Exec("delete from Person");
    Exec("delete from Household where Household_ID <> 9001");
  }
  // A household with an address (none when aAddress is empty).
  void Home(int32_t aID, const std::string& aName, const std::string& aAddress = "1 Main St",
            const std::string& aStatus = "Active", const std::string& aParent = "Pat Parent") {
    Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name, Parent_Name, Address_Line1, City, State, "
         "Postal_Code, Status) values (" + std::to_string(aID) + ", '" + aName + "', 'The " + aName + " Family', '" +
         aParent + "', '" + aAddress + "', 'Wheaton', 'IL', '60187', '" + aStatus + "')");
  }
  // A member of household aHome with a primary role of the year in aClub.
  void Kid(int32_t aID, int32_t aHome, const std::string& aFirst, const std::string& aType = "Clubber",
           const std::string& aClub = "Sparks", const std::string& aStatus = "Active") {
    Household = aHome;
    Member(aID, aFirst, aClub, aType);
    Exec("update Person set Status = '" + aStatus + "', Filing_Name = '" + aFirst + ", Kid' where Person_ID = " +
         std::to_string(aID));
  }
  TReportMailingLabels* Open() {
    auto* w = MakeForm<TReportMailingLabels>(Application, "Clubber", std::vector<std::string>{});
    w->Show();
    return w;
  }
  void Close(TReportMailingLabels* w) {
    ui().Click(w->btnClose);
    ui().Pump();
  }
  TPageModel Run(TReportMailingLabels* w) {
    w->PrepareReport();
    return RunReport(w->GetReportToPrint(), TReportRunOptions{});
  }
  // The box of the text on the page, or an empty box.
  static TRect Where(const TPage& aPage, const std::string& aText) {
    for (const TPageItem& i : aPage.Items)
      if (i.Kind == TPageItemKind::Text && i.Text == aText) return i.Box;
    return TRect{};
  }
  // The error box a run shows, by the window's Preview button.
  void ExpectNoLabels(TReportMailingLabels* w, const std::string& aText) {
    ui().Expect(Box::Information(aText));
    ui().Click(w->btnPreview);
    EXPECT_TRUE(devices_->Jobs.empty());
  }
};

constexpr TUnits kLine1 = Inches(0.146), kLeft = Inches(0.083);

TEST_F(MailingLabelsTest, LabelsFillDownEachColumnFromTheSkippedPositions) {
  for (int i = 0; i < 31; ++i) {
    const std::string n = std::string("H") + static_cast<char>('A' + i / 10) + static_cast<char>('a' + i % 10);
    Home(100 + i, n);
    Kid(1100 + i, 100 + i, "K" + n);
  }
  TReportMailingLabels* w = Open();
  EXPECT_EQ(w->Caption(), "Report:  Mailing Labels");
  TPageModel m = Run(w);
  ASSERT_EQ(m.Pages.size(), 2u);
  EXPECT_EQ(m.PaperBin, "Manual Feed (Tray 1)");
  const TRect first = Where(m.Pages[0], "The HAa Family");
  EXPECT_EQ(first.Left, Millimetres(6.35) + kLeft);
  EXPECT_EQ(first.Top, Inches(0.5) + kLine1);
  const TRect tenth = Where(m.Pages[0], "The HAj Family");
  EXPECT_EQ(tenth.Left, first.Left);
  EXPECT_EQ(tenth.Top, Inches(9.5) + kLine1);
  const TRect eleventh = Where(m.Pages[0], "The HBa Family");
  EXPECT_EQ(eleventh.Left, Millimetres(77.724) + kLeft);
  EXPECT_EQ(eleventh.Top, first.Top);
  EXPECT_EQ(Where(m.Pages[0], "The HCa Family").Left, Millimetres(147.32) + kLeft);
  EXPECT_EQ(Where(m.Pages[1], "The HDa Family").Top, first.Top);
  EXPECT_EQ(Where(m.Pages[1], "The HDa Family").Left, first.Left);

  // Five positions skipped: the first label on the sixth row, the sixth at
  // the top of the second column.
  ui().Retype(w->cxSpinEditSkip, "5");
  m = Run(w);
  EXPECT_EQ(Where(m.Pages[0], "The HAa Family").Top, Inches(5.5) + kLine1);
  EXPECT_EQ(Where(m.Pages[0], "The HAf Family").Top, first.Top);
  EXPECT_EQ(Where(m.Pages[0], "The HAf Family").Left, eleventh.Left);
  for (const TPageItem& i : m.Pages[0].Items)
    if (i.Kind == TPageItemKind::Text && i.Box.Left == first.Left && i.Box.Top < Inches(5.5)) EXPECT_EQ(i.Text, "");

  // The top margin adjustment moves every label, the same on each print;
  // a column keeps its ten labels.
  ui().Retype(w->cxSpinEditSkip, "0");
  for (const char* adj : {"-0.125", "0.125"}) {
    ui().Retype(w->cxSpinEditTopMarginAdj, adj);
    const double a = std::stod(adj);
    for (int run = 0; run < 2; ++run) {
      m = Run(w);
      EXPECT_EQ(Where(m.Pages[0], "The HAa Family").Top, Inches(0.5 + a) + kLine1) << adj << run;
      EXPECT_EQ(Where(m.Pages[0], "The HAj Family").Left, first.Left) << adj;
      EXPECT_EQ(Where(m.Pages[0], "The HBa Family").Top, Inches(0.5 + a) + kLine1) << adj;
    }
  }
  Close(w);
}

TEST_F(MailingLabelsTest, TheChoicesSelectTheirHouseholdsAndMembersWithTheirLines) {
  Home(201, "Adams");
  Home(202, "Baker", "2 Oak St", "Inactive");
  Home(203, "Cole");              // a leader's only
  Home(204, "Dunn", "", "Active");  // no address
  Home(205, "Ford", "5 Elm St", "Active", "");  // no parent name
  Kid(2011, 201, "Amy");
  Kid(2012, 201, "Abe");
  Kid(2021, 202, "Ben");
  Kid(2031, 203, "Cal", "Leader");
  Kid(2041, 204, "Dot");
  Kid(2051, 205, "Fay");
  // A member of another club, and of another member type.
  Home(206, "Gray");
  Kid(2061, 206, "Gus", "Clubber", "T&T");
  Home(207, "Hale");
  Kid(2071, 207, "Hal", "Staff");

  struct Case {
    const char* From;
    std::function<void(TReportMailingLabels*)> Set;
    std::vector<std::string> Lines;  // every printed line, in order
  };
  auto club = [](TReportMailingLabels* w) { w->clubNameCheckComboBox->CheckOnly({"Sparks"}); };
  const std::vector<Case> cases = {
      // Each household once, by mailing name; Dunn's blank address skipped.
      {"Households", club,
       {"The Adams Family", "1 Main St", "Wheaton, IL  60187", "The Baker Family", "2 Oak St", "Wheaton, IL  60187",
        "The Cole Family", "1 Main St", "Wheaton, IL  60187", "The Ford Family", "5 Elm St", "Wheaton, IL  60187",
        "The Hale Family", "1 Main St", "Wheaton, IL  60187"}},
      // An inactive household of an active member has no label.
      {"Households",
       [&](TReportMailingLabels* w) {
         club(w);
         w->memberStatusCheckComboBox->CheckOnly({"Active"});
       },
       {"The Adams Family", "1 Main St", "Wheaton, IL  60187", "The Cole Family", "1 Main St", "Wheaton, IL  60187",
        "The Ford Family", "5 Elm St", "Wheaton, IL  60187", "The Hale Family", "1 Main St", "Wheaton, IL  60187"}},
      {"Households",
       [&](TReportMailingLabels* w) {
         club(w);
         ui().Check(w->cxCheckBoxExcludeLeaderOnlyHouseholds, true);
         ui().Check(w->cxCheckBoxSkipBlankAddress, false);
       },
       {"The Adams Family", "1 Main St", "Wheaton, IL  60187", "The Baker Family", "2 Oak St", "Wheaton, IL  60187",
        "The Dunn Family", "Wheaton, IL  60187", "The Ford Family", "5 Elm St", "Wheaton, IL  60187"}},
      // A clubber with c/o and his parent, a leader without; another
      // member type prints empty lines.
      {"All Members",
       [&](TReportMailingLabels* w) { w->memberCodeText->SetText(""); },
       {"Abe Tester", "c/o Pat Parent", "1 Main St", "Wheaton, IL  60187", "Amy Tester", "c/o Pat Parent", "1 Main St",
        "Wheaton, IL  60187", "Ben Tester", "c/o Pat Parent", "2 Oak St", "Wheaton, IL  60187", "Cal Tester",
        "1 Main St", "Wheaton, IL  60187", "Fay Tester", "c/o", "5 Elm St", "Wheaton, IL  60187", "Gus Tester",
        "c/o Pat Parent", "1 Main St", "Wheaton, IL  60187"}},
      {"Clubbers Only",
       [&](TReportMailingLabels* w) {
         club(w);
         ui().Check(w->cxCheckBox2, false);
       },
       {"Abe Tester", "Pat Parent", "1 Main St", "Wheaton, IL  60187", "Amy Tester", "Pat Parent", "1 Main St",
        "Wheaton, IL  60187", "Ben Tester", "Pat Parent", "2 Oak St", "Wheaton, IL  60187"}},
      {"Clubbers Only",
       [&](TReportMailingLabels* w) {
         club(w);
         ui().Check(w->cxCheckBox1, false);
         ui().Check(w->cxCheckBoxSkipBlankAddress, false);
       },
       {"Abe Tester", "1 Main St", "Wheaton, IL  60187", "Amy Tester", "1 Main St", "Wheaton, IL  60187", "Ben Tester",
        "2 Oak St", "Wheaton, IL  60187", "Dot Tester", "Wheaton, IL  60187", "Fay Tester", "5 Elm St",
        "Wheaton, IL  60187"}},
      {"Leaders Only", club, {"Cal Tester", "1 Main St", "Wheaton, IL  60187"}},
  };
  for (const Case& c : cases) {
    Exec("delete from Report_Mod where ReportID = 180");
    TReportMailingLabels* w = Open();
    ui().Select(w->cxRadioGroupFrom, c.From);
    c.Set(w);
    EXPECT_EQ(ReportLines(Run(w)), c.Lines) << c.From << " " << c.Lines.front();
    Close(w);
  }
}

TEST_F(MailingLabelsTest, AttendanceOnTheChosenClubDate) {
  Home(301, "Adams");
  Kid(3011, 301, "Amy");
  Kid(3012, 301, "Abe");
  Kid(3013, 301, "Ann");
  for (int32_t id : {3011, 3012, 3013}) Sessions(id, "Sparks");
  const TDateTime day = EncodeDate(2026, 11, 4);
  Exec("update Person_Session set Attend = 0");
  Exec("update Person_Session set Attend = 1 where Person_ID = 3011 and Session_Date = '2026-11-04'");
  Exec("update Person set Last_Attend = '2026-11-04' where Person_ID = 3011");
  Exec("update Person set Last_Attend = '2026-10-28' where Person_ID = 3012");
  struct Case {
    const char* Choice;
    std::vector<std::string> Names;
  } cases[] = {{"who were absent on the club date of", {"Abe Tester", "Ann Tester"}},
               {"who were present on the club date of", {"Amy Tester"}},
               {"who last attended on the club date of ", {"Amy Tester"}},
               {"who last attended prior to the club date of", {"Abe Tester"}}};
  for (const Case& c : cases) {
    Exec("delete from Report_Mod where ReportID = 180");
    TReportMailingLabels* w = Open();
    ui().Select(w->cxRadioGroupFrom, "Leaders Only");
    EXPECT_FALSE(w->cxCheckBoxAttendance->Enabled() && w->cxComboBoxAttend->Enabled());
    ui().Select(w->cxRadioGroupFrom, "Clubbers Only");
    ui().Check(w->cxCheckBox1, false);
    EXPECT_FALSE(w->cxComboBoxAttend->Enabled());
    ui().Check(w->cxCheckBoxAttendance, true);
    EXPECT_TRUE(w->cxComboBoxAttend->Enabled());
    EXPECT_TRUE(w->cxDateEditFrom->Enabled());
    EXPECT_EQ(w->cxDateEditFrom->Date(), EncodeDate(2026, 11, 11));
    ui().Select(w->cxComboBoxAttend, c.Choice);
    w->cxDateEditFrom->SetDate(day);
    std::vector<std::string> names;
    for (const std::string& l : ReportLines(Run(w)))
      if (l.find("Tester") != std::string::npos) names.push_back(l);
    EXPECT_EQ(names, c.Names) << c.Choice;
    Close(w);
  }
}

TEST_F(MailingLabelsTest, NamesModePrintsTheCheckedNamesOnly) {
  Home(401, "Adams");
  Home(402, "Baker");
  Home(403, "Cole", "");
  Kid(4011, 401, "Amy");
  Kid(4021, 402, "Ben");
  Kid(4031, 403, "Cal");
  // A saved name check is not applied: the positions name other people now.
  Exec("insert into Report_Mod (ReportID, Component_Name, Component_Property, Component_Value) values "
       "(180, 'cxCheckComboBox1', 'Text', 'Adams')");
  TReportMailingLabels* w = Open();
  EXPECT_TRUE(w->cxCheckComboBox1->CheckedItems().empty());
  EXPECT_FALSE(w->cxCheckComboBox1->Enabled());
  ui().Click(w->cxRadioButtonSpecificNames);
  EXPECT_TRUE(w->cxCheckComboBox1->Enabled());
  EXPECT_FALSE(w->clubNameCheckComboBox->Enabled());
  EXPECT_FALSE(w->btnPrint->Enabled());
  EXPECT_FALSE(w->btnPreview->Enabled());
  // The active and visiting households.
  EXPECT_EQ(w->cxCheckComboBox1->Items.Count(), 3);
  ui().Check(w->cxCheckComboBox1, {"Baker"});
  EXPECT_TRUE(w->btnPrint->Enabled());
  EXPECT_EQ(ReportLines(Run(w)), (std::vector<std::string>{"The Baker Family", "1 Main St", "Wheaton, IL  60187"}));
  ui().Check(w->cxCheckComboBox1, {"Cole"});
  ExpectNoLabels(w, "The selected name has a blank address and you have indicated you do not wantto print labels if "
                    "the address line is blank.");
  // Members by their own filing names.
  ui().Select(w->cxRadioGroupFrom, "Clubbers Only");
  EXPECT_EQ(w->cxCheckComboBox1->Items.Count(), 3);
  ui().Check(w->cxCheckComboBox1, {"Amy, Kid", "Ben, Kid"});
  EXPECT_EQ(ReportLines(Run(w)),
            (std::vector<std::string>{"Amy Tester", "c/o Pat Parent", "1 Main St", "Wheaton, IL  60187", "Ben Tester",
                                      "c/o Pat Parent", "1 Main St", "Wheaton, IL  60187"}));
  Close(w);
}

TEST_F(MailingLabelsTest, CaptionsFollowTheChoiceAndMessagesNameWhatIsMissing) {
  TReportMailingLabels* w = Open();
  struct Case {
    const char* From;
    const char* Radio;
    const char* Status;
    const char* Code;
  } cases[] = {{"All Members", "who are a member of ...", "Member Status:", "Member Code:"},
               {"Clubbers Only", "who are a member of ...", "Clubber Status:", "Clubber Code:"},
               {"Leaders Only", "who are a member of ...", "Leader Status:", "Leader Code:"},
               {"Households", "with at least one member in", "Household Status:", "Member Code:"}};
  for (const Case& c : cases) {
    ui().Select(w->cxRadioGroupFrom, c.From);
    EXPECT_EQ(w->cxRadioButtonCriteria->Caption(), c.Radio);
    EXPECT_EQ(w->memberStatusLabel->Caption(), c.Status);
    EXPECT_EQ(w->memberCodeLabel->Caption(), c.Code);
    const bool household = std::string(c.From) == "Households";
    EXPECT_EQ(w->memberCodeText->Enabled(), !household) << c.From;
    EXPECT_EQ(w->cxCheckBoxExcludeLeaderOnlyHouseholds->Enabled(), household) << c.From;
    EXPECT_EQ(w->cxCheckBox1->Checked(), std::string(c.From) == "All Members" || std::string(c.From) == "Clubbers Only");
  }
  // The fixture's household has no member of the year.
  ExpectNoLabels(w, "No records match the selection criteria.  Remember that the \"Do not printa label if the Address "
                    "Line is blank\" checkbox may be relevant.");
  ui().Select(w->cxRadioGroupFrom, "Leaders Only");
  ExpectNoLabels(w, "No records match the selection criteria.");
  Close(w);
}

TEST_F(MailingLabelsTest, ALongCityLineIsKeptWholeInTheRows) {
  Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name, Address_Line1, City, State, Postal_Code, "
       "Status) values (501, 'Long', 'The Long Family', '9 Lake Rd', 'Springfield Township of Sangam', 'Illinois', '62701-1234', "
       "'Active')");
  Kid(5011, 501, "Lou");
  TReportMailingLabels* w = Open();
  const TPageModel m = Run(w);
  EXPECT_TRUE(HasLine(ReportLines(m), "Springfield Township of Sangam, Illinois  62701-1234"));
  // Printed through the print dialog, on the manual feed.
  ui().ExpectModal<TFormReportPrintDialog>([&](TFormReportPrintDialog& dlg, TUiDriver& d) { d.Click(dlg.btnOK); });
  ui().Click(w->btnPrint);
  ASSERT_EQ(devices_->Jobs.size(), 1u);
  EXPECT_EQ(devices_->Jobs[0].job.PaperBin, "Manual Feed (Tray 1)");
  EXPECT_EQ(devices_->Jobs[0].job.DocumentName, "Mailing Labels");
  Close(w);
}

}  // namespace
}  // namespace kstest::foundation
