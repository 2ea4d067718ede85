// Actions and action lists.
//
// An action holds a caption, hint, shortcut, image and its enabled, visible
// and checked state; every control or menu item linked to it mirrors those
// (the link is dropped by free notification when either side is freed).
// Execute() runs OnExecute of an enabled action and returns whether a
// handler ran.  The application updates the actions of every shown form
// after each dispatched event and on idle: for each action the list's
// OnUpdate runs first, and when it does not set `handled`, the action's own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/uitypes.h"

namespace ks {

class TControl;
class TMenuItem;
class TActionList;
class TImageList;

class TBasicAction : public TComponent {
 public:
  explicit TBasicAction(TComponent* owner);
  ~TBasicAction() override;
  std::string ClassName() const override { return "TBasicAction"; }

  virtual bool Execute();
  // Runs the update hook; false when none is assigned.
  virtual bool Update();
  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;

  // Client links: the controls and menu items that mirror this action.
  void AddClient(TComponent* client);
  void RemoveClient(TComponent* client);

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  void NotifyClients();

 private:
  std::vector<TComponent*> clients_;
};

class TAction : public TBasicAction {
 public:
  explicit TAction(TComponent* owner) : TBasicAction(owner) {}
  ~TAction() override;
  std::string ClassName() const override { return "TAction"; }

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v) { caption_ = v; NotifyClients(); }
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& v) { hint_ = v; NotifyClients(); }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool Checked() const { return checked_; }
  // Checking an action of a group (GroupIndex > 0) unchecks the others of
  // its list in that group.
  void SetChecked(bool v);
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut v) { shortCut_ = v; NotifyClients(); }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int v) { imageIndex_ = v; NotifyClients(); }
  int GroupIndex = 0;
  // Execute toggles Checked first.
  bool AutoCheck = false;
  std::string Category;

  TActionList* ActionList() const { return actionList_; }
  void SetActionList(TActionList* list);

  bool Execute() override;

 private:
  friend class TActionList;
  std::string caption_, hint_;
  bool enabled_ = true, visible_ = true, checked_ = false;
  TShortCut shortCut_ = 0;
  int imageIndex_ = -1;
  TActionList* actionList_ = nullptr;
};

using TActionEvent = std::function<void(TBasicAction* action, bool& handled)>;

class TActionList : public TComponent {
 public:
  explicit TActionList(TComponent* owner) : TComponent(owner) {}
  ~TActionList() override;
  std::string ClassName() const override { return "TActionList"; }

  int ActionCount() const { return static_cast<int>(actions_.size()); }
  TAction* Actions(int i) const { return actions_.at(static_cast<size_t>(i)); }
  TAction* FindAction(const std::string& name) const;

  TImageList* Images = nullptr;
  TActionEvent OnUpdate;
  TActionEvent OnExecute;

  // One update round over every action.
  void UpdateActions();
  // The enabled, visible action with this shortcut, or nullptr.
  TAction* FindShortCut(TShortCut shortCut) const;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TAction;
  std::vector<TAction*> actions_;
};

}  // namespace ks
