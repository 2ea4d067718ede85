// TReportCompletedHandbooks (report 113): the handbooks members completed
// in a club year or a date range, entrance booklets left out, each with its
// book and achievement awards and whether and when they were received;
// grouped by club and a second level as the award list groups, sorted by
// first or last name, all books of one member in one shade.
#pragma once

#include <string>

#include "app/reports/report_window_base.h"
#include "layouts/TReportCompletedHandbooks.layout.h"

namespace ks {

// The layout in its design state over the books and their awards: every
// group present.
TReportLayout CompletedHandbooksLayout(TDataSet* aBooks, TDataSet* aAwards);

class TReportCompletedHandbooks
    : public TReportCompletedHandbooksLayout<TReportCompletedHandbooks, TReportDataEntryAncestor> {
  friend TReportCompletedHandbooksLayout;

 public:
  using TReportCompletedHandbooksLayout::TReportCompletedHandbooksLayout;
  ~TReportCompletedHandbooks() override;

  void SetupReport() override;
  int GetReportID() override { return 113; }
  TReportLayout GetReportToPrint() override { return FLayout; }
  void PrepareReport() override;
  void SetReportTitles() override;
  void BuildAndOpenQuery() override;
  void FillCriteriaLists() override;
  // A club year, or both dates.
  bool CanPrintReport() override;

  const TReportLayout& Layout() const { return FLayout; }

 private:
  void FormShow(TPersistent* Sender);
  void cxRadioButtonClubYearClick(TPersistent* Sender);
  void cxRadioButton2Click(TPersistent* Sender);
  void cxComboBoxClubYearPropertiesEditValueChanged(TPersistent* Sender);
  void cxDateEditFromPropertiesEditValueChanged(TPersistent* Sender);
  void cxDateEditToPropertiesEditValueChanged(TPersistent* Sender);
  void cxRadioGroupGroupByPropertiesEditValueChanged(TPersistent* Sender);
  void qryMemberCalcFields(TDataSet* DataSet);
  void ppHeaderBand1BeforePrint(TReportBand& Band, TReportContext& Ctx);
  void EnableByRadioButton();
  bool YearMode() const { return cxRadioButtonClubYear->Checked(); }
  int GroupBy() const;
  bool NewPage() const { return GroupBy() != 0 && cxCheckBoxNewPage->Checked(); }

  TReportLayout FDesign;
  TReportLayout FLayout;
  std::string FSubtitle;
  // The member of the last printed book, for the shading.
  std::string FLastMember;
  bool FShaded = false;
  // The first book of the group being laid out, for the page header.
  std::string FPageClub, FPageGroup;
};

}  // namespace ks
