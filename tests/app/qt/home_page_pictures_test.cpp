// The main window's home page under the Qt backend on the offscreen
// platform, started through the program entry over the sample folder as
// "demo" with two clubbers added (both near the end of a book, one having
// finished another on the current club date, both with a birthday before
// the next club date), three visitors of the date and a note: a picture of
// the Home tab on each of its four pages and one of the chart as lines
// with the legend at the bottom.  The pictures go to $KS_SCREENSHOTS when
// it is set, else into the test's folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/formlogin.h"
#include "app/foundation/session_state.h"
#include "app/keystead/program.h"
#include "app/main/formmain.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/registration.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/ui.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/foundation/login_fixture.h"
#include "tests/app/qt/program_qt_fixture.h"
#include "tests/support/temp_dir.h"

namespace kstest::foundation {
namespace {

using namespace ks;

const std::vector<std::string> kPictureRows = {
    "insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Filing_Name, Member_Type, Status, "
    "Birth_Date, BDate_Hidden) values (9101, 1, 'Hope', 'Zimmer', 'Zimmer, Hope', 'Clubber', 'Active', "
    "'2016-12-18', '2000-12-18')",
    "insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Filing_Name, Member_Type, Status, "
    "Birth_Date, BDate_Hidden) values (9102, 1, 'Noel', 'Zimmer', 'Zimmer, Noel', 'Clubber', 'Active', "
    "'2015-12-20', '2000-12-20')",
    "insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values (9101, '2026-2027', "
    "'T&T', 'Clubber', 'Red', True)",
    "insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values (9102, '2026-2027', "
    "'T&T', 'Clubber', 'Blue', True)",
    "insert into Person_Session (Person_ID, Session_ID, Club_Year, Club_Name, Session_Date, Person_Status, "
    "Member_Type, Attend) values (9101, 1, '2026-2027', 'T&T', '2026-12-16', 'Active', 'Clubber', 1)",
    "insert into Person_Session (Person_ID, Session_ID, Club_Year, Club_Name, Session_Date, Person_Status, "
    "Member_Type, Attend) values (9102, 1, '2026-2027', 'T&T', '2026-12-16', 'Active', 'Clubber', 1)",
    "insert into Book (Person_ID, Book_ID, Book_Name, IsCurrent, Percent_Complete, Completed, Person_Status) values "
    "(9101, 1, 'Sky Book', True, 97, 'No', 'Active')",
    "insert into Book (Person_ID, Book_ID, Book_Name, IsCurrent, Percent_Complete, Completed, Person_Status) values "
    "(9102, 1, 'Sky Book', True, 92, 'No', 'Active')",
    "insert into Book (Person_ID, Book_ID, Book_Name, IsCurrent, Percent_Complete, Completed, Completed_Date, "
    "Person_Status) values (9101, 2, 'Start Book', False, 100, 'Yes', '2026-12-16', 'Active')",
    "insert into Visitor (Person_ID, Visitor_Name, Brought_By_Name, Date_Visited, Club_Visited) values (0, "
    "'Ava Guest', 'Hope Zimmer', '2026-12-16', 'T&T')",
    "insert into Visitor (Person_ID, Visitor_Name, Brought_By_Name, Date_Visited, Club_Visited) values (0, "
    "'Ben Guest', 'Noel Zimmer', '2026-12-16', 'T&T')",
    "insert into Visitor (Person_ID, Visitor_Name, Brought_By_Name, Date_Visited, Club_Visited) values (0, "
    "'Cara Guest', '', '2026-12-16', 'Sparks')",
    "update Administration set Homepage_Notes = 'Bring the banner to the Christmas party on 23 December.'",
    // The start recounts the calendar's figures from the sample's marks.
    "update Club_Session set NeedsToBeUpdated = True where Club_Year = '2026-2027'"};

using HomePagePicturesTest = ProgramQtTest;

TEST_F(HomePagePicturesTest, TheHomeTabOnEachPageAndTheChartAsLines) {
  MakeDataFolder(kPictureRows);
  bool typed = false, shown = false;
  int ticks = 0;
  std::string visitors, books, birthdays;
  TTimer driver(nullptr);
  driver.SetInterval(20);
  driver.OnTimer = [&](TPersistent*) {
    if (GaveUp(ticks, driver)) return;
    auto* login = dynamic_cast<TFormLogin*>(Application->FindForm("TFormLogin"));
    if (!typed && login != nullptr && login->Visible()) {
      typed = true;
      Application->Dispatch(login, [login] { login->editUserName->SetFocus(); });
      for (char c : std::string("demo")) ks::qt::SendKeyToControl(*login->editUserName, c);
      Application->Dispatch(login, [login] { login->editPassword->SetFocus(); });
      for (char c : std::string(DemoPassword)) ks::qt::SendKeyToControl(*login->editPassword, c);
      ks::qt::SendKeyToControl(*login->editPassword, '\r');
      return;
    }
    auto* main = dynamic_cast<TFormMain*>(Application->MainForm());
    if (main == nullptr || !main->Visible()) return;
    shown = true;
    driver.SetEnabled(false);
    main->SetBounds(0, 0, 1280, 800);
    ks::qt::TurnEventLoop();
    visitors = main->cxGroupBoxVisitors->Caption();
    books = main->cxGroupBoxBooks->Caption();
    birthdays = main->cxGroupBoxBirthdays->Caption();
    const struct {
      TTabSheet* Page;
      const char* File;
    } pages[] = {{main->cxTabSheetClubCalendar, "home-calendar.png"},
                 {main->cxTabSheetBooks, "home-handbook-alerts.png"},
                 {main->cxTabSheetHomepageNotes, "home-notes.png"},
                 {main->cxTabSheetPhoto, "home-photo.png"}};
    for (const auto& p : pages) {
      Application->Dispatch(main, [&] { main->cxPageControlClubCalendarAndNotes->SetActivePage(p.Page); });
      ks::qt::TurnEventLoop();
      Picture(*main->TabSheetHome, p.File);
    }
    Application->Dispatch(main, [main] {
      main->dxBarButtonLineChartClick(nullptr);
      main->dxBarButtonLegendBottomClick(nullptr);
    });
    ks::qt::TurnEventLoop();
    Picture(*main->cxGroupBoxAttendance, "home-chart-lines-legend-bottom.png");
    ks::qt::AnswerNextMessageBoxYes();
    main->Close();
  };
  driver.SetEnabled(true);
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(visitors, "3 Visitors on 12/16/2026");
  EXPECT_EQ(books, "2 Active members are close to finishing a book");
  EXPECT_NE(birthdays.find(" Birthdays from 12/16/2026 to "), std::string::npos) << birthdays;
}

}  // namespace
}  // namespace kstest::foundation
