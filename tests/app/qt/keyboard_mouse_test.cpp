// The program driven as a user drives it, through Qt's own key and mouse
// events on the shown windows (offscreen, and once more on a real X
// display): the member window's check-box cells tick by a click and by
// Space; the keyboard and the mouse reach the Clubbers list on its tab; the
// menu bar's access keys open its menus, and no two controls of a window
// share one.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/formlogin.h"
#include "app/foundation/session_state.h"
#include "app/main/formmain.h"
#include "app/main/main_routines.h"
#include "app/keystead/program.h"
#include "app/members/add_a_visitor_dialog.h"
#include "app/members/clubber_list.h"
#include "app/members/member_window.h"
#include "app/members/members_registration.h"
#include "platform/grid/grid.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/ui.h"
#include "tests/app/access_keys.h"
#include "tests/app/qt/program_qt_fixture.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/xvfb.h"

namespace ks {
namespace {

std::string Joined(const std::vector<std::string>& aLines) {
  std::string out;
  for (const std::string& l : aLines) out += l + "\n";
  return out;
}

// ---- the member window's grids ---------------------------------------------------------

class MemberGridInputQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  // Answers a message box or closes a modal window that comes up, and
  // remembers what it was (a test of a click expects none).
  void WatchForWindows() {
    Watch.SetInterval(50);
    Watch.OnTimer = [this](TPersistent*) {
      const std::string box = qt::AnswerMessageBox();
      if (!box.empty()) Shown.push_back("box: " + box);
      for (TForm* f : Application->Forms())
        if (f->IsModal()) {
          Shown.push_back("window: " + f->ClassName());
          f->SetModalResult(mrCancel);
        }
    };
    Watch.SetEnabled(true);
  }
  static void Click(const TGrid& aGrid, int aRow, const TGridColumn* aColumn, bool aDouble = false) {
    const TRect cell = qt::GridCellRect(aGrid, aRow, aColumn);
    ASSERT_GT(cell.Width(), 0) << "row " << aRow << " " << aColumn->Name() << " is out of sight";
    qt::ClickControl(aGrid, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2, aDouble);
    qt::TurnEventLoop();
  }
  static void Press(const TForm& aWindow, TKey aKey) {
    qt::SendKeyToWindow(aWindow, aKey);
    qt::TurnEventLoop();
  }
  static int FirstDataRow(TGridView* aView) {
    for (int r = 0; r < aView->RowCount(); ++r)
      if (aView->Row(r).kind == TGridRow::Data) return r;
    return -1;
  }
  static std::string Cell(TGridView* aView, int aRow, const TGridColumn* aColumn) {
    return VarToStr(aView->DataController().Value(aView->Row(aRow).record, aColumn));
  }
  TTimer Watch{nullptr};
  std::vector<std::string> Shown;
};

// A click on a check-box cell ticks it and another unticks it, Space on the
// focused cell does the same, a double-click changes it too; each goes
// through the row's edit as typing does (the points follow the club mark)
// and the row is stored when the user leaves it.
TEST_F(MemberGridInputQtTest, AClickOrSpaceTicksTheAttendanceAndSectionBoxes) {
  StartOnTheClubDate();
  TMainWindowRoutines routines;
  TFormManager manager;
  SetFormManager(&manager);
  RegisterMemberWindow();
  const std::string clubber = Value(
      "select min(P.Person_ID) from Person P, Person_Session S where S.Person_ID = P.Person_ID and P.Status = "
      "'Active' and P.Member_Type = 'Clubber' and P.IsCheckedOut = False and S.Club_Year = '2026-2027'");
  ASSERT_FALSE(clubber.empty());
  // No other mark, which the option "AutoCheckAttend" would answer with
  // the club mark.
  Exec("update Person_Session set Attend = 0, Attend_Excused = 0, Uniform = 0, Bible = 0, Handbook = 0, Bonus = 0, "
       "Visitors = 0, Req_Section_Num = 0, Extra_Section_Num = 0, Points = 0 where Person_ID = " + clubber);
  Exec("update Section set Completed = 'No', Completed_Date = null where Person_ID = " + clubber);
  manager.OpenForm("TFormMember", std::stoi(clubber));
  ASSERT_EQ(manager.Windows().size(), 1u);
  auto* w = dynamic_cast<TFormMember*>(manager.Windows().front());
  ASSERT_NE(w, nullptr);
  qt::TurnEventLoop();
  WatchForWindows();

  Application->Dispatch(w, [w] { w->cxPageControlMember->SetActivePage(w->cxTabSheetAttendance); });
  qt::TurnEventLoop();
  TGridBandedTableView* tv = w->cxGridMemberAttendanceTV1;
  TGridColumn* attend = tv->ColumnByFieldName("Attend");
  TGridColumn* points = tv->ColumnByFieldName("Points");
  const int row = FirstDataRow(tv);
  ASSERT_GE(row, 0);
  ASSERT_LT(row + 1, tv->RowCount());
  const std::string date = FormatDateTime("yyyy-mm-dd", tv->DataController().Value(tv->Row(row).record,
                                                                                   tv->ColumnByFieldName("Session_Date")).AsDateTime());
  const auto stored = [&](const std::string& aDate) {
    return Value("select Attend from Person_Session where Person_ID = " + clubber + " and Session_Date = '" + aDate + "'");
  };
  ASSERT_EQ(Cell(tv, row, attend), "0");

  Click(*w->cxGridAttendance, row, attend);
  EXPECT_EQ(Cell(tv, row, attend), "1");
  EXPECT_EQ(w->tblPerson_Session->State(), dsEdit);
  EXPECT_NE(Cell(tv, row, points), "0") << "the club mark counts its points";
  EXPECT_TRUE(qt::HasKeyboardFocus(*w->cxGridAttendance));
  Click(*w->cxGridAttendance, row, attend);
  EXPECT_EQ(Cell(tv, row, attend), "0");
  Press(*w, VK_SPACE);
  EXPECT_EQ(Cell(tv, row, attend), "1");
  // Leaving the row stores it.
  Press(*w, VK_DOWN);
  EXPECT_EQ(tv->FocusedRow(), row + 1);
  EXPECT_EQ(w->tblPerson_Session->State(), dsBrowse);
  EXPECT_EQ(stored(date), "1");
  EXPECT_NE(Value("select Points from Person_Session where Person_ID = " + clubber + " and Session_Date = '" + date + "'"),
            "0");
  Click(*w->cxGridAttendance, row, attend, true);
  EXPECT_EQ(Cell(tv, row, attend), "0");
  Press(*w, VK_DOWN);
  EXPECT_EQ(stored(date), "0");
  EXPECT_EQ(Joined(Shown), "");

  // The Handbooks tab's sections: "Done".
  Application->Dispatch(w, [w] { w->cxPageControlMember->SetActivePage(w->cxTabSheetHandbooks); });
  qt::TurnEventLoop();
  TGridTableView* sv = w->cxGridSectionReqTV1;
  TGridColumn* done = sv->ColumnByFieldName("Completed");
  const int section = FirstDataRow(sv);
  ASSERT_GE(section, 0) << "the clubber's primary book has required sections";
  // The grid's key is the section's ID.
  const auto key = [sv](int aRow) { return sv->DataController().Record(sv->Row(aRow).record).Key; };
  const std::string sectionID = key(section);
  ASSERT_FALSE(sectionID.empty());
  Click(*w->cxGridSectionReq, section, done);
  EXPECT_EQ(Value("select Completed from Section where Person_ID = " + clubber + " and Section_ID = " + sectionID),
            "Yes");
  const int again = [&] {
    for (int r = 0; r < sv->RowCount(); ++r)
      if (sv->Row(r).kind == TGridRow::Data && key(r) == sectionID) return r;
    return -1;
  }();
  ASSERT_GE(again, 0);
  EXPECT_EQ(Cell(sv, again, done), "Yes");
  Press(*w, VK_SPACE);
  EXPECT_EQ(Value("select Completed from Section where Person_ID = " + clubber + " and Section_ID = " + sectionID),
            "No");
  EXPECT_EQ(Joined(kstest::AccessKeyClashes(*w)), "");
  Watch.SetEnabled(false);
  w->CancelAllChanges();
  delete w;
  TFormManager::UnregisterFormClass("TFormMember");
  TFormManager::UnregisterDialogClass("TFormUnlockMemberDlg");
  TFormManager::UnregisterDialogClass("TFormSelectHouseholdDlg");
  SetFormManager(nullptr);
}

// ---- the Add a Visitor dialog ------------------------------------------------------------

class AddAVisitorInputQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void SetUp() override {
    TDataModulesQtTest::SetUp();
    StartOnTheClubDate();
    SetFormManager(&Manager);
    RegisterAddAVisitorDialog();
  }
  void TearDown() override {
    for (TForm* f : Manager.Windows()) delete f;
    TFormManager::UnregisterFormClass(AddAVisitorFormClass);
    SetFormManager(nullptr);
    TDataModulesQtTest::TearDown();
  }
  static void Press(const TForm& aWindow, TKey aKey) {
    qt::SendKeyToWindow(aWindow, aKey);
    qt::TurnEventLoop();
  }
  static void ClickMiddle(const TControl& aControl) {
    qt::ClickControl(aControl, aControl.Width() / 2, aControl.Height() / 2);
    qt::TurnEventLoop();
  }
  TMainWindowRoutines Routines;
  TFormManager Manager;
};

// The arrow keys move each of the dialog's two choices (what follows from
// the choice follows too), a screen reader hears its buttons as radio
// buttons, and Escape closes it as "Cancel and Close" does.
TEST_F(AddAVisitorInputQtTest, ArrowsMoveTheChoicesAndEscapeCancels) {
  const std::string bringer = Value("select min(Person_ID) from Person where Member_Type = 'Clubber' and Status = 'Active'");
  ASSERT_FALSE(bringer.empty());
  Manager.OpenForm(AddAVisitorFormClass, std::stoi(bringer));
  ASSERT_EQ(Manager.Windows().size(), 1u);
  auto* d = dynamic_cast<TFormAddAVisitorDlg*>(Manager.Windows().front());
  ASSERT_NE(d, nullptr);
  qt::TurnEventLoop();
  for (TRadioButton* r : {d->cxRadioButtonNotInTheDatabase, d->cxRadioButtonInTheDatabase,
                          d->cxRadioButtonNewHousehold, d->cxRadioButtonExistingHousehold})
    EXPECT_EQ(qt::AccessibleRoleOf(*r), "radio button") << r->Name();

  ClickMiddle(*d->cxRadioButtonNotInTheDatabase);
  ASSERT_TRUE(qt::HasKeyboardFocus(*d->cxRadioButtonNotInTheDatabase));
  Press(*d, VK_DOWN);
  EXPECT_TRUE(d->cxRadioButtonInTheDatabase->Checked());
  EXPECT_FALSE(d->cxRadioButtonNotInTheDatabase->Checked());
  EXPECT_TRUE(qt::HasKeyboardFocus(*d->cxRadioButtonInTheDatabase));
  EXPECT_TRUE(d->cxComboBoxClubberNames->Enabled()) << "the choice's own click ran";
  Press(*d, VK_UP);
  EXPECT_TRUE(d->cxRadioButtonNotInTheDatabase->Checked());
  EXPECT_FALSE(d->cxComboBoxClubberNames->Enabled());

  ClickMiddle(*d->cxRadioButtonNewHousehold);
  Press(*d, VK_RIGHT);
  EXPECT_TRUE(d->cxRadioButtonExistingHousehold->Checked());
  EXPECT_FALSE(d->cxRadioButtonNewHousehold->Checked());
  EXPECT_TRUE(d->cxLookupComboBoxHousehold->Enabled());
  // The other group keeps its choice.
  EXPECT_TRUE(d->cxRadioButtonNotInTheDatabase->Checked());

  Press(*d, VK_ESCAPE);
  qt::TurnEventLoop();
  EXPECT_TRUE(Manager.Windows().empty()) << "Escape closes the dialog";
}

}  // namespace
}  // namespace ks

// ---- the main window and the list on its tab -----------------------------------------------

namespace kstest::foundation {
namespace {

using namespace ks;

class MainWindowInputQtTest : public ProgramQtTest {
 protected:
  // Starts the program, logs in with typed keys and runs aCheck on the main
  // window inside the program's loop, then closes it.
  void WithMainWindow(const std::function<void(TFormMain&)>& aCheck) {
    MakeDataFolder();
    bool typed = false, ran = false;
    int ticks = 0;
    TTimer driver(nullptr);
    driver.SetInterval(20);
    driver.OnTimer = [&](TPersistent*) {
      if (GaveUp(ticks, driver)) return;
      if (typed && !ks::qt::AnswerMessageBox().empty()) return;
      auto* login = dynamic_cast<TFormLogin*>(Application->FindForm("TFormLogin"));
      if (!typed && login != nullptr && login->Visible()) {
        typed = true;
        Application->Dispatch(login, [login] { login->editPassword->SetFocus(); });
        for (char c : std::string(DemoPassword)) ks::qt::SendKeyToControl(*login->editPassword, c);
        Application->Dispatch(login, [login] { login->editUserName->SetFocus(); });
        for (char c : std::string("demo")) ks::qt::SendKeyToControl(*login->editUserName, c);
        ks::qt::SendKeyToControl(*login->editUserName, '\r');
        return;
      }
      auto* main = dynamic_cast<TFormMain*>(Application->MainForm());
      if (main == nullptr || !main->Visible()) return;
      driver.SetEnabled(false);
      ran = true;
      ks::qt::TurnEventLoop();
      aCheck(*main);
      ks::qt::AnswerNextMessageBoxYes();
      main->Close();
    };
    driver.SetEnabled(true);
    EXPECT_EQ(RunKeysteadProgram(), 0);
    EXPECT_TRUE(ran);
  }
  static void Press(const TForm& aWindow, TKey aKey, TShiftState aShift = 0) {
    ks::qt::SendKeyToWindow(aWindow, aKey, aShift);
    ks::qt::TurnEventLoop();
  }
  static void ClickMiddle(const TControl& aControl) {
    ks::qt::ClickControl(aControl, aControl.Width() / 2, aControl.Height() / 2);
    ks::qt::TurnEventLoop();
  }
  // The control that holds the window's keys, by the core and by Qt alike.
  static TWindowedControl* Focused(TFormMain& aMain) {
    TWindowedControl* c = aMain.KeyForm()->ActiveControl();
    EXPECT_TRUE(c == nullptr || ks::qt::HasKeyboardFocus(*c)) << c->Name() << " lacks Qt's focus";
    return c;
  }
};

// Tab walks from the tool bar into the Clubbers list (its search box, its
// filters, the grid) and back out, Shift+Tab the other way; a click in the
// list's search box takes the typing there; the grid's keys move its row.
TEST_F(MainWindowInputQtTest, TheKeyboardAndTheMouseReachTheListOnItsTab) {
  WithMainWindow([](TFormMain& main) {
    Application->Dispatch(&main, [&main] { main.cxPageControlMain->SetActivePage(main.TabSheetClubbers); });
    ks::qt::TurnEventLoop();
    auto* list = dynamic_cast<TFormClubberList*>(FormManager()->FormsWithList(static_cast<int>(main.TabSheetClubbers->Tag)));
    ASSERT_NE(list, nullptr);
    ClickMiddle(*main.dxBarEditSearchMembers);
    ASSERT_EQ(Focused(main), main.dxBarEditSearchMembers);

    std::vector<std::string> forward;
    for (int i = 0; i < 12; ++i) {
      Press(main, VK_TAB);
      TWindowedControl* c = Focused(main);
      ASSERT_NE(c, nullptr);
      forward.push_back(c->Name());
      if (c == main.dxBarEditSearchMembers) break;
    }
    const auto at = [&](const std::string& aName) {
      return std::find(forward.begin(), forward.end(), aName) - forward.begin();
    };
    ASSERT_EQ(forward.back(), main.dxBarEditSearchMembers->Name()) << Joined(forward);
    EXPECT_LT(at("editSearch"), at("cbStatus")) << Joined(forward);
    EXPECT_LT(at("cbStatus"), at("cbCalculations")) << Joined(forward);
    EXPECT_LT(at("cbCalculations"), at("cxGrid")) << Joined(forward);
    EXPECT_LT(at("cxGrid"), static_cast<long>(forward.size()) - 1) << Joined(forward);
    std::vector<std::string> back;
    for (size_t i = 0; i + 1 < forward.size(); ++i) {
      Press(main, VK_TAB, ssShift);
      back.insert(back.begin(), Focused(main)->Name());
    }
    back.push_back(main.dxBarEditSearchMembers->Name());
    EXPECT_EQ(Joined(back), Joined(forward));

    // The grid: a click focuses it, the keys move the row.
    TGridView* v = list->cxGrid->ActiveView();
    ASSERT_GT(v->RowCount(), 3);
    const TRect first = ks::qt::GridCellRect(*list->cxGrid, 0, v->VisibleColumns().front());
    ASSERT_GT(first.Width(), 0);
    ks::qt::ClickControl(*list->cxGrid, first.Left + 4, (first.Top + first.Bottom) / 2);
    ks::qt::TurnEventLoop();
    EXPECT_EQ(Focused(main), list->cxGrid);
    struct TStep {
      TKey Key;
      int Row;  // -1: the last row; -2: beyond the first page
    };
    for (const TStep& s : {TStep{VK_DOWN, 1}, TStep{VK_DOWN, 2}, TStep{VK_UP, 1}, TStep{VK_END, -1},
                           TStep{VK_HOME, 0}, TStep{VK_NEXT, -2}, TStep{VK_PRIOR, 0}}) {
      Press(main, s.Key);
      const int shown = v->RowsInView(TRect{0, 0, list->cxGrid->Width(), list->cxGrid->Height()});
      if (s.Row == -1) EXPECT_EQ(v->FocusedRow(), v->RowCount() - 1);
      else if (s.Row == -2) EXPECT_TRUE(v->FocusedRow() > 1 && v->FocusedRow() < shown) << v->FocusedRow();
      else EXPECT_EQ(v->FocusedRow(), s.Row) << s.Key;
    }

    // A click in the list's search box: the typing goes there.
    ClickMiddle(*list->editSearch);
    EXPECT_EQ(Focused(main), list->editSearch);
    ks::qt::TypeIntoWindow(main, "Zq");
    ks::qt::TurnEventLoop();
    EXPECT_EQ(list->editSearch->Text(), "Zq");
    EXPECT_EQ(main.dxBarEditSearchMembers->Text(), "");
    // And a click back on the tool bar's box takes it back.
    ClickMiddle(*main.dxBarEditSearchMembers);
    ks::qt::TypeIntoWindow(main, "a");
    EXPECT_EQ(main.dxBarEditSearchMembers->Text(), "a");
    EXPECT_EQ(list->editSearch->Text(), "Zq");
    EXPECT_EQ(Joined(kstest::AccessKeyClashes(main)), "");
  });
}

// Each menu of the menu bar opens by its Alt key, wherever the focus is,
// and the Home tab's own letter selects it.
TEST_F(MainWindowInputQtTest, TheMenuBarsAccessKeysOpenItsMenus) {
  WithMainWindow([](TFormMain& main) {
    Application->Dispatch(&main, [&main] { main.cxPageControlMain->SetActivePage(main.TabSheetClubbers); });
    ks::qt::TurnEventLoop();
    auto* list = dynamic_cast<TFormClubberList*>(FormManager()->FormsWithList(static_cast<int>(main.TabSheetClubbers->Tag)));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Joined(kstest::AccessKeyClashes(main)), "");
    for (const TControl* from : std::vector<const TControl*>{main.dxBarEditSearchMembers, list->editSearch}) {
      SCOPED_TRACE(from->Name());
      ClickMiddle(*from);
      for (int i = 0; i < main.Menu->Items()->Count(); ++i) {
        const TMenuItem* item = main.Menu->Items()->Items(i);
        if (!item->Visible || item->Count() == 0) continue;
        const char key = AccessKeyOf(item->Caption());
        ASSERT_NE(key, 0) << item->Name();
        Press(main, static_cast<TKey>(key), ssAlt);
        EXPECT_EQ(ks::qt::CloseOpenMenu(), item->Caption()) << "Alt+" << key;
      }
    }
    const char home = AccessKeyOf(main.TabSheetHome->Caption());
    ASSERT_NE(home, 0);
    Press(main, static_cast<TKey>(home), ssAlt);
    EXPECT_EQ(main.cxPageControlMain->ActivePage(), main.TabSheetHome);
  });
}

// The same on a real X display, with a window manager where one is
// installed (the window manager then decides which window is active).
TEST_F(MainWindowInputQtTest, TheSameOnARealDisplay) {
  if (kstest::UnderXvfb()) GTEST_SKIP() << "already on the virtual display";
  if (!kstest::HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup.sh installs it)";
  const std::string filter = "MainWindowInputQtTest.The*Keys*:MainWindowInputQtTest.TheKeyboard*:"
                             "MemberGridInputQtTest.*:AddAVisitorInputQtTest.*";
  std::vector<std::string> managers = {""};
  if (!kstest::WindowManager().empty()) managers.push_back(kstest::WindowManager());
  for (const std::string& wm : managers) {
    SCOPED_TRACE(wm.empty() ? "no window manager" : wm);
    std::string output;
    EXPECT_EQ(kstest::RunUnderXvfb(filter, dir_.File("pictures"), "1", output, wm), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 4 tests"), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace kstest::foundation
