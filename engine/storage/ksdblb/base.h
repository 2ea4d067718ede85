// Base objects, handle objects and containers.
#pragma once

namespace ksdb {}  // namespace ksdb
