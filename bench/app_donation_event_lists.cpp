// The donation and event lists over the Qt backend (offscreen unless a
// display is set), over the builder's DATA folder of 5,000 sample members
// with 5,000 events added over the Active members (when the folder has
// fewer), each list docked by the window manager on a tab of a stand-in
// main window:
//   - the Donations tab first shown, then on "(All)" club years: the list
//     made, docked and its rows shown;
//   - the Events tab first shown, then on "(All)";
//   - a member window's Events tab shown (the window opened before).
// Each figure is the median of several runs, the member windows over
// different members.
//
//   bench_app_donation_event_lists [runs [folder]]   (default 7; a folder
//                                                    built before instead
//                                                    of a new one)
//
// The aims: under 300 ms for each tab first shown on "(All)", under 150 ms
// for a member window's Events tab.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/finances/donation_lists.h"
#include "app/finances/finances_registration.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/members/member_window.h"
#include "app/members/members_registration.h"
#include "app/programme/event_list.h"
#include "app/programme/programme_registration.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_shell.h"
#include "bench/bench_timing.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Ms;
using kbench::TBenchShell;

constexpr int kMembers = 5000;
constexpr int kEvents = 5000;

std::vector<int32_t> ActiveMembers() {
  return kbench::IDs(
      "select P.Person_ID from Person P, Role R where P.Person_ID = R.Person_ID and R.IsPrimary = True and "
      "R.Club_Year = '2026-2027' and P.Status = 'Active' and P.IsCheckedOut = False order by P.Person_ID");
}

// Events of this year and the last over the Active members, until there
// are kEvents.
void AddEvents(const std::vector<int32_t>& aMembers) {
  const std::vector<int32_t> count = kbench::IDs("select count(*) from Event");
  if (aMembers.empty() || (!count.empty() && count.front() >= kEvents)) return;
  static const char* const names[] = {"Bible Quiz", "Campout", "Pinewood Derby", "Service Day", "Awards Night"};
  for (int i = 0; i < kEvents; ++i) {
    const int32_t person = aMembers[static_cast<size_t>(i * 7) % aMembers.size()];
    kbench::Exec("insert into Event (Person_ID, Club_Year, Event_Name, Event_Date, Location) values (" +
                 std::to_string(person) + ", '" + (i % 4 == 0 ? "2025-2026" : "2026-2027") + "', '" + names[i % 5] +
                 "', '2026-10-" + std::to_string(10 + i % 18) + "', 'Church')");
  }
}

// The list docked on its tab, then set to "(All)" and shown again.
template <class L>
double DockOnAll(ks::TFormManager& aManager, TBenchShell& aShell, const std::string& aTab, int aListNo,
                 int& aRows) {
  ks::TTabSheet* tab = aShell.Tab(aTab);
  aShell.Pages->SetActivePage(tab);
  const Clock::time_point t0 = Clock::now();
  aManager.DisplayListOnTabSheet(tab);
  auto* list = dynamic_cast<L*>(aManager.FormsWithList(aListNo));
  if (list == nullptr) {
    std::printf("list %d not docked\n", aListNo);
    std::exit(1);
  }
  list->cbClubYear->SetItemIndex(list->cbClubYear->Items.IndexOf("(All)"));
  list->cbClubYear->OnChange(list->cbClubYear);
  ks::Application->ProcessMessages();
  ks::qt::TurnEventLoop();
  const double ms = Ms(Clock::now() - t0);
  aRows = list->View()->RowCount();
  list->Close();
  ks::Application->ProcessMessages();
  return ms;
}

ks::TFormMember* OpenedWindow(ks::TFormManager& aManager) {
  ks::TFormMember* found = nullptr;
  for (ks::TForm* f : aManager.Windows())
    if (auto* w = dynamic_cast<ks::TFormMember*>(f)) found = w;
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const kbench::TScratchFolder scratch("ks-bench-donation-event-lists");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_donation_event_lists", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);

  steps.Step("open the data modules");
  kbench::TBenchProgram program(data, ks::EncodeDate(2026, 11, 11), ks::qt::MakeQtBackend());
  kbench::StartQtBenchProgram(program, data);
  const kbench::TUnexpectedModalWatch boxes("bench_app_donation_event_lists", steps);
  ks::TMainWindowRoutines routines;
  TBenchShell shell(1200, {"TabSheetDonationsDonations", "TabSheetEvents"});
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::RegisterFinanceWindows();
  ks::RegisterProgrammeWindows();
  ks::RegisterMemberWindow();
  const std::vector<int32_t> members = ActiveMembers();
  steps.Step("add the events");
  AddEvents(members);

  std::vector<double> donations, events, memberEvents;
  for (int run = 0; run < runs; ++run) {
    int donationRows = 0, eventRows = 0;
    steps.Step("the Donations tab on (All)", run + 1);
    donations.push_back(DockOnAll<ks::TFormDonationList>(manager, shell, "TabSheetDonationsDonations", 4, donationRows));
    steps.Step("the Events tab on (All)", run + 1);
    events.push_back(DockOnAll<ks::TFormEventList>(manager, shell, "TabSheetEvents", 1, eventRows));

    steps.Step("a member window's Events tab", run + 1);
    const int32_t id = members.empty() ? 0 : members[static_cast<size_t>(run * 7) % members.size()];
    manager.OpenForm("TFormMember", id);
    ks::Application->ProcessMessages();
    ks::qt::TurnEventLoop();
    ks::TFormMember* w = OpenedWindow(manager);
    if (w == nullptr) {
      std::printf("member %d: no window opened\n", id);
      return 1;
    }
    const Clock::time_point t0 = Clock::now();
    w->cxPageControlMember->SetActivePage(w->cxTabSheetEvents);
    ks::Application->ProcessMessages();
    ks::qt::TurnEventLoop();
    memberEvents.push_back(Ms(Clock::now() - t0));
    auto* mine = dynamic_cast<ks::TFormEventList*>(w->MemberList(1).Get());
    const int memberRows = mine != nullptr ? mine->View()->RowCount() : -1;
    w->CancelAllChanges();
    delete w;
    ks::Application->ProcessMessages();
    std::printf("run %d: Donations on (All) %.0f ms (%d rows), Events on (All) %.0f ms (%d rows), member %d's "
                "Events tab %.0f ms (%d rows)\n",
                run + 1, donations.back(), donationRows, events.back(), eventRows, id, memberEvents.back(),
                memberRows);
  }
  steps.Step("report");
  kbench::ReportMedian("Donations tab first shown on (All)", donations, "aim under 300 ms");
  kbench::ReportMedian("Events tab first shown on (All)", events, "aim under 300 ms");
  kbench::ReportMedian("a member window's Events tab", memberEvents, "aim under 150 ms");
  ks::SetFormManager(nullptr);
  return 0;
}
