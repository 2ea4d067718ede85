#include "platform/ui/dbctrls.h"

#include <algorithm>

#include "platform/data/dataset.h"
#include "platform/runtime/currency.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/formatsettings.h"
#include "platform/runtime/classes.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"
#include "platform/ui/layoutprops.h"
#include "platform/ui/menus.h"
#include "platform/ui/pictures.h"

namespace ks {

// With no OnGetText handler, a text equal to the field's class name is a placeholder and not a
// value, so AsString replaces it. Text that comes from a handler is shown as it is, even if it
// happens to match.
std::string FieldShownText(const TField* field, bool editing) {
  const std::string t = editing ? field->Text() : field->DisplayText();
  if (!field->OnGetText && t == field->ClassName()) return field->AsString();
  return t;
}

// Looks at the owner's direct components, in their order; what those components own in turn is not
// searched. The pointers stay the owner's, so they must not be kept past the life of the
// components.
std::vector<IDataAwareControl*> DataAwareControls(const TComponent* owner) {
  std::vector<IDataAwareControl*> out;
  for (int i = 0; i < owner->ComponentCount(); ++i)
    if (auto* c = dynamic_cast<IDataAwareControl*>(owner->Components(i))) out.push_back(c);
  return out;
}

void PostEditValues(const TComponent* owner) {
  for (int i = 0; i < owner->ComponentCount(); ++i)
    if (auto* c = dynamic_cast<IPendingEditValue*>(owner->Components(i))) c->PostEditValue();
}

// ---- TFieldDataLink --------------------------------------------------------------------

void TFieldDataLink::SetFieldName(const std::string& name) {
  // Setting the same name again must not reach UpdateField, which would drop a change the user has
  // not stored yet.
  if (name == fieldName_) return;
  fieldName_ = name;
  UpdateField();
}

bool TFieldDataLink::CanModify() const { return !ReadOnly() && field_ != nullptr && field_->CanModify(); }

// Throws away the pending change before the control shows the field again, so a later UpdateData
// has nothing to store.
void TFieldDataLink::Reset() {
  modified_ = false;
  if (OnDataChange) OnDataChange();
}

// False means the dataset was not put into edit mode. Callers test this before they change what
// they show, so a refused edit leaves the control as it was.
bool TFieldDataLink::EditField() {
  if (!CanModify()) return false;
  return Edit();
}

// The field stays null while the link is inactive, has no name or has no dataset. The modified
// mark is dropped as well, because a pending change was meant for the field held before.
void TFieldDataLink::UpdateField() {
  TField* f = nullptr;
  if (Active() && !fieldName_.empty() && DataSet() != nullptr) f = DataSet()->FindField(fieldName_);
  field_ = f;
  modified_ = false;
  if (OnDataChange) OnDataChange();
}

void TFieldDataLink::ActiveChanged() {
  // The field is looked up first, so that OnActiveChange already sees the new one, or null after
  // closing.
  UpdateField();
  if (OnActiveChange) OnActiveChange();
}

// The held field pointer is not trusted across a change of layout; it is looked up again by name.
void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange();
}

void TFieldDataLink::RecordChanged(TField* field) {
  // A null field stands for the whole record. A change to some other field is ignored, which keeps
  // this control's unsaved input.
  if (field != nullptr && field != field_) return;
  modified_ = false;
  if (OnDataChange) OnDataChange();
}

void TFieldDataLink::UpdateData() {
  if (!modified_) return;
  // The mark is cleared after the handler returns. If the handler throws, as it does when a
  // mistyped date is refused, the change stays pending and is tried again at the next update.
  if (OnUpdateData) OnUpdateData();
  modified_ = false;
}

void TFieldDataLink::FocusControl(TField* field) {
  if (field == nullptr || field != field_) return;
  // The link may belong to a control that cannot take the focus, such as a label; the cast then
  // gives null and nothing happens.
  if (auto* w = dynamic_cast<TWindowedControl*>(control_); w != nullptr && w->CanFocus()) w->SetFocus();
}

std::string TDBMemo::FieldText(TField* field) const {
  // A memo field's display text is its kind ("(MEMO)"); the editor shows
  // the text itself.
  if (field->IsBlob() && !field->OnGetText) return field->AsString();
  return FieldShownText(field, link_.Editing());
}

// Abort raises the silent exception, so a caller's storing code after this call is not reached and
// the field keeps its old value.
void TellMistakeUnless(bool Reads, const std::string& Message) {
  if (Reads) return;
  MessageDlg(Message, TMsgDlgType::Error, mbOK);
  Abort();
}

namespace {

// A field that holds text takes whatever its editor shows.
bool HoldsText(const TField* field) {
  const TFieldType t = field->DataType();
  return t == ftString || t == ftFixedChar || t == ftWideString || t == ftFixedWideChar || t == ftMemo ||
         t == ftWideMemo || t == ftFmtMemo;
}

}  // namespace

void TDBDateEdit::StoreText(TField* field, const std::string& text) {
  // Receives the parsed date just to satisfy the calls; the text itself is what gets stored.
  TDateTime d = 0;
  const std::string trimmed = Trim(text);
  // The tests run from left to right and stop at the first that holds: a text field, an empty
  // input, a plain date, then a date with a time. Empty input passes, so the user can clear the
  // field.
  TellMistakeUnless(HoldsText(field) || trimmed.empty() || TryStrToDate(trimmed, d, DefaultFormatSettings()) ||
                        TryStrToDateTime(trimmed, d, DefaultFormatSettings()),
                    MistypedDateMessage(field->Caption()));
  TDBEditorOf::StoreText(field, text);
}

void TDBCurrencyEdit::StoreText(TField* field, const std::string& text) {
  // The currency sign and the thousands separators are display only; what
  // is left must be a number, or the user is told so.
  const TFormatSettings& fs = DefaultFormatSettings();
  std::string number;
  for (size_t i = 0; i < text.size(); ++i) {
    // The test for an empty currency string is needed: an empty string matches at every position,
    // and the step below would then keep the loop from advancing.
    if (!fs.CurrencyString.empty() && text.compare(i, fs.CurrencyString.size(), fs.CurrencyString) == 0) {
      // One less than the length, as the loop's own increment adds the last step. A
      // three-character sign found at 0 moves i to 2, and the loop goes on at 3.
      i += fs.CurrencyString.size() - 1;
      continue;
    }
    if (text[i] != fs.ThousandSeparator) number += text[i];
  }
  Currency c;
  TellMistakeUnless(HoldsText(field) || Trim(number).empty() || TryStrToCurr(Trim(number), c, fs),
                    MistypedAmountMessage(field->Caption()));
  // The stripped text is stored, not the typed one: with "$" as the sign and "," as the separator,
  // "$1,234.50" becomes "1234.50". Text fields skip the number check but get the stripped text
  // too.
  field->SetText(number);
}

// ---- combo kinds ----------------------------------------------------------------------------

void TDBComboBox::UserSelect(int index) {
  // Edit mode comes before the selection changes, so a box that may not be edited keeps its item.
  // The image and lookup boxes below follow the same order.
  if (IsReadOnly() || !link_.EditField()) return;
  TComboBox::UserSelect(index);
}

void TDBImageComboBox::UserSelect(int index) {
  if (IsReadOnly() || !link_.EditField()) return;
  TImageComboBox::UserSelect(index);
}

// The field holds an item's Value while the box shows its Description. The first item with the
// value wins, and a value without an item shows as empty text.
std::string TDBImageComboBox::FieldText(TField* field) const {
  const std::string v = field->AsString();
  for (const auto& item : ImageItems()) {
    if (item.Value == v) return item.Description;
  }
  return "";
}

// The shown text is ignored because it is the description; the value behind the selected item is
// what the field stores.
void TDBImageComboBox::StoreText(TField* field, const std::string&) { field->SetAsString(Value()); }

TLookupComboBox::TLookupComboBox(TComponent* owner) : TComboBox(owner), listLink_(this) {
  Style = TComboBoxStyle::csDropDownList;
}

void TLookupComboBox::SetListSource(TDataSource* source) {
  // The same source again: the items it gave are still its rows.
  if (source == listLink_.DataSource() && source != nullptr) return;
  listLink_.SetDataSource(source);
  RefreshItems();
}

// New values for the same field just filter the kept list again. Another field needs a new read,
// because its column is part of the rows that were read.
void TLookupComboBox::SetListFilter(const std::string& field, std::vector<std::string> values) {
  if (field == ListFilterField && values == listFilterValues_) return;
  // Must be worked out before ListFilterField is overwritten on the next line.
  const bool reread = field != ListFilterField;
  ListFilterField = field;
  listFilterValues_ = std::move(values);
  if (reread) {
    RefreshItems();
  } else {
    ShowList(KeyValue());
  }
}

namespace {

// Empty parts are kept so that positions still match between two lists: "a; b;" gives "a", "b" and
// "". An empty string gives no parts at all.
std::vector<std::string> SplitNames(const std::string& names) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= names.size() && !names.empty()) {
    const size_t end = names.find(';', start);
    std::string part = names.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!part.empty() && part.front() == ' ') part.erase(part.begin());
    while (!part.empty() && part.back() == ' ') part.pop_back();
    out.push_back(part);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

// ListFieldNames takes precedence over ListField. An empty result makes ReadList return no list.
std::vector<std::string> TLookupComboBox::ListFields() const {
  if (ListFieldNames.empty()) return ListField.empty() ? std::vector<std::string>{} : std::vector<std::string>{ListField};
  return SplitNames(ListFieldNames);
}

std::vector<std::string> TLookupComboBox::ColumnCaptions() const {
  const std::vector<std::string> fields = ListFields();
  std::vector<std::string> captions = SplitNames(ListColumnCaptions);
  // Extra captions are cut off and lacking ones become empty, which the loop fills with field
  // names. Fields "Code;Name" with the caption "No." give "No." and "Name".
  captions.resize(fields.size());
  for (size_t i = 0; i < fields.size(); ++i)
    if (captions[i].empty()) captions[i] = fields[i];
  return captions;
}

void TLookupComboBox::RefreshItems() {
  // Walking the dataset can lead back here through its notifications; the flag stops a second read
  // from starting inside the first.
  if (refreshing_) return;
  refreshing_ = true;
  // Taken while the old items are still there, so that ShowList can select the same key among the
  // new ones.
  const std::string key = KeyValue();
  try {
    list_ = ReadList();
  } catch (...) {
    // Without this reset, one failed read would block later refreshes. The previous list and items
    // stay in place, since neither has been touched yet.
    refreshing_ = false;
    throw;
  }
  refreshing_ = false;
  ShowList(key);
}

// Returns null when the dataset is closed or a needed field is not named or not found. Otherwise
// each row holds the columns in the order of ListFields, followed by the filter's value if that
// field exists.
std::shared_ptr<const TDataSet::TRecordsSnapshot> TLookupComboBox::ReadList() {
  TDataSet* ds = listLink_.DataSet();
  const std::vector<std::string> names = ListFields();
  if (ds == nullptr || !ds->Active() || KeyField.empty() || names.empty()) return nullptr;
  TField* k = ds->FindField(KeyField);
  if (k == nullptr) return nullptr;
  std::vector<TField*> columns;
  for (const std::string& name : names) {
    TField* f = ds->FindField(name);
    if (f == nullptr) return nullptr;
    columns.push_back(f);
  }
  // The filter's field is read as one more column, so that changing the
  // filter reads nothing again.
  TField* filter = ListFilterField.empty() ? nullptr : ds->FindField(ListFilterField);
  // The name under which the reading is shared, so it must contain whatever shapes the rows. Key
  // "ID", columns "Code;Name" and filter "Kind" give "lookup:ID|Code;Name;|Kind".
  std::string what = "lookup:" + KeyField + "|";
  for (const std::string& name : names) what += name + ";";
  if (filter != nullptr) what += "|" + ListFilterField;
  // Every box over the same rows shares one reading of them.
  if (auto kept = ds->FindSnapshot(what)) return kept;

  auto list = std::make_shared<TDataSet::TRecordsSnapshot>();
  // The list dataset's position and controls are left as they were.
  TBookmark mark = ds->Bookmark();
  // Has to be matched by EnableControls on both ways out, the normal one and the exception, or the
  // dataset's controls would stay frozen.
  ds->DisableControls();
  try {
    // One read of the dataset for the whole walk.
    ds->BeginReadWalk();
    // Taken before the first row is read, so that the comparison after the walk notices a change
    // made during it.
    const uint64_t stamp = ds->ContentStamp();
    try {
      for (ds->First(); !ds->Eof(); ds->Next()) {
        list->Keys.push_back(k->AsString());
        std::vector<std::string> row;
        row.reserve(columns.size() + 1);
        for (TField* f : columns) row.push_back(FieldShownText(f, false));
        // The plain value and not the display text, because ShowList compares it with the filter
        // values as they were given.
        if (filter != nullptr) row.push_back(filter->AsString());
        list->Rows.push_back(std::move(row));
      }
      if (!mark.empty() && ds->BookmarkValid(mark)) ds->GotoBookmark(mark);
    } catch (...) {
      // The two handlers undo the steps in reverse: this one ends the read walk, the outer one
      // enables the controls, and both pass the exception on.
      ds->EndReadWalk();
      throw;
    }
    ds->EndReadWalk();
    // Rows that changed under the walk are not kept for the next box.
    if (ds->ContentStamp() == stamp) ds->KeepSnapshot(what, list);
  } catch (...) {
    ds->EnableControls();
    throw;
  }
  ds->EnableControls();
  return list;
}

// Fills Items, keys_ and rows_ in step, so one index means the same row in the three of them.
// Without a list the box ends up empty. The selection is restored by key, because filtering can
// move a row to another index.
void TLookupComboBox::ShowList(const std::string& key) {
  Items.Clear();
  keys_.clear();
  rows_.clear();
  if (list_ != nullptr) {
    const size_t columns = ListFields().size();
    // An index outside the columns falls back to the first: with two columns, both -1 and 2 show
    // column 0.
    const size_t shown = ListFieldIndex >= 0 && static_cast<size_t>(ListFieldIndex) < columns ? ListFieldIndex : 0;
    // A filter column follows the shown ones when the field was found.
    const bool filtered = !listFilterValues_.empty() && !list_->Rows.empty() && list_->Rows[0].size() > columns;
    keys_.reserve(list_->Keys.size());
    rows_.reserve(list_->Keys.size());
    for (size_t i = 0; i < list_->Keys.size(); ++i) {
      const std::vector<std::string>& row = list_->Rows[i];
      // The filter's value sits just past the shown columns, so with two columns it is row[2]. An
      // empty set of filter values lets the whole list through.
      if (filtered &&
          std::find(listFilterValues_.begin(), listFilterValues_.end(), row[columns]) == listFilterValues_.end())
        continue;
      keys_.push_back(list_->Keys[i]);
      // Copies the shown columns and leaves the filter's value behind, so it does not turn up
      // among the displayed ones.
      rows_.emplace_back(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(columns));
      Items.Add(row[shown]);
    }
  }
  SetKeyValue(key);
}

void TLookupComboBox::KeyDown(TKey& key, TShiftState shift) {
  if (ClearKeyOnDelete && key == VK_DELETE) {
    // Clearing takes the same path as a choice from the list, with -1 for no row. Setting the key
    // to 0 marks it as used up.
    UserSelect(-1);
    key = 0;
    return;
  }
  TComboBox::KeyDown(key, shift);
}

std::string TLookupComboBox::DescribeState() const {
  std::string s = TComboBox::DescribeState();
  for (const auto& row : rows_) {
    std::string line;
    // Columns are joined for reading: "A1" and "Bolt" become "A1 | Bolt".
    for (size_t i = 0; i < row.size(); ++i) line += (i ? " | " : "") + row[i];
    s += "\n  " + line;
  }
  return s;
}

std::string TLookupComboBox::KeyValue() const {
  // The row chosen while the text is still its; else the first of the text.
  const int i = chosen_ >= 0 && chosen_ < Items.Count() && Items[chosen_] == Text() ? chosen_ : ItemIndex();
  // An empty result can mean that no row is selected or that the row's key is itself empty;
  // callers cannot tell these apart.
  return i >= 0 && static_cast<size_t>(i) < keys_.size() ? keys_[static_cast<size_t>(i)] : "";
}

// The first row with the key is selected. A key that is not in the list, for instance one filtered
// out, leaves the box without a selection.
void TLookupComboBox::SetKeyValue(const std::string& key) {
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) {
      SetItemIndex(static_cast<int>(i));
      chosen_ = static_cast<int>(i);
      return;
    }
  }
  chosen_ = -1;
  SetItemIndex(-1);
}

void TLookupComboBox::UserSelect(int index) {
  // Set before the base call, so that code it sets off already gets the new row's key from
  // KeyValue.
  chosen_ = index;
  TComboBox::UserSelect(index);
}

void TDBLookupComboBox::UserSelect(int index) {
  if (IsReadOnly() || !link_.EditField()) return;
  TLookupComboBox::UserSelect(index);
}

std::string TDBLookupComboBox::FieldText(TField* field) const {
  const std::string key = field->AsString();
  // Keys and Items have the same order, so the index of the key is also that of the text to show.
  for (size_t i = 0; i < Keys().size(); ++i) {
    if (Keys()[i] == key) return Items[static_cast<int>(i)];
  }
  // A box that takes typed text keeps a text that matches no row readable,
  // its key empty: the window reads the text itself.
  if (Style.Get() == TComboBoxStyle::csDropDown && key.empty()) return Text();
  return "";
}

void TDBLookupComboBox::StoreText(TField* field, const std::string&) {
  const std::string key = KeyValue();
  // No key means no value: the field becomes null instead of holding an empty string.
  if (key.empty()) field->Clear();
  else field->SetAsString(key);
}

// ---- check box, image, text ----------------------------------------------------------------

TDBCheckBox::TDBCheckBox(TComponent* owner) : TCheckBox(owner), link_(this) {
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnActiveChange = [this] { ShowField(); };
  link_.OnUpdateData = [this] { StoreField(); };
}

void TDBCheckBox::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  ShowField();
}

// Null is tested first, then a boolean field's own value; other fields are compared as text with
// ValueChecked. With "Y" there, a field holding "X" shows unchecked, just as one holding
// ValueUnchecked does.
void TDBCheckBox::ShowField() {
  TCheckBoxState s = TCheckBoxState::cbUnchecked;
  if (TField* f = link_.Field(); f != nullptr && link_.Active()) {
    if (f->IsNull()) s = AllowGrayed ? TCheckBoxState::cbGrayed : TCheckBoxState::cbUnchecked;
    else if (f->DataType() == ftBoolean) s = f->AsBoolean() ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked;
    else if (SameText(f->AsString(), ValueChecked)) s = TCheckBoxState::cbChecked;
  }
  // Showing the field's value is not a user's click.
  showing_ = true;
  state_ = s;
  Changed("Checked");
  showing_ = false;
}

void TDBCheckBox::StoreField() {
  TField* f = link_.Field();
  if (f == nullptr) return;
  // The grayed state is how a null shows when AllowGrayed is set, so storing it makes the field
  // null again.
  if (State() == TCheckBoxState::cbGrayed) f->Clear();
  else if (f->DataType() == ftBoolean) f->SetAsBoolean(Checked());
  else f->SetAsString(Checked() ? ValueChecked : ValueUnchecked);
}

void TDBCheckBox::Click() {
  // The box must not toggle when the field refuses editing. Afterwards the link is marked modified
  // before the update, because UpdateData skips a link without a pending change.
  if (!link_.EditField()) return;
  TCheckBox::Click();
  link_.Modified();
  // A check box writes at once, so the dataset sees the change immediately.
  link_.UpdateRecord();
}

void TDBCheckBox::DoExit() {
  link_.UpdateRecord();
  TCheckBox::DoExit();
}

TDBImage::TDBImage(TComponent* owner) : TImage(owner), link_(this) {
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnActiveChange = [this] { ShowField(); };
  link_.OnUpdateData = [this] {
    if (TField* f = link_.Field()) f->SetAsBytes(Picture.Bytes());
  };
  menu_ = new TPopupMenu(this);
  // The order of these entries is tied to the states array in UpdateMenu, which enables items by
  // position. The separator has no command and so gets no click handler.
  const std::pair<const char*, bool (TDBImage::*)()> commands[] = {
      {"Cu&t", &TDBImage::CutToClipboard},       {"&Copy", &TDBImage::CopyToClipboard},
      {"&Paste", &TDBImage::PasteFromClipboard}, {"&Delete", &TDBImage::ClearPicture},
      {"-", nullptr},                            {"&Load...", &TDBImage::LoadFromFileDialog},
      {"&Save As...", &TDBImage::SaveToFileDialog}};
  for (const auto& entry : commands) {
    // A plain copy for the lambda: clang 14 cannot capture a structured
    // binding.
    const auto command = entry.second;
    auto* item = new TMenuItem(menu_);
    item->SetCaption(entry.first);
    if (command != nullptr) item->OnClick = [this, command](TPersistent*) { (this->*command)(); };
    menu_->Items()->Add(item);
  }
  // The items are brought up to date when the menu opens, so changes of the picture or the field
  // in between need not touch them.
  menu_->OnPopup = [this](TPersistent*) { UpdateMenu(); };
  SetPopupMenu(menu_);
}

void TDBImage::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  ShowField();
}

void TDBImage::ShowField() {
  TField* f = link_.Field();
  if (f == nullptr || !link_.Active() || f->IsNull()) {
    Picture.Clear();
    return;
  }
  try {
    Picture.SetBytes(f->AsBytes());
  } catch (const EConvertError&) {
    // Bytes that are no picture show as none; the field keeps them.
    Picture.Clear();
  }
  Changed("Picture");
}

// Answers the question without entering edit mode, so it suits the menu and the checks made before
// a dialog opens.
bool TDBImage::CanEditPicture() const {
  TField* f = link_.Field();
  return !ReadOnly && f != nullptr && link_.Active() && !link_.ReadOnly() && f->CanModify();
}

// The common way in for loading, pasting and clearing. The bytes go into Picture here and reach
// the field when the link runs OnUpdateData. OnAssignPicture therefore reports edits, not the
// redisplay done by ShowField.
bool TDBImage::StorePicture(std::vector<uint8_t> bytes) {
  if (ReadOnly || !link_.EditField()) return false;
  Picture.SetBytes(std::move(bytes));
  link_.Modified();
  Changed("Picture");
  if (OnAssignPicture) OnAssignPicture(this);
  return true;
}

// Bytes that are no picture raise an exception from the trial picture; false is returned when
// editing is not possible. Empty bytes skip the trial and clear the picture.
bool TDBImage::LoadPicture(const std::vector<uint8_t>& bytes) {
  if (IsReadOnly()) return false;
  // Checked before the field goes into edit, so bad bytes change nothing.
  if (!bytes.empty()) TPicture().SetBytes(bytes);
  return StorePicture(bytes);
}

// With nothing to clear, the dataset is not put into edit mode.
bool TDBImage::ClearPicture() { return !Picture.Empty() && StorePicture({}); }

bool TDBImage::CopyToClipboard() {
  if (Picture.Empty() || Picture.Format() != "JPEG") return false;
  TJPEGImage jpeg;
  jpeg.LoadFromPicture(Picture);
  Application->Backend().SetClipboardPicture(jpeg.Bitmap());
  return true;
}

// The order matters: the picture is removed after the copy has succeeded, so one that cannot be
// copied is not lost.
bool TDBImage::CutToClipboard() { return CanEditPicture() && CopyToClipboard() && ClearPicture(); }

bool TDBImage::PasteFromClipboard() {
  TBitmap pixels;
  if (!CanEditPicture() || !Application->Backend().ClipboardPicture(pixels) || pixels.Empty()) return false;
  // The clipboard gives bare pixels, so they are encoded as JPEG before they are stored; a pasted
  // picture can thus be copied again.
  return StorePicture(EncodeJpeg(pixels, PasteQuality));
}

bool TDBImage::LoadFromFileDialog() {
  // Asked before the dialog opens, so the user does not choose a file that could not be stored.
  if (!CanEditPicture()) return false;
  TOpenDialog dialog(nullptr);
  dialog.Title = "Load Picture";
  dialog.Filter = kFileFilter;
  dialog.DefaultExt = "jpg";
  if (!dialog.Execute()) return false;
  TMemoryStream m;
  m.LoadFromFile(dialog.FileName);
  return LoadPicture(m.Bytes());
}

bool TDBImage::SaveToFileDialog() {
  if (Picture.Empty()) return false;
  TSaveDialog dialog(nullptr);
  dialog.Title = "Save Picture As";
  dialog.Filter = kFileFilter;
  dialog.DefaultExt = "jpg";
  if (!dialog.Execute()) return false;
  TMemoryStream m;
  // The stored bytes are written unchanged, whatever their format, without encoding the picture
  // again.
  m.Write(Picture.Bytes().data(), static_cast<int64_t>(Picture.Bytes().size()));
  m.SaveToFile(dialog.FileName);
  return true;
}

void TDBImage::UpdateMenu() {
  const bool editable = CanEditPicture();
  const bool has = !Picture.Empty();
  const bool jpeg = has && Picture.Format() == "JPEG";
  // One entry per menu item, separator included, in the order of the constructor's table; a new
  // command needs a place in both. An editable picture that is not JPEG disables Cut and Copy and
  // leaves the other items enabled.
  const bool states[] = {editable && jpeg, jpeg, editable, editable && has, true, editable, has};
  for (int i = 0; i < menu_->Items()->Count(); ++i) menu_->Items()->Items(i)->Enabled = states[i];
}

std::string TDBImage::DescribeState() const {
  std::string out = TImage::DescribeState() + (link_.Field() ? " bound to " + link_.FieldName() : " unbound");
  if (Picture.Empty() && !EmptyCaption.Get().empty()) out += " \"" + EmptyCaption.Get() + "\"";
  return out;
}

TDBText::TDBText(TComponent* owner) : TLabel(owner), link_(this) {
  SetAutoSize(false);
  // No OnUpdateData is set, since a label has no input to store.
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnActiveChange = [this] { ShowField(); };
}

void TDBText::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  ShowField();
}

void TDBText::ShowField() {
  TField* f = link_.Field();
  SetCaption(f != nullptr && link_.Active() ? FieldShownText(f, false) : "");
}

// ---- navigator -----------------------------------------------------------------------------

TDBNavigator::TDBNavigator(TComponent* owner) : TWindowedControl(owner), link_(this) {
  // The buttons' enabled states follow the dataset's state and position.
  link_.OnDataChange = [this] { MarkChanged(); };
  link_.OnEditingChange = [this] { MarkChanged(); };
  link_.OnActiveChange = [this] { MarkChanged(); };
  SetBounds(0, 0, 240, 25);
  TabStop = false;
}

void TDBNavigator::SetVisibleButtons(unsigned bits) {
  visible_ = bits & kAllNavigateButtons;
  MarkChanged();
}

void TDBNavigator::SetCustomButton(bool value) {
  custom_ = value;
  MarkChanged();
}

bool TDBNavigator::ButtonVisible(TNavigateBtn b) const {
  // The custom button has its own switch and does not depend on the bit mask.
  return b == TNavigateBtn::nbCustom ? custom_ : (visible_ & NavigateBit(b)) != 0;
}

std::vector<TNavigateBtn> TDBNavigator::ShownButtons() const {
  std::vector<TNavigateBtn> out;
  for (int i = 0; i < kNavigateButtonCount; ++i)
    if (ButtonVisible(static_cast<TNavigateBtn>(i))) out.push_back(static_cast<TNavigateBtn>(i));
  return out;
}

// The custom button needs no dataset. For the rest, editing or inserting leaves just Post and
// Cancel enabled, and browsing is the reverse. An empty dataset that can be written allows Insert
// but not Delete or Edit.
bool TDBNavigator::ButtonEnabled(TNavigateBtn b) const {
  if (!ButtonVisible(b) || !IsEnabledInTree()) return false;
  if (b == TNavigateBtn::nbCustom) return true;
  TDataSet* ds = link_.DataSet();
  if (ds == nullptr || !ds->Active()) return false;
  const bool editing = ds->State() == dsEdit || ds->State() == dsInsert;
  switch (b) {
    case TNavigateBtn::nbFirst:
    case TNavigateBtn::nbPrior: return !editing && !ds->Bof();
    case TNavigateBtn::nbNext:
    case TNavigateBtn::nbLast: return !editing && !ds->Eof();
    case TNavigateBtn::nbInsert: return !editing && !link_.ReadOnly();
    case TNavigateBtn::nbDelete:
    case TNavigateBtn::nbEdit: return !editing && !ds->IsEmpty() && !link_.ReadOnly();
    case TNavigateBtn::nbPost:
    case TNavigateBtn::nbCancel: return editing;
    case TNavigateBtn::nbRefresh: return !editing;
    case TNavigateBtn::nbCustom: return true;
  }
  return false;
}

void TDBNavigator::BtnClick(TNavigateBtn b) {
  // Checked again here, so a call for a hidden or disabled button does nothing.
  if (!ButtonEnabled(b)) return;
  bool handled = false;
  if (OnButtonClick) OnButtonClick(this, b, handled);
  // Fetched after the handler has run, because it may have closed or replaced the dataset. Setting
  // handled skips the standard action, but OnClick below still follows.
  TDataSet* ds = link_.DataSet();
  if (!handled && ds != nullptr && ds->Active()) {
    switch (b) {
      case TNavigateBtn::nbFirst: ds->First(); break;
      case TNavigateBtn::nbPrior: ds->Prior(); break;
      case TNavigateBtn::nbNext: ds->Next(); break;
      case TNavigateBtn::nbLast: ds->Last(); break;
      case TNavigateBtn::nbInsert: ds->Insert(); break;
      case TNavigateBtn::nbDelete: ds->Delete(); break;
      case TNavigateBtn::nbEdit: ds->Edit(); break;
      case TNavigateBtn::nbPost: ds->Post(); break;
      case TNavigateBtn::nbCancel: ds->Cancel(); break;
      case TNavigateBtn::nbRefresh: ds->Refresh(); break;
      case TNavigateBtn::nbCustom: break;
    }
  }
  if (OnClick) OnClick(this, b);
}

// ---- layout registration ----------------------------------------------------------------------

namespace {

// Works for a class that has these three setters; the navigator lacks a data field and registers
// its DataSource separately.
template <class T>
void DataProps(TClassInfo& info) {
  Ref<T, TDataSource>(info, "DataSource", [](T* c, TDataSource* s) { c->SetDataSource(s); });
  Str<T>(info, "DataField", [](T* c, const std::string& s) { c->SetDataField(s); });
  Bool<T>(info, "ReadOnly", [](T* c, bool b) { c->SetReadOnly(b); });
}

}  // namespace

void RegisterDataAwareClasses(TClassRegistry& r) {
  auto& source = r.Register<TDataSource>("TDataSource", "TComponent");
  Bool<TDataSource>(source, "AutoEdit", [](TDataSource* c, bool b) { c->AutoEdit = b; });
  Bool<TDataSource>(source, "Enabled", [](TDataSource* c, bool b) { c->SetEnabled(b); });
  Ref<TDataSource, TDataSet>(source, "DataSet", [](TDataSource* c, TDataSet* d) { c->SetDataSet(d); });
  Event<TDataSource>(source, "OnStateChange", &TDataSource::OnStateChange);
  Event<TDataSource>(source, "OnDataChange", &TDataSource::OnDataChange);
  Event<TDataSource>(source, "OnUpdateData", &TDataSource::OnUpdateData);
  r.Register<TDataSet>("TDataSet", "TComponent", false);

  DataProps<TDBEdit>(r.Register<TDBEdit>("TDBEdit", "TEdit"));
  DataProps<TDBMemo>(r.Register<TDBMemo>("TDBMemo", "TMemo"));
  DataProps<TDBSpinEdit>(r.Register<TDBSpinEdit>("TDBSpinEdit", "TSpinEdit"));
  DataProps<TDBCurrencyEdit>(r.Register<TDBCurrencyEdit>("TDBCurrencyEdit", "TCurrencyEdit"));
  DataProps<TDBDateEdit>(r.Register<TDBDateEdit>("TDBDateEdit", "TDateEdit"));
  DataProps<TDBComboBox>(r.Register<TDBComboBox>("TDBComboBox", "TComboBox"));
  DataProps<TDBImageComboBox>(r.Register<TDBImageComboBox>("TDBImageComboBox", "TImageComboBox"));

  auto& lookup = r.Register<TLookupComboBox>("TLookupComboBox", "TComboBox");
  Ref<TLookupComboBox, TDataSource>(lookup, "ListSource", [](TLookupComboBox* c, TDataSource* s) { c->SetListSource(s); });
  Str<TLookupComboBox>(lookup, "KeyField", [](TLookupComboBox* c, const std::string& s) { c->KeyField = s; });
  Str<TLookupComboBox>(lookup, "ListField", [](TLookupComboBox* c, const std::string& s) { c->ListField = s; });
  Str<TLookupComboBox>(lookup, "ListFieldNames", [](TLookupComboBox* c, const std::string& s) { c->ListFieldNames = s; });
  Str<TLookupComboBox>(lookup, "ListColumnCaptions",
                       [](TLookupComboBox* c, const std::string& s) { c->ListColumnCaptions = s; });
  Prop<TLookupComboBox>(lookup, "ListFieldIndex", [](TLookupComboBox* c, const TLayoutValue& v, TLayoutContext& x) {
    c->ListFieldIndex = layout::AsInt(v, x);
  });
  Prop<TLookupComboBox>(lookup, "DropDownRows", [](TLookupComboBox* c, const TLayoutValue& v, TLayoutContext& x) {
    c->SetDropDownRows(layout::AsInt(v, x));
  });
  Bool<TLookupComboBox>(lookup, "ClearKeyOnDelete", [](TLookupComboBox* c, bool b) { c->ClearKeyOnDelete = b; });
  DataProps<TDBLookupComboBox>(r.Register<TDBLookupComboBox>("TDBLookupComboBox", "TLookupComboBox"));

  auto& check = r.Register<TDBCheckBox>("TDBCheckBox", "TCheckBox");
  DataProps<TDBCheckBox>(check);
  Str<TDBCheckBox>(check, "ValueChecked", [](TDBCheckBox* c, const std::string& s) { c->ValueChecked = s; });
  Str<TDBCheckBox>(check, "ValueUnchecked", [](TDBCheckBox* c, const std::string& s) { c->ValueUnchecked = s; });

  auto& image = r.Register<TDBImage>("TDBImage", "TImage");
  DataProps<TDBImage>(image);
  Str<TDBImage>(image, "EmptyCaption", [](TDBImage* c, const std::string& s) { c->EmptyCaption = s; });
  Prop<TDBImage>(image, "BorderColor",
                 [](TDBImage* c, const TLayoutValue& v, TLayoutContext& x) { c->BorderColor = layout::AsColor(v, x); });
  Event<TDBImage>(image, "OnAssignPicture", &TDBImage::OnAssignPicture);
  DataProps<TDBText>(r.Register<TDBText>("TDBText", "TLabel"));
  auto& nav = r.Register<TDBNavigator>("TDBNavigator", "TWindowedControl");
  Ref<TDBNavigator, TDataSource>(nav, "DataSource", [](TDBNavigator* c, TDataSource* s) { c->SetDataSource(s); });
  Prop<TDBNavigator>(nav, "VisibleButtons", [](TDBNavigator* c, const TLayoutValue& v, TLayoutContext& x) {
    static const std::vector<std::pair<const char*, unsigned>> names = {
        {"nbFirst", NavigateBit(TNavigateBtn::nbFirst)},   {"nbPrior", NavigateBit(TNavigateBtn::nbPrior)},
        {"nbNext", NavigateBit(TNavigateBtn::nbNext)},     {"nbLast", NavigateBit(TNavigateBtn::nbLast)},
        {"nbInsert", NavigateBit(TNavigateBtn::nbInsert)}, {"nbDelete", NavigateBit(TNavigateBtn::nbDelete)},
        {"nbEdit", NavigateBit(TNavigateBtn::nbEdit)},     {"nbPost", NavigateBit(TNavigateBtn::nbPost)},
        {"nbCancel", NavigateBit(TNavigateBtn::nbCancel)}, {"nbRefresh", NavigateBit(TNavigateBtn::nbRefresh)}};
    c->SetVisibleButtons(SetOf(v, x, names));
  });
  Bool<TDBNavigator>(nav, "CustomButton", [](TDBNavigator* c, bool b) { c->SetCustomButton(b); });
  Str<TDBNavigator>(nav, "CustomHint", [](TDBNavigator* c, const std::string& s) { c->CustomHint = s; });
  Event<TDBNavigator>(nav, "OnButtonClick", &TDBNavigator::OnButtonClick);
}

}  // namespace ks
