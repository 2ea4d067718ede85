// The engine manager's built-in cipher, compression and full-text word
// splitting, each replaceable through its handler.
#include "engine/storage/ksdben/hooks.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "engine/storage/ksdbcr/blowfish.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdblb/text_stringlist.h"

namespace ksdb {

// ---------------------------------------------------------------------------
// Default full-text parameters

const std::vector<std::string>& KSDBDefaultStopWords() {
  // Allocated once and not destroyed at exit, so the returned reference stays valid even in
  // destructors of other static objects.
  static const std::vector<std::string>* words = new std::vector<std::string>{
      "A",  "AN", "AND",  "BE",  "FOR",  "HOW", "IN",   "IS",   "IT",    "OF",  "ON",
      "OR", "THAT", "THE", "THIS", "TO", "WAS", "WHAT", "WHEN", "WHICH", "WHY", "WILL"};
  return *words;
}

// '*' is among these characters, so it ends a word unless BuildWordList runs with partialWords. A
// character in neither default set, such as the apostrophe, is dropped without a cut: "don't" is
// read as "dont".
TKSDBTextCharSet KSDBDefaultTextSpaceChars() {
  TKSDBTextCharSet set;
  for (int c = 1; c <= 32; ++c) set.Include(static_cast<uint8_t>(c));
  for (int c = 42; c <= 47; ++c) set.Include(static_cast<uint8_t>(c));  // * + , - . /
  for (int c = 58; c <= 62; ++c) set.Include(static_cast<uint8_t>(c));  // : ; < = >
  set.Include('\\');
  set.Include('`');
  return set;
}

TKSDBTextCharSet KSDBDefaultTextIncludeChars() {
  TKSDBTextCharSet set;
  for (int c = '0'; c <= '9'; ++c) set.Include(static_cast<uint8_t>(c));
  for (int c = 'A'; c <= 'Z'; ++c) set.Include(static_cast<uint8_t>(c));
  for (int c = 'a'; c <= 'z'; ++c) set.Include(static_cast<uint8_t>(c));
  set.Include('_');
  // Bytes above ASCII count as word characters, so accented letters do not split a word; 255 is in
  // neither set and is skipped.
  for (int c = 128; c <= 254; ++c) set.Include(static_cast<uint8_t>(c));
  return set;
}

// ---------------------------------------------------------------------------
// Cipher

void TKSDBEngineManager::CryptoInit(const void* key, int32_t keyLen, void*& outData,
                                    int32_t& outDataBytes) {
  // The state in outData belongs to whichever cipher made it. The handlers for init, encrypt,
  // decrypt and reset must therefore be replaced together: the built-in branches cast the state to
  // TKSDBBlowfishContext.
  if (OnCryptoInit) {
    OnCryptoInit(key, keyLen, outData, outDataBytes);
    return;
  }
  outDataBytes = KSDB_CIPHER_STATE_SIZE;
  outData = std::calloc(1, KSDB_CIPHER_STATE_SIZE);
  if (outData == nullptr) KSDBRaiseError(KSDB_OSENOMEM);
  KSDBBlowfishInit(*static_cast<TKSDBBlowfishContext*>(outData), key, keyLen, nullptr);
}

// Encrypts one 8-byte block in place. CBC chains each block to the one before it through the state
// in data, so the blocks of a buffer must be passed in order.
void TKSDBEngineManager::EncryptBlock(void* data, uint8_t* blockBuffer) {
  if (OnEncryptBlock) {
    OnEncryptBlock(data, blockBuffer);
    return;
  }
  KSDBBlowfishEncryptCBC(*static_cast<TKSDBBlowfishContext*>(data), blockBuffer);
}

void TKSDBEngineManager::DecryptBlock(void* data, uint8_t* blockBuffer) {
  if (OnDecryptBlock) {
    OnDecryptBlock(data, blockBuffer);
    return;
  }
  KSDBBlowfishDecryptCBC(*static_cast<TKSDBBlowfishContext*>(data), blockBuffer);
}

void TKSDBEngineManager::CryptoReset(void* data) {
  if (OnCryptoReset) {
    OnCryptoReset(data);
    return;
  }
  KSDBBlowfishReset(*static_cast<TKSDBBlowfishContext*>(data));
}

// Works in place on whole 8-byte blocks: a bufferSize of 24 gives 3 calls of EncryptBlock, while a
// size of zero or less gives none and only resets the state.
void TKSDBEngineManager::Encrypt(void* data, void* buffer, int32_t bufferSize) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  int32_t blocks = bufferSize > 0 ? bufferSize / 8 : 0;
  try {
    for (int32_t i = 0; i < blocks; ++i) EncryptBlock(data, bytes + 8 * i);
  } catch (...) {
    // The state outlives this call, so it is reset on failure too; otherwise the next buffer would
    // be chained to a block of this one.
    CryptoReset(data);
    throw;
  }
  CryptoReset(data);
}

// Starts from the same reset state as Encrypt and walks the blocks in the same order, which CBC
// needs to recover the data.
void TKSDBEngineManager::Decrypt(void* data, void* buffer, int32_t bufferSize) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  int32_t blocks = bufferSize > 0 ? bufferSize / 8 : 0;
  try {
    for (int32_t i = 0; i < blocks; ++i) DecryptBlock(data, bytes + 8 * i);
  } catch (...) {
    CryptoReset(data);
    throw;
  }
  CryptoReset(data);
}

// ---------------------------------------------------------------------------
// Compression

namespace {

// Sets the outputs only after success, so the cleared values set by Compress stand when this
// throws. The result is a malloc block.
void ZlibCompress(const void* inBuffer, int32_t inBytes, uint8_t level, void*& outBuffer,
                  int32_t& outBytes) {
  if (inBytes < 0 || level > 9) throw std::invalid_argument("compression input");
  // zlib's own level 0 would still add a header and checksum. This branch adds neither, so its
  // result must not be passed to ZlibDecompress.
  if (level == 0) {
    // Level 0 means stored as it is: the bytes come back unchanged.
    void* copy = std::malloc(inBytes > 0 ? static_cast<size_t>(inBytes) : 1);
    // An empty input still asks for one byte, so nullptr can only mean that memory ran out.
    if (copy == nullptr) throw std::bad_alloc();
    if (inBytes > 0) std::memcpy(copy, inBuffer, static_cast<size_t>(inBytes));
    outBuffer = copy;
    outBytes = inBytes;
    return;
  }
  // compressBound gives the worst-case size, so a single compress2 call has enough room; that call
  // then replaces size with the real length.
  uLongf size = compressBound(static_cast<uLong>(inBytes));
  void* out = std::malloc(size > 0 ? size : 1);
  if (out == nullptr) throw std::bad_alloc();
  int rc = compress2(static_cast<Bytef*>(out), &size, static_cast<const Bytef*>(inBuffer),
                     static_cast<uLong>(inBytes), level);
  if (rc != Z_OK || size > static_cast<uLongf>(std::numeric_limits<int32_t>::max())) {
    std::free(out);
    throw std::runtime_error("zlib compression failed");
  }
  outBuffer = out;
  outBytes = static_cast<int32_t>(size);
}

void ZlibDecompress(const void* inBuffer, int32_t inBytes, void*& outBuffer, int32_t& outBytes, int32_t outLimit) {
  if (inBytes < 0) throw std::invalid_argument("decompression input");
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw std::runtime_error("zlib");
  z.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(inBuffer));
  z.avail_in = static_cast<uInt>(inBytes);
  const size_t limit = static_cast<size_t>(std::max<int32_t>(outLimit, 0));
  // The first guess is four times the input plus 64, held to the limit, and computed in size_t
  // because the product can exceed int32_t. With 100 bytes in and a limit of 10000, the capacity
  // starts at 464 and doubles to 7424, then stops at 10000.
  size_t capacity = std::min<size_t>(static_cast<size_t>(inBytes) * 4 + 64, std::max<size_t>(limit, 1));
  auto* out = static_cast<uint8_t*>(std::malloc(capacity));
  size_t used = 0;
  int rc = Z_OK;
  while (out != nullptr) {
    // Recomputed from used on each round, because realloc may have moved the block.
    z.next_out = out + used;
    z.avail_out = static_cast<uInt>(capacity - used);
    rc = inflate(&z, Z_NO_FLUSH);
    used = capacity - z.avail_out;
    // Z_BUF_ERROR only says that no progress was possible, so it is not final while the output is
    // full. Z_OK with room left means the input ran out; the next round then gets Z_BUF_ERROR and
    // stops.
    if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR)) break;
    if (rc == Z_BUF_ERROR && z.avail_out != 0) break;  // truncated input
    if (z.avail_out == 0) {
      // Full at the limit with more to come: refused below (rc is not the
      // stream's end).
      if (capacity >= limit) break;
      capacity = std::min<size_t>(capacity * 2, limit);
      auto* grown = static_cast<uint8_t*>(std::realloc(out, capacity));
      // A failed realloc leaves the old block in out; rc is not Z_STREAM_END at this point, so the
      // check below frees it and throws.
      if (grown == nullptr) break;
      out = grown;
    }
  }
  inflateEnd(&z);
  // Only one complete stream counts; a truncated, damaged or overlong one is
  // refused rather than handed on in part.
  if (out == nullptr || rc != Z_STREAM_END || z.avail_in != 0) {
    std::free(out);
    throw std::runtime_error("zlib decompression failed");
  }
  outBuffer = out;
  outBytes = static_cast<int32_t>(used);
}

}  // namespace

void TKSDBEngineManager::Compress(const void* inBuffer, int32_t inBytes, uint8_t level,
                                  void*& outBuffer, int32_t& outBytes) {
  outBuffer = nullptr;
  outBytes = 0;
  try {
    if (OnCompress)
      OnCompress(inBuffer, inBytes, level, outBuffer, outBytes);
    else
      ZlibCompress(inBuffer, inBytes, level, outBuffer, outBytes);
  } catch (...) {
    // Whatever the handler or zlib threw, the caller sees this one engine error.
    KSDBRaiseError(KSDB_COMPRESS);
  }
}

void TKSDBEngineManager::Decompress(const void* inBuffer, int32_t inBytes, void*& outBuffer,
                                    int32_t& outBytes, int32_t outLimit) {
  outBuffer = nullptr;
  outBytes = 0;
  try {
    if (OnDecompress) {
      // The handler is not told outLimit, so its result can only be checked afterwards.
      OnDecompress(inBuffer, inBytes, outBuffer, outBytes);
      // The handler's answer is held to what the caller can take.
      if (outBytes < 0 || outBytes > outLimit || (outBytes > 0 && outBuffer == nullptr))
        throw std::runtime_error("decompression handler result");
    } else {
      ZlibDecompress(inBuffer, inBytes, outBuffer, outBytes, outLimit);
    }
  } catch (...) {
    // This also frees a block from the handler, which must therefore come from malloc.
    // ZlibDecompress leaves outBuffer null when it throws, and free then does nothing.
    std::free(outBuffer);
    outBuffer = nullptr;
    outBytes = 0;
    KSDBRaiseError(KSDB_UNCOMPRESS);
  }
}

// ---------------------------------------------------------------------------
// Full-text words

void TKSDBEngineManager::TextIndexFilter(const std::string& tableName, const std::string& fieldName,
                                         const char* inBuffer, int32_t inBytes, char*& outBuffer,
                                         int32_t& outBytes) {
  // The result is either inBuffer itself or a new malloc block, and only the latter may be freed;
  // comparing outBuffer with inBuffer tells them apart.
  outBuffer = const_cast<char*>(inBuffer);
  outBytes = inBytes;
  if (!OnTextIndexFilter) return;
  try {
    // The handler edits a copy, so the caller's buffer stays unchanged.
    std::string text(inBuffer, inBytes > 0 ? static_cast<size_t>(inBytes) : 0);
    OnTextIndexFilter(tableName, fieldName, text);
    char* block = static_cast<char*>(std::malloc(text.size() + 1));
    // Out of memory counts like a failing filter: the outputs still refer to the unfiltered text.
    if (block == nullptr) return;
    std::memcpy(block, text.data(), text.size());
    // The terminator is not counted in outBytes.
    block[text.size()] = '\0';
    outBuffer = block;
    outBytes = static_cast<int32_t>(text.size());
  } catch (...) {
    // The application's filter is advisory: index the text as it stands.
    outBuffer = const_cast<char*>(inBuffer);
    outBytes = inBytes;
  }
}

void TKSDBEngineManager::TextIndexTokenFilter(const std::string& tableName,
                                              const std::string& fieldName,
                                              const std::string& textIndexToken, bool& include) {
  include = true;
  if (!OnTextIndexTokenFilter) return;
  try {
    OnTextIndexTokenFilter(tableName, fieldName, textIndexToken, include);
  } catch (...) {
    // The handler may have cleared include before it threw, so it is set again and the word is
    // kept.
    include = true;
  }
}

void TKSDBEngineManager::GetDefaultTextIndexParams(TKSDBLocaleStringList* stopWordsList,
                                                   TKSDBTextCharSet& textSpaceChars,
                                                   TKSDBTextCharSet& textIncludeChars) const {
  // The list is not cleared first, and nullptr asks for the character sets alone.
  if (stopWordsList != nullptr)
    for (const std::string& word : KSDBDefaultStopWords()) stopWordsList->Add(word);
  textSpaceChars = KSDBDefaultTextSpaceChars();
  textIncludeChars = KSDBDefaultTextIncludeChars();
}

// Scans bytes: a space character ends the word, an include character extends it, and others are
// dropped. Characters beyond KSDB_MAX_TEXT_WORD are dropped too, so a long word is cut short, not
// split. With the default sets and neither mode on, "cat's dog" gives "cats" at offset 0 and "dog"
// at 6.
void TKSDBEngineManager::BuildWordList(const std::string& tableName, const std::string& fieldName,
                                       const char* wordBuffer, int32_t wordBufferSize,
                                       TKSDBLocaleStringList& wordList,
                                       const TKSDBTextCharSet& spaceChars,
                                       const TKSDBTextCharSet& includeChars, bool occurrences,
                                       bool partialWords) {
  wordList.Clear();
  std::string word;
  word.reserve(KSDB_MAX_TEXT_WORD);
  int32_t start = 0;

  auto finish = [&] {
    bool include = true;
    TextIndexTokenFilter(tableName, fieldName, word, include);
    if (include) {
      int index = 0;
      if (occurrences) {
        if (!wordList.Find(word, index)) index = wordList.Add(word);
        // The object slot holds the count itself, not an address, and must never be dereferenced
        // or freed. A word met three times goes through 1, 2 and 3; at KSDB_MAX_WORD_OCCURRENCES
        // the count stays put.
        auto count = reinterpret_cast<uintptr_t>(wordList.GetObject(index));
        if (count < KSDB_MAX_WORD_OCCURRENCES) ++count;
        wordList.PutObject(index, reinterpret_cast<void*>(count));
      } else if (wordList.Duplicates == ks::dupAccept || !wordList.Find(word, index)) {
        // A repeated word keeps its first position unless the list accepts
        // duplicates.
        index = wordList.Add(word);
        wordList.PutObject(index, reinterpret_cast<void*>(static_cast<uintptr_t>(start)));
      }
    }
    // Cleared for a refused word as well, or the next word would be appended to it.
    word.clear();
  };

  for (int32_t i = 0; i < wordBufferSize; ++i) {
    auto c = static_cast<uint8_t>(wordBuffer[i]);
    // Tested ahead of the space set, which holds '*' by default: "data*" stays whole with
    // partialWords and becomes "data" without it.
    bool partial = partialWords && c == '*';
    if (!spaceChars.Contains(c) || partial) {
      // Neither a space nor an include character: skipped, without ending
      // the word.
      if ((includeChars.Contains(c) || partial) && word.size() < KSDB_MAX_TEXT_WORD) {
        // The offset is that of the first character kept, so dropped characters in front of a word
        // do not count.
        if (word.empty()) start = i;
        word += static_cast<char>(c);
      }
    } else if (!word.empty()) {
      finish();
    }
  }
  // The last word has no space after it to end it when the text stops right there.
  if (!word.empty()) finish();
}

}  // namespace ksdb
