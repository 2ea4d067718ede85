// Offerings as donations: the fund a session row's offering counts toward
// and the one automatic donation per member, date and fund.
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/error_log.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

class OfferingsTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    Exec("delete from Donation");
    Member(1301, "Ann", "Sparks");
    Member(1302, "Ben", "Sparks");
    Sessions(1301, "Sparks");
    Sessions(1302, "Sparks");
  }
  // The session grid's post of an offering: the fund before the post, the
  // donation after it.
  int32_t Offer(int32_t aPerson, TDateTime aDate, const char* aAmount) {
    ksdb::TKSDBTable& row = Row(aPerson, aDate);
    row.Edit();
    row.FieldByName("Offering")->SetAsCurrency(Cur(aAmount));
    Main().AssignOfferingFund(Cur(aAmount), &row);
    row.Post();
    const int32_t fund = row.FieldByName("Fund_ID")->AsInteger();
    Main().UpdateOfferingDonationTotal(aPerson, fund, aDate, "2026-2027", Cur(aAmount));
    return fund;
  }
  std::string Donations() {
    return Rows("select Person_ID, Amount, Fund_ID, Fund, Club_Year, AutoCreated from Donation");
  }
  const TDateTime Night = Day(2026, 11, 11);
};

TEST_F(OfferingsTest, TheFirstOfferingEverMakesMissionsTheDefaultFundOfTheDate) {
  Exec("delete from Gen_Donation_Fund");
  Exec("update Club_Session set Offering_Fund = ''");
  ui().Expect(Box::Warning("Offering Amounts entered on the Check-in List").Prefix());
  ui().Expect(Box::Information(
      "This week's Offering Fund has been set to \"Missions\" for all members assigned to the Sparks club. \r\r"
      "Note: You can specify the Offering Fund that is to be used by specific clubs each week under Admin > Club "
      "Setup > Club Calendars, just like you can specify a Theme/Event for each week, and doing so will eliminate "
      "this message."));
  const int32_t fund = Offer(1301, Night, "5.00");
  EXPECT_EQ(Rows("select Fund_ID, Fund, IsDefault from Gen_Donation_Fund"), std::to_string(fund) + ",Missions,True");
  EXPECT_EQ(Value("select Offering_Fund from Club_Session where Club_Name = 'Sparks' and Session_Date = '2026-11-11'"),
            "Missions");
  // The next row of that date finds the fund on the club date, without a box.
  EXPECT_EQ(Offer(1302, Night, "1.00"), fund);
  EXPECT_EQ(Count("Donation where Fund = 'Missions'"), 2);
}

TEST_F(OfferingsTest, TheClubDatesFundOrTheDefaultForANameOfSeveralFunds) {
  Exec("update Club_Session set Offering_Fund = 'Building' where Club_Name = 'Sparks' and Session_Date = '2026-11-11'");
  EXPECT_EQ(Offer(1301, Night, "2.00"), 4);
  // A name two funds share: the default fund, the date keeps its text.
  Exec("insert into Gen_Donation_Fund (Fund_ID, Fund, IsDefault) values (5, 'Building', False)");
  EXPECT_EQ(Offer(1302, Night, "3.00"), 1);
  EXPECT_EQ(Value("select Offering_Fund from Club_Session where Club_Name = 'Sparks' and Session_Date = '2026-11-11'"),
            "Building");
  EXPECT_EQ(ErrorLogDescriptions().back(),
            "FormMain.AssignOfferingFund: the Offering Fund Building of Sparks on " + DateToStr(Night) +
                " matches no single fund");
  EXPECT_EQ(Main().GetFundID("Building"), -1);
  EXPECT_EQ(Main().GetFundName(77), "");
  EXPECT_EQ(Main().GetFundName(3), "Camp Scholarships");
}

TEST_F(OfferingsTest, TheAutomaticDonationFollowsTheOfferingAndLeavesHandMadeOnesAlone) {
  Exec("insert into Donation (Person_ID, Date_Received, Amount, Fund_ID, Fund, Club_Year, AutoCreated) values "
       "(1301, '2026-11-11', 20.00, 1, 'General', '2026-2027', False)");
  Offer(1301, Night, "5.00");
  EXPECT_EQ(Donations(), "1301,20,1,General,2026-2027,False|1301,5,1,General,2026-2027,True");
  Offer(1301, Night, "7.00");
  EXPECT_EQ(Donations(), "1301,20,1,General,2026-2027,False|1301,7,1,General,2026-2027,True");
  // A second fund on the same date: a donation of its own.
  Main().UpdateOfferingDonationTotal(1301, 4, Night, "2026-2027", Cur("1.50"));
  EXPECT_EQ(Count("Donation where Person_ID = 1301 and AutoCreated = True"), 2);
  Offer(1301, Night, "0.00");
  EXPECT_EQ(Donations(), "1301,20,1,General,2026-2027,False|1301,1.5,4,Building,2026-2027,True");
  EXPECT_EQ(Rows("select TableName, Person_ID from Deletion_Log"), "Donation,1301");
  // No automatic donation and nothing offered: nothing happens.
  Main().UpdateOfferingDonationTotal(1302, 1, Night, "2026-2027", Cur("0.00"));
  EXPECT_EQ(Count("Donation"), 2);
}

TEST_F(OfferingsTest, TheAwardOfADonationByItsIndex) {
  Exec("insert into Award (Person_ID, Award_Name, Donation_ID) values (1301, 'Giver Pin', 77)");
  EXPECT_EQ(TOfferings::GetAwardNameByDonationID(77), "Giver Pin");
  EXPECT_EQ(TOfferings::GetAwardNameByDonationID(78), "");
  EXPECT_EQ(Dm1().tblAward->IndexName(), "Donation_ID_ndx");
}

// The starting folder's sample activity: each automatic donation is the
// offering of its member's session row on that date.
class SampleOfferingsTest : public BusinessTest {
 protected:
  // The folder as built: none of the business fixture's emptying.
  std::string SourceDataFolder() override { return LoginTest::SourceDataFolder(); }
  void SetUp() override { LoginTest::SetUp(); }
};

TEST_F(SampleOfferingsTest, EachAutomaticDonationIsItsRowsOffering) {
  const std::string donations = Rows(
      "select Person_ID, Date_Received, Amount, Fund_ID from Donation where AutoCreated = True order by Person_ID, "
      "Date_Received");
  ASSERT_FALSE(donations.empty());
  EXPECT_EQ(Rows("select Person_ID, Session_Date, Offering, Fund_ID from Person_Session where Offering > 0 order by "
                 "Person_ID, Session_Date"),
            donations);
}

}  // namespace
}  // namespace kstest::foundation
