// The contact rosters, both marked confidential at the top and bottom of
// every page:
// - TReportClubberList (report 140): each clubber with birth date, age,
//   gender, grade, club and leader, his household's parents and address and
//   its public contacts; with the status "Visitor" alone and "Visitor
//   follow-up", the clubbers who visited one club date, each with who
//   brought him.
// - TReportLeaderList (report 160): each leader once, with mailing name and
//   address, the household's public contacts and his roles of the current
//   club year.
#pragma once

#include <algorithm>
#include <string>

#include "app/reports/report_window_base.h"
#include "engine/access/table.h"
#include "layouts/TReportClubberList.layout.h"
#include "layouts/TReportLeaderList.layout.h"

namespace ks {

inline constexpr int ClubberListReportID = 140;
inline constexpr int LeaderListReportID = 160;

// The layouts in their design state (every group present).
TReportLayout ClubberListLayout(TDataSet* aClubbers, TDataSet* aHouseholds, TDataSet* aContacts);
TReportLayout LeaderListLayout(TDataSet* aLeaders, TDataSet* aHouseholds, TDataSet* aContacts, TDataSet* aRoles);

// Option.Report_Confidential_Text; empty without one.
std::string ReportConfidentialText();
// A member's name in the report windows' name order.
std::string MemberReportName(TDataSet* aDataSet);

class TReportClubberList : public TReportClubberListLayout<TReportClubberList, TReportDataEntryAncestor> {
  friend TReportClubberListLayout;

 public:
  using TReportClubberListLayout::TReportClubberListLayout;
  ~TReportClubberList() override;

  enum TGrouping { gbNone, gbGrade, gbTeamColor, gbTeamName, gbLeaderName };

  void SetupReport() override;
  int GetReportID() override { return ClubberListReportID; }
  TReportLayout GetReportToPrint() override { return FLayout; }
  void PrepareReport() override;
  void SetReportTitles() override;
  void BuildAndOpenQuery() override;
  void FillCriteriaLists() override;

  const TReportLayout& Layout() const { return FLayout; }
  // The status is exactly "Visitor" and the follow-up box is checked.
  bool FollowUp() const;

 private:
  void FormShow(TPersistent* Sender);
  void memberStatusCheckComboBoxPropertiesEditValueChanged(TPersistent* Sender);
  void cxCheckBoxVisitorFollowUpPropertiesChange(TPersistent* Sender);
  void ppHeaderBand1BeforePrint(TReportBand& Band, TReportContext& Ctx);
  int Grouping() const { return std::max(0, cxRadioGroupGroupBy->ItemIndex()); }

  TReportLayout FDesign;
  TReportLayout FLayout;
  bool FVisitorMode = false;
  bool FFollowUp = false;
};

class TReportLeaderList : public TReportLeaderListLayout<TReportLeaderList, TReportDataEntryAncestor> {
  friend TReportLeaderListLayout;

 public:
  using TReportLeaderListLayout::TReportLeaderListLayout;
  ~TReportLeaderList() override;

  void SetupReport() override;
  int GetReportID() override { return LeaderListReportID; }
  TReportLayout GetReportToPrint() override { return FLayout; }
  void PrepareReport() override;
  void SetReportTitles() override;
  void BuildAndOpenQuery() override;

  const TReportLayout& Layout() const { return FLayout; }

 private:
  void cxRadioGroupSortByClick(TPersistent* Sender);
  // The subtitle of the page whose leader row is current.
  std::string Subtitle() const;
  bool GroupedByClub() const { return cxRadioGroupGroupBy->ItemIndex() == 1; }

  TReportLayout FDesign;
  TReportLayout FLayout;
};

}  // namespace ks
