// The home page in the main window, started through the program entry over
// the sample folder (club year 2026-2027, current club date 16 December
// 2026, a Wednesday): the calendar grid's recount, tool bar and Grid menu,
// the chart and its settings, the alerts, visitors and birthdays with the
// members they open, the page changes, the per-user sizes and the main
// tabs' refresh.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/app_settings.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/keystead/program.h"
#include "app/main/dm_actions_and_images.h"
#include "app/main/formmain.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/chart/chart.h"
#include "platform/grid/grid.h"
#include "platform/grid/gridlayout.h"
#include "platform/report/preview.h"
#include "platform/ui/containers.h"
#include "platform/ui/menus.h"
#include "tests/app/main/home_page_fixture.h"
#include "tests/app/main/start_fixture.h"

namespace kstest::foundation {
namespace {

// A member of the sample's own kind added for the page: a T&T clubber
// with a session row on the current club date and a birthday on it.
const std::vector<std::string> kHomeRows = {
    "insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Filing_Name, Member_Type, Status, "
    "Birth_Date, BDate_Hidden) values (9101, 1, 'Hope', 'Zimmer', 'Zimmer, Hope', 'Clubber', 'Active', "
    "'2016-12-16', '2000-12-16')",
    "insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values (9101, '2026-2027', "
    "'T&T', 'Clubber', 'Red', True)",
    "insert into Person_Session (Person_ID, Session_ID, Club_Year, Club_Name, Session_Date, Person_Status, "
    "Member_Type, Attend) values (9101, 1, '2026-2027', 'T&T', '2026-12-16', 'Active', 'Clubber', 1)",
    "update Administration set Homepage_Notes = ''",
    "insert into Book (Person_ID, Book_ID, Book_Name, IsCurrent, Percent_Complete, Completed, Person_Status) values "
    "(9101, 1, 'Sky Book', True, 95, 'No', 'Active')",
    "insert into Book (Person_ID, Book_ID, Book_Name, IsCurrent, Percent_Complete, Completed, Completed_Date, "
    "Person_Status) values (9101, 2, 'Start Book', False, 100, 'Yes', '2026-12-16', 'Active')",
    "insert into Visitor (Person_ID, Visitor_Name, Date_Visited, Club_Visited) values (99999, 'Gone Visitor', "
    "'2026-12-16', 'T&T')",
    "insert into Visitor (Person_ID, Visitor_Name, Date_Visited, Club_Visited) values (9101, 'Hope Zimmer', "
    "'2026-12-16', 'T&T')",
    "insert into Visitor (Person_ID, Visitor_Name, Date_Visited, Club_Visited) values (9101, 'Early Visitor', "
    "'2026-12-09', 'T&T')"};

// The tests run the whole program: the database is prepared first, then InMainWindow starts the
// program and hands the shown window to the test's body. Changes that the start itself must read
// therefore have to be made before InMainWindow is called.
class HomeWindowTest : public StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    // The added rows need the database that the base class sets up, so this call comes second.
    Prepare(kHomeRows);
  }
  void TearDown() override {
    // The registered factory captures this fixture, so it must not outlive it; a later test that
    // opened a member window would otherwise write into a destroyed object.
    TFormManager::UnregisterFormClass("TFormMember");
    StartTest::TearDown();
  }
  // Runs Check in the started main window, then closes it.
  void InMainWindow(std::function<void(TFormMain&)> Check) {
    // The login and the check are arranged beforehand because the program call returns only after
    // the main window has closed.
    ExpectLogin();
    CloseMainWindowWhenShown(Check);
    EXPECT_EQ(RunKeysteadProgram(), 0);
    // Without this a start that never reached the main window would pass with the check never run.
    EXPECT_TRUE(mainShown_);
  }
  // A stand-in member window; the Person_IDs it was opened on.
  void RegisterMemberStandIn() {
    // The program asks the form manager for the window by its class name, so registering the same
    // name is enough to take its place. The Owner passed on to the window is the one the program
    // supplies.
    TFormManager::RegisterFormClass("TFormMember", [this](TComponent* Owner, const TFormOpenArgs& Args) -> TForm* {
      auto* w = new TStandInMemberWindow(Owner);
      w->Tag = Args.RecordID;
      Opened.push_back(Args.RecordID);
      return w;
    });
  }
  // One entry for each window opened, in order and with repeats, so a member opened twice appears
  // twice.
  std::vector<int> Opened;

  // A row on the screen and a record in the data are numbered apart once the grid is sorted or
  // grouped, hence the step through the row's record. The row should be a data row.
  static std::string Cell(TGridView* aView, int aRow, const char* aColumn) {
    return aView->CellText(aView->Row(aRow).record, aView->FindColumn(aColumn));
  }
  // Group headings are rows of the grid too, so only the rows of kind Data are counted; with all
  // groups collapsed the result is 0.
  static int DataRows(TGridView* aView) {
    int n = 0;
    for (int i = 0; i < aView->RowCount(); ++i) n += aView->Row(i).kind == TGridRow::Data;
    return n;
  }
  // The condition is appended to an existing "where", so it has to begin with " and"; an empty one
  // counts the whole club year.
  int SqlCount(const std::string& aWhere) {
    TRavirQuery q("select count(*) from Club_Session where Club_Year = '2026-2027'" + aWhere);
    return q.IntScalar();
  }
};

TEST_F(HomeWindowTest, TheCalendarGridRecountsOnlyFlaggedDatesWithTheTimerOff) {
  InMainWindow([&](TFormMain& main) {
    TGridView* view = main.cxGridSessionsTV1;
    EXPECT_EQ(DataRows(view), SqlCount(" and IsClubDate = True"));
    // Only the first two rows are compared: either their dates differ, or the clubs stand in
    // ascending order within the date.
    EXPECT_EQ(Cell(view, 0, "cxGridSessionsTV1Club_Name") <= Cell(view, 1, "cxGridSessionsTV1Club_Name") ||
                  Cell(view, 0, "cxGridSessionsTV1Session_Date") != Cell(view, 1, "cxGridSessionsTV1Session_Date"),
              true);
    EXPECT_EQ(main.qryClubSession().FieldByName("Session_Date")->AsDateTime(), CurrentClubDate())
        << "the current club date's row is focused";

    // The 99 marks every row as untouched. Only the rows flagged next may lose it, so whatever
    // still holds 99 after the refresh was not recounted.
    Exec("update Club_Session set NeedsToBeUpdated = False, Clubbers = 99");
    Exec("update Club_Session set NeedsToBeUpdated = True where Session_Date = '2026-12-16' and Club_Name = 'T&T'");
    Exec("update Club_Session set NeedsToBeUpdated = True where Session_Date = '2026-12-13'");
    std::vector<bool> timerDuringPosts;
    ksdb::TKSDBTable& session = *DM1()->tblClub_Session;
    // The hook runs just before each row is written, which is the only moment to see whether the
    // timer is off during the work; afterwards it is on again.
    session.BeforePost = [&](TDataSet*) { timerDuringPosts.push_back(main.Timer1->Enabled()); };
    main.RefreshClubCalendarGrid();
    // This checks two things at once: the number of posts and the state of the timer at each. If
    // three clubs had a row on 13 December, the list would have to hold four entries, the fourth
    // for T&T on the 16th, all of them false.
    EXPECT_EQ(timerDuringPosts, (std::vector<bool>(SqlCount(" and Session_Date = '2026-12-13'") + 1, false)));
    EXPECT_TRUE(main.Timer1->Enabled());
    // Each post stands for one recounted row, so the rows still at 99 must be all rows of the year
    // less the posts.
    EXPECT_EQ(SqlCount(" and Clubbers = 99"), SqlCount("") - static_cast<int>(timerDuringPosts.size()))
        << "the unflagged dates are not recounted";
    TRavirQuery hope("select Clubbers from Club_Session where Session_Date = '2026-12-16' and Club_Name = 'T&T'");
    // The new number must be the one counted from the attendance rows, and the check after it
    // rules out that this count happens to be 99 itself.
    EXPECT_EQ(hope.IntScalar(), main.GetAttendanceCountFromPersonSession("T&T", "Clubber", CurrentClubDate()));
    EXPECT_NE(hope.IntScalar(), 99);

    // A failing recount gives the controls and the timer back.
    Exec("update Club_Session set NeedsToBeUpdated = True where Session_Date = '2026-12-16'");
    session.BeforePost = [](TDataSet*) { throw Exception("locked"); };
    EXPECT_THROW(main.RefreshClubCalendarGrid(), Exception);
    // The hook must go before the next refresh: the rows it stopped are still flagged, and the
    // refresh at the end would run into the exception again.
    session.BeforePost = nullptr;
    EXPECT_TRUE(main.Timer1->Enabled());
    EXPECT_FALSE(main.qryClubSession().ControlsDisabled());

    MainFormIsLoading = true;
    // The query is closed first so that a refresh which did run would give itself away by opening
    // it.
    main.qryClubSession().Close();
    main.RefreshClubCalendarGrid();
    EXPECT_FALSE(main.qryClubSession().Active()) << "nothing runs while the window loads";
    // The loading mark is global state and has to be taken back, after which one more refresh
    // brings the calendar back for the rest of the run.
    MainFormIsLoading = false;
    main.RefreshClubCalendarGrid();
  });
}

TEST_F(HomeWindowTest, TheCalendarToolBar) {
  InMainWindow([&](TFormMain& main) {
    TGridView* view = main.cxGridSessionsTV1;
    TUiDriver& drv = ui();
    drv.Select(main.dxBarComboShowDates, "All Dates");
    EXPECT_EQ(DataRows(view), SqlCount(""));
    drv.Select(main.dxBarComboShowDates, "Non-Club Dates");
    EXPECT_EQ(DataRows(view), SqlCount(" and IsClubDate = False"));
    drv.Select(main.dxBarComboShowDates, "Club Dates");
    // The choice of dates was set back to club dates just before, so the count must satisfy both
    // tool bar choices together.
    drv.Select(main.dxBarComboHomepageCalendarClubNames, "Sparks");
    EXPECT_EQ(DataRows(view), SqlCount(" and IsClubDate = True and Club_Name = 'Sparks'"));
    for (int i = 0; i < view->RowCount(); ++i) EXPECT_EQ(Cell(view, i, "cxGridSessionsTV1Club_Name"), "Sparks");

    // The loop ends on "(All)" on purpose, because the checks after it count the rows of all clubs
    // again.
    for (const char* club : {"Sparks", "(All)"}) {
      drv.Select(main.dxBarComboHomepageCalendarClubNames, club);
      std::string caption;
      // The preview is modal, so its handling must be arranged before the click, which does not
      // return until the preview closes. The caption is copied inside for the same reason: the
      // form is not at hand afterwards.
      ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& p, TUiDriver& d) {
        caption = p.Caption();
        d.Click(p.btnClose);
      });
      drv.Click(main.dxBarButtonPrintCalendar);
      // The entry "(All)" is told by its opening bracket and becomes "All Clubs" in the title; a
      // club's name is used as it is, as in "2026-2027 Club Calendar - Sparks".
      EXPECT_EQ(caption, std::string("2026-2027 Club Calendar - ") + (club[0] == '(' ? "All Clubs" : club));
    }
    // The File menu's print button shows the last grid previewed.
    ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& p, TUiDriver& d) { d.Click(p.btnClose); });
    main.dxBarButton1Click(nullptr);

    // Refresh flags the current date of every club of the year.
    Exec("update Club_Session set Clubbers = 99 where Session_Date = '2026-12-16'");
    drv.Click(main.dxBarButtonRefresh);
    EXPECT_EQ(SqlCount(" and Session_Date = '2026-12-16' and Clubbers = 99"), 0);
    // The recount must also clear the flags that the button set, or the same rows would be counted
    // again at the next refresh.
    EXPECT_EQ(SqlCount(" and NeedsToBeUpdated = True"), 0);

    // Collapsing can hide rows only when there are groups, so the grid is first grouped by club.
    view->FindColumn("cxGridSessionsTV1Club_Name")->SetGroupIndex(0);
    drv.Click(main.dxBarButtonCollapse);
    EXPECT_EQ(DataRows(view), 0);
    drv.Click(main.dxBarButtonExpand);
    EXPECT_EQ(DataRows(view), SqlCount(" and IsClubDate = True"));
    EXPECT_FALSE(view->GroupByBox);
    drv.Check(main.dxBarButtonGroupByBox, true);
    EXPECT_TRUE(view->GroupByBox);
    drv.Check(main.dxBarButtonGroupByBox, false);
    EXPECT_FALSE(view->GroupByBox);

    ui().Expect(Box::Information(
        "The records shown here are read-only. If you have Admin privileges, you may edit these records under Admin "
        "> Club Setup > Club Calendars.You can use the Filtering, Grouping, Sorting, Column-hiding, Printing, and "
        "layout features of the grid to get the data to appear the way you want. You can save, reset, or restore "
        "default grid layout using the items under the Grid button."));
    drv.Click(main.dxBarButtonInfo);
  });
}

// Two files take part: the default layout, written at each start, and the user's own, which exists
// only after a save. Reset goes back to the user's file, while Restore deletes it and returns to
// the default.
TEST_F(HomeWindowTest, TheGridMenuSavesResetsAndRestoresTheCalendarLayout) {
  InMainWindow([&](TFormMain& main) {
    TGridView* view = main.cxGridSessionsTV1;
    TUiDriver& drv = ui();
    const std::string userFile = GetUserGridIniFileName("cxGridSessionsTV1");
    const std::string defaultFile = DataPath() + "/Default_cxGridSessionsTV1.ini";
    ASSERT_TRUE(std::filesystem::exists(defaultFile)) << "written at each start";
    TGridColumn* theme = view->FindColumn("cxGridSessionsTV1Theme");
    // The position is noted before anything moves, since it is what the last restore must bring
    // back.
    const int designed = theme->Index();

    drv.Menu(main.PopupMenuCalendarGrid, "Restore Default Grid Layout");
    EXPECT_FALSE(std::filesystem::exists(userFile));
    // The column is moved while there is still no user file, so a Restore that wrongly acted here
    // would show as a changed position.
    theme->SetIndex(0);
    drv.Menu(main.PopupMenuCalendarGrid, "Restore Default Grid Layout");
    EXPECT_EQ(theme->Index(), 0) << "without a saved file nothing changes";

    drv.Menu(main.PopupMenuCalendarGrid, "Save Current Grid Layout");
    ASSERT_TRUE(std::filesystem::exists(userFile));
    // The saved layout has the column at 0; moving it to 5 afterwards gives Reset something to
    // undo.
    theme->SetIndex(5);
    drv.Menu(main.PopupMenuCalendarGrid, "Reset Grid Layout");
    EXPECT_EQ(theme->Index(), 0) << "the saved layout";
    drv.Menu(main.PopupMenuCalendarGrid, "Restore Default Grid Layout");
    EXPECT_FALSE(std::filesystem::exists(userFile));
    EXPECT_EQ(theme->Index(), designed) << "the layout the program was built with";
  });
}

TEST_F(HomeWindowTest, TheChartFollowsTheSharedSettingsAndItsMenuStoresThem) {
  InMainWindow([&](TFormMain& main) {
    EXPECT_EQ(main.Series1->Count(), static_cast<int>(main.WeeklyAttendance("Clubbers").size()));
    EXPECT_GT(main.Series1->Count(), 0);
    EXPECT_EQ(main.Series1->Title(), "Clubbers");
    EXPECT_EQ(main.Series2->Title(), "Leaders");
    // Counted dates: no foot; none counted yet: the foot says why it is empty.
    EXPECT_EQ(main.Chart1->Foot(), "");
    // Zeroes in all rows stand for a year in which nothing has been counted, which is when the
    // chart explains itself in its foot.
    Exec("update Club_Session set Clubbers = 0, Leaders = 0");
    main.RefreshHomePageChart();
    EXPECT_EQ(main.Chart1->Foot(), "No attendance has been counted yet for the club year " + CurrentClubYear() +
                                       ": the chart fills in as the club dates are counted.");
    // One counted week is enough to take the explanation away again.
    Exec("update Club_Session set Clubbers = 3 where Week_Number = 1");
    main.RefreshHomePageChart();
    EXPECT_EQ(main.Chart1->Foot(), "");
    struct TCase {
      const char* Type;
      const char* Position;
      TSeriesKind Kind;
      TLegendAlignment Legend;
    };
    // Only a line type and a bar type are known by name. Other types fall back to bars, as the
    // third and fourth case show, and an empty position falls back to the right.
    const TCase cases[] = {{"TLineSeries", "laTop", TSeriesKind::Line, TLegendAlignment::laTop},
                           {"TBarSeries", "laBottom", TSeriesKind::Bar, TLegendAlignment::laBottom},
                           {"TFastLineSeries", "laLeft", TSeriesKind::Bar, TLegendAlignment::laLeft},
                           {"", "", TSeriesKind::Bar, TLegendAlignment::laRight}};
    for (const TCase& c : cases) {
      // The table name is quoted because OPTION is a reserved word in SQL.
      Exec(std::string("update \"Option\" set Chart1_SeriesType = '") + c.Type + "', Chart1_Legend_Position = '" +
           c.Position + "', Chart1_ShowLeaders = False, Chart1_View3D = True, Chart1_ShowLegend = True");
      // The row was changed behind the window's back, so the settings must be loaded again before
      // the chart can follow them.
      main.LoadChartSettings();
      EXPECT_EQ(main.Series1->Kind(), c.Kind) << c.Type;
      EXPECT_EQ(main.Series2->Kind(), c.Kind) << c.Type;
      EXPECT_EQ(main.Chart1->Legend.Alignment(), c.Legend) << c.Position;
      EXPECT_FALSE(main.Series2->Visible());
      EXPECT_TRUE(main.Chart1->View3D());
      EXPECT_EQ(main.dxBarButtonLineChart->Checked(), c.Kind == TSeriesKind::Line);
      EXPECT_EQ(main.dxBarButtonBarChart->Checked(), c.Kind == TSeriesKind::Bar);
      EXPECT_FALSE(main.dxBarButtonShowLeaders->Checked());
      EXPECT_TRUE(main.dxBarButtonView3D->Checked());
    }
    TUiDriver& drv = ui();
    // Each call runs a fresh query, so it sees what the menu stored and not what the window holds
    // in memory.
    const auto stored = [&](const char* aColumn) {
      TRavirQuery q(std::string("select ") + aColumn + " from \"Option\"");
      return q.Scalar().AsString();
    };
    // The menu starts from the last case above: bars, leaders hidden, 3D on and the legend shown.
    // The on/off items turn these round, so Show Leaders must store True and Use 3D Style must
    // store False.
    drv.Menu(main.PopupMenuChart, "Line Chart");
    EXPECT_EQ(stored("Chart1_SeriesType"), "TLineSeries");
    drv.Menu(main.PopupMenuChart, "Show Leaders");
    EXPECT_TRUE(main.Series2->Visible());
    EXPECT_EQ(stored("Chart1_ShowLeaders"), "True");
    drv.Menu(main.PopupMenuChart, "Use 3D Style");
    EXPECT_EQ(stored("Chart1_View3D"), "False");
    drv.Menu(main.PopupMenuChart, "Legend Position|Bottom");
    EXPECT_EQ(stored("Chart1_Legend_Position"), "laBottom");
    EXPECT_TRUE(main.dxBarButtonLegendBottom->Checked());
    drv.Menu(main.PopupMenuChart, "Show Legend");
    EXPECT_EQ(stored("Chart1_ShowLegend"), "False");
    EXPECT_FALSE(main.dxBarSubItemLegendPosition->Enabled) << "no position without a legend";
    drv.Menu(main.PopupMenuChart, "Show Legend");
    EXPECT_TRUE(main.dxBarSubItemLegendPosition->Enabled);
    drv.Menu(main.PopupMenuChart, "Bar Chart");
    EXPECT_EQ(stored("Chart1_SeriesType"), "TBarSeries");
  });
}

TEST_F(HomeWindowTest, AlertsVisitorsAndBirthdaysOpenTheirMembers) {
  RegisterMemberStandIn();
  InMainWindow([&](TFormMain& main) {
    // Over the member window the program registered at its start.
    RegisterMemberStandIn();
    const std::string date = DateToStr(CurrentClubDate());
    // Of the three visitors added, two came on 16 December; the one dated a week earlier must not
    // be counted.
    EXPECT_EQ(main.cxGroupBoxVisitors->Caption(), "2 Visitors on " + date);
    EXPECT_EQ(main.cxGroupBoxBooks->Caption(), "1 Active member is close to finishing a book");
    EXPECT_EQ(main.cxGroupBoxFinishedBooks->Caption(), "1 Active member finished a book on " + date);
    ksdb::TKSDBQuery& birthdays = *DM1()->qryBirthdays;
    // The window stops the day before the club's next date on the same weekday; subtracting 1 from
    // a date goes back one day.
    const std::string next = DateToStr(main.GetNextClubDateOnSameMeetingDay(CurrentClubDate()) - 1);
    EXPECT_EQ(main.cxGroupBoxBirthdays->Caption(),
              std::to_string(birthdays.RecordCount()) + " Birthdays from " + date + " to " + next);
    EXPECT_EQ(DataRows(main.cxGridBirthdaysTV1), birthdays.RecordCount());
    EXPECT_EQ(DataRows(main.cxGridBooksTV1), 1);
    EXPECT_EQ(DataRows(main.cxGridFinishedBooksTV1), 1);
    // The query is placed on the added member, so that the key press in the birthdays grid further
    // down opens 9101 and not whoever comes first.
    ASSERT_TRUE(birthdays.Locate("Person_ID", Variant(9101), {}));

    TGridView* visitors = main.cxGridVisitorsTV1;
    ASSERT_EQ(DataRows(visitors), 2);
    EXPECT_EQ(Cell(visitors, 0, "cxGridVisitorsTV1Visitor_Name"), "Gone Visitor");
    visitors->SetFocusedRow(0);
    // This visitor carries the id 99999, for which there is no member. The grid must then say so
    // and open no window, which is why the list of opened ids is still empty after the double
    // click.
    ui().Expect(Box::Information("The member record for \"Gone Visitor\" is no longer in the database."));
    visitors->DoubleClick(0);
    EXPECT_TRUE(Opened.empty());
    // Each grid opens the member; the window is freed again after each.
    const auto freeWindows = [] {
      for (TForm* f : FormManager()->Windows()) delete f;
    };
    visitors->SetFocusedRow(1);
    visitors->DoubleClick(1);
    freeWindows();
    TKey enter = VK_RETURN;
    main.cxGridBirthdaysTV1->KeyDown(enter, 0);
    freeWindows();
    main.cxGridBooksTV1->SetFocusedRow(0);
    main.cxGridBooksTV1->DoubleClick(0);
    freeWindows();
    main.cxGridFinishedBooksTV1->SetFocusedRow(0);
    // KeyDown is given the key in a variable, so it is set again and the second press does not
    // depend on what the first left in it.
    enter = VK_RETURN;
    main.cxGridFinishedBooksTV1->KeyDown(enter, 0);
    freeWindows();
    // One entry from each of the four grids, two opened by double click and two by the Enter key,
    // all for the same member.
    EXPECT_EQ(Opened, (std::vector<int>{9101, 9101, 9101, 9101}));
    FormManager()->CloseAllWindows();
  });
}

TEST_F(HomeWindowTest, PageChangesOpenWhatThePagesShow) {
  InMainWindow([&](TFormMain& main) {
    TPageControl* pages = main.cxPageControlClubCalendarAndNotes;
    // Each step closes the data behind a page and then turns to that page, so the data can only be
    // active again because the page change opened it.
    main.qryHomepageBooks().Close();
    pages->SetActivePage(main.cxTabSheetBooks);
    EXPECT_TRUE(main.qryHomepageBooks().Active());
    main.qryClubSession().Close();
    pages->SetActivePage(main.cxTabSheetClubCalendar);
    EXPECT_TRUE(main.qryClubSession().Active());
    DM1()->tblAdministration->Close();
    pages->SetActivePage(main.cxTabSheetHomepageNotes);
    EXPECT_TRUE(DM1()->tblAdministration->Active());
    DM1()->tblPhoto_Home->Close();
    pages->SetActivePage(main.cxTabSheetPhoto);
    EXPECT_TRUE(DM1()->tblPhoto_Home->Active());

    EXPECT_EQ(main.cxTabSheetHomepageNotes->ImageIndex.Get(), -1) << "no notes at the start";
    pages->SetActivePage(main.cxTabSheetHomepageNotes);
    TUiDriver& drv = ui();
    drv.Type(main.cxDBMemoHomepageNotes, "Bring the banner");
    // Moving the focus away ends the edit in the memo; only then does the text reach the field and
    // the tab gets its image.
    drv.Focus(main.cxComboBoxCurrentClubDate);
    EXPECT_EQ(main.cxTabSheetHomepageNotes->ImageIndex.Get(), ImageHomepageNotes);
    // The notes image must be the last one in the list, so an image added behind it breaks this
    // check.
    EXPECT_EQ(DMActionsAndImages()->ImageList16px->Count(), ImageHomepageNotes + 1);

    main.SetHeight(main.Height() + 90);
    // The height follows the pages in whole numbers: pages 300 high would give 300 / 3 + 20 = 120.
    EXPECT_EQ(main.cxGroupBoxFinishedBooks->Height(), pages->Height() / 3 + 20);
  });
}

TEST_F(HomeWindowTest, TheHomeLayoutIsKeptPerUser) {
  // These sizes must be stored before the program starts, because the window reads them on its way
  // up. The page index counts from 0, so 1 is the books page.
  Prepare({"update DB_User set PanelHomepageLeft_Width = 300, GroupBoxCalendar_Height = 170, "
           "GroupBoxBirthdays_Height = 200, Chart1_Height = 210, PgCtrlCalendarAndNotesPageIndex = 1 "
           "where User_ID = 100"});
  InMainWindow([&](TFormMain& main) {
    EXPECT_EQ(main.PanelHomepageLeft->Width(), 300);
    EXPECT_EQ(main.cxGroupBoxBirthdays->Height(), 200);
    EXPECT_EQ(main.cxGroupBoxAttendance->Height(), 210);
    EXPECT_EQ(main.cxPageControlClubCalendarAndNotes->ActivePage(), main.cxTabSheetBooks);
    // The birthdays box stays between 160 and what the calendar left of the
    // panel at the start.
    const int room = main.cxGroupBoxBirthdays->Constraints().MaxHeight;
    EXPECT_GE(room, 160);
    // One height below the range and one above it: 40 is raised to 160, and 500 more than the room
    // is cut back to the room.
    for (const auto& [asked, kept] : {std::pair{40, 160}, std::pair{room + 500, room}}) {
      main.cxGroupBoxBirthdays->SetHeight(asked);
      EXPECT_EQ(main.cxGroupBoxBirthdays->Height(), kept) << asked;
    }
    // The height goes back to 200 because the save below stores whatever the box has at that
    // moment.
    main.cxGroupBoxBirthdays->SetHeight(200);

    main.PanelHomepageLeft->SetWidth(280);
    main.cxGroupBoxAttendance->SetHeight(220);
    // The changes are written only by this action, with the current page stored along with the
    // sizes.
    main.ActionSaveHomepageLayout->Execute();
    TRavirQuery stored(
        "select PanelHomepageLeft_Width, GroupBoxBirthdays_Height, Chart1_Height, PgCtrlCalendarAndNotesPageIndex "
        "from DB_User where User_ID = 100");
    ksdb::TKSDBQuery& r = stored.Open();
    EXPECT_EQ(r.Fields().Fields(0)->AsInteger(), 280);
    EXPECT_EQ(r.Fields().Fields(1)->AsInteger(), 200);
    EXPECT_EQ(r.Fields().Fields(2)->AsInteger(), 220);
    EXPECT_EQ(r.Fields().Fields(3)->AsInteger(), 1);
    r.Close();

    // The stored sizes are spoiled first, so the 160 read back afterwards must have been written
    // by the reset itself and not left from the save.
    Exec("update DB_User set GroupBoxBirthdays_Height = 0, Chart1_Height = 100 where User_ID = 100");
    main.ActionResetHomepageLayout->Execute();
    EXPECT_EQ(main.cxGroupBoxBirthdays->Height(), 160);
    EXPECT_EQ(main.cxGroupBoxAttendance->Height(), 160);
    TRavirQuery back("select GroupBoxBirthdays_Height, Chart1_Height from DB_User where User_ID = 100");
    EXPECT_EQ(back.Open().Fields().Fields(0)->AsInteger(), 160);
    // Open has already run the statement, so the second column is read from the same open result.
    EXPECT_EQ(back.Query().Fields().Fields(1)->AsInteger(), 160);
    back.Query().Close();

    // The signed-in user is global state; the real id is kept here so that it can be put back
    // after the case with an unknown user.
    const int32_t user = CurrentUserID();
    SetCurrentUser(4242, "nobody", "No Body", "User", 0);
    ui().Expect(Box::Error("ActionSaveHomepageLayout was unable to locate User_ID 4242 therefore layout preferences "
                           "will not be saved."));
    main.ActionSaveHomepageLayout->Execute();
    // The failed save is reported twice, in a box for the user and in the error log, and the
    // logged text carries the form's name in front.
    EXPECT_EQ(Value("select Error_Description from Error_Log where Error_Description like "
                    "'FormMain.ActionSaveHomepageLayout%'"),
              "FormMain.ActionSaveHomepageLayout was unable to locate User_ID 4242");
    SetCurrentUser(user, "Demo", "Demonstration Administrator", "Administrator", 2);
  });
}

TEST_F(HomeWindowTest, TheHomeOrReportsTabRefreshesTheFlaggedAttendance) {
  InMainWindow([&](TFormMain& main) {
    TTabSheet* reports = main.TabSheetReports;
    TTabSheet* clubbers = main.TabSheetClubbers;
    // The same number in each club date makes the refreshed chart easy to predict, and it differs
    // from what the chart drew at the start.
    Exec("update Club_Session set Clubbers = 77, Leaders = 0 where IsClubDate = True");
    main.NeedToRefreshHomePageAttendance = true;
    main.cxPageControlMain->SetActivePage(clubbers);
    EXPECT_TRUE(main.NeedToRefreshHomePageAttendance) << "another tab leaves it";
    main.cxPageControlMain->SetActivePage(reports);
    EXPECT_FALSE(main.NeedToRefreshHomePageAttendance);
    // The next check reads the first point, which exists only if the series has one, so the test
    // stops here otherwise.
    ASSERT_GT(main.Series1->Count(), 0);
    // A point adds up all clubs of its week, and its label is the week number. With three club
    // dates in that week the value would be 3 times 77, which is 231.
    EXPECT_EQ(main.Series1->Points().front().Value, 77.0 * SqlCount(" and IsClubDate = True and Week_Number = " +
                                                                      main.Series1->Points().front().Label));
    main.cxPageControlMain->SetActivePage(main.TabSheetHome);
  });
}

}  // namespace
}  // namespace kstest::foundation
