// TMemoryDataSet: a dataset over a vector of records, written for the tests.
//
// It is a descendant of the platform's dataset in the way the engine's
// datasets are: it overrides the cursor operations, keeps its own record
// buffer layout (record data, calculated-field area, record information,
// bookmark), reads fields through the buffer of the current state and
// writes them through SetFieldData with the read-only check and the
// validation event.  Records are kept in the order of the first column when
// it is an integer (as a primary index would), otherwise in insertion order.
// A bookmark is the record's id, so it stays valid while other records come
// and go.
//
// Every overridden operation appends its name to Calls() (GetFieldData and
// SetFieldData only while LogFieldData is set), so that tests can check the
// order in which the platform calls them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/db.h"

namespace kstest {

struct MemoryColumn {
  std::string name;
  ks::TFieldType type;
  int size = 0;
  bool required = false;
  bool readOnly = false;
};

class TMemoryDataSet : public ks::TDataSet {
 public:
  explicit TMemoryDataSet(ks::TComponent* owner = nullptr);
  ~TMemoryDataSet() override;
  std::string ClassName() const override { return "TMemoryDataSet"; }

  // The structure (set while closed) and the records (values by column,
  // Null for none; a Variant array per record).
  void SetColumns(std::vector<MemoryColumn> columns);
  void AddRow(const std::vector<ks::Variant>& values);
  int StoredRecordCount() const { return static_cast<int>(records_.size()); }
  // Removes a record behind the dataset's back, as another user would.
  void DeleteStoredRecord(int id);

  // Master/detail: the detail shows the records whose DetailFields equal the
  // master's MasterFields.
  ks::TDataSource* MasterSource() const { return masterLink_.DataSource(); }
  void SetMasterSource(ks::TDataSource* source);
  std::string MasterFields() const { return masterLink_.FieldNames(); }
  void SetMasterFields(const std::string& names) { masterLink_.SetFieldNames(names); }
  std::string DetailFields;
  ks::TDataSource* GetDataSource() const override { return masterLink_.DataSource(); }

  bool Locate(const std::string& keyFields, const ks::Variant& keyValues, ks::TLocateOptions options) override;
  ks::Variant Lookup(const std::string& keyFields, const ks::Variant& keyValues,
                     const std::string& resultFields) override;
  bool BookmarkValid(const ks::TBookmark& bookmark) override;
  int CompareBookmarks(const ks::TBookmark& a, const ks::TBookmark& b) override;
  std::unique_ptr<ks::TStream> CreateBlobStream(ks::TField* field, ks::TBlobStreamMode mode) override;
  using ks::TDataSet::GetFieldData;
  using ks::TDataSet::SetFieldData;
  bool GetFieldData(ks::TField* field, void* buffer) override;
  void SetFieldData(ks::TField* field, const void* buffer) override;

  // Calls of the overridden operations, in order.
  std::vector<std::string>& Calls() { return calls_; }
  void BeginReadWalk() override { Log("BeginReadWalk"); }
  void EndReadWalk() noexcept override { Log("EndReadWalk"); }
  bool LogFieldData = false;
  // Run at the start of InternalEdit, InternalPost and InternalDelete; may
  // throw to simulate a locked or changed record.
  std::function<void(const std::string& operation)> BeforeCursorWrite;
  // A dataset that answers CanModify false, as a read-only table does.
  bool ReadOnly = false;
  // The value of a stored record's column (for checks behind the dataset).
  ks::Variant StoredValue(int id, const std::string& column) const;
  int CurrentId();

 protected:
  ks::TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(ks::TRecordBuffer& buffer) override;
  void GetBookmarkData(ks::TRecordBuffer buffer, ks::TBookmark& data) override;
  void SetBookmarkData(ks::TRecordBuffer buffer, const ks::TBookmark& data) override;
  ks::TBookmarkFlag GetBookmarkFlag(ks::TRecordBuffer buffer) override;
  void SetBookmarkFlag(ks::TRecordBuffer buffer, ks::TBookmarkFlag flag) override;
  ks::TGetResult GetRecord(ks::TRecordBuffer buffer, ks::TGetMode mode, bool doCheck) override;
  int GetRecordSize() override { return recordSize_; }
  void InternalAddRecord(ks::TRecordBuffer buffer, bool append) override;
  void InternalClose() override;
  void InternalDelete() override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalGotoBookmark(const ks::TBookmark& bookmark) override;
  void InternalInitFieldDefs() override;
  void InternalInitRecord(ks::TRecordBuffer buffer) override;
  void InternalOpen() override;
  void InternalPost() override;
  void InternalSetToRecord(ks::TRecordBuffer buffer) override;
  bool IsCursorOpen() const override { return open_; }
  void InternalCancel() override;
  void InternalEdit() override;
  void InternalRefresh() override;
  bool GetCanModify() override { return !ReadOnly; }
  int GetRecNo() override;
  void SetRecNoValue(int value) override;
  int GetRecordCount() override;
  void ClearCalcFields(ks::TRecordBuffer buffer) override;
  bool FindRecord(bool restart, bool goForward) override;
  void OpenCursor(bool infoQuery) override;
  void InitRecord(ks::TRecordBuffer buffer) override;
  int GetNextRecords() override;
  void SetFiltered(bool value) override;
  void SetFilterText(const std::string& value) override;
  void SetFilterOptions(ks::TFilterOptions value) override;
  void SetOnFilterRecord(ks::TFilterRecordEvent value) override;
  void DoBeforeClose() override;
  void DoBeforeDelete() override;

 private:
  struct Record {
    int id;
    std::vector<uint8_t> data;
    std::map<int, std::string> blobs;
  };
  struct Slot {
    int offset;  // of the null byte; the value follows
    int size;
  };
  class BlobStream;

  void Log(const std::string& call) { calls_.push_back(call); }
  int SlotSize(const MemoryColumn& c) const;
  void ComputeLayout();
  bool ActiveRecordBuffer(ks::TRecordBuffer& buffer);
  bool Accept(size_t index);
  bool MatchesFilterText(ks::TRecordBuffer buffer);
  void FillBuffer(ks::TRecordBuffer buffer, size_t index);
  int VisibleNumber(size_t index);
  int IndexOfId(int id) const;
  int32_t IdOf(ks::TRecordBuffer buffer) const;
  size_t InsertPosition(const std::vector<uint8_t>& data) const;
  void MasterChanged();
  std::string* BlobFor(ks::TField* field, bool forWrite);
  bool FindRecordForValues(const std::string& keyFields, const ks::Variant& keyValues, ks::TLocateOptions options,
                           size_t& found);

  std::vector<MemoryColumn> columns_;
  std::vector<Slot> slots_;
  std::vector<Record> records_;
  int nextId_ = 1;
  int recordSize_ = 0;
  int recInfoOfs_ = 0;
  int bookmarkOfs_ = 0;
  int recBufSize_ = 0;
  bool open_ = false;
  long pos_ = -1;  // index into records_; -1 before the first, size() after the last
  bool internalFiltered_ = false;
  ks::TRecordBuffer filterBuffer_ = nullptr;
  std::vector<uint8_t> oldRecord_;
  std::map<int, std::string> editBlobs_;  // BLOBs written during the current edit
  std::vector<ks::Variant> range_;        // master values the detail follows
  bool ranged_ = false;
  ks::TMasterDataLink masterLink_;
  std::vector<std::string> calls_;
};

}  // namespace kstest
