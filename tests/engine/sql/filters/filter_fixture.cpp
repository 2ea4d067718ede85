/*
 * Builds a small in-memory table with its data file, index file, text index and filter set, and
 * keeps them all in step as rows are appended, modified and deleted. Each change reaches the
 * record block, the ordinary keys and the text keys before the filters are told of it, with the
 * images they need to update their sets. The filters and the text index call back into the table
 * for records, field definitions and text searches. BruteForce evaluates an expression on every
 * live record without using an index, which gives a test a reference to compare a filter's result
 * with.
 */
#include "tests/engine/sql/filters/filter_fixture.h"

#include <cstring>

#include "engine/sql/ksdbexpr.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/files.h"
#include "engine/storage/ksdblb/text.h"

namespace kstest {

using namespace ksdb;

namespace {

// KSDBSetDataSize works from the type and length, so it comes after both. Offset is left for the
// constructor, which knows the fields in front.
TKSDBFieldDefinition Field(uint16_t num, const std::string& name, uint8_t type, uint16_t length = 0) {
  TKSDBFieldDefinition d;
  d.FieldNum = num;
  d.FieldName = name;
  d.DataType = type;
  d.Length = length;
  KSDBSetDataSize(d);
  return d;
}

// Defines an index on a single field. KeySize is the field's width plus five bytes, so a four-byte
// integer gives 9.
TKSDBIndexDefinition Secondary(const std::string& name, uint16_t field, uint16_t width) {
  TKSDBIndexDefinition d;
  d.IndexName = name;
  d.KeyFieldCount = 1;
  d.KeyFields[0] = field;
  d.KeySize = static_cast<uint16_t>(width + 1 + 4);
  return d;
}

}  // namespace

TFilterTable::TFilterTable(const std::string& name, bool withIndexes) : FName(name) {
  // The engine manager is shared by the whole process, so only the first table initializes it.
  if (!KSDBGetEngineManager()->Initialized()) KSDBGetEngineManager()->Initialize("ksdb.lck");
  Data = std::make_unique<TKSDBDataFile>(&Owner);
  Data->SetFileName("Memory/" + name + ".dat");
  Data->SetInMemory(true);
  Index = std::make_unique<TKSDBIndexFile>(&Owner, Data.get());
  Index->SetFileName("Memory/" + name + ".idx");
  Index->SetInMemory(true);
  std::vector<TKSDBFieldDefinition> f = {
      Field(1, "Name", KSDB_TYPE_STRING, 10),  Field(2, "Code", KSDB_TYPE_STRING, 6),
      Field(3, "Qty", KSDB_TYPE_INTEGER),      Field(4, "Points", KSDB_TYPE_INTEGER),
      Field(5, "Ratio", KSDB_TYPE_FLOAT),      Field(6, "Flag", KSDB_TYPE_BOOLEAN),
      Field(7, "Words", KSDB_TYPE_STRING, 40)};
  // Fields are laid end to end behind the record header, each taking one byte for its null flag
  // and then DataSize bytes for the value. Points therefore starts 5 bytes after Qty, a four-byte
  // integer.
  int32_t offset = KSDB_RECORD_HEADER_SIZE;
  for (auto& d : f) {
    d.Offset = static_cast<uint16_t>(offset);
    offset += d.DataSize + 1;
  }
  Data->CreateFile();
  Data->SetFieldDefinitions(static_cast<int32_t>(f.size()), f.data());
  Data->UpdateHeader(0, 1, 0, false, TKSDBDigestBytes{}, "", 4096, 512, 0);
  Data->WriteFieldDefinitions();
  Data->WriteHeader(true);
  Index->CreateFile();
  Index->SetIndexDefinition(0, TKSDBIndexDefinition::AutoPrimary());
  if (withIndexes) {
    TKSDBIndexDefinition nameCS = Secondary("NameCS", 1, f[0].DataSize);
    TKSDBIndexDefinition nameCI = Secondary("NameCI", 1, f[0].DataSize);
    // Covers the same field as NameCS, so the two differ in case handling and compression but not
    // in the data they index.
    nameCI.KeyCaseInsensitive = true;
    nameCI.KeyCompressionType = icFull;
    TKSDBIndexDefinition points = Secondary("ByPoints", 4, 4);
    points.KeyDescending = true;
    points.KeyDescendingFields[0] = true;
    // The count covers the secondary indexes at positions 1 to 5; the primary at 0 and the text
    // index at its own position are not part of it.
    Index->SetIndexCount(5);
    Index->SetIndexDefinition(1, nameCS);
    Index->SetIndexDefinition(2, nameCI);
    Index->SetIndexDefinition(3, Secondary("ByCode", 2, f[1].DataSize));
    Index->SetIndexDefinition(4, Secondary("ByQty", 3, 4));
    Index->SetIndexDefinition(5, points);
  }
  // The text index is defined even without the other indexes, because TextProps and TextTree below
  // are built from its definition. Only withIndexes puts a field in it, Words.
  TKSDBIndexDefinition text = TKSDBIndexDefinition::FullText();
  if (withIndexes) {
    text.KeyFieldCount = 1;
    text.KeyFields[0] = 7;
  }
  Index->SetIndexDefinition(KSDB_TEXT_INDEX_POS, text);
  Index->WriteHeader(true);
  Index->WriteIndexDefinitions(true);
  Nav = std::make_unique<TKSDBIndexNavigator>(Data.get(), Index.get(), nullptr);
  KSDBLoadKeyProperties(
      TextProps, KSDB_TEXT_INDEX_POS, Index->GetIndexDefinition(KSDB_TEXT_INDEX_POS),
      [this](uint16_t n) -> const TKSDBFieldDefinition* { return Data->GetFieldDefinitionByNumber(n); }, 0, nullptr,
      name);
  TextKeys = std::make_unique<TKSDBIndexKeys>(*this);
  TextTree = std::make_unique<TKSDBBTree>(Index.get(), nullptr, &TextProps, TextKeys.get());
  TextTree->SetIndexPos(KSDB_TEXT_INDEX_POS);
  TextParams.SetDefaults(0);
  Text = std::make_unique<TKSDBFullText>(TextParams, 0, name);
  Filters = std::make_unique<TKSDBCursorFilters>(*this);
}

// The filters, the text tree and the navigator work on the two files, so they are released before
// the files are closed. The in-memory files are then deleted under the names the constructor gave
// them.
TFilterTable::~TFilterTable() {
  Filters.reset();
  TextTree.reset();
  Nav.reset();
  Index->CloseFile();
  Data->CloseFile();
  KSDBGetFileRegistry().DeleteFile("Memory/" + FName + ".dat", true);
  KSDBGetFileRegistry().DeleteFile("Memory/" + FName + ".idx", true);
}

// Builds the stored form of a row. The buffer starts zeroed, so a value that is not given keeps a
// null flag of 0 and counts as null. The ID written at byte 5 is the next free one, but only
// Append uses it up; Modify replaces it with the old record's.
std::vector<uint8_t> TFilterTable::Image(const TRow& row) {
  std::vector<uint8_t> r(static_cast<size_t>(Data->Header().RecordLength), 0);
  KSDBPutInt32(r.data() + 5, NextID);
  auto field = [&](uint16_t n) { return Data->GetFieldDefinitionByNumber(n); };
  auto text = [&](uint16_t n, const std::optional<std::string>& v) {
    if (!v) return;
    const TKSDBFieldDefinition* d = field(n);
    r[d->Offset] = 1;
    // Copies at most DataSize - 1 bytes, so longer text is cut and the last byte stays zero as a
    // terminator.
    std::memcpy(r.data() + d->Offset + 1, v->data(), std::min<size_t>(v->size(), d->DataSize - 1));
  };
  auto integer = [&](uint16_t n, const std::optional<int32_t>& v) {
    if (!v) return;
    r[field(n)->Offset] = 1;
    KSDBPutInt32(r.data() + field(n)->Offset + 1, *v);
  };
  text(1, row.Name);
  text(2, row.Code);
  integer(3, row.Qty);
  integer(4, row.Points);
  if (row.Ratio) {
    r[field(5)->Offset] = 1;
    std::memcpy(r.data() + field(5)->Offset + 1, &*row.Ratio, 8);
  }
  // Flag is stored as a value in every row, so it is false rather than null when unset.
  r[field(6)->Offset] = 1;
  r[field(6)->Offset + 1] = row.Flag ? 1 : 0;
  // Empty Words are stored as null, unlike Name and Code, where an empty string that is given is a
  // value and only a missing one is null.
  if (!row.Words.empty()) text(7, row.Words);
  return r;
}

TKSDBTextRecordSource TFilterTable::TextSource() {
  TKSDBTextRecordSource s;
  s.Definition = &Index->GetIndexDefinition(KSDB_TEXT_INDEX_POS);
  s.Lookup = [this](uint16_t n) -> const TKSDBFieldDefinition* { return Data->GetFieldDefinitionByNumber(n); };
  return s;
}

// Writes the row behind the last block in use, so the slot of a deleted record is not taken again,
// and returns the record number. The filters get no old image, as there was no record before.
int32_t TFilterTable::Append(const TRow& row) {
  std::vector<uint8_t> image = Image(row);
  ++NextID;
  const int32_t recno = Data->IOBlocksUsed() + 1;
  TKSDBBuffer* b = nullptr;
  Data->GetBuffer(nullptr, 0, recno, false, KSDB_DIRECTION_NONE, b);
  b->CopyBuffer(image.data());
  Data->PutBuffer(b);
  Data->IncRecordCount();
  Nav->InsertRecordKeys(image.data(), recno);
  Text->AddTextKeys(*TextTree, TextSource(), image.data(), recno);
  Filters->RefreshRangeAndFilterUpdate(recno, image.data(), nullptr);
  return recno;
}

// The record must exist. Its old image is read before the block is overwritten, since the indexes
// need it to find the keys to replace and the filters receive it too.
void TFilterTable::Modify(int32_t recno, const TRow& row) {
  std::vector<uint8_t> old = *Read(recno);
  std::vector<uint8_t> image = Image(row);
  std::memcpy(image.data() + 5, old.data() + 5, 4);  // the record keeps its ID
  TKSDBBuffer* b = nullptr;
  Data->GetBuffer(nullptr, 0, recno, false, KSDB_DIRECTION_NONE, b);
  b->CopyBuffer(image.data());
  Data->PutBuffer(b);
  Nav->ModifyRecordKeys(old.data(), image.data(), recno);
  Text->UpdateTextKeys(*TextTree, TextSource(), image.data(), old.data(), recno);
  Filters->RefreshRangeAndFilterUpdate(recno, image.data(), old.data());
}

// Takes the keys out by the old image, then overwrites the block with zeros and the free mark. The
// filters come last, when reading this record already fails, and are handed the old image.
void TFilterTable::Delete(int32_t recno) {
  std::vector<uint8_t> old = *Read(recno);
  Nav->DeleteRecordKeys(old.data());
  Text->DeleteTextKeys(*TextTree, TextSource(), old.data());
  std::vector<uint8_t> freed(old.size(), 0);
  freed[0] = KSDB_RECORD_FREE;
  TKSDBBuffer* b = nullptr;
  Data->GetBuffer(nullptr, 0, recno, false, KSDB_DIRECTION_NONE, b);
  b->CopyBuffer(freed.data());
  Data->PutBuffer(b);
  Data->DecRecordCount();
  Filters->RefreshRangeAndFilterDelete(recno, old.data());
}

std::optional<std::vector<uint8_t>> TFilterTable::Read(int32_t recno) {
  std::vector<uint8_t> r(static_cast<size_t>(Data->Header().RecordLength));
  if (!ReadFilterRecord(recno, r.data())) return std::nullopt;
  return r;
}

// Record numbers start at 1, and one outside the blocks in use is refused before a buffer is asked
// for. For a freed record the result is false although its bytes have been copied out, so callers
// must go by the result.
bool TFilterTable::ReadFilterRecord(int32_t recno, uint8_t* buffer) {
  TKSDBBuffer* b = nullptr;
  if (recno < 1 || recno > Data->IOBlocksUsed() ||
      !Data->GetBuffer(nullptr, 0, recno, false, KSDB_DIRECTION_NONE, b)) {
    return false;
  }
  b->CopyToBuffer(buffer);
  Data->PutBuffer(b);
  return buffer[0] != KSDB_RECORD_FREE;
}

const TKSDBFieldDefinition* TFilterTable::FilterFieldByName(const std::string& name) {
  return Data->GetFieldDefinitionByName(name);
}

const TKSDBFieldDefinition* TFilterTable::FilterFieldByNumber(uint16_t n) {
  return Data->GetFieldDefinitionByNumber(n);
}

bool TFilterTable::IsTextIndexField(uint16_t n) {
  return KSDBIsTextIndexField(Index->GetIndexDefinition(KSDB_TEXT_INDEX_POS), n);
}

void TFilterTable::BuildTextSearchSet(TKSDBSparseBitmap& set, uint16_t n, const std::string& search,
                                      const std::string& fieldName) {
  Text->BuildTextSearchSet(*TextTree, *TextKeys, set, n, fieldName, search);
}

// Lets the text index estimate a search by counting keys between two bounds in TextTree, without
// building a set of records.
int32_t TFilterTable::GetTextSearchOptimizationCount(uint16_t n, const std::string& fieldName,
                                                     const std::string& search) {
  return Text->GetTextSearchOptimizationCount(
      *TextKeys, n, fieldName, search,
      [this](const uint8_t* low, const uint8_t* high) { return TextTree->CountKeysInRange(low, high); });
}

// Loads a field's value from a record image into an expression node. The null flag decides
// FIsNull, but the bytes are copied either way. A string is sized to its actual text plus a
// terminator, so "abc" gives a data size of 4 whatever the width of the field.
TKSDBFieldValueCallback TFilterTable::ValueCallback() {
  return [this](const void* record, TKSDBExprToken* node, void*) {
    const TKSDBFieldDefinition* d = Data->GetFieldDefinitionByNumber(node->FFieldNumber);
    const uint8_t* r = static_cast<const uint8_t*>(record);
    node->FIsNull = r[d->Offset] == 0;
    if (d->DataType == KSDB_TYPE_STRING) {
      size_t n = strnlen(reinterpret_cast<const char*>(r + d->Offset + 1), d->DataSize);
      node->SetDataSize(static_cast<int32_t>(n) + 1);
      std::memcpy(node->Value(), r + d->Offset + 1, n);
      node->Value()[n] = 0;
    } else {
      node->SetDataSize(d->DataSize);
      std::memcpy(node->Value(), r + d->Offset + 1, d->DataSize);
    }
  };
}

// Parses, verifies and folds a filter text. Folding returns a tree of its own, so the parsed one
// is freed here and the caller must free the result with FreeExpressionTree.
TKSDBExprToken* TFilterTable::Prepare(const std::string& text) {
  TKSDBExpressionParser parser(nullptr);
  parser.SetErrorCode(KSDB_INVALIDFILTER);
  parser.SetExpression(text, 1, 1);
  parser.NextToken();
  TKSDBExprToken* tree = parser.ParseExpression1(TKSDBParseOptions{pmAllowExtPredicates});
  TKSDBExpressionVerifier verifier(nullptr);
  verifier.SetErrorCode(KSDB_INVALIDFILTER);
  verifier.SetOnVerifyField([this](TKSDBExprToken* node) {
    const TKSDBFieldDefinition* d = Data->GetFieldDefinitionByName(node->FFieldName);
    // A name that is not in the table is reported to the verifier as a failed check.
    if (d == nullptr) return false;
    node->FFieldNumber = d->FieldNum;
    node->FDataType = d->DataType;
    node->SetDataSize(d->DataSize);
    return true;
  });
  verifier.VerifyExpression(tree, true, true, true);
  TKSDBExprToken* folded = FoldExpressionConstants(tree, 0, false, false, ValueCallback());
  FreeExpressionTree(tree);
  return folded;
}

std::set<int32_t> TFilterTable::BruteForce(const std::string& text) {
  TKSDBExprToken* tree = Prepare(text);
  std::set<int32_t> out = BruteForce(tree);
  FreeExpressionTree(tree);
  return out;
}

// Tries each block number and skips freed records. The same tree is evaluated again for every
// record, so its result has to be read before the next one. The caller keeps ownership of it.
std::set<int32_t> TFilterTable::BruteForce(TKSDBExprToken* tree) {
  std::set<int32_t> out;
  TKSDBFieldValueCallback value = ValueCallback();
  for (int32_t n = 1; n <= Data->IOBlocksUsed(); ++n) {
    auto r = Read(n);
    if (!r) continue;
    EvaluateExpressionTree(tree, r->data(), 0, value);
    // A null result is no match, just like false, so the null flag is tested before the value.
    if (!tree->FIsNull && KSDBReadValue<uint16_t>(tree->Value()) != 0) out.insert(n);
  }
  return out;
}

std::set<int32_t> TFilterTable::Members(const TKSDBSparseBitmap& set) {
  std::set<int32_t> out;
  // NextBitSet searches on from n and moves it to the record found; starting at 0 puts the search
  // in front of record 1.
  int32_t n = 0;
  while (set.NextBitSet(n)) out.insert(n);
  return out;
}

// Returns the record numbers in the order of the navigator's index, hence a vector and not a set.
// The walk moves the navigator's own tree, so its former position is lost.
std::vector<int32_t> TFilterTable::WalkIndex() {
  std::vector<int32_t> out;
  TKSDBBTree& tree = Nav->Tree();
  tree.SetToFirst();
  while (!tree.EOF_() && tree.HasCurrentKey()) {
    out.push_back(tree.CurrentRecordNumber());
    tree.MoveBy(1);
  }
  return out;
}

}  // namespace kstest
