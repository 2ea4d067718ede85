// The backup file: a description and any number of tables, each table's
// three files byte for byte in copy-stream form.
//
// Layout (little-endian; a text is a length byte and that many characters):
// Signature (16 bytes, the engine signature's digest), Version (i64 44,800),
// BackupDateTime (f64, local days since 1899-12-30), Description (text),
// TableCount (i32), the table names (texts), then one section per table:
// DataFileName (text), BlobFieldCount (i32), DataSize (i64), data stream,
// IndexFileName (text), IndexSize (i64), index stream, and with BLOB fields
// BlobFileName (text), BlobSize (i64), BLOB stream.
//
// A backup file is outside input: the reader checks every count, size and
// name before it acts on it, and a table name that is not a plain table name
// of this engine (path separators, "..", control characters, too long) or a
// file name that is not that table's file is refused before any file is
// created.  The table database manager's Backup, BackupInfo and Restore
// (database_manager.h) write and read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/ksdben/files.h"

namespace ksdb {

inline constexpr int64_t KSDB_BACKUP_VERSION = 44800;

// The head of a backup file, up to the first table section.
struct TKSDBBackupHead {
  double BackupDateTime = 0;
  std::string Description;
  std::vector<std::string> TableNames;
};

// One table section's description of one of its files.
struct TKSDBBackupFilePart {
  std::string FileName;
  int64_t Size = 0;
};

// True for a name that may name a table of this engine: 1 to 60 characters,
// no path delimiters, drive colons, control characters or "..", and not
// beginning or ending with a blank or a dot.
bool KSDBIsPlainTableName(const std::string& Name);

// Reads a backup file through an open engine file, in order.  Every method
// raises an engine error on a short, damaged or foreign file: 12036 for a
// foreign signature, 9217 for anything else, naming the backup file.
class TKSDBBackupReader {
 public:
  TKSDBBackupReader(TKSDBEngineFile& File, std::string BackupName);

  void ReadHead(TKSDBBackupHead& Head);
  // The data part of the next section and its BLOB field count.
  void ReadSectionStart(TKSDBBackupFilePart& Data, int32_t& BlobFieldCount);
  // The index or BLOB part of the current section.
  void ReadPart(TKSDBBackupFilePart& Part);
  // Passes over the stream of a part exactly as a reader would.
  void SkipStream(int64_t Size);
  // Copies the stream of a part into an open engine file.
  void CopyStream(TKSDBEngineFile& To, int64_t Size, const TKSDBCopyFileEvent& OnCopyFile, uint16_t ProgressPercent);

 private:
  [[noreturn]] void Damaged() const;
  void ReadBytes(void* Buffer, int32_t Count);
  std::string ReadText();

  TKSDBEngineFile& FFile;
  std::string FBackupName;
};

}  // namespace ksdb
