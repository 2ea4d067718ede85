// The engine cursor's progress, log and data-lost hooks routed to a
// dataset's events for the length of one operation.  A hook is set only
// when its event is assigned, so the engine skips the work of reporting to
// nobody, and every hook is cleared again when the operation ends, also on
// failure.
#pragma once

#include "engine/access/dataset.h"

namespace ksdb {

class TCursorHooks {
 public:
  TCursorHooks(TKSDBCursor& Cursor, ks::TPersistent* Sender) : FCursor(Cursor), FSender(Sender) {}
  ~TCursorHooks() {
    FCursor.OnProgress = nullptr;
    FCursor.OnSteppedProgress = nullptr;
    FCursor.OnLog = nullptr;
    FCursor.OnDataLost = nullptr;
  }
  TCursorHooks(const TCursorHooks&) = delete;
  TCursorHooks& operator=(const TCursorHooks&) = delete;

  // Each returns whether the event is assigned (the engine's "send" flag).
  bool Progress(const TProgressEvent& Event) {
    if (!Event) return false;
    FCursor.OnProgress = [this, &Event](uint16_t Percent) { Event(FSender, Percent); };
    return true;
  }
  bool SteppedProgress(const TSteppedProgressEvent& Event) {
    if (!Event) return false;
    FCursor.OnSteppedProgress = [this, &Event](const std::string& Step, uint16_t Percent) {
      Event(FSender, Step, Percent);
    };
    return true;
  }
  bool Log(const TLogEvent& Event) {
    if (!Event) return false;
    FCursor.OnLog = [this, &Event](const std::string& Text) { Event(FSender, Text); };
    return true;
  }
  bool DataLost(const TDataLostEvent& Event) {
    if (!Event) return false;
    FCursor.OnDataLost = [this, &Event](uint8_t Cause, const std::string& Context, bool& Continue,
                                        bool& StopAsking) {
      const auto cause = Cause <= dlFieldConversion ? static_cast<TDataLossCause>(Cause) : dlUnknown;
      Event(FSender, cause, Context, Continue, StopAsking);
    };
    return true;
  }

 private:
  TKSDBCursor& FCursor;
  ks::TPersistent* FSender;
};

}  // namespace ksdb
