/*
 * Builds small club tables in a fresh folder and lets tests read and damage them below the record
 * layer. Records, BLOB blocks and index keys are written straight into pinned buffers, while free
 * lists, counters and the record count are changed through the data and BLOB file objects. TPin
 * holds each buffer for one scope, and the write helpers flush once that scope has ended. A record
 * image is a plain byte vector, so a test can read a slot, change bytes and write it back with no
 * hash or key following along.
 */
#include "tests/engine/storage/ksdben_maint/maint_fixture.h"

#include <cstring>
#include <stdexcept>

#include "engine/storage/ksdben/table_repair.h"
#include "engine/storage/ksdben/textparams.h"

namespace kstest {

using namespace ksdb;

namespace {

TKSDBFieldDefinition MakeField(uint16_t num, const std::string& name, uint8_t type, uint16_t length,
                               uint8_t subType = 0) {
  TKSDBFieldDefinition d;
  d.FieldNum = num;
  d.FieldName = name;
  d.DataType = type;
  d.SubType = subType;
  d.Length = length;
  // Comes after type, subtype and length are set, since it works from the definition as filled so
  // far.
  KSDBSetDataSize(d);
  return d;
}

// A pinned buffer for a scope.
struct TPin {
  TPin(TKSDBBufferedFile& File, int32_t Number) : F(File) {
    // A throw here means the destructor never runs, so PutBuffer is not called for a buffer that
    // was not obtained.
    if (!F.GetBuffer(nullptr, 0, Number, false, KSDB_DIRECTION_NONE, B)) throw std::runtime_error("changed");
  }
  ~TPin() { F.PutBuffer(B); }
  TKSDBBufferedFile& F;
  TKSDBBuffer* B = nullptr;
};

}  // namespace

TMaintDb::TMaintDb() {
  TKSDBEngineManager* engine = KSDBGetEngineManager();
  // The engine manager outlives a fixture, so a second TMaintDb in the same process finds it
  // initialized already.
  if (!engine->Initialized()) engine->Initialize("ksdb.lck");
  KSDBInstallDatabaseManager();
  FSession = engine->StartSession();
  FDb = KSDBDatabaseManagerOf(FSession->OpenDatabase("Ravir", FDir.path()));
  if (FDb == nullptr) throw std::runtime_error("no database manager");
}

// The session closes in the body, before the members go, so FDir still exists while the engine
// lets go of its files.
TMaintDb::~TMaintDb() { KSDBGetEngineManager()->CloseSession(FSession); }

TKSDBTableManager* TMaintDb::Open(const std::string& Table) {
  return FDb->OpenTable(Table, Table, true, false, false, false, false, false);
}

void TMaintDb::Close(TKSDBTableManager* Table) {
  Table->FlushBuffers(true, true, true, true, false);
  FDb->CloseTable(Table, true, false, false, false);
}

void CreateClubTable(TKSDBDatabaseManager& Db, const std::string& Name, bool FullText) {
  TKSDBTableDefinition definition;
  definition.NewBlobBlockSize = 64;
  definition.FieldDefinitions.push_back(MakeField(1, "Name", KSDB_TYPE_STRING, 20));
  definition.FieldDefinitions.push_back(MakeField(2, "Points", KSDB_TYPE_INTEGER, 0));
  definition.FieldDefinitions.push_back(MakeField(3, "Notes", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO));
  definition.FieldDefinitions.push_back(MakeField(4, "Serial", KSDB_TYPE_INTEGER, 0, KSDB_SUBTYPE_AUTOINC));
  tables::LayOutFields(definition.FieldDefinitions);
  definition.IndexDefinitions[0] = TKSDBIndexDefinition::AutoPrimary();
  TKSDBIndexDefinition points;
  points.IndexName = "ByPoints";
  points.KeyFieldCount = 1;
  points.KeyFields[0] = 2;
  // Matches the flag byte plus four-byte integer that AppendClubRecord stores for Points.
  points.KeySize = 5;
  points.KeyUnique = true;
  // Counts secondary indexes only: the primary at position 0 and the full-text entry are not
  // included.
  definition.NumberOfIndexes = 1;
  definition.IndexDefinitions[1] = points;
  TKSDBIndexDefinition text = TKSDBIndexDefinition::FullText();
  if (FullText) {
    text.KeyFieldCount = 2;
    text.KeyFields[0] = 1;
    text.KeyFields[1] = 3;
  }
  // The entry is stored either way; AppendClubRecord asks HasFields before it writes word keys.
  definition.IndexDefinitions[KSDB_TEXT_INDEX_POS] = text;
  TKSDBTableManager* table = Db.CreateTable(Name, definition, false, true, false);
  Db.CloseTable(table, true, false, false, false);
}

int32_t AppendClubRecord(TKSDBTableManager& Table, const std::string& Name, int32_t Points, const std::string& Note,
                         int32_t Serial) {
  TKSDBDataFile& data = Table.DataFile();
  // Zero bytes leave every field blank until its leading flag byte is set to 1.
  std::vector<uint8_t> image(data.Header().RecordLength, 0);
  const TKSDBFieldDefinition* name = data.GetFieldDefinitionByPos(1);
  const TKSDBFieldDefinition* points = data.GetFieldDefinitionByPos(2);
  const TKSDBFieldDefinition* notes = data.GetFieldDefinitionByPos(3);
  const TKSDBFieldDefinition* serial = data.GetFieldDefinitionByPos(4);
  image[name->Offset] = 1;
  // A name longer than the field's 20 bytes is cut; a shorter one is followed by zeros, which end
  // the string in NameOf.
  std::memcpy(image.data() + name->Offset + 1, Name.data(), std::min<size_t>(Name.size(), 20));
  image[points->Offset] = 1;
  KSDBPutInt32(image.data() + points->Offset + 1, Points);
  if (Serial != 0) {
    image[serial->Offset] = 1;
    KSDBPutInt32(image.data() + serial->Offset + 1, Serial);
    // The counter only moves up: after serial 4, a record with serial 2 leaves it at 4.
    if (Serial > data.GetLastAutoIncID()) data.SetLastAutoIncID(Serial);
  }
  if (!Note.empty()) {
    TKSDBBlobFile& blobs = Table.BlobFile();
    const int32_t signature = data.GetNextBlobSignature();
    const int32_t per = KSDBBlobBlockDataSize(data.BlobBlockSize());
    const auto total = static_cast<int32_t>(Note.size());
    int32_t first = 0;
    int32_t previous = 0;
    // One block per pass: with 46 data bytes a block, a note of 120 bytes is stored as 46, 46 and
    // 28.
    for (int32_t done = 0; done < total; done += per) {
      const int32_t number = blobs.GetNextFreeBlockNumber();
      {
        TPin pin(blobs, number);
        auto* block = static_cast<TKSDBBlock*>(pin.B);
        // The free list continues through this block's next number, so it is read before the block
        // is initialized and its link cleared.
        blobs.SetNextFreeBlockNumber(block->NextNumber());
        block->Initialize(0);
        block->PutBlockData(0, std::min(per, total - done), reinterpret_cast<const uint8_t*>(Note.data()) + done);
        block->SetSignature(signature);
        // Only the first block carries the note's total length, which is where NoteOf looks for
        // it.
        block->SetTotalLength(first == 0 ? total : 0);
        block->SetPrevNumber(previous);
        block->SetNextNumber(0);
        block->SetIsDirty(true);
      }
      // The forward link can be set only now, as the number of this block was unknown when the
      // previous one was written.
      if (previous != 0) {
        TPin pin(blobs, previous);
        static_cast<TKSDBBlock*>(pin.B)->SetNextNumber(number);
      }
      if (first == 0) first = number;
      previous = number;
    }
    // A memo value takes nine bytes: the flag, the first block's number and the signature shared
    // by the blocks of its chain.
    image[notes->Offset] = 1;
    KSDBPutInt32(image.data() + notes->Offset + 1, first);
    KSDBPutInt32(image.data() + notes->Offset + 5, signature);
  }
  const int32_t number = data.GetNextFreeRecordNumber();
  {
    TPin pin(data, number);
    auto* record = static_cast<TKSDBRecord*>(pin.B);
    // The slot's own link becomes the new head of the free list; WriteSlot overwrites that link
    // below.
    data.SetNextFreeRecordNumber(record->NextFreeNumber());
  }
  // The record header holds the state in byte 0, the slot number in bytes 1 to 4, the record ID in
  // 5 to 8 and the hash in 9 to 24.
  image[0] = KSDB_RECORD_USED;
  KSDBPutInt32(image.data() + 1, number);
  KSDBPutInt32(image.data() + 5, data.GetNextRecordID());
  // Hashed once the fields are filled in; a field byte changed afterwards makes verification
  // report a checksum error.
  const TKSDBDigestBytes hash = KSDBCalcRecordHash(data, image.data());
  std::memcpy(image.data() + 9, hash.data(), 16);
  WriteSlot(Table, number, image);
  TKSDBIndexNavigator navigator(&data, &Table.IndexFile(), nullptr);
  navigator.Rebuild();
  navigator.InsertRecordKeys(image.data(), number);
  TKSDBTextIndexTree tree(&Table.IndexFile(), &data, nullptr, nullptr);
  if (tree.HasFields()) {
    const TKSDBTextIndexParams params = TextParams(Table);
    const TKSDBFullText text(params, data.LocaleID(), Name);
    // Taken from the image, so the word keys carry the ID stored in the record without drawing
    // another one.
    const int32_t id = KSDBGetInt32(image.data() + 5);
    text.InsertWordKeys(tree.Tree(), name->FieldNum, name->FieldName, number, id, Name);
    if (!Note.empty()) text.InsertWordKeys(tree.Tree(), notes->FieldNum, notes->FieldName, number, id, Note);
  }
  data.IncRecordCount();
  Table.FlushBuffers(true, true, true, true, false);
  return number;
}

TKSDBTextIndexParams TextParams(TKSDBTableManager& Table) {
  TKSDBTextIndexParams params;
  params.StopWords.SetLocaleID(Table.DataFile().LocaleID());
  if (!KSDBReadTextIndexParams(Table.IndexFile(), nullptr, params.StopWords, params.SpaceChars,
                               params.IncludeChars)) {
    throw std::runtime_error("changed");
  }
  return params;
}

std::vector<int32_t> TextSearch(TKSDBTableManager& Table, uint16_t FieldNum, const std::string& Search) {
  TKSDBDataFile& data = Table.DataFile();
  TKSDBTextIndexTree tree(&Table.IndexFile(), &data, nullptr, nullptr);
  const TKSDBTextIndexParams params = TextParams(Table);
  const TKSDBFullText text(params, data.LocaleID(), Table.ProperTableName());
  TKSDBSparseBitmap set;
  // An empty table still gets a bitmap of one bit.
  set.SetBitCount(std::max(data.IOBlocksUsed(), 1));
  text.BuildTextSearchSet(tree.Tree(), tree.Keys(), set, FieldNum, data.GetFieldDefinitionByNumber(FieldNum)->FieldName,
                          Search);
  std::vector<int32_t> found;
  // Bits stand for record numbers, which start at 1, so the result is in ascending order.
  for (int32_t n = 1; n <= data.IOBlocksUsed(); ++n) {
    if (set.BitSet(n)) found.push_back(n);
  }
  return found;
}

std::vector<uint8_t> ReadSlot(TKSDBTableManager& Table, int32_t Number) {
  TPin pin(Table.DataFile(), Number);
  // The bytes are copied before the pin is released, so the image stays valid after the buffer is
  // given back.
  return std::vector<uint8_t>(pin.B->Buffer(), pin.B->Buffer() + pin.B->Size());
}

void WriteSlot(TKSDBTableManager& Table, int32_t Number, const std::vector<uint8_t>& Image) {
  {
    TPin pin(Table.DataFile(), Number);
    // Only a pointer is passed, so Image must be a whole slot long, as ReadSlot returns it.
    pin.B->CopyBuffer(Image.data());
  }
  Table.FlushBuffers(true, true, true, true, false);
}

// Number is a BLOB block, not a record. Edit must not keep the reference, because the block is
// pinned only during the call.
void EditBlock(TKSDBTableManager& Table, int32_t Number, const std::function<void(TKSDBBlock&)>& Edit) {
  {
    TPin pin(Table.BlobFile(), Number);
    Edit(*static_cast<TKSDBBlock*>(pin.B));
  }
  Table.FlushBuffers(true, true, true, true, false);
}

std::string NameOf(TKSDBTableManager& Table, const std::vector<uint8_t>& Image) {
  const TKSDBFieldDefinition* name = Table.DataFile().GetFieldDefinitionByPos(1);
  return std::string(reinterpret_cast<const char*>(Image.data() + name->Offset + 1));
}

std::string NoteOf(TKSDBTableManager& Table, const std::vector<uint8_t>& Image, int32_t FieldPos) {
  const TKSDBFieldDefinition* notes = Table.DataFile().GetFieldDefinitionByPos(FieldPos);
  int32_t number = KSDBGetInt32(Image.data() + notes->Offset + 1);
  if (Image[notes->Offset] == 0 || number == 0) return "";
  std::string text;
  int32_t total = -1;
  // The step limit ends the walk on a damaged chain that loops back on itself.
  for (int32_t steps = 0; number != 0 && steps < 1000; ++steps) {
    TPin pin(Table.BlobFile(), number);
    auto* block = static_cast<TKSDBBlock*>(pin.B);
    if (total < 0) total = block->TotalLength();
    std::vector<uint8_t> bytes(block->Length());
    block->GetBlockData(0, block->Length(), bytes.data());
    text.append(bytes.begin(), bytes.end());
    number = block->NextNumber();
  }
  // Cuts whatever lies past the length stored in the first block; a chain holding less yields what
  // it has, and a negative length yields an empty string.
  return text.substr(0, static_cast<size_t>(std::max(total, 0)));
}

std::vector<std::string> TLines::Findings() const {
  // With fewer than two lines the range below would be invalid; with exactly two it is empty.
  if (All.size() < 2) return {};
  return std::vector<std::string>(All.begin() + 1, All.end() - 1);
}

// Returns 0 when Action completes. Other exceptions, such as the runtime_error from TPin, pass
// through to the test.
uint16_t ErrorOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EKSDBEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

}  // namespace kstest
