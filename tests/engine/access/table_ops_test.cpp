// The table component's table-level operations: creating scratch tables in
// "Memory", altering, the index operations, emptying and deleting, the
// maintenance runs and their events, import, export and streams.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/access/database.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "platform/runtime/classes.h"
#include "tests/engine/access/access_test.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest::access {
namespace {

using namespace ks;
using ksdb::TKSDBTable;
using ksdb::TDataLossCause;

class TableOpsTest : public AccessTest {
 protected:
  void SetUp() override {
    AccessTest::SetUp();
    // Club (Name, Code, Points): codes 1..20, points the code's tens.
    tables::TSession maker(dir.path());
    tables::CreateFilledClubTable(maker, "Club", 20, [](int32_t code) { return code / 10; });
  }
  TKSDBTable* Table(const std::string& name = "Club", const std::string& database = {}) {
    auto* t = new TKSDBTable(&owner);
    t->SetDatabaseName(database.empty() ? dir.path() : database);
    t->SetTableName(name);
    return t;
  }
  // A scratch table as the program defines one: an ID, a name and a count.
  TKSDBTable* Scratch(const std::string& name) {
    TKSDBTable* t = Table(name, "Memory");
    t->FieldDefs().Add("ID", ftAutoInc);
    t->FieldDefs().Add("Name", ftString, 30);
    t->FieldDefs().Add("Count", ftInteger);
    return t;
  }
  static std::vector<int> Codes(TKSDBTable* t) {
    std::vector<int> codes;
    const bool was = t->Active();
    t->Open();
    for (t->First(); !t->Eof(); t->Next()) codes.push_back(t->FieldByName("Code")->AsInteger());
    if (!was) t->Close();
    return codes;
  }
  std::string File(const std::string& table, const std::string& extension) {
    return dir.path() + "/" + table + extension;
  }
  // Overwrites Count bytes of a table's file at Offset.
  void Damage(const std::string& table, const std::string& extension, int64_t offset, size_t count) {
    std::fstream file(File(table, extension), std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.is_open()) << table << extension;
    file.seekp(offset);
    const std::string junk(count, '\x5A');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    ASSERT_TRUE(file.good());
  }
  // A copy of Club whose records carry memos of three BLOB blocks each,
  // sound when made; then its first index page and the header of its
  // second BLOB block are overwritten on disk.
  TKSDBTable* DamagedCopy(const std::string& name) {
    Table()->CopyTable(dir.path(), name, true);
    TKSDBTable* t = Table(name);
    t->FieldDefs().Update();
    t->FieldDefs().Add("Notes", ftMemo);
    t->AlterTable();
    t->Open();
    for (t->First(); !t->Eof(); t->Next()) {
      t->Edit();
      t->FieldByName("Notes")->SetAsString(std::string(1200, static_cast<char>('a' + t->RecNo() % 26)));
      t->Post();
    }
    const int32_t blockSize = t->BlobBlockSize();
    t->Close();
    EXPECT_TRUE(t->VerifyTable()) << name;
    ksdb::TKSDBEngineManager* engine = ksdb::KSDBGetEngineManager();
    Damage(name, engine->IndexExtension(), ksdb::KSDB_INDEX_FILE_HEADER_SIZE + 16, 256);
    Damage(name, engine->BlobExtension(), ksdb::KSDB_BLOB_HEADER_SIZE + blockSize, ksdb::KSDB_BLOCK_HEADER_SIZE);
    return t;
  }

  TempDir dir;
  TComponent owner;
};

// Which cursor each operation runs on: those that need the table closed
// refuse an open one; the others run on the open table's own cursor, which
// holds the table exclusively, so a second cursor would be refused.
TEST_F(TableOpsTest, OperationsOnAnOpenTable) {
  TKSDBTable* t = Table();
  t->SetExclusive(true);
  t->Open();
  const std::string inactive = "Cannot perform this operation on an open dataset";
  const struct {
    const char* what;
    std::function<void()> run;
  } closedOnly[] = {
      {"CreateTable", [&] { t->CreateTable(); }},
      {"AlterTable", [&] { t->AlterTable(); }},
      {"DeleteTable", [&] { t->DeleteTable(); }},
      {"RenameTable", [&] { t->RenameTable("Other"); }},
      {"OptimizeTable", [&] { t->OptimizeTable("", true); }},
      {"VerifyTable", [&] { t->VerifyTable(); }},
      {"RepairTable", [&] { t->RepairTable(true); }},
      {"UpgradeTable", [&] { t->UpgradeTable(); }},
  };
  for (const auto& c : closedOnly) EXPECT_EQ(ErrorOf(c.run), inactive) << c.what;
  const std::string csv = dir.path() + "/own.csv";
  TMemoryStream image;
  const struct {
    const char* what;
    std::function<void()> run;
  } ownCursor[] = {
      {"AddIndex", [&] { t->AddIndex("ByNameToo", "Name", TIndexOptions{}); }},
      {"DeleteIndex", [&] { t->DeleteIndex("ByNameToo"); }},
      {"CopyTable", [&] { t->CopyTable(dir.path(), "Copied", true); }},
      {"ExportTable", [&] { t->ExportTable(csv); }},
      {"SaveToStream", [&] { t->SaveToStream(image); }},
      {"EmptyTable", [&] { t->EmptyTable(); }},
  };
  for (const auto& c : ownCursor) EXPECT_EQ(ErrorOf(c.run), "") << c.what;
  EXPECT_TRUE(t->Active());
  EXPECT_EQ(t->RecordCount(), 0);
  EXPECT_EQ(Codes(Table("Copied")).size(), 20u);
}

TEST_F(TableOpsTest, CreatingScratchTables) {
  {
    // The primary index listed second becomes the table's primary index.
    TKSDBTable* t = Scratch("Second");
    t->IndexDefs().Add("ByName", "Name", TIndexOptions{ixCaseInsensitive});
    t->IndexDefs().Add("Key", "ID", TIndexOptions{ixPrimary, ixUnique});
    t->CreateTable(0, 1, 0, false, "", "", 4096, 512);
    EXPECT_EQ(t->FieldDefs().Items(2)->FieldNo(), 3);
    t->Open();
    t->AppendRecord({Variant(), Variant("Anna"), Variant(int32_t(2))});
    EXPECT_EQ(t->RecordCount(), 1);
    t->Close();
    t->IndexDefs();  // read back from the table
    ASSERT_EQ(t->IndexDefs().Count(), 2);
    EXPECT_EQ(t->IndexDefs().Items(0)->Fields(), "ID");
    EXPECT_TRUE(t->IndexDefs().Items(0)->Options().Contains(ixPrimary));
    EXPECT_EQ(t->IndexDefs().Items(1)->Name(), "ByName");

    // A second creation of the name fails and leaves the first table.
    EXPECT_EQ(EngineErrorOf([&] { t->CreateTable(); }), ksdb::KSDB_TABLEEXISTS);
    EXPECT_FALSE(t->Active());
    t->Open();
    EXPECT_EQ(t->RecordCount(), 1);
    t->Close();
  }
  {
    // No index definition: the engine's default primary index.
    TKSDBTable* t = Scratch("NoIndex");
    t->CreateTable();
    t->Open();
    EXPECT_EQ(t->Handle()->IndexCount(), 0);
    t->Close();
  }
  struct Case {
    const char* what;
    std::function<void(TKSDBTable*)> define;
    std::string message;
    uint16_t code;
  } refused[] = {
      {"two primary indexes",
       [](TKSDBTable* t) {
         t->IndexDefs().Add("One", "ID", TIndexOptions{ixPrimary});
         t->IndexDefs().Add("Two", "Name", TIndexOptions{ixPrimary});
       },
       "Only one primary index allowed per table", 0},
      {"1,025 fields",
       [](TKSDBTable* t) {
         for (int i = 3; i < 1025; ++i) t->FieldDefs().Add("F" + std::to_string(i), ftInteger);
       },
       "", ksdb::KSDB_FLDLIMIT},
      {"31 secondary indexes",
       [](TKSDBTable* t) {
         for (int i = 0; i < 31; ++i) t->IndexDefs().Add("I" + std::to_string(i), "Count", TIndexOptions{});
       },
       "", ksdb::KSDB_INDEXLIMIT},
  };
  for (const Case& c : refused) {
    TKSDBTable* t = Scratch("Refused");
    c.define(t);
    if (c.code != 0) {
      EXPECT_EQ(EngineErrorOf([&] { t->CreateTable(); }), c.code) << c.what;
    } else {
      EXPECT_EQ(ErrorOf([&] { t->CreateTable(); }), c.message) << c.what;
    }
    EXPECT_FALSE(t->Exists()) << c.what;
    EXPECT_EQ(t->Database(), nullptr) << c.what;
  }
}

TEST_F(TableOpsTest, FieldAndIndexPropertiesReadBackAndSurviveAnAlteration) {
  TKSDBTable* t = Table("Stock");
  t->FieldDefs().Add("ID", ftAutoInc);
  t->FieldDefs().Add("Code", ftString, 12, true, "NEW", "A", "ZZ", "Stock code", ksdb::fcUpperCase);
  t->FieldDefs().Add("Qty", ftInteger, 0, false, "1", "0", "500", "Units on hand", ksdb::fcNoChange);
  t->FieldDefs().Add("Notes", ftMemo, 0, false, {}, {}, {}, "Remarks", ksdb::fcNoChange, 6);
  t->FieldDefs().Insert(1, "Shelf", ftString, 4, false, "A1", {}, {}, "Where it stands", ksdb::fcLowerCase);
  t->IndexDefs().Add("", "ID", TIndexOptions{ixPrimary, ixUnique});
  t->IndexDefs().Add("ByCode", "Code", TIndexOptions{ixUnique, ixCaseInsensitive}, {}, ksdb::icDuplicateByte, true);
  t->IndexDefs().Add("ByQty", "Qty;Code", TIndexOptions{}, "Qty", ksdb::icTrailingByte);
  t->CreateTable();

  struct TField {
    const char* Name;
    int32_t Number;
    std::string Default, Min, Max, Description;
    ksdb::TFieldCharCase CharCase;
    uint8_t Compression;
    bool Required;
  };
  const std::vector<TField> fields = {
      {"ID", 1, "", "", "", "", ksdb::fcNoChange, 0, false},
      {"Shelf", 2, "A1", "", "", "Where it stands", ksdb::fcLowerCase, 0, false},
      {"Code", 3, "NEW", "A", "ZZ", "Stock code", ksdb::fcUpperCase, 0, true},
      {"Qty", 4, "1", "0", "500", "Units on hand", ksdb::fcNoChange, 0, false},
      {"Notes", 5, "", "", "", "Remarks", ksdb::fcNoChange, 6, false},
  };
  auto Expected = [](const TField& f) {
    return std::make_tuple(f.Default, f.Min, f.Max, f.Description, f.CharCase, f.Compression);
  };
  struct TIndex {
    const char* Name;
    std::string Fields, DescFields;
    ksdb::TIndexCompression Compression;
    bool NoKeyStatistics;
  };
  const std::vector<TIndex> indexes = {{"ByCode", "Code", "", ksdb::icDuplicateByte, true},
                                       {"ByQty", "Qty;Code", "Qty", ksdb::icTrailingByte, false}};
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    t->FieldDefs().SetUpdated(false);
    t->FieldDefs().Update();
    for (const TField& f : fields) {
      const ksdb::TKSDBFieldDef* d = t->FieldDefs().Find(f.Name);
      EXPECT_EQ(d->FieldNo(), f.Number) << f.Name;
      EXPECT_EQ(std::tie(d->DefaultValue, d->MinValue, d->MaxValue, d->Description, d->CharCase, d->Compression),
                Expected(f))
          << f.Name;
      EXPECT_EQ(d->Required(), f.Required) << f.Name;
    }
    for (const TIndex& i : indexes) {
      const ksdb::TKSDBIndexDef* d = t->IndexDefs().Find(i.Name);
      EXPECT_EQ(d->Fields(), i.Fields) << i.Name;
      EXPECT_EQ(d->DescFields(), i.DescFields) << i.Name;
      EXPECT_EQ(d->Compression, i.Compression) << i.Name;
      EXPECT_EQ(d->NoKeyStatistics, i.NoKeyStatistics) << i.Name;
    }
    EXPECT_TRUE(t->IndexDefs().Find("ByCode")->Options().Contains(ixCaseInsensitive));
    // The engine's own definitions of the table.
    t->Open();
    ksdb::TKSDBCursor& c = *t->Handle();
    for (const TField& f : fields) {
      const ksdb::TKSDBFieldDefinition* d = c.GetFieldDefinition(f.Number);
      ASSERT_NE(d, nullptr) << f.Name;
      EXPECT_EQ(d->FieldName, f.Name);
      EXPECT_EQ(std::make_tuple(d->Default, d->Minimum, d->Maximum, d->Description,
                                static_cast<ksdb::TFieldCharCase>(d->CharCase), d->Compression),
                Expected(f))
          << f.Name;
      EXPECT_EQ(d->Required, f.Required) << f.Name;
    }
    int found = 0;
    for (int32_t slot = 1; slot <= c.IndexCount(); ++slot) {
      const ksdb::TKSDBIndexDefinition& d = c.GetIndexDefinition(slot);
      for (const TIndex& i : indexes) {
        if (d.IndexName != i.Name) continue;
        ++found;
        EXPECT_EQ(d.KeyCompressionType, i.Compression) << i.Name;
        EXPECT_EQ(d.NoKeyStatistics, i.NoKeyStatistics) << i.Name;
      }
    }
    EXPECT_EQ(found, 2);
    t->Close();
  };
  check("created");
  t->FieldDefs().Add("Extra", ftInteger);
  t->AlterTable();
  check("altered");
  EXPECT_EQ(t->FieldDefs().Find("Extra")->FieldNo(), 6);
}

TEST_F(TableOpsTest, AlteringKeepsFieldNumbersAndAsksAboutLosses) {
  TKSDBTable* t = Table();
  // The index definitions are not read: the table keeps its indexes.
  t->FieldDefs().Update();
  t->FieldDefs().Add("Extra", ftInteger);  // number 0: a new field
  t->AlterTable();
  t->FieldDefs().Update();
  ASSERT_EQ(t->FieldDefs().Count(), 4);
  EXPECT_EQ(t->FieldDefs().Find("Name")->FieldNo(), 1);
  EXPECT_EQ(t->FieldDefs().Find("Points")->FieldNo(), 3);
  EXPECT_EQ(t->FieldDefs().Find("Extra")->FieldNo(), 4);
  std::vector<int> all;
  for (int i = 1; i <= 20; ++i) all.push_back(i);
  t->SetIndexName("ByCode");
  EXPECT_EQ(Codes(t), all);

  // Names that cannot become numbers are lost; the answer Continue false
  // keeps the table as it was.
  std::vector<TDataLossCause> causes;
  t->OnDataLost = [&](TPersistent* sender, TDataLossCause cause, const std::string&, bool& go, bool&) {
    EXPECT_EQ(sender, t);
    causes.push_back(cause);
    go = false;
  };
  t->FieldDefs().Find("Name")->SetDataType(ftInteger);
  ErrorOf([&] { t->AlterTable(); });
  ASSERT_FALSE(causes.empty());
  EXPECT_EQ(causes.front(), ksdb::dlFieldConversion);
  t->Open();
  t->First();
  EXPECT_EQ(t->FieldByName("Name")->AsString(), "Clubber1");
  EXPECT_EQ(t->FieldByName("Name")->DataType(), ftString);
}

TEST_F(TableOpsTest, IndexOperations) {
  // The program's sequence on a closed table: every index dropped, then a
  // case-insensitive one added.
  TKSDBTable* t = Table();
  t->DeleteAllIndexes();
  EXPECT_EQ(t->IndexDefs().Count(), 1);
  t->AddIndex("Name_ndx", "Name", TIndexOptions{ixCaseInsensitive}, "", ksdb::icNone, false);
  ASSERT_EQ(t->IndexDefs().Count(), 2);
  EXPECT_EQ(t->IndexDefs().Items(1)->Name(), "Name_ndx");
  EXPECT_TRUE(t->IndexDefs().Items(1)->Options().Contains(ixCaseInsensitive));
  EXPECT_FALSE(t->Active());

  // Deleting the index an open table is on puts it on the primary index.
  int progress = 0;
  t->OnIndexProgress = [&](TPersistent*, uint16_t) { ++progress; };
  t->AddIndex("ByCode", "Code", TIndexOptions{ixUnique, ixDescending});
  EXPECT_GT(progress, 0);
  t->SetIndexName("ByCode");
  t->SetExclusive(true);
  t->Open();
  t->First();
  EXPECT_EQ(t->FieldByName("Code")->AsInteger(), 20);
  t->DeleteIndex("ByCode");
  EXPECT_EQ(t->IndexName(), "");
  EXPECT_EQ(t->IndexDefs().Count(), 2);
  EXPECT_EQ(t->RecordCount(), 20);
}

TEST_F(TableOpsTest, EmptyingAndDeleting) {
  {
    // Open and shown: a pending insert goes, the records go, the view is
    // told once.
    TKSDBTable* t = Table();
    t->SetExclusive(true);
    t->Open();
    TDataSource source(&owner);
    source.SetDataSet(t);
    int changes = 0;
    // The cancelled insert's own change still sees the records.
    source.OnDataChange = [&](TPersistent*, TField* field) {
      if (field == nullptr && t->State() == dsBrowse && t->RecordCount() == 0) ++changes;
    };
    t->Insert();
    t->EmptyTable();
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(t->RecordCount(), 0);
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ErrorOf([&] { t->DeleteTable(); }), "Cannot perform this operation on an open dataset");
    t->Close();
    t->DeleteTable();
    EXPECT_FALSE(std::filesystem::exists(File("Club", ksdb::KSDBGetEngineManager()->DataExtension())));
  }
  {
    // Closed: emptied without opening the component; in "Memory" the
    // table itself goes.
    TKSDBTable* t = Scratch("Scratch");
    t->CreateTable();
    t->Open();
    t->AppendRecord({Variant(), Variant("Bea"), Variant(int32_t(1))});
    t->Close();
    t->EmptyTable();
    EXPECT_FALSE(t->Active());
    t->Open();
    EXPECT_EQ(t->RecordCount(), 0);
    t->Close();
    t->DeleteTable();
    EXPECT_FALSE(t->Exists());
  }
}

TEST_F(TableOpsTest, MaintenanceRuns) {
  TKSDBTable* t = Table();
  std::vector<std::string> log;
  t->OnVerifyLog = [&](TPersistent*, const std::string& line) { log.push_back(line); };
  EXPECT_TRUE(t->VerifyTable());

  // Held by another session: access denied; files gone: not found.
  {
    ksdb::TKSDBSession other(nullptr);
    other.SetSessionName("Other");
    other.Open();
    TKSDBTable* holder = Table();
    holder->SetSessionName("Other");
    holder->Open();
    EXPECT_EQ(EngineErrorOf([&] { t->VerifyTable(); }), ksdb::KSDB_OSEACCES);
    delete holder;
  }
  TKSDBTable* missing = Table("Gone");
  EXPECT_EQ(EngineErrorOf([&] { missing->VerifyTable(); }), ksdb::KSDB_OSENOENT);
  EXPECT_EQ(missing->Database(), nullptr);

  // Copies with and without data; copy progress only when asked for.
  int copyProgress = 0;
  t->CopyTable(dir.path(), "Empty", false);
  t->OnCopyProgress = [&](TPersistent*, uint16_t) { ++copyProgress; };
  t->CopyTable(dir.path(), "Copy", true);
  EXPECT_GT(copyProgress, 0);
  EXPECT_TRUE(Codes(Table("Empty")).empty());
  EXPECT_EQ(Codes(Table("Copy")).size(), 20u);

  t->OptimizeTable("ByCode", true);
  t->UpgradeTable();
  TKSDBTable* copy = Table("Copy");
  copy->RenameTable("Renamed");
  for (const char* name : {"Club", "Empty", "Renamed"}) {
    log.clear();
    TKSDBTable* check = Table(name);
    check->OnVerifyLog = t->OnVerifyLog;
    EXPECT_TRUE(check->VerifyTable()) << name;
  }
  EXPECT_EQ(EngineErrorOf([&] { Table("Copy")->VerifyTable(); }), ksdb::KSDB_OSENOENT);

  // A damaged copy: findings logged one per call, the repair logs its
  // steps and leaves a sound table.
  TKSDBTable* damaged = DamagedCopy("Damaged");
  log.clear();
  damaged->OnVerifyLog = t->OnVerifyLog;
  EXPECT_FALSE(damaged->VerifyTable());
  // The start, a finding of the broken chain and one of the index, the end.
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log.front().rfind("Verification of table Damaged started at ", 0), 0u) << log.front();
  EXPECT_EQ(log.back().rfind("Verification of table Damaged completed at ", 0), 0u) << log.back();
  auto logged = [&](const std::string& part) {
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(logged("in BLOB file for physical record # 1"));
  EXPECT_TRUE(logged("Indexes do not match record data and are invalid"));
  for (const std::string& line : log) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  std::vector<std::string> steps;
  damaged->OnRepairLog = [&](TPersistent*, const std::string& line) { steps.push_back(line); };
  EXPECT_TRUE(damaged->RepairTable(true));
  // The repair's own lines only: its start and end, the mended chain.
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(steps.front().rfind("Repair of table Damaged started at ", 0), 0u) << steps.front();
  EXPECT_EQ(steps.back().rfind("Repair of table Damaged completed at ", 0), 0u) << steps.back();
  for (const std::string& line : steps) EXPECT_EQ(line.find("Verification"), std::string::npos) << line;
  log.clear();
  EXPECT_TRUE(damaged->VerifyTable());
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(Codes(damaged).size(), 20u);
  // The other records keep their memos.
  damaged->Open();
  damaged->Last();
  EXPECT_EQ(damaged->FieldByName("Notes")->AsString().size(), 1200u);
  damaged->Close();
}

TEST_F(TableOpsTest, ImportExportAndStreams) {
  TKSDBTable* t = Table();
  const std::string csv = dir.path() + "/club.csv";
  const std::vector<std::string> unknown{"Name", "Nickname"};
  EXPECT_EQ(EngineErrorOf([&] { t->ExportTable(csv, ',', true, &unknown); }), ksdb::KSDB_OUTOFRANGE);
  const std::vector<std::string> tooMany(1025, "Name");
  EXPECT_EQ(EngineErrorOf([&] { t->ExportTable(csv, ',', true, &tooMany); }), ksdb::KSDB_FLDLIMIT);
  t->ExportTable(csv, ',', false);

  // Import into an empty copy, naming a column the table lacks: the other
  // columns arrive.
  t->CopyTable(dir.path(), "Imported", false);
  TKSDBTable* imported = Table("Imported");
  const std::vector<std::string> columns{"Name", "Code", "Rank"};
  int progress = 0;
  imported->OnImportProgress = [&](TPersistent*, uint16_t) { ++progress; };
  imported->ImportTable(csv, ',', false, &columns);
  EXPECT_GT(progress, 0);
  imported->SetIndexName("ByCode");
  imported->Open();
  EXPECT_EQ(imported->RecordCount(), 20);
  imported->Last();
  EXPECT_EQ(imported->FieldByName("Name")->AsString(), "Clubber20");
  EXPECT_TRUE(imported->FieldByName("Points")->IsNull());
  imported->Close();

  // The stream's other bytes give way to exactly the image.
  TMemoryStream stream;
  const std::string other(10240, 'x');
  stream.WriteBuffer(other.data(), static_cast<int64_t>(other.size()));
  t->SaveToStream(stream);
  TMemoryStream alone;
  t->SaveToStream(alone);
  EXPECT_EQ(stream.Bytes(), alone.Bytes());

  t->CopyTable(dir.path(), "Loaded", false);
  TKSDBTable* loaded = Table("Loaded");
  loaded->SetIndexName("ByCode");
  loaded->Open();
  loaded->LoadFromStream(stream);
  t->SetIndexName("ByCode");
  EXPECT_EQ(Codes(loaded), Codes(t));
  EXPECT_EQ(loaded->RecordCount(), 20);

  // Half an image is refused and the component stays usable.
  TMemoryStream half;
  half.WriteBuffer(alone.Memory(), static_cast<int64_t>(alone.Bytes().size() / 2));
  EXPECT_NE(EngineErrorOf([&] { loaded->LoadFromStream(half); }), 0);
  EXPECT_TRUE(loaded->Active());
  loaded->First();
  EXPECT_EQ(loaded->FieldByName("Code")->AsInteger(), 1);
}

// The program's maintenance sequence over a folder of club tables, two of
// them encrypted as the program's are, reached through the database
// "Ravir" of the default session.
TEST_F(TableOpsTest, TheProgramsMaintenanceSequence) {
  dir.AddPassword("Hidden1");
  {
    tables::TSession maker(dir.path());
    for (const char* name : {"Household", "Person"}) {
      tables::CreateClubTable(maker.Db(), name, {.Encrypted = true, .Password = "Hidden1"});
      maker.Session().AddPassword("Hidden1");
      ksdb::TKSDBCursor* c = maker.Open(name);
      for (int32_t code = 1; code <= 5; ++code) {
        std::vector<uint8_t> r = tables::ClubRecord(*c, {"Clubber" + std::to_string(code), code, 0});
        c->AppendRecord(r.data());
      }
      c->Destroy();
    }
  }
  ksdb::TKSDBSession* session = ksdb::GetDefaultSession();
  session->Open();
  session->AddPassword("Hidden1");
  ksdb::TKSDBDatabase ravir(nullptr);
  ravir.SetDatabaseName("Ravir");
  ravir.SetDirectory(dir.path());

  // Scratch tables come and go in "Memory".
  for (const char* name : {"ScratchA", "ScratchB"}) {
    TKSDBTable* t = Scratch(name);
    t->IndexDefs().Add("", "ID", TIndexOptions{ixPrimary});
    t->IndexDefs().Add("ByName", "Name", TIndexOptions{ixCaseInsensitive});
    t->CreateTable(0, 1, 0, false, "", "", 4096, 512);
    t->SetExclusive(true);
    t->Open();
    for (int i = 0; i < 5; ++i) t->AppendRecord({Variant(), Variant("Row" + std::to_string(i)), Variant(i)});
    t->EmptyTable();
    EXPECT_EQ(t->RecordCount(), 0) << name;
    t->Close();
    t->DeleteTable();
    EXPECT_FALSE(t->Exists()) << name;
  }

  // A copy into another database.
  TempDir other;
  Table()->CopyTable(other.path(), "Club", true);
  EXPECT_EQ(Codes(Table("Club", other.path())).size(), 20u);

  // The role table's indexes rebuilt: all dropped, one case-insensitive
  // index added.
  TKSDBTable* roles = Table("Gen_Leadership_Role");
  roles->FieldDefs().Add("Leadership_Role_ID", ftAutoInc);
  roles->FieldDefs().Add("Leadership_Role", ftString, 40);
  roles->IndexDefs().Add("", "Leadership_Role_ID", TIndexOptions{ixPrimary, ixUnique});
  roles->IndexDefs().Add("ByRole", "Leadership_Role", TIndexOptions{});
  roles->CreateTable();
  roles->DeleteAllIndexes();
  roles->AddIndex("Leadership_Role_ndx", "Leadership_Role", TIndexOptions{ixCaseInsensitive}, "", ksdb::icNone,
                  false);
  std::vector<std::string> names;
  roles->GetIndexNames(names);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1], "Leadership_Role_ndx");

  // Every table of the folder verified, the log collected.
  DamagedCopy("Damaged");
  const std::string ext = ksdb::KSDBGetEngineManager()->DataExtension();
  std::vector<std::string> log, unsound;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().extension() != ext) continue;
    const std::string name = entry.path().stem().string();
    TKSDBTable* t = Table(name, "Ravir");
    t->OnVerifyLog = [&](TPersistent*, const std::string& line) { log.push_back(name + ": " + line); };
    if (!t->VerifyTable()) unsound.push_back(name);
  }
  EXPECT_EQ(unsound, std::vector<std::string>{"Damaged"});
  // At least the start and the end of each of the five.
  EXPECT_GE(log.size(), 2u * 5u);
  TKSDBTable* damaged = Table("Damaged", "Ravir");
  EXPECT_TRUE(damaged->RepairTable(true));
  EXPECT_TRUE(damaged->VerifyTable());
}

}  // namespace
}  // namespace kstest::access
