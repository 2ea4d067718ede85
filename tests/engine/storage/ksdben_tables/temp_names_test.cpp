// Names for temporary tables: the thread's stem and a number, always a name
// whose file does not exist in the database's folder, however the names
// handed out before were taken.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdben.h"
#include "engine/storage/ksdblb/os.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;

class TempNamesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    FSessions.clear();
    for (const std::string& file : FTaken) std::remove(file.c_str());
  }

  TKSDBDatabaseManager& Open(const TempDir& dir) {
    FSessions.push_back(std::make_unique<tables::TSession>(dir.path()));
    return FSessions.back()->Db();
  }
  // The file a temporary table of that name would have.
  static std::string TempFile(const TempDir& dir, const std::string& name) {
    const std::string bare = TKSDBDatabaseManager::BareTableName(name, KSDBGetEngineManager()->DataExtension());
    return dir.File(bare + KSDBGetEngineManager()->DataTempExtension());
  }
  // Stands for a temporary table's file; not a table, so it goes again.
  void Take(const std::string& file) {
    std::ofstream(file, std::ios::binary) << "x";
    FTaken.push_back(file);
  }

  // Declared first, so that they go last, after the files they hold.
  TempDir FFirst, FSecond;
  std::vector<std::unique_ptr<tables::TSession>> FSessions;
  std::vector<std::string> FTaken;
};

TEST_F(TempNamesTest, EveryNameIsFreeWhenGivenWhateverWasTaken) {
  const TempDir& dir = FFirst;
  TKSDBDatabaseManager& db = Open(dir);
  const std::string stem = KSDBTempNameStem(), ext = KSDBGetEngineManager()->DataExtension();
  EXPECT_EQ(db.GetTempTableName(), stem + "0" + ext);
  // Names taken one after the other come out in order, each once.
  std::set<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    const std::string name = db.GetTempTableName();
    EXPECT_EQ(name, stem + std::to_string(i) + ext);
    EXPECT_TRUE(seen.insert(name).second) << name;
    Take(TempFile(dir, name));
  }
  // Names taken behind its back (another thread of the same stem, files
  // left over) are passed over, and the one given last is given again
  // while it is still free.
  Take(TempFile(dir, stem + "5" + ext));
  Take(TempFile(dir, stem + "6" + ext));
  EXPECT_EQ(db.GetTempTableName(), stem + "7" + ext);
  EXPECT_EQ(db.GetTempTableName(), stem + "7" + ext);
}

TEST_F(TempNamesTest, EachFolderHasItsOwnNames) {
  const TempDir &first = FFirst, &second = FSecond;
  TKSDBDatabaseManager& a = Open(first);
  for (int i = 0; i < 3; ++i) Take(TempFile(first, a.GetTempTableName()));
  TKSDBDatabaseManager& b = Open(second);
  EXPECT_EQ(b.GetTempTableName(), KSDBTempNameStem() + "0" + KSDBGetEngineManager()->DataExtension());
  EXPECT_EQ(a.GetTempTableName(), KSDBTempNameStem() + "3" + KSDBGetEngineManager()->DataExtension());
}

}  // namespace
}  // namespace kstest
