// The engine events' dispatchers and the callback components.
#include "engine/access/events.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "engine/access/session.h"
#include "engine/storage/ksdben/database_manager.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/expressions.h"
#include "engine/storage/ksdben/table_manager.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdblb/text_numbers.h"

namespace ksdb {

using namespace ks;

namespace {

// Guarded raises these codes for failed transaction and statement handlers; the record and lock
// triggers raise KSDB_TRIGGERERROR instead.
constexpr uint16_t kTransactionTriggerError = 11315;
constexpr uint16_t kSQLTriggerError = 11316;
// The buffer a custom function's value is written into and converted in.
constexpr size_t kFunctionResultSize = 513;

// Holds a component for an engine object that keeps only base objects.
template <class Component>
struct TCallbackObject : TKSDBBaseObject {
  // Destroying the holder destroys the component, so the component lives as long as the engine
  // object keeps the holder.
  std::unique_ptr<Component> Object;
};

// The component an engine object keeps for its callbacks, made on first use
// around that object and owned by it.
template <class Component, class EngineObject, class Get, class Set>
Component* CallbackComponent(EngineObject* Handle, Get Current, Set Keep) {
  // Current is called again after Keep, so the setter must store the holder where the getter finds
  // it. The component is made without an owner and gets its engine object through SetHandle before
  // it is handed over.
  if (Current() == nullptr) {
    auto holder = std::make_unique<TCallbackObject<Component>>();
    holder->Object = std::make_unique<Component>(nullptr);
    holder->Object->SetHandle(Handle);
    Keep(std::move(holder));
  }
  // The cast is unchecked: the slot behind Current may hold nothing but a TCallbackObject of this
  // same Component type.
  return static_cast<TCallbackObject<Component>*>(Current())->Object.get();
}

TKSDBRecordComponent& CallbackRecord(TKSDBCursor& Cursor) {
  // One record component per cursor serves both Trigger and Error. Its editing state therefore
  // carries over from one callback to the next, and those two methods depend on that.
  if (Cursor.CallbackRecordObject() == nullptr) {
    Cursor.SetCallbackRecordObject(std::make_unique<TKSDBRecordComponent>());
  }
  return *static_cast<TKSDBRecordComponent*>(Cursor.CallbackRecordObject());
}

// Runs a handler; anything but an engine error becomes engine error Code
// with the handler's message.
template <class Handler>
void Guarded(uint16_t Code, const TKSDBErrorContext& Context, Handler&& Call) {
  // The engine error clause has to stand first, so that an error a handler raises on purpose keeps
  // its own code instead of being wrapped in Code.
  try {
    Call();
  } catch (const EKSDBEngineError&) {
    throw;
  } catch (const std::exception& e) {
    // The copy keeps the table or database name the caller filled in and adds the handler's
    // message to it.
    TKSDBErrorContext context = Context;
    context.Message = e.what();
    KSDBRaiseError(Code, context);
  }
}

}  // namespace

TKSDBSession* KSDBCallbackSession(TKSDBSessionManager* Session) {
  // A null session manager gives a null session component, which the dispatchers pass on to the
  // handler as it is.
  if (Session == nullptr) return nullptr;
  return CallbackComponent<TKSDBSession>(
      Session, [&] { return Session->CallbackSessionObject(); },
      [&](std::unique_ptr<TKSDBBaseObject> Holder) { Session->SetCallbackSessionObject(std::move(Holder)); });
}

TKSDBDatabase* KSDBCallbackDatabase(TKSDBSessionManager* Session, TKSDBSessionDatabase* Database) {
  TKSDBDatabaseManager* manager = Database != nullptr ? KSDBDatabaseManagerOf(Database) : nullptr;
  // Without a database or a manager behind it there is nothing to attach the component to, so the
  // handler receives null for the database.
  if (manager == nullptr) return nullptr;
  // Called for its effect, not its result: the session's component exists before the database's is
  // made.
  KSDBCallbackSession(Session);
  return CallbackComponent<TKSDBDatabase>(
      manager, [&] { return manager->CallbackDatabaseObject(); },
      [&](std::unique_ptr<TKSDBBaseObject> Holder) { manager->SetCallbackDatabaseObject(std::move(Holder)); });
}

TKSDBEngineEvents::~TKSDBEngineEvents() {
  // No hook may call into a set that is gone.
  Clear();
}

void TKSDBEngineEvents::Clear() {
  OnCryptoInit = nullptr;
  OnEncryptBlock = nullptr;
  OnDecryptBlock = nullptr;
  OnCryptoReset = nullptr;
  OnCompress = nullptr;
  OnDecompress = nullptr;
  OnTextIndexFilter = nullptr;
  OnTextIndexTokenFilter = nullptr;
  // The six record triggers share one event type, so a list of pointers can empty them in a loop;
  // the other events differ in type and are cleared one by one.
  for (auto* e : {&BeforeInsertTrigger, &AfterInsertTrigger, &BeforeUpdateTrigger, &AfterUpdateTrigger,
                  &BeforeDeleteTrigger, &AfterDeleteTrigger}) {
    *e = nullptr;
  }
  OnInsertError = nullptr;
  OnUpdateError = nullptr;
  OnDeleteError = nullptr;
  RecordLockTrigger = nullptr;
  RecordUnlockTrigger = nullptr;
  StartTransactionTrigger = nullptr;
  CommitTrigger = nullptr;
  RollbackTrigger = nullptr;
  OnCustomFunction = nullptr;
  SQLTrigger = nullptr;
}

// True when at least one of the six is set. They share the single engine hook OnTrigger, so that
// hook is needed as soon as one handler exists.
bool TKSDBEngineEvents::AnyRecordTrigger() const {
  return BeforeInsertTrigger || AfterInsertTrigger || BeforeUpdateTrigger || AfterUpdateTrigger ||
         BeforeDeleteTrigger || AfterDeleteTrigger;
}

bool TKSDBEngineEvents::AnyRecordError() const { return OnInsertError || OnUpdateError || OnDeleteError; }

// Sets each engine hook to a closure when a handler needs it and to nullptr otherwise. The
// closures capture this, so they must be gone from the engine before this object is.
void TKSDBEngineEvents::UpdateHooks() {
  TKSDBEngineManager* engine = FEngine;
  if (engine == nullptr) return;
  // The handler of a hook is read when the engine calls, so one closure
  // serves every later assignment.
  engine->OnCryptoInit = OnCryptoInit ? TKSDBCryptoInitEvent([this](const void* k, int32_t n, void*& d, int32_t& b) {
    OnCryptoInit(FSender, k, n, d, b);
  })
                                      : nullptr;
  engine->OnEncryptBlock =
      OnEncryptBlock ? TKSDBEncryptBlockEvent([this](void* d, uint8_t* b) { OnEncryptBlock(FSender, d, b); })
                     : nullptr;
  engine->OnDecryptBlock =
      OnDecryptBlock ? TKSDBDecryptBlockEvent([this](void* d, uint8_t* b) { OnDecryptBlock(FSender, d, b); })
                     : nullptr;
  engine->OnCryptoReset =
      OnCryptoReset ? TKSDBCryptoResetEvent([this](void* d) { OnCryptoReset(FSender, d); }) : nullptr;
  engine->OnCompress = OnCompress ? TKSDBCompressEvent([this](const void* in, int32_t n, uint8_t level, void*& out,
                                                              int32_t& outBytes) {
    OnCompress(FSender, in, n, level, out, outBytes);
  })
                                  : nullptr;
  engine->OnDecompress =
      OnDecompress ? TKSDBDecompressEvent([this](const void* in, int32_t n, void*& out, int32_t& outBytes) {
        OnDecompress(FSender, in, n, out, outBytes);
      })
                   : nullptr;
  engine->OnTextIndexFilter =
      OnTextIndexFilter ? TKSDBTextIndexFilterEvent([this](const std::string& t, const std::string& f,
                                                           std::string& text) { OnTextIndexFilter(FSender, t, f, text); })
                        : nullptr;
  engine->OnTextIndexTokenFilter =
      OnTextIndexTokenFilter
          ? TKSDBTextIndexTokenFilterEvent([this](const std::string& t, const std::string& f,
                                                  const std::string& token, bool& include) {
              OnTextIndexTokenFilter(FSender, t, f, token, include);
            })
          : nullptr;
  // The hook is installed for all six kinds even if one handler is set. With only
  // AfterUpdateTrigger assigned, Trigger is still called for the before kinds, and it uses those
  // calls to prepare the old BLOB values.
  engine->OnTrigger = AnyRecordTrigger()
                          ? TKSDBTriggerEvent([this](uint8_t k, TKSDBSessionManager* s, TKSDBSessionDatabase* d,
                                                     TKSDBCursor* c, int32_t n, const void* r, const void* o) {
                              Trigger(k, s, d, c, n, r, o);
                            })
                          : nullptr;
  // Error picks the handler by kind. A failed kind without a handler still passes through it and
  // is answered with daFail.
  engine->OnError = AnyRecordError()
                        ? TKSDBErrorEvent([this](uint8_t k, TKSDBSessionManager* s, TKSDBSessionDatabase* d,
                                                 TKSDBCursor* c, int32_t n, const void* r, const std::exception& e,
                                                 uint8_t& response) { Error(k, s, d, c, n, r, e, response); })
                        : nullptr;
  // Locks and unlocks share one hook, so LockTrigger has to test again whether the handler for its
  // own kind is set.
  engine->OnRecordLockTrigger =
      RecordLockTrigger || RecordUnlockTrigger
          ? TKSDBRecordLockTriggerEvent([this](uint8_t k, TKSDBSessionManager* s, TKSDBSessionDatabase* d,
                                               TKSDBCursor* c, int32_t n) { LockTrigger(k, s, d, c, n); })
          : nullptr;
  engine->OnCustomFunction =
      OnCustomFunction
          ? TKSDBFunctionEvent([this](const std::string& n, uint16_t c, const TKSDBFieldDefinition* d,
                                      const void* b, uint8_t t, uint8_t st, int32_t& size, void*& result) {
              CustomFunction(n, c, d, b, t, st, size, result);
            })
          : nullptr;
  engine->OnSQLTrigger =
      SQLTrigger ? TKSDBSQLTriggerEvent([this](TKSDBSessionManager* s, TKSDBSessionDatabase* d, uint8_t k,
                                               const std::string& sql, double time, int32_t rows) {
        StatementTrigger(s, d, k, sql, time, rows);
      })
                 : nullptr;
  // Installed when one of the three handlers is set; TransactionTrigger then tests the one that
  // belongs to the kind.
  engine->OnTransactionTrigger =
      StartTransactionTrigger || CommitTrigger || RollbackTrigger
          ? TKSDBTransactionTriggerEvent([this](uint8_t k, TKSDBSessionManager* s, TKSDBSessionDatabase* d,
                                                const std::vector<std::string>* t) { TransactionTrigger(k, s, d, t); })
          : nullptr;
}

void TKSDBEngineEvents::Trigger(uint8_t Kind, TKSDBSessionManager* Session, TKSDBSessionDatabase* Database,
                                TKSDBCursor* Cursor, int32_t RecordNumber, const void* RecordBuffer,
                                const void* OldRecordBuffer) {
  // The range check protects the array lookup below, which uses Kind as its index.
  if (!AnyRecordTrigger() || Cursor == nullptr || Kind > ttAfterDelete) return;
  // The order must follow the numeric values of the trigger kinds, with ttAfterDelete last. A new
  // kind needs its place both here and in the check above.
  const TEngineEvent<TTriggerEvent>* handlers[] = {&BeforeInsertTrigger, &AfterInsertTrigger,
                                                   &BeforeUpdateTrigger, &AfterUpdateTrigger,
                                                   &BeforeDeleteTrigger, &AfterDeleteTrigger};
  const TEngineEvent<TTriggerEvent>& handler = *handlers[Kind];
  TKSDBSession* session = KSDBCallbackSession(Session);
  TKSDBDatabase* database = KSDBCallbackDatabase(Session, Database);
  TKSDBRecordComponent& record = CallbackRecord(*Cursor);
  // The engine hands over the buffers it stores from; a before trigger
  // changes the record there.
  auto* buffer = const_cast<uint8_t*>(static_cast<const uint8_t*>(RecordBuffer));
  auto* old = const_cast<uint8_t*>(static_cast<const uint8_t*>(OldRecordBuffer));
  const std::string table = Cursor->GetProperTableName();
  const bool before = Kind == ttBeforeInsert || Kind == ttBeforeUpdate || Kind == ttBeforeDelete;
  // The record as it stands keeps its BLOB values in private copies on the
  // before-image: the post gives the old chains up, and another write may
  // reuse their blocks before an after trigger reads the old value.  The
  // cursor frees the copies once the post is over.
  const bool copies = old != nullptr && old != buffer && !Cursor->IsRemote() && Cursor->TableManager() != nullptr &&
                      Cursor->TableManager()->HasBlobs() &&
                      ((Kind == ttBeforeUpdate && (BeforeUpdateTrigger || AfterUpdateTrigger)) ||
                       (Kind == ttBeforeDelete && (BeforeDeleteTrigger || AfterDeleteTrigger)));
  // This runs before the test for a handler on purpose. With only AfterUpdateTrigger set, the
  // ttBeforeUpdate call finds no handler of its own, yet it is the one that must make the copies,
  // because the after trigger would come too late for the old values.
  if (copies) {
    try {
      Cursor->CreateBlobCopies(old, true);
    } catch (...) {
      // The post finds what kept the value from being read and reports it.
      Cursor->ReleaseRecordBlobs(old);
    }
  }
  // Closes the edit that the before trigger left open. It comes before the test for a handler:
  // with only BeforeInsertTrigger set, the after-insert call has nothing to run but still has to
  // end that edit.
  if (!before) record.EndEdit();
  if (!handler) return;
  // A record that is still editing at a before trigger comes from a retry granted in Error.
  // Binding it again is skipped, so the edit that handler worked in goes on.
  if (!before || !record.IsEditing()) {
    // An insert has no before-image, so the new buffer stands in for the old one. An after trigger
    // binds the record without BeginEdit and so sees it outside an edit.
    record.Bind(Cursor, static_cast<uint32_t>(RecordNumber), buffer, old != nullptr ? old : buffer, true);
    if (before) record.BeginEdit();
  }
  // When a before handler succeeds the edit stays open past this method, until the after trigger
  // or Error ends it. When a handler throws, the edit ends here and the exception goes on to the
  // engine.
  try {
    Guarded(KSDB_TRIGGERERROR, {.TableName = table}, [&] { handler(FSender, session, database, table, &record); });
  } catch (...) {
    record.EndEdit();
    // The post does not run, so its clean-up of the copies does not either.
    if (copies) Cursor->ReleaseRecordBlobs(old);
    throw;
  }
}

void TKSDBEngineEvents::Error(uint8_t Kind, TKSDBSessionManager* Session, TKSDBSessionDatabase* Database,
                              TKSDBCursor* Cursor, int32_t RecordNumber, const void* RecordBuffer,
                              const std::exception& E, uint8_t& Response) {
  // The answer when no handler is set or none matches the kind; a handler changes it through the
  // reference it receives.
  TDataAction action = daFail;
  if (AnyRecordError() && Cursor != nullptr) {
    const TEngineEvent<TErrorEvent>* handler = Kind == etInsertFailed   ? &OnInsertError
                                               : Kind == etUpdateFailed ? &OnUpdateError
                                               : Kind == etDeleteFailed ? &OnDeleteError
                                                                        : nullptr;
    TKSDBSession* session = KSDBCallbackSession(Session);
    TKSDBDatabase* database = KSDBCallbackDatabase(Session, Database);
    TKSDBRecordComponent& record = CallbackRecord(*Cursor);
    if (handler != nullptr && *handler) {
      // A before trigger may have left the record editing; it is then passed on as it stands.
      // Otherwise it is bound here, with the same buffer as both new and old record.
      if (!record.IsEditing()) {
        auto* buffer = const_cast<uint8_t*>(static_cast<const uint8_t*>(RecordBuffer));
        record.Bind(Cursor, static_cast<uint32_t>(RecordNumber), buffer, buffer, true);
        record.BeginEdit();
      }
      (*handler)(FSender, session, database, Cursor->GetProperTableName(), &record, E, action);
    }
    // With a retry the record stays editing: the engine writes it again
    // with the values the handler changed.
    if (action != daRetry) record.EndEdit();
  }
  Response = static_cast<uint8_t>(action);
}

void TKSDBEngineEvents::LockTrigger(uint8_t Kind, TKSDBSessionManager* Session, TKSDBSessionDatabase* Database,
                                    TKSDBCursor* Cursor, int32_t RecordNumber) {
  // Each kind other than ltRecordLock counts as an unlock.
  const TEngineEvent<TRecordLockTriggerEvent>& handler = Kind == ltRecordLock ? RecordLockTrigger : RecordUnlockTrigger;
  if (!handler || Cursor == nullptr) return;
  TKSDBSession* session = KSDBCallbackSession(Session);
  TKSDBDatabase* database = KSDBCallbackDatabase(Session, Database);
  const std::string table = Cursor->GetProperTableName();
  Guarded(KSDB_TRIGGERERROR, {.TableName = table},
          [&] { handler(FSender, session, database, table, RecordNumber); });
}

void TKSDBEngineEvents::TransactionTrigger(uint8_t Kind, TKSDBSessionManager* Session,
                                           TKSDBSessionDatabase* Database, const std::vector<std::string>* Tables) {
  TKSDBSession* session = KSDBCallbackSession(Session);
  TKSDBDatabase* database = KSDBCallbackDatabase(Session, Database);
  TKSDBDatabaseManager* manager = Database != nullptr ? KSDBDatabaseManagerOf(Database) : nullptr;
  // The name only gives context to an error; without a manager it stays empty and the handlers
  // still run.
  const std::string name = manager != nullptr ? manager->GetProperDatabaseName() : std::string();
  // Kind and handler are tested together, so a kind whose handler is not set passes without
  // effect. The start handler alone receives the table list.
  Guarded(kTransactionTriggerError, {.DatabaseName = name}, [&] {
    if (Kind == ttTransactionStart && StartTransactionTrigger) StartTransactionTrigger(FSender, session, database, Tables);
    if (Kind == ttTransactionCommit && CommitTrigger) CommitTrigger(FSender, session, database);
    if (Kind == ttTransactionRollback && RollbackTrigger) RollbackTrigger(FSender, session, database);
  });
}

void TKSDBEngineEvents::CustomFunction(const std::string& Name, uint16_t Count,
                                       const TKSDBFieldDefinition* Definitions, const void* RecordBuffer,
                                       uint8_t ResultType, uint8_t ResultSubType, int32_t& ResultSize,
                                       void*& ResultBuffer) {
  // Clearing both outputs first makes each early return below mean no value: a null buffer and
  // size 0.
  ResultBuffer = nullptr;
  ResultSize = 0;
  if (!OnCustomFunction) return;
  TKSDBParameterBlock block;
  block.RecordBuffer = static_cast<const uint8_t*>(RecordBuffer);
  for (uint16_t i = 0; i < Count; ++i) {
    const TKSDBFieldDefinition& d = Definitions[i];
    // The block must reach the end of the furthest parameter, whatever their order. A parameter at
    // offset 10 with data size 4 needs 10 + 1 + 4 = 15 bytes; a BLOB at offset 20 counts 8 bytes
    // of data and needs 29.
    block.RecordSize = std::max<size_t>(block.RecordSize, size_t{d.Offset} + 1 +
                                                              (d.DataType == KSDB_TYPE_BLOB ? 8 : d.DataSize));
  }
  Variant result = Variant::Null();
  {
    // The inner scope ends the parameters as soon as the handler has returned, before its result
    // is converted.
    TKSDBParams params(nullptr);
    params.LoadFromParamDefinitions(Count, Definitions, block);
    OnCustomFunction(FSender, Name, params, result);
  }
  if (result.IsClear()) return;
  const bool text = result.VarType() == varString;
  auto allocate = [](size_t Size) {
    // The buffer goes to the caller through ResultBuffer and comes from calloc, so it must be
    // released with free. Asking for at least one byte keeps an empty value apart from a failed
    // allocation, and the zero fill supplies the terminator of texts copied without one.
    void* p = std::calloc(std::max<size_t>(Size, 1), 1);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<uint8_t*>(p);
  };
  // BLOBs and texts longer than KSDB_MAX_STRING_PARAM skip the converter and are returned at their
  // full length. A text of exactly that length still takes the converting path.
  if (ResultType == KSDB_TYPE_BLOB ||
      (ResultType == KSDB_TYPE_STRING && text && result.AsString().size() > KSDB_MAX_STRING_PARAM)) {
    // Reached with a non-text value only for a BLOB result, which then stays without a value.
    if (!text) return;
    const std::string value = result.AsString();
    // Strings and memos count a closing zero, other BLOBs do not: "abc" gives size 4 for a memo
    // and 3 for another subtype.
    const bool zeroEnded = ResultType == KSDB_TYPE_STRING || ResultSubType == KSDB_SUBTYPE_MEMO;
    const size_t size = value.size() + (zeroEnded ? 1 : 0);
    uint8_t* buffer = allocate(size);
    std::memcpy(buffer, value.data(), value.size());
    ResultBuffer = buffer;
    ResultSize = static_cast<int32_t>(size);
    return;
  }
  // A text converts in place from a buffer that holds all of it: a long
  // text returned for a function of another result type must not run past
  // the converter's buffer.
  const size_t room = text ? std::max(kFunctionResultSize, result.AsString().size() + 1) : kFunctionResultSize;
  uint8_t* buffer = allocate(room);
  uint8_t source = 0;
  int32_t size = 0;
  // Writes the raw value at the start of the buffer and records its size and type for the
  // converter. A source of 0 means that nothing was written.
  auto put = [&](const auto& v, uint8_t Type) {
    std::memcpy(buffer, &v, sizeof v);
    size = sizeof v;
    source = Type;
  };
  switch (result.VarType()) {
    // Bytes are widened to 16 bits, so both kinds reach the converter as a smallint of 2 bytes.
    case varSmallint: case varByte: put(static_cast<int16_t>(result.AsInteger()), KSDB_TYPE_SMALLINT); break;
    case varInteger: put(result.AsInteger(), KSDB_TYPE_INTEGER); break;
    case varDouble: put(result.AsDouble(), KSDB_TYPE_FLOAT); break;
    case varCurrency: {
      TBcd bcd{};
      KSDBCurrToBCD(4, result.AsCurrency(), bcd);
      put(bcd, KSDB_TYPE_BCD);
      break;
    }
    // Dates travel as a count of milliseconds under the timestamp type, whatever the result type
    // is; the converter makes the final form.
    case varDate: put(TimeStampToMSecs(DateTimeToTimeStamp(result.AsDateTime())), KSDB_TYPE_TIMESTAMP); break;
    case varBoolean: put(static_cast<int16_t>(result.AsBoolean() ? 1 : 0), KSDB_TYPE_BOOLEAN); break;
    case varInt64: put(result.AsInt64(), KSDB_TYPE_LARGEINT); break;
    case varString: {
      const std::string value = result.AsString();
      // Since room is at least the text's size plus one, the limits here cut nothing off. The size
      // passed on includes the terminator, so "abc" counts 4.
      std::memcpy(buffer, value.data(), std::min(value.size(), room - 1));
      size = static_cast<int32_t>(std::min(value.size() + 1, room));
      source = KSDB_TYPE_STRING;
      break;
    }
    // Other variant types leave source at 0, and the function then returns no value.
    default: break;
  }
  const int32_t target = KSDBGetDataTypeSize(ResultType, ResultSubType);
  // The conversion works in place: the buffer goes in with the source type and comes out with the
  // result type. An empty source is tested first so the converter is not called for it.
  if (source == 0 ||
      !KSDBGetExpressionServices().ConvertFieldValue(source, size, 4, ResultType, target, 4, buffer)) {
    // The outputs are still null and 0 here, so the buffer has no other owner and has to be
    // released.
    std::free(buffer);
    return;
  }
  // Ownership passes to the caller only now, after the conversion has succeeded. The size reported
  // is that of the result type, not of the value the handler returned.
  ResultBuffer = buffer;
  ResultSize = target;
}

void TKSDBEngineEvents::StatementTrigger(TKSDBSessionManager* Session, TKSDBSessionDatabase* Database,
                                         uint8_t Kind, const std::string& SQL, double ExecutionTime,
                                         int32_t RowsAffected) {
  if (!SQLTrigger) return;
  TKSDBSession* session = KSDBCallbackSession(Session);
  TKSDBDatabase* database = KSDBCallbackDatabase(Session, Database);
  TKSDBDatabaseManager* manager = Database != nullptr ? KSDBDatabaseManagerOf(Database) : nullptr;
  const std::string name = manager != nullptr ? manager->GetProperDatabaseName() : std::string();
  // The engine's statement kind is translated to the public statement type inside the guard, so an
  // exception from that step is reported like one from the handler, with the database name
  // attached.
  Guarded(kSQLTriggerError, {.DatabaseName = name}, [&] {
    SQLTrigger(FSender, session, database, KSDBStatementTypeOf(Kind), SQL, ExecutionTime, RowsAffected);
  });
}

}  // namespace ksdb
