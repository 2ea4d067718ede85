// Copy streams: one file copied whole into another, or into and out of a
// stream inside a larger file (a backup).
//
// Uncompressed, a stream is the file's bytes as they are.  Compressed (levels
// 1 to 9) it is the 16-byte MD5 digest of "KSDB_COMP", one level byte, and
// then for each piece of up to 64 KB of the source a signed 32-bit
// little-endian length and that many bytes of one zlib stream.  There is no
// end marker: a file copy ends at the end of the file, a stream inside a
// backup after the byte count that the backup records.
//
// Readers take these bytes from files that anyone may have damaged: every
// length is checked against the sizes a writer can produce, and a stream that
// does not agree with itself raises 15002, the decompression error.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcr/md5.h"
#include "engine/storage/ksdben/copy_stream.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/files.h"

namespace ksdb {

namespace {

constexpr int32_t KPieceSize = KSDB_COPY_PIECE_SIZE;
constexpr int32_t KCompressedBufferSize = KSDB_COPY_COMPRESSED_BUFFER_SIZE;

class TFileSectionHold {
 public:
  explicit TFileSectionHold(TKSDBFile* File) : FFile(File) {
    if (FFile != nullptr) FFile->LockFileSection();
  }
  ~TFileSectionHold() {
    if (FFile != nullptr) FFile->UnlockFileSection();
  }
  TFileSectionHold(const TFileSectionHold&) = delete;
  TFileSectionHold& operator=(const TFileSectionHold&) = delete;

 private:
  TKSDBFile* FFile;
};

// Closes a file that a copy routine opened or created, on every exit.
class TCloseGuard {
 public:
  TCloseGuard(TKSDBFileRegistry& Registry, TKSDBFile* File, bool IsMemory, int32_t Handle)
      : FRegistry(Registry), FFile(File), FIsMemory(IsMemory), FHandle(Handle) {}
  ~TCloseGuard() { FRegistry.CloseFile(FFile, FIsMemory, FHandle); }
  TCloseGuard(const TCloseGuard&) = delete;
  TCloseGuard& operator=(const TCloseGuard&) = delete;

 private:
  TKSDBFileRegistry& FRegistry;
  TKSDBFile* FFile;
  bool FIsMemory;
  int32_t FHandle;
};

// Progress in whole percentages: 0 first, then whenever the share done has
// grown by Step, and 100 at the end.
class TCopyProgress {
 public:
  TCopyProgress(const TKSDBCopyFileEvent& Event, const std::string& FileName, uint16_t Step, int64_t Total)
      : FEvent(Event), FFileName(FileName), FStep(Step), FTotal(Total) {}

  void Start() {
    if (FEvent) FEvent(FFileName, 0);
  }
  void Update(int64_t Done) {
    if (!FEvent || FTotal <= 0) return;
    const int64_t percent = std::min<int64_t>(Done * 100 / FTotal, 100);
    if (percent >= FLast + FStep) {
      FLast = percent;
      FEvent(FFileName, static_cast<uint16_t>(percent));
    }
  }
  void Finish() {
    if (FEvent) FEvent(FFileName, 100);
  }

 private:
  const TKSDBCopyFileEvent& FEvent;
  std::string FFileName;
  int64_t FStep;
  int64_t FTotal;
  int64_t FLast = 0;
};

[[noreturn]] void RaiseDamaged() { KSDBRaiseError(KSDB_UNCOMPRESS); }

void PutInt32(uint8_t* P, int32_t V) {
  const auto u = static_cast<uint32_t>(V);
  P[0] = static_cast<uint8_t>(u);
  P[1] = static_cast<uint8_t>(u >> 8);
  P[2] = static_cast<uint8_t>(u >> 16);
  P[3] = static_cast<uint8_t>(u >> 24);
}

int32_t GetInt32(const uint8_t* P) {
  const uint32_t u = static_cast<uint32_t>(P[0]) | (static_cast<uint32_t>(P[1]) << 8) |
                     (static_cast<uint32_t>(P[2]) << 16) | (static_cast<uint32_t>(P[3]) << 24);
  return static_cast<int32_t>(u);
}

// Reads until Count bytes have come or the source has no more; the bytes read.
int32_t ReadFully(TKSDBFile* File, int32_t Handle, uint8_t* Buffer, int32_t Count) {
  int32_t done = 0;
  while (done < Count) {
    const int32_t n = File->Read(Handle, Buffer + done, Count - done);
    if (n <= 0) break;
    done += n;
  }
  return done;
}

bool WriteAll(TKSDBFile* File, int32_t Handle, const uint8_t* Buffer, int32_t Count) {
  return File->Write(Handle, Buffer, Count) == Count;
}

// Looks for the marker at the source's position.  Compressed: the source is
// left after the level byte.  Otherwise it goes back to where it was.
bool ReadMarker(TKSDBFile* File, int32_t Handle) {
  const int64_t start = File->Seek(Handle, 0, KSDB_SEEK_FROM_CURRENT);
  std::array<uint8_t, KSDB_COPY_MARKER_SIZE> head{};
  const int32_t n = ReadFully(File, Handle, head.data(), KSDB_COPY_MARKER_SIZE);
  if (n == KSDB_COPY_MARKER_SIZE && std::memcmp(head.data(), KSDBCopyStreamMarker().data(), n) == 0) {
    uint8_t level = 0;
    if (ReadFully(File, Handle, &level, 1) != 1 || level < 1 || level > 9) RaiseDamaged();
    return true;
  }
  File->Seek(Handle, start, KSDB_SEEK_FROM_START);
  return false;
}

// Reads one compressed piece and its length.  False at the end of the source
// when EndAllowed; any partial or out-of-range piece raises 15002.
bool ReadPiece(TKSDBFile* File, int32_t Handle, std::vector<uint8_t>& Compressed, std::vector<uint8_t>& Plain,
               bool EndAllowed, int32_t& StoredLength) {
  uint8_t lengthBytes[4];
  const int32_t n = ReadFully(File, Handle, lengthBytes, 4);
  if (n == 0 && EndAllowed) return false;
  if (n != 4) RaiseDamaged();
  StoredLength = GetInt32(lengthBytes);
  if (StoredLength < 1 || StoredLength > KCompressedBufferSize) RaiseDamaged();
  if (ReadFully(File, Handle, Compressed.data(), StoredLength) != StoredLength) RaiseDamaged();
  KSDBDecompressCopyPiece(Compressed.data(), StoredLength, Plain);
  if (Plain.empty() || Plain.size() > static_cast<size_t>(KPieceSize)) RaiseDamaged();
  return true;
}

// The writing half of CopyToFile and CopyToHandle.
int32_t WriteStream(TKSDBFile* FromFile, int32_t FromHandle, TKSDBFile* ToFile, int32_t ToHandle,
                    uint8_t Compression, TCopyProgress& Progress) {
  Progress.Start();
  if (Compression > 0) {
    uint8_t head[KSDB_COPY_MARKER_SIZE + 1];
    std::memcpy(head, KSDBCopyStreamMarker().data(), KSDB_COPY_MARKER_SIZE);
    head[KSDB_COPY_MARKER_SIZE] = Compression;
    if (!WriteAll(ToFile, ToHandle, head, sizeof head)) return -KSDB_WRITEERR;
  }
  FromFile->Seek(FromHandle, 0, KSDB_SEEK_FROM_START);
  std::vector<uint8_t> buffer(KPieceSize);
  std::vector<uint8_t> packed;
  std::vector<uint8_t> piece;
  int64_t done = 0;
  for (;;) {
    const int32_t n = ReadFully(FromFile, FromHandle, buffer.data(), KPieceSize);
    if (n > 0) {
      if (Compression > 0) {
        KSDBCompressCopyPiece(buffer.data(), n, Compression, packed);
        if (packed.empty() || packed.size() > static_cast<size_t>(KCompressedBufferSize)) {
          KSDBRaiseError(KSDB_COMPRESS);
        }
        piece.resize(4 + packed.size());
        PutInt32(piece.data(), static_cast<int32_t>(packed.size()));
        std::memcpy(piece.data() + 4, packed.data(), packed.size());
        if (!WriteAll(ToFile, ToHandle, piece.data(), static_cast<int32_t>(piece.size()))) return -KSDB_WRITEERR;
      } else if (!WriteAll(ToFile, ToHandle, buffer.data(), n)) {
        return -KSDB_WRITEERR;
      }
      done += n;
      Progress.Update(done);
    }
    if (n < KPieceSize) break;
  }
  Progress.Finish();
  return 0;
}

// The reading half of CopyFromHandle and SkipFromHandle; ToFile none skips.
int32_t ReadStream(TKSDBFile* ToFile, int32_t ToHandle, TKSDBFile* FromFile, int32_t FromHandle,
                   int64_t TotalBytes, TCopyProgress* Progress) {
  if (TotalBytes < 0) RaiseDamaged();
  const bool compressed = ReadMarker(FromFile, FromHandle);
  if (ToFile != nullptr) ToFile->Seek(ToHandle, 0, KSDB_SEEK_FROM_START);
  if (Progress != nullptr) Progress->Start();
  int64_t copied = 0;
  if (compressed) {
    std::vector<uint8_t> packed(KCompressedBufferSize);
    std::vector<uint8_t> plain;
    while (copied < TotalBytes) {
      int32_t stored = 0;
      ReadPiece(FromFile, FromHandle, packed, plain, false, stored);
      if (static_cast<int64_t>(plain.size()) > TotalBytes - copied) RaiseDamaged();
      if (ToFile != nullptr &&
          !WriteAll(ToFile, ToHandle, plain.data(), static_cast<int32_t>(plain.size()))) {
        return -KSDB_WRITEERR;
      }
      copied += static_cast<int64_t>(plain.size());
      if (Progress != nullptr) Progress->Update(copied);
    }
  } else {
    std::vector<uint8_t> buffer(KPieceSize);
    while (copied < TotalBytes) {
      const auto want = static_cast<int32_t>(std::min<int64_t>(TotalBytes - copied, KPieceSize));
      const int32_t n = FromFile->Read(FromHandle, buffer.data(), want);
      // A stream that ends before its recorded size has lost bytes.
      if (n <= 0) return -KSDB_READERR;
      if (ToFile != nullptr && !WriteAll(ToFile, ToHandle, buffer.data(), n)) return -KSDB_WRITEERR;
      copied += n;
      if (Progress != nullptr) Progress->Update(copied);
    }
  }
  // The target holds exactly the stream's bytes, whatever it held before.
  if (ToFile != nullptr && ToFile->Write(ToHandle, nullptr, 0) != 0) return -KSDB_WRITEERR;
  if (Progress != nullptr) Progress->Finish();
  return 0;
}

}  // namespace

void KSDBCompressCopyPiece(const uint8_t* In, int32_t InBytes, uint8_t Level, std::vector<uint8_t>& Out) {
  void* out = nullptr;
  int32_t outBytes = 0;
  KSDBGetEngineManager()->Compress(In, InBytes, Level, out, outBytes);
  std::unique_ptr<void, decltype(&std::free)> hold(out, &std::free);
  if (outBytes < 0 || (outBytes > 0 && out == nullptr)) KSDBRaiseError(KSDB_COMPRESS);
  const auto* bytes = static_cast<const uint8_t*>(out);
  Out.assign(bytes, bytes + outBytes);
}

void KSDBDecompressCopyPiece(const uint8_t* In, int32_t InBytes, std::vector<uint8_t>& Out) {
  void* out = nullptr;
  int32_t outBytes = 0;
  KSDBGetEngineManager()->Decompress(In, InBytes, out, outBytes);
  std::unique_ptr<void, decltype(&std::free)> hold(out, &std::free);
  if (outBytes < 0 || (outBytes > 0 && out == nullptr)) RaiseDamaged();
  const auto* bytes = static_cast<const uint8_t*>(out);
  Out.assign(bytes, bytes + outBytes);
}

const std::array<uint8_t, KSDB_COPY_MARKER_SIZE>& KSDBCopyStreamMarker() {
  static const std::array<uint8_t, KSDB_COPY_MARKER_SIZE> marker = [] {
    std::array<uint8_t, KSDB_COPY_MARKER_SIZE> bytes{};
    KSDBMD5DigestToBytes(KSDBMD5OfString("KSDB_COMP"), bytes.data());
    return bytes;
  }();
  return marker;
}

int32_t TKSDBFileRegistry::CopyToFile(TKSDBFile* FromFile, int32_t FromHandle, bool ToIsMemory,
                                      const std::string& ToName, uint8_t Compression,
                                      const TKSDBCopyFileEvent& OnCopyFile, uint16_t ProgressPercent) {
  TFileSectionHold fromHold(FromFile);
  TKSDBFile* target = nullptr;
  const int32_t handle = CreateFile(ToName, ToIsMemory, target, false, false);
  if (handle <= 0) return handle;
  TCloseGuard closeTarget(*this, target, ToIsMemory, handle);
  TFileSectionHold toHold(target);
  const int64_t total = FromFile->Seek(FromHandle, 0, KSDB_SEEK_FROM_END);
  TCopyProgress progress(OnCopyFile, FromFile->FileName(), ProgressPercent, total);
  return WriteStream(FromFile, FromHandle, target, handle, Compression, progress);
}

int32_t TKSDBFileRegistry::CopyToHandle(TKSDBFile* FromFile, int32_t FromHandle, TKSDBFile* ToFile,
                                        int32_t ToHandle, uint8_t Compression, const TKSDBCopyFileEvent& OnCopyFile,
                                        uint16_t ProgressPercent) {
  TFileSectionHold fromHold(FromFile);
  TFileSectionHold toHold(ToFile);
  const int64_t total = FromFile->Seek(FromHandle, 0, KSDB_SEEK_FROM_END);
  TCopyProgress progress(OnCopyFile, FromFile->FileName(), ProgressPercent, total);
  return WriteStream(FromFile, FromHandle, ToFile, ToHandle, Compression, progress);
}

int32_t TKSDBFileRegistry::CopyFromFile(TKSDBFile* ToFile, int32_t ToHandle, bool FromIsMemory,
                                        const std::string& FromName, const TKSDBCopyFileEvent& OnCopyFile,
                                        uint16_t ProgressPercent) {
  TKSDBFile* source = nullptr;
  bool markedReadOnly = false;
  bool readOnly = true;
  const int32_t handle = OpenFile(FromName, FromIsMemory, source, markedReadOnly, readOnly, true, false, false);
  if (handle <= 0) return handle;
  TCloseGuard closeSource(*this, source, FromIsMemory, handle);
  TFileSectionHold fromHold(source);
  TFileSectionHold toHold(ToFile);
  const int64_t size = source->Seek(handle, 0, KSDB_SEEK_FROM_END);
  source->Seek(handle, 0, KSDB_SEEK_FROM_START);
  const bool compressed = ReadMarker(source, handle);
  const int64_t total = compressed ? size - (KSDB_COPY_MARKER_SIZE + 1) : size;
  ToFile->Seek(ToHandle, 0, KSDB_SEEK_FROM_START);
  TCopyProgress progress(OnCopyFile, ToFile->FileName(), ProgressPercent, total);
  progress.Start();
  int64_t done = 0;
  if (compressed) {
    std::vector<uint8_t> packed(KCompressedBufferSize);
    std::vector<uint8_t> plain;
    int32_t stored = 0;
    while (ReadPiece(source, handle, packed, plain, true, stored)) {
      if (!WriteAll(ToFile, ToHandle, plain.data(), static_cast<int32_t>(plain.size()))) return -KSDB_WRITEERR;
      done += stored + 4;
      progress.Update(done);
    }
  } else {
    std::vector<uint8_t> buffer(KPieceSize);
    for (;;) {
      const int32_t n = ReadFully(source, handle, buffer.data(), KPieceSize);
      if (n > 0) {
        if (!WriteAll(ToFile, ToHandle, buffer.data(), n)) return -KSDB_WRITEERR;
        done += n;
        progress.Update(done);
      }
      if (n < KPieceSize) break;
    }
  }
  if (ToFile->Write(ToHandle, nullptr, 0) != 0) return -KSDB_WRITEERR;
  progress.Finish();
  return 0;
}

int32_t TKSDBFileRegistry::CopyFromHandle(TKSDBFile* ToFile, int32_t ToHandle, TKSDBFile* FromFile,
                                          int32_t FromHandle, int64_t TotalBytes,
                                          const TKSDBCopyFileEvent& OnCopyFile, uint16_t ProgressPercent) {
  TFileSectionHold toHold(ToFile);
  TFileSectionHold fromHold(FromFile);
  TCopyProgress progress(OnCopyFile, ToFile->FileName(), ProgressPercent, TotalBytes);
  return ReadStream(ToFile, ToHandle, FromFile, FromHandle, TotalBytes, &progress);
}

int32_t TKSDBFileRegistry::SkipFromHandle(TKSDBFile* FromFile, int32_t FromHandle, int64_t TotalBytes) {
  TFileSectionHold fromHold(FromFile);
  return ReadStream(nullptr, 0, FromFile, FromHandle, TotalBytes, nullptr);
}

}  // namespace ksdb
