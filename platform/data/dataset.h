// TDataSet: the platform's dataset, a buffered window of records over a
// cursor that a descendant provides.
//
// What the class keeps:
// - A ring of BufferCount record buffers (the most any attached data link
//   asks for, at least 1) plus one spare, allocated with AllocRecordBuffer.
//   RecordCount() of them hold records; ActiveRecord() is the current one.
//   The descendant's cursor sits on buffer CurrentRecord (-1: unknown, the
//   next access repositions it through InternalSetToRecord, InternalFirst or
//   InternalLast by the buffer's bookmark flag).
// - The state (dsInactive, dsBrowse, dsEdit, ...).  Temporary states
//   (dsCalcFields, dsFilter, dsSetKey, dsOldValue, dsNewValue) are entered
//   by SetTempState and left by RestoreState.
// - Events in the platform's order: Open: BeforeOpen, (OpenCursor:
//   InternalOpen, buffers filled by GetNextRecords), AfterOpen, AfterScroll
//   when not empty.  Scroll: BeforeScroll, move, AfterScroll.  Edit:
//   BeforeEdit, InternalEdit, AfterEdit.  Insert/Append: BeforeInsert,
//   InitRecord, OnNewRecord, AfterInsert.  Post: BeforePost, InternalPost,
//   AfterPost.  Cancel: BeforeCancel, (BeforeScroll for an insert),
//   InternalCancel, AfterCancel, (AfterScroll).  Delete: BeforeDelete,
//   BeforeScroll, InternalDelete, AfterDelete, AfterScroll.  Close:
//   BeforeClose, InternalClose, AfterClose.
// - A deDataSetChange says whether the records may have changed (dcRecords)
//   or only the current record moved over the same records (dcPosition:
//   First, Last, GotoBookmark, and a descendant's Locate, FindRecord and
//   RecNo, which resync with dcPosition).  A descendant that changes its
//   records and reads from the first again (a filter, a range, a master's
//   move) calls FirstAfterChange, not First.
// - InternalEdit, InternalPost and InternalDelete run under the error
//   events: an EDatabaseError goes to OnEditError / OnPostError /
//   OnDeleteError, whose answer daFail re-raises it, daAbort raises the
//   silent abort and daRetry runs the operation again.
//
// A descendant overrides the protected cursor operations (GetRecord,
// InternalOpen, ...).  Its destructor must call Destroying() and Close():
// by the time ~TDataSet runs the overrides are gone.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dbconsts.h"
#include "platform/data/dbtypes.h"
#include "platform/data/fielddefs.h"
#include "platform/data/fields.h"
#include "platform/runtime/classes.h"
#include "platform/runtime/variant.h"

namespace ks {

class TDataSource;
class TDataLink;
class TParams;
class TIndexDef;
class TIndexDefs;
class TDataSet;

using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;
using TDataSetErrorEvent = std::function<void(TDataSet* dataSet, EDatabaseError& e, TDataAction& action)>;
using TFilterRecordEvent = std::function<void(TDataSet* dataSet, bool& accept)>;

// A failed provider update, with the engine's error code and the previous
// update error's code.
class EUpdateError : public EDatabaseError {
 public:
  EUpdateError(std::string message, std::string context, int errorCode, int previousError)
      : EDatabaseError(std::move(message)),
        context_(std::move(context)),
        errorCode_(errorCode),
        previousError_(previousError) {}
  const std::string& Context() const { return context_; }
  int ErrorCode() const { return errorCode_; }
  int PreviousError() const { return previousError_; }

 private:
  std::string context_;
  int errorCode_;
  int previousError_;
};

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* owner);
  ~TDataSet() override;
  std::string ClassName() const override { return "TDataSet"; }

  // ---- opening and state ----
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool Active() const { return state_ != dsInactive; }
  // While loading, only recorded; applied by Loaded.
  virtual void SetActive(bool value);
  TDataSetState State() const { return state_; }
  void CheckActive() const;
  void CheckInactive() const;
  void CheckBrowseMode();
  bool Modified() const { return modified_; }
  bool CanModify() { return GetCanModify(); }

  // ---- navigation ----
  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int distance);
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty() const;
  void Refresh();
  // Reads the buffers again around the cursor; `change` is what the links
  // hear (see TDataSetChangeKind).
  void Resync(TResyncMode mode, TDataSetChangeKind change = dcRecords);
  int RecNo() { return GetRecNo(); }
  void SetRecNo(int value) { SetRecNoValue(value); }
  int RecordCount() { return GetRecordCount(); }

  // ---- editing ----
  void Edit();
  void Insert();
  void Append();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  void ClearFields();
  // Inserts or appends a record with the given values (Null for none) and posts it.
  void InsertRecord(const std::vector<Variant>& values);
  void AppendRecord(const std::vector<Variant>& values);
  void SetFields(const std::vector<Variant>& values);
  // Runs deUpdateRecord so that controls write their pending text.
  void UpdateRecord();

  // ---- bookmarks ----
  TBookmark Bookmark();
  void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }
  TBookmark GetBookmark() { return Bookmark(); }
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark& bookmark);
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);

  // ---- filters and searching ----
  const std::string& Filter() const { return filterText_; }
  void SetFilter(const std::string& text) { SetFilterText(text); }
  bool Filtered() const { return filtered_; }
  void SetFilteredValue(bool value) { SetFiltered(value); }
  TFilterOptions FilterOptions() const { return filterOptions_; }
  void SetFilterOptionsValue(TFilterOptions o) { SetFilterOptions(o); }
  const TFilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
  void SetOnFilterRecordValue(TFilterRecordEvent e) { SetOnFilterRecord(std::move(e)); }
  // The slot a layout binds its handler into.  Layouts bind before the
  // tree's Loaded opens any dataset, so storing past SetOnFilterRecord
  // installs nothing that an open dataset would have to rebuild.
  TFilterRecordEvent* OnFilterRecordSlot() { return &onFilterRecord_; }
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool Found() const { return found_; }
  // KeyValues: one value, or an array of one value per name in KeyFields.
  virtual bool Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options);
  virtual Variant Lookup(const std::string& keyFields, const Variant& keyValues, const std::string& resultFields);

  // ---- fields ----
  TFields& Fields() { return fields_; }
  int FieldCount() const { return fields_.Count(); }
  TFieldDefs& FieldDefs() { return *fieldDefs_; }
  TField* FindField(const std::string& name) const { return fields_.FindField(name); }
  TField* FieldByName(const std::string& name) const { return fields_.FieldByName(name); }
  TField* FieldByNumber(int fieldNo) const { return fields_.FieldByNumber(fieldNo); }
  // Names separated by ";" (a Variant array for several).
  Variant FieldValues(const std::string& fieldNames) const;
  void SetFieldValues(const std::string& fieldNames, const Variant& value);
  // The fields named, separated by ";"; raises "Field '%s' not found".
  void GetFieldList(std::vector<TField*>& list, const std::string& fieldNames) const;
  void GetFieldNames(TStrings& list);
  bool DefaultFields() const { return defaultFields_; }
  bool AutoCalcFields = true;

  // ---- what controls keep of the records ----
  // Raised whenever the records may have changed (opened, closed,
  // refreshed, filtered, edited, posted, deleted), never by a move over the
  // same records.  A descendant whose records may also change behind it
  // (through another cursor on the same table) adds that in.
  virtual uint64_t ContentStamp() const { return contentStamp_; }
  // What a control read from every record (a key and its texts per row),
  // kept with the dataset so that the next control asking for the same
  // `what` copies it instead of walking the records again.
  struct TRecordsSnapshot {
    std::vector<std::string> Keys;
    std::vector<std::vector<std::string>> Rows;
  };
  // The snapshot kept for `what`; none once ContentStamp has moved.
  std::shared_ptr<const TRecordsSnapshot> FindSnapshot(const std::string& what) const;
  // Keeps `snapshot` for `what` at the current ContentStamp.
  void KeepSnapshot(const std::string& what, std::shared_ptr<const TRecordsSnapshot> snapshot);
  // Brackets a walk that only reads every record (a box or a grid filled):
  // a descendant over a shared table looks for other users' changes once
  // for the walk instead of at each record it reads.  Nothing may be
  // written to the dataset's table in between.
  virtual void BeginReadWalk() {}
  virtual void EndReadWalk() noexcept {}

  // ---- data sources, links and controls ----
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ != 0; }
  // Whether `source` leads, through master sources, back to this dataset.
  bool IsLinkedTo(TDataSource* source) const;
  // The master source (none here; linked datasets answer theirs).
  virtual TDataSource* GetDataSource() const { return nullptr; }
  int BlockReadSize() const { return blockReadSize_; }
  void SetBlockReadSizeValue(int v) { SetBlockReadSize(v); }

  // ---- BLOBs ----
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);
  virtual int GetBlobFieldData(int fieldNo, TBytes& buffer);
  // Releases what the cursor holds for the field's BLOB on the active record.
  virtual void CloseBlob(TField* field) { (void)field; }

  // ---- field data (called by the fields) ----
  // Native form; false when null.  `buffer` may be nullptr to ask only for
  // presence.
  virtual bool GetFieldData(TField* field, void* buffer);
  virtual bool GetFieldData(int fieldNo, void* buffer);
  // Non-native: the field type's own form (TDateTime for dates and times,
  // Currency for BCD), converted by DataConvert.
  virtual bool GetFieldData(TField* field, void* buffer, bool nativeFormat);
  virtual void SetFieldData(TField* field, const void* buffer);
  virtual void SetFieldData(TField* field, const void* buffer, bool nativeFormat);
  virtual void DataConvert(TField* field, const void* source, void* dest, bool toNative);
  virtual Variant GetStateFieldValue(TDataSetState state, TField* field);
  virtual void SetStateFieldValue(TDataSetState state, TField* field, const Variant& value);

  // ---- events ----
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
      BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete,
      BeforeScroll, AfterScroll, BeforeRefresh, AfterRefresh, OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;
  // Counts the edit, post and delete operations begun; the retries of one
  // operation (daRetry) keep its number, so an error handler can tell a
  // retry from a new operation.
  uint64_t OperationSerial() const { return operationSerial_; }

  // ---- provider support (declared for descendants; thin here) ----
  virtual int PSExecuteStatement(const std::string& sql, TParams* params);
  virtual int PSExecuteStatement(const std::string& sql, TParams* params, TDataSet*& resultSet);
  virtual std::string PSGetQuoteChar() { return ""; }
  virtual bool PSIsSQLBased() { return false; }
  virtual bool PSIsSQLSupported() { return false; }
  virtual bool PSInTransaction() { return false; }
  virtual void PSStartTransaction() {}
  virtual void PSEndTransaction(bool commit) { (void)commit; }
  virtual bool PSUpdateRecord(TUpdateKind kind, TDataSet* delta) {
    (void)kind;
    (void)delta;
    return false;
  }
  // The update error for `e`; `prev` is the previous one (or nullptr).
  virtual std::unique_ptr<EUpdateError> PSGetUpdateException(const Exception& e, const EUpdateError* prev);
  virtual void PSReset() {}
  virtual std::string PSGetTableName() { return ""; }
  virtual std::unique_ptr<TIndexDef> PSGetDefaultOrder() { return nullptr; }
  virtual void PSSetParams(TParams* params) { (void)params; }
  // The dataset's indexes of the given kinds (all for an empty set).
  virtual std::unique_ptr<TIndexDefs> PSGetIndexDefs(TIndexOptions indexTypes);
  virtual TParams* PSGetParams() { return nullptr; }

  // ---- for data links, BLOB streams and descendants ----
  // Reports a data event to the dataset's own handling and then, unless
  // controls are disabled, to its data sources (deFieldChange: `info` is
  // the TField*).
  virtual void DataEvent(TDataEvent event, intptr_t info);
  TRecordBuffer ActiveBuffer() const;
  TRecordBuffer CalcBuffer() const { return calcBuffer_; }
  TRecordBuffer TempBuffer() const { return buffers_[static_cast<size_t>(bufferCount_)]; }
  int ActiveRecord() const { return activeRecord_; }
  int BufferCount() const { return bufferCount_; }
  int BufferedRecordCount() const { return recordCount_; }
  int CurrentRecord() const { return currentRecord_; }
  TRecordBuffer Buffers(int index) const { return buffers_[static_cast<size_t>(index)]; }
  void CursorPosChanged() { currentRecord_ = -1; }
  void UpdateCursorPos();
  // Recomputes the buffer count from the attached links.
  void UpdateBufferCount();
  int CalcFieldsSize() const { return calcFieldsSize_; }

 protected:
  // ---- the cursor operations a descendant provides ----
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
  virtual void GetBookmarkData(TRecordBuffer buffer, TBookmark& data) = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
  virtual int GetRecordSize() { return 0; }
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
  virtual void InternalClose() = 0;
  virtual void InternalDelete() = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
  virtual void InternalHandleException(const std::exception& e);
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalInitRecord(TRecordBuffer buffer) { (void)buffer; }
  virtual void InternalOpen() = 0;
  // The platform's step checks required fields; descendants call it first.
  virtual void InternalPost();
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalCancel() {}
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalRefresh() {}
  virtual bool GetCanModify() { return true; }
  virtual int GetRecNo() { return -1; }
  virtual void SetRecNoValue(int value) { (void)value; }
  virtual int GetRecordCount() { return -1; }
  virtual bool IsSequenced() { return true; }
  virtual void ClearCalcFields(TRecordBuffer buffer) { (void)buffer; }
  virtual bool GetIsIndexField(TField* field) { (void)field; return false; }
  virtual TFieldClass GetFieldClass(TFieldType type) { return DefaultFieldClass(type); }
  virtual bool FindRecord(bool restart, bool goForward);
  // The master and detail fields of a master/detail link (none here).
  virtual void GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields);
  // Brings index definitions up to date (datasets with indexes override it).
  virtual void UpdateIndexDefs() {}
  // A definition collection of this dataset changed.
  virtual void DefChanged(TPersistent* sender) { (void)sender; }

  // First, after the records changed: the links read them again.
  void FirstAfterChange() { GoFirst(dcRecords); }

  // ---- the platform's own steps, overridable ----
  virtual void OpenCursor(bool infoQuery);
  virtual void CloseCursor();
  virtual void InitRecord(TRecordBuffer buffer);
  virtual int GetNextRecords();
  virtual int GetPriorRecords();
  virtual bool GetNextRecord();
  virtual bool GetPriorRecord();
  virtual void SetBufListSize(int value);
  virtual void SetBlockReadSize(int value);
  virtual void SetFiltered(bool value);
  virtual void SetFilterText(const std::string& value);
  virtual void SetFilterOptions(TFilterOptions value);
  virtual void SetOnFilterRecord(TFilterRecordEvent value);
  virtual void CalculateFields(TRecordBuffer buffer);
  virtual void InitFieldDefs();
  virtual void CreateFields();
  virtual void BindFields(bool binding);
  virtual void DestroyFields();
  virtual void DoBeforeOpen();
  virtual void DoAfterOpen();
  virtual void DoBeforeClose();
  virtual void DoAfterClose();
  virtual void DoBeforeInsert();
  virtual void DoAfterInsert();
  virtual void DoBeforeEdit();
  virtual void DoAfterEdit();
  virtual void DoBeforePost();
  virtual void DoAfterPost();
  virtual void DoBeforeCancel();
  virtual void DoAfterCancel();
  virtual void DoBeforeDelete();
  virtual void DoAfterDelete();
  virtual void DoBeforeScroll();
  virtual void DoAfterScroll();
  virtual void DoBeforeRefresh();
  virtual void DoAfterRefresh();
  virtual void DoOnCalcFields();
  virtual void DoOnNewRecord();
  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;

  // ---- helpers for descendants ----
  // Computes the calculated and lookup fields of `buffer` in dsCalcFields.
  void GetCalcFields(TRecordBuffer buffer);
  TDataSetState SetTempState(TDataSetState state);
  void RestoreState(TDataSetState state);
  void SetState(TDataSetState state);
  void SetModified(bool value) { modified_ = value; }
  void SetFound(bool value) { found_ = value; }
  void SetCurrentRecord(int index);
  void ClearBuffers();
  void ActivateBuffers();
  // Releases what fields hold for the current edit (BLOB caches).
  void FreeFieldBuffers();
  void CheckCanModify();
  void SetBOF(bool v) { bof_ = v; }
  void SetEOF(bool v) { eof_ = v; }
  // The filter text and options the platform stores, set without side effects.
  void StoreFilterText(const std::string& text) { filterText_ = text; }
  void StoreFilterOptions(TFilterOptions o) { filterOptions_ = o; }
  void StoreFiltered(bool v) { filtered_ = v; }
  void StoreOnFilterRecord(TFilterRecordEvent e) { onFilterRecord_ = std::move(e); }
  bool InternalCalcFields() const { return internalCalcFields_; }
  void SetCalcBuffer(TRecordBuffer b) { calcBuffer_ = b; }

 private:
  friend class TDataSource;
  friend class TDataLink;
  friend class TField;
  void GoFirst(TDataSetChangeKind change);
  friend class TFieldDefs;
  friend class TFieldDef;
  friend class TDefCollection;
  using TDataOperation = void (TDataSet::*)();
  void CheckOperation(TDataOperation operation, const TDataSetErrorEvent& errorEvent);
  uint64_t operationSerial_ = 0;
  void DoInternalOpen();
  void OpenCursorComplete();
  void MoveBuffer(int curIndex, int newIndex);
  void SetBufferCount(int value);
  void BeginInsertAppend();
  void EndInsertAppend();
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  void CalcLookupValue(TField* field);
  void UpdateCalcFields(TField* field);
  void DoInternalEdit() { InternalEdit(); }
  void DoInternalPost() { InternalPost(); }
  void DoInternalDelete() { InternalDelete(); }

  TFields fields_;
  std::unique_ptr<TFieldDefs> fieldDefs_;
  std::vector<TDataSource*> dataSources_;
  std::vector<TRecordBuffer> buffers_{nullptr};
  int bufferCount_ = 0;
  int recordCount_ = 0;
  int activeRecord_ = 0;
  int currentRecord_ = -1;
  TRecordBuffer calcBuffer_ = nullptr;
  TDataSetState state_ = dsInactive;
  TDataSetState disableState_ = dsInactive;
  TDataEvent enableEvent_ = deDataSetChange;
  // What the links hear of a deDataSetChange at EnableControls: dcPosition
  // unless the records may have changed while the controls were disabled.
  TDataSetChangeKind enableChange_ = dcRecords;
  uint64_t contentStamp_ = 0;
  std::map<std::string, std::pair<uint64_t, std::shared_ptr<const TRecordsSnapshot>>> snapshots_;
  int disableCount_ = 0;
  int blockReadSize_ = 0;
  int calcFieldsSize_ = 0;
  bool internalCalcFields_ = false;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool found_ = false;
  bool streamedActive_ = false;
  bool defaultFields_ = false;
  bool internalOpenComplete_ = false;
  std::string filterText_;
  bool filtered_ = false;
  TFilterOptions filterOptions_;
  TFilterRecordEvent onFilterRecord_;
};

// Copies into `dest` the indexes of `source` that have any of `indexTypes`
// (all of them for an empty set).
void GetIndexDefs(const TIndexDefs& source, TIndexDefs& dest, TIndexOptions indexTypes);

}  // namespace ks
