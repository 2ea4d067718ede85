/*
 * Keeps the tree of controls and works out where each one sits, whether it shows and how it takes
 * focus. Setters such as SetBounds store a value and report it to the peer when there is one. A
 * change of size runs down to the children through Resized, and an aligned child asks its parent
 * for a new layout through RequestParentRealign. The parent holds the child and tab lists while
 * the child holds a pointer up, so linking and unlinking must change both sides. ParentForm
 * follows that pointer, which is why the form is told that a control is going before the link is
 * cut.
 */
#include "platform/ui/controls.h"

#include <algorithm>

#include "platform/ui/actions.h"
#include "platform/ui/forms.h"
#include "platform/ui/menus.h"

namespace ks {

// ---- TControl ---------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner) {}

// The action and the parent hold plain pointers to this control, so both must drop them before it
// is gone.
TControl::~TControl() {
  if (TForm* form = ParentForm(); form != nullptr && form != this) form->ControlGoing(this);
  if (action_ != nullptr) action_->RemoveClient(this);
  if (parent_ != nullptr) parent_->RemoveControl(this);
}

void TControl::SetParent(TWindowedControl* parent) {
  if (parent == parent_) return;
  // Climbs from the new parent to the top, so a control cannot be put inside its own descendant
  // either; the loops that follow parent_ would then never end.
  for (TWindowedControl* p = parent; p != nullptr; p = p->Parent()) {
    if (p == this) throw EInvalidOperation("A control cannot have itself as its parent");
  }
  // Both checks come before anything is unlinked, so a throw from either leaves the control where
  // it was.
  if (parent != nullptr) parent->ValidateInsert(this);
  if (parent_ != nullptr) {
    if (TForm* form = ParentForm(); form != nullptr && form != this) form->ControlGoing(this);
    parent_->RemoveControl(this);
  }
  // Set before InsertControl, because the layout run there can make this control call
  // RequestParentRealign, which must reach the new parent.
  parent_ = parent;
  if (parent_ != nullptr) parent_->InsertControl(this);
  Changed("Parent");
}

TForm* TControl::ParentForm() const {
  const TControl* c = this;
  TForm* last = nullptr;
  while (c != nullptr) {
    if (auto* f = dynamic_cast<const TForm*>(c)) {
      last = const_cast<TForm*>(f);
      // A docked form is its controls' form; stop at the first one.
      return last;
    }
    c = c->parent_;
  }
  return last;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  const TSizeConstraints& c = constraints_;
  if (c.MaxWidth > 0) width = std::min(width, c.MaxWidth);
  if (c.MaxHeight > 0) height = std::min(height, c.MaxHeight);
  // The minimum is applied last and so wins over a smaller maximum: with MaxWidth 100 and MinWidth
  // 120, a width of 150 becomes 100 and then 120. A negative size ends at 0 or the minimum.
  width = std::max({0, width, c.MinWidth});
  height = std::max({0, height, c.MinHeight});
  // Nothing moved, so a repeated layout raises no OnResize and asks for no further realign.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  const int oldW = width_, oldH = height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Changed("Bounds");
  if (oldW != width || oldH != height) Resized(oldW, oldH);
  // Puts an aligned control that code has moved back in its place. During the parent's own Realign
  // the request is ignored.
  if (align_ != TAlign::alNone) RequestParentRealign();
}

void TControl::SetConstraints(const TSizeConstraints& value) {
  if (value == constraints_) return;
  constraints_ = value;
  Changed("Constraints");
  SetBounds(left_, top_, width_, height_);
}

// Adds up offsets as far as the nearest form, so a control on a docked form gets its position in
// that form. A control at 10,5 in a panel at 20,30 whose client area starts at 0,0 gives 30,35.
TPoint TControl::FormOrigin() const {
  TPoint p{left_, top_};
  for (TWindowedControl* c = parent_; c != nullptr && dynamic_cast<TForm*>(c) == nullptr; c = c->parent_) {
    TRect cr = c->ClientRect();
    p.X += c->left_ + cr.Left;
    p.Y += c->top_ + cr.Top;
  }
  return p;
}

void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  RequestParentRealign();
}

void TControl::RequestParentRealign() {
  if (parent_ != nullptr) parent_->Realign();
}

void TControl::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  if (!value) {
    // The flag is already false when the form is told, so IsShowing is false for this control by
    // then.
    if (TForm* form = ParentForm(); form != nullptr && form != this) form->ControlGoing(this);
  }
  Changed("Visible");
  // Realign skips hidden controls, so aligned neighbours close the gap or make room again.
  if (align_ != TAlign::alNone) RequestParentRealign();
}

void TControl::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  if (!value) {
    if (TForm* form = ParentForm(); form != nullptr && form != this) form->ControlGoing(this);
  }
  Changed("Enabled");
}

bool TControl::IsShowing() const {
  const TControl* c = this;
  while (c != nullptr) {
    if (!c->visible_) return false;
    if (c->parent_ == nullptr) {
      // The top must be a shown form.
      return dynamic_cast<const TForm*>(c) != nullptr;
    }
    c = c->parent_;
  }
  return false;
}

bool TControl::IsEnabledInTree() const {
  for (const TControl* c = this; c != nullptr; c = c->parent_) {
    if (!c->enabled_) return false;
  }
  return true;
}

void TControl::SetCaption(const std::string& value) {
  if (value == caption_) return;
  caption_ = value;
  Changed("Caption");
}

void TControl::SetHint(const std::string& value) {
  hint_ = value;
  Changed("Hint");
}

void TControl::SetColor(TColor value) {
  color_ = value;
  Changed("Color");
}

void TControl::SetFont(const TFont& value) {
  font_ = value;
  ParentFont = false;
  Changed("Font");
  FontChanged();
}

// The free notification lets Notification clear popupMenu_ when the menu dies first. The old
// request is dropped before the new one is made, so setting the same menu again leaves it
// registered.
void TControl::SetPopupMenu(TPopupMenu* menu) {
  if (popupMenu_ != nullptr) popupMenu_->RemoveFreeNotification(this);
  popupMenu_ = menu;
  if (menu != nullptr) menu->FreeNotification(this);
}

// Unlinking with null keeps the caption, hint and flags last copied from the action.
void TControl::SetAction(TBasicAction* action) {
  if (action_ == action) return;
  if (action_ != nullptr) action_->RemoveClient(this);
  action_ = action;
  if (action_ != nullptr) {
    action_->AddClient(this);
    ActionChanged();
  }
}

// Only a TAction has properties to copy; another kind of action still serves Click. Going through
// the setters lets the peer and the form hear of each change.
void TControl::ActionChanged() {
  auto* a = dynamic_cast<TAction*>(action_);
  if (a == nullptr) return;
  SetCaption(a->Caption());
  SetHint(a->Hint());
  SetEnabled(a->Enabled());
  SetVisible(a->Visible());
}

void TControl::Click() {
  // An action's handler replaces OnClick, as linked controls do.
  if (action_ != nullptr && action_->OnExecute) {
    action_->Execute();
  } else if (OnClick) {
    OnClick(this);
  }
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::Paint(TCanvas&) {}

std::string TControl::DisplayName() const { return Name().empty() ? ClassName() : Name(); }

// Hidden takes precedence over disabled, and a visible, enabled control gets no suffix, as in
// btnOK "Log In".
std::string TControl::DescribeState() const {
  std::string s = DisplayName();
  if (!caption_.empty()) s += " \"" + caption_ + "\"";
  if (!visible_) s += " hidden";
  else if (!enabled_) s += " disabled";
  return s;
}

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove) {
    if (component == popupMenu_) popupMenu_ = nullptr;
    if (component == action_) action_ = nullptr;
  }
}

void TControl::Resized(int, int) {
  if (OnResize) OnResize(this);
}

// ---- TWindowedControl ---------------------------------------------------------

TWindowedControl::TWindowedControl(TComponent* owner) : TControl(owner) {}

TWindowedControl::~TWindowedControl() {
  // Children die with their parent, whoever owns them.
  while (!controls_.empty()) {
    // The child's destructor takes it off controls_ through RemoveControl, which is what brings
    // this loop to its end.
    TControl* c = controls_.back();
    delete c;
  }
}

void TWindowedControl::ValidateInsert(TControl*) {}

void TWindowedControl::InsertControl(TControl* control) {
  controls_.push_back(control);
  // Only windowed children enter tabOrder_, which is what makes the static_cast in TabList valid.
  if (dynamic_cast<TWindowedControl*>(control) != nullptr) tabOrder_.push_back(control);
  if (control->align_ != TAlign::alNone) Realign();
  ControlListChanged();
  // The new child gets its widget at the backend's next sync.
  MarkChanged();
}

void TWindowedControl::RemoveControl(TControl* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
  tabOrder_.erase(std::remove(tabOrder_.begin(), tabOrder_.end(), control), tabOrder_.end());
  // Layout and the virtual ControlListChanged are skipped during destruction, when derived parts
  // may already be gone.
  if (IsDestroying()) return;
  if (control->align_ != TAlign::alNone) Realign();
  ControlListChanged();
}

// Searches a child's whole subtree before its next sibling and returns the first match; this
// control itself is not tested.
TControl* TWindowedControl::FindChildControl(const std::string& name) const {
  for (TControl* c : controls_) {
    if (SameText(c->Name(), name)) return c;
    if (auto* w = dynamic_cast<TWindowedControl*>(c)) {
      if (TControl* f = w->FindChildControl(name)) return f;
    }
  }
  return nullptr;
}

TRect TWindowedControl::ClientRect() const { return TRect{0, 0, Width(), Height()}; }

// Each placed control cuts its strip off r, and the next kind gets what is left. In a 200 by 100
// area, a top control 20 high and a left one 50 wide leave the client control 150 by 80 at 50,20.
void TWindowedControl::Realign() {
  // Placing a child makes it ask for a realign of this same parent, which would recurse without
  // this flag.
  if (aligning_) return;
  aligning_ = true;
  TRect r = ClientRect();
  auto place = [&](TAlign which) {
    // Collected and sorted before any control moves, since SetBounds changes the positions being
    // compared.
    std::vector<TControl*> list;
    for (TControl* c : controls_) {
      if (c->align_ == which && c->visible_) list.push_back(c);
    }
    // Within one kind, the designed position decides the order.
    std::stable_sort(list.begin(), list.end(), [which](TControl* a, TControl* b) {
      switch (which) {
        case TAlign::alTop: return a->top_ < b->top_;
        // The lowest edge goes first: of two bottom edges at 100 and 80, the control at 100 takes
        // the outer place.
        case TAlign::alBottom: return a->top_ + a->height_ > b->top_ + b->height_;
        case TAlign::alLeft: return a->left_ < b->left_;
        case TAlign::alRight: return a->left_ + a->width_ > b->left_ + b->width_;
        default: return false;
      }
    });
    for (TControl* c : list) {
      switch (which) {
        case TAlign::alTop:
          // The qualified call bypasses overrides of SetBounds. The height is read back
          // afterwards, so the next strip starts where this control really ends.
          c->TControl::SetBounds(r.Left, r.Top, r.Width(), c->height_);
          r.Top += c->height_;
          break;
        case TAlign::alBottom:
          c->TControl::SetBounds(r.Left, r.Bottom - c->height_, r.Width(), c->height_);
          r.Bottom -= c->height_;
          break;
        case TAlign::alLeft:
          c->TControl::SetBounds(r.Left, r.Top, c->width_, r.Height());
          r.Left += c->width_;
          break;
        case TAlign::alRight:
          c->TControl::SetBounds(r.Right - c->width_, r.Top, c->width_, r.Height());
          r.Right -= c->width_;
          break;
        case TAlign::alClient:
          // r is not reduced here, so several client-aligned children get the same rectangle and
          // lie over each other.
          c->TControl::SetBounds(r.Left, r.Top, r.Width(), r.Height());
          break;
        default: break;
      }
    }
  };
  place(TAlign::alTop);
  place(TAlign::alBottom);
  place(TAlign::alLeft);
  place(TAlign::alRight);
  place(TAlign::alClient);
  aligning_ = false;
}

void TWindowedControl::Resized(int oldWidth, int oldHeight) {
  // The first size given to a control that was 0 by 0 shifts no children, so their set positions
  // survive it.
  if (oldWidth > 0 || oldHeight > 0) {
    const int dw = Width() - oldWidth, dh = Height() - oldHeight;
    for (TControl* c : controls_) {
      if (c->align_ != TAlign::alNone) continue;
      int l = c->left_, t = c->top_, w = c->width_, h = c->height_;
      // When the parent grows from 200 to 250, dw is 50: a child anchored left and right widens by
      // 50, one anchored only right moves by 50, and one without akRight stays.
      if (c->anchors_ & akRight) {
        if (c->anchors_ & akLeft) w += dw;
        else l += dw;
      }
      if (c->anchors_ & akBottom) {
        if (c->anchors_ & akTop) h += dh;
        else t += dh;
      }
      c->SetBounds(l, t, w, h);
    }
  }
  Realign();
  // Comes last so that an OnResize handler sees the children already laid out.
  TControl::Resized(oldWidth, oldHeight);
}

int TWindowedControl::TabOrder() const {
  if (Parent() == nullptr) return -1;
  const auto& list = Parent()->tabOrder_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWindowedControl::SetTabOrder(int order) {
  if (Parent() == nullptr) return;
  auto& list = Parent()->tabOrder_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // The range is taken after this control was removed, so size() means the end. In A, B, C, giving
  // A order 1 yields B, A, C, and order 9 puts it last.
  order = std::clamp(order, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + order, this);
}

bool TWindowedControl::CanFocus() const { return IsShowing() && IsEnabledInTree(); }

bool TWindowedControl::Focused() const {
  TForm* f = ParentForm();
  return f != nullptr && f->ActiveControl() == this;
}

void TWindowedControl::SetFocus() {
  // Also fails for a control with no form at the top, since IsShowing demands one.
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  TForm* f = ParentForm();
  if (f != nullptr) f->SetActiveControl(this);
}

void TWindowedControl::TabList(std::vector<TWindowedControl*>& out, bool intoDocked) const {
  for (TControl* c : tabOrder_) {
    auto* w = static_cast<TWindowedControl*>(c);
    // A hidden or disabled control takes its whole subtree out of the list.
    if (!w->Visible() || !w->Enabled()) continue;
    if (dynamic_cast<TForm*>(w) != nullptr) {
      if (intoDocked) w->TabList(out, true);
      continue;
    }
    // A control with children is not a stop itself; only its descendants can be.
    if (w->TabStop && w->ControlCount() == 0) out.push_back(w);
    w->TabList(out, intoDocked);
  }
}

// The key is passed by reference, so a handler's change to it reaches the caller.
void TWindowedControl::KeyDown(TKey& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWindowedControl::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TWindowedControl::KeyUp(TKey& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWindowedControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWindowedControl::DoExit() {
  if (OnExit) OnExit(this);
}

}  // namespace ks
