// The event list (list 1) over the business fixture, docked on a stand-in
// main window's Events tab and for one member.  Events of the test's own:
//   Ann     2026-2027  Campout  (two awards were given for it)
//   Ann     2025-2026  Rally
//   Bob     2026-2027  Hike
//   Ann     no year    Picnic
//   sample  2026-2027  Derby    a sample member with a birth date
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/members/member_window.h"
#include "app/members/members_registration.h"
#include "app/programme/event_list.h"
#include "app/programme/programme_registration.h"
#include "platform/grid/griddriver.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"
#include "tests/app/foundation/tabbed_main_shell.h"
#include "tests/app/main/business_fixture.h"

namespace ks {
namespace event_list_test {
namespace {

using kstest::foundation::TTabbedMainShell;

constexpr int32_t kAnn = 9421, kBob = 9422;

struct TDialogCall {
  int Record = -1, Person = -1;
};
TDialogCall GCall;
// Stands in for the event dialog: records what it was set up with.
class TRecordingEventDlg : public TForm, public IRecordDialog {
 public:
  using TForm::TForm;
  void SetupRecord(int aRecord_ID, int aPerson_ID) override { GCall = {aRecord_ID, aPerson_ID}; }
};

class EventListTest : public kstest::foundation::BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    SetIsPrimaryDatabase(true);
    FManager = std::make_unique<TFormManager>();
    SetFormManager(FManager.get());
    FShell = std::make_unique<TTabbedMainShell>(
        TTabbedMainShell::TTabs{{"TabSheetEvents", "Events"}, {"cxTabSheetEvents", "Member Events"}},
        TTabbedMainShell::TLook{.Width = 1200, .Height = 700});
    RegisterProgrammeWindows();
    TFormManager::RegisterDialogClass("TFormEventDlg",
                                      [](TComponent* Owner) -> TForm* { return new TRecordingEventDlg(Owner); });
    GCall = {};
    Member(kAnn, "Ann", "Sparks");
    Member(kBob, "Bob", "T&T");
    // A club date of the year before, so that "Show:" offers that year.
    Exec("insert into Club_Session (Club_Name, Club_Year, Week_Number, Session_Date, IsClubDate) values ('Sparks', "
         "'2025-2026', 1, '2025-09-10', True)");
    FSample = std::stoi(Value("select min(Person_ID) from Person where Person_ID < 9000 and Birth_Date > '1990-01-01'"));
    Event(kAnn, "'2026-2027'", "Campout");
    Event(kAnn, "'2025-2026'", "Rally");
    Event(kBob, "'2026-2027'", "Hike");
    Event(kAnn, "null", "Picnic");
    Event(FSample, "'2026-2027'", "Derby");
    for (const char* award : {"Camper", "Tent"})
      Exec(std::string("insert into Award (Person_ID, Club_Year, Award_Name, Event_ID) values (9421, '2026-2027', '") +
           award + "', " + IDOf("Campout") + ")");
  }
  void TearDown() override {
    for (TForm* f : FManager->Windows()) {
      if (auto* w = dynamic_cast<IRecordWindow*>(f)) w->CancelAllChanges();
      delete f;
    }
    if (TForm* list = FManager->FormsWithList(1)) delete list;
    delete FMemberList;
    FShell.reset();
    SetFormManager(nullptr);
    FManager.reset();
    BusinessTest::TearDown();
  }
  void Event(int32_t aPerson, const std::string& aYear, const std::string& aName) {
    Exec("insert into Event (Person_ID, Club_Year, Event_Name, Event_Date, Location) values (" +
         std::to_string(aPerson) + ", " + aYear + ", '" + aName + "', '2026-10-03', 'Park')");
  }
  std::string IDOf(const std::string& aName) {
    return Value("select Event_ID from Event where Event_Name = '" + aName + "'");
  }
  TFormEventList* Dock() {
    FManager->DisplayListOnTabSheet(FShell->Tabs[0]);
    Application->ProcessMessages();
    return dynamic_cast<TFormEventList*>(FManager->FormsWithList(1));
  }
  TFormEventList* DockForMember(int32_t aPerson) {
    FShell->Pages->SetActivePage(FShell->Tabs[1]);
    FMemberList = MakeForm<TFormEventList>(Application, FShell->Tabs[1], aPerson);
    Application->ProcessMessages();
    return FMemberList;
  }
  TGridDriver& Grid() {
    if (!FGrid) FGrid = std::make_unique<TGridDriver>(ui());
    return *FGrid;
  }
  // The event names the grid shows, sorted, joined by "|".
  static std::string Shown(TFormEventList* w) {
    TGridView* tv = w->View();
    TGridColumn* c = tv->ColumnByFieldName("Event_Name");
    std::vector<std::string> names;
    for (int r = 0; r < tv->RowCount(); ++r)
      if (tv->Row(r).kind == TGridRow::Data) names.push_back(tv->DataController().Value(tv->Row(r).record, c).AsString());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : "|") + n;
    return out;
  }
  std::string Expected(const std::string& aWhere) {
    return Rows("select Event_Name from Event where " + aWhere + " order by Event_Name");
  }
  static int RowOf(TFormEventList* w, const std::string& aName) {
    TGridView* tv = w->View();
    TGridColumn* c = tv->ColumnByFieldName("Event_Name");
    for (int r = 0; r < tv->RowCount(); ++r)
      if (tv->Row(r).kind == TGridRow::Data && tv->DataController().Value(tv->Row(r).record, c).AsString() == aName)
        return r;
    return -1;
  }
  std::string Cell(TFormEventList* w, const std::string& aName, const char* aField) {
    TGridView* tv = w->View();
    const int row = RowOf(w, aName);
    if (row < 0) return "<no row>";
    return tv->CellText(tv->Row(row).record, tv->ColumnByFieldName(aField));
  }
  bool Select(TFormEventList* w, const std::vector<std::string>& aNames) {
    std::vector<int> rows;
    for (const std::string& n : aNames) rows.push_back(RowOf(w, n));
    w->View()->ClearSelection();
    return Grid().Select(w->View(), rows);
  }
  std::string PrintTitle(TFormEventList* w) {
    w->SetPrintLinkTitles();
    return w->PrintLink()->ReportTitle;
  }
  std::unique_ptr<TFormManager> FManager;
  std::unique_ptr<TTabbedMainShell> FShell;
  std::unique_ptr<TGridDriver> FGrid;
  TFormEventList* FMemberList = nullptr;
  int32_t FSample = 0;
};

TEST_F(EventListTest, OpensOnTheYearAndAllShowsEveryEvent) {
  TFormEventList* w = Dock();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Caption(), "Events");
  EXPECT_EQ(w->lblHeader->Caption(),
            "Events that members have attended may be entered here, or directly from a member's record.");
  EXPECT_EQ(w->cbClubYear->Text(), "2026-2027");
  EXPECT_EQ(Shown(w), Expected("Club_Year = '2026-2027'"));
  EXPECT_EQ(w->View()->FooterText(w->colEvent_Name),
            Value("select count(*) from Event where Club_Year = '2026-2027'") + " events");
  ASSERT_TRUE(ui().Select(w->cbClubYear, "(All)"));
  EXPECT_EQ(Shown(w), Expected("Event_ID > 0"));
  EXPECT_NE(RowOf(w, "Picnic"), -1);
  EXPECT_EQ(PrintTitle(w), "Events");
  // A year change of the program selects the new year.
  SetCurrentClubYear("2025-2026");
  FManager->SetClubYearOnForms();
  EXPECT_EQ(w->cbClubYear->Text(), "2025-2026");
  EXPECT_EQ(Shown(w), Expected("Club_Year = '2025-2026'"));
}

TEST_F(EventListTest, TheMemberColumnsAreTheRoutinesValues) {
  TFormEventList* w = Dock();
  ASSERT_NE(w, nullptr);
  const std::string id = std::to_string(FSample);
  EXPECT_EQ(Cell(w, "Derby", "vMember_Name"), Value("select Filing_Name from Person where Person_ID = " + id));
  EXPECT_EQ(Cell(w, "Derby", "vMember_Type"), Value("select Member_Type from Person where Person_ID = " + id));
  EXPECT_EQ(Cell(w, "Derby", "vGrade"), Value("select Grade from Person where Person_ID = " + id));
  EXPECT_EQ(Cell(w, "Derby", "vGender"), Value("select Gender from Person where Person_ID = " + id));
  EXPECT_EQ(Cell(w, "Derby", "vBirth_Date"), Value("select Birth_Date from Person where Person_ID = " + id));
  EXPECT_EQ(Cell(w, "Derby", "vClub_Name"), Main().GetPrimaryClubNameForMember(FSample));
  EXPECT_EQ(Cell(w, "Derby", "vPrimary_Phone"), Main().GetPrimaryPhoneByPersonID(FSample));
  EXPECT_EQ(Cell(w, "Derby", "vPrimary_Email"), Main().GetPrimaryEmailByPersonID(FSample));
  EXPECT_FALSE(Cell(w, "Derby", "vPrimary_Phone").empty());
  EXPECT_EQ(Cell(w, "Campout", "vClub_Name"), "Sparks");
  EXPECT_EQ(Cell(w, "Campout", "vBirth_Date"), "");
}

TEST_F(EventListTest, AMembersTabShowsOnlyHisEventsWithoutTheMemberColumns) {
  TFormEventList* w = DockForMember(kAnn);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Shown(w), "Campout");
  ASSERT_TRUE(ui().Select(w->cbClubYear, "(All)"));
  EXPECT_EQ(Shown(w), "Campout|Picnic|Rally");
  ASSERT_TRUE(ui().Select(w->cbClubYear, "2025-2026"));
  EXPECT_EQ(Shown(w), "Rally");
  for (TGridColumn* c : {w->colvMember_Name, w->colvPrimary_Phone, w->colvPrimary_Email, w->colvMember_Type,
                         w->colvBirth_Date, w->colvGender, w->colvGrade, w->colvClub_Name})
    EXPECT_FALSE(c->Visible()) << c->Caption;
  EXPECT_EQ(PrintTitle(w), "Events for Ann Tester");
}

TEST_F(EventListTest, TheMemberWindowsEventsTabDocksHisList) {
  RegisterMemberWindow();
  FManager->OpenForm("TFormMember", kBob);
  TFormMember* member = nullptr;
  for (TForm* f : FManager->Windows())
    if (auto* m = dynamic_cast<TFormMember*>(f)) member = m;
  ASSERT_NE(member, nullptr);
  ASSERT_TRUE(ui().Select(member->cxPageControlMember, member->cxTabSheetEvents->Caption()));
  auto* w = dynamic_cast<TFormEventList*>(member->MemberList(1).Get());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Parent(), member->cxTabSheetEvents);
  EXPECT_EQ(Shown(w), "Hike");
}

TEST_F(EventListTest, NewAndOpenHandTheDialogTheRowsIDs) {
  TFormEventList* w = Dock();
  ASSERT_NE(w, nullptr);
  const auto cancel = [](TRecordingEventDlg& d, TUiDriver&) { d.SetModalResult(mrCancel); };
  ui().ExpectModal<TRecordingEventDlg>([this](TRecordingEventDlg& d, TUiDriver&) {
    Event(kBob, "'2026-2027'", "Added");
    d.SetModalResult(mrOk);
  });
  w->ActionNew->Execute();
  EXPECT_EQ(GCall.Record, 0);
  EXPECT_EQ(GCall.Person, 0);
  EXPECT_NE(RowOf(w, "Added"), -1);
  ui().ExpectModal<TRecordingEventDlg>(cancel);
  ASSERT_TRUE(Grid().DoubleClick(w->View(), RowOf(w, "Hike")));
  EXPECT_EQ(GCall.Record, std::stoi(IDOf("Hike")));
  EXPECT_EQ(GCall.Person, kBob);
  ASSERT_TRUE(Select(w, {"Campout"}));
  ui().ExpectModal<TRecordingEventDlg>(cancel);
  w->ActionOpen->Execute();
  EXPECT_EQ(GCall.Record, std::stoi(IDOf("Campout")));
  EXPECT_EQ(GCall.Person, kAnn);
  TFormEventList* m = DockForMember(kAnn);
  ui().ExpectModal<TRecordingEventDlg>(cancel);
  m->ActionNew->Execute();
  EXPECT_EQ(GCall.Person, kAnn);
}

TEST_F(EventListTest, DeleteAsksAndSkipsALockedMember) {
  TFormEventList* w = Dock();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(ui().Select(w->cbClubYear, "(All)"));
  ASSERT_TRUE(Select(w, {"Campout"}));
  ui().Expect(Box::Question("Delete the Campout Event record for Ann Tester?\r\rNote: Award records associated with "
                            "this event will also be deleted."))
      .Answer(mrNo);
  w->ActionDelete->Execute();
  EXPECT_EQ(Count("Event where Event_Name = 'Campout'"), 1);
  Exec("update Person set IsCheckedOut = True where Person_ID = 9422");
  ASSERT_TRUE(Select(w, {"Campout", "Hike", "Picnic"}));
  ui().Expect(Box::Question("Delete all of the selected Event records?\r\rNote: Award records associated with these "
                            "events will also be deleted."))
      .Answer(mrYes);
  ui().Expect(Box::Information("The record for Bob Tester is locked and cannot be deleted."));
  w->ActionDelete->Execute();
  EXPECT_EQ(Expected("Event_ID > 0"), "Derby|Hike|Rally");
  EXPECT_EQ(Shown(w), "Derby|Hike|Rally");
  EXPECT_EQ(Count("Award where Award_Name in ('Camper', 'Tent')"), 0);
  EXPECT_EQ(Count("Deletion_Log where TableName = 'Event'"), 2);
  EXPECT_EQ(w->View()->SelectedRowCount(), 0);
}

}  // namespace
}  // namespace event_list_test
}  // namespace ks
