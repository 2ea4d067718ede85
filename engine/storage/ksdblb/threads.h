// Threads, critical sections, events, semaphores, timers and the tick count.
#pragma once

namespace ksdb {}  // namespace ksdb
