// The check-in's ledger, deletion and fix-up steps over the Qt backend
// (offscreen unless a display is set), over the builder's DATA folder of
// 5,000 sample members (or a folder named on the command line): 300
// members are out to a copy in which 200 of their rows were deleted (each
// journalled), 100 fees changed, and 100 payments made and applied.  Each
// round starts from the same Primary and times the replay of the journal,
// the three ledger steps with the recompute of the touched balances, and
// the four ID fix-ups.  Each figure is the median of the rounds.
//
//   bench_app_checkin_ledger [runs] [folder]     (default 3)
//
// The aims: the replay under 5 s; the ledger steps under 5 s; the fix-ups
// under 2 s.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/session_state.h"
#include "app/maintenance/data_merge_dialog.h"
#include "bench/bench_maintenance.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "engine/access/query.h"
#include "engine/access/table.h"

namespace {

using kbench::Clock;
using kbench::Ms;
namespace fs = std::filesystem;

constexpr int32_t kKey = 9;

void Exec(const std::string& aDatabase, const std::string& aSql, ks::TDateTime aMoment = 0) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(aDatabase);
  q.SetSQL(aSql);
  if (aSql.find(":vMoment") != std::string::npos) q.ParamByName("vMoment")->SetAsDateTime(aMoment);
  q.ExecSQL();
}

std::vector<std::vector<int32_t>> Ints(const std::string& aDatabase, const std::string& aSql, int aColumns) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(aDatabase);
  q.SetSQL(aSql);
  q.Open();
  std::vector<std::vector<int32_t>> rows;
  for (; !q.Eof(); q.Next()) {
    std::vector<int32_t> row;
    for (int i = 0; i < aColumns; ++i) row.push_back(q.Fields().Fields(i)->IsNull() ? 0 : q.Fields().Fields(i)->AsInteger());
    rows.push_back(row);
  }
  return rows;
}

int32_t LastAutoInc(const std::string& aDatabase, const std::string& aTable) {
  ksdb::TKSDBTable t(nullptr);
  t.SetDatabaseName(aDatabase);
  t.SetTableName(aTable);
  t.Open();
  return t.LastAutoIncValue();
}

void CopyFiles(const std::string& aFrom, const std::string& aTo) {
  fs::create_directories(aTo);
  for (const fs::directory_entry& e : fs::directory_iterator(aFrom))
    fs::copy_file(e.path(), fs::path(aTo) / e.path().filename(), fs::copy_options::overwrite_existing);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  kbench::TQtMaintenanceBench bench(argc, argv, "bench_app_checkin_ledger", "ks-bench-checkin-ledger");
  kbench::TStepDeadline& steps = bench.Steps;
  const std::string& data = bench.Data;
  ks::SetIsPrimaryDatabase(true);
  ks::SetDataPath(data);
  const std::string Ravir = ks::RavirDatabaseName;

  steps.Step("check out 300 members", 0, 600);
  const auto members = Ints(Ravir, "select Person_ID, Household_ID from Person order by Person_ID", 2);
  if (members.size() < 300) {
    std::printf("the folder has only %zu members\n", members.size());
    return 1;
  }
  const int32_t last = members[299][0];
  Exec(Ravir, "update Person set IsCheckedOut = True, Checkout_Key = 9, LockChanged = False where Person_ID <= " +
                  std::to_string(last));
  const ks::TDateTime checkedOut = ks::Now();
  const int32_t personMark = LastAutoInc(Ravir, "Person"), householdMark = LastAutoInc(Ravir, "Household");
  const int32_t paymentMark = LastAutoInc(Ravir, "Payment"), feeMark = LastAutoInc(Ravir, "Fee");
  ks::DM0()->KSDBDatabase1->CloseDataSets();
  const std::string pristine = (bench.Scratch.Dir() / "pristine").string();
  const std::string copy = (bench.Scratch.Dir() / "drive" / "Keystead" / "Data").string();
  ks::DM0()->KSDBDatabase1->Close();
  CopyFiles(data, pristine);
  CopyFiles(data, copy);
  ks::DM0()->KSDBDatabase1->Open();

  steps.Step("work in the copy", 0, 600);
  ksdb::TKSDBDatabase secondary(nullptr);
  secondary.SetDatabaseName("BenchCopy");
  secondary.SetDirectory(copy);
  secondary.Open();
  const ks::TDateTime later = checkedOut + 1.0 / 24;
  const std::string group = " where Person_ID <= " + std::to_string(last);
  int journal = 0;
  for (const auto& r : Ints("BenchCopy", "select Person_ID, Session_ID from Person_Session" + group, 2)) {
    if (journal == 100) break;
    Exec("BenchCopy", "delete from Person_Session where Person_ID = " + std::to_string(r[0]) + " and Session_ID = " +
                          std::to_string(r[1]));
    Exec("BenchCopy", "insert into Deletion_Log (TableName, Primary_Key_Fields, Primary_Key_Values, Description, "
                      "Person_ID, Household_ID) values ('Person_Session', 'Person_ID;Session_ID', '" +
                          std::to_string(r[0]) + ";" + std::to_string(r[1]) + "', 'Session', " + std::to_string(r[0]) +
                          ", 0)");
    ++journal;
  }
  for (const auto& r : Ints("BenchCopy", "select Role_ID, Person_ID from Role" + group, 2)) {
    if (journal == 200) break;
    Exec("BenchCopy", "delete from Role where Role_ID = " + std::to_string(r[0]));
    Exec("BenchCopy", "insert into Deletion_Log (TableName, Primary_Key_Fields, Primary_Key_Values, Description, "
                      "Person_ID, Household_ID) values ('Role', 'Role_ID', '" + std::to_string(r[0]) + "', 'Role', " +
                          std::to_string(r[1]) + ", 0)");
    ++journal;
  }
  // The group's fees changed, and new ones made for its members until
  // there are 100.
  auto fees = Ints("BenchCopy", "select Fee_ID, Household_ID, Person_ID from Fee" + group, 3);
  if (fees.size() > 100) fees.resize(100);
  for (const auto& f : fees) {
    Exec("BenchCopy", "update Fee set Note = 'changed in the copy', Modified = :vMoment where Fee_ID = " +
                          std::to_string(f[0]), later);
  }
  for (size_t i = 0; fees.size() < 100; ++i) {
    Exec("BenchCopy", "insert into Fee (Household_ID, Person_ID, Fee_Description, Amount, Balance_Due, Modified) "
                      "values (" + std::to_string(members[i][1]) + ", " + std::to_string(members[i][0]) +
                          ", 'Made in the copy', 3, 3, :vMoment)", later);
    fees.push_back({LastAutoInc("BenchCopy", "Fee"), members[i][1], members[i][0]});
  }
  int changed = 0;
  for (const auto& f : fees) {
    Exec("BenchCopy", "insert into Payment (Household_ID, Person_ID, Date_Received, Type, Amount, Unapplied_Amt, "
                      "Modified) values (" + std::to_string(f[1]) + ", 0, '2026-11-11', 'Cash', 1, 0, :vMoment)",
         later);
    Exec("BenchCopy", "insert into Fee_Payment (Fee_ID, Payment_ID, Person_ID, Amount, Modified) values (" +
                          std::to_string(f[0]) + ", " + std::to_string(LastAutoInc("BenchCopy", "Payment")) + ", " +
                          std::to_string(f[2]) + ", 1, :vMoment)",
         later);
    ++changed;
  }
  secondary.Close();
  std::printf("copy: %d journal entries, %d fees changed, paid and applied\n", journal, changed);

  std::vector<double> replay, ledger, fixups;
  for (int round = 0; round < rounds; ++round) {
    steps.Step("restore the Primary", round, 600);
    ks::DM0()->KSDBDatabase1->CloseDataSets();
    ks::DM0()->KSDBDatabase1->Close();
    CopyFiles(pristine, data);
    ks::DM0()->KSDBDatabase1->Open();
    auto* d = ks::MakeForm<ks::TFormDataMergeDlg>(ks::Application);
    d->cxCheckBoxShowDetails->SetChecked(true);
    d->FCheckoutKey = kKey;
    d->FCheckoutTimestamp = checkedOut;
    d->FPersonMark = personMark;
    d->FHouseholdMark = householdMark;
    d->FPaymentMark = paymentMark;
    d->FFeeMark = feeMark;
    d->dbImport->Close();
    d->dbImport->SetDirectory(copy);
    d->dbImport->Open();
    for (int i = 0; i < 300; ++i) d->AddIdMapEntry(ks::TCheckinIdMap::Person, members[i][0], members[i][0]);

    steps.Step("the replay", round, 300);
    auto t = Clock::now();
    d->ReplayDeletionLog();
    replay.push_back(Ms(Clock::now() - t));
    steps.Step("the ledger", round, 300);
    t = Clock::now();
    d->SyncFeesAndPayments();
    ledger.push_back(Ms(Clock::now() - t));
    steps.Step("the fix-ups", round, 300);
    t = Clock::now();
    d->SetDonationIDsOnImportedAwards();
    d->SetLeaderIDsOnImportedPersons();
    d->SetBroughtByIDsOnImportedVisitors();
    d->SetContactByIDsOnImportedContacts();
    fixups.push_back(Ms(Clock::now() - t));
    std::printf("run %d: replay %.0f ms, ledger %.0f ms, fix-ups %.0f ms\n", round + 1, replay.back(), ledger.back(),
                fixups.back());
    delete d;
  }
  steps.Step("report");
  kbench::ReportMedian("the replay of 200 journal entries", replay, "under 5 s");
  kbench::ReportMedian("fees, payments, applications and balances", ledger, "under 5 s");
  kbench::ReportMedian("the four ID fix-ups", fixups, "under 2 s");
  return 0;
}
