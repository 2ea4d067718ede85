// The visitor report and the contact lists under Qt (offscreen) over the
// starting folder (pictures under $KS_SCREENSHOTS when set):
//
// visitor-report-window.png: the visitor report's window: the club-year
// and date-range choice with the current club date in both date combos,
// the "Brought By" member's criteria, the three report types, Group By,
// Sort By and the shading option.
// visitor-report-page1.png: type 1 of the current club year rendered from
// its PDF: "Visitor List", the subtitle, each bringing member with the
// visitors he brought, their grades, dates and clubs, and the counts.
// clubber-list-window.png: the clubber list's window with the status
// "Visitor" alone checked, so that "Visitor follow-up" is enabled.
// clubber-list-page1.png: the first page of the Active clubbers: the title,
// the church, "- CONFIDENTIAL -" at the top and bottom, each clubber with
// grade, gender, birth date, age, club and leader, the household's parents,
// address and public contacts, a rule under each.
// leader-list-window.png and leader-list-page1.png: the leader list's window
// and its first page with each leader's roles of the year.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/reports/contact_lists_report.h"
#include "app/reports/visitor_report.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "platform/qt/qtreport.h"
#include "platform/report/engine.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/command_output.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

void RunSql(const std::string& aSql) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL(aSql);
  q.ExecSQL();
}

std::string FirstOf(const std::string& aSql) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL(aSql);
  q.Open();
  return q.Eof() ? std::string() : q.Fields().Fields(0)->AsString();
}

class ContactReportsQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  template <class W>
  W* Shown() {
    return kstest::qtpictures::ShowReportWindow<W>();
  }
  // The first page of the report as PDF and PNG; the PDF's first page text.
  template <class W>
  std::string FirstPage(W* w, const std::string& aName) {
    return kstest::qtpictures::SaveReportPages(w, Dir.path(), aName);
  }
  template <class W>
  void Done(W* w) {
    kstest::qtpictures::CloseReportWindow(w);
  }
  kstest::TempDir Dir;
};

TEST_F(ContactReportsQtTest, TheThreeWindowsAndTheirFirstPages) {
  StartOnTheClubDate();
  TMainWindowRoutines routines;
  RunSql("update \"Option\" set Report_Confidential_Text = '- CONFIDENTIAL -'");
  // Visits of the year brought by two Active clubbers, and a private number
  // in the household of the first Active clubber.
  const std::string by = FirstOf(
      "select P.Person_ID from Person P, Role R where P.Person_ID = R.Person_ID and R.IsPrimary = True and "
      "R.Club_Year = '2026-2027' and P.Member_Type = 'Clubber' and P.Status = 'Active' order by P.Person_ID");
  const std::string household = FirstOf("select Household_ID from Person where Person_ID = " + by);
  ASSERT_FALSE(by.empty());
  for (const char* date : {"2026-10-07", "2026-10-14", "2026-11-11"})
    RunSql("insert into Visitor (Person_ID, Visitor_Name, Brought_By_ID, Brought_By_Name, Date_Visited, Club_Visited, "
           "Club_Year) values (" + by + ", 'Quinn Guest', " + by + ", 'A Member', '" + date + "', 'T&T', '2026-2027')");
  RunSql("insert into Communication (Household_ID, Category, Type, Display_As, IsPrimary, IsPrivate) values (" +
         household + ", 'Phone', 'Cell', '(999) 864-2000', False, True)");

  auto* v = Shown<TReportVisitorList>();
  kstest::qtpictures::SaveWindowPng(*v, Dir.path(), "visitor-report-window.png");
  qt::ClickControl(*v->cxRadioButtonClubYear, 8, v->cxRadioButtonClubYear->Height() / 2);
  Application->ProcessMessages();
  ASSERT_TRUE(v->cxRadioButtonClubYear->Checked());
  const std::string visitors = FirstPage(v, "visitor-report");
  EXPECT_NE(visitors.find("Visitor List"), std::string::npos) << visitors;
  EXPECT_NE(visitors.find("Quinn Guest"), std::string::npos) << visitors;
  Done(v);

  auto* c = Shown<TReportClubberList>();
  c->memberStatusCheckComboBox->CheckOnly({"Visitor"});
  Application->ProcessMessages();
  qt::TurnEventLoop();
  EXPECT_TRUE(c->cxCheckBoxVisitorFollowUp->Enabled());
  kstest::qtpictures::SaveWindowPng(*c, Dir.path(), "clubber-list-window.png");
  c->memberStatusCheckComboBox->CheckOnly({"Active"});
  const std::string clubbers = FirstPage(c, "clubber-list");
  EXPECT_NE(clubbers.find("Clubber List - Contact Information"), std::string::npos) << clubbers;
  EXPECT_NE(clubbers.find("- CONFIDENTIAL -"), std::string::npos);
  EXPECT_EQ(clubbers.find("(999) 864-2000"), std::string::npos);
  Done(c);

  auto* l = Shown<TReportLeaderList>();
  kstest::qtpictures::SaveWindowPng(*l, Dir.path(), "leader-list-window.png");
  const std::string leaders = FirstPage(l, "leader-list");
  EXPECT_NE(leaders.find("Leader List - Contact Information"), std::string::npos) << leaders;
  EXPECT_EQ(leaders.find("(999) 864-2000"), std::string::npos);
  Done(l);
}

}  // namespace
}  // namespace ks
