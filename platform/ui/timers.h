// Timers on the user-interface clock.
//
// An enabled timer with a positive interval and an OnTimer handler is due
// Interval milliseconds after it was enabled (or last fired, or its interval
// changed).  The application fires due timers in order of their due time,
// each through the one dispatch, when messages are let through; a headless
// test moves the virtual clock and so fires each timer exactly on time.
// While loading from a layout, Enabled only records the value.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/components.h"

namespace ks {

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;
  std::string ClassName() const override { return "TTimer"; }

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  uint32_t Interval() const { return interval_; }
  void SetInterval(uint32_t value);
  TNotifyEvent OnTimer;

  // Running: enabled, interval > 0, a handler, not loading.
  bool Running() const;
  // The clock tick (ms) at which it fires next; meaningful while Running().
  int64_t DueTick() const { return due_; }

  // Called by the application when the timer is due.
  void Fire();

 protected:
  void Loaded() override;

 private:
  void Schedule();
  bool enabled_ = true;
  uint32_t interval_ = 1000;
  int64_t due_ = 0;
};

}  // namespace ks
