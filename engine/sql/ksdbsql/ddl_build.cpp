// The definitions of CREATE TABLE, CREATE INDEX and ALTER TABLE, built from
// the parsed items during preparation, and the execution of the four
// table-definition statements through the target's cursor.
//
// Preparation only reads the table; every change is one storage-engine
// operation at execution, which leaves the table as it was when it fails.
#include <algorithm>

#include "engine/sql/ksdbexpr/typecheck.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdblb/text_compare.h"

namespace ksdb {

namespace {

// Length counts bytes, not characters, and is an upper limit only: text that is already shorter
// comes back whole, and an empty string stays empty.
std::string Cut(const std::string& Text, size_t Length) { return Text.substr(0, Length); }

bool SameName(const std::string& A, const std::string& B) { return KSDBCompareText(A, B) == 0; }

// Slot 0 of a table without a defined primary key: the record ID.
TKSDBIndexDefinition RecordIDPrimary() {
  TKSDBIndexDefinition d;
  d.KeyFieldCount = 1;
  d.KeyFields[0] = KSDB_RECORDID_FIELDNUM;
  return d;
}

// Returns the zero-based place in the list, not the column's FieldNum, and -1 when no name
// matches. The two numbers drift apart once ALTER TABLE has moved or dropped columns, so a caller
// that needs the number must read Fields[at].FieldNum.
int32_t FindField(const std::vector<TKSDBFieldDefinition>& Fields, const std::string& Name) {
  for (size_t i = 0; i < Fields.size(); ++i) {
    if (SameName(Fields[i].FieldName, Name)) return static_cast<int32_t>(i);
  }
  return -1;
}

// Opens the target for preparation exclusively and closes it again when the
// preparation ends, so that the definitions are built from a table nobody
// changes meanwhile.
class TPrepareOpen {
 public:
  // The three modes are set before the open. If OpenCursor raises, the constructor has not
  // finished and the destructor does not run, so no close is attempted.
  explicit TPrepareOpen(TKSDBCursor& Cursor) : FCursor(Cursor) {
    FCursor.SetExclusive(true);
    FCursor.SetTemporary(false);
    FCursor.SetResultSet(false);
    FCursor.OpenCursor();
  }
  ~TPrepareOpen() {
    // The destructor also runs while an error raised during preparation is unwinding. A second
    // exception leaving it would end the process, so a failed close is swallowed.
    try {
      FCursor.CloseCursor();
    } catch (...) {
      // Nothing was written; the close only releases.
    }
  }
  TPrepareOpen(const TPrepareOpen&) = delete;
  TPrepareOpen& operator=(const TPrepareOpen&) = delete;

 private:
  TKSDBCursor& FCursor;
};

}  // namespace

// Leaves FieldNum untouched, because numbering differs by statement: CREATE TABLE counts from 1
// and ALTER TABLE continues after the highest number in use. Length and Decimals are written only
// for the types that carry them, so callers pass a freshly constructed definition.
void TKSDBQueryManager::FillFieldDefinition(const TKSDBCreateField& Item, TKSDBFieldDefinition& Definition) const {
  Definition.DataType = Item.FDataType;
  Definition.SubType = Item.FSubType;
  if (Item.FDataType == KSDB_TYPE_STRING || Item.FDataType == KSDB_TYPE_BYTES ||
      Item.FDataType == KSDB_TYPE_VARBYTES) {
    Definition.Length = static_cast<uint16_t>(Item.FLength);
  }
  if (Item.FDataType == KSDB_TYPE_BCD) Definition.Decimals = Item.FDecimals;
  Definition.FieldName = Cut(Item.FFieldName, TKSDBFieldDefinition::kFieldNameLength);
  Definition.Description = Cut(Item.FDescription, TKSDBFieldDefinition::kTextLength);
  Definition.ExpressionField = false;
  Definition.CharCase = Item.FCharCase;
  Definition.Required = Item.FRequired;
  Definition.Default = Cut(Item.FDefaultValue, TKSDBFieldDefinition::kTextLength);
  Definition.Minimum = Cut(Item.FMinimumValue, TKSDBFieldDefinition::kTextLength);
  Definition.Maximum = Cut(Item.FMaximumValue, TKSDBFieldDefinition::kTextLength);
  Definition.Compression = Item.FCompression;
  // Comes last, once type, length and decimals are in place.
  KSDBSetDataSize(Definition);
}

// Turns key column names into field numbers against the given list, so that list must already be
// in the state the index will be built on. Every name either resolves or raises an error, which
// means no key slot is left unfilled on return.
void TKSDBQueryManager::BuildIndexDefinition(const TKSDBCreateIndex& Item, TKSDBIndexDefinition& Definition,
                                             const std::vector<TKSDBFieldDefinition>& Fields) {
  Definition = TKSDBIndexDefinition{};
  Definition.IndexName = Cut(Item.FIndexName, TKSDBIndexDefinition::kIndexNameLength);
  Definition.KeyUnique = Item.FUnique;
  Definition.KeyCaseInsensitive = Item.FCaseInsensitive;
  Definition.KeyCompressionType = Item.FCompressionLevel;
  Definition.NoKeyStatistics = Item.FNoKeyStats;
  Definition.KeyFieldCount = static_cast<uint8_t>(Item.FFieldsList.size());
  for (size_t j = 0; j < Item.FFieldsList.size(); ++j) {
    const TKSDBCreateIndexField& key = *Item.FFieldsList[j];
    int32_t at = FindField(Fields, key.FFieldName);
    // The table's own columns are tried first, so a real column wins over a record ID or record
    // hash pseudo-column of the same name.
    if (at >= 0) {
      Definition.KeyFields[j] = Fields[at].FieldNum;
    } else if (SameName(key.FFieldName, KSDB_RECORDID_FIELDNAME)) {
      Definition.KeyFields[j] = KSDB_RECORDID_FIELDNUM;
    } else if (SameName(key.FFieldName, KSDB_RECORDHASH_FIELDNAME)) {
      Definition.KeyFields[j] = KSDB_RECORDHASH_FIELDNUM;
    } else if (key.FExpressionTokens) {
      // With a parsed token the error points at the key column itself. Without one, the branch
      // below falls back to the position of the whole index item.
      Verifier().ExpectedExpressionError(key.FExpressionTokens.get(), "column name");
    } else {
      Verifier().GeneralError(static_cast<int32_t>(Item.FLine), static_cast<int32_t>(Item.FColumn),
                              "Expected column name but instead found " + key.FFieldName);
    }
    if (key.FDescending) {
      // Direction is kept per key column, and KeyDescending says that at least one of them
      // descends. For a key on A, B DESC the flags are false and true, and KeyDescending is true.
      Definition.KeyDescendingFields[j] = true;
      Definition.KeyDescending = true;
    }
  }
}

namespace {

// The text index as CREATE TABLE and ALTER TABLE define it.
void TextIndexDefinition(TKSDBIndexDefinition& Definition) {
  // Runs after BuildIndexDefinition and overrides the name and options it copied from the
  // statement. The resolved key columns and their count are kept.
  Definition.IndexName = KSDB_TEXT_INDEX_NAME;
  Definition.KeyUnique = false;
  Definition.KeyDescending = false;
  Definition.KeyDescendingFields = {};
  Definition.KeyCaseInsensitive = false;
  Definition.KeyCompressionType = icFull;
  Definition.NoKeyStatistics = true;
}

}  // namespace

// Gathers the prepared members into the one structure that both CREATE TABLE and ALTER TABLE hand
// to the cursor. NumberOfIndexes leaves out the primary index in slot 0.
TKSDBTableDefinition TKSDBQueryManager::TableDefinition() const {
  TKSDBTableDefinition d;
  d.FieldDefinitions = FFieldDefinitions;
  d.NumberOfIndexes = FIndexCount;
  d.IndexDefinitions = FIndexDefinitions;
  d.NewLocaleID = FLocaleID;
  d.NewUserMajorVersion = FUserMajorVersion;
  d.NewUserMinorVersion = FUserMinorVersion;
  d.NewEncrypted = FEncrypted;
  d.NewPassword = FEncryptionPassword;
  d.NewDescription = FDescription;
  d.NewIndexPageSize = FIndexPageSize;
  d.NewBlobBlockSize = FBlobBlockSize;
  d.NewLastAutoIncID = FLastAutoInc;
  // The three text index settings travel together: writing one of them passes all three members.
  // When none was written, the definition keeps its defaults.
  if (FStopWordsSet || FSpaceCharsSet || FIncludeCharsSet) {
    d.NewTextIndexStopWords = FStopWords;
    d.NewTextIndexSpaceChars = FSpaceChars;
    d.NewTextIndexIncludeChars = FIncludeChars;
  }
  return d;
}

// ---------------------------------------------------------------------------
// Preparation

void TKSDBQueryManager::PrepareCreateTable() {
  // The loop below appends, so columns left over from an earlier preparation would end up in front
  // of the new ones.
  FreeDefinitions();
  ResolveTargetTable();
  for (size_t i = 0; i < FCreateFields.size(); ++i) {
    TKSDBCreateField& item = *FCreateFields[i];
    TKSDBFieldDefinition d;
    FillFieldDefinition(item, d);
    // Columns are numbered from 1 in the order written, so three columns get 1, 2 and 3. The
    // number is also stored on the parsed item.
    d.FieldNum = static_cast<uint16_t>(i + 1);
    item.FFieldNum = d.FieldNum;
    FFieldDefinitions.push_back(d);
  }
  FFieldCount = static_cast<uint16_t>(FFieldDefinitions.size());
  if (FCreateIndexes.empty()) {
    FIndexDefinitions[0] = RecordIDPrimary();
  } else {
    // The first item lands in slot 0, the place of the primary index, and the rest follow as
    // secondary indexes. Three items fill slots 0 to 2 and give an FIndexCount of 2.
    for (size_t i = 0; i < FCreateIndexes.size(); ++i) {
      BuildIndexDefinition(*FCreateIndexes[i], FIndexDefinitions[i], FFieldDefinitions);
    }
    FIndexCount = static_cast<uint8_t>(FCreateIndexes.size() - 1);
  }
  if (FCreateTextIndex != nullptr) {
    TKSDBIndexDefinition& text = FIndexDefinitions[KSDB_TEXT_INDEX_POS];
    BuildIndexDefinition(*FCreateTextIndex, text, FFieldDefinitions);
    TextIndexDefinition(text);
  }
}

void TKSDBQueryManager::PrepareCreateIndex() {
  FreeDefinitions();
  ResolveTargetTable();
  // The table is opened only to read its columns. It is closed when this object leaves scope, also
  // when building the index raises an error.
  TPrepareOpen open(*FResultCursor);
  std::vector<TKSDBFieldDefinition> fields;
  for (int32_t pos = 1; pos <= FResultCursor->FieldCount(); ++pos) {
    fields.push_back(*FResultCursor->GetFieldDefinitionByPos(pos));
  }
  // Slot 0 here holds the new secondary index, not a primary one. ExecuteCreateIndex picks it up
  // from the same slot.
  BuildIndexDefinition(*FCreateIndexes.front(), FIndexDefinitions[0], fields);
}

void TKSDBQueryManager::PrepareAlterTable() {
  FreeDefinitions();
  ResolveTargetTable();
  // Must come before the open below, which needs an existing table. ExecuteAlterTable repeats the
  // test at execution.
  if (FOnlyIfExists && TargetMissing()) return;
  TKSDBCursor& cursor = *FResultCursor;
  TPrepareOpen open(cursor);

  TKSDBDataHeader header;
  std::string password;
  cursor.GetDataHeader(header, password);
  // A setting written in the statement stays and marks the structure as altered. One that was not
  // written takes the table's present value, so that TableDefinition describes the whole table and
  // not just the changes.
  auto keep = [&](bool written, auto& value, const auto& own) {
    if (written) {
      FStructureAltered = true;
    } else {
      value = own;
    }
  };
  // Handled apart from the others because one flag covers two values, the encryption switch and
  // its password.
  if (FEncryptedSet) {
    FStructureAltered = true;
  } else {
    FEncrypted = cursor.Encrypted();
    FEncryptionPassword = cursor.Password();
  }
  keep(FLocaleIDSet, FLocaleID, cursor.LocaleID());
  keep(FIndexPageSizeSet, FIndexPageSize, cursor.IndexPageSize());
  keep(FBlobBlockSizeSet, FBlobBlockSize, cursor.BlobBlockSize());
  keep(FDescriptionSet, FDescription, header.Description);
  keep(FUserMajorVersionSet, FUserMajorVersion, header.UserMajorVersion);
  keep(FUserMinorVersionSet, FUserMinorVersion, header.UserMinorVersion);
  if (FStopWordsSet || FSpaceCharsSet || FIncludeCharsSet) FStructureAltered = true;

  // The columns in position order, up to the first hidden one.
  uint16_t highest = 0;
  for (int32_t pos = 1; pos <= cursor.FieldCount(); ++pos) {
    const TKSDBFieldDefinition& d = *cursor.GetFieldDefinitionByPos(pos);
    if (d.Hidden) break;
    FFieldDefinitions.push_back(d);
    highest = std::max(highest, d.FieldNum);
  }

  // Items apply in the order written, each to the list the earlier ones left behind. After A is
  // renamed to B, a later item finds the column as B and no longer as A.
  for (auto& itemPtr : FCreateFields) {
    TKSDBCreateField& item = *itemPtr;
    int32_t at = FindField(FFieldDefinitions, item.FFieldName);
    // The verifier call never returns, so the code after missing() does not run with an index of
    // -1.
    auto missing = [&] { Verifier().ExpectedExpressionError(item.FExpressionTokens.get(), "column name"); };
    if (item.FAddField) {
      if (at >= 0) {
        if (item.FOnlyIfNotExists) continue;
        Verifier().GeneralError(item.FLine, item.FColumn, "Duplicate " + item.FFieldName + " column not allowed");
      }
      if (FFieldDefinitions.size() >= static_cast<size_t>(KSDB_MAX_FIELDS)) {
        Verifier().GeneralError(item.FLine, item.FColumn,
                                "Maximum number of columns (" + std::to_string(KSDB_MAX_FIELDS) + ") exceeded");
      }
      FStructureAltered = true;
      TKSDBFieldDefinition d;
      FillFieldDefinition(item, d);
      // The counter is not lowered when a column is dropped, so its number is not reused within
      // the statement. With columns 1, 2 and 5, dropping 5 and then adding one yields 6.
      d.FieldNum = ++highest;
      item.FFieldNum = d.FieldNum;
      size_t newCount = FFieldDefinitions.size() + 1;
      // FAtPos counts from 1, and the new column itself makes one more valid place. With three
      // columns, 2 inserts before the second and 4 goes to the end; 0 or 9 also appends.
      if (item.FAtPos > 0 && static_cast<size_t>(item.FAtPos) <= newCount) {
        FFieldDefinitions.insert(FFieldDefinitions.begin() + (item.FAtPos - 1), d);
      } else {
        FFieldDefinitions.push_back(d);
      }
    } else if (item.FRedefineField) {
      if (at < 0) {
        if (item.FOnlyIfExists) continue;
        missing();
      }
      if (item.FAtPos > 0) {
        // The column is taken out first, so the position refers to the finished order. Moving A to
        // 3 in A, B, C, D leaves B, C, D and inserts at index 2, giving B, C, A, D. A position
        // past the end is clamped to the end.
        TKSDBFieldDefinition moved = FFieldDefinitions[at];
        FFieldDefinitions.erase(FFieldDefinitions.begin() + at);
        size_t to = std::min(static_cast<size_t>(item.FAtPos - 1), FFieldDefinitions.size());
        FFieldDefinitions.insert(FFieldDefinitions.begin() + to, moved);
        at = static_cast<int32_t>(to);
        FStructureAltered = true;
      }
      // Taken only after the move, since erase and insert would invalidate an earlier reference.
      // The column keeps its FieldNum through moves, renames and type changes.
      TKSDBFieldDefinition& d = FFieldDefinitions[at];
      item.FFieldNum = d.FieldNum;
      // Zero means that no new type was written. Otherwise length and decimals are cleared first,
      // so that nothing of the old type survives: a string of 30 redefined as BCD ends with length
      // 0 and the new decimals.
      if (item.FDataType != 0) {
        d.DataType = item.FDataType;
        d.SubType = item.FSubType;
        d.Length = 0;
        d.Decimals = 0;
        if (d.DataType == KSDB_TYPE_STRING || d.DataType == KSDB_TYPE_BYTES || d.DataType == KSDB_TYPE_VARBYTES) {
          d.Length = static_cast<uint16_t>(item.FLength);
        }
        if (d.DataType == KSDB_TYPE_BCD) d.Decimals = item.FDecimals;
        KSDBSetDataSize(d);
        FStructureAltered = true;
      }
      if (!item.FNewFieldName.empty()) {
        d.FieldName = Cut(item.FNewFieldName, TKSDBFieldDefinition::kFieldNameLength);
        FStructureAltered = true;
      }
      // Attributes that were not written keep the column's present value. A written one counts as
      // a change even when it equals the old value.
      auto replace = [&](bool written, auto& field, const auto& value) {
        if (!written) return;
        field = value;
        FStructureAltered = true;
      };
      replace(item.FDescriptionSet, d.Description, Cut(item.FDescription, TKSDBFieldDefinition::kTextLength));
      replace(item.FCharCaseSet, d.CharCase, item.FCharCase);
      replace(item.FRequiredSet, d.Required, item.FRequired);
      replace(item.FDefaultValueSet, d.Default, Cut(item.FDefaultValue, TKSDBFieldDefinition::kTextLength));
      replace(item.FMinimumValueSet, d.Minimum, Cut(item.FMinimumValue, TKSDBFieldDefinition::kTextLength));
      replace(item.FMaximumValueSet, d.Maximum, Cut(item.FMaximumValue, TKSDBFieldDefinition::kTextLength));
      replace(item.FCompressionSet, d.Compression, item.FCompression);
      d.ExpressionField = false;
    } else if (item.FDropField) {
      if (at < 0) {
        if (item.FOnlyIfExists) continue;
        missing();
      }
      FFieldDefinitions.erase(FFieldDefinitions.begin() + at);
      FStructureAltered = true;
    }
  }
  FFieldCount = static_cast<uint16_t>(FFieldDefinitions.size());

  std::array<TKSDBIndexDefinition, KSDB_INDEX_SLOTS> current = cursor.CurrentIndexDefinitions();
  FIndexCount = static_cast<uint8_t>(cursor.IndexCount());
  // The bound is inclusive: slot 0 is the primary index, and slots 1 to FIndexCount are the
  // secondary ones, which pass through unchanged.
  for (int32_t slot = 0; slot <= FIndexCount; ++slot) FIndexDefinitions[slot] = current[slot];
  bool primaryDropped = false;
  // These items touch only slot 0. Dropping the primary index falls back to the record ID and is
  // remembered, so that DROP followed by ADD in one statement is accepted. ADD alone passes only
  // if the table's primary index is the automatic one.
  for (auto& item : FCreateIndexes) {
    FStructureAltered = true;
    if (item->FDropIndex) {
      FIndexDefinitions[0] = RecordIDPrimary();
      primaryDropped = true;
      continue;
    }
    if (item->FAddIndex && !cursor.AutoPrimaryIndex() && !primaryDropped) {
      Verifier().GeneralError(static_cast<int32_t>(item->FLine), static_cast<int32_t>(item->FColumn),
                              "Cannot REDEFINE an existing primary index using the ADD keyword");
    }
    // Works on the edited column list, so the key may name a column added or renamed by this same
    // statement.
    BuildIndexDefinition(*item, FIndexDefinitions[0], FFieldDefinitions);
  }
  // Copied on its own because the loop above stops at FIndexCount. A text index in the statement
  // then replaces it.
  FIndexDefinitions[KSDB_TEXT_INDEX_POS] = current[KSDB_TEXT_INDEX_POS];
  if (FCreateTextIndex != nullptr) {
    TKSDBIndexDefinition& text = FIndexDefinitions[KSDB_TEXT_INDEX_POS];
    BuildIndexDefinition(*FCreateTextIndex, text, FFieldDefinitions);
    TextIndexDefinition(text);
    FStructureAltered = true;
  }
}

// ---------------------------------------------------------------------------
// Execution

void TKSDBQueryManager::ExecuteCreateTable() {
  if (FOnlyIfNotExists && !TargetMissing()) return;
  TKSDBTableDefinition d = TableDefinition();
  // A new table starts from 0 when the value is negative. ExecuteAlterTable passes the member on
  // as it is.
  if (d.NewLastAutoIncID < 0) d.NewLastAutoIncID = 0;
  FResultCursor->SetExclusive(true);
  FResultCursor->CreateTable(d, false, false);
}

void TKSDBQueryManager::ExecuteAlterTable() {
  // Nothing is opened or rewritten if preparation found no change, for example when IF EXISTS
  // skipped every item.
  if (!FStructureAltered || (FOnlyIfExists && TargetMissing())) return;
  TKSDBCursor& cursor = *FResultCursor;
  cursor.SetExclusive(true);
  RouteCursorEvents(true, false, true);
  // Clears the cursor's events on normal return and also when AlterTable raises an error.
  struct TClear {
    TKSDBQueryManager& Q;
    ~TClear() { Q.ClearCursorEvents(); }
  } clear{*this};
  cursor.AlterTable(TableDefinition(), FNoBackups, true, static_cast<bool>(FStatementManager->FOnDataLost));
}

void TKSDBQueryManager::ExecuteCreateIndex() {
  TKSDBCursor& cursor = *FResultCursor;
  const TKSDBIndexDefinition& index = FIndexDefinitions[0];
  // Covers every way out: the early return, success and failure. The IsOpen test matters because
  // the table is closed for a moment between the two opens, and the second open may fail.
  struct TClose {
    TKSDBQueryManager& Q;
    ~TClose() {
      Q.ClearCursorEvents();
      try {
        if (Q.FResultCursor->IsOpen()) Q.FResultCursor->CloseCursor();
      } catch (...) {
        // The failure that brought us here is the one to report.
      }
    }
  } close{*this};
  // The first open is shared, so IF NOT EXISTS can end the statement without ever asking for
  // exclusive use. Only then is the table closed and opened again exclusively to add the index.
  cursor.SetExclusive(false);
  cursor.OpenCursor();
  if (FOnlyIfNotExists && cursor.IndexExists(index.IndexName)) return;
  cursor.CloseCursor();
  cursor.SetExclusive(true);
  cursor.OpenCursor();
  RouteCursorEvents(true, false, true);
  cursor.AddSecondaryIndex(index, false, true, static_cast<bool>(FStatementManager->FOnDataLost));
}

void TKSDBQueryManager::ExecuteDropIndex() {
  TKSDBCursor& cursor = *FResultCursor;
  cursor.SetExclusive(true);
  cursor.OpenCursor();
  struct TClose {
    TKSDBCursor& C;
    ~TClose() {
      try {
        if (C.IsOpen()) C.CloseCursor();
      } catch (...) {
        // The failure that brought us here is the one to report.
      }
    }
  } close{cursor};
  // An empty name and PRIMARY both mean the primary index, which DeleteIndex takes as an empty
  // string. With IF EXISTS, an automatic primary index counts as absent and nothing happens;
  // without it, the call is made in either case.
  if (FResultIndexName.empty() || SameName(FResultIndexName, "PRIMARY")) {
    if (!FOnlyIfExists || !cursor.AutoPrimaryIndex()) cursor.DeleteIndex(std::string());
  } else if (!FOnlyIfExists || cursor.IndexExists(FResultIndexName)) {
    cursor.DeleteIndex(FResultIndexName);
  }
  // Closing here lets a failed close reach the caller, whereas the guard would swallow it. After a
  // successful close the guard finds the cursor closed and does nothing.
  cursor.CloseCursor();
}

}  // namespace ksdb
