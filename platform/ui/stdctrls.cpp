#include "platform/ui/stdctrls.h"

#include <algorithm>

#include "platform/ui/fontmetrics.h"
#include "platform/ui/forms.h"
#include "platform/ui/menus.h"

namespace ks {

TLabel::TLabel(TComponent* owner) : TControl(owner) {
  SetBounds(0, 0, 65, 13);
}

void TLabel::SetCaption(const std::string& value) {
  TControl::SetCaption(value);
  AdjustSize();
}

void TLabel::SetAutoSize(bool v) {
  autoSize_ = v;
  AdjustSize();
}

void TLabel::AdjustSize() {
  // A caption set while loading is not measured yet; Loaded calls this again once the font and the
  // other properties are in.
  if (!autoSize_ || WordWrap || IsLoading()) return;
  // Access-key marks take no room.
  std::string shown;
  const std::string& c = Caption();
  for (size_t i = 0; i < c.size(); ++i) {
    // Skips the mark and keeps what follows it, so "Save && &Exit" is measured as "Save & Exit". A
    // single mark at the very end has nothing to mark and is kept.
    if (c[i] == '&' && i + 1 < c.size()) ++i;
    shown += c[i];
  }
  SetBounds(Left(), Top(), TextWidth(Font(), shown), TextHeight(Font()));
}

std::string TImage::DescribeState() const {
  std::string s = TControl::DescribeState();
  if (!Picture.Empty()) s += " " + Picture.Format() + " " + std::to_string(Picture.Width()) + "x" + std::to_string(Picture.Height());
  return s;
}

TPanel::TPanel(TComponent* owner) : TWindowedControl(owner) {
  SetBounds(0, 0, 185, 41);
  TabStop = false;
}

TGroupBox::TGroupBox(TComponent* owner) : TWindowedControl(owner) {
  SetBounds(0, 0, 185, 105);
  TabStop = false;
}

namespace {

// Inside a captioned frame: the caption line and the frame take their room.
TRect FramedClientRect(const TControl& c) {
  const int top = c.Caption().empty() ? 2 : TextHeight(c.Font());
  // The lower limits keep a very small control from getting a negative client size: at width 1 the
  // right edge is 2, the same as the left.
  return TRect{2, top, std::max(2, c.Width() - 2), std::max(top, c.Height() - 2)};
}

}  // namespace

TRect TGroupBox::ClientRect() const { return FramedClientRect(*this); }

// ---- TSplitter

TControl* TSplitter::ResizeControl() const {
  TWindowedControl* parent = Parent();
  if (parent == nullptr) return nullptr;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (c == this || c->Align() != Align() || !c->Visible()) continue;
    const bool touches = (Align() == TAlign::alRight && c->Left() == Left() + Width()) ||
                         (Align() == TAlign::alLeft && c->Left() + c->Width() == Left()) ||
                         (Align() == TAlign::alBottom && c->Top() == Top() + Height()) ||
                         (Align() == TAlign::alTop && c->Top() + c->Height() == Top());
    if (touches) return c;
  }
  return nullptr;
}

int TSplitter::SizeOf(const TControl* c) const {
  return Align() == TAlign::alLeft || Align() == TAlign::alRight ? c->Width() : c->Height();
}

void TSplitter::SetSizeOf(TControl* c, int size) {
  if (Align() == TAlign::alLeft || Align() == TAlign::alRight)
    c->SetWidth(size);
  else
    c->SetHeight(size);
}

bool TSplitter::ControlClosed() const {
  const TControl* c = ResizeControl();
  return c != nullptr && SizeOf(c) == 0;
}

void TSplitter::CloseControl() {
  TControl* c = ResizeControl();
  if (c == nullptr || SizeOf(c) == 0) return;
  openSize_ = SizeOf(c);
  SetSizeOf(c, 0);
  if (OnAfterClose) OnAfterClose(this);
}

void TSplitter::OpenControl() {
  TControl* c = ResizeControl();
  if (c == nullptr || SizeOf(c) > 0) return;
  SetSizeOf(c, std::max(openSize_, MinSize));
  if (OnAfterOpen) OnAfterOpen(this);
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TControl::MouseDown(button, shift, x, y);
  const TControl* c = ResizeControl();
  if (button != TMouseButton::mbLeft || (shift & ssDouble) != 0 || c == nullptr || !IsEnabledInTree()) return;
  dragging_ = true;
  const bool across = Align() == TAlign::alLeft || Align() == TAlign::alRight;
  dragFrom_ = across ? Left() + x : Top() + y;
  sizeFrom_ = SizeOf(c);
  closedFrom_ = sizeFrom_ == 0;
}

void TSplitter::MouseMove(TShiftState shift, int x, int y) {
  TControl::MouseMove(shift, x, y);
  TControl* c = ResizeControl();
  if (!dragging_ || (shift & ssLeft) == 0 || c == nullptr) return;
  const bool across = Align() == TAlign::alLeft || Align() == TAlign::alRight;
  const int at = across ? Left() + x : Top() + y;
  // Towards the control makes it smaller.
  const bool grows = Align() == TAlign::alLeft || Align() == TAlign::alTop;
  int size = sizeFrom_ + (grows ? at - dragFrom_ : dragFrom_ - at);
  const TWindowedControl* parent = Parent();
  const int room = parent == nullptr ? size : (across ? parent->ClientRect().Width() : parent->ClientRect().Height()) -
                                                  (across ? Width() : Height());
  size = std::clamp(size, 0, std::max(0, room));
  if (size < MinSize) size = 0;
  if (size != SizeOf(c)) {
    // Closed by the drag: it opens again at its size when the drag began.
    if (size == 0 && SizeOf(c) > 0) openSize_ = sizeFrom_ > 0 ? sizeFrom_ : SizeOf(c);
    SetSizeOf(c, size);
  }
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TControl::MouseUp(button, shift, x, y);
  if (!dragging_ || button != TMouseButton::mbLeft) return;
  dragging_ = false;
  const TControl* c = ResizeControl();
  if (c == nullptr || SizeOf(c) == sizeFrom_) return;
  if (SizeOf(c) > 0) openSize_ = SizeOf(c);
  if (OnMoved) OnMoved(this);
  const bool closed = SizeOf(c) == 0;
  if (closed && !closedFrom_ && OnAfterClose) OnAfterClose(this);
  if (!closed && closedFrom_ && OnAfterOpen) OnAfterOpen(this);
}

void TSplitter::DblClick() {
  TControl::DblClick();
  if (ControlClosed())
    OpenControl();
  else
    CloseControl();
}

TScrollBox::TScrollBox(TComponent* owner) : TWindowedControl(owner) {
  SetBounds(0, 0, 185, 41);
  TabStop = false;
}

TButton::TButton(TComponent* owner) : TWindowedControl(owner) { SetBounds(0, 0, 75, 25); }

void TButton::Click() {
  if (ModalResult != mrNone) {
    // A button that stands on no form skips this and still runs its click.
    if (TForm* f = ParentForm()) f->SetModalResult(ModalResult);
  }
  TControl::Click();
}

std::string TButton::DescribeState() const {
  std::string s = DisplayName() + " \"" + Caption() + "\"";
  if (!Visible()) return s + " hidden";
  return s + (Enabled() ? " enabled" : " disabled");
}

// The click handler runs before DropDownMenu is tested, so it can still fill or replace the menu.
// PopupComponent is set before Popup so that it names this button while the menu is open.
void TDropDownButton::Click() {
  TButton::Click();
  if (DropDownMenu != nullptr) {
    DropDownMenu->PopupComponent = this;
    DropDownMenu->Popup();
  }
}

TCheckBox::TCheckBox(TComponent* owner) : TWindowedControl(owner) { SetBounds(0, 0, 97, 17); }

void TCheckBox::SetState(TCheckBoxState s) {
  if (s == state_) return;
  state_ = s;
  Changed("Checked");
  // Calls the base Click on purpose: the check box's own Click would move the state on once more.
  if (!IsLoading()) TControl::Click();
}

// The cycle is unchecked, checked, grayed (only with AllowGrayed), unchecked.
void TCheckBox::Click() {
  switch (state_) {
    case TCheckBoxState::cbUnchecked: SetState(TCheckBoxState::cbChecked); break;
    case TCheckBoxState::cbChecked:
      SetState(AllowGrayed ? TCheckBoxState::cbGrayed : TCheckBoxState::cbUnchecked);
      break;
    case TCheckBoxState::cbGrayed: SetState(TCheckBoxState::cbUnchecked); break;
  }
}

std::string TCheckBox::DescribeState() const {
  std::string s = TControl::DescribeState();
  return s + (state_ == TCheckBoxState::cbChecked ? " [x]" : state_ == TCheckBoxState::cbGrayed ? " [-]" : " [ ]");
}

TRadioButton::TRadioButton(TComponent* owner) : TWindowedControl(owner) { SetBounds(0, 0, 113, 17); }

// The siblings are unchecked before the click runs, so a handler sees one choice. Their nested
// SetChecked(false) calls neither search the parent again nor click: unchecking only marks the
// button changed.
void TRadioButton::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  Changed("Checked");
  if (v && Parent() != nullptr) {
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
      if (auto* r = dynamic_cast<TRadioButton*>(Parent()->Controls(i)); r != nullptr && r != this) r->SetChecked(false);
    }
  }
  if (v && !IsLoading()) TControl::Click();
}

void TRadioButton::Click() { SetChecked(true); }

void TRadioButton::KeyDown(TKey& key, TShiftState shift) {
  // The base class sees the key first; if it clears the key, step is 0 below and the choice stays.
  TWindowedControl::KeyDown(key, shift);
  if (Parent() == nullptr || (shift & (ssCtrl | ssAlt)) != 0) return;
  const int step = key == VK_UP || key == VK_LEFT ? -1 : key == VK_DOWN || key == VK_RIGHT ? 1 : 0;
  if (step == 0) return;
  std::vector<TWindowedControl*> tabs;
  Parent()->TabList(tabs);
  std::vector<TRadioButton*> group;
  for (TWindowedControl* c : tabs) {
    auto* r = dynamic_cast<TRadioButton*>(c);
    // Only direct siblings that can take the focus count. This button is kept in any case, since
    // its position is the starting point.
    if (r != nullptr && r->Parent() == Parent() && (r == this || r->CanFocus())) group.push_back(r);
  }
  const auto at = std::find(group.begin(), group.end(), this);
  if (group.size() < 2 || at == group.end()) return;
  // The key is used up only when there is another button to move to.
  key = 0;
  const int count = static_cast<int>(group.size());
  // Adding count keeps the remainder from going negative: with three buttons, up from 0 gives (0 -
  // 1 + 3) % 3 = 2.
  TRadioButton* next = group[static_cast<size_t>((static_cast<int>(at - group.begin()) + step + count) % count)];
  if (next->CanFocus()) next->SetFocus();
  next->SetChecked(true);
}

std::string TRadioButton::DescribeState() const {
  return TControl::DescribeState() + (checked_ ? " (o)" : " ( )");
}

TRadioGroup::TRadioGroup(TComponent* owner) : TWindowedControl(owner) { SetBounds(0, 0, 185, 105); }

void TRadioGroup::SetItemIndex(int index) {
  // An index outside the list means no choice, so Items must be filled before the index is set.
  if (index < -1 || index >= Items.Count()) index = -1;
  if (index == itemIndex_) return;
  itemIndex_ = index;
  Changed("ItemIndex");
  if (!IsLoading()) TControl::Click();
}

void TRadioGroup::KeyDown(TKey& key, TShiftState shift) {
  TWindowedControl::KeyDown(key, shift);
  const int count = Items.Count();
  if (count == 0 || (shift & (ssCtrl | ssAlt)) != 0) return;
  int step = 0;
  if (key == VK_UP || key == VK_LEFT) step = -1;
  if (key == VK_DOWN || key == VK_RIGHT) step = 1;
  if (step == 0) return;
  key = 0;
  // With nothing chosen among three items, down starts at -1 and reaches 0, while up starts at 0
  // and reaches 2, the last.
  const int from = itemIndex_ < 0 ? (step > 0 ? -1 : 0) : itemIndex_;
  SetItemIndex((from + step + count) % count);
}

TRect TRadioGroup::ClientRect() const { return FramedClientRect(*this); }

TRect TRadioGroup::ItemRect(int index) const {
  const int count = Items.Count();
  if (index < 0 || index >= count) return TRect{};
  const int columns = std::max(1, Columns.Get());
  // Rounds up: 5 items in 2 columns need (5 + 2 - 1) / 2 = 3 rows. Item 4 then lies in column 4 /
  // 3 = 1, row 4 % 3 = 1.
  const int rows = std::max(1, (count + columns - 1) / columns);
  const TRect client = ClientRect();
  const int rowHeight = std::max(1, client.Height() / rows);
  const int columnWidth = std::max(1, client.Width() / columns);
  const int height = std::min(rowHeight, 20);
  const int left = client.Left + 6 + (index / rows) * columnWidth;
  // An item is at most 20 high and centred in its row: a row of 30 leaves 5 above it.
  const int top = client.Top + (index % rows) * rowHeight + (rowHeight - height) / 2;
  return TRect{left, top, left + std::max(0, columnWidth - 8), top + height};
}

std::string TRadioGroup::DescribeState() const {
  return TControl::DescribeState() + " (" + (itemIndex_ >= 0 ? Items[itemIndex_] : std::string("none")) + ")";
}

}  // namespace ks
