/*
 * Keeps menus as trees of items under an invisible root, in step with their actions and the owning
 * form. Parent and child point at each other, so items must be moved through Insert and Remove,
 * which update both sides; a parent deletes its children. Caption and item changes go through
 * MarkChanged, which climbs to the menu and then to its form.
 */
#include "platform/ui/menus.h"

#include <algorithm>

#include "platform/ui/actions.h"
#include "platform/ui/forms.h"

namespace ks {

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

// Each deleted child takes itself out of items_ through parent_->Remove, which is what ends the
// loop.
TMenuItem::~TMenuItem() {
  // Sub-items die with their item, whoever owns them.
  while (!items_.empty()) delete items_.back();
  if (action_ != nullptr) action_->RemoveClient(this);
  if (parent_ != nullptr) parent_->Remove(this);
}

std::string TMenuItem::PlainCaption() const {
  std::string s;
  for (size_t i = 0; i < caption_.size(); ++i) {
    // "&Save && E&xit" gives "Save & Exit"; a single mark at the end is dropped.
    if (caption_[i] == '&') {
      if (i + 1 < caption_.size() && caption_[i + 1] == '&') {
        s += '&';
        ++i;
      }
      continue;
    }
    s += caption_[i];
  }
  return s;
}

void TMenuItem::SetCaption(const std::string& v) {
  if (v == caption_) return;
  caption_ = v;
  MarkChanged();
}

void TMenuItem::MarkChanged() {
  TMenu* menu = GetParentMenu();
  if (menu == nullptr || IsDestroying()) return;
  // The nearest form among the owners decides; a menu that is not its main menu marks nothing.
  for (TComponent* o = menu->Owner(); o != nullptr; o = o->Owner()) {
    if (auto* form = dynamic_cast<TForm*>(o)) {
      if (form->Menu.Get() == menu) form->MarkChanged();
      return;
    }
  }
}

void TMenuItem::SetChecked(bool v) {
  checked_ = v;
  if (v && RadioItem && parent_ != nullptr) {
    for (TMenuItem* sib : parent_->items_) {
      if (sib != this && sib->RadioItem && sib->GroupIndex == GroupIndex) sib->checked_ = false;
    }
  }
}

void TMenuItem::SetAction(TBasicAction* action) {
  if (action_ == action) return;
  if (action_ != nullptr) action_->RemoveClient(this);
  action_ = action;
  if (action_ != nullptr) {
    action_->AddClient(this);
    ActionChanged();
  }
}

void TMenuItem::ActionChanged() {
  // An action that is not a TAction stays linked but mirrors nothing.
  auto* a = dynamic_cast<TAction*>(action_);
  if (a == nullptr) return;
  caption_ = a->Caption();
  Hint = a->Hint();
  Enabled = a->Enabled();
  Visible = a->Visible();
  checked_ = a->Checked();
  ShortCut = a->ShortCut();
  ImageIndex = a->ImageIndex();
  MarkChanged();
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  // Detached before the index is clamped, because a move within one parent shortens the list:
  // moving the first of three items to index 3 leaves two, so 3 becomes 2, the end.
  if (item->parent_ != nullptr) item->parent_->Remove(item);
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  MarkChanged();
}

void TMenuItem::Remove(TMenuItem* item) {
  items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
  if (item->parent_ == this) item->parent_ = nullptr;
  MarkChanged();
}

void TMenuItem::Clear() {
  while (!items_.empty()) delete items_.back();
}

// Only a root item has menu_ set, so a detached item gives nullptr.
TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* i = this;
  while (i->parent_ != nullptr) i = i->parent_;
  return i->menu_;
}

TMenuItem* TMenuItem::Find(const std::string& caption) const {
  for (TMenuItem* i : items_) {
    if (SameText(i->PlainCaption(), caption)) return i;
  }
  return nullptr;
}

void TMenuItem::Click() {
  // Toggled first, so the handler sees the new state.
  if (AutoCheck) SetChecked(!checked_);
  if (action_ != nullptr && action_->OnExecute) {
    action_->Execute();
  } else if (OnClick) {
    OnClick(this);
  }
}

void TMenuItem::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Forgets an action that is being freed, so the destructor does not call RemoveClient on it.
  if (operation == opRemove && component == action_) action_ = nullptr;
}

TMenu::TMenu(TComponent* owner) : TComponent(owner), root_(new TMenuItem(this)) { root_->menu_ = this; }

TMenu::~TMenu() {
  // The root is owned by this menu; its items die with it.
  Destroying();
  delete root_;
}

namespace {
TMenuItem* FindShortCutIn(const TMenuItem* item, TShortCut sc) {
  for (int i = 0; i < item->Count(); ++i) {
    TMenuItem* c = item->Items(i);
    // Skips the whole branch, so shortcuts below a hidden or disabled item are not found.
    if (!c->Visible || !c->Enabled) continue;
    if (c->ShortCut == sc) return c;
    if (TMenuItem* f = FindShortCutIn(c, sc)) return f;
  }
  return nullptr;
}
}  // namespace

// Zero is the default ShortCut, so searching for it would match an item that has none.
TMenuItem* TMenu::FindShortCut(TShortCut sc) const { return sc == 0 ? nullptr : FindShortCutIn(root_, sc); }

TMenuItem* TMenu::FindPath(const std::string& path) const {
  TMenuItem* item = root_;
  size_t start = 0;
  while (item != nullptr) {
    // For "File|Exit" the first turn finds File and sets start to 5; the second sees no bar and
    // returns the result for Exit.
    size_t bar = path.find('|', start);
    std::string part = path.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    item = item->Find(part);
    if (bar == std::string::npos) return item;
    start = bar + 1;
  }
  return nullptr;
}

void TPopupMenu::Popup() {
  if (OnPopup) OnPopup(this);
}

}  // namespace ks
