// What the remote cursor and statement tests share: a stored club table
// and the replies that describe it, the peer's part up to an open cursor,
// and a client session with its database.
#pragma once

#include <cstring>
#include <stdexcept>

#include "engine/storage/ksdben/cursor.h"
#include "tests/engine/access/remote_test.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/remote/table_reply.h"
#include "tests/support/temp_dir.h"

namespace kstest::access {

using kstest::remote::Packet;
using kstest::remote::PeerSide;
using kstest::remote::TableReply;
using kstest::remote::WireBytes;

inline constexpr uint32_t kDatabaseID = 5;
inline constexpr int32_t kCursorID = 21;

inline std::string Byte(uint8_t b) { return std::string(1, static_cast<char>(b)); }

inline void Append(std::vector<std::string>& to, const std::vector<std::string>& items) {
  to.insert(to.end(), items.begin(), items.end());
}

// A stored club table of three clubbers and its records as the engine
// keeps them.
struct StoredClub {
  kstest::TempDir dir;
  std::vector<std::string> records;
  TableReply reply;

  // With Notes, a fourth field: the memo Notes, empty in every record.
  explicit StoredClub(int64_t version = 44800, bool notes = false) {
    {
      kstest::tables::TSession local(dir.path());
      kstest::tables::TTableOptions options;
      if (notes) {
        options.ExtraFields.push_back(
            kstest::tables::MakeField(4, "Notes", ksdb::KSDB_TYPE_BLOB, 0, ksdb::KSDB_SUBTYPE_MEMO));
      }
      kstest::tables::CreateClubTable(local.Db(), "club", options);
      ksdb::TKSDBCursor* c = local.Open("club");
      for (int32_t code = 1; code <= 3; ++code) {
        std::vector<uint8_t> r = kstest::tables::ClubRecord(*c, {"Clubber" + std::to_string(code), code, code * 10});
        c->AppendRecord(r.data());
      }
      std::vector<uint8_t> r(c->RecordSize());
      c->SetToBegin();
      while (c->GetNextRecord(r.data()) == 0) records.emplace_back(r.begin(), r.end());
      c->Destroy();
    }
    reply = kstest::remote::ReadTableReply(dir.path(), "club", version);
  }
  // Bookmarks in the primary index: its key width.
  std::string Bookmark(char fill) const { return std::string(reply.KeySizes[0], fill); }
  // A next-record entry of record I (0-based), found.
  std::vector<std::string> Entry(int i) const {
    std::vector<std::string> items{WireBytes<uint16_t>(0)};
    Append(items, reply.CursorInfo(i + 1, i + 1, 3, Bookmark(static_cast<char>('1' + i)), false, false));
    items.push_back(records[i]);
    return items;
  }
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
inline void PeerOpens(PeerSide& p, const std::vector<std::string>& openItems, Packet* create = nullptr,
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
  // The peer's script is over by now and answers nothing more: the
  // connection goes first, so the cursor's release (request 170) is not
  // sent to wait out the time-out, and no logout goes either.
  ~RemoteClient() {
    session->Disconnect();
    try {
      if (cursor != nullptr) cursor->Destroy();
    } catch (...) {
    }
  }
};

}  // namespace kstest::access
