// The shared routines' tests: the data modules over a copy of the starting
// DATA folder, a recording main window, the logged-in user 100, and helpers
// that read rows and the error log through queries of their own.
#pragma once

#include <string>
#include <vector>

#include "app/foundation/session_state.h"
#include "engine/access/query.h"
#include "tests/app/foundation/foundation_fixture.h"

namespace kstest::foundation {

class SharedRoutinesTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    OpenDataModules();
    Main.Calls.clear();
    ks::SetCurrentUser(100, "Demo", "Demonstration Administrator", "Administrator", 2);
    ks::SetIsPrimaryDatabase(true);
    ks::SetCurrentClubYear("2026-2027");
    FLogMark = LogCount();
  }

  // Every row of the result, each column as text ("" for null).
  std::vector<std::vector<std::string>> Rows(const std::string& Sql) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL(Sql);
    q.Open();
    std::vector<std::vector<std::string>> out;
    for (q.First(); !q.Eof(); q.Next()) {
      std::vector<std::string> row;
      for (int i = 0; i < q.FieldCount(); ++i) {
        ks::TField* f = q.Fields().Fields(i);
        row.push_back(f->IsNull() ? std::string() : f->AsString());
      }
      out.push_back(row);
    }
    return out;
  }
  // The first column of the first row.
  std::string Value(const std::string& Sql) {
    const auto rows = Rows(Sql);
    return rows.empty() ? std::string("<no row>") : rows.front().front();
  }
  int LogCount() { return std::stoi(Value("select count(*) from Error_Log")); }
  // The error-log texts written since the test began.
  std::vector<std::string> NewLogLines() {
    std::vector<std::string> out;
    const auto rows = Rows("select Error_Log_ID, Error_Description from Error_Log order by Error_Log_ID");
    for (size_t i = static_cast<size_t>(FLogMark); i < rows.size(); ++i) out.push_back(rows[i][1]);
    return out;
  }

  TRecordingMainWindow Main;

 private:
  int FLogMark = 0;
};

}  // namespace kstest::foundation
