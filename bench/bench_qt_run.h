// What the program benchmarks over the Qt backend share at their start: the
// DATA folder (one built before, or a new one of the sample members) and a
// failure that ends the run with its message instead of waiting at a box.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/foundation/session_state.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_timing.h"
#include "platform/ui/application.h"
#include "platform/ui/embedded_layouts.h"

namespace kbench {

// Before the Qt host: offscreen unless a display is set, and each printed
// line out at once.
inline void PrepareQtBench() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

// One figure line: the median of the times and the aim.
inline void ReportMedian(const char* aWhat, const std::vector<double>& aTimes, const char* aAim) {
  if (aTimes.empty()) {
    std::printf("%-46s not measured\n", aWhat);
    return;
  }
  std::printf("%-46s median %7.1f ms  (%s)\n", aWhat, Median(aTimes), aAim);
}

// argv[aFolderArg] when the command line gives it, else a new folder of
// aMembers sample members in the scratch folder (its build time printed).
inline std::string QtBenchDataFolder(int argc, char** argv, int aFolderArg, const TScratchFolder& aScratch,
                                     int aMembers) {
  if (argc > aFolderArg) return argv[aFolderArg];
  const std::string data = aScratch.Data();
  const Clock::time_point t0 = Clock::now();
  BuildSampleFolder(data, aMembers);
  std::printf("the folder of %d members built in %.0f ms\n", aMembers, Ms(Clock::now() - t0));
  return data;
}

inline void ExitOnException(ks::TApplication& aApp) {
  aApp.OnException = [](ks::TPersistent*, const ks::Exception& e) {
    std::printf("failed: %s\n", e.Message().c_str());
    std::exit(1);
  };
}

// The program's start in a Qt bench: the engine's temporary files in the
// run's own folder, a failure ending the run, the layouts, and the Primary
// database.
inline void StartQtBenchProgram(TBenchProgram& aProgram, const std::string& aData) {
  UseRunTempFolder(aProgram, aData);
  ExitOnException(aProgram.App);
  ks::RegisterEmbeddedLayouts();
  ks::SetIsPrimaryDatabase(true);
}

}  // namespace kbench
