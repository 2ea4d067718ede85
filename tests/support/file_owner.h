// A table double for the table files' own tests and fuzz targets: it answers
// what a table manager answers its files, from switches a test sets.  Its
// cipher is a stand-in that keeps the length and is its own inverse: every
// whole 8-byte block is XORed with a running byte and a tail under 8 bytes
// stays plain, as the engine's cipher leaves it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "engine/storage/ksdben/buffers.h"

namespace kstest {

class TFakeFileOwner : public ksdb::TKSDBTableFileOwner {
 public:
  explicit TFakeFileOwner(std::string Table = "Clubber", std::string Database = "Ravir")
      : FTable(std::move(Table)), FDatabase(std::move(Database)) {}

  std::string GetProperTableName() const override { return FTable; }
  std::string GetProperDatabaseName() const override { return FDatabase; }
  bool GetIsRemote() const override { return Remote; }
  bool GetInTransaction() const override { return InTransaction; }
  bool GetWrittenTo() const override { return WrittenTo; }
  void SetWrittenTo() override { WrittenTo = true; }
  bool GetStrictChangeDetection() const override { return Strict; }
  bool GetForceBufferFlush() const override { return ForceFlush; }
  bool DetectChanges(ksdb::TKSDBCursor* /*Cursor*/) override {
    ++DetectCalls;
    return ChangeFound;
  }
  bool GetEncrypted() const override { return Encrypted; }
  void Encrypt(uint8_t* Buffer, int32_t Size) override { Cipher(Buffer, Size); }
  void Decrypt(uint8_t* Buffer, int32_t Size) override { Cipher(Buffer, Size); }

  static void Cipher(uint8_t* Buffer, int32_t Size) {
    for (int32_t i = 0; i + 8 <= Size; i += 8) {
      for (int j = 0; j < 8; ++j) Buffer[i + j] ^= static_cast<uint8_t>(0x5A + i / 8 + j);
    }
  }

  bool Remote = false;
  bool InTransaction = false;
  bool WrittenTo = false;
  bool Strict = true;
  bool ForceFlush = false;
  bool ChangeFound = false;
  bool Encrypted = false;
  int DetectCalls = 0;

 private:
  std::string FTable;
  std::string FDatabase;
};

}  // namespace kstest
