// TReportPointList (report 105): the members of the current club year with
// their net points, in two columns, with an empty "Spent" column for the
// store keeper to fill in on store night; ungrouped or grouped by club,
// each club kept together and, on request, on a page of its own.
#pragma once

#include <string>

#include "app/reports/report_window_base.h"
#include "layouts/TReportPointList.layout.h"

namespace ks {

// The point list's layouts over the member query: "<none>" (aGrouped
// false) or one group per club.
TReportLayout PointListLayout(TDataSet* aMembers, bool aGrouped);

class TReportPointList : public TReportPointListLayout<TReportPointList, TReportDataEntryAncestor> {
  friend TReportPointListLayout;

 public:
  using TReportPointListLayout::TReportPointListLayout;

  void SetupReport() override {}
  int GetReportID() override { return 105; }
  // ppReport1 for "Club Name", ppReport0 otherwise.
  TReportLayout GetReportToPrint() override { return FLayout; }
  void PrepareReport() override;
  void SetReportTitles() override;
  void BuildAndOpenQuery() override;

  const TReportLayout& Layout() const { return FLayout; }

 private:
  void FormShow(TPersistent* Sender);
  void cxRadioGroupGroupByClick(TPersistent* Sender);
  void qryMemberCalcFields(TDataSet* DataSet);
  void ppHeaderBandBeforePrint(TReportBand& Band, TReportContext& Ctx);
  bool Grouped() const { return cxRadioGroupGroupBy->ItemIndex() == 1; }
  bool SeparatePages() const { return Grouped() && cxCheckBoxSeparatePages->Checked(); }

  TReportLayout FLayout;
  std::string FClubYear;
  // The club of the group being laid out, for the page header.
  std::string FPageClub;
};

}  // namespace ks
