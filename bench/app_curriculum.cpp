// The curriculum over the Qt backend (offscreen unless a display is set),
// over a DATA folder of 5,000 sample members and their handbooks:
//   - the book list (list 19) filled and shown on the administration
//     window's Curriculum tab;
//   - a point-values run of the book with the most member copies, "All
//     Sections*", its generic required sections set and every copy of them
//     synchronised in the book's transaction;
//   - the member-copy part of a handbook save with one section edited:
//     that section carried into every member's copy in one transaction;
//   - the handbook editor of that book opened through the window manager
//     until it is shown;
//   - the editor's whole save of one edited section: the rows posted, the
//     section carried into every member's copy and its notice answered.
// Each figure is the median of several runs.  The run writes: give it a
// copy of a folder.
//
//   bench_app_curriculum [runs [folder]]   (default 5; a folder built
//                                           before instead of a new one)
//
// The aims: under 300 ms to the list filled; under 150 ms to the editor
// shown; under 500 ms for the editor's save; none for the run.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/main/main_routines.h"
#include "app/programme/curriculum_book_list.h"
#include "app/programme/handbook_editor.h"
#include "app/programme/handbook_propagation.h"
#include "app/programme/programme_registration.h"
#include "app/programme/section_points_sync.h"
#include "bench/bench_data_modules.h"
#include "bench/bench_folder.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "engine/access/query.h"
#include "platform/data/fields.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/containers.h"
#include "platform/ui/timers.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Ms;

constexpr int kMembers = 5000;

// The administration window's tabs the list docks on.
class TAdminHost : public ks::TForm {
 public:
  explicit TAdminHost(ks::TComponent* Owner) : ks::TForm(Owner) {
    SetName("FormAdmin");
    auto* outer = new ks::TPageControl(this);
    outer->SetParent(this);
    outer->SetAlign(ks::TAlign::alClient);
    Curriculum = Tab(outer, "TabSheetCurriculum");
    auto* inner = new ks::TPageControl(this);
    inner->SetParent(Curriculum);
    inner->SetAlign(ks::TAlign::alClient);
    Books = Tab(inner, "TabSheetBooks");
    SetBounds(0, 0, 1100, 650);
    Show();
  }
  ks::TTabSheet *Curriculum, *Books;

 private:
  ks::TTabSheet* Tab(ks::TPageControl* aPages, const char* aName) {
    auto* t = new ks::TTabSheet(this);
    t->SetName(aName);
    t->SetCaption(aName);
    t->SetPageControl(aPages);
    t->Tag = -1;
    return t;
  }
};

TAdminHost* Host = nullptr;

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const kbench::TScratchFolder scratch("ks-bench-curriculum");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_curriculum", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);

  ks::TApplication app(ks::qt::MakeQtBackend());
  kbench::ExitOnException(app);
  steps.Step("open the data modules");
  auto boxes = std::make_unique<kbench::TUnexpectedModalWatch>("bench_app_curriculum", steps);
  kbench::OpenDataModulesAsAdministrator(data);
  ks::TMainWindowRoutines routines;
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::RegisterProgrammeWindows();
  ks::TFormManager::RegisterFormClass("TFormAdmin", [](ks::TComponent* Owner, const ks::TFormOpenArgs&) -> ks::TForm* {
    Host = new TAdminHost(Owner);
    return Host;
  });
  manager.OpenAdminForm();

  // The book with the most member copies of its sections.
  int32_t book = 0;
  int32_t copies = 0;
  {
    ks::TRavirQuery q("select Book_ID, count(*) as Copies from Section group by Book_ID");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
      if (r.FieldByName("Copies")->AsInteger() > copies) {
        copies = r.FieldByName("Copies")->AsInteger();
        book = r.FieldByName("Book_ID")->AsInteger();
      }
    }
  }
  if (book == 0) {
    std::printf("the folder holds no member sections\n");
    return 1;
  }

  int32_t section = 0;
  {
    ks::TRavirQuery q("select min(Section_ID) from Gen_Section where Book_ID = :vBook_ID");
    q.Int("vBook_ID", book);
    section = q.IntScalar();
  }
  std::vector<double> list, run, save, editorShown, editorSave;
  for (int i = 0; i < runs; ++i) {
    steps.Step("fill the book list", i + 1);
    Clock::time_point t0 = Clock::now();
    manager.DisplayListOnTabSheet(Host->Curriculum);
    ks::Application->ProcessMessages();
    ks::qt::TurnEventLoop();
    list.push_back(Ms(Clock::now() - t0));
    ks::TForm* w = manager.FormsWithList(19);
    const int rows = w != nullptr ? static_cast<ks::TFormCurriculumBookList*>(w)->View()->DataController().RecordCount() : 0;

    steps.Step("run the point values of one book", i + 1);
    ks::TSectionPointsOptions options;
    options.SetRequired = true;
    options.RequiredPoints = 10 + i % 2;
    t0 = Clock::now();
    const ks::TSectionPointsResult result = ks::RunSectionPointValues({book}, options);
    run.push_back(Ms(Clock::now() - t0));
    if (!result.Error.empty()) {
      std::printf("failed: %s\n", result.Error.c_str());
      return 1;
    }
    steps.Step("carry one section into the members' copies", i + 1);
    ks::THandbookPropagation changes;
    changes.Book_ID = book;
    changes.Sections = {section};
    t0 = Clock::now();
    ks::PropagateHandbookChanges(changes);
    save.push_back(Ms(Clock::now() - t0));

    // The editor's boxes (a corrected section count, the save's notice)
    // are answered as a user would.
    boxes.reset();
    int answered = 0;
    ks::TTimer answer(nullptr);
    answer.SetInterval(10);
    answer.OnTimer = [&answered](ks::TPersistent*) { answered += !ks::qt::AnswerMessageBox().empty(); };
    answer.SetEnabled(true);
    steps.Step("open the handbook editor", i + 1);
    t0 = Clock::now();
    manager.OpenForm("TFormHandbook", book);
    ks::Application->ProcessMessages();
    ks::qt::TurnEventLoop();
    editorShown.push_back(Ms(Clock::now() - t0));
    auto* editor = dynamic_cast<ks::TFormHandbook*>(ks::Application->FindComponent("FormHandbook"));
    if (editor == nullptr || !editor->Visible()) {
      std::printf("the handbook editor did not show book %d\n", book);
      return 1;
    }
    steps.Step("save the editor with one section edited", i + 1);
    const int before = answered;
    if (!editor->tblSection->Locate("Section_ID", ks::Variant(section), {})) {
      std::printf("the editor holds no section %d\n", section);
      return 1;
    }
    editor->tblSection->Edit();
    editor->tblSection->FieldByName("Section_Points")->SetAsInteger(20 + i % 2);
    editor->tblSection->Post();
    t0 = Clock::now();
    const bool saved = editor->SaveHandbook();
    ks::Application->ProcessMessages();
    editorSave.push_back(Ms(Clock::now() - t0));
    if (!saved || answered - before != 1) {
      std::printf("the editor's save %s, with %d boxes\n", saved ? "succeeded" : "failed", answered - before);
      return 1;
    }
    editor->Close();
    ks::Application->ProcessMessages();
    answer.SetEnabled(false);
    boxes = std::make_unique<kbench::TUnexpectedModalWatch>("bench_app_curriculum", steps);

    std::printf("run %d: list of %d books %.0f ms, book %d with %d member copies %.0f ms, one section carried %.0f ms, "
                "editor shown %.0f ms, editor saved %.0f ms\n",
                i + 1, rows, list.back(), book, copies, run.back(), save.back(), editorShown.back(), editorSave.back());
    if (w != nullptr) w->Close();
    ks::Application->ProcessMessages();
    Host->Curriculum->Tag = -1;
    Host->Books->Tag = -1;
  }
  steps.Step("report");
  kbench::ReportMedian("book list filled and shown", list, "aim under 300 ms");
  kbench::ReportMedian("point values of one book, All Sections", run, "no aim");
  kbench::ReportMedian("one edited section carried into the members' copies", save, "part of a save, aim under 500 ms");
  kbench::ReportMedian("handbook editor opened and shown", editorShown, "aim under 150 ms");
  kbench::ReportMedian("handbook editor saved with one section edited", editorSave, "aim under 500 ms");
  ks::SetFormManager(nullptr);
  return 0;
}
