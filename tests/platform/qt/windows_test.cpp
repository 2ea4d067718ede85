// Windows under Qt: nested modal loops and timers on the real event loop,
// message boxes, page-control tabs, window state, skins, the cursor, the
// clipboard, and a user's choices in the list and button kinds.
#include <QCheckBox>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QAbstractItemView>
#include <QAccessible>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QActionGroup>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>

#include <chrono>

#include "platform/qt/qtapp.h"
#include "tests/platform/qt/qt_test.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace kstest {
namespace {

using namespace ks;

class WindowsTest : public QtUiTest {
 protected:
  TForm* NewForm(const std::string& name, int width = 300, int height = 200) {
    auto* f = new TForm(Application);
    f->SetName(name);
    f->SetClientWidth(width);
    f->SetClientHeight(height);
    return f;
  }
  template <class T>
  T* Add(TForm* form, const std::string& name, TRect bounds) {
    T* c = new T(form);
    c->SetName(name);
    c->SetParent(form);
    c->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    return c;
  }
};

// Brings the window forward and waits for its activation, which on a real
// display comes back from the X server later, and on a loaded machine may
// take seconds: the wait is for the activation itself, within a generous
// budget.
void WaitUntilActive(TForm* form) {
  QWidget* window = ks::qt::TQtBackend::WidgetOf(form);
  window->activateWindow();
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!window->isActiveWindow() && std::chrono::steady_clock::now() < giveUp)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  QApplication::processEvents();
}

// Pumps events until Done holds, within a generous budget (a loaded machine
// may take seconds to answer a real display).
template <class F>
void WaitFor(F&& done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done() && std::chrono::steady_clock::now() < giveUp) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST_F(WindowsTest, TimersOnTheEventLoopEndNestedModalWindows) {
  TForm* outer = NewForm("FormOuter");
  TForm* inner = NewForm("FormInner");
  std::vector<std::string> order;
  auto* outerTimer = new TTimer(outer);
  outerTimer->SetInterval(20);
  outerTimer->OnTimer = [&](TPersistent*) {
    outerTimer->SetEnabled(false);
    order.push_back("outer tick");
    order.push_back("inner " + ModalResultName(inner->ShowModal()));
    outer->SetModalResult(mrYes);
  };
  auto* innerTimer = new TTimer(inner);
  innerTimer->SetInterval(20);
  innerTimer->SetEnabled(false);
  innerTimer->OnTimer = [&](TPersistent*) {
    innerTimer->SetEnabled(false);
    order.push_back("inner tick");
    EXPECT_TRUE(W(inner)->isVisible());
    EXPECT_EQ(W(inner)->windowModality(), Qt::ApplicationModal);
    inner->SetModalResult(mrOk);
  };
  inner->OnShow = [&](TPersistent*) { innerTimer->SetEnabled(true); };
  const int64_t start = Application->TickMs();
  EXPECT_EQ(outer->ShowModal(), mrYes);
  EXPECT_GE(Application->TickMs() - start, 40);
  EXPECT_EQ(order, (std::vector<std::string>{"outer tick", "inner tick", "inner mrOk"}));
  EXPECT_FALSE(W(outer)->isVisible());
}

TEST_F(WindowsTest, MessageBoxesAnswerWithTheButtonPressed) {
  struct Case {
    std::function<TModalResult()> show;
    QMessageBox::Icon icon;
    QMessageBox::StandardButton press;
    TModalResult expected;
  };
  const std::vector<Case> cases = {
      {[] { return AskYesNo("Reset your account?") ? mrYes : mrNo; }, QMessageBox::Question, QMessageBox::No, mrNo},
      {[] { return AskYesNo("Reset your account?") ? mrYes : mrNo; }, QMessageBox::Question, QMessageBox::Yes, mrYes},
      {[] { return MessageDlg("Caf\xE9 closed.", TMsgDlgType::Error, mbOK); }, QMessageBox::Critical, QMessageBox::Ok,
       mrOk},
      {[] { return MessageDlg("Retry?", TMsgDlgType::Warning, mbRetry | mbCancel); }, QMessageBox::Warning,
       QMessageBox::Cancel, mrCancel},
  };
  for (const Case& c : cases) {
    QString seen;
    Soon([&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      seen = box->text();
      EXPECT_EQ(box->icon(), c.icon);
      // However short the message, the box is wide enough for its title in
      // a window manager's bar.
      QFont bold = box->font();
      bold.setBold(true);
      EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 100) << box->windowTitle().toStdString();
      ASSERT_NE(box->button(c.press), nullptr);
      box->button(c.press)->click();
    });
    EXPECT_EQ(c.show(), c.expected);
    EXPECT_FALSE(seen.isEmpty());
  }
}

TEST_F(WindowsTest, PageControlTabPositionsAndARefusedChange) {
  TForm* form = NewForm("FormPages", 400, 300);
  auto* pages = Add<TPageControl>(form, "pages", TRect{0, 0, 400, 300});
  std::vector<TTabSheet*> sheets;
  for (const char* caption : {"&Home", "Chec&k-in", "&Reports"}) {
    auto* sheet = new TTabSheet(form);
    sheet->SetCaption(caption);
    sheet->SetPageControl(pages);
    sheets.push_back(sheet);
  }
  pages->SetActivePage(sheets[0]);
  bool allow = false;
  int changes = 0;
  pages->OnChanging = [&](TPersistent*, bool& ok) { ok = allow; };
  pages->OnChange = [&](TPersistent*) { ++changes; };
  form->Show();
  auto* tabs = qobject_cast<QTabWidget*>(W(pages));
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->tabText(1), "Chec&k-in");
  const std::pair<TTabPosition, QTabWidget::TabPosition> positions[] = {
      {TTabPosition::tpLeft, QTabWidget::West}, {TTabPosition::tpRight, QTabWidget::East},
      {TTabPosition::tpBottom, QTabWidget::South}, {TTabPosition::tpTop, QTabWidget::North}};
  for (const auto& [core, qt] : positions) {
    pages->TabPosition = core;
    pages->Realign();
    Application->ProcessMessages();
    EXPECT_EQ(tabs->tabPosition(), qt);
  }
  tabs->setCurrentIndex(2);  // as a user's click on the tab
  EXPECT_EQ(pages->ActivePage(), sheets[0]);
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(changes, 0);
  allow = true;
  tabs->setCurrentIndex(2);
  EXPECT_EQ(pages->ActivePage(), sheets[2]);
  EXPECT_EQ(changes, 1);
  sheets[1]->SetTabVisible(false);
  Application->ProcessMessages();
  EXPECT_EQ(tabs->count(), 2);
}

TEST_F(WindowsTest, WindowStateStayOnTopSkinsCursorAndClipboard) {
  TForm* form = NewForm("FormState");
  TForm* other = NewForm("FormOther");
  int activations = 0;
  form->OnActivate = [&](TPersistent*) { ++activations; };
  // The loop turns between the two, as it does between a user's actions.
  form->Show();
  QApplication::processEvents();
  other->Show();
  QApplication::processEvents();
  EXPECT_EQ(Screen.ActiveForm(), other);
  QWidget* window = W(form);
  // The user brings the first window forward.
  window->activateWindow();
  QApplication::processEvents();
  EXPECT_EQ(Screen.ActiveForm(), form);
  EXPECT_EQ(activations, 2);  // on showing, and now
  form->SetFormStyle(TFormStyle::fsStayOnTop);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  form->SetFormStyle(TFormStyle::fsNormal);
  EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  form->Minimize();
  EXPECT_TRUE(window->windowState() & Qt::WindowMinimized);
  form->Restore();
  EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);

  const QColor native = QApplication::style()->standardPalette().color(QPalette::Window);
  Application->Backend().SkinChanged("Xmas2008Blue");
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xC4, 0xD7, 0xEE));
  Application->Backend().SkinChanged("Office2010Black");
  EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
  for (const char* name : {"Native", "Office11", "NoSuchSkin"}) {
    Application->Backend().SkinChanged(name);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), native) << name;
  }

  {
    TCursorGuard busy;
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  Application->Backend().SetClipboardText("M\xFCller");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("M\u00FCller"));
  EXPECT_EQ(Application->Backend().ClipboardText(), "M\xFCller");
}

TEST_F(WindowsTest, UserChoicesInListsAndButtonsReachTheCore) {
  TForm* form = NewForm("FormChoices", 400, 300);
  auto* combo = Add<TComboBox>(form, "comboClub", TRect{10, 10, 160, 31});
  combo->Style = TComboBoxStyle::csDropDownList;
  combo->Items.SetCommaText("Sparks,Flames,Torch");
  auto* check = Add<TCheckBox>(form, "checkActive", TRect{10, 40, 110, 57});
  check->SetCaption("Active");
  auto* list = Add<TListBox>(form, "listNames", TRect{10, 70, 160, 150});
  list->Items.SetCommaText("Ann,Bob,Cy");
  auto* group = Add<TRadioGroup>(form, "groupKind", TRect{200, 10, 380, 100});
  group->Items.SetCommaText("Clubbers,Leaders");
  auto* button = Add<TButton>(form, "btnGo", TRect{200, 120, 275, 145});
  button->SetCaption("Go");
  std::vector<std::string> events;
  combo->OnSelect = [&](TPersistent*) { events.push_back("select " + combo->Text()); };
  check->OnClick = [&](TPersistent*) { events.push_back(check->Checked() ? "checked" : "unchecked"); };
  list->OnClick = [&](TPersistent*) { events.push_back("list"); };
  group->OnClick = [&](TPersistent*) { events.push_back("group " + std::to_string(group->ItemIndex())); };
  button->OnClick = [&](TPersistent*) { events.push_back("go"); };
  form->Show();

  auto* box = qobject_cast<QComboBox*>(W(combo));
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->isEditable());
  ASSERT_EQ(box->count(), 3);
  // The drop-down's rows have room for the type's descenders.
  EXPECT_GE(box->view()->sizeHintForRow(0), ks::TextHeight(combo->Font()) + 4);
  box->setCurrentIndex(1);
  emit box->activated(1);  // the user's pick from the drop-down
  ClickOn(W(check));
  auto* names = qobject_cast<QListWidget*>(W(list));
  ASSERT_NE(names, nullptr);
  names->setCurrentRow(2);
  auto buttons = W(group)->findChildren<QRadioButton*>();
  ASSERT_EQ(buttons.size(), 2);
  buttons[1]->click();
  ClickOn(W(button));
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_TRUE(check->Checked());
  EXPECT_TRUE(qobject_cast<QCheckBox*>(W(check))->isChecked());
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_EQ(group->ItemIndex(), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"select Flames", "checked", "list", "group 1", "go"}));
  // Disabled in the core: disabled on screen, and a click does nothing.
  button->SetEnabled(false);
  EXPECT_FALSE(W(button)->isEnabled());
  ClickOn(W(button));
  EXPECT_EQ(events.back(), "go");
  EXPECT_EQ(std::count(events.begin(), events.end(), "go"), 1);
}

// How much ink a picture holds in `r`: the sum of each pixel's darkness.
double Ink(const QImage& image, const QRect& r) {
  double ink = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) ink += 255 - qGray(image.pixel(x, y));
  return ink;
}

// The darkest pixel in `r` (0 black, 255 white).
int Darkest(const QImage& image, const QRect& r) {
  int darkest = 255;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
  return darkest;
}

QRect RectOf(const TControl* c) { return QRect(c->Left(), c->Top(), c->Width(), c->Height()); }

// What a user sees, read back from the window's PNG: bold type heavier than
// regular, a disabled button's caption grey, and the focus that Tab moved
// marked on its button.
TEST_F(WindowsTest, BoldIsHeavierDisabledIsGreyAndKeyboardFocusIsMarkedInThePicture) {
  TForm* form = NewForm("FormText", 420, 120);
  auto* regular = Add<TLabel>(form, "lblRegular", TRect{10, 10, 410, 26});
  auto* bold = Add<TLabel>(form, "lblBold", TRect{10, 40, 410, 56});
  for (TLabel* l : {regular, bold}) l->SetCaption("The data files were not found in the following path:");
  TFont heavy = bold->Font();
  heavy.Style = fsBold;
  bold->SetFont(heavy);
  auto* first = Add<TButton>(form, "btnFirst", TRect{10, 80, 100, 105});
  auto* off = Add<TButton>(form, "btnOff", TRect{110, 80, 200, 105});
  auto* next = Add<TButton>(form, "btnNext", TRect{210, 80, 300, 105});
  first->SetCaption("Exit");
  off->SetCaption("Exit");
  next->SetCaption("Exit");
  off->SetEnabled(false);
  next->Default = true;  // a default button shows its focus mark too
  form->Show();
  first->SetFocus();
  QApplication::processEvents();
  const kstest::TempDir dir;
  auto grab = [&](const std::string& name) {
    std::string error;
    const std::string file = ScreenshotPath(dir.path(), name);
    EXPECT_TRUE(ks::qt::SaveControlPng(*form, file, error)) << error;
    return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
  };
  const QImage before = grab("text-and-buttons.png");
  EXPECT_GT(Ink(before, RectOf(bold)), 1.3 * Ink(before, RectOf(regular)));
  // Menus and message boxes read in the forms' type, not a larger one.
  EXPECT_EQ(QFontInfo(QApplication::font()).pixelSize(), QFontInfo(W(regular)->font()).pixelSize());
  EXPECT_EQ(QFontInfo(QApplication::font()).family(), QFontInfo(W(regular)->font()).family());
  // The caption is the darkest thing inside a button.
  const QRect inner(30, 86, 50, 14);
  EXPECT_LT(Darkest(before, inner), 80);
  EXPECT_GT(Darkest(before, inner.translated(100, 0)), 100);

  // Tab from the first button passes the disabled one by.
  Key(W(first), Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_EQ(form->ActiveControl(), next);
  EXPECT_TRUE(W(next)->hasFocus());
  const QImage after = grab("text-and-buttons-tabbed.png");
  EXPECT_NE(after.copy(RectOf(next)), before.copy(RectOf(next))) << "no focus mark on the button Tab reached";
}

// The strongest contrast in `r` against its first pixel (the item's
// background): how clearly its text stands out.
int Contrast(const QImage& image, const QRect& r) {
  const int background = qGray(image.pixel(r.topLeft()));
  int most = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) most = std::max(most, std::abs(qGray(image.pixel(x, y)) - background));
  return most;
}

// A disabled menu item reads greyed in every look: its text stands out from
// its row far less than an enabled item's does.  Radio items of one group
// are one choice.
TEST_F(WindowsTest, DisabledMenuItemsAreGreyedInEverySkinAndRadioItemsAreOneChoice) {
  TForm* form = NewForm("FormMenu", 300, 120);
  auto* menu = new TMainMenu(form);
  auto* help = new TMenuItem(form);
  help->SetCaption("&Help");
  menu->Items()->Add(help);
  for (const char* caption : {"Online Help", "About Keystead Database"}) {
    auto* item = new TMenuItem(form);
    item->SetCaption(caption);
    item->Enabled = std::string(caption) != "Online Help";
    help->Add(item);
  }
  auto* style = new TMenuItem(form);
  style->SetCaption("&Style");
  menu->Items()->Add(style);
  for (const char* caption : {"Native", "DarkSide"}) {
    auto* item = new TMenuItem(form);
    item->SetCaption(caption);
    item->RadioItem = true;
    item->GroupIndex = 5;
    style->Add(item);
  }
  style->Items(0)->SetChecked(true);
  form->Menu = menu;
  form->Show();
  QApplication::processEvents();
  {
    QMenu* drop = W(form)->findChild<QMenuBar*>()->actions()[1]->menu();
    drop->popup(W(form)->mapToGlobal(QPoint(40, 20)));
    QApplication::processEvents();
    const QList<QAction*> skins = drop->actions();
    ASSERT_EQ(skins.size(), 2);
    ASSERT_NE(skins[0]->actionGroup(), nullptr);
    EXPECT_EQ(skins[0]->actionGroup(), skins[1]->actionGroup());
    EXPECT_TRUE(skins[0]->actionGroup()->isExclusive());
    EXPECT_TRUE(skins[0]->isChecked());
    EXPECT_FALSE(skins[1]->isChecked());
    drop->hide();
  }
  const kstest::TempDir dir;
  for (const char* skin : {"Native", "Office2010Blue", "Black", "DarkSide"}) {
    SCOPED_TRACE(skin);
    Application->Backend().SkinChanged(skin);
    QApplication::processEvents();
    QMenu* drop = W(form)->findChild<QMenuBar*>()->actions()[0]->menu();
    drop->popup(W(form)->mapToGlobal(QPoint(0, 20)));
    QApplication::processEvents();
    const QImage image = drop->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QList<QAction*> items = drop->actions();
    ASSERT_EQ(items.size(), 2);
    const double ratio = image.devicePixelRatio();
    auto rowOf = [&](QAction* a) {
      const QRect r = drop->actionGeometry(a);
      return QRect(QPoint(int(r.left() * ratio) + 2, int(r.top() * ratio) + 1),
                   QPoint(int(r.right() * ratio) - 2, int(r.bottom() * ratio) - 1));
    };
    const int disabled = Contrast(image, rowOf(items[0])), enabled = Contrast(image, rowOf(items[1]));
    EXPECT_FALSE(items[0]->isEnabled());
    drop->hide();
    // The picture (the drop-down is filled again as it opens).
    std::string error;
    EXPECT_TRUE(ks::qt::SaveFormWithMenuPng(*form, 0, ScreenshotPath(dir.path(), std::string("menu-") + skin + ".png"),
                                            error))
        << error;
    EXPECT_GT(enabled, 120);
    EXPECT_LT(disabled, enabled * 3 / 4) << "disabled " << disabled << ", enabled " << enabled;
  }
  Application->Backend().SkinChanged("Native");
}

// A window the user moved (the window manager moves its widget) keeps its
// new place when it comes forward again or the core changes it.
TEST_F(WindowsTest, AMovedWindowStaysWhereTheUserPutIt) {
  TForm* form = NewForm("FormMoved", 300, 200);
  TForm* other = NewForm("FormOther", 200, 100);
  form->Show();
  other->Show();
  QApplication::processEvents();
  W(form)->move(150, 120);
  QApplication::processEvents();
  EXPECT_EQ(form->Left(), 150);
  EXPECT_EQ(form->Top(), 120);
  form->BringToFront();
  form->SetCaption("Moved");
  QApplication::processEvents();
  EXPECT_EQ(W(form)->pos(), QPoint(150, 120));
  other->BringToFront();
  form->BringToFront();
  QApplication::processEvents();
  EXPECT_EQ(W(form)->pos(), QPoint(150, 120));
}

// A tool bar's buttons with captions are as wide as Qt needs to draw them
// whole, checked or not: "Automatically refresh the list when Clubbers are
// saved" is not cut.
TEST_F(WindowsTest, ToolBarButtonsWithCaptionsAreWideEnoughForThem) {
  TForm* form = NewForm("FormToolBar", 900, 100);
  auto* bar = new TToolBar(form);
  bar->SetName("ToolBar1");
  bar->SetParent(form);
  bar->ShowCaptions = true;
  std::vector<TToolButton*> buttons;
  for (const char* caption : {"Close", "Print Preview", "Export...", "Automatically refresh the list when Clubbers are saved"}) {
    auto* b = new TToolButton(form);
    b->SetParent(bar);
    b->SetCaption(caption);
    b->Style = TToolButtonStyle::tbsCheck;
    buttons.push_back(b);
  }
  bar->Arrange();
  form->Show();
  QApplication::processEvents();
  for (TToolButton* b : buttons) {
    SCOPED_TRACE(b->Caption());
    auto* w = qobject_cast<QToolButton*>(W(b));
    ASSERT_NE(w, nullptr);
    EXPECT_GE(w->width(), w->sizeHint().width());
  }
}

// A drop-down button shows its mark and opens its menu, filled as it opens,
// by a click or by Space; an item chosen runs the item's click.
TEST_F(WindowsTest, ADropDownButtonShowsItsMarkAndOpensItsMenu) {
  TForm* form = NewForm("FormDrop", 300, 100);
  auto* popup = new TPopupMenu(form);
  popup->SetName("PopupMenu1");
  std::vector<std::string> events;
  popup->OnPopup = [&](TPersistent*) { events.push_back("popup"); };
  auto* item = new TMenuItem(form);
  item->SetCaption("Select the folder for the local temp files");
  item->OnClick = [&](TPersistent*) { events.push_back("item"); };
  popup->Items()->Add(item);
  auto* button = Add<TDropDownButton>(form, "cxButtonUtilities", TRect{10, 10, 100, 35});
  button->SetCaption("Utilities");
  button->DropDownMenu = popup;
  form->Show();
  QApplication::processEvents();
  auto* w = qobject_cast<QPushButton*>(W(button));
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->menu(), nullptr);  // Qt draws the drop-down mark for it
  for (bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "Space" : "click");
    events.clear();
    Soon([&] {
      QMenu* menu = w->menu();
      ASSERT_TRUE(menu->isVisible());
      ASSERT_EQ(menu->actions().size(), 1);
      menu->actions()[0]->trigger();
      menu->close();
    });
    if (byKey) Key(w, Qt::Key_Space);
    else w->showMenu();
    EXPECT_EQ(events, (std::vector<std::string>{"popup", "item"}));
  }
}

// A status bar's last panel reaches the window's right edge; while its
// hosted progress bar is hidden, the panel's frame shows there.
TEST_F(WindowsTest, TheStatusBarsPanelsSpanTheWindowWhetherOrNotTheirProgressBarShows) {
  TForm* form = NewForm("FormStatus", 760, 200);
  auto* bar = new TStatusBar(form);
  bar->SetName("StatusBar1");
  bar->SetParent(form);
  bar->SetAlign(TAlign::alBottom);
  for (int w : {320, 200, 200}) bar->AddPanel()->SetWidth(w);
  auto* progress = new TProgressBar(form);
  progress->SetName("cxProgressBar");
  bar->Panels(2)->SetControl(progress);
  progress->Hide();
  form->Show();
  QApplication::processEvents();
  auto frames = [&] {
    int right = 0;
    for (QLabel* l : W(bar)->findChildren<QLabel*>())
      if (l->isVisible()) right = std::max(right, l->geometry().right() + 1);
    return right;
  };
  EXPECT_EQ(W(bar)->width(), 760);
  EXPECT_EQ(frames(), 760);
  progress->Show();
  Application->ProcessMessages();
  EXPECT_TRUE(W(progress)->isVisible());
  EXPECT_EQ(frames(), 520);  // the progress bar covers the last one
  progress->Hide();
  Application->ProcessMessages();
  EXPECT_EQ(frames(), 760);
}

// In a radio group the arrow keys move the choice with the focus, so Enter
// runs the option the user sees chosen; a dialog's window has a fixed size;
// a centred window larger than the screen keeps its title bar on it.
TEST_F(WindowsTest, RadioArrowsChooseDialogsKeepTheirSizeAndCentredWindowsStayOnTheScreen) {
  TForm* form = NewForm("FormChoice", 300, 160);
  form->SetBorderStyle(TBorderStyle::bsDialog);
  auto* group = Add<TRadioGroup>(form, "rgChoice", TRect{10, 10, 290, 110});
  group->Items.SetCommaText("Browse,Restore,Exit");
  group->SetItemIndex(0);
  auto* ok = Add<TButton>(form, "btnOK", TRect{200, 120, 290, 145});
  ok->SetCaption("OK");
  ok->Default = true;
  int chosen = -1;
  ok->OnClick = [&](TPersistent*) { chosen = group->ItemIndex(); };
  form->Show();
  QApplication::processEvents();
  group->SetFocus();
  QApplication::processEvents();
  auto buttons = W(group)->findChildren<QRadioButton*>();
  ASSERT_EQ(buttons.size(), 3);
  // On a real display the focus comes back from the X server a little
  // later, and on a loaded machine later still.
  WaitFor([&] { return buttons[0]->hasFocus(); });
  ASSERT_TRUE(buttons[0]->hasFocus());
  Key(buttons[0], Qt::Key_Down);
  EXPECT_EQ(group->ItemIndex(), 1);
  EXPECT_TRUE(buttons[1]->isChecked());
  EXPECT_TRUE(buttons[1]->hasFocus());
  Key(buttons[1], Qt::Key_Up);
  Key(buttons[0], Qt::Key_Up);  // round from the first to the last
  EXPECT_EQ(group->ItemIndex(), 2);
  Key(buttons[2], Qt::Key_Return);
  EXPECT_EQ(chosen, 2);
  // Tab leaves the group for the button, which shows it has the focus.
  const QImage unfocused = W(ok)->grab().toImage();
  Key(buttons[2], Qt::Key_Tab);
  EXPECT_EQ(form->ActiveControl(), ok);
  EXPECT_TRUE(W(ok)->hasFocus());
  EXPECT_NE(W(ok)->grab().toImage(), unfocused);

  QWidget* window = W(form);
  EXPECT_EQ(window->minimumSize(), window->size());
  EXPECT_EQ(window->maximumSize(), window->size());

  TForm* big = NewForm("FormBig", Application->Backend().ScreenWidth() + 200, Application->Backend().ScreenHeight() + 100);
  big->Position = TPosition::poScreenCenter;
  big->Show();
  EXPECT_EQ(big->Left(), 0);
  EXPECT_EQ(big->Top(), 0);
}

// Radio buttons beside each other are one group: the arrow keys move the
// choice with the focus, round from the last to the first, and a screen
// reader hears them, as a radio group's items, as radio buttons.
TEST_F(WindowsTest, ArrowsMoveTheChoiceAmongRadioButtonsWhichReadAsRadioButtons) {
  TForm* form = NewForm("FormVisitor", 320, 200);
  auto* box = Add<TGroupBox>(form, "gbVisitor", TRect{8, 8, 312, 90});
  std::vector<TRadioButton*> radios;
  int clicks = 0;
  for (const char* name : {"rbNew", "rbExisting", "rbUnknown"}) {
    auto* r = new TRadioButton(form);
    r->SetName(name);
    r->SetParent(box);
    r->SetBounds(8, 16 + 22 * static_cast<int>(radios.size()), 200, 17);
    r->SetCaption(name);
    r->OnClick = [&](TPersistent*) { ++clicks; };
    radios.push_back(r);
  }
  radios[0]->SetChecked(true);
  auto* group = Add<TRadioGroup>(form, "rgKind", TRect{8, 100, 312, 190});
  group->Items.SetCommaText("Clubber,Leader");
  form->Show();
  // The user brings the window forward (on a real display its activation
  // comes back from the X server a little later).
  WaitUntilActive(form);
  radios[0]->SetFocus();
  QApplication::processEvents();
  const auto shown = [&](int i) { return static_cast<QRadioButton*>(W(radios[static_cast<size_t>(i)]))->isChecked(); };
  ASSERT_TRUE(W(radios[0])->hasFocus());
  clicks = 0;
  struct Step {
    int key, from, to;
  };
  for (const Step& step : {Step{Qt::Key_Down, 0, 1}, Step{Qt::Key_Right, 1, 2}, Step{Qt::Key_Down, 2, 0},
                           Step{Qt::Key_Up, 0, 2}, Step{Qt::Key_Left, 2, 1}}) {
    SCOPED_TRACE(step.to);
    Key(W(radios[static_cast<size_t>(step.from)]), step.key);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(radios[static_cast<size_t>(i)]->Checked(), i == step.to);
      EXPECT_EQ(shown(i), i == step.to);
    }
    EXPECT_EQ(form->ActiveControl(), radios[static_cast<size_t>(step.to)]);
    EXPECT_TRUE(W(radios[static_cast<size_t>(step.to)])->hasFocus());
  }
  EXPECT_EQ(clicks, 5);
  // The core may leave every button of a group unchecked; the widgets follow.
  radios[1]->SetChecked(false);
  QApplication::processEvents();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(shown(i));
  std::vector<QWidget*> widgets;
  for (TRadioButton* r : radios) widgets.push_back(W(r));
  for (QRadioButton* b : W(group)->findChildren<QRadioButton*>()) widgets.push_back(b);
  ASSERT_EQ(widgets.size(), 5u);
  for (QWidget* w : widgets) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::RadioButton) << w->objectName().toStdString();
  }
}

// Escape closes a dialog as its Cancel button does, and one without a
// Cancel button as its close box does (the close query runs).
TEST_F(WindowsTest, EscapeClosesEveryDialog) {
  for (const bool withCancel : {true, false}) {
    SCOPED_TRACE(withCancel);
    TForm* dialog = NewForm(withCancel ? "FormWithCancel" : "FormWithout", 240, 100);
    dialog->SetBorderStyle(TBorderStyle::bsDialog);
    auto* edit = Add<TEdit>(dialog, "editAnswer", TRect{8, 8, 200, 29});
    bool cancelled = false, asked = false;
    if (withCancel) {
      auto* cancel = Add<TButton>(dialog, "btnCancel", TRect{120, 60, 200, 85});
      cancel->SetCaption("Cancel");
      cancel->Cancel = true;
      cancel->OnClick = [&](TPersistent*) {
        cancelled = true;
        dialog->SetModalResult(mrAbort);
      };
    }
    dialog->OnCloseQuery = [&](TPersistent*, bool&) { asked = true; };
    Soon([&] {
      QApplication::processEvents();
      Key(W(edit), Qt::Key_Escape);
      // A dialog that stayed up fails the test rather than hang it.
      Soon([this, dialog] {
        if (!dialog->IsModal() || dialog->ModalResult() != mrNone) return;
        dialog->SetModalResult(mrNo);
        backend_->AfterEvent();
      });
    });
    EXPECT_EQ(dialog->ShowModal(), withCancel ? mrAbort : mrCancel);
    EXPECT_EQ(cancelled, withCancel);
    EXPECT_TRUE(asked);
    QApplication::processEvents();  // the guard's turn, while the dialog is still there
    delete dialog;
  }
  // A dialog shown beside the other windows closes the same way; a window
  // that is not a dialog keeps Escape for its controls.
  for (const bool isDialog : {true, false}) {
    SCOPED_TRACE(isDialog);
    TForm* window = NewForm(isDialog ? "FormModeless" : "FormPlain", 240, 100);
    if (isDialog) window->SetBorderStyle(TBorderStyle::bsDialog);
    auto* edit = Add<TEdit>(window, "editAnswer", TRect{8, 8, 200, 29});
    bool asked = false;
    window->OnCloseQuery = [&](TPersistent*, bool&) { asked = true; };
    window->Show();
    QApplication::processEvents();
    edit->SetFocus();
    QApplication::processEvents();
    Key(W(edit), Qt::Key_Escape);
    Application->ProcessMessages();  // a closed window hides at the next pump
    EXPECT_EQ(asked, isDialog);
    EXPECT_EQ(window->Visible(), !isDialog);
    delete window;
  }
}

// The radio groups and Escape again on a real X display, with a window
// manager where one is installed.
TEST_F(WindowsTest, RadioKeysAndEscapeOnARealDisplay) {
  if (kstest::UnderXvfb()) GTEST_SKIP() << "already on the virtual display";
  if (!kstest::HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup.sh installs it)";
  const kstest::TempDir dir;
  std::vector<std::string> managers = {""};
  if (!kstest::WindowManager().empty()) managers.push_back(kstest::WindowManager());
  for (const std::string& wm : managers) {
    SCOPED_TRACE(wm.empty() ? "no window manager" : wm);
    std::string output;
    // The radio keys and Escape; the older radio-group test leaves the
    // window's activation to the display, which a display without a window
    // manager gives late or not at all under load, so it runs offscreen only.
    EXPECT_EQ(kstest::RunUnderXvfb("WindowsTest.ArrowsMove*:WindowsTest.EscapeCloses*", dir.File("pictures"), "1",
                                   output, wm),
              0)
        << output;
    EXPECT_NE(output.find("[  PASSED  ] 2 tests"), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace kstest
