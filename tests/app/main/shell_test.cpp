// The main window's shell, headless through the program entry: the
// per-user size, position, tab position and skin, the resize rules and the
// screen checks, the status texts, the tabs and their lists, the "Windows"
// list, the member search, the kiosk, and the menu items whose windows
// later parts of the program bring.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/foundation/dialog_select_member.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/formpassworddlgs.h"
#include "app/foundation/formsmallwindows.h"
#include "app/foundation/session_state.h"
#include "app/keystead/program.h"
#include "app/main/dm_actions_and_images.h"
#include "app/main/formmain.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "app/programme/recalculate_points_dialog.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/grid/griddriver.h"
#include "platform/ui/canvas.h"
#include "platform/ui/containers.h"
#include "platform/ui/menus.h"
#include "tests/app/main/start_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// A record window of a later part: its class name and record ID.
class TStandInWindow : public TForm {
 public:
  // The name is moved into FClass first, so the body must read FClass; Class is already emptied
  // there. The record ID goes into Tag and into the caption: "TFormHandbook" with 0 gives
  // "TFormHandbook 0".
  TStandInWindow(TComponent* Owner, std::string Class, int RecordID) : TForm(Owner), FClass(std::move(Class)) {
    Tag = RecordID;
    SetCaption(FClass + " " + std::to_string(RecordID));
    // caFree makes closing destroy the window, so a pointer kept to it is dead once the close has
    // run.
    OnClose = [](TPersistent*, TCloseAction& Action) { Action = TCloseAction::caFree; };
  }
  // Returns the name given at construction, so this one class can pass for several record windows
  // wherever code tells them apart by class name.
  std::string ClassName() const override { return FClass; }

 private:
  std::string FClass;
};

// A docked list; list 11 is the check-in list, whose posts it counts.
class TStandInList : public TForm, public IManagedList, public ICheckInList {
 public:
  // Posts points to a counter owned by the caller; it must outlive the list, because each post
  // writes through it.
  TStandInList(TComponent* Owner, int* Posts) : TForm(Owner), FPosts(Posts) {}
  TForm* ListForm() override { return this; }
  void TryToRefreshTheList(bool) override {}
  bool NeedsRefreshing() const override { return false; }
  bool AutoRefresh() const override { return false; }
  void SetRelevantClubYear() override {}
  void SetCurrentPersonID() override {}
  void PopulateComboBoxes() override {}
  // The one callback with an effect: it raises the shared counter. The other callbacks are empty
  // or answer false, so the list never asks for a refresh.
  void PostCheckInChanges() override { ++*FPosts; }
  void SaveAllChanges() override {}
  void SetCustomFieldDisplayName() override {}

 private:
  // Not owned. RegisterLists passes the address of the fixture's checkInPosts_, so all lists of a
  // test count into the same number.
  int* FPosts;
};

// The check-in kiosk: its exit leaves kiosk mode through Switch Users.
class TStandInKiosk : public TForm, public IKioskWindow {
 public:
  explicit TStandInKiosk(TComponent* Owner) : TForm(Owner) {
    SetName("FormKiosk");
    OnClose = [](TPersistent*, TCloseAction& Action) { Action = TCloseAction::caFree; };
  }
  // The fixed name matches the class name under which the kiosk test registers its factory.
  std::string ClassName() const override { return "TFormKiosk"; }
  void StartResetTimer() override { TimerStarted = true; }
  // Clears the kiosk flag before switching users, so the login that follows already runs with the
  // flag off. It needs a TFormMain as the application's main form.
  void ExitKiosk() {
    auto* main = dynamic_cast<TFormMain*>(Application->MainForm());
    main->SetNeedToInvokeKioskMode(false);
    main->ActionSwitchUsersExecute(nullptr);
  }
  // Starts false and is set only by StartResetTimer, so a true value proves that the main window
  // started the timer.
  bool TimerStarted = false;
};

// The photo list and the other dialogs: a modal window that answers OK.
class TStandInDialog : public TForm, public IPhotoList {
 public:
  // One class serves the dialogs that RegisterDialog sets up. The handler of ExpectModal reads
  // ClassName to tell which one came up.
  TStandInDialog(TComponent* Owner, std::string Class) : TForm(Owner), FClass(std::move(Class)) {
    OnClose = [](TPersistent*, TCloseAction& Action) { Action = TCloseAction::caFree; };
  }
  std::string ClassName() const override { return FClass; }
  // Only remembers the ID. The photo list check reads it back from SetupWith while the dialog is
  // open.
  void SetupRecord(int aPerson_ID) override { SetupWith = aPerson_ID; }
  // Zero means SetupRecord has not been called with another value; the photo list is expected to
  // pass -1, which differs from it.
  int SetupWith = 0;

 private:
  std::string FClass;
};

// Fixture for the shell tests. Window, dialog and list factories go into TFormManager's static
// registry, so the fixture remembers each name and number it registered and takes them out again
// afterwards. The factories write into opened_ and checkInPosts_, which the tests then read.
class ShellTest : public StartTest {
 protected:
  // Unregisters before the base class tears down. The window and list factories capture this, so
  // one left in the registry would point into a destroyed fixture. A name registered twice in one
  // test is stored twice and simply unregistered twice.
  void TearDown() override {
    for (const std::string& c : formClasses_) TFormManager::UnregisterFormClass(c);
    for (const std::string& c : dialogClasses_) TFormManager::UnregisterDialogClass(c);
    for (int no : lists_) TFormManager::UnregisterListClass(no);
    StartTest::TearDown();
  }
  // Registers a record window of the class; Opened collects the IDs.
  void RegisterWindow(const std::string& Class) {
    // Noted first, so that TearDown removes the class. Calling this again for a class inside a
    // running program puts the test's factory over the one the program registered at its start.
    formClasses_.push_back(Class);
    // Class is captured by value because the factory runs long after this call has returned; this
    // is captured to reach opened_.
    TFormManager::RegisterFormClass(Class, [this, Class](TComponent* Owner, const TFormOpenArgs& Args) -> TForm* {
      // The entry is class name, blank and record ID, as in "TFormMember 501"; a window opened
      // without a record shows up with ID 0.
      opened_.push_back(Class + " " + std::to_string(Args.RecordID));
      auto* w = new TStandInWindow(Owner, Class, Args.RecordID);
      // The factory shows the window itself; the manager gets it back already visible.
      w->Show();
      return w;
    });
  }
  void RegisterDialog(const std::string& Class) {
    dialogClasses_.push_back(Class);
    // Unlike the record windows, the dialog is returned without being shown, and it leaves no
    // entry in opened_. Tests watch it through ExpectModal instead.
    TFormManager::RegisterDialogClass(Class, [Class](TComponent* Owner) -> TForm* {
      return new TStandInDialog(Owner, Class);
    });
  }
  void RegisterLists(std::initializer_list<int> Numbers) {
    for (int no : Numbers) {
      lists_.push_back(no);
      // The factory ignores the list number it is handed, so the same kind of list is docked under
      // each number in Numbers.
      TFormManager::RegisterListClass(no, [this](TComponent* Owner, TTabSheet* Tab, int) -> TForm* {
        auto* list = new TStandInList(Owner, &checkInPosts_);
        // The tab sheet becomes the parent and alClient fills it, which lets a test find the
        // list's page through Parent().
        list->SetParent(Tab);
        list->SetAlign(TAlign::alClient);
        return list;
      });
    }
  }
  // The first column of the user's DB_User row.
  std::string UserValue(const std::string& Column, int UserID = 100) {
    // Column is put into the statement as it stands. UserValue("Style") runs: select Style from
    // DB_User where User_ID = 100, the ID the tests use for the Demo account.
    return Value("select " + Column + " from DB_User where User_ID = " + std::to_string(UserID));
  }

  // The first two hold what TearDown must unregister; opened_ lists the windows made by
  // RegisterWindow's factories, in the order of opening.
  std::vector<std::string> formClasses_, dialogClasses_, opened_;
  std::vector<int> lists_;
  // Shared by the lists of the test, whatever their number, so a check for exactly 1 also proves
  // that no other list was posted.
  int checkInPosts_ = 0;
};

// ---- size, position and the resize rules

TEST_F(ShellTest, TheStoredSizeAndPositionAreRestoredWithinTheWorkArea) {
  // The login is scripted before the program runs. The checks sit in the lambda, which works on
  // the live main window while RunKeysteadProgram is still running.
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    // The cases below count on this work area of 1280 x 1024: a stored width of 1200 fits, a
    // stored height of 2000 does not.
    EXPECT_EQ(main.Constraints().MaxWidth, 1280);
    EXPECT_EQ(main.Constraints().MaxHeight, 1024);
    struct Case {
      const char* Why;
      std::string Row;  // the DB_User values
      bool FirstTimeLogin;
      TWindowState State;
      TRect Bounds;  // in the normal state
    };
    // 939 is one short of the limit of 940, so the window is maximized. In the second row -20 and
    // -5 become 0, 2000 is cut to 1024 and 1200 stays. In the third the stored size would fit, yet
    // the first start wins and maximizes.
    const std::vector<Case> cases = {
        {"narrower than 940", "FormMain_Width = 939, FormMain_Height = 700, FormMain_Top = 10, FormMain_Left = 10", false,
         TWindowState::wsMaximized, {}},
        {"off the screen and too high",
         "FormMain_Width = 1200, FormMain_Height = 2000, FormMain_Top = -5, FormMain_Left = -20", false,
         TWindowState::wsNormal, Bounds(0, 0, 1200, 1024)},
        {"the first start", "FormMain_Width = 1200, FormMain_Height = 700, FormMain_Top = 0, FormMain_Left = 0", true,
         TWindowState::wsMaximized, {}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Why);
      // Row is a ready list of assignments for the update statement. Both tables are written for
      // each case, so none inherits a value from the one before.
      Exec("update DB_User set " + c.Row + " where User_ID = 100");
      Exec(std::string("update Administration set FirstTimeLogin = ") + (c.FirstTimeLogin ? "True" : "False"));
      main.InitializeMainFormLayout();
      EXPECT_EQ(main.WindowState(), c.State);
      // A maximized window has no bounds worth comparing; those rows leave Bounds empty.
      if (c.State == TWindowState::wsNormal) EXPECT_EQ(main.BoundsRect(), c.Bounds);
    }
    // Without the user's row the window stays as it was laid out.
    Exec("update Administration set FirstTimeLogin = False");
    // The last case left the window maximized, so it is first made normal and given bounds that
    // match no stored row. Had the restore moved it, the comparison below would show it.
    main.SetWindowState(TWindowState::wsNormal);
    main.SetBounds(30, 40, 1000, 700);
    // User 999 has no row in DB_User, which is the case under test. The real account is put back
    // further down, because the program goes on running with it.
    SetCurrentUser(999, "nobody", "Nobody", "Administrator", 2);
    main.RestoreMainFormSizeAndPosition();
    EXPECT_EQ(main.WindowState(), TWindowState::wsNormal);
    EXPECT_EQ(main.BoundsRect(), Bounds(30, 40, 1000, 700));
    SetCurrentUser(100, "Demo", "Demonstration Administrator", "Administrator", 2);
    // The test called the layout by itself, outside the program's start, so it also clears the
    // loading flag itself before the window closes.
    MainFormIsLoading = false;
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  // The checks above live in a callback and would be skipped in silence if the window had not come
  // up; this catches that.
  EXPECT_TRUE(mainShown_);
}

TEST_F(ShellTest, TheStatusTextsTheTabsAndTheFormSizeFollowTheWindowsSize) {
  // Wide enough for the largest entry of the Form Size list.
  ui().SetScreenSize(1600, 1200);
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    // 1200 wide is the reference: all three texts share one width here, and the narrow window is
    // measured against it.
    main.SetBounds(0, 0, 1200, 800);
    const int wide = main.dxBarStaticUserName->Width();
    EXPECT_EQ(main.dxBarStaticDate->Width(), wide);
    EXPECT_EQ(main.dxBarStaticDatabase->Width(), wide);
    // 30 average characters hold the longest user text.
    EXPECT_GT(wide, 150);
    main.SetBounds(0, 0, 900, 600);
    // At 900 the user name keeps two thirds of the wide width, the date and database half. With
    // 180 as the wide width that is 120 and 90: 120 * 3 = 180 * 2 and 90 * 2 = 180. Multiplying
    // both sides avoids a rounded division.
    EXPECT_EQ(main.dxBarStaticUserName->Width() * 3, wide * 2);
    EXPECT_EQ(main.dxBarStaticDate->Width() * 2, wide);
    EXPECT_EQ(main.dxBarStaticDatabase->Width() * 2, wide);
    EXPECT_EQ(main.cxPageControlMain->TabHeight, 28) << "30 high side tabs in a window 600 high";
    // Growing the window again must undo the shrinking; the tab height goes back from 28 to 30.
    main.SetBounds(0, 0, 1200, 800);
    EXPECT_EQ(main.cxPageControlMain->TabHeight, 30);

    EXPECT_FALSE(main.dxBarListItemFormSize->Visible);
    // Ctrl+Shift+F5 toggles the Form Size list: this press shows it, the same press at the end of
    // the test hides it again. The list has to be visible before its entry is chosen from the
    // menu.
    ui().Key(main.dxBarEditSearchMembers, VK_F5, ssCtrl | ssShift);
    EXPECT_TRUE(main.dxBarListItemFormSize->Visible);
    ui().MainMenu(&main, "View|Form Size|1366 x 768");
    EXPECT_EQ(main.Width(), 1366);
    EXPECT_EQ(main.Height(), 768);
    ui().MainMenu(&main, "View|Netbook Size");
    EXPECT_EQ(main.Width(), 1024);
    EXPECT_EQ(main.Height(), 600);
    ui().Key(main.dxBarEditSearchMembers, VK_F5, ssCtrl | ssShift);
    EXPECT_FALSE(main.dxBarListItemFormSize->Visible);
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(mainShown_);
}

TEST_F(ShellTest, TheToolsMenuOpensThePointRecalculation) {
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    bool shown = false;
    // The handler is queued before the menu item is chosen, because the choice does not return
    // until the modal dialog has been closed by the handler's click.
    ui().ExpectModal<TFormRecalculateTotalPointsDlg>([&](TFormRecalculateTotalPointsDlg& d, TUiDriver& u) {
      shown = true;
      EXPECT_EQ(d.Caption(), "Point Recalculation");
      // The club years are the main window's.
      ASSERT_EQ(d.cbClubYear->Items.Count(), main.cxComboBoxCurrentClubYear->Items.Count());
      // Compares entry by entry, so the order counts too. The counts were asserted equal just
      // before, which keeps the index in range for both lists.
      for (int i = 0; i < d.cbClubYear->Items.Count(); ++i)
        EXPECT_EQ(d.cbClubYear->Items[i], main.cxComboBoxCurrentClubYear->Items[i]);
      EXPECT_EQ(d.cbClubYear->Text(), CurrentClubYear());
      EXPECT_TRUE(u.Click(d.btnClose));
    });
    ui().MainMenu(&main, "Tools|Recalculate Total Points");
    // Without this flag a dialog that failed to open would leave the checks in the handler unrun.
    EXPECT_TRUE(shown);
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

TEST_F(ShellTest, TheTabPositionIsStoredMarkedAndRestored) {
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    struct Case {
      std::string Stored;
      TTabPosition Position;
      bool Rotated;
      int Height;
      std::string StoredAfter;
      TAction* Marked;
    };
    // An empty text and the unknown "tpX" both fall back to Left and are written back as "tpLeft".
    // Side tabs are rotated and 30 high, top and bottom tabs are not rotated and 26 high.
    const std::vector<Case> cases = {
        {"", TTabPosition::tpLeft, true, 30, "tpLeft", main.ActionSetTabPositionLeft},
        {"tpX", TTabPosition::tpLeft, true, 30, "tpLeft", main.ActionSetTabPositionLeft},
        {"tpTop", TTabPosition::tpTop, false, 26, "tpTop", main.ActionSetTabPositionTop},
        {"tpRight", TTabPosition::tpRight, true, 30, "tpRight", main.ActionSetTabPositionRight},
        {"tpBottom", TTabPosition::tpBottom, false, 26, "tpBottom", main.ActionSetTabPositionBottom},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Stored);
      // Stored goes between single quotes as it stands, so a new case must not contain a quote.
      Exec("update DB_User set Main_Tab_Position = '" + c.Stored + "' where User_ID = 100");
      main.RestoreMainFormSizeAndPosition();
      EXPECT_EQ(main.cxPageControlMain->TabPosition.Get(), c.Position);
      EXPECT_EQ(main.cxPageControlMain->Rotate, c.Rotated);
      EXPECT_EQ(main.cxPageControlMain->TabHeight, c.Height);
      EXPECT_EQ(UserValue("Main_Tab_Position"), c.StoredAfter);
      // The action that stands for the position must be marked after a restore as well, not only
      // after a click in the menu.
      EXPECT_TRUE(c.Marked->Checked());
    }
    // Each menu item stores its own text.
    ui().MainMenu(&main, "View|Tab position|Top");
    // The loop ended on Bottom, so Top is a real change, both in the stored text and in the mark.
    EXPECT_EQ(UserValue("Main_Tab_Position"), "tpTop");
    EXPECT_TRUE(main.dxBarButtonTabPositionTop->Checked());
    EXPECT_FALSE(main.dxBarButtonTabPositionLeft->Checked());
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

TEST_F(ShellTest, ASmallScreenIsNoticedAndTheSideTabsWarn) {
  // Set before the program runs, since the start itself looks at the screen size.
  ui().SetScreenSize(800, 600);
  // The common ending of both warnings. Only the resolution named before it differs: 1024x768
  // during the start, 1024x600 from the menu.
  const std::string sideTabs =
      " is not recommended because the toolbars may not be able to display all of their buttons.\n\nYou may adjust "
      "your screen resolution in your desktop's display settings.";
  ExpectLogin();
  // The stored position is empty: the start runs Left.
  ui().Expect(Box::Warning("Positioning the tabs on the left or right when your screen resolution is less than "
                           "1024x768" + sideTabs));
  // This notice and the warning before it come up during the start, ahead of the callback, so both
  // are queued outside it.
  ui().Expect(Box::Information(
      "Notice: Your desktop resolution is currently set to: 800 x 600. \n\nA higher desktop resolution will provide a "
      "larger workspace and enable you to see much more of your data (though the text will be slightly smaller)."
      "\n\nThe Keystead Database REQUIRES a minimum resolution of 1024 x 600 to display all of the tabs, buttons, "
      "text, and data.\n\nWe strongly recommend that you change your settings now. To do this, follow the "
      "instructions below: \n\nOpen your desktop's display settings and choose a resolution of at least 1024 x 600."));
  CloseMainWindowWhenShown([&](TFormMain& main) {
    // Queued for the choice of Right only. The choice of Top after it has no box queued.
    ui().Expect(Box::Warning("Positioning the tabs on the left or right when your screen resolution is less than "
                             "1024x600" + sideTabs));
    ui().MainMenu(&main, "View|Tab position|Right");
    // Top and bottom do not warn.
    ui().MainMenu(&main, "View|Tab position|Top");
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(mainShown_);
}

TEST_F(ShellTest, TheInventoryTabNeedsThePrimaryAndTheAdminTabAdminAccess) {
  // The leader account lacks admin access but works on the primary database, so the two tabs start
  // out different: Admin hidden, Inventory shown.
  ExpectLogin("leader", LeaderPassword);
  CloseMainWindowWhenShown([&](TFormMain& main) {
    EXPECT_FALSE(main.TabSheetAdministration->TabVisible());
    EXPECT_TRUE(main.TabSheetInventory->TabVisible());
    SetIsPrimaryDatabase(false);
    // Applies the changed flag to the tab. The flag is set back to true afterwards, because the
    // check after the user switch expects the Inventory tab again.
    main.SetInventoryTabVisibility();
    EXPECT_FALSE(main.TabSheetInventory->TabVisible());
    SetIsPrimaryDatabase(true);
    // Back to the demonstration account: the Admin tab shows.
    ExpectLogin();
    // Switching users brings up the login dialog within this call, so its answer has to be queued
    // beforehand.
    main.ActionSwitchUsersExecute(nullptr);
    EXPECT_TRUE(main.TabSheetAdministration->TabVisible());
    EXPECT_TRUE(main.TabSheetInventory->TabVisible());
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

TEST_F(ShellTest, TheUpdateCheckIsOfferedWhenDueOnceItsWindowExists) {
  // The interval is 7, and the two stored check times in this test lie 14 days apart. The test's
  // clock has to fall where the earlier one is due and the later one is not.
  Prepare({"update \"Option\" set CheckForUpdates = True, CheckForUpdatesInterval = 7, AutoCheckAttend = True",
           "update Administration set Last_CheckForUpdates = '2026-12-01 10:00:00', FirstTimeLogin = False"});
  // Registered before the start, because the offer is made during the start and depends on the
  // window's class being known.
  RegisterDialog("TFormCheckForUpdates");
  bool offered = false;
  ExpectLogin();
  // The dialog comes up before the callback runs, so its handler is queued here. It notes which
  // class was opened and cancels.
  ui().ExpectModal<TStandInDialog>([&](TStandInDialog& d, TUiDriver&) {
    offered = d.ClassName() == "TFormCheckForUpdates";
    d.SetModalResult(mrCancel);
  });
  CloseMainWindowWhenShown([&](TFormMain& main) {
    EXPECT_TRUE(main.AutoCheckAttend());
    // Not yet due: no offer at the next layout.
    Exec("update Administration set Last_CheckForUpdates = '2026-12-15 10:00:00'");
    // No dialog is queued for this second layout; the handler above was meant for the offer at the
    // start.
    main.InitializeMainFormLayout();
    MainFormIsLoading = false;
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(offered);
}

// ---- skins

TEST_F(ShellTest, TheSkinsAreAppliedStoredAndMarked) {
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    // A new account's empty style: Office 2010 Blue.
    EXPECT_FALSE(main.UsesNativeStyle());
    EXPECT_EQ(main.SkinName(), "Office2010Blue");
    EXPECT_EQ(UserValue("Style"), "Office2010Blue");
    // Refreshes the actions first, since the marks follow them, then returns the caption of the
    // first marked style, or "none" if nothing is marked.
    const auto marked = [&]() {
      Application->UpdateActions();
      for (int i = 0; i < main.mnuStyle->Count(); ++i)
        if (main.mnuStyle->Items(i)->Checked()) return main.mnuStyle->Items(i)->PlainCaption();
      return std::string("none");
    };
    struct Case {
      std::string Choice;
      bool Native;
      std::string Skin, Stored, Mark;
    };
    // The menu names and the skin names differ, as with Winter and Xmas2008Blue; the skin name is
    // what gets stored. Native has an empty skin name but is stored as "Native".
    const std::vector<Case> cases = {
        {"Winter", false, "Xmas2008Blue", "Xmas2008Blue", "Winter"},
        {"Summer", false, "Summer2008", "Summer2008", "Summer"},
        {"BlueSky", false, "MoneyTwins", "MoneyTwins", "BlueSky"},
        {"Spring", false, "Springtime", "Springtime", "Spring"},
        {"London Liquid Sky", false, "LondonLiquidSky", "LondonLiquidSky", "London Liquid Sky"},
        {"Native", true, "", "Native", "Native"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Choice);
      ui().MainMenu(&main, "Style|" + c.Choice);
      EXPECT_EQ(main.UsesNativeStyle(), c.Native);
      EXPECT_EQ(main.SkinName(), c.Skin);
      EXPECT_EQ(UserValue("Style"), c.Stored);
      EXPECT_EQ(marked(), c.Mark);
    }
    // Stored styles, as the next start applies them.
    struct Stored {
      std::string Style;
      bool Native;
      std::string Skin, StoredAfter, Mark;
    };
    // "Office11" turns into Native and is rewritten so. An empty style becomes the default and is
    // stored. "Unknown1" is kept as the skin's name, although the menu then marks Native.
    const std::vector<Stored> stored = {
        {"Office11", true, "", "Native", "Native"},
        {"", false, "Office2010Blue", "Office2010Blue", "Office 2010 Blue"},
        {"Unknown1", false, "Unknown1", "Unknown1", "Native"},
    };
    for (const Stored& s : stored) {
      SCOPED_TRACE(s.Style);
      Exec("update DB_User set Style = '" + s.Style + "' where User_ID = 100");
      main.ApplyUserSkin();
      EXPECT_EQ(main.UsesNativeStyle(), s.Native);
      EXPECT_EQ(main.SkinName(), s.Skin);
      EXPECT_EQ(UserValue("Style"), s.StoredAfter);
      EXPECT_EQ(marked(), s.Mark);
      // Asked a second time because marked() has refreshed the actions in between. For "Unknown1"
      // the mark lands on Native, and that must not switch the look to Native.
      EXPECT_EQ(main.SkinName(), s.Skin) << "the menu changes no look";
    }
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

// ---- the status bar

// Keeps the pictures a panel draws.
class TPictureCanvas : public TRecordingCanvas {
 public:
  // Copies the bytes, then passes the call on, so the base class still records the drawing among
  // its items.
  void StretchDraw(const TRect& r, const TPicture& picture) override {
    Pictures.push_back(picture.Bytes());
    TRecordingCanvas::StretchDraw(r, picture);
  }
  std::vector<std::vector<uint8_t>> Pictures;
};

TEST_F(ShellTest, TheStatusBarShowsTheVersionTheFolderAndTheDatabasesPicture) {
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    EXPECT_EQ(main.StatusBar1->Panels(TFormMain::VersionPanel)->Text(), "Version 1.0.0.1");
    EXPECT_EQ(main.StatusBar1->Panels(TFormMain::DataPanel)->Text(), "   Data: " + DataFolder());
    const TImageList& images = *DMActionsAndImages()->ImageList16px;
    // Drawn once for each kind of database, since both the picture and the text depend on the
    // flag.
    for (bool primary : {true, false}) {
      SetIsPrimaryDatabase(primary);
      // A new canvas for each round, so that exactly one picture is expected each time and the
      // last item belongs to this drawing.
      TPictureCanvas canvas;
      main.StatusBar1->DrawPanel(canvas, TFormMain::DatabasePanel);
      ASSERT_EQ(canvas.Pictures.size(), 1u);
      EXPECT_EQ(canvas.Pictures[0], images.Image(primary ? ImagePrimaryDatabase : ImageSecondaryDatabase).Bytes());
      // The last item drawn is the text, and it must be the same text the toolbar shows for the
      // database.
      EXPECT_EQ(canvas.Items().back().text, main.dxBarStaticDatabase->Text());
    }
    SetIsPrimaryDatabase(true);
    const TRect user = main.StatusBar1->PanelRect(TFormMain::UserPanel);
    ui().Expect(Box::Information("Users that are currently logged in:  \n  - Demonstration Administrator"));
    // The click lands 5 and 3 pixels inside the user panel's corner, so it hits that panel
    // whatever its position in the bar. The box it opens is queued first.
    ui().ClickAt(main.StatusBar1, user.Left + 5, user.Top + 3);
    // The database is closed: the folder's text says so.
    DM0()->KSDBDatabase1->Close();
    // Builds the texts anew after the database was closed, so the data panel must give up the
    // folder name.
    main.SetStatusBar();
    EXPECT_EQ(main.StatusBar1->Panels(TFormMain::DataPanel)->Text(), "  [ Database is not connected ]");
    // The database has to be open before its tables. The three tables are opened again by hand,
    // because the program keeps running on them until its window closes.
    DM0()->KSDBDatabase1->Open();
    DM1()->tblDB_User->Open();
    DM1()->tblAdministration->Open();
    DM1()->tblOption->Open();
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

// ---- the tabs

TEST_F(ShellTest, TheTabsDockTheirListsOrSayTheyAreMissing) {
  RegisterLists({8, 11, 3});
  RegisterWindow("TFormAdmin");
  Prepare({"update Administration set City = '' "});
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    // The program's start registered its own check-in list and
    // administration window over the stand-ins.
    RegisterLists({11});
    TFormManager::RegisterFormClass("TFormAdmin", [this](TComponent* Owner, const TFormOpenArgs& Args) -> TForm* {
      opened_.push_back("TFormAdmin " + std::to_string(Args.RecordID));
      auto* w = new TStandInWindow(Owner, "TFormAdmin", Args.RecordID);
      w->Show();
      return w;
    });
    TPageControl* tabs = main.cxPageControlMain;
    ui().Select(tabs, "Clubbers");
    EXPECT_EQ(main.TabSheetClubbers->Tag, 8);
    EXPECT_NE(FormManager()->FormsWithList(8), nullptr);
    EXPECT_EQ(main.NotAvailableLabel("TabSheetClubbers"), nullptr);

    ui().Select(tabs, "Chec&k-in");
    EXPECT_NE(FormManager()->FormsWithList(11), nullptr);
    ui().Select(tabs, "Awards");
    EXPECT_EQ(checkInPosts_, 1) << "leaving Check-in posts the check-in list";
    // The program's start registered the award list.
    EXPECT_NE(FormManager()->FormsWithList(0), nullptr);
    EXPECT_EQ(main.NotAvailableLabel("TabSheetAwards"), nullptr);
    // And the event list.
    ui().Select(tabs, "Events");
    EXPECT_NE(FormManager()->FormsWithList(1), nullptr);
    EXPECT_EQ(main.NotAvailableLabel("TabSheetEvents"), nullptr);

    // The ledger's pages dock only while the ledger shows.
    ui().Select(tabs, "H&ome");
    main.cxPageControlLedger->SetActivePage(main.TabSheetLedgerPayments);
    main.cxPageControlLedger->SetActivePage(main.TabSheetLedgerFees);
    EXPECT_EQ(FormManager()->FormsWithList(3), nullptr);
    ui().Select(tabs, "Ledger");
    EXPECT_NE(FormManager()->FormsWithList(3), nullptr);
    EXPECT_EQ(FormManager()->FormsWithList(3)->Parent(), main.TabSheetLedgerFees);

    ui().Expect(Box::Warning("The heading on various reports may appear incomplete").Prefix());
    ui().Select(tabs, "&Reports");

    Exec("update Administration set City = 'Millbrook', Address_Line1 = ''");
    ui().Expect(Box::Warning(
        "There is a blank field in your church's address record. Please correct this by filling in the Address "
        "Line1, City, State, and Zip Code fields under > Admin > General > Club and Church Info."));
    ui().Select(tabs, "Ad&min");
    EXPECT_EQ(opened_, std::vector<std::string>{"TFormAdmin 0"});
    EXPECT_NE(FormManager()->FormAdmin(), nullptr);

    // A pending edit of Option is posted by any tab change.
    ksdb::TKSDBTable& option = *DM1()->tblOption;
    option.Edit();
    option.FieldByName("AutoCheckAttend")->SetAsBoolean(true);
    ui().Select(tabs, "Events");
    EXPECT_EQ(option.State(), dsBrowse);
    EXPECT_EQ(Value("select AutoCheckAttend from \"Option\""), "True");
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

TEST_F(ShellTest, TheAdminTabDocksTheAdministrationWindow) {
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    EXPECT_EQ(FormManager()->FormAdmin(), nullptr);
    ui().Select(main.cxPageControlMain, "Ad&min");
    TForm* admin = FormManager()->FormAdmin();
    ASSERT_NE(admin, nullptr);
    EXPECT_EQ(admin->Parent(), main.TabSheetAdministration);
    EXPECT_EQ(admin->Align(), TAlign::alClient);
    EXPECT_TRUE(admin->Visible());
    EXPECT_EQ(main.NotAvailableLabel("TabSheetAdministration"), nullptr);
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

// ---- the "Windows" list

TEST_F(ShellTest, TheWindowMenuListsMarksAndArrangesTheAccountWindows) {
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    // Enabled states are brought up to date by UpdateActions, so it is called before each look at
    // them. With no window open all three actions must be off.
    Application->UpdateActions();
    for (TAction* a : {main.ActionCascadeAll, main.ActionMinimizeAll, main.ActionRestoreAll}) EXPECT_FALSE(a->Enabled());
    FormManager()->OpenForm("TFormUser", 100);
    FormManager()->OpenForm("TFormUser", 101);
    TMenuItem* list = main.dxBarListWindows;
    // One heading and two windows make 3. The heading sits at index 0, so windows[0] belongs to
    // Items(1) and windows[1] to Items(2).
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->Items(0)->Caption(), "2 windows are open");
    Application->UpdateActions();
    EXPECT_TRUE(main.ActionCascadeAll->Enabled());
    // The window opened last is the active one.
    EXPECT_FALSE(list->Items(1)->Checked());
    EXPECT_TRUE(list->Items(2)->Checked());
    std::vector<TForm*> windows = FormManager()->Windows();
    ASSERT_EQ(windows.size(), 2u);
    ui().MainMenu(&main, "Window|Minimize All");
    EXPECT_EQ(windows[0]->WindowState(), TWindowState::wsMinimized);
    // Choosing a minimized window in the list restores it and makes it the active one; the other
    // window stays minimized until Restore All.
    list->Items(1)->Click();
    EXPECT_EQ(windows[0]->WindowState(), TWindowState::wsNormal);
    EXPECT_TRUE(list->Items(1)->Checked()) << "the window brought up is the active one";
    EXPECT_FALSE(list->Items(2)->Checked());
    ui().MainMenu(&main, "Window|Restore All");
    EXPECT_EQ(windows[1]->WindowState(), TWindowState::wsNormal);
    ui().MainMenu(&main, "Window|Cascade All");
    // Each cascaded window sits 24 pixels lower than the one before.
    EXPECT_EQ(windows[1]->Top() - windows[0]->Top(), 24);
    ui().MainMenu(&main, "Window|Close All");
    // Messages are pumped before the actions are refreshed, so that the closing is complete when
    // the enabled state is read.
    Application->ProcessMessages();
    Application->UpdateActions();
    EXPECT_FALSE(main.ActionRestoreAll->Enabled());
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

// ---- the member search

class SearchTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Person is emptied first, so that only these three can match. "amber" finds 501 alone;
    // "quill" finds 502 through the nickname Quillon and 503 through the first name.
    Prepare({"delete from Person",
             "insert into Person (Person_ID, First_Name, Last_Name, Filing_Name, Nickname, Member_Type, Status) values "
             "(501, 'Zelda', 'Amberly', 'Amberly, Zelda', '', 'Clubber', 'Active')",
             "insert into Person (Person_ID, First_Name, Last_Name, Filing_Name, Nickname, Member_Type, Status) values "
             "(502, 'Robert', 'Crane', 'Crane, Robert', 'Quillon', 'Clubber', 'Active')",
             "insert into Person (Person_ID, First_Name, Last_Name, Filing_Name, Nickname, Member_Type, Status) values "
             "(503, 'Quill', 'Dorsey', 'Dorsey, Quill', '', 'Leader', 'Active')"});
  }
  // Replaces the text in the search box and presses Return, which starts the search.
  void Search(TFormMain& main, const std::string& Text) {
    ui().Retype(main.dxBarEditSearchMembers, Text);
    ui().Key(main.dxBarEditSearchMembers, VK_RETURN);
  }
};

TEST_F(SearchTest, TheSearchOpensTheMemberOrLetsThePickerChoose) {
  RegisterWindow("TFormMember");
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    // Over the member window the program registered at its start.
    RegisterWindow("TFormMember");
    // A single match opens the member at once, without the picker, and empties the box.
    Search(main, "amber");
    EXPECT_EQ(opened_, std::vector<std::string>{"TFormMember 501"});
    EXPECT_EQ(main.dxBarEditSearchMembers->Text(), "");

    // By first name and by nickname: the picker lists both.
    std::vector<std::string> listed;
    ui().ExpectModal<TDialogSelectMember>([&](TDialogSelectMember& d, TUiDriver& drv) {
      // Walks the picker's query to collect the names, then goes back to the first record, so that
      // the row chosen below is counted from the top.
      for (d.Query1->First(); !d.Query1->Eof(); d.Query1->Next())
        listed.push_back(d.Query1->FieldByName("Filing_Name")->AsString());
      d.Query1->First();
      TGridDriver grid(drv);
      // Rows count from 0: row 1 is the second one, "Dorsey, Quill", which is record 503.
      grid.FocusRow(d.cxGrid1DBTableView1, 1);
      drv.Click(d.btnOK);
    });
    Search(main, "quill");
    EXPECT_EQ(listed, (std::vector<std::string>{"Crane, Robert", "Dorsey, Quill"}));
    EXPECT_EQ(opened_.back(), "TFormMember 503");
    EXPECT_EQ(main.dxBarEditSearchMembers->Text(), "");

    // After Cancel nothing is opened, so opened_ stays at 2; the text and the focus stay in the
    // box, ready for another try.
    ui().ExpectModal<TDialogSelectMember>([](TDialogSelectMember& d, TUiDriver& drv) { drv.Click(d.btnCancel); });
    Search(main, "quill");
    EXPECT_EQ(opened_.size(), 2u);
    EXPECT_EQ(main.dxBarEditSearchMembers->Text(), "quill");
    EXPECT_EQ(main.ActiveControl(), main.dxBarEditSearchMembers);

    ui().Expect(Box::Information("No Member Filing Names contain: \"zzq\""));
    Search(main, "zzq");
    EXPECT_EQ(main.ActiveControl(), main.dxBarEditSearchMembers);
    // The apostrophe has to get through the query without breaking it and appear unchanged in the
    // message.
    ui().Expect(Box::Information("No Member Filing Names contain: \"O'Brien\""));
    Search(main, "O'Brien");
    // An empty search must do nothing: no box is queued and the count of opened windows stays as
    // it was.
    Search(main, "");
    EXPECT_EQ(opened_.size(), 2u);
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

TEST_F(SearchTest, WithoutTheMemberWindowTheSearchSaysSo) {
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    // Removed inside the callback, because the program registers its own member window at the
    // start. The text stays in the box when no window can open.
    TFormManager::UnregisterFormClass("TFormMember");
    ui().Expect(Box::Information("The member window is not available in this version."));
    Search(main, "amber");
    EXPECT_EQ(main.dxBarEditSearchMembers->Text(), "amber");
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

// ---- the kiosk

TEST_F(ShellTest, TheKioskAccountGetsTheEmbeddedKioskAndItsExitSwitchesUsers) {
  TStandInKiosk* kiosk = nullptr;
  // This test registers its factory directly rather than through RegisterWindow, so it adds the
  // name by hand for TearDown to remove.
  formClasses_.push_back("TFormKiosk");
  // Stored for user 100, the account that takes over after the kiosk. The last check of the test
  // expects these values.
  Prepare({"update DB_User set FormMain_Width = 1100, FormMain_Height = 700, FormMain_Top = 20, FormMain_Left = 30 "
           "where User_ID = 100"});
  // The stand-in takes the place of the kiosk the program registered at
  // its start.
  ui().ExpectModal<TFormLogin>([&](TFormLogin& d, TUiDriver& drv) {
    // Registered from inside the login dialog: the program's own registration is already done by
    // then, and the kiosk opens only after the login. The factory writes to the test's local
    // pointer, which lives as long as the program runs.
    TFormManager::RegisterFormClass("TFormKiosk", [&](TComponent* Owner, const TFormOpenArgs&) -> TForm* {
      kiosk = new TStandInKiosk(Owner);
      return kiosk;
    });
    drv.Type(d.editUserName, "kiosk");
    drv.Type(d.editPassword, KioskPassword);
    drv.Click(d.btnOK);
  });
  CloseMainWindowWhenShown([&](TFormMain& main) {
    // Stops the callback if the factory was not used, since the checks below go through the
    // pointer.
    ASSERT_NE(kiosk, nullptr);
    EXPECT_EQ(main.KioskForm(), kiosk);
    EXPECT_EQ(main.Menu.Get(), nullptr);
    EXPECT_FALSE(main.ToolBarMain->Visible());
    EXPECT_FALSE(main.PanelHeader->Visible());
    EXPECT_FALSE(main.PanelBackground->Visible());
    EXPECT_EQ(main.BorderStyle(), TBorderStyle::bsNone);
    EXPECT_EQ(main.WindowState(), TWindowState::wsMaximized);
    // The kiosk is embedded as a borderless child that fills the main window. The factory did not
    // show it, so being visible is the main window's doing.
    EXPECT_EQ(kiosk->Parent(), &main);
    EXPECT_EQ(kiosk->Align(), TAlign::alClient);
    EXPECT_EQ(kiosk->BorderStyle(), TBorderStyle::bsNone);
    EXPECT_TRUE(kiosk->Visible());
    EXPECT_TRUE(kiosk->TimerStarted);

    ExpectLogin();
    // Brings up the login queued just before. The kiosk is freed when it closes, so the pointer is
    // not used after the messages have been pumped.
    kiosk->ExitKiosk();
    Application->ProcessMessages();
    EXPECT_FALSE(main.FNeedToInvokeKioskMode);
    EXPECT_EQ(main.KioskForm(), nullptr);
    EXPECT_EQ(main.Menu.Get(), main.MainMenu1);
    EXPECT_TRUE(main.ToolBarMain->Visible());
    EXPECT_TRUE(main.PanelHeader->Visible());
    EXPECT_TRUE(main.PanelBackground->Visible());
    EXPECT_EQ(main.BorderStyle(), TBorderStyle::bsSizeable);
    EXPECT_EQ(main.WindowState(), TWindowState::wsNormal);
    // Leaving the kiosk applies the new user's stored layout: Left 30, Top 20, 1100 wide and 700
    // high, in the order Bounds takes them.
    EXPECT_EQ(main.BoundsRect(), Bounds(30, 20, 1100, 700));
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(mainShown_);
}

// ---- the windows of later parts

TEST_F(ShellTest, ToolsDatabaseUtilitiesOpensTheUtilitiesOnEveryTab) {
  // Resets state that is kept outside the fixture, so that what an earlier test left there cannot
  // change this one.
  DatabaseUtilitiesState() = {};
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    ui().ExpectModal<TFormDatabaseUtilitiesDlg>([](TFormDatabaseUtilitiesDlg& d, TUiDriver& drv) {
      EXPECT_EQ(d.Caption(), "Database Utilities: ");
      EXPECT_EQ(d.cxPageControl1->ActivePage(), d.cxTabSheetOptimize);
      int shown = 0;
      // Adds up the visible flags, each true counting 1, so shown is the number of visible tabs.
      for (int i = 0; i < d.cxPageControl1->PageCount(); ++i) shown += d.cxPageControl1->Pages(i)->TabVisible();
      EXPECT_EQ(shown, 5);
      drv.Click(d.cxButtonCancel);
    });
    EXPECT_TRUE(ui().MainMenu(&main, "Tools|Database Utilities"));
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

TEST_F(ShellTest, NewInventoryItemOpensTheItemWindow) {
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    EXPECT_TRUE(ui().MainMenu(&main, "File|New|Inventory Item"));
    // Asserted rather than expected, because the next line takes the first window.
    ASSERT_EQ(FormManager()->Windows().size(), 1u);
    TForm* item = FormManager()->Windows()[0];
    EXPECT_EQ(item->ClassName(), "TFormInventory");
    EXPECT_EQ(item->Caption(), "Inventory Item: New record");
    // Even an untouched new item asks about saving on closing. The answer No lets the window close
    // without a record.
    ui().Expect(Box::Question("Do you want to save changes made to the Inventory record? ")).Answer(mrNo);
    ui().CloseWindow(item);
    EXPECT_TRUE(FormManager()->Windows().empty());
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

TEST_F(ShellTest, NewOrderOpensTheOrderWindow) {
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    EXPECT_TRUE(ui().MainMenu(&main, "File|New|Order"));
    ASSERT_EQ(FormManager()->Windows().size(), 1u);
    TForm* order = FormManager()->Windows()[0];
    EXPECT_EQ(order->ClassName(), "TFormOrder");
    ui().Expect(Box::Question("Do you want to save changes made to the Order record? ")).Answer(mrNo);
    ui().CloseWindow(order);
    EXPECT_TRUE(FormManager()->Windows().empty());
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

TEST_F(ShellTest, EachMissingWindowSaysSoAndARegisteredOneOpens) {
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    // The program registered the member, inventory item, order and
    // handbook windows, the quick reference, the record dialogs, the fee
    // dialog, the photo list and the e-mail address gatherer at its start.
    for (const char* form : {"TFormMember", "TFormInventory", "TFormKiosk", "TFormInventoryQuickReference", "TFormOrder",
                             "TFormHandbook"})
      TFormManager::UnregisterFormClass(form);
    for (const char* dialog : {"TFormAwardDlg", "TFormEventDlg", "TFormContactDlg", "TFormDonationDlg",
                               "TFormServiceDlg", "TFormTrainingDlg", "TFormPhotoList", "TFormDatabaseUtilitiesDlg"})
      TFormManager::UnregisterDialogClass(dialog);
    TFormManager::UnregisterDialogClass("TFormFeeDlg");
    TFormManager::UnregisterDialogClass("TFormGatherEmailAddresses");
    const std::vector<std::pair<std::string, std::string>> items = {
        {"File|New|Member", "The member window is not available in this version."},
        {"File|New|Award", "The award dialog is not available in this version."},
        {"File|New|Event", "The event dialog is not available in this version."},
        {"File|New|Contact", "The contact dialog is not available in this version."},
        {"File|New|Donation", "The donation dialog is not available in this version."},
        {"File|New|Leadership Service", "The leader service dialog is not available in this version."},
        {"File|New|Leadership Training", "The leader training dialog is not available in this version."},
        {"File|New|Fee", "The fee dialog is not available in this version."},
        {"File|New|Inventory Item", "The inventory item window is not available in this version."},
        {"File|New|Order", "The supply order window is not available in this version."},
        {"File|Manage Photos", "The photo list is not available in this version."},
        {"File|New Handbook", "The handbook editor is not available in this version."},
        {"Tools|Member Photo List", "The photo list is not available in this version."},
        {"Tools|Inventory Quick Reference", "The inventory quick reference is not available in this version."},
        {"Tools|Gather E-mail Addresses and Textible Phone Numbers",
         "The e-mail address gatherer is not available in this version."},
        {"Tools|Database Utilities", UtilitiesNotAvailableMessage},
        {"Tools|Activate Kiosk Mode", "The check-in kiosk is not available in this version."},
    };
    for (const auto& [path, text] : items) {
      SCOPED_TRACE(path);
      ui().Expect(Box::Information(text));
      EXPECT_TRUE(ui().MainMenu(&main, path));
    }
    EXPECT_TRUE(FormManager()->Windows().empty());

    // One of each kind: a record window, a modal dialog, a window made
    // without the list.
    RegisterWindow("TFormHandbook");
    ui().MainMenu(&main, "File|New Handbook");
    EXPECT_EQ(opened_, std::vector<std::string>{"TFormHandbook 0"});
    RegisterDialog("TFormGatherEmailAddresses");
    bool shown = false;
    ui().ExpectModal<TStandInDialog>([&](TStandInDialog& d, TUiDriver&) {
      shown = d.ClassName() == "TFormGatherEmailAddresses";
      d.SetModalResult(mrOk);
    });
    ui().MainMenu(&main, "Tools|Gather E-mail Addresses and Textible Phone Numbers");
    EXPECT_TRUE(shown);
    RegisterDialog("TFormCheckForUpdates");
    bool reminded = false;
    ui().ExpectModal<TStandInDialog>([&](TStandInDialog& d, TUiDriver&) {
      reminded = d.ClassName() == "TFormCheckForUpdates";
      d.SetModalResult(mrCancel);
    });
    ui().MainMenu(&main, "Help|Check for updates...");
    EXPECT_TRUE(reminded);
    RegisterWindow("TFormInventoryQuickReference");
    ui().MainMenu(&main, "Tools|Inventory Quick Reference");
    EXPECT_EQ(opened_.back(), "TFormInventoryQuickReference 0");
    EXPECT_EQ(FormManager()->Windows().size(), 1u) << "the quick reference is not in the list";
    // Without its window class the club store says so.
    TFormManager::UnregisterFormClass("TFormClubStore");
    ui().Expect(Box::Information("The club store is not available in this version."));
    EXPECT_TRUE(ui().MainMenu(&main, "Tools|Club Store"));
    RegisterWindow("TFormClubStore");
    ui().MainMenu(&main, "Tools|Club Store");
    EXPECT_EQ(opened_.back(), "TFormClubStore 1");
    RegisterDialog("TFormPhotoList");
    int setupWith = 0;
    ui().ExpectModal<TStandInDialog>([&](TStandInDialog& d, TUiDriver&) {
      setupWith = d.SetupWith;
      d.SetModalResult(mrOk);
    });
    ui().MainMenu(&main, "Tools|Member Photo List");
    EXPECT_EQ(setupWith, -1);
    for (TForm* f : std::vector<TForm*>(Application->Forms()))
      if (f->ClassName() == "TFormInventoryQuickReference") delete f;
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

TEST_F(ShellTest, TheToolsAndHelpItemsFollowTheAccountAndTheDatabase) {
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    struct Case {
      const char* Account;
      bool Primary;
      bool Shown;
    };
    // The items show only for an administrator on the primary database; each of the other two
    // cases breaks one of the conditions.
    for (const Case c : {Case{"Administrator", true, true}, Case{"User", true, false}, Case{"Administrator", false, false}}) {
      SCOPED_TRACE(std::string(c.Account) + (c.Primary ? " Primary" : " Secondary"));
      SetCurrentUser(100, "Demo", "Demonstration Administrator", c.Account, 2);
      SetIsPrimaryDatabase(c.Primary);
      Application->UpdateActions();
      EXPECT_EQ(main.ActionShowUsersLoggedIn->Visible(), c.Shown);
      EXPECT_EQ(main.ActionInvokeMaintenanceMode->Visible(), c.Shown);
      EXPECT_EQ(main.ActionCheckForUpdates->Visible(), c.Shown);
    }
    SetCurrentUser(100, "Demo", "Demonstration Administrator", "Administrator", 2);
    SetIsPrimaryDatabase(true);
    // Years that begin with Camp or VBS switch the attendance awards off, and "camp 2021" shows
    // that the case of the letters does not matter. An ordinary year leaves them on.
    for (const auto& [year, enabled] : std::vector<std::pair<std::string, bool>>{
             {"Camp 2019", false}, {"VBS 2020", false}, {"camp 2021", false}, {"2019-2020", true}}) {
      SCOPED_TRACE(year);
      SetCurrentClubYear(year);
      Application->UpdateActions();
      EXPECT_EQ(main.ActionRunAttendanceAwards->Enabled(), enabled);
    }
    SetCurrentClubYear("2026-2027");
    // The flag is set directly, which checks the caption and hint without logging out other users.
    // It is cleared again before the window closes.
    main.FInMaintenanceMode = true;
    Application->UpdateActions();
    EXPECT_EQ(main.ActionInvokeMaintenanceMode->Caption(), "Release the Maintenance Mode");
    EXPECT_EQ(main.ActionInvokeMaintenanceMode->Hint(), "Release Maintenance Mode and allow users to log in");
    main.FInMaintenanceMode = false;
    Application->UpdateActions();
    EXPECT_EQ(main.ActionInvokeMaintenanceMode->Caption(), "Invoke the Maintenance Mode");
    EXPECT_EQ(main.ActionInvokeMaintenanceMode->Hint(), "Enter Maintenance Mode and logout all other users");
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

TEST_F(ShellTest, TheHelpMenuOpensItsWindowsAndPages) {
  // Only the web site's address is written, before the start. Its action must be enabled while the
  // other four, left without an address, stay off.
  SettingsFile().WriteString("Keystead", "WebsiteURL", "https://keystead.example/");
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    Application->UpdateActions();
    EXPECT_TRUE(main.ActionOpenKSwebsite->Enabled());
    for (TAction* a : {main.ActionOpenOnlineHelp, main.ActionDownloadUserGuide, main.ActionOpenSupportPortal,
                       main.ActionOpenKSForum})
      EXPECT_FALSE(a->Enabled()) << a->Name();
    ui().MainMenu(&main, "Help|Keystead Web Site");
    EXPECT_EQ(ui().ShellCalls().back(), "https://keystead.example/");

    ui().Expect(Box::Information("The version of the operating system is: \n    " + main.FMyComputerOS));
    ui().MainMenu(&main, "Help|Show the version of the Operating System");
    ui().ExpectModal<TFormChangePasswordDlg>([](TFormChangePasswordDlg& d, TUiDriver&) { d.SetModalResult(mrCancel); });
    ui().MainMenu(&main, "File|Change Password");
    ui().ExpectModal<TFormAboutBox>([](TFormAboutBox& d, TUiDriver&) { d.SetModalResult(mrOk); });
    ui().MainMenu(&main, "Help|About...");
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

TEST_F(ShellTest, HelpContentsFindsTheUserGuideOrAsksForIt) {
  const std::string guide = Dir().File("KSdbUserGuide.pdf");
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before the program looks for it.
  std::ofstream(guide) << "%PDF-1.4";
  // Only the beginning of the message; the three places that use it match it as a prefix, and the
  // rest is checked separately through the transcript.
  const std::string notFound =
      "The \"KSdbUserGuide.pdf\" file could not be found. The File Browser dialog will now open so you can try to "
      "locate the KSdbUserGuide.pdf file yourself.";
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    // First case: the stored path leads to an existing file, which is opened without a question
    // and becomes the current help path.
    Exec("update Administration set Help_Path = '" + guide + "'");
    ui().MainMenu(&main, "Help|Help Contents");
    EXPECT_EQ(ui().ShellCalls().back(), guide);
    EXPECT_EQ(HelpPath(), guide);

    // A path in the same folder where no file is created, so the search for the guide has to fail.
    const std::string missing = Dir().File("gone.pdf");
    Exec("update Administration set Help_Path = '" + missing + "'");
    ui().Expect(Box::Information(notFound).Prefix());
    // Cancelling the file dialog leads to a second message, queued right after it.
    ui().Expect(FileOpen("Please select the KSdbUserGuide.pdf")).Cancel();
    ui().Expect(Box::Information("Could not locate: KSdbUserGuide.pdf"));
    ui().MainMenu(&main, "Help|Help Contents");
    EXPECT_EQ(ui().LastFileDialog().filter, "PDF files (*.pdf)|*.pdf;*.PDF");
    EXPECT_EQ(ui().LastFileDialog().initialDir, ExePath());
    // The text names the program and its folder as they are on Linux.
    std::string shown;
    // Keeps the last matching line of the transcript, so that the full text of the message can be
    // searched for the parts the prefix leaves out.
    for (const std::string& line : ui().Transcript())
      if (line.find("could not be found") != std::string::npos) shown = line;
    EXPECT_NE(shown.find("Keystead Database will remember the location"), std::string::npos) << shown;
    EXPECT_NE(shown.find("(" + ExePath() + ")"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(".exe"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("KSdb "), std::string::npos) << shown;

    ui().Expect(Box::Information(notFound).Prefix());
    // Choosing a file that does not exist is refused with its own message. The next call asks for
    // the guide again, so this choice did not settle the path.
    ui().Expect(FileOpen("Please select the KSdbUserGuide.pdf")).Answer(missing);
    ui().Expect(Box::Information(missing + " does not exist."));
    ui().MainMenu(&main, "Help|Help Contents");

    ui().Expect(Box::Information(notFound).Prefix());
    ui().Expect(FileOpen("Please select the KSdbUserGuide.pdf")).Answer(guide);
    ui().MainMenu(&main, "Help|Help Contents");
    // A valid choice is stored in both the Administration table and the settings file, and the
    // guide is opened at once.
    EXPECT_EQ(Value("select Help_Path from Administration"), guide);
    EXPECT_EQ(SettingsFile().ReadString("Keystead", "HelpPath", ""), guide);
    EXPECT_EQ(ui().ShellCalls().back(), guide);
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
}

}  // namespace
}  // namespace kstest::foundation
