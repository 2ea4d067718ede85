// BLOB values of a cursor: chains written, shortened, grown and read back,
// damaged chains, and the cursor's open BLOBs over record buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdben/blobops.h"
#include "engine/storage/ksdblb/text_numbers.h"
#include "tests/engine/storage/ksdben_formats/table_fixture.h"

namespace kstest {
namespace {

using namespace ksdb;

// Name (string), Notes (memo) and Photo (graphic, compressed).
std::vector<TKSDBFieldDefinition> BlobFields() {
  std::vector<TKSDBFieldDefinition> fields = {MakeField(1, "Name", KSDB_TYPE_STRING, 10),
                                              MakeField(2, "Notes", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO),
                                              MakeField(3, "Photo", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_GRAPHIC)};
  // Compression is set on Photo alone, so the tests can run the same operations over a plain field
  // (2) and a compressed one (3).
  fields[2].Compression = 6;
  LayOut(fields);
  return fields;
}

// The cursor's side, over the small table: records live in Slots.
class TBlobHost : public TKSDBBlobHost {
 public:
  explicit TBlobHost(TSmallTable& table) : T(table) {}
  bool IsRemote() const override { return Remote; }
  std::string TableName() const override { return "Clubber"; }
  std::string DatabaseName() const override { return "Ravir"; }
  // There is no cache cursor, so BLOBs are served from the table's own BLOB file.
  TKSDBCursor* CacheCursor() override { return nullptr; }
  TKSDBBlobFile& BlobFile() override { return *T.Blob; }
  std::vector<const TKSDBFieldDefinition*> BlobFields(bool) override {
    return {T.Data->GetFieldDefinitionByNumber(2), T.Data->GetFieldDefinitionByNumber(3)};
  }
  const TKSDBFieldDefinition* FieldDefinition(uint16_t n, bool) override {
    return T.Data->GetFieldDefinitionByNumber(n);
  }
  // Begin and End move one counter in opposite directions. A test can then see that a failed open
  // gave its lock back by finding it at zero.
  void BeginBlobOperation() override { ++Operations; }
  void EndBlobOperation() override { --Operations; }
  bool RecheckTable() override { return false; }
  // Counts the times the BLOB code asks to keep the table while it re-reads a record; a plain read
  // is expected not to need it.
  void HoldTable() override { ++Holds; }
  bool ReadRecord(int32_t number, std::vector<uint8_t>& record) override {
    auto it = Slots.find(number);
    // A missing slot stands for a record that has gone. A read that has to re-read it then ends in
    // KSDB_KEYORRECDELETED.
    if (it == Slots.end()) return false;
    record = it->second;
    return true;
  }
  // Signatures start at 101 and differ on every call, so two posts of one field can be told apart
  // even when they reuse the same blocks.
  int32_t GetNextBlobSignature() override { return ++Signature; }
  // Notes counts as a text-indexed field, which makes its buffer keep the loaded contents as old
  // contents as well.
  bool IsTextIndexField(const TKSDBFieldDefinition& f) override { return f.FieldNum == 2; }

  TSmallTable& T;
  std::map<int32_t, std::vector<uint8_t>> Slots;
  bool Remote = false;
  int32_t Signature = 100;
  int32_t Operations = 0;
  int32_t Holds = 0;
};

class BlobOps : public ::testing::Test {
 protected:
  void SetUp() override {
    T.Create(BlobFields(), 4096, BlockSize);
    T.Open();
  }
  std::vector<uint8_t> NewRecord(int32_t number, int32_t id) const {
    // Zeroed fields mean a new record has no BLOB reference. The slot number lies at offset 1 and
    // the record's id at offset 5; the id is what differs when a slot has been reused for another
    // record.
    std::vector<uint8_t> r(static_cast<size_t>(T.Data->Header().RecordLength), 0);
    KSDBPutInt32(r.data() + 1, number);
    KSDBPutInt32(r.data() + 5, id);
    return r;
  }
  const TKSDBFieldDefinition& Notes() const { return *T.Data->GetFieldDefinitionByNumber(2); }
  const TKSDBFieldDefinition& Photo() const { return *T.Data->GetFieldDefinitionByNumber(3); }
  // Writes Bytes as the value of Field in Record the way a post does, and
  // keeps the record in its slot.
  void Post(std::vector<uint8_t>& record, uint16_t field, const std::vector<uint8_t>& bytes) {
    int32_t size = 0;
    // The order matters. Opening finds the existing chain so that it can be reused, truncating
    // keeps an old tail from surviving a shorter value, and the signatures are renewed before the
    // write that stores them with the chain.
    Blobs.OpenBlob(field, record.data(), KSDB_BLOB_READWRITE, true, true, size);
    Blobs.TruncateBlob(field, record.data(), 0, true);
    Blobs.PutBlob(field, record.data(), 0, bytes.data(), static_cast<int32_t>(bytes.size()), true);
    Blobs.UpdateBlobSignatures(record.data(), true);
    Blobs.WriteAllBlobs();
    Blobs.UpdateBlobBlocks(record.data(), false, true);
    Blobs.FreeAllBlobs(false);
    // The slot is filled last, once the record holds a block number again. Copied earlier, it
    // would keep the handle of a buffer that is already freed.
    Host.Slots[KSDBGetInt32(record.data() + 1)] = record;
    T.Blob->FlushBuffers();
  }
  std::vector<uint8_t> Read(std::vector<uint8_t>& record, uint16_t field) {
    int32_t size = 0;
    // Opening puts a handle into the record and FreeBlob puts the block number back, so the record
    // is as usable after a read as before it. If the open raises, nothing is left to free.
    Blobs.OpenBlob(field, record.data(), KSDB_BLOB_READ, true, false, size);
    std::vector<uint8_t> out(static_cast<size_t>(size));
    int32_t actual = 0;
    Blobs.GetBlob(field, record.data(), 0, out.data(), size, actual, true);
    EXPECT_EQ(actual, size);
    Blobs.FreeBlob(field, record.data(), true, false);
    return out;
  }
  TKSDBBlock* Block(int32_t number) {
    // The caller must give the block back with PutBuffer, as PatchBlock does.
    TKSDBBuffer* b = nullptr;
    EXPECT_TRUE(T.Blob->GetBuffer(nullptr, 0, number, false, KSDB_DIRECTION_NONE, b));
    return static_cast<TKSDBBlock*>(b);
  }
  template <class Change>
  void PatchBlock(int32_t number, Change change) {
    // The change is made in the cached block, so the next read sees it without a flush. It is not
    // a patch of the file's bytes.
    TKSDBBlock* b = Block(number);
    change(*b);
    T.Blob->PutBuffer(b);
  }

  static constexpr int32_t BlockSize = 512;  // 494 data bytes a block
  // Members are built in this order and destroyed in reverse: the host refers to the table, and
  // Blobs to both the host and the handles, so those have to come first.
  TSmallTable T{"BlobOps"};
  TBlobHost Host{T};
  TKSDBHandleObjects Handles{256, false};
  TKSDBCursorBlobs Blobs{Host, nullptr, Handles};
};

std::vector<uint8_t> Bytes(size_t size, uint32_t seed, bool compressible) {
  std::vector<uint8_t> v(size);
  std::mt19937 rng(seed);
  // Compressible data repeats a 12-byte text and raises a byte by one about once in 97. The other
  // kind is raw generator output, which deflate cannot shrink. The same seed gives the same bytes,
  // so a test can call this again to get the expected value.
  for (size_t i = 0; i < size; ++i) v[i] = compressible ? static_cast<uint8_t>("Sparks club "[i % 12] + (rng() % 97 == 0)) : static_cast<uint8_t>(rng());
  return v;
}

TEST_F(BlobOps, ValuesRoundTripWrittenShortenedAndGrown) {
  // 494 and 495 lie on either side of one full block, 20000 bytes need 41 blocks, and 10 MiB needs
  // 21227 when stored plain. Zero and one cover the empty value and the smallest one.
  const size_t sizes[] = {0, 1, 494, 495, 20000, 10 * 1024 * 1024};
  int32_t number = 0;
  for (uint16_t field : {uint16_t{2}, uint16_t{3}}) {
    for (size_t size : sizes) {
      SCOPED_TRACE("field " + std::to_string(field) + ", " + std::to_string(size) + " bytes");
      // A new slot number and a new record for each size, so a value does not inherit the chain of
      // the size before it.
      ++number;
      auto record = NewRecord(number, number);
      const bool compressed = field == 3;
      std::vector<uint8_t> value = Bytes(size, static_cast<uint32_t>(size), compressed);
      Post(record, field, value);
      T.Blob->FreeBuffers();
      EXPECT_EQ(Read(record, field), value);

      const int32_t used = T.Blob->IOBlocksUsed();
      std::vector<uint8_t> same = Bytes(size, static_cast<uint32_t>(size) + 1, compressed);
      Post(record, field, same);
      // Two compressible values of equal size can compress to different lengths, so the block
      // count is held constant for the plain field alone.
      if (!compressed) {
        EXPECT_EQ(T.Blob->IOBlocksUsed(), used) << "a rewrite of the same size grew the file";
      }
      EXPECT_EQ(Read(record, field), same);

      // A third of the size also covers shrinking to nothing: 1 / 3 and 0 / 3 are both 0, while
      // 495 gives 165.
      std::vector<uint8_t> shorter(same.begin(), same.begin() + static_cast<ptrdiff_t>(size / 3));
      Post(record, field, shorter);
      T.Blob->FreeBuffers();
      EXPECT_EQ(Read(record, field), shorter);

      // The added 7 makes even the empty value grow. 495 becomes 495 + 247 + 7 = 749 bytes, which
      // no longer fit one block.
      std::vector<uint8_t> longer = Bytes(size + size / 2 + 7, 3, compressed);
      Post(record, field, longer);
      T.Blob->FreeBuffers();
      EXPECT_EQ(Read(record, field), longer);
    }
  }
}

TEST_F(BlobOps, ShortenedChainStaysLinkedAndIsReused) {
  auto record = NewRecord(1, 1);
  // 3 * 494 = 1482 bytes fill exactly three blocks, so a further block taken later in the test
  // would show in IOBlocksUsed.
  Post(record, 2, Bytes(3 * 494, 1, false));
  ASSERT_EQ(T.Blob->IOBlocksUsed(), 3);
  const int32_t first = KSDBGetBlobReference(Notes(), record.data());
  Post(record, 2, Bytes(10, 2, false));
  TKSDBBlock* head = Block(first);
  // The head's total length tells where the value ends, not the end of the chain: ten bytes are
  // valid although two more blocks are still linked behind them.
  EXPECT_EQ(head->TotalLength(), 10);
  EXPECT_EQ(head->Length(), 10);
  EXPECT_NE(head->NextNumber(), 0) << "the chain behind a shorter value stays linked";
  T.Blob->PutBuffer(head);
  Post(record, 2, Bytes(3 * 494, 3, false));
  EXPECT_EQ(T.Blob->IOBlocksUsed(), 3) << "growing again took new blocks";

  // Empty: no new block, TotalLength 0, the chain kept.
  Post(record, 2, {});
  head = Block(first);
  EXPECT_EQ(head->TotalLength(), 0);
  EXPECT_NE(head->NextNumber(), 0);
  T.Blob->PutBuffer(head);
  EXPECT_TRUE(Read(record, 2).empty());
}

TEST_F(BlobOps, DamagedChainsRaiseInsteadOfLoopingOrReadingOutside) {
  auto record = NewRecord(1, 1);
  const std::vector<uint8_t> value = Bytes(3 * 494, 4, false);
  Post(record, 2, value);
  const int32_t first = KSDBGetBlobReference(Notes(), record.data());
  // The value has to occupy blocks 1, 2 and 3 in order, because the reset and the damage below use
  // these numbers directly.
  ASSERT_EQ(first, 1);
  // Puts back the links 1, 2, 3, 0, the full block lengths and the total of 1482, so that each
  // case starts from a sound chain.
  auto reset = [&] {
    for (int32_t n = 1; n <= 3; ++n) {
      PatchBlock(n, [n](TKSDBBlock& b) {
        b.SetNextNumber(n < 3 ? n + 1 : 0);
        b.SetLength(494);
        if (n == 1) b.SetTotalLength(3 * 494);
      });
    }
  };
  // A link or total that cannot be true raises KSDB_MEMOCORRUPT: block 4 is the first past the
  // file, and 1 << 30 bytes exceed what three blocks hold. A chain that is plausible but delivers
  // too little, such as 100 bytes from the second block instead of 494, raises KSDB_ENDOFBLOB.
  const struct {
    const char* name;
    std::function<void()> damage;
    uint16_t error;
  } cases[] = {
      {"loop back to the first block", [&] { PatchBlock(first + 1, [&](TKSDBBlock& b) { b.SetNextNumber(first); }); },
       KSDB_MEMOCORRUPT},
      {"loop onto itself", [&] { PatchBlock(first + 1, [&](TKSDBBlock& b) { b.SetNextNumber(first + 1); }); },
       KSDB_MEMOCORRUPT},
      {"next block past the file", [&] { PatchBlock(first, [](TKSDBBlock& b) { b.SetNextNumber(4); }); },
       KSDB_MEMOCORRUPT},
      {"negative next block", [&] { PatchBlock(first, [](TKSDBBlock& b) { b.SetNextNumber(-7); }); },
       KSDB_MEMOCORRUPT},
      {"length beyond the file", [&] { PatchBlock(first, [](TKSDBBlock& b) { b.SetTotalLength(1 << 30); }); },
       KSDB_MEMOCORRUPT},
      {"chain ends early", [&] { PatchBlock(first + 1, [](TKSDBBlock& b) { b.SetNextNumber(0); }); },
       KSDB_ENDOFBLOB},
      {"block shorter than its part", [&] { PatchBlock(first + 1, [](TKSDBBlock& b) { b.SetLength(100); }); },
       KSDB_ENDOFBLOB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.damage();
    EXPECT_EQ(EngineErrorOf([&] { Read(record, 2); }), c.error);
    EXPECT_EQ(Blobs.Count(), 0) << "a failed open keeps no buffer";
    EXPECT_EQ(Host.Operations, 0) << "the read lock is given back";
    // The failed open must leave the block number in the record. A handle left there would point
    // to no buffer, and the next case would fail for the wrong reason.
    EXPECT_EQ(KSDBGetBlobReference(Notes(), record.data()), first);
    reset();
  }
  // Writing over a looping chain must not overwrite the value's first block.
  int32_t size = 0;
  // The value is opened while the chain is sound and damaged after PutBlob, which changes the
  // buffer alone. The loop is therefore met by WriteAllBlobs and not by the open.
  Blobs.OpenBlob(2, record.data(), KSDB_BLOB_READWRITE, true, true, size);
  const std::vector<uint8_t> longer = Bytes(4 * 494, 5, false);
  Blobs.PutBlob(2, record.data(), 0, longer.data(), static_cast<int32_t>(longer.size()), true);
  PatchBlock(first + 1, [&](TKSDBBlock& b) { b.SetNextNumber(first); });
  Blobs.UpdateBlobSignatures(record.data(), true);
  EXPECT_EQ(EngineErrorOf([&] { Blobs.WriteAllBlobs(); }), KSDB_MEMOCORRUPT);
  TKSDBBlock* head = Block(first);
  // A write that followed the loop would reach block 1 again as its third block and give it a back
  // link. Zero shows that it stopped before that, with the new total already in the head.
  EXPECT_EQ(head->PrevNumber(), 0);
  EXPECT_EQ(head->TotalLength(), 4 * 494);
  T.Blob->PutBuffer(head);
  Blobs.FreeAllBlobs(true);
}

TEST_F(BlobOps, OpeningUsesHandlesInTheRecordBuffer) {
  auto record = NewRecord(1, 1);
  const std::vector<uint8_t> hello = {'h', 'e', 'l', 'l', 'o'};
  Post(record, 2, hello);
  const int32_t first = KSDBGetBlobReference(Notes(), record.data());

  int32_t size = 0;
  Blobs.OpenBlob(2, record.data(), KSDB_BLOB_READ, true, false, size);
  // A second open of the same field shares the buffer and raises its use count, so each open needs
  // its own FreeBlob.
  Blobs.OpenBlob(2, record.data(), KSDB_BLOB_READ, true, false, size);
  EXPECT_EQ(size, 5);
  ASSERT_EQ(Blobs.Count(), 1);
  TKSDBBlobBuffer* buffer = Blobs.Buffers()[0];
  EXPECT_EQ(buffer->UseCount(), 2);
  // While the BLOB is open the record holds the negated handle in place of the block number. The
  // sign tells the two apart.
  EXPECT_EQ(KSDBGetBlobReference(Notes(), record.data()), KSDBNegateHandle(buffer->Handle()));
  EXPECT_TRUE(Blobs.ValidBlobHandle(2, record.data(), true));
  EXPECT_EQ(buffer->OldSize(), 5) << "a memo of the full-text index keeps its loaded contents";

  const struct {
    // Reads are cut at the end of the five bytes: offset 3 with 10 asked gives 2, and offset 5 or
    // 9 gives 0 without an error. A negative offset or count raises.
    int32_t offset, bytes, actual;
  } reads[] = {{0, 5, 5}, {3, 10, 2}, {5, 1, 0}, {9, 1, 0}, {0, 0, 0}};
  for (const auto& r : reads) {
    char out[16] = {};
    // Starting from -1 shows that the call sets the count even when it reads nothing.
    int32_t actual = -1;
    Blobs.GetBlob(2, record.data(), r.offset, out, r.bytes, actual, true);
    EXPECT_EQ(actual, r.actual) << r.offset << "+" << r.bytes;
  }
  {
    char out[4] = {};
    int32_t actual = 0;
    EXPECT_EQ(EngineErrorOf([&] { Blobs.GetBlob(2, record.data(), -1, out, 1, actual, true); }), KSDB_INVALIDBLOBOFFSET);
    EXPECT_EQ(EngineErrorOf([&] { Blobs.GetBlob(2, record.data(), 0, out, -1, actual, true); }), KSDB_INVALIDBLOBOFFSET);
  }
  // Read mode: writes and truncation change nothing.
  Blobs.PutBlob(2, record.data(), 0, "xyz", 3, true);
  Blobs.TruncateBlob(2, record.data(), 1, true);
  EXPECT_EQ(buffer->Size(), 5);
  EXPECT_FALSE(buffer->IsDirty());

  Blobs.FreeBlob(2, record.data(), true, false);
  EXPECT_LT(KSDBGetBlobReference(Notes(), record.data()), 0) << "one use remains";
  Blobs.FreeBlob(2, record.data(), true, false);
  // The last free restores the block number that the open had replaced.
  EXPECT_EQ(KSDBGetBlobReference(Notes(), record.data()), first);
  EXPECT_EQ(Blobs.Count(), 0);

  // Errors of handles.
  EXPECT_EQ(EngineErrorOf([&] { Blobs.FreeBlob(2, record.data(), true, false); }), KSDB_INVALIDBLOBHANDLE);
  EXPECT_EQ(EngineErrorOf([&] { Blobs.FindBlobBuffer(77); }), KSDB_INVALIDBLOBHANDLE);
  int32_t actual = 0;
  EXPECT_EQ(EngineErrorOf([&] { Blobs.GetBlob(1, record.data(), 0, nullptr, 0, actual, true); }), KSDB_INVALIDBLOBHANDLE);
  // A negative reference that was not put there by an open. OpenBlob reports it as a bad offset
  // instead of following it.
  KSDBPutBlobReference(Notes(), record.data(), -5, false);
  EXPECT_EQ(EngineErrorOf([&] { Blobs.OpenBlob(2, record.data(), KSDB_BLOB_READ, true, false, size); }),
            KSDB_INVALIDBLOBOFFSET);

  // A field without a value opens empty without reading the file.
  auto empty = NewRecord(2, 2);
  // Emptying the cache first gives the later count its meaning: no buffer afterwards means that no
  // block was fetched.
  T.Blob->FreeBuffers();
  Blobs.OpenBlob(3, empty.data(), KSDB_BLOB_READ, true, false, size);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(T.Blob->BufferCount(), 0);
  EXPECT_TRUE(KSDBBlobFieldBlank(Photo(), empty.data()));
}

TEST_F(BlobOps, ARewriteByAnotherSessionIsPickedUpFromTheRecord) {
  auto record = NewRecord(1, 1);
  Post(record, 2, {'o', 'l', 'd'});
  auto stale = record;  // read before the other session's post
  Post(record, 2, Bytes(600, 6, false));
  // The stale buffer's signature no longer matches: the record's new
  // reference is taken into the caller's buffer.
  KSDBPutBlobReference(Notes(), stale.data(), KSDBGetBlobReference(Notes(), record.data()), false);
  // Both records point to the same first block, but the chain carries the newer signature. The
  // mismatch makes the read fetch slot 1 again and continue with the reference and signature found
  // there.
  EXPECT_EQ(Read(stale, 2), Bytes(600, 6, false));
  EXPECT_EQ(Host.Holds, 1) << "the record and its new chain are read under the table's read lock";
  EXPECT_EQ(KSDBGetBlobSignature(Notes(), stale.data()), KSDBGetBlobSignature(Notes(), record.data()));

  auto gone = record;
  // The host hands out signatures from 101 up, so 1 cannot match and forces the read back to the
  // slot.
  KSDBPutBlobSignature(Notes(), gone.data(), 1);
  Host.Slots[1] = NewRecord(1, 99);  // the slot now holds another record
  EXPECT_EQ(EngineErrorOf([&] { Read(gone, 2); }), KSDB_KEYORRECDELETED);
  Host.Slots.erase(1);
  EXPECT_EQ(EngineErrorOf([&] { Read(gone, 2); }), KSDB_KEYORRECDELETED);
  EXPECT_EQ(Blobs.Count(), 0);
}

TEST_F(BlobOps, ADeletedRecordsChainIsTakenOverByTheNextAppend) {
  auto old = NewRecord(1, 1);
  // Random bytes do not shrink, so the chain is five blocks long even in the compressed field. The
  // 1500 bytes appended later need four and fit inside it.
  Post(old, 3, Bytes(2000, 7, false));
  const int32_t used = T.Blob->IOBlocksUsed();
  // Delete: the values are emptied, the chains stay with the slot.
  Blobs.DeleteAllBlobs(old.data());
  Blobs.UpdateBlobSignatures(old.data(), true);
  EXPECT_TRUE(Blobs.WriteAllBlobs());
  Blobs.UpdateBlobBlocks(old.data(), false, true);
  Blobs.FreeAllBlobs(false);
  EXPECT_EQ(Blobs.Count(), 0);
  EXPECT_TRUE(Read(old, 3).empty());

  // Append into the slot: the new record opens its BLOB, takes the slot's
  // chain and writes into it.
  auto appended = NewRecord(1, 2);
  int32_t size = 0;
  // The caller has its BLOB open before the slot's old chain is known, so the buffer starts
  // without blocks.
  Blobs.OpenBlob(3, appended.data(), KSDB_BLOB_READWRITE, true, false, size);
  std::vector<uint8_t> value = Bytes(1500, 8, false);
  Blobs.PutBlob(3, appended.data(), 0, value.data(), 1500, true);
  // The deleted record's chain is copied into the new record and handed to the open buffer before
  // the write. Done after it, the write would already have taken new blocks. The second
  // UpdateBlobBlocks follows the write.
  Blobs.CopyBlobBlocks(old.data(), appended.data(), true);
  Blobs.UpdateBlobBlocks(appended.data(), true, true);
  Blobs.UpdateBlobSignatures(appended.data(), true);
  Blobs.WriteAllBlobs();
  Blobs.UpdateBlobBlocks(appended.data(), false, true);
  EXPECT_EQ(T.Blob->IOBlocksUsed(), used) << "the append took new blocks";
  EXPECT_EQ(KSDBGetBlobReference(Photo(), appended.data()), KSDBGetBlobReference(Photo(), old.data()));
  TKSDBBlobBuffer* kept = Blobs.Buffers()[0];
  EXPECT_EQ(std::vector<uint8_t>(kept->Buffer(), kept->Buffer() + kept->Size()), value)
      << "the caller's open buffer keeps its plain contents after the post";
  Blobs.FreeAllBlobs(true);
  EXPECT_EQ(Read(appended, 3), value);
}

TEST_F(BlobOps, CopiesCancelsReleasesAndRemoteSessions) {
  auto record = NewRecord(1, 1);
  Post(record, 2, {'a', 'b', 'c'});
  Post(record, 3, Bytes(3000, 9, true));
  Blobs.CreateBlobCopies(record.data(), true);
  ASSERT_EQ(Blobs.Count(), 2);
  Blobs.PutBlob(3, record.data(), 0, "z", 1, true);
  EXPECT_FALSE(Blobs.Buffers()[1]->IsDirty()) << "a private copy is never changed";
  // False means there was nothing to write, since the put on a private copy was ignored.
  EXPECT_FALSE(Blobs.WriteAllBlobs());
  Blobs.ReleaseRecordBlobs(record.data(), true);
  EXPECT_EQ(Blobs.Count(), 0);
  // Releasing has put a block number back in place of the copy's handle.
  EXPECT_GT(KSDBGetBlobReference(Photo(), record.data()), 0);

  // Cancelling frees unchanged and engine-owned buffers, keeps the caller's
  // changed ones.
  int32_t size = 0;
  Blobs.OpenBlob(3, record.data(), KSDB_BLOB_READWRITE, true, false, size);
  Blobs.OpenBlob(2, record.data(), KSDB_BLOB_READWRITE, true, false, size);
  Blobs.PutBlob(3, record.data(), 0, "new", 3, true);
  // Field 2 was opened but not changed, so its buffer goes. Field 3 holds the caller's unsaved
  // "new" and stays.
  Blobs.CancelAllBlobs(record.data());
  ASSERT_EQ(Blobs.Count(), 1) << "the caller's changes survive";
  EXPECT_EQ(Blobs.Buffers()[0]->FieldDefinition()->FieldNum, 3);
  Blobs.FreeAllBlobs(true);

  // Buffers of two records are never written together.
  auto other = NewRecord(2, 2);
  Blobs.OpenBlob(2, record.data(), KSDB_BLOB_READWRITE, true, true, size);
  Blobs.OpenBlob(2, other.data(), KSDB_BLOB_READWRITE, true, true, size);
  Blobs.PutBlob(2, record.data(), 0, "a", 1, true);
  Blobs.PutBlob(2, other.data(), 0, "b", 1, true);
  EXPECT_EQ(EngineErrorOf([&] { Blobs.WriteAllBlobs(); }), KSDB_MEMOCORRUPT);
  // The refused write leaves both buffers open, so they have to be dropped before the remote part.
  Blobs.FreeAllBlobs(false);
  EXPECT_EQ(Blobs.Count(), 0);

  // A host without a remote client refuses every request.
  Host.Remote = true;
  auto fresh = NewRecord(3, 3);
  EXPECT_EQ(EngineErrorOf([&] { Blobs.OpenBlob(2, fresh.data(), KSDB_BLOB_READ, true, false, size); }),
            KSDB_REMOTECONNECT);
  EXPECT_EQ(EngineErrorOf([&] { Blobs.FreeAllBlobs(false); }), KSDB_REMOTECONNECT);
  EXPECT_EQ(EngineErrorOf([&] { Blobs.WriteAllBlobs(); }), KSDB_REMOTECONNECT);
}

}  // namespace
}  // namespace kstest
