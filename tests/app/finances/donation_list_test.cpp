// The donation list (list 4) over the business fixture, docked on a stand-in
// main window's Donations tab and for one member.  Besides the sample's
// offering rows, donations of the test's own:
//   Ann  2026-2027  Building   25.00  (an award was given for it)
//   Ann  2025-2026  Missions   10.00
//   Bob  2026-2027  Offering    5.00  an offering row
//   Bob  2026-2027  Offering    0.00  an offering row
//   Cal  2026-2027  Missions    7.00
//   Ann  no year    Missions    3.00
//   -2   2026-2027  Building    4.00  of a deleted member
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/finances/donation_lists.h"
#include "app/finances/finances_registration.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/members/member_window.h"
#include "app/members/members_registration.h"
#include "platform/grid/griddriver.h"
#include "platform/runtime/formatfloat.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"
#include "tests/app/foundation/tabbed_main_shell.h"
#include "tests/app/main/business_fixture.h"

namespace ks {
namespace donation_list_test {
namespace {

using kstest::foundation::TTabbedMainShell;

constexpr int32_t kAnn = 9411, kBob = 9412, kCal = 9413;

// Stands in for the donation dialog: records what it was set up with, and
// on OK adds a donation of its own.
struct TDialogCall {
  int Record = -1, Person = -1;
};
TDialogCall GCall;
class TRecordingDonationDlg : public TForm, public IRecordDialog {
 public:
  using TForm::TForm;
  void SetupRecord(int aRecord_ID, int aPerson_ID) override { GCall = {aRecord_ID, aPerson_ID}; }
};

class DonationListTest : public kstest::foundation::BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    SetIsPrimaryDatabase(true);
    FManager = std::make_unique<TFormManager>();
    SetFormManager(FManager.get());
    FShell = std::make_unique<TTabbedMainShell>(
        TTabbedMainShell::TTabs{{"TabSheetDonationsDonations", "Donations"}, {"cxTabSheetDonations", "Member Donations"}},
        TTabbedMainShell::TLook{.Width = 1200, .Height = 700});
    RegisterFinanceWindows();
    TFormManager::RegisterDialogClass("TFormDonationDlg",
                                      [](TComponent* Owner) -> TForm* { return new TRecordingDonationDlg(Owner); });
    GCall = {};
    Member(kAnn, "Ann", "Sparks");
    Member(kBob, "Bob", "T&T");
    // A club date of the year before, so that "Show:" offers that year.
    Exec("insert into Club_Session (Club_Name, Club_Year, Week_Number, Session_Date, IsClubDate) values ('Sparks', "
         "'2025-2026', 1, '2025-09-10', True)");
    Member(kCal, "Cal", "Sparks", "Leader");
    Donation(kAnn, "'2026-2027'", "Building", "25", false);
    Donation(kAnn, "'2025-2026'", "Missions", "10", false);
    Donation(kBob, "'2026-2027'", "Offering", "5", true);
    Donation(kBob, "'2026-2027'", "Offering", "0", true);
    Donation(kCal, "'2026-2027'", "Missions", "7", false);
    Donation(kAnn, "null", "Missions", "3", false);
    Donation(-2, "'2026-2027'", "Building", "4", false);
    Exec("insert into Award (Person_ID, Club_Year, Award_Name, Donation_ID) values (9411, '2026-2027', 'Giver', " +
         IDOf(kAnn, "Building") + ")");
  }
  void TearDown() override {
    for (TForm* f : FManager->Windows()) {
      if (auto* w = dynamic_cast<IRecordWindow*>(f)) w->CancelAllChanges();
      delete f;
    }
    if (TForm* list = FManager->FormsWithList(4)) delete list;
    delete FMemberList;
    FShell.reset();
    SetFormManager(nullptr);
    FManager.reset();
    BusinessTest::TearDown();
  }
  void Donation(int32_t aPerson, const std::string& aYear, const std::string& aFund, const std::string& anAmount,
                bool anOffering) {
    Exec("insert into Donation (Person_ID, Club_Year, Date_Received, Amount, Fund, AutoCreated, Note) values (" +
         std::to_string(aPerson) + ", " + aYear + ", '2026-11-04', " + anAmount + ", '" + aFund + "', " +
         (anOffering ? "True" : "False") + ", 'T" + std::to_string(++FNotes) + "')");
  }
  std::string IDOf(int32_t aPerson, const std::string& aFund, const std::string& anAmount = "") {
    return Value("select min(Donation_ID) from Donation where Person_ID = " + std::to_string(aPerson) +
                 " and Fund = '" + aFund + "'" + (anAmount.empty() ? "" : " and Amount = " + anAmount));
  }
  TFormDonationList* Dock() {
    FManager->DisplayListOnTabSheet(FShell->Tabs[0]);
    Application->ProcessMessages();
    return dynamic_cast<TFormDonationList*>(FManager->FormsWithList(4));
  }
  TFormDonationList* DockForMember(int32_t aPerson) {
    FShell->Pages->SetActivePage(FShell->Tabs[1]);
    FMemberList = MakeForm<TFormDonationList>(Application, FShell->Tabs[1], aPerson);
    Application->ProcessMessages();
    return FMemberList;
  }
  TGridDriver& Grid() {
    if (!FGrid) FGrid = std::make_unique<TGridDriver>(ui());
    return *FGrid;
  }
  // The Donation_ID values the grid shows, sorted, joined by "|".
  static std::string Shown(TFormDonationList* w) {
    TGridView* tv = w->View();
    TGridColumn* c = tv->ColumnByFieldName("Donation_ID");
    std::vector<int> ids;
    for (int r = 0; r < tv->RowCount(); ++r)
      if (tv->Row(r).kind == TGridRow::Data) ids.push_back(tv->DataController().Value(tv->Row(r).record, c).AsInteger());
    std::sort(ids.begin(), ids.end());
    std::string out;
    for (int id : ids) out += (out.empty() ? "" : "|") + std::to_string(id);
    return out;
  }
  std::string Expected(const std::string& aWhere) {
    return Rows("select Donation_ID from Donation where " + aWhere + " order by Donation_ID");
  }
  static int RowOf(TFormDonationList* w, const std::string& anID) {
    TGridView* tv = w->View();
    TGridColumn* c = tv->ColumnByFieldName("Donation_ID");
    for (int r = 0; r < tv->RowCount(); ++r)
      if (tv->Row(r).kind == TGridRow::Data &&
          tv->DataController().Value(tv->Row(r).record, c).AsString() == anID)
        return r;
    return -1;
  }
  std::string Cell(TFormDonationList* w, const std::string& anID, const char* aField) {
    TGridView* tv = w->View();
    const int row = RowOf(w, anID);
    if (row < 0) return "<no row>";
    return tv->CellText(tv->Row(row).record, tv->ColumnByFieldName(aField));
  }
  bool Select(TFormDonationList* w, const std::vector<std::string>& anIDs) {
    std::vector<int> rows;
    for (const std::string& id : anIDs) rows.push_back(RowOf(w, id));
    w->View()->ClearSelection();
    return Grid().Select(w->View(), rows);
  }
  std::string PrintTitle(TFormDonationList* w) {
    w->SetPrintLinkTitles();
    return w->PrintLink()->ReportTitle;
  }
  static std::string Dollars(Currency anAmount) {
    return FormatFloat("$,0.00", static_cast<double>(anAmount.ToDouble()));
  }
  std::unique_ptr<TFormManager> FManager;
  std::unique_ptr<TTabbedMainShell> FShell;
  std::unique_ptr<TGridDriver> FGrid;
  TFormDonationList* FMemberList = nullptr;
  int FNotes = 0;
};

TEST_F(DonationListTest, OpensOnTheYearAndAllShowsEveryDonation) {
  TFormDonationList* w = Dock();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Caption(), "Donations");
  EXPECT_EQ(w->cbClubYear->Text(), "2026-2027");
  EXPECT_EQ(w->cbClubYear->Items[0], "(All)");
  EXPECT_EQ(w->View()->RowCount(), Count("Donation where Club_Year = '2026-2027'"));
  EXPECT_EQ(Shown(w), Expected("Club_Year = '2026-2027'"));
  TGridView* tv = w->View();
  EXPECT_EQ(tv->FooterText(w->colDate_Received),
            Value("select count(*) from Donation where Club_Year = '2026-2027'") + " donations");
  EXPECT_EQ(tv->FooterText(w->colAmount),
            Dollars(Money("select sum(Amount) from Donation where Club_Year = '2026-2027'")));
  ASSERT_TRUE(ui().Select(w->cbClubYear, "2025-2026"));
  EXPECT_EQ(Shown(w), Expected("Club_Year = '2025-2026'"));
  // "(All)": the donation without a club year as well.
  ASSERT_TRUE(ui().Select(w->cbClubYear, "(All)"));
  EXPECT_EQ(Shown(w), Expected("Donation_ID > 0"));
  EXPECT_NE(RowOf(w, IDOf(kAnn, "Missions", "3")), -1);
  EXPECT_EQ(tv->FooterText(w->colAmount), Dollars(Money("select sum(Amount) from Donation")));
  EXPECT_EQ(PrintTitle(w), "Donations");
  // A year change of the program selects the new year.
  SetCurrentClubYear("2025-2026");
  FManager->SetClubYearOnForms();
  EXPECT_EQ(w->cbClubYear->Text(), "2025-2026");
  EXPECT_EQ(Shown(w), Expected("Club_Year = '2025-2026'"));
}

TEST_F(DonationListTest, CalculatedColumnsAndTheDeletedMembersRow) {
  TFormDonationList* w = Dock();
  ASSERT_NE(w, nullptr);
  const std::string ann = IDOf(kAnn, "Building");
  EXPECT_EQ(Cell(w, ann, "vMemberName"), "Tester, Ann");
  EXPECT_EQ(Cell(w, ann, "vMemberType"), "Clubber");
  EXPECT_EQ(Cell(w, ann, "vMemberClubName"), "Sparks");
  EXPECT_EQ(Cell(w, IDOf(kCal, "Missions"), "vMemberType"), "Leader");
  const std::string gone = IDOf(-2, "Building");
  EXPECT_EQ(Cell(w, gone, "vMemberName"), "");
  // Open Member only for a living member's row.
  ASSERT_TRUE(Select(w, {gone}));
  w->UpdateActions();
  EXPECT_FALSE(w->ActionOpenMember->Enabled());
  ASSERT_TRUE(Select(w, {ann}));
  w->UpdateActions();
  EXPECT_TRUE(w->ActionOpenMember->Enabled());
}

TEST_F(DonationListTest, AMembersTabShowsOnlyHisDonationsWithoutTheMemberColumns) {
  TFormDonationList* w = DockForMember(kAnn);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Shown(w), Expected("Person_ID = 9411 and Club_Year = '2026-2027'"));
  for (const char* year : {"(All)", "2025-2026"}) {
    SCOPED_TRACE(year);
    ASSERT_TRUE(ui().Select(w->cbClubYear, year));
    EXPECT_EQ(Shown(w), Expected(std::string("Person_ID = 9411") +
                                 (std::string(year) == "(All)" ? "" : " and Club_Year = '2025-2026'")));
  }
  for (TGridColumn* c : {w->colvMemberType, w->colvMemberName, w->colvMemberClubName}) EXPECT_FALSE(c->Visible());
  EXPECT_FALSE(w->ActionOpenMember->Visible());
  EXPECT_EQ(PrintTitle(w), "Donations given by Ann Tester");
}

TEST_F(DonationListTest, TheMemberWindowsDonationsTabDocksHisList) {
  RegisterMemberWindow();
  FManager->OpenForm("TFormMember", kBob);
  TFormMember* member = nullptr;
  for (TForm* f : FManager->Windows())
    if (auto* m = dynamic_cast<TFormMember*>(f)) member = m;
  ASSERT_NE(member, nullptr);
  ASSERT_TRUE(ui().Select(member->cxPageControlMember, member->cxTabSheetDonations->Caption()));
  auto* w = dynamic_cast<TFormDonationList*>(member->MemberList(4).Get());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Parent(), member->cxTabSheetDonations);
  EXPECT_EQ(Shown(w), Expected("Person_ID = 9412 and Club_Year = '2026-2027'"));
}

TEST_F(DonationListTest, NewAndOpenHandTheDialogTheRowsIDsAndOkRefreshes) {
  TFormDonationList* w = Dock();
  ASSERT_NE(w, nullptr);
  const auto ok = [this](TRecordingDonationDlg& d, TUiDriver&) {
    Donation(kCal, "'2026-2027'", "Added", "1", false);
    d.SetModalResult(mrOk);
  };
  ui().ExpectModal<TRecordingDonationDlg>(ok);
  w->ActionNew->Execute();
  EXPECT_EQ(GCall.Record, 0);
  EXPECT_EQ(GCall.Person, 0);
  EXPECT_NE(RowOf(w, IDOf(kCal, "Added")), -1);
  const std::string cal = IDOf(kCal, "Missions");
  ui().ExpectModal<TRecordingDonationDlg>([](TRecordingDonationDlg& d, TUiDriver&) { d.SetModalResult(mrCancel); });
  ASSERT_TRUE(Grid().DoubleClick(w->View(), RowOf(w, cal)));
  EXPECT_EQ(GCall.Record, std::stoi(cal));
  EXPECT_EQ(GCall.Person, kCal);
  ASSERT_TRUE(Select(w, {IDOf(kAnn, "Building")}));
  ui().ExpectModal<TRecordingDonationDlg>([](TRecordingDonationDlg& d, TUiDriver&) { d.SetModalResult(mrCancel); });
  w->ActionOpen->Execute();
  EXPECT_EQ(GCall.Record, std::stoi(IDOf(kAnn, "Building")));
  EXPECT_EQ(GCall.Person, kAnn);
  // His tab hands the dialog the member.
  TFormDonationList* m = DockForMember(kBob);
  ui().ExpectModal<TRecordingDonationDlg>([](TRecordingDonationDlg& d, TUiDriver&) { d.SetModalResult(mrCancel); });
  m->ActionNew->Execute();
  EXPECT_EQ(GCall.Record, 0);
  EXPECT_EQ(GCall.Person, kBob);
}

TEST_F(DonationListTest, DeleteAsksAndSkipsLockedDonorsAndOfferingsWithAnAmount) {
  TFormDonationList* w = Dock();
  ASSERT_NE(w, nullptr);
  const std::string building = IDOf(kAnn, "Building"), offering = IDOf(kBob, "Offering", "5"),
                    zero = IDOf(kBob, "Offering", "0"), cal = IDOf(kCal, "Missions");
  Exec("update Person set IsCheckedOut = True where Person_ID = 9413");
  struct TCase {
    std::vector<std::string> Selected;
    const char* Question;
    TModalResult Answer;
    std::vector<std::string> Infos;
    std::vector<std::string> Gone, Kept;
  };
  const TCase cases[] = {
      {{building}, "Delete the 11/4/2026 Donation record for Ann Tester?", mrNo, {}, {}, {building}},
      {{building, cal}, "Delete all of the selected Donation records?", mrNo, {}, {}, {building, cal}},
      {{building, offering, cal},
       "Delete all of the selected Donation records?",
       mrYes,
       {"The record for Bob Tester was created by the system to track Offerings entered on the Check-in screen.  It "
        "could not be deleted since the Amount was not $0.00.",
        "The record for Cal Tester is locked and cannot be deleted."},
       {building},
       {offering, cal}},
      {{zero}, "Delete the 11/4/2026 Donation record for Bob Tester?", mrYes, {}, {zero}, {offering}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Question);
    ASSERT_TRUE(Select(w, c.Selected));
    ui().Expect(Box::Question(c.Question)).Answer(c.Answer);
    for (const std::string& info : c.Infos) ui().Expect(Box::Information(info));
    w->ActionDelete->Execute();
    for (const std::string& id : c.Gone) {
      EXPECT_EQ(Count("Donation where Donation_ID = " + id), 0) << id;
      EXPECT_EQ(RowOf(w, id), -1);
    }
    for (const std::string& id : c.Kept) EXPECT_EQ(Count("Donation where Donation_ID = " + id), 1) << id;
    if (c.Answer == mrYes) EXPECT_EQ(w->View()->SelectedRowCount(), 0);
  }
  EXPECT_EQ(Count("Award where Award_Name = 'Giver'"), 0);
  EXPECT_EQ(Count("Deletion_Log where TableName = 'Donation'"), 2);
}

}  // namespace
}  // namespace donation_list_test
}  // namespace ks
