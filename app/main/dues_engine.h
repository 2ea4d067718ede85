// Club dues: the dues fee of a club year and its amount (pro-rated for late
// joiners when the options say so), the "Cash" payment behind a dues check
// mark on a session row, and the spreading of a dues payment over the
// member's coming club dates.  Every amount is exact (Currency).
#pragma once

#include <cstdint>
#include <string>

#include "app/main/main_window_state.h"
#include "platform/runtime/currency.h"
#include "platform/runtime/datetime.h"

namespace ks {

class TDataSet;

namespace dues {
// The dues fee amount: A pro-rated over the R of N club dates still to
// come, A / N kept to four decimals, the product to one decimal (halves to
// even); ToHalfUnits then takes it to the nearest 0.50.  A when N is 0.
Currency ProRated(Currency aAnnual, int32_t aDates, int32_t aRemaining, bool aToHalfUnits);
}  // namespace dues

class TDuesEngine : public virtual TMainWindowState {
 public:
  // Set by the household ledger and the dues recalculation before they
  // apply a dues payment: the paying date is then not already marked.
  bool DuesPaymentIsFromLedger = false;
  // True while CreateOrEditDuesPayment runs; the session grids' change
  // handlers then do nothing.
  bool RunningCreateOrEditDuesPaymentProc = false;

  static Currency GetWeeklyDuesAmt(const std::string& aClub_Name, const std::string& aClub_Year);
  static Currency GetAnnualDuesAmt(const std::string& aClub_Name, const std::string& aClub_Year);
  static std::string GetDefaultDuesMode(const std::string& aClub_Name, const std::string& aClub_Year);
  // The Balance_Due of the member's dues fee of the current club year; 0
  // without one.
  static Currency GetPersonBalanceForDues(int32_t aPerson_ID);
  // The new Fee_ID, or 0 when the member already has the dues fee.
  int32_t CreateFeeForAnnualDues(int32_t aHousehold_ID, int32_t aPerson_ID, const std::string& aClub_Name,
                                 const std::string& aDues_Mode);
  // Amount (and Note when pro-rated) of the fee row being edited.
  void CalculateAnnualDuesAmount(TDataSet* aTable);
  void CreateOrEditDuesPayment(TDataSet* aDataSet, int32_t aStartingDuesPdValue);
  void UpdatePrepaidDues(int32_t aPerson_ID, int32_t aPayment_ID, const std::string& aClub_Year,
                         const std::string& aClub_Name, Currency aPaymentAmount);
  int32_t PostAnUnappliedPayment(int32_t aPerson_ID, Currency anAmount, TDateTime aDate_Received);
  static void UpdatePersonSessionPaymentIDs(int32_t aPerson_ID, int32_t anOldPayment_ID, int32_t aNewPayment_ID);
  std::string GetStringTextSummaryOfDues(int32_t aPerson_ID, const std::string& aClub_Year);

 private:
  // The dues fee amount of a club (note set when pro-rated).
  Currency DuesFeeAmount(const std::string& aClub_Name, bool aToHalfUnits, bool& aProRated);
  // Unchecking a date that a prepayment paid: that date alone is released.
  // M (the date's amount, capped at the application) comes off the dues
  // fee's application; the payment's and the fee's derived amounts are
  // recomputed from the rows.
  void ReleasePrepaidDate(int32_t aPerson_ID, int32_t aPayment_ID, const std::string& aClub_Year, Currency aAmount,
                          int32_t aHousehold_ID, int32_t aCheckoutKey);
};

}  // namespace ks
