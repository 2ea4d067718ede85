// The BLOB file of a small table: header bytes, block arithmetic at its
// boundaries, block data bounds and the header check and repair.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdben/blobbuffer.h"
#include "tests/engine/storage/ksdben_formats/table_fixture.h"

namespace kstest {
namespace {

using namespace ksdb;

// Exercises a BLOB file directly, below the cursor, and compares what it holds with the bytes on
// disk. Values go in through WriteValue as linked blocks and come back through ReadValue. Blocks
// are numbered from 1 behind a 512-byte file header, and a 512-byte block gives 18 bytes to its
// own header and 494 to data. Tests that patch or re-read the file first flush the buffers, write
// the header and drop the cache, so the next fetch comes from disk. CollectedLog keeps repair
// messages for exact comparison. The last test adds compression in a value buffer on top of the
// same chains.
struct CollectedLog : TKSDBRepairLog {
  void LogMessage(const std::string& m) override { Lines.push_back(m); }
  std::vector<std::string> Lines;
};

// Hands out the cached block itself, not a copy, so the caller owes a PutBuffer once it is done
// with it. A failed fetch is recorded as a test failure but does not stop the test.
TKSDBBlock* GetBlock(TKSDBBlobFile& file, int32_t number) {
  TKSDBBuffer* b = nullptr;
  EXPECT_TRUE(file.GetBuffer(nullptr, 0, number, false, KSDB_DIRECTION_NONE, b));
  return static_cast<TKSDBBlock*>(b);
}

// Writes a value the way the cursor does: a chain of taken blocks, each full
// but the last.  Returns the first block.
int32_t WriteValue(TKSDBBlobFile& file, const std::vector<uint8_t>& value, int32_t signature) {
  // This is the data area of a block, 494 bytes for 512-byte blocks, not the block size itself.
  const int32_t size = file.BufferSize();
  int32_t first = 0, previous = 0;
  size_t done = 0;
  TKSDBBlock* before = nullptr;
  // The body runs before the test, so an empty value still takes one block, which carries its
  // signature and a total length of 0.
  do {
    int32_t number = file.GetNextFreeBlockNumber();
    TKSDBBlock* block = GetBlock(file, number);
    // The free pointer moves on to the block's own successor. This has to be read before
    // Initialize resets the block, or the rest of a free chain would be lost.
    file.SetNextFreeBlockNumber(block->NextNumber());
    block->Initialize(0);
    int32_t n = static_cast<int32_t>(std::min<size_t>(size, value.size() - done));
    block->PutBlockData(0, n, value.data() + done);
    done += n;
    // Zero can mark "no block yet" because block numbers start at 1. The signature and total
    // length go into the first block; later blocks get the back link instead.
    if (first == 0) {
      first = number;
      block->SetSignature(signature);
      block->SetTotalLength(static_cast<int32_t>(value.size()));
    } else {
      block->SetPrevNumber(previous);
      before->SetNextNumber(number);
      file.PutBuffer(before);
    }
    // The block is held rather than put back, because its forward link is known once the next
    // block has been taken. The last one is put back after the loop with no successor.
    before = block;
    previous = number;
  } while (done < value.size());
  file.PutBuffer(before);
  return first;
}

std::vector<uint8_t> ReadValue(TKSDBBlobFile& file, int32_t first) {
  TKSDBBlock* block = GetBlock(file, first);
  // The result is sized from the head's total length, so the chain must deliver exactly that many
  // bytes. A chain that ends early leaves the loop through next == 0 and fails the comparison at
  // the end.
  std::vector<uint8_t> value(static_cast<size_t>(block->TotalLength()));
  size_t done = 0;
  while (true) {
    int32_t want = static_cast<int32_t>(std::min<size_t>(file.BufferSize(), value.size() - done));
    done += block->GetBlockData(0, want, value.data() + done);
    // The link is read while the block is still held; after PutBuffer the pointer should no longer
    // be used.
    int32_t next = block->NextNumber();
    file.PutBuffer(block);
    if (done >= value.size() || next == 0) break;
    block = GetBlock(file, next);
  }
  EXPECT_EQ(done, value.size());
  return value;
}

TEST(BlobFileTest, HeaderBytesOfANewFile) {
  TSmallTable t("GoldenBlob");
  t.Create(ClubberFields());
  std::vector<uint8_t> b = FileBytes(t.BlobName());
  ASSERT_EQ(b.size(), 512u);
  EXPECT_EQ(KSDBGetInt32(&b[0]), 1);
  EXPECT_EQ(b[8], 6);
  EXPECT_EQ(KSDBGetInt32(&b[25]), 0);
  // Offset 29 holds NextEndingBlock, the number the next new block will get. It is 1 here because
  // the file is just its 512-byte header.
  EXPECT_EQ(KSDBGetInt32(&b[29]), 1);
  for (int i = 34; i < 512; ++i) ASSERT_EQ(b[i], 0) << i;
  t.Open();
  EXPECT_NO_THROW(t.Blob->CheckHeader());
  EXPECT_EQ(t.Blob->BufferSize(), 494);
}

TEST(BlobFileTest, BlockArithmeticAtItsBoundaries) {
  // The arithmetic gives zero blocks for zero bytes, while WriteValue takes one. That is why the
  // loop below leaves size 0 out.
  EXPECT_EQ(KSDBBlobBlocksNeeded(0, 512), 0);
  EXPECT_EQ(KSDBBlobBlocksNeeded(494, 512), 1);
  EXPECT_EQ(KSDBBlobBlockLength(494, 512, 1), 494);
  EXPECT_EQ(KSDBBlobBlocksNeeded(495, 512), 2);
  EXPECT_EQ(KSDBBlobBlockLength(495, 512, 1), 494);
  EXPECT_EQ(KSDBBlobBlockLength(495, 512, 2), 1);
  // The same 18-byte block header applies at the largest size: 65536 - 18 = 65518 bytes fill one
  // block, and one byte more needs a second.
  EXPECT_EQ(KSDBBlobBlocksNeeded(65518, 65536), 1);
  EXPECT_EQ(KSDBBlobBlocksNeeded(65519, 65536), 2);

  TSmallTable t("Arithmetic");
  t.Create(ClubberFields(), 4096, 512);
  t.Open();
  // The sizes sit on both sides of a block edge: 494 takes one block, 495 two (494 + 1), 988 two
  // full ones and 989 three (494 + 494 + 1).
  for (size_t size : {size_t(494), size_t(495), size_t(988), size_t(989)}) {
    std::vector<uint8_t> value(size);
    // The pattern starts at the size modulo 256, 238 for 494 and 239 for 495, so data from a
    // neighbouring value would not compare equal.
    std::iota(value.begin(), value.end(), static_cast<uint8_t>(size));
    // No block has been freed, so the growth of NextEndingBlock equals the blocks taken. It goes
    // 1, 2, 4, 6, 9 over the four sizes.
    int32_t before = t.Blob->Header().NextEndingBlock;
    int32_t first = WriteValue(*t.Blob, value, 7);
    EXPECT_EQ(t.Blob->Header().NextEndingBlock - before, KSDBBlobBlocksNeeded(int64_t(size), 512)) << size;
    TKSDBBlock* head = GetBlock(*t.Blob, first);
    EXPECT_EQ(head->Length(), KSDBBlobBlockLength(int64_t(size), 512, 1));
    EXPECT_EQ(head->TotalLength(), int32_t(size));
    t.Blob->PutBuffer(head);
    t.Blob->FlushBuffers();
    t.Blob->WriteHeader(false);
    // With the buffers dropped, ReadValue has to fetch the chain from disk instead of seeing the
    // blocks just written.
    t.Blob->FreeBuffers();
    EXPECT_EQ(ReadValue(*t.Blob, first), value) << size;
  }
  EXPECT_NO_THROW(t.Blob->CheckHeader());
}

TEST(BlobFileTest, BlockDataStaysInsideTheBlock) {
  TSmallTable t("Bounds");
  t.Create(ClubberFields());
  t.Open();
  TKSDBBlock* block = GetBlock(*t.Blob, t.Blob->GetNextFreeBlockNumber());
  std::vector<uint8_t> bytes(600, 1);
  EXPECT_EQ(EngineErrorOf([&] { block->PutBlockData(0, 495, bytes.data()); }), KSDB_INVALIDBLOBLEN);
  // The limit applies to offset plus length: 10 + 490 = 500 is past the 494 data bytes even though
  // 490 alone would fit.
  EXPECT_EQ(EngineErrorOf([&] { block->PutBlockData(10, 490, bytes.data()); }), KSDB_INVALIDBLOBLEN);
  EXPECT_EQ(EngineErrorOf([&] { block->GetBlockData(0, 495, bytes.data()); }), KSDB_INVALIDBLOBLEN);
  // 494 lies within the data area, yet the call raises here, before any put has succeeded.
  EXPECT_EQ(EngineErrorOf([&] { block->TruncateBlockData(494); }), KSDB_INVALIDBLOBLEN);
  EXPECT_EQ(block->PutBlockData(4, 490, bytes.data()), 490);
  // The length becomes the end of the write, 4 + 490 = 494, not the number of bytes put.
  EXPECT_EQ(block->Length(), 494);
  block->TruncateBlockData(10);
  EXPECT_EQ(block->Length(), 10);
  // Asking for more than is stored is a short read, not an error, as long as the request itself
  // fits the block.
  EXPECT_EQ(block->GetBlockData(0, 494, bytes.data()), 10);
  block->SetSignature(3);
  block->SetTotalLength(10);
  t.Blob->PutBuffer(block);
  t.Blob->FlushBuffers();
  t.Blob->WriteHeader(false);
  t.Blob->FreeBuffers();

  // A stored length beyond the data area is damage.
  PatchFile(t.BlobName(), 512 + 8, {0xFF, 0xFF});
  // Block 1 starts at offset 512 and its 16-bit length sits 8 bytes in, so the patch makes it
  // 65535. Length() reports the stored number as it is; GetBlockData is where it is checked
  // against the data area.
  block = GetBlock(*t.Blob, 1);
  EXPECT_EQ(block->Length(), 0xFFFF);
  EXPECT_EQ(EngineErrorOf([&] { block->GetBlockData(0, 494, bytes.data()); }), KSDB_MEMOCORRUPT);
  t.Blob->PutBuffer(block);
}

TEST(BlobFileTest, FreePointerCheck) {
  TSmallTable t("FreePointer");
  t.Create(ClubberFields());
  t.Open();
  EXPECT_EQ(t.Blob->GetNextFreeBlockNumber(), 1);
  EXPECT_NO_THROW(t.Blob->CheckHeader());
  // Without blocks the next ending block is 1, so a free pointer of 1 names a block that does not
  // exist. Zero is the value for an empty free chain.
  t.Blob->SetNextFreeBlockNumber(1);
  EXPECT_EQ(EngineErrorOf([&] { t.Blob->CheckHeader(); }), KSDB_HEADERCORRUPT);
  CollectedLog log;
  // The result tells whether the header was in order when the call began, so it is false even
  // though the repair succeeded.
  EXPECT_FALSE(t.Blob->RepairHeaderTo(&log, false));
  EXPECT_EQ(log.Lines, std::vector<std::string>{"Invalid free BLOB block pointer in header, error fixed"});
  EXPECT_EQ(t.Blob->Header().NextFreeBlock, 0);
}

TEST(BlobFileTest, ABlockCountBelowOneIsACorruptHeader) {
  TSmallTable t("BadCount");
  t.Create(ClubberFields());
  t.Open();
  t.Blob->WriteHeader(false);
  PatchFile(t.BlobName(), 29, {0x00, 0x00, 0x00, 0x80});  // NextEndingBlock = INT32_MIN
  t.Blob->ReadHeader();
  EXPECT_EQ(EngineErrorOf([&] { t.Blob->CheckHeader(); }), KSDB_HEADERCORRUPT);
  // A 32-bit subtraction from INT32_MIN could wrap to a huge positive count, so the test insists
  // that the result stays negative.
  EXPECT_LT(t.Blob->IOBlocksUsed(), 0);
  EXPECT_FALSE(t.Blob->RepairHeaderTo(nullptr, false));
  // The file has no blocks behind its header, so the count is rebuilt as 1.
  EXPECT_EQ(t.Blob->Header().NextEndingBlock, 1);
  EXPECT_NO_THROW(t.Blob->CheckHeader());
}

TEST(BlobFileTest, RepairCutsAPartialBlock) {
  TSmallTable t("PartialBlock");
  t.Create(ClubberFields());
  t.Open();
  // 1000 bytes take three blocks, 494 + 494 + 12, so the whole blocks end at 512 + 3 * 512 = 2048
  // and the patch below leaves 100 stray bytes after them.
  WriteValue(*t.Blob, std::vector<uint8_t>(1000, 9), 1);
  t.Blob->FlushBuffers();
  t.Blob->WriteHeader(false);
  PatchFile(t.BlobName(), 512 + 3 * 512, std::vector<uint8_t>(100, 1));
  CollectedLog verify;
  EXPECT_FALSE(t.Blob->RepairHeaderTo(&verify, true));
  EXPECT_EQ(verify.Lines, (std::vector<std::string>{"BLOB blocks not aligned on even block size boundaries"}));
  CollectedLog repair;
  EXPECT_FALSE(t.Blob->RepairHeaderTo(&repair, false));
  EXPECT_EQ(FileBytes(t.BlobName()).size(), 512u + 3 * 512u);
  EXPECT_EQ(t.Blob->Header().NextEndingBlock, 4);
  EXPECT_TRUE(t.Blob->RepairHeaderTo(nullptr, true));
}

TEST(BlobFileTest, OpenRefusesABlockSizeTheEngineNeverCreates) {
  TSmallTable t("BadBlock");
  t.Create(ClubberFields(), 4096, 512);
  std::vector<uint8_t> size(4);
  // A block of 18 bytes would be all header, with no room for data. The size is stored at offset
  // 51 of the data file, which opens without complaint; the BLOB file is the one to refuse it, so
  // the data file must be opened first.
  KSDBPutInt32(size.data(), 18);
  PatchFile(t.DataName(), 51, size);
  t.Data->OpenFile();
  EXPECT_EQ(EngineErrorOf([&] { t.Blob->OpenFile(); }), KSDB_HEADERCORRUPT);
}

}  // namespace
}  // namespace kstest

namespace kstest {
namespace {

using namespace ksdb;

TEST(BlobBufferTest, CompressedValueRoundTripsThroughBlocks) {
  TSmallTable t("Compressed");
  auto fields = ClubberFields();
  fields[1].Compression = 6;
  t.Create(fields);
  t.Open();
  TKSDBBlobBuffer value(nullptr);
  value.SetFieldDefinition(t.Data->GetFieldDefinitionByPos(2));
  std::string text;
  // Each line is 20 bytes, so the text is 8000 bytes of near repetition, which makes sure that
  // compression shrinks it.
  for (int i = 0; i < 400; ++i) text += "Sparks club night " + std::to_string(i % 7) + "\n";
  value.SetSize(static_cast<int32_t>(text.size()));
  std::memcpy(value.Buffer(), text.data(), text.size());
  EXPECT_TRUE(value.IsDirty());
  // Saving has to come before compressing: it keeps the plain contents, and OldSize still reports
  // the text's length near the end of the test.
  value.SaveBuffer();
  value.CompressBuffer();
  ASSERT_LT(value.Size(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(value.Buffer()[0], 0x78) << "a zlib stream";

  std::vector<uint8_t> stored(value.Buffer(), value.Buffer() + value.Size());
  int32_t first = WriteValue(*t.Blob, stored, 11);
  t.Blob->FlushBuffers();
  t.Blob->FreeBuffers();
  TKSDBBlock* head = GetBlock(*t.Blob, first);
  EXPECT_EQ(head->TotalLength(), value.Size()) << "the stored length is the compressed one";
  t.Blob->PutBuffer(head);

  TKSDBBlobBuffer back(nullptr);
  back.SetFieldDefinition(t.Data->GetFieldDefinitionByPos(2));
  std::vector<uint8_t> read = ReadValue(*t.Blob, first);
  // The buffer is given the compressed length first; DecompressBuffer then replaces the contents
  // and the size with the plain ones.
  back.SetSize(static_cast<int32_t>(read.size()));
  std::memcpy(back.Buffer(), read.data(), read.size());
  back.DecompressBuffer();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.Buffer()), back.Size()), text);
  EXPECT_EQ(value.OldSize(), static_cast<int32_t>(text.size()));

  // An empty value is never compressed; a damaged stream raises 15002.
  TKSDBBlobBuffer empty(nullptr);
  empty.SetFieldDefinition(t.Data->GetFieldDefinitionByPos(2));
  empty.CompressBuffer();
  EXPECT_EQ(empty.Size(), 0);
  back.SetSize(40);
  // 0x33 cannot open a zlib stream, since the low four bits of the first byte must be 8 for
  // deflate.
  std::memset(back.Buffer(), 0x33, 40);
  EXPECT_EQ(EngineErrorOf([&] { back.DecompressBuffer(); }), KSDB_UNCOMPRESS);
}

}  // namespace
}  // namespace kstest
