// The member window over the Qt backend (offscreen unless a display is
// set), over the builder's DATA folder of 5,000 sample members: the time
// to open an existing clubber's window to shown (the window made, its
// lookup lists filled, the member loaded and painted), to save a change
// of a person and a household field of the Main tab and a person field of
// the "Misc " tab (his session rows made before the timed runs, so the
// save's session check finds them all), and to make a new member (person,
// household, contact rows and role posted) and throw it away again; on the
// Attendance tab, the time to show his session rows and to tick the
// attendance of the club date; the time to open the roles dialog on his
// primary role (made, set up and shown); on the Attendance tab again, the
// time to change the club date's dues amount, its payment deleted and made
// again; with three handbooks assigned before the timed runs, the time to
// show the Handbooks tab, to tick a required section in Normal mode to the
// grids shown again, the window's save of an attendance row and a book
// note left in edit, and its save with every tab changed (Main and its
// household, "Misc ", an attendance row, a book note).  Each time is the median of the runs, over different
// members.
//
//   bench_app_member_window [runs] [members] [DATA folder]     (default 7, 5000)
//
// A DATA folder given (one made by ks_datafolder --members <n>) is copied
// into the run's own folder, which the run changes, instead of building
// one of that many members.
//
// The aims: under 150 ms to open, under 100 ms to save, under 100 ms to
// open the roles dialog; under 150 ms for the dues amount, the Handbooks
// tab and the section tick; under 100 ms for the save of the rows and for
// the save with every tab changed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/temp_files_in_memory.h"
#include "app/main/main_routines.h"
#include "app/members/member_window.h"
#include "app/members/members_registration.h"
#include "app/members/role_dialog.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "app/foundation/component_classes.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/embedded_layouts.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;


ks::TFormMember* OpenedWindow(ks::TFormManager& manager) {
  ks::TFormMember* found = nullptr;
  for (ks::TForm* f : manager.Windows())
    if (auto* w = dynamic_cast<ks::TFormMember*>(f)) found = w;
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int members = argc > 2 ? std::max(10, std::atoi(argv[2])) : 5000;
  const kbench::TScratchFolder scratch("ks-bench-member-window");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  const ks::TTempFilesInMemory buildTemp("ks-bench");
  const std::string data = scratch.Data();
  kbench::TStepDeadline step("bench_app_member_window", std::filesystem::path(data).parent_path().string());
  kbench::CopyOrBuildDataFolder(argc > 3 ? argv[3] : nullptr, data, members, step);
  Clock::time_point t;
  kbench::TBenchProgram program(data, ks::EncodeDate(2026, 11, 11), ks::qt::MakeQtBackend());
  kbench::StartQtBenchProgram(program, data);
  const kbench::TUnexpectedModalWatch boxes("bench_app_member_window", step);
  ks::TMainWindowRoutines routines;
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::RegisterMemberWindow();

  const std::vector<int32_t> clubbers = kbench::IDs(
      "select P.Person_ID from Person P, Role R where P.Person_ID = R.Person_ID and R.IsPrimary = True and "
      "R.Club_Year = '2026-2027' and P.Member_Type = 'Clubber' and P.Status = 'Active' and P.IsCheckedOut = False "
      "order by P.Person_ID");
  std::printf("%zu active clubbers\n", clubbers.size());
  const auto member = [&](int round) { return clubbers[static_cast<size_t>(round) * 7 % clubbers.size()]; };
  // No box may wait for an answer under Qt: the sample-data warning of a
  // new member is left out of its time.
  kbench::Exec("update Administration set DataPurged = True");
  t = Clock::now();
  for (int round = 0; round < rounds && round < static_cast<int>(clubbers.size()); ++round) {
    const int32_t id = member(round);
    step.Step("set up the member", id);
    ksdb::TKSDBQuery club(nullptr);
    club.SetDatabaseName(ks::RavirDatabaseName);
    club.SetSQL("select Club_Name from Role where Person_ID = :vPerson_ID and IsPrimary = True and Club_Year = "
                "'2026-2027'");
    club.ParamByName("vPerson_ID")->SetAsInteger(id);
    club.Open();
    const std::string name = club.Eof() ? "" : club.Fields().Fields(0)->AsString();
    club.Close();
    kbench::Exec("delete from Person_Session where Club_Year = '2026-2027' and Person_ID = " + std::to_string(id));
    routines.CreateSessionPointRecords(id, name, "Clubber");
    const std::string person = std::to_string(id);
    // The club date's dues already ticked, so a changed amount recreates
    // its payment.
    kbench::Exec("update Person_Session set Dues_Pd = 1 where Session_Date = '2026-11-11' and Person_ID = " + person);
    // Up to three handbooks of his club, the first primary, each through
    // its item of his translation: a book without such an item (T&T's
    // challenge book has none) would ask whether to assign it anyway.
    kbench::Exec("delete from Section where Person_ID = " + person);
    kbench::Exec("delete from Book where Person_ID = " + person);
    kbench::Exec("update Person set Translation = 'KJV' where Person_ID = " + person);
    std::vector<std::pair<int32_t, std::string>> books;
    {
      ksdb::TKSDBQuery q(nullptr);
      q.SetDatabaseName(ks::RavirDatabaseName);
      q.SetSQL("select G.Book_ID, T.Item_Number, G.Book_Order from Gen_Book G, Gen_Club_Name C, "
               "Gen_Book_Translation T where C.Club_Year = '2026-2027' and C.Club_Name = :vClub_Name and "
               "G.Base_Club = C.Base_Club and G.IsEntranceBooklet = False and T.Book_ID = G.Book_ID and "
               "T.Translation = 'KJV' order by G.Book_Order");
      q.ParamByName("vClub_Name")->SetAsString(name);
      for (q.Open(); !q.Eof() && books.size() < 3; q.Next())
        books.emplace_back(q.Fields().Fields(0)->AsInteger(), q.Fields().Fields(1)->AsString());
    }
    for (size_t b = 0; b < books.size(); ++b) {
      if (!routines.AssignHandbookToMember(books[b].first, id, 1, b == 0 ? 1 : 0, books[b].second))
        std::printf("member %d: book %d not assigned\n", id, books[b].first);
    }
    // The generated folder repeats household names; the save would stop
    // at its question about another household of the member's name.
    const std::vector<int32_t> household =
        kbench::IDs("select Household_ID from Person where Person_ID = " + std::to_string(id));
    if (!household.empty()) {
      const std::string filing = ks::BuildHouseholdFilingName(household.front());
      kbench::Exec("update Household set Filing_Name = " + ks::QuotedSqlText(filing + " (2)") +
                   " where Filing_Name = " + ks::QuotedSqlText(filing) +
                   " and Household_ID <> " + std::to_string(household.front()));
    }
  }
  std::printf("%d members set up in %.0f ms\n", std::min(rounds, static_cast<int>(clubbers.size())),
              Ms(Clock::now() - t));
  std::vector<double> open, save, fresh, attendanceTab, attendTick, roles, dues, handbooksTab, sectionTick, rowsSave,
      allSave;
  for (int round = 0; round < rounds && round < static_cast<int>(clubbers.size()); ++round) {
    const int32_t id = member(round);
    step.Step("open the window", id);
    t = Clock::now();
    manager.OpenForm("TFormMember", id);
    ks::Application->ProcessMessages();
    ks::qt::TurnEventLoop();
    open.push_back(Ms(Clock::now() - t));
    ks::TFormMember* w = OpenedWindow(manager);
    if (w == nullptr) {
      std::printf("member %d: no window opened\n", id);
      if (auto* h = dynamic_cast<ks::THeadlessBackend*>(&ks::Application->Backend()))
        for (const std::string& line : h->Transcript()) std::printf("  %s\n", line.c_str());
      return 1;
    }
    // The roles dialog on his primary role, made, set up and shown.
    if (w->tblRole->Active() && !w->tblRole->IsEmpty()) {
      const int32_t role = w->tblRole->FieldByName("Role_ID")->AsInteger();
      step.Step("open the roles dialog", id);
      t = Clock::now();
      auto* d = ks::MakeForm<ks::TFormRoleDlg>(ks::Application);
      d->SetupRecord(role, id);
      d->Show();
      ks::Application->ProcessMessages();
      ks::qt::TurnEventLoop();
      roles.push_back(Ms(Clock::now() - t));
      delete d;
    }
    step.Step("save a first-name edit", id);
    w->tblPerson->Edit();
    const std::string first = w->tblPerson->FieldByName("First_Name")->AsString();
    w->tblPerson->FieldByName("First_Name")->SetAsString(first + "a");
    w->tblPerson->FieldByName("Hobbies")->SetAsString("Hiking " + std::to_string(round));
    w->tblHousehold->Edit();
    w->tblHousehold->FieldByName("Address_Line1")->SetAsString("1 Apt " + std::to_string(round));
    t = Clock::now();
    const bool saved = w->SaveAll();
    save.push_back(Ms(Clock::now() - t));
    if (!saved) std::printf("member %d: the save stopped\n", id);
    step.Step("show the Attendance tab", id);
    t = Clock::now();
    w->cxPageControlMember->SetActivePage(w->cxTabSheetAttendance);
    if (!w->tblPerson_Session->Active()) w->tblPerson_Session->Open();
    attendanceTab.push_back(Ms(Clock::now() - t));
    if (w->tblPerson_Session->Locate("Session_Date", ks::Variant::FromDateTime(ks::EncodeDate(2026, 11, 11)), {})) {
      step.Step("tick attendance and change the dues amount", id);
      t = Clock::now();
      w->tblPerson_Session->Edit();
      ks::TField* attend = w->tblPerson_Session->FieldByName("Attend");
      attend->SetAsInteger(attend->AsInteger() == 1 ? 0 : 1);
      w->tblPerson_Session->Post();
      attendTick.push_back(Ms(Clock::now() - t));
      // A first amount makes the row's payment; the timed second one
      // deletes and makes it again.
      for (int amount : {2, 3}) {
        t = Clock::now();
        w->tblPerson_Session->Edit();
        w->tblPerson_Session->FieldByName("Dues_Pd_Amt")->SetAsCurrency(ks::Currency::FromInt(amount));
        w->tblPerson_Session->Post();
        if (amount == 3) dues.push_back(Ms(Clock::now() - t));
      }
    }
    step.Step("show the Handbooks tab", id);
    t = Clock::now();
    w->cxPageControlMember->SetActivePage(w->cxTabSheetHandbooks);
    ks::Application->ProcessMessages();
    ks::qt::TurnEventLoop();
    handbooksTab.push_back(Ms(Clock::now() - t));
    // A required section of the primary book ticked on the club date; an
    // open one short of the last, so no book is finished.
    w->cxComboBoxEntryMode->SetItemIndex(0);
    ksdb::TKSDBQuery* sections = w->qrySectionReq;
    if (sections->Active() && sections->Locate("Completed", ks::Variant("No"), {}) &&
        sections->RecordCount() > 1) {
      step.Step("tick a required section", id);
      t = Clock::now();
      sections->Edit();
      sections->FieldByName("Completed")->SetAsString("Yes");
      if (ks::IsEditMode(sections->State())) sections->Post();
      ks::Application->ProcessMessages();
      ks::qt::TurnEventLoop();
      sectionTick.push_back(Ms(Clock::now() - t));
    }
    // The window's save of an attendance row and a book note left in edit.
    if (w->tblBook->Active() && !w->tblBook->IsEmpty() && !w->tblPerson_Session->IsEmpty()) {
      step.Step("save an attendance row and a book note", id);
      w->tblPerson_Session->First();
      w->tblPerson_Session->Edit();
      ks::TField* attend = w->tblPerson_Session->FieldByName("Attend");
      attend->SetAsInteger(attend->AsInteger() == 1 ? 0 : 1);
      w->tblBook->Edit();
      w->tblBook->FieldByName("Notes")->SetAsString("Needs a new copy " + std::to_string(round));
      t = Clock::now();
      const bool rowsSaved = w->SaveAll();
      rowsSave.push_back(Ms(Clock::now() - t));
      if (!rowsSaved || ks::IsEditMode(w->tblBook->State()) || ks::IsEditMode(w->tblPerson_Session->State()))
        std::printf("member %d: the save of the rows stopped\n", id);
    }
    // The window's save with every tab changed: Main and its household,
    // "Misc ", an attendance row and a book note.
    if (w->tblBook->Active() && !w->tblBook->IsEmpty() && !w->tblPerson_Session->IsEmpty()) {
      step.Step("save with every tab changed", id);
      w->tblPerson->Edit();
      w->tblPerson->FieldByName("Hobbies")->SetAsString("Reading " + std::to_string(round));
      w->tblPerson->FieldByName("First_Name")->SetAsString(w->tblPerson->FieldByName("First_Name")->AsString() + "b");
      w->tblHousehold->Edit();
      w->tblHousehold->FieldByName("Address_Line1")->SetAsString("2 Apt " + std::to_string(round));
      w->tblPerson_Session->First();
      w->tblPerson_Session->Edit();
      ks::TField* attend = w->tblPerson_Session->FieldByName("Attend");
      attend->SetAsInteger(attend->AsInteger() == 1 ? 0 : 1);
      w->tblBook->Edit();
      w->tblBook->FieldByName("Notes")->SetAsString("Every tab " + std::to_string(round));
      t = Clock::now();
      const bool allSaved = w->SaveAll();
      allSave.push_back(Ms(Clock::now() - t));
      if (!allSaved || ks::IsEditMode(w->tblPerson->State()) || ks::IsEditMode(w->tblBook->State()))
        std::printf("member %d: the save of every tab stopped\n", id);
    }
    step.Step("close the window", id);
    w->CancelAllChanges();
    delete w;

    step.Step("make a new member", id);
    t = Clock::now();
    manager.OpenForm("TFormMember", 0);
    ks::Application->ProcessMessages();
    ks::TFormMember* n = OpenedWindow(manager);
    fresh.push_back(Ms(Clock::now() - t));
    if (n == nullptr) return 1;
    routines.DeletePerson(n->PersonID(), "", false);
    n->CancelAllChanges();
    delete n;
  }
  step.Step("report", 0);
  std::printf("open an existing clubber's window: %.1f ms\n", Median(open));
  std::printf("save a first-name edit:            %.1f ms\n", Median(save));
  std::printf("make a new member:                 %.1f ms\n", Median(fresh));
  std::printf("show the Attendance tab:           %.1f ms\n", Median(attendanceTab));
  if (!attendTick.empty()) std::printf("tick a club date's attendance:     %.1f ms\n", Median(attendTick));
  if (!roles.empty()) std::printf("open the roles dialog:             %.1f ms\n", Median(roles));
  if (!dues.empty()) std::printf("recreate a dues amount's payment:  %.1f ms\n", Median(dues));
  std::printf("show the Handbooks tab:            %.1f ms\n", Median(handbooksTab));
  if (!sectionTick.empty()) std::printf("tick a required section:           %.1f ms\n", Median(sectionTick));
  if (!rowsSave.empty()) std::printf("save an attendance row, book note: %.1f ms\n", Median(rowsSave));
  if (!allSave.empty()) std::printf("save with every tab changed:       %.1f ms\n", Median(allSave));
  ks::SetFormManager(nullptr);
  return 0;
}
