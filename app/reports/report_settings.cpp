// The report windows' saved criteria: one Report_Mod row per report,
// control and property.  Only controls of exactly the kinds below are kept
// (a subclass of a kind is another kind and is not); rows carry no user,
// so the last criteria of anyone are the next user's start.
#include <memory>

#include "app/foundation/dm0.h"
#include "app/foundation/error_log.h"
#include "app/reports/report_window_base.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/formatsettings.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

// Ties a control's class name to the property name that forms part of its Report_Mod key.
struct TSavedKind {
  const char* ClassName;
  const char* Property;
};

// A kind added here also needs its own branch in ValueOf and Apply, because both treat whatever
// they don't recognise as a TEdit. The property name serves only as a key: for a TEdit it is
// "Value", while the text is what gets stored.
constexpr TSavedKind kSavedKinds[] = {
    {"TRadioGroup", "ItemIndex"},         {"TCheckBox", "Checked"},          {"TSpinEdit", "Value"},
    {"TComboBox", "ItemIndex"},           {"TCheckComboBox", "CheckComboValues"}, {"TColorComboBox", "ColorValue"},
    {"TRadioButton", "Checked"},          {"TEdit", "Value"},
};

// The property a component of a saved kind is kept under, or null.
const char* SavedProperty(const TComponent* c) {
  const std::string name = c->ClassName();
  for (const TSavedKind& k : kSavedKinds)
    if (name == k.ClassName) return k.Property;
  return nullptr;
}

std::string BoolText(bool b) { return b ? "True" : "False"; }

// Takes True or False in either case, or a whole number: "0" is false, "-1" is true. Other text
// throws, which ends the restoring in LoadSettings.
bool TextBool(const std::string& s) {
  if (SameText(s, "True")) return true;
  if (SameText(s, "False")) return false;
  int32_t n = 0;
  if (TryStrToInt(s, n)) return n != 0;
  throw EConvertError("'" + s + "' is not a valid boolean value");
}

// The casts rest on the exact class name, and the last line assumes a TEdit. Call it only for a
// component for which SavedProperty gave a name.
std::string ValueOf(TComponent* c) {
  const std::string kind = c->ClassName();
  if (kind == "TRadioGroup") return IntToStr(static_cast<TRadioGroup*>(c)->ItemIndex());
  if (kind == "TCheckBox") return BoolText(static_cast<TCheckBox*>(c)->Checked());
  if (kind == "TSpinEdit") return FloatToStr(static_cast<TSpinEdit*>(c)->Value());
  if (kind == "TComboBox") return IntToStr(static_cast<TComboBox*>(c)->ItemIndex());
  if (kind == "TCheckComboBox") return TReportDataEntryAncestor::GetCheckComboValues(static_cast<TCheckComboBox*>(c));
  if (kind == "TColorComboBox") return IntToStr(static_cast<TColorComboBox*>(c)->ColorValue());
  if (kind == "TRadioButton") return BoolText(static_cast<TRadioButton*>(c)->Checked());
  return static_cast<TEdit*>(c)->Text();
}

// The reverse of ValueOf, with the same precondition. Text that does not convert throws, and
// LoadSettings catches it.
void Apply(TComponent* c, const std::string& v) {
  const std::string kind = c->ClassName();
  if (kind == "TRadioGroup") static_cast<TRadioGroup*>(c)->SetItemIndex(StrToInt(v));
  else if (kind == "TCheckBox") static_cast<TCheckBox*>(c)->SetChecked(TextBool(v));
  else if (kind == "TSpinEdit") static_cast<TSpinEdit*>(c)->SetValue(StrToFloat(v));
  else if (kind == "TComboBox") static_cast<TComboBox*>(c)->SetItemIndex(StrToInt(v));
  else if (kind == "TCheckComboBox") TReportDataEntryAncestor::SetCheckComboValues(static_cast<TCheckComboBox*>(c), v);
  else if (kind == "TColorComboBox") static_cast<TColorComboBox*>(c)->SetColorValue(StrToInt(v));
  else if (kind == "TRadioButton") static_cast<TRadioButton*>(c)->SetChecked(TextBool(v));
  else static_cast<TEdit*>(c)->SetText(v);
}

// Report_Mod on the program's database, closed again when it goes.
class TReportModTable {
 public:
  TReportModTable() : FTable(std::make_unique<ksdb::TKSDBTable>(nullptr)) {
    FTable->SetDatabaseName(RavirDatabaseName);
    FTable->SetTableName("Report_Mod");
    FTable->Open();
  }
  ~TReportModTable() {
    try {
      // An edit left open by a failed Post is dropped before closing. Nothing may escape from
      // here, since the destructor can run while another exception is already under way.
      if (FTable->State() == dsEdit || FTable->State() == dsInsert) FTable->Cancel();
      FTable->Close();
    } catch (const std::exception&) {
      // Closing a table gives up its locks; nothing is left to undo.
    }
  }
  ksdb::TKSDBTable& operator*() { return *FTable; }
  ksdb::TKSDBTable* operator->() { return FTable.get(); }

 private:
  std::unique_ptr<ksdb::TKSDBTable> FTable;
};

// The open Report_Mod of the running save or load.
thread_local ksdb::TKSDBTable* GReportMod = nullptr;

// Publishes a table for the length of a scope and then puts back the previous pointer, so scopes
// can nest. SaveSettingValue and LoadSettingValue pick it up, which saves opening Report_Mod once
// per control.
class TCurrentReportMod {
 public:
  explicit TCurrentReportMod(ksdb::TKSDBTable* t) : FSaved(GReportMod) { GReportMod = t; }
  ~TCurrentReportMod() { GReportMod = FSaved; }

 private:
  ksdb::TKSDBTable* FSaved;
};

}  // namespace

void TReportDataEntryAncestor::ExcludeFromSettings(TComponent* aControl) { FExcluded.insert(aControl); }

void TReportDataEntryAncestor::SaveSettings() {
  TReportModTable table;
  // Declared after the table and so destroyed before it: GReportMod never points at a table that
  // is gone.
  TCurrentReportMod current(&*table);
  for (int i = 0; i < ComponentCount(); ++i) {
    TComponent* c = Components(i);
    const char* property = SavedProperty(c);
    if (property == nullptr || ExcludedFromSettings(c)) continue;
    SaveSettingValue(c->Name(), property, ValueOf(c));
  }
}

void TReportDataEntryAncestor::LoadSettings() {
  TReportModTable table;
  TCurrentReportMod current(&*table);
  // Declared outside the try block so that the handler can log which control and value failed.
  std::string name, value;
  try {
    for (int i = 0; i < ComponentCount(); ++i) {
      TComponent* c = Components(i);
      const char* property = SavedProperty(c);
      if (property == nullptr || ExcludedFromSettings(c)) continue;
      name = c->Name();
      // A control without a stored row keeps the state it was given during set-up.
      if (!LoadSettingValue(name, property, value)) continue;
      Apply(c, value);
    }
  } catch (const std::exception& e) {
    // The first value that does not apply ends the restoring; the window
    // opens with what it has.
    WriteErrorLog("TReportDataEntryAncestor.LoadSettings: " + name + " Value: " + value + " " + e.what());
  }
}

void TReportDataEntryAncestor::SaveSettingValue(const std::string& aComponentName, const std::string& aProperty,
                                                const std::string& aValue) {
  // Stays empty during SaveSettings, which has already published a table. Called on its own, the
  // method opens Report_Mod for this one value and closes it on return.
  std::unique_ptr<TReportModTable> own;
  ksdb::TKSDBTable* t = GReportMod;
  if (t == nullptr) {
    own = std::make_unique<TReportModTable>();
    t = &**own;
  }
  const int id = GetReportID();
  // Report, component and property together are the key: an existing row is overwritten, otherwise
  // one is added. Saving twice thus leaves one row per key.
  if (t->Locate("ReportID;Component_Name;Component_Property", VarArrayOf({id, aComponentName, aProperty}), {}))
    t->Edit();
  else
    t->Insert();
  t->FieldByName("ReportID")->SetAsInteger(id);
  t->FieldByName("Component_Name")->SetAsString(aComponentName);
  t->FieldByName("Component_Property")->SetAsString(aProperty);
  t->FieldByName("Component_Value")->SetAsString(aValue);
  t->Post();
}

bool TReportDataEntryAncestor::LoadSettingValue(const std::string& aComponentName, const std::string& aProperty,
                                                std::string& aValue) {
  std::unique_ptr<TReportModTable> own;
  ksdb::TKSDBTable* t = GReportMod;
  if (t == nullptr) {
    own = std::make_unique<TReportModTable>();
    t = &**own;
  }
  // Without a matching row the result is false and aValue keeps what the caller had in it.
  if (!t->Locate("ReportID;Component_Name;Component_Property", VarArrayOf({GetReportID(), aComponentName, aProperty}),
                 {}))
    return false;
  aValue = t->FieldByName("Component_Value")->AsString();
  return true;
}

// One character per item, in list order: three items with the first and third checked give "101".
// The positions are stored, not the texts, so the value fits only a list filled in the same order.
std::string TReportDataEntryAncestor::GetCheckComboValues(const TCheckComboBox* aCombo) {
  std::string s;
  for (int i = 0; i < aCombo->Items.Count(); ++i) s += aCombo->Checked(i) ? '1' : '0';
  return s;
}

// Stops at the shorter of the text and the list: "101" on a list of two items checks the first and
// ignores the last character. A failure is logged here and not passed on, so LoadSettings
// continues with the next control.
void TReportDataEntryAncestor::SetCheckComboValues(TCheckComboBox* aCombo, const std::string& aValues) {
  try {
    // Items are only ever checked here, never unchecked.
    for (size_t i = 0; i < aValues.size() && static_cast<int>(i) < aCombo->Items.Count(); ++i)
      if (aValues[i] == '1') aCombo->SetChecked(static_cast<int>(i), true);
  } catch (const std::exception& e) {
    WriteErrorLog("TReportDataEntryAncestor.SetCheckComboValues: " + aCombo->Name() + ": " + e.what());
  }
}

}  // namespace ks
