#include "engine/storage/ksdben/table_repair.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_set>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdbcr/md5.h"
#include "engine/storage/ksdben/blobbuffer.h"
#include "engine/storage/ksdben/blobfile.h"
#include "engine/storage/ksdben/blobops.h"
#include "engine/storage/ksdben/database_manager.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/fulltext.h"
#include "engine/storage/ksdben/indexfile.h"
#include "engine/storage/ksdben/indexnav.h"
#include "engine/storage/ksdben/indexpage_codec.h"
#include "engine/storage/ksdben/journal.h"
#include "engine/storage/ksdben/services.h"
#include "engine/storage/ksdben/table_manager.h"
#include "engine/storage/ksdben/textparams.h"
#include "engine/storage/ksdblb/bitmap.h"
#include "platform/runtime/datetime.h"

namespace ksdb {

namespace {

std::string Num(int64_t value) { return std::to_string(value); }

std::string NowText() {
  const ks::TDateTime now = ks::Now();
  return ks::DateToStr(now) + " " + ks::TimeToStr(now);
}

// A pinned buffer of a table file, given back at the end of its scope.
class TSlotRef {
 public:
  TSlotRef(TKSDBBufferedFile& File, TKSDBCursor* Cursor, int32_t Number) : FFile(File) {
    if (!FFile.GetBuffer(Cursor, 0, Number, false, KSDB_DIRECTION_NONE, FBuffer) || FBuffer == nullptr) {
      FBuffer = nullptr;
      FFile.BuffersCorrupt();
    }
  }
  ~TSlotRef() {
    if (FBuffer != nullptr) FFile.PutBuffer(FBuffer);
  }
  TSlotRef(const TSlotRef&) = delete;
  TSlotRef& operator=(const TSlotRef&) = delete;
  TKSDBBuffer* Get() const { return FBuffer; }

 private:
  TKSDBBufferedFile& FFile;
  TKSDBBuffer* FBuffer = nullptr;
};

// Adds the keys of the leaves under page Number to Count.  False for a page
// outside the file or met twice (the pages run in a loop).
bool CountLeafKeys(TKSDBBTree& tree, int32_t number, std::unordered_set<int32_t>& visited, int64_t& count) {
  if (number <= 0 || number > tree.IndexFile()->IOBlocksUsed() || !visited.insert(number).second) return false;
  TKSDBPageRef page;
  if (!tree.GetPage(number, page)) return false;
  const int32_t n = page->NumberOfKeys();
  if (KSDBIsLeafPage(page->PageType())) {
    count += n;
    return true;
  }
  std::vector<int32_t> children;
  for (int32_t i = 1; i <= n; ++i) children.push_back(page->GetRecordNumber(i));
  page.Release();
  for (int32_t child : children) {
    if (!CountLeafKeys(tree, child, visited, count)) return false;
  }
  return true;
}

// Sets the data header's locale identifier in memory, the rest as it is.
void SetLocale(TKSDBDataFile& data, int32_t id) {
  const TKSDBDataHeader h = data.Header();
  data.UpdateHeader(id, h.UserMajorVersion, h.UserMinorVersion, h.Encrypted, h.Digest, h.Description,
                    h.IndexPageSize, h.BlobBlockSize, h.LastAutoIncID);
}

// For a locale identifier the engine does not know: the first locale it
// knows under which the keys of every index of Table are in order, -1 when
// there is none.
int32_t LocaleOfIndexKeys(TKSDBTableManager& table, TKSDBCursor* cursor) {
  TKSDBDataFile& data = table.DataFile();
  const TKSDBEngineManager& engine = *KSDBGetEngineManager();
  const int32_t damaged = data.LocaleID();
  if (damaged == 0 || engine.IsValidLocale(damaged)) return -1;
  // A damaged identifier that kept its language identifier (the low 16
  // bits) is tried first, then byte order, then the locales in list order.
  std::vector<int32_t> candidates = {damaged & 0xFFFF, 0};
  std::vector<std::pair<std::string, int32_t>> names;
  engine.GetLocaleNames(names);
  for (const auto& entry : names) candidates.push_back(entry.second);
  // Only string key fields are ordered by the locale.
  auto underLocale = [&](int32_t pos) {
    const TKSDBIndexDefinition& d = table.IndexFile().GetIndexDefinition(pos);
    for (int32_t i = 0; i < d.KeyFieldCount; ++i) {
      const TKSDBFieldDefinition* f = data.GetFieldDefinitionByNumber(d.KeyFields[i]);
      if (f != nullptr && f->DataType == KSDB_TYPE_STRING) return true;
    }
    return false;
  };
  auto inOrder = [&](int32_t id) {
    SetLocale(data, id);
    TKSDBIndexNavigator navigator(&data, &table.IndexFile(), cursor);
    for (int32_t pos = 0; pos <= table.IndexFile().IndexCount(); ++pos) {
      const int32_t root = table.IndexFile().GetRootPageNumber(pos);
      if (root == 0 || !underLocale(pos)) continue;
      TKSDBBTree& tree = navigator.TreeAt(pos);
      int64_t count = 0;
      std::unordered_set<int32_t> visited;
      if (!CountLeafKeys(tree, root, visited, count) || count > INT32_MAX ||
          !tree.VerifyIndexPage(root, nullptr, static_cast<int32_t>(count))) {
        return false;
      }
    }
    return true;
  };
  int32_t found = -1;
  try {
    for (int32_t id : candidates) {
      if ((id == 0 || engine.IsValidLocale(id)) && inOrder(id)) {
        found = id;
        break;
      }
    }
  } catch (const std::exception&) {
    found = -1;
  }
  SetLocale(data, damaged);
  return found;
}

}  // namespace

TKSDBDigestBytes KSDBCalcRecordHash(TKSDBDataFile& dataFile, const uint8_t* record) {
  const int32_t length = dataFile.Header().RecordLength;
  TMD5Digest digest;
  if (dataFile.BlobFieldCount() == 0) {
    digest = KSDBMD5OfBuffer(record + KSDB_RECORD_HEADER_SIZE, static_cast<size_t>(length - KSDB_RECORD_HEADER_SIZE));
  } else {
    std::vector<uint8_t> work(static_cast<size_t>(length), 0);
    for (int32_t i = 1; i <= dataFile.FieldCount(); ++i) {
      const TKSDBFieldDefinition* d = dataFile.GetFieldDefinitionByPos(i);
      if (d == nullptr || d->DataType == KSDB_TYPE_BLOB || d->Hidden) continue;
      std::memcpy(work.data() + d->Offset, record + d->Offset, static_cast<size_t>(d->DataSize) + 1);
    }
    digest = KSDBMD5OfBuffer(work.data() + KSDB_RECORD_HEADER_SIZE,
                             static_cast<size_t>(length - KSDB_RECORD_HEADER_SIZE));
  }
  TKSDBDigestBytes bytes;
  KSDBMD5DigestToBytes(digest, bytes.data());
  return bytes;
}

TKSDBTableRepair::TKSDBTableRepair(TKSDBTableManager& table, TKSDBCursor* cursor, TKSDBRepairLog* log,
                                   TKSDBRepairProgress progress, int32_t progressStep)
    : FTable(table),
      FCursor(cursor),
      FLog(log),
      FProgress(std::move(progress)),
      FProgressStep(std::max<int32_t>(progressStep, 1)),
      FData(table.DataFile()) {}

TKSDBTableRepair::~TKSDBTableRepair() = default;

void TKSDBTableRepair::Damaged(uint16_t code) {
  FValid = false;
  if (FFirstDamage == 0) FFirstDamage = code;
}

void TKSDBTableRepair::RecordFailed(const std::exception& error, int32_t n, int32_t id) {
  Log("Unexpected error '" + std::string(error.what()) + "'" +
      Mode(" during verification for physical record # ", " during repair for physical record # ") + Num(n) +
      " (logical record ID of " + Num(id) + "), " + Mode("continuing with verification", "continuing with repair"));
  Damaged(KSDB_FILECORRUPT);
}

void TKSDBTableRepair::Log(const std::string& message) {
  if (FLog != nullptr) FLog->LogMessage(message);
}

void TKSDBTableRepair::Step(const std::string& text, int32_t percent) {
  if (FProgress) FProgress(text, percent);
}

void TKSDBTableRepair::RecordProgress(const std::string& text, int32_t n, int32_t total, int32_t& lastPercent) {
  if (total <= 0) return;
  const auto percent = static_cast<int32_t>(static_cast<int64_t>(n) * 100 / total);
  if (percent >= lastPercent + FProgressStep) {
    lastPercent = percent;
    Step(text, percent);
  }
}

std::string TKSDBTableRepair::Mode(const std::string& verify, const std::string& repair) const {
  return FOptions.VerifyOnly ? verify : repair;
}

std::string TKSDBTableRepair::RecordText(int32_t n, int32_t id) const {
  return Num(n) + " (logical record ID of " + Num(id) + ")" + (FOptions.VerifyOnly ? "" : KSDB_ERROR_FIXED);
}

bool TKSDBTableRepair::Run(const TKSDBRepairOptions& options) {
  FOptions = options;
  if (FOptions.RecoverDeletedRecords) FOptions.ForceIndexRebuild = true;
  const std::string name = FTable.ProperTableName();
  Log(Mode("Verification of table ", "Repair of table ") + name + " " + "started at " + NowText());

  KeepStoredHeader();
  CheckHeaders();

  for (int32_t i = 1; i <= FData.FieldCount(); ++i) {
    const TKSDBFieldDefinition* d = FData.GetFieldDefinitionByPos(i);
    if (d == nullptr) continue;
    if (d->DataType == KSDB_TYPE_BLOB) FBlobFields.push_back(d);
    if (d->DataType == KSDB_TYPE_INTEGER && d->SubType == KSDB_SUBTYPE_AUTOINC) FAutoIncFields.push_back(d);
  }
  FNavigator = std::make_unique<TKSDBIndexNavigator>(&FData, &FTable.IndexFile(), FCursor);
  FNavigator->Rebuild();
  FNavigator->SetIndexPos(KSDB_PHYSICAL_ORDER);
  StartFullText();

  FIDs = std::make_unique<TKSDBSparseBitmap>();
  FIDs->SetBitCount(INT32_MAX);
  FLiveIDs = std::make_unique<TKSDBSparseBitmap>();
  FLiveIDs->SetBitCount(INT32_MAX);
  FBlocks = std::make_unique<TKSDBSparseBitmap>();
  FBlocks->SetBitCount(INT32_MAX);
  FIndexedIDs = std::make_unique<TKSDBSparseBitmap>();
  FIndexedIDs->SetBitCount(INT32_MAX);
  WalkStoredFreeChain();
  if (FTellsIndexedSlots) FTellsIndexedSlots = TreesWalkable();
  FStartingLastID = FData.GetLastRecordID();
  FExpectedNextID = FStartingLastID;

  RecordPass();
  if (FIndexesValid && !FOptions.ForceIndexRebuild) IndexStructurePass();
  if (FOptions.ForceIndexRebuild || !FIndexesValid) RebuildIndexes();
  CheckCounters();

  Log(Mode("Verification of table ", "Repair of table ") + name + " " + "completed at " + NowText());
  return FValid;
}

void TKSDBTableRepair::KeepStoredHeader() {
  const TKSDBDataHeader& h = FData.Header();
  FStoredNextFree = h.NextFreeRecord;
  FStoredNextEnding = h.NextEndingRecord;
  FStoredLastID = h.LastRecordID;
}

void TKSDBTableRepair::WalkStoredFreeChain() {
  FOnStoredChain = std::make_unique<TKSDBSparseBitmap>();
  FOnStoredChain->SetBitCount(INT32_MAX);
  // Deleted slots being brought back are all on the chain: it disowns none.
  if (FOptions.RecoverDeletedRecords) return;
  const int32_t slots = SlotsOnDisk();
  std::vector<uint8_t> image;
  int32_t n = FStoredNextFree;
  try {
    while (n > 0 && n <= slots && !FOnStoredChain->BitSet(n)) {
      FOnStoredChain->SetBit(n);
      ReadSlot(n, image);
      // A slot in use ends the chain: an append into it was cut short
      // before the header took it off.
      if (image[0] == KSDB_RECORD_USED) break;
      n = KSDBGetInt32(image.data() + 1);
    }
  } catch (const std::exception&) {
    // The slots read so far are the chain the headers vouch for.
  }
}

bool TKSDBTableRepair::TreesWalkable() {
  try {
    for (int32_t pos = 0; pos <= FTable.IndexFile().IndexCount(); ++pos) {
      const int32_t root = FTable.IndexFile().GetRootPageNumber(pos);
      if (root == 0) continue;
      int64_t count = 0;
      std::unordered_set<int32_t> visited;
      if (!CountLeafKeys(FNavigator->TreeAt(pos), root, visited, count)) return false;
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

int32_t TKSDBTableRepair::SlotsOnDisk() const {
  const int32_t length = FData.Header().RecordLength;
  const int64_t onDisk = length > 0 ? std::max<int64_t>(FData.GetSize() - FData.HeaderSize(), 0) / length : 0;
  return static_cast<int32_t>(std::min<int64_t>(onDisk, INT32_MAX));
}

void TKSDBTableRepair::CheckHeaders() {
  const std::string step = Mode("Verifying headers", "Repairing headers");
  Step(step, 0);
  const bool verify = FOptions.VerifyOnly;
  // Open refuses a locale the engine does not know (15878).  Its index keys
  // were ordered under the lost value: repair takes a locale under which
  // they are in order, and the header check reports the value it leaves
  // for a person to set when there is none.
  if (!verify) {
    const int32_t damaged = FData.LocaleID();
    const int32_t keysLocale = LocaleOfIndexKeys(FTable, FCursor);
    if (keysLocale >= 0) {
      Log("Invalid locale identifier " + Num(damaged) + " in table header" + KSDB_ERROR_FIXED + " (set to " +
          Num(keysLocale) + ", a locale under which the index keys are in order)");
      SetLocale(FData, keysLocale);
      Damaged(KSDB_HEADERCORRUPT);
    }
  }
  const bool dataValid = FData.RepairHeaderTo(FLog, verify);
  const bool indexValid = FTable.IndexFile().RepairHeaderTo(FLog, verify);
  const bool blobValid = !FTable.HasBlobs() || FTable.BlobFile().RepairHeaderTo(FLog, verify);
  if (!dataValid || !indexValid || !blobValid) Damaged(KSDB_HEADERCORRUPT);
  FIndexesValid = indexValid;
  FTellsIndexedSlots = indexValid && !FTable.CutShortIndex() && !FTable.MissingIndex();
  if (FTable.CutShortIndex()) {
    Log("Index file shorter than its header says, recreated with the index definitions it still holds");
    Damaged(KSDB_INDEXCORRUPT);
    FIndexesValid = false;
  }
  if (FTable.MissingIndex()) {
    // The open recreated the index file with the record-ID primary index
    // alone: the definitions the lost file held are gone for good.
    Log("Index file missing or unreadable, recreated with only the record ID primary index; the definitions of "
        "the primary, secondary and text indexes it held could not be restored");
    Damaged(KSDB_INDEXCORRUPT);
    FIndexesValid = false;
  }
  ReadTextParams();
  Step(step, 100);
}

void TKSDBTableRepair::ReadTextParams() {
  FTextParams = std::make_unique<TKSDBTextIndexParams>();
  const int32_t locale = FData.LocaleID();
  FTextParams->StopWords.SetLocaleID(locale);
  try {
    // The table is this repair's alone: nothing changes it meanwhile.
    if (!KSDBReadTextIndexParams(FTable.IndexFile(), FCursor, FTextParams->StopWords, FTextParams->SpaceChars,
                                 FTextParams->IncludeChars)) {
      FTable.IndexFile().BuffersCorrupt();
    }
  } catch (const std::exception&) {
    Log(Mode("Invalid or corrupt text indexing parameters in index",
             "Invalid or corrupt text indexing parameters in index, error fixed"));
    // The index rebuild that follows writes them into the emptied file.
    FTextParams->SetDefaults(locale);
    Damaged(KSDB_HEADERCORRUPT);
    FIndexesValid = false;
  }
}

void TKSDBTableRepair::StartFullText() {
  FTextTree = std::make_unique<TKSDBTextIndexTree>(&FTable.IndexFile(), &FData, FCursor, nullptr);
  FFullText = std::make_unique<TKSDBFullText>(*FTextParams, FData.LocaleID(), FTable.ProperTableName());
  FTextSource = std::make_unique<TKSDBTextRecordSource>();
  FTextSource->Definition = &FTextTree->Definition();
  FTextSource->Lookup = [this](uint16_t n) { return FData.GetFieldDefinitionByNumber(n); };
  FTextSource->ReadMemo = [this](const TKSDBFieldDefinition& field, const uint8_t* record, std::string& text) {
    if (KSDBBlobFieldBlank(field, record)) return false;
    TKSDBBlobBuffer blob(FCursor);
    blob.SetFieldDefinition(&field);
    blob.SetBlockNumber(KSDBGetBlobReference(field, record));
    blob.SetSignature(KSDBGetBlobSignature(field, record));
    if (!KSDBReadBlobChain(FTable.BlobFile(), FCursor, blob, {})) FTable.BlobFile().BuffersCorrupt();
    text.assign(reinterpret_cast<const char*>(blob.Buffer()), static_cast<size_t>(blob.Size()));
    return true;
  };
}

bool TKSDBTableRepair::ReadSlot(int32_t n, std::vector<uint8_t>& image) {
  if (n > FData.IOBlocksUsed()) {
    // A verification reads the slots past the header's count (a repair has
    // counted them by now) from the file: the cache would add them.
    const int32_t length = FData.Header().RecordLength;
    image.assign(static_cast<size_t>(length), 0);
    FData.ReadAt(FData.HeaderSize() + static_cast<int64_t>(n - 1) * length, image.data(), length, false);
    FData.DecryptBuffer(image.data(), length);
    return true;
  }
  TSlotRef slot(FData, FCursor, n);
  const TKSDBBuffer* b = slot.Get();
  image.assign(b->Buffer(), b->Buffer() + b->Size());
  return true;
}

void TKSDBTableRepair::WriteSlot(int32_t n, const std::vector<uint8_t>& image) {
  TSlotRef slot(FData, FCursor, n);
  slot.Get()->CopyBuffer(image.data());
}

void TKSDBTableRepair::RecordPass() {
  const std::string step = Mode("Verifying record, index, and BLOB data", "Repairing record, index, and BLOB data");
  // The free-slot chain is built anew from the status bytes.
  if (!FOptions.VerifyOnly) FData.SetNextFreeRecordNumber(0);
  int32_t last = 0;
  std::vector<uint8_t> image;
  // The IDs and BLOB references of free slots are checked after every live
  // record has claimed its own: a stale one left in a deleted slot must
  // never take an ID or a block away from a live record.
  std::vector<int32_t> freeSlots;
  // A verification leaves a header that counts more slots than the file
  // holds as it is (its check reported it): the pass reads only the slots
  // that are there.  Slots past a count that is too low it reads too: a
  // repair counts them in its header check.
  auto slots = [&] {
    return FOptions.VerifyOnly ? SlotsOnDisk() : std::min(FData.IOBlocksUsed(), SlotsOnDisk());
  };
  // Runs Check over slot N and writes back what it changed.
  auto visit = [&](int32_t n, const std::function<bool(std::vector<uint8_t>&)>& check) {
    int32_t id = 0;
    bool changed = false;
    try {
      ReadSlot(n, image);
      id = KSDBGetInt32(image.data() + 5);
      changed = check(image);
    } catch (const std::exception& e) {
      RecordFailed(e, n, id);
    }
    if (changed && !FOptions.VerifyOnly) WriteSlot(n, image);
  };
  for (int32_t n = 1; n <= slots(); ++n) {
    visit(n, [&](std::vector<uint8_t>& slot) {
      const size_t dropped = FDroppedSlots.size();
      const bool changed = CheckRecord(n, slot);
      if (slot[0] != KSDB_RECORD_USED && FDroppedSlots.size() == dropped) freeSlots.push_back(n);
      return changed;
    });
    RecordProgress(step, n, slots(), last);
  }
  for (int32_t n : std::vector<int32_t>(std::move(FUnindexedSlots))) {
    visit(n, [&](std::vector<uint8_t>& slot) { return CheckUnindexedRecord(n, slot); });
  }
  const std::vector<int32_t> damaged = std::move(FDamagedSlots);
  FDamagedSlots.clear();
  for (int32_t n : damaged) {
    visit(n, [&](std::vector<uint8_t>& slot) {
      const bool changed = CheckDamagedRecord(n, slot);
      if (slot[0] == KSDB_RECORD_USED) FDamagedSlots.push_back(n);
      return changed;
    });
  }
  // Every live record has its ID and its blocks: a free or dropped slot
  // takes what is left, so that a stale ID or BLOB reference never takes
  // either from a record.
  for (int32_t n : freeSlots) {
    visit(n, [&](std::vector<uint8_t>& slot) {
      const bool changed = ClaimRecordID(n, slot);
      return CheckBlobFields(n, slot) || changed;
    });
  }
  for (int32_t n : FDroppedSlots) {
    visit(n, [&](std::vector<uint8_t>& slot) { return SettleDroppedRecord(n, slot); });
  }
  if (last != 100) Step(step, 100);
}

bool TKSDBTableRepair::CheckRecord(int32_t n, std::vector<uint8_t>& image) {
  bool changed = false;
  const bool recovered = FOptions.RecoverDeletedRecords && image[0] == KSDB_RECORD_FREE;
  if (recovered) {
    image[0] = KSDB_RECORD_USED;
    KSDBPutInt32(image.data() + 1, n);
    changed = true;
  }
  if (image[0] != KSDB_RECORD_USED) {
    // Its ID is claimed once every record has claimed its own.
    if (!FOptions.VerifyOnly) {
      ChainFreeSlot(n, image);
      changed = true;
    }
    return changed;
  }
  const int32_t id = KSDBGetInt32(image.data() + 5);
  const TKSDBDigestBytes hash = KSDBCalcRecordHash(FData, image.data());
  if (std::memcmp(hash.data(), image.data() + 9, hash.size()) != 0) {
    if (std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0; })) {
      return DropSlot(n, image, "Physical record # " + Num(n) + " holds no record (all its bytes are zero)");
    }
    if (!recovered && FOnStoredChain->BitSet(n)) {
      return DropSlot(n, image,
                      "Checksum for physical record # " + Num(n) + " (logical record ID of " + Num(id) +
                          ") is invalid and the slot is on the free list");
    }
    // A slot cut short by a crash can hold the start of one record and the
    // rest of another: it must not take the ID or the blocks of a sound one.
    FDamagedSlots.push_back(n);
    return changed;
  }
  TKeysHeld held = TKeysHeld::NotLooked;
  if (FTellsIndexedSlots && !recovered) {
    held = KeysHeld(n, image);
    if (held == TKeysHeld::None) {
      // Its ID may be an indexed slot's: that one claims it first.
      FUnindexedSlots.push_back(n);
      return changed;
    }
    if (held != TKeysHeld::Unknown && id > 0) {
      FIndexedIDs->SetBit(id);
      FHighestIndexedID = std::max(FHighestIndexedID, id);
    }
  }
  if (ClaimRecordID(n, image)) changed = true;
  // A new ID is a new key of the record-ID index: looked up again.
  if (KSDBGetInt32(image.data() + 5) != id) held = TKeysHeld::NotLooked;
  FLiveIDs->SetBit(KSDBGetInt32(image.data() + 5));
  if (CheckLiveRecord(n, image, held)) changed = true;
  return changed;
}

bool TKSDBTableRepair::CheckUnindexedRecord(int32_t n, std::vector<uint8_t>& image) {
  const int32_t id = KSDBGetInt32(image.data() + 5);
  // IDs wrap from MaxInt to 1: once an indexed record holds an ID past the
  // stored last one, that one no longer tells which IDs were issued.
  const bool idUnissued = id > FStoredLastID && FHighestIndexedID <= FStoredLastID;
  if (FOnStoredChain->BitSet(n) || n >= FStoredNextEnding || idUnissued || (id > 0 && FIndexedIDs->BitSet(id))) {
    return DropSlot(n, image,
                    "Physical record # " + Num(n) + " (logical record ID of " + Num(id) +
                        ") was written by a commit that did not complete");
  }
  bool changed = ClaimRecordID(n, image);
  FLiveIDs->SetBit(KSDBGetInt32(image.data() + 5));
  if (CheckLiveRecord(n, image, KSDBGetInt32(image.data() + 5) == id ? TKeysHeld::None : TKeysHeld::NotLooked)) {
    changed = true;
  }
  return changed;
}

bool TKSDBTableRepair::DropSlot(int32_t n, std::vector<uint8_t>& image, const std::string& finding) {
  Log(Mode(finding, finding + ", error fixed but physical record deleted"));
  Damaged(KSDB_FILECORRUPT);
  FDroppedSlots.push_back(n);
  if (FOptions.VerifyOnly) return false;
  ChainFreeSlot(n, image);
  return true;
}

bool TKSDBTableRepair::SettleDroppedRecord(int32_t n, std::vector<uint8_t>& image) {
  bool changed = false;
  int32_t id = KSDBGetInt32(image.data() + 5);
  // The slot keeps an ID of its own, as every slot does; the drop's line
  // already names it.
  if (id <= 0 || FIDs->BitSet(id)) {
    if (FOptions.VerifyOnly) {
      FExpectedNextID = FExpectedNextID == INT32_MAX ? 1 : FExpectedNextID + 1;
      id = FExpectedNextID;
    } else {
      id = FData.GetNextRecordID();
      KSDBPutInt32(image.data() + 5, id);
      changed = true;
    }
  }
  FIDs->SetBit(id);
  FHighestID = std::max(FHighestID, id);
  if (CheckBlobFields(n, image)) changed = true;
  if (!FOptions.VerifyOnly) {
    // Its memos went with the record.  Their blocks stay as the cut commit
    // left them (on the free list or past it): freeing them again could put
    // one on the list twice.
    for (const TKSDBFieldDefinition* d : FBlobFields) {
      uint8_t* value = image.data() + d->Offset;
      if (value[0] == 0 && KSDBGetInt32(value + 1) == 0) continue;
      value[0] = 0;
      KSDBPutInt32(value + 1, 0);
      changed = true;
    }
  }
  return changed;
}

bool TKSDBTableRepair::CheckDamagedRecord(int32_t n, std::vector<uint8_t>& image) {
  const int32_t id = KSDBGetInt32(image.data() + 5);
  Log("Checksum for physical record # " + Num(n) + " (logical record ID of " + Num(id) + ") is invalid and " +
      Mode("the data is most likely corrupted", "the data is most likely corrupted, error fixed"));
  Damaged(KSDB_FILECORRUPT);
  if (id > 0 && FLiveIDs->BitSet(id)) {
    // The sound record of this ID is the one that stays.
    const std::string what = "Physical record # " + Num(n) + " (logical record ID of " + Num(id) +
                             ") is a damaged copy of another record";
    Log(Mode(what, what + ", error fixed but physical record deleted"));
    if (FOptions.VerifyOnly) return false;
    for (const TKSDBFieldDefinition* d : FBlobFields) {
      uint8_t* value = image.data() + d->Offset;
      value[0] = 0;
      KSDBPutInt32(value + 1, 0);
    }
    // The freed slot keeps an ID of its own: every slot's ID is unique.
    const int32_t freeID = FData.GetNextRecordID();
    KSDBPutInt32(image.data() + 5, freeID);
    FIDs->SetBit(freeID);
    FHighestID = std::max(FHighestID, freeID);
    ChainFreeSlot(n, image);
    return true;
  }
  bool changed = ClaimRecordID(n, image);
  if (!FOptions.VerifyOnly) {
    const TKSDBDigestBytes hash = KSDBCalcRecordHash(FData, image.data());
    std::memcpy(image.data() + 9, hash.data(), hash.size());
    changed = true;
  }
  if (CheckLiveRecord(n, image)) changed = true;
  return changed;
}

bool TKSDBTableRepair::ClaimRecordID(int32_t n, std::vector<uint8_t>& image) {
  bool changed = false;
  int32_t id = KSDBGetInt32(image.data() + 5);
  // IDs are positive; one that is not, or that another slot already holds,
  // is replaced.
  if (id <= 0 || FIDs->BitSet(id)) {
    Log("Record ID " + Num(id) + " for physical record # " + Num(n) + " is invalid" +
        (FOptions.VerifyOnly ? "" : KSDB_ERROR_FIXED));
    if (FOptions.VerifyOnly) {
      FExpectedNextID = FExpectedNextID == INT32_MAX ? 1 : FExpectedNextID + 1;
      id = FExpectedNextID;
    } else {
      id = FData.GetNextRecordID();
      changed = true;
    }
    KSDBPutInt32(image.data() + 5, id);
    Damaged(KSDB_FILECORRUPT);
  }
  FIDs->SetBit(id);
  FHighestID = std::max(FHighestID, id);
  return changed;
}

bool TKSDBTableRepair::CheckLiveRecord(int32_t n, std::vector<uint8_t>& image, TKeysHeld held) {
  bool changed = false;
  ++FActiveRecords;
  if (FIndexesValid && !FOptions.ForceIndexRebuild) {
    if (held == TKeysHeld::NotLooked) held = KeysHeld(n, image);
    if (held != TKeysHeld::All) FIndexesValid = false;
  }
  for (const TKSDBFieldDefinition* d : FAutoIncFields) {
    if (image[d->Offset] != 0) FHighestAutoInc = std::max(FHighestAutoInc, KSDBGetInt32(image.data() + d->Offset + 1));
  }
  if (CheckBlobFields(n, image)) changed = true;
  if (FIndexesValid && !FOptions.ForceIndexRebuild && !CheckTextKeys(n, image)) FIndexesValid = false;
  return changed;
}

bool TKSDBTableRepair::CheckTextKeys(int32_t n, const std::vector<uint8_t>& image) {
  if (!FTextTree->HasFields()) return true;
  try {
    return FFullText->VerifyTextKeys(FTextTree->Tree(), *FTextSource, image.data(), n, &FTextKeys);
  } catch (const std::exception&) {
    return false;
  }
}

bool TKSDBTableRepair::TextIndexMatches() {
  if (!FTextTree->HasFields()) return true;
  try {
    TKSDBBTree& tree = FTextTree->Tree();
    const int32_t root = FTable.IndexFile().GetRootPageNumber(KSDB_TEXT_INDEX_POS);
    int64_t count = 0;
    std::unordered_set<int32_t> visited;
    if (root != 0 && !CountLeafKeys(tree, root, visited, count)) return false;
    if (count != FTextKeys) return false;
    return count == 0 || tree.VerifyIndexPage(root, nullptr, static_cast<int32_t>(count));
  } catch (const std::exception&) {
    return false;
  }
}

TKSDBTableRepair::TKeysHeld TKSDBTableRepair::KeysHeld(int32_t n, const std::vector<uint8_t>& image) {
  int32_t held = 0;
  const int32_t count = FTable.IndexFile().IndexCount() + 1;
  try {
    uint8_t key[KSDB_MAX_KEY_SIZE];
    for (int32_t pos = 0; pos < count; ++pos) {
      FNavigator->KeysAt(pos).GetKeyValues(image.data(), key);
      if (FNavigator->TreeAt(pos).IndexKeyExistsForRecord(key, n)) ++held;
    }
  } catch (const std::exception&) {
    return TKeysHeld::Unknown;
  }
  return held == count ? TKeysHeld::All : held == 0 ? TKeysHeld::None : TKeysHeld::Some;
}

bool TKSDBTableRepair::CheckBlobFields(int32_t n, std::vector<uint8_t>& image) {
  if (FBlobFields.empty()) return false;
  bool changed = false;
  const int32_t id = KSDBGetInt32(image.data() + 5);
  const int32_t blocksInUse = FTable.BlobFile().IOBlocksUsed();
  for (const TKSDBFieldDefinition* d : FBlobFields) {
    uint8_t* value = image.data() + d->Offset;
    int32_t first = KSDBGetInt32(value + 1);
    const int32_t signature = KSDBGetInt32(value + 5);
    const bool notBlank = value[0] != 0;
    if (first != 0) {
      if (first > blocksInUse || first < 0) {
        Log(FOptions.VerifyOnly ? "Invalid BLOB offset into BLOB file for physical record # " + Num(n) +
                                      " (logical record ID of " + Num(id) + ")"
                                : "Invalid BLOB offset into BLOB file for physical record # " + Num(n) +
                                      "(logical record ID of " + Num(id) + "), error fixed");
        first = 0;
        Damaged(KSDB_MEMOCORRUPT);
      } else if (!VerifyBlobChain(first, signature, n, id)) {
        Damaged(KSDB_MEMOCORRUPT);
      }
    } else if (notBlank) {
      Log(FOptions.VerifyOnly ? "Invalid BLOB offset into BLOB file for physical record # " + Num(n) +
                                    " (logical record ID of " + Num(id) + ")"
                              : "Invalid BLOB offset into BLOB file for physical record # " + Num(n) +
                                    "(logical record ID of " + Num(id) + "), error fixed");
      Damaged(KSDB_MEMOCORRUPT);
    }
    if (!FOptions.VerifyOnly) {
      const int32_t stored = KSDBGetInt32(value + 1);
      if (first == 0 && (stored != 0 || notBlank)) {
        value[0] = 0;
        KSDBPutInt32(value + 1, 0);
        changed = true;
      }
    }
  }
  return changed;
}

bool TKSDBTableRepair::VerifyBlobChain(int32_t& firstBlock, int32_t signature, int32_t n, int32_t id) {
  if (firstBlock == 0) return true;
  const bool repair = !FOptions.VerifyOnly;
  bool sound = true;
  auto report = [&](const std::string& start) {
    Log(start + Num(n) + " (logical record ID of " + Num(id) + ")" + (repair ? KSDB_ERROR_FIXED : ""));
    sound = false;
  };
  TKSDBBlobFile& blobs = FTable.BlobFile();
  const int32_t blocksInUse = blobs.IOBlocksUsed();
  const int32_t dataSize = KSDBBlobBlockDataSize(FData.BlobBlockSize());

  TSlotRef firstRef(blobs, FCursor, firstBlock);
  auto* first = static_cast<TKSDBBlock*>(firstRef.Get());
  if (first->Signature() != signature) {
    if (FOptions.FixBlobSignatures) {
      first->SetSignature(signature);
    } else {
      report("Invalid BLOB offset in BLOB file for physical record # ");
      if (repair) firstBlock = 0;
      return false;
    }
  }
  const int32_t total = first->TotalLength();
  if (repair) first->SetPrevNumber(0);
  if (FBlocks->BitSet(firstBlock)) {
    report("Invalid BLOB offset in BLOB file for physical record # ");
    if (repair) firstBlock = 0;
    return false;
  }
  FBlocks->SetBit(firstBlock);
  if (total <= 0) return sound;

  int64_t sum = 0;
  std::unique_ptr<TSlotRef> currentRef;
  TKSDBBlock* current = first;
  int32_t currentNumber = firstBlock;
  for (;;) {
    if (sum < total) {
      const auto expected = static_cast<uint16_t>(std::min<int64_t>(dataSize, total - sum));
      if (current->Length() != expected) {
        report("Invalid block size in BLOB file for physical record # ");
        if (repair) current->SetLength(expected);
      }
    }
    const int32_t next = current->NextNumber();
    if (next == 0) break;
    if (next > blocksInUse || next <= 0) {
      report("Invalid intra-block pointer in BLOB file for physical record # ");
      if (repair) current->SetNextNumber(0);
      break;
    }
    if (FBlocks->BitSet(next)) {
      report("Recursive intra-block pointer in BLOB file for physical record # ");
      if (repair) current->SetNextNumber(0);
      break;
    }
    FBlocks->SetBit(next);
    auto nextRef = std::make_unique<TSlotRef>(blobs, FCursor, next);
    auto* nextBlock = static_cast<TKSDBBlock*>(nextRef->Get());
    if (sum < total) sum += current->Length();
    if (repair) nextBlock->SetPrevNumber(currentNumber);
    currentRef = std::move(nextRef);
    current = nextBlock;
    currentNumber = next;
  }
  if (sum < total) sum += current->Length();
  if (sum != total) {
    report("BLOB size mismatch in BLOB file for physical record # ");
    if (repair) first->SetTotalLength(static_cast<int32_t>(sum));
  }
  return sound;
}

void TKSDBTableRepair::IndexStructurePass() {
  const std::string step = Mode("Verifying index data", "Repairing index data");
  const int32_t count = FTable.IndexFile().IndexCount();
  for (int32_t pos = 0; pos <= count && FIndexesValid; ++pos) {
    if (FActiveRecords > 0) {
      try {
        const int32_t root = FTable.IndexFile().GetRootPageNumber(pos);
        if (!FNavigator->TreeAt(pos).VerifyIndexPage(root, nullptr, FActiveRecords)) FIndexesValid = false;
      } catch (const std::exception&) {
        FIndexesValid = false;
      }
    }
    if (count > 0) Step(step, static_cast<int32_t>(static_cast<int64_t>(pos) * 100 / count));
  }
  if (FIndexesValid && !TextIndexMatches()) FIndexesValid = false;
  Step(step, 100);
}

void TKSDBTableRepair::ChainFreeSlot(int32_t n, std::vector<uint8_t>& image) {
  image[0] = KSDB_RECORD_FREE;
  KSDBPutInt32(image.data() + 1, FData.Header().NextFreeRecord);
  FData.SetNextFreeRecordNumber(n);
}

void TKSDBTableRepair::FreeBlobChain(int32_t firstBlock) {
  TKSDBBlobFile& blobs = FTable.BlobFile();
  const int32_t blocksInUse = blobs.IOBlocksUsed();
  int32_t number = firstBlock;
  // The record pass cut every chain to a sound one; the bound only keeps a
  // walk of a verified-only table finite.
  for (int32_t steps = 0; number > 0 && number <= blocksInUse && steps < blocksInUse; ++steps) {
    TSlotRef ref(blobs, FCursor, number);
    auto* block = static_cast<TKSDBBlock*>(ref.Get());
    const int32_t next = block->NextNumber();
    block->Initialize(0);
    block->SetNextNumber(blobs.Header().NextFreeBlock);
    block->SetIsDirty(true);
    blobs.SetNextFreeBlockNumber(number);
    number = next;
  }
}

void TKSDBTableRepair::DropRecord(int32_t n, std::vector<uint8_t>& image) {
  // The words first: a memo's text goes with its blocks.
  if (FTextTree->HasFields()) FFullText->RemoveTextKeys(FTextTree->Tree(), *FTextSource, image.data());
  for (const TKSDBFieldDefinition* d : FBlobFields) {
    uint8_t* value = image.data() + d->Offset;
    const int32_t first = KSDBGetInt32(value + 1);
    if (first > 0) FreeBlobChain(first);
    value[0] = 0;
    KSDBPutInt32(value + 1, 0);
  }
  ChainFreeSlot(n, image);
  WriteSlot(n, image);
  --FActiveRecords;
}

void TKSDBTableRepair::RebuildIndexes() {
  if (!FOptions.ForceIndexRebuild) Damaged(KSDB_INDEXCORRUPT);
  if (FOptions.VerifyOnly) {
    Log("Indexes do not match record data and are invalid");
  } else {
    if (!FOptions.ForceIndexRebuild) Log("Indexes do not match record data and are invalid, starting to fix indexes");
    FTable.EmptyIndex();
    FNavigator->Rebuild();
    FNavigator->SetIndexPos(KSDB_PHYSICAL_ORDER);
    FTextTree->Reset();
    const bool text = FTextTree->HasFields();
    const std::string step = FOptions.ForceIndexRebuild ? "Rebuilding indexes" : "Repairing indexes";
    int32_t last = 0;
    std::vector<uint8_t> image;
    const int32_t slots = FData.IOBlocksUsed();
    // Sound slots first, damaged ones after them: of two slots with one
    // unique key, the damaged one is the one the clash drops.
    std::vector<int32_t> order;
    order.reserve(static_cast<size_t>(std::max(slots, 0)));
    const std::unordered_set<int32_t> damaged(FDamagedSlots.begin(), FDamagedSlots.end());
    for (int32_t n = 1; n <= slots; ++n) {
      if (damaged.count(n) == 0) order.push_back(n);
    }
    for (int32_t n : FDamagedSlots) {
      if (n <= slots) order.push_back(n);
    }
    int32_t done = 0;
    for (int32_t n : order) {
      ++done;
      ReadSlot(n, image);
      if (image[0] == KSDB_RECORD_FREE) continue;
      const int32_t id = KSDBGetInt32(image.data() + 5);
      try {
        FNavigator->CheckUniqueKeys(image.data(), nullptr);
        FNavigator->InsertRecordKeys(image.data(), n);
        if (text) FFullText->RebuildTextKeys(FTextTree->Tree(), *FTextSource, image.data(), n);
      } catch (const EKSDBEngineError& e) {
        if (e.ErrorCode() == KSDB_KEYVIOL) {
          Log("Error rebuilding index keys for physical record # " + Num(n) + " (logical record ID of " + Num(id) +
              "), " + "error fixed but physical record deleted");
          try {
            DropRecord(n, image);
          } catch (const std::exception& dropError) {
            Log("Unexpected error '" + std::string(dropError.what()) + "'" +
                " during rebuild of index keys for physical record # " + Num(n) + " (logical record ID of " +
                Num(id) + "), " + "continuing with repair");
          }
        } else {
          Log("Unexpected error '" + std::string(e.what()) + "'" + " during rebuild of index keys for physical record # " +
              Num(n) + " (logical record ID of " + Num(id) + "), " + "continuing with repair");
        }
        Damaged(KSDB_INDEXCORRUPT);
      } catch (const std::exception& e) {
        Log("Unexpected error '" + std::string(e.what()) + "'" + " during rebuild of index keys for physical record # " +
            Num(n) + " (logical record ID of " + Num(id) + "), " + "continuing with repair");
        Damaged(KSDB_INDEXCORRUPT);
      }
      RecordProgress(step, done, slots, last);
    }
    // The emptied file lost the parameter chain with the trees.
    KSDBWriteTextIndexParams(FTable.IndexFile(), FCursor, FTextParams->StopWords, FTextParams->SpaceChars,
                             FTextParams->IncludeChars);
    if (last != 100) Step(step, 100);
  }
  if (!FOptions.ForceIndexRebuild && !FOptions.VerifyOnly) Log("Invalid indexes fixed");
}

void TKSDBTableRepair::CheckCounters() {
  const bool verify = FOptions.VerifyOnly;
  if (verify) {
    if (FExpectedNextID < FHighestID || FExpectedNextID == INT32_MAX) {
      Log("Invalid next available record ID of " + Num(FExpectedNextID));
      Damaged(KSDB_HEADERCORRUPT);
    }
  } else if (FData.GetLastRecordID() < FHighestID || FStartingLastID == INT32_MAX) {
    Log("Invalid next available record ID of " + Num(FData.GetLastRecordID()) + ", error fixed");
    FData.SetLastRecordID(FHighestID);
    Damaged(KSDB_HEADERCORRUPT);
  }
  const int32_t lastAutoInc = FData.GetLastAutoIncID();
  if (lastAutoInc < FHighestAutoInc || lastAutoInc == INT32_MAX) {
    Log("Invalid next available auto-increment value of " + Num(lastAutoInc) + (verify ? "" : KSDB_ERROR_FIXED));
    if (!verify) FData.SetLastAutoIncID(FHighestAutoInc);
    Damaged(KSDB_HEADERCORRUPT);
  }
  if (FData.RecordCount() != FActiveRecords) {
    if (FOptions.RecoverDeletedRecords) {
      Log("Record count adjusted to reflect undeleted records");
    } else {
      Log("Invalid total record count of " + Num(FData.RecordCount()) + (verify ? "" : KSDB_ERROR_FIXED));
    }
    if (!verify) FData.SetRecordCount(FActiveRecords);
    Damaged(KSDB_HEADERCORRUPT);
  }
}

bool KSDBRepairTable(TKSDBDatabaseManager& database, const std::string& tableName, const TKSDBRepairOptions& options,
                     TKSDBRepairLog* log, TKSDBRepairProgress progress, uint16_t* firstDamage) {
  if (database.IsRemote()) KSDBRaiseRemoteNotAvailable("RepairTable");
  if (!options.VerifyOnly) database.CheckNotReadOnly(tableName);
  // A commit whose journal was damaged is put back as far as the journal
  // holds it whole; the journal goes once the repair is done.
  TKSDBJournal* journal = options.VerifyOnly || database.InMemory() ? nullptr : &database.Journal();
  if (journal != nullptr) journal->StartSalvage(tableName);
  TKSDBTableManager* table = nullptr;
  try {
    table = database.OpenTable(tableName, tableName, true, false, false, false, false, false);
  } catch (...) {
    if (journal != nullptr) journal->FinishSalvage(false);
    throw;
  }
  bool valid = false;
  try {
    // A table manager the database kept open may still hold changes in its
    // caches: the files are checked as they are once those are written.  An
    // index file cut short holds nothing a verification may write.  A
    // verification writes nothing else: not even the headers' stamps.
    const bool mend = !options.VerifyOnly;
    const bool flushed = !(options.VerifyOnly && table->CutShortIndex());
    if (flushed) table->FlushBuffers(true, mend, mend, mend, false);
    TKSDBTableRepair repair(*table, nullptr, log, std::move(progress), database.ProgressPercent());
    valid = repair.Run(options);
    if (firstDamage != nullptr) *firstDamage = repair.FirstDamage();
    if (options.VerifyOnly) {
      table->CloseCutShortIndex();
      // What the checks left in memory is not the files' to take.
      if (flushed) table->DropUncommitted();
    } else {
      table->FlushBuffers(true, true, true, true, false);
    }
  } catch (...) {
    if (journal != nullptr) journal->FinishSalvage(false);
    try {
      database.CloseTable(table, true, false, false, false);
    } catch (const std::exception&) {
    }
    throw;
  }
  database.CloseTable(table, true, false, false, false);
  if (journal != nullptr) journal->FinishSalvage(true);
  return valid;
}

}  // namespace ksdb
