/*
 * Guards handler calls, pumps posted work, frees released components, fires timers and refreshes
 * actions. Dispatch is the common gate: it runs a callback, passes failures to HandleException for
 * logging, reporting and display, then updates the actions. ProcessMessages goes through backend
 * events, posted callbacks, pending frees, due timers and an action round, in that order. One
 * TApplication may exist at a time, reached through the global Application; TScreen gets its sizes
 * and forms through that pointer and answers with zero or an empty list when it is null.
 */
#include "platform/ui/application.h"

#include <algorithm>

#include "platform/ui/actions.h"
#include "platform/ui/crashreporter.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fontmetrics.h"
#include "platform/ui/timers.h"

namespace ks {

int TUiBackend::DrawnCaptionWidth(const TFont& font, const std::string& caption) { return TextWidth(font, caption); }

TApplication* Application = nullptr;
TScreen Screen;

namespace {

// "EDatabaseError" from "ks::EDatabaseError".
std::string ShortClassName(const std::exception& e) {
  // Because e is a reference to a polymorphic type, typeid gives the class actually thrown, not
  // std::exception.
  std::string n = DemangledTypeName(typeid(e));
  const size_t colon = n.rfind("::");
  return colon == std::string::npos ? n : n.substr(colon + 2);
}

}  // namespace

TApplication::TApplication(std::unique_ptr<TUiBackend> backend) : TComponent(nullptr), backend_(std::move(backend)) {
  if (Application != nullptr) throw EInvalidOperation("An application already exists");
  Application = this;
  // Screen is a global that outlives an application, so a new one starts with it reset.
  Screen = TScreen();
}

TApplication::~TApplication() {
  Destroying();
  // Forms and modules go while the application (and its timers) still exist.
  DestroyComponents();
  for (TComponent* c : releases_) RemoveFreeNotification(c);
  releases_.clear();
  posted_.clear();
  // Cleared only after the components are gone, since TScreen and other code reach the application
  // through this pointer.
  Application = nullptr;
}

void TApplication::SetMainForm(TForm* form) {
  // The link to the new form lets Notification clear mainForm_ when that form is freed.
  if (mainForm_ != nullptr) mainForm_->RemoveFreeNotification(this);
  mainForm_ = form;
  if (form != nullptr) form->FreeNotification(this);
}

void TApplication::Dispatch(TPersistent* sender, const std::function<void()>& fn) {
  try {
    try {
      fn();
    } catch (const EAbort&) {
      // The silent abort shows nothing.
    } catch (const std::exception& e) {
      HandleException(sender, e);
    } catch (...) {
      HandleException(sender, Exception("Unknown exception"));
    }
    // Runs after a failed callback as well as a successful one. An EAbort raised from here is not
    // swallowed silently like one from fn: the outer catch logs it.
    UpdateActions();
  } catch (const std::exception& e) {
    // The exception handler or an action update failed: nothing above the
    // dispatch may see it, so it is only logged.
    LogEvent(std::string("exception in the exception handler: ") + e.what());
  } catch (...) {
    LogEvent("exception in the exception handler");
  }
}

void TApplication::HandleException(TPersistent* sender, const std::exception& e) {
  if (dynamic_cast<const EAbort*>(&e) != nullptr) return;
  const auto* ks = dynamic_cast<const Exception*>(&e);
  // The copy is a plain Exception even when a descendant was thrown, and foreign exceptions are
  // wrapped by their what() text. The class name must therefore come from e, not from the copy.
  const Exception copy = ks != nullptr ? *ks : Exception(e.what());
  const std::string cls = ShortClassName(e);
  LogEvent("exception " + cls + ": " + copy.Message());
  if (crashReporter_ != nullptr) crashReporter_->Report(copy, cls);
  // An application-level OnException replaces the message box, while the crash reporter's own
  // handler runs in addition to it. Logging and Report come before either.
  if (OnException) {
    OnException(sender, copy);
  } else if (crashReporter_ != nullptr && crashReporter_->OnException) {
    crashReporter_->OnException(sender, copy);
    ShowException(copy);
  } else {
    ShowException(copy);
  }
}

void TApplication::ShowException(const Exception& e) {
  // "Failed" is shown as "Failed.", while a text ending in '.' or in '!', which sorts before it,
  // is left alone.
  std::string text = e.Message();
  // The platform's error box ends its text with a full stop.
  if (!text.empty() && text.back() > '.') text += '.';
  MessageDlg(text, TMsgDlgType::Error, mbOK);
}

void TApplication::Post(std::function<void()> fn) { posted_.push_back(std::move(fn)); }

void TApplication::ReleaseComponent(TComponent* component) {
  // A component must not be queued twice, because ProcessMessages deletes each entry it takes.
  if (std::find(releases_.begin(), releases_.end(), component) != releases_.end()) return;
  releases_.push_back(component);
  FreeNotification(component);
}

void TApplication::ProcessMessages() {
  ++pumpDepth_;
  // The guard lowers the depth on every way out, including an exception from the backend or from
  // the final action round, which run outside Dispatch.
  struct Depth {
    int& d;
    ~Depth() { --d; }
  } depth{pumpDepth_};
  backend_->ProcessBackendEvents();
  // Only what was posted before this pump runs now; later posts wait.
  std::deque<std::function<void()>> now;
  // The swap empties posted_, so a callback that posts another leaves it for a later pump instead
  // of extending this loop. A nested pump likewise sees only the newer posts.
  now.swap(posted_);
  while (!now.empty()) {
    auto fn = std::move(now.front());
    now.pop_front();
    Dispatch(this, fn);
  }
  std::vector<TComponent*> frees;
  // Deletion waits until the posted callbacks have run. Components released by a destructor during
  // this loop go into the emptied releases_ and wait for a later pump.
  frees.swap(releases_);
  for (TComponent* c : frees) {
    RemoveFreeNotification(c);
    delete c;
  }
  FireDueTimers();
  UpdateActions();
}

void TApplication::FireDueTimers() {
  // Bounded, so a timer whose handler keeps it due cannot hang the pump.
  for (int round = 0; round < 100000; ++round) {
    // The clock is read and the timers are searched anew each round, because a handler may take
    // time or start, stop and remove timers.
    const int64_t now = backend_->TickMs();
    TTimer* next = nullptr;
    for (TTimer* t : timers_) {
      // Picks the running timer that has been due longest: at tick 120, one due at 80 fires before
      // one due at 100. On a tie the timer added first wins.
      if (t->Running() && t->DueTick() <= now && (next == nullptr || t->DueTick() < next->DueTick())) next = t;
    }
    if (next == nullptr) return;
    Dispatch(next, [next] { next->Fire(); });
  }
}

void TApplication::UpdateActions() {
  std::vector<TForm*> forms = forms_;
  for (TForm* f : forms) {
    // An update handler may close or free other forms, so each pointer from the copy is used only
    // if it is still in forms_.
    if (std::find(forms_.begin(), forms_.end(), f) == forms_.end()) continue;
    if (f->IsShowing()) f->UpdateActions();
  }
  // Covers action lists owned directly by data modules that the application itself owns; lists
  // nested deeper are not visited.
  for (int i = 0; i < ComponentCount(); ++i) {
    if (auto* dm = dynamic_cast<TDataModule*>(Components(i))) {
      for (int j = 0; j < dm->ComponentCount(); ++j) {
        if (auto* list = dynamic_cast<TActionList*>(dm->Components(j))) list->UpdateActions();
      }
    }
  }
}

void TApplication::Idle() {
  bool done = true;
  if (OnIdle) Dispatch(this, [this, &done] { OnIdle(this, done); });
  // Gives the actions their round when no OnIdle is assigned; with a handler, Dispatch has already
  // done one.
  UpdateActions();
}

void TApplication::Run() {
  // Resets the flag, so a Terminate made before Run does not carry over into the loop.
  terminated_ = false;
  backend_->RunLoop();
}

void TApplication::Terminate() {
  terminated_ = true;
  LogEvent("terminate");
}

void TApplication::LogEvent(const std::string& text) {
  // The log is held in memory and trimmed from the front, leaving the newest 200 entries.
  recent_.push_back(FormatDateTime("hh:nn:ss", backend_->Now()) + ": " + text);
  while (recent_.size() > 200) recent_.pop_front();
}

void TApplication::AddTimer(TTimer* timer) { timers_.push_back(timer); }

void TApplication::RemoveTimer(TTimer* timer) {
  timers_.erase(std::remove(timers_.begin(), timers_.end(), timer), timers_.end());
}

TForm* TApplication::FindForm(const std::string& className) const {
  for (TForm* f : forms_) {
    if (f->ClassName() == className) return f;
  }
  return nullptr;
}

void TApplication::AddForm(TForm* form) { forms_.push_back(form); }

void TApplication::RemoveForm(TForm* form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
  // A form that leaves the list can no longer be the main form, even if it has not sent its free
  // notification yet.
  if (form == mainForm_) mainForm_ = nullptr;
}

void TApplication::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == mainForm_) mainForm_ = nullptr;
  // A component freed by other means before the pump leaves the queue here; otherwise
  // ProcessMessages would delete it a second time.
  releases_.erase(std::remove(releases_.begin(), releases_.end(), component), releases_.end());
}

// ---- TScreen ----------------------------------------------------------------------

void TScreen::SetCursor(TCursor cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  // Without an application the cursor is only remembered, as there is no backend to tell.
  if (Application != nullptr) Application->Backend().CursorChanged(cursor);
}

int TScreen::Width() const { return Application != nullptr ? Application->Backend().ScreenWidth() : 0; }

int TScreen::Height() const { return Application != nullptr ? Application->Backend().ScreenHeight() : 0; }

TForm* TScreen::ActiveForm() const {
  TForm* best = nullptr;
  for (TForm* f : Forms()) {
    // The visible top-level form with the highest z-order counts as active; the result is nullptr
    // when there is none.
    if (f->Visible() && f->IsTopLevel() && (best == nullptr || f->ZOrder() > best->ZOrder())) best = f;
  }
  return best;
}

const std::vector<TForm*>& TScreen::Forms() const {
  // Static, so the returned reference stays valid when there is no application.
  static const std::vector<TForm*> none;
  return Application != nullptr ? Application->Forms() : none;
}

}  // namespace ks
