// Controls and windowed controls: the visual part of the component model.
//
// TControl promises:
// - Parent is display only: the owner frees a control, but a windowed control
//   that is destroyed destroys its child controls first (a list docked on a
//   tab sheet dies with the sheet).
// - Geometry is computed here, so headless windows have real sizes: Align
//   places aligned children inside the parent's client area in the order
//   top, bottom, left, right, client; anchors keep the distances to the
//   anchored edges when the parent is resized.
// - A control linked to an action mirrors its caption, hint, enabled,
//   visible and checked state, and a click executes the action.
// - Every setter that changes what a user sees tells the peer (the widget of
//   a real backend), which is absent when headless.  A public field or list
//   that the widget shows (TShown, TShownStrings) marks the control changed
//   when written, and the backend writes it at its next sync; a backend
//   never has to look at a control that was not marked.
//
// TWindowedControl adds children, the tab order and focus (OnEnter, OnExit)
// and key events.  Focus lives in the form; see forms.h.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/ui/uitypes.h"

namespace ks {

class TControl;
class TWindowedControl;
class TForm;
class TPopupMenu;
class TBasicAction;
class TCanvas;

// What a real backend attaches to a control: told of every visible change.
class TControlPeer {
 public:
  virtual ~TControlPeer() = default;
  // A setter changed what the widget shows: written to it at once.
  virtual void PropertyChanged(const char* property) = 0;
  // A field or list the widget shows was written (see TControl::MarkChanged):
  // written to it at the backend's next sync, after the event or in
  // ProcessMessages.
  virtual void MarkChanged() {}
  // A real editor types at its caret, not at the end: the peer puts `key`
  // (a character, or backspace) into its widget, hands the widget's text to
  // the core and returns true.  Without a peer the core types at the end.
  virtual bool TypeKey(char key) {
    (void)key;
    return false;
  }
};

// A public field that a control's widget shows (`edit->ReadOnly = true`):
// it reads as its value, and writing a different value marks its owner
// changed, so the backend's next sync writes it to the widget.  The owner is
// the control, or a part of one that has a MarkChanged of its own (a status
// panel, a menu item).
template <class T, class Owner = TControl>
class TShown {
 public:
  TShown(Owner* owner, T value) : owner_(owner), value_(std::move(value)) {}
  TShown(const TShown&) = delete;
  TShown& operator=(const TShown& other) { return *this = other.value_; }
  TShown& operator=(const T& value) {
    if (!(value_ == value)) {
      value_ = value;
      owner_->MarkChanged();
    }
    return *this;
  }
  operator const T&() const { return value_; }
  const T& Get() const { return value_; }
  // A pointer field reads through as the pointer (`form->Menu->Items()`).
  auto operator->() const {
    if constexpr (std::is_pointer_v<T>) return value_;
    else return &value_;
  }

 private:
  Owner* owner_;
  T value_;
};

// Size limits of a control or form; 0 is no limit.  SetBounds keeps the
// size within them, so alignment keeps them too.
struct TSizeConstraints {
  int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
  bool operator==(const TSizeConstraints&) const = default;
};

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;
  std::string ClassName() const override { return "TControl"; }

  TWindowedControl* Parent() const { return parent_; }
  virtual void SetParent(TWindowedControl* parent);
  // The form this control sits on (itself for a form; nullptr when none).
  TForm* ParentForm() const;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
  const TSizeConstraints& Constraints() const { return constraints_; }
  // Applies the limits to the present size at once.
  void SetConstraints(const TSizeConstraints& value);
  // Position relative to the form's client area.
  TPoint FormOrigin() const;

  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors anchors) { anchors_ = anchors; }

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool value);
  // Visible here and in every parent up to a shown form.
  bool IsShowing() const;
  // Enabled here and in every parent.
  bool IsEnabledInTree() const;

  const std::string& Caption() const { return caption_; }
  virtual void SetCaption(const std::string& value);
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& value);
  TShown<bool> ShowHint{this, false};

  TColor Color() const { return color_; }
  void SetColor(TColor value);
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& value);
  bool ParentFont = true;

  TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TPopupMenu* menu);

  TBasicAction* Action() const { return action_; }
  void SetAction(TBasicAction* action);
  // Called by the linked action when one of its mirrored properties changed.
  virtual void ActionChanged();

  // A user's click: executes the action, else OnClick (see Click()).
  virtual void Click();
  virtual void DblClick();
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnResize;
  // The pointer over the control, at a point of its own coordinates.  The
  // backends and the headless driver run a user's click as MouseDown, Click,
  // MouseUp, and a double-click's second press as MouseDown (with ssDouble),
  // DblClick, MouseUp.
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;

  // Paints the control; painted controls (grid, chart) override it.
  virtual void Paint(TCanvas& canvas);

  // One line of state for failure reports ("btnOK "Log In" enabled").
  virtual std::string DescribeState() const;
  // The name as reports show it: the component name, else the class name.
  std::string DisplayName() const;

  std::unique_ptr<TControlPeer> Peer;
  // Tells the backend that a field or list its widget shows was written
  // (TShown fields and TShownStrings lists call it themselves); a control
  // kind whose widget shows more than its setters report calls it too.
  // Nothing happens headless.
  void MarkChanged() {
    if (Peer) Peer->MarkChanged();
  }

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  void Changed(const char* property) {
    if (Peer) Peer->PropertyChanged(property);
  }
  virtual void Resized(int oldWidth, int oldHeight);
  virtual void FontChanged() {}
  void RequestParentRealign();

 private:
  friend class TWindowedControl;
  friend class TForm;
  TWindowedControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TSizeConstraints constraints_;
  TAlign align_ = TAlign::alNone;
  TAnchors anchors_ = akLeft | akTop;
  bool visible_ = true;
  bool enabled_ = true;
  std::string caption_;
  std::string hint_;
  TColor color_ = clBtnFace;
  TFont font_;
  TPopupMenu* popupMenu_ = nullptr;
  TBasicAction* action_ = nullptr;
};

class TWindowedControl : public TControl {
 public:
  explicit TWindowedControl(TComponent* owner);
  ~TWindowedControl() override;
  std::string ClassName() const override { return "TWindowedControl"; }

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int i) const { return controls_.at(static_cast<size_t>(i)); }
  // Depth-first search among the children by component name.
  TControl* FindChildControl(const std::string& name) const;

  // The area children are placed in, relative to this control.
  virtual TRect ClientRect() const;
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }
  // Lays out the aligned children again.
  void Realign();

  int TabOrder() const;
  void SetTabOrder(int order);
  bool TabStop = true;
  // Visible, enabled and on a shown form: a user could put the caret here.
  virtual bool CanFocus() const;
  bool Focused() const;
  // Raises EInvalidOperation "Cannot focus a disabled or invisible window"
  // when CanFocus() is false.
  void SetFocus();
  // Children in tab order that can take focus, depth first; with
  // `intoDocked`, the controls of docked windows too, in their place.
  void TabList(std::vector<TWindowedControl*>& out, bool intoDocked = false) const;

  // The key events, in the order the core dispatch runs them.
  virtual void KeyDown(TKey& key, TShiftState shift);
  virtual void KeyPress(char& key);
  virtual void KeyUp(TKey& key, TShiftState shift);
  // True when the control handles Enter itself (a memo) so the form's
  // default button must not take it.
  virtual bool WantsReturn() const { return false; }
  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPress;
  TKeyEvent OnKeyUp;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  // Focus changes; the form calls these.
  virtual void DoEnter();
  virtual void DoExit();

 protected:
  void Resized(int oldWidth, int oldHeight) override;
  // Lets a container refuse or adopt children (a page control takes only
  // tab sheets).  Default: any control.
  virtual void ValidateInsert(TControl* control);
  // After a child was inserted or removed (not while destroying).
  virtual void ControlListChanged() {}

 private:
  friend class TControl;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  std::vector<TControl*> controls_;
  std::vector<TControl*> tabOrder_;
  bool aligning_ = false;
};

class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace ks
