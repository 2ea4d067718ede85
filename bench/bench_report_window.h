// A report window of the Reports tab under Qt, for the report benchmarks:
// opened on the clubber reports' arguments and shown, its report prepared
// and laid out into pages, and closed, each step timed where asked.
#pragma once

#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "platform/qt/qtapp.h"
#include "platform/report/engine.h"
#include "platform/ui/forms.h"
#include "platform/ui/ui.h"

namespace kbench {

// Makes and shows the window; its time to shown goes into aTimes.
template <class W>
W* OpenReportWindow(std::vector<double>* aTimes = nullptr) {
  const Clock::time_point t0 = Clock::now();
  auto* w = ks::MakeForm<W>(ks::Application, std::string("Clubber"), std::vector<std::string>{});
  w->Show();
  ks::Application->ProcessMessages();
  ks::qt::TurnEventLoop();
  if (aTimes != nullptr) aTimes->push_back(Ms(Clock::now() - t0));
  return w;
}

// Prepares the window's rows and lays out its pages: the whole time into
// aTotal, and apart, where asked, the rows (aFill) and the pages (aLayout).
// Returns the number of pages.
template <class W>
size_t PreviewReport(W* w, std::vector<double>& aTotal, std::vector<double>* aFill = nullptr,
                     std::vector<double>* aLayout = nullptr) {
  const Clock::time_point t0 = Clock::now();
  w->PrepareReport();
  const Clock::time_point t1 = Clock::now();
  const ks::TPageModel model = ks::RunReport(w->GetReportToPrint());
  const Clock::time_point t2 = Clock::now();
  aTotal.push_back(Ms(t2 - t0));
  if (aFill != nullptr) aFill->push_back(Ms(t1 - t0));
  if (aLayout != nullptr) aLayout->push_back(Ms(t2 - t1));
  return model.Pages.size();
}

template <class W>
void CloseReportWindow(W* w) {
  w->Close();
  ks::Application->ProcessMessages();
}

}  // namespace kbench
