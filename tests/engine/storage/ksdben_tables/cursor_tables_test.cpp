// The cursor's table maintenance: create (checks first, replacement only of
// a complete table, passwords, full-text parameters), delete, rename, copy
// (records, IDs, BLOBs, indexes, progress, failures) and empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdben.h"
#include "engine/storage/ksdben/blobops.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdblb/os.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using tables::EngineErrorOf;

// Reads the whole file in binary mode, so that two results can be compared byte for byte. A file
// that cannot be opened gives an empty string instead of an error.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Collects bare names into a sorted set, so the order in which the folder is listed does not
// matter and two snapshots compare directly. The lock file that SetUp names to the engine is left
// out, because it belongs to no table.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != "ksdb.lck") names.insert(name);
  }
  return names;
}

// The number is passed in and not derived from the position, which lets a test define fields
// numbered with gaps. Length stays 0 for the types that are given none here.
TKSDBFieldDefinition Field(uint16_t num, const std::string& name, uint8_t type, uint16_t length = 0,
                           uint8_t subType = 0) {
  TKSDBFieldDefinition d;
  d.FieldNum = num;
  d.FieldName = name;
  d.DataType = type;
  d.SubType = subType;
  d.Length = length;
  return d;
}

// Name (string 30), Points (integer), Notes (memo), Secret (hidden
// integer); indexes ByName (unique, case-insensitive), ByPoints
// (descending) and BySecret; Name and Notes text-indexed.
TKSDBTableDefinition Clubbers(const std::string& description = "Clubbers") {
  TKSDBTableDefinition d;
  d.NewDescription = description;
  d.FieldDefinitions = {Field(1, "Name", KSDB_TYPE_STRING, 30), Field(2, "Points", KSDB_TYPE_INTEGER),
                        Field(3, "Notes", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO), Field(4, "Secret", KSDB_TYPE_INTEGER)};
  // The vector counts from 0 and field numbers from 1, so element 3 is field number 4, Secret.
  d.FieldDefinitions[3].Hidden = true;
  d.NumberOfIndexes = 3;
  // Slot 0 of IndexDefinitions is the primary index, left at its defaults here. The secondary
  // indexes therefore start at slot 1, and NumberOfIndexes = 3 covers slots 1 to 3 without the
  // primary or the text slot.
  d.IndexDefinitions[1].IndexName = "ByName";
  d.IndexDefinitions[1].KeyFields[0] = 1;
  d.IndexDefinitions[1].KeyUnique = true;
  d.IndexDefinitions[1].KeyCaseInsensitive = true;
  d.IndexDefinitions[2].IndexName = "ByPoints";
  d.IndexDefinitions[2].KeyFields[0] = 2;
  d.IndexDefinitions[2].KeyDescending = true;
  d.IndexDefinitions[3].IndexName = "BySecret";
  d.IndexDefinitions[3].KeyFields[0] = 4;
  d.IndexDefinitions[KSDB_TEXT_INDEX_POS].KeyFields = {1, 3};
  return d;
}

// Equality takes in every member, ID and Secret too, so comparing the rows of a copy with those of
// its source also proves that the record IDs were kept. Append does not use ID; only Rows fills
// it.
struct TRow {
  std::string Name;
  int32_t Points = 0;
  std::string Notes;
  int32_t Secret = 0;
  int32_t ID = 0;
  bool operator==(const TRow&) const = default;
};

// Each test gets its own folder and session, while the engine manager is shared by the tests of
// the process. FDir is a member and so outlives TearDown, which closes the session before the
// folder object is destroyed.
class CursorTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TKSDBEngineManager* engine = KSDBGetEngineManager();
    // The engine stays initialized from one test to the next, so only the first test to get here
    // initializes it.
    if (!engine->Initialized()) engine->Initialize("ksdb.lck");
    KSDBInstallDatabaseManager();
    FSession = engine->StartSession();
    FDb = Open(FDir.path());
  }
  void TearDown() override { KSDBGetEngineManager()->CloseSession(FSession); }

  // The folder is passed for both arguments, so a second folder opens as a separate database in
  // the same session.
  TKSDBDatabaseManager* Open(const std::string& folder) {
    return KSDBDatabaseManagerOf(FSession->OpenDatabase(folder, folder));
  }

  // Returns a closed cursor that the caller must Destroy. Exclusive is the default because
  // CreateTable and EmptyTable refuse a shared cursor with KSDB_NEEDEXCLACCESS. A null db stands
  // for the fixture's own database.
  TKSDBCursor* Cursor(const std::string& table, bool exclusive = true, TKSDBDatabaseManager* db = nullptr) {
    TKSDBCursor* c = TKSDBCursor::Create(db != nullptr ? db : FDb);
    c->SetTableName(table);
    c->SetExclusive(exclusive);
    return c;
  }

  // An open, exclusive cursor on a new Clubbers table.
  TKSDBCursor* Make(const std::string& table, const TKSDBTableDefinition& d = Clubbers()) {
    TKSDBCursor* c = Cursor(table);
    // The first flag refuses to replace an existing table, the second leaves the cursor open
    // afterwards.
    c->CreateTable(d, false, true);
    return c;
  }

  // Expects the field order of Clubbers: Name, Points, Notes, then Secret. The record is
  // initialized first, the fields and the memo are put into it, and only then is it appended.
  // Errors from the engine go through to the caller, which the tests of refused records rely on.
  static void Append(TKSDBCursor& c, const TRow& row) {
    std::vector<uint8_t> record(c.RecordSize());
    c.InitRecord(record.data());
    c.PutField(1, record.data(), row.Name.c_str());
    c.PutField(2, record.data(), &row.Points);
    if (c.FieldCount() >= 4) c.PutField(4, record.data(), &row.Secret);
    // An empty Notes opens no BLOB at all, so the record is stored with the memo as InitRecord
    // left it.
    if (!row.Notes.empty()) {
      int32_t size = 0;
      c.OpenBlob(3, record.data(), KSDB_BLOB_READWRITE, false, false, size);
      c.PutBlob(3, record.data(), 0, row.Notes.data(), static_cast<int32_t>(row.Notes.size()));
    }
    c.AppendRecord(record.data());
    // Rows without notes never opened a handle, hence the check. An exception from AppendRecord
    // skips this line; the rows that tests expect to be refused have no notes and so hold no
    // handle.
    if (c.ValidBlobHandle(3, record.data())) c.FreeBlob(3, record.data(), false, false);
  }

  // The rows in the active order; Secret only where the cursor has it.
  static std::vector<TRow> Rows(TKSDBCursor& c) {
    std::vector<TRow> rows;
    std::vector<uint8_t> record(c.RecordSize());
    c.SetToBegin();
    // A result other than 0 ends the loop, so the end of the table needs no separate test.
    while (c.GetNextRecord(record.data()) == 0) {
      TRow row;
      // Room for the 30 characters of Name and a terminating zero.
      char name[31] = {};
      bool blank = false;
      c.GetField(1, record.data(), name, blank);
      row.Name = name;
      c.GetField(2, record.data(), &row.Points, blank);
      int32_t size = 0;
      // OpenBlob reports the length of the memo, which sizes the string before GetBlob fills it. A
      // record without notes gives 0 and skips the read. The handle is freed before the same
      // buffer takes the next record.
      c.OpenBlob(3, record.data(), KSDB_BLOB_READ, false, false, size);
      row.Notes.resize(static_cast<size_t>(size));
      int32_t got = 0;
      if (size > 0) c.GetBlob(3, record.data(), 0, row.Notes.data(), size, got);
      c.FreeBlob(3, record.data(), false, false);
      if (c.FieldCount() >= 4) c.GetField(4, record.data(), &row.Secret, blank);
      row.ID = TKSDBCursor::GetRecordID(record.data());
      rows.push_back(row);
    }
    return rows;
  }

  std::string File(const std::string& name) const { return FDir.File(name); }

  TempDir FDir;
  TKSDBSessionManager* FSession = nullptr;
  TKSDBDatabaseManager* FDb = nullptr;
};

// --- Create -----------------------------------------------------------------------------

TEST_F(CursorTablesTest, CreatedTableIsOpenWithItsIndexesAndReopens) {
  TKSDBCursor* c = Make("Clubbers");
  ASSERT_TRUE(c->IsOpen());
  // Index names are found whatever their case: "bypoints" matches the index created as "ByPoints".
  EXPECT_TRUE(c->IndexExists("bypoints"));
  EXPECT_FALSE(c->IndexExists("ByAge"));
  EXPECT_FALSE(c->IndexExists("")) << "the primary index has no name";
  Append(*c, {"Ruth", 5, "Memory verse", 1});
  Append(*c, {"Abel", 9, "", 2});
  // Closing and opening again makes the rows and the index come from the stored table and not from
  // the state left by CreateTable.
  c->CloseCursor();
  c->OpenCursor();
  c->SetIndexName("ByName");
  const std::vector<TRow> rows = Rows(*c);
  ASSERT_EQ(rows.size(), 2u);
  // Ruth was appended first, so Abel in front shows that ByName gives the order.
  EXPECT_EQ(rows[0].Name, "Abel");
  EXPECT_EQ(rows[1].Notes, "Memory verse");
  c->Destroy();

  // Without LeaveOpen the cursor is closed afterwards.
  TKSDBCursor* closed = Cursor("Leaders");
  closed->CreateTable(Clubbers(), false, false);
  EXPECT_FALSE(closed->IsOpen());
  EXPECT_TRUE(KSDBFileExists(File("Leaders.dat")));
  closed->Destroy();
}

// Each case starts from a valid cursor and definition and spoils one thing, so the expected code
// can only come from that check. The cases other than the first use a table name not yet taken,
// which keeps KSDB_TABLEEXISTS out of their way.
TEST_F(CursorTablesTest, RefusedCreatesTouchNoFile) {
  TKSDBCursor* existing = Make("Clubbers");
  Append(*existing, {"Ruth", 5, "", 1});
  existing->Destroy();
  // Taken after the cursor is destroyed, so that the names and bytes are those of a closed table.
  const std::set<std::string> before = FilesIn(FDir.path());
  const std::string data = FileText(File("Clubbers.dat"));
  struct Case {
    const char* What;
    std::string Table;
    std::function<void(TKSDBCursor&, TKSDBTableDefinition&)> Change;
    uint16_t Code;
  } cases[] = {
      {"existing table", "Clubbers", [](auto&, auto&) {}, KSDB_TABLEEXISTS},
      {"shared cursor", "Other", [](auto& c, auto&) { c.SetExclusive(false); }, KSDB_NEEDEXCLACCESS},
      {"read-only cursor", "Other", [](auto& c, auto&) { c.SetReadOnly(true); }, KSDB_OSEACCES},
      {"reserved field name", "Other", [](auto&, auto& d) { d.FieldDefinitions[0].FieldName = "recordid"; },
       KSDB_INVALIDFIELDNAME},
      {"primary index on a memo", "Other", [](auto&, auto& d) { d.IndexDefinitions[0].KeyFields[0] = 3; },
       KSDB_SEARCHCOLREQD},
  };
  for (const Case& k : cases) {
    TKSDBCursor* c = Cursor(k.Table);
    TKSDBTableDefinition d = Clubbers();
    // The change is made after SetTableName and SetExclusive, so a case can undo the exclusive
    // setting that Cursor made.
    k.Change(*c, d);
    EXPECT_EQ(EngineErrorOf([&] { c->CreateTable(d, false, true); }), k.Code) << k.What;
    EXPECT_FALSE(c->IsOpen()) << k.What;
    c->Destroy();
    EXPECT_EQ(FilesIn(FDir.path()), before) << k.What;
  }
  // Equal names alone would not show a table rewritten in place; the bytes of the existing data
  // file must be the same too.
  EXPECT_EQ(FileText(File("Clubbers.dat")), data);
}

TEST_F(CursorTablesTest, OverwriteReplacesTheTableAndKeepsTheOldFilesAsBackups) {
  TKSDBCursor* c = Make("Clubbers", Clubbers("old"));
  Append(*c, {"Ruth", 5, "Psalm 23", 1});
  // The table is closed before its files are read, so the bytes compared with the backups later
  // are the final ones of the old table.
  c->CloseCursor();
  const std::string oldData = FileText(File("Clubbers.dat"));
  const std::string oldBlobs = FileText(File("Clubbers.blb"));
  // A transaction open in the database is committed first.
  FDb->StartTransaction(false);
  c->CreateTable(Clubbers("new"), true, true);
  EXPECT_FALSE(FDb->InTransaction());
  ASSERT_TRUE(c->IsOpen());
  EXPECT_EQ(c->RecordCount(), 0);
  c->CloseCursor();
  EXPECT_EQ(FileText(File("Clubbers.dbk")), oldData);
  EXPECT_EQ(FileText(File("Clubbers.bbk")), oldBlobs);
  EXPECT_TRUE(KSDBFileExists(File("Clubbers.ibk")));
  // The exact set shows that each of the three files has one backup (.dat to .dbk, .idx to .ibk,
  // .blb to .bbk) and that no temporary file stays behind.
  EXPECT_EQ(FilesIn(FDir.path()), (std::set<std::string>{"Clubbers.dat", "Clubbers.idx", "Clubbers.blb",
                                                          "Clubbers.dbk", "Clubbers.ibk", "Clubbers.bbk"}));
  TKSDBDataHeader header;
  std::string password;
  // The cursor was closed above; the header can be read without opening it.
  c->GetDataHeader(header, password);
  EXPECT_EQ(header.Description, "new");
  c->Destroy();
}

TEST_F(CursorTablesTest, EncryptedTableIsEncipheredOnDiskAndOpensOnlyWithItsPassword) {
  TKSDBTableDefinition d = Clubbers();
  d.NewEncrypted = true;
  d.NewPassword = "Puggles!";
  FDir.AddPassword("Puggles!");
  TKSDBCursor* c = Make("Secret", d);
  Append(*c, {"Nightingale", 7, "Warbler of the hedges", 3});
  c->Destroy();
  // The name is kept in the record and the notes in the BLOB file, and both fields are
  // text-indexed, so the three files are all searched for readable text.
  for (const char* file : {"Secret.dat", "Secret.idx", "Secret.blb"}) {
    const std::string bytes = FileText(File(file));
    EXPECT_EQ(bytes.find("Nightingale"), std::string::npos) << file;
    EXPECT_EQ(bytes.find("Warbler"), std::string::npos) << file;
  }

  // Creating the table needed no password from the session afterwards, but opening it does. The
  // session is emptied and its handler offers a password that is not the table's, so both the open
  // and the delete must fail.
  FSession->DeleteAllPasswords();
  FSession->SetOnPassword([](TKSDBSessionManager& s) {
    s.AddPassword("Sparks");
    return false;
  });
  TKSDBCursor* reader = Cursor("Secret", false);
  EXPECT_EQ(EngineErrorOf([&] { reader->OpenCursor(); }), KSDB_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(EngineErrorOf([&] { reader->DeleteTable(); }), KSDB_NOTSUFFTABLERIGHTS);
  // DeleteTable checks the password before it removes anything.
  EXPECT_TRUE(KSDBFileExists(File("Secret.dat")));
  FSession->AddPassword("Puggles!");
  // The cursor that was refused before can be opened once the session has the right password; a
  // new one is not needed.
  reader->OpenCursor();
  const std::vector<TRow> rows = Rows(*reader);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Name, "Nightingale");
  EXPECT_EQ(rows[0].Notes, "Warbler of the hedges");
  TKSDBDataHeader header;
  std::string password;
  reader->GetDataHeader(header, password);
  EXPECT_EQ(password, "Puggles!");

  // A password taken from the session opens the table no more, also while
  // another cursor keeps the table open.
  FSession->DeletePassword("Puggles!");
  TKSDBCursor* second = Cursor("Secret", false);
  EXPECT_EQ(EngineErrorOf([&] { second->OpenCursor(); }), KSDB_NOTSUFFTABLERIGHTS);
  EXPECT_FALSE(second->IsOpen());
  EXPECT_EQ(Rows(*reader).size(), 1u) << "the cursor opened before keeps reading";
  FSession->AddPassword("Puggles!");
  second->OpenCursor();
  second->Destroy();
  reader->Destroy();
}

TEST_F(CursorTablesTest, FullTextParametersAreTheGivenOnesOrTheDefaults) {
  TKSDBTableDefinition d = Clubbers();
  d.NewTextIndexStopWords = std::vector<std::string>{"amen", "selah"};
  d.NewTextIndexSpaceChars.Include('#');
  // The creating cursor is destroyed at once, so nothing it holds in memory can stand in for what
  // was stored.
  Make("Given", d)->Destroy();
  // A cursor of its own reads them back from the table.
  TKSDBCursor* given = Cursor("Given");
  given->OpenCursor();
  const TKSDBLocaleStringList& words = given->GetTextStopWords();
  ASSERT_EQ(words.Count(), 2);
  EXPECT_EQ(words.Get(0), "amen");
  EXPECT_TRUE(given->GetTextSpaceChars().Contains('#'));
  // The definition changed the stop words and the space characters but not the include characters,
  // so these must equal the engine's default.
  EXPECT_EQ(given->GetTextIncludeChars(), KSDBGetEngineManager()->GetDefaultTextIndexIncludeChars());
  given->Destroy();

  Make("Plain")->Destroy();
  TKSDBCursor* plain = Cursor("Plain");
  plain->OpenCursor();
  // A definition without stop words of its own gets the whole default list.
  EXPECT_EQ(plain->GetTextStopWords().Count(), static_cast<int>(KSDBDefaultStopWords().size()));
  EXPECT_EQ(plain->GetTextSpaceChars(), KSDBGetEngineManager()->GetDefaultTextIndexSpaceChars());
  plain->Destroy();
}

TEST_F(CursorTablesTest, RecordsOfACreatedTableMeetItsPrimaryKeyAndValueChecks) {
  TKSDBTableDefinition d = Clubbers();
  d.IndexDefinitions[0].KeyFields[0] = 1;  // Name is the primary key
  d.FieldDefinitions[1].Minimum = "0";
  d.FieldDefinitions[1].Maximum = "100";
  d.FieldDefinitions[3].Required = true;
  TKSDBCursor* c = Make("Clubbers", d);
  Append(*c, {"Ruth", 5, "", 1});
  // Each row breaks one rule and meets the others: the repeated name has Points 6, inside 0 to
  // 100, and the rows with -1 and 101 have a new name. "Ruth" would also break the unique ByName
  // index, but the error must name the primary one. Field and Index are empty where the error
  // concerns neither.
  struct Case {
    const char* What;
    TRow Row;
    uint16_t Code;
    std::string Field, Index;
  } cases[] = {
      {"same primary key", {"Ruth", 6, "", 2}, KSDB_KEYVIOL, "", "Primary"},
      {"below the minimum", {"Abel", -1, "", 2}, KSDB_MINVALERR, "Points", ""},
      {"above the maximum", {"Abel", 101, "", 2}, KSDB_MAXVALERR, "Points", ""},
  };
  for (const Case& k : cases) {
    try {
      Append(*c, k.Row);
      // Reached only when no exception came; without it a record accepted by mistake would go
      // unnoticed here.
      ADD_FAILURE() << k.What << ": appended";
    } catch (const EKSDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), k.Code) << k.What;
      EXPECT_EQ(e.ErrorFieldName(), k.Field) << k.What;
      EXPECT_EQ(e.ErrorIndexName(), k.Index) << k.What;
    }
  }
  // A required field left blank.
  std::vector<uint8_t> record(c->RecordSize());
  // Points and Secret both stay blank, but only Secret is marked Required, so the error must name
  // Secret.
  c->InitRecord(record.data());
  c->PutField(1, record.data(), "Abel");
  try {
    c->AppendRecord(record.data());
    ADD_FAILURE() << "appended without the required field";
  } catch (const EKSDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), KSDB_REQDERR);
    EXPECT_EQ(e.ErrorFieldName(), "Secret");
  }
  // One record, Ruth, was accepted before the cases; none of the refused ones may be counted.
  EXPECT_EQ(c->RecordCount(), 1);
  c->Destroy();
}

// --- Delete and rename -------------------------------------------------------------------

TEST_F(CursorTablesTest, DeleteAndRenameNeedAClosedCursorAndAValidTable) {
  TKSDBCursor* c = Make("Clubbers");
  Append(*c, {"Ruth", 5, "Psalm", 1});
  EXPECT_EQ(EngineErrorOf([&] { c->RenameTable("Members"); }), KSDB_TABLEOPEN);
  EXPECT_EQ(EngineErrorOf([&] { c->DeleteTable(); }), KSDB_TABLEOPEN);
  c->CloseCursor();
  c->RenameTable("Members");
  EXPECT_EQ(FilesIn(FDir.path()), (std::set<std::string>{"Members.dat", "Members.idx", "Members.blb"}));
  // RenameTable moves the files but does not change the name held by the cursor. It still refers
  // to Clubbers, which is gone, so the delete reports a missing file until SetTableName gives the
  // new name.
  EXPECT_EQ(EngineErrorOf([&] { c->DeleteTable(); }), KSDB_OSENOENT);
  c->SetTableName("Members");
  c->DeleteTable();
  EXPECT_TRUE(FilesIn(FDir.path()).empty());
  c->Destroy();

  FDir.MarkDamaged("Junk");
  // The stream is a temporary and closes at the end of the statement, so the text is on disk
  // before DeleteTable looks at it.
  std::ofstream(File("Junk.dat")) << "not a table at all, not a table at all, not a table at all";
  TKSDBCursor* junk = Cursor("Junk");
  // Which error a damaged header gives is left open; what counts is that there is one and that the
  // file stays.
  EXPECT_NE(EngineErrorOf([&] { junk->DeleteTable(); }), 0);
  EXPECT_TRUE(KSDBFileExists(File("Junk.dat")));
  junk->Destroy();
}

TEST_F(CursorTablesTest, InternalBackupAndRestoreMoveTheFilesOfATable) {
  TKSDBCursor* c = Make("Clubbers");
  Append(*c, {"Ruth", 5, "Psalm", 1});
  c->CloseCursor();
  // The files are moved and not copied: only the backup names are left in the folder.
  c->InternalBackupTable();
  EXPECT_EQ(FilesIn(FDir.path()), (std::set<std::string>{"Clubbers.dbk", "Clubbers.ibk", "Clubbers.bbk"}));
  c->Destroy();

  // A table made in another database takes the place of the original.
  TempDir work;
  TKSDBDatabaseManager* temp = Open(work.path());
  // Keeps a table listed in its database after the last cursor on it closes. That gives
  // InternalRestoreTable a listed table to drop below.
  temp->SetKeepTablesOpen(true);
  TKSDBCursor* made = Cursor("Work", true, temp);
  made->CreateTable(Clubbers("rebuilt"), false, true);
  Append(*made, {"Abel", 9, "", 2});
  made->CloseCursor();
  // A shared use leaves the table listed (and open) in its database.
  made->SetExclusive(false);
  made->OpenCursor();
  made->CloseCursor();
  ASSERT_NE(temp->FindTable("Work"), nullptr);
  // Moves the files of Work into the other database under the name Clubbers. The source database
  // must then list neither the old name, whose files are gone, nor the new one, which lives
  // elsewhere.
  made->InternalRestoreTable(FDb, "Clubbers");
  EXPECT_EQ(temp->FindTable("Work"), nullptr);
  EXPECT_EQ(temp->FindTable("Clubbers"), nullptr);
  made->Destroy();
  FSession->CloseDatabase(temp);
  TKSDBCursor* reopened = Cursor("Clubbers");
  reopened->OpenCursor();
  const std::vector<TRow> rows = Rows(*reopened);
  ASSERT_EQ(rows.size(), 1u);
  // The original held Ruth, so Abel shows that the files are those of the table made as Work.
  EXPECT_EQ(rows[0].Name, "Abel");
  reopened->Destroy();
}

// --- Copy ----------------------------------------------------------------------------------

TEST_F(CursorTablesTest, CopyWithIndexesKeepsRecordsIDsAndBlobsButNotHiddenFields) {
  TKSDBCursor* source = Make("Clubbers");
  // Points repeat every seven records, which gives ByPoints equal keys, and every third record has
  // no notes: i = 3 gets Points 3 and an empty memo, i = 10 gets Points 3 and "Verse 10".
  for (int i = 1; i <= 40; ++i) Append(*source, {"Member" + std::to_string(i), i % 7, i % 3 ? "Verse " + std::to_string(i) : "", i});
  // Gaps in the record IDs and free slots.
  std::vector<uint8_t> record(source->RecordSize());
  source->SetToBegin();
  // Each pass reads two records and deletes the second, so five of the 40 go and 35 stay.
  for (int i = 0; i < 5; ++i) {
    source->GetNextRecord(record.data());
    source->GetNextRecord(record.data());
    source->DeleteRecord(record.data());
  }
  // Read before the copy and compared later: the copy must go on counting where the source stands,
  // not at the number of records it received.
  const int32_t lastID = source->LastRecordID();
  const int32_t lastAutoInc = source->LastAutoIncID();
  std::vector<uint16_t> progress;
  source->OnProgress = [&](uint16_t percent) { progress.push_back(percent); };
  // An empty database name means the database of the source, which is where the copy is opened
  // below. The third argument asks for the indexes.
  source->CopyTable("", "Copy", true, true);
  EXPECT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 100);

  std::vector<TRow> expected = Rows(*source);
  // The hidden field is not copied, and Rows leaves Secret at 0 for a cursor with three fields, so
  // the expected rows are set to 0 as well.
  for (TRow& row : expected) row.Secret = 0;
  ASSERT_EQ(expected.size(), 35u);
  // Makes sure that some of the remaining rows have notes; otherwise the comparison would say
  // nothing about BLOBs.
  EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](const TRow& r) { return !r.Notes.empty(); }));
  TKSDBCursor* copy = Cursor("Copy");
  copy->OpenCursor();
  EXPECT_EQ(copy->FieldCount(), 3);
  EXPECT_EQ(Rows(*copy), expected);
  EXPECT_EQ(copy->LastRecordID(), lastID);
  EXPECT_EQ(copy->LastAutoIncID(), lastAutoInc);
  EXPECT_TRUE(copy->IndexExists("ByName"));
  EXPECT_TRUE(copy->IndexExists("ByPoints"));
  EXPECT_FALSE(copy->IndexExists("BySecret"));
  EXPECT_TRUE(copy->VerifyAllIndexes());
  // The rows are compared in order and with their IDs, so records with equal Points must also come
  // in the same sequence in both tables.
  for (const char* index : {"ByName", "ByPoints"}) {
    source->SetIndexName(index);
    copy->SetIndexName(index);
    std::vector<TRow> inSource = Rows(*source);
    for (TRow& row : inSource) row.Secret = 0;
    EXPECT_EQ(Rows(*copy), inSource) << index;
  }
  copy->Destroy();
  source->Destroy();
}

// Every data file numbers its fields by position; the keys follow the
// fields to their numbers.  Each table opens with its header checked and
// verifies clean.
TEST_F(CursorTablesTest, ADefinitionNumberedWithGapsIsStoredNumberedByPosition) {
  TKSDBTableDefinition d;
  d.FieldDefinitions = {Field(1, "Name", KSDB_TYPE_STRING, 30), Field(3, "Points", KSDB_TYPE_INTEGER)};
  d.NumberOfIndexes = 1;
  d.IndexDefinitions[1].IndexName = "ByPoints";
  // Key fields name the number given in the definition and not the position: 3 is Points, the
  // second field. In the stored table both the field and the key use 2.
  d.IndexDefinitions[1].KeyFields[0] = 3;
  d.IndexDefinitions[KSDB_TEXT_INDEX_POS].KeyFields[0] = 1;
  TKSDBCursor* c = Make("Gaps", d);
  // Appended out of order, so that 10, 20, 30 can only come from the index.
  for (int32_t points : {30, 10, 20}) {
    std::vector<uint8_t> record(c->RecordSize());
    c->InitRecord(record.data());
    c->PutField(1, record.data(), "Member");
    c->PutField(2, record.data(), &points);
    c->AppendRecord(record.data());
  }
  c->CloseCursor();
  c->OpenCursor();
  EXPECT_EQ(c->GetFieldDefinition(2)->FieldNum, 2);
  c->SetIndexName("ByPoints");
  std::vector<int32_t> order;
  std::vector<uint8_t> record(c->RecordSize());
  c->SetToBegin();
  while (c->GetNextRecord(record.data()) == 0) {
    int32_t points = 0;
    bool blank = false;
    c->GetField(2, record.data(), &points, blank);
    order.push_back(points);
  }
  EXPECT_EQ(order, (std::vector<int32_t>{10, 20, 30}));
  c->Destroy();
  std::vector<std::string> log;
  EXPECT_TRUE(tables::VerifyTable(*FDb, "Gaps", log)) << ::testing::PrintToString(log);
}

TEST_F(CursorTablesTest, ACopyWithoutItsHiddenFieldIsNumberedAnewHashedAnewAndVerifiesClean) {
  // Runs once with three fields and once with a memo added, so that the copy is checked both with
  // and without a BLOB file.
  for (const bool memo : {false, true}) {
    SCOPED_TRACE(memo ? "with a memo" : "without BLOBs");
    const std::string name = memo ? "WithNotes" : "Plain";
    // Name, Secret (hidden), Points and Notes.
    TKSDBTableDefinition d;
    d.FieldDefinitions = {Field(1, "Name", KSDB_TYPE_STRING, 30), Field(2, "Secret", KSDB_TYPE_INTEGER),
                          Field(3, "Points", KSDB_TYPE_INTEGER)};
    if (memo) d.FieldDefinitions.push_back(Field(4, "Notes", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO));
    d.FieldDefinitions[1].Hidden = true;
    d.NumberOfIndexes = 2;
    d.IndexDefinitions[1].IndexName = "ByPoints";
    d.IndexDefinitions[1].KeyFields[0] = 3;
    d.IndexDefinitions[2].IndexName = "BySecret";
    d.IndexDefinitions[2].KeyFields[0] = 2;
    TKSDBCursor* source = Make(name, d);
    for (int32_t i = 1; i <= 20; ++i) {
      std::vector<uint8_t> record(source->RecordSize());
      source->InitRecord(record.data());
      const std::string member = "Member" + std::to_string(i);
      // 7 and 20 share no factor, so the 20 records get each value from 0 to 19 once, in mixed
      // order: 7, 14, 1, 8 and so on, with 0 for i = 20.
      const int32_t points = i * 7 % 20;
      source->PutField(1, record.data(), member.c_str());
      source->PutField(2, record.data(), &i);
      source->PutField(3, record.data(), &points);
      if (memo && i % 2 == 0) {
        const std::string notes = "Verse " + std::to_string(i);
        int32_t size = 0;
        source->OpenBlob(4, record.data(), KSDB_BLOB_READWRITE, false, false, size);
        source->PutBlob(4, record.data(), 0, notes.data(), static_cast<int32_t>(notes.size()));
      }
      source->AppendRecord(record.data());
      if (memo && source->ValidBlobHandle(4, record.data())) source->FreeBlob(4, record.data(), false, false);
    }
    std::vector<std::string> copyLog;
    source->OnLog = [&](const std::string& line) { copyLog.push_back(line); };
    source->CopyTable("", name + "Copy", true, false);
    source->Destroy();
    // Exactly one line is expected: ByPoints is copied without a message, and only the index on
    // the hidden field is reported.
    EXPECT_EQ(copyLog, (std::vector<std::string>{"Index BySecret of table " + name +
                                                 " is not copied: its key holds a hidden field"}));

    TKSDBCursor* copy = Cursor(name + "Copy");
    copy->OpenCursor();
    ASSERT_EQ(copy->FieldCount(), memo ? 3 : 2);
    EXPECT_EQ(copy->GetFieldDefinition(2)->FieldName, "Points");
    // Points was number 3 in the source and moves up to 2 once Secret is gone. The key of ByPoints
    // must follow, or the sorted read below would fail.
    EXPECT_EQ(copy->GetFieldDefinition(2)->FieldNum, 2);
    EXPECT_FALSE(copy->IndexExists("BySecret"));
    copy->SetIndexName("ByPoints");
    std::vector<int32_t> order;
    std::vector<uint8_t> record(copy->RecordSize());
    copy->SetToBegin();
    while (copy->GetNextRecord(record.data()) == 0) {
      int32_t points = 0;
      bool blank = false;
      copy->GetField(2, record.data(), &points, blank);
      order.push_back(points);
    }
    EXPECT_EQ(order.size(), 20u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    copy->Destroy();
    std::vector<std::string> log;
    EXPECT_TRUE(tables::VerifyTable(*FDb, name + "Copy", log)) << ::testing::PrintToString(log);
  }
}

// The lock is checked from inside the progress callback, the one place where the test runs while
// the copy is under way. The source is opened shared, so the read lock is what keeps other writers
// out. The second round copies over the table made by the first.
TEST_F(CursorTablesTest, CopyHoldsTheSourceReadLockThroughout) {
  TKSDBCursor* maker = Make("Clubbers");
  for (int i = 1; i <= 10; ++i) Append(*maker, {"M" + std::to_string(i), i, "", i});
  maker->Destroy();
  for (const bool strict : {false, true}) {
    FSession->SetStrictChangeDetection(strict);
    TKSDBCursor* source = Cursor("Clubbers", false);
    source->OpenCursor();
    int calls = 0;
    source->OnProgress = [&](uint16_t) {
      ++calls;
      EXPECT_TRUE(source->TableManager()->TableLockManager()->Has(lsReadLocked)) << strict;
    };
    source->CopyTable("", "Copy", true, true);
    // Without this the test would also pass if the callback, and the check in it, never ran.
    EXPECT_GT(calls, 1);
    EXPECT_FALSE(source->TableManager()->TableLockManager()->Has(lsReadLocked));
    source->Destroy();
  }
}

TEST_F(CursorTablesTest, CopyWithoutIndexesIntoTheMemoryDatabase) {
  TKSDBCursor* source = Make("Clubbers");
  Append(*source, {"Ruth", 5, "Psalm", 1});
  Append(*source, {"Abel", 9, "", 2});
  // The doubled backslashes are C++ escapes; the name passed is Memory between single backslashes.
  // The database opened as "Memory" on the next line is the one that receives the copy.
  source->CopyTable("\\Memory\\", "Copy", false, false);
  TKSDBDatabaseManager* memory = KSDBDatabaseManagerOf(FSession->OpenDatabase("Memory", ""));
  TKSDBCursor* copy = Cursor("Copy", true, memory);
  copy->OpenCursor();
  // Without indexes the copy falls back to the automatic primary index, with no secondary index
  // and no fields in the text index.
  EXPECT_TRUE(copy->AutoPrimaryIndex());
  EXPECT_EQ(copy->IndexCount(), 0);
  TKSDBIndexHeader header;
  copy->GetIndexHeader(header);
  EXPECT_EQ(copy->GetIndexDefinition(KSDB_TEXT_INDEX_POS).KeyFieldCount, 0);
  const std::vector<TRow> rows = Rows(*copy);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Name, "Ruth");  // record-ID order
  EXPECT_EQ(rows[0].Notes, "Psalm");
  copy->Destroy();
  FSession->CloseDatabase(memory);
  source->Destroy();
}

TEST_F(CursorTablesTest, AFailedCopyLeavesTheExistingTargetAndNoPartialFiles) {
  TKSDBCursor* target = Make("Copy", Clubbers("the old copy"));
  Append(*target, {"Keep", 1, "me", 1});
  // The old target is closed before its bytes are recorded and before the copy has to replace it.
  target->Destroy();
  TKSDBCursor* source = Make("Clubbers");
  for (int i = 1; i <= 20; ++i) Append(*source, {"M" + std::to_string(i), i, "", i});
  const std::set<std::string> before = FilesIn(FDir.path());
  const std::string data = FileText(File("Copy.dat"));
  // The exception is thrown from the callback with the copy half done, when some of its output
  // exists already. It must reach the caller with its type unchanged, and neither partial files
  // nor backups of the old target may be left.
  source->OnProgress = [](uint16_t percent) {
    if (percent >= 50) throw std::runtime_error("stopped");
  };
  EXPECT_THROW(source->CopyTable("", "Copy", true, true), std::runtime_error);
  EXPECT_EQ(FilesIn(FDir.path()), before);
  EXPECT_EQ(FileText(File("Copy.dat")), data);

  // The same copy without the failure replaces the target.
  source->OnProgress = nullptr;
  source->CopyTable("", "Copy", true, false);
  TKSDBCursor* copy = Cursor("Copy");
  copy->OpenCursor();
  EXPECT_EQ(copy->RecordCount(), 20);
  copy->Destroy();
  // The successful copy turns the old target into a backup, byte for byte.
  EXPECT_EQ(FileText(File("Copy.dbk")), data);
  source->Destroy();
}

// --- Empty -------------------------------------------------------------------------------------

TEST_F(CursorTablesTest, EmptyTableKeepsTheStructureAndTheTextParameters) {
  TKSDBTableDefinition d = Clubbers();
  d.NewTextIndexStopWords = std::vector<std::string>{"amen"};
  TKSDBCursor* c = Make("Clubbers", d);
  for (int i = 1; i <= 30; ++i) Append(*c, {"M" + std::to_string(i), i, "Verse", i});
  c->EmptyTable();
  EXPECT_EQ(c->RecordCount(), 0);
  // With no records left the cursor must stand at one end; which of the two is not fixed.
  EXPECT_TRUE(c->IsEOF() || c->IsBOF());
  // The cursor stays open and usable after EmptyTable, and the new record is later found through a
  // fresh cursor.
  Append(*c, {"After", 1, "Psalm", 1});
  c->Destroy();
  c = Cursor("Clubbers");
  c->OpenCursor();
  EXPECT_TRUE(c->IndexExists("ByName"));
  // One word, the "amen" of the definition; a return to the default list would give a different
  // count unless that list had a single entry too.
  EXPECT_EQ(c->GetTextStopWords().Count(), 1);
  EXPECT_EQ(Rows(*c).size(), 1u);
  EXPECT_TRUE(c->VerifyAllIndexes());
  c->Destroy();

  TKSDBCursor* shared = Cursor("Clubbers", false);
  shared->OpenCursor();
  EXPECT_EQ(EngineErrorOf([&] { shared->EmptyTable(); }), KSDB_NEEDEXCLACCESS);
  // The refusal comes before any record is removed.
  EXPECT_EQ(shared->RecordCount(), 1);
  shared->Destroy();
}

// --- Field mappings ------------------------------------------------------------------------------

TEST_F(CursorTablesTest, AnEmptiedTableWithADefinedPrimaryKeyTakesAsManyRecordsAgain) {
  // Without the record-ID primary index the cursor keeps the IDs in use
  // itself; emptying the table must clear them.
  TKSDBTableDefinition d = Clubbers();
  // Slot 0 is reset and then given a unique key on Points, which replaces the record-ID order by a
  // defined primary key.
  d.IndexDefinitions[0] = TKSDBIndexDefinition{};
  d.IndexDefinitions[0].KeyUnique = true;
  d.IndexDefinitions[0].KeyFieldCount = 1;
  d.IndexDefinitions[0].KeyFields[0] = 2;
  TKSDBCursor* c = Make("Clubbers", d);
  // Every round appends the same names and the same Points 1 to 40. Any key left over from the
  // round before would break the primary key or the unique ByName.
  for (int round = 0; round < 3; ++round) {
    for (int i = 1; i <= 40; ++i) Append(*c, {"M" + std::to_string(i), i, "", i});
    std::vector<TRow> rows = Rows(*c);
    ASSERT_EQ(rows.size(), 40u) << round;
    // Equal IDs fall together in the set, so 40 rows with 40 distinct IDs means that none was
    // handed out twice.
    std::set<int32_t> ids;
    for (const TRow& r : rows) ids.insert(r.ID);
    EXPECT_EQ(ids.size(), 40u) << round;
    c->EmptyTable();
  }
  c->Destroy();
}

TEST_F(CursorTablesTest, FieldMappingsPlaceExpressionFieldsAfterTheRecordAndNameOrigins) {
  TKSDBCursor* c = Make("Clubbers");
  // The size before any mapping, used below as the place where the first expression field must
  // begin.
  const uint16_t stored = c->RecordSize();
  std::vector<TKSDBFieldDefinition> fields;
  for (int pos = 1; pos <= c->FieldCount(); ++pos) fields.push_back(*c->GetFieldDefinition(pos));
  // The number 9 is given on purpose apart from the position: the field is found at position 5,
  // after the four of the table.
  TKSDBFieldDefinition total = Field(9, "Total", KSDB_TYPE_INTEGER);
  total.ExpressionField = true;
  fields.push_back(total);
  c->SetFieldMapping(fields);
  EXPECT_TRUE(c->HasExpressionFields());
  EXPECT_EQ(c->FieldCount(), 5);
  EXPECT_EQ(c->GetFieldDefinition(5)->Offset, stored);
  // The integer takes 5 bytes in the record, one more than its int32_t value.
  EXPECT_EQ(c->RecordSize(), stored + 5);
  c->SetDefaultFieldMapping();
  EXPECT_EQ(c->GetFieldDefinition(2)->FieldOrigin, "Clubbers.Points");
  EXPECT_EQ(c->GetFieldDefinition(2)->OriginFieldNum, 2);
  EXPECT_EQ(c->GetFieldDefinition(2)->FieldDatabaseOrigin, FDb->Directory());

  // Renames Points to "name", which differs from the first field only in case and so counts as a
  // duplicate.
  fields[1].FieldName = "name";
  EXPECT_EQ(EngineErrorOf([&] { c->SetFieldMapping(fields); }), KSDB_INVALIDFIELDNAME);
  c->Destroy();
}

}  // namespace
}  // namespace kstest
