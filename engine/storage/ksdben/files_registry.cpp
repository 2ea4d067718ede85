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
#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

// Keeps one TKSDBFile object for each file in use and decides who may open, create, rename or
// delete it. Memory files sit in a list sorted by name and are found by binary search; disk files
// sit in a table keyed by a hash of the name. The public operations take the section of the list
// concerned, then use FindFile, AddFile and ExtractFile, which take no lock themselves and rely on
// the caller holding it. UseCount drives the sharing rules: a file with users cannot be created
// anew, renamed or deleted. A disk file's entry goes with its last close, while a memory file
// stays until it is deleted, unless it is temporary.
std::string TrimBlanks(const std::string& S) { return std::string(KSDBTrimmedView(S)); }

// Position of the last path delimiter of S, or npos.
size_t LastDelimiter(std::string_view S) {
  // The index is tested before it is decremented, so the unsigned counter stops at 0 and an empty
  // string runs no pass.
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
  // One name is the beginning of the other, apart from case, and the shorter comes first: "ab"
  // before "ABC".
  if (A.size() == B.size()) return 0;
  return A.size() < B.size() ? -1 : 1;
}

// A hash of a disk file's name that names compared equal share
// (KSDBCompareFileNames): of the folder, the same in both, only its length
// and its last bytes, where the folders of one program differ; of the
// file's own name every byte, its letters in upper case.
uint64_t DiskNameHash(std::string_view Name) {
  // Trimmed as KSDBCompareFileNames trims, so blanks around a name do not move it to another hash.
  const std::string_view name = KSDBTrimmedView(Name);
  const size_t cut = LastDelimiter(name);
  const size_t start = cut == std::string_view::npos ? 0 : cut + 1;
  // The folder's length, its delimiter included, enters through the starting value, as the loop
  // below may skip the folder's first bytes.
  uint64_t hash = 1469598103934665603ull ^ start;
  auto mix = [&](unsigned char c) {
    hash ^= c;
    hash *= 1099511628211ull;
  };
  constexpr size_t kFolderTail = 12;
  // For "/srv/data/archive/x.dat" start is 18, so the folder bytes from index 6 on,
  // "ata/archive/", are mixed. Folders alike in length and tail merely share a hash, since
  // FindFile compares the full names afterwards.
  for (size_t i = start > kFolderTail ? start - kFolderTail : 0; i < start; ++i)
    mix(static_cast<unsigned char>(name[i]));
  for (size_t i = start; i < name.size(); ++i) {
    // The folding must agree with that of CompareNames. Names that compare equal but hash apart
    // would be missed by FindFile, and one file could be registered twice.
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 'a' && c <= 'z') {
      c = static_cast<unsigned char>(c - 32);
    } else if (c >= 0x80) {
      c = static_cast<unsigned char>(ks::UpCase(static_cast<char>(c)));
    }
    mix(c);
  }
  return hash;
}

}  // namespace

TKSDBFileRegistry& KSDBGetFileRegistry() { return KSDBGetEngineManager()->FileRegistry(); }

// As disk files "/a/T.dat" and "/a/t.DAT" compare equal, but "/A/t.dat" comes before "/a/t.dat";
// as memory files all four are one name. The memory list is sorted by this order, so changing it
// affects the binary search as well as equality.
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

// Destroys the file objects whatever their use counts. Views hold plain pointers to them, so they
// must be closed beforehand. The two sections are taken one after the other, never together.
void TKSDBFileRegistry::Clear() {
  {
    std::lock_guard<TKSDBReadWriteLock> hold(FPhysicalFileListSection);
    FPhysicalFiles.clear();
  }
  std::lock_guard<TKSDBReadWriteLock> hold(FMemoryFileListSection);
  FMemoryFileList.clear();
}

// The object is neither opened nor registered yet; the caller owns it until AddFile takes it.
std::unique_ptr<TKSDBFile> TKSDBFileRegistry::NewFileObject(bool IsMemory, const std::string& Name) {
  if (IsMemory) return std::make_unique<TKSDBMemoryFile>(FEngineManager, Name);
  return std::make_unique<TKSDBPhysicalFile>(FEngineManager, Name);
}

// On a miss IndexPos is where the name belongs, which AddFile uses to keep the list sorted.
// Looking for "d" among "a", "c", "e" tries "c", then "e", and ends with low = 2, just before "e".
bool TKSDBFileRegistry::FindMemoryFile(const std::string& Value, int32_t& IndexPos) {
  TFileList& list = FMemoryFileList;
  int32_t low = 0;
  int32_t high = static_cast<int32_t>(list.size()) - 1;
  while (low <= high) {
    const int32_t mid = low + (high - low) / 2;
    const int cmp = KSDBCompareFileNames(list[mid]->FileName(), Value, true);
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

// The registry keeps ownership of the object returned. Call with the list's section held, as
// another thread could otherwise remove the entry during the search.
TKSDBFile* TKSDBFileRegistry::FindFile(const std::string& Value, bool IsMemory) {
  if (IsMemory) {
    int32_t pos = 0;
    return FindMemoryFile(Value, pos) ? FMemoryFileList[pos].get() : nullptr;
  }
  auto [first, last] = FPhysicalFiles.equal_range(DiskNameHash(Value));
  for (auto it = first; it != last; ++it) {
    // Different names can share a hash, so the hash only narrows the search and this comparison
    // decides.
    if (KSDBCompareFileNames(it->second->FileName(), Value, false) == 0) return it->second.get();
  }
  return nullptr;
}

// Does not look for duplicates; callers search first under the same lock. The place is worked out
// from the name the object has now, so a name must not change while the object is registered.
void TKSDBFileRegistry::AddFile(bool IsMemory, std::unique_ptr<TKSDBFile> File) {
  if (IsMemory) {
    int32_t pos = 0;
    FindMemoryFile(File->FileName(), pos);
    FMemoryFileList.insert(FMemoryFileList.begin() + pos, std::move(File));
    return;
  }
  // Taken before the move, because File is empty once it has been handed over.
  const uint64_t hash = DiskNameHash(File->FileName());
  FPhysicalFiles.emplace(hash, std::move(File));
}

// Removes the entry without destroying the object and passes ownership to the caller. The result
// is null when the pointer is not registered.
std::unique_ptr<TKSDBFile> TKSDBFileRegistry::ExtractFile(bool IsMemory, const TKSDBFile* ExistingFile) {
  if (ExistingFile == nullptr) return nullptr;
  if (IsMemory) {
    int32_t pos = 0;
    TFileList& list = FMemoryFileList;
    // The name is only a shortcut. If it leads nowhere or to another object, the list is searched
    // for the pointer itself.
    if (!FindMemoryFile(ExistingFile->FileName(), pos) || list[pos].get() != ExistingFile) {
      pos = -1;
      for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == ExistingFile) pos = static_cast<int32_t>(i);
      }
      if (pos < 0) return nullptr;
    }
    std::unique_ptr<TKSDBFile> file = std::move(list[pos]);
    list.erase(list.begin() + pos);
    return file;
  }
  auto [first, last] = FPhysicalFiles.equal_range(DiskNameHash(ExistingFile->FileName()));
  for (auto it = first; it != last; ++it) {
    if (it->second.get() != ExistingFile) continue;
    // Moved out before the erase, which would otherwise destroy the file along with its entry.
    std::unique_ptr<TKSDBFile> file = std::move(it->second);
    FPhysicalFiles.erase(it);
    return file;
  }
  // Not found under its name's hash: looked for among all.
  for (auto it = FPhysicalFiles.begin(); it != FPhysicalFiles.end(); ++it) {
    if (it->second.get() != ExistingFile) continue;
    std::unique_ptr<TKSDBFile> file = std::move(it->second);
    FPhysicalFiles.erase(it);
    return file;
  }
  return nullptr;
}

// The extracted object dies with the temporary on this line, so ExistingFile must not be used
// after a true result.
bool TKSDBFileRegistry::RemoveFile(bool IsMemory, const TKSDBFile* ExistingFile) {
  return ExtractFile(IsMemory, ExistingFile) != nullptr;
}

bool TKSDBFileRegistry::Registered(bool IsMemory, const TKSDBFile* ExistingFile) {
  if (ExistingFile == nullptr) return false;
  // The usual case is settled by name; the scans below find an object that its name does not lead
  // to.
  if (FindFile(ExistingFile->FileName(), IsMemory) == ExistingFile) return true;
  if (IsMemory) {
    for (const auto& f : FMemoryFileList) {
      if (f.get() == ExistingFile) return true;
    }
    return false;
  }
  for (const auto& [hash, f] : FPhysicalFiles) {
    if (f.get() == ExistingFile) return true;
  }
  return false;
}

// A memory file exists as long as it is registered, even with no users. For a disk file the
// registry is not asked, only the file system, so a file deleted while still open here can be
// reported missing.
bool TKSDBFileRegistry::FileExists(const std::string& Value, bool IsMemory, bool /*IsHidden*/) {
  if (IsMemory) {
    std::shared_lock<TKSDBReadWriteLock> hold(FMemoryFileListSection);
    return FindFile(Value, true) != nullptr;
  }
  return KSDBFileExists(Value);
}

// Tries 0, 1, 2 and so on after the stem and returns the first name not in use; with 0 and 1 taken
// it ends in 2 plus Extension. The name is only looked up, not reserved, until the caller creates
// the file.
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
  if (TKSDBFile* file = FindFile(Value, IsMemory)) {
    // An entry without users may be created over; its object is reused, which keeps its place in
    // the list.
    if (file->UseCount() > 0) return -KSDB_OSEACCES;
    // A created file is exclusive: until its creator closes it, OpenFile refuses everyone else.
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
  // Only a file that was really created is registered. On failure the new object is dropped here
  // and NewFile stays null.
  if (handle <= 0) return handle;
  NewFile = file.get();
  AddFile(IsMemory, std::move(file));
  return handle;
}

int32_t TKSDBFileRegistry::OpenFile(const std::string& Value, bool IsMemory, TKSDBFile*& NewFile,
                                    bool& IsMarkedReadOnly, bool& IsReadOnly, bool IsExclusive, bool IsTemporary,
                                    bool IsHidden) {
  NewFile = nullptr;
  std::lock_guard<TKSDBReadWriteLock> hold(Section(IsMemory));
  if (TKSDBFile* file = FindFile(Value, IsMemory)) {
    if (file->UseCount() > 0) {
      // Exclusiveness works both ways: an exclusive user keeps others out, and an exclusive
      // request fails when there is a user already.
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
    // With no users left, the modes of earlier opens no longer bind, and this opener sets them
    // afresh. A memory file kept after its last close comes this way.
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
  // A memory file is nowhere but in the registry, so a missing entry means there is no file. A
  // disk file may exist without one and is tried below.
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
  AddFile(false, std::move(file));
  return handle;
}

// Gives back one use. Only the last close goes on to drop the entry or delete a temporary file,
// and 0 is returned whether or not others still use it.
int32_t TKSDBFileRegistry::CloseFile(TKSDBFile* ExistingFile, bool IsMemory, int32_t FileHandle) {
  std::lock_guard<TKSDBReadWriteLock> hold(Section(IsMemory));
  if (!Registered(IsMemory, ExistingFile) || ExistingFile->UseCount() == 0) return -KSDB_OSENOENT;
  ExistingFile->Close(FileHandle);
  if (ExistingFile->UseCount() > 0) return 0;
  if (IsMemory) {
    if (ExistingFile->Temporary()) {
      ExistingFile->Delete();
      RemoveFile(true, ExistingFile);
    }
    // The entry stays, because it is what holds the file: a later OpenFile finds it again with no
    // users.
    return 0;
  }
  // Deletion comes first, since RemoveFile destroys the object.
  if (ExistingFile->Temporary()) ExistingFile->Delete();
  RemoveFile(false, ExistingFile);
  return 0;
}

int32_t TKSDBFileRegistry::RenameFile(const std::string& Value, bool IsMemory, const std::string& NewName) {
  std::lock_guard<TKSDBReadWriteLock> hold(Section(IsMemory));
  // A target name that is registered is refused even when it has no users, so two entries never
  // share a name through a rename.
  if (FindFile(NewName, IsMemory) != nullptr) return -KSDB_OSEACCES;
  if (TKSDBFile* found = FindFile(Value, IsMemory)) {
    if (found->UseCount() > 0) return -KSDB_OSEACCES;
    // Taken out under its old name, entered again under the new one.
    std::unique_ptr<TKSDBFile> file = ExtractFile(IsMemory, found);
    const int32_t result = file->Rename(NewName);
    // Done for a failed rename too: the local pointer is the sole owner, and without this the file
    // object would be destroyed on return.
    AddFile(IsMemory, std::move(file));
    return result < 0 ? result : 0;
  }
  if (IsMemory) return -KSDB_OSENOENT;
  // A disk file that nobody has open needs no entry; a passing object does the work and is gone
  // afterwards.
  TKSDBPhysicalFile file(FEngineManager, Value);
  return file.Rename(NewName);
}

int32_t TKSDBFileRegistry::DeleteFile(const std::string& Value, bool IsMemory) {
  std::lock_guard<TKSDBReadWriteLock> hold(Section(IsMemory));
  if (TKSDBFile* file = FindFile(Value, IsMemory)) {
    if (file->UseCount() > 0) return -KSDB_OSEACCES;
    const int32_t result = file->Delete();
    // If the deletion fails, the entry is kept and the file can still be found.
    if (result < 0) return result;
    RemoveFile(IsMemory, file);
    return 0;
  }
  if (IsMemory) return -KSDB_OSENOENT;
  TKSDBPhysicalFile file(FEngineManager, Value);
  return file.Delete();
}

// Memory files have no folder on disk to bring up to date, so they succeed at once. Failure is a
// negated code, as CheckResult expects.
int32_t TKSDBFileRegistry::SyncFolder(const std::string& Folder, bool IsMemory) {
  if (IsMemory) return 0;
  return KSDBSyncFolder(Folder) ? 0 : -KSDB_WRITEERR;
}

// Replaces the contents of List. Disk names come from the file system, so they include files that
// nobody has open; memory names come from the registry, in its sorted order.
void TKSDBFileRegistry::GetFileNames(bool IsMemory, const std::string& DirMask, bool IncludePath,
                                     bool IncludeExtensions, std::vector<std::string>& List) {
  List.clear();
  if (!IsMemory) {
    KSDBFindFiles(List, DirMask, IncludeExtensions);
    return;
  }
  const std::string mask = TrimBlanks(DirMask);
  // The mask is split into folder and name parts in the same way as each file name below, so
  // wildcards are matched against the name alone.
  const size_t maskStart = NameStart(mask);
  const std::string maskFolder = mask.substr(0, maskStart);
  const std::string maskName = mask.substr(maskStart);
  std::shared_lock<TKSDBReadWriteLock> hold(FMemoryFileListSection);
  for (const auto& file : FMemoryFileList) {
    const std::string& full = file->FileName();
    const size_t start = NameStart(full);
    // Folders of memory files are compared without case, in keeping with the lookup, and without
    // their trailing delimiter. Files in folders below the mask's folder do not match.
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
