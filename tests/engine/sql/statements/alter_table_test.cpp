// ALTER TABLE, CREATE INDEX and DROP INDEX as the program's content updates
// use them, each on the tables as they were before the update and run a
// second time to show that a re-run changes nothing; and the ways an
// alteration can lose data or fail, which must leave the table as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/cursor.h"
#include "tests/engine/sql/statements/statement_fixture.h"

namespace kstest::sql {
namespace {

using namespace ksdb;

// Most tests here follow one pattern: build the table as it stood, run the update, take its State,
// run the same text again and compare. The first State is the baseline, so it must be taken before
// the second run.
class AlterStatements : public StatementTest {
 protected:
  // The table's layout, rows and primary key, to tell a re-run changed
  // nothing.
  struct TState {
    // One text for a column, in table order, so Layout[2] is the third column. A moved column,
    // another type or length, or an added default all make two states differ.
    std::vector<std::string> Layout;
    std::vector<std::map<std::string, std::string>> Rows;
    // Holds the key's field names and not its flags: two keys over the same fields compare equal
    // even if one ignores case, so a test that cares about such a flag reads it from a cursor.
    std::vector<std::string> PrimaryKey;
    bool operator==(const TState&) const = default;
  };
  // Reads the key from slot 0 of the cursor's index definitions, where the primary index sits, and
  // destroys the cursor before asking Layout and Rows for the rest. Every cursor opened in these
  // tests needs its own Destroy.
  TState State(const std::string& Table) {
    TKSDBCursor* c = session->Open(Table);
    auto primary = c->CurrentIndexDefinitions()[0];
    std::vector<std::string> key;
    for (int k = 0; k < primary.KeyFieldCount; ++k) {
      const TKSDBFieldDefinition* d = c->GetFieldDefinitionByNumber(primary.KeyFields[k]);
      // A key field without a definition, such as the record ID of a table that declares no key,
      // is kept as its decimal number, so such tables can be compared too.
      key.push_back(d != nullptr ? d->FieldName : std::to_string(primary.KeyFields[k]));
    }
    c->Destroy();
    return {Layout(Table), Rows(Table), key};
  }
};

// Update 323: one column accepts null again, its type and size kept.
TEST_F(AlterStatements, Update323MakesAColumnNullable) {
  Run("CREATE TABLE Gen_Book_Translation (Book_ID INTEGER, Translation VARCHAR(10), "
      "Item_Number VARCHAR(10) NOT NULL, In_Use BOOLEAN, PRIMARY KEY (Book_ID, Translation))");
  Append("Gen_Book_Translation", {{{"Book_ID", 12}, {"Translation", "KJV"}, {"Item_Number", "41494"}}});
  // REDEFINE with neither a type nor a position must leave both alone, which is why the layout
  // text is expected to be VARCHAR(10) with NOT NULL gone.
  const std::string update = "ALTER TABLE Gen_Book_Translation REDEFINE Item_Number NULLABLE";
  Run(update);
  TState after = State("Gen_Book_Translation");
  EXPECT_EQ(after.Layout[2], "Item_Number VARCHAR(10)");
  EXPECT_EQ(after.Rows.at(0).at("Item_Number"), "41494");
  // This row leaves out Item_Number, so it can be stored only if the column now accepts null.
  Append("Gen_Book_Translation", {{{"Book_ID", 13}, {"Translation", "NIV"}}});
  Run(update);
  // The baseline was taken before this row was added. Without adding the row here, the two states
  // would differ by it even when the update changes nothing. It is the last row because key 13
  // sorts after 12.
  after.Rows.push_back(Rows("Gen_Book_Translation").back());
  EXPECT_EQ(State("Gen_Book_Translation"), after);
}

// The catalogue table before update 330: old names, two columns since
// dropped, the long description as text, no photo column.
std::vector<std::string> Inventory329() {
  // 51 columns. Their order matters, because the AT numbers of the update count from it.
  // Description is quoted in the statement, yet the layout read back later shows the name without
  // quotes.
  return {"Inventory_ID AUTOINC", "Item_Number VARCHAR(10)", "group_id INTEGER", "group_item_order INTEGER",
          "\"Description\" VARCHAR(55)", "Category VARCHAR(60)", "Sell_Price MONEY",
          "Detailed_Description VARCHAR(250)",
          "Cost MONEY", "Stock_Cost MONEY", "Unit VARCHAR(60)", "Pkg_Qty INTEGER", "Qty_InStock INTEGER",
          "Order_Level INTEGER", "Order_Qty INTEGER", "Multipack_Available BOOLEAN",
          "Multipack_Item_Number VARCHAR(10)", "Multipack_Description VARCHAR(60)", "Multipack_Qty INTEGER",
          "Multipack_Cost MONEY", "Multipack_Ordering BOOLEAN", "Last_Ordered DATE", "Last_Order_ID INTEGER",
          "Is_OnOrder BOOLEAN", "Is_Fee BOOLEAN", "Is_Award BOOLEAN", "Is_Book BOOLEAN", "Is_Book_Award BOOLEAN",
          "Is_Donation_Award BOOLEAN", "Is_Uniform BOOLEAN", "In_Use BOOLEAN", "For_Dues BOOLEAN",
          "Dues_Club_Year VARCHAR(10)", "Obsolete BOOLEAN", "is_missionary_only BOOLEAN",
          "Is_Reviewed BOOLEAN", "Default_AsChecked BOOLEAN", "Base_Club VARCHAR(60)", "Expense_Category VARCHAR(20)",
          "Fee_Category VARCHAR(15)", "Vendor_ID INTEGER", "Notes VARCHAR(60)", "Status VARCHAR(10)", "Superseded VARCHAR(8)",
          "Internal_Use VARCHAR(20)", "Superseded_By VARCHAR(8)", "Superseded_Date TIMESTAMP", "Created TIMESTAMP",
          "Created_By INTEGER", "Modified TIMESTAMP", "Modified_By INTEGER"};
}

// Joins the columns with commas and puts Tail just before the closing parenthesis. Tail must bring
// its own leading comma: ", PRIMARY KEY (x)" after column "x INTEGER" gives "(x INTEGER, PRIMARY
// KEY (x))".
std::string CreateFrom(const std::string& Table, const std::vector<std::string>& Columns, const std::string& Tail) {
  std::string sql = "CREATE TABLE " + Table + " (";
  for (size_t i = 0; i < Columns.size(); ++i) sql += (i ? ", " : "") + Columns[i];
  return sql + Tail + ")";
}

// The order of the statements counts, since AT is a position from 1 in the table as the statements
// before it left it. Vendor_ID starts as column 41 and the two drops make it 39, so photo_id AT 40
// lands right behind it. On a second run the dropped and renamed columns are no longer found under
// their old names, and IF EXISTS skips them; the rest ask for what is already there.
const char* kUpdate330 =
    "ALTER TABLE IF EXISTS Inventory DROP IF EXISTS Stock_Cost;"
    "ALTER TABLE IF EXISTS Inventory DROP IF EXISTS Default_AsChecked;"
    "ALTER TABLE IF EXISTS Inventory REDEFINE IF EXISTS Is_OnOrder is_on_order;\n"
    "ALTER TABLE IF EXISTS Inventory REDEFINE IF EXISTS Qty_InStock qty_in_stock;\n"
    "ALTER TABLE IF EXISTS Inventory REDEFINE IF EXISTS Detailed_Description MEMO AT 6;\n"
    "ALTER TABLE IF EXISTS Inventory ADD IF NOT EXISTS photo_id INT AT 40;"
    "ALTER TABLE IF EXISTS Inventory REDEFINE IF EXISTS Status VARCHAR(12) AT 42;\n"
    "ALTER TABLE IF EXISTS Inventory REDEFINE IF EXISTS Internal_Use VARCHAR(30) AT 43;\n"
    "ALTER TABLE IF EXISTS Inventory REDEFINE IF EXISTS Superseded VARCHAR(10) AT 44;\n"
    "ALTER TABLE IF EXISTS Inventory REDEFINE IF EXISTS Superseded_By VARCHAR(10) AT 45;\n"
    "ALTER TABLE IF EXISTS Inventory REDEFINE IF EXISTS Superseded_Date DATE AT 46;";

// 50 columns: the 51 before, less two dropped, plus photo_id. Entry i is position i + 1, so
// photo_id at index 39 answers AT 40 and Superseded_Date at index 45 answers AT 46. INT in the
// update reads back as INTEGER.
const std::vector<std::string> kInventory330 = {
    "Inventory_ID AUTOINC", "Item_Number VARCHAR(10)", "group_id INTEGER", "group_item_order INTEGER",
    "Description VARCHAR(55)", "Detailed_Description MEMO", "Category VARCHAR(60)", "Sell_Price MONEY", "Cost MONEY",
    "Unit VARCHAR(60)", "Pkg_Qty INTEGER", "qty_in_stock INTEGER", "Order_Level INTEGER", "Order_Qty INTEGER",
    "Multipack_Available BOOLEAN", "Multipack_Item_Number VARCHAR(10)", "Multipack_Description VARCHAR(60)",
    "Multipack_Qty INTEGER", "Multipack_Cost MONEY", "Multipack_Ordering BOOLEAN", "Last_Ordered DATE",
    "Last_Order_ID INTEGER", "is_on_order BOOLEAN", "Is_Fee BOOLEAN", "Is_Award BOOLEAN", "Is_Book BOOLEAN",
    "Is_Book_Award BOOLEAN", "Is_Donation_Award BOOLEAN", "Is_Uniform BOOLEAN", "In_Use BOOLEAN", "For_Dues BOOLEAN",
    "Dues_Club_Year VARCHAR(10)", "Obsolete BOOLEAN", "is_missionary_only BOOLEAN", "Is_Reviewed BOOLEAN",
    "Base_Club VARCHAR(60)", "Expense_Category VARCHAR(20)", "Fee_Category VARCHAR(15)", "Vendor_ID INTEGER",
    "photo_id INTEGER", "Notes VARCHAR(60)", "Status VARCHAR(12)", "Internal_Use VARCHAR(30)",
    "Superseded VARCHAR(10)", "Superseded_By VARCHAR(10)", "Superseded_Date DATE", "Created TIMESTAMP",
    "Created_By INTEGER", "Modified TIMESTAMP", "Modified_By INTEGER"};

// Updates 330 and 336 to 338 on the catalogue table.
TEST_F(AlterStatements, Updates330And336To338RestructureTheCatalogue) {
  Run(CreateFrom("Inventory", Inventory329(), ", PRIMARY KEY (Inventory_ID)"));
  // The first row fills columns that are renamed, widened or moved; the second fills Stock_Cost,
  // which is dropped. Both rows must come through.
  Append("Inventory", {{{"Item_Number", "41494"}, {"Qty_InStock", 7}, {"Is_OnOrder", true}, {"Status", "New"}},
                       {{"Item_Number", "11092"}, {"Qty_InStock", 2}, {"Stock_Cost", 0}}});
  RunScript(kUpdate330);
  TState after = State("Inventory");
  // The sizes must agree before the loop below indexes both lists, so a mismatch ends the test
  // here.
  ASSERT_EQ(after.Layout.size(), kInventory330.size());
  // The number printed on a failure is the column's position from 1, the same count that AT uses.
  for (size_t i = 0; i < kInventory330.size(); ++i) EXPECT_EQ(after.Layout[i], kInventory330[i]) << i + 1;
  ASSERT_EQ(after.Rows.size(), 2u);
  // The values must follow their columns to the new names: 7 was stored as Qty_InStock, and true,
  // stored as Is_OnOrder, reads back as "T".
  EXPECT_EQ(after.Rows[0].at("qty_in_stock"), "7");
  EXPECT_EQ(after.Rows[0].at("is_on_order"), "T");
  EXPECT_EQ(after.Rows[0].at("Status"), "New");
  EXPECT_EQ(after.Rows[1].at("Item_Number"), "11092");
  RunScript(kUpdate330);
  EXPECT_EQ(State("Inventory"), after);

  const char* update336 =
      "ALTER TABLE IF EXISTS Inventory REDEFINE IF EXISTS Internal_Use VARCHAR(100);"
      "ALTER TABLE IF EXISTS Inventory ADD IF NOT EXISTS Update_Required BOOLEAN AT 44 DEFAULT False;";
  RunScript(update336);
  // The expected layout is derived from the previous one. Index 42 is column 43, widened in place;
  // the insertion before index 43 makes Update_Required column 44, as AT 44 asks, and moves
  // Superseded and what follows down by one.
  std::vector<std::string> expected = kInventory330;
  expected[42] = "Internal_Use VARCHAR(100)";
  expected.insert(expected.begin() + 43, "Update_Required BOOLEAN DEFAULT False");
  TState final = State("Inventory");
  EXPECT_EQ(final.Layout, expected);
  RunScript(update336);
  EXPECT_EQ(State("Inventory"), final);
}

// Update 331 on the curriculum tables.
TEST_F(AlterStatements, Update331PreparesTheAwardSets) {
  // Created is the fifteenth column here, so a column added AT 15 takes its place and pushes it to
  // sixteenth. That is what Layout[14] and Layout[15] check below.
  Run("CREATE TABLE Gen_Section (Section_ID INTEGER, Book_ID INTEGER, Unit_Order INTEGER, Unit_Name VARCHAR(60), "
      "Section_Order INTEGER, Section_Num VARCHAR(60), Section_Name VARCHAR(35), Group_Name VARCHAR(35), "
      "Required VARCHAR(3), Section_Points INTEGER, Award_1 VARCHAR(60), Award_1_Item_Number VARCHAR(10), "
      "Award_2 VARCHAR(60), Award_2_Item_Number VARCHAR(10), Created TIMESTAMP, Created_By INTEGER, "
      "Modified TIMESTAMP, Modified_By INTEGER, PRIMARY KEY (Section_ID))");
  Run("CREATE TABLE Gen_Section_Group_Award (Section_Group_Award_ID AUTOINC, Book_ID INTEGER, Award_Set VARCHAR(8), "
      "Group_Name VARCHAR(35), Item_Number VARCHAR(10), PRIMARY KEY (Section_Group_Award_ID))");
  Run("CREATE TABLE Gen_Accum_Section_Award (Book_ID INTEGER, Section_Count SMALLINT, Item_Number VARCHAR(10), "
      "PRIMARY KEY (Book_ID, Section_Count))");
  Append("Gen_Section", {{{"Section_ID", 101}, {"Book_ID", 145}, {"Section_Name", "Cubbies 1"}}});
  // This row exists before Award_Set does, so it has no value for the column when the key is
  // widened to include it. The row must survive that.
  Append("Gen_Accum_Section_Award", {{{"Book_ID", 145}, {"Section_Count", 10}, {"Item_Number", "62703"}}});
  // Award_Set has to be added to Gen_Accum_Section_Award before the last statement can name it in
  // the key. AT 3 puts it between Section_Count and Item_Number.
  const char* update331 =
      "ALTER TABLE IF EXISTS Gen_Section ADD IF NOT EXISTS Counts_In_Accum_Award BOOLEAN AT 15 DEFAULT False;\n"
      "ALTER TABLE Gen_Section_Group_Award REDEFINE Award_Set CHAR(15);\n"
      "ALTER TABLE IF EXISTS Gen_Accum_Section_Award ADD IF NOT EXISTS Award_Set VARCHAR(15) AT 3;\n"
      "ALTER TABLE IF EXISTS Gen_Accum_Section_Award REDEFINE PRIMARY KEY (Book_ID, Section_Count, Award_Set);";
  RunScript(update331);
  TState section = State("Gen_Section");
  EXPECT_EQ(section.Layout[14], "Counts_In_Accum_Award BOOLEAN DEFAULT False");
  EXPECT_EQ(section.Layout[15], "Created TIMESTAMP");
  EXPECT_EQ(section.Rows.at(0).at("Section_Name"), "Cubbies 1");
  EXPECT_EQ(Layout("Gen_Section_Group_Award")[2], "Award_Set CHAR(15)");
  TState accum = State("Gen_Accum_Section_Award");
  EXPECT_EQ(accum.Layout[2], "Award_Set VARCHAR(15)");
  EXPECT_EQ(accum.PrimaryKey, (std::vector<std::string>{"Book_ID", "Section_Count", "Award_Set"}));
  EXPECT_EQ(accum.Rows.at(0).at("Item_Number"), "62703");

  RunScript(update331);
  EXPECT_EQ(State("Gen_Section"), section);
  EXPECT_EQ(State("Gen_Accum_Section_Award"), accum);
  // Without IF EXISTS the column must be there.
  EXPECT_EQ(Fails("ALTER TABLE Gen_Section_Group_Award REDEFINE Award_Sets CHAR(15)").Message,
            "SQL parsing error - Expected column name but instead found Award_Sets in ALTER TABLE SQL statement at "
            "line 1, column 46");
}

// Updates 335 to 337 on the event awards: the primary index dropped, then a
// unique case-insensitive key added in its place.
TEST_F(AlterStatements, Updates335To337ReplaceThePrimaryKey) {
  // The key starts on Event_Name and Item_Number; the update replaces Item_Number with Award_Name.
  Run("CREATE TABLE Gen_Event_Award (Event_Name VARCHAR(40), Award_Name VARCHAR(40), Item_Number VARCHAR(10), "
      "Default_AsChecked BOOLEAN, Sort_Order INTEGER, PRIMARY KEY (Event_Name, Item_Number))");
  Append("Gen_Event_Award", {{{"Event_Name", "Ravir Grand Prix"}, {"Award_Name", "Pin"}, {"Item_Number", "M110"}}});
  // The DROP has to come first, as ADD is refused while a user-defined key exists. It also makes
  // the pair repeatable: on the second run it drops the key the first run added, and ADD puts the
  // same key back.
  const char* update =
      "DROP INDEX Gen_Event_Award.PRIMARY;"
      "ALTER TABLE IF EXISTS Gen_Event_Award ADD UNIQUE NOCASE PRIMARY KEY (Event_Name, Award_Name);";
  // Adding a key over an existing user-defined one is refused.
  EXPECT_EQ(Fails("ALTER TABLE Gen_Event_Award ADD PRIMARY KEY (Event_Name)").Message,
            "SQL parsing error - Cannot REDEFINE an existing primary index using the ADD keyword in ALTER TABLE SQL "
            "statement at line 1, column 29");
  RunScript(update);
  TState after = State("Gen_Event_Award");
  EXPECT_EQ(after.PrimaryKey, (std::vector<std::string>{"Event_Name", "Award_Name"}));
  TKSDBCursor* c = session->Open("Gen_Event_Award");
  // State compares only the names of the key fields, so the effect of NOCASE is checked on the
  // definition itself.
  EXPECT_TRUE(c->CurrentIndexDefinitions()[0].KeyCaseInsensitive);
  c->Destroy();
  RunScript(update);
  EXPECT_EQ(State("Gen_Event_Award"), after);
  // The names differ from the stored row's in case alone. The new key has to treat them as equal
  // and refuse the row.
  EXPECT_EQ(ErrorOf([&] { Append("Gen_Event_Award", {{{"Event_Name", "RAVIR GRAND PRIX"}, {"Award_Name", "pin"}}}); })
                .Code,
            KSDB_KEYVIOL);
  Run("DROP INDEX IF EXISTS Gen_Event_Award.Nothing");
  Run("CREATE INDEX ByItem ON Gen_Event_Award (Item_Number DESC)");
  // IF NOT EXISTS goes by the index name: ByItem exists, so the statement does nothing although it
  // names another column.
  Run("CREATE INDEX IF NOT EXISTS ByItem ON Gen_Event_Award (Award_Name)");
  c = session->Open("Gen_Event_Award");
  EXPECT_TRUE(c->IndexExists("ByItem"));
  // The primary index is not counted. The table has a primary key and ByItem, and the count is 1.
  EXPECT_EQ(c->IndexCount(), 1);
  c->Destroy();
  Run("DROP INDEX Gen_Event_Award.ByItem");
  c = session->Open("Gen_Event_Award");
  EXPECT_FALSE(c->IndexExists("ByItem"));
  c->Destroy();
}

// The database utilities move a table's counter with LAST AUTOINC alone.
TEST_F(AlterStatements, LastAutoIncMovesTheCounterOnly) {
  Run("CREATE TABLE Club_Session (Session_ID AUTOINC, Club_Name VARCHAR(20), PRIMARY KEY (Session_ID))");
  Append("Club_Session", {{{"Club_Name", "Sparks"}}});
  std::vector<std::string> layout = Layout("Club_Session");
  // The number is the last value taken, not the next one: after 1000 the next row gets 1001, while
  // the row already stored keeps 1.
  Run("ALTER TABLE Club_Session REDEFINE Session_ID LAST AUTOINC 1000");
  EXPECT_EQ(Layout("Club_Session"), layout);
  Append("Club_Session", {{{"Club_Name", "T&T"}}});
  auto rows = Rows("Club_Session");
  EXPECT_EQ(rows.at(0).at("Session_ID"), "1");
  EXPECT_EQ(rows.at(1).at("Session_ID"), "1001");
}

TEST_F(AlterStatements, ColumnRulesOfPreparation) {
  Run("CREATE TABLE t (a INTEGER, b VARCHAR(5))");
  // The position in the message is that of the offending name: the "a" after ADD is the nineteenth
  // character of the statement.
  EXPECT_EQ(Fails("ALTER TABLE t ADD a INTEGER").Message,
            "SQL parsing error - Duplicate a column not allowed in ALTER TABLE SQL statement at line 1, column 19");
  EXPECT_EQ(Fails("ALTER TABLE t DROP c").Code, KSDB_SQLPARSE);
  // Three clauses in one statement. The first two are skipped by their conditions, and the third
  // still runs and moves b to the front, so a skipped clause does not end the statement.
  Run("ALTER TABLE t ADD IF NOT EXISTS a INTEGER, DROP IF EXISTS c, REDEFINE b AT 1");
  EXPECT_EQ(Layout("t"), (std::vector<std::string>{"b VARCHAR(5)", "a INTEGER"}));
  // NOBACKUP alone changes nothing; IF EXISTS on a missing table neither.
  std::vector<std::string> files = Files();
  // The file list is taken after the alteration above, so files left by that one stand on both
  // sides of the comparison below.
  Run("ALTER TABLE t NOBACKUP");
  Run("ALTER TABLE IF EXISTS gone ADD x INTEGER");
  EXPECT_EQ(Files(), files);
}

// Table t has no declared key, a value of c in every row and a twice equal to 1. Dropping c
// therefore loses three values, and a key on a meets a duplicate. The rows and layout are kept for
// ExpectUnchanged, so a change to the rows also changes the losses the tests expect.
class AlterDataLoss : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    Run("CREATE TABLE t (a INTEGER, b VARCHAR(5), c INTEGER)");
    Append("t",
           {{{"a", 1}, {"b", "xx"}, {"c", 5}}, {{"a", 1}, {"b", "yy"}, {"c", 6}}, {{"a", 2}, {"b", "zz"}, {"c", 7}}});
    before = Rows("t");
    layout = Layout("t");
  }

  // One call of the data-lost handler, in the order the calls came. For a dropped column Context
  // is the column's name.
  struct TLoss {
    uint8_t Cause;
    std::string Context;
    bool operator==(const TLoss&) const = default;
    // Cause is a uint8_t, which a stream would print as a character; the cast makes it a number in
    // failure messages.
    friend std::ostream& operator<<(std::ostream& o, const TLoss& l) { return o << int(l.Cause) << ":" << l.Context; }
  };
  // Runs Sql with a data-lost handler that answers Continue.
  std::vector<TLoss> RunAnswering(const std::string& Sql, bool Continue, int ThrowAt = 0) {
    std::vector<TLoss> losses;
    TKSDBStatementManager& s = NewStatement();
    // The handler refers to losses and the parameters of this call, so it is valid only until
    // RunAnswering returns, and the statement must not be executed again afterwards.
    s.FOnDataLost = [&](uint8_t cause, const std::string& context, bool& proceed, bool& stop) {
      losses.push_back({cause, context});
      // Calls count from 1 and the loss is recorded before the throw. With ThrowAt 2 the first
      // question is answered and the second one throws; 0 turns this off.
      if (ThrowAt != 0 && static_cast<int>(losses.size()) == ThrowAt) throw std::runtime_error("interrupted");
      proceed = Continue;
      stop = false;
    };
    s.PrepareStatement(Sql);
    TKSDBCursor* result = nullptr;
    s.ExecuteStatement(result);
    return losses;
  }
  void ExpectUnchanged() {
    EXPECT_EQ(Rows("t"), before);
    EXPECT_EQ(Layout("t"), layout);
    // Exact file names, so a leftover working copy or backup fails the test. The statements
    // checked with this must therefore say NOBACKUP.
    EXPECT_EQ(Files(), (std::vector<std::string>{"t.dat", "t.idx"}));
  }

  std::vector<std::map<std::string, std::string>> before;
  std::vector<std::string> layout;
};

TEST_F(AlterDataLoss, ADroppedColumnAsksWithItsCause) {
  // Three rows hold a value of c, yet one loss is expected: the answer not to proceed ends the
  // alteration at the first question.
  EXPECT_EQ(RunAnswering("ALTER TABLE t DROP c NOBACKUP", false), (std::vector<TLoss>{{dlFieldDeletion, "c"}}));
  ExpectUnchanged();
  RunAnswering("ALTER TABLE t DROP c NOBACKUP", true);
  EXPECT_EQ(Layout("t"), (std::vector<std::string>{"a INTEGER", "b VARCHAR(5)"}));
}

TEST_F(AlterDataLoss, AUniqueKeyOverDuplicatesAsksWithItsCause) {
  // The first two rows both have a = 1, so the second of them breaks the new key.
  std::vector<TLoss> losses = RunAnswering("ALTER TABLE t ADD PRIMARY KEY (a) NOBACKUP", false);
  ASSERT_FALSE(losses.empty());
  EXPECT_EQ(losses[0].Cause, dlKeyViolation);
  ExpectUnchanged();
}

TEST_F(AlterDataLoss, AFailureInTheMiddleOfTheCopyLeavesTheTable) {
  // The dropped column asks for each record that holds a value; the answer
  // for the second record fails, halfway through the copy.
  EXPECT_THROW(RunAnswering("ALTER TABLE t DROP c NOBACKUP", true, 2), std::runtime_error);
  ExpectUnchanged();
  // The same statement now runs to its end, so the failed attempt left nothing that blocks a new
  // one. It asks three times, once for each row's value of c.
  EXPECT_EQ(RunAnswering("ALTER TABLE t DROP c NOBACKUP", true),
            (std::vector<TLoss>{{dlFieldDeletion, "c"}, {dlFieldDeletion, "c"}, {dlFieldDeletion, "c"}}));
}

TEST_F(AlterDataLoss, WithoutAHandlerTheAlterationGoesOn) {
  Run("ALTER TABLE t DROP c NOBACKUP");
  EXPECT_EQ(Layout("t"), (std::vector<std::string>{"a INTEGER", "b VARCHAR(5)"}));
  EXPECT_EQ(Rows("t").size(), 3u);
}

}  // namespace
}  // namespace kstest::sql
