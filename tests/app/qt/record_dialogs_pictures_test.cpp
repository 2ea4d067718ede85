// The six record dialogs shown for real (Qt, offscreen) over the sample
// data, with an award item "Award A" (and "Award B") and the event "Family
// Night" that offers them, on rows of the first active sample member:
//
// award-dialog.png: "Award for: <member>", the award "Award A" of source
// "Other", "No" received, the item number A100 underlined in blue, "False"
// beside "Qty Adjusted:", the plain inventory message, the two copy buttons.
// award-dialog-locked.png: the same for a checked-out member, the caption
// ending in "   [ Locked ]", "Locked" in the status bar, the save and copy
// buttons greyed.
// contact-dialog.png: a phone contact made by the first leader.
// event-dialog.png: an existing "Family Night" with both awards ticked under
// "Awards "checked" were earned ...", the received part greyed.
// event-dialog-new.png: a new event of "Family Night": A ticked, B not, the
// caption "Select awards earned by this member for this event:".
// donation-dialog.png: a "General" donation of $5.00, the member's name as
// read-only text, the award part greyed.
// donation-dialog-auto.png: an automatically created donation: "Total
// Amount*:", "Last Received*:" and the bold note about the check-in.
// service-dialog.png, training-dialog.png: a 2024-2025 service row and a
// "Safety" training row.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/foundation/dm0.h"
#include "app/foundation/session_state.h"
#include "app/members/award_dialog.h"
#include "app/members/contact_dialog.h"
#include "app/members/donation_dialog.h"
#include "app/members/event_dialog.h"
#include "app/members/service_dialog.h"
#include "app/members/training_dialog.h"
#include "engine/access/query.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class RecordDialogsQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  template <class T>
  void Picture(const std::string& aFile, int aRecordID, int aPersonID) {
    auto* d = MakeForm<T>(Application);
    d->SetupRecord(aRecordID, aPersonID);
    ASSERT_TRUE(d->RecordLoaded());
    d->Show();
    kstest::qtpictures::SaveWindowPng(*d, FDir.path(), aFile);
    delete d;
  }
  kstest::TempDir FDir;
};

TEST_F(RecordDialogsQtTest, PicturesOfTheSixDialogs) {
  SetIsPrimaryDatabase(true);
  SetCurrentClubYear("2026-2027");
  SetCurrentClubDate(EncodeDate(2026, 11, 11));
  Exec("insert into Inventory (Item_Number, Description, Is_Award, Qty_In_Stock, Status, Base_Club) values "
       "('A100', 'Award A', True, 10, 'Active', 'T&T')");
  Exec("insert into Inventory (Item_Number, Description, Is_Award, Qty_In_Stock, Status, Base_Club) values "
       "('B100', 'Award B', True, 10, 'Active', 'T&T')");
  Exec("delete from Gen_Event_Award where Event_Name = 'Family Night'");
  Exec("delete from Gen_Event where Event_Name = 'Family Night'");
  Exec("insert into Gen_Event (Event_Name) values ('Family Night')");
  Exec("insert into Gen_Event_Award (Event_Name, Award_Name, Item_Number, Sort_Order, Default_AsChecked) values "
       "('Family Night', 'Award A', 'A100', 1, True)");
  Exec("insert into Gen_Event_Award (Event_Name, Award_Name, Item_Number, Sort_Order, Default_AsChecked) values "
       "('Family Night', 'Award B', 'B100', 2, False)");
  const std::string person = Value("select min(Person_ID) from Person where Status = 'Active' and Member_Type = 'Clubber'");
  const std::string leader = Value("select min(Person_ID) from Person where Status = 'Active' and Member_Type = 'Leader'");
  const std::string locked = Value("select max(Person_ID) from Person where Status = 'Active' and Member_Type = 'Clubber'");
  Exec("update Person set IsCheckedOut = True where Person_ID = " + locked);
  const int p = std::stoi(person), l = std::stoi(leader), k = std::stoi(locked);
  const auto last = [this](const char* aKey, const char* aTable) {
    return std::stoi(Value(std::string("select max(") + aKey + ") from " + aTable));
  };
  for (const std::string& who : {person, locked})
    Exec("insert into Award (Person_ID, Item_Number, Award_Name, Award_Source, Club_Year, Date_Earned, Award_Received, "
         "AdjustInventory) values (" + who + ", 'A100', 'Award A', 'Other', '2026-2027', '2026-10-01', 'No', False)");
  const int award = last("Award_ID", "Award");
  Picture<TFormAwardDlg>("award-dialog-locked.png", award, k);
  Picture<TFormAwardDlg>("award-dialog.png", award - 1, p);
  Exec("insert into Contact (Person_ID, Contact_By_ID, Contact_Date, Contact_Type, Club_Year) values (" + person +
       ", " + leader + ", '2026-10-01', 'Phone', '2026-2027')");
  Picture<TFormContactDlg>("contact-dialog.png", last("Contact_ID", "Contact"), p);
  Exec("insert into Event (Person_ID, Event_Name, Event_Date, Club_Year) values (" + person +
       ", 'Family Night', '2026-10-01', '2026-2027')");
  const int event = last("Event_ID", "Event");
  for (const char* name : {"Award A", "Award B"})
    Exec("insert into Award (Person_ID, Event_ID, Award_Name, Award_Source, Club_Year) values (" + person + ", " +
         std::to_string(event) + ", '" + name + "', 'Event', '2026-2027')");
  Picture<TFormEventDlg>("event-dialog.png", event, p);
  {
    auto* d = MakeForm<TFormEventDlg>(Application);
    d->SetupRecord(0, p);
    d->tblEvent->FieldByName("Event_Name")->SetAsString("Family Night");
    d->cbEventName->UserSelect(d->cbEventName->Items.IndexOf("Family Night"));
    d->Show();
    kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "event-dialog-new.png");
    EXPECT_TRUE(d->lstAwards->Checked(0));
    d->tblEvent->Cancel();
    delete d;
  }
  Exec("insert into Donation (Person_ID, Date_Received, Amount, Fund_ID, Fund, Club_Year, AutoCreated) values (" +
       person + ", '2026-10-01', 5, 1, 'General', '2026-2027', False)");
  Picture<TFormDonationDlg>("donation-dialog.png", last("Donation_ID", "Donation"), p);
  Exec("insert into Donation (Person_ID, Date_Received, Amount, Fund_ID, Fund, Club_Year, AutoCreated) values (" +
       person + ", '2026-11-11', 12, 1, 'General', '2026-2027', True)");
  Picture<TFormDonationDlg>("donation-dialog-auto.png", last("Donation_ID", "Donation"), p);
  Exec("insert into Leader_Service (Person_ID, Club_Year, Club_Name, Leadership_Role, Yr_Count, Service_Pin) values (" +
       leader + ", '2024-2025', 'T&T', 'Leader', 1, 1)");
  Picture<TFormServiceDlg>("service-dialog.png", last("Leader_Service_ID", "Leader_Service"), l);
  Exec("insert into Leader_Training (Person_ID, Description, Required, Completed) values (" + leader +
       ", 'Safety', 'No', 'No')");
  Picture<TFormTrainingDlg>("training-dialog.png", last("Leader_Training_ID", "Leader_Training"), l);
}

}  // namespace
}  // namespace ks
