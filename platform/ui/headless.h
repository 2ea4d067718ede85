// The headless backend and its test driver: windows without a display.
//
// THeadlessBackend promises:
// - A script: an ordered list of expectations of message boxes, modal
//   windows and file or folder dialogs.  When the code shows one, the next
//   expectation must match it (boxes by kind and text: exact, prefix or
//   regex); it is answered as the expectation says.  Anything unexpected is
//   a failure (reported at once through OnFailure and kept), is answered
//   No/Cancel/OK (a modal window closes with mrCancel) so the code goes on,
//   and appears in the transcript.  OnEveryModal handlers answer recurring
//   windows that no expectation names.  Expectations left unused fail in
//   VerifyAllUsed().
// - Modal loops do not loop: ShowModal shows the window and runs the next
//   expectation's routine, which drives it; a window left without a
//   ModalResult fails and closes with mrCancel.  Nesting just works.
// - A virtual clock: Advance(ms) steps to each due timer in order, fires it
//   through the dispatch and pumps; Sleep(ms) moves the clock and fires
//   nothing.
// - Driving (Click, Type, Key, Focus, Select, Check, Menu, ButtonClick)
//   runs the same entry points a real backend's widgets call, each event
//   through Application->Dispatch, then pumps.  It refuses what a user could
//   not do (a hidden or disabled control, a read-only editor, a control
//   behind a modal window, an item a list lacks), naming the control; a
//   refusal is a failure and does nothing.
// - A transcript of everything shown and done, and the state of the windows
//   involved, with passwords as bullets (Report()).  Cursor changes,
//   clipboard writes and shell calls are recorded too.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/pictures.h"

namespace ks {

class TCustomEdit;
class TComboBox;
class TCheckComboBox;
class TCheckBox;
class TListBox;
class TCheckListBox;
class TRadioGroup;
class TPageControl;
class TTabSheet;
class TPopupMenu;
class TButtonEdit;
class TMRUEdit;
class THeadlessBackend;
using TUiDriver = THeadlessBackend;

// What a box expectation matches.
class Box {
 public:
  static Box Error(std::string text) { return Box(TMsgDlgType::Error, std::move(text)); }
  static Box Warning(std::string text) { return Box(TMsgDlgType::Warning, std::move(text)); }
  static Box Information(std::string text) { return Box(TMsgDlgType::Information, std::move(text)); }
  // A Yes/No question (any icon).
  static Box Question(std::string text) {
    Box b(TMsgDlgType::Confirmation, std::move(text));
    b.question_ = true;
    return b;
  }
  Box& Prefix() {
    mode_ = Mode::Prefix;
    return *this;
  }
  Box& Regex() {
    mode_ = Mode::Regex;
    return *this;
  }
  bool Matches(const TMessageBoxRequest& r) const;
  std::string Describe() const;

 private:
  enum class Mode { Exact, Prefix, Regex };
  Box(TMsgDlgType kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  TMsgDlgType kind_;
  std::string text_;
  Mode mode_ = Mode::Exact;
  bool question_ = false;
};

// What a dialog expectation matches: the dialog's kind and title.
struct Folder {
  explicit Folder(std::string t) : title(std::move(t)) {}
  std::string title;
};
struct FileOpen {
  explicit FileOpen(std::string t) : title(std::move(t)) {}
  std::string title;
};
struct FileSave {
  explicit FileSave(std::string t) : title(std::move(t)) {}
  std::string title;
};

// An input box, by its caption and prompt; answered with a text or Cancel.
struct Input {
  Input(std::string c, std::string p) : caption(std::move(c)), prompt(std::move(p)) {}
  std::string caption, prompt;
};

class TExpectation {
 public:
  enum Kind { BoxKind, ModalKind, DialogKind, InputKind };
  // Box: the button pressed (default: OK, or Yes for a question).
  TExpectation& Answer(TModalResult result) {
    answer = result;
    return *this;
  }
  // Dialog: the folder or file chosen; input box: the text typed.
  TExpectation& Answer(const std::string& path) {
    chosen = path;
    cancel = false;
    return *this;
  }
  TExpectation& Cancel() {
    cancel = true;
    return *this;
  }

  Kind kind = BoxKind;
  std::string description;
  std::unique_ptr<Box> box;
  TModalResult answer = mrNone;
  TFileDialogRequest::Kind dialogKind = TFileDialogRequest::Folder;
  std::string title, chosen, prompt;
  bool cancel = true;
  std::function<bool(TForm&)> matches;
  std::function<void(TForm&, TUiDriver&)> run;
  bool used = false;
};

class THeadlessBackend : public TUiBackend {
 public:
  // The virtual clock starts at `start`; the screen has the given size.
  THeadlessBackend(TDateTime start, int screenWidth = 1280, int screenHeight = 1024);
  ~THeadlessBackend() override;

  // ---- the script
  TExpectation& Expect(const Box& box);
  TExpectation& Expect(const Folder& dialog);
  TExpectation& Expect(const FileOpen& dialog);
  TExpectation& Expect(const FileSave& dialog);
  TExpectation& Expect(const Input& box);
  template <class T, class Fn>
  TExpectation& ExpectModal(Fn fn) {
    auto e = std::make_unique<TExpectation>();
    e->kind = TExpectation::ModalKind;
    e->description = "modal " + DemangledTypeName(typeid(T));
    e->matches = [](TForm& f) {
      if constexpr (std::is_same_v<T, TForm>) return true;
      else return dynamic_cast<T*>(&f) != nullptr;
    };
    e->run = [fn](TForm& f, TUiDriver& d) { fn(static_cast<T&>(f), d); };
    return Add(std::move(e));
  }
  template <class T, class Fn>
  void OnEveryModal(Fn fn) {
    every_.push_back({[](TForm& f) { return dynamic_cast<T*>(&f) != nullptr; },
                      [fn](TForm& f, TUiDriver& d) { fn(static_cast<T&>(f), d); }});
  }
  // Fails for every expectation that was never used.
  void VerifyAllUsed();

  // ---- failures and the report
  std::function<void(const std::string&)> OnFailure;
  // Called at every box before it is matched (a test checks the state the
  // program is in when it shows one).
  std::function<void(const TMessageBoxRequest&)> OnBox;
  const std::vector<std::string>& Failures() const { return failures_; }
  const std::vector<std::string>& Transcript() const { return transcript_; }
  // The transcript and one line per form involved (UTF-8).
  std::string Report() const;
  void Note(const std::string& text);

  // ---- clock
  void Advance(int64_t ms);
  int64_t Tick() const { return tick_; }

  // ---- driving
  bool Click(TControl* control);
  bool DblClick(TControl* control);
  // Pointer gestures at a point of the control (its own coordinates): a
  // press, a release, a move (the buttons held in `shift`); a click there
  // (press, Click for the left button, release) and a double-click (the
  // first click, then a press with ssDouble, DblClick and the release).
  bool MouseDown(TControl* control, TMouseButton button, int x, int y, TShiftState shift = 0);
  bool MouseUp(TControl* control, TMouseButton button, int x, int y, TShiftState shift = 0);
  bool MouseMove(TControl* control, int x, int y, TShiftState shift = 0);
  bool ClickAt(TControl* control, int x, int y, TMouseButton button = TMouseButton::mbLeft, TShiftState shift = 0);
  bool DblClickAt(TControl* control, int x, int y, TShiftState shift = 0);
  bool Type(TCustomEdit* edit, const std::string& text);
  // Replaces the whole text as a user would: focus, Backspace until the
  // edit is empty, then types `text`.
  bool Retype(TCustomEdit* edit, const std::string& text);
  bool Key(TWindowedControl* control, TKey key, TShiftState shift = 0);
  bool Focus(TWindowedControl* control);
  // Selects `length` characters from `start` in an editor as a user drags
  // over them: the editor takes the focus, the selection is made, then the
  // mouse button's release.
  bool Select(TCustomEdit* edit, int start, int length);
  bool Select(TComboBox* combo, const std::string& item);
  bool Select(TListBox* list, const std::string& item);
  bool Select(TRadioGroup* group, const std::string& item);
  bool Select(TPageControl* pages, const std::string& caption);
  bool Check(TCheckComboBox* combo, const std::vector<std::string>& items);
  bool Check(TCheckBox* box, bool checked);
  bool Check(TCheckListBox* list, const std::string& item, bool checked);
  // Opens the pop-up (OnPopup) and clicks the item at `path` ("A|B").
  bool Menu(TPopupMenu* popup, const std::string& path);
  // Clicks an item of the form's main menu.
  bool MainMenu(TForm* form, const std::string& path);
  bool ButtonClick(TButtonEdit* edit);
  bool ButtonClick(TMRUEdit* edit);
  // Closes the window as its close box would.
  bool CloseWindow(TForm* form);
  // Runs fn at the next pump (a second click during a long run).
  void AtNextPump(std::function<void()> fn);
  void Pump();

  // Recorded outside effects.
  const std::vector<std::string>& ShellCalls() const { return shell_; }
  // The last file or folder dialog asked for (its title, folder, filter).
  const TFileDialogRequest& LastFileDialog() const { return lastDialog_; }
  std::string Clipboard() const { return clipboard_; }

  // ---- TUiBackend
  TModalResult ShowMessageBox(const TMessageBoxRequest& request) override;
  void RunModal(TForm& form) override;
  bool RunFileDialog(TFileDialogRequest& request) override;
  bool RunInputQuery(TInputQueryRequest& request) override;
  void FormShown(TForm& form) override;
  void FormHidden(TForm& form) override;
  void FormFreed(TForm& form) override;
  void CursorChanged(TCursor cursor) override;
  void ProcessBackendEvents() override;
  void RunLoop() override;
  int64_t TickMs() override { return tick_; }
  TDateTime Now() override;
  void Sleep(uint32_t ms) override { tick_ += ms; }
  int ScreenWidth() override { return screenWidth_; }
  int ScreenHeight() override { return screenHeight_; }
  int WorkAreaWidth() override { return workWidth_ > 0 ? workWidth_ : screenWidth_; }
  int WorkAreaHeight() override { return workHeight_ > 0 ? workHeight_ : screenHeight_; }
  // A screen of another size (a small laptop's).
  void SetScreenSize(int width, int height) {
    screenWidth_ = width;
    screenHeight_ = height;
  }
  // The work area's size; 0 stands for the screen's.
  void SetWorkArea(int width, int height) {
    workWidth_ = width;
    workHeight_ = height;
  }
  void ShellOpen(const std::string& target) override;
  void SetClipboardText(const std::string& text) override;
  std::string ClipboardText() override { return clipboard_; }
  void SetClipboardPicture(const TBitmap& picture) override;
  bool ClipboardPicture(TBitmap& picture) override;

 private:
  TExpectation& Add(std::unique_ptr<TExpectation> e);
  TExpectation* NextUnused();
  void Fail(const std::string& message);
  // Why a user could not act on `control` ("" when they could).
  std::string Refusal(const TControl* control) const;
  bool Refuse(const std::string& action, const TControl* control);
  std::string Path(const TComponent* c) const;
  bool FocusForUser(TWindowedControl* control);
  void Record(const std::string& text);
  // A user's action: in the transcript and among the application's events.
  void Act(const std::string& text);

  TDateTime start_;
  int64_t tick_ = 0;
  int screenWidth_, screenHeight_;
  int workWidth_ = 0, workHeight_ = 0;
  std::vector<std::unique_ptr<TExpectation>> script_;
  struct Every {
    std::function<bool(TForm&)> matches;
    std::function<void(TForm&, TUiDriver&)> run;
  };
  std::vector<Every> every_;
  std::vector<std::string> failures_;
  std::vector<std::string> transcript_;
  std::vector<TForm*> modalStack_;
  std::vector<std::string> involved_;  // last description of each form shown
  std::vector<const TForm*> involvedForms_;
  std::vector<std::function<void()>> atNextPump_;
  std::vector<std::string> shell_;
  std::string clipboard_;
  std::optional<TBitmap> clipboardPicture_;
  TFileDialogRequest lastDialog_;
};

}  // namespace ks
