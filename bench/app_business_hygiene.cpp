// The main window's deletion, rename, clean-up, order and offering
// routines, headless, over the builder's folder with 5,000 members and its
// sample activity (as "ks_datafolder --members 5000" makes it).
//
//   bench_app_business_hygiene [rounds] [folder]     (default 3 rounds)
//
// With a folder (one "ks_datafolder --members 5000" built) a copy of it is
// used instead of building one.
//
// It times DeletePerson of a member with a year of session rows, two books,
// awards and fees, the dialog answered (a different member each round); a
// club rename over the folder (GlobalUpdateOfGenericValue of "T&T" and
// back, each timed); the orphan clean-up of the clean folder;
// AddItemToAnOrder on an existing order (the line raised by one); and
// AssignOfferingFund with UpdateOfferingDonationTotal, a row at a time over
// one club date.  Each time is the median of the rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/datafolder.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/member_delete_dialog.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/main/sample_activity.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_timing.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/datetime.h"
#include "platform/ui/application.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"
#include "platform/ui/embedded_layouts.h"
#include "platform/ui/forms.h"
#include "platform/ui/headless.h"

namespace {

using kbench::Clock;
using kbench::IDs;
using kbench::Median;
using kbench::Ms;

void Exec(const std::string& Sql) { ks::TRavirQuery(Sql).Exec(); }

// Two books, two awards and two fees of the member, besides the session
// rows the sample activity gave every member.
void Dress(int32_t aPerson) {
  const std::string p = std::to_string(aPerson);
  for (int book : {901, 902}) {
    Exec("insert into Book (Person_ID, Book_ID, Book_Name, Person_Status) values (" + p + ", " + std::to_string(book) +
         ", 'Bench book', 'Active')");
    Exec("insert into Section (Person_ID, Book_ID) values (" + p + ", " + std::to_string(book) + ")");
  }
  for (const char* award : {"'Bench pin'", "'Bench badge'"})
    Exec("insert into Award (Person_ID, Award_Name) values (" + p + ", " + award + ")");
  for (const char* amount : {"12.00", "3.50"})
    Exec("insert into Fee (Person_ID, Household_ID, Fee_Description, Club_Year, Amount, Balance_Due, For_Dues) "
         "select Person_ID, Household_ID, 'Bench fee', '2026-2027', " + std::string(amount) + ", " + amount +
         ", False from Person where Person_ID = " + p);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const kbench::TScratchFolder scratch("ks-bench-hygiene");
  const std::string data = scratch.Data();
  auto t = Clock::now();
  if (argc > 2) {
    std::filesystem::create_directories(data);
    std::filesystem::copy(argv[2], data, std::filesystem::copy_options::recursive);
  } else {
    kbench::BuildSampleFolder(data, 5000);
  }
  std::printf("folder built with its sample activity in %.0f ms\n", Ms(Clock::now() - t));

  const ks::TDateTime day = ks::EncodeDate(2026, 11, 11);
  kbench::TBenchProgram program(data, day);
  ks::RegisterEmbeddedLayouts();
  ks::SetIsPrimaryDatabase(true);
  auto& backend = dynamic_cast<ks::THeadlessBackend&>(ks::Application->Backend());
  backend.OnEveryModal<ks::TFormMemberDeleteDlg>([](ks::TFormMemberDeleteDlg& d, ks::TUiDriver& drv) {
    drv.Click(d.cbSure);
    drv.Click(d.btnDelete);
  });
  int boxes = 0;
  backend.OnBox = [&boxes](const ks::TMessageBoxRequest& aBox) {
    ++boxes;
    std::printf("box: %s\n", aBox.text.c_str());
  };

  ks::TMainWindowRoutines routines;
  const std::vector<int32_t> members = IDs(
      "select Person_ID from Person_Session where Club_Name = 'T&T' and Session_Date = '2026-11-11'");
  std::printf("%zu members of T&T on the club date, %d session rows in all\n", members.size(),
              static_cast<int>(IDs("select Person_ID from Person_Session").size()));

  // An item on the open order, raised by one a call.
  Exec("insert into Inventory (Item_Number, Description, Pkg_Qty, Cost, Order_Qty, Order_Level, qty_in_stock, "
       "Status) values ('BENCH1', 'Bench item', 1, 2.00, 5, 3, 2, 'Active')");
  routines.AddItemToAnOrder("BENCH1", "FormInventory", false);

  auto* host = new ks::TForm(ks::Application);
  auto* memo = new ks::TMemo(host);
  auto* bar = new ks::TProgressBar(host);

  std::vector<double> deletion, rename, renameBack, cleanup, order, offering;
  size_t next = 0;
  for (int round = 0; round < rounds; ++round) {
    const int32_t person = members.at(next++);
    Dress(person);
    t = Clock::now();
    const bool deleted = routines.DeletePerson(person, "Bench member", true);
    deletion.push_back(Ms(Clock::now() - t));

    t = Clock::now();
    routines.GlobalUpdateOfGenericValue("Gen_Club_Name", "Club_Name", "T&T", "T&T Bench", false);
    rename.push_back(Ms(Clock::now() - t));
    t = Clock::now();
    routines.GlobalUpdateOfGenericValue("Gen_Club_Name", "Club_Name", "T&T Bench", "T&T", false);
    renameBack.push_back(Ms(Clock::now() - t));

    t = Clock::now();
    routines.RunOrphanRecordCleanup(memo, bar, "FormDatabaseUtilitiesDlg");
    cleanup.push_back(Ms(Clock::now() - t));

    const int calls = 20;
    t = Clock::now();
    for (int i = 0; i < calls; ++i) routines.AddItemToAnOrder("BENCH1", "UpdateInventoryCount", false);
    order.push_back(Ms(Clock::now() - t) / calls);

    // Offerings of the club date's T&T rows, each as the session grid posts
    // it: the fund before the post, the donation after.
    ksdb::TKSDBQuery rows(nullptr);
    rows.SetDatabaseName(ks::RavirDatabaseName);
    rows.SetSQL("select * from Person_Session where Club_Name = 'T&T' and Session_Date = '2026-11-11'");
    rows.SetRequestLive(true);
    rows.Open();
    int n = 0;
    const ks::Currency amount = ks::Currency::FromScaled((100 + round * 25) * 100);
    // The grid's own edit and post are not the routines' time.
    Clock::duration spent{};
    for (rows.First(); !rows.Eof() && n < 200; rows.Next(), ++n) {
      rows.Edit();
      rows.FieldByName("Offering")->SetAsCurrency(amount);
      t = Clock::now();
      routines.AssignOfferingFund(amount, &rows);
      spent += Clock::now() - t;
      rows.Post();
      t = Clock::now();
      routines.UpdateOfferingDonationTotal(rows.FieldByName("Person_ID")->AsInteger(),
                                           rows.FieldByName("Fund_ID")->AsInteger(), day, "2026-2027", amount);
      spent += Clock::now() - t;
    }
    offering.push_back(Ms(spent) / std::max(1, n));
    rows.Close();
    std::printf("round %d: DeletePerson %.1f ms (%s); club rename %.0f ms and back %.0f ms; orphan clean-up %.0f ms "
                "(%zu memo lines); AddItemToAnOrder %.2f ms; an offering %.2f ms a row over %d rows\n",
                round + 1, deletion.back(), deleted ? "deleted" : "NOT deleted", rename.back(), renameBack.back(),
                cleanup.back(), static_cast<size_t>(memo->Lines().Count()), order.back(), offering.back(), n);
  }
  std::printf("median over %d rounds: DeletePerson %.1f ms (target 500); club rename %.0f ms (target 10000); orphan "
              "clean-up %.0f ms (target 60000); AddItemToAnOrder on an existing order %.2f ms (target 50); "
              "AssignOfferingFund with UpdateOfferingDonationTotal %.2f ms a row (target 20); %d boxes shown\n",
              rounds, Median(deletion), Median(rename), Median(cleanup), Median(order), Median(offering), boxes);
  delete host;
  program.DM0->KSDBDatabase1->Close();
  return 0;
}
