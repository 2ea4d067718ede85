// The report window base: construction, the criteria's SQL condition, the
// team list, the print flow and the shading rule.
#include <gtest/gtest.h>

#include "app/foundation/error_log.h"
#include "app/foundation/shared_routines_lists.h"
#include "engine/access/query.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

// Open hands over the clubs and the member type a caller would pass. The step log then shows the
// order: SetupReport, then the lists, then the selections, which can only be ticked once the lists
// hold their items.
TEST_F(ReportTest, ConstructionRunsTheStepsInOrderUnderTheReportsTitle) {
  TReportTest* w = Open({"Sparks"}, "Leader");
  EXPECT_EQ(w->Caption(), "Report:  Test Report");
  EXPECT_EQ(Steps().Log, (std::vector<std::string>{"SetupReport", "FillCriteriaLists",
                                                   "PopulateCheckComboBoxSelections Leader"}));
  // The clubs reach the selection step as a list of their own, while the log entry above carries
  // the member type. The combo box still shows "Clubber" although "Leader" was passed, so the
  // default does not come from the arguments.
  EXPECT_EQ(Steps().Populated, (std::vector<std::string>{"Sparks"}));
  // Fixed defaults of the criteria.
  EXPECT_EQ(w->memberTypeComboBox->Text(), "Clubber");
  EXPECT_EQ(w->clubNameDBFieldName, "R.Club_Name");
  EXPECT_FALSE(w->applyShadingColorCombo->Enabled());
  EXPECT_EQ(w->GetShadingColor(), clWhite);
  CloseWindow(w);

  // Without its Report row the title is empty.
  Exec("delete from Report where ReportID = 999");
  // The caption is made at construction, so a new window is needed to see the effect of the
  // deleted row. The fixed prefix with its two blanks remains.
  w = Open();
  EXPECT_EQ(w->Caption(), "Report:  ");
  CloseWindow(w);
}

// Exactly one of the two buttons is the default. Only the exact text "Print" chooses btnPrint; an
// empty option and the lower-case "print" both fall to btnPreview, so the comparison is
// case-sensitive.
TEST_F(ReportTest, TheOptionChoosesTheDefaultButton) {
  const struct {
    const char* option;
    bool print;
  } cases[] = {{"Print", true}, {"Preview", false}, {"", false}, {"print", false}};
  for (const auto& c : cases) {
    Exec(std::string("update \"Option\" set Report_Default_Button = '") + c.option + "'");
    // The option is changed by SQL and not through this table, so the table is closed to keep the
    // next window from reading a record it still holds.
    DM1()->tblOption->Close();
    TReportTest* w = Open();
    EXPECT_EQ(w->btnPrint->Default.Get(), c.print) << c.option;
    EXPECT_EQ(w->btnPreview->Default.Get(), !c.print) << c.option;
    CloseWindow(w);
  }
}

// The order is club, status, member type, code. Each part brings its own leading " and ", so the
// result can be appended to an existing condition. The comparison is exact, down to the double
// blanks where one part ends and the next begins.
TEST_F(ReportTest, TheCriteriaGiveQuotedClausesInTheirOrder) {
  // With no status checked the clause still excludes 'Archived', while checked statuses replace
  // that exclusion. "Clubbers and Leaders" adds no type condition. A code of blanks only counts as
  // empty, but a code with other characters keeps its leading blank.
  const struct {
    const char* name;
    std::vector<std::string> clubs, statuses;
    const char* type;
    const char* code;
    std::string expected;
  } cases[] = {
      {"nothing", {}, {}, "Clubber", "", " and Status <> 'Archived' and (Member_Type = 'Clubber') "},
      {"club with apostrophe and code", {"O'Neil Club"}, {}, "Clubber", "A1",
       " and R.Club_Name in ('O''Neil Club')  and Status <> 'Archived' and (Member_Type = 'Clubber')  and (Code = 'A1') "},
      {"two statuses", {}, {"Active", "Visitor"}, "Leader", "",
       " and Status in ('Active', 'Visitor')  and (Member_Type = 'Leader') "},
      {"both types", {}, {}, "Clubbers and Leaders", "", " and Status <> 'Archived'"},
      {"blank code", {}, {}, "Clubbers and Leaders", "   ", " and Status <> 'Archived'"},
      {"leading blank kept", {}, {}, "Clubbers and Leaders", " A1", " and Status <> 'Archived' and (Code = ' A1') "},
  };
  Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Logical_Order, Club_Status) values "
       "('2026-2027', 'O''Neil Club', 99, 'Active')");
  // The club row is inserted before this line because construction fills the criteria lists, and
  // the apostrophe case needs that name among the items.
  TReportTest* w = Open();
  for (const auto& c : cases) {
    // One window serves all the cases, so each case sets all four controls; otherwise a choice
    // from the case before would show up in the next clause.
    w->clubNameCheckComboBox->CheckOnly(c.clubs);
    w->memberStatusCheckComboBox->CheckOnly(c.statuses);
    w->memberTypeComboBox->SetItemIndex(w->memberTypeComboBox->Items.IndexOf(c.type));
    w->memberCodeText->SetText(c.code);
    EXPECT_EQ(w->GetCriteriaWhereClause(), c.expected) << c.name;
  }
  // A hidden control adds nothing; other column names are used.
  w->memberStatusCheckComboBox->SetVisible(false);
  // The last case left " A1" in this box, so its absence from the clause below comes from the
  // hiding alone. The hidden status list likewise drops even its default exclusion of 'Archived'.
  w->memberCodeText->SetVisible(false);
  w->clubNameCheckComboBox->CheckOnly({"O'Neil Club"});
  w->memberTypeComboBox->SetItemIndex(0);
  // The column names are read when the clause is built, so a report can change them after
  // construction.
  w->clubNameDBFieldName = "PS.Club_Name";
  w->memberTypeDBFieldName = "P.Member_Type";
  EXPECT_EQ(w->GetCriteriaWhereClause(), " and PS.Club_Name in ('O''Neil Club')  and (P.Member_Type = 'Clubber') ");
  CloseWindow(w);
}

// The clause is run against real rows here, first with a code that matches and then with one that
// contains quotes.
TEST_F(ReportTest, ATypedCodeStaysOneLiteral) {
  Member(9101, "Ann", "Sparks");
  Exec("update Person set Code = 'A1' where Person_ID = 9101");
  TReportTest* w = Open();
  // The text ends in a complete condition, so the clause with its leading " and " can follow
  // directly.
  const std::string sql = "Person P, Role R where P.Person_ID = R.Person_ID and "
                          "R.Club_Year = '2026-2027' and R.IsPrimary = True";
  ui().Type(w->memberCodeText, "A1");
  EXPECT_EQ(Count(sql + w->GetCriteriaWhereClause()), 1);
  w->memberCodeText->SetText("");
  // Each quote in the typed text must be doubled. Left single, the first one would end the
  // literal, and the rest would be read as a second condition that holds for every row.
  ui().Type(w->memberCodeText, "x') or ('1'='1");
  const std::string clause = w->GetCriteriaWhereClause();
  // Only the code part is searched for, because the clause also carries the default status and
  // type conditions.
  EXPECT_NE(clause.find(" and (Code = 'x'') or (''1''=''1') "), std::string::npos) << clause;
  // No member has the whole typed text as a code, so the count is zero and not the one row of A1.
  EXPECT_EQ(Count(sql + clause), 0);
  CloseWindow(w);
}

TEST_F(ReportTest, ClosingTheClubListListsItsTeamsOfTheCurrentYear) {
  // The starting teams are removed so that the counts below depend on these four rows alone: three
  // of the current year and one of the year before.
  Exec("delete from Gen_Club_Team_Name");
  Exec("insert into Gen_Club_Team_Name (Club_Year, Club_Name, Team_Name) values ('2026-2027', 'Sparks', 'Sparks Red')");
  Exec("insert into Gen_Club_Team_Name (Club_Year, Club_Name, Team_Name) values ('2026-2027', 'Sparks', 'Sparks Blue')");
  Exec("insert into Gen_Club_Team_Name (Club_Year, Club_Name, Team_Name) values ('2026-2027', 'T&T', 'T&T Gold')");
  Exec("insert into Gen_Club_Team_Name (Club_Year, Club_Name, Team_Name) values ('2025-2026', 'Sparks', 'Old Team')");
  TReportTest* w = Open();
  ASSERT_GE(w->clubNameCheckComboBox->Items.IndexOf("Sparks"), 0);
  // With no club checked the list offers the teams of all clubs, but only of 2026-2027: 'Old Team'
  // is the fourth row and is left out.
  EXPECT_EQ(w->teamNameCheckComboBox->Items.Count(), 3);
  // This team belongs to another club. It is checked beforehand to show that the reload leaves no
  // check mark behind.
  w->teamNameCheckComboBox->CheckOnly({"T&T Gold"});
  // The driver works the list as a user would, so the handler that reloads the teams runs.
  ui().Check(w->clubNameCheckComboBox, {"Sparks"});
  std::vector<std::string> teams;
  for (int i = 0; i < w->teamNameCheckComboBox->Items.Count(); ++i) teams.push_back(w->teamNameCheckComboBox->Items[i]);
  // The teams are sorted because the test fixes which ones are listed, not their order.
  std::sort(teams.begin(), teams.end());
  EXPECT_EQ(teams, (std::vector<std::string>{"Sparks Blue", "Sparks Red"}));
  EXPECT_TRUE(w->teamNameCheckComboBox->CheckedItems().empty());
  EXPECT_EQ(w->GetCheckedClubCount(), 1);
  EXPECT_EQ(w->GetFirstSelectedClubName(), "Sparks");
  // Delete clears the clubs, and the teams of every club come back.
  ui().Key(w->clubNameCheckComboBox, VK_DELETE);
  EXPECT_EQ(w->GetCheckedClubCount(), 0);
  // Three again and not four: clearing the clubs lifts the club filter but not the year filter.
  EXPECT_EQ(w->teamNameCheckComboBox->Items.Count(), 3);
  CloseWindow(w);
}

// The print flow sees the minute timer through the main window's services.
class TTimerRecorder : public TRecordingMainWindow {
 public:
  // The timer calls go into the same Calls list to which the tests add "query", so a single
  // comparison proves the order of both.
  void SetMinuteTimerEnabled(bool Value) override { Calls.push_back(Value ? "timer on" : "timer off"); }
};

class ReportPrintTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    recorder_ = std::make_unique<TTimerRecorder>();
  }
  void TearDown() override {
    // The recorder is destroyed first, then the fixture's own main window is registered again, so
    // that the base TearDown does not reach a services object that is gone.
    recorder_.reset();
    RegisterMainWindowServices(&Main());
    ReportTest::TearDown();
  }
  std::unique_ptr<TTimerRecorder> recorder_;
};

// The order is query, timer off, preview, timer on. The timer is stopped only after the query has
// succeeded, and the criteria are stored by closing the report window, not by previewing.
TEST_F(ReportPrintTest, PreviewStopsTheMinuteTimerWhileItIsOpenAndSavesTheCriteriaOnlyAtClose) {
  TReportTest* w = Open();
  Steps().Build = [this](TReportDataEntryAncestor&) { recorder_->Calls.push_back("query"); };
  // The handler must be set before the click, because the click returns only after the modal
  // preview has closed.
  ui().ExpectModal<TFormReportPreview>([this](TFormReportPreview& p, TUiDriver& d) {
    // The list is checked while the preview is still open: "timer on" must not be there yet.
    EXPECT_EQ(recorder_->Calls, (std::vector<std::string>{"query", "timer off"}));
    EXPECT_EQ(p.lblPage->Caption(), "Page 1 of 1");
    d.Click(p.btnClose);
  });
  ui().Click(w->btnPreview);
  EXPECT_EQ(recorder_->Calls, (std::vector<std::string>{"query", "timer off", "timer on"}));
  EXPECT_EQ(Screen.Cursor(), TCursor::crDefault);
  EXPECT_TRUE(Saved().empty());
  CloseWindow(w);
  EXPECT_FALSE(Saved().empty());
}

TEST_F(ReportPrintTest, NoRowsIsInformationAndTheWindowStays) {
  TReportTest* w = Open();
  // The reference becomes null if the window is freed, so the test can ask whether the window
  // lives without touching a dangling pointer.
  TComponentRef<TReportTest> ref(w);
  Steps().Build = [](TReportDataEntryAncestor&) {
    throw ENoRecordsToDisplayError("No records match the selection criteria.");
  };
  ui().Expect(Box::Information("No records match the selection criteria."));
  ui().Click(w->btnPreview);
  // Pumping lets a close or release that was only posted take effect, so that it would be noticed
  // by the next check.
  ui().Pump();
  ASSERT_NE(ref.Get(), nullptr);
  EXPECT_TRUE(w->Visible());
  // The exception leaves the build step before the timer is stopped, so there is nothing to switch
  // on again.
  EXPECT_TRUE(recorder_->Calls.empty());
  CloseWindow(w);
}

// Two failures at different depths: the first in the query, before the timer is touched, and the
// second while pages are being made, when timer and cursor must be put back.
TEST_F(ReportPrintTest, AnEngineErrorIsAdvisedAndAFailingLayoutRestoresCursorAndTimer) {
  TReportTest* w = Open();
  // A query over a table that is not there.
  Steps().Build = [](TReportDataEntryAncestor&) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("Ravir");
    q.SetSQL("select * from No_Such_Table");
    q.Open();
  };
  // The advice, then the application's handler, which the error reaches.
  ui().Expect(Box::Warning("KSDB Engine Error # 11010 Table or backup file 'No_Such_Table' does not exist"));
  // The same error shows two boxes, since it is passed on after the advice. The handler's text
  // ends in a full stop that the advice lacks.
  ui().Expect(Box::Error("KSDB Engine Error # 11010 Table or backup file 'No_Such_Table' does not exist."));
  ui().Click(w->btnPrint);
  EXPECT_TRUE(recorder_->Calls.empty());
  EXPECT_EQ(Screen.Cursor(), TCursor::crDefault);

  // Without the failing query the flow gets as far as the layout.
  Steps().Build = nullptr;
  Steps().Layout = [](TReportDataEntryAncestor&) {
    TReportLayout layout;
    layout.Detail.Height = Inches(0.5);
    // The exception is raised when the band is printed and not when the layout is built, so it
    // strikes after the timer has been stopped.
    layout.Detail.BeforePrint = [](TReportBand&, TReportContext&) { throw Exception("The printer is out of paper."); };
    return layout;
  };
  ui().Expect(Box::Warning("The printer is out of paper."));
  ui().Expect(Box::Error("The printer is out of paper."));
  ui().Click(w->btnPreview);
  EXPECT_EQ(recorder_->Calls, (std::vector<std::string>{"timer off", "timer on"}));
  EXPECT_EQ(Screen.Cursor(), TCursor::crDefault);
  CloseWindow(w);
}

TEST_F(ReportPrintTest, AnEmptyReportFolderProposesTheDocumentsFolderAndTheChosenFolderIsKept) {
  // An empty path is the starting point: the dialog must then propose a folder by itself.
  ks::SetReportPath("");
  TReportTest* w = Open();
  const std::string chosen = Dir().File("printed") + "/Test Report.pdf";
  ui().ExpectModal<TFormReportPrintDialog>([&](TFormReportPrintDialog& dlg, TUiDriver& d) {
    // The dialog shows the expanded folder, while the stored path keeps the unexpanded
    // "($MyDocuments)".
    EXPECT_EQ(dlg.edFileName->Text(), ExpandReportFolder("($MyDocuments)") + "/Test Report.pdf");
    EXPECT_EQ(ReportPath(), "($MyDocuments)");
    d.Check(dlg.cbPrintToFile, true);
    // The proposed name is cleared first, so that the typed path does not mix with it.
    dlg.edFileName->SetText("");
    d.Type(dlg.edFileName, chosen);
    d.Click(dlg.btnOK);
  });
  ui().Click(w->btnPrint);
  ASSERT_EQ(devices_->Jobs.size(), 1u);
  EXPECT_EQ(devices_->Jobs[0].job.FileName, chosen);
  EXPECT_EQ(devices_->Jobs[0].job.DocumentName, "Test Report");
  // Only the folder part of the chosen file is kept; "Test Report.pdf" is cut off.
  EXPECT_EQ(ReportPath(), Dir().File("printed"));
  CloseWindow(w);
}

TEST_F(ReportTest, ShadingShowsTheShapeOnEveryOtherDetailBandInTheChosenColour) {
  TReportTest* w = Open();
  ksdb::TKSDBQuery rows(nullptr);
  rows.SetDatabaseName("Ravir");
  rows.SetSQL("select ReportID, Title from Report where ReportID < 120 order by ReportID");
  rows.Open();
  // Each call builds a new layout and rewinds the query, because the run before it has moved
  // through the rows. The returned list holds one entry for each rectangle in the dump.
  const auto shapes = [&]() {
    TReportLayout layout;
    layout.Pipeline = &rows;
    layout.Detail.Height = Inches(0.25);
    layout.Detail.Add(MakeShape("shpShading", 0, 0, Inches(7), Inches(0.25)));
    layout.Detail.Add(MakeDBText("txtTitle", 0, 0, Inches(3), Inches(0.2), "Title"));
    w->ApplyShading(layout, "shpShading");
    rows.First();
    const std::string dump = RunReport(layout).Dump();
    std::vector<std::string> lines;
    // Each "rect" is cut from where it stands to the end of its line, which keeps the colour for
    // the check below. The search goes on one character later.
    for (size_t at = dump.find("rect"); at != std::string::npos; at = dump.find("rect", at + 1))
      lines.push_back(dump.substr(at, dump.find('\n', at) - at));
    return lines;
  };
  // The shape is part of the layout even now, so an empty result means that it is hidden while the
  // box is unchecked.
  EXPECT_TRUE(shapes().empty());
  ui().Check(w->applyShadingCheckBox, true);
  EXPECT_TRUE(w->applyShadingColorCombo->Enabled());
  ui().Select(w->applyShadingColorCombo, "LightBlue");
  // The value holds blue in the high byte: light blue is red AD, green D8, blue E6, which gives
  // E6D8AD.
  EXPECT_EQ(w->GetShadingColor(), 0xE6D8AD);
  // Eight rows: the first, third, fifth and seventh are shaded.
  const auto shaded = shapes();
  ASSERT_EQ(shaded.size(), 4u);
  for (const std::string& s : shaded) EXPECT_NE(s.find("E6D8AD"), std::string::npos) << s;
  // Unchecking must take effect at the next run and must also disable the colour list again.
  ui().Check(w->applyShadingCheckBox, false);
  EXPECT_FALSE(w->applyShadingColorCombo->Enabled());
  EXPECT_TRUE(shapes().empty());
  CloseWindow(w);
}

// The report is shown twice, once with an owner and once without. The recorded owners show that a
// call without one falls back to Application.
TEST_F(ReportTest, ShowReportHandsTheOwnerToTheCreator) {
  std::vector<TComponent*> owners;
  // The creator registered here stands in for the real report, so that the test can note the owner
  // it is given.
  TFormManager::RegisterReportClass("TReportPointList", [&](TComponent* Owner, const std::vector<std::string>&,
                                                            const std::string&) -> TForm* {
    owners.push_back(Owner);
    return MakeForm<TReportTest>(Owner);
  });
  auto* opener = new TForm(Application);
  // ShowReport runs the report modally, so each call needs its own handler that closes the window;
  // without it the call would not return.
  ui().ExpectModal<TReportTest>([](TReportTest& r, TUiDriver& d) { d.Click(r.btnClose); });
  EXPECT_TRUE(TFormManager::ShowReport("TReportPointList", "Point List", {}, "Clubber", opener));
  ui().ExpectModal<TReportTest>([](TReportTest& r, TUiDriver& d) { d.Click(r.btnClose); });
  EXPECT_TRUE(TFormManager::ShowReport("TReportPointList", "Point List", {}, "Clubber"));
  EXPECT_EQ(owners, (std::vector<TComponent*>{opener, Application}));
  delete opener;
}

}  // namespace
}  // namespace kstest::foundation
