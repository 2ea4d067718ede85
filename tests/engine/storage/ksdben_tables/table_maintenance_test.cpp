// Table maintenance below the cursor: headers of closed tables in the
// current and the older formats, putting a new table in place of an old one
// (also when a step fails), copy definitions and copy targets.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdbcr/blowfish.h"
#include "engine/storage/ksdben.h"
#include "engine/storage/ksdben/tablefile_support.h"
#include "engine/storage/ksdblb/os.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using tables::EngineErrorOf;

// A file that cannot be opened gives an empty vector, not an error, so a missing file compares
// equal to an empty one.
std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file is truncated on opening, so a shortened image leaves no tail of the longer file it
// replaces.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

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

// Each test works in its own folder, opened as the database "Ravir" through its own session. The
// tests act on closed tables: Create leaves nothing open, and the functions under test get the
// database and table names, never a cursor.
class TableMaintenanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TKSDBEngineManager* engine = KSDBGetEngineManager();
    // The engine manager is shared by the tests of the process, so only the first test to get here
    // initializes it.
    if (!engine->Initialized()) engine->Initialize("ksdb.lck");
    KSDBInstallDatabaseManager();
    FSession = engine->StartSession();
    FDb = KSDBDatabaseManagerOf(FSession->OpenDatabase("Ravir", FDir.path()));
    // A fatal failure in SetUp keeps the test body from running, so the tests can use FDb without
    // checking it.
    ASSERT_NE(FDb, nullptr);
  }
  // Runs before the members are destroyed, so the session is closed while FDir still exists.
  void TearDown() override { KSDBGetEngineManager()->CloseSession(FSession); }

  // Name (string 20), Points (integer) and, with Notes, a memo; created
  // and closed.
  void Create(const std::string& name, const std::string& description, bool notes = false,
              const std::string& password = "") {
    TKSDBTableDefinition d;
    d.NewDescription = description;
    // The password alone decides on encryption: the default empty one makes a plain table.
    d.NewEncrypted = !password.empty();
    d.NewPassword = password;
    d.FieldDefinitions = {Field(1, "Name", KSDB_TYPE_STRING, 20), Field(2, "Points", KSDB_TYPE_INTEGER)};
    if (notes) d.FieldDefinitions.push_back(Field(3, "Notes", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO));
    KSDBCheckTableDefinition(d, {name, "Ravir"});
    TKSDBTableManager* table = FDb->CreateTable(name, d, false, true, false);
    FDb->CloseTable(table, true, false, false, false);
  }

  std::string File(const std::string& name) const { return FDir.File(name); }

  TempDir FDir;
  TKSDBSessionManager* FSession = nullptr;
  TKSDBDatabaseManager* FDb = nullptr;
};

// --- Headers of closed tables -------------------------------------------------------------

TEST_F(TableMaintenanceTest, ReadsTheCurrentHeaderAndLeavesTheFileClosed) {
  Create("Clubbers", "The clubbers");
  TKSDBDataHeader header;
  // Starts non-empty so that the check below shows the read clearing it for a plain table, not
  // merely leaving it alone.
  std::string password = "stale";
  KSDBReadTableHeader(*FDb, "Clubbers", "Clubbers", header, password);
  EXPECT_EQ(header.VersionNum, KSDB_TABLE_VERSION);
  EXPECT_EQ(header.Description, "The clubbers");
  EXPECT_EQ(header.FieldCount, 2);
  EXPECT_TRUE(password.empty());
  // Nothing holds the file: it can be deleted at once.
  FDb->DeleteTable("Clubbers");
  EXPECT_FALSE(KSDBFileExists(File("Clubbers.dat")));
}

TEST_F(TableMaintenanceTest, EncryptedHeaderGivesThePasswordOrAsksUntilTheSessionGivesUp) {
  Create("Secret", "", false, "Puggles!");
  // With no password left in the session, the read has to go through the callback.
  FSession->DeleteAllPasswords();
  int asked = 0;
  FSession->SetOnPassword([&](TKSDBSessionManager& s) {
    // The first call offers a wrong password and the second the right one, both returning true, so
    // the read ends with asked at 2. A third call would return false, which makes the read give up
    // instead of asking for ever.
    s.AddPassword(++asked == 1 ? "Sparks" : "Puggles!");
    return asked < 3;
  });
  TKSDBDataHeader header;
  std::string password;
  KSDBReadTableHeader(*FDb, "Secret", "Secret", header, password);
  EXPECT_EQ(password, "Puggles!");
  EXPECT_EQ(asked, 2);

  FSession->DeleteAllPasswords();
  // Refusing at the first call without adding a password must end in the rights error.
  FSession->SetOnPassword([&](TKSDBSessionManager&) { return false; });
  EXPECT_EQ(EngineErrorOf([&] { KSDBReadTableHeader(*FDb, "Secret", "Secret", header, password); }),
            KSDB_NOTSUFFTABLERIGHTS);
  FDb->DeleteTable("Secret");  // closed again after the failure too
}

TEST_F(TableMaintenanceTest, RefusesUnknownVersionsForeignSignaturesAndShortFiles) {
  FDir.MarkDamaged("Clubbers");
  Create("Clubbers", "");
  const std::vector<uint8_t> good = Bytes(File("Clubbers.dat"));
  // The first two cases keep the file's length and change one byte, the version at 8 or the
  // signature byte at 9; the XOR with 0xFF changes that byte whatever it held. The other two
  // shorten the file to 300 and 100 bytes, which must be reported as a read error and not as a bad
  // signature.
  struct Case {
    const char* What;
    std::function<void(std::vector<uint8_t>&)> Damage;
    uint16_t Code;
  } cases[] = {
      {"version 7", [](auto& b) { b[8] = 7; }, KSDB_BADSIGNATURE},
      {"foreign signature", [](auto& b) { b[9] ^= 0xFF; }, KSDB_BADSIGNATURE},
      {"cut current header", [](auto& b) { b.resize(300); }, KSDB_READERR},
      {"shorter than any header", [](auto& b) { b.assign(100, 0); }, KSDB_READERR},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy of the good image, so the damages do not add up.
    std::vector<uint8_t> bytes = good;
    c.Damage(bytes);
    WriteBytes(File("Clubbers.dat"), bytes);
    TKSDBDataHeader header;
    std::string password;
    EXPECT_EQ(EngineErrorOf([&] { KSDBReadTableHeader(*FDb, "Clubbers", "Clubbers", header, password); }), c.Code)
        << c.What;
  }
  // A missing file is reported with the operating system's error, apart from the codes for damaged
  // headers.
  EXPECT_EQ(EngineErrorOf([&] {
              TKSDBDataHeader header;
              std::string password;
              KSDBReadTableHeader(*FDb, "Missing", "Missing", header, password);
            }),
            KSDB_OSENOENT);
}

TEST_F(TableMaintenanceTest, OlderHeaderIsRebuiltInTheCurrentForm) {
  // The counters and sizes get values that differ from each other, so a field decoded from the
  // wrong place or copied into the wrong member shows up below.
  TKSDBOlderDataHeader older;
  older.UpdateStamp = 41;
  older.BlobBlockSize = 1024;
  older.VersionNum = 4;
  older.NextFreeRecord = 3;
  older.NextEndingRecord = 9;
  older.LastRecordID = 12;
  older.RecordLength = 77;
  older.FieldCount = 5;
  older.BlobFieldCount = 1;
  older.LastUpdated = 36526.5;
  older.Description = "Old club";
  older.Encrypted = true;
  older.Password = "Kestrel";
  older.LanguageID = 0x0809;
  older.SortID = 0;
  older.UserMajorVersion = 2;
  older.UserMinorVersion = 7;
  older.LastBlobSignature = 30;
  std::vector<uint8_t> bytes(TKSDBOlderDataHeader::kSize + 265, 0);
  older.Encode(bytes.data());
  // The texts are not stored plainly.
  const std::string stored(bytes.begin(), bytes.end());
  // The string was built from the whole buffer, zero bytes included, so the search does not stop
  // at the first zero.
  EXPECT_EQ(stored.find("Kestrel"), std::string::npos);
  EXPECT_EQ(stored.find("Old club"), std::string::npos);
  // A header alone, of a format that only the upgrade reads.
  FDir.MarkDamaged("Elders");
  WriteBytes(File("Elders.dat"), bytes);

  int asked = 0;
  // The right password comes with the first call, so a count of 1 also shows that the older header
  // is not asked for twice.
  FSession->SetOnPassword([&](TKSDBSessionManager& s) {
    ++asked;
    s.AddPassword("Kestrel");
    return true;
  });
  TKSDBDataHeader header;
  std::string password;
  KSDBReadTableHeader(*FDb, "Elders", "Elders", header, password);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(password, "Kestrel");
  EXPECT_EQ(header.VersionNum, 4);
  EXPECT_EQ(header.UpdateStamp, 41);
  EXPECT_EQ(header.NextFreeRecord, 3);
  EXPECT_EQ(header.NextEndingRecord, 9);
  EXPECT_EQ(header.LastRecordID, 12);
  // The older header is given no auto-increment counter here; the rebuilt one takes the last
  // record ID, 12, for it.
  EXPECT_EQ(header.LastAutoIncID, 12);
  // No record count is set in the older header either, and the rebuilt one starts at 0. In the
  // same way the index page size below is a value that the rebuild supplies.
  EXPECT_EQ(header.RecordCount, 0);
  EXPECT_EQ(header.RecordLength, 77);
  EXPECT_EQ(header.FieldCount, 5);
  EXPECT_EQ(header.BlobFieldCount, 1);
  EXPECT_EQ(header.BlobBlockSize, 1024);
  EXPECT_EQ(header.LastBlobSignature, 30);
  EXPECT_EQ(header.IndexPageSize, 4096);
  // The rebuilt header keeps the time less the offset, so adding the offset must give 36526.5
  // back. The comparison allows for rounding in the last digits.
  EXPECT_DOUBLE_EQ(header.LastUpdated + KSDB_LASTUPDATED_OFFSET, 36526.5);
  EXPECT_EQ(header.Description, "Old club");
  EXPECT_TRUE(header.Encrypted);
  // Language 0x0809 with sort 0 gives the locale 0x0809.
  EXPECT_EQ(header.LocaleID, 0x0809);
  EXPECT_EQ(header.UserMajorVersion, 2);
  EXPECT_EQ(header.UserMinorVersion, 7);
  EXPECT_EQ(header.FileSignature, KSDBEngineSignatureBytes());
  EXPECT_EQ(header.Digest, TKSDBDigestBytes{});

  // Plain older tables need no password.
  older.Encrypted = false;
  // Only the flag changes; the older header still carries its password text. The variable password
  // still holds "Kestrel" from the first read, so finding it empty proves that the read cleared
  // it.
  older.Encode(bytes.data());
  WriteBytes(File("Elders.dat"), bytes);
  FSession->DeleteAllPasswords();
  KSDBReadTableHeader(*FDb, "Elders", "Elders", header, password);
  EXPECT_TRUE(password.empty());
  EXPECT_EQ(header.Description, "Old club");
}

// --- Replacing a table --------------------------------------------------------------------

TEST_F(TableMaintenanceTest, ReplacedTableIsKeptUnderTheBackupExtensions) {
  // The old table has a memo and so a BLOB file, the new one has none. The replacement must
  // therefore move three files away but bring only two in.
  Create("Clubbers", "old", true);
  Create("Fresh", "new");
  // An earlier backup is replaced.
  WriteBytes(File("Clubbers.dbk"), {1, 2, 3});
  // The images are taken before the replacement, to show that the backup is the old table byte for
  // byte.
  const auto oldData = Bytes(File("Clubbers.dat"));
  const auto oldBlobs = Bytes(File("Clubbers.blb"));
  // The table to be replaced comes first, the one that takes its name second.
  KSDBReplaceTable(*FDb, "Clubbers", "Fresh");
  EXPECT_EQ(Bytes(File("Clubbers.dbk")), oldData);
  EXPECT_EQ(Bytes(File("Clubbers.bbk")), oldBlobs);
  EXPECT_TRUE(KSDBFileExists(File("Clubbers.ibk")));
  EXPECT_FALSE(KSDBFileExists(File("Clubbers.blb")));  // the new table has no BLOB fields
  EXPECT_FALSE(KSDBFileExists(File("Fresh.dat")));
  TKSDBDataHeader header;
  std::string password;
  KSDBReadTableHeader(*FDb, "Clubbers", "Clubbers", header, password);
  // The descriptions "old" and "new" tell which table now answers to the name.
  EXPECT_EQ(header.Description, "new");
}

TEST_F(TableMaintenanceTest, AFailedReplaceLeavesBothTablesAsTheyWere) {
  // A file that is open cannot be moved; hold one of each table in turn.
  for (const char* held : {"Clubbers.idx", "Fresh.idx"}) {
    Create("Clubbers", "old");
    Create("Fresh", "new");
    const auto oldData = Bytes(File("Clubbers.dat"));
    const auto oldIndex = Bytes(File("Clubbers.idx"));
    const auto newData = Bytes(File("Fresh.dat"));
    {
      // With Clubbers.idx held the old table cannot be moved out of the way; with Fresh.idx held
      // the new one cannot be moved in. The holder lives only in this block, so the files are free
      // again when they are compared and deleted.
      TKSDBEngineFile holder;
      holder.SetFileName(File(held));
      holder.OpenFile();
      EXPECT_EQ(EngineErrorOf([&] { KSDBReplaceTable(*FDb, "Clubbers", "Fresh"); }), KSDB_OSEACCES) << held;
    }
    EXPECT_EQ(Bytes(File("Clubbers.dat")), oldData) << held;
    EXPECT_EQ(Bytes(File("Clubbers.idx")), oldIndex) << held;
    EXPECT_EQ(Bytes(File("Fresh.dat")), newData) << held;
    EXPECT_TRUE(KSDBFileExists(File("Fresh.idx"))) << held;
    // No backup file may remain, since the old table is back under its own name.
    EXPECT_FALSE(KSDBFileExists(File("Clubbers.dbk"))) << held;
    // Both tables go, so that the next round can create them again under the same names.
    FDb->DeleteTable("Clubbers");
    FDb->DeleteTable("Fresh");
  }
}

// --- Copies ---------------------------------------------------------------------------------

TEST(CopyDefinitionTest, DropsHiddenFieldsAndTheIndexesOnThemAndNumbersTheRestByPosition) {
  std::vector<TKSDBFieldDefinition> fields = {Field(1, "Name", KSDB_TYPE_STRING, 20),
                                              Field(2, "Secret", KSDB_TYPE_INTEGER),
                                              Field(3, "Points", KSDB_TYPE_INTEGER)};
  fields[1].Hidden = true;
  fields[2].ExpressionField = true;
  std::array<TKSDBIndexDefinition, KSDB_INDEX_SLOTS> indexes{};
  // Slot 0 is the primary index. It has no name of its own, so the list of those left out calls it
  // "Primary".
  indexes[0].KeyFields[0] = 2;  // primary on the hidden field
  indexes[1].IndexName = "ByName";
  indexes[1].KeyFields[0] = 1;
  indexes[2].IndexName = "BySecret";
  // Field 3 is visible, but one hidden key field is enough to drop the whole index.
  indexes[2].KeyFields = {3, 2};
  indexes[3].IndexName = "ByID";
  // The record ID is no entry of fields, yet an index on it is copied; only its second key needs a
  // new number.
  indexes[3].KeyFields = {KSDB_RECORDID_FIELDNUM, 3};
  indexes[KSDB_TEXT_INDEX_POS].KeyFields[0] = 1;

  std::vector<std::string> leftOut;
  // The 3 counts the indexes after the primary, slots 1 to 3. Slots 0 and 2 are dropped, so slot 1
  // moves to 0 and slot 3 to 1, and the new count is 1 because the primary is again not counted.
  TKSDBTableDefinition d = KSDBCopyDefinition(fields, 3, indexes, true, &leftOut);
  ASSERT_EQ(d.FieldDefinitions.size(), 2u);
  EXPECT_EQ(d.FieldDefinitions[0].FieldName, "Name");
  EXPECT_EQ(d.FieldDefinitions[1].FieldName, "Points");
  EXPECT_EQ(d.FieldDefinitions[1].FieldNum, 2) << "Points takes the hidden field's place";
  // The copy holds the computed value as an ordinary field.
  EXPECT_FALSE(d.FieldDefinitions[1].ExpressionField);
  // The first copied index becomes the primary.
  EXPECT_EQ(d.NumberOfIndexes, 1);
  EXPECT_EQ(d.IndexDefinitions[0].IndexName, "ByName");
  EXPECT_EQ(d.IndexDefinitions[1].IndexName, "ByID");
  EXPECT_EQ(d.IndexDefinitions[1].KeyFields[1], 2) << "the key follows Points to its new number";
  // A first key field of 0 marks a slot as unused, so nothing is left over behind the copied
  // indexes.
  EXPECT_EQ(d.IndexDefinitions[2].KeyFields[0], 0);
  // The text index keeps its fixed slot and does not move up with the others.
  EXPECT_EQ(d.IndexDefinitions[KSDB_TEXT_INDEX_POS].KeyFields[0], 1);
  EXPECT_EQ(leftOut, (std::vector<std::string>{"Primary", "BySecret"}));

  // Without indexes the text index goes as well. The list of those left out may be omitted.
  d = KSDBCopyDefinition(fields, 3, indexes, false);
  EXPECT_EQ(d.NumberOfIndexes, 0);
  EXPECT_EQ(d.IndexDefinitions[0].KeyFields[0], 0);
  EXPECT_EQ(d.IndexDefinitions[KSDB_TEXT_INDEX_POS].KeyFields[0], 0);
}

TEST_F(TableMaintenanceTest, CopyTargetsAreThisDatabaseTheMemoryDatabaseOrAFolder) {
  // An empty name and a pair of backslashes both mean the database itself. The same object comes
  // back, so the test must not close it, unlike the databases opened further down.
  EXPECT_EQ(KSDBOpenCopyDatabase(*FDb, ""), FDb);
  EXPECT_EQ(KSDBOpenCopyDatabase(*FDb, "\\\\"), FDb);

  std::string asked;
  // The callback only notes the name it is asked about and leaves the path as it is.
  FSession->SetOnGetPath([&](const std::string& name, std::string&) { asked = name; });
  TKSDBDatabaseManager* memory = KSDBOpenCopyDatabase(*FDb, "\\memory\\");
  EXPECT_EQ(asked, "Memory");
  EXPECT_TRUE(memory->InMemory());
  FSession->CloseDatabase(memory);

  TempDir other;
  TKSDBDatabaseManager* folder = KSDBOpenCopyDatabase(*FDb, other.path() + "/");
  EXPECT_NE(folder, FDb);
  EXPECT_EQ(folder->Directory(), other.path() + "/");
  // Closed while the folder still exists, as other is destroyed at the end of the test.
  FSession->CloseDatabase(folder);
}

}  // namespace
}  // namespace kstest
