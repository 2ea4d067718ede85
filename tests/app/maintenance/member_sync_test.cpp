// The check-in's member step over a real check-out: new members with their
// households and phones, existing members with their rows, households and
// phones, newer wins and the time windows, the lock rule, and a member
// that fails.
#include <algorithm>

#include "tests/app/maintenance/checkin_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

class MemberSyncTest : public CheckinTest {
 protected:
  std::vector<std::string> Log() { return Lines(Checkin().LogLines()); }
  bool Logged(const std::string& aLine) { return Has(Log(), aLine); }
  // The copy's row and the Primary's of the same select.
  void ExpectSameRows(const std::string& aSql) { EXPECT_EQ(Rows(aSql), CopyRows(aSql)) << aSql; }
  static Variant At(TDateTime aDay, int aHour) { return Variant::FromDateTime(aDay + EncodeTime(aHour, 0, 0, 0)); }
};

TEST_F(MemberSyncTest, AFullCheckInBringsTheCopysWorkWithItsStamps) {
  CheckOut();
  // A member added in the Primary meanwhile takes the next ID there.
  const int32_t primaryOwn = AddRow("Person", {{"First_Name", Variant("Pat")}, {"Last_Name", Variant("Own")},
                                               {"Member_Type", Variant("Clubber")}, {"Household_ID", Variant(9002)}});
  int32_t newHousehold = 0, ann = 0, bea = 0, cal = 0;
  const TDateTime wednesday = Day(2026, 12, 16);
  InCopy([&] {
    EditRow("Person", "Person_ID", Variant(Sam), {{"First_Name", Variant("Samuel")}});
    AddRow("Person_Session", {{"Person_ID", Variant(Sam)}, {"Session_ID", Variant(1)},
                              {"Club_Year", Variant("2026-2027")}, {"Session_Date", Variant::FromDateTime(wednesday)},
                              {"Club_Name", Variant("Sparks")}, {"Person_Status", Variant("Clubber")},
                              {"Attend", Variant(1)}});
    AddRow("Book", {{"Person_ID", Variant(Sam)}, {"Book_ID", Variant(4711)}, {"Book_Name", Variant("Sparky Book")},
                    {"Person_Status", Variant("Clubber")}, {"IsPrimary", Variant(false)}});
    EditRow("Communication", "Household_ID;Display_As", VarArrayOf({9001, "217-555-0101"}),
            {{"Display_As", Variant("217-555-0199")}});
    newHousehold = NewHousehold("Newman", "5 Elm Court", "60197", "Millbrook");
    ann = NewMember("Ann", "Newman", newHousehold);
    AddRow("Communication", {{"Household_ID", Variant(newHousehold)}, {"Person_ID", Variant(ann)},
                             {"Type", Variant("Cell")}, {"Display_As", Variant("217-555-0150")},
                             {"Contact_Person", Variant("Ann")}});
    bea = NewMember("Bea", "Newman", newHousehold);
    const int32_t atBakewells = NewHousehold("Bakewell", "  40 Quarry Lane ", "60198", "Millbrook");
    cal = NewMember("Cal", "Bakewell", atBakewells);
    // Ann's rows of each related table.
    AddRow("Donation", {{"Person_ID", Variant(ann)}, {"Amount", Variant(Currency::FromInt(5))}});
    AddRow("Book", {{"Person_ID", Variant(ann)}, {"Book_ID", Variant(4711)}, {"Book_Name", Variant("Sparky Book")},
                    {"Person_Status", Variant("Clubber")}});
    AddRow("Section", {{"Person_ID", Variant(ann)}, {"Book_ID", Variant(4711)}, {"Section_ID", Variant(1)}});
    AddRow("Contact", {{"Person_ID", Variant(ann)}});
    AddRow("Event", {{"Person_ID", Variant(ann)}, {"Event_Name", Variant("Grand Prix")}});
    AddRow("Award", {{"Person_ID", Variant(ann)}, {"Award_Name", Variant("Ribbon")}});
    AddRow("Leader_Service", {{"Person_ID", Variant(ann)}});
    AddRow("Leader_Training", {{"Person_ID", Variant(ann)}});
    AddRow("Person_Session", {{"Person_ID", Variant(ann)}, {"Session_ID", Variant(1)},
                              {"Session_Date", Variant::FromDateTime(wednesday)}, {"Person_Status", Variant("Clubber")}});
    AddRow("Photo", {{"Person_ID", Variant(ann)}, {"Description", Variant("First day")}});
    AddRow("Visitor", {{"Person_ID", Variant(ann)}});
  });
  TCheckinDlg& d = StartCheckin();
  EXPECT_EQ(Count("Household where Filing_Name = 'Newman'"), 0);
  RunCheckin(d);

  // Each change of the copy, with the copy's stamps.
  ExpectSameRows("select First_Name, Modified, Modified_By from Person where Person_ID = 9101");
  ExpectSameRows("select Attend, Modified from Person_Session where Person_ID = 9101");
  ExpectSameRows("select Book_ID, Book_Name, Created, Modified from Book where Person_ID = 9101");
  EXPECT_EQ(Rows("select Display_As from Communication where Household_ID = 9001"), "217-555-0199");

  // New members under new IDs, each once, with their rows.
  const int32_t annNow = d.GetNewPersonID(ann), beaNow = d.GetNewPersonID(bea), calNow = d.GetNewPersonID(cal);
  EXPECT_GT(annNow, primaryOwn);
  EXPECT_NE(annNow, ann);
  EXPECT_EQ(Value("select First_Name from Person where Person_ID = " + std::to_string(primaryOwn)), "Pat");
  for (const auto& [id, name] : {std::pair{annNow, "Ann"}, std::pair{beaNow, "Bea"}, std::pair{calNow, "Cal"}})
    EXPECT_EQ(Value("select First_Name from Person where Person_ID = " + std::to_string(id)), name);
  EXPECT_EQ(Count("Person where Last_Name in ('Newman', 'Bakewell')"), 3);
  for (const std::string& table : CheckinRelatedTables()) {
    if (table == "Role") continue;
    EXPECT_EQ(Count(table + " where Person_ID = " + std::to_string(annNow)), 1) << table;
  }
  EXPECT_EQ(Count("Role where Person_ID = " + std::to_string(annNow) + " and Club_Name = 'Sparks'"), 1);
  EXPECT_EQ(d.GetNewDonationID(std::stoi(CopyValue("select Donation_ID from Donation where Person_ID = " +
                                                   std::to_string(ann)))),
            std::stoi(Value("select Donation_ID from Donation where Person_ID = " + std::to_string(annNow))));

  // The new household once, one map entry; Ann's phone with her new ID.
  EXPECT_EQ(Count("Household where Filing_Name = 'Newman'"), 1);
  const std::string newman = Value("select Household_ID from Household where Filing_Name = 'Newman'");
  EXPECT_EQ(d.GetNewHouseholdID(newHousehold), std::stoi(newman));
  EXPECT_EQ(d.FIdMaps.Count(TCheckinIdMap::Household), 1);
  EXPECT_EQ(Rows("select Household_ID from Person where Person_ID in (" + std::to_string(annNow) + ", " +
                 std::to_string(beaNow) + ")"),
            newman + "|" + newman);
  EXPECT_EQ(Rows("select Person_ID, Type from Communication where Household_ID = " + newman),
            std::to_string(annNow) + ",Cell");
  EXPECT_TRUE(Logged("     * Cell: 217-555-0150 was added to the Primary DB"));

  // Cal at the Bakewells' address: their blank City filled, logged as filled
  // and as a difference.
  EXPECT_EQ(Value("select Household_ID from Person where Person_ID = " + std::to_string(calNow)), "9002");
  EXPECT_EQ(Value("select City from Household where Household_ID = 9002"), "Millbrook");
  EXPECT_TRUE(Logged("     [City] in Primary was blank but has been updated to: "));
  EXPECT_TRUE(Logged("     [\"Millbrook\""));
  EXPECT_TRUE(Logged("     [City] in Primary   = \"Millbrook\""));
  EXPECT_TRUE(Logged("     [City] in Secondary = \"Millbrook\""));
  EXPECT_TRUE(Logged("!!! Household data did not match. You need to reconcile the differences !!!"));
  EXPECT_EQ(d.LabelAfterRun, "Check-in procedure completed. Review the log and reconcile differences in Household data.");

  // Released: the group and its members in the Primary, the copy locked.
  EXPECT_EQ(Count("Person where Checkout_Key = " + std::to_string(CheckoutKey())), 0);
  EXPECT_EQ(Count("Person where IsCheckedOut = True"), 0);
  EXPECT_EQ(CopyValue("select count(*) from Person where IsCheckedOut = True"), "0");
  EXPECT_EQ(CopyValue("select count(*) from Club_Checkout where Checkout_Key > 0"), "0");
  EXPECT_FALSE(Value("select Last_Checkin from Administration").empty());
  EXPECT_TRUE(Logged("5 members have been synchronized. Elapsed time in seconds: 0 (avg 0.00 seconds/member)"))
      << d.cxMemo1->Text();
}

TEST_F(MemberSyncTest, NewerWinsAndTheTimeWindowsDecideWhatIsCopied) {
  CheckOut();
  int32_t ann = 0;
  InCopy([&] {
    ann = NewMember("Ann", "Newman", 9001);
  });
  // Rows the copy holds as the cases need their stamps.
  ExecCopy("update Person set Preferred_Name = 'Sammy', Modified = '2026-12-01 09:00:00' where Person_ID = 9101");
  for (const auto& [date, hour] : {std::pair{"2026-12-09", "08"}, std::pair{"2026-12-16", "18"}}) {
    const std::string row = std::string("(9102, 1, '2026-2027', '") + date + "', 'Leader', 1, '2026-12-17 " +
                            hour + ":00:00')";
    ExecCopy("insert into Person_Session (Person_ID, Session_ID, Club_Year, Session_Date, Person_Status, Attend, "
             "Modified) values " + row);
    Exec("insert into Person_Session (Person_ID, Session_ID, Club_Year, Session_Date, Person_Status, Attend, "
         "Modified) values (9102, 1, '2026-2027', '" + std::string(date) + "', 'Leader', 0, "
         "'2026-12-17 12:00:00')");
  }
  for (const char* row : {"'Before', '2026-12-17 16:00:00'", "'After', '2026-12-17 17:30:00'"})
    ExecCopy("insert into Event (Person_ID, Event_Name, Modified) values (" + std::to_string(ann) + ", " + row + ")");
  TCheckinDlg& d = StartCheckin();
  ui().Check(d.cxCheckBoxShowDetails, true);
  RunCheckin(d);

  struct Case {
    const char* Name;
    std::string Sql, Expected;
  };
  const Case cases[] = {
      {"a Person row of equal Modified and other values stays",
       "select Preferred_Name from Person where Person_ID = 9101", "Sam"},
      {"a session row of 8:00 on the check-out day is looked at but older",
       "select Attend from Person_Session where Person_ID = 9102 and Session_Date = '2026-12-09'", "0"},
      {"a session row of 18:00 replaces the Primary's",
       "select Attend from Person_Session where Person_ID = 9102 and Session_Date = '2026-12-16'", "1"},
      {"a new member's row of before the check-out is not copied",
       "select count(*) from Event where Event_Name = 'Before'", "0"},
      {"a new member's row of after the check-out is copied",
       "select count(*) from Event where Event_Name = 'After'", "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Value(c.Sql), c.Expected) << c.Name;
  EXPECT_TRUE(Logged("     Session " + DateToStr(Day(2026, 12, 16)) + " Attend changed from \"0\" to \"1\""))
      << d.cxMemo1->Text();
  for (const std::string& line : Log()) {
    EXPECT_EQ(line.find("Modified changed from"), std::string::npos) << line;
    EXPECT_EQ(line.find("Modified_By changed from"), std::string::npos) << line;
  }
}

struct LockCase {
  const char* Name;
  const char* PrimaryChange;
  const char* Line;
};

class MemberLockTest : public MemberSyncTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(MemberLockTest, AMemberThePrimaryNoLongerHoldsOutKeepsThePrimarysValues) {
  InCopy([&] { EditRow("Person", "Person_ID", Variant(Sam), {{"Preferred_Name", Variant("Sammy")}}); });
  Exec(GetParam().PrimaryChange);
  TCheckinDlg& d = StartCheckin();
  RunCheckin(d);
  const std::vector<std::string> log = Log();
  const auto at = std::find(log.begin(), log.end(), " - Tester, Sam");
  ASSERT_NE(at, log.end());
  ASSERT_NE(at + 1, log.end());
  EXPECT_EQ(*(at + 1), GetParam().Line);
  EXPECT_EQ(Value("select Preferred_Name from Person where Person_ID = 9101"), "Sam");
  EXPECT_EQ(d.GetNewPersonID(Sam), -1);
  EXPECT_EQ(d.GetNewPersonID(Lee), Lee);
}

INSTANTIATE_TEST_SUITE_P(
    Locks, MemberLockTest,
    ::testing::Values(
        LockCase{"Unlocked", "update Person set LockChanged = True, IsCheckedOut = False where Person_ID = 9101",
                 "!!! This member record was unlocked while it was checked out, therefore it will not be updated. !!!"},
        LockCase{"OtherKey", "update Person set Checkout_Key = 999 where Person_ID = 9101",
                 "!!! This member record is not checked out to this Secondary database, therefore it will not be "
                 "updated. !!!"}),
    [](const ::testing::TestParamInfo<LockCase>& i) { return std::string(i.param.Name); });

TEST_F(MemberSyncTest, AMemberMovedToAHouseholdOfTheCopyGetsAPrimaryHouseholdOfHisOwn) {
  CheckOut();
  // The Primary's next household has the number the copy's new one gets.
  const int32_t unrelated = AddRow("Household", {{"Filing_Name", Variant("Unrelated")}, {"Status", Variant("Active")}});
  int32_t moved = 0;
  InCopy([&] {
    moved = NewHousehold("Moved", "9 Willow Way", "60197");
    EditRow("Person", "Person_ID", Variant(Sam), {{"Household_ID", Variant(moved)}});
  });
  ASSERT_EQ(moved, unrelated);
  const std::string before = Rows("select * from Household where Household_ID = " + std::to_string(unrelated));
  TCheckinDlg& d = StartCheckin();
  RunCheckin(d);
  const std::string now = Value("select Household_ID from Person where Person_ID = 9101");
  EXPECT_NE(now, std::to_string(unrelated));
  EXPECT_EQ(Value("select Filing_Name from Household where Household_ID = " + now), "Moved");
  EXPECT_EQ(Rows("select * from Household where Household_ID = " + std::to_string(unrelated)), before);
  EXPECT_EQ(d.GetNewHouseholdID(moved), std::stoi(now));
}

TEST_F(MemberSyncTest, ANewMembersHouseholdGoneFromThePrimaryOrTheCopyIsMadeAgain) {
  CheckOut();
  int32_t lost = 0;
  InCopy([&] {
    NewMember("Zora", "Bakewell", 9002);
    lost = NewHousehold("Lost", "", "");
    NewMember("Quin", "Lost", lost);
    Exec("delete from Household where Household_ID = " + std::to_string(lost));
  });
  // The Bakewells' household was deleted in the Primary while the copy was
  // out.
  Exec("delete from Household where Household_ID = 9002");
  TCheckinDlg& d = StartCheckin();
  const std::string missing =
      "Error in SetHousehold procedure, no record found in the Import Data for Household_ID: " + std::to_string(lost);
  ui().Expect(Box::Error(missing));
  RunCheckin(d);
  // The window closed after the run, and its maps with it.
  const std::string annHousehold = Value("select Household_ID from Person where First_Name = 'Zora'");
  EXPECT_EQ(Value("select Filing_Name from Household where Household_ID = " + annHousehold), "Bakewell");
  EXPECT_NE(annHousehold, "9002");
  EXPECT_TRUE(d.FCloseAfterRun);
  const std::string bobHousehold = Value("select Household_ID from Person where First_Name = 'Quin'");
  EXPECT_EQ(Rows("select Filing_Name, Mailing_Name, Status from Household where Household_ID = " + bobHousehold),
            "Lost Family,Lost Family,Active");
  EXPECT_TRUE(Logged(missing));
  EXPECT_TRUE(Logged("     * A new Household was created in the Primary DB (Household_ID: " + bobHousehold + ")"));
}

TEST_F(MemberSyncTest, APhoneOfAMemberHandledLaterCarriesHisNewID) {
  CheckOut();
  AddRow("Person", {{"First_Name", Variant("Pat")}, {"Last_Name", Variant("Own")}, {"Member_Type", Variant("Clubber")}});
  int32_t zed = 0;
  InCopy([&] {
    // Zed files after the Testers: the phone of the Testers' household is
    // copied before Zed has his new ID.
    zed = NewMember("Zed", "Zimmer", 9001);
    AddRow("Communication", {{"Household_ID", Variant(9001)}, {"Person_ID", Variant(zed)}, {"Type", Variant("Cell")},
                             {"Display_As", Variant("217-555-0177")}});
  });
  TCheckinDlg& d = StartCheckin();
  RunCheckin(d);
  const int32_t zedNow = d.GetNewPersonID(zed);
  ASSERT_GT(zedNow, 0);
  EXPECT_NE(zedNow, zed);
  EXPECT_EQ(Value("select Person_ID from Communication where Display_As = '217-555-0177'"), std::to_string(zedNow));
}

TEST_F(MemberSyncTest, AMemberHeldByAnotherCopyIsRolledBackAndTheNextMerged) {
  int32_t zoe = 0;
  InCopy([&] {
    EditRow("Person", "Person_ID", Variant(Sam), {{"Preferred_Name", Variant("Sammy")}});
    AddRow("Event", {{"Person_ID", Variant(Sam)}, {"Event_Name", Variant("Camp")}});
    zoe = NewMember("Zoe", "Tester", 9001);
  });
  TCheckinDlg& d = StartCheckin();
  // Once Lee is merged another copy of the program starts editing Sam; it
  // is done once Sam has been handled.
  std::unique_ptr<TOtherCopy> other;
  bool held = false;
  d.OnStep = [&](const std::string& aStep) {
    if (aStep != "SyncCheckedOutMembers") return;
    ui().AtNextPump([&] {
      other = std::make_unique<TOtherCopy>(DataFolder(), "Person");
      ASSERT_TRUE(other->Table.Locate("Person_ID", Variant(Sam), {}));
      other->Table.Edit();
      ui().AtNextPump([&] {
        held = other->Table.State() == dsEdit;
        other->Table.Cancel();
      });
    });
  };
  ui().Expect(Box::Error("KSDB Engine Error # 10258 Cannot lock record in the table 'Person'"));
  RunCheckin(d);
  EXPECT_TRUE(held);
  other.reset();
  EXPECT_EQ(Value("select Preferred_Name from Person where Person_ID = 9101"), "Sam");
  EXPECT_EQ(Count("Event where Person_ID = 9101 and Event_Name = 'Camp'"), 0);
  EXPECT_EQ(d.GetNewPersonID(Sam), -1);
  EXPECT_EQ(Count("Person where First_Name = 'Zoe'"), 1);
  EXPECT_GT(d.GetNewPersonID(zoe), 0);
  const std::vector<std::string> log = Log();
  const auto at = std::find(log.begin(), log.end(), " - Tester, Sam");
  ASSERT_NE(at, log.end());
  ASSERT_NE(at + 1, log.end());
  EXPECT_EQ((at + 1)->rfind("... ", 0), 0u) << *(at + 1);
}

}  // namespace
}  // namespace kstest::foundation
