// The offers made after a fee is saved: assigning the curriculum book the
// fee's item names, and marking the fee's uniform as the member's.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_utilities.h"
#include "engine/access/database.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "tests/app/foundation/shared_routines_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// The main window's handbook assignment as a recording: the book row it
// would copy.
class TAssigningMainWindow : public TRecordingMainWindow {
 public:
  // The fixture passes in its own way of running SQL, so this window can write to the test's
  // database.
  explicit TAssigningMainWindow(std::function<void(const std::string&)> aExec) : FExec(std::move(aExec)) {}
  bool AssignHandbookToMember(int32_t aBook_ID, int32_t aPerson_ID, int32_t Is_Current, int32_t Is_Primary,
                              const std::string& anItem_Number) override {
    // The arguments are recorded in the order of the parameters, so "8801 9001 1 1 X801" reads as
    // book, member, current, primary and item number.
    Calls.push_back("AssignHandbookToMember " + std::to_string(aBook_ID) + " " + std::to_string(aPerson_ID) + " " +
                    std::to_string(Is_Current) + " " + std::to_string(Is_Primary) + " " + anItem_Number);
    // The Book row is really inserted because the offer goes on to work with it: AdjustInventory
    // is not set here, yet the test finds it True afterwards. The row also makes the next offer
    // see that the member has the book.
    FExec("insert into Book (Person_ID, Book_ID, Book_Name, Person_Status) values (" + std::to_string(aPerson_ID) +
          ", " + std::to_string(aBook_ID) + ", 'Book', 'Active')");
    return true;
  }

 private:
  std::function<void(const std::string&)> FExec;
};

class FeeOffersTest : public SharedRoutinesTest {
 protected:
  void SetUp() override {
    SharedRoutinesTest::SetUp();
    Exec("insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Mailing_Name, Member_Type, Status) "
         "values (9001, 9000, 'Ann', 'Tester', 'Ann Tester', 'Clubber', 'Active')");
    // Item X801 names one book, while X802 in the next two rows names both 8802 and 8803, so no
    // single book could be offered for it.
    Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number) values (8801, 'English', 'X801')");
    Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number) values (8802, 'English', 'X802')");
    Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number) values (8803, 'Spanish', 'X802')");
    Exec("insert into Inventory (Item_Number, Description) values ('U100', 'Club Vest')");
    // Inventory reduction is switched on for the test that expects AdjustInventory to be set on
    // the assigned book.
    Exec("update \"Option\" set Inventory_Reduction_Enabled = True");
  }
  void Lock() {
    // The flag is written by SQL, behind the back of tblPerson. If that table is already open it
    // has to be refreshed, or it would go on showing the member as free.
    Exec("update Person set IsCheckedOut = True where Person_ID = 9001");
    if (Dm1().tblPerson->Active()) Dm1().tblPerson->Refresh();
  }
};

TEST_F(FeeOffersTest, ABookTheMemberLacksIsOfferedAndAssignedAsCurrentAndPrimary) {
  TAssigningMainWindow main([this](const std::string& aSql) { Exec(aSql); });
  // An item of two books, and of none: no question.
  OfferToAssignBookForFee(9001, "X802");
  OfferToAssignBookForFee(9001, "NONE");
  const std::string question =
      "This Fee represents a book that is part of the curriculum, but this book has not yet been assigned to Ann "
      "Tester. Would you like to assign it now?";
  ui().Expect(Box::Question(question)).Answer(mrNo);
  OfferToAssignBookForFee(9001, "X801");
  // Answering No must not reach the main window. The member still lacks the book, so the next call
  // asks again.
  EXPECT_TRUE(main.Calls.empty());
  ui().Expect(Box::Question(question)).Answer(mrYes);
  OfferToAssignBookForFee(9001, "X801");
  EXPECT_EQ(main.Calls, std::vector<std::string>{"AssignHandbookToMember 8801 9001 1 1 X801"});
  EXPECT_EQ(Value("select AdjustInventory from Book where Person_ID = 9001 and Book_ID = 8801"), "True");
  // The member has it now; and a locked member is not asked.
  OfferToAssignBookForFee(9001, "X801");
  // The book is taken away first, so that the lock alone is what keeps the question from being
  // asked.
  Exec("delete from Book where Person_ID = 9001");
  Lock();
  OfferToAssignBookForFee(9001, "X801");
  EXPECT_EQ(main.Calls.size(), 1u);
  // main is destroyed at the end of this test, so the fixture's own window is registered again;
  // otherwise the services would point to an object that is gone.
  RegisterMainWindowServices(&Main);
}

TEST_F(FeeOffersTest, AMainWindowWithoutTheAssignmentSaysSoRatherThanSkipIt) {
  // Here the fixture's plain recording window is in place, without the override above, so
  // answering Yes ends in an exception and no Book row is written.
  ui().Expect(Box::Question("This Fee represents a book").Prefix()).Answer(mrYes);
  EXPECT_THROW(OfferToAssignBookForFee(9001, "X801"), ENotAvailableInThisVersion);
  EXPECT_EQ(Value("select count(*) from Book where Person_ID = 9001"), "0");
}

TEST_F(FeeOffersTest, AUniformIsMarkedUnlessTheMemberRowIsHeld) {
  const std::string question =
      "This Fee represents a uniform which has not yet been assigned to Ann Tester. Would you like to assign it now?";
  {
    TOtherCopy other(DataFolder(), "Person");
    // Asserted because the edit that follows locks whatever row the table stands on; on another
    // row the member would stay free and the test would prove nothing.
    ASSERT_TRUE(other.Table.Locate("Person_ID", Variant(9001), {}));
    other.Table.Edit();
    ksdb::TKSDBSession& session = *Dm0().KSDBDatabase1->Session();
    session.SetLockRetryCount(1);
    session.SetLockWaitTime(10);
    ui().Expect(Box::Question(question)).Answer(mrYes);
    // The held row shows itself only after the user has said Yes, so the question comes first and
    // the warning second.
    ui().Expect(Box::Warning("Ann Tester's member record is currently locked, therefore the Uniform fields on the "
                             "Misc tab of the Member form could not be updated."));
    OfferToAssignUniformForFee(9001, "U100");
    // Letting go of the row here is what allows the same offer to succeed below.
    other.Table.Cancel();
  }
  EXPECT_EQ(Value("select Has_Uniform from Person where Person_ID = 9001"), "");
  ui().Expect(Box::Question(question)).Answer(mrYes);
  OfferToAssignUniformForFee(9001, "U100");
  // The description comes from the Inventory row of item U100, not from the caller.
  EXPECT_EQ(Value("select Has_Uniform || '/' || Uniform_Description from Person where Person_ID = 9001"),
            "Yes/Club Vest");
  OfferToAssignUniformForFee(9001, "U100");  // has it: no question
  // The uniform's description is emptied before the lock is set, so that the lock, and not the
  // uniform recorded above, keeps the question away.
  Exec("update Person set Uniform_Description = NULL where Person_ID = 9001");
  Lock();
  OfferToAssignUniformForFee(9001, "U100");
}

}  // namespace
}  // namespace kstest::foundation
