// Table maintenance below the cursor: the header of a table that is not
// open, putting a new table in place of an existing one, the definitions of
// a copy, and the database a copy goes to.
//
// The cursor's table operations (create, delete, rename, copy, empty) are
// built from these; they need no open cursor and touch only files and the
// database manager's list of tables.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdben/table_create.h"

namespace ksdb {

class TKSDBDatabaseManager;
class TKSDBSessionManager;

// The 127-byte data header of the table formats 0 to 5.  Encrypted tables
// keep the password and the description scrambled, each field as a run of
// its own from its length byte on.
struct TKSDBOlderDataHeader {
  int32_t UpdateStamp = 0;
  int32_t BlobBlockSize = 0;
  uint8_t VersionNum = 0;
  int32_t NextFreeRecord = 0;
  int32_t NextEndingRecord = 0;
  int32_t LastRecordID = 0;
  uint16_t RecordLength = 0;
  uint16_t FieldCount = 0;
  uint16_t BlobFieldCount = 0;
  double LastUpdated = 0;  // date and time, days since 1899-12-30
  std::string Description;  // up to 50 characters
  bool Encrypted = false;
  std::string Password;  // up to 15 characters
  uint16_t LanguageID = 0;
  uint16_t SortID = 0;
  uint16_t UserMajorVersion = 0;
  uint16_t UserMinorVersion = 0;
  int32_t LastBlobSignature = 0;

  static constexpr int32_t kSize = 127;
  static constexpr int kDescriptionLength = 50;
  static constexpr int kPasswordLength = 15;

  // Reads kSize bytes; the texts of an encrypted header come out plain.
  void Decode(const uint8_t* Bytes);
  // Writes kSize bytes, scrambling the texts when Encrypted.
  void Encode(uint8_t* Bytes) const;
  // The current header's form (record count 0, index pages of 4096 bytes,
  // the engine's signature, no digest).
  TKSDBDataHeader ToCurrent() const;
};

// The data header of a table that is not open, read from its data file
// (shared, under the file's lock, always closed again), and the password that
// opens it (empty when it is not encrypted).  Formats 0 to 5 are given in the
// current header's form.  Raises 12036 for an unknown version or a foreign
// signature; for an encrypted table asks the session for the password until
// it gives up, then 10498.  Errors name ProperTableName.
void KSDBReadTableHeader(TKSDBDatabaseManager& Database, const std::string& TableName,
                         const std::string& ProperTableName, TKSDBDataHeader& Header, std::string& Password);

// The password of the session whose digest is Digest, asking the session
// until it gives up (then 10498 naming the table).
std::string KSDBFindTablePassword(TKSDBSessionManager& Session, const TKSDBDigestBytes& Digest,
                                  const std::string& DatabaseName, const std::string& TableName);

// Puts the complete, closed table NewTableName in the place of TableName.
// TableName's files are kept under the backup extensions (earlier backups
// are replaced).  When a step fails every file is put back where it was, so
// TableName is as before and NewTableName still exists.
void KSDBReplaceTable(TKSDBDatabaseManager& Database, const std::string& TableName,
                      const std::string& NewTableName);

// Deletes whatever files of TableName exist; never raises.  The clean-up of
// a table whose making failed.
void KSDBRemoveTableFiles(TKSDBDatabaseManager& Database, const std::string& TableName);

// Deletes whatever backup files of TableName exist; never raises.
void KSDBRemoveTableBackups(TKSDBDatabaseManager& Database, const std::string& TableName);

// The definition of a copy of a table with Fields and Indexes (32 slots,
// NumberOfIndexes secondary ones): hidden fields are left out and expression
// fields become stored ones; the copied fields are numbered by position.
// With CopyIndexes every index whose key fields all lie within the copied
// fields (or are the record ID or hash) is copied with its key fields
// renumbered, the first of them becoming the primary index, and the
// full-text index too; without it the copy has the record-ID primary index
// only.  LeftOut, when given, receives the names of the indexes left out
// ("Primary" for the primary index, "Sys Text" for the full-text index).
// The table options are left at their defaults.
TKSDBTableDefinition KSDBCopyDefinition(const std::vector<TKSDBFieldDefinition>& Fields, int32_t NumberOfIndexes,
                                        const std::array<TKSDBIndexDefinition, KSDB_INDEX_SLOTS>& Indexes,
                                        bool CopyIndexes, std::vector<std::string>* LeftOut = nullptr);

// The database a copy goes to, opened in Session, and whether it is
// Current itself.  An empty name (trailing path delimiters removed) is
// Current; "Memory" (any case, path delimiters around it ignored) the
// in-memory database, its folder from the session's path event; any other
// name a folder.  The caller closes a database that is not Current.
TKSDBDatabaseManager* KSDBOpenCopyDatabase(TKSDBDatabaseManager& Current, const std::string& NewDatabaseName);

}  // namespace ksdb
