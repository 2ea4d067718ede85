// TReportMailingLabels (report 180): address labels on sheets of 30 labels
// of 1 by 2 5/8 inches, 3 across and 10 down.  One label per household or
// per member (all members, clubbers only or leaders only), chosen by the
// criteria, by attendance on a club date or by name; leading positions of
// a used sheet can be skipped and the top margin adjusted to the printer.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/reports/report_window_base.h"
#include "engine/access/table.h"
#include "layouts/TReportMailingLabels.layout.h"

namespace ks {

// The labels' layout over the label rows (vLine1 to vLine4): Letter, three
// columns filled down, ten labels of 1 inch a column; the top margin is
// 0.5 inch plus aTopMarginAdj.
TReportLayout MailingLabelsLayout(TDataSet* aRows, double aTopMarginAdj);

class TReportMailingLabels : public TReportMailingLabelsLayout<TReportMailingLabels, TReportDataEntryAncestor> {
  friend TReportMailingLabelsLayout;

 public:
  using TReportMailingLabelsLayout::TReportMailingLabelsLayout;
  ~TReportMailingLabels() override;

  enum TSelectFrom { sfHouseholds = 0, sfAllMembers = 1, sfClubbers = 2, sfLeaders = 3 };

  void SetupReport() override;
  int GetReportID() override { return 180; }
  TReportLayout GetReportToPrint() override { return FLayout; }
  void PrepareReport() override;
  void BuildAndOpenQuery() override;
  void FillCriteriaLists() override;
  bool CanPrintReport() override;

  void UpdateSelectFromCaptions();
  void UpdateLabelControls();
  void FillLabelNames();
  void FillLabelRows();
  void OpenLabelRows();

  // The four lines of the current row of a built query.
  std::array<std::string, 4> LabelLines(TDataSet* aRow) const;

  const TReportLayout& Layout() const { return FLayout; }

 private:
  void BuildHouseholds();
  void BuildMembers();
  void BuildByAttendance();
  void BuildByNames();
  // The member query's statement up to its conditions: person, household
  // and the primary role of the current club year.
  std::string MemberStatement() const;
  std::string MemberTypeCondition() const;
  // The club, team and status conditions of the households' members.
  std::string HouseholdMemberCriteria() const;
  TSelectFrom SelectFrom() const { return static_cast<TSelectFrom>(cxRadioGroupFrom->ItemIndex() < 0 ? 0 : cxRadioGroupFrom->ItemIndex()); }
  bool ByNames() const { return cxRadioButtonSpecificNames->Checked(); }
  bool SkipBlankAddress() const { return cxCheckBoxSkipBlankAddress->Checked(); }
  bool SkipBlankParent() const { return cxCheckBoxSkipBlankParent->Enabled() && cxCheckBoxSkipBlankParent->Checked(); }

  void FormShow(TPersistent* Sender);
  void cxRadioGroupFromPropertiesChange(TPersistent* Sender);
  void cxRadioButtonClick(TPersistent* Sender);
  void cxCheckComboBox1PropertiesEditValueChanged(TPersistent* Sender);
  void cxCheckBoxAbsentPropertiesEditValueChanged(TPersistent* Sender);
  void cxCheckBox1PropertiesChange(TPersistent* Sender);

  ksdb::TKSDBTable* memTable = nullptr;
  // The query the rows were built in: Query1 (members) or Query2.
  TDataSet* FBuilt = nullptr;
  int FSkip = 0;
  TReportLayout FLayout;
};

}  // namespace ks
