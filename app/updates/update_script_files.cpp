#include "app/updates/update_script_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "app/foundation/dm0.h"
#include "app/foundation/error_log.h"
#include "app/foundation/session_state.h"
#include "app/updates/form_updates.h"
#include "engine/access/query.h"
#include "platform/runtime/sysutils.h"

namespace ks {

std::string UpdateScriptPath(const std::string& Name) {
  return (std::filesystem::path(ExePath()) / Name).string();
}

void RunUpdateScriptFile(TFormUpdates& Window, const std::string& Name) {
  std::ifstream in(UpdateScriptPath(Name), std::ios::binary);
  if (!in)
    throw Exception("The shipped script file " + Name + " is missing. This update needs the maker's content files.");
  std::ostringstream text;
  text << in.rdbuf();
  ksdb::TKSDBQuery& q = *Window.Query1;
  q.Close();
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL(text.str());
  q.ExecSQL();
  q.Close();
}

namespace {

std::string SerialNumber() {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select Serial_Number from Administration");
  q.Open();
  const std::string mark = q.Eof() ? std::string() : q.FieldByName("Serial_Number")->AsString();
  q.Close();
  return mark;
}

}  // namespace

void RunMarkedUpdateScriptFile(TFormUpdates& Window, const std::string& Name, const std::string& Prefix) {
  RunUpdateScriptFile(Window, Name);
  if (!SerialNumber().empty()) {
    Window.AddLogLine("SQL statements from " + Name + " were executed.");
    return;
  }
  const std::string failed = "SQL statements from " + Name + " FAILED.";
  Window.AddLogLine(failed);
  WriteErrorLog(Prefix + failed);
  throw Exception(failed);
}

void DeleteUpdateScriptFiles(const std::vector<std::string>& Names) {
  for (const std::string& name : Names) {
    std::error_code ec;
    std::filesystem::remove(UpdateScriptPath(name), ec);
  }
}

}  // namespace ks
