// Containers: page controls and tab sheets, status bars with hosted
// controls, progress bars and tool bars.
//
// A page control shows only its active sheet.  A user's change of page runs
// OnChanging first (which may refuse), then OnChange; code that sets the
// active page runs OnChange only.  A form docked into a sheet
// (form->SetParent(sheet)) is a child of the sheet and dies with it.
// A status panel may host a control (the progress bar), which is kept in the
// panel's rectangle; an owner-drawn panel is painted by the bar's
// OnDrawPanel.  A press on the bar remembers the panel it hit, so its click
// and double-click handlers know which panel the user meant.  A tool bar lays its children out left to right in
// their order, buttons measured from their captions when ShowCaptions.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/stdctrls.h"

namespace ks {

class TPageControl;
class TCanvas;
class TImageList;
class TPopupMenu;

class TTabSheet : public TWindowedControl {
 public:
  explicit TTabSheet(TComponent* owner);
  std::string ClassName() const override { return "TTabSheet"; }
  TPageControl* PageControl() const;
  void SetPageControl(TPageControl* pc);
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool v);
  int PageIndex() const;
  TShown<int> ImageIndex{this, -1};
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;

 private:
  bool tabVisible_ = true;
};

enum class TTabPosition { tpTop, tpBottom, tpLeft, tpRight };
using TTabChangingEvent = std::function<void(TPersistent* sender, bool& allowChange)>;

class TPageControl : public TWindowedControl {
 public:
  explicit TPageControl(TComponent* owner);
  std::string ClassName() const override { return "TPageControl"; }
  int PageCount() const;
  TTabSheet* Pages(int index) const;
  TTabSheet* ActivePage() const { return active_; }
  // Code's change: OnChange only.
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const;
  void SetActivePageIndex(int index);
  // A user's click on a tab: OnChanging may refuse; false when refused.
  bool UserSelect(TTabSheet* page);
  TShown<TTabPosition> TabPosition{this, TTabPosition::tpTop};
  // No tabs drawn (pages switched by code only).
  TShown<bool> HideTabs{this, false};
  int TabHeight = 0;
  bool Rotate = false;
  TShown<TImageList*> Images{this, nullptr};
  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;
  TRect ClientRect() const override;
  std::string DescribeState() const override;

 protected:
  void ValidateInsert(TControl* control) override;
  void ControlListChanged() override;
  void Loaded() override;
  void Resized(int oldWidth, int oldHeight) override;

 private:
  friend class TTabSheet;
  void SheetRemoved(TTabSheet* sheet);
  void ShowOnly(TTabSheet* sheet);
  // Gives every sheet the client rectangle.
  void PlaceSheets();
  TTabSheet* active_ = nullptr;
};

enum class TStatusPanelStyle { psText, psOwnerDraw, psControl };

class TStatusBar;

// One panel of a status bar; a component so layouts and members name it.
class TStatusPanel : public TComponent {
 public:
  explicit TStatusPanel(TComponent* owner) : TComponent(owner) {}
  ~TStatusPanel() override;
  std::string ClassName() const override { return "TStatusPanel"; }
  const std::string& Text() const { return text_; }
  void SetText(const std::string& t);
  int Width() const { return width_; }
  void SetWidth(int w);
  TShown<TAlignment, TStatusPanel> Alignment{this, TAlignment::taLeftJustify};
  TShown<TStatusPanelStyle, TStatusPanel> Style{this, TStatusPanelStyle::psText};
  // Marks the panel's status bar changed (its fields call it).
  void MarkChanged();
  // The hosted control (psControl), kept inside the panel.
  TControl* Control() const { return control_; }
  void SetControl(TControl* control);
  TStatusBar* StatusBar() const { return bar_; }
  void SetStatusBar(TStatusBar* bar);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TStatusBar;
  std::string text_;
  int width_ = 50;
  TControl* control_ = nullptr;
  TStatusBar* bar_ = nullptr;
};

using TDrawPanelEvent =
    std::function<void(TStatusBar* sender, TStatusPanel* panel, const TRect& rect, TCanvas& canvas)>;

class TStatusBar : public TWindowedControl {
 public:
  explicit TStatusBar(TComponent* owner);
  ~TStatusBar() override;
  std::string ClassName() const override { return "TStatusBar"; }
  int PanelCount() const { return static_cast<int>(panels_.size()); }
  TStatusPanel* Panels(int i) const { return panels_.at(static_cast<size_t>(i)); }
  TStatusPanel* AddPanel();
  // The panel's rectangle in the bar (the last panel takes the rest).
  TRect PanelRect(int index) const;
  // The panel at `x` across the bar; -1 for none (a simple bar has none).
  int PanelAt(int x) const;
  // The panel the last press of the pointer hit (-1: none, or no press yet).
  int HitPanel() const { return hitPanel_; }
  TShown<bool> SimplePanel{this, false};
  TShown<std::string> SimpleText{this, ""};
  // Places hosted controls in their panels.
  void ArrangePanels();
  // Paints the panels: text panels their text, owner-drawn ones through
  // OnDrawPanel (in the panel's rectangle of the bar).
  void Paint(TCanvas& canvas) override;
  void DrawPanel(TCanvas& canvas, int index);
  TDrawPanelEvent OnDrawPanel;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  std::string DescribeState() const override;

 protected:
  void Resized(int oldWidth, int oldHeight) override;

 private:
  friend class TStatusPanel;
  std::vector<int> ShownPanelWidths() const;
  std::vector<TStatusPanel*> panels_;
  int hitPanel_ = -1;
};

class TProgressBar : public TWindowedControl {
 public:
  explicit TProgressBar(TComponent* owner);
  std::string ClassName() const override { return "TProgressBar"; }
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  void SetMin(int v);
  void SetMax(int v);
  // Clamped to [Min, Max].
  void SetPosition(int v);
  int Step = 1;
  void StepIt() { SetPosition(position_ + Step); }
  void StepBy(int delta) { SetPosition(position_ + delta); }
  std::string DescribeState() const override;

 private:
  int min_ = 0, max_ = 100, position_ = 0;
};

enum class TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

class TToolButton : public TControl {
 public:
  explicit TToolButton(TComponent* owner);
  std::string ClassName() const override { return "TToolButton"; }
  TShown<TToolButtonStyle> Style{this, TToolButtonStyle::tbsButton};
  TShown<int> ImageIndex{this, -1};
  bool Down() const { return down_; }
  // Down in a Grouped check button raises the others of its group.
  void SetDown(bool v);
  bool Grouped = false;
  bool AllowAllUp = false;
  TPopupMenu* DropdownMenu = nullptr;
  // Check buttons toggle before OnClick.
  void Click() override;
  void ActionChanged() override;
  // A button shown or hidden moves the ones after it on its bar.
  void SetVisible(bool value) override;
  std::string DescribeState() const override;

 private:
  bool down_ = false;
};

class TToolBar : public TWindowedControl {
 public:
  explicit TToolBar(TComponent* owner);
  std::string ClassName() const override { return "TToolBar"; }
  // Shown by the buttons: the bar's peer passes a change on to them.
  TShown<bool> ShowCaptions{this, false};
  int ButtonWidth = 23;
  int ButtonHeight = 22;
  TShown<TImageList*> Images{this, nullptr};
  // Lays the children out left to right.
  void Arrange();
  // Children in their order on the bar.
  std::vector<TControl*> Items() const;

 protected:
  void Resized(int oldWidth, int oldHeight) override;
  void ControlListChanged() override { Arrange(); }
  void Loaded() override {
    TWindowedControl::Loaded();
    Arrange();
  }
};

}  // namespace ks
