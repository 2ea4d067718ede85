// The table stream codec: what the writer produces reads back field for
// field, older stream versions read with their narrower layouts, and every
// damaged or cut stream ends in engine error 11312 with its text, except a
// cut at a record boundary, which reads the records before it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/table_stream.h"

namespace kstest {
namespace {

using namespace ksdb;

// Fixture shared by the codec tests. Stream() builds one known good stream, ReadAll() walks it up
// to a chosen length, and StreamError() turns the failure of such a walk into its message text, so
// a test can state a cut or a damaged byte and compare the outcome.
class TableStream : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine manager outlives a single test, so it is initialized only when an earlier test
    // has not already done so.
    if (!KSDBGetEngineManager()->Initialized()) KSDBGetEngineManager()->Initialize("ksdb.lck");
  }

  // Order and name lengths matter: the tests read values by index 0, 1 and 2, and the offsets in
  // Stream() add up the name lengths 4, 6 and 5.
  static std::vector<TKSDBStreamField> Fields() {
    return {{KSDB_TYPE_STRING, 11, 0, "Name"}, {KSDB_TYPE_INTEGER, 4, 0, "Points"}, {KSDB_TYPE_BLOB, 0, 0, "Notes"}};
  }

  // Three records with headers: values, a blank and a BLOB each.
  static std::vector<uint8_t> Stream(std::vector<int64_t>* boundaries = nullptr) {
    TKSDBStreamWriter w;
    w.WriteHeader(Fields());
    for (int32_t i = 1; i <= 3; ++i) {
      TKSDBStreamRecordHeader h;
      h.RecordNumber = i;
      h.RecordID = 100 + i;
      h.Hash.fill(static_cast<uint8_t>(i));
      h.Status = i == 2 ? KSDB_CACHE_DELETED : KSDB_CACHE_CHANGED;
      w.WriteRecordHeader(h);
      // Zero-filled because all 11 bytes are written and the name is later read back as a C
      // string; "Clubber 1" takes 9 of them, leaving room for the terminator.
      char name[11] = {};
      std::snprintf(name, sizeof name, "Clubber %d", i);
      w.WriteValue(reinterpret_cast<const uint8_t*>(name), 11);
      if (i == 2) {
        w.WriteBlank();
      } else {
        uint8_t points[4];
        KSDBPutInt32(points, i * 10);
        w.WriteValue(points, 4);
      }
      // Lengths are 40000, 80000 and 120000, so the last two do not fit in 16 bits; each record
      // repeats its own letter, 'b' to 'd', so mixed-up BLOBs show.
      const std::string note(static_cast<size_t>(i * 40000), static_cast<char>('a' + i));
      w.WriteBlob(reinterpret_cast<const uint8_t*>(note.data()), static_cast<int32_t>(note.size()));
    }
    std::vector<uint8_t> s = w.Finish();
    if (boundaries) {
      // Header: 16 + 8 + 2 + three descriptions; each record 25 + 12 + (1 or 5) + 5 + blob.
      int64_t pos = 16 + 8 + 2 + (5 + 4) + (5 + 6) + (5 + 5);
      boundaries->clear();
      boundaries->push_back(pos);
      for (int32_t i = 1; i <= 3; ++i) {
        // The blank in record 2 takes its marker byte alone, 1 instead of 1 + 4.
        pos += 25 + 12 + (i == 2 ? 1 : 5) + 5 + i * 40000;
        boundaries->push_back(pos);
      }
    }
    return s;
  }

  // Reads every record; the count of whole records read.
  static int32_t ReadAll(const std::vector<uint8_t>& s, size_t size, bool headers = true) {
    // The size may be smaller than the vector, which is how the tests cut a stream without copying
    // it.
    TKSDBStreamReader r(s.data(), static_cast<int64_t>(size), "Clubber");
    r.ReadHeader();
    int32_t records = 0;
    TKSDBStreamRecordHeader h;
    while (r.NextRecord(headers, h)) {
      // Moves past the field values, so that the next NextRecord() starts at a record boundary.
      r.SkipValues();
      ++records;
    }
    return records;
  }

  // Returns the message of the engine error, or an empty string when the read succeeds. Other
  // exception types are not caught and fail the test.
  static std::string StreamError(const std::vector<uint8_t>& s, size_t size, bool headers = true) {
    try {
      ReadAll(s, size, headers);
    } catch (const EKSDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), KSDB_LOADSTREAMERROR);
      EXPECT_EQ(e.ErrorTableName(), "Clubber");
      return e.ErrorMessage();
    }
    return "";
  }
};

TEST_F(TableStream, WrittenStreamReadsBackFieldForField) {
  const std::vector<uint8_t> s = Stream();
  TKSDBStreamReader r(s.data(), static_cast<int64_t>(s.size()), "Clubber");
  r.ReadHeader();
  EXPECT_EQ(r.Version(), 44800);
  ASSERT_EQ(r.Fields().size(), 3u);
  EXPECT_EQ(r.Fields()[0].Name, "Name");
  EXPECT_EQ(r.Fields()[0].DataSize, 11);
  EXPECT_EQ(r.Fields()[2].DataType, KSDB_TYPE_BLOB);
  for (int32_t i = 1; i <= 3; ++i) {
    TKSDBStreamRecordHeader h;
    r.ReadRecordHeader(h);
    EXPECT_EQ(h.RecordNumber, i);
    EXPECT_EQ(h.RecordID, 100 + i);
    EXPECT_EQ(h.Hash[15], i);
    EXPECT_EQ(h.Status, i == 2 ? KSDB_CACHE_DELETED : KSDB_CACHE_CHANGED);
    TKSDBStreamValue name = r.ReadValue(0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.Data)), "Clubber " + std::to_string(i));
    TKSDBStreamValue points = r.ReadValue(1);
    EXPECT_EQ(points.Blank, i == 2);
    if (!points.Blank) {
      EXPECT_EQ(KSDBGetInt32(points.Data), i * 10);
    }
    TKSDBStreamValue note = r.ReadValue(2);
    // Must be an ASSERT: the next line indexes by this length.
    ASSERT_EQ(note.Length, i * 40000);
    EXPECT_EQ(note.Data[note.Length - 1], 'a' + i);
  }
  EXPECT_TRUE(r.AtEnd());
}

TEST_F(TableStream, EveryCutRaisesOrEndsAtARecordBoundary) {
  std::vector<int64_t> boundaries;
  const std::vector<uint8_t> s = Stream(&boundaries);
  // Ties the hand-computed boundaries to the writer's real output; if the layout changes, this
  // fails before the cuts are judged.
  ASSERT_EQ(static_cast<int64_t>(s.size()), boundaries.back());
  // Every length up to the first BLOB, then a sample through the rest.
  for (size_t cut = 0; cut <= s.size(); cut += cut < 200 ? 1 : 997) {
    // Stays -1 when the cut falls inside the header or a record; otherwise it is the boundary's
    // index, which equals the number of whole records before it.
    int32_t expected = -1;
    for (size_t k = 0; k < boundaries.size(); ++k) {
      if (static_cast<int64_t>(cut) == boundaries[k]) expected = static_cast<int32_t>(k);
    }
    if (expected >= 0) {
      EXPECT_EQ(ReadAll(s, cut), expected) << cut;
    } else {
      EXPECT_NE(StreamError(s, cut), "") << cut;
    }
  }
  // The steps of 997 jump over the later boundaries, such as 40103, so each one is tried here
  // exactly.
  for (size_t k = 0; k < boundaries.size(); ++k) {
    EXPECT_EQ(ReadAll(s, static_cast<size_t>(boundaries[k])), static_cast<int32_t>(k));
  }
}

TEST_F(TableStream, DamageGivesItsText) {
  std::vector<int64_t> b;
  const std::vector<uint8_t> good = Stream(&b);
  // Overwrites bytes in a copy without changing its length, so the offset plus the byte count must
  // stay within the stream.
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> s = good;
    std::memcpy(s.data() + at, bytes.data(), bytes.size());
    return s;
  };
  const size_t firstRecord = static_cast<size_t>(b[0]);
  struct Case {
    std::vector<uint8_t> Stream;
    size_t Size;
    const char* Message;
  };
  // Offsets follow the layout in Stream(). For example, firstRecord + 30 keeps the 25-byte record
  // header, the marker byte and 4 of the 11 name bytes, so the value is cut. The last two cases
  // overwrite the BLOB length, which follows its marker byte, with 2147483647 and -1.
  const std::vector<Case> cases = {
      {good, 10, "Invalid signature in stream data"},
      {with(3, {0x5A}), good.size(), "Invalid signature in stream data"},
      {good, 20, "Invalid engine version number in stream data"},
      {good, 25, "Invalid field count in stream data"},
      {with(24, {0x01, 0x04}), good.size(), "Invalid field count in stream data"},
      {good, 26 + 3, "Invalid field definitions in stream data"},
      {good, 26 + 7, "Invalid field definitions in stream data"},
      {good, firstRecord + 10, "Invalid data value in stream data"},
      {good, firstRecord + 25, "Invalid NULL byte in stream data"},
      {good, firstRecord + 30, "Invalid data value in stream data"},
      {good, firstRecord + 25 + 12 + 5 + 3, "Invalid BLOB field size in stream data"},
      {with(firstRecord + 25 + 12 + 5 + 1, {0xFF, 0xFF, 0xFF, 0x7F}), good.size(),
       "Invalid BLOB data value in stream data"},
      {with(firstRecord + 25 + 12 + 5 + 1, {0xFF, 0xFF, 0xFF, 0xFF}), good.size(),
       "Invalid BLOB data value in stream data"},
  };
  for (const Case& c : cases) EXPECT_EQ(StreamError(c.Stream, c.Size), c.Message) << c.Size;
  // Without fields and record headers a record holds no bytes: bytes left
  // after the header cannot be records.
  std::vector<uint8_t> empty(good.begin(), good.begin() + 26);
  // Bytes 24 and 25 hold the field count, after the 16-byte signature and the 8-byte version.
  empty[24] = empty[25] = 0;
  EXPECT_EQ(ReadAll(empty, empty.size(), false), 0);
  empty.push_back(1);
  EXPECT_EQ(StreamError(empty, empty.size(), false), "Invalid field count in stream data");
}

TEST_F(TableStream, OlderVersionsReadNarrowSizesAndNoHash) {
  // Version 4.01: 1-byte data sizes and no record hash; one record.
  std::vector<uint8_t> s(16);
  const std::vector<uint8_t> modern = Stream();
  // The signature is borrowed from a current stream, so only the version and what follows it
  // differ.
  std::memcpy(s.data(), modern.data(), 16);
  const int64_t version = 40100;
  // Low byte first: 40100 is 0x9CA4, so A4 and 9C come before six zeros.
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<uint8_t>(version >> (8 * i)));
  // A field count of 1, then a description with 4 bytes before the name instead of 5, as the size
  // takes one byte.
  s.insert(s.end(), {1, 0, KSDB_TYPE_INTEGER, 4, 0, 2, 'I', 'D'});
  // Record number 7, record ID 9 and the status follow each other with no hash between them, 9
  // bytes instead of 25; then the marker 1 for a present value and the integer 42.
  s.insert(s.end(), {7, 0, 0, 0, 9, 0, 0, 0, KSDB_CACHE_CHANGED, 1, 42, 0, 0, 0});
  TKSDBStreamReader r(s.data(), static_cast<int64_t>(s.size()), "Clubber");
  r.ReadHeader();
  ASSERT_EQ(r.Fields().size(), 1u);
  EXPECT_EQ(r.Fields()[0].DataSize, 4);
  EXPECT_EQ(r.Fields()[0].Name, "ID");
  EXPECT_FALSE(r.HasRecordHashes());
  TKSDBStreamRecordHeader h;
  r.ReadRecordHeader(h);
  EXPECT_EQ(h.RecordNumber, 7);
  EXPECT_EQ(h.RecordID, 9);
  EXPECT_FALSE(h.HasHash);
  EXPECT_EQ(h.Status, KSDB_CACHE_CHANGED);
  EXPECT_EQ(KSDBGetInt32(r.ReadValue(0).Data), 42);
  EXPECT_TRUE(r.AtEnd());
}

}  // namespace
}  // namespace kstest
