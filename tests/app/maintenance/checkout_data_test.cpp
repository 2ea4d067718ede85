// The check-out data of the wizard: the member selection of each choice,
// its count, and the release, lock and clearing of check-out keys.
#include "tests/app/maintenance/data_merge_fixture.h"

#include "app/foundation/database_transaction.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/ravir_query.h"
#include "engine/access/session.h"

namespace kstest::foundation {
namespace {

using namespace ks;

class CheckoutDataTest : public DataMergeTest {
 protected:
  void SetUp() override {
    DataMergeTest::SetUp();
    Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Club_Status, Logical_Order) values "
         "('2026-2027', 'O''Hare Kids', 'Active', 99)");
    Clubber(9201, "Lita", "Sparks", "Red", "");
    Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values "
         "(9201, '2026-2027', 'Trek', 'Leader-in-Training', 'None', False)");
    Clubber(9202, "Archie", "Sparks", "Red", "", "Archived");
    Clubber(9203, "Grady", "Sparks", "Green", "", "Graduated");
    Clubber(9204, "Bea", "Sparks", "Green", "Blue");
    Clubber(9205, "Otto", "Sparks", "Red", "Blue");
    Exec("update Person set IsCheckedOut = True, Checkout_Key = 77 where Person_ID = 9205");
    Clubber(9206, "Ohara", "O'Hare Kids", "None", "");
  }

  void Clubber(int32_t aID, const std::string& aFirst, const std::string& aClub, const std::string& aColor,
               const std::string& aTeam, const std::string& aStatus = "Active") {
    Exec("insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Filing_Name, Member_Type, Status, "
         "IsCheckedOut) values (" + std::to_string(aID) + ", 9001, '" + aFirst + "', 'Tester', 'Tester, " + aFirst +
         "', 'Clubber', '" + aStatus + "', False)");
    Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, Team_Name, IsPrimary) values (" +
         std::to_string(aID) + ", '2026-2027', " + QuotedSqlText(aClub) + ", 'Clubber', '" + aColor + "', '" + aTeam +
         "', True)");
  }

  // The test's own count: members not checked out with a primary role of
  // the year that meets Where (over Role R2 of the year, the same member).
  int Reference(const std::string& aWhere, bool aExcludeArchived) {
    return Count(
        "Person P where P.IsCheckedOut = False" +
        std::string(aExcludeArchived ? " and P.Status <> 'Archived' and P.Status <> 'Graduated'" : "") +
        " and P.Person_ID in (select Person_ID from Role where Club_Year = '2026-2027' and IsPrimary = True)"
        " and P.Person_ID in (select R2.Person_ID from Role R2 where R2.Club_Year = '2026-2027' and (" + aWhere +
        "))");
  }
  int Shown(Dlg& d) {
    const std::string caption = d.cxLabelMemberCount->Caption();
    const std::string prefix = "Members Selected: ";
    EXPECT_EQ(caption.rfind(prefix, 0), 0u) << caption;
    return std::stoi(caption.substr(prefix.size()));
  }
  void ChooseClubs(Dlg& d) {
    ui().Click(d.cxRadioButtonClubNames);
    d.cxPageControlStep3->SetActivePage(d.cxTabSheetClubs);
  }
};

const char* const kNotLitOfSparks =
    " and not R2.Person_ID in (select Person_ID from Role where Club_Year = '2026-2027' and Role_Name = "
    "'Leader-in-Training' and Club_Name = 'Sparks')";

TEST_F(CheckoutDataTest, EachChoiceSelectsTheMembersOfItsConditions) {
  struct Case {
    const char* name;
    std::vector<std::string> clubs, colors, teams;
    bool excludeArchived, excludeLIT;
    std::string where;
    std::vector<int> in, out;
  };
  const std::string sparks = "R2.IsPrimary = True and R2.Club_Name = 'Sparks'";
  const std::vector<Case> cases = {
      {"Sparks alone", {"Sparks"}, {}, {}, true, true, sparks + kNotLitOfSparks, {9204}, {9202, 9203, 9205}},
      {"Sparks, Red", {"Sparks"}, {"Red"}, {}, true, true, sparks + " and R2.Team_Color = 'Red'" + kNotLitOfSparks,
       {9201}, {9204}},
      {"Sparks, team Blue", {"Sparks"}, {}, {"Blue"}, true, true,
       sparks + " and R2.Team_Name = 'Blue'" + kNotLitOfSparks, {9204}, {9201}},
      {"all colours ticked", {"Sparks"}, {"(All Colors)"}, {"(All Teams)"}, true, true, sparks + kNotLitOfSparks,
       {9201, 9204}, {}},
      {"Trek with the LIT box clear", {"Trek"}, {}, {}, true, false,
       "(R2.IsPrimary = True and R2.Club_Name = 'Trek') or (R2.Role_Name = 'Leader-in-Training' and R2.Club_Name = "
       "'Trek')",
       {9201}, {}},
      {"Trek with the LIT box ticked", {"Trek"}, {}, {}, true, true,
       "R2.IsPrimary = True and R2.Club_Name = 'Trek' and not R2.Person_ID in (select Person_ID from Role where "
       "Club_Year = '2026-2027' and Role_Name = 'Leader-in-Training' and Club_Name = 'Trek')",
       {}, {9201}},
      {"Sparks and Trek, LIT box ticked", {"Sparks", "Trek"}, {}, {}, true, true,
       "R2.IsPrimary = True and R2.Club_Name in ('Sparks', 'Trek') and not R2.Person_ID in (select Person_ID from "
       "Role where Club_Year = '2026-2027' and Role_Name = 'Leader-in-Training' and Club_Name in ('Sparks', 'Trek'))",
       {9204}, {9201}},
      {"archived taken", {"Sparks"}, {}, {}, false, true, sparks + kNotLitOfSparks, {9202, 9203}, {9205}},
      {"a quote in the club", {"O'Hare Kids"}, {}, {}, true, true,
       "R2.IsPrimary = True and R2.Club_Name = 'O''Hare Kids'", {9206}, {}},
  };
  Dlg& d = Window();
  ChooseClubs(d);
  d.cxCheckComboBoxTeamNames->Items.Add("Blue");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < d.cxCheckListBoxClubNames->Items.Count(); ++i) {
      const std::string club = d.cxCheckListBoxClubNames->Items[i];
      bool ticked = false;
      for (const std::string& t : c.clubs) ticked = ticked || t == club;
      ui().Check(d.cxCheckListBoxClubNames, club, ticked);
    }
    ui().Check(d.cxCheckComboBoxTeamColors, c.colors);
    ui().Check(d.cxCheckComboBoxTeamNames, c.teams);
    ui().Check(d.cxCheckBoxExcludeArchived, c.excludeArchived);
    ui().Check(d.cxCheckBoxExcludeLIT, c.excludeLIT);
    const std::string sql = d.BuildMemberSelectionSql();
    d.CountSelectedMembers(sql);
    const int expected = Reference(c.where, c.excludeArchived);
    EXPECT_GT(expected, 0);
    EXPECT_EQ(Shown(d), expected);
    EXPECT_EQ(d.FNumberOfMembersSelected, expected);
    std::set<int> selected;
    for (d.qrySelection->First(); !d.qrySelection->Eof(); d.qrySelection->Next())
      selected.insert(d.qrySelection->Fields().Fields(0)->AsInteger());
    for (int id : c.in) EXPECT_TRUE(selected.count(id)) << id;
    for (int id : c.out) EXPECT_FALSE(selected.count(id)) << id;
    // Only parameters carry the values.
    for (const std::string& value : {std::string("Sparks"), std::string("O''Hare"), std::string("O'Hare"),
                                     std::string("Archived"), std::string("Blue"), std::string("Red")})
      EXPECT_EQ(sql.find(value), std::string::npos) << value;
  }
}

TEST_F(CheckoutDataTest, ASavedGroupIsRebuiltFromItsListsAndAnUnreadableOneCountsNothing) {
  const std::string saved =
      "select P.Person_ID from Person P, Role R where P.Person_ID = R.Person_ID and R.Club_Year = :vClub_Year and "
      "R.IsPrimary = True and P.IsCheckedOut = False and P.Status <> 'Archived' and P.Status <> 'Graduated' and "
      "P.Person_ID in (select R2.Person_ID from Role R2 where R2.Club_Year = :vClub_Year and ((R2.IsPrimary = True "
      "and R2.Club_Name in ('Sparks', 'T&T')) or (R2.Role_Name = 'Leader-in-Training' and R2.Club_Name in "
      "('Sparks', 'T&T'))))";
  // Choosing Check-Out unticks every group: the group is ticked after it.
  Dlg& d = Window();
  Exec("insert into Club_Checkout (SecondaryDb_Name, Club_Names, Team_Colors, Team_Names, IsSelected, IsCheckedOut, "
       "ExcludeArchived, ExcludeClubberLIT, SQL_Statement) values ('Sparks, T&T', '''Sparks'', ''T&T''', '', null, "
       "True, False, True, null, " + QuotedSqlText(saved) + ")");
  // Joined Sparks after the group was saved.
  Clubber(9207, "Newt", "Sparks", "Red", "");
  ASSERT_TRUE(d.cxRadioButtonExistingGroups->Checked());
  d.CountSelectedMembers("");
  TRavirQuery reference(saved);
  reference.Str("vClub_Year", "2026-2027");
  int expected = 0;
  bool newcomer = false;
  for (ksdb::TKSDBQuery& q = reference.Open(); !q.Eof(); q.Next()) {
    ++expected;
    newcomer = newcomer || q.Fields().Fields(0)->AsInteger() == 9207;
  }
  EXPECT_TRUE(newcomer);
  EXPECT_EQ(Shown(d), expected);
  EXPECT_EQ(d.cxLabelMessage->Caption(), "");
  EXPECT_EQ(d.FClubNames, "");

  Exec("update Club_Checkout set Club_Names = '''Sparks'");
  d.CountSelectedMembers("");
  EXPECT_EQ(Shown(d), 0);
  EXPECT_EQ(d.cxLabelMessage->Caption(), "The saved selection of this group cannot be read.");
  EXPECT_EQ(ErrorLogDescriptions().back(), "FormDataMergeDlg.BuildMemberSelectionSql: Sparks, T&T");
}

TEST_F(CheckoutDataTest, TheCountShowsItsChoicesCountOrWhyThereIsNone) {
  Dlg& d = Window();
  ChooseClubs(d);
  d.CountSelectedMembers();
  EXPECT_EQ(d.cxLabelMemberCount->Caption(), "Members Selected: 0");
  ui().Check(d.cxCheckListBoxClubNames, "Sparks", true);
  d.CountSelectedMembers();
  EXPECT_GT(Shown(d), 0);
  EXPECT_EQ(d.cxLabelMessage->Caption(), "");
  ui().Check(d.cxCheckComboBoxTeamColors, {"Aqua"});
  d.CountSelectedMembers();
  EXPECT_EQ(Shown(d), 0);
  EXPECT_EQ(d.cxLabelMessage->Caption(),
            "There are no members (available for check-out) that meet the current selection criteria.");

  Exec("update Household_Checkout set Hh_Count = 4, IsSelected = True where Letter = 'B'");
  Exec("update Household_Checkout set Hh_Count = 7, IsSelected = True where Letter = 'S'");
  Exec("update Household_Checkout set Hh_Count = 50 where Letter = 'T'");
  ui().Click(d.cxRadioButtonHouseholdNames);
  d.CountSelectedMembers();
  EXPECT_EQ(d.cxLabelMemberCount->Caption(), "Households Selected: 11");
  EXPECT_EQ(d.FNumberOfHouseholdsSelected, 11);
}

TEST_F(CheckoutDataTest, StoredListsReadBackAndTheBrokenOnesAreRefused) {
  std::vector<std::string> names;
  EXPECT_TRUE(ParseStoredNameList(StoredNameList({"Sparks", "O'Hare Kids", "T&T"}), names));
  EXPECT_EQ(names, (std::vector<std::string>{"Sparks", "O'Hare Kids", "T&T"}));
  EXPECT_TRUE(ParseStoredNameList("", names));
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(ParseStoredNameList("'a','b'", names));
  EXPECT_EQ(names.size(), 2u);
  for (const char* broken : {"'Sparks", "Sparks", "'a' 'b'", "'a',", "'a'; drop table Person"}) {
    SCOPED_TRACE(broken);
    EXPECT_FALSE(ParseStoredNameList(broken, names));
  }
}

class ReleaseTest : public CheckoutDataTest {
 protected:
  void SetUp() override {
    CheckoutDataTest::SetUp();
    Exec("update Person set IsCheckedOut = True, Checkout_Key = 41, LockChanged = True where Person_ID in (9201, 9204)");
    Exec("insert into Club_Checkout (SecondaryDb_Name, Club_Names, IsSelected, IsCheckedOut, Checkout_Key, "
         "Member_Count, Checked_Out) values ('Sparks', '''Sparks''', True, True, 41, 2, Current_Timestamp)");
    Exec("insert into Club_Checkout (SecondaryDb_Name, Club_Names, IsSelected, IsCheckedOut, Checkout_Key, "
         "Member_Count, Checked_Out) values ('Trek', '''Trek''', False, True, 77, 1, Current_Timestamp)");
    Exec("update Household_Checkout set Checkout_Key = 41, IsSelected = True, Checked_Out = Current_Timestamp "
         "where Letter in ('B', 'S')");
    Exec("update Household_Checkout set Checkout_Key = 77 where Letter = 'T'");
  }
};

TEST_F(ReleaseTest, TheReleaseFreesTheKeysMembersAndGroupsOnly) {
  Dlg& d = Window();
  ChooseClubs(d);
  ui().Check(d.cxCheckListBoxClubNames, "Sparks", true);
  d.ReleaseCheckoutKey(41);
  EXPECT_EQ(Count("Person where Checkout_Key = 41"), 0);
  EXPECT_EQ(Rows("select IsCheckedOut, Checkout_Key, LockChanged from Person where Person_ID in (9201, 9204)"),
            "False,,False|False,,False");
  EXPECT_EQ(Rows("select IsSelected, IsCheckedOut, Checkout_Key, Member_Count, Checked_Out from Club_Checkout "
                 "where SecondaryDb_Name = 'Sparks'"),
            "False,False,0,,");
  EXPECT_EQ(Count("Household_Checkout where Checkout_Key = null and Checked_Out = null and IsSelected = False and "
                  "Letter in ('B', 'S')"),
            2);
  EXPECT_EQ(Rows("select Checkout_Key from Person where Person_ID = 9205"), "77");
  EXPECT_EQ(Rows("select Checkout_Key, Member_Count from Club_Checkout where SecondaryDb_Name = 'Trek'"), "77,1");
  EXPECT_EQ(Rows("select Checkout_Key from Household_Checkout where Letter = 'T'"), "77");
  EXPECT_GT(d.cxCheckListBoxClubNames->Items.Count(), 0);
  for (int i = 0; i < d.cxCheckListBoxClubNames->Items.Count(); ++i) EXPECT_FALSE(d.cxCheckListBoxClubNames->Checked(i));
}

TEST_F(ReleaseTest, AGroupRowLockedElsewhereChangesNothing) {
  Dlg& d = Window();
  TOtherCopy other(DataFolder(), "Club_Checkout");
  ASSERT_TRUE(other.Table.Locate("SecondaryDb_Name", Variant(std::string("Sparks")), {}));
  other.Table.Edit();
  EXPECT_ANY_THROW(d.ReleaseCheckoutKey(41));
  other.Table.Cancel();
  EXPECT_EQ(Count("Person where Checkout_Key = 41 and IsCheckedOut = True"), 2);
  EXPECT_EQ(Rows("select Checkout_Key from Club_Checkout where SecondaryDb_Name = 'Sparks'"), "41");
  EXPECT_EQ(ErrorLogDescriptions().back().rfind("FormDataMergeDlg.ReleaseCheckoutKey: ", 0), 0u);
}

TEST_F(ReleaseTest, TheLockAndTheClearingLeaveTheCopyWithoutAnEditableMemberOrAKey) {
  // As the preparation of a copy leaves it: only the key's members out.
  Exec("update Person set IsCheckedOut = False, Checkout_Key = null where Checkout_Key = 77");
  const std::string copy = Dir().File("usb1/Keystead/Data");
  std::filesystem::create_directories(copy);
  Dm0().KSDBDatabase1->CloseDataSets();
  CopyDataFolder(DataFolder(), copy);
  Dlg& d = Window();
  d.dbImport->SetDirectory(copy);
  d.dbImport->Open();
  d.FCheckoutKey = 41;
  d.LockSecondaryCopy();
  d.ClearSecondaryGroupKeys();
  const auto inCopy = [&](const std::string& aSql) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("Import");
    q.SetSQL("select count(*) from " + aSql);
    q.Open();
    return q.Fields().Fields(0)->AsInteger();
  };
  // The lock rule of a Secondary: a member is editable only while checked out.
  EXPECT_EQ(inCopy("Person where IsCheckedOut = True"), 0);
  EXPECT_EQ(inCopy("Person where Checkout_Key = 41"), 2);
  EXPECT_EQ(inCopy("Person where Checkout_Key = 41 and IsCheckedOut = True"), 0);
  EXPECT_EQ(inCopy("Club_Checkout where Checkout_Key <> null or IsSelected = True or Checked_Out <> null"), 0);
  EXPECT_EQ(inCopy("Household_Checkout where Checkout_Key <> null or IsSelected = True or Checked_Out <> null"), 0);
  EXPECT_EQ(Count("Person where Checkout_Key = 41 and IsCheckedOut = True"), 2);  // the Primary is not touched
  d.dbImport->Close();
}

}  // namespace
}  // namespace kstest::foundation
