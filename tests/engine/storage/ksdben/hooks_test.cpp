/*
 * Drives the engine manager's replaceable hooks for encryption, compression, text index filtering
 * and triggers, along with the built-in behaviour used when no handler is set. Failing handlers
 * are treated differently by kind: a cipher or trigger exception reaches the caller unchanged, a
 * compression one becomes an engine error, and a text filter one is swallowed. Buffers that the
 * manager hands back are released with free by the caller, except where a text filter returns the
 * input itself. The tests share one manager, so the fixture initializes it before each test and
 * removes the handlers afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/ksdben.h"

namespace ksdb {
namespace {

class HooksTest : public ::testing::Test {
 protected:
  void SetUp() override { m.Initialize("ksdb.lck"); }
  // Some handlers capture a test's local variables by reference. These are gone once the test body
  // ends, so the handlers must be removed before the manager is used again.
  void TearDown() override {
    m.OnCompress = nullptr;
    m.OnDecompress = nullptr;
    m.OnCryptoInit = nullptr;
    m.OnEncryptBlock = nullptr;
    m.OnDecryptBlock = nullptr;
    m.OnCryptoReset = nullptr;
    m.OnTextIndexFilter = nullptr;
    m.OnTextIndexTokenFilter = nullptr;
    m.OnTrigger = nullptr;
    m.Reset();
  }
  TKSDBEngineManager& m = *KSDBGetEngineManager();
};

// Owns the cipher state that CryptoInit hands out. It is released with free, so a custom
// OnCryptoInit has to allocate with malloc.
struct CipherState {
  void* data = nullptr;
  int32_t size = 0;
  ~CipherState() { std::free(data); }
};

TEST_F(HooksTest, BuiltInCipherFollowsTheBufferRule) {
  CipherState s;
  const uint8_t key[] = "0123456789abcdef";
  m.CryptoInit(key, 16, s.data, s.size);
  EXPECT_EQ(s.size, 4184);

  uint8_t plain[20];
  for (int i = 0; i < 20; ++i) plain[i] = static_cast<uint8_t>(i * 7);
  uint8_t buffer[20];
  std::memcpy(buffer, plain, 20);
  m.Encrypt(s.data, buffer, 20);
  // Of 20 bytes, two whole 8-byte blocks are encrypted and the last 4 are left over.
  EXPECT_NE(std::memcmp(buffer, plain, 16), 0);
  EXPECT_EQ(std::memcmp(buffer + 16, plain + 16, 4), 0);  // the tail stays plain
  uint8_t again[20];
  std::memcpy(again, plain, 20);
  // Encrypts the same plain text with the same state. If the chain ran on from the first buffer,
  // the two results would differ.
  m.Encrypt(s.data, again, 20);
  EXPECT_EQ(std::memcmp(again, buffer, 20), 0);  // each buffer starts a new chain
  m.Decrypt(s.data, buffer, 20);
  EXPECT_EQ(std::memcmp(buffer, plain, 20), 0);

  // Seven bytes do not fill one block, so the buffer comes back unchanged.
  uint8_t shortBuffer[7] = {1, 2, 3, 4, 5, 6, 7};
  m.Encrypt(s.data, shortBuffer, 7);
  EXPECT_EQ(shortBuffer[0], 1);
  EXPECT_EQ(shortBuffer[6], 7);
}

TEST_F(HooksTest, ChainIsResetEvenWhenABlockFails) {
  int resets = 0, blocks = 0;
  m.OnCryptoInit = [](const void*, int32_t, void*& data, int32_t& size) {
    data = std::malloc(8);
    size = 8;
  };
  m.OnEncryptBlock = [&](void*, uint8_t* block) {
    // The first block passes and has its first byte flipped; the second throws. With 24 bytes a
    // third block would follow, but it is not reached.
    if (++blocks == 2) throw std::runtime_error("cipher failed");
    block[0] ^= 0xFF;
  };
  m.OnCryptoReset = [&](void*) { ++resets; };
  CipherState s;
  m.CryptoInit("k", 1, s.data, s.size);
  uint8_t buffer[24] = {};
  // The handler's exception arrives with its own type, yet the chain has been reset once. The
  // buffer is left partly encrypted: byte 0 went from 0 to 0xFF and is not rolled back.
  EXPECT_THROW(m.Encrypt(s.data, buffer, 24), std::runtime_error);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(buffer[0], 0xFF);
}

TEST_F(HooksTest, PasswordDigestMatchesOnlyTheRightPassword) {
  TKSDBSessionManager* session = m.StartSession();
  TKSDBPassword right(session), wrong(session), caseDiffers(session);
  right.Initialize("Ravir-2024");
  wrong.Initialize("Ravir-2025");
  caseDiffers.Initialize("ravir-2024");
  TMD5Digest stored = right.EncryptedDigest();  // what a table header keeps
  // The plain digest is the MD5 of the password text. The stored form is that digest encrypted,
  // which is why the two do not match below.
  EXPECT_TRUE(KSDBMD5DigestsMatch(right.Digest(), KSDBMD5OfString("Ravir-2024")));
  EXPECT_FALSE(KSDBMD5DigestsMatch(stored, right.Digest()));
  EXPECT_TRUE(right.CompareDigest(stored));
  EXPECT_FALSE(wrong.CompareDigest(stored));
  EXPECT_FALSE(caseDiffers.CompareDigest(stored));
  EXPECT_FALSE(right.CompareDigest(right.Digest()));  // a plain digest is not the stored form
  EXPECT_TRUE(right.ComparePassword("Ravir-2024"));
  EXPECT_FALSE(right.ComparePassword("ravir-2024"));

  // A copy refers to the original's cipher state and decides alike.
  TKSDBPassword copy(session);
  // The copy is declared after right and so is destroyed first; it does not outlive the state it
  // refers to.
  copy.Copy(right);
  EXPECT_EQ(copy.Data(), right.Data());
  EXPECT_TRUE(copy.CompareDigest(stored));
}

TEST_F(HooksTest, CompressionLevelsRoundTrip) {
  std::string text;
  // A little over 50,000 bytes built from 17 different phrases, repetitive enough that even level
  // 1 has to get below a quarter of the size.
  for (int i = 0; i < 2000; ++i) text += "Sparks T&T Trek Journey " + std::to_string(i % 17);
  for (uint8_t level = 1; level <= 9; ++level) {
    void* packed = nullptr;
    int32_t packedBytes = 0;
    m.Compress(text.data(), static_cast<int32_t>(text.size()), level, packed, packedBytes);
    EXPECT_LT(packedBytes, static_cast<int32_t>(text.size()) / 4) << int(level);
    void* unpacked = nullptr;
    int32_t unpackedBytes = 0;
    m.Decompress(packed, packedBytes, unpacked, unpackedBytes);
    // Stops the test on a wrong size, since the memcmp below would otherwise read past a shorter
    // buffer.
    ASSERT_EQ(unpackedBytes, static_cast<int32_t>(text.size()));
    EXPECT_EQ(std::memcmp(unpacked, text.data(), text.size()), 0);
    std::free(packed);
    std::free(unpacked);
  }
  // Level 0: stored as it is.
  void* stored = nullptr;
  int32_t storedBytes = 0;
  m.Compress(text.data(), static_cast<int32_t>(text.size()), 0, stored, storedBytes);
  ASSERT_EQ(storedBytes, static_cast<int32_t>(text.size()));
  EXPECT_EQ(std::memcmp(stored, text.data(), text.size()), 0);
  std::free(stored);
  // An empty input round-trips too.
  void* empty = nullptr;
  // Starts at -1, as backBytes does below, so that a 0 found afterwards must have been written by
  // the call.
  int32_t emptyBytes = -1;
  m.Compress("", 0, 6, empty, emptyBytes);
  void* back = nullptr;
  int32_t backBytes = -1;
  m.Decompress(empty, emptyBytes, back, backBytes);
  EXPECT_EQ(backBytes, 0);
  std::free(empty);
  std::free(back);
}

// Runs f and returns the code of the engine error it raises, or 0 if it finishes. Exceptions of
// other types pass through and fail the test.
uint16_t CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EKSDBEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

TEST_F(HooksTest, CompressionFailuresRaiseTheirCodes) {
  std::string text(1000, 'x');
  void* packed = nullptr;
  int32_t packedBytes = 0;
  m.Compress(text.data(), 1000, 9, packed, packedBytes);
  void* out = nullptr;
  int32_t outBytes = 0;
  // Damaged, truncated and trailing-garbage streams are refused.
  std::vector<uint8_t> damaged(static_cast<uint8_t*>(packed), static_cast<uint8_t*>(packed) + packedBytes);
  // Flips bits in the middle of the stream and leaves its length alone, so the damage has to be
  // found from the content.
  damaged[packedBytes / 2] ^= 0x55;
  EXPECT_EQ(CodeOf([&] { m.Decompress(damaged.data(), packedBytes, out, outBytes); }), KSDB_UNCOMPRESS);
  EXPECT_EQ(CodeOf([&] { m.Decompress(packed, packedBytes - 3, out, outBytes); }), KSDB_UNCOMPRESS);
  std::vector<uint8_t> trailing(static_cast<uint8_t*>(packed), static_cast<uint8_t*>(packed) + packedBytes);
  // The stream itself is whole here; the one extra byte after its end is enough for a refusal.
  trailing.push_back(0);
  EXPECT_EQ(CodeOf([&] { m.Decompress(trailing.data(), packedBytes + 1, out, outBytes); }),
            KSDB_UNCOMPRESS);
  EXPECT_EQ(CodeOf([&] { m.Decompress("plain text", 10, out, outBytes); }), KSDB_UNCOMPRESS);
  // An output limit: the stream inflates to exactly the limit, or past it.
  EXPECT_EQ(CodeOf([&] { m.Decompress(packed, packedBytes, out, outBytes, 1000); }), 0);
  std::free(out);
  EXPECT_EQ(CodeOf([&] { m.Decompress(packed, packedBytes, out, outBytes, 999); }), KSDB_UNCOMPRESS);
  // out still held the freed address when the failing call began, so null here shows that the call
  // cleared it. Callers can therefore free out after a failure without a double free.
  EXPECT_EQ(out, nullptr);
  // A handler's answer is held to the same limit.
  m.OnDecompress = [](const void*, int32_t, void*& o, int32_t& n) {
    o = std::malloc(16);
    // The reported 2000 bytes exceed the limit of 1000. The buffer really holds 16, so the count
    // has to be judged before any data is read.
    n = 2000;
  };
  EXPECT_EQ(CodeOf([&] { m.Decompress(packed, packedBytes, out, outBytes, 1000); }), KSDB_UNCOMPRESS);
  m.OnDecompress = [](const void*, int32_t, void*& o, int32_t& n) {
    // A null buffer with a nonzero count is refused even without a limit.
    o = nullptr;
    n = 10;
  };
  EXPECT_EQ(CodeOf([&] { m.Decompress(packed, packedBytes, out, outBytes); }), KSDB_UNCOMPRESS);
  m.OnDecompress = nullptr;
  std::free(packed);

  // Unlike a trigger or cipher handler, a compression handler does not get its own exception
  // through: the caller sees an engine error with the compression code.
  m.OnCompress = [](const void*, int32_t, uint8_t, void*&, int32_t&) { throw std::runtime_error("x"); };
  try {
    m.Compress(text.data(), 1000, 5, out, outBytes);
    FAIL();
  } catch (const EKSDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), KSDB_COMPRESS);
    EXPECT_EQ(e.Message(), "KSDB Engine Error # 15001 Error compressing data");
  }
}

TEST_F(HooksTest, TextFiltersAreAdvisory) {
  const char text[] = "Puggles and Cubbies";
  char* out = nullptr;
  int32_t outBytes = 0;
  // Without a handler out is the input pointer itself, not a copy, and must not be freed. Only a
  // result changed by a handler is a new buffer, which the caller frees.
  m.TextIndexFilter("Club", "Name", text, 19, out, outBytes);
  EXPECT_EQ(out, text);
  EXPECT_EQ(outBytes, 19);

  m.OnTextIndexFilter = [](const std::string& table, const std::string&, std::string& t) {
    t = table + ":" + t;
  };
  m.TextIndexFilter("Club", "Name", text, 19, out, outBytes);
  // The length is passed explicitly: 5 characters of prefix and 19 of text make 24.
  EXPECT_EQ(std::string(out, outBytes), "Club:Puggles and Cubbies");
  std::free(out);
  m.OnTextIndexFilter = [](const std::string&, const std::string&, std::string&) {
    throw std::runtime_error("filter");
  };
  // The handler's exception is swallowed and the input pointer comes back, so indexing can go on
  // with the unfiltered text.
  m.TextIndexFilter("Club", "Name", text, 19, out, outBytes);
  EXPECT_EQ(out, text);

  // Starts false to show that the call itself sets true when no handler objects.
  bool include = false;
  m.TextIndexTokenFilter("Club", "Name", "AND", include);
  EXPECT_TRUE(include);
  m.OnTextIndexTokenFilter = [](const std::string&, const std::string&, const std::string& w, bool& inc) {
    if (w == "AND") inc = false;
    if (w == "BAD") throw std::runtime_error("token");
  };
  m.TextIndexTokenFilter("Club", "Name", "AND", include);
  EXPECT_FALSE(include);
  // include is still false from the call before; a throwing handler leaves the word included.
  m.TextIndexTokenFilter("Club", "Name", "BAD", include);
  EXPECT_TRUE(include);
}

TEST_F(HooksTest, TriggersMarkTheSessionInsideTheEngine) {
  TKSDBSessionManager* session = m.StartSession();
  std::vector<bool> seen;
  m.OnTrigger = [&](uint8_t, TKSDBSessionManager* s, TKSDBSessionDatabase*, TKSDBCursor*, int32_t,
                    const void*, const void*) {
    // Recorded before the throw, so the rejected call counts too and seen ends with three entries.
    seen.push_back(s->InsideEngine());
    if (seen.size() == 2) throw std::runtime_error("rejected");
  };
  m.Trigger(ttBeforeInsert, session, nullptr, nullptr, 1, nullptr, nullptr);
  EXPECT_FALSE(session->InsideEngine());
  // The flag has to be cleared on the exception path as well, or the session would stay marked as
  // inside the engine.
  EXPECT_THROW(m.Trigger(ttAfterInsert, session, nullptr, nullptr, 1, nullptr, nullptr),
               std::runtime_error);  // the handler's exception passes on
  EXPECT_FALSE(session->InsideEngine());
  session->SetInsideEngine(true);
  m.Trigger(ttBeforeDelete, session, nullptr, nullptr, 1, nullptr, nullptr);
  EXPECT_TRUE(session->InsideEngine());  // already set before: stays set
  EXPECT_EQ(seen, (std::vector<bool>{true, true, true}));
  // Without a handler nothing happens.
  m.OnTrigger = nullptr;
  m.Trigger(ttBeforeInsert, session, nullptr, nullptr, 1, nullptr, nullptr);
}

TEST_F(HooksTest, DefaultTextIndexCharacterSets) {
  TKSDBTextCharSet space = m.GetDefaultTextIndexSpaceChars();
  TKSDBTextCharSet include = m.GetDefaultTextIndexIncludeChars();
  for (int c = 0; c < 256; ++c) {
    // In ASCII these are the control characters from 1 and the space, then * to /, : to >, the
    // backslash and the backquote. Some characters, such as 0, '!' and 255, belong to neither set.
    bool isSpace = (c >= 1 && c <= 32) || (c >= 42 && c <= 47) || (c >= 58 && c <= 62) || c == 92 ||
                   c == 96;
    bool isInclude = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                     c == '_' || (c >= 128 && c <= 254);
    EXPECT_EQ(space.Contains(static_cast<uint8_t>(c)), isSpace) << c;
    EXPECT_EQ(include.Contains(static_cast<uint8_t>(c)), isInclude) << c;
  }
  // Bit c of word c div 32.
  EXPECT_EQ(space.Bits[0], 0xFFFFFFFEu);
  EXPECT_EQ(KSDBDefaultStopWords().size(), 22u);
  EXPECT_EQ(KSDBDefaultStopWords().front(), "A");
  EXPECT_EQ(KSDBDefaultStopWords().back(), "WILL");
}

}  // namespace
}  // namespace ksdb
