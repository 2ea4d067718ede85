#include "app/main/section_progress.h"

#include <algorithm>
#include <stdexcept>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "app/main/calendar_values.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/main_routines.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The member's rows of one book; each query adds its own conditions.
std::string OfBook(const char* aSelect, const char* aConditions) {
  // aConditions is appended after the two fixed tests, so it has to start with "and"; an "order
  // by" can follow at its end.
  return std::string(aSelect) + " from Section where (Person_ID = :vPerson_ID) and (Book_ID = :vBook_ID) " +
         aConditions;
}

// Ends in the middle of the Required test: LastCompletedSql adds the quoted value, and
// kLastCompletedOrder starts with the bracket that closes it. The parts only make valid SQL joined
// in that order.
const char* const kLastCompletedTail =
    "Completed_Date from Section "
    "where (Book_ID = :vBook_ID) and (Person_ID = :vPerson_ID)"
    "and (Required = ";
// Book order comes first and the date only separates rows of the same unit and section order, so
// the last row is the section furthest on in the book, not the one completed most recently.
const char* const kLastCompletedOrder =
    ") and (Completed = 'Yes') "
    "order by Person_ID, Book_ID, Unit_Order, Section_Order, Completed_Date";

// aColumn and aRequired go into the text itself rather than in as parameters, so pass only
// constants from the code, never entered text.
std::string LastCompletedSql(const char* aColumn, const char* aRequired) {
  return std::string("select Person_ID, Book_ID, ") + aColumn + ", Unit_Order, Section_Order, " + kLastCompletedTail +
         "'" + aRequired + "'" + kLastCompletedOrder;
}

// n / d rounded to the nearest whole number, an exact half to the even
// one; whole-number arithmetic, so no half is missed.
int64_t RoundHalfEven(int64_t n, int64_t d) {
  // A positive divisor lets the steps below test the remainder alone. d must not be 0; callers
  // rule that out first.
  if (d < 0) n = -n, d = -d;
  int64_t q = n / d, r = n % d;
  // C++ division cuts toward zero, so a negative n leaves a negative remainder. Moving down one
  // makes q the floor and r a value from 0 to d - 1: -7 / 2 gives q -3, r -1, which becomes q -4,
  // r 1.
  if (r < 0) q -= 1, r += d;
  // Goes up when the remainder is more than half of d, or exactly half with an odd q. So 5 / 2
  // stays at 2, 7 / 2 goes from 3 to 4, and -5 / 2 goes from -3 to -2.
  if (2 * r > d || (2 * r == d && q % 2 != 0)) q += 1;
  return q;
}

// Removes each occurrence of aPart, so "Section 1.2" without "Section " is "1.2". aPart must not
// be empty: an empty part is found again at the same place and the loop would not end.
std::string Without(std::string aText, const std::string& aPart) {
  for (size_t at = aText.find(aPart); at != std::string::npos; at = aText.find(aPart, at)) aText.erase(at, aPart.size());
  return aText;
}

// Reads null as 0, so a caller cannot tell an empty column from a stored zero. The sums and counts
// below rely on this.
int32_t SectionInt(TDataSet* aRow, const char* aName) {
  TField* f = aRow->FieldByName(aName);
  return f->IsNull() ? 0 : f->AsInteger();
}

// Null becomes 0, which callers treat as "no date". The time of day is cut off, so that two values
// of the same day compare equal.
TDateTime SectionDate(TDataSet* aRow, const char* aName) {
  TField* f = aRow->FieldByName(aName);
  return f->IsNull() ? TDateTime(0) : TDateTime(static_cast<double>(static_cast<int64_t>(f->AsDateTime())));
}

// A row already being edited or inserted is left in that state, so the values entered so far stay
// and go out with the next Post.
void EditIfBrowsing(TDataSet* aRow) {
  if (aRow->State() != dsEdit && aRow->State() != dsInsert) aRow->Edit();
}

// The totals of one completion date into the required or the extra
// columns of a session row in edit state.
void WriteSectionTotals(TDataSet* aRow, bool aRequired, int32_t aPoints, int32_t aCount) {
  // Replaces the old values instead of adding to them, so writing the same totals twice does no
  // harm. The Points column is not touched here.
  aRow->FieldByName(aRequired ? "Req_Section_Points" : "Extra_Section_Points")->SetAsInteger(aPoints);
  aRow->FieldByName(aRequired ? "Req_Section_Num" : "Extra_Section_Num")->SetAsInteger(aCount);
}

// The middle of a sentence: the warning in UpdateCompletedSection supplies its beginning and its
// end, so the blanks at the joins matter.
const char* const kHistoryAdvice =
    "may be an indication that you are entering historical data. If so, on the "
    "Handbook tab of the Member form, set the entry mode to \"History\" before ";

}  // namespace

// The parameter names in these texts have to match what the methods bind. The "Since" queries have
// a :vFrom and their "Ever" counterparts have none, which is why CountSince binds it only for a
// real date. Open sections are tested as "not 'Yes' or null", because in SQL a null Completed
// would not satisfy the comparison alone and the section would drop out of the count.
TSectionProgress::TSectionProgress()
    : FGenSection("select Unit_Name, Section_Num, Section_Name from Gen_Section where Section_ID = :vSection_ID"),
      FCompletedInBook(OfBook("select count(*)", "and (Completed = 'Yes')")),
      FCompletedRequiredInBook(OfBook("select count(*)", "and (Required = 'Yes') and (Completed = 'Yes')")),
      FOpenRequiredInBook(OfBook("select count(*)", "and (Required = 'Yes') and ((Completed <> 'Yes') or (Completed is null))")),
      FOpenInGroup(OfBook("select count(*)", "and (Group_Name = :vGroup_Name) and ((Completed <> 'Yes') or (Completed is null))")),
      FCompletedSince(
          "select count(*) from Section where (Person_ID = :vPerson_ID) and (Completed = 'Yes') "
          "and (Completed_Date >= :vFrom)"),
      FCompletedRequiredSince(
          "select count(*) from Section where (Person_ID = :vPerson_ID) and (Completed = 'Yes') "
          "and (Required = 'Yes') and (Completed_Date >= :vFrom)"),
      FCompletedEver("select count(*) from Section where (Person_ID = :vPerson_ID) and (Completed = 'Yes')"),
      FCompletedRequiredEver(
          "select count(*) from Section where (Person_ID = :vPerson_ID) and (Completed = 'Yes') "
          "and (Required = 'Yes')"),
      FCompletedRequiredInBookSince(OfBook("select count(*)", "and (Required = 'Yes') and (Completed = 'Yes') and (Completed_Date >= :vFrom)")),
      FRequiredOnDate(
          "select count(*) from Section where (Person_ID = :vPerson_ID) and (Completed = 'Yes') "
          "and (Required = 'Yes') and (Completed_Date = :vDate)"),
      FExtraOnDate(
          "select count(*) from Section where (Person_ID = :vPerson_ID) and (Completed = 'Yes') "
          "and (Required = 'No') and (Completed_Date = :vDate)"),
      FFirstCompletedBetween(OfBook("select Min(Completed_Date)", "and (Completed = 'Yes') and (Completed_Date >= :vFirst) and (Completed_Date <= :vLast)")),
      FBookOfSection("select Book_ID from Section where Section_ID = :vSection_ID"),
      FLastReqName(LastCompletedSql("Section_Name", "Yes")),
      FLastReqID(LastCompletedSql("Section_ID", "Yes")),
      FLastExtraID(LastCompletedSql("Section_ID", "No")),
      FLastReqDate(OfBook("select Max(Completed_Date)", "and (Required = 'Yes') and (Completed = 'Yes')")),
      FLastDateInGroup(OfBook("select Max(Completed_Date)", "and (Group_Name = :vGroup_Name) and (Completed = 'Yes')")),
      FRequiredInBookOrder(OfBook("select Completed, Unit_Order, Section_Order, Completed_Date", "and (Required = 'Yes') order by Unit_Order, Section_Order, Completed_Date")),
      FSectionTotals(
          "select COUNT(Section_ID) as TotalSections, SUM(Section_Points) as TotalPoints from Section "
          "where (Person_ID = :vPerson_ID) and (Completed_Date = :vCompleted_Date) "
          "and (Required = :vRequired) "),
      FRegistrationDate("select Registration_Date from Person where Person_ID = :vPerson_ID"),
      FYearFirstDate(FirstClubDateSql(false)),
      FYearLastDate(LastClubDateSql(false)),
      FClubFirstDate(FirstClubDateSql(true)),
      FClubDateCount(ClubDateCountSql(false)),
      FWeekOfDate(WeekNumberFromClubDateSql) {}

TSectionProgress::~TSectionProgress() = default;

// ---- making and marking rows

void TSectionProgress::CreateSectionRecord(int32_t aPerson_ID, int32_t aBook_ID, int32_t aSection_ID) {
  // Copies the curriculum's values into the member's row, which starts with Completed 'No' and no
  // completion date. When the curriculum has no such section in this book, nothing is inserted and
  // the caller gets no sign of it.
  TRavirQuery source(
      "select Unit_Order, Section_Order, Section_Name, Section_Points, Required, Group_Name from Gen_Section "
      "where (Book_ID = :vBook_ID) and (Section_ID = :vSection_ID)");
  source.Int("vBook_ID", aBook_ID).Int("vSection_ID", aSection_ID);
  ksdb::TKSDBQuery& s = source.Open();
  if (s.Eof()) return;
  // One time for both stamps, so Created and Modified of a new row are equal.
  const TDateTime now = UiNow();
  TRavirQuery insert(
      "insert into Section (Person_ID, Book_ID, Section_ID, Unit_Order, Section_Order, Section_Name, "
      "Section_Points, Required, Group_Name, Completed, Created, Created_By, Modified, Modified_By) values "
      "(:vPerson_ID, :vBook_ID, :vSection_ID, :vUnit_Order, :vSection_Order, :vSection_Name, :vSection_Points, "
      ":vRequired, :vGroup_Name, 'No', :vCreated, :vCreated_By, :vModified, :vModified_By)");
  insert.Int("vPerson_ID", aPerson_ID).Int("vBook_ID", aBook_ID).Int("vSection_ID", aSection_ID);
  insert.Int("vUnit_Order", SectionInt(&s, "Unit_Order")).Int("vSection_Order", SectionInt(&s, "Section_Order"));
  insert.Str("vSection_Name", s.FieldByName("Section_Name")->AsString());
  insert.Int("vSection_Points", SectionInt(&s, "Section_Points"));
  insert.Str("vRequired", s.FieldByName("Required")->AsString());
  insert.Str("vGroup_Name", s.FieldByName("Group_Name")->AsString());
  insert.Stamp("vCreated", now).Int("vCreated_By", CurrentUserID());
  insert.Stamp("vModified", now).Int("vModified_By", CurrentUserID());
  // The fields have all been read into the insert's parameters by now; s must not be read after
  // this.
  s.Close();
  insert.Exec();
}

// Changes an existing row only, so CreateSectionRecord has to come first: without a row the update
// matches nothing and reports nothing.
void TSectionProgress::SetNewSectionAsCompleted(int32_t aPerson_ID, int32_t aBook_ID, int32_t aSection_ID,
                                                TDateTime aDate) {
  // Not stamped: the shared Section table would stamp a post of its own.
  TRavirQuery(
      "update Section set Completed = 'Yes', Completed_Date = :vCompleted_Date "
      "where (Person_ID = :vPerson_ID) and (Book_ID = :vBook_ID) and (Section_ID = :vSection_ID)")
      .Date("vCompleted_Date", aDate)
      .Int("vPerson_ID", aPerson_ID)
      .Int("vBook_ID", aBook_ID)
      .Int("vSection_ID", aSection_ID)
      .Exec();
}

// The test is on the missing date, not on Completed, so sections that already carry a completion
// date keep it. Extra sections are not touched.
void TSectionProgress::SetRequiredSectionsAsComplete(int32_t aPerson_ID, int32_t aBookID, TDateTime aDate) {
  TRavirQuery(
      "update Section set Completed = 'Yes', Completed_Date = :vCompleted_Date "
      "where (Person_ID = :vPerson_ID) and (Book_ID = :vBook_ID) "
      "and (Required = 'Yes') and (Completed_Date is null) ")
      .Date("vCompleted_Date", aDate)
      .Int("vPerson_ID", aPerson_ID)
      .Int("vBook_ID", aBookID)
      .Exec();
}

void TSectionProgress::UpdateMemberSection(int32_t aSection_ID) {
  TRavirQuery source(
      "select Section_Name, Unit_Order, Section_Order, Section_Points, Required, Group_Name from Gen_Section "
      "where Section_ID = :vSection_ID");
  source.Int("vSection_ID", aSection_ID);
  ksdb::TKSDBQuery& s = source.Open();
  if (s.Eof()) {
    WriteErrorLog("FormMain.UpdateMemberSection.DM1.tblGen_Section was unable to locate Section_ID: " +
                  IntToStr(aSection_ID));
    // Kept until the end of a transaction that holds the caller's work.
    ShowGuardedWarning("The UpdateMemberSection procedure using DM1.tblGen_Section was unable to locate a record with "
                       "Section_ID: " +
                       IntToStr(aSection_ID));
    return;
  }
  TRavirQuery update(
      "Update Section set Section_Name = :vSection_Name, Unit_Order = :vUnit_Order,"
      "Section_Order = :vSection_Order, Section_Points = :vSection_Points, "
      "Required = :vRequired, Group_Name = :vGroupName "
      "where Section_ID = :vSection_ID ");
  update.Str("vSection_Name", s.FieldByName("Section_Name")->AsString());
  update.Int("vUnit_Order", SectionInt(&s, "Unit_Order")).Int("vSection_Order", SectionInt(&s, "Section_Order"));
  update.Int("vSection_Points", SectionInt(&s, "Section_Points"));
  update.Str("vRequired", s.FieldByName("Required")->AsString());
  update.Str("vGroupName", s.FieldByName("Group_Name")->AsString());
  update.Int("vSection_ID", aSection_ID);
  s.Close();
  update.Exec();
}

// Despite the singular name there is no Person_ID condition: the section goes from every member
// who has it, completed or not.
void TSectionProgress::DeleteMemberSection(int32_t aSection_ID) {
  TRavirQuery("delete from Section where Section_ID = :vSection_ID ").Int("vSection_ID", aSection_ID).Exec();
}

// ---- completion and counts

int32_t TSectionProgress::CountSince(TKeptQuery& aQuery, int32_t aPerson_ID, TDateTime aFrom) {
  // aFrom and aQuery go together: 0 needs a query without :vFrom, any other date one that has it.
  // The ThisYear methods choose the pair by the same test.
  return aQuery.IntWith([&](TRavirQuery& q) {
    q.Int("vPerson_ID", aPerson_ID);
    if (aFrom != 0) q.Date("vFrom", aFrom);
  });
}

int32_t TSectionProgress::Count(TKeptQuery& aQuery, int32_t aPerson_ID, int32_t aBook_ID) {
  // Fits only queries whose parameters are exactly these two; a query with a group or a date needs
  // its own binding.
  return aQuery.IntWith([&](TRavirQuery& q) { q.Int("vPerson_ID", aPerson_ID).Int("vBook_ID", aBook_ID); });
}

// Counts the required sections still open instead of comparing two totals. A member with no
// required rows in the book therefore also gets true, so check that the rows exist where that
// matters.
bool TSectionProgress::AllRequiredSectionsInTheBookCompleted(int32_t aPerson_ID, int32_t aBook_ID) {
  return Count(FOpenRequiredInBook, aPerson_ID, aBook_ID) == 0;
}

bool TSectionProgress::AllSectionsInTheGroupCompleted(int32_t aPerson_ID, int32_t aBook_ID,
                                                      const std::string& aGroup_Name) {
  // Required is not part of the test, so an open extra section of the group also makes this false.
  // A group name with no rows gives true, as nothing in it is open.
  return FOpenInGroup.IntWith([&](TRavirQuery& q) {
    q.Int("vPerson_ID", aPerson_ID).Int("vBook_ID", aBook_ID).Str("vGroup_Name", aGroup_Name);
  }) == 0;
}

int32_t TSectionProgress::GetCompletedSectionCountInBook(int32_t aPerson_ID, int32_t aBookID) {
  return Count(FCompletedInBook, aPerson_ID, aBookID);
}

int32_t TSectionProgress::GetCompletedRequiredSectionCountInBook(int32_t aPerson_ID, int32_t aBookID) {
  return Count(FCompletedRequiredInBook, aPerson_ID, aBookID);
}

TDateTime TSectionProgress::FirstClubDateOf(const std::string& aClub_Name) {
  return FClubFirstDate.DateWith([&](TRavirQuery& q) {
    q.Str("vClub_Year", CurrentClubYear()).Str("vClub_Name", aClub_Name).Date("vPlaceholder", PlaceholderClubDate());
  });
}

// The later of the club's first date and the member's registration: with a first date of 6
// September and a registration on 4 October, counting starts on 4 October. Without a primary club
// the registration date stands alone. If both are 0 the result is 0, and the callers then count
// without a lower date limit.
TDateTime TSectionProgress::StartOfMembersClubYear(int32_t aPerson_ID) {
  const std::string club = RoutinesOf(*this).GetPrimaryClubNameForMember(aPerson_ID);
  const TDateTime first = club.empty() ? TDateTime(0) : FirstClubDateOf(club);
  const TDateTime registered =
      FRegistrationDate.DateWith([&](TRavirQuery& q) { q.Int("vPerson_ID", aPerson_ID); });
  return std::max(first, registered);
}

int32_t TSectionProgress::GetCompletedSectionCountThisYear(int32_t aPerson_ID) {
  const TDateTime from = StartOfMembersClubYear(aPerson_ID);
  return CountSince(from == 0 ? FCompletedEver : FCompletedSince, aPerson_ID, from);
}

int32_t TSectionProgress::GetCompletedRequiredSectionCountThisYear(int32_t aPerson_ID) {
  const TDateTime from = StartOfMembersClubYear(aPerson_ID);
  return CountSince(from == 0 ? FCompletedRequiredEver : FCompletedRequiredSince, aPerson_ID, from);
}

int32_t TSectionProgress::GetCompletedRequiredSectionCountThisYearInBook(int32_t aPerson_ID, int32_t aBookID) {
  // Starts at the primary club's first date alone; unlike StartOfMembersClubYear, the registration
  // date plays no part. The two kinds of "this year" count can therefore differ for a member who
  // registered late.
  const TDateTime first = FirstClubDateOf(RoutinesOf(*this).GetPrimaryClubNameForMember(aPerson_ID));
  return FCompletedRequiredInBookSince.IntWith(
      [&](TRavirQuery& q) { q.Int("vPerson_ID", aPerson_ID).Int("vBook_ID", aBookID).Date("vFrom", first); });
}

int32_t TSectionProgress::GetCompletedRequiredSectionCountThisDate(int32_t aPerson_ID, TDateTime aDate) {
  return FRequiredOnDate.IntWith([&](TRavirQuery& q) { q.Int("vPerson_ID", aPerson_ID).Date("vDate", aDate); });
}

int32_t TSectionProgress::GetCompletedExtraSectionCountThisDate(int32_t aPerson_ID, TDateTime aDate) {
  return FExtraOnDate.IntWith([&](TRavirQuery& q) { q.Int("vPerson_ID", aPerson_ID).Date("vDate", aDate); });
}

// Finds the year's first and last club dates, then the earliest completion in the book between
// them, both ends included, then the week of that date. Extra sections count as well as required
// ones. The year's limits are asked for without a club name.
int32_t TSectionProgress::GetWeekNumOfFirstCompletedSectionInBookThisYear(int32_t aPerson_ID, int32_t aBook_ID) {
  const TDateTime yearFirst = FYearFirstDate.DateWith([](TRavirQuery& q) {
    q.Str("vClub_Year", CurrentClubYear()).Date("vPlaceholder", PlaceholderClubDate());
  });
  const TDateTime yearLast = FYearLastDate.DateWith([](TRavirQuery& q) { q.Str("vClub_Year", CurrentClubYear()); });
  const TDateTime first = FFirstCompletedBetween.DateWith([&](TRavirQuery& q) {
    q.Int("vPerson_ID", aPerson_ID).Int("vBook_ID", aBook_ID).Date("vFirst", yearFirst).Date("vLast", yearLast);
  });
  // No completion within the year: 0 is returned instead of looking up the week of a date that
  // does not exist.
  if (first == 0) return 0;
  return FWeekOfDate.IntWith([&](TRavirQuery& q) { q.Date("vSession_Date", first); });
}

// ---- look-ups

int32_t TSectionProgress::GetBookIDFromSectionID(int32_t aSection_ID) {
  TRavirQuery& q = FBookOfSection.Use();
  q.Int("vSection_ID", aSection_ID);
  ksdb::TKSDBQuery& r = q.Open();
  // -1 means that no member has the section, 0 that the row found has no Book_ID. The first row
  // found decides, whichever member it belongs to.
  const int32_t book = r.Eof() ? -1 : SectionInt(&r, "Book_ID");
  r.Close();
  return book;
}

// Opens one of the LastCompletedSql queries and reads its last row, which that ordering makes the
// section furthest on in the book. aNone is returned when nothing is completed. aRead runs while
// the query is open, so it has to return a value and not keep hold of the row.
template <class T, class Read>
T TSectionProgress::LastCompleted(TKeptQuery& aQuery, int32_t aPerson_ID, int32_t aBook_ID, T aNone, Read aRead) {
  TRavirQuery& q = aQuery.Use();
  q.Int("vBook_ID", aBook_ID).Int("vPerson_ID", aPerson_ID);
  ksdb::TKSDBQuery& r = q.Open();
  T value = aNone;
  if (!r.IsEmpty()) {
    r.Last();
    value = aRead(r);
  }
  r.Close();
  return value;
}

std::string TSectionProgress::GetLastCompletedReqSection(int32_t aPerson_ID, int32_t aBook_ID) {
  return LastCompleted(FLastReqName, aPerson_ID, aBook_ID, std::string(),
                       [](ksdb::TKSDBQuery& r) { return r.FieldByName("Section_Name")->AsString(); });
}

int32_t TSectionProgress::GetLastCompletedReqSectionID(int32_t aPerson_ID, int32_t aBook_ID) {
  return LastCompleted(FLastReqID, aPerson_ID, aBook_ID, int32_t(0),
                       [](ksdb::TKSDBQuery& r) { return SectionInt(&r, "Section_ID"); });
}

int32_t TSectionProgress::GetLastCompletedNotReqSectionID(int32_t aPerson_ID, int32_t aBook_ID) {
  return LastCompleted(FLastExtraID, aPerson_ID, aBook_ID, int32_t(0),
                       [](ksdb::TKSDBQuery& r) { return SectionInt(&r, "Section_ID"); });
}

// The latest date among the required sections, which need not belong to the section
// GetLastCompletedReqSectionID returns. With section 8 completed on 1 October and section 3 on 8
// October, the ID is that of section 8 but the date is 8 October.
TDateTime TSectionProgress::GetLastCompletedReqSectionDate(int32_t aPerson_ID, int32_t aBook_ID) {
  return FLastReqDate.DateWith([&](TRavirQuery& q) { q.Int("vPerson_ID", aPerson_ID).Int("vBook_ID", aBook_ID); });
}

TDateTime TSectionProgress::GetLastCompletedSectionDateInGroup(int32_t aPerson_ID, int32_t aBook_ID,
                                                               const std::string& aGroup_Name) {
  return FLastDateInGroup.DateWith([&](TRavirQuery& q) { q.Int("vPerson_ID", aPerson_ID).Int("vBook_ID", aBook_ID).Str("vGroup_Name", aGroup_Name); });
}

// Found tells a missing section from one whose names are blank; the strings stay empty in both
// cases. Each call runs the query again, so a caller that needs several values should keep the
// result.
TSectionProgress::TCurriculumSection TSectionProgress::CurriculumSection(int32_t aSection_ID) {
  TRavirQuery& q = FGenSection.Use();
  q.Int("vSection_ID", aSection_ID);
  ksdb::TKSDBQuery& r = q.Open();
  TCurriculumSection s;
  if (!r.Eof()) {
    s.Found = true;
    s.UnitName = r.FieldByName("Unit_Name")->AsString();
    s.SectionNum = r.FieldByName("Section_Num")->AsString();
    s.SectionName = r.FieldByName("Section_Name")->AsString();
  }
  r.Close();
  return s;
}

std::string TSectionProgress::GetSectionUnitName(int32_t aSection_ID) { return CurriculumSection(aSection_ID).UnitName; }
std::string TSectionProgress::GetSectionNum(int32_t aSection_ID) { return CurriculumSection(aSection_ID).SectionNum; }
std::string TSectionProgress::GetSectionName(int32_t aSection_ID) { return CurriculumSection(aSection_ID).SectionName; }

std::string TSectionProgress::GetSectionUnitNameAndNum(int32_t aSection_ID) {
  const TCurriculumSection s = CurriculumSection(aSection_ID);
  // Tests Found, so that a missing section gives an empty string and not the single blank between
  // two empty parts.
  return s.Found ? s.UnitName + " " + s.SectionNum : std::string();
}

// Lists the sections marked 'No' that come before the last completed one of the type. Any aType
// other than "Required" looks for the last completed extra section, and only "Required" and
// "Extra" narrow the rows that are walked.
std::string TSectionProgress::GetSkippedSections(int32_t aPerson_ID, int32_t aBook_ID, const std::string& aType) {
  const int32_t last = aType == "Required" ? GetLastCompletedReqSectionID(aPerson_ID, aBook_ID)
                                           : GetLastCompletedNotReqSectionID(aPerson_ID, aBook_ID);
  // Nothing completed yet means that nothing has been skipped; without this the walk would find no
  // end and list the whole book.
  if (last <= 0) return std::string();
  std::string required;
  if (aType == "Required") required = "and (Required = 'Yes') ";
  else if (aType == "Extra") required = "and (Required = 'No') ";
  // Uses the same ordering as LastCompletedSql, so the walk meets the sections in the order by
  // which the last one was chosen. The query is separate from FGenSection, which CurriculumSection
  // opens again inside the loop.
  TRavirQuery rows(
      "select Person_ID, Book_ID, Unit_Order, Section_Order, "
      "Section_ID, Completed, Completed_Date from Section "
      "where (Person_ID = :vPerson_ID) and (Book_ID = :vBook_ID) " +
      required + "order by Person_ID, Book_ID, Unit_Order, Section_Order, Completed_Date");
  rows.Int("vPerson_ID", aPerson_ID).Int("vBook_ID", aBook_ID);
  ksdb::TKSDBQuery& r = rows.Open();
  std::string text, unit;
  bool first = true;
  for (; !r.Eof(); r.Next()) {
    const int32_t section = SectionInt(&r, "Section_ID");
    if (r.FieldByName("Completed")->AsString() == "No") {
      const TCurriculumSection s = CurriculumSection(section);
      // The first skipped section of a unit is written with its name less "Section ", later ones
      // of that unit with the number only. Names "Section 1.2" and "Section 2.1", with number
      // "1.3" between them in the first unit, give "skipped: 1.2,1.3, 2.1,"; the last comma stays.
      // The comparison is with the unit of the previous skipped section, not of the previous row.
      if (first || s.UnitName != unit) {
        text += " " + Without(s.SectionName, "Section ") + ",";
      } else {
        text += s.SectionNum + ",";
      }
      unit = s.UnitName;
      first = false;
    }
    // Sections beyond the last completed one are still ahead of the member, not skipped.
    if (section == last) break;
  }
  text = Trim(text);
  return text.empty() ? std::string() : "skipped: " + text;
}

std::string TSectionProgress::GetStringGraphOfCompletedSections(int32_t aBookID, int32_t aPersonID) {
  TRavirQuery& q = FRequiredInBookOrder.Use();
  q.Int("vPerson_ID", aPersonID).Int("vBook_ID", aBookID);
  ksdb::TKSDBQuery& r = q.Open();
  std::string graph;
  // One letter for each required section in book order: 'c' for completed, 'g' for anything else,
  // so Yes, No, Yes gives "cgc". Completed is read by position and has to stay the first column of
  // FRequiredInBookOrder.
  for (; !r.Eof(); r.Next()) graph += r.Fields().Fields(0)->AsString() == "Yes" ? 'c' : 'g';
  r.Close();
  return graph;
}

// ---- pace

int32_t TSectionProgress::RequiredSectionCount(int32_t aBook_ID, const char* aRoutine) {
  // Throws for an unknown book, so that a pace is not worked out from a count of 0; both callers
  // catch it. aRoutine only names the caller in the message.
  ksdb::TKSDBTable& book = OpenShared(DM1()->tblGen_Book);
  if (!book.Locate("Book_ID", Variant(aBook_ID), {})) {
    throw std::runtime_error("The Handbook with Book_ID of " + IntToStr(aBook_ID) + " " + "could not be found. FormMain." +
                             aRoutine + " Aborted.");
  }
  return SectionInt(&book, "Req_Section_Count");
}

namespace {

// The routine's failure through the application's handler, and its line.
void ReportPaceFailure(const char* aRoutine, const std::exception& e) {
  // The log line is written even when there is no Application object to show the error.
  if (Application != nullptr) Application->HandleException(nullptr, e);
  WriteErrorLog(std::string("FormMain.") + aRoutine + ": " + e.what());
}

}  // namespace

// Projects this year's pace onto the sections left in the book. Returns 0 for no book, for no
// required section completed this year, and after a failure, which is reported before returning.
TDateTime TSectionProgress::GetEstimatedCompletionDate(int32_t aPerson_ID, int32_t aBook_ID) {
  if (aBook_ID < 1) return 0;
  const char* routine = "GetEstimatedCompletionDate";
  try {
    const int32_t required = RequiredSectionCount(aBook_ID, routine);
    const int32_t thisYear = GetCompletedRequiredSectionCountThisYearInBook(aPerson_ID, aBook_ID);
    // Besides having no pace to project, a count of 0 would be the divisor in RoundHalfEven.
    if (thisYear == 0) return 0;
    const int64_t remaining = required - GetCompletedRequiredSectionCountInBook(aPerson_ID, aBook_ID);
    // Counts the first week as well as the current one: week 10 with a first completion in week 3
    // gives 10 - (3 - 1) = 8 weeks.
    int64_t weeks = CurrentWeekNumber() - (GetWeekNumOfFirstCompletedSectionInBookThisYear(aPerson_ID, aBook_ID) - 1);
    // With 0 weeks the product below would be 0 and the estimate would be today's club date,
    // however much remained.
    if (weeks == 0) weeks = 1;
    // remaining / (thisYear / weeks) weeks.
    return CurrentClubDate() + 7.0 * static_cast<double>(RoundHalfEven(remaining * weeks, thisYear));
  } catch (const std::exception& e) {
    ReportPaceFailure(routine, e);
    return 0;
  }
}

// Returns -1 for no book, but 0 both after a reported failure and when no sections remain, so 0
// alone does not prove that the book is finished.
double TSectionProgress::GetSectionsPerWeekNeededToFinish(int32_t aPerson_ID, int32_t aBookID) {
  if (aBookID <= 0) return -1;
  const char* routine = "GetSectionsPerWeekNeededToFinish";
  try {
    const int64_t remaining =
        RequiredSectionCount(aBookID, routine) - GetCompletedRequiredSectionCountInBook(aPerson_ID, aBookID);
    const std::string club = RoutinesOf(*this).GetPrimaryClubNameForMember(aPerson_ID);
    // The number of the club's dates in the year less the current week: 30 dates in week 22 leave
    // 8.
    const int64_t weeksLeft = FClubDateCount.IntWith([&](TRavirQuery& q) {
      q.Str("vClub_Year", CurrentClubYear()).Str("vClub_Name", club);
    }) - CurrentWeekNumber();
    // With no weeks left everything remaining is due at once; this also keeps a zero or negative
    // divisor out of the rounding.
    if (weeksLeft <= 0) return static_cast<double>(remaining);
    // Rounds in tenths: 25 sections over 8 weeks are 250 / 8 = 31.25, rounded to 31, so 3.1 a
    // week.
    return static_cast<double>(RoundHalfEven(remaining * 10, weeksLeft)) / 10.0;
  } catch (const std::exception& e) {
    ReportPaceFailure(routine, e);
    return 0;
  }
}

// ---- session rows

void TSectionProgress::UpdateCompletedSection(TDataSet* aSectionTable, TDataSet* aMasterTable) {
  // aMasterTable stands on the member's session row, aSectionTable on the changed section. The
  // totals are taken afresh from the Section table for one date and one value of Required, so
  // repeating the call gives the same result.
  const int32_t person = SectionInt(aMasterTable, "Person_ID");
  const TDateTime sessionDate = SectionDate(aMasterTable, "Session_Date");
  const TDateTime completed = SectionDate(aSectionTable, "Completed_Date");
  const std::string requiredText = aSectionTable->FieldByName("Required")->AsString();
  const bool required = requiredText == "Yes";
  // A cleared completion has no date of its own, so the totals of the session's date are taken
  // again, now without that section.
  const TDateTime date = completed == 0 ? sessionDate : completed;
  TRavirQuery& totals = FSectionTotals.Use();
  totals.Int("vPerson_ID", person).Date("vCompleted_Date", date).Str("vRequired", requiredText);
  ksdb::TKSDBQuery& t = totals.Open();
  const int32_t count = t.Eof() ? 0 : SectionInt(&t, "TotalSections");
  // Without sections on that date the sum is null, which SectionInt turns into 0, so old points
  // are overwritten with 0.
  const int32_t points = t.Eof() ? 0 : SectionInt(&t, "TotalPoints");
  t.Close();

  // The totals belong to the row the caller already stands on, so they are written there, and
  // edits pending in that row are posted with them.
  if (completed == 0 || completed == sessionDate) {
    EditIfBrowsing(aMasterTable);
    WriteSectionTotals(aMasterTable, required, points, count);
    aMasterTable->Post();
    return;
  }
  const std::string club = aMasterTable->FieldByName("Club_Name")->AsString();
  // The completion lies on another date than the session shown. Without a session of this club on
  // that date there is no row to hold the points, so the user is warned and nothing is written;
  // the section's own completion stands.
  if (TClubCalendarRoutines::GetSessionIDBySessionDateAndClubName(completed, club) == 0) {
    ShowWarningMessage(
        DateToStr(completed) + " is NOT A VALID CLUB DATE in the Current or prior Club Years for " +
        GetPersonFirstName(person) + ", therefore section POINTS WILL NOT BE APPLIED to a Club Date." + LineBreak +
        LineBreak + "Note 1: If you want points to be applied, you must select a valid club date. " + LineBreak +
        LineBreak + "Note 2: Selecting a completion date not applicable to the current club year " + kHistoryAdvice +
        "marking completed sections. This will be faster and eliminate messages " + "and calculations.");
    return;
  }
  ksdb::TKSDBTable& rows = OpenShared(DM1()->tblPerson_Session);
  // A pending edit belongs to the row the shared table stands on now, so it is saved before Locate
  // moves away.
  if (rows.State() == dsEdit || rows.State() == dsInsert) rows.Post();
  // The date can be valid for the club while this member has no session row on it; that case gets
  // its own warning.
  if (!rows.Locate("Person_ID;Session_Date", VarArrayOf({person, DateKey(completed)}), {})) {
    ShowWarningMessage("This section has a Completion Date of " + DateToStr(completed) +
                       ". However, this is not a valid club date for a member of the " +
                       RoutinesOf(*this).GetPrimaryClubNameForMember(person) + " club. Please select a valid date." +
                       LineBreak + LineBreak +
                       "Note: If you are working from the handbook tab of the Member form, you may " +
                       "want to set the \"...use date of\" field to a valid club date. Otherwise " +
                       "select a valid club date for the specific club you are working with.");
    return;
  }
  rows.Edit();
  WriteSectionTotals(&rows, required, points, count);
  // Runs after the totals are set and before the Post, so it works with the new figures and
  // whatever it sets in the row is saved with them.
  RoutinesOf(*this).CalculateCategoryPoints(&rows);
  rows.Post();
}

void TSectionProgress::UpdateCompletedSectionDate(TDataSet* aSectionTable, TDataSet* aMasterTable) {
  const TDateTime completed = SectionDate(aSectionTable, "Completed_Date");
  // aSectionCompletedDate_BeforePost has to hold the date from before the section was posted. 0
  // means there was no earlier date and so no change of date to handle. The comparison is by whole
  // days, so a different time on the same day does not count as a change.
  if (aSectionCompletedDate_BeforePost == 0 ||
      static_cast<int64_t>(aSectionCompletedDate_BeforePost) == static_cast<int64_t>(completed))
    return;
  const std::string type = aSectionTable->FieldByName("Required")->AsString() == "Yes" ? "Required" : "Extra";
  const int32_t session = TClubCalendarRoutines::GetSessionIDBySessionDateAndClubName(
      completed, aMasterTable->FieldByName("Club_Name")->AsString());
  if (session == 0) {
    ShowWarningMessage(DateToStr(completed) + "  is NOT A VALID CLUB DATE in the Current or prior Club " +
                       "Years, therefore section POINTS WILL NOT BE APPLIED to a Club Date. " + LineBreak + LineBreak +
                       "Notes: " + LineBreak +
                       "- If you want points to be applied, you must select a valid club date. " + LineBreak +
                       "- Selecting a completion date not applicable to the current club year may be " +
                       "an indication that you are entering historical data. If so, on the Handbook " +
                       "tab of the Member form, set the entry mode to \"History\" before marking " +
                       "completed sections. This is faster and suppresses messages and calculations.");
    return;
  }
  // Passes the section's own points and a count of 1, which are added to the session of the new
  // date.
  UpdateSessionSectionValues(SectionInt(aMasterTable, "Person_ID"), session, SectionInt(aSectionTable, "Section_Points"), 1,
                             completed, type);
}

// Adds to the session row, where UpdateCompletedSection replaces, so each call may be made only
// once for a change. Any aSectionType other than "Required" goes to the extra columns. If the
// member has no row for the session, nothing happens and no message shows.
void TSectionProgress::UpdateSessionSectionValues(int32_t aPerson_ID, int32_t aSessionID, int32_t aPointValue,
                                                  int32_t aSectionNum, TDateTime, const std::string& aSectionType) {
  ksdb::TKSDBTable& rows = OpenShared(DM1()->tblPerson_Session);
  if (rows.State() == dsEdit || rows.State() == dsInsert) rows.Post();
  if (!rows.Locate("Person_ID;Session_ID", VarArrayOf({aPerson_ID, aSessionID}), {})) return;
  rows.Edit();
  const bool required = aSectionType == "Required";
  // A null column counts as 0, so the first addition to an untouched row works. With 4 required
  // points and 20 in Points, a section worth 2 makes them 6 and 22.
  const auto add = [&rows](const char* aName, int32_t aValue) {
    rows.FieldByName(aName)->SetAsInteger(SectionInt(&rows, aName) + aValue);
  };
  add(required ? "Req_Section_Points" : "Extra_Section_Points", aPointValue);
  add(required ? "Req_Section_Num" : "Extra_Section_Num", aSectionNum);
  add("Points", aPointValue);
  RoutinesOf(*this).CalculateCategoryPoints(&rows);
  rows.Post();
}

}  // namespace ks
