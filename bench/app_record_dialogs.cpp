// The six record dialogs over the Qt backend (offscreen unless a display
// is set), over the builder's folder with 5,000 members (as
// "ks_datafolder --members 5000" makes it) and the rows the dialogs' tests
// add: award items A and B, the event "Family Night" with both as its
// awards, the donation awards D1 to D3.
//
//   bench_app_record_dialogs [rounds [folder]]   (default 5; a folder built
//                                                 before instead of a new one)
//
// For each dialog it times, through its Show...Dialog: a new row from the
// call to the dialog shown, and its "Save and Close" to closed (the event
// with its two awards, the donation with its award, the service with the
// recomputed sums); an existing row to shown and its unchanged "Save and
// Close".  Aim: under 100 ms each.  It also times one fill of the member
// box from the shared member list.  Each time is the median of the rounds.
// The dialogs are modal: a timer of one millisecond finds each one shown
// and drives it, so "shown" is late by up to that millisecond.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/main/main_routines.h"
#include "app/members/award_dialog.h"
#include "app/members/contact_dialog.h"
#include "app/members/donation_dialog.h"
#include "app/members/event_dialog.h"
#include "app/members/members_registration.h"
#include "app/members/service_dialog.h"
#include "app/members/training_dialog.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/embedded_layouts.h"
#include "platform/ui/timers.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;

void Exec(const std::string& Sql) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(ks::RavirDatabaseName);
  q.SetSQL(Sql);
  q.ExecSQL();
}

int32_t First(const std::string& Sql) {
  const std::vector<int32_t> ids = kbench::IDs(Sql);
  return ids.empty() ? 0 : ids.front();
}

// A user's pick of the combo box's item, as its widget delivers it.
void Pick(ks::TComboBox* aBox, int aIndex) {
  ks::Application->Dispatch(aBox, [aBox, aIndex] { aBox->UserSelect(aIndex); });
}
void Pick(ks::TComboBox* aBox, const std::string& aItem) { Pick(aBox, aBox->Items.IndexOf(aItem)); }

// The record dialog shown modally, if one is.
ks::TRecordDialog* ShownDialog() {
  for (int i = 0; i < ks::Application->ComponentCount(); ++i)
    if (auto* d = dynamic_cast<ks::TRecordDialog*>(ks::Application->Components(i)))
      if (d->Visible() && d->IsModal()) return d;
  return nullptr;
}

void AddRows() {
  Exec("update \"Option\" set Inventory_Reduction_Enabled = True");
  for (const char* item : {"A", "B"})
    Exec(std::string("insert into Inventory (Item_Number, Description, Is_Award, Qty_In_Stock, Status) values ('") +
         item + "100', 'Award " + item + "', True, 1000000, 'Active')");
  for (int i = 1; i <= 3; ++i)
    Exec("insert into Inventory (Item_Number, Description, Is_Donation_Award, Group_Item_Order, Qty_In_Stock) values "
         "('D" + std::to_string(i) + "00', 'D" + std::to_string(i) + "', True, " + std::to_string(i) + ", 1000000)");
  Exec("delete from Gen_Event_Award where Event_Name = 'Family Night'");
  Exec("delete from Gen_Event where Event_Name = 'Family Night'");
  Exec("insert into Gen_Event (Event_Name) values ('Family Night')");
  for (const char* item : {"A", "B"})
    Exec(std::string("insert into Gen_Event_Award (Event_Name, Award_Name, Item_Number, Sort_Order, Default_AsChecked) "
                     "values ('Family Night', 'Award ") + item + "', '" + item + "100', 1, True)");
}

struct TTimes {
  std::vector<double> NewShown, NewSaved, OldShown, OldSaved;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const kbench::TScratchFolder scratch("ks-bench-record-dialogs");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_record_dialogs", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, 5000);
  kbench::TBenchProgram program(data, ks::EncodeDate(2026, 11, 11), ks::qt::MakeQtBackend());
  kbench::StartQtBenchProgram(program, data);
  steps.Step("add the rows", 0, 600);
  AddRows();
  ks::TMainWindowRoutines routines;
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::RegisterRecordDialogs();
  // The step that drives the next dialog shown; a box that shows besides
  // is answered with its default button and named.
  std::function<void(ks::TRecordDialog&)> step;
  ks::TTimer driver(nullptr);
  driver.SetInterval(1);
  driver.OnTimer = [&step](ks::TPersistent*) {
    const std::string box = ks::qt::AnswerMessageBox();
    if (!box.empty()) std::printf("a box was answered: %.120s\n", box.c_str());
    if (!step) return;
    ks::TRecordDialog* d = ShownDialog();
    if (d == nullptr) return;
    auto run = std::move(step);
    step = nullptr;
    run(*d);
  };
  driver.SetEnabled(true);

  const int32_t clubber = First("select Person_ID from Person where Status = 'Active' and Member_Type = 'Clubber'");
  const int32_t leader = First("select Person_ID from Person where Status = 'Active' and Member_Type = 'Leader'");
  std::printf("members: %d, clubber %d, leader %d, %d rounds\n",
              static_cast<int>(kbench::IDs("select Person_ID from Person").size()), clubber, leader, rounds);

  using TFill = std::function<void(ks::TRecordDialog&)>;
  struct TCase {
    const char* Name;
    std::function<bool(int, int)> Show;
    int32_t Person;
    TFill Fill;
    const char* Table;
    const char* Key;
  };
  ks::TFormManager* m = &manager;
  const std::vector<TCase> cases = {
      {"award", [m](int r, int p) { return m->ShowAwardDialog(r, p); }, clubber,
       [](ks::TRecordDialog& d) { Pick(static_cast<ks::TFormAwardDlg&>(d).cbAwardName, "Award A"); }, "Award",
       "Award_ID"},
      {"contact", [m](int r, int p) { return m->ShowContactDialog(r, p); }, clubber,
       [](ks::TRecordDialog& d) {
         auto& c = static_cast<ks::TFormContactDlg&>(d);
         Pick(c.cbContactBy, 0);
         Pick(c.cbContactType, 1);
       },
       "Contact", "Contact_ID"},
      {"event", [m](int r, int p) { return m->ShowEventDialog(r, p); }, clubber,
       [](ks::TRecordDialog& d) {
         auto& e = static_cast<ks::TFormEventDlg&>(d);
         Pick(e.cbEventName, "Family Night");
         Pick(e.cbClubYear, "2026-2027");
       },
       "Event", "Event_ID"},
      {"donation", [m](int r, int p) { return m->ShowDonationDialog(r, p); }, clubber,
       [](ks::TRecordDialog& d) {
         auto& n = static_cast<ks::TFormDonationDlg&>(d);
         n.ceAmount->SetText("10");
         Pick(n.cbFund, 1);
         // A second D1 of the year asks first.
         static int award = 0;
         Pick(n.cbAwardName, "D" + std::to_string(award++ % 3 + 1));
         if (award > 3) ks::qt::AnswerNextMessageBoxYes();
       },
       "Donation", "Donation_ID"},
      {"service", [m](int r, int p) { return m->ShowServiceDialog(r, p); }, leader,
       [](ks::TRecordDialog& d) {
         auto& s = static_cast<ks::TFormServiceDlg&>(d);
         Pick(s.cbRole, 1);
         static int year = 1900;
         ++year;
         s.cbClubYear->SetText(std::to_string(year) + "-" + std::to_string(year + 1));
         ks::Application->Dispatch(s.cbClubYear, [&s] { s.cbClubYear->OnExit(s.cbClubYear); });
       },
       "Leader_Service", "Leader_Service_ID"},
      {"training", [m](int r, int p) { return m->ShowTrainingDialog(r, p); }, leader,
       [](ks::TRecordDialog& d) { Pick(static_cast<ks::TFormTrainingDlg&>(d).cbDescription, 1); },
       "Leader_Training", "Leader_Training_ID"},
  };

  const auto click = [](ks::TRecordDialog& d) { ks::Application->Dispatch(d.btnOK, [&d] { d.btnOK->Click(); }); };
  std::vector<double> fills;
  for (const TCase& c : cases) {
    TTimes t;
    for (int round = 0; round < rounds; ++round) {
      Clock::time_point start, shown, clicked;
      step = [&](ks::TRecordDialog& d) {
        shown = Clock::now();
        c.Fill(d);
        clicked = Clock::now();
        click(d);
      };
      steps.Step("show a dialog on a new row", c.Person);
      start = Clock::now();
      if (!c.Show(0, c.Person)) std::fprintf(stderr, "%s: a new row was not saved\n", c.Name);
      const Clock::time_point closed = Clock::now();
      t.NewShown.push_back(Ms(shown - start));
      t.NewSaved.push_back(Ms(closed - clicked));
      const int32_t id = First(std::string("select max(") + c.Key + ") from " + c.Table);
      step = [&](ks::TRecordDialog& d) {
        shown = Clock::now();
        if (c.Name == std::string("award")) {
          auto* box = static_cast<ks::TFormAwardDlg&>(d).cbMember;
          const Clock::time_point f = Clock::now();
          box->RefreshItems();
          fills.push_back(Ms(Clock::now() - f));
        }
        clicked = Clock::now();
        click(d);
      };
      steps.Step("show a dialog on an existing row", c.Person);
      start = Clock::now();
      c.Show(id, c.Person);
      const Clock::time_point closed2 = Clock::now();
      t.OldShown.push_back(Ms(shown - start));
      t.OldSaved.push_back(Ms(closed2 - clicked));
      ks::Application->ProcessMessages();
    }
    std::printf("%-9s new: shown %7.1f ms, saved %7.1f ms   existing: shown %7.1f ms, saved %7.1f ms\n", c.Name,
                Median(t.NewShown), Median(t.NewSaved), Median(t.OldShown), Median(t.OldSaved));
  }
  steps.Step("report");
  std::printf("member box fill (%d rows): %.1f ms\n",
              static_cast<int>(kbench::IDs("select Person_ID from Person").size()), Median(fills));
  driver.SetEnabled(false);
  ks::SetFormManager(nullptr);
  return 0;
}
