// The content updates window.  Creating it runs the whole numbered series
// (RunUpdates): each update that has not yet succeeded runs, in number
// order, inside the frame of update_frame.h, and its outcome is written to
// Update_History.  The window shows itself when the first update body runs
// and stays hidden when none does.  Its buttons stay disabled, and a close
// request is refused, until the run ends.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/access/query.h"
#include "engine/access/table.h"
#include "layouts/TFormUpdates.layout.h"
#include "platform/runtime/stringlist.h"

namespace ks {

class TFormUpdates;

// The numbers of the series this version runs.
inline constexpr int kFirstUpdateNumber = 321;
inline constexpr int kLastUpdateNumber = 348;
inline constexpr int kUpdateCount = kLastUpdateNumber - kFirstUpdateNumber + 1;

// One update's body: it returns on success and raises on failure.
using TUpdateBody = std::function<void(TFormUpdates&)>;
// Bodies by update number; a number without one is not available in this
// version.
using TUpdateBodyTable = std::map<int, TUpdateBody>;

// The bodies the next windows run instead of their own (an empty table
// gives the window's own back).
void ReplaceUpdateBodies(const TUpdateBodyTable& Bodies);

class TFormUpdates : public TFormUpdatesLayout<TFormUpdates> {
  friend TFormUpdatesLayout;

 public:
  using TFormUpdatesLayout::TFormUpdatesLayout;

  // The series, the closing lines, the failure summary, the commit and the
  // notice; called by the creation.
  void RunUpdates();
  // Marks every row that is not a success and writes the summary lines.
  void ReportFailedUpdates();
  // The notice about checked-out Secondary copies, when one applies.
  void ShowSecondaryCopiesNotice();

  // ---- the log
  void AddLogLine(const std::string& aLine);
  int LogLineCount() const { return static_cast<int>(FLogLines.size()); }
  const std::vector<std::string>& Log() const { return FLogLines; }
  TStringList LogLines() const;
  void SetStatus(const std::string& aText);

  // What the bodies share: the description list the frame fills, and the
  // book-ID list the curriculum imports read.
  TStringList& DescriptionList() { return FDescriptionList; }
  // The list as SQL text: {141, 145} gives "(141,145)"; empty before a
  // body sets it.
  void SetBookIDList(const std::vector<int>& BookIDs);
  const std::string& BookIDList() const { return FBookIDList; }

  // ---- the shared steps of the bodies (catalogue_merge.cpp,
  // curriculum_import.cpp, handbook_section_steps.cpp)
  // Merges temp_Inventory and temp_Inventory_Photo into Inventory, its
  // pictures and Gen_Inventory_Category, and carries changed descriptions
  // into the tables that store them.  A catalogue row that fails is logged
  // and skipped; any other failure is written to the error log and raised,
  // so that the update runs again at the next start.  aYear names the
  // catalogue and is not used.
  void RunInventoryUpdatesForNewCatalog(const std::string& aYear);
  // Sell_Price 0.00 on every book below 0.99.
  void ZeroCheapBookSellPrices();
  // The curriculum imports from the temp_Gen_ tables; none catches an
  // error.  Sections, book awards, section group awards and accumulated
  // section awards take only the books of the book-ID list.
  void ImportGenBooks();
  void ImportGenSections();
  void ImportGenBookAwards();
  void ImportGenBookClubs();
  void ImportGenBookTranslations();
  void ImportGenSectionGroups();
  void ImportGenSectionGroupAwards();
  void ImportGenAccumSectionAwards();
  // All eight in that order: books, sections, translations, clubs, book
  // awards, section groups, their awards, accumulated section awards.
  void ImportShippedCurriculum();
  // Creates table Kiosk unless it exists.
  void CreateKioskTable();
  // Gives every member's book the generic sections it lacks and corrects
  // the percentages of the Active and Visitor books; catches its own
  // errors.
  void VerifyAllHandbookSections();
  // Gives the members who have books 138 and 157 the sections they lack;
  // catches its own errors.
  void AddNewHandbookSection();
  // ---- the bodies (content_updates_321_324.cpp, content_updates_325_329.cpp,
  // content_updates_330_331.cpp)
  void RunUpdate321();
  void RunUpdate322();
  void RunUpdate323();
  void RunUpdate324();
  void RunUpdate325();
  void RunUpdate326();
  void RunUpdate327();
  void RunUpdate328();
  void RunUpdate329();
  void RunUpdate330();
  void RunUpdate331();
  // content_updates_332_334.cpp
  void RunUpdate332();
  void RunUpdate333();
  void RunUpdate334();
  // content_updates_335_338.cpp
  void RunUpdate335();
  void RunUpdate336();
  void RunUpdate337();
  void RunUpdate338();
  // content_updates_339_343.cpp, content_updates_344_348.cpp
  void RunUpdate339();
  void RunUpdate340();
  void RunUpdate341();
  void RunUpdate342();
  void RunUpdate343();
  void RunUpdate344();
  void RunUpdate345();
  void RunUpdate346();
  void RunUpdate347();
  void RunUpdate348();

  // The notice text ShowSecondaryCopiesNotice chose; empty when none.
  const std::string& NoticeText() const { return FNoticeText; }

  // True from the creation until the run has ended.
  bool Running() const { return FRunning; }
  // True when other users were logged in and nothing ran.
  bool RefusedForOtherUsers() const { return FRefusedForOtherUsers; }
  // The body of update Number: the replaced table's, else the window's own.
  TUpdateBody BodyOf(int Number) const;

  // The window's own bodies, RunUpdate321 to RunUpdate348 in number order;
  // an empty entry is an update this version does not carry.
  using TOwnBody = void (TFormUpdates::*)();
  static const std::array<TOwnBody, kUpdateCount>& OwnBodies();

 protected:
  void Created() override;

 private:
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void FormCloseQuery(TPersistent* Sender, bool& CanClose);
  void cxButtonPrintClick(TPersistent* Sender);
  void cxButtonSaveTheLogClick(TPersistent* Sender);
  void cxButtonCloseClick(TPersistent* Sender);

  // Runs nothing while another copy of the program is logged in; true when
  // the run may go on.
  bool NoOtherUsersLoggedIn();
  // Update_Error of a folder made before it was a memo becomes one.
  void MendUpdateErrorColumn();
  // A folder that already holds the series' content without its rows gets
  // them as succeeded.
  void RecordContentAlreadyPresent();
  void RunOneUpdate(int Number);
  void ClosingSequence();

  // One curriculum import (curriculum_import.cpp).
  struct TCurriculumImport;
  void RunCurriculumImport(const TCurriculumImport& Import);
  // The catalogue merge's steps (catalogue_merge.cpp).
  void MergeRetiredItemNumbers();
  void PrepareCatalogue();
  void MergeCatalogueRows();
  void MergeCataloguePictures();
  void CarryDescriptionChanges();
  void MergeCategoriesAndSupersessions();
  // The handbook steps' shared pieces (handbook_section_steps.cpp).
  int AddMissingSections(const std::string& BookRowsSql, bool Verifying, const std::vector<int>& BookIDs = {});
  void CloseHandbookStepTables();

  std::vector<std::string> FLogLines;
  TStringList FDescriptionList;
  std::string FBookIDList;
  std::string FNoticeText;
  bool FRunning = true;
  bool FRefusedForOtherUsers = false;
};

// The proposed name of the saved log: "KS Updates Log v" + the version's
// digits + " " + the date text + ".txt".
std::string UpdatesLogFileName(const std::string& aVersion, TDateTime Moment);

}  // namespace ks
