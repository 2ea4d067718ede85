// The block cache: replacement, growth, appends, read-ahead windows, write
// runs, failures and encryption at the file boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/ksdben/buffers.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/files.h"
#include "engine/storage/ksdblb/os.h"
#include "tests/engine/storage/ksdben_files/block_file.h"
#include "tests/support/temp_dir.h"

namespace {

using ksdb::EKSDBEngineError;
using ksdb::KSDB_DIRECTION_BACKWARD;
using ksdb::KSDB_DIRECTION_FORWARD;
using ksdb::KSDB_DIRECTION_NONE;
using ksdb::TKSDBBuffer;
using kstest::TBlockFile;
using kstest::TBlockFileOptions;
using kstest::TFakeTable;

uint16_t CodeOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EKSDBEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

// Block k of a fresh file is filled with the byte k.
uint8_t Pattern(int32_t Number) { return static_cast<uint8_t>(Number); }

class BufferCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { FileName = "Memory/cache" + std::to_string(++Counter) + ".dat"; }
  void TearDown() override {
    Open.reset();
    ksdb::KSDBGetFileRegistry().DeleteFile(FileName, InMemory);
    ksdb::KSDBDisarmFileFaults();
  }

  // Writes Blocks blocks through a cache of its own, then opens the file
  // afresh with Options so the test starts with an empty cache.
  TBlockFile& Make(int32_t Blocks, TBlockFileOptions Options, bool Exclusive = false) {
    {
      TFakeTable writer;
      TBlockFile file(&writer, TBlockFileOptions{.BlockSize = Options.BlockSize, .HeaderSize = Options.HeaderSize});
      Prepare(file);
      file.CreateFile();
      for (int32_t n = 1; n <= Blocks; ++n) {
        TKSDBBuffer* b = Get(file, n);
        std::fill(b->Buffer(), b->Buffer() + b->Size(), Pattern(n));
        b->SetIsDirty(true);
        file.PutBuffer(b);
        if (n % 4 == 0) file.FlushBuffers();
      }
      file.FlushBuffers();
      file.WriteHeader(true);
      file.CloseFile();
    }
    Open = std::make_unique<TBlockFile>(&Table, Options);
    Prepare(*Open);
    Open->SetExclusive(Exclusive);
    Open->OpenFile();
    return *Open;
  }

  void Prepare(TBlockFile& File) {
    File.SetFileName(FileName);
    File.SetInMemory(InMemory);
  }

  static TKSDBBuffer* Get(TBlockFile& File, int32_t Number, bool ReadAhead = false,
                          int32_t Direction = KSDB_DIRECTION_NONE) {
    TKSDBBuffer* b = nullptr;
    EXPECT_TRUE(File.GetBuffer(nullptr, 0, Number, ReadAhead, Direction, b));
    return b;
  }

  // Gets and releases a block.
  static void Touch(TBlockFile& File, int32_t Number) { File.PutBuffer(Get(File, Number)); }

  static void Change(TBlockFile& File, int32_t Number, uint8_t Value) {
    TKSDBBuffer* b = Get(File, Number);
    std::fill(b->Buffer(), b->Buffer() + b->Size(), Value);
    b->SetIsDirty(true);
    File.PutBuffer(b);
  }

  static std::vector<int32_t> Cached(const TBlockFile& File) {
    std::vector<int32_t> numbers;
    for (int32_t i = 0; i < File.BufferCount(); ++i) numbers.push_back(File.BufferAt(i)->Number());
    return numbers;
  }

  // The bytes of block Number as the file holds them, through a plain view.
  std::vector<uint8_t> OnDisk(int32_t Number) {
    const int32_t size = Open->IOBlockSize();
    std::vector<uint8_t> bytes(size);
    Open->LockFile();
    Open->Seek(Open->HeaderSize() + static_cast<int64_t>(Number - 1) * size, ksdb::KSDB_SEEK_FROM_START);
    Open->Read(bytes.data(), size, false);
    Open->UnlockFile();
    return bytes;
  }

  static bool Filled(const uint8_t* Bytes, int32_t Size, uint8_t Value) {
    return std::all_of(Bytes, Bytes + Size, [Value](uint8_t b) { return b == Value; });
  }

  static inline int Counter = 0;
  std::string FileName;
  bool InMemory = true;
  TFakeTable Table;
  std::unique_ptr<TBlockFile> Open;
};

TEST(CacheLimit, FollowsTheSizeAndCountSettings) {
  struct Case {
    int32_t BufferSize, MaxSize, MaxCount, Expected;
  } cases[] = {
      {200, 32768, 8192, 163},     // data file of 200-byte records
      {4096 - 13, 65536, 8192, 16},  // index file of 4096-byte pages
      {512 - 18, 32768, 8192, 66},   // BLOB file of 512-byte blocks
      {1000, 32768, 8192, 32},
      {1, 32768, 100, 100},  // the count setting caps the size setting
      {0, 32768, 50, 50},    // no buffer size: the count setting
      {70000, 32768, 8192, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ksdb::TKSDBBufferedFile::CacheLimit(c.BufferSize, c.MaxSize, c.MaxCount), c.Expected)
        << c.BufferSize;
  }
}

TEST_F(BufferCacheTest, FullCacheReplacesTheLeastRecentlyUsedCleanBuffer) {
  const int32_t limit = ksdb::TKSDBBufferedFile::CacheLimit(1000, 32768, 8192);
  TBlockFile& file = Make(40, {.BlockSize = 1000, .MaxBuffers = limit});
  // The two least recently used buffers are pinned and changed: passed over
  // and set aside at the front, so the next walk does not pass them again.
  TKSDBBuffer* pinned = Get(file, 1);
  Change(file, 2, 0x22);
  for (int32_t n = 3; n <= 32; ++n) Touch(file, n);
  EXPECT_EQ(file.BufferCount(), 32);
  Touch(file, 4);  // 3 is now the least recently used clean buffer
  Touch(file, 33);
  std::vector<int32_t> expected = {1, 2};
  for (int32_t n = 4; n <= 33; ++n) expected.push_back(n);
  EXPECT_EQ(Cached(file), expected);
  EXPECT_EQ(file.BufferCapacity(), 32);
  EXPECT_EQ(file.LastBuffer()->Number(), 5);
  file.PutBuffer(pinned);
  EXPECT_EQ(file.CacheMisses(), 33);
  EXPECT_EQ(file.CacheHits(), 1);
}

// A block that fails to decode, in a fresh buffer or in one taken over from
// a full cache, leaves the cache's list and its index agreeing.
TEST_F(BufferCacheTest, ABlockThatDoesNotDecodeLeavesNoBufferBehind) {
  for (const int32_t before : {0, 4}) {
    TBlockFile& file = Make(10, {.MaxBuffers = 4, .ReadAheadReserve = 1, .Expand = 4});
    for (int32_t n = 1; n <= before; ++n) Touch(file, n);
    file.UndecodableBlock = 6;
    TKSDBBuffer* b = nullptr;
    EXPECT_EQ(CodeOf([&] { file.GetBuffer(nullptr, 0, 6, false, KSDB_DIRECTION_NONE, b); }),
              ksdb::KSDB_FILECORRUPT);
    file.UndecodableBlock = 0;
    Touch(file, 7);
    Touch(file, 6);
    std::set<const TKSDBBuffer*> held;
    for (int32_t i = 0; i < file.BufferCount(); ++i) held.insert(file.BufferAt(i));
    int32_t linked = 0;
    for (TKSDBBuffer* p = file.FirstBuffer(); p != nullptr && linked <= file.BufferCount(); p = p->NextBuffer()) {
      ++linked;
      EXPECT_TRUE(held.count(p)) << before << ": a linked buffer the cache does not hold";
    }
    EXPECT_EQ(linked, file.BufferCount()) << before;
    EXPECT_EQ(file.FirstBuffer()->Number(), 6);
    EXPECT_TRUE(Filled(file.FirstBuffer()->Buffer(), 100, Pattern(6)));
    Open.reset();
    ksdb::KSDBGetFileRegistry().DeleteFile(FileName, InMemory);
  }
}

TEST_F(BufferCacheTest, SharedCacheGrowsWhileEverythingIsChangedAndShrinksAfterAFlush) {
  TBlockFile& file = Make(10, {.MaxBuffers = 4, .ReadAheadReserve = 1, .Expand = 4});
  for (int32_t n = 1; n <= 4; ++n) Change(file, n, 0x40);
  EXPECT_EQ(file.WriteBufferCount(), 4);
  Touch(file, 5);
  EXPECT_EQ(file.BufferCount(), 5);
  EXPECT_EQ(file.BufferCapacity(), 8);
  EXPECT_EQ(file.Writes(), 0);
  EXPECT_TRUE(file.FlushBuffers());
  file.AdjustBuffers();
  EXPECT_EQ(file.BufferCount(), 4);
  EXPECT_EQ(file.BufferCapacity(), 4);
  EXPECT_TRUE(Filled(OnDisk(2).data(), 100, 0x40));
}

TEST_F(BufferCacheTest, AppendingGivesAZeroBlockAndBeyondTheEndFails) {
  TBlockFile& file = Make(5, {});
  TKSDBBuffer* b = Get(file, 6);
  EXPECT_TRUE(Filled(b->Buffer(), b->Size(), 0));
  EXPECT_EQ(file.IOBlocksUsed(), 6);
  EXPECT_TRUE(file.HeaderDirty);
  file.PutBuffer(b);
  EXPECT_EQ(file.FileSize(), 16 + 6 * 100);

  TKSDBBuffer* none = nullptr;
  EXPECT_EQ(CodeOf([&] { file.GetBuffer(nullptr, 0, 8, false, 0, none); }), ksdb::KSDB_READERR);
  EXPECT_EQ(CodeOf([&] { file.GetBuffer(nullptr, 0, 0, false, 0, none); }), ksdb::KSDB_FILECORRUPT);
  EXPECT_EQ(none, nullptr);
  // Where blocks appended in the cache may be missing from the file, a short
  // read is no read error, but still no buffer for a block past the end.
  Table.WrittenTo = true;
  Table.InTransaction = true;
  EXPECT_EQ(CodeOf([&] { file.GetBuffer(nullptr, 0, 8, false, 0, none); }), ksdb::KSDB_FILECORRUPT);
}

// A full cache hands an appended block a buffer that held another block's
// bytes; a read takes over one without clearing it first.  Neither shows
// the old bytes, and the file gets exactly what the blocks hold.
TEST_F(BufferCacheTest, ABufferTakenOverShowsNoneOfItsFormerBytes) {
  TBlockFile& file = Make(6, {.MaxBuffers = 2, .MRU = 1});
  for (int32_t n = 1; n <= 4; ++n) Touch(file, n);
  Change(file, 3, 0x33);
  file.FlushBuffers();
  TKSDBBuffer* appended = Get(file, 7);
  EXPECT_TRUE(Filled(appended->Buffer(), appended->Size(), 0));
  appended->Buffer()[0] = 0x77;
  appended->SetIsDirty(true);
  file.PutBuffer(appended);
  file.FlushBuffers();
  std::vector<uint8_t> expected(100, 0);
  expected[0] = 0x77;
  EXPECT_EQ(OnDisk(7), expected);
  for (int32_t n : {5, 1, 3, 6}) {
    TKSDBBuffer* b = Get(file, n);
    EXPECT_TRUE(Filled(b->Buffer(), b->Size(), n == 3 ? 0x33 : Pattern(n))) << "block " << n;
    file.PutBuffer(b);
  }
}

struct WindowCase {
  const char* Name;
  int32_t Block;
  int32_t Direction;
  std::vector<int32_t> CachedBefore;
  int32_t FirstRead, LastRead;
};

TEST_F(BufferCacheTest, ReadAheadWindowsStopAtCachedNeighboursAndTheFileEnds) {
  const WindowCase cases[] = {
      {"forward between cached blocks", 10, KSDB_DIRECTION_FORWARD, {4, 13, 20}, 10, 12},
      {"forward with nothing cached below", 10, KSDB_DIRECTION_FORWARD, {13, 20}, 10, 30},
      {"backward with nothing cached below", 5, KSDB_DIRECTION_BACKWARD, {}, 1, 5},
      {"backward between cached blocks", 5, KSDB_DIRECTION_BACKWARD, {2, 9}, 3, 5},
      {"no direction", 10, KSDB_DIRECTION_NONE, {}, 10, 10},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Open.reset();
    ksdb::KSDBGetFileRegistry().DeleteFile(FileName, InMemory);
    TBlockFile& file = Make(30, {.MaxBuffers = 64, .ReadAhead = 50});
    for (int32_t n : c.CachedBefore) Touch(file, n);
    const int64_t before = file.TotalReads();
    const int32_t reads = file.Reads();
    TKSDBBuffer* b = Get(file, c.Block, true, c.Direction);
    EXPECT_EQ(b->Number(), c.Block);
    EXPECT_TRUE(Filled(b->Buffer(), b->Size(), Pattern(c.Block)));
    EXPECT_EQ(file.FirstBuffer(), b);
    file.PutBuffer(b);
    EXPECT_EQ(file.Reads(), reads + 1);
    EXPECT_EQ(file.TotalReads() - before, (c.LastRead - c.FirstRead + 1) * 100);
    std::set<int32_t> expected(c.CachedBefore.begin(), c.CachedBefore.end());
    for (int32_t n = c.FirstRead; n <= c.LastRead; ++n) expected.insert(n);
    const std::vector<int32_t> cached = Cached(file);
    EXPECT_EQ(std::set<int32_t>(cached.begin(), cached.end()), expected);
  }
}

TEST_F(BufferCacheTest, ReadAheadRefreshesOnlyCleanUnpinnedBuffers) {
  TBlockFile& file = Make(30, {.MaxBuffers = 64, .ReadAhead = 50});
  TKSDBBuffer* pinned = Get(file, 13);
  pinned->Buffer()[0] = 0x77;  // a change in progress
  TKSDBBuffer* clean = Get(file, 20);
  clean->Buffer()[0] = 0x66;  // not marked changed: the file's bytes win
  file.PutBuffer(clean);
  file.PutBuffer(Get(file, 10, true, KSDB_DIRECTION_FORWARD));
  EXPECT_EQ(pinned->Buffer()[0], 0x77);
  EXPECT_EQ(clean->Buffer()[0], Pattern(20));
  file.PutBuffer(pinned);
}

// In whatever order the changes were released (an index update releases its
// path from the leaf up): neighbours go in one write.
TEST_F(BufferCacheTest, ReleasedBlocksAreWrittenInRunsOfConsecutiveNumbers) {
  const std::vector<int32_t> orders[] = {{7, 8, 9, 3}, {9, 3, 8, 7}};
  for (bool exclusive : {false, true}) {
    for (const std::vector<int32_t>& order : orders) {
      SCOPED_TRACE(::testing::Message() << (exclusive ? "exclusive" : "shared") << ", released from " << order[0]);
      Open.reset();
      ksdb::KSDBGetFileRegistry().DeleteFile(FileName, InMemory);
      TBlockFile& file = Make(10, {.MaxBuffers = 16}, exclusive);
      for (int32_t n : order) Change(file, n, static_cast<uint8_t>(0xA0 + n));
      EXPECT_TRUE(file.FlushBuffers());
      EXPECT_EQ(file.Writes(), 2);
      EXPECT_EQ(file.WriteBufferCount(), 0);
      EXPECT_TRUE(Table.WrittenTo);
      for (int32_t n : {3, 7, 8, 9}) EXPECT_TRUE(Filled(OnDisk(n).data(), 100, static_cast<uint8_t>(0xA0 + n)));
      EXPECT_TRUE(Filled(OnDisk(4).data(), 100, Pattern(4)));
      EXPECT_FALSE(file.FlushBuffers());
    }
  }
}

TEST_F(BufferCacheTest, ABlockFlushedWhileItsReadWindowIsFilledKeepsItsNewBytes) {
  // Two changed blocks fill an exclusive cache of two; reading the window 5
  // to 8 must write them to make room halfway through the walk.
  TBlockFile& file = Make(10, {.MaxBuffers = 2, .ReadAhead = 4}, true);
  Change(file, 6, 0xE6);
  Change(file, 8, 0xE8);
  file.PutBuffer(Get(file, 5, true, KSDB_DIRECTION_FORWARD));
  EXPECT_GE(file.Writes(), 1);
  EXPECT_TRUE(Filled(OnDisk(6).data(), 100, 0xE6));
  EXPECT_TRUE(Filled(OnDisk(8).data(), 100, 0xE8));
  for (int32_t n : {6, 8}) {
    TKSDBBuffer* b = Get(file, n);
    EXPECT_TRUE(Filled(b->Buffer(), b->Size(), static_cast<uint8_t>(0xE0 + n))) << n;
    file.PutBuffer(b);
  }
}

TEST_F(BufferCacheTest, AnExclusiveFileInATransactionGrowsInsteadOfWriting) {
  TBlockFile& file = Make(10, {.MaxBuffers = 2, .Expand = 4}, true);
  Table.InTransaction = true;
  Change(file, 1, 0x11);
  Change(file, 2, 0x12);
  Touch(file, 3);
  EXPECT_EQ(file.Writes(), 0);
  EXPECT_EQ(file.BufferCapacity(), 6);
  EXPECT_TRUE(Filled(OnDisk(1).data(), 100, Pattern(1)));
  file.AdjustBuffers();
  EXPECT_EQ(file.Writes(), 0);
  EXPECT_EQ(file.BufferCount(), 2);
  // Without the transaction the same shortage writes the changes out.
  Table.InTransaction = false;
  Touch(file, 4);
  EXPECT_EQ(file.BufferCount(), 2);
  EXPECT_TRUE(Filled(OnDisk(1).data(), 100, 0x11));
}

TEST_F(BufferCacheTest, AShortBackwardReadKeepsTheBlocksItGotUnderTheirOwnNumbers) {
  TBlockFile& file = Make(4, {.MaxBuffers = 16, .ReadAhead = 3}, true);
  file.Used = 6;  // the header counts two blocks the file does not hold
  Table.WrittenTo = true;
  TKSDBBuffer* none = nullptr;
  EXPECT_EQ(CodeOf([&] { file.GetBuffer(nullptr, 0, 5, true, KSDB_DIRECTION_BACKWARD, none); }),
            ksdb::KSDB_FILECORRUPT);
  for (int32_t n : {3, 4}) {
    TKSDBBuffer* b = Get(file, n);
    EXPECT_TRUE(Filled(b->Buffer(), b->Size(), Pattern(n))) << n;
    file.PutBuffer(b);
  }
}

TEST_F(BufferCacheTest, FreeingTheBuffersDiscardsChanges) {
  TBlockFile& file = Make(4, {});
  Change(file, 2, 0x99);
  file.FreeBuffers();
  EXPECT_EQ(file.BufferCount(), 0);
  EXPECT_EQ(file.FirstBuffer(), nullptr);
  EXPECT_FALSE(file.FlushBuffers());
  TKSDBBuffer* b = Get(file, 2);
  EXPECT_TRUE(Filled(b->Buffer(), b->Size(), Pattern(2)));
  file.PutBuffer(b);
}

TEST_F(BufferCacheTest, AChangeByAnotherProcessEndsTheRequestWithoutABuffer) {
  TBlockFile& file = Make(4, {});
  Touch(file, 1);
  EXPECT_EQ(Table.DetectCalls, 1);  // a miss looks for changes
  Table.ChangeFound = true;
  TKSDBBuffer* b = nullptr;
  EXPECT_TRUE(file.GetBuffer(nullptr, 0, 1, false, 0, b));  // a hit asks nobody
  file.PutBuffer(b);
  EXPECT_EQ(Table.DetectCalls, 1);
  EXPECT_FALSE(file.GetBuffer(nullptr, 0, 2, false, 0, b));
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(Table.DetectCalls, 2);
  Table.Strict = true;  // strict detection looks before operations instead
  EXPECT_TRUE(file.GetBuffer(nullptr, 0, 2, false, 0, b));
  file.PutBuffer(b);
  EXPECT_EQ(Table.DetectCalls, 2);
}

// A scan's window: one read for the blocks the cache lacks, the cache's own
// (newer) bytes for those it holds, and the cache left as it was.
TEST_F(BufferCacheTest, AScanWindowReadsOnceTakesCachedBlocksAndLeavesTheCache) {
  TBlockFile& file = Make(10, {.MaxBuffers = 64}, true);
  Table.InTransaction = true;
  Table.WrittenTo = true;
  Change(file, 4, 0xE4);  // changed in the cache only
  Touch(file, 7);
  Change(file, 11, 0xEB);  // appended in the cache, past the file's end
  ASSERT_TRUE(Filled(OnDisk(4).data(), 100, Pattern(4)));
  const std::vector<int32_t> cached = Cached(file);
  const int32_t reads = file.Reads();
  auto visit = [&](int32_t First, int32_t Count) {
    std::vector<std::pair<int32_t, uint8_t>> seen;
    int32_t done = -1;
    EXPECT_TRUE(file.VisitBlocks(
        nullptr, First, Count,
        [&](int32_t n, uint8_t* bytes) {
          EXPECT_TRUE(Filled(bytes, 100, bytes[0])) << n;
          seen.emplace_back(n, bytes[0]);
        },
        done));
    EXPECT_EQ(done, static_cast<int32_t>(seen.size()));
    return seen;
  };
  // The window ends at the last block used; block 11 is not on disk yet.
  std::vector<std::pair<int32_t, uint8_t>> expected;
  for (int32_t n = 2; n <= 11; ++n) expected.emplace_back(n, n == 4 ? 0xE4 : n == 11 ? 0xEB : Pattern(n));
  EXPECT_EQ(visit(2, 20), expected);
  EXPECT_EQ(file.Reads(), reads + 1);
  EXPECT_EQ(Cached(file), cached);
  // A window the cache holds whole reads nothing.
  EXPECT_EQ(visit(4, 1), (std::vector<std::pair<int32_t, uint8_t>>{{4, 0xE4}}));
  EXPECT_EQ(file.Reads(), reads + 1);
}

// Outside a transaction on a shared file, a window that must be read first
// looks for changes, as a miss does; a found change visits nothing.
TEST_F(BufferCacheTest, AScanWindowThatReadsLooksForChangesFirst) {
  TBlockFile& file = Make(6, {});
  Touch(file, 2);
  const int before = Table.DetectCalls;
  int32_t done = -1;
  int visits = 0;
  auto count = [&](int32_t, uint8_t*) { ++visits; };
  EXPECT_TRUE(file.VisitBlocks(nullptr, 2, 1, count, done));
  EXPECT_EQ(Table.DetectCalls, before);
  Table.ChangeFound = true;
  EXPECT_FALSE(file.VisitBlocks(nullptr, 1, 6, count, done));
  EXPECT_EQ(Table.DetectCalls, before + 1);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(visits, 1);
}

TEST_F(BufferCacheTest, EncryptedBlocksDifferOnDiskAndReadBackEqual) {
  Table.Encrypted = true;
  TBlockFile& file = Make(3, {.BlockSize = 104, .MaxBuffers = 8});
  TKSDBBuffer* b = Get(file, 2);
  for (int32_t i = 0; i < b->Size(); ++i) b->Buffer()[i] = static_cast<uint8_t>(i);
  b->SetIsDirty(true);
  const std::vector<uint8_t> plain(b->Buffer(), b->Buffer() + b->Size());
  file.PutBuffer(b);
  file.FlushBuffers();
  EXPECT_NE(OnDisk(2), plain);
  file.FreeBuffers();
  b = Get(file, 2);
  EXPECT_EQ(std::vector<uint8_t>(b->Buffer(), b->Buffer() + b->Size()), plain);
  file.PutBuffer(b);
}

TEST_F(BufferCacheTest, ARemoteTableHasNoCache) {
  TBlockFile& file = Make(2, {});
  Table.Remote = true;
  TKSDBBuffer* b = nullptr;
  EXPECT_EQ(CodeOf([&] { file.GetBuffer(nullptr, 0, 1, false, 0, b); }), ksdb::KSDB_REMOTECONNECT);
  EXPECT_FALSE(file.FlushBuffers());
}

class BufferCacheDiskTest : public BufferCacheTest {
 protected:
  void SetUp() override {
    InMemory = false;
    FileName = Dir.File("blocks.dat");
  }
  kstest::TempDir Dir;
};

TEST_F(BufferCacheDiskTest, AFailedRunLeavesItsBlocksAndTheLaterOnesChangedAndQueued) {
  TBlockFile& file = Make(10, {.MaxBuffers = 16});
  for (int32_t n : {7, 8, 9, 3, 5}) Change(file, n, 0xC0);
  // The runs go in number order: 3, 5, then 7 to 9.  The second one fails.
  ksdb::KSDBArmFileFault(ksdb::fkWrite, 2);
  EXPECT_EQ(CodeOf([&] { file.FlushBuffers(); }), ksdb::KSDB_WRITEERR);
  ksdb::KSDBDisarmFileFaults();
  EXPECT_EQ(file.WriteBufferCount(), 4);
  for (int32_t i = 0; i < file.BufferCount(); ++i) {
    const TKSDBBuffer* b = file.BufferAt(i);
    const bool written = b->Number() == 3;
    EXPECT_EQ(b->IsDirty(), !written) << b->Number();
    EXPECT_EQ(b->WriteFlag(), !written) << b->Number();
  }
  EXPECT_TRUE(Filled(OnDisk(3).data(), 100, 0xC0));
  for (int32_t n : {5, 7, 9}) EXPECT_TRUE(Filled(OnDisk(n).data(), 100, Pattern(n))) << n;
  EXPECT_TRUE(file.FlushBuffers());
  for (int32_t n : {3, 5, 7}) EXPECT_TRUE(Filled(OnDisk(n).data(), 100, 0xC0)) << n;
  EXPECT_EQ(file.WriteBufferCount(), 0);
}

// An undo point of an exclusive file puts back every block it saw as it was
// when the point was set (a change not yet written included), written or
// not, and whether it stayed in the cache or not; drops the blocks
// appended since and cuts the file back to its header's end.  The next
// flush writes the restored bytes over those written since the point.
TEST_F(BufferCacheDiskTest, AnUndoPointPutsTheBlocksBackAsItFoundThem) {
  TBlockFile& file = Make(6, {.MaxBuffers = 4}, true);
  const int64_t size = file.GetSize();
  Change(file, 2, 0xA2);  // a change of before the point, not yet written
  file.BeginUndo();
  Change(file, 2, 0xB2);
  Change(file, 3, 0xB3);
  for (int32_t n = 7; n <= 8; ++n) Change(file, n, 0xB0);
  file.FlushBuffers();
  // Reading the others takes the changed blocks' buffers for them.
  for (int32_t n : {1, 4, 5, 6}) Touch(file, n);
  EXPECT_TRUE(Filled(OnDisk(3).data(), 100, 0xB3));
  EXPECT_GT(file.GetSize(), size);
  file.Undo();
  EXPECT_FALSE(file.InUndoPoint());
  EXPECT_EQ(file.IOBlocksUsed(), 6);
  EXPECT_EQ(file.GetSize(), size);
  for (int32_t n = 1; n <= 6; ++n) {
    TKSDBBuffer* b = Get(file, n);
    EXPECT_TRUE(Filled(b->Buffer(), 100, n == 2 ? 0xA2 : Pattern(n))) << n;
    file.PutBuffer(b);
  }
  EXPECT_TRUE(file.FlushBuffers());
  for (int32_t n = 1; n <= 6; ++n) EXPECT_TRUE(Filled(OnDisk(n).data(), 100, n == 2 ? 0xA2 : Pattern(n))) << n;
  // Appending starts again where the header ends.
  Change(file, 7, 0xC7);
  EXPECT_EQ(file.IOBlocksUsed(), 7);
  // A point that ends keeps what was done under it.
  file.BeginUndo();
  Change(file, 1, 0xD1);
  file.EndUndo();
  file.Undo();
  TKSDBBuffer* b = Get(file, 1);
  EXPECT_TRUE(Filled(b->Buffer(), 100, 0xD1));
  file.PutBuffer(b);
}

// A point that would keep more than a quarter of the transaction memory
// limit gives up, and its Undo leaves the cache as it is.
TEST_F(BufferCacheDiskTest, AnUndoPointThatWouldKeepTooMuchIsGivenUp) {
  TBlockFile& file = Make(6, {.MaxBuffers = 8}, true);
  ksdb::TKSDBEngineManager* engine = ksdb::KSDBGetEngineManager();
  struct TRestore {
    ksdb::TKSDBEngineManager* Engine;
    int64_t Limit;
    ~TRestore() { Engine->SetTransactionMemoryLimit(Limit); }
  } restore{engine, engine->TransactionMemoryLimit()};
  engine->SetTransactionMemoryLimit(1000);  // a quarter holds two blocks
  file.BeginUndo();
  Change(file, 1, 0xE1);
  Change(file, 2, 0xE2);
  EXPECT_TRUE(file.InUndoPoint());
  Change(file, 3, 0xE3);
  EXPECT_FALSE(file.InUndoPoint());
  EXPECT_TRUE(file.UndoGivenUp());
  file.Undo();
  for (int32_t n = 1; n <= 3; ++n) {
    TKSDBBuffer* b = Get(file, n);
    EXPECT_TRUE(Filled(b->Buffer(), 100, static_cast<uint8_t>(0xE0 + n))) << n;
    file.PutBuffer(b);
  }
}

TEST_F(BufferCacheDiskTest, AFailedFlushToDiskIsAWriteError) {
  TBlockFile& file = Make(1, {});
  ksdb::KSDBArmFileFault(ksdb::fkFlush, 1);
  EXPECT_EQ(CodeOf([&] { file.Flush(); }), ksdb::KSDB_WRITEERR);
  ksdb::KSDBDisarmFileFaults();
  file.Flush();
}

// A transaction's changed blocks beyond what memory keeps (64 blocks of 16 KB
// here) wait outside the table file: the file stays as it was until the
// flush, every block reads back as changed, one at a time, in read-ahead
// windows and in scan windows, and dropping the buffers drops them all.  An
// encrypted table's blocks reach its file enciphered once.
TEST_F(BufferCacheDiskTest, ATransactionsChangesBeyondWhatMemoryKeepsWaitOutsideTheTableFile) {
  constexpr int32_t kBlock = 16384;
  constexpr int32_t kOld = 20;
  constexpr int32_t kAll = kOld + 200;
  struct TCase {
    const char* Name;
    bool Commit;
    bool Encrypted;
  };
  for (const TCase& c : {TCase{"commit", true, false}, TCase{"rollback", false, false},
                         TCase{"encrypted commit", true, true}}) {
    SCOPED_TRACE(c.Name);
    Open.reset();
    Table = TFakeTable();
    TBlockFile& file = Make(kOld, {.BlockSize = kBlock, .MaxBuffers = 8, .ReadAhead = 8, .Spills = true});
    Table.InTransaction = true;
    Table.WrittenTo = true;
    Table.Encrypted = c.Encrypted;
    const int64_t before = file.GetSize();
    // Old blocks written plain read back deciphered: the encrypted case
    // changes them all.
    auto changes = [&](int32_t n) { return n > kOld || n % 3 == 1 || c.Encrypted; };
    auto expected = [&](int32_t n) -> uint8_t {
      if (n == kOld + 1) return 0x11;
      return changes(n) ? static_cast<uint8_t>(Pattern(n) ^ 0x80) : Pattern(n);
    };
    for (int32_t n = 1; n <= kAll; ++n) {
      if (changes(n)) Change(file, n, static_cast<uint8_t>(Pattern(n) ^ 0x80));
    }
    EXPECT_GT(file.SpilledCount(), 100);
    EXPECT_LT(file.BufferCount(), 100);
    EXPECT_EQ(file.WriteBufferCount(), file.SpilledCount() + file.BufferCount());
    // Taken back, changed again and released: it may go out once more.
    Change(file, kOld + 1, 0x11);
    for (int32_t step : {7, 1}) {
      for (int32_t n = 1; n <= kAll; n += step) {
        TKSDBBuffer* b = Get(file, n, step == 1, KSDB_DIRECTION_FORWARD);
        EXPECT_TRUE(Filled(b->Buffer(), kBlock, expected(n))) << n;
        file.PutBuffer(b);
      }
    }
    int32_t done = 0;
    int32_t wrong = 0;
    EXPECT_TRUE(file.VisitBlocks(
        nullptr, 1, kAll, [&](int32_t n, uint8_t* bytes) { wrong += Filled(bytes, kBlock, expected(n)) ? 0 : 1; },
        done));
    EXPECT_EQ(done, kAll);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(file.GetSize(), before);
    if (c.Commit) {
      EXPECT_TRUE(file.FlushBuffers());
      EXPECT_EQ(file.WriteBufferCount(), 0);
      for (int32_t n = 1; n <= kAll; ++n) {
        std::vector<uint8_t> bytes = OnDisk(n);
        if (c.Encrypted) TFakeTable::Cipher(bytes.data(), kBlock);
        EXPECT_TRUE(Filled(bytes.data(), kBlock, expected(n))) << n;
      }
    } else {
      file.FreeBuffers();
      file.LockFile();
      file.ReadHeader();
      file.UnlockFile();
      EXPECT_EQ(file.WriteBufferCount(), 0);
      EXPECT_EQ(file.IOBlocksUsed(), kOld);
      for (int32_t n = 1; n <= kOld; ++n) {
        TKSDBBuffer* b = Get(file, n);
        EXPECT_TRUE(Filled(b->Buffer(), kBlock, Pattern(n))) << n;
        file.PutBuffer(b);
      }
    }
  }
}

// A spill that cannot be written keeps the blocks in memory for the rest of
// the transaction; one that cannot be read back fails the flush, which a
// later flush completes.
TEST_F(BufferCacheDiskTest, ASpillThatFailsLosesNoChange) {
  constexpr int32_t kBlock = 16384;
  constexpr int32_t kAll = 150;
  for (const ksdb::TKSDBFileFaultKind fault : {ksdb::fkWrite, ksdb::fkRead}) {
    SCOPED_TRACE(fault == ksdb::fkWrite ? "write" : "read");
    Open.reset();
    Table = TFakeTable();
    TBlockFile& file = Make(0, {.BlockSize = kBlock, .MaxBuffers = 8, .Spills = true});
    Table.InTransaction = true;
    Table.WrittenTo = true;
    if (fault == ksdb::fkWrite) ksdb::KSDBArmFileFault(fault, 1);
    for (int32_t n = 1; n <= kAll; ++n) Change(file, n, Pattern(n));
    ksdb::KSDBDisarmFileFaults();
    if (fault == ksdb::fkWrite) {
      EXPECT_EQ(file.SpilledCount(), 0);
      EXPECT_EQ(file.BufferCount(), kAll);
    } else {
      EXPECT_GT(file.SpilledCount(), 0);
      ksdb::KSDBArmFileFault(fault, 1);
      EXPECT_EQ(CodeOf([&] { file.FlushBuffers(); }), ksdb::KSDB_READERR);
      ksdb::KSDBDisarmFileFaults();
      EXPECT_GT(file.SpilledCount(), 0);
    }
    EXPECT_TRUE(file.FlushBuffers());
    EXPECT_EQ(file.WriteBufferCount(), 0);
    for (int32_t n = 1; n <= kAll; ++n) EXPECT_TRUE(Filled(OnDisk(n).data(), kBlock, Pattern(n))) << n;
  }
}

}  // namespace
