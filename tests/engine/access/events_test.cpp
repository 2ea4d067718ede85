// The engine events: record triggers of the six kinds with their callback
// record, the record-error answers, record-lock and transaction triggers.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/access/database.h"
#include "engine/access/events.h"
#include "engine/access/query.h"
#include "engine/access/registration.h"
#include "engine/access/table.h"
#include "platform/ui/forms.h"
#include "tests/engine/access/access_test.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest::access {
namespace {

using namespace ks;
using ksdb::TKSDBDatabase;
using ksdb::TKSDBRecordComponent;
using ksdb::TKSDBSession;
using ksdb::TKSDBTable;

// Drives the hooks an engine offers around its work on records, memos, locks and transactions, and
// checks what a handler sees and what it can change. The fixture creates the table Member with two
// records, before any handler is set, and keeps it open in name order. A test sets handlers on the
// event set of the shared engine, works through the table or an SQL statement, and then looks at
// what the handlers noted and what was stored. Handlers stay in force until cleared, so tests that
// reuse the table clear them between steps.
class EventsTest : public AccessTest {
 protected:
  void SetUp() override {
    AccessTest::SetUp();
    // Member (ID, Name unique, Points, Notes memo) with Anna and Ben.
    t = new TKSDBTable(&owner);
    t->SetDatabaseName(dir.path());
    t->SetTableName("Member");
    t->FieldDefs().Add("ID", ftAutoInc);
    t->FieldDefs().Add("Name", ftString, 20);
    t->FieldDefs().Add("Points", ftInteger);
    t->FieldDefs().Add("Notes", ftMemo);
    t->IndexDefs().Add("ByName", "Name", TIndexOptions{ixUnique});
    t->CreateTable();
    // The unique index puts the records in name order and makes a second Anna a key violation,
    // which the record error test uses.
    t->SetIndexName("ByName");
    t->Open();
    // The empty first value leaves the ID to the automatic numbering.
    t->AppendRecord({Variant(), Variant("Anna"), Variant(int32_t(1)), Variant("first notes")});
    t->AppendRecord({Variant(), Variant("Ben"), Variant(int32_t(2)), Variant("more notes")});
  }
  // The memo as another component reads it from the table.
  std::string StoredNotes(const std::string& name) {
    // A component of its own sees what reached the table, not what the fixture's table has
    // buffered. It is destroyed on return and so does not keep the table open.
    TKSDBTable other(nullptr);
    other.SetDatabaseName(dir.path());
    other.SetTableName("Member");
    other.Open();
    // The text "(none)" stands for a missing record, so it can be told from an empty memo.
    return other.Locate("Name", Variant(name), {}) ? other.FieldByName("Notes")->AsString() : "(none)";
  }
  // Returns -1 when no record has the name. The call moves the fixture's table to the record it
  // finds, so a check that needs the old position must come before it.
  int Points(const std::string& name) {
    t->Refresh();
    return t->Locate("Name", Variant(name), {}) ? t->FieldByName("Points")->AsInteger() : -1;
  }

  TempDir dir;
  // Declared after the directory and so destroyed first: the tables are freed before the directory
  // object goes.
  TComponent owner;
  TKSDBTable* t = nullptr;
};

// The cases run in order on one table, and later ones count on the records earlier ones left, such
// as Cleo in the count of 3.
TEST_F(EventsTest, RecordTriggers) {
  auto& events = Engine().Events();
  struct Case {
    const char* what;
    // Sets the handlers for this case.
    std::function<void()> arm;
    // The work that should fire them; an engine error it raises is caught by the loop.
    std::function<void()> act;
    std::string error;  // part of the 11314 message, "" for none
    // Runs after the error has been compared and while the handlers are still set.
    std::function<void()> check;
  };
  std::string seen;
  const Case cases[] = {
      {"before insert sets a field",
       [&] {
         events.BeforeInsertTrigger = [](TPersistent*, TKSDBSession*, TKSDBDatabase* db, const std::string& table,
                                         TKSDBRecordComponent* r) {
           EXPECT_NE(db, nullptr);
           EXPECT_NE(table.find("Member"), std::string::npos);
           // A before trigger runs inside the edit, which is what lets it write fields.
           EXPECT_TRUE(r->IsEditing());
           // Overrides the 3 that the caller passes for Cleo.
           r->FieldByName("Points")->SetAsInteger(99);
         };
       },
       [&] { t->AppendRecord({Variant(), Variant("Cleo"), Variant(int32_t(3))}); }, "",
       [&] { EXPECT_EQ(Points("Cleo"), 99); }},
      {"before insert raises",
       [&] {
         // Not an engine exception. The engine must catch it and raise its own trigger error with
         // this text inside.
         events.BeforeInsertTrigger = [](TPersistent*, TKSDBSession*, TKSDBDatabase*, const std::string&,
                                         TKSDBRecordComponent*) { throw std::runtime_error("No new clubbers"); };
       },
       [&] { t->AppendRecord({Variant(), Variant("Dora"), Variant(int32_t(4))}); }, "No new clubbers",
       [&] {
         // The refused post leaves the new record in the insert state. It has to be given up
         // before Points can refresh and search.
         t->Cancel();
         EXPECT_EQ(Points("Dora"), -1);
         // Anna, Ben and Cleo; Dora was never stored.
         EXPECT_EQ(t->RecordCount(), 3);
       }},
      {"after insert and update see no edit",
       [&] {
         auto after = [&](TPersistent*, TKSDBSession*, TKSDBDatabase*, const std::string&, TKSDBRecordComponent* r) {
           EXPECT_FALSE(r->IsEditing());
           // Adds one name for each call, so one insert and one update of Dan give "Dan;Dan;".
           seen += r->FieldByName("Name")->AsString() + ";";
         };
         events.AfterInsertTrigger = after;
         events.AfterUpdateTrigger = after;
       },
       [&] {
         t->AppendRecord({Variant(), Variant("Dan"), Variant(int32_t(3))});
         t->Edit();
         t->FieldByName("Points")->SetAsInteger(7);
         t->Post();
       },
       "", [&] { EXPECT_EQ(seen, "Dan;Dan;"); }},
      {"before update sees the stored memo",
       [&] {
         // The edit changes Points and never touches the memo, so the handler's read has to fetch
         // it from the table.
         events.BeforeUpdateTrigger = [&](TPersistent*, TKSDBSession*, TKSDBDatabase*, const std::string&,
                                          TKSDBRecordComponent* r) { seen = r->FieldByName("Notes")->AsString(); };
       },
       [&] {
         ASSERT_TRUE(t->Locate("Name", Variant("Anna"), {}));
         t->Edit();
         t->FieldByName("Points")->SetAsInteger(5);
         t->Post();
       },
       "", [&] { EXPECT_EQ(seen, "first notes"); }},
      {"before update of the memo sees both values",
       [&] {
         events.BeforeUpdateTrigger = [&](TPersistent*, TKSDBSession*, TKSDBDatabase*, const std::string&,
                                          TKSDBRecordComponent* r) {
           // The field gives the text about to be stored, and its old value the text stored
           // before.
           seen = r->FieldByName("Notes")->AsString() + "|" + r->FieldByName("Notes")->OldValue().AsString();
         };
       },
       [&] {
         ASSERT_TRUE(t->Locate("Name", Variant("Ben"), {}));
         t->Edit();
         t->FieldByName("Notes")->SetAsString("rewritten");
         t->Post();
       },
       "", [&] {
         EXPECT_EQ(seen, "rewritten|more notes");
         t->Refresh();
         ASSERT_TRUE(t->Locate("Name", Variant("Ben"), {}));
         EXPECT_EQ(t->FieldByName("Notes")->AsString(), "rewritten");
       }},
      {"before update writes the memo",
       [&] {
         events.BeforeUpdateTrigger = [&](TPersistent*, TKSDBSession*, TKSDBDatabase*, const std::string&,
                                          TKSDBRecordComponent* r) {
           seen = r->FieldByName("Notes")->OldValue().AsString();
           // Written by the handler in an edit that changed just Points. Both changes must be
           // stored by the same post.
           r->FieldByName("Notes")->SetAsString(seen + ", checked");
         };
       },
       [&] {
         ASSERT_TRUE(t->Locate("Name", Variant("Anna"), {}));
         t->Edit();
         t->FieldByName("Points")->SetAsInteger(6);
         t->Post();
       },
       "", [&] {
         EXPECT_EQ(seen, "first notes");
         t->Refresh();
         ASSERT_TRUE(t->Locate("Name", Variant("Anna"), {}));
         EXPECT_EQ(t->FieldByName("Notes")->AsString(), "first notes, checked");
         EXPECT_EQ(t->FieldByName("Points")->AsInteger(), 6);
       }},
      {"before and after delete",
       [&] {
         events.BeforeDeleteTrigger = [&](TPersistent*, TKSDBSession*, TKSDBDatabase*, const std::string&,
                                          TKSDBRecordComponent* r) { seen = "before " + r->FieldByName("Name")->AsString(); };
         // Appends to the text of the before handler, which shows that the two ran in that order.
         events.AfterDeleteTrigger = [&](TPersistent*, TKSDBSession*, TKSDBDatabase*, const std::string&,
                                         TKSDBRecordComponent*) { seen += " after"; };
       },
       [&] {
         ASSERT_TRUE(t->Locate("Name", Variant("Ben"), {}));
         t->Delete();
       },
       "", [&] {
         EXPECT_EQ(seen, "before Ben after");
         EXPECT_EQ(Points("Ben"), -1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The handlers of several cases write to this one text, so it starts empty for each.
    seen.clear();
    c.arm();
    std::string message;
    int code = 0;
    try {
      c.act();
    } catch (const ksdb::EKSDBEngineError& e) {
      message = e.what();
      code = e.ErrorCode();
    }
    if (c.error.empty()) {
      EXPECT_EQ(message, "");
    } else {
      EXPECT_EQ(code, ksdb::KSDB_TRIGGERERROR);
      // The message has two parts, the engine's sentence and the handler's text, and both are
      // wanted.
      EXPECT_NE(message.find("An error occurred during a trigger on the table"), std::string::npos) << message;
      EXPECT_NE(message.find(c.error), std::string::npos) << message;
    }
    c.check();
    // A case that failed midway may leave an edit open, which would spoil the next one.
    if (t->State() != dsBrowse) t->Cancel();
    // Drops the handlers, so that those of one case do not fire in the next.
    events.Clear();
  }
}

TEST_F(EventsTest, BeforeTriggersReadTheRecordsMemos) {
  auto& events = Engine().Events();
  // Different letters and lengths tell the texts apart, and a read that stops short cannot pass.
  const std::string longOld(1500, 'o'), longNew(2100, 'n');
  ASSERT_TRUE(t->Locate("Name", Variant("Anna"), {}));
  t->Edit();
  t->FieldByName("Notes")->SetAsString(longOld);
  t->Post();
  std::vector<std::string> seen;
  events.BeforeUpdateTrigger = [&](TPersistent*, TKSDBSession*, TKSDBDatabase*, const std::string&,
                                   TKSDBRecordComponent* r) {
    // The old value is read before and after the new one: reading one memo must not replace the
    // other in the record component.
    seen.push_back(r->FieldByName("Notes")->OldValue().AsString());
    seen.push_back(r->FieldByName("Notes")->AsString());
    seen.push_back(r->FieldByName("Notes")->OldValue().AsString());
  };
  events.BeforeDeleteTrigger = [&](TPersistent*, TKSDBSession*, TKSDBDatabase*, const std::string&,
                                   TKSDBRecordComponent* r) { seen.push_back(r->FieldByName("Notes")->AsString()); };
  // Holds the text stored by the last round, which is the old value of the next.
  std::string before = longOld;
  // The first round makes the memo longer, from 1500 to 2100 characters, the second much shorter.
  for (const std::string& next : {longNew, std::string("short again")}) {
    seen.clear();
    ASSERT_TRUE(t->Locate("Name", Variant("Anna"), {}));
    t->Edit();
    t->FieldByName("Notes")->SetAsString(next);
    t->Post();
    // Exactly three entries, so the trigger ran once for the post.
    EXPECT_EQ(seen, (std::vector<std::string>{before, next, before}));
    EXPECT_EQ(StoredNotes("Anna"), next);
    before = next;
  }
  // A statement that rewrites the memo.
  {
    seen.clear();
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(dir.path());
    // An UPDATE statement fires the same trigger as an edit in a table component, with the same
    // old and new values.
    q.SetSQL("UPDATE Member SET Notes = 'by statement' WHERE Name = 'Anna'");
    q.ExecSQL();
    EXPECT_EQ(seen, (std::vector<std::string>{"short again", "by statement", "short again"}));
    // Brings the memo back to "short again" for the step below. This fires the trigger too, which
    // is why the list is cleared after it.
    q.SetSQL("UPDATE Member SET Notes = 'short again', Points = 3 WHERE Name = 'Anna'");
    q.ExecSQL();
    seen.clear();
    q.SetSQL("UPDATE Member SET Points = 4 WHERE Name = 'Anna'");
    q.ExecSQL();
    // The statement changes Points alone, so the old and the new memo are the same stored text in
    // all three reads.
    EXPECT_EQ(seen, (std::vector<std::string>(3, "short again")));
  }
  // Cached edits applied to the table.
  {
    seen.clear();
    // From here posts are held back until they are applied. The list is compared after both steps
    // and holds one call's three entries, so the trigger fires once and not for the post and the
    // apply separately.
    t->BeginCachedUpdates();
    ASSERT_TRUE(t->Locate("Name", Variant("Anna"), {}));
    t->Edit();
    t->FieldByName("Notes")->SetAsString(longNew);
    t->Post();
    t->ApplyCachedUpdates();
    EXPECT_EQ(seen, (std::vector<std::string>{"short again", longNew, "short again"}));
    // Read by another component, which shows that the apply reached the table.
    EXPECT_EQ(StoredNotes("Anna"), longNew);
    t->Refresh();
    ASSERT_TRUE(t->Locate("Name", Variant("Anna"), {}));
    t->Edit();
    // Puts the short text back, since the steps below expect it.
    t->FieldByName("Notes")->SetAsString("short again");
    t->Post();
  }
  // Changing another field, with the memo read while editing: the trigger
  // reads the stored memo.
  seen.clear();
  ASSERT_TRUE(t->Locate("Name", Variant("Anna"), {}));
  t->Edit();
  // Reading the memo in the edit loads it without changing it. The trigger must not take the
  // loaded memo for a new one.
  EXPECT_EQ(t->FieldByName("Notes")->AsString(), "short again");
  t->FieldByName("Points")->SetAsInteger(9);
  t->Post();
  EXPECT_EQ(seen, (std::vector<std::string>(3, "short again")));
  seen.clear();
  t->Delete();
  EXPECT_EQ(seen, std::vector<std::string>{"short again"});
  // Cleared first, so nothing below adds to the list.
  events.Clear();
  t->Refresh();
  ASSERT_TRUE(t->Locate("Name", Variant("Ben"), {}));
  // All the rewriting and the delete concerned Anna; the memo next to it is intact.
  EXPECT_EQ(t->FieldByName("Notes")->AsString(), "more notes");
}

TEST_F(EventsTest, RecordErrorsAndLockAndTransactionTriggers) {
  auto& events = Engine().Events();
  // A duplicate name: the handler renames and retries.
  int calls = 0;
  // The handler may repair the record and ask for another try through the action. Here it replaces
  // the duplicate name with one that is free.
  events.OnUpdateError = [&](TPersistent*, TKSDBSession*, TKSDBDatabase*, const std::string&,
                             TKSDBRecordComponent* r, const std::exception&, TDataAction& action) {
    ++calls;
    r->FieldByName("Name")->SetAsString("Bea");
    action = daRetry;
  };
  ASSERT_TRUE(t->Locate("Name", Variant("Ben"), {}));
  t->Edit();
  t->FieldByName("Name")->SetAsString("Anna");
  t->Post();
  // One call: the second try with Bea succeeded and raised no further error.
  EXPECT_EQ(calls, 1);
  // Bea has Ben's 2 points, so the record was renamed and not added.
  EXPECT_EQ(Points("Bea"), 2);

  // Without a handler for the kind the engine gets daFail: the error comes
  // out.
  events.OnUpdateError = nullptr;
  // Set for inserts, while the error below comes from an update, so this handler must not be
  // asked.
  events.OnInsertError = [&](TPersistent*, TKSDBSession*, TKSDBDatabase*, const std::string&,
                             TKSDBRecordComponent*, const std::exception&, TDataAction&) { ++calls; };
  ASSERT_TRUE(t->Locate("Name", Variant("Bea"), {}));
  t->Edit();
  t->FieldByName("Name")->SetAsString("Anna");
  EXPECT_EQ(EngineErrorOf([&] { t->Post(); }), ksdb::KSDB_KEYVIOL);
  // The failed post leaves the record in the edit state.
  t->Cancel();
  // Still the one call from the first part.
  EXPECT_EQ(calls, 1);

  std::vector<std::string> locks;
  events.RecordLockTrigger = [&](TPersistent*, TKSDBSession*, TKSDBDatabase*, const std::string& table,
                                 int32_t record) { locks.push_back(table + "#" + std::to_string(record)); };
  ASSERT_TRUE(t->Locate("Name", Variant("Anna"), {}));
  // Taken before the edit, to compare with the number the trigger reports.
  const int32_t number = t->Handle()->RecordNumber();
  t->Edit();
  t->Cancel();
  // Edit takes the lock and fires the trigger once; the cancel adds no second call.
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_NE(locks[0].find("Member"), std::string::npos);
  // The entry joins the table name and the record number with a #, so the number is searched for
  // together with that sign.
  EXPECT_NE(locks[0].find("#" + std::to_string(number)), std::string::npos) << locks[0];

  // An error raised in this trigger stops the transaction from starting.
  events.StartTransactionTrigger = [](TPersistent*, TKSDBSession*, TKSDBDatabase*,
                                      const std::vector<std::string>*) { throw std::runtime_error("Not now"); };
  TKSDBDatabase* db = t->Database();
  std::string message;
  try {
    db->StartTransaction();
  } catch (const ksdb::EKSDBEngineError& e) {
    // Another code than for the record triggers, and the message names the database instead of the
    // table.
    EXPECT_EQ(e.ErrorCode(), 11315);
    message = e.what();
  }
  EXPECT_NE(message.find("An error occurred during a transaction trigger on the database"), std::string::npos)
      << message;
  EXPECT_NE(message.find("Not now"), std::string::npos) << message;
  // The refused start leaves no transaction open that would need a rollback.
  EXPECT_FALSE(db->InTransaction());
}

TEST_F(EventsTest, HooksReplaceAndRestoreTheBuiltInBehaviour) {
  auto& events = Engine().Events();
  {
    // A compressed memo, written through a handler that stores the bytes as
    // they are, then with the engine's own method again.
    tables::TSession maker(dir.path());
    // The table is defined directly, without a table component, so the memo field can be given a
    // compression.
    std::vector<ksdb::TKSDBFieldDefinition> fields{
        tables::MakeField(1, "Code", ksdb::KSDB_TYPE_INTEGER),
        tables::MakeField(2, "Notes", ksdb::KSDB_TYPE_BLOB, 0, ksdb::KSDB_SUBTYPE_MEMO)};
    fields[1].Compression = 6;
    // Comes after the fields are complete, as it works on the whole list.
    tables::LayOutFields(fields);
    ksdb::TKSDBTableDefinition definition;
    definition.FieldDefinitions = fields;
    definition.IndexDefinitions[0] = ksdb::TKSDBIndexDefinition::AutoPrimary();
    definition.IndexDefinitions[ksdb::KSDB_TEXT_INDEX_POS] = ksdb::TKSDBIndexDefinition::FullText();
    // Closed again at once; the table component below opens it by name.
    maker.Db().CloseTable(maker.Db().CreateTable("Packed", definition, false, true, false), true, false, false,
                          false);
  }
  int packed = 0;
  // Copies instead of packing and sets the size to that of the input. The buffer comes from malloc
  // and is not freed here, so whoever receives it has to release it.
  auto copy = [](const void* in, int32_t n, void*& out, int32_t& outBytes) {
    out = std::malloc(static_cast<size_t>(n));
    std::memcpy(out, in, static_cast<size_t>(n));
    outBytes = n;
  };
  events.OnCompress = [&](TPersistent*, const void* in, int32_t n, uint8_t, void*& out, int32_t& outBytes) {
    // Counted so the test can tell that the handler really ran, since a memo that reads back
    // correctly would not show it.
    ++packed;
    copy(in, n, out, outBytes);
  };
  // Has to match the handler above: bytes stored as they are can be read back just by a handler
  // that copies them.
  events.OnDecompress = [&](TPersistent*, const void* in, int32_t n, void*& out, int32_t& outBytes) {
    copy(in, n, out, outBytes);
  };
  const std::string text(3000, 'k');
  auto table = std::make_unique<TKSDBTable>(&owner);
  table->SetDatabaseName(dir.path());
  table->SetTableName("Packed");
  table->Open();
  table->AppendRecord({Variant(int32_t(1)), Variant(text)});
  // Reads the record again, so the comparison goes through the stored bytes.
  table->Refresh();
  EXPECT_EQ(table->FieldByName("Notes")->AsString(), text);
  EXPECT_GT(packed, 0);
  // This memo was stored unpacked. It has to go while the handlers are still set, because the
  // engine's own method could not read it.
  table->Delete();
  const int before = packed;
  // Both go together, so writing and reading use the same method again.
  events.OnCompress = nullptr;
  events.OnDecompress = nullptr;
  table->AppendRecord({Variant(int32_t(2)), Variant(text + "z")});
  // Closing and opening makes the read below start from the table.
  table->Close();
  table->Open();
  EXPECT_EQ(table->FieldByName("Notes")->AsString(), text + "z");
  // The removed handler was not called for the second record.
  EXPECT_EQ(packed, before);
  table->Close();

  // The full-text index holds the words the filter hands back (so a check
  // without the filter finds it does not match the records).
  dir.MarkDamaged("Words");
  events.OnTextIndexFilter = [](TPersistent*, const std::string& tableName, const std::string& field,
                                std::string& textToIndex) {
    EXPECT_EQ(field, "Notes");
    EXPECT_NE(tableName.find("Words"), std::string::npos);
    // Changes the text that goes into the index, not the memo. Texts without "apple", like the
    // second record's, pass unchanged.
    if (textToIndex.find("apple") != std::string::npos) textToIndex = "pear";
  };
  TKSDBTable* words = new TKSDBTable(&owner);
  words->SetDatabaseName(dir.path());
  words->SetTableName("Words");
  words->FieldDefs().Add("Code", ftInteger);
  words->FieldDefs().Add("Notes", ftMemo);
  // The last argument names the memo as the field to be indexed by its words.
  words->CreateTable(0, 1, 0, false, "", "", 4096, 512, -1, "Notes");
  words->Open();
  words->AppendRecord({Variant(int32_t(1)), Variant("an apple a day")});
  words->AppendRecord({Variant(int32_t(2)), Variant("a plum")});
  words->SetFilter("TEXTSEARCH('pear' IN Notes)");
  words->SetFilteredValue(true);
  // The first record is found by "pear", although its memo says "an apple a day".
  EXPECT_EQ(words->RecordCount(), 1);
  words->SetFilter("TEXTSEARCH('apple' IN Notes)");
  // The word in the memo itself finds nothing, since it never reached the index.
  EXPECT_EQ(words->RecordCount(), 0);
}

// The events are the engine component's own: a layout binds them by name,
// and every engine component shows the one set of the shared instance.
TEST_F(EventsTest, LayoutBindsTheEngineEvents) {
  // The layout names its classes as text, so they have to be registered before it is loaded.
  ksdb::RegisterAccessClasses(TClassRegistry::Instance());
  TDataModule root(nullptr);
  root.SetName("DM3");
  LoadLayoutText(root,
                 "TDataModule DM3 {\n"
                 "  TKSDBEngine Engine3 { Active = true; BeforeInsertTrigger = StampPoints; RecordLockTrigger = CountLocks }\n"
                 "}\n",
                 "dm3.form");
  TFormBinder binder(&root);
  // Puts a handler under the name used in the layout. The type given here is what the binder
  // compares with the event the layout assigns it to.
  binder.HandlerOf<ksdb::TTriggerEvent>("StampPoints", [](TPersistent* sender, TKSDBSession*, TKSDBDatabase*,
                                                          const std::string&, TKSDBRecordComponent* r) {
    // The sender is the shared instance and not Engine3, through which the handler was bound.
    EXPECT_EQ(sender, ksdb::GetEngineInstance());
    r->FieldByName("Points")->SetAsInteger(42);
  });
  int locks = 0;
  binder.HandlerOf<ksdb::TRecordLockTriggerEvent>(
      "CountLocks", [&](TPersistent*, TKSDBSession*, TKSDBDatabase*, const std::string&, int32_t) { ++locks; });
  // The handlers are bound while the tree is still loading, and EndLoading then finishes it.
  BindLoadedTree(&root, binder);
  root.EndLoading();
  auto* engine = dynamic_cast<ksdb::TKSDBEngine*>(root.FindComponent("Engine3"));
  ASSERT_NE(engine, nullptr);
  // Bound through Engine3, the hook is visible through the fixture's engine component as well.
  EXPECT_TRUE(static_cast<bool>(Engine().BeforeInsertTrigger()));
  // Loading an engine component restarts the engine, which closed the table.
  t->Open();
  t->AppendRecord({Variant(), Variant("Cleo"), Variant(int32_t(3))});
  // The handler replaced the 3 given for Cleo.
  EXPECT_EQ(Points("Cleo"), 42);
  // Compared as a difference, because the steps above may already have taken locks.
  const int before = locks;
  t->Edit();
  t->Cancel();
  EXPECT_EQ(locks, before + 1);

  // A handler of another signature is refused with the layout's line.
  TDataModule bad(nullptr);
  bad.SetName("DM4");
  LoadLayoutText(bad, "TDataModule DM4 {\n  TKSDBEngine Engine4 { Active = true; OnCompress = StampPoints }\n}\n", "dm4.form");
  const std::string error = ErrorOf([&] { BindLoadedTree(&bad, binder); });
  // The event stands on the second line of this layout text, and the message has to point there.
  EXPECT_NE(error.find("dm4.form:2"), std::string::npos) << error;
  // The refused name leaves the event empty, not half bound.
  EXPECT_FALSE(static_cast<bool>(engine->OnCompress()));
  t->Open();

  // Cleared through any engine component, the hook goes with it.
  engine->BeforeInsertTrigger() = nullptr;
  t->AppendRecord({Variant(), Variant("Dora"), Variant(int32_t(4))});
  // The value passed in is kept, so the stamping handler no longer runs.
  EXPECT_EQ(Points("Dora"), 4);
}

// An after trigger reads the memo the post gave up, also when a write made
// by the trigger itself may have taken that memo's freed blocks by then.
TEST_F(EventsTest, AfterTriggersReadTheMemoThePostGaveUp) {
  auto& events = Engine().Events();
  // Three letters and three lengths, so a read from blocks that hold another memo by now would
  // differ from the expected text.
  const std::string longOld(3000, 'o'), longNew(4000, 'n'), other(6000, 'q');
  ASSERT_TRUE(t->Locate("Name", Variant("Ben"), {}));
  t->Edit();
  t->FieldByName("Notes")->SetAsString(longOld);
  t->Post();
  // Rewrites Anna's memo through another component of the table.
  auto rewriteAnna = [&] {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(dir.path());
    // The text is passed as a parameter, which spares quoting 6000 characters in the statement.
    q.SetSQL("UPDATE Member SET Notes = :vNotes WHERE Name = 'Anna'");
    q.ParamByName("vNotes")->SetAsString(other);
    q.ExecSQL();
  };
  std::vector<std::string> seen;
  events.AfterUpdateTrigger = [&](TPersistent*, TKSDBSession*, TKSDBDatabase*, const std::string&,
                                  TKSDBRecordComponent* r) {
    // The rewrite of Anna below fires this same trigger. Returning for Anna keeps the handler from
    // calling itself without end, and keeps that call out of the list.
    if (r->FieldByName("Name")->AsString() == "Anna") return;
    // Read once before the other write and once after it. Both reads must give the memo that the
    // post replaced.
    seen.push_back(r->FieldByName("Notes")->OldValue().AsString());
    rewriteAnna();
    seen.push_back(r->FieldByName("Notes")->OldValue().AsString());
    seen.push_back(r->FieldByName("Notes")->AsString());
  };
  ASSERT_TRUE(t->Locate("Name", Variant("Ben"), {}));
  t->Edit();
  t->FieldByName("Notes")->SetAsString(longNew);
  t->Post();
  // The old text twice, unharmed by the write in between, then the new one.
  EXPECT_EQ(seen, (std::vector<std::string>{longOld, longOld, longNew}));
  // Cleared before the stored texts are checked and before the delete handler is set, so the
  // update handler plays no further part.
  events.Clear();
  EXPECT_EQ(StoredNotes("Ben"), longNew);
  EXPECT_EQ(StoredNotes("Anna"), other);

  seen.clear();
  events.AfterDeleteTrigger = [&](TPersistent*, TKSDBSession*, TKSDBDatabase*, const std::string&,
                                  TKSDBRecordComponent* r) {
    // The record is gone from the table by now, but its last memo must still be readable as the
    // old value.
    seen.push_back(r->FieldByName("Notes")->OldValue().AsString());
  };
  t->Refresh();
  ASSERT_TRUE(t->Locate("Name", Variant("Ben"), {}));
  t->Delete();
  EXPECT_EQ(seen, std::vector<std::string>{longNew});
  events.Clear();
  // The record is really deleted, so the text the trigger read did not come from a record still
  // stored.
  EXPECT_EQ(StoredNotes("Ben"), "(none)");
  // Deleting Ben and giving up his memo did not touch the memo the trigger had written for Anna.
  EXPECT_EQ(StoredNotes("Anna"), other);
}

}  // namespace
}  // namespace kstest::access
