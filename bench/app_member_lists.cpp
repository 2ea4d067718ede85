// The birthday, medical and photo lists and the e-mail address gatherer over
// the Qt backend (offscreen unless a display is set), over the builder's
// DATA folder of 5,000 sample members:
//   - the birthday list of a month (November of the current club year),
//     previewed (the query opened and the pages laid out);
//   - the medical list with 500 marked members (marked when the folder has
//     fewer), previewed;
//   - the photo list of the Active members with photos, previewed (the
//     folder's sample photos; a small JPEG is given to 200 Active members
//     when it has none);
//   - the gatherer's run over every Active household's e-mail addresses.
// Each figure is the median of several runs.
//
//   bench_app_member_lists [runs [folder]]   (default 5; a folder built
//                                            before instead of a new one)
//
// The aims: under 2 s for the birthday and medical lists, under 5 s for the
// photo list, under 300 ms for the gatherer's run.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/component_classes.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/reports/email_gatherer_dialog.h"
#include "app/reports/member_lists_report.h"
#include "app/reports/reports_registration.h"
#include "bench/bench_data_modules.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_report_window.h"
#include "bench/bench_timing.h"
#include "engine/access/engine.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/qt/qtapp.h"
#include "platform/report/engine.h"
#include "platform/runtime/datetime.h"
#include "platform/ui/pictures.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Ms;

constexpr int kMembers = 5000;
constexpr int kMedical = 500;
constexpr int kPhotos = 200;

void Exec(const std::string& aSql) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName("Ravir");
  q.SetSQL(aSql);
  q.ExecSQL();
}

int Count(const std::string& aSql) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName("Ravir");
  q.SetSQL(aSql);
  q.Open();
  return q.Eof() ? 0 : q.Fields().Fields(0)->AsInteger();
}

std::vector<int> ActiveMembersOfTheYear(size_t aLimit) {
  std::vector<int> ids;
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName("Ravir");
  q.SetSQL("select P.Person_ID from Person P, Role R where P.Person_ID = R.Person_ID and R.IsPrimary = True and "
           "R.Club_Year = '" + ks::CurrentClubYear() + "' and P.Status = 'Active' order by P.Person_ID");
  q.Open();
  for (; !q.Eof() && ids.size() < aLimit; q.Next()) ids.push_back(q.Fields().Fields(0)->AsInteger());
  return ids;
}

void MarkMedical() {
  if (Count("select count(*) from Person where MedList_Print = 'Yes'") >= kMedical) return;
  for (int id : ActiveMembersOfTheYear(kMedical))
    Exec("update Person set MedList_Print = 'Yes', Allergies = 'Peanuts' where Person_ID = " + std::to_string(id));
}

void AddPhotos() {
  if (Count("select count(*) from Photo where IsPrimary = True") > 0) return;
  ks::TBitmap picture(120, 160);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 120; ++x) picture.SetPixelColor(x, y, (y / 40) % 2 == 0 ? ks::clNavy : ks::clYellow);
  const std::vector<uint8_t> jpeg = ks::EncodeJpeg(picture, 85);
  ksdb::TKSDBTable t(nullptr);
  t.SetDatabaseName("Ravir");
  t.SetTableName("Photo");
  t.Open();
  for (int id : ActiveMembersOfTheYear(kPhotos)) {
    t.Append();
    t.FieldByName("Person_ID")->SetAsInteger(id);
    t.FieldByName("Image")->SetAsBytes(jpeg);
    t.FieldByName("Club_Year")->SetAsString(ks::CurrentClubYear());
    t.FieldByName("IsPrimary")->SetAsBoolean(true);
    t.Post();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const kbench::TScratchFolder scratch("ks-bench-member-lists");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_member_lists", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  ksdb::GetDefaultEngine();
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);

  ks::TApplication app(ks::qt::MakeQtBackend());
  kbench::ExitOnException(app);
  steps.Step("open the data modules");
  const kbench::TUnexpectedModalWatch boxes("bench_app_member_lists", steps);
  kbench::OpenDataModulesAsAdministrator(data);
  ks::TMainWindowRoutines routines;
  ks::RegisterReportWindows();
  steps.Step("mark the medical members and add photos");
  MarkMedical();
  AddPhotos();
  int year = 0, month = 0, day = 0;
  ks::DecodeDate(ks::CurrentClubDate(), year, month, day);

  std::vector<double> birthdays, medical, photos, gatherer;
  size_t birthdayPages = 0, medicalPages = 0, photoPages = 0;
  std::string found;
  for (int run = 0; run < runs; ++run) {
    steps.Step("the birthday list", run + 1);
    auto* b = kbench::OpenReportWindow<ks::TReportBirthdayList>();
    b->memberTypeComboBox->SetItemIndex(2);
    b->dateeditFrom->SetDate(ks::EncodeDate(year, 11, 1));
    b->dateeditTo->SetDate(ks::EncodeDate(year, 11, 30));
    birthdayPages = kbench::PreviewReport(b, birthdays);
    kbench::CloseReportWindow(b);

    steps.Step("the medical list", run + 1);
    auto* m = kbench::OpenReportWindow<ks::TReportMedicalList>();
    m->memberTypeComboBox->SetItemIndex(2);
    medicalPages = kbench::PreviewReport(m, medical);
    kbench::CloseReportWindow(m);

    steps.Step("the photo list", run + 1);
    auto* p = kbench::OpenReportWindow<ks::TReportMemberListWithPhotos>();
    p->memberTypeComboBox->SetItemIndex(2);
    p->memberStatusCheckComboBox->CheckOnly({"Active"});
    photoPages = kbench::PreviewReport(p, photos);
    kbench::CloseReportWindow(p);

    steps.Step("the gatherer", run + 1);
    auto* g = ks::MakeForm<ks::TFormGatherEmailAddresses>(ks::Application);
    g->Show();
    ks::Application->ProcessMessages();
    const Clock::time_point t0 = Clock::now();
    g->cxButtonRun->Click();
    ks::Application->ProcessMessages();
    gatherer.push_back(Ms(Clock::now() - t0));
    found = g->cxLabelNumberOfAddresses->Caption();
    delete g;
    std::printf("run %d: birthday list %.0f ms (%zu pages), medical list %.0f ms (%zu pages), photo list %.0f ms "
                "(%zu pages), gatherer %.0f ms (%s)\n",
                run + 1, birthdays.back(), birthdayPages, medical.back(), medicalPages, photos.back(), photoPages,
                gatherer.back(), found.c_str());
  }
  steps.Step("report");
  kbench::ReportMedian("birthday list of a month, previewed", birthdays, "aim under 2 s");
  kbench::ReportMedian("medical list of the marked members, previewed", medical, "aim under 2 s");
  kbench::ReportMedian("photo list of the Active members, previewed", photos, "aim under 5 s");
  kbench::ReportMedian("gatherer's run over the Active households", gatherer, "aim under 300 ms");
  return 0;
}
