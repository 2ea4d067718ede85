// The award message dialog through the real award engine over the starting
// folder's curriculum and award rules: what it lists and shows, the
// Cubbies default, marking received, another award name and its stock, the
// Ultimate Challenge box, the suppress boxes, and the award-name list of a
// Journey book.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/main/main_routines.h"
#include "app/programme/award_message_dialog.h"
#include "app/programme/programme_registration.h"
#include "platform/grid/griddriver.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/main/section_fixture.h"

namespace ks {
namespace {

using kstest::foundation::Day;

// The SQL texts below repeat this number as 9301, so both have to change together.
constexpr int32_t kSue = 9301;
const TDateTime kDone = Day(2026, 11, 11);

// The dialog is modal, so each test hands ExpectModal a handler that runs while the dialog is
// open, in the middle of MarkSection or ShowAwardMessageDialog. Values needed afterwards are
// captured by reference.
class AwardMessageTest : public kstest::foundation::SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    SetIsPrimaryDatabase(true);
    // Awards start as not received, and inventory reduction is on, which the label text and the
    // stock checks rely on.
    Exec("update \"Option\" set Award_Received = 'No', Inventory_Reduction_Enabled = True");
    Main().CreateMemTableAward();
    // These switches live in Main() rather than in the tables. Setting them here keeps a test from
    // depending on an earlier value.
    Main().CubbiesDefaultReceived = false;
    Main().SuppressAwardMessagesForCubbies = Main().SuppressAwardMessagesForAllClubs = false;
    RegisterAwardMessageDialog();
  }
  void TearDown() override {
    // Pairs with the registration in SetUp and comes before the base class closes down.
    TFormManager::UnregisterDialogClass(AwardMessageDialogClass);
    SectionTest::TearDown();
  }
  TGridDriver& Grid() {
    if (!FGrid) FGrid = std::make_unique<TGridDriver>(ui());
    return *FGrid;
  }
  // Completes the section and runs the section awards with the dialog.
  void MarkSection(int32_t aPerson, int32_t aBook, int32_t aSection, const std::string& aSet) {
    // The section is stored as completed before the award run starts, since the run is about a
    // finished section.
    Complete(aPerson, aSection, kDone);
    // The group name is read from the member's own section row, so callers pass only the numbers
    // and the award set.
    const std::string group = Value("select Group_Name from Section where Person_ID = " + std::to_string(aPerson) +
                                    " and Section_ID = " + std::to_string(aSection));
    Main().UpdateSectionAwards(aBook, aSection, aPerson, kDone, aSet, group, true, false);
  }
  // The dialog's rows as "Item_Number,Award_Name,Award_Received" joined by "|".
  static std::string Shown(TFormAwardMessageEditDlg& d) {
    // Walks the dialog's own query and so moves its current row; the closing First() puts it back
    // at the top for whatever the handler does next.
    std::string out;
    TDataSet* q = d.qryAward;
    for (q->First(); !q->Eof(); q->Next())
      out += (out.empty() ? "" : "|") + q->FieldByName("Item_Number")->AsString() + "," +
             q->FieldByName("Award_Name")->AsString() + "," + q->FieldByName("Award_Received")->AsString();
    q->First();
    return out;
  }
  // Uses the same three fields and separators as Shown, so the two texts can be compared directly.
  // They match only if the dialog also lists the awards in Award_ID order.
  std::string Stored(int32_t aPerson) {
    return WithoutIDs(Rows("select Award_ID, Item_Number, Award_Name, Award_Received from Award where Person_ID = " +
                           std::to_string(aPerson) + " order by Award_ID"));
  }
  // Rows whose first column is the Award_ID they were ordered by, without it.
  static std::string WithoutIDs(const std::string& aRows) {
    // Cuts each row after its first comma: "12,A,No|13,B,Yes" becomes "A,No|B,Yes". The numbers
    // are left out because they are assigned by the database, and a text without rows stays empty.
    std::string out;
    size_t start = 0;
    while (start < aRows.size()) {
      const size_t bar = aRows.find('|', start);
      const std::string row = aRows.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      out += (out.empty() ? "" : "|") + row.substr(row.find(',') + 1);
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    return out;
  }
  // The item must exist with a quantity, because stoi throws on text that does not start with a
  // number.
  int Stock(const std::string& aItem) {
    return std::stoi(Value("select qty_in_stock from Inventory where Item_Number = '" + aItem + "'"));
  }
  // Finds the first row with that item, or -1. Call it before an edit that changes the item, since
  // the row can no longer be found by the old number afterwards.
  int RowOfItem(TFormAwardMessageEditDlg& d, const std::string& aItem) {
    TGridTableView* tv = d.cxGrid1TV;
    TGridColumn* c = tv->ColumnByFieldName("Item_Number");
    for (int r = 0; r < tv->RowCount(); ++r)
      if (tv->DataController().Value(tv->Row(r).record, c).AsString() == aItem) return r;
    return -1;
  }
  std::unique_ptr<TGridDriver> FGrid;
};

TEST_F(AwardMessageTest, ShowsTheMembersNewAwardsAndEmptiesTheListOnClose) {
  Member(kSue, "Sue", "Sparks");
  Member(9302, "Max", "Sparks");
  GiveBook(kSue, 302, "Jewels");
  Complete(kSue, 15, Day(2026, 11, 4));
  // Another member's award and a stray entry in the list stay out of it.
  Exec("insert into Award (Person_ID, Book_ID, Item_Number, Award_Name, Award_Source, Award_Received) values "
       "(9302, 302, 'KA3021', 'Other Member', 'Section', 'No')");
  Main().aListOfNewAwardIDs.Add(Value("select Award_ID from Award where Person_ID = 9302"));
  Main().aListOfNewAwardIDs.Add("1) or (1=1");
  int shown = 0;
  ui().ExpectModal<TFormAwardMessageEditDlg>([&](TFormAwardMessageEditDlg& d, TUiDriver& drv) {
    ++shown;
    EXPECT_TRUE(Main().AwardMessageEditDlgIsOpen);
    EXPECT_EQ(d.Caption(), "Award Message");
    EXPECT_EQ(Shown(d), Stored(kSue));
    EXPECT_EQ(d.qryAward->RecordCount(), Count("Award where Person_ID = 9301"));
    EXPECT_EQ(d.lblInventory->Caption(),
              "Inventory reduction is turned \"On\", therefore the Qty In Stock will be reduced.");
    EXPECT_EQ(d.lblMemberName->Caption(), "Sue Tester");
    EXPECT_FALSE(d.cbCubbiesDefaultReceived->Visible());
    EXPECT_FALSE(d.cbSuppressCubbies->Visible());
    EXPECT_FALSE(d.cbListAllUCAwards->Visible());
    EXPECT_FALSE(d.btnCancel->Visible());
    EXPECT_EQ(d.ClientWidth(), 510);
    EXPECT_EQ(d.ClientHeight(), 418);
    // A zero date received shows empty.
    d.qryAward->First();
    d.qryAward->Edit();
    d.qryAward->FieldByName("Date_Received")->SetAsDateTime(0);
    d.qryAward->Post();
    const int row = RowOfItem(d, d.qryAward->FieldByName("Item_Number")->AsString());
    ASSERT_GE(row, 0);
    EXPECT_EQ(d.cxGrid1TV->CellText(d.cxGrid1TV->Row(row).record, d.colDate_Received), "");
    drv.Click(d.btnOK);
  });
  MarkSection(kSue, 302, 16, "Jewels");
  EXPECT_EQ(shown, 1);
  EXPECT_GE(Count("Award where Person_ID = 9301"), 2);
  EXPECT_NE(Stored(kSue).find("Sparks Section Star"), std::string::npos) << Stored(kSue);
  EXPECT_EQ(Main().aListOfNewAwardIDs.Count(), 0);
  EXPECT_FALSE(Main().AwardMessageEditDlgIsOpen);
}

TEST_F(AwardMessageTest, CubbiesDefaultMarksSectionAndGroupAwardsReceivedButNotTheBookAward) {
  Member(kSue, "Sue", "Cubbies");
  // The three awards differ only in their source, so a difference in the result can come from
  // nothing else. The source also serves to look up each new number.
  for (const char* source : {"Section", "Section Group", "Book"}) {
    Exec(std::string("insert into Award (Person_ID, Book_ID, Item_Number, Award_Name, Award_Source, "
                     "Award_Received) values (9301, 202, 'KA2021', 'An Award', '") +
         source + "', 'No')");
    Main().aListOfNewAwardIDs.Add(Value(std::string("select Award_ID from Award where Award_Source = '") + source + "'"));
  }
  // Set before the dialog opens, so the box is found ticked and the default applies to these
  // awards.
  Main().CubbiesDefaultReceived = true;
  ui().ExpectModal<TFormAwardMessageEditDlg>([&](TFormAwardMessageEditDlg& d, TUiDriver& drv) {
    EXPECT_TRUE(d.cbCubbiesDefaultReceived->Visible());
    EXPECT_TRUE(d.cbCubbiesDefaultReceived->Checked());
    EXPECT_TRUE(d.cbSuppressCubbies->Visible());
    // Unticked, the default is off for the next awards.
    drv.Check(d.cbCubbiesDefaultReceived, false);
    drv.Click(d.btnOK);
  });
  Main().ShowAwardMessageDialog(kDone, "Cubbies", "Standard", 202, kSue, 0);
  // The first two rows stay received although the box was unticked before OK: unticking acts on
  // later awards and undoes nothing. The book award keeps "No", with no date and no modifier.
  EXPECT_EQ(WithoutIDs(Rows("select Award_ID, Award_Source, Award_Received, Date_Received, Modified_By from Award "
                            "order by Award_ID")),
            "Section,Yes," + DateToStr(kDone) + ",100|Section Group,Yes," + DateToStr(kDone) + ",100|Book,No,,");
  EXPECT_FALSE(Main().CubbiesDefaultReceived);
}

TEST_F(AwardMessageTest, ReceivedAndAnotherAwardNameWithTheirStock) {
  Member(kSue, "Sue", "Sparks");
  GiveBook(kSue, 302, "Jewels");
  Complete(kSue, 15, Day(2026, 11, 4));
  // Filled by the handler and read after the dialog has closed, when the final stock can be
  // compared.
  std::vector<std::string> names;
  std::string first, other, chosen, edited;
  int firstBefore = 0, otherBefore = 0;
  ui().ExpectModal<TFormAwardMessageEditDlg>([&](TFormAwardMessageEditDlg& d, TUiDriver& drv) {
    names = d.AwardNames();
    first = d.qryAward->FieldByName("Item_Number")->AsString();
    ASSERT_TRUE(d.qryAward->FieldByName("AdjustInventory")->AsBoolean());
    // Ticking "Received" posts the row with the completion date; the item
    // stays, the stock too.
    firstBefore = Stock(first);
    // The row is found while the item number is still the old one and is used again for the name
    // edit below.
    const int row = RowOfItem(d, first);
    // The award's number is kept because the edit replaces its item, after which the old item no
    // longer leads to the row.
    edited = d.qryAward->FieldByName("Award_ID")->AsString();
    ASSERT_TRUE(Grid().ClickCell(d.cxGrid1TV, row, "colAward_Received"));
    EXPECT_EQ(Value("select Award_Received from Award where Item_Number = '" + first + "' and Person_ID = 9301"),
              "Yes");
    EXPECT_EQ(Value("select Date_Received from Award where Item_Number = '" + first + "' and Person_ID = 9301"),
              DateToStr(kDone));
    EXPECT_EQ(Value("select Modified_By from Award where Item_Number = '" + first + "' and Person_ID = 9301"), "100");
    EXPECT_EQ(Stock(first), firstBefore);
    // Another name of the list with one item of its own: that item, one
    // back on the old item and one off the new.
    std::string name;
    for (const std::string& n : names) {
      std::string quoted = n;
      // Doubles each apostrophe for SQL: in "Pilot's Pin" it is at 5, one more is inserted there,
      // and the search goes on at 7. Continuing at i + 1 would find the second one again and never
      // end.
      for (size_t i = quoted.find('\''); i != std::string::npos; i = quoted.find('\'', i + 2)) quoted.insert(i, "'");
      // Only a name that belongs to exactly one inventory item will do, or the expected item would
      // be ambiguous.
      if (Count("Inventory where Description = '" + quoted + "'") != 1) continue;
      const std::string item = Value("select Item_Number from Inventory where Description = '" + quoted + "'");
      // The item must differ from the old one, because one back and one off the same item would
      // cancel out and show nothing.
      if (item.empty() || item == first) continue;
      name = n;
      other = item;
      break;
    }
    ASSERT_FALSE(name.empty());
    otherBefore = Stock(other);
    ASSERT_TRUE(Grid().EditCell(d.cxGrid1TV, row, "colAward_Name", name));
    // The item follows the name as soon as the cell is edited, before OK is clicked.
    EXPECT_EQ(d.qryAward->FieldByName("Item_Number")->AsString(), other);
    chosen = name;
    drv.Click(d.btnOK);
  });
  MarkSection(kSue, 302, 16, "Jewels");
  // The handler fills the names first, so an empty list means it did not run or found none.
  // Stopping here keeps the next query from being built without an award number.
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(Rows("select Item_Number, Award_Name from Award where Award_ID = " + edited), other + "," + chosen);
  // Both quantities are compared with readings taken while the dialog was open, so only the change
  // of name counts.
  EXPECT_EQ(Stock(first), firstBefore + 1);
  EXPECT_EQ(Stock(other), otherBefore - 1);
}

TEST_F(AwardMessageTest, TheSuppressBoxesStopTheNextMessage) {
  struct TCase {
    const char* Club;
    int32_t Book;
    int32_t FirstSection;
    const char* Set;
    bool AllClubs;
  };
  // Runs once for each box: the one for Cubbies alone with a Cubbies member, and the one for all
  // clubs with a Sparks member.
  for (const TCase& c : {TCase{"Cubbies", 202, 9, "Standard", false}, TCase{"Sparks", 302, 15, "Jewels", true}}) {
    SCOPED_TRACE(c.Club);
    // Both passes use the same member number, so the rows of the first have to go before she is
    // added again.
    Exec("delete from Award");
    Exec("delete from Section");
    Exec("delete from Book");
    Exec("delete from Role");
    Exec("delete from Person");
    Main().SuppressAwardMessagesForCubbies = Main().SuppressAwardMessagesForAllClubs = false;
    Member(kSue, "Sue", c.Club);
    GiveBook(kSue, c.Book, c.Set);
    int shown = 0;
    // One dialog is announced for the two award runs of a pass, because the second run must not
    // open any.
    ui().ExpectModal<TFormAwardMessageEditDlg>([&](TFormAwardMessageEditDlg& d, TUiDriver& drv) {
      ++shown;
      drv.Check(c.AllClubs ? d.cbSuppressAllClubs : d.cbSuppressCubbies, true);
      drv.Click(d.btnOK);
    });
    Complete(kSue, c.FirstSection, kDone);
    MarkSection(kSue, c.Book, c.FirstSection + 1, c.Set);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(c.AllClubs ? Main().SuppressAwardMessagesForAllClubs : Main().SuppressAwardMessagesForCubbies, true);
    const int before = Count("Award");
    // Completes the next pair of sections: after 9 and 10 come 11 and 12 for Cubbies, after 15 and
    // 16 come 17 and 18 for Sparks.
    Complete(kSue, c.FirstSection + 2, kDone);
    MarkSection(kSue, c.Book, c.FirstSection + 3, c.Set);
    EXPECT_EQ(shown, 1);
    // Suppressing stops only the message; the awards are still stored.
    EXPECT_GT(Count("Award"), before);
    // The list is emptied without a dialog too, so old awards do not pile up for a later message.
    EXPECT_EQ(Main().aListOfNewAwardIDs.Count(), 0);
  }
}

TEST_F(AwardMessageTest, TheUltimateChallengeBoxShowsOnlyForItsBooks) {
  Member(kSue, "Sue", "T&T");
  Exec("insert into Award (Person_ID, Book_ID, Item_Number, Award_Name, Award_Source, Award_Received) values "
       "(9301, 0, 'KA4021', 'An Award', 'Section', 'No')");
  const std::string id = Value("select Award_ID from Award");
  // 137 lies between two books that show the box, so the choice cannot be a plain range from 131
  // to 145.
  for (int32_t book : {131, 132, 145, 137, 402}) {
    SCOPED_TRACE(book);
    bool visible = false;
    ui().ExpectModal<TFormAwardMessageEditDlg>([&](TFormAwardMessageEditDlg& d, TUiDriver& drv) {
      visible = d.cbListAllUCAwards->Visible();
      drv.Click(d.btnOK);
    });
    // Closing the dialog empties the list, so the same award is added again for each book. Its row
    // holds book 0, which leaves the book passed in the call to decide.
    Main().aListOfNewAwardIDs.Add(id);
    Main().ShowAwardMessageDialog(kDone, "T&T", "Standard", book, kSue, 0);
    EXPECT_EQ(visible, book != 137 && book != 402);
  }
}

TEST_F(AwardMessageTest, TheAwardNameListOfAJourneyBookFollowsItsOrder) {
  Member(kSue, "Sue", "Journey");
  Exec("insert into Award (Person_ID, Book_ID, Item_Number, Award_Name, Award_Source, Award_Received) values "
       "(9301, 602, 'KA6021', 'An Award', 'Section', 'No')");
  Exec("delete from Gen_Journey_Pin_Award");
  // The pin numbers run against the years: pin 1 is for year 2 and pin 2 for year 1. A list in the
  // order of the pin numbers would therefore fail the test.
  Exec("insert into Gen_Journey_Pin_Award (Journey_Award_Pin_ID, Year_Num, Award_1_Name, Award_2_Name) values "
       "(1, 2, 'Pin Two', '')");
  Exec("insert into Gen_Journey_Pin_Award (Journey_Award_Pin_ID, Year_Num, Award_1_Name, Award_2_Name) values "
       "(2, 1, 'Pin One', 'Pin One B')");
  // Splits a one-column result at "|", keeping its order and dropping empty values, so "A||B"
  // gives A and B. After a trailing bar, start equals the length, where substr still gives an
  // empty text.
  const auto column = [&](const std::string& aSql) {
    std::vector<std::string> out;
    const std::string rows = Rows(aSql);
    size_t start = 0;
    while (!rows.empty() && start <= rows.size()) {
      const size_t bar = rows.find('|', start);
      const std::string v = rows.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      if (!v.empty()) out.push_back(v);
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    return out;
  };
  std::vector<std::string> expected;
  // The order of these queries is the order the dialog has to follow. Each "distinct" works within
  // its own query, so a name found in two sources is expected twice.
  for (const char* sql : {"select distinct Award_1 from Gen_Section where Book_ID = 602",
                          "select distinct Award_2 from Gen_Section where Book_ID = 602",
                          "select distinct Award_Name from Gen_Section_Group_Award where Book_ID = 602 and "
                          "Award_Set = 'Standard'",
                          "select distinct Award_Name from Gen_Book_Award where Book_ID = 602",
                          "select distinct Award_Name from Gen_Accum_Book_Award where Base_Club = 'Journey'"})
    for (const std::string& v : column(sql)) expected.push_back(v);
  // The first names come in year order, then the second names; the empty second name of "Pin Two"
  // is left out.
  for (const char* v : {"Pin One", "Pin Two", "Pin One B"}) expected.push_back(v);
  for (const std::string& v : column("select I.Description from Gen_Accum_Section_Award A, Inventory I where "
                                     "A.Book_ID = 602 and I.Item_Number = A.Item_Number order by I.Description"))
    expected.push_back(v);
  // The three pin names alone would not reach this size, so the curriculum tables must add at
  // least two more.
  ASSERT_GT(expected.size(), 4u);
  std::vector<std::string> names;
  ui().ExpectModal<TFormAwardMessageEditDlg>([&](TFormAwardMessageEditDlg& d, TUiDriver& drv) {
    names = d.AwardNames();
    drv.Click(d.btnOK);
  });
  Main().aListOfNewAwardIDs.Add(Value("select Award_ID from Award"));
  Main().ShowAwardMessageDialog(kDone, "Journey", "Standard", 602, kSue, 0);
  // Comparing the vectors checks the order and any repeated names as well as the contents.
  EXPECT_EQ(names, expected);
}

TEST_F(AwardMessageTest, TheInventoryItemWindowIsAStandIn) {
  Member(kSue, "Sue", "Sparks");
  Exec("insert into Award (Person_ID, Book_ID, Item_Number, Award_Name, Award_Source, Award_Received) values "
       "(9301, 302, 'KA3021', 'An Award', 'Section', 'No')");
  ui().ExpectModal<TFormAwardMessageEditDlg>([&](TFormAwardMessageEditDlg& d, TUiDriver& drv) {
    // Announced inside the handler and before the double click, because the box opens on top of
    // the dialog while the click is handled.
    ui().Expect(Box::Information("The inventory item window is not available in this version."));
    drv.DblClick(d.imgItem);
    drv.Click(d.btnOK);
  });
  Main().aListOfNewAwardIDs.Add(Value("select Award_ID from Award"));
  Main().ShowAwardMessageDialog(kDone, "Sparks", "Jewels", 302, kSue, 0);
  // The double click shows only the notice, and the award keeps its name.
  EXPECT_EQ(Value("select Award_Name from Award"), "An Award");
}

}  // namespace
}  // namespace ks
