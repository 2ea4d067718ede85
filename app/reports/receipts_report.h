// TReportReceipts (report 158): the money received in a date range. The
// payments are listed by date received and type; the summary splits what
// was applied to dues fees from what went to other fees, and adds the
// check-in offerings and the donations of the same range.
//
// "Actual" payments are those that represent money received: every type
// but "Waived" and "Discount".
#pragma once

#include <string>

#include "app/reports/report_window_base.h"
#include "engine/access/table.h"
#include "platform/runtime/currency.h"
#include "layouts/TReportReceipts.layout.h"

namespace ks {

inline constexpr int ReceiptsReportID = 158;

// The receipts layout in its design state (the "Detail" type) over the
// payments query and the offerings query.
TReportLayout ReceiptsLayout(TDataSet* aPayments, TDataSet* aOfferings);

class TReportReceipts : public TReportReceiptsLayout<TReportReceipts, TReportDataEntryAncestor> {
  friend TReportReceiptsLayout;

 public:
  using TReportReceiptsLayout::TReportReceiptsLayout;
  ~TReportReceipts() override;

  void SetupReport() override;
  int GetReportID() override { return ReceiptsReportID; }
  TReportLayout GetReportToPrint() override { return FLayout; }
  void PrepareReport() override;
  void SetReportTitles() override;
  void BuildAndOpenQuery() override;

  // The figures of the last run.
  struct TFigures {
    int ActualCount = 0;
    Currency ActualAmount, ActualUnapplied;
    Currency AppliedToDues, AppliedToOther;
    Currency ActualAndOfferings;
    int AllCount = 0;
    Currency AllAmount, AllUnapplied;
    Currency Offerings;  // the sum of the offerings sub-report
  };
  const TFigures& Figures() const { return FFigures; }
  const TReportLayout& Layout() const { return FLayout; }

  // The run's scratch tables, in database "Memory".
  ksdb::TKSDBTable* memTableDetail = nullptr;
  ksdb::TKSDBTable* memTableOffering = nullptr;

 private:
  void cxDateEditFromPropertiesChange(TPersistent* Sender);
  void cxDateEditToPropertiesChange(TPersistent* Sender);
  void KeepDatesInOrder();
  void FillDetailTable();
  void FillOfferingTable();
  void ComputeFigures();
  void FillSummary();
  bool SingleDay() const { return cxDateEditFrom->Text() == cxDateEditTo->Text(); }

  TReportLayout FDesign;
  TReportLayout FLayout;
  TFigures FFigures;
  bool FSettingUp = false;
};

}  // namespace ks
