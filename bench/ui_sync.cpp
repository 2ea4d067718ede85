// What a shown window costs the Qt backend: a key typed into an edit and an
// Application->ProcessMessages() with 1 and with 10 shown windows of about
// 300 controls each (a page control of five tabs, labelled edits, check
// boxes, combos, buttons, a status bar and an unbound grid).
// Aims: under 0.5 ms a key press and a ProcessMessages with ten windows
// shown, and flat in the number of shown windows: the per-key figure with
// ten windows within 1.5 times the one-window figure.
// Run it on the offscreen platform (the default without a display).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/grid/grid.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/ui.h"

namespace {

using namespace ks;

template <class T>
T* Add(TComponent* owner, TWindowedControl* parent, const std::string& name, int left, int top, int width,
       int height) {
  T* c = new T(owner);
  c->SetName(name);
  c->SetParent(parent);
  c->SetBounds(left, top, width, height);
  return c;
}

struct Window {
  TForm* form = nullptr;
  TEdit* typed = nullptr;
  int controls = 0;
};

// A record-like window: five tabs of labelled fields, the last tab a grid.
Window MakeWindow(int index) {
  Window w;
  w.form = new TForm(Application);
  w.form->SetName("FormRecord" + std::to_string(index));
  w.form->SetCaption("Member " + std::to_string(index));
  w.form->SetBounds(40 + index * 20, 40 + index * 20, 0, 0);
  w.form->SetClientWidth(820);
  w.form->SetClientHeight(640);
  TForm* f = w.form;
  auto* pages = Add<TPageControl>(f, f, "pcMember", 0, 0, 820, 600);
  auto* status = Add<TStatusBar>(f, f, "sbMember", 0, 600, 820, 22);
  for (int p = 0; p < 3; ++p) status->AddPanel()->SetText("Panel " + std::to_string(p));
  status->Panels(0)->SetWidth(200);
  for (int s = 0; s < 5; ++s) {
    auto* sheet = new TTabSheet(f);
    sheet->SetName("tsPage" + std::to_string(s));
    sheet->SetCaption("&Page " + std::to_string(s + 1));
    sheet->SetPageControl(pages);
    const std::string tag = std::to_string(s) + "_";
    if (s == 4) {
      auto* grid = Add<TGrid>(f, sheet, "cxGrid", 0, 0, 600, 560);
      auto* view = new TGridTableView(f);
      view->SetName("tvRows");
      grid->AddView(view);
      auto* level = new TGridLevel(f);
      level->SetName("lvlRows");
      grid->AddLevel(level);
      level->SetGridView(view);
      grid->SetActiveView(view);
      view->DataController().BeginUpdate();
      for (int c = 0; c < 6; ++c) {
        TGridColumn* col = view->CreateColumn();
        col->SetName("col" + std::to_string(c));
        col->Caption = "Column " + std::to_string(c);
      }
      view->DataController().SetRecordCount(40);
      for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 6; ++c)
          view->DataController().SetValue(r, view->Columns(c), Variant("cell " + std::to_string(r * 6 + c)));
      view->DataController().EndUpdate();
      // Notes beside the grid.
      for (int i = 0; i < 24; ++i) {
        Add<TLabel>(f, sheet, "lblG" + tag + std::to_string(i), 610, 10 + i * 22, 180, 13)->SetCaption("Note:");
      }
      continue;
    }
    for (int i = 0; i < 26; ++i) {
      const int column = i / 13, row = i % 13;
      const int x = 10 + column * 400, y = 10 + row * 30;
      Add<TLabel>(f, sheet, "lbl" + tag + std::to_string(i), x, y + 3, 90, 13)->SetCaption("Field " + std::to_string(i) + ":");
      auto* edit = Add<TEdit>(f, sheet, "edit" + tag + std::to_string(i), x + 100, y, 200, 21);
      edit->SetText("value " + std::to_string(i));
      if (s == 0 && i == 0) w.typed = edit;
    }
    for (int i = 0; i < 6; ++i) {
      Add<TCheckBox>(f, sheet, "chk" + tag + std::to_string(i), 10 + i * 130, 410, 120, 17)->SetCaption("Option " + std::to_string(i));
      auto* combo = Add<TComboBox>(f, sheet, "cmb" + tag + std::to_string(i), 10 + i * 130, 440, 120, 21);
      combo->Items.SetCommaText("One,Two,Three,Four");
      combo->SetItemIndex(i % 4);
    }
    for (int i = 0; i < 3; ++i) {
      Add<TButton>(f, sheet, "btn" + tag + std::to_string(i), 10 + i * 100, 480, 90, 25)->SetCaption("&Save");
    }
  }
  pages->SetActivePageIndex(0);
  std::function<int(TWindowedControl*)> count = [&](TWindowedControl* c) {
    int n = 0;
    for (int i = 0; i < c->ControlCount(); ++i) {
      ++n;
      if (auto* child = dynamic_cast<TWindowedControl*>(c->Controls(i))) n += count(child);
    }
    return n;
  };
  w.controls = count(f);
  return w;
}

// Milliseconds per call of `fn`: the median of a few timed batches.
double MsPer(const std::function<void()>& fn, int perBatch) {
  std::vector<double> batches;
  for (int b = 0; b < 7; ++b) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < perBatch; ++i) fn();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    batches.push_back(took.count() / perBatch);
  }
  std::sort(batches.begin(), batches.end());
  return batches[batches.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qt::TQtHost qt(argc, argv);
  TApplication app(qt::MakeQtBackend());
  std::vector<Window> windows;
  for (int i = 0; i < 10; ++i) windows.push_back(MakeWindow(i));
  TEdit* edit = windows[0].typed;
  TForm* first = windows[0].form;

  // A key as a user types it: press and release of a letter, then of
  // Backspace (so the text keeps its length), each followed by the turn of
  // the event loop that runs the pump.
  bool letter = true;
  auto key = [&] {
    qt::SendKeyToControl(*edit, letter ? 'A' : '\b');
    letter = !letter;
    qt::TurnEventLoop();
  };
  auto pump = [&] { Application->ProcessMessages(); };

  // Widgets written per call: what changed, not what is shown.
  auto written = [](const std::function<void()>& fn) {
    const int64_t before = qt::WidgetSyncCount();
    for (int i = 0; i < 10; ++i) fn();
    return static_cast<double>(qt::WidgetSyncCount() - before) / 10;
  };

  first->Show();
  first->SetActiveControl(edit);
  qt::TurnEventLoop();
  const double key1 = MsPer(key, 40);
  const double pump1 = MsPer(pump, 40);
  const double keyWrites1 = written(key), pumpWrites1 = written(pump);
  for (size_t i = 1; i < windows.size(); ++i) windows[i].form->Show();
  first->BringToFront();
  qt::TurnEventLoop();
  const double key10 = MsPer(key, 40);
  const double pump10 = MsPer(pump, 40);
  const double keyWrites10 = written(key), pumpWrites10 = written(pump);

  std::printf("ui_sync: windows of %d controls (5 tabs, 130 edits, a grid)\n", windows[0].controls);
  std::printf("key press,        1 window shown:  %8.3f ms\n", key1);
  std::printf("key press,       10 windows shown: %8.3f ms\n", key10);
  std::printf("ProcessMessages,  1 window shown:  %8.3f ms\n", pump1);
  std::printf("ProcessMessages, 10 windows shown: %8.3f ms\n", pump10);
  std::printf("key press, 10 windows / 1 window: %.2f (aim: at most 1.5)\n", key10 / key1);
  std::printf("ProcessMessages, 10 windows / 1 window: %.2f\n", pump10 / pump1);
  std::printf("widgets written per key press: %.1f (1 window), %.1f (10 windows); per ProcessMessages: %.1f, %.1f\n",
              keyWrites1, keyWrites10, pumpWrites1, pumpWrites10);
  return 0;
}
