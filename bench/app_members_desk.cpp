// The registration desk's windows over the Qt backend (offscreen unless a
// display is set), over the builder's DATA folder of 5,000 sample members
// with their sample activity:
//   - the registration window of a four-member household opened to shown,
//     and a "Register" tick to the row shown again;
//   - the contacts editor opened to shown, and its save of a changed row;
//   - the add-a-visitor dialog opened to shown, and the save of a new
//     visitor to closed;
//   - each small dialog (lookup value, driving directions, visit, leader to
//     LIT clubber) opened to shown.
// Each figure is the median of the runs, each run on another household.
//
//   bench_app_members_desk [runs [folder]]   (default 5; a folder built
//                                             before instead of a new one)
//
// The aims: under 300 ms to open the registration window, 150 ms for a
// tick, 100 ms to open and to save the contacts editor, 200 ms to open the
// add-a-visitor dialog and 300 ms to save a visitor, 100 ms for each small
// dialog.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/add_a_visitor_dialog.h"
#include "app/members/add_lookup_value_dialog.h"
#include "app/members/driving_directions_dialog.h"
#include "app/members/member_small_dialogs.h"
#include "app/members/members_registration.h"
#include "app/members/phone_edit_dialog.h"
#include "app/members/registration_window.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "engine/access/table.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/embedded_layouts.h"
#include "platform/ui/timers.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;

constexpr int kMembers = 5000;

// Lets what is posted run and the windows paint.
void Settle() {
  ks::Application->ProcessMessages();
  ks::qt::TurnEventLoop();
}

template <class T>
T* Newest(ks::TFormManager& aManager) {
  T* found = nullptr;
  for (ks::TForm* f : aManager.Windows())
    if (auto* w = dynamic_cast<T*>(f)) found = w;
  return found;
}

// Runs aStep (a window made and shown) and settles; the milliseconds.
double Timed(const std::function<void()>& aStep) {
  const Clock::time_point t0 = Clock::now();
  aStep();
  Settle();
  return Ms(Clock::now() - t0);
}

void Click(ks::TButton* aButton) {
  ks::Application->Dispatch(aButton, [aButton] { aButton->Click(); });
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const kbench::TScratchFolder scratch("ks-bench-members-desk");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_members_desk", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);
  kbench::TBenchProgram program(data, ks::EncodeDate(2026, 11, 11), ks::qt::MakeQtBackend());
  kbench::StartQtBenchProgram(program, data);
  steps.Step("set up the households");
  ks::TMainWindowRoutines routines;
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::RegisterRegistrationWindows();
  kbench::Exec("update Administration set DataPurged = True");
  // No box may wait under Qt: one that shows is answered with its default
  // button and named, so a figure that includes it can be told.
  ks::TTimer boxes(nullptr);
  boxes.SetInterval(5);
  boxes.OnTimer = [](ks::TPersistent*) {
    const std::string text = ks::qt::AnswerMessageBox();
    if (!text.empty()) std::printf("a box was answered: %.120s\n", text.c_str());
  };
  boxes.SetEnabled(true);

  // Households whose members are all active or inactive and none checked
  // out, with a filing name of their own.
  std::map<int32_t, int> members, others;
  for (int32_t h : kbench::IDs("select Household_ID from Person"))
    ++members[h];
  for (int32_t h : kbench::IDs("select Household_ID from Person where Status not in ('Active', 'Inactive') or "
                               "IsCheckedOut = True"))
    ++others[h];
  std::map<std::string, int> names;
  {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL("select Filing_Name from Household");
    q.Open();
    for (; !q.Eof(); q.Next()) ++names[q.Fields().Fields(0)->AsString()];
  }
  // The sample folder's households have up to three members: a three-member
  // one gets a fourth, an unregistered clubber of the club of its first.
  std::vector<int32_t> chosen;
  for (const auto& [h, n] : members) {
    if (n != 3 || others.count(h) != 0) continue;
    if (names[ks::GetHouseholdFilingName(h)] != 1) continue;
    chosen.push_back(h);
    if (static_cast<int>(chosen.size()) == runs) break;
  }
  for (size_t i = 0; i < chosen.size(); ++i) {
    const std::string h = std::to_string(chosen[i]);
    const int32_t id = 900000 + static_cast<int32_t>(i);
    kbench::Exec("insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Preferred_Name, Mailing_Name, "
                 "Filing_Name, Member_Type, Status, Registration_Current, IsCheckedOut) values (" +
                 std::to_string(id) + ", " + h + ", 'Dee', 'Desk', 'Dee', 'Dee Desk', 'Desk, Dee', 'Clubber', "
                 "'Inactive', 'No', False)");
    ksdb::TKSDBQuery club(nullptr);
    club.SetDatabaseName(ks::RavirDatabaseName);
    club.SetSQL("select R.Club_Name from Role R, Person P where R.Person_ID = P.Person_ID and P.Household_ID = " + h +
                " and R.IsPrimary = True and R.Club_Year = '2026-2027'");
    club.Open();
    const std::string name = club.Eof() ? std::string("T&T") : club.Fields().Fields(0)->AsString();
    kbench::Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values (" +
                 std::to_string(id) + ", '2026-2027', " + ks::QuotedSqlText(name) + ", 'Clubber', 'Red', True)");
  }
  const std::vector<int32_t> bringers = kbench::IDs(
      "select Person_ID from Person where Member_Type = 'Clubber' and Status = 'Active' and IsCheckedOut = False "
      "order by Person_ID");
  const std::vector<int32_t> leaders =
      kbench::IDs("select Person_ID from Person where Member_Type = 'Leader' and Status = 'Active' order by Person_ID");
  // A visit for the visit dialog: the folder has none.
  kbench::Exec("insert into Visitor (Person_ID, Brought_By_ID, Date_Visited, Club_Year, Club_Visited) values (" +
               std::to_string(bringers.back()) + ", " + std::to_string(bringers.front()) +
               ", '2026-11-11', '2026-2027', 'T&T')");
  const std::vector<int32_t> visits = kbench::IDs("select Visitor_ID from Visitor order by Visitor_ID");
  std::printf("%zu four-member households\n", chosen.size());
  if (chosen.empty()) return 1;

  std::vector<double> regOpen, regTick, phoneOpen, phoneSave, visitorOpen, visitorSave, lookup, directions, visit,
      lit;
  for (size_t run = 0; run < chosen.size(); ++run) {
    const int32_t household = chosen[run];
    steps.Step("open and drive the desk's windows", household);
    // The registration window and a tick of its first unregistered clubber.
    regOpen.push_back(Timed([&] { manager.OpenForm(ks::RegistrationFormClass, household); }));
    auto* reg = Newest<ks::TFormRegistration>(manager);
    if (reg == nullptr) {
      std::printf("household %d: no registration window\n", household);
      return 1;
    }
    ksdb::TKSDBQuery* clubbers = reg->tblClubber;
    for (clubbers->First(); !clubbers->Eof(); clubbers->Next())
      if (clubbers->FieldByName("Registration_Current")->AsString() != "Yes") break;
    if (!clubbers->Eof())
      regTick.push_back(Timed([&] {
        clubbers->Edit();
        clubbers->FieldByName("Registration_Current")->SetAsString("Yes");
      }));
    reg->CancelAllChanges();
    delete reg;
    Settle();

    // The contacts editor on the household's first row.
    const std::vector<int32_t> rows =
        kbench::IDs("select Communication_ID from Communication where Household_ID = " + std::to_string(household));
    ks::TFormPhoneEditDlg* phone = nullptr;
    phoneOpen.push_back(Timed([&] {
      phone = dynamic_cast<ks::TFormPhoneEditDlg*>(ks::TFormManager::CreateDialog(ks::PhoneEditDialogClass,
                                                                                   ks::Application));
      phone->SetupRecord(household, rows.empty() ? 0 : rows.front());
      phone->Show();
    }));
    if (!rows.empty() && phone->qryComm->Active() && !phone->qryComm->IsEmpty()) {
      phone->qryComm->Edit();
      phone->qryComm->FieldByName("Contact_Person")->SetAsString("Desk " + std::to_string(run));
      phoneSave.push_back(Timed([&] { phone->Save(); }));
    }
    phone->Close();
    Settle();

    // The add-a-visitor dialog and a new visitor's save.
    const int32_t bringer = bringers[run * 37 % bringers.size()];
    visitorOpen.push_back(Timed([&] { manager.OpenForm(ks::AddAVisitorFormClass, bringer); }));
    if (auto* v = Newest<ks::TFormAddAVisitorDlg>(manager)) {
      v->dbeditFirstName->SetText("Deskrun");
      v->dbeditLastName->SetText("Benchvisitor" + std::string(1, static_cast<char>('a' + run % 26)));
      const int club = v->cxComboBoxClubName->Items.Count() > 1 ? 1 : 0;
      ks::Application->Dispatch(v->cxComboBoxClubName, [v, club] { v->cxComboBoxClubName->UserSelect(club); });
      visitorSave.push_back(Timed([&] { Click(v->cxButtonOK); }));
      if (Newest<ks::TFormAddAVisitorDlg>(manager) != nullptr) std::printf("run %zu: the visitor was not saved\n", run);
    }

    // The small dialogs, each opened to shown, then closed.
    const auto small = [](std::vector<double>& aTimes, const std::function<ks::TForm*()>& aMake) {
      ks::TForm* d = nullptr;
      aTimes.push_back(Timed([&] {
        d = aMake();
        d->Show();
      }));
      d->Close();
      Settle();
    };
    small(lookup, [] {
      auto* d = dynamic_cast<ks::TFormAddLookupValueDlg*>(
          ks::TFormManager::CreateDialog(ks::AddLookupValueDialogClass, ks::Application));
      d->FLookupTableName = "Gen_Church_Name";
      d->SetGroupCaption(" Church Name ");
      return d;
    });
    small(directions, [household] {
      auto* d = dynamic_cast<ks::TFormDrivingDirectionsDlg*>(
          ks::TFormManager::CreateDialog(ks::DrivingDirectionsDialogClass, ks::Application));
      d->SetupRecord(household);
      return d;
    });
    if (!visits.empty()) {
      ksdb::TKSDBTable visitor(nullptr);
      visitor.SetDatabaseName(ks::RavirDatabaseName);
      visitor.SetTableName("Visitor");
      visitor.Open();
      visitor.Locate("Visitor_ID", ks::Variant(visits[run % visits.size()]), {});
      small(visit, [&visitor] {
        auto* d = dynamic_cast<ks::TFormVisitDlg*>(ks::TFormManager::CreateDialog(ks::VisitDialogClass, ks::Application));
        d->dsVisit->SetDataSet(&visitor);
        return d;
      });
    }
    if (!leaders.empty())
      small(lit, [&leaders, run] {
        auto* d = dynamic_cast<ks::TFormLeaderToLITClubberDlg*>(
            ks::TFormManager::CreateDialog(ks::LeaderToLITClubberDialogClass, ks::Application));
        d->FLeader_ID = leaders[run % leaders.size()];
        return d;
      });
    std::printf("run %zu: registration %.0f ms, tick %.0f ms, visitor save %.0f ms\n", run + 1, regOpen.back(),
                regTick.empty() ? 0.0 : regTick.back(), visitorSave.empty() ? 0.0 : visitorSave.back());
  }
  steps.Step("report");
  kbench::ReportMedian("registration window opened to shown", regOpen, "aim under 300 ms");
  kbench::ReportMedian("a Register tick to the row shown again", regTick, "aim under 150 ms");
  kbench::ReportMedian("contacts editor opened to shown", phoneOpen, "aim under 100 ms");
  kbench::ReportMedian("contacts editor saved", phoneSave, "aim under 100 ms");
  kbench::ReportMedian("add-a-visitor dialog opened to shown", visitorOpen, "aim under 200 ms");
  kbench::ReportMedian("a new visitor saved to closed", visitorSave, "aim under 300 ms");
  kbench::ReportMedian("lookup value dialog opened to shown", lookup, "aim under 100 ms");
  kbench::ReportMedian("driving directions opened to shown", directions, "aim under 100 ms");
  kbench::ReportMedian("visit dialog opened to shown", visit, "aim under 100 ms");
  kbench::ReportMedian("leader-to-LIT dialog opened to shown", lit, "aim under 100 ms");
  boxes.SetEnabled(false);
  ks::SetFormManager(nullptr);
  return 0;
}
