// CREATE TABLE: the definitions it builds, byte for byte where they are
// stored, the table the engine makes of them, and the program's own schema
// script run through prepared statements.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/cursor.h"
#include "tests/engine/sql/statements/statement_fixture.h"

namespace kstest::sql {
namespace {

using namespace ksdb;

using TBytes = std::array<uint8_t, 768>;

// The buffer starts zeroed, so bytes that Encode leaves alone compare as zero and not as stack
// contents.
TBytes Encoded(const TKSDBFieldDefinition& d) {
  TBytes b{};
  d.Encode(b.data());
  return b;
}

TBytes Encoded(const TKSDBIndexDefinition& d) {
  TBytes b{};
  d.Encode(b.data());
  return b;
}

// Low byte first: the bytes 2, 1 give 2 + 256 = 258.
uint16_t U16(const TBytes& b, int at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
// The byte at the offset is the length and the characters follow it: 4, N, a, m, e gives "Name",
// and a length of 0 gives an empty string.
std::string Text(const TBytes& b, int at) { return std::string(reinterpret_cast<const char*>(&b[at + 1]), b[at]); }

// Every stored item the statement writes, by its offset in the 768 bytes.
struct TFieldBytes {
  uint16_t FieldNum;
  std::string Name, Description;
  uint8_t DataType, SubType;
  uint16_t Length;
  // As the expected rows below show, NOT NULL is stored as Required 1 and CHARCASE UPPER as
  // CharCase 2.
  uint8_t Decimals, Required, CharCase;
  std::string Minimum, Maximum, Default;
  uint8_t Compression;
  bool operator==(const TFieldBytes&) const = default;
};

TFieldBytes FieldBytes(const TBytes& b) {
  // The values fill the members by position, so this list and the struct must keep the same order.
  // The three limits stand 101 bytes apart (176, 277, 378), a length byte and up to 100 characters
  // each.
  return {U16(b, 0), Text(b, 2),  Text(b, 63), b[164], b[165], U16(b, 166), b[168],
          b[174],    b[175],      Text(b, 176), Text(b, 277), Text(b, 378), b[479]};
}

// Descending describes the whole index, while DescendingFields has one flag per key field.
struct TIndexBytes {
  std::string Name;
  uint8_t Descending, CaseInsensitive, Unique, Compression, FieldCount;
  std::vector<uint16_t> Fields;
  std::vector<uint8_t> DescendingFields;
  uint8_t NoKeyStatistics;
  bool operator==(const TIndexBytes&) const = default;
};

TIndexBytes IndexBytes(const TBytes& b) {
  // The two lists start empty and are filled below for the stored field count only, so unused key
  // slots take no part in a comparison.
  TIndexBytes x{Text(b, 0), b[126], b[127], b[128], b[129], b[130], {}, {}, b[515]};
  for (int k = 0; k < b[130]; ++k) {
    // Field numbers take two bytes each and the descending flags one: key field 1 has its number
    // at 261 and its flag at 132.
    x.Fields.push_back(U16(b, 259 + 2 * k));
    x.DescendingFields.push_back(b[131 + k]);
  }
  return x;
}

// These two operators give test failures a short label; the comparison itself still covers every
// member.
std::ostream& operator<<(std::ostream& o, const TFieldBytes& f) { return o << f.FieldNum << ":" << f.Name; }
std::ostream& operator<<(std::ostream& o, const TIndexBytes& x) { return o << "'" << x.Name << "'/" << int(x.FieldCount); }

// Covers the column clauses, both kinds of key and the table clauses in one statement. The stop
// words are joined from two literals, so the space that opens ' of' is needed to keep "the" and
// "of" apart.
const char* kClubTable =
    "CREATE TABLE club (\n"
    "  Name VARCHAR(20) DESCRIPTION 'Full name' NOT NULL DEFAULT 'Ann' MIN 'A' MAX 'Zz' CHARCASE UPPER,\n"
    "  Code INTEGER NULLABLE DEFAULT -5,\n"
    "  Notes MEMO COMPRESS 6,\n"
    "  Amount DECIMAL(10,2),\n"
    "  Tag BYTES(4),\n"
    "  PRIMARY KEY (Code DESC, Name) COMPRESS NONE\n"
    "  TEXT INDEX (Notes) STOP WORDS 'an the' + ' of'\n"
    "  DESCRIPTION 'Clubbers' USER MINOR VERSION 7 USER MAJOR VERSION 3)";

// A clause not written reads as 0 or an empty text. DECIMAL(10,2) leaves its scale 2 in Decimals
// and no length, and the default -5 is stored as text.
const std::vector<TFieldBytes> kClubFields = {
    {1, "Name", "Full name", KSDB_TYPE_STRING, 0, 20, 0, 1, 2, "A", "Zz", "Ann", 0},
    {2, "Code", "", KSDB_TYPE_INTEGER, 0, 0, 0, 0, 0, "", "", "-5", 0},
    {3, "Notes", "", KSDB_TYPE_BLOB, KSDB_SUBTYPE_MEMO, 0, 0, 0, 0, "", "", "", 6},
    {4, "Amount", "", KSDB_TYPE_BCD, 0, 0, 2, 0, 0, "", "", "", 0},
    {5, "Tag", "", KSDB_TYPE_BYTES, 0, 4, 0, 0, 0, "", "", "", 0},
};

class CreateTable : public StatementTest {};

TEST_F(CreateTable, BuildsTheStoredDefinitionsAndTheTableReadsThemBack) {
  TKSDBStatementManager& s = NewStatement();
  s.PrepareStatement(kClubTable);
  // The definitions are read after PrepareStatement and before any execution: parsing alone builds
  // them.
  const TKSDBQueryManager& q = *s.QueryManager();
  ASSERT_EQ(q.FieldDefinitions().size(), kClubFields.size());
  for (size_t i = 0; i < kClubFields.size(); ++i) EXPECT_EQ(FieldBytes(Encoded(q.FieldDefinitions()[i])), kClubFields[i]);
  // Fields holds column numbers in key order: Code is column 2 and Name column 1. One DESC field
  // is enough to set the flag of the whole index, while the flags per field stay {1, 0}.
  const TIndexBytes primary{"", 1, 0, 0, 0, 2, {2, 1}, {1, 0}, 0};
  // The statement gives the text index neither a name nor compression; "Sys Text", 3 and the
  // statistics flag 1 are filled in for it.
  const TIndexBytes text{"Sys Text", 0, 0, 0, 3, 1, {3}, {0}, 1};
  EXPECT_EQ(IndexBytes(Encoded(q.IndexDefinitions()[0])), primary);
  EXPECT_EQ(IndexBytes(Encoded(q.IndexDefinitions()[KSDB_TEXT_INDEX_POS])), text);
  // Neither the primary nor the text index is counted, so a table with both has an index count of
  // 0.
  EXPECT_EQ(q.IndexCount(), 0);

  TKSDBCursor* result = nullptr;
  s.ExecuteStatement(result);
  EXPECT_EQ(s.TableName(), "club");
  TKSDBCursor* c = session->Open("club");
  for (size_t i = 0; i < kClubFields.size(); ++i) {
    // Positions count from 1, the expected list from 0.
    EXPECT_EQ(FieldBytes(Encoded(*c->GetFieldDefinitionByPos(static_cast<int32_t>(i + 1)))), kClubFields[i]);
  }
  auto indexes = c->CurrentIndexDefinitions();
  TIndexBytes stored = IndexBytes(Encoded(indexes[0]));
  stored.Unique = 0;  // the engine marks every primary index unique
  EXPECT_EQ(stored, primary);
  EXPECT_EQ(IndexBytes(Encoded(indexes[KSDB_TEXT_INDEX_POS])), text);
  // The joined text is split into words and comes back in alphabetical order, not as written.
  EXPECT_EQ(c->TextStopWordList(), (std::vector<std::string>{"an", "of", "the"}));
  EXPECT_EQ(c->Description(), "Clubbers");
  TKSDBDataHeader header;
  std::string password;
  c->GetDataHeader(header, password);
  // The statement gives MINOR before MAJOR and with different numbers, so a swap of the two would
  // show here.
  EXPECT_EQ(header.UserMajorVersion, 3);
  EXPECT_EQ(header.UserMinorVersion, 7);
  c->Destroy();
}

TEST_F(CreateTable, KeyItemsTakeTheSlotsInTextOrder) {
  // No key at all: the record ID.
  TKSDBStatementManager& plain = NewStatement();
  plain.PrepareStatement("CREATE TABLE t (a INTEGER)");
  EXPECT_EQ(IndexBytes(Encoded(plain.QueryManager()->IndexDefinitions()[0])),
            (TIndexBytes{"", 0, 0, 0, 0, 1, {KSDB_RECORDID_FIELDNUM}, {0}, 0}));

  // A UNIQUE column written before the constraint is the primary index; the
  // constraint follows as a secondary one.
  TKSDBStatementManager& both = NewStatement();
  // RecordHash is not among the declared columns, yet it can be a key field and has a field number
  // of its own. NOCASE and NOKEYSTATS show up as the two flags set in the second definition.
  both.PrepareStatement("CREATE TABLE t (a INTEGER UNIQUE, b INTEGER, NOCASE PRIMARY KEY (b, RecordHash) NOKEYSTATS)");
  const TKSDBQueryManager& q = *both.QueryManager();
  EXPECT_EQ(IndexBytes(Encoded(q.IndexDefinitions()[0])), (TIndexBytes{"a", 0, 0, 1, 0, 1, {1}, {0}, 0}));
  EXPECT_EQ(IndexBytes(Encoded(q.IndexDefinitions()[1])),
            (TIndexBytes{"", 0, 1, 0, 0, 2, {2, KSDB_RECORDHASH_FIELDNUM}, {0, 0}, 1}));
  EXPECT_EQ(q.IndexCount(), 1);

  // Two UNIQUE columns: the second is a secondary index named after it.
  Run("CREATE TABLE u (a INTEGER UNIQUE, b VARCHAR(8) UNIQUE)");
  TKSDBCursor* c = session->Open("u");
  // The UNIQUE column a serves as the primary index, so the engine adds none of its own, and only
  // b is counted.
  EXPECT_FALSE(c->AutoPrimaryIndex());
  EXPECT_EQ(c->IndexCount(), 1);
  EXPECT_TRUE(c->IndexExists("b"));
  c->Destroy();
}

TEST_F(CreateTable, AnUnknownKeyFieldOrARefusedDefinitionLeavesNoFiles) {
  TSqlError e = Fails("CREATE TABLE t (a INTEGER, PRIMARY KEY (b))");
  EXPECT_EQ(e.Message, "SQL parsing error - Expected column name but instead found b in CREATE TABLE SQL statement "
                       "at line 1, column 41");
  // The engine refuses two columns of one name after the statement parsed.
  e = Fails("CREATE TABLE t (a INTEGER, A VARCHAR(5), Notes MEMO)");
  EXPECT_NE(e.Code, 0);
  EXPECT_TRUE(Files().empty());
}

TEST_F(CreateTable, IfNotExistsLeavesAnExistingTable) {
  Run("CREATE TABLE t (a INTEGER)");
  Run("CREATE TABLE IF NOT EXISTS t (b VARCHAR(4), c INTEGER)");
  TKSDBCursor* c = session->Open("t");
  // One column means the first definition stayed: the second statement, with two others, was
  // skipped.
  EXPECT_EQ(c->FieldCount(), 1);
  c->Destroy();
  EXPECT_EQ(Fails("CREATE TABLE t (a INTEGER)").Code, KSDB_TABLEEXISTS);
}

// The program's schema: every table it names, with its key and named
// indexes, and a second run that changes nothing.
TEST_F(CreateTable, TheProgramsSchemaScript) {
  const std::string script = ReadFile(SchemaScriptPath());
  RunScript(script);
  std::vector<std::string> names;
  Db().ListTableNames(names);
  // The number of tables in the schema script; a table added to the script changes it here.
  EXPECT_EQ(names.size(), 88u);

  // Indexes lists names that must be there. An index missing from a list does not fail the test.
  struct TProbe {
    const char* Table;
    int32_t Fields;
    bool AutoPrimary;
    std::vector<const char*> Indexes;
  };
  // Option is the one probe without a key of its own, so the engine supplies its primary index.
  // The 51 fields of Inventory match the catalogue after its updates: 50 columns plus
  // Update_Required.
  const std::vector<TProbe> probes = {
      {"Person", 68, false, {"Filing_Name_ndx"}},
      {"Inventory", 51, false, {"Item_Number_ndx", "Description_ndx"}},
      {"Person_Session", 41, false, {"SessionDate_ClubName_ndx"}},
      {"Gen_Event_Award", 5, false, {}},
      {"Gen_Language", 1, false, {}},
      {"Option", 68, true, {}},
      {"Photo", 11, false, {"PersonID_IsPrimaryDESC_PhotoDate_ndx", "Person_ID_ndx"}},
  };
  for (const auto& p : probes) {
    TKSDBCursor* c = session->Open(p.Table);
    EXPECT_EQ(c->FieldCount(), p.Fields) << p.Table;
    EXPECT_EQ(c->AutoPrimaryIndex(), p.AutoPrimary) << p.Table;
    for (const char* index : p.Indexes) EXPECT_TRUE(c->IndexExists(index)) << p.Table << "." << index;
    c->Destroy();
  }
  TKSDBCursor* user = session->Open("DB_User");
  EXPECT_EQ(user->GetFieldDefinitionByName("User_ID")->SubType, KSDB_SUBTYPE_AUTOINC);
  EXPECT_EQ(user->GetFieldDefinitionByName("Password")->Length, 128);
  user->Destroy();
  TKSDBCursor* language = session->Open("Gen_Language");
  EXPECT_NE(language->GetFieldDefinitionByName("Language_Name"), nullptr);
  language->Destroy();

  // The person's date of a session is its key: a second row is refused.
  TKSDBCursor* attendance = session->Open("Person_Session");
  auto key = attendance->CurrentIndexDefinitions()[0];
  EXPECT_EQ(key.KeyFieldCount, 2);
  // The key is compared through field numbers looked up by name, so the check holds wherever the
  // two columns stand in the table.
  EXPECT_EQ(key.KeyFields[0], attendance->GetFieldDefinitionByName("Person_ID")->FieldNum);
  EXPECT_EQ(key.KeyFields[1], attendance->GetFieldDefinitionByName("Session_Date")->FieldNum);
  attendance->Destroy();

  std::vector<std::string> before = Files();
  RunScript(script);
  EXPECT_EQ(Files(), before);
}

}  // namespace
}  // namespace kstest::sql
