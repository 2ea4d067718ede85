// Registering the members selected in a list on one date with, for
// members of one household, one optional unapplied payment.  The caller
// sets FHouseholdID before showing (-1: members of several households,
// the payment fields then stay disabled).  OK stores the date as
// LastRegistrationDate and the payment's values in the fields below.
#pragma once

#include <cstdint>
#include <string>

#include "layouts/TFormRegisterAndPayDlg.layout.h"
#include "platform/runtime/currency.h"

namespace ks {

class TFormRegisterAndPayDlg : public TFormRegisterAndPayDlgLayout<TFormRegisterAndPayDlg> {
  friend TFormRegisterAndPayDlgLayout;

 public:
  using TFormRegisterAndPayDlgLayout::TFormRegisterAndPayDlgLayout;

  int32_t FHouseholdID = 0;
  // What OK stored; the amount is rounded to cents.
  bool FPostPayment = false;
  std::string FPaymentType, FReference, FPayor, FNote;
  Currency FAmount;

 private:
  void FormShow(TPersistent* Sender);
  void edtRegistrationDateChange(TPersistent* Sender);
  void cbPostPaymentClick(TPersistent* Sender);
  void cbTypeChange(TPersistent* Sender);
  void btnOKClick(TPersistent* Sender);
  void EnablePaymentFields(bool aEnabled);
};

}  // namespace ks
