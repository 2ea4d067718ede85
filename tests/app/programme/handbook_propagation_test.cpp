// A saved generic book carried into its members' copies: the flags, a
// rename (and whose primary book follows it), the edited sections once
// each, the notices, and a failure that keeps no part of it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/programme/handbook_propagation.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

class HandbookPropagationTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    // Two books of the same name; three members use the first, one the
    // second.
    for (int book : {9501, 9502})
      Exec("insert into Gen_Book (Book_ID, Book_Name, Base_Club, ClubOrder_BookOrder, Required, IsEntranceBooklet) "
           "values (" + std::to_string(book) + ", 'Old Name', 'T&T', " + std::to_string(book) + ", 'Yes', False)");
    Exec("insert into Gen_Section (Section_ID, Book_ID, Unit_Order, Section_Order, Section_Name, Required, "
         "Section_Points, Group_Name) values (9601, 9501, 1, 1, 'First', 'Yes', 5, 'A')");
    for (int person : {9101, 9102, 9103, 9104}) {
      const int book = person == 9104 ? 9502 : 9501;
      Member(person, "M" + std::to_string(person), "T&T");
      Exec("update Person set Primary_Book = 'Old Name', Primary_Book_ID = " + std::to_string(book) +
           " where Person_ID = " + std::to_string(person));
      Exec("insert into Book (Person_ID, Book_ID, Book_Name, Required, IsEntranceBooklet, Person_Status) values (" +
           std::to_string(person) + ", " + std::to_string(book) + ", 'Old Name', 'Yes', False, 'Active')");
      if (book == 9501)
        Exec("insert into Section (Person_ID, Book_ID, Section_ID, Unit_Order, Section_Order, Section_Name, "
             "Required, Section_Points, Group_Name, Completed) values (" + std::to_string(person) +
             ", 9501, 9601, 1, 1, 'First', 'Yes', 5, 'A', 'No')");
    }
    // The generic book as the editor saved it.
    Exec("update Gen_Book set Book_Name = 'New Name', Required = 'No', IsEntranceBooklet = True where Book_ID = 9501");
    Exec("update Gen_Section set Section_Name = 'Renamed', Unit_Order = 2, Section_Order = 3, Section_Points = 9, "
         "Required = 'No', Group_Name = NULL where Section_ID = 9601");
  }
  void TearDown() override {
    HandbookPropagationBeforeSections = nullptr;
    BusinessTest::TearDown();
  }
  std::string Copies() {
    return Rows("select Person_ID, Book_ID, Book_Name, Required, IsEntranceBooklet from Book order by Person_ID") +
           " / " + Rows("select Person_ID, Primary_Book from Person where Person_ID >= 9101 order by Person_ID") +
           " / " +
           Rows("select Person_ID, Section_Name, Unit_Order, Section_Order, Section_Points, Required, Group_Name "
                "from Section order by Person_ID");
  }
  THandbookPropagation Changes() {
    THandbookPropagation c;
    c.Book_ID = 9501;
    c.BookChanged = true;
    c.OldName = "Old Name";
    c.Sections = {9601, 9601, 9601};
    return c;
  }
};

const char* const kPropagated =
    "9101,9501,New Name,No,True|9102,9501,New Name,No,True|9103,9501,New Name,No,True|9104,9502,Old Name,Yes,False"
    " / 9101,New Name|9102,New Name|9103,New Name|9104,Old Name"
    " / 9101,Renamed,2,3,9,No,|9102,Renamed,2,3,9,No,|9103,Renamed,2,3,9,No,";

TEST_F(HandbookPropagationTest, CarriesTheBookAndItsSectionsIntoTheMembersCopies) {
  EXPECT_EQ(CountMemberBooks(9501), 3);
  PropagateHandbookChanges(Changes());
  EXPECT_EQ(Copies(), kPropagated);
}

TEST_F(HandbookPropagationTest, AFailureKeepsNothingAndTheNextSaveCarriesItAll) {
  const std::string before = Copies();
  HandbookPropagationBeforeSections = [](int32_t) { throw std::runtime_error("the disk is full"); };
  EXPECT_THROW(PropagateHandbookChanges(Changes()), std::runtime_error);
  EXPECT_EQ(Copies(), before);
  HandbookPropagationBeforeSections = nullptr;
  PropagateHandbookChanges(Changes());
  EXPECT_EQ(Copies(), kPropagated);
}

TEST_F(HandbookPropagationTest, TheNoticesNameTheMembersAndTheSections) {
  EXPECT_EQ(RenameNotice(3, "New Name"),
            "3 clubbers are using this book. \r\rAll of their records will be updated to the new Book Name: New Name");
  EXPECT_EQ(RenameNotice(1, "New Name"),
            "One member is using this book, and it will be updated to the new Book Name: New Name");
  EXPECT_EQ(RenameNotice(0, "New Name"), "");
  const std::string sections = SectionsNotice(1);
  EXPECT_EQ(sections.rfind("The modifications made to 1 generic Section record(s) have been propagated", 0), 0u);
  EXPECT_NE(sections.find("\r\rImportant! If you made changes to values in the \"Required\" or \"Points\" fields"),
            std::string::npos);
}

}  // namespace
}  // namespace kstest::foundation
