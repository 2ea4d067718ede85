// Data sources and data links: how controls and detail datasets follow a
// dataset.
//
// A TDataSource connects one dataset to any number of TDataLink objects.
// The dataset reports every data event to its sources, and each source to
// its links (links with more than one buffer first).  A link sees a window
// of BufferCount records of the dataset's buffer ring (the dataset keeps as
// many buffers as its largest link asks for); ActiveRecord is the current
// record's position in that window.
//
// TMasterDataLink ties a detail dataset to its master: whenever the master
// scrolls, changes or one of the named master fields changes, it calls
// OnMasterChange; when the master closes, OnMasterDisable.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/data/dbtypes.h"
#include "platform/runtime/classes.h"

namespace ks {

class TDataSet;
class TDataLink;
class TField;

using TDataChangeEvent = std::function<void(TPersistent* sender, TField* field)>;

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner = nullptr);
  ~TDataSource() override;
  std::string ClassName() const override { return "TDataSource"; }

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool AutoEdit = true;
  TDataSetState State() const { return state_; }
  // Puts the dataset into edit mode when AutoEdit allows and it browses.
  void Edit();
  // Whether `dataSet` is this source's dataset or linked to it as a detail.
  bool IsLinkedTo(TDataSet* dataSet) const;
  int DataLinkCount() const { return static_cast<int>(links_.size()); }
  TDataLink* DataLinks(int index) const { return links_.at(static_cast<size_t>(index)); }

  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnUpdateData;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, intptr_t info);
  void NotifyDataLinks(TDataEvent event, intptr_t info);
  void UpdateState();
  void SetState(TDataSetState state);
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);

  TDataSet* dataSet_ = nullptr;
  std::vector<TDataLink*> links_;
  TDataSetState state_ = dsInactive;
  bool enabled_ = true;
};

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  bool Active() const { return active_; }
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  int ActiveRecord() const;
  void SetActiveRecord(int value);
  int BufferCount() const { return bufferCount_; }
  void SetBufferCount(int value);
  int RecordCount() const;
  bool Bof() const;
  bool Eof() const;
  // Asks the source to edit; true when the link is then editing.
  bool Edit();
  // Runs UpdateData (the control writes its pending value).
  void UpdateRecord();
  virtual TDataSet* GetDetailDataSet() { return nullptr; }

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int distance) {
    (void)distance;
    DataSetChanged();
  }
  // Another record became current over the same records (First, Last, a
  // bookmark, a Locate; see TDataSetChangeKind); the buffers were read again.
  virtual void DataSetRepositioned() { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField* field) { (void)field; }
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* field) { (void)field; }
  virtual void UpdateData() {}
  virtual void DataEvent(TDataEvent event, intptr_t info);

 private:
  friend class TDataSource;
  friend class TDataSet;
  void UpdateState();
  void SetActive(bool value);
  void SetEditing(bool value);
  void UpdateRange();

  TDataSource* dataSource_ = nullptr;
  int firstRecord_ = 0;
  int bufferCount_ = 1;
  bool active_ = false;
  bool editing_ = false;
  bool readOnly_ = false;
  bool updating_ = false;
};

// A link whose detail dataset follows the source's dataset.
class TDetailDataLink : public TDataLink {
 public:
  using TDataLink::TDataLink;
};

class TMasterDataLink : public TDetailDataLink {
 public:
  explicit TMasterDataLink(TDataSet* detail) : detail_(detail) {}
  TDataSet* GetDetailDataSet() override { return detail_; }
  // The master's fields that the detail follows, separated by ";".
  const std::string& FieldNames() const { return fieldNames_; }
  void SetFieldNames(const std::string& names);
  const std::vector<TField*>& Fields() const { return fields_; }
  std::function<void(TMasterDataLink* link)> OnMasterChange;
  std::function<void(TMasterDataLink* link)> OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* field) override;

 private:
  TDataSet* detail_;
  std::string fieldNames_;
  std::vector<TField*> fields_;
};

}  // namespace ks
