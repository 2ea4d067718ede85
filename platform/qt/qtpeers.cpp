#include "platform/qt/qtpeers.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QWheelEvent>
#include <QToolButton>
#include <QTreeView>
#include <QHeaderView>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

#include "platform/grid/grid.h"
#include "platform/qt/qtbackend.h"
#include "platform/qt/qtcanvas.h"
#include "platform/qt/qtconvert.h"
#include "platform/report/preview.h"
#include "platform/ui/ui.h"

namespace ks::qt {

namespace {

// While widgets are written from the core (or torn down), their signals and
// events are not a user's and must not reach the core.
int g_quiet = 0;
struct Quiet {
  Quiet() { ++g_quiet; }
  ~Quiet() { --g_quiet; }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;
};

class TPeer;
TPeer* PeerOf(const TControl* control);
void SyncFocus(TForm& form);
TForm* TopFormOf(TForm* form);

// Whether the window's keys already reach `control` (its form's focused
// control, in the form that holds the window's keyboard).
bool HasWindowFocus(TWindowedControl* control) {
  TForm* form = control->ParentForm();
  return form != nullptr && form->ActiveControl() == control && TopFormOf(form)->KeyForm() == form;
}

// Peers of controls marked changed since the last sync, in marking order (a
// freed peer leaves nullptr behind).
std::vector<TPeer*> g_marked;
int64_t g_syncTotal = 0;
// Whether the user's last input was a key: focus the core moves then is
// keyboard focus, which the style marks (a button's focus frame); after a
// click it is not, as elsewhere on the desktop.
bool g_keyboardInput = false;
// The key release the core was last given (see TPeer::HandleEvent).
const QEvent* g_keyReleaseTaken = nullptr;

TQtBackend* Backend() { return Application != nullptr ? dynamic_cast<TQtBackend*>(&Application->Backend()) : nullptr; }

// A user's event: in the one dispatch, then the backend follows up.
void Run(TPersistent* sender, const std::function<void()>& fn) {
  if (Application == nullptr) return;
  Application->Dispatch(sender, fn);
  if (TQtBackend* b = Backend()) b->AfterEvent();
}

QPixmap PixmapOf(const TPicture& picture) {
  QPixmap pixmap;
  if (!picture.Empty()) pixmap.loadFromData(picture.Bytes().data(), static_cast<uint>(picture.Bytes().size()));
  return pixmap;
}

QIcon IconOf(TImageList* images, int index) {
  if (images == nullptr || index < 0 || index >= images->Count()) return {};
  return QIcon(PixmapOf(images->Image(index)));
}

// The icon a widget shows from an image list: made and written only when the
// list, the index or the list's length changed (making one decodes a picture).
class TShownIcon {
 public:
  template <class Write>
  void Put(TImageList* images, int index, Write write) {
    const Key key{images, index, images != nullptr ? images->Count() : 0};
    if (written_ && key == key_) return;
    written_ = true;
    key_ = key;
    write(IconOf(images, index));
  }

 private:
  struct Key {
    TImageList* images = nullptr;
    int index = -1;
    int count = 0;
    bool operator==(const Key&) const = default;
  };
  Key key_;
  bool written_ = false;
};

// "&Log In" keeps its access key; core and Qt mark it the same way.
QString CaptionOf(const std::string& caption) { return ToQt(caption); }

// A caption as it reads: access-key marks take no room ("&&" shows one "&").
std::string ShownCaption(const std::string& c) {
  std::string shown;
  for (size_t i = 0; i < c.size(); ++i) {
    if (c[i] == '&' && i + 1 < c.size()) ++i;
    shown += c[i];
  }
  return shown;
}

// The label that names a control for a screen reader: the one bound to it
// (FocusControl), else the nearest one just left of it on its row or just
// above it.  A label elsewhere on the window (the one made before it, say)
// names nothing.
const TLabel* NamingLabel(const TControl* control) {
  const TWindowedControl* parent = control->Parent();
  if (parent == nullptr || dynamic_cast<const TWindowedControl*>(control) == nullptr) return nullptr;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    auto* label = dynamic_cast<const TLabel*>(parent->Controls(i));
    if (label != nullptr && label->FocusControl == control) return label;
  }
  constexpr int kBesideGap = 40, kAboveGap = 12, kSlack = 4;
  const int top = control->Top(), bottom = top + control->Height(), left = control->Left();
  const int right = left + control->Width();
  const TLabel* best = nullptr;
  int bestGap = 0;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    auto* label = dynamic_cast<const TLabel*>(parent->Controls(i));
    if (label == nullptr || label->Caption().empty() || !label->Visible()) continue;
    const int lTop = label->Top(), lBottom = lTop + label->Height(), lLeft = label->Left();
    const int lRight = lLeft + label->Width();
    int gap = -1;
    if (lBottom > top && lTop < bottom && lRight <= left + kSlack && left - lRight <= kBesideGap) {
      gap = std::max(0, left - lRight);
    } else if (lBottom <= top + kSlack && top - lBottom <= kAboveGap && lLeft < right && lRight > left &&
               std::abs(lLeft - left) <= kBesideGap) {
      gap = std::max(0, top - lBottom);
    }
    if (gap >= 0 && (best == nullptr || gap < bestGap)) {
      best = label;
      bestGap = gap;
    }
  }
  if (best != nullptr) return best;
  // One label for a row of boxes ("City, St, Zip:" before city, state and
  // zip): a box that follows another on its row, a few pixels on, shares the
  // label that names the first.
  constexpr int kRowGap = 8;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    const TControl* before = parent->Controls(i);
    if (before == control || dynamic_cast<const TWindowedControl*>(before) == nullptr || !before->Visible()) continue;
    const int bRight = before->Left() + before->Width();
    if (before->Top() == top && bRight <= left && left - bRight <= kRowGap) return NamingLabel(before);
  }
  return nullptr;
}

// What a screen reader calls a control that has no caption of its own: its
// label, else the caption of the group box around it, else its hint; a
// panel or tool bar its component's name.  Empty: nothing to add.
QString AccessibleNameOf(const TControl* control) {
  if (!control->Caption().empty()) return QString();
  if (const TLabel* label = NamingLabel(control)) return ToQt(ShownCaption(label->Caption()));
  if (auto* group = dynamic_cast<const TGroupBox*>(control->Parent()); group != nullptr && !group->Caption().empty()) {
    return ToQt(ShownCaption(group->Caption()));
  }
  if (!control->Hint().empty()) return ToQt(control->Hint());
  if (dynamic_cast<const TPanel*>(control) != nullptr || dynamic_cast<const TToolBar*>(control) != nullptr) {
    return ToQt(control->Name());
  }
  return QString();
}

std::string MultiLineToCore(const QString& text) {
  std::string s = FromQt(text).value_or("");
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\r\n";
    else if (c != '\r') out += c;
  }
  return out;
}

QString MultiLineToQt(const std::string& text) {
  std::string s;
  for (char c : text) {
    if (c != '\r') s += c;
  }
  return ToQt(s);
}

// A memo's positions: the core counts a line break as two characters
// ("\r\n"), the widget as one.
int MultiLinePosToQt(const std::string& text, int pos) {
  int q = 0;
  for (int i = 0; i < pos && i < static_cast<int>(text.size()); ++i)
    if (text[static_cast<size_t>(i)] != '\r') ++q;
  return q;
}

int MultiLinePosToCore(const std::string& text, int pos) {
  int i = 0;
  for (int q = 0; i < static_cast<int>(text.size()) && q < pos; ++i)
    if (text[static_cast<size_t>(i)] != '\r') ++q;
  return i;
}

// A widget's rectangle, written only when it moved or changed size.
void PlaceWidget(QWidget* w, const QRect& r) {
  if (w->geometry() != r) w->setGeometry(r);
}

// A widget's palette colour, written only when it differs.
void PaintRole(QWidget* w, QPalette::ColorRole role, const QColor& color) {
  if (w->palette().color(role) == color) return;
  QPalette palette = w->palette();
  palette.setColor(role, color);
  w->setPalette(palette);
}

// Writes `items` into a Qt list of texts when they differ.
QStringList ToQtList(const TStrings& items) {
  QStringList list;
  for (int i = 0; i < items.Count(); ++i) list << ToQt(items[i]);
  return list;
}

class TPeerFilter : public QObject {
 public:
  explicit TPeerFilter(TPeer* peer) : peer_(peer) {}
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TPeer* peer_;
};

// ---- menus -------------------------------------------------------------------------

void FillMenu(QMenu* menu, TMenuItem* parent);

// The radio items of one menu by their group index: each group is
// exclusive, so it shows as radio marks with one chosen.
using TRadioGroups = std::map<int, QActionGroup*>;

void AddMenuItem(QMenu* menu, TMenuItem* item, TRadioGroups& radios) {
  if (!item->Visible) return;
  if (item->IsLine()) {
    menu->addSeparator();
    return;
  }
  QString text = CaptionOf(item->Caption());
  // The shortcut is shown; the key itself goes through the core's dispatch.
  if (item->ShortCut != 0) text += "\t" + ToQt(ShortCutToText(item->ShortCut));
  if (item->Count() > 0) {
    QMenu* sub = menu->addMenu(text);
    sub->setEnabled(item->Enabled);
    FillMenu(sub, item);
    return;
  }
  QAction* action = menu->addAction(text);
  action->setEnabled(item->Enabled);
  action->setCheckable(item->Checked() || item->RadioItem || item->AutoCheck);
  action->setChecked(item->Checked());
  if (item->RadioItem) {
    QActionGroup*& group = radios[item->GroupIndex];
    if (group == nullptr) group = new QActionGroup(menu);
    group->addAction(action);
  }
  if (TMenu* owner = item->GetParentMenu(); owner != nullptr && owner->Images != nullptr) {
    action->setIcon(IconOf(owner->Images, item->ImageIndex));
  }
  TComponentRef<TMenuItem>* ref = new TComponentRef<TMenuItem>(item);
  QObject::connect(action, &QObject::destroyed, [ref] { delete ref; });
  QObject::connect(action, &QAction::triggered, [ref] {
    if (TMenuItem* i = ref->Get()) Run(i, [i] { i->Click(); });
  });
}

void FillMenu(QMenu* menu, TMenuItem* parent) {
  TRadioGroups radios;
  for (int i = 0; i < parent->Count(); ++i) AddMenuItem(menu, parent->Items(i), radios);
}

// Shows a pop-up menu at a global position; its items are built after
// OnPopup, which fills dynamic items.
void ShowPopup(TPopupMenu* popup, TComponent* from, const QPoint& at) {
  TComponentRef<TPopupMenu> ref(popup);
  Run(popup, [popup, from] {
    popup->PopupComponent = from;
    popup->Popup();
  });
  if (ref.Get() == nullptr) return;
  QMenu menu;
  FillMenu(&menu, popup->Items());
  if (!menu.isEmpty()) menu.exec(at);
}

// ---- the peer of one control --------------------------------------------------------

class TPeer : public TControlPeer {
 public:
  TPeer(TControl* control, QWidget* widget) : control_(control), widget_(widget), filter_(new TPeerFilter(this)) {
    widget->setObjectName(QString::fromStdString(control->Name()));
    Watch(widget);
  }
  ~TPeer() override {
    Quiet quiet;
    if (marked_) std::replace(g_marked.begin(), g_marked.end(), this, static_cast<TPeer*>(nullptr));
    delete filter_;
    delete widget_.data();
  }

  void PropertyChanged(const char* property) override {
    if (std::string(property) == "Invalidate") {
      if (widget_) widget_->update();
      return;
    }
    Sync();
  }
  void MarkChanged() override {
    if (marked_) return;
    marked_ = true;
    g_marked.push_back(this);
  }
  // The marked sync: controls added or moved here since get their widgets,
  // then this widget is written.  A hidden window's controls wait: the whole
  // window is written when it shows.
  void SyncMarked() {
    marked_ = false;
    TForm* form = control_->ParentForm();
    if (!widget_ || form == nullptr || !form->Visible() || PeerOf(form) == nullptr) return;
    AttachChildren();
    Sync();
    if (form == control_) SyncFocus(*form);
  }
  int SyncCount() const { return syncs_; }

  QWidget* Widget() const { return widget_; }
  // Where the widgets of child controls go.
  virtual QWidget* ChildParent() const { return widget_; }

  // Writes the core state to the widget.
  void Sync() {
    if (!widget_) return;
    Quiet quiet;
    ++syncs_;
    ++g_syncTotal;
    SyncCommon();
    SyncKind();
  }

  virtual bool HandleEvent(QObject* watched, QEvent* event);

 protected:
  void Watch(QWidget* w) { w->installEventFilter(filter_); }
  virtual void SyncKind() {}
  virtual void SyncCommon();
  virtual bool ShownEnabled() const { return control_->Enabled(); }
  // Editors take typed characters themselves (TypeKey); other widgets let
  // Qt act on keys the core left alone (space on a button).
  virtual bool TakesTyping() const { return false; }
  bool HandleKey(QKeyEvent* e, bool press);
  // A press, release or move over the widget (or one of its own): the
  // control's pointer event at the point in the control's coordinates.  A
  // double-click's press is a press with ssDouble.  Moves reach the core
  // only when a handler listens: the core itself does nothing with them.
  void Pointer(QMouseEvent* e);

  TControl* control_;
  QPointer<QWidget> widget_;
  TPeerFilter* filter_;

 private:
  void AttachChildren();
  bool marked_ = false;
  int syncs_ = 0;
  std::optional<TFont> font_;  // as last written
};

TPeer* PeerOf(const TControl* control) { return control != nullptr ? dynamic_cast<TPeer*>(control->Peer.get()) : nullptr; }

bool TPeerFilter::eventFilter(QObject* watched, QEvent* event) {
  if (g_quiet > 0 || Application == nullptr) return false;
  return peer_->HandleEvent(watched, event);
}

void TPeer::SyncCommon() {
  if (dynamic_cast<TForm*>(control_) == nullptr && dynamic_cast<TTabSheet*>(control_) == nullptr) {
    const QRect bounds(control_->Left(), control_->Top(), std::max(0, control_->Width()),
                       std::max(0, control_->Height()));
    if (widget_->geometry() != bounds) widget_->setGeometry(bounds);
    if (widget_->isHidden() == control_->Visible()) widget_->setVisible(control_->Visible());
  }
  const bool enabled = ShownEnabled();
  if (widget_->testAttribute(Qt::WA_ForceDisabled) == enabled) widget_->setEnabled(enabled);
  const QString tip = control_->ShowHint || !control_->Hint().empty() ? ToQt(control_->Hint()) : QString();
  if (widget_->toolTip() != tip) widget_->setToolTip(tip);
  // Controls without a caption of their own (editors, lists, grids, image
  // buttons) are named for a screen reader after their label, never after
  // their value; those with one read it themselves.  An editable combo's
  // line is named too, since a reader reads it on its own.
  if (const QString name = AccessibleNameOf(control_); !name.isEmpty()) {
    if (widget_->accessibleName() != name) widget_->setAccessibleName(name);
    if (auto* box = qobject_cast<QComboBox*>(widget_.data()); box != nullptr && box->lineEdit() != nullptr) {
      if (box->lineEdit()->accessibleName() != name) box->lineEdit()->setAccessibleName(name);
    }
  }
  if (!font_ || !(*font_ == control_->Font())) {
    font_ = control_->Font();
    const QFont font = ToQFont(*font_);
    if (widget_->font() != font) widget_->setFont(font);
  }
  const TColor fontColor = control_->Font().Color;
  QPalette palette = widget_->palette();
  const QColor text = ToQColor(fontColor);
  if (palette.color(QPalette::Active, QPalette::WindowText) != text ||
      palette.color(QPalette::Active, QPalette::Text) != text) {
    // Enabled only: a disabled control keeps the style's grey text.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      palette.setColor(group, QPalette::WindowText, text);
      palette.setColor(group, QPalette::Text, text);
      palette.setColor(group, QPalette::ButtonText, text);
    }
    widget_->setPalette(palette);
  }
}

bool TPeer::HandleKey(QKeyEvent* e, bool press) {
  auto* self = dynamic_cast<TWindowedControl*>(control_);
  TForm* form = control_->ParentForm();
  if (self == nullptr || form == nullptr) return false;
  const TShiftState shift = ShiftOf(e->modifiers());
  const TKey key = KeyOf(e->key(), e->text());
  QPointer<QWidget> alive(widget_);
  if (!press) {
    if (e->isAutoRepeat() || key == 0) return false;
    TKey up = key;
    Run(self, [&] { form->DispatchKeyUp(up, shift); });
    return alive.isNull() || up == 0;
  }
  // What the key types, in Windows-1252; a character the code page lacks is
  // refused here, so an editor never holds a changed text.
  char typed = 0;
  const QString text = e->text();
  const bool printable = !text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F &&
                         (shift & (ssCtrl | ssAlt)) == 0;
  if (printable) {
    const std::optional<std::string> w = FromQt(text);
    if (!w || w->size() != 1) {
      if (TakesTyping()) QApplication::beep();
      if (Application != nullptr) Application->LogEvent("refused a character outside Windows-1252");
      return true;
    }
    typed = (*w)[0];
  } else if (key == VK_RETURN) {
    typed = '\r';
  } else if (key == VK_ESCAPE) {
    typed = '\x1b';
  } else if (key == VK_BACK) {
    typed = '\b';
  }
  TKey down = key;
  if (key != 0) Run(self, [&] { form->DispatchKeyDown(down, shift); });
  if (alive.isNull()) return true;
  if (key != 0 && down == 0) return true;  // the core took it (Tab, Enter, Escape, a shortcut)
  if (typed != 0 && (shift & (ssCtrl | ssAlt)) == 0 && form->ActiveControl() == self) {
    char c = typed;
    Run(self, [&] { form->DispatchKeyPress(c); });
    if (alive.isNull()) return true;
    if (TakesTyping()) return true;
    return c == 0;
  }
  // Keys that only move or edit (arrows, Delete, Ctrl+V) are the widget's;
  // what they change comes back through its change signal.
  return key == VK_TAB;
}

namespace {

TMouseButton ButtonOf(Qt::MouseButton b) {
  return b == Qt::RightButton ? TMouseButton::mbRight : b == Qt::MiddleButton ? TMouseButton::mbMiddle : TMouseButton::mbLeft;
}

}  // namespace

void TPeer::Pointer(QMouseEvent* e) {
  if (!widget_ || !control_->IsEnabledInTree()) return;
  const QPoint at = widget_->mapFromGlobal(e->globalPosition().toPoint());
  TShiftState shift = ShiftOf(e->modifiers());
  if (e->buttons() & Qt::LeftButton) shift |= ssLeft;
  if (e->buttons() & Qt::RightButton) shift |= ssRight;
  TControl* c = control_;
  const TMouseButton button = ButtonOf(e->button());
  const int x = at.x(), y = at.y();
  switch (e->type()) {
    case QEvent::MouseButtonPress: Run(c, [=] { c->MouseDown(button, shift, x, y); }); break;
    case QEvent::MouseButtonDblClick: Run(c, [=] { c->MouseDown(button, shift | ssDouble, x, y); }); break;
    case QEvent::MouseButtonRelease: Run(c, [=] { c->MouseUp(button, shift, x, y); }); break;
    case QEvent::MouseMove:
      // A splitter follows the pointer itself.
      if (c->OnMouseMove || dynamic_cast<TSplitter*>(c) != nullptr) Run(c, [=] { c->MouseMove(shift, x, y); });
      break;
    default: break;
  }
}

bool TPeer::HandleEvent(QObject* watched, QEvent* event) {
  (void)watched;
  switch (event->type()) {
    case QEvent::KeyPress:
      g_keyboardInput = true;
      g_keyReleaseTaken = nullptr;
      return HandleKey(static_cast<QKeyEvent*>(event), true);
    case QEvent::KeyRelease:
      // A release the widget leaves goes on to its parents' widgets (and a
      // combo's line to the combo): the core hears it once.
      if (event == g_keyReleaseTaken) return false;
      g_keyReleaseTaken = event;
      return HandleKey(static_cast<QKeyEvent*>(event), false);
    case QEvent::ShortcutOverride: {
      // An access key that a control of the form answers comes on as a key
      // press, so the core's dispatch takes it (not a widget's mnemonic).
      auto* k = static_cast<QKeyEvent*>(event);
      TForm* form = control_->ParentForm();
      if (form != nullptr && ShiftOf(k->modifiers()) == ssAlt &&
          form->AccessKeyTarget(KeyOf(k->key(), k->text())) != nullptr) {
        event->accept();
        return true;
      }
      return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      g_keyboardInput = false;
      Pointer(static_cast<QMouseEvent*>(event));
      return false;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: Pointer(static_cast<QMouseEvent*>(event)); return false;
    case QEvent::FocusIn: {
      auto* self = dynamic_cast<TWindowedControl*>(control_);
      TForm* form = control_->ParentForm();
      if (self != nullptr && form != nullptr && !HasWindowFocus(self) && self->CanFocus()) {
        Run(self, [&] { form->SetActiveControl(self); });
      }
      return false;
    }
    case QEvent::ContextMenu: {
      if (TPopupMenu* popup = control_->PopupMenu()) {
        ShowPopup(popup, control_, static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
      }
      return false;
    }
    default: return false;
  }
}

// Labels, images, panels, the status bar: a click is the control's OnClick.
// Qt's double-click is press, release, double-click, release; the core's is
// one Click and one DblClick, so the last release clicks no more.
class TClickablePeer : public TPeer {
 public:
  using TPeer::TPeer;
  bool HandleEvent(QObject* watched, QEvent* event) override {
    const bool mouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
                       event->type() == QEvent::MouseButtonDblClick;
    if (!mouse || !control_->IsEnabledInTree()) return TPeer::HandleEvent(watched, event);
    auto* e = static_cast<QMouseEvent*>(event);
    QPointer<QWidget> alive(widget_);
    TControl* c = control_;
    if (event->type() == QEvent::MouseButtonRelease && e->button() == Qt::LeftButton) {
      if (!afterDouble_) Run(c, [c] { c->Click(); });
      afterDouble_ = false;
    }
    if (alive.isNull()) return true;
    Pointer(e);
    if (alive.isNull()) return true;
    if (event->type() == QEvent::MouseButtonDblClick && e->button() == Qt::LeftButton) {
      afterDouble_ = true;
      Run(c, [c] { c->DblClick(); });
    }
    // Consumed, so the click does not reach the panel beneath as well.
    return true;
  }

 private:
  bool afterDouble_ = false;
};

// ---- forms -------------------------------------------------------------------------

// A form's window and its client area: kinds of their own, so a screen
// reader gets a window (a dialog for a dialog's border) and a pane, never
// an unnamed filler.
class TFormWindow : public QWidget {
 public:
  TFormWindow(TForm* form, QWidget* parent) : QWidget(parent), form_(form) {}
  QAccessible::Role Role() const {
    if (!form_->IsTopLevel()) return QAccessible::Pane;
    return form_->BorderStyle() == TBorderStyle::bsDialog ? QAccessible::Dialog : QAccessible::Window;
  }

 private:
  TForm* form_;
};
class TClientArea : public QWidget {
 public:
  using QWidget::QWidget;
};

class TFormPeer : public TPeer {
 public:
  TFormPeer(TForm* form, QWidget* parent)
      : TPeer(form, new TFormWindow(form, parent)), form_(form), client_(new TClientArea(widget_)) {
    Watch(client_);
    client_->setAutoFillBackground(true);
    if (parent == nullptr) widget_->setAttribute(Qt::WA_DeleteOnClose, false);
  }
  QWidget* ChildParent() const override { return client_; }

  bool HandleEvent(QObject* watched, QEvent* event) override {
    if (watched == widget_ && event->type() == QEvent::Close) {
      // The close box asks the core; the core decides and hides the window.
      event->ignore();
      TForm* f = form_;
      Run(f, [f] { f->Close(); });
      return true;
    }
    if (watched == widget_ && event->type() == QEvent::Move && form_->IsTopLevel() && g_quiet == 0 &&
        widget_->isVisible()) {
      // The user (or the window manager) moved the window: the core takes
      // its place, so that a later change does not move it back.
      const QPoint at = widget_->pos();
      if (at != QPoint(form_->Left(), form_->Top())) {
        TForm* f = form_;
        Run(f, [f, at] { f->SetBounds(at.x(), at.y(), f->Width(), f->Height()); });
      }
      return false;
    }
    if (watched == widget_ && event->type() == QEvent::Resize && form_->IsTopLevel() && g_quiet == 0) {
      const QSize size = client_->size();
      const QSize want = static_cast<QResizeEvent*>(event)->size() - QSize(0, MenuHeight());
      if (want != size && want.isValid()) {
        TForm* f = form_;
        Run(f, [f, want] {
          f->SetClientWidth(want.width());
          f->SetClientHeight(want.height());
        });
      }
      return false;
    }
    if (watched == widget_ && form_->IsTopLevel() &&
        (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)) {
      // The user brought another window forward: the core's window order
      // and activation follow (the screen's active form, "last active").
      // A window the core just showed is its active one already.
      TForm* f = form_;
      const bool active = event->type() == QEvent::WindowActivate;
      if (active && Screen.ActiveForm() == f) return false;
      Run(f, [f, active] {
        if (active) {
          f->BringToFront();
          if (f->OnActivate) f->OnActivate(f);
        } else if (f->OnDeactivate) {
          f->OnDeactivate(f);
        }
      });
      return false;
    }
    if (watched == widget_ && event->type() == QEvent::WindowStateChange && g_quiet == 0) {
      const Qt::WindowStates s = widget_->windowState();
      const TWindowState state = s & Qt::WindowMinimized   ? TWindowState::wsMinimized
                                 : s & Qt::WindowMaximized ? TWindowState::wsMaximized
                                                           : TWindowState::wsNormal;
      TForm* f = form_;
      if (state != f->WindowState()) Run(f, [f, state] { f->SetWindowState(state); });
      return false;
    }
    return TPeer::HandleEvent(watched, event);
  }

  void SyncKind() override {
    const QString title = ToQt(form_->Caption());
    if (widget_->windowTitle() != title) widget_->setWindowTitle(title);
    SyncMenu();
    const int menu = MenuHeight();
    const TRect client = form_->ClientRect();
    if (form_->IsTopLevel()) {
      SyncFlags();
      if (widget_->pos() != QPoint(form_->Left(), form_->Top())) widget_->move(form_->Left(), form_->Top());
      const QSize size(client.Width(), client.Height() + menu);
      if (widget_->size() != size) widget_->resize(size);
      // A dialog's border is fixed: neither a drag nor the window manager's
      // maximise may leave its content in a corner of a larger window.
      const TBorderStyle border = form_->BorderStyle();
      const bool fixed = border == TBorderStyle::bsDialog || border == TBorderStyle::bsSingle ||
                         border == TBorderStyle::bsToolWindow;
      // A sizeable window keeps the core's size limits, less its frame.
      const TSizeConstraints& limits = form_->Constraints();
      const int frameWidth = std::max(0, form_->Width() - size.width());
      const int frameHeight = std::max(0, form_->Height() - size.height());
      const auto limit = [](int value, int frame, int none) { return value > 0 ? std::max(0, value - frame) : none; };
      const QSize minimum =
          fixed ? size : QSize(limit(limits.MinWidth, frameWidth, 0), limit(limits.MinHeight, frameHeight, 0));
      const QSize maximum = fixed ? size
                                  : QSize(limit(limits.MaxWidth, frameWidth, QWIDGETSIZE_MAX),
                                          limit(limits.MaxHeight, frameHeight, QWIDGETSIZE_MAX));
      if (widget_->minimumSize() != minimum) widget_->setMinimumSize(minimum);
      if (widget_->maximumSize() != maximum) widget_->setMaximumSize(maximum);
      SyncWindowState();
    } else {
      PlaceWidget(widget_, QRect(form_->Left(), form_->Top(), form_->Width(), form_->Height()));
      if (widget_->isHidden() == form_->Visible()) widget_->setVisible(form_->Visible());
    }
    if (menuBar_ != nullptr) PlaceWidget(menuBar_, QRect(0, 0, client.Width(), menu));
    PlaceWidget(client_, QRect(0, menu, client.Width(), client.Height()));
    PaintRole(client_, QPalette::Window, ToQColor(form_->Color()));
  }

  int MenuHeight() const { return menuBar_ != nullptr ? menuBar_->sizeHint().height() : 0; }

 private:
  void SyncFlags() {
    Qt::WindowFlags flags = Qt::Window;
    switch (form_->BorderStyle()) {
      case TBorderStyle::bsNone: flags |= Qt::FramelessWindowHint; break;
      case TBorderStyle::bsDialog: flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint; break;
      case TBorderStyle::bsToolWindow:
      case TBorderStyle::bsSizeToolWin: flags = Qt::Tool; break;
      default: break;
    }
    if (!form_->TitleButtons && form_->BorderStyle() != TBorderStyle::bsNone) {
      flags = (flags & Qt::WindowType_Mask) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    }
    if (form_->FormStyle() == TFormStyle::fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
    // Against what was set last: Qt adds hints of its own to the flags.
    if (!flagsSet_ || flags != flags_) {
      flags_ = flags;
      flagsSet_ = true;
      const bool shown = widget_->isVisible();
      widget_->setWindowFlags(flags);
      if (shown) widget_->show();
    }
  }

  void SyncWindowState() {
    if (!widget_->isVisible()) return;
    const Qt::WindowStates now = widget_->windowState();
    switch (form_->WindowState()) {
      case TWindowState::wsMinimized:
        if (!(now & Qt::WindowMinimized)) widget_->showMinimized();
        break;
      case TWindowState::wsMaximized:
        if (!(now & Qt::WindowMaximized)) widget_->showMaximized();
        break;
      case TWindowState::wsNormal:
        if (now & (Qt::WindowMinimized | Qt::WindowMaximized)) widget_->showNormal();
        break;
    }
  }

  // The main menu's top items; each drop-down is built when it opens, so
  // dynamic items and enabled states are current.
  void SyncMenu() {
    TMainMenu* menu = form_->Menu;
    if (menu == nullptr) {
      delete menuBar_.data();
      return;
    }
    if (menuBar_ == nullptr) menuBar_ = new QMenuBar(widget_);
    std::vector<std::string> captions;
    for (int i = 0; i < menu->Items()->Count(); ++i) {
      TMenuItem* item = menu->Items()->Items(i);
      if (item->Visible) captions.push_back(item->Caption());
    }
    if (captions == menuCaptions_) return;
    menuCaptions_ = captions;
    menuBar_->clear();
    TComponentRef<TMainMenu>* ref = new TComponentRef<TMainMenu>(menu);
    QObject::connect(menuBar_, &QObject::destroyed, [ref] { delete ref; });
    for (int i = 0; i < menu->Items()->Count(); ++i) {
      TMenuItem* item = menu->Items()->Items(i);
      if (!item->Visible) continue;
      QMenu* drop = menuBar_->addMenu(CaptionOf(item->Caption()));
      const int index = i;
      QObject::connect(drop, &QMenu::aboutToShow, [drop, ref, index] {
        drop->clear();
        TMainMenu* m = ref->Get();
        if (m == nullptr || index >= m->Items()->Count()) return;
        FillMenu(drop, m->Items()->Items(index));
      });
    }
    menuBar_->show();
  }

  TForm* form_;
  QWidget* client_;
  QPointer<QMenuBar> menuBar_;
  Qt::WindowFlags flags_;
  bool flagsSet_ = false;
  std::vector<std::string> menuCaptions_;
};

// ---- static controls and containers -------------------------------------------------

// Labels draw their caption through QtCanvas, so the text fits exactly the
// width the core measured for it (auto-size, word wrap).
class TLabelWidget : public QWidget {
 public:
  explicit TLabelWidget(TLabel* label) : label_(label) {}
  const TLabel* Label() const { return label_; }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (!label_->Transparent) painter.fillRect(rect(), ToQColor(label_->Color()));
    QtCanvas canvas(painter);
    canvas.Font = label_->Font();
    if (!isEnabled()) canvas.Font.Color = clGray;
    const std::string shown = ShownCaption(label_->Caption());
    const int lineHeight = canvas.TextHeight(shown);
    std::vector<std::string> lines;
    if (label_->WordWrap) {
      std::string line, word;
      auto flush = [&] {
        if (!line.empty()) lines.push_back(line);
        line.clear();
      };
      for (size_t i = 0; i <= shown.size(); ++i) {
        const char ch = i < shown.size() ? shown[i] : ' ';
        if (ch == '\n' || ch == '\r') {
          line += word;
          word.clear();
          flush();
          continue;
        }
        if (ch != ' ') {
          word += ch;
          continue;
        }
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && canvas.TextWidth(candidate) > width()) {
          flush();
          line = word;
        } else {
          line = candidate;
        }
        word.clear();
      }
      flush();
    } else {
      lines.push_back(shown);
    }
    const TRect box{0, 0, width(), height()};
    for (size_t i = 0; i < lines.size(); ++i) {
      const int w = canvas.TextWidth(lines[i]);
      const int x = label_->Alignment == TAlignment::taCenter         ? (width() - w) / 2
                    : label_->Alignment == TAlignment::taRightJustify ? width() - w
                                                                      : 0;
      canvas.TextRect(box, x, static_cast<int>(i) * lineHeight, lines[i]);
    }
  }

 private:
  TLabel* label_;
};

// A label paints its caption itself: a screen reader gets it as static
// text through this interface (a plain widget would be an empty filler).
class TLabelAccessible : public QAccessibleWidget {
 public:
  TLabelAccessible(TLabelWidget* widget) : QAccessibleWidget(widget, QAccessible::StaticText), widget_(widget) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return ToQt(ShownCaption(widget_->Label()->Caption()));
    return QAccessibleWidget::text(t);
  }

 private:
  TLabelWidget* widget_;
};

// Qt's own combo interface names a combo by its text on Linux (its label
// only through a buddy relation, which the program's labels cannot give), so
// a screen reader would hear "Male" for the gender box.  The program's combos
// answer with the name their peer gives them (their label), their text as the
// value, and open their list on the reader's "show menu".
class TComboAccessible : public QAccessibleWidget {
 public:
  explicit TComboAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox), box_(box) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      const QString name = box_->accessibleName();
      return name.isEmpty() ? box_->currentText() : name;
    }
    if (t == QAccessible::Value) return box_->isEditable() ? box_->lineEdit()->text() : box_->currentText();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    s.expanded = box_->view() != nullptr && box_->view()->isVisible();
    s.editable = box_->isEditable();
    return s;
  }
  QStringList actionNames() const override {
    return QStringList{QAccessibleActionInterface::showMenuAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == QAccessibleActionInterface::showMenuAction() ||
        action == QAccessibleActionInterface::pressAction()) {
      if (box_->view() != nullptr && box_->view()->isVisible()) box_->hidePopup();
      else box_->showPopup();
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  QComboBox* box_;
};

QAccessibleInterface* GridAccessible(QObject* object);

QAccessibleInterface* PanelAccessible(QObject* object);

QAccessibleInterface* AccessibleFactory(const QString&, QObject* object) {
  if (auto* label = dynamic_cast<TLabelWidget*>(object)) return new TLabelAccessible(label);
  if (QAccessibleInterface* grid = GridAccessible(object)) return grid;
  if (QAccessibleInterface* panel = PanelAccessible(object)) return panel;
  if (auto* box = qobject_cast<QComboBox*>(object)) return new TComboAccessible(box);
  if (auto* window = dynamic_cast<TFormWindow*>(object)) return new QAccessibleWidget(window, window->Role());
  if (auto* client = dynamic_cast<TClientArea*>(object)) return new QAccessibleWidget(client, QAccessible::Pane);
  return nullptr;
}

class TLabelPeer : public TClickablePeer {
 public:
  explicit TLabelPeer(TLabel* label) : TClickablePeer(label, new TLabelWidget(label)), label_(label) {}
  // Repainted when what it draws changed (the common part moves it).
  void SyncKind() override {
    Shown now{label_->Caption(), label_->Font(), label_->Color(), label_->WordWrap, label_->Transparent,
              label_->Alignment, label_->Enabled()};
    if (now == shown_) return;
    shown_ = std::move(now);
    widget_->update();
  }

 private:
  struct Shown {
    std::string caption;
    TFont font;
    TColor color = clNone;
    bool wordWrap = false, transparent = false;
    TAlignment alignment = TAlignment::taLeftJustify;
    bool enabled = false;
    bool operator==(const Shown&) const = default;
  };
  TLabel* label_;
  Shown shown_;
};

class TImagePeer : public TClickablePeer {
 public:
  explicit TImagePeer(TImage* image) : TClickablePeer(image, new QLabel), image_(image) {}
  void SyncKind() override {
    auto* w = static_cast<QLabel*>(widget_.data());
    bool changed = false;
    if (image_->Picture.Bytes() != shown_) {
      shown_ = image_->Picture.Bytes();
      pixmap_ = PixmapOf(image_->Picture);
      changed = true;
    }
    // Scaled again only when the picture, the size or the way changed.
    const Scaling scaling{w->size(), image_->Stretch, image_->Proportional};
    if (changed || scaling != scaling_) {
      scaling_ = scaling;
      QPixmap p = pixmap_;
      if (!p.isNull() && image_->Stretch) {
        p = p.scaled(w->size(), image_->Proportional ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio,
                     Qt::SmoothTransformation);
      }
      w->setPixmap(p);
    }
    const Qt::Alignment align = image_->Center || image_->Proportional ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop;
    if (w->alignment() != align) w->setAlignment(align);
    if (auto* data = dynamic_cast<TDBImage*>(image_)) SyncDataImage(w, *data);
  }

 private:
  struct Scaling {
    QSize size;
    bool stretch = false, proportional = false;
    bool operator==(const Scaling&) const = default;
  };
  // A bound image's frame colour, and its caption while it has no picture.
  void SyncDataImage(QLabel* w, const TDBImage& data) {
    const TColor border = data.BorderColor;
    const QString sheet = border == clNone ? QString() : QStringLiteral("QLabel { border: 1px solid %1; }").arg(ToQColor(border).name());
    if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
    const QString caption = data.Picture.Empty() ? ToQt(data.EmptyCaption.Get()) : QString();
    if (w->pixmap().isNull() && w->text() != caption) {
      w->setWordWrap(true);
      w->setText(caption);
    }
  }
  TImage* image_;
  std::vector<uint8_t> shown_;
  QPixmap pixmap_;
  Scaling scaling_;
};

// A panel shows its caption in the middle, through QtCanvas like a
// label's (the splash window's progress text is one).
class TPanelFrame : public QFrame {
 public:
  explicit TPanelFrame(TPanel* panel) : panel_(panel) {}
  const TPanel* Panel() const { return panel_; }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QFrame::paintEvent(e);
    const std::string shown = ShownCaption(panel_->Caption());
    if (shown.empty()) return;
    QPainter painter(this);
    QtCanvas canvas(painter);
    canvas.Font = panel_->Font();
    if (!isEnabled()) canvas.Font.Color = clGray;
    const TRect box{0, 0, width(), height()};
    canvas.TextRect(box, (width() - canvas.TextWidth(shown)) / 2, (height() - canvas.TextHeight(shown)) / 2, shown);
  }

 private:
  TPanel* panel_;
};

// A panel is a pane that reads its caption (the splash's progress text).
class TPanelAccessible : public QAccessibleWidget {
 public:
  explicit TPanelAccessible(TPanelFrame* frame) : QAccessibleWidget(frame, QAccessible::Pane), frame_(frame) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return ToQt(ShownCaption(frame_->Panel()->Caption()));
    return QAccessibleWidget::text(t);
  }

 private:
  TPanelFrame* frame_;
};

QAccessibleInterface* PanelAccessible(QObject* object) {
  auto* frame = dynamic_cast<TPanelFrame*>(object);
  return frame != nullptr ? new TPanelAccessible(frame) : nullptr;
}

class TFramePeer : public TClickablePeer {
 public:
  TFramePeer(TControl* control, QFrame* frame) : TClickablePeer(control, frame) {
    frame->setFocusPolicy(Qt::NoFocus);
    frame->setAutoFillBackground(dynamic_cast<TPanel*>(control) != nullptr);
  }
  void SyncKind() override {
    auto* f = static_cast<QFrame*>(widget_.data());
    int style = -1;
    if (auto* panel = dynamic_cast<TPanel*>(control_)) {
      style = panel->BevelWidth > 0 ? QFrame::Panel | QFrame::Raised : QFrame::NoFrame;
      const int lineWidth = std::max(1, panel->BevelWidth.Get());
      if (f->lineWidth() != lineWidth) f->setLineWidth(lineWidth);
      PaintRole(f, QPalette::Window, ToQColor(panel->Color()));
    } else if (dynamic_cast<TBevel*>(control_) != nullptr) {
      style = control_->Height() <= 2  ? QFrame::HLine | QFrame::Sunken
              : control_->Width() <= 2 ? QFrame::VLine | QFrame::Sunken
                                       : QFrame::Box | QFrame::Sunken;
    }
    if (style >= 0 && f->frameStyle() != style) f->setFrameStyle(style);
    if (control_->Caption() != caption_) {
      caption_ = control_->Caption();
      f->update();
    }
  }
  // A tool bar's buttons show its captions setting and images.
  void MarkChanged() override {
    TPeer::MarkChanged();
    if (auto* bar = dynamic_cast<TToolBar*>(control_)) {
      for (int i = 0; i < bar->ControlCount(); ++i) {
        if (TPeer* button = PeerOf(bar->Controls(i))) button->MarkChanged();
      }
    }
  }

 private:
  std::string caption_;  // as last painted
};

class TGroupBoxPeer : public TClickablePeer {
 public:
  explicit TGroupBoxPeer(TWindowedControl* box) : TClickablePeer(box, new QGroupBox) {
    widget_->setFocusPolicy(Qt::NoFocus);
  }
  void SyncKind() override {
    auto* box = static_cast<QGroupBox*>(widget_.data());
    const QString title = CaptionOf(control_->Caption());
    if (box->title() != title) box->setTitle(title);
  }
};

// Painted controls (the chart, later the grid): the core paints through
// QtCanvas; a failing paint is logged, never thrown into Qt.
class TPaintedWidget : public QWidget {
 public:
  explicit TPaintedWidget(TControl* control) : control_(control) {}
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(control_->Color()));
    QtCanvas canvas(painter);
    try {
      control_->Paint(canvas);
    } catch (const std::exception& e) {
      if (Application != nullptr) Application->LogEvent(std::string("paint failed: ") + e.what());
    }
  }

 private:
  TControl* control_;
};

class TPaintedPeer : public TClickablePeer {
 public:
  explicit TPaintedPeer(TControl* control) : TClickablePeer(control, new TPaintedWidget(control)) {}
  void SyncKind() override { widget_->update(); }
};

// ---- the report preview's page ------------------------------------------------------

// The page in a scrolling area with both scroll bars: the core keeps the
// scroll position and range (told the viewport's size), the bars mirror
// them, and moving a bar or turning the wheel scrolls the core.
class TPreviewArea : public QAbstractScrollArea {
 public:
  explicit TPreviewArea(TReportPreviewPage* page) : page_(page) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::NoFocus);
  }
  void UpdateRange() {
    Quiet quiet;
    page_->SetViewSize(viewport()->width(), viewport()->height());
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setRange(0, page_->MaxScrollX());
    h->setPageStep(std::max(1, page_->ViewWidth()));
    h->setSingleStep(TReportPreviewPage::kWheelStep / 3);
    v->setRange(0, page_->MaxScrollY());
    v->setPageStep(std::max(1, page_->ViewHeight()));
    v->setSingleStep(TReportPreviewPage::kWheelStep / 3);
    h->setValue(page_->ScrollX());
    v->setValue(page_->ScrollY());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(viewport());
    QtCanvas canvas(painter);
    try {
      page_->Paint(canvas);
    } catch (const std::exception& e) {
      if (Application != nullptr) Application->LogEvent(std::string("paint failed: ") + e.what());
    }
  }
  void resizeEvent(QResizeEvent* e) override {
    QAbstractScrollArea::resizeEvent(e);
    UpdateRange();
  }
  void scrollContentsBy(int, int) override {
    if (g_quiet == 0) {
      TReportPreviewPage* p = page_;
      const int x = horizontalScrollBar()->value(), y = verticalScrollBar()->value();
      Run(p, [p, x, y] { p->ScrollTo(x, y); });
    }
    viewport()->update();
  }
  void wheelEvent(QWheelEvent* e) override {
    TReportPreviewPage* p = page_;
    const int delta = e->angleDelta().y();
    Run(p, [p, delta] { p->MouseWheel(delta); });
    UpdateRange();
    e->accept();
  }

 private:
  TReportPreviewPage* page_;
};

class TPreviewPeer : public TPeer {
 public:
  explicit TPreviewPeer(TReportPreviewPage* page) : TPeer(page, new TPreviewArea(page)) {
    Watch(static_cast<TPreviewArea*>(widget_.data())->viewport());
  }
  void SyncKind() override {
    auto* area = static_cast<TPreviewArea*>(widget_.data());
    area->UpdateRange();
    area->viewport()->update();
  }
  void PropertyChanged(const char* property) override {
    if (std::string(property) == "Invalidate") {
      if (widget_) SyncKind();
      return;
    }
    TPeer::PropertyChanged(property);
  }
};

// ---- the grid ----------------------------------------------------------------------

// The grid: a scroll area whose viewport the core view paints through
// QtCanvas from the first row the scroll bar shows, so only the visible rows
// are drawn.  Mouse gestures go to the view's entry points (the ones the
// headless driver calls), placed by the view's own hit test: a row, cell
// or card focuses and selects (Ctrl, Shift) at the press, a check box
// toggles, a click on the focused cell opens its editor, a group row or a
// master row's expand button expands, a detail line focuses the detail
// view (a double-click reaches its handler); a header released where it was
// pressed sorts; dragging a header's border resizes its column (the border
// follows the pointer, auto width included), dragging a header moves it
// (onto the group-by box: groups by it), dragging a band's header moves the
// band, dragging a group-by button out of the box ungroups.  Keys go through the
// form's key dispatch like every windowed control's.
class TGridArea : public QAbstractScrollArea {
 public:
  explicit TGridArea(TGrid* grid) : grid_(grid) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setFocusProxy(this);
    viewport()->setMouseTracking(true);
  }
  TRect ViewRect() const { return TRect{0, 0, viewport()->width(), viewport()->height()}; }
  // The scroll bar counts lines: a row, or a line of an expanded master
  // row's details.
  int FirstLine() const { return verticalScrollBar()->value(); }
  void UpdateRange() {
    TGridView* v = grid_->ActiveView();
    // Sideways the core scrolls by pixels: the bar mirrors its position.
    settingRange_ = true;
    grid_->SetViewportWidth(viewport()->width());
    horizontalScrollBar()->setRange(0, v != nullptr ? v->MaxLeftPos(viewport()->width()) : 0);
    horizontalScrollBar()->setPageStep(std::max(1, viewport()->width()));
    horizontalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setValue(v != nullptr ? v->LeftPos() : 0);
    settingRange_ = false;
    verticalScrollBar()->setRange(0, v != nullptr ? v->LastFirstLine(ViewRect()) : 0);
    verticalScrollBar()->setPageStep(v != nullptr ? v->RowsInView(ViewRect()) : 1);
    // When the focus moves, the focused row comes into sight (scrolled
    // away from it, the view stays where it is).
    const int focused = v != nullptr ? v->FocusedRow() : -1;
    if (focused >= 0 && (focused != shownFocus_ || v != shownView_))
      verticalScrollBar()->setValue(v->FirstLineShowing(ViewRect(), FirstLine(), focused));
    shownFocus_ = focused;
    shownView_ = v;
  }
  // After anything that moves cells: the peer places its cell editor.
  std::function<void()> OnLayout;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(viewport());
    QtCanvas canvas(painter);
    try {
      if (TGridView* v = grid_->ActiveView()) v->Paint(canvas, ViewRect(), FirstLine());
    } catch (const std::exception& e) {
      if (Application != nullptr) Application->LogEvent(std::string("paint failed: ") + e.what());
    }
  }
  void resizeEvent(QResizeEvent* e) override {
    QAbstractScrollArea::resizeEvent(e);
    UpdateRange();
    Relayout();
  }
  void scrollContentsBy(int dx, int) override {
    // A drag of the bar or a sideways wheel: the core's position follows.
    if (dx != 0 && !settingRange_ && g_quiet == 0) {
      if (TGridView* v = grid_->ActiveView()) {
        const int pos = horizontalScrollBar()->value();
        Run(grid_, [v, pos] { v->SetLeftPos(pos); });
      }
    }
    viewport()->update();
    Relayout();
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    drag_ = Drag{};
    setFocus();
    // A click focuses the grid in the core as well (Qt's focus-in may not
    // come while the window is not active).
    if (TForm* form = grid_->ParentForm(); form != nullptr && !HasWindowFocus(grid_) && grid_->CanFocus()) {
      TGrid* g = grid_;
      Run(g, [form, g] { form->SetActiveControl(g); });
    }
    TGridView* v = grid_->ActiveView();
    if (v == nullptr) return;
    const QPoint at = e->position().toPoint();
    const TGridView::THit hit = v->HitTest(ViewRect(), FirstLine(), at.x(), at.y());
    const TShiftState shift = ShiftOf(e->modifiers());
    TGrid* g = grid_;
    drag_.start = at;
    drag_.column = hit.column;
    if (hit.area == TGridView::THit::Header && hit.column != nullptr) {
      drag_.kind = hit.border ? Drag::Border : Drag::Header;
      // The border is dragged in unscrolled positions, as the core takes it.
      for (const TGridView::TColumnPlace& p : v->ColumnGeometry(viewport()->width()))
        if (p.column == hit.column) drag_.right = p.left + p.width;
    } else if (hit.area == TGridView::THit::Band && hit.band != nullptr) {
      drag_.kind = Drag::Band;
      drag_.band = hit.band;
    } else if (hit.area == TGridView::THit::GroupByBox && hit.column != nullptr) {
      drag_.kind = Drag::GroupButton;
    } else if (hit.area == TGridView::THit::Row) {
      Run(g, [v, hit, shift] {
        if (v->Row(hit.row).kind == TGridRow::Group || hit.expandButton) v->ToggleExpand(hit.row);
        else v->MouseClickCell(hit.row, hit.column, shift);
      });
    } else if (hit.area == TGridView::THit::Detail && hit.detailIndex >= 0) {
      Run(g, [g, v, hit, shift] {
        g->DetailClick(hit.detail, v->Row(hit.row).record, hit.detailIndex, hit.column, shift);
      });
    }
    Changed();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    TGridView* v = grid_->ActiveView();
    if (v == nullptr) return;
    const QPoint at = e->position().toPoint();
    if ((e->buttons() & Qt::LeftButton) == 0 || drag_.kind == Drag::None) {
      // A header's border shows that it can be dragged.
      const TGridView::THit hit = v->HitTest(ViewRect(), FirstLine(), at.x(), at.y());
      if (hit.border) viewport()->setCursor(Qt::SplitHCursor);
      else viewport()->unsetCursor();
      return;
    }
    if (drag_.kind == Drag::Border) {
      Resize(v, at);
      return;
    }
    if (!drag_.moved && (at - drag_.start).manhattanLength() >= QApplication::startDragDistance()) {
      drag_.moved = true;
      viewport()->setCursor(Qt::DragMoveCursor);
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    const Drag d = drag_;
    drag_ = Drag{};
    viewport()->unsetCursor();
    TGridView* v = grid_->ActiveView();
    if (v == nullptr || d.kind == Drag::None) return;
    const QPoint at = e->position().toPoint();
    const TGridView::THit hit = v->HitTest(ViewRect(), FirstLine(), at.x(), at.y());
    const TShiftState shift = ShiftOf(e->modifiers());
    TGridColumn* column = d.column;
    TGrid* g = grid_;
    using H = TGridView::THit;
    if (d.kind == Drag::Border) {
      Resize(v, at);
    } else if (!d.moved) {
      // A press and release in place: a header (or a grouped column's
      // button) sorts.
      if (d.kind == Drag::Header || d.kind == Drag::GroupButton)
        Run(g, [v, column, shift] { v->ClickHeader(column, shift); });
    } else if (d.kind == Drag::Header || d.kind == Drag::GroupButton) {
      if (hit.area == H::GroupByBox) {
        Run(g, [v, column, hit] { v->GroupByColumn(column, hit.groupPosition); });
      } else if (d.kind == Drag::GroupButton) {
        Run(g, [v, column] { v->GroupByColumn(column, -1); });
      } else if ((hit.area == H::Header || hit.area == H::Band) && hit.column != nullptr && hit.column != column) {
        // Dropped on the right half of a header: after it.
        const TGridView::TColumnPlace p = Place(v, hit.column);
        const bool after = at.x() >= p.left + p.width / 2;
        TGridColumn* target = hit.column;
        Run(g, [v, column, target, after] { v->MoveColumn(column, target, after); });
      }
    } else if (d.kind == Drag::Band && hit.area == H::Band && hit.band != nullptr && hit.band != d.band) {
      // Onto a band further right: after it.
      int from = -1, to = -1;
      for (int b = 0; b < v->BandCount(); ++b) {
        if (v->Bands(b) == d.band) from = b;
        if (v->Bands(b) == hit.band) to = b;
      }
      TGridBand* band = d.band;
      TGridBand* target = hit.band;
      Run(g, [v, band, target, after = to > from] { v->MoveBand(band, target, after); });
    }
    Changed();
  }
  // The wheel over a card's memo row scrolls its text; elsewhere the cards.
  void wheelEvent(QWheelEvent* e) override {
    auto* cards = dynamic_cast<TGridCardView*>(grid_->ActiveView());
    if (cards != nullptr) {
      const QPoint at = e->position().toPoint();
      const TGridView::THit hit = cards->HitTest(ViewRect(), FirstLine(), at.x(), at.y());
      if (hit.area == TGridView::THit::Row && hit.column != nullptr && hit.column->Properties().MemoLines > 0) {
        const int notches = -e->angleDelta().y() / 120;
        bool scrolled = false;
        TGrid* g = grid_;
        Run(g, [&] { scrolled = notches != 0 && cards->MemoWheel(hit.row, hit.column, notches); });
        if (scrolled) {
          viewport()->update();
          e->accept();
          return;
        }
      }
    }
    QAbstractScrollArea::wheelEvent(e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    TGridView* v = grid_->ActiveView();
    if (v == nullptr) return;
    const TGridView::THit hit = v->HitTest(ViewRect(), FirstLine(), e->position().toPoint().x(), e->position().toPoint().y());
    TGrid* g = grid_;
    if (hit.area == TGridView::THit::Row && hit.expandButton) {
      // The second click on an expand button.
      Run(g, [v, hit] { v->ToggleExpand(hit.row); });
    } else if (hit.area == TGridView::THit::Row) {
      Run(g, [v, hit] { v->DoubleClick(hit.row); });
    } else if (hit.area == TGridView::THit::Detail && hit.detailIndex >= 0) {
      Run(g, [g, v, hit] { g->DetailDoubleClick(hit.detail, v->Row(hit.row).record, hit.detailIndex); });
    } else if (hit.area == TGridView::THit::Header && hit.border) {
      // A double-click on a header's border fits the column to its texts.
      Run(g, [v, hit] { v->ApplyBestFit(hit.column); });
    }
    Changed();
  }

 private:
  // A gesture begun by a press on a header, a band or a group-by button.
  struct Drag {
    enum Kind { None, Border, Header, Band, GroupButton } kind = None;
    QPoint start;
    TGridColumn* column = nullptr;
    TGridBand* band = nullptr;
    int right = 0;  // Border: the column's right edge at the press
    bool moved = false;
  };
  // Where a column is shown (auto width may show it wider than its width;
  // scrolled sideways, moved).
  TGridView::TColumnPlace Place(TGridView* v, const TGridColumn* column) const {
    for (const TGridView::TColumnPlace& p : v->ShownColumns(viewport()->width()))
      if (p.column == column) return p;
    return {};
  }
  void Resize(TGridView* v, const QPoint& at) {
    // The border follows the pointer (auto width: through the view's scale).
    TGridColumn* column = drag_.kind == Drag::Border ? drag_.column : nullptr;
    const int right = drag_.right + at.x() - drag_.start.x();
    if (column == nullptr) return;
    TGrid* g = grid_;
    const int viewWidth = viewport()->width();
    Run(g, [v, column, right, viewWidth] { v->DragColumnBorder(column, right, viewWidth); });
    Changed();
  }
  void Changed() {
    UpdateRange();
    viewport()->update();
    Relayout();
  }
  void Relayout() {
    if (OnLayout) OnLayout();
  }

  TGrid* grid_;
  friend class TGridAccessible;
  Drag drag_;
  bool settingRange_ = false;
  // The focused row last brought into sight, and its view.
  int shownFocus_ = -1;
  TGridView* shownView_ = nullptr;
};

// The painted grid for a screen reader: a table named by its label, whose
// description gives its rows and columns and whose value is the focused
// row, column by column.
class TGridAccessible : public QAccessibleWidget {
 public:
  explicit TGridAccessible(TGridArea* area) : QAccessibleWidget(area, QAccessible::Table), area_(area) {}
  QString text(QAccessible::Text t) const override {
    TGrid* grid = area_->grid_;
    TGridView* v = grid->ActiveView();
    switch (t) {
      case QAccessible::Name: {
        const TLabel* label = NamingLabel(grid);
        return ToQt(label != nullptr ? ShownCaption(label->Caption()) : grid->Name());
      }
      case QAccessible::Description: {
        if (v == nullptr) return QString();
        std::string columns;
        for (const TGridColumn* c : v->VisibleColumns()) columns += (columns.empty() ? "" : ", ") + c->Caption;
        return ToQt(std::to_string(v->RowCount()) + " rows, " + std::to_string(v->VisibleColumns().size()) +
                    " columns: " + columns);
      }
      case QAccessible::Value: {
        if (v == nullptr || v->FocusedRow() < 0 || v->FocusedRow() >= v->RowCount()) return QString();
        const TGridRow& row = v->Row(v->FocusedRow());
        if (row.kind != TGridRow::Data) return ToQt(v->Groups().at(static_cast<size_t>(row.group)).text);
        std::string cells;
        for (const TGridColumn* c : v->VisibleColumns())
          cells += (cells.empty() ? "" : "; ") + c->Caption + ": " + v->CellText(row.record, c);
        return ToQt("Row " + std::to_string(v->FocusedRow() + 1) + ": " + cells);
      }
      default: return QAccessibleWidget::text(t);
    }
  }

 private:
  TGridArea* area_;
};

QAccessibleInterface* GridAccessible(QObject* object) {
  auto* area = dynamic_cast<TGridArea*>(object);
  return area != nullptr ? new TGridAccessible(area) : nullptr;
}

// A cell editor's combo fills its list as it drops down, after the
// column's event before the drop-down.
class TGridCombo : public QComboBox {
 public:
  std::function<void()> OnPopup;
  void showPopup() override {
    if (OnPopup) OnPopup();
    QComboBox::showPopup();
  }
};

// The grid's peer places an editor over the focused cell while the core
// view is editing it, as part two's editors look: a line edit (right-aligned
// for money and numbers), an editable combo for the list kinds; check boxes
// have none, they are painted and toggle at a click.  The core keeps the
// edit value: keys in the editor go through the grid's key dispatch, which
// types them at the editor's caret (TypeKey) and takes the editor's text
// back; pastes and deletions come back through SetEditText; Enter, Tab and
// Escape are the view's.  The editor goes when the core ends the edit.
class TGridPeer : public TPeer {
 public:
  explicit TGridPeer(TGrid* grid) : TPeer(grid, new TGridArea(grid)), grid_(grid) {
    Watch(Area()->viewport());
    Area()->OnLayout = [this] { PlaceEditor(); };
  }
  void PropertyChanged(const char* property) override {
    if (std::string(property) == "Invalidate") {
      if (widget_) {
        Area()->UpdateRange();
        Area()->viewport()->update();
        PlaceEditor();
      }
      return;
    }
    TPeer::PropertyChanged(property);
  }
  bool TypeKey(char key) override {
    TGridView* v = grid_->ActiveView();
    if (line_ == nullptr || v == nullptr || g_quiet > 0) return false;
    {
      QSignalBlocker block(line_.data());
      if (key == '\b') line_->backspace();
      else if (static_cast<unsigned char>(key) >= 0x20) line_->insert(ToQt(std::string(1, key)));
      else return true;
    }
    v->SetEditText(FromQt(line_->text()).value_or(v->EditText()));
    return true;
  }
  bool HandleEvent(QObject* watched, QEvent* event) override {
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    const bool fromEditor = line_ != nullptr && watched == line_.data();
    // The scroll area gets the keys (the viewport's own are the same keys),
    // and so does the cell editor's line.
    if (key && watched != widget_.data() && !fromEditor) return false;
    QPointer<QLineEdit> line(line_);
    QPointer<QWidget> editor(editor_);
    const bool taken = TPeer::HandleEvent(watched, event);
    if (event->type() == QEvent::KeyPress && widget_) {
      Area()->UpdateRange();
      Area()->viewport()->update();
      PlaceEditor();
    }
    if (fromEditor && key) {
      // What the core left alone is the editor's (the caret keys, Delete,
      // a combo's drop-down key); nothing goes on to the grid, which would
      // take the key a second time.
      if (!taken && line != nullptr) {
        event->accept();
        static_cast<QObject*>(line.data())->event(event);
        if (!event->isAccepted() && editor != nullptr && editor.data() != line.data())
          static_cast<QObject*>(editor.data())->event(event);
      }
      return true;
    }
    return taken || event->type() == QEvent::KeyPress;
  }

 protected:
  bool TakesTyping() const override { return line_ != nullptr; }

 private:
  TGridArea* Area() const { return static_cast<TGridArea*>(widget_.data()); }

  // Shows, moves or removes the editor to match the core view.
  void PlaceEditor() {
    if (!widget_) return;
    TGridView* v = grid_->ActiveView();
    TGridColumn* column = v != nullptr ? v->FocusedColumn() : nullptr;
    const bool editing = v != nullptr && v->IsEditing() && column != nullptr &&
                         column->Properties().Kind != TGridEditorKind::ekCheckBox;
    if (!editing || column != editorColumn_ || v->FocusedRow() != editorRow_) DropEditor();
    if (!editing) return;
    Quiet quiet;
    if (editor_ == nullptr) MakeEditor(v, column);
    const TRect r = v->CellRect(Area()->ViewRect(), Area()->FirstLine(), v->FocusedRow(), column);
    if (r.Width() <= 0) {
      editor_->hide();
      return;
    }
    editor_->setGeometry(r.Left, r.Top, r.Width(), r.Height());
    if (line_ != nullptr && FromQt(line_->text()).value_or("") != v->EditText()) line_->setText(ToQt(v->EditText()));
    editor_->show();
    // The grid's focus is the editor's while it is up.
    QWidget* focus = QApplication::focusWidget();
    const bool focusHere = focus == Area() || focus == Area()->viewport();
    Area()->setFocusProxy(editor_);
    if (focusHere) editor_->setFocus(Qt::OtherFocusReason);
  }

  void MakeEditor(TGridView* v, TGridColumn* column) {
    const TGridEditorKind kind = column->Properties().Kind;
    QWidget* parent = Area()->viewport();
    if (kind == TGridEditorKind::ekComboBox || kind == TGridEditorKind::ekLookupComboBox ||
        kind == TGridEditorKind::ekImageComboBox) {
      auto* box = new TGridCombo;
      box->setParent(parent);
      box->setEditable(true);
      box->setInsertPolicy(QComboBox::NoInsert);
      box->setFrame(false);
      box->setMaxVisibleItems(std::max(1, column->Properties().DropDownRows));
      TGrid* g = grid_;
      box->OnPopup = [g, v, column, box] {
        std::vector<std::string> items;
        std::vector<std::vector<std::string>> rows;
        std::vector<std::string> captions;
        Run(g, [&] {
          if (column->Properties().Kind == TGridEditorKind::ekLookupComboBox) {
            rows = v->EditorListRows(column);
            captions = TGridView::EditorListCaptions(column);
          } else {
            items = v->EditorListItems(column);
          }
        });
        Quiet quiet;
        QSignalBlocker block(box);
        const QString text = box->currentText();
        if (captions.size() > 1) {
          // Several list fields: a table with a header row as the drop-down;
          // the cell shows and takes the first column.
          auto* model = new QStandardItemModel(static_cast<int>(rows.size()), static_cast<int>(captions.size()), box);
          QStringList header;
          for (const std::string& c : captions) header << ToQt(c);
          model->setHorizontalHeaderLabels(header);
          for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size() && c < captions.size(); ++c)
              model->setItem(static_cast<int>(r), static_cast<int>(c), new QStandardItem(ToQt(rows[r][c])));
          auto* view = qobject_cast<QTreeView*>(box->view());
          if (view == nullptr) {
            view = new QTreeView(box);
            view->setRootIsDecorated(false);
            view->setItemsExpandable(false);
            view->setAllColumnsShowFocus(true);
            view->setSelectionBehavior(QAbstractItemView::SelectRows);
            view->header()->setVisible(true);
            view->header()->setStretchLastSection(true);
            box->setView(view);
          }
          // The combo frees the model it held before (its child).
          box->setModel(model);
          box->setModelColumn(0);
          for (int c = 0; c < static_cast<int>(captions.size()); ++c) view->resizeColumnToContents(c);
        } else {
          for (const std::vector<std::string>& row : rows) items.push_back(row.front());
          box->clear();
          for (const std::string& item : items) box->addItem(ToQt(item));
        }
        box->setEditText(text);
      };
      QObject::connect(box, qOverload<int>(&QComboBox::activated), filter_, [this, g, v, box](int index) {
        if (g_quiet > 0 || index < 0) return;
        const std::string text = FromQt(box->itemText(index)).value_or("");
        Run(g, [v, text] { v->SetEditText(text, true); });
        PlaceEditor();
      });
      editor_ = box;
      line_ = box->lineEdit();
    } else {
      auto* line = new QLineEdit(parent);
      line->setFrame(false);
      if (kind == TGridEditorKind::ekCurrency || kind == TGridEditorKind::ekSpin)
        line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      editor_ = line;
      line_ = line;
    }
    editor_->setObjectName(QString::fromStdString(column->Name() + "Editor"));
    editor_->setFont(ToQFont(grid_->Font()));
    Watch(editor_);
    if (line_.data() != editor_.data()) Watch(line_);
    line_->setText(ToQt(v->EditText()));
    // A paste, a cut, the Delete key: the editor's text, unless it holds a
    // character Windows-1252 cannot, which puts the core's text back.
    QObject::connect(line_.data(), &QLineEdit::textEdited, filter_, [this](const QString& text) {
      if (g_quiet > 0) return;
      TGridView* view = grid_->ActiveView();
      const std::optional<std::string> w = FromQt(text);
      if (view == nullptr) return;
      if (!w) {
        QApplication::beep();
        if (Application != nullptr) Application->LogEvent("refused a text outside Windows-1252");
      } else {
        const std::string value = *w;
        TGrid* g = grid_;
        Run(g, [view, value] { view->SetEditText(value); });
      }
      PlaceEditor();
    });
    editorColumn_ = column;
    editorRow_ = v->FocusedRow();
  }

  void DropEditor() {
    if (editor_ == nullptr) return;
    Quiet quiet;
    const bool focused = editor_->hasFocus() || (line_ != nullptr && line_->hasFocus());
    Area()->setFocusProxy(nullptr);
    editor_->hide();
    editor_->deleteLater();
    editor_ = nullptr;
    line_ = nullptr;
    editorColumn_ = nullptr;
    editorRow_ = -1;
    if (focused) Area()->setFocus(Qt::OtherFocusReason);
  }

  TGrid* grid_;
  QPointer<QWidget> editor_;
  QPointer<QLineEdit> line_;
  TGridColumn* editorColumn_ = nullptr;
  int editorRow_ = -1;
};

// ---- buttons -----------------------------------------------------------------------

// A button that has the keyboard's focus shows a focus rectangle inside
// its edge, as on the desktop the layouts come from: the style's own mark
// is the same outline it gives the default button, so the focus could not
// be told on the default one.
class TButtonWidget : public QPushButton {
 protected:
  void paintEvent(QPaintEvent* e) override {
    QPushButton::paintEvent(e);
    if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange)) return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect().adjusted(4, 4, -4, -4);
    option.backgroundColor = palette().color(QPalette::Button);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
  }
};

class TButtonPeer : public TPeer {
 public:
  explicit TButtonPeer(TButton* button) : TPeer(button, new TButtonWidget), button_(button) {
    auto* w = static_cast<QPushButton*>(widget_.data());
    w->setAutoDefault(false);
    if (auto* drop = dynamic_cast<TDropDownButton*>(button)) {
      // A drop-down button is Qt's button with a menu, which shows the
      // drop-down mark; the click (and the menu's OnPopup) runs as it opens,
      // and the items are the menu's as they are then.
      auto* menu = new QMenu(w);
      w->setMenu(menu);
      QObject::connect(menu, &QMenu::aboutToShow, filter_, [this, drop, menu] {
        menu->clear();
        if (g_quiet > 0) return;
        TComponentRef<TDropDownButton> ref(drop);
        Run(drop, [drop] { drop->TButton::Click(); });
        if (ref.Get() != nullptr && drop->DropDownMenu != nullptr) {
          TPopupMenu* popup = drop->DropDownMenu;
          Run(popup, [popup, drop] {
            popup->PopupComponent = drop;
            popup->Popup();
          });
          FillMenu(menu, popup->Items());
        }
      });
      return;
    }
    QObject::connect(w, &QPushButton::clicked, filter_, [this] {
      if (g_quiet > 0) return;
      TButton* b = button_;
      Run(b, [b] { b->Click(); });
    });
  }
  // Space, Enter or Alt+Down on a drop-down button opens its menu, as a
  // click does (the core's own click would run without it).
  bool HandleEvent(QObject* watched, QEvent* event) override {
    auto* w = static_cast<QPushButton*>(widget_.data());
    if (event->type() == QEvent::KeyPress && w != nullptr && w->menu() != nullptr) {
      auto* k = static_cast<QKeyEvent*>(event);
      const bool opens = k->key() == Qt::Key_Space || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter ||
                         (k->key() == Qt::Key_Down && (k->modifiers() & Qt::AltModifier));
      if (opens && control_->IsEnabledInTree()) {
        w->showMenu();
        return true;
      }
    }
    return TPeer::HandleEvent(watched, event);
  }
  void SyncKind() override {
    auto* w = static_cast<QPushButton*>(widget_.data());
    const QString text = CaptionOf(button_->Caption());
    if (w->text() != text) w->setText(text);
    if (w->isDefault() != button_->Default) w->setDefault(button_->Default);
    icon_.Put(button_->Images, button_->ImageIndex, [w](const QIcon& icon) { w->setIcon(icon); });
  }

 private:
  TButton* button_;
  TShownIcon icon_;
};

class TCheckBoxPeer : public TPeer {
 public:
  explicit TCheckBoxPeer(TCheckBox* box) : TPeer(box, new QCheckBox), box_(box) {
    QObject::connect(static_cast<QCheckBox*>(widget_.data()), &QCheckBox::clicked, filter_, [this] {
      if (g_quiet > 0) return;
      TCheckBox* b = box_;
      Run(b, [b] { b->Click(); });
      Sync();
    });
  }
  void SyncKind() override {
    auto* w = static_cast<QCheckBox*>(widget_.data());
    const QString text = CaptionOf(box_->Caption());
    if (w->text() != text) w->setText(text);
    if (w->isTristate() != box_->AllowGrayed) w->setTristate(box_->AllowGrayed);
    const Qt::CheckState state = box_->State() == TCheckBoxState::cbChecked  ? Qt::Checked
                                 : box_->State() == TCheckBoxState::cbGrayed ? Qt::PartiallyChecked
                                                                             : Qt::Unchecked;
    if (w->checkState() != state) w->setCheckState(state);
  }

 private:
  TCheckBox* box_;
};

// Radio buttons stay auto-exclusive, which makes a screen reader call them
// radio buttons (not check boxes); the core's state is written with the
// exclusion off, since the core may leave every button of a group unchecked.
void WriteRadio(QRadioButton* button, bool checked) {
  if (button->isChecked() == checked) return;
  button->setAutoExclusive(false);
  button->setChecked(checked);
  button->setAutoExclusive(true);
}

class TRadioButtonPeer : public TPeer {
 public:
  explicit TRadioButtonPeer(TRadioButton* radio) : TPeer(radio, new QRadioButton), radio_(radio) {
    auto* w = static_cast<QRadioButton*>(widget_.data());
    QObject::connect(w, &QRadioButton::clicked, filter_, [this] {
      if (g_quiet > 0) return;
      TRadioButton* r = radio_;
      Run(r, [r] { r->Click(); });
      Sync();
    });
  }
  void SyncKind() override {
    auto* w = static_cast<QRadioButton*>(widget_.data());
    const QString text = CaptionOf(radio_->Caption());
    if (w->text() != text) w->setText(text);
    WriteRadio(w, radio_->Checked());
  }

 private:
  TRadioButton* radio_;
};

class TRadioGroupPeer : public TPeer {
 public:
  explicit TRadioGroupPeer(TRadioGroup* group) : TPeer(group, new QGroupBox), group_(group) {}
  void SyncKind() override {
    auto* box = static_cast<QGroupBox*>(widget_.data());
    const QString title = CaptionOf(group_->Caption());
    if (box->title() != title) box->setTitle(title);
    const QStringList items = ToQtList(group_->Items);
    if (items != items_) {
      items_ = items;
      for (QRadioButton* b : buttons_) delete b;
      buttons_.clear();
      for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], box);
        Watch(b);
        QObject::connect(b, &QRadioButton::clicked, filter_, [this, i] {
          if (g_quiet > 0) return;
          TRadioGroup* g = group_;
          Run(g, [g, i] { g->SetItemIndex(i); });
          Sync();
        });
        buttons_.push_back(b);
      }
    }
    bool focusInGroup = false;
    for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) {
      QRadioButton* b = buttons_[static_cast<size_t>(i)];
      const TRect r = group_->ItemRect(i);
      PlaceWidget(b, QRect(r.Left, r.Top, r.Width(), r.Height()));
      WriteRadio(b, i == group_->ItemIndex());
      if (b->isHidden()) b->show();
      focusInGroup = focusInGroup || b->hasFocus();
    }
    // The group's focus is on its chosen item, where the arrow keys (which
    // the core takes) move it along with the choice.
    const int chosen = group_->ItemIndex();
    QWidget* proxy = chosen >= 0 && chosen < static_cast<int>(buttons_.size()) ? buttons_[static_cast<size_t>(chosen)]
                     : buttons_.empty()                                      ? nullptr
                                                                             : buttons_.front();
    if (box->focusProxy() != proxy) box->setFocusProxy(proxy);
    if (focusInGroup && proxy != nullptr && !proxy->hasFocus()) {
      proxy->setFocus(g_keyboardInput ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }
  }

 private:
  TRadioGroup* group_;
  QStringList items_;
  std::vector<QRadioButton*> buttons_;
};

// ---- editors -----------------------------------------------------------------------

// One-line editors: edits, button edits, number, money and date editors
// keep their text in the core; the line edit shows it and types at its caret.
class TLineEditPeer : public TPeer {
 public:
  TLineEditPeer(TCustomEdit* edit, QLineEdit* line, QWidget* outer)
      : TPeer(edit, outer != nullptr ? outer : line), edit_(edit), line_(line) {
    if (outer != nullptr) Watch(line);
    QObject::connect(line, &QLineEdit::textEdited, filter_, [this](const QString& text) {
      if (g_quiet > 0) return;
      TakeWidgetText(text);
    });
    QObject::connect(line, &QObject::destroyed, filter_, [this] { line_ = nullptr; });
    QObject::connect(line, &QLineEdit::selectionChanged, filter_, [this] { TakeWidgetSelection(); });
    QObject::connect(line, &QLineEdit::cursorPositionChanged, filter_, [this](int, int) { TakeWidgetSelection(); });
    if (auto* button = dynamic_cast<TButtonEdit*>(edit)) AddBrowseButton([button] { button->ButtonClick(); });
    if (auto* spin = dynamic_cast<TSpinEdit*>(edit)) AddArrows([spin](int times) { spin->UserStep(times); });
    if (auto* money = dynamic_cast<TCurrencyEdit*>(edit)) AddArrows([money](int times) { money->UserStep(times); });
    if (auto* date = dynamic_cast<TDateEdit*>(edit)) AddCalendar(date);
  }
  ~TLineEditPeer() override { delete calendar_.data(); }

  bool HandleEvent(QObject* watched, QEvent* event) override {
    // Alt+Down and F4 drop the calendar down, as a date editor's do.
    if (date_ != nullptr && event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      if (k->key() == Qt::Key_F4 || (k->key() == Qt::Key_Down && (k->modifiers() & Qt::AltModifier))) {
        ShowCalendar();
        return true;
      }
    }
    return TPeer::HandleEvent(watched, event);
  }

  bool TypeKey(char key) override {
    if (line_ == nullptr || g_quiet > 0) return false;
    {
      QSignalBlocker block(line_);
      if (key == '\b') line_->backspace();
      else if (static_cast<unsigned char>(key) >= 0x20) line_->insert(ToQt(std::string(1, key)));
      else return true;
    }
    edit_->SetText(FromQt(line_->text()).value_or(edit_->Text()));
    TakeWidgetSelection();
    return true;
  }

  void PropertyChanged(const char* property) override {
    if (std::string(property) == "Selection") {
      Quiet quiet;
      WriteSelection();
      return;
    }
    TPeer::PropertyChanged(property);
  }

  void SyncKind() override {
    if (line_ == nullptr) return;
    if (FromQt(line_->text()).value_or("") != edit_->Text()) {
      line_->setText(ToQt(edit_->Text()));
      WriteSelection();
    }
    // Each setter only on a change: some put the caret at the end.
    if (line_->isReadOnly() != edit_->ReadOnly) line_->setReadOnly(edit_->ReadOnly);
    const int maxLength = edit_->MaxLength > 0 ? edit_->MaxLength : 32767;
    if (line_->maxLength() != maxLength) line_->setMaxLength(maxLength);
    const QString placeholder = ToQt(edit_->EmptyText);
    if (line_->placeholderText() != placeholder) line_->setPlaceholderText(placeholder);
    auto* plain = dynamic_cast<TEdit*>(edit_);
    const QLineEdit::EchoMode echo =
        plain != nullptr && plain->PasswordChar != 0 ? QLineEdit::Password : QLineEdit::Normal;
    if (line_->echoMode() != echo) line_->setEchoMode(echo);
    if (dynamic_cast<TCurrencyEdit*>(edit_) != nullptr || dynamic_cast<TSpinEdit*>(edit_) != nullptr) {
      if (line_->alignment() != (Qt::AlignRight | Qt::AlignVCenter)) line_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    PlaceEdgeButtons();
  }

 protected:
  bool TakesTyping() const override { return true; }

  // A paste, a cut, the Delete key: the widget's text, unless it holds a
  // character Windows-1252 cannot, which puts the core's text back.
  void TakeWidgetText(const QString& text) {
    const std::optional<std::string> w = FromQt(text);
    if (!w) {
      QApplication::beep();
      if (Application != nullptr) Application->LogEvent("refused a text outside Windows-1252");
      Sync();
      return;
    }
    TCustomEdit* e = edit_;
    const std::string value = *w;
    Run(e, [e, value] { e->SetText(value); });
    TakeWidgetSelection();
  }

  // The line's selection (or caret) into the core, and back.
  void TakeWidgetSelection() {
    if (line_ == nullptr || g_quiet > 0) return;
    if (line_->hasSelectedText()) edit_->TakeSelection(line_->selectionStart(), line_->selectionLength());
    else edit_->TakeSelection(line_->cursorPosition(), 0);
  }
  void WriteSelection() {
    if (line_ == nullptr) return;
    if (edit_->SelLength() > 0) line_->setSelection(edit_->SelStart(), edit_->SelLength());
    else line_->setCursorPosition(edit_->SelStart());
  }

  void AddBrowseButton(std::function<void()> press) {
    QAction* action =
        line_->addAction(line_->style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    // What a screen reader and the tip call the button.
    action->setText("Browse");
    action->setToolTip("Browse");
    QObject::connect(action, &QAction::triggered, filter_, [this, press] {
      if (g_quiet > 0) return;
      Run(edit_, press);
    });
  }

  // Buttons inside the line at its right end, stacked (a number editor's
  // up and down arrows) or alone (a date editor's drop-down); the text keeps
  // clear of them.
  // `spoken`: what a screen reader calls the button (it shows only an arrow).
  void AddEdgeButton(const char* name, const char* spoken, Qt::ArrowType arrow, bool repeat,
                     std::function<void()> press) {
    auto* b = new QToolButton(line_);
    b->setObjectName(name);
    b->setAccessibleName(QString::fromLatin1(spoken));
    b->setArrowType(arrow);
    b->setAutoRaise(true);
    b->setAutoRepeat(repeat);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::ArrowCursor);
    QObject::connect(b, &QToolButton::clicked, filter_, [press] {
      if (g_quiet == 0) press();
    });
    edgeButtons_.push_back(b);
    line_->setTextMargins(0, 0, kEdgeButtonWidth, 0);
  }

  void PlaceEdgeButtons() {
    if (line_ == nullptr || edgeButtons_.empty()) return;
    const int n = static_cast<int>(edgeButtons_.size());
    const int h = std::max(2, line_->height() - 2) / n;
    for (int i = 0; i < n; ++i)
      edgeButtons_[static_cast<size_t>(i)]->setGeometry(line_->width() - kEdgeButtonWidth - 1, 1 + i * h, kEdgeButtonWidth, h);
  }

  void AddArrows(std::function<void(int)> step) {
    for (auto [name, spoken, arrow, times] : {std::tuple{"stepUp", "Up", Qt::UpArrow, 1},
                                              std::tuple{"stepDown", "Down", Qt::DownArrow, -1}}) {
      AddEdgeButton(name, spoken, arrow, true, [this, step, times = times] { Run(edit_, [step, times] { step(times); }); });
    }
  }

  // A date editor's drop-down button opens a calendar under the line; a
  // click on a day is the user's pick.
  void AddCalendar(TDateEdit* date) {
    date_ = date;
    AddEdgeButton("dropDown", "Open the calendar", Qt::DownArrow, false, [this] { ShowCalendar(); });
  }

  void ShowCalendar() {
    if (date_ == nullptr || line_ == nullptr || !edit_->IsEnabledInTree() || edit_->ReadOnly) return;
    if (calendar_ == nullptr) {
      calendar_ = new QCalendarWidget;
      calendar_->setObjectName(QString::fromStdString(edit_->Name() + "Calendar"));
      calendar_->setWindowFlags(Qt::Popup);
      QObject::connect(calendar_.data(), &QCalendarWidget::clicked, filter_, [this](QDate day) {
        if (g_quiet > 0) return;
        calendar_->hide();
        TDateEdit* d = date_;
        const TDateTime picked = EncodeDate(day.year(), day.month(), day.day());
        Run(d, [d, picked] { d->UserPickDate(picked); });
      });
    }
    int y = 0, m = 0, d = 0;
    if (date_->Date() != 0) DecodeDate(date_->Date(), y, m, d);
    else DecodeDate(Application->Now(), y, m, d);
    if (date_->MaxDate() != 0) {
      int my = 0, mm = 0, md = 0;
      DecodeDate(date_->MaxDate(), my, mm, md);
      calendar_->setMaximumDate(QDate(my, mm, md));
    } else {
      calendar_->setMaximumDate(QDate(7999, 12, 31));
    }
    calendar_->setSelectedDate(QDate(y, m, d));
    calendar_->move(line_->mapToGlobal(QPoint(0, line_->height())));
    calendar_->show();
  }

  static constexpr int kEdgeButtonWidth = 15;
  TCustomEdit* edit_;
  QLineEdit* line_;
  TDateEdit* date_ = nullptr;
  QPointer<QCalendarWidget> calendar_;
  std::vector<QToolButton*> edgeButtons_;
};

class TMemoPeer : public TPeer {
 public:
  explicit TMemoPeer(TMemo* memo)
      : TPeer(memo, dynamic_cast<TRichView*>(memo) != nullptr ? static_cast<QWidget*>(new QTextBrowser) : new QPlainTextEdit), memo_(memo) {
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget_.data())) {
      QObject::connect(plain, &QPlainTextEdit::textChanged, filter_, [this] {
        if (g_quiet > 0) return;
        auto* p = static_cast<QPlainTextEdit*>(widget_.data());
        const std::optional<std::string> w = FromQt(p->toPlainText());
        if (!w) {
          QApplication::beep();
          Sync();
          return;
        }
        TMemo* m = memo_;
        const std::string value = MultiLineToCore(p->toPlainText());
        Run(m, [m, value] { m->SetText(value); });
        TakeWidgetSelection();
      });
      QObject::connect(plain, &QPlainTextEdit::selectionChanged, filter_, [this] { TakeWidgetSelection(); });
      QObject::connect(plain, &QPlainTextEdit::cursorPositionChanged, filter_, [this] { TakeWidgetSelection(); });
      // The pointer's presses and releases land on the viewport.
      Watch(plain->viewport());
    }
  }

  void PropertyChanged(const char* property) override {
    if (std::string(property) == "Selection") {
      Quiet quiet;
      WriteSelection();
      return;
    }
    TPeer::PropertyChanged(property);
  }

  bool TypeKey(char key) override {
    auto* plain = qobject_cast<QPlainTextEdit*>(widget_.data());
    if (plain == nullptr || g_quiet > 0) return false;
    {
      QSignalBlocker block(plain);
      QTextCursor cursor = plain->textCursor();
      if (key == '\b') cursor.deletePreviousChar();
      else if (key == '\r') cursor.insertText("\n");
      else if (static_cast<unsigned char>(key) >= 0x20) cursor.insertText(ToQt(std::string(1, key)));
      plain->setTextCursor(cursor);
    }
    memo_->SetText(MultiLineToCore(plain->toPlainText()));
    TakeWidgetSelection();
    return true;
  }

  void SyncKind() override {
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget_.data())) {
      if (MultiLineToCore(plain->toPlainText()) != memo_->Text()) {
        plain->setPlainText(MultiLineToQt(memo_->Text()));
        WriteSelection();
      }
      if (plain->isReadOnly() != memo_->ReadOnly) plain->setReadOnly(memo_->ReadOnly);
      const auto wrap = memo_->WordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap;
      if (plain->lineWrapMode() != wrap) plain->setLineWrapMode(wrap);
    } else if (auto* browser = qobject_cast<QTextBrowser*>(widget_.data())) {
      // Kept as given: shown as plain text.
      if (browser->toPlainText() != MultiLineToQt(memo_->Text())) browser->setPlainText(MultiLineToQt(memo_->Text()));
    }
  }

 protected:
  bool TakesTyping() const override { return true; }

 private:
  // The widget's selection (or caret) into the core, and back.
  void TakeWidgetSelection() {
    auto* plain = qobject_cast<QPlainTextEdit*>(widget_.data());
    if (plain == nullptr || g_quiet > 0) return;
    const QTextCursor c = plain->textCursor();
    const std::string& text = memo_->Text();
    const int start = MultiLinePosToCore(text, c.selectionStart());
    memo_->TakeSelection(start, MultiLinePosToCore(text, c.selectionEnd()) - start);
  }
  void WriteSelection() {
    auto* plain = qobject_cast<QPlainTextEdit*>(widget_.data());
    if (plain == nullptr) return;
    const std::string& text = memo_->Text();
    QTextCursor c = plain->textCursor();
    c.setPosition(MultiLinePosToQt(text, memo_->SelStart()));
    c.setPosition(MultiLinePosToQt(text, memo_->SelStart() + memo_->SelLength()), QTextCursor::KeepAnchor);
    plain->setTextCursor(c);
  }

  TMemo* memo_;
};

// Combo kinds: an editable combo types into its line edit like an edit; a
// choice from the drop-down is the core's UserSelect.
class TComboPeer : public TLineEditPeer {
 public:
  explicit TComboPeer(TComboBox* combo) : TComboPeer(combo, new QComboBox) {}

  void SyncKind() override {
    auto* box = static_cast<QComboBox*>(widget_.data());
    const bool editable = combo_->Style == TComboBoxStyle::csDropDown;
    if (box->isEditable() != editable) {
      box->setEditable(editable);
      ConnectLine(box);
    }
    auto* lookup = dynamic_cast<TLookupComboBox*>(combo_);
    if (lookup != nullptr && !lookup->ListFieldNames.empty()) {
      SyncColumns(box, lookup);
      TLineEditPeer::SyncKind();
      return;
    }
    QStringList items;
    std::vector<QIcon> icons;
    if (auto* image = dynamic_cast<TImageComboBox*>(combo_)) {
      for (const auto& i : image->ImageItems()) {
        items << ToQt(i.Description);
        icons.push_back(IconOf(image->Images, i.ImageIndex));
      }
    } else {
      items = ToQtList(combo_->Items);
    }
    if (items != items_) {
      items_ = items;
      box->clear();
      // The style's rows are only as high as the type, which cuts the
      // descenders off: each row gets the line's height and a margin.
      const QSize row(0, TextHeight(combo_->Font()) + 4);
      for (int i = 0; i < items.size(); ++i) {
        box->addItem(i < static_cast<int>(icons.size()) ? icons[static_cast<size_t>(i)] : QIcon(), items[i]);
        box->setItemData(i, row, Qt::SizeHintRole);
      }
    }
    const int visibleItems = std::max(1, combo_->DropDownCount.Get());
    if (box->maxVisibleItems() != visibleItems) box->setMaxVisibleItems(visibleItems);
    if (box->currentIndex() != combo_->ItemIndex()) box->setCurrentIndex(combo_->ItemIndex());
    TLineEditPeer::SyncKind();
  }

 private:
  TComboPeer(TComboBox* combo, QComboBox* box) : TLineEditPeer(combo, LineOf(box), box), combo_(combo) {
    QObject::connect(box, qOverload<int>(&QComboBox::activated), filter_, [this](int index) {
      if (g_quiet > 0) return;
      TComboBox* c = combo_;
      Run(c, [c, index] { c->UserSelect(index); });
      Sync();
    });
    if (auto* mru = dynamic_cast<TMRUEdit*>(combo)) {
      if (line_ != nullptr) AddBrowseButton([mru] { mru->ButtonClick(); });
    }
  }
  // A lookup of several columns: a table with a header row as the
  // drop-down; the box shows the lookup's shown column.
  void SyncColumns(QComboBox* box, TLookupComboBox* lookup) {
    QStringList signature = ToQtList(combo_->Items);
    const std::vector<std::string> captions = lookup->ColumnCaptions();
    for (const auto& c : captions) signature << ToQt(c);
    for (const auto& row : lookup->Rows())
      for (const auto& cell : row) signature << ToQt(cell);
    if (signature != items_) {
      items_ = signature;
      auto* model = new QStandardItemModel(static_cast<int>(lookup->Rows().size()),
                                           static_cast<int>(captions.size()), box);
      QStringList header;
      for (const auto& c : captions) header << ToQt(c);
      model->setHorizontalHeaderLabels(header);
      for (size_t r = 0; r < lookup->Rows().size(); ++r) {
        const auto& row = lookup->Rows()[r];
        for (size_t c = 0; c < row.size() && c < captions.size(); ++c)
          model->setItem(static_cast<int>(r), static_cast<int>(c), new QStandardItem(ToQt(row[c])));
      }
      auto* view = new QTreeView(box);
      view->setRootIsDecorated(false);
      view->setItemsExpandable(false);
      view->setAllColumnsShowFocus(true);
      view->setSelectionBehavior(QAbstractItemView::SelectRows);
      view->header()->setVisible(true);
      view->header()->setStretchLastSection(true);
      // The combo frees the model and view it held before.
      box->setModel(model);
      box->setView(view);
      const int shown = lookup->ListFieldIndex >= 0 && lookup->ListFieldIndex < static_cast<int>(captions.size())
                            ? lookup->ListFieldIndex
                            : 0;
      box->setModelColumn(shown);
      for (int c = 0; c < static_cast<int>(captions.size()); ++c) view->resizeColumnToContents(c);
    }
    const int visibleItems = std::max(1, combo_->DropDownCount.Get());
    if (box->maxVisibleItems() != visibleItems) box->setMaxVisibleItems(visibleItems);
    if (box->currentIndex() != combo_->ItemIndex()) box->setCurrentIndex(combo_->ItemIndex());
  }
  // The line edit of an editable combo (made editable here so that its
  // signals can be connected once).
  static QLineEdit* LineOf(QComboBox* box) {
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    return box->lineEdit();
  }
  void ConnectLine(QComboBox* box) {
    if (!box->isEditable()) {
      line_ = nullptr;
      return;
    }
    box->setInsertPolicy(QComboBox::NoInsert);
    line_ = box->lineEdit();
    Watch(line_);
    QObject::connect(line_, &QObject::destroyed, filter_, [this] { line_ = nullptr; });
    QObject::connect(line_, &QLineEdit::textEdited, filter_, [this](const QString& text) {
      if (g_quiet > 0) return;
      TakeWidgetText(text);
    });
  }

  TComboBox* combo_;
  QStringList items_;
};

// The check combo's box: it tells when its list closes.
class TCheckComboWidget : public QComboBox {
 public:
  std::function<void()> onHidePopup;
  void hidePopup() override {
    QComboBox::hidePopup();
    if (onHidePopup) onHidePopup();
  }
};

// A combo of check boxes: the items are checkable; the line shows the
// core's text (or its empty text).  Closing the list runs OnCloseUp.
class TCheckComboPeer : public TPeer {
 public:
  explicit TCheckComboPeer(TCheckComboBox* combo) : TPeer(combo, new TCheckComboWidget), combo_(combo) {
    static_cast<TCheckComboWidget*>(widget_.data())->onHidePopup = [this] {
      if (g_quiet > 0) return;
      TCheckComboBox* c = combo_;
      Run(c, [c] { c->CloseUp(); });
    };
    auto* box = static_cast<QComboBox*>(widget_.data());
    box->setEditable(true);
    box->lineEdit()->setReadOnly(true);
    box->setModel(model_ = new QStandardItemModel(box));
    box->setMaxVisibleItems(combo_->DropDownCount);
    QObject::connect(model_, &QStandardItemModel::itemChanged, filter_, [this](QStandardItem* item) {
      if (g_quiet > 0) return;
      TCheckComboBox* c = combo_;
      const int row = item->row();
      const bool checked = item->checkState() == Qt::Checked;
      Run(c, [c, row, checked] { c->SetChecked(row, checked); });
      Sync();
    });
  }
  void SyncKind() override {
    auto* box = static_cast<QComboBox*>(widget_.data());
    const QStringList items = ToQtList(combo_->Items);
    if (items != items_) {
      items_ = items;
      model_->clear();
      for (const QString& s : items) {
        auto* item = new QStandardItem(s);
        item->setCheckable(true);
        model_->appendRow(item);
      }
    }
    for (int i = 0; i < model_->rowCount(); ++i) {
      const Qt::CheckState state = combo_->Checked(i) ? Qt::Checked : Qt::Unchecked;
      if (model_->item(i)->checkState() != state) model_->item(i)->setCheckState(state);
    }
    const QString text = ToQt(combo_->Text());
    if (box->lineEdit()->text() != text) box->lineEdit()->setText(text);
    const QString placeholder = ToQt(combo_->EmptyText);
    if (box->lineEdit()->placeholderText() != placeholder) box->lineEdit()->setPlaceholderText(placeholder);
  }

 private:
  TCheckComboBox* combo_;
  QStandardItemModel* model_ = nullptr;
  QStringList items_;
};

class TListPeer : public TPeer {
 public:
  explicit TListPeer(TListBox* list) : TPeer(list, new QListWidget), list_(list) {
    auto* w = static_cast<QListWidget*>(widget_.data());
    QObject::connect(w, &QListWidget::currentRowChanged, filter_, [this](int row) {
      if (g_quiet > 0 || list_->MultiSelect) return;
      TListBox* l = list_;
      Run(l, [l, row] { l->SetItemIndex(row); });
    });
    QObject::connect(w, &QListWidget::itemSelectionChanged, filter_, [this] {
      if (g_quiet > 0 || !list_->MultiSelect) return;
      auto* lw = static_cast<QListWidget*>(widget_.data());
      TListBox* l = list_;
      std::vector<bool> selected;
      for (int i = 0; i < lw->count(); ++i) selected.push_back(lw->item(i)->isSelected());
      Run(l, [l, selected] {
        for (size_t i = 0; i < selected.size(); ++i) l->SetSelected(static_cast<int>(i), selected[i]);
      });
    });
    QObject::connect(w, &QListWidget::itemChanged, filter_, [this](QListWidgetItem* item) {
      auto* check = dynamic_cast<TCheckListBox*>(list_);
      if (g_quiet > 0 || check == nullptr) return;
      const int row = static_cast<QListWidget*>(widget_.data())->row(item);
      const bool checked = item->checkState() == Qt::Checked;
      Run(check, [check, row, checked] { check->SetChecked(row, checked); });
    });
    QObject::connect(w, &QListWidget::itemDoubleClicked, filter_, [this](QListWidgetItem*) {
      if (g_quiet > 0) return;
      TListBox* l = list_;
      Run(l, [l] { l->DblClick(); });
    });
  }
  void SyncKind() override {
    auto* w = static_cast<QListWidget*>(widget_.data());
    auto* check = dynamic_cast<TCheckListBox*>(list_);
    const QStringList items = ToQtList(list_->Items);
    if (items != items_) {
      items_ = items;
      w->clear();
      for (const QString& s : items) {
        auto* item = new QListWidgetItem(s, w);
        if (check != nullptr) item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      }
    }
    const auto mode = list_->MultiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    if (w->selectionMode() != mode) w->setSelectionMode(mode);
    for (int i = 0; i < w->count(); ++i) {
      QListWidgetItem* item = w->item(i);
      const Qt::CheckState state = check != nullptr && check->Checked(i) ? Qt::Checked : Qt::Unchecked;
      if (check != nullptr && item->checkState() != state) item->setCheckState(state);
      if (list_->MultiSelect && item->isSelected() != list_->Selected(i)) item->setSelected(list_->Selected(i));
    }
    if (!list_->MultiSelect && w->currentRow() != list_->ItemIndex()) w->setCurrentRow(list_->ItemIndex());
  }

 private:
  TListBox* list_;
  QStringList items_;
};

class TCalendarPeer : public TPeer {
 public:
  explicit TCalendarPeer(TMonthCalendar* calendar) : TPeer(calendar, new QCalendarWidget), calendar_(calendar) {
    QObject::connect(static_cast<QCalendarWidget*>(widget_.data()), &QCalendarWidget::clicked, filter_, [this](QDate d) {
      if (g_quiet > 0) return;
      TMonthCalendar* c = calendar_;
      const TDateTime date = EncodeDate(d.year(), d.month(), d.day());
      Run(c, [c, date] { c->SetDate(date); });
    });
  }
  void SyncKind() override {
    if (calendar_->Date() == 0) return;
    int y, m, d;
    DecodeDate(calendar_->Date(), y, m, d);
    auto* w = static_cast<QCalendarWidget*>(widget_.data());
    if (w->selectedDate() != QDate(y, m, d)) w->setSelectedDate(QDate(y, m, d));
  }

 private:
  TMonthCalendar* calendar_;
};

// ---- containers --------------------------------------------------------------------

// A sheet's caption, image and tab visibility are its page control's tabs.
class TTabSheetPeer : public TPeer {
 public:
  explicit TTabSheetPeer(TTabSheet* sheet) : TPeer(sheet, new QWidget), sheet_(sheet) {
    widget_->setFocusPolicy(Qt::NoFocus);
  }
  void PropertyChanged(const char* property) override {
    TPeer::PropertyChanged(property);
    MarkTabs();
  }
  void MarkChanged() override {
    TPeer::MarkChanged();
    MarkTabs();
  }

 private:
  void MarkTabs() {
    if (TPeer* tabs = PeerOf(sheet_->PageControl())) tabs->MarkChanged();
  }
  TTabSheet* sheet_;
};

class TPageControlPeer : public TPeer {
 public:
  explicit TPageControlPeer(TPageControl* pages) : TPeer(pages, new QTabWidget), pages_(pages) {
    auto* tabs = static_cast<QTabWidget*>(widget_.data());
    tabs->setFocusPolicy(Qt::NoFocus);
    QObject::connect(tabs, &QTabWidget::currentChanged, filter_, [this](int index) {
      if (g_quiet > 0) return;
      TTabSheet* sheet = SheetAt(index);
      if (sheet == nullptr) return;
      TPageControl* p = pages_;
      Run(p, [p, sheet] { p->UserSelect(sheet); });
      // A refused change puts the tab back.
      Sync();
    });
  }

  // Tab sheets are the tab widget's pages, in the core's page order; only
  // sheets whose tab is visible have a tab.
  void SyncKind() override {
    auto* tabs = static_cast<QTabWidget*>(widget_.data());
    std::vector<TTabSheet*> want;
    for (int i = 0; i < pages_->PageCount(); ++i) {
      if (pages_->Pages(i)->TabVisible()) want.push_back(pages_->Pages(i));
    }
    if (want != shown_) {
      while (tabs->count() > 0) tabs->removeTab(0);
      for (TTabSheet* sheet : want) {
        QWidget* page = PeerWidget(sheet);
        if (page != nullptr) tabs->addTab(page, CaptionOf(sheet->Caption()));
      }
      shown_ = want;
      icons_.assign(shown_.size(), TShownIcon());
    }
    // A page taken off the tab widget stays its child: hidden, or it would
    // paint over the shown page.
    for (int i = 0; i < pages_->PageCount(); ++i) {
      if (pages_->Pages(i)->TabVisible()) continue;
      if (QWidget* page = PeerWidget(pages_->Pages(i)); page != nullptr && !page->isHidden()) page->hide();
    }
    // A tab's text or icon makes the tab bar lay itself out and repaint:
    // each only when it differs.
    for (size_t i = 0; i < shown_.size(); ++i) {
      const int index = static_cast<int>(i);
      const QString text = CaptionOf(shown_[i]->Caption());
      if (tabs->tabText(index) != text) tabs->setTabText(index, text);
      icons_[i].Put(pages_->Images, shown_[i]->ImageIndex, [tabs, index](const QIcon& icon) {
        tabs->setTabIcon(index, icon);
      });
    }
    QTabWidget::TabPosition position = QTabWidget::North;
    switch (pages_->TabPosition) {
      case TTabPosition::tpTop: position = QTabWidget::North; break;
      case TTabPosition::tpBottom: position = QTabWidget::South; break;
      case TTabPosition::tpLeft: position = QTabWidget::West; break;
      case TTabPosition::tpRight: position = QTabWidget::East; break;
    }
    if (tabs->tabPosition() != position) tabs->setTabPosition(position);
    if (tabs->tabBar()->isHidden() != pages_->HideTabs) tabs->tabBar()->setVisible(!pages_->HideTabs);
    const auto it = std::find(shown_.begin(), shown_.end(), pages_->ActivePage());
    const int current = static_cast<int>(it - shown_.begin());
    if (it != shown_.end() && tabs->currentIndex() != current) tabs->setCurrentIndex(current);
  }

 private:
  TTabSheet* SheetAt(int index) const {
    return index >= 0 && index < static_cast<int>(shown_.size()) ? shown_[static_cast<size_t>(index)] : nullptr;
  }
  TPageControl* pages_;
  std::vector<TTabSheet*> shown_;
  std::vector<TShownIcon> icons_;
};

// A panel: its text as a label shows it, or, owner-drawn, the bar's draw
// event through QtCanvas in the bar's coordinates.
class TStatusPanelWidget : public QLabel {
 public:
  TStatusPanelWidget(TStatusBar* bar, QWidget* parent) : QLabel(parent), bar_(bar) {}
  int index = 0;

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (index >= bar_->PanelCount() || bar_->Panels(index)->Style != TStatusPanelStyle::psOwnerDraw) {
      QLabel::paintEvent(e);
      return;
    }
    QPainter painter(this);
    const TRect r = bar_->PanelRect(index);
    painter.translate(-r.Left, -r.Top);
    QtCanvas canvas(painter);
    try {
      bar_->DrawPanel(canvas, index);
    } catch (const std::exception& ex) {
      if (Application != nullptr) Application->LogEvent(std::string("paint failed: ") + ex.what());
    }
  }

 private:
  TStatusBar* bar_;
};

class TStatusBarPeer : public TClickablePeer {
 public:
  explicit TStatusBarPeer(TStatusBar* bar) : TClickablePeer(bar, new QFrame), bar_(bar) {
    static_cast<QFrame*>(widget_.data())->setFrameStyle(QFrame::NoFrame);
    widget_->setFocusPolicy(Qt::NoFocus);
    // The bar's colour shows through its panels (a warning turns it yellow).
    widget_->setAutoFillBackground(true);
  }
  void SyncKind() override {
    PaintRole(widget_, QPalette::Window, ToQColor(bar_->Color()));
    while (static_cast<int>(labels_.size()) < bar_->PanelCount()) {
      auto* label = new TStatusPanelWidget(bar_, widget_);
      label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      label->setTextFormat(Qt::PlainText);
      // Under hosted controls (the progress bar).
      label->lower();
      labels_.push_back(label);
    }
    while (static_cast<int>(labels_.size()) > bar_->PanelCount()) {
      delete labels_.back();
      labels_.pop_back();
    }
    if (bar_->SimplePanel) {
      for (QLabel* l : labels_) l->hide();
      const QString tip = ToQt(bar_->SimpleText);
      if (widget_->toolTip() != tip) widget_->setToolTip(tip);
      return;
    }
    for (int i = 0; i < bar_->PanelCount(); ++i) {
      TStatusPanel* panel = bar_->Panels(i);
      TStatusPanelWidget* l = labels_[static_cast<size_t>(i)];
      l->index = i;
      const TRect r = bar_->PanelRect(i);
      PlaceWidget(l, QRect(r.Left, r.Top, r.Width(), r.Height()));
      // An owner-drawn panel shows what its draw event paints, no text.
      const bool drawn = panel->Style == TStatusPanelStyle::psOwnerDraw;
      const QString text = drawn ? QString() : ToQt(panel->Text());
      if (l->text() != text) l->setText(text);
      const Qt::Alignment align = (panel->Alignment == TAlignment::taCenter         ? Qt::AlignHCenter
                                   : panel->Alignment == TAlignment::taRightJustify ? Qt::AlignRight
                                                                                    : Qt::AlignLeft) |
                                  Qt::AlignVCenter;
      if (l->alignment() != align) l->setAlignment(align);
      // A panel's frame shows unless its hosted control covers it: a hidden
      // progress bar leaves an empty panel, not a gap to the window's edge.
      const bool covered =
          panel->Style == TStatusPanelStyle::psControl && panel->Control() != nullptr && panel->Control()->Visible();
      if (l->isHidden() == !covered) l->setVisible(!covered);
      if (drawn) l->update();
    }
  }

 private:
  TStatusBar* bar_;
  std::vector<TStatusPanelWidget*> labels_;
};

class TProgressPeer : public TPeer {
 public:
  explicit TProgressPeer(TProgressBar* bar) : TPeer(bar, new QProgressBar), bar_(bar) {
    widget_->setFocusPolicy(Qt::NoFocus);
    static_cast<QProgressBar*>(widget_.data())->setTextVisible(false);
  }
  // Hosted in a status bar's panel, shown or hidden it uncovers or covers
  // the panel's frame.
  void PropertyChanged(const char* property) override {
    TPeer::PropertyChanged(property);
    if (std::string(property) != "Visible") return;
    if (TPeer* host = PeerOf(dynamic_cast<TStatusBar*>(bar_->Parent()))) host->MarkChanged();
  }
  void SyncKind() override {
    auto* w = static_cast<QProgressBar*>(widget_.data());
    if (w->minimum() != bar_->Min() || w->maximum() != bar_->Max()) w->setRange(bar_->Min(), bar_->Max());
    if (w->value() != bar_->Position()) w->setValue(bar_->Position());
  }

 private:
  TProgressBar* bar_;
};

class TToolButtonPeer : public TPeer {
 public:
  explicit TToolButtonPeer(TToolButton* button) : TPeer(button, new QToolButton), button_(button) {
    auto* w = static_cast<QToolButton*>(widget_.data());
    w->setFocusPolicy(Qt::NoFocus);
    w->setAutoRaise(true);
    QObject::connect(w, &QToolButton::clicked, filter_, [this] {
      if (g_quiet > 0) return;
      TToolButton* b = button_;
      TComponentRef<TToolButton> ref(b);
      Run(b, [b] { b->Click(); });
      if (ref.Get() == nullptr) return;
      if (b->DropdownMenu != nullptr && widget_) {
        ShowPopup(b->DropdownMenu, b, widget_->mapToGlobal(QPoint(0, widget_->height())));
      }
      Sync();
    });
  }
  void SyncKind() override {
    auto* w = static_cast<QToolButton*>(widget_.data());
    TToolBar* bar = dynamic_cast<TToolBar*>(button_->Parent());
    const bool separator =
        button_->Style == TToolButtonStyle::tbsSeparator || button_->Style == TToolButtonStyle::tbsDivider;
    const QString text = separator ? QString() : CaptionOf(button_->Caption());
    if (w->text() != text) w->setText(text);
    const bool checkable = button_->Style == TToolButtonStyle::tbsCheck;
    if (w->isCheckable() != checkable) w->setCheckable(checkable);
    if (w->isChecked() != button_->Down()) w->setChecked(button_->Down());
    icon_.Put(bar != nullptr ? bar->Images.Get() : nullptr, button_->ImageIndex, [w](const QIcon& icon) { w->setIcon(icon); });
    Qt::ToolButtonStyle style =
        bar != nullptr && bar->ShowCaptions ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly;
    if (w->icon().isNull() && !separator) style = Qt::ToolButtonTextOnly;
    if (w->toolButtonStyle() != style) w->setToolButtonStyle(style);
  }

 private:
  // A separator is never pressed.
  bool ShownEnabled() const override {
    return button_->Style != TToolButtonStyle::tbsSeparator && button_->Style != TToolButtonStyle::tbsDivider &&
           button_->Enabled();
  }
  TToolButton* button_;
  TShownIcon icon_;
};

class TNavigatorPeer : public TPeer {
 public:
  explicit TNavigatorPeer(TDBNavigator* nav) : TPeer(nav, new QFrame), nav_(nav) {
    static const char* kCaptions[] = {"|<", "<", ">", ">|", "+", "-", "^", "\u2713", "x", "\u21bb", "\u2026"};
    for (int i = 0; i < kNavigateButtonCount; ++i) {
      auto* b = new QToolButton(widget_);
      b->setText(QString::fromUtf8(kCaptions[i]));
      b->setFocusPolicy(Qt::NoFocus);
      const auto which = static_cast<TNavigateBtn>(i);
      QObject::connect(b, &QToolButton::clicked, filter_, [this, which] {
        if (g_quiet > 0) return;
        TDBNavigator* n = nav_;
        Run(n, [n, which] { n->BtnClick(which); });
      });
      buttons_.push_back(b);
    }
  }
  void SyncKind() override {
    const std::vector<TNavigateBtn> shown = nav_->ShownButtons();
    const int w = std::max(1, nav_->Width() / std::max<int>(1, static_cast<int>(shown.size())));
    int slot = 0;
    for (int i = 0; i < kNavigateButtonCount; ++i) {
      QToolButton* b = buttons_[static_cast<size_t>(i)];
      const auto which = static_cast<TNavigateBtn>(i);
      const bool visible = nav_->ButtonVisible(which);
      if (b->isVisibleTo(widget_) != visible) b->setVisible(visible);
      if (!visible) continue;
      PlaceWidget(b, QRect(slot++ * w, 0, w, nav_->Height()));
      const bool enabled = nav_->ButtonEnabled(which);
      if (b->testAttribute(Qt::WA_ForceDisabled) == enabled) b->setEnabled(enabled);
      if (which == TNavigateBtn::nbCustom && b->toolTip() != ToQt(nav_->CustomHint)) b->setToolTip(ToQt(nav_->CustomHint));
    }
  }

 private:
  TDBNavigator* nav_;
  std::vector<QToolButton*> buttons_;
};

// ---- making peers ------------------------------------------------------------------

std::unique_ptr<TPeer> MakePeer(TControl* c, QWidget* parent) {
  std::unique_ptr<TPeer> peer;
  if (auto* f = dynamic_cast<TForm*>(c)) peer = std::make_unique<TFormPeer>(f, parent);
  else if (auto* x = dynamic_cast<TTabSheet*>(c)) peer = std::make_unique<TTabSheetPeer>(x);
  else if (auto* x = dynamic_cast<TPageControl*>(c)) peer = std::make_unique<TPageControlPeer>(x);
  else if (auto* x = dynamic_cast<TLabel*>(c)) peer = std::make_unique<TLabelPeer>(x);
  else if (auto* x = dynamic_cast<TImage*>(c)) peer = std::make_unique<TImagePeer>(x);
  else if (dynamic_cast<TBevel*>(c) != nullptr || dynamic_cast<TSplitter*>(c) != nullptr ||
           dynamic_cast<TPanel*>(c) != nullptr || dynamic_cast<TScrollBox*>(c) != nullptr ||
           dynamic_cast<TToolBar*>(c) != nullptr) {
    auto* panel = dynamic_cast<TPanel*>(c);
    peer = std::make_unique<TFramePeer>(c, panel != nullptr ? new TPanelFrame(panel) : new QFrame);
    if (auto* bar = dynamic_cast<TSplitter*>(c))
      peer->Widget()->setCursor(bar->Align() == TAlign::alLeft || bar->Align() == TAlign::alRight ? Qt::SplitHCursor
                                                                                                  : Qt::SplitVCursor);
  } else if (auto* x = dynamic_cast<TRadioGroup*>(c)) peer = std::make_unique<TRadioGroupPeer>(x);
  else if (auto* x = dynamic_cast<TGroupBox*>(c)) peer = std::make_unique<TGroupBoxPeer>(x);
  else if (auto* x = dynamic_cast<TButton*>(c)) peer = std::make_unique<TButtonPeer>(x);
  else if (auto* x = dynamic_cast<TCheckBox*>(c)) peer = std::make_unique<TCheckBoxPeer>(x);
  else if (auto* x = dynamic_cast<TRadioButton*>(c)) peer = std::make_unique<TRadioButtonPeer>(x);
  else if (auto* x = dynamic_cast<TMemo*>(c)) peer = std::make_unique<TMemoPeer>(x);
  else if (auto* x = dynamic_cast<TComboBox*>(c)) peer = std::make_unique<TComboPeer>(x);
  else if (auto* x = dynamic_cast<TCheckComboBox*>(c)) peer = std::make_unique<TCheckComboPeer>(x);
  else if (auto* x = dynamic_cast<TCustomEdit*>(c)) {
    auto* line = new QLineEdit;
    peer = std::make_unique<TLineEditPeer>(x, line, nullptr);
  } else if (auto* x = dynamic_cast<TListBox*>(c)) peer = std::make_unique<TListPeer>(x);
  else if (auto* x = dynamic_cast<TMonthCalendar*>(c)) peer = std::make_unique<TCalendarPeer>(x);
  else if (auto* x = dynamic_cast<TStatusBar*>(c)) peer = std::make_unique<TStatusBarPeer>(x);
  else if (auto* x = dynamic_cast<TProgressBar*>(c)) peer = std::make_unique<TProgressPeer>(x);
  else if (auto* x = dynamic_cast<TToolButton*>(c)) peer = std::make_unique<TToolButtonPeer>(x);
  else if (auto* x = dynamic_cast<TDBNavigator*>(c)) peer = std::make_unique<TNavigatorPeer>(x);
  else if (auto* x = dynamic_cast<TGrid*>(c)) peer = std::make_unique<TGridPeer>(x);
  else if (auto* x = dynamic_cast<TReportPreviewPage*>(c)) peer = std::make_unique<TPreviewPeer>(x);
  else peer = std::make_unique<TPaintedPeer>(c);  // painted controls: chart
  if (parent != nullptr && dynamic_cast<TForm*>(c) == nullptr) peer->Widget()->setParent(parent);
  if (dynamic_cast<TWindowedControl*>(c) == nullptr) peer->Widget()->setFocusPolicy(Qt::NoFocus);
  return peer;
}

// The widget parent a control's widget belongs under, given its parent
// control's child area: a tab sheet's is its tab widget's (not moved here),
// a top-level form's none.
bool PlacedUnder(TControl* control, TPeer* peer, QWidget* parent) {
  if (dynamic_cast<TTabSheet*>(control) != nullptr) return true;
  QWidget* want = parent;
  if (auto* f = dynamic_cast<TForm*>(control); f != nullptr && f->IsTopLevel()) want = nullptr;
  return peer->Widget()->parentWidget() == want;
}

// Makes the missing peers of `control` and its children; true when any
// was made.
bool Attach(TControl* control, QWidget* parent) {
  bool made = false;
  if (PeerOf(control) == nullptr) {
    if (control->Peer) return false;  // another kind of peer (a test's)
    Quiet quiet;
    control->Peer = MakePeer(control, parent);
    made = true;
  }
  TPeer* peer = PeerOf(control);
  // A form docked into a sheet moves its window there.
  if (!PlacedUnder(control, peer, parent)) {
    Quiet quiet;
    auto* f = dynamic_cast<TForm*>(control);
    const bool topLevel = f != nullptr && f->IsTopLevel();
    peer->Widget()->setParent(topLevel ? nullptr : parent);
    if (topLevel) peer->Widget()->setWindowFlags(Qt::Window);
    made = true;
  }
  if (auto* w = dynamic_cast<TWindowedControl*>(control)) {
    for (int i = 0; i < w->ControlCount(); ++i) made = Attach(w->Controls(i), peer->ChildParent()) || made;
  }
  return made;
}

void SyncTree(TControl* control) {
  TPeer* peer = PeerOf(control);
  if (peer == nullptr) return;
  if (auto* w = dynamic_cast<TWindowedControl*>(control)) {
    for (int i = 0; i < w->ControlCount(); ++i) SyncTree(w->Controls(i));
  }
  // Containers after their children, so a page control finds its pages.
  peer->Sync();
}

void TPeer::AttachChildren() {
  auto* w = dynamic_cast<TWindowedControl*>(control_);
  if (w == nullptr) return;
  for (int i = 0; i < w->ControlCount(); ++i) {
    TControl* child = w->Controls(i);
    TPeer* peer = PeerOf(child);
    if (peer != nullptr && PlacedUnder(child, peer, ChildParent())) continue;
    if (peer == nullptr && child->Peer) continue;  // another kind of peer (a test's)
    Attach(child, ChildParent());
    SyncTree(child);
  }
}

// Qt's focus follows the core's.
TForm* TopFormOf(TForm* form) {
  while (TForm* host = form->HostForm()) form = host;
  return form;
}

void SyncFocus(TForm& form) {
  // The window's focus is where its keys go: a docked form moves it only
  // while it holds them.
  TForm* top = TopFormOf(&form);
  TForm* keys = top->KeyForm();
  if (&form != top && keys != &form) return;
  TWindowedControl* active = keys->ActiveControl();
  QWidget* w = PeerWidget(active);
  if (auto* combo = qobject_cast<QComboBox*>(w); combo != nullptr && combo->lineEdit() != nullptr) w = combo->lineEdit();
  QWidget* window = PeerWidget(top);
  if (w == nullptr || window == nullptr || !window->isVisible()) return;
  // A key that moved the core's focus where Qt's already was still makes
  // it keyboard focus, which shows its mark.
  const bool markIt = g_keyboardInput && !window->testAttribute(Qt::WA_KeyboardFocusChange);
  if (!w->hasFocus() || markIt) {
    Quiet quiet;
    w->setFocus(g_keyboardInput ? Qt::TabFocusReason : Qt::OtherFocusReason);
    // Qt marks keyboard focus only for its own Tab handling, which the
    // core's takes the place of.
    if (g_keyboardInput) {
      window->setAttribute(Qt::WA_KeyboardFocusChange);
      w->update();
    }
  }
}

}  // namespace

QWidget* PeerWidget(const TControl* control) {
  TPeer* peer = PeerOf(control);
  return peer != nullptr ? peer->Widget() : nullptr;
}

void AttachForm(TForm& form) {
  static const bool accessible = [] {
    QAccessible::installFactory(&AccessibleFactory);
    return true;
  }();
  (void)accessible;
  QWidget* parent = nullptr;
  if (!form.IsTopLevel()) {
    TPeer* host = PeerOf(form.Parent());
    if (host == nullptr) return;  // shown inside a sheet whose window is not up yet
    parent = host->ChildParent();
  }
  Attach(&form, parent);
  SyncTree(&form);
}

void SyncForm(TForm& form) {
  if (PeerOf(&form) == nullptr) return;
  AttachForm(form);
  SyncFocus(form);
}

void SyncMarkedControls() {
  // A sync may mark more (a tool bar its buttons): they follow in this pass.
  for (size_t i = 0; i < g_marked.size(); ++i) {
    if (TPeer* peer = g_marked[i]) peer->SyncMarked();
  }
  g_marked.clear();
}

int PeerSyncCount(const TControl* control) {
  TPeer* peer = PeerOf(control);
  return peer != nullptr ? peer->SyncCount() : 0;
}

int64_t PeerSyncTotal() { return g_syncTotal; }

TKey KeyOf(int qtKey, const QString& text) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<TKey>('A' + (qtKey - Qt::Key_A));
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<TKey>('0' + (qtKey - Qt::Key_0));
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return static_cast<TKey>(VK_F1 + (qtKey - Qt::Key_F1));
  switch (qtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: break;
  }
  // Punctuation: the key of a US layout that types it.
  if (text.size() == 1 && text.at(0).unicode() < 0x80) {
    TKey key = 0;
    TShiftState shift = 0;
    CharToKey(static_cast<char>(text.at(0).unicode()), key, shift);
    return key;
  }
  return 0;
}

TShiftState ShiftOf(Qt::KeyboardModifiers modifiers) {
  TShiftState s = 0;
  if (modifiers & Qt::ShiftModifier) s |= ssShift;
  if (modifiers & Qt::ControlModifier) s |= ssCtrl;
  if (modifiers & Qt::AltModifier) s |= ssAlt;
  return s;
}

}  // namespace ks::qt
