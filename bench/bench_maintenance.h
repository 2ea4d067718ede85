// The start that the benchmarks of the maintenance windows share, under Qt
// offscreen: the scratch folder, the Qt host, the step deadline, the DATA
// folder of 5,000 sample members (or the folder named by the second
// argument), the program on the club date 11/11/2026, the settings, the
// main window's routines and the window manager, and version 5.8.0.5.
#pragma once

#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/temp_files_in_memory.h"
#include "app/main/main_routines.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "platform/qt/qtapp.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/registryini.h"

namespace kbench {

class TQtMaintenanceBench {
 public:
  // aBench names the benchmark ("bench_app_row_checks"); aScratch its
  // scratch folder ("ks-bench-row-checks").  argc must outlive the bench.
  TQtMaintenanceBench(int& argc, char** argv, const char* aBench, const char* aScratch)
      : Scratch(aScratch),
        Host(Prepared(Scratch, argc), argv),
        Steps(aBench, Scratch.Dir().string()),
        FBuildTemp("ks-bench"),
        Data(SampleFolder(Steps, argc, argv, Scratch)),
        Program(Data, ks::EncodeDate(2026, 11, 11), ks::qt::MakeQtBackend()),
        FStarted((StartQtBenchProgram(Program, Data), true)),
        FSettingsSet((ks::SetSettingsIniFile(&Settings), true)) {
    ks::SetFormManager(&Manager);
    ks::SetVersion("5.8.0.5", 5080005);
  }
  ~TQtMaintenanceBench() {
    ks::SetFormManager(nullptr);
    ks::SetSettingsIniFile(nullptr);
  }
  TQtMaintenanceBench(const TQtMaintenanceBench&) = delete;
  TQtMaintenanceBench& operator=(const TQtMaintenanceBench&) = delete;

  const TScratchFolder Scratch;
  ks::qt::TQtHost Host;
  TStepDeadline Steps;

 private:
  const ks::TTempFilesInMemory FBuildTemp;

 public:
  const std::string Data;
  TBenchProgram Program;

 private:
  const bool FStarted;

 public:
  ks::TRegistryIniFile Settings;

 private:
  const bool FSettingsSet;

 public:
  ks::TMainWindowRoutines Routines;
  ks::TFormManager Manager;

 private:
  static int& Prepared(const TScratchFolder& aScratch, int& argc) {
    PrepareQtBench(aScratch);
    return argc;
  }
  static std::string SampleFolder(TStepDeadline& aSteps, int argc, char** argv, const TScratchFolder& aScratch) {
    aSteps.Step("build the sample folder", 0, 3600);
    return QtBenchDataFolder(argc, argv, 2, aScratch, 5000);
  }
};

}  // namespace kbench
