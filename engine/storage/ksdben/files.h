// Files: the shared file objects of the process, the registry that hands them
// out by name, and the engine file through which every user reaches one.
//
// Two levels stand between the engine and its bytes.  A TKSDBFile is the one
// shared object per file name in the process: a disk file (TKSDBPhysicalFile)
// or a file of the in-memory database "Memory" (TKSDBMemoryFile).  Users do not
// hold it directly; they open it through the file registry and receive a
// handle number, so many cursors and sessions share one operating-system
// handle.  A TKSDBEngineFile is one user's view: it names the file, asks for
// the access it wants, holds its handle and turns every failure into an engine
// error that names the file.
//
// Shared objects and the registry never raise: they return handles, byte
// counts, positions or negative engine error codes.  Only the engine file
// raises, and the copy routines, whose compression and decompression raise
// 15001 and 15002.
//
// Invariants of a TKSDBFile: FUseCount equals the number of handle entries;
// handle numbers are never reused within one object; the in-process lock
// ranges are sorted by their first byte and never overlap.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/storage/ksdblb/threads.h"

namespace ksdb {

class TKSDBEngineManager;

// Progress of a copy: the file name and the whole percentage done.
using TKSDBCopyFileEvent = std::function<void(const std::string& FileName, uint16_t PercentDone)>;

// One handle given out by a shared file object, with its own position (the
// physical kind shares one operating-system position between all handles).
struct TKSDBFileHandleEntry {
  int32_t Handle = 0;
  int64_t Position = 0;
};

// One in-process byte-range lock: [FirstByte, LastByte], Length bytes.
struct TKSDBLockRange {
  int64_t FirstByte = 0;
  int64_t LastByte = 0;
  int64_t Length = 0;
};

// Seek origins of the file layer.
constexpr int32_t KSDB_SEEK_FROM_START = 0;
constexpr int32_t KSDB_SEEK_FROM_CURRENT = 1;
constexpr int32_t KSDB_SEEK_FROM_END = 2;

// The shared file object of one file name.  Its handles and positions are
// guarded by FFileSection, its lock ranges by FLockSection.  Users bracket a
// seek followed by a read or write with LockFileSection/UnlockFileSection.
class TKSDBFile {
 public:
  TKSDBFile(TKSDBEngineManager* Owner, const std::string& FileName);
  virtual ~TKSDBFile();
  TKSDBFile(const TKSDBFile&) = delete;
  TKSDBFile& operator=(const TKSDBFile&) = delete;

  virtual int64_t GetFileSize();
  // The length without asking the system again where it knows it: as last
  // measured and then moved by this process's writes.  Another process's
  // writes since the last GetFileSize are not in it.
  virtual int64_t GetKnownFileSize() { return GetFileSize(); }
  // A new handle at position 0, or a negative engine code.
  virtual int32_t CreateNew();
  virtual int32_t Open();
  virtual void Close(int32_t FileHandle);
  // 0 or a negative engine code.
  virtual int32_t Rename(const std::string& NewName);
  virtual int32_t Delete();
  // Byte counts (the physical kind returns -1 when the system fails).
  virtual int32_t Read(int32_t FileHandle, void* Buffer, int32_t NumBytes);
  // NumBytes 0 sets the end of the file at the handle's position.
  virtual int32_t Write(int32_t FileHandle, const void* Buffer, int32_t NumBytes);
  // DataOnly: the bytes and the length, not the times (fdatasync).
  virtual bool Flush(int32_t FileHandle, bool DataOnly = false);
  // From: 0 start, 1 current, 2 end.  Returns the new position.
  virtual int64_t Seek(int32_t FileHandle, int64_t Position, int32_t From);
  // A read or write at Position as one step; the handle's position after it
  // is unspecified (a disk file leaves it alone).
  virtual int32_t ReadAt(int32_t FileHandle, int64_t Position, void* Buffer, int32_t NumBytes);
  virtual int32_t WriteAt(int32_t FileHandle, int64_t Position, const void* Buffer, int32_t NumBytes);
  // A read past the system's cache (a network client's pages), where the
  // file has one; and dropping those cached pages.
  virtual int32_t ReadDirectAt(int32_t FileHandle, int64_t Position, void* Buffer, int32_t NumBytes) {
    return ReadAt(FileHandle, Position, Buffer, NumBytes);
  }
  virtual bool DropSystemCache() { return true; }
  virtual bool Lock(int64_t Offset, int64_t LockLength);
  // A lock of the range over Held single bytes already locked inside it,
  // which it takes in (KSDBFileLockOver); Unlock of the range releases all.
  virtual bool LockOver(int64_t Offset, int64_t LockLength, int64_t Held);
  virtual bool Unlock(int64_t Offset, int64_t LockLength);
  // Releases every lock held inside the range at once (KSDBFileUnlockWithin).
  virtual bool UnlockWithin(int64_t Offset, int64_t LockLength);
  // Releases two held locks with one call where the file can (KSDBFileUnlockTwo);
  // false, with both still held, where it cannot.
  virtual bool UnlockTwo(int64_t Offset1, int64_t Length1, int64_t Offset2, int64_t Length2);

  void LockFileSection() { FFileSection.Enter(); }
  void UnlockFileSection() { FFileSection.Leave(); }

  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool Value) { FExclusive = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool MarkedReadOnly() const { return FMarkedReadOnly; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool Value) { FTemporary = Value; }
  bool Hidden() const { return FHidden; }
  void SetHidden(bool Value) { FHidden = Value; }
  const std::string& FileName() const { return FFileName; }
  int64_t FileSize() { return GetFileSize(); }
  uint16_t UseCount() const { return FUseCount; }
  TKSDBEngineManager* EngineManager() const { return FEngineManager; }

 protected:
  // The entry of FileHandle, or none.
  TKSDBFileHandleEntry* FindHandle(int32_t FileHandle);
  int32_t AddHandle();
  // The held locks inside the range, [First, End); false when the range is
  // not valid or a held lock reaches across either of its ends.
  bool LocksWithin(int64_t Offset, int64_t LockLength, std::vector<TKSDBLockRange>::iterator& First,
                   std::vector<TKSDBLockRange>::iterator& End);

  TKSDBEngineManager* FEngineManager;
  TKSDBCriticalSection FLockSection;
  TKSDBCriticalSection FFileSection;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;
  bool FTemporary = false;
  bool FHidden = false;
  std::string FFileName;
  int64_t FFileSize = 0;
  std::vector<TKSDBLockRange> FLocksList;
  uint16_t FUseCount = 0;
  std::vector<TKSDBFileHandleEntry> FHandlesList;
  int32_t FLastHandle = 0;
};

// A file whose bytes live in 64 KB pages in memory.  Each handle has its own
// position.  The pages only grow, and never move existing bytes when they do.
class TKSDBMemoryFile : public TKSDBFile {
 public:
  static constexpr int32_t KSDB_MEMORY_PAGE_SIZE = 65536;

  TKSDBMemoryFile(TKSDBEngineManager* Owner, const std::string& FileName);
  ~TKSDBMemoryFile() override;

  int32_t CreateNew() override;
  int32_t Read(int32_t FileHandle, void* Buffer, int32_t NumBytes) override;
  int32_t Write(int32_t FileHandle, const void* Buffer, int32_t NumBytes) override;

  int64_t FileBufferSize() const { return FFileBufferSize; }

 private:
  // NewSize 0 frees every page; otherwise zero-filled pages are added until
  // they cover NewSize.  Never shrinks except to nothing.
  void ResizeFileBuffer(int64_t NewSize);

  std::vector<std::unique_ptr<uint8_t[]>> FFileBuffers;
  int64_t FFileBufferSize = 0;
};

// A file on disk, reached through the operating-system wrappers.  All handles
// share one operating-system handle and position.
class TKSDBPhysicalFile : public TKSDBFile {
 public:
  TKSDBPhysicalFile(TKSDBEngineManager* Owner, const std::string& FileName);
  ~TKSDBPhysicalFile() override;

  int64_t GetFileSize() override;
  int64_t GetKnownFileSize() override;
  int32_t CreateNew() override;
  int32_t Open() override;
  void Close(int32_t FileHandle) override;
  int32_t Rename(const std::string& NewName) override;
  int32_t Delete() override;
  int32_t Read(int32_t FileHandle, void* Buffer, int32_t NumBytes) override;
  int32_t Write(int32_t FileHandle, const void* Buffer, int32_t NumBytes) override;
  bool Flush(int32_t FileHandle, bool DataOnly = false) override;
  int64_t Seek(int32_t FileHandle, int64_t Position, int32_t From) override;
  int32_t ReadAt(int32_t FileHandle, int64_t Position, void* Buffer, int32_t NumBytes) override;
  int32_t WriteAt(int32_t FileHandle, int64_t Position, const void* Buffer, int32_t NumBytes) override;
  int32_t ReadDirectAt(int32_t FileHandle, int64_t Position, void* Buffer, int32_t NumBytes) override;
  bool DropSystemCache() override;
  bool Lock(int64_t Offset, int64_t LockLength) override;
  bool LockOver(int64_t Offset, int64_t LockLength, int64_t Held) override;
  bool Unlock(int64_t Offset, int64_t LockLength) override;
  bool UnlockWithin(int64_t Offset, int64_t LockLength) override;
  bool UnlockTwo(int64_t Offset1, int64_t Length1, int64_t Offset2, int64_t Length2) override;

 private:
  void CloseHandle();

  int32_t FPhysicalHandle = 0;
};

// The registry of shared file objects: one sorted list of disk files and one
// of memory files, each under a reader/writer lock.  Names are compared
// trimmed and without regard to case.  The engine manager owns it.
//
// Memory files that are not temporary outlive their last handle; this is how
// the tables of the in-memory database live on between opens.  Disk file
// objects go with their last handle.
class TKSDBFileRegistry {
 public:
  explicit TKSDBFileRegistry(TKSDBEngineManager* Owner);
  ~TKSDBFileRegistry();
  TKSDBFileRegistry(const TKSDBFileRegistry&) = delete;
  TKSDBFileRegistry& operator=(const TKSDBFileRegistry&) = delete;

  // Frees every shared object; the memory files and their bytes are gone.
  void Clear();

  void GetFileNames(bool IsMemory, const std::string& DirMask, bool IncludePath, bool IncludeExtensions,
                    std::vector<std::string>& List);
  // Caller holds the list's lock.  The registered file of the name, or null.
  TKSDBFile* FindFile(const std::string& Value, bool IsMemory);
  bool FileExists(const std::string& Value, bool IsMemory, bool IsHidden);
  // Whether this process holds the file open (through any handle).
  bool FileIsOpen(const std::string& Value, bool IsMemory);
  std::string GetTempFileName(const std::string& TempDirectory, const std::string& Extension, bool IsMemory,
                              bool IsHidden);
  int32_t CreateFile(const std::string& Value, bool IsMemory, TKSDBFile*& NewFile, bool IsTemporary, bool IsHidden);
  int32_t OpenFile(const std::string& Value, bool IsMemory, TKSDBFile*& NewFile, bool& IsMarkedReadOnly,
                   bool& IsReadOnly, bool IsExclusive, bool IsTemporary, bool IsHidden);
  int32_t CloseFile(TKSDBFile* ExistingFile, bool IsMemory, int32_t FileHandle);
  int32_t RenameFile(const std::string& Value, bool IsMemory, const std::string& NewName);
  int32_t DeleteFile(const std::string& Value, bool IsMemory);
  // Makes the entries of Folder durable after files were created, deleted or
  // renamed in it (nothing to do for memory files): 0 or -9218.
  int32_t SyncFolder(const std::string& Folder, bool IsMemory);

  // Copy streams (see copy_stream.cpp for the format).  They return 0 or a
  // negative engine code; a damaged compressed stream raises 15002.
  int32_t CopyToFile(TKSDBFile* FromFile, int32_t FromHandle, bool ToIsMemory, const std::string& ToName,
                     uint8_t Compression, const TKSDBCopyFileEvent& OnCopyFile, uint16_t ProgressPercent);
  int32_t CopyFromFile(TKSDBFile* ToFile, int32_t ToHandle, bool FromIsMemory, const std::string& FromName,
                       const TKSDBCopyFileEvent& OnCopyFile, uint16_t ProgressPercent);
  int32_t CopyToHandle(TKSDBFile* FromFile, int32_t FromHandle, TKSDBFile* ToFile, int32_t ToHandle,
                       uint8_t Compression, const TKSDBCopyFileEvent& OnCopyFile, uint16_t ProgressPercent);
  int32_t CopyFromHandle(TKSDBFile* ToFile, int32_t ToHandle, TKSDBFile* FromFile, int32_t FromHandle,
                         int64_t TotalBytes, const TKSDBCopyFileEvent& OnCopyFile, uint16_t ProgressPercent);
  int32_t SkipFromHandle(TKSDBFile* FromFile, int32_t FromHandle, int64_t TotalBytes);

  TKSDBEngineManager* EngineManager() const { return FEngineManager; }

 private:
  // The memory files in name order; the disk files by a hash of the name
  // as file names compare (KSDBCompareFileNames), which every open and
  // close of a file looks up.
  using TFileList = std::vector<std::unique_ptr<TKSDBFile>>;
  using TFileTable = std::unordered_multimap<uint64_t, std::unique_ptr<TKSDBFile>>;
  TKSDBReadWriteLock& Section(bool IsMemory) { return IsMemory ? FMemoryFileListSection : FPhysicalFileListSection; }
  std::unique_ptr<TKSDBFile> NewFileObject(bool IsMemory, const std::string& Name);
  // The memory file's position in its list (or the name's insertion point).
  bool FindMemoryFile(const std::string& Value, int32_t& IndexPos);
  // Caller holds the list's lock.
  void AddFile(bool IsMemory, std::unique_ptr<TKSDBFile> File);
  // Frees ExistingFile, a registered file; false when it is not registered.
  bool RemoveFile(bool IsMemory, const TKSDBFile* ExistingFile);
  // Takes ExistingFile out of the registry without freeing it.
  std::unique_ptr<TKSDBFile> ExtractFile(bool IsMemory, const TKSDBFile* ExistingFile);
  bool Registered(bool IsMemory, const TKSDBFile* ExistingFile);

  TKSDBEngineManager* FEngineManager;
  TFileTable FPhysicalFiles;
  TKSDBReadWriteLock FPhysicalFileListSection;
  TFileList FMemoryFileList;
  TKSDBReadWriteLock FMemoryFileListSection;
};

// The file registry of the process's engine manager.
TKSDBFileRegistry& KSDBGetFileRegistry();

class TKSDBEngineFile;

inline constexpr int32_t KSDB_FILE_HEAD_SIZE = 512;

// Takes the writes of an engine file instead of the file (a commit that
// lists what its flush will write before anything is written).  Reads of
// the file then see the taken writes as if they had been made.
class TKSDBWriteCapture {
 public:
  virtual ~TKSDBWriteCapture() = default;
  virtual void CaptureWrite(TKSDBEngineFile& File, int64_t Position, const void* Buffer, int32_t NumBytes) = 0;
  // Lays the taken writes over Got bytes read at Position (of NumBytes
  // asked for); returns the bytes the read then holds.
  virtual int32_t PatchRead(TKSDBEngineFile& File, int64_t Position, void* Buffer, int32_t NumBytes,
                            int32_t Got) = 0;
};

// One user's view of a file.  Every failure is raised as an engine error that
// names GetProperFileName().  Destroying an open engine file closes it.
class TKSDBEngineFile {
 public:
  TKSDBEngineFile();
  virtual ~TKSDBEngineFile();
  TKSDBEngineFile(const TKSDBEngineFile&) = delete;
  TKSDBEngineFile& operator=(const TKSDBEngineFile&) = delete;

  // The name errors show: the file name; table files show the table's name.
  virtual std::string GetProperFileName() const;
  virtual void OpenFile();
  virtual void CloseFile();
  virtual void CreateFile();
  virtual void DeleteFile();
  virtual void RenameFile(const std::string& NewName);
  virtual void CopyToFile(const std::string& NewName, uint8_t Compression, const TKSDBCopyFileEvent& OnCopyFile,
                          uint16_t ProgressPercent);
  virtual void CopyFromFile(const std::string& FromName, const TKSDBCopyFileEvent& OnCopyFile,
                            uint16_t ProgressPercent);
  virtual void CopyTo(TKSDBEngineFile& EngineFile, uint8_t Compression, const TKSDBCopyFileEvent& OnCopyFile,
                      uint16_t ProgressPercent);
  virtual void CopyFrom(TKSDBEngineFile& EngineFile, int64_t TotalBytes, const TKSDBCopyFileEvent& OnCopyFile,
                        uint16_t ProgressPercent);
  virtual void SkipFrom(TKSDBEngineFile& EngineFile, int64_t TotalBytes);
  // Raises 9217 on a short read unless IgnoreLessBytes.
  virtual int32_t Read(void* Buffer, int32_t NumBytes, bool IgnoreLessBytes);
  // One length byte, then that many bytes.
  virtual int32_t ReadString(std::string& Buffer, bool IgnoreLessBytes);
  // Raises 9218 unless every byte was written.  NumBytes 0 sets the end of
  // the file at the current position.
  virtual int32_t Write(const void* Buffer, int32_t NumBytes);
  // Raises 9218 when the system cannot flush the file to disk.  DataOnly
  // flushes its bytes and length but not its times.
  virtual void Flush(bool DataOnly = false);
  // Read and Write at Position in one step, with the same errors.
  int32_t ReadAt(int64_t Position, void* Buffer, int32_t NumBytes, bool IgnoreLessBytes);
  void WriteAt(int64_t Position, const void* Buffer, int32_t NumBytes);
  // ReadAt past a network client's cache; and that cache dropped.
  int32_t ReadDirectAt(int64_t Position, void* Buffer, int32_t NumBytes, bool IgnoreLessBytes);
  void DropSystemCache();

  // The length (at most 255) as one byte, then the characters.
  void WriteString(const std::string& Buffer);
  int64_t Seek(int64_t Position, int32_t From);
  int64_t GetPos();
  int64_t GetSize();
  // GetKnownFileSize of the shared object: see there.
  int64_t GetKnownSize();
  // Until ForgetOpenedSize, GetSize gives the length this open measured,
  // moved on by the process's own writes, without asking the system: for a
  // caller whose lock has kept every other writer out since before the
  // open.  Only a handle this open made counts; one it shared was measured
  // before.
  void TrustOpenedSize() { FSizeFromOpen = FOpenedHandle; }
  void ForgetOpenedSize() { FSizeFromOpen = false; }
  bool LockRegion(int64_t Offset, int64_t LockLength, bool LockIt);
  bool LockRegionOver(int64_t Offset, int64_t LockLength, int64_t Held);
  bool UnlockRegionsWithin(int64_t Offset, int64_t LockLength);
  // Both regions released at once, or false with both still held.
  bool UnlockTwoRegions(int64_t Offset1, int64_t Length1, int64_t Offset2, int64_t Length2);
  bool Exists();
  void LockFile();
  void UnlockFile();

  bool InMemory() const { return FInMemory; }
  void SetInMemory(bool Value) { FInMemory = Value; }
  TKSDBFile* BaseFile() const { return FBaseFile; }
  int32_t Handle() const { return FHandle; }
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool Value) { FExclusive = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool MarkedReadOnly() const { return FMarkedReadOnly; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }
  std::string ProperFileName() const { return GetProperFileName(); }
  bool IsOpen() const { return FIsOpen; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool Value) { FTemporary = Value; }
  bool Hidden() const { return FHidden; }
  void SetHidden(bool Value) { FHidden = Value; }
  // While set, writes and flushes go to Capture instead of the file.
  TKSDBWriteCapture* Capture() const { return FCapture; }
  void SetCapture(TKSDBWriteCapture* Value) { FCapture = Value; }
  // The bytes at Position (within the file's first KSDB_FILE_HEAD_SIZE, where
  // every table file keeps its header) as this object last read or wrote
  // them, without reading them again; false when it has not seen them all
  // since it opened the file, or since a write it could not follow.  Only
  // for a caller that knows nobody else wrote them since (a commit under
  // its table's write lock, whose change detection read the headers again
  // had anyone else written them).
  bool KnownHead(int64_t Position, void* Buffer, int32_t NumBytes) const;

 protected:
  // Raises the negated Result, naming Name, when it is negative.
  void CheckResult(int32_t Result, const std::string& Name) const;
  [[noreturn]] void RaiseFileError(uint16_t ErrorCode) const;

  bool FInMemory = false;
  TKSDBFile* FBaseFile = nullptr;
  std::string FFileName;
  int32_t FHandle = 0;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;
  bool FIsOpen = false;
  bool FTemporary = false;
  bool FHidden = false;
  bool FOpenedHandle = false;
  bool FSizeFromOpen = false;
  TKSDBWriteCapture* FCapture = nullptr;

 private:
  // What the file holds at Position, just read or written.
  void SawBytes(int64_t Position, const void* Buffer, int32_t NumBytes);
  std::vector<uint8_t> FHead;
  bool FHeadKnown = false;
};

}  // namespace ksdb
