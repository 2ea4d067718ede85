// The start that the headless benchmarks of the misc procedures window
// share: a copy of the folder named by the second argument (or a new one of
// 5,000 sample members) in the scratch folder, since the procedures change
// it; the program on the club date 11/11/2026 in the Primary database with
// the layouts; and every box other than a question printed and counted.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_timing.h"
#include "app/foundation/session_state.h"
#include "platform/runtime/datetime.h"
#include "platform/ui/embedded_layouts.h"
#include "platform/ui/headless.h"

namespace kbench {

class THeadlessMaintenanceBench {
 public:
  THeadlessMaintenanceBench(int argc, char** argv, const char* aScratch)
      : Scratch(aScratch), Data(CopiedFolder(argc, argv, Scratch)), Program(Data, ks::EncodeDate(2026, 11, 11)) {
    ks::RegisterEmbeddedLayouts();
    ks::SetIsPrimaryDatabase(true);
    UseRunTempFolder(Program, Data);
    Backend = &dynamic_cast<ks::THeadlessBackend&>(ks::Application->Backend());
    Backend->OnBox = [this](const ks::TMessageBoxRequest& aBox) {
      if (aBox.kind == ks::TMsgDlgType::Confirmation) return;
      ++Boxes;
      std::printf("box: %.200s\n", aBox.text.c_str());
    };
    Backend->OnFailure = [](const std::string&) {};
  }
  THeadlessMaintenanceBench(const THeadlessMaintenanceBench&) = delete;
  THeadlessMaintenanceBench& operator=(const THeadlessMaintenanceBench&) = delete;

  const TScratchFolder Scratch;
  const std::string Data;
  TBenchProgram Program;
  ks::THeadlessBackend* Backend = nullptr;
  int Boxes = 0;  // the boxes other than questions shown so far

 private:
  static std::string CopiedFolder(int argc, char** argv, const TScratchFolder& aScratch) {
    const std::string data = aScratch.Data();
    const Clock::time_point t = Clock::now();
    if (argc > 2) {
      std::filesystem::create_directories(data);
      std::filesystem::copy(argv[2], data, std::filesystem::copy_options::recursive);
      std::printf("folder copied in %.0f ms\n", Ms(Clock::now() - t));
    } else {
      BuildSampleFolder(data, 5000);
      std::printf("folder built with its sample activity in %.0f ms\n", Ms(Clock::now() - t));
    }
    return data;
  }
};

}  // namespace kbench
