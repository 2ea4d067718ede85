// After a window is shown, the Qt backend writes only what changed: a
// control written through a setter, a public field, its item list or a part
// it shows (a tab, a status panel, a menu item) reaches its widget at the
// next sync, and a control that nothing wrote is never visited.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTabWidget>
#include <functional>
#include <map>
#include <set>

#include "tests/platform/qt/qt_test.h"

namespace kstest {
namespace {

using namespace ks;

// Builds one window holding the kinds of control the tests write to, and shows it before a test
// starts. The tests then compare the backend's write counts before and after a change, so what
// matters is how far a count rises, not its value.
class SyncTest : public QtUiTest {
 protected:
  void SetUp() override {
    QtUiTest::SetUp();
    form = new TForm(Application);
    form->SetName("FormSync");
    form->SetClientWidth(500);
    form->SetClientHeight(400);
    menu = new TMainMenu(form);
    fileItem = new TMenuItem(form);
    fileItem->SetCaption("&File");
    menu->Items()->Add(fileItem);
    form->Menu = menu;
    edit = Add<TEdit>(form, "editName", 10, 10, 150, 21);
    editOther = Add<TEdit>(form, "editOther", 10, 40, 150, 21);
    untouched = Add<TEdit>(form, "editUntouched", 10, 70, 150, 21);
    label = Add<TLabel>(form, "lblUntouched", 170, 10, 80, 13);
    label->SetCaption("Untouched:");
    combo = Add<TComboBox>(form, "comboClub", 10, 100, 150, 21);
    combo->Items.SetCommaText("Sparks,Flames");
    panel = Add<TPanel>(form, "pnlButtons", 10, 130, 300, 40);
    pages = Add<TPageControl>(form, "pages", 10, 180, 400, 150);
    for (const char* caption : {"&Home", "&Notes"}) {
      auto* sheet = new TTabSheet(form);
      sheet->SetCaption(caption);
      sheet->SetPageControl(pages);
      sheets.push_back(sheet);
    }
    pages->SetActivePage(sheets[0]);
    bar = Add<TStatusBar>(form, "sbStatus", 0, 380, 500, 20);
    status = bar->AddPanel();
    status->SetWidth(200);
    // The order matters: showing the window makes the first writes, the focus is put on editName,
    // and the pump lets the pending work finish. Without the pump those writes would be counted
    // against a test's first change.
    form->Show();
    form->SetActiveControl(edit);
    Application->ProcessMessages();
  }

  // The form owns the new control whatever its parent is, so `form` must be set before the first
  // call.
  template <class T>
  T* Add(TWindowedControl* parent, const std::string& name, int left, int top, int width, int height) {
    T* c = new T(form);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
  }

  // How often each control of the window had its widget written.
  std::map<const TControl*, int> Counts() const {
    std::map<const TControl*, int> counts;
    // A std::function, because the lambda calls itself for the children. The walk covers controls;
    // menu items and status panels are not among them, so a change to one is looked for at the
    // form or the status bar that shows it.
    std::function<void(const TControl*)> walk = [&](const TControl* c) {
      counts[c] = qt::TQtBackend::SyncCount(c);
      if (auto* w = dynamic_cast<const TWindowedControl*>(c)) {
        for (int i = 0; i < w->ControlCount(); ++i) walk(w->Controls(i));
      }
    };
    walk(form);
    return counts;
  }

  TForm* form = nullptr;
  TMainMenu* menu = nullptr;
  TMenuItem* fileItem = nullptr;
  TEdit* edit = nullptr;
  TEdit* editOther = nullptr;
  TEdit* untouched = nullptr;
  TLabel* label = nullptr;
  TComboBox* combo = nullptr;
  TPanel* panel = nullptr;
  TPageControl* pages = nullptr;
  std::vector<TTabSheet*> sheets;
  TStatusBar* bar = nullptr;
  TStatusPanel* status = nullptr;
};

TEST_F(SyncTest, EachKindOfChangeReachesItsWidgetAndNoOtherControlIsVisited) {
  QLineEdit* line = qobject_cast<QLineEdit*>(W(edit));
  auto* box = qobject_cast<QComboBox*>(W(combo));
  auto* tabs = qobject_cast<QTabWidget*>(W(pages));
  auto* panelLabel = W(bar)->findChild<QLabel*>();
  auto* menuBar = W(form)->findChild<QMenuBar*>();
  // The cases below use these pointers without asking again, so a missing widget ends the test
  // here.
  ASSERT_TRUE(line && box && tabs && panelLabel && menuBar);
  // Declared outside the cases because one lambda makes the button and another looks for its
  // widget.
  TButton* late = nullptr;

  struct Case {
    const char* change;
    std::function<void()> write;
    // The controls whose widgets may be written; the first must be.
    std::vector<const TControl*> visited;
    std::function<bool()> shown;
  };
  // The cases run in order on the same window, and what one writes stays for the next. The item
  // list case expects 3 because SetUp gave the combo two clubs and "Torch" is the third.
  const std::vector<Case> cases = {
      {"a setter", [&] { edit->SetText("Ann"); }, {edit}, [&] { return line->text() == "Ann"; }},
      {"a field", [&] { edit->ReadOnly = true; }, {edit}, [&] { return line->isReadOnly(); }},
      {"a text field", [&] { edit->EmptyText = "(none)"; }, {edit}, [&] { return line->placeholderText() == "(none)"; }},
      {"a field of a kind", [&] { combo->Style = TComboBoxStyle::csDropDownList; }, {combo},
       [&] { return !box->isEditable(); }},
      {"an item list", [&] { combo->Items.Add("Torch"); }, {combo}, [&] { return box->count() == 3; }},
      {"a sheet's caption", [&] { sheets[1]->SetCaption("Note&s"); }, {pages, sheets[1]},
       [&] { return tabs->tabText(1) == "Note&s"; }},
      {"the tab position", [&] { pages->TabPosition = TTabPosition::tpBottom; }, {pages},
       [&] { return tabs->tabPosition() == QTabWidget::South; }},
      {"a status panel's text", [&] { status->SetText("3 members"); }, {bar},
       [&] { return panelLabel->text() == "3 members"; }},
      {"a status panel's field", [&] { status->Alignment = TAlignment::taCenter; }, {bar},
       [&] { return (panelLabel->alignment() & Qt::AlignHCenter) != 0; }},
      {"a main menu item", [&] { fileItem->SetCaption("&Club"); }, {form},
       [&] { return !menuBar->actions().isEmpty() && menuBar->actions()[0]->text() == "&Club"; }},
      {"a new child",
       [&] {
         // The button is not in the case's visited list, where the panel must be written; the loop
         // below allows a control that was not there before a single write.
         late = new TButton(form);
         late->SetName("btnLate");
         late->SetParent(panel);
         late->SetCaption("Late");
       },
       {panel}, [&] { return late != nullptr && W(late) != nullptr && W(late)->parentWidget() == W(panel); }},
      {"the focus", [&] { form->SetActiveControl(editOther); }, {form},
       [&] { return W(form)->focusWidget() == W(editOther); }},
  };
  // Nothing written: nothing visited.
  std::map<const TControl*, int> before = Counts();
  Application->ProcessMessages();
  EXPECT_EQ(Counts(), before);
  for (const Case& c : cases) {
    // Counted afresh for each case, so a write is charged to the change that caused it.
    before = Counts();
    c.write();
    Application->ProcessMessages();
    const std::map<const TControl*, int> after = Counts();
    EXPECT_TRUE(c.shown()) << c.change;
    // The first control in the list must have been written. The others may be: for a sheet's
    // caption the page control has to be, while the sheet itself is free either way.
    EXPECT_GT(after.at(c.visited.front()), before.at(c.visited.front())) << c.change;
    const std::set<const TControl*> allowed(c.visited.begin(), c.visited.end());
    for (const auto& [control, count] : after) {
      if (allowed.count(control) != 0) continue;
      // A control added by the change is written once, when its widget is made.
      const int was = before.count(control) != 0 ? before.at(control) : 0;
      // For a control that was there before, the count may not rise at all. For a new one `was` is
      // 0 and the limit is 1, so the late button passes with one write and fails with two.
      EXPECT_LE(count - was, before.count(control) != 0 ? 0 : 1) << c.change << ": " << control->DisplayName();
    }
  }
  // `before` now holds the counts from just ahead of the last case. The loop has held these two
  // controls to no rise in the earlier ones, as they are in no visited list.
  EXPECT_EQ(qt::TQtBackend::SyncCount(untouched), before.at(untouched));
  EXPECT_EQ(qt::TQtBackend::SyncCount(label), before.at(label));
}

TEST_F(SyncTest, AHiddenWindowIsWrittenWhenItShowsAgain) {
  form->Hide();
  // Read after Hide, so that a write made by hiding would not be taken for one made by the changes
  // below.
  const int before = qt::TQtBackend::SyncCount(combo);
  combo->Items.Add("Torch");
  combo->DropDownCount = 3;
  // The pump has two changes waiting, one through the item list and one through a field, and must
  // leave both alone while the window is hidden.
  Application->ProcessMessages();
  EXPECT_EQ(qt::TQtBackend::SyncCount(combo), before);
  // No pump follows, so Show itself has to bring the widget up to date.
  form->Show();
  auto* box = qobject_cast<QComboBox*>(W(combo));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->count(), 3);
  // Qt's own default is 10, so a 3 here must have come from the field.
  EXPECT_EQ(box->maxVisibleItems(), 3);
}

}  // namespace
}  // namespace kstest
