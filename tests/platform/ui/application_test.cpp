// The application: the one dispatch, the exception handler and the crash
// reporter, the pump (posted calls, deferred frees), the cursor guard,
// component references, and the scripted boxes and dialogs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/data/dataset.h"
#include "tests/platform/ui/test_forms.h"
#include "tests/platform/ui/ui_test.h"

namespace kstest {
namespace {

using namespace ks;

class ApplicationTest : public TUiTest {};

// An exception of the engine's kind: a numbered database error.
class EFakeEngineError : public EDatabaseError {
 public:
  EFakeEngineError(int code, std::string message) : EDatabaseError(std::move(message)), code_(code) {}
  int ErrorCode() const { return code_; }

 private:
  int code_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(ApplicationTest, HandlerExceptionReachesTheExceptionHandlerAndTheCrashReport) {
  TempDir dir;
  auto* reporter = new TCrashReporter(Application);
  reporter->ReportFolder = dir.path();
  Application->Version = "3.1.0.7";
  std::vector<std::string> handled;
  Application->OnException = [&](TPersistent*, const Exception& e) { handled.push_back(e.Message()); };

  auto* f = MakeForm<TFormSampleRecord>(Application);
  f->Show();
  dynamic_cast<TAction*>(f->FindComponent("ActionRefresh"))->OnExecute = [](TPersistent*) {
    throw EFakeEngineError(9729, "Key violation");
  };
  ui().Click(f->FindComponent("dxBarButtonRefresh") ? dynamic_cast<TControl*>(f->FindComponent("dxBarButtonRefresh")) : nullptr);
  ASSERT_EQ(handled, std::vector<std::string>{"Key violation"});
  const std::string report = ReadFile(reporter->ReportFile());
  EXPECT_NE(report.find("exception class    : EFakeEngineError"), std::string::npos) << report;
  EXPECT_NE(report.find("exception message  : Key violation"), std::string::npos) << report;
  EXPECT_NE(report.find("version            : 3.1.0.7"), std::string::npos) << report;
  EXPECT_NE(report.find("click FormSampleRecord.dxBarButtonRefresh"), std::string::npos) << report;
  EXPECT_EQ(reporter->ReportFile(), dir.File("bugreport.txt"));

  // Without a program handler the reporter shows the error box; a second
  // report is appended.
  Application->OnException = nullptr;
  ui().Expect(Box::Error("Key violation."));
  ui().Click(dynamic_cast<TControl*>(f->FindComponent("dxBarButtonRefresh")));
  const std::string twice = ReadFile(reporter->ReportFile());
  EXPECT_NE(twice.find("Key violation", twice.find("Key violation") + 1), std::string::npos);
  delete f;
}

// The default report goes to the user's own state folder even when the
// program's folder may be written: another account runs the same program.
TEST_F(ApplicationTest, TheCrashReportIsTheUsersOwnNeverBesideTheProgram) {
  TempDir dir;
  const char* old = std::getenv("XDG_STATE_HOME");
  const std::string oldText = old != nullptr ? old : "";
  setenv("XDG_STATE_HOME", dir.File("state").c_str(), 1);
  const std::string oldExe = Application->ExeName;
  Application->ExeName = dir.File("keystead");
  auto* reporter = new TCrashReporter(Application);
  EXPECT_EQ(reporter->ReportFile(), dir.File("state") + "/Quorvel Systems/bugreport.txt");
  EXPECT_TRUE(reporter->Report(Exception("boom"), "Exception"));
  EXPECT_FALSE(std::ifstream(dir.File("bugreport.txt")).good());
  EXPECT_NE(ReadFile(reporter->ReportFile()).find("boom"), std::string::npos);
  delete reporter;
  Application->ExeName = oldExe;
  if (old != nullptr) setenv("XDG_STATE_HOME", oldText.c_str(), 1);
  else unsetenv("XDG_STATE_HOME");
}

TEST_F(ApplicationTest, SilentAbortShowsNothingAndOtherFailuresShowAnErrorBox) {
  TempDir dir;
  auto* reporter = new TCrashReporter(Application);
  reporter->ReportFolder = dir.path();
  int after = 0;
  Application->Dispatch(nullptr, [] { Abort(); });
  Application->Dispatch(nullptr, [&] { ++after; });
  EXPECT_EQ(after, 1);
  EXPECT_FALSE(std::ifstream(reporter->ReportFile()).good()) << "an abort was reported";

  delete reporter;
  // A plain C++ exception and an unknown one reach the error box too.
  ui().Expect(Box::Error("vector::_M_range_check").Prefix());
  ui().Expect(Box::Error("Unknown exception."));
  Application->Dispatch(nullptr, [] { (void)std::vector<int>().at(3); });
  Application->Dispatch(nullptr, [] { throw 42; });
  // A handler that fails while handling cannot escape the dispatch.
  Application->OnException = [](TPersistent*, const Exception&) { throw Exception("again"); };
  EXPECT_NO_THROW(Application->Dispatch(nullptr, [] { throw Exception("first"); }));
}

TEST_F(ApplicationTest, PumpRunsPostedCallsDeferredFreesAndCloses) {
  std::vector<int> order;
  Application->Post([&] {
    order.push_back(1);
    Application->Post([&] { order.push_back(3); });  // waits for the next pump
  });
  Application->Post([&] { order.push_back(2); });
  ui().Pump();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  ui().Pump();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

  TComponentRef<TFormSampleRecord> f(MakeForm<TFormSampleRecord>(Application));
  f->Show();
  EXPECT_EQ(Screen.ActiveForm(), f.Get());
  // Closing from a handler: the free waits for the pump.
  Application->Dispatch(f.Get(), [&] { f->Close(); });
  EXPECT_NE(f.Get(), nullptr);
  ui().Pump();
  EXPECT_EQ(f.Get(), nullptr);
  EXPECT_EQ(Screen.ActiveForm(), nullptr);

  // Release of a form that its owner frees first leaves nothing dangling.
  auto* g = MakeForm<TFormSampleRecord>(Application);
  g->Release();
  delete g;
  ui().Pump();
}

TEST_F(ApplicationTest, CursorGuardRestoresOnEveryWayOut) {
  EXPECT_EQ(Screen.Cursor(), TCursor::crDefault);
  Application->Dispatch(nullptr, [] {
    TCursorGuard wait;
    EXPECT_EQ(Screen.Cursor(), TCursor::crHourGlass);
    Abort();
  });
  EXPECT_EQ(Screen.Cursor(), TCursor::crDefault);
  const auto& t = ui().Transcript();
  ASSERT_GE(t.size(), 2u);
  EXPECT_NE(t[t.size() - 2].find("cursor crHourGlass"), std::string::npos);
  EXPECT_NE(t.back().find("cursor crDefault"), std::string::npos);
}

TEST_F(ApplicationTest, SecondFormOfAClassGetsANumberedName) {
  auto* a = MakeForm<TFormSampleRecord>(Application);
  auto* b = MakeForm<TFormSampleRecord>(Application);
  auto* c = MakeForm<TFormSampleRecord>(Application);
  EXPECT_EQ(a->Name(), "FormSampleRecord");
  EXPECT_EQ(b->Name(), "FormSampleRecord_1");
  EXPECT_EQ(c->Name(), "FormSampleRecord_2");
  EXPECT_EQ(Application->FindForm("TFormSampleRecord"), a);
  delete b;
  EXPECT_EQ(Application->Forms().size(), 2u);
}

TEST_F(ApplicationTest, ScriptedBoxesQuestionsAndDialogs) {
  ui().Expect(Box::Question("Exit the Database?")).Answer(mrNo);
  ui().Expect(Box::Warning("The folder specified in Step 5 is invalid."));
  ui().Expect(Box::Information("Tip: ").Prefix());
  ui().Expect(Box::Error("^Database Error: .* due to").Regex());
  ui().Expect(Folder("Select a LOCAL folder for the TEMP files")).Answer("/tmp/ks");
  ui().Expect(Folder("Select a folder for the Report files")).Cancel();
  ui().Expect(FileSave("Save the log")).Answer("/tmp/log.txt");
  EXPECT_FALSE(AskYesNo("Exit the Database?"));
  ShowWarningMessage("The folder specified in Step 5 is invalid.");
  ShowInformationMessage("Tip: When this Auto-refresh feature is turned on, you may notice a delay.");
  ShowErrorMessage("Database Error: Unable to clear the Error_Log table due to: locked");
  EXPECT_EQ(BrowseForFolder("Select a LOCAL folder for the TEMP files", "/"), "/tmp/ks");
  EXPECT_EQ(BrowseForFolder("Select a folder for the Report files", "/"), "");
  TSaveDialog save(nullptr);
  save.Title = "Save the log";
  EXPECT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName, "/tmp/log.txt");
  EXPECT_TRUE(ui().Failures().empty());

  // Unexpected: a question gets No, a dialog is cancelled, both fail.
  ui().OnFailure = nullptr;
  EXPECT_FALSE(AskYesNo("Delete the selected record(s)?"));
  EXPECT_EQ(BrowseForFolder("Somewhere", "/"), "");
  EXPECT_EQ(ui().Failures().size(), 2u);
}

TEST_F(ApplicationTest, InputBoxReturnsTheTypedTextOrCancel) {
  ui().Expect(Input("Your number is needed", "Number:")).Answer("55501");
  ui().Expect(Input("Your number is needed", "Number:")).Cancel();
  std::string value = "old";
  EXPECT_TRUE(InputQuery("Your number is needed", "Number:", value));
  EXPECT_EQ(value, "55501");
  value = "kept";
  EXPECT_FALSE(InputQuery("Your number is needed", "Number:", value));
  EXPECT_EQ(value, "kept");
  EXPECT_TRUE(ui().Failures().empty());

  // Unexpected: cancelled, and a failure.
  ui().OnFailure = nullptr;
  EXPECT_FALSE(InputQuery("Your number is needed", "Name:", value));
  EXPECT_EQ(value, "kept");
  EXPECT_EQ(ui().Failures().size(), 1u);
}

TEST_F(ApplicationTest, NestedModalWindowsAndRecurringOnes) {
  auto* outer = MakeForm<TFormSampleRecord>(Application);
  int recurring = 0;
  ui().OnEveryModal<TFormLogin>([&](TFormLogin& d, TUiDriver& drv) {
    ++recurring;
    drv.Click(d.btnCancel);
  });
  ui().ExpectModal<TFormSampleRecord>([&](TFormSampleRecord& d, TUiDriver& drv) {
    for (int i = 0; i < 2; ++i) {
      TComponentRef<TFormLogin> inner(MakeForm<TFormLogin>(Application));
      EXPECT_EQ(inner->ShowModal(), mrCancel);
      drv.Pump();  // its close handler asked to be freed
      EXPECT_EQ(inner.Get(), nullptr);
    }
    drv.Type(d.editNote, "hello");
    d.SetModalResult(mrOk);
  });
  EXPECT_EQ(outer->ShowModal(), mrOk);
  EXPECT_EQ(recurring, 2);
  EXPECT_EQ(outer->editNote->Text(), "hello");

  // A modal window left without a result fails and gives mrCancel.
  ui().OnFailure = nullptr;
  auto* again = MakeForm<TFormSampleRecord>(Application);
  ui().ExpectModal<TFormSampleRecord>([](TFormSampleRecord&, TUiDriver&) {});
  EXPECT_EQ(again->ShowModal(), mrCancel);
  ASSERT_EQ(ui().Failures().size(), 1u);
  EXPECT_EQ(ui().Failures()[0], "modal FormSampleRecord_1 was left without a ModalResult");
  delete again;
  delete outer;
}

TEST_F(ApplicationTest, StayOnTopToolButtonAndShortcuts) {
  auto* f = MakeForm<TFormSampleRecord>(Application);
  f->Show();
  ui().Click(f->dxBarButtonStayOnTop);
  EXPECT_TRUE(f->dxBarButtonStayOnTop->Down());
  EXPECT_EQ(f->FormStyle(), TFormStyle::fsStayOnTop);
  EXPECT_EQ(f->dxBarButtonStayOnTop->ImageIndex, 200);
  ui().Click(f->dxBarButtonStayOnTop);
  EXPECT_EQ(f->FormStyle(), TFormStyle::fsNormal);
  EXPECT_EQ(f->dxBarButtonStayOnTop->ImageIndex, 153);
  // Ctrl+S runs the action wherever the focus is; a disabled action is not run.
  ui().Key(f->editNote, 'S', ssCtrl);
  EXPECT_EQ(f->executed.back(), "ActionSave");
  f->ActionSave->SetEnabled(false);
  EXPECT_FALSE(f->FindComponent("dxBarButtonSave") == nullptr);
  EXPECT_FALSE(dynamic_cast<TControl*>(f->FindComponent("dxBarButtonSave"))->Enabled());  // mirrors the action
  const size_t runs = f->executed.size();
  ui().Key(f->editNote, 'S', ssCtrl);
  EXPECT_EQ(f->executed.size(), runs);
  // The minimize and restore of a window.
  f->Minimize();
  EXPECT_EQ(f->WindowState(), TWindowState::wsMinimized);
  f->Restore();
  EXPECT_EQ(f->WindowState(), TWindowState::wsNormal);
  delete f;
}

// Where a window opens: a sizeable one larger than the available area
// shrunk into it; a dialog or a window without a place of its own centred
// over the window in front; a second of the same kind offset from the first.
TEST_F(ApplicationTest, WindowsOpenWithinTheAvailableAreaOverTheirOpener) {
  const auto form = [](const char* name, TRect bounds, TPosition position, TBorderStyle border) {
    auto* f = new TForm(Application);
    f->SetName(name);
    f->Position = position;
    f->SetBorderStyle(border);
    f->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    return f;
  };
  ui().SetWorkArea(800, 500);
  TForm* main = form("FormShell", {40, 30, 640, 430}, TPosition::poDesigned, TBorderStyle::bsSizeable);
  Application->SetMainForm(main);
  main->Show();
  EXPECT_EQ(main->BoundsRect(), (TRect{40, 30, 640, 430})) << "the main window keeps its own place";

  TForm* big = form("FormBig", {0, 0, 1708, 1146}, TPosition::poDesigned, TBorderStyle::bsSizeable);
  big->Show();
  EXPECT_EQ(big->BoundsRect(), (TRect{0, 0, 800, 500})) << "shrunk to the available area";
  big->Hide();

  TForm* dialog = form("FormQuestion", {0, 0, 300, 200}, TPosition::poScreenCenter, TBorderStyle::bsDialog);
  dialog->Show();
  EXPECT_EQ(dialog->BoundsRect(), (TRect{190, 130, 490, 330})) << "centred over the main window";
  dialog->Hide();
  TForm* wide = form("FormWide", {0, 0, 900, 200}, TPosition::poScreenCenter, TBorderStyle::bsDialog);
  wide->Show();
  EXPECT_EQ(wide->BoundsRect(), (TRect{0, 130, 900, 330})) << "a dialog keeps its size and its left edge on screen";
  wide->Hide();

  // Two record windows of one kind, designed at the corner.
  TForm* first = form("FormRecord", {0, 0, 400, 300}, TPosition::poDesigned, TBorderStyle::bsSizeable);
  first->Show();
  EXPECT_EQ(first->BoundsRect(), (TRect{140, 80, 540, 380}));
  main->BringToFront();
  TForm* second = form("FormRecord2", {0, 0, 400, 300}, TPosition::poDesigned, TBorderStyle::bsSizeable);
  second->Show();
  EXPECT_EQ(second->BoundsRect(), (TRect{140 + TForm::kCascadeOffset, 80 + TForm::kCascadeOffset,
                                          540 + TForm::kCascadeOffset, 380 + TForm::kCascadeOffset}));
  // A window placed by its design stays there.
  TForm* placed = form("FormPlaced", {12, 14, 212, 114}, TPosition::poDesigned, TBorderStyle::bsSizeable);
  placed->Show();
  EXPECT_EQ(placed->BoundsRect(), (TRect{12, 14, 212, 114}));
  for (TForm* f : {placed, second, first, wide, dialog, big}) delete f;
  Application->SetMainForm(nullptr);
  delete main;
  ui().SetWorkArea(0, 0);
}

}  // namespace
}  // namespace kstest
