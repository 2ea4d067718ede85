// The data import's run over the Qt backend (offscreen unless a display is
// set), over the builder's DATA folder of 5,000 sample members (or a folder
// named on the command line, which the run changes: give it a copy): a
// generated ".csv" of 1,000 new members in 600 households, with clubs,
// phones and payments, staged into Imported, then written by the per-row
// pass; and a whole run of another such file by "Begin Processing" (the
// passes over the whole set included, with their pauses of 1 second each).
// Each figure is the median of the runs; every run's members are new.
//
//   bench_app_data_import_run [runs] [folder]     (default 3)
//
// The aims: staging under 5 s; the per-row pass under 0.2 s a row (each
// member's session rows are made); the whole run has none.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/foundation/datafolder.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/maintenance/data_import_dialog.h"
#include "bench/bench_folder.h"
#include "bench/bench_maintenance.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "engine/access/query.h"
#include "platform/grid/sheet_readers.h"
#include "platform/qt/qtapp.h"
#include "platform/runtime/datetime.h"

namespace {

using kbench::Clock;
using kbench::Ms;

constexpr int kMembers = 1000;
constexpr int kHouseholds = 600;

void Exec(const std::string& aSql) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(ks::RavirDatabaseName);
  q.SetSQL(aSql);
  q.ExecSQL();
}

// The source rows of one file: its own last names (aTag), so that every
// member is new; each household's members share its address.
std::vector<std::vector<std::string>> SourceRows(const std::string& aTag, const std::vector<std::string>& aClubs) {
  std::vector<std::vector<std::string>> rows;
  rows.push_back({"First", "Last", "DOB", "Gender", "Club", "Address", "City", "Zip", "Parent", "Phone", "Email",
                  "Paid", "How"});
  for (int i = 0; i < kMembers; ++i) {
    const int h = i % kHouseholds;
    const std::string last = "Bench" + aTag + "H" + std::to_string(h);
    const int year = 2012 + i % 10;
    rows.push_back({"Kid" + std::to_string(i), last, std::to_string(1 + i % 12) + "/" + std::to_string(1 + i % 28) + "/" +
                                                      std::to_string(year),
                    i % 2 ? "Male" : "Female", aClubs[static_cast<size_t>(i) % aClubs.size()],
                    std::to_string(100 + h) + " " + aTag + " Street", "Springfield", std::to_string(62000 + h),
                    "Parent of " + last, "555-" + std::to_string(1000 + h), last + "@example.org",
                    i % 3 ? "10" : "", "Check"});
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  kbench::TQtMaintenanceBench bench(argc, argv, "bench_app_data_import_run", "ks-bench-data-import-run");
  const kbench::TScratchFolder& scratch = bench.Scratch;
  kbench::TStepDeadline& steps = bench.Steps;
  Exec("update Administration set Last_Backup = Current_Timestamp");
  Exec("update DB_User set Is_Logged_In = False");
  Exec("update Import_Mapping set Source_Field_Name = NULL");
  // The staging table as the program ships it: a folder made earlier may
  // hold an older one.
  {
    std::ifstream in(std::filesystem::path(ks::DefaultDataFolderSource().SchemaDir) / "tables.sql");
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const size_t from = text.find("CREATE TABLE IF NOT EXISTS \"Imported\"");
    const size_t to = text.find("CREATE TABLE", from + 10);
    if (from == std::string::npos || to == std::string::npos) {
      std::printf("no staging table in the schema\n");
      return 1;
    }
    Exec("drop table \"Imported\"");
    std::string statement;
    for (char c : text.substr(from, to - from)) {
      statement += c;
      if (c == ';') {
        Exec(statement.substr(0, statement.size() - 1));
        statement.clear();
      }
    }
  }
  for (const auto& [field, column] : std::vector<std::pair<std::string, std::string>>{
           {"First_Name", "First"}, {"Last_Name", "Last"}, {"Birth_Date", "DOB"}, {"Gender", "Gender"},
           {"Club_Name", "Club"}, {"Address_Line1", "Address"}, {"City", "City"}, {"Postal_Code", "Zip"},
           {"Parent1_Names", "Parent"}, {"Home_Phone", "Phone"}, {"Email_Address", "Email"},
           {"Payment_Amount", "Paid"}, {"Payment_Type", "How"}}) {
    // A folder made before the mapping rows were shipped has none.
    if (ks::TRavirQuery("select Count(*) from Import_Mapping where KSdb_Field_Name = :vField")
            .Str("vField", field)
            .IntScalar() == 0)
      Exec("insert into Import_Mapping (KSdb_Field_Name, Data_Type, Field_Size) values ('" + field + "', '" +
           (field == "Birth_Date" ? "Date" : field == "Payment_Amount" ? "Money" : "Text") + "', " +
           (field == "Birth_Date" || field == "Payment_Amount" ? "0" : "60") + ")");
    Exec("update Import_Mapping set Source_Field_Name = '" + column + "' where KSdb_Field_Name = '" + field + "'");
  }
  {
    const int mapped = ks::TRavirQuery("select Count(*) from Import_Mapping where Source_Field_Name <> ''").IntScalar();
    if (mapped != 13) {
      std::printf("%d of the 13 mapping rows found\n", mapped);
      return 1;
    }
  }
  std::vector<std::string> clubs;
  {
    ks::TRavirQuery q("select Club_Name from Gen_Club_Name where Club_Year = :vYear");
    q.Str("vYear", ks::CurrentClubYear());
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) clubs.push_back(r.FieldByName("Club_Name")->AsString());
  }
  if (clubs.empty()) {
    std::printf("no clubs in %s\n", ks::CurrentClubYear().c_str());
    return 1;
  }

  auto boxes = std::make_unique<kbench::TUnexpectedModalWatch>("bench_app_data_import_run", steps);
  std::vector<double> staging, perRow, whole;
  for (int round = 0; round < rounds; ++round) {
    steps.Step("write the source files", round);
    const std::string parts = (scratch.Dir() / ("parts" + std::to_string(round) + ".csv")).string();
    const std::string run = (scratch.Dir() / ("run" + std::to_string(round) + ".csv")).string();
    std::ofstream(parts, std::ios::binary) << ks::WriteDelimitedText(SourceRows("P" + std::to_string(round), clubs), ',');
    std::ofstream(run, std::ios::binary) << ks::WriteDelimitedText(SourceRows("R" + std::to_string(round), clubs), ',');

    auto* d = ks::MakeForm<ks::TFormDataImportDlg>(ks::Application);
    d->Show();
    ks::Application->ProcessMessages();
    d->ChooseSourceFile(parts);
    if (!d->CheckRequiredMappings()) return 1;
    steps.Step("stage 1,000 rows", round, 120);
    auto t = Clock::now();
    d->ExtractSourceData();
    staging.push_back(Ms(Clock::now() - t));
    steps.Step("the per-row pass over 1,000 rows", round, 900);
    t = Clock::now();
    d->ImportStagedRows();
    perRow.push_back(Ms(Clock::now() - t) / kMembers);
    const int made = ks::TRavirQuery("select Count(*) from Person where Last_Name like 'BenchP" +
                                     std::to_string(round) + "H%'")
                         .IntScalar();
    if (made != kMembers) {
      std::printf("the per-row pass made %d members of %d staged rows\n", made,
                  ks::TRavirQuery("select Count(*) from Imported").IntScalar());
      const ks::TStringList log = d->LogLines();
      for (int i = 0; i < log.Count() && i < 60; ++i) std::printf("%s\n", log[i].c_str());
      return 1;
    }

    steps.Step("the whole run", round, 1800);
    d->ChooseSourceFile(run);
    if (!d->CheckRequiredMappings()) return 1;
    d->RefreshImportGate();
    t = Clock::now();
    d->cxButtonBeginProcessing->Click();
    ks::qt::TurnEventLoop();
    whole.push_back(Ms(Clock::now() - t));
    if (!d->AlreadyImported()) {
      std::printf("the whole run did not end\n");
      return 1;
    }
    d->Close();
    ks::Application->ProcessMessages();
  }
  steps.Step("report");
  kbench::ReportMedian("1,000 source rows staged into Imported", staging, "under 5 s");
  kbench::ReportMedian("the per-row pass, a row (member, household, role, session rows, payment)", perRow,
                       "under 200 ms");
  kbench::ReportMedian("a whole run of 1,000 rows by Begin Processing", whole, "none");
  boxes.reset();
  ks::SetFormManager(nullptr);
  ks::SetSettingsIniFile(nullptr);
  return 0;
}
