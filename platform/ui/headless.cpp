#include "platform/ui/headless.h"

#include <algorithm>

#include "platform/runtime/encoding.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"
#include "platform/ui/menus.h"
#include "platform/ui/stdctrls.h"
#include "platform/ui/timers.h"

namespace ks {

// ---- Box ---------------------------------------------------------------------------------

bool Box::Matches(const TMessageBoxRequest& r) const {
  // A question is known by its buttons: Yes and No must both be offered, and the kind is ignored.
  // For other boxes the kind must be equal and neither Yes nor No may be present, so a warning
  // with Yes and No matches only as a question.
  if (question_) {
    if ((r.buttons & (mbYes | mbNo)) != (mbYes | mbNo)) return false;
  } else if (r.kind != kind_ || (r.buttons & (mbYes | mbNo)) != 0) {
    return false;
  }
  switch (mode_) {
    case Mode::Exact: return r.text == text_;
    // A request shorter than text_ simply compares unequal: "Save" matches "Save changes?" but not
    // "Sav".
    case Mode::Prefix: return r.text.compare(0, text_.size(), text_) == 0;
    // The pattern may match anywhere in the text, so it needs ^ and $ to cover the whole. It is
    // compiled on each call, and a malformed one throws std::regex_error from here, not when the
    // expectation is added.
    case Mode::Regex: return std::regex_search(r.text, std::regex(text_));
  }
  return false;
}

std::string Box::Describe() const {
  std::string kind = question_ ? "Question" : MsgDlgTypeName(kind_);
  std::string how = mode_ == Mode::Prefix ? " (prefix)" : mode_ == Mode::Regex ? " (regex)" : "";
  return "box " + kind + " \"" + text_ + "\"" + how;
}

// ---- backend --------------------------------------------------------------------------------

THeadlessBackend::THeadlessBackend(TDateTime start, int screenWidth, int screenHeight)
    : start_(start), screenWidth_(screenWidth), screenHeight_(screenHeight) {}

THeadlessBackend::~THeadlessBackend() = default;

// TDateTime counts days and tick_ milliseconds, so 43200000 ticks add 0.5, half a day.
TDateTime THeadlessBackend::Now() { return start_ + static_cast<double>(tick_) / 86400000.0; }

// The stamp is the simulated time, so lines between two calls of Advance carry the same one. In
// the format, nn stands for minutes.
void THeadlessBackend::Record(const std::string& text) {
  transcript_.push_back(FormatDateTime("hh:nn:ss", Now()) + ": " + text);
}

void THeadlessBackend::Note(const std::string& text) { Record(text); }

// For what the user does, as opposed to what the program shows: the text also goes to the
// application's event log, if there is an application.
void THeadlessBackend::Act(const std::string& text) {
  Record(text);
  if (Application != nullptr) Application->LogEvent(text);
}

// Does not throw, so each caller must itself return or choose a fallback. failures_ keeps the text
// in Windows-1252; the callback gets it as UTF-8.
void THeadlessBackend::Fail(const std::string& message) {
  failures_.push_back(message);
  Record("FAILURE: " + message);
  if (OnFailure) OnFailure(Win1252ToUtf8(message));
}

// The reference points to the heap object, not into the vector, so it stays valid for further
// setup when later expectations make script_ grow.
TExpectation& THeadlessBackend::Add(std::unique_ptr<TExpectation> e) {
  script_.push_back(std::move(e));
  return *script_.back();
}

// Later entries are not tried when this one does not fit, which is how the order of the script is
// enforced. Null means the script is used up.
TExpectation* THeadlessBackend::NextUnused() {
  for (auto& e : script_) {
    if (!e->used) return e.get();
  }
  return nullptr;
}

// The box is copied, so the caller may pass a temporary. The description is built now because
// failure messages quote it later.
TExpectation& THeadlessBackend::Expect(const Box& box) {
  auto e = std::make_unique<TExpectation>();
  e->kind = TExpectation::BoxKind;
  e->box = std::make_unique<Box>(box);
  e->description = box.Describe();
  return Add(std::move(e));
}

namespace {
std::unique_ptr<TExpectation> DialogExpectation(TFileDialogRequest::Kind kind, const std::string& title) {
  auto e = std::make_unique<TExpectation>();
  e->kind = TExpectation::DialogKind;
  e->dialogKind = kind;
  e->title = title;
  const char* name = kind == TFileDialogRequest::Folder ? "folder" : kind == TFileDialogRequest::Open ? "open" : "save";
  e->description = std::string(name) + " \"" + title + "\"";
  return e;
}
}  // namespace

TExpectation& THeadlessBackend::Expect(const Folder& d) { return Add(DialogExpectation(TFileDialogRequest::Folder, d.title)); }
TExpectation& THeadlessBackend::Expect(const FileOpen& d) { return Add(DialogExpectation(TFileDialogRequest::Open, d.title)); }
TExpectation& THeadlessBackend::Expect(const FileSave& d) { return Add(DialogExpectation(TFileDialogRequest::Save, d.title)); }

TExpectation& THeadlessBackend::Expect(const Input& box) {
  auto e = std::make_unique<TExpectation>();
  e->kind = TExpectation::InputKind;
  e->title = box.caption;
  e->prompt = box.prompt;
  e->description = "input \"" + box.caption + "\" \"" + box.prompt + "\"";
  return Add(std::move(e));
}

void THeadlessBackend::VerifyAllUsed() {
  for (auto& e : script_) {
    if (!e->used) {
      // Marked before reporting, so a second call does not report the same expectation again.
      e->used = true;
      Fail("expected " + e->description + " was never shown");
    }
  }
}

TModalResult THeadlessBackend::ShowMessageBox(const TMessageBoxRequest& r) {
  // Runs before the script is looked at, so a handler can still add the expectation for this very
  // box.
  if (OnBox) OnBox(r);
  const std::string shown = "box " + MsgDlgTypeName(r.kind) + " \"" + r.text + "\" " + MsgDlgButtonsText(r.buttons);
  TExpectation* next = NextUnused();
  if (next != nullptr && next->kind == TExpectation::BoxKind && next->box->Matches(r)) {
    next->used = true;
    TModalResult answer = next->answer;
    // An expectation without an answer agrees: Yes if that button is offered, otherwise OK.
    if (answer == mrNone) answer = (r.buttons & mbYes) ? mrYes : mrOk;
    Record(shown + " -> " + ModalResultName(answer));
    return answer;
  }
  // An unexpected box gets the most declining answer it offers: Yes/No/Cancel gives No, OK/Cancel
  // gives Cancel, OK alone gives OK. The pending expectation stays unused, so a later box can
  // still match it.
  const TModalResult answer = (r.buttons & mbNo) ? mrNo : (r.buttons & mbCancel) ? mrCancel : mrOk;
  Record(shown + " -> " + ModalResultName(answer) + " UNEXPECTED");
  Fail("unexpected " + shown + (next != nullptr ? "; expected " + next->description : "; no box was expected"));
  return answer;
}

// Replaces the modal loop: one function plays the user inside the window, then the window is
// closed with the result it left. The method returns in each case, so the program under it goes on
// even after a failure.
void THeadlessBackend::RunModal(TForm& form) {
  modalStack_.push_back(&form);
  // The destructor takes the form off the stack on the early return and on exceptions too. A stale
  // entry would make Refusal reject input to the windows below.
  struct Pop {
    std::vector<TForm*>& s;
    ~Pop() { s.pop_back(); }
  } pop{modalStack_};
  TExpectation* next = NextUnused();
  std::function<void(TForm&, TUiDriver&)> run;
  if (next != nullptr && next->kind == TExpectation::ModalKind && next->matches(form)) {
    next->used = true;
    run = next->run;
  } else {
    // Standing handlers are a fallback when the script does not fit, and they are not used up.
    // There is no break, so the last match in every_ wins.
    for (const auto& e : every_) {
      if (e.matches(form)) run = e.run;
    }
  }
  // Tells after the run whether the form still exists; the reference alone could not.
  TComponentRef<TForm> ref(&form);
  if (!run) {
    Fail("unexpected modal " + form.Name() + " \"" + form.Caption() + "\"" +
         (next != nullptr ? "; expected " + next->description : ""));
    // With nobody to play the user, the window is cancelled so that the caller gets a result.
    form.SetModalResult(mrCancel);
  } else {
    run(form, *this);
    // Must come before the form is used again, since a freed form cannot even be asked for its
    // name.
    if (ref.Get() == nullptr) {
      Fail("modal window freed while it was shown");
      return;
    }
    if (form.ModalResult() == mrNone) {
      Fail("modal " + form.Name() + " was left without a ModalResult");
      form.SetModalResult(mrCancel);
    }
  }
  // Read before CloseModal, so the message below names the result the close was tried with.
  TModalResult result = form.ModalResult();
  bool closed = false;
  Application->Dispatch(&form, [&] { closed = form.CloseModal(); });
  if (!closed) {
    // A refusal does not keep the window up for another try: the result becomes mrCancel and the
    // method goes on to return.
    Fail("modal " + form.Name() + " refused to close with " + ModalResultName(result));
    form.SetModalResult(mrCancel);
  }
  Record("modal " + form.Name() + " ends " + ModalResultName(form.ModalResult()));
}

bool THeadlessBackend::RunFileDialog(TFileDialogRequest& r) {
  // Stored before an answer is filled in, so the copy holds the request as the program made it,
  // without the chosen file name.
  lastDialog_ = r;
  const char* name = r.kind == TFileDialogRequest::Folder ? "folder" : r.kind == TFileDialogRequest::Open ? "open" : "save";
  const std::string shown = std::string(name) + " \"" + r.title + "\"";
  TExpectation* next = NextUnused();
  // The kind and the whole title must be equal; there is no prefix or regex form as for boxes.
  if (next != nullptr && next->kind == TExpectation::DialogKind && next->dialogKind == r.kind && next->title == r.title) {
    next->used = true;
    if (next->cancel) {
      Record(shown + " -> cancel");
      return false;
    }
    // Set only when the dialog is accepted; both cancel paths leave the request as it came.
    r.fileName = next->chosen;
    Record(shown + " -> \"" + r.fileName + "\"");
    return true;
  }
  Record(shown + " -> cancel UNEXPECTED");
  Fail("unexpected " + shown + (next != nullptr ? "; expected " + next->description : ""));
  return false;
}

bool THeadlessBackend::RunInputQuery(TInputQueryRequest& r) {
  const std::string shown = "input \"" + r.caption + "\" \"" + r.prompt + "\"";
  TExpectation* next = NextUnused();
  if (next != nullptr && next->kind == TExpectation::InputKind && next->title == r.caption &&
      next->prompt == r.prompt) {
    next->used = true;
    if (next->cancel) {
      Record(shown + " -> cancel");
      return false;
    }
    r.value = next->chosen;
    Record(shown + " -> \"" + r.value + "\"");
    return true;
  }
  Record(shown + " -> cancel UNEXPECTED");
  Fail("unexpected " + shown + (next != nullptr ? "; expected " + next->description : ""));
  return false;
}

void THeadlessBackend::FormShown(TForm& form) {
  Record(std::string(form.IsModal() ? "show modal " : "show ") + form.Name() + " \"" + form.Caption() + "\"");
  // involvedForms_ and involved_ run in parallel: index i holds a form and its description. A form
  // shown again keeps its entry, so the two must always grow together.
  if (std::find(involvedForms_.begin(), involvedForms_.end(), &form) == involvedForms_.end()) {
    involvedForms_.push_back(&form);
    involved_.push_back(form.DescribeForm());
  }
}

void THeadlessBackend::FormHidden(TForm& form) {
  Record("hide " + form.Name());
  for (size_t i = 0; i < involvedForms_.size(); ++i) {
    // Refreshed while the form can still be described, because this is the text that remains if it
    // is freed later.
    if (involvedForms_[i] == &form) involved_[i] = form.DescribeForm();
  }
}

void THeadlessBackend::FormFreed(TForm& form) {
  for (size_t i = 0; i < involvedForms_.size(); ++i) {
    if (involvedForms_[i] == &form) {
      // Only the last description remains of a freed window.
      involved_[i] += " (freed)";
      // The address may be reused by a new form, which must then get its own entry. Null also
      // tells Report to use the stored text.
      involvedForms_[i] = nullptr;
    }
  }
}

void THeadlessBackend::CursorChanged(TCursor cursor) { Record("cursor " + CursorName(cursor)); }

void THeadlessBackend::ProcessBackendEvents() {
  std::vector<std::function<void()>> run;
  // Taking the list first keeps the loop valid when a function calls AtNextPump: the new one lands
  // in the emptied list and waits for the next round.
  run.swap(atNextPump_);
  for (auto& fn : run) Application->Dispatch(Application, fn);
}

// The bound of 1000 rounds lets the loop return even if handlers keep posting new work.
void THeadlessBackend::RunLoop() {
  // Without a user the loop ends when nothing is left to do.
  for (int i = 0; i < 1000 && !Application->Terminated(); ++i) Application->ProcessMessages();
}

void THeadlessBackend::ShellOpen(const std::string& target) {
  shell_.push_back(target);
  Record("shell open \"" + target + "\"");
}

void THeadlessBackend::SetClipboardText(const std::string& text) {
  clipboard_ = text;
  // Text and picture replace each other, so at most one of them is held.
  clipboardPicture_.reset();
  Record("clipboard \"" + text + "\"");
}

void THeadlessBackend::SetClipboardPicture(const TBitmap& picture) {
  clipboard_.clear();
  clipboardPicture_ = picture;
  Record("clipboard picture " + std::to_string(picture.Width()) + "x" + std::to_string(picture.Height()));
}

bool THeadlessBackend::ClipboardPicture(TBitmap& picture) {
  // On false the caller's bitmap is left untouched.
  if (!clipboardPicture_) return false;
  picture = *clipboardPicture_;
  return true;
}

std::string THeadlessBackend::Report() const {
  std::string out = "Transcript:\n";
  for (const auto& line : transcript_) out += "  " + Win1252ToUtf8(line) + "\n";
  out += "Windows:\n";
  for (size_t i = 0; i < involved_.size(); ++i) {
    // A living form is described as it is now, a freed one by its last stored text.
    const std::string d = involvedForms_[i] != nullptr ? involvedForms_[i]->DescribeForm() : involved_[i];
    out += "  " + Win1252ToUtf8(d) + "\n";
  }
  return out;
}

// ---- clock ---------------------------------------------------------------------------------

void THeadlessBackend::Advance(int64_t ms) {
  // Time goes from one due timer to the next instead of jumping to the target, so each handler
  // sees its own time. From tick 0 with 250 ms and a 100 ms timer, the clock stops at 100 and 200,
  // finds 300 beyond the target and ends at 250.
  const int64_t target = tick_ + ms;
  for (;;) {
    // One past the target stands for "nothing due". The timers are searched afresh each round,
    // because handlers may start, stop or free them.
    int64_t due = target + 1;
    for (TTimer* t : Application->Timers()) {
      if (t->Running() && t->DueTick() < due) due = t->DueTick();
    }
    if (due > target) break;
    // A timer already overdue must not turn the clock back. The loop relies on ProcessMessages to
    // rearm or stop the due timer; one that stayed due would be found again.
    tick_ = std::max(tick_, due);
    Application->ProcessMessages();
  }
  tick_ = target;
  // Runs even if no timer was due, so Advance(0) still handles waiting messages.
  Application->ProcessMessages();
}

// ---- driving ---------------------------------------------------------------------------------

std::string THeadlessBackend::Path(const TComponent* c) const {
  if (c == nullptr) return "(none)";
  const auto* ctl = dynamic_cast<const TControl*>(c);
  // A control is asked for the form it sits on; other components, such as pop-up menus, can only
  // be placed by an owner that is a form.
  const TForm* form = ctl != nullptr ? ctl->ParentForm() : dynamic_cast<const TForm*>(c->Owner());
  const std::string name = c->Name().empty() ? c->ClassName() : c->Name();
  // A form stands alone, while a button Save on a form Main gives "Main.Save".
  if (form == nullptr || form == c) return name;
  return form->Name() + "." + name;
}

// Returns the first reason why a user could not act on the control, or "" if there is none. The
// null check comes first because the others call the control.
std::string THeadlessBackend::Refusal(const TControl* control) const {
  if (control == nullptr) return "there is no such control";
  const TForm* form = control->ParentForm();
  if (form == nullptr || !control->IsShowing()) return "it is not shown";
  if (!control->IsEnabledInTree()) return "it is disabled";
  if (!modalStack_.empty()) {
    // Only the top modal window (and what is docked in it) takes input.
    const TForm* top = modalStack_.back();
    // The walk starts at the control itself, so the top modal form counts as inside.
    bool inside = false;
    for (const TControl* c = control; c != nullptr; c = c->Parent()) inside = inside || c == top;
    if (!inside) return "it is behind the modal window " + top->Name();
  }
  return "";
}

// True means the caller must stop, and the failure is then already recorded. A null control is
// allowed and appears as "(none)".
bool THeadlessBackend::Refuse(const std::string& action, const TControl* control) {
  const std::string why = Refusal(control);
  if (why.empty()) return false;
  Fail("cannot " + action + " " + Path(control) + ": " + why);
  return true;
}

bool THeadlessBackend::FocusForUser(TWindowedControl* control) {
  TForm* form = control->ParentForm();
  if (form == nullptr || form->ActiveControl() == control) return true;
  bool moved = false;
  Application->Dispatch(control, [&] {
    form->SetActiveControl(control);
    // Reached only if SetActiveControl returns, so moved stays false when it throws, for example
    // from a handler that rejects the old editor's value.
    moved = true;
  });
  // The form is asked again, because handlers run by the change may have put the focus elsewhere.
  return moved && form->ActiveControl() == control;
}

// True means the user could perform the action, not that it had an effect: a click lost to a focus
// refusal also returns true. The other actions that move the focus follow the same rule.
bool THeadlessBackend::Click(TControl* control) {
  if (Refuse("click", control)) return false;
  Act("click " + Path(control));
  auto* w = dynamic_cast<TWindowedControl*>(control);
  // A click moves the focus first; an editor that refuses to let go keeps it
  // and the click is lost, as on screen.
  if (w != nullptr && w->TabStop && dynamic_cast<TForm*>(w) == nullptr && !FocusForUser(w)) {
    Pump();
    return true;
  }
  Application->Dispatch(control, [control] { control->Click(); });
  Pump();
  return true;
}

bool THeadlessBackend::DblClick(TControl* control) {
  if (Refuse("double-click", control)) return false;
  Act("double-click " + Path(control));
  Application->Dispatch(control, [control] { control->DblClick(); });
  Pump();
  return true;
}

namespace {

const char* ButtonName(TMouseButton b) {
  return b == TMouseButton::mbLeft ? "left" : b == TMouseButton::mbRight ? "right" : "middle";
}

// The flag a button adds to the shift state while it is down; the middle button adds none.
TShiftState Held(TMouseButton b) { return b == TMouseButton::mbLeft ? ssLeft : b == TMouseButton::mbRight ? ssRight : 0; }

}  // namespace

// Sends only the press and does not move the focus; in ClickAt that happens in the Click that
// follows.
bool THeadlessBackend::MouseDown(TControl* control, TMouseButton button, int x, int y, TShiftState shift) {
  if (Refuse("press", control)) return false;
  Act(std::string("press ") + ButtonName(button) + " " + Path(control) + " at " + IntToStr(x) + "," + IntToStr(y));
  Application->Dispatch(control, [=] { control->MouseDown(button, shift | Held(button), x, y); });
  Pump();
  return true;
}

bool THeadlessBackend::MouseUp(TControl* control, TMouseButton button, int x, int y, TShiftState shift) {
  if (Refuse("release", control)) return false;
  Act(std::string("release ") + ButtonName(button) + " " + Path(control) + " at " + IntToStr(x) + "," + IntToStr(y));
  // Unlike in MouseDown, the button's own flag is not added, since it is no longer held.
  Application->Dispatch(control, [=] { control->MouseUp(button, shift, x, y); });
  Pump();
  return true;
}

// Not logged as an action, so moves leave no line in the transcript unless they are refused.
bool THeadlessBackend::MouseMove(TControl* control, int x, int y, TShiftState shift) {
  if (Refuse("move over", control)) return false;
  Application->Dispatch(control, [=] { control->MouseMove(shift, x, y); });
  Pump();
  return true;
}

// A left click is press, click, release; other buttons skip the click. Each part checks Refusal
// again, so if the press hides the control, the click is reported as a failure and false is
// returned.
bool THeadlessBackend::ClickAt(TControl* control, int x, int y, TMouseButton button, TShiftState shift) {
  if (!MouseDown(control, button, x, y, shift)) return false;
  if (button == TMouseButton::mbLeft && !Click(control)) return false;
  return MouseUp(control, button, x, y, shift);
}

// Six steps: press, click, release, then press with ssDouble, double-click, release. The first
// click is a full one, so its handlers run before the double-click.
bool THeadlessBackend::DblClickAt(TControl* control, int x, int y, TShiftState shift) {
  if (!ClickAt(control, x, y, TMouseButton::mbLeft, shift)) return false;
  if (!MouseDown(control, TMouseButton::mbLeft, x, y, shift | ssDouble)) return false;
  if (!DblClick(control)) return false;
  return MouseUp(control, TMouseButton::mbLeft, x, y, shift);
}

bool THeadlessBackend::Focus(TWindowedControl* control) {
  if (Refuse("focus", control)) return false;
  Act("focus " + Path(control));
  FocusForUser(control);
  Pump();
  return true;
}

bool THeadlessBackend::Type(TCustomEdit* edit, const std::string& text) {
  if (Refuse("type into", edit)) return false;
  if (edit->ReadOnly) {
    Fail("cannot type into " + Path(edit) + ": it is read-only");
    return false;
  }
  auto* plain = dynamic_cast<TEdit*>(edit);
  // A masked edit is logged as one bullet per character, so "abc" shows as three bullets and the
  // password reaches neither the transcript nor the event log.
  const std::string shown = plain != nullptr && plain->PasswordChar != 0 ? std::string(text.size(), '\x95') : text;
  Act("type " + Path(edit) + " \"" + shown + "\"");
  if (!FocusForUser(edit)) {
    Pump();
    return true;
  }
  TForm* form = edit->ParentForm();
  for (char ch : text) {
    TKey key = 0;
    TShiftState shift = 0;
    CharToKey(ch, key, shift);
    // A copy that DispatchKeyDown may set to 0 to swallow the key. The key-up below takes a fresh
    // copy of key, so it is sent even then.
    TKey down = key;
    Application->Dispatch(edit, [&] { form->DispatchKeyDown(down, shift); });
    // If the key-down moved the focus away, the character is dropped rather than sent to another
    // control.
    if (down != 0 && form->ActiveControl() == edit) {
      char c = ch;
      Application->Dispatch(edit, [&] { form->DispatchKeyPress(c); });
    }
    TKey up = key;
    Application->Dispatch(edit, [&] { form->DispatchKeyUp(up, shift); });
  }
  Pump();
  return true;
}

bool THeadlessBackend::Retype(TCustomEdit* edit, const std::string& text) {
  if (!Focus(edit)) return false;
  // A Backspace takes at least one character (or the whole selection), so
  // as many presses as there are characters always empty the edit.
  for (size_t left = edit->Text().size(); left > 0 && !edit->Text().empty(); --left) {
    if (!Key(edit, VK_BACK)) return false;
  }
  // Key returns true even if the edit ignored the Backspace, so success is judged by the text. The
  // loop is bounded by the starting length, five presses for five characters, and therefore ends
  // in that case too.
  if (!edit->Text().empty()) {
    Fail("cannot clear " + Path(edit) + ": it still holds \"" + edit->Text() + "\"");
    return false;
  }
  return Type(edit, text);
}

bool THeadlessBackend::Key(TWindowedControl* control, TKey key, TShiftState shift) {
  if (Refuse("press " + ShortCutToText(ShortCut(key, shift)) + " in", control)) return false;
  Act("key " + ShortCutToText(ShortCut(key, shift)) + " in " + Path(control));
  if (!FocusForUser(control)) {
    Pump();
    return true;
  }
  TForm* form = control->ParentForm();
  TKey down = key;
  Application->Dispatch(control, [&] { form->DispatchKeyDown(down, shift); });
  // Only these three keys also produce a character here; ordinary text goes through Type. With
  // Ctrl or Alt held no character is sent, so Ctrl+Enter gives just key-down and key-up.
  char ch = key == VK_RETURN ? '\r' : key == VK_ESCAPE ? '\x1b' : key == VK_BACK ? '\b' : 0;
  if (down != 0 && ch != 0 && (shift & (ssCtrl | ssAlt)) == 0) {
    Application->Dispatch(control, [&] { form->DispatchKeyPress(ch); });
  }
  TKey up = key;
  Application->Dispatch(control, [&] { form->DispatchKeyUp(up, shift); });
  Pump();
  return true;
}

bool THeadlessBackend::Select(TCustomEdit* edit, int start, int length) {
  if (Refuse("select in", edit)) return false;
  Act("select " + IntToStr(length) + " characters from " + IntToStr(start) + " in " + Path(edit));
  if (!FocusForUser(edit)) {
    Pump();
    return true;
  }
  Application->Dispatch(edit, [=] {
    edit->Select(start, length);
    edit->MouseUp(TMouseButton::mbLeft, 0, 0, 0);
  });
  Pump();
  return true;
}

bool THeadlessBackend::Select(TComboBox* combo, const std::string& item) {
  if (Refuse("select in", combo)) return false;
  if (combo->ReadOnly) {
    Fail("cannot select in " + Path(combo) + ": it is read-only");
    return false;
  }
  // Looked up before the action is logged, so an unknown item leaves only a failure line and does
  // not move the focus.
  const int index = combo->Items.IndexOf(item);
  if (index < 0) {
    Fail("cannot select \"" + item + "\" in " + Path(combo) + ": it has no such item");
    return false;
  }
  Act("select " + Path(combo) + " \"" + item + "\"");
  if (!FocusForUser(combo)) {
    Pump();
    return true;
  }
  Application->Dispatch(combo, [&] { combo->UserSelect(index); });
  Pump();
  return true;
}

bool THeadlessBackend::Select(TListBox* list, const std::string& item) {
  if (Refuse("select in", list)) return false;
  const int index = list->Items.IndexOf(item);
  if (index < 0) {
    Fail("cannot select \"" + item + "\" in " + Path(list) + ": it has no such item");
    return false;
  }
  Act("select " + Path(list) + " \"" + item + "\"");
  if (!FocusForUser(list)) {
    Pump();
    return true;
  }
  Application->Dispatch(list, [&] { list->SetItemIndex(index); });
  Pump();
  return true;
}

// Unlike the combo and list box versions, this one does not move the focus first, so no other
// editor can hold the selection back.
bool THeadlessBackend::Select(TRadioGroup* group, const std::string& item) {
  if (Refuse("select in", group)) return false;
  const int index = group->Items.IndexOf(item);
  if (index < 0) {
    Fail("cannot select \"" + item + "\" in " + Path(group) + ": it has no such item");
    return false;
  }
  Act("select " + Path(group) + " \"" + item + "\"");
  Application->Dispatch(group, [&] { group->SetItemIndex(index); });
  Pump();
  return true;
}

bool THeadlessBackend::Select(TPageControl* pages, const std::string& caption) {
  if (Refuse("select a page of", pages)) return false;
  TTabSheet* sheet = nullptr;
  for (int i = 0; i < pages->PageCount(); ++i) {
    TTabSheet* t = pages->Pages(i);
    // Case is ignored and hidden tabs are skipped. If two visible tabs share a caption, the last
    // one is taken.
    if (t->TabVisible() && SameText(t->Caption(), caption)) sheet = t;
  }
  // With HideTabs set there is no tab to click, even if the page itself exists.
  if (sheet == nullptr || pages->HideTabs) {
    Fail("cannot select page \"" + caption + "\" of " + Path(pages) + ": no such tab is shown");
    return false;
  }
  Act("select page " + Path(pages) + " \"" + caption + "\"");
  Application->Dispatch(pages, [&] { pages->UserSelect(sheet); });
  Pump();
  return true;
}

bool THeadlessBackend::Check(TCheckComboBox* combo, const std::vector<std::string>& items) {
  if (Refuse("check items of", combo)) return false;
  // All names are checked before anything is changed, so one unknown item leaves the combo as it
  // was.
  for (const auto& i : items) {
    if (combo->Items.IndexOf(i) < 0) {
      Fail("cannot check \"" + i + "\" in " + Path(combo) + ": it has no such item");
      return false;
    }
  }
  std::string list;
  for (const auto& i : items) list += (list.empty() ? "\"" : ", \"") + i + "\"";
  Act("check " + Path(combo) + " {" + list + "}");
  if (!FocusForUser(combo)) {
    Pump();
    return true;
  }
  // The user checks in the drop-down and closes it.
  Application->Dispatch(combo, [&] { combo->CheckOnly(items); });
  // Dispatched separately after the checks, so the drop-down closes with its final set of items.
  Application->Dispatch(combo, [&] { combo->CloseUp(); });
  Pump();
  return true;
}

bool THeadlessBackend::Check(TCheckBox* box, bool checked) {
  if (Refuse("check", box)) return false;
  Act(std::string(checked ? "check " : "uncheck ") + Path(box));
  // Already in the wanted state: the action is logged, but no focus moves and no handler runs.
  if (box->Checked() == checked) return true;
  if (!FocusForUser(box)) {
    Pump();
    return true;
  }
  Application->Dispatch(box, [&] { box->SetChecked(checked); });
  Pump();
  return true;
}

bool THeadlessBackend::Check(TCheckListBox* list, const std::string& item, bool checked) {
  if (Refuse("check items of", list)) return false;
  const int index = list->Items.IndexOf(item);
  if (index < 0) {
    Fail("cannot check \"" + item + "\" in " + Path(list) + ": it has no such item");
    return false;
  }
  Act(std::string(checked ? "check " : "uncheck ") + Path(list) + " \"" + item + "\"");
  Application->Dispatch(list, [&] { list->SetChecked(index, checked); });
  Pump();
  return true;
}

namespace {
// Why the item at `path` cannot be clicked ("" when it can); sets `item`.
std::string FindItem(TMenu* menu, const std::string& path, TMenuItem*& item) {
  item = menu->FindPath(path);
  if (item == nullptr) return "it has no item \"" + path + "\"";
  // The submenus above the item count as well: a disabled one blocks everything in it. The root
  // has no parent item and ends the walk untested.
  for (TMenuItem* i = item; i != nullptr && i->ParentItem() != nullptr; i = i->ParentItem()) {
    if (!i->Visible) return "item \"" + i->PlainCaption() + "\" is hidden";
    if (!i->Enabled) return "item \"" + i->PlainCaption() + "\" is disabled";
  }
  return "";
}
}  // namespace

bool THeadlessBackend::Menu(TPopupMenu* popup, const std::string& path) {
  if (popup == nullptr) {
    Fail("cannot open a pop-up menu that does not exist");
    return false;
  }
  // A pop-up menu is not a control, so Refuse cannot judge it; the visibility of an owning form is
  // checked instead.
  if (const auto* owner = dynamic_cast<const TForm*>(popup->Owner()); owner != nullptr && !owner->Visible()) {
    Fail("cannot open " + Path(popup) + ": its window is not shown");
    return false;
  }
  Act("menu " + Path(popup) + " \"" + path + "\"");
  // The menu opens before the item is looked up, so items that a handler adds, shows or enables on
  // opening are found in their new state.
  Application->Dispatch(popup, [&] { popup->Popup(); });
  TMenuItem* item = nullptr;
  const std::string why = FindItem(popup, path, item);
  if (!why.empty()) {
    Fail("cannot click \"" + path + "\" of " + Path(popup) + ": " + why);
    return false;
  }
  Application->Dispatch(item, [&] { item->Click(); });
  Pump();
  return true;
}

bool THeadlessBackend::MainMenu(TForm* form, const std::string& path) {
  // Comes before Refuse because the lookup needs a menu; Refuse then adds the checks for a
  // disabled form and for a modal window in front.
  if (form == nullptr || form->Menu == nullptr || !form->Visible()) {
    Fail("cannot use the main menu of " + Path(form) + ": it has none or is not shown");
    return false;
  }
  if (Refuse("use the menu of", form)) return false;
  TMenuItem* item = nullptr;
  const std::string why = FindItem(form->Menu, path, item);
  if (!why.empty()) {
    Fail("cannot click \"" + path + "\" of " + Path(form->Menu) + ": " + why);
    return false;
  }
  Act("menu " + Path(form) + " \"" + path + "\"");
  Application->Dispatch(item, [&] { item->Click(); });
  Pump();
  return true;
}

// Presses the button without moving the focus to the edit first.
bool THeadlessBackend::ButtonClick(TButtonEdit* edit) {
  if (Refuse("press the button of", edit)) return false;
  Act("button " + Path(edit));
  Application->Dispatch(edit, [&] { edit->ButtonClick(); });
  Pump();
  return true;
}

bool THeadlessBackend::ButtonClick(TMRUEdit* edit) {
  if (Refuse("press the button of", edit)) return false;
  Act("button " + Path(edit));
  Application->Dispatch(edit, [&] { edit->ButtonClick(); });
  Pump();
  return true;
}

bool THeadlessBackend::CloseWindow(TForm* form) {
  if (Refuse("close", form)) return false;
  // Logged before Close, since the form may be gone afterwards; it is not touched again after the
  // dispatch.
  Act("close box " + form->Name());
  Application->Dispatch(form, [&] { form->Close(); });
  Pump();
  return true;
}

// Each function runs once, in the next ProcessBackendEvents, and in the order added.
void THeadlessBackend::AtNextPump(std::function<void()> fn) { atNextPump_.push_back(std::move(fn)); }

// Ends the actions above so that messages posted by handlers are processed before the caller looks
// at the result.
void THeadlessBackend::Pump() { Application->ProcessMessages(); }

}  // namespace ks
