// The program's data modules opened headless over a DATA folder for a
// benchmark: the UI clock at 19:00 of the given day, the demonstration
// administrator logged in, the day the current club date of "2026-2027".
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/component_classes.h"
#include "app/foundation/datafolder.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/session_state.h"
#include "app/main/sample_activity.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/session.h"
#include "platform/runtime/datetime.h"
#include "platform/ui/application.h"
#include "platform/ui/headless.h"

namespace kbench {

struct TBenchProgram {
  ks::TApplication App;
  ks::TDM0* DM0 = nullptr;

  TBenchProgram(const std::string& data, ks::TDateTime day)
      : TBenchProgram(data, day, std::make_unique<ks::THeadlessBackend>(day + ks::EncodeTime(19, 0, 0, 0), 1280, 1024)) {}
  // Over another backend (Qt): the clock is the machine's.  aOnOpen runs
  // once the database is open, before the program's tables are.
  TBenchProgram(const std::string& data, ks::TDateTime day, std::unique_ptr<ks::TUiBackend> backend,
                const std::function<void()>& aOnOpen = nullptr)
      : App(std::move(backend)) {
    ks::RegisterProgramComponentClasses();
    DM0 = new ks::TDM0(ks::Application);
    ks::SetDataPath(data);
    DM0->KSDBDatabase1->SetDirectory(data);
    DM0->KSDBDatabase1->Open();
    if (aOnOpen) aOnOpen();
    new ks::TDM1(ks::Application);
    ks::SetCurrentUser(100, "Demo", "Demonstration Administrator", "Administrator", 2);
    ks::SetCurrentClubYear("2026-2027");
    ks::SetCurrentClubDate(day);
  }
};

// The engine's temporary files go to a folder of this run beside the DATA
// folder, as the program's go to the user's own TEMP folder: a shared /tmp
// holds other programs' files, which every name look-up there reads.
inline void UseRunTempFolder(TBenchProgram& program, const std::string& data) {
  const std::string temp = (std::filesystem::path(data).parent_path() / "Temp").string();
  std::filesystem::create_directories(temp);
  program.DM0->KSDBDatabase1->Session()->SetPrivateDir(temp);
}

// Runs Sql, without a result, on database "Ravir".
inline void Exec(const std::string& Sql) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(ks::RavirDatabaseName);
  q.SetSQL(Sql);
  q.ExecSQL();
}

// The starting DATA folder with Members members and its sample activity.
inline void BuildSampleFolder(const std::string& data, int Members) {
  ks::TDataFolderSource source = ks::DefaultDataFolderSource();
  source.Members = Members;
  ks::BuildDataFolder(data, source);
  ks::AddSampleActivity(data, source.Seed);
}

// The first column of every row of Sql on database "Ravir", as whole
// numbers.
inline std::vector<int32_t> IDs(const std::string& Sql) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(ks::RavirDatabaseName);
  q.SetSQL(Sql);
  q.Open();
  std::vector<int32_t> out;
  for (q.First(); !q.Eof(); q.Next()) out.push_back(q.Fields().Fields(0)->AsInteger());
  return out;
}

}  // namespace kbench
