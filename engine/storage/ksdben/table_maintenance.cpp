// Table maintenance below the cursor: headers of closed tables, replacing a
// table by a new one, copy definitions and copy targets.
#include "engine/storage/ksdben/table_maintenance.h"

#include <cstring>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdbcr/blowfish.h"
#include "engine/storage/ksdben/database_manager.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/files.h"
#include "engine/storage/ksdben/tablefile_support.h"
#include "engine/storage/ksdblb/os.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

// Offsets of the older data header.
constexpr int kOlderUpdateStamp = 0;
constexpr int kOlderBlobBlockSize = 4;
// The version is at this place in the current header too.
constexpr int kOlderVersion = 8;
// The numbers lie packed at odd offsets, so they are read and written byte-wise through the
// KSDBGet and KSDBPut helpers, not through a struct.
constexpr int kOlderNextFree = 9;
constexpr int kOlderNextEnding = 13;
constexpr int kOlderLastRecordID = 17;
constexpr int kOlderRecordLength = 21;
constexpr int kOlderFieldCount = 23;
constexpr int kOlderBlobFieldCount = 25;
constexpr int kOlderLastUpdated = 27;
constexpr int kOlderDescription = 35;
constexpr int kOlderEncrypted = 86;
constexpr int kOlderPassword = 87;
constexpr int kOlderLanguage = 103;
constexpr int kOlderSort = 105;
constexpr int kOlderUserMajor = 107;
constexpr int kOlderUserMinor = 109;
// Byte 111, just before this, belongs to no field here; Encode leaves it 0.
constexpr int kOlderLastBlobSignature = 112;

// From this version on the layout is unknown, so KSDBReadTableHeader refuses the file before
// decoding anything.
constexpr uint8_t kFirstUnknownVersion = KSDB_TABLE_VERSION + 1;

// Covers the whole fixed-size field, length byte and unused tail included, because the length
// itself cannot be read until the field is unscrambled. Decode and Encode make the same call for
// both directions.
void ScrambleText(uint8_t* field, int maxLength) {
  KSDBScrambleBuffer(field, static_cast<size_t>(maxLength) + 1, KSDB_LEGACY_HEADER_SCRAMBLE_A,
                     KSDB_LEGACY_HEADER_SCRAMBLE_B);
}

// The engine file of a table's data file, whose errors name the table.
class TTableHeaderFile : public TKSDBEngineFile {
 public:
  explicit TTableHeaderFile(std::string properTableName) : FProperTableName(std::move(properTableName)) {}
  std::string GetProperFileName() const override { return FProperTableName; }

 private:
  std::string FProperTableName;
};

// Holds extensions, not file names: MoveBack and RemoveFiles append them to a base path, so the
// same code serves a table's normal files and its backups.
struct TTableFileSet {
  std::string Data, Index, Blob;
};

TTableFileSet NormalExtensions() {
  return {Engine().DataExtension(), Engine().IndexExtension(), Engine().BlobExtension()};
}

TTableFileSet BackupExtensions() {
  return {Engine().DataBackupExtension(), Engine().IndexBackupExtension(), Engine().BlobBackupExtension()};
}

// Moves each file of From that exists to To, unless a file of To's name is
// there already (a step that never happened, or was undone).  Never raises:
// it undoes a failed step that already raises.
void MoveBack(TKSDBDatabaseManager& db, const std::string& fromName, const TTableFileSet& fromExt,
              const std::string& toName, const TTableFileSet& toExt) {
  auto& registry = KSDBGetFileRegistry();
  const bool memory = db.InMemory();
  const std::pair<std::string, std::string> moves[] = {{fromExt.Data, toExt.Data},
                                                       {fromExt.Index, toExt.Index},
                                                       {fromExt.Blob, toExt.Blob}};
  for (const auto& [from, to] : moves) {
    const std::string source = db.Directory() + fromName + from;
    const std::string target = db.Directory() + toName + to;
    // Tested for each file on its own, since a rename may have stopped after the data file. A file
    // that never moved still has its normal name, and the target test keeps an older backup from
    // replacing it.
    if (registry.FileExists(source, memory, false) && !registry.FileExists(target, memory, false))
      registry.RenameFile(source, memory, target);
  }
}

}  // namespace

// --- The older data header -------------------------------------------------------

void TKSDBOlderDataHeader::Decode(const uint8_t* b) {
  // The caller must supply at least kSize bytes; KSDBReadTableHeader checks the length it read
  // first.
  UpdateStamp = KSDBGetInt32(b + kOlderUpdateStamp);
  BlobBlockSize = KSDBGetInt32(b + kOlderBlobBlockSize);
  VersionNum = b[kOlderVersion];
  NextFreeRecord = KSDBGetInt32(b + kOlderNextFree);
  NextEndingRecord = KSDBGetInt32(b + kOlderNextEnding);
  LastRecordID = KSDBGetInt32(b + kOlderLastRecordID);
  RecordLength = KSDBGetUInt16(b + kOlderRecordLength);
  FieldCount = KSDBGetUInt16(b + kOlderFieldCount);
  BlobFieldCount = KSDBGetUInt16(b + kOlderBlobFieldCount);
  LastUpdated = KSDBGetDouble(b + kOlderLastUpdated);
  // The flag lies between the two scrambled fields but is itself stored plain, so it can be read
  // before them.
  Encrypted = b[kOlderEncrypted] != 0;
  // Unscrambling works in place, so it is done on copies and the caller's buffer stays as read.
  uint8_t description[kDescriptionLength + 1];
  uint8_t password[kPasswordLength + 1];
  std::memcpy(description, b + kOlderDescription, sizeof description);
  std::memcpy(password, b + kOlderPassword, sizeof password);
  if (Encrypted) {
    ScrambleText(description, kDescriptionLength);
    ScrambleText(password, kPasswordLength);
  }
  Description = KSDBGetShortString(description, kDescriptionLength);
  Password = KSDBGetShortString(password, kPasswordLength);
  LanguageID = KSDBGetUInt16(b + kOlderLanguage);
  SortID = KSDBGetUInt16(b + kOlderSort);
  UserMajorVersion = KSDBGetUInt16(b + kOlderUserMajor);
  UserMinorVersion = KSDBGetUInt16(b + kOlderUserMinor);
  LastBlobSignature = KSDBGetInt32(b + kOlderLastBlobSignature);
}

void TKSDBOlderDataHeader::Encode(uint8_t* b) const {
  // Clears the bytes no field covers, so that equal headers encode to equal bytes.
  std::memset(b, 0, kSize);
  KSDBPutInt32(b + kOlderUpdateStamp, UpdateStamp);
  KSDBPutInt32(b + kOlderBlobBlockSize, BlobBlockSize);
  b[kOlderVersion] = VersionNum;
  KSDBPutInt32(b + kOlderNextFree, NextFreeRecord);
  KSDBPutInt32(b + kOlderNextEnding, NextEndingRecord);
  KSDBPutInt32(b + kOlderLastRecordID, LastRecordID);
  KSDBPutUInt16(b + kOlderRecordLength, RecordLength);
  KSDBPutUInt16(b + kOlderFieldCount, FieldCount);
  KSDBPutUInt16(b + kOlderBlobFieldCount, BlobFieldCount);
  KSDBPutDouble(b + kOlderLastUpdated, LastUpdated);
  KSDBPutShortString(b + kOlderDescription, Description, kDescriptionLength);
  b[kOlderEncrypted] = Encrypted ? 1 : 0;
  KSDBPutShortString(b + kOlderPassword, Password, kPasswordLength);
  // Only after both strings are written, because the scrambling covers their length bytes and
  // padding too.
  if (Encrypted) {
    ScrambleText(b + kOlderDescription, kDescriptionLength);
    ScrambleText(b + kOlderPassword, kPasswordLength);
  }
  KSDBPutUInt16(b + kOlderLanguage, LanguageID);
  KSDBPutUInt16(b + kOlderSort, SortID);
  KSDBPutUInt16(b + kOlderUserMajor, UserMajorVersion);
  KSDBPutUInt16(b + kOlderUserMinor, UserMinorVersion);
  KSDBPutInt32(b + kOlderLastBlobSignature, LastBlobSignature);
}

// Fills a current header from the older one. VersionNum stays the older version, so the result
// still tells which format the file has. The password is not carried over; KSDBReadTableHeader
// hands it out separately.
TKSDBDataHeader TKSDBOlderDataHeader::ToCurrent() const {
  TKSDBDataHeader h;
  h.UpdateStamp = UpdateStamp;
  h.VersionNum = VersionNum;
  h.FileSignature = KSDBEngineSignatureBytes();
  h.NextFreeRecord = NextFreeRecord;
  h.NextEndingRecord = NextEndingRecord;
  h.LastRecordID = LastRecordID;
  // The older header has no counter of its own for this, so numbering goes on from the last record
  // ID.
  h.LastAutoIncID = LastRecordID;
  // The older header holds no record count; 0 here does not mean that the table is empty.
  h.RecordCount = 0;
  h.RecordLength = RecordLength;
  h.FieldCount = FieldCount;
  h.BlobFieldCount = BlobFieldCount;
  h.BlobBlockSize = BlobBlockSize;
  h.LastBlobSignature = LastBlobSignature;
  h.IndexPageSize = 4096;
  // The two formats count the time from different origins, a constant apart.
  h.LastUpdated = LastUpdated - KSDB_LASTUPDATED_OFFSET;
  h.Description = Description;
  h.Encrypted = Encrypted;
  h.LocaleID = static_cast<int32_t>(KSDBMakeLCID(LanguageID, SortID));
  h.UserMajorVersion = UserMajorVersion;
  h.UserMinorVersion = UserMinorVersion;
  return h;
}

// --- Headers of closed tables ----------------------------------------------------------

std::string KSDBFindTablePassword(TKSDBSessionManager& session, const TKSDBDigestBytes& digest,
                                  const std::string& databaseName, const std::string& tableName) {
  // A successful ask only leads to another search, as the password entered may not be this
  // table's. The loop ends with a match or, once the session gives up asking, with the error.
  for (;;) {
    if (TKSDBPassword* password = session.FindPasswordByDigest(digest.data())) return password->Password();
    if (!session.AskForPassword())
      KSDBRaiseError(KSDB_NOTSUFFTABLERIGHTS, {.DatabaseName = databaseName, .TableName = tableName});
  }
}

// Reads the header of either format straight from the data file, without opening the table. The
// header comes back in current form, and the password is empty unless the table is encrypted.
void KSDBReadTableHeader(TKSDBDatabaseManager& db, const std::string& tableName, const std::string& properTableName,
                         TKSDBDataHeader& header, std::string& password) {
  if (db.IsRemote()) KSDBRaiseRemoteNotAvailable(db.SessionManager()->GetRemoteLocation());
  const std::string databaseName = db.ProperDatabaseName();
  auto raise = [&](uint16_t code) {
    KSDBRaiseError(code, {.DatabaseName = databaseName, .TableName = properTableName});
  };
  uint8_t bytes[KSDB_DATA_HEADER_SIZE] = {};
  {
    // The block ends the lock, then the file object, before any password is asked for, so a prompt
    // that waits for the user does not hold up others at the table.
    TTableHeaderFile file(properTableName);
    file.SetFileName(db.Directory() + tableName + Engine().DataExtension());
    file.SetInMemory(db.InMemory());
    file.SetReadOnly(false);
    file.SetExclusive(false);
    file.OpenFile();
    TKSDBFileLockGuard guard(file);
    file.Seek(0, KSDB_SEEK_FROM_START);
    // An older table's file may be shorter than the current header.
    const int32_t got = file.Read(bytes, KSDB_DATA_HEADER_SIZE, true);
    // The version byte may be looked at only once the older size is known to be there. A current
    // table needs its full header; an older one passes with fewer bytes. A short file of an
    // unknown version passes too and is refused by its version below.
    if (got < TKSDBOlderDataHeader::kSize ||
        (got < KSDB_DATA_HEADER_SIZE && bytes[kOlderVersion] == KSDB_TABLE_VERSION))
      raise(KSDB_READERR);
  }
  password.clear();
  const uint8_t version = bytes[kOlderVersion];
  if (version >= kFirstUnknownVersion) raise(KSDB_BADSIGNATURE);
  if (version == KSDB_TABLE_VERSION) {
    header.Decode(bytes);
    // Checked for the current format only; the older header stores no signature, and ToCurrent
    // fills in the engine's own.
    if (!KSDBAcceptedSignature(header.FileSignature)) raise(KSDB_BADSIGNATURE);
    if (header.Encrypted)
      password = KSDBFindTablePassword(*db.SessionManager(), header.Digest, databaseName, properTableName);
    return;
  }
  TKSDBOlderDataHeader older;
  older.Decode(bytes);
  header = older.ToCurrent();
  if (!older.Encrypted) return;
  TKSDBSessionManager& session = *db.SessionManager();
  // The older header holds the password itself, not a digest, so the session is asked for that
  // very text. As above, each new password entered is followed by another check.
  while (!session.CheckForPassword(older.Password)) {
    if (!session.AskForPassword()) raise(KSDB_NOTSUFFTABLERIGHTS);
  }
  password = older.Password;
}

// --- Replacing a table ------------------------------------------------------------------

void KSDBReplaceTable(TKSDBDatabaseManager& db, const std::string& tableName, const std::string& newTableName) {
  // Replaces a table in two renames: the present files step aside under their backup extensions,
  // then the new files take the name. If either fails, the files are moved back and the first
  // error goes on to the caller. On success the backups stay on disk until KSDBRemoveTableBackups
  // deletes them.
  const std::string name = TKSDBDatabaseManager::BareTableName(tableName, Engine().DataExtension());
  const std::string newName = TKSDBDatabaseManager::BareTableName(newTableName, Engine().DataExtension());
  try {
    db.RenameTable(name, &db, name, true);
  } catch (...) {
    // The failed rename may have moved some of the files already; those go back, the others are
    // left alone.
    MoveBack(db, name, BackupExtensions(), name, NormalExtensions());
    throw;
  }
  try {
    db.RenameTable(newName, &db, name, false);
  } catch (...) {
    // The new files have to leave first. MoveBack skips a target that exists, so in the other
    // order the old table's files would stay under their backup extensions.
    MoveBack(db, name, NormalExtensions(), newName, NormalExtensions());
    MoveBack(db, name, BackupExtensions(), name, NormalExtensions());
    throw;
  }
}

namespace {

void RemoveFiles(TKSDBDatabaseManager& db, const std::string& tableName, const TTableFileSet& extensions) {
  auto& registry = KSDBGetFileRegistry();
  const std::string base =
      db.Directory() + TKSDBDatabaseManager::BareTableName(tableName, Engine().DataExtension());
  for (const std::string& extension : {extensions.Data, extensions.Index, extensions.Blob}) {
    // A table need not have all three files, so a missing one is passed over.
    if (registry.FileExists(base + extension, db.InMemory(), false))
      registry.DeleteFile(base + extension, db.InMemory());
  }
}

}  // namespace

void KSDBRemoveTableFiles(TKSDBDatabaseManager& db, const std::string& tableName) {
  RemoveFiles(db, tableName, NormalExtensions());
}

// Ends the chance to bring back the table that KSDBReplaceTable set aside, so call it only once
// the new one is known to be good.
void KSDBRemoveTableBackups(TKSDBDatabaseManager& db, const std::string& tableName) {
  RemoveFiles(db, tableName, BackupExtensions());
}

// --- Copies -----------------------------------------------------------------------------

TKSDBTableDefinition KSDBCopyDefinition(const std::vector<TKSDBFieldDefinition>& fields, int32_t numberOfIndexes,
                                        const std::array<TKSDBIndexDefinition, KSDB_INDEX_SLOTS>& indexes,
                                        bool copyIndexes, std::vector<std::string>* leftOut) {
  // Builds the definition in three steps: visible fields, then the indexes whose key fields all
  // came along, then renumbering. Until the last step, fields and keys both keep the source's
  // numbers, which the lookups below rely on.
  TKSDBTableDefinition d;
  for (const TKSDBFieldDefinition& f : fields) {
    if (f.Hidden) continue;
    TKSDBFieldDefinition copy = f;
    // The copy stores the values an expression field only computed. KSDBCheckTableDefinition would
    // refuse the field if the flag stayed set.
    copy.ExpressionField = false;
    copy.ExpressionTokens = nullptr;
    d.FieldDefinitions.push_back(copy);
  }
  if (copyIndexes) {
    auto copied = [&](uint16_t number) {
      if (KSDBIsPseudoField(number)) return true;
      for (const TKSDBFieldDefinition& f : d.FieldDefinitions)
        if (f.FieldNum == number) return true;
      return false;
    };
    auto keyFieldsCopied = [&](const TKSDBIndexDefinition& index) {
      // An index without key fields counts as copied, which lets an unused full-text slot through
      // without being reported.
      for (int32_t k = 0; k < KSDB_MAX_KEY_FIELDS && index.KeyFields[k] != 0; ++k)
        if (!copied(index.KeyFields[k])) return false;
      return true;
    };
    auto leave = [&](const std::string& name) {
      if (leftOut != nullptr) leftOut->push_back(name);
    };
    int32_t slot = 0;
    // Copied indexes close up over those left out: with the primary and secondary indexes 1 to 3,
    // of which 2 uses a hidden field, index 3 moves to slot 2 and NumberOfIndexes becomes 2.
    for (int32_t source = 0; source <= numberOfIndexes && source <= KSDB_MAX_SECONDARY_INDEXES; ++source) {
      if (!keyFieldsCopied(indexes[source])) {
        leave(source == 0 ? std::string("Primary") : indexes[source].IndexName);
        continue;
      }
      d.IndexDefinitions[slot++] = indexes[source];
    }
    d.NumberOfIndexes = slot > 0 ? slot - 1 : 0;
    TKSDBIndexDefinition text = indexes[KSDB_TEXT_INDEX_POS];
    // The full-text index keeps its fixed slot. One missing field empties its whole key, so the
    // copy never indexes just part of the text.
    if (!keyFieldsCopied(text)) {
      text.KeyFields.fill(0);
      leave(KSDB_TEXT_INDEX_NAME);
    }
    d.IndexDefinitions[KSDB_TEXT_INDEX_POS] = text;
  }
  // Closes the gaps that hidden fields leave: of fields 1, 2 and 3 with 2 hidden, field 3 becomes
  // 2, and a key {3} becomes {2}. It runs without copied indexes too, for the fields' sake.
  KSDBNumberFieldsByPosition(d.FieldDefinitions, d.NumberOfIndexes, d.IndexDefinitions);
  return d;
}

TKSDBDatabaseManager* KSDBOpenCopyDatabase(TKSDBDatabaseManager& current, const std::string& newDatabaseName) {
  std::string name = newDatabaseName;
  while (!name.empty() && (name.back() == '\\' || name.back() == '/')) name.pop_back();
  // A name that is empty, blank or made of separators alone means the current database, and
  // nothing is opened.
  if (ks::Trim(name).empty()) return &current;
  // Leading separators are dropped for the comparison with "Memory" only; any other name is opened
  // with them, as they are part of its path.
  std::string bare = ks::Trim(name);
  while (!bare.empty() && (bare.front() == '\\' || bare.front() == '/')) bare.erase(0, 1);
  TKSDBSessionManager& session = *current.SessionManager();
  TKSDBSessionDatabase* opened = nullptr;
  if (ks::SameText(bare, "Memory")) {
    std::string path;
    // The session gets the chance to supply the path for the in-memory database; any other name
    // serves as its own path.
    session.DoGetPath("Memory", path);
    opened = session.OpenDatabase("Memory", path);
  } else {
    opened = session.OpenDatabase(name, name);
  }
  TKSDBDatabaseManager* target = KSDBDatabaseManagerOf(opened);
  // The database just opened has no manager to copy into, so it is closed again before the error;
  // otherwise the session would keep it open with no one to close it.
  if (target == nullptr) {
    session.CloseDatabase(opened);
    KSDBRaiseError(KSDB_OSENOENT, {.DatabaseName = name});
  }
  return target;
}

}  // namespace ksdb
