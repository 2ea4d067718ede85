/*
 * Implements the stream helpers on top of the virtual Read, Write and Seek, and two streams that
 * supply these: one over a byte vector, one over a POSIX file descriptor. Read and Write report
 * trouble as a short count, which ReadBuffer and WriteBuffer turn into exceptions. Loading and
 * saving a memory stream goes through the same calls, so files and other streams share one path.
 */
#include "platform/runtime/classes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ks {

// Finds the size by seeking to the end, then restores the position.
int64_t TStream::Size() {
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

// A short read raises only after the available bytes were consumed, so the position has moved by
// then.
void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  const int64_t total = count;
  // Copies in chunks of at most 65537 bytes: 100000 bytes go as 65537 and 34463. The extra byte
  // keeps the buffer from being empty.
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count, 1 << 16)) + 1);
  while (count > 0) {
    int64_t n = std::min<int64_t>(count, static_cast<int64_t>(buf.size()));
    source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    count -= n;
  }
  return total;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || pos_ >= Size()) return 0;
  int64_t n = std::min(count, Size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Overwrites in place and grows the data only by what passes its end.
  if (pos_ + count > Size()) data_.resize(static_cast<size_t>(pos_ + count));
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? pos_ : Size();
  pos_ = std::clamp<int64_t>(base + offset, 0, std::max<int64_t>(base + offset, 0));
  return pos_;
}

void TMemoryStream::SetSize(int64_t newSize) {
  data_.resize(static_cast<size_t>(std::max<int64_t>(newSize, 0)));
  // Shrinking must not leave the position behind the new end.
  if (pos_ > Size()) pos_ = Size();
}

void TMemoryStream::Clear() {
  data_.clear();
  pos_ = 0;
}

// Takes the whole source from its start, wherever it stood, and replaces the old content.
void TMemoryStream::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  int64_t n = stream.Size();
  data_.resize(static_cast<size_t>(n));
  stream.ReadBuffer(data_.data(), n);
  pos_ = 0;
}

// Writes everything from the first byte; the position is neither used nor changed.
void TMemoryStream::SaveToStream(TStream& stream) {
  stream.WriteBuffer(data_.data(), Size());
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream f(fileName, fmOpenRead);
  LoadFromStream(f);
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
  TFileStream f(fileName, fmCreate);
  SaveToStream(f);
  // Flushing here lets a failed disk write raise, since the destructor ignores the result of
  // close.
  f.Flush();
}

TFileStream::TFileStream(const std::string& fileName, uint32_t mode) : fileName_(fileName) {
  int flags;
  // fmCreate is compared whole because its low two bits are 0, the same as fmOpenRead.
  if (mode == fmCreate) flags = O_RDWR | O_CREAT | O_TRUNC;
  else if ((mode & 3) == fmOpenWrite) flags = O_WRONLY;
  else if ((mode & 3) == fmOpenReadWrite) flags = O_RDWR;
  else flags = O_RDONLY;
  fd_ = ::open(fileName.c_str(), flags | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    if (mode == fmCreate)
      throw EFOpenError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
    // A signal may interrupt the call before any byte moves, so it is repeated. End of file or an
    // error ends the loop with a short count.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, offset, whence);
  return r < 0 ? -1 : r;
}

void TFileStream::SetSize(int64_t newSize) {
  if (::ftruncate(fd_, newSize) != 0) throw EWriteError("Stream write error");
  // ftruncate does not move the file offset, so it is pulled back to the new end.
  if (Position() > newSize) Seek(newSize, soBeginning);
}

void TFileStream::Flush() {
  if (::fsync(fd_) != 0) throw EWriteError("Stream write error");
}

}  // namespace ks
