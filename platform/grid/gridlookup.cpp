// The key and the shown text of a grid's lookup combo.
#include "platform/data/dataset.h"
#include "platform/grid/grid.h"

namespace ks {

namespace {

std::string FirstListField(const TGridEditorProperties& p) {
  return p.ListFieldNames.substr(0, p.ListFieldNames.find(';'));
}

TDataSet* OpenList(const TGridEditorProperties& p) {
  TDataSet* ds = p.ListSource != nullptr ? p.ListSource->DataSet() : nullptr;
  return ds != nullptr && ds->Active() ? ds : nullptr;
}

}  // namespace

bool LookupShowsOtherField(const TGridEditorProperties& p) {
  if (p.Kind != TGridEditorKind::ekLookupComboBox || p.KeyFieldNames.empty() || OpenList(p) == nullptr) return false;
  const std::string list = FirstListField(p);
  return !list.empty() && !SameText(list, p.KeyFieldNames);
}

std::string LookupTextOfKey(const TGridEditorProperties& p, const Variant& key) {
  if (key.IsClear()) return "";
  const Variant shown = OpenList(p)->Lookup(p.KeyFieldNames, key, FirstListField(p));
  return shown.IsClear() ? std::string() : VarToStr(shown);
}

Variant LookupKeyOfText(const TGridEditorProperties& p, const std::string& text) {
  TDataSet* ds = OpenList(p);
  const std::string list = FirstListField(p);
  // Lookup rather than Locate: the list's cursor is the popup's own.
  const Variant key = ds->Lookup(list, Variant(text), p.KeyFieldNames);
  if (!key.IsClear()) return key;
  // The blank row of a list stands for "no key"; anything else not listed
  // (a key typed as such) is passed on for the field to read.
  if (text.empty() || !ds->Lookup(list, Variant(text), list).IsClear()) return Variant();
  return Variant(text);
}

}  // namespace ks
