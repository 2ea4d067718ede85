// The engine's datasets: the platform's dataset running over one engine
// cursor.
//
// TKSDBBaseDataSet is what every engine dataset shares (the cursor handle,
// the buffer that field access reads in each state, the field definitions
// taken from the engine); TKSDBDataSet adds the record buffers, opening,
// navigation, counts, bookmarks, field values, BLOBs and the editing
// protocol against the cursor (dataset.cpp), and the filters, searches, key
// buffers and ranges (dataset_search.cpp).  Where the cursor comes from is
// the descendant's: CreateCursor hands over an unopened or opened cursor
// that the dataset then owns, unless it is a query's result set.
//
// Record buffer, one per platform buffer, in this order: the engine record
// (the cursor's record size), the calculated-field area (per calculated or
// lookup field a presence byte and its data), the record information
// (record number, 32-bit, 0 for a new record; bookmark flag, 8-bit) and the
// cursor's bookmark.
//
// Notifications: positioning (Locate, finds, record numbers) resynchronises
// with dcPosition; a change of the records seen (filters, ranges, index
// switches) with dcRecords, reading from the first record where the records
// were replaced.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/fielddefs.h"
#include "engine/storage/ksdben/cursor.h"
#include "platform/data/db.h"

namespace ksdb {

class TKSDBBlobStream;

// How far the active filters are answered from indexes.
enum TFilterOptimizeLevel { foNone, foPartial, foFull };

// The events of the operations that move or check many records at once
// (TDataLossCause comes with the engine's hooks).
using TProgressEvent = std::function<void(ks::TPersistent* Sender, uint16_t PercentDone)>;
using TSteppedProgressEvent =
    std::function<void(ks::TPersistent* Sender, const std::string& Step, uint16_t PercentDone)>;
using TLogEvent = std::function<void(ks::TPersistent* Sender, const std::string& LogMessage)>;
using TDataLostEvent = std::function<void(ks::TPersistent* Sender, TDataLossCause Cause,
                                          const std::string& ContextInfo, bool& Continue, bool& StopAsking)>;

// The actions of an update handler and the kinds of update it handles.
enum TUpdateAction : uint8_t { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };
enum TUpdateType : uint8_t { utInsert, utUpdate, utDelete };
class TKSDBRecordComponent;
using TCachedUpdateErrorEvent =
    std::function<void(ks::TPersistent* Sender, TKSDBRecordComponent* CurrentRecord, const std::exception& E,
                       TUpdateType UpdateType, TUpdateAction& Action)>;

class TKSDBDataSet;
// What turns a dataset's cached changes into statements.  It is only the
// link: no concrete kind exists, a descendant supplies the statements.
class TKSDBDataSetUpdateObject : public ks::TComponent {
 public:
  using ks::TComponent::TComponent;
  virtual TKSDBDataSet* GetDataSet() const = 0;
  virtual void SetDataSet(TKSDBDataSet* Value) = 0;
  virtual std::string GetSQL(ks::TUpdateKind UpdateKind) = 0;
};

class TKSDBBaseDataSet : public ks::TDataSet {
 public:
  using ks::TDataSet::TDataSet;
  std::string ClassName() const override { return "TKSDBBaseDataSet"; }

  // The engine cursor; none while closed.
  TKSDBCursor* Handle() const { return FHandle; }
  // The buffer that field access works on in the current state.
  virtual bool GetActiveRecordBuffer(ks::TRecordBuffer& Buffer) = 0;
  // Whether field numbers are the table's stored numbers rather than the
  // cursor's.
  virtual bool UsesPhysicalFields() const { return false; }
  // A BLOB field's whole value read into Buffer (grown to fit); its size.
  // The BLOB is freed again also when the read fails.
  static int ReadBlobField(TKSDBCursor& Cursor, int FieldNo, ks::TRecordBuffer Record, bool PhysicalFields,
                           ks::TBytes& Buffer);
  // Adds one platform field definition for an engine field, given as its
  // component definition (every property the engine keeps).
  virtual void AddFieldDefFromEngine(const TKSDBFieldDef& Definition);
  void DataConvert(ks::TField* Field, const void* Source, void* Dest, bool ToNative) override;
  // A BLOB field reads and, while editing, writes the BLOB of the active
  // buffer, numbered as UsesPhysicalFields says; the engine stores it with
  // the record.
  int GetBlobFieldData(int FieldNo, ks::TBytes& Buffer) override;
  std::unique_ptr<ks::TStream> CreateBlobStream(ks::TField* Field, ks::TBlobStreamMode Mode) override;
  void CloseBlob(ks::TField* Field) override;
  // The dataset's exception handling, for what cannot be raised (a BLOB
  // stream's closing notification).
  void HandleException(const std::exception& E) { InternalHandleException(E); }

 protected:
  TKSDBCursor* FHandle = nullptr;
};

class TKSDBDataSet : public TKSDBBaseDataSet {
 public:
  explicit TKSDBDataSet(ks::TComponent* Owner);
  ~TKSDBDataSet() override;
  std::string ClassName() const override { return "TKSDBDataSet"; }

  bool GetActiveRecordBuffer(ks::TRecordBuffer& Buffer) override;

  // --- Field values.
  using ks::TDataSet::GetFieldData;
  using ks::TDataSet::SetFieldData;
  bool GetFieldData(ks::TField* Field, void* Buffer) override;
  bool GetFieldData(int FieldNo, void* Buffer) override;
  void SetFieldData(ks::TField* Field, const void* Buffer) override;
  void SetStateFieldValue(ks::TDataSetState State, ks::TField* Field, const ks::Variant& Value) override;
  // Reads the active record again from the cursor into Buffer (the engine
  // record); false when closed, empty or not on a read record.
  bool GetCurrentRecord(uint8_t* Buffer);

  // --- Bookmarks.
  bool BookmarkValid(const ks::TBookmark& Bookmark) override;
  int CompareBookmarks(const ks::TBookmark& First, const ks::TBookmark& Second) override;

  // --- Editing.
  void Post() override;
  void Cancel() override;
  // Writes what the cursor holds to disk.
  void FlushBuffers();

  // --- Properties.
  int32_t RecordID();
  void SetRecordID(int32_t Value);
  // 32 upper-case hexadecimal digits.
  std::string RecordHash();
  int KeySize() const { return FKeySize; }
  int32_t RemoteReadSize() const { return FRemoteReadSize; }
  void SetRemoteReadSize(int32_t Value);
  int32_t LocalReadSize() const { return FLocalReadSize; }
  void SetLocalReadSize(int32_t Value);
  bool AutoDisplayLabels() const { return FAutoDisplayLabels; }
  void SetAutoDisplayLabels(bool Value);
  bool CopyOnAppend() const { return FCopyOnAppend; }
  void SetCopyOnAppend(bool Value) { FCopyOnAppend = Value; }
  bool StoreActive() const { return FStoreActive; }
  void SetStoreActive(bool Value) { FStoreActive = Value; }
  TFilterOptimizeLevel FilterOptimizeLevel();
  int FilterRecordCount() { return GetFilterRecordCount(); }
  double FilterExecutionTime() const { return FFilterExecutionTime; }
  // The active index's case rule, key field count, key fields and key size.
  void GetIndexInfo();

  // --- Events of the many-record operations (dataset_io.cpp).  Each engine
  // hook is set only for the call and only when its event is assigned.
  TProgressEvent OnImportProgress, OnExportProgress, OnLoadFromStreamProgress, OnSaveToStreamProgress,
      OnIndexProgress, OnCopyProgress, OnOptimizeProgress, OnAlterProgress;
  TSteppedProgressEvent OnVerifyProgress, OnRepairProgress, OnUpgradeProgress;
  TLogEvent OnVerifyLog, OnRepairLog, OnUpgradeLog;
  TDataLostEvent OnDataLost;

  // --- Import from and export to delimited text, and the table image to
  // and from a stream: the table and the query supply them (each says on
  // which cursor).  No field list: every field.
  virtual void ImportTable(const std::string& FileToImport, char Delimiter = ',', bool ReadHeaders = true,
                           const std::vector<std::string>* FieldsToImport = nullptr,
                           const std::string& DateFormat = {}, const std::string& TimeFormat = {},
                           char DecSeparator = '.') = 0;
  virtual void ExportTable(const std::string& ExportToFile, char Delimiter = ',', bool WriteHeaders = true,
                           const std::vector<std::string>* FieldsToExport = nullptr,
                           const std::string& DateFormat = {}, const std::string& TimeFormat = {},
                           char DecSeparator = '.') = 0;
  virtual void LoadFromStream(ks::TStream& SourceStream) = 0;
  virtual void SaveToStream(ks::TStream& DestStream) = 0;

  // --- Cached updates (cached_updates.cpp): edits go to an engine-side
  // copy of the records the cursor admits until they are applied to the
  // table in one step or cancelled.
  bool CachingUpdates() const { return FCachingUpdates; }
  void BeginCachedUpdates();
  // Caching always ends with the apply, also when it fails.
  void ApplyCachedUpdates();
  void CancelCachedUpdates();
  TCachedUpdateErrorEvent OnCachedUpdateError;
  // A provider's update of one record: Action uaApplied when the handler
  // applied it.
  std::function<void(ks::TDataSet* DeltaDataSet, ks::TUpdateKind UpdateKind, TUpdateAction& Action)>
      OnUpdateRecord;

  // --- Provider support.
  bool PSIsSQLSupported() override { return true; }
  // The platform's reset, then the cursor read again.
  void PSReset() override;
  bool PSUpdateRecord(ks::TUpdateKind UpdateKind, ks::TDataSet* Delta) override;
  // An engine error keeps its code in the update error.
  std::unique_ptr<ks::EUpdateError> PSGetUpdateException(const ks::Exception& E,
                                                         const ks::EUpdateError* Prev) override;
  TKSDBDataSetUpdateObject* UpdateObject() const { return FUpdateObject; }
  void SetUpdateObject(TKSDBDataSetUpdateObject* Value);

  // The platform's stamp with the table's own: a record posted through
  // another cursor on the table moves it too.
  uint64_t ContentStamp() const override;
  // The walk is one read of the cursor: the table is read-locked, and
  // other users' changes looked for, once for the whole walk.
  void BeginReadWalk() override;
  void EndReadWalk() noexcept override;

  // --- Searching (dataset_search.cpp).
  bool Locate(const std::string& KeyFields, const ks::Variant& KeyValues, ks::TLocateOptions Options) override;
  ks::Variant Lookup(const std::string& KeyFields, const ks::Variant& KeyValues,
                     const std::string& ResultFields) override;
  // The fields of the active index, by position.
  ks::TField* IndexFields(int Index);
  void SetIndexFields(int Index, ks::TField* Value);
  int IndexFieldCount() const { return FIndexFieldCount; }
  // The number of key fields given in the key buffer being edited.
  int KeyFieldCount();
  void SetKeyFieldCount(int Value);

 protected:
  // --- The key buffers (dataset_search.cpp): a header (Modified, Exclusive,
  // FieldCount) and one engine record.
  enum TKeyIndex { kiLookup = 0, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave };
  struct TKeyBuffer {
    bool Modified = false;
    bool Exclusive = false;
    int32_t FieldCount = 0;
    std::vector<uint8_t> Record;
    bool operator==(const TKeyBuffer&) const = default;
  };

  // --- What a descendant supplies or refines.
  virtual TKSDBCursor* CreateCursor() { return nullptr; }
  virtual void DestroyCursor();
  virtual int GetFilterRecordCount();
  virtual void ClearFieldDefs();
  virtual void AfterCursorOpened() {}
  virtual void ApplyDisplayLabels();
  virtual void ApplyFieldOrigins();
  // The engine component's setting: a filtered dataset's record count
  // counts only the matching records (on) or the whole table (off).
  virtual bool FilterRecordCounts() const { return true; }
  // A live query result over a source table counts as filtered.
  virtual bool IsLiveResult() const { return false; }

  // --- The platform's cursor operations.
  ks::TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(ks::TRecordBuffer& Buffer) override;
  void GetBookmarkData(ks::TRecordBuffer Buffer, ks::TBookmark& Data) override;
  void SetBookmarkData(ks::TRecordBuffer Buffer, const ks::TBookmark& Data) override;
  ks::TBookmarkFlag GetBookmarkFlag(ks::TRecordBuffer Buffer) override;
  void SetBookmarkFlag(ks::TRecordBuffer Buffer, ks::TBookmarkFlag Flag) override;
  ks::TGetResult GetRecord(ks::TRecordBuffer Buffer, ks::TGetMode Mode, bool DoCheck) override;
  int GetRecordSize() override { return FRecordSize; }
  void InternalAddRecord(ks::TRecordBuffer Buffer, bool Append) override;
  void InternalClose() override;
  void InternalDelete() override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalGotoBookmark(const ks::TBookmark& Bookmark) override;
  void InternalInitFieldDefs() override;
  // The platform's field definitions from Cursor's visible fields.
  void InitFieldDefsFrom(TKSDBCursor& Cursor);
  void InternalInitRecord(ks::TRecordBuffer Buffer) override;
  void InternalOpen() override;
  void InternalPost() override;
  void InternalSetToRecord(ks::TRecordBuffer Buffer) override;
  bool IsCursorOpen() const override { return FHandle != nullptr; }
  void InternalCancel() override;
  void InternalEdit() override;
  void InternalRefresh() override;
  bool GetCanModify() override { return FCanModify; }
  int GetRecNo() override;
  void SetRecNoValue(int Value) override;
  int GetRecordCount() override;
  bool IsSequenced() override;
  void ClearCalcFields(ks::TRecordBuffer Buffer) override;
  bool GetIsIndexField(ks::TField* Field) override;
  bool FindRecord(bool Restart, bool GoForward) override;
  void OpenCursor(bool InfoQuery) override;
  void CloseCursor() override;
  void InitRecord(ks::TRecordBuffer Buffer) override;
  int GetNextRecords() override;
  int GetPriorRecords() override;
  void SetBlockReadSize(int Value) override;
  void SetFiltered(bool Value) override;
  void SetFilterText(const std::string& Value) override;
  void SetFilterOptions(ks::TFilterOptions Value) override;
  void SetOnFilterRecord(ks::TFilterRecordEvent Value) override;
  void DoBeforeClose() override;
  void DoBeforeDelete() override;
  void DoOnNewRecord() override;

  // --- Import, export and streams over Cursor, the caller's open cursor
  // (dataset_io.cpp).  A field list holds at most 1,024 names.
  void ImportFromFile(TKSDBCursor& Cursor, const std::string& FileToImport, char Delimiter, bool ReadHeaders,
                      const std::vector<std::string>* FieldsToImport, const std::string& DateFormat,
                      const std::string& TimeFormat, char DecSeparator);
  void ExportToFile(TKSDBCursor& Cursor, const std::string& ExportToFile, char Delimiter, bool WriteHeaders,
                    const std::vector<std::string>* FieldsToExport, const std::string& DateFormat,
                    const std::string& TimeFormat, char DecSeparator);
  // Adds the records of the whole stream's table image.
  void LoadCursorFromStream(TKSDBCursor& Cursor, ks::TStream& SourceStream);
  // Replaces the stream's whole content with the table image.
  void SaveCursorToStream(TKSDBCursor& Cursor, ks::TStream& DestStream);
  // After a many-record operation on the open dataset's cursor: the cursor
  // back on the active record and the buffers read again.
  void ResyncAfterBulk(TKSDBCursor& Cursor, bool Resynchronise);
  // Runs a many-record operation with its progress event hooked for the
  // call and the dataset resynchronised afterwards, also on a failure.
  template <class TProgressEvent, class TAction>
  void RunBulk(TKSDBCursor& Cursor, bool Resynchronise, const TProgressEvent& OnProgress, TAction&& Action);

  // --- Cached updates (cached_updates.cpp): the filters and key buffers put
  // aside while the cache is in use, and back to the table cursor.
  virtual void SaveFilterState();
  virtual void RestoreFilterState();
  void EndCachingMode();

  // --- Filters, searches, key buffers and ranges (dataset_search.cpp).
  uint32_t CreateExpressionFilter(const std::string& Text, ks::TFilterOptions Options);
  uint32_t CreateCallbackFilter();
  void ReplaceFilter(uint32_t& Handle, uint32_t NewHandle);
  void InstallFilters();
  void SuspendFilters();
  void SetInternalFiltered(bool Value);
  bool FindRecordForValues(const std::string& KeyFields, const ks::Variant& KeyValues, ks::TLocateOptions Options);
  void SwitchToIndex(const std::string& IndexName);
  void AllocateKeyBuffers();
  void ReleaseKeyBuffers();
  TKeyBuffer& ClearKeyBuffer(TKeyBuffer& Buffer);
  TKeyBuffer& GetKeyBuffer(TKeyIndex Index) { return FKeyBuffers[Index]; }
  void BeginKeyEdit(TKeyIndex Index, bool Clear);
  void EndKeyEdit(bool Commit);
  void SetKeyValues(TKeyIndex Index, const std::vector<ks::Variant>& Values);
  void SetMasterLinkRange(const std::vector<ks::TField*>& MasterFields);
  // Puts key buffers 1 and 2 on the cursor as its range; false (and no
  // cursor call) when they equal the range in effect.
  bool ApplyCursorRange();
  // Drops the cursor's range; false when it had none.
  bool ClearCursorRange();
  // Whether the cursor has the range of key buffers 3 and 4 in effect.
  bool KeyBufferRangeInEffect();
  // Marks the cursor position as unknown to the platform and, when the
  // dataset has records, puts the cursor back on the active one.
  void PositionCursorOnActive();

  // Record buffer geometry and the state behind field access.
  uint16_t FRecordSize = 0;
  uint16_t FBookmarkSize = 0;
  uint16_t FRecInfoOfs = 0;
  uint16_t FBookmarkOfs = 0;
  uint16_t FRecBufSize = 0;
  std::vector<uint8_t> FOldRecordBuffer;
  ks::TRecordBuffer FFilterBuffer = nullptr;
  std::array<TKeyBuffer, 6> FKeyBuffers;
  TKeyBuffer* FKeyBuffer = nullptr;
  bool FCanModify = false;

  // The active index.
  std::array<uint16_t, 128> FIndexFieldMap{};
  int32_t FIndexFieldCount = 0;
  int16_t FKeySize = 0;
  bool FCaseInsIndex = false;

  // Filters.
  bool FInternalFiltered = false;
  uint32_t FExprFilter = 0;
  uint32_t FFuncFilter = 0;
  double FFilterExecutionTime = 0;

  // Cached updates: the table's own cursor while FHandle is the cache's.
  bool FCachingUpdates = false;
  TKSDBCursor* FCachedHandle = nullptr;
  TKSDBDataSetUpdateObject* FUpdateObject = nullptr;

  bool FAutoDisplayLabels = false;
  bool FCopyOnAppend = false;
  bool FStoreActive = true;
  bool FDestroying = false;
  // The cursor of the read walk under way (BeginReadWalk), and how deep.
  TKSDBCursor* FWalkHandle = nullptr;
  int FWalkDepth = 0;
  int32_t FRemoteReadSize = 1;
  int32_t FLocalReadSize = 1;

 private:
  struct TSavedFilterState {
    bool Filtered = false;
    bool InternalFiltered = false;
    std::string FilterText;
    ks::TFilterOptions FilterOptions;
    uint32_t ExprFilter = 0;
    uint32_t FuncFilter = 0;
    double FilterExecutionTime = 0;
    std::array<TKeyBuffer, 6> KeyBuffers;
  } FSavedFilterState;
  void RecomputeGeometry();
  // Releases the BLOBs of the record just posted from Buffer.
  void FreePostedBlobs(ks::TRecordBuffer Buffer);
  bool FilterRecord(const uint8_t* Record);
  // The record information's record number (unaligned in the buffer).
  int32_t RecordNumberOf(ks::TRecordBuffer Buffer) const;
  void PutRecordNumber(ks::TRecordBuffer Buffer, int32_t Value) const;
  // Reads the record information's record number from the cursor.
  void StoreRecordNumber(ks::TRecordBuffer Buffer);
  void ChangeFilter(const std::string& Text, ks::TFilterOptions Options);
};

}  // namespace ksdb
