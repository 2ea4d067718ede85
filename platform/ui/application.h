// The application object, the screen, and the backend interface beneath them.
//
// TApplication promises:
// - Dispatch(sender, fn) is the one place where events run: it catches
//   everything fn raises.  EAbort is silent; any other exception goes to
//   HandleException (the crash reporter's file first, when one is present,
//   then OnException, else an error box).  After each dispatch the actions
//   of the shown forms are updated.
// - ProcessMessages ("let pending messages through") runs the posted calls,
//   the deferred frees and closes, fires the timers that are due, lets the
//   backend deliver its own events and updates the actions.  The re-entry it
//   allows is real; posted work runs in the order it was posted.
// - Sleep(ms) blocks without pumping (a headless clock only moves).
// - The UI clock (Now, TickMs) feeds timers and time stamps; it is the
//   backend's: the wall clock for real windows, a virtual clock headless.
// - The application owns its forms and data modules (frees them when it is
//   destroyed) and keeps a short log of recent UI events for failure reports
//   and the crash reporter.
//
// Exactly one TApplication exists at a time; `Application` points at it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/datetime.h"
#include "platform/ui/forms.h"

namespace ks {

class TTimer;
class TCrashReporter;
class TBitmap;

// A request for a message box, as the backend receives it.
struct TMessageBoxRequest {
  TMsgDlgType kind = TMsgDlgType::Information;
  std::string text;  // Windows-1252
  TMsgDlgButtons buttons = mbOK;
  std::string caption;
};

// A request for a folder, open or save dialog.
struct TFileDialogRequest {
  enum Kind { Folder, Open, Save } kind = Folder;
  std::string title;
  std::string initialDir;
  std::string fileName;  // proposed name; the chosen path on return
  std::string filter;    // "Text files|*.txt|All files|*.*"
  std::string defaultExt;
};

// A request for a one-line text prompt (an input box).
struct TInputQueryRequest {
  std::string caption;
  std::string prompt;
  std::string value;  // proposed; the text entered on return
};

// What a backend provides: windows, boxes, dialogs, the clock and the loop.
class TUiBackend {
 public:
  virtual ~TUiBackend() = default;
  virtual TModalResult ShowMessageBox(const TMessageBoxRequest& request) = 0;
  // Runs the modal loop of `form` until its ModalResult is set; a backend
  // without a user (headless) runs the test's script here.
  virtual void RunModal(TForm& form) = 0;
  // True when the user chose; `request.fileName` then holds the path.
  virtual bool RunFileDialog(TFileDialogRequest& request) = 0;
  // True on OK, with `request.value` the text entered; false on Cancel.
  virtual bool RunInputQuery(TInputQueryRequest& request) {
    (void)request;
    return false;
  }
  virtual void FormShown(TForm& form) = 0;
  virtual void FormHidden(TForm& form) = 0;
  virtual void FormFreed(TForm& form) { (void)form; }
  virtual void CursorChanged(TCursor cursor) { (void)cursor; }
  // The program's skin by its stored name ("Native", "Office2010Blue",
  // "Xmas2008Blue" ...); a real backend shows it as one of a few palettes.
  virtual void SkinChanged(const std::string& skinName) { (void)skinName; }
  // The program as the desktop knows it: the name of its desktop entry
  // (without ".desktop"), which joins its windows to the entry in the task
  // bar, and its icon for every window, as PNG files of several sizes.
  virtual void SetProgramIdentity(const std::string& desktopName, const std::vector<std::string>& iconPngs) {
    (void)desktopName;
    (void)iconPngs;
  }
  // Delivers the backend's pending events (without blocking).
  virtual void ProcessBackendEvents() {}
  // The main loop: returns when the application terminates.
  virtual void RunLoop() = 0;
  virtual int64_t TickMs() = 0;
  virtual TDateTime Now() = 0;
  virtual void Sleep(uint32_t ms) = 0;
  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
  // The screen less the task bars and docks; the whole screen by default.
  virtual int WorkAreaWidth() { return ScreenWidth(); }
  virtual int WorkAreaHeight() { return ScreenHeight(); }
  // The width a control the backend draws itself (a tool button) needs for
  // `caption`'s text, without its margins: the width table's by default.
  virtual int DrawnCaptionWidth(const TFont& font, const std::string& caption);
  // A shell "open", a clipboard write: recorded headless.
  virtual void ShellOpen(const std::string& target) = 0;
  virtual void SetClipboardText(const std::string& text) = 0;
  virtual std::string ClipboardText() = 0;
  // A picture on the clipboard is pixels: a write replaces the text, and
  // the read is false when the clipboard holds no picture.
  virtual void SetClipboardPicture(const TBitmap& picture) = 0;
  virtual bool ClipboardPicture(TBitmap& picture) = 0;
};

using TExceptionEvent = std::function<void(TPersistent* sender, const Exception& e)>;
using TIdleEvent = std::function<void(TPersistent* sender, bool& done)>;

class TApplication : public TComponent {
 public:
  explicit TApplication(std::unique_ptr<TUiBackend> backend);
  ~TApplication() override;
  std::string ClassName() const override { return "TApplication"; }

  TUiBackend& Backend() const { return *backend_; }

  std::string Title;
  std::string ExeName;  // the program file; its folder is the program folder
  std::string Version;  // for crash reports
  TForm* MainForm() const { return mainForm_; }
  void SetMainForm(TForm* form);

  // ---- the one dispatch
  void Dispatch(TPersistent* sender, const std::function<void()>& fn);
  void HandleException(TPersistent* sender, const std::exception& e);
  // Shows the message of `e` in an error box.
  void ShowException(const Exception& e);
  TExceptionEvent OnException;
  TIdleEvent OnIdle;
  TCrashReporter* CrashReporter() const { return crashReporter_; }

  // ---- the pump
  void ProcessMessages();
  // Runs fn at the next pump.
  void Post(std::function<void()> fn);
  // Frees the component at the next pump (a form closing itself).
  void ReleaseComponent(TComponent* component);
  // Fires every timer due at the current clock, in order of due time.
  void FireDueTimers();
  void UpdateActions();
  // The main loop of the backend; ends at Terminate.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // One idle step: OnIdle and the action updates.
  void Idle();

  // ---- clock
  TDateTime Now() const { return backend_->Now(); }
  int64_t TickMs() const { return backend_->TickMs(); }
  void Sleep(uint32_t ms) { backend_->Sleep(ms); }

  // ---- recent events for reports ("click FormLogin.btnOK")
  void LogEvent(const std::string& text);
  const std::deque<std::string>& RecentEvents() const { return recent_; }

  // ---- timers (registered by TTimer)
  void AddTimer(TTimer* timer);
  void RemoveTimer(TTimer* timer);
  const std::vector<TTimer*>& Timers() const { return timers_; }

  // Top-level and docked forms that exist, in creation order.
  const std::vector<TForm*>& Forms() const { return forms_; }
  // The first form of that class, or nullptr.
  TForm* FindForm(const std::string& className) const;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TForm;
  friend class TCrashReporter;
  void AddForm(TForm* form);
  void RemoveForm(TForm* form);

  std::unique_ptr<TUiBackend> backend_;
  TForm* mainForm_ = nullptr;
  TCrashReporter* crashReporter_ = nullptr;
  std::deque<std::function<void()>> posted_;
  std::vector<TComponent*> releases_;
  std::vector<TTimer*> timers_;
  std::vector<TForm*> forms_;
  std::deque<std::string> recent_;
  bool terminated_ = false;
  int pumpDepth_ = 0;
};

extern TApplication* Application;

class TScreen {
 public:
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor);
  int Width() const;
  int Height() const;
  // The shown top-level form brought to the front last.
  TForm* ActiveForm() const;
  const std::vector<TForm*>& Forms() const;

 private:
  TCursor cursor_ = TCursor::crDefault;
};

extern TScreen Screen;

// Sets the screen cursor and restores the previous one on every way out.
class TCursorGuard {
 public:
  explicit TCursorGuard(TCursor cursor = TCursor::crHourGlass) : saved_(Screen.Cursor()) { Screen.SetCursor(cursor); }
  ~TCursorGuard() { Screen.SetCursor(saved_); }
  TCursorGuard(const TCursorGuard&) = delete;
  TCursorGuard& operator=(const TCursorGuard&) = delete;

 private:
  TCursor saved_;
};

// A pointer to a component that becomes nullptr when the component is freed
// (window registries, the last active form).
template <class T>
class TComponentRef {
 public:
  TComponentRef() = default;
  explicit TComponentRef(T* target) { Set(target); }
  ~TComponentRef() { Set(nullptr); }
  TComponentRef(const TComponentRef&) = delete;
  TComponentRef& operator=(const TComponentRef&) = delete;
  TComponentRef& operator=(T* target) {
    Set(target);
    return *this;
  }
  T* Get() const { return watcher_ ? static_cast<T*>(watcher_->target) : nullptr; }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }

 private:
  class Watcher : public TComponent {
   public:
    Watcher() : TComponent(nullptr) {}
    TComponent* target = nullptr;

   protected:
    void Notification(TComponent* c, TOperation op) override {
      TComponent::Notification(c, op);
      if (op == opRemove && c == target) target = nullptr;
    }
  };
  void Set(T* target) {
    if (watcher_ && watcher_->target != nullptr) watcher_->RemoveFreeNotification(watcher_->target);
    if (target == nullptr) {
      watcher_.reset();
      return;
    }
    if (!watcher_) watcher_ = std::make_unique<Watcher>();
    watcher_->target = target;
    watcher_->FreeNotification(target);
  }
  std::unique_ptr<Watcher> watcher_;
};

}  // namespace ks
