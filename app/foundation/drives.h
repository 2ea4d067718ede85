// The drives of this computer as the check-out wizard offers them: the
// mounted file systems a user can write a copy of the database to.  A
// drive is a mount point; its root path is the mount point with a trailing
// "/".  Nothing here needs a window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ks {

// The root paths of the mount points whose source is a block device
// ("/dev/...") or a network file system, without those whose path starts
// with "/boot", in the order of the mount table.
std::vector<std::string> ListDrives();
// The root path of the mount point that holds aPath (resolved through
// symbolic links; the longest mount point that contains it); empty when the
// mount table cannot be read.
std::string DriveOfPath(const std::string& aPath);
// The bytes free for the user on the file system of aRoot; 0 when it cannot
// be read.
int64_t DriveFreeBytes(const std::string& aRoot);

// The mount table read ("/proc/self/mountinfo" unless set; empty text sets
// it back) and the free-space probe used (statvfs unless set; an empty
// function sets it back).
void SetMountTableFile(const std::string& aFile);
void SetFreeSpaceProbe(std::function<int64_t(const std::string&)> aProbe);

}  // namespace ks
