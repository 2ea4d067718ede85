/*
 * Clears the shared layout store, registers the compiled-in layouts, then looks up each .form file
 * on disk by its stem and compares the texts; the store is cleared again at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ui/embedded_layouts.h"
#include "platform/ui/formloader.h"
#include "tests/support/temp_dir.h"

namespace {

// Every layout file is compiled in byte for byte, under its class name.
TEST(EmbeddedLayouts, EveryFormFileIsRegisteredUnchanged) {
  namespace fs = std::filesystem;
  fs::path forms = fs::path(kstest::FixturesDir()).parent_path().parent_path() / "resources" / "forms";
  ASSERT_TRUE(fs::is_directory(forms)) << forms;
  ks::TLayoutStore& store = ks::TLayoutStore::Instance();
  store.Clear();
  ks::RegisterEmbeddedLayouts();
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(forms)) {
    if (entry.path().extension() != ".form") continue;
    // Binary mode keeps the line endings as stored, so a difference there counts too.
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream disk;
    disk << in.rdbuf();
    std::string text, file;
    ASSERT_TRUE(store.Find(entry.path().stem().string(), text, file)) << entry.path();
    EXPECT_EQ(text, disk.str()) << entry.path();
    ++seen;
  }
  // Without this, a folder holding no .form file would pass with nothing compared.
  EXPECT_GT(seen, 0);
  store.Clear();
}

}  // namespace
