// The current handbook status report window: its modes and enabled
// states, the Summary with its figures, award rows and projected award
// counts, the Detail pages with their section columns, the Quick View's
// bars, the data area and the modeless preview, over T&T members of the
// test's own holding a handbook of twelve required sections.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/foundation/formexportdlg.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/reports/handbook_status_report.h"
#include "platform/runtime/datetime.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

struct THbkPages {
  TPageModel Model;
  bool OnPage(size_t aPage, const std::string& aText) const {
    if (aPage >= Model.Pages.size()) return false;
    for (const TPageItem& i : Model.Pages[aPage].Items)
      if (i.Kind == TPageItemKind::Text && i.Text == aText) return true;
    return false;
  }
  int Count(const std::string& aText) const {
    int n = 0;
    for (const TPage& p : Model.Pages)
      for (const TPageItem& i : p.Items)
        if (i.Kind == TPageItemKind::Text && i.Text == aText) ++n;
    return n;
  }
  const TPageItem* Find(size_t aPage, const std::string& aText) const {
    if (aPage >= Model.Pages.size()) return nullptr;
    for (const TPageItem& i : Model.Pages[aPage].Items)
      if (i.Kind == TPageItemKind::Text && i.Text == aText) return &i;
    return nullptr;
  }
  bool Contains(size_t aPage, const std::string& aPart) const {
    if (aPage >= Model.Pages.size()) return false;
    for (const TPageItem& i : Model.Pages[aPage].Items)
      if (i.Kind == TPageItemKind::Text && i.Text.find(aPart) != std::string::npos) return true;
    return false;
  }
};

// The minute timer as the print flow turns it off and on.
class THbkTimerRecorder : public TRecordingMainWindow {
 public:
  void SetMinuteTimerEnabled(bool Value) override { Calls.push_back(Value ? "timer on" : "timer off"); }
};

class HandbookStatusReportTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    Exec("delete from Report_Mod where ReportID = 112");
    Exec("update Gen_Book set IsEntranceBooklet = False");
    Exec("delete from Gen_Book where Book_ID in (501, 502)");
    Exec("insert into Gen_Book (Book_ID, Book_Name, Base_Club, Book_Order, ClubOrder_BookOrder, IsEntranceBooklet, "
         "IsBibleReading, CountsInAccumAward, Req_Section_Count) values "
         "(501, 'Test Entrance Booklet', 'T&T', 1, 99001, True, False, False, 2)");
    Exec("insert into Gen_Book (Book_ID, Book_Name, Base_Club, Book_Order, ClubOrder_BookOrder, IsEntranceBooklet, "
         "IsBibleReading, CountsInAccumAward, Req_Section_Count) values "
         "(502, 'Ultimate Test Handbook', 'T&T', 2, 99002, False, False, True, 12)");
    Exec("delete from Gen_Book_Award where Book_ID = 502");
    Exec("insert into Gen_Book_Award (Book_ID, Item_Number, Award_Name, Effective, Expiration) values "
         "(502, 'A100', 'Handbook Patch', '2000-01-01', '2099-12-31')");
    Exec("delete from Gen_Accum_Book_Award where Base_Club = 'T&T'");
    Exec("insert into Gen_Accum_Book_Award (Books_Completed, Base_Club, Item_Number, Award_Name, Effective, "
         "Expiration) values (1, 'T&T', 'A200', 'First Book Pin', '2000-01-01', '2099-12-31')");
    // Zoe is on schedule (8 sections this year), Max far behind with his
    // entrance booklet current as well; Lee is a leader, Ina inactive.
    Person(9601, "Zoe", "Adams");
    Person(9602, "Max", "Baker");
    Person(9603, "Lee", "Hill", "Leader");
    Person(9604, "Ina", "Cole");
    Exec("update Person set Status = 'Inactive' where Person_ID = 9604");
    Book(9601, 502, 67, "");
    Book(9602, 502, 25, "");
    Book(9602, 501, 50, "", true);
    for (int i = 0; i < 12; ++i) {
      Section(9601, 502, i, i < 8 ? Date(i % 4) : "", true);
      Section(9602, 502, i, i < 1 ? Date(8) : "", true);
    }
    Section(9601, 502, 20, "", false, "Extra One");
    Section(9602, 501, 0, "", true, "Booklet Part A");
    Section(9602, 501, 1, "", true, "Booklet Part B");
  }

  // A club date of T&T this autumn.
  static std::string Date(int aWeeksBack) {
    return FormatDateTime("yyyy-mm-dd", EncodeDate(2026, 11, 11) - 7 * aWeeksBack, DefaultFormatSettings());
  }
  void Person(int32_t aID, const std::string& aFirst, const std::string& aLast, const std::string& aType = "Clubber") {
    Member(aID, aFirst, "T&T", aType);
    Exec("update Person set Last_Name = '" + aLast + "', Filing_Name = '" + aLast + ", " + aFirst +
         "', Grade = '4' where Person_ID = " + std::to_string(aID));
  }
  void Book(int32_t aPerson, int32_t aBook, int aPercent, const std::string& aDone, bool aEntrance = false) {
    Exec("insert into Book (Person_ID, Book_ID, Book_Name, Book_Order, Item_Number, IsCurrent, IsEntranceBooklet, "
         "Percent_Complete, Completed, Completed_Date, Person_Status) values (" + std::to_string(aPerson) + ", " +
         std::to_string(aBook) + ", '" + (aBook == 501 ? "Test Entrance Booklet" : "Ultimate Test Handbook") +
         "', " + (aBook == 501 ? "1" : "2") + ", 'T" + std::to_string(aBook) + "', True, " +
         (aEntrance ? "True" : "False") + ", " + std::to_string(aPercent) + ", '" + (aDone.empty() ? "No" : "Yes") +
         "', " + (aDone.empty() ? "null" : "'" + aDone + "'") + ", 'Active')");
  }
  void Section(int32_t aPerson, int32_t aBook, int aOrder, const std::string& aDone, bool aRequired,
               const std::string& aName = "") {
    const std::string name = aName.empty() ? "Section " + std::to_string(aOrder + 1) : aName;
    Exec("insert into Section (Person_ID, Book_ID, Unit_Order, Section_Order, Section_Name, Required, Completed, "
         "Completed_Date) values (" + std::to_string(aPerson) + ", " + std::to_string(aBook) + ", 1, " +
         std::to_string(aOrder) + ", " + QuotedSqlText(name) + ", '" + (aRequired ? "Yes" : "No") + "', '" +
         (aDone.empty() ? "No" : "Yes") + "', " + (aDone.empty() ? "null" : "'" + aDone + "'") + ")");
  }

  TReportCurrentHandbookStatus* Open() {
    auto* w = MakeForm<TReportCurrentHandbookStatus>(Application, "Clubber", std::vector<std::string>{});
    w->Show();
    return w;
  }
  void Close(TReportCurrentHandbookStatus* w) {
    ui().Click(w->btnClose);
    ui().Pump();
  }
  THbkPages Run(TReportCurrentHandbookStatus* w) {
    w->PrepareReport();
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 11, 12);
    return THbkPages{RunReport(w->GetReportToPrint(), options)};
  }
  std::vector<std::string> AwardRows(TReportCurrentHandbookStatus* w) {
    std::vector<std::string> rows;
    ksdb::TKSDBTable& t = *w->memTablePersonAward;
    for (t.First(); !t.Eof(); t.Next())
      rows.push_back(t.FieldByName("Member_Name")->AsString() + " " + t.FieldByName("Item_Number")->AsString() + " " +
                     (t.FieldByName("OnSchedule")->AsBoolean() ? "on" : "behind"));
    return rows;
  }
  static TForm* OpenPreview() {
    for (TForm* f : Screen.Forms())
      if (f->ClassName() == "TFormReportPreview" && f->Visible()) return f;
    return nullptr;
  }
};

TEST_F(HandbookStatusReportTest, TheTypesAndModesEnableTheirControls) {
  TReportCurrentHandbookStatus* w = Open();
  EXPECT_EQ(w->Caption(), "Report:  " + w->GetReportTitle());
  EXPECT_EQ(w->ClientWidth(), 706);
  EXPECT_EQ(w->ClientHeight(), 590);
  EXPECT_TRUE(w->cxRadioButtonDetail->Checked());
  EXPECT_EQ(w->cxLabelWarning->Color(), clInfoBk);
  EXPECT_FALSE(w->applyShadingCheckBox->Enabled());
  EXPECT_FALSE(w->graphColorCombo->Enabled());
  EXPECT_FALSE(w->cxButtonShowData->Visible());

  ui().Click(w->cxRadioButtonSummary);
  EXPECT_TRUE(w->applyShadingCheckBox->Enabled());
  EXPECT_EQ(w->cxLabelWarning->Color(), clYellow);
  EXPECT_TRUE(w->cxButtonShowData->Visible());
  EXPECT_FALSE(w->cxButtonShowData->Enabled());

  ui().Click(w->cxRadioButtonQuickView);
  EXPECT_EQ(w->cxRadioGroupSortBy->ItemIndex(), 2);
  EXPECT_FALSE(w->cxRadioGroupSortBy->Enabled());
  EXPECT_TRUE(w->graphColorCombo->Enabled());
  EXPECT_FALSE(w->applyShadingCheckBox->Enabled());
  EXPECT_EQ(w->cxLabelWarning->Color(), clYellow);
  ui().Click(w->cxRadioButtonDetail);
  EXPECT_TRUE(w->cxRadioGroupSortBy->Enabled());

  // The names: Active and Visitor members of the type.
  EXPECT_GE(w->cxCheckComboBoxMembers->Items.IndexOf("Adams, Zoe"), 0);
  EXPECT_LT(w->cxCheckComboBoxMembers->Items.IndexOf("Cole, Ina"), 0);
  ui().Select(w->memberTypeComboBox, "Leader");
  EXPECT_EQ(w->cxRadioButtonCriteria->Caption(), "All Leaders that match the following conditions:");
  EXPECT_EQ(w->cxRadioButtonSpecificNames->Caption(), "Only those Leaders selected below:");
  EXPECT_GE(w->cxCheckComboBoxMembers->Items.IndexOf("Hill, Lee"), 0);
  EXPECT_LT(w->cxCheckComboBoxMembers->Items.IndexOf("Adams, Zoe"), 0);
  ui().Select(w->memberTypeComboBox, "Clubbers and Leaders");
  EXPECT_EQ(w->cxRadioButtonCriteria->Caption(), "All members that match the following conditions:");
  EXPECT_EQ(w->cxRadioButtonSpecificNames->Caption(), "Only those members selected below:");
  ui().Select(w->memberTypeComboBox, "Clubber");

  // Specific names: the criteria go off; nothing checked, no printing.
  EXPECT_FALSE(w->cxCheckComboBoxMembers->Enabled());
  ui().Click(w->cxRadioButtonSpecificNames);
  EXPECT_TRUE(w->cxCheckComboBoxMembers->Enabled());
  EXPECT_FALSE(w->clubNameCheckComboBox->Enabled());
  EXPECT_FALSE(w->cxSpinEdit1->Enabled());
  EXPECT_FALSE(w->btnPrint->Enabled());
  EXPECT_FALSE(w->btnPreview->Enabled());
  ui().Check(w->cxCheckComboBoxMembers, {"Baker, Max"});
  EXPECT_TRUE(w->btnPreview->Enabled());
  Close(w);

  // Checked names are not kept for the next opening.
  w = Open();
  EXPECT_TRUE(w->cxCheckComboBoxMembers->CheckedItems().empty());
  EXPECT_TRUE(w->cxRadioButtonCriteria->Checked());
  Close(w);
}

TEST_F(HandbookStatusReportTest, TheSummaryPrintsFiguresAwardsAndTheProjectedCounts) {
  TReportCurrentHandbookStatus* w = Open();
  ui().Click(w->cxRadioButtonSummary);
  ui().Check(w->memberStatusCheckComboBox, {"Active"});
  const THbkPages pages = Run(w);
  ASSERT_GE(pages.Model.Pages.size(), 2u);
  const std::string today = DateToStr(static_cast<double>(static_cast<int64_t>(UiNow())));
  EXPECT_TRUE(pages.OnPage(0, "Current Handbook Status as of  " + today));
  EXPECT_TRUE(pages.OnPage(
      0, "Active Clubbers who have completed at least 0% of the required sections in their current handbook"));
  EXPECT_TRUE(pages.OnPage(0, "Current Club Date " + DateToStr(CurrentClubDate()) + "  Week " +
                                  IntToStr(CurrentWeekNumber())));
  EXPECT_TRUE(pages.OnPage(0, "Adams, Zoe"));
  EXPECT_TRUE(pages.OnPage(0, "Baker, Max"));
  EXPECT_TRUE(pages.OnPage(0, "8 of 12"));
  EXPECT_TRUE(pages.OnPage(0, "1 of 12"));
  // The book award for both, the first accumulated award ("Bk Cr" 1)
  // since neither completed a book yet.
  EXPECT_EQ(pages.Count("Handbook Patch"), 2);
  EXPECT_EQ(pages.Count("First Book Pin"), 2);
  EXPECT_EQ(pages.Count("Test Entrance Booklet"), 0);
  // Zoe's bar: 67 % of 0.4 in.
  bool bar = false;
  for (const TPageItem& i : pages.Model.Pages[0].Items)
    if (i.Kind == TPageItemKind::Rectangle && i.Box.Right - i.Box.Left == HandbookStatusBarWidth(67, Inches(0.4)))
      bar = true;
  EXPECT_TRUE(bar);

  // Each member and book award once; the counts take only Zoe's.
  EXPECT_EQ(AwardRows(w), (std::vector<std::string>{"Adams, Zoe A100 on", "Adams, Zoe A200 on", "Baker, Max A100 behind",
                                                    "Baker, Max A200 behind"}));
  const size_t last = pages.Model.Pages.size() - 1;
  EXPECT_TRUE(pages.OnPage(last, "Projected Award Counts for those On Schedule:"));
  EXPECT_TRUE(pages.Contains(last, "Qty   Item#    Award Name"));
  EXPECT_TRUE(pages.Contains(last, "1      A100    Handbook Patch"));
  EXPECT_TRUE(pages.Contains(last, "1      A200    First Book Pin"));
  EXPECT_EQ(w->cxMemoAwardCounts->Lines().Count(), 5);
  EXPECT_EQ(w->cxMemoAwardCounts->Lines()[0], "Projected Award Counts for those On Schedule: ");

  // A bound of 50 % leaves Max out; nobody at 100 % is "no records".
  ui().Click(w->cxRadioButtonCriteria);
  // (Max's entrance booklet at 50 % would stand in for his main book.)
  w->cxSpinEdit1->SetValue(60);
  const THbkPages bound = Run(w);
  EXPECT_TRUE(bound.OnPage(0, "Adams, Zoe"));
  EXPECT_FALSE(bound.OnPage(0, "Baker, Max"));
  w->cxSpinEdit1->SetValue(100);
  ui().Expect(Box::Information("No records match the selection criteria."));
  ui().Click(w->btnPreview);
  ui().Pump();
  Close(w);
}

TEST_F(HandbookStatusReportTest, TheDetailPrintsAPagePerMemberAndBookWithItsSections) {
  TReportCurrentHandbookStatus* w = Open();
  const THbkPages pages = Run(w);
  // Zoe's handbook and Max's: he has a main book, so his entrance
  // booklet has no page of its own.
  ASSERT_EQ(pages.Model.Pages.size(), 2u);
  EXPECT_TRUE(pages.OnPage(0, "Adams, Zoe"));
  EXPECT_TRUE(pages.OnPage(0, "Required Sections "));
  EXPECT_TRUE(pages.OnPage(0, "Review/Extra Credit Sections "));
  EXPECT_TRUE(pages.OnPage(0, "Extra One"));
  // Twelve sections in five columns: three rows, the sixth below the first.
  const TPageItem* first = pages.Find(0, "Section 1");
  const TPageItem* sixth = pages.Find(0, "Section 6");
  const TPageItem* eleventh = pages.Find(0, "Section 11");
  ASSERT_TRUE(first && sixth && eleventh);
  EXPECT_EQ(sixth->Box.Left, first->Box.Left);
  EXPECT_GT(sixth->Box.Top, first->Box.Top);
  EXPECT_GT(eleventh->Box.Top, sixth->Box.Top);
  EXPECT_GT(pages.Find(0, "Section 2")->Box.Left, first->Box.Left);
  EXPECT_TRUE(pages.OnPage(0, "8 of 12"));
  // Max's handbook page carries the booklet's required sections.
  EXPECT_TRUE(pages.OnPage(1, "Baker, Max"));
  EXPECT_TRUE(pages.OnPage(1, "Entrance Book: Test Entrance Booklet "));
  EXPECT_TRUE(pages.OnPage(1, "Booklet Part B"));
  EXPECT_FALSE(pages.OnPage(0, "Booklet Part B"));
  Close(w);
}

TEST_F(HandbookStatusReportTest, TheQuickViewGroupsByClubWithBarsInTheChosenColour) {
  Exec("update Book set Percent_Complete = 50 where Person_ID = 9601 and Book_ID = 502");
  TReportCurrentHandbookStatus* w = Open();
  ui().Click(w->cxRadioButtonQuickView);
  ui().Select(w->graphColorCombo, "Red");
  EXPECT_EQ(w->graphColorCombo->ColorValue(), clRed);
  const THbkPages pages = Run(w);
  EXPECT_TRUE(pages.OnPage(0, "T&T"));
  EXPECT_TRUE(pages.OnPage(0, "Ult Test Handbook"));
  EXPECT_TRUE(pages.OnPage(0, "Report Type: Quick View"));
  bool half = false;
  for (const TPageItem& i : pages.Model.Pages[0].Items)
    if (i.Kind == TPageItemKind::Rectangle && i.Box.Right - i.Box.Left == Inches(2.2) && i.Brush.Color == clRed)
      half = true;
  EXPECT_TRUE(half);

  Close(w);
}

TEST_F(HandbookStatusReportTest, TheDataAreaFollowsASummaryPrintAndTheModelessPreview) {
  TReportCurrentHandbookStatus* w = Open();
  ui().Click(w->cxRadioButtonSummary);
  EXPECT_FALSE(w->cxButtonShowData->Enabled());
  {
    THbkTimerRecorder timer;
    ui().Click(w->btnPreview);
    ui().Pump();
    // The minute timer runs again once the preview shows.
    EXPECT_EQ(timer.Calls, (std::vector<std::string>{"timer off", "timer on"}));
  }
  RegisterMainWindowServices(&Main());
  TForm* preview = OpenPreview();
  ASSERT_NE(preview, nullptr);
  EXPECT_FALSE(preview->IsModal());
  // The window is usable while the preview is open.
  ASSERT_TRUE(w->cxButtonShowData->Enabled());
  ui().Click(w->cxButtonShowData);
  EXPECT_EQ(w->ClientWidth(), 1014);
  EXPECT_EQ(w->ClientHeight(), 820);
  EXPECT_TRUE(w->cxGrid1->Visible());
  TGridTableView* v = w->cxGrid1DBTableView1;
  for (const char* hidden : {"id", "Person_ID", "Team_Name", "Team_Color", "Leader_Name", "Book_ID"})
    EXPECT_FALSE(v->ColumnByFieldName(hidden)->Visible()) << hidden;
  EXPECT_TRUE(v->ColumnByFieldName("Award_Name")->Visible());
  EXPECT_EQ(v->DataController().RecordCount(), 4);

  std::string proposed;
  ui().ExpectModal<TFormExportDlg>([&](TFormExportDlg& d, TUiDriver& drv) {
    proposed = d.cxTextEditFileName->Text();
    drv.Click(d.cxButtonCancel);
  });
  ui().Click(w->cxButtonExport);
  ui().Pump();
  EXPECT_EQ(proposed, "Current_Hbk_Status_Rpt_Data");

  // Closing the preview lets go of the member and book rows.
  ui().Click(static_cast<TFormReportPreview*>(preview)->btnClose);
  ui().Pump();
  EXPECT_EQ(OpenPreview(), nullptr);
  EXPECT_FALSE(w->qryClubber->Active());
  EXPECT_FALSE(w->qryBook->Active());

  ui().Click(w->cxRadioButtonDetail);
  EXPECT_FALSE(w->cxGrid1->Visible());
  EXPECT_EQ(w->ClientWidth(), 706);
  EXPECT_EQ(w->ClientHeight(), 590);
  Close(w);
}

}  // namespace
}  // namespace kstest::foundation
