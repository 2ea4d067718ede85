// The award engine for sections: when a member's section is marked
// completed, or its completion is cleared, it decides which award items the
// member earned or lost.  The rules are curriculum data: the two awards of
// the Gen_Section row, the section-group awards of the book and award set
// (Gen_Section_Group_Award) and the accumulated section awards
// (Gen_Accum_Section_Award).
//
// One run collects its candidates in memTableAward (emptied at the start of
// every run) and creates them in order, each Award row posted by itself; no
// transaction is open, and none while the award message dialog shows.  An
// existing award with the same Person_ID, Book_ID, Item_Number, Award_Info
// and Award_Source is never made twice.  Every award a cleared completion
// removes is journalled first, so a Secondary copy's check-in removes it
// from the Primary too.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/main/kept_query.h"
#include "app/main/main_window_state.h"
#include "platform/runtime/datetime.h"

namespace ksdb {
class TKSDBQuery;
class TKSDBTable;
}

namespace ks {

class TSectionAwards : public virtual TMainWindowState {
 public:
  TSectionAwards();
  ~TSectionAwards() override;

  // Set by the bulk utility "Check All Assigned Handbooks for Missing
  // Awards" while it runs: no awards of the sections themselves, every
  // book's accumulated count raised, received at once, no stock put back.
  bool CheckAllHandbooksForAwardsIsRunning = false;
  // Set by Close of the misc procedures window: the handbook award check
  // stops after its current book.
  bool FCheckAllHandbooksForAwardsWasCancelled = false;

  // The candidates of one award run: table "memTableAward" of database
  // "Memory", opened exclusively, primary index on PrimaryKey (the order
  // of the candidates).  Columns in order: PrimaryKey, Person_ID, Book_ID,
  // Section_ID, Section_Name, Item_Number, Award_Name, Award_Source,
  // Award_Info, Note, Date_Earned, Club_Year, Award_Received, Date_Received,
  // Created, Created_By, Modified, Modified_By, IsSingleSectionAward,
  // IsAccumBookAward.  Null until CreateMemTableAward made it.
  std::unique_ptr<ksdb::TKSDBTable> memTableAward;
  // Makes memTableAward anew (an existing one is freed first), empty.
  void CreateMemTableAward();
  void FreeMemTableAward();
  // memTableAward, made when missing, emptied.
  ksdb::TKSDBTable& EmptiedMemTableAward();

  // After the completion of one member section changed: aCompleted_Date
  // is the new completion date, 0 when it was cleared; anAward_Set is the
  // Award_Set of the member's book, aGroup_Name the section's Group_Name.
  // ShowDialog asks for the award message dialog; InHistoryMode leaves the
  // stock alone.
  void UpdateSectionAwards(int32_t aBook_ID, int32_t aSection_ID, int32_t aPerson_ID, TDateTime aCompleted_Date,
                           const std::string& anAward_Set, const std::string& aGroup_Name, bool ShowDialog,
                           bool InHistoryMode);
  // Appends one candidate: received as option Award_Received says, or for a
  // book of base club "Cubbies" as CubbiesDefaultReceived says, dated
  // aDate when received.  anAward_Info is what the award will carry (a
  // group name, "8 sections"); a single-section award carries its section
  // name instead.
  void AddAwardToMemTable(int32_t aPerson_ID, int32_t aSection_ID, const std::string& aSection_Name,
                          const std::string& anAward_Name, const std::string& anItem_Number,
                          const std::string& anAward_Source, const std::string& anAward_Info, TDateTime aDate,
                          bool IsSingleSectionAward, bool IsAccumBookAward, const std::string& aBookBase_Club);

  // Completed required sections of the member's book that count toward
  // accumulated section awards; the second only those completed by aDate.
  int32_t GetCompletedAccumSectionCountInBook(int32_t aBook_ID, int32_t aPerson_ID);
  int32_t GetCompletedAccumSectionCountInBookToDate(int32_t aBook_ID, int32_t aPerson_ID, TDateTime aCompleted_Date);

  // The award message dialog over the awards of aListOfNewAwardIDs, shown
  // modally (aSection_ID 0 for book awards).  While no unit registered it
  // nothing shows: the awards stand and the list is emptied.  The list is
  // empty afterwards either way.
  void ShowAwardMessageDialog(TDateTime aDefaultDateReceived, const std::string& aBase_Club,
                              const std::string& anAward_Set, int32_t aBook_ID, int32_t aPerson_ID,
                              int32_t aSection_ID);

  // The two options the award rules read (table Option).
  struct TAwardOptions {
    std::string AwardReceived;
    bool InventoryReductionEnabled = false;
  };
  static TAwardOptions ReadAwardOptions();
  // Puts one award item back into stock; a failure shows the warning of a
  // section-related award.  True when it was put back.
  static bool PutSectionAwardItemBack(const std::string& anItem_Number);

 private:
  // One Award row from one candidate; a failure is a line of the log memo
  // and the run goes on.
  void PerformSectionAwardCreation(int32_t aBook_ID, int32_t aSection_ID, bool InHistoryMode,
                                   bool IsSingleSectionAward, const std::string& anAward_Received,
                                   const std::string& anItem_Number, const std::string& anAward_Name,
                                   const std::string& anAward_Source, const std::string& aGroupText,
                                   const std::string& aSection_Name, TDateTime aCompleted_Date, int32_t aPerson_ID,
                                   const TAwardOptions& aOptions);
  // Deletes, each with its journal row, the member's awards that Sql finds
  // (parameters set by Bind), putting back the items that took stock when
  // the options say so; true when one went.
  template <class Bind>
  bool DeleteAwards(TKeptQuery& aSearch, Bind aBind, bool aFirstOnly, const TAwardOptions& aOptions);

  TKeptQuery FGenSection;
  TKeptQuery FGroupAwards;
  TKeptQuery FAccumAwards;
  TKeptQuery FAccumCount, FAccumCountToDate;
  TKeptQuery FAccumRowsUpTo;
  TKeptQuery FAccumAwardsHeld;
  // The Award_IDs a cleared completion removes.
  TKeptQuery FLatestAccumAward, FSectionAwardsHeld, FGroupAwardsHeld;
  TKeptQuery FAwardExists;
  // The club years of the run's earned dates (its awards share one or two).
  std::map<TDateTime, std::string> FRunClubYears;
  // One award, live, to delete it.
  std::unique_ptr<ksdb::TKSDBQuery> FAwardByID;
};

}  // namespace ks
