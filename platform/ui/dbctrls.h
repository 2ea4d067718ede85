// Data-aware controls: the twins of the editors, bound to a field of a data
// source through a TFieldDataLink.
//
// A data-aware control promises:
// - It shows its field's DisplayText (the editing Text while the dataset
//   edits), and follows every record change and scroll.
// - The first keystroke (or toggle, or picture change) calls the link's Edit;
//   when that is refused (a read-only field or source, a locked row, no
//   field) the keystroke is dropped and nothing changes.
// - A changed value is written to the field when the control loses focus,
//   before the dataset posts, and by PostEditValue().  A value the field
//   refuses (a conversion error) raises from the exit, so the focus stays.
// - While the dataset's controls are disabled, the link is silent.
// - Every data-aware control answers IDataAwareControl, so a window makes
//   all its editors read-only, or posts all their pending values, in one
//   loop over its components.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/data/fields.h"
#include "platform/ui/editors.h"
#include "platform/ui/stdctrls.h"

namespace ks {

class TField;

// A control or grid that may hold a value typed but not yet written.
class IPendingEditValue {
 public:
  virtual ~IPendingEditValue() = default;
  // Writes the pending value now (nothing when none is pending); a value
  // the field refuses raises.
  virtual void PostEditValue() = 0;
};

// What every data-aware control answers.
class IDataAwareControl : public IPendingEditValue {
 public:
  virtual TDataSource* DataSource() const = 0;
  virtual const std::string& DataField() const = 0;
  // The bound field; nullptr while unbound or inactive.
  virtual TField* Field() const = 0;
  // Read-only: keys, toggles, picks and pastes are refused and the dataset
  // is not put into edit.
  virtual bool IsReadOnly() const = 0;
  virtual void SetReadOnly(bool value) = 0;
};

// The data-aware controls that `owner` owns (a window's), in creation order.
std::vector<IDataAwareControl*> DataAwareControls(const TComponent* owner);
// Posts the pending value of everything `owner` owns that may hold one: its
// data-aware controls and its grids' cell editors.
void PostEditValues(const TComponent* owner);

// The text a control shows for `field`: its editing Text or its DisplayText.
// Field classes of the data layer that keep their text in AsString alone
// answer their class name from Text and DisplayText; their AsString is
// shown then.
std::string FieldShownText(const TField* field, bool editing);

class TFieldDataLink : public TDataLink {
 public:
  explicit TFieldDataLink(TComponent* control = nullptr) : control_(control) {}
  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& name);
  TField* Field() const { return field_; }
  // Not read-only here, and a field that may be modified.
  bool CanModify() const;
  // Marks the control's value as changed (written at UpdateRecord).
  void Modified() { modified_ = true; }
  bool IsModified() const { return modified_; }
  // Drops the pending change and shows the field again.
  void Reset();
  // Edit() of the link, refused when the field cannot be modified.
  bool EditField();

  std::function<void()> OnDataChange;
  std::function<void()> OnEditingChange;
  std::function<void()> OnUpdateData;
  std::function<void()> OnActiveChange;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void FocusControl(TField* field) override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  void UpdateField();
  TComponent* control_;
  std::string fieldName_;
  TField* field_ = nullptr;
  bool modified_ = false;
};

// The link plumbing shared by the data-aware editors of the TCustomEdit
// family; Base is the plain editor.
template <class Base>
class TDBEditorOf : public Base, public IDataAwareControl {
 public:
  explicit TDBEditorOf(TComponent* owner) : Base(owner), link_(this) {
    link_.OnDataChange = [this] { ShowField(); };
    link_.OnEditingChange = [this] { ShowField(); };
    link_.OnActiveChange = [this] { ShowField(); };
    link_.OnUpdateData = [this] { StoreField(); };
  }
  TDataSource* DataSource() const override { return link_.DataSource(); }
  void SetDataSource(TDataSource* source) {
    link_.SetDataSource(source);
    ShowField();
  }
  const std::string& DataField() const override { return link_.FieldName(); }
  void SetDataField(const std::string& name) { link_.SetFieldName(name); }
  TField* Field() const override { return link_.Field(); }
  TFieldDataLink& DataLink() { return link_; }
  bool IsReadOnly() const override { return link_.ReadOnly() || this->ReadOnly; }
  void SetReadOnly(bool value) override {
    link_.SetReadOnly(value);
    this->ReadOnly = value;
    this->Changed("ReadOnly");
  }
  void PostEditValue() override { link_.UpdateRecord(); }

  void KeyPress(char& key) override {
    const unsigned char c = static_cast<unsigned char>(key);
    if (c >= 0x20 && !this->AcceptsCharacter(key)) {
      key = 0;  // no such character in this kind of value: nothing is edited
      return;
    }
    if ((c >= 0x20 || key == '\b') && (IsReadOnly() || !link_.EditField())) {
      key = 0;  // refused: the keystroke is dropped
      return;
    }
    Base::KeyPress(key);
  }
  void DoExit() override {
    // A value the field refuses raises here, so the focus stays.
    link_.UpdateRecord();
    Base::DoExit();
  }

 protected:
  void Change() override {
    if (!showing_) link_.Modified();
    Base::Change();
  }
  bool AllowUserChange() override { return !IsReadOnly() && link_.EditField(); }
  virtual std::string FieldText(TField* field) const;
  virtual void StoreText(TField* field, const std::string& text);
  void ShowField() {
    showing_ = true;
    try {
      TField* f = link_.Field();
      Base::SetText(f != nullptr && link_.Active() ? FieldText(f) : "");
    } catch (...) {
      showing_ = false;
      throw;
    }
    showing_ = false;
  }
  void StoreField() {
    if (TField* f = link_.Field()) StoreText(f, this->Text());
  }
  TFieldDataLink link_;
  bool showing_ = false;
};

class TDBEdit : public TDBEditorOf<TEdit> {
 public:
  using TDBEditorOf::TDBEditorOf;
  std::string ClassName() const override { return "TDBEdit"; }
};

// Shows the memo's text in every state (grids keep their own rule for memo
// cells).
class TDBMemo : public TDBEditorOf<TMemo> {
 public:
  using TDBEditorOf::TDBEditorOf;
  std::string ClassName() const override { return "TDBMemo"; }

 protected:
  std::string FieldText(TField* field) const override;
};

class TDBSpinEdit : public TDBEditorOf<TSpinEdit> {
 public:
  using TDBEditorOf::TDBEditorOf;
  std::string ClassName() const override { return "TDBSpinEdit"; }
};

// Stores its money text ("$1,234.50", as its steps write it) as a number.
// A text that does not read as a date or an amount is told once, in words
// that name the field, and the focus stays (a silent abort follows).
class TDBCurrencyEdit : public TDBEditorOf<TCurrencyEdit> {
 public:
  using TDBEditorOf::TDBEditorOf;
  std::string ClassName() const override { return "TDBCurrencyEdit"; }

 protected:
  void StoreText(TField* field, const std::string& text) override;
};

class TDBDateEdit : public TDBEditorOf<TDateEdit> {
 public:
  using TDBEditorOf::TDBEditorOf;
  std::string ClassName() const override { return "TDBDateEdit"; }

 protected:
  void StoreText(TField* field, const std::string& text) override;
};

// Unless Reads: shows Message once and aborts silently (the focus stays).
void TellMistakeUnless(bool Reads, const std::string& Message);

class TDBComboBox : public TDBEditorOf<TComboBox> {
 public:
  using TDBEditorOf::TDBEditorOf;
  std::string ClassName() const override { return "TDBComboBox"; }
  // A choice from the list edits the field like a keystroke.
  void UserSelect(int index) override;
};

// Shows and stores the Value of the item whose value the field holds.
class TDBImageComboBox : public TDBEditorOf<TImageComboBox> {
 public:
  using TDBEditorOf::TDBEditorOf;
  std::string ClassName() const override { return "TDBImageComboBox"; }
  void UserSelect(int index) override;

 protected:
  std::string FieldText(TField* field) const override;
  void StoreText(TField* field, const std::string& text) override;
};

// A combo whose items come from a list dataset: ListField shown, KeyField
// the value.  KeyValue is the key as text ("" for none).
class TLookupComboBox : public TComboBox {
 public:
  explicit TLookupComboBox(TComponent* owner);
  std::string ClassName() const override { return "TLookupComboBox"; }
  TDataSource* ListSource() const { return listLink_.DataSource(); }
  void SetListSource(TDataSource* source);
  std::string KeyField;
  std::string ListField;
  // A drop-down of several columns, named as the grid's in-cell lookup:
  // the ";"-separated fields and their column captions (the field names
  // where a caption is missing).  The column ListFieldIndex is the text
  // the box shows and typing matches; empty ListFieldNames shows ListField
  // alone.
  std::string ListFieldNames;
  std::string ListColumnCaptions;
  int ListFieldIndex = 0;
  // Delete empties the choice (KeyValue "").
  bool ClearKeyOnDelete = false;
  // The rows the drop-down shows before it scrolls.
  int DropDownRows() const { return DropDownCount.Get(); }
  void SetDropDownRows(int rows) { DropDownCount = rows; }
  const std::vector<std::string>& Keys() const { return keys_; }
  // Each item's texts, one per column (one column without ListFieldNames).
  const std::vector<std::vector<std::string>>& Rows() const { return rows_; }
  std::vector<std::string> ColumnCaptions() const;
  std::string KeyValue() const;
  void SetKeyValue(const std::string& key);
  // Reads the items from the list dataset: again only when its records
  // may have changed (its ContentStamp moved); else the rows read before,
  // by this box or another over the same dataset, are copied.
  void RefreshItems();
  // Shows only the rows whose ListFilterField reads one of `values` (every
  // row for none).  The field is read with the rows, so a new set of
  // values over the same field reads no record.
  void SetListFilter(const std::string& field, std::vector<std::string> values);
  std::string ListFilterField;
  const std::vector<std::string>& ListFilterValues() const { return listFilterValues_; }
  // Remembers the row chosen, so two rows that show the same text keep
  // their own keys.
  void UserSelect(int index) override;
  void KeyDown(TKey& key, TShiftState shift) override;
  // The combo's state and its rows as "col1 | col2".
  std::string DescribeState() const override;

 private:
  class ListLink : public TDataLink {
   public:
    explicit ListLink(TLookupComboBox* owner) : owner_(owner) {}

   protected:
    void ActiveChanged() override { owner_->RefreshItems(); }
    void DataSetChanged() override { owner_->RefreshItems(); }
    // Another current record over the same rows changes no item.
    void DataSetRepositioned() override {}
    void DataSetScrolled(int) override {}

   private:
    TLookupComboBox* owner_;
  };
  std::vector<std::string> ListFields() const;
  std::shared_ptr<const TDataSet::TRecordsSnapshot> ReadList();
  // The items of list_ that pass the filter, `key` chosen again.
  void ShowList(const std::string& key);

  ListLink listLink_;
  std::shared_ptr<const TDataSet::TRecordsSnapshot> list_;
  std::vector<std::string> listFilterValues_;
  std::vector<std::string> keys_;
  std::vector<std::vector<std::string>> rows_;
  int chosen_ = -1;
  bool refreshing_ = false;
};

// Style csDropDown takes typed text: a text that matches no row stores an
// empty key and stays shown.
class TDBLookupComboBox : public TDBEditorOf<TLookupComboBox> {
 public:
  using TDBEditorOf::TDBEditorOf;
  std::string ClassName() const override { return "TDBLookupComboBox"; }
  void UserSelect(int index) override;

 protected:
  std::string FieldText(TField* field) const override;
  void StoreText(TField* field, const std::string& text) override;
};

// A check box bound to a Boolean field, or to a text or number field that
// holds ValueChecked and ValueUnchecked ("Yes"/"No", "1"/"0").
class TDBCheckBox : public TCheckBox, public IDataAwareControl {
 public:
  explicit TDBCheckBox(TComponent* owner);
  std::string ClassName() const override { return "TDBCheckBox"; }
  TDataSource* DataSource() const override { return link_.DataSource(); }
  void SetDataSource(TDataSource* source);
  const std::string& DataField() const override { return link_.FieldName(); }
  void SetDataField(const std::string& name) { link_.SetFieldName(name); }
  TField* Field() const override { return link_.Field(); }
  bool IsReadOnly() const override { return link_.ReadOnly(); }
  void SetReadOnly(bool value) override { link_.SetReadOnly(value); }
  std::string ValueChecked = "True";
  std::string ValueUnchecked = "False";
  void PostEditValue() override { link_.UpdateRecord(); }
  // A user's toggle: refused (no change) when the field cannot be edited.
  void Click() override;
  void DoExit() override;

 private:
  void ShowField();
  void StoreField();
  TFieldDataLink link_;
  bool showing_ = false;
};

// A picture kept in a BLOB field (JPEG photos).
class TDBImage : public TImage, public IDataAwareControl {
 public:
  explicit TDBImage(TComponent* owner);
  std::string ClassName() const override { return "TDBImage"; }
  TDataSource* DataSource() const override { return link_.DataSource(); }
  void SetDataSource(TDataSource* source);
  const std::string& DataField() const override { return link_.FieldName(); }
  void SetDataField(const std::string& name) { link_.SetFieldName(name); }
  TField* Field() const override { return link_.Field(); }
  bool ReadOnly = false;
  bool IsReadOnly() const override { return ReadOnly || link_.ReadOnly(); }
  void SetReadOnly(bool value) override {
    ReadOnly = value;
    link_.SetReadOnly(value);
  }
  // A user's paste or load: edits the field; false when refused.  Raises
  // EConvertError for bytes that are no picture (nothing changes then).
  // OnAssignPicture follows an accepted picture.
  bool LoadPicture(const std::vector<uint8_t>& bytes);
  void PostEditValue() override { link_.UpdateRecord(); }
  std::string DescribeState() const override;

  // The text shown in place of a missing picture.
  TShown<std::string> EmptyCaption{this, ""};
  // The frame around the picture; clNone draws none.
  TShown<TColor> BorderColor{this, clNone};
  // A pasted picture arrives as pixels and is stored as a JPEG of this quality.
  int PasteQuality = 90;
  TNotifyEvent OnAssignPicture;

  // The commands of the image's own pop-up menu (Cut, Copy, Paste, Load,
  // Save, Delete), which it uses unless the layout gives it another.  The
  // editing ones are refused (false) when the field cannot be edited;
  // Copy and Save need a JPEG picture.
  bool CutToClipboard();
  bool CopyToClipboard();
  bool PasteFromClipboard();
  bool LoadFromFileDialog();
  bool SaveToFileDialog();
  bool ClearPicture();
  TPopupMenu* ImageMenu() const { return menu_; }
  // "JPEG |*.jpg", the filter of the load and save dialogs.
  static constexpr const char* kFileFilter = "JPEG |*.jpg";

 private:
  void ShowField();
  bool CanEditPicture() const;
  bool StorePicture(std::vector<uint8_t> bytes);
  void UpdateMenu();
  TFieldDataLink link_;
  TPopupMenu* menu_ = nullptr;
};

// A label showing a field's DisplayText; it never edits, so it is always
// read-only and holds no pending value.
class TDBText : public TLabel, public IDataAwareControl {
 public:
  explicit TDBText(TComponent* owner);
  std::string ClassName() const override { return "TDBText"; }
  TDataSource* DataSource() const override { return link_.DataSource(); }
  void SetDataSource(TDataSource* source);
  const std::string& DataField() const override { return link_.FieldName(); }
  void SetDataField(const std::string& name) { link_.SetFieldName(name); }
  TField* Field() const override { return link_.Field(); }
  bool IsReadOnly() const override { return true; }
  void SetReadOnly(bool) override {}
  void PostEditValue() override {}

 private:
  void ShowField();
  TFieldDataLink link_;
};

// nbCustom is the navigator's one button of the window's own, shown after
// the standard ones when CustomButton is set.
enum class TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh,
                          nbCustom };
inline constexpr int kNavigateButtonCount = 11;
constexpr unsigned NavigateBit(TNavigateBtn b) { return 1u << static_cast<unsigned>(b); }
// Every standard button.
inline constexpr unsigned kAllNavigateButtons = (1u << 10) - 1;

// Buttons that move through and edit a data source's dataset.
class TDBNavigator : public TWindowedControl {
 public:
  explicit TDBNavigator(TComponent* owner);
  std::string ClassName() const override { return "TDBNavigator"; }
  TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
  // The standard buttons shown, as NavigateBit flags.
  unsigned VisibleButtons() const { return visible_; }
  void SetVisibleButtons(unsigned bits);
  bool CustomButton() const { return custom_; }
  void SetCustomButton(bool value);
  std::string CustomHint;
  // Whether the button is shown.
  bool ButtonVisible(TNavigateBtn button) const;
  // The shown buttons in their order.
  std::vector<TNavigateBtn> ShownButtons() const;
  // Whether a button can be pressed in the dataset's state (a hidden one
  // never; the custom one whenever the navigator is enabled).
  bool ButtonEnabled(TNavigateBtn button) const;
  // A user's press of a button (nothing when it is disabled or hidden):
  // OnButtonClick first, whose `handled` replaces the button's own action;
  // then the action and OnClick.
  void BtnClick(TNavigateBtn button);
  std::function<void(TPersistent* sender, TNavigateBtn button, bool& handled)> OnButtonClick;
  std::function<void(TPersistent* sender, TNavigateBtn button)> OnClick;

 private:
  TFieldDataLink link_;
  unsigned visible_ = kAllNavigateButtons;
  bool custom_ = false;
};

template <class Base>
std::string TDBEditorOf<Base>::FieldText(TField* field) const {
  return FieldShownText(field, link_.Editing());
}

template <class Base>
void TDBEditorOf<Base>::StoreText(TField* field, const std::string& text) {
  field->SetText(text);
}

}  // namespace ks
