// TReportMemberProfile (report 195): for each chosen member a page titled
// "Handbook and Award History" (member and household details with photo
// and club logo, the household's contacts, optionally the current club
// year's attendance, the handbook history with the book awards earned,
// and the awards), and optionally a "Current Handbook Status Report" page
// for every current book with its progress figures and its sections.
//
// Opened from the report list, and by the print-member-profile actions of
// the member window, the clubber list and the check-in list with the
// members' filing names and their member type: those names come checked
// in specific-names mode.
//
// Printing never changes stored data: a member without a primary role of
// the current club year prints with an empty club and team.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "app/reports/report_window_base.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "layouts/TReportMemberProfile.layout.h"
#include "platform/runtime/datetime.h"

namespace ks {

// The progress figures of one current book of one member.
struct THandbookProgressInput {
  int32_t RequiredCount = 0;       // R: the book's required sections
  int32_t CompletedRequired = 0;   // C: completed required sections, all years
  int32_t CompletedThisYear = 0;   // Y: of them since the year's first club date
  int32_t ClubDates = 0;           // S: club dates of the member's club this year
  int32_t CurrentWeek = 0;         // W: the current club date's week number
  int32_t FirstWeekThisYear = 0;   // F: week of the first completion this year
  int32_t BookID = 0;
  int32_t PercentComplete = 0;
  bool Completed = false;
  TDateTime CompletedDate = 0;
  TDateTime CurrentClubDate = 0;
  bool CurrentIsLastClubDate = false;
};

struct THandbookProgress {
  bool Figures = false;     // false: only OnSchedule (false) is set
  bool OnSchedule = false;
  bool HasFinishDate = false;
  TDateTime FinishDate = 0;
  bool HasAverage = false;
  double AverageSectionsPerWeek = 0;  // to one decimal
  std::string SummaryText;            // "8 of 20"
  int32_t WeeksElapsed = 0;
  int32_t WeeksLeft = 0;
};

// The handbook progress rule shared by the profile and the current
// handbook status report.
THandbookProgress ComputeHandbookProgress(const THandbookProgressInput& aIn);
// The average's text, "##.#".
std::string FormatSectionsPerWeek(double aAverage);
// A decimal without trailing zeros, as in "1.5" or "3".
std::string FormatSectionsNeeded(double aNeeded);
// The progress bar's width inside its 0.646 in frame: 0.6 in at 100 %,
// none below 1 %.
TUnits ProgressBarWidth(double aPercent);

class TReportMemberProfile : public TReportMemberProfileLayout<TReportMemberProfile, TReportDataEntryAncestor> {
  friend TReportMemberProfileLayout;

 public:
  using TReportMemberProfileLayout::TReportMemberProfileLayout;

  void SetupReport() override;
  int GetReportID() override { return 195; }
  TReportLayout GetReportToPrint() override { return FLayout; }
  void PrepareReport() override;
  void SetReportTitles() override;
  void BuildAndOpenQuery() override;
  void PopulateCheckComboBoxSelections(const std::vector<std::string>& aList, const std::string& aMemberType) override;
  bool CanPrintReport() override;

  void UpdateMemberControls();
  void FillMemberNames();
  void SetDefaultAwardSources();
  void OpenAttendanceQuery();
  // Opens the logo of the club in the current club year (kept open while
  // the next member is of the same club).
  void OpenLogoQuery(const std::string& aClubName);
  // Whether the person ever had a "Leader-in-Training" role; asked once a
  // person and run.
  bool StudentLeader(int32_t aPersonID);

  // The layout of the last PrepareReport.
  const TReportLayout& Layout() const { return FLayout; }
  // The statements of the last BuildAndOpenQuery.
  const std::string& MemberSql() const { return FMemberSql; }
  const std::string& AwardSql() const { return FAwardSql; }
  TDateTime LastDateInClubYear() const { return FLastDateInClubYear; }

  // The texts SetReportTitles gives the layout.
  std::string PreparedOnText;
  std::string AwardSourcesText;
  std::string ExcludingText;
  std::string AttendanceHeadingText;
  // The church's heading (Administration).
  std::string ChurchName, ChurchAddress, ChurchCityStatePostal;

 protected:
  void Created() override;

 private:
  friend TReportLayout MemberProfileLayout(TReportMemberProfile& w);
  void FormShow(TPersistent* Sender);
  void memberTypeComboBoxPropertiesEditValueChanged(TPersistent* Sender);
  void cxRadioButtonCriteriaClick(TPersistent* Sender);
  void cxRadioButtonSpecificNamesClick(TPersistent* Sender);
  void cxCheckComboBox1PropertiesCloseUp(TPersistent* Sender);
  void cxCheckBoxIncludeAttendancePropertiesChange(TPersistent* Sender);

  // member_profile_figures.cpp
  void CreateCalculatedFields();
  void qryMemberCalcFields(TDataSet* DataSet);
  void qryBookHistoryCalcFields(TDataSet* DataSet);
  void qryBookCalcFields(TDataSet* DataSet);

  TReportLayout FLayout;
  std::string FMemberSql;
  std::string FAwardSql;
  TDateTime FLastDateInClubYear = 0;
  bool FFieldsMade = false;
  // What the run asked once a person: both passes read them again.
  std::unordered_map<int32_t, bool> FStudentLeaders;
  std::unordered_map<int32_t, std::string> FAttendanceRatios;
  std::string FLogoClub;
};

// The profile's layout over the window's queries, in its design state.
TReportLayout MemberProfileLayout(TReportMemberProfile& w);

}  // namespace ks
