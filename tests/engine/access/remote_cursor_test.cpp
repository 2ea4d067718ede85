// Remote cursors against the scripted peer: the requests a cursor sends,
// the open reply built from a stored table, the local reply copy, server
// callbacks and replies that lie about themselves.
#include <cstring>

#include "engine/storage/ksdben/cursor.h"
#include "tests/engine/access/remote_club.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/remote/table_reply.h"
#include "tests/support/temp_dir.h"

namespace kstest::access {
namespace {

using kstest::remote::Packet;
using kstest::remote::PeerSide;
using kstest::remote::ScriptedPeer;
using kstest::remote::TableReply;
using kstest::remote::WireAs;
using kstest::remote::WireBytes;

// The peer's script fixes the order of requests: the open, 190, two 250s, then 160 and 170. A
// request that the client sends too often, leaves out or sends early fails the script, so the
// number of Expect(250) calls is what proves that three records and the end were served from one
// reply.
TEST_F(RemoteTest, CursorRequestsAndLocalReplyCopy) {
  StoredClub club;
  const uint16_t size = club.reply.Data.RecordLength;
  // Filled inside the script and compared only after Finish, once the client's block has ended.
  Packet create, open, begin, first, second, close, release;
  ScriptedPeer peer([&](PeerSide& p) {
    PeerOpens(p, club.OpenReply(), &create, &open);
    begin = p.Expect(190);
    // The third argument is the record count that RecordCount reports below; the last two are the
    // BOF and EOF flags the cursor takes over. The same flags come back as Byte(1), Byte(0) in the
    // first 250.
    p.Reply(0, club.reply.CursorInfo(0, 0, 3, club.Bookmark('\0'), true, false));
    // One reply of three records and the end of the table.
    first = p.Expect(250);
    // An entry is a result code, the cursor information and the record, in that order. Record i
    // carries bookmark '1' + i, so the position after a read shows which entry the client has
    // reached.
    std::vector<std::string> entries;
    for (int i = 0; i < 3; ++i) {
      entries.push_back(WireBytes<uint16_t>(0));
      Append(entries, club.reply.CursorInfo(i + 1, i + 1, 3, club.Bookmark(static_cast<char>('1' + i)), false, false));
      entries.push_back(club.records[i]);
    }
    // The end entry has the same shape as the others: code 8706, a position with EOF set and a
    // blank record of full size. Its bookmark '9' differs from the records' bookmarks, so the next
    // request shows whether the client took over this last position.
    entries.push_back(WireBytes<uint16_t>(8706));
    Append(entries, club.reply.CursorInfo(4, 0, 3, club.Bookmark('9'), false, true));
    entries.push_back(std::string(size, '\0'));
    p.Reply(0, entries);
    // Comes only when the client has used up the four entries of the first reply. Its answer is a
    // single end entry.
    second = p.Expect(250);
    std::vector<std::string> end{WireBytes<uint16_t>(8706)};
    Append(end, club.reply.CursorInfo(4, 0, 3, club.Bookmark('9'), false, true));
    end.push_back(std::string(size, '\0'));
    p.Reply(0, end);
    close = p.Expect(160);
    p.Reply(0);
    release = p.Expect(170);
    p.Reply(0);
  });
  {
    // The client lives in a block of its own, so it is gone before the captured packets are
    // compared.
    RemoteClient client(peer.Port());
    ksdb::TKSDBCursor& c = client.OpenClub();
    EXPECT_EQ(c.RemoteID(), static_cast<uint32_t>(kCursorID));
    // The definitions as the stored table has them.
    ASSERT_EQ(c.FieldCount(), 3);
    // Field and index definitions are numbered from 1, so 3 is the last of the three.
    EXPECT_EQ(c.GetFieldDefinition(1)->FieldName, "Name");
    EXPECT_EQ(c.GetFieldDefinition(3)->FieldName, "Points");
    EXPECT_EQ(c.RecordSize(), size);
    ASSERT_EQ(c.IndexCount(), 3);
    EXPECT_EQ(c.GetIndexDefinition(1).IndexName, "ByCode");
    EXPECT_EQ(c.GetIndexDefinition(3).IndexName, "ByName");
    EXPECT_EQ(c.IndexPos(), 0);
    // With index position 0 the bookmark is as wide as the first key size. The scripted bookmarks
    // must keep that width, as CursorHostileReplies shows with one that is a byte too long.
    EXPECT_EQ(c.BookmarkSize(), club.reply.KeySizes[0]);
    EXPECT_EQ(c.RecordCount(), 3);

    // Ten is an upper bound sent as the last item of a 250. The table has only three records, so
    // the reply ends early with its end entry.
    c.SetRecordsToRead(10);
    c.SetToBegin();
    EXPECT_TRUE(c.IsBOF());
    // The 0xEE filling makes a buffer that GetNextRecord left untouched, or filled only in part,
    // differ from the stored record.
    std::vector<uint8_t> r(size, 0xEE);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(c.GetNextRecord(r.data()), 0);
      EXPECT_EQ(std::string(r.begin(), r.end()), club.records[i]);
      // The bookmark must be that of the record just handed out, not of the reply's last entry:
      // after the first read it is '1', though the local copy already runs on to '9'.
      std::vector<uint8_t> bookmark(c.BookmarkSize());
      c.GetBookmark(bookmark.data());
      EXPECT_EQ(std::string(bookmark.begin(), bookmark.end()), club.Bookmark(static_cast<char>('1' + i)));
    }
    // Refilled so that the zeros expected after the failed read must have been written by that
    // read.
    std::fill(r.begin(), r.end(), 0xEE);
    EXPECT_EQ(c.GetNextRecord(r.data()), 8706);
    EXPECT_EQ(r, std::vector<uint8_t>(size, 0));
    EXPECT_TRUE(c.IsEOF());
    // The copy is used up: the next read asks again.
    EXPECT_EQ(c.GetNextRecord(r.data()), 8706);
    // Here the script waits for both 160 and 170, the close and the release of the server's
    // cursor, so Finish must come after this call.
    c.Reset();
    EXPECT_EQ(peer.Finish(), "");
  }

  EXPECT_EQ(create.Items, std::vector<std::string>{WireBytes<uint32_t>(kDatabaseID)});
  // The cursor's ID, the table name and two flags, both off for a plain OpenClub.
  EXPECT_EQ(open.Items, (std::vector<std::string>{WireBytes<int32_t>(kCursorID), "club", Byte(0), Byte(0)}));
  EXPECT_EQ(begin.Items, std::vector<std::string>{WireBytes<int32_t>(kCursorID)});
  // Position (bookmark, BOF, EOF) and the records to read.
  EXPECT_EQ(first.Items, (std::vector<std::string>{WireBytes<int32_t>(kCursorID), club.Bookmark('\0'), Byte(1),
                                                   Byte(0), WireBytes<int32_t>(10)}));
  // The position is that of the end entry, bookmark '9' with EOF set, not that of the third
  // record. The count of ten is sent again unchanged.
  EXPECT_EQ(second.Items, (std::vector<std::string>{WireBytes<int32_t>(kCursorID), club.Bookmark('9'), Byte(0),
                                                    Byte(1), WireBytes<int32_t>(10)}));
  EXPECT_EQ(close.Items, std::vector<std::string>{WireBytes<int32_t>(kCursorID)});
  EXPECT_EQ(release.Items, std::vector<std::string>{WireBytes<int32_t>(kCursorID)});
}


// The items of an error the server reports inside a callback: eight names,
// line and column.
std::vector<std::string> ServerError(const std::string& message) {
  // The third name is the table and the sixth the message. The callbacks append these ten items
  // after their own, so their number and order must stay as they are.
  std::vector<std::string> items{"", "", "club", "", "", message, "", ""};
  items.push_back(WireBytes<int32_t>(0));
  items.push_back(WireBytes<int32_t>(0));
  return items;
}

// The peer sends one callback between request 190 and its reply. The client has to run the
// handler, send a 780 where the callback wants an answer, and then still read the reply that
// belongs to SetToBegin.
TEST_F(RemoteTest, CursorCallbacks) {
  StoredClub club;
  const std::string record = club.records[0];
  struct Case {
    const char* name;
    uint16_t type;
    std::vector<std::string> items;
    std::string answer;  // empty: none
    std::string fired;
  };
  // Two record images, the error number 2, the operation 1 and the retrying flag 1, followed by
  // the server's error. The handler's text "cache 2 op 1 retrying 1 server" is put together from
  // these.
  std::vector<std::string> cacheError{record, record, WireBytes<int32_t>(2), Byte(1), Byte(1)};
  Append(cacheError, ServerError("Key violation"));
  // In the data-lost case the items after the text are stop 0 and continue 1. The handler records
  // those, then sets stop to 1 and continue to 0, and the answer packs them in the same order into
  // one item, 1 then 0. The filter names cursor 99, which the client does not have, so it answers
  // 0 and no handler fires.
  const std::vector<Case> cases = {
      {"filter of an unknown cursor", 1, {record, WireBytes<int32_t>(2), WireBytes<int32_t>(99)}, Byte(0), ""},
      {"progress", 2, {WireBytes<uint16_t>(40)}, "", "progress 40"},
      {"stepped progress", 4, {"Copying", WireBytes<uint16_t>(60)}, "", "step Copying 60"},
      {"log", 5, {"Repaired"}, "", "log Repaired"},
      // Read StopAsking then Continue; the handler stops and asks no more.
      {"data lost", 6, {Byte(1), "ByCode", Byte(0), Byte(1)}, Byte(1) + Byte(0), "lost 1 ByCode continue 1 stop 0"},
      {"cache error", 8, cacheError, Byte(2), "cache 2 op 1 retrying 1 server"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Packet answer;
    // Each case gets a peer and a client of its own, so a callback handled wrongly cannot disturb
    // the next case.
    ScriptedPeer peer([&](PeerSide& p) {
      PeerOpens(p, club.OpenReply());
      p.Expect(190);
      p.Callback(k.type, k.items);
      // Progress, stepped progress and log are one-way. An answer to one of them would arrive
      // where the script expects 160 and fail it.
      if (!k.answer.empty()) answer = p.Expect(780);
      p.Reply(0, club.reply.CursorInfo(0, 0, 3, club.Bookmark('\0'), true, false));
      p.Expect(160);
      p.Reply(0);
    });
    std::string fired;
    {
      RemoteClient client(peer.Port());
      ksdb::TKSDBCursor& c = client.OpenClub();
      c.OnProgress = [&](uint16_t percent) { fired = "progress " + std::to_string(percent); };
      c.OnSteppedProgress = [&](const std::string& step, uint16_t percent) {
        fired = "step " + step + " " + std::to_string(percent);
      };
      c.OnLog = [&](const std::string& text) { fired = "log " + text; };
      c.OnDataLost = [&](uint8_t cause, const std::string& text, bool& cont, bool& stop) {
        // Written down before the flags are changed: the text shows what the server sent, the 780
        // what the handler decided.
        fired = "lost " + std::to_string(cause) + " " + text + " continue " + std::to_string(cont) + " stop " +
                std::to_string(stop);
        cont = false;
        stop = true;
      };
      c.OnCacheError = [&](int32_t number, uint16_t, const uint8_t*, const uint8_t*, const std::exception& e,
                           uint8_t op, bool retrying, uint8_t& response) {
        // The cast tells whether the server's error items reached the handler as an engine error,
        // with its type kept, or as some other exception.
        fired = "cache " + std::to_string(number) + " op " + std::to_string(op) + " retrying " +
                std::to_string(retrying) + (dynamic_cast<const ksdb::EKSDBEngineError*>(&e) ? " server" : " other");
        response = ksdb::erRetry;
      };
      c.SetToBegin();
      // Holds only if the reply after the callback was read as the reply to 190, since that is
      // where the BOF flag comes from.
      EXPECT_TRUE(c.IsBOF());
      c.CloseCursor();
      EXPECT_EQ(peer.Finish(), "");
    }
    EXPECT_EQ(fired, k.fired);
    if (!k.answer.empty()) {
      // The answer is one item even when it holds two flags; the size is checked first because the
      // next line indexes it.
      ASSERT_EQ(answer.Items.size(), 1u);
      EXPECT_EQ(answer.Items[0], k.answer);
    }
  }
}

// Type 9 is none the client knows, so the request ends with 11285 instead of waiting on. The
// script sends no reply after the callback and expects no close.
TEST_F(RemoteTest, CursorUnknownCallbackEndsTheRequest) {
  StoredClub club;
  ScriptedPeer peer([&](PeerSide& p) {
    PeerOpens(p, club.OpenReply());
    p.Expect(190);
    p.Callback(9, {WireBytes<int32_t>(1)});
  });
  RemoteClient client(peer.Port());
  ksdb::TKSDBCursor& c = client.OpenClub();
  EXPECT_EQ(CodeOf([&] { c.SetToBegin(); }), 11285);
  EXPECT_EQ(peer.Finish(), "");
}

// The first byte of Value's stored form (Size bytes) that Change alters:
// where a test patches that member in stored bytes.
template <int32_t Size, class T, class F>
size_t EncodedAt(T value, F change) {
  // The value comes in as a copy, so the caller's header or definition keeps its real contents.
  // Both buffers start zeroed, so bytes that Encode does not write compare equal.
  std::vector<uint8_t> before(Size), after(Size);
  value.Encode(before.data());
  change(value);
  value.Encode(after.data());
  // The result is the member's start only if its first stored byte changes. A FieldCount of 3
  // against 0x5A5A differs in both bytes, whichever comes first. If nothing differs the result is
  // Size, which lies past the stored form.
  size_t at = 0;
  while (at < before.size() && before[at] == after[at]) ++at;
  return at;
}

// Replies that lie about themselves fail cleanly: the definitions with
// 8961 naming the table, the items with 15002.
TEST_F(RemoteTest, CursorHostileReplies) {
  StoredClub club;
  const size_t headerAt = 2, firstField = 3;
  const size_t indexHeaderAt = firstField + club.reply.Data.FieldCount + 1;
  auto patched = [&](size_t item, size_t offset, std::string bytes) {
    std::vector<std::string> items = club.OpenReply();
    items[item].replace(offset, bytes.size(), bytes);
    return items;
  };
  // Where the stored forms keep FieldCount, IndexCount and a field's Offset.
  ksdb::TKSDBFieldDefinition second;
  second.Decode(reinterpret_cast<const uint8_t*>(club.reply.StaticInfo[firstField + 1].data()));
  const size_t fieldCountAt = EncodedAt<ksdb::KSDB_DATA_HEADER_SIZE>(
      club.reply.Data, [](ksdb::TKSDBDataHeader& h) { h.FieldCount = 0x5A5A; });
  const size_t indexCountAt = EncodedAt<ksdb::KSDB_INDEX_HEADER_SIZE>(
      club.reply.Index, [](ksdb::TKSDBIndexHeader& h) { h.IndexCount = 0x5A; });
  const size_t offsetAt = EncodedAt<ksdb::KSDB_FIELD_DEFINITION_SIZE>(
      second, [](ksdb::TKSDBFieldDefinition& f) { f.Offset = 0x5A5A; });
  std::vector<std::string> shortHeader = club.OpenReply();
  shortHeader[headerAt].pop_back();
  std::vector<std::string> wideBookmark = club.OpenReply();
  wideBookmark[wideBookmark.size() - 4] += "x";
  struct Case {
    const char* name;
    std::vector<std::string> open;
    int code;
  };
  const std::vector<Case> opens = {
      {"1,025 fields", patched(headerAt, fieldCountAt, WireBytes<uint16_t>(1025)), 8961},
      {"31 indexes", patched(indexHeaderAt, indexCountAt, std::string(1, '\x1F')), 8961},
      {"an offset off the chain", patched(firstField + 1, offsetAt, WireBytes<uint16_t>(7)), 8961},
      {"a 511-byte header", shortHeader, 15002},
      {"a bookmark of the wrong width", wideBookmark, 15002},
  };
  for (const Case& k : opens) {
    SCOPED_TRACE(k.name);
    ScriptedPeer peer([&](PeerSide& p) {
      PeerOpens(p, k.open);
      // The server opened its cursor: the client closes it again, unless
      // the bad reply cost the connection.
      if (k.code == 8961) {
        p.Expect(160);
        p.Reply(0);
      }
    });
    RemoteClient client(peer.Port());
    client.cursor = ksdb::TKSDBCursor::Create(client.db);
    client.cursor->SetTableName("club");
    std::string table;
    try {
      client.cursor->OpenCursor();
      ADD_FAILURE() << "opened";
    } catch (const ksdb::EKSDBEngineError& e) {
      CapturedErrors().push_back(e.what());
      EXPECT_EQ(e.ErrorCode(), k.code);
      table = e.ErrorTableName();
    }
    if (k.code == 8961) {
      EXPECT_EQ(table, "club");
    }
    EXPECT_FALSE(client.cursor->IsOpen());
    EXPECT_EQ(peer.Finish(), "");
  }

  // A next-record entry cut inside its record leaves the buffer cleared.
  const uint16_t size = club.reply.Data.RecordLength;
  ScriptedPeer peer([&](PeerSide& p) {
    PeerOpens(p, club.OpenReply());
    p.Expect(250);
    std::vector<std::string> entry{WireBytes<uint16_t>(0)};
    Append(entry, club.reply.CursorInfo(1, 1, 3, club.Bookmark('1'), false, false));
    entry.push_back(club.records[0].substr(0, size / 2));
    p.Reply(0, entry);
    // The reply came whole: the connection stays and the close goes out.
    p.Expect(160);
    p.Reply(0);
  });
  RemoteClient client(peer.Port());
  ksdb::TKSDBCursor& c = client.OpenClub();
  std::vector<uint8_t> r(size, 0xEE);
  EXPECT_EQ(CodeOf([&] { c.GetNextRecord(r.data()); }), 15002);
  EXPECT_EQ(r, std::vector<uint8_t>(size, 0));
  c.CloseCursor();
  EXPECT_EQ(peer.Finish(), "");
}

// Items that servers of one version send and older ones do not: the table
// password of an open reply (4.16), the retrying flag of a cache error
// (4.19) and the asked cursor of a filter callback (4.40).
TEST_F(RemoteTest, CursorServerVersions) {
  // The versions come in pairs, one just below and one at each change: 41500 and 41600, 41800 and
  // 41900, 43900 and 44000.
  for (int64_t version : {41500, 41600, 41800, 41900, 43900, 44000}) {
    SCOPED_TRACE(version);
    StoredClub club(version);
    const std::string record = club.records[0];
    Packet filterAnswer, cacheAnswer;
    ScriptedPeer peer(
        [&](PeerSide& p) {
          PeerOpens(p, club.OpenReply());
          p.Expect(190);
          std::vector<std::string> filter{record, WireBytes<int32_t>(1)};
          // An older server sends only the record and the filter's number. The client must not
          // wait for a third item then, nor leave it unread when it comes.
          if (version >= 44000) filter.push_back(WireBytes<int32_t>(kCursorID));
          p.Callback(1, filter);
          filterAnswer = p.Expect(780);
          std::vector<std::string> cache{record, record, WireBytes<int32_t>(1), Byte(2)};
          // The flag stands before the ten error items. Reading it from a server that does not
          // send it, or skipping it, would shift all of those by one.
          if (version >= 41900) cache.push_back(Byte(1));
          Append(cache, ServerError("Locked"));
          p.Callback(8, cache);
          cacheAnswer = p.Expect(780);
          p.Reply(0, club.reply.CursorInfo(0, 0, 3, club.Bookmark('\0'), true, false));
          p.Expect(160);
          p.Reply(0);
        },
        version);
    // Starts at -1, so a handler that never ran differs from one that was given false.
    int retrying = -1;
    {
      RemoteClient client(peer.Port());
      ksdb::TKSDBCursor& c = client.OpenClub();
      EXPECT_EQ(c.FieldCount(), 3);
      c.OnCacheError = [&](int32_t, uint16_t, const uint8_t*, const uint8_t*, const std::exception&, uint8_t,
                           bool flag, uint8_t& response) {
        retrying = flag ? 1 : 0;
        response = ksdb::erAbort;
      };
      c.SetToBegin();
      c.CloseCursor();
      EXPECT_EQ(peer.Finish(), "");
    }
    // The test sets no filter on the client, so the answer is 0 whether or not the callback names
    // the cursor.
    EXPECT_EQ(filterAnswer.Items, std::vector<std::string>{Byte(0)});
    EXPECT_EQ(cacheAnswer.Items, std::vector<std::string>{Byte(ksdb::erAbort)});
    // Without the item the handler is told false.
    EXPECT_EQ(retrying, version >= 41900 ? 1 : 0);
  }
}

// A connection lost during a next-record read: one reconnect, and the read
// goes on from where the last reply ended.
TEST_F(RemoteTest, CursorReadResentAfterLoss) {
  StoredClub club;
  auto entry = [&](int i) { return club.Entry(i); };
  Packet resent;
  // The first reply holds a single entry, so the second read has to go to the server, and that is
  // the request the peer drops. Request 10 on the new connection is the reconnect; only after it
  // does the 250 come again.
  ScriptedPeer peer([&](PeerSide& p) {
    PeerOpens(p, club.OpenReply());
    p.Expect(250);
    p.Reply(0, entry(0));
    p.Expect(250);
    p.Close();
    p.Accept();
    p.Expect(10);
    p.Reply(0);
    resent = p.Expect(250);
    p.Reply(0, entry(1));
    p.Expect(160);
    p.Reply(0);
  });
  RemoteClient client(peer.Port());
  ksdb::TKSDBCursor& c = client.OpenClub();
  std::vector<uint8_t> r(c.RecordSize());
  ASSERT_EQ(c.GetNextRecord(r.data()), 0);
  EXPECT_EQ(std::string(r.begin(), r.end()), club.records[0]);
  // The caller sees nothing of the loss: the read returns 0 with the next record.
  ASSERT_EQ(c.GetNextRecord(r.data()), 0);
  EXPECT_EQ(std::string(r.begin(), r.end()), club.records[1]);
  c.CloseCursor();
  EXPECT_EQ(peer.Finish(), "");
  // The resent read starts after the first record.
  ASSERT_EQ(resent.Items.size(), 5u);
  EXPECT_EQ(resent.Items[1], club.Bookmark('1'));
}

// A bookmark request ends the use of the local reply copy; refresh and the
// current record send the position.
TEST_F(RemoteTest, CursorBookmarkRefreshAndCurrentRecord) {
  StoredClub club;
  auto entry = [&](int i) { return club.Entry(i); };
  Packet bookmark, refresh, current;
  ScriptedPeer peer([&](PeerSide& p) {
    PeerOpens(p, club.OpenReply());
    p.Expect(250);
    // All three records go into the client's copy at once, so after one read two are still waiting
    // there.
    std::vector<std::string> all;
    for (int i = 0; i < 3; ++i) Append(all, entry(i));
    p.Reply(0, all);
    bookmark = p.Expect(340);
    // The leading flag is what SetToBookmark returns; the position after it becomes the cursor's
    // own.
    std::vector<std::string> set{Byte(1)};
    Append(set, club.reply.CursorInfo(2, 2, 3, club.Bookmark('2'), false, false));
    p.Reply(0, set);
    p.Expect(250);
    p.Reply(0, entry(2));
    refresh = p.Expect(330);
    p.Reply(0, club.reply.CursorInfo(3, 3, 3, club.Bookmark('3'), false, false));
    current = p.Expect(230);
    std::vector<std::string> record{WireBytes<uint16_t>(0)};
    Append(record, club.reply.CursorInfo(3, 3, 3, club.Bookmark('3'), false, false));
    record.push_back(club.records[2]);
    p.Reply(0, record);
    p.Expect(160);
    p.Reply(0);
  });
  RemoteClient client(peer.Port());
  ksdb::TKSDBCursor& c = client.OpenClub();
  c.SetRecordsToRead(10);
  std::vector<uint8_t> r(c.RecordSize());
  ASSERT_EQ(c.GetNextRecord(r.data()), 0);
  const std::string mark = club.Bookmark('2');
  // The cursor now stands on record 2. The read after it must give record 3 from a new 250; if the
  // old copy were still in use it would give record 2.
  EXPECT_TRUE(c.SetToBookmark(reinterpret_cast<const uint8_t*>(mark.data())));
  ASSERT_EQ(c.GetNextRecord(r.data()), 0);
  EXPECT_EQ(std::string(r.begin(), r.end()), club.records[2]);
  c.Refresh();
  // Cleared because the 230 carries the caller's buffer: Items[4] below must be these zeros, and
  // the record comes back only with the reply.
  std::fill(r.begin(), r.end(), 0);
  EXPECT_EQ(c.GetCurrentRecord(r.data(), true), 0);
  EXPECT_EQ(std::string(r.begin(), r.end()), club.records[2]);
  c.CloseCursor();
  EXPECT_EQ(peer.Finish(), "");
  // Sends the bookmark asked for, '2', with both flags off, not the cursor's position at the time,
  // which was '1'.
  EXPECT_EQ(bookmark.Items, (std::vector<std::string>{WireBytes<int32_t>(kCursorID), mark, Byte(0), Byte(0)}));
  // Bookmark '3' is the position left by the read just before, and refresh sends it as it stands.
  EXPECT_EQ(refresh.Items,
            (std::vector<std::string>{WireBytes<int32_t>(kCursorID), club.Bookmark('3'), Byte(0), Byte(0)}));
  ASSERT_EQ(current.Items.size(), 6u);
  EXPECT_EQ(current.Items[4], std::string(r.size(), '\0'));
  EXPECT_EQ(current.Items[5], Byte(1));
}

}  // namespace
}  // namespace kstest::access

namespace kstest::access {
namespace {

// Remote BLOBs: 640 sends the record and takes the server's back with the
// value's size and contents (only for a field that held a value), 650 and
// 660 free; reads act on the client's copy, and a 640 between two reads
// keeps the read-ahead copy.  A size of -1 or past its item is 15002.
TEST_F(RemoteTest, CursorRemoteBlobs) {
  StoredClub club(44800, true);
  const std::string text = "Hello world";
  Packet open, openEmpty, freed, freedAll;
  std::string serverRecord;
  ScriptedPeer peer([&](PeerSide& p) {
    PeerOpens(p, club.OpenReply());
    p.Expect(250);
    std::vector<std::string> entries = club.Entry(0);
    Append(entries, club.Entry(1));
    p.Reply(0, entries);
    open = p.Expect(640);
    serverRecord = open.Items.at(2);
    p.Reply(0, {serverRecord, WireBytes<int32_t>(static_cast<int32_t>(text.size())), text});
    openEmpty = p.Expect(640);
    // The second record's field is empty, so the reply is the record alone, with no size and no
    // contents.
    p.Reply(0, {openEmpty.Items.at(2)});
    freed = p.Expect(650);
    p.Reply(0);
    freedAll = p.Expect(660);
    p.Reply(0);
    bool first = true;
    // A negative size, then a size of 40 with only five bytes behind it. The record echoed in
    // front of them is good, so the size alone is at fault.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{WireBytes<int32_t>(-1)}, {WireBytes<int32_t>(40), "short"}}) {
      // The bad reply dropped the connection: the next request reconnects.
      if (!first) {
        p.Accept();
        p.Expect(10);
        p.Reply(0);
      }
      first = false;
      Packet again = p.Expect(640);
      std::vector<std::string> reply{again.Items.at(2)};
      Append(reply, bad);
      p.Reply(0, reply);
    }
    p.CloseListener();
  });
  RemoteClient client(peer.Port());
  ksdb::TKSDBCursor& c = client.OpenClub();
  ASSERT_EQ(c.FieldCount(), 4);
  const ksdb::TKSDBFieldDefinition& notes = *c.GetFieldDefinition(4);
  // Two records are asked for so that the second one waits in the local copy while the BLOB is
  // opened and read.
  c.SetRecordsToRead(2);
  std::vector<uint8_t> r(c.RecordSize()), second(c.RecordSize());
  ASSERT_EQ(c.GetNextRecord(r.data()), 0);
  // A stored value: the field names its first block.
  ksdb::KSDBPutBlobReference(notes, r.data(), 5, false);
  int32_t size = 0;
  c.OpenBlob(4, r.data(), ksdb::KSDB_BLOB_READ, false, false, size);
  EXPECT_EQ(size, static_cast<int32_t>(text.size()));
  std::string read(size, '\0');
  int32_t got = 0;
  // Goes to the client's copy: the script has no request between the first 640 and the second.
  c.GetBlob(4, r.data(), 0, read.data(), size, got);
  EXPECT_EQ(read, text);
  // While the value is open the field holds a negative handle in place of the block number 5.
  // FreeBlob below puts the 5 back.
  EXPECT_LT(ksdb::KSDBGetBlobReference(notes, r.data()), 0);
  // Served from the copy: no 250 goes out.
  ASSERT_EQ(c.GetNextRecord(second.data()), 0);
  EXPECT_EQ(std::string(second.begin(), second.end()), club.records[1]);
  int32_t emptySize = -1;
  c.OpenBlob(4, second.data(), ksdb::KSDB_BLOB_READ, false, false, emptySize);
  EXPECT_EQ(emptySize, 0);
  c.FreeBlob(4, r.data(), false, false);
  EXPECT_EQ(ksdb::KSDBGetBlobReference(notes, r.data()), 5);
  c.FreeAllBlobs(true, false);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // The reference 7 marks the field as holding a value; with an empty field the client would not
    // expect the size and contents that are made wrong here.
    std::vector<uint8_t> bad(club.records[2].begin(), club.records[2].end());
    ksdb::KSDBPutBlobReference(notes, bad.data(), 7, false);
    EXPECT_EQ(CodeOf([&] { c.OpenBlob(4, bad.data(), ksdb::KSDB_BLOB_READ, false, false, size); }), 15002);
    // The failed open must not leave a handle in the record that later BLOB calls would accept.
    EXPECT_FALSE(c.ValidBlobHandle(4, bad.data()));
  }
  EXPECT_EQ(peer.Finish(), "");

  EXPECT_EQ(open.Items.size(), 6u);
  EXPECT_EQ(open.Items[1], WireBytes<uint16_t>(4));
  // The reference takes four bytes, one byte into the field. The server gets 5 as stored, because
  // the client puts its own handle in only after the reply.
  EXPECT_EQ(WireAs<int32_t>(open.Items[2].substr(notes.Offset + 1, 4)), 5);
  EXPECT_EQ(open.Items[3] + open.Items[4] + open.Items[5], Byte(1) + Byte(0) + Byte(0));
  // The freed field carries the server's negated handle.
  EXPECT_EQ(freed.Items[2], serverRecord);
  EXPECT_EQ(freedAll.Items, (std::vector<std::string>{WireBytes<int32_t>(kCursorID), Byte(1)}));
}

}  // namespace
}  // namespace kstest::access

namespace kstest::access {
namespace {

// One row drives both sides of the test: the peer expects Code and answers with Reply, the client
// runs Call, and Sent is compared at the end.
struct ModifyCase {
  const char* name;
  uint16_t code;
  std::vector<std::string> sent;   // after the cursor's ID
  std::vector<std::string> reply;
  // Must send exactly one request, since the peer goes through the rows in the same order and
  // moves on after each reply.
  std::function<void(ksdb::TKSDBCursor&)> call;
};

// The requests of posting, locking, flushing, the table's size and its
// full-text settings: the items each sends after the cursor's ID and what
// it reads.  An append carries the changed BLOB buffers.
TEST_F(RemoteTest, CursorModificationAndLockRequests) {
  StoredClub club(44800, true);
  // The replies that carry a position all give this same one, at BOF with bookmark '\0', so the
  // cursor never moves and the rows can share the items in position.
  const std::vector<std::string> info = club.reply.CursorInfo(0, 0, 3, club.Bookmark('\0'), true, false);
  std::vector<std::string> position{club.Bookmark('\0'), Byte(1), Byte(0)};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    Append(a, b);
    return a;
  };
  std::vector<uint8_t> record(club.records[0].begin(), club.records[0].end());
  // A copy of the record without a BLOB handle. The rows compare with it, while the buffer itself
  // gets a handle later on.
  const std::string plain = club.records[0];
  std::string withHandle;  // the record as the server's 640 reply gives it
  // An append, for example, sends the three position items, the record, its flag and a count of 0
  // changed BLOBs; a modify has one flag more. The five flush flags alternate so that most swaps
  // of neighbours would show. The two semaphore replies, 1 and 0, are returned as true and false.
  std::vector<ModifyCase> cases{
      {"clone", 240, position, with({WireBytes<uint16_t>(0)}, with(info, {plain})),
       [&](ksdb::TKSDBCursor& c) {
         std::vector<uint8_t> copy(c.RecordSize(), 0xEE);
         EXPECT_EQ(c.CloneCurrentRecord(copy.data()), 0);
         EXPECT_EQ(std::string(copy.begin(), copy.end()), plain);
       }},
      {"append", 270, with(position, {plain, Byte(1), WireBytes<uint32_t>(0)}), info,
       [&](ksdb::TKSDBCursor& c) { c.AppendRecord(record.data(), true); }},
      {"modify", 280, with(position, {plain, Byte(1), Byte(0), WireBytes<uint32_t>(0)}), info,
       [&](ksdb::TKSDBCursor& c) { c.ModifyRecord(record.data(), true, false); }},
      {"delete", 290, with(position, {plain, Byte(0)}), info,
       [&](ksdb::TKSDBCursor& c) { c.DeleteRecord(record.data(), false); }},
      {"cancel", 300, {}, {}, [](ksdb::TKSDBCursor& c) { c.CancelRecord(); }},
      {"flush", 310, {Byte(1), Byte(0), Byte(1), Byte(0), Byte(1)}, {},
       [](ksdb::TKSDBCursor& c) { c.FlushBuffers(true, false, true, false, true); }},
      {"flush the system's buffers", 320, {}, {}, [](ksdb::TKSDBCursor& c) { c.FlushOSBuffers(); }},
      {"lock the table", 390, {}, info,
       [](ksdb::TKSDBCursor& c) {
         EXPECT_TRUE(c.LockTable());
         EXPECT_TRUE(c.TableIsLocked());
       }},
      {"unlock the table", 400, {}, {},
       [](ksdb::TKSDBCursor& c) {
         c.UnlockTable();
         EXPECT_FALSE(c.TableIsLocked());
       }},
      {"unlock a record", 410, with(position, {WireBytes<int32_t>(2)}), {},
       [](ksdb::TKSDBCursor& c) {
         c.LockRecord(2);  // recorded only: the server locked it with the read
         c.UnlockRecord(2);
       }},
      {"lock a semaphore", 420, {WireBytes<int32_t>(3)}, {Byte(1)},
       [](ksdb::TKSDBCursor& c) { EXPECT_TRUE(c.LockSemaphore(3)); }},
      {"unlock a semaphore", 430, {WireBytes<int32_t>(3)}, {Byte(0)},
       [](ksdb::TKSDBCursor& c) { EXPECT_FALSE(c.UnlockSemaphore(3)); }},
      {"table size", 451, {}, {WireBytes<int64_t>(123456789)},
       [](ksdb::TKSDBCursor& c) { EXPECT_EQ(c.TableSize(), 123456789); }},
      {"full-text settings", 710, {}, {WireBytes<int32_t>(2), "and", "the", " ,", "-"},
       [](ksdb::TKSDBCursor& c) {
         // The reply is the count 2, two stop words, then the space characters and the include
         // characters. The script answers only one 710, so the first call must fetch all three
         // settings and the later ones use what was kept.
         EXPECT_EQ(c.GetTextStopWords().Count(), 2);
         EXPECT_TRUE(c.GetTextSpaceChars().Contains(','));
         EXPECT_TRUE(c.GetTextIncludeChars().Contains('-'));
         EXPECT_FALSE(c.GetTextIncludeChars().Contains(','));
       }},
  };
  std::vector<Packet> seen;
  Packet blobAppend;
  ScriptedPeer peer([&](PeerSide& p) {
    PeerOpens(p, club.OpenReply());
    for (const ModifyCase& c : cases) {
      // Kept in the order of the rows, so seen[i] belongs to cases[i].
      seen.push_back(p.Expect(c.code));
      p.Reply(0, c.reply);
    }
    // An append with a changed memo: the server's handle, the owner flag,
    // the size and the contents follow the flags.
    Packet open = p.Expect(640);
    withHandle = open.Items.at(2);
    ksdb::TKSDBFieldDefinition notes;  // after the flags, the header and the password
    notes.Decode(reinterpret_cast<const uint8_t*>(club.reply.StaticInfo.at(7).data()));
    // The peer plays the server's part and writes its own handle, -9, into the record. The append
    // names this handle as 9.
    ksdb::KSDBPutBlobReference(notes, reinterpret_cast<uint8_t*>(withHandle.data()), -9, true);
    p.Reply(0, {withHandle});
    blobAppend = p.Expect(270);
    p.Reply(0, info);
    p.Expect(160);
    p.Reply(0);
  });
  {
    RemoteClient client(peer.Port());
    ksdb::TKSDBCursor& c = client.OpenClub();
    for (const ModifyCase& mc : cases) {
      SCOPED_TRACE(mc.name);
      mc.call(c);
    }
    int32_t size = -1;
    c.OpenBlob(4, record.data(), ksdb::KSDB_BLOB_READWRITE, false, false, size);
    // Changes only the client's buffer. The next request the script expects is the 270, which has
    // to bring the contents along.
    c.PutBlob(4, record.data(), 0, "abc", 3, false);
    c.AppendRecord(record.data(), false);
    int32_t handle = 0;
    ksdb::TKSDBHandleObject* left = nullptr;
    EXPECT_FALSE(c.BlobBuffers().NextObject(handle, left)) << "the server holds the values now";
    c.CloseCursor();
    EXPECT_EQ(peer.Finish(), "");
  }
  ASSERT_EQ(seen.size(), cases.size());
  // The cursor's ID is put in front here because it leads every request and the rows leave it out.
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    std::vector<std::string> expected{WireBytes<int32_t>(kCursorID)};
    Append(expected, cases[i].sent);
    EXPECT_EQ(seen[i].Items, expected);
  }
  // ID, three position items, record and flag fill items 0 to 5. Then come the count of changed
  // BLOBs 1, the handle 9, the owner flag 0, the size 3 and the contents "abc", which makes 11.
  ASSERT_EQ(blobAppend.Items.size(), 11u);
  EXPECT_EQ(blobAppend.Items[6], WireBytes<uint32_t>(1));
  EXPECT_EQ(blobAppend.Items[7], WireBytes<uint32_t>(9));
  EXPECT_EQ(blobAppend.Items[8], Byte(0));
  EXPECT_EQ(blobAppend.Items[9], WireBytes<int32_t>(3));
  EXPECT_EQ(blobAppend.Items[10], "abc");
}

}  // namespace
}  // namespace kstest::access
