/*
 * Carries out the statement and cursor requests of a client on the local engine and builds the
 * items of each reply. Serve picks the work by request code, finds the statement or cursor by the
 * number in the first item, and returns false for a code it does not know; failures leave it as
 * exceptions. Statements and cursors draw their numbers from one counter. The cursor map holds
 * both cursors created on request, which are also in owned_, and result cursors, which belong to
 * their statements, so map entries must go before the objects they point to.
 */
#include "tests/support/remote/server_statements.h"

#include <cstdlib>
#include <cstring>

#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdben.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/expressions.h"
#include "engine/storage/ksdben/table_manager.h"
#include "platform/runtime/sysutils.h"
#include "tests/support/remote/peer_wire.h"

namespace kstest::remote {

namespace {

std::string Byte(bool b) { return std::string(1, b ? '\1' : '\0'); }

// The size must be the full width that T's Encode writes, since Encode is given no length.
template <class T>
std::string Encoded(const T& value, int32_t size) {
  std::string bytes(static_cast<size_t>(size), '\0');
  value.Encode(reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

// The day count a reply carries for the last update.
constexpr double kDateOffset = 693594;

}  // namespace

// A null database matches everything, so this releases all that is left.
ServedStatements::~ServedStatements() { Forget(nullptr); }

// Releases what belongs to one database, or everything when db is null.
void ServedStatements::Forget(ksdb::TKSDBDatabaseManager* db) {
  auto mine = [db](auto* c) { return db == nullptr || c->DatabaseManager() == db; };
  // Map entries go first: the test asks each cursor for its database, which would touch a dead
  // object once the cursor was destroyed.
  for (auto c = cursors_.begin(); c != cursors_.end();) {
    c = mine(c->second) ? cursors_.erase(c) : std::next(c);
  }
  for (auto c = owned_.begin(); c != owned_.end();) {
    if (!mine(*c)) {
      ++c;
      continue;
    }
    // A failing Destroy must not keep the rest from being released, nor leave the destructor as an
    // exception.
    try {
      (*c)->Destroy();
    } catch (...) {
    }
    c = owned_.erase(c);
  }
  for (auto s = statements_.begin(); s != statements_.end();) {
    if (!mine(s->second)) {
      ++s;
      continue;
    }
    // A result cursor may report another database than its statement and so survive the first
    // loop; it is found by its pointer while the statement can still name it.
    std::erase_if(cursors_, [&](const auto& c) { return c.second == s->second->ResultCursor(); });
    try {
      s->second->Destroy();
    } catch (...) {
    }
    s = statements_.erase(s);
  }
}

// Gives the cursor a number but does not take ownership; a caller that creates the cursor itself
// must also put it in owned_.
uint32_t ServedStatements::Add(ksdb::TKSDBCursor* cursor) {
  const uint32_t id = next_++;
  cursors_[id] = cursor;
  return id;
}

// Describes where the cursor stands as ten items in a fixed order, which many replies embed. Both
// the cursor's own record count and the one in the data file's header are sent. The last update is
// shifted by kDateOffset: 45000 goes out as 738594.
std::vector<std::string> ServedStatements::CursorInfo(ksdb::TKSDBCursor& c) {
  const ksdb::TKSDBDataHeader& h = c.TableManager()->DataFile().Header();
  std::string bookmark(static_cast<size_t>(c.BookmarkSize()), '\0');
  c.GetBookmark(reinterpret_cast<uint8_t*>(bookmark.data()));
  return {WireBytes<int32_t>(c.RemoteSequenceNumber()),
          WireBytes<int32_t>(c.RemoteRecordNumber()),
          WireBytes<int32_t>(c.RecordCount()),
          WireBytes<int32_t>(h.NextEndingRecord - 1),
          WireBytes<int32_t>(h.LastAutoIncID),
          WireBytes<double>(h.LastUpdated + kDateOffset),
          WireBytes<int32_t>(h.RecordCount),
          bookmark,
          Byte(c.IsBOF()),
          Byte(c.IsEOF())};
}

// True when no other open cursor in the map is on the same table of the same database. The cursor
// itself is already in the map when this is asked, hence the pointer test; closed cursors do not
// count.
bool ServedStatements::FirstClientCursor(ksdb::TKSDBCursor& c) const {
  for (const auto& [id, other] : cursors_) {
    if (other != &c && other->DatabaseManager() == c.DatabaseManager() && other->IsOpen() &&
        ks::SameText(other->TableName(), c.TableName()))
      return false;
  }
  return true;
}

// The static part is optional and comes first; the position items and one byte for the index
// position follow in any case.
std::vector<std::string> ServedStatements::OpenItems(ksdb::TKSDBCursor& c, int64_t version, bool withStatic) {
  std::vector<std::string> items;
  if (withStatic) items = StaticInfo(c, version);
  for (const std::string& i : CursorInfo(c)) items.push_back(i);
  items.push_back(std::string(1, static_cast<char>(c.IndexPos())));
  return items;
}

// Sends the table's headers and definitions in their encoded form. At version 44800 a table with 3
// fields and an IndexCount of 1 gives 12 items: two flags, the data header, an empty item, 3
// fields, the index header, 2 indexes, the text index and the BLOB header.
std::vector<std::string> ServedStatements::StaticInfo(ksdb::TKSDBCursor& c, int64_t version) {
  ksdb::TKSDBTableManager& t = *c.TableManager();
  std::vector<std::string> items{Byte(false), Byte(false),
                                 Encoded(t.DataFile().Header(), ksdb::KSDB_DATA_HEADER_SIZE)};
  if (version >= 41600) items.push_back("");
  for (int32_t i = 1; i <= t.DataFile().Header().FieldCount; ++i)
    items.push_back(Encoded(*t.DataFile().GetFieldDefinitionByPos(i), ksdb::KSDB_FIELD_DEFINITION_SIZE));
  ksdb::TKSDBIndexFile& index = t.IndexFile();
  items.push_back(Encoded(index.Header(), ksdb::KSDB_INDEX_HEADER_SIZE));
  // Runs from 0 up to and including IndexCount, so one more definition goes out than the count
  // says; fields are counted from 1 instead.
  for (int32_t n = 0; n <= index.Header().IndexCount; ++n)
    items.push_back(Encoded(index.GetIndexDefinition(n), ksdb::KSDB_INDEX_DEFINITION_SIZE));
  items.push_back(Encoded(index.GetIndexDefinition(ksdb::KSDB_TEXT_INDEX_POS), ksdb::KSDB_INDEX_DEFINITION_SIZE));
  items.push_back(Encoded(t.BlobFile().Header(), ksdb::KSDB_BLOB_HEADER_SIZE));
  return items;
}

bool ServedStatements::Serve(ksdb::TKSDBDatabaseManager* db, uint16_t code, const std::vector<std::string>& it,
                             int64_t version, std::vector<std::string>& out) {
  // An item past the end of the request reads as an empty string.
  auto item = [&](size_t i) { return i < it.size() ? it[i] : std::string(); };
  const uint32_t id = WireAs<uint32_t>(item(0));
  // The lookups run only when a case calls them, because in some requests, such as 790 and 140,
  // the first item is no statement or cursor number.
  auto statement = [&]() -> ksdb::TKSDBStatementManager& {
    auto s = statements_.find(id);
    if (s == statements_.end()) throw std::runtime_error("no such statement");
    return *s->second;
  };
  auto cursor = [&]() -> ksdb::TKSDBCursor& {
    auto c = cursors_.find(id);
    if (c == cursors_.end()) throw std::runtime_error("no such cursor");
    return *c->second;
  };
  switch (code) {
    case 790: {
      if (db == nullptr) throw std::runtime_error("no such database");
      const uint32_t n = next_++;
      statements_[n] = ksdb::TKSDBStatementManager::Create(db);
      // The client's own number for the database is remembered, since a live result sends it back
      // in the reply to 800.
      statementDatabases_[n] = WireAs<uint32_t>(item(0));
      out = {WireBytes<uint32_t>(n)};
      return true;
    }
    case 800: {
      ksdb::TKSDBStatementManager& s = statement();
      // Both settings precede the prepare, after which the kind of result is read back and
      // reported.
      s.SetWantLiveResult(item(3) == Byte(true));
      s.SetMaxNumOfRows(WireAs<int32_t>(item(4)));
      s.PrepareStatement(item(2));
      out = {std::string(1, static_cast<char>(s.StatementType())), Byte(s.IsLiveResult()), Byte(s.InPlaceResult()),
             Byte(s.SelectAllColumns())};
      // These two limits exclude the version they name: 40300 gets no parameter count and 44600 no
      // constants.
      if (version > 40300) out.push_back(WireBytes<int32_t>(s.ParametersCount()));
      if (version > 44600) {
        for (ksdb::TKSDBExprToken* node : s.ConstantParameters()) {
          void* buffer = nullptr;
          const int32_t size = ksdb::KSDBGetExpressionServices().PackExpressionTree(node, buffer);
          out.push_back(WireBytes<int32_t>(size));
          // The bytes are copied into the reply before the packed buffer is freed; each constant
          // is sent as its size and then its bytes.
          out.emplace_back(static_cast<const char*>(buffer), static_cast<size_t>(size));
          std::free(buffer);
        }
      }
      if (s.StatementType() == 1) {
        // A canned result is a cursor of its own; a live one is a cursor
        // on the table, in the statement's database.
        ksdb::TKSDBCursor& r = *s.ResultCursor();
        const bool live = s.IsLiveResult();
        if (live && !s.SelectAllColumns()) throw std::runtime_error("live results of chosen columns are not served");
        if (live) {
          out.push_back(s.DatabaseManager()->Name());
          if (version >= 42400) out.push_back(WireBytes<uint32_t>(statementDatabases_[id]));
        }
        // The result cursor gets a number but stays out of owned_, because the statement releases
        // it.
        out.push_back(WireBytes<uint32_t>(Add(&r)));
        out.push_back(r.TableName());
        // Exclusive, temporary, result set, source table.
        for (bool f : {false, !live, true, live}) out.push_back(Byte(f));
        // A canned result always brings its static part; a live one brings it only when no other
        // open cursor is on that table.
        for (const std::string& i : OpenItems(r, version, !live || FirstClientCursor(r))) out.push_back(i);
      } else if (version >= 40100) {
        out.push_back(s.TableName());
      }
      return true;
    }
    case 810: {
      ksdb::TKSDBStatementManager& s = statement();
      // Items are read strictly in sequence through this index, starting after the statement
      // number: the count, all definitions, all slots, then the plan flag.
      size_t at = 1;
      const uint16_t count = WireAs<uint16_t>(item(at++));
      std::vector<ksdb::TKSDBFieldDefinition> definitions(count);
      for (ksdb::TKSDBFieldDefinition& d : definitions)
        d.Decode(reinterpret_cast<const uint8_t*>(item(at++).data()));
      // The client's layout, slot after slot; a BLOB's bytes follow its slot.
      std::vector<uint8_t> record;
      std::vector<std::string> blobs;
      for (ksdb::TKSDBFieldDefinition& d : definitions) {
        const std::string slot = item(at++);
        // The decoded offset is replaced by the slot's place in the joined record: slots of 5, 9
        // and 4 bytes start at 0, 5 and 14.
        d.Offset = static_cast<uint16_t>(record.size());
        record.insert(record.end(), slot.begin(), slot.end());
        if (d.DataType == ksdb::KSDB_TYPE_BLOB) {
          d.DataSize = 8;
          blobs.push_back(item(at++));
          // Handles are numbered by the BLOB's place in the list, from 0. The handle fills bytes 5
          // to 8 of the slot, so a BLOB slot at offset 5 has it at 10 to 13 of the record.
          const uint32_t handle = ksdb::KSDBParameterBlobHandle(blobs.size() - 1);
          std::memcpy(record.data() + d.Offset + 5, &handle, 4);
        }
      }
      const bool plan = version >= 41100 && item(at++) == Byte(true);
      ksdb::TKSDBParameterBlock block;
      // The pointer is taken only once the record is complete, as growing the vector could move
      // its bytes. The pointers to the definitions rely on the same rule.
      block.RecordBuffer = record.data();
      block.RecordSize = record.size();
      for (const std::string& b : blobs) block.Blobs.emplace_back(b);
      std::vector<const ksdb::TKSDBFieldDefinition*> list;
      for (const ksdb::TKSDBFieldDefinition& d : definitions) list.push_back(&d);
      ksdb::TKSDBCursor* result = nullptr;
      std::string planText;
      s.ExecuteStatement(result, count, list.data(), &block, plan, &planText);
      out = {WireBytes<double>(s.ExecutionTime()), WireBytes<int32_t>(s.RowsAffected())};
      if (plan) {
        out.push_back(WireBytes<int32_t>(static_cast<int32_t>(planText.size())));
        out.push_back(planText);
      }
      if (s.StatementType() == 1 && result != nullptr) {
        // The position items must describe the start of the result, so the cursor is moved there
        // first.
        result->SetToBegin();
        for (const std::string& i : CursorInfo(*result)) out.push_back(i);
      }
      if (s.StatementType() == 18 && version >= 40600) {
        const std::vector<std::string>* tables = s.QueryManager()->TransactionTables();
        // The count is sent even when there is no table list, as 0.
        out.push_back(WireBytes<int32_t>(tables == nullptr ? 0 : static_cast<int32_t>(tables->size())));
        if (tables != nullptr) out.insert(out.end(), tables->begin(), tables->end());
      }
      return true;
    }
    // An unknown number is accepted with an empty reply, so freeing a statement twice does no
    // harm. The result cursor's entries are dropped while the statement can still name it.
    case 820: {
      auto s = statements_.find(id);
      if (s != statements_.end()) {
        for (auto c = cursors_.begin(); c != cursors_.end();) {
          c = c->second == s->second->ResultCursor() ? cursors_.erase(c) : std::next(c);
        }
        s->second->Destroy();
        statements_.erase(s);
        statementDatabases_.erase(id);
      }
      return true;
    }
    case 140: {
      if (db == nullptr) throw std::runtime_error("no such database");
      ksdb::TKSDBCursor* c = ksdb::TKSDBCursor::Create(db);
      // Created closed; 150 gives it a table and opens it. It is listed in owned_ so that Forget
      // destroys it if the client never sends 170.
      owned_.push_back(c);
      out = {WireBytes<uint32_t>(Add(c))};
      return true;
    }
    case 150: {
      ksdb::TKSDBCursor& c = cursor();
      c.SetTableName(item(1));
      c.SetExclusive(item(2) == Byte(true));
      c.SetReadOnly(item(3) == Byte(true));
      c.OpenCursor();
      out = OpenItems(c, version, FirstClientCursor(c));
      return true;
    }
    // The cursor keeps its number and settings here and can be opened again by 150; 170 is what
    // ends it.
    case 160:
      cursor().CloseCursor();
      return true;
    case 170: {
      ksdb::TKSDBCursor& c = cursor();
      // Both lists must lose the cursor before it is destroyed, or Forget would use it again.
      cursors_.erase(id);
      std::erase(owned_, &c);
      c.Destroy();
      return true;
    }
    case 190:
    case 200:
    case 330: {
      ksdb::TKSDBCursor& c = cursor();
      if (code == 190) c.SetToBegin();
      if (code == 200) c.SetToEnd();
      if (code == 330) c.Refresh();
      out = CursorInfo(c);
      return true;
    }
    case 230: {
      ksdb::TKSDBCursor& c = cursor();
      std::vector<uint8_t> record(c.RecordSize());
      const uint16_t result = c.GetCurrentRecord(record.data(), false);
      // The read's result code leads; the position items are taken after the read, and the record
      // comes last.
      out = {WireBytes<uint16_t>(result)};
      for (const std::string& i : CursorInfo(c)) out.push_back(i);
      out.emplace_back(record.begin(), record.end());
      return true;
    }
    case 340: {
      ksdb::TKSDBCursor& c = cursor();
      const bool found = c.SetToBookmark(reinterpret_cast<const uint8_t*>(item(1).data()), item(2) == Byte(true));
      out = {Byte(found)};
      for (const std::string& i : CursorInfo(c)) out.push_back(i);
      return true;
    }
    case 250:
    case 260: {
      ksdb::TKSDBCursor& c = cursor();
      // The read starts at the client's position, not where the cursor
      // stands: a read sent again after its reply was lost must not skip
      // the rows that reply held.
      const std::string bookmark = item(1);
      if (item(2) == Byte(true)) {
        c.SetToBegin();
      } else if (item(3) == Byte(true)) {
        c.SetToEnd();
      } else if (static_cast<int32_t>(bookmark.size()) == c.BookmarkSize()) {
        c.SetToBookmark(reinterpret_cast<const uint8_t*>(bookmark.data()), true);
      } else {
        throw std::runtime_error("a position of another width");
      }
      // A count of zero or less still reads one record.
      const int32_t wanted = std::max(WireAs<int32_t>(item(4)), 1);
      std::vector<uint8_t> record(c.RecordSize());
      for (int32_t n = 0; n < wanted; ++n) {
        const uint16_t result = code == 250 ? c.GetNextRecord(record.data()) : c.GetPriorRecord(record.data());
        // Each read adds 12 items: its result, ten for the position and the record. The read that
        // fails is included and ends the loop, so asking for 5 with 3 records left gives 4 groups,
        // or 48 items.
        out.push_back(WireBytes<uint16_t>(result));
        for (const std::string& i : CursorInfo(c)) out.push_back(i);
        out.emplace_back(record.begin(), record.end());
        if (result != 0) break;
      }
      return true;
    }
    case 640: {
      ksdb::TKSDBCursor& c = cursor();
      const uint16_t field = WireAs<uint16_t>(item(1));
      std::string record = item(2);
      const ksdb::TKSDBFieldDefinition& f = *c.GetFieldDefinition(field);
      // Noted before OpenBlob, which gets the record as writable and may change the reference this
      // test looks at.
      const bool hadValue = ksdb::KSDBGetBlobReference(f, reinterpret_cast<const uint8_t*>(record.data())) != 0;
      int32_t size = 0;
      c.OpenBlob(field, reinterpret_cast<uint8_t*>(record.data()), static_cast<uint8_t>(item(3)[0]), false, false,
                 size);
      std::string contents(static_cast<size_t>(size), '\0');
      int32_t got = 0;
      if (size > 0) c.GetBlob(field, reinterpret_cast<const uint8_t*>(record.data()), 0, contents.data(), size, got);
      // The record goes back as OpenBlob left it. The size follows only if the field held a value
      // at the start, and the contents only if that size is above zero.
      out = {record};
      if (hadValue) {
        out.push_back(WireBytes<int32_t>(size));
        if (size > 0) out.push_back(contents);
      }
      return true;
    }
    case 650: {
      // FreeBlob needs a writable record, so it works on a copy; that copy is not sent back and
      // the reply has no items.
      std::string record = item(2);
      cursor().FreeBlob(WireAs<uint16_t>(item(1)), reinterpret_cast<uint8_t*>(record.data()), false, false);
      return true;
    }
    case 660:
      cursor().FreeAllBlobs(item(1) == Byte(true), false);
      return true;
    default:
      // The reply items are left untouched, and the caller learns that the code is not handled
      // here.
      return false;
  }
}

}  // namespace kstest::remote
