// A record window under Qt: its tool bar, shortcut keys and main menu run
// the core's actions; Stay On Top reaches the window; docked into a tab
// sheet its window is a child of the sheet's page.
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolButton>

#include "tests/platform/data/memory_dataset.h"
#include "tests/platform/qt/qt_test.h"
#include "tests/platform/ui/test_forms.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ks;

// Drives a sample record window through real Qt events and checks what arrives in the core. The
// first test reaches one action by tool button, shortcut and menu, then toggles Stay On Top. The
// docking test puts the record inside a tab sheet and deletes the sheet to see the record go with
// it. The last feeds the form from an in-memory data set, logs status bar clicks in the order
// their handlers run, tries an access key and saves a picture.
class RecordWindowTest : public QtUiTest {
 protected:
  // Gives null both for a name the form does not have and for a component that is not a control.
  static TControl* Control(TForm* f, const std::string& name) { return dynamic_cast<TControl*>(f->FindComponent(name)); }
};

TEST_F(RecordWindowTest, ToolBarShortcutAndMenuRunTheActions) {
  auto* record = MakeForm<TFormSampleRecord>(Application);
  record->Show();
  auto* save = qobject_cast<QToolButton*>(W(Control(record, "dxBarButtonSave")));
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->text(), "Save");
  ClickOn(save);
  // Sent to the note editor, not the window, so the shortcut has to find its way from a text field
  // to the action.
  Key(W(record->editNote), Qt::Key_S, Qt::ControlModifier);
  auto* bar = W(record)->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->actions().size(), 2);
  QMenu* file = bar->actions()[0]->menu();
  ASSERT_NE(file, nullptr);
  // Qt emits this signal just before it opens a menu. No menu is opened here, so it is emitted by
  // hand before the items are read, for a menu that brings itself up to date at that point.
  emit file->aboutToShow();
  ASSERT_EQ(file->actions().size(), 2);
  // Qt menus show what follows the tab character as the shortcut column.
  EXPECT_EQ(file->actions()[0]->text(), "Save\tCtrl+S");
  file->actions()[0]->trigger();
  // The last three entries are one each from the button, Ctrl+S and the menu item. A route that
  // fired twice or not at all would change the list.
  EXPECT_EQ(record->executed, (std::vector<std::string>{"FormSampleRecord", "ActionSave", "ActionSave", "ActionSave"}));

  ClickOn(W(record->dxBarButtonStayOnTop));
  // The same state is read in three places: the core button, the window's flags and the checked
  // tool button.
  EXPECT_TRUE(record->dxBarButtonStayOnTop->Down());
  EXPECT_TRUE(W(record)->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(qobject_cast<QToolButton*>(W(record->dxBarButtonStayOnTop))->isChecked());
}

TEST_F(RecordWindowTest, DockedWindowLivesInItsSheetAndGoesWithIt) {
  auto* main = new TForm(Application);
  main->SetName("FormMain");
  main->SetClientWidth(700);
  main->SetClientHeight(540);
  auto* pages = new TPageControl(main);
  pages->SetName("cxPageControlMain");
  pages->SetParent(main);
  pages->SetAlign(TAlign::alClient);
  auto* sheet = new TTabSheet(main);
  sheet->SetName("TabSheetClubbers");
  sheet->SetCaption("Clubbers");
  sheet->SetPageControl(pages);
  main->Show();
  auto* record = MakeForm<TFormSampleRecord>(Application);
  record->SetBorderStyle(TBorderStyle::bsNone);
  // Border and parent are set before Show, so that the record comes up as a child of the sheet's
  // page and not as a window of its own.
  record->SetParent(sheet);
  record->SetAlign(TAlign::alClient);
  record->Show();
  QWidget* window = W(record);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->isWindow());
  EXPECT_EQ(window->parentWidget(), W(sheet));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(qobject_cast<QTabWidget*>(W(pages))->currentWidget(), W(sheet));
  TComponentRef<TForm> ref(record);
  // The record was made with Application, not with the sheet, yet it has to go with the sheet that
  // is its parent.
  delete sheet;  // a docked list dies with its sheet
  EXPECT_EQ(ref.Get(), nullptr);
  Application->ProcessMessages();
  EXPECT_EQ(qobject_cast<QTabWidget*>(W(pages))->count(), 0);
}

// Presses and releases at a point of a widget, as Qt delivers a click or,
// with `twice`, a double-click.
void ClickAt(QWidget* w, QPoint at, bool twice = false) {
  const QPointF p(at);
  // `held` is the set of buttons down once the event has happened: the left one for a press or
  // double-click, none for a release.
  auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
    QMouseEvent e(type, p, w->mapToGlobal(p), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };
  send(QEvent::MouseButtonPress, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  if (!twice) return;
  // In Qt a double-click event takes the place of the second press, so the full sequence is press,
  // release, double-click, release.
  send(QEvent::MouseButtonDblClick, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
}

TEST_F(RecordWindowTest, StatusBarClicksNameTheirPanelAndTheWindowIsPictured) {
  TempDir dir;
  auto* record = MakeForm<TFormSampleRecord>(Application);
  auto* ds = new TMemoryDataSet(record);
  ds->SetColumns({{"Person_ID", ftInteger}, {"Last_Name", ftString, 30}, {"Dues", ftCurrency}, {"Notes", ftMemo}});
  ds->AddRow({Variant(int32_t(7)), Variant("Smith"), Variant(12.5), Variant("Allergic to peanuts")});
  ds->Open();
  dynamic_cast<TDataSource*>(record->FindComponent("dsRecord"))->SetDataSet(ds);
  TStatusBar* bar = record->StatusBar;
  bar->Panels(0)->SetText("Browse");
  bar->Panels(1)->SetText("Household Status: Active");
  std::vector<std::string> seen;
  // The click handlers get no position, so they ask the bar which panel was hit; the mouse-down
  // handler works it out from x.
  bar->OnClick = [&](TPersistent*) { seen.push_back("click " + IntToStr(bar->HitPanel())); };
  bar->OnDblClick = [&](TPersistent*) { seen.push_back("double " + IntToStr(bar->HitPanel())); };
  bar->OnMouseDown = [&](TPersistent*, TMouseButton, TShiftState s, int x, int) {
    seen.push_back(std::string((s & ssDouble) ? "press double " : "press ") + IntToStr(bar->PanelAt(x)));
  };
  record->Show();
  Application->ProcessMessages();
  QWidget* w = W(bar);
  ASSERT_NE(w, nullptr);
  ClickAt(w, QPoint(250, 8));
  ClickAt(w, QPoint(20, 8), true);
  // The point at x 250 lies in panel 1 and the one at x 20 in panel 0. The double-click logs a
  // full single click first, then "press double 0" and "double 0"; its last release adds no
  // further "click 0".
  EXPECT_EQ(seen, (std::vector<std::string>{"press 1", "click 1", "press 0", "click 0", "press double 0", "double 0"}));

  // Alt and a label's access key focus its editor through Qt's keys too.
  auto* line = qobject_cast<QLineEdit*>(W(record->editNote));
  ASSERT_NE(line, nullptr);
  // Starts from the note editor, so that finding dbeLastName active afterwards can be put down to
  // Alt+L.
  record->SetActiveControl(record->editNote);
  Key(line, Qt::Key_L, Qt::AltModifier);
  EXPECT_EQ(record->ActiveControl(), record->FindComponent("dbeLastName"));
  EXPECT_EQ(qobject_cast<QLineEdit*>(W(dynamic_cast<TControl*>(record->FindComponent("dbeLastName"))))->text(), "Smith");
  // The data set holds 12.5; the editor shows it formatted as currency, with the sign and two
  // decimals.
  EXPECT_EQ(qobject_cast<QLineEdit*>(W(dynamic_cast<TControl*>(record->FindComponent("dbeDues"))))->text(), "$12.50");

  const QImage shot = W(record)->grab().toImage();
  EXPECT_TRUE(shot.save(QString::fromStdString(ScreenshotPath(dir.path(), "record-window.png"))));
}

}  // namespace
}  // namespace kstest
