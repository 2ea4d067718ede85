// The check-in's steps over a Secondary copy: Ann (9101) and Bob (9102) of
// the Testers (9001) are checked out under key 55 to a copy on the drive
// usb1, which the wizard has open as "Import"; Zed (9201) of the Others
// (9002) stays at home.  Work in the copy runs through the program's own
// routines, an hour after the check-out, with the database "Ravir"
// pointed at the copy; the steps are then called on the wizard from the
// Primary.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/foundation/dm0.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/kept_query.h"
#include "engine/access/table.h"
#include "tests/app/maintenance/data_merge_fixture.h"

namespace kstest::foundation {

class CheckinStepsTest : public DataMergeTest {
 protected:
  static constexpr int32_t kKey = 55;

  void SetUp() override {
    DataMergeTest::SetUp();
    Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name) values (9002, 'Other', 'The Others')");
    Member(9101, "Ann", "Sparks");
    Member(9102, "Bob", "Sparks");
    Household = 9002;
    Member(9201, "Zed", "Sparks");
    Household = 9001;
    Exec("update Person set IsCheckedOut = False, Checkout_Key = null, LockChanged = False where Person_ID > 9000");
  }

  // The group goes out: the Primary's members locked with the key, the
  // marks taken, the DATA folder copied to usb1 and opened as "Import"
  // (where its members, checked out, are editable), and the clock an hour
  // on.
  Dlg& CheckOut() {
    Exec("update Person set IsCheckedOut = True, Checkout_Key = 55 where Person_ID in (9101, 9102)");
    Dlg& d = Window();
    d.FCheckoutKey = kKey;
    d.FCheckoutTimestamp = ks::UiNow();
    d.FHouseholdMark = LastAutoInc("Household");
    d.FPersonMark = LastAutoInc("Person");
    d.FPaymentMark = LastAutoInc("Payment");
    d.FFeeMark = LastAutoInc("Fee");
    FCopy = CopyToDrive("usb1");
    d.SecondaryOnDrive = true;
    d.CheckSecondaryDrive(Root("usb1"));
    ui().Advance(3600 * 1000);
    return d;
  }

  // Runs aWork with "Ravir" on the copy, as a Secondary of the key.
  void InCopy(const std::function<void()>& aWork) {
    Switch(FCopy, false);
    Main().SecondaryDBCheckout_Key = kKey;
    aWork();
    Main().SecondaryDBCheckout_Key = 0;
    Switch(DataFolder(), true);
  }

  // A live query of Ravir on the rows of aSql, opened.
  static std::unique_ptr<ksdb::TKSDBQuery> Live(const std::string& aSql) {
    auto q = std::make_unique<ksdb::TKSDBQuery>(nullptr);
    q->SetDatabaseName(ks::RavirDatabaseName);
    q->SetRequestLive(true);
    q->SetSQL(aSql);
    q->Open();
    return q;
  }
  static int32_t LastAutoInc(const std::string& aTable) {
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName(ks::RavirDatabaseName);
    t.SetTableName(aTable);
    t.Open();
    return t.LastAutoIncValue();
  }
  // Inserts a row on Ravir; its new ID.
  int32_t Insert(const std::string& aTable, const std::string& aSql) {
    Exec(aSql);
    return LastAutoInc(aTable);
  }
  std::vector<std::string> Log() { return Lines(Window().LogLines()); }

  std::string FCopy;

 private:
  void Switch(const std::string& aFolder, bool aPrimary) {
    ksdb::TKSDBDatabase& db = *Dm0().KSDBDatabase1;
    Dm1().CloseAllDataSets();
    ks::TKeptQuery::ReleaseAll();
    db.CloseDataSets();
    db.Close();
    db.SetDirectory(aFolder);
    ks::SetIsPrimaryDatabase(aPrimary);
    db.Open();
  }
};

}  // namespace kstest::foundation
