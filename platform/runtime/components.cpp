/*
 * Links components into an ownership tree and keeps a second, symmetric web of free-notification
 * links between components that need not own each other. Destruction walks both: linked components
 * are told first, then owned ones are deleted, then the owner lets go. Notifications and the
 * loading, designing and destroying states travel down the tree by recursion. The persistent base
 * resolves an assignment by asking the destination first and the source second.
 */
#include "platform/runtime/components.h"

#include <algorithm>

namespace ks {

// The second half of a two-step dispatch: a class that does not know `source` ends up here, and
// the source may then copy itself through its AssignTo. If that is not overridden either,
// AssignError raises the error under the destination's class name.
void TPersistent::Assign(const TPersistent& source) { source.AssignTo(*this); }

void TPersistent::AssignTo(TPersistent& dest) const { dest.AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
  std::string sourceName = source ? source->ClassName() : "nil";
  throw EConvertError("Cannot assign a " + sourceName + " to a " + ClassName());
}

// Compares plain ASCII ranges, so the locale has no say: "_1" passes, "1a" and accented letters do
// not.
bool IsValidIdent(const std::string& name) {
  if (name.empty()) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!alpha(name[0])) return false;
  for (char c : name)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Tell everyone who asked that this component goes away.
  while (!freeNotifies_.empty()) {
    TComponent* other = freeNotifies_.back();
    freeNotifies_.pop_back();
    // Both ends of the link are gone before the call, so `other` no longer lists this component
    // when its handler runs.
    other->RemoveNotification(this);
    other->Notification(this, opRemove);
  }
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  // Several components may be unnamed, so an empty name matches none of them.
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  if (!component || component->owner_ == this) return;
  // The name is checked before the old owner gives the component up, so a clash throws with the
  // ownership unchanged.
  if (!component->name_.empty() && FindComponent(component->name_))
    throw EComponentError("A component named " + component->name_ + " already exists");
  if (component->owner_) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  component->owner_ = this;
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (!component || component->owner_ != this) return;
  // Sent while the component is still in the list, so it receives its own removal notice too.
  Notification(component, opRemove);
  components_.erase(std::find(components_.begin(), components_.end(), component));
  component->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* c = components_.back();
    components_.pop_back();
    // With owner_ cleared, the child's destructor skips RemoveComponent and does not search a list
    // it has already left.
    c->owner_ = nullptr;
    delete c;
  }
}

void TComponent::SetName(const std::string& newName) {
  if (newName == name_) return;
  if (!newName.empty() && !IsValidIdent(newName))
    throw EComponentError("'" + newName + "' is not a valid component name");
  if (owner_ && !newName.empty()) {
    TComponent* other = owner_->FindComponent(newName);
    // Finding itself is allowed, so a name can change in letter case only, as from "edit1" to
    // "Edit1".
    if (other && other != this) throw EComponentError("A component named " + newName + " already exists");
  }
  name_ = newName;
}

void TComponent::SetDesigning(bool value, bool setChildren) {
  SetComponentState(csDesigning, value);
  if (setChildren)
    for (TComponent* c : components_) c->SetDesigning(value, true);
}

void TComponent::SetComponentState(uint32_t flags, bool on) {
  if (on) state_ |= flags;
  else state_ &= ~flags;
}

// Records the link on both sides, whichever component asks, and at most once per side. The
// destructor relies on this symmetry to reach everyone that may hold a pointer to it.
void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
    freeNotifies_.push_back(component);
  if (std::find(component->freeNotifies_.begin(), component->freeNotifies_.end(), this) ==
      component->freeNotifies_.end())
    component->freeNotifies_.push_back(this);
}

void TComponent::RemoveNotification(TComponent* component) {
  auto it = std::find(freeNotifies_.begin(), freeNotifies_.end(), component);
  if (it != freeNotifies_.end()) freeNotifies_.erase(it);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (!component) return;
  RemoveNotification(component);
  component->RemoveNotification(this);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component) RemoveFreeNotification(component);
  // A copy: a component may go away while it is being told.
  std::vector<TComponent*> list = components_;
  for (TComponent* c : list) {
    // Membership in the live list is tested before the pointer is used, because an earlier handler
    // in this loop may have removed or deleted `c`.
    if (std::find(components_.begin(), components_.end(), c) != components_.end()) c->Notification(component, operation);
  }
}

void TComponent::Loaded() { state_ &= ~csLoading; }

void TComponent::Destroying() {
  // Makes repeated calls harmless: a derived destructor may call this first and ~TComponent calls
  // it again.
  if (state_ & csDestroying) return;
  state_ |= csDestroying;
  for (TComponent* c : components_) c->Destroying();
}

void TComponent::SetLoadingTree(bool on) {
  SetComponentState(csLoading | csReading, on);
  for (TComponent* c : components_) c->SetLoadingTree(on);
}

void TComponent::BeginLoading() { SetLoadingTree(true); }

void TComponent::CallLoadedTree() {
  // Loops over a copy, so a Loaded that adds components does not disturb the iteration; those
  // added are not visited here.
  std::vector<TComponent*> list = components_;
  for (TComponent* c : list) c->CallLoadedTree();
  Loaded();
}

void TComponent::EndLoading() {
  // Reading is over for the whole tree before any Loaded runs, so that a
  // Loaded that opens a dataset may touch its neighbours freely.
  std::vector<TComponent*> stack{this};
  while (!stack.empty()) {
    TComponent* c = stack.back();
    stack.pop_back();
    c->SetComponentState(csReading, false);
    for (TComponent* k : c->components_) stack.push_back(k);
  }
  CallLoadedTree();
}

}  // namespace ks
