// Operating-system wrappers: files, byte-range locks, names and errors.
#pragma once

namespace ksdb {}  // namespace ksdb
