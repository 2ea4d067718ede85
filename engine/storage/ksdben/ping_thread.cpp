/*
 * Sleeps on an auto-reset event and has the session send a ping per wake; the destructor sets the
 * terminate flag before signalling, so the woken loop ends without another ping.
 */
#include "engine/storage/ksdben/ping_thread.h"

#include "engine/storage/ksdben/services.h"

namespace ksdb {

TKSDBPingThread::TKSDBPingThread(TKSDBSessionManager* owner)
    : TKSDBThread(tpLower), FSessionManager(owner), FEvent(std::make_unique<TKSDBEvent>()) {
  Start();
}

TKSDBPingThread::~TKSDBPingThread() {
  Terminate();
  Ping();
  EndThread();
}

void TKSDBPingThread::Execute() {
  while (!Terminated()) {
    TKSDBWaitResult result = FEvent->WaitFor(KSDBInfinite);
    if (result == wrAbandoned || result == wrError) {
      Terminate();
      continue;
    }
    if (result == wrSignaled && !Terminated()) FSessionManager->SendPing();
  }
}

}  // namespace ksdb
