// The application's hooks into the storage engine: encryption,
// compression, the full-text filters, record triggers, record errors,
// record-lock, transaction and SQL triggers, and the custom functions.
//
// The set belongs to the shared engine instance (its Events()), and every
// engine component offers its events under their own names; in every call
// the Sender is the instance.  Assigning an event sets the engine manager's
// hook to a dispatcher that turns the engine's buffers and handles into
// components; clearing the last event of a hook clears the hook again, so
// the engine goes back to its built-in behaviour and a trigger that nobody
// handles costs nothing.  The set clears the hooks when it goes.
//
// A trigger receives the callback session, database and record of the
// engine objects concerned: components created on first use that wrap the
// engine session, the database manager and the record buffer, owned by
// those engine objects from then on.  A before trigger's edits go straight
// into the engine's record buffer; an exception other than an engine error
// becomes engine error 11314 (record and record-lock triggers) or 11315
// (transaction triggers) or 11316 (SQL triggers) with the handler's
// message.  A custom function's handler gets its arguments as parameters
// and answers a Variant, which goes back to the engine in the declared
// result type; NULL when it answers nothing or the value does not convert.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "engine/access/params.h"
#include "engine/access/query.h"
#include "engine/access/record.h"
#include "platform/data/dbtypes.h"

namespace ksdb {

class TKSDBSession;
class TKSDBDatabase;

using TCryptoInitEvent = std::function<void(ks::TPersistent* Sender, const void* Key, int32_t KeyLen,
                                            void*& OutData, int32_t& OutDataBytes)>;
using TEncryptBlockEvent = std::function<void(ks::TPersistent* Sender, void* Data, uint8_t* BlockBuffer)>;
using TDecryptBlockEvent = TEncryptBlockEvent;
using TCryptoResetEvent = std::function<void(ks::TPersistent* Sender, void* Data)>;
using TCompressEvent = std::function<void(ks::TPersistent* Sender, const void* InBuffer, int32_t InBytes,
                                          uint8_t Level, void*& OutBuffer, int32_t& OutBytes)>;
using TDecompressEvent = std::function<void(ks::TPersistent* Sender, const void* InBuffer, int32_t InBytes,
                                            void*& OutBuffer, int32_t& OutBytes)>;
using TTextIndexFilterEvent = std::function<void(ks::TPersistent* Sender, const std::string& TableName,
                                                 const std::string& FieldName, std::string& TextToIndex)>;
using TTextIndexTokenFilterEvent =
    std::function<void(ks::TPersistent* Sender, const std::string& TableName, const std::string& FieldName,
                       const std::string& TextIndexToken, bool& Include)>;
using TTriggerEvent = std::function<void(ks::TPersistent* Sender, TKSDBSession* TriggerSession,
                                         TKSDBDatabase* TriggerDatabase, const std::string& TableName,
                                         TKSDBRecordComponent* CurrentRecord)>;
using TErrorEvent = std::function<void(ks::TPersistent* Sender, TKSDBSession* ErrorSession,
                                       TKSDBDatabase* ErrorDatabase, const std::string& TableName,
                                       TKSDBRecordComponent* CurrentRecord, const std::exception& E,
                                       ks::TDataAction& Action)>;
using TRecordLockTriggerEvent =
    std::function<void(ks::TPersistent* Sender, TKSDBSession* TriggerSession, TKSDBDatabase* TriggerDatabase,
                       const std::string& TableName, int32_t RecordNumber)>;
using TStartTransactionTriggerEvent =
    std::function<void(ks::TPersistent* Sender, TKSDBSession* TriggerSession, TKSDBDatabase* TriggerDatabase,
                       const std::vector<std::string>* Tables)>;
using TEndTransactionTriggerEvent =
    std::function<void(ks::TPersistent* Sender, TKSDBSession* TriggerSession, TKSDBDatabase* TriggerDatabase)>;

using TCustomFunctionEvent = std::function<void(ks::TPersistent* Sender, const std::string& FunctionName,
                                                TKSDBParams& FunctionParams, ks::Variant& Result)>;
using TSQLTriggerEvent = std::function<void(ks::TPersistent* Sender, TKSDBSession* TriggerSession,
                                            TKSDBDatabase* TriggerDatabase, TSQLStatementType StatementType,
                                            const std::string& SQL, double ExecutionTime, int32_t RowsAffected)>;

class TKSDBEngineEvents;

// One event: assigning it tells the event set to bring the engine's hooks
// up to date.
template <class Event>
class TEngineEvent {
 public:
  explicit TEngineEvent(TKSDBEngineEvents& Owner) : FOwner(Owner) {}
  TEngineEvent& operator=(Event Value);
  explicit operator bool() const { return static_cast<bool>(FValue); }
  template <class... Args>
  void operator()(Args&&... args) const {
    FValue(std::forward<Args>(args)...);
  }

 private:
  TKSDBEngineEvents& FOwner;
  Event FValue;
};

class TKSDBEngineEvents {
 public:
  // Sender is what the handlers receive; Engine the manager whose hooks
  // follow the events.
  TKSDBEngineEvents(ks::TPersistent* Sender, TKSDBEngineManager* Engine) : FSender(Sender), FEngine(Engine) {}
  ~TKSDBEngineEvents();
  TKSDBEngineEvents(const TKSDBEngineEvents&) = delete;
  TKSDBEngineEvents& operator=(const TKSDBEngineEvents&) = delete;

  TEngineEvent<TCryptoInitEvent> OnCryptoInit{*this};
  TEngineEvent<TEncryptBlockEvent> OnEncryptBlock{*this};
  TEngineEvent<TDecryptBlockEvent> OnDecryptBlock{*this};
  TEngineEvent<TCryptoResetEvent> OnCryptoReset{*this};
  TEngineEvent<TCompressEvent> OnCompress{*this};
  TEngineEvent<TDecompressEvent> OnDecompress{*this};
  TEngineEvent<TTextIndexFilterEvent> OnTextIndexFilter{*this};
  TEngineEvent<TTextIndexTokenFilterEvent> OnTextIndexTokenFilter{*this};
  TEngineEvent<TTriggerEvent> BeforeInsertTrigger{*this}, AfterInsertTrigger{*this};
  TEngineEvent<TTriggerEvent> BeforeUpdateTrigger{*this}, AfterUpdateTrigger{*this};
  TEngineEvent<TTriggerEvent> BeforeDeleteTrigger{*this}, AfterDeleteTrigger{*this};
  TEngineEvent<TErrorEvent> OnInsertError{*this}, OnUpdateError{*this}, OnDeleteError{*this};
  TEngineEvent<TRecordLockTriggerEvent> RecordLockTrigger{*this}, RecordUnlockTrigger{*this};
  TEngineEvent<TStartTransactionTriggerEvent> StartTransactionTrigger{*this};
  TEngineEvent<TEndTransactionTriggerEvent> CommitTrigger{*this}, RollbackTrigger{*this};
  TEngineEvent<TCustomFunctionEvent> OnCustomFunction{*this};
  TEngineEvent<TSQLTriggerEvent> SQLTrigger{*this};

  // Every event cleared and every hook with it.
  void Clear();
  // Sets each engine manager hook that an assigned event needs and clears
  // the others.
  void UpdateHooks();

 private:
  void Trigger(uint8_t Kind, TKSDBSessionManager* Session, TKSDBSessionDatabase* Database, TKSDBCursor* Cursor,
               int32_t RecordNumber, const void* RecordBuffer, const void* OldRecordBuffer);
  void Error(uint8_t Kind, TKSDBSessionManager* Session, TKSDBSessionDatabase* Database, TKSDBCursor* Cursor,
             int32_t RecordNumber, const void* RecordBuffer, const std::exception& E, uint8_t& Response);
  void LockTrigger(uint8_t Kind, TKSDBSessionManager* Session, TKSDBSessionDatabase* Database,
                   TKSDBCursor* Cursor, int32_t RecordNumber);
  void TransactionTrigger(uint8_t Kind, TKSDBSessionManager* Session, TKSDBSessionDatabase* Database,
                          const std::vector<std::string>* Tables);
  void CustomFunction(const std::string& Name, uint16_t Count, const TKSDBFieldDefinition* Definitions,
                      const void* RecordBuffer, uint8_t ResultType, uint8_t ResultSubType, int32_t& ResultSize,
                      void*& ResultBuffer);
  void StatementTrigger(TKSDBSessionManager* Session, TKSDBSessionDatabase* Database, uint8_t Kind,
                        const std::string& SQL, double ExecutionTime, int32_t RowsAffected);
  bool AnyRecordTrigger() const;
  bool AnyRecordError() const;

  ks::TPersistent* FSender;
  TKSDBEngineManager* FEngine;
};

template <class Event>
TEngineEvent<Event>& TEngineEvent<Event>::operator=(Event Value) {
  FValue = std::move(Value);
  FOwner.UpdateHooks();
  return *this;
}

// The components that wrap an engine session and a database manager for
// the hooks (created on first use, owned by the engine objects).
TKSDBSession* KSDBCallbackSession(TKSDBSessionManager* Session);
TKSDBDatabase* KSDBCallbackDatabase(TKSDBSessionManager* Session, TKSDBSessionDatabase* Database);

}  // namespace ksdb
