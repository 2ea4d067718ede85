// The award rules window over a copy of the starting folder, made by the
// window manager and docked on a stand-in administration tab: the book
// pages and their notices, the defaults and checks of new rule rows, the
// award choices, the inventory item menu and the leadership service
// requirement.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/programme/admin_awards.h"
#include "app/programme/programme_registration.h"
#include "platform/grid/griddriver.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"
#include "tests/app/main/business_fixture.h"

namespace ks {
namespace {

using kstest::foundation::Day;

// The current club date in these tests, which new rule rows are expected to take as their
// Effective date.
const TDateTime kAdminClubDate = Day(2026, 11, 11);

// List 5 (service history) as the window manager sees it: it only notes
// that it was marked for refresh.
class TServiceListStandIn : public TForm, public IManagedList {
 public:
  using TForm::TForm;
  TForm* ListForm() override { return this; }
  void TryToRefreshTheList(bool aReally) override { Marked = Marked || aReally; }
  bool NeedsRefreshing() const override { return Marked; }
  bool AutoRefresh() const override { return true; }
  bool Marked = false;
};

class AdminAwardsTest : public kstest::foundation::BusinessTest {
 protected:
  std::string SourceDataFolder() override { return kstest::foundation::StartingDataFolder(); }
  void SetUp() override {
    BusinessTest::SetUp();
    SetIsPrimaryDatabase(true);
    // Two of the awards are Journey book awards.
    const std::string items = Rows("select Item_Number from Inventory where Is_Award = True order by Item_Number");
    for (const std::string& item : {items.substr(0, items.find('|')),
                                    items.substr(items.find('|') + 1, items.find('|', items.find('|') + 1) -
                                                                          items.find('|') - 1)})
      Exec("update Inventory set Is_Book_Award = True, In_Use = True, Base_Club = 'Journey' where Item_Number = '" +
           item + "'");
    FManager = std::make_unique<TFormManager>();
    SetFormManager(FManager.get());
    RegisterProgrammeWindows();
    Admin = new TForm(Application);
    Admin->SetName("FormAdmin");
    Admin->SetBounds(0, 0, 1000, 640);
    auto* pc = new TPageControl(Admin);
    pc->SetParent(Admin);
    pc->SetAlign(TAlign::alClient);
    AwardsTab = new TTabSheet(Admin);
    AwardsTab->SetName("TabSheetAwards");
    AwardsTab->SetCaption("Awards");
    AwardsTab->SetPageControl(pc);
    pc->SetActivePage(AwardsTab);
    Pages = pc;
    Admin->Show();
  }
  // A stand-in list 5 docked on a hidden tab of its own.
  void DockServiceList() {
    TFormManager::RegisterListClass(5, [this](TComponent* Owner, TTabSheet* Tab, int) -> TForm* {
      FServiceList = new TServiceListStandIn(Owner);
      FServiceList->SetParent(Tab);
      return FServiceList;
    });
    auto* tab = new TTabSheet(Admin);
    tab->SetName("TabSheetLeadersService");
    tab->SetCaption("Service");
    tab->SetPageControl(Pages);
    tab->Tag = -1;
    Pages->SetActivePage(AwardsTab);
    FManager->DisplayListOnTabSheet(tab);
  }
  void TearDown() override {
    delete FManager->FormAdminAwards();
    delete FServiceList;
    TFormManager::UnregisterListClass(5);
    delete Admin;
    TFormManager::UnregisterFormClass("TFormInventory");
    SetFormManager(nullptr);
    FManager.reset();
    BusinessTest::TearDown();
  }
  // Made by the manager, docked on the tab as the administration window does.
  TFormAdminAwards* Open() {
    FManager->OpenAdminAwardsForm();
    auto* w = dynamic_cast<TFormAdminAwards*>(FManager->FormAdminAwards());
    EXPECT_NE(w, nullptr);
    if (w == nullptr) return nullptr;
    w->SetParent(AwardsTab);
    w->Show();
    w->OpenAllDatasets();
    Application->ProcessMessages();
    return w;
  }
  TGridDriver& Grid() {
    if (!FGrid) FGrid = std::make_unique<TGridDriver>(ui());
    return *FGrid;
  }
  // The grid's values of one field, joined by "|".
  static std::string Column(TGridView* aView, const char* aField) {
    std::string out;
    TGridColumn* c = aView->ColumnByFieldName(aField);
    for (int r = 0; r < aView->RowCount(); ++r)
      if (aView->Row(r).kind == TGridRow::Data)
        out += (out.empty() ? "" : "|") + aView->DataController().Value(aView->Row(r).record, c).AsString();
    return out;
  }
  static int FocusedRow(TGridView* aView) {
    for (int r = 0; r < aView->RowCount(); ++r)
      if (aView->Row(r).record == aView->FocusedRecord()) return r;
    return -1;
  }
  std::string FirstDescription(const std::string& aWhere) {
    return Value("select Description from Inventory where " + aWhere + " order by Description");
  }
  TForm* Admin = nullptr;
  TPageControl* Pages = nullptr;
  TTabSheet* AwardsTab = nullptr;
  TServiceListStandIn* FServiceList = nullptr;
  std::unique_ptr<TFormManager> FManager;
  std::unique_ptr<TGridDriver> FGrid;
};

// These two conditions exclude each other. They describe the two sets of awards the window offers,
// so they have to change together with the window's own selection.
constexpr const char* kBookAwards = "Is_Book_Award = True and In_Use = True";
constexpr const char* kOtherAwards = "Is_Award = True and Is_Book_Award = False and In_Use = True";

TEST_F(AdminAwardsTest, OpensOnTheCubbiesBooksAndShowsTheBibleReadingNotice) {
  TFormAdminAwards* w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->cxPageControlAwards->ActivePage(), w->tsBookAwards);
  EXPECT_EQ(w->cxPageControlBooks->ActivePage(), w->tsBookSpecific);
  EXPECT_EQ(w->cbBookBaseClub->Text(), "Cubbies");
  EXPECT_EQ(Column(w->cxGridBooksTV, "Book_Name"),
            Rows("select Book_Name from Gen_Book where Base_Club = 'Cubbies' order by Book_Name"));
  // Guards the comparison above, which would also hold if the grid and the query were both empty.
  EXPECT_FALSE(Column(w->cxGridBooksTV, "Book_Name").empty());
  EXPECT_EQ(w->lblBookNotice->Caption(), "");
  struct TCase {
    const char* Club;
    bool Notice;
  };
  // Ends on Cubbies, after Trek, so the removal of a notice is tested as well as its appearance.
  for (const TCase& c : {TCase{"Sparks", false}, TCase{"Journey", true}, TCase{"Trek", true}, TCase{"Cubbies", false}}) {
    SCOPED_TRACE(c.Club);
    ASSERT_TRUE(ui().Select(w->cbBookBaseClub, c.Club));
    EXPECT_EQ(w->lblBookNotice->Caption(), c.Notice ? kBibleReadingNotice : "");
    // The yellow background must come and go with the text; an empty label that stayed yellow
    // would fail here.
    EXPECT_EQ(w->lblBookNotice->Color() == clYellow, c.Notice);
    EXPECT_EQ(Column(w->cxGridBooksTV, "Book_Name"),
              Rows(std::string("select Book_Name from Gen_Book where Base_Club = '") + c.Club + "' order by Book_Name"));
  }
  // The 3-12 page follows its own list.
  ASSERT_TRUE(ui().Select(w->cxPageControlBooks, "Cumulative Book Awards for grades 3-12"));
  EXPECT_EQ(w->lbl312Notice->Caption(), "");
  ASSERT_TRUE(ui().Select(w->cb312BaseClub, "Journey"));
  EXPECT_EQ(w->lbl312Notice->Caption(), kBibleReadingNotice);
  // The first page still has Cubbies selected, so choosing Journey on the 3-12 page must not bring
  // up a notice there.
  EXPECT_EQ(w->lblBookNotice->Caption(), "");
  ASSERT_TRUE(ui().Select(w->cb312BaseClub, "Youth"));
  EXPECT_EQ(w->lbl312Notice->Caption(), "");
}

TEST_F(AdminAwardsTest, TheAwardChoicesAreTheBookOrTheOtherAwards) {
  TFormAdminAwards* w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->AwardLookup()->RecordCount(), Count(std::string("Inventory where ") + kBookAwards));
  // Exactly the two items marked in SetUp. Book awards in the starting data beyond these would
  // make this fail.
  EXPECT_EQ(w->AwardLookup()->RecordCount(), 2);
  ASSERT_TRUE(ui().Select(w->cxPageControlAwards, "Attendance Awards"));
  // Makes sure the comparison below is not between two empty sets.
  EXPECT_GT(w->AwardLookup()->RecordCount(), 0);
  EXPECT_EQ(w->AwardLookup()->RecordCount(), Count(std::string("Inventory where ") + kOtherAwards));
  // Going back must restore the book awards, as the same lookup serves both pages.
  ASSERT_TRUE(ui().Select(w->cxPageControlAwards, "Book Awards"));
  EXPECT_EQ(w->AwardLookup()->RecordCount(), Count(std::string("Inventory where ") + kBookAwards));
}

TEST_F(AdminAwardsTest, OnlyTheShownGridsAwardColumnReadsTheChoices) {
  TFormAdminAwards* w = Open();
  ASSERT_NE(w, nullptr);
  struct TCase {
    TPageControl* Pages;
    const char* Page;
    TGridColumn* Connected;
    const char* Choices;
  };
  const TCase cases[] = {
      {nullptr, "", w->colBookAward_Name, kBookAwards},
      {w->cxPageControlBooks, "Cumulative Book Awards for grades Pre-2", w->colPre2Award_Name, kBookAwards},
      {w->cxPageControlBooks, "Cumulative Book Awards for grades 3-12", w->col312Award_Name, kBookAwards},
      {w->cxPageControlAwards, "Attendance Awards", w->colClubAward_Name, kOtherAwards},
      {w->cxPageControlAttendance, "Church Attendance", w->colChurchAward_Name, kOtherAwards},
      {w->cxPageControlAwards, "Event Awards", nullptr, nullptr},
      {w->cxPageControlAwards, "Book Awards", w->colBookAward_Name, kBookAwards},
  };
  TGridColumn* const columns[] = {w->colBookAward_Name, w->colPre2Award_Name, w->col312Award_Name,
                                  w->colClubAward_Name, w->colChurchAward_Name};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Page);
    if (c.Pages != nullptr) ASSERT_TRUE(ui().Select(c.Pages, c.Page));
    EXPECT_EQ(w->ConnectedAwardLookup(), c.Connected);
    for (TGridColumn* col : columns) {
      const size_t listed = col->View()->EditorListItems(col).size();
      if (col == c.Connected)
        EXPECT_EQ(static_cast<int>(listed), Count(std::string("Inventory where ") + c.Choices)) << col->Name();
      else
        EXPECT_EQ(listed, 0u) << col->Name();
    }
  }
  // The choices show the description, the item number and the base club.
  ASSERT_TRUE(ui().Select(w->cxPageControlAwards, "Book Awards"));
  EXPECT_EQ(TGridView::EditorListCaptions(w->colBookAward_Name),
            (std::vector<std::string>{"Award", "Item #", "Base Club"}));
  const std::vector<std::vector<std::string>> choices = w->cxGridBookAwardsTV->EditorListRows(w->colBookAward_Name);
  ASSERT_FALSE(choices.empty());
  const std::string stored = Rows(std::string("select Description, Item_Number, Base_Club from Inventory where ") +
                                  kBookAwards + " order by Description");
  EXPECT_EQ(choices.front()[0] + "," + choices.front()[1] + "," + choices.front()[2],
            stored.substr(0, stored.find('|')));
  // A refresh on an attendance page keeps that page's choices.
  ASSERT_TRUE(ui().Select(w->cxPageControlAwards, "Attendance Awards"));
  w->Refresh();
  EXPECT_EQ(w->AwardLookup()->RecordCount(), Count(std::string("Inventory where ") + kOtherAwards));
}

TEST_F(AdminAwardsTest, ATypedAwardIsWrittenWhenTheFocusMovesOrTabIsPressed) {
  const std::string bookAward = FirstDescription(kBookAwards);
  const std::string eventAward = FirstDescription("Is_Award = True");
  ASSERT_FALSE(bookAward.empty());
  ASSERT_FALSE(eventAward.empty());
  const auto item = [&](const std::string& aDescription) {
    return Value("select Item_Number from Inventory where Description = '" + aDescription + "'");
  };
  const std::string books0 = Rows("select Book_ID, Book_Name from Gen_Book where Base_Club = 'Cubbies' order by "
                                  "Book_Name");
  const std::string book = books0.substr(0, books0.find(','));
  ASSERT_FALSE(book.empty());
  Exec("delete from Gen_Book_Award");
  Exec("insert into Gen_Book_Award (Book_ID, Award_Name, Item_Number, Effective, Expiration) values (" + book +
       ", 'Old Award', 'OLD1', '2026-09-01', '2030-12-31')");
  Exec("insert into Gen_Event (Event_Name) values ('Kids Rally')");
  Exec("insert into Gen_Event_Award (Event_Name, Award_Name, Item_Number, Sort_Order, Default_AsChecked) values "
       "('Kids Rally', 'Old Award', 'OLD1', 1, False)");
  TFormAdminAwards* w = Open();
  ASSERT_NE(w, nullptr);

  // A book award typed over, then a click on the Effective cell of its row.
  TGridView* books = w->cxGridBookAwardsTV;
  ASSERT_EQ(Column(books, "Award_Name"), "Old Award");
  ASSERT_TRUE(Grid().ClickCell(books, 0, "colBookAward_Name"));
  ASSERT_TRUE(Grid().Key(books, VK_F2));
  ASSERT_TRUE(books->SetEditText(""));
  ASSERT_TRUE(Grid().Type(books, bookAward));
  ASSERT_TRUE(Grid().ClickCell(books, 0, "colBookEffective"));
  EXPECT_FALSE(books->IsEditing());
  EXPECT_EQ(w->qryBookAward->FieldByName("Award_Name")->AsString(), bookAward);
  EXPECT_EQ(w->qryBookAward->FieldByName("Item_Number")->AsString(), item(bookAward));
  w->Save();
  EXPECT_EQ(Rows("select Award_Name, Item_Number from Gen_Book_Award"), bookAward + "," + item(bookAward));

  // An event award typed over and left by Tab.
  ASSERT_TRUE(ui().Select(w->cxPageControlAwards, "Event Awards"));
  ASSERT_TRUE(w->qryEvent->Locate("Event_Name", Variant("Kids Rally"), {}));
  Application->ProcessMessages();
  TGridView* events = w->cxGridEventAwardsTV;
  ASSERT_EQ(Column(events, "Award_Name"), "Old Award");
  ASSERT_TRUE(Grid().ClickCell(events, 0, "colEventAward_Name"));
  ASSERT_TRUE(Grid().Key(events, VK_F2));
  ASSERT_TRUE(events->SetEditText(""));
  ASSERT_TRUE(Grid().Type(events, eventAward));
  ASSERT_TRUE(Grid().Key(events, VK_TAB));
  EXPECT_FALSE(events->IsEditing());
  EXPECT_EQ(events->FocusedColumn(), w->colEventItem_Number);
  EXPECT_EQ(w->qryEventAward->FieldByName("Award_Name")->AsString(), eventAward);
  EXPECT_EQ(w->qryEventAward->FieldByName("Item_Number")->AsString(), item(eventAward));
  w->Save();
  EXPECT_EQ(Rows("select Event_Name, Award_Name, Item_Number from Gen_Event_Award"),
            "Kids Rally," + eventAward + "," + item(eventAward));
}

TEST_F(AdminAwardsTest, NewRowsGetTheirDefaultsAndChecks) {
  const std::string bookAward = FirstDescription(kBookAwards);
  const std::string otherAward = FirstDescription(kOtherAwards);
  ASSERT_FALSE(bookAward.empty());
  ASSERT_FALSE(otherAward.empty());
  const std::string bookItem = Value("select Item_Number from Inventory where Description = '" + bookAward + "'");
  TFormAdminAwards* w = Open();
  ASSERT_NE(w, nullptr);

  // A book award: the club date, the end of 2030, and no post without an award.
  const int books = Count("Gen_Book_Award");
  TDataSet* d = w->qryBookAward;
  d->Append();
  EXPECT_EQ(d->FieldByName("Effective")->AsDateTime(), kAdminClubDate);
  EXPECT_EQ(d->FieldByName("Expiration")->AsDateTime(), Day(2030, 12, 31));
  // The refused post shows this message and then throws EAbort. The row stays in insert state, so
  // the user can still choose an award and post the same row.
  ui().Expect(Box::Information(kAwardMustBeSelected));
  EXPECT_THROW(d->Post(), EAbort);
  EXPECT_EQ(d->State(), dsInsert);
  EXPECT_EQ(Count("Gen_Book_Award"), books);
  // Deleting an existing pair first keeps the key free.
  Exec("delete from Gen_Book_Award where Item_Number = '" + bookItem + "' and Book_ID = " +
       d->FieldByName("Book_ID")->AsString());
  // The award column's choice, as its editor writes it.
  d->FieldByName("Award_Name")->SetAsString(bookAward);
  // Choosing an award by name also fills in its item number.
  EXPECT_EQ(d->FieldByName("Item_Number")->AsString(), bookItem);
  // Posts only while the row is still being edited or inserted.
  if (IsEditMode(d->State())) d->Post();
  EXPECT_EQ(Count("Gen_Book_Award where Item_Number = '" + bookItem + "' and Expiration = '2030-12-31'"), 1);

  // A cumulative award on the 3-12 page: the page's club and count.
  ASSERT_TRUE(ui().Select(w->cxPageControlBooks, "Cumulative Book Awards for grades 3-12"));
  ASSERT_TRUE(ui().Select(w->cb312BaseClub, "Journey"));
  ASSERT_TRUE(ui().Select(w->cb312Books, "3"));
  ksdb::TKSDBTable* accum = w->tblAccum312;
  accum->Append();
  // The club and the count are set to values that differ from the page's Journey and 3. The stored
  // row must have the page's values, so what is written here is replaced before the row is saved.
  accum->FieldByName("Base_Club")->SetAsString("Trek");
  accum->FieldByName("Books_Completed")->SetAsInteger(7);
  accum->FieldByName("Award_Name")->SetAsString(bookAward);
  EXPECT_EQ(accum->FieldByName("Item_Number")->AsString(), bookItem);
  // A name that belongs to no award is put in and the item number is set again. The stored row has
  // the award's description, so the item number decides the name.
  accum->FieldByName("Award_Name")->SetAsString("typed over");
  accum->FieldByName("Item_Number")->SetAsString(bookItem);
  accum->Post();
  EXPECT_EQ(Rows("select Base_Club, Books_Completed, Award_Name, Expiration from Gen_Accum_Book_Award where "
                 "Item_Number = '" + bookItem + "' and Base_Club = 'Journey' and Books_Completed = 3"),
            "Journey,3," + bookAward + "," + DateToStr(Day(2030, 12, 31)));
  EXPECT_EQ(Count("Gen_Accum_Book_Award where Base_Club = 'Trek' and Books_Completed = 7"), 0);
  // The table shows only the rows for the club and count chosen on the page; the loop below checks
  // the same on each row.
  EXPECT_EQ(static_cast<int>(accum->RecordCount()),
            Count("Gen_Accum_Book_Award where Base_Club = 'Journey' and Books_Completed = 3"));
  for (accum->First(); !accum->Eof(); accum->Next()) {
    EXPECT_EQ(accum->FieldByName("Base_Club")->AsString(), "Journey");
    EXPECT_EQ(accum->FieldByName("Books_Completed")->AsInteger(), 3);
  }

  // A Pre-2 row left in edit is posted by Save.
  ASSERT_TRUE(ui().Select(w->cxPageControlBooks, "Cumulative Book Awards for grades Pre-2"));
  ASSERT_TRUE(ui().Select(w->cbPre2Books, "9"));
  // Left unposted on purpose, with neither club nor name set. Save has to post it, and the row
  // then carries the page's club, Cubbies, and the name that goes with the item.
  w->tblAccumPre2->Append();
  w->tblAccumPre2->FieldByName("Item_Number")->SetAsString(bookItem);
  w->Save();
  EXPECT_EQ(Rows("select Base_Club, Award_Name from Gen_Accum_Book_Award where Books_Completed = 9 and "
                 "Item_Number = '" + bookItem + "'"),
            "Cubbies," + bookAward);

  // An attendance award on "Church Attendance".
  ASSERT_TRUE(ui().Select(w->cxPageControlAwards, "Attendance Awards"));
  ASSERT_TRUE(ui().Select(w->cxPageControlAttendance, "Church Attendance"));
  ksdb::TKSDBTable* att = w->tblAttendanceAward;
  att->Append();
  // The category comes from the selected attendance page and is set as soon as the row is begun.
  EXPECT_EQ(att->FieldByName("Category")->AsString(), "SS");
  att->FieldByName("Base_Club")->SetAsString("Sparks");
  att->FieldByName("Award_Name")->SetAsString(otherAward);
  att->Post();
  // There is no condition in this query, so it also shows that the table holds no other row. The
  // item number and both user stamps were filled in without the test setting them.
  EXPECT_EQ(Rows("select Category, Award_Item_Number, Created_By, Modified_By from Gen_Attendance_Award"),
            "SS," + Value("select Item_Number from Inventory where Description = '" + otherAward + "'") + ",100,100");

  // An event award: the focused event, not ticked.
  Exec("insert into Gen_Event (Event_Name) values ('Kids Rally')");
  ASSERT_TRUE(ui().Select(w->cxPageControlAwards, "Event Awards"));
  // The event was inserted by SQL after the window had opened its data, so the query has to be
  // reopened before the event can be found.
  w->qryEvent->Close();
  w->qryEvent->Open();
  ASSERT_TRUE(w->qryEvent->Locate("Event_Name", Variant("Kids Rally"), {}));
  w->qryEventAward->Append();
  EXPECT_EQ(w->qryEventAward->FieldByName("Event_Name")->AsString(), "Kids Rally");
  EXPECT_FALSE(w->qryEventAward->FieldByName("Default_AsChecked")->AsBoolean());
  // An empty field could read as false too; this makes sure that false was really written.
  EXPECT_FALSE(w->qryEventAward->FieldByName("Default_AsChecked")->IsNull());
  w->qryEventAward->Cancel();

  // A Journey pin row: the next key, the club date, the end of 2030, and
  // the item of the chosen name.
  ASSERT_TRUE(ui().Select(w->cxPageControlAwards, "Journey Pin Awards"));
  const std::string journey = Value("select Description from Inventory where Is_Award = True and Is_Book_Award = "
                                    "True and In_Use = True and Base_Club = 'Journey' order by Description");
  ASSERT_FALSE(journey.empty());
  // The leading "0" covers an empty table: no maximum gives "0", so the next key is 1, while a
  // maximum of 12 gives "012", read as 12, and the next key is 13.
  const int next = std::stoi("0" + Value("select max(Journey_Award_Pin_ID) from Gen_Journey_Pin_Award")) + 1;
  // The table belongs to the data module, not to the window, yet its new rows are expected to get
  // the defaults while the window is open.
  ksdb::TKSDBTable* pins = DM1()->tblGen_Journey_Pin_Award;
  pins->Append();
  EXPECT_EQ(pins->FieldByName("Journey_Award_Pin_ID")->AsInteger(), next);
  EXPECT_EQ(pins->FieldByName("Effective")->AsDateTime(), kAdminClubDate);
  EXPECT_EQ(pins->FieldByName("Expiration")->AsDateTime(), Day(2030, 12, 31));
  // The name must be among the choices of the pin column before it is assigned; the item number
  // then follows from it.
  EXPECT_NE(std::find(w->colPinAward_1_Name->Properties().Items.begin(), w->colPinAward_1_Name->Properties().Items.end(),
                      journey),
            w->colPinAward_1_Name->Properties().Items.end());
  pins->FieldByName("Award_1_Name")->SetAsString(journey);
  EXPECT_EQ(pins->FieldByName("Award_1_Item_Number")->AsString(),
            Value("select Item_Number from Inventory where Description = '" + journey + "'"));
  // The row was needed only for its defaults, so nothing is stored.
  pins->Cancel();
}

TEST_F(AdminAwardsTest, AnApostropheInAClubOrADescriptionKeepsItsMeaning) {
  // The apostrophes are doubled in the SQL text only. The stored names are "Kids' Book" and "Kids'
  // Club", the form used with the window's controls below.
  Exec("insert into Gen_Book (Book_ID, Book_Name, Base_Club, Book_Order, ClubOrder_BookOrder) values (9901, "
       "'Kids'' Book', 'Kids'' Club', 1, 9901)");
  const std::string item =
      Value("select Item_Number from Inventory where Is_Book_Award = True and In_Use = True order by Item_Number");
  ASSERT_FALSE(item.empty());
  // Changed before the window opens, so the award choices it loads already contain the new
  // description.
  Exec("update Inventory set Description = 'Kids'' Star' where Item_Number = '" + item + "'");
  TFormAdminAwards* w = Open();
  ASSERT_NE(w, nullptr);
  // The list does not offer this club by itself, so it is added by hand to make it selectable.
  w->cbBookBaseClub->Items.Add("Kids' Club");
  ASSERT_TRUE(ui().Select(w->cbBookBaseClub, "Kids' Club"));
  EXPECT_EQ(Column(w->cxGridBooksTV, "Book_Name"), "Kids' Book");
  w->qryBookAward->Append();
  w->qryBookAward->FieldByName("Award_Name")->SetAsString("Kids' Star");
  // The item is found by a description with an apostrophe, which would end the text too early if
  // it were put into a condition undoubled.
  EXPECT_EQ(w->qryBookAward->FieldByName("Item_Number")->AsString(), item);
  w->qryBookAward->Post();
  EXPECT_EQ(Count("Gen_Book_Award where Book_ID = 9901 and Award_Name = 'Kids'' Star'"), 1);
  ASSERT_TRUE(ui().Select(w->cxPageControlBooks, "Cumulative Book Awards for grades 3-12"));
  w->cb312BaseClub->Items.Add("Kids' Club");
  ASSERT_TRUE(ui().Select(w->cb312BaseClub, "Kids' Club"));
  // No cumulative rule exists for this club, so an intact filter gives an empty table.
  EXPECT_EQ(w->tblAccum312->RecordCount(), 0);
  EXPECT_EQ(Count("Gen_Book where Base_Club = 'Kids'' Club'"), 1);
}

TEST_F(AdminAwardsTest, OpensTheRelatedInventoryItem) {
  // This row names an award but has no item number, which leads to the first of the three outcomes
  // tested here.
  Exec("insert into Gen_Attendance_Award (Base_Club, Category, Include, Award_Name) values ('Sparks', 'Club', True, "
       "'No Item')");
  const std::string item = Value("select Item_Number from Inventory where " + std::string(kOtherAwards) +
                                 " order by Item_Number");
  Exec("insert into Gen_Attendance_Award (Base_Club, Category, Include, Award_Name, Award_Item_Number) values "
       "('Trek', 'Club', True, 'With Item', '" + item + "')");
  TFormAdminAwards* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(ui().Select(w->cxPageControlAwards, "Attendance Awards"));
  ASSERT_TRUE(w->tblAttendanceAward->Locate("Base_Club", Variant("Sparks"), {}));
  ui().Expect(Box::Information("No Inventory Item_Number value was found."));
  ASSERT_TRUE(ui().Menu(w->PopupMenuAwards, "Open the related Inventory Item"));
  ASSERT_TRUE(w->tblAttendanceAward->Locate("Base_Club", Variant("Trek"), {}));
  // The Trek row does have an item number, so the search gets further and stops only because no
  // inventory window is registered yet.
  ui().Expect(Box::Information("The inventory item window is not available in this version."));
  ASSERT_TRUE(ui().Menu(w->PopupMenuAwards, "Open the related Inventory Item"));
  // With an inventory window: it opens on the item's ID.
  int opened = 0;
  // The factory records the ID it is asked to open. It is registered only now, after the message
  // for a missing window has been tested.
  TFormManager::RegisterFormClass("TFormInventory", [&](TComponent* Owner, const TFormOpenArgs& a) -> TForm* {
    opened = a.RecordID;
    auto* f = new TForm(Owner);
    f->Tag = a.RecordID;
    return f;
  });
  ASSERT_TRUE(ui().Menu(w->PopupMenuAwards, "Open the related Inventory Item"));
  // The window is opened by Inventory_ID, while the award row holds an Item_Number; the menu has
  // to translate one into the other.
  EXPECT_EQ(opened, std::stoi(Value("select Inventory_ID from Inventory where Item_Number = '" + item + "'")));
}

TEST_F(AdminAwardsTest, AChangedServiceRequirementReevaluatesTheLeaders) {
  Member(9501, "Lea", "Sparks", "Leader");
  Member(9502, "Lou", "Sparks", "Leader");
  for (const char* p : {"9501", "9502"})
    Exec(std::string("insert into Leader_Service (Person_ID, Club_Year, Club_Name, Leadership_Role, Yr_Count, "
                     "Service_Pin) values (") + p + ", '2026-2027', 'Sparks', 'Leader', 1, 1)");
  Exec("insert into Leader_Service (Person_ID, Club_Year, Club_Name, Leadership_Role, Yr_Count, Service_Pin) "
       "values (9501, '2025-2026', 'Sparks', 'Leader', 1, 1)");
  Exec("delete from Leader_Service where Person_ID < 9501");
  const std::string sample = Value("select LeaderServicePinAttendanceReq from \"Option\"");
  ASSERT_NE(sample, "12");
  DockServiceList();
  ASSERT_NE(FServiceList, nullptr);
  TFormAdminAwards* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(ui().Select(w->cxPageControlAwards, "Leadership Service Awards"));
  EXPECT_EQ(w->edServiceReq->Text(), sample);
  // Unchanged: nothing re-evaluated, no message.
  ASSERT_TRUE(ui().Focus(w->edServiceReq));
  ASSERT_TRUE(ui().Focus(w->cxPageControlAwards));
  EXPECT_EQ(Count("Leader_Service where Yr_Count = 1"), 3);
  EXPECT_FALSE(FServiceList->Marked);
  // 12: told once, each leader of this year re-evaluated (no attendance:
  // no credit), the older year left alone.
  ui().Expect(Box::Information(
      "You have made a change to the attendance requirement, therefore all Leader Service records for the current "
      "club year will now be re-evaluated based on the new requirement."));
  ASSERT_TRUE(ui().Focus(w->edServiceReq));
  ASSERT_TRUE(ui().Retype(w->edServiceReq, "12"));
  ASSERT_TRUE(ui().Focus(w->cxPageControlAwards));
  EXPECT_EQ(Main().LeaderServicePinAttendanceReq, 12);
  EXPECT_EQ(Value("select LeaderServicePinAttendanceReq from \"Option\""), "12");
  EXPECT_EQ(Rows("select Person_ID, Yr_Count, Service_Pin, Modified_By from Leader_Service where Club_Year = "
                 "'2026-2027' order by Person_ID"),
            "9501,0,0,100|9502,0,0,100");
  EXPECT_EQ(Rows("select Yr_Count from Leader_Service where Club_Year = '2025-2026'"), "1");
  EXPECT_TRUE(FServiceList != nullptr && FServiceList->Marked);
}

}  // namespace
}  // namespace ks
