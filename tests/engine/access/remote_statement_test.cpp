// Remote statements against the scripted peer: the items of prepare,
// execute and free by server version, the result of a SELECT on the proxy
// database or on the remote table, the transaction the local database
// mirrors, and the statement's callbacks.
#include <sys/resource.h>

#include <cstdlib>

#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdben/expressions.h"
#include "tests/engine/access/remote_club.h"

namespace kstest::access {
namespace {

using kstest::remote::ScriptedPeer;
using ksdb::TKSDBExprToken;

// Statement and result ids differ, so a request that carries the wrong one shows: 810 and 820 must
// carry 33, while the 250 that reads a row must carry 44.
constexpr uint32_t kStatementID = 33;
constexpr int32_t kResultID = 44;

// The packed parameter node of "INSERT INTO club (Code) VALUES (?)" as a
// server of this engine would send it.
std::string PackedParameterNode(StoredClub& club) {
  // A local session over the club's own directory prepares the statement, so the bytes come from
  // this engine's packer and no peer takes part.
  kstest::tables::TSession local(club.dir.path());
  ksdb::TKSDBStatementManager* s = ksdb::TKSDBStatementManager::Create(&local.Db());
  s->PrepareStatement("INSERT INTO club (Code) VALUES (?)");
  void* buffer = nullptr;
  // The packer returns the size and hands over a buffer that the caller must release with
  // std::free. The copy below goes by that size, not up to a zero byte, since packed data may hold
  // zeros.
  const int32_t size = ksdb::KSDBGetExpressionServices().PackExpressionTree(s->ConstantParameters().at(0), buffer);
  std::string bytes(static_cast<const char*>(buffer), static_cast<size_t>(size));
  std::free(buffer);
  s->Destroy();
  return bytes;
}

// The items of a SELECT's result ahead of its open items.
std::vector<std::string> ResultSetInfo(int32_t id, bool resultSet, bool sourceTable) {
  // The order matters: id, table name, two zero bytes, the result-set flag, the source-table flag.
  // A canned SELECT passes (true, false), a live one (true, true).
  return {WireBytes<int32_t>(id), "club", Byte(0), Byte(0), Byte(resultSet ? 1 : 0), Byte(sourceTable ? 1 : 0)};
}

// The peer's part up to a created statement.
void PeerCreates(PeerSide& p, Packet* create = nullptr) {
  // The script must follow the client's own order: 60 for the database, then 790 from
  // TKSDBStatementManager::Create. Callers go on with 800, or straight to 820 when the statement
  // is freed unprepared.
  p.Handshake();
  p.Expect(60);
  p.Reply(0, {WireBytes<uint32_t>(kDatabaseID), Byte(0)});
  Packet c = p.Expect(790);
  if (create != nullptr) *create = c;
  p.Reply(0, {WireBytes<uint32_t>(kStatementID)});
}

TEST_F(RemoteTest, StatementPrepareByServerVersion) {
  StoredClub club;
  const std::string node = PackedParameterNode(club);
  const std::string sql = "INSERT INTO club (Code) VALUES (?)";
  // Neighbouring versions stand on either side of a change: 4.08 and 4.09 for the line and column
  // in the request, 4.46 and 4.47 for the packed nodes in the reply. The parameter count is absent
  // at 4.03 and present at 4.08.
  struct Case {
    int64_t version;
    bool lineAndColumn, count, nodes;
  } cases[] = {{40300, false, false, false}, {40800, false, true, false}, {40900, true, true, false},
               {44600, true, true, false},   {44700, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // Filled by the peer's script while the client runs, and compared only after Finish has
    // returned.
    Packet create, prepare, release;
    ScriptedPeer peer(
        [&](PeerSide& p) {
          PeerCreates(p, &create);
          prepare = p.Expect(800);
          // The table name goes last, behind the optional count and the node with its size. A
          // client that read one item too many or too few for the version would not end up with
          // "club" as TableName.
          std::vector<std::string> reply{Byte(ksdb::skInsert), Byte(0), Byte(0), Byte(0)};
          if (c.count) reply.push_back(WireBytes<int32_t>(1));
          if (c.nodes) {
            reply.push_back(WireBytes<int32_t>(static_cast<int32_t>(node.size())));
            reply.push_back(node);
          }
          reply.push_back("club");
          p.Reply(0, reply);
          release = p.Expect(820);
          p.Reply(0);
        },
        c.version);
    {
      RemoteClient client(peer.Port());
      ksdb::TKSDBStatementManager* s = ksdb::TKSDBStatementManager::Create(client.db);
      EXPECT_EQ(s->RemoteID(), kStatementID);
      s->PrepareStatement(sql, 3, 7);
      EXPECT_EQ(s->StatementType(), ksdb::skInsert);
      // Both numbers come from the reply, not from the SQL text: the statement has one "?", yet a
      // 4.03 server sends no count and the client reports 0.
      EXPECT_EQ(s->ParametersCount(), c.count ? 1 : 0);
      EXPECT_EQ(s->ConstantParameters().size(), c.nodes ? 1u : 0u);
      EXPECT_EQ(s->TableName(), "club");
      // Destroy has to come before Finish, because the script still waits for the 820 it sends.
      s->Destroy();
      EXPECT_EQ(peer.Finish(), "");
    }
    EXPECT_EQ(create.Items, std::vector<std::string>{WireBytes<uint32_t>(kDatabaseID)});
    // The SQL travels behind its length in bytes, 34 for this text. For 4.03 and 4.08 the request
    // ends with the -1, five items in all; from 4.09 on it has seven.
    std::vector<std::string> sent{WireBytes<uint32_t>(kStatementID), WireBytes<int32_t>(static_cast<int32_t>(sql.size())),
                                  sql, Byte(0), WireBytes<int32_t>(-1)};
    if (c.lineAndColumn) {
      sent.push_back(WireBytes<int32_t>(3));
      sent.push_back(WireBytes<int32_t>(7));
    }
    EXPECT_EQ(prepare.Items, sent);
    EXPECT_EQ(release.Items, std::vector<std::string>{WireBytes<uint32_t>(kStatementID)});
  }
}

// A canned SELECT opens on a cursor of "Remote_Query", a live one on the
// statement's own database; each execute refreshes the result, whose rows
// the result's own cursor reads.  Freeing the statement sends 820 and no
// 70 for the proxy.
TEST_F(RemoteTest, StatementSelectResults) {
  StoredClub club;
  for (bool live : {false, true}) {
    SCOPED_TRACE(live);
    Packet execute, read;
    ScriptedPeer peer([&](PeerSide& p) {
      PeerCreates(p);
      p.Expect(800);
      std::vector<std::string> reply{Byte(ksdb::skSelect), Byte(live ? 1 : 0), Byte(0), Byte(1),
                                     WireBytes<int32_t>(0)};
      // Only a live result names its database, and the id sent with it is the one the client
      // already got from its 60, so no second database has to be opened on the server.
      if (live) {
        reply.push_back("Customer Database");
        reply.push_back(WireBytes<uint32_t>(kDatabaseID));
      }
      Append(reply, ResultSetInfo(kResultID, true, live));
      Append(reply, club.OpenReply());
      p.Reply(0, reply);
      execute = p.Expect(810);
      // Execution time and affected rows lead the reply, then the cursor's new state. 0.5 has an
      // exact binary form, so the test may compare the double for equality.
      std::vector<std::string> run{WireBytes(0.5), WireBytes<int32_t>(3)};
      Append(run, club.reply.CursorInfo(0, 0, 3, club.Bookmark('\0'), true, false));
      p.Reply(0, run);
      // Neither prepare nor execute brings a row; this request comes from the GetNextRecord call
      // below.
      read = p.Expect(250);
      p.Reply(0, club.Entry(0));
      p.Expect(820);
      p.Reply(0);
      // The result's database goes without a 70: the logout comes next.
      p.Expect(30);
    });
    {
      RemoteClient client(peer.Port());
      ksdb::TKSDBStatementManager* s = ksdb::TKSDBStatementManager::Create(client.db);
      // Must be set before PrepareStatement, since the result cursor is built from the prepare
      // reply.
      s->SetWantLiveResult(live);
      s->PrepareStatement("SELECT * FROM club");
      // The cursor is there before any execute, with its fields and remote id taken from the
      // prepare reply. ExecuteStatement later hands out this same pointer, so a caller holding it
      // sees the refreshed rows.
      ksdb::TKSDBCursor* result = s->ResultCursor();
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(result->DatabaseManager()->Name(), live ? "Customer Database" : "Remote_Query");
      EXPECT_EQ(result->RemoteID(), static_cast<uint32_t>(kResultID));
      EXPECT_EQ(result->FieldCount(), 3);
      ksdb::TKSDBCursor* executed = nullptr;
      s->ExecuteStatement(executed);
      EXPECT_EQ(executed, result);
      EXPECT_EQ(s->RowsAffected(), 3);
      EXPECT_EQ(s->ExecutionTime(), 0.5);
      // The buffer is sized by the cursor's own RecordSize, and the whole record is compared, not
      // just single fields.
      std::vector<uint8_t> r(result->RecordSize());
      ASSERT_EQ(result->GetNextRecord(r.data()), 0);
      EXPECT_EQ(std::string(r.begin(), r.end()), club.records[0]);
      s->Destroy();
      // Only the client's own database is left. In the canned case this shows that "Remote_Query"
      // left the session together with the statement.
      EXPECT_EQ(client.session->Databases().size(), 1u);
      // Logging out here, ahead of Finish, gives the script the 30 it ends on; a 70 sent for the
      // result's database would arrive in its place and break the script.
      client.session->Logout();
      EXPECT_EQ(peer.Finish(), "");
    }
    // No parameters; 4.11 on: the plan flag; the three callback flags.
    EXPECT_EQ(execute.Items, (std::vector<std::string>{WireBytes<uint32_t>(kStatementID), WireBytes<uint16_t>(0),
                                                       Byte(0), Byte(0), Byte(0), Byte(0)}));
    EXPECT_EQ(read.Items.at(0), WireBytes<int32_t>(kResultID));
  }
}

// A live result with columns of its own: the definitions follow the open
// items, an expression field with its packed tree, whose token types a
// 4.05 server numbers the old way.
TEST_F(RemoteTest, StatementExpressionFieldsByServerVersion) {
  for (int64_t version : {40500, 40600}) {
    SCOPED_TRACE(version);
    StoredClub club(version);
    // The tree is borrowed from an INSERT's parameter and has nothing to do with "1 AS Twice". The
    // test looks only at the type of its token, so any tree whose type the upgrade changes would
    // do.
    const std::string node = PackedParameterNode(club);
    ksdb::TKSDBFieldDefinition twice;
    twice.FieldNum = 4;
    twice.FieldName = "Twice";
    twice.DataType = ksdb::KSDB_TYPE_INTEGER;
    twice.DataSize = 4;
    std::string twiceBytes(ksdb::KSDB_FIELD_DEFINITION_SIZE, '\0');
    twice.Encode(reinterpret_cast<uint8_t*>(twiceBytes.data()));
    // The client takes ExpressionField from this byte. When it is set, a size and a packed tree
    // must follow the definition; the three table fields ahead of it are followed by neither.
    twiceBytes[480] = 1;
    ScriptedPeer peer(
        [&](PeerSide& p) {
          PeerCreates(p);
          p.Expect(800);
          // At these versions the reply gives the database's name alone; the id that the newer
          // replies in the other tests carry behind it is left out.
          std::vector<std::string> reply{Byte(ksdb::skSelect), Byte(1), Byte(0), Byte(0), WireBytes<int32_t>(0),
                                         "Customer Database"};
          Append(reply, ResultSetInfo(kResultID, true, true));
          Append(reply, club.OpenReply());
          // The table's three fields (after the flags, the header and, from
          // 4.16, the password), then the computed one.
          reply.push_back(WireBytes<uint16_t>(4));
          for (int i = 0; i < 3; ++i) reply.push_back(club.reply.StaticInfo[3 + i]);
          reply.push_back(twiceBytes);
          reply.push_back(WireBytes<int32_t>(static_cast<int32_t>(node.size())));
          reply.push_back(node);
          p.Reply(0, reply);
          p.Expect(820);
          p.Reply(0);
        },
        version);
    // The expected types are worked out from the same bytes the peer sends: once as unpacked, once
    // after the upgrade. Both are copied out before the tree is freed.
    TKSDBExprToken* raw = nullptr;
    ksdb::KSDBGetExpressionServices().UnpackExpressionTree(node.data(), static_cast<int32_t>(node.size()), raw);
    const uint8_t sent = raw->FTokenType;
    ksdb::KSDBGetExpressionServices().UpgradeExpressionTokenTypes(raw);
    const uint8_t upgraded = raw->FTokenType;
    ksdb::KSDBGetExpressionServices().FreeExpressionTree(raw);
    // If the upgrade left this token's type alone, the check further down would pass whether or
    // not the client upgraded anything, so the test stops here.
    ASSERT_NE(sent, upgraded);
    {
      RemoteClient client(peer.Port());
      ksdb::TKSDBStatementManager* s = ksdb::TKSDBStatementManager::Create(client.db);
      s->SetWantLiveResult(true);
      s->PrepareStatement("SELECT Name, Code, Points, 1 AS Twice FROM club");
      ksdb::TKSDBCursor* result = s->ResultCursor();
      ASSERT_NE(result, nullptr);
      ASSERT_EQ(result->FieldCount(), 4);
      // Fields are numbered from 1, so 4 is the computed one behind the table's three.
      const ksdb::TKSDBFieldDefinition* f = result->GetFieldDefinition(4);
      ASSERT_TRUE(f->ExpressionField);
      ASSERT_NE(f->ExpressionTokens, nullptr);
      // At 4.05 the client must have upgraded the type while unpacking; at 4.06 it must leave the
      // type as sent, since a second numbering on top would spoil it.
      EXPECT_EQ(static_cast<const TKSDBExprToken*>(f->ExpressionTokens)->FTokenType,
                version <= 40500 ? upgraded : sent);
      s->Destroy();
      EXPECT_EQ(peer.Finish(), "");
    }
  }
}

// What the local database does follows from the statement type in the prepare reply, not from the
// SQL: each case prepares the same "START TRANSACTION" text, and the peer's kind byte decides
// between start, commit and rollback.
TEST_F(RemoteTest, StatementTransactionMirror) {
  StoredClub club;
  struct Case {
    const char* name;
    int64_t version;
    uint8_t kind;
    // A count, then that many names. With the list empty, as in the 4.05 case, the local
    // transaction must still start.
    std::vector<std::string> tables;  // the execute reply's list
    bool localBefore, localAfter;
  } cases[] = {
      {"start on the listed tables", 44800, ksdb::skStartTransaction, {WireBytes<int32_t>(1), "club"}, false, true},
      {"start on all tables from 4.05", 40500, ksdb::skStartTransaction, {}, false, true},
      {"rollback without a local transaction", 44800, ksdb::skRollback, {}, false, false},
      {"commit", 44800, ksdb::skCommit, {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer(
        [&](PeerSide& p) {
          PeerCreates(p);
          p.Expect(800);
          std::vector<std::string> prepared{Byte(c.kind), Byte(0), Byte(0), Byte(0), WireBytes<int32_t>(0)};
          if (c.version >= 40100) prepared.push_back("");
          p.Reply(0, prepared);
          p.Expect(810);
          std::vector<std::string> run{WireBytes(0.0), WireBytes<int32_t>(0)};
          Append(run, c.tables);
          p.Reply(0, run);
          p.Expect(820);
          p.Reply(0);
        },
        c.version);
    {
      RemoteClient client(peer.Port());
      // Passing true keeps the call local: the script's next packet after the 60 is 790, so a
      // transaction request sent to the server would fail it.
      if (c.localBefore) client.db->StartTransaction(true);
      ksdb::TKSDBStatementManager* s = ksdb::TKSDBStatementManager::Create(client.db);
      s->PrepareStatement("START TRANSACTION");
      ksdb::TKSDBCursor* result = nullptr;
      s->ExecuteStatement(result);
      EXPECT_EQ(result, nullptr);
      EXPECT_EQ(client.db->InTransaction(), c.localAfter);
      // A transaction mirrored by the execute is still open here. It is rolled back locally, again
      // without a packet, since the script's next one is the statement's 820.
      if (client.db->InTransaction()) client.db->RollbackTransaction(true);
      s->Destroy();
      EXPECT_EQ(peer.Finish(), "");
    }
  }
}

// Bad replies and a free that fails: 15002 for counts the items cannot
// hold, and nothing raised by a failing 820.
// A live result with its own fields: the prepare reply up to the field
// definitions, then Fields.
std::vector<std::string> LiveResultWith(const StoredClub& club, const std::vector<std::string>& fields) {
  // Everything ahead of Fields is well formed, so a refusal can only be due to what the caller
  // passes. Fields begins with the count as a uint16_t, then the definitions.
  std::vector<std::string> reply{Byte(ksdb::skSelect), Byte(1), Byte(0), Byte(0), WireBytes<int32_t>(0),
                                 "Customer Database", WireBytes<uint32_t>(kDatabaseID)};
  Append(reply, ResultSetInfo(kResultID, true, true));
  Append(reply, club.OpenReply());
  Append(reply, fields);
  return reply;
}

// The peak size of this process in kilobytes.
long PeakKilobytes() {
  // The value is a high-water mark that never falls, so a block that was filled and freed between
  // two calls still shows in their difference.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST_F(RemoteTest, StatementHostileRepliesAndFailingFree) {
  StoredClub club;
  const long peak = PeakKilobytes();
  const std::string node = PackedParameterNode(club);
  // All zeros but for the expression flag, which is enough to make the client go on to the size
  // and the tree behind the definition.
  std::string expressionField(ksdb::KSDB_FIELD_DEFINITION_SIZE, '\0');
  expressionField[480] = 1;
  // Each reply claims more than it holds or gives a negative size: 64 bytes where "short" has 5,
  // 2,147,483,647 where 12 are there, 10 table names where 2 follow. The code tells which request
  // gets the reply, 800 for the prepare or 810 for the execute.
  struct Case {
    const char* name;
    uint16_t code;
    std::vector<std::string> reply;
  } cases[] = {
      {"a result of 1,025 fields", 800, LiveResultWith(club, {WireBytes<uint16_t>(1025)})},
      {"4 fields, 1 there", 800, LiveResultWith(club, {WireBytes<uint16_t>(4), club.reply.StaticInfo.at(4)})},
      {"an expression of size -1", 800,
       LiveResultWith(club, {WireBytes<uint16_t>(1), expressionField, WireBytes<int32_t>(-1)})},
      {"an expression past its item", 800,
       LiveResultWith(club, {WireBytes<uint16_t>(1), expressionField, WireBytes<int32_t>(64), "short"})},
      {"1,024 parameters", 800, {Byte(ksdb::skInsert), Byte(0), Byte(0), Byte(0), WireBytes<int32_t>(1024)}},
      {"a second node cut short",
       800,
       {Byte(ksdb::skInsert), Byte(0), Byte(0), Byte(0), WireBytes<int32_t>(2),
        WireBytes<int32_t>(static_cast<int32_t>(node.size())), node, WireBytes<int32_t>(40), std::string(12, '\1')}},
      {"a packed tree claiming 2 GB",
       800,
       {Byte(ksdb::skInsert), Byte(0), Byte(0), Byte(0), WireBytes<int32_t>(1), WireBytes<int32_t>(0x7fffffff),
        std::string(12, '\1')}},
      {"a packed tree whose size lies",
       800,
       {Byte(ksdb::skInsert), Byte(0), Byte(0), Byte(0), WireBytes<int32_t>(1), WireBytes<int32_t>(40),
        std::string(12, '\1')}},
      {"a table list of 10 holding 2",
       810,
       {WireBytes(0.0), WireBytes<int32_t>(0), WireBytes<int32_t>(10), "club", "camp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer([&](PeerSide& p) {
      PeerCreates(p);
      p.Expect(800);
      if (c.code == 800) {
        p.Reply(0, c.reply);
      } else {
        // To reach the execute, the prepare must succeed first, and as a transaction start,
        // because that is the type whose execute reply brings a table list.
        p.Reply(0, {Byte(ksdb::skStartTransaction), Byte(0), Byte(0), Byte(0), WireBytes<int32_t>(0), ""});
        p.Expect(810);
        p.Reply(0, c.reply);
      }
      // The connection is gone; the free finds no server.
      p.CloseListener();
    });
    {
      RemoteClient client(peer.Port());
      ksdb::TKSDBStatementManager* s = ksdb::TKSDBStatementManager::Create(client.db);
      // One lambda covers both kinds of case. With a bad prepare reply the first call raises and
      // the execute is never reached, which is why the script has no 810 on that path.
      EXPECT_EQ(CodeOf([&] {
                  s->PrepareStatement("START TRANSACTION");
                  ksdb::TKSDBCursor* result = nullptr;
                  s->ExecuteStatement(result);
                }),
                15002);
      // For the short table list this means that the two names that did arrive must not start a
      // transaction on part of the tables.
      EXPECT_FALSE(client.db->InTransaction());
      EXPECT_EQ(ErrorOf([&] { s->Destroy(); }), "");
      EXPECT_EQ(peer.Finish(), "");
    }
  }
  // Nothing was sized by a count or size the reply did not hold.
  EXPECT_LT(PeakKilobytes() - peak, 256 * 1024);
  // A free the server refuses raises nothing either.
  ScriptedPeer peer([&](PeerSide& p) {
    PeerCreates(p);
    p.Expect(820);
    p.ErrorReply(11950, {"", "", "", "", "", "gone", "", ""});
  });
  RemoteClient client(peer.Port());
  ksdb::TKSDBStatementManager* s = ksdb::TKSDBStatementManager::Create(client.db);
  EXPECT_EQ(ErrorOf([&] { s->Destroy(); }), "");
  EXPECT_EQ(peer.Finish(), "");
}

// Callbacks 2 to 6 during an execute, each answered (or not) as a
// statement does; data-lost flags travel Continue first.
TEST_F(RemoteTest, StatementCallbacks) {
  StoredClub club;
  std::vector<Packet> answers;
  ScriptedPeer peer([&](PeerSide& p) {
    PeerCreates(p);
    p.Expect(800);
    p.Reply(0, {Byte(ksdb::skInsert), Byte(0), Byte(0), Byte(0), WireBytes<int32_t>(0), "club"});
    p.Expect(810);
    // Only 3 and 6 are followed by a 780. An answer to 2, 4 or 5 would be taken for one of those
    // two, and the one left over would then meet the 820 the script expects.
    p.Callback(2, {WireBytes<uint16_t>(10)});
    p.Callback(3, {WireBytes<uint16_t>(20), Byte(0)});
    answers.push_back(p.Expect(780));
    p.Callback(4, {"Indexing", WireBytes<uint16_t>(30)});
    p.Callback(5, {"one row"});
    // Cause 1, the text "Key", Continue set and StopAsking clear. The handler turns both flags
    // round, so an answer that merely echoed them would be 1, 0 instead of 0, 1.
    p.Callback(6, {Byte(1), "Key", Byte(1), Byte(0)});
    answers.push_back(p.Expect(780));
    p.Reply(0, {WireBytes(0.0), WireBytes<int32_t>(1)});
    p.Expect(820);
    p.Reply(0);
  });
  std::vector<std::string> events;
  {
    RemoteClient client(peer.Port());
    ksdb::TKSDBStatementManager* s = ksdb::TKSDBStatementManager::Create(client.db);
    s->FOnProgress = [&](uint16_t percent) { events.push_back("progress " + std::to_string(percent)); };
    s->FOnAbortProgress = [&](uint16_t percent, bool& abort) {
      events.push_back("abort " + std::to_string(percent));
      abort = true;
    };
    s->FOnSteppedProgress = [&](const std::string& step, uint16_t percent) {
      events.push_back(step + " " + std::to_string(percent));
    };
    s->FOnLog = [&](const std::string& text) { events.push_back("log " + text); };
    // The event is recorded before the flags are changed, so it shows what the server sent: "
    // continue" is there and " stop" is not.
    s->FOnDataLost = [&](uint8_t cause, const std::string& text, bool& cont, bool& stop) {
      events.push_back("lost " + std::to_string(cause) + " " + text + (cont ? " continue" : "") +
                       (stop ? " stop" : ""));
      cont = false;
      stop = true;
    };
    s->PrepareStatement("INSERT INTO club (Code) VALUES (1)");
    ksdb::TKSDBCursor* result = nullptr;
    // The last three arguments ask for the callbacks. The SELECT test leaves them at their
    // defaults, and its execute request carries zeros for them.
    s->ExecuteStatement(result, 0, nullptr, nullptr, false, nullptr, true, true, true);
    // The abort reaches the server only as an answer. ExecuteStatement still waits for the final
    // reply and takes the row count from it.
    EXPECT_EQ(s->RowsAffected(), 1);
    s->Destroy();
    EXPECT_EQ(peer.Finish(), "");
  }
  EXPECT_EQ(events, (std::vector<std::string>{"progress 10", "abort 20", "Indexing 30", "log one row",
                                               "lost 1 Key continue"}));
  ASSERT_EQ(answers.size(), 2u);
  // The abort flag went out as 0 and comes back as 1, the value the handler set.
  EXPECT_EQ(answers[0].Items, std::vector<std::string>{Byte(1)});
  // Continue, then StopAsking, as the handler left them.
  EXPECT_EQ(answers[1].Items, std::vector<std::string>{Byte(0) + Byte(1)});
}

}  // namespace
}  // namespace kstest::access

namespace kstest::access {
namespace {

// A connection lost once an execute had gone out whole: a SELECT's is sent
// again after the reconnect, an INSERT's fails with 11276 and is never run
// twice.
TEST_F(RemoteTest, StatementExecuteAfterALostConnection) {
  StoredClub club;
  for (bool select : {true, false}) {
    SCOPED_TRACE(select);
    // Counted by the peer as requests arrive, so a repeat that the client kept to itself would
    // still be seen.
    int executes = 0;
    ScriptedPeer peer([&](PeerSide& p) {
      PeerCreates(p);
      p.Expect(800);
      std::vector<std::string> reply{Byte(select ? ksdb::skSelect : ksdb::skInsert), Byte(0), Byte(0), Byte(1),
                                     WireBytes<int32_t>(0)};
      if (select) {
        Append(reply, ResultSetInfo(kResultID, true, false));
        Append(reply, club.OpenReply());
      } else {
        reply.push_back("club");
      }
      p.Reply(0, reply);
      p.Expect(810);
      ++executes;
      // The request has been read whole but not answered, so the client can't tell whether the
      // statement ran. Repeating a SELECT changes nothing; repeating an INSERT could add its row
      // twice.
      p.Close();
      // In both cases the client comes back on a new connection and sends 10 first. No 790 or 800
      // follows: the statement keeps its id on the server, and the later 820 frees it over the new
      // connection.
      p.Accept();
      p.Expect(10);
      p.Reply(0);
      // After a lost INSERT the next packet must be the 820 from Destroy; an 810 sent again would
      // fail the script there.
      if (select) {
        p.Expect(810);
        ++executes;
        std::vector<std::string> run{WireBytes(0.0), WireBytes<int32_t>(3)};
        Append(run, club.reply.CursorInfo(0, 0, 3, club.Bookmark('\0'), true, false));
        p.Reply(0, run);
      }
      p.Expect(820);
      p.Reply(0);
    });
    {
      RemoteClient client(peer.Port());
      ksdb::TKSDBStatementManager* s = ksdb::TKSDBStatementManager::Create(client.db);
      s->PrepareStatement(select ? "SELECT * FROM club" : "INSERT INTO club (Code) VALUES (4)");
      ksdb::TKSDBCursor* result = nullptr;
      if (select) {
        s->ExecuteStatement(result);
        EXPECT_NE(result, nullptr);
      } else {
        EXPECT_EQ(CodeOf([&] { s->ExecuteStatement(result); }), 11276);
      }
      s->Destroy();
      EXPECT_EQ(peer.Finish(), "");
    }
    EXPECT_EQ(executes, select ? 2 : 1);
  }
}

}  // namespace
}  // namespace kstest::access
