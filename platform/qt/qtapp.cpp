#include "platform/qt/qtapp.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/grid/grid.h"
#include "platform/qt/qtbackend.h"
#include "platform/qt/qtcanvas.h"
#include "platform/qt/qtconvert.h"
#include "platform/qt/qtpeers.h"

// Qt's own entry for a key offered to the shortcuts before the widget (as
// the keyboard's keys are): exported by Qt's GUI library for its test kit.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

QT_BEGIN_NAMESPACE
// The one class QEvent lets mark an event as the window system's own (a
// click then moves the focus as a user's does); Qt's test kit defines it
// the same way.  Such an event goes to notify(): sendEvent() would clear
// the mark.
class QSpontaneKeyEvent {
 public:
  // setSpontaneous is private in QEvent, which names this class as a friend. The class name and
  // its place in Qt's namespace must therefore stay exactly as they are.
  static inline void setSpontaneous(QEvent* ev) { ev->setSpontaneous(); }
};
QT_END_NAMESPACE

namespace ks::qt {

// Holds the application behind a pointer. QApplication keeps the reference to argc, so it is
// passed through by reference and must outlive the host.
struct TQtHost::Impl {
  Impl(int& argc, char** argv) : app(argc, argv) {}
  QApplication app;
};

namespace {

// A variable that is set but empty counts as not set.
bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != 0;
}

// _Exit runs no destructors or exit handlers, which matters because this can be called in the
// middle of QApplication's constructor. It need not flush streams either, hence the explicit
// flush.
[[noreturn]] void RefuseWithoutDisplay(const std::string& why) {
  const std::string line = "Keystead Database cannot start: " + why +
                           ". Run it in a desktop session, or on a virtual display with: xvfb-run scripts/run.sh\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(kNoDisplayExitCode);
}

// While the platform plugin starts: Qt's own lines are held back, so that a
// display that cannot be opened gives the one line above instead of Qt's
// abort with its advice to reinstall; otherwise they are passed on after.
struct StartMessages {
  // Static members, since Qt takes a plain function as its message handler and passes it no
  // object.
  static inline QtMessageHandler previous = nullptr;
  struct Held {
    QtMsgType type;
    // A copy, because the context handed to the handler is only good during that call.
    std::string category;
    QString message;
  };
  // Points at a vector on the host constructor's stack, and is null outside the start.
  static inline std::vector<Held>* held = nullptr;
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Qt aborts once a handler returns from a fatal message, so the program has to end inside this
    // call.
    if (type == QtFatalMsg) {
      const char* display = std::getenv("DISPLAY");
      RefuseWithoutDisplay(std::string("the display \"") + (display != nullptr ? display : "") +
                           "\" cannot be opened");
    }
    if (held != nullptr) held->push_back({type, context.category != nullptr ? context.category : "", message});
  }
};

}  // namespace

TQtHost::TQtHost(int& argc, char** argv, TNoDisplay noDisplay) {
  // Settled before the application is built, because its constructor chooses the platform plugin.
  // With no display at all the host either refuses or falls back to the offscreen platform; an
  // explicit QT_QPA_PLATFORM is left alone.
  if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    if (noDisplay == TNoDisplay::Refuse) RefuseWithoutDisplay("no display is set (DISPLAY is empty)");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  if (noDisplay == TNoDisplay::Refuse) {
    std::vector<StartMessages::Held> held;
    // The vector is in place before the handler can run, and the old handler is back before the
    // pointer is cleared.
    StartMessages::held = &held;
    StartMessages::previous = qInstallMessageHandler(&StartMessages::Handle);
    impl_ = std::make_unique<Impl>(argc, argv);
    qInstallMessageHandler(StartMessages::previous);
    StartMessages::held = nullptr;
    // Replayed after the former handler is restored, so the lines take their usual way, in their
    // order and with their types and categories.
    for (const StartMessages::Held& h : held) {
      const QMessageLogContext context(nullptr, 0, nullptr, h.category.c_str());
      qt_message_output(h.type, context, h.message);
    }
  } else {
    impl_ = std::make_unique<Impl>(argc, argv);
  }
  // Comes after both branches, when the application exists.
  RegisterWidthTableFonts();
}

// Defined here, where Impl is a complete type, as deleting it through the unique_ptr requires.
TQtHost::~TQtHost() = default;

std::unique_ptr<TUiBackend> MakeQtBackend(TDateTime ClockStart) { return std::make_unique<TQtBackend>(ClockStart); }

// Starts at the control's top-level window, not at the control, so the list covers the whole
// window. A parent comes before its children, and hidden nodes are listed too, with Shown false.
std::vector<TAccessibleNode> AccessibleTree(const TControl& control) {
  std::vector<TAccessibleNode> nodes;
  QWidget* widget = TQtBackend::WidgetOf(&control);
  if (widget == nullptr) return nodes;
  // A std::function, so that the lambda can call itself by name.
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
    if (node == nullptr || !node->isValid()) return;
    TAccessibleNode n;
    switch (node->role()) {
      case QAccessible::ComboBox: n.Role = "combo box"; break;
      case QAccessible::Table:
      case QAccessible::Tree: n.Role = "table"; break;
      case QAccessible::PushButton: n.Role = "button"; break;
      case QAccessible::EditableText: n.Role = "edit"; break;
      default: n.Role = "other"; break;
    }
    n.Name = node->text(QAccessible::Name).toStdString();
    n.Value = node->text(QAccessible::Value).toStdString();
    n.Shown = !node->state().invisible;
    nodes.push_back(n);
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i));
  };
  walk(QAccessible::queryAccessibleInterface(widget->window()));
  return nodes;
}

std::string DesktopFileName() { return QGuiApplication::desktopFileName().toStdString(); }

std::vector<int> WindowIconWidths(const TControl& control) {
  std::vector<int> widths;
  QWidget* widget = TQtBackend::WidgetOf(&control);
  if (widget == nullptr) return widths;
  for (const QSize& size : widget->window()->windowIcon().availableSizes()) widths.push_back(size.width());
  // Ascending; sizes of equal width are each kept.
  std::sort(widths.begin(), widths.end());
  return widths;
}

// Refuses a picture of a single colour, so that a blank control gives an error and no file.
bool SaveControlPng(const TControl& control, const std::string& fileName, std::string& error) {
  QWidget* widget = TQtBackend::WidgetOf(&control);
  if (widget == nullptr) {
    error = control.DisplayName() + " has no window";
    return false;
  }
  const QImage image = widget->grab().toImage();
  bool varied = false;
  const QRgb first = image.isNull() ? 0 : image.pixel(0, 0);
  // Looks at every second pixel in both directions and stops at the first that differs from the
  // corner. A null image has no rows, so it too ends as showing nothing.
  for (int y = 0; y < image.height() && !varied; y += 2) {
    for (int x = 0; x < image.width() && !varied; x += 2) varied = image.pixel(x, y) != first;
  }
  if (!varied) {
    error = control.DisplayName() + " shows nothing";
    return false;
  }
  if (!image.save(QString::fromStdString(fileName), "PNG")) {
    error = "cannot write " + fileName;
    return false;
  }
  return true;
}

bool HasTitleCloseButton(const TForm& form) {
  QWidget* widget = TQtBackend::WidgetOf(&form);
  if (widget == nullptr) return false;
  const Qt::WindowFlags flags = widget->windowFlags();
  // Without the customize hint the window manager decides, and gives one.
  return !flags.testFlag(Qt::CustomizeWindowHint) || flags.testFlag(Qt::WindowCloseButtonHint);
}

// An open menu is a window of its own and would be absent from a grab of the form. So both are
// grabbed and the menu is painted over the form's picture, where whatever reaches past the form's
// edge is cut off.
bool SaveFormWithMenuPng(const TForm& form, int menuIndex, const std::string& fileName, std::string& error) {
  QWidget* widget = TQtBackend::WidgetOf(&form);
  QMenuBar* bar = widget != nullptr ? widget->findChild<QMenuBar*>() : nullptr;
  if (bar == nullptr) {
    error = form.DisplayName() + " has no menu bar";
    return false;
  }
  const QList<QAction*> actions = bar->actions();
  if (menuIndex < 0 || menuIndex >= actions.size() || actions[menuIndex]->menu() == nullptr) {
    error = form.DisplayName() + " has no drop-down " + std::to_string(menuIndex);
    return false;
  }
  QMenu* drop = actions[menuIndex]->menu();
  // The bottom left corner of the menu's title in the form's coordinates. It serves twice: mapped
  // to the screen for the popup, and unmapped as the place to paint.
  const QPoint at = bar->mapTo(widget, bar->actionGeometry(actions[menuIndex]).bottomLeft());
  drop->popup(widget->mapToGlobal(at));
  // Gives the popup a chance to be laid out and shown before it is grabbed.
  QApplication::processEvents();
  QImage image = widget->grab().toImage();
  const QImage menu = drop->grab().toImage();
  drop->hide();
  QPainter painter(&image);
  painter.drawImage(at, menu);
  painter.end();
  if (!image.save(QString::fromStdString(fileName), "PNG")) {
    error = "cannot write " + fileName;
    return false;
  }
  return true;
}

// Goes straight to the control's widget: unlike SendKeyToWindow it activates no window, offers
// nothing to the shortcuts and does not ask where the focus is.
void SendKeyToControl(const TControl& control, char key) {
  QWidget* widget = TQtBackend::WidgetOf(&control);
  if (widget == nullptr) return;
  // A widget with a focus proxy leaves its keys to that proxy, so the event goes there.
  if (widget->focusProxy() != nullptr) widget = widget->focusProxy();
  // Qt names letter keys by their capitals: for 'a' the code is that of 'A', while the text stays
  // "a".
  int code = QChar(key).toUpper().unicode();
  QString text = QString(QChar(key));
  switch (key) {
    case '\b': code = Qt::Key_Backspace; text.clear(); break;
    case '\t': code = Qt::Key_Tab; break;
    case '\r': code = Qt::Key_Return; break;
    default: break;
  }
  QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &release);
}

namespace {

// The Qt key of a core key code.
int QtKeyOf(TKey key) {
  // Letters and digits have the same values in both sets of codes.
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return key;
  // Function keys run in sequence on both sides: VK_F1 + 4 gives Key_F5.
  if (key >= VK_F1 && key <= VK_F1 + 23) return Qt::Key_F1 + (key - VK_F1);
  switch (key) {
    case VK_BACK: return Qt::Key_Backspace;
    case VK_TAB: return Qt::Key_Tab;
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_SPACE: return Qt::Key_Space;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    // Zero stands for a key without a counterpart; the callers still send it, with whatever text
    // goes with it.
    default: return 0;
  }
}

// What the window manager does for a user's click or key: the window
// becomes the active one.
void Activate(QWidget* window) {
  // Leaves an already active window alone, so that a run of keys does not activate it again each
  // time.
  if (QApplication::activeWindow() != window) QApplication::setActiveWindow(window);
}

// A press and a release on the window's focus widget, the press offered to
// the shortcuts first, as a key from the keyboard comes.
void SendQtKey(const TForm& form, int code, Qt::KeyboardModifiers mods, const QString& text) {
  QWidget* window = TQtBackend::WidgetOf(&form);
  if (window == nullptr) return;
  window = window->window();
  // Keys from the keyboard go to the active window.
  Activate(window);
  // Read after the activation, which can change the focus. A window without a focus widget gets
  // the key itself.
  QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
  QPointer<QWidget> alive(target);
  // True means a shortcut took the key: the widget then gets neither press nor release. Handling
  // it may also have destroyed the target, which the guarded pointer shows.
  if (qt_sendShortcutOverrideEvent(target, 0, code, mods, text, false, 1)) return;
  if (alive.isNull()) return;
  QKeyEvent press(QEvent::KeyPress, code, mods, text);
  QSpontaneKeyEvent::setSpontaneous(&press);
  qApp->notify(target, &press);
  // The press may have moved the focus (Tab): the release goes where the
  // key now is, as the keyboard's does.
  QWidget* now = window->focusWidget() != nullptr ? window->focusWidget() : window;
  QKeyEvent release(QEvent::KeyRelease, code, mods, text);
  QSpontaneKeyEvent::setSpontaneous(&release);
  qApp->notify(now, &release);
}

}  // namespace

void SendKeyToWindow(const TForm& form, TKey key, TShiftState shift) {
  Qt::KeyboardModifiers mods;
  if (shift & ssShift) mods |= Qt::ShiftModifier;
  if (shift & ssCtrl) mods |= Qt::ControlModifier;
  if (shift & ssAlt) mods |= Qt::AltModifier;
  QString text;
  // Text goes only with keys that type something. Letters follow Shift ('A' alone gives "a") and
  // have none with Ctrl or Alt; a digit has text only without modifiers, as its shifted character
  // depends on the keyboard layout.
  if (key == VK_SPACE) text = " ";
  else if (key == VK_TAB) text = "\t";
  else if (key == VK_RETURN) text = "\r";
  else if (key == VK_ESCAPE) text = QString(QChar(0x1b));
  else if (key >= 'A' && key <= 'Z' && (shift & (ssCtrl | ssAlt)) == 0)
    text = QString(QChar((shift & ssShift) != 0 ? key : key - 'A' + 'a'));
  else if (key >= '0' && key <= '9' && shift == 0) text = QString(QChar(key));
  // Qt reports Shift+Tab as a key of its own, Key_Backtab.
  const int code = key == VK_TAB && (shift & ssShift) != 0 ? Qt::Key_Backtab : QtKeyOf(key);
  SendQtKey(form, code, mods, text);
}

void TypeIntoWindow(const TForm& form, const std::string& text) {
  // One full key stroke per character, with the focus looked up anew each time, so later
  // characters follow a focus that an earlier one moved.
  for (char c : text) {
    const QString typed = ToQt(std::string(1, c));
    const QChar ch = typed.isEmpty() ? QChar() : typed.at(0);
    const char16_t u = ch.toUpper().unicode();
    // Only letters, digits and the space get a key code; other characters go with code 0 and are
    // known by their text. 'A' is sent with Shift, 'a' without, both under the same code.
    const int code = (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ? u : c == ' ' ? Qt::Key_Space : 0;
    SendQtKey(form, code, ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, typed);
  }
}

// The point is in the control's own coordinates.
void ClickControl(const TControl& control, int x, int y, bool doubleClick) {
  QWidget* widget = TQtBackend::WidgetOf(&control);
  if (widget == nullptr) return;
  Activate(widget->window());
  // The innermost child under the point receives the click, as with a real mouse; in a scroll area
  // that is usually the viewport. The point is then mapped into that child's coordinates.
  QWidget* target = widget->childAt(x, y) != nullptr ? widget->childAt(x, y) : widget;
  const QPointF at = target->mapFrom(widget, QPoint(x, y));
  const QPointF global = target->mapToGlobal(at);
  QPointer<QWidget> alive(target);
  const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
    // An earlier event of the click may have destroyed the target, for instance by closing its
    // window; the rest are then dropped.
    if (alive.isNull()) return;
    // The button is the one that caused the event, while `buttons` are those held afterwards: left
    // on a press, none on a release.
    QMouseEvent e(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(target, &e);
  };
  send(QEvent::MouseButtonPress, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  if (!doubleClick) return;
  // A double click reaches Qt as press, release, double click, release, so the second press is
  // replaced by its own event type.
  send(QEvent::MouseButtonDblClick, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
}

void DragControl(const TControl& control, int x, int y, int dx, int dy) {
  QWidget* widget = TQtBackend::WidgetOf(&control);
  if (widget == nullptr) return;
  Activate(widget->window());
  const QPointF from = widget->mapToGlobal(QPointF(x, y));
  // The widget that is there (a memo's text area), as a click's.
  QWidget* target = widget->childAt(x, y) != nullptr ? widget->childAt(x, y) : widget;
  QPointer<QWidget> alive(target);
  const auto send = [&](QEvent::Type type, const QPointF& global, Qt::MouseButton button, Qt::MouseButtons buttons) {
    if (alive.isNull()) return;
    QMouseEvent e(type, target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(target, &e);
  };
  const QPointF to = from + QPointF(dx, dy);
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Gives the cell in the grid widget's coordinates, the ones ClickControl expects. The result is
// empty if the grid has no widget or view, or the cell has no visible area.
TRect GridCellRect(const TGrid& grid, int row, const TGridColumn* column) {
  auto* area = qobject_cast<QAbstractScrollArea*>(TQtBackend::WidgetOf(&grid));
  TGridView* view = grid.ActiveView();
  if (area == nullptr || view == nullptr) return TRect{};
  const QWidget* port = area->viewport();
  const TRect r = view->CellRect(TRect{0, 0, port->width(), port->height()}, area->verticalScrollBar()->value(), row,
                                 column);
  if (r.Width() <= 0 || r.Height() <= 0) return TRect{};
  // The view measures from the viewport, which may sit inside a frame: with the viewport at (1,
  // 1), a cell's left edge of 10 becomes 11.
  const QPoint origin = port->mapTo(area, QPoint(0, 0));
  return TRect{r.Left + origin.x(), r.Top + origin.y(), r.Right + origin.x(), r.Bottom + origin.y()};
}

bool HasKeyboardFocus(const TControl& control) {
  QWidget* widget = TQtBackend::WidgetOf(&control);
  if (widget == nullptr) return false;
  QWidget* focus = widget->window()->focusWidget();
  // A window remembers its focus widget while inactive, so hasFocus is asked as well. Focus in a
  // child counts as the control's, since composite widgets keep it in an inner part.
  return focus != nullptr && (focus == widget || widget->isAncestorOf(focus)) && focus->hasFocus();
}

// Its words differ from AccessibleTree's: a button is "push button" here and "button" there, an
// edit "text" here and "edit" there. An unlisted role comes back with its number, and no interface
// gives an empty string.
std::string AccessibleRoleOf(const TControl& control) {
  QWidget* widget = TQtBackend::WidgetOf(&control);
  QAccessibleInterface* a = widget != nullptr ? QAccessible::queryAccessibleInterface(widget) : nullptr;
  if (a == nullptr) return std::string();
  switch (a->role()) {
    case QAccessible::RadioButton: return "radio button";
    case QAccessible::CheckBox: return "check box";
    case QAccessible::PushButton: return "push button";
    case QAccessible::EditableText: return "text";
    case QAccessible::ComboBox: return "combo box";
    case QAccessible::StaticText: return "label";
    default: return "role " + std::to_string(static_cast<int>(a->role()));
  }
}

std::string CloseOpenMenu() {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (menu == nullptr) return std::string();
  // Read before closing, since the menu may not outlive that. An untitled menu gives the same
  // empty result as no open menu.
  std::string title = FromQtLossy(menu->title());
  menu->close();
  QApplication::processEvents();
  return title;
}

std::string AnswerMessageBox(TModalResult button) {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr) return std::string();
  const std::string text = FromQtLossy(box->text());
  QAbstractButton* chosen = button == mrYes ? box->button(QMessageBox::Yes)
                            : button == mrNo ? box->button(QMessageBox::No)
                                             : nullptr;
  if (chosen != nullptr) chosen->click();
  else if (QPushButton* button = box->defaultButton()) button->click();
  else box->done(QMessageBox::Ok);
  return text;
}

int64_t WidgetSyncCount() { return PeerSyncTotal(); }

// Handles what is pending and returns without waiting for more.
void TurnEventLoop() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// To be called before the box opens: a modal box blocks its caller but runs an event loop, in
// which this timer fires. It tries again every 50 milliseconds until a message box is up, and a
// box without a Yes button gets its default answer.
void AnswerNextMessageBoxYes() {
  QTimer::singleShot(50, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) AnswerNextMessageBoxYes();
    else if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
    else AnswerMessageBox();
  });
}

void WhenPopupOrBoxShows(std::function<void()> fn) {
  QTimer::singleShot(50, [fn = std::move(fn)]() mutable {
    if (QApplication::activePopupWidget() == nullptr &&
        qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) == nullptr)
      WhenPopupOrBoxShows(std::move(fn));
    else
      fn();
  });
}

void ContextMenuAtControl(const TControl& control, int x, int y) {
  QWidget* widget = TQtBackend::WidgetOf(&control);
  if (widget == nullptr) return;
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(x, y), widget->mapToGlobal(QPoint(x, y)));
  QApplication::sendEvent(widget, &event);
}

bool OpenSubMenu(const std::string& caption) {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (menu == nullptr) return false;
  for (QAction* action : menu->actions()) {
    if (action->menu() == nullptr) continue;
    QString text = action->text();
    text.replace("&&", QString(QChar(1)));
    text.remove('&');
    text.replace(QChar(1), '&');
    if (FromQtLossy(text) != caption) continue;
    const QRect place = menu->actionGeometry(action);
    action->menu()->popup(menu->mapToGlobal(place.topRight()));
    QApplication::processEvents();
    return true;
  }
  return false;
}

void CloseAllMenus() {
  for (int guard = 0; guard < 16; ++guard) {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) break;
    menu->close();
    QApplication::processEvents();
  }
}

bool SaveFormWithWindowsPng(const TForm& form, const std::string& fileName, std::string& error) {
  QWidget* widget = TQtBackend::WidgetOf(&form);
  if (widget == nullptr) {
    error = form.DisplayName() + " has no window";
    return false;
  }
  QWidget* window = widget->window();
  QApplication::processEvents();
  const QImage shown = window->grab().toImage();
  QPoint origin = window->mapToGlobal(QPoint(0, 0));
  // A menu that reaches past the window widens the picture to take it in.
  QRect area(origin, shown.size());
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top != window && top->isVisible() && qobject_cast<QMenu*>(top) != nullptr)
      area = area.united(QRect(top->mapToGlobal(QPoint(0, 0)), top->size()));
  QImage image(area.size(), QImage::Format_ARGB32);
  image.fill(QColor(96, 96, 96));
  QPainter painter(&image);
  painter.drawImage(origin - area.topLeft(), shown);
  const QRect windowRect(origin - area.topLeft(), shown.size());
  origin = area.topLeft();
  // Boxes first, then the menus in the order they opened (a sub-menu over
  // the menu it came from).
  std::vector<QWidget*> boxes, menus;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top == window || !top->isVisible()) continue;
    if (qobject_cast<QMenu*>(top) != nullptr) menus.push_back(top);
    else if (qobject_cast<QMessageBox*>(top) != nullptr) boxes.push_back(top);
  }
  const auto depth = [](QWidget* m) {
    int d = 0;
    for (QAction* a = static_cast<QMenu*>(m)->menuAction(); a != nullptr && d < 16; ++d) {
      const QList<QObject*> parents = a->associatedObjects();
      QMenu* parent = nullptr;
      for (QObject* o : parents)
        if (auto* pm = qobject_cast<QMenu*>(o); pm != nullptr && pm != m) parent = pm;
      if (parent == nullptr) break;
      a = parent->menuAction();
    }
    return d;
  };
  std::stable_sort(menus.begin(), menus.end(), [&](QWidget* a, QWidget* b) { return depth(a) < depth(b); });
  for (QWidget* box : boxes) {
    QPoint at = box->mapToGlobal(QPoint(0, 0)) - origin;
    if (!windowRect.contains(QRect(at, box->size())))
      at = windowRect.center() - QPoint(box->width() / 2, box->height() / 2);
    painter.drawImage(at, box->grab().toImage());
  }
  for (QWidget* menu : menus) painter.drawImage(menu->mapToGlobal(QPoint(0, 0)) - origin, menu->grab().toImage());
  painter.end();
  if (!image.save(QString::fromStdString(fileName), "PNG")) {
    error = "cannot write " + fileName;
    return false;
  }
  return true;
}

std::vector<uint8_t> PaintPngBytes(int width, int height, const std::function<void(TCanvas&)>& paint) {
  const QImage image = PaintImage(width, height, paint);
  QByteArray png;
  // The buffer writes straight into `png`, so the encoded bytes are there once save returns,
  // without a file.
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::vector<uint8_t>(png.begin(), png.end());
}

}  // namespace ks::qt
