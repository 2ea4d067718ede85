// A small club table for the SELECT tests, and the ways they run a SELECT:
// prepare (wanting a live result or not), execute with parameter values,
// and read a result cursor back as one text per row.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/cursor.h"
#include "tests/engine/sql/statements/statement_fixture.h"

namespace kstest::sql {

// Clubber: five rows; Club "Sparks" twice, one row without points and one
// with an empty (NULL) club.  Name and Points are indexed, Club is not.
inline const char* kClubberTable =
    "CREATE TABLE Clubber (ID AUTOINC, Name VARCHAR(20), Club VARCHAR(10), Points INTEGER, Active BOOLEAN,"
    " Notes MEMO, PRIMARY KEY (ID));"
    "CREATE INDEX ByName ON Clubber (Name);"
    "CREATE INDEX ByPoints ON Clubber (Points DESC);";

// The values of one execution's parameters, laid out one after the other.
class TParams {
 public:
  TParams& Integer(int32_t Value) { return Add(ksdb::KSDB_TYPE_INTEGER, 0, 4, &Value, true); }
  // Size counts the terminating zero, so the default 21 fits a VARCHAR(20), and it must be at
  // least 1. Longer text is cut to Size - 1 bytes.
  TParams& Text(const std::string& Value, uint16_t Size = 21) {
    std::vector<char> text(Size, 0);
    std::memcpy(text.data(), Value.data(), std::min<size_t>(Value.size(), Size - 1u));
    return Add(ksdb::KSDB_TYPE_STRING, 0, Size, text.data(), true);
  }
  // A NULL parameter of Type whose value bytes are not zero.
  TParams& Null(uint8_t Type, uint16_t Size) {
    // The filler makes a reader that skips the null flag see 0x5A5A5A5A for a 4-byte integer
    // instead of a plausible 0.
    std::vector<uint8_t> junk(Size, 0x5A);
    return Add(Type, 0, Size, junk.data(), false);
  }
  TParams& Memo(const std::string& Value) {
    Blobs.push_back(Value);
    // The slot holds the memo's length, then its 1-based place in Blobs. Since the value is pushed
    // first, the size is already that place: the first memo gets 1.
    uint8_t slot[8];
    ksdb::KSDBPutInt32(slot, static_cast<int32_t>(Value.size()));
    ksdb::KSDBPutInt32(slot + 4, static_cast<int32_t>(Blobs.size()));
    return Add(ksdb::KSDB_TYPE_BLOB, ksdb::KSDB_SUBTYPE_MEMO, 8, slot, true);
  }

  uint16_t Count() const { return static_cast<uint16_t>(Definitions.size()); }
  // Rebuilt on each call because adding a parameter may move the elements of Definitions. The
  // result holds only until the next parameter is added or Pointers is called again.
  const ksdb::TKSDBFieldDefinition* const* Pointers() {
    pointers.clear();
    for (const auto& d : Definitions) pointers.push_back(&d);
    return pointers.data();
  }
  // The block takes the address of Buffer's bytes but its own list of the blobs, so call this
  // again after adding a parameter.
  const ksdb::TKSDBParameterBlock& Block() {
    block.RecordBuffer = Buffer.data();
    block.RecordSize = Buffer.size();
    block.Blobs.assign(Blobs.begin(), Blobs.end());
    return block;
  }

  std::vector<ksdb::TKSDBFieldDefinition> Definitions;
  std::vector<uint8_t> Buffer;
  std::vector<std::string> Blobs;

 private:
  // Appends one flag byte (1 for a value, 0 for NULL) and then Size value bytes.
  // Integer(7).Text("Ann") puts the integer at offset 0 and the text at 5, and leaves Buffer 27
  // bytes long.
  TParams& Add(uint8_t Type, uint8_t SubType, uint16_t Size, const void* Value, bool HasValue) {
    ksdb::TKSDBFieldDefinition d;
    d.DataType = Type;
    d.SubType = SubType;
    // A blob's definition carries size 0, although its 8-byte slot still goes into Buffer.
    d.DataSize = Type == ksdb::KSDB_TYPE_BLOB ? 0 : Size;
    // Taken before the flag is pushed, so Offset points at the flag and the value starts one byte
    // later. Being 16 bits wide, it limits Buffer to offsets up to 65535.
    d.Offset = static_cast<uint16_t>(Buffer.size());
    Buffer.push_back(HasValue ? 1 : 0);
    const auto* bytes = static_cast<const uint8_t*>(Value);
    Buffer.insert(Buffer.end(), bytes, bytes + Size);
    Definitions.push_back(d);
    return *this;
  }

  std::vector<const ksdb::TKSDBFieldDefinition*> pointers;
  ksdb::TKSDBParameterBlock block;
};

class SelectTest : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    RunScript(kClubberTable);
    // Points are out of order on purpose of no sorted insert: ascending they give Ben, Cal, Ann,
    // Eve, which differs from the order of insertion. Notes is left unset in all rows.
    Append("Clubber", {{{"Name", std::string("Ann")}, {"Club", std::string("Sparks")}, {"Points", 30}, {"Active", true}},
                       {{"Name", std::string("Ben")}, {"Club", std::string("Trek")}, {"Points", 10}, {"Active", false}},
                       {{"Name", std::string("Cal")}, {"Club", std::string("Sparks")}, {"Points", 20}, {"Active", true}},
                       {{"Name", std::string("Dee")}, {"Club", std::string("Cubbies")}, {"Active", true}},
                       {{"Name", std::string("Eve")}, {"Points", 40}, {"Active", false}}});
  }

  // The live wish is set before preparing. The statement comes back by reference, so a test can
  // execute it repeatedly with other parameters.
  ksdb::TKSDBStatementManager& Prepare(const std::string& Sql, bool Live = false) {
    ksdb::TKSDBStatementManager& s = NewStatement();
    s.SetWantLiveResult(Live);
    s.PrepareStatement(Sql);
    return s;
  }
  // A statement that yields no cursor gives an empty list, just like a cursor without rows.
  std::vector<std::string> Execute(ksdb::TKSDBStatementManager& S, TParams* Params = nullptr) {
    ksdb::TKSDBCursor* result = nullptr;
    if (Params != nullptr) {
      S.ExecuteStatement(result, Params->Count(), Params->Pointers(), &Params->Block());
    } else {
      S.ExecuteStatement(result);
    }
    return result != nullptr ? RowsOf(*result) : std::vector<std::string>{};
  }
  std::vector<std::string> Select(const std::string& Sql, bool Live = false) { return Execute(Prepare(Sql, Live)); }
  // The plan of one execution with the seconds of its footer masked.
  std::string Plan(ksdb::TKSDBStatementManager& S) {
    ksdb::TKSDBCursor* result = nullptr;
    std::string plan;
    S.ExecuteStatement(result, 0, nullptr, nullptr, true, &plan);
    const std::string marker = " rows affected in ";
    const size_t at = plan.find(marker);
    // Only the text between the marker and " seconds" is replaced: "3 rows affected in 0.02
    // seconds" becomes "3 rows affected in # seconds". A plan without the marker is returned
    // unchanged.
    if (at != std::string::npos) {
      const size_t end = plan.find(" seconds", at);
      plan.replace(at + marker.size(), end - at - marker.size(), "#");
    }
    return plan;
  }

  // Every visible column of every record from the first, "|" between
  // columns, "null" for a NULL value.
  static std::vector<std::string> RowsOf(ksdb::TKSDBCursor& C) {
    using namespace ksdb;
    std::vector<std::string> rows;
    std::vector<uint8_t> record(C.RecordSize());
    // Shared by all non-blob columns, so a field's value must fit in 1024 bytes.
    std::vector<uint8_t> value(1024);
    // Rewinding makes the result independent of where the caller left the cursor, which is moved
    // by the reading.
    C.SetToBegin();
    while (C.GetNextRecord(record.data()) == 0) {
      std::string row;
      for (int32_t pos = 1; pos <= C.FieldCount(); ++pos) {
        const TKSDBFieldDefinition& d = *C.GetFieldDefinitionByPos(pos);
        if (d.Hidden) continue;
        if (!row.empty()) row += "|";
        bool blank = false;
        // Clears what the previous column left behind, so a shorter value is not followed by old
        // bytes.
        std::fill(value.begin(), value.end(), 0);
        if (d.DataType == KSDB_TYPE_BLOB) {
          const std::vector<uint8_t> bytes = KSDBReadBlobValue(C, d, record.data());
          // The byte at the field's offset is its null flag, which keeps a NULL blob ("null")
          // apart from an empty one (no text).
          row += record[d.Offset] == 0 ? "null" : std::string(bytes.begin(), bytes.end());
          continue;
        }
        C.GetField(d.FieldNum, record.data(), value.data(), blank);
        if (blank) {
          row += "null";
          continue;
        }
        switch (d.DataType) {
          case KSDB_TYPE_STRING: row += reinterpret_cast<const char*>(value.data()); break;
          case KSDB_TYPE_BOOLEAN: row += value[0] != 0 ? "T" : "F"; break;
          // Read as unsigned and cast back to signed, so 0xFFFF prints as -1.
          case KSDB_TYPE_SMALLINT: row += std::to_string(static_cast<int16_t>(KSDBGetUInt16(value.data()))); break;
          case KSDB_TYPE_INTEGER: row += std::to_string(KSDBGetInt32(value.data())); break;
          case KSDB_TYPE_LARGEINT: {
            int64_t v = 0;
            std::memcpy(&v, value.data(), 8);
            row += std::to_string(v);
            break;
          }
          case KSDB_TYPE_FLOAT: {
            double v = 0;
            std::memcpy(&v, value.data(), 8);
            char text[32];
            // %g keeps six significant digits and drops trailing zeros: 2.50 gives "2.5", 1234567
            // gives "1.23457e+06".
            std::snprintf(text, sizeof text, "%g", v);
            row += text;
            break;
          }
          default: row += "?"; break;
        }
      }
      rows.push_back(row);
    }
    return rows;
  }
};

}  // namespace kstest::sql
