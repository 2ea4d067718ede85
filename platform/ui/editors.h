// Editors and lists.
//
// An editor's text changes by a user's keys (KeyPress inserts at the end,
// backspace removes the last character) or by code; either way OnChange
// runs once per change.  A read-only editor ignores typed characters.
// Lists keep their items in a string list; selecting an item by code or by
// the user runs OnChange (and OnSelect for a user's choice in a combo box).
#pragma once

#include <string>
#include <vector>

#include "platform/runtime/datetime.h"
#include "platform/runtime/stringlist.h"
#include "platform/ui/stdctrls.h"

namespace ks {

class TImageList;

enum class TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

// A letter of Windows-1252 (ASCII or accented).
inline bool IsLetter(char key) {
  const unsigned char c = static_cast<unsigned char>(key);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7) || c == 0x8A ||
         c == 0x8C || c == 0x8E || c == 0x9A || c == 0x9C || c == 0x9E || c == 0x9F;
}

// What a user is told when a date or an amount he typed does not read as
// one; Caption names the field.
std::string MistypedDateMessage(const std::string& Caption);
std::string MistypedAmountMessage(const std::string& Caption);

class TCustomEdit : public TWindowedControl {
 public:
  explicit TCustomEdit(TComponent* owner);
  std::string ClassName() const override { return "TCustomEdit"; }

  const std::string& Text() const { return text_; }
  // Runs OnChange when the text differs.
  virtual void SetText(const std::string& value);
  TShown<bool> ReadOnly{this, false};
  TShown<int> MaxLength{this, 0};
  TEditCharCase CharCase = TEditCharCase::ecNormal;
  // Text shown when empty (the check combo's "(All Clubs)").
  TShown<std::string> EmptyText{this, ""};
  void Clear() { SetText(""); }
  TNotifyEvent OnChange;

  // The selection: SelLength characters from SelStart (0: the caret alone),
  // counted in Text(), so a memo's line break counts two.  A new text puts
  // the caret at its end (a memo's at its start, so that it shows its first
  // lines); typing without a widget types at the end and leaves the caret
  // there; a widget's selection comes back by TakeSelection.  Setting
  // SelStart moves the caret and empties the selection.
  int SelStart() const { return selStart_; }
  int SelLength() const { return selLength_; }
  void SetSelStart(int value) { Select(value, 0); }
  void SetSelLength(int value) { Select(selStart_, value); }
  // Both kept within the text.
  void Select(int start, int length);
  void SelectAll() { Select(0, static_cast<int>(text_.size())); }
  std::string SelText() const { return text_.substr(static_cast<size_t>(selStart_), static_cast<size_t>(selLength_)); }
  // Replaces the selection (inserts at the caret), leaving the caret after
  // the new text; OnChange runs when the text changes.
  void SetSelText(const std::string& value);
  // The selection onto the clipboard as plain text; cutting also removes it
  // (not from a read-only editor).  Nothing selected copies nothing.
  void CopyToClipboard();
  void CutToClipboard();
  // The selection a user made in the widget, taken without writing it back.
  void TakeSelection(int start, int length);

  void KeyPress(char& key) override;
  std::string DescribeState() const override;
  // Whether a typed character may go into the text at all (a date or an
  // amount takes no letters); a refused one is dropped.
  virtual bool AcceptsCharacter(char) const { return true; }

 protected:
  // The text as reports show it (passwords masked).
  virtual std::string ShownText() const { return text_; }
  virtual void Change();
  // Whether a user's change that is no typing (an arrow's step, a pick from
  // a calendar) may go ahead; the data-aware twins first put their dataset
  // into edit, as a keystroke does.
  virtual bool AllowUserChange() { return !ReadOnly; }
  virtual bool NewTextCaretAtStart() const { return false; }

 private:
  // The selection within the text's bounds.
  void ClampSelection(int start, int length);
  std::string text_;
  int selStart_ = 0;
  int selLength_ = 0;
};

class TEdit : public TCustomEdit {
 public:
  explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
  std::string ClassName() const override { return "TEdit"; }
  // Not 0: the text is shown as this character (a password).
  TShown<char> PasswordChar{this, 0};

 protected:
  std::string ShownText() const override;
};

// An edit with a button (browse), OnButtonClick when it is pressed.
class TButtonEdit : public TEdit {
 public:
  explicit TButtonEdit(TComponent* owner) : TEdit(owner) {}
  std::string ClassName() const override { return "TButtonEdit"; }
  TNotifyEvent OnButtonClick;
  void ButtonClick() {
    if (OnButtonClick) OnButtonClick(this);
  }
};

class TMemo : public TCustomEdit {
 public:
  explicit TMemo(TComponent* owner);
  std::string ClassName() const override { return "TMemo"; }
  bool WantReturns = true;
  TShown<bool> WordWrap{this, true};
  // The text split at line breaks.
  TStringList Lines() const;
  void SetLines(const TStrings& lines);
  bool WantsReturn() const override { return WantReturns; }
  void KeyPress(char& key) override;

 protected:
  bool NewTextCaretAtStart() const override { return true; }
};

// Read-only rich text; the text is kept as given.
class TRichView : public TMemo {
 public:
  explicit TRichView(TComponent* owner) : TMemo(owner) { ReadOnly = true; }
  std::string ClassName() const override { return "TRichView"; }
};

// A number editor.  Value is clamped to [MinValue, MaxValue] when MaxValue >
// MinValue; the text shows the value with Decimals places.
class TSpinEdit : public TCustomEdit {
 public:
  explicit TSpinEdit(TComponent* owner) : TCustomEdit(owner) { SetValue(0); }
  std::string ClassName() const override { return "TSpinEdit"; }
  double Value() const;
  void SetValue(double v);
  double MinValue = 0;
  double MaxValue = 0;
  double Increment = 1;
  int Decimals = 0;
  void Step(int times) { SetValue(Value() + Increment * times); }
  // A user's press of the up (+1) or down (-1) arrow; false when refused
  // (read-only).  Up and Down step once, Page Up and Page Down ten times.
  bool UserStep(int times);
  void KeyDown(TKey& key, TShiftState shift) override;
};

class TCurrencyEdit : public TCustomEdit {
 public:
  explicit TCurrencyEdit(TComponent* owner) : TCustomEdit(owner) { SetValue(0); }
  std::string ClassName() const override { return "TCurrencyEdit"; }
  double Value() const;
  void SetValue(double v);
  // "$,0.00" by default.
  std::string DisplayFormat = "$,0.00";
  // The arrows and keys step as a spin editor's do, by Increment.
  double Increment = 1;
  bool UserStep(int times);
  void KeyDown(TKey& key, TShiftState shift) override;
  bool AcceptsCharacter(char key) const override { return !IsLetter(key); }
};

// A date editor; an empty text is no date (Date() == 0).
class TDateEdit : public TCustomEdit {
 public:
  explicit TDateEdit(TComponent* owner) : TCustomEdit(owner) {}
  std::string ClassName() const override { return "TDateEdit"; }
  TDateTime Date() const;
  void SetDate(TDateTime d);
  // A user's pick from the calendar drop-down; false when refused
  // (read-only).  Up and Down step the date a day (an empty one becomes
  // today).
  bool UserPickDate(TDateTime d);
  void KeyDown(TKey& key, TShiftState shift) override;
  bool AcceptsCharacter(char key) const override { return !IsLetter(key); }
  // The latest date a user may enter (0: none).  A later date picked or
  // stepped to is refused; one typed goes back to the last date taken when
  // the editor is left.  Setting it brings a later date down to it.
  TDateTime MaxDate() const { return maxDate_; }
  void SetMaxDate(TDateTime d);
  void DoExit() override;

 private:
  bool Allowed(TDateTime d) const { return maxDate_ == 0 || d <= maxDate_; }
  TDateTime maxDate_ = 0;
  // The text of the last date taken (set, picked, or left typed).
  std::string accepted_;
};

enum class TComboBoxStyle { csDropDown, csDropDownList };

class TComboBox : public TCustomEdit {
 public:
  explicit TComboBox(TComponent* owner);
  std::string ClassName() const override { return "TComboBox"; }
  TShownStrings Items{this};
  TShown<TComboBoxStyle> Style{this, TComboBoxStyle::csDropDown};
  TShown<int> DropDownCount{this, 8};
  int ItemIndex() const;
  // -1 clears; the text follows the item.  Runs OnChange when it changes.
  void SetItemIndex(int index);
  // A user's choice from the drop-down: OnSelect, OnChange, OnCloseUp.
  virtual void UserSelect(int index);
  TNotifyEvent OnSelect;
  TNotifyEvent OnCloseUp;
  TNotifyEvent OnDropDown;
  std::string DescribeState() const override;
};

// A combo of recently used entries with a browse button.
class TMRUEdit : public TComboBox {
 public:
  explicit TMRUEdit(TComponent* owner) : TComboBox(owner) {}
  std::string ClassName() const override { return "TMRUEdit"; }
  TNotifyEvent OnButtonClick;
  void ButtonClick() {
    if (OnButtonClick) OnButtonClick(this);
  }
  // Moves or adds `entry` to the top of the items.
  void AddToTop(const std::string& entry);
};

// A combo of check boxes; its text lists the checked items joined by
// Delimiter, or EmptyText when none is checked.
class TCheckComboBox : public TCustomEdit {
 public:
  explicit TCheckComboBox(TComponent* owner) : TCustomEdit(owner) {}
  std::string ClassName() const override { return "TCheckComboBox"; }
  TShownStrings Items{this};
  std::string Delimiter = ";";
  bool Checked(int index) const;
  // Runs OnChange after the text followed.
  void SetChecked(int index, bool value);
  void CheckOnly(const std::vector<std::string>& captions);
  std::vector<std::string> CheckedItems() const;
  std::string DescribeState() const override;
  TShown<int> DropDownCount{this, 8};
  // The drop-down closed after the user checked or unchecked items.
  TNotifyEvent OnCloseUp;
  void CloseUp() {
    if (OnCloseUp) OnCloseUp(this);
  }

 private:
  void Rebuild();
  std::vector<bool> checked_;
};

struct TImageComboItem {
  std::string Description;
  int ImageIndex = -1;
  std::string Value;
};

class TImageComboBox : public TComboBox {
 public:
  explicit TImageComboBox(TComponent* owner) : TComboBox(owner) { Style = TComboBoxStyle::csDropDownList; }
  std::string ClassName() const override { return "TImageComboBox"; }
  TShown<TImageList*> Images{this, nullptr};
  void AddItem(const std::string& description, int imageIndex, const std::string& value);
  const std::vector<TImageComboItem>& ImageItems() const { return imageItems_; }
  // The Value of the selected item ("" when none).
  std::string Value() const;
  void SetValue(const std::string& value);

 private:
  std::vector<TImageComboItem> imageItems_;
};

class TColorComboBox : public TComboBox {
 public:
  explicit TColorComboBox(TComponent* owner);
  std::string ClassName() const override { return "TColorComboBox"; }
  TColor ColorValue() const { return color_; }
  void SetColorValue(TColor c);

 private:
  TColor color_ = clBlack;
};

class TListBox : public TWindowedControl {
 public:
  explicit TListBox(TComponent* owner);
  std::string ClassName() const override { return "TListBox"; }
  TShownStrings Items{this};
  TShown<bool> MultiSelect{this, false};
  int ItemIndex() const { return itemIndex_ < Items.Count() ? itemIndex_ : -1; }
  void SetItemIndex(int index);
  bool Selected(int index) const;
  void SetSelected(int index, bool value);
  int SelCount() const;
  void Clear();
  std::string DescribeState() const override;

 protected:
  void SyncSelection() const;
  int itemIndex_ = -1;
  mutable std::vector<bool> selected_;
};

class TCheckListBox : public TListBox {
 public:
  explicit TCheckListBox(TComponent* owner) : TListBox(owner) {}
  std::string ClassName() const override { return "TCheckListBox"; }
  bool Checked(int index) const;
  // Runs OnClickCheck.
  void SetChecked(int index, bool value);
  TNotifyEvent OnClickCheck;
  std::string DescribeState() const override;

 private:
  mutable std::vector<bool> checked_;
};

class TMonthCalendar : public TWindowedControl {
 public:
  explicit TMonthCalendar(TComponent* owner);
  std::string ClassName() const override { return "TMonthCalendar"; }
  TDateTime Date() const { return date_; }
  // Runs OnChange.
  void SetDate(TDateTime d);
  TNotifyEvent OnChange;

 private:
  TDateTime date_ = 0;
};

}  // namespace ks
