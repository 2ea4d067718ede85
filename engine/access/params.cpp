// Query parameters: values, the statement scanner and the packed form.
#include "engine/access/params.h"

#include <cmath>
#include <cstring>

#include "engine/access/dataset.h"
#include "engine/access/fielddefs.h"
#include "engine/storage/ksdbcn/types.h"
#include "platform/data/dbconsts.h"
#include "platform/data/fielddefs.h"
#include "platform/data/fields.h"
#include "platform/data/params.h"
#include "platform/runtime/classes.h"
#include "platform/runtime/currency.h"
#include "platform/runtime/stringlist.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

using namespace ks;

namespace {

// ftMemo counts as a blob type here and as a text type in IsTextType, so code that uses both tests
// must ask for blobs first or exclude ftMemo by name, as BuildParamDefinitions does.
bool IsBlobType(TFieldType t) {
  switch (t) {
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary:
      return true;
    default:
      return false;
  }
}

bool IsTextType(TFieldType t) {
  return t == ftString || t == ftMemo || t == ftFixedChar || t == ftWideString || t == ftGuid;
}

// The default branch relies on the order of the enumeration: every type declared after ftGuid
// counts as unsupported. BuildParamDefinitions compares with ftGuid as well, to choose between its
// two error messages.
bool IsUnsupportedType(TFieldType t) {
  switch (t) {
    case ftCursor: case ftADT: case ftArray: case ftReference: case ftDataSet: case ftOraBlob: case ftOraClob:
      return true;
    default:
      return t > ftGuid;
  }
}

// The value's bytes as a byte array variant holds them.
std::string ArrayBytes(const Variant& v) {
  // Each array element is narrowed to one byte. A variant that is not an array gives an empty
  // string, not an error.
  std::string bytes;
  if (!v.IsArray()) return bytes;
  for (int i = 0; i < v.ArrayCount(); ++i) bytes.push_back(static_cast<char>(v[i].AsInteger()));
  return bytes;
}

template <class T>
void Put(uint8_t* p, T v) {
  // Values follow one-byte null flags in the record buffer, so their addresses are often
  // unaligned. Copying bytes with memcpy works at any address, where a cast pointer would not.
  std::memcpy(p, &v, sizeof v);
}
template <class T>
T Get(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

int32_t DayNumber(TDateTime dt) { return DateTimeToTimeStamp(dt).Date; }
int32_t TimeOfDay(TDateTime dt) { return DateTimeToTimeStamp(dt).Time; }

// How one parameter goes to the engine.
struct TPackedForm {
  // For a blob, DataSize is the 8 bytes of its reference in the record buffer, not the length of
  // its contents.
  uint8_t DataType = 0;
  uint8_t SubType = 0;
  size_t DataSize = 0;
  bool Blob = false;
};

// Bytes 128 to 254 are accepted, so a name with non-ASCII letters is read whole. A blank, colon,
// comma or bracket ends a name; such names need the quoted or bracketed marker form.
bool NameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 254) ||
         (c >= '0' && c <= '9') || c == '!' || c == '$' || c == '@';
}

}  // namespace

TFieldType KSDBParamTypeByName(const std::string& TypeName) {
  static const struct {
    const char* Name;
    TFieldType Type;
  } kTypes[] = {{"SMALLINT", ftSmallint},   {"WORD", ftWord},          {"INTEGER", ftInteger},
                {"INT", ftInteger},         {"LARGEINT", ftLargeint},  {"AUTOINC", ftAutoInc},
                {"DECIMAL", ftBCD},         {"NUMERIC", ftBCD},        {"FLOAT", ftFloat},
                {"MONEY", ftCurrency},      {"CHARACTER", ftFixedChar}, {"CHAR", ftFixedChar},
                {"VARCHAR", ftString},      {"WIDECHAR", ftWideString}, {"GUID", ftGuid},
                {"BYTES", ftBytes},         {"BINARY", ftBytes},       {"VARBYTES", ftVarBytes},
                {"VARBINARY", ftVarBytes},  {"DATE", ftDate},          {"TIME", ftTime},
                {"TIMESTAMP", ftDateTime},  {"BOOLEAN", ftBoolean},    {"BOOL", ftBoolean},
                {"BIT", ftBoolean},         {"LONGVARBINARY", ftBlob}, {"BLOB", ftBlob},
                {"LONGVARCHAR", ftMemo},    {"MEMO", ftMemo},          {"GRAPHIC", ftGraphic}};
  // The comparison ignores case, so "varchar" finds VARCHAR. An unmatched name leaves the
  // parameter untyped, and SetValue may then take the type from the first value.
  for (const auto& t : kTypes)
    if (SameText(TypeName, t.Name)) return t.Type;
  return ftUnknown;
}

// ---------------------------------------------------------------------------
// TKSDBParam

TKSDBParam* TKSDBParam::Ref() const {
  // The answer is cached until ClearReferences resets it. With items "a", "b" and "A", the third
  // resolves to the first, since names compare without case. An item that has no name, is in no
  // TKSDBParams or is the first of its name refers to itself; the search stops at the item, so it
  // never refers to a later one.
  if (FParamRef == nullptr) {
    FParamRef = const_cast<TKSDBParam*>(this);
    auto* params = dynamic_cast<TKSDBParams*>(Collection());
    if (params != nullptr && !FName.empty()) {
      for (int i = 0; i < params->Count(); ++i) {
        TKSDBParam* p = params->Item(i);
        if (p == this) break;
        if (SameText(p->FName, FName)) {
          FParamRef = p;
          break;
        }
      }
    }
  }
  return FParamRef;
}

std::string TKSDBParam::OwnerName() const {
  auto* params = dynamic_cast<TKSDBParams*>(Collection());
  auto* owner = params != nullptr ? dynamic_cast<TComponent*>(params->GetOwner()) : nullptr;
  return owner != nullptr ? owner->Name() : std::string();
}

void TKSDBParam::SetName(const std::string& Value) {
  if (Value == FName) return;
  // A rename can change which item is the first of its name, for this item and for others, so the
  // cached references of the whole list are dropped. The item's own stored type and value stay
  // where they are.
  FName = Value;
  if (auto* params = dynamic_cast<TKSDBParams*>(Collection())) params->ClearReferences();
}

void TKSDBParam::SetDataType(TFieldType Value) {
  TKSDBParam* p = Ref();
  // Type and value belong to the first item of the name, so this clears the value for all items
  // that share it. FBound is not touched.
  p->FDataType = Value;
  p->FData = Variant();
  p->FNull = true;
}

void TKSDBParam::SetValue(const Variant& Value) {
  TKSDBParam* p = Ref();
  if (p != this) {
    // The call is passed on whole, so FBound changes on the first item of the name and not on this
    // one.
    p->SetValue(Value);
    return;
  }
  // The two flags follow different tests: IsEmpty decides whether the parameter counts as bound,
  // IsClear whether it is null.
  FBound = !Value.IsEmpty();
  FNull = Value.IsClear();
  // Only an untyped parameter takes a type from the value; a typed one keeps its own, and the
  // getters convert on reading. A Currency value gives ftBCD, not ftCurrency. A kind of value not
  // listed leaves ftUnknown, for which GetDataSize and GetData raise an error.
  if (FDataType == ftUnknown) {
    switch (Value.VarType()) {
      case varSmallint: FDataType = ftSmallint; break;
      case varInteger: case varLongWord: FDataType = ftInteger; break;
      case varDouble: FDataType = ftFloat; break;
      case varCurrency: FDataType = ftBCD; break;
      case varDate: FDataType = ftDateTime; break;
      case varString: FDataType = ftString; break;
      case varBoolean: FDataType = ftBoolean; break;
      case varWord: FDataType = ftWord; break;
      case varInt64: FDataType = ftLargeint; break;
      default: break;
    }
  }
  FData = Value;
}

void TKSDBParam::SetTyped(TFieldType Type, Variant Value) {
  TKSDBParam* p = Ref();
  // The type must be in place before SetValue runs, or an untyped parameter would take it from the
  // variant: SetAsWord passes an int32_t, which would give ftInteger, and SetAsMemo a string,
  // which would give ftString.
  p->FDataType = Type;
  p->SetValue(Value);
}

bool TKSDBParam::IsNull() const {
  const TKSDBParam* p = Ref();
  return p->FNull || p->FData.IsClear();
}

void TKSDBParam::Clear() {
  TKSDBParam* p = Ref();
  // The type and FBound are kept, so a cleared parameter can still be packed as a typed null.
  p->FNull = true;
  p->FData = Variant();
}

// IsNull and Value both go through Ref, so these getters give the same result on every item of a
// repeated name.
int32_t TKSDBParam::AsInteger() const { return IsNull() ? 0 : Value().AsInteger(); }
int64_t TKSDBParam::AsLargeInt() const { return IsNull() ? 0 : Value().AsInt64(); }
bool TKSDBParam::AsBoolean() const { return IsNull() ? false : Value().AsBoolean(); }
double TKSDBParam::AsFloat() const { return IsNull() ? 0 : Value().AsDouble(); }
Currency TKSDBParam::AsCurrency() const { return IsNull() ? Currency() : Value().AsCurrency(); }
TDateTime TKSDBParam::AsDateTime() const { return IsNull() ? 0 : Value().AsDateTime(); }
std::string TKSDBParam::AsMemo() const { return IsNull() ? std::string() : Value().AsString(); }
std::string TKSDBParam::AsBlob() const { return AsMemo(); }

std::string TKSDBParam::AsString() const {
  if (IsNull()) return std::string();
  if (DataType() == ftBoolean) return Value().AsBoolean() ? "True" : "False";
  return Value().AsString();
}

void TKSDBParam::Assign(const TPersistent& Source) {
  if (auto* p = dynamic_cast<const TKSDBParam*>(&Source)) {
    // The target is resolved under the item's old name, before SetName at the end. A new, unnamed
    // item therefore receives the value itself, even if its coming name already exists in the
    // list; from the renaming on it reads through the first item of that name.
    TKSDBParam* target = Ref();
    target->FDataType = p->DataType();
    if (p->IsNull()) {
      Clear();
    } else {
      // The fields are written directly, not through SetValue, so that FBound can be copied from
      // the source and no type is inferred from the value.
      target->FData = p->Value();
      target->FNull = false;
    }
    FBound = p->FBound;
    SetName(p->FName);
    return;
  }
  if (auto* p = dynamic_cast<const ks::TParam*>(&Source)) {
    TKSDBParam* target = Ref();
    target->FDataType = p->DataType();
    if (p->IsNull()) {
      Clear();
    } else {
      target->FData = p->Value().IsArray() ? Variant(ArrayBytes(p->Value())) : p->Value();
      target->FNull = false;
    }
    FBound = p->Bound;
    SetName(p->Name());
    return;
  }
  if (auto* f = dynamic_cast<const TField*>(&Source)) {
    AssignField(f);
    return;
  }
  if (auto* s = dynamic_cast<const TStrings*>(&Source)) {
    SetAsMemo(s->Text());
    return;
  }
  // A table or a query gives its table image, an object that writes itself
  // to a stream its bytes.
  if (auto* d = dynamic_cast<const TKSDBDataSet*>(&Source)) {
    // Writing leaves the stream at its end; LoadFromStream goes back to the start itself, so
    // nothing is needed between the two calls.
    TMemoryStream stream;
    const_cast<TKSDBDataSet*>(d)->SaveToStream(stream);
    LoadFromStream(stream, ftBlob);
    return;
  }
  // This test comes after the one for a dataset, so an object that is both is stored as ftBlob,
  // not ftGraphic.
  if (auto* p = dynamic_cast<const IStreamPersist*>(&Source)) {
    TMemoryStream stream;
    const_cast<IStreamPersist*>(p)->SaveToStream(stream);
    LoadFromStream(stream, ftGraphic);
    return;
  }
  TCollectionItem::Assign(Source);
}

void TKSDBParam::AssignTo(TPersistent& Dest) const {
  if (auto* f = dynamic_cast<TField*>(&Dest)) {
    f->SetValue(IsNull() ? Variant::Null() : Value());
    return;
  }
  if (auto* p = dynamic_cast<ks::TParam*>(&Dest)) {
    TCollection* c = p->Collection();
    // The type, value, flag and name are set as one update of the target's collection. EndUpdate
    // has to run on the error path too, or the collection would stay in its updating state.
    if (c != nullptr) c->BeginUpdate();
    try {
      p->SetDataType(DataType());
      if (IsNull()) {
        p->Clear();
      } else {
        p->SetValue(Value());
      }
      // Set after the value, so that the source's flag wins over whatever setting the value leaves
      // there.
      p->Bound = FBound;
      p->SetName(FName);
    } catch (...) {
      if (c != nullptr) c->EndUpdate();
      throw;
    }
    if (c != nullptr) c->EndUpdate();
    return;
  }
  if (auto* d = dynamic_cast<TKSDBDataSet*>(&Dest)) {
    TMemoryStream stream;
    SaveToStream(stream);
    d->LoadFromStream(stream);
    return;
  }
  TCollectionItem::AssignTo(Dest);
}

void TKSDBParam::AssignFieldValue(const TField* Field, const Variant& Value) {
  if (Field == nullptr) return;
  TFieldType type = Field->DataType();
  if (auto* s = dynamic_cast<const TStringField*>(Field); s != nullptr && s->FixedChar) type = ftFixedChar;
  // Only the declared type changes here. A text of more than 512 bytes is still sent as a memo
  // blob, because BuildParamDefinitions goes by the length of the value.
  if (type == ftMemo && Field->Size() > static_cast<int>(KSDB_MAX_STRING_PARAM)) type = ftString;
  TKSDBParam* p = Ref();
  // With the type stored first, SetValue keeps it and doesn't infer one from the variant.
  p->FDataType = type;
  if (Value.IsClear()) {
    Clear();
  } else {
    p->SetValue(Value);
  }
  // Set for a null value as well, so a null field still gives a bound parameter.
  FBound = true;
}

void TKSDBParam::AssignField(const TField* Field) {
  if (Field == nullptr) return;
  // The value is stored before the renaming, as in Assign, so it goes to the item that the old
  // name refers to.
  AssignFieldValue(Field, Field->Value());
  SetName(Field->FieldName());
}

void TKSDBParam::CheckDataType() const {
  // The type tested is the shared one of the name, while the message gives this item's own
  // spelling of the name.
  const TFieldType t = DataType();
  if (t == ftUnknown) DatabaseError(Format(SUnknownParamType, FName.c_str()), OwnerName());
  if (IsUnsupportedType(t)) DatabaseError(Format(SUnsupportedParamType, FName.c_str()), OwnerName());
}

// This is the room GetData needs, and callers allocate by it, so a change to a type's layout has
// to be made in both. Text counts its terminating zero: "abc" takes 4 bytes and a null string 1.
size_t TKSDBParam::GetDataSize() const {
  CheckDataType();
  switch (DataType()) {
    case ftSmallint: case ftWord: case ftBoolean: return 2;
    case ftInteger: case ftAutoInc: case ftDate: case ftTime: return 4;
    case ftFloat: case ftCurrency: case ftDateTime: case ftLargeint: return 8;
    case ftBCD: return sizeof(TBcd);
    case ftBytes: case ftVarBytes: return IsNull() ? 0 : ArrayBytes(Value()).size();
    case ftBlob: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary:
      return AsBlob().size();
    default:
      return AsString().size() + 1;
  }
}

void TKSDBParam::GetData(uint8_t* Buffer) const {
  // The buffer's size is not passed in, so the caller must provide at least GetDataSize bytes. A
  // null number, date or Boolean is written as the value its getter gives for null; the null state
  // itself is not recorded here.
  CheckDataType();
  switch (DataType()) {
    // The cast keeps the low 16 bits: 70000 is stored as 4464.
    case ftSmallint: Put<int16_t>(Buffer, static_cast<int16_t>(AsInteger())); break;
    case ftWord: Put<uint16_t>(Buffer, static_cast<uint16_t>(AsInteger())); break;
    case ftBoolean: Put<uint16_t>(Buffer, AsBoolean() ? 1 : 0); break;
    case ftInteger: case ftAutoInc: Put<int32_t>(Buffer, AsInteger()); break;
    case ftFloat: Put<double>(Buffer, AsFloat()); break;
    case ftCurrency: Put<double>(Buffer, AsCurrency().ToDouble()); break;
    case ftLargeint: Put<int64_t>(Buffer, AsLargeInt()); break;
    case ftBCD: {
      TBcd bcd{};
      // The four decimals match the DataDecimals of 4 that BuildParamDefinitions puts in the
      // definition of a BCD parameter.
      CurrToBCD(AsCurrency(), bcd, 32, 4);
      std::memcpy(Buffer, &bcd, sizeof bcd);
      break;
    }
    // A date keeps only the day and a time only the part within the day; whatever else the value
    // holds is dropped.
    case ftDate: Put<int32_t>(Buffer, DayNumber(AsDateTime())); break;
    case ftTime: Put<int32_t>(Buffer, TimeOfDay(AsDateTime())); break;
    case ftDateTime: Put<double>(Buffer, TimeStampToMSecs(DateTimeToTimeStamp(AsDateTime()))); break;
    case ftBytes: case ftVarBytes: {
      const std::string bytes = IsNull() ? std::string() : ArrayBytes(Value());
      std::memcpy(Buffer, bytes.data(), bytes.size());
      break;
    }
    default:
      // Blob bytes are copied without a terminator, so their length must travel separately. Text
      // is copied with its terminating zero, by which the reader finds its end.
      if (IsBlobType(DataType())) {
        const std::string bytes = AsBlob();
        std::memcpy(Buffer, bytes.data(), bytes.size());
      } else {
        const std::string text = AsString();
        std::memcpy(Buffer, text.c_str(), text.size() + 1);
      }
      break;
  }
}

void TKSDBParam::SetData(const uint8_t* Buffer) {
  CheckDataType();
  // The current type decides how the buffer is read, so it must be set before the call. The
  // setters then store the type together with the value.
  switch (DataType()) {
    case ftSmallint: SetAsSmallInt(Get<int16_t>(Buffer)); break;
    case ftWord: SetAsWord(Get<uint16_t>(Buffer)); break;
    case ftBoolean: SetAsBoolean(Get<uint16_t>(Buffer) != 0); break;
    case ftInteger: case ftAutoInc: SetAsInteger(Get<int32_t>(Buffer)); break;
    case ftLargeint: SetAsLargeInt(Get<int64_t>(Buffer)); break;
    case ftFloat: SetAsFloat(Get<double>(Buffer)); break;
    // Rounding to four decimals removes the noise of the binary fraction: 12.34999999 becomes
    // 123499.9999, rounds to 123500 and gives 12.35.
    case ftCurrency: SetAsCurrency(Currency::FromDouble(std::round(Get<double>(Buffer) * 10000) / 10000)); break;
    case ftBCD: {
      TBcd bcd;
      std::memcpy(&bcd, Buffer, sizeof bcd);
      Currency c;
      // A BCD value that can't be converted to Currency is taken as zero; no error is raised.
      if (!BCDToCurr(bcd, c)) c = Currency();
      SetAsBCD(c);
      break;
    }
    case ftDate: SetAsDate(TimeStampToDateTime({0, Get<int32_t>(Buffer)})); break;
    // The timestamp takes the time first, then the day. DateDelta is the day number of TDateTime's
    // day zero, so the result is a pure time of day.
    case ftTime: SetAsTime(TimeStampToDateTime({Get<int32_t>(Buffer), DateDelta})); break;
    case ftDateTime:
      SetAsDateTime(TimeStampToDateTime(MSecsToTimeStamp(std::round(Get<double>(Buffer)))));
      break;
    case ftBytes: case ftVarBytes: break;
    case ftMemo: SetAsMemo(reinterpret_cast<const char*>(Buffer)); break;
    default:
      if (IsBlobType(DataType())) {
        const char* text = reinterpret_cast<const char*>(Buffer);
        // No length comes with the buffer, so the bytes are read up to the first zero. Where the
        // length is known, as in LoadFromParamDefinitions, SetBlobData is called directly and
        // keeps embedded zeros.
        SetBlobData(text, std::strlen(text));
      } else {
        SetValue(Variant(std::string(reinterpret_cast<const char*>(Buffer))));
      }
      break;
  }
}

void TKSDBParam::SetBlobData(const void* Buffer, size_t Size) {
  // This also sets the type to ftBlob, so a caller that needs another blob type must set it again
  // afterwards.
  SetAsBlob(std::string(static_cast<const char*>(Buffer), Size));
}

void TKSDBParam::LoadFromStream(TStream& Stream, TFieldType BlobType) {
  // The stream is read in full before the parameter is touched, so a failed read leaves the old
  // type and value in place.
  std::string bytes(static_cast<size_t>(Stream.Size()), '\0');
  Stream.SetPosition(0);
  if (!bytes.empty()) Stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // This comes before SetValue, which would make an untyped parameter ftString.
  SetDataType(BlobType);
  SetValue(Variant(std::move(bytes)));
}

void TKSDBParam::LoadFromFile(const std::string& FileName, TFieldType BlobType) {
  TFileStream stream(FileName, fmOpenRead);
  LoadFromStream(stream, BlobType);
}

void TKSDBParam::SaveToStream(TStream& Stream) const {
  // A Boolean is therefore written as the word True or False, and a null parameter writes nothing.
  const std::string text = AsString();
  Stream.SetPosition(0);
  if (!text.empty()) Stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TKSDBParam::SaveToFile(const std::string& FileName) const {
  TFileStream stream(FileName, fmCreate);
  SaveToStream(stream);
}

// ---------------------------------------------------------------------------
// TKSDBPackedParams

TKSDBParameterBlock TKSDBPackedParams::Block() const {
  TKSDBParameterBlock block;
  block.RecordBuffer = RecordBuffer.data();
  block.RecordSize = RecordBuffer.size();
  block.Blobs.reserve(Blobs.size());
  // The order must be kept, since the record buffer refers to a blob by its position in this list.
  for (const std::string& b : Blobs) block.Blobs.emplace_back(b);
  return block;
}

void TKSDBPackedParams::Clear() {
  Definitions.clear();
  // These are pointers into Definitions, so they have to go whenever that vector is emptied.
  DefinitionList.clear();
  RecordBuffer.clear();
  Blobs.clear();
}

// ---------------------------------------------------------------------------
// TKSDBParams

void TKSDBParams::ClearReferences() const {
  // Item is used and not Items, because Items calls Ref and would fill the cache again during the
  // loop.
  for (int i = 0; i < Count(); ++i) Item(i)->FParamRef = nullptr;
}

void TKSDBParams::Update(TCollectionItem* Item) {
  ClearReferences();
  TOwnedCollection::Update(Item);
}

void TKSDBParams::Notify(TCollectionItem* Item, TCollectionNotification Action) {
  // Cached references are plain pointers: after an item is added or removed they could name the
  // wrong item or a destroyed one. They are dropped before the base class acts, so code it calls
  // resolves them afresh.
  ClearReferences();
  TOwnedCollection::Notify(Item, Action);
}

// For the markers :a, :b, :a, index 2 gives the item at index 0.
TKSDBParam* TKSDBParams::Items(int Index) const { return Item(Index)->Ref(); }

TKSDBParam* TKSDBParams::CreateParam(TFieldType FldType, const std::string& ParamName) {
  TKSDBParam* p = AddParam();
  // Named before it is typed, so with a name already in the list SetDataType reaches the existing
  // first item and clears its value. The new item is returned all the same and shares that item's
  // type and value.
  p->SetName(ParamName);
  p->SetDataType(FldType);
  return p;
}

TKSDBParam* TKSDBParams::FindParam(const std::string& Value) const {
  // The search runs from the front and ignores case, so it finds the same item that Ref chooses to
  // hold the type and value.
  for (int i = 0; i < Count(); ++i)
    if (SameText(Item(i)->Name(), Value)) return Item(i);
  return nullptr;
}

TKSDBParam* TKSDBParams::ParamByName(const std::string& Value) const {
  TKSDBParam* p = FindParam(Value);
  if (p == nullptr) {
    auto* owner = dynamic_cast<TComponent*>(GetOwner());
    DatabaseError(Format(dbconsts::SParameterNotFound, Value.c_str()), owner != nullptr ? owner->Name() : "");
  }
  return p;
}

Variant TKSDBParams::ParamValues(const std::string& ParamName) const {
  // A single name gives its plain value, while "A;B" gives an array of two, in the order of the
  // names.
  if (ParamName.find(';') == std::string::npos) return ParamByName(ParamName)->Value();
  std::vector<Variant> values;
  size_t pos = 0;
  while (pos < ParamName.size()) values.push_back(ParamByName(ExtractFieldName(ParamName, pos))->Value());
  return Variant::Array(std::move(values));
}

void TKSDBParams::SetParamValues(const std::string& ParamName, const Variant& Value) {
  if (ParamName.find(';') == std::string::npos) {
    ParamByName(ParamName)->SetValue(Value);
    return;
  }
  // All names are looked up before any value is set, so an unknown one raises its error with every
  // parameter unchanged. Value must be an array with an element for each name, counted from 0.
  std::vector<TKSDBParam*> list;
  size_t pos = 0;
  while (pos < ParamName.size()) list.push_back(ParamByName(ExtractFieldName(ParamName, pos)));
  for (size_t i = 0; i < list.size(); ++i) list[i]->SetValue(Value[static_cast<int>(i)]);
}

void TKSDBParams::AssignValues(const TKSDBParams& Value) {
  for (int i = 0; i < Value.Count(); ++i) {
    // The name comes from the item itself, the value from the first item of that name in the
    // source list. Parameters of this list that the source does not name keep their values.
    TKSDBParam* p = FindParam(Value.Item(i)->Name());
    if (p != nullptr) p->Assign(*Value.Items(i));
  }
}

void TKSDBParams::AssignValues(const ks::TParams& Value) {
  for (int i = 0; i < Value.Count(); ++i) {
    TKSDBParam* p = FindParam(Value.Items(i)->Name());
    if (p != nullptr) p->Assign(*Value.Items(i));
  }
}

bool TKSDBParams::IsEqual(const TKSDBParams& Value) const {
  if (Count() != Value.Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    const TKSDBParam* a = Item(i);
    const TKSDBParam* b = Value.Item(i);
    // The kind of variant has to match too, so an integer 1 and a floating 1 are different. Items
    // are compared by position, and names with case, although lookups ignore it.
    if (a->Value().VarType() != b->Value().VarType()) return false;
    if (!a->Value().IsClear() && !VarSameValue(a->Value(), b->Value())) return false;
    if (a->Name() != b->Name() || a->DataType() != b->DataType() || a->IsNull() != b->IsNull() ||
        a->Bound() != b->Bound())
      return false;
  }
  return true;
}

void TKSDBParams::Assign(const TPersistent& Source) {
  if (auto* p = dynamic_cast<const ks::TParams*>(&Source)) {
    BeginUpdate();
    try {
      Clear();
      // Each new item is still unnamed when its Assign begins, so values can't overwrite one
      // another through a shared name during the copy.
      for (int i = 0; i < p->Count(); ++i) AddParam()->Assign(*p->Items(i));
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  TOwnedCollection::Assign(Source);
}

void TKSDBParams::AssignTo(TPersistent& Dest) const {
  if (auto* p = dynamic_cast<ks::TParams*>(&Dest)) {
    p->BeginUpdate();
    try {
      p->Clear();
      for (int i = 0; i < Count(); ++i) {
        ks::TParam* target = p->AddParam();
        target->SetName(Item(i)->Name());
        // Type and value are read through Ref, so every platform parameter of a repeated name gets
        // its own full copy of the shared value.
        Item(i)->AssignTo(*target);
      }
    } catch (...) {
      p->EndUpdate();
      throw;
    }
    p->EndUpdate();
    return;
  }
  TOwnedCollection::AssignTo(Dest);
}

void TKSDBParams::ScanStatement(const std::string& Text, uint32_t& Pos, uint32_t& TextLine, uint32_t& TextColumn,
                                uint32_t& LastTextLine, uint32_t& LastTextColumn, bool CreateParams,
                                std::string& StatementText) {
  // Without CreateParams the list stays as it is, but markers are still replaced by "?".
  if (CreateParams) Clear();
  LastTextLine = TextLine;
  LastTextColumn = TextColumn;
  const size_t len = Text.size();
  // 0-based from here on.
  size_t pos = Pos > 0 ? Pos - 1 : 0;
  // Where the statement's line began, so that a statement that starts
  // within a line counts its columns from the line's start.
  size_t lineStart = TextColumn > 0 && TextColumn - 1 <= pos ? pos - (TextColumn - 1) : pos;
  std::string out;
  // Reading past the end gives 0, so looking one character ahead is always possible. Since 0 also
  // counts as a blank below, loops must test pos against len as well.
  auto at = [&](size_t i) -> unsigned char { return i < len ? static_cast<unsigned char>(Text[i]) : 0; };
  // Reads one blank at pos with line counting.
  auto readBlank = [&](bool append) {
    const unsigned char c = at(pos);
    if (append) out.push_back(static_cast<char>(c));
    ++pos;
    // A carriage return with a line feed counts as one line break, and either of them alone counts
    // too.
    if (c == '\r' && at(pos) == '\n' && pos < len) {
      if (append) out.push_back('\n');
      ++pos;
    }
    if (c == '\r' || c == '\n') {
      ++TextLine;
      lineStart = pos;
    }
  };
  auto skipBlanksAndComments = [&] {
    for (;;) {
      if (pos < len && at(pos) < 33) {
        while (pos < len && at(pos) < 33) readBlank(true);
      } else if (pos + 1 < len && at(pos) == '-' && at(pos + 1) == '-') {
        while (pos < len && at(pos) != 10 && at(pos) != 13) out.push_back(Text[pos++]);
      } else if (pos + 1 < len && at(pos) == '/' && at(pos + 1) == '*') {
        out += "/*";
        pos += 2;
        while (pos < len && !(at(pos) == '*' && at(pos + 1) == '/' && pos + 1 < len)) {
          // The comment's text is dropped, but its line breaks must still be counted for TextLine
          // and the column.
          if (at(pos) == '\r' || at(pos) == '\n') {
            readBlank(false);
          } else {
            ++pos;
          }
        }
        if (pos < len) {
          out += "*/";
          pos += 2;
        }
      } else {
        return;
      }
    }
  };
  auto readName = [&]() {
    std::string name;
    while (pos < len && NameChar(at(pos))) name.push_back(Text[pos++]);
    return name;
  };
  while (pos < len) {
    skipBlanksAndComments();
    if (pos >= len) break;
    const unsigned char c = at(pos);
    // A quoted text is copied unchanged, with a doubled quote taken as part of it, so 'it''s :x'
    // is one literal and contains no marker.
    if (c == '\'' || c == '"') {
      out.push_back(Text[pos++]);
      while (pos < len) {
        if (at(pos) == c) {
          if (at(pos + 1) == c && pos + 1 < len) {
            out.push_back(Text[pos++]);
            out.push_back(Text[pos++]);
            continue;
          }
          out.push_back(Text[pos++]);
          break;
        }
        out.push_back(Text[pos++]);
      }
    } else if (c == '[') {
      while (pos < len && at(pos) != ']') out.push_back(Text[pos++]);
      if (pos < len) out.push_back(Text[pos++]);
    } else if (c == ';') {
      // The semicolon is dropped. Blanks and comments behind it still go to this statement's text,
      // so that Pos ends on the first character of the next statement.
      ++pos;
      skipBlanksAndComments();
      break;
    } else if (c == ':') {
      // The name may be plain, in double quotes or in square brackets. In quotes a doubled quote
      // stands for one, so :"a""b" names the parameter a"b.
      ++pos;
      std::string name;
      if (at(pos) == '"' && pos < len) {
        ++pos;
        while (pos < len) {
          if (at(pos) == '"') {
            if (at(pos + 1) == '"' && pos + 1 < len) {
              name.push_back('"');
              pos += 2;
              continue;
            }
            ++pos;
            break;
          }
          name.push_back(Text[pos++]);
        }
      } else if (at(pos) == '[' && pos < len) {
        ++pos;
        while (pos < len && at(pos) != ']') name.push_back(Text[pos++]);
        if (pos < len) ++pos;
      } else {
        name = readName();
      }
      TFieldType type = ftUnknown;
      // The marker :id::INTEGER gives a parameter id of type ftInteger, and the whole of it
      // becomes a single "?".
      if (pos + 1 < len && at(pos) == ':' && at(pos + 1) == ':') {
        pos += 2;
        type = KSDBParamTypeByName(readName());
      }
      if (CreateParams && !name.empty()) {
        TKSDBParam* p = AddParam();
        // SetName drops the cached references, so the Ref call that follows is resolved under the
        // new name.
        p->SetName(name);
        // A repeated name keeps the type of its first marker.
        if (p->Ref() == p) p->FDataType = type;
      }
      out.push_back('?');
    } else {
      out.push_back(Text[pos++]);
    }
  }
  Pos = static_cast<uint32_t>(pos + 1);
  TextColumn = static_cast<uint32_t>(pos - lineStart + 1);
  StatementText = std::move(out);
}

uint16_t TKSDBParams::BuildParamDefinitions(TKSDBPackedParams& Packed) const {
  Packed.Clear();
  const int count = Count();
  if (count == 0) return 0;
  if (count > KSDB_MAX_PARAMS) DatabaseError(STooManyParameters);
  // First pass: the engine form of each parameter and the buffer's size,
  // checked before anything is allocated.
  std::vector<TPackedForm> forms(static_cast<size_t>(count));
  uint64_t total = 0;
  for (int i = 0; i < count; ++i) {
    // Items gives the holder of the shared value, so each marker of a repeated name gets its own
    // slot with the same value.
    const TKSDBParam* p = Items(i);
    TPackedForm& f = forms[static_cast<size_t>(i)];
    const TFieldType type = p->DataType();
    if (IsUnsupportedType(type) && type <= ftGuid) {
      DatabaseError(Format(SUnsupportedParamType, p->Name().c_str()), p->OwnerName());
    }
    KSDBFieldTypeToEngineType(type, f.DataType, f.SubType);
    if (f.DataType == 0 || type > ftGuid) DatabaseError(Format(SNoParameterType, p->Name().c_str()));
    if (IsBlobType(type)) {
      f.Blob = true;
      // The slot holds a 4-byte length and a 4-byte handle; the bytes themselves go to
      // Packed.Blobs.
      f.DataSize = 8;
    } else if (IsTextType(type) && type != ftMemo && p->AsString().size() > KSDB_MAX_STRING_PARAM) {
      // A text of 512 bytes still goes inline, in a slot of 513 with its terminator; one of 513
      // bytes becomes a memo blob.
      f.DataType = KSDB_TYPE_BLOB;
      f.SubType = KSDB_SUBTYPE_MEMO;
      f.Blob = true;
      f.DataSize = 8;
    } else {
      f.DataSize = p->GetDataSize();
    }
    total += f.DataSize + 1;
    // The limit also lets the offsets and sizes fit the 16-bit fields of the definition. An
    // integer and the string "abc" take 5 bytes each with their null flags, so total is 10 and the
    // offsets are 0 and 5.
    if (total > KSDB_MAX_PARAM_BUFFER) DatabaseError(SParamValuesTooLarge);
  }
  // Second pass: the definitions and the values.
  try {
    Packed.Definitions.resize(static_cast<size_t>(count));
    // Filled with zeros, so the slot of a null parameter needs no further writing.
    Packed.RecordBuffer.assign(static_cast<size_t>(total), 0);
    size_t offset = 0;
    for (int i = 0; i < count; ++i) {
      const TKSDBParam* p = Items(i);
      const TPackedForm& f = forms[static_cast<size_t>(i)];
      TKSDBFieldDefinition& d = Packed.Definitions[static_cast<size_t>(i)];
      d.FieldNum = static_cast<uint16_t>(i + 1);
      // The name is that of the item itself, in its own spelling, cut to the length a definition
      // allows; only the value comes from the shared holder.
      d.FieldName = Item(i)->Name().substr(0, TKSDBFieldDefinition::kFieldNameLength);
      d.DataType = f.DataType;
      d.SubType = f.SubType;
      d.DataSize = static_cast<uint16_t>(f.DataSize);
      d.DataDecimals = f.DataType == KSDB_TYPE_BCD ? 4 : 0;
      d.Offset = static_cast<uint16_t>(offset);
      uint8_t* value = Packed.RecordBuffer.data() + offset + 1;
      bool present = !p->IsNull();
      if (present && f.Blob) {
        Packed.Blobs.push_back(p->IsNull() ? std::string() : p->Value().AsString());
        Put<int32_t>(value, static_cast<int32_t>(Packed.Blobs.back().size()));
        // The handle stands for the blob just added, hence the position size() - 1. Null blobs add
        // no entry, so this position can differ from the parameter's number.
        Put<uint32_t>(value + 4, KSDBParameterBlobHandle(Packed.Blobs.size() - 1));
      } else if (present) {
        p->GetData(value);
        // Trailing blanks are cut from a string that is not fixed-width: "ab  " is sent as "ab",
        // and a string that is empty or all blanks is sent as null. A fixed-width string keeps its
        // blanks and is null only when empty.
        if (f.DataType == KSDB_TYPE_STRING && f.SubType != KSDB_SUBTYPE_FIXED) {
          size_t n = std::strlen(reinterpret_cast<const char*>(value));
          while (n > 0 && value[n - 1] == ' ') value[--n] = 0;
          present = n > 0;
        } else if (f.DataType == KSDB_TYPE_STRING) {
          present = value[0] != 0;
        }
      }
      Packed.RecordBuffer[offset] = present ? 1 : 0;
      offset += f.DataSize + 1;
    }
    // The pointers are taken only now that Definitions has its final size, since a reallocation
    // would make them invalid.
    Packed.DefinitionList.reserve(Packed.Definitions.size());
    for (const TKSDBFieldDefinition& d : Packed.Definitions) Packed.DefinitionList.push_back(&d);
  } catch (...) {
    Packed.Clear();
    throw;
  }
  return static_cast<uint16_t>(count);
}

void TKSDBParams::LoadFromParamDefinitions(uint16_t Count, const TKSDBFieldDefinition* const* ParamDefinitions,
                                           const TKSDBParameterBlock& Parameters) {
  BeginUpdate();
  try {
    Clear();
    for (uint16_t i = 0; i < Count; ++i) {
      const TKSDBFieldDefinition& d = *ParamDefinitions[i];
      TKSDBParam* p = AddParam();
      p->SetName(d.FieldName);
      p->FDataType = KSDBEngineTypeToFieldType(d.DataType, d.SubType);
      const size_t at = d.Offset;
      // A blob's slot is 8 bytes whatever DataSize says.
      const size_t size = d.DataType == KSDB_TYPE_BLOB ? 8 : d.DataSize;
      // The slot is checked against the buffer before its flag is read. A missing buffer, a slot
      // that reaches past the end or a zero flag gives a null parameter that keeps its name and
      // type.
      if (Parameters.RecordBuffer == nullptr || at + 1 + size > Parameters.RecordSize ||
          Parameters.RecordBuffer[at] == 0) {
        p->Clear();
        continue;
      }
      const uint8_t* value = Parameters.RecordBuffer + at + 1;
      if (d.DataType == KSDB_TYPE_BLOB) {
        const int32_t length = Get<int32_t>(value);
        const uint32_t handle = Get<uint32_t>(value + 4);
        const size_t index = KSDBParameterBlobIndex(handle);
        // The length and the handle are checked against the blobs supplied, and a reference that
        // does not fit gives a null parameter. A length shorter than the blob is accepted and
        // takes its first bytes.
        if (length < 0 || index >= Parameters.Blobs.size() ||
            static_cast<size_t>(length) > Parameters.Blobs[index].size()) {
          p->Clear();
          continue;
        }
        if (p->FDataType == ftMemo) {
          p->SetAsMemo(std::string(Parameters.Blobs[index].substr(0, static_cast<size_t>(length))));
        } else {
          p->SetBlobData(Parameters.Blobs[index].data(), static_cast<size_t>(length));
        }
        // The setters above leave ftMemo or ftBlob, so the type from the definition is put back,
        // for example ftGraphic.
        p->FDataType = KSDBEngineTypeToFieldType(d.DataType, d.SubType);
      } else if (p->FDataType == ftUnknown || IsUnsupportedType(p->FDataType)) {
        p->Clear();
      } else if (IsTextType(p->FDataType)) {
        // The value is zero-terminated within its slot.
        const char* text = reinterpret_cast<const char*>(value);
        // SetValue keeps the type from the definition, where SetAsString would turn ftFixedChar
        // into ftString. The search for the zero stops at the slot's end.
        p->SetValue(Variant(std::string(text, strnlen(text, size))));
      } else {
        p->SetData(value);
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TKSDBParams::LoadFromParamDefinitions(uint16_t Count, const TKSDBFieldDefinition* ParamDefinitions,
                                           const TKSDBParameterBlock& Parameters) {
  // The pointers refer to the caller's array and are used only during the call below.
  std::vector<const TKSDBFieldDefinition*> list;
  list.reserve(Count);
  for (uint16_t i = 0; i < Count; ++i) list.push_back(ParamDefinitions + i);
  LoadFromParamDefinitions(Count, list.data(), Parameters);
}

}  // namespace ksdb
