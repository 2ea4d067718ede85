// Copying one file in blocks through one buffer, and the test of a file's
// attributes.  Both are free of windows: the check-out writes its copy with
// them and the check-in copies the users' grid files back.
#pragma once

#include <cstdint>
#include <string>

namespace ks {

// Attribute bits of FileHasAttributes.
inline constexpr uint32_t faReadOnly = 0x01;
inline constexpr uint32_t faDirectory = 0x10;
inline constexpr uint32_t faNormal = 0x80;

// Copies aSource to aDestination in blocks of 65,536 bytes, replacing an
// existing file.  A destination that is a folder gets the source's name.
// Raises "Cannot open file <source>" or "Cannot create file <destination>",
// and an error naming the destination when a block cannot be written
// whole.  With aFlush the copy is on the device before it is closed.  File
// times and mode bits are not carried over.
void CopyFileInBlocks(const std::string& aSource, const std::string& aDestination, bool aFlush = false);

// True when the file exists and has every bit of aAttributes: faDirectory
// for a folder, faReadOnly for a file the user cannot write, faNormal for a
// regular file.
bool FileHasAttributes(const std::string& aFileName, uint32_t aAttributes);

// Flushes a folder's entries to the device; false when it cannot.
bool FlushFolder(const std::string& aFolder);

}  // namespace ks
