// TDM2: the remote session to the maker's server, its database "Customer
// Database" and the datasets the update check reads and writes.  One
// instance, made on first use and owned by the application object; it
// stays until the program ends.
//
// The server's address, login and encryption password are values of the
// settings file (section "Keystead"), none built into the program; they
// are never written to the error log, a message or the connection log.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/forms.h"

namespace ksdb {
class TKSDBSession;
class TKSDBDatabase;
class TKSDBQuery;
class TKSDBTable;
}  // namespace ksdb

namespace ks {

// The update server's settings as the settings file holds them.
struct TUpdateServerSettings {
  std::string Host;
  uint32_t Port = 12001;
  std::string User;
  std::string Password;
  std::string EncryptionPassword;
  // The maker's name in the window's texts, and the support address.
  std::string MakerDisplayName = "Quorvel Systems";
  std::string SupportEmail;
  // The publisher a downloaded installer must be signed by.
  std::string PublisherName;
  std::string PublisherCAFile;
  // The certificates the download trusts instead of the system's store
  // (empty: the system's).
  std::string TrustedCAFile;
};

// The settings of the open settings file; the defaults when none is open.
TUpdateServerSettings ReadUpdateServerSettings();

inline constexpr const char* RemoteSessionName = "KeysteadUpdateServer";
inline constexpr const char* CustomerDatabaseName = "Customer Database";
// A remote call that gets no answer gives up after this many seconds (the
// connect itself after the client's own 15 seconds).
inline constexpr uint16_t RemoteCallTimeout = 60;

class TDM2 : public TDataModule {
 public:
  explicit TDM2(TComponent* Owner);
  ~TDM2() override;
  std::string ClassName() const override { return "TDM2"; }

  ksdb::TKSDBSession* SessionRemote = nullptr;
  ksdb::TKSDBDatabase* KSDBDatabaseRemote = nullptr;
  ksdb::TKSDBQuery* qryVersion = nullptr;
  ksdb::TKSDBTable* tblGlobalMessage = nullptr;
  ksdb::TKSDBTable* tblNews = nullptr;
  ksdb::TKSDBQuery* qryConnection_Log = nullptr;

  // Puts the settings on the closed session: host, port, user, passwords
  // and encryption.  Raises when no host is configured.
  void ApplySettings(const TUpdateServerSettings& Settings);
  // Closes every remote dataset, the database and the session, so that no
  // keep-alive goes out afterwards.
  void CloseRemote();

 private:
  void DataModuleCreate();
};

// The instance, or null before its first use.
TDM2* DM2();
// The instance, made (owned by the application object) when missing.
TDM2& EnsureDM2();

}  // namespace ks
