// Copy streams: whole-file copies, streams inside a larger file, and damaged
// compressed streams.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/ksdbcr/md5.h"
#include "engine/storage/ksdben/copy_stream.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/files.h"

namespace {

using ksdb::EKSDBEngineError;
using ksdb::TKSDBEngineFile;

// Tests copying engine files into backup streams and back. The tests fill in-memory files, pack
// them with CopyToFile or CopyTo, unpack or step over the result with CopyFromFile, CopyFrom or
// SkipFrom, and compare bytes or the code CodeOf caught, 0 when no engine error was raised. A
// packed stream is a 16-byte marker, a level byte and then pieces, each a 4-byte length and its
// compressed bytes. The source size is not stored, so CopyFrom and SkipFrom must be told it. The
// fixture's Names list serves both to number files and to delete them.
uint16_t CodeOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EKSDBEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

// Compressible but not trivial: runs of words with random noise.
std::vector<uint8_t> SampleBytes(size_t Count, uint32_t Seed) {
  std::mt19937 random(Seed);
  std::vector<uint8_t> bytes(Count);
  for (size_t i = 0; i < Count; ++i) {
    // About one byte in eight is noise. The text has nine characters, so i % 9 never reaches its
    // terminating zero.
    bytes[i] = (random() % 8 == 0) ? static_cast<uint8_t>(random()) : static_cast<uint8_t>("Keystead "[i % 9]);
  }
  return bytes;
}

class CopyStreamTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A name can be listed twice, as Compressed does, so the result of a delete is ignored.
    for (const std::string& name : Names) ksdb::KSDBGetFileRegistry().DeleteFile(name, true);
  }

  std::unique_ptr<TKSDBEngineFile> File(const std::string& Name) {
    Names.push_back("Memory/" + Name);
    auto file = std::make_unique<TKSDBEngineFile>();
    file->SetFileName("Memory/" + Name);
    file->SetInMemory(true);
    return file;
  }

  // The file comes back open, positioned after the last byte written, and as a new file it is held
  // exclusively until closed.
  std::unique_ptr<TKSDBEngineFile> Holding(const std::string& Name, const std::vector<uint8_t>& Bytes) {
    auto file = File(Name);
    file->CreateFile();
    if (!Bytes.empty()) file->Write(Bytes.data(), static_cast<int32_t>(Bytes.size()));
    return file;
  }

  static std::vector<uint8_t> Contents(TKSDBEngineFile& File) {
    const bool wasOpen = File.IsOpen();
    // A file that was closed is closed again afterwards; one that was open stays open, but its
    // position moves to the end.
    if (!wasOpen) File.OpenFile();
    std::vector<uint8_t> bytes(File.GetSize());
    File.Seek(0, ksdb::KSDB_SEEK_FROM_START);
    if (!bytes.empty()) File.Read(bytes.data(), static_cast<int32_t>(bytes.size()), false);
    if (!wasOpen) File.CloseFile();
    return bytes;
  }

  // A compressed copy of Bytes.
  std::vector<uint8_t> Compressed(const std::vector<uint8_t>& Bytes, uint8_t Level = 6) {
    auto source = Holding("plain" + std::to_string(Names.size()), Bytes);
    // Holding has added a name by now: from an empty list the files are plain0 and packed1. File
    // lists the target a second time, so the next call starts at plain3.
    const std::string target = "packed" + std::to_string(Names.size());
    source->CopyToFile("Memory/" + target, Level, nullptr, 20);
    Names.push_back("Memory/" + target);
    auto packed = File(target);
    return Contents(*packed);
  }

  std::vector<std::string> Names;
};

TEST_F(CopyStreamTest, AMegabyteRoundTripsAtLevelSix) {
  const std::vector<uint8_t> data = SampleBytes(1 << 20, 7);
  auto source = Holding("big.dat", data);
  std::vector<uint16_t> progress;
  source->CopyToFile("Memory/big.bak", 6, [&](const std::string&, uint16_t p) { progress.push_back(p); }, 20);
  Names.push_back("Memory/big.bak");
  auto packed = File("big.bak");
  const std::vector<uint8_t> stream = Contents(*packed);
  ASSERT_GT(stream.size(), 17u);
  EXPECT_LT(stream.size(), data.size());
  EXPECT_EQ(std::memcmp(stream.data(), ksdb::KSDBCopyStreamMarker().data(), 16), 0);
  EXPECT_EQ(stream[16], 6);
  // The file is 16 pieces of 65536 bytes, 6.25 percent each. With a step of 20, three pieces
  // (18.75) are too few and the fourth reports 25. The final 100 comes on top of the one the last
  // piece reaches.
  EXPECT_EQ(progress, (std::vector<uint16_t>{0, 25, 50, 75, 100, 100}));

  auto restored = Holding("restored.dat", SampleBytes(2 << 20, 9));  // longer before: cut to the copy
  restored->CopyFromFile("Memory/big.bak", nullptr, 0);
  EXPECT_EQ(Contents(*restored), data);
}

TEST_F(CopyStreamTest, StreamShapesAtTheEdges) {
  // An empty file: the marker and the level alone.
  std::vector<uint8_t> expected(ksdb::KSDBCopyStreamMarker().begin(), ksdb::KSDBCopyStreamMarker().end());
  expected.push_back(9);
  // Without source bytes there is no piece at all, not even one of length zero.
  EXPECT_EQ(Compressed({}, 9), expected);
  uint8_t digest[16];
  ksdb::KSDBMD5DigestToBytes(ksdb::KSDBMD5OfString("KSDB_COMP"), digest);
  EXPECT_EQ(std::memcmp(digest, expected.data(), 16), 0);

  // Exactly one piece: one length and its bytes.
  const std::vector<uint8_t> full = SampleBytes(65536, 3);
  const std::vector<uint8_t> stream = Compressed(full);
  int32_t length = 0;
  std::memcpy(&length, stream.data() + 17, 4);
  // 21 is 16 marker bytes, 1 level byte and 4 length bytes; nothing follows the piece.
  EXPECT_EQ(static_cast<size_t>(length) + 21, stream.size());

  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, full, SampleBytes(65537, 4)}) {
    auto packed = Holding("shape" + std::to_string(Names.size()), Compressed(bytes));
    // The creator's exclusive hold has to end before CopyFromFile can open the file by name.
    packed->CloseFile();
    auto back = Holding("back" + std::to_string(Names.size()), {});
    back->CopyFromFile(packed->FileName(), nullptr, 0);
    EXPECT_EQ(Contents(*back), bytes);
  }

  // Uncompressed, the copy is the file's bytes.
  auto plain = Holding("plain.dat", full);
  plain->CopyToFile("Memory/plain.bak", 0, nullptr, 0);
  Names.push_back("Memory/plain.bak");
  auto copy = File("plain.bak");
  EXPECT_EQ(Contents(*copy), full);
}

TEST_F(CopyStreamTest, StreamsInsideAFileAreCopiedAndSkippedExactly) {
  const std::vector<uint8_t> first = SampleBytes(100000, 1);
  const std::vector<uint8_t> second = SampleBytes(70000, 2);
  for (uint8_t level : {0, 1, 9}) {
    SCOPED_TRACE(static_cast<int>(level));
    auto a = Holding("a" + std::to_string(level), first);
    auto b = Holding("b" + std::to_string(level), second);
    auto backup = Holding("backup" + std::to_string(level), {});
    backup->Write("HEAD", 4);
    // Both sources stand at their end after Holding, so CopyTo must itself begin at their first
    // byte. It writes at the backup's current position.
    a->CopyTo(*backup, level, nullptr, 0);
    b->CopyTo(*backup, level, nullptr, 0);
    backup->Write("TAIL", 4);

    backup->Seek(4, ksdb::KSDB_SEEK_FROM_START);
    // The size given is that of the source, not of the stream: at level 0 this moves from 4 to
    // 100004.
    backup->SkipFrom(*backup, static_cast<int64_t>(first.size()));
    auto out = Holding("out" + std::to_string(level), {});
    std::vector<uint16_t> progress;
    out->CopyFrom(*backup, static_cast<int64_t>(second.size()),
                  [&](const std::string&, uint16_t p) { progress.push_back(p); }, 50);
    EXPECT_EQ(Contents(*out), second);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    char tail[4];
    // At level 0 this is offset 170004; a stream read too far or not far enough would give other
    // letters.
    backup->Read(tail, 4, false);
    EXPECT_EQ(std::string(tail, 4), "TAIL");
  }
}

// Each damage of a compressed stream of two pieces, applied to a copy.
struct Damage {
  const char* Name;
  std::function<void(std::vector<uint8_t>&)> Apply;
};

TEST_F(CopyStreamTest, DamagedCompressedStreamsRaiseTheDecompressionError) {
  const std::vector<uint8_t> data = SampleBytes(100000, 5);
  const std::vector<uint8_t> good = Compressed(data);
  int32_t firstLength = 0;
  std::memcpy(&firstLength, good.data() + 17, 4);
  // 100000 bytes make pieces of 65536 and 34464; this is the offset of the second piece's length.
  const size_t secondAt = 17 + 4 + static_cast<size_t>(firstLength);
  auto setLength = [](std::vector<uint8_t>& s, size_t at, int32_t v) { std::memcpy(s.data() + at, &v, 4); };
  // Offset 16 is the level, 17 the first length and 21 the first packed byte. Cutting at secondAt
  // + 2 leaves half a length, at secondAt + 10 six bytes of the piece.
  const Damage damages[] = {
      {"negative length", [&](auto& s) { setLength(s, 17, -5); }},
      {"zero length", [&](auto& s) { setLength(s, 17, 0); }},
      {"length past the end", [&](auto& s) { setLength(s, secondAt, 100000); }},
      {"length beyond any piece", [&](auto& s) { setLength(s, 17, 1 << 30); }},
      {"cut inside a piece", [&](auto& s) { s.resize(secondAt + 10); }},
      {"cut inside a length", [&](auto& s) { s.resize(secondAt + 2); }},
      {"garbage in a piece", [&](auto& s) { std::memset(s.data() + 21, 0x5A, 40); }},
      {"level out of range", [&](auto& s) { s[16] = 0; }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.Name);
    std::vector<uint8_t> stream = good;
    d.Apply(stream);
    auto damaged = Holding("damaged" + std::to_string(Names.size()), stream);
    damaged->CloseFile();
    auto target = Holding("target" + std::to_string(Names.size()), {});
    EXPECT_EQ(CodeOf([&] { target->CopyFromFile(damaged->FileName(), nullptr, 0); }), ksdb::KSDB_UNCOMPRESS);
    damaged->OpenFile();
    EXPECT_EQ(CodeOf([&] { target->CopyFrom(*damaged, static_cast<int64_t>(data.size()), nullptr, 0); }),
              ksdb::KSDB_UNCOMPRESS);
    damaged->Seek(0, ksdb::KSDB_SEEK_FROM_START);
    // Skipping has to unpack too: garbage in a piece leaves the lengths intact, so stepping from
    // length to length would not notice it.
    EXPECT_EQ(CodeOf([&] { damaged->SkipFrom(*damaged, static_cast<int64_t>(data.size())); }),
              ksdb::KSDB_UNCOMPRESS);
    damaged->CloseFile();
    // The source was closed on the way out: it can be opened exclusively.
    damaged->SetExclusive(true);
    damaged->OpenFile();
    damaged->CloseFile();
  }
}

TEST_F(CopyStreamTest, AStreamShorterThanItsRecordedSizeIsAnError) {
  const std::vector<uint8_t> data = SampleBytes(1000, 6);
  auto source = Holding("short.dat", data);
  auto target = Holding("short.out", {});
  source->Seek(0, ksdb::KSDB_SEEK_FROM_START);
  // Without a marker the bytes are copied as they are, so running out of them is a read error.
  EXPECT_EQ(CodeOf([&] { target->CopyFrom(*source, 2000, nullptr, 0); }), ksdb::KSDB_READERR);
  // A compressed stream that says more than its pieces hold.
  auto packed = Holding("short.bak", Compressed(data));
  packed->Seek(0, ksdb::KSDB_SEEK_FROM_START);
  EXPECT_EQ(CodeOf([&] { target->CopyFrom(*packed, 2000, nullptr, 0); }), ksdb::KSDB_UNCOMPRESS);
  packed->Seek(0, ksdb::KSDB_SEEK_FROM_START);
  // The opposite mismatch: the only piece unpacks to 1000 bytes, more than the 500 announced.
  EXPECT_EQ(CodeOf([&] { target->CopyFrom(*packed, 500, nullptr, 0); }), ksdb::KSDB_UNCOMPRESS);
  EXPECT_EQ(CodeOf([&] { target->CopyFrom(*packed, -1, nullptr, 0); }), ksdb::KSDB_UNCOMPRESS);
}

}  // namespace
