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
#include <cstdlib>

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

void ChoosePlatform() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool none = (display == nullptr || *display == 0) && (wayland == nullptr || *wayland == 0);
  if (none) setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

}  // namespace

TQtHost::TQtHost(int& argc, char** argv) {
  ChoosePlatform();
  impl_ = std::make_unique<Impl>(argc, argv);
  RegisterWidthTableFonts();
}

TQtHost::~TQtHost() = default;

std::unique_ptr<TUiBackend> MakeQtBackend() { return std::make_unique<TQtBackend>(); }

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
  const bool back = key == '\b';
  const int code = back ? static_cast<int>(Qt::Key_Backspace) : QChar(key).toUpper().unicode();
  const QString text = back ? QString() : QString(QChar(key));
  QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &release);
}

int64_t WidgetSyncCount() { return PeerSyncTotal(); }

void TurnEventLoop() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void AnswerNextMessageBoxYes() {
  QTimer::singleShot(50, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      AnswerNextMessageBoxYes();
      return;
    }
    QAbstractButton* yes = box->button(QMessageBox::Yes);
    if (yes == nullptr) yes = static_cast<QAbstractButton*>(box->defaultButton());
    if (yes != nullptr) yes->click();
    else box->accept();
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
