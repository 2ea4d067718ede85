// The engine data module: the database engine with the program's settings
// and the database "Ravir" on the DATA folder, with the hooks that report
// backup and restore progress to the database utilities window.  Created
// once by the start-up, owned by the application object and reached
// through DM0().
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/forms.h"

namespace ksdb {
class TKSDBEngine;
class TKSDBDatabase;
}  // namespace ksdb

namespace ks {

// The database every table and query of the program names.
inline constexpr const char* RavirDatabaseName = "Ravir";
// The engine's in-memory database of the scratch tables.
inline constexpr const char* MemoryDatabaseName = "Memory";
// The name of the database utilities window whose progress bar and memo
// show backup and restore progress.
inline constexpr const char* DatabaseUtilitiesWindowName = "FormDatabaseUtilitiesDlg";

class TDM0 : public TDataModule {
 public:
  explicit TDM0(TComponent* Owner);
  ~TDM0() override;
  std::string ClassName() const override { return "TDM0"; }

  ksdb::TKSDBEngine* KSDBEngine1 = nullptr;
  ksdb::TKSDBDatabase* KSDBDatabase1 = nullptr;

  void DataModuleCreate(TPersistent* Sender);
  void KSDBDatabase1AfterConnect(TPersistent* Sender);
  void KSDBDatabase1AfterDisconnect(TPersistent* Sender);
  void KSDBDatabase1BackupProgress(TPersistent* Sender, const std::string& Step, uint16_t PercentDone);
  void KSDBDatabase1RestoreProgress(TPersistent* Sender, const std::string& Step, uint16_t PercentDone);
  void KSDBDatabase1BackupLog(TPersistent* Sender, const std::string& LogMessage);
  void KSDBDatabase1RestoreLog(TPersistent* Sender, const std::string& LogMessage);

 private:
  int32_t FBackupProgressCounter = 0;
};

// The engine data module, or null before it is created.
TDM0* DM0();

}  // namespace ks
