// Upgrading tables of the older formats: synthetic tables of every older
// version, written byte for byte in their layouts, come out in the current
// format with their values, BLOBs and indexes, and then verify clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/storage/ksdbcr/blowfish.h"
#include "engine/storage/ksdben/table_maintenance.h"
#include "engine/storage/ksdben/table_repair.h"
#include "engine/storage/ksdben/table_upgrade.h"
#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/text_numbers.h"
#include "platform/runtime/currency.h"
#include "tests/engine/storage/ksdben_maint/maint_fixture.h"

namespace kstest {
namespace {

using namespace ksdb;

constexpr int32_t kOldBlockSize = 64;  // 46 data bytes per block
// 69 characters, so in 46-byte blocks the note takes two: 46 and then 23. It holds both "and" and
// "ten", which the stop-word searches rely on.
const std::string kLongNote = std::string(60, 'n') + " and ten.";

struct OldField {
  std::string Name;
  uint8_t Type;
  uint8_t SubType;
  uint8_t Length;
  uint8_t Decimals;
  std::string Default;
  // Offset and Width are not given in the field list; the constructor of OlderTable works them out
  // from the version. Width counts the leading flag byte where the field has one.
  int32_t Offset = 0;
  int32_t Width = 0;
};

// The full-text parameters a version 5 table keeps: "ten" and 500 fillers
// (two pages of the chain), the default characters and '!' as a space.
std::vector<std::string> OldStopWords() {
  std::vector<std::string> words = {"ten"};
  // Each filler is ten characters, so it takes 14 bytes with its length. With "ten", the count and
  // the two character sets the chain comes to 7083 bytes, more than the 4083 data bytes of one
  // page and less than those of two.
  for (int32_t i = 0; i < 500; ++i) words.push_back("filler" + std::to_string(1000 + i));
  return words;
}

TKSDBTextCharSet OldSpaceChars() {
  TKSDBTextCharSet set = KSDBDefaultTextSpaceChars();
  set.Include('!');
  return set;
}

// The parameter chain as whole 4096-byte data pages (next page's number at
// byte 7, data from byte 13); no length or run straddles two pages.
std::vector<std::vector<uint8_t>> OldParamPages() {
  constexpr size_t kPage = 4096, kData = 13;
  std::vector<std::vector<uint8_t>> pages;
  // Starting at the page end makes the first room() call open a page, so pages.back() is valid in
  // both put helpers.
  size_t pos = kPage;
  auto room = [&](size_t n) {
    // A value that does not fit moves whole to a new page and the rest of the old one stays zero.
    // The first page has 290 fillers up to byte 4084; the length of the next goes to 4084..4087,
    // but its ten characters would end at 4098, so they open the second page.
    if (pos + n <= kPage) return;
    pages.emplace_back(kPage, 0);
    pages.back()[0] = ptData;
    pos = kData;
  };
  auto putInt = [&](int32_t v) {
    room(4);
    KSDBPutInt32(pages.back().data() + pos, v);
    pos += 4;
  };
  auto putRun = [&](const void* bytes, size_t n) {
    room(n);
    std::memcpy(pages.back().data() + pos, bytes, n);
    pos += n;
  };
  const std::vector<std::string> words = OldStopWords();
  putInt(static_cast<int32_t>(words.size()));
  for (const std::string& w : words) {
    putInt(static_cast<int32_t>(w.size()));
    putRun(w.data(), w.size());
  }
  for (const TKSDBTextCharSet& set : {OldSpaceChars(), KSDBDefaultTextIncludeChars()}) {
    uint8_t bytes[32];
    // The set is stored low byte first within each word: byte 5, for instance, is Bits[1] shifted
    // right by 8.
    for (int32_t i = 0; i < 32; ++i) bytes[i] = static_cast<uint8_t>(set.Bits[i / 4] >> (8 * (i % 4)));
    putInt(32);
    putRun(bytes, 32);
  }
  return pages;
}

// One older table: Name, Points (unique index ByPoints), Price (BCD), Notes
// (memo), Serial (auto-increment), Joined (date, default "DATE") and a
// field named RecordHash.  Three records; the second has no note.  Version 5
// keeps Notes and Name in its full-text index, with a parameter chain of
// its own on pages 3 and 1 (page 2 is a B-tree page).
class OlderTable {
 public:
  // Lays the fields out one after another for the given version. Write uses these offsets both for
  // the field definitions and for the record images, so the two agree.
  OlderTable(uint8_t Version, bool Encrypted) : V(Version), Encrypted(Encrypted) {
    Fields = {{"Name", KSDB_TYPE_STRING, 0, 10, 0, ""},
              {"Points", KSDB_TYPE_INTEGER, 0, 0, 0, ""},
              {"Price", KSDB_TYPE_BCD, 0, 0, 4, ""},
              {"Notes", KSDB_TYPE_BLOB, KSDB_SUBTYPE_MEMO, 0, 0, ""},
              {"Serial", KSDB_TYPE_INTEGER, KSDB_SUBTYPE_AUTOINC, 0, 0, ""},
              {"Joined", KSDB_TYPE_DATE, 0, 0, 0, "date"},
              {"RecordHash", KSDB_TYPE_STRING, 0, 5, 0, ""}};
    // Fields begin after the nine-byte record head, in which Write puts the record's number at
    // bytes 1 and 5.
    int32_t offset = 9;
    for (OldField& f : Fields) {
      f.Offset = offset;
      if (f.Type == KSDB_TYPE_INTEGER && f.SubType == KSDB_SUBTYPE_AUTOINC) {
        // In the older formats an auto-increment value has no flag byte: its four bytes start at
        // Offset itself. After the upgrade the test finds a flag there and the value one byte
        // later.
        f.Width = 4;
      } else if (f.Type == KSDB_TYPE_BLOB) {
        // A flag byte and a four-byte block position; from version 4 on a four-byte signature
        // follows.
        f.Width = V <= 3 ? 5 : 9;
      } else if (f.Type == KSDB_TYPE_BCD && V <= 4) {
        // Up to version 4 a BCD value is a flag byte and a scaled 64-bit integer; version 5
        // already holds the 34-byte TBcd.
        f.Width = 9;
      } else {
        f.Width = KSDBGetStoredDataSize(f.Type, f.SubType, f.Length) + 1;
      }
      offset += f.Width;
    }
    RecordLength = offset;
  }

  // Writes the .dat, .blb and .idx files of one table. The record loop fills the block list
  // through addBlob, so the BLOB file, whose header needs the final number of blocks, can be built
  // after that loop and not before. The work happens in local buffers, so one object can write
  // several tables.
  void Write(const std::string& Folder, const std::string& Table) {
    // BLOB blocks: record 1's note in blocks 1 and 2, record 3's in block 3.
    std::vector<std::vector<uint8_t>> blocks;
    // Turns a block number counted from 1 into the form the version stores: a byte offset in the
    // file up to version 4 (block 3 is 512 + 2 * 64 = 640), the plain number in version 5.
    auto position = [&](int32_t block) { return V <= 4 ? 512 + (block - 1) * kOldBlockSize : block; };
    // Cuts the text into a chain of linked blocks, appends them to the list and returns the number
    // of the first, which the record then refers to. The signature must be the one the record
    // stores, where the version has room for it.
    auto addBlob = [&](const std::string& text, int32_t signature) {
      const int32_t first = static_cast<int32_t>(blocks.size()) + 1;
      const int32_t per = kOldBlockSize - 18;
      for (int32_t done = 0; done < static_cast<int32_t>(text.size()); done += per) {
        const int32_t number = static_cast<int32_t>(blocks.size()) + 1;
        const int32_t length = std::min<int32_t>(per, static_cast<int32_t>(text.size()) - done);
        std::vector<uint8_t> b(kOldBlockSize, 0);
        TKSDBBlockHeader h;
        h.PrevNumber = number == first ? 0 : position(number - 1);
        // The next block is not in the list yet, but blocks of one text are appended without a
        // gap, so its number is already known. Zero ends the chain in both directions.
        h.NextNumber = done + per < static_cast<int32_t>(text.size()) ? position(number + 1) : 0;
        h.Length = static_cast<uint16_t>(length);
        h.Signature = signature;
        // The first block alone carries the length of the whole text; later ones have zero here
        // and just their own Length.
        h.TotalLength = number == first ? static_cast<int32_t>(text.size()) : 0;
        h.Encode(b.data());
        std::memcpy(b.data() + 18, text.data() + done, static_cast<size_t>(length));
        if (Encrypted) {
          // Header and data are scrambled as two separate runs, so a header can be decoded without
          // the data behind it.
          Scramble(b.data(), 18);
          Scramble(b.data() + 18, b.size() - 18);
        }
        blocks.push_back(b);
      }
      return first;
    };

    std::vector<uint8_t> data(127, 0);
    TKSDBOlderDataHeader h;
    h.VersionNum = V;
    h.BlobBlockSize = kOldBlockSize;
    h.NextFreeRecord = 0;
    // Slots 1 to 3 are in use, so the file ends before slot 4.
    h.NextEndingRecord = 4;
    h.LastRecordID = 3;
    h.RecordLength = static_cast<uint16_t>(RecordLength);
    h.FieldCount = static_cast<uint16_t>(Fields.size());
    h.BlobFieldCount = 1;
    h.Description = "Clubbers of old";
    h.Encrypted = Encrypted;
    h.Password = Encrypted ? "Shepherd" : "";
    h.UserMajorVersion = 2;
    h.LastBlobSignature = 3;
    h.Encode(data.data());

    std::vector<uint8_t> defs;
    for (size_t i = 0; i < Fields.size(); ++i) {
      const OldField& f = Fields[i];
      // A field definition takes 265 bytes up to version 2 and 768 after it. The name and the four
      // bytes from 84 on keep their places, while the offset and the default text stand two bytes
      // further on in the longer form.
      std::vector<uint8_t> d(V <= 2 ? 265 : 768, 0);
      KSDBPutUInt16(d.data(), static_cast<uint16_t>(i + 1));
      KSDBPutShortString(d.data() + 2, f.Name, 30);
      d[84] = f.Type;
      d[85] = f.SubType;
      d[86] = f.Length;
      d[87] = f.Decimals;
      if (V <= 2) {
        KSDBPutUInt16(d.data() + 88, static_cast<uint16_t>(f.Offset));
        KSDBPutShortString(d.data() + 194, f.Default, 50);
      } else {
        d[88] = static_cast<uint8_t>(f.Width - 1);
        KSDBPutUInt16(d.data() + 90, static_cast<uint16_t>(f.Offset));
        KSDBPutShortString(d.data() + 196, f.Default, 50);
      }
      defs.insert(defs.end(), d.begin(), d.end());
    }
    // The definitions are scrambled as one run after they are joined, not one by one. Up to
    // version 3 the length is cut to 16 bits, which changes nothing at this size: seven
    // definitions of 768 bytes are 5376.
    if (Encrypted) Scramble(defs.data(), V <= 3 ? defs.size() % 65536 : defs.size());
    data.insert(data.end(), defs.begin(), defs.end());

    const char* names[] = {"Ann", "Ben", "Cy"};
    for (int32_t n = 1; n <= 3; ++n) {
      // Zero flags mean no value, so Joined and RecordHash stay empty in each record, and Notes
      // does in the second.
      std::vector<uint8_t> r(static_cast<size_t>(RecordLength), 0);
      KSDBPutInt32(r.data() + 1, n);
      KSDBPutInt32(r.data() + 5, n);
      uint8_t* p = r.data() + Fields[0].Offset;
      p[0] = 1;
      std::memcpy(p + 1, names[n - 1], std::strlen(names[n - 1]));
      p = r.data() + Fields[1].Offset;
      p[0] = 1;
      KSDBPutInt32(p + 1, n * 10);
      p = r.data() + Fields[2].Offset;
      p[0] = 1;
      if (V <= 4) {
        const int64_t old = 123454 + 100 * n;  // 1.2345 + n * 0.0010, four decimal places
        std::memcpy(p + 1, &old, 8);
      } else {
        ks::TBcd bcd{};
        KSDBCurrToBCD(4, KSDBOldDecimalToCurr(123454 + 100 * n), bcd);
        std::memcpy(p + 1, &bcd, 34);
      }
      if (n != 2) {
        // Versions 0 to 3 have no room for a signature in the record, so the upgrade has to assign
        // one. From version 4 on the notes get 101 and 103, values unlike the ones an upgrade
        // would assign.
        const int32_t signature = V <= 3 ? 0 : 100 + n;
        const int32_t first = addBlob(n == 1 ? kLongNote : "Verse " + std::to_string(n), signature);
        p = r.data() + Fields[3].Offset;
        p[0] = 1;
        KSDBPutInt32(p + 1, position(first));
        if (V >= 4) KSDBPutInt32(p + 5, signature);
      }
      // Written at Offset itself, since this field has no flag byte before version 6 of the layout
      // would matter here: the values are 501 to 503.
      KSDBPutInt32(r.data() + Fields[4].Offset, 500 + n);
      if (Encrypted) Scramble(r.data(), r.size());
      data.insert(data.end(), r.begin(), r.end());
    }
    Save(Folder + "/" + Table + ".dat", data);

    std::vector<uint8_t> blob(512, 0);
    KSDBPutInt32(blob.data() + 25, 0);
    // The position just past the last block. With three blocks that is 512 + 3 * 64 = 704, the
    // file's size, up to version 4, and block number 4 in version 5.
    KSDBPutInt32(blob.data() + 29, position(static_cast<int32_t>(blocks.size()) + 1));
    // Just the header is scrambled here; addBlob has already scrambled the blocks, and a second
    // pass over them would spoil them.
    if (Encrypted) Scramble(blob.data(), blob.size());
    for (const auto& b : blocks) blob.insert(blob.end(), b.begin(), b.end());
    Save(Folder + "/" + Table + ".blb", blob);

    std::vector<uint8_t> index(V <= 2 ? 2560 : 4096, 0);
    index[13] = 1;
    const int32_t defSize = V <= 2 ? 76 : 120;
    // Skips the first definition slot, which stays zero and must come out as the automatic primary
    // index. ByPoints thus starts at byte 14 + 76 = 90 up to version 2 and at 14 + 120 = 134
    // later.
    uint8_t* byPoints = index.data() + 14 + defSize;
    KSDBPutShortString(byPoints, "ByPoints", 30);
    if (V <= 2) {
      byPoints[31] = 5;
      byPoints[34] = 1;
      byPoints[35] = 1;
      KSDBPutUInt16(byPoints + 36, 2);
    } else {
      KSDBPutUInt16(byPoints + 31, 5);
      byPoints[35] = 1;
      byPoints[37] = 1;
      KSDBPutUInt16(byPoints + 54, 2);
      index[3978] = 1;  // no primary key of its own
    }
    if (V == 5) {
      index[3891] = 2;
      // The text index covers field 4, Notes, and then field 1, Name; the test checks that field 4
      // is still the first key field.
      KSDBPutUInt16(index.data() + 3908, 4);
      KSDBPutUInt16(index.data() + 3910, 1);
      KSDBPutInt32(index.data() + 3950, 3);
      std::vector<std::vector<uint8_t>> pages = OldParamPages();
      EXPECT_EQ(pages.size(), 2u);
      // The chain starts at page 3, as the header says, and goes on to page 1, whose own next-page
      // number stays zero and ends it.
      KSDBPutInt32(pages[0].data() + 7, 1);
      std::vector<uint8_t> btree(4096, 0);
      btree[0] = ptLeaf;
      // The header is page 0, so these become pages 1, 2 and 3. The chain runs backwards through
      // the file around a B-tree page, so the upgrade has to follow the links and cannot read the
      // pages in file order.
      for (const auto* page : {&pages[1], &btree, &pages[0]}) index.insert(index.end(), page->begin(), page->end());
    }
    if (Encrypted) {
      // Each page is scrambled on its own. This takes a file made of whole 4096-byte pages, which
      // holds from version 3 on but not for the 2560-byte header of the earlier ones; the
      // encrypted tables in these tests are of versions 4 and 5.
      for (size_t at = 0; at < index.size(); at += 4096) Scramble(index.data() + at, 4096);
    }
    Save(Folder + "/" + Table + ".idx", index);
  }

  uint8_t V;
  bool Encrypted;
  std::vector<OldField> Fields;
  int32_t RecordLength = 0;

 private:
  static void Scramble(uint8_t* p, size_t n) {
    KSDBScrambleBuffer(p, n, KSDB_LEGACY_DATA_SCRAMBLE_A, KSDB_LEGACY_DATA_SCRAMBLE_B);
  }
  static void Save(const std::string& Path, const std::vector<uint8_t>& Bytes) {
    std::ofstream out(Path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  }
};

class TableUpgrade : public ::testing::Test {
 protected:
  TMaintDb Fixture;

  static bool Contains(const TLines& Lines, const std::string& Start) {
    for (const auto& l : Lines.All) {
      // Matches the start of a line, because the started and completed lines go on with a time
      // that the test cannot know.
      if (l.rfind(Start, 0) == 0) return true;
    }
    return false;
  }
};

TEST_F(TableUpgrade, EveryOlderVersionComesOutCurrentWithItsValuesAndVerifies) {
  for (uint8_t version = 0; version <= 5; ++version) {
    SCOPED_TRACE(static_cast<int>(version));
    const std::string name = "Old" + std::to_string(version);
    OlderTable old(version, false);
    old.Write(Fixture.Folder(), name);
    TLines log;
    KSDBUpgradeTable(Fixture.Db(), name, &log);
    EXPECT_TRUE(Contains(log, "Upgrade of table " + name + " to version 4.00 started at "));
    EXPECT_TRUE(Contains(log, "Field name 'RecordHash' is a reserved field name and has been changed to "
                              "'_RecordHash'"));
    EXPECT_TRUE(Contains(log, "Field definitions of " + name + " upgraded to latest table version 4.00"));
    EXPECT_TRUE(Contains(log, "3 records of " + name + " upgraded to latest table version 4.00"));
    EXPECT_TRUE(Contains(log, "Index definitions of " + name + " upgraded to latest table version 4.00"));
    // Two blocks from the first record's note and one from the third's.
    EXPECT_TRUE(Contains(log, "3 BLOB blocks of " + name + " upgraded to latest table version 4.00"));
    EXPECT_TRUE(Contains(log, "Upgrade of table " + name + " to version 4.00 completed at "));

    TLines verify;
    // Verification runs on the upgraded files before the test opens them, and must both succeed
    // and report no findings.
    EXPECT_TRUE(KSDBRepairTable(Fixture.Db(), name, {.VerifyOnly = true}, &verify));
    EXPECT_EQ(verify.Findings(), std::vector<std::string>{});

    TKSDBTableManager* t = Fixture.Open(name);
    TKSDBDataFile& data = t->DataFile();
    EXPECT_EQ(data.VersionNum(), KSDB_TABLE_VERSION);
    EXPECT_EQ(data.RecordCount(), 3);
    EXPECT_EQ(data.GetLastRecordID(), 3);
    EXPECT_EQ(data.Description(), "Clubbers of old");
    EXPECT_EQ(data.GetFieldDefinitionByPos(7)->FieldName, "_RecordHash");
    // Version 5 texts are taken as they are: "date" is no valid default now,
    // and the repair that ends the upgrade clears it.
    EXPECT_EQ(data.GetFieldDefinitionByPos(6)->Default, version <= 4 ? "CURRENT_DATE" : "");
    const TKSDBFieldDefinition* price = data.GetFieldDefinitionByPos(3);
    const TKSDBFieldDefinition* notes = data.GetFieldDefinitionByPos(4);
    const TKSDBFieldDefinition* serial = data.GetFieldDefinitionByPos(5);
    EXPECT_EQ(t->IndexFile().IndexCount(), 1);
    EXPECT_EQ(t->IndexFile().GetIndexDefinition(1).IndexName, "ByPoints");
    EXPECT_TRUE(t->IndexFile().GetIndexDefinition(0).IsAutoPrimary());
    if (version == 5) {
      EXPECT_EQ(t->IndexFile().GetIndexDefinition(KSDB_TEXT_INDEX_POS).KeyFields[0], 4);
    }
    for (int32_t n = 1; n <= 3; ++n) {
      const std::vector<uint8_t> image = ReadSlot(*t, n);
      EXPECT_EQ(KSDBGetInt32(image.data() + 5), n);
      EXPECT_EQ(NameOf(*t, image), (std::vector<std::string>{"Ann", "Ben", "Cy"})[static_cast<size_t>(n - 1)]);
      ks::TBcd bcd{};
      std::memcpy(&bcd, image.data() + price->Offset + 1, 34);
      // The old integer carries one digit more than the currency value: for record 1, 123554
      // becomes 12355, and the last 4 is gone.
      EXPECT_EQ(KSDBBCDToCurr(bcd).Value, 12345 + 10 * n);
      EXPECT_EQ(KSDBGetInt32(image.data() + serial->Offset + 1), 500 + n);
      EXPECT_EQ(image[serial->Offset], 1);
      EXPECT_EQ(NoteOf(*t, image, 4), n == 1 ? kLongNote : n == 2 ? "" : "Verse 3");
      // Versions 0..3 kept no signature: slot - 1 times the BLOB field count plus the field's rank.
      if (version <= 3 && n != 2) {
        // With one BLOB field of rank 1, the third record gets (3 - 1) * 1 + 1 = 3, so the
        // signature equals the slot number here.
        EXPECT_EQ(KSDBGetInt32(image.data() + notes->Offset + 5), n);
      }
    }
    Fixture.Close(t);
    // A successful upgrade leaves the old data file behind under the upgrade extension.
    EXPECT_TRUE(std::filesystem::exists(Fixture.Folder() + "/" + name + KSDBGetEngineManager()->DataUpgradeExtension()));
  }
}

TEST_F(TableUpgrade, Version5FullTextKeepsItsStoredParametersAndAnswersSearches) {
  Fixture.Db().SessionManager()->AddPassword("Shepherd");
  Fixture.AddPassword("Shepherd");
  std::vector<std::string> stopWords = OldStopWords();
  // The table gives its stop words back in sorted order, while the old chain holds "ten" first, so
  // the expected list is sorted before the two are compared.
  std::sort(stopWords.begin(), stopWords.end());
  for (bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted);
    const std::string name = encrypted ? "TextSecret" : "Text";
    OlderTable(5, encrypted).Write(Fixture.Folder(), name);
    TLines log;
    KSDBUpgradeTable(Fixture.Db(), name, &log);
    for (const std::string& line : log.All) EXPECT_EQ(line.find("text indexing parameters"), std::string::npos);
    TLines verify;
    EXPECT_TRUE(KSDBRepairTable(Fixture.Db(), name, {.VerifyOnly = true}, &verify));
    EXPECT_EQ(verify.Findings(), std::vector<std::string>{});

    TKSDBTableManager* t = Fixture.Open(name);
    const TKSDBTextIndexParams params = TextParams(*t);
    std::vector<std::string> kept;
    for (int32_t i = 0; i < params.StopWords.Count(); ++i) kept.push_back(params.StopWords.Get(i));
    EXPECT_EQ(kept, stopWords);
    EXPECT_EQ(params.SpaceChars, OldSpaceChars());
    EXPECT_EQ(params.IncludeChars, KSDBDefaultTextIncludeChars());
    // Under the stored list "ten" is a stop word and "and" is none: the
    // defaults have it the other way round.
    EXPECT_EQ(TextSearch(*t, 4, "ten"), std::vector<int32_t>{});
    EXPECT_EQ(TextSearch(*t, 4, "and"), std::vector<int32_t>{1});
    EXPECT_EQ(TextSearch(*t, 1, "Ann"), std::vector<int32_t>{1});
    Fixture.Close(t);

    TKSDBCursor* c = TKSDBCursor::Create(&Fixture.Db());
    c->SetTableName(name);
    c->OpenCursor();
    EXPECT_EQ(c->GetTextStopWords().Count(), static_cast<int>(stopWords.size()));
    TKSDBSparseBitmap set;
    // One bit for each record; a match sets the bit with the record's number, so "Verse 3" sets
    // bit 3 although the search is in lower case.
    set.SetBitCount(3);
    c->BuildTextSearchSet(set, 4, "verse", "Notes");
    EXPECT_EQ(set.TotalBitsSet(), 1);
    EXPECT_TRUE(set.BitSet(3));
    c->Destroy();
  }
}

TEST_F(TableUpgrade, EncryptedOlderTableNeedsItsPassword) {
  // This password alone does not let the upgrade in: the call below is refused until the session
  // manager of the database has it too.
  Fixture.AddPassword("Shepherd");
  OlderTable old(4, true);
  old.Write(Fixture.Folder(), "Secret");
  // The bytes are read before the refused call, so that the comparison after it shows the data
  // file was left untouched.
  const std::vector<uint8_t> before = [&] {
    std::ifstream in(Fixture.Folder() + "/Secret.dat", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  TLines refused;
  EXPECT_EQ(ErrorOf([&] { KSDBUpgradeTable(Fixture.Db(), "Secret", &refused); }), KSDB_NOTSUFFTABLERIGHTS);
  std::ifstream in(Fixture.Folder() + "/Secret.dat", std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), before);

  Fixture.Db().SessionManager()->AddPassword("Shepherd");
  TLines log;
  KSDBUpgradeTable(Fixture.Db(), "Secret", &log);
  TLines verify;
  EXPECT_TRUE(KSDBRepairTable(Fixture.Db(), "Secret", {.VerifyOnly = true}, &verify));
  TKSDBTableManager* t = Fixture.Open("Secret");
  EXPECT_TRUE(t->DataFile().Encrypted());
  EXPECT_EQ(NameOf(*t, ReadSlot(*t, 3)), "Cy");
  EXPECT_EQ(NoteOf(*t, ReadSlot(*t, 1), 4), kLongNote);
  Fixture.Close(t);
}

TEST_F(TableUpgrade, CurrentTableIsLeftAloneAndDamagedOlderFilesLeaveNothingBehind) {
  CreateClubTable(Fixture.Db(), "Club");
  TLines log;
  KSDBUpgradeTable(Fixture.Db(), "Club", &log);
  EXPECT_EQ(log.All, std::vector<std::string>{"Club is already at the highest table version of 4.00, upgrade aborted"});

  OlderTable old(3, false);
  Fixture.MarkDamaged("Cut");
  old.Write(Fixture.Folder(), "Cut");
  // The third record is cut short.
  const std::string path = Fixture.Folder() + "/Cut.dat";
  // Three bytes less leave the header's promise of three full records unmet, and the upgrade must
  // stop with a corrupt-header error.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 3);
  // Counting the folder's entries also catches leftover temporary files, whatever their names.
  const auto filesBefore = std::distance(std::filesystem::directory_iterator(Fixture.Folder()), {});
  EXPECT_EQ(ErrorOf([&] { KSDBUpgradeTable(Fixture.Db(), "Cut", nullptr); }), KSDB_HEADERCORRUPT);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Fixture.Folder()), {}), filesBefore);
  EXPECT_FALSE(std::filesystem::exists(Fixture.Folder() + "/Cut" + KSDBGetEngineManager()->DataUpgradeExtension()));
}

TEST_F(TableUpgrade, TheUpgradedFilesAreSyncedIntoTheFolder) {
  OlderTable old(5, false);
  old.Write(Fixture.Folder(), "Old");
  KSDBDisarmFileFaults();
  KSDBUpgradeTable(Fixture.Db(), "Old", nullptr);
  EXPECT_GE(KSDBFileFaultCalls(fkFolderSync), 1);

  // Still in the older format after the failure.
  Fixture.MarkDamaged("Again");
  old.Write(Fixture.Folder(), "Again");
  // The failing folder sync must reach the caller as a write error rather than be passed over.
  KSDBArmFileFault(fkFolderSync, 1, true);
  EXPECT_EQ(ErrorOf([&] { KSDBUpgradeTable(Fixture.Db(), "Again", nullptr); }), KSDB_WRITEERR);
  // The armed fault is not tied to the fixture, so it is taken off here before it can touch the
  // cleanup or a later test.
  KSDBDisarmFileFaults();
}

}  // namespace
}  // namespace kstest
