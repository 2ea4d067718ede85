/*
 * Decides which active members have earned a club or church attendance award and writes the Award
 * records. ReviewMembers loads the rules per base club and category, then the members, and walks
 * them one by one. For each it compares CountAbsencesInTerm with the rule's allowance and calls
 * CreateAttendanceAward, which checks for duplicates and posts in a transaction of its own.
 * FCriteria, FRules, FBaseClubs and FReduceStock hold the state of the current run and are set
 * again at its start, so the helpers that read them depend on ReviewMembers having begun.
 */
#include "app/programme/attendance_awards_run.h"

#include <exception>
#include <string>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "app/main/main_routines.h"
#include "app/main/section_awards.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// Counts sessions where the member was neither present nor excused. Both tables must have a row
// for the session date, so a club session without a Person_Session row for the member is not
// counted. The two quarter parameters are equal when the term is one quarter.
const char* const kAbsencesSql =
    "select count(*) from Person_Session PS, Club_Session CS "
    "where (PS.Person_ID = :vPerson_ID) and (PS.%A = 0) and (PS.%E = 0) "
    "and (CS.Club_Name = :vClub_Name) and (CS.Club_Year = :vClub_Year) "
    "and (CS.Session_Date = PS.Session_Date) and ((CS.Quarter = :vQuarter1) or (CS.Quarter = :vQuarter2))";

// Column names cannot be bound as parameters, so they are put into the text. Each mark occurs once
// in the template, and only its first occurrence is replaced.
std::string AbsencesSql(const char* anAttend, const char* anExcused) {
  std::string sql = kAbsencesSql;
  sql.replace(sql.find("%A"), 2, anAttend);
  sql.replace(sql.find("%E"), 2, anExcused);
  return sql;
}

std::string IncompleteText(const char* aFirstSentence) {
  return std::string(aFirstSentence) +
         " Before you can run this procedure you will need to go to Admin > Awards > Attendance Awards and "
         "specify which clubs should be included and the appropriate Award for each." +
         LineBreak + LineBreak +
         "Note: Each Attendance Award must have the Inventory Item # filled in. If you discover any blank Item #s, "
         "reselect the Award Name and the Item # will be looked up for you. Also make sure that a Term is "
         "selected.";
}

// With 12 eligible and 10 created the note about existing awards is added; with 12 and 12 it is
// left out.
std::string Summary(int32_t anEligible, int32_t aCreated, const char* aKind, const char* aMatching) {
  std::string text = IntToStr(anEligible) + " members were eligible for a " + aKind + " Award, and " +
                     IntToStr(aCreated) + " Award records were created.";
  if (anEligible != aCreated)
    text += std::string(LineBreak) + LineBreak + "Note: The counts differ because one or more matching " + aMatching +
            " Award records already exist.";
  return text;
}

bool IsFirstQuarterOfSemester(const std::string& aQuarter) { return aQuarter == "1st" || aQuarter == "3rd"; }

}  // namespace

// The two absence counters share one SQL template and differ only in the attendance columns. The
// queries are members so that the walk can run them again for each person with new values, without
// building the SQL each time.
TAttendanceAwardsRun::TAttendanceAwardsRun()
    : FClubAbsences(AbsencesSql("Attend", "Attend_Excused")),
      FChurchAbsences(AbsencesSql("SS_Attend", "SS_Attend_Excused")),
      FAwardExists(
          "select count(*) from Award where (Person_ID = :vPerson_ID) and (Item_Number = :vItem_Number) "
          "and (Award_Source = :vAward_Source) and (Award_Info = :vAward_Info)"),
      FPrimaryBook("select Primary_Book_ID from Person where Person_ID = :vPerson_ID") {}

TAttendanceAwardsRun::~TAttendanceAwardsRun() = default;

// Returns an empty text when every included rule has a name, an item number and a term spelled
// exactly "Quarter" or "Semester". Rules that are not included may be incomplete. If both
// categories have gaps, only the club message is given; the church one appears once the club rules
// are filled in.
std::string TAttendanceAwardsRun::IncompleteCriteriaMessage() {
  TRavirQuery q(
      "select Category, Award_Name, Award_Item_Number, Award_Term from Gen_Attendance_Award "
      "where Include = True");
  bool club = false, church = false;
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
    const std::string term = r.FieldByName("Award_Term")->AsString();
    const bool incomplete = r.FieldByName("Award_Name")->AsString().empty() ||
                            r.FieldByName("Award_Item_Number")->AsString().empty() ||
                            (term != "Quarter" && term != "Semester");
    if (!incomplete) continue;
    const std::string category = r.FieldByName("Category")->AsString();
    if (category == "Club") club = true;
    else if (category == "SS") church = true;
  }
  if (club) return IncompleteText("The Club Attendance Award criteria is incomplete.");
  if (church) return IncompleteText("The Church Attendance Award criteria is incomplete.");
  return std::string();
}

// For the 3rd quarter this gives "<year> 3rd Quarter" or, with a semester term, "<year> 2nd
// Semester". AwardExists compares this text with stored awards, so a change of format would make a
// repeated run create the same awards again.
std::string TAttendanceAwardsRun::AwardInfo(const std::string& aClub_Year, const std::string& aQuarter,
                                            const std::string& aTerm) {
  std::string period = aQuarter;
  if (aTerm == "Semester") period = (aQuarter == "1st" || aQuarter == "2nd") ? "1st" : "2nd";
  return aClub_Year + " " + period + " " + aTerm;
}

std::string TAttendanceAwardsRun::ClubSummary() const {
  return Summary(ClubEligible, ClubCreated, "Club Attendance", "Attendance");
}

std::string TAttendanceAwardsRun::ChurchSummary() const {
  return Summary(ChurchEligible, ChurchCreated, "Church Attendance", "Church Attendance");
}

// Returns null when the base club has no row for the category. The pointer leads into FRules and
// stays good until the next run clears it.
const TAttendanceRule* TAttendanceAwardsRun::Rule(const std::string& aBase_Club, const char* aCategory) const {
  const auto at = FRules.find({aBase_Club, aCategory});
  return at == FRules.end() ? nullptr : &at->second;
}

// Looks each club up once per run. The stored answers hold only for the club year of FCriteria,
// which is why ReviewMembers clears them.
std::string TAttendanceAwardsRun::BaseClub(const std::string& aClub_Name) {
  const auto at = FBaseClubs.find(aClub_Name);
  if (at != FBaseClubs.end()) return at->second;
  return FBaseClubs[aClub_Name] = GetBaseClubOfClubName(FCriteria.ClubYear, aClub_Name);
}

int32_t TAttendanceAwardsRun::CountAbsencesInTerm(int32_t aPerson_ID, const std::string& aClub_Name,
                                                  const std::string& aTerm, const std::string& aQuarter,
                                                  bool aChurch) {
  std::string first = aQuarter, second = aQuarter;
  if (aTerm == "Semester") {
    // A semester can be judged only in its closing quarter. The value 99 stands for "too many
    // absences" and fails the comparison as long as the rule allows fewer than 99.
    if (IsFirstQuarterOfSemester(aQuarter)) return 99;
    // For a semester ending in the 4th quarter the count covers "3rd" and "4th". For a quarter
    // term both names remain "4th".
    first = aQuarter == "2nd" ? "1st" : "3rd";
  }
  // ReviewMembers always fills in the year, so the fallback serves a call made before a run has
  // set the criteria.
  const std::string year = FCriteria.ClubYear.empty() ? CurrentClubYear() : FCriteria.ClubYear;
  return (aChurch ? FChurchAbsences : FClubAbsences).IntWith([&](TRavirQuery& q) {
    q.Int("vPerson_ID", aPerson_ID)
        .Str("vClub_Name", aClub_Name)
        .Str("vClub_Year", year)
        .Str("vQuarter1", first)
        .Str("vQuarter2", second);
  });
}

// An award counts as the same when person, item, source and period text all agree. Another item
// for the same period is therefore not a duplicate.
bool TAttendanceAwardsRun::AwardExists(int32_t aPerson_ID, const std::string& anItem, const std::string& aSource,
                                       const std::string& anAward_Info) {
  return FAwardExists.IntWith([&](TRavirQuery& q) {
           q.Int("vPerson_ID", aPerson_ID)
               .Str("vItem_Number", anItem)
               .Str("vAward_Source", aSource)
               .Str("vAward_Info", anAward_Info);
         }) > 0;
}

// Normally returns the item of the rule. Only when a club rule names one of the two Jewels items
// does the member's primary book decide between them: a rule with the old item still gives the new
// one if the book's set is "Jewels". Any other set keeps the rule's item, and church awards are
// never exchanged. Without a rule the result is empty.
std::string TAttendanceAwardsRun::ItemFor(int32_t aPerson_ID, const std::string& aSource,
                                          const std::string& aBase_Club) {
  const bool club = aSource == ClubAttendanceSource;
  const TAttendanceRule* rule = Rule(aBase_Club, club ? "Club" : "SS");
  std::string item = rule != nullptr ? rule->ItemNumber : std::string();
  if (club && (item == OldJewelsAttendanceItem || item == JewelsAttendanceItem)) {
    const int32_t book = FPrimaryBook.IntWith([&](TRavirQuery& q) { q.Int("vPerson_ID", aPerson_ID); });
    const std::string set = GetBookAwardSet(aPerson_ID, book);
    if (set == "Old Jewels") item = OldJewelsAttendanceItem;
    else if (set == "Jewels") item = JewelsAttendanceItem;
  }
  return item;
}

// Must run inside the caller's transaction, because it changes both the stock count and the Award
// table. The stock comes first, as its outcome is stored in AdjustInventory.
void TAttendanceAwardsRun::PostAward(int32_t aPerson_ID, const std::string& anItem, const std::string& aName,
                                     const std::string& aSource, const std::string& anAward_Info) {
  const bool adjusted = FReduceStock && UpdateInventoryCount(anItem, -1);
  ksdb::TKSDBTable& award = OpenShared(DM1()->tblAward);
  award.Append();
  try {
    award.FieldByName("Person_ID")->SetAsInteger(aPerson_ID);
    award.FieldByName("Award_Info")->SetAsString(anAward_Info);
    award.FieldByName("Award_Name")->SetAsString(aName);
    award.FieldByName("Item_Number")->SetAsString(anItem);
    award.FieldByName("Club_Year")->SetAsString(FCriteria.ClubYear);
    if (FCriteria.AwardReceived) {
      award.FieldByName("Award_Received")->SetAsString("Yes");
      award.FieldByName("Date_Received")->SetAsDateTime(FCriteria.DateReceived);
    } else {
      award.FieldByName("Award_Received")->SetAsString("No");
      award.FieldByName("Date_Received")->Clear();
    }
    award.FieldByName("AdjustInventory")->SetAsBoolean(adjusted);
    award.FieldByName("Award_Source")->SetAsString(aSource);
    award.FieldByName("Date_Earned")->SetAsDateTime(FCriteria.DateEarned);
    award.FieldByName("Note")->SetAsString(anAward_Info);
    StampCreatedAndModified(&award);
    award.Post();
  } catch (...) {
    // The table is shared, so a half-filled record must not be left pending for its next user. The
    // exception goes on to the caller, which rolls back.
    if (award.State() == dsInsert || award.State() == dsEdit) award.Cancel();
    throw;
  }
}

// Returns false when the award already exists and nothing was written. True counts as one award,
// even if a wing badge was posted with it. The duplicate check comes before the transaction, so a
// repeated run opens none for members already served.
bool TAttendanceAwardsRun::CreateAttendanceAward(int32_t aPerson_ID, const std::string& aSource,
                                                 const std::string& aBase_Club, const std::string& anAward_Info) {
  const std::string item = ItemFor(aPerson_ID, aSource, aBase_Club);
  if (AwardExists(aPerson_ID, item, aSource, anAward_Info)) return false;
  std::string name = GetInventoryDescription(item);
  if (name.empty()) name = UnknownAttendanceAwardName;
  // The award, its badge and the stock changes of both are kept or undone together.
  TDatabaseTransaction transaction;
  try {
    PostAward(aPerson_ID, item, name, aSource, anAward_Info);
    if (item == JewelsAttendanceItem) {
      const int32_t book = GetPrimaryBookID(aPerson_ID);
      // The badge goes along only with the first Jewels award: none may be counted yet for this
      // book, an item number must exist for it, and the same badge must not already be recorded
      // for this period.
      if (GetWingBadgeAwardCount(aPerson_ID, book, "Jewels") == 0) {
        const std::string badge = GetWingBadgeItemNumber(book, "Jewels");
        if (!badge.empty() && !AwardExists(aPerson_ID, badge, aSource, anAward_Info)) {
          std::string badgeName = GetInventoryDescription(badge);
          if (badgeName.empty()) badgeName = UnknownAttendanceAwardName;
          PostAward(aPerson_ID, badge, badgeName, aSource, anAward_Info);
        }
      }
    }
    transaction.Commit();
  } catch (...) {
    transaction.Rollback();
    // The cursor forgets the rows the rollback took back.
    if (DM1()->tblAward->Active()) DM1()->tblAward->Refresh();
    throw;
  }
  return true;
}

// Returns true when the walk ended or was cancelled, and false when the review of a member threw.
// Results are left in the lists and counters, which are reset first so that a second run does not
// add to the first.
bool TAttendanceAwardsRun::ReviewMembers(const TAttendanceAwardCriteria& aCriteria,
                                         const TAfterMember& aAfterMember) {
  FCriteria = aCriteria;
  // Settled once here, so that the member query, the absence counts and the award texts all use
  // the same year.
  if (FCriteria.ClubYear.empty()) FCriteria.ClubYear = CurrentClubYear();
  ClubList.clear();
  ChurchList.clear();
  ClubEligible = ClubCreated = ChurchEligible = ChurchCreated = 0;
  Cancelled = false;
  FBaseClubs.clear();
  FRules.clear();
  {
    TRavirQuery q(
        "select Base_Club, Category, Include, Award_Term, Max_Unexcused, Award_Name, Award_Item_Number "
        "from Gen_Attendance_Award");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
      TAttendanceRule rule;
      TField* include = r.FieldByName("Include");
      // A NULL Include counts as not included, and a NULL allowance below means that no unexcused
      // absence is permitted.
      rule.Include = !include->IsNull() && include->AsBoolean();
      rule.Term = r.FieldByName("Award_Term")->AsString();
      TField* max = r.FieldByName("Max_Unexcused");
      rule.MaxUnexcused = max->IsNull() ? 0 : max->AsInteger();
      rule.AwardName = r.FieldByName("Award_Name")->AsString();
      rule.ItemNumber = r.FieldByName("Award_Item_Number")->AsString();
      // The key is base club plus category, so if two rows share it the later one read replaces
      // the earlier.
      FRules[{r.FieldByName("Base_Club")->AsString(), r.FieldByName("Category")->AsString()}] = rule;
    }
  }
  // Read once, so every award of the run treats stock the same way.
  FReduceStock = TSectionAwards::ReadAwardOptions().InventoryReductionEnabled;

  // The lock rule: the Primary reviews the members that are not checked
  // out, a Secondary copy only those checked out into it.
  std::string sql =
      "Select P.Person_ID, P.Filing_Name, P.Mailing_Name, P.LIT, R.Club_Name from Person P, Role R "
      "where (R.Person_ID = P.Person_ID) and (R.Club_Year = :vClub_Year) and (P.Status = 'Active') "
      "and (R.IsPrimary = True) ";
  sql += IsPrimaryDatabase() ? "and ((P.IsCheckedOut is null) or (P.IsCheckedOut = False)) "
                             : "and (P.IsCheckedOut = True) ";
  const bool allTypes = FCriteria.MemberType == "All Members";
  // The parameter is in the SQL only for a single member type, and the binding below follows the
  // same flag.
  if (!allTypes) sql += "and (P.Member_Type = :vMember_Type) ";
  sql += " order by Filing_Name";

  struct TMember {
    int32_t ID;
    std::string Filing, Mailing, LIT, Club;
  };
  // The members are copied before the first award is written. No cursor on Person then stays open
  // during the posts and the callback, and the total is known for the progress bar.
  std::vector<TMember> members;
  {
    TRavirQuery q(sql);
    q.Str("vClub_Year", FCriteria.ClubYear);
    if (!allTypes) q.Str("vMember_Type", FCriteria.MemberType);
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
      members.push_back({r.FieldByName("Person_ID")->AsInteger(), r.FieldByName("Filing_Name")->AsString(),
                         r.FieldByName("Mailing_Name")->AsString(), r.FieldByName("LIT")->AsString(),
                         r.FieldByName("Club_Name")->AsString()});
  }

  const int32_t total = static_cast<int32_t>(members.size());
  Reviewed = total;
  int32_t done = 0;
  for (const TMember& m : members) {
    const std::string base = BaseClub(m.Club);
    try {
      const TAttendanceRule* club = Rule(base, "Club");
      // A missing club rule is reported and the walk goes on. The church rule is still looked up
      // below, where a missing row is passed over silently.
      if (club == nullptr) {
        ShowErrorMessage("The system could not determine " + m.Mailing + "'s " +
                         "attendance award eligibility because of his/her current Club assignment. " + LineBreak +
                         LineBreak + "Make a note of this because you will need to review this clubber's " +
                         "attendance and manually create an Award record if earned.");
      } else if (club->Include &&
                 club->MaxUnexcused >= CountAbsencesInTerm(m.ID, m.Club, club->Term, FCriteria.Quarter, false)) {
        bool award = true;
        // For these members the award is made only when the base club of this role matches that of
        // their primary club. Without a main form the club at hand is used, so the test passes.
        if (m.LIT == "Yes") {
          const std::string primary = FormMain() != nullptr ? FormMain()->GetPrimaryClubNameForMember(m.ID) : m.Club;
          award = base == BaseClub(primary);
        }
        // An award that already exists leaves ClubCreated unchanged, while the member is still
        // listed as eligible. This is how the two counts of the summary come apart.
        if (award && CreateAttendanceAward(m.ID, ClubAttendanceSource, base,
                                           AwardInfo(FCriteria.ClubYear, FCriteria.Quarter, club->Term)))
          ++ClubCreated;
        ClubList.push_back(m.Filing);
        ++ClubEligible;
      }
      // Judged independently of the club award, so a member can earn both, one or neither. With an
      // allowance of 2, two unexcused absences still qualify and three do not.
      const TAttendanceRule* church = Rule(base, "SS");
      if (church != nullptr && church->Include &&
          church->MaxUnexcused >= CountAbsencesInTerm(m.ID, m.Club, church->Term, FCriteria.Quarter, true)) {
        if (CreateAttendanceAward(m.ID, ChurchAttendanceSource, base,
                                  AwardInfo(FCriteria.ClubYear, FCriteria.Quarter, church->Term)))
          ++ChurchCreated;
        ChurchList.push_back(m.Filing);
        ++ChurchEligible;
      }
    } catch (const std::exception& e) {
      const std::string message = e.what();
      WriteErrorLog("FormAttendanceAwardsDlg.Generate: " + message);
      ShowErrorMessage(message);
      return false;
    }
    ++done;
    // Asked only after the member is finished, so a cancel never cuts an award in half. The
    // callback may be empty, in which case the walk cannot be stopped.
    if (aAfterMember && aAfterMember(done, total)) {
      Cancelled = true;
      break;
    }
  }
  return true;
}

}  // namespace ks
