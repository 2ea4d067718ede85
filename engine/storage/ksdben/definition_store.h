// What the opens of this process decoded and checked of tables' field and
// index definitions, by file name.  An open that reads the same definition
// bytes as an earlier one (and a record length as long) takes the decoded
// fields from here and leaves out the checks those bytes passed; any other
// bytes, a table altered, restructured, made again or rewritten by another
// process, are decoded and checked anew.  Enciphered tables are not kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/formats.h"

namespace ksdb {

namespace definition_store {

// The fields decoded from Bytes (the field definition area as read) by an
// open of File that checked them, when Bytes and RecordLength are those of
// that open: Fields then holds them, Generation names that state (never 0).
bool TakeFields(const std::string& File, uint16_t RecordLength, const uint8_t* Bytes, size_t Size,
                std::vector<std::unique_ptr<TKSDBFieldDefinition>>& Fields, uint64_t& Generation);
// Keeps Fields, decoded from Bytes and checked; returns the state's generation.
uint64_t KeepFields(const std::string& File, uint16_t RecordLength, std::vector<uint8_t> Bytes,
                    const std::vector<std::unique_ptr<TKSDBFieldDefinition>>& Fields);

// Whether the index definitions of Slots (the slots in use, as read) and
// TextSlot (the full-text slot) passed the checks of an open of the index file
// File with as many indexes, pages as large and the data file's fields in
// the state FieldsGeneration.
bool IndexesChecked(const std::string& File, uint8_t IndexCount, int32_t PageSize, uint64_t FieldsGeneration,
                    const uint8_t* Slots, size_t SlotsSize, const uint8_t* TextSlot);
// Bytes: the slots in use, then the full-text slot.
void KeepIndexesChecked(const std::string& File, uint8_t IndexCount, int32_t PageSize, uint64_t FieldsGeneration,
                        std::vector<uint8_t> Bytes);

}  // namespace definition_store

}  // namespace ksdb
