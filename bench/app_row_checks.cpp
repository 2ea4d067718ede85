// The optimize procedure's row checks over the Qt backend (offscreen unless
// a display is set), over the builder's DATA folder of 5,000 sample members
// (or a folder named on the command line) with the row-fault fixture's
// faults planted once: each check's time, the checks of club set-up,
// members and attendance together and the handbook, leader and fee checks
// together.  Each figure is the median of the runs; the checks' own pauses
// (which let the user read the log) are part of them.
//
//   bench_app_row_checks [runs] [folder]     (default 3)
//
// The aims: the first group under 120 s, the second (every option, the fee
// recalculation over all club years) under 120 s.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/temp_files_in_memory.h"
#include "app/main/main_routines.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "bench/bench_folder.h"
#include "bench/bench_maintenance.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "platform/runtime/registryini.h"
#include "tests/app/maintenance/row_faults.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;
using Dlg = ks::TFormDatabaseUtilitiesDlg;

struct TCheck {
  const char* Name;
  void (Dlg::*Run)();
  bool Second;  // of the handbook, leader and fee group
};

const TCheck kChecks[] = {
    {"VerifyClubDues", &Dlg::VerifyClubDues, false},
    {"DeleteBlankMembers", &Dlg::DeleteBlankMembers, false},
    {"VerifyClubAssignments", &Dlg::VerifyClubAssignments, false},
    {"CheckMissingGender", &Dlg::CheckMissingGender, false},
    {"RunRoleVerification", &Dlg::RunRoleVerification, false},
    {"FixNullDuesPaid", &Dlg::FixNullDuesPaid, false},
    {"RunClubSessionVerification", &Dlg::RunClubSessionVerification, false},
    {"VerifyPersonStatusValues", &Dlg::VerifyPersonStatusValues, false},
    {"VerifyLeaderIdAndName", &Dlg::VerifyLeaderIdAndName, false},
    {"RunOrphanCheck", &Dlg::RunOrphanCheck, false},
    {"CheckHouseholdStatus", &Dlg::CheckHouseholdStatus, false},
    {"CheckAutoIncLimits", &Dlg::CheckAutoIncLimits, false},
    {"ResetNullCheckoutFlags", &Dlg::ResetNullCheckoutFlags, false},
    {"BookAndSectionIntegrityCheck", &Dlg::BookAndSectionIntegrityCheck, true},
    {"VerifyHandbookSections", &Dlg::VerifyHandbookSections, true},
    {"PrimaryBookVerification", &Dlg::PrimaryBookVerification, true},
    {"RunServiceHistoryVerification", &Dlg::RunServiceHistoryVerification, true},
    {"RunLeaderTrainingVerification", &Dlg::RunLeaderTrainingVerification, true},
    {"CleanUpErrantFee_PaymentAmounts", &Dlg::CleanUpErrantFee_PaymentAmounts, true},
    {"RecalculateUnappliedPaymentAmounts", &Dlg::RecalculateUnappliedPaymentAmounts, true},
    {"RecalculateFeeBalances", &Dlg::RecalculateFeeBalances, true},
};

void Exec(const std::string& aSql) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(ks::RavirDatabaseName);
  q.SetSQL(aSql);
  q.ExecSQL();
}

std::string Value(const std::string& aSql) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(ks::RavirDatabaseName);
  q.SetSQL(aSql);
  q.Open();
  return q.Eof() ? std::string() : q.Fields().Fields(0)->AsString();
}

// The fixture's faults, each planted when its keys are free in this
// folder; the count planted.
int PlantFaults() {
  kstest::rowfaults::TFaultDb db{Exec, Value};
  std::vector<kstest::rowfaults::TRowFault> faults = kstest::rowfaults::SetupMemberAndAttendanceFaults();
  for (auto& f : kstest::rowfaults::HandbookLeaderAndFeeFaults()) faults.push_back(std::move(f));
  int planted = 0;
  for (const auto& f : faults) {
    kstest::rowfaults::TFaultExpect expect;
    try {
      f.Plant(db, expect);
      ++planted;
    } catch (const std::exception& e) {
      std::printf("  %s not planted: %s\n", f.Name.c_str(), e.what());
    }
  }
  return planted;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  kbench::TQtMaintenanceBench bench(argc, argv, "bench_app_row_checks", "ks-bench-row-checks");
  kbench::TStepDeadline& steps = bench.Steps;
  ks::SetCurrentClubYear("2026-2027");

  steps.Step("plant the faults", 0, 600);
  std::printf("members: %s, faults planted: %d\n", Value("select count(*) from Person").c_str(), PlantFaults());

  auto boxes = std::make_unique<kbench::TUnexpectedModalWatch>("bench_app_row_checks", steps);
  std::map<std::string, std::vector<double>> times;
  std::vector<double> first, second;
  for (int round = 0; round < rounds; ++round) {
    ks::DatabaseUtilitiesState() = {};
    auto* d = ks::MakeForm<Dlg>(ks::Application);
    d->Show();
    ks::Application->ProcessMessages();
    // Every option, the fee recalculation over all club years.
    d->cxCheckBoxRecalcFeeBalances->SetChecked(true);
    d->cxRadioButtonAllClubYears->SetChecked(true);
    double one = 0, two = 0;
    for (const TCheck& c : kChecks) {
      steps.Step(c.Name, round, 1200);
      const auto t = Clock::now();
      (d->*c.Run)();
      const double ms = Ms(Clock::now() - t);
      times[c.Name].push_back(ms);
      (c.Second ? two : one) += ms;
    }
    first.push_back(one);
    second.push_back(two);
    delete d;
  }
  steps.Step("report");
  for (const TCheck& c : kChecks) std::printf("  %-36s %10.1f ms\n", c.Name, Median(times[c.Name]));
  kbench::ReportMedian("the checks of club set-up, members and attendance", first, "under 120 s");
  kbench::ReportMedian("the checks of handbooks, leaders and fees", second, "under 120 s");
  boxes.reset();
  ks::SetFormManager(nullptr);
  ks::SetSettingsIniFile(nullptr);
  return 0;
}
