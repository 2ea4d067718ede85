#include "tests/app/updates/older_series.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/updates/shipped_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest::foundation {

namespace {

std::string OlderSeriesScript() {
  const std::string path = kstest::FixturesDir() + "/updates/older_series.sql";
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  std::string line;
  // Comment lines are left out: the script is one text of statements.
  while (std::getline(in, line)) {
    if (line.rfind("--", 0) == 0) continue;
    text << line << "\n";
  }
  return text.str();
}

// What the later bodies of the series read: the vendor "LifeWay" away
// from its later ID, another vendor at the church's later ID, and the
// 2016-2017 dues item with its photo.
void AddOlderSeriesContent(const std::string& DatabaseName) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(DatabaseName);
  q.SetSQL("delete from Vendor where vendor_id in (3, 101) or vendor_name = 'LifeWay'; "
           "insert into Vendor (vendor_id, vendor_name) values (3, 'LifeWay'); "
           "insert into Vendor (vendor_id, vendor_name) values (101, 'Older Supplies'); "
           "delete from Inventory where Item_Number = 'Fee1617'; "
           "insert into Inventory (Item_Number, Description, For_Dues, Fee_Category, Vendor_ID) values ('Fee1617', "
           "'Dues for the 2016-2017 Club Year', True, 'Dues', 100); "
           "delete from Inventory_Photo where Item_Number = 'Fee1617'");
  q.ExecSQL();
  q.Close();
  ksdb::TKSDBTable photos(nullptr);
  photos.SetDatabaseName(DatabaseName);
  photos.SetTableName("Inventory_Photo");
  photos.Open();
  photos.Append();
  photos.FieldByName("Item_Number")->SetAsString("Fee1617");
  photos.FieldByName("Image_JPG")->SetAsString(OneByOneJpeg());
  photos.Post();
  photos.Close();
}

}  // namespace

void MakeOlderSeriesStructure(const std::string& DatabaseName) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(DatabaseName);
  q.SetSQL(OlderSeriesScript());
  q.ExecSQL();
  q.Close();
  AddOlderSeriesContent(DatabaseName);
}

void MakeOlderSeriesFolder(const std::string& Dir, const std::string& From) {
  std::filesystem::create_directories(Dir);
  for (const auto& e : std::filesystem::directory_iterator(From.empty() ? StartingDataFolder() : From))
    std::filesystem::copy_file(e.path(), std::filesystem::path(Dir) / e.path().filename(),
                               std::filesystem::copy_options::overwrite_existing);
  ksdb::TKSDBDatabase db(nullptr);
  db.SetDatabaseName("OlderSeries");
  db.SetDirectory(Dir);
  db.Open();
  MakeOlderSeriesStructure("OlderSeries");
  db.Close();
}

}  // namespace kstest::foundation
