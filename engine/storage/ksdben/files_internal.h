// Helpers shared by the files units; not part of the engine's public face.
#pragma once

#include <cstdint>
#include <string>

namespace ksdb {

// Maps the calling thread's last operating-system error to an engine code,
// keeps it as the pending number of the next raised error, and returns it.
// Call at once after the failed system call.
int32_t KSDBFileOSError();

// Order of the registry lists: names trimmed, their folders compared byte
// for byte, then the file names inside them without regard to case.  -1, 0
// or 1.
int KSDBCompareFileNames(const std::string& A, const std::string& B);

}  // namespace ksdb
