// Verify and repair over damaged tables: each damage is found with its exact
// log lines, the repair mends it keeping every record it is not told to
// drop, and a second verification finds nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/storage/ksdben/indexnav.h"
#include "engine/storage/ksdben/locales.h"
#include "engine/storage/ksdben/table_repair.h"
#include "engine/storage/ksdben/textparams.h"
#include "engine/storage/ksdben/textkeys.h"
#include "tests/engine/storage/ksdben_maint/maint_fixture.h"

namespace kstest {
namespace {

using namespace ksdb;

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string kNote1(120, 'a');  // three blocks of 46 bytes
const std::string kNote3 = std::string(50, 'c') + "verse";
// The notes of a table with full text: words to find.
const std::string kPsalm = "Psalms sung at the morning service";
const std::string kVerse = "A verse for the evening";

// Record 4 takes record 3's value of the unique ByPoints (its hash kept
// right): the rebuild drops it.
void DuplicatePoints(TKSDBTableManager& t) {
  std::vector<uint8_t> image = ReadSlot(t, 4);
  KSDBPutInt32(image.data() + t.DataFile().GetFieldDefinitionByPos(2)->Offset + 1, 30);
  const TKSDBDigestBytes hash = KSDBCalcRecordHash(t.DataFile(), image.data());
  std::memcpy(image.data() + 9, hash.data(), 16);
  WriteSlot(t, 4, image);
}

std::vector<std::string> DroppedFindings() {
  return {"Indexes do not match record data and are invalid, starting to fix indexes",
          "Error rebuilding index keys for physical record # 4 (logical record ID of 4), error fixed but physical "
          "record deleted",
          "Invalid indexes fixed", "Invalid total record count of 4, error fixed"};
}

class TableRepair : public ::testing::Test {
 protected:
  void SetUp() override { Build("Club"); }

  // The four records of the club table Name, which becomes the table the
  // helpers work on.  Before the records, Prepare may set the table up (its
  // full-text parameters, say).
  void Build(const std::string& Name, bool FullText = false,
             const std::function<void(TKSDBTableManager&)>& Prepare = {}) {
    Table = Name;
    CreateClubTable(Fixture.Db(), Table, FullText);
    TKSDBTableManager* t = Fixture.Open(Table);
    if (Prepare) Prepare(*t);
    AppendClubRecord(*t, "Ann", 10, FullText ? kPsalm : kNote1, 1);
    AppendClubRecord(*t, "Ben", 20, "", 2);
    AppendClubRecord(*t, "Cy", 30, FullText ? kVerse : kNote3, 3);
    AppendClubRecord(*t, "Dee", 40, "", 4);
    Fixture.Close(t);
  }

  // Runs Damage on the open table, then closes it.
  void Damage(const std::function<void(TKSDBTableManager&)>& Action) {
    TKSDBTableManager* t = Fixture.Open(Table);
    Action(*t);
    Fixture.Close(t);
  }

  bool Run(TLines& Lines, TKSDBRepairOptions Options) {
    return KSDBRepairTable(Fixture.Db(), Table, Options, &Lines);
  }
  bool Verify(TLines& Lines) { return Run(Lines, {.VerifyOnly = true}); }
  bool Repair(TLines& Lines) { return Run(Lines, {}); }
  // A verification, then a repair: each finds damage and logs exactly these.
  void ExpectFindings(const std::vector<std::string>& VerifyFindings,
                      const std::vector<std::string>& RepairFindings) {
    TLines verify;
    EXPECT_FALSE(Verify(verify));
    EXPECT_EQ(verify.Findings(), VerifyFindings);
    TLines repair;
    EXPECT_FALSE(Repair(repair));
    EXPECT_EQ(repair.Findings(), RepairFindings);
  }
  void ExpectVerifies() {
    TLines again;
    EXPECT_TRUE(Verify(again));
    EXPECT_EQ(again.Findings(), std::vector<std::string>{});
  }

  // The names of the live records in slot order.
  std::vector<std::string> Names() {
    TKSDBTableManager* t = Fixture.Open(Table);
    std::vector<std::string> names;
    for (int32_t n = 1; n <= t->DataFile().IOBlocksUsed(); ++n) {
      std::vector<uint8_t> image = ReadSlot(*t, n);
      if (image[0] == KSDB_RECORD_USED) names.push_back(NameOf(*t, image));
    }
    Fixture.Close(t);
    return names;
  }

  TMaintDb Fixture;
  std::string Table;
};

TEST_F(TableRepair, SoundTableVerifiesAndForcedRebuildReportsNothing) {
  TLines v;
  EXPECT_TRUE(Verify(v));
  ASSERT_EQ(v.All.size(), 2u);
  EXPECT_EQ(v.All[0].rfind("Verification of table Club started at ", 0), 0u) << v.All[0];
  EXPECT_EQ(v.All[1].rfind("Verification of table Club completed at ", 0), 0u) << v.All[1];
  TLines r;
  EXPECT_TRUE(Run(r, {.ForceIndexRebuild = true}));
  EXPECT_EQ(r.Findings(), std::vector<std::string>{});
  EXPECT_EQ(r.All[0].rfind("Repair of table Club started at ", 0), 0u);
  TLines again;
  EXPECT_TRUE(Verify(again));
}

// A verification only reads: the three files keep every byte, headers and
// their stamps included, whether the table is sound or damaged.
TEST_F(TableRepair, VerifyWritesNoByteOfTheFiles) {
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "sound");
    Build(damaged ? "Damaged" : "Sound");
    std::vector<std::string> files;
    Damage([&](TKSDBTableManager& t) {
      files = {t.DataFileName(), t.IndexFileName(), t.BlobFileName()};
      if (damaged) DuplicatePoints(t);
    });
    if (damaged) Fixture.MarkDamaged(Table);
    std::vector<std::vector<uint8_t>> before;
    for (const std::string& file : files) before.push_back(ReadFileBytes(file));
    TLines lines;
    EXPECT_EQ(Verify(lines), !damaged);
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ReadFileBytes(files[i]), before[i]) << files[i];
  }
}

TEST_F(TableRepair, EmptyTableVerifies) {
  CreateClubTable(Fixture.Db(), "Empty");
  TLines lines;
  EXPECT_TRUE(KSDBRepairTable(Fixture.Db(), "Empty", {.VerifyOnly = true}, &lines));
  EXPECT_EQ(lines.Findings(), std::vector<std::string>{});
}

struct DamageCase {
  const char* Name;
  std::function<void(TKSDBTableManager&)> Damage;
  std::vector<std::string> VerifyFindings;
  std::vector<std::string> RepairFindings;
  std::vector<std::string> NamesAfter;
};

TEST_F(TableRepair, EachDamageIsFoundMendedAndVerifiesAfterwards) {
  const std::vector<std::string> all = {"Ann", "Ben", "Cy", "Dee"};
  const std::vector<DamageCase> cases = {
      {"duplicate record ID",
       [](TKSDBTableManager& t) {
         std::vector<uint8_t> image = ReadSlot(t, 3);
         KSDBPutInt32(image.data() + 5, 2);
         WriteSlot(t, 3, image);
       },
       {"Record ID 2 for physical record # 3 is invalid", "Indexes do not match record data and are invalid"},
       {"Record ID 2 for physical record # 3 is invalid, error fixed",
        "Indexes do not match record data and are invalid, starting to fix indexes", "Invalid indexes fixed"},
       all},
      {"flipped byte in a record",
       [](TKSDBTableManager& t) {
         std::vector<uint8_t> image = ReadSlot(t, 2);
         image[t.DataFile().GetFieldDefinitionByPos(1)->Offset + 1] ^= 0x20;
         WriteSlot(t, 2, image);
       },
       {"Checksum for physical record # 2 (logical record ID of 2) is invalid and the data is most likely "
        "corrupted"},
       {"Checksum for physical record # 2 (logical record ID of 2) is invalid and the data is most likely "
        "corrupted, error fixed"},
       {"Ann", "ben", "Cy", "Dee"}},
      {"looped BLOB chain",
       [](TKSDBTableManager& t) {
         // Record 1's chain is blocks 1, 2, 3: block 2 points back to 1.
         EditBlock(t, 2, [](TKSDBBlock& b) { b.SetNextNumber(1); });
       },
       {"Recursive intra-block pointer in BLOB file for physical record # 1 (logical record ID of 1)",
        "BLOB size mismatch in BLOB file for physical record # 1 (logical record ID of 1)"},
       {"Recursive intra-block pointer in BLOB file for physical record # 1 (logical record ID of 1), error fixed",
        "BLOB size mismatch in BLOB file for physical record # 1 (logical record ID of 1), error fixed"},
       all},
      {"wrong record count", [](TKSDBTableManager& t) { t.DataFile().SetRecordCount(9); },
       {"Invalid total record count of 9"},
       {"Invalid total record count of 9, error fixed"},
       all},
      {"auto-increment counter behind the values",
       [](TKSDBTableManager& t) { t.DataFile().SetLastAutoIncID(2); },
       {"Invalid next available auto-increment value of 2"},
       {"Invalid next available auto-increment value of 2, error fixed"},
       all},
      {"duplicate key in a unique index",
       DuplicatePoints,
       {"Indexes do not match record data and are invalid"},
       DroppedFindings(),
       {"Ann", "Ben", "Cy"}},
  };
  int32_t count = 0;
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Build("Club" + std::to_string(++count));
    Damage(c.Damage);
    ExpectFindings(c.VerifyFindings, c.RepairFindings);
    ExpectVerifies();
    EXPECT_EQ(Names(), c.NamesAfter);
  }
}

// Slot 1 becomes a damaged copy of slot 4 (Dee), as a write cut short
// leaves one: Dee's image with a byte of its name changed and its hash not,
// with ID as given (Dee's own, 4, or a free one) and Dee's unique points.
void DamagedCopyOfDee(TKSDBTableManager& t, int32_t ID) {
  std::vector<uint8_t> image = ReadSlot(t, 4);
  image[t.DataFile().GetFieldDefinitionByPos(1)->Offset + 2] ^= 0x20;
  KSDBPutInt32(image.data() + 1, 1);
  KSDBPutInt32(image.data() + 5, ID);
  WriteSlot(t, 1, image);
}

// Of two slots that clash, by record ID or by unique key, the sound one
// stays whichever comes first; a damaged slot that clashes with none stays.
TEST_F(TableRepair, ClashingSlotsKeepTheSoundOne) {
  struct TCase {
    int32_t ID;
    std::vector<std::string> Names;
    std::string Line;
  } cases[] = {
      {4, {"Ben", "Cy", "Dee"},
       "Physical record # 1 (logical record ID of 4) is a damaged copy of another record, error fixed but "
       "physical record deleted"},
      {9, {"Ben", "Cy", "Dee"},
       "Error rebuilding index keys for physical record # 1 (logical record ID of 9), error fixed but physical "
       "record deleted"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ID);
    Build("Clash" + std::to_string(c.ID));
    Damage([&](TKSDBTableManager& t) { DamagedCopyOfDee(t, c.ID); });
    TLines repair;
    EXPECT_FALSE(Repair(repair));
    EXPECT_THAT(repair.Findings(), ::testing::Contains(c.Line));
    EXPECT_EQ(Names(), c.Names);
    TLines again;
    EXPECT_TRUE(Verify(again)) << testing::PrintToString(again.Findings());
  }
  // No clash: the damaged slot stays, with its number in the log.
  Build("Alone");
  Damage([](TKSDBTableManager& t) {
    std::vector<uint8_t> image = ReadSlot(t, 2);
    image[t.DataFile().GetFieldDefinitionByPos(1)->Offset + 2] ^= 0x20;
    WriteSlot(t, 2, image);
  });
  TLines repair;
  EXPECT_FALSE(Repair(repair));
  EXPECT_EQ(repair.Findings(), std::vector<std::string>{"Checksum for physical record # 2 (logical record ID of 2) is "
                                                        "invalid and the data is most likely corrupted, error fixed"});
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "BEn", "Cy", "Dee"}));
}

// A damaged field length or field count lays the records out otherwise than
// the file holds them: repair refuses with 8961 and leaves the files as they
// were, rather than mend the definitions into a layout that misreads every
// record.
TEST_F(TableRepair, DefinitionsThatDoNotFitTheRecordsAreRefused) {
  struct TDamage {
    int64_t Offset;
    std::vector<char> Bytes;
  } damages[] = {
      {512 + 166, {static_cast<char>(200), 0}},  // Name's length, 20 in the records
      {47, {2, 0}},                               // the field count, 4
  };
  for (size_t i = 0; i < std::size(damages); ++i) {
    SCOPED_TRACE(i);
    Build("Fields" + std::to_string(i));
    const std::string path = (std::filesystem::path(Fixture.Folder()) / (Table + ".dat")).string();
    {
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(damages[i].Offset);
      file.write(damages[i].Bytes.data(), static_cast<std::streamsize>(damages[i].Bytes.size()));
    }
    // The repair's opening flush stamps the header: its update stamp (bytes
    // 0 to 3) and the time it was last written (bytes 63 to 70) are the
    // ranges that may change.
    auto unstamped = [&] {
      std::vector<uint8_t> bytes = ReadFileBytes(path);
      std::fill(bytes.begin() + 63, bytes.begin() + 71, 0);
      std::fill(bytes.begin(), bytes.begin() + 4, 0);
      return bytes;
    };
    Fixture.MarkDamaged(Table);
    const std::vector<uint8_t> before = unstamped();
    // A verification must not read the records through the untrusted
    // definitions either (they reach past every record).
    TLines verify;
    EXPECT_EQ(ErrorOf([&] { Verify(verify); }), KSDB_HEADERCORRUPT);
    EXPECT_THAT(verify.All, ::testing::Contains("Field definitions in table header do not match the record length"));
    TLines repair;
    EXPECT_EQ(ErrorOf([&] { Repair(repair); }), KSDB_HEADERCORRUPT);
    EXPECT_THAT(repair.All, ::testing::Contains("Field definitions in table header do not match the record length, "
                                                "error cannot be fixed, table left as it was"));
    EXPECT_EQ(unstamped(), before);
  }
}

// A record count below none or above the slots is refused at open with 8961
// rather than read as an empty table; repair mends it.
TEST_F(TableRepair, DamagedRecordCountIsRefusedAtOpen) {
  for (const int32_t count : {-1, 5}) {
    SCOPED_TRACE(count);
    Build("Count" + std::to_string(count + 1));
    const std::string path = (std::filesystem::path(Fixture.Folder()) / (Table + ".dat")).string();
    {
      uint8_t bytes[4];
      KSDBPutInt32(bytes, count);
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(41);  // the header's record count
      file.write(reinterpret_cast<const char*>(bytes), 4);
    }
    auto openCount = [&] {
      tables::TSession session(Fixture.Folder());
      TKSDBCursor* c = session.Open(Table);
      const int32_t n = c->RecordCount();
      c->Destroy();
      return n;
    };
    EXPECT_EQ(ErrorOf([&] { openCount(); }), KSDB_HEADERCORRUPT);
    TLines repair;
    EXPECT_FALSE(Repair(repair));
    EXPECT_THAT(repair.Findings(),
                ::testing::Contains("Invalid total record count of " + std::to_string(count) + ", error fixed"));
    EXPECT_EQ(openCount(), 4);
  }
}

// Writes Locale into the data header of Table in Folder.
void WriteLocale(const std::string& Folder, const std::string& Table, int32_t Locale) {
  uint8_t bytes[4];
  KSDBPutInt32(bytes, Locale);
  std::fstream file((std::filesystem::path(Folder) / (Table + ".dat")).string(),
                    std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(189);  // the header's locale identifier
  file.write(reinterpret_cast<const char*>(bytes), 4);
}

// A club table with a name index, its keys built under Locale.
void CreateNamesTable(const std::string& Folder, const std::string& Table, int32_t Locale,
                      const std::vector<std::string>& Names) {
  tables::TSession session(Folder);
  tables::CreateClubTable(session.Db(), Table);
  WriteLocale(Folder, Table, Locale);
  TKSDBCursor* cursor = session.Open(Table);
  int32_t code = 0;
  for (const std::string& name : Names) {
    ++code;
    std::vector<uint8_t> r = tables::ClubRecord(*cursor, {name, code, code * 10});
    cursor->AppendRecord(r.data());
  }
  cursor->Destroy();
}

// A locale identifier the engine does not know keeps the table from opening
// (15878): verify says so, and repair sets a locale under which the index
// keys are in order (one that kept the damaged value's language identifier
// first), or says it cannot when there is none.
TEST_F(TableRepair, UnknownLocaleIsReportedAndResetToTheOrderOfTheKeys) {
  constexpr int32_t kEnglish = 0x0409;
  constexpr int32_t kEstonian = 0x0425;
  struct TCase {
    const char* Label;
    int32_t Created;
    int32_t Damaged;
    std::vector<std::string> Names;
    int32_t Expected;  // -1: any locale the keys are in order under
  };
  const std::vector<TCase> cases = {
      // No string key: nothing is ordered by the locale.
      {"club table", 0, 0x7abc1234, {}, 0},
      // The damaged value kept English's language identifier (byte order
      // would do as well for these keys).
      {"language kept", kEnglish, 0x7abc0000 | kEnglish, {"apple", "Banana", "cherry"}, kEnglish},
      // Neither byte order nor English puts Z before T.
      {"found in the list", kEstonian, 0x7abc1234, {"Sara", "Zoe", "Tom"}, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    if (c.Created != 0) {
      Table = std::string("Names") + std::to_string(c.Created);
      CreateNamesTable(Fixture.Folder(), Table, c.Created, c.Names);
    }
    WriteLocale(Fixture.Folder(), Table, c.Damaged);
    Fixture.MarkDamaged(Table);
    auto open = [&] {
      tables::TSession session(Fixture.Folder());
      TKSDBCursor* cursor = session.Open(Table);
      const int32_t locale = cursor->TableManager()->DataFile().LocaleID();
      cursor->Destroy();
      return locale;
    };
    EXPECT_EQ(ErrorOf([&] { open(); }), KSDB_CANNOTLOADLDDRV);
    const std::string line = "Invalid locale identifier " + std::to_string(c.Damaged) + " in table header";
    TLines verify;
    EXPECT_FALSE(Verify(verify));
    EXPECT_THAT(verify.Findings(), ::testing::Contains(line));
    TLines repair;
    EXPECT_FALSE(Repair(repair));
    int32_t locale = -1;
    ASSERT_EQ(ErrorOf([&] { locale = open(); }), 0) << ::testing::PrintToString(repair.All);
    if (c.Expected >= 0) {
      EXPECT_EQ(locale, c.Expected);
    }
    EXPECT_THAT(repair.Findings(),
                ::testing::Contains(line + ", error fixed (set to " + std::to_string(locale) +
                                    ", a locale under which the index keys are in order)"));
    TLines after;
    EXPECT_TRUE(Verify(after)) << ::testing::PrintToString(after.All);
    for (size_t i = 1; i < c.Names.size(); ++i) {
      EXPECT_LT(KSDBLocaleCollate(locale, KSDBLocaleUpper(locale, c.Names[i - 1]), KSDBLocaleUpper(locale, c.Names[i]),
                                  false),
                0)
          << c.Names[i - 1] << " and " << c.Names[i] << " under " << locale;
    }
  }
}

// An index whose keys are in order under no locale the engine knows: the
// identifier stays as it was, for a person to set.
TEST_F(TableRepair, UnknownLocaleStaysWhenNoLocaleOrdersTheKeys) {
  Table = "Unordered";
  CreateNamesTable(Fixture.Folder(), Table, 0x0409, {"Ann", "Ben"});
  // The name index's first key becomes one that sorts after the second
  // under every locale.
  auto patch = [&](const std::string& Extension, const std::string& From, const std::string& To) {
    const std::string path = (std::filesystem::path(Fixture.Folder()) / (Table + Extension)).string();
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    auto at = std::search(bytes.begin(), bytes.end(), From.begin(), From.end());
    ASSERT_NE(at, bytes.end()) << From;
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(at - bytes.begin());
    file.write(To.data(), static_cast<std::streamsize>(To.size()));
  };
  patch(".idx", "ANN", "CCC");
  WriteLocale(Fixture.Folder(), Table, 0x7abc1234);
  Fixture.MarkDamaged(Table);
  TLines repair;
  EXPECT_FALSE(Repair(repair));
  EXPECT_THAT(repair.Findings(), ::testing::Contains("Invalid locale identifier " + std::to_string(0x7abc1234) +
                                                     " in table header, error cannot be fixed"));
  EXPECT_EQ(ErrorOf([&] {
              tables::TSession session(Fixture.Folder());
              session.Open(Table)->Destroy();
            }),
            KSDB_CANNOTLOADLDDRV);
}

TEST_F(TableRepair, CutChainKeepsWhatItHolds) {
  Damage([](TKSDBTableManager& t) { EditBlock(t, 2, [](TKSDBBlock& b) { b.SetNextNumber(1); }); });
  TLines repair;
  Repair(repair);
  TKSDBTableManager* t = Fixture.Open("Club");
  EXPECT_EQ(NoteOf(*t, ReadSlot(*t, 1)), kNote1.substr(0, 92));
  EXPECT_EQ(NoteOf(*t, ReadSlot(*t, 3)), kNote3);
  Fixture.Close(t);
}

TEST_F(TableRepair, PartialRecordSlotIsCutAndTheRestKept) {
  std::string dataFile;
  int32_t length = 0;
  Damage([&](TKSDBTableManager& t) {
    dataFile = t.DataFileName();
    length = t.DataFile().Header().RecordLength;
  });
  // A crash in the middle of appending: the last slot is half written.
  std::filesystem::resize_file(dataFile, std::filesystem::file_size(dataFile) - length / 2);
  TLines verify;
  EXPECT_FALSE(Verify(verify));
  EXPECT_EQ(verify.Findings(),
            (std::vector<std::string>{
                "Physical records not aligned on even record size boundaries", "Physical record count not correct",
                "Indexes do not match record data and are invalid", "Invalid total record count of 4"}));
  TLines repair;
  EXPECT_FALSE(Repair(repair));
  EXPECT_EQ(repair.Findings(),
            (std::vector<std::string>{"Physical records not aligned on even record size boundaries, error fixed",
                                      "Physical record count not correct, error fixed",
                                      "Indexes do not match record data and are invalid, starting to fix indexes",
                                      "Invalid indexes fixed", "Invalid total record count of 4, error fixed"}));
  TLines again;
  EXPECT_TRUE(Verify(again));
  EXPECT_EQ(again.Findings(), std::vector<std::string>{});
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Ben", "Cy"}));
}

TEST_F(TableRepair, DeletedIndexFileComesBackWithThePrimaryIndexOnly) {
  std::string indexFile;
  Damage([&](TKSDBTableManager& t) { indexFile = t.IndexFileName(); });
  std::filesystem::remove(indexFile);
  const std::string lost =
      "Index file missing or unreadable, recreated with only the record ID primary index; the definitions of the "
      "primary, secondary and text indexes it held could not be restored";
  TLines verify;
  EXPECT_FALSE(Verify(verify));
  EXPECT_EQ(verify.Findings(), (std::vector<std::string>{lost, "Indexes do not match record data and are invalid"}));
  // Opening the table recreated the file, also for the verification; the
  // repair meets the loss only when the file is gone again.
  std::filesystem::remove(indexFile);
  TLines repair;
  EXPECT_FALSE(Repair(repair));
  EXPECT_EQ(repair.Findings(),
            (std::vector<std::string>{lost, "Indexes do not match record data and are invalid, starting to fix indexes",
                                      "Invalid indexes fixed"}));
  TLines again;
  EXPECT_TRUE(Verify(again));
  EXPECT_EQ(again.Findings(), std::vector<std::string>{});
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Ben", "Cy", "Dee"}));
  TKSDBTableManager* t = Fixture.Open("Club");
  EXPECT_EQ(t->IndexFile().IndexCount(), 0);
  EXPECT_TRUE(t->IndexFile().GetIndexDefinition(0).IsAutoPrimary());
  Fixture.Close(t);
}

// An index file shorter than its header says, cut in its definitions or in
// its pages, is damage rather than a missing file: a session cannot open the
// table (8965), and repair rebuilds the indexes from the definitions the
// file still holds, so that ByPoints and its unique rule stay.
TEST_F(TableRepair, TruncatedIndexFileIsRebuiltFromTheDefinitionsItHolds) {
  const int64_t definitions = KSDB_INDEX_HEADER_SIZE + static_cast<int64_t>(KSDB_INDEX_DEFINITION_SIZE) * 32;
  const std::string cut = "Index file shorter than its header says, recreated with the index definitions it still holds";
  struct TCut {
    const char* Where;
    int64_t Length;  // below 0: that many bytes short of the whole file
    std::vector<std::string> Findings;
  };
  const std::vector<TCut> cuts = {
      {"in the definitions", KSDB_INDEX_HEADER_SIZE + 2 * KSDB_INDEX_DEFINITION_SIZE + 100,
       {cut, "Indexes do not match record data and are invalid"}},
      {"in the unused slots", KSDB_INDEX_HEADER_SIZE + 12 * KSDB_INDEX_DEFINITION_SIZE,
       {cut, "Indexes do not match record data and are invalid"}},
      {"in the full-text slot", definitions - 10, {cut, "Indexes do not match record data and are invalid"}},
      {"in the pages", -1, {"Indexes do not match record data and are invalid"}},
  };
  int tables = 0;
  for (const TCut& c : cuts) {
    SCOPED_TRACE(c.Where);
    Build("Cut" + std::to_string(++tables));
    std::string indexFile;
    Damage([&](TKSDBTableManager& t) { indexFile = t.IndexFileName(); });
    const int64_t size = static_cast<int64_t>(std::filesystem::file_size(indexFile));
    ASSERT_GT(size, definitions);
    std::filesystem::resize_file(indexFile, c.Length < 0 ? size + c.Length : c.Length);
    const std::vector<uint8_t> damaged = ReadFileBytes(indexFile);
    Fixture.MarkDamaged(Table);
    EXPECT_EQ(ErrorOf([&] {
                tables::TSession session(Fixture.Folder());
                session.Open(Table)->Destroy();
              }),
              KSDB_INDEXCORRUPT);
    TLines verify;
    EXPECT_FALSE(Verify(verify));
    EXPECT_EQ(verify.Findings(), c.Findings);
    // Verify leaves the file as it found it, apart from the header's stamp.
    auto unstamped = [](std::vector<uint8_t> bytes) {
      if (bytes.size() >= 4) std::fill(bytes.begin(), bytes.begin() + 4, 0);
      return bytes;
    };
    EXPECT_EQ(unstamped(ReadFileBytes(indexFile)), unstamped(damaged));
    TLines repair;
    EXPECT_FALSE(Repair(repair));
    TLines again;
    EXPECT_TRUE(Verify(again));
    EXPECT_EQ(again.Findings(), std::vector<std::string>{});
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Ben", "Cy", "Dee"}));
    TKSDBTableManager* t = Fixture.Open(Table);
    ASSERT_EQ(t->IndexFile().IndexCount(), 1);
    EXPECT_TRUE(t->IndexFile().GetIndexDefinition(1).KeyUnique);
    Fixture.Close(t);
  }
}

TEST_F(TableRepair, RecoverDeletedRecordsBringsFreeSlotsBack) {
  Damage([](TKSDBTableManager& t) {
    std::vector<uint8_t> image = ReadSlot(t, 2);
    image[0] = KSDB_RECORD_FREE;
    KSDBPutInt32(image.data() + 1, 0);
    WriteSlot(t, 2, image);
    t.DataFile().SetNextFreeRecordNumber(2);
    t.DataFile().SetRecordCount(3);
  });
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Cy", "Dee"}));
  TLines repair;
  EXPECT_FALSE(Run(repair, {.RecoverDeletedRecords = true}));
  EXPECT_EQ(repair.Findings(), std::vector<std::string>{"Record count adjusted to reflect undeleted records"});
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Ben", "Cy", "Dee"}));
  TLines again;
  EXPECT_TRUE(Verify(again));
}

TEST_F(TableRepair, FreeSlotsAreChainedAgainAndAStaleBlobReferenceTakesNoLiveBlock) {
  // Slot 2 is deleted but still names block 4, which record 3's chain uses.
  Damage([](TKSDBTableManager& t) {
    std::vector<uint8_t> image = ReadSlot(t, 2);
    image[0] = KSDB_RECORD_FREE;
    const TKSDBFieldDefinition* notes = t.DataFile().GetFieldDefinitionByPos(3);
    image[notes->Offset] = 1;
    KSDBPutInt32(image.data() + notes->Offset + 1, 4);
    KSDBPutInt32(image.data() + notes->Offset + 5, KSDBGetInt32(ReadSlot(t, 3).data() + notes->Offset + 5));
    WriteSlot(t, 2, image);
    t.DataFile().SetNextFreeRecordNumber(0);
    t.DataFile().SetRecordCount(3);
  });
  TLines repair;
  Repair(repair);
  // The deleted record's keys were left in the indexes as well.
  EXPECT_EQ(repair.Findings(),
            (std::vector<std::string>{
                "Invalid BLOB offset in BLOB file for physical record # 2 (logical record ID of 2), error fixed",
                "Indexes do not match record data and are invalid, starting to fix indexes", "Invalid indexes fixed"}));
  TKSDBTableManager* t = Fixture.Open("Club");
  EXPECT_EQ(NoteOf(*t, ReadSlot(*t, 3)), kNote3);
  EXPECT_EQ(t->DataFile().Header().NextFreeRecord, 2);
  Fixture.Close(t);
  TLines again;
  EXPECT_TRUE(Verify(again));
}

// Full-text parameters of their own: "verse" is a stop word, and the list
// is long enough to take two pages of the parameter chain.
TKSDBTextIndexParams OwnTextParams() {
  TKSDBTextIndexParams params;
  params.StopWords.Add("verse");
  for (int32_t i = 0; i < 400; ++i) params.StopWords.Add("filler" + std::to_string(1000 + i));
  params.SpaceChars = KSDBDefaultTextSpaceChars();
  params.SpaceChars.Include('!');
  params.IncludeChars = KSDBDefaultTextIncludeChars();
  return params;
}

void WriteTextParams(TKSDBTableManager& t, const TKSDBTextIndexParams& params) {
  KSDBWriteTextIndexParams(t.IndexFile(), nullptr, params.StopWords, params.SpaceChars, params.IncludeChars);
  t.FlushBuffers(true, true, true, true, false);
}

void EditTextPage(TKSDBTableManager& t, const std::function<void(TKSDBPage&)>& edit) {
  TKSDBIndexFile& index = t.IndexFile();
  TKSDBBuffer* buffer = nullptr;
  ASSERT_TRUE(index.GetBuffer(nullptr, KSDB_TEXT_INDEX_POS, index.GetDataRootPageNumber(KSDB_TEXT_INDEX_POS), false,
                              KSDB_DIRECTION_NONE, buffer));
  edit(*static_cast<TKSDBPage*>(buffer));
  buffer->SetIsDirty(true);
  index.PutBuffer(buffer);
  t.FlushBuffers(true, true, true, true, false);
}

std::vector<std::string> StopWordsOf(const TKSDBTextIndexParams& params) {
  std::vector<std::string> words;
  for (int32_t i = 0; i < params.StopWords.Count(); ++i) words.push_back(params.StopWords.Get(i));
  return words;
}

TEST_F(TableRepair, OwnTextParametersSurviveTheRebuildAndDamagedOnesGiveWayToTheDefaults) {
  const TKSDBTextIndexParams own = OwnTextParams();
  Build("Words", true, [&](TKSDBTableManager& t) { WriteTextParams(t, own); });
  {
    TKSDBTableManager* t = Fixture.Open(Table);
    EXPECT_GT(t->IndexFile().GetDataRootPageNumber(KSDB_TEXT_INDEX_POS), 0);
    // Cy's note holds the stop word.
    EXPECT_EQ(TextSearch(*t, 3, "verse"), std::vector<int32_t>{});
    EXPECT_EQ(TextSearch(*t, 3, "even*"), std::vector<int32_t>{3});
    Fixture.Close(t);
  }
  TLines rebuild;
  EXPECT_TRUE(Run(rebuild, {.ForceIndexRebuild = true}));
  EXPECT_EQ(rebuild.Findings(), std::vector<std::string>{});
  {
    TKSDBTableManager* t = Fixture.Open(Table);
    const TKSDBTextIndexParams kept = TextParams(*t);
    EXPECT_EQ(StopWordsOf(kept), StopWordsOf(own));
    EXPECT_EQ(kept.SpaceChars, own.SpaceChars);
    EXPECT_EQ(TextSearch(*t, 1, "Cy"), std::vector<int32_t>{3});
    Fixture.Close(t);
  }

  TKSDBTextIndexParams defaults;
  defaults.SetDefaults(0);
  struct ChainDamage {
    const char* Name;
    std::function<void(TKSDBPage&)> Edit;
  };
  const std::vector<ChainDamage> cases = {
      {"chain cut after its first page", [](TKSDBPage& p) { p.SetRightNumber(0); }},
      {"first page leading back to itself", [](TKSDBPage& p) { p.SetRightNumber(p.Number()); }},
      {"first page of another kind", [](TKSDBPage& p) { p.SetPageType(ptLeaf); }},
  };
  int32_t count = 0;
  for (const ChainDamage& c : cases) {
    SCOPED_TRACE(c.Name);
    Build("Damaged" + std::to_string(++count), true, [&](TKSDBTableManager& t) { WriteTextParams(t, own); });
    Damage([&](TKSDBTableManager& t) { EditTextPage(t, c.Edit); });
    TLines verify;
    EXPECT_FALSE(Verify(verify));
    EXPECT_EQ(verify.Findings(), (std::vector<std::string>{"Invalid or corrupt text indexing parameters in index",
                                                           "Indexes do not match record data and are invalid"}));
    TLines repair;
    EXPECT_FALSE(Repair(repair));
    EXPECT_EQ(repair.Findings(),
              (std::vector<std::string>{"Invalid or corrupt text indexing parameters in index, error fixed",
                                        "Indexes do not match record data and are invalid, starting to fix indexes",
                                        "Invalid indexes fixed"}));
    TLines again;
    EXPECT_TRUE(Verify(again));
    EXPECT_EQ(again.Findings(), std::vector<std::string>{});
    TKSDBTableManager* t = Fixture.Open(Table);
    EXPECT_GT(t->IndexFile().GetDataRootPageNumber(KSDB_TEXT_INDEX_POS), 0);
    const TKSDBTextIndexParams fixed = TextParams(*t);
    EXPECT_EQ(StopWordsOf(fixed), StopWordsOf(defaults));
    EXPECT_EQ(fixed.SpaceChars, defaults.SpaceChars);
    EXPECT_EQ(fixed.IncludeChars, defaults.IncludeChars);
    // "verse" is no stop word now: the rebuilt index holds it.
    EXPECT_EQ(TextSearch(*t, 3, "verse"), std::vector<int32_t>{3});
    Fixture.Close(t);
  }
  // A rebuild asked for logs no index finding of its own; the damaged
  // parameters still make the table one that was not sound.
  Build("DamagedForced", true, [&](TKSDBTableManager& t) { WriteTextParams(t, own); });
  Damage([&](TKSDBTableManager& t) { EditTextPage(t, cases[0].Edit); });
  TLines forced;
  EXPECT_FALSE(Run(forced, {.ForceIndexRebuild = true}));
  EXPECT_EQ(forced.Findings(),
            std::vector<std::string>{"Invalid or corrupt text indexing parameters in index, error fixed"});
  TLines again;
  EXPECT_TRUE(Verify(again));
}

// The key of Word in field FieldNum of the record in slot N.
void TextKey(TKSDBTableManager& t, uint8_t* key, uint16_t fieldNum, const std::string& word, int32_t n) {
  KSDBBuildTextKey(key, fieldNum, word, KSDBGetInt32(ReadSlot(t, n).data() + 5), t.DataFile().LocaleID());
}

void EditTextTree(TKSDBTableManager& t, const std::function<void(TKSDBBTree&)>& edit) {
  TKSDBTextIndexTree tree(&t.IndexFile(), &t.DataFile(), nullptr, nullptr);
  edit(tree.Tree());
  t.FlushBuffers(true, true, true, true, false);
}

TEST_F(TableRepair, FullTextKeysThatDoNotMatchTheRecordsAreRebuilt) {
  const std::vector<std::string> rebuilt = {"Indexes do not match record data and are invalid, starting to fix indexes",
                                            "Invalid indexes fixed"};
  struct KeyCase {
    const char* Name;
    std::function<void(TKSDBTableManager&)> Damage;
    std::vector<std::string> RepairFindings;
    uint16_t FieldNum;
    std::string Search;
    std::vector<int32_t> FoundAfter;
  };
  const std::vector<KeyCase> cases = {
      {"a word's key missing",
       [](TKSDBTableManager& t) {
         EditTextTree(t, [&](TKSDBBTree& tree) {
           uint8_t key[KSDB_MAX_KEY_SIZE];
           TextKey(t, key, 3, "verse", 3);
           tree.DeleteIndexKey(key);
         });
       },
       rebuilt, 3, "verse", {3}},
      {"a key of a word the record does not hold",
       [](TKSDBTableManager& t) {
         EditTextTree(t, [&](TKSDBBTree& tree) {
           uint8_t key[KSDB_MAX_KEY_SIZE];
           TextKey(t, key, 1, "ghost", 2);
           tree.InsertIndexKey(key, 2);
         });
       },
       rebuilt, 1, "ghost", {}},
      {"the words of a deleted record left behind",
       [](TKSDBTableManager& t) {
         std::vector<uint8_t> image = ReadSlot(t, 4);
         // Its keys in the other indexes go, as a delete takes them.
         TKSDBIndexNavigator navigator(&t.DataFile(), &t.IndexFile(), nullptr);
         navigator.DeleteRecordKeys(image.data());
         image[0] = KSDB_RECORD_FREE;
         KSDBPutInt32(image.data() + 1, 0);
         WriteSlot(t, 4, image);
         t.DataFile().SetNextFreeRecordNumber(4);
         t.DataFile().SetRecordCount(3);
       },
       rebuilt, 1, "Dee", {}},
      {"a record dropped for its duplicate key takes its words along",
       DuplicatePoints,
       DroppedFindings(),
       1, "Dee", {}},
  };
  int32_t count = 0;
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Build("Keys" + std::to_string(++count), true);
    Damage(c.Damage);
    TLines verify;
    EXPECT_FALSE(Verify(verify));
    EXPECT_EQ(verify.Findings(), std::vector<std::string>{"Indexes do not match record data and are invalid"});
    TLines repair;
    EXPECT_FALSE(Repair(repair));
    EXPECT_EQ(repair.Findings(), c.RepairFindings);
    TLines again;
    EXPECT_TRUE(Verify(again));
    EXPECT_EQ(again.Findings(), std::vector<std::string>{});
    TKSDBTableManager* t = Fixture.Open(Table);
    EXPECT_EQ(TextSearch(*t, c.FieldNum, c.Search), c.FoundAfter);
    EXPECT_EQ(TextSearch(*t, 1, "Cy"), std::vector<int32_t>{3});
    Fixture.Close(t);
  }
}

// One record slot of a table written slot by slot.  Kinds: 'L' a record with
// its keys in every index; 'U' a record no index holds; 'D' a record with
// its keys whose hash does not match; 'H' one without keys whose hash does
// not match; 'F' a free slot, the end of its chain; 'Z' a slot of zero bytes;
// 'M' a record no index holds whose memo
// is the one of the record in slot MemoSlot.
struct TSlotSpec {
  char Kind;
  const char* Name = "";
  int32_t Points = 0;
  int32_t ID = 0;
};

std::vector<uint8_t> SlotImage(TKSDBTableManager& t, int32_t n, const TSlotSpec& spec, int32_t MemoSlot = 0) {
  TKSDBDataFile& data = t.DataFile();
  std::vector<uint8_t> image(data.Header().RecordLength, 0);
  if (spec.Kind == 'Z') return image;
  const TKSDBFieldDefinition* name = data.GetFieldDefinitionByPos(1);
  const TKSDBFieldDefinition* points = data.GetFieldDefinitionByPos(2);
  image[name->Offset] = 1;
  std::memcpy(image.data() + name->Offset + 1, spec.Name, std::strlen(spec.Name));
  image[points->Offset] = 1;
  KSDBPutInt32(image.data() + points->Offset + 1, spec.Points);
  image[0] = spec.Kind == 'F' ? KSDB_RECORD_FREE : KSDB_RECORD_USED;
  KSDBPutInt32(image.data() + 1, spec.Kind == 'F' ? 0 : n);
  KSDBPutInt32(image.data() + 5, spec.ID);
  if (spec.Kind == 'M') {
    const TKSDBFieldDefinition* notes = data.GetFieldDefinitionByPos(3);
    const std::vector<uint8_t> first = ReadSlot(t, MemoSlot);
    std::memcpy(image.data() + notes->Offset, first.data() + notes->Offset, 9);
  }
  const TKSDBDigestBytes hash = KSDBCalcRecordHash(data, image.data());
  std::memcpy(image.data() + 9, hash.data(), 16);
  if (spec.Kind == 'D' || spec.Kind == 'H') image[9] ^= 0xFF;
  return image;
}

// Each row a table of small slots and data header values as a commit cut
// short, or a disk, may leave them; the exact findings of verify and repair,
// then the records' IDs in slot order and the record count after the repair,
// the freed slots chained, and a verification that finds nothing.
TEST_F(TableRepair, SlotsNoCompletedCommitLeftAreDroppedAndTheRestKept) {
  const std::string killed = ") was written by a commit that did not complete";
  const std::string deleted = ", error fixed but physical record deleted";
  auto both = [&](const std::string& finding) { return std::vector<std::string>{finding, finding + deleted}; };
  const TSlotSpec ann{'L', "Ann", 10, 1}, ben{'L', "Ben", 20, 2}, cy{'L', "Cy", 30, 3};
  struct TRow {
    const char* Name;
    std::vector<TSlotSpec> Slots;
    int32_t Counted;  // slots the header counts; the rest lie past it
    int32_t NextFree, LastRecordID, RecordCount;
    std::vector<std::string> Verify, Repair;
    std::vector<int32_t> IDs;
    bool CutIndex = false;
    // Ann's record has the memo kNote1, appended as a post does.
    bool AnnWithNote = false;
  };
  const std::vector<std::string> onChain = both("Physical record # 4 (logical record ID of 4" + killed);
  const std::vector<std::string> pastID = both("Physical record # 4 (logical record ID of 7" + killed);
  const std::vector<std::string> sharedID = both("Physical record # 1 (logical record ID of 2" + killed);
  const std::vector<std::string> chainHash =
      both("Checksum for physical record # 4 (logical record ID of 4) is invalid and the slot is on the free list");
  const std::vector<std::string> zero = both("Physical record # 4 holds no record (all its bytes are zero)");
  const std::string corrupted =
      "Checksum for physical record # 4 (logical record ID of 4) is invalid and the data is most likely corrupted";
  const std::string cut = "Index file shorter than its header says, recreated with the index definitions it still holds";
  const std::vector<TRow> rows = {
      {"a killed append on the stored free chain", {ann, ben, cy, {'U', "Eve", 50, 4}}, 4, 4, 4, 3,
       {onChain[0]}, {onChain[1]}, {1, 2, 3}},
      {"a killed append past the stored count", {ann, ben, cy, {'U', "Eve", 50, 4}}, 3, 0, 4, 3,
       {"Physical record count not correct", onChain[0]},
       {"Physical record count not correct, error fixed", onChain[1]}, {1, 2, 3}},
      // The freed slot keeps its ID: the next ID is raised past it.
      {"a killed append with an ID past the last one", {ann, ben, cy, {'U', "Eve", 50, 7}}, 4, 0, 4, 3,
       {pastID[0], "Invalid next available record ID of 4"},
       {pastID[1], "Invalid next available record ID of 4, error fixed"}, {1, 2, 3}},
      {"a killed append with the ID of an indexed record after it", {{'U', "Eve", 50, 2}, ben, cy}, 3, 0, 3, 2,
       {sharedID[0]}, {sharedID[1]}, {2, 3}},
      {"a damaged slot on the stored free chain", {ann, ben, cy, {'H', "Eve", 50, 4}}, 4, 4, 4, 3,
       {chainHash[0]}, {chainHash[1]}, {1, 2, 3}},
      {"a slot of zero bytes", {ann, ben, cy, {'Z'}}, 4, 0, 3, 3, {zero[0]}, {zero[1]}, {1, 2, 3}},
      {"a damaged slot elsewhere", {ann, ben, cy, {'D', "Eve", 50, 4}}, 4, 0, 4, 4,
       {corrupted}, {corrupted + ", error fixed"}, {1, 2, 3, 4}},
      {"a killed append in a table whose index file is cut short", {ann, ben, cy, {'U', "Eve", 50, 4}}, 4, 4, 4, 3,
       {cut, "Indexes do not match record data and are invalid", "Invalid total record count of 3"},
       {cut, "Indexes do not match record data and are invalid, starting to fix indexes", "Invalid indexes fixed",
        "Invalid total record count of 3, error fixed"},
       {1, 2, 3, 4}, true},
      // A stale ID yields to the record's.
      {"a free slot with the ID of a record after it", {{'F', "", 0, 2}, ben, cy}, 3, 1, 3, 2,
       {"Record ID 2 for physical record # 1 is invalid"},
       {"Record ID 2 for physical record # 1 is invalid, error fixed"}, {2, 3}},
      {"a record no index holds that the headers count", {ann, ben, cy, {'U', "Eve", 50, 4}}, 4, 0, 4, 4,
       {"Indexes do not match record data and are invalid"},
       {"Indexes do not match record data and are invalid, starting to fix indexes", "Invalid indexes fixed"},
       {1, 2, 3, 4}},
      // The live record after it keeps its memo.
      {"a killed append naming a live record's memo", {{'M', "Eve", 50, 4}, ann, ben, cy}, 4, 1, 4, 3,
       {"Physical record # 1 (logical record ID of 4" + killed,
        "Invalid BLOB offset in BLOB file for physical record # 1 (logical record ID of 4)"},
       {"Physical record # 1 (logical record ID of 4" + killed + deleted,
        "Invalid BLOB offset in BLOB file for physical record # 1 (logical record ID of 4), error fixed"},
       {1, 2, 3}, false, true},
  };
  int32_t tables = 0;
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    Table = "Slots" + std::to_string(++tables);
    CreateClubTable(Fixture.Db(), Table);
    std::string dataFile, indexFile;
    std::vector<std::vector<uint8_t>> past;
    int32_t annSlot = 0;
    {
      TKSDBTableManager* t = Fixture.Open(Table);
      TKSDBIndexNavigator navigator(&t->DataFile(), &t->IndexFile(), nullptr);
      navigator.Rebuild();
      for (int32_t n = 1; n <= static_cast<int32_t>(row.Slots.size()); ++n) {
        const TSlotSpec& spec = row.Slots[n - 1];
        if (row.AnnWithNote && spec.Name == std::string("Ann")) {
          annSlot = AppendClubRecord(*t, spec.Name, spec.Points, kNote1);
          continue;
        }
        // Written once the slot it takes the memo of is.
        if (spec.Kind == 'M') {
          WriteSlot(*t, n, SlotImage(*t, n, {'Z'}));
          continue;
        }
        const std::vector<uint8_t> image = SlotImage(*t, n, spec);
        if (n > row.Counted) {
          past.push_back(image);
          continue;
        }
        WriteSlot(*t, n, image);
        if (spec.Kind == 'L' || spec.Kind == 'D') navigator.InsertRecordKeys(image.data(), n);
      }
      for (int32_t n = 1; n <= static_cast<int32_t>(row.Slots.size()); ++n) {
        if (row.Slots[n - 1].Kind == 'M') WriteSlot(*t, n, SlotImage(*t, n, row.Slots[n - 1], annSlot));
      }
      TKSDBDataFile& data = t->DataFile();
      data.SetNextFreeRecordNumber(row.NextFree);
      data.SetLastRecordID(row.LastRecordID);
      data.SetRecordCount(row.RecordCount);
      dataFile = t->DataFileName();
      indexFile = t->IndexFileName();
      Fixture.Close(t);
    }
    {
      // The slots past the header's count, after the counted ones.
      std::fstream out(dataFile, std::ios::binary | std::ios::in | std::ios::out | std::ios::ate);
      for (const std::vector<uint8_t>& image : past) {
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
      }
    }
    if (row.CutIndex) {
      std::filesystem::resize_file(indexFile, KSDB_INDEX_HEADER_SIZE + 12 * KSDB_INDEX_DEFINITION_SIZE);
    }
    ExpectFindings(row.Verify, row.Repair);
    TKSDBTableManager* t = Fixture.Open(Table);
    std::vector<int32_t> ids;
    std::vector<int32_t> freeSlots;
    for (int32_t n = 1; n <= t->DataFile().IOBlocksUsed(); ++n) {
      const std::vector<uint8_t> image = ReadSlot(*t, n);
      if (image[0] == KSDB_RECORD_USED) {
        ids.push_back(KSDBGetInt32(image.data() + 5));
      } else {
        freeSlots.push_back(n);
      }
    }
    EXPECT_EQ(ids, row.IDs);
    EXPECT_EQ(t->DataFile().RecordCount(), static_cast<int32_t>(row.IDs.size()));
    std::vector<int32_t> chain;
    for (int32_t n = t->DataFile().Header().NextFreeRecord; n != 0 && chain.size() <= freeSlots.size();
         n = KSDBGetInt32(ReadSlot(*t, n).data() + 1)) {
      chain.push_back(n);
    }
    std::sort(chain.begin(), chain.end());
    EXPECT_EQ(chain, freeSlots);
    if (row.AnnWithNote) {
      EXPECT_EQ(NoteOf(*t, ReadSlot(*t, annSlot)), kNote1);
    }
    Fixture.Close(t);
    ExpectVerifies();
  }
}

TEST_F(TableRepair, MissingTableRaisesAndOpenTableIsRefused) {
  EXPECT_EQ(ErrorOf([&] { KSDBRepairTable(Fixture.Db(), "NoSuchTable", {}, nullptr); }), KSDB_OSENOENT);
  TKSDBTableManager* t = Fixture.Db().OpenTable("Club", "Club", false, false, false, false, false, true);
  EXPECT_NE(ErrorOf([&] { KSDBRepairTable(Fixture.Db(), "Club", {}, nullptr); }), 0);
  Fixture.Db().CloseTable(t, true, false, false, false);
}


class TRepairText : public TKSDBRepairLog {
 public:
  void LogMessage(const std::string& Message) override { Text += Message + "\n"; }
  std::string Text;
};

// One damaged byte in the header of the index file's first page (its sibling
// links, its key count): verify reports it, and after the repair the table
// reads in physical order and takes new records again.
TEST(IndexPageHeader, ADamagedByteIsFoundAndTheRepairedIndexesWork) {
  using namespace kstest::tables;
  constexpr int64_t kFirstPage = KSDB_INDEX_HEADER_SIZE + int64_t{KSDB_INDEX_SLOTS} * KSDB_INDEX_DEFINITION_SIZE;
  for (int64_t at : {kFirstPage + 3, kFirstPage + 7, kFirstPage + 1}) {
    SCOPED_TRACE("byte " + std::to_string(at));
    TempDir dir;
    {
      TSession s(dir.path());
      CreateFilledClubTable(s, "Club", 40, [](int32_t code) { return code * 3; });
    }
    {
      std::fstream f(dir.File("Club.idx"), std::ios::in | std::ios::out | std::ios::binary);
      f.seekg(at);
      char byte = 0;
      f.read(&byte, 1);
      byte = static_cast<char>(byte ^ 0x5A);
      f.seekp(at);
      f.write(&byte, 1);
    }
    TSession s(dir.path());
    TRepairText verify;
    EXPECT_FALSE(KSDBRepairTable(s.Db(), "Club", {.VerifyOnly = true}, &verify)) << verify.Text;
    TRepairText repair;
    KSDBRepairTable(s.Db(), "Club", {}, &repair);
    TRepairText again;
    EXPECT_TRUE(KSDBRepairTable(s.Db(), "Club", {.VerifyOnly = true}, &again)) << repair.Text << again.Text;
    TKSDBCursor* c = s.Open("Club");
    int32_t count = 0;
    const uint16_t read = EngineErrorOf([&] { ForEachRecord(*c, "", [&](uint8_t*) { ++count; }); });
    EXPECT_EQ(read, 0);
    EXPECT_EQ(count, 40);
    for (int32_t code = 41; code <= 45; ++code) {
      std::vector<uint8_t> r = ClubRecord(*c, {"Clubber" + std::to_string(code), code, code * 3});
      EXPECT_EQ(EngineErrorOf([&] { c->AppendRecord(r.data()); }), 0);
    }
    for (const char* index : {"", "ByCode", "ByPoints", "ByName"}) {
      int32_t seen = 0;
      EXPECT_EQ(EngineErrorOf([&] { ForEachRecord(*c, index, [&](uint8_t*) { ++seen; }); }), 0) << index;
      EXPECT_EQ(seen, 45) << index;
    }
    c->Destroy();
  }
}

}  // namespace
}  // namespace kstest
