// The check-in's steps after the synchronisation: the IDs that rows copied
// from the Secondary still carry (donations of awards, leaders, guests'
// hosts, contacts' makers) translated to the Primary's, the stock changes
// the copy journalled, the users' window settings and the grid layout
// files of the users who worked in the copy.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/error_log.h"
#include "app/foundation/file_copy.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/maintenance/checkin_steps.h"
#include "app/maintenance/data_merge_dialog.h"
#include "engine/access/query.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace fs = std::filesystem;

bool GridFileBelongsToUser(const std::string& aFileName, int32_t aUser_ID) {
  const std::string id = std::to_string(aUser_ID);
  if (aFileName.size() <= id.size() || aFileName.compare(0, id.size(), id) != 0) return false;
  return std::isdigit(static_cast<unsigned char>(aFileName[id.size()])) == 0;
}

bool TFormDataMergeDlg::RunCheckinClosingStep(const char* aName, void (TFormDataMergeDlg::*aStep)()) {
  try {
    (this->*aStep)();
    return true;
  } catch (const std::exception& e) {
    const std::string message = e.what();
    WriteErrorLog(std::string("FormDataMergeDlg.") + aName + ": " + message);
    ShowErrorMessage("The Check-In Procedure encountered an error: \r" + message);
  }
  SetMessage("Check-in procedure stopped by an error.");
  for (const char* line :
       {" ", "Check-in procedure stopped by an error.",
        "... Restore the database using the backup you created before running this process, then run the Check-in "
        "again."})
    AddLogLine(line);
  AddStatusLine(" ");
  AddStatusLine("Check-in procedure stopped by an error.");
  AddStatusLine(" ");
  EndCheckinRun();
  return false;
}

std::map<int32_t, int32_t> TFormDataMergeDlg::CheckinPersonMapEntries() {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(MemoryDatabaseName);
  q.SetSQL("select " + TCheckinIdMaps::OldColumn(TCheckinIdMap::Person) + ", " +
           TCheckinIdMaps::NewColumn(TCheckinIdMap::Person) + " from " +
           TCheckinIdMaps::TableName(TCheckinIdMap::Person));
  q.Open();
  std::map<int32_t, int32_t> entries;
  for (; !q.Eof(); q.Next()) entries[q.Fields().Fields(0)->AsInteger()] = q.Fields().Fields(1)->AsInteger();
  q.Close();
  return entries;
}

void TFormDataMergeDlg::SetDonationIDsOnImportedAwards() {
  AddLogLine("Now checking all Award records for the correct Donation_IDs...");
  auto donations = CheckinImportQuery("select Donation_ID, Person_ID from Donation order by Donation_ID");
  donations->Open();
  SetMessage("Now updating the Donation_IDs for all imported Award records... ");
  const std::map<int32_t, int32_t> handled = CheckinPersonMapEntries();
  // Every award to change, with the donation it takes, gathered before any
  // is written: a new ID equal to another donation's old ID moves nothing
  // twice.
  std::map<int32_t, int32_t> awards;
  for (; !donations->Eof(); donations->Next()) {
    const int32_t oldID = donations->FieldByName("Donation_ID")->AsInteger();
    const int32_t newID = GetNewDonationID(oldID);
    const auto member = handled.find(CheckinIntOf(*donations, "Person_ID"));
    if (newID < 1 || member == handled.end()) continue;
    TRavirQuery q("select Award_ID from Award where Person_ID = :vPerson_ID and Donation_ID = :vDonation_ID");
    ksdb::TKSDBQuery& r = q.Int("vPerson_ID", member->second).Int("vDonation_ID", oldID).Open();
    for (; !r.Eof(); r.Next()) awards.emplace(r.FieldByName("Award_ID")->AsInteger(), newID);
  }
  donations->Close();
  for (const auto& [award, donation] : awards) {
    TRavirQuery("update Award set Donation_ID = :vDonation_ID where Award_ID = :vAward_ID")
        .Int("vDonation_ID", donation)
        .Int("vAward_ID", award)
        .Exec();
  }
}

void TFormDataMergeDlg::SetLeaderIDsOnImportedPersons() {
  AddLogLine("Now checking all Leader assignments for the imported Members...");
  auto members = CheckinImportQuery(
      "select Person_ID, Leader_ID, Filing_Name from Person where Checkout_Key = :vKey order by Filing_Name");
  members->ParamByName("vKey")->SetAsInteger(FCheckoutKey);
  members->Open();
  std::vector<std::pair<int32_t, int32_t>> leaders;
  for (; !members->Eof(); members->Next()) {
    SetMessage("Now checking Leader assignment for: " + members->FieldByName("Filing_Name")->AsString());
    const int32_t leader = CheckinIntOf(*members, "Leader_ID");
    const int32_t person = GetNewPersonID(members->FieldByName("Person_ID")->AsInteger());
    if (leader <= 1 || person < 1) continue;
    const int32_t newLeader = GetNewPersonID(leader);
    if (newLeader >= 1 && newLeader != leader) leaders.emplace_back(person, newLeader);
    CheckinLetMessagesThrough();
  }
  members->Close();
  for (const auto& [person, leader] : leaders) {
    TRavirQuery set("update Person set Leader_ID = :vLeader_ID where Person_ID = :vPerson_ID");
    if (set.Int("vLeader_ID", leader).Int("vPerson_ID", person).Exec() == 0)
      ShowErrorMessage("SetLeaderIDsOnImportedPersons could not locate the Leader_ID: " + std::to_string(leader));
  }
}

void TFormDataMergeDlg::SetBroughtByIDsOnImportedVisitors() {
  AddLogLine("Now checking all Visitor records for the correct Brought_By_IDs...");
  const std::map<int32_t, int32_t> handled = CheckinPersonMapEntries();
  std::set<int32_t> handledNew;
  for (const auto& entry : handled) handledNew.insert(entry.second);
  std::map<int32_t, int32_t> visits;
  for (const auto& [oldID, newID] : handled) {
    if (oldID == newID || newID < 1) continue;
    SetMessage("Now checking Visitor Brought_By_IDs for: " + GetPersonFilingName(newID));
    TRavirQuery q("select Visitor_ID, Person_ID from Visitor where Brought_By_ID = :vOld");
    ksdb::TKSDBQuery& r = q.Int("vOld", oldID).Open();
    for (; !r.Eof(); r.Next()) {
      if (handledNew.count(r.FieldByName("Person_ID")->AsInteger()) != 0)
        visits.emplace(r.FieldByName("Visitor_ID")->AsInteger(), newID);
    }
    CheckinLetMessagesThrough();
  }
  for (const auto& [visit, host] : visits) {
    TRavirQuery("update Visitor set Brought_By_ID = :vNew where Visitor_ID = :vVisitor_ID")
        .Int("vNew", host)
        .Int("vVisitor_ID", visit)
        .Exec();
  }
}

void TFormDataMergeDlg::SetContactByIDsOnImportedContacts() {
  AddLogLine("Now checking all Contact records for the correct Contact_By_IDs...");
  const std::map<int32_t, int32_t> handled = CheckinPersonMapEntries();
  std::map<int32_t, int32_t> contacts;
  for (const auto& [oldID, newID] : handled) {
    if (newID < 1) continue;
    SetMessage("Now checking Contact records for: " + GetPersonFilingName(newID));
    TRavirQuery q("select Contact_ID, Contact_By_ID from Contact where Person_ID = :vPerson_ID");
    ksdb::TKSDBQuery& r = q.Int("vPerson_ID", newID).Open();
    for (; !r.Eof(); r.Next()) {
      const int32_t by = CheckinIntOf(r, "Contact_By_ID");
      const auto maker = handled.find(by);
      if (by > 0 && maker != handled.end() && maker->second >= 1 && maker->second != by)
        contacts.emplace(r.FieldByName("Contact_ID")->AsInteger(), maker->second);
    }
    CheckinLetMessagesThrough();
  }
  for (const auto& [contact, by] : contacts) {
    TRavirQuery("update Contact set Contact_By_ID = :vBy where Contact_ID = :vContact_ID")
        .Int("vBy", by)
        .Int("vContact_ID", contact)
        .Exec();
  }
}

void TFormDataMergeDlg::ApplyInventoryAdjustments() {
  auto rows = CheckinImportQuery("select Item_Number, Quantity from Inventory_Adjustment");
  rows->Open();
  std::vector<std::pair<std::string, int32_t>> changes;
  for (; !rows->Eof(); rows->Next())
    changes.emplace_back(rows->FieldByName("Item_Number")->AsString(), CheckinIntOf(*rows, "Quantity"));
  rows->Close();
  SetMessage("Now processing Inventory Adjustments...");
  AddLogLine("Now processing Inventory Adjustments...");
  AddLogLine("  " + std::to_string(changes.size()) + " updates are necessary...");
  cxProgressBar1->SetMin(0);
  cxProgressBar1->SetMax(std::max<int>(1, static_cast<int>(changes.size())));
  cxProgressBar1->SetPosition(0);
  for (const auto& [item, quantity] : changes) {
    UpdateInventoryCount(item, quantity);
    AddLogLine("  - Item # " + item + " " + GetInventoryDescription(item) + "   Qty " + std::to_string(quantity));
    cxProgressBar1->SetPosition(cxProgressBar1->Position() + 1);
    CheckinLetMessagesThrough();
  }
  AddLogLine("  Inventory Adjustments have been completed.");
  TRavirQuery("delete from Inventory_Adjustment").Exec();
  cxProgressBar1->SetPosition(0);
}

void TFormDataMergeDlg::ImportUserCustomizations() {
  SetMessage("Now importing the Last_Login/Logout Timestamps and User customizations...");
  AddLogLine("Now importing the Last_Login/Logout Timestamps and User customizations...");
  // The settings a user takes from the copy; the login name and the
  // password stay the Primary's.
  static const char* const kCopied[] = {"Computer_Name",
                                        "Screen_Name",
                                        "User_Full_Name",
                                        "Last_Login",
                                        "Last_Logout",
                                        "Main_Tab_Position",
                                        "Style",
                                        "FormMain_Top",
                                        "FormMain_Left",
                                        "FormMain_Height",
                                        "FormMain_Width",
                                        "PgCtrlCalendarAndNotesPageIndex",
                                        "PanelHomepageLeft_Width",
                                        "Chart1_Height",
                                        "GroupBoxCalendar_Height",
                                        "GroupBoxBirthdays_Height",
                                        "Email_Separator"};
  std::string select = "select User_ID, Login_ID, Password";
  for (const char* c : kCopied) select += std::string(", ") + c;
  auto users = CheckinImportQuery(select + " from DB_User where User_ID > 99");
  users->Open();
  ksdb::TKSDBTable primary(nullptr);
  primary.SetDatabaseName(RavirDatabaseName);
  primary.SetTableName("DB_User");
  primary.Open();
  for (; !users->Eof(); users->Next()) {
    const int32_t user = users->FieldByName("User_ID")->AsInteger();
    if (!primary.Locate("User_ID", Variant(user), {})) {
      AddLogLine("Warning: A User Account was not found in the Primary Database for " +
                 users->FieldByName("User_Full_Name")->AsString() + ".");
      continue;
    }
    TField* logout = users->FieldByName("Last_Logout");
    TField* primaryLogout = primary.FieldByName("Last_Logout");
    if (logout->IsNull() || (!primaryLogout->IsNull() && logout->AsDateTime() <= primaryLogout->AsDateTime()))
      continue;
    primary.Edit();
    for (const char* c : kCopied) primary.FieldByName(c)->SetValue(users->FieldByName(c)->Value());
    primary.Post();
    if (users->FieldByName("Login_ID")->AsString() != primary.FieldByName("Login_ID")->AsString() ||
        users->FieldByName("Password")->AsString() != primary.FieldByName("Password")->AsString()) {
      AddLogLine("   Warning: The login name or password of " + primary.FieldByName("User_Full_Name")->AsString() +
                 " was changed in the Secondary Database and was not copied; change it in the Primary Database.");
    }
  }
  users->Close();
  primary.Close();
}

void TFormDataMergeDlg::CopyBackUserIniFiles() {
  TCursorGuard hourglass;
  const fs::path source = dbImport->Directory();
  const fs::path target = DataPath();
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(source, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ini") == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  if (!names.empty()) {
    if (!dbImport->Connected()) dbImport->Open();
    auto users = CheckinImportQuery("select User_ID from DB_User where Last_Login > :vCheckedOut");
    users->ParamByName("vCheckedOut")->SetAsDateTime(FCheckoutTimestamp);
    users->Open();
    std::vector<int32_t> ids;
    for (; !users->Eof(); users->Next()) ids.push_back(users->FieldByName("User_ID")->AsInteger());
    users->Close();
    for (int32_t id : ids) {
      for (const std::string& name : names) {
        if (!GridFileBelongsToUser(name, id)) continue;
        // A link on the drive could name any file of this computer.
        struct stat st {};
        const fs::path file = source / name;
        if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        SetMessage("Please wait, do not interrupt the process of copying file:  " + name);
        CopyFileInBlocks(file.string(), (target / name).string());
        AddLogLine(name + " " + GetFileDateTimeString(file.string()) + " is being copied back into the Primary Db.");
        CheckinLetMessagesThrough();
      }
    }
  }
  dbImport->Close();
}

}  // namespace ks
