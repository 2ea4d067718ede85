/*
 * Keeps one process-wide callback that can be replaced, emptied or run; running it while empty
 * does nothing, so registration must come first.
 */
#include "app/main/content_updates.h"

#include <utility>

namespace ks {

namespace {
TContentUpdateRunner& Runner() {
  static TContentUpdateRunner runner;
  return runner;
}
}  // namespace

void RegisterContentUpdateRunner(TContentUpdateRunner Runner_) { Runner() = std::move(Runner_); }

bool ContentUpdateRunnerRegistered() { return static_cast<bool>(Runner()); }

void RunRegisteredContentUpdates() {
  if (Runner()) Runner()();
}

}  // namespace ks
