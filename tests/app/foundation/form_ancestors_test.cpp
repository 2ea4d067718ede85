// The record-window and administration-window ancestors: Stay On Top, the
// posting of pending editor values by exact kind, closing, and the
// administration window's place under the main window.
#include "app/foundation/form_ancestors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "engine/access/table.h"
#include "platform/data/datasource.h"
#include "platform/ui/application.h"
#include "platform/ui/dbctrls.h"
#include "tests/app/foundation/foundation_fixture.h"

namespace ks {
namespace {

// The smallest shell the ancestors can work with. It registers itself by plain pointer when it is
// made and registers null when it goes, so it must outlive whatever still asks for the shell.
class TShell : public IMainWindowShell {
 public:
  explicit TShell(TForm* Main) : FMain(Main) { RegisterMainWindowShell(this); }
  ~TShell() override { RegisterMainWindowShell(nullptr); }
  TForm* ShellForm() override { return FMain; }
  TStrings& WindowsList() override { return Items; }
  void SetdxBarListWindowsCaption() override {}
  void SwitchMinuteTimerOn() override {}
  bool UsesNativeStyle() override { return true; }
  TForm* LastActiveForm() override { return Last.Get(); }
  void SetLastActiveForm(TForm* aForm) override { Last = aForm; }
  TStringList Items;
  // The reference empties itself when its form is freed, so it does not dangle after a window
  // closes.
  TComponentRef<TForm> Last;

 private:
  TForm* FMain;
};

class FormAncestorsTest : public kstest::foundation::FoundationTest {
 protected:
  // The base set-up runs first, then the main window, its shell and the manager. SetFormManager
  // gets a plain pointer, and the fixture keeps the ownership.
  void SetUp() override {
    FoundationTest::SetUp();
    Main = new TForm(Application);
    // Left 30, top 5, width 1024 and height 120; the administration window's expected place is
    // worked out from these numbers.
    Main->SetBounds(30, 5, 1024, 120);
    Shell = std::make_unique<TShell>(Main);
    Manager = std::make_unique<TFormManager>();
    SetFormManager(Manager.get());
  }
  void TearDown() override {
    // The manager goes before the shell, so that a shell is still registered while the manager is
    // destroyed. Main is owned by Application and is not deleted here.
    Manager.reset();
    Shell.reset();
    FoundationTest::TearDown();
  }
  TForm* Main = nullptr;
  std::unique_ptr<TShell> Shell;
  std::unique_ptr<TFormManager> Manager;
};

TEST_F(FormAncestorsTest, StayOnTopSwitchesTheWindowAndTheButtonsImage) {
  auto* f = MakeForm<TFormDataEntryAncestor>(Application);
  f->Show();
  EXPECT_FALSE(f->dxBarButtonStayOnTop->Down());
  ASSERT_TRUE(ui().Click(f->dxBarButtonStayOnTop));
  EXPECT_EQ(f->FormStyle(), TFormStyle::fsStayOnTop);
  // The image follows the state: 200 while the window stays on top, 153 once the second click has
  // put it back to normal.
  EXPECT_EQ(f->dxBarButtonStayOnTop->ImageIndex.Get(), 200);
  ASSERT_TRUE(ui().Click(f->dxBarButtonStayOnTop));
  EXPECT_EQ(f->FormStyle(), TFormStyle::fsNormal);
  EXPECT_EQ(f->dxBarButtonStayOnTop->ImageIndex.Get(), 153);
}

TEST_F(FormAncestorsTest, PostComponentEditValuesWritesThePendingValuesOfTheNamedKinds) {
  OpenDataModules();
  ksdb::TKSDBTable& households = *Dm1().tblHousehold;
  households.Open();
  households.First();
  const std::string before = households.FieldByName("Filing_Name")->AsString();
  auto* f = MakeForm<TFormDataEntryAncestor>(Application);
  auto* source = new TDataSource(f);
  source->SetDataSet(&households);
  // A generic lambda returns each editor as its own type, which matters here because the posting
  // goes by the exact kind of the editor.
  auto make = [&](auto* edit) {
    edit->SetParent(f->panelClientArea);
    edit->SetDataSource(source);
    edit->SetDataField("Filing_Name");
    return edit;
  };
  auto* exact = make(new TDBEdit(f));
  auto* other = make(new TDBCurrencyEdit(f));
  auto* plain = new TEdit(f);
  plain->SetParent(f->panelClientArea);
  f->Show();
  ASSERT_TRUE(ui().Type(plain, "typed"));
  // A kind outside the list keeps what is typed in it.
  ASSERT_TRUE(ui().Type(other, "1"));
  // Only the currency editor and the plain edit have been typed in so far, so the field must still
  // hold its old value.
  f->PostComponentEditValues();
  EXPECT_EQ(households.FieldByName("Filing_Name")->AsString(), before);
  ASSERT_TRUE(ui().Type(exact, "X"));
  f->PostComponentEditValues();
  // The field is compared with the text the editor shows, not with "X", so the check holds whether
  // typing replaces the old text or adds to it.
  EXPECT_EQ(households.FieldByName("Filing_Name")->AsString(), exact->Text());
  EXPECT_EQ(plain->Text(), "typed");
  // Cancel drops the changed but unposted household record, so the test writes nothing to the
  // table.
  households.Cancel();
}

TEST_F(FormAncestorsTest, ClosingARecordWindowUnregistersAndFreesIt) {
  auto* f = MakeForm<TFormDataEntryAncestor>(Application);
  f->SetCaption("Record");
  Manager->AddWindow(f, true);
  // The window is freed while messages are processed, after which f dangles; the reference is what
  // lets the test see that it is gone.
  TComponentRef<TForm> ref(f);
  f->Show();
  ASSERT_TRUE(ui().Click(f->dxBarButtonClose));
  Application->ProcessMessages();
  EXPECT_FALSE(ref);
  EXPECT_TRUE(Manager->Windows().empty());
  EXPECT_EQ(Shell->Items.Count(), 0);
}

TEST_F(FormAncestorsTest, TheAdministrationAncestorSitsUnderTheMainWindowAndClearsTheLastActiveWindow) {
  auto* f = MakeForm<TQuorSysForm>(Application);
  // The main window's lower edge is at 5 + 120 = 125, and the form is expected 4 above it, at 121.
  // Its left edge is the main window's own 30.
  EXPECT_EQ(f->Top(), 121);
  EXPECT_EQ(f->Left(), 30);
  EXPECT_FALSE(f->ProgressBar->Visible());
  EXPECT_EQ(f->StatusBar->Panels(0)->Width(), 0);
  Shell->SetLastActiveForm(f);
  auto* other = MakeForm<TQuorSysForm>(Application);
  f->Show();
  other->Show();
  // A second window of the same class closes first, so the shell's last active window must be
  // cleared by identity and not by class.
  other->Close();
  Application->ProcessMessages();
  EXPECT_EQ(Shell->LastActiveForm(), f) << "another window's close leaves it";
  f->Close();
  Application->ProcessMessages();
  EXPECT_EQ(Shell->LastActiveForm(), nullptr);
}

}  // namespace
}  // namespace ks
