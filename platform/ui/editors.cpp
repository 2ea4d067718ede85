#include "platform/ui/editors.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/formatfloat.h"
#include "platform/runtime/formatsettings.h"
#include "platform/ui/application.h"
#include "platform/ui/forms.h"

namespace ks {

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// "$1,234.50": the money text of the currency editor.
std::string MoneyText(double v, bool dollar) {
  const bool neg = v < 0;
  std::string digits = Format("%.2f", std::fabs(v));
  // Two decimals are always written, so the last three characters are the point and the cents:
  // 1234.5 becomes "1234.50", split into "1234" and ".50".
  std::string whole = digits.substr(0, digits.size() - 3), frac = digits.substr(digits.size() - 3);
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: in "1234" that is
    // at i = 1, giving "1,234". The test i > 0 keeps "123" from starting with a comma.
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
    grouped += whole[i];
  }
  return std::string(neg ? "-" : "") + (dollar ? "$" : "") + grouped + frac;
}

}  // namespace

// ---- TCustomEdit ----------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* owner) : TWindowedControl(owner) {
  SetBounds(0, 0, 121, 21);
  SetColor(clWindow);
}

void TCustomEdit::SetText(const std::string& value) {
  std::string v = value;
  if (CharCase == TEditCharCase::ecUpperCase) v = UpperCase(v);
  if (CharCase == TEditCharCase::ecLowerCase) v = LowerCase(v);
  if (MaxLength > 0 && static_cast<int>(v.size()) > MaxLength) v.resize(static_cast<size_t>(MaxLength));
  if (v == text_) return;
  text_ = v;
  selStart_ = NewTextCaretAtStart() ? 0 : static_cast<int>(text_.size());
  selLength_ = 0;
  Changed("Text");
  if (!IsLoading()) Change();
}

void TCustomEdit::ClampSelection(int start, int length) {
  const int size = static_cast<int>(text_.size());
  selStart_ = std::clamp(start, 0, size);
  selLength_ = std::clamp(length, 0, size - selStart_);
}

void TCustomEdit::Select(int start, int length) {
  const int oldStart = selStart_, oldLength = selLength_;
  ClampSelection(start, length);
  if (selStart_ != oldStart || selLength_ != oldLength) Changed("Selection");
}

void TCustomEdit::TakeSelection(int start, int length) { ClampSelection(start, length); }

void TCustomEdit::SetSelText(const std::string& value) {
  const int caret = selStart_ + static_cast<int>(value.size());
  SetText(text_.substr(0, static_cast<size_t>(selStart_)) + value + text_.substr(static_cast<size_t>(selStart_ + selLength_)));
  Select(caret, 0);
}

void TCustomEdit::CopyToClipboard() {
  if (selLength_ > 0 && Application != nullptr) Application->Backend().SetClipboardText(SelText());
}

void TCustomEdit::CutToClipboard() {
  if (selLength_ == 0 || ReadOnly) return;
  CopyToClipboard();
  SetSelText("");
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::KeyPress(char& key) {
  TWindowedControl::KeyPress(key);
  if (key == 0 || ReadOnly) return;
  if (static_cast<unsigned char>(key) >= 0x20 && !AcceptsCharacter(key)) {
    key = 0;
    return;
  }
  if (MaxLength > 0 && static_cast<int>(text_.size()) >= MaxLength && key != '\b') return;
  if (Peer && Peer->TypeKey(key)) return;
  if (key == '\b') {
    if (!text_.empty()) SetText(text_.substr(0, text_.size() - 1));
  } else if (static_cast<unsigned char>(key) >= 0x20) {
    SetText(text_ + key);
  }
  SetSelStart(static_cast<int>(text_.size()));
}

std::string TCustomEdit::DescribeState() const {
  std::string s = DisplayName() + " " + Quoted(ShownText());
  if (!Visible()) s += " hidden";
  else if (!Enabled()) s += " disabled";
  if (ReadOnly) s += " read-only";
  return s;
}

std::string TEdit::ShownText() const {
  // Reports never show a password: one bullet per character.
  if (PasswordChar == 0) return Text();
  std::string s;
  for (size_t i = 0; i < Text().size(); ++i) s += '\x95';
  return s;
}

// ---- TMemo ----------------------------------------------------------------------

TMemo::TMemo(TComponent* owner) : TCustomEdit(owner) { SetBounds(0, 0, 185, 89); }

TStringList TMemo::Lines() const {
  TStringList l;
  l.SetText(Text());
  return l;
}

void TMemo::SetLines(const TStrings& lines) {
  std::string t;
  // The line break goes between lines and not after the last. Joining first and calling SetText
  // once means Change runs at most once for the whole list.
  for (int i = 0; i < lines.Count(); ++i) t += (i ? "\r\n" : "") + lines[i];
  SetText(t);
}

void TMemo::KeyPress(char& key) {
  if (key == '\r' && WantReturns) {
    TWindowedControl::KeyPress(key);
    if (key != 0 && !ReadOnly && !(Peer && Peer->TypeKey(key))) {
      SetText(Text() + "\r\n");
      SetSelStart(static_cast<int>(Text().size()));
    }
    return;
  }
  TCustomEdit::KeyPress(key);
}

// ---- number and date editors --------------------------------------------------------

double TSpinEdit::Value() const {
  double v = 0;
  // Text that does not read as a number counts as 0, so an empty box and "0" give the same value.
  return TryStrToFloat(Text(), v) ? v : 0;
}

void TSpinEdit::SetValue(double v) {
  // The range applies only when MaxValue is above MinValue; equal bounds mean no limit. With a
  // range of 0 to 10 and two decimals, 12.345 is stored as "10.00".
  if (MaxValue > MinValue) v = std::clamp(v, MinValue, MaxValue);
  SetText(Format("%.*f", Decimals, v));
}

// Drops the dollar signs and commas that MoneyText writes, so its text reads back: "-$1,234.50" is
// parsed as "-1234.50". Unreadable text gives 0.
double TCurrencyEdit::Value() const {
  std::string digits;
  for (char c : Text()) {
    if (c != '$' && c != ',') digits += c;
  }
  double v = 0;
  return TryStrToFloat(digits, v) ? v : 0;
}

void TCurrencyEdit::SetValue(double v) { SetText(MoneyText(v, DisplayFormat.find('$') != std::string::npos)); }

namespace {

// The steps the arrow keys give a number editor: Up and Down one, Page Up
// and Page Down ten; 0 for other keys.
int ArrowSteps(TKey key, TShiftState shift) {
  // With Alt or Ctrl held the key gives no step, and the callers then leave it unconsumed.
  if ((shift & (ssAlt | ssCtrl)) != 0) return 0;
  switch (key) {
    case VK_UP: return 1;
    case VK_DOWN: return -1;
    case VK_PRIOR: return 10;
    case VK_NEXT: return -10;
    default: return 0;
  }
}

}  // namespace

bool TSpinEdit::UserStep(int times) {
  if (!AllowUserChange()) return false;
  Step(times);
  return true;
}

void TSpinEdit::KeyDown(TKey& key, TShiftState shift) {
  TCustomEdit::KeyDown(key, shift);
  if (const int steps = ArrowSteps(key, shift); steps != 0) {
    // The key is consumed even when the step is then refused, so a read-only editor does not pass
    // the arrow on.
    key = 0;
    UserStep(steps);
  }
}

bool TCurrencyEdit::UserStep(int times) {
  if (!AllowUserChange()) return false;
  // Value is read only after AllowUserChange, because starting an edit makes a data-aware editor
  // show its field again, which can rewrite the text. From 1234.50 with an Increment of 1, Page Up
  // gives 1244.50.
  SetValue(Value() + Increment * times);
  return true;
}

void TCurrencyEdit::KeyDown(TKey& key, TShiftState shift) {
  TCustomEdit::KeyDown(key, shift);
  if (const int steps = ArrowSteps(key, shift); steps != 0) {
    key = 0;
    UserStep(steps);
  }
}

namespace {

std::string WithCaption(const std::string& Caption, const std::string& Text) {
  return Caption.empty() ? Text : Caption + ": " + Text;
}

}  // namespace

std::string MistypedDateMessage(const std::string& Caption) {
  // The sample comes from DateToStr, as the text of SetDate does, so it shows the form the editor
  // itself writes. Day 21 cannot be mistaken for a month.
  return WithCaption(Caption, "Enter a date such as " + DateToStr(EncodeDate(2008, 9, 21)));
}

std::string MistypedAmountMessage(const std::string& Caption) {
  return WithCaption(Caption, "Enter an amount such as " + FormatFloat("0.00", 12.5));
}

// 0 stands for no date: empty or unreadable text returns it, and SetDate(0) empties the text.
TDateTime TDateEdit::Date() const {
  TDateTime d = 0;
  if (Text().empty() || !TryStrToDate(Text(), d, DefaultFormatSettings())) return 0;
  return d;
}

void TDateEdit::SetDate(TDateTime d) {
  SetText(d == 0 ? "" : DateToStr(d));
  accepted_ = Text();
}

bool TDateEdit::UserPickDate(TDateTime d) {
  if (!Allowed(std::floor(d)) || !AllowUserChange()) return false;
  SetDate(std::floor(d));
  return true;
}

void TDateEdit::SetMaxDate(TDateTime d) {
  maxDate_ = std::floor(d);
  if (Date() != 0 && !Allowed(Date())) SetDate(maxDate_);
}

void TDateEdit::DoExit() {
  if (Date() != 0 && !Allowed(Date())) SetText(accepted_);
  else accepted_ = Text();
  TCustomEdit::DoExit();
}

void TDateEdit::KeyDown(TKey& key, TShiftState shift) {
  TCustomEdit::KeyDown(key, shift);
  if ((shift & (ssAlt | ssCtrl)) != 0 || (key != VK_UP && key != VK_DOWN)) return;
  const int step = key == VK_UP ? 1 : -1;
  key = 0;
  const TDateTime today = std::floor(Application != nullptr ? Application->Now() : Now());
  // With no readable date either arrow starts at today; otherwise Up adds a day and Down takes one
  // off.
  UserPickDate(Date() != 0 ? Date() + step : today);
}

// ---- combo boxes -------------------------------------------------------------------------

TComboBox::TComboBox(TComponent* owner) : TCustomEdit(owner) {}

// The index is looked up from the text and not stored, so typing can change it, and items with
// equal text cannot be told apart here.
int TComboBox::ItemIndex() const { return Items.IndexOf(Text()); }

void TComboBox::SetItemIndex(int index) {
  if (index < 0 || index >= Items.Count()) {
    SetText("");
    return;
  }
  SetText(Items[index]);
}

void TComboBox::UserSelect(int index) {
  if (OnDropDown) OnDropDown(this);
  const std::string before = Text();
  // The selection notifies through OnSelect; OnChange follows the text.
  SetItemIndex(index);
  if (OnSelect) OnSelect(this);
  if (OnCloseUp) OnCloseUp(this);
  (void)before;
}

std::string TComboBox::DescribeState() const {
  std::string s = TCustomEdit::DescribeState();
  return s + " (" + std::to_string(Items.Count()) + " items)";
}

void TMRUEdit::AddToTop(const std::string& entry) {
  int i = Items.IndexOf(entry);
  // The old entry is removed before the insert, so it is not listed twice: adding "b" to a, b, c
  // gives b, a, c.
  if (i >= 0) Items.Delete(i);
  Items.Insert(0, entry);
}

bool TCheckComboBox::Checked(int index) const {
  // checked_ grows only when checks are written, so it can be shorter than Items; positions past
  // its end read as unchecked.
  return index >= 0 && static_cast<size_t>(index) < checked_.size() && checked_[static_cast<size_t>(index)];
}

void TCheckComboBox::SetChecked(int index, bool value) {
  if (index < 0 || index >= Items.Count()) throw EListError(Format("List index out of bounds (%d)", index));
  checked_.resize(static_cast<size_t>(Items.Count()), false);
  checked_[static_cast<size_t>(index)] = value;
  MarkChanged();
  Rebuild();
}

void TCheckComboBox::CheckOnly(const std::vector<std::string>& captions) {
  checked_.assign(static_cast<size_t>(Items.Count()), false);
  for (const auto& c : captions) {
    int i = Items.IndexOf(c);
    if (i < 0) throw EListError("Item \"" + c + "\" is not in the list of " + DisplayName());
    checked_[static_cast<size_t>(i)] = true;
  }
  MarkChanged();
  Rebuild();
}

std::vector<std::string> TCheckComboBox::CheckedItems() const {
  std::vector<std::string> out;
  for (int i = 0; i < Items.Count(); ++i) {
    if (Checked(i)) out.push_back(Items[i]);
  }
  return out;
}

// The text follows the order of Items, not the order of checking: with ";" as Delimiter, checking
// C and then A gives "A;C".
void TCheckComboBox::Rebuild() {
  std::string t;
  for (const auto& s : CheckedItems()) t += (t.empty() ? "" : Delimiter) + s;
  SetText(t);
}

std::string TCheckComboBox::DescribeState() const {
  std::string s = DisplayName() + " " + Quoted(Text().empty() ? EmptyText : Text());
  if (!Enabled()) s += " disabled";
  return s;
}

void TImageComboBox::AddItem(const std::string& description, int imageIndex, const std::string& value) {
  // Both lists must grow together, because Value() and SetValue() use one index for imageItems_
  // and Items.
  imageItems_.push_back({description, imageIndex, value});
  Items.Add(description);
}

std::string TImageComboBox::Value() const {
  int i = ItemIndex();
  return i >= 0 && static_cast<size_t>(i) < imageItems_.size() ? imageItems_[static_cast<size_t>(i)].Value : "";
}

void TImageComboBox::SetValue(const std::string& value) {
  for (size_t i = 0; i < imageItems_.size(); ++i) {
    if (imageItems_[i].Value == value) {
      SetItemIndex(static_cast<int>(i));
      return;
    }
  }
  // A value that no item holds empties the text, so nothing is left chosen.
  SetItemIndex(-1);
}

TColorComboBox::TColorComboBox(TComponent* owner) : TComboBox(owner) { Style = TComboBoxStyle::csDropDownList; }

void TColorComboBox::SetColorValue(TColor c) {
  if (c == color_) return;
  color_ = c;
  Changed("ColorValue");
  // The colour is kept apart from the text, so SetText never reports it and OnChange is called
  // directly.
  if (OnChange && !IsLoading()) OnChange(this);
}

// ---- lists --------------------------------------------------------------------------------

TListBox::TListBox(TComponent* owner) : TWindowedControl(owner) {
  SetBounds(0, 0, 121, 97);
  SetColor(clWindow);
}

// Items can grow or shrink without the flags being told, so the selection methods call this before
// they use them. New items start unselected.
void TListBox::SyncSelection() const { selected_.resize(static_cast<size_t>(Items.Count()), false); }

void TListBox::SetItemIndex(int index) {
  if (index < -1 || index >= Items.Count()) index = -1;
  SyncSelection();
  if (!MultiSelect) std::fill(selected_.begin(), selected_.end(), false);
  // The flag is set before the test for an unchanged index, so an item deselected through
  // SetSelected can be selected again while itemIndex_ still points at it.
  if (index >= 0) selected_[static_cast<size_t>(index)] = true;
  if (index == itemIndex_) return;
  itemIndex_ = index;
  Changed("ItemIndex");
  // A change made by code clicks too, except while loading.
  if (!IsLoading()) TControl::Click();
}

bool TListBox::Selected(int index) const {
  SyncSelection();
  return index >= 0 && index < Items.Count() && selected_[static_cast<size_t>(index)];
}

void TListBox::SetSelected(int index, bool value) {
  if (index < 0 || index >= Items.Count()) throw EListError(Format("List index out of bounds (%d)", index));
  SyncSelection();
  // Selecting in a single-selection list must go through SetItemIndex, which clears the other
  // flags and moves itemIndex_; the direct write below does neither.
  if (!MultiSelect && value) {
    SetItemIndex(index);
    return;
  }
  selected_[static_cast<size_t>(index)] = value;
  MarkChanged();
}

int TListBox::SelCount() const {
  SyncSelection();
  return static_cast<int>(std::count(selected_.begin(), selected_.end(), true));
}

void TListBox::Clear() {
  Items.Clear();
  selected_.clear();
  // Written directly and not through SetItemIndex, so clearing the list runs no Click.
  itemIndex_ = -1;
  MarkChanged();
}

std::string TListBox::DescribeState() const {
  std::string s = TControl::DescribeState() + " [";
  for (int i = 0; i < Items.Count() && i < 5; ++i) s += (i ? ", " : "") + Quoted(Items[i]);
  if (Items.Count() > 5) s += ", ...";
  return s + "]";
}

bool TCheckListBox::Checked(int index) const {
  checked_.resize(static_cast<size_t>(Items.Count()), false);
  return index >= 0 && index < Items.Count() && checked_[static_cast<size_t>(index)];
}

void TCheckListBox::SetChecked(int index, bool value) {
  if (index < 0 || index >= Items.Count()) throw EListError(Format("List index out of bounds (%d)", index));
  checked_.resize(static_cast<size_t>(Items.Count()), false);
  // OnClickCheck reports real changes only, so setting the same state again is silent.
  if (checked_[static_cast<size_t>(index)] == value) return;
  checked_[static_cast<size_t>(index)] = value;
  MarkChanged();
  if (OnClickCheck && !IsLoading()) OnClickCheck(this);
}

std::string TCheckListBox::DescribeState() const {
  std::string s = TControl::DescribeState() + " [";
  for (int i = 0; i < Items.Count() && i < 5; ++i) s += std::string(i ? ", " : "") + (Checked(i) ? "x " : "") + Quoted(Items[i]);
  return s + "]";
}

TMonthCalendar::TMonthCalendar(TComponent* owner) : TWindowedControl(owner) { SetBounds(0, 0, 191, 154); }

void TMonthCalendar::SetDate(TDateTime d) {
  if (d == date_) return;
  // Stored before OnChange runs, so a handler reads the new date, and one that sets the same date
  // again stops at the test above.
  date_ = d;
  Changed("Date");
  if (OnChange && !IsLoading()) OnChange(this);
}

}  // namespace ks
