// The check-in's steps inside the wizard's run: everything worked on in the
// copy reaches the Primary, and a closing step that fails stops the run
// with the group still out.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "app/foundation/shared_routines_inventory.h"
#include "tests/app/maintenance/checkin_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

class CheckinStepsRunTest : public CheckinTest {
 protected:
  void SetUp() override {
    CheckinTest::SetUp();
    FItem = Value("select Item_Number from Inventory where (For_Dues = False or For_Dues is null) and Item_Number > '' "
                  "order by Item_Number");
    Exec("update Inventory set qty_in_stock = 50, Order_Level = 0 where Item_Number = '" + FItem + "'");
    FContact = AddRow("Contact", {{"Person_ID", Variant(Sam)}, {"Contact_Type", Variant("Phone")}});
  }
  // In the copy: Sam's contact deleted, a fee of Sam's paid in full, the
  // stock of an item lowered by 3, user 101's screen name and a grid file.
  void WorkInCopy() {
    InCopy([&] {
      Main().DeleteContact(Live("select * from Contact where Contact_ID = " + std::to_string(FContact)).get());
      FFee = AddRow("Fee", {{"Household_ID", Variant(9001)},
                            {"Person_ID", Variant(Sam)},
                            {"Fee_Description", Variant("Uniform")},
                            {"Amount", Variant(Cur("20"))},
                            {"Balance_Due", Variant(Cur("20"))}});
      FPayment = AddRow("Payment", {{"Household_ID", Variant(9001)},
                                    {"Date_Received", Variant::FromDateTime(Day(2026, 12, 17))},
                                    {"Type", Variant("Cash")},
                                    {"Amount", Variant(Cur("20"))},
                                    {"Unapplied_Amt", Variant(Cur("20"))}});
      AddRow("Fee_Payment", {{"Fee_ID", Variant(FFee)},
                             {"Payment_ID", Variant(FPayment)},
                             {"Person_ID", Variant(Sam)},
                             {"Amount", Variant(Cur("20"))}});
      ASSERT_TRUE(UpdateInventoryCount(FItem, -3));
      ExecAt("update DB_User set Screen_Name = 'Lee in the copy', Last_Login = :vMoment, Last_Logout = :vMoment where "
             "User_ID = 101",
             UiNow());
    });
    std::ofstream(CopyFolder() + "/101Clubber List.ini") << "[Grid]\n";
  }
  static std::unique_ptr<ksdb::TKSDBQuery> Live(const std::string& aSql) {
    auto q = std::make_unique<ksdb::TKSDBQuery>(nullptr);
    q->SetDatabaseName(RavirDatabaseName);
    q->SetRequestLive(true);
    q->SetSQL(aSql);
    q->Open();
    return q;
  }
  std::string Stock() { return Value("select qty_in_stock from Inventory where Item_Number = '" + FItem + "'"); }

  std::string FItem;
  int32_t FContact = 0, FFee = 0, FPayment = 0;
};

TEST_F(CheckinStepsRunTest, EverythingTheCopyChangedIsInThePrimaryAfterTheRun) {
  WorkInCopy();
  ASSERT_EQ(Count("Contact where Person_ID = 9101"), 1);
  ASSERT_EQ(Count("Fee where Person_ID = 9101"), 0);
  ASSERT_EQ(Stock(), "50");
  TCheckinDlg& d = StartCheckin();

  RunCheckin(d);

  EXPECT_EQ(Count("Contact where Person_ID = 9101"), 0);
  const std::string fee = Value("select Fee_ID from Fee where Person_ID = 9101");
  const std::string payment = Value("select Payment_ID from Payment where Household_ID = 9001 and Type = 'Cash'");
  EXPECT_EQ(Rows("select Household_ID, Fee_Description, Amount, Balance_Due from Fee where Fee_ID = " + fee),
            "9001,Uniform,20,0");
  EXPECT_EQ(Rows("select Amount, Unapplied_Amt from Payment where Payment_ID = " + payment), "20,0");
  EXPECT_EQ(Rows("select Fee_ID, Payment_ID, Person_ID, Amount from Fee_Payment"), fee + "," + payment + ",9101,20");
  EXPECT_EQ(Stock(), "47");
  EXPECT_EQ(Count("Inventory_Adjustment"), 0);
  EXPECT_EQ(Value("select Screen_Name from DB_User where User_ID = 101"), "Lee in the copy");
  EXPECT_TRUE(std::filesystem::exists(DataFolder() + "/101Clubber List.ini"));
  // The group is free and the copy locked.
  EXPECT_EQ(Rows("select IsCheckedOut, Checkout_Key from Person where Person_ID = 9101"), "False,");
  EXPECT_EQ(CopyValue("select IsCheckedOut from Person where Person_ID = 9101"), "False");
}

TEST_F(CheckinStepsRunTest, AClosingStepThatFailsStopsTheRunWithTheGroupStillOut) {
  WorkInCopy();
  TCheckinDlg& d = StartCheckin();
  d.OnStep = [](const std::string& aStep) {
    if (aStep == "ApplyInventoryAdjustments") throw std::runtime_error("The stock table is locked");
  };
  ui().Expect(Box::Error("The Check-In Procedure encountered an error: \rThe stock table is locked"));

  RunCheckin(d);

  EXPECT_TRUE(Has(ErrorLogDescriptions(), "FormDataMergeDlg.ApplyInventoryAdjustments: The stock table is locked"));
  EXPECT_TRUE(Has(Lines(d.LogLines()), "Check-in procedure stopped by an error."));
  EXPECT_EQ(d.Steps.back(), "ApplyInventoryAdjustments");
  EXPECT_EQ(Stock(), "50");
  EXPECT_EQ(Value("select Checkout_Key from Person where Person_ID = 9101"), std::to_string(CheckoutKey()));
  EXPECT_EQ(CopyValue("select IsCheckedOut from Person where Person_ID = 9101"), "True");
}

}  // namespace
}  // namespace kstest::foundation
