// The payments lists on the main window's Ledger Payments tabs, over one
// base: TFormLedgerPaymentsReceivedList (list 12, each payment with the
// fees it paid as detail rows), TFormLedgerPaymentsAppliedList (13, one row
// per payment and fee) and TFormLedgerPaymentsUnappliedList (14, payments
// with more than 0.01 not applied).
//
// The base holds the list's query, rebuilt for the chosen date ("on
// date:"), and the year choice, a filter on the query's rows.  The date
// list holds "All Dates" and the dates payments of the current club year
// were received; choosing a year fills it with that year's club dates.
// A double-click opens the household ledger; "Receipts Report" opens the
// receipts report.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/foundation/list_ancestor.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
// After the kinds it names.
#include "layouts/TFormLedgerPaymentsListBase.layout.h"
#include "layouts/TFormLedgerPaymentsReceivedList.layout.h"
#include "layouts/TFormLedgerPaymentsAppliedList.layout.h"
#include "layouts/TFormLedgerPaymentsUnappliedList.layout.h"

namespace ks {

void RegisterLedgerPaymentLists();

class TFormLedgerPaymentsListBase : public TFormLedgerPaymentsListBaseLayout<TFormLedgerPaymentsListBase, TFormListAncestor>,
                                    public IClubYearList,
                                    public IClubDateList {
  friend TFormLedgerPaymentsListBaseLayout;

 public:
  using TFormLedgerPaymentsListBaseLayout::TFormLedgerPaymentsListBaseLayout;
  using TFormListAncestor::SetPrintLinkTitles;

  // ---- IClubYearList, IClubDateList
  void SetClubYear() override;
  void SetClubDate() override;

  // The list's statement for the chosen date.
  std::string ListSql() const;
  // The year filter of the query's rows (empty for "(All)").
  std::string FilterText() const;
  const TGridPrintLink* PrintLink() const { return PrinterLink.get(); }

 protected:
  void SetupTheList() override;
  void RefreshTheList() override;
  void DoOpen() override;

  // The statement's parts: its start, the condition of a chosen date (a
  // parameter vDateReceived) and its order.
  virtual std::string SelectSql() const = 0;
  virtual std::string DateSql() const = 0;
  virtual std::string OrderSql() const = 0;
  // The received list selects the first date when the current club date
  // is missing; the others keep their date then.
  virtual bool FirstDateWhenMissing() const { return false; }
  // The list deletes its selected payments.
  virtual bool CanDelete() const { return false; }
  // Set-up of the descendant's own fields and rows before the query opens.
  virtual void SetupFields() {}
  // After each re-query.
  virtual void Requeried() {}

  // Opens the query again for the chosen date, keeping the year filter.
  void Requery();
  // "All Dates" and the dates payments of the current club year were
  // received; the chosen date stays chosen when it is still there.
  void FillPaymentDates();
  // The chosen date's text ("All Dates": none).
  std::string ChosenDateText() const;
  std::string ChosenYearText() const;
  static constexpr const char* kAllDates = "All Dates";
  static constexpr const char* kAllYears = "(All)";
  bool FFilling = false;

 private:
  void cbClubYearChange(TPersistent* Sender);
  void cbClubDateChange(TPersistent* Sender);
  void ActionGenerateReceiptsReportExecute(TPersistent* Sender);
  void ApplyFilter();
};

class TFormLedgerPaymentsReceivedList
    : public TFormLedgerPaymentsReceivedListLayout<TFormLedgerPaymentsReceivedList, TFormLedgerPaymentsListBase> {
  friend TFormLedgerPaymentsReceivedListLayout;

 public:
  using TFormLedgerPaymentsReceivedListLayout::TFormLedgerPaymentsReceivedListLayout;
  void SetPrintLinkTitles() override;
  // Expands every payment row, after the question above 500 payments.
  void ExpandPayments();
  static constexpr int kExpandWithoutAsking = 500;

 protected:
  std::string SelectSql() const override;
  std::string DateSql() const override;
  std::string OrderSql() const override;
  bool FirstDateWhenMissing() const override { return true; }
  bool CanDelete() const override { return true; }
  void SetupFields() override;
  void Requeried() override;
  void DoDelete() override;

 private:
  void ActionExpandPaymentsExecute(TPersistent*) { ExpandPayments(); }
  void ActionCollapsePaymentsExecute(TPersistent*) { cxGrid->ExpandAllDetails(false); }
  void ReopenDetail();
  std::unordered_map<int32_t, std::string> FFirstNames;
};

class TFormLedgerPaymentsAppliedList
    : public TFormLedgerPaymentsAppliedListLayout<TFormLedgerPaymentsAppliedList, TFormLedgerPaymentsListBase> {
  friend TFormLedgerPaymentsAppliedListLayout;

 public:
  using TFormLedgerPaymentsAppliedListLayout::TFormLedgerPaymentsAppliedListLayout;
  void SetPrintLinkTitles() override;

 protected:
  std::string SelectSql() const override;
  std::string DateSql() const override;
  std::string OrderSql() const override;
  void SetupFields() override;
  void Requeried() override;

 private:
  void CalcRow(TDataSet* DataSet);
  struct TPersonValues {
    std::string FirstName, ClubName;
    bool ClubRead = false;
  };
  std::unordered_map<int32_t, TPersonValues> FPersons;
  std::unordered_map<int32_t, std::string> FHouseholds;
  bool FRead = false;
};

class TFormLedgerPaymentsUnappliedList
    : public TFormLedgerPaymentsUnappliedListLayout<TFormLedgerPaymentsUnappliedList, TFormLedgerPaymentsListBase> {
  friend TFormLedgerPaymentsUnappliedListLayout;

 public:
  using TFormLedgerPaymentsUnappliedListLayout::TFormLedgerPaymentsUnappliedListLayout;
  void SetPrintLinkTitles() override;

 protected:
  std::string SelectSql() const override;
  std::string DateSql() const override;
  std::string OrderSql() const override;
};

}  // namespace ks
