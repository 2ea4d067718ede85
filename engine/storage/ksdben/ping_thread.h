// The keep-alive worker of a remote session.
//
// The session's ping timer wakes it (Ping) every ping interval; each wake
// sends one ping request on the session's connection, re-establishing the
// connection once when the send fails.  It never reports a failure: a lost
// connection shows at the session's next real request.  The event is
// auto-reset, so several wakes before the thread runs give one ping.
//
// Stopping (the session does it): Terminate, Ping, then the destructor
// waits for the thread's end.
#pragma once

#include <memory>

#include "engine/storage/ksdblb/threads.h"

namespace ksdb {

class TKSDBSessionManager;

class TKSDBPingThread : public TKSDBThread {
 public:
  // Starts at once, at a lower priority.
  explicit TKSDBPingThread(TKSDBSessionManager* owner);
  ~TKSDBPingThread() override;

  // Wakes the thread for one ping.
  void Ping() { FEvent->Signal(); }

 protected:
  void Execute() override;

 private:
  TKSDBSessionManager* FSessionManager;
  std::unique_ptr<TKSDBEvent> FEvent;
};

}  // namespace ksdb
