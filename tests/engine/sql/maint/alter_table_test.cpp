// Altering a table through the cursor, over real tables and the expression
// engine's value conversion: which way a change takes (headers only, index
// rebuild, full restructure), the data-lost questions each change raises,
// the values that come through, and that an abandoned or refused alteration
// leaves the table exactly as it was with no temporary file behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/ksdben/blobops.h"
#include "engine/storage/ksdben/cursor.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::tables;

// The loop overshoots 2000 bytes by part of a word, so substr cuts the text to exactly 2000. The
// running numbers keep the text from repeating, so a piece that is lost or swapped on the way
// through the BLOB chain shows in a comparison.
const std::string kLongNotes = [] {
  std::string s;
  for (int i = 0; s.size() < 2000; ++i) s += "walk" + std::to_string(i) + ";";
  return s.substr(0, 2000);
}();

// Fields 1 Name, 2 Code, 3 Points, 4 Notes (memo), 5 Tag (string 8);
// indexes 1 ByCode (unique), 2 ByPoints, 3 ByName.
enum { kName = 1, kCode, kPoints, kNotes, kTag };

// All values are held as text so that one row type serves before and after a type change. An empty
// string stands for a blank value, "-" for a field the table does not have.
struct TRow {
  std::string Name, Code, Points, Notes, Tag;
  bool operator==(const TRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TRow& r) {
  return out << "{" << r.Name << "," << r.Code << "," << r.Points << ",notes " << r.Notes.size() << "," << r.Tag
             << "}";
}

// The expectations below rest on these values. Ann and Cy share 30 points, Ben and Dee share 10,
// so a unique index over Points meets two violations and keeps Ann, Ben and Eve. Eve has no Code,
// and "x" is the one Tag that is no number.
const std::vector<TRow> kRows = {{"Ann", "1", "30", kLongNotes, "12"},
                                 {"Ben", "2", "10", "", "x"},
                                 {"Cy", "3", "30", "", "7"},
                                 {"Dee", "4", "10", "", ""},
                                 {"Eve", "", "40", "", ""}};

// One data-lost question as the handler received it. In these tests cause 1 comes with the name of
// the violated index, cause 3 with a dropped field and cause 4 with a field whose value did not
// convert.
struct TLoss {
  uint8_t Cause;
  std::string Context;
  bool operator==(const TLoss&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TLoss& l) { return out << int(l.Cause) << ":" << l.Context; }

// Everything a caller can tell of a table: fields, indexes, every record
// slot's bytes with its BLOB values, and the order of the records in each
// index.
struct TSnapshot {
  std::vector<std::string> Fields, Indexes;
  // Raw slot bytes, deleted slots included, so a record that was removed and put back elsewhere,
  // or given another BLOB reference, does not compare equal.
  std::vector<std::vector<uint8_t>> Records;
  std::vector<std::string> Blobs;
  std::vector<std::vector<int32_t>> Orders;
  int32_t Count = 0;
  bool operator==(const TSnapshot&) const = default;
};

class AlterTable : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<TSession>(dir.path());
    CreateClubTable(session->Db(), "Club",
                    {.ExtraFields = {MakeField(kNotes, "Notes", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO),
                                     MakeField(kTag, "Tag", KSDB_TYPE_STRING, 8)}});
    TKSDBCursor* c = session->Open("Club");
    for (const TRow& row : kRows) {
      // std::stoi throws on an empty string, so a missing Code goes in as 0 first and is then
      // blanked by putting a null value into the field.
      std::vector<uint8_t> r = ClubRecord(*c, {row.Name, row.Code.empty() ? 0 : std::stoi(row.Code),
                                               std::stoi(row.Points)});
      if (row.Code.empty()) c->PutField(kCode, r.data(), nullptr);
      if (!row.Tag.empty()) c->PutField(kTag, r.data(), row.Tag.c_str());
      if (!row.Notes.empty())
        KSDBWriteBlobValue(*c, *c->GetFieldDefinition(kNotes), r.data(),
                           reinterpret_cast<const uint8_t*>(row.Notes.data()), static_cast<int32_t>(row.Notes.size()));
      // The memo has to be written into the record buffer before the append, since the append
      // stores the buffer as it stands. The BLOBs are freed after it, before the next row starts
      // with a new buffer.
      c->AppendRecord(r.data());
      c->FreeAllBlobs(true, true);
    }
    // No cursor is kept from the setup, because Alter asks for exclusive use of the table.
    c->Destroy();
  }
  void TearDown() override { session.reset(); }

  // Opens the table for one piece of work and destroys the cursor afterwards, also when the body
  // throws. The result is returned by value, so nothing in it may point into the cursor, which is
  // gone by the time the caller looks.
  template <class Body>
  auto WithCursor(Body&& body) {
    TKSDBCursor* c = session->Open("Club");
    struct TFree {
      TKSDBCursor* C;
      ~TFree() { C->Destroy(); }
    } free{c};
    return body(*c);
  }

  // The table's definition as it stands, for a change to start from.
  TKSDBTableDefinition Current() {
    return WithCursor([](TKSDBCursor& c) {
      TKSDBTableDefinition d;
      // Field positions count from 1, so the last one equals the field count.
      for (int32_t pos = 1; pos <= c.PhysicalFieldCount(); ++pos)
        d.FieldDefinitions.push_back(*c.GetPhysicalFieldDefinitionByPos(pos));
      d.NumberOfIndexes = c.IndexCount();
      // Slot 0 lies outside IndexCount, which is why the loop runs up to and including the count:
      // with three indexes it copies slots 0 to 3. The full-text index has a position of its own
      // and is copied separately.
      for (int32_t slot = 0; slot <= d.NumberOfIndexes; ++slot) d.IndexDefinitions[slot] = c.GetIndexDefinition(slot);
      d.IndexDefinitions[KSDB_TEXT_INDEX_POS] = c.GetIndexDefinition(KSDB_TEXT_INDEX_POS);
      TKSDBDataHeader h;
      std::string password;
      // The header's settings are carried over so that a test changes only what it sets itself.
      // The password read here is not passed on: a test that wants an encrypted table sets
      // NewEncrypted and NewPassword.
      c.GetDataHeader(h, password);
      d.NewLocaleID = h.LocaleID;
      d.NewDescription = h.Description;
      d.NewIndexPageSize = h.IndexPageSize;
      d.NewBlobBlockSize = h.BlobBlockSize;
      d.NewLastAutoIncID = -1;
      return d;
    });
  }

  // Alters the table; Answer gives each question's Continue and StopAsking.
  void Alter(const TKSDBTableDefinition& d,
             const std::function<void(size_t Question, bool& Continue, bool& StopAsking)>& answer = {},
             bool suppressBackups = false) {
    // The cursor is created but never opened. AlterTable refuses an open cursor with
    // KSDB_TABLEOPEN and one without exclusive use with KSDB_NEEDEXCLACCESS.
    TKSDBCursor* c = TKSDBCursor::Create(&session->Db());
    c->SetTableName("Club");
    c->SetExclusive(true);
    c->OnDataLost = [&](uint8_t cause, const std::string& context, bool& cont, bool& stop) {
      // The question is recorded before it is answered, so the number passed on starts at 1 and
      // one that is refused or raises is counted too. Alter does not clear the list; a test that
      // alters twice and counts questions must clear it in between.
      losses.push_back({cause, context});
      if (answer) answer(losses.size(), cont, stop);
    };
    c->OnProgress = [&](uint16_t percent) { progress.push_back(percent); };
    struct TFree {
      TKSDBCursor* C;
      ~TFree() { C->Destroy(); }
    } free{c};
    // An exception from the handler leaves through here to the test, and TFree still destroys the
    // cursor, so the table can be opened again for the checks.
    c->AlterTable(d, suppressBackups, false, false);
  }

  // Gives a field's value as text, looked up by name so that it works whatever the alteration did
  // to numbers, offsets or types.
  static std::string Value(TKSDBCursor& c, const uint8_t* record, const std::string& name) {
    if (!c.FieldExists(name)) return "-";
    const TKSDBFieldDefinition* f = c.GetFieldDefinitionByName(name);
    // The byte at the field's offset is its blank flag, with 0 for no value. A blank string and an
    // empty one therefore read the same here.
    if (record[f->Offset] == 0) return "";
    if (f->DataType == KSDB_TYPE_BLOB) {
      const std::vector<uint8_t> v = KSDBReadBlobValue(c, *f, record);
      return {v.begin(), v.end()};
    }
    // The spare zeroed bytes keep a full-length string terminated and let the four-byte copy below
    // stay inside the buffer for small fields.
    std::vector<char> buffer(f->DataSize + 8, 0);
    bool blank = false;
    c.GetField(f->FieldNum, record, buffer.data(), blank);
    if (f->DataType == KSDB_TYPE_STRING) return buffer.data();
    int32_t v = 0;
    std::memcpy(&v, buffer.data(), 4);
    return std::to_string(v);
  }

  // The records in physical order; "-" for a field the table lacks.
  std::vector<TRow> Rows() {
    return WithCursor([](TKSDBCursor& c) {
      std::vector<TRow> rows;
      std::vector<uint8_t> r(c.RecordSize());
      // Physical order needs none of the table's indexes, so the rows read are right or wrong
      // independently of an index that the alteration rebuilt.
      c.SetIndexPos(KSDB_PHYSICAL_ORDER);
      c.SetToBegin();
      while (c.GetNextRecord(r.data()) == 0)
        rows.push_back({Value(c, r.data(), "Name"), Value(c, r.data(), "Code"), Value(c, r.data(), "Points"),
                        Value(c, r.data(), "Notes"), Value(c, r.data(), "Tag")});
      return rows;
    });
  }

  TSnapshot Snapshot() {
    return WithCursor([](TKSDBCursor& c) {
      TSnapshot s;
      for (int32_t pos = 1; pos <= c.PhysicalFieldCount(); ++pos) {
        const TKSDBFieldDefinition& f = *c.GetPhysicalFieldDefinitionByPos(pos);
        // The field number comes first, so a field that kept its name but was renumbered is seen
        // as a change.
        s.Fields.push_back(std::to_string(f.FieldNum) + f.FieldName + "/" + std::to_string(f.DataType) + "/" +
                           std::to_string(f.SubType) + "/" + std::to_string(f.DataSize) + "/" + f.Default);
      }
      auto describe = [&](int32_t slot) {
        const TKSDBIndexDefinition& d = c.GetIndexDefinition(slot);
        std::string text = d.IndexName + "/" + std::to_string(d.KeySize) + (d.KeyUnique ? "u" : "") + "/";
        // Unused key positions hold 0 and are left out. A unique index over field 2 ends in
        // "u/2,".
        for (uint16_t k : d.KeyFields) text += k != 0 ? std::to_string(k) + "," : "";
        s.Indexes.push_back(text);
      };
      for (int32_t slot = 0; slot <= c.IndexCount(); ++slot) describe(slot);
      describe(KSDB_TEXT_INDEX_POS);
      std::vector<uint8_t> r(c.RecordSize());
      for (int32_t n = 1; n <= c.PhysicalRecordsUsed(); ++n) {
        c.ReadRecord(n, r.data());
        s.Records.push_back(r);
        // BLOB values are read only for slots in use; the reference in a deleted slot need not
        // lead to a value any more. The slot's bytes are compared all the same.
        if (r[0] == KSDB_RECORD_USED) s.Blobs.push_back(Value(c, r.data(), "Notes"));
      }
      std::vector<int32_t> slots = {KSDB_PHYSICAL_ORDER};
      for (int32_t slot = 0; slot <= c.IndexCount(); ++slot) slots.push_back(slot);
      for (int32_t slot : slots) {
        // The walk is repeated for the physical order and for slots 0 to IndexCount. Record IDs in
        // sequence show both a missing key and a key in the wrong place.
        c.SetIndexPos(slot);
        std::vector<int32_t> order;
        c.SetToBegin();
        while (c.GetNextRecord(r.data()) == 0) order.push_back(TKSDBCursor::GetRecordID(r.data()));
        s.Orders.push_back(order);
      }
      s.Count = c.TotalRecordCount();
      return s;
    });
  }

  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      // The lock file and the open database's commit journal beside it.
      if (name != "ksdb.lck" && entry.path().extension() != ".jnl") names.insert(name);
    }
    return names;
  }
  bool Exists(const std::string& extension) const {
    return std::filesystem::exists(dir.File("Club" + extension));
  }
  // Which way the alteration took, from the backups it kept.
  char Path() const {
    TKSDBEngineManager& engine = *KSDBGetEngineManager();
    // The data backup is looked for first, so a restructure is recognised whether or not an index
    // backup lies beside it. Backups stay from one alteration to the next, so the answer holds for
    // the latest one only if earlier backups are out of the way.
    if (Exists(engine.DataBackupExtension())) return 'A';
    if (Exists(engine.IndexBackupExtension())) return 'B';
    return 'C';
  }

  // Declared before the session so that the directory outlives it.
  TempDir dir;
  std::unique_ptr<TSession> session;
  std::vector<TLoss> losses;
  std::vector<uint16_t> progress;
};

// Looks the field up by number, not by position, and returns a reference into the definition's
// vector. The reference does not survive DropField or an insert into that vector.
TKSDBFieldDefinition& Field(TKSDBTableDefinition& d, uint16_t number) {
  for (TKSDBFieldDefinition& f : d.FieldDefinitions)
    if (f.FieldNum == number) return f;
  throw std::logic_error("no such field");
}

// The remaining fields keep their numbers, so the index definitions still fit. The index
// definitions are not touched, so this suits a field that no index uses, as Tag.
void DropField(TKSDBTableDefinition& d, uint16_t number) {
  std::erase_if(d.FieldDefinitions, [&](const TKSDBFieldDefinition& f) { return f.FieldNum == number; });
}

void AddUniquePointsIndex(TKSDBTableDefinition& d) {
  // The count is raised first because ordinary indexes start at slot 1: with three indexes in the
  // table the new one goes to slot 4.
  d.IndexDefinitions[++d.NumberOfIndexes] = MakeIndex("ByPts", Field(d, kPoints), true);
}

std::vector<TRow> ChangedRows(const std::function<void(TRow&)>& change) {
  std::vector<TRow> r = kRows;
  for (TRow& row : r) change(row);
  return r;
}

// Each change, the way it must take, the questions it raises (answered
// with Continue and without StopAsking) and the records afterwards.
struct TChange {
  // The name is shown through SCOPED_TRACE, since the test's parameter is only a position in the
  // list.
  const char* Name;
  std::function<void(TKSDBTableDefinition&)> Change;
  char Path;
  std::vector<TLoss> Losses;
  std::vector<TRow> After;
};

const std::vector<TChange>& Changes() {
  static const std::vector<TChange> changes = {
      {"new field name and description only",
       [](TKSDBTableDefinition& d) {
         // The field number stays 1, so ByName needs no rebuild. The rows are read by the old
         // name, which the table no longer has, hence "-" for all of them.
         Field(d, kName).FieldName = "Clubber";
         Field(d, kName).Description = "who";
         d.NewDescription = "Renamed";
       },
       'C', {}, ChangedRows([](TRow& r) { r.Name = "-"; })},
      {"a dropped field, asked about once per record", [](TKSDBTableDefinition& d) { DropField(d, kTag); }, 'A',
       std::vector<TLoss>(kRows.size(), TLoss{3, "Tag"}), ChangedRows([](TRow& r) { r.Tag = "-"; })},
      {"text into a number keeps the default where it fails",
       [](TKSDBTableDefinition& d) {
         // "12" and "7" convert, "x" does not and raises the single question, after which the
         // record takes the default 99. Blank tags stay blank: the default replaces only a value
         // that failed.
         TKSDBFieldDefinition& tag = Field(d, kTag);
         tag.DataType = KSDB_TYPE_INTEGER;
         tag.Length = 0;
         tag.Default = "99";
       },
       'A', {{4, "Tag"}}, ChangedRows([](TRow& r) { r.Tag = r.Tag == "x" ? "99" : r.Tag; })},
      {"a shorter string is cut without a question", [](TKSDBTableDefinition& d) { Field(d, kName).Length = 2; }, 'A',
       {}, ChangedRows([](TRow& r) { r.Name = r.Name.substr(0, 2); })},
      {"an integer becoming auto-increment numbers the blank values",
       [](TKSDBTableDefinition& d) { Field(d, kCode).SubType = KSDB_SUBTYPE_AUTOINC; }, 'A', {},
       ChangedRows([](TRow& r) { r.Code = r.Code.empty() ? "5" : r.Code; })},
      {"a memo into a string keeps 512 bytes",
       [](TKSDBTableDefinition& d) {
         // Ann's memo goes from 2000 bytes to its first 512, and no question is expected for the
         // lost 1488. Memos that were empty stay blank.
         TKSDBFieldDefinition& notes = Field(d, kNotes);
         notes.DataType = KSDB_TYPE_STRING;
         notes.SubType = 0;
         notes.Length = 512;
       },
       'A', {}, ChangedRows([](TRow& r) { r.Notes = r.Notes.substr(0, std::min<size_t>(r.Notes.size(), 512)); })},
      {"a new unique index over duplicates drops the later records", AddUniquePointsIndex, 'B',
       {{1, "ByPts"}, {1, "ByPts"}}, {kRows[0], kRows[1], kRows[4]}},
      {"a restructure that adds a unique index leaves the duplicates out",
       [](TKSDBTableDefinition& d) {
         // The new length is what turns the index rebuild of the case before into a restructure.
         // None of the names is longer than three letters, so the rows differ only by the dropped
         // duplicates.
         Field(d, kName).Length = 3;
         AddUniquePointsIndex(d);
       },
       'A', {{1, "ByPts"}, {1, "ByPts"}}, {kRows[0], kRows[1], kRows[4]}},
      {"a dropped index", [](TKSDBTableDefinition& d) { d.NumberOfIndexes = 2; }, 'B', {}, kRows},
      {"a new indexed field in front moves the others",
       [](TKSDBTableDefinition& d) {
         // Number 9 is free and the old fields keep theirs, so the existing key definitions still
         // name the right fields although those now come later in the record. Rows does not read
         // Extra; the index over it is covered by VerifyAllIndexes.
         TKSDBFieldDefinition extra = MakeField(9, "Extra", KSDB_TYPE_INTEGER);
         extra.Default = "5";
         d.FieldDefinitions.insert(d.FieldDefinitions.begin(), extra);
         d.IndexDefinitions[++d.NumberOfIndexes] = MakeIndex("ByExtra", extra, false);
       },
       'A', {}, kRows},
      {"encrypting the table",
       [](TKSDBTableDefinition& d) {
         d.NewEncrypted = true;
         d.NewPassword = "secret";
       },
       'A', {}, kRows},
  };
  return changes;
}

class AlterChange : public AlterTable, public ::testing::WithParamInterface<size_t> {};

// Runs one entry of Changes on a fresh table. Path can be trusted to speak of this alteration
// because it is the only one made on the table.
TEST_P(AlterChange, TakesItsWayAndLosesOnlyWhatItMust) {
  const TChange& c = Changes()[GetParam()];
  SCOPED_TRACE(c.Name);
  TKSDBTableDefinition d = Current();
  c.Change(d);
  Alter(d);
  // The session forgets a new password again; the table opens with it given.
  if (d.NewEncrypted) {
    session->Session().AddPassword(d.NewPassword);
    dir.AddPassword(d.NewPassword);
  }
  EXPECT_EQ(Path(), c.Path);
  EXPECT_EQ(losses, c.Losses);
  EXPECT_EQ(Rows(), c.After);
  EXPECT_TRUE(WithCursor([](TKSDBCursor& cur) { return cur.VerifyAllIndexes(); }));
  if (c.Path == 'A') {
    // An empty list counts as 0, so a restructure that reports no progress at all fails here too.
    EXPECT_EQ(progress.empty() ? 0 : progress.back(), 100);
  }
}

// The range leaves out its end, so a change added to the list becomes a test of its own without an
// edit here.
INSTANTIATE_TEST_SUITE_P(Changes, AlterChange, ::testing::Range<size_t>(0, Changes().size()));

TEST_F(AlterTable, StopAskingAcceptsEveryLaterLossSilently) {
  TKSDBTableDefinition d = Current();
  DropField(d, kTag);
  // Continue is left as the engine passed it. Five records lose their Tag, but only the first
  // question is asked and all five records are kept.
  Alter(d, [](size_t, bool&, bool& stop) { stop = true; });
  EXPECT_EQ(losses, (std::vector<TLoss>{{3, "Tag"}}));
  EXPECT_EQ(Rows().size(), kRows.size());

  // A rebuild drops the later violations without asking.
  losses.clear();
  // The definition is read again because the table has lost Tag since; the old one would describe
  // a table that is gone. Of the violations by Cy and Dee only the first is asked about, and both
  // records go.
  d = Current();
  AddUniquePointsIndex(d);
  Alter(d, [](size_t, bool&, bool& stop) { stop = true; });
  EXPECT_EQ(losses, (std::vector<TLoss>{{1, "ByPts"}}));
  EXPECT_EQ(Rows().size(), 3u);
}

// Continue false on any question leaves the table exactly as it was, also
// after earlier questions were answered with Continue: the record that
// violated the new index at the first question is still there.  So does a
// failure in the middle of the walk.
TEST_F(AlterTable, AbandoningLeavesTheTableAsItWasOnEveryPath) {
  // A data cache of one record writes each changed record out at once, so
  // nothing the alteration changed can stay unwritten until the end.
  const tables::TOneRecordDataCache cache;
  const TSnapshot before = Snapshot();
  const std::set<std::string> files = Files();
  struct TCase {
    const char* Name;
    std::function<void(TKSDBTableDefinition&)> Change;
    size_t AbandonAt;
  };
  // AbandonAt is the number of the question that is refused. With 2 or 3 the earlier questions
  // have been answered with Continue, so there are accepted changes to undo.
  const std::vector<TCase> cases = {
      {"rebuild, second violation", AddUniquePointsIndex, 2},
      {"rebuild with the full text, first violation",
       [](TKSDBTableDefinition& d) {
         AddUniquePointsIndex(d);
         d.IndexDefinitions[KSDB_TEXT_INDEX_POS].KeyFields[0] = kName;
         d.NewTextIndexStopWords = std::vector<std::string>{"the"};
       },
       1},
      {"restructure, third dropped value", [](TKSDBTableDefinition& d) { DropField(d, kTag); }, 3},
      {"restructure, key violation of the new table",
       [](TKSDBTableDefinition& d) {
         Field(d, kName).Length = 3;
         AddUniquePointsIndex(d);
       },
       2},
  };
  // A failure at the same point (the handler raises) undoes as much.
  for (const bool fail : {false, true}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (fail ? ", failing" : ""));
      losses.clear();
      TKSDBTableDefinition d = Current();
      c.Change(d);
      auto alter = [&] {
        Alter(d, [&](size_t question, bool& cont, bool&) {
          // Returning without touching the arguments means Continue. For AbandonAt 3 the first two
          // dropped values are accepted, and the third is refused or raises.
          if (question < c.AbandonAt) return;
          if (fail) throw std::runtime_error("handler fails");
          cont = false;
        });
      };
      // A refused alteration returns normally; only the raising handler brings an exception out of
      // AlterTable.
      if (fail)
        EXPECT_THROW(alter(), std::runtime_error);
      else
        alter();
      // Equality also shows that no further question came after the refusal.
      EXPECT_EQ(losses.size(), c.AbandonAt);
      EXPECT_EQ(Snapshot(), before);
      EXPECT_EQ(Files(), files);
      EXPECT_TRUE(WithCursor([](TKSDBCursor& cur) { return cur.VerifyAllIndexes(); }));
    }
  }
}

// The dropped record leaves every index, the unchanged ones (also those
// after the rebuilt one) and the full text included; the rebuilt index
// never held it, and the record that holds the same key there keeps it.
TEST_F(AlterTable, ADroppedRecordLeavesEveryIndex) {
  // The first alteration only adds the full text over Name and raises no question, so the losses
  // checked below all come from the second. That one makes ByPoints unique in slot 2, with an
  // unchanged index on either side.
  TKSDBTableDefinition d = Current();
  d.IndexDefinitions[KSDB_TEXT_INDEX_POS].KeyFields[0] = kName;
  Alter(d);
  d = Current();
  d.IndexDefinitions[2].KeyUnique = true;
  Alter(d);
  EXPECT_EQ(losses, (std::vector<TLoss>{{1, "ByPoints"}, {1, "ByPoints"}}));
  EXPECT_EQ(Rows(), (std::vector<TRow>{kRows[0], kRows[1], kRows[4]}));
  WithCursor([&](TKSDBCursor& c) {
    EXPECT_TRUE(c.VerifyAllIndexes());
    std::vector<uint8_t> r(c.RecordSize());
    // Slot 0 is walked as well; each index must have lost the keys of Cy and Dee and hold the
    // other three.
    for (int32_t slot = 0; slot <= c.IndexCount(); ++slot) {
      c.SetIndexPos(slot);
      int32_t keys = 0;
      c.SetToBegin();
      while (c.GetNextRecord(r.data()) == 0) ++keys;
      EXPECT_EQ(keys, 3) << slot;
    }
    TKSDBSparseBitmap set;
    // Bits stand for physical record numbers, so the set is sized by the slots in use and not by
    // the number of records, which is smaller once records were dropped.
    set.SetBitCount(c.PhysicalRecordsUsed());
    c.BuildTextSearchSet(set, kName, "Dee", "Name");
    EXPECT_EQ(set.TotalBitsSet(), 0);
    c.BuildTextSearchSet(set, kName, "Ann", "Name");
    EXPECT_EQ(set.TotalBitsSet(), 1);
    return 0;
  });
}

TEST_F(AlterTable, NewStopWordsRebuildOnlyTheFullTextIndex) {
  TKSDBTableDefinition d = Current();
  d.IndexDefinitions[KSDB_TEXT_INDEX_POS].KeyFields[0] = kName;
  Alter(d);
  auto roots = [&] {
    return WithCursor([](TKSDBCursor& c) {
      TKSDBIndexHeader h;
      c.GetIndexHeader(h);
      return h.RootPages;
    });
  };
  const auto before = roots();
  const TSnapshot records = Snapshot();
  // The first alteration's index backup would make Path answer 'B' by itself. With it removed, 'B'
  // means that the second alteration wrote one.
  std::filesystem::remove(dir.File("Club" + KSDBGetEngineManager()->IndexBackupExtension()));
  d = Current();
  d.NewTextIndexStopWords = std::vector<std::string>{"ann"};
  Alter(d);
  EXPECT_EQ(Path(), 'B');
  const auto after = roots();
  // The same root pages for slots 0 to 3 show that these indexes were left in place. The full-text
  // root is not compared, as that index is the one to be rebuilt.
  for (int32_t slot = 0; slot <= 3; ++slot) EXPECT_EQ(after[slot], before[slot]) << slot;
  EXPECT_EQ(Snapshot(), records);
  WithCursor([](TKSDBCursor& c) {
    // One word means that the new list replaced the table's former stop words and was not added to
    // them.
    EXPECT_EQ(c.GetTextStopWords().Count(), 1);
    std::vector<uint8_t> r(c.RecordSize());
    for (int32_t n = 1; n <= c.PhysicalRecordsUsed(); ++n) {
      c.ReadRecord(n, r.data());
      EXPECT_TRUE(c.VerifyTextKeys(r.data(), n)) << n;
    }
    TKSDBSparseBitmap set;
    set.SetBitCount(c.PhysicalRecordsUsed());
    c.BuildTextSearchSet(set, kName, "Ben", "Name");
    EXPECT_EQ(set.TotalBitsSet(), 1);
    return 0;
  });
}

// A password that the session did not know is known only while the table
// is restructured; afterwards the table opens as any encrypted table does,
// once the password is given.  A password the session knew stays known, and
// an abandoned encryption forgets the new one as well.
TEST_F(AlterTable, ANewPasswordIsKnownOnlyWhileTheTableIsEncrypted) {
  dir.AddPassword("secret");
  TKSDBSessionManager& s = session->Session();
  TKSDBTableDefinition d = Current();
  DropField(d, kTag);
  d.NewEncrypted = true;
  d.NewPassword = "secret";
  // Dropping Tag is there to raise a question during the encryption. Refusing it must bring back
  // the rows with their tags, in a table that opens without a password.
  Alter(d, [](size_t, bool& cont, bool&) { cont = false; });
  EXPECT_FALSE(s.CheckForPassword("secret"));
  EXPECT_EQ(Rows(), kRows);

  // The same definition can be used again because the refused alteration left the table as it
  // described it.
  Alter(d, [&](size_t, bool&, bool& stop) {
    EXPECT_TRUE(s.CheckForPassword("secret")) << "known during the copy";
    stop = true;
  });
  EXPECT_FALSE(s.CheckForPassword("secret"));
  EXPECT_EQ(EngineErrorOf([&] { WithCursor([](TKSDBCursor&) { return 0; }); }), KSDB_NOTSUFFTABLERIGHTS);
  int asked = 0;
  // The handler supplies the password and returns true, and the open goes on. Rows opens the table
  // once, so one call is expected; the password then stays with the session for the last part.
  s.SetOnPassword([&](TKSDBSessionManager& who) {
    ++asked;
    who.AddPassword("secret");
    return true;
  });
  EXPECT_EQ(Rows(), ChangedRows([](TRow& r) { r.Tag = "-"; }));
  EXPECT_EQ(asked, 1);
  // The handler refers to the local counter, so it is taken off before the test ends.
  s.SetOnPassword({});

  // Known before: a new restructure under the same password keeps it.
  d = Current();
  d.NewEncrypted = true;
  d.NewPassword = "secret";
  Field(d, kName).Length = 3;
  Alter(d);
  EXPECT_TRUE(s.CheckForPassword("secret"));
  EXPECT_EQ(Rows().front().Name, "Ann");
}

TEST_F(AlterTable, RefusedAlterationsTouchNothing) {
  const TSnapshot before = Snapshot();
  const std::set<std::string> files = Files();
  TKSDBTableDefinition bad = Current();
  // The names in the table start with a letter; this one starts with a digit and is refused.
  bad.IndexDefinitions[2].IndexName = "2nd";
  EXPECT_EQ(EngineErrorOf([&] { Alter(bad); }), KSDB_INVALIDINDEXNAME);
  TKSDBTableDefinition wrongKey = Current();
  // No field has number 77, so the key leads nowhere.
  wrongKey.IndexDefinitions[1].KeyFields[0] = 77;
  EXPECT_EQ(EngineErrorOf([&] { Alter(wrongKey); }), KSDB_INVALIDIDXDESC);

  TKSDBCursor* shared = TKSDBCursor::Create(&session->Db());
  shared->SetTableName("Club");
  EXPECT_EQ(EngineErrorOf([&] { shared->AlterTable(Current(), false, false, false); }), KSDB_NEEDEXCLACCESS);
  // Read before the exclusive open: Current opens a cursor of its own, which the exclusive one
  // would keep out.
  const TKSDBTableDefinition same = Current();
  shared->SetExclusive(true);
  shared->OpenCursor();
  EXPECT_EQ(EngineErrorOf([&] { shared->AlterTable(same, false, false, false); }), KSDB_TABLEOPEN);
  // The exclusive cursor has to go before Snapshot can open the table.
  shared->Destroy();

  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Files(), files);
}

TEST_F(AlterTable, SuppressedBackupsLeaveNoFilesBehind) {
  const std::set<std::string> files = Files();
  TKSDBTableDefinition d = Current();
  DropField(d, kTag);
  // Path would be of no use here, since it reads the backups. The files are compared only after
  // both a restructure and a rebuild, so neither may leave one.
  Alter(d, {}, true);
  d = Current();
  AddUniquePointsIndex(d);
  Alter(d, {}, true);
  EXPECT_EQ(Files(), files);
  EXPECT_EQ(Rows().size(), 3u);
}

TEST_F(AlterTable, IndexExistsNamesTheTablesIndexes) {
  WithCursor([](TKSDBCursor& c) {
    EXPECT_TRUE(c.IndexExists("ByCode"));
    // Index names are matched without regard to case.
    EXPECT_TRUE(c.IndexExists("byname"));
    EXPECT_FALSE(c.IndexExists("ByPts"));
    return 0;
  });
}

}  // namespace
}  // namespace kstest
