// Altering a table's structure.
//
// The cheapest of three ways is taken: when no field changes its stored
// form and no index changes, only the headers are rewritten; when only
// indexes (or the full-text parameters) change, the changed indexes are
// rebuilt in place with a copy of the index file as the way back; otherwise
// every record is copied into a new table, which takes the old table's place
// only when the copy was not abandoned.
//
// An abandoned alteration (the data-lost handler's Continue false) leaves
// the table exactly as it was: its records, keys and definitions.  That is
// why a record that violates a rebuilt unique index is only noted during
// the rebuild, and dropped once the walk has finished without being
// abandoned; the index file alone is then the way back.  No temporary table
// outlives the alteration, whether it is refused, abandoned or fails.
#include <algorithm>
#include <array>
#include <cstring>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/blobops.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/expressions.h"
#include "engine/storage/ksdben/indexfile.h"
#include "engine/storage/ksdben/quietly.h"
#include "engine/storage/ksdben/table_maintenance.h"
#include "engine/storage/ksdben/table_manager.h"
#include "engine/storage/ksdblb/text_stringlist.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

// The longest text a memo gives a string field.
constexpr int32_t kMemoToStringBytes = 512;

// Percentages of a walk over the record slots, each reported once it has
// grown by the session's step.
class TWalkProgress {
 public:
  TWalkProgress(const TKSDBProgressEvent& Event, uint16_t Step, int32_t Total)
      : FEvent(Event), FStep(std::max<uint16_t>(Step, 1)), FTotal(Total) {}
  void At(int32_t Done) {
    if (FTotal <= 0 || !FEvent) return;
    // The product is taken in 64 bits: 30,000,000 slots times 100 is 3,000,000,000, more than an
    // int32_t holds.
    const auto percent = static_cast<int32_t>(static_cast<int64_t>(Done) * 100 / FTotal);
    // FLast takes the percentage reached, not a multiple of the step. With a step of 5, a table of
    // 3 slots reports 33, 66 and 100; one of 1000 slots reports at slots 50, 100 and so on.
    if (percent >= FLast + FStep) {
      FLast = percent;
      FEvent(static_cast<uint16_t>(percent));
    }
  }
  // Reports 100 unless At has already done so. With a step of 30 and 100 slots, At reports 30, 60
  // and 90 and the 100 comes from here. A table without slots gets its one report here too.
  void Finish() {
    if (FEvent && FLast != 100) FEvent(100);
  }

 private:
  const TKSDBProgressEvent& FEvent;
  int32_t FStep;
  int32_t FTotal;
  int32_t FLast = 0;
};

// The causes handed to DoDataLost. They fit a uint8_t; kNothingLost is an int outside their range,
// so one return value can carry either.
enum : uint8_t { kLostUnknown = 0, kLostKeyViolation = 1, kLostValidity = 2, kLostField = 3, kLostConversion = 4 };
constexpr int kNothingLost = -1;

}  // namespace

// --- The decision --------------------------------------------------------------------

bool TKSDBCursor::FieldDefinitionChanged(const TKSDBFieldDefinition& Old, const TKSDBFieldDefinition& New) {
  // AlterTable compares definitions at the same position, so a differing FieldNum means that a
  // field was moved, added or dropped. What is not tested, such as the field's name, does not by
  // itself cause a copy.
  if (Old.FieldNum != New.FieldNum || Old.DataType != New.DataType || Old.DataSize != New.DataSize ||
      Old.DataDecimals != New.DataDecimals || Old.Required != New.Required || Old.CharCase != New.CharCase ||
      Old.Compression != New.Compression)
    return true;
  // Blank values of a new auto-increment field receive numbers.
  if (Old.DataType == KSDB_TYPE_INTEGER && Old.SubType == 0 && New.SubType == KSDB_SUBTYPE_AUTOINC) return true;
  // Changed bounds need a copy because the stored records have to meet them: the copy learns of a
  // KSDB_MINVALERR or KSDB_MAXVALERR from AppendRecord.
  return !ks::SameText(Old.Default, New.Default) || !ks::SameText(Old.Minimum, New.Minimum) ||
         !ks::SameText(Old.Maximum, New.Maximum);
}

// Compares what decides the keys and their order. The index name is not part of it, so renaming an
// index costs no rebuild. A key field whose own definition differs counts as a change. Raises
// KSDB_OUTOFRANGE when the key names a field that NewFields lacks.
bool TKSDBCursor::IndexDefinitionChanged(const TKSDBIndexDefinition& Old, const TKSDBIndexDefinition& New,
                                         const std::vector<TKSDBFieldDefinition>& NewFields) const {
  if (Old.KeySize != New.KeySize || Old.KeyFieldCount != New.KeyFieldCount ||
      Old.KeyCaseInsensitive != New.KeyCaseInsensitive || Old.KeyUnique != New.KeyUnique ||
      Old.KeyCompressionType != New.KeyCompressionType || Old.NoKeyStatistics != New.NoKeyStatistics)
    return true;
  for (int32_t k = 0; k < KSDB_MAX_KEY_FIELDS && New.KeyFields[k] != 0; ++k) {
    const uint16_t number = New.KeyFields[k];
    if (number != Old.KeyFields[k] || New.KeyDescendingFields[k] != Old.KeyDescendingFields[k]) return true;
    // The record ID and hash compare with themselves.
    if (KSDBIsPseudoField(number)) continue;
    const TKSDBFieldDefinition* newField = nullptr;
    for (const TKSDBFieldDefinition& f : NewFields)
      if (f.FieldNum == number) newField = &f;
    if (newField == nullptr) RaiseError(KSDB_OUTOFRANGE, {}, New.IndexName);
    // The key's field number serves as a position here: in a finished table the two are equal,
    // which RenumberFields restores after a restructure.
    const TKSDBFieldDefinition* oldField = FTableManager->GetFieldDefinitionByPos(Old.KeyFields[k]);
    if (oldField == nullptr || FieldDefinitionChanged(*oldField, *newField)) return true;
  }
  return false;
}

// NewTextIndexStopWords has to be set, as it is dereferenced untested; AlterTable fills it in
// first. The comparison is with the parameters in force, so it has to be made before
// SetTextIndexParams installs the new ones.
bool TKSDBCursor::TextParamsDiffer(const TKSDBTableDefinition& Definition) {
  TKSDBLocaleStringList wanted;
  wanted.SetLocaleID(Definition.NewLocaleID);
  for (const std::string& word : *Definition.NewTextIndexStopWords) wanted.Add(word);
  return !KSDBLocaleStringListsEqual(Definition.NewLocaleID, &GetTextStopWords(), &wanted) ||
         GetTextSpaceChars() != Definition.NewTextIndexSpaceChars ||
         GetTextIncludeChars() != Definition.NewTextIndexIncludeChars;
}

void TKSDBCursor::AlterTable(const TKSDBTableDefinition& Definition, bool SuppressBackups, bool /*SendProgress*/,
                             bool /*SendDataLost*/) {
  CheckTransaction();
  CheckNotOpen();
  CheckExclusive();
  CheckNotReadOnly();
  TKSDBTableDefinition d = Definition;
  KSDBCheckTableDefinition(d, {GetProperTableName(), ProperDatabaseName()});
  if (IsRemote()) RaiseRemote();

  OpenCursor();
  // Closes the cursor on every way out, errors included; after a successful restructure it is
  // already closed by then. Quietly keeps an exception from leaving the destructor, which would
  // end the program.
  struct TClose {
    TKSDBCursor& C;
    ~TClose() {
      Quietly([&] { C.CloseCursor(); });
    }
  } close{*this};
  SelectIndex(KSDB_PHYSICAL_ORDER);

  // The effective options: what is not given stays as it is.
  if (!d.NewTextIndexStopWords) d.NewTextIndexStopWords = TextStopWordList();
  // A default-constructed character set counts as not given, as do a missing stop word list and an
  // auto-increment number of -1. Left unfilled, the text options would look like changes to
  // TextParamsDiffer and cost a rebuild.
  if (d.NewTextIndexSpaceChars == TKSDBTextCharSet{}) d.NewTextIndexSpaceChars = GetTextSpaceChars();
  if (d.NewTextIndexIncludeChars == TKSDBTextCharSet{}) d.NewTextIndexIncludeChars = GetTextIncludeChars();
  if (d.NewLastAutoIncID == -1) d.NewLastAutoIncID = LastAutoIncID();

  const TKSDBDataHeader& header = FTableManager->DataFile().Header();
  const std::string password = header.Encrypted ? FTableManager->GetPassword() : std::string();
  // These settings apply to the table as a whole, so a change in one forces the copy. The field
  // count is tested here as well: when it differs, the loop below does not run and cannot index
  // past the end of FieldDefinitions.
  bool restructure = d.NewEncrypted != header.Encrypted || d.NewPassword != password ||
                     d.NewIndexPageSize != header.IndexPageSize || d.NewBlobBlockSize != header.BlobBlockSize ||
                     d.NewLocaleID != header.LocaleID ||
                     static_cast<int32_t>(d.FieldDefinitions.size()) != FTableManager->FieldCount();
  // Fields are compared by position. Swapping fields 1 and 2 puts number 2 at position 1, where
  // the old number is 1, so a mere change of order also restructures the table.
  for (int32_t pos = 1; !restructure && pos <= FTableManager->FieldCount(); ++pos)
    restructure = FieldDefinitionChanged(*FTableManager->GetFieldDefinitionByPos(pos), d.FieldDefinitions[pos - 1]);
  if (restructure) {
    RestructureTable(d, SuppressBackups);
    return;
  }

  TKSDBIndexFile& index = FTableManager->IndexFile();
  // A differing number of indexes settles it before the loop, which would otherwise ask for slots
  // the table does not have. Slot 0 is not counted in NumberOfIndexes, hence the <=; the full-text
  // slot lies apart and is compared on its own.
  bool rebuild = d.NumberOfIndexes != index.IndexCount() || TextParamsDiffer(d);
  for (int32_t slot = 0; !rebuild && slot <= d.NumberOfIndexes; ++slot)
    rebuild = IndexDefinitionChanged(index.GetIndexDefinition(slot), d.IndexDefinitions[slot], d.FieldDefinitions);
  if (!rebuild)
    rebuild = IndexDefinitionChanged(index.GetIndexDefinition(KSDB_TEXT_INDEX_POS),
                                     d.IndexDefinitions[KSDB_TEXT_INDEX_POS], d.FieldDefinitions);
  if (rebuild) {
    RebuildAlteredIndexes(d, SuppressBackups);
    return;
  }
  WriteAlteredHeaders(d);
}

// --- Headers only ---------------------------------------------------------------------

void TKSDBCursor::WriteAlteredHeaders(const TKSDBTableDefinition& Definition) {
  // Also the last step of an index rebuild, when the handler can no longer abandon it. Slots 0 to
  // NumberOfIndexes are written here; a changed full-text definition is set by the rebuild itself.
  for (int32_t pos = 1; pos <= static_cast<int32_t>(Definition.FieldDefinitions.size()); ++pos)
    FTableManager->UpdateFieldDefinitionByPos(pos, Definition.FieldDefinitions[pos - 1]);
  for (int32_t slot = 0; slot <= Definition.NumberOfIndexes; ++slot)
    FTableManager->UpdateIndexDefinition(slot, Definition.IndexDefinitions[slot]);
  FTableManager->UpdateDataHeader(Definition.NewLocaleID, Definition.NewUserMajorVersion,
                                  Definition.NewUserMinorVersion, Definition.NewEncrypted, Definition.NewPassword,
                                  Definition.NewDescription, Definition.NewIndexPageSize, Definition.NewBlobBlockSize,
                                  Definition.NewLastAutoIncID);
  FlushBuffers(true, false, true, true, false);
}

// --- Index rebuild ----------------------------------------------------------------------

void TKSDBCursor::RebuildAlteredIndexes(const TKSDBTableDefinition& Definition, bool SuppressBackups) {
  TKSDBIndexFile& index = FTableManager->IndexFile();
  const int32_t oldCount = index.IndexCount();
  const int32_t newCount = Definition.NumberOfIndexes;
  const auto& wanted = Definition.IndexDefinitions;
  // Marks the slots that are filled anew. Later it tells DropViolatingRecords which indexes hold
  // no key of a violating record.
  std::array<bool, KSDB_INDEX_SLOTS> changed{};
  bool cont = true;
  bool stopAsking = false;
  TViolatingRecords violating;
  // The copy has to be made before the first change to the index file: PutBackIndexFile relies on
  // it both after an error and after an abandoned walk.
  FTableManager->InternalBackupIndex(FDatabaseManager);
  try {
    // At most one of these two loops runs. Going from 4 indexes to 2 deletes positions 4 and 3,
    // the highest first so that those still to go keep their place; going from 2 to 4 sets up
    // positions 4 and 3 and marks them for filling.
    for (int32_t pos = oldCount; pos > newCount; --pos) DeleteIndexByPos(pos, false, true);
    for (int32_t pos = newCount; pos > oldCount; --pos) {
      index.SetIndexDefinition(pos, wanted[pos]);
      changed[pos] = true;
    }
    for (int32_t pos = 0; pos <= std::min(oldCount, newCount); ++pos) {
      if (!IndexDefinitionChanged(index.GetIndexDefinition(pos), wanted[pos], Definition.FieldDefinitions)) continue;
      // Also the record-ID index gives its pages back when a key takes its
      // place.
      FIndexNavigator->TreeAt(pos).ReleaseIndexPages(index.GetRootPageNumber(pos));
      // The comparison and the release of the pages read the old definition and root page from
      // this slot, so both come before it is overwritten.
      index.SetIndexDefinition(pos, wanted[pos]);
      changed[pos] = true;
    }
    // Kept in a variable because SetTextIndexParams below replaces the parameters compared here;
    // asked again afterwards, the answer would be different.
    const bool textChanged =
        TextParamsDiffer(Definition) ||
        IndexDefinitionChanged(index.GetIndexDefinition(KSDB_TEXT_INDEX_POS), wanted[KSDB_TEXT_INDEX_POS],
                               Definition.FieldDefinitions);
    if (textChanged) {
      TextTree().Tree().ReleaseIndexPages(index.GetRootPageNumber(KSDB_TEXT_INDEX_POS));
      index.SetIndexDefinition(KSDB_TEXT_INDEX_POS, wanted[KSDB_TEXT_INDEX_POS]);
      changed[KSDB_TEXT_INDEX_POS] = true;
    }
    index.SetIndexCount(newCount);
    // The navigator and the full-text tree still reflect the old definitions. They are renewed
    // once the slots and the count are final, and before KeysAt, TreeAt or TextIndexAddRecord is
    // used.
    FIndexNavigator->Rebuild();
    FIndexNavigator->SelectIndex(KSDB_PHYSICAL_ORDER);
    TextTree().Reset();

    std::vector<int32_t> rebuilt;
    for (int32_t pos = 0; pos <= newCount; ++pos)
      if (changed[pos]) rebuilt.push_back(pos);
    if (!rebuilt.empty() || textChanged) {
      if (textChanged) {
        SetTextIndexParams(&*Definition.NewTextIndexStopWords, Definition.NewTextIndexSpaceChars,
                           Definition.NewTextIndexIncludeChars);
        WriteTextIndexParams();
      }
      const int32_t used = PhysicalRecordsUsed();
      TWalkProgress progress(OnProgress, SessionManager()->GetProgressPercent(), used);
      std::vector<uint8_t> record(FRecordSize), key(KSDB_MAX_KEY_SIZE);
      for (int32_t n = 1; n <= used && cont; ++n) {
        ReadRecord(n, record.data());
        if (record[0] != KSDB_RECORD_FREE) {
          try {
            // All unique keys of a record are checked before one is inserted. Say indexes 1 and 2
            // are rebuilt and record 7 has a duplicate in index 2 only: inserting into index 1
            // first would leave a key there that DropViolatingRecords, told to skip rebuilt
            // indexes, would not remove.
            for (int32_t pos : rebuilt) {
              // Slot 0 is checked whatever its KeyUnique says.
              if (pos != 0 && !wanted[pos].KeyUnique) continue;
              FIndexNavigator->KeysAt(pos).GetKeyValues(record.data(), key.data());
              if (FIndexNavigator->TreeAt(pos).IndexKeyExists(key.data()))
                FIndexNavigator->TreeAt(pos).RaiseKeyViolation();
            }
            for (int32_t pos : rebuilt) {
              FIndexNavigator->KeysAt(pos).GetKeyValues(record.data(), key.data());
              FIndexNavigator->TreeAt(pos).InsertIndexKey(key.data(), n);
            }
            if (textChanged) TextIndexAddRecord(record.data(), n);
          } catch (const EKSDBEngineError& e) {
            if (e.ErrorCode() == KSDB_KEYVIOL) {
              // stopAsking silences the handler but not the noting: later violations are still
              // collected while cont holds. The record's image is stored with its number because
              // the next read overwrites the buffer.
              if (!stopAsking) DoDataLost(kLostKeyViolation, e.ErrorIndexName(), cont, stopAsking);
              if (cont) violating.emplace_back(n, record);
            } else if (!stopAsking) {
              DoDataLost(kLostUnknown, {}, cont, stopAsking);
            }
          } catch (const std::exception&) {
            DoDataLost(kLostUnknown, {}, cont, stopAsking);
          }
        }
        progress.At(n);
      }
      if (cont) progress.Finish();
    }
    if (cont) FlushBuffers(true, false, true, true, false);
  } catch (...) {
    // A failure to put the file back is swallowed here so that the caller sees the original error.
    Quietly([&] { PutBackIndexFile(); });
    throw;
  }
  // Abandoning is not an error, so the method returns normally. A failure to put the index file
  // back does reach the caller here.
  if (!cont) {
    PutBackIndexFile();
    return;
  }
  // A violating record found none of its keys in the rebuilt indexes (the
  // unique checks come before any insert) and, when the full-text index was
  // rebuilt, added no words to it; every other index holds its keys.
  const bool textRebuilt = changed[KSDB_TEXT_INDEX_POS];
  DropViolatingRecords(violating, [&changed](int32_t pos) { return !changed[pos]; }, !textRebuilt);
  FTableManager->InternalRestoreIndex(FDatabaseManager, true, SuppressBackups);
  WriteAlteredHeaders(Definition);
}

// --- Full restructure ---------------------------------------------------------------------

void TKSDBCursor::RenumberFields() {
  // Gives each field its position as its number and changes the key fields to match. If field 2 of
  // 1, 2 and 3 was dropped, the new table holds 1 and 3; afterwards they are 1 and 2, and an index
  // on 3 refers to 2. Copies are used so that fields and keys are renumbered together before
  // either is written back.
  TKSDBDataFile& data = FTableManager->DataFile();
  TKSDBIndexFile& index = FTableManager->IndexFile();
  const int32_t count = data.FieldCount();
  std::vector<TKSDBFieldDefinition> fields;
  for (int32_t pos = 1; pos <= count; ++pos) fields.push_back(*data.GetFieldDefinitionByPos(pos));
  std::array<TKSDBIndexDefinition, KSDB_INDEX_SLOTS> indexes = CurrentIndexDefinitions();
  KSDBNumberFieldsByPosition(fields, index.IndexCount(), indexes);
  for (int32_t slot = 0; slot <= index.IndexCount(); ++slot) index.UpdateIndexDefinition(slot, indexes[slot]);
  index.UpdateIndexDefinition(KSDB_TEXT_INDEX_POS, indexes[KSDB_TEXT_INDEX_POS]);
  for (int32_t pos = 1; pos <= count; ++pos) data.UpdateFieldDefinitionByPos(pos, fields[pos - 1]);
}

// Copies the used records into Target, converting values on the way. A record that cannot be
// appended is reported and left out, and the copy goes on unless the handler clears Continue,
// which the caller reads as the outcome. Target must still carry the old field numbers.
void TKSDBCursor::CopyAlteredRecords(TKSDBCursor& Target, const std::vector<TKSDBFieldDefinition>& NewFields,
                                     bool& Continue) {
  // Each stored source field and the target field that continues it
  // (nullptr: the field is dropped).
  struct TMove {
    int32_t FromPos;
    const TKSDBFieldDefinition* From;
    const TKSDBFieldDefinition* To;
  };
  std::vector<TMove> moves;
  for (int32_t pos = 1; pos <= FFieldCount; ++pos) {
    const TKSDBFieldDefinition* from = GetFieldDefinition(pos);
    if (from->Hidden) continue;
    const TKSDBFieldDefinition* to = nullptr;
    // Fields are matched by number, so a renamed field keeps its values. A new field that
    // continues none has no entry in moves and keeps what InitRecord gives it.
    for (const TKSDBFieldDefinition& f : NewFields)
      if (f.FieldNum == from->FieldNum) to = Target.GetFieldDefinition(f.FieldNum);
    moves.push_back({pos, from, to});
  }
  bool stopAsking = false;
  auto lost = [&](uint8_t cause, const std::string& context) {
    if (!stopAsking) DoDataLost(cause, context, Continue, stopAsking);
  };
  std::vector<uint8_t> record(FRecordSize), copy(Target.RecordSize()), value;

  // Carries one value over; the cause of its loss, or kNothingLost.
  auto move = [&](const TMove& m) -> int {
    if (m.To == nullptr) return kLostField;
    const TKSDBFieldDefinition& from = *m.From;
    const TKSDBFieldDefinition& to = *m.To;
    // The byte at the field's offset is 0 for a blank value. Blank is put explicitly, replacing
    // whatever InitRecord left there.
    if (record[from.Offset] == 0) {
      Target.PutField(to.FieldNum, copy.data(), nullptr);
      return kNothingLost;
    }
    if (from.DataType == KSDB_TYPE_BLOB) {
      std::vector<uint8_t> bytes;
      // A BLOB that cannot be read costs this one field, reported as a conversion loss. A failure
      // while writing to the target is not caught here and ends the alteration.
      try {
        bytes = KSDBReadBlobValue(*this, from, record.data());
      } catch (const std::exception&) {
        return kLostConversion;
      }
      if (to.DataType == KSDB_TYPE_BLOB) {
        KSDBWriteBlobValue(Target, to, copy.data(), bytes.data(), static_cast<int32_t>(bytes.size()));
        return kNothingLost;
      }
      if (from.SubType == KSDB_SUBTYPE_MEMO && to.DataType == KSDB_TYPE_STRING) {
        std::string text(bytes.begin(), bytes.begin() + std::min<ptrdiff_t>(bytes.size(), kMemoToStringBytes));
        Target.PutField(to.FieldNum, copy.data(), text.c_str());
        return kNothingLost;
      }
      return kLostConversion;
    }
    // ConvertFieldValue works in place, so the buffer has to hold the value before and after:
    // turning a 4-byte number into a string of 30 takes room for 30, plus the closing zero.
    const size_t room = std::max<size_t>({from.DataSize, to.DataSize, KSDB_MAX_KEY_SIZE}) + 1;
    value.assign(room, 0);
    bool blank = false;
    GetField(m.FromPos, record.data(), value.data(), blank);
    if (to.DataType == KSDB_TYPE_BLOB) {
      // A string is stored up to its closing zero, so "abc" in a field of 20 gives a BLOB of 3
      // bytes. Other types are stored as their DataSize raw bytes.
      const auto length = from.DataType == KSDB_TYPE_STRING
                              ? static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(value.data()), room))
                              : static_cast<int32_t>(from.DataSize);
      KSDBWriteBlobValue(Target, to, copy.data(), value.data(), length);
      return kNothingLost;
    }
    if ((from.DataType != to.DataType || from.DataSize != to.DataSize || from.DataDecimals != to.DataDecimals) &&
        !KSDBGetExpressionServices().ConvertFieldValue(from.DataType, from.DataSize, from.DataDecimals, to.DataType,
                                                       to.DataSize, to.DataDecimals, value.data()))
      return kLostConversion;
    Target.PutField(to.FieldNum, copy.data(), value.data());
    return kNothingLost;
  };

  const int32_t used = PhysicalRecordsUsed();
  TWalkProgress progress(OnProgress, SessionManager()->GetProgressPercent(), used);
  for (int32_t n = 1; n <= used && Continue; ++n) {
    ReadRecord(n, record.data());
    if (record[0] == KSDB_RECORD_FREE) {
      progress.At(n);
      continue;
    }
    Target.InitRecord(copy.data());
    for (const TMove& m : moves) {
      const int cause = move(m);
      // A dropped field is reported for each record, blank or not, until stopAsking is set. If the
      // handler abandons the copy, the rest of the record is skipped and it is not appended.
      if (cause != kNothingLost) lost(static_cast<uint8_t>(cause), m.From->FieldName);
      if (!Continue) break;
    }
    if (Continue) {
      // The target gives out no record IDs during the copy (SetSuppressRecordIDs), so the old ID
      // is carried over by hand.
      PutRecordID(copy.data(), GetRecordID(record.data()));
      try {
        Target.AppendRecord(copy.data(), false, true, false, false, false);
      } catch (const EKSDBEngineError& e) {
        Target.FreeAllBlobs(true, true);
        switch (e.ErrorCode()) {
          case KSDB_KEYVIOL:
            lost(kLostKeyViolation, e.ErrorIndexName());
            break;
          case KSDB_MINVALERR:
          case KSDB_MAXVALERR:
          case KSDB_REQDERR:
            lost(kLostValidity, e.ErrorFieldName());
            break;
          default:
            lost(kLostUnknown, {});
        }
      } catch (const std::exception&) {
        Target.FreeAllBlobs(true, true);
        lost(kLostUnknown, {});
      }
    }
    // KSDBWriteBlobValue leaves its BLOB open for AppendRecord to store. Without this call the
    // open BLOBs of one record would still be there for the next.
    Target.FreeAllBlobs(true, true);
    FreeAllBlobs(false, true);
    progress.At(n);
  }
  if (Continue) progress.Finish();
}

void TKSDBCursor::RestructureTable(const TKSDBTableDefinition& Definition, bool SuppressBackups) {
  const std::string made = TKSDBDatabaseManager::BareTableName(FDatabaseManager->GetTempTableName(),
                                                               KSDBGetEngineManager()->DataExtension());
  TKSDBCursor* target = Create(FDatabaseManager);
  bool placed = false;
  // Creating the new table tells the session its password; one that the
  // session did not know before is forgotten again at the end, so the
  // table then opens as any encrypted table does, with the password given.
  const std::string forget =
      Definition.NewEncrypted && !SessionManager()->CheckForPassword(Definition.NewPassword) ? Definition.NewPassword
                                                                                             : std::string();
  struct TCleanUp {
    // References, because the guard has to see later changes: target becomes null once it is
    // destroyed, and placed becomes true once the new table is in place.
    TKSDBCursor*& Target;
    TKSDBDatabaseManager& Db;
    const std::string& Made;
    bool& Placed;
    const std::string& Forget;
    ~TCleanUp() {
      if (Target != nullptr) {
        Quietly([&] { Target->CloseCursor(); });
        Target->Destroy();
      }
      if (!Placed) KSDBRemoveTableFiles(Db, Made);
      if (!Forget.empty()) Db.SessionManager()->DeletePassword(Forget);
    }
  } cleanUp{target, *FDatabaseManager, made, placed, forget};

  target->SetTableName(made);
  target->SetErrorTableName(ProperTableName());
  target->SetExclusive(true);
  // Until the fields are renumbered, the new table's fields carry the
  // numbers of the fields they continue.
  target->SetAlteringStructure(true);
  target->SetSuppressRecordIDs(true);
  target->SetSuppressTriggers(true);
  target->CreateTable(Definition, true, true);
  target->SelectIndex(KSDB_PHYSICAL_ORDER);

  bool cont = true;
  CopyAlteredRecords(*target, Definition.FieldDefinitions, cont);
  if (!cont) return;
  // Comes after the copy, which finds the target's fields by their old numbers.
  target->RenumberFields();
  // The higher number wins: with 120 reached while copying and 100 asked for, 120 stays; with 500
  // asked for, it becomes 500.
  target->SetLastAutoIncID(std::max(target->LastAutoIncID(), Definition.NewLastAutoIncID));
  // The copied records brought their IDs along, so the counter has to go on from the old table's
  // last one; otherwise a new record could repeat an ID.
  target->SetLastRecordID(LastRecordID());
  target->FlushBuffers(true, false, true, true, false);
  target->CloseCursor();
  target->Destroy();
  target = nullptr;
  CloseCursor();
  // The old files stay as backups until the new table is in place.
  KSDBReplaceTable(*FDatabaseManager, FTableName, made);
  // Set after the replacement has returned; if that throws, the guard still removes the new
  // table's files.
  placed = true;
  if (SuppressBackups || FDatabaseManager->InMemory()) KSDBRemoveTableBackups(*FDatabaseManager, FTableName);
}

}  // namespace ksdb
