#include "app/updates/update_server_module.h"

#include "app/foundation/app_settings.h"
#include "app/foundation/session_state.h"
#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "engine/access/query.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "platform/runtime/registryini.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"

namespace ks {

namespace {

TDM2* GDM2 = nullptr;

}  // namespace

TUpdateServerSettings ReadUpdateServerSettings() {
  TUpdateServerSettings s;
  TRegistryIniFile* ini = SettingsIniFile();
  if (ini == nullptr) return s;
  auto text = [&](const char* key, const std::string& fallback) {
    return ini->ReadString(SettingsSection, key, fallback);
  };
  s.Host = text("UpdateServerHost", "");
  const int64_t port = ini->ReadInteger(SettingsSection, "UpdateServerPort", 12001);
  s.Port = port > 0 && port <= 65535 ? static_cast<uint32_t>(port) : 12001;
  s.User = text("UpdateServerUser", "");
  s.Password = text("UpdateServerPassword", "");
  s.EncryptionPassword = text("UpdateServerEncryptionPassword", "");
  s.MakerDisplayName = text("MakerDisplayName", "");
  if (s.MakerDisplayName.empty()) s.MakerDisplayName = "Quorvel Systems";
  s.SupportEmail = text("SupportEmail", "");
  s.PublisherName = text("UpdatePublisherName", "");
  s.PublisherCAFile = text("UpdatePublisherCAFile", "");
  s.TrustedCAFile = text("UpdateTrustedCAFile", "");
  return s;
}

TDM2::TDM2(TComponent* Owner) : TDataModule(Owner) {
  SetName("DM2");
  SessionRemote = new ksdb::TKSDBSession(this);
  SessionRemote->SetName("SessionRemote");
  KSDBDatabaseRemote = new ksdb::TKSDBDatabase(this);
  KSDBDatabaseRemote->SetName("KSDBDatabaseRemote");
  qryVersion = new ksdb::TKSDBQuery(this);
  qryVersion->SetName("qryVersion");
  tblGlobalMessage = new ksdb::TKSDBTable(this);
  tblGlobalMessage->SetName("tblGlobalMessage");
  tblNews = new ksdb::TKSDBTable(this);
  tblNews->SetName("tblNews");
  qryConnection_Log = new ksdb::TKSDBQuery(this);
  qryConnection_Log->SetName("qryConnection_Log");
  GDM2 = this;
  DataModuleCreate();
}

TDM2::~TDM2() {
  if (GDM2 == this) GDM2 = nullptr;
  try {
    CloseRemote();
  } catch (...) {
    // Ending the program: a server that is gone by now changes nothing.
  }
}

void TDM2::DataModuleCreate() {
  ksdb::TKSDBSession& s = *SessionRemote;
  s.SetSessionName(RemoteSessionName);
  s.SetSessionType(ksdb::stRemote);
  s.SetRemoteEncryption(true);
  s.SetRemotePort(12001);
  s.SetRemoteTimeout(RemoteCallTimeout);
  if (ksdb::TKSDBSession* local = ksdb::GetDefaultSession()) s.SetPrivateDir(local->PrivateDir());
  // The host name, never a stored address, is used.
  s.SetRemoteAddress("");
  s.SetRemoteHost(ReadUpdateServerSettings().Host);

  KSDBDatabaseRemote->SetDatabaseName(CustomerDatabaseName);
  KSDBDatabaseRemote->SetRemoteDatabase(CustomerDatabaseName);
  KSDBDatabaseRemote->SetSessionName(RemoteSessionName);
  KSDBDatabaseRemote->SetKeepConnection(false);

  auto attach = [](ksdb::TKSDBDBDataSet& d) {
    d.SetSessionName(RemoteSessionName);
    d.SetDatabaseName(CustomerDatabaseName);
  };
  attach(*qryVersion);
  qryVersion->SetReadOnly(true);
  qryVersion->SetSQL(
      "select MinimumVersion, MaximumVersion, UpdateVersion, TextVersion, Instructions, UpdateFileName, DownloadLink "
      "from Version where MinimumVersion <= :vVersion and MaximumVersion >= :vVersion order by UpdateVersion");
  attach(*tblGlobalMessage);
  tblGlobalMessage->SetTableName("GlobalMessage");
  attach(*tblNews);
  tblNews->SetTableName("News");
  tblNews->SetReadOnly(true);
  attach(*qryConnection_Log);
  qryConnection_Log->SetSQL(
      "insert into Connection_Log (Date_Connected, Created, User_Computer_Name, User_Computer_OS, User_Full_Name, "
      "User_Screen, App_Skin_Style, Church_Name, Address_Line1, City, State, Postal_Code, Club_Charter_Number, "
      "Version, LinkWasUsed, UpdateDisabled, Customer_Comments, Active_Base_Clubs, Active_Club_Names, "
      "Active_Clubbers, Active_Leaders, Persons, Person_Sessions, Households, Communications, Orders, Photos, "
      "ActiveUsers, Payments, Contacts, Fees, Events, Donations, Awards, Leader_Services, Leader_Trainings, Books, "
      "Deletions, Last_Backup, Last_Optimize, Last_Checkout, Last_Checkin, OneSessionPerWeek, Exepath, Datapath, "
      "FailedUpdates) values (:vDate_Connected, :vCreated, :vUser_Computer_Name, :vUser_Computer_OS, "
      ":vUser_Full_Name, :vUser_Screen, :vApp_Skin_Style, :vChurch_Name, :vAddress_Line1, :vCity, :vState, "
      ":vPostal_Code, :vClub_Charter_Number, :vVersion, :vLinkWasUsed, :vUpdateDisabled, :vCustomer_Comments, "
      ":vActive_Base_Clubs, :vActive_Club_Names, :vActive_Clubbers, :vActive_Leaders, :vPersons, "
      ":vPerson_Sessions, :vHouseholds, :vCommunications, :vOrders, :vPhotos, :vActiveUsers, :vPayments, "
      ":vContacts, :vFees, :vEvents, :vDonations, :vAwards, :vLeader_Services, :vLeader_Trainings, :vBooks, "
      ":vDeletions, :vLast_Backup, :vLast_Optimize, :vLast_Checkout, :vLast_Checkin, :vOneSessionPerWeek, "
      ":vExepath, :vDatapath, :vFailedUpdates)");
}

void TDM2::ApplySettings(const TUpdateServerSettings& Settings) {
  if (Settings.Host.empty()) throw Exception("The update server is not configured.");
  ksdb::TKSDBSession& s = *SessionRemote;
  if (s.Active()) return;
  s.SetRemoteEncryption(true);
  s.SetRemoteEncryptionPassword(Settings.EncryptionPassword);
  s.SetRemoteAddress("");
  s.SetRemoteHost(Settings.Host);
  s.SetRemotePort(Settings.Port);
  s.SetRemoteUser(Settings.User);
  s.SetRemotePassword(Settings.Password);
  s.SetRemoteTimeout(RemoteCallTimeout);
}

void TDM2::CloseRemote() {
  qryVersion->Close();
  tblGlobalMessage->Close();
  tblNews->Close();
  qryConnection_Log->Close();
  if (KSDBDatabaseRemote->Connected()) KSDBDatabaseRemote->Close();
  SessionRemote->SetActive(false);
}

TDM2* DM2() { return GDM2; }

TDM2& EnsureDM2() {
  if (GDM2 == nullptr) new TDM2(Application);
  return *GDM2;
}

}  // namespace ks
