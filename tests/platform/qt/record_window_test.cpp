// A record window under Qt: its tool bar, shortcut keys and main menu run
// the core's actions; Stay On Top reaches the window; docked into a tab
// sheet its window is a child of the sheet's page.
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolButton>

#include "tests/platform/qt/qt_test.h"
#include "tests/platform/ui/test_forms.h"

namespace kstest {
namespace {

using namespace ks;

class RecordWindowTest : public QtUiTest {
 protected:
  static TControl* Control(TForm* f, const std::string& name) { return dynamic_cast<TControl*>(f->FindComponent(name)); }
};

TEST_F(RecordWindowTest, ToolBarShortcutAndMenuRunTheActions) {
  auto* record = MakeForm<TFormSampleRecord>(Application);
  record->Show();
  auto* save = qobject_cast<QToolButton*>(W(Control(record, "dxBarButtonSave")));
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->text(), "Save");
  ClickOn(save);
  Key(W(record->editNote), Qt::Key_S, Qt::ControlModifier);
  auto* bar = W(record)->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->actions().size(), 2);
  QMenu* file = bar->actions()[0]->menu();
  ASSERT_NE(file, nullptr);
  emit file->aboutToShow();
  ASSERT_EQ(file->actions().size(), 2);
  EXPECT_EQ(file->actions()[0]->text(), "Save\tCtrl+S");
  file->actions()[0]->trigger();
  EXPECT_EQ(record->executed, (std::vector<std::string>{"FormSampleRecord", "ActionSave", "ActionSave", "ActionSave"}));

  ClickOn(W(record->dxBarButtonStayOnTop));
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
  delete sheet;  // a docked list dies with its sheet
  EXPECT_EQ(ref.Get(), nullptr);
  Application->ProcessMessages();
  EXPECT_EQ(qobject_cast<QTabWidget*>(W(pages))->count(), 0);
}

}  // namespace
}  // namespace kstest
