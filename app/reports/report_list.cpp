#include "app/reports/report_list.h"

#include <algorithm>

#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

const std::vector<std::string>& ReportWindowClassNames() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. DoOpen compares exactly, upper and lower case included.
  static const std::vector<std::string> names = {
      "TReportAttendanceWorksheet",   "TReportPointList",
      "TReportBirthdayList",          "TReportAttendance",
      "TReportCurrentHandbookStatus", "TReportCompletedHandbooks",
      "TReportAwardList",             "TReportAchievement",
      "TReportCitationAwardProgress", "TReportCheckInProgressRptWksheet",
      "TReportHouseholdIDList",       "TReportClubberList",
      "TReportVisitorList",           "TReportHouseholdList",
      "TReportHouseholdAccountStatement", "TReportReceipts",
      "TReportLeaderList",            "TReportMedicalList",
      "TReportLeaderServiceHistory",  "TReportLeaderTrainingHistory",
      "TReportNameTags",              "TReportMailingLabels",
      "TReportMemberListWithPhotos",  "TReportMemberProfile",
      "TReportRegistrationForm",
  };
  return names;
}

TFormReportList::~TFormReportList() {
  // The query goes with the window: its close is no longer news.
  if (qryReport != nullptr) {
    qryReport->AfterClose = nullptr;
    qryReport->Close();
  }
}

void TFormReportList::SetupTheList() {
  // The bar holds Open, the descriptions' button, the layout menu and the
  // tip; the record and grid actions stay in the pop-up menu where shown.
  for (TToolButton* b : {dxBarButtonClose, dxBarButtonRefresh, dxBarButtonNew, dxBarButtonDelete, dxBarButtonPrint,
                         dxBarButtonExport, dxBarButtonAlternateGroupingStyle, dxBarButtonEvenRowColoring,
                         dxBarButtonAutoRefresh}) {
    b->SetAction(nullptr);
    b->SetVisible(false);
  }
  dxBarButtonOpen->SetAction(nullptr);
  dxBarButtonOpen->SetCaption("Open the selected report");
  dxBarButtonOpen->SetHint("Open the selected report's data-entry dialog");
  dxBarButtonOpen->OnClick = [this](TPersistent*) { ActionOpen->Execute(); };
  CurrentTV = cxGridCardView;
  DataSet = qryReport;
  dsList->SetDataSet(qryReport);
  // The table and banded views show nothing here.
  cxGridTV->DataController().SetDataSource(nullptr);
  cxGridBandedTV->DataController().SetDataSource(nullptr);
  // Hooked up before the first Open, so a later close by other code also marks the list as stale.
  qryReport->AfterClose = [this](TDataSet* d) { qryReportAfterClose(d); };
  qryReport->Open();
  qryReport->First();
  FNeedsRefreshing = false;
}

void TFormReportList::RefreshTheList() {
  // Close runs qryReportAfterClose, which sets FNeedsRefreshing; the flag is therefore cleared
  // last. If Open throws, it stays set.
  qryReport->Close();
  qryReport->Open();
  FNeedsRefreshing = false;
}

// The Open button was cut off from its action in SetupTheList, so its enabled state has to be
// copied from ActionOpen here.
void TFormReportList::UpdateListActions() { dxBarButtonOpen->SetEnabled(ActionOpen->Enabled()); }

void TFormReportList::DoOpen() {
  if (!qryReport->Active() || (qryReport->Eof() && qryReport->Bof())) return;
  const std::string unit = Trim(qryReport->FieldByName("UnitName")->AsString());
  const auto& names = ReportWindowClassNames();
  if (std::find(names.begin(), names.end(), unit) == names.end()) {
    const std::string text = "FormReportList.ActionOpenExecute was unable to find the ClassName: " + unit;
    WriteErrorLog(text);
    ShowErrorMessage(text);
    return;
  }
  // A report whose window is not in this version says so.
  TFormManager::ShowReport(unit, qryReport->FieldByName("Title")->AsString(), {}, "Clubber");
}

bool TFormReportList::DescriptionsShown() const { return colDescription->Visible(); }

void TFormReportList::UpdateDescriptionsCaption() {
  // The caption names what the next click will do, not the present state.
  const std::string caption = DescriptionsShown() ? "Hide Descriptions" : "Show Descriptions";
  dxBarButtonShowDescriptions->SetCaption(caption);
  dxBarButtonShowDescriptions->SetHint(caption);
}

void TFormReportList::dxBarButtonShowDescriptionsClick(TPersistent*) {
  colDescription->SetVisible(!colDescription->Visible());
  UpdateDescriptionsCaption();
  cxGridCardView->Invalidate();
}

void TFormReportList::FormShow(TPersistent*) { UpdateDescriptionsCaption(); }

void TFormReportList::cxGridCardViewDblClick(TPersistent*) { ActionOpen->Execute(); }

void TFormReportList::qryReportAfterClose(TDataSet*) { FNeedsRefreshing = true; }

}  // namespace ks
