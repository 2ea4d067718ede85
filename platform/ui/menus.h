// Main menus, pop-up menus and their items.
//
// Items are components of the form (so layouts and members name them) and
// children of their menu or parent item.  A radio item that becomes checked
// unchecks the other radio items of its parent with the same GroupIndex.
// An item linked to an action mirrors it and executes it when clicked.
// Items may be added and removed at run time (dynamic window lists).
#pragma once

#include <string>
#include <vector>

#include "platform/ui/controls.h"

namespace ks {

class TBasicAction;
class TImageList;
class TMenu;

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;
  std::string ClassName() const override { return "TMenuItem"; }

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v);
  // The caption without "&" access-key marks ("&&" stays one "&").
  std::string PlainCaption() const;
  bool IsLine() const { return caption_ == "-"; }
  bool Checked() const { return checked_; }
  void SetChecked(bool v);
  bool Enabled = true;
  TShown<bool, TMenuItem> Visible{this, true};
  bool RadioItem = false;
  bool AutoCheck = false;
  int GroupIndex = 0;
  int ImageIndex = -1;
  TShortCut ShortCut = 0;
  std::string Hint;

  TBasicAction* Action() const { return action_; }
  void SetAction(TBasicAction* action);
  void ActionChanged();

  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int i) const { return items_.at(static_cast<size_t>(i)); }
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  void Remove(TMenuItem* item);
  // Frees every child item.
  void Clear();
  TMenuItem* ParentItem() const { return parent_; }
  // The menu this item belongs to, through its parents.
  TMenu* GetParentMenu() const;
  // A child found by its plain caption, or nullptr.
  TMenuItem* Find(const std::string& caption) const;

  // Marks the form that owns this item's main menu changed, so its menu
  // bar follows a caption, a visibility or the items (see TShown).
  void MarkChanged();

  // A user's click: toggles AutoCheck items, then the action or OnClick.
  virtual void Click();
  TNotifyEvent OnClick;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TMenu;
  std::string caption_;
  bool checked_ = false;
  TBasicAction* action_ = nullptr;
  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;
  std::vector<TMenuItem*> items_;
};

class TMenu : public TComponent {
 public:
  explicit TMenu(TComponent* owner);
  ~TMenu() override;
  std::string ClassName() const override { return "TMenu"; }
  // The invisible root whose children are the menu's top items.
  TMenuItem* Items() const { return root_; }
  TImageList* Images = nullptr;
  // The enabled, visible item with this shortcut anywhere in the menu.
  TMenuItem* FindShortCut(TShortCut shortCut) const;
  // Finds an item by its path of plain captions ("File|Exit").
  TMenuItem* FindPath(const std::string& path) const;

 private:
  TMenuItem* root_;
};

class TMainMenu : public TMenu {
 public:
  explicit TMainMenu(TComponent* owner) : TMenu(owner) {}
  std::string ClassName() const override { return "TMainMenu"; }
};

class TPopupMenu : public TMenu {
 public:
  explicit TPopupMenu(TComponent* owner) : TMenu(owner) {}
  std::string ClassName() const override { return "TPopupMenu"; }
  // Runs OnPopup (dynamic items are filled there) before the menu shows.
  void Popup();
  TNotifyEvent OnPopup;
  // The control whose pop-up opened this menu last.
  TComponent* PopupComponent = nullptr;
};

}  // namespace ks
