// The table component: a database-bound dataset over one table.
//
// It adds the choice of index (by name or by field names), key searches
// and ranges over the dataset's key buffers, master/detail through a range
// on the current index, the table's header properties (read without opening
// the table) and the locks.  Each table-level operation that is not open
// works on a temporary cursor of its own that it always frees.  The table
// operations that rebuild or move a table are not available yet and refuse
// before touching anything.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/dbdataset.h"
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
  ks::TIndexDefs& IndexDefs();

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

  // --- Table operations: not available yet; each raises before anything
  // is touched.
  void CreateTable();
  void AlterTable();
  void AddIndex(const std::string& Name, const std::string& Fields, ks::TIndexOptions Options);
  void DeleteIndex(const std::string& Name);
  void DeleteAllIndexes();
  void EmptyTable();
  void DeleteTable();
  void RenameTable(const std::string& NewTableName);
  void CopyTable(const std::string& NewDatabaseName, const std::string& NewTableName, bool CopyData);
  void OptimizeTable(const std::string& OptimizeIndexName, bool SuppressBackups);
  bool VerifyTable();
  bool RepairTable(bool ForceIndexRebuild);
  void UpgradeTable();

 protected:
  TKSDBCursor* CreateCursor() override;
  void AfterCursorOpened() override;
  void DoOnNewRecord() override;
  void GetDetailLinkFields(std::vector<ks::TField*>& MasterFields, std::vector<ks::TField*>& DetailFields) override;
  void UpdateIndexDefs() override;
  void DataEvent(ks::TDataEvent Event, intptr_t Info) override;
  bool GetCanModify() override { return TKSDBDBDataSet::GetCanModify() && !FReadOnly; }
  void Loaded() override;

 private:
  void SetIndex(const std::string& Value, bool FieldsIndex);
  // The index name the stored choice resolves to ("No index for fields").
  std::string ResolvedIndexName();
  void MasterChanged();
  void MasterDisabled();
  // Runs Action on the open cursor, or on a temporary one (opened or not,
  // exclusive or shared) under database-use flag 3, always freed.
  template <class Result>
  Result WithCursor(bool Open, bool Exclusive, const std::function<Result(TKSDBCursor&)>& Action);
  [[noreturn]] void NotAvailable() const;

  ks::TMasterDataLink FMasterLink;
  std::unique_ptr<ks::TIndexDefs> FIndexDefs;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FFieldsIndex = false;
  std::string FTableName;
  std::string FIndexName;
};

// Registers TKSDBTable as a layout kind (table_registration.cpp).
void RegisterTableClass(ks::TClassRegistry& Registry);

}  // namespace ksdb
