#include "app/maintenance/data_purge.h"

#include <sodium.h>

#include <exception>
#include <stdexcept>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/formpassworddlgs.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/passwords.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/sql_identifiers.h"
#include "app/main/kept_query.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const char* const kPurgeDeletedText =
    "All records have been deleted and the database has been initialized. \r\rNext you will create a new user "
    "account with Administrative privileges.";
const char* const kPurgeRestartText =
    "The database application will now close. You must restart KSdb and log in using the User Name and Password "
    "you just entered.";

void Report(TPurgeSink& aSink, const std::string& aText) {
  if (aSink.Status) aSink.Status(aText);
}
void Position(TPurgeSink& aSink, int aValue) {
  if (aSink.Progress) aSink.Progress(aValue);
}
void Maximum(TPurgeSink& aSink, int aValue) {
  if (aSink.ProgressMax) aSink.ProgressMax(aValue);
}

// Lets pending window messages through, then waits.
void PausePurge() {
  if (Application == nullptr) return;
  Application->ProcessMessages();
  Application->Sleep(PurgePauseMs);
}

ksdb::TKSDBDatabase& Database() { return *DM0()->KSDBDatabase1; }

// Every dataset and kept query of the program's database closed.
void CloseEveryDataSet() {
  if (DM1() != nullptr) DM1()->CloseAllDataSets();
  TKeptQuery::ReleaseAll();
  Database().CloseDataSets();
}

ksdb::TKSDBTable& Opened(ksdb::TKSDBTable* aTable) {
  if (!aTable->Active()) aTable->Open();
  return *aTable;
}

// A password of 32 random bytes that nobody sees: the account cannot be
// entered until the new-administrator dialog sets the user's own.
std::string UnknownPasswordHash() {
  if (sodium_init() < 0) throw std::runtime_error("the password library cannot start");
  unsigned char secret[32];
  randombytes_buf(secret, sizeof secret);
  static const char* const kHex = "0123456789abcdef";
  std::string text;
  for (unsigned char c : secret) {
    text += kHex[c >> 4];
    text += kHex[c & 15];
  }
  sodium_memzero(secret, sizeof secret);
  std::string hash = PasswordHashForm(text);
  sodium_memzero(text.data(), text.size());
  return hash;
}

}  // namespace

std::vector<std::string> PurgedTableNames() {
  std::vector<std::string> names;
  TRavirQuery registry("select PhysicalTableName from SystemTable where IncludeInPurge = :vTrue");
  registry.Bool("vTrue", true);
  ksdb::TKSDBQuery& q = registry.Open();
  for (; !q.Eof(); q.Next()) {
    const std::string name = q.Fields().Fields(0)->AsString();
    if (IsPlainIdentifier(name))
      names.push_back(name);
    else
      WriteErrorLog("FormDataPurgeDlg.PurgedTableNames: invalid table name " + name);
  }
  return names;
}

void ZeroInventoryCounts() {
  // One statement per column, in the order the stock screens list them.
  const char* const kStatements[] = {
      "update Inventory set qty_in_stock = 0",       "update Inventory set Order_Level = 0",
      "update Inventory set Order_Qty = 0",          "update Inventory set Last_Ordered = null",
      "update Inventory set Last_Order_ID = null",   "update Inventory set is_on_order = :vFalse",
  };
  for (const char* sql : kStatements) {
    TRavirQuery q(sql);
    if (std::string(sql).find(":vFalse") != std::string::npos) q.Bool("vFalse", false);
    q.Exec();
  }
}

void ResetClubYears() {
  // The two latest years by their order, the later last.
  std::vector<std::pair<std::string, int32_t>> kept;
  {
    TRavirQuery years("select Club_Year, Logical_Order, Meeting_Interval from Gen_Club_Year order by Logical_Order desc");
    ksdb::TKSDBQuery& q = years.Open();
    for (; !q.Eof() && kept.size() < 2; q.Next())
      kept.emplace_back(q.FieldByName("Club_Year")->AsString(), q.FieldByName("Meeting_Interval")->AsInteger());
  }
  std::vector<std::pair<std::string, int32_t>> ordered(kept.rbegin(), kept.rend());
  TRavirQuery("delete from Gen_Club_Year").Exec();
  for (size_t i = 0; i < ordered.size(); ++i) {
    TRavirQuery insert(
        "insert into Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval) values (:vYear, :vOrder, :vInterval)");
    insert.Str("vYear", ordered[i].first).Int("vOrder", static_cast<int32_t>(i + 1)).Int("vInterval", ordered[i].second);
    insert.Exec();
  }
  TRavirQuery("delete from Gen_Club_Name where Club_Year is null or Club_Year not in (select Club_Year from "
              "Gen_Club_Year)")
      .Exec();
  TRavirQuery("delete from Gen_Club_Assignment where Club_Name is null or Club_Name not in (select Club_Name from "
              "Gen_Club_Name)")
      .Exec();
  TRavirQuery("delete from Gen_Club_Assignment where Club_Year is null or Club_Year not in (select Club_Year from "
              "Gen_Club_Name)")
      .Exec();
}

void SetDefaultAdministrationAndOptions() {
  const TDateTime now = UiNow();
  ksdb::TKSDBTable& admin = Opened(DM1()->tblAdministration);
  admin.Refresh();
  admin.Edit();
  admin.FieldByName("Church_Name")->SetAsString("<new church>");
  admin.FieldByName("Club_Name")->SetAsString("<new club>");
  const char* const kEmptied[] = {
      "Address_Line1", "Address_Line2", "City", "State", "Postal_Code", "City_State_Postal_Code", "Country",
      "Area_Code", "Phone", "Email_Address", "Web_Address", "Pastor_Name", "Missionary_Name",
      "Missionary_Address_Line1", "Missionary_City", "Missionary_State", "Missionary_Postal_Code",
      "Missionary_Office_Phone", "Missionary_Home_Phone", "Missionary_Cell_Phone", "Missionary_Fax",
      "Missionary_Email", "Commander_Name", "Backup_Path", "Report_Path", "Help_Path", "Filter_Path", "Import_Path",
      "Club_Charter_Number", "Current_Club_Year"};
  for (const char* name : kEmptied) admin.FieldByName(name)->SetAsString("");
  admin.FieldByName("FirstTimeLogin")->SetAsBoolean(true);
  admin.FieldByName("DataPurged")->SetAsBoolean(true);
  admin.FieldByName("Last_Backup")->SetAsDateTime(now);
  admin.FieldByName("Last_Optimize")->SetAsDateTime(now);
  admin.FieldByName("Created")->SetAsDateTime(now);
  admin.FieldByName("Created_By")->SetAsInteger(1);
  admin.Post();

  ksdb::TKSDBTable& option = Opened(DM1()->tblOption);
  option.Refresh();
  option.Edit();
  const std::pair<const char*, const char*> kOptionTexts[] = {
      {"Use_Default_Area_Code", "Yes"},      {"Use_Title_In_Mailing_Name", "Yes"}, {"Use_Church_CSZ_As_Default", "Yes"},
      {"Allow_Save_Without_Address", "Yes"}, {"Derive_Greeting", "Yes"},           {"Greeting_Word", "Dear"},
      {"Greeting_Field", "Preferred_Name"},  {"Show_Tip_Of_The_Day", "Yes"},       {"Show_External_ID", "No"},
      {"Report_Default_Button", "Preview"}};
  for (const auto& [name, value] : kOptionTexts) option.FieldByName(name)->SetAsString(value);
  const std::pair<const char*, bool> kOptionFlags[] = {{"Inventory_Reduction_Enabled", true},
                                                       {"Inventory_Addition_Enabled", true},
                                                       {"Auto_Order_Creation", true},
                                                       {"OrderReminder_OnStartup", false},
                                                       {"OrderReminder_OnShutdown", false}};
  for (const auto& [name, value] : kOptionFlags) option.FieldByName(name)->SetAsBoolean(value);
  option.FieldByName("Bal_Due_Days")->SetAsInteger(0);
  option.Post();

  ksdb::TKSDBTable& order = Opened(DM1()->tblOrder_Default);
  order.Refresh();
  if (order.IsEmpty())
    order.Append();
  else
    order.Edit();
  order.FieldByName("Use_ShipTo_Name")->SetAsBoolean(true);
  const char* const kOrderEmptied[] = {"Customer_Number", "Registration_Number", "ShipTo_Name", "ShipTo_Address_Line",
                                       "ShipTo_City", "ShipTo_State", "ShipTo_Postal_Code", "Order_Method",
                                       "Shipping_Method", "Contact_Name", "Contact_Phone", "Contact_Email"};
  for (const char* name : kOrderEmptied) order.FieldByName(name)->SetAsString("");
  order.Post();
}

void ResetNextID() {
  ksdb::TKSDBTable& next = Opened(DM1()->tblNext_ID);
  next.Refresh();
  if (next.IsEmpty())
    next.Append();
  else
    next.Edit();
  next.FieldByName("ID")->SetAsInteger(10000);
  next.Post();
}

void ResetAdministratorAccount() {
  const TDateTime now = UiNow();
  const std::string password = UnknownPasswordHash();
  TDatabaseTransaction transaction;
  for (const char* table : {"User_Club_Access", "Kiosk", "DB_User"}) {
    TRavirQuery remove(std::string("delete from ") + QuotedIdentifier(table) + " where User_ID > :vLast");
    remove.Int("vLast", PurgeAdministratorID - 1);
    remove.Exec();
  }
  TRavirQuery insert(
      "insert into DB_User (User_ID, Login_ID, Password, Screen_Name, User_Full_Name, Active_Ind, Deleted, "
      "Account_Type, Admin_Access, Keep_Activity_Log, Style, Is_Logged_In, Created, Created_By, Modified, "
      "Modified_By) values (:vID, :vLogin, :vPassword, :vName, :vName, :vYes, :vNo, :vType, :vAccess, :vNo, "
      ":vStyle, :vFalse, :vNow, :vBy, :vNow, :vBy)");
  insert.Int("vID", PurgeAdministratorID)
      .Str("vLogin", NewAdminPlaceholderLogin)
      .Str("vPassword", password)
      .Str("vName", "<new user>")
      .Str("vYes", "Yes")
      .Str("vNo", "No")
      .Str("vType", "Administrator")
      .Int("vAccess", 2)
      .Str("vStyle", "LondonLiquidSky")
      .Bool("vFalse", false)
      .Stamp("vNow", now)
      .Int("vBy", 1);
  insert.Exec();
  transaction.Commit();
}

void OptimizeAllPurgedTables(TPurgeSink& aSink) {
  Position(aSink, 0);
  CloseEveryDataSet();
  Database().Open();
  try {
    const std::vector<std::string> names = PurgedTableNames();
    Maximum(aSink, static_cast<int>(names.size()));
    int done = 0;
    for (const std::string& name : names) {
      Report(aSink, "Optimizing table: " + name);
      bool free = false;
      {
        ksdb::TKSDBTable test(nullptr);
        test.SetDatabaseName(RavirDatabaseName);
        test.SetTableName(name);
        test.SetExclusive(true);
        test.SetReadOnly(false);
        try {
          test.Open();
          test.Close();
          free = true;
        } catch (const ksdb::EKSDBEngineError& e) {
          test.Close();
          if (e.ErrorCode() == 11013)
            ShowErrorMessage("Cannot optimize table: " + name + " because it is open. ");
          else
            ShowErrorMessage("Unknown or unexpected database engine error # " + std::to_string(e.ErrorCode()));
        } catch (const std::exception&) {
          test.Close();
          ShowErrorMessage("Unknown or unexpected error has occurred");
        }
      }
      if (!free) continue;
      TRavirQuery("OPTIMIZE TABLE " + QuotedIdentifier(name) + " NOBACKUP").Exec();
      Position(aSink, ++done);
      if (Application != nullptr) Application->ProcessMessages();
    }
  } catch (const std::exception& e) {
    if (Application != nullptr) Application->HandleException(nullptr, e);
    WriteErrorLog(std::string("FormDataPurgeDlg.OptimizeAllPurgedTables: ") + e.what());
  }
  TKeptQuery::ReleaseAll();
  Position(aSink, 0);
  Report(aSink, "Optimization complete");
}

void PurgeAllSampleData(TPurgeSink& aSink) {
  IMainWindowServices* main = MainWindowServices();
  if (main != nullptr) main->SetMinuteTimerEnabled(false);
  bool inMaintenanceMode = false;
  const auto releaseMaintenanceMode = [&] {
    if (inMaintenanceMode && main != nullptr) main->ReleaseMaintenanceModeWithoutMessageDlg();
    inMaintenanceMode = false;
  };
  try {
    {
      TCursorGuard hourglass;
      Position(aSink, 0);
      if (TFormManager* manager = FormManager()) {
        manager->CloseAllWindows();
        manager->CloseAllLists();
      }
      CloseEveryDataSet();
      // Nobody logs in while the tables are emptied and rebuilt.
      if (main != nullptr) {
        main->InvokeMaintenanceModeWithoutMessageDlg();
        inMaintenanceMode = true;
      }
      CloseEveryDataSet();
      Database().Close();
      PausePurge();
      Database().Open();

      {
        TDatabaseTransaction transaction;
        const std::vector<std::string> names = PurgedTableNames();
        Maximum(aSink, static_cast<int>(names.size()));
        int position = 0;
        for (const std::string& name : names) {
          Report(aSink, "Deleting records from: " + name);
          ++position;
          if (aSink.BeforeDelete) aSink.BeforeDelete(position, name);
          TRavirQuery("delete from " + QuotedIdentifier(name)).Exec();
          Position(aSink, position);
        }
        ZeroInventoryCounts();
        PausePurge();
        ResetClubYears();
        transaction.Commit();
      }

      Report(aSink, "All sample data has been deleted. Tables will now be optimized...");
      Position(aSink, 0);
      PausePurge();
      Report(aSink, "Closing the Database...");
      CloseEveryDataSet();
      Database().Close();
      PausePurge();
      Report(aSink, "Reopening the Database...");
      Database().Open();
      Report(aSink, "Beginning the Optimization process...");
      PausePurge();
      OptimizeAllPurgedTables(aSink);

      Report(aSink, "Now setting default values for Administration and Options");
      Position(aSink, 0);
      SetDefaultAdministrationAndOptions();
      ResetNextID();
      ResetAdministratorAccount();
      Opened(DM1()->tblDB_User).Refresh();
      Report(aSink, "Purge and Optimization is complete. Please exit and restart the application.");
    }
    PausePurge();
    ShowInformationMessage(kPurgeDeletedText);
    ShowModalAndFree(MakeForm<TFormNewAdminUserDlg>(aSink.Owner != nullptr ? aSink.Owner : Application));
    // The account that invoked maintenance mode is gone: the flag goes
    // before the program ends.
    releaseMaintenanceMode();
    ShowInformationMessage(kPurgeRestartText);
  } catch (const std::exception& e) {
    // The transaction, when still held, was rolled back on the way here.
    if (Application != nullptr) Application->HandleException(nullptr, e);
    try {
      WriteErrorLog(std::string("FormDataPurgeDlg.PurgeAllSampleData: ") + e.what());
      releaseMaintenanceMode();
      CloseEveryDataSet();
      Database().Close();
    } catch (const std::exception&) {
      // The program ends below whatever the database says.
    }
  }
  if (main != nullptr) {
    main->SetApplicationIsTerminating(true);
    main->TerminateProgram();
  }
}

}  // namespace ks
