/*
 * Runs paged tab sheets, a status bar, a progress bar and a tool bar. A page change passes through
 * SetActivePage, which records the sheet, and then ShowOnly, which places the sheets and switches
 * their visibility. Status panels and their bar point at each other, and SetStatusBar updates both
 * sides together. Painting, hit testing and the placing of hosted controls share one width
 * calculation, so they agree on where a panel lies. The tool bar sets its children in a single
 * row, and does so again when it is resized or a tool button appears or disappears.
 */
#include "platform/ui/containers.h"

#include "platform/ui/actions.h"

#include <algorithm>

#include "platform/ui/application.h"
#include "platform/ui/canvas.h"
#include "platform/ui/fontmetrics.h"
#include "platform/ui/forms.h"
#include "platform/ui/menus.h"

namespace ks {

// ---- TTabSheet / TPageControl --------------------------------------------------------

TTabSheet::TTabSheet(TComponent* owner) : TWindowedControl(owner) {
  TabStop = false;
  // A sheet starts hidden; ShowOnly in the page control makes it visible once it becomes the
  // active page.
  SetVisible(false);
}

// Null both when the sheet has no parent and when the parent is some other kind of control, so
// callers have to test the result.
TPageControl* TTabSheet::PageControl() const { return dynamic_cast<TPageControl*>(Parent()); }

void TTabSheet::SetPageControl(TPageControl* pc) { SetParent(pc); }

void TTabSheet::SetTabVisible(bool v) {
  if (v == tabVisible_) return;
  tabVisible_ = v;
  Changed("TabVisible");
  TPageControl* pc = PageControl();
  if (!v && pc != nullptr && pc->ActivePage() == this) {
    // The next visible sheet takes over, as the platform does.
    for (int i = 0; i < pc->PageCount(); ++i) {
      // The scan starts at index 0, so with sheets 0, 1 and 2 visible and 2 active, hiding 2
      // activates 0. This sheet can't be picked again because tabVisible_ was cleared above.
      if (pc->Pages(i)->TabVisible()) {
        pc->SetActivePage(pc->Pages(i));
        return;
      }
    }
    // With no other visible tab left, the page control ends up with no active page.
    pc->SetActivePage(nullptr);
  }
}

int TTabSheet::PageIndex() const {
  TPageControl* pc = PageControl();
  if (pc == nullptr) return -1;
  for (int i = 0; i < pc->PageCount(); ++i) {
    if (pc->Pages(i) == this) return i;
  }
  return -1;
}

TPageControl::TPageControl(TComponent* owner) : TWindowedControl(owner) {
  SetBounds(0, 0, 289, 193);
  TabStop = true;
}

// PageControl, PageCount and Pages all rest on the children being tab sheets, so other controls
// are refused with an exception.
void TPageControl::ValidateInsert(TControl* control) {
  if (dynamic_cast<TTabSheet*>(control) == nullptr) {
    throw EInvalidOperation("Only tab sheets can be placed on " + DisplayName());
  }
}

int TPageControl::PageCount() const {
  int n = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    if (dynamic_cast<TTabSheet*>(Controls(i)) != nullptr) ++n;
  }
  return n;
}

// Counts tab sheets among the children from 0. A negative index never matches the counter, so it
// runs through the loop and throws just as one that is too large does.
TTabSheet* TPageControl::Pages(int index) const {
  int n = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    if (auto* t = dynamic_cast<TTabSheet*>(Controls(i))) {
      if (n++ == index) return t;
    }
  }
  throw EListError(Format("List index out of bounds (%d)", index));
}

// The area left for a sheet: a 2 pixel border all round, less the tab strip on its side. At 289 by
// 193 with tabs on top and TabHeight 0, the strip takes 20, giving left 2, top 22, right 287,
// bottom 191.
TRect TPageControl::ClientRect() const {
  const int tabs = HideTabs ? 0 : (TabHeight > 0 ? TabHeight : 20);
  TRect r{2, 2, std::max(2, Width() - 2), std::max(2, Height() - 2)};
  switch (TabPosition) {
    case TTabPosition::tpTop: r.Top += tabs; break;
    case TTabPosition::tpBottom: r.Bottom -= tabs; break;
    case TTabPosition::tpLeft: r.Left += tabs; break;
    case TTabPosition::tpRight: r.Right -= tabs; break;
  }
  // A control smaller than its strip would give an inverted rectangle; collapsing it keeps the
  // sheets' sizes from going negative.
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  if (r.Right < r.Left) r.Right = r.Left;
  return r;
}

void TPageControl::PlaceSheets() {
  const TRect r = ClientRect();
  for (int i = 0; i < PageCount(); ++i) Pages(i)->SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

void TPageControl::Resized(int oldWidth, int oldHeight) {
  TWindowedControl::Resized(oldWidth, oldHeight);
  PlaceSheets();
}

// Hides the other sheets before showing the chosen one, so OnHide handlers run ahead of OnShow.
// Sheets already in the right state raise nothing, which makes repeated calls harmless, and a null
// sheet hides them all. Neither event is raised while loading.
void TPageControl::ShowOnly(TTabSheet* sheet) {
  PlaceSheets();
  for (int i = 0; i < PageCount(); ++i) {
    TTabSheet* t = Pages(i);
    if (t != sheet && t->Visible()) {
      t->SetVisible(false);
      if (t->OnHide && !IsLoading()) t->OnHide(t);
    }
  }
  if (sheet != nullptr && !sheet->Visible()) {
    sheet->SetVisible(true);
    if (sheet->OnShow && !IsLoading()) sheet->OnShow(sheet);
  }
}

void TPageControl::SetActivePage(TTabSheet* page) {
  // A sheet that belongs to another page control, or to none, is ignored without an error.
  if (page != nullptr && page->PageControl() != this) return;
  if (page == active_) return;
  // Recorded before ShowOnly so that OnHide and OnShow handlers already read the new page from
  // ActivePage. OnChange comes last, when visibility is settled.
  active_ = page;
  ShowOnly(page);
  Changed("ActivePage");
  if (OnChange && !IsLoading()) OnChange(this);
}

int TPageControl::ActivePageIndex() const { return active_ == nullptr ? -1 : active_->PageIndex(); }

void TPageControl::SetActivePageIndex(int index) {
  // An index out of range selects no page here, where calling Pages directly would throw.
  SetActivePage(index < 0 || index >= PageCount() ? nullptr : Pages(index));
}

// Asks OnChanging for permission, which SetActivePage does not do, so a change made from code
// can't be vetoed. Returns whether the requested page may be considered selected, including when
// it already was.
bool TPageControl::UserSelect(TTabSheet* page) {
  if (page == active_) return true;
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  if (!allow) return false;
  SetActivePage(page);
  return true;
}

void TPageControl::ControlListChanged() {
  bool present = false;
  // Compares pointers without following active_, which may refer to a sheet that has just left the
  // list.
  for (int i = 0; i < PageCount(); ++i) present = present || Pages(i) == active_;
  if (!present) active_ = nullptr;
  // A page control with pages always shows one.
  if (active_ == nullptr && !IsLoading() && PageCount() > 0) SetActivePage(Pages(0));
  else ShowOnly(active_);
}

void TPageControl::Loaded() {
  TWindowedControl::Loaded();
  // Assigned directly, so choosing the initial page raises neither the ActivePage change nor
  // OnChange.
  if (active_ == nullptr && PageCount() > 0) active_ = Pages(0);
  ShowOnly(active_);
}

void TPageControl::SheetRemoved(TTabSheet* sheet) {
  if (sheet == active_) active_ = nullptr;
}

std::string TPageControl::DescribeState() const {
  return TControl::DescribeState() + " page " + (active_ ? "\"" + active_->Caption() + "\"" : std::string("none"));
}

// ---- status bar ---------------------------------------------------------------

TStatusPanel::~TStatusPanel() { SetStatusBar(nullptr); }

void TStatusPanel::MarkChanged() {
  if (bar_ != nullptr) bar_->MarkChanged();
}

void TStatusPanel::SetText(const std::string& t) {
  if (t == text_) return;
  text_ = t;
  MarkChanged();
  // On a narrow bar the panels' places follow their texts.
  if (bar_ != nullptr) bar_->ArrangePanels();
}

// Widths affect the panels to the right as well, so hosted controls across the whole bar are
// placed again.
void TStatusPanel::SetWidth(int w) {
  width_ = w;
  MarkChanged();
  if (bar_ != nullptr) bar_->ArrangePanels();
}

// Registers for the control's free notification so that Notification can clear the pointer when
// the control goes away. Giving a control switches Style to psControl, which also exempts the
// panel from shrinking in ShownPanelWidths.
void TStatusPanel::SetControl(TControl* control) {
  if (control_ != nullptr) control_->RemoveFreeNotification(this);
  control_ = control;
  if (control != nullptr) {
    control->FreeNotification(this);
    Style = TStatusPanelStyle::psControl;
  }
  if (bar_ != nullptr) bar_->ArrangePanels();
}

// Keeps bar_, the bar's panel list and the free notification consistent: the panel leaves the old
// bar fully before joining the new one. A joining panel goes to the end, so the order of
// attachment is the order on screen.
void TStatusPanel::SetStatusBar(TStatusBar* bar) {
  if (bar == bar_) return;
  if (bar_ != nullptr) {
    auto& v = bar_->panels_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    bar_->RemoveFreeNotification(this);
  }
  bar_ = bar;
  if (bar != nullptr) {
    bar->panels_.push_back(this);
    bar->FreeNotification(this);
    bar->ArrangePanels();
    bar->MarkChanged();
  }
}

void TStatusPanel::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == control_) control_ = nullptr;
  if (component == bar_) bar_ = nullptr;
}

TStatusBar::TStatusBar(TComponent* owner) : TWindowedControl(owner) {
  SetBounds(0, 0, 200, 19);
  SetAlign(TAlign::alBottom);
  TabStop = false;
}

TStatusBar::~TStatusBar() {
  // Works on a copy because SetStatusBar(nullptr) erases the panel from panels_, which would
  // invalidate a loop over the list itself. The panels are detached, not deleted.
  std::vector<TStatusPanel*> panels = panels_;
  for (TStatusPanel* p : panels) p->SetStatusBar(nullptr);
}

TStatusPanel* TStatusBar::AddPanel() {
  // The panel is given the bar's own owner rather than the bar, matching the destructor, which
  // leaves panels alive.
  auto* p = new TStatusPanel(Owner());
  p->SetStatusBar(this);
  return p;
}

// The panels' widths as shown.  While the bar is as wide as its panels they
// keep their designed widths; a narrower bar (a small or scaled screen)
// takes the missing room from the text panels' room beyond their text, the
// most spacious first, so every text stays whole as long as it can.  Panels
// that draw themselves or hold a control keep their widths.
std::vector<int> TStatusBar::ShownPanelWidths() const {
  constexpr int kTextMargins = 8;
  std::vector<int> widths;
  int total = 0;
  for (const TStatusPanel* p : panels_) {
    widths.push_back(p->Width());
    total += p->Width();
  }
  int missing = total - Width();
  // Take panels of 100, 80 and 50 on a bar 200 wide: 30 is missing. If the first two texts need 60
  // and 70, the spare room is 40 and 10, so the first gives all 30 and the widths become 70, 80
  // and 50.
  if (missing <= 0 || widths.size() < 2) return widths;
  // Only the panels before the last: the last takes whatever is left.
  std::vector<std::pair<int, size_t>> spare;  // room beyond the text, panel
  for (size_t i = 0; i + 1 < panels_.size(); ++i) {
    const TStatusPanel* p = panels_[i];
    if (p->Style != TStatusPanelStyle::psText) continue;
    // An empty text needs no margins either, so such a panel can shrink to nothing.
    const int needed = p->Text().empty() ? 0 : TextWidth(Font(), p->Text()) + kTextMargins;
    if (widths[i] > needed) spare.emplace_back(widths[i] - needed, i);
  }
  std::sort(spare.begin(), spare.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [room, i] : spare) {
    if (missing <= 0) break;
    const int taken = std::min(room, missing);
    widths[i] -= taken;
    missing -= taken;
  }
  return widths;
}

// Expects an index from 0 to PanelCount() - 1. The last panel ignores its own width and runs to
// the bar's right edge, or gets width 0 when the panels before it already fill the bar.
TRect TStatusBar::PanelRect(int index) const {
  const std::vector<int> widths = ShownPanelWidths();
  int x = 0;
  for (int i = 0; i < index; ++i) x += widths[static_cast<size_t>(i)];
  const bool last = index + 1 == PanelCount();
  const int w = last ? std::max(0, Width() - x) : widths[static_cast<size_t>(index)];
  return Bounds(x, 0, w, Height());
}

int TStatusBar::PanelAt(int x) const {
  if (SimplePanel || x < 0) return -1;
  for (int i = 0; i < PanelCount(); ++i) {
    const TRect r = PanelRect(i);
    // The right edge is exclusive, so a shared edge belongs to the panel on the right and a panel
    // of zero width is never hit.
    if (x >= r.Left && x < r.Right) return i;
  }
  return -1;
}

void TStatusBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // Stored before the base handling runs, so whatever that triggers can already read which panel
  // was pressed.
  hitPanel_ = PanelAt(x);
  TWindowedControl::MouseDown(button, shift, x, y);
}

void TStatusBar::DrawPanel(TCanvas& canvas, int index) {
  TStatusPanel* panel = Panels(index);
  const TRect r = PanelRect(index);
  if (panel->Style == TStatusPanelStyle::psOwnerDraw) {
    if (OnDrawPanel) OnDrawPanel(this, panel, r, canvas);
    return;
  }
  // A psControl panel draws nothing itself; the control placed by ArrangePanels fills it.
  if (panel->Style != TStatusPanelStyle::psText) return;
  // Set before measuring, since the text position depends on the font. For a panel from 0 to 100
  // and a text 40 wide, centred text starts at 30, right-aligned at 58 and left-aligned at 2.
  canvas.Font = Font();
  const int w = canvas.TextWidth(panel->Text());
  const int x = panel->Alignment == TAlignment::taCenter         ? r.Left + (r.Width() - w) / 2
                : panel->Alignment == TAlignment::taRightJustify ? r.Right - 2 - w
                                                                 : r.Left + 2;
  canvas.TextRect(r, x, r.Top + (r.Height() - canvas.TextHeight(panel->Text())) / 2, panel->Text());
}

void TStatusBar::Paint(TCanvas& canvas) {
  if (SimplePanel) {
    canvas.Font = Font();
    canvas.TextOut(2, (Height() - canvas.TextHeight(SimpleText)) / 2, SimpleText);
    return;
  }
  for (int i = 0; i < PanelCount(); ++i) DrawPanel(canvas, i);
}

void TStatusBar::ArrangePanels() {
  for (int i = 0; i < PanelCount(); ++i) {
    TControl* c = panels_[static_cast<size_t>(i)]->Control();
    if (c == nullptr) continue;
    // A hosted control becomes a child of the bar here, so its bounds are relative to the bar as
    // PanelRect's are.
    if (c->Parent() != this) c->SetParent(this);
    const TRect r = PanelRect(i);
    c->SetBounds(r.Left + 1, r.Top + 2, std::max(0, r.Width() - 2), std::max(0, r.Height() - 3));
  }
}

void TStatusBar::Resized(int oldWidth, int oldHeight) {
  TWindowedControl::Resized(oldWidth, oldHeight);
  ArrangePanels();
}

std::string TStatusBar::DescribeState() const {
  std::string s = DisplayName() + " [";
  for (int i = 0; i < PanelCount(); ++i) s += std::string(i ? " | " : "") + "\"" + panels_[static_cast<size_t>(i)]->Text() + "\"";
  return s + "]";
}

TProgressBar::TProgressBar(TComponent* owner) : TWindowedControl(owner) {
  SetBounds(0, 0, 150, 16);
  TabStop = false;
}

void TProgressBar::SetMin(int v) {
  min_ = v;
  MarkChanged();
  // Setting the current position again pulls it into the changed range; a position of 80 drops to
  // 60 when the maximum becomes 60.
  SetPosition(position_);
}

void TProgressBar::SetMax(int v) {
  max_ = v;
  MarkChanged();
  SetPosition(position_);
}

void TProgressBar::SetPosition(int v) {
  // std::clamp requires its upper limit not to be below the lower. The inner max guarantees that
  // while the limits are set one at a time: with min 50 and max still 10, the position is held at
  // 50.
  v = std::clamp(v, min_, std::max(min_, max_));
  if (v == position_) return;
  position_ = v;
  Changed("Position");
}

std::string TProgressBar::DescribeState() const {
  return TControl::DescribeState() + " " + std::to_string(position_) + "/" + std::to_string(max_);
}

// ---- tool bar ---------------------------------------------------------------------

TToolButton::TToolButton(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 23, 22); }

void TToolButton::SetDown(bool v) {
  if (v == down_) return;
  down_ = v;
  Changed("Down");
  // Pressing one grouped button releases the others. The group is all the Grouped tool buttons
  // under the same parent, wherever they stand in the row.
  if (v && Grouped && Parent() != nullptr) {
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
      auto* b = dynamic_cast<TToolButton*>(Parent()->Controls(i));
      if (b != nullptr && b != this && b->Grouped && b->down_) {
        b->down_ = false;
        b->Changed("Down");
      }
    }
  }
}

void TToolButton::Click() {
  if (Style == TToolButtonStyle::tbsCheck) {
    // A grouped button without AllowAllUp stays down when clicked again.
    if (!down_) SetDown(true);
    else if (!Grouped || AllowAllUp) SetDown(false);
  }
  // Runs after the toggle, so the click handling sees the new Down state.
  TControl::Click();
  if (Style == TToolButtonStyle::tbsDropDown && DropdownMenu != nullptr) {
    DropdownMenu->PopupComponent = this;
    DropdownMenu->Popup();
  }
}

void TToolButton::ActionChanged() {
  TControl::ActionChanged();
  if (auto* a = dynamic_cast<TAction*>(Action())) {
    ImageIndex = a->ImageIndex();
    // Copied straight from the action without SetDown, so the other buttons of a group are left as
    // they are.
    if (Style == TToolButtonStyle::tbsCheck) down_ = a->Checked();
    MarkChanged();
  }
}

void TToolButton::SetVisible(bool value) {
  const bool was = Visible();
  TControl::SetVisible(value);
  // Compares the state before and after the base call, so the bar closes or opens the gap only
  // when visibility really changed.
  if (Visible() == was) return;
  if (auto* bar = dynamic_cast<TToolBar*>(Parent())) bar->Arrange();
}

std::string TToolButton::DescribeState() const {
  std::string s = TControl::DescribeState();
  if (Style == TToolButtonStyle::tbsCheck) s += down_ ? " down" : " up";
  return s;
}

TToolBar::TToolBar(TComponent* owner) : TWindowedControl(owner) {
  SetBounds(0, 0, 150, 29);
  SetAlign(TAlign::alTop);
  TabStop = false;
}

std::vector<TControl*> TToolBar::Items() const {
  std::vector<TControl*> v;
  for (int i = 0; i < ControlCount(); ++i) v.push_back(Controls(i));
  return v;
}

// A tool button's frame and the room either side of its caption.
constexpr int kCaptionMargins = 16;

// Places visible children left to right in child order, without wrapping; hidden ones take no
// room. Tool buttons get their size from the bar, other controls keep theirs.
void TToolBar::Arrange() {
  int x = 0;
  for (TControl* c : Items()) {
    if (!c->Visible()) continue;
    int w = c->Width();
    if (auto* b = dynamic_cast<TToolButton*>(c)) {
      if (b->Style == TToolButtonStyle::tbsSeparator || b->Style == TToolButtonStyle::tbsDivider) {
        w = 8;
      } else {
        w = ButtonWidth;
        if (ShowCaptions && !b->Caption().empty()) {
          const int text = Application != nullptr ? Application->Backend().DrawnCaptionWidth(b->Font(), b->Caption())
                                                  : TextWidth(b->Font(), b->Caption());
          // A caption can widen a button but never narrow it. With ButtonWidth 23 and a text of 40
          // the button is 56 wide, and 68 if it is a drop-down, whose extra 12 is added
          // afterwards.
          w = std::max(w, text + kCaptionMargins);
        }
        if (b->Style == TToolButtonStyle::tbsDropDown) w += 12;
      }
      c->SetBounds(x, 2, w, ButtonHeight);
    } else {
      // Centred against the button height: 16 high beside buttons of 22 sits at y 5. A control
      // taller than the buttons stays at 2.
      c->SetBounds(x, 2 + std::max(0, (ButtonHeight - c->Height()) / 2), w, c->Height());
    }
    x += w;
  }
}

void TToolBar::Resized(int oldWidth, int oldHeight) {
  TWindowedControl::Resized(oldWidth, oldHeight);
  Arrange();
}

}  // namespace ks
