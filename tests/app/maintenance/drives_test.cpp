// The drives of the computer from its mount table: which mounts are drives,
// which drive holds a path, and the free space of a drive.
#include "app/foundation/drives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

namespace fs = std::filesystem;

class DrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top = fs::canonical(dir.path()).string();
    for (const char* f : {"stick", "stick/inner", "share", "shared", "mem"})
      fs::create_directories(top + "/" + f);
    std::ofstream table(dir.File("mountinfo"));
    table << "21 1 8:1 / " << top << " rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
          << "22 21 0:20 / " << top << "/mem rw - tmpfs tmpfs rw\n"
          << "23 21 8:2 / /boot rw - ext4 /dev/sda2 rw\n"
          << "24 23 8:3 / /boot/efi rw - vfat /dev/sda3 rw\n"
          << "25 21 8:17 / " << top << "/stick rw master:3 - vfat /dev/sdb1 rw\n"
          << "26 21 0:40 / " << top << "/share rw - nfs4 server:/export rw\n"
          << "27 21 0:41 / " << top << "/my\\040files rw - cifs //server/files rw\n"
          << "28 21 0:42 / /proc rw - proc proc rw\n";
    table.close();
    ks::SetMountTableFile(dir.File("mountinfo"));
  }
  void TearDown() override {
    ks::SetMountTableFile("");
    ks::SetFreeSpaceProbe(nullptr);
  }
  TempDir dir;
  std::string top;
};

TEST_F(DrivesTest, DevicesAndNetworkSharesAreDrivesInTheTablesOrder) {
  const std::vector<std::string> expected = {top + "/", top + "/stick/", top + "/share/", top + "/my files/"};
  EXPECT_EQ(ks::ListDrives(), expected);
}

TEST_F(DrivesTest, APathBelongsToTheLongestMountThatHoldsIt) {
  fs::create_directory_symlink(top + "/stick/inner", top + "/link");
  const struct {
    std::string path, drive;
  } cases[] = {
      {top + "/stick/inner/Keystead/Data", top + "/stick/"},
      {top + "/stick/", top + "/stick/"},
      {top + "/stick", top + "/stick/"},
      {top + "/shared/x", top + "/"},  // "/share" does not hold "/shared"
      {top + "/link/Keystead", top + "/stick/"},
      {top + "/mem/a", top + "/mem/"},
      {"/proc/self", "/proc/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ks::DriveOfPath(c.path), c.drive);
  }
  ks::SetMountTableFile(dir.File("missing"));
  EXPECT_EQ(ks::DriveOfPath(top + "/stick"), "");
  EXPECT_TRUE(ks::ListDrives().empty());
}

TEST_F(DrivesTest, FreeSpaceComesFromTheFileSystemOrTheProbe) {
  EXPECT_GT(ks::DriveFreeBytes(top + "/"), 0);
  EXPECT_EQ(ks::DriveFreeBytes(top + "/no such folder/"), 0);
  EXPECT_EQ(ks::DriveFreeBytes(""), 0);
  ks::SetFreeSpaceProbe([](const std::string& root) -> int64_t { return root.size(); });
  EXPECT_EQ(ks::DriveFreeBytes("/abc/"), 5);
}

}  // namespace
}  // namespace kstest
