/*
 * Converts a table of an older format to the current one. TUpgrade::Run reads the old header,
 * fields and indexes, creates a new table under a temporary name, copies records and BLOB blocks
 * into it slot by slot, swaps the files and starts a repair on the result. The steps share state
 * in the TUpgrade members: the version and header come first, then the fields, which the index,
 * record and BLOB steps rely on. The old files are read through TOlderFile, which checks ranges,
 * and stay on under the upgrade extensions after the swap.
 */
#include "engine/storage/ksdben/table_upgrade.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdbcr/blowfish.h"
#include "engine/storage/ksdben/blobfile.h"
#include "engine/storage/ksdben/database_manager.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/files.h"
#include "engine/storage/ksdben/indexfile.h"
#include "engine/storage/ksdben/table_maintenance.h"
#include "engine/storage/ksdben/table_manager.h"
#include "engine/storage/ksdben/textparams.h"
#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/text_dates.h"
#include "engine/storage/ksdblb/text_numbers.h"
#include "engine/storage/ksdblb/text_strings.h"
#include "platform/runtime/currency.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

std::string UpgradeNowText() {
  const ks::TDateTime now = ks::Now();
  return ks::DateToStr(now) + " " + ks::TimeToStr(now);
}

// One older file, read whole-area by whole-area with every range checked.
class TOlderFile {
 public:
  TOlderFile(const std::string& path, bool inMemory, std::string tableName, std::string databaseName)
      : FTableName(std::move(tableName)), FDatabaseName(std::move(databaseName)) {
    FFile.SetFileName(path);
    FFile.SetInMemory(inMemory);
    // The old file is opened exclusively and only for reading; its contents do not change during
    // the upgrade, only its name at the end.
    FFile.SetExclusive(true);
    FFile.SetReadOnly(true);
  }
  ~TOlderFile() {
    // An exception leaving a destructor would end the program, so a failed close is dropped here.
    try {
      Close();
    } catch (const std::exception&) {
    }
  }
  void Close() {
    // The test allows a second call: Run closes the data file before the renames and the
    // destructor then finds nothing to do.
    if (FFile.IsOpen()) FFile.CloseFile();
  }

  bool Exists() { return FFile.Exists(); }
  void Open() {
    FFile.OpenFile();
    // The size is taken once, and ReadAt checks against it. Before Open it is 0, so a read of one
    // byte or more is reported as corrupt.
    FSize = FFile.GetSize();
  }
  int64_t Size() const { return FSize; }

  // Count bytes at Position; 8961 when the file does not hold them.
  void ReadAt(int64_t position, int64_t count, uint8_t* out) {
    // The last test subtracts instead of adding position and count, so a huge count from a damaged
    // header cannot overflow.
    if (position < 0 || count < 0 || position > FSize || count > FSize - position) Corrupt();
    if (count == 0) return;
    FFile.Seek(position, KSDB_SEEK_FROM_START);
    if (FFile.Read(out, static_cast<int32_t>(count), false) != count) Corrupt();
  }

  [[noreturn]] void Corrupt() const {
    KSDBRaiseError(KSDB_HEADERCORRUPT, {.DatabaseName = FDatabaseName, .TableName = FTableName});
  }

 private:
  TKSDBEngineFile FFile;
  int64_t FSize = 0;
  std::string FTableName;
  std::string FDatabaseName;
};

// An older field with where and how its value lies in an older record.
struct TOlderField {
  TKSDBFieldDefinition Definition;  // the new definition
  // Offset in the old record where the stored value begins, which is its blank flag byte except
  // for autoincrement fields.
  uint16_t OldOffset = 0;
  // Stored bytes including the flag byte if there is one, for example 9 for an old BCD value: 1 +
  // 8.
  int32_t OldWidth = 0;
  // The decimals as stored in the old file, kept apart because Definition is adjusted for the new
  // format before the records are converted.
  uint8_t OldDecimals = 0;
  // Counts from 1 among the BLOB fields of the table and stays 0 for other types. It feeds the
  // signatures made in WriteRecords.
  int32_t BlobRank = 0;
};

// Works in place. Callers apply it only when the old header says Encrypted, and to one stored
// piece at a time, such as a record or a page.
void Unscramble(uint8_t* bytes, size_t count) {
  KSDBScrambleBuffer(bytes, count, KSDB_LEGACY_DATA_SCRAMBLE_A, KSDB_LEGACY_DATA_SCRAMBLE_B);
}

// A block position of versions 0..4 as a block number.
int32_t BlockNumberOf(int32_t position, int32_t oldBlockSize) {
  // Zero and negative values pass through unchanged, and a position inside the file header becomes
  // 0. With 512-byte blocks, a position 1024 bytes past the header gives 1024 / 512 + 1 = 3. The
  // block size must not be 0; Run checks it when the table has BLOB fields.
  if (position <= 0) return position;
  if (position < KSDB_BLOB_HEADER_SIZE) return 0;
  return (position - KSDB_BLOB_HEADER_SIZE) / oldBlockSize + 1;
}

// The engine's fixed number form: a point before the decimals, no
// thousands separator.
const ks::TFormatSettings& EngineNumbers() {
  static const ks::TFormatSettings fs = [] {
    ks::TFormatSettings s = ks::DefaultFormatSettings();
    s.DecimalSeparator = '.';
    s.ThousandSeparator = ',';
    return s;
  }();
  return fs;
}

// Rewrites a minimum, maximum or default from the local text form into the engine's fixed form.
// With a comma as the local decimal separator, "1,5" in a float field becomes "1.5". Old keywords
// turn into their CURRENT_ forms, and text that does not parse is returned unchanged. Parsing uses
// the format settings in force while the upgrade runs.
std::string UpgradeConstraintText(const std::string& text, uint8_t dataType) {
  if (text.empty()) return text;
  ks::TDateTime value = 0;
  const ks::TFormatSettings& fs = ks::DefaultFormatSettings();
  switch (dataType) {
    case KSDB_TYPE_DATE:
      if (ks::SameText(text, "DATE")) return "CURRENT_DATE";
      if (ks::TryStrToDate(text, value, fs)) return KSDBDateToAnsiStr(value);
      return text;
    case KSDB_TYPE_TIME:
      if (ks::SameText(text, "TIME")) return "CURRENT_TIME";
      if (ks::TryStrToTime(text, value, fs)) return KSDBTimeToAnsiStr(value, true);
      return text;
    case KSDB_TYPE_TIMESTAMP:
      if (ks::SameText(text, "NOW")) return "CURRENT_TIMESTAMP";
      if (ks::SameText(text, "DATE")) return "CURRENT_DATE";
      if (ks::SameText(text, "TIME")) return "CURRENT_TIME";
      // The fullest form is tried first, then a date alone, then a time alone, so that text
      // holding both parts is not taken for just one of them.
      if (ks::TryStrToDateTime(text, value, fs)) return KSDBDateTimeToAnsiStr(value, true);
      if (ks::TryStrToDate(text, value, fs)) return KSDBDateToAnsiStr(value);
      if (ks::TryStrToTime(text, value, fs)) return KSDBTimeToAnsiStr(value, true);
      return text;
    case KSDB_TYPE_FLOAT: {
      double d = 0;
      if (ks::TryStrToFloat(text, d, fs)) return ks::FloatToStr(d, EngineNumbers());
      return text;
    }
    case KSDB_TYPE_BCD: {
      ks::Currency c;
      if (ks::TryStrToCurr(text, c, fs)) return ks::CurrToStr(c, EngineNumbers());
      return text;
    }
    default:
      return text;
  }
}

// Holds the state of one upgrade of one table. ReadFields, ReadIndexes and the page list append to
// members or fill them once, so an object serves a single Run.
class TUpgrade {
 public:
  TUpgrade(TKSDBDatabaseManager& db, std::string name, TKSDBRepairLog* log, TKSDBRepairProgress progress)
      : FDb(db), FName(std::move(name)), FLog(log), FProgress(std::move(progress)) {}

  void Run();

 private:
  void Log(const std::string& m) {
    if (FLog != nullptr) FLog->LogMessage(m);
  }
  void Step(const std::string& text, int32_t percent) {
    if (FProgress) FProgress(text, percent);
  }
  // The parts are joined as they are, so the directory must end with its separator and the
  // extension must bring its dot.
  std::string Path(const std::string& extension) const { return FDb.Directory() + FName + extension; }

  void ReadFields(TOlderFile& data);
  void ReadIndexes();
  // The full-text parameter chain of a version 5 index file, page by page
  // in chain order.
  void ReadTextParamPages(TOlderFile& file, const uint8_t* header);
  void WriteRecords(TOlderFile& data, TKSDBTableManager& table);
  void WriteBlobs(TKSDBTableManager& table);
  void PutInPlace(const std::string& tempName);

  TKSDBDatabaseManager& FDb;
  std::string FName;
  TKSDBRepairLog* FLog;
  TKSDBRepairProgress FProgress;
  TKSDBOlderDataHeader FHeader;
  // Byte 8 of the old data header. It selects the layout in every later step.
  uint8_t FVersion = 0;
  // In the order of the old file; WriteRecords walks this list for each record.
  std::vector<TOlderField> FFields;
  TKSDBTableDefinition FDefinition;
  int32_t FOldBlockSize = 0;
  // Decides only whether the index step is logged; a table without an index file is upgraded with
  // the default indexes.
  bool FHasIndexFile = false;
  // Already unscrambled and in chain order, held in memory until the new index file exists.
  std::vector<std::vector<uint8_t>> FTextParamPages;
};

// Reads the old field definitions and works out two layouts at once: where each value lies in the
// old record and where it goes in the new one. Each old range is checked here, so WriteRecords can
// copy without further tests.
void TUpgrade::ReadFields(TOlderFile& data) {
  const int32_t defSize = FVersion <= 2 ? KSDB_OLDER_FIELD_SIZE_0 : KSDB_OLDER_FIELD_SIZE_3;
  const int32_t count = FHeader.FieldCount;
  if (count == 0 || count > KSDB_MAX_FIELDS) data.Corrupt();
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * defSize);
  data.ReadAt(TKSDBOlderDataHeader::kSize, static_cast<int64_t>(bytes.size()), bytes.data());
  if (FHeader.Encrypted) {
    // Versions 0..3 kept the byte count of the definitions in 16 bits.
    const size_t run = FVersion <= 3 ? bytes.size() % 65536 : bytes.size();
    Unscramble(bytes.data(), run);
  }
  const std::string step = "Upgrading field definitions for " + FName;
  int32_t offset = KSDB_RECORD_HEADER_SIZE;
  int32_t blobRank = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* b = bytes.data() + static_cast<size_t>(i) * defSize;
    TOlderField f;
    TKSDBFieldDefinition& d = f.Definition;
    d.FieldNum = KSDBGetUInt16(b);
    // Short strings carry a length byte before their text, so the name fills bytes 2 to 32 and the
    // description bytes 33 to 83, which puts the data type at 84.
    d.FieldName = KSDBGetShortString(b + 2, 30);
    d.Description = KSDBGetShortString(b + 33, 50);
    d.DataType = b[84];
    d.SubType = b[85];
    d.Length = b[86];
    d.Decimals = b[87];
    f.OldDecimals = b[87];
    if (FVersion <= 2) {
      f.OldOffset = KSDBGetUInt16(b + 88);
      d.Required = b[90] != 0;
      d.Minimum = KSDBGetShortString(b + 92, 50);
      d.Maximum = KSDBGetShortString(b + 143, 50);
      d.Default = KSDBGetShortString(b + 194, 50);
    } else {
      // From version 3 on, everything from the offset field onward lies two bytes later than in
      // versions 0 to 2. The character case is read from version 4 on.
      f.OldOffset = KSDBGetUInt16(b + 90);
      d.Required = b[92] != 0;
      if (FVersion >= 4) d.CharCase = b[93];
      d.Minimum = KSDBGetShortString(b + 94, 50);
      d.Maximum = KSDBGetShortString(b + 145, 50);
      d.Default = KSDBGetShortString(b + 196, 50);
    }
    // A type without a size cannot be laid out in a record, so it is treated as damage.
    if (KSDBGetDataTypeSize(d.DataType, d.SubType) == 0) data.Corrupt();
    if (d.DataType == KSDB_TYPE_BLOB && d.SubType != 0 && d.SubType != KSDB_SUBTYPE_MEMO &&
        d.SubType != KSDB_SUBTYPE_GRAPHIC)
      d.SubType = 0;
    // Version 5 texts are taken over as they stand; only those of versions 0 to 4 go through the
    // conversion.
    if (FVersion <= 4) {
      d.Minimum = UpgradeConstraintText(d.Minimum, d.DataType);
      d.Maximum = UpgradeConstraintText(d.Maximum, d.DataType);
      d.Default = UpgradeConstraintText(d.Default, d.DataType);
    }
    if (ks::SameText(d.FieldName, KSDB_RECORDID_FIELDNAME) || ks::SameText(d.FieldName, KSDB_RECORDHASH_FIELDNAME)) {
      const std::string old = d.FieldName;
      // The added underscore can push a name past the limit, hence the cut. Indexes refer to
      // fields by number, so renaming does not affect them.
      d.FieldName = ("_" + old).substr(0, TKSDBFieldDefinition::kFieldNameLength);
      Log("Field name '" + old + "'" + " is a reserved field name and has been changed to " + "'" + "_" + old + "'");
    }
    // Has to run before the offsets below, which are built from DataSize.
    KSDBSetDataSize(d);
    KSDBSetDataDecimals(d);
    d.Offset = static_cast<uint16_t>(offset);
    // Each value takes its data size plus one flag byte, so a 4-byte integer moves the next field
    // 5 bytes on.
    offset += d.DataSize + 1;
    if (offset > KSDB_MAX_RECORD_LENGTH) data.Corrupt();
    const bool autoInc = d.DataType == KSDB_TYPE_INTEGER && d.SubType == KSDB_SUBTYPE_AUTOINC;
    if (autoInc) {
      // An old autoincrement value has no flag byte, only its 4 data bytes; WriteRecords supplies
      // the flag.
      f.OldWidth = 4;
    } else if (d.DataType == KSDB_TYPE_BLOB) {
      f.BlobRank = ++blobRank;
      // Flag and block position make 5 bytes; from version 4 on a 4-byte signature follows, making
      // 9.
      f.OldWidth = FVersion <= 3 ? 5 : 9;
    } else if (d.DataType == KSDB_TYPE_BCD && FVersion <= 4) {
      f.OldWidth = 9;
    } else {
      f.OldWidth = d.DataSize + 1;
    }
    // The first 9 bytes of an old record are its header, so no field may start there, and none may
    // reach beyond the record's end.
    if (f.OldOffset < 9 || f.OldOffset + f.OldWidth > FHeader.RecordLength) data.Corrupt();
    FFields.push_back(std::move(f));
    Step(step, (i + 1) * 100 / count);
  }
  // The signature numbering in WriteRecords uses both the rank and the header's count, so the two
  // must agree.
  if (blobRank != FHeader.BlobFieldCount) data.Corrupt();
  for (const TOlderField& f : FFields) FDefinition.FieldDefinitions.push_back(f.Definition);
}

// Starts from defaults, an automatic primary index and an empty full-text index, and returns with
// them if there is no index file. Otherwise the old definitions replace them. ReadFields must have
// run, since key field numbers are checked against its list.
void TUpgrade::ReadIndexes() {
  auto& indexes = FDefinition.IndexDefinitions;
  indexes[0] = TKSDBIndexDefinition::AutoPrimary();
  TKSDBIndexDefinition& text = indexes[KSDB_TEXT_INDEX_POS];
  text = TKSDBIndexDefinition::FullText();
  TOlderFile file(Path(Engine().IndexExtension()), FDb.InMemory(), FName, FDb.ProperDatabaseName());
  if (!file.Exists()) return;
  FHasIndexFile = true;
  file.Open();
  const int32_t headerSize = FVersion <= 2 ? KSDB_OLDER_INDEX_HEADER_0 : KSDB_OLDER_INDEX_HEADER_3;
  std::vector<uint8_t> h(static_cast<size_t>(headerSize));
  file.ReadAt(0, headerSize, h.data());
  if (FHeader.Encrypted) Unscramble(h.data(), h.size());
  const int32_t count = h[13];
  const int32_t defSize = FVersion <= 2 ? KSDB_OLDER_INDEX_DEF_0 : KSDB_OLDER_INDEX_DEF_3;
  // The count leaves out the primary index, so count + 1 definitions are stored from byte 14 on; a
  // count of 3 means four definitions. All of them must lie inside the header just read.
  if (count > KSDB_INDEX_SLOTS - 2 || 14 + (count + 1) * defSize > headerSize) file.Corrupt();
  const auto fieldCount = static_cast<uint16_t>(FFields.size());
  auto keyFields = [&](const uint8_t* p, int32_t n, TKSDBIndexDefinition& d) {
    // Checked before the loop, so that a damaged count cannot lead to reads past the 16 stored
    // numbers. Field numbers start at 1, and 0 is refused.
    if (n > 16) file.Corrupt();
    d.KeyFieldCount = static_cast<uint8_t>(n);
    for (int32_t k = 0; k < n; ++k) {
      const uint16_t num = KSDBGetUInt16(p + 2 * k);
      if (num == 0 || num > fieldCount) file.Corrupt();
      d.KeyFields[static_cast<size_t>(k)] = num;
    }
  };
  for (int32_t pos = 0; pos <= count; ++pos) {
    const uint8_t* b = h.data() + 14 + pos * defSize;
    TKSDBIndexDefinition d;
    d.IndexName = KSDBGetShortString(b, 30);
    const bool older = FVersion <= 2;
    // Versions 0 to 2 keep the key size in one byte, so the flags after it sit one byte earlier
    // than in the later layout.
    d.KeySize = older ? b[31] : KSDBGetUInt16(b + 31);
    d.KeyDescending = (older ? b[32] : b[33]) != 0;
    // The old formats have one direction for the whole key, which is spread over all its fields
    // here.
    d.KeyDescendingFields.fill(d.KeyDescending);
    d.KeyCaseInsensitive = (older ? b[33] : b[34]) != 0;
    d.KeyUnique = (older ? b[34] : b[35]) != 0;
    d.KeyCompressionType = older ? static_cast<uint8_t>(icNone) : std::min<uint8_t>(b[36], icFull);
    keyFields(b + (older ? 36 : 54), older ? b[35] : b[37], d);
    // A primary index without key fields leaves the automatic one set above in place.
    if (pos == 0 && d.KeyFieldCount == 0) continue;
    indexes[static_cast<size_t>(pos)] = d;
  }
  FDefinition.NumberOfIndexes = count;
  if (FVersion >= 3 && h[3978] != 0) indexes[0] = TKSDBIndexDefinition::AutoPrimary();
  if (FVersion == 5) {
    keyFields(h.data() + 3908, h[3891], text);
    ReadTextParamPages(file, h.data());
  }
  // The indexes are checked as a set here, before Run creates any new file.
  KSDBCheckIndexDefinitions(FDefinition.FieldDefinitions, FDefinition.NumberOfIndexes, indexes,
                            FDefinition.NewIndexPageSize, {.TableName = FName, .DatabaseName = FDb.ProperDatabaseName()});
  Step("Upgrading index definitions for " + FName, 100);
}

void TUpgrade::ReadTextParamPages(TOlderFile& file, const uint8_t* header) {
  constexpr int32_t kPageSize = 4096;
  std::unordered_set<int32_t> seen;
  for (int32_t number = KSDBGetInt32(header + 3950); number != 0;) {
    // The chain ends at page 0. A page number met twice means a loop, which would otherwise never
    // end.
    if (number < 0 || !seen.insert(number).second) file.Corrupt();
    std::vector<uint8_t> page(kPageSize);
    // Pages are addressed from the start of the file, so page 3 begins at byte 12288. The link to
    // the next page, at byte 7, can be read only after unscrambling.
    file.ReadAt(static_cast<int64_t>(number) * kPageSize, kPageSize, page.data());
    if (FHeader.Encrypted) Unscramble(page.data(), page.size());
    number = KSDBGetInt32(page.data() + 7);
    FTextParamPages.push_back(std::move(page));
  }
}

// Copies slot n to slot n without looking at its status, so record numbers and the chain of free
// records stay valid in the new file.
void TUpgrade::WriteRecords(TOlderFile& data, TKSDBTableManager& table) {
  TKSDBDataFile& out = table.DataFile();
  // The header stores the number after the last slot, so 1 means an empty table and 0 is refused
  // below as damage.
  const int32_t slots = FHeader.NextEndingRecord - 1;
  const int64_t start = TKSDBOlderDataHeader::kSize +
                        static_cast<int64_t>(FHeader.FieldCount) *
                            (FVersion <= 2 ? KSDB_OLDER_FIELD_SIZE_0 : KSDB_OLDER_FIELD_SIZE_3);
  if (slots < 0 || FHeader.RecordLength < 9) data.Corrupt();
  const std::string step = "Upgrading records for " + FName;
  std::vector<uint8_t> old(FHeader.RecordLength);
  std::vector<uint8_t> image(out.Header().RecordLength);
  int32_t last = -1;
  for (int32_t n = 1; n <= slots; ++n) {
    data.ReadAt(start + static_cast<int64_t>(n - 1) * FHeader.RecordLength, FHeader.RecordLength, old.data());
    if (FHeader.Encrypted) Unscramble(old.data(), old.size());
    // Cleared for each record, because a value may be wider in the new format and bytes of the
    // previous record would otherwise remain in the image and its hash.
    std::fill(image.begin(), image.end(), 0);
    std::memcpy(image.data(), old.data(), 9);
    for (const TOlderField& f : FFields) {
      const TKSDBFieldDefinition& d = f.Definition;
      const uint8_t* from = old.data() + f.OldOffset;
      uint8_t* to = image.data() + d.Offset;
      if (d.DataType == KSDB_TYPE_INTEGER && d.SubType == KSDB_SUBTYPE_AUTOINC) {
        to[0] = 1;
        std::memcpy(to + 1, from, 4);
      } else if (d.DataType == KSDB_TYPE_BLOB && FVersion <= 4) {
        std::memcpy(to, from, static_cast<size_t>(f.OldWidth));
        // Overwrites the copied position with a block number. WriteBlobs keeps block n as block n,
        // so the number fits the new file as well.
        KSDBPutInt32(to + 1, BlockNumberOf(KSDBGetInt32(from + 1), FOldBlockSize));
        // Versions 0 to 3 have no signature in the record, so a distinct one is made for each slot
        // and field. With two BLOB fields, the first one in slot 3 gets (3 - 1) * 2 + 1 = 5.
        if (FVersion <= 3) KSDBPutInt32(to + 5, (n - 1) * FHeader.BlobFieldCount + f.BlobRank);
      } else if (d.DataType == KSDB_TYPE_BCD && FVersion <= 4) {
        to[0] = from[0];
        int64_t v = 0;
        // Copied out rather than cast, since the value may lie at any alignment in the record.
        std::memcpy(&v, from + 1, 8);
        ks::TBcd bcd{};
        KSDBCurrToBCD(f.OldDecimals, KSDBOldDecimalToCurr(v), bcd);
        std::memcpy(to + 1, &bcd, KSDB_BCD_SIZE);
      } else {
        // The remaining types have the same width in both formats, flag byte included.
        std::memcpy(to, from, static_cast<size_t>(d.DataSize) + 1);
      }
    }
    // Taken after the last field is in place and stored right behind the 9 header bytes; a later
    // change to a field would make it stale.
    const TKSDBDigestBytes hash = KSDBCalcRecordHash(out, image.data());
    std::memcpy(image.data() + 9, hash.data(), hash.size());
    TKSDBBuffer* buffer = nullptr;
    if (!out.GetBuffer(nullptr, 0, n, false, KSDB_DIRECTION_NONE, buffer)) out.BuffersCorrupt();
    buffer->CopyBuffer(image.data());
    out.PutBuffer(buffer);
    // Multiplies in 64 bits, as n * 100 exceeds 32 bits from 21,474,837 records on. Progress is
    // reported only when the percentage changes.
    const int32_t percent = slots > 0 ? static_cast<int32_t>(static_cast<int64_t>(n) * 100 / slots) : 100;
    if (percent != last) Step(step, last = percent);
  }
  // A chain head outside the copied slots is replaced by 0, which drops the chain rather than
  // pointing past the end.
  out.SetNextFreeRecordNumber(FHeader.NextFreeRecord > 0 && FHeader.NextFreeRecord <= slots ? FHeader.NextFreeRecord
                                                                                             : 0);
  out.SetLastRecordID(FHeader.LastRecordID);
  out.SetLastAutoIncID(FHeader.LastRecordID);
  // No status was examined while copying, so the number of live records is not known at this
  // point.
  out.SetRecordCount(0);
  // For versions 0 to 3 this is the highest signature made above: two BLOB fields and 100 slots
  // give 200.
  out.SetLastBlobSignature(FVersion <= 3 ? FHeader.BlobFieldCount * slots : FHeader.LastBlobSignature);
  Log(std::to_string(slots) + " records of " + FName + " upgraded to " + "latest table version " +
      KSDB_TABLE_VERSION_TEXT);
}

// Copies each BLOB block to the same number in the new file, so the links between blocks and from
// records hold even if the new block size is larger.
void TUpgrade::WriteBlobs(TKSDBTableManager& table) {
  TOlderFile file(Path(Engine().BlobExtension()), FDb.InMemory(), FName, FDb.ProperDatabaseName());
  file.Open();
  uint8_t h[KSDB_BLOB_HEADER_SIZE];
  file.ReadAt(0, KSDB_BLOB_HEADER_SIZE, h);
  if (FHeader.Encrypted) Unscramble(h, sizeof h);
  const bool offsets = FVersion <= 4;
  // Versions 0 to 4 link by byte position and version 5 by block number; the header fields and
  // block links both follow this rule.
  auto convert = [&](int32_t v) { return offsets ? BlockNumberOf(v, FOldBlockSize) : v; };
  const int32_t nextEnding = convert(KSDBGetInt32(h + 29));
  const int32_t nextFree = convert(KSDBGetInt32(h + 25));
  const int32_t blocks = nextEnding - 1;
  // All blocks must lie within the old file, which is settled here before the first new block is
  // made.
  if (blocks < 0 || KSDB_BLOB_HEADER_SIZE + static_cast<int64_t>(blocks) * FOldBlockSize > file.Size()) file.Corrupt();
  Log("BLOB header of " + FName + " upgraded to " + "latest table version " + KSDB_TABLE_VERSION_TEXT);
  TKSDBBlobFile& out = table.BlobFile();
  const int32_t oldData = FOldBlockSize - KSDB_BLOCK_HEADER_SIZE;
  std::vector<uint8_t> block(static_cast<size_t>(FOldBlockSize));
  const std::string step = "Upgrading BLOB blocks for " + FName;
  int32_t last = -1;
  for (int32_t n = 1; n <= blocks; ++n) {
    file.ReadAt(KSDB_BLOB_HEADER_SIZE + static_cast<int64_t>(n - 1) * FOldBlockSize, FOldBlockSize, block.data());
    if (FHeader.Encrypted) {
      // Block header and data are separate scrambled runs, so each is undone on its own.
      Unscramble(block.data(), KSDB_BLOCK_HEADER_SIZE);
      Unscramble(block.data() + KSDB_BLOCK_HEADER_SIZE, static_cast<size_t>(oldData));
    }
    TKSDBBlockHeader bh;
    bh.Decode(block.data());
    if (offsets) {
      bh.PrevNumber = BlockNumberOf(bh.PrevNumber, FOldBlockSize);
      bh.NextNumber = BlockNumberOf(bh.NextNumber, FOldBlockSize);
    }
    // A stored length beyond the block is damage; the repair that follows
    // corrects lengths along each chain.
    const int32_t length = std::min<int32_t>(bh.Length, oldData);
    TKSDBBuffer* buffer = nullptr;
    if (!out.GetBuffer(nullptr, 0, n, false, KSDB_DIRECTION_NONE, buffer)) out.BuffersCorrupt();
    auto* b = static_cast<TKSDBBlock*>(buffer);
    b->Initialize(0);
    b->PutBlockData(0, length, block.data() + KSDB_BLOCK_HEADER_SIZE);
    b->SetPrevNumber(bh.PrevNumber);
    b->SetNextNumber(bh.NextNumber);
    // The block keeps its stored signature, while WriteRecords numbers those of versions 0 to 3
    // anew; the repair in Run is called with FixBlobSignatures.
    b->SetSignature(bh.Signature);
    b->SetTotalLength(bh.TotalLength);
    b->SetIsDirty(true);
    out.PutBuffer(buffer);
    const int32_t percent = static_cast<int32_t>(static_cast<int64_t>(n) * 100 / blocks);
    if (percent != last) Step(step, last = percent);
  }
  out.SetNextFreeBlockNumber(nextFree > 0 && nextFree <= blocks ? nextFree : 0);
  Log(std::to_string(blocks) + " BLOB blocks of " + FName + " upgraded to " + "latest table version " +
      KSDB_TABLE_VERSION_TEXT);
}

// Swaps the files one kind at a time: the old file moves to its upgrade extension, then the new
// one takes the table's name. Both tables must be closed by then. The old files are kept as a copy
// of the state before the upgrade.
void TUpgrade::PutInPlace(const std::string& tempName) {
  auto& registry = KSDBGetFileRegistry();
  const bool memory = FDb.InMemory();
  struct TKind {
    std::string Extension, UpgradeExtension;
    bool Present;
  };
  const TKind kinds[] = {{Engine().DataExtension(), Engine().DataUpgradeExtension(), true},
                         {Engine().IndexExtension(), Engine().IndexUpgradeExtension(), true},
                         {Engine().BlobExtension(), Engine().BlobUpgradeExtension(), FHeader.BlobFieldCount > 0}};
  const std::string dir = FDb.Directory();
  auto rename = [&](const std::string& from, const std::string& to) {
    if (registry.RenameFile(from, memory, to) != 0) {
      KSDBRaiseError(KSDB_OSEACCES, {.DatabaseName = FDb.ProperDatabaseName(), .TableName = FName});
    }
  };
  for (const TKind& k : kinds) {
    if (!k.Present) continue;
    const std::string current = dir + FName + k.Extension;
    const std::string kept = dir + FName + k.UpgradeExtension;
    // A copy kept by an earlier upgrade gives way, so that its name is free for the rename.
    if (registry.FileExists(kept, memory, false)) registry.DeleteFile(kept, memory);
    // The old table may lack an index file, so a missing current file is no error; a missing new
    // file is, because the next rename then fails.
    if (registry.FileExists(current, memory, false)) rename(current, kept);
    rename(dir + tempName + k.Extension, current);
  }
  FDb.SyncFolder(FName);
}

void TUpgrade::Run() {
  if (FDb.IsRemote()) KSDBRaiseRemoteNotAvailable(FDb.SessionManager()->GetRemoteLocation());
  FDb.CheckNotReadOnly(FName);
  TOlderFile data(Path(Engine().DataExtension()), FDb.InMemory(), FName, FDb.ProperDatabaseName());
  data.Open();
  uint8_t h[TKSDBOlderDataHeader::kSize] = {};
  data.ReadAt(0, TKSDBOlderDataHeader::kSize, h);
  // The version is read from the raw bytes before Decode, which is reached only for older formats.
  FVersion = h[8];
  if (FVersion == KSDB_TABLE_VERSION) {
    Log(FName + " is already at the highest " + "table version of " + KSDB_TABLE_VERSION_TEXT + ", upgrade aborted");
    return;
  }
  if (FVersion > KSDB_TABLE_VERSION) {
    Log(FName + " is already at a higher " + "table version then the current engine version" + ", upgrade aborted");
    return;
  }
  Log("Upgrade of table " + FName + " to version " + KSDB_TABLE_VERSION_TEXT + " started at " + UpgradeNowText());
  FHeader.Decode(h);
  TKSDBSessionManager& session = *FDb.SessionManager();
  if (FHeader.Encrypted) {
    // Repeats until the session knows the table's password, and gives up with an error once no
    // further password is supplied.
    while (!session.CheckForPassword(FHeader.Password)) {
      if (!session.AskForPassword())
        KSDBRaiseError(KSDB_NOTSUFFTABLERIGHTS, {.DatabaseName = FDb.ProperDatabaseName(), .TableName = FName});
    }
  }
  FOldBlockSize = FHeader.BlobBlockSize;
  // The old block size becomes a divisor and a buffer length later on. It is used only with BLOB
  // fields, so tables without them are not checked.
  if (FHeader.BlobFieldCount > 0 &&
      (FOldBlockSize <= KSDB_BLOCK_HEADER_SIZE || FOldBlockSize > KSDB_MAX_BLOB_BLOCK_SIZE))
    data.Corrupt();
  ReadFields(data);
  Log("Field definitions of " + FName + " upgraded to " + "latest table version " + KSDB_TABLE_VERSION_TEXT);
  ReadIndexes();

  FDefinition.NewLocaleID = static_cast<int32_t>(KSDBMakeLCID(FHeader.LanguageID, FHeader.SortID));
  FDefinition.NewUserMajorVersion = FHeader.UserMajorVersion;
  FDefinition.NewUserMinorVersion = FHeader.UserMinorVersion;
  FDefinition.NewEncrypted = FHeader.Encrypted;
  FDefinition.NewPassword = FHeader.Encrypted ? FHeader.Password : "";
  FDefinition.NewDescription = FHeader.Description;
  FDefinition.NewIndexPageSize = 4096;
  // Rounds up to a multiple of 8, for example 500 to 504, and applies the minimum. The result is
  // not below the old size, so an old block fits into one new block.
  FDefinition.NewBlobBlockSize =
      std::max(KSDB_MIN_BLOB_BLOCK_SIZE, (std::max(FHeader.BlobBlockSize, 0) + 7) / 8 * 8);
  FDefinition.NewLastAutoIncID = FHeader.LastRecordID;
  KSDBNumberFieldsByPosition(FDefinition.FieldDefinitions, FDefinition.NumberOfIndexes, FDefinition.IndexDefinitions);

  const std::string tempName =
      TKSDBDatabaseManager::BareTableName(FDb.GetTempTableName(), Engine().DataExtension());
  try {
    TKSDBTableManager* table = FDb.CreateTable(tempName, FDefinition, false, true, false);
    try {
      WriteRecords(data, *table);
      if (FHeader.BlobFieldCount > 0) WriteBlobs(*table);
      // The new file has no pages yet: the chain becomes pages 1, 2, ...
      if (!FTextParamPages.empty()) KSDBPutTextIndexParamPages(table->IndexFile(), nullptr, FTextParamPages);
      if (FHasIndexFile)
        Log("Index definitions of " + FName + " upgraded to " + "latest table version " + KSDB_TABLE_VERSION_TEXT);
      table->FlushBuffers(true, true, true, true, false);
    } catch (...) {
      // The table is closed before the outer handler removes its files, and the same exception
      // goes on to it.
      FDb.CloseTable(table, true, false, false, false);
      throw;
    }
    FDb.CloseTable(table, true, false, false, false);
    // The old data file is still open exclusively and has to be released before it can be renamed.
    data.Close();
    PutInPlace(tempName);
  } catch (...) {
    KSDBRemoveTableFiles(FDb, tempName);
    throw;
  }
  // Runs on the table under its final name and outside the try block, so an error in the repair no
  // longer leads to the removal of temporary files.
  KSDBRepairTable(FDb, FName, {.FixBlobSignatures = true}, FLog, FProgress);
  Log("Upgrade of table " + FName + " to version " + KSDB_TABLE_VERSION_TEXT + " completed at " + UpgradeNowText());
}

}  // namespace

void KSDBUpgradeTable(TKSDBDatabaseManager& database, const std::string& tableName, TKSDBRepairLog* log,
                      TKSDBRepairProgress progress) {
  TUpgrade(database, tableName, log, std::move(progress)).Run();
}

}  // namespace ksdb
