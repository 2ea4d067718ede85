// Field access, defaults, validity checks, auto-increment values, record
// IDs across the wrap, the error hook, read-only cursors, names and the
// index maintenance of an open table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdblb/text_dates.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::tables;

// Fields after the club's three: 4 Fixed (fixed string 8), 5 Shout (upper
// case), 6 Needed (required), 7 Flag (boolean, minimum FALSE), 8 Big
// (largeint, maximum beyond 32 bits), 9 Serial (auto-increment), 10 Low
// (integer, minimum 5), 11 Start (integer, default 42), 12 Joined (date,
// default 2024-02-29).
std::vector<TKSDBFieldDefinition> CheckedFields() {
  std::vector<TKSDBFieldDefinition> f = {
      MakeField(4, "Fixed", KSDB_TYPE_STRING, 8, KSDB_SUBTYPE_FIXED), MakeField(5, "Shout", KSDB_TYPE_STRING, 8),
      MakeField(6, "Needed", KSDB_TYPE_STRING, 8),  MakeField(7, "Flag", KSDB_TYPE_BOOLEAN),
      MakeField(8, "Big", KSDB_TYPE_LARGEINT),      MakeField(9, "Serial", KSDB_TYPE_INTEGER, 0, KSDB_SUBTYPE_AUTOINC),
      MakeField(10, "Low", KSDB_TYPE_INTEGER),      MakeField(11, "Start", KSDB_TYPE_INTEGER),
      MakeField(12, "Joined", KSDB_TYPE_DATE)};
  // The vector starts at field 4, so f[n] is field n + 4: f[1] is Shout and f[8] is Joined. A
  // field put in anywhere but at the end shifts these indexes as well as the field numbers the
  // tests use.
  f[1].CharCase = 2;
  f[2].Required = true;
  f[3].Minimum = "FALSE";
  // Limits and defaults are texts whatever the field's type. 4000000000 is above INT32_MAX
  // (2147483647), so a check done in 32 bits could not hold it.
  f[4].Maximum = "4000000000";
  f[6].Minimum = "5";
  f[7].Default = "42";
  f[8].Default = "2024-02-29";
  return f;
}

// Gives each test a new table with the checked fields, opened shared. The helpers work through c,
// so a test may put another cursor there, as the exclusive reopening does; TearDown destroys
// whichever one it finds.
class CursorFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<TSession>(dir.path());
    TTableOptions options;
    options.ExtraFields = CheckedFields();
    CreateClubTable(session->Db(), "Checks", options);
    c = session->Open("Checks");
  }
  void TearDown() override {
    // The cursor belongs to the session's database and goes first. It is null when SetUp fails
    // before the table is open.
    if (c != nullptr) c->Destroy();
    session.reset();
  }
  // The counters change in the header only under the cursor's own hold of
  // the table: an exclusive cursor.
  void ReopenExclusive() {
    // The exclusive open needs the table to itself, so the shared cursor has to let go of it
    // first.
    c->Destroy();
    c = session->Open("Checks", true);
  }
  // A record that passes every check.
  std::vector<uint8_t> Valid(int32_t code) {
    // Name and points are the same in every such record and only the code differs. Two records
    // with one code therefore break a unique key, which the tests use on purpose, and records with
    // different codes do not.
    std::vector<uint8_t> r = ClubRecord(*c, {"N", code, 1});
    c->PutField(6, r.data(), "yes");
    return r;
  }
  // Blank comes back as a marker text, so that it cannot be mistaken for an empty value. The
  // buffer of 32 is enough for the longest text read here, 16 characters and the terminator.
  std::string Text(const uint8_t* r, int32_t field) {
    char buffer[32] = {};
    bool blank = false;
    c->GetField(field, r, buffer, blank);
    return blank ? "<blank>" : std::string(buffer);
  }
  // For fields whose value takes four bytes, integers and dates. The blank flag is dropped, so a
  // result of 0 does not tell a blank field from a zero.
  int32_t Int(const uint8_t* r, int32_t field) {
    int32_t v = 0;
    bool blank = false;
    c->GetField(field, r, &v, blank);
    return v;
  }

  TempDir dir;
  std::unique_ptr<TSession> session;
  TKSDBCursor* c = nullptr;
};

TEST_F(CursorFieldsTest, StringValuesAreCutTrimmedAndCased) {
  struct Case {
    int32_t Field;
    const char* Put;
    const char* Stored;
  } cases[] = {
      {1, "", "<blank>"},                          // empty is blank
      {1, "Ruth  ", "Ruth"},                       // trailing blanks go
      {4, "ab  ", "ab  "},                         // not in a fixed string
      {1, "ABCDEFGHIJKLMNOPQRSTU", "ABCDEFGHIJKLMNOP"},  // cut to 16
      {5, "shout", "SHOUT"},                       // upper case
  };
  // Every case starts from a zeroed record, so no value is left over from the case before. In the
  // cutting case 21 letters go in, A to U; P is the 16th, so Q to U are lost.
  for (const Case& k : cases) {
    std::vector<uint8_t> r(c->RecordSize(), 0);
    c->PutField(k.Field, r.data(), k.Put);
    EXPECT_EQ(Text(r.data(), k.Field), k.Stored) << k.Put;
  }
  std::vector<uint8_t> r(c->RecordSize(), 0);
  c->PutField(1, r.data(), "x");
  // A null value clears a field that already holds one.
  c->PutField(1, r.data(), nullptr);
  EXPECT_EQ(Text(r.data(), 1), "<blank>");
  // The club's three fields and the nine checked ones make 12, so 13 is the first position out of
  // range.
  EXPECT_EQ(EngineErrorOf([&] { c->GetFieldDefinitionByPos(13); }), KSDB_OUTOFRANGE);
  EXPECT_EQ(EngineErrorOf([&] { c->GetFieldDefinitionByName("Nope"); }), KSDB_OUTOFRANGE);
  // Names are looked up without regard to case: the field is defined as "Big".
  EXPECT_EQ(c->GetFieldDefinitionByName("big")->FieldNum, 8);
}

TEST_F(CursorFieldsTest, DefaultsFillANewRecord) {
  // The filler stands for a buffer used before. A field that InitRecord passed over would show
  // these bytes instead of its default or blank.
  std::vector<uint8_t> r(c->RecordSize(), 0xCC);
  c->InitRecord(r.data());
  EXPECT_EQ(Int(r.data(), 11), 42);
  // A date is held as an integer, so the default's text is taken through the same conversion
  // before the two are compared.
  EXPECT_EQ(Int(r.data(), 12), KSDBDateTimeToStoredDate(KSDBAnsiStrToDate("2024-02-29")));
  EXPECT_EQ(Text(r.data(), 1), "<blank>");
}

TEST_F(CursorFieldsTest, ValidityChecksRaiseTheirCodes) {
  struct Case {
    const char* What;
    std::function<void(std::vector<uint8_t>&)> Change;
    // The error code the append must raise, or 0 when it must accept the record.
    uint16_t Code;
  } cases[] = {
      {"required string left empty", [&](auto& r) { c->PutField(6, r.data(), ""); }, KSDB_REQDERR},
      {"blank integer with a minimum", [&](auto& r) { c->PutField(10, r.data(), nullptr); }, 0},
      {"integer below its minimum", [&](auto& r) { int32_t v = 4; c->PutField(10, r.data(), &v); }, KSDB_MINVALERR},
      {"TRUE against minimum FALSE", [&](auto& r) { uint16_t v = 1; c->PutField(7, r.data(), &v); }, KSDB_MINVALERR},
      {"FALSE against minimum FALSE", [&](auto& r) { uint16_t v = 0; c->PutField(7, r.data(), &v); }, 0},
      {"largeint between 2^31 and the maximum", [&](auto& r) { int64_t v = 3000000000; c->PutField(8, r.data(), &v); }, 0},
      {"largeint above the maximum", [&](auto& r) { int64_t v = 4000000001; c->PutField(8, r.data(), &v); }, KSDB_MAXVALERR},
  };
  // Each case has a code of its own, so an append can fail only by the check under test and not by
  // a key violation with a record accepted earlier.
  int32_t code = 1;
  for (const Case& k : cases) {
    std::vector<uint8_t> r = Valid(code++);
    k.Change(r);
    try {
      c->AppendRecord(r.data());
      // Reached only when the append went through, which is right just for the cases with code 0;
      // for the others this line reports the missing error.
      EXPECT_EQ(0, k.Code) << k.What;
    } catch (const EKSDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), k.Code) << k.What;
      EXPECT_FALSE(e.ErrorFieldName().empty()) << k.What;
    }
  }
  // Three of the seven cases have code 0: the blank integer, FALSE, and 3000000000. The four
  // refused records must leave neither a record nor a key behind.
  EXPECT_EQ(c->RecordCount(), 3);
  EXPECT_TRUE(c->VerifyAllIndexes());
}

TEST_F(CursorFieldsTest, AutoIncrementValuesFollowTheCounter) {
  // The counter wraps below the values taken, which verify reports.
  dir.MarkDamaged("Checks");
  ReopenExclusive();
  // A null serial leaves the field blank, and the append then fills it from the counter. The
  // result is read from the cursor's current record, which shows what was stored.
  auto appendSerial = [&](int32_t code, const int32_t* serial) {
    std::vector<uint8_t> r = Valid(code);
    c->PutField(9, r.data(), serial);
    c->AppendRecord(r.data());
    return Int(c->CurrentRecord(), 9);
  };
  EXPECT_EQ(appendSerial(1, nullptr), 1);
  EXPECT_EQ(appendSerial(2, nullptr), 2);
  const int32_t given = 500;
  // A value the caller gives is kept, and the counter moves up to it: after 500 the next blank
  // serial becomes 501.
  EXPECT_EQ(appendSerial(3, &given), 500);
  EXPECT_EQ(c->LastAutoIncID(), 500);
  EXPECT_EQ(appendSerial(4, nullptr), 501);
  c->SetLastAutoIncID(INT32_MAX);
  // The value after INT32_MAX is 1, not a negative number. The first record has 1 already, and the
  // append still succeeds, since no unique key covers this field.
  EXPECT_EQ(appendSerial(5, nullptr), 1);
  EXPECT_EQ(c->LastAutoIncID(), 1);
  EXPECT_EQ(session->Session().SessionLastAutoInc(), 1u);
}

TEST_F(CursorFieldsTest, RecordIDsStayUniqueAcrossTheWrap) {
  // The counter wraps below the IDs taken, which verify reports.
  dir.MarkDamaged("Checks");
  ReopenExclusive();
  for (int32_t code = 1; code <= 3; ++code) {
    std::vector<uint8_t> r = Valid(code);
    c->AppendRecord(r.data());
  }
  // IDs 1..3 are taken; the counter stands two below the wrap.
  c->SetLastRecordID(INT32_MAX - 2);
  std::vector<int32_t> ids;
  for (int32_t code = 4; code <= 8; ++code) {
    std::vector<uint8_t> r = Valid(code);
    c->AppendRecord(r.data());
    ids.push_back(TKSDBCursor::GetRecordID(c->CurrentRecord()));
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{INT32_MAX - 1, INT32_MAX, 4, 5, 6}));
  EXPECT_EQ(c->LastRecordID(), 6);
  // A refused record uses up no ID.
  std::vector<uint8_t> dup = Valid(8);
  // Code 8 was used by the last record of the loop, so the unique key refuses this one. The
  // counter must still stand at 6, which the ID 7 of the next append shows.
  EXPECT_EQ(EngineErrorOf([&] { c->AppendRecord(dup.data()); }), KSDB_KEYVIOL);
  std::vector<uint8_t> r = Valid(9);
  c->AppendRecord(r.data());
  EXPECT_EQ(TKSDBCursor::GetRecordID(c->CurrentRecord()), 7);
  EXPECT_TRUE(c->VerifyAllIndexes());
}

TEST_F(CursorFieldsTest, ErrorHookRetriesAbortsOrPasses) {
  std::vector<uint8_t> first = Valid(1);
  c->AppendRecord(first.data());
  TKSDBEngineManager* engine = KSDBGetEngineManager();
  // The three answers end differently for the caller: fail lets the engine's error through, abort
  // replaces it with EAbort, and retry runs the insert again.
  for (uint8_t answer : {erFail, erAbort, erRetry}) {
    int calls = 0;
    engine->OnError = [&](uint8_t kind, TKSDBSessionManager*, TKSDBSessionDatabase*, TKSDBCursor*, int32_t recno,
                          const void* buffer, const std::exception&, uint8_t& response) {
      EXPECT_EQ(kind, etInsertFailed);
      // A refused insert has no physical record yet, hence no number to report.
      EXPECT_EQ(recno, -1);
      ++calls;
      // The retry mends the record before the insert runs again.
      if (answer == erRetry) {
        const int32_t code = 2;
        // The hook gets the record as const, but the retry works only if the record itself
        // changes. The new code 2 is free, while 1 would break the key again.
        c->PutField(2, static_cast<uint8_t*>(const_cast<void*>(buffer)), &code);
      }
      response = answer;
    };
    std::vector<uint8_t> dup = Valid(1);
    if (answer == erFail) {
      EXPECT_EQ(EngineErrorOf([&] { c->AppendRecord(dup.data()); }), KSDB_KEYVIOL);
    } else if (answer == erAbort) {
      EXPECT_THROW(c->AppendRecord(dup.data()), ks::EAbort);
    } else {
      c->AppendRecord(dup.data());
      EXPECT_EQ(c->RecordCount(), 2);
    }
    // One call is right for the retry too: the second insert succeeds and so does not reach the
    // hook.
    EXPECT_EQ(calls, 1);
  }
  // The hook refers to locals of this test by reference, so it must not stay in the engine manager
  // after they are gone.
  engine->OnError = nullptr;
}

TEST_F(CursorFieldsTest, ReadOnlyCursorAndNames) {
  c->Destroy();
  // The cursor is made by hand because its name and read-only flag have to be set before it opens.
  c = TKSDBCursor::Create(&session->Db());
  // A file path is reduced to the table's name: the folder and the extension go.
  c->SetTableName(dir.path() + "/Checks.dat");
  EXPECT_EQ(c->TableName(), "Checks");
  c->SetTableName(std::string(70, 'T'));
  EXPECT_EQ(c->TableName(), std::string(60, 'T'));
  c->SetTableName("Checks");
  c->SetErrorTableName("Shown");
  // The error name changes only what is shown. The open below still takes the table from the name
  // set before it.
  EXPECT_EQ(c->ProperTableName(), "Shown");
  c->SetReadOnly(true);
  c->OpenCursor();
  EXPECT_EQ(EngineErrorOf([&] { c->SetTableName("Other"); }), KSDB_TABLEOPEN);
  std::vector<uint8_t> r = Valid(1);
  EXPECT_EQ(EngineErrorOf([&] { c->AppendRecord(r.data()); }), KSDB_OSEACCES);
  EXPECT_EQ(c->BlobBlockBufferSize(), 512 - 18);
  EXPECT_EQ(c->IndexPageBufferSize(), 4096 - 13);
}

// --- Index maintenance of an open table ---------------------------------------

class CursorIndexTest : public ::testing::Test {
 protected:
  // The table starts without secondary indexes, so each test builds its own, and the cursor is
  // exclusive because index changes demand it. B and C share code 2, and A and B share 5 points;
  // the names are all different.
  void SetUp() override {
    session = std::make_unique<TSession>(dir.path());
    TTableOptions options;
    options.Indexes = false;
    CreateClubTable(session->Db(), "Club", options);
    c = session->Open("Club", true);
    for (const TClubber& m : std::vector<TClubber>{{"A", 1, 5}, {"B", 2, 5}, {"C", 2, 7}, {"D", 3, 9}}) {
      std::vector<uint8_t> r = ClubRecord(*c, m);
      c->AppendRecord(r.data());
    }
  }
  // There is no null check here, so a test that closes the cursor must leave another open one in
  // c.
  void TearDown() override {
    c->Destroy();
    session.reset();
  }
  // Lists the names in the order of the index that is current, from the first record until
  // GetNextRecord returns something other than 0. It moves the cursor.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    std::vector<uint8_t> r(c->RecordSize());
    c->SetToBegin();
    while (c->GetNextRecord(r.data()) == 0) names.push_back(ReadClubber(*c, r.data()).Name);
    return names;
  }
  TKSDBFieldDefinition Field(int32_t n) { return *c->GetFieldDefinitionByPos(n); }

  TempDir dir;
  std::unique_ptr<TSession> session;
  TKSDBCursor* c = nullptr;
};

TEST_F(CursorIndexTest, AUniqueIndexOverDuplicatesDropsTheLaterRecord) {
  // B and C both have code 2. C was appended later and is the one dropped, which leaves A (1), B
  // (2) and D (3) in code order.
  c->AddSecondaryIndex(MakeIndex("ByCode", Field(2), true), true, false, false);
  EXPECT_EQ(c->TotalRecordCount(), 3);
  c->SetIndexName("ByCode");
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "D"}));
  EXPECT_TRUE(c->VerifyAllIndexes());
}

TEST_F(CursorIndexTest, TheDataLostHandlerCanStopTheBuild) {
  int asked = 0;
  c->OnDataLost = [&](uint8_t cause, const std::string& context, bool& cont, bool&) {
    EXPECT_EQ(cause, 1);
    EXPECT_EQ(context, "ByCode");
    ++asked;
    cont = false;
  };
  // Stopping is not an error: the call returns normally, and only the index count and the records
  // show that nothing was built.
  c->AddSecondaryIndex(MakeIndex("ByCode", Field(2), true), false, false, false);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(c->IndexCount(), 0) << "the saved index file is back";
  EXPECT_EQ(c->TotalRecordCount(), 4);
  EXPECT_TRUE(c->VerifyAllIndexes());
}

// Continue false at a later question, or a failure there, leaves the table
// exactly as it was: the record that broke the key at the first question is
// still there with its keys, and no saved index file stays behind.  A data
// cache of one record writes any changed record out at once.
TEST_F(CursorIndexTest, AnAbandonedOrFailedBuildLeavesTheTableAsItWas) {
  const tables::TOneRecordDataCache cache;
  c->Destroy();
  // Opened again while the small cache is in force; the cache object lives until the test ends.
  c = session->Open("Club", true);
  // E shares code 3 with D, as C shares 2 with B. The unique index on the code therefore meets two
  // breaking records and asks twice.
  std::vector<uint8_t> e = ClubRecord(*c, {"E", 3, 1});
  c->AppendRecord(e.data());
  // With this index in place, the undone build has a secondary index to bring back, not just the
  // primary one.
  c->AddSecondaryIndex(MakeIndex("ByPoints", Field(3), false), false, false, false);
  // Every record slot, each index's definition and order, the count and the
  // folder's files.
  auto state = [&] {
    std::vector<std::string> s;
    std::vector<uint8_t> r(c->RecordSize());
    for (int32_t n = 1; n <= c->PhysicalRecordsUsed(); ++n) {
      c->ReadRecord(n, r.data());
      s.emplace_back(r.begin(), r.end());
    }
    // Slot 0 is the primary index and the secondary ones follow, so the last slot equals
    // IndexCount. With one secondary index the loop visits 0 and 1.
    for (int32_t slot = 0; slot <= c->IndexCount(); ++slot) {
      c->SetIndexPos(slot);
      std::string text = c->GetIndexDefinition(slot).IndexName + ":";
      for (const std::string& name : Names()) text += name;
      s.push_back(text);
    }
    s.push_back(std::to_string(c->TotalRecordCount()));
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      files.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted to make two states
    // comparable.
    std::sort(files.begin(), files.end());
    s.insert(s.end(), files.begin(), files.end());
    return s;
  };
  // Taken once for both rounds: the failing round starts from what the abandoned one left, which
  // must already equal this state.
  const std::vector<std::string> before = state();
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failing" : "abandoned");
    int asked = 0;
    c->OnDataLost = [&](uint8_t, const std::string&, bool& cont, bool&) {
      // The first question is left as it came, so the build goes on and has accepted the loss of
      // one record when the second question stops it.
      if (++asked < 2) return;
      if (fail) throw std::runtime_error("handler fails");
      cont = false;
    };
    auto build = [&] { c->AddSecondaryIndex(MakeIndex("ByCode", Field(2), true), false, false, false); };
    if (fail)
      EXPECT_THROW(build(), std::runtime_error);
    else
      build();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(state(), before);
    EXPECT_TRUE(c->VerifyAllIndexes());
  }
}

TEST_F(CursorIndexTest, PrimaryIndexComesAndGoes) {
  c->AddSecondaryIndex(MakeIndex("ByPoints", Field(3), false, true), false, false, false);
  TKSDBIndexDefinition primary = MakeIndex("", Field(1), true);
  // The names are unique, so this build loses no record, unlike one on the code.
  c->AddPrimaryIndex(primary, false, false, false);
  EXPECT_FALSE(c->AutoPrimaryIndex());
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C", "D"}));
  // Only the name repeats; code and points are new. The violation can therefore come from no index
  // but the primary one.
  std::vector<uint8_t> dup = ClubRecord(*c, {"B", 8, 8});
  try {
    c->AppendRecord(dup.data());
    ADD_FAILURE() << "no key violation";
  } catch (const EKSDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), KSDB_KEYVIOL);
    EXPECT_EQ(e.ErrorIndexName(), "Primary");
  }
  // An empty name stands for the primary index, though errors call it "Primary". Deleting it
  // brings the automatic one back and keeps the records.
  c->DeleteIndex("");
  EXPECT_TRUE(c->AutoPrimaryIndex());
  EXPECT_EQ(c->RecordCount(), 4);
  EXPECT_TRUE(c->VerifyAllIndexes());
  EXPECT_EQ(EngineErrorOf([&] { c->DeleteIndex("Nothing"); }), KSDB_INVALIDINDEXNAME);
  c->DeleteAllIndexes();
  EXPECT_EQ(c->IndexCount(), 0);
  EXPECT_EQ(Names().size(), 4u);
}

TEST_F(CursorIndexTest, SharedCursorsMayNotChangeIndexes) {
  TKSDBCursor* shared = nullptr;
  // The shared open below would meet the exclusive hold of this cursor, so that one is closed
  // first.
  c->Destroy();
  shared = session->Open("Club");
  EXPECT_EQ(EngineErrorOf([&] {
              shared->AddSecondaryIndex(MakeIndex("ByCode", *shared->GetFieldDefinitionByPos(2), true), false, false,
                                        false);
            }),
            KSDB_NEEDEXCLACCESS);
  EXPECT_EQ(EngineErrorOf([&] { shared->DeleteAllIndexes(); }), KSDB_NEEDEXCLACCESS);
  // TearDown destroys c, which still points to the cursor destroyed above; handing over the shared
  // one keeps that call valid and closes the table.
  c = shared;
}

}  // namespace
}  // namespace kstest

// --- Full-text parameters ------------------------------------------------------

namespace kstest {
namespace {

TEST(CursorTextParamsTest, StoredInTheIndexFileAcrossPages) {
  TempDir dir;
  TSession s(dir.path());
  CreateClubTable(s.Db(), "Club");
  TKSDBCursor* c = s.Open("Club");
  std::vector<std::string> defaults;
  for (int32_t i = 0; i < c->GetTextStopWords().Count(); ++i) defaults.push_back(c->GetTextStopWords().Get(i));
  EXPECT_EQ(defaults.size(), KSDBDefaultStopWords().size());
  EXPECT_EQ(c->GetTextSpaceChars(), KSDBDefaultTextSpaceChars());

  // 600 words of 10 characters fill more than one page; one word's length
  // ends a page and its characters start the next.
  std::vector<std::string> words;
  for (int32_t i = 0; i < 600; ++i) {
    char w[16];
    std::snprintf(w, sizeof w, "word%06d", i);
    words.push_back(w);
  }
  TKSDBTextCharSet space, include;
  space.Include(' ');
  space.Include('-');
  include.Include('#');
  const int64_t before = c->IndexFileSize();
  c->SetTextIndexParams(&words, space, include);
  // Closing the cursor makes the checks below read the parameters through a new one, not from the
  // one they were set on.
  c->Destroy();

  c = s.Open("Club");
  // The words alone have 6000 characters, more than a page of 4096 bytes; the whole set of
  // parameters adds three pages to the file.
  EXPECT_EQ(c->IndexFileSize(), before + 3 * c->IndexPageSize());
  std::vector<std::string> read;
  for (int32_t i = 0; i < c->GetTextStopWords().Count(); ++i) read.push_back(c->GetTextStopWords().Get(i));
  EXPECT_EQ(read, words);
  EXPECT_EQ(c->GetTextSpaceChars(), space);
  EXPECT_EQ(c->GetTextIncludeChars(), include);
  c->Destroy();

  // A chain that starts on a page of another kind is damaged.
  c = s.Open("Club");
  std::vector<uint8_t> r = ClubRecord(*c, {"A", 1, 1});
  // The table has been empty so far. This record gives the primary index a key, so its root page
  // can serve below as the page of the wrong kind.
  c->AppendRecord(r.data());
  TKSDBIndexFile& index = c->TableManager()->IndexFile();
  index.SetDataRootPageNumber(KSDB_TEXT_INDEX_POS, index.GetRootPageNumber(0));
  TKSDBCursor* other = TKSDBCursor::Create(&s.Db());
  other->SetTableName("Club");
  // The open itself must succeed. The damage is reported only when the parameters are asked for.
  other->OpenCursor(false, false);
  EXPECT_EQ(EngineErrorOf([&] { other->GetTextIndexParams(); }), KSDB_INDEXCORRUPT);
  other->Destroy();
  // The false root is taken out while c still holds the table, so that it is not left behind when
  // the table closes.
  index.SetDataRootPageNumber(KSDB_TEXT_INDEX_POS, 0);
  c->Destroy();
}

}  // namespace
}  // namespace kstest
