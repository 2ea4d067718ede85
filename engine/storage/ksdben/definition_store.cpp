// The process-wide store of decoded and checked table definitions.
#include "engine/storage/ksdben/definition_store.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace ksdb {

namespace definition_store {

namespace {

// Past this many files the store starts again empty: a process that opens
// ever new tables keeps no more than this.
constexpr size_t kMostFiles = 4096;

// Held under the file's name. RecordLength and Bytes are what a later open must match before it is
// given Fields.
struct TKeptFields {
  uint16_t RecordLength = 0;
  std::vector<uint8_t> Bytes;
  std::vector<TKSDBFieldDefinition> Fields;
  uint64_t Generation = 0;
};

// FieldsGeneration ties the index checks to one state of the data file's fields: an open that
// brings another number finds no match, even with equal index bytes.
struct TKeptIndexes {
  uint8_t IndexCount = 0;
  int32_t PageSize = 0;
  uint64_t FieldsGeneration = 0;
  std::vector<uint8_t> Bytes;
};

// Section guards both maps and the counter. LastGeneration is raised before it is used, so the
// first state is 1 and 0 stays free to mean "no kept state".
struct TStore {
  std::mutex Section;
  std::unordered_map<std::string, TKeptFields> Fields;
  std::unordered_map<std::string, TKeptIndexes> Indexes;
  uint64_t LastGeneration = 0;
};

TStore& Store() {
  static TStore store;
  return store;
}

// The test for Size == 0 keeps memcmp from being handed the null pointer an empty buffer may have.
bool SameBytes(const std::vector<uint8_t>& Kept, const uint8_t* Bytes, size_t Size) {
  return Kept.size() == Size && (Size == 0 || std::memcmp(Kept.data(), Bytes, Size) == 0);
}

}  // namespace

bool TakeFields(const std::string& File, uint16_t RecordLength, const uint8_t* Bytes, size_t Size,
                std::vector<std::unique_ptr<TKSDBFieldDefinition>>& Fields, uint64_t& Generation) {
  TStore& store = Store();
  std::lock_guard<std::mutex> hold(store.Section);
  auto it = store.Fields.find(File);
  if (it == store.Fields.end()) return false;
  const TKeptFields& kept = it->second;
  if (kept.RecordLength != RecordLength || !SameBytes(kept.Bytes, Bytes, Size)) return false;
  // A miss above leaves Fields and Generation as the caller had them.
  Fields.clear();
  Fields.reserve(kept.Fields.size());
  // The caller gets its own copies, since the header checks and the repair change definitions in
  // place.
  for (const TKSDBFieldDefinition& f : kept.Fields) Fields.push_back(std::make_unique<TKSDBFieldDefinition>(f));
  Generation = kept.Generation;
  return true;
}

uint64_t KeepFields(const std::string& File, uint16_t RecordLength, std::vector<uint8_t> Bytes,
                    const std::vector<std::unique_ptr<TKSDBFieldDefinition>>& Fields) {
  TStore& store = Store();
  std::lock_guard<std::mutex> hold(store.Section);
  // A file already kept is replaced without emptying the store. For a new one at the limit both
  // maps go, as the index entries rest on generations of the fields dropped here. LastGeneration
  // runs on, so entries kept later cannot be mistaken for earlier ones.
  if (store.Fields.size() >= kMostFiles && store.Fields.find(File) == store.Fields.end()) {
    store.Fields.clear();
    store.Indexes.clear();
  }
  TKeptFields& kept = store.Fields[File];
  kept.RecordLength = RecordLength;
  kept.Bytes = std::move(Bytes);
  kept.Fields.clear();
  kept.Fields.reserve(Fields.size());
  for (const auto& f : Fields) kept.Fields.push_back(*f);
  // Keeping a file again gives a new number even for equal bytes, so index checks kept under the
  // old one no longer match.
  kept.Generation = ++store.LastGeneration;
  return kept.Generation;
}

bool IndexesChecked(const std::string& File, uint8_t IndexCount, int32_t PageSize, uint64_t FieldsGeneration,
                    const uint8_t* Slots, size_t SlotsSize, const uint8_t* TextSlot) {
  if (FieldsGeneration == 0) return false;
  TStore& store = Store();
  std::lock_guard<std::mutex> hold(store.Section);
  auto it = store.Indexes.find(File);
  if (it == store.Indexes.end()) return false;
  const TKeptIndexes& kept = it->second;
  // The size is compared before the memcmp calls, which would otherwise read past the end of a
  // shorter kept buffer.
  return kept.IndexCount == IndexCount && kept.PageSize == PageSize && kept.FieldsGeneration == FieldsGeneration &&
         kept.Bytes.size() == SlotsSize + KSDB_INDEX_DEFINITION_SIZE &&
         std::memcmp(kept.Bytes.data(), Slots, SlotsSize) == 0 &&
         std::memcmp(kept.Bytes.data() + SlotsSize, TextSlot, KSDB_INDEX_DEFINITION_SIZE) == 0;
}

void KeepIndexesChecked(const std::string& File, uint8_t IndexCount, int32_t PageSize, uint64_t FieldsGeneration,
                        std::vector<uint8_t> Bytes) {
  if (FieldsGeneration == 0) return;
  TStore& store = Store();
  std::lock_guard<std::mutex> hold(store.Section);
  // Kept fields do not depend on index entries, so here the index map alone is emptied.
  if (store.Indexes.size() >= kMostFiles && store.Indexes.find(File) == store.Indexes.end()) store.Indexes.clear();
  TKeptIndexes& kept = store.Indexes[File];
  kept.IndexCount = IndexCount;
  kept.PageSize = PageSize;
  kept.FieldsGeneration = FieldsGeneration;
  kept.Bytes = std::move(Bytes);
}

}  // namespace definition_store

}  // namespace ksdb
