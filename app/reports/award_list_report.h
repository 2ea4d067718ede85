// TReportAwardList (report 115): the members who earned awards, each
// followed by the awards that pass the award criteria (name, status,
// sources, entrance booklets, the earned-date range), grouped by club and
// a second level, sorted by first or last name, with a vertical spacing of
// the award rows for cutting the report into strips.
//
// Opened from the report list, and from the attendance awards dialog with
// that dialog as owner and its "Date Earned" text: then only the attendance
// sources are preselected and, when the text is one of the listed club
// dates, both date lists open on it.
#pragma once

#include <string>
#include <unordered_map>

#include "app/reports/report_window_base.h"
#include "layouts/TReportAwardList.layout.h"

namespace ks {

// The award list's layout in its design state, over the two queries: every
// group present, the award rows at single spacing.
TReportLayout AwardListLayout(TDataSet* aPersons, TDataSet* aAwards);

class TReportAwardList : public TReportAwardListLayout<TReportAwardList, TReportDataEntryAncestor> {
  friend TReportAwardListLayout;

 public:
  TReportAwardList(TComponent* aOwner, const std::string& aDateString);

  void SetupReport() override;
  int GetReportID() override { return 115; }
  TReportLayout GetReportToPrint() override;
  void PrepareReport() override;
  void SetReportTitles() override;
  void BuildAndOpenQuery() override;
  void FillCriteriaLists() override;

  // The layout of the last PrepareReport.
  const TReportLayout& Layout() const { return FLayout; }
  TComponent* ReportOwner() const { return FOwner; }
  const std::string& DateString() const { return FDateString; }

 private:
  void FormShow(TPersistent* Sender);
  void cxComboBoxFromDatePropertiesEditValueChanged(TPersistent* Sender);
  void cxComboBoxToDatePropertiesEditValueChanged(TPersistent* Sender);
  void cxRadioGroupGroupByPropertiesEditValueChanged(TPersistent* Sender);
  void cxCheckComboBoxAwardSourcePropertiesCloseUp(TPersistent* Sender);
  void qryPersonCalcFields(TDataSet* DataSet);
  void qryAwardCalcFields(TDataSet* DataSet);
  void ppHeaderBandBeforePrint(TReportBand& Band, TReportContext& Ctx);
  // Both dates filled and From after To.
  bool DatesCrossed() const;
  // The award condition's dates, or its club year without them.
  void BindAwardParams(ksdb::TKSDBQuery* aQuery, const std::string& aClubYear);
  std::string GroupBy() const { return cxRadioGroupGroupBy->Items[cxRadioGroupGroupBy->ItemIndex()]; }

  TComponent* FOwner;
  std::string FDateString;
  // The layout in its design state, kept from SetupReport; each run starts
  // from a copy of it.
  TReportLayout FDesign;
  TReportLayout FLayout;
  // The award condition between its build and its use.
  std::string FAwardSql;
  std::string FFromDate, FToDate;
  // The members' primary clubs of the run, for the awards' club column.
  std::unordered_map<int32_t, std::string> FPrimaryClubs;
  bool FMemberShaded = false;
};

}  // namespace ks
