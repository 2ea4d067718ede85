// Text, number and date routines.
#pragma once

namespace ksdb {}  // namespace ksdb
