// The main window's membership routines and the bulk actions on selected
// members, headless, over the builder's folder with 5,000 members and its
// sample activity.
//
//   bench_app_business_members [rounds]     (default 3)
//
// It times, as the registration desk, the roles dialog, the conversion
// dialog and the member lists call them: UpdatePersonRegistration of a
// clubber with the dues fee it creates, CreateLITRoleSessionServiceRecords,
// ConvertLeaderToLITClubber of a leader with a year of session rows,
// UpdateLeaderServiceRecord, CreditClubberForVisitorBrought (a call each),
// and register-and-pay of 50 selected members and a status change of 100
// (the whole action).  Each time is the median of the rounds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/bulk_actions.h"
#include "app/foundation/register_and_pay_dialog.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_timing.h"
#include "engine/access/query.h"
#include "platform/grid/grid.h"
#include "platform/runtime/datetime.h"
#include "platform/ui/application.h"
#include "platform/ui/embedded_layouts.h"
#include "platform/ui/forms.h"
#include "platform/ui/headless.h"

namespace {

using kbench::Clock;
using kbench::IDs;
using kbench::Median;
using kbench::Ms;

// Joins at most aCount IDs, starting at index aFrom, into the text of an SQL "in (...)" list. The
// range is cut at the end of the vector: from 120 IDs, aFrom 100 and aCount 50 give 20 IDs. A
// start past the end leaves the text empty, and "0" is returned so that the parentheses are never
// empty.
std::string List(const std::vector<int32_t>& aIDs, size_t aFrom, size_t aCount) {
  std::string out;
  for (size_t i = aFrom; i < aIDs.size() && i < aFrom + aCount; ++i) out += (out.empty() ? "" : ", ") + std::to_string(aIDs[i]);
  return out.empty() ? std::string("0") : out;
}

// A member list as the clubber list holds it: a grid view over a query of
// the members, all of them selected.
struct TSelectedMembers {
  // Held by value, so it dies with this struct, while the three pointers below refer to objects
  // created under the application or the form. The destructor relies on that difference.
  ksdb::TKSDBQuery Query{nullptr};
  ks::TDataSource* Source;
  ks::TForm* Form;
  ks::TGridBandedTableView* View;

  // Puts the pieces together in the order they depend on each other: open query, data source, form
  // and grid, view settings, then the connection, and the selection last. aIDs goes into the SQL
  // as it is, so it must be a non-empty comma-separated list, as List returns.
  explicit TSelectedMembers(const std::string& aIDs) {
    Query.SetDatabaseName(ks::RavirDatabaseName);
    Query.SetSQL("select P.Person_ID, P.Mailing_Name, P.Status, P.Member_Type, R.Club_Name from Person P, Role R "
                 "where R.Person_ID = P.Person_ID and R.IsPrimary = True and R.Club_Year = '2026-2027' and "
                 "P.Person_ID in (" + aIDs + ")");
    Query.Open();
    Source = new ks::TDataSource(ks::Application);
    Source->SetDataSet(&Query);
    Form = new ks::TForm(ks::Application);
    auto* grid = new ks::TGrid(Form);
    grid->SetParent(Form);
    View = new ks::TGridBandedTableView(Form);
    grid->AddView(View);
    View->MultiSelect = true;
    View->CellSelect = false;
    View->DataController().KeyFieldNames = "Person_ID";
    ks::TGridColumn* c = View->CreateColumn();
    c->SetName("colPerson_ID");
    c->SetFieldName("Person_ID");
    // Connected only after the key field and the column are set, so the view has both when it
    // first sees the data.
    View->DataController().SetDataSource(Source);
    Form->Show();
    // Selects row by row, so it has to come after the source is attached and the form shown, when
    // the view has its rows to count.
    for (int row = 0; row < View->RowCount(); ++row) View->SelectRow(row, true);
  }
  // The query is destroyed right after this body, but the source, form and view are not deleted
  // here. Both links are cut first, view from source and then source from query, so that nothing
  // left behind points at a dead query.
  ~TSelectedMembers() {
    View->DataController().SetDataSource(nullptr);
    Source->SetDataSet(nullptr);
    Query.Close();
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number makes atoi return 0, which max raises to 1, so "0" or "abc" still
  // runs one round.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Declared before the program object, so it is destroyed after it: the folder outlives the
  // program that works in it.
  const kbench::TScratchFolder scratch("ks-bench-members");
  const std::string data = scratch.Data();
  auto t = Clock::now();
  kbench::BuildSampleFolder(data, 5000);
  std::printf("folder built with its sample activity in %.0f ms\n", Ms(Clock::now() - t));

  const ks::TDateTime day = ks::EncodeDate(2026, 11, 11);
  kbench::TBenchProgram program(data, day);
  // The two dialogs of the bulk actions load their layouts.
  ks::RegisterEmbeddedLayouts();
  ks::SetIsPrimaryDatabase(true);
  // The cast to a reference throws when the backend is not the headless one, so the run stops here
  // instead of waiting on a real dialog later.
  auto& ui = dynamic_cast<ks::THeadlessBackend&>(ks::Application->Backend());
  ui.OnFailure = [](const std::string& aMessage) { std::fprintf(stderr, "UI: %s\n", aMessage.c_str()); };
  ks::TMainWindowRoutines routines;
  routines.LeaderServicePinAttendanceReq = 20;
  routines.Current_Meeting_Interval = 7;

  // The order by matters, since the rounds pick members by index: registration from the front,
  // register-and-pay from 100, the status change from 400 and the conversion from the end.
  const std::vector<int32_t> clubbers = IDs(
      "select P.Person_ID from Person P, Role R where R.Person_ID = P.Person_ID and R.IsPrimary = True and "
      "R.Club_Year = '2026-2027' and R.Club_Name = 'T&T' and P.Member_Type = 'Clubber' order by P.Person_ID");
  const std::vector<int32_t> trek = IDs(
      "select P.Person_ID from Person P, Role R where R.Person_ID = P.Person_ID and R.IsPrimary = True and "
      "R.Club_Year = '2026-2027' and R.Club_Name = 'Trek' and P.Member_Type = 'Clubber' and P.LIT <> 'Yes' "
      "order by P.Person_ID");
  const std::vector<int32_t> leaders = IDs(
      "select P.Person_ID from Person P, Role R where R.Person_ID = P.Person_ID and R.IsPrimary = True and "
      "R.Club_Year = '2026-2027' and R.Club_Name = 'Journey' and P.Member_Type = 'Leader' order by P.Person_ID");
  const std::vector<int32_t> active = IDs("select Person_ID from Person where Member_Type = 'Leader' and Status = "
                                          "'Active' order by Person_ID");
  std::printf("%zu T&T clubbers, %zu Trek clubbers, %zu Journey leaders, %zu active leaders\n", clubbers.size(),
              trek.size(), leaders.size(), active.size());

  std::vector<double> registration, lit, convert, service, credit, registerAndPay, status;
  // Carried over from round to round, so each registration starts with clubbers not yet used by
  // it: 0 to 9 in the first round, 10 to 19 in the second. Ten rounds stay below index 100, where
  // register-and-pay begins.
  size_t next = 0;
  for (int round = 0; round < rounds; ++round) {
    // Registration with its dues fee: ten clubbers without one.
    int n = 0;
    t = Clock::now();
    for (; n < 10 && next < clubbers.size(); ++n, ++next) {
      const int32_t c = clubbers[next];
      // Set to "No" first, so that the "Yes" after it is a change whatever the folder held.
      routines.UpdatePersonRegistration(c, "T&T", "No", day);
      routines.UpdatePersonRegistration(c, "T&T", "Yes", day);
    }
    // Two calls a clubber, so ten clubbers divide the time by 20. The max guards the division once
    // the clubbers run out and n is 0.
    registration.push_back(Ms(Clock::now() - t) / std::max(1, 2 * n));

    // A leader in training in T&T, three clubbers of Trek.
    n = 0;
    t = Clock::now();
    // Three new clubbers a round: indexes 0 to 2, then 3 to 5. Opening the Role query is part of
    // the measured time.
    for (size_t i = static_cast<size_t>(round) * 3; n < 3 && i < trek.size(); ++i, ++n) {
      ksdb::TKSDBQuery roles(nullptr);
      roles.SetDatabaseName(ks::RavirDatabaseName);
      roles.SetSQL("select * from Role where Person_ID = " + std::to_string(trek[i]));
      roles.Open();
      routines.CreateLITRoleSessionServiceRecords(&roles, "T&T");
    }
    lit.push_back(Ms(Clock::now() - t) / std::max(1, n));

    // A Journey leader's record onto a T&T clubber's (other meeting days).
    const size_t l = static_cast<size_t>(round);
    // Normally next is 10 * (round + 1) by now, so next below the size also keeps size - 1 - l
    // from wrapping under zero. With 600 clubbers, round 0 pairs leader 0 with clubber 599.
    if (l < leaders.size() && next < clubbers.size()) {
      t = Clock::now();
      routines.ConvertLeaderToLITClubber(leaders[l], clubbers[clubbers.size() - 1 - l]);
      convert.push_back(Ms(Clock::now() - t));
    }

    t = Clock::now();
    for (int32_t leader : active) routines.UpdateLeaderServiceRecord(leader);
    service.push_back(Ms(Clock::now() - t) / std::max<size_t>(1, active.size()));

    n = 0;
    t = Clock::now();
    // Takes neighbours as pairs, (0, 1), (2, 3) and so on, up to index 39. The same pairs come
    // back each round with the sign turned, so an odd round takes back the credit the round before
    // it gave.
    for (size_t i = 0; i + 1 < clubbers.size() && n < 20; i += 2, ++n)
      routines.CreditClubberForVisitorBrought(clubbers[i], clubbers[i + 1], round % 2 == 0 ? 1 : -1, day);
    credit.push_back(Ms(Clock::now() - t) / std::max(1, n));

    {
      // The inner block ends this selection before the next one is built. Round 0 takes indexes
      // 100 to 149, round 1 150 to 199. Building the grid stays outside the clock.
      TSelectedMembers fifty(List(clubbers, 100 + static_cast<size_t>(round) * 50, 50));
      // Must be registered before the call, because the dialog opens inside it and nobody else
      // would press OK.
      ui.ExpectModal<ks::TFormRegisterAndPayDlg>([](ks::TFormRegisterAndPayDlg& d, ks::TUiDriver& drv) {
        d.edtRegistrationDate->SetDate(ks::EncodeDate(2026, 9, 2));
        drv.Click(d.btnOK);
      });
      t = Clock::now();
      ks::RegisterAndPaySelectedMembers(fifty.View, &fifty.Query);
      registerAndPay.push_back(Ms(Clock::now() - t));
    }
    {
      TSelectedMembers hundred(List(clubbers, 400 + static_cast<size_t>(round) * 100, 100));
      // Matches only the start of the question, so the rest of its wording may vary. The Yes has
      // to be waiting before the action asks.
      ui.Expect(ks::Box::Question("Are you sure you want to change the Status of all").Prefix()).Answer(ks::mrYes);
      t = Clock::now();
      ks::SetStatusOfSelectedMembers(round % 2 == 0 ? "Inactive" : "Active", hundred.View, &hundred.Query);
      status.push_back(Ms(Clock::now() - t));
    }
    // convert gets no entry in a round without a leader or clubber to use, and back() on an empty
    // vector is undefined, hence the 0.0.
    std::printf("round %d: UpdatePersonRegistration %.1f ms, CreateLITRoleSessionServiceRecords %.1f ms, "
                "ConvertLeaderToLITClubber %.1f ms, UpdateLeaderServiceRecord %.1f ms, "
                "CreditClubberForVisitorBrought %.1f ms; register and pay 50 %.0f ms, status of 100 %.0f ms\n",
                round + 1, registration.back(), lit.back(), convert.empty() ? 0.0 : convert.back(), service.back(),
                credit.back(), registerAndPay.back(), status.back());
  }
  // The figures in parentheses are limits in milliseconds, printed for comparison only; exceeding
  // one does not change the exit code.
  std::printf("median over %d rounds: UpdatePersonRegistration %.1f ms (limit 200), "
              "CreateLITRoleSessionServiceRecords %.1f ms (300), ConvertLeaderToLITClubber %.1f ms (2000), "
              "UpdateLeaderServiceRecord %.1f ms (50), CreditClubberForVisitorBrought %.1f ms (50); "
              "register and pay of 50 %.0f ms (10000), status change of 100 %.0f ms (10000)\n",
              rounds, Median(registration), Median(lit), Median(convert), Median(service), Median(credit),
              Median(registerAndPay), Median(status));
  program.DM0->KSDBDatabase1->Close();
  return 0;
}
