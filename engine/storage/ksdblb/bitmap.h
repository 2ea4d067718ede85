// Bitmaps and sparse bitmaps of record numbers.
#pragma once

namespace ksdb {}  // namespace ksdb
