// The check-in list's set-up, filter, club-date reload, captions, status
// bar, print title and keys, over the sample activity of 11 November 2026.
#include <set>
#include <string>
#include <vector>

#include "app/foundation/shared_routines_members.h"
#include "app/main/attendance_counts.h"
#include "platform/grid/gridprint.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"
#include "tests/app/programme/checkin_fixture.h"

namespace ks {
namespace {

using kstest::foundation::CheckInTest;
using kstest::foundation::Day;

// The start of the warning shared by both accounts. It ends in two carriage returns, so the ending
// that each case adds becomes a paragraph of its own.
const std::string kNoClubDate =
    "No Current Club Date is selected in the main toolbar, therefore the Check-in List will be unable to display any "
    "records. This is normal if you have just purged the sample data and are preparing to set up the database for "
    "your first live use. The Check-in List module will now close.\r\r";

// Compares the list with the database as sets of Person_IDs: Ids() reads the expected members by
// SQL and ShownIds() reads the grid, so the order of the rows does not matter.
class CheckInListTest : public CheckInTest {
 protected:
  // The Person_IDs of a query's first column.
  std::set<int32_t> Ids(const std::string& aSql) {
    // std::stoi stops at the first character that is not a digit, so Person_ID must come first in
    // the select list. An empty first value throws and fails the test, and a repeated member
    // counts once.
    std::set<int32_t> out;
    for (const std::string& v : SplitRows(Rows(aSql))) out.insert(std::stoi(v));
    return out;
  }
  // Cuts the text of Rows() at its bars: "12|15" gives "12" and "15". Empty text gives no rows
  // rather than one empty row, which matters because Ids() would throw on an empty string.
  static std::vector<std::string> SplitRows(const std::string& aRows) {
    std::vector<std::string> out;
    size_t start = 0;
    while (!aRows.empty() && start <= aRows.size()) {
      const size_t bar = aRows.find('|', start);
      out.push_back(aRows.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    return out;
  }
  // Rows of another kind than Data are passed over. The value is fetched by the row's record
  // index, not by its position in the grid, as the two need not agree.
  std::set<int32_t> ShownIds(TFormCheckInList* w) {
    std::set<int32_t> out;
    TGridBandedTableView* tv = w->cxGridBandedTV;
    for (int r = 0; r < tv->RowCount(); ++r)
      if (tv->Row(r).kind == TGridRow::Data)
        out.insert(tv->DataController().Value(tv->Row(r).record, tv->ColumnByFieldName("Person_ID")).AsInteger());
    return out;
  }
  // Reads the table's current record, so it tells the focused member only while the table follows
  // the grid's focus.
  std::string Focused(TFormCheckInList* w, const char* aField) {
    return w->tblCheckIn->FieldByName(aField)->AsString();
  }
};

// Both accounts meet the same warning, but with another ending and another tab afterwards. The
// last part docks the list in the same shell, which shows that the two closed attempts left
// nothing behind that blocks a later one.
TEST_F(CheckInListTest, WithoutAClubDateTheListWarnsClosesAndDocksOnceADateIsChosen) {
  struct TCase {
    const char* Name;
    int32_t User;
    const char* Account;
    const char* Ending;
    bool AdminTabShown;
  };
  const TCase cases[] = {
      {"the demonstration Administrator", 100, "Administrator", "Please complete your setup within the Admin module.",
       true},
      {"the leader's User account", 101, "User", "Please contact your System Administrator.", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SetCurrentUser(c.User, "x", c.Name, c.Account, c.User == 100 ? 2 : 0);
    // The Administrator's case ends on the Administration tab, so the Check-in tab is chosen anew
    // for the next account.
    Shell().Pages->SetActivePage(Shell().CheckIn);
    Shell().DateCombo->SetItemIndex(-1);
    ui().Expect(Box::Warning(kNoClubDate + c.Ending));
    EXPECT_EQ(Dock(), nullptr);
    EXPECT_EQ(Shell().CheckIn->Tag, -1);
    // Comparing the two booleans checks both directions: the Administrator must land on the
    // Administration tab and the User must not.
    EXPECT_EQ(Shell().Pages->ActivePage() == Shell().Admin, c.AdminTabShown);
    EXPECT_EQ(Shell().CheckIn->ControlCount(), 0) << "no list stays docked";
  }
  Shell().DateCombo->SetItemIndex(0);
  TFormCheckInList* w = Dock();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Shell().CheckIn->Tag, 11);
  EXPECT_EQ(w->Caption(), "Check-in");
  EXPECT_GT(DataRows(w), 0);
}

// The cases run on one window and each starts from the choices the one before it left, so their
// order matters. "Sparks only", for instance, has to tick the statuses again that "no status
// ticked" cleared.
TEST_F(CheckInListTest, TheFilterShowsTheRowsOfEachChoice) {
  // A clubber of the date renamed.
  const int32_t obrien = std::stoi(Value("select min(Person_ID) from Person_Session where Session_Date = '2026-11-11' "
                                         "and Member_Type = 'Clubber' and Person_Status = 'Active'"));
  // The member is an active clubber of the date, so the default member type and statuses let him
  // through and the name search alone decides. The doubled quotes are SQL's way to write one quote
  // within a string.
  Exec("update Person set Last_Name = 'O''Brien', Filing_Name = 'O''Brien, Ann' where Person_ID = " +
       std::to_string(obrien));
  TFormCheckInList* w = Dock();
  ASSERT_NE(w, nullptr);
  const TDateTime d = Day(2026, 11, 11);
  const std::string active = " and Person_Status in ('Active', 'Visitor')";
  const std::string clubbers = " and Member_Type = 'Clubber'";
  const std::string byName =
      "select Person_ID from Person where Upper(Filing_Name) like :v or Upper(First_Name) like :v or "
      "Upper(Preferred_Name) like :v";
  // Puts the text between wildcards at each :v of the query, so "SM" becomes '%SM%'. The query
  // compares upper-cased columns, so the text must be given in upper case. It must hold neither a
  // quote nor ":v", which would break the SQL or keep the loop running.
  const auto named = [&](const std::string& aText) {
    std::string sql = byName;
    for (size_t at; (at = sql.find(":v")) != std::string::npos;) sql.replace(at, 2, "'%" + aText + "%'");
    return Ids(sql);
  };
  struct TCase {
    const char* Name;
    std::function<void()> Choose;
    std::string Where;
    std::set<int32_t> Among;  // empty: every row of Where
  };
  const std::vector<TCase> cases = {
      {"the default", [] {}, clubbers + active, {}},
      {"leaders only", [&] { ui().Select(w->cxComboBoxMemberType, "Leaders only"); }, " and Member_Type = 'Leader'" + active, {}},
      {"clubbers and leaders", [&] { ui().Select(w->cxComboBoxMemberType, "Clubbers & Leaders"); }, active, {}},
      {"no status ticked", [&] {
         ui().Select(w->cxComboBoxMemberType, "Clubbers only");
         // With no box ticked the status does not restrict the list, so the expected rows carry no
         // status condition.
         ui().Check(w->cxCheckComboBoxStatus, {});
       }, clubbers, {}},
      {"Sparks only", [&] {
         ui().Check(w->cxCheckComboBoxStatus, {"Active", "Visitor"});
         ui().Check(w->cxCheckComboBoxClubs, {"Sparks"});
       }, clubbers + active + " and Club_Name = 'Sparks'", {}},
      {"search sm", [&] {
         ui().Check(w->cxCheckComboBoxClubs, {});
         ui().Type(w->cxTextEditSearch, "sm");
         ui().Key(w->cxTextEditSearch, VK_RETURN);
       }, clubbers + active, named("SM")},
      {"search O'Brien", [&] {
         ui().Retype(w->cxTextEditSearch, "o'brien");
         ui().Key(w->cxTextEditSearch, VK_RETURN);
       }, clubbers + active, {obrien}},
      {"search zzz", [&] {
         // The -1 in this case stands for a member who does not exist. An empty set would mean
         // every row of Where, the opposite of what a search without a match must show.
         ui().Retype(w->cxTextEditSearch, "zzz");
         ui().Key(w->cxTextEditSearch, VK_RETURN);
       }, clubbers + active, {-1}},
      {"Delete clears the search", [&] { ui().Key(w->cxTextEditSearch, VK_DELETE); }, clubbers + active, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Choose();
    // The expected members come straight from the weekly rows of the date, narrowed by Among where
    // the case names members, and so do not depend on the list's own filter.
    std::set<int32_t> expected;
    for (int32_t id : Ids("select Person_ID from Person_Session where Session_Date = '" + kstest::foundation::IsoDate(d) +
                          "'" + c.Where))
      if (c.Among.empty() || c.Among.count(id)) expected.insert(id);
    EXPECT_EQ(ShownIds(w), expected);
    // Keeps the comparison from passing on two sets that are empty or nearly so.
    if (std::string(c.Name) == "the default") EXPECT_GT(expected.size(), 2u);
    if (std::string(c.Name) == "search O'Brien") {
      EXPECT_EQ(expected.size(), 1u);
      // The typed quote reached no statement or filter as text.
      EXPECT_EQ(w->tblCheckIn->Filter().find("Brien"), std::string::npos);
      EXPECT_NE(w->tblCheckIn->Filter().find("Person_ID in (" + std::to_string(obrien) + ")"), std::string::npos);
    }
    if (std::string(c.Name) == "search zzz") EXPECT_EQ(DataRows(w), 0);
  }
  EXPECT_EQ(w->cxTextEditSearch->Text(), "");
}

// Every weekly row of the date becomes Inactive while the default filter wants Active or Visitor,
// so nothing is left to show. The hint appears during docking and must be expected before Dock();
// unlike the missing club date, it leaves the list open.
TEST_F(CheckInListTest, AFilterWithoutRowsAtSetUpExplainsWhy) {
  Exec("update Person_Session set Person_Status = 'Inactive' where Session_Date = '2026-11-11'");
  ui().Expect(Box::Information(EmptyCheckInListHint));
  TFormCheckInList* w = Dock();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(DataRows(w), 0);
  EXPECT_NE(std::string(EmptyCheckInListHint).find("  -  The New Year Setup has not been run yet"), std::string::npos);
}

// "Spark" is contained in "Sparks", the one club checked out. A search for the club's name within
// the text of Club_Names would tick both, so only a comparison of whole names passes.
TEST_F(CheckInListTest, ASecondaryCopyTicksOnlyTheWholeNamesOfItsCheckedOutClubs) {
  SetIsPrimaryDatabase(false);
  Exec("update Gen_Club_Name set Club_Name = 'Spark' where Club_Year = '2026-2027' and Club_Name = 'Puggles'");
  Exec("insert into Club_Checkout (Checkout_Key, Club_Names, SecondaryDb_Name, IsSelected, IsCheckedOut) values (7, 'Sparks', 'Copy', True, True)");
  TFormCheckInList* w = Dock();
  ASSERT_NE(w, nullptr);
  // Without this the test would also pass if the renamed club were not offered at all.
  ASSERT_GE(w->cxCheckComboBoxClubs->Items.IndexOf("Spark"), 0);
  EXPECT_EQ(w->cxCheckComboBoxClubs->CheckedItems(), std::vector<std::string>{"Sparks"});
}

// The two dates have separate weekly rows, so the focus cannot be kept by record; the member has
// to be found again by Person_ID among the rows of the new date.
TEST_F(CheckInListTest, AClubDateChangeReloadsAndKeepsTheFocusedMember) {
  TFormCheckInList* w = Dock();
  ASSERT_NE(w, nullptr);
  TGridDriver grid(ui());
  // The third row is used so that a reload which merely lands on the first one is noticed.
  ASSERT_TRUE(grid.FocusRow(w->cxGridBandedTV, 2));
  const std::string person = Focused(w, "Person_ID");
  MoveClubDate(Day(2026, 11, 18));
  EXPECT_EQ(Focused(w, "Person_ID"), person);
  EXPECT_EQ(w->tblCheckIn->FieldByName("Session_Date")->AsDateTime(), Day(2026, 11, 18));
  EXPECT_EQ(DataRows(w), SessionCount(Day(2026, 11, 18),
                                      " and Member_Type = 'Clubber' and Person_Status in ('Active', 'Visitor')"));
}

// A single & in a caption marks the shortcut letter, so a literal one is doubled: "Games & Prizes"
// shows as "Games && Prizes". The second case builds on the first, which set every club's fund to
// General; only Sparks then changes to Missions, which gives the two funds.
TEST_F(CheckInListTest, TheThemeAndTheOfferingFundsShowInTheirCaptions) {
  struct TCase {
    const char* Name;
    const char* Sql;
    const char* Theme;
    const char* Funds;
  };
  const TCase cases[] = {
      {"none", "update Club_Session set Theme = '', Offering_Fund = 'General' where Session_Date = '2026-11-11'",
       "No Theme or Event", "Offerings go to: General"},
      {"a theme and a second fund",
       "update Club_Session set Theme = 'Games & Prizes', Offering_Fund = 'Missions' where Session_Date = "
       "'2026-11-11' and Club_Name = 'Sparks'",
       "Games && Prizes", "Offerings go to: General && Missions"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Exec(c.Sql);
    TFormCheckInList* w = Dock();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->tblCheckIn->Locate("Club_Name", Variant("Sparks"), {}));
    w->ActionRefresh->Execute();
    // No club ticked means no club filter, so the funds of the other clubs count beside those of
    // Sparks.
    w->cxCheckComboBoxClubs->CheckOnly({});
    EXPECT_EQ(w->dxBarStaticOfferingFunds->Caption(), c.Funds);
    ASSERT_TRUE(w->tblCheckIn->Locate("Club_Name", Variant("Sparks"), {}));
    TGridDriver grid(ui());
    // Focusing the first row moves the table off the Sparks member, hence the second Locate before
    // his row is looked up and focused. The theme is then read for a member of Sparks.
    grid.FocusRow(w->cxGridBandedTV, 0);
    ASSERT_TRUE(w->tblCheckIn->Locate("Club_Name", Variant("Sparks"), {}));
    grid.FocusRow(w->cxGridBandedTV, RowOf(w, w->tblCheckIn->FieldByName("Person_ID")->AsInteger()));
    EXPECT_EQ(w->dxBarStaticTheme->Caption(), c.Theme);
    // The list is closed and the waiting messages are run, so that the next case docks a new one
    // after its own SQL.
    Manager().CloseCheckInList();
    Application->ProcessMessages();
  }
}

// Follows one window through focus, selection, an option change and a club filter. The later steps
// rely on the earlier ones, such as the section panel being shown again before several members are
// selected.
TEST_F(CheckInListTest, TheStatusBarPrintTitleCaptionsAndKeysFollowTheList) {
  Exec("update \"Option\" set DuesAreCollected = True");
  // The option was changed by SQL, past the open table, which may still hold the old value until
  // it is refreshed.
  if (Dm1().tblOption->Active()) Dm1().tblOption->Refresh();
  TFormCheckInList* w = Dock();
  ASSERT_NE(w, nullptr);
  TGridDriver grid(ui());
  ASSERT_TRUE(grid.FocusRow(w->cxGridBandedTV, 0));
  const int32_t person = w->tblCheckIn->FieldByName("Person_ID")->AsInteger();
  EXPECT_EQ(w->StatusBar->Panels(1)->Text(),
            GetPersonPreferredName(person) + " " + GetPersonLastName(person));
  const std::string regText = w->StatusBar->Panels(2)->Text();
  // The registration panel may be empty. Comparing rfind(text, 0) with 0 tests whether the panel
  // begins with the text.
  EXPECT_TRUE(regText.empty() || regText.rfind("Reg ", 0) == 0) << regText;
  EXPECT_EQ(w->StatusBar->Panels(3)->Text().rfind("Attend ", 0), 0u);
  EXPECT_EQ(w->StatusBar->Panels(4)->Text().rfind("Household Bal: Dues $", 0), 0u) << w->StatusBar->Panels(4)->Text();
  EXPECT_NE(w->StatusBar->Panels(4)->Text().find("  Unapplied: $"), std::string::npos);
  // The section panel holds the focused member's current book's required
  // sections, and "Show/Hide Sections" hides it with its queries.
  ASSERT_TRUE(w->qrySectionReq->Active());
  int sections = 0;
  // Walks the query itself and compares its length with a count made from the Section table for
  // the same member and book.
  for (w->qrySectionReq->First(); !w->qrySectionReq->Eof(); w->qrySectionReq->Next()) ++sections;
  EXPECT_EQ(sections, Count("Section where Required = 'Yes' and Person_ID = " + std::to_string(person) +
                            " and Book_ID = " + w->tblBook->FieldByName("Book_ID")->AsString()));
  EXPECT_GT(sections, 0);
  ui().Click(w->dxBarButtonShowHideSections);
  EXPECT_EQ(w->panelClientRight->Width(), 0);
  EXPECT_FALSE(w->qrySectionReq->Active());
  ui().Click(w->dxBarButtonShowHideSections);
  EXPECT_TRUE(w->qrySectionReq->Active());
  ASSERT_TRUE(grid.Select(w->cxGridBandedTV, {1, 2, 3}));
  ASSERT_GT(w->cxGridBandedTV->SelectedRowCount(), 1);
  EXPECT_EQ(w->StatusBar->Panels(1)->Text(), IntToStr(w->cxGridBandedTV->SelectedRowCount()) + " members selected");

  Exec("update \"Option\" set DuesAreCollected = False");
  Dm1().tblOption->Refresh();
  // The household text is renewed when the focus moves, so the focus goes to another row and back
  // before the panel is read.
  ASSERT_TRUE(grid.FocusRow(w->cxGridBandedTV, 1));
  ASSERT_TRUE(grid.FocusRow(w->cxGridBandedTV, 0));
  EXPECT_EQ(w->StatusBar->Panels(4)->Text().rfind("Household Bal:  Total $", 0), 0u) << w->StatusBar->Panels(4)->Text();

  ui().Check(w->cxCheckComboBoxClubs, {"Sparks"});
  EXPECT_EQ(w->PrintTitle(), "Clubbers only Check-in Listing for " + DateToStr(Day(2026, 11, 11)) + " - Sparks");

  Manager().SetCustomFieldDisplayNamesOnForms();
  EXPECT_EQ(w->colCustom_Chkbox1->Caption, TAttendanceCounts::GetCustomDisplayName("Custom_Chkbox1"));
  EXPECT_EQ(w->colSS_Attend->Caption, TAttendanceCounts::GetCustomDisplayName("SS_Attend"));

  struct TKeyCase {
    TShiftState Shift;
    TKey Key;
    TWindowedControl* Focus;
  };
  const TKeyCase keys[] = {{ssCtrl, 'E', w->cxTextEditSearch},
                           {ssAlt, 'D', Shell().DateCombo},
                           {ssAlt, 'B', w->cxCheckComboBoxClubs},
                           {ssAlt, 'O', w->cxCheckComboBoxStatus}};
  // The focus returns to the grid before each key, since the key before it moved the focus away.
  // Alt+D even leaves the list for the date selector of the main window.
  for (const TKeyCase& k : keys) {
    ui().Focus(w->cxGrid);
    ui().Key(w->cxGrid, k.Key, k.Shift);
    EXPECT_TRUE(k.Focus->Focused()) << k.Focus->Name();
  }
}

}  // namespace
}  // namespace ks
