// The Qt 6 Widgets backend: real windows for the core's forms.
//
// TQtBackend promises:
// - Each control gets one widget (its peer) when its form is first shown;
//   controls added later get theirs at the next pump.  Core geometry goes to
//   setGeometry (no Qt layouts); a form's menu bar sits above its client
//   area, which keeps the core's client size.
// - The cost follows what changed: a setter's change reaches its widget at
//   once; a written field or list marks its control, and after each event
//   and in each ProcessMessages only the marked controls of shown windows
//   are written; a widget is given only values that differ from what it
//   shows, so an untouched window costs nothing.
// - Both ways: a core change reaches the widget under QSignalBlocker; a
//   widget's signals and key events call the entry points the headless
//   driver uses (DispatchKeyDown/Press/Up, Click, UserSelect, SetItemIndex,
//   SetActiveControl ...) inside Application->Dispatch, so no exception
//   crosses into Qt and tests and users run one path.
// - Text crosses at the widget through the one Windows-1252/UTF-8 pair; an
//   editor refuses a typed or pasted character Windows-1252 cannot hold and
//   keeps its text.
// - Modal windows are application-modal and run a nested QEventLoop until
//   the core ends them (a ModalResult, then CloseModal); timers are one
//   QTimer armed for the next due core timer; posted calls, deferred frees
//   and action updates run at the next turn of the event loop.
// - Message boxes are QMessageBox, dialogs QFileDialog; the screen cursor is
//   Qt's override cursor; the clipboard is the system's.
// - Skins: the stored names map to a few palettes; "Native" (and every name
//   the table lacks) is the style's own palette.
//
// A QApplication must exist before the backend is made.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/application.h"

class QEventLoop;
class QWidget;
class QPalette;

namespace ks::qt {

class TQtBackend : public TUiBackend {
 public:
  // With a ClockStart, Now() starts at that moment and runs at the wall
  // clock's pace (a test's windows see the day its data was made for);
  // without, Now() is the wall clock.
  explicit TQtBackend(TDateTime ClockStart = 0);
  ~TQtBackend() override;

  TModalResult ShowMessageBox(const TMessageBoxRequest& request) override;
  void RunModal(TForm& form) override;
  bool RunFileDialog(TFileDialogRequest& request) override;
  bool RunInputQuery(TInputQueryRequest& request) override;
  void FormShown(TForm& form) override;
  void FormHidden(TForm& form) override;
  void FormFreed(TForm& form) override;
  void CursorChanged(TCursor cursor) override;
  void SkinChanged(const std::string& skinName) override;
  void SetProgramIdentity(const std::string& desktopName, const std::vector<std::string>& iconPngs) override;
  void ProcessBackendEvents() override;
  void RunLoop() override;
  int64_t TickMs() override;
  TDateTime Now() override;
  void Sleep(uint32_t ms) override;
  int ScreenWidth() override;
  int ScreenHeight() override;
  int WorkAreaWidth() override;
  int DrawnCaptionWidth(const TFont& font, const std::string& caption) override;
  int WorkAreaHeight() override;
  void ShellOpen(const std::string& target) override;
  void SetClipboardText(const std::string& text) override;
  std::string ClipboardText() override;
  void SetClipboardPicture(const TBitmap& picture) override;
  bool ClipboardPicture(TBitmap& picture) override;

  // After an event a widget delivered: ends the innermost modal loop whose
  // window has its result, writes the controls marked changed to their
  // widgets and pumps at the next turn.
  void AfterEvent();
  // The widget of a control (nullptr before its form was shown); for a form,
  // its top-level window.
  static QWidget* WidgetOf(const TControl* control);
  // How often the control's widget was written from the core (tests read it
  // to see that a sync visits only controls marked changed).
  static int SyncCount(const TControl* control);
  // The palette a skin name shows.
  static QPalette SkinPalette(const std::string& skinName);

 private:
  void Pump();
  void ArmTimer();
  void SyncShownForms();
  struct NestedLoop;

  QElapsedTimer clock_;
  TDateTime clockStart_ = 0;
  QTimer pumpTimer_;   // the next turn of the loop: posted calls, frees, actions
  QTimer coreTimer_;   // the next due core timer
  std::vector<QEventLoop*> modalLoops_;
  std::vector<TForm*> modalForms_;
  bool pumping_ = false;
  bool cursorOverridden_ = false;
};

}  // namespace ks::qt
