// TFormHouseholdLedger: one household's fees and payments across club
// years.  A payment-entry area on top posts a payment and spreads it over
// the household's fees by one of five apply modes; three tabs show the
// fees with the payments applied to each, the payments with the fees each
// paid, and the unapplied payments, which can be applied again, turned
// into a donation, or made from paid payments again ("Unapply").
//
// Opened through the window manager as "TFormHouseholdLedger" with a
// Household_ID, or docked in the registration window's Step 2.
//
// Invariants kept with the main window's fee routines: after every post,
// unapply or waiver each payment's Amount equals its applications plus its
// Unapplied_Amt, and each fee's Balance_Due its Amount less its
// applications.  The writes of one post (and of one donation, one unapplied
// payment, one waived fee) run in one whole-database transaction: they are
// kept whole or not at all.  The fee ticks (Fee.IsSelected) are shared with
// every copy of the program; the apply modes only spend money on the ticks
// this window made.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/foundation/form_ancestors.h"
#include "app/foundation/form_manager_windows.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/grid/grid.h"
#include "platform/runtime/currency.h"
// After the kinds it names.
#include "layouts/TFormHouseholdLedger.layout.h"

namespace ks {

inline constexpr const char* HouseholdLedgerFormClass = "TFormHouseholdLedger";

// The apply modes, as HHLedger_ApplyPaymentIndex stores them.
enum TApplyMode { amAllUnpaid = 0, amStartingWithSelected = 1, amOnlySelected = 2, amEvenly = 3, amNone = 4 };

inline constexpr const char* PaymentAmountRequiredText = "A payment amount is required";
inline constexpr const char* DateReceivedBlankText =
    "Date Received cannot be blank. Please enter the date this payment was received.";
inline constexpr const char* NoBalanceDueText = "This fee has no Balance Due therefore it will not be selected.";
inline constexpr const char* DonationFailedText =
    "The operation to apply the unapplied payment amount as a donation was unsuccessful.";
inline constexpr const char* MissingFeePaymentText =
    "Could not locate the Proper Fee record to perform the Unapply Payment request.";

// An amount split evenly over aCount fees: A / n to the cent, halves to
// even.
Currency EvenShare(Currency anAmount, int aCount);

class TFormHouseholdLedger
    : public TFormHouseholdLedgerLayout<TFormHouseholdLedger, TFormDataEntryAncestor>,
      public IRegistrationLedger {
  friend TFormHouseholdLedgerLayout;

 public:
  using TFormHouseholdLedgerLayout::TFormHouseholdLedgerLayout;

  // ---- IRegistrationLedger
  void SetupFormWithRegistrationAsParent() override;
  void SetupRecord(int aHousehold_ID) override;
  void RefreshTheList() override;
  void RefreshFeeTable() override;
  void SaveAllChanges() override;
  void CancelAllChanges() override;

  void CloseAllDatasets();
  // Posts the entry area's payment by the apply mode; true when it was
  // posted and applied (nothing of it is kept otherwise).
  bool PostThePayment();
  void SaveApplyPaymentIndex();
  // Clears every tick of the household's fees, then shows the fee table
  // again unless told it is reloaded anyway.
  void ClearAnySelectedFees(bool aRefreshFees = true);
  // Makes each payment unapplied again, one transaction each (the
  // "Unapply Payment" command after its question).
  void UnapplyPayments(const std::vector<int32_t>& aPayment_IDs);

  int HouseholdID() const { return FFormHousehold_ID; }
  Currency HouseholdBalance() const { return FHousehold_Balance; }
  Currency SumOfSelectedFeesBalance() const { return FSumOfSelectedFeesBalance; }
  bool RegistrationFormIsParent() const { return FRegistrationFormIsParent; }
  bool NowUsingAnUnappliedPayment() const { return FNowUsingAnUnappliedPayment; }
  int ApplyMode() const { return cxComboBoxApplyPayment->ItemIndex(); }
  // The entry area's amount, to the cent.
  Currency EnteredAmount() const;

 protected:
  void Created() override;
  void DoRefresh() override;
  // Asks about a fee row left in edit, then closes.
  void DoClose() override;
  void DoSave() override;
  void DoDelete() override;
  void DoPrint() override;
  void DoFormClose(TCloseAction& Action) override;

 private:
  // ---- household_ledger.cpp: set-up, datasets, refreshes, display
  void OpenDatasets();
  void ApplyFilters();
  void FillClubYears();
  void FillHouseholds();
  void LoadApplyMode();
  void ReadHouseholdBalance();
  Currency FooterBalance();
  void RefreshActions();
  void RefreshStatusBar();
  void RefreshUnappliedTab();
  void RefreshMessageLine();
  void RefreshPostButton();
  void RefreshSelectionHint();
  void ApplySelectionLayout();
  void Progress(int aPosition);
  void RefreshOtherWindows();
  // Runs aStep at the next pump while the window is still there.
  void AtNextPump(std::function<void(TFormHouseholdLedger&)> aStep);
  TDateTime DefaultDate() const;
  void SetEnteredAmount(Currency anAmount);
  std::string WaivedPayorName() const;
  bool SaveFee();

  // ---- household_ledger_posting.cpp: posting and the apply modes
  void NewPayment();
  void SetEntryFieldsLocked(bool aLocked);
  void SetAmountAndModeLocked(bool aLocked);
  // The household's unpaid fees that this window ticked, in walk order.
  std::vector<int32_t> SelectedUnpaidFees();
  std::vector<int32_t> UnpaidFees(bool aNonDuesOnly);
  // Offers up to anOffer (and at most R) to one fee; what it took.
  Currency ApplyToFee(int32_t aFee_ID, int32_t aPayment_ID, Currency anOffer, Currency& R);
  void WalkFees(const std::vector<int32_t>& aFees, int32_t aPayment_ID, Currency& R);
  void ApplyByMode(int aMode, int32_t aPayment_ID, Currency anAmount, Currency& R);
  void RecountSelectedFees();
  // The tick of one fee changed in the selection column.
  void SelectionTicked(int32_t aFee_ID);
  // The ticks this window made, as "Fee_ID in (...)" (a set that matches
  // nothing when empty).
  std::string TickedHereCondition() const;

  // ---- household_ledger_unapplied.cpp: unapplied money, unapplying, waiving
  void UseUnappliedPayment();
  void ClearPrefilledValues();
  // Clears the dues marks of the member's dates of the year that the
  // payment paid, recomputing their points.
  void FreeDuesDates(int32_t aPayment_ID, int32_t aPerson_ID, const std::string& aClub_Year);
  // One whole payment made unapplied again; throws on failure.
  void UnapplyOnePayment(int32_t aPayment_ID);
  void UnapplyOneFeeOfPayment(int32_t aFee_ID, int32_t aPayment_ID, Currency anAmount);
  std::vector<int32_t> SelectedPaymentIDs();
  std::vector<int32_t> SelectedFeeIDs();

  // ---- household_ledger_fees.cpp: the fee commands
  // The first reason the fee row cannot be stored, or empty.
  static std::string FeeRowProblem(TDataSet* aFee);
  // The fee table on the grid's focused fee; false without fees.
  bool FocusFeeRow();
  // The household's first member by member type, then status; 0 without.
  int32_t FirstMemberOfHousehold() const;

  // ---- household_ledger_payments_grid.cpp
  // Marks each fee the payment pays as waived while a "Waived" payment
  // pays it, and clears the mark otherwise.
  void RemarkWaivedFeesOfPayment(int32_t aPayment_ID);

  // ---- handlers
  void tblFeeBeforeEdit(TDataSet* DataSet);
  void tblFeeBeforePost(TDataSet* DataSet);
  void tblFeeAfterPost(TDataSet* DataSet);
  void tblFeeAfterOpen(TDataSet* DataSet);
  void tblFee_PaymentBeforePost(TDataSet* DataSet);
  void tblPaymentBeforePost(TDataSet* DataSet);
  void qryPaymentGridBeforeEdit(TDataSet* DataSet);
  void qryPaymentGridBeforePost(TDataSet* DataSet);
  void qryPaymentGridAfterPost(TDataSet* DataSet);
  void qryPaymentGridAfterOpen(TDataSet* DataSet);
  void cxComboBoxClubYearChange(TPersistent* Sender);
  void cxComboBoxHouseholdSelect(TPersistent* Sender);
  void cxComboBoxHouseholdKeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void cxComboBoxShowChange(TPersistent* Sender);
  void cxDateEditDateReceivedExit(TPersistent* Sender);
  void cxCurrencyEditAmountChange(TPersistent* Sender);
  void cxCurrencyEditAmountExit(TPersistent* Sender);
  void cxComboBoxPaymentTypeChange(TPersistent* Sender);
  void cxComboBoxApplyPaymentChange(TPersistent* Sender);
  void cxComboBoxApplyPaymentCloseUp(TPersistent* Sender);
  void cxPageControlLedgerChange(TPersistent* Sender);
  void btnPostPaymentClick(TPersistent* Sender);
  void cxGridFeesExit(TPersistent* Sender);
  void cxGridFeesTV1FocusedRecordChanged(TGridView* View, int Previous, int Record);
  void cxGridFeesTV1Editing(TGridView* View, int Record, TGridColumn* Column, bool& Allow);
  void cxGridFeesTV1SummaryText(TGridView* View, TGridSummaryItem* Item, const Variant& Value, std::string& Text);
  void cxGridFeesTV1vTotal_PaidGetDisplayText(TGridColumn* Column, int Record, std::string& Text);
  void cxGridPaymentsTV1SelectionChanged(TGridView* View);
  void cxGridPaymentsTV1SummaryText(TGridView* View, TGridSummaryItem* Item, const Variant& Value,
                                    std::string& Text);
  void cxGridPaymentsTV2DblClick(TPersistent* Sender);
  void cxGridPaymentsTV2vMember_NameGetDisplayText(TGridColumn* Column, int Record, std::string& Text);
  void ActionNewPaymentExecute(TPersistent* Sender);
  void ActionAccountStatementExecute(TPersistent* Sender);
  void ActionOpenFeeExecute(TPersistent* Sender);
  void ActionNewFeeExecute(TPersistent* Sender);
  void ActionDeleteFeeExecute(TPersistent* Sender);
  void ActionOpenMemberExecute(TPersistent* Sender);
  void ActionWaiveFeeExecute(TPersistent* Sender);
  void ActionOpenInventoryItemExecute(TPersistent* Sender);
  void ActionFeesExpandAllExecute(TPersistent* Sender);
  void ActionFeesCollapseAllExecute(TPersistent* Sender);
  void ActionFeesPreviewExecute(TPersistent* Sender);
  void ActionSaveFeeExecute(TPersistent* Sender);
  void ActionSavePaymentExecute(TPersistent* Sender);
  void ActionDeletePaymentExecute(TPersistent* Sender);
  void ActionUnapplyPaymentExecute(TPersistent* Sender);
  void ActionUnapplyPymtOnSelectedFeeOnlyExecute(TPersistent* Sender);
  void ActionPaymentsExpandAllExecute(TPersistent* Sender);
  void ActionPaymentsCollapseAllExecute(TPersistent* Sender);
  void ActionPaymentsPreviewExecute(TPersistent* Sender);
  void ActionUseUnappliedPaymentExecute(TPersistent* Sender);
  void ActionApplyAsDonationExecute(TPersistent* Sender);
  void ActionClearPrefilledValuesExecute(TPersistent* Sender);

  // ---- state
  int FFormHousehold_ID = 0;
  std::string FHousehold_Name;
  Currency FHousehold_Balance;
  Currency FFooter_Summary_Balance;
  Currency FSumOfSelectedFeesBalance;
  bool FRegistrationFormIsParent = false;
  bool FCancelling = false;
  bool FNowUsingAnUnappliedPayment = false;
  int32_t FUnappliedPaymentIDInUse = 0;
  bool FApplyPaymentIndexHasChanged = false;
  bool FUpdatingSelectedCheckbox = false;
  bool FLoadingApplyMode = false;
  // How many times RefreshTheList reloaded the datasets.
  int FListReloads = 0;
  std::string FPaymentTypeBeforeEdit;
  TDateTime FPaymentDateReceivedBeforeEdit = 0;
  // The payment focused last in the payments grid, 0 before any.
  int32_t FFocusedPayment_ID = 0;
  // The fees this window ticked (the Fee_IDs).
  std::set<int32_t> FTickedHere;
  std::vector<int32_t> FHouseholdIDs;  // by the picker's items
};

}  // namespace ks
