// TReportCitationAwardProgress (report 120): a page per member with what
// counts toward the Citation Award: the Truth & Training, Trek and Journey
// books with completion date and percent, and the other requirements (the
// Bible reading plans, bringing a friend, sharing the faith, service
// projects, Christian seminars); on request a second page lists, book by
// book of the Bible, when the member completed its Bible reading sections.
//
// The members are those of the criteria or those checked by name; the
// report reads the data and writes nothing.
#pragma once

#include <string>
#include <vector>

#include "app/reports/report_window_base.h"
#include "layouts/TReportCitationAwardProgress.layout.h"

namespace ks {

// The books of the Bible, in their order.
const std::vector<std::string>& OldTestamentBooks();
const std::vector<std::string>& NewTestamentBooks();

// The layout over the members (one row per page: PageNo 1 the progress,
// 2 the Bible reading details) and the sub-reports' queries.
struct TCitationQueries {
  TDataSet *Members, *TT, *Trek, *Journey, *TrekPlans, *JourneyPlans, *Friend, *ShareFaith, *Service, *Seminar;
};
TReportLayout CitationProgressLayout(const TCitationQueries& aQueries);

class TReportCitationAwardProgress
    : public TReportCitationAwardProgressLayout<TReportCitationAwardProgress, TReportDataEntryAncestor> {
  friend TReportCitationAwardProgressLayout;

 public:
  using TReportCitationAwardProgressLayout::TReportCitationAwardProgressLayout;
  ~TReportCitationAwardProgress() override;

  void SetupReport() override;
  int GetReportID() override { return 120; }
  TReportLayout GetReportToPrint() override { return FLayout; }
  void PrepareReport() override;
  void SetReportTitles() override;
  void BuildAndOpenQuery() override;
  // Not with names to choose and none checked.
  bool CanPrintReport() override;

  void UpdateMemberControls();
  void FillMemberNames();
  // The book of the Bible's lines of the three memos of one member.
  struct TBibleLine {
    std::string Book, Completed, In;
  };
  std::vector<TBibleLine> FillBibleReadingDetails(int32_t aPersonID, const std::vector<std::string>& aBooks);

  const TReportLayout& Layout() const { return FLayout; }

 private:
  void FormShow(TPersistent* Sender);
  void cxRadioButtonCriteriaClick(TPersistent* Sender);
  void cxRadioButtonSpecificNamesClick(TPersistent* Sender);
  void cxCheckComboBoxMembersPropertiesCloseUp(TPersistent* Sender);
  void qryMemberCalcFields(TDataSet* DataSet);
  void ppDetailBand1BeforePrint(TReportBand& Band, TReportContext& Ctx);
  void FillJourneyBibleReadings(TReportBand& Band, int32_t aPersonID);

  TReportLayout FDesign;
  TReportLayout FLayout;
  // What the page being laid out shows: 1 the progress, 2 the details.
  int FPageNo = 1;
};

}  // namespace ks
