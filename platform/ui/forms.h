// Forms and data modules, and the binding of a form to its layout resource.
//
// TForm promises:
// - Show/Hide make it visible or not; ShowModal shows it, runs the modal loop
//   of the backend and returns ModalResult (a button with a ModalResult sets
//   the form's; closing a modal form by other means gives mrCancel); the
//   form is hidden again afterwards.
// - Close runs OnCloseQuery (may refuse), then OnClose with an action that
//   defaults to caHide (caFree for an MDI-less form that asks for it); the
//   hide, minimize or free happens at the next pump, never inside the
//   handler that asked for it.
// - Focus: at most one focused control.  Moving focus runs the old control's
//   OnExit first; when it raises, focus stays where it was (a conversion
//   error keeps the caret in its editor).
// - Keys go through one dispatch: the form first when KeyPreview, then the
//   shortcuts of its menus and action lists, then the focused control, then
//   Tab, Enter (the Default button) and Escape (the Cancel button).
// - A form whose Name is taken among its owner's components gets "_1",
//   "_2", ... appended, so several windows of one class can be open.
//
// MakeForm<T>(owner, args...) constructs T, loads the resource chain named by
// T's class (ancestor first), binds the members and handlers (Bind), ends
// loading, and only then calls the virtual Created(), so set-up code that
// calls a descendant's override keeps virtual dispatch.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/layoutsyntax.h"

namespace ks {

class TMainMenu;
class TButton;
class TActionList;
class TFormBinder;

enum class TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TFormStyle { fsNormal, fsStayOnTop };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TPosition { poDesigned, poDefault, poScreenCenter, poMainFormCenter, poOwnerFormCenter };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

using TCloseEvent = std::function<void(TPersistent* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TPersistent* sender, bool& canClose)>;

class TForm : public TWindowedControl {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;
  std::string ClassName() const override { return "TForm"; }
  // Appends "_1", "_2" ... when the name is taken among the owner's.
  void SetName(const std::string& newName) override;

  // ---- geometry: the frame is computed from the border style.
  void SetClientWidth(int w);
  void SetClientHeight(int h);
  TRect ClientRect() const override;
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle v);
  TPosition Position = TPosition::poDesigned;
  // How far a second window of a kind opens from the first.
  static constexpr int kCascadeOffset = 24;
  // Sizes the client area to the extent of the visible children.
  void SizeToContents();

  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle v);
  TWindowState WindowState() const { return windowState_; }
  void SetWindowState(TWindowState v);
  void Minimize() { SetWindowState(TWindowState::wsMinimized); }
  void Restore() { SetWindowState(TWindowState::wsNormal); }
  void BringToFront();
  // Order in which forms were last brought to the front (higher: later).
  int64_t ZOrder() const { return zOrder_; }

  // ---- showing
  void SetVisible(bool value) override;
  void Show();
  void Hide();
  TModalResult ShowModal();
  bool IsModal() const { return modal_; }
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult r) { modalResult_ = r; }
  // True when the form is a top-level window (not docked into a tab sheet).
  bool IsTopLevel() const { return Parent() == nullptr; }
  void Close();
  // Ends a modal loop whose ModalResult is set: close query and OnClose;
  // false (and ModalResult back to mrNone) when the window refuses.
  bool CloseModal();
  // Runs OnCloseQuery (and the close queries of owned forms); true when
  // every one allows closing.
  virtual bool CloseQuery();
  // Frees the form at the next pump.
  void Release();

  bool KeyPreview = false;
  // False: the title bar has no buttons (no close, minimize or maximize);
  // the window closes only by its own controls.
  bool TitleButtons = true;
  TShown<TMainMenu*> Menu{this, nullptr};

  // ---- focus
  TWindowedControl* ActiveControl() const { return focused_; }
  // Focuses `control` (nullptr clears); see the promise above.
  void SetActiveControl(TWindowedControl* control);
  bool CanFocus() const override;
  // Moves focus to the next (or previous) control of the window's tab
  // order, which runs through the controls of the windows docked in it.
  void SelectNext(bool forward);
  // A docked window's host: the form of the control it is docked on;
  // nullptr for a top-level window.
  TForm* HostForm() const;
  // The form the window's keys go to: the docked form that focus was last
  // moved into, while it shows, else this one.  Each form keeps its own
  // ActiveControl; this tells which of them holds the window's keyboard.
  TForm* KeyForm() const;

  // ---- keys: the one core dispatch (see above).
  void DispatchKeyDown(TKey& key, TShiftState shift);
  void DispatchKeyPress(char& key);
  void DispatchKeyUp(TKey& key, TShiftState shift);
  // The control an access key (Alt and the letter a caption marks with "&")
  // reaches: a shown, enabled label whose FocusControl can take the focus,
  // or a button, check box or radio button; the first in the order of the
  // controls (a docked form's own first, then its host's), nullptr when
  // none.
  TControl* AccessKeyTarget(TKey key) const;
  // The Default and Cancel buttons of the form, or nullptr.
  TButton* DefaultButton() const;
  TButton* CancelButton() const;

  // Runs the update hooks of this form's action lists.
  void UpdateActions();

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnDestroy;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  std::string DescribeState() const override;
  // The form and the state of every component on it, one line.
  std::string DescribeForm() const;

  // The layout resources of this class, ancestor first; the default is the
  // one resource named after the class.  A resource that inherits another
  // names it itself, so descendants rarely override this.
  virtual std::string ResourceName() const { return ClassName(); }

  // Called by MakeForm; public so a backend or test can rebuild a form.
  void LoadFromResources();

 protected:
  friend class TFormBinder;
  template <class T, class... A>
  friend T* MakeForm(TComponent* owner, A&&... args);

  // Binds members and handlers by name; descendants call the base first.
  virtual void Bind(TFormBinder& binder);
  // The window's creation steps, after the layout is loaded and bound.
  virtual void Created();

  void Notification(TComponent* component, TOperation operation) override;
  void DoEnter() override {}
  void DoExit() override {}

 private:
  friend class TControl;
  friend class TWindowedControl;
  friend class TApplication;
  void ControlGoing(TControl* control);
  // The window's keys come to this form's focused control: the hosts up to
  // the top-level window lead to it.
  void TakeWindowFocus();
  bool SetFocusedDock(TForm* dock);
  // A shortcut of this form's menu or action lists: clicked or executed.
  bool RunShortCut(TKey& key, TShortCut shortCut);
  void DoClose(TCloseAction& action);
  void PlaceOnShow();
  void ApplyCloseAction(TCloseAction action);
  int FrameWidth() const;
  int CaptionHeight() const;

  TBorderStyle borderStyle_ = TBorderStyle::bsSizeable;
  TFormStyle formStyle_ = TFormStyle::fsNormal;
  TWindowState windowState_ = TWindowState::wsNormal;
  TWindowedControl* focused_ = nullptr;
  // The docked form (a child of this one's tree) that holds the keys.
  TForm* focusedDock_ = nullptr;
  // Show's choice of a first control leaves the window's keys where they are.
  bool choosingFirst_ = false;
  TModalResult modalResult_ = mrNone;
  bool modal_ = false;
  bool shownOnce_ = false;
  int64_t zOrder_ = 0;
  // The action lists among the components, found again after an insertion:
  // the update after every event must not walk every component.
  std::vector<TActionList*> actionLists_;
  bool actionListsStale_ = true;
};

// A non-visual container of components (the program's data modules).
class TDataModule : public TComponent {
 public:
  explicit TDataModule(TComponent* owner) : TComponent(owner) {}
  std::string ClassName() const override { return "TDataModule"; }
  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
};

// ---- binding a resource to C++ members --------------------------------------
// A handler the layout refers to by name, kept with its exact signature so
// that the loader refuses an event whose type differs.
class THandlerRef {
 public:
  THandlerRef() = default;
  template <class Fn>
  explicit THandlerRef(Fn fn, std::string signature)
      : type_(typeid(Fn)), holder_(std::make_shared<Fn>(std::move(fn))), signature_(std::move(signature)) {}
  template <class Fn>
  const Fn* As() const {
    return type_ == std::type_index(typeid(Fn)) ? static_cast<const Fn*>(holder_.get()) : nullptr;
  }
  const std::string& Signature() const { return signature_; }

 private:
  std::type_index type_ = typeid(void);
  std::shared_ptr<void> holder_;
  std::string signature_;
};

// Human-readable names of types, for the wrong-signature error.
std::string DemangledTypeName(const std::type_info& type);
template <class Fn>
std::string EventTypeName() {
  return DemangledTypeName(typeid(Fn));
}

// Whether member function type `Method` can serve an event of type `Event`.
// TFormBinder::Handler keeps a method's exact signature and the loader
// accepts it only for an event of that same type, so the generated binding
// of a layout checks this at compile time.
template <class Event, class Method>
inline constexpr bool kHandlerFits = false;
template <class R, class... A, class C>
inline constexpr bool kHandlerFits<std::function<R(A...)>, R (C::*)(A...)> = true;

class TFormBinder {
 public:
  explicit TFormBinder(TComponent* root) : root_(root) {}

  // Binds member `field` to the component of that name; the loader refuses a
  // name the layout lacks and a component of another class.
  template <class T>
  TFormBinder& Field(const std::string& name, T*& field) {
    fields_.push_back({name, [&field, name](TComponent* c) {
                         T* t = dynamic_cast<T*>(c);
                         if (t == nullptr) return false;
                         field = t;
                         return true;
                       }});
    return *this;
  }

  // Binds a handler of the form by name.  The signature is taken from the
  // member function, so a layout cannot assign it to an event of another type.
  template <class C, class R, class... Args>
  TFormBinder& Handler(const std::string& name, R (C::*method)(Args...)) {
    C* self = dynamic_cast<C*>(root_);
    if (self == nullptr) throw ELayoutError("Handler " + name + " is not a member of " + root_->ClassName());
    std::function<R(Args...)> fn = [self, method](Args... args) { return (self->*method)(std::forward<Args>(args)...); };
    handlers_[name] = THandlerRef(std::move(fn), EventTypeName<std::function<R(Args...)>>());
    return *this;
  }
  // A handler that is not a member, of event type Event (tests bind lambdas
  // this way): b.HandlerOf<TNotifyEvent>("btnOKClick", [](TPersistent*) {}).
  template <class Event>
  TFormBinder& HandlerOf(const std::string& name, Event fn) {
    handlers_[name] = THandlerRef(std::move(fn), EventTypeName<Event>());
    return *this;
  }

  const THandlerRef* FindHandler(const std::string& name) const {
    auto it = handlers_.find(name);
    return it == handlers_.end() ? nullptr : &it->second;
  }

  struct FieldBinding {
    std::string name;
    std::function<bool(TComponent*)> assign;
  };
  const std::vector<FieldBinding>& Fields() const { return fields_; }
  TComponent* Root() const { return root_; }

 private:
  TComponent* root_;
  std::vector<FieldBinding> fields_;
  std::map<std::string, THandlerRef> handlers_;
};

// Resolves the handler names and member fields of a loaded component tree
// against `binder`; raises ELayoutError with the resource's file and line.
void BindLoadedTree(TComponent* root, TFormBinder& binder);
// Drops what a load left for binding (a window that failed to be made).
void DiscardLayout(TComponent* root);

template <class T, class... A>
T* MakeForm(TComponent* owner, A&&... args) {
  T* form = new T(owner, std::forward<A>(args)...);
  // Through the base, whose protected members this function may call.
  TForm* base = form;
  try {
    base->LoadFromResources();
    TFormBinder binder(base);
    base->Bind(binder);
    BindLoadedTree(base, binder);
    base->EndLoading();
    base->Created();
    if (base->OnCreate) base->OnCreate(base);
  } catch (...) {
    DiscardLayout(form);
    delete form;
    throw;
  }
  return form;
}

}  // namespace ks
