/*
 * Runs the connect and disconnect sequence and keeps the clients that are told of it. SetConnected
 * is the path for Open, Close and the delayed open from Loaded; DoConnect and DoDisconnect do the
 * real work in a descendant.
 */
#include "platform/data/connection.h"

#include <algorithm>

#include "platform/data/dataset.h"

namespace ks {

void TCustomConnection::SetConnected(bool value) {
  if (IsReading() && value) {
    streamedConnected_ = true;
    return;
  }
  if (value == GetConnected()) return;
  if (value) {
    if (BeforeConnect) BeforeConnect(this);
    DoConnect();
    SendConnectEvent(true);
    if (AfterConnect) AfterConnect(this);
  } else {
    if (BeforeDisconnect) BeforeDisconnect(this);
    // Clients hear of the disconnect before DoDisconnect, so a handler still finds the connection
    // open.
    SendConnectEvent(false);
    DoDisconnect();
    if (AfterDisconnect) AfterDisconnect(this);
  }
}

void TCustomConnection::Loaded() {
  TComponent::Loaded();
  if (streamedConnected_) {
    streamedConnected_ = false;
    SetConnected(true);
  }
}

void TCustomConnection::RegisterClient(TPersistent* client, TConnectChangeEvent event) {
  if (auto* ds = dynamic_cast<TDataSet*>(client)) {
    if (std::find(dataSets_.begin(), dataSets_.end(), ds) == dataSets_.end()) dataSets_.push_back(ds);
  }
  clients_.push_back(Client{client, std::move(event)});
}

void TCustomConnection::UnRegisterClient(TPersistent* client) {
  if (auto* ds = dynamic_cast<TDataSet*>(client)) {
    auto it = std::find(dataSets_.begin(), dataSets_.end(), ds);
    if (it != dataSets_.end()) dataSets_.erase(it);
  }
  auto it = std::find_if(clients_.begin(), clients_.end(), [client](const Client& c) { return c.client == client; });
  if (it != clients_.end()) clients_.erase(it);
}

void TCustomConnection::SendConnectEvent(bool connecting) {
  // A handler may register or unregister clients, which would invalidate iterators into clients_,
  // so the walk uses a copy.
  std::vector<Client> list = clients_;
  for (const Client& c : list)
    if (c.event) c.event(this, connecting);
}

}  // namespace ks
