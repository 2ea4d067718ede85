// The Qt backend for code outside platform/qt (the program's executable,
// tools, benchmarks): no Qt header is needed to start it, show windows or
// take pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/canvas.h"

namespace ks::qt {

// Owns the process's QApplication.  Without a display (QT_QPA_PLATFORM
// unset and no DISPLAY or WAYLAND_DISPLAY) it runs on the offscreen
// platform, as tests and tools do.
class TQtHost {
 public:
  TQtHost(int& argc, char** argv);
  ~TQtHost();
  TQtHost(const TQtHost&) = delete;
  TQtHost& operator=(const TQtHost&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A new Qt backend for TApplication (a TQtHost must exist).
std::unique_ptr<TUiBackend> MakeQtBackend();

// Writes a PNG of a shown control's widget (a form: its window).  False,
// with the reason, when it has no widget, shows a single colour only, or
// the file cannot be written.
bool SaveControlPng(const TControl& control, const std::string& fileName, std::string& error);
// The same of a shown form with drop-down menuIndex of its menu bar open
// over it (the drop-down is a window of its own, which a control's picture
// leaves out).
bool SaveFormWithMenuPng(const TForm& form, int menuIndex, const std::string& fileName, std::string& error);

// A user's key on a shown control's widget as Qt delivers it: a press and a
// release of `key` (a letter or digit, or '\b' for Backspace).  For
// benchmarks and tools that drive real windows.
void SendKeyToControl(const TControl& control, char key);
// How many times a control's widget has been written from the core in this
// process (benchmarks show that an untouched window costs nothing).
int64_t WidgetSyncCount();
// Presses the Yes button (else the default one) of the next message box
// that shows, from Qt's own timer, which the box's loop turns.  For tests
// and tools that drive real windows.
void AnswerNextMessageBoxYes();
// Lets the event loop deliver what is pending (posted events, due timers)
// once, without waiting.
void TurnEventLoop();

// Paints through QtCanvas into a width x height picture and gives its PNG bytes.
std::vector<uint8_t> PaintPngBytes(int width, int height, const std::function<void(TCanvas&)>& paint);

}  // namespace ks::qt
