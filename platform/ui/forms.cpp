/*
 * Implements the behaviour of a form between its controls, the application and the backend that
 * owns the real windows. State lives in the form's fields; changes are announced with Changed or
 * MarkChanged, while showing, hiding, modal running and destruction are reported to the backend
 * directly. Each form keeps its own focused control, and focusedDock_ links lead from a host form
 * to the docked form that receives the keys. In the key dispatch a key set to 0 means handled, and
 * the later steps are skipped. Without an Application, forms can still be shown and closed, but
 * ShowModal raises.
 */
#include "platform/ui/forms.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/ui/actions.h"
#include "platform/ui/application.h"
#include "platform/ui/editors.h"
#include "platform/ui/formloader.h"
#include "platform/ui/menus.h"
#include "platform/ui/stdctrls.h"
#include "platform/ui/timers.h"

namespace ks {

namespace {
// Shared by all forms and incremented before use, so the first form raised gets 1 and a form still
// at 0 has never been raised.
int64_t g_zCounter = 0;
}

// Falls back to the raw type name when demangling fails, so callers get some text either way.
std::string DemangledTypeName(const std::type_info& type) {
  int status = 0;
  char* s = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && s != nullptr ? s : type.name();
  // The demangler allocates its result with malloc, so it goes back through free, and only after
  // out has copied the text. Freeing a null pointer does nothing.
  std::free(s);
  return out;
}

TForm::TForm(TComponent* owner) : TWindowedControl(owner) {
  // Written to the field directly: SetVisible would go through Hide, which is meant for a form
  // already shown.
  visible_ = false;
  // These are outer dimensions. With the default sizeable border the client area comes to 320 -
  // 2*8 = 304 by 240 - 2*8 - 23 = 201.
  TControl::SetBounds(0, 0, 320, 240);
  if (Application != nullptr) Application->AddForm(this);
}

TForm::~TForm() {
  Destroying();
  if (OnDestroy) {
    // A handler that fails while the window goes cannot be reported to it.
    try {
      OnDestroy(this);
    } catch (...) {
    }
  }
  // Runs before the base destructors, while the backend can still be handed a TForm; the form
  // leaves the application's list only after that.
  if (Application != nullptr) {
    Application->Backend().FormFreed(*this);
    Application->RemoveForm(this);
  }
  focused_ = nullptr;
}

// Each candidate is built from newName, not from the previous candidate: with "Edit" and "Edit_1"
// taken the result is "Edit_2", never "Edit_1_2". Finding this form itself under the name does not
// count as taken. An empty name, or a form without an owner, is passed on unchecked.
void TForm::SetName(const std::string& newName) {
  std::string name = newName;
  if (!name.empty() && Owner() != nullptr) {
    for (int n = 1;; ++n) {
      TComponent* other = Owner()->FindComponent(name);
      if (other == nullptr || other == this) break;
      name = newName + "_" + std::to_string(n);
    }
  }
  TWindowedControl::SetName(name);
}

// Thickness of one side, so callers count it twice in each direction.
int TForm::FrameWidth() const {
  switch (borderStyle_) {
    case TBorderStyle::bsNone: return 0;
    case TBorderStyle::bsSizeable:
    case TBorderStyle::bsSizeToolWin: return 8;
    default: return 3;
  }
}

// Height of the title bar alone; the frame above and below it comes from FrameWidth.
int TForm::CaptionHeight() const {
  switch (borderStyle_) {
    case TBorderStyle::bsNone: return 0;
    case TBorderStyle::bsToolWindow:
    case TBorderStyle::bsSizeToolWin: return 17;
    default: return 23;
  }
}

// Converts to an outer width: a client width of 300 with a sizeable border gives 300 + 2*8 = 316.
void TForm::SetClientWidth(int w) { SetBounds(Left(), Top(), w + 2 * FrameWidth(), Height()); }

void TForm::SetClientHeight(int h) { SetBounds(Left(), Top(), Width(), h + 2 * FrameWidth() + CaptionHeight()); }

// Clamped at zero, so a window smaller than its own frame reports an empty area instead of a
// negative one.
TRect TForm::ClientRect() const {
  return TRect{0, 0, std::max(0, Width() - 2 * FrameWidth()),
               std::max(0, Height() - 2 * FrameWidth() - CaptionHeight())};
}

void TForm::SetBorderStyle(TBorderStyle v) {
  // The client area keeps its size; the frame grows or shrinks around it.
  const TRect client = ClientRect();
  // Must come after the client area is measured and before SetBounds, since FrameWidth and
  // CaptionHeight read this field. Going from bsSizeable to bsDialog, a 320x240 window with a
  // 304x201 client area becomes 310x230.
  borderStyle_ = v;
  SetBounds(Left(), Top(), client.Width() + 2 * FrameWidth(), client.Height() + 2 * FrameWidth() + CaptionHeight());
  Changed("BorderStyle");
}

// Measures from the client origin to the farthest right and bottom edges, so the gap left of and
// above the children is kept but no margin is added after them. With no child that counts, the
// client area shrinks to 0x0.
void TForm::SizeToContents() {
  int w = 0, h = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible() || c->Align() != TAlign::alNone) continue;
    w = std::max(w, c->Left() + c->Width());
    h = std::max(h, c->Top() + c->Height());
  }
  SetClientWidth(w);
  SetClientHeight(h);
}

void TForm::SetFormStyle(TFormStyle v) {
  if (v == formStyle_) return;
  formStyle_ = v;
  Changed("FormStyle");
}

void TForm::SetWindowState(TWindowState v) {
  if (v == windowState_) return;
  windowState_ = v;
  Changed("WindowState");
  if (Application != nullptr) {
    Application->LogEvent(std::string(v == TWindowState::wsMinimized   ? "minimize "
                                      : v == TWindowState::wsMaximized ? "maximize "
                                                                       : "restore ") +
                          Name());
  }
}

void TForm::BringToFront() {
  zOrder_ = ++g_zCounter;
  Changed("ZOrder");
}

void TForm::SetVisible(bool value) {
  if (value) Show();
  else Hide();
}

// Chooses the bounds for a first showing in stages: shrink, pick a window or the screen to centre
// on, cascade, then clamp to the available area. Docked forms are left alone, because their host
// lays them out.
void TForm::PlaceOnShow() {
  if (Application == nullptr || !IsTopLevel()) return;
  TUiBackend& backend = Application->Backend();
  const int areaWidth = backend.WorkAreaWidth(), areaHeight = backend.WorkAreaHeight();
  // A sizeable window larger than the screen's available area opens shrunk
  // to fit it; a dialog keeps its size (its controls do not move).
  int width = Width(), height = Height();
  const bool sizeable = borderStyle_ == TBorderStyle::bsSizeable || borderStyle_ == TBorderStyle::bsSizeToolWin;
  // An area of 0 counts as unknown: nothing is shrunk here, and the clamp at the end falls back to
  // the full screen size.
  if (sizeable && areaWidth > 0 && areaHeight > 0) {
    width = std::min(width, areaWidth);
    height = std::min(height, areaHeight);
  }
  TForm* center = nullptr;
  if (Position == TPosition::poMainFormCenter) center = Application->MainForm();
  if (Position == TPosition::poOwnerFormCenter) center = dynamic_cast<TForm*>(Owner());
  // A window without a place of its own (centred on the screen, left to the
  // system, or designed at the corner) opens over the window it was opened
  // from, the one in front.
  const bool unplaced = Position == TPosition::poScreenCenter || Position == TPosition::poDefault ||
                        (Position == TPosition::poDesigned && Left() == 0 && Top() == 0);
  // Also catches poMainFormCenter or poOwnerFormCenter? No: those are not in unplaced, so without
  // a form to centre on they go to the screen centre below. The main form is left out, so it never
  // opens relative to another window.
  if (center == nullptr && unplaced && this != Application->MainForm()) {
    TForm* front = Screen.ActiveForm();
    if (front != nullptr && front != this && front->Visible() && front->IsTopLevel()) center = front;
  }
  // The main form with poMainFormCenter would be centred on itself; dropping the reference sends
  // it to the screen centre instead.
  if (center == this) center = nullptr;
  int left = Left(), top = Top();
  if (center != nullptr) {
    // Uses the possibly shrunk width: over a window at left 100 that is 800 wide, one 400 wide
    // opens at 100 + (800 - 400) / 2 = 300.
    left = center->Left() + (center->Width() - width) / 2;
    top = center->Top() + (center->Height() - height) / 2;
  } else if (Position == TPosition::poScreenCenter || Position == TPosition::poMainFormCenter ||
             Position == TPosition::poOwnerFormCenter) {
    left = (backend.ScreenWidth() - width) / 2;
    top = (backend.ScreenHeight() - height) / 2;
  } else if (width == Width() && height == Height()) {
    return;
  }
  // A second window of the same kind opens offset from the first, not over it.
  for (int step = 0; step < 10; ++step) {
    // Only a visible top-level form of the same ClassName at exactly this position counts as
    // taken. If one sits at 100,100 the next opens at 124,124. Ten steps bound the search, so the
    // shift is at most 240 in each direction.
    bool taken = false;
    for (TForm* f : Screen.Forms()) {
      taken = taken || (f != this && f->Visible() && f->IsTopLevel() && f->ClassName() == ClassName() &&
                        f->Left() == left && f->Top() == top);
    }
    if (!taken) break;
    left += kCascadeOffset;
    top += kCascadeOffset;
  }
  // A placed window stays on the available area; one larger than it keeps
  // its title bar and left edge on it, so it can still be moved and closed.
  const int boundWidth = areaWidth > 0 ? areaWidth : backend.ScreenWidth();
  const int boundHeight = areaHeight > 0 ? areaHeight : backend.ScreenHeight();
  // The inner min pulls the right edge in and the outer max then wins. In an area 1000 wide, a
  // window 400 wide at 700 moves to 600; one 1200 wide gets a bound of -200 and ends at 0.
  left = std::max(0, std::min(left, boundWidth - width));
  top = std::max(0, std::min(top, boundHeight - height));
  SetBounds(left, top, width, height);
}

// The order matters to handlers: the form is placed, marked visible and reported to the backend
// before OnShow runs, and OnActivate comes last, once a first control has been chosen.
void TForm::Show() {
  // Showing a visible form only raises it; OnShow and OnActivate do not run again.
  if (visible_) {
    BringToFront();
    return;
  }
  // Only the first showing places the form, so one that is hidden and shown again comes back where
  // the user left it.
  if (!shownOnce_) PlaceOnShow();
  shownOnce_ = true;
  visible_ = true;
  Changed("Visible");
  // A form docked with an alignment was left out of its parent's layout
  // while hidden: it takes its place now.
  if (Align() != TAlign::alNone) RequestParentRealign();
  BringToFront();
  if (Application != nullptr) {
    Application->LogEvent(std::string(modal_ ? "show modal " : "show ") + Name() + " \"" + Caption() + "\"");
    Application->Backend().FormShown(*this);
  }
  if (OnShow) OnShow(this);
  // A control focused earlier, while the form was hidden or by OnShow, is kept; otherwise the
  // first one in tab order that can take the focus is used.
  if (focused_ == nullptr) {
    std::vector<TWindowedControl*> tabs;
    TabList(tabs);
    for (TWindowedControl* c : tabs) {
      if (c->CanFocus()) {
        // Makes TakeWindowFocus return at once, so showing a docked form does not pull the keys
        // away from its host. The flag is reset on both paths, since a raising enter handler would
        // otherwise leave it set for good.
        choosingFirst_ = true;
        try {
          SetActiveControl(c);
        } catch (...) {
          choosingFirst_ = false;
          throw;
        }
        choosingFirst_ = false;
        break;
      }
    }
  }
  if (OnActivate) OnActivate(this);
}

void TForm::Hide() {
  if (!visible_) return;
  visible_ = false;
  Changed("Visible");
  if (Align() != TAlign::alNone) RequestParentRealign();
  if (Application != nullptr) {
    Application->LogEvent("hide " + Name());
    Application->Backend().FormHidden(*this);
  }
  if (OnHide) OnHide(this);
}

// Blocks until the backend's loop returns. The form must be hidden on entry, and it is hidden
// again whether the loop ends normally or by an exception, provided it still exists.
TModalResult TForm::ShowModal() {
  if (visible_ || modal_) throw EInvalidOperation("Cannot make a visible window modal");
  if (Application == nullptr) throw EInvalidOperation("No application to run a modal window");
  // The loop may free the window (a release let through by a pump); this
  // reference tells, so nothing touches it afterwards.
  TComponentRef<TForm> self(this);
  // Both fields are set before Show, so an OnShow handler already sees a modal form and a result
  // it sets is not wiped before the loop starts.
  modal_ = true;
  modalResult_ = mrNone;
  try {
    Show();
    Application->Backend().RunModal(*this);
  } catch (...) {
    if (self.Get() != nullptr) {
      modal_ = false;
      Hide();
    }
    throw;
  }
  // The form is gone, so the result is a constant and no member may be read.
  if (self.Get() == nullptr) return mrCancel;
  modal_ = false;
  if (modalResult_ == mrNone) modalResult_ = mrCancel;
  Hide();
  return modalResult_;
}

// Asks owned forms first, each of which asks its own in turn, and stops at the first refusal; this
// form's handler is then not called.
bool TForm::CloseQuery() {
  for (int i = 0; i < ComponentCount(); ++i) {
    if (auto* f = dynamic_cast<TForm*>(Components(i)); f != nullptr && !f->CloseQuery()) return false;
  }
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

void TForm::Close() {
  if (modal_) {
    // The modal loop ends the window (see CloseModal).
    modalResult_ = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = TCloseAction::caHide;
  DoClose(action);
  if (action == TCloseAction::caNone) return;
  if (Application != nullptr) Application->LogEvent("close " + Name());
  // Closing the main form ends the program instead of applying the action; OnClose could still
  // prevent it with caNone.
  if (Application != nullptr && Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  // The hide, minimize or free happens at the next pump.
  auto ref = std::make_shared<TComponentRef<TForm>>(this);
  if (Application != nullptr) {
    Application->Post([ref, action]() {
      // The form may have been freed between the request and this call; the reference then yields
      // null and nothing is done.
      if (TForm* f = ref->Get()) f->ApplyCloseAction(action);
    });
  } else {
    ApplyCloseAction(action);
  }
}

// A refusal puts the result back to mrNone, so the window is no longer marked as finished. Hiding
// is left to ShowModal, and of the actions only caFree needs work here.
bool TForm::CloseModal() {
  if (!CloseQuery()) {
    modalResult_ = mrNone;
    return false;
  }
  TCloseAction action = TCloseAction::caHide;
  DoClose(action);
  if (action == TCloseAction::caNone) {
    modalResult_ = mrNone;
    return false;
  }
  if (action == TCloseAction::caFree) Release();
  return true;
}

void TForm::ApplyCloseAction(TCloseAction action) {
  switch (action) {
    case TCloseAction::caHide: Hide(); break;
    case TCloseAction::caMinimize: Minimize(); break;
    case TCloseAction::caFree:
      // Hiding first lets OnHide run on a complete object. After the delete no member may be
      // touched, so nothing follows the switch.
      Hide();
      delete this;
      break;
    case TCloseAction::caNone: break;
  }
}

void TForm::Release() {
  if (Application != nullptr) Application->ReleaseComponent(this);
  else delete this;
}

bool TForm::CanFocus() const { return visible_ && Enabled(); }

// Both checks come before any state changes, so a refused call leaves focus untouched. On a hidden
// form the control is only recorded: its ability to take focus is not tested and no enter or exit
// step runs.
void TForm::SetActiveControl(TWindowedControl* control) {
  // The control keeps its form's focus, but the window's keys may be with another docked form, so
  // they are still claimed here.
  if (control == focused_) {
    if (control != nullptr) TakeWindowFocus();
    return;
  }
  if (control != nullptr && control->ParentForm() != this) {
    throw EInvalidOperation("Cannot focus " + control->DisplayName() + ": it is not on " + DisplayName());
  }
  if (control != nullptr && visible_ && !control->CanFocus()) {
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  }
  TWindowedControl* old = focused_;
  // OnExit may refuse by raising: focus then stays where it was.
  if (old != nullptr && visible_) old->DoExit();
  focused_ = control;
  // The widgets' focus follows at the backend's next sync.
  MarkChanged();
  if (control != nullptr) TakeWindowFocus();
  if (control != nullptr && visible_) control->DoEnter();
}

TForm* TForm::HostForm() const { return Parent() != nullptr ? Parent()->ParentForm() : nullptr; }

// Follows the links downward and stops at one that no longer holds: a dock moved to another host
// or not showing is ignored without clearing the link.
TForm* TForm::KeyForm() const {
  const TForm* f = this;
  while (f->focusedDock_ != nullptr && f->focusedDock_->HostForm() == f && f->focusedDock_->IsShowing())
    f = f->focusedDock_;
  return const_cast<TForm*>(f);
}

// Keeps the free notification in step with the pointer, so that Notification can clear it when the
// docked form is destroyed. Returns whether the link changed.
bool TForm::SetFocusedDock(TForm* dock) {
  if (dock == focusedDock_) return false;
  if (focusedDock_ != nullptr) focusedDock_->RemoveFreeNotification(this);
  focusedDock_ = dock;
  if (dock != nullptr) dock->FreeNotification(this);
  return true;
}

// Clears this form's own link, then points each host at the form one level in. With C docked in B
// and B in A, focusing in C gives B to C and A to B, and KeyForm on A then arrives at C.
void TForm::TakeWindowFocus() {
  if (choosingFirst_) return;
  bool moved = SetFocusedDock(nullptr);
  TForm* inner = this;
  for (TForm* host = HostForm(); host != nullptr; inner = host, host = host->HostForm()) {
    if (host->SetFocusedDock(inner)) {
      moved = true;
      host->MarkChanged();
    }
  }
  if (moved) MarkChanged();
}

// Walks up from the focused control, so removing a panel also drops the focus of an editor inside
// it. No exit handler runs, and nothing can refuse.
void TForm::ControlGoing(TControl* control) {
  for (TControl* c = focused_; c != nullptr; c = c->Parent()) {
    if (c == control) {
      focused_ = nullptr;
      return;
    }
  }
}

void TForm::SelectNext(bool forward) {
  // One order for the whole window: Tab walks into a docked list and out.
  TForm* top = this;
  while (TForm* host = top->HostForm()) top = host;
  std::vector<TWindowedControl*> tabs;
  top->TabList(tabs, true);
  tabs.erase(std::remove_if(tabs.begin(), tabs.end(), [](TWindowedControl* c) { return !c->CanFocus(); }), tabs.end());
  if (tabs.empty()) return;
  // Looks up this form's focused control in the whole window's list. With four entries, forward
  // from index 3 wraps to 0 and backward from 0 gives (0 + 4 - 1) % 4 = 3; adding the size keeps
  // the unsigned value from going below zero. When it is not listed, forward starts at the first
  // and backward at the last.
  auto it = std::find(tabs.begin(), tabs.end(), focused_);
  size_t i = 0;
  if (it != tabs.end()) {
    const size_t at = static_cast<size_t>(it - tabs.begin());
    i = forward ? (at + 1) % tabs.size() : (at + tabs.size() - 1) % tabs.size();
  } else if (!forward) {
    i = tabs.size() - 1;
  }
  // Goes through the control's own form, because SetActiveControl raises for a control of another
  // form.
  tabs[i]->ParentForm()->SetActiveControl(tabs[i]);
}

namespace {
// Depth-first in control order; the first match ends the search at every level. Docked forms are
// not entered, so their buttons do not answer for the host.
void FindButtons(const TWindowedControl* parent, bool wantDefault, TButton*& found) {
  for (int i = 0; i < parent->ControlCount() && found == nullptr; ++i) {
    TControl* c = parent->Controls(i);
    if (auto* b = dynamic_cast<TButton*>(c)) {
      if ((wantDefault ? b->Default : b->Cancel) && b->IsShowing() && b->IsEnabledInTree()) found = b;
    }
    if (auto* w = dynamic_cast<TWindowedControl*>(c); w != nullptr && dynamic_cast<TForm*>(c) == nullptr) {
      FindButtons(w, wantDefault, found);
    }
  }
}
}  // namespace

TButton* TForm::DefaultButton() const {
  TButton* b = nullptr;
  FindButtons(this, true, b);
  return b;
}

TButton* TForm::CancelButton() const {
  TButton* b = nullptr;
  FindButtons(this, false, b);
  return b;
}

void TForm::DispatchKeyDown(TKey& key, TShiftState shift) {
  if (KeyPreview && OnKeyDown) OnKeyDown(this, key, shift);
  // The preview handler may have consumed the key by setting it to 0, or replaced it; the shortcut
  // below is built from the value it left.
  if (key == 0) return;
  const TShortCut sc = ShortCut(key, shift);
  // Keys that may be text skip the shortcut search: S or Shift+S goes to the focused control,
  // while Ctrl+S, F5 and Delete are looked up first.
  const bool plainTyping = (shift & (ssCtrl | ssAlt)) == 0 && key < VK_F1 && key != VK_DELETE && key != VK_INSERT;
  if (!plainTyping) {
    // A docked window's own shortcuts first, then those of the window
    // around it (the main menu's work from a list on its tab).
    for (TForm* f = this; f != nullptr; f = f->HostForm()) {
      if (f->RunShortCut(key, sc)) return;
    }
  }
  if ((shift & (ssAlt | ssCtrl)) == ssAlt) {
    if (TControl* target = AccessKeyTarget(key)) {
      // Cleared before acting, so the caller sees the key as handled even if a handler raises.
      key = 0;
      // A label hands the focus on; the others act as a click would.
      if (auto* label = dynamic_cast<TLabel*>(target)) {
        label->FocusControl->SetFocus();
      } else {
        // The search returns only labels, buttons, check boxes and radio buttons, so anything that
        // is not a label here is one of the clickable kinds.
        auto* w = static_cast<TWindowedControl*>(target);
        if (w->CanFocus()) w->SetFocus();
        w->Click();
      }
      return;
    }
  }
  // The focused control comes before the form's own Tab, Enter, Escape and Space handling and can
  // keep any of them by setting the key to 0.
  if (focused_ != nullptr) focused_->KeyDown(key, shift);
  if (key == 0) return;
  switch (key) {
    case VK_TAB:
      key = 0;
      SelectNext((shift & ssShift) == 0);
      break;
    case VK_RETURN:
      if (focused_ != nullptr && focused_->WantsReturn()) break;
      // A focused button takes Enter ahead of the default button.
      if (auto* b = dynamic_cast<TButton*>(focused_)) {
        key = 0;
        b->Click();
      } else if (TButton* d = DefaultButton()) {
        key = 0;
        d->Click();
      }
      break;
    case VK_ESCAPE:
      if (TButton* c = CancelButton()) {
        key = 0;
        c->Click();
      } else if (modal_ || borderStyle_ == TBorderStyle::bsDialog) {
        // A dialog without a Cancel button closes as its close box does.
        key = 0;
        Close();
      }
      break;
    case VK_SPACE:
      if (dynamic_cast<TButton*>(focused_) != nullptr || dynamic_cast<TCheckBox*>(focused_) != nullptr ||
          dynamic_cast<TRadioButton*>(focused_) != nullptr) {
        key = 0;
        focused_->Click();
      }
      break;
    default: break;
  }
}

namespace {

// A hidden or disabled container is skipped with everything in it. A label that matches but has no
// usable FocusControl is passed over, and a later control with the same letter can still be found.
TControl* FindAccessKeyTarget(const TWindowedControl* parent, char letter) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (!c->Visible() || !c->Enabled()) continue;
    if (auto* label = dynamic_cast<TLabel*>(c)) {
      if (AccessKeyOf(label->Caption()) == letter && label->FocusControl != nullptr && label->FocusControl->CanFocus())
        return label;
      continue;
    }
    const bool clickable = dynamic_cast<TButton*>(c) != nullptr || dynamic_cast<TCheckBox*>(c) != nullptr ||
                           dynamic_cast<TRadioButton*>(c) != nullptr;
    if (clickable && AccessKeyOf(c->Caption()) == letter) return c;
    // A docked window is a form of its own with its own access keys.
    if (auto* w = dynamic_cast<TWindowedControl*>(c); w != nullptr && dynamic_cast<TForm*>(c) == nullptr) {
      if (TControl* found = FindAccessKeyTarget(w, letter)) return found;
    }
  }
  return nullptr;
}

}  // namespace

TControl* TForm::AccessKeyTarget(TKey key) const {
  // Virtual key codes for letters and digits equal their uppercase ASCII characters, which is why
  // the key can be cast to char and compared with a caption's letter.
  const bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
  if (!letter) return nullptr;
  for (const TForm* f = this; f != nullptr; f = f->HostForm()) {
    if (TControl* target = FindAccessKeyTarget(f, static_cast<char>(key))) return target;
  }
  return nullptr;
}

// The menu wins over action lists, and these are tried in component order; only the first match
// runs.
bool TForm::RunShortCut(TKey& key, TShortCut shortCut) {
  if (Menu != nullptr) {
    if (TMenuItem* item = Menu->FindShortCut(shortCut)) {
      key = 0;
      item->Click();
      return true;
    }
  }
  for (int i = 0; i < ComponentCount(); ++i) {
    if (auto* list = dynamic_cast<TActionList*>(Components(i))) {
      if (TAction* a = list->FindShortCut(shortCut)) {
        key = 0;
        a->Execute();
        return true;
      }
    }
  }
  return false;
}

void TForm::DispatchKeyPress(char& key) {
  if (KeyPreview && OnKeyPress) OnKeyPress(this, key);
  // The handler receives the character by reference, so it can swap it for another or set it to 0
  // to keep it from the focused control.
  if (key != 0 && focused_ != nullptr) focused_->KeyPress(key);
}

void TForm::DispatchKeyUp(TKey& key, TShiftState shift) {
  if (KeyPreview && OnKeyUp) OnKeyUp(this, key, shift);
  if (key != 0 && focused_ != nullptr) focused_->KeyUp(key, shift);
}

void TForm::UpdateActions() {
  if (actionListsStale_) {
    actionLists_.clear();
    for (int i = 0; i < ComponentCount(); ++i) {
      if (auto* list = dynamic_cast<TActionList*>(Components(i))) actionLists_.push_back(list);
    }
    // Cleared before the update handlers run, so a component created by one of them marks the
    // lists stale again for the next call.
    actionListsStale_ = false;
  }
  // By index: an update handler may free a list (which leaves the vector).
  for (size_t i = 0; i < actionLists_.size(); ++i) actionLists_[i]->UpdateActions();
}

std::string TForm::DescribeState() const { return DisplayName() + " \"" + Caption() + "\""; }

// The text starts like "Main TForm 304x201 shown:", followed by the component parts separated by "
// | ".
std::string TForm::DescribeForm() const {
  std::string s = Name() + " " + ClassName() + " " + std::to_string(ClientWidth()) + "x" +
                  std::to_string(ClientHeight());
  s += modal_ ? " modal" : visible_ ? " shown" : " hidden";
  if (formStyle_ == TFormStyle::fsStayOnTop) s += " on-top";
  if (windowState_ == TWindowState::wsMinimized) s += " minimized";
  s += ":";
  bool first = true;
  for (int i = 0; i < ComponentCount(); ++i) {
    TComponent* c = Components(i);
    std::string part;
    if (auto* ctl = dynamic_cast<TControl*>(c)) {
      // Containers and decoration are left out, but controls placed on a panel still appear when
      // the form owns them, since the walk follows ownership and not parentage.
      if (dynamic_cast<TForm*>(ctl) != nullptr || dynamic_cast<TPanel*>(ctl) != nullptr ||
          dynamic_cast<TBevel*>(ctl) != nullptr) {
        continue;
      }
      part = ctl->DescribeState();
    } else if (auto* t = dynamic_cast<TTimer*>(c)) {
      part = t->Name() + (t->Running() ? " on" : " off");
    } else {
      continue;
    }
    s += (first ? " " : " | ") + part;
    first = false;
  }
  return s;
}

// ResourceName is virtual, so this has to run after construction has finished to pick the
// descendant's layout; MakeForm calls it at that point.
void TForm::LoadFromResources() { LoadLayoutResource(*this, ResourceName()); }

void TForm::Bind(TFormBinder&) {}

void TForm::Created() {}

void TForm::Notification(TComponent* component, TOperation operation) {
  TWindowedControl::Notification(component, operation);
  // Menu and focusedDock_ are plain pointers to components this form may not own, so they are
  // cleared when their target goes.
  if (operation == opRemove && component == Menu) Menu = nullptr;
  if (operation == opRemove && component == focusedDock_) focusedDock_ = nullptr;
  // An insertion comes from the new component's constructor, before its
  // kind is known: the lists are found again at the next update.
  if (operation == opInsert) actionListsStale_ = true;
  if (operation == opRemove) {
    // Taken out at once instead of marking the list stale, so a running UpdateActions loop cannot
    // index a freed entry. Only addresses are compared, with no cast of the component that is
    // going.
    actionLists_.erase(std::remove(actionLists_.begin(), actionLists_.end(), component), actionLists_.end());
  }
}

}  // namespace ks
