// The counts the connection-log row reports and the row itself.
#include "app/foundation/app_settings.h"
#include "app/foundation/dm1.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_tables.h"
#include "app/main/lookup_renames.h"
#include "app/main/main_services.h"
#include "app/updates/account_update_info_window.h"
#include "app/updates/update_server_module.h"
#include "engine/access/params.h"
#include "engine/access/query.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/ui/application.h"

namespace ks {

namespace {

constexpr size_t kCommentsLength = 200;

}  // namespace

void TFormAccountAndUpdateInfo::GatherUsageCounts() {
  auto rows = [](const char* table) { return TLookupRenames::GetRecordCountOfTable(table); };
  TUsageCounts& c = FCounts;
  c.ActiveBaseClubs = GetActiveBaseClubList(CurrentClubYear());
  c.ActiveClubNames = GetActiveClubNameList(CurrentClubYear());
  c.ActiveClubbers = TMainServices::GetCountOfActiveClubbers();
  c.ActiveLeaders = TMainServices::GetCountOfActiveLeaders();
  c.ActiveUsers = TMainServices::GetCountOfActiveUsers();
  c.Persons = rows("Person");
  c.PersonSessions = rows("Person_Session");
  c.Households = rows("Household");
  c.Communications = rows("Communication");
  c.Orders = rows("Order");
  c.Photos = rows("Photo");
  c.Payments = rows("Payment");
  c.Contacts = rows("Contact");
  c.Fees = rows("Fee");
  c.Events = rows("Event");
  c.Donations = rows("Donation");
  c.Awards = rows("Award");
  c.LeaderServices = rows("Leader_Service");
  c.LeaderTrainings = rows("Leader_Training");
  c.Books = rows("Book");
  c.Deletions = rows("Deletion_Log");
  c.FailedUpdates = GetNumberOfFailedUpdates();
}

void TFormAccountAndUpdateInfo::WriteConnectionLogRecord() {
  TDM2& dm = EnsureDM2();
  ksdb::TKSDBTable& admin = OpenShared(DM1()->tblAdministration);
  admin.First();
  IMainWindowServices* main = MainWindowServices();
  ksdb::TKSDBQuery& q = *dm.qryConnection_Log;
  auto text = [&](const char* param, const std::string& value) { q.ParamByName(param)->SetAsString(value); };
  auto number = [&](const char* param, int32_t value) { q.ParamByName(param)->SetAsInteger(value); };
  auto moment = [&](const char* param, const char* column) {
    TField* f = admin.FieldByName(column);
    if (f->IsNull())
      q.ParamByName(param)->SetDataType(ftDateTime);
    else
      q.ParamByName(param)->SetAsDateTime(f->AsDateTime());
  };
  auto adminText = [&](const char* param, const char* column) { text(param, admin.FieldByName(column)->AsString()); };

  q.Close();
  q.ParamByName("vDate_Connected")->SetAsDateTime(dm.SessionRemote->GetRemoteDateTime());
  q.ParamByName("vCreated")->SetAsDateTime(dm.SessionRemote->GetRemoteDateTime());
  text("vUser_Computer_Name", main != nullptr ? main->MyComputerName() : std::string());
  text("vUser_Computer_OS", main != nullptr ? main->MyComputerOS() : std::string());
  text("vUser_Full_Name", CurrentUserFullName());
  text("vUser_Screen", std::to_string(Screen.Width()) + "x" + std::to_string(Screen.Height()));
  text("vApp_Skin_Style", main != nullptr ? main->CurrentSkinName() : std::string());
  adminText("vChurch_Name", "Church_Name");
  adminText("vAddress_Line1", "Address_Line1");
  adminText("vCity", "City");
  adminText("vState", "State");
  adminText("vPostal_Code", "Postal_Code");
  adminText("vClub_Charter_Number", "Club_Charter_Number");
  text("vVersion", Version());
  q.ParamByName("vLinkWasUsed")->SetAsBoolean(FLinkWasUsed);
  q.ParamByName("vUpdateDisabled")->SetAsBoolean(FUpdateWasDisabled);
  text("vCustomer_Comments", memoComments->Text().substr(0, kCommentsLength));
  const TUsageCounts& c = FCounts;
  text("vActive_Base_Clubs", c.ActiveBaseClubs);
  text("vActive_Club_Names", c.ActiveClubNames);
  number("vActive_Clubbers", c.ActiveClubbers);
  number("vActive_Leaders", c.ActiveLeaders);
  number("vPersons", c.Persons);
  number("vPerson_Sessions", c.PersonSessions);
  number("vHouseholds", c.Households);
  number("vCommunications", c.Communications);
  number("vOrders", c.Orders);
  number("vPhotos", c.Photos);
  number("vActiveUsers", c.ActiveUsers);
  number("vPayments", c.Payments);
  number("vContacts", c.Contacts);
  number("vFees", c.Fees);
  number("vEvents", c.Events);
  number("vDonations", c.Donations);
  number("vAwards", c.Awards);
  number("vLeader_Services", c.LeaderServices);
  number("vLeader_Trainings", c.LeaderTrainings);
  number("vBooks", c.Books);
  number("vDeletions", c.Deletions);
  moment("vLast_Backup", "Last_Backup");
  moment("vLast_Optimize", "Last_Optimize");
  moment("vLast_Checkout", "Last_Checkout");
  moment("vLast_Checkin", "Last_Checkin");
  q.ParamByName("vOneSessionPerWeek")->SetAsBoolean(main != nullptr && main->OneClubSessionPerWeekFlag());
  text("vExepath", ExePath());
  text("vDatapath", DataPath());
  number("vFailedUpdates", c.FailedUpdates);
  q.ExecSQL();
  q.Close();
  FConnectionLogRecordWasWritten = true;
}

}  // namespace ks
