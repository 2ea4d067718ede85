// The household ledger over the Qt backend (offscreen unless a display is
// set), over the builder's DATA folder of 5,000 sample members, for one
// household given 20 fees and 30 payments (each applied to one of its
// fees, the first to three): the time to open the ledger to shown; the
// time to unapply the payment of three applications; the time of a mode-2
// post to one book fee, from the click to the window refreshed; and the
// time of a mode-0 post over every unpaid fee, the dues fee of the
// member's club dates last (reported).  Each time is the median of the runs, each run over a
// fresh set of the household's fees and payments.
//
//   bench_app_household_ledger [runs] [members] [DATA folder]     (default 7, 5000)
//
// The aims: under 150 ms to open, under 100 ms for the mode-2 post, under
// 200 ms to unapply.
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
#include "app/foundation/temp_files_in_memory.h"
#include "app/main/main_routines.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "platform/qt/qtapp.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;

ks::TFormHouseholdLedger* OpenedLedger(ks::TFormManager& manager) {
  for (ks::TForm* f : manager.Windows())
    if (auto* w = dynamic_cast<ks::TFormHouseholdLedger*>(f)) return w;
  return nullptr;
}

void Settle() {
  ks::Application->ProcessMessages();
  ks::qt::TurnEventLoop();
}

// The household's fees and payments made again: 19 fees of 10.00 to 28.00
// and, for ten of them, a dues fee's worth of fees left unpaid; 30 payments
// of 5.00, each applied to one fee.
void FillHousehold(ks::TMainWindowRoutines& routines, int32_t household, int32_t person, const std::string& club) {
  const std::string h = std::to_string(household);
  kbench::Exec("delete from Fee_Payment where Fee_ID in (select Fee_ID from Fee where Household_ID = " + h + ")");
  kbench::Exec("delete from Fee where Household_ID = " + h);
  kbench::Exec("delete from Payment where Household_ID = " + h);
  kbench::Exec("update Person_Session set Dues_Pd = 0, Dues_Pd_Amt = 0, Payment_ID = null where Person_ID = " +
               std::to_string(person));
  for (int i = 0; i < 19; ++i) {
    const std::string amount = std::to_string(10 + i);
    kbench::Exec("insert into Fee (Household_ID, Person_ID, Club_Year, Item_Number, Fee_Description, Amount, "
                 "Balance_Due, For_Dues, Waived, IsSelected, Created) values (" + h + ", " + std::to_string(person) +
                 ", '2026-2027', '" + (i == 0 ? std::string("BOOK") : "F" + std::to_string(i)) + "', 'Fee " +
                 std::to_string(i) + "', " + amount + ", " + amount + ", False, False, False, '2026-09-" +
                 (i < 9 ? "0" : "") + std::to_string(i + 1) + " 10:00:00')");
  }
  routines.CreateFeeForAnnualDues(household, person, club, "Default");
  const std::vector<int32_t> fees =
      kbench::IDs("select Fee_ID from Fee where Household_ID = " + h + " and Item_Number <> 'BOOK' order by Fee_ID");
  for (int i = 0; i < 30; ++i) {
    // The first pays three fees, the others one each.
    const int parts = i == 0 ? 3 : 1;
    kbench::Exec("insert into Payment (Household_ID, Amount, Unapplied_Amt, Type, Date_Received, Club_Year) values (" +
                 h + ", " + std::to_string(5 * parts) + ", 0, 'Check', '2026-10-07', '2026-2027')");
    const int32_t payment = kbench::IDs("select max(Payment_ID) from Payment").front();
    for (int part = 0; part < parts; ++part) {
      const int32_t fee = fees[static_cast<size_t>(i + part) % fees.size()];
      kbench::Exec("insert into Fee_Payment (Fee_ID, Payment_ID, Amount, Person_ID) values (" + std::to_string(fee) +
                   ", " + std::to_string(payment) + ", 5, " + std::to_string(person) + ")");
      kbench::Exec("update Fee set Balance_Due = Balance_Due - 5 where Fee_ID = " + std::to_string(fee));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int members = argc > 2 ? std::max(10, std::atoi(argv[2])) : 5000;
  const kbench::TScratchFolder scratch("ks-bench-household-ledger");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  const ks::TTempFilesInMemory buildTemp("ks-bench");
  const std::string data = scratch.Data();
  kbench::TStepDeadline step("bench_app_household_ledger", std::filesystem::path(data).parent_path().string());
  kbench::CopyOrBuildDataFolder(argc > 3 ? argv[3] : nullptr, data, members, step);
  Clock::time_point t;
  kbench::TBenchProgram program(data, ks::EncodeDate(2026, 11, 11), ks::qt::MakeQtBackend());
  kbench::StartQtBenchProgram(program, data);
  const kbench::TUnexpectedModalWatch boxes("bench_app_household_ledger", step);
  ks::TMainWindowRoutines routines;
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::RegisterFinanceWindows();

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
  kbench::Exec("delete from Person_Session where Club_Year = '2026-2027' and Person_ID = " + std::to_string(person));
  routines.CreateSessionPointRecords(person, "T&T", "Clubber");
  std::printf("household %d, member %d, %zu club dates\n", household, person,
              kbench::IDs("select Session_ID from Person_Session where Club_Year = '2026-2027' and Person_ID = " +
                          std::to_string(person))
                  .size());

  std::vector<double> open, bookPost, allPost, unapply;
  for (int round = 0; round < rounds; ++round) {
    step.Step("fill the household", round);
    FillHousehold(routines, household, person, "T&T");
    step.Step("open the ledger", round);
    t = Clock::now();
    manager.OpenForm(ks::HouseholdLedgerFormClass, household);
    Settle();
    open.push_back(Ms(Clock::now() - t));
    ks::TFormHouseholdLedger* w = OpenedLedger(manager);
    if (w == nullptr) {
      std::printf("no ledger opened\n");
      return 1;
    }

    step.Step("unapply a payment of three applications", round);
    const int32_t three = kbench::IDs("select min(Payment_ID) from Payment where Household_ID = " +
                                      std::to_string(household)).front();
    t = Clock::now();
    w->UnapplyPayments({three});
    Settle();
    unapply.push_back(Ms(Clock::now() - t));

    step.Step("post to one book fee", round);
    w->cxComboBoxApplyPayment->UserSelect(ks::amOnlySelected);
    ks::TGridView* v = w->cxGridFeesTV1;
    const int32_t book = kbench::IDs("select Fee_ID from Fee where Household_ID = " + std::to_string(household) +
                                     " and Item_Number = 'BOOK'")
                             .front();
    const int row = v->RowOfRecord(v->DataController().FindRecordByKey(std::to_string(book)));
    ks::Application->Dispatch(v, [&] { v->ClickCell(row, w->cxGridFeesTV1IsSelected); });
    Settle();
    w->cxCurrencyEditAmount->SetText("10.00");
    t = Clock::now();
    w->btnPostPayment->Click();
    Settle();
    bookPost.push_back(Ms(Clock::now() - t));

    step.Step("post over ten fees", round);
    w->cxComboBoxApplyPayment->UserSelect(ks::amAllUnpaid);
    // Mode 0 pays every fee that is not for dues first: the amount pays
    // them all and the dues fee last.
    ks::Currency total;
    for (int32_t fee : kbench::IDs("select Fee_ID from Fee where Household_ID = " + std::to_string(household) +
                                   " and Balance_Due > 0"))
      total += routines.GetBalanceDueOnFee(fee);
    w->cxCurrencyEditAmount->SetText(ks::CurrToStr(total));
    t = Clock::now();
    w->btnPostPayment->Click();
    Settle();
    allPost.push_back(Ms(Clock::now() - t));

    step.Step("close the ledger", round);
    w->CancelAllChanges();
    delete w;
  }
  step.Step("report", 0);
  std::printf("open the ledger:                      %.1f ms\n", Median(open));
  std::printf("mode-2 post to one book fee:          %.1f ms\n", Median(bookPost));
  std::printf("mode-0 post over the fees and dues:   %.1f ms\n", Median(allPost));
  std::printf("unapply a payment of three fees:      %.1f ms\n", Median(unapply));
  ks::SetFormManager(nullptr);
  return 0;
}
