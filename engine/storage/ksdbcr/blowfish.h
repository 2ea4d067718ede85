// Blowfish cipher, the buffer rule and the legacy scrambler.
#pragma once

namespace ksdb {}  // namespace ksdb
