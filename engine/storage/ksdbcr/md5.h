// MD5 digests.
#pragma once

namespace ksdb {}  // namespace ksdb
