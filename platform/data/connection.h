// TCustomConnection: the base of a component that connects to a database
// and that datasets attach to.
//
// Open/Close/SetConnected run, in order: BeforeConnect, DoConnect, the
// clients' connect notifications, AfterConnect; and BeforeDisconnect, the
// clients' disconnect notifications, DoDisconnect, AfterDisconnect.  Nothing
// happens when the state is already the one asked for.  While the component
// is being loaded, Connected only records the value and Loaded applies it.
// Datasets register themselves while they use the connection (DataSets).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/classes.h"

namespace ks {

class TDataSet;

using TConnectChangeEvent = std::function<void(TPersistent* sender, bool connecting)>;

class TCustomConnection : public TComponent {
 public:
  explicit TCustomConnection(TComponent* owner) : TComponent(owner) {}
  std::string ClassName() const override { return "TCustomConnection"; }

  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }
  bool Connected() const { return GetConnected(); }
  virtual void SetConnected(bool value);

  int DataSetCount() const { return static_cast<int>(dataSets_.size()); }
  TDataSet* DataSets(int index) const { return dataSets_.at(static_cast<size_t>(index)); }
  // A dataset client is listed in DataSets; `event` (optional) hears of
  // connects and disconnects.
  virtual void RegisterClient(TPersistent* client, TConnectChangeEvent event = nullptr);
  virtual void UnRegisterClient(TPersistent* client);

  TNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;
  bool LoginPrompt = false;

 protected:
  virtual void DoConnect() {}
  virtual void DoDisconnect() {}
  virtual bool GetConnected() const { return false; }
  void SendConnectEvent(bool connecting);
  void Loaded() override;
  bool StreamedConnected() const { return streamedConnected_; }

 private:
  struct Client {
    TPersistent* client;
    TConnectChangeEvent event;
  };
  std::vector<TDataSet*> dataSets_;
  std::vector<Client> clients_;
  bool streamedConnected_ = false;
};

}  // namespace ks
