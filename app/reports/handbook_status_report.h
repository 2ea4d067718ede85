// TReportCurrentHandbookStatus (report 112): where members stand in their
// current handbooks, as a Summary (a block per member with each current
// book's progress, on-schedule mark, estimated completion and the awards
// due on completion, a last page of the projected award counts, and the
// award rows in a grid for printing or export), a Detail (a page per
// member and book with every section and its completion date) or a Quick
// View (a progress bar per member and book, grouped by club).
//
// The members are those of the criteria with a current book of at least
// the chosen percent, or the names checked.  The previews are not modal:
// the window stays usable while one is open.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/reports/handbook_status_figures.h"
#include "app/reports/report_window_base.h"
#include "engine/access/table.h"
#include "platform/grid/grid.h"
#include "layouts/TReportCurrentHandbookStatus.layout.h"
#include "platform/runtime/datetime.h"

namespace ks {

// The statistics of the book being printed.
struct THandbookBookStats {
  bool OnSchedule = false;
  std::string Done;          // "8 of 20"
  std::string Average;       // "1.6"
  std::string Needed;        // the sections a week needed to finish
  std::string FinishDate;    // "" without an estimate
  int32_t RequiredCount = 0;
};

class TReportCurrentHandbookStatus
    : public TReportCurrentHandbookStatusLayout<TReportCurrentHandbookStatus, TReportDataEntryAncestor> {
  friend TReportCurrentHandbookStatusLayout;

 public:
  using TReportCurrentHandbookStatusLayout::TReportCurrentHandbookStatusLayout;
  ~TReportCurrentHandbookStatus() override;

  enum class TType { Summary, Detail, QuickView };

  void SetupReport() override;
  int GetReportID() override { return 112; }
  TReportLayout GetReportToPrint() override { return FLayout; }
  void PrepareReport() override;
  void SetReportTitles() override;
  void BuildAndOpenQuery() override;
  void FillCriteriaLists() override;
  bool CanPrintReport() override;

  TType ReportType() const;
  // The enabled states of the mode, the type and the data area.
  void UpdateControls();
  void FillMemberNames();
  void ShowDataArea(bool aShow);

  // ---- the figures (handbook_status_figures.cpp)
  // The statistics of qryBook's current book; a failure is shown and
  // logged, and the book prints without them.
  void CalculateBookOnScheduleStats();
  // The credits and the accumulated award of qryBook's current book;
  // reopens qryGen_Accum_Book_Award and qryJourneyPinAward.
  THandbookCredits CalculateBookCredits();
  // The Journey pin line's two texts; empty without a pin row.
  std::vector<std::string> JourneyPinLine(const THandbookCredits& aCredits);
  // After a book or accumulated award printed: its row of the grid.
  void AddPersonAward(const std::string& aItemNumber, const std::string& aAwardName);
  // The award counts of the run's on-schedule books.
  std::vector<TAwardCount> AwardCounts();
  const THandbookBookStats& Stats() const { return FStats; }
  // After a Summary printed: its award rows can be shown.
  void SummaryPrinted();

  // The layout of the last PrepareReport.
  const TReportLayout& Layout() const { return FLayout; }
  const std::string& MemberSql() const { return FMemberSql; }
  const std::string& BookSql() const { return FBookSql; }
  TDateTime LastClubDate() const { return FLastClubDate; }
  TDateTime FirstClubDate() const { return FFirstClubDate; }
  // The award rows of the last Summary, in database "Memory".
  ksdb::TKSDBTable* memTablePersonAward = nullptr;

  // The texts SetReportTitles gives the layouts.
  std::string TitleText, SubtitleText, QuickViewSubtitleText, FooterText, QuickViewFooterText, SortText, ClubsText,
      TeamsText;
  std::string ChurchName, ChurchAddress, ChurchCityStatePostal;

 protected:
  void Created() override;

 private:
  void FormShow(TPersistent* Sender);
  void cxRadioButtonSummaryClick(TPersistent* Sender);
  void cxRadioButtonDetailClick(TPersistent* Sender);
  void cxRadioButtonQuickViewClick(TPersistent* Sender);
  void cxRadioButtonCriteriaClick(TPersistent* Sender);
  void cxRadioButtonSpecificNamesClick(TPersistent* Sender);
  void cxCheckComboBoxMembersPropertiesEditValueChanged(TPersistent* Sender);
  void memberTypeComboBoxPropertiesChange(TPersistent* Sender);
  void cxButtonShowDataClick(TPersistent* Sender);
  void cxButtonPrintClick(TPersistent* Sender);
  void cxButtonExportClick(TPersistent* Sender);
  void ReportTypeChanged();
  void CreatePersonAwardTable();
  void CreateCalculatedFields();
  void qryClubberCalcFields(TDataSet* DataSet);
  // Closes the member and book queries when a preview of this window
  // closes.
  void PreviewClosed();
  void CloseQueries();

  TReportLayout FLayout;
  std::string FMemberSql, FBookSql;
  TDateTime FLastClubDate = 0, FFirstClubDate = 0;
  THandbookBookStats FStats;
  THandbookAwardRows FAwardRows;
  bool FFieldsMade = false;
  // What a run asked once a member: the rows are calculated again at
  // every visit.
  struct TMemberTexts {
    std::string LeaderName, TeamColor, AttendanceRatio;
  };
  std::unordered_map<int32_t, TMemberTexts> FMemberTexts;
  bool FSummaryPrinted = false;
  // Whether the window still stands, for the previews it leaves open.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// The three layouts over the window's queries.
TReportLayout HandbookStatusSummaryLayout(TReportCurrentHandbookStatus& w);
TReportLayout HandbookStatusDetailLayout(TReportCurrentHandbookStatus& w);
TReportLayout HandbookStatusQuickViewLayout(TReportCurrentHandbookStatus& w);

}  // namespace ks
