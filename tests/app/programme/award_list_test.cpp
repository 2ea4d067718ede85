// The award list (list 0) over a copy of the starting folder: docked on a
// stand-in main window's Awards tab and for one member; the filter bar, the
// marking of the selection, and deleting with a checked-out member.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/programme/award_list.h"
#include "app/programme/programme_registration.h"
#include "platform/grid/griddriver.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"
#include "tests/app/main/business_fixture.h"
#include "tests/app/foundation/tabbed_main_shell.h"

namespace ks {
namespace {

using kstest::foundation::Day;

using kstest::foundation::TTabbedMainShell;

// Some SQL texts and expected conditions below repeat 9402 as a literal, so a changed kBob has to
// be changed there too.
constexpr int32_t kAnn = 9401, kBob = 9402;
const TDateTime kNov11 = Day(2026, 11, 11), kNov4 = Day(2026, 11, 4);

class AwardListTest : public kstest::foundation::BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    SetIsPrimaryDatabase(true);
    FManager = std::make_unique<TFormManager>();
    SetFormManager(FManager.get());
    FShell = std::make_unique<TTabbedMainShell>(
        TTabbedMainShell::TTabs{{"TabSheetAwards", "Awards"}, {"cxTabSheetAwards", "Member Awards"}},
        TTabbedMainShell::TLook{.Width = 1200, .Height = 700});
    RegisterProgrammeWindows();
    Member(kAnn, "Ann", "Sparks");
    Member(kBob, "Bob", "T&T");
    Exec("delete from Award");
    Award(kAnn, "Star", "2026-2027", "2026-11-11", "'No'");
    Award(kAnn, "Badge", "2026-2027", "2026-11-04", "'Yes'");
    Award(kBob, "Pin", "2026-2027", "2026-11-11", "NULL");
    Award(kBob, "Patch", "2025-2026", "2025-10-01", "'No'");
  }
  void TearDown() override {
    if (TForm* list = FManager->FormsWithList(0)) delete list;
    delete FMemberList;
    FShell.reset();
    SetFormManager(nullptr);
    FManager.reset();
    BusinessTest::TearDown();
  }
  void Award(int32_t aPerson, const std::string& aName, const std::string& aYear, const std::string& aEarned,
             const std::string& aReceived) {
    Exec("insert into Award (Person_ID, Item_Number, Award_Name, Award_Source, Club_Year, Date_Earned, "
         "Award_Received, AdjustInventory) values (" +
         std::to_string(aPerson) + ", 'KA3021', '" + aName + "', 'Other', '" + aYear + "', '" + aEarned + "', " +
         aReceived + ", False)");
  }
  TFormAwardList* Dock() {
    FManager->DisplayListOnTabSheet(FShell->Tabs[0]);
    Application->ProcessMessages();
    return dynamic_cast<TFormAwardList*>(FManager->FormsWithList(0));
  }
  TFormAwardList* DockForMember(int32_t aPerson) {
    FShell->Pages->SetActivePage(FShell->Tabs[1]);
    FMemberList = MakeForm<TFormAwardList>(Application, FShell->Tabs[1], aPerson);
    Application->ProcessMessages();
    return FMemberList;
  }
  TGridDriver& Grid() {
    if (!FGrid) FGrid = std::make_unique<TGridDriver>(ui());
    return *FGrid;
  }
  // The award names the grid shows, in its order, joined by "|".
  static std::string Names(TFormAwardList* w) {
    TGridView* tv = w->View();
    TGridColumn* c = tv->ColumnByFieldName("Award_Name");
    std::vector<std::string> names;
    for (int r = 0; r < tv->RowCount(); ++r)
      if (tv->Row(r).kind == TGridRow::Data) names.push_back(tv->DataController().Value(tv->Row(r).record, c).AsString());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : "|") + n;
    return out;
  }
  std::string Expected(const std::string& aWhere) {
    std::vector<std::string> names;
    std::string rows = Rows("select Award_Name from Award where " + aWhere);
    for (size_t s = 0; !rows.empty();) {
      const size_t bar = rows.find('|', s);
      names.push_back(rows.substr(s, bar == std::string::npos ? std::string::npos : bar - s));
      if (bar == std::string::npos) break;
      s = bar + 1;
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : "|") + n;
    return out;
  }
  int RowOf(TFormAwardList* w, const std::string& aName) {
    TGridView* tv = w->View();
    TGridColumn* c = tv->ColumnByFieldName("Award_Name");
    for (int r = 0; r < tv->RowCount(); ++r)
      if (tv->Row(r).kind == TGridRow::Data && tv->DataController().Value(tv->Row(r).record, c).AsString() == aName)
        return r;
    return -1;
  }
  bool SelectAwards(TFormAwardList* w, const std::vector<std::string>& aNames) {
    std::vector<int> rows;
    for (const std::string& n : aNames) rows.push_back(RowOf(w, n));
    return Grid().Select(w->View(), rows);
  }
  std::unique_ptr<TFormManager> FManager;
  std::unique_ptr<TTabbedMainShell> FShell;
  std::unique_ptr<TGridDriver> FGrid;
  TFormAwardList* FMemberList = nullptr;
};

TEST_F(AwardListTest, OpensOnTheClubYearAndDateAndFiltersByTheBar) {
  TFormAwardList* w = Dock();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Caption(), "Awards");
  EXPECT_EQ(w->cbClubYear->Text(), "2026-2027");
  EXPECT_EQ(w->cbShow->Text(), "All Awards");
  EXPECT_EQ(w->cbClubDate->Text(), DateToStr(kNov11));
  EXPECT_EQ(w->deDateReceived->Date(), kNov11);
  // With the four starting awards both sides are "Pin|Star".
  EXPECT_EQ(Names(w), Expected("Club_Year = '2026-2027' and Date_Earned = '2026-11-11'"));
  struct TCase {
    const char* Year;
    std::string Date;
    const char* Show;
    const char* Where;
  };
  // The expected names are, in order: "Patch|Star", all four, "Badge", "Pin|Star" and "Badge".
  const TCase cases[] = {
      {"(All)", "All Dates", "Not Received", "Award_Received = 'No'"},
      {"(All)", "All Dates", "All Awards", "Award_ID > 0"},
      {"(All)", "All Dates", "Received", "Award_Received = 'Yes'"},
      {"2026-2027", DateToStr(kNov11), "All Awards", "Club_Year = '2026-2027' and Date_Earned = '2026-11-11'"},
      {"2026-2027", DateToStr(kNov4), "Received", "Club_Year = '2026-2027' and Date_Earned = '2026-11-04' and "
                                                  "Award_Received = 'Yes'"},
  };
  // Each case sets all three boxes, so none depends on what the case before it left selected.
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Year) + " " + c.Date + " " + c.Show);
    ASSERT_TRUE(ui().Select(w->cbClubYear, c.Year));
    ASSERT_TRUE(ui().Select(w->cbClubDate, c.Date));
    ASSERT_TRUE(ui().Select(w->cbShow, c.Show));
    EXPECT_EQ(Names(w), Expected(c.Where));
  }
  // The award with an empty received flag is listed only under "All Awards".
  EXPECT_NE(Expected("Award_ID > 0").find("Pin"), std::string::npos);
  // These two checks look at the SQL conditions themselves: in SQL a NULL flag is not equal to
  // 'No', so Pin drops out of that condition.
  EXPECT_EQ(Expected("Award_Received = 'No'").find("Pin"), std::string::npos);
}

TEST_F(AwardListTest, AMembersListShowsOnlyHisAwardsWithoutTheMemberColumns) {
  TFormAwardList* w = DockForMember(kBob);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(ui().Select(w->cbClubYear, "(All)"));
  EXPECT_EQ(Names(w), Expected("Person_ID = 9402"));
  for (TGridColumn* c : {w->colvClub_Name, w->colvMember_Name, w->colvMember_Type, w->colvTeam_Color,
                         w->colvTeam_Name, w->colvLeader_Name})
    EXPECT_FALSE(c->Visible()) << c->Name();
  EXPECT_FALSE(w->cbClubDate->Visible());
  EXPECT_FALSE(w->lblOnDate->Visible());
  EXPECT_EQ(w->cbClubDate->Text(), "All Dates");
  w->SetPrintLinkTitles();
  EXPECT_EQ(w->PrintLink()->ReportTitle, "Awards earned by Bob Tester");

  // The main list fills the member columns.
  FShell->Pages->SetActivePage(FShell->Tabs[0]);
  TFormAwardList* all = Dock();
  ASSERT_NE(all, nullptr);
  const int row = RowOf(all, "Star");
  ASSERT_GE(row, 0);
  TGridView* tv = all->View();
  const auto cell = [&](const char* f) {
    return tv->DataController().Value(tv->Row(row).record, tv->ColumnByFieldName(f)).AsString();
  };
  EXPECT_EQ(cell("vMember_Name"), "Tester, Ann");
  EXPECT_EQ(cell("vClub_Name"), "Sparks");
  EXPECT_EQ(cell("vMember_Type"), "Clubber");
  EXPECT_EQ(cell("vTeam_Color"), "Red");
}

TEST_F(AwardListTest, AZeroDateReceivedShowsEmpty) {
  Exec("update Award set Date_Received = '1899-12-30' where Award_Name = 'Star'");
  Exec("update Award set Date_Received = '2026-11-04' where Award_Name = 'Badge'");
  TFormAwardList* w = Dock();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(ui().Select(w->cbClubYear, "(All)"));
  TGridView* tv = w->View();
  for (const auto& [name, shown] : {std::pair<std::string, std::string>{"Star", ""}, {"Badge", DateToStr(kNov4)},
                                    {"Pin", ""}}) {
    const int row = RowOf(w, name);
    ASSERT_GE(row, 0) << name;
    EXPECT_EQ(tv->CellText(tv->Row(row).record, tv->ColumnByFieldName("Date_Received")), shown) << name;
  }
}

TEST_F(AwardListTest, MarksTheSelectionReceivedOrNotAndSkipsALockedMember) {
  // Added before docking and with the same date as Star and Pin, so the opening filter lists all
  // three.
  Award(kAnn, "Ribbon", "2026-2027", "2026-11-11", "'No'");
  TFormAwardList* w = Dock();
  ASSERT_NE(w, nullptr);
  const std::string three = "Award_Name in ('Star', 'Pin', 'Ribbon')";
  // No date in the header: received without a date.
  ASSERT_TRUE(ui().Retype(w->deDateReceived, ""));
  ASSERT_TRUE(SelectAwards(w, {"Star", "Pin", "Ribbon"}));
  ASSERT_TRUE(ui().Key(w->cxGrid, 'R', ssCtrl));
  // The empty text between the commas is the missing date. Pin, whose flag was NULL, is marked
  // like the others.
  EXPECT_EQ(Rows("select Award_Received, Date_Received, Modified_By from Award where " + three),
            "Yes,,100|Yes,,100|Yes,,100");
  // Marking clears the selection, so each later step has to select its rows again.
  EXPECT_EQ(w->View()->SelectedRowCount(), 0);
  // With a date: that date.
  ASSERT_TRUE(ui().Retype(w->deDateReceived, DateToStr(kNov4)));
  ASSERT_TRUE(SelectAwards(w, {"Star", "Pin", "Ribbon"}));
  ASSERT_TRUE(ui().Key(w->cxGrid, 'R', ssCtrl));
  EXPECT_EQ(Count("Award where " + three + " and Award_Received = 'Yes' and Date_Received = '2026-11-04'"), 3);
  // Not received: "No" and no date.
  ASSERT_TRUE(SelectAwards(w, {"Star", "Pin", "Ribbon"}));
  ASSERT_TRUE(ui().Key(w->cxGrid, 'T', ssCtrl));
  EXPECT_EQ(Count("Award where " + three + " and Award_Received = 'No' and Date_Received is null"), 3);
  // Bob checked out: his award stays as it was.
  Exec("update Person set IsCheckedOut = True where Person_ID = 9402");
  // The expected box is announced before the key press, because it opens while the key is being
  // handled.
  ui().Expect(Box::Information("The record for Bob Tester is locked and cannot be changed."));
  ASSERT_TRUE(SelectAwards(w, {"Star", "Pin"}));
  ASSERT_TRUE(ui().Key(w->cxGrid, 'R', ssCtrl));
  // Pin reads "No" rather than NULL because the step with Ctrl+T wrote that value; the locked
  // record only kept it from turning to "Yes".
  EXPECT_EQ(Rows("select Award_Name, Award_Received from Award where Award_Name in ('Star', 'Pin') order by "
                 "Award_Name"),
            "Pin,No|Star,Yes");
  EXPECT_EQ(w->View()->SelectedRowCount(), 0);
}

TEST_F(AwardListTest, DeletesTheSelectionButNotALockedMembersAward) {
  // Only Star takes part in the stock count, so deleting it should move the quantity by exactly
  // one.
  Exec("update Award set AdjustInventory = True where Award_Name = 'Star'");
  const std::string stock = "select qty_in_stock from Inventory where Item_Number = 'KA3021'";
  const int before = std::stoi(Value(stock));
  TFormAwardList* w = Dock();
  ASSERT_NE(w, nullptr);
  // Nothing selected while rows exist.
  w->View()->ClearSelection();
  ui().Expect(Box::Warning("No records are currently selected. Please try again."));
  ASSERT_TRUE(ui().Key(w->cxGrid, 'D', ssCtrl));
  // One award: its own question; answered No nothing goes.
  ASSERT_TRUE(SelectAwards(w, {"Star"}));
  ui().Expect(Box::Question("Delete the Star Award record for Ann Tester?")).Answer(mrNo);
  ASSERT_TRUE(ui().Key(w->cxGrid, 'D', ssCtrl));
  EXPECT_EQ(Count("Award"), 4);
  // Two, one of a checked-out member.
  Exec("update Person set IsCheckedOut = True where Person_ID = 9402");
  // Bob's record was changed behind the open list, so the list is refreshed first and the rows are
  // selected afterwards.
  w->ActionRefresh->Execute();
  ASSERT_TRUE(SelectAwards(w, {"Star", "Pin"}));
  ui().Expect(Box::Question("Delete all of the selected Award records?")).Answer(mrYes);
  // Both boxes come from one key press: the question about the whole selection, then the notice
  // for the member who is skipped.
  ui().Expect(Box::Information("The record for Bob Tester is locked and cannot be deleted."));
  ASSERT_TRUE(ui().Key(w->cxGrid, 'D', ssCtrl));
  EXPECT_EQ(Count("Award where Award_Name = 'Star'"), 0);
  EXPECT_EQ(Count("Award where Award_Name = 'Pin'"), 1);
  // The log gets one entry, for Star; the skipped Pin leaves none.
  EXPECT_EQ(Count("Deletion_Log where TableName = 'Award'"), 1);
  // One piece of Star's item returns to stock, compared with the quantity read before the list was
  // opened.
  EXPECT_EQ(std::stoi(Value(stock)), before + 1);
  EXPECT_EQ(Names(w), Expected("Club_Year = '2026-2027' and Date_Earned = '2026-11-11'"));
  EXPECT_EQ(w->View()->SelectedRowCount(), 0);
}

}  // namespace
}  // namespace ks
