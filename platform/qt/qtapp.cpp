#include "platform/qt/qtapp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/qt/qtbackend.h"
#include "platform/qt/qtcanvas.h"
#include "platform/qt/qtconvert.h"
#include "platform/qt/qtpeers.h"

namespace ks::qt {

struct TQtHost::Impl {
  Impl(int& argc, char** argv) : app(argc, argv) {}
  QApplication app;
};

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != 0;
}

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
  static inline QtMessageHandler previous = nullptr;
  struct Held {
    QtMsgType type;
    std::string category;
    QString message;
  };
  static inline std::vector<Held>* held = nullptr;
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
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
  if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    if (noDisplay == TNoDisplay::Refuse) RefuseWithoutDisplay("no display is set (DISPLAY is empty)");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  if (noDisplay == TNoDisplay::Refuse) {
    std::vector<StartMessages::Held> held;
    StartMessages::held = &held;
    StartMessages::previous = qInstallMessageHandler(&StartMessages::Handle);
    impl_ = std::make_unique<Impl>(argc, argv);
    qInstallMessageHandler(StartMessages::previous);
    StartMessages::held = nullptr;
    for (const StartMessages::Held& h : held) {
      const QMessageLogContext context(nullptr, 0, nullptr, h.category.c_str());
      qt_message_output(h.type, context, h.message);
    }
  } else {
    impl_ = std::make_unique<Impl>(argc, argv);
  }
  RegisterWidthTableFonts();
}

TQtHost::~TQtHost() = default;

std::unique_ptr<TUiBackend> MakeQtBackend(TDateTime ClockStart) { return std::make_unique<TQtBackend>(ClockStart); }

bool SaveControlPng(const TControl& control, const std::string& fileName, std::string& error) {
  QWidget* widget = TQtBackend::WidgetOf(&control);
  if (widget == nullptr) {
    error = control.DisplayName() + " has no window";
    return false;
  }
  const QImage image = widget->grab().toImage();
  bool varied = false;
  const QRgb first = image.isNull() ? 0 : image.pixel(0, 0);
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
  const QPoint at = bar->mapTo(widget, bar->actionGeometry(actions[menuIndex]).bottomLeft());
  drop->popup(widget->mapToGlobal(at));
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

void SendKeyToControl(const TControl& control, char key) {
  QWidget* widget = TQtBackend::WidgetOf(&control);
  if (widget == nullptr) return;
  if (widget->focusProxy() != nullptr) widget = widget->focusProxy();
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

std::string AnswerMessageBox() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr) return std::string();
  const std::string text = FromQtLossy(box->text());
  if (QPushButton* button = box->defaultButton()) button->click();
  else box->done(QMessageBox::Ok);
  return text;
}

int64_t WidgetSyncCount() { return PeerSyncTotal(); }

void TurnEventLoop() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void AnswerNextMessageBoxYes() {
  QTimer::singleShot(50, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) AnswerNextMessageBoxYes();
    else if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
    else AnswerMessageBox();
  });
}

std::vector<uint8_t> PaintPngBytes(int width, int height, const std::function<void(TCanvas&)>& paint) {
  const QImage image = PaintImage(width, height, paint);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::vector<uint8_t>(png.begin(), png.end());
}

}  // namespace ks::qt
