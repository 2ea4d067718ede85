// The mailing labels and the name tags over the Qt backend (offscreen
// unless a display is set), over the builder's DATA folder of 5,000 sample
// members:
//   - the labels of every household of the year's members, previewed (the
//     query opened, the label rows filled and the sheets laid out);
//   - the simple tags of every Active clubber, previewed, with the tag-row
//     fill (the member query and each member's net points) timed apart from
//     laying out the sheets;
//   - the size-3 photo badges of the Active members, clubbers and leaders,
//     previewed (photos and logos read with the rows).
// Each figure is the median of several runs.
//
//   bench_app_labels_and_tags [runs [folder]]   (default 5; a folder built
//                                               before instead of a new one)
//
// The aims: under 2 s for the labels, under 3 s for the simple tags, under
// 5 s for the badges.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/reports/mailing_labels_report.h"
#include "app/reports/name_tags_report.h"
#include "app/reports/reports_registration.h"
#include "bench/bench_data_modules.h"
#include "bench/bench_folder.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_report_window.h"
#include "bench/bench_timing.h"
#include "engine/access/engine.h"
#include "platform/qt/qtapp.h"
#include "platform/report/engine.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Ms;

constexpr int kMembers = 5000;

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const kbench::TScratchFolder scratch("ks-bench-labels-and-tags");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_labels_and_tags", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  ksdb::GetDefaultEngine();
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);

  ks::TApplication app(ks::qt::MakeQtBackend());
  kbench::ExitOnException(app);
  steps.Step("open the data modules");
  const kbench::TUnexpectedModalWatch boxes("bench_app_labels_and_tags", steps);
  kbench::OpenDataModulesAsAdministrator(data);
  ks::TMainWindowRoutines routines;
  ks::RegisterReportWindows();

  std::vector<double> labels, tags, tagFill, tagLayout, badges, badgeFill;
  size_t labelPages = 0, tagPages = 0, badgePages = 0;
  for (int run = 0; run < runs; ++run) {
    steps.Step("the mailing labels", run + 1);
    auto* l = kbench::OpenReportWindow<ks::TReportMailingLabels>();
    l->cxRadioGroupFrom->SetItemIndex(0);
    l->cxRadioButtonCriteria->SetChecked(true);
    l->memberStatusCheckComboBox->CheckOnly({});
    labelPages = kbench::PreviewReport(l, labels);
    kbench::CloseReportWindow(l);

    steps.Step("the simple name tags", run + 1);
    // The window opens on the choices saved by the last one.
    auto* t = kbench::OpenReportWindow<ks::TReportNameTags>();
    t->memberTypeComboBox->SetItemIndex(t->memberTypeComboBox->Items.IndexOf("Clubber"));
    t->cxRadioGroupType->SetItemIndex(0);
    t->memberStatusCheckComboBox->CheckOnly({"Active"});
    tagPages = kbench::PreviewReport(t, tags, &tagFill, &tagLayout);
    kbench::CloseReportWindow(t);

    steps.Step("the photo badges", run + 1);
    auto* b = kbench::OpenReportWindow<ks::TReportNameTags>();
    b->memberTypeComboBox->SetItemIndex(b->memberTypeComboBox->Items.IndexOf("Clubbers and Leaders"));
    b->cxRadioGroupType->SetItemIndex(1);
    b->cxRadioGroupSize->SetItemIndex(2);
    b->memberStatusCheckComboBox->CheckOnly({"Active"});
    badgePages = kbench::PreviewReport(b, badges, &badgeFill);
    kbench::CloseReportWindow(b);
    std::printf("run %d: labels %.0f ms (%zu pages), simple tags %.0f ms (fill %.0f, layout %.0f; %zu pages), "
                "size-3 badges %.0f ms (fill %.0f; %zu pages)\n",
                run + 1, labels.back(), labelPages, tags.back(), tagFill.back(), tagLayout.back(), tagPages,
                badges.back(), badgeFill.back(), badgePages);
  }
  steps.Step("report");
  kbench::ReportMedian("labels of every household, previewed", labels, "aim under 2 s");
  kbench::ReportMedian("simple tags of every Active clubber, previewed", tags, "aim under 3 s");
  kbench::ReportMedian("  of which the tag rows filled", tagFill, "net points per member");
  kbench::ReportMedian("  of which the sheets laid out", tagLayout, "");
  kbench::ReportMedian("size-3 badges of the Active members, previewed", badges, "aim under 5 s");
  kbench::ReportMedian("  of which the badge rows filled", badgeFill, "net points and photos");
  return 0;
}
