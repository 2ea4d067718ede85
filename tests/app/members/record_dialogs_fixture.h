// The record dialogs over the main window's business fixture (club year
// 2026-2027, club date 11 November 2026) with stock reduction on, and the
// rows the dialogs need: award items A and B (10 in stock each), donation
// awards D1 to D3, the event "Family Night" with its awards (A ticked by
// default, B not), the club year 2025-2026 with two club dates, stand-in
// lists 0, 1, 2, 4, 5, 6 and 9 that note each refresh, and members of the
// test's household: Ann (an active clubber), Lee (an active leader), Ina
// (an inactive clubber) and Kit (an active clubber checked out to another
// copy, so locked here).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/members/members_registration.h"
#include "app/members/record_dialog.h"
#include "tests/app/main/business_fixture.h"
#include "tests/app/main/window_recorder.h"

namespace kstest::foundation {

// A test picks a dialog by its class name or type. ExistingRow gives it a record to open, Show
// runs it with a script through the form manager, and Refreshes and Stock tell what it did to the
// open lists and to the inventory.
class RecordDialogsTest : public BusinessTest {
 protected:
  static constexpr int32_t Ann = 9101, Lee = 9102, Ina = 9103, Kit = 9104;

  void SetUp() override {
    // The base goes first, because everything below writes to the database it opens.
    BusinessTest::SetUp();
    ks::SetIsPrimaryDatabase(true);
    ks::RegisterRecordDialogs();
    // Made before any dialog is shown, so that no refresh is missed. The numbers are the lists it
    // stands in for.
    FRecorder = std::make_unique<TWindowRecorder>(std::vector<int>{0, 1, 2, 4, 5, 6, 9});
    Exec("update \"Option\" set Inventory_Reduction_Enabled = True");
    Exec("insert into Inventory (Item_Number, Description, Is_Award, Qty_In_Stock, Status, Base_Club) values "
         "('A100', 'Award A', True, 10, 'Active', 'T&T')");
    Exec("insert into Inventory (Item_Number, Description, Is_Award, Qty_In_Stock, Status, Base_Club) values "
         "('B100', 'Award B', True, 10, 'Active', 'T&T')");
    // The number goes into the key, the name and the order alike: 1 gives item D100, named D1, at
    // place 1.
    for (int i = 1; i <= 3; ++i)
      Exec("insert into Inventory (Item_Number, Description, Is_Donation_Award, Group_Item_Order, Qty_In_Stock) "
           "values ('D" + std::to_string(i) + "00', 'D" + std::to_string(i) + "', True, " + std::to_string(i) + ", 10)");
    // Each table is emptied before its rows go in, so the dialogs find exactly these choices
    // whatever the base fixture had stored.
    for (const char* sql : {"delete from Gen_Donation_Fund", "insert into Gen_Donation_Fund (Fund_ID, Fund) values (1, 'General')",
                            "insert into Gen_Donation_Fund (Fund_ID, Fund) values (2, 'Missions')",
                            "delete from Gen_Training", "insert into Gen_Training (Description) values ('Safety')",
                            "delete from Gen_Contact_Type", "insert into Gen_Contact_Type (Contact_Type) values ('Phone')"})
      Exec(sql);
    // Clears rows of the same names first, so that the inserts below cannot double an event, an
    // award or a club date.
    Exec("delete from Gen_Event where Event_Name = 'Family Night'");
    Exec("delete from Gen_Event_Award where Event_Name = 'Family Night'");
    Exec("delete from Gen_Club_Year where Club_Year = '2025-2026'");
    Exec("delete from Club_Session where Club_Year = '2025-2026'");
    Exec("insert into Gen_Event (Event_Name) values ('Family Night')");
    Exec("insert into Gen_Event_Award (Event_Name, Award_Name, Item_Number, Sort_Order, Default_AsChecked) values "
         "('Family Night', 'Award A', 'A100', 1, True)");
    Exec("insert into Gen_Event_Award (Event_Name, Award_Name, Item_Number, Sort_Order, Default_AsChecked) values "
         "('Family Night', 'Award B', 'B100', 2, False)");
    Exec("insert into Gen_Club_Year (Club_Year, Logical_Order) values ('2025-2026', 0)");
    for (const char* d : {"2025-10-01", "2026-03-04"})
      Exec(std::string("insert into Club_Session (Club_Year, Club_Name, Session_Date, IsClubDate) values "
                       "('2025-2026', 'T&T', '") + d + "', True)");
    Member(Ann, "Ann", "T&T");
    Member(Lee, "Lee", "T&T", "Leader");
    Member(Ina, "Ina", "T&T");
    // Member is given no status, so the inactive one is made by changing the row afterwards.
    Exec("update Person set Status = 'Inactive' where Person_ID = " + std::to_string(Ina));
    Member(Kit, "Kit", "T&T");
    Exec("update Person set IsCheckedOut = True where Person_ID = " + std::to_string(Kit));
    // Comes last, because the rows above were written by SQL behind the lookup table's back.
    // Refreshed any earlier, it would lack members or hold the old status of Ina and Kit.
    ks::DM1()->RefreshMemberLookupTable();
  }
  void TearDown() override {
    FRecorder.reset();
    // Goes through the family table itself, so a dialog added to that table is unregistered
    // without a change here.
    for (const ks::TRecordDialogFamily& f : ks::RecordDialogFamily()) ks::TFormManager::UnregisterDialogClass(f.ClassName);
    BusinessTest::TearDown();
  }

  // The Show...Dialog of the family's row.
  bool ShowDialog(const std::string& aClassName, int aRecordID, int aPersonID) {
    // The manager must exist by now, since the pointer is used without a check. A name that
    // matches none of the five lines below is taken as the training dialog, so a misspelt name
    // opens that one. The result is the one the manager returns.
    ks::TFormManager& m = *ks::FormManager();
    if (aClassName == "TFormAwardDlg") return m.ShowAwardDialog(aRecordID, aPersonID);
    if (aClassName == "TFormContactDlg") return m.ShowContactDialog(aRecordID, aPersonID);
    if (aClassName == "TFormEventDlg") return m.ShowEventDialog(aRecordID, aPersonID);
    if (aClassName == "TFormDonationDlg") return m.ShowDonationDialog(aRecordID, aPersonID);
    if (aClassName == "TFormServiceDlg") return m.ShowServiceDialog(aRecordID, aPersonID);
    return m.ShowTrainingDialog(aRecordID, aPersonID);
  }
  // Shows the dialog with Script driving it (T: its class).
  template <class T>
  bool Show(int aRecordID, int aPersonID, std::function<void(T&, ks::THeadlessBackend&)> aScript) {
    // The script is registered before the dialog is opened, because it has to run while the modal
    // dialog is showing. It is copied into the lambda, so it does not depend on the caller's
    // object.
    ui().ExpectModal<T>([aScript](T& d, ks::THeadlessBackend& drv) { aScript(d, drv); });
    // The layout name of T leads to the family's row and from there to the class name, so the type
    // alone decides both which dialog opens and which one the script expects.
    return ShowDialog(ks::RecordDialogFamilyOf(T::kLayoutName.data()).ClassName, aRecordID, aPersonID);
  }

  // A row of each family table for the member, stamped by user 100; its ID.
  int32_t ExistingRow(const std::string& aClassName, int32_t aPerson) {
    const std::string p = std::to_string(aPerson);
    // Fills Created, Created_By, Modified and Modified_By in that order. Each insert below has to
    // name these four columns last, as the text is put at the end of its values.
    const std::string stamps = "'2026-10-01 09:30:00', 100, '2026-10-02 10:15:00', 100";
    // The rows are written by SQL, so no dialog code runs for them. The award also has
    // AdjustInventory False, and the stock of A100 stays at 10. A name that is not listed gets a
    // training row, as in ShowDialog.
    if (aClassName == "TFormAwardDlg")
      Exec("insert into Award (Person_ID, Item_Number, Award_Name, Award_Source, Club_Year, Date_Earned, "
           "Award_Received, AdjustInventory, Created, Created_By, Modified, Modified_By) values (" + p +
           ", 'A100', 'Award A', 'Other', '2026-2027', '2026-10-01', 'No', False, " + stamps + ")");
    else if (aClassName == "TFormContactDlg")
      Exec("insert into Contact (Person_ID, Contact_By_ID, Contact_Date, Contact_Type, Club_Year, Created, "
           "Created_By, Modified, Modified_By) values (" + p + ", " + std::to_string(Lee) +
           ", '2026-10-01', 'Phone', '2026-2027', " + stamps + ")");
    else if (aClassName == "TFormEventDlg")
      Exec("insert into Event (Person_ID, Event_Name, Event_Date, Club_Year, Created, Created_By, Modified, "
           "Modified_By) values (" + p + ", 'Family Night', '2026-10-01', '2026-2027', " + stamps + ")");
    else if (aClassName == "TFormDonationDlg")
      Exec("insert into Donation (Person_ID, Date_Received, Amount, Fund_ID, Fund, Club_Year, AutoCreated, Created, "
           "Created_By, Modified, Modified_By) values (" + p + ", '2026-10-01', 5, 1, 'General', '2026-2027', "
           "False, " + stamps + ")");
    else if (aClassName == "TFormServiceDlg")
      Exec("insert into Leader_Service (Person_ID, Club_Year, Club_Name, Leadership_Role, Yr_Count, Service_Pin, "
           "Created, Created_By, Modified, Modified_By) values (" + p + ", '2024-2025', 'T&T', 'Leader', 1, 1, " +
           stamps + ")");
    else
      Exec("insert into Leader_Training (Person_ID, Description, Required, Completed, Created, Created_By, "
           "Modified, Modified_By) values (" + p + ", 'Safety', 'No', 'No', " + stamps + ")");
    // The family's row supplies the key field and the table name, so one query serves all six
    // tables.
    const ks::TRecordDialogFamily& f = ks::RecordDialogFamilyOf(aClassName);
    const std::string table = f.RecordLogName;
    // Takes the highest key as that of the row just added, which holds as long as new keys are
    // larger than the old ones.
    return std::stoi(Value("select max(" + std::string(f.KeyField) + ") from " + table));
  }

  // A reference to the recorder's own log, so a test can empty it before the step it wants to
  // watch. It is valid only until TearDown drops the recorder.
  std::vector<std::string>& Refreshes() { return FRecorder->Log; }
  // Asks the database and not a dialog, so a stock change counts only once it has been stored.
  int Stock(const std::string& aItem) {
    return std::stoi(Value("select Qty_In_Stock from Inventory where Item_Number = '" + aItem + "'"));
  }

 private:
  std::unique_ptr<TWindowRecorder> FRecorder;
};

}  // namespace kstest::foundation
