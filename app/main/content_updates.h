// The seam of the content updates: the updates' unit registers the runner
// that creates the updates window (whose creation applies every pending
// numbered update), and the start-up calls it in maintenance mode when
// updates are due.  Without a runner nothing runs.
#pragma once

#include <functional>

namespace ks {

using TContentUpdateRunner = std::function<void()>;

// An empty runner takes the registration back.
void RegisterContentUpdateRunner(TContentUpdateRunner Runner);
bool ContentUpdateRunnerRegistered();
// Runs the registered runner; its exceptions pass on.
void RunRegisteredContentUpdates();

}  // namespace ks
