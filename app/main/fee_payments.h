// The applications of payments to fees and the balances derived from them:
// a fee's Balance_Due is always its Amount less its applications, a
// payment's Unapplied_Amt its Amount less its applications.  Waivers,
// donation fees and the sums the ledgers and reports show.
#pragma once

#include <cstdint>
#include <string>

#include "app/main/kept_query.h"
#include "app/main/main_window_state.h"
#include "platform/runtime/currency.h"

namespace ks {

class TFeePayments : public virtual TMainWindowState {
 public:
  TFeePayments();
  ~TFeePayments() override;

  // Adds anAmount to the payment's application to the fee (0 removes it; a
  // missing application is made only for an amount above 0), recomputes
  // the fee's balance and, for a dues fee, spreads the payment over the
  // member's club dates.
  void CreateOrEditFeePaymentRecord(int32_t aFee_ID, int32_t aPayment_ID, int32_t aPerson_ID, int32_t aSession_ID,
                                    Currency anAmount, bool For_Dues);
  void UpdateTheBalanceDueOnFee(int32_t aFee_ID);
  void UpdateTheUnappliedPaymentAmountOnPayment(int32_t aPayment_ID);
  void SetFeeWaivedValue(int32_t aFee_ID, bool IsWaived);
  void WaiveTheBalanceOnFee(int32_t aFee_ID);
  // The new household-level fee, or -1 when the inventory has no
  // "Donation" item.
  int32_t CreateFeeForDonation(int32_t aHousehold_ID, Currency anAmount);
  // 0, after a log line and an error box, for an unknown fee.
  Currency GetBalanceDueOnFee(int32_t aFee_ID);

  Currency GetSumOfPaymentsOnFee(int32_t aFee_ID);
  Currency GetSumOfFeesInHousehold(int32_t aHousehold_ID);
  Currency GetSumOfFeesForDuesInHousehold(int32_t aHousehold_ID);
  Currency GetSumOfFeesForPerson(int32_t aPerson_ID);
  Currency GetSumOfPaymentsInHousehold(int32_t aHousehold_ID);
  Currency GetSumOfPaymentsOnFeesForPerson(int32_t aPerson_ID);
  Currency GetSumOfFeesForDuesForPerson(int32_t aPerson_ID);
  Currency GetSumOfPaymentsForDuesInHousehold(int32_t aHousehold_ID);
  Currency GetSumOfPaymentsOnFeesForDuesForPerson(int32_t aPerson_ID);
  Currency GetSumOfUnappliedPaymentsInHousehold(int32_t aHousehold_ID);
  // Fees less payments, to two decimals.
  Currency GetHouseholdBalance(int32_t aHousehold_ID);
  // Dues fees less their applications (unapplied money does not count).
  Currency GetHouseholdBalanceForDues(int32_t aHousehold_ID);

  std::string GetPersonPreferredNameFromFeeID(int32_t aFee_ID);
  std::string GetPersonPreferredandLastNameFromFeeID(int32_t aFee_ID);

 private:
  Currency Sum(TKeptQuery& aQuery, const char* aParam, int32_t aValue, bool aClubYear = false);

  TKeptQuery FHouseholdFee, FHouseholdFeeForDues, FFee, FHouseholdPayment, FFee_Payment, FFeeForDues,
      FHouseholdPaymentForDues, FFee_PaymentForDues, FUnappliedPayment, FSumOfPayment, FSumOfPaymentsOfPayment;
};

}  // namespace ks
