#include "app/foundation/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace ks {

namespace fs = std::filesystem;

namespace {

constexpr size_t kBlockSize = 65536;

// Closes a descriptor on every path.
struct TFd {
  int fd = -1;
  explicit TFd(int aFd) : fd(aFd) {}
  ~TFd() {
    if (fd >= 0) ::close(fd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
};

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

bool FileHasAttributes(const std::string& aFileName, uint32_t aAttributes) {
  struct stat st{};
  if (aFileName.empty() || ::stat(aFileName.c_str(), &st) != 0) return false;
  if ((aAttributes & faDirectory) != 0 && !S_ISDIR(st.st_mode)) return false;
  if ((aAttributes & faNormal) != 0 && !S_ISREG(st.st_mode)) return false;
  if ((aAttributes & faReadOnly) != 0 && ::access(aFileName.c_str(), W_OK) == 0) return false;
  return true;
}

void CopyFileInBlocks(const std::string& aSource, const std::string& aDestination, bool aFlush) {
  std::error_code ec;
  std::string destination = fs::absolute(fs::path(aDestination), ec).string();
  if (ec) destination = aDestination;
  if (FileHasAttributes(destination, faDirectory)) {
    if (destination.empty() || destination.back() != '/') destination += '/';
    destination += fs::path(aSource).filename().string();
  }
  auto buffer = std::make_unique<char[]>(kBlockSize);
  TFd source(::open(aSource.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st{};
  if (source.fd < 0 || ::fstat(source.fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    throw std::runtime_error("Cannot open file " + aSource);
  }
  TFd target(::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (target.fd < 0) throw std::runtime_error("Cannot create file " + destination);
  for (;;) {
    ssize_t got = ::read(source.fd, buffer.get(), kBlockSize);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("Cannot read file " + aSource + ": " + ErrnoText());
    }
    size_t written = 0;
    while (written < static_cast<size_t>(got)) {
      const ssize_t n = ::write(target.fd, buffer.get() + written, static_cast<size_t>(got) - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error("Cannot write file " + destination + ": " + ErrnoText());
      written += static_cast<size_t>(n);
    }
    if (static_cast<size_t>(got) < kBlockSize) break;
  }
  if (aFlush && ::fsync(target.fd) != 0) throw std::runtime_error("Cannot write file " + destination + ": " + ErrnoText());
  const int fd = target.fd;
  target.fd = -1;
  if (::close(fd) != 0) throw std::runtime_error("Cannot write file " + destination + ": " + ErrnoText());
}

bool FlushFolder(const std::string& aFolder) {
  TFd folder(::open(aFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder.fd >= 0 && ::fsync(folder.fd) == 0;
}

}  // namespace ks
