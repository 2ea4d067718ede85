// Step 3 of the wizard: its texts and choices, the clubs page with its
// "(All ...)" items and the proposed name, the ticking of saved groups and
// letters with their counts, the lock icon, and the grids' context menu
// with the reset and the deletion of a group.
#include "app/foundation/shared_routines_lists.h"
#include "platform/grid/griddriver.h"
#include "tests/app/maintenance/data_merge_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

class CheckoutGroupsTest : public DataMergeTest {
 protected:
  void SetUp() override {
    DataMergeTest::SetUp();
    for (const char* row : {"9101, 9001, 'Ann', 'Tester', 'Tester, Ann', 'Clubber', 'Active', False",
                            "9102, 9001, 'Bob', 'Tester', 'Tester, Bob', 'Clubber', 'Active', True"}) {
      Exec(std::string("insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Filing_Name, Member_Type, "
                       "Status, IsCheckedOut) values (") + row + ")");
    }
    Exec("update Person set Checkout_Key = 41 where Person_ID = 9102");
    for (const char* id : {"9101", "9102"}) {
      Exec(std::string("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values (") +
           id + ", '2026-2027', 'Sparks', 'Clubber', 'Red', True)");
    }
    for (const char* row : {"'Sparks', '''Sparks''', '', '', False, False, 0, 1, True, True",
                            "'Out group', '''Sparks''', '', '', False, True, 41, 1, True, True"}) {
      Exec(std::string("insert into Club_Checkout (SecondaryDb_Name, Club_Names, Team_Colors, Team_Names, IsSelected, "
                       "IsCheckedOut, Checkout_Key, Member_Count, ExcludeArchived, ExcludeClubberLIT) values (") +
           row + ")");
    }
    Exec("update Household_Checkout set Checkout_Key = 41 where Letter = 'T'");
  }
  Dlg& CheckOutClubs() {
    Dlg& d = Window();
    ui().Click(d.cxRadioButtonCheckOut);
    ui().Click(d.cxRadioButtonClubNames);
    return d;
  }
  // The grid row whose field aField shows aValue.
  static int GridRow(TGridView* aView, const std::string& aField, const std::string& aValue) {
    TGridColumn* c = aView->ColumnByFieldName(aField);
    for (int r = 0; c != nullptr && r < aView->RowCount(); ++r) {
      if (aView->Row(r).kind == TGridRow::Data && aView->DataController().Value(aView->Row(r).record, c).AsString() == aValue)
        return r;
    }
    return -1;
  }
  static int Row(ksdb::TKSDBTable* aTable, const std::string& aField, const std::string& aValue) {
    if (!aTable->Active()) aTable->Open();
    aTable->First();
    for (int i = 0; !aTable->Eof(); aTable->Next(), ++i) {
      if (aTable->FieldByName(aField)->AsString() == aValue) return i;
    }
    return -1;
  }
};

TEST_F(CheckoutGroupsTest, TheStep3TextsFollowTheModeAndTheBasis) {
  struct Case {
    bool checkIn;
    const char* basis;
    const char* caption;
    bool clubsEnabled, groupsEnabled, householdsEnabled;
    const char* chosen;  // "" when the choice is left alone
  };
  const std::vector<Case> cases = {
      {true, "Club Names", "Step 3. The selected Secondary Db will be checked in:", false, true, false, "groups"},
      {true, "Household Names", "Step 3. The selected groups will be checked in:", false, true, true, "households"},
      {true, "", "Step 3. Select records based on: ", true, true, true, ""},
      {false, "Club Names", "Step 3. Select club(s) to be checked out:", true, true, false, ""},
      {false, "Household Names", "Step 3. Select households to be checked out:", false, false, true, "households"},
      {false, "", "Step 3. Select records based on: ", true, true, true, ""},
  };
  Dlg& d = Window();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.checkIn ? "check-in " : "check-out ") + c.basis);
    d.FSuppressEvents = true;
    (c.checkIn ? d.cxRadioButtonCheckIn : d.cxRadioButtonCheckOut)->SetChecked(true);
    d.FSuppressEvents = false;
    d.FCheckoutBasis = c.basis;
    d.ShowStep3Texts();
    EXPECT_EQ(d.cxLabelStep3->Caption(), c.caption);
    EXPECT_EQ(d.cxRadioButtonClubNames->Enabled(), c.clubsEnabled);
    EXPECT_EQ(d.cxRadioButtonExistingGroups->Enabled(), c.groupsEnabled);
    EXPECT_EQ(d.cxRadioButtonHouseholdNames->Enabled(), c.householdsEnabled);
    EXPECT_EQ(d.cxRadioButtonClubNames->Visible(), !(c.checkIn && std::string(c.basis) == "Club Names"));
    if (std::string(c.chosen) == "groups") EXPECT_TRUE(d.cxRadioButtonExistingGroups->Checked());
    if (std::string(c.chosen) == "households") {
      EXPECT_TRUE(d.cxRadioButtonHouseholdNames->Checked());
      EXPECT_EQ(d.cxPageControlStep3->ActivePage(), d.cxTabSheetHouseholds);
    }
    EXPECT_EQ(d.cxLabelStatusTitle->Caption(), "Secondary Databases Currently Checked Out:");
  }
}

TEST_F(CheckoutGroupsTest, TheAllItemsStayExclusive) {
  Dlg& d = CheckOutClubs();
  ui().Check(d.cxCheckListBoxClubNames, "Sparks", true);
  ui().Check(d.cxCheckComboBoxTeamColors, {"Red", "Blue"});
  ui().Check(d.cxCheckComboBoxTeamColors, {"Red", "Blue", "(All Colors)"});
  EXPECT_EQ(d.cxCheckComboBoxTeamColors->CheckedItems(), std::vector<std::string>{"(All Colors)"});
  ui().Check(d.cxCheckComboBoxTeamColors, {"(All Colors)", "Green"});
  EXPECT_EQ(d.cxCheckComboBoxTeamColors->CheckedItems(), std::vector<std::string>{"Green"});
  EXPECT_EQ(d.cxTextEditSecondaryDbName->Text(), "Sparks Green");
  const int teams = d.cxCheckComboBoxTeamNames->Items.Count();
  if (teams > 1) {
    const std::string team = d.cxCheckComboBoxTeamNames->Items[1];
    ui().Check(d.cxCheckComboBoxTeamNames, {team, "(All Teams)"});
    EXPECT_EQ(d.cxCheckComboBoxTeamNames->CheckedItems(), std::vector<std::string>{"(All Teams)"});
  }
}

TEST_F(CheckoutGroupsTest, TheProposedNameFollowsTheClubsColoursAndTeams) {
  struct Case {
    std::vector<std::string> clubs, colors, teams;
    std::string name;
  };
  Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Club_Status, Logical_Order) values "
       "('2026-2027', 'Truth & Training', 'Active', 90)");
  const std::vector<Case> cases = {
      {{"Truth & Training"}, {}, {}, "T&T"},
      {{"Sparks"}, {"Red", "Blue"}, {}, "Sparks Red/Blue"},
      {{"Sparks"}, {}, {"Eagles"}, "Sparks Team Eagles"},
      {{"Sparks"}, {}, {"Eagles", "Hawks"}, "Sparks Teams: Eagles,Hawks"},
      {{"Sparks", "Truth & Training"}, {"Red", "Yellow", "Green", "Blue", "Purple", "Silver"}, {},
       "Sparks, T&T Red/Yellow/Green/Blue/Purple"},
  };
  Dlg& d = CheckOutClubs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.FSuppressEvents = true;
    for (int i = 0; i < d.cxCheckListBoxClubNames->Items.Count(); ++i) d.cxCheckListBoxClubNames->SetChecked(i, false);
    FillCheckListBoxWithActiveClubNames(d.cxCheckListBoxClubNames, "2026-2027");
    for (const std::string& club : c.clubs) {
      const int i = d.cxCheckListBoxClubNames->Items.IndexOf(club);
      ASSERT_GE(i, 0) << club;
      d.cxCheckListBoxClubNames->SetChecked(i, true);
    }
    d.cxCheckComboBoxTeamColors->CheckOnly(c.colors);
    d.cxCheckComboBoxTeamNames->Items.Clear();
    d.cxCheckComboBoxTeamNames->Items.Add("(All Teams)");
    for (const char* team : {"Eagles", "Hawks"}) d.cxCheckComboBoxTeamNames->Items.Add(team);
    d.cxCheckComboBoxTeamNames->CheckOnly(c.teams);
    d.FSuppressEvents = false;
    EXPECT_EQ(d.BuildSecondaryDbName(), c.name);
    EXPECT_EQ(d.cxTextEditSecondaryDbName->Text(), c.name);
  }
}

TEST_F(CheckoutGroupsTest, TickingASavedGroupTakesItsChoiceAndAGroupOutCannotBeTicked) {
  Dlg& d = Window();
  ui().Click(d.cxRadioButtonCheckOut);
  ui().Click(d.cxRadioButtonClubNames);
  // A club ticked before on the clubs page.
  ui().Check(d.cxCheckListBoxClubNames, "Sparks", true);
  ASSERT_TRUE(ui().Select(d.cxDBShellComboBoxDrive, Root("usb1")));
  ui().Click(d.cxRadioButtonExistingGroups);
  ASSERT_EQ(d.cxPageControlStep3->ActivePage(), d.cxTabSheetExistingGroups);
  TGridDriver grid(ui());
  TGridView* v = d.cxGrid1DBTV1;
  const auto tick = [&](const std::string& aName) {
    return grid.ClickCell(v, GridRow(v, "SecondaryDb_Name", aName), "cxGrid1DBTV1Select");
  };
  ASSERT_TRUE(tick("Sparks")) << grid.LastRefusal();
  EXPECT_EQ(Value("select IsSelected from Club_Checkout where SecondaryDb_Name = 'Sparks'"), "True");
  EXPECT_EQ(d.FSecondaryDbName, "Sparks");
  EXPECT_GT(d.FNumberOfMembersSelected, 0);
  EXPECT_EQ(d.cxLabelMemberCount->Caption(), "Members Selected: " + std::to_string(d.FNumberOfMembersSelected));
  EXPECT_FALSE(d.cxCheckListBoxClubNames->Checked(d.cxCheckListBoxClubNames->Items.IndexOf("Sparks")));
  EXPECT_TRUE(d.cxButtonRun->Enabled());
  // Unticking it.
  ASSERT_TRUE(tick("Sparks")) << grid.LastRefusal();
  EXPECT_EQ(Value("select IsSelected from Club_Checkout where SecondaryDb_Name = 'Sparks'"), "False");
  EXPECT_EQ(d.FSecondaryDbName, "");
  EXPECT_EQ(d.FNumberOfMembersSelected, 0);
  EXPECT_EQ(d.cxLabelMemberCount->Caption(), "Members Selected: 0");
  EXPECT_FALSE(d.cxButtonRun->Enabled());
  // The group that is out: its tick is read-only.
  grid.ExpectRefusals = true;
  grid.FocusRow(v, GridRow(v, "SecondaryDb_Name", "Out group"));
  EXPECT_TRUE(d.cxGrid1DBTV1Select->ReadOnly);
  tick("Out group");
  EXPECT_EQ(Value("select IsSelected from Club_Checkout where SecondaryDb_Name = 'Out group'"), "False");
  EXPECT_EQ(d.cxLabelMemberCount->Caption(), "Members Selected: 0");
}

TEST_F(CheckoutGroupsTest, TheLettersFooterCountsTheTickedLettersAndTheirHouseholds) {
  Dlg& d = Window();
  ui().Click(d.cxRadioButtonCheckOut);
  ui().Click(d.cxRadioButtonHouseholdNames);
  ASSERT_EQ(d.cxPageControlStep3->ActivePage(), d.cxTabSheetHouseholds);
  TGridDriver grid(ui());
  TGridView* v = d.cxGrid2DBTV1;
  const auto tick = [&](const std::string& aLetter) {
    return grid.ClickCell(v, GridRow(v, "Letter", aLetter), "cxGrid2DBTV1IsSelected");
  };
  // The window's creation counted each letter's households again.
  const int households = std::stoi(Value("select Hh_Count from Household_Checkout where Letter = 'B'")) +
                         std::stoi(Value("select Hh_Count from Household_Checkout where Letter = 'C'"));
  ASSERT_GT(households, 0);
  ASSERT_TRUE(tick("B")) << grid.LastRefusal();
  ASSERT_TRUE(tick("C")) << grid.LastRefusal();
  EXPECT_EQ(Count("Household_Checkout where IsSelected = True"), 2);
  EXPECT_EQ(d.FNumberOfHouseholdsSelected, households);
  std::vector<std::string> footer;
  for (TGridSummaryItem* item : d.cxGrid2DBTV1->SummaryItems()) {
    std::string text;
    d.cxGrid2DBTV1->OnSummaryText(d.cxGrid2DBTV1, item, Variant(), text);
    footer.push_back(text);
  }
  EXPECT_EQ(footer, (std::vector<std::string>{"2", std::to_string(households) + " households out of "}));
  EXPECT_EQ(Count("Household_Checkout where Letter = 'B' and Modified_By = 100 and Modified is not null"), 1);
  // A letter that is out.
  grid.ExpectRefusals = true;
  tick("T");
  EXPECT_EQ(Value("select IsSelected from Household_Checkout where Letter = 'T'"), "False");
  EXPECT_EQ(d.FNumberOfHouseholdsSelected, households);
}

TEST_F(CheckoutGroupsTest, SpaceOnATickPostsTheRowAsAClickDoes) {
  struct Case {
    bool groups;
    const char* field;
    const char* free;
    const char* out;
  };
  for (const Case& c : {Case{true, "SecondaryDb_Name", "Sparks", "Out group"}, Case{false, "Letter", "B", "T"}}) {
    SCOPED_TRACE(c.free);
    Dlg& d = Window();
    ui().Click(d.cxRadioButtonCheckOut);
    ui().Click(c.groups ? d.cxRadioButtonExistingGroups : d.cxRadioButtonHouseholdNames);
    TGridView* v = c.groups ? d.cxGrid1DBTV1 : d.cxGrid2DBTV1;
    const std::string table = c.groups ? "Club_Checkout" : "Household_Checkout";
    const auto ticked = [&](const char* aValue) {
      return Value("select IsSelected from " + table + " where " + c.field + " = '" + aValue + "'");
    };
    TGridDriver grid(ui());
    // A click on the row's lock, then the keys move to the tick and press it.
    const std::string lock = c.groups ? "cxGrid1DBTV1LockIcon" : "cxGrid2DBTV1LockIcon";
    const auto press = [&](const char* aValue) {
      return grid.ClickCell(v, GridRow(v, c.field, aValue), lock) && grid.Key(v, VK_RIGHT) && grid.Key(v, VK_SPACE);
    };
    ASSERT_TRUE(press(c.free)) << grid.LastRefusal();
    EXPECT_EQ(v->FocusedColumn(), c.groups ? d.cxGrid1DBTV1Select : d.cxGrid2DBTV1IsSelected);
    EXPECT_EQ(ticked(c.free), "True");
    EXPECT_NE(d.tblClub_Checkout->State(), dsEdit);
    EXPECT_NE(d.tblHousehold_Checkout->State(), dsEdit);
    if (c.groups) EXPECT_EQ(d.FSecondaryDbName, "Sparks");
    else EXPECT_EQ(d.FNumberOfHouseholdsSelected, std::stoi(Value("select Hh_Count from Household_Checkout where Letter = 'B'")));
    ASSERT_TRUE(press(c.free)) << grid.LastRefusal();
    EXPECT_EQ(ticked(c.free), "False");
    // A row that is out keeps its tick off.
    grid.ExpectRefusals = true;
    press(c.out);
    EXPECT_EQ(ticked(c.out), "False");
    CloseWindow();
  }
}

TEST_F(CheckoutGroupsTest, TheLockIconShowsFreeOutAndMatchingRows) {
  Dlg& d = Window();
  ui().Click(d.cxRadioButtonCheckIn);
  // Choosing the procedure clears the ticks: the group is ticked after it.
  Exec("update Club_Checkout set IsSelected = True where SecondaryDb_Name = 'Out group'");
  d.cxPageControlStep3->SetActivePage(d.cxTabSheetExistingGroups);
  if (!d.tblClub_Checkout->Active()) d.tblClub_Checkout->Open();
  d.tblClub_Checkout->Refresh();
  Row(d.tblClub_Checkout, "SecondaryDb_Name", "Out group");
  EXPECT_EQ(d.tblClub_Checkout->FieldByName("LockIcon")->AsInteger(), 2);
  // The grids draw the value as the layout's lock picture.
  const auto picture = [&](TGridView* aView, const char* aField, const char* aValue) {
    TGridColumn* lock = aView->ColumnByFieldName("LockIcon");
    const int row = GridRow(aView, aField, aValue);
    return row < 0 ? -9 : aView->CellImageIndex(aView->Row(row).record, lock);
  };
  ASSERT_EQ(d.cxImageListLock->Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(d.cxImageListLock->Image(i).Empty()) << i;
  EXPECT_EQ(picture(d.cxGrid1DBTV1, "SecondaryDb_Name", "Out group"), 2);
  d.FSuppressEvents = true;
  d.cxRadioButtonCheckOut->SetChecked(true);
  d.FSuppressEvents = false;
  d.tblClub_Checkout->Refresh();
  Row(d.tblClub_Checkout, "SecondaryDb_Name", "Out group");
  EXPECT_EQ(d.tblClub_Checkout->FieldByName("LockIcon")->AsInteger(), 1);
  Row(d.tblClub_Checkout, "SecondaryDb_Name", "Sparks");
  EXPECT_EQ(d.tblClub_Checkout->FieldByName("LockIcon")->AsInteger(), 0);
  EXPECT_EQ(picture(d.cxGrid1DBTV1, "SecondaryDb_Name", "Out group"), 1);
  EXPECT_EQ(picture(d.cxGrid1DBTV1, "SecondaryDb_Name", "Sparks"), 0);
  d.tblHousehold_Checkout->Refresh();
  EXPECT_EQ(picture(d.cxGrid2DBTV1, "Letter", "T"), 1);
  EXPECT_EQ(picture(d.cxGrid2DBTV1, "Letter", "B"), 0);
  // Not computed while the letters show.
  d.cxPageControlStep3->SetActivePage(d.cxTabSheetHouseholds);
  d.tblClub_Checkout->Refresh();
  Row(d.tblClub_Checkout, "SecondaryDb_Name", "Out group");
  EXPECT_TRUE(d.tblClub_Checkout->FieldByName("LockIcon")->IsNull());
}

const std::string kNotes =
    "\r\n\r\nImportant:\r\nTypically you should only perform a reset if: \r\n";

TEST_F(CheckoutGroupsTest, TheMenuResetsAGroupOrALetterKeyAndDeletesOnlyAFreeGroup) {
  Dlg& d = Window();
  ui().Click(d.cxRadioButtonCheckOut);
  ui().Click(d.cxRadioButtonExistingGroups);
  d.cxPageControlStep3->SetActivePage(d.cxTabSheetExistingGroups);
  Row(d.tblClub_Checkout, "SecondaryDb_Name", "Out group");
  d.PopupMenuGridPopup(nullptr);
  EXPECT_EQ(d.mnuResetClubAsBeingCheckedIn->Caption(), "Reset and unlock records in the selected group");
  EXPECT_TRUE(d.mnuResetClubAsBeingCheckedIn->Enabled);
  EXPECT_FALSE(d.mnuDeleteSecondaryDbName->Enabled);
  // No changes nothing.
  ui().Expect(Box::Question("Are you sure you want to reset the records in the \r\nOut group group as being checked "
                            "in, without running the actual check-in procedure?" + kNotes).Prefix())
      .Answer(mrNo);
  d.mnuResetClubAsBeingCheckedInClick(nullptr);
  EXPECT_EQ(Count("Person where Checkout_Key = 41"), 1);
  ui().Expect(Box::Question("Are you sure you want to reset the records in the \r\nOut group").Prefix());
  ui().Expect(Box::Information("All records in the Out group group have been reset."));
  Row(d.tblClub_Checkout, "SecondaryDb_Name", "Out group");
  d.mnuResetClubAsBeingCheckedInClick(nullptr);
  EXPECT_EQ(Count("Person where Checkout_Key = 41"), 0);
  EXPECT_EQ(Value("select IsCheckedOut from Club_Checkout where SecondaryDb_Name = 'Out group'"), "False");
  EXPECT_FALSE(d.cxRadioButtonCheckIn->Enabled()) << "no key is out any more";

  // Deletion of the free group.
  Row(d.tblClub_Checkout, "SecondaryDb_Name", "Sparks");
  d.PopupMenuGridPopup(nullptr);
  EXPECT_TRUE(d.mnuDeleteSecondaryDbName->Enabled);
  ui().Expect(Box::Question("Are you sure you want to delete the saved selection criteria for the Secondary Db Named: "
                            "\r\n     \"Sparks\"?\r\n\r\nNote: Only the saved selection criteria and group name is "
                            "deleted. No club data will be affected."));
  d.mnuDeleteSecondaryDbNameClick(nullptr);
  EXPECT_EQ(Rows("select SecondaryDb_Name from Club_Checkout order by SecondaryDb_Name"), "Out group");

  // The letters' key.
  Exec("update Person set Checkout_Key = 52, IsCheckedOut = True where Person_ID = 9101");
  Exec("update Household_Checkout set Checkout_Key = 52 where Letter = 'T'");
  ui().Click(d.cxRadioButtonHouseholdNames);
  d.tblHousehold_Checkout->Refresh();
  Row(d.tblHousehold_Checkout, "Letter", "T");
  d.PopupMenuGridPopup(nullptr);
  EXPECT_EQ(d.mnuResetClubAsBeingCheckedIn->Caption(), "Reset and unlock all records using Checkout_Key 52");
  EXPECT_FALSE(d.mnuDeleteSecondaryDbName->Enabled);
  ui().Expect(Box::Question("Are you sure you want to reset all members with a Checkout_Key of 52 as being checked "
                            "in, without running the actual check-in procedure?" + kNotes +
                            "   a) the USB flash drive that contains the checked out database was lost").Prefix());
  ui().Expect(Box::Information("All members with a Checkout_Key of 52 have been reset."));
  d.mnuResetClubAsBeingCheckedInClick(nullptr);
  EXPECT_EQ(Count("Person where Checkout_Key = 52"), 0);
  EXPECT_TRUE(d.cxRadioButtonCheckOut->Checked());
  EXPECT_TRUE(d.cxRadioButtonClubNames->Checked());
  EXPECT_EQ(d.cxPageControlStep3->ActivePage(), d.cxTabSheetClubs);
}

}  // namespace
}  // namespace kstest::foundation
