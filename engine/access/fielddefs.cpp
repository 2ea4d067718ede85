/*
 * Translates field and index definitions between three forms: the editable collection items, the
 * platform's own definitions and the engine's plain records with numeric type codes. A stored
 * table is read through KSDBDefinitionToFieldDef first and KSDBDefinitionToIndexDef second,
 * because index records name their key fields by position in the field list. The reverse functions
 * build records from the items, cutting texts to the record's limits. The setters depend on each
 * other's order: setting a field's type resets its size, and an index's options and descending
 * fields can fill each other in, so the copying code sets type before size and fields before
 * options.
 */
#include "engine/access/fielddefs.h"

#include "platform/data/dataset.h"
#include "platform/data/dbconsts.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

using namespace ks;

// --- Type maps -------------------------------------------------------------------

TFieldType KSDBEngineTypeToFieldType(uint8_t dataType, uint8_t subType) {
  // The map is not one to one, so a round trip can change a code: 6 and 13 both read as ftInteger,
  // which is written as 6, and 18 and 19 both read as ftLargeint, which is written as 18. Unlisted
  // codes become ftUnknown.
  switch (dataType) {
    case 1:
    case 9:
    case 15:
      // The string subtypes count for the byte types as well.
      if (subType == 31) return ftFixedChar;
      // Both subtype tests come before the choice by data type, so 9 with subtype 50 is ftGuid and
      // not ftBytes.
      if (subType == 50) return ftGuid;
      return dataType == 1 ? ftString : dataType == 9 ? ftBytes : ftVarBytes;
    case 2: return ftDate;
    case 3:
      switch (subType) {
        // Three subtypes read as ftMemo, but KSDBFieldTypeToEngineType writes only 22 for it. An
        // unlisted subtype falls back to ftBlob and does not make the field unknown.
        case 22: case 24: case 33: return ftMemo;
        case 26: return ftGraphic;
        default: return ftBlob;
      }
    case 4: return ftBoolean;
    case 5: return ftSmallint;
    case 6: return subType == 29 ? ftAutoInc : ftInteger;
    case 7: return subType == 21 ? ftCurrency : ftFloat;
    case 8: return ftBCD;
    case 10: return ftTime;
    case 11: return ftDateTime;
    case 12: return ftWord;
    case 13: return ftInteger;
    case 18: case 19: return ftLargeint;
    case 20: return ftADT;
    case 21: return ftArray;
    case 22: return ftReference;
    case 23: return ftDataSet;
    default: return ftUnknown;
  }
}

void KSDBFieldTypeToEngineType(TFieldType fieldType, uint8_t& dataType, uint8_t& subType) {
  // Cleared first, so the cases below set a subtype only where one is needed to tell types apart,
  // such as 29 for ftAutoInc against 0 for ftInteger, both under code 6.
  subType = 0;
  switch (fieldType) {
    // Wide strings share the code of plain ones, so ftWideString comes back from
    // KSDBEngineTypeToFieldType as ftString.
    case ftString: case ftWideString: dataType = 1; break;
    case ftFixedChar: dataType = 1; subType = 31; break;
    case ftGuid: dataType = 1; subType = 50; break;
    case ftSmallint: dataType = 5; break;
    case ftInteger: dataType = 6; break;
    case ftAutoInc: dataType = 6; subType = 29; break;
    case ftWord: dataType = 12; break;
    case ftBoolean: dataType = 4; break;
    case ftFloat: dataType = 7; break;
    case ftCurrency: dataType = 7; subType = 21; break;
    case ftBCD: dataType = 8; break;
    case ftDate: dataType = 2; break;
    case ftTime: dataType = 10; break;
    case ftDateTime: dataType = 11; break;
    case ftBytes: dataType = 9; break;
    case ftVarBytes: dataType = 15; break;
    // The binary variants collapse into 3 with subtype 0 and read back as ftBlob.
    case ftBlob: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftOraBlob: case ftOraClob:
      dataType = 3; break;
    case ftMemo: case ftFmtMemo: dataType = 3; subType = 22; break;
    case ftGraphic: dataType = 3; subType = 26; break;
    // Code 17 has no case in the opposite map, so a cursor field reads back as ftUnknown.
    case ftCursor: dataType = 17; break;
    case ftLargeint: dataType = 18; break;
    case ftADT: dataType = 20; break;
    case ftArray: dataType = 21; break;
    case ftReference: dataType = 22; break;
    case ftDataSet: dataType = 23; break;
    default: dataType = 0; break;
  }
}

int KSDBDefaultFieldSize(TFieldType fieldType) {
  // The remainder folds values from 128 upwards onto the lower ones: a type value of 130 gets the
  // default size of type 2.
  switch (static_cast<TFieldType>(fieldType % 128)) {
    case ftString: case ftFixedChar: case ftWideString: return 20;
    case ftBytes: case ftVarBytes: return 16;
    case ftBCD: return 4;
    case ftArray: return 10;
    case ftGuid: return 38;
    default: return 0;
  }
}

void KSDBCheckFieldSize(TFieldType fieldType, uint32_t size) {
  const uint16_t s = static_cast<uint16_t>(size);
  bool ok = false;
  switch (fieldType) {
    case ftString: case ftBytes: case ftVarBytes: case ftFixedChar: case ftWideString: case ftGuid:
      // Both ends are allowed: 1 and 512 pass, 0 and 513 raise. TKSDBFieldDef::SetSize never asks
      // about 0, so an unset size does not fail there.
      ok = s >= 1 && s <= 512;
      break;
    case ftBCD: ok = s <= 32; break;
    // Types whose width follows from the type itself accept no size but 0.
    default: ok = s == 0; break;
  }
  if (!ok) DatabaseError(dbconsts::SInvalidFieldSize);
}

namespace {

std::string NameOf(const TDefCollection* c) {
  return c != nullptr && c->DataSet() != nullptr ? c->DataSet()->Name() : std::string();
}

// Raises with the dataset's name where there is one, and with the bare message when the collection
// is null, has no dataset, or its dataset is unnamed. It does not return, so callers go on without
// a check of their own.
[[noreturn]] void RaiseFor(const TDefCollection* c, const std::string& message) {
  const std::string name = NameOf(c);
  if (name.empty()) DatabaseError(message);
  DatabaseError(message, name);
}

std::string Cut(const std::string& s, size_t n) { return s.substr(0, n); }

}  // namespace

// --- TKSDBFieldDef -----------------------------------------------------------------

void TKSDBFieldDef::SetDataType(TFieldType value) {
  FDataType = value;
  // A new type discards the old size, so a caller that wants its own size must set it afterwards.
  // Changing a field of size 50 to ftString leaves it at 20 until SetSize is called.
  FSize = static_cast<uint32_t>(KSDBDefaultFieldSize(value));
  Changed(false);
}

void TKSDBFieldDef::SetSize(uint32_t value) {
  // The size is stored and the change announced before the check, so a refused size stays in place
  // when the exception leaves. KSDBDefinitionToFieldDef relies on this; Insert removes the whole
  // definition instead.
  FSize = value;
  Changed(false);
  // While the type is unknown there is no range to check against, and 0 is accepted for each type
  // as "no size given".
  if (FDataType != ftUnknown && value != 0) KSDBCheckFieldSize(FDataType, value);
}

void TKSDBFieldDef::SetAttributes(TFieldAttributes value) {
  FAttributes = value;
  Changed(false);
}

void TKSDBFieldDef::SetRequired(bool value) {
  // Works on a copy and stores it through SetAttributes, so the other attributes survive and the
  // collection hears of the change.
  TFieldAttributes a = FAttributes;
  if (value)
    a.Include(faRequired);
  else
    a.Exclude(faRequired);
  SetAttributes(a);
}

// The platform's definition of the same field over the same dataset makes
// the field, as the dataset's own definitions do.
TFieldClass TKSDBFieldDef::FieldClass() const {
  auto* defs = dynamic_cast<const TKSDBFieldDefs*>(Collection());
  // Outside a TKSDBFieldDefs collection there is no dataset to ask, so the class is null;
  // CreateField raises an error in the same case.
  if (defs == nullptr) return nullptr;
  TFieldDefs plain(defs->DataSet());
  TFieldDef* d = plain.AddFieldDef();
  AssignTo(*d);
  return d->FieldClass();
}

TField* TKSDBFieldDef::CreateField(TComponent* owner, const std::string& fieldName) const {
  auto* defs = dynamic_cast<const TKSDBFieldDefs*>(Collection());
  if (defs == nullptr) DatabaseError(Format(dbconsts::SFieldUnknownType, Name().c_str()));
  // The temporary list lives only for this call. The field is made from its one definition, which
  // AssignTo fills from this one, and is returned to the caller with the owner given.
  TFieldDefs plain(defs->DataSet());
  TFieldDef* d = plain.AddFieldDef();
  AssignTo(*d);
  return d->CreateField(owner, fieldName);
}

void TKSDBFieldDef::Assign(const TPersistent& source) {
  auto* own = dynamic_cast<const TKSDBFieldDef*>(&source);
  auto* plain = dynamic_cast<const TFieldDef*>(&source);
  if (own == nullptr && plain == nullptr) {
    TNamedItem::Assign(source);
    return;
  }
  // Updates are bracketed so that the setters' separate changes reach the collection as one. Each
  // way out must call EndUpdate, including the rethrow, or the collection would stay locked.
  TCollection* c = Collection();
  if (c != nullptr) c->BeginUpdate();
  try {
    if (own != nullptr) {
      FFieldNo = own->FFieldNo;
      SetName(own->Name());
      SetDataType(own->FDataType);
      // Must follow SetDataType, which has just put the type's default here: copying an ftString
      // of size 50 goes from 20 to 50. Writing the member directly also skips the range check, so
      // a source holding an unusual size can still be copied.
      FSize = own->FSize;
      FAttributes = own->FAttributes;
      DefaultValue = own->DefaultValue;
      MinValue = own->MinValue;
      MaxValue = own->MaxValue;
      Description = own->Description;
      CharCase = own->CharCase;
      Compression = own->Compression;
    } else {
      FFieldNo = plain->FieldNo();
      SetName(plain->Name());
      SetDataType(plain->DataType());
      FSize = static_cast<uint32_t>(plain->Size());
      FAttributes = plain->Attributes();
    }
  } catch (...) {
    if (c != nullptr) c->EndUpdate();
    throw;
  }
  if (c != nullptr) c->EndUpdate();
}

void TKSDBFieldDef::AssignTo(TPersistent& dest) const {
  auto* d = dynamic_cast<TFieldDef*>(&dest);
  if (d == nullptr) {
    TNamedItem::AssignTo(dest);
    return;
  }
  // It is the destination's collection that is held, since this object does not change.
  TCollection* c = d->Collection();
  if (c != nullptr) c->BeginUpdate();
  try {
    d->SetFieldNo(FFieldNo);
    d->SetName(Name());
    d->SetDataType(FDataType);
    d->SetSize(static_cast<int>(FSize));
    // This class keeps no precision, so the platform definition gets 0. Default, minimum, maximum,
    // description, case and compression are not passed on either.
    d->SetPrecision(0);
    d->SetAttributes(FAttributes);
    d->InternalCalcField = false;
  } catch (...) {
    if (c != nullptr) c->EndUpdate();
    throw;
  }
  if (c != nullptr) c->EndUpdate();
}

// --- TKSDBFieldDefs ----------------------------------------------------------------

std::string TKSDBFieldDefs::DataSetName() const { return NameOf(this); }

TKSDBFieldDef* TKSDBFieldDefs::Add(const std::string& name, TFieldType dataType, uint32_t size, bool required,
                                   const std::string& defaultValue, const std::string& minValue,
                                   const std::string& maxValue, const std::string& description,
                                   TFieldCharCase charCase, uint8_t compression) {
  // Inserting at Count() appends. This form passes 0 as the field number; the next overload takes
  // it from the caller.
  return Insert(Count(), 0, name, dataType, size, required, defaultValue, minValue, maxValue, description,
                charCase, compression);
}

TKSDBFieldDef* TKSDBFieldDefs::Add(int32_t fieldNo, const std::string& name, TFieldType dataType, uint32_t size,
                                   bool required, const std::string& defaultValue, const std::string& minValue,
                                   const std::string& maxValue, const std::string& description,
                                   TFieldCharCase charCase, uint8_t compression) {
  return Insert(Count(), fieldNo, name, dataType, size, required, defaultValue, minValue, maxValue, description,
                charCase, compression);
}

TKSDBFieldDef* TKSDBFieldDefs::Insert(int insertPos, const std::string& name, TFieldType dataType, uint32_t size,
                                      bool required, const std::string& defaultValue, const std::string& minValue,
                                      const std::string& maxValue, const std::string& description,
                                      TFieldCharCase charCase, uint8_t compression) {
  return Insert(insertPos, 0, name, dataType, size, required, defaultValue, minValue, maxValue, description,
                charCase, compression);
}

void TKSDBFieldDefs::Update() {
  if (DataSet() == nullptr) return;
  ks::TFieldDefs& own = DataSet()->FieldDefs();
  // The dataset's own list does the work. This list's flag is handed over first, so that Update
  // starts from the state seen here, and the resulting flag is read back afterwards.
  own.SetUpdated(Updated());
  own.Update();
  SetUpdated(own.Updated());
}

TKSDBFieldDef* TKSDBFieldDefs::Insert(int insertPos, int32_t fieldNo, const std::string& name,
                                      TFieldType dataType, uint32_t size, bool required,
                                      const std::string& defaultValue, const std::string& minValue,
                                      const std::string& maxValue, const std::string& description,
                                      TFieldCharCase charCase, uint8_t compression) {
  // Tested before anything is inserted, so a missing name leaves the list untouched.
  if (name.empty()) RaiseFor(this, dbconsts::SFieldNameMissing);
  BeginUpdate();
  auto* def = static_cast<TKSDBFieldDef*>(TCollection::Insert(insertPos));
  try {
    def->SetFieldNo(fieldNo);
    def->SetName(name);
    // Type before size: the other way round the type's default would overwrite the caller's size,
    // and the size would be checked against the previous type.
    def->SetDataType(dataType);
    def->SetSize(size);
    def->SetRequired(required);
    def->DefaultValue = defaultValue;
    def->MinValue = minValue;
    def->MaxValue = maxValue;
    def->Description = description;
    def->CharCase = charCase;
    def->Compression = compression;
  } catch (...) {
    // A setter may refuse its value, for example size 600 for a string. The half-filled item is
    // then deleted while updates are still held, and the caller gets the original exception.
    Delete(def->Index());
    EndUpdate();
    throw;
  }
  EndUpdate();
  return def;
}

// Raises when the name is missing, so the result is never null; use IndexOf to test for a name.
TKSDBFieldDef* TKSDBFieldDefs::Find(const std::string& name) const {
  int i = IndexOf(name);
  if (i < 0) RaiseFor(this, Format(dbconsts::SFieldNotFound, name.c_str()));
  return Items(i);
}

// --- TKSDBIndexDef -----------------------------------------------------------------

std::string TKSDBIndexDef::Fields() const {
  // An expression index has no field list, so callers get an empty string and not the expression
  // text.
  return Options().Contains(ixExpression) ? std::string() : FieldExpression();
}

void TKSDBIndexDef::SetFields(const std::string& value) {
  // Equal text is no reason to stop while ixExpression is set: the same string must still turn
  // from an expression into a field list.
  if (value == FieldExpression() && !Options().Contains(ixExpression)) return;
  TIndexDef::Options.Exclude(ixExpression);
  TIndexDef::Fields = value;
  Changed(false);
}

void TKSDBIndexDef::SetDescFields(const std::string& value) {
  if (value == DescFields()) return;
  // Naming descending fields implies the option. Emptying the list does not take the option away;
  // SetOptions does that.
  if (!value.empty()) TIndexDef::Options.Include(ixDescending);
  TIndexDef::DescFields = value;
  Changed(false);
}

void TKSDBIndexDef::SetOptions(TIndexOptions value) {
  if (value == Options()) return;
  TIndexDef::Options = value;
  // A descending index with no fields singled out descends on its whole key: fields "Name;City"
  // give DescFields "Name;City". The fields must therefore be set before the options.
  if (value.Contains(ixDescending) && DescFields().empty()) TIndexDef::DescFields = Fields();
  Changed(false);
}

std::string TKSDBIndexDef::DisplayName() const {
  // Only a primary index without a name gets the placeholder; a named one shows its name.
  if (Name().empty() && Options().Contains(ixPrimary)) return "<Primary>";
  return Name();
}

void TKSDBIndexDef::Assign(const TPersistent& source) {
  auto* own = dynamic_cast<const TKSDBIndexDef*>(&source);
  auto* plain = dynamic_cast<const TIndexDef*>(&source);
  if (own == nullptr && plain == nullptr) {
    TIndexDef::Assign(source);
    return;
  }
  TCollection* c = Collection();
  if (c != nullptr) c->BeginUpdate();
  try {
    // A TKSDBIndexDef is also a TIndexDef, so both casts succeed for it. The own type must be
    // tested first, or its compression and statistics settings would be lost.
    if (own != nullptr) {
      SetName(own->Name());
      SetFields(own->Fields());
      SetDescFields(own->DescFields());
      // Options come last because SetOptions replaces the whole set, including an ixDescending
      // that SetDescFields has just added, and may need the fields to fill in DescFields.
      SetOptions(own->Options());
      Compression = own->Compression;
      NoKeyStatistics = own->NoKeyStatistics;
    } else {
      SetName(plain->Name());
      SetFields(plain->TIndexDef::Fields);
      SetDescFields(plain->TIndexDef::DescFields);
      SetOptions(plain->TIndexDef::Options);
      // The platform's definition has neither setting, so both are reset and nothing is left over
      // from this item's earlier use.
      Compression = icNone;
      NoKeyStatistics = false;
    }
  } catch (...) {
    if (c != nullptr) c->EndUpdate();
    throw;
  }
  if (c != nullptr) c->EndUpdate();
}

void TKSDBIndexDef::AssignTo(TPersistent& dest) const {
  auto* d = dynamic_cast<TIndexDef*>(&dest);
  if (d == nullptr) {
    TIndexDef::AssignTo(dest);
    return;
  }
  TCollection* c = d->Collection();
  if (c != nullptr) c->BeginUpdate();
  try {
    d->SetName(Name());
    // Plain member writes, so none of this class's setter rules apply: the values arrive as they
    // stand here. Compression and NoKeyStatistics stay behind.
    d->Fields = Fields();
    d->DescFields = DescFields();
    d->Options = Options();
  } catch (...) {
    if (c != nullptr) c->EndUpdate();
    throw;
  }
  if (c != nullptr) c->EndUpdate();
}

// --- TKSDBIndexDefs ----------------------------------------------------------------

TKSDBIndexDef* TKSDBIndexDefs::Add(const std::string& name, const std::string& fields, TIndexOptions options,
                                   const std::string& descFields, TIndexCompression compression,
                                   bool noKeyStatistics) {
  // The name is looked up before the new item exists, so a duplicate adds nothing to the list.
  if (IndexOf(name) >= 0) RaiseFor(this, Format("Duplicate index name '%s'", name.c_str()));
  auto* def = AddIndexDef();
  def->SetName(name);
  def->SetFields(fields);
  def->SetDescFields(descFields);
  TIndexOptions wanted = options;
  // SetOptions replaces the set, so the flag SetDescFields added has to be carried over. With
  // fields "Day;No", descFields "Day" and no options, wanted becomes ixDescending; without this
  // line the flag would be dropped while DescFields still said "Day".
  if (def->Options().Contains(ixDescending)) wanted.Include(ixDescending);
  def->SetOptions(wanted);
  def->Compression = compression;
  def->NoKeyStatistics = noKeyStatistics;
  return def;
}

// --- Engine records ----------------------------------------------------------------

void KSDBFieldDefToDefinition(TKSDBFieldDefinition& definition, const std::string& name, TFieldType dataType,
                              uint32_t size, bool required, const std::string& defaultValue,
                              const std::string& minValue, const std::string& maxValue,
                              const std::string& description, TFieldCharCase charCase, uint8_t compression,
                              int32_t fieldNo) {
  // Starts from an empty record, so lengths, decimals and flags not set below do not keep values
  // from an earlier use.
  definition = TKSDBFieldDefinition{};
  definition.FieldName = Cut(name, TKSDBFieldDefinition::kFieldNameLength);
  definition.FieldNum = static_cast<uint16_t>(fieldNo);
  KSDBFieldTypeToEngineType(dataType, definition.DataType, definition.SubType);
  // The size goes to Length for strings and bytes and to Decimals for BCD. A GUID is always
  // written as 38, whatever size was given; for other types the size is not stored.
  switch (dataType) {
    case ftString: case ftBytes: case ftVarBytes: case ftFixedChar: case ftWideString:
      definition.Length = static_cast<uint16_t>(size);
      break;
    case ftBCD: definition.Decimals = static_cast<uint8_t>(size); break;
    case ftGuid: definition.Length = 38; break;
    default: break;
  }
  definition.Required = required;
  definition.Default = Cut(defaultValue, TKSDBFieldDefinition::kTextLength);
  definition.Minimum = Cut(minValue, TKSDBFieldDefinition::kTextLength);
  definition.Maximum = Cut(maxValue, TKSDBFieldDefinition::kTextLength);
  definition.Description = Cut(description, TKSDBFieldDefinition::kTextLength);
  definition.CharCase = static_cast<uint8_t>(charCase);
  definition.Compression = compression;
}

void KSDBFieldDefToDefinition(TKSDBFieldDefinition& definition, const TKSDBFieldDef& d) {
  KSDBFieldDefToDefinition(definition, d.Name(), d.DataType(), d.Size(), d.Required(), d.DefaultValue, d.MinValue,
                           d.MaxValue, d.Description, d.CharCase, d.Compression, d.FieldNo());
}

void KSDBDefinitionToFieldDef(const TKSDBFieldDefinition& definition, TKSDBFieldDef& dest) {
  dest.SetFieldNo(definition.FieldNum);
  dest.SetName(definition.FieldName);
  dest.SetDataType(KSDBEngineTypeToFieldType(definition.DataType, definition.SubType));
  uint32_t size = 0;
  // The counterpart of the switch in KSDBFieldDefToDefinition: codes 1, 9 and 15 keep their size
  // in Length and 8 in Decimals, and the rest get 0.
  if (definition.DataType == 1 || definition.DataType == 9 || definition.DataType == 15) size = definition.Length;
  if (definition.DataType == 8) size = definition.Decimals;
  // The record's own size is taken as it stands: a stored table is never
  // refused here.
  dest.SetAttributes(TFieldAttributes{});
  // The attribute set has just been emptied, so faRequired is the only attribute that can come out
  // of a record.
  dest.SetRequired(definition.Required);
  dest.DefaultValue = definition.Default;
  dest.MinValue = definition.Minimum;
  dest.MaxValue = definition.Maximum;
  dest.Description = definition.Description;
  dest.CharCase = static_cast<TFieldCharCase>(definition.CharCase);
  dest.Compression = definition.Compression;
  // With a stored string length of 600, SetSize stores 600 and then raises; the error is dropped
  // and the definition keeps 600. Other kinds of exception still pass through.
  try {
    dest.SetSize(size);
  } catch (const EDatabaseError&) {
    // SetSize keeps the size it refuses.
  }
}

namespace {

uint16_t KeyFieldNumber(const std::string& name, const TKSDBFieldDefs& fieldDefs) {
  // The two reserved names are matched first, ignoring case, so they win over a field of the same
  // name in the list.
  if (SameText(name, KSDB_RECORDID_FIELDNAME)) return KSDB_RECORDID_FIELDNUM;
  if (SameText(name, KSDB_RECORDHASH_FIELDNAME)) return KSDB_RECORDHASH_FIELDNUM;
  const int i = fieldDefs.IndexOf(name);
  if (i < 0) DatabaseError(Format(dbconsts::SFieldNotFound, name.c_str()));
  // Key numbers are one-based positions in the list, not the definitions' FieldNo, so reordering
  // the fields changes what a stored number means.
  return static_cast<uint16_t>(i + 1);
}

std::string KeyFieldName(uint16_t number, const TKSDBFieldDefs& fieldDefs) {
  if (number == KSDB_RECORDID_FIELDNUM) return KSDB_RECORDID_FIELDNAME;
  if (number == KSDB_RECORDHASH_FIELDNUM) return KSDB_RECORDHASH_FIELDNAME;
  // Valid numbers run from 1 to Count(). Others give an empty name, which AppendName skips, so
  // reading an index record does not fail on them.
  if (number == 0 || number > fieldDefs.Count()) return std::string();
  return fieldDefs.Items(number - 1)->Name();
}

void AppendName(std::string& list, const std::string& name) {
  if (name.empty()) return;
  if (!list.empty()) list += ';';
  list += name;
}

}  // namespace

void KSDBIndexDefToDefinition(TKSDBIndexDefinition& definition, const std::string& name, const std::string& fields,
                              TIndexOptions options, const std::string& descFields, TIndexCompression compression,
                              bool noKeyStatistics, const TKSDBFieldDefs& fieldDefs) {
  definition = TKSDBIndexDefinition{};
  definition.IndexName = Cut(name, TKSDBIndexDefinition::kIndexNameLength);
  // The record has no mark for a primary index; KSDBDefinitionToIndexDef is told by its
  // isSecondary argument.
  definition.KeyDescending = options.Contains(ixDescending);
  definition.KeyCaseInsensitive = options.Contains(ixCaseInsensitive);
  definition.KeyUnique = options.Contains(ixUnique);
  size_t pos = 0;
  // ExtractFieldName moves pos past the name it returns. The count limit keeps the writes below
  // within KSDB_MAX_KEY_FIELDS; an unknown name raises from KeyFieldNumber.
  while (pos < fields.size() && definition.KeyFieldCount < KSDB_MAX_KEY_FIELDS) {
    const std::string field = ExtractFieldName(fields, pos);
    if (field.empty()) continue;
    definition.KeyFields[definition.KeyFieldCount++] = KeyFieldNumber(field, fieldDefs);
  }
  pos = 0;
  while (pos < descFields.size()) {
    const std::string field = ExtractFieldName(descFields, pos);
    if (field.empty()) continue;
    const uint16_t number = KeyFieldNumber(field, fieldDefs);
    // Descending fields are matched by number, not by place in their list. If Name is field 1 and
    // City is field 2, fields "Name;City" with descFields "City" give KeyFields 1, 2 and mark only
    // the second. A known field outside the key marks nothing.
    for (int k = 0; k < definition.KeyFieldCount; ++k)
      if (definition.KeyFields[static_cast<size_t>(k)] == number) definition.KeyDescendingFields[static_cast<size_t>(k)] = true;
  }
  definition.KeyCompressionType = compression;
  definition.NoKeyStatistics = noKeyStatistics;
}

void KSDBIndexDefToDefinition(TKSDBIndexDefinition& definition, const TKSDBIndexDef& d,
                              const TKSDBFieldDefs& fieldDefs) {
  KSDBIndexDefToDefinition(definition, d.Name(), d.Fields(), d.Options(), d.DescFields(), d.Compression,
                           d.NoKeyStatistics, fieldDefs);
}

void KSDBDefinitionToIndexDef(const TKSDBIndexDefinition& definition, bool isSecondary,
                              const TKSDBFieldDefs& fieldDefs, TKSDBIndexDef& dest) {
  TIndexOptions options;
  if (!isSecondary) options.Include(ixPrimary);
  if (definition.KeyDescending) options.Include(ixDescending);
  if (definition.KeyCaseInsensitive) options.Include(ixCaseInsensitive);
  if (definition.KeyUnique) options.Include(ixUnique);
  std::string fields, descFields;
  // The second limit caps the loop even if the record's own count is larger.
  for (int k = 0; k < definition.KeyFieldCount && k < KSDB_MAX_KEY_FIELDS; ++k) {
    const std::string name = KeyFieldName(definition.KeyFields[static_cast<size_t>(k)], fieldDefs);
    AppendName(fields, name);
    // Reverses the marks into a list: key fields 2, 1 over the definitions A, B, with the first
    // marked, give fields "B;A" and descFields "B".
    if (definition.KeyDescendingFields[static_cast<size_t>(k)]) AppendName(descFields, name);
  }
  dest.SetName(definition.IndexName);
  // Same order as in Assign. If KeyDescending is set but no single field is marked, SetOptions
  // finds DescFields empty and fills in the whole key.
  dest.SetFields(fields);
  dest.SetDescFields(descFields);
  dest.SetOptions(options);
  dest.Compression = static_cast<TIndexCompression>(definition.KeyCompressionType);
  dest.NoKeyStatistics = definition.NoKeyStatistics;
}

}  // namespace ksdb
