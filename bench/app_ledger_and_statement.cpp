// The household ledger's "Club Year:" filter and the household account
// statement over the Qt backend (offscreen unless a display is set), over
// the builder's DATA folder of 5,000 sample members, for one household
// given 20 fees (five of them of 2025-2026) and 30 payments:
//   - a change of "Club Year:" between "(All)" and "2026-2027" on its
//     ledger, from the choice to the window shown again;
//   - the statement of that household (its members listed), from Preview
//     to the preview shown;
//   - the statements of every Active household, from Preview to the
//     preview shown with its first page, and the time the queries and the
//     layout of all pages take within it.
// The preview is opened modeless so the run goes on; the engine lays out
// every page before the preview shows the first.  Each time is the median
// of the runs.
//
//   bench_app_ledger_and_statement [runs] [members] [DATA folder]   (default 7, 5000)
//
// The aims: under 150 ms for the filter, under 500 ms for one household's
// statement, under 500 ms to the first page and under 2 s for all pages of
// every Active household's.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/finances/finances_registration.h"
#include "app/finances/household_ledger.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/temp_files_in_memory.h"
#include "app/main/main_routines.h"
#include "app/reports/household_account_statement.h"
#include "app/reports/reports_registration.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "platform/qt/qtapp.h"
#include "platform/report/engine.h"
#include "platform/report/output.h"
#include "platform/report/preview.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;

void Settle() {
  ks::Application->ProcessMessages();
  ks::qt::TurnEventLoop();
}

ks::TFormHouseholdLedger* OpenedLedger(ks::TFormManager& manager) {
  for (ks::TForm* f : manager.Windows())
    if (auto* w = dynamic_cast<ks::TFormHouseholdLedger*>(f)) return w;
  return nullptr;
}

// The household's 20 fees (every fourth of 2025-2026) and 30 payments of
// 5.00, each applied to one fee.
void FillHousehold(int32_t household, int32_t person) {
  const std::string h = std::to_string(household);
  kbench::Exec("delete from Fee_Payment where Fee_ID in (select Fee_ID from Fee where Household_ID = " + h + ")");
  kbench::Exec("delete from Fee where Household_ID = " + h);
  kbench::Exec("delete from Payment where Household_ID = " + h);
  for (int i = 0; i < 20; ++i) {
    const std::string amount = std::to_string(10 + i);
    kbench::Exec("insert into Fee (Household_ID, Person_ID, Club_Year, Item_Number, Fee_Description, Amount, "
                 "Balance_Due, For_Dues, Waived, IsSelected, Date_Received, Created) values (" + h + ", " +
                 std::to_string(person) + ", '" + (i % 4 == 0 ? "2025-2026" : "2026-2027") + "', 'F" +
                 std::to_string(i) + "', 'Fee " + std::to_string(i) + "', " + amount + ", " + amount +
                 ", False, False, False, '2026-09-" + (i < 9 ? "0" : "") + std::to_string(i + 1) + "', '2026-09-" +
                 (i < 9 ? "0" : "") + std::to_string(i + 1) + " 10:00:00')");
  }
  const std::vector<int32_t> fees = kbench::IDs("select Fee_ID from Fee where Household_ID = " + h + " order by Fee_ID");
  for (int i = 0; i < 30; ++i) {
    kbench::Exec("insert into Payment (Household_ID, Amount, Unapplied_Amt, Type, Date_Received, Club_Year) values (" +
                 h + ", 5, 0, 'Check', '2026-10-07', '2026-2027')");
    const int32_t payment = kbench::IDs("select max(Payment_ID) from Payment").front();
    const int32_t fee = fees[static_cast<size_t>(i) % fees.size()];
    kbench::Exec("insert into Fee_Payment (Fee_ID, Payment_ID, Amount, Person_ID) values (" + std::to_string(fee) +
                 ", " + std::to_string(payment) + ", 5, " + std::to_string(person) + ")");
    kbench::Exec("update Fee set Balance_Due = Balance_Due - 5 where Fee_ID = " + std::to_string(fee));
  }
}

// Runs the statement to a modeless preview; the preview is closed after.
// aRun gets the time of the queries and the layout of every page.
double PreviewStatement(ks::TReportHouseholdAccountStatement& w, double& aRun, size_t& aPages) {
  const Clock::time_point t0 = Clock::now();
  w.PrepareReport();
  ks::TReportLayout layout = w.GetReportToPrint();
  layout.Preview.Modal = false;
  const ks::TPageModel model = ks::RunReport(layout);
  aRun = Ms(Clock::now() - t0);
  aPages = model.Pages.size();
  ks::ShowOrPrint(layout, model, ks::TReportDevice::Screen);
  Settle();
  const double shown = Ms(Clock::now() - t0);
  for (ks::TForm* f : ks::Application->Forms())
    if (auto* p = dynamic_cast<ks::TFormReportPreview*>(f)) p->Close();
  Settle();
  return shown;
}

// The statement's data alone, as the layout reads it after PrepareReport:
// each household's fees (their total paid, member name and mark), its
// unapplied total and its members.
double WalkStatementData(ks::TReportHouseholdAccountStatement& w) {
  const Clock::time_point t0 = Clock::now();
  w.PrepareReport();
  ks::TDataSet* households = w.qryHousehold;
  ks::TDataSet* fees = w.memFee;
  ks::TDataSet* members = w.memMember;
  for (households->First(); !households->Eof(); households->Next()) {
    for (fees->First(); !fees->Eof(); fees->Next()) {
      (void)fees->FieldByName("vTotal_Paid")->AsCurrency();
      (void)fees->FieldByName("vMember_Name")->AsString();
      (void)fees->FieldByName("vMarked")->AsBoolean();
    }
    if (members->Active())
      for (members->First(); !members->Eof(); members->Next()) (void)members->FieldByName("Mailing_Name")->AsString();
  }
  return Ms(Clock::now() - t0);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int members = argc > 2 ? std::max(10, std::atoi(argv[2])) : 5000;
  const kbench::TScratchFolder scratch("ks-bench-ledger-and-statement");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  const ks::TTempFilesInMemory buildTemp("ks-bench");
  const std::string data = scratch.Data();
  kbench::TStepDeadline step("bench_app_ledger_and_statement", std::filesystem::path(data).parent_path().string());
  kbench::CopyOrBuildDataFolder(argc > 3 ? argv[3] : nullptr, data, members, step);
  kbench::TBenchProgram program(data, ks::EncodeDate(2026, 11, 11), ks::qt::MakeQtBackend());
  kbench::StartQtBenchProgram(program, data);
  const kbench::TUnexpectedModalWatch boxes("bench_app_ledger_and_statement", step);
  ks::TMainWindowRoutines routines;
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::RegisterFinanceWindows();
  ks::RegisterReportWindows();

  // The first active T&T clubber of the year and his household.
  const std::vector<int32_t> clubbers = kbench::IDs(
      "select P.Person_ID from Person P, Role R where P.Person_ID = R.Person_ID and R.IsPrimary = True and "
      "R.Club_Year = '2026-2027' and R.Club_Name = 'T&T' and P.Member_Type = 'Clubber' and P.Status = 'Active' "
      "order by P.Person_ID");
  if (clubbers.empty()) {
    std::printf("no T&T clubber\n");
    return 1;
  }
  const int32_t person = clubbers.front();
  const int32_t household = kbench::IDs("select Household_ID from Person where Person_ID = " + std::to_string(person)).front();
  step.Step("fill the household");
  FillHousehold(household, person);
  ksdb::TKSDBQuery name(nullptr);
  name.SetDatabaseName(ks::RavirDatabaseName);
  name.SetSQL("select Filing_Name from Household where Household_ID = " + std::to_string(household));
  name.Open();
  const std::string filing = name.Fields().Fields(0)->AsString();
  name.Close();
  const size_t active = kbench::IDs("select Household_ID from Household where Status = 'Active'").size();
  std::printf("household %d (%s), %zu Active households\n", household, filing.c_str(), active);

  step.Step("open the ledger");
  manager.OpenForm(ks::HouseholdLedgerFormClass, household);
  Settle();
  ks::TFormHouseholdLedger* ledger = OpenedLedger(manager);
  if (ledger == nullptr) {
    std::printf("no ledger opened\n");
    return 1;
  }
  ks::TComboBox* years = ledger->cxComboBoxClubYear;
  const int all = years->Items.IndexOf("(All)"), current = years->Items.IndexOf("2026-2027");
  if (all < 0 || current < 0) {
    std::printf("the club year list lacks (All) or 2026-2027\n");
    return 1;
  }
  std::vector<double> filter;
  for (int round = 0; round < 2 * rounds; ++round) {
    step.Step("change the club year", round + 1);
    const Clock::time_point t = Clock::now();
    years->UserSelect(round % 2 == 0 ? all : current);
    Settle();
    filter.push_back(Ms(Clock::now() - t));
  }
  ledger->CancelAllChanges();
  delete ledger;
  Settle();

  std::vector<double> one, oneRun, every, everyRun, everyData;
  size_t onePages = 0, everyPages = 0;
  for (int round = 0; round < rounds; ++round) {
    step.Step("the household's statement", round + 1);
    auto* w = ks::MakeForm<ks::TReportHouseholdAccountStatement>(ks::Application, "Clubber",
                                                                 std::vector<std::string>{filing});
    w->Show();
    Settle();
    w->cxCheckBoxMembers->SetChecked(true);
    double run = 0;
    one.push_back(PreviewStatement(*w, run, onePages));
    oneRun.push_back(run);

    step.Step("every Active household's statements", round + 1, 600);
    w->cxRadioButtonStatus->SetChecked(true);
    w->cxComboBoxStatus->SetItemIndex(w->cxComboBoxStatus->Items.IndexOf("Active"));
    every.push_back(PreviewStatement(*w, run, everyPages));
    everyRun.push_back(run);
    step.Step("every Active household's data alone", round + 1, 600);
    everyData.push_back(WalkStatementData(*w));
    std::printf("run %d: one household %.1f ms (%zu pages), every Active household %.1f ms (%zu pages, laid out in "
                "%.1f ms; its data alone %.1f ms)\n",
                round + 1, one.back(), onePages, every.back(), everyPages, everyRun.back(), everyData.back());
    w->Close();
    Settle();
  }
  step.Step("report");
  std::printf("change of \"Club Year:\" (20 fees, 30 payments) to shown:  %.1f ms (aim under 150 ms)\n", Median(filter));
  std::printf("one household's statement to its preview:               %.1f ms (aim under 500 ms; queries and "
              "layout %.1f ms)\n",
              Median(one), Median(oneRun));
  std::printf("every Active household's statements, first page shown:  %.1f ms (aim under 500 ms)\n", Median(every));
  std::printf("every Active household's statements, all %zu pages:     %.1f ms (aim under 2 s)\n", everyPages,
              Median(everyRun));
  std::printf("  of which the queries and look-ups of the data alone:   %.1f ms; the layout the rest\n",
              Median(everyData));
  ks::SetFormManager(nullptr);
  return 0;
}
