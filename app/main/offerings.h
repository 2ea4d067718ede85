// Offerings as donations: the fund a session row's offering counts toward,
// and the one automatic donation per member, date and fund whose amount is
// the offering.  A donation the family gave by hand is never touched: the
// automatic one is told apart by AutoCreated.
#pragma once

#include <cstdint>
#include <string>

#include "app/main/kept_query.h"
#include "app/main/main_window_state.h"
#include "platform/runtime/currency.h"
#include "platform/runtime/datetime.h"

namespace ks {

class TDataSet;

class TOfferings : public virtual TMainWindowState {
 public:
  // Sets Fund_ID of the session row aDataSet is posting (left in edit for
  // the caller's post): the fund its club date names, else the default
  // fund, made ("Missions") when there is none.  A club date naming no
  // single fund keeps its text; the row takes the default fund and the
  // error log says why.
  void AssignOfferingFund(Currency aStartingOfferingAmt, TDataSet* aDataSet);
  // Makes the member's automatic donation of that date and fund equal
  // anAmount: changed, made, or (0 or less) deleted through DeleteDonation.
  void UpdateOfferingDonationTotal(int32_t aPerson_ID, int32_t aFund_ID, TDateTime aSession_Date,
                                   const std::string& aClub_Year, Currency anAmount);
  // The fund's ID when exactly one fund has the name, otherwise -1.
  int32_t GetFundID(const std::string& aFund);
  // The fund's name when exactly one fund has the ID, otherwise empty.
  std::string GetFundName(int32_t aFund_ID);
  // Award_Name of the award that names the donation (empty without one);
  // leaves the shared Award table on its index "Donation_ID_ndx".
  static std::string GetAwardNameByDonationID(int32_t aDonation_ID);

 private:
  // The default fund (made as "Missions" after the warning when none is
  // marked); its name and ID.
  static std::pair<std::string, int32_t> DefaultFund();

  // Kept: the check-in posts one row after another.
  TKeptQuery FFundID{"select Fund_ID from Gen_Donation_Fund where Fund = :vFund"};
  TKeptQuery FFundName{"select Fund from Gen_Donation_Fund where Fund_ID = :vFund_ID"};
  TKeptQuery FAutomaticDonation{
      "select Donation_ID from Donation where Person_ID = :vPerson_ID and Date_Received = :vDate_Received "
      "and Fund = :vFund and AutoCreated = True"};
  TKeptQuery FChangeDonation{
      "update Donation set Date_Received = :vDate_Received, Amount = :vAmount where Donation_ID = :vDonation_ID"};
};

}  // namespace ks
