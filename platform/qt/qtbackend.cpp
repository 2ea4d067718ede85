#include "platform/qt/qtbackend.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QEventLoop>
#include <QIcon>
#include <QPixmap>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/qt/qtconvert.h"
#include "platform/qt/qtpeers.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/pictures.h"
#include "platform/ui/timers.h"

namespace ks::qt {

namespace {

// Set on a window shown by FormShown until its first exposure was waited for.
constexpr const char* kJustShown = "ksJustShown";

// "Text files|*.txt|All files|*.*" -> "Text files (*.txt);;All files (*)".
QString QtFilter(const std::string& filter) {
  QStringList parts = ToQt(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    if (patterns == "*.*") patterns = "*";
    const QString name = parts[i];
    out << (name.contains('(') ? name.section('(', 0, 0).trimmed() : name) + " (" + patterns + ")";
  }
  return out.join(";;");
}

QMessageBox::Icon IconOf(TMsgDlgType kind) {
  switch (kind) {
    case TMsgDlgType::Warning: return QMessageBox::Warning;
    case TMsgDlgType::Error: return QMessageBox::Critical;
    case TMsgDlgType::Information: return QMessageBox::Information;
    case TMsgDlgType::Confirmation: return QMessageBox::Question;
    case TMsgDlgType::Custom: return QMessageBox::NoIcon;
  }
  return QMessageBox::NoIcon;
}

struct ButtonMap {
  TMsgDlgBtn core;
  QMessageBox::StandardButton qt;
  TModalResult result;
};
const ButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},          {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},             {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
};

Qt::CursorShape ShapeOf(TCursor cursor) {
  switch (cursor) {
    case TCursor::crHourGlass:
    case TCursor::crSQLWait: return Qt::WaitCursor;
    case TCursor::crAppStart: return Qt::BusyCursor;
    case TCursor::crHandPoint: return Qt::PointingHandCursor;
    case TCursor::crIBeam: return Qt::IBeamCursor;
    case TCursor::crNo: return Qt::ForbiddenCursor;
    default: return Qt::ArrowCursor;
  }
}

// A palette from its window, base and highlight colours.
QPalette MakePalette(QColor window, QColor base, QColor highlight, bool dark) {
  QPalette p(window);
  const QColor text = dark ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x10, 0x10, 0x10);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window.lighter(110));
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::ToolTipBase, dark ? window.lighter(150) : QColor(0xFF, 0xFF, 0xE1));
  p.setColor(QPalette::ToolTipText, text);
  // Disabled items (menu items, buttons, labels) are drawn in a colour
  // halfway between the text and the window, as the native look does;
  // setColor above set every group alike.
  const QColor greyed((text.red() + window.red()) / 2, (text.green() + window.green()) / 2,
                      (text.blue() + window.blue()) / 2);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
    p.setColor(QPalette::Disabled, role, greyed);
  }
  p.setColor(QPalette::Disabled, QPalette::Light, window);
  return p;
}

}  // namespace

// A nested loop (a modal window, a box, a dialog) pumps the core again,
// also when it was opened from inside a pump (a timer's handler).
struct TQtBackend::NestedLoop {
  explicit NestedLoop(TQtBackend& b) : backend(b), was(b.pumping_) {
    b.pumping_ = false;
    if (!b.pumpTimer_.isActive()) b.pumpTimer_.start(0);
  }
  ~NestedLoop() { backend.pumping_ = was; }
  TQtBackend& backend;
  bool was;
};

TQtBackend::TQtBackend(TDateTime ClockStart) : clockStart_(ClockStart) {
  RegisterWidthTableFonts();
  // Menus, message boxes and dialogs of Qt's own in the forms' type, not in
  // the desktop's larger one.
  QApplication::setFont(ToQFont(TFont{}));
  clock_.start();
  pumpTimer_.setSingleShot(true);
  coreTimer_.setSingleShot(true);
  QObject::connect(&pumpTimer_, &QTimer::timeout, [this] { Pump(); });
  QObject::connect(&coreTimer_, &QTimer::timeout, [this] { Pump(); });
}

TQtBackend::~TQtBackend() {
  if (cursorOverridden_) QGuiApplication::restoreOverrideCursor();
}

QWidget* TQtBackend::WidgetOf(const TControl* control) { return PeerWidget(control); }

int TQtBackend::SyncCount(const TControl* control) { return PeerSyncCount(control); }

// ---- boxes and dialogs -----------------------------------------------------------------

// What a title bar needs besides its text: the window's icon and its
// minimize, maximize and close buttons, with their margins.
constexpr int kTitleBarButtonsRoom = 160;

TModalResult TQtBackend::ShowMessageBox(const TMessageBoxRequest& r) {
  QMessageBox box(IconOf(r.kind), ToQt(r.caption.empty() && Application != nullptr ? Application->Title : r.caption),
                  ToQt(r.text));
  QMessageBox::StandardButtons buttons;
  for (const ButtonMap& b : kButtons) {
    if (r.buttons & b.core) buttons |= b.qt;
  }
  if (buttons == QMessageBox::NoButton) buttons = QMessageBox::Ok;
  box.setStandardButtons(buttons);
  box.setWindowModality(Qt::ApplicationModal);
  // A short message would make a box too narrow for its title bar, where
  // the window manager cuts the title ("Keystead Data..."): the box is kept
  // as wide as its title in a bold face plus room for the bar's buttons.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kTitleBarButtonsRoom;
    grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  NestedLoop nested(*this);
  const int pressed = box.exec();
  for (const ButtonMap& b : kButtons) {
    if (pressed == b.qt) return b.result;
  }
  // Closed without a button: the box's escape answer.
  return (r.buttons & mbCancel) ? mrCancel : (r.buttons & mbNo) ? mrNo : mrOk;
}

bool TQtBackend::RunInputQuery(TInputQueryRequest& r) {
  bool ok = false;
  QString text;
  {
    NestedLoop nested(*this);
    text = QInputDialog::getText(nullptr, ToQt(r.caption), ToQt(r.prompt), QLineEdit::Normal, ToQt(r.value), &ok);
  }
  if (!ok) return false;
  // Characters the program's text cannot hold are dropped.
  r.value = FromQtLossy(text);
  return true;
}

bool TQtBackend::RunFileDialog(TFileDialogRequest& r) {
  const QString title = ToQt(r.title);
  QString dir = ToQt(r.initialDir);
  if (!r.fileName.empty()) dir = dir.isEmpty() ? ToQt(r.fileName) : dir + "/" + ToQt(r.fileName);
  QString chosen;
  NestedLoop nested(*this);
  switch (r.kind) {
    case TFileDialogRequest::Folder: chosen = QFileDialog::getExistingDirectory(nullptr, title, dir); break;
    case TFileDialogRequest::Open: chosen = QFileDialog::getOpenFileName(nullptr, title, dir, QtFilter(r.filter)); break;
    case TFileDialogRequest::Save:
      chosen = QFileDialog::getSaveFileName(nullptr, title, dir, QtFilter(r.filter));
      if (!chosen.isEmpty() && !r.defaultExt.empty() && !chosen.section('/', -1).contains('.')) {
        chosen += "." + ToQt(r.defaultExt);
      }
      break;
  }
  if (chosen.isEmpty()) return false;
  // A path the program's text cannot hold is refused rather than changed.
  const std::optional<std::string> path = FromQt(chosen);
  if (!path) {
    TMessageBoxRequest box;
    box.kind = TMsgDlgType::Error;
    box.text = "The name of the chosen file or folder holds characters this program cannot use.";
    ShowMessageBox(box);
    return false;
  }
  r.fileName = *path;
  return true;
}

// ---- windows -----------------------------------------------------------------------

void TQtBackend::FormShown(TForm& form) {
  AttachForm(form);
  QWidget* window = PeerWidget(&form);
  if (window == nullptr) return;
  if (form.IsTopLevel()) {
    window->setWindowModality(form.IsModal() ? Qt::ApplicationModal : Qt::NonModal);
    window->show();
    window->setProperty(kJustShown, true);
    // The offscreen platform (tests) has no stacking to change.
    if (QGuiApplication::platformName() != "offscreen") window->raise();
    window->activateWindow();
  } else {
    window->show();
  }
  SyncForm(form);
}

void TQtBackend::FormHidden(TForm& form) {
  if (QWidget* window = PeerWidget(&form)) {
    window->hide();
    window->setWindowModality(Qt::NonModal);
  }
}

void TQtBackend::FormFreed(TForm& form) {
  // The widgets go with the form's controls; a modal loop on it ends.
  for (size_t i = 0; i < modalForms_.size(); ++i) {
    if (modalForms_[i] == &form) {
      modalForms_[i] = nullptr;
      if (modalLoops_[i] != nullptr) modalLoops_[i]->quit();
    }
  }
}

void TQtBackend::RunModal(TForm& form) {
  TComponentRef<TForm> ref(&form);
  SyncForm(form);
  for (;;) {
    if (ref.Get() == nullptr) return;
    if (form.ModalResult() == mrNone && !(Application != nullptr && Application->Terminated())) {
      QEventLoop loop;
      NestedLoop nested(*this);
      modalLoops_.push_back(&loop);
      modalForms_.push_back(&form);
      loop.exec(QEventLoop::DialogExec);
      modalLoops_.pop_back();
      modalForms_.pop_back();
      if (ref.Get() == nullptr) return;
    }
    if (form.ModalResult() == mrNone) form.SetModalResult(mrCancel);  // the program ends
    bool closed = false;
    Application->Dispatch(&form, [&] { closed = form.CloseModal(); });
    if (closed || ref.Get() == nullptr || Application->Terminated()) return;
  }
}

void TQtBackend::SyncShownForms() {
  // Only what was marked changed: a shown window that nothing touched costs
  // nothing here.
  if (Application != nullptr) SyncMarkedControls();
}

void TQtBackend::AfterEvent() {
  if (Application == nullptr) return;
  for (size_t i = modalLoops_.size(); i-- > 0;) {
    TForm* f = modalForms_[i];
    if (f == nullptr || f->ModalResult() != mrNone || Application->Terminated()) modalLoops_[i]->quit();
    // Only the innermost loop may end now; the outer ones follow when it returns.
    break;
  }
  SyncShownForms();
  if (!pumpTimer_.isActive()) pumpTimer_.start(0);
}

// ---- the loop and the clock ------------------------------------------------------------

void TQtBackend::Pump() {
  if (Application == nullptr || pumping_) return;
  pumping_ = true;
  Application->ProcessMessages();
  Application->Idle();
  pumping_ = false;
  SyncShownForms();
  ArmTimer();
  for (size_t i = modalLoops_.size(); i-- > 0;) {
    TForm* f = modalForms_[i];
    if (f == nullptr || f->ModalResult() != mrNone || Application->Terminated()) modalLoops_[i]->quit();
    break;
  }
}

void TQtBackend::ArmTimer() {
  if (Application == nullptr) return;
  int64_t due = -1;
  for (TTimer* t : Application->Timers()) {
    if (t->Running() && (due < 0 || t->DueTick() < due)) due = t->DueTick();
  }
  if (due < 0) {
    coreTimer_.stop();
    return;
  }
  const int64_t wait = std::max<int64_t>(0, due - TickMs());
  coreTimer_.start(static_cast<int>(std::min<int64_t>(wait, 24LL * 3600 * 1000)));
}

namespace {

// A window shown just now reaches the screen before the program goes on
// working: the display's first exposure of it is waited for, a quarter of
// a second at most and once per showing (a minimised window is never
// exposed; the offscreen platform has nothing to wait for).
void WaitForFirstExposure() {
  if (QGuiApplication::platformName() == "offscreen") return;
  auto waiting = [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->property(kJustShown).toBool() && w->isVisible() && !w->isMinimized() && w->windowHandle() != nullptr &&
          !w->windowHandle()->isExposed())
        return true;
    }
    return false;
  };
  QElapsedTimer waited;
  waited.start();
  while (waiting() && waited.elapsed() < 250) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  for (QWidget* w : QApplication::topLevelWidgets()) w->setProperty(kJustShown, false);
}

}  // namespace

void TQtBackend::ProcessBackendEvents() {
  // "Let pending messages through": Qt's events are delivered, and the
  // fields and lists written since reach their widgets.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  SyncShownForms();
  WaitForFirstExposure();
  // What was just written is painted now, not after the work the program
  // goes on with (the splash window's progress text).
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TQtBackend::RunLoop() {
  Pump();
  while (Application != nullptr && !Application->Terminated()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

int64_t TQtBackend::TickMs() { return clock_.elapsed(); }

TDateTime TQtBackend::Now() {
  if (clockStart_ == 0) return ks::Now();
  return clockStart_ + static_cast<double>(clock_.elapsed()) / MSecsPerDay;
}

void TQtBackend::Sleep(uint32_t ms) { QThread::msleep(ms); }

int TQtBackend::ScreenWidth() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s != nullptr ? s->geometry().width() : 0;
}

int TQtBackend::ScreenHeight() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s != nullptr ? s->geometry().height() : 0;
}

// Qt draws a tool button's caption itself, with its own (hinted) advances,
// which can run wider than the width table's.
int TQtBackend::DrawnCaptionWidth(const TFont& font, const std::string& caption) {
  QString shown;
  const QString text = ToQt(caption);
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return std::max(TUiBackend::DrawnCaptionWidth(font, caption),
                  static_cast<int>(std::ceil(QFontMetricsF(ToQFont(font)).horizontalAdvance(shown))));
}

int TQtBackend::WorkAreaWidth() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s != nullptr ? s->availableGeometry().width() : 0;
}

int TQtBackend::WorkAreaHeight() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s != nullptr ? s->availableGeometry().height() : 0;
}

// ---- cursor, skins, shell, clipboard --------------------------------------------------

void TQtBackend::CursorChanged(TCursor cursor) {
  if (cursorOverridden_) QGuiApplication::restoreOverrideCursor();
  cursorOverridden_ = cursor != TCursor::crDefault;
  if (cursorOverridden_) QGuiApplication::setOverrideCursor(QCursor(ShapeOf(cursor)));
}

QPalette TQtBackend::SkinPalette(const std::string& name) {
  struct Skin {
    const char* name;
    QRgb window, base, highlight;
    bool dark;
  };
  // The program's skins by their stored names, grouped into a few looks.
  static const Skin kSkins[] = {
      {"Black", 0x2B2B2B, 0x1E1E1E, 0x5A7DBE, true},
      {"DarkSide", 0x33363B, 0x25272B, 0x4A90D9, true},
      {"Office2007Black", 0x3C3C3C, 0x2A2A2A, 0xF0A030, true},
      {"Office2010Black", 0x444444, 0x303030, 0xF2C14E, true},
      {"Blue", 0xD6E4F5, 0xFFFFFF, 0x3C7FD6, false},
      {"Office2007Blue", 0xC9DCF5, 0xFFFFFF, 0xF7C85A, false},
      {"Office2010Blue", 0xCFDDEE, 0xFFFFFF, 0x4F7EC4, false},
      {"GlassOceans", 0xC7DCEB, 0xF7FBFF, 0x2F79B5, false},
      {"LondonLiquidSky", 0xD2E3F0, 0xFFFFFF, 0x3A8FD0, false},
      {"MoneyTwins", 0xCADDF0, 0xFFFFFF, 0x3469B0, false},
      {"Xmas2008Blue", 0xC4D7EE, 0xFFFFFF, 0x2F65AE, false},
      {"iMaginary", 0xE6ECF3, 0xFFFFFF, 0x5B8BC9, false},
      {"Office2007Silver", 0xE4E6EA, 0xFFFFFF, 0x8A97A9, false},
      {"Office2010Silver", 0xE9ECEF, 0xFFFFFF, 0x7D8CA3, false},
      {"Stardust", 0xDEDCE6, 0xFFFFFF, 0x7A6FA8, false},
      {"McSkin", 0xE8E8E8, 0xFFFFFF, 0x6C8EBF, false},
      {"Caramel", 0xE9DCC6, 0xFFFBF2, 0xB07A3C, false},
      {"Coffee", 0xDDD0BD, 0xFBF7F0, 0x8B5E3C, false},
      {"Valentine", 0xF6DCE4, 0xFFF8FA, 0xC8426E, false},
      {"Office2007Green", 0xD6E8D0, 0xFFFFFF, 0x5A9A48, false},
      {"Springtime", 0xDDEED5, 0xFFFFFF, 0x6AAE4F, false},
      {"Summer2008", 0xF3ECD0, 0xFFFFFF, 0xD9A52B, false},
  };
  for (const Skin& s : kSkins) {
    if (SameText(name, s.name)) return MakePalette(QColor(s.window), QColor(s.base), QColor(s.highlight), s.dark);
  }
  // "Native", "Office11" and names without a look of their own.
  return QApplication::style()->standardPalette();
}

void TQtBackend::SkinChanged(const std::string& skinName) { QApplication::setPalette(SkinPalette(skinName)); }

void TQtBackend::SetProgramIdentity(const std::string& desktopName, const std::vector<std::string>& iconPngs) {
  QGuiApplication::setDesktopFileName(ToQt(desktopName));
  QIcon icon;
  for (const std::string& png : iconPngs) {
    QPixmap pixmap;
    if (pixmap.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<uint>(png.size()), "PNG")) {
      icon.addPixmap(pixmap);
    }
  }
  if (!icon.isNull()) QApplication::setWindowIcon(icon);
}

void TQtBackend::ShellOpen(const std::string& target) {
  // Opened by the desktop's handler for the document or address, never run.
  QDesktopServices::openUrl(QUrl::fromUserInput(ToQt(target)));
}

void TQtBackend::SetClipboardText(const std::string& text) { QGuiApplication::clipboard()->setText(ToQt(text)); }

std::string TQtBackend::ClipboardText() { return FromQtLossy(QGuiApplication::clipboard()->text()); }

void TQtBackend::SetClipboardPicture(const TBitmap& picture) {
  if (picture.Empty()) {
    QGuiApplication::clipboard()->clear();
    return;
  }
  const QImage image(picture.Pixels().data(), picture.Width(), picture.Height(), picture.Width() * 3,
                     QImage::Format_RGB888);
  // QImage over the bitmap's buffer: the copy detaches it before the clipboard keeps it.
  QGuiApplication::clipboard()->setImage(image.copy());
}

bool TQtBackend::ClipboardPicture(TBitmap& picture) {
  const QImage image = QGuiApplication::clipboard()->image();
  if (image.isNull()) return false;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  std::vector<uint8_t> pixels(static_cast<size_t>(rgb.width()) * static_cast<size_t>(rgb.height()) * 3);
  const size_t row = static_cast<size_t>(rgb.width()) * 3;
  for (int y = 0; y < rgb.height(); ++y) std::memcpy(&pixels[static_cast<size_t>(y) * row], rgb.constScanLine(y), row);
  picture.SetPixels(rgb.width(), rgb.height(), std::move(pixels));
  return true;
}

}  // namespace ks::qt
