// Backup and restore of a database, and the backup file's reader.
#include "engine/storage/ksdben/backup.h"

#include <cstring>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdben/database_manager.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/file_access.h"
#include "engine/storage/ksdben/journal.h"
#include "engine/storage/ksdben/quietly.h"
#include "engine/storage/ksdben/table_manager.h"
#include "engine/storage/ksdblb/text_compare.h"
#include "platform/runtime/datetime.h"

namespace ksdb {

namespace {

// Names the new files of a table carry until the table is complete, and the
// old files while the new ones move into place.  Neither ends in a table
// extension, so neither is ever listed as a table.
constexpr const char* kRestoreSuffix = ".rst";
constexpr const char* kReplacedSuffix = ".old";
constexpr const char* kBackupTempSuffix = ".tmp";

// Far more sections than any database holds (4096 tables), and far fewer
// than a damaged count would make the reader walk through.
constexpr int32_t kMaxBackupTables = 65536;

std::string NowDateTimeText() { return ks::DateTimeToStr(ks::Now()); }

std::string ErrorText(const std::exception& e) { return e.what(); }

// The size test comes first because the subtraction is unsigned: a value shorter than the ending
// would wrap round to a huge start position and make substr throw.
bool EndsWithText(const std::string& value, const std::string& ending) {
  return value.size() >= ending.size() && KSDBCompareText(value.substr(value.size() - ending.size()), ending) == 0;
}

// Both slash kinds count as delimiters, so "data\orders.x" and "data/orders.x" both give
// "orders.x". A path without a delimiter comes back whole, and one that ends in a delimiter gives
// an empty name.
std::string FileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the trailing delimiter, so FolderPart and FileNamePart of a path joined together give the
// path again. A bare file name has an empty folder part.
std::string FolderPart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool SameDigest(const uint8_t* bytes, const TMD5Digest& digest) {
  // The digest's words are stored little-endian, so its memory can be compared directly with the
  // 16 bytes as they stand in the file.
  return std::memcmp(bytes, &digest, sizeof digest) == 0;
}

void RaiseRegistryResult(int32_t result, const std::string& name) {
  // A negative registry result is an engine error code with its sign turned: -9217 raises error
  // 9217. Zero and positive results pass.
  if (result < 0) KSDBRaiseError(static_cast<uint16_t>(-result), {.TableName = name});
}

bool FileExists(const std::string& name, bool inMemory) {
  return KSDBGetFileRegistry().FileExists(name, inMemory, false);
}

// A file that is not there counts as deleted; a deletion that the registry refuses raises.
void DeleteIfExists(const std::string& name, bool inMemory) {
  if (FileExists(name, inMemory)) RaiseRegistryResult(KSDBGetFileRegistry().DeleteFile(name, inMemory), name);
}

// Closes an engine file on every path out of a scope.
struct TCloseOnExit {
  TKSDBEngineFile& File;
  ~TCloseOnExit() {
    // The test lets the code in the scope close the file itself first, as Restore does after
    // flushing a restored file.
    if (File.IsOpen()) File.CloseFile();
  }
};

}  // namespace

bool KSDBIsPlainTableName(const std::string& Name) {
  if (Name.empty() || Name.size() > 60) return false;
  if (Name.find("..") != std::string::npos) return false;
  for (char c : Name) {
    // Where char is signed, a byte above 127 would be negative and fail the test for control
    // characters; as unsigned it passes, so names with accented letters are allowed.
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127 || c == '/' || c == '\\' || c == ':') return false;
  }
  const char first = Name.front();
  const char last = Name.back();
  return first != ' ' && first != '.' && last != ' ' && last != '.';
}

// --- TKSDBBackupReader ------------------------------------------------------------------

TKSDBBackupReader::TKSDBBackupReader(TKSDBEngineFile& File, std::string BackupName)
    : FFile(File), FBackupName(std::move(BackupName)) {}

void TKSDBBackupReader::Damaged() const { KSDBRaiseError(KSDB_READERR, {.TableName = FBackupName}); }

void TKSDBBackupReader::ReadBytes(void* Buffer, int32_t Count) {
  // A short read counts as damage, so callers never go on with a partly filled buffer.
  if (FFile.Read(Buffer, Count, true) != Count) Damaged();
}

// The length byte limits a text to 255 characters. A length of 0 gives an empty text without
// another read.
std::string TKSDBBackupReader::ReadText() {
  uint8_t length = 0;
  ReadBytes(&length, 1);
  std::string text(length, '\0');
  if (length > 0) ReadBytes(text.data(), length);
  return text;
}

void TKSDBBackupReader::ReadHead(TKSDBBackupHead& Head) {
  uint8_t signature[16];
  ReadBytes(signature, 16);
  // Two signatures are accepted, the one this engine is set to and the default one, so a backup
  // written under the default signature stays readable after the engine's own has been changed.
  if (!SameDigest(signature, Engine().SignatureDigest()) &&
      !SameDigest(signature, TKSDBEngineManager::DefaultSignatureDigest()))
    KSDBRaiseError(KSDB_BADSIGNATURE, {.TableName = FBackupName});
  uint8_t fixed[16];
  ReadBytes(fixed, 16);
  // The eight bytes before the date hold the version number, hence the offset of 8.
  Head.BackupDateTime = KSDBGetDouble(fixed + 8);
  Head.Description = ReadText();
  uint8_t countBytes[4];
  ReadBytes(countBytes, 4);
  const int32_t count = KSDBGetInt32(countBytes);
  // The count is checked before the loop trusts it: 65536 is still accepted, while 65537 or a
  // negative count raises.
  if (count < 0 || count > kMaxBackupTables) Damaged();
  Head.TableNames.clear();
  for (int32_t i = 0; i < count; ++i) Head.TableNames.push_back(ReadText());
}

// Must be called exactly at the start of a section, since nothing in the file marks one.
// BlobFieldCount tells the caller whether a third part follows the data and index parts.
void TKSDBBackupReader::ReadSectionStart(TKSDBBackupFilePart& Data, int32_t& BlobFieldCount) {
  Data.FileName = ReadText();
  uint8_t bytes[12];
  ReadBytes(bytes, 12);
  BlobFieldCount = KSDBGetInt32(bytes);
  int64_t size = 0;
  // The size starts at offset 4, after the 32-bit field count; memcpy reads it without asking for
  // an aligned address.
  std::memcpy(&size, bytes + 4, 8);
  Data.Size = size;
  if (BlobFieldCount < 0 || BlobFieldCount > KSDB_MAX_BLOB_FIELDS || Data.Size < 0) Damaged();
}

void TKSDBBackupReader::ReadPart(TKSDBBackupFilePart& Part) {
  // The name is handed over as it stands in the file. Restore compares it with the table's name
  // before it uses it for a path.
  Part.FileName = ReadText();
  uint8_t bytes[8];
  ReadBytes(bytes, 8);
  std::memcpy(&Part.Size, bytes, 8);
  if (Part.Size < 0) Damaged();
}

// Size is the byte count of the original file, as Backup wrote it, and not the length of its
// stream, which may be compressed. Moving the file position on by Size would therefore not
// reliably reach the next part.
void TKSDBBackupReader::SkipStream(int64_t Size) { FFile.SkipFrom(FFile, Size); }

void TKSDBBackupReader::CopyStream(TKSDBEngineFile& To, int64_t Size, const TKSDBCopyFileEvent& OnCopyFile,
                                   uint16_t ProgressPercent) {
  To.CopyFrom(FFile, Size, OnCopyFile, ProgressPercent);
}

// --- Progress and log -----------------------------------------------------------------

void TKSDBDatabaseManager::ReportProgress(const std::string& FileName, uint16_t Percent) {
  // Without a handler nothing is worked out. A remote manager passes the name on unchanged; a
  // local one turns a file name into the table name and a label, so a data file of "orders" is
  // shown as "orders (data)". A name with none of the three extensions is not reported.
  if (!OnSteppedProgress) return;
  if (IsRemote()) {
    OnSteppedProgress(FileName, Percent);
    return;
  }
  const std::string name = FileNamePart(FileName);
  const struct {
    const std::string& Extension;
    const char* Label;
  } kinds[] = {{Engine().DataExtension(), " (data)"},
               {Engine().IndexExtension(), " (indexes)"},
               {Engine().BlobExtension(), " (BLOBs)"}};
  for (const auto& kind : kinds) {
    // An empty extension would match any name, so it is passed over.
    if (!kind.Extension.empty() && EndsWithText(name, kind.Extension)) {
      OnSteppedProgress(name.substr(0, name.size() - kind.Extension.size()) + kind.Label, Percent);
      return;
    }
  }
}

void TKSDBDatabaseManager::ReportLog(const std::string& Text) {
  if (OnLog) OnLog(Text);
}

// --- Backup ---------------------------------------------------------------------------

bool TKSDBDatabaseManager::Backup(const std::string& BackupName, const std::string& BackupDescription,
                                  uint8_t Compression, const std::vector<std::string>& BackupTables,
                                  bool /*SendProgress*/, bool /*SendLog*/) {
  if (IsRemote()) {
    CheckTransaction();
    RaiseRemote();
  }
  // Stands before the try block: what it raises reaches the caller as an exception, whereas a
  // standard exception raised later is logged and turned into a result of false.
  CheckTransaction();
  ReportLog("Backup of database " + ProperDatabaseName() + " started at " + NowDateTimeText());
  // The file takes a temporary name until it is complete, so a failed backup
  // never replaces or leaves behind a backup file under the given name.
  const std::string tempName = BackupName + kBackupTempSuffix;
  TKSDBEngineFile file;
  file.SetFileName(tempName);
  // These two flags tell the handler what there is to undo. Each is set after its step has
  // succeeded, so a CreateFile that fails does not lead to deleting a file this call did not make.
  bool created = false;
  bool transLocked = false;
  try {
    if (Compression > 9) Compression = 9;
    FLockManager->TransLockDatabase();
    transLocked = true;
    file.SetExclusive(true);
    file.CreateFile();
    created = true;
    ReportLog("Backup file " + BackupName + " created");

    // The fixed head is 32 bytes: signature at 0, version at 16, date at 24. ReadHead takes it in
    // two halves of 16, so a change here has to be made there too.
    uint8_t head[32];
    std::memcpy(head, &Engine().SignatureDigest(), 16);
    const int64_t version = KSDB_BACKUP_VERSION;
    std::memcpy(head + 16, &version, 8);
    KSDBPutDouble(head + 24, ks::Now());
    file.Write(head, 32);
    file.WriteString(BackupDescription);
    uint8_t count[4];
    KSDBPutInt32(count, static_cast<int32_t>(BackupTables.size()));
    file.Write(count, 4);
    // The bare names are kept so that the list in the head and the sections below come from the
    // same values in the same order. Restore expects as many sections as the head has names, so no
    // table may be left out; a table that fails ends the whole backup.
    std::vector<std::string> names;
    for (const std::string& entry : BackupTables) {
      names.push_back(BareTableName(entry, Engine().DataExtension()));
      file.WriteString(names.back());
    }

    const TKSDBCopyFileEvent progress = [this](const std::string& name, uint16_t percent) {
      ReportProgress(name, percent);
    };
    for (const std::string& name : names) {
      ReportLog("Starting backup of table " + name);
      TKSDBTableManager* table = OpenTable(name, name, false, false, false, false, false, true);
      try {
        // Writes the size and then the stream. The file name has to be written before the call,
        // because in the data part the BLOB field count stands between name and size.
        auto writePart = [&](TKSDBEngineFile& part, const char* label) {
          const int64_t size = part.GetSize();
          uint8_t sizeBytes[8];
          std::memcpy(sizeBytes, &size, 8);
          file.Write(sizeBytes, 8);
          ReportLog("Backing up table " + name + " " + label + " " + std::to_string(size) + " bytes");
          part.CopyTo(file, Compression, progress, ProgressPercent());
        };
        file.WriteString(FileNamePart(table->DataFile().FileName()));
        uint8_t blobCount[4];
        KSDBPutInt32(blobCount, table->BlobFieldCount());
        file.Write(blobCount, 4);
        writePart(table->DataFile(), "(data)");
        file.WriteString(FileNamePart(table->IndexFile().FileName()));
        writePart(table->IndexFile(), "(index)");
        // A reader expects this third part when the field count written above is greater than 0.
        // HasBlobs has to agree with that count, or everything after this point would be read at
        // the wrong place.
        if (table->HasBlobs()) {
          file.WriteString(FileNamePart(table->BlobFile().FileName()));
          writePart(table->BlobFile(), "(BLOBs)");
        }
      } catch (...) {
        // The table is closed here as well as on the normal path, and the error that is rethrown
        // to the outer handler is the one that stopped the copying.
        QuietlyOnFailure([&] { CloseTable(table, true, false, false, false); });
        throw;
      }
      CloseTable(table, true, false, false, false);
      ReportLog("Backup of table " + name + " completed");
    }
    // Content is flushed and the file closed before the rename, so the final name is given to a
    // finished file.
    file.Flush();
    file.CloseFile();
    DeleteIfExists(BackupName, false);
    RaiseRegistryResult(KSDBGetFileRegistry().RenameFile(tempName, false, BackupName), BackupName);
    // A renamed file survives a power cut only once its folder's entry is
    // on disk.
    RaiseRegistryResult(KSDBGetFileRegistry().SyncFolder(FolderPart(BackupName), false), BackupName);
    FLockManager->TransUnlockDatabase();
    transLocked = false;
    ReportLog("Backup of database " + ProperDatabaseName() + " completed at " + NowDateTimeText());
    return true;
  } catch (const std::exception& e) {
    // The file is closed before it is deleted, and the lock is released last. Once the rename has
    // been done the temporary name no longer exists, so a late failure, for instance in
    // SyncFolder, returns false but leaves the finished backup in place.
    if (file.IsOpen()) file.CloseFile();
    if (created) QuietlyOnFailure([&] { DeleteIfExists(tempName, false); });
    if (transLocked) QuietlyOnFailure([&] { FLockManager->TransUnlockDatabase(); });
    ReportLog("Error during backup of database " + ProperDatabaseName() + " - " + ErrorText(e));
    return false;
  }
}

bool TKSDBDatabaseManager::BackupInfo(const std::string& BackupName, std::string& BackupDescription,
                                      double& BackupDateTime, std::vector<std::string>& BackupTables) {
  if (IsRemote()) RaiseRemote();
  BackupTables.clear();
  try {
    TKSDBEngineFile file;
    file.SetFileName(BackupName);
    file.SetExclusive(true);
    file.OpenFile();
    TCloseOnExit close{file};
    TKSDBBackupReader reader(file, BackupName);
    TKSDBBackupHead head;
    reader.ReadHead(head);
    // The results are assigned after the whole head has been read. On a failure the description
    // and date keep the values the caller passed in, while the table list is empty.
    BackupDescription = head.Description;
    BackupDateTime = head.BackupDateTime;
    BackupTables = head.TableNames;
    return true;
  } catch (const std::exception&) {
    BackupTables.clear();
    return false;
  }
}

// --- Restore --------------------------------------------------------------------------

namespace {

// One table file of a restore: written under its restore name, then moved
// into place together with the table's other files.
struct TRestoredFile {
  std::string FinalName;
  // Empty for an old file that has no successor.
  std::string NewName;
  std::string OldName;
  // The two flags are set after the rename they stand for, so a rollback reverses the renames that
  // took place and no others.
  bool MovedAside = false;
  bool MovedIn = false;
};

// Puts the complete new files of one table in place of the old ones.  Either
// every new file ends under its table name and the old files are gone, or
// the old files are back where they were and the new ones are deleted.
void MoveTableIntoPlace(std::vector<TRestoredFile>& files, const std::vector<std::string>& extraOld,
                        bool inMemory) {
  auto& registry = KSDBGetFileRegistry();
  std::vector<TRestoredFile> strays;
  // An extra old file has no new counterpart: it steps aside with the others and is then deleted,
  // or comes back on a failure.
  for (const std::string& name : extraOld) strays.push_back({name, std::string(), name + kReplacedSuffix});
  // Holds pointers into files and strays, so neither vector may grow from here on.
  std::vector<TRestoredFile*> all;
  for (auto& f : files) all.push_back(&f);
  for (auto& f : strays) all.push_back(&f);
  try {
    // The old files step aside first; one that another process holds open
    // refuses, and then nothing of the table has changed yet.
    for (TRestoredFile* f : all) {
      // With no old file, MovedAside stays false and the rollback has nothing to bring back under
      // this name.
      if (!FileExists(f->FinalName, inMemory)) continue;
      // An .old file left by an earlier restore would occupy the name needed for the rename.
      DeleteIfExists(f->OldName, inMemory);
      RaiseRegistryResult(registry.RenameFile(f->FinalName, inMemory, f->OldName), f->FinalName);
      f->MovedAside = true;
    }
    // Starts once all old files are aside, so the final names are free.
    for (auto& f : files) {
      RaiseRegistryResult(registry.RenameFile(f.NewName, inMemory, f.FinalName), f.FinalName);
      f.MovedIn = true;
    }
  } catch (...) {
    // The new files have to leave the final names before the old ones can return to them. They get
    // their restore names back, which are still in the caller's pending list, so Restore's handler
    // deletes them. Each rename is guarded separately, so one that fails does not keep the others
    // from being tried.
    for (auto& f : files)
      if (f.MovedIn)
        QuietlyOnFailure([&] { RaiseRegistryResult(registry.RenameFile(f.FinalName, inMemory, f.NewName), ""); });
    for (TRestoredFile* f : all)
      if (f->MovedAside)
        QuietlyOnFailure([&] { RaiseRegistryResult(registry.RenameFile(f->OldName, inMemory, f->FinalName), ""); });
    throw;
  }
  // The new table is already in place, so an old file that cannot be deleted does not fail the
  // restore.
  for (TRestoredFile* f : all)
    if (f->MovedAside) QuietlyOnFailure([&] { DeleteIfExists(f->OldName, inMemory); });
}

}  // namespace

// Walks through the backup's sections in file order and restores those whose table is in
// BackupTables; an empty list restores nothing. Each table is written completely under restore
// names and then moved in as a unit. The unit is the table and not the backup: if the third table
// fails, the first two stay restored although the result is false.
bool TKSDBDatabaseManager::Restore(const std::string& BackupName, const std::vector<std::string>& BackupTables,
                                   bool /*SendProgress*/, bool /*SendLog*/) {
  if (IsRemote()) {
    CheckTransaction();
    RaiseRemote();
  }
  CheckTransaction();
  ReportLog("Restore of database " + ProperDatabaseName() + " started at " + NowDateTimeText());
  const bool inMemory = InMemory();
  bool transLocked = false;
  bool writeLocked = false;
  TKSDBEngineFile file;
  std::vector<std::string> pending;  // restore files written but not yet in place
  try {
    FLockManager->TransLockDatabase();
    transLocked = true;
    file.SetFileName(BackupName);
    file.SetExclusive(true);
    file.OpenFile();
    ReportLog("Backup file " + BackupName + " read");
    // Taken after the backup file has been opened, so a missing or locked backup fails before the
    // write lock is requested.
    FLockManager->TransWriteLockDatabase();
    writeLocked = true;

    TKSDBBackupReader reader(file, BackupName);
    TKSDBBackupHead head;
    reader.ReadHead(head);
    std::vector<std::string> wanted;
    // Reduced to bare names in the same way as the section names below, so that the two can be
    // compared.
    for (const std::string& entry : BackupTables) wanted.push_back(BareTableName(entry, Engine().DataExtension()));

    // The head's list supplies just the number of sections; which table a section holds is decided
    // by the data file name in the section itself.
    const int32_t sections = static_cast<int32_t>(head.TableNames.size());
    for (int32_t s = 0; s < sections; ++s) {
      TKSDBBackupFilePart data;
      int32_t blobFieldCount = 0;
      reader.ReadSectionStart(data, blobFieldCount);
      const std::string name = BareTableName(data.FileName, Engine().DataExtension());
      bool requested = false;
      for (const std::string& w : wanted)
        if (KSDBCompareText(w, name) == 0) {
          requested = true;
          break;
        }
      if (!requested) {
        // Sections carry no total length, so an unwanted one has to be passed part by part to
        // reach the next.
        reader.SkipStream(data.Size);
        TKSDBBackupFilePart part;
        reader.ReadPart(part);
        reader.SkipStream(part.Size);
        // The count is of fields and not of files: a table with three BLOB fields still has a
        // single BLOB part.
        if (blobFieldCount > 0) {
          reader.ReadPart(part);
          reader.SkipStream(part.Size);
        }
        continue;
      }

      // Nothing from the file names a file before it is known to be one of
      // this table's own files in this folder.
      auto checkName = [&](const std::string& fileName, const std::string& extension) {
        // For a table "orders", an index part must be named "orders" plus the index extension. A
        // part named after another table fails the comparison, and one with a folder in front
        // differs from its own FileNamePart.
        if (!KSDBIsPlainTableName(name) || fileName != FileNamePart(fileName) ||
            KSDBCompareText(fileName, name + extension) != 0)
          KSDBRaiseError(KSDB_READERR, {.DatabaseName = ProperDatabaseName(), .TableName = BackupName});
      };
      ReportLog("Starting restore of table " + name);
      // A commit of the old table cut short must not be rolled back over the
      // restored files later.
      if (!inMemory) FJournal->ResolveFor(name);
      std::vector<TRestoredFile> files;
      // The restored files are shared as the folder's tables are.
      const TKSDBFileAccess access = inMemory ? TKSDBFileAccess{} : KSDBNewTableFileAccess(Directory());
      auto restorePart = [&](const TKSDBBackupFilePart& part, const std::string& extension, const char* label) {
        // Comes before any path is built from the name.
        checkName(part.FileName, extension);
        TRestoredFile restored;
        restored.FinalName = Directory() + part.FileName;
        restored.NewName = restored.FinalName + kRestoreSuffix;
        restored.OldName = restored.FinalName + kReplacedSuffix;
        TKSDBEngineFile out;
        out.SetFileName(restored.NewName);
        out.SetInMemory(inMemory);
        out.SetExclusive(true);
        out.CreateFile();
        if (!inMemory) KSDBFileSetAccess(restored.NewName, access);
        // From here on the handler deletes this file if a later step fails.
        pending.push_back(restored.NewName);
        // If copying raises, the file is closed while the scope unwinds, which is before the
        // handler tries to delete it.
        TCloseOnExit close{out};
        ReportLog("Restoring table " + name + " " + label + " " + std::to_string(part.Size) + " bytes");
        // Progress is reported under the final name, because a name ending in .rst matches no
        // extension in ReportProgress and would be dropped.
        const std::string finalName = restored.FinalName;
        reader.CopyStream(
            out, part.Size, [this, finalName](const std::string&, uint16_t percent) { ReportProgress(finalName, percent); },
            ProgressPercent());
        if (!inMemory) out.Flush();
        // Closed before MoveTableIntoPlace renames it; only a completely written file joins the
        // list for that move.
        out.CloseFile();
        files.push_back(restored);
      };
      // The parts are restored in the order in which they stand in the file: data, indexes, BLOBs.
      restorePart(data, Engine().DataExtension(), "(data)");
      TKSDBBackupFilePart part;
      reader.ReadPart(part);
      restorePart(part, Engine().IndexExtension(), "(indexes)");
      std::vector<std::string> extraOld;
      if (blobFieldCount > 0) {
        reader.ReadPart(part);
        restorePart(part, Engine().BlobExtension(), "(BLOBs)");
      } else {
        // A BLOB file left from the old table would not belong to the new one.
        extraOld.push_back(Directory() + name + Engine().BlobExtension());
      }
      // Reached when all parts of the table have been written, so damage in a later part is found
      // while the old table is still untouched.
      MoveTableIntoPlace(files, extraOld, inMemory);
      // The restore names have been renamed away, so the handler has nothing left to delete for
      // this table.
      pending.clear();
      SyncFolder(name);
      ReportLog("Restore of table " + name + " completed");
    }
    FLockManager->TransWriteUnlockDatabase();
    writeLocked = false;
    file.CloseFile();
    FLockManager->TransUnlockDatabase();
    transLocked = false;
    ReportLog("Restore of database " + ProperDatabaseName() + " completed at " + NowDateTimeText());
    return true;
  } catch (const std::exception& e) {
    // Unfinished files are deleted while the locks are still held; the locks are then released in
    // the reverse of the order in which they were taken.
    for (const std::string& name : pending) QuietlyOnFailure([&] { DeleteIfExists(name, inMemory); });
    if (writeLocked) QuietlyOnFailure([&] { FLockManager->TransWriteUnlockDatabase(); });
    if (file.IsOpen()) file.CloseFile();
    if (transLocked) QuietlyOnFailure([&] { FLockManager->TransUnlockDatabase(); });
    ReportLog("Error during restore of database " + ProperDatabaseName() + " - " + ErrorText(e));
    return false;
  }
}

}  // namespace ksdb
