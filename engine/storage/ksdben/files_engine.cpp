// TKSDBEngineFile: one user's view of a shared file, raising engine errors.
#include <algorithm>
#include <cstring>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/files.h"

namespace ksdb {

// Gives one user a view of a file whose TKSDBFile object is shared through the registry, and turns
// the registry's negative results and short transfers into raised errors. Opening or creating
// fills FBaseFile, the shared object, and FHandle, this view's handle on it; the reads, writes and
// copies need both and raise when FBaseFile is null. Positioned reads and writes also maintain
// FHead, a copy of the file's first bytes that KnownHead answers from, so code that may change
// those bytes by another path has to clear FHeadKnown. While FCapture is set, writes go to it and
// not to the shared file.
TKSDBEngineFile::TKSDBEngineFile() = default;

// The result of the close is dropped, so a failed close raises nothing from here. The registry is
// fetched anew and must still exist when a view that holds a handle is destroyed.
TKSDBEngineFile::~TKSDBEngineFile() {
  // Not through the virtual: the derived parts are already gone here.
  if (FHandle > 0 && FBaseFile != nullptr) KSDBGetFileRegistry().CloseFile(FBaseFile, FInMemory, FHandle);
  FBaseFile = nullptr;
  FHandle = 0;
  FIsOpen = false;
}

std::string TKSDBEngineFile::GetProperFileName() const { return FFileName; }

// Callers use FBaseFile right after their null check, so they depend on this not returning.
void TKSDBEngineFile::RaiseFileError(uint16_t ErrorCode) const {
  KSDBRaiseError(ErrorCode, {.TableName = GetProperFileName()});
}

// Registry calls report failure as a negated engine code: -KSDB_OSENOENT is raised as
// KSDB_OSENOENT. Zero and positive results, such as handles, pass.
void TKSDBEngineFile::CheckResult(int32_t Result, const std::string& Name) const {
  if (Result < 0) KSDBRaiseError(static_cast<uint16_t>(-Result), {.TableName = Name});
}

// FReadOnly goes in as the request and comes back as what was granted: it turns true when the file
// is already open read-only in this process.
void TKSDBEngineFile::OpenFile() {
  FHeadKnown = false;
  FMarkedReadOnly = false;
  FOpenedHandle = FSizeFromOpen = false;
  // A name that is not there fails the open itself with KSDB_OSENOENT.
  const int32_t result = KSDBGetFileRegistry().OpenFile(FFileName, FInMemory, FBaseFile, FMarkedReadOnly, FReadOnly,
                                                        FExclusive, FTemporary, FHidden);
  FHandle = result;
  if (result < 0) {
    // Cleared before the raise, so that neither CloseFile nor the destructor tries to close a
    // handle that was never given.
    FHandle = 0;
    FBaseFile = nullptr;
    CheckResult(result, GetProperFileName());
  }
  // A file the process has open already shares that handle, and nothing
  // looked at the name: a file deleted since is not found here either.
  if (FBaseFile != nullptr && FBaseFile->UseCount() > 1 && !Exists()) {
    // The open above has already counted this view as a user, so that use is given back before the
    // error leaves.
    KSDBGetFileRegistry().CloseFile(FBaseFile, FInMemory, FHandle);
    FBaseFile = nullptr;
    FHandle = 0;
    RaiseFileError(KSDB_OSENOENT);
  }
  // True only when this view is the file's sole user, that is, when the open did not join one
  // already in progress.
  FOpenedHandle = FBaseFile != nullptr && FBaseFile->UseCount() == 1;
  FIsOpen = true;
}

void TKSDBEngineFile::CreateFile() {
  FHeadKnown = false;
  FOpenedHandle = FSizeFromOpen = false;
  const int32_t result = KSDBGetFileRegistry().CreateFile(FFileName, FInMemory, FBaseFile, FTemporary, FHidden);
  FHandle = result;
  if (result < 0) {
    FHandle = 0;
    FBaseFile = nullptr;
    CheckResult(result, GetProperFileName());
  }
  FIsOpen = true;
}

// May be called on a view that is not open: the registry is then left alone and only the flags are
// reset.
void TKSDBEngineFile::CloseFile() {
  if (FHandle > 0 && FBaseFile != nullptr) {
    KSDBGetFileRegistry().CloseFile(FBaseFile, FInMemory, FHandle);
    FBaseFile = nullptr;
    FHandle = 0;
  }
  FOpenedHandle = FSizeFromOpen = false;
  FHeadKnown = false;
  FIsOpen = false;
}

// Works by name, not through the handle. The registry refuses while the file has users, this view
// included, so close it first.
void TKSDBEngineFile::DeleteFile() {
  CheckResult(KSDBGetFileRegistry().DeleteFile(FFileName, FInMemory), GetProperFileName());
}

void TKSDBEngineFile::RenameFile(const std::string& NewName) {
  // FFileName changes only once the registry has accepted the new name; after a raise the view
  // still carries the old one. As with deletion, a file in use is refused.
  CheckResult(KSDBGetFileRegistry().RenameFile(FFileName, FInMemory, NewName), GetProperFileName());
  FFileName = NewName;
}

void TKSDBEngineFile::CopyToFile(const std::string& NewName, uint8_t Compression,
                                 const TKSDBCopyFileEvent& OnCopyFile, uint16_t ProgressPercent) {
  if (FBaseFile == nullptr) RaiseFileError(KSDB_READERR);
  CheckResult(KSDBGetFileRegistry().CopyToFile(FBaseFile, FHandle, FInMemory, NewName, Compression, OnCopyFile,
                                               ProgressPercent),
              GetProperFileName());
}

void TKSDBEngineFile::CopyFromFile(const std::string& FromName, const TKSDBCopyFileEvent& OnCopyFile,
                                   uint16_t ProgressPercent) {
  // Forgotten before the copy starts, because even a copy that fails halfway may have replaced the
  // first bytes.
  FHeadKnown = false;
  if (FBaseFile == nullptr) RaiseFileError(KSDB_WRITEERR);
  CheckResult(
      KSDBGetFileRegistry().CopyFromFile(FBaseFile, FHandle, FInMemory, FromName, OnCopyFile, ProgressPercent),
      FFileName);
}

// Copies between two open views, where CopyToFile takes a target name. A missing file is reported
// under the name of the side that lacks it: a read error for the source, a write error for the
// target.
void TKSDBEngineFile::CopyTo(TKSDBEngineFile& EngineFile, uint8_t Compression, const TKSDBCopyFileEvent& OnCopyFile,
                             uint16_t ProgressPercent) {
  if (FBaseFile == nullptr) RaiseFileError(KSDB_READERR);
  if (EngineFile.FBaseFile == nullptr) EngineFile.RaiseFileError(KSDB_WRITEERR);
  CheckResult(KSDBGetFileRegistry().CopyToHandle(FBaseFile, FHandle, EngineFile.FBaseFile, EngineFile.FHandle,
                                                 Compression, OnCopyFile, ProgressPercent),
              GetProperFileName());
}

void TKSDBEngineFile::CopyFrom(TKSDBEngineFile& EngineFile, int64_t TotalBytes, const TKSDBCopyFileEvent& OnCopyFile,
                               uint16_t ProgressPercent) {
  FHeadKnown = false;
  if (FBaseFile == nullptr) RaiseFileError(KSDB_WRITEERR);
  if (EngineFile.FBaseFile == nullptr) EngineFile.RaiseFileError(KSDB_READERR);
  CheckResult(KSDBGetFileRegistry().CopyFromHandle(FBaseFile, FHandle, EngineFile.FBaseFile, EngineFile.FHandle,
                                                   TotalBytes, OnCopyFile, ProgressPercent),
              GetProperFileName());
}

// Only the other view is touched, so this one need not be open, and errors carry the other file's
// name.
void TKSDBEngineFile::SkipFrom(TKSDBEngineFile& EngineFile, int64_t TotalBytes) {
  if (EngineFile.FBaseFile == nullptr) EngineFile.RaiseFileError(KSDB_READERR);
  CheckResult(KSDBGetFileRegistry().SkipFromHandle(EngineFile.FBaseFile, EngineFile.FHandle, TotalBytes),
              EngineFile.GetProperFileName());
}

int32_t TKSDBEngineFile::Read(void* Buffer, int32_t NumBytes, bool IgnoreLessBytes) {
  if (FBaseFile == nullptr) RaiseFileError(KSDB_READERR);
  const int32_t count = FBaseFile->Read(FHandle, Buffer, NumBytes);
  // A short count is an error unless the caller passes IgnoreLessBytes; a negative count raises in
  // either case.
  if (count < 0 || (count < NumBytes && !IgnoreLessBytes)) RaiseFileError(KSDB_READERR);
  return count;
}

int32_t TKSDBEngineFile::ReadAt(int64_t Position, void* Buffer, int32_t NumBytes, bool IgnoreLessBytes) {
  if (FBaseFile == nullptr) RaiseFileError(KSDB_READERR);
  int32_t count = NumBytes <= 0 ? 0 : FBaseFile->ReadAt(FHandle, Position, Buffer, NumBytes);
  // Noted before the capture patches the buffer, so FHead holds the shared file's own bytes and
  // not the captured ones.
  if (count > 0) SawBytes(Position, Buffer, count);
  // Called for a count of 0 too, so the capture can supply bytes where the shared file has none.
  // The count it returns is the one checked below.
  if (FCapture != nullptr && count >= 0) count = FCapture->PatchRead(*this, Position, Buffer, NumBytes, count);
  if (count < 0 || (count < NumBytes && !IgnoreLessBytes)) RaiseFileError(KSDB_READERR);
  return count;
}

// Differs from ReadAt in that FCapture is not consulted: the caller gets the shared file's bytes
// even while writes are being captured.
int32_t TKSDBEngineFile::ReadDirectAt(int64_t Position, void* Buffer, int32_t NumBytes, bool IgnoreLessBytes) {
  if (FBaseFile == nullptr) RaiseFileError(KSDB_READERR);
  const int32_t count = NumBytes <= 0 ? 0 : FBaseFile->ReadDirectAt(FHandle, Position, Buffer, NumBytes);
  if (count > 0) SawBytes(Position, Buffer, count);
  if (count < 0 || (count < NumBytes && !IgnoreLessBytes)) RaiseFileError(KSDB_READERR);
  return count;
}

void TKSDBEngineFile::DropSystemCache() {
  if (FBaseFile != nullptr) FBaseFile->DropSystemCache();
}

void TKSDBEngineFile::WriteAt(int64_t Position, const void* Buffer, int32_t NumBytes) {
  if (NumBytes <= 0) return;
  if (FBaseFile == nullptr) RaiseFileError(KSDB_WRITEERR);
  if (FCapture != nullptr) {
    // The shared file is unchanged, so FHead is left as it was.
    FCapture->CaptureWrite(*this, Position, Buffer, NumBytes);
    return;
  }
  if (FBaseFile->WriteAt(FHandle, Position, Buffer, NumBytes) != NumBytes) {
    // Some of it may be there.
    if (Position < KSDB_FILE_HEAD_SIZE) FHeadKnown = false;
    RaiseFileError(KSDB_WRITEERR);
  }
  SawBytes(Position, Buffer, NumBytes);
}

// Keeps FHead in step with a completed transfer. An unknown head is learned only from a transfer
// that starts at 0 and covers it whole; a known one is also updated piecemeal. If the head were
// 100 bytes, 30 bytes at position 90 would give end = 100 and copy 10.
void TKSDBEngineFile::SawBytes(int64_t Position, const void* Buffer, int32_t NumBytes) {
  if (Position >= KSDB_FILE_HEAD_SIZE) return;
  const int64_t end = std::min<int64_t>(Position + NumBytes, KSDB_FILE_HEAD_SIZE);
  if (!FHeadKnown && (Position > 0 || end < KSDB_FILE_HEAD_SIZE)) return;
  FHead.resize(KSDB_FILE_HEAD_SIZE);
  std::memcpy(FHead.data() + Position, Buffer, static_cast<size_t>(end - Position));
  FHeadKnown = true;
}

// Returns false, leaving Buffer untouched, unless the whole range lies inside a known head; the
// caller must then read the file.
bool TKSDBEngineFile::KnownHead(int64_t Position, void* Buffer, int32_t NumBytes) const {
  if (!FHeadKnown || Position < 0 || NumBytes < 0 || Position + NumBytes > KSDB_FILE_HEAD_SIZE) return false;
  std::memcpy(Buffer, FHead.data() + Position, static_cast<size_t>(NumBytes));
  return true;
}

// Reads one length byte, then that many bytes of text. The result counts the text alone, so 0
// means an empty string or, with IgnoreLessBytes, nothing left to read.
int32_t TKSDBEngineFile::ReadString(std::string& Buffer, bool IgnoreLessBytes) {
  uint8_t length = 0;
  Buffer.clear();
  const int32_t got = Read(&length, 1, IgnoreLessBytes);
  if (got < 1) return 0;
  Buffer.resize(length);
  const int32_t count = length == 0 ? 0 : Read(Buffer.data(), length, IgnoreLessBytes);
  Buffer.resize(std::max(count, 0));
  return count;
}

int32_t TKSDBEngineFile::Write(const void* Buffer, int32_t NumBytes) {
  if (FBaseFile == nullptr) RaiseFileError(KSDB_WRITEERR);
  if (FCapture != nullptr && NumBytes > 0) {
    const int64_t position = GetPos();
    FCapture->CaptureWrite(*this, position, Buffer, NumBytes);
    // Capturing does not move the handle, so it is moved by hand: 8 bytes written at 40 leave it
    // at 48, where the next write belongs.
    Seek(position + NumBytes, KSDB_SEEK_FROM_START);
    return NumBytes;
  }
  // Where the position stands is the handle's: the head may have changed.
  FHeadKnown = false;
  const int32_t count = FBaseFile->Write(FHandle, Buffer, NumBytes);
  if (count != NumBytes) RaiseFileError(KSDB_WRITEERR);
  return count;
}

void TKSDBEngineFile::WriteString(const std::string& Buffer) {
  // The length has to fit one byte, so longer text is cut: of 300 bytes, 255 are written after a
  // length of 255.
  const auto length = static_cast<uint8_t>(std::min<size_t>(Buffer.size(), 255));
  Write(&length, 1);
  if (length > 0) Write(Buffer.data(), length);
}

void TKSDBEngineFile::Flush(bool DataOnly) {
  // A flush that does not reach the disk is a lost write, not a success.
  if (FCapture != nullptr) return;
  if (FBaseFile == nullptr || !FBaseFile->Flush(FHandle, DataOnly)) RaiseFileError(KSDB_WRITEERR);
}

// A view with no file answers 0 and raises nothing, so GetPos gives 0 as well.
int64_t TKSDBEngineFile::Seek(int64_t Position, int32_t From) {
  if (FBaseFile == nullptr) return 0;
  return FBaseFile->Seek(FHandle, Position, From);
}

int64_t TKSDBEngineFile::GetPos() { return Seek(0, KSDB_SEEK_FROM_CURRENT); }

int64_t TKSDBEngineFile::GetSize() {
  if (FBaseFile == nullptr) return 0;
  // One query of the length, not three seeks of the handle it shares.
  FBaseFile->LockFileSection();
  // FSizeFromOpen selects the length the shared object already knows over a fresh query. Opening,
  // creating and closing all reset it.
  const int64_t size = FSizeFromOpen ? FBaseFile->GetKnownFileSize() : FBaseFile->GetFileSize();
  FBaseFile->UnlockFileSection();
  return size;
}

int64_t TKSDBEngineFile::GetKnownSize() {
  if (FBaseFile == nullptr) return 0;
  FBaseFile->LockFileSection();
  const int64_t size = FBaseFile->GetKnownFileSize();
  FBaseFile->UnlockFileSection();
  return size;
}

// No handle is passed: the region is locked on the shared file object. Failure, including a view
// with no file, comes back as false and is not raised, so callers must test it.
bool TKSDBEngineFile::LockRegion(int64_t Offset, int64_t LockLength, bool LockIt) {
  if (FBaseFile == nullptr) return false;
  return LockIt ? FBaseFile->Lock(Offset, LockLength) : FBaseFile->Unlock(Offset, LockLength);
}

bool TKSDBEngineFile::LockRegionOver(int64_t Offset, int64_t LockLength, int64_t Held) {
  return FBaseFile != nullptr && FBaseFile->LockOver(Offset, LockLength, Held);
}

bool TKSDBEngineFile::UnlockRegionsWithin(int64_t Offset, int64_t LockLength) {
  return FBaseFile != nullptr && FBaseFile->UnlockWithin(Offset, LockLength);
}

bool TKSDBEngineFile::UnlockTwoRegions(int64_t Offset1, int64_t Length1, int64_t Offset2, int64_t Length2) {
  return FBaseFile != nullptr && FBaseFile->UnlockTwo(Offset1, Length1, Offset2, Length2);
}

bool TKSDBEngineFile::Exists() { return KSDBGetFileRegistry().FileExists(FFileName, FInMemory, FHidden); }

// Each call needs a matching UnlockFile. GetSize and GetKnownSize enter the same section.
void TKSDBEngineFile::LockFile() {
  if (FBaseFile != nullptr) FBaseFile->LockFileSection();
}

void TKSDBEngineFile::UnlockFile() {
  if (FBaseFile != nullptr) FBaseFile->UnlockFileSection();
}

}  // namespace ksdb
