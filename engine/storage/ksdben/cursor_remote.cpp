// A cursor of a remote session: each operation is one request to the
// database server through the session's primitives; the cursor keeps what
// the replies report (position, record count, bookmark, flags, records).
#include <cstring>
#include <exception>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/expressions.h"
#include "engine/storage/ksdben/services.h"
#include "engine/storage/ksdben/table_manager.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

// Server versions from which callbacks carry an item.
constexpr int64_t kRetryingFlagVersion = 41900;   // cache-error callback
constexpr int64_t kFilterCursorIDVersion = 44000;  // filter callback
// Servers up to 4.05 number expression tokens the old way.
constexpr int64_t kRenumberedTokensVersion = 40500;

// Requests that leave the last request header (and so a local reply copy)
// as it was.
bool KeepsLastRequestHeader(uint16_t code) {
  // RemoteReadRecord compares the last request code with its own to decide whether rows read ahead
  // may still be used. For example, a REQUEST_GETBLOB between two GetNextRecord calls leaves
  // REQUEST_GETNEXTRECORD recorded, so the second call still takes its row from the local copy.
  // Any code that is not listed here, such as REQUEST_SETTOBEGIN, replaces the header and so makes
  // the next read ask the server again.
  switch (code) {
    case REQUEST_FLUSHBUFFERS:
    case REQUEST_FLUSHOSBUFFERS:
    case REQUEST_UNLOCKTABLE:
    case REQUEST_UNLOCKRECORD:
    case REQUEST_LOCKSEMAPHORE:
    case REQUEST_UNLOCKSEMAPHORE:
    case REQUEST_GETDATAHEADER:
    case REQUEST_OPENBLOB:
    case REQUEST_FREEBLOB:
    case REQUEST_FREEALLBLOBS:
    case REQUEST_GETBLOB:
    case REQUEST_PUTBLOB:
    case REQUEST_TRUNCATEBLOB:
    case REQUEST_GETBLOBSIZE:
    case REQUEST_TEXTINDEXPARAMS:
    case REQUEST_ADDEXPRFILTER:
    case REQUEST_ADDCALLBACKFILTER:
    case REQUEST_CALLBACKRESPONSE:
      return true;
    default:
      return false;
  }
}

// The items of a reply start right after this header, so it is both the smallest acceptable reply
// size and the first unpack position of the local copy.
constexpr int32_t kHeaderSize = static_cast<int32_t>(sizeof(TKSDBReplyHeader));

}  // namespace

// ---------------------------------------------------------------------------
// The request cycle

void TKSDBCursor::RemoteRequest(uint16_t Code, const std::function<void(TKSDBSessionManager&)>& PackItems,
                                const std::function<void(TKSDBSessionManager&)>& ReadItems,
                                const uint32_t* FirstItem) {
  // The first item of a request is this cursor's server-side ID unless the caller passes another
  // one. Either function may be null, for a request without further items or a reply without items
  // to read.
  TKSDBSessionManager& session = *SessionManager();
  KSDBRemoteRequest(
      session, Code, FirstItem != nullptr ? *FirstItem : static_cast<uint32_t>(FRemoteID), PackItems, ReadItems,
      [this](TKSDBSessionManager& s, uint16_t type) { return ServeRemoteCallback(s, type); },
      [&] {
        // The code is taken from the session rather than from the Code argument. Recording the
        // header here is what invalidates the rows read ahead, see RemoteReadRecord.
        if (!KeepsLastRequestHeader(session.GetRequestCode())) FLastRequestHeader = session.LastRequestHeader();
      });
}

// Serves a callback the server makes while a request of this cursor is in progress. Each case has
// to unpack the items in the order they were sent, including those it does not use, before it
// answers. False tells the caller that the type is not one this cursor handles.
bool TKSDBCursor::ServeRemoteCallback(TKSDBSessionManager& Session, uint16_t Type) {
  switch (Type) {
    case 1: {
      std::vector<uint8_t> record(FRecordSize);
      int32_t recordNumber = 0;
      // Preset with this cursor's own ID because a server below kFilterCursorIDVersion sends no
      // cursor ID.
      uint32_t cursorID = static_cast<uint32_t>(FRemoteID);
      Session.UnpackExact(record.data(), FRecordSize);
      Session.UnpackExact(&recordNumber, 4);
      if (Session.RemoteEngineVersion() >= kFilterCursorIDVersion) Session.UnpackExact(&cursorID, 4);
      // Callback filters are not sent to a server by this client, so no
      // cursor it knows has one to ask: the record is not accepted.  This
      // stays so until the client sends filters itself (request 730).
      [[maybe_unused]] TKSDBDatabaseClient* asked = FDatabaseManager->FindCursorByRemoteID(cursorID);
      const uint8_t answer = 0;
      Session.AnswerCallback(&answer, 1);
      return true;
    }
    case 2:
    case 4:
    case 5:
      return KSDBServeProgressCallback(
          Session, Type,
          {[this](uint16_t p) { DoProgress(p); },
           [this](const std::string& step, uint16_t p) { DoSteppedProgress(step, p); },
           [this](const std::string& text) { DoLog(text); }});
    case 6:
      KSDBServeDataLostCallback(Session, true,
                                [&](uint8_t cause, const std::string& text, bool& cont, bool& stop) {
                                  DoDataLost(cause, text, cont, stop);
                                });
      return true;
    case 8: {
      std::vector<uint8_t> record(FRecordSize), oldRecord(FRecordSize);
      int32_t recordNumber = 0;
      uint8_t operation = 0, retrying = 0;
      Session.UnpackExact(record.data(), FRecordSize);
      Session.UnpackExact(oldRecord.data(), FRecordSize);
      Session.UnpackExact(&recordNumber, 4);
      Session.UnpackExact(&operation, 1);
      if (Session.RemoteEngineVersion() >= kRetryingFlagVersion) Session.UnpackExact(&retrying, 1);
      // The failing answer stands unless CacheError changes it, which includes the case that
      // UnpackException returns without throwing.
      uint8_t response = erFail;
      try {
        // The server's error arrives as an exception raised here. The handler below turns it into
        // a question to the CacheError handler instead of letting it end the request.
        Session.UnpackException();
      } catch (const EKSDBEngineError& e) {
        // These two codes concern the connection or the reply itself, not the cached record, so
        // they end the request and no answer is sent.
        if (e.ErrorCode() == KSDB_REMOTECOMMLOST || e.ErrorCode() == KSDB_UNCOMPRESS) throw;
        CacheError(recordNumber, record.data(), oldRecord.data(), e, operation, retrying != 0, response);
      }
      Session.AnswerCallback(&response, 1);
      return true;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Cursor information

void TKSDBCursor::PackRemotePosition(TKSDBSessionManager& Session) {
  // The position travels with the request as bookmark, BOF and EOF, the same values ReadCursorInfo
  // stored from an earlier reply. The server therefore starts from the position this cursor last
  // reported, even if it has itself read further ahead for a batch of rows.
  const uint8_t bof = FBOF ? 1 : 0, eof = FEOF ? 1 : 0;
  Session.Pack(FBookmarkBuffer.data(), BookmarkSize());
  Session.Pack(&bof, 1);
  Session.Pack(&eof, 1);
}

// Reads from the session's current reply, so it may only be called while a reply is being read and
// when its next item is the sequence number.
void TKSDBCursor::UnpackCursorInfo() { ReadCursorInfo(*SessionManager(), false); }

// The order of the items is fixed by the protocol: three numbers, the table's variable
// information, the bookmark, then the two flags. LocalUnpackCursorInfo reads the same sequence
// from the local copy, so a change to one needs the same change in the other. The return value is
// the width of the bookmark.
int32_t TKSDBCursor::ReadCursorInfo(TKSDBSessionManager& session, bool AnyBookmarkWidth) {
  session.UnpackExact(&FSequenceNumber, 4);
  session.UnpackExact(&FCurRecordNumber, 4);
  session.UnpackExact(&FRecordCount, 4);
  FTableManager->UnpackVariableTableInfo();
  int32_t bookmark = BookmarkSize();
  if (AnyBookmarkWidth) {
    // While a cursor is being opened the expected width is not known yet, so whatever fits the
    // whole buffer is accepted and the actual width is returned for ReadOpenReply to check.
    bookmark = session.Unpack(FBookmarkBuffer.data(), static_cast<int32_t>(FBookmarkBuffer.size()));
  } else {
    session.UnpackExact(FBookmarkBuffer.data(), bookmark);
  }
  uint8_t bof = 0, eof = 0;
  session.UnpackExact(&bof, 1);
  session.UnpackExact(&eof, 1);
  FBOF = bof != 0;
  FEOF = eof != 0;
  return bookmark;
}

// Counterpart of ReadCursorInfo for one entry of the local reply copy. The bookmark must have
// exactly the width of the current index here, otherwise LocalUnpack raises an error.
void TKSDBCursor::LocalUnpackCursorInfo() {
  LocalUnpack(&FSequenceNumber, 4);
  LocalUnpack(&FCurRecordNumber, 4);
  LocalUnpack(&FRecordCount, 4);
  FTableManager->LocalUnpackVariableTableInfo(this);
  LocalUnpack(FBookmarkBuffer.data(), BookmarkSize());
  uint8_t bof = 0, eof = 0;
  LocalUnpack(&bof, 1);
  LocalUnpack(&eof, 1);
  FBOF = bof != 0;
  FEOF = eof != 0;
}

// ---------------------------------------------------------------------------
// The local reply copy

int32_t TKSDBCursor::LocalRemainingSize() const {
  // The emptiness test comes first because dropping the copy clears only the buffer and the
  // position. FLocalReplyHeader keeps its old size and would otherwise suggest that rows are left.
  if (FLocalReceiveBuffer.empty()) return 0;
  return FLocalReplyHeader.TotalReplySize - FLocalUnpackPos;
}

// An item is a 4-byte length followed by that many bytes, and the length must equal Width. For
// example, a 2-byte item at position 100 needs a total of at least 106 and moves the position to
// 106. The sums are made in 64 bits so that a large length cannot wrap around and pass the check.
void TKSDBCursor::LocalUnpack(void* Buffer, int32_t Width) {
  const int64_t total = FLocalReplyHeader.TotalReplySize;
  // Stays at -1 when not even the length fits in the rest of the reply, which then fails the
  // comparison below.
  int32_t length = -1;
  if (static_cast<int64_t>(FLocalUnpackPos) + 4 <= total)
    std::memcpy(&length, FLocalReceiveBuffer.data() + FLocalUnpackPos, 4);
  if (length != Width || static_cast<int64_t>(FLocalUnpackPos) + 4 + length > total)
    KSDBRaiseError(KSDB_UNCOMPRESS, {.RemoteName = SessionManager()->GetRemoteLocation()});
  if (Width > 0) std::memcpy(Buffer, FLocalReceiveBuffer.data() + FLocalUnpackPos + 4, static_cast<size_t>(Width));
  FLocalUnpackPos += 4 + Width;
}

// Steps over one item of whatever length it states, with the same bounds check as LocalUnpack. An
// item of length 0 moves the position by its 4 length bytes only.
void TKSDBCursor::LocalSkip() {
  const int64_t total = FLocalReplyHeader.TotalReplySize;
  int32_t length = -1;
  if (static_cast<int64_t>(FLocalUnpackPos) + 4 <= total)
    std::memcpy(&length, FLocalReceiveBuffer.data() + FLocalUnpackPos, 4);
  if (length < 0 || static_cast<int64_t>(FLocalUnpackPos) + 4 + length > total)
    KSDBRaiseError(KSDB_UNCOMPRESS, {.RemoteName = SessionManager()->GetRemoteLocation()});
  FLocalUnpackPos += 4 + length;
}

// Hands out one row per call from a reply that can hold several. With FRecordsToRead at 50 and a
// reply of 50 rows, the first call makes the request and the next 49 calls of the same kind are
// served from the copy. Each entry consists of a 2-byte result, the cursor information and the
// record. On any failure the copy is dropped and the caller's buffer is zeroed before the error
// goes on.
uint16_t TKSDBCursor::RemoteReadRecord(uint16_t Code, uint8_t* RecordBuffer) {
  try {
    // A change of direction or any other request that replaced the last header makes the remaining
    // rows unusable, as they follow from a position the cursor has since left.
    if (LocalRemainingSize() <= 0 || FLastRequestHeader.RequestCode != Code) {
      RemoteRequest(
          Code,
          [&](TKSDBSessionManager& s) {
            PackRemotePosition(s);
            const int32_t count = FRecordsToRead < 1 ? 1 : FRecordsToRead;
            s.Pack(&count, 4);
          },
          [&](TKSDBSessionManager& s) {
            TKSDBReplyHeader header{};
            std::memcpy(&header, s.GetReceiveBuffer(), sizeof header);
            // Checked before the copy is made, since the size becomes the end of the range copied
            // and the limit for every later LocalUnpack.
            if (header.TotalReplySize < kHeaderSize) s.RaiseBadReply();
            // The copy is the cursor's own, so later requests of the session can reuse the receive
            // buffer without disturbing the rows still to be handed out.
            FLocalReceiveBuffer.assign(s.GetReceiveBuffer(), s.GetReceiveBuffer() + header.TotalReplySize);
            FLocalReplyHeader = header;
            FLocalUnpackPos = kHeaderSize;
          });
    }
    uint32_t result = 0;
    LocalUnpack(&result, 2);
    // Every entry carries the cursor information belonging to its row. The cursor thus moves one
    // row at a time with what it hands out, and a request made in the middle of a batch sends the
    // position of the row last delivered.
    LocalUnpackCursorInfo();
    if (result != 0 || RecordBuffer == nullptr) {
      // The record item is present even when the result is not zero or the caller wants no data.
      // It has to be stepped over, or the next call would start in the middle of this entry.
      LocalSkip();
      if (RecordBuffer != nullptr) std::memset(RecordBuffer, 0, FRecordSize);
    } else {
      LocalUnpack(RecordBuffer, FRecordSize);
    }
    return static_cast<uint16_t>(result);
  } catch (...) {
    // What the copy still holds cannot be trusted past a bad entry.
    FLocalReceiveBuffer.clear();
    FLocalUnpackPos = 0;
    if (RecordBuffer != nullptr) std::memset(RecordBuffer, 0, FRecordSize);
    throw;
  }
}

// ---------------------------------------------------------------------------
// Opening, closing, positioning

void TKSDBCursor::SetUpRemoteBuffers() {
  // Builds the cursor's local state from the table information, so the open reply must have been
  // read before. The record size has to be set before the four record buffers are allocated from
  // it.
  TKSDBDataFile& data = FTableManager->DataFile();
  // FReadOnly is only ever raised here: a cursor opened read-only stays so even when the table
  // itself permits changes.
  if (FTableManager->ReadOnly()) FReadOnly = true;
  FMarkedReadOnly = FTableManager->MarkedReadOnly();
  if (FMarkedReadOnly) FReadOnly = true;
  FLocaleID = data.LocaleID();
  FCharMap = FLocaleID == 0 ? nullptr : KSDBGetEngineManager()->GetLocaleCharMap(FLocaleID).data();
  FFieldCount = static_cast<uint16_t>(data.FieldCount());
  FRecordSize = static_cast<uint16_t>(data.Header().RecordLength);
  BuildFieldDefinitions();
  FCurrentRecord.assign(FRecordSize, 0);
  FLastRecord.assign(FRecordSize, 0);
  FScratchRecord.assign(FRecordSize, 0);
  FHashRecord.assign(FRecordSize, 0);
  FRecordSet = std::make_unique<TKSDBRecordSet>();
  FRecordSetFresh = false;
  // Rows from an earlier opening would not match the record size and bookmark width set now.
  FLocalReceiveBuffer.clear();
  FLocalUnpackPos = 0;
}

void TKSDBCursor::UnpackResultSetInfo() {
  TKSDBSessionManager& s = *SessionManager();
  uint8_t exclusive = 0, temporary = 0, resultSet = 0, sourceTable = 0;
  std::string tableName;
  s.UnpackExact(&FRemoteID, 4);
  s.UnpackString(tableName);
  s.UnpackExact(&exclusive, 1);
  s.UnpackExact(&temporary, 1);
  s.UnpackExact(&resultSet, 1);
  s.UnpackExact(&sourceTable, 1);
  // The name is cut to its first 60 characters.
  FTableName = tableName.substr(0, 60);
  FExclusive = exclusive != 0;
  FTemporary = temporary != 0;
  FResultSet = resultSet != 0;
  FSourceTable = sourceTable != 0;
}

// Reads the field definitions of a query result together with the expression trees that computed
// fields carry. The trees belong to FRemoteExpressionTrees once everything has succeeded; until
// then the local list owns them and the catch block frees them.
void TKSDBCursor::UnpackResultSetFields() {
  TKSDBSessionManager& s = *SessionManager();
  uint16_t count = 0;
  s.UnpackExact(&count, 2);
  // Every definition is one item of its length and 768 bytes.
  constexpr int64_t kItem = 4 + KSDB_FIELD_DEFINITION_SIZE;
  // Bounds the count before the definitions are allocated. An item takes 4 + 768 = 772 bytes, so a
  // count of 10 needs at least 7720 bytes left in the reply.
  if (count > KSDB_MAX_FIELDS || count * kItem > s.RemainingReplySize()) s.RaiseBadReply();
  TKSDBExpressionServices& expressions = KSDBGetExpressionServices();
  std::vector<TKSDBExprToken*> trees;
  try {
    std::vector<TKSDBFieldDefinition> definitions(count);
    for (TKSDBFieldDefinition& d : definitions) {
      uint8_t b[KSDB_FIELD_DEFINITION_SIZE];
      s.UnpackExact(b, KSDB_FIELD_DEFINITION_SIZE);
      d.Decode(b);
      // A query result's definitions carry the members a file leaves blank.
      d.ExpressionField = b[480] != 0;
      d.FieldOrigin = KSDBGetShortString(b + 486, TKSDBFieldDefinition::kTextLength);
      d.OriginFieldNum = KSDBGetUInt16(b + 587);
      d.FieldPos = KSDBGetUInt16(b + 589);
      d.FieldDatabaseOrigin = KSDBGetShortString(b + 591, TKSDBFieldDefinition::kTextLength);
      if (!d.ExpressionField) continue;
      int32_t size = 0;
      s.UnpackExact(&size, 4);
      // The size comes from the reply, so it is checked against what is left there before a buffer
      // of that size is allocated.
      if (size <= 0 || size > s.RemainingReplySize()) s.RaiseBadReply();
      std::vector<uint8_t> packed(static_cast<size_t>(size));
      if (s.Unpack(packed.data(), size) != size) s.RaiseBadReply();
      TKSDBExprToken* tree = nullptr;
      expressions.UnpackExpressionTree(packed.data(), size, tree);
      // Entered in the list before the token upgrade, so that a failure there still frees this
      // tree.
      trees.push_back(tree);
      if (s.RemoteEngineVersion() <= kRenumberedTokensVersion) expressions.UpgradeExpressionTokenTypes(tree);
      d.ExpressionTokens = tree;
    }
    SetFieldMapping(definitions);
  } catch (...) {
    for (TKSDBExprToken*& t : trees) expressions.FreeExpressionTree(t);
    throw;
  }
  // The former trees go only after the new mapping has been set. A reply that fails halfway leaves
  // them as they were.
  FreeRemoteExpressionTrees();
  FRemoteExpressionTrees = std::move(trees);
}

// Clearing the list makes a second call do nothing, so no tree is freed twice.
void TKSDBCursor::FreeRemoteExpressionTrees() {
  if (FRemoteExpressionTrees.empty()) return;
  TKSDBExpressionServices& expressions = KSDBGetExpressionServices();
  for (TKSDBExprToken*& t : FRemoteExpressionTrees) expressions.FreeExpressionTree(t);
  FRemoteExpressionTrees.clear();
}

// Must run while the statement's reply is being read, as it ends by taking the cursor information
// from there. Filters and open blobs of the previous run are dropped first.
void TKSDBCursor::RefreshRemoteResult() {
  FreeAllBlobs(true, true);
  FCursorFilters->DropFilter(0, true);
  FFiltersInEffect = false;
  // The rows read ahead belong to the last run.
  FLocalReceiveBuffer.clear();
  FLocalUnpackPos = 0;
  UnpackCursorInfo();
}

void TKSDBCursor::ReadOpenReply(TKSDBSessionManager& s, bool ReadStatic) {
  if (ReadStatic) FTableManager->UnpackStaticTableInfo();
  // The bookmark's width follows the index the server selected, which the
  // reply names only after the cursor information.
  const int32_t bookmark = ReadCursorInfo(s, true);
  uint8_t slot = 0;
  s.UnpackExact(&slot, 1);
  const bool known = slot == KSDB_PHYSICAL_ORDER || slot <= FTableManager->IndexFile().IndexCount();
  // Checked before the slot is stored, because BookmarkSize uses the stored slot to look up an
  // index definition. With three indexes, slots 0 to 3 and the physical order value pass.
  if (!known) s.RaiseBadReply();
  FRemoteIndexPos = slot;
  // Now that the index is known, the width accepted earlier can be verified: 4 bytes in physical
  // order, otherwise the key size of the selected index.
  if (bookmark != BookmarkSize()) s.RaiseBadReply();
}

// Opens the table locally, reads the server's description of it and only then sizes the buffers.
// On failure the cursor is closed again and the first error is the one the caller sees.
void TKSDBCursor::RemoteOpenCursor(bool NoRemoteCall) {
  FFieldDefinitions.clear();
  FTableManager = FDatabaseManager->OpenTable(FTableName, FErrorTableName, FExclusive, FTemporary, FResultSet,
                                              FSourceTable, FSystemOpen, false);
  if (FTableManager == nullptr) RaiseError(KSDB_OSENOENT);
  FIsOpen = true;
  try {
    // The static information is requested when exactly one of the two flags is set, or when the
    // table manager has at most one client. A further cursor on an already open table, with both
    // flags equal, reuses what the manager holds. The reply is read accordingly, so this value has
    // to be determined before the request.
    const bool readStatic = (FResultSet != FSourceTable) || FTableManager->ClientUseCount() <= 1;
    if (NoRemoteCall) {
      // A query's result: its open items travel in the statement's reply,
      // which the session is reading now.
      ReadOpenReply(*SessionManager(), readStatic);
    } else {
      RemoteRequest(
          REQUEST_OPENCURSOR,
          [&](TKSDBSessionManager& s) {
            const uint8_t exclusive = FExclusive ? 1 : 0, readOnly = FReadOnly ? 1 : 0;
            s.PackString(FTableName);
            s.Pack(&exclusive, 1);
            s.Pack(&readOnly, 1);
          },
          [&](TKSDBSessionManager& s) { ReadOpenReply(s, readStatic); });
    }
    SetUpRemoteBuffers();
  } catch (...) {
    try {
      // An error while closing is swallowed, so that the rethrow below passes on the one that made
      // the open fail.
      CloseCursor(true);
    } catch (...) {
    }
    throw;
  }
}

void TKSDBCursor::RemoteCloseCursor(uint16_t Code) {
  // The server frees its cursor on logout as well: a connection that is
  // gone is not made again for this.
  if (!SessionManager()->Connected()) return;
  // Closing does not fail because of the server: an error of this request is dropped.
  try {
    RemoteRequest(Code, nullptr, nullptr);
  } catch (...) {
  }
}

// A sequence number is sent only when one is given; moves to the begin or the end pass null. The
// codes used for these moves replace the last request header, so rows read ahead from the former
// position are not used afterwards.
void TKSDBCursor::RemoteSetTo(uint16_t Code, const int32_t* SequenceNumber) {
  RemoteRequest(
      Code, [&](TKSDBSessionManager& s) { if (SequenceNumber != nullptr) s.Pack(SequenceNumber, 4); },
      [&](TKSDBSessionManager&) { UnpackCursorInfo(); });
}

void TKSDBCursor::RemoteRefresh() {
  RemoteRequest(
      REQUEST_REFRESH, [&](TKSDBSessionManager& s) { PackRemotePosition(s); },
      [&](TKSDBSessionManager&) { UnpackCursorInfo(); });
}

// The target bookmark is sent in place of the cursor's own position. The cursor takes over the
// position in the reply even when the result is false, so the caller cannot assume it stayed where
// it was.
bool TKSDBCursor::RemoteSetToBookmark(const uint8_t* BookmarkBuffer, bool NearSet, bool SuppressChangeDetection) {
  uint8_t success = 0;
  RemoteRequest(
      REQUEST_SETTOBOOKMARK,
      [&](TKSDBSessionManager& s) {
        const uint8_t nearSet = NearSet ? 1 : 0, suppress = SuppressChangeDetection ? 1 : 0;
        s.Pack(BookmarkBuffer, BookmarkSize());
        s.Pack(&nearSet, 1);
        s.Pack(&suppress, 1);
      },
      [&](TKSDBSessionManager& s) {
        s.UnpackExact(&success, 1);
        UnpackCursorInfo();
      });
  return success != 0;
}

uint16_t TKSDBCursor::RemoteGetCurrentRecord(uint8_t* RecordBuffer, bool LockIt) {
  uint32_t result = 0;
  // Stands in for the caller's buffer when that is null, since the request and the reply both
  // carry a full record.
  std::vector<uint8_t> scratch(FRecordSize, 0);
  uint8_t* target = RecordBuffer != nullptr ? RecordBuffer : scratch.data();
  try {
    RemoteRequest(
        REQUEST_GETCURRECORD,
        [&](TKSDBSessionManager& s) {
          const uint8_t lock = LockIt ? 1 : 0;
          // The server takes a record lock while serving a locking read.
          s.SetRequestRepeatable(!LockIt);
          PackRemotePosition(s);
          // The buffer's present contents go to the server with the request, and the same buffer
          // receives the record from the reply.
          s.Pack(target, FRecordSize);
          s.Pack(&lock, 1);
        },
        [&](TKSDBSessionManager& s) {
          s.UnpackExact(&result, 2);
          UnpackCursorInfo();
          s.UnpackExact(target, FRecordSize);
        });
  } catch (...) {
    if (RecordBuffer != nullptr) std::memset(RecordBuffer, 0, FRecordSize);
    throw;
  }
  return static_cast<uint16_t>(result);
}

}  // namespace ksdb

namespace ksdb {

// ---------------------------------------------------------------------------
// Modification, locks, buffers

void TKSDBCursor::RemoteModify(uint16_t Code, uint8_t* RecordBuffer, const std::vector<uint8_t>& Flags,
                               bool WithBlobs) {
  // Common form of append, modify and delete: position, record, one item per flag and, where asked
  // for, the blobs. The flags go out in the order of the list, so each caller has to list them as
  // the request expects them. The reply brings the cursor's position after the change.
  RemoteRequest(
      Code,
      [&](TKSDBSessionManager& s) {
        PackRemotePosition(s);
        s.Pack(RecordBuffer, FRecordSize);
        for (const uint8_t& f : Flags) s.Pack(&f, 1);
        if (WithBlobs) Blobs().WriteAllBlobs();
      },
      [&](TKSDBSessionManager&) { UnpackCursorInfo(); });
}

void TKSDBCursor::RemoteAppendRecord(uint8_t* RecordBuffer, bool RefreshFilter) {
  CheckNotReadOnly();
  RemoteModify(REQUEST_APPENDRECORD, RecordBuffer, {static_cast<uint8_t>(RefreshFilter ? 1 : 0)}, true);
  // The server holds the values now.
  if (FTableManager->HasBlobs()) FreeAllBlobs(true, true);
}

void TKSDBCursor::RemoteModifyRecord(uint8_t* RecordBuffer, bool UnlockIt, bool RefreshFilter) {
  CheckNotReadOnly();
  RemoteModify(REQUEST_MODIFYRECORD, RecordBuffer,
               {static_cast<uint8_t>(UnlockIt ? 1 : 0), static_cast<uint8_t>(RefreshFilter ? 1 : 0)}, true);
  // Reached only when the request succeeded, so a failed post keeps the local note of the lock.
  // With UnlockIt false the record stays locked on both sides.
  if (UnlockIt) ForgetRemoteRecordLock();
}

void TKSDBCursor::RemoteDeleteRecord(uint8_t* RecordBuffer, bool RefreshFilter) {
  CheckNotReadOnly();
  RemoteModify(REQUEST_DELETERECORD, RecordBuffer, {static_cast<uint8_t>(RefreshFilter ? 1 : 0)}, false);
}

void TKSDBCursor::RemoteCancelRecord() {
  // The request comes first: if it throws, the local lock entry is kept.
  RemoteRequest(REQUEST_CANCELRECORD, nullptr, nullptr);
  ForgetRemoteRecordLock();
}

uint16_t TKSDBCursor::RemoteCloneCurrentRecord(uint8_t* RecordBuffer) {
  uint32_t result = 0;
  RemoteRequest(
      REQUEST_CLONECURRECORD, [&](TKSDBSessionManager& s) { PackRemotePosition(s); },
      [&](TKSDBSessionManager& s) {
        s.UnpackExact(&result, 2);
        UnpackCursorInfo();
        if (RecordBuffer == nullptr) return;
        s.UnpackExact(RecordBuffer, FRecordSize);
        // The blobs are opened while the reply is still being read, right after the record whose
        // fields refer to them. Blank blob fields are passed over, and the walk goes by field
        // position, which starts at 1, not by field number.
        for (int32_t pos = 1; pos <= FFieldCount; ++pos) {
          const TKSDBFieldDefinition* f = GetFieldDefinitionByPos(pos);
          if (f == nullptr || f->DataType != KSDB_TYPE_BLOB || KSDBBlobFieldBlank(*f, RecordBuffer)) continue;
          int32_t size = 0;
          OpenBlob(f->FieldNum, RecordBuffer, KSDB_BLOB_READWRITE, false, false, size, true);
        }
      });
  return static_cast<uint16_t>(result);
}

void TKSDBCursor::ForgetRemoteRecordLock() {
  // The server released the record with the post or the cancel.
  if (SessionManager()->LockProtocol() != lpPessimistic || FExclusive || FMarkedReadOnly) return;
  // After a modify, FCurRecordNumber is the number the reply has just reported. The check leaves
  // records alone for which the table manager holds no lock.
  if (FTableManager != nullptr && FTableManager->CheckForRecordLock(FCurRecordNumber))
    UnlockRecord(FCurRecordNumber, true);
}

void TKSDBCursor::RemoteUnlockRecord(int32_t RecordNumber) {
  RemoteRequest(
      REQUEST_UNLOCKRECORD,
      [&](TKSDBSessionManager& s) {
        // This request is among those that keep the last request header, so unlocking a record
        // does not discard rows read ahead.
        PackRemotePosition(s);
        s.Pack(&RecordNumber, 4);
      },
      nullptr);
}

void TKSDBCursor::RemoteLockTable() {
  // Locking brings fresh cursor information and, unlike unlocking, replaces the last request
  // header. Rows read ahead before the lock are therefore fetched again.
  RemoteRequest(REQUEST_LOCKTABLE, nullptr, [&](TKSDBSessionManager&) { UnpackCursorInfo(); });
}

bool TKSDBCursor::RemoteSemaphore(uint16_t Code, int32_t Semaphore) {
  uint8_t success = 0;
  RemoteRequest(
      Code, [&](TKSDBSessionManager& s) { s.Pack(&Semaphore, 4); },
      [&](TKSDBSessionManager& s) { s.UnpackExact(&success, 1); });
  return success != 0;
}

void TKSDBCursor::RemoteFlushBuffers(bool ForceFlush, bool AdjustBuffers, bool ForceDataHeader,
                                     bool ForceIndexHeader, bool ForceBlobHeader) {
  RemoteRequest(
      REQUEST_FLUSHBUFFERS,
      [&](TKSDBSessionManager& s) {
        // The server receives the five flags as separate one-byte items, so their order in this
        // list is part of the protocol.
        for (bool flag : {ForceFlush, AdjustBuffers, ForceDataHeader, ForceIndexHeader, ForceBlobHeader}) {
          const uint8_t b = flag ? 1 : 0;
          s.Pack(&b, 1);
        }
      },
      nullptr);
}

int64_t TKSDBCursor::RemoteTableSize() {
  int64_t size = 0;
  RemoteRequest(REQUEST_TABLESIZE, nullptr, [&](TKSDBSessionManager& s) { s.UnpackExact(&size, 8); });
  return size;
}

namespace {

TKSDBTextCharSet CharSetOf(const std::string& members) {
  TKSDBTextCharSet set;
  // The cast keeps characters above 127 in range where char is signed: -28 becomes 228.
  for (char c : members) set.Include(static_cast<uint8_t>(c));
  return set;
}

}  // namespace

// The reply is read into local variables and taken over only when it is complete. A failed request
// leaves the stop words, both character sets and FTextParamsRead as they were.
void TKSDBCursor::RemoteGetTextIndexParams() {
  std::vector<std::string> words;
  std::string spaces, includes;
  RemoteRequest(REQUEST_TEXTINDEXPARAMS, nullptr, [&](TKSDBSessionManager& s) {
    int32_t count = 0;
    s.UnpackExact(&count, 4);
    // Every word takes at least its 4-byte length.
    if (count < 0 || static_cast<int64_t>(count) * 4 > s.RemainingReplySize()) s.RaiseBadReply();
    words.resize(static_cast<size_t>(count));
    for (std::string& w : words) s.UnpackString(w);
    s.UnpackString(spaces);
    s.UnpackString(includes);
  });
  // The locale is set before the words are added, so that the list is filled under the table's
  // locale.
  FTextStopWords->SetLocaleID(FLocaleID);
  FTextStopWords->Clear();
  for (const std::string& w : words) FTextStopWords->Add(w);
  FTextSpaceChars = CharSetOf(spaces);
  FTextIncludeChars = CharSetOf(includes);
  FTextParamsRead = true;
}

}  // namespace ksdb
