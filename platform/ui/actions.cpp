/*
 * Keeps an action's state in one place, tells linked controls and menu items when it changes, and
 * routes execution and updates through the action's list. An action and its list point at each
 * other, and SetActionList changes both sides together. Destructors and Notification take freed
 * objects out of these links. Both Execute and UpdateActions offer the action to the list's
 * handler first and turn to the action's own handler only if the list did not handle it.
 */
#include "platform/ui/actions.h"

#include <algorithm>

#include "platform/ui/controls.h"
#include "platform/ui/imglist.h"
#include "platform/ui/menus.h"

namespace ks {

TBasicAction::TBasicAction(TComponent* owner) : TComponent(owner) {}

TBasicAction::~TBasicAction() {
  // Unlink clients; they keep their last mirrored state.
  std::vector<TComponent*> clients = clients_;
  // The loop runs over a copy, because unlinking a client may change clients_.
  for (TComponent* c : clients) {
    if (auto* ctl = dynamic_cast<TControl*>(c)) ctl->SetAction(nullptr);
    else if (auto* item = dynamic_cast<TMenuItem*>(c)) item->SetAction(nullptr);
  }
}

bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

void TBasicAction::AddClient(TComponent* client) {
  // A client is held once, so linking it again does not make NotifyClients call it twice.
  if (std::find(clients_.begin(), clients_.end(), client) == clients_.end()) {
    clients_.push_back(client);
    FreeNotification(client);
  }
}

void TBasicAction::RemoveClient(TComponent* client) {
  auto it = std::find(clients_.begin(), clients_.end(), client);
  if (it == clients_.end()) return;
  clients_.erase(it);
  RemoveFreeNotification(client);
}

void TBasicAction::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // A freed client has to leave here, or the next NotifyClients would call through a dangling
  // pointer.
  if (operation == opRemove) clients_.erase(std::remove(clients_.begin(), clients_.end(), component), clients_.end());
}

void TBasicAction::NotifyClients() {
  for (TComponent* c : clients_) {
    if (auto* ctl = dynamic_cast<TControl*>(c)) ctl->ActionChanged();
    else if (auto* item = dynamic_cast<TMenuItem*>(c)) item->ActionChanged();
  }
}

TAction::~TAction() { SetActionList(nullptr); }

void TAction::SetEnabled(bool v) {
  // Setting the current value again stops here, so an update handler can assign the state every
  // round without notifying clients each time.
  if (v == enabled_) return;
  enabled_ = v;
  NotifyClients();
}

void TAction::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  NotifyClients();
}

void TAction::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  if (v && GroupIndex > 0 && actionList_ != nullptr) {
    // The others' checked_ is written directly, with their clients notified before this action's
    // own. If the first of three actions in group 1 is checked, checking the third clears the
    // first. Unchecking skips this loop, so a group may end with none checked.
    for (TAction* a : actionList_->actions_) {
      if (a != this && a->GroupIndex == GroupIndex && a->checked_) {
        a->checked_ = false;
        a->NotifyClients();
      }
    }
  }
  NotifyClients();
}

void TAction::SetActionList(TActionList* list) {
  // Without this return, setting the same list again would move the action to the end of it.
  // Below, the old list is left before the new one is joined, so an action is in at most one list.
  if (list == actionList_) return;
  if (actionList_ != nullptr) {
    auto& v = actionList_->actions_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    actionList_->RemoveFreeNotification(this);
  }
  actionList_ = list;
  if (list != nullptr) {
    list->actions_.push_back(this);
    list->FreeNotification(this);
  }
}

bool TAction::Execute() {
  if (!enabled_) return false;
  // The toggle comes before the handlers, so they see the new state. It stays even when no handler
  // runs and the result is false.
  if (AutoCheck) SetChecked(!checked_);
  if (actionList_ != nullptr && actionList_->OnExecute) {
    bool handled = false;
    actionList_->OnExecute(this, handled);
    if (handled) return true;
  }
  return TBasicAction::Execute();
}

TActionList::~TActionList() {
  // SetActionList(nullptr) erases the action from actions_, so the loop needs its own copy.
  std::vector<TAction*> actions = actions_;
  for (TAction* a : actions) a->SetActionList(nullptr);
}

TAction* TActionList::FindAction(const std::string& name) const {
  for (TAction* a : actions_) {
    if (SameText(a->Name(), name)) return a;
  }
  return nullptr;
}

void TActionList::UpdateActions() {
  std::vector<TAction*> actions = actions_;
  for (TAction* a : actions) {
    bool handled = false;
    if (OnUpdate) OnUpdate(a, handled);
    if (!handled) a->Update();
  }
}

TAction* TActionList::FindShortCut(TShortCut sc) const {
  // Zero is an action's default shortcut, so a search for it would match actions that have none.
  if (sc == 0) return nullptr;
  for (TAction* a : actions_) {
    if (a->ShortCut() == sc && a->Enabled() && a->Visible()) return a;
  }
  return nullptr;
}

void TActionList::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove) {
    actions_.erase(std::remove(actions_.begin(), actions_.end(), component), actions_.end());
    if (component == Images) Images = nullptr;
  }
}

}  // namespace ks
