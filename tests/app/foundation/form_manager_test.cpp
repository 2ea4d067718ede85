// The window manager over stand-in windows: a main window with the page
// controls and tab sheets by name, record windows of the kinds the manager
// knows, and lists that record what is asked of them.
#include "app/foundation/form_manager.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/foundation/main_window_shell.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_inventory.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/stringlist.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/containers.h"
#include "tests/app/foundation/foundation_fixture.h"

namespace ks {
namespace {

using Calls = std::vector<std::string>;

// The main window's shell with the tabs of the list numbers.
class TStandInMain : public TForm, public IMainWindowShell {
 public:
  // Builds the nested tabs under the names by which the manager picks a list, and registers the
  // shell last, when the tree is complete. Every component is owned by this form whatever its
  // parent is, so one FindComponent reaches a tab at any depth.
  explicit TStandInMain(TComponent* Owner) : TForm(Owner) {
    SetName("FormMain");
    SetBounds(20, 10, 1000, 700);
    auto* main = Pages("cxPageControlMain", this);
    Tab("TabSheetHome", "Home", main);
    TTabSheet* leaders = Tab("TabSheetLeaders", "Leaders", main);
    auto* inner = Pages("cxPageControlLeaders", leaders);
    Tab("TabSheetLeadersLeaders", "Leaders", inner);
    Tab("TabSheetLeadersService", "Service", inner);
    TTabSheet* ledger = Tab("TabSheetLedger", "Ledger", main);
    auto* ledgerPages = Pages("cxPageControlLedger", ledger);
    Tab("TabSheetLedgerFees", "Fees", ledgerPages);
    TTabSheet* payments = Tab("TabSheetLedgerPayments", "Payments", ledgerPages);
    auto* paymentPages = Pages("cxPageControlPayments", payments);
    // These tabs lie three levels deep: the main page control, then Ledger, then Payments. They
    // exercise the manager's search for the innermost active page.
    for (const char* n : {"TabSheetPaymentsReceived", "TabSheetPaymentsApplied", "TabSheetPaymentsUnapplied"})
      Tab(n, n, paymentPages);
    for (const char* n : {"TabSheetAwards", "TabSheetEvents", "TabSheetContacts", "TabSheetClubbers",
                          "TabSheetHouseholds", "TabSheetCheckIn", "TabSheetOrders"})
      Tab(n, n, main);
    // A tab without a list number, used to provoke the manager's log entry about a tab it does not
    // know.
    Tab("TabSheetNotes", "Notes", main);
    main->SetActivePage(Sheet("TabSheetHome"));
    RegisterMainWindowShell(this);
  }
  ~TStandInMain() override { RegisterMainWindowShell(nullptr); }

  // The result is null both for an unknown name and for a component of another type.
  TTabSheet* Sheet(const std::string& Name) const { return dynamic_cast<TTabSheet*>(FindComponent(Name)); }
  TPageControl* PageControl(const std::string& Name) const {
    return dynamic_cast<TPageControl*>(FindComponent(Name));
  }
  // Makes the tab the active page of its page control and of the outer ones.
  void Select(const std::string& Name) {
    // Climbs outwards from the named tab. TabSheetPaymentsReceived, for example, activates itself,
    // then TabSheetLedgerPayments, then TabSheetLedger; the parent of the main page control is the
    // form and not a tab, so the cast gives null and the loop ends. An unknown name changes
    // nothing.
    for (TTabSheet* t = Sheet(Name); t != nullptr; t = dynamic_cast<TTabSheet*>(t->PageControl()->Parent()))
      t->PageControl()->SetActivePage(t);
  }

  TForm* ShellForm() override { return this; }
  TStrings& WindowsList() override { return Items; }
  // Counted so that a test can tell how often the manager asked for the caption of the windows
  // list to be redone.
  void SetdxBarListWindowsCaption() override { ++Recaptions; }
  void SwitchMinuteTimerOn() override { MinuteTimerOn = true; }
  bool UsesNativeStyle() override { return true; }
  TForm* LastActiveForm() override { return LastActive.Get(); }
  void SetLastActiveForm(TForm* aForm) override { LastActive = aForm; }

  TStringList Items;
  int Recaptions = 0;
  bool MinuteTimerOn = false;
  TComponentRef<TForm> LastActive;

 private:
  TPageControl* Pages(const char* Name, TWindowedControl* Parent) {
    auto* pc = new TPageControl(this);
    pc->SetName(Name);
    pc->SetParent(Parent);
    return pc;
  }
  TTabSheet* Tab(const char* Name, const std::string& Caption, TPageControl* Pages) {
    auto* t = new TTabSheet(this);
    t->SetName(Name);
    t->SetCaption(Caption);
    t->SetPageControl(Pages);
    // A Tag of -1 means that no list is docked here. The manager writes the list's number into it
    // and sets it back to -1 when the list closes.
    t->Tag = -1;
    return t;
  }
};

// A list that records the manager's calls as "L<no>.<call>".
class TStandInList : public TForm,
                     public IManagedList,
                     public IClubDateList,
                     public IClubYearList,
                     public ICheckInList,
                     public IHouseholdList {
 public:
  // A PersonID of 0 makes this a list of the main window; any other value makes it a list inside
  // that person's member window. The difference decides how it reports its closing and which
  // letter its log entries carry.
  TStandInList(TComponent* Owner, int No, int PersonID, Calls* Log)
      : TForm(Owner), No(No), PersonID(PersonID), FLog(Log) {
    // The list reports its closing before it is freed, so the manager can empty the right slot:
    // the member window's own or the main window's. Without the report a reload or a later display
    // would still count on the old list.
    OnClose = [this](TPersistent*, TCloseAction& Action) {
      if (this->PersonID != 0)
        FormManager()->CloseAMemberList(this);
      else
        FormManager()->CloseAList(this);
      Action = TCloseAction::caFree;
    };
  }
  std::string ClassName() const override { return "TStandInList"; }
  TForm* ListForm() override { return this; }
  // Asking and refreshing are separate steps. With Really true the list is marked, and a marked
  // list refreshes only if its tab is on an active page. A hidden list 9 thus logs "L9.Mark" now
  // and "L9.RefreshTheList" at a later call with false, once its tab is shown.
  void TryToRefreshTheList(bool Really) override {
    if (Really) {
      Marked = true;
      Record("Mark");
    }
    // The parent is the tab that the registered factory docked the list on, so a list without such
    // a parent would hand the manager a null tab.
    if (Marked && FormManager()->ListIsOnActivePage(dynamic_cast<TTabSheet*>(Parent()))) {
      Marked = false;
      Record("RefreshTheList");
    }
  }
  bool NeedsRefreshing() const override { return Marked; }
  bool AutoRefresh() const override { return Auto; }
  void SetClubDate() override { Record("SetClubDate"); }
  void SetClubYear() override { Record("SetClubYear"); }
  void SetRelevantClubYear() override { Record("SetRelevantClubYear"); }
  void SetCurrentPersonID() override { Record("SetCurrentPersonID"); }
  void PopulateComboBoxes() override { Record("PopulateComboBoxes"); }
  void PostCheckInChanges() override { Record("PostCheckInChanges"); }
  void SaveAllChanges() override { Record("SaveAllChanges"); }
  void SetCustomFieldDisplayName() override { Record("SetCustomFieldDisplayName"); }
  void RefreshTheListWithID(int aHousehold_ID) override { Record("RefreshTheListWithID " + IntToStr(aHousehold_ID)); }

  int No;
  int PersonID;
  bool Marked = false;
  bool Auto = true;

 private:
  void Record(const std::string& Call) {
    // List 0 of the main window logs as "L0." and the same list in a member window as "M0.", so
    // one log shows which of the two was reached. A null log turns the recording off.
    if (FLog) FLog->push_back((PersonID != 0 ? "M" : "L") + IntToStr(No) + "." + Call);
  }
  Calls* FLog;
};

// A record window of any class name; the kinds' interfaces record their
// calls as "<name>.<call>".
class TStandInWindow : public TForm {
 public:
  // The class name and the record ID in Tag are what this window offers the manager for telling it
  // from others, so one C++ class can stand for any registered window name.
  TStandInWindow(TComponent* Owner, std::string ClassName, int RecordID, Calls* Log)
      : TForm(Owner), FClassName(std::move(ClassName)), FLog(Log) {
    Tag = RecordID;
    SetBounds(0, 0, 300, 200);
    OnClose = [this](TPersistent*, TCloseAction& Action) {
      Record("Close");
      // The window leaves the registry before it is freed, so the manager holds no pointer to a
      // dead form. The check covers a close that comes when no manager is set.
      if (FormManager()) FormManager()->RemoveWindow(this);
      Action = TCloseAction::caFree;
    };
  }
  std::string ClassName() const override { return FClassName; }

 protected:
  void Record(const std::string& Call) {
    // The name is read at the time of the call, so a test may set it after the window has been
    // opened and registered.
    if (FLog) FLog->push_back(Name() + "." + Call);
  }

 private:
  std::string FClassName;
  Calls* FLog;
};

class TStandInMember : public TStandInWindow, public IMemberWindow {
 public:
  // Awards and Fees are tabs with a list number, 0 and 3, while Personal has none. HouseholdID
  // defaults to 0, so a member made without one is not reached by a call for a real household.
  TStandInMember(TComponent* Owner, int RecordID, Calls* Log, int HouseholdID = 0)
      : TStandInWindow(Owner, "TFormMember", RecordID, Log), FHouseholdID(HouseholdID) {
    auto* pc = new TPageControl(this);
    pc->SetName("cxPageControlMember");
    pc->SetParent(this);
    for (const char* n : {"cxTabSheetAwards", "cxTabSheetFees", "cxTabSheetPersonal"}) {
      auto* t = new TTabSheet(this);
      t->SetName(n);
      t->SetCaption(n);
      t->SetPageControl(pc);
      t->Tag = -1;
    }
  }
  TTabSheet* Sheet(const std::string& Name) const { return dynamic_cast<TTabSheet*>(FindComponent(Name)); }
  // The name must be one of the three tabs made in the constructor, because the result of the
  // look-up is used without a null check.
  void Select(const std::string& Name) { Sheet(Name)->PageControl()->SetActivePage(Sheet(Name)); }

  void SetupRecord(int aRecordID, const std::string& aMemberType) override {
    // Tag is also what PersonID() returns, so setting up another record changes the person this
    // window answers for.
    Tag = aRecordID;
    MemberType = aMemberType;
  }
  void LoadValuesFromExistingMember(int, const std::string&) override {}
  int PersonID() const override { return static_cast<int>(Tag); }
  int HouseholdID() const override { return FHouseholdID; }
  // Returned by reference so that the manager can put a docked list into the slot and empty it
  // again. The index is the list number and must lie from 0 to kMemberListCount - 1, since it is
  // not checked.
  TComponentRef<TForm>& MemberList(int aIndex) override { return FLists[static_cast<size_t>(aIndex)]; }
  // Records the call and leaves the window open, so a "Close" entry after it proves that the
  // manager closed the window itself.
  void CancelAllChanges() override { Record("CancelAllChanges"); }
  bool HoldsNewRecord() const override { return NewRecord; }
  void SaveAllChanges() override { Record("SaveAllChanges"); }
  void RefreshAttendanceData() override { Record("RefreshAttendanceData"); }
  void RefreshHandbookData() override { Record("RefreshHandbookData"); }
  void RefreshMemberData() override { Record("RefreshMemberData"); }
  void RefreshOtherPersons() override { Record("RefreshOtherPersons"); }
  void RefreshHouseholdData() override { Record("RefreshHouseholdData"); }
  void RefreshPhoto() override { Record("RefreshPhoto"); }
  void RefreshRoleData() override { Record("RefreshRoleData"); }
  void RefreshVisitorData() override { Record("RefreshVisitorData"); }
  void SetCustomFieldDisplayName() override { Record("SetCustomFieldDisplayName"); }

  std::string MemberType;
  bool NewRecord = false;

 private:
  int FHouseholdID;
  std::array<TComponentRef<TForm>, kMemberListCount> FLists;
};

class TStandInLedger : public TStandInWindow, public IHouseholdLedgerWindow {
 public:
  TStandInLedger(TComponent* Owner, int RecordID, Calls* Log)
      : TStandInWindow(Owner, "TFormHouseholdLedger", RecordID, Log) {}
  void RefreshTheList() override { Record("RefreshTheList"); }
};

class TStandInOrder : public TStandInWindow, public IOrderWindow {
 public:
  TStandInOrder(TComponent* Owner, int RecordID, Calls* Log) : TStandInWindow(Owner, "TFormOrder", RecordID, Log) {}
  void CancelAllChanges() override { Record("CancelAllChanges"); }
  void RefreshData() override { Record("RefreshData"); }
  // CloseOrderForm asks this before it closes the window; the test switches the field to see both
  // outcomes.
  bool DeletionInProgress() const override { return Deleting; }
  void SetFocusOnLineItem(const std::string& anItem_Number) override { Record("SetFocusOnLineItem " + anItem_Number); }
  bool Deleting = false;
};

class TStandInInventory : public TStandInWindow, public IInventoryWindow {
 public:
  TStandInInventory(TComponent* Owner, int RecordID, Calls* Log)
      : TStandInWindow(Owner, "TFormInventory", RecordID, Log) {}
  void RefreshData() override { Record("RefreshData"); }
  void SaveAllChanges() override { Record("SaveAllChanges"); }
};

class TStandInHandbook : public TStandInWindow, public IHandbookWindow {
 public:
  TStandInHandbook(TComponent* Owner, int RecordID, Calls* Log)
      : TStandInWindow(Owner, "TFormHandbook", RecordID, Log) {}
  void RefreshHandbook() override { Record("RefreshHandbook"); }
};

class TStandInRegistration : public TStandInWindow, public IRegistrationWindow {
 public:
  TStandInRegistration(TComponent* Owner, int RecordID, Calls* Log)
      : TStandInWindow(Owner, "TFormRegistration", RecordID, Log) {}
  void RefreshData() override { Record("RefreshData"); }
};

class TStandInDialog : public TForm, public IRecordDialog {
 public:
  // The answer is stored here and applied by the test's modal handler, not by the dialog. Unlike
  // the windows above, this class writes to its log without a null check, so a log is required.
  TStandInDialog(TComponent* Owner, TModalResult Answer, Calls* Log) : TForm(Owner), FAnswer(Answer), FLog(Log) {}
  void SetupRecord(int aRecord_ID, int aPerson_ID) override {
    FLog->push_back("SetupRecord " + IntToStr(aRecord_ID) + " " + IntToStr(aPerson_ID));
  }
  TModalResult FAnswer;
  Calls* FLog;
};

class FormManagerTest : public kstest::foundation::FoundationTest {
 protected:
  // The data modules are opened first, then the main window registers itself as the shell, and
  // then the manager is made and set. The factories come last.
  void SetUp() override {
    FoundationTest::SetUp();
    OpenDataModules();
    Main = new TStandInMain(Application);
    Manager = std::make_unique<TFormManager>();
    SetFormManager(Manager.get());
    // The list factories go into a static registry and hold a pointer to this fixture, so TearDown
    // has to remove them. The number n is captured by value, giving each factory its own.
    for (int n = 0; n < kListCount; ++n)
      TFormManager::RegisterListClass(n, [this, n](TComponent* Owner, TTabSheet* Tab, int PersonID) -> TForm* {
        auto* l = new TStandInList(Owner, n, PersonID, &Log);
        // The list must be docked at once, because it asks its parent tab whether it is visible
        // before it refreshes.
        l->SetParent(Tab);
        Created.push_back("list " + IntToStr(n) + " on " + Tab->Name() + " person " + IntToStr(PersonID));
        return l;
      });
    RegisterWindow<TStandInMember>("TFormMember");
    RegisterWindow<TStandInLedger>("TFormHouseholdLedger");
    RegisterWindow<TStandInOrder>("TFormOrder");
  }
  void TearDown() override {
    for (int n = 0; n < kListCount; ++n) TFormManager::UnregisterListClass(n);
    // The names that single tests register are listed as well, so a test that stops halfway leaves
    // no factory pointing at its dead fixture. Names that were not registered are passed too, so
    // unregistering has to tolerate them.
    for (const char* c : {"TFormMember", "TFormHouseholdLedger", "TFormOrder", "TFormBroken", "TFormSlow"})
      TFormManager::UnregisterFormClass(c);
    Manager.reset();
    FoundationTest::TearDown();
  }
  template <class T>
  void RegisterWindow(const std::string& ClassName) {
    TFormManager::RegisterFormClass(ClassName, [this](TComponent* Owner, const TFormOpenArgs& Args) -> TForm* {
      auto* w = new T(Owner, Args.RecordID, &Log);
      // The pointer is first widened to TForm and then narrowed, which gives null for the other
      // kinds. Only member windows therefore receive the member type the manager worked out.
      if (auto* m = dynamic_cast<TStandInMember*>(static_cast<TForm*>(w))) m->SetupRecord(Args.RecordID, Args.MemberType);
      Created.push_back(w->ClassName() + " " + IntToStr(Args.RecordID));
      return w;
    });
  }
  std::vector<std::string> Logged() { return kstest::foundation::ErrorLogDescriptions(); }
  // Returns the first column of the first row, as fields are numbered from 1. The statement must
  // find a row and yield a whole number.
  int FirstID(const std::string& Sql) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL(Sql);
    q.Open();
    return q.FieldByNumber(1)->AsInteger();
  }
  // Null when no such list is docked, which the tests use both as a check and as a condition.
  TStandInList* ListNo(int n) { return dynamic_cast<TStandInList*>(Manager->FormsWithList(n)); }
  // A window of kind T registered as OpenForm would.
  template <class T>
  T* Open(int RecordID) {
    // Skips the registered factories, so Created does not grow and a member window's MemberType
    // stays empty. The window belongs to Application.
    auto* w = new T(Application, RecordID, &Log);
    Manager->AddWindow(w, true);
    return w;
  }

  TStandInMain* Main = nullptr;
  std::unique_ptr<TFormManager> Manager;
  Calls Log;
  Calls Created;
};

// The look-ups the main window asks before it offers a window, and a window
// made for a caller that places it itself.
TEST_F(FormManagerTest, RegistryLookUpsAndAWindowMadeOutsideTheList) {
  EXPECT_TRUE(TFormManager::FormClassRegistered("TFormMember"));
  EXPECT_FALSE(TFormManager::FormClassRegistered("TFormKiosk"));
  EXPECT_TRUE(TFormManager::ListClassRegistered(8));
  TFormManager::UnregisterListClass(8);
  EXPECT_FALSE(TFormManager::ListClassRegistered(8));
  // The number of a tab comes from its name alone: TabSheetClubbers still gives 8 although list
  // class 8 was unregistered just above. A name that stands for no list, and an empty one, give
  // -1.
  for (const auto& [tab, no] : std::vector<std::pair<std::string, int>>{{"TabSheetClubbers", 8},
                                                                        {"TabSheetLedger", 3},
                                                                        {"TabSheetLedgerPayments", 12},
                                                                        {"TabSheetCheckIn", 11},
                                                                        {"TabSheetCurriculum", 19},
                                                                        {"TabSheetHome", -1},
                                                                        {"", -1}})
    EXPECT_EQ(TFormManager::ListNumberOfTabSheet(tab), no) << tab;

  TFormOpenArgs args;
  args.RecordID = 105;
  // The form is made with Application as its owner but is not added to the manager's windows, so
  // placing and freeing it is up to the caller.
  TComponentRef<TForm> made(TFormManager::CreateRegisteredForm("TFormMember", args));
  ASSERT_NE(made.Get(), nullptr);
  EXPECT_EQ(Created, Calls({"TFormMember 105"}));
  EXPECT_EQ(made->Owner(), Application);
  EXPECT_TRUE(Manager->Windows().empty());
  // An unregistered class gives null here without a box, whereas OpenForm shows an error for one.
  EXPECT_EQ(TFormManager::CreateRegisteredForm("TFormKiosk", args), nullptr);
  delete made.Get();
}

TEST_F(FormManagerTest, OpenFormBringsAnOpenWindowForwardAndCreatesItOtherwise) {
  Manager->OpenForm("TFormMember", 105);
  ASSERT_EQ(Created, Calls({"TFormMember 105"}));
  TForm* w = Manager->Windows().at(0);
  // Minimized so that the second call has to restore the window and not merely find it.
  w->Minimize();
  Manager->OpenForm("TFormMember", 105);
  EXPECT_EQ(Created.size(), 1u);
  EXPECT_EQ(w->WindowState(), TWindowState::wsNormal);
  EXPECT_EQ(Manager->Windows().size(), 1u);
  // Another record of the class is another window.
  Manager->OpenForm("TFormMember", 106);
  EXPECT_EQ(Manager->Windows().size(), 2u);
  // The cursor has to be back at its default after calls that created a window as well as after
  // one that found it.
  EXPECT_EQ(Screen.Cursor(), TCursor::crDefault);
}

// Each step ends in a different refusal or failure, and the next step can work only if the one
// before left no creation marked as in progress. The last step opens a real window to prove it.
TEST_F(FormManagerTest, OpenFormRefusalsAndFailuresLeaveTheNextCallWorking) {
  const std::string unknown = "FormManager.OpenForm was unable to find the ClassName: TFormNowhere";
  ui().Expect(Box::Error(unknown)).Answer(mrOk);
  Manager->OpenForm("TFormNowhere", 1);
  EXPECT_EQ(Logged().back(), unknown);
  EXPECT_TRUE(Manager->Windows().empty());

  ui().Expect(Box::Error(
                  "The Household Ledger cannot be displayed because it was unable to locate a Household record for "
                  "Household_ID: 99999\r\n\r\nNote: If you see this message after you clicked the \"Household Ledger\" "
                  "button on the Fees tab of the main Ledger List, it is likely the Household and all person records "
                  "have been deleted."))
      .Answer(mrOk);
  Manager->OpenForm("TFormHouseholdLedger", 99999);
  // The household is looked up before the window is made, so the factory must not have run.
  EXPECT_TRUE(Created.empty());

  TFormManager::RegisterFormClass("TFormBroken", [](TComponent*, const TFormOpenArgs&) -> TForm* {
    throw Exception("no such record");
  });
  // The exception's text starts the box, while the log entry also names the method and the class.
  // The exception must not leave OpenForm.
  ui().Expect(Box::Error("no such record").Prefix()).Answer(mrOk);
  Manager->OpenForm("TFormBroken", 3);
  EXPECT_EQ(Logged().back(), "TFormManager.OpenForm error creating TFormBroken no such record");
  EXPECT_FALSE(TFormManager::OpenFormInProgress());

  // A RecordID of -1 is refused with a log entry and no box, and the window does not enter the
  // registry.
  Manager->OpenForm("TFormMember", -1);
  EXPECT_EQ(Logged().back(), "FormManager.OpenForm did not add a window because RecordID was -1: TFormMember");
  EXPECT_TRUE(Manager->Windows().empty());

  // An ID taken from the table passes the household check that 99999 failed.
  const int household = FirstID("select Household_ID from Household order by Household_ID");
  Manager->OpenForm("TFormHouseholdLedger", household);
  EXPECT_EQ(Created.back(), "TFormHouseholdLedger " + IntToStr(household));
  EXPECT_EQ(Manager->Windows().size(), 1u);
  EXPECT_EQ(Screen.Cursor(), TCursor::crDefault);
}

TEST_F(FormManagerTest, OpenFormIgnoresACallWhileAWindowIsBeingCreated) {
  // The factory pumps messages in the middle of its work, so the nested OpenForm runs while the
  // outer one is unfinished. If the nested call were carried out, "TFormMember 5" would stand in
  // Created before "TFormSlow".
  TFormManager::RegisterFormClass("TFormSlow", [this](TComponent* Owner, const TFormOpenArgs& Args) -> TForm* {
    // A second double-click handled while this window is set up.
    ui().AtNextPump([this] { Manager->OpenForm("TFormMember", 5); });
    Application->ProcessMessages();
    Created.push_back("TFormSlow");
    return new TStandInWindow(Owner, "TFormSlow", Args.RecordID, &Log);
  });
  Manager->OpenForm("TFormSlow", 4);
  EXPECT_EQ(Created, Calls({"TFormSlow"}));
  EXPECT_FALSE(TFormManager::OpenFormInProgress());
  // The nested call was dropped and not queued. The same request made afterwards goes through,
  // which shows that the guard was released.
  Manager->OpenForm("TFormMember", 5);
  EXPECT_EQ(Created.back(), "TFormMember 5");
}

TEST_F(FormManagerTest, AMemberWindowIsALeaderExactlyWhileTheLeadersPageIsActive) {
  // The member type is settled when the window opens. The first window stays a Leader although the
  // page changes before the second one opens.
  Main->Select("TabSheetLeadersLeaders");
  Manager->OpenForm("TFormMember", 1);
  Main->Select("TabSheetClubbers");
  Manager->OpenForm("TFormMember", 2);
  const std::vector<TForm*> w = Manager->Windows();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(dynamic_cast<TStandInMember*>(w[0])->MemberType, "Leader");
  EXPECT_EQ(dynamic_cast<TStandInMember*>(w[1])->MemberType, "Clubber");
}

TEST_F(FormManagerTest, TheWindowsListFollowsTheRegistry) {
  auto* w = new TStandInWindow(Application, "TFormClubStore", 0, &Log);
  w->SetCaption("T&T Club");
  Manager->AddWindow(w, true);
  ASSERT_EQ(Main->Items.Count(), 1);
  // The ampersand is doubled because a single one in a menu caption marks the shortcut letter and
  // would not be shown.
  EXPECT_EQ(Main->Items[0], "T&&T Club");
  EXPECT_EQ(Main->Items.GetObject(0), w);
  // This caption already has its ampersand doubled. It must reach the list as it is, not as four
  // ampersands.
  w->SetCaption("T&&T Club store");
  Manager->UpdateWindowsListCaption(w);
  EXPECT_EQ(Main->Items[0], "T&&T Club store");
  // With false the window enters the registry but not the visible list, and the list's caption is
  // not redone either.
  Manager->AddWindow(new TStandInWindow(Application, "TFormClubStore", 1, &Log), false);
  EXPECT_EQ(Main->Items.Count(), 1);
  // RemoveWindow takes the window off the books without closing or freeing it. The window added
  // with false is the one that remains.
  Manager->RemoveWindow(w);
  EXPECT_EQ(Main->Items.Count(), 0);
  EXPECT_EQ(Main->Recaptions, 3) << "adding, the new caption, removing";
  EXPECT_EQ(Manager->Windows().size(), 1u);
}

TEST_F(FormManagerTest, CascadeSkipsMinimizedWindowsAndCloseAllGoesLastFirst) {
  std::vector<TStandInWindow*> w;
  for (int i = 1; i <= 4; ++i) {
    w.push_back(Open<TStandInLedger>(i));
    w.back()->SetName("Ledger" + IntToStr(i));
  }
  w[2]->Minimize();
  Manager->CascadeWindows();
  // The pairs are top and left. The main window stands at left 20 and top 10, so the first window
  // goes to 10 + 80 = 90 and 20, and each further one 24 down and 24 to the right. The minimized
  // third window uses up no step: the fourth lands two steps on, at 90 + 48 = 138 and 20 + 48 =
  // 68. The {0, 0} entry is not compared.
  const std::vector<std::pair<int, int>> expected = {{90, 20}, {114, 44}, {0, 0}, {138, 68}};
  for (int i : {0, 1, 3}) {
    EXPECT_EQ(w[static_cast<size_t>(i)]->Top(), expected[static_cast<size_t>(i)].first) << i;
    EXPECT_EQ(w[static_cast<size_t>(i)]->Left(), expected[static_cast<size_t>(i)].second) << i;
  }
  Manager->RestoreWindows();
  EXPECT_EQ(w[2]->WindowState(), TWindowState::wsNormal);
  Manager->MinimizeWindows();
  EXPECT_EQ(w[0]->WindowState(), TWindowState::wsMinimized);
  Manager->CloseAllWindows();
  Application->ProcessMessages();
  // Closing a window removes it from the registry during the walk, so going from the last to the
  // first keeps the positions still to be visited valid.
  EXPECT_EQ(Log, Calls({"Ledger4.Close", "Ledger3.Close", "Ledger2.Close", "Ledger1.Close"}));
  EXPECT_TRUE(Manager->Windows().empty());
}

TEST_F(FormManagerTest, CloseMemberAndOrderFormsCancelAndCloseOnlyWhenTheyMay) {
  auto* fresh = Open<TStandInMember>(0);
  fresh->SetName("MemberNew");
  // A member window that holds a new record has its changes cancelled but stays open, unlike the
  // saved one with ID 12.
  fresh->NewRecord = true;
  auto* saved = Open<TStandInMember>(12);
  saved->SetName("Member12");
  auto* order = Open<TStandInOrder>(40);
  order->SetName("Order40");

  Manager->CloseMemberForm(0);
  Manager->CloseMemberForm(12);
  Manager->CloseOrderForm(40);
  Application->ProcessMessages();
  EXPECT_EQ(Log, Calls({"MemberNew.CancelAllChanges", "Member12.CancelAllChanges", "Member12.Close",
                        "Order40.CancelAllChanges"}));
  // The first call found no deletion in progress, so the order was cancelled and left open. The
  // same call now closes it too.
  order->Deleting = true;
  Log.clear();
  Manager->CloseOrderForm(40);
  Application->ProcessMessages();
  EXPECT_EQ(Log, Calls({"Order40.CancelAllChanges", "Order40.Close"}));
  // The new member window is the one survivor, because nothing here lifts its new-record state.
  EXPECT_EQ(Manager->Windows(), std::vector<TForm*>({fresh}));
}

TEST_F(FormManagerTest, DockedListsAreCreatedOnceAndRefreshedWhenMarkedAndVisible) {
  TTabSheet* outer = Main->Sheet("TabSheetLeaders");
  TTabSheet* inner = Main->Sheet("TabSheetLeadersLeaders");
  Main->Select("TabSheetLeadersLeaders");
  // The outer Leaders tab holds pages of its own, so the list is docked on its active inner tab.
  // Both tabs are given the number 9.
  Manager->DisplayListOnTabSheet(outer);
  EXPECT_EQ(Created, Calls({"list 9 on TabSheetLeadersLeaders person 0"}));
  EXPECT_EQ(outer->Tag, 9);
  EXPECT_EQ(inner->Tag, 9);
  TStandInList* list = ListNo(9);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Parent(), inner);

  Manager->DisplayListOnTabSheet(outer);
  // The list exists and is not marked, so displaying it again neither creates nor refreshes
  // anything.
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(Created.size(), 1u);
  // The mark is set directly, without the "L9.Mark" entry that a call of TryToRefreshTheList(true)
  // would log.
  list->Marked = true;
  Main->Select("TabSheetClubbers");
  Log.clear();
  // The inner tab is still the active page of its own control, but the outer Leaders tab is not
  // active on the main one. A list counts as visible only if the whole chain is active, so the
  // mark is kept.
  Manager->DisplayListOnTabSheet(inner);
  EXPECT_TRUE(Log.empty()) << "its tab is not on an active page";
  Main->Select("TabSheetLeadersLeaders");
  Manager->DisplayListOnTabSheet(inner);
  EXPECT_EQ(Log, Calls({"L9.RefreshTheList"}));

  TTabSheet* notes = Main->Sheet("TabSheetNotes");
  Manager->DisplayListOnTabSheet(notes);
  // Home has no list either but is passed over quietly: after this call the last log entry is
  // still the one about Notes.
  Manager->DisplayListOnTabSheet(Main->Sheet("TabSheetHome"));
  EXPECT_EQ(Logged().back(),
            "TFormManager.DisplayListOnTabSheet(aTabSheet): Did not find a matching tabSheet for Form: FormMain "
            "Tabsheet: Notes");
  EXPECT_EQ(notes->Tag, -1);
  EXPECT_EQ(Created.size(), 1u);

  // A reload closes the list and docks a fresh one.
  Manager->ReloadAList(inner);
  // The closed list is freed while messages are processed, so the pointer list must not be used
  // from here on.
  Application->ProcessMessages();
  EXPECT_EQ(Created.size(), 2u);
  EXPECT_NE(ListNo(9), nullptr);
  EXPECT_EQ(ListNo(9)->Parent(), inner);
  EXPECT_EQ(inner->Tag, 9);
  // Closing the lists also resets the Tag of the outer tab, which had only passed the display on
  // to its inner tab.
  Manager->CloseAllLists();
  Application->ProcessMessages();
  EXPECT_EQ(ListNo(9), nullptr);
  EXPECT_EQ(inner->Tag, -1);
  EXPECT_EQ(outer->Tag, -1);
}

TEST_F(FormManagerTest, AMemberWindowsListsLiveInItsOwnSlots) {
  Main->Select("TabSheetAwards");
  Manager->DisplayListOnTabSheet(Main->Sheet("TabSheetAwards"));
  auto* member = Open<TStandInMember>(55);
  member->Select("cxTabSheetAwards");
  // This overload puts the list into the member window's slot and gives it the member's person ID,
  // 55. The main window's list of the same number is left alone.
  Manager->DisplayListOnTabSheet(member, member->Sheet("cxTabSheetAwards"));
  EXPECT_EQ(Created.back(), "list 0 on cxTabSheetAwards person 55");
  auto* own = dynamic_cast<TStandInList*>(member->MemberList(0).Get());
  ASSERT_NE(own, nullptr);
  TStandInList* main = ListNo(0);
  EXPECT_NE(own, main);

  Manager->DisplayListOnTabSheet(member, member->Sheet("cxTabSheetPersonal"));
  EXPECT_EQ(Logged().back(),
            "TFormManager.DisplayFormOnTabSheet(aMemberForm): Did not find a matching tabSheet for cxTabSheetPersonal");

  Manager->ReloadAMemberList(member->Sheet("cxTabSheetAwards"));
  Application->ProcessMessages();
  EXPECT_NE(member->MemberList(0).Get(), nullptr);
  // Reloading inside the member window must not replace the main window's list 0, so the pointer
  // taken earlier still has to match.
  EXPECT_EQ(Manager->FormsWithList(0), main);
  Manager->RefreshAList(0);
  // The member window's list comes before the main window's. Both tabs are on active pages, so
  // each mark is followed at once by its refresh.
  EXPECT_EQ(Log, Calls({"M0.Mark", "M0.RefreshTheList", "L0.Mark", "L0.RefreshTheList"}));
}

TEST_F(FormManagerTest, RefreshAListMarksTheListsOfItsNumber) {
  // CheckAuto is the second argument of RefreshAList. MainAuto is the auto-refresh setting given
  // to the main window's list for that case.
  struct TCase {
    int No;
    bool CheckAuto;
    bool MainAuto;
    Calls Expected;
  };
  // List 3 draws the most along: the member's own copy, an open ledger window, which refreshes at
  // once without a mark, and then the main lists 3, 12, 13 and 14 of the ledger and payment tabs.
  // With CheckAuto true, a main list whose auto-refresh is off is skipped, as list 9 shows, while
  // the member's list 0, with its own setting still on, is marked. List 5 has not been docked, so
  // nothing happens.
  const std::vector<TCase> cases = {
      {0, false, true, {"M0.Mark", "L0.Mark"}},
      {3, false, true, {"M3.Mark", "Ledger.RefreshTheList", "L3.Mark", "L12.Mark", "L13.Mark", "L14.Mark"}},
      {9, false, true, {"L9.Mark"}},
      {9, true, false, {}},
      {0, true, false, {"M0.Mark"}},
      {8, false, true, {"L8.Mark"}},
      {10, false, true, {"L10.Mark"}},
      {5, false, true, {}},
  };
  for (const char* tab : {"TabSheetAwards", "TabSheetLedgerFees", "TabSheetPaymentsReceived", "TabSheetPaymentsApplied",
                          "TabSheetPaymentsUnapplied", "TabSheetLeadersLeaders", "TabSheetClubbers",
                          "TabSheetHouseholds"})
    Manager->DisplayListOnTabSheet(Main->Sheet(tab));
  auto* member = Open<TStandInMember>(7);
  member->SetName("Member");
  for (const char* tab : {"cxTabSheetAwards", "cxTabSheetFees"})
    Manager->DisplayListOnTabSheet(member, member->Sheet(tab));
  Open<TStandInLedger>(3)->SetName("Ledger");
  // No list is on an active page: each keeps its mark for its next display.
  Main->Select("TabSheetHome");
  // The member window shows Personal, so its Awards and Fees lists are hidden as well and log
  // marks without refreshes.
  member->Select("cxTabSheetPersonal");
  ksdb::TKSDBTable& households = *Dm1().tblHousehold;
  households.Open();
  // The lookup is opened before the cases run, so that the check after them can tell whether a
  // refresh left it closed.
  Dm1().qryLeaderLookup->Open();
  for (const TCase& c : cases) {
    SCOPED_TRACE("list " + IntToStr(c.No));
    if (ListNo(c.No)) ListNo(c.No)->Auto = c.MainAuto;
    Log.clear();
    Manager->RefreshAList(c.No, c.CheckAuto);
    EXPECT_EQ(Log, c.Expected);
    // The lists live on through all the cases, so the setting is put back before the next one.
    if (ListNo(c.No)) ListNo(c.No)->Auto = true;
  }
  EXPECT_TRUE(Dm1().qryLeaderLookup->Active());
  // A marked list refreshes once its tab is shown.
  Main->Select("TabSheetLeadersLeaders");
  Log.clear();
  // The mark left by the third case is used up here. The log has no new "Mark" entry because
  // displaying a list does not mark it.
  Manager->DisplayListOnTabSheet(Main->Sheet("TabSheetLeadersLeaders"));
  EXPECT_EQ(Log, Calls({"L9.RefreshTheList"}));
}

TEST_F(FormManagerTest, PushOperationsReachTheWindowsTheyNameInOrder) {
  for (const char* tab : {"TabSheetAwards", "TabSheetEvents", "TabSheetContacts", "TabSheetLedgerFees",
                          "TabSheetPaymentsReceived", "TabSheetPaymentsApplied", "TabSheetPaymentsUnapplied",
                          "TabSheetHouseholds", "TabSheetCheckIn", "TabSheetOrders"})
    Manager->DisplayListOnTabSheet(Main->Sheet(tab));
  auto* m1 = Open<TStandInMember>(1);
  // Both member windows are given the same name on purpose. In the expected logs the second one
  // appears as FormMember_1, which is how the two are told apart.
  m1->SetName("FormMember");
  // Made by hand because Open passes no household, and this member must belong to household 30.
  auto* m2 = new TStandInMember(Application, 2, &Log, 30);
  m2->SetName("FormMember");
  Manager->AddWindow(m2, true);
  Open<TStandInLedger>(30)->SetName("Ledger");
  Open<TStandInInventory>(8)->SetName("Inventory");
  Open<TStandInHandbook>(9)->SetName("Handbook");
  Open<TStandInOrder>(40)->SetName("Order");
  Open<TStandInRegistration>(30)->SetName("Registration");

  struct TCase {
    std::string Name;
    std::function<void()> Run;
    Calls Expected;
  };
  // The order of the entries is part of what is checked. The club date goes to the ledger and
  // payment lists 3, 12, 13 and 14, then to awards, then to check-in, which gets its relevant club
  // year before the date. Calls with an ID reach the matching window only: person 2 is
  // FormMember_1, and household 30 is also FormMember_1, because the first member's household is
  // 0. Order 41 is not open, so focusing its line item does nothing.
  const std::vector<TCase> cases = {
      {"SetClubDateOnForms", [&] { Manager->SetClubDateOnForms(); },
       {"L3.SetClubDate", "L12.SetClubDate", "L13.SetClubDate", "L14.SetClubDate", "L0.SetClubDate",
        "L11.SetRelevantClubYear", "L11.SetClubDate"}},
      {"SetClubYearOnForms", [&] { Manager->SetClubYearOnForms(); },
       {"L3.SetClubYear", "L12.SetClubYear", "L13.SetClubYear", "L14.SetClubYear", "L0.SetClubYear", "L1.SetClubYear",
        "L2.SetClubYear", "L18.SetClubYear"}},
      {"SetCheckInListCurrentPersonID", [&] { Manager->SetCheckInListCurrentPersonID(); },
       {"L11.SetCurrentPersonID"}},
      {"RefreshCheckInComboBoxes", [&] { Manager->RefreshCheckInComboBoxes(); }, {"L11.PopulateComboBoxes"}},
      {"PostCheckInListChanges", [&] { Manager->PostCheckInListChanges(); }, {"L11.PostCheckInChanges"}},
      {"PostAnyUnpostedPersonRecords", [&] { Manager->PostAnyUnpostedPersonRecords(); },
       {"L11.SaveAllChanges", "FormMember.SaveAllChanges", "FormMember_1.SaveAllChanges"}},
      {"SaveAllInventoryRecords", [&] { Manager->SaveAllInventoryRecords(); }, {"Inventory.SaveAllChanges"}},
      {"RefreshHandbookForms", [&] { Manager->RefreshHandbookForms(); }, {"Handbook.RefreshHandbook"}},
      {"RefreshInventoryItem", [&] { Manager->RefreshInventoryItem(); },
       {"Inventory.RefreshData", "Handbook.RefreshHandbook"}},
      {"RefreshOrders", [&] { Manager->RefreshOrders(); }, {"Order.RefreshData"}},
      {"RefreshAttendanceRelatedData", [&] { Manager->RefreshAttendanceRelatedData(); },
       {"FormMember.RefreshAttendanceData", "FormMember_1.RefreshAttendanceData", "Ledger.RefreshTheList"}},
      {"RefreshMemberHandbookDataForPersonID", [&] { Manager->RefreshMemberHandbookDataForPersonID(2); },
       {"FormMember_1.RefreshHandbookData", "FormMember_1.RefreshAttendanceData"}},
      {"RefreshMembersOf", [&] { Manager->RefreshMembersOf(30); },
       {"FormMember_1.RefreshMemberData", "FormMember_1.RefreshOtherPersons", "FormMember_1.RefreshHouseholdData"}},
      {"RefreshMemberPhotos", [&] { Manager->RefreshMemberPhotos(); },
       {"FormMember.RefreshPhoto", "FormMember_1.RefreshPhoto"}},
      {"SetCustomFieldDisplayNamesOnForms", [&] { Manager->SetCustomFieldDisplayNamesOnForms(); },
       {"FormMember.SetCustomFieldDisplayName", "FormMember_1.SetCustomFieldDisplayName",
        "L11.SetCustomFieldDisplayName"}},
      {"SetFocusOnOrderLineItem", [&] { Manager->SetFocusOnOrderLineItem(40, "KS0102"); }, {"Order.SetFocusOnLineItem KS0102"}},
      {"SetFocusOnOrderLineItem of another order", [&] { Manager->SetFocusOnOrderLineItem(41, "KS0102"); }, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Log.clear();
    c.Run();
    EXPECT_EQ(Log, c.Expected);
  }
  // Household list 10 refreshes by ID only when marked and shown.
  Log.clear();
  Manager->RefreshHouseholdListWithID(30);
  // The first call found the list neither marked nor shown. Both are changed before the second
  // call, so the single entry expected below comes from that one.
  ListNo(10)->Marked = true;
  Main->Select("TabSheetHouseholds");
  Manager->RefreshHouseholdListWithID(30);
  EXPECT_EQ(Log, Calls({"L10.RefreshTheListWithID 30"}));

  // With nothing open every push does nothing.
  Manager->CloseAllWindows();
  Manager->CloseAllLists();
  // The windows are freed here, and their "Close" entries are cleared from the log next. The cases
  // can run again because their lambdas use the manager and none of the window pointers.
  Application->ProcessMessages();
  Log.clear();
  for (const TCase& c : cases) c.Run();
  EXPECT_TRUE(Log.empty());
}

// A record dialog as the program makes them: it frees itself when it
// closes, and what its close posts may still read it at the next pump.
class TSelfFreeingDialog : public TStandInDialog {
 public:
  // The posted call reads the dialog at the next pump, after its close has returned. Freeing the
  // dialog earlier would leave that call with a dead object. FreesItself is captured by value, so
  // a dialog keeps the behaviour it was made with.
  TSelfFreeingDialog(TComponent* Owner, bool FreesItself, Calls* Log, int* Freed)
      : TStandInDialog(Owner, mrOk, Log), FFreed(Freed) {
    OnClose = [this, FreesItself](TPersistent*, TCloseAction& Action) {
      if (FreesItself) Action = TCloseAction::caFree;
      Application->Post([this] { FLog->push_back("closed " + Caption()); });
    };
  }
  // Counting in the destructor exposes a dialog that is freed twice as well as one that is not
  // freed at all.
  ~TSelfFreeingDialog() override { ++*FFreed; }
  int* FFreed;
};

// The application is a record dialog's one owner: shown twice, a dialog
// that frees itself is freed once each time, at the pump after its close,
// and so is one that only hides; one whose set-up fails goes the same way.
TEST_F(FormManagerTest, ARecordDialogIsFreedOnceByItsOwner) {
  Calls dialog;
  int freed = 0;
  bool freesItself = true;
  TComponentRef<TForm> made;
  // The factory refers to local variables of this test, so it has to be unregistered before the
  // test ends. The weak reference made shows when the dialog is gone without keeping it alive.
  TFormManager::RegisterDialogClass("TFormAwardDlg", [&](TComponent* Owner) -> TForm* {
    auto* d = new TSelfFreeingDialog(Owner, freesItself, &dialog, &freed);
    d->SetCaption("Award");
    made = d;
    return d;
  });
  ui().OnEveryModal<TSelfFreeingDialog>([](TSelfFreeingDialog& d, TUiDriver&) { d.SetModalResult(mrOk); });
  // Each kind is shown twice in a row, so something left over from the first showing would upset
  // the second.
  for (bool frees : {true, true, false, false}) {
    SCOPED_TRACE(frees ? "frees itself" : "hides");
    freesItself = frees;
    dialog.clear();
    const int before = freed;
    EXPECT_TRUE(Manager->ShowAwardDialog(0, 105));
    // ShowAwardDialog has returned, yet the dialog must still exist, because its posted call has
    // not run.
    EXPECT_NE(made.Get(), nullptr) << "freed underneath its close";
    Application->ProcessMessages();
    EXPECT_EQ(made.Get(), nullptr);
    EXPECT_EQ(freed, before + 1);
    // The "closed Award" entry proves that the posted call ran while the dialog could still be
    // read.
    EXPECT_EQ(dialog, Calls({"SetupRecord 0 105", "closed Award"}));
    EXPECT_EQ(Application->FindForm("TSelfFreeingDialog"), nullptr);
  }
  TFormManager::UnregisterDialogClass("TFormAwardDlg");

  // A form without the IRecordDialog interface cannot be given its record, so the set-up fails
  // before the form is shown.
  struct TNotARecordDialog : TForm {
    TNotARecordDialog(TComponent* Owner, int* Freed) : TForm(Owner), FFreed(Freed) {}
    ~TNotARecordDialog() override { ++*FFreed; }
    int* FFreed;
  };
  TFormManager::RegisterDialogClass("TFormAwardDlg", [&](TComponent* Owner) -> TForm* {
    return new TNotARecordDialog(Owner, &freed);
  });
  const int before = freed;
  EXPECT_ANY_THROW(Manager->ShowAwardDialog(0, 105));  // its set-up fails
  Application->ProcessMessages();
  // The dialog that failed is freed at the pump as well, exactly once, although it did not go
  // through a close.
  EXPECT_EQ(freed, before + 1);
  TFormManager::UnregisterDialogClass("TFormAwardDlg");
}

TEST_F(FormManagerTest, TheServiceDialogRecomputesTheYearsAndRefreshesOnOk) {
  Calls dialog;
  TModalResult answer = mrCancel;
  TFormManager::RegisterDialogClass("TFormServiceDlg", [&](TComponent* Owner) -> TForm* {
    // The answer is read each time a dialog is made, so changing the variable between two calls
    // changes how the next dialog ends.
    return new TStandInDialog(Owner, answer, &dialog);
  });
  ui().OnEveryModal<TStandInDialog>([](TStandInDialog& d, TUiDriver&) { d.SetModalResult(d.FAnswer); });
  const int person = FirstID("select Person_ID from Person order by Person_ID");
  // Reads both columns afresh from the table and joins them, as in "99 99", so that one comparison
  // covers the pair.
  auto years = [&] {
    return IntToStr(FirstID("select Yrs_of_Service from Person where Person_ID = " + IntToStr(person))) + " " +
           IntToStr(FirstID("select Service_Pin_Yrs from Person where Person_ID = " + IntToStr(person)));
  };
  // The planted 99s make a recomputation visible: they stay after Cancel and have to give way
  // after OK.
  Exec("update Person set Yrs_of_Service = 99, Service_Pin_Yrs = 99 where Person_ID = " + IntToStr(person));
  Main->Select("TabSheetLeadersLeaders");
  Manager->DisplayListOnTabSheet(Main->Sheet("TabSheetLeadersLeaders"));
  Main->Select("TabSheetLeadersService");
  Manager->DisplayListOnTabSheet(Main->Sheet("TabSheetLeadersService"));
  // The Leaders page is active again, so list 9 can refresh at once, while list 5 on the Service
  // page is hidden.
  Main->Select("TabSheetLeadersLeaders");
  ListNo(5)->Auto = false;

  EXPECT_FALSE(Manager->ShowServiceDialog(3, person)) << "answered Cancel";
  EXPECT_EQ(dialog, Calls({"SetupRecord 3 " + IntToStr(person)}));
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(years(), "99 99");
  answer = mrOk;
  dialog.clear();
  EXPECT_TRUE(Manager->ShowServiceDialog(0, person));
  EXPECT_EQ(dialog, Calls({"SetupRecord 0 " + IntToStr(person)}));
  // The expected pair comes from the two routines that compute the years, so the test does not
  // depend on the person's service records.
  EXPECT_EQ(years(), IntToStr(GetTotalYearsOfService(person)) + " " + IntToStr(GetServicePinYears(person)));
  // The refresh after OK respects the auto-refresh setting; list 5 would otherwise have logged at
  // least its mark.
  EXPECT_EQ(Log, Calls({"L9.Mark", "L9.RefreshTheList"})) << "list 5's auto-refresh is off";
  TFormManager::UnregisterDialogClass("TFormServiceDlg");

  try {
    // No factory is registered under this name, so the call must throw and not return false, which
    // would look like Cancel.
    Manager->ShowAwardDialog(0, 105);
    FAIL() << "no award dialog is registered";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "The dialog TFormAwardDlg is not available in this version.");
  }
}

}  // namespace
}  // namespace ks

namespace ks {
namespace {

TEST_F(FormManagerTest, CustomFieldNamesAndInventoryCountsReachTheOpenWindows) {
  auto* member = Open<TStandInMember>(1);
  member->SetName("FormMember");
  Open<TStandInInventory>(8)->SetName("Inventory");
  Open<TStandInHandbook>(9)->SetName("Handbook");

  ksdb::TKSDBTable& fields = *Dm1().tblCustom_Field;
  fields.Open();
  fields.First();
  ASSERT_FALSE(fields.Eof());
  fields.Edit();
  fields.FieldByName("Display_Name")->SetAsString("Shirt size");
  // The test does not call the manager itself: posting the changed field record is what must bring
  // the new name to the open member window. The inventory and handbook windows are not told.
  fields.Post();
  EXPECT_EQ(Log, Calls({"FormMember.SetCustomFieldDisplayName"}));

  Log.clear();
  // The query lives inside the lambda, so it is destroyed before the stock count is changed.
  const std::string item = [] {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select Item_Number from Inventory");
    q.Open();
    return q.FieldByName("Item_Number")->AsString();
  }();
  ASSERT_FALSE(item.empty());
  // In the Primary the stock changes at once (a Secondary only journals it).
  SetIsPrimaryDatabase(true);
  ASSERT_TRUE(UpdateInventoryCount(item, 1));
  // One stock change reaches the inventory window first and then the handbook window, the same
  // pair and order as RefreshInventoryItem. The member window is not involved.
  EXPECT_EQ(Log, Calls({"Inventory.RefreshData", "Handbook.RefreshHandbook"}));
}

}  // namespace
}  // namespace ks
