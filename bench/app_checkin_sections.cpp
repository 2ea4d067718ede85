// The check-in list's handbook panel and week actions over the Qt backend
// (offscreen unless a display is set), over the builder's DATA folder of
// 5,000 sample members with their sample activity, docked by the window
// manager on the Check-in tab of a stand-in main window, award messages
// suppressed:
//   - "Done" on a required section of one member, to the week's counts
//     posted (and back);
//   - the same section for 13 selected members who have the book as their
//     primary one, each with two more required sections open (so that no
//     book is completed), the question answered Yes (by a 10 ms timer, in
//     the figure), and back;
//   - a move to another member, to his books and sections shown;
//   - "Clear all Team Colors for this week" of Wednesday 11 November (the
//     question answered Yes).
// Each figure is the median of several runs.
//
//   bench_app_checkin_sections [runs [folder]]
//       (default 7 runs; a folder built before instead of a new one)
//
// The aims: under 150 ms for one member, under 2 s for 13, under 100 ms
// for the move and under 300 ms for the week's colours.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/component_classes.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/programme/checkin_list.h"
#include "app/programme/programme_registration.h"
#include "bench/bench_checkin_shell.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_shell.h"
#include "bench/bench_timing.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"
#include "platform/ui/embedded_layouts.h"
#include "platform/ui/timers.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;

constexpr int kMembers = 5000;
constexpr int kSelected = 13;

using kbench::RowOf;
using TBenchShell = kbench::TCheckInBenchShell;

void Focus(ks::TFormCheckInList* w, int32_t aPerson) {
  ks::Application->Dispatch(w->cxGrid, [&] { w->cxGridBandedTV->SetFocusedRow(RowOf(w, aPerson)); });
  ks::Application->ProcessMessages();
}

// The row of the section in the required grid (-1 when not shown): the
// grid shows the focused member's required sections of the book in the
// order of their IDs (it has no column of the ID itself).
int SectionRow(ks::TFormCheckInList* w, int32_t aSection) {
  if (!w->qrySectionReq->Active() || !w->tblBook->Active() || w->tblBook->IsEmpty()) return -1;
  const std::vector<int32_t> ids = kbench::IDs(
      "select Section_ID from Section where Person_ID = " + w->tblCheckIn->FieldByName("Person_ID")->AsString() +
      " and Book_ID = " + w->tblBook->FieldByName("Book_ID")->AsString() + " and Required = 'Yes' order by Section_ID");
  ks::TGridTableView* tv = w->cxGridReqSectionsTV1;
  if (tv->RowCount() != static_cast<int>(ids.size())) return -1;
  for (size_t r = 0; r < ids.size(); ++r)
    if (ids[r] == aSection) return static_cast<int>(r);
  return -1;
}

// A click on the section's "Done" box, to the run's end; the milliseconds
// (-1 when the focused member's grid does not show the section).  A
// question asked is answered Yes, the watch for boxes nobody answers
// paused meanwhile.
double ClickDone(ks::TFormCheckInList* w, int32_t aSection, bool aAsked, const kbench::TStepDeadline& aSteps,
                 std::unique_ptr<kbench::TUnexpectedModalWatch>& aBoxes) {
  const int row = SectionRow(w, aSection);
  if (row < 0) {
    std::printf("the section is not shown (member %s, book %s, %d rows)\n",
                w->tblCheckIn->FieldByName("Person_ID")->AsString().c_str(),
                w->tblBook->Active() && !w->tblBook->IsEmpty() ? w->tblBook->FieldByName("Book_ID")->AsString().c_str() : "-",
                w->cxGridReqSectionsTV1->RowCount());
    return -1;
  }
  std::vector<std::string> boxes;
  ks::TTimer answer(nullptr);
  if (aAsked) {
    aBoxes.reset();
    answer.SetInterval(10);
    answer.OnTimer = [&boxes](ks::TPersistent*) {
      const std::string box = ks::qt::AnswerMessageBox(ks::mrYes);
      if (!box.empty()) boxes.push_back(box);
    };
    answer.SetEnabled(true);
  }
  const Clock::time_point t0 = Clock::now();
  ks::Application->Dispatch(w->cxGridReqSections, [&] {
    w->cxGridReqSectionsTV1->ClickCell(row, w->colReqCompleted, 0);
  });
  ks::Application->ProcessMessages();
  const double ms = Ms(Clock::now() - t0);
  if (aAsked) {
    answer.SetEnabled(false);
    aBoxes = std::make_unique<kbench::TUnexpectedModalWatch>("bench_app_checkin_sections", aSteps);
    // The question only.
    for (size_t i = 1; i < boxes.size(); ++i) std::printf("a further box: %.300s\n", boxes[i].c_str());
    if (boxes.size() != 1) return -1;
  }
  return ms;
}

void SelectMembers(ks::TFormCheckInList* w, const std::vector<int32_t>& aPersons) {
  ks::Application->Dispatch(w->cxGrid, [&] {
    w->cxGridBandedTV->ClearSelection();
    for (int32_t p : aPersons) w->cxGridBandedTV->ClickCell(RowOf(w, p), w->colvLast_Name, ks::ssCtrl);
  });
  ks::Application->ProcessMessages();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const kbench::TScratchFolder scratch("ks-bench-checkin-sections");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_checkin_sections", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);
  Clock::time_point t0;

  steps.Step("open the data modules");
  const ks::TDateTime nov11 = ks::EncodeDate(2026, 11, 11);
  kbench::TBenchProgram program(data, nov11, ks::qt::MakeQtBackend(), [] {});
  kbench::StartQtBenchProgram(program, data);
  kbench::Exec("update \"Option\" set AutoCheckAttend = False");
  ks::TMainWindowRoutines routines;
  routines.SuppressAwardMessagesForAllClubs = true;
  routines.SuppressAwardMessagesForCubbies = true;
  TBenchShell shell;
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::RegisterProgrammeWindows();

  // A required section open for many members of the date, each with at
  // least two more open ones in the book (so that no completion is offered).
  const std::vector<int32_t> sections = kbench::IDs(
      "select Section_ID from Section where Required = 'Yes' and Completed = 'No' and Section_Order = 4 "
      "order by Section_ID");
  int32_t section = 0, book = 0;
  std::vector<int32_t> members;
  for (int32_t s : sections) {
    const std::vector<int32_t> books = kbench::IDs("select Book_ID from Section where Section_ID = " + std::to_string(s));
    if (books.empty()) continue;
    const std::string b = std::to_string(books.front());
    members = kbench::IDs(
        "select S.Person_ID from Section S, Person_Session P, Book B where S.Section_ID = " + std::to_string(s) +
        " and S.Completed = 'No' and P.Person_ID = S.Person_ID and P.Session_Date = '2026-11-11' and "
        "P.Member_Type = 'Clubber' and P.Person_Status = 'Active' and B.Person_ID = S.Person_ID and B.Book_ID = " + b +
        " and B.IsCurrent = True and B.IsPrimary = True order by S.Person_ID");
    // Those with two more open required sections: marking this one completes no book.
    std::vector<int32_t> open;
    for (int32_t m : members) {
      if (static_cast<int>(open.size()) > kSelected) break;
      if (kbench::IDs("select Section_ID from Section where Person_ID = " + std::to_string(m) + " and Book_ID = " + b +
                      " and Required = 'Yes' and Completed = 'No'")
              .size() >= 3)
        open.push_back(m);
    }
    members = open;
    if (static_cast<int>(members.size()) >= kSelected + 1) {
      section = s;
      book = books.front();
      break;
    }
  }
  if (section == 0) {
    std::printf("no section open for %d members of 11 November\n", kSelected + 1);
    return 1;
  }
  members.resize(kSelected + 1);
  std::printf("section %d of book %d, members %d ...\n", section, book, members.front());
  const int32_t other = members.back();
  members.pop_back();

  std::vector<double> one, many, move, colours;
  std::unique_ptr<kbench::TUnexpectedModalWatch> boxes;
  for (int run = 0; run < runs; ++run) {
    steps.Step("dock the list", run + 1);
    ks::SetCurrentClubDate(nov11);
    manager.DisplayListOnTabSheet(shell.CheckIn);
    ks::Application->ProcessMessages();
    auto* w = dynamic_cast<ks::TFormCheckInList*>(manager.FormsWithList(11));
    if (w == nullptr) return 1;
    boxes = std::make_unique<kbench::TUnexpectedModalWatch>("bench_app_checkin_sections", steps);

    steps.Step("one member's section", run + 1);
    Focus(w, members.front());
    one.push_back(ClickDone(w, section, false, steps, boxes));
    if (one.back() < 0 || ClickDone(w, section, false, steps, boxes) < 0) return 1;

    // The marks reached the table (and were taken back).
    const auto done = [&] {
      return kbench::IDs("select Person_ID from Section where Completed = 'Yes' and Section_ID = " +
                         std::to_string(section) + " and Book_ID = " + std::to_string(book)).size();
    };
    const size_t doneBefore = done();

    steps.Step("13 members' section", run + 1);
    SelectMembers(w, members);
    many.push_back(ClickDone(w, section, true, steps, boxes));
    if (many.back() < 0) return 1;
    if (done() != doneBefore + kSelected) {
      std::printf("the section was marked for %d members, not %d\n", int(done() - doneBefore), kSelected);
      return 1;
    }
    SelectMembers(w, members);
    if (ClickDone(w, section, true, steps, boxes) < 0 || done() != doneBefore) return 1;

    steps.Step("move to another member", run + 1);
    t0 = Clock::now();
    Focus(w, other);
    move.push_back(Ms(Clock::now() - t0));

    steps.Step("clear the week's team colours", run + 1);
    {
      boxes.reset();
      int asked = 0;
      ks::TTimer answer(nullptr);
      answer.SetInterval(10);
      answer.OnTimer = [&asked](ks::TPersistent*) { asked += !ks::qt::AnswerMessageBox(ks::mrYes).empty(); };
      answer.SetEnabled(true);
      t0 = Clock::now();
      ks::Application->Dispatch(w, [w] { w->ActionClearTeamColors->Execute(); });
      ks::Application->ProcessMessages();
      colours.push_back(Ms(Clock::now() - t0));
      answer.SetEnabled(false);
      if (asked != 1) {
        std::printf("the week's colours asked %d questions\n", asked);
        return 1;
      }
      boxes = std::make_unique<kbench::TUnexpectedModalWatch>("bench_app_checkin_sections", steps);
    }
    std::printf("run %d: one %.0f, 13 members %.0f, move %.0f, colours %.0f ms\n", run + 1, one.back(), many.back(),
                move.back(), colours.back());
    boxes.reset();
    w->Close();
    ks::Application->ProcessMessages();
  }
  steps.Step("report");
  kbench::ReportMedian("a section marked for one member, to the counts posted", one, "aim under 150 ms");
  kbench::ReportMedian("the same for 13 members", many, "aim under 2000 ms");
  kbench::ReportMedian("moving to another member (books and sections shown)", move, "aim under 100 ms");
  kbench::ReportMedian("clearing the week's team colours (Wednesday)", colours, "aim under 300 ms");
  ks::SetFormManager(nullptr);
  return 0;
}
