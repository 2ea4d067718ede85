// What the program benchmarks over the Qt backend share at their start: the
// DATA folder (one built before, or a new one of the sample members) and a
// failure that ends the run with its message instead of waiting at a box.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/foundation/session_state.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_timing.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/application.h"
#include "platform/ui/embedded_layouts.h"
#include "platform/ui/forms.h"
#include "platform/ui/timers.h"

namespace kbench {

// The offscreen platform, unless QT_QPA_PLATFORM names another, with a
// 1280 x 1024 screen described in aFolder: the platform's own screen is
// 800 x 600, on which the program's start stops at the small-screen notice
// and a window lays out as on no user's desktop.  Before the Qt host.
inline void UseOffscreenScreen(const std::filesystem::path& aFolder) {
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  if (chosen != nullptr && *chosen != 0 && std::string(chosen) != "offscreen") return;
  const std::string config = (aFolder / "screen.json").string();
  if (FILE* f = std::fopen(config.c_str(), "w")) {
    std::fputs("{\"screens\": [{\"name\": \"OffscreenScreen\", \"x\": 0, \"y\": 0, \"width\": 1280, \"height\": 1024, "
               "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}",
               f);
    std::fclose(f);
  }
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
}

// Before the Qt host: the offscreen screen (its description in the run's
// scratch folder), and each printed line out at once.
inline void PrepareQtBench(const TScratchFolder& aScratch) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  UseOffscreenScreen(aScratch.Dir());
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

// Names the step the run is at, and ends the run with that name when one
// step takes longer than its bound: a wait that no watch sees (a loop, a
// lock) shows where it is instead of hanging the run.
class TStepDeadline {
 public:
  // aRemoveOnStop: the run's own folder, removed when a stop ends the run
  // (no destructor runs then).
  explicit TStepDeadline(const char* aBench, const std::string& aRemoveOnStop = std::string())
      : state_(std::make_shared<TState>()) {
    state_->Bench = aBench;
    state_->Folder = aRemoveOnStop;
    std::thread([state = state_] {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const auto elapsed = std::chrono::steady_clock::now().time_since_epoch().count() - state->Started.load();
        const int64_t bound = state->BoundSeconds.load();
        if (elapsed > std::chrono::steady_clock::duration(std::chrono::seconds(bound)).count()) {
          std::printf("%s: the step \"%s\" (member %d) took over %lld s; the run ends\n", state->Bench,
                      state->Step.load(), state->Member.load(), static_cast<long long>(bound));
          EndRun(*state, 3);
        }
      }
    }).detach();
  }
  std::string Current() const {
    return std::string(state_->Step.load()) + " (member " + std::to_string(state_->Member.load()) + ")";
  }
  // Ends the run with aCode, its folder removed.
  [[noreturn]] void Stop(int aCode) const { EndRun(*state_, aCode); }
  // aStep must outlive the step (a literal).
  void Step(const char* aStep, int aMember = 0, int64_t aBoundSeconds = 60) {
    state_->Step = aStep;
    state_->Member = aMember;
    state_->BoundSeconds = aBoundSeconds;
    state_->Started = std::chrono::steady_clock::now().time_since_epoch().count();
  }

 private:
  struct TState {
    const char* Bench = "";
    std::string Folder;
    std::atomic<const char*> Step{"start"};
    std::atomic<int> Member{0};
    std::atomic<int64_t> BoundSeconds{600};
    std::atomic<std::chrono::steady_clock::rep> Started{std::chrono::steady_clock::now().time_since_epoch().count()};
  };
  [[noreturn]] static void EndRun(const TState& aState, int aCode) {
    std::fflush(stdout);
    std::error_code ignored;
    if (!aState.Folder.empty()) std::filesystem::remove_all(aState.Folder, ignored);
    std::_Exit(aCode);
  }
  std::shared_ptr<TState> state_;
};

// aCopyFrom, a DATA folder built before, copied to aData when given, else a
// new folder of aMembers sample members there (its build time printed).
inline void CopyOrBuildDataFolder(const char* aCopyFrom, const std::string& aData, int aMembers,
                                  TStepDeadline& aSteps) {
  const Clock::time_point t0 = Clock::now();
  if (aCopyFrom != nullptr) {
    aSteps.Step("copy the DATA folder", 0, 600);
    std::filesystem::copy(aCopyFrom, aData, std::filesystem::copy_options::recursive);
    return;
  }
  aSteps.Step("build the sample folder", 0, 3600);
  BuildSampleFolder(aData, aMembers);
  std::printf("the folder of %d members built in %.0f ms\n", aMembers, Ms(Clock::now() - t0));
}

// Ends the run with its text when a message box or a modal window shows
// that the bench does not drive: under Qt nobody would answer it and the
// run would wait for ever.  The check runs from a timer, which the box's own
// event loop turns.
// aDriven names the modal windows the bench answers itself (a login it
// types into).
class TUnexpectedModalWatch {
 public:
  TUnexpectedModalWatch(const char* aBench, const TStepDeadline& aSteps,
                        std::function<bool(const ks::TForm&)> aDriven = nullptr)
      : timer_(nullptr) {
    timer_.SetInterval(20);
    timer_.OnTimer = [aBench, &aSteps, driven = std::move(aDriven)](ks::TPersistent*) {
      const std::string box = ks::qt::AnswerMessageBox();
      if (!box.empty()) {
        std::printf("%s: at the step %s, stopped at a box nobody answers: %.300s\n", aBench,
                    aSteps.Current().c_str(), box.c_str());
        aSteps.Stop(2);
      }
      for (ks::TForm* f : ks::Application->Forms()) {
        if (f->Visible() && f->IsModal() && !(driven && driven(*f))) {
          std::printf("%s: at the step %s, stopped at a modal window nobody answers: %s \"%s\"\n", aBench,
                      aSteps.Current().c_str(), f->ClassName().c_str(), f->Caption().c_str());
          aSteps.Stop(2);
        }
      }
    };
    timer_.SetEnabled(true);
  }

 private:
  ks::TTimer timer_;
};

}  // namespace kbench
