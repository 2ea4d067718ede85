/*
 * Keeps settings in an INI file and holds no copy of them between calls. Readers parse the file
 * through Load and ask the resulting TMemIniFile one question, while writers hand ChangeFile a
 * small function that edits the parsed file under a lock. Readers take no lock: the file is
 * replaced by a rename, so they see either the old content or the new.
 */
#include "platform/runtime/registryini.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/runtime/inifile.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

constexpr const char* kVendorFolder = "Quorvel Systems";

// An unset variable and an empty one both give "", so callers need a single test.
std::string Env(const char* Name) {
  const char* v = std::getenv(Name);
  return v != nullptr ? std::string(v) : std::string();
}

// The load result is ignored on purpose of the callers' defaults: a file that does not exist yet
// gives an empty object, so reads return their default and the first write starts from nothing.
TMemIniFile Load(const std::string& FileName) {
  TMemIniFile ini;
  ini.LoadFromFile(FileName);
  return ini;
}

// Holds the advisory lock of the settings file while one value changes.
class TSettingsLock {
 public:
  explicit TSettingsLock(const std::string& FileName) {
    // The lock needs a file of its own. The settings file is replaced at each write, and a lock on
    // it would stay with the replaced file.
    const std::string lockName = FileName + ".lock";
    FFd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FFd < 0) Fail(FileName, errno);
    // Waits until the other holder lets go; a signal can cut the wait short with EINTR, and then
    // it starts again.
    while (::flock(FFd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        // The destructor does not run when the constructor throws, so the descriptor is closed
        // here, after errno is saved.
        const int e = errno;
        ::close(FFd);
        Fail(FileName, e);
      }
    }
  }
  ~TSettingsLock() {
    ::flock(FFd, LOCK_UN);
    ::close(FFd);
  }
  TSettingsLock(const TSettingsLock&) = delete;
  TSettingsLock& operator=(const TSettingsLock&) = delete;

 private:
  [[noreturn]] static void Fail(const std::string& FileName, int Err) {
    throw Exception(Format("Cannot create file \"%s\". %s", FileName.c_str(), std::strerror(Err)));
  }
  int FFd = -1;
};

// The folder comes first because the lock file lives in it. Loading must happen under the lock, or
// a value written by another process in between would be lost. If Apply throws, the file stays as
// it was.
template <typename Change>
void ChangeFile(const std::string& FileName, Change&& Apply) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(FileName).parent_path();
  std::filesystem::create_directories(folder, ec);
  if (ec) throw Exception(Format("Cannot create file \"%s\". %s", FileName.c_str(), ec.message().c_str()));
  TSettingsLock lock(FileName);
  TMemIniFile ini = Load(FileName);
  Apply(ini);
  WriteFileReplacing(FileName, ini.GetText(), 0600);
}

}  // namespace

std::string UserConfigFolder() {
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty()) config = Env("HOME") + "/.config";
  return config;
}

TRegistryIniFile::TRegistryIniFile(const std::string& Name)
    : FFileName(UserConfigFolder() + "/" + kVendorFolder + "/" + Name) {}

bool TRegistryIniFile::SectionExists(const std::string& Section) const { return Load(FFileName).SectionExists(Section); }

bool TRegistryIniFile::ValueExists(const std::string& Section, const std::string& Key) const {
  return Load(FFileName).ValueExists(Section, Key);
}

std::string TRegistryIniFile::ReadString(const std::string& Section, const std::string& Key,
                                         const std::string& Default) const {
  return Load(FFileName).ReadString(Section, Key, Default);
}

int64_t TRegistryIniFile::ReadInteger(const std::string& Section, const std::string& Key, int64_t Default) const {
  return Load(FFileName).ReadInteger(Section, Key, Default);
}

void TRegistryIniFile::WriteString(const std::string& Section, const std::string& Key, const std::string& Value) {
  ChangeFile(FFileName, [&](TMemIniFile& ini) { ini.WriteString(Section, Key, Value); });
}

void TRegistryIniFile::WriteInteger(const std::string& Section, const std::string& Key, int64_t Value) {
  ChangeFile(FFileName, [&](TMemIniFile& ini) { ini.WriteInteger(Section, Key, Value); });
}

}  // namespace ks
