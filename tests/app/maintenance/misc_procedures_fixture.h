// The misc procedures' tests: the utilities' fixture over the whole starting
// folder (its attendance, fees and handbooks kept), club year 2026-2027 and
// club date 2026-11-11, as the sample administrator, and a window whose
// stages, commit and relink a test can fail.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/main/main_routines.h"
#include "app/maintenance/misc_procedures_dialog.h"
#include "tests/app/maintenance/utilities_fixture.h"

namespace kstest::foundation {

// The window with the seams a test uses: the progress bar's position at
// each stage, and failures on request.
class TTestMiscUtils : public ks::TFormDBMiscUtils {
 public:
  using TFormDBMiscUtils::TFormDBMiscUtils;
  std::vector<int> Stages;
  // Fails after this stage of procedures 1 to 6 (0: never).
  int FailAfterStage = 0;
  bool FailBeforeCommit = false;
  // The members whose relink fails.
  std::set<int32_t> FailingRelinks;
  // A renumbering fails after the sixth update of this row (0: never).
  int FailRenumberRow = 0;
  // The award check's section awards fail.
  bool FailSectionAwards = false;
  // Maintenance mode at each step of a renumbering's progress.
  std::vector<bool> ModeDuringRenumbering;
  static constexpr const char* kFailure = "the disk is full";

 protected:
  void StageDone(int aStage) override {
    ks::TFormDBMiscUtils::StageDone(aStage);
    Stages.push_back(cxProgressBar1->Position());
    if (aStage == FailAfterStage) throw std::runtime_error(kFailure);
  }
  void BeforeCommit() override {
    if (FailBeforeCommit) throw std::runtime_error(kFailure);
  }
  void RenumberProgress(int aPosition) override {
    ks::TFormDBMiscUtils::RenumberProgress(aPosition);
    ModeDuringRenumbering.push_back(ks::FormMain()->FInMaintenanceMode);
  }
  void RenumberRowUpdated(int aRow, int aColumn) override {
    if (aRow == FailRenumberRow && aColumn == 5) throw std::runtime_error(kFailure);
  }
  void CheckSectionAwards(int32_t aBook_ID, int32_t aSection_ID, int32_t aPerson_ID, ks::TDateTime aCompleted_Date,
                          const std::string& anAward_Set, const std::string& aGroup_Name) override {
    if (FailSectionAwards) throw std::runtime_error(kFailure);
    ks::TFormDBMiscUtils::CheckSectionAwards(aBook_ID, aSection_ID, aPerson_ID, aCompleted_Date, anAward_Set,
                                             aGroup_Name);
  }
  void RelinkSessionIDs(int32_t aPerson_ID, const std::string& aClub_Name) override {
    if (FailingRelinks.count(aPerson_ID) != 0) throw std::runtime_error("the row is locked");
    ks::TFormDBMiscUtils::RelinkSessionIDs(aPerson_ID, aClub_Name);
  }
};

class MiscProceduresTest : public UtilitiesTest {
 protected:
  using Misc = TTestMiscUtils;
  using MiscScript = std::function<void(Misc&, ks::TUiDriver&)>;

  std::string SourceDataFolder() override { return StartingDataFolder(); }

  // Shows a new window (Set runs on it before it is shown) with Body
  // driving it; Close ends it unless Body did.
  void RunMisc(const MiscScript& Body, const std::function<void(Misc&)>& Set = nullptr) {
    auto* form = ks::MakeForm<Misc>(ks::Application);
    if (Set) Set(*form);
    ui().ExpectModal<Misc>([Body](Misc& d, ks::TUiDriver& drv) {
      Body(d, drv);
      if (d.ModalResult() == ks::mrNone) drv.Click(d.cxButtonClose);
    });
    ks::ShowModalAndFree(form);
    ui().Pump();
  }

  // Clicks the button, answers its question Yes and expects the boxes that
  // follow.
  void Answer(ks::TUiDriver& drv, ks::TButton* aButton, const std::string& aQuestion,
              const std::vector<ks::Box>& aThen = {}) {
    ui().Expect(ks::Box::Question(aQuestion)).Answer(ks::mrYes);
    for (const ks::Box& box : aThen) ui().Expect(box);
    ShowTabOf(drv, aButton);
    EXPECT_TRUE(drv.Click(aButton)) << aButton->Name();
  }
  // Brings the button's tab to the front, as a user does before a click.
  static void ShowTabOf(ks::TUiDriver& drv, ks::TControl* aButton) {
    auto* sheet = dynamic_cast<ks::TTabSheet*>(aButton->Parent());
    if (sheet == nullptr) return;
    auto* pages = dynamic_cast<ks::TPageControl*>(sheet->Parent());
    if (pages != nullptr && pages->ActivePage() != sheet) drv.Select(pages, sheet->Caption());
  }

  // The bytes of every table file of the DATA folder, by name.
  std::map<std::string, std::string> TableFiles() {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(DataFolder())) {
      const std::string ext = e.path().extension().string();
      if (ext != ".dat" && ext != ".idx" && ext != ".blb" && ext != ".DAT" && ext != ".IDX" && ext != ".BLB") continue;
      std::ifstream in(e.path(), std::ios::binary);
      files[e.path().filename().string()] =
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
  }

  static std::string YearQuestion(const std::string& aStart) {
    return aStart +
           "2026-2027 club year.\r\rNote: You can change the Current Club Year by adjusting the Current Club Date in "
           "the Main tool bar. Be advised that there is no undo feature for this so you should run a backup first.";
  }

  // "MiscProcedures.<button>: the disk is full" logged, and no other row.
  void ExpectFailureLogged(const std::string& aButton, size_t aRowsBefore) {
    const std::vector<std::string> log = ErrorLogDescriptions();
    ASSERT_EQ(log.size(), aRowsBefore + 1);
    EXPECT_EQ(log.back(), "MiscProcedures." + aButton + ": " + TTestMiscUtils::kFailure);
  }
};

}  // namespace kstest::foundation
