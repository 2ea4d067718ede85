// The check-in run over the Qt backend (offscreen unless a display is set),
// over the builder's DATA folder of 5,000 sample members (or a folder named
// on the command line): clubs are ticked until at least 300 members are
// checked out by the check-out run into a copy on the same disk; 100 of
// them are changed in the copy (their row and their roles) and 10 members
// are added there.  Each round puts both folders back as they were and
// checks the changed copy in, then the copy as it was checked out
// (nothing changed).  Each figure is the median of the rounds.
//
//   bench_app_checkin_run [runs] [folder]     (default 3)
//
// The aims: the member step under 0.3 s per changed member and under 50 ms
// per unchanged one; the whole run without the verification is reported.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/maintenance/data_merge_dialog.h"
#include "bench/bench_folder.h"
#include "bench/bench_maintenance.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "platform/runtime/registryini.h"
#include "platform/ui/timers.h"

namespace {

using kbench::Clock;
using kbench::Ms;
namespace fs = std::filesystem;

// The wizard with the member step and the verification timed.
class TTimedCheckin : public ks::TFormDataMergeDlg {
 public:
  using TFormDataMergeDlg::TFormDataMergeDlg;
  double MemberStepMs = 0;
  void SyncCheckedOutMembers() override {
    const auto t = Clock::now();
    TFormDataMergeDlg::SyncCheckedOutMembers();
    MemberStepMs = Ms(Clock::now() - t);
  }
};

void Exec(const std::string& aDatabase, const std::string& aSql) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(aDatabase);
  q.SetSQL(aSql);
  q.ExecSQL();
}

void Say(const char* aStep) {
  std::printf("- %s\n", aStep);
  std::fflush(stdout);
}

void Mirror(const std::string& aFrom, const std::string& aTo) {
  fs::remove_all(aTo);
  fs::create_directories(aTo);
  for (const auto& e : fs::directory_iterator(aFrom)) {
    if (e.path().extension() == ".lck") continue;
    fs::copy_file(e.path(), fs::path(aTo) / e.path().filename());
  }
}

}  // namespace

int Run(int argc, char** argv);

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::printf("failed: %s\n", e.what());
    return 1;
  }
}

int Run(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  kbench::TQtMaintenanceBench bench(argc, argv, "bench_app_checkin_run", "ks-bench-checkin-run");
  const kbench::TScratchFolder& scratch = bench.Scratch;
  kbench::TStepDeadline& steps = bench.Steps;
  const std::string& data = bench.Data;
  ks::SetIsPrimaryDatabase(true);
  ks::SetDataPath(data);
  const std::string root = (scratch.Dir() / "target").string() + "/";
  const std::string copy = root + "Keystead/Data";
  fs::create_directories(root);
  ksdb::TKSDBDatabase& primary = *ks::DM0()->KSDBDatabase1;

  // Answers the boxes as they come (the check-out's completion).
  int answered = 0;
  ks::TTimer answer(nullptr);
  answer.SetInterval(10);
  answer.OnTimer = [&answered](ks::TPersistent*) {
    const std::string text = ks::qt::AnswerMessageBox(ks::mrYes);
    if (text.empty()) return;
    ++answered;
    if (answered <= 5) std::printf("  box: %.200s\n", text.c_str());
  };
  answer.SetEnabled(true);

  // The program file the check-out copies along.
  fs::create_directories(scratch.Dir() / "prog");
  if (std::FILE* f = std::fopen((scratch.Dir() / "prog" / "keystead").c_str(), "w")) std::fclose(f);
  ks::Application->ExeName = (scratch.Dir() / "prog" / "keystead").string();
  steps.Step("the check-out", 0, 900);
  Say("the check-out");
  int32_t key = 0;
  int members = 0;
  {
    auto* d = ks::MakeForm<ks::TFormDataMergeDlg>(ks::Application);
    d->FSuppressEvents = false;
    d->Show();
    ks::Application->ProcessMessages();
    d->cxRadioButtonCheckOut->SetChecked(true);
    d->FSuppressEvents = true;
    d->cxDBShellComboBoxDrive->SetText(root);
    d->cxRadioButtonClubNames->SetChecked(true);
    for (int i = 0; i < d->cxCheckListBoxClubNames->Items.Count() && d->FNumberOfMembersSelected < 300; ++i) {
      d->cxCheckListBoxClubNames->SetChecked(i, true);
      d->CountSelectedMembers();
    }
    d->FSuppressEvents = false;
    d->cxTextEditSecondaryDbName->SetText("Bench group");
    members = d->FNumberOfMembersSelected;
    d->RunCheckOut();
    key = d->FCheckoutKey;
    delete d;
  }
  size_t files = 0;
  if (fs::is_directory(copy))
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(copy)) ++files;
  std::printf("checked out %d members under key %d; %zu files in the copy; %d boxes answered\n", members, key, files,
              answered);
  if (key <= 0 || files == 0) {
    std::printf("the check-out failed\n");
    return 1;
  }

  steps.Step("the work in the copy", 0, 300);
  Say("the work in the copy");
  const std::string pristineCopy = (scratch.Dir() / "copy-at-checkout").string();
  const std::string changedCopy = (scratch.Dir() / "copy-changed").string();
  const std::string primaryAtCheckout = (scratch.Dir() / "primary-at-checkout").string();
  primary.CloseDataSets();
  Mirror(copy, pristineCopy);
  Mirror(data, primaryAtCheckout);
  {
    ksdb::TKSDBDatabase db(nullptr);
    db.SetDatabaseName("BenchCopy");
    db.SetDirectory(copy);
    db.Open();
    const std::string later = "'" + ks::FormatDateTime("yyyy-mm-dd hh:nn:ss", ks::UiNow()) + "'";
    const std::string k = std::to_string(key);
    std::vector<std::string> ids;
    {
      ksdb::TKSDBQuery q(nullptr);
      q.SetDatabaseName("BenchCopy");
      q.SetSQL("select Person_ID, Household_ID, Last_Name from Person where Checkout_Key = " + k + " order by Person_ID");
      q.Open();
      for (; !q.Eof() && ids.size() < 100; q.Next()) ids.push_back(q.Fields()[0]->AsString());
    }
    std::string list;
    for (const std::string& id : ids) list += (list.empty() ? "" : ", ") + id;
    Exec("BenchCopy", "update Person set Preferred_Name = 'Changed', Modified = " + later + " where Person_ID in (" +
                          list + ")");
    Exec("BenchCopy", "update Role set Team_Color = 'Blue', Modified = " + later + " where Person_ID in (" + list + ")");
    for (int i = 0; i < 10; ++i) {
      const std::string name = "New" + std::to_string(i);
      Exec("BenchCopy",
           "insert into Person (Household_ID, First_Name, Last_Name, Filing_Name, Member_Type, Status, IsCheckedOut, "
           "Checkout_Key, Modified) select Household_ID, '" + name + "', Last_Name, '" + name + "', 'Clubber', "
           "'Active', True, " + k + ", " + later + " from Person where Person_ID = " + ids[static_cast<size_t>(i)]);
    }
    db.Close();
  }
  Mirror(copy, changedCopy);
  answer.SetEnabled(false);

  std::vector<double> changedStep, unchangedStep, whole, verification;
  int checkedIn = 0;
  for (int round = 0; round < 2 * rounds; ++round) {
    const bool changed = round % 2 == 0;
    steps.Step(changed ? "check in the changed copy" : "check in the unchanged copy", round, 900);
    Say(changed ? "check in the changed copy" : "check in the unchanged copy");
    primary.CloseDataSets();
    primary.Close();
    Mirror(primaryAtCheckout, data);
    Mirror(changed ? changedCopy : pristineCopy, copy);
    primary.Open();
    auto* d = ks::MakeForm<TTimedCheckin>(ks::Application);
    d->FSuppressEvents = false;
    d->Show();
    ks::Application->ProcessMessages();
    d->FSuppressEvents = true;
    d->cxRadioButtonCheckIn->SetChecked(true);
    d->FSuppressEvents = false;
    // The copy lies on the Primary's disk: it is opened as the drive check
    // opens one.
    d->dbImport->Close();
    d->dbImport->SetDirectory(copy);
    d->dbImport->Open();
    d->FSecondaryFound = true;
    d->FCheckoutKey = key;
    Exec(ks::RavirDatabaseName, "update Club_Checkout set IsSelected = (Checkout_Key = " + std::to_string(key) + ")");
    d->FCheckoutBasis = "Club Names";
    auto t = Clock::now();
    const bool verified = d->RunTableVerificationOnSecondaryDB();
    verification.push_back(Ms(Clock::now() - t));
    answer.SetEnabled(true);
    t = Clock::now();
    d->RunCheckin();
    whole.push_back(Ms(Clock::now() - t));
    answer.SetEnabled(false);
    checkedIn = d->FCheckinMemberCount;
    (changed ? changedStep : unchangedStep).push_back(d->MemberStepMs);
    std::printf("run %d (%s): %d members, member step %.0f ms, whole run %.0f ms, verification %.0f ms%s\n",
                round / 2 + 1, changed ? "changed" : "unchanged", checkedIn, d->MemberStepMs, whole.back(),
                verification.back(), verified ? "" : " (failed)");
    delete d;
  }
  steps.Step("report");
  std::printf("members checked out: %d; checked in: %d (100 changed and 10 new in the copy)\n", members, checkedIn);
  const double changedMs = kbench::Median(changedStep), unchangedMs = kbench::Median(unchangedStep);
  const int unchangedInChanged = std::max(0, checkedIn - 110);
  const double perUnchanged = checkedIn > 10 ? unchangedMs / (checkedIn - 10) : 0;
  const double perChanged = (changedMs - perUnchanged * unchangedInChanged) / 110.0;
  std::printf("member step: %.0f ms changed copy, %.0f ms unchanged copy\n", changedMs, unchangedMs);
  std::printf("per changed or new member: %.1f ms (aim under 300 ms)\n", perChanged);
  std::printf("per unchanged member: %.1f ms (aim under 50 ms)\n", perUnchanged);
  std::vector<double> rest;
  for (size_t i = 0; i < whole.size(); ++i) rest.push_back(whole[i] - verification[i]);
  kbench::ReportMedian("the table verification of the copy", verification, "reported");
  kbench::ReportMedian("the whole run without the verification", rest, "reported");
  ks::SetFormManager(nullptr);
  ks::SetSettingsIniFile(nullptr);
  return 0;
}
