// The header checks of the index file: CheckHeader raises 8961 at the first
// fault, RepairHeader reports every fault and, unless it only verifies, mends
// it.
#include <algorithm>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/definition_store.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdblb/text_names.h"
#include "engine/storage/ksdblb/text_strings.h"
#include "engine/storage/ksdben/indexfile.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

// Takes the place of the usual fixed suffix in messages about a key field that the repair drops,
// since the index then has one field fewer.
const char* const kRemovedField = ", error fixed and field removed from index";

// The width a key field adds to a key: the record ID 5, the record hash 17,
// any other field its key width + 1; 0 for a field that cannot be a key field.
int32_t KeyFieldWidth(TKSDBDataFile* dataFile, uint16_t fieldNum) {
  // The two pseudo fields are answered before the data file is asked, so they have a width even
  // when dataFile is null.
  if (fieldNum == KSDB_RECORDID_FIELDNUM) return 5;
  if (fieldNum == KSDB_RECORDHASH_FIELDNUM) return 17;
  const TKSDBFieldDefinition* f = dataFile ? dataFile->GetFieldDefinitionByNumber(fieldNum) : nullptr;
  if (f == nullptr || f->DataType == KSDB_TYPE_BLOB) return 0;
  return KSDBKeyWidth(*f) + 1;
}

// A string field or a memo field: what the full-text index may hold.
bool IsTextField(TKSDBDataFile* dataFile, uint16_t fieldNum, const TKSDBFieldDefinition** field) {
  // The field is handed back even when the answer is false, so a caller can tell a field of the
  // wrong type (not null) from a number with no definition (null).
  const TKSDBFieldDefinition* f =
      dataFile && !KSDBIsPseudoField(fieldNum) ? dataFile->GetFieldDefinitionByNumber(fieldNum) : nullptr;
  *field = f;
  return f != nullptr &&
         (f->DataType == KSDB_TYPE_STRING || (f->DataType == KSDB_TYPE_BLOB && f->SubType == KSDB_SUBTYPE_MEMO));
}

// Whether a non-zero entry follows position I of the key-field list.
bool NonZeroAfter(const TKSDBIndexDefinition& d, int i) {
  // The list ends at its first zero, so a zero with a number after it is a gap and not the end: in
  // 3, 0, 7 position 1 is a gap, in 3, 7, 0 position 2 is the end.
  for (int j = i + 1; j < KSDB_MAX_KEY_FIELDS; ++j) {
    if (d.KeyFields[j] != 0) return true;
  }
  return false;
}

// Closes the list over entry i. Both arrays move together so that each descending flag stays with
// its field: removing entry 0 of 4, 9, 0 leaves 9, 0, 0. KeyFieldCount is left to the caller.
void RemoveKeyField(TKSDBIndexDefinition& d, int i) {
  for (int j = i; j < KSDB_MAX_KEY_FIELDS - 1; ++j) {
    d.KeyFields[j] = d.KeyFields[j + 1];
    d.KeyDescendingFields[j] = d.KeyDescendingFields[j + 1];
  }
  d.KeyFields[KSDB_MAX_KEY_FIELDS - 1] = 0;
  d.KeyDescendingFields[KSDB_MAX_KEY_FIELDS - 1] = false;
}

// A name that is blank once trimmed has no first character to test and counts as invalid.
bool SecondaryNameStarts(const std::string& name) {
  std::string t = ks::UpperCase(ks::Trim(name));
  return !t.empty() && KSDBIsIdentStartChar(t[0]);
}

// The SQL name of a data type, for the full-text field message.
std::string TypeDescription(const TKSDBFieldDefinition& f) {
  return KSDBDataTypeToSQLStr(f.DataType, f.SubType, f.Length, f.Decimals);
}

}  // namespace

// Raises at the first fault and changes no header value. The file must reach to the end of its
// last used page: with 1,024-byte pages and NextEndingPage 11, ten pages are in use and the file
// needs 25,088 + 10,240 = 35,328 bytes. A longer file passes.
void TKSDBIndexFile::CheckHeader() {
  if (!ValidPageNumber(FHeader.NextFreePage)) HeaderCorrupt();
  // A file cut short in its pages (a copy or a write that stopped) would
  // only fail at the first page read past its end.  A server's table has
  // no file here to measure.
  if (!IsRemote() && GetSize() < GetHeaderSize() + static_cast<int64_t>(GetIOBlocksUsed()) * GetIOBlockSize()) BuffersCorrupt();
  // IndexCount comes from the file and bounds the loops over the root pages and the definitions
  // below, so it has to be checked before either is indexed with it.
  if (FHeader.IndexCount > KSDB_MAX_SECONDARY_INDEXES) HeaderCorrupt();
  for (int n = 0; n <= FHeader.IndexCount; ++n) {
    if (!ValidPageNumber(FHeader.RootPages[n]) || !ValidPageNumber(FHeader.DataRootPages[n])) HeaderCorrupt();
  }
  // The full-text slot lies outside 0..IndexCount, so the loop above does not reach its two roots.
  if (!ValidPageNumber(FHeader.RootPages[KSDB_TEXT_INDEX_POS]) ||
      !ValidPageNumber(FHeader.DataRootPages[KSDB_TEXT_INDEX_POS])) {
    HeaderCorrupt();
  }
  // Definitions an earlier open of this process read as they are now, with
  // the fields as they are now, passed the rest.
  const uint64_t fields = FDataFile != nullptr ? FDataFile->FieldsGeneration() : 0;
  // A generation of 0, which is also the answer without a data file, neither allows this shortcut
  // nor lets the result be kept below. A changed index count forces the full check too, as other
  // slots would then be in use.
  if (FDefinitionsChecked && fields != 0 && fields == FCheckedFieldsGeneration &&
      FCheckedIndexCount == FHeader.IndexCount)
    return;
  CheckDefinitions();
  // Reached only when CheckDefinitions did not raise, so what goes to the store has passed.
  // Without the bytes of an open there is nothing to keep.
  if (fields != 0 && !FSlotBytes.empty() && FCheckedIndexCount == FHeader.IndexCount && !IsRemote()) {
    definition_store::KeepIndexesChecked(FileName(), FHeader.IndexCount, GetIOBlockSize(), fields,
                                         std::move(FSlotBytes));
    FDefinitionsChecked = true;
    FCheckedFieldsGeneration = fields;
  }
  // The bytes serve one check only; they are dropped here whether or not they were handed to the
  // store.
  FSlotBytes.clear();
}

// Depends on IndexCount being in range already, which CheckHeader sees to. Slot 0, the named
// secondary slots and the full-text slot each have rules of their own.
void TKSDBIndexFile::CheckDefinitions() {
  for (int n = 0; n <= FHeader.IndexCount; ++n) {
    const TKSDBIndexDefinition& d = FIndexDefinitions[n];
    if (n == 0) {
      // The primary index is the one without a name; it must be unique and have at least one key
      // field.
      if (!d.IndexName.empty() || !d.KeyUnique || d.KeyFields[0] == 0) HeaderCorrupt();
    } else {
      if (d.IndexName.empty() || !KSDBIsIdentStartChar(d.IndexName[0])) HeaderCorrupt();
      if (d.IndexName.size() > static_cast<size_t>(TKSDBIndexDefinition::kIndexNameLength)) HeaderCorrupt();
      // Names are compared trimmed and without regard to case, so "Name" and "NAME " clash. The
      // comparison starts at slot 1 because the primary has no name.
      for (int m = 1; m <= FHeader.IndexCount; ++m) {
        if (m != n && ks::SameText(ks::Trim(FIndexDefinitions[m].IndexName), ks::Trim(d.IndexName))) HeaderCorrupt();
      }
    }
    if (d.KeyFieldCount < 1 || d.KeyFieldCount > KSDB_MAX_KEY_FIELDS) HeaderCorrupt();
    int32_t sum = 0;
    for (int i = 0; i < KSDB_MAX_KEY_FIELDS; ++i) {
      if (d.KeyFields[i] == 0) {
        if (NonZeroAfter(d, i)) HeaderCorrupt();
        break;
      }
      int32_t width = KeyFieldWidth(FDataFile, d.KeyFields[i]);
      if (width == 0) HeaderCorrupt();
      sum += width;
    }
    // The sum is of the field widths alone: record ID and record hash together give 5 + 17 = 22. A
    // key may take at most a third of a page's data area, so at least three such widths fit in one
    // page.
    if (sum < 1 || sum > KSDB_MAX_KEY_FIELDS_SIZE || sum > GetBufferSize() / 3) HeaderCorrupt();
  }
  const TKSDBIndexDefinition& t = FIndexDefinitions[KSDB_TEXT_INDEX_POS];
  // Unlike the other indexes, the full-text index may have no key fields at all, so only the upper
  // bound of its count is tested.
  if (t.KeyFieldCount > KSDB_MAX_KEY_FIELDS || !ks::SameText(t.IndexName, KSDB_TEXT_INDEX_NAME) ||
      t.KeySize != KSDB_TEXT_KEY_SIZE || t.KeyCompressionType != icFull || !t.NoKeyStatistics) {
    HeaderCorrupt();
  }
  for (int i = 0; i < KSDB_MAX_KEY_FIELDS; ++i) {
    if (t.KeyFields[i] == 0) {
      if (NonZeroAfter(t, i)) HeaderCorrupt();
      break;
    }
    const TKSDBFieldDefinition* f;
    if (!IsTextField(FDataFile, t.KeyFields[i], &f)) HeaderCorrupt();
  }
}

// The cursor serves only to supply the log; the repair itself works on the header and definitions
// in memory.
bool TKSDBIndexFile::RepairHeader(TKSDBCursor* cursor, bool verifyOnly) {
  return RepairHeaderTo(KSDBCursorRepairLog(cursor), verifyOnly);
}

// Walks the same ground as CheckHeader but goes on after a fault. When verifying, it reports and
// leaves the header and definitions as they are. The result is true only if nothing was found, so
// a repair that mended everything still returns false.
bool TKSDBIndexFile::RepairHeaderTo(TKSDBRepairLog* log, bool verifyOnly) {
  if (IsRemote()) RaiseRemoteNotAvailable();
  // The mends below write straight into the definitions. Marking all slots also drops
  // FDefinitionsChecked, so the next CheckHeader tests the definitions again instead of taking its
  // shortcut.
  UseAllSlots();
  const bool mend = !verifyOnly;
  bool found = false;
  auto report = [&](const std::string& text, const char* fixed = KSDB_ERROR_FIXED) {
    found = true;
    if (log) log->LogMessage(verifyOnly ? text : text + fixed);
  };

  if (!ValidPageNumber(FHeader.NextFreePage)) {
    report("Invalid free index page pointer");
    if (mend) FHeader.NextFreePage = 0;
  }
  // Keeps the walks within the secondary slots whatever count the file holds.
  const int last = std::min<int>(FHeader.IndexCount, KSDB_MAX_SECONDARY_INDEXES);
  for (int n = 0; n <= last; ++n) {
    TKSDBIndexDefinition& d = FIndexDefinitions[n];
    if (n == 0) {
      if (!d.IndexName.empty() || !d.KeyUnique || d.KeyFields[0] == 0) {
        report("Invalid primary index definition");
        if (mend) {
          // Without key fields there is nothing worth keeping and the automatic primary takes the
          // slot; otherwise the key fields stay and only the name and the unique flag are put
          // right.
          bool noFields = d.KeyFields[0] == 0;
          d.IndexName.clear();
          d.KeyUnique = true;
          if (noFields) d = TKSDBIndexDefinition::AutoPrimary();
        }
      }
    } else {
      if (!SecondaryNameStarts(d.IndexName)) {
        report("Invalid index name for index " + d.IndexName);
        // The prefix pushes the last character out when the name is already at full length. A
        // rejected "9AB" becomes "_9AB".
        if (mend) d.IndexName = ("_" + d.IndexName).substr(0, TKSDBIndexDefinition::kIndexNameLength);
      }
      if (d.IndexName.size() > static_cast<size_t>(TKSDBIndexDefinition::kIndexNameLength)) {
        report("Invalid index name (too long) for index " + d.IndexName);
        if (mend) d.IndexName.resize(TKSDBIndexDefinition::kIndexNameLength);
      }
      for (int m = 1; m <= last; ++m) {
        if (m != n && ks::SameText(ks::Trim(FIndexDefinitions[m].IndexName), ks::Trim(d.IndexName))) {
          // Only slot n is renamed. With "A" in slots 1 and 2, slot 1 becomes "_A" and slot 2 then
          // has no clash left; a verify renames nothing and so reports both slots.
          report("Duplicate index name for index " + d.IndexName);
          if (mend) d.IndexName = ("_" + d.IndexName).substr(0, TKSDBIndexDefinition::kIndexNameLength);
          break;
        }
      }
    }

    int32_t sum = 0;
    int walked = 0;
    for (int i = 0; i < KSDB_MAX_KEY_FIELDS;) {
      uint16_t num = d.KeyFields[i];
      // A gap is treated as an invalid field numbered 0. In 3, 0, 7 it is reported at position 1,
      // and the repair closes the list to 3, 7.
      bool inner0 = num == 0 && NonZeroAfter(d, i);
      if (num == 0 && !inner0) break;
      int32_t width = inner0 ? 0 : KeyFieldWidth(FDataFile, num);
      if (width == 0) {
        report("Invalid field number " + ks::IntToStr(num) + " in index " + d.IndexName, kRemovedField);
        if (mend) {
          RemoveKeyField(d, i);
          continue;  // the next entry moved into this place
        }
      } else {
        sum += width;
        // Counts only fields that can be key fields, in both modes; the key field count is
        // measured against this further down.
        ++walked;
      }
      ++i;
    }
    // An index whose key cannot be is removed; its stored size is then moot.
    const bool removing = sum < 1 || sum > KSDB_MAX_KEY_FIELDS_SIZE || sum > GetBufferSize() / 3;
    if (removing) {
      report("Invalid key size of " + ks::IntToStr(sum) + " for index " + d.IndexName,
             ", error fixed and index removed");
      // The index is only marked here. Deleting it now would disturb the slots this loop is still
      // walking.
      if (mend) d.RemoveIndex = true;
    }
    // A key that need not be unique is stored 4 bytes longer than its fields: a unique index on
    // the record ID has size 5, a non-unique one on the record hash 17 + 4 = 21.
    const int32_t keySize = sum + (d.KeyUnique ? 0 : 4);
    if (!removing && !d.RemoveIndex && d.KeySize != keySize) {
      report("Invalid key size of " + ks::IntToStr(d.KeySize) + " for index " + d.IndexName);
      if (mend) d.KeySize = static_cast<uint16_t>(keySize);
    }
    if (d.KeyFieldCount != walked) {
      report("Invalid key field count of " + ks::IntToStr(d.KeyFieldCount) + " for index " + d.IndexName);
      if (mend) d.KeyFieldCount = static_cast<uint8_t>(walked);
    }
    if (!ValidPageNumber(FHeader.RootPages[n])) {
      report("Invalid root page pointer for index " + d.IndexName);
      // A root of 0 stands for an index without pages, so the index loses its tree but keeps its
      // definition.
      if (mend) FHeader.RootPages[n] = 0;
    }
    if (!ValidPageNumber(FHeader.DataRootPages[n])) {
      report("Invalid data root page pointer for index " + d.IndexName);
      if (mend) FHeader.DataRootPages[n] = 0;
    }
  }

  TKSDBIndexDefinition& t = FIndexDefinitions[KSDB_TEXT_INDEX_POS];
  if (t.KeyFieldCount > KSDB_MAX_KEY_FIELDS || !ks::SameText(t.IndexName, KSDB_TEXT_INDEX_NAME) ||
      t.KeySize != KSDB_TEXT_KEY_SIZE || t.KeyCompressionType != icFull || !t.NoKeyStatistics) {
    report("Invalid index definition for index " + t.IndexName);
    if (mend) {
      t.IndexName = KSDB_TEXT_INDEX_NAME;
      t.KeySize = KSDB_TEXT_KEY_SIZE;
      t.KeyCompressionType = icFull;
      t.NoKeyStatistics = true;
    }
  }
  int walked = 0;
  for (int i = 0; i < KSDB_MAX_KEY_FIELDS;) {
    uint16_t num = t.KeyFields[i];
    bool inner0 = num == 0 && NonZeroAfter(t, i);
    if (num == 0 && !inner0) break;
    const TKSDBFieldDefinition* f = nullptr;
    if (inner0 || !IsTextField(FDataFile, num, &f)) {
      // For a gap IsTextField is not called and f stays null, so the gap is reported by its
      // number, 0, and not by a type.
      if (f != nullptr) {
        report("Invalid field type " + TypeDescription(*f) + " in index " + t.IndexName, kRemovedField);
      } else {
        report("Invalid field number " + ks::IntToStr(num) + " in index " + t.IndexName, kRemovedField);
      }
      if (mend) {
        RemoveKeyField(t, i);
        continue;
      }
    } else {
      ++walked;
    }
    ++i;
  }
  // Lowers the count to the fields that were kept, which also brings a count above the maximum
  // back into range.
  if (mend && t.KeyFieldCount > walked) t.KeyFieldCount = static_cast<uint8_t>(walked);
  if (!ValidPageNumber(FHeader.RootPages[KSDB_TEXT_INDEX_POS])) {
    report("Invalid root page pointer for index " + t.IndexName);
    if (mend) FHeader.RootPages[KSDB_TEXT_INDEX_POS] = 0;
  }
  if (!ValidPageNumber(FHeader.DataRootPages[KSDB_TEXT_INDEX_POS])) {
    report("Invalid data root page pointer for index " + t.IndexName);
    if (mend) FHeader.DataRootPages[KSDB_TEXT_INDEX_POS] = 0;
  }

  if (mend) {
    // Runs from the highest slot down, so that a deletion does not move the slots still to be
    // visited.
    for (int n = last; n >= 0; --n) {
      if (!FIndexDefinitions[n].RemoveIndex) continue;
      DeleteIndex(n, true);
      FIndexDefinitions[n].RemoveIndex = false;
    }
    // Done on every repair, even one that found nothing: the header and the definitions are both
    // marked as changed.
    FHeader.VersionNum = KSDB_TABLE_VERSION;
    FHeader.IsDirty = true;
    FIndexesAreDirty = true;
  }
  return !found;
}

}  // namespace ksdb
