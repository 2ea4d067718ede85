// A scratch folder for one run of a program benchmark: its own settings
// folder (so no user's settings are read or written) and a DATA folder path
// inside it.  The folder is removed when the run ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace kbench {

class TScratchFolder {
 public:
  explicit TScratchFolder(const std::string& name)
      : FDir(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(FDir / "config");
    setenv("XDG_CONFIG_HOME", (FDir / "config").c_str(), 1);
  }
  ~TScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(FDir, ec);
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  const std::filesystem::path& Dir() const { return FDir; }
  std::string Data() const { return (FDir / "Data").string(); }

 private:
  std::filesystem::path FDir;
};

}  // namespace kbench
