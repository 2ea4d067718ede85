// Remote cursors against the scripted peer: the requests a cursor sends,
// the open reply built from a stored table, the local reply copy, server
// callbacks and replies that lie about themselves.
#include <cstring>

#include "engine/storage/ksdben/cursor.h"
#include "tests/engine/access/remote_test.h"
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

constexpr uint32_t kDatabaseID = 5;
constexpr int32_t kCursorID = 21;

std::string Byte(uint8_t b) { return std::string(1, static_cast<char>(b)); }

void Append(std::vector<std::string>& to, const std::vector<std::string>& items) {
  to.insert(to.end(), items.begin(), items.end());
}

// A stored club table of three clubbers and its records as the engine
// keeps them.
struct StoredClub {
  kstest::TempDir dir;
  std::vector<std::string> records;
  TableReply reply;

  explicit StoredClub(int64_t version = 44800) {
    {
      kstest::tables::TSession local(dir.path());
      kstest::tables::CreateFilledClubTable(local, "club", 3, [](int32_t code) { return code * 10; });
      ksdb::TKSDBCursor* c = local.Open("club");
      std::vector<uint8_t> r(c->RecordSize());
      c->SetToBegin();
      while (c->GetNextRecord(r.data()) == 0) records.emplace_back(r.begin(), r.end());
      c->Destroy();
    }
    reply = kstest::remote::ReadTableReply(dir.path(), "club", version);
  }
  // Bookmarks in the primary index: its key width.
  std::string Bookmark(char fill) const { return std::string(reply.KeySizes[0], fill); }
  // The whole open reply: table information, cursor information, slot 0.
  std::vector<std::string> OpenReply() const {
    std::vector<std::string> items = reply.StaticInfo;
    Append(items, reply.CursorInfo(0, 0, 3, Bookmark('\0'), true, false));
    items.push_back(Byte(0));
    return items;
  }
};

// The peer's part up to an open cursor: the database (60), the cursor's
// creation (140) and its open (150) answered with OpenItems.
void PeerOpens(PeerSide& p, const std::vector<std::string>& openItems, Packet* create = nullptr,
               Packet* open = nullptr) {
  p.Handshake();
  p.Expect(60);
  p.Reply(0, {WireBytes<uint32_t>(kDatabaseID), Byte(0)});
  Packet c = p.Expect(140);
  if (create != nullptr) *create = c;
  p.Reply(0, {WireBytes<int32_t>(kCursorID)});
  Packet o = p.Expect(150);
  if (open != nullptr) *open = o;
  p.Reply(0, openItems);
}

struct RemoteClient {
  std::unique_ptr<TestRemoteSession> session;
  ksdb::TKSDBDatabaseManager* db = nullptr;
  ksdb::TKSDBCursor* cursor = nullptr;

  explicit RemoteClient(uint16_t port) : session(RemoteTest::Client(port)) {
    RemoteTest::Open(*session);
    db = ksdb::KSDBDatabaseManagerOf(session->OpenDatabase("Customer Database", ""));
    if (db == nullptr) throw std::runtime_error("no database manager");
  }
  ksdb::TKSDBCursor& OpenClub() {
    cursor = ksdb::TKSDBCursor::Create(db);
    cursor->SetTableName("club");
    cursor->OpenCursor();
    return *cursor;
  }
  ~RemoteClient() {
    try {
      if (cursor != nullptr) cursor->Destroy();
    } catch (...) {
    }
    session->Logout();
  }
};

TEST_F(RemoteTest, CursorRequestsAndLocalReplyCopy) {
  StoredClub club;
  const uint16_t size = club.reply.Data.RecordLength;
  Packet create, open, begin, first, second, close, release;
  ScriptedPeer peer([&](PeerSide& p) {
    PeerOpens(p, club.OpenReply(), &create, &open);
    begin = p.Expect(190);
    p.Reply(0, club.reply.CursorInfo(0, 0, 3, club.Bookmark('\0'), true, false));
    // One reply of three records and the end of the table.
    first = p.Expect(250);
    std::vector<std::string> entries;
    for (int i = 0; i < 3; ++i) {
      entries.push_back(WireBytes<uint16_t>(0));
      Append(entries, club.reply.CursorInfo(i + 1, i + 1, 3, club.Bookmark(static_cast<char>('1' + i)), false, false));
      entries.push_back(club.records[i]);
    }
    entries.push_back(WireBytes<uint16_t>(8706));
    Append(entries, club.reply.CursorInfo(4, 0, 3, club.Bookmark('9'), false, true));
    entries.push_back(std::string(size, '\0'));
    p.Reply(0, entries);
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
    RemoteClient client(peer.Port());
    ksdb::TKSDBCursor& c = client.OpenClub();
    EXPECT_EQ(c.RemoteID(), static_cast<uint32_t>(kCursorID));
    // The definitions as the stored table has them.
    ASSERT_EQ(c.FieldCount(), 3);
    EXPECT_EQ(c.GetFieldDefinition(1)->FieldName, "Name");
    EXPECT_EQ(c.GetFieldDefinition(3)->FieldName, "Points");
    EXPECT_EQ(c.RecordSize(), size);
    ASSERT_EQ(c.IndexCount(), 3);
    EXPECT_EQ(c.GetIndexDefinition(1).IndexName, "ByCode");
    EXPECT_EQ(c.GetIndexDefinition(3).IndexName, "ByName");
    EXPECT_EQ(c.IndexPos(), 0);
    EXPECT_EQ(c.BookmarkSize(), club.reply.KeySizes[0]);
    EXPECT_EQ(c.RecordCount(), 3);

    c.SetRecordsToRead(10);
    c.SetToBegin();
    EXPECT_TRUE(c.IsBOF());
    std::vector<uint8_t> r(size, 0xEE);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(c.GetNextRecord(r.data()), 0);
      EXPECT_EQ(std::string(r.begin(), r.end()), club.records[i]);
      std::vector<uint8_t> bookmark(c.BookmarkSize());
      c.GetBookmark(bookmark.data());
      EXPECT_EQ(std::string(bookmark.begin(), bookmark.end()), club.Bookmark(static_cast<char>('1' + i)));
    }
    std::fill(r.begin(), r.end(), 0xEE);
    EXPECT_EQ(c.GetNextRecord(r.data()), 8706);
    EXPECT_EQ(r, std::vector<uint8_t>(size, 0));
    EXPECT_TRUE(c.IsEOF());
    // The copy is used up: the next read asks again.
    EXPECT_EQ(c.GetNextRecord(r.data()), 8706);
    c.Reset();
    EXPECT_EQ(peer.Finish(), "");
  }

  EXPECT_EQ(create.Items, std::vector<std::string>{WireBytes<uint32_t>(kDatabaseID)});
  EXPECT_EQ(open.Items, (std::vector<std::string>{WireBytes<int32_t>(kCursorID), "club", Byte(0), Byte(0)}));
  EXPECT_EQ(begin.Items, std::vector<std::string>{WireBytes<int32_t>(kCursorID)});
  // Position (bookmark, BOF, EOF) and the records to read.
  EXPECT_EQ(first.Items, (std::vector<std::string>{WireBytes<int32_t>(kCursorID), club.Bookmark('\0'), Byte(1),
                                                   Byte(0), WireBytes<int32_t>(10)}));
  EXPECT_EQ(second.Items, (std::vector<std::string>{WireBytes<int32_t>(kCursorID), club.Bookmark('9'), Byte(0),
                                                    Byte(1), WireBytes<int32_t>(10)}));
  EXPECT_EQ(close.Items, std::vector<std::string>{WireBytes<int32_t>(kCursorID)});
  EXPECT_EQ(release.Items, std::vector<std::string>{WireBytes<int32_t>(kCursorID)});
}

}  // namespace
}  // namespace kstest::access
