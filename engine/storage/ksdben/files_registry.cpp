// The file registry: sharing rules, the life of memory files, temporary names
// and listings.
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <string_view>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/files.h"
#include "engine/storage/ksdben/files_internal.h"
#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/text.h"

namespace ksdb {

namespace {

std::string TrimBlanks(const std::string& S) { return std::string(KSDBTrimmedView(S)); }

// Position of the last path delimiter of S, or npos.
size_t LastDelimiter(std::string_view S) {
  for (size_t i = S.size(); i-- > 0;)
    if (S[i] == '/' || S[i] == '\\') return i;
  return std::string_view::npos;
}

// Index just past the last path delimiter of Name (0 when it has none).
size_t NameStart(const std::string& Name) {
  const size_t pos = Name.find_last_of(std::string(1, KSDBPathDelimiter) + KSDBAltPathDelimiter);
  return pos == std::string::npos ? 0 : pos + 1;
}

// The engine's case-blind text order (KSDBCompareText), with ASCII letters
// folded inline: every open and close of a file compares its name with a
// few registered names that share its folder and differ in a letter or two.
// Past the first byte outside ASCII the rest is compared as KSDBCompareText
// compares it; the bytes before it are equal in either order.
int CompareNames(std::string_view A, std::string_view B) {
  const size_t n = std::min(A.size(), B.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(A[i]), y = static_cast<unsigned char>(B[i]);
    if (x == y) continue;
    if (x >= 0x80 || y >= 0x80) return KSDBCompareText(A.substr(i), B.substr(i));
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return x < y ? -1 : 1;
  }
  if (A.size() == B.size()) return 0;
  return A.size() < B.size() ? -1 : 1;
}

}  // namespace

TKSDBFileRegistry& KSDBGetFileRegistry() { return KSDBGetEngineManager()->FileRegistry(); }

int KSDBCompareFileNames(const std::string& A, const std::string& B, bool IsMemory) {
  // A disk file's folder is the file system's: two folders differing only in
  // letter case are two folders, and only the file's own name inside its
  // folder is matched without regard to case.  Memory files have no file
  // system behind them; their whole name is matched without case.
  // Every open and close of a file looks its name up: no copies.
  const std::string_view a = KSDBTrimmedView(A), b = KSDBTrimmedView(B);
  if (IsMemory) return CompareNames(a, b);
  const size_t cutA = LastDelimiter(a), cutB = LastDelimiter(b);
  const std::string_view folderA = cutA == std::string_view::npos ? std::string_view() : a.substr(0, cutA);
  const std::string_view folderB = cutB == std::string_view::npos ? std::string_view() : b.substr(0, cutB);
  if (const int folders = folderA.compare(folderB); folders != 0) return folders < 0 ? -1 : 1;
  return CompareNames(cutA == std::string_view::npos ? a : a.substr(cutA + 1),
                      cutB == std::string_view::npos ? b : b.substr(cutB + 1));
}

TKSDBFileRegistry::TKSDBFileRegistry(TKSDBEngineManager* Owner) : FEngineManager(Owner) {}

TKSDBFileRegistry::~TKSDBFileRegistry() { Clear(); }

void TKSDBFileRegistry::Clear() {
  {
    std::lock_guard<TKSDBReadWriteLock> hold(FPhysicalFileListSection);
    FPhysicalFileList.clear();
  }
  std::lock_guard<TKSDBReadWriteLock> hold(FMemoryFileListSection);
  FMemoryFileList.clear();
}

std::unique_ptr<TKSDBFile> TKSDBFileRegistry::NewFileObject(bool IsMemory, const std::string& Name) {
  if (IsMemory) return std::make_unique<TKSDBMemoryFile>(FEngineManager, Name);
  return std::make_unique<TKSDBPhysicalFile>(FEngineManager, Name);
}

bool TKSDBFileRegistry::FindFile(const std::string& Value, bool IsMemory, int32_t& IndexPos) {
  TFileList& list = List(IsMemory);
  int32_t low = 0;
  int32_t high = static_cast<int32_t>(list.size()) - 1;
  while (low <= high) {
    const int32_t mid = low + (high - low) / 2;
    const int cmp = KSDBCompareFileNames(list[mid]->FileName(), Value, IsMemory);
    if (cmp == 0) {
      IndexPos = mid;
      return true;
    }
    if (cmp < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  IndexPos = low;
  return false;
}

int32_t TKSDBFileRegistry::IndexOfFile(bool IsMemory, const TKSDBFile* ExistingFile) {
  if (ExistingFile == nullptr) return -1;
  int32_t pos = 0;
  TFileList& list = List(IsMemory);
  if (FindFile(ExistingFile->FileName(), IsMemory, pos) && list[pos].get() == ExistingFile) return pos;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].get() == ExistingFile) return static_cast<int32_t>(i);
  }
  return -1;
}

bool TKSDBFileRegistry::FileExists(const std::string& Value, bool IsMemory, bool /*IsHidden*/) {
  if (IsMemory) {
    std::shared_lock<TKSDBReadWriteLock> hold(FMemoryFileListSection);
    int32_t pos = 0;
    return FindFile(Value, true, pos);
  }
  return KSDBFileExists(Value);
}

std::string TKSDBFileRegistry::GetTempFileName(const std::string& TempDirectory, const std::string& Extension,
                                               bool IsMemory, bool IsHidden) {
  const std::string prefix = KSDBIncludeTrailingBackslash(TempDirectory) + KSDBTempNameStem();
  for (uint32_t counter = 0;; ++counter) {
    std::string name = prefix + std::to_string(counter) + Extension;
    if (!FileExists(name, IsMemory, IsHidden)) return name;
  }
}

int32_t TKSDBFileRegistry::CreateFile(const std::string& Value, bool IsMemory, TKSDBFile*& NewFile,
                                      bool IsTemporary, bool IsHidden) {
  NewFile = nullptr;
  std::lock_guard<TKSDBReadWriteLock> hold(Section(IsMemory));
  TFileList& list = List(IsMemory);
  int32_t pos = 0;
  if (FindFile(Value, IsMemory, pos)) {
    TKSDBFile* file = list[pos].get();
    if (file->UseCount() > 0) return -KSDB_OSEACCES;
    file->SetExclusive(true);
    file->SetTemporary(IsTemporary);
    file->SetHidden(IsHidden);
    const int32_t handle = file->CreateNew();
    if (handle > 0) NewFile = file;
    return handle;
  }
  std::unique_ptr<TKSDBFile> file = NewFileObject(IsMemory, Value);
  file->SetExclusive(true);
  file->SetTemporary(IsTemporary);
  file->SetHidden(IsHidden);
  const int32_t handle = file->CreateNew();
  if (handle <= 0) return handle;
  NewFile = file.get();
  list.insert(list.begin() + pos, std::move(file));
  return handle;
}

int32_t TKSDBFileRegistry::OpenFile(const std::string& Value, bool IsMemory, TKSDBFile*& NewFile,
                                    bool& IsMarkedReadOnly, bool& IsReadOnly, bool IsExclusive, bool IsTemporary,
                                    bool IsHidden) {
  NewFile = nullptr;
  std::lock_guard<TKSDBReadWriteLock> hold(Section(IsMemory));
  TFileList& list = List(IsMemory);
  int32_t pos = 0;
  if (FindFile(Value, IsMemory, pos)) {
    TKSDBFile* file = list[pos].get();
    if (file->UseCount() > 0) {
      if (file->Exclusive() || IsExclusive) return -KSDB_OSEACCES;
      // A later opener may ask for less than the file already has, never for
      // more: a read-only first open holds a handle without write access.
      IsReadOnly = IsReadOnly || file->ReadOnly();
      const int32_t handle = file->Open();
      if (handle <= 0) return handle;
      IsMarkedReadOnly = file->MarkedReadOnly();
      NewFile = file;
      return handle;
    }
    file->SetExclusive(IsExclusive);
    file->SetTemporary(IsTemporary);
    file->SetHidden(IsHidden);
    file->SetReadOnly(IsReadOnly);
    const int32_t handle = file->Open();
    if (handle <= 0) return handle;
    IsReadOnly = file->ReadOnly();
    IsMarkedReadOnly = file->MarkedReadOnly();
    NewFile = file;
    return handle;
  }
  if (IsMemory) return -KSDB_OSENOENT;
  std::unique_ptr<TKSDBFile> file = NewFileObject(false, Value);
  file->SetExclusive(IsExclusive);
  file->SetTemporary(IsTemporary);
  file->SetHidden(IsHidden);
  file->SetReadOnly(IsReadOnly);
  const int32_t handle = file->Open();
  if (handle <= 0) return handle;
  IsReadOnly = file->ReadOnly();
  IsMarkedReadOnly = file->MarkedReadOnly();
  NewFile = file.get();
  list.insert(list.begin() + pos, std::move(file));
  return handle;
}

int32_t TKSDBFileRegistry::CloseFile(TKSDBFile* ExistingFile, bool IsMemory, int32_t FileHandle) {
  std::lock_guard<TKSDBReadWriteLock> hold(Section(IsMemory));
  const int32_t pos = IndexOfFile(IsMemory, ExistingFile);
  if (pos < 0 || ExistingFile->UseCount() == 0) return -KSDB_OSENOENT;
  ExistingFile->Close(FileHandle);
  if (ExistingFile->UseCount() > 0) return 0;
  TFileList& list = List(IsMemory);
  if (IsMemory) {
    if (ExistingFile->Temporary()) {
      ExistingFile->Delete();
      list.erase(list.begin() + pos);
    }
    return 0;
  }
  if (ExistingFile->Temporary()) ExistingFile->Delete();
  list.erase(list.begin() + pos);
  return 0;
}

int32_t TKSDBFileRegistry::RenameFile(const std::string& Value, bool IsMemory, const std::string& NewName) {
  std::lock_guard<TKSDBReadWriteLock> hold(Section(IsMemory));
  TFileList& list = List(IsMemory);
  int32_t newPos = 0;
  if (FindFile(NewName, IsMemory, newPos)) return -KSDB_OSEACCES;
  int32_t pos = 0;
  if (FindFile(Value, IsMemory, pos)) {
    if (list[pos]->UseCount() > 0) return -KSDB_OSEACCES;
    const int32_t result = list[pos]->Rename(NewName);
    if (result < 0) return result;
    std::unique_ptr<TKSDBFile> file = std::move(list[pos]);
    list.erase(list.begin() + pos);
    FindFile(NewName, IsMemory, newPos);
    list.insert(list.begin() + newPos, std::move(file));
    return 0;
  }
  if (IsMemory) return -KSDB_OSENOENT;
  TKSDBPhysicalFile file(FEngineManager, Value);
  return file.Rename(NewName);
}

int32_t TKSDBFileRegistry::DeleteFile(const std::string& Value, bool IsMemory) {
  std::lock_guard<TKSDBReadWriteLock> hold(Section(IsMemory));
  TFileList& list = List(IsMemory);
  int32_t pos = 0;
  if (FindFile(Value, IsMemory, pos)) {
    if (list[pos]->UseCount() > 0) return -KSDB_OSEACCES;
    const int32_t result = list[pos]->Delete();
    if (result < 0) return result;
    list.erase(list.begin() + pos);
    return 0;
  }
  if (IsMemory) return -KSDB_OSENOENT;
  TKSDBPhysicalFile file(FEngineManager, Value);
  return file.Delete();
}

int32_t TKSDBFileRegistry::SyncFolder(const std::string& Folder, bool IsMemory) {
  if (IsMemory) return 0;
  return KSDBSyncFolder(Folder) ? 0 : -KSDB_WRITEERR;
}

void TKSDBFileRegistry::GetFileNames(bool IsMemory, const std::string& DirMask, bool IncludePath,
                                     bool IncludeExtensions, std::vector<std::string>& List) {
  List.clear();
  if (!IsMemory) {
    KSDBFindFiles(List, DirMask, IncludeExtensions);
    return;
  }
  const std::string mask = TrimBlanks(DirMask);
  const size_t maskStart = NameStart(mask);
  const std::string maskFolder = mask.substr(0, maskStart);
  const std::string maskName = mask.substr(maskStart);
  std::shared_lock<TKSDBReadWriteLock> hold(FMemoryFileListSection);
  for (const auto& file : FMemoryFileList) {
    const std::string& full = file->FileName();
    const size_t start = NameStart(full);
    if (KSDBCompareText(KSDBExcludeTrailingBackslash(full.substr(0, start)),
                        KSDBExcludeTrailingBackslash(maskFolder)) != 0) {
      continue;
    }
    const std::string name = full.substr(start);
    if (!KSDBWildcardMatch(name, maskName, false, false, '\0')) continue;
    std::string entry = IncludePath ? full : name;
    if (!IncludeExtensions) entry = KSDBRemoveFileExt(entry, "");
    List.push_back(entry);
  }
}

}  // namespace ksdb
