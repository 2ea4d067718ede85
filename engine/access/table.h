// The table component: a database-bound dataset over one table.
//
// It adds the choice of index (by name or by field names), key searches
// and ranges over the dataset's key buffers, master/detail through a range
// on the current index, the table's header properties (read without opening
// the table) and the locks.  Each table-level operation that is not open
// works on a temporary cursor of its own that it always frees.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/dbdataset.h"
#include "engine/access/fielddefs.h"
#include "engine/storage/ksdben/table_create.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/stringlist.h"
#include "platform/ui/formloader.h"

namespace ksdb {

class TKSDBTable : public TKSDBDBDataSet {
 public:
  explicit TKSDBTable(ks::TComponent* Owner);
  ~TKSDBTable() override;
  std::string ClassName() const override { return "TKSDBTable"; }

  std::string EngineVersion() const { return "4.48 Build 6"; }
  const std::string& TableName() const { return FTableName; }
  // A path splits: its directory becomes DatabaseName.
  void SetTableName(const std::string& Value);
  std::string IndexName() const { return FFieldsIndex ? std::string() : FIndexName; }
  void SetIndexName(const std::string& Value) { SetIndex(Value, false); }
  std::string IndexFieldNames() const { return FFieldsIndex ? FIndexName : std::string(); }
  void SetIndexFieldNames(const std::string& Value);
  ks::TDataSource* MasterSource() const { return FMasterLink.DataSource(); }
  // Raises "Circular data links are not allowed" for a source that leads
  // back to this table.
  void SetMasterSource(ks::TDataSource* Value);
  std::string MasterFields() const { return FMasterLink.FieldNames(); }
  void SetMasterFields(const std::string& Value) { FMasterLink.SetFieldNames(Value); }
  ks::TDataSource* GetDataSource() const override { return FMasterLink.DataSource(); }
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  // The table's own definitions: what CreateTable and AlterTable build
  // from, and what the open table reads back into (every property the
  // engine keeps).  The dataset's platform definitions are TDataSet's.
  TKSDBFieldDefs& FieldDefs() { return *FFieldDefs; }
  // Read back from the table first when stale.
  TKSDBIndexDefs& IndexDefs();

  // --- Provider support.
  // The fields of the first unique index whose fields the dataset has (of
  // the first unique index when it has no fields); "" for none.
  std::string PSGetKeyFields();
  std::string PSGetTableName() override { return FTableName; }
  // A non-empty text becomes TableName.
  void PSSetCommandText(const std::string& CommandText);
  // The current index when the dataset has all its fields, else the first
  // primary, else the first unique one whose fields it has; none otherwise.
  std::unique_ptr<ks::TIndexDef> PSGetDefaultOrder() override;
  std::unique_ptr<ks::TIndexDefs> PSGetIndexDefs(ks::TIndexOptions IndexTypes) override;
  // Values set a range on the current index (named ones by field, unnamed
  // ones by position); no values cancel the range.
  void PSSetParams(ks::TParams* AParams) override;

  // --- Table properties.
  // True while open, even when the table's files have gone.
  bool Exists();
  std::string FullTableName();
  int64_t TableSize();
  int32_t PhysicalRecordCount();
  bool Ranged();
  int32_t LastAutoIncValue();
  std::string Description();
  bool Encrypted();
  int32_t IndexPageSize();
  int32_t BlobBlockSize();
  // The engine's text of the table's file version ("4.00").
  std::string VersionNum();
  uint16_t UserMajorVersion();
  uint16_t UserMinorVersion();
  int32_t LocaleID();
  // A secret: kept out of layouts, logs and error texts.
  std::string Password();
  ks::TDateTime LastUpdated();
  // The full-text parameters open the table (shared).  The field names are
  // ";"-separated; the character sets list characters 1..255 in order.
  std::string TextIndexFields();
  // Owned by the table; the next read overwrites it.
  const ks::TStrings& TextIndexStopWords();
  std::string TextIndexSpaceChars();
  std::string TextIndexIncludeChars();

  // --- Searches and ranges.
  void SetKey();
  void EditKey();
  bool FindKey(const std::vector<ks::Variant>& KeyValues);
  void FindNearest(const std::vector<ks::Variant>& KeyValues);
  bool GotoKey();
  void GotoNearest();
  void SetRangeStart();
  void SetRangeEnd();
  void EditRangeStart();
  void EditRangeEnd();
  void SetRange(const std::vector<ks::Variant>& StartValues, const std::vector<ks::Variant>& EndValues);
  void ApplyRange();
  void CancelRange();
  // Stands on the record Table stands on (the same table, another component).
  void GotoCurrent(TKSDBTable* Table);

  // --- Locks.
  bool LockTable();
  void UnlockTable();
  bool TableIsLocked();
  bool RecordIsLocked();
  bool LockSemaphore(int32_t Value);
  bool UnlockSemaphore(int32_t Value);

  // --- Table operations (table_ops.cpp).  Each runs on the open cursor or
  // on a temporary one as the operation needs, under a database-use flag
  // cleared again also on failure; engine errors pass through unchanged.
  // The definitions come from FieldDefs (else the data fields) and
  // IndexDefs; more than 1,024 fields or 30 secondary indexes are refused
  // (9492, 9487) before anything is converted.
  void CreateTable(int32_t NewLocaleID = 0, uint16_t NewUserMajorVersion = 1, uint16_t NewUserMinorVersion = 0,
                   bool NewEncrypted = false, const std::string& NewPassword = {},
                   const std::string& NewDescription = {}, int32_t NewIndexPageSize = 4096,
                   int32_t NewBlobBlockSize = 512, int32_t NewLastAutoIncValue = -1,
                   const std::string& NewTextIndexFields = {},
                   const std::vector<std::string>& NewTextIndexStopWords = {},
                   const std::string& NewTextIndexSpaceChars = {},
                   const std::string& NewTextIndexIncludeChars = {});
  // Definitions keep their field numbers; number 0 marks a new field.
  void AlterTable(int32_t NewLocaleID = 0, uint16_t NewUserMajorVersion = 1, uint16_t NewUserMinorVersion = 0,
                  bool NewEncrypted = false, const std::string& NewPassword = {},
                  const std::string& NewDescription = {}, int32_t NewIndexPageSize = 4096,
                  int32_t NewBlobBlockSize = 512, int32_t NewLastAutoIncValue = -1,
                  const std::string& NewTextIndexFields = {},
                  const std::vector<std::string>& NewTextIndexStopWords = {},
                  const std::string& NewTextIndexSpaceChars = {},
                  const std::string& NewTextIndexIncludeChars = {}, bool SuppressBackups = false);
  void AddIndex(const std::string& Name, const std::string& Fields, ks::TIndexOptions Options,
                const std::string& DescFields = {}, TIndexCompression Compression = icNone,
                bool NoKeyStatistics = false);
  void DeleteIndex(const std::string& Name);
  void DeleteAllIndexes();
  void GetIndexNames(std::vector<std::string>& List);
  void EmptyTable();
  void DeleteTable();
  void RenameTable(const std::string& NewTableName);
  void CopyTable(const std::string& NewDatabaseName, const std::string& NewTableName, bool CopyData);
  void OptimizeTable(const std::string& OptimizeIndexName, bool SuppressBackups);
  // False when the table is damaged; each finding is one OnVerifyLog call.
  bool VerifyTable();
  // True when the table needed no repair or was repaired; each step is one
  // OnRepairLog call.
  bool RepairTable(bool ForceIndexRebuild);
  void UpgradeTable();

  // --- Import, export and streams (table_io.cpp).  No field list: every
  // field.
  void ImportTable(const std::string& FileToImport, char Delimiter = ',', bool ReadHeaders = true,
                   const std::vector<std::string>* FieldsToImport = nullptr, const std::string& DateFormat = {},
                   const std::string& TimeFormat = {}, char DecSeparator = '.') override;
  void ExportTable(const std::string& ExportToFile, char Delimiter = ',', bool WriteHeaders = true,
                   const std::vector<std::string>* FieldsToExport = nullptr, const std::string& DateFormat = {},
                   const std::string& TimeFormat = {}, char DecSeparator = '.') override;
  void LoadFromStream(ks::TStream& SourceStream) override;
  void SaveToStream(ks::TStream& DestStream) override;

 protected:
  TKSDBCursor* CreateCursor() override;
  void AfterCursorOpened() override;
  void DoOnNewRecord() override;
  void GetDetailLinkFields(std::vector<ks::TField*>& MasterFields, std::vector<ks::TField*>& DetailFields) override;
  void UpdateIndexDefs() override;
  // The master link is put aside with the filters while cached updates run.
  void SaveFilterState() override;
  void RestoreFilterState() override;
  void DataEvent(ks::TDataEvent Event, intptr_t Info) override;
  bool GetCanModify() override { return TKSDBDBDataSet::GetCanModify() && !FReadOnly; }
  void Loaded() override;
  // Both collections from the open cursor, else from a temporary one.
  void InitFieldDefs() override;
  void AddFieldDefFromEngine(const TKSDBFieldDef& Definition) override;
  void ClearFieldDefs() override;

 private:
  void SetIndex(const std::string& Value, bool FieldsIndex);
  // Whether the dataset has a field of each of the ";"-separated names.
  bool HasAllFields(const std::string& FieldNames);
  // The index name the stored choice resolves to ("No index for fields").
  std::string ResolvedIndexName();
  void MasterChanged();
  void MasterDisabled();
  // Runs Action on the open cursor, or on a temporary one (opened or not,
  // exclusive or shared) under database-use flag 3, always freed.
  template <class Result>
  Result WithCursor(bool Open, bool Exclusive, const std::function<Result(TKSDBCursor&)>& Action);
  // The stored data header, read without opening the table.
  TKSDBDataHeader DataHeader();
  // How an operation gets its cursor: the open one when there is one
  // (unless it needs the table closed), else a temporary one.
  enum TOperationCursor { ocOwnOrOpened, ocOwnOrOpenedExclusive, ocClosedExclusive };
  // Runs Action under database-use flag Flag; Own tells whether it got the
  // dataset's own cursor.
  void WithOperationCursor(int Flag, TOperationCursor Use, bool NotReadOnly,
                           const std::function<void(TKSDBCursor& Cursor, bool Own)>& Action);
  // The engine definition of the table component's definitions.
  void BuildTableDefinition(TKSDBTableDefinition& Definition, bool Renumber, const std::string& TextIndexFields);

  // Set while InitFieldDefs fills FieldDefs along with the platform's.
  bool FAddingTableDef = false;
  std::unique_ptr<TKSDBFieldDefs> FFieldDefs;
  std::unique_ptr<TKSDBIndexDefs> FIndexDefs;
  ks::TMasterDataLink FMasterLink;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FFieldsIndex = false;
  std::string FTableName;
  std::string FIndexName;
  ks::TDataSource* FSaveMasterSource = nullptr;
  std::string FSaveMasterFields;
  ks::TStringList FTempStopWords;
};

// Registers TKSDBTable as a layout kind (table_registration.cpp).
void RegisterTableClass(ks::TClassRegistry& Registry);

}  // namespace ksdb
