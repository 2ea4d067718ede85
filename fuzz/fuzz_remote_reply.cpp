// Replies of a database server are outside bytes: a stream of them, read
// through the remote session's byte channel (no socket), with encryption on
// or off, from the header to the items, server callbacks answered into a
// sink, error replies and parameter blocks, or (first byte 10xxxxxx) what
// a cursor reads: the creation and open replies with their table
// information, then next-record entries into the local reply copy, or
// (first byte 11xxxxxx) what a statement reads: its creation, a prepare
// reply (parameter nodes, a SELECT's result and its fields), execute
// replies and the result's rows, or (first byte 01xxxxxx) the reply of the
// administration row that the next byte chooses.  Any input ends in an engine error, a silent abort or a
// result, never more.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/access/remote_session.h"
#include "engine/sql/ksdbexpr/services.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdben.h"
#include "engine/storage/ksdben/cursor.h"

namespace {

// Reads the fuzzer's bytes; whatever the client sends goes nowhere.
class StreamChannel : public ksdb::TKSDBByteChannel {
 public:
  StreamChannel(const uint8_t* data, size_t size, size_t& cursor) : data_(data), size_(size), cursor_(cursor) {}
  int32_t Send(const void*, int32_t count) override { return open_ ? count : 0; }
  int32_t Receive(void* buffer, int32_t count) override {
    if (!open_ || cursor_ >= size_) return 0;
    size_t n = std::min<size_t>(static_cast<size_t>(count), size_ - cursor_);
    std::memcpy(buffer, data_ + cursor_, n);
    cursor_ += n;
    return static_cast<int32_t>(n);
  }
  bool WaitForData(uint32_t) override { return open_ && cursor_ < size_; }
  bool Connected() const override { return open_; }
  void Close() override { open_ = false; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t& cursor_;
  bool open_ = true;
};

// A cursor of a database the stream's server holds: created, opened and
// read on as far as the stream goes.
// A database of the stream's server, made without a request, for Read;
// closed again without one.
template <class Read>
void WithDatabase(ksdb::TKSDBRemoteSession& session, Read&& read) {
  ksdb::KSDBInstallDatabaseManager();
  ksdb::KSDBInstallExpressionServices();
  ksdb::TKSDBDatabaseManager* db = nullptr;
  try {
    db = ksdb::KSDBDatabaseManagerOf(session.OpenDatabase("Fuzz", "", false, true));
  } catch (const std::exception&) {
    return;
  }
  if (db == nullptr) return;
  read(db);
  session.CloseDatabase(db, true);
}

void ReadAsCursor(ksdb::TKSDBDatabaseManager* db) {
  ksdb::TKSDBCursor* cursor = nullptr;
  try {
    cursor = ksdb::TKSDBCursor::Create(db);
    cursor->SetTableName("fuzzed");
    cursor->OpenCursor();
    cursor->SetRecordsToRead(10);
    std::vector<uint8_t> record(cursor->RecordSize());
    for (int read = 0; read < 12; ++read)
      if (cursor->GetNextRecord(record.data()) != 0) break;
  } catch (const std::exception&) {
  }
  try {
    if (cursor != nullptr) cursor->Destroy();
  } catch (const std::exception&) {
  }
}

// A statement of a database the stream's server holds: created, prepared,
// run twice with one parameter and its result read as far as the stream
// goes.
void ReadAsStatement(ksdb::TKSDBDatabaseManager* db) {
  ksdb::TKSDBStatementManager* statement = nullptr;
  try {
    statement = ksdb::TKSDBStatementManager::Create(db);
    statement->PrepareStatement("SELECT * FROM fuzzed WHERE Code = ?");
    ksdb::TKSDBFieldDefinition parameter;
    parameter.DataType = 6;
    parameter.DataSize = 4;
    const ksdb::TKSDBFieldDefinition* definitions[] = {&parameter};
    const uint8_t values[5] = {1, 7, 0, 0, 0};
    ksdb::TKSDBParameterBlock block;
    block.RecordBuffer = values;
    block.RecordSize = sizeof values;
    for (int run = 0; run < 2; ++run) {
      ksdb::TKSDBCursor* result = nullptr;
      statement->ExecuteStatement(result, 1, definitions, &block, true);
      if (result == nullptr) continue;
      result->SetRecordsToRead(10);
      std::vector<uint8_t> record(result->RecordSize());
      for (int read = 0; read < 12; ++read)
        if (result->GetNextRecord(record.data()) != 0) break;
    }
  } catch (const std::exception&) {
  }
  try {
    if (statement != nullptr) statement->Destroy();
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  const uint8_t mode = data[0];
  size_t cursor = 1;
  const ksdb::TKSDBRemoteRequest* row = nullptr;
  if ((mode & 0xC0) == 0x40) {
    if (size < 2) return 0;
    static const std::vector<uint16_t> codes = ksdb::KSDBRemoteAdminCodes();
    row = ksdb::KSDBRemoteAdminRequest(codes[data[1] % codes.size()]);
    cursor = 2;
  }
  auto session = std::make_unique<ksdb::TKSDBRemoteSession>(ksdb::KSDBGetEngineManager());
  session->SetIsRemote(true);
  session->SetIsEncrypted((mode & 1) != 0);
  session->SetEncryptPassword("fuzz-wire-key");
  session->SetTimeOut(0);
  // A user who answers a few times, then gives up: a handler that always
  // says "try again" without a password would be asked for ever by an
  // enciphered table.
  int asked = 0;
  session->SetOnPassword([&asked](ksdb::TKSDBSessionManager&) { return ++asked <= 3; });
  session->SetChannelFactory([&](const ksdb::TKSDBChannelTarget&) {
    return std::make_unique<StreamChannel>(data, size, cursor);
  });
  try {
    session->Connect();
  } catch (const std::exception&) {
  }
  if ((mode & 0xC0) == 0xC0) {
    WithDatabase(*session, ReadAsStatement);
    return 0;
  }
  if ((mode & 0x80) != 0) {
    WithDatabase(*session, ReadAsCursor);
    return 0;
  }
  for (int round = 0; round < 4 && cursor < size; ++round) {
    if (row != nullptr) {
      ksdb::TKSDBRemoteValues sent;
      for (const ksdb::TKSDBRemoteItem& item : row->Sent) sent.Items.emplace_back(item.Width, '\0');
      try {
        session->RemoteExchange(*row, sent);
      } catch (const std::exception&) {
      }
      continue;
    }
    try {
      session->StartRemoteRequest();
      try {
        session->CheckForConnection(false);
        session->SetRequestCode(ksdb::REQUEST_GETDATETIME);
        session->BeginPack();
        session->EndPack();
        session->SendReceive();
        switch ((mode >> 1) % 3) {
          case 0: {
            ksdb::TKSDBUnpackedParameters out;
            session->UnpackParameters(out);
            break;
          }
          case 1:
            session->CheckForException();
            break;
          default: {
            double value = 0;
            session->UnpackExact(&value, 8);
            break;
          }
        }
      } catch (...) {
        session->EndRemoteRequest();
        throw;
      }
      session->EndRemoteRequest();
    } catch (const std::exception&) {
    }
  }
  return 0;
}
