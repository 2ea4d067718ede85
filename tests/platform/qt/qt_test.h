// The Qt backend's tests run real widgets on the offscreen platform, so CI
// needs no display.  One QApplication serves the whole executable.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/qt/qtbackend.h"
#include "platform/qt/qtconvert.h"
#include "platform/ui/ui.h"
#include "tests/platform/ui/ui_test.h"
#include "tests/support/command_output.h"
#include "tests/support/screenshots.h"

namespace kstest {

// Never destroyed: Qt's own globals are gone by the time statics are.
inline QApplication& QtApp() {
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "ks_qt_test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}


// An application over the Qt backend; an exception in a handler fails the
// test instead of waiting for someone to close an error box.
class QtUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QtApp();
    auto backend = std::make_unique<ks::qt::TQtBackend>();
    backend_ = backend.get();
    app_ = std::make_unique<ks::TApplication>(std::move(backend));
    app_->Title = "Keystead Database";
    app_->OnException = [](ks::TPersistent*, const ks::Exception& e) { ADD_FAILURE() << e.Message(); };
    AddLayoutFolders();
  }
  void TearDown() override { app_.reset(); }

  static QWidget* W(const ks::TControl* c) { return ks::qt::TQtBackend::WidgetOf(c); }

  // Qt's own key events: press and release of each character of `text`.
  static void Keys(QWidget* w, const QString& text) {
    for (QChar ch : text) {
      const char16_t u = ch.toUpper().unicode();
      const int key = (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ? u : ch == ' ' ? Qt::Key_Space : 0;
      const Qt::KeyboardModifiers mods = ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
      QKeyEvent press(QEvent::KeyPress, key, mods, QString(ch));
      QApplication::sendEvent(w, &press);
      QKeyEvent release(QEvent::KeyRelease, key, mods, QString(ch));
      QApplication::sendEvent(w, &release);
    }
  }
  static void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &release);
  }
  static void ClickOn(QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }
  // Runs `fn` once the event loop turns (inside a modal loop started next).
  static void Soon(std::function<void()> fn) { QTimer::singleShot(0, std::move(fn)); }

  ks::qt::TQtBackend* backend_ = nullptr;
  std::unique_ptr<ks::TApplication> app_;
};

}  // namespace kstest
