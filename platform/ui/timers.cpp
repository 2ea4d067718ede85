#include "platform/ui/timers.h"

#include "platform/ui/application.h"

namespace ks {

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  if (Application != nullptr) Application->AddTimer(this);
  Schedule();
}

TTimer::~TTimer() {
  if (Application != nullptr) Application->RemoveTimer(this);
}

void TTimer::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  Schedule();
}

void TTimer::SetInterval(uint32_t value) {
  if (value == interval_) return;
  interval_ = value;
  Schedule();
}

bool TTimer::Running() const { return enabled_ && interval_ > 0 && !IsLoading(); }

void TTimer::Schedule() {
  if (Application != nullptr) due_ = Application->TickMs() + interval_;
}

void TTimer::Fire() {
  // The next tick is counted from the due time, so a late pump does not
  // shift the timer's rhythm.
  due_ += interval_;
  if (Application != nullptr && due_ <= Application->TickMs()) due_ = Application->TickMs() + interval_;
  if (OnTimer) OnTimer(this);
}

void TTimer::Loaded() {
  TComponent::Loaded();
  Schedule();
}

}  // namespace ks
