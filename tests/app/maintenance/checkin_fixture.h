// The check-in's tests: a real check-out of the club Sparks, worked on in
// the Secondary copy, then checked in from the Primary.
//
// - SetUp: the wizard's drives (data_merge_fixture.h) and the clock at
//   17:00 on 17 December 2026.  The sample's Sparks roles go to Cubbies, so
//   that the group holds the fixture's members only: in household 9001
//   ("Tester", 12 Mill Road, 60199, Millbrook) the clubber Sam (9101) and
//   the leader Lee (9102) with Lee's cell phone "217-555-0101"; household
//   9002 ("Bakewell", 40 Quarry Lane, 60198, a blank City) has no member
//   out.  (The sample's names and streets are other ones.)
// - CheckOut(): the check-out of Sparks (group "Sparks") onto the drive
//   usb1 by RunCheckOut, as the wizard runs it; CheckoutKey() and
//   CheckoutTime() after it.  InCopy and StartCheckin check out first when
//   it has not been done.
// - InCopy(work, hours): the clock moves on by hours (1 unless given), the
//   copy becomes the program's database (Secondary) and work runs there:
//   Exec, Value, Rows, Count and the program's routines (Main(), DM1's
//   tables) all see the copy.  The Primary is the program's database again
//   afterwards.  EditRow and AddRow stamp their rows with the program's
//   own routines (StampModified, StampCreatedAndModified) at the clock's
//   time, as a user's change is stamped.
// - StartCheckin(): the wizard opened in the Primary, Check-In chosen and
//   the drive usb1 chosen in the drive box (its real drive check, version
//   check and key search), the clock an hour on.  RunCheckin() then presses
//   Run; the window's Steps list the steps the run called, and OnStep runs
//   before each (a stand-in step raises there; a test moves the clock).
// - CopyRows/CopyValue/ExecCopy read and write the copy while the Primary
//   is the program's database; TableFileSums() are the sums of every
//   Primary table file (the error log's excepted).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/foundation/shared_routines_members.h"
#include "app/main/kept_query.h"
#include "tests/app/maintenance/data_merge_fixture.h"

namespace kstest::foundation {

// The wizard as the program makes it, with the steps of each run noted.
class TCheckinDlg : public ks::TFormDataMergeDlg {
 public:
  using TFormDataMergeDlg::TFormDataMergeDlg;
  std::vector<std::string> Steps;
  std::function<void(const std::string&)> OnStep;
  // The status label and the status box as the run left them (the Run
  // handler sets the wizard's texts back afterwards).
  std::string LabelAfterRun;
  std::vector<std::string> StatusAfterRun;

  void RunCheckin() override {
    TFormDataMergeDlg::RunCheckin();
    LabelAfterRun = cxLabelMessage->Caption();
    StatusAfterRun.clear();
    const ks::TStringList status = StatusLines();
    for (int i = 0; i < status.Count(); ++i) StatusAfterRun.push_back(status[i]);
  }

  void ReplayDeletionLog() override { Step("ReplayDeletionLog", [this] { TFormDataMergeDlg::ReplayDeletionLog(); }); }
  void SyncCheckedOutMembers() override {
    Step("SyncCheckedOutMembers", [this] { TFormDataMergeDlg::SyncCheckedOutMembers(); });
  }
  void SyncFeesAndPayments() override {
    Step("SyncFeesAndPayments", [this] { TFormDataMergeDlg::SyncFeesAndPayments(); });
  }
  void SyncClubSessions() override { Step("SyncClubSessions", [this] { TFormDataMergeDlg::SyncClubSessions(); }); }
  void SetDonationIDsOnImportedAwards() override {
    Step("SetDonationIDsOnImportedAwards", [this] { TFormDataMergeDlg::SetDonationIDsOnImportedAwards(); });
  }
  void SetLeaderIDsOnImportedPersons() override {
    Step("SetLeaderIDsOnImportedPersons", [this] { TFormDataMergeDlg::SetLeaderIDsOnImportedPersons(); });
  }
  void SetBroughtByIDsOnImportedVisitors() override {
    Step("SetBroughtByIDsOnImportedVisitors", [this] { TFormDataMergeDlg::SetBroughtByIDsOnImportedVisitors(); });
  }
  void SetContactByIDsOnImportedContacts() override {
    Step("SetContactByIDsOnImportedContacts", [this] { TFormDataMergeDlg::SetContactByIDsOnImportedContacts(); });
  }
  void ApplyInventoryAdjustments() override {
    Step("ApplyInventoryAdjustments", [this] { TFormDataMergeDlg::ApplyInventoryAdjustments(); });
  }
  void ImportUserCustomizations() override {
    Step("ImportUserCustomizations", [this] { TFormDataMergeDlg::ImportUserCustomizations(); });
  }
  void CopyBackUserIniFiles() override {
    Step("CopyBackUserIniFiles", [this] { TFormDataMergeDlg::CopyBackUserIniFiles(); });
  }

 private:
  void Step(const std::string& aName, const std::function<void()>& aBase) {
    Steps.push_back(aName);
    if (OnStep) OnStep(aName);
    aBase();
  }
};

class CheckinTest : public DataMergeTest {
 protected:
  static constexpr int32_t Sam = 9101, Lee = 9102;

  void SetUp() override {
    DataMergeTest::SetUp();
    FExeName = ks::Application->ExeName;
    std::filesystem::create_directories(Dir().File("prog"));
    std::ofstream(Dir().File("prog/keystead")) << "#!/bin/sh\necho keystead\n";
    std::filesystem::permissions(Dir().File("prog/keystead"), std::filesystem::perms(0750),
                                 std::filesystem::perm_options::replace);
    ks::Application->ExeName = Dir().File("prog/keystead");
    // 16 December 19:00 → 17 December 17:00.
    ui().Sleep(22 * 3600 * 1000);
    Exec("update Role set Club_Name = 'Cubbies' where Club_Name = 'Sparks'");
    Exec("update Household set Address_Line1 = '12 Mill Road', Postal_Code = '60199', City = 'Millbrook', "
         "State = 'IL', Status = 'Active' where Household_ID = 9001");
    Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name, Address_Line1, Postal_Code, State, Status) "
         "values (9002, 'Bakewell', 'The Bakewells', '40 Quarry Lane', '60198', 'IL', 'Active')");
    Member(Sam, "Sam", "Sparks");
    Member(Lee, "Lee", "Sparks", "Leader");
    Exec("update Person set IsCheckedOut = False, Checkout_Key = null, LockChanged = False, Modified = "
         "'2026-12-01 09:00:00' where Person_ID in (9101, 9102)");
    Exec("insert into Communication (Household_ID, Person_ID, Type, Display_As, Contact_Person, Modified) values "
         "(9001, 9102, 'Cell', '217-555-0101', 'Lee', '2026-12-01 09:00:00')");
  }
  void TearDown() override {
    delete FCheckin;
    FCheckin = nullptr;
    ks::Application->ExeName = FExeName;
    DataMergeTest::TearDown();
  }

  // ---- the check-out
  void CheckOut() {
    if (FKey > 0) return;
    auto* d = ks::MakeForm<TCheckinDlg>(ks::Application);
    d->FInterfaceMode = "CheckOutIn";
    d->Show();
    ui().Click(d->cxRadioButtonCheckOut);
    d->FSuppressEvents = true;
    d->FillDriveList();
    ui().Select(d->cxDBShellComboBoxDrive, Root("usb1"));
    d->FSuppressEvents = false;
    ui().Click(d->cxRadioButtonClubNames);
    d->cxPageControlStep3->SetActivePage(d->cxTabSheetClubs);
    ui().Check(d->cxCheckListBoxClubNames, "Sparks", true);
    d->cxTextEditSecondaryDbName->SetText("Sparks");
    d->CountSelectedMembers();
    const int n = d->FNumberOfMembersSelected;
    ui().Expect(ks::Box::Information(
        "The Check-out procedure completed with " + std::to_string(n) +
        " member records being checked out and locked in the Primary database. \r\n\r\nRemember, click the \"Safely "
        "Remove Hardware\" icon in the System Tray to shut down the USB drive BEFORE removing it from your PC."));
    FCheckoutTime = ks::UiNow();
    d->RunCheckOut();
    FKey = d->FCheckoutKey;
    delete d;
    ASSERT_GT(FKey, 0);
  }
  int32_t CheckoutKey() const { return FKey; }
  ks::TDateTime CheckoutTime() const { return FCheckoutTime; }
  std::string CopyFolder() { return Root("usb1") + "Keystead/Data"; }

  // ---- work in the copy
  void InCopy(const std::function<void()>& aWork, double aHours = 1) {
    CheckOut();
    ui().Sleep(static_cast<uint32_t>(aHours * 3600 * 1000));
    SwitchTo(CopyFolder(), false);
    try {
      aWork();
    } catch (...) {
      SwitchTo(DataFolder(), true);
      throw;
    }
    SwitchTo(DataFolder(), true);
  }
  // In the program's database: sets the columns of the row of aTable whose
  // aKeys (";"-separated) have aValues, stamped as modified now.
  void EditRow(const std::string& aTable, const std::string& aKeys, const ks::Variant& aValues,
               const std::map<std::string, ks::Variant>& aSet) {
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName(ks::RavirDatabaseName);
    t.SetTableName(aTable);
    t.Open();
    ASSERT_TRUE(t.Locate(aKeys, aValues, {})) << aTable;
    t.Edit();
    for (const auto& [column, value] : aSet) t.FieldByName(column)->SetValue(value);
    ks::StampModified(&t);
    t.Post();
  }
  // Adds a row to aTable, stamped as created now; the value of its first
  // column (its ID).
  int32_t AddRow(const std::string& aTable, const std::map<std::string, ks::Variant>& aSet) {
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName(ks::RavirDatabaseName);
    t.SetTableName(aTable);
    t.Open();
    t.Append();
    for (const auto& [column, value] : aSet) t.FieldByName(column)->SetValue(value);
    ks::StampCreatedAndModified(&t);
    t.Post();
    return t.Fields()[0]->AsInteger();
  }

  // In the copy: a household, and a member of the group made as the member
  // window makes one in a Secondary (checked out with the copy's key), with
  // a primary role in Sparks.
  int32_t NewHousehold(const std::string& aFiling, const std::string& aAddress, const std::string& aPostal,
                       const std::string& aCity = "") {
    return AddRow("Household", {{"Filing_Name", ks::Variant(aFiling)},
                                {"Mailing_Name", ks::Variant("The " + aFiling + "s")},
                                {"Address_Line1", ks::Variant(aAddress)},
                                {"Postal_Code", ks::Variant(aPostal)},
                                {"City", aCity.empty() ? ks::Variant::Null() : ks::Variant(aCity)},
                                {"Status", ks::Variant("Active")}});
  }
  int32_t NewMember(const std::string& aFirst, const std::string& aLast, int32_t aHousehold) {
    const int32_t id = AddRow("Person", {{"Household_ID", ks::Variant(aHousehold)},
                                         {"First_Name", ks::Variant(aFirst)},
                                         {"Last_Name", ks::Variant(aLast)},
                                         {"Preferred_Name", ks::Variant(aFirst)},
                                         {"Mailing_Name", ks::Variant(aFirst + " " + aLast)},
                                         {"Filing_Name", ks::Variant(aLast + ", " + aFirst)},
                                         {"Member_Type", ks::Variant("Clubber")},
                                         {"Status", ks::Variant("Active")},
                                         {"IsCheckedOut", ks::Variant(true)},
                                         {"Checkout_Key", ks::Variant(CheckoutKey())}});
    AddRow("Role", {{"Person_ID", ks::Variant(id)},
                    {"Club_Year", ks::Variant("2026-2027")},
                    {"Club_Name", ks::Variant("Sparks")},
                    {"Role_Name", ks::Variant("Clubber")},
                    {"Team_Color", ks::Variant("Red")},
                    {"IsPrimary", ks::Variant(true)}});
    return id;
  }

  // ---- the check-in
  TCheckinDlg& StartCheckin() {
    CheckOut();
    ui().Sleep(3600 * 1000);
    delete FCheckin;
    FCheckin = ks::MakeForm<TCheckinDlg>(ks::Application);
    TCheckinDlg& d = *FCheckin;
    d.FInterfaceMode = "CheckOutIn";
    d.Show();
    ui().Click(d.cxRadioButtonCheckIn);
    d.FillDriveList();
    ui().Select(d.cxDBShellComboBoxDrive, Root("usb1"));
    return d;
  }
  // Presses Run as the user does.
  void RunCheckin(TCheckinDlg& d) {
    EXPECT_TRUE(d.cxButtonRun->Enabled()) << "Run is disabled";
    ui().Click(d.cxButtonRun);
  }
  TCheckinDlg& Checkin() { return *FCheckin; }

  // ---- the copy seen from the Primary
  template <class Fn>
  void WithCopy(Fn aFn) {
    ksdb::TKSDBDatabase db(nullptr);
    db.SetDatabaseName("CopyCheck");
    db.SetDirectory(CopyFolder());
    db.Open();
    {
      ksdb::TKSDBQuery q(nullptr);
      q.SetDatabaseName("CopyCheck");
      aFn(q);
    }
    db.Close();
  }
  void ExecCopy(const std::string& aSql) {
    WithCopy([&](ksdb::TKSDBQuery& q) {
      q.SetSQL(aSql);
      q.ExecSQL();
    });
  }
  std::string CopyRows(const std::string& aSql) {
    std::string out;
    WithCopy([&](ksdb::TKSDBQuery& q) {
      q.SetSQL(aSql);
      q.Open();
      for (q.First(); !q.Eof(); q.Next()) {
        if (!out.empty()) out += "|";
        for (int i = 0; i < q.Fields().Count(); ++i) out += (i ? "," : "") + q.Fields().Fields(i)->AsString();
      }
    });
    return out;
  }
  std::string CopyValue(const std::string& aSql) {
    const std::string rows = CopyRows(aSql);
    return rows.substr(0, rows.find_first_of(",|"));
  }

  // The bytes' sums of every table file of the Primary (data, index and
  // blob files) but the error log's.
  std::map<std::string, size_t> TableFileSums() {
    Dm1().CloseAllDataSets();
    std::map<std::string, size_t> sums;
    for (const auto& e : std::filesystem::directory_iterator(DataFolder())) {
      const std::string name = e.path().filename().string();
      const std::string extension = e.path().extension().string();
      if (name.rfind("Error_Log.", 0) == 0 || (extension != ".dat" && extension != ".idx" && extension != ".blb"))
        continue;
      std::ifstream f(e.path(), std::ios::binary);
      sums[name] = std::hash<std::string>()(std::string(std::istreambuf_iterator<char>(f), {}));
    }
    return sums;
  }

 private:
  void SwitchTo(const std::string& aFolder, bool aPrimary) {
    ksdb::TKSDBDatabase& db = *Dm0().KSDBDatabase1;
    Dm1().CloseAllDataSets();
    ks::TKeptQuery::ReleaseAll();
    db.CloseDataSets();
    db.Close();
    db.SetDirectory(aFolder);
    db.Open();
    ks::SetIsPrimaryDatabase(aPrimary);
  }

  TCheckinDlg* FCheckin = nullptr;
  int32_t FKey = 0;
  ks::TDateTime FCheckoutTime = 0;
  std::string FExeName;
};

}  // namespace kstest::foundation
