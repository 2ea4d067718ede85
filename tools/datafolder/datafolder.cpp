// ks_datafolder [--resources <folder>] [--seed <n>] [--members <n>] <folder>
//
// Builds the starting DATA folder in <folder> from the schema script, the
// lookup and first-start rows and the sample data with about <n> members
// (300 unless given), then the sample activity of the members' session rows,
// points and dues.  Refuses, with a
// message and exit code 2, a folder that already holds table files.
#include "app/foundation/datafolder.h"
#include "app/foundation/temp_files_in_memory.h"
#include "app/main/sample_activity.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  ks::TDataFolderSource source = ks::DefaultDataFolderSource();
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--resources" && i + 1 < argc) {
      const std::filesystem::path r(argv[++i]);
      source.SchemaDir = (r / "schema").string();
      source.SampleFile = (r / "sample" / "sample_data.ini").string();
    } else if (a == "--seed" && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long seed = std::strtoul(argv[++i], &end, 10);
      if (end == argv[i] || *end != 0) {
        std::fprintf(stderr, "ks_datafolder: the seed must be a whole number\n");
        return 1;
      }
      source.Seed = static_cast<uint32_t>(seed);
    } else if (a == "--members" && i + 1 < argc) {
      char* end = nullptr;
      const long members = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != 0 || members < 0 || members > 1000000) {
        std::fprintf(stderr, "ks_datafolder: the member count must be a whole number from 0 to 1000000\n");
        return 1;
      }
      source.Members = static_cast<int32_t>(members);
    } else if (folder.empty() && !a.empty() && a[0] != '-') {
      folder = a;
    } else {
      folder.clear();
      break;
    }
  }
  if (folder.empty()) {
    std::fprintf(stderr, "usage: ks_datafolder [--resources <folder>] [--seed <n>] [--members <n>] <folder>\n");
    return 1;
  }
  const ks::TTempFilesInMemory scratch("ks_datafolder");
  try {
    ks::BuildDataFolder(folder, source);
    ks::AddSampleActivity(folder, source.Seed);
  } catch (const ks::EDataFolderNotEmpty& x) {
    std::fprintf(stderr, "ks_datafolder: %s\n", x.what());
    return 2;
  } catch (const std::exception& x) {
    std::fprintf(stderr, "ks_datafolder: the folder could not be built: %s\n", x.what());
    return 3;
  }
  std::printf("Built the starting DATA folder in %s\n", folder.c_str());
  return 0;
}
