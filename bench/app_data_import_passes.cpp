// The data import's passes over the whole set, headless, over the builder's
// folder with 5,000 members (as "ks_datafolder --members 5000" makes it):
// each round stages 1,000 new members in 600 new households (60 addresses
// shared by two of them), as the per-row pass leaves them, with a home
// phone, a cell phone, an e-mail address, a parent's e-mail address and an
// emergency contact each and a primary T&T role, then times the passes in
// their order under "Online Registration" with dues collected; the round's
// rows are removed after it.  Then a ".csv" of 1,000 new members in 600
// families is imported whole through "Begin Processing", once per run.  A
// folder built before the staging table gained its contact columns gets the
// staging table and the mapping rows of the schema first.  The pauses
// between passes move only the virtual clock.  Each figure is the median of
// the runs.
//
//   bench_app_data_import_passes [runs [folder]]
//       (default 3 runs; a copy of a DATA folder built before instead of a
//       new one)
//
// The aims: the merge under 30 s; the contacts, duplicate and primary
// passes together under 30 s; status and filing names under 30 s; the
// registration under 0.2 s a member.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <string>
#include <vector>

#include "app/foundation/datafolder.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/maintenance/data_import_dialog.h"
#include "bench/bench_headless_maintenance.h"
#include "bench/bench_program.h"
#include "bench/bench_timing.h"
#include "engine/access/query.h"
#include "platform/runtime/datetime.h"
#include "platform/ui/application.h"
#include "platform/ui/headless.h"

namespace {

using kbench::Clock;
using kbench::Exec;
using kbench::Median;
using kbench::Ms;

constexpr int kMembers = 1000;
constexpr int kHouseholds = 600;
constexpr int kSharedAddresses = 60;

int IntOf(const std::string& aSql) { return ks::TRavirQuery(aSql).IntScalar(); }

// A folder built before the staging table gained its contact and payment
// columns gets the table as the schema defines it now (it holds no rows a
// benchmark needs).
std::string SchemaScript(const char* aName) {
  std::ifstream in(std::filesystem::path(ks::DefaultDataFolderSource().SchemaDir) / aName);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void RefreshStagingTable() {
  const std::string schema = SchemaScript("tables.sql");
  const size_t start = schema.find("CREATE TABLE IF NOT EXISTS \"Imported\"");
  const size_t end = schema.find(");", start);
  if (start == std::string::npos || end == std::string::npos) throw std::runtime_error("no Imported in tables.sql");
  Exec("DROP TABLE Imported");
  Exec(schema.substr(start, end + 2 - start));
  Exec("CREATE INDEX IF NOT EXISTS \"Filing_Name_ndx\" ON \"Imported\" (\"Filing_Name\")");
  Exec("CREATE INDEX IF NOT EXISTS \"Household_ID_ndx\" ON \"Imported\" (\"Household_ID\")");
  // The mapping rows as the starting folder has them.
  Exec("delete from Import_Mapping");
  const std::string rows = SchemaScript("first_start_rows.sql");
  const std::string insert = "INSERT INTO \"Import_Mapping\"";
  for (size_t at = rows.find(insert); at != std::string::npos; at = rows.find(insert, at + 1))
    Exec(rows.substr(at, rows.find(");", at) + 2 - at));
}

// The mapping of the whole import's source columns, of the same names.
const char* const kWholeColumns[] = {"First_Name", "Last_Name", "Birth_Date", "Address_Line1", "City", "Postal_Code",
                                     "State", "Gender", "Grade", "Club_Name", "Registration_Date", "Parent1_Names",
                                     "Home_Phone", "Cell_Phone", "Email_Address", "Parent1_Email_Address",
                                     "EmergencyContact1_Name", "EmergencyContact1_Phone", "Church_Name",
                                     "School_Name"};

// A ".csv" of 1,000 new members in 600 families (the last 60 at the
// addresses of the first 60), each with the contacts the staged rounds
// have.
std::string WholeImportFile(const std::filesystem::path& aFolder, int aRound) {
  std::string text;
  for (const char* c : kWholeColumns) text += std::string(text.empty() ? "" : ",") + c;
  text += "\r\n";
  for (int p = 1; p <= kMembers; ++p) {
    const int h = (p - 1) % kHouseholds + 1;
    const int address = h > kHouseholds - kSharedAddresses ? h - (kHouseholds - kSharedAddresses) : h;
    const std::string last = "Whole" + std::to_string(aRound) + "x" + std::to_string(h);
    const std::vector<std::string> cells = {
        "Kid" + std::to_string(p), last, std::to_string(1 + p % 12) + "/" + std::to_string(1 + p % 28) + "/" +
        std::to_string(2012 + p % 6), std::to_string(address) + " Whole Row " + std::to_string(aRound), "Benchville",
        "6" + std::to_string(8000 + address % 50), "IL", p % 2 ? "M" : "F", "", "T&T", "9/10/2026", "Pat " + last,
        "555-1" + std::to_string(h), "555-2" + std::to_string(p), "kid" + std::to_string(p) + "@bench.example.org",
        "pat" + std::to_string(h) + "@bench.example.org", "Gran", "555-3" + std::to_string(h),
        "Bench Chapel " + std::to_string(h % 7), "Bench School " + std::to_string(p % 11)};
    for (size_t i = 0; i < cells.size(); ++i) text += (i ? "," : "") + cells[i];
    text += "\r\n";
  }
  const std::filesystem::path path = aFolder / ("whole" + std::to_string(aRound) + ".csv");
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

// The highest IDs before a round: what lies above them is the round's.
struct TMarks {
  int Person, Household, Communication, Role, Fee, Payment;
};

TMarks Marks() {
  return {IntOf("select max(Person_ID) from Person"), IntOf("select max(Household_ID) from Household"),
          IntOf("select max(Communication_ID) from Communication"), IntOf("select max(Role_ID) from Role"),
          IntOf("select max(Fee_ID) from Fee"), IntOf("select max(Payment_ID) from Payment")};
}

// The staged rows and the members and households the per-row pass wrote.
void Stage(int aRound, const TMarks& m) {
  Exec("delete from Imported");
  const ks::TDateTime now = ks::UiNow();
  ks::TRavirQuery household(
      "insert into Household (Household_ID, Filing_Name, Mailing_Name, Address_Line1, City, State, Postal_Code, "
      "Church_Name, Created, Modified) values (:vHousehold_ID, :vFiling_Name, :vFiling_Name, :vAddress_Line1, "
      "'Benchville', 'IL', :vPostal_Code, :vChurch_Name, :vModified, :vModified)");
  for (int h = 1; h <= kHouseholds; ++h) {
    // The last 60 households share the addresses of the first 60.
    const int address = h > kHouseholds - kSharedAddresses ? h - (kHouseholds - kSharedAddresses) : h;
    household.Int("vHousehold_ID", m.Household + h)
        .Str("vFiling_Name", "Bench" + std::to_string(h) + " Family")
        .Str("vAddress_Line1", std::to_string(address) + " Bench Row " + std::to_string(aRound))
        .Str("vPostal_Code", "6" + std::to_string(7000 + address % 50))
        .Str("vChurch_Name", "Bench Chapel " + std::to_string(h % 7))
        .Stamp("vModified", now)
        .Exec();
  }
  ks::TRavirQuery person(
      "insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Preferred_Name, Filing_Name, Mailing_Name, "
      "Member_Type, Status, Birth_Date, School_Name, IsCheckedOut, Created, Modified) values (:vPerson_ID, "
      ":vHousehold_ID, :vFirst_Name, :vLast_Name, :vFirst_Name, :vFiling_Name, :vFiling_Name, 'Clubber', 'Inactive', "
      ":vBirth_Date, :vSchool_Name, False, :vModified, :vModified)");
  ks::TRavirQuery role(
      "insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values (:vPerson_ID, "
      "'2026-2027', 'T&T', 'Clubber', 'Red', True)");
  ks::TRavirQuery staged(
      "insert into Imported (Person_ID, Household_ID, First_Name, Last_Name, Preferred_Name, Filing_Name, "
      "HH_Mailing_Name, Status, Registration_Date, Home_Phone, Cell_Phone, Email_Address, Parent1_Names, "
      "Parent1_Email_Address, EmergencyContact1_Name, EmergencyContact1_Phone) values (:vPerson_ID, :vHousehold_ID, "
      ":vFirst_Name, :vLast_Name, :vFirst_Name, :vFiling_Name, :vHH_Mailing_Name, 'Active', :vRegistration_Date, "
      ":vHome_Phone, :vCell_Phone, :vEmail_Address, :vParent1_Names, :vParent1_Email_Address, 'Gran', "
      ":vEmergency_Phone)");
  for (int p = 1; p <= kMembers; ++p) {
    const int h = (p - 1) % kHouseholds + 1;
    const std::string first = "Kid" + std::to_string(p), last = "Bench" + std::to_string(h);
    const std::string family = "Bench" + std::to_string(h) + " Family";
    const int32_t id = m.Person + p, hid = m.Household + h;
    person.Int("vPerson_ID", id)
        .Int("vHousehold_ID", hid)
        .Str("vFirst_Name", first)
        .Str("vLast_Name", last)
        .Str("vFiling_Name", last + ", " + first)
        .Date("vBirth_Date", ks::EncodeDate(2012 + p % 6, 1 + p % 12, 1 + p % 28))
        .Str("vSchool_Name", "Bench School " + std::to_string(p % 11))
        .Stamp("vModified", ks::UiNow())
        .Exec();
    role.Int("vPerson_ID", id).Exec();
    staged.Int("vPerson_ID", id)
        .Int("vHousehold_ID", hid)
        .Str("vFirst_Name", first)
        .Str("vLast_Name", last)
        .Str("vFiling_Name", last + ", " + first)
        .Str("vHH_Mailing_Name", family)
        .Date("vRegistration_Date", ks::EncodeDate(2026, 9, 10))
        .Str("vHome_Phone", "555-1" + std::to_string(h))
        .Str("vCell_Phone", "555-2" + std::to_string(p))
        .Str("vEmail_Address", first + "@bench.example.org")
        .Str("vParent1_Names", "Pat " + last)
        .Str("vParent1_Email_Address", "pat" + std::to_string(h) + "@bench.example.org")
        .Str("vEmergency_Phone", "555-3" + std::to_string(h))
        .Exec();
  }
}

void RemoveRound(const TMarks& m) {
  for (const auto& [table, key, mark] : std::vector<std::tuple<const char*, const char*, int>>{
           {"Fee", "Fee_ID", m.Fee},
           {"Payment", "Payment_ID", m.Payment},
           {"Role", "Role_ID", m.Role},
           {"Person_Session", "Person_ID", m.Person},
           {"Communication", "Communication_ID", m.Communication},
           {"Person", "Person_ID", m.Person},
           {"Household", "Household_ID", m.Household}})
    Exec(std::string("delete from ") + table + " where " + key + " > " + std::to_string(mark));
  Exec("delete from Imported");
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  kbench::THeadlessMaintenanceBench bench(argc, argv, "ks-bench-data-import-passes");
  ks::THeadlessBackend& backend = *bench.Backend;
  ks::TMainWindowRoutines routines;
  ks::SetCurrentClubYear("2026-2027");
  RefreshStagingTable();
  Exec("delete from Club_Checkout");
  Exec("delete from Household_Checkout");
  Exec("update Person set IsCheckedOut = False");
  Exec("update DB_User set Is_Logged_In = False where User_ID <> 100");
  ks::TRavirQuery("update Administration set Last_Backup = :vMoment").Stamp("vMoment", ks::UiNow()).Exec();
  Exec("update \"Option\" set DuesAreCollected = True, ProRateAnnualDues = True");
  std::printf("%d people in %d households, %d contacts\n", IntOf("select count(*) from Person"),
              IntOf("select count(*) from Household"), IntOf("select count(*) from Communication"));

  auto* d = ks::MakeForm<ks::TFormDataImportDlg>(ks::Application);
  d->Show();
  backend.Select(d->cxPageControl1, "Step 3: Select Options");
  backend.Click(d->cxRadioButtonOnlineRegistration);
  std::vector<double> merge, contacts, status, lookups, registration, cleanup, total;
  for (int round = 0; round < runs; ++round) {
    const TMarks marks = Marks();
    Stage(round, marks);
    const auto timed = [](const std::function<void()>& aPass) {
      const auto t0 = Clock::now();
      aPass();
      return Ms(Clock::now() - t0);
    };
    const double m = timed([&] { d->MergeHouseholdsByAddress(); });
    const double c = timed([&] {
      d->ImportPhonesAndEmails();
      d->ShareEmergencyContacts();
      d->RemoveDuplicateContacts();
      d->SetPrimaryPhoneAndEmail();
    });
    const double s = timed([&] {
      d->CheckHouseholdStatuses();
      d->RebuildHouseholdFilingNames();
    });
    const double l = timed([&] {
      d->AddChurchNamesToLookup();
      d->AddSchoolNamesToLookup();
      d->AddPostalCodesToLookup();
    });
    const double r = timed([&] { d->RegisterImportedMembers(); });
    const double u = timed([&] { d->CleanUpImportedDates(); });
    const int households = ks::TRavirQuery("select distinct Household_ID from Imported").RowCount();
    const int fees = IntOf("select count(*) from Fee where Fee_ID > " + std::to_string(marks.Fee));
    std::printf("round %d: %d households after the merge, %d contacts, %d dues fees\n", round + 1, households,
                IntOf("select count(*) from Communication where Communication_ID > " +
                      std::to_string(marks.Communication)),
                fees);
    if (households != kHouseholds - kSharedAddresses || fees != kMembers) {
      std::printf("the passes gave an unexpected result\n");
      return 1;
    }
    merge.push_back(m);
    contacts.push_back(c);
    status.push_back(s);
    lookups.push_back(l);
    registration.push_back(r);
    cleanup.push_back(u);
    total.push_back(m + c + s + l + r + u);
    RemoveRound(marks);
  }
  // The whole import through "Begin Processing", on a window of its own
  // for each file.
  delete d;
  for (const char* c : kWholeColumns)
    ks::TRavirQuery("update Import_Mapping set Source_Field_Name = :vColumn where KSdb_Field_Name = :vColumn")
        .Str("vColumn", c)
        .Exec();
  std::vector<double> whole;
  for (int round = 0; round < runs; ++round) {
    const TMarks marks = Marks();
    const std::string csv = WholeImportFile(bench.Scratch.Dir(), round);
    ks::TRavirQuery("update Administration set Last_Backup = :vMoment").Stamp("vMoment", ks::UiNow()).Exec();
    auto* w = ks::MakeForm<ks::TFormDataImportDlg>(ks::Application);
    w->Show();
    w->cxPageControl1->SetActivePage(w->cxTabSheetStep1);
    w->ChooseSourceFile(csv);
    backend.Select(w->cxPageControl1, "Step 3: Select Options");
    backend.Click(w->cxRadioButtonOnlineRegistration);
    backend.Select(w->cxPageControl1, "Step 4: Run the Procedure");
    if (!w->cxButtonBeginProcessing->Enabled()) {
      std::printf("Begin Processing is not enabled\n");
      return 1;
    }
    const auto t0 = Clock::now();
    backend.Click(w->cxButtonBeginProcessing);
    whole.push_back(Ms(Clock::now() - t0));
    const int members = IntOf("select count(*) from Person where Person_ID > " + std::to_string(marks.Person));
    const int households = IntOf("select count(*) from Household where Household_ID > " + std::to_string(marks.Household));
    std::printf("whole import %d: %d members in %d households, %d contacts, %d dues fees\n", round + 1, members,
                households,
                IntOf("select count(*) from Communication where Communication_ID > " +
                      std::to_string(marks.Communication)),
                IntOf("select count(*) from Fee where Fee_ID > " + std::to_string(marks.Fee)));
    delete w;
    RemoveRound(marks);
    if (members != kMembers) {
      std::printf("the import gave an unexpected result\n");
      return 1;
    }
  }
  std::printf("%d other boxes\n", bench.Boxes);
  std::printf("household merge:                 median %8.0f ms  (aim: under 30000)\n", Median(merge));
  std::printf("contacts, duplicates, primaries: median %8.0f ms  (aim: under 30000)\n", Median(contacts));
  std::printf("household status, filing names:  median %8.0f ms  (aim: under 30000)\n", Median(status));
  std::printf("lookup values:                   median %8.0f ms\n", Median(lookups));
  std::printf("registration:                    median %8.0f ms  = %.1f ms a member  (aim: under 200)\n",
              Median(registration), Median(registration) / kMembers);
  std::printf("date clean-up:                   median %8.0f ms\n", Median(cleanup));
  std::printf("all passes:                      median %8.0f ms\n", Median(total));
  std::printf("the whole import (1,000 rows):   median %8.0f ms  (no aim)\n", Median(whole));
  return 0;
}
