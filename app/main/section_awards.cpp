/*
 * Works out which awards a completed handbook section brings and writes them, or takes awards back
 * when the completion is cleared. One run of UpdateSectionAwards collects candidates in an
 * in-memory table, then turns each into an Award row unless an equal one exists; a completion date
 * of 0 leads to the deleting branches instead. Stock is lowered as awards are posted and raised
 * again as they are deleted. The bulk flag CheckAllHandbooksForAwardsIsRunning changes several
 * steps, and the main window's aListOfNewAwardIDs carries the posted awards to the dialog and must
 * end each run empty.
 */
#include "app/main/section_awards.h"

#include <memory>
#include <vector>

#include "app/foundation/award_message_dialog.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/main/curriculum_values.h"
#include "app/main/main_routines.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

std::string AwardText(TDataSet* aRow, const char* aName) { return aRow->FieldByName(aName)->AsString(); }

int32_t AwardInt(TDataSet* aRow, const char* aName) {
  TField* f = aRow->FieldByName(aName);
  return f->IsNull() ? 0 : f->AsInteger();
}

// A null date reads as 0, the value that stands for "no date" throughout this code; SetAwardDate
// does the reverse, so an absent date survives the trip through the candidate table.
TDateTime AwardDate(TDataSet* aRow, const char* aName) {
  TField* f = aRow->FieldByName(aName);
  return f->IsNull() ? TDateTime(0) : f->AsDateTime();
}

void SetAwardDate(TDataSet* aRow, const char* aName, TDateTime aDate) {
  if (aDate == 0) aRow->FieldByName(aName)->Clear();
  else aRow->FieldByName(aName)->SetAsDateTime(aDate);
}

// A live result on database "Ravir" whose current row is deleted.
std::unique_ptr<ksdb::TKSDBQuery> LiveAwardQuery(const std::string& aSql) {
  // The query has no owner, so the returned pointer alone keeps it alive. It comes back unopened
  // because the caller still has to bind its parameters.
  auto q = std::make_unique<ksdb::TKSDBQuery>(nullptr);
  q->SetDatabaseName(RavirDatabaseName);
  q->SetSQL(aSql);
  q->SetRequestLive(true);
  return q;
}

// The width of Award.Award_Info: a section or group name (up to 35
// characters) is kept cut to it, so the duplicate check and a cleared
// completion compare the text the row holds.
constexpr size_t kAwardInfoWidth = 25;

// A 30-character name loses its last 5 characters, while one of 25 or fewer comes back whole. Text
// written to Award_Info and text searched for in it must both pass through here.
std::string AwardInfoOf(const std::string& aText) { return aText.substr(0, kAwardInfoWidth); }

// The condition that spares book awards when a completion is cleared.
std::string NotBookAward() { return " and (Award_Source <> " + QuotedSqlText(BookAwardSource) + ")"; }

const char* const kPutBackWarning =
    "The system was unable to add this Section-related award item back into the Inventory count";

}  // namespace

// The SQL texts are kept for the life of the object and run again with new parameters.
// FAccumAwardsHeld and FLatestAccumAward share one pattern, so the awards that are counted are
// also the ones that can be taken back. The latter sorts the newest first, which DeleteAwards
// relies on when it is asked for a single award. Group awards without an item number are left out
// in the query itself.
TSectionAwards::TSectionAwards()
    : FGenSection(
          "select Award_1, Award_2, Award_1_Item_Number, Award_2_Item_Number, Section_Name, Required "
          "from Gen_Section where Section_ID = :vSection_ID"),
      FGroupAwards(
          "select Book_ID, Award_Set, Group_Name, Item_Number, Award_Name from Gen_Section_Group_Award "
          "where (Book_ID = :vBook_ID) and (Award_Set = :vAward_Set) and (Group_Name = :vGroup_Name) "
          "and (Item_Number <> '') "),
      FAccumAwards(
          "select * from gen_accum_section_award where book_id = :vBook_ID and award_set = :vAward_Set "
          "order by book_id, section_count "),
      FAccumCount(
          "select count(Completed) from Section "
          "where (Completed = 'Yes') and (Book_ID = :vBookID) "
          "and (Required = 'Yes') and (Person_ID = :vPersonID) "
          "and (Section_ID in (select section_id from gen_section "
          "where counts_in_accum_award = True and Book_ID = :vBookID))"),
      FAccumCountToDate(
          "select count(Completed) from Section "
          "where (Completed = 'Yes') and (Book_ID = :vBookID) "
          "and (Required = 'Yes') and (Person_ID = :vPersonID) "
          "and (Completed_Date <= :vCompleted_Date) "
          "and (Section_ID in (select section_id from gen_section "
          "where counts_in_accum_award = True and Book_ID = :vBookID))"),
      FAccumRowsUpTo(
          "select * from Gen_Accum_Section_Award where Book_ID = :vBook_ID and Section_Count <= :vCount "
          "and Award_Set = :vAward_Set"),
      FAccumAwardsHeld("select count(*) from award where person_id = :vPerson_ID and book_id = :vBook_ID "
                       "and award_info like " +
                       QuotedSqlText(AccumSectionInfoPattern)),
      FLatestAccumAward("select Award_ID, date_earned, created from award where person_id = :vPerson_ID and book_id = "
                        ":vBook_ID and award_info like " +
                        QuotedSqlText(AccumSectionInfoPattern) + " " + "order by date_earned desc, created desc "),
      FSectionAwardsHeld("select Award_ID from Award where (Person_ID = :vPerson_ID) and (Section_ID = :vSection_ID)" +
                         NotBookAward()),
      FGroupAwardsHeld(
          "select Award_ID from Award where (Person_ID = :vPerson_ID) and (Book_ID = :vBook_ID) "
          "and (Award_Info = :vAward_Info)" +
          NotBookAward()),
      FAwardExists(
          "select count(*) from Award where (Person_ID = :vPerson_ID) and (Book_ID = :vBook_ID) "
          "and (Item_Number = :vItem_Number) and (Award_Info = :vAward_Info) and (Award_Source = :vAward_Source)") {}

TSectionAwards::~TSectionAwards() = default;

// ---- the candidate table

void TSectionAwards::CreateMemTableAward() {
  // The earlier table is let go first, since the new one is created under the same name in the
  // same memory database.
  memTableAward.reset();
  auto table = std::make_unique<ksdb::TKSDBTable>(nullptr);
  table->SetDatabaseName(MemoryDatabaseName);
  table->SetTableName("memTableAward");
  ksdb::TKSDBFieldDefs& f = table->FieldDefs();
  f.Clear();
  f.Add("PrimaryKey", ftAutoInc, 0, true);
  f.Add("Person_ID", ftInteger);
  f.Add("Book_ID", ftInteger);
  f.Add("Section_ID", ftInteger);
  f.Add("Section_Name", ftString, 35);
  f.Add("Item_Number", ftString, 10);
  f.Add("Award_Name", ftString, 45);
  f.Add("Award_Source", ftString, 20);
  // Keep this width equal to kAwardInfoWidth.
  f.Add("Award_Info", ftString, 25);
  f.Add("Note", ftString, 55);
  f.Add("Date_Earned", ftDateTime);
  f.Add("Club_Year", ftString, 10);
  f.Add("Award_Received", ftString, 3);
  f.Add("Date_Received", ftDateTime);
  f.Add("Created", ftDateTime);
  f.Add("Created_By", ftInteger);
  f.Add("Modified", ftDateTime);
  f.Add("Modified_By", ftInteger);
  f.Add("IsSingleSectionAward", ftBoolean);
  f.Add("IsAccumBookAward", ftBoolean);
  table->IndexDefs().Clear();
  table->IndexDefs().Add("", "PrimaryKey", TIndexOptions{ixPrimary});
  // A table of this name left in the memory database is dropped, so the definitions above decide
  // the structure.
  if (table->Exists()) table->DeleteTable();
  table->CreateTable();
  // Exclusive use is set while the table is still closed, so that the open itself takes the table
  // that way.
  table->SetExclusive(true);
  table->Open();
  // The member is set last. If a step above throws, it stays null and the next
  // EmptiedMemTableAward starts over instead of finding a half-made table.
  memTableAward = std::move(table);
}

// Freeing is not final: the next run finds a null pointer and builds the table again.
void TSectionAwards::FreeMemTableAward() { memTableAward.reset(); }

// Every run starts here. Without the emptying, candidates of the section handled before would be
// written again under the present section and member.
ksdb::TKSDBTable& TSectionAwards::EmptiedMemTableAward() {
  if (memTableAward == nullptr) CreateMemTableAward();
  ksdb::TKSDBTable& table = *memTableAward;
  if (!table.Active()) table.Open();
  table.EmptyTable();
  return table;
}

// Moves the shared option table to its first row, which holds the settings. With no row at all the
// defaults of TAwardOptions apply.
TSectionAwards::TAwardOptions TSectionAwards::ReadAwardOptions() {
  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  option.First();
  TAwardOptions o;
  if (option.IsEmpty()) return o;
  o.AwardReceived = option.FieldByName("Award_Received")->AsString();
  o.InventoryReductionEnabled = option.FieldByName("Inventory_Reduction_Enabled")->AsBoolean();
  return o;
}

void TSectionAwards::AddAwardToMemTable(int32_t aPerson_ID, int32_t aSection_ID, const std::string& aSection_Name,
                                        const std::string& anAward_Name, const std::string& anItem_Number,
                                        const std::string& anAward_Source, const std::string& anAward_Info,
                                        TDateTime aDate, bool IsSingleSectionAward, bool IsAccumBookAward,
                                        const std::string& aBookBase_Club) {
  // There is no null check here: the table must have been prepared by EmptiedMemTableAward earlier
  // in the run.
  ksdb::TKSDBTable& m = *memTableAward;
  m.Append();
  m.FieldByName("Person_ID")->SetAsInteger(aPerson_ID);
  m.FieldByName("Section_ID")->SetAsInteger(aSection_ID);
  m.FieldByName("Section_Name")->SetAsString(aSection_Name);
  m.FieldByName("Item_Number")->SetAsString(anItem_Number);
  m.FieldByName("Award_Name")->SetAsString(anAward_Name);
  m.FieldByName("Award_Source")->SetAsString(anAward_Source);
  m.FieldByName("Award_Info")->SetAsString(anAward_Info);
  SetAwardDate(&m, "Date_Earned", aDate);
  m.FieldByName("IsSingleSectionAward")->SetAsBoolean(IsSingleSectionAward);
  m.FieldByName("IsAccumBookAward")->SetAsBoolean(IsAccumBookAward);
  // Whether the award counts as already handed over is settled per candidate: the Cubbies base
  // club follows the main window's own setting, the other clubs the option row.
  bool received = false;
  if (aBookBase_Club == CubbiesBaseClub) received = RoutinesOf(*this).CubbiesDefaultReceived;
  else received = ReadAwardOptions().AwardReceived == "Yes";
  m.FieldByName("Award_Received")->SetAsString(received ? "Yes" : "No");
  // An award handed over at once is received on the day it was earned; otherwise the received date
  // stays null.
  SetAwardDate(&m, "Date_Received", received ? aDate : TDateTime(0));
  m.Post();
}

// ---- counts

int32_t TSectionAwards::GetCompletedAccumSectionCountInBook(int32_t aBook_ID, int32_t aPerson_ID) {
  // Optional sections, and those the curriculum does not flag with counts_in_accum_award, leave
  // this count unchanged however many are completed.
  return FAccumCount.IntWith([&](TRavirQuery& q) { q.Int("vBookID", aBook_ID).Int("vPersonID", aPerson_ID); });
}

int32_t TSectionAwards::GetCompletedAccumSectionCountInBookToDate(int32_t aBook_ID, int32_t aPerson_ID,
                                                                  TDateTime aCompleted_Date) {
  // The date limit is inclusive and gives the count as it stood that day. With counted sections
  // completed on the 1st, 8th and 15th, asking for the 8th gives 2, so a bulk run can find which
  // completion reached a threshold.
  return FAccumCountToDate.IntWith([&](TRavirQuery& q) { q.Int("vBookID", aBook_ID).Int("vPersonID", aPerson_ID).Date("vCompleted_Date", aCompleted_Date); });
}

// ---- the dialog

void TSectionAwards::ShowAwardMessageDialog(TDateTime aDefaultDateReceived, const std::string& aBase_Club,
                                            const std::string& anAward_Set, int32_t aBook_ID, int32_t aPerson_ID,
                                            int32_t aSection_ID) {
  // This is a reference to the main window's list, not a copy. It is emptied on each way out, or
  // the next run would present these awards again as new.
  TStringList& ids = RoutinesOf(*this).aListOfNewAwardIDs;
  TForm* dialog = TFormManager::CreateDialog(AwardMessageDialogClass, Application);
  if (dialog != nullptr) {
    // The values are handed over through the interface, so this code needs no knowledge of the
    // dialog's class. They must be set before the modal call below, which also frees the dialog.
    if (auto* award = dynamic_cast<IAwardMessageDialog*>(dialog)) {
      award->SetDefaultDateReceived(aDefaultDateReceived);
      award->SetBase_Club(aBase_Club);
      award->SetFormAward_Set(anAward_Set);
      award->SetFormBook_ID(aBook_ID);
      award->SetFormPerson_ID(aPerson_ID);
      award->SetFormSection_ID(aSection_ID);
    }
    try {
      ShowModalAndFree(dialog);
    } catch (...) {
      ids.Clear();
      throw;
    }
  }
  ids.Clear();
}

// ---- stock

bool TSectionAwards::PutSectionAwardItemBack(const std::string& anItem_Number) {
  // The result tells whether the count was raised. DeleteAwards does not act on a false, so the
  // award stays deleted and the user is left with the warning.
  if (UpdateInventoryCount(anItem_Number, 1)) return true;
  ShowWarningMessage(kPutBackWarning);
  return false;
}

// ---- one award

void TSectionAwards::PerformSectionAwardCreation(int32_t aBook_ID, int32_t aSection_ID, bool InHistoryMode,
                                                 bool IsSingleSectionAward, const std::string& anAward_Received,
                                                 const std::string& anItem_Number, const std::string& anAward_Name,
                                                 const std::string& anAward_Source, const std::string& aGroupText,
                                                 const std::string& aSection_Name, TDateTime aCompleted_Date,
                                                 int32_t aPerson_ID, const TAwardOptions& aOptions) {
  TMainWindowRoutines& main = RoutinesOf(*this);
  // A single-section award is identified by its section name, the others by the group name or the
  // accumulated count text passed as aGroupText.
  const std::string info = AwardInfoOf(IsSingleSectionAward ? aSection_Name : aGroupText);
  // Person, book, item, info and source make an award unique. The date is not compared, so
  // completing a section again on another day adds no second award.
  const bool exists = FAwardExists.IntWith([&](TRavirQuery& q) {
    q.Int("vPerson_ID", aPerson_ID).Int("vBook_ID", aBook_ID).Str("vItem_Number", anItem_Number);
    q.Str("vAward_Info", info).Str("vAward_Source", anAward_Source);
  }) > 0;
  if (exists) return;
  const std::string filing = GetPersonFilingName(aPerson_ID);
  const std::string earned = filing + " earned " + info + " " + anAward_Name + " on " + DateToStr(aCompleted_Date);
  ksdb::TKSDBTable& award = OpenShared(DM1()->tblAward);
  bool tookStock = false;
  try {
    // A bulk run records every award as received, whatever the candidate says.
    const bool received = CheckAllHandbooksForAwardsIsRunning || anAward_Received == "Yes";
    award.Append();
    award.FieldByName("Person_ID")->SetAsInteger(aPerson_ID);
    award.FieldByName("Book_ID")->SetAsInteger(aBook_ID);
    award.FieldByName("Section_ID")->SetAsInteger(aSection_ID);
    award.FieldByName("Award_Source")->SetAsString(anAward_Source);
    award.FieldByName("Award_Info")->SetAsString(info);
    award.FieldByName("Award_Name")->SetAsString(anAward_Name);
    award.FieldByName("Item_Number")->SetAsString(anItem_Number);
    SetAwardDate(&award, "Date_Earned", aCompleted_Date);
    // The club year is looked up once per distinct date and reused for later awards of the run;
    // UpdateSectionAwards clears the cache at its start.
    auto year = FRunClubYears.find(aCompleted_Date);
    if (year == FRunClubYears.end())
      year = FRunClubYears.emplace(aCompleted_Date, GetClubYearEncompassingADate(aCompleted_Date)).first;
    award.FieldByName("Club_Year")->SetAsString(year->second);
    award.FieldByName("Award_Received")->SetAsString(received ? "Yes" : "No");
    SetAwardDate(&award, "Date_Received", received ? aCompleted_Date : TDateTime(0));
    StampCreatedAndModified(&award);
    award.FieldByName("Note")->SetAsString("Completed " + info + " in " + GetBookName(aBook_ID));
    // The flag starts false and turns true only after the count was really lowered. DeleteAwards
    // returns an item to stock by this flag, so it must not claim an item that was never taken.
    award.FieldByName("AdjustInventory")->SetAsBoolean(false);
    // The stock call stands last because it has an effect: with reduction switched off or in
    // history mode it must not run at all.
    if (aOptions.InventoryReductionEnabled && !InHistoryMode && UpdateInventoryCount(anItem_Number, -1)) {
      tookStock = true;
      award.FieldByName("AdjustInventory")->SetAsBoolean(true);
    }
    award.Post();
    // The new ID can be read only after the Post, so an award that fails to post does not reach
    // the dialog.
    main.aListOfNewAwardIDs.Add(IntToStr(award.LastAutoIncValue()));
    main.AddLineToLogMemo(earned);
  } catch (const std::exception&) {
    // Errors end here and the run goes on with its next candidate. The unfinished row is cancelled
    // so that the shared award table is not left in insert state.
    try {
      if (award.State() == dsInsert || award.State() == dsEdit) award.Cancel();
      // The item left the stock for an award that does not exist.
      if (tookStock) UpdateInventoryCount(anItem_Number, 1);
    } catch (const std::exception&) {
      // The line below reports the award; the stock routine logs its own.
    }
    main.AddLineToLogMemo(">>> Unable to create record: " + earned);
  }
}

// ---- removal

template <class Bind>
bool TSectionAwards::DeleteAwards(TKeptQuery& aSearch, Bind aBind, bool aFirstOnly, const TAwardOptions& aOptions) {
  // The awards are read first and deleted one by one through a live result
  // of their own key: a live result that is ordered does not delete from
  // the table.
  std::vector<int32_t> ids;
  {
    TRavirQuery& found = aSearch.Use();
    aBind(found);
    ksdb::TKSDBQuery& r = found.Open();
    // With aFirstOnly the loop stops once one ID is held, so the order of the search query decides
    // which award goes.
    for (; !r.Eof() && !(aFirstOnly && !ids.empty()); r.Next()) ids.push_back(AwardInt(&r, "Award_ID"));
    aSearch.Close();
  }
  // Made at the first deletion and reused afterwards; each round closes it, binds the next key and
  // opens it again.
  if (FAwardByID == nullptr) FAwardByID = LiveAwardQuery("select * from Award where Award_ID = :vAward_ID");
  ksdb::TKSDBQuery& award = *FAwardByID;
  // A bulk run returns nothing to stock.
  const bool putBack = aOptions.InventoryReductionEnabled && !CheckAllHandbooksForAwardsIsRunning;
  bool deleted = false;
  for (int32_t id : ids) {
    award.Close();
    award.ParamByName("vAward_ID")->SetAsInteger(id);
    award.Open();
    // The award may have disappeared since its ID was collected; that is no error.
    if (award.IsEmpty()) continue;
    // Item and flag are read now, because the row is gone once DeleteAward succeeds.
    const std::string item = AwardText(&award, "Item_Number");
    const bool adjusted = award.FieldByName("AdjustInventory")->AsBoolean();
    const bool gone = RoutinesOf(*this).DeleteAward(&award, false);
    award.Close();
    // A refused deletion ends the whole loop. Awards deleted before it stay deleted, and the
    // result still reports them as a change.
    if (!gone) break;
    deleted = true;
    if (putBack && adjusted) PutSectionAwardItemBack(item);
  }
  return deleted;
}

// ---- the run

void TSectionAwards::UpdateSectionAwards(int32_t aBook_ID, int32_t aSection_ID, int32_t aPerson_ID,
                                         TDateTime aCompleted_Date, const std::string& anAward_Set,
                                         const std::string& aGroup_Name, bool ShowDialog, bool InHistoryMode) {
  TMainWindowRoutines& main = RoutinesOf(*this);
  // Everything up to the test of aCompleted_Date only gathers candidates; no Award row is written
  // or deleted before that point.
  ksdb::TKSDBTable& candidates = EmptiedMemTableAward();
  FRunClubYears.clear();
  // Read once, so all awards of the run follow the same inventory setting.
  const TAwardOptions options = ReadAwardOptions();
  const std::string baseClub = GetBookBaseClub(aBook_ID);
  bool hasAwards = false, groupOrAccumFound = false, changed = false;
  const auto add = [&](const std::string& aSectionName, const std::string& aName, const std::string& aItem,
                       const char* aSource, const std::string& aInfo, TDateTime aDate, bool aSingle) {
    AddAwardToMemTable(aPerson_ID, aSection_ID, aSectionName, aName, aItem, aSource, aInfo, aDate, aSingle, false,
                       baseClub);
    changed = true;
  };

  // The curriculum's row of the section.
  struct {
    // When the curriculum has no row for the section, Found stays false and the section's own and
    // accumulated awards are skipped, while group awards remain possible.
    bool Found = false;
    std::string Award1, Award2, Item1, Item2, Name, Required;
  } section;
  {
    TRavirQuery& q = FGenSection.Use();
    q.Int("vSection_ID", aSection_ID);
    ksdb::TKSDBQuery& r = q.Open();
    if (!r.Eof()) {
      section.Found = true;
      section.Award1 = AwardText(&r, "Award_1");
      section.Award2 = AwardText(&r, "Award_2");
      section.Item1 = AwardText(&r, "Award_1_Item_Number");
      section.Item2 = AwardText(&r, "Award_2_Item_Number");
      section.Name = AwardText(&r, "Section_Name");
      section.Required = AwardText(&r, "Required");
    }
    r.Close();
  }

  // The section's own awards.
  if (!CheckAllHandbooksForAwardsIsRunning && section.Found) {
    // The section's own awards are left out of a bulk run; that run adds group and accumulated
    // awards only.
    hasAwards = !section.Award1.empty() || !section.Award2.empty();
    if (!section.Item1.empty())
      add(section.Name, section.Award1, section.Item1, SectionAwardSource, section.Name, aCompleted_Date, true);
    if (!section.Item2.empty())
      add(section.Name, section.Award2, section.Item2, SectionAwardSource, section.Name, aCompleted_Date, true);
  }

  // The group's awards, once every section of the group is completed.
  if (!aGroup_Name.empty() && main.AllSectionsInTheGroupCompleted(aPerson_ID, aBook_ID, aGroup_Name)) {
    // The group is earned on the date of its last completed section, not on the date passed in. If
    // the section now entered is dated the 8th and another was completed on the 15th, the award
    // carries the 15th.
    const TDateTime date = main.GetLastCompletedSectionDateInGroup(aPerson_ID, aBook_ID, aGroup_Name);
    struct TGroupAward {
      std::string Item, Name;
    };
    // The rows are copied and the query closed first, because the loop below calls routines that
    // run queries of their own.
    std::vector<TGroupAward> rows;
    {
      TRavirQuery& q = FGroupAwards.Use();
      q.Int("vBook_ID", aBook_ID).Str("vAward_Set", anAward_Set).Str("vGroup_Name", aGroup_Name);
      ksdb::TKSDBQuery& r = q.Open();
      for (; !r.Eof(); r.Next()) rows.push_back({AwardText(&r, "Item_Number"), AwardText(&r, "Award_Name")});
      r.Close();
    }
    if (!rows.empty()) groupOrAccumFound = true;
    const bool jewels = anAward_Set == JewelsAwardSet;
    // An empty item number means there is no wing badge to add, and addWingBadge then does
    // nothing.
    const std::string wingBadge = jewels ? GetWingBadgeItemNumber(aBook_ID, anAward_Set) : std::string();
    const auto addWingBadge = [&] {
      // A member who already has the badge gets no other. Two jewels in one group may both propose
      // it, but both candidates carry the same item, info and source, so once the first is posted
      // the duplicate check stops the second.
      if (wingBadge.empty() || GetWingBadgeAwardCount(aPerson_ID, aBook_ID, anAward_Set) > 0) return;
      add(section.Name, GetInventoryDescription(wingBadge), wingBadge, SectionGroupAwardSource, aGroup_Name, date,
          false);
    };
    for (const TGroupAward& g : rows) {
      // A badge listed among the group's awards takes the same path as one brought by a jewel, so
      // the check on badges already held applies to it too.
      if (jewels && !wingBadge.empty() && g.Item == wingBadge) {
        addWingBadge();
        continue;
      }
      add(section.Name, g.Name, g.Item, SectionGroupAwardSource, aGroup_Name, date, false);
      // A jewel brings the badge along even where the group's list does not name it.
      if (jewels && IsWingBadgeJewelItem(g.Item)) addWingBadge();
    }
  }

  // Accumulated section awards, for a required section of a book whose
  // award set has them.
  bool accumApply = false;
  // Pairs of the section count that earns an award and its item number, in rising order of count.
  std::vector<std::pair<int32_t, std::string>> accumRows;
  if (section.Found && section.Required == "Yes") {
    TRavirQuery& q = FAccumAwards.Use();
    q.Int("vBook_ID", aBook_ID).Str("vAward_Set", anAward_Set);
    ksdb::TKSDBQuery& r = q.Open();
    for (; !r.Eof(); r.Next()) accumRows.push_back({AwardInt(&r, "Section_Count"), AwardText(&r, "Item_Number")});
    r.Close();
    accumApply = !accumRows.empty();
  }
  // The count an interactive completion earns by; a cleared completion
  // takes back by the same count, or a book outside the raised ones would
  // keep an award it no longer holds.
  const auto accumSectionCount = [&] {
    return GetCompletedAccumSectionCountInBook(aBook_ID, aPerson_ID) +
           (IsRaisedAccumSectionBook(aBook_ID) ? AccumSectionCountRaise : 0);
  };
  if (accumApply && aCompleted_Date > 0) {
    const bool bulk = CheckAllHandbooksForAwardsIsRunning;
    // A bulk run counts up to the completion date and adds the raise for every book; an
    // interactive one counts all completions and adds it only for the raised books.
    const int32_t count =
        bulk ? GetCompletedAccumSectionCountInBookToDate(aBook_ID, aPerson_ID, aCompleted_Date) + AccumSectionCountRaise
             : accumSectionCount();
    for (const auto& [sectionCount, item] : accumRows) {
      // The count must match exactly. An award set at 10 is earned by the completion that brings
      // the count to 10; at 11 it is not proposed again.
      if (sectionCount != count) continue;
      const std::string info = IntToStr(count) + AccumSectionInfoSuffix;
      if (!bulk) {
        groupOrAccumFound = true;
        // An interactive award is dated by the last completed required section, which may differ
        // from the date being entered.
        add(section.Name, GetInventoryDescription(item), item, SectionGroupAwardSource, info,
            main.GetLastCompletedReqSectionDate(aPerson_ID, aBook_ID), false);
      } else if (!candidates.Locate("Person_ID;Section_ID;Section_Name;Item_Number",
                                    VarArrayOf({aPerson_ID, aSection_ID, info, item}), {})) {
        groupOrAccumFound = true;
        // The count text is stored as the section name as well, because the Locate above searches
        // for it in that field.
        add(info, GetInventoryDescription(item), item, SectionGroupAwardSource, info, aCompleted_Date, false);
      }
      // One completion earns at most one accumulated award, even if two rows name the same count.
      break;
    }
  }

  if (aCompleted_Date != 0) {
    if (hasAwards || groupOrAccumFound) {
      for (candidates.First(); !candidates.Eof(); candidates.Next()) {
        PerformSectionAwardCreation(aBook_ID, aSection_ID, InHistoryMode,
                                    candidates.FieldByName("IsSingleSectionAward")->AsBoolean(),
                                    AwardText(&candidates, "Award_Received"), AwardText(&candidates, "Item_Number"),
                                    AwardText(&candidates, "Award_Name"), AwardText(&candidates, "Award_Source"),
                                    AwardText(&candidates, "Award_Info"), AwardText(&candidates, "Section_Name"),
                                    AwardDate(&candidates, "Date_Earned"), aPerson_ID, options);
      }
      changed = true;
    }
    // Suppression affects the message only; the awards are already posted by now.
    if ((baseClub == CubbiesBaseClub && main.SuppressAwardMessagesForCubbies) || main.SuppressAwardMessagesForAllClubs)
      ShowDialog = false;
    if (main.aListOfNewAwardIDs.Count() > 0) {
      if (ShowDialog) ShowAwardMessageDialog(aCompleted_Date, baseClub, anAward_Set, aBook_ID, aPerson_ID, aSection_ID);
      else main.aListOfNewAwardIDs.Clear();
    }
  } else if (accumApply) {
    // The latest accumulated award goes when the member holds more of them
    // than the remaining count justifies.
    const int32_t count = accumSectionCount();
    // Counts the thresholds the remaining sections still reach. With awards at 5, 10 and 15 and a
    // count that fell from 10 to 9, one is justified; a member holding two loses the newest.
    TRavirQuery& rows = FAccumRowsUpTo.Use();
    rows.Int("vBook_ID", aBook_ID).Int("vCount", count).Str("vAward_Set", anAward_Set);
    const int32_t justified = rows.RowCount();
    rows.Query().Close();
    const int32_t held =
        FAccumAwardsHeld.IntWith([&](TRavirQuery& q) { q.Int("vPerson_ID", aPerson_ID).Int("vBook_ID", aBook_ID); });
    if (held > justified) {
      // The operator |= always evaluates its right side. Written with ||, the deletion would be
      // skipped whenever changed was already true.
      changed |= DeleteAwards(
          FLatestAccumAward, [&](TRavirQuery& q) { q.Int("vPerson_ID", aPerson_ID).Int("vBook_ID", aBook_ID); }, true,
          options);
    }
  } else {
    // Matched by person and section alone, so all awards tied to this section go except those from
    // a book.
    changed |= DeleteAwards(
        FSectionAwardsHeld, [&](TRavirQuery& q) { q.Int("vPerson_ID", aPerson_ID).Int("vSection_ID", aSection_ID); },
        false, options);
    // Without a group name the rule would match every award of the book
    // that carries no Award_Info.
    if (!aGroup_Name.empty()) {
      changed |= DeleteAwards(
          FGroupAwardsHeld,
          [&](TRavirQuery& q) {
            // The name is cut as it was when the award was written; a longer group name would
            // otherwise match nothing and its awards would stay.
            q.Int("vPerson_ID", aPerson_ID).Int("vBook_ID", aBook_ID).Str("vAward_Info", AwardInfoOf(aGroup_Name));
          },
          false, options);
    }
  }

  // The lists are refreshed once at the end of the run, not per award, and only where a form
  // manager exists.
  if (changed && FormManager() != nullptr) {
    FormManager()->RefreshAList(0);
    FormManager()->RefreshInventoryItem();
  }
}

}  // namespace ks
