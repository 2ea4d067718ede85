/*
 * Appends a plain-text record of an exception to a log file that grows with each report. The
 * constructor registers the reporter with the global Application, and the destructor withdraws it.
 * Report works out the path through ReportFile, creates the folder and writes the entry; without
 * an Application it falls back to the global clock and leaves out the events.
 */
#include "platform/ui/crashreporter.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/runtime/datetime.h"
#include "platform/runtime/encoding.h"
#include "platform/ui/application.h"

namespace ks {

TCrashReporter::TCrashReporter(TComponent* owner) : TComponent(owner) {
  if (Application != nullptr) Application->crashReporter_ = this;
}

TCrashReporter::~TCrashReporter() {
  // A reporter created later takes over the slot, so an older one being destroyed must not clear
  // it.
  if (Application != nullptr && Application->crashReporter_ == this) Application->crashReporter_ = nullptr;
}

std::string TCrashReporter::ReportFile() const {
  if (!ReportFolder.empty()) return ReportFolder + "/bugreport.txt";
  // Never the program's folder: a file the first account made there would
  // be that account's alone, and every account's reports would mix.
  std::string state;
  if (const char* x = std::getenv("XDG_STATE_HOME"); x != nullptr && *x != 0) state = x;
  else if (const char* h = std::getenv("HOME"); h != nullptr) state = std::string(h) + "/.local/state";
  else state = ".";
  return state + "/Quorvel Systems/bugreport.txt";
}

bool TCrashReporter::Report(const Exception& e, const std::string& className) {
  const std::string file = ReportFile();
  std::error_code ec;
  // A failure here is not acted on; the test of the opened stream below decides whether the report
  // can be written.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  std::ofstream out(file, std::ios::app | std::ios::binary);
  if (!out) return false;
  const TDateTime now = Application != nullptr ? Application->Now() : Now();
  out << "date/time          : " << FormatDateTime("yyyy-mm-dd hh:nn:ss", now) << "\n";
  out << "version            : " << (Application != nullptr ? Application->Version : "") << "\n";
  out << "exception class    : " << className << "\n";
  out << "exception message  : " << Win1252ToUtf8(e.Message()) << "\n";
  if (Application != nullptr) {
    out << "recent events      :\n";
    for (const auto& line : Application->RecentEvents()) out << "  " << Win1252ToUtf8(line) << "\n";
  }
  out << "\n";
  return static_cast<bool>(out);
}

}  // namespace ks
