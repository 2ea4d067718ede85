/*
 * Answers questions about people, clubs, awards and orders with small database reads, and writes
 * back a member's primary photo and the counts stored in Club_Session. Some counts run through
 * queries kept as members, which are bound, read and closed within each call. Other reads build a
 * query on the spot or locate a row in a shared DM1 table, which moves that table's current
 * record. The recount of flagged sessions calls the counting methods for each session, forms the
 * ratio text and posts the results while TRecountDisplay shows progress.
 */
#include "app/main/attendance_counts.h"

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_tables.h"
#include "app/main/calendar_values.h"
#include "app/main/club_calendar_routines.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"

namespace ks {

namespace {

// The characters of one graphic style: present (attended, paid), absent
// (not paid) and excused, in the program's 8-bit text encoding.
struct TGraphChars {
  // Compared exactly, capitals included, with the style name that the caller passes.
  const char* Style;
  char Present, Absent, Excused;
};

constexpr TGraphChars kAttendanceChars[] = {
    {"Checkboxes", '\xFE', 'o', '\xFD'},
    {"Circles", '\xB5', '\xA1', '\xA4'},
    {"Blocks", '\xFD', 'o', '\xFE'},
};
// Excused is 0 here because GraphOf does not pick it for dues: a session is either paid or not
// paid.
constexpr TGraphChars kDuesChars[] = {
    {"Checkboxes", 'R', '\xA3', 0},
    {"Circles", '\x98', '\x99', 0},
    {"Blocks", '\xA2', '\xA3', 0},
};

// Returns null for a style that is not in the table, which GraphOf turns into an empty text.
const TGraphChars* CharsOf(const std::string& aStyle, bool aDues) {
  // Both tables must keep the same number of rows: the conditional chooses between two arrays, and
  // the loop needs them to be of one array type.
  for (const TGraphChars& c : aDues ? kDuesChars : kAttendanceChars)
    if (aStyle == c.Style) return &c;
  return nullptr;
}

// Finds a row by its key fields and returns one column as text, or an empty text when no row
// matches. The names in aFields are separated by semicolons and must stand in the same order as
// the values in aValues. A hit leaves the shared table on the found row, so callers must not count
// on its earlier position.
std::string TextOfLocated(ksdb::TKSDBTable* aTable, const std::string& aFields, const Variant& aValues,
                          const char* aResult) {
  ksdb::TKSDBTable& t = OpenShared(aTable);
  if (!t.Locate(aFields, aValues, {})) return std::string();
  return t.FieldByName(aResult)->AsString();
}

// The column name is pasted into the statement and must be a name from the program itself; the
// person is passed as a parameter.
std::string PersonText(int32_t aPerson_ID, const char* aColumn) {
  TRavirQuery q(std::string("select ") + aColumn + " from Person where Person_ID = :vPerson_ID");
  q.Int("vPerson_ID", aPerson_ID);
  return TextScalar(q);
}

// Serves both award lookups of the class, which differ only in the category they pass, "Club" or
// "SS".
std::string AttendanceAwardItemNumber(const std::string& aBase_Club, const char* aCategory) {
  TRavirQuery q(
      "select Award_Item_Number from Gen_Attendance_Award where Base_Club = :vBase_Club and Category = :vCategory");
  q.Str("vBase_Club", aBase_Club).Str("vCategory", aCategory);
  return TextScalar(q);
}

// Used by the club and team location lookups, where an empty year stands for the current one.
std::string YearOrCurrent(const std::string& aClub_Year) {
  return aClub_Year.empty() ? CurrentClubYear() : aClub_Year;
}

// Restores what the recount changed on every way out: the shell's bar and
// caption, the table's controls and the cursor.
class TRecountDisplay {
 public:
  // Hands the table to the shell's progress display when there is a shell; otherwise it only
  // disables the table's controls. The destructor has to undo the same branch.
  TRecountDisplay(ksdb::TKSDBTable* aTable, int aCount) : FTable(aTable), FShell(MainWindowShell()) {
    if (FShell != nullptr) {
      FShell->LongProcessPrepare(FTable, aCount);
      if (TForm* form = FShell->ShellForm()) {
        FCaption = form->Caption();
        form->SetCaption("   >>> Please wait while the Home page stats are recalculated...");
      }
    } else {
      FTable->DisableControls();
    }
    // Lets the waiting caption and the bar be painted before the recount keeps the thread busy.
    if (Application != nullptr) Application->ProcessMessages();
  }
  ~TRecountDisplay() {
    if (FShell != nullptr) {
      FShell->LongProcessCleanup(FTable);
      // FCaption was filled only if the shell had a form when the recount began.
      if (TForm* form = FShell->ShellForm()) form->SetCaption(FCaption);
    } else {
      FTable->EnableControls();
    }
  }
  void Step() {
    if (FShell != nullptr) FShell->LongProcessProgress();
  }

 private:
  ksdb::TKSDBTable* FTable;
  // Fetched once and kept, so that the destructor cleans up the shell that was prepared even if
  // another call would now return something else. Not owned.
  IMainWindowShell* FShell;
  std::string FCaption;
};

}  // namespace

// Gives clubbers per leader with at most one decimal, followed by "/1". Without clubbers or
// without leaders the text is empty, which also keeps the division from meeting a zero. 12
// clubbers and 4 leaders give 30 tenths and so "3/1".
std::string ClubberRatioText(int32_t aClubbers, int32_t aLeaders) {
  if (aClubbers <= 0 || aLeaders <= 0) return std::string();
  // Tenths, with halves to even.
  const int64_t scaled = int64_t{aClubbers} * 10;
  // Whole-number arithmetic avoids the rounding of binary fractions, and the 64-bit product cannot
  // overflow for a 32-bit count.
  int64_t tenths = scaled / aLeaders;
  const int64_t twice = (scaled % aLeaders) * 2;
  // Twice the remainder against the divisor tells whether the rest is above, at or below a half.
  // 25 to 4 gives 62 tenths and an exact half, and 62 is even, so "6.2/1"; 27 to 4 gives 67 and a
  // half, and 67 is odd, so "6.8/1".
  if (twice > aLeaders || (twice == aLeaders && tenths % 2 != 0)) ++tenths;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
  return text + "/1";
}

// Sets the text of each kept query. The methods bind the parameters by name, so a parameter
// renamed here must be renamed in the method that uses it. The from, to and registration dates are
// all inclusive.
TAttendanceCounts::TAttendanceCounts()
    : FAttendedCount(
          "select Count(Attend) from Person_Session "
          "where (Attend = 1) and (Person_ID = :vPerson_ID) and (Club_Year = :vClub_Year)"
          "and (Club_Name = :vClub_Name)"),
      FDuesPaidCount(
          "select count(*) from Person_Session where (Person_ID = :vPerson_ID) and (Club_Year = :vClub_Year) and "
          "(Club_Name = :vClub_Name) and (Session_Date >= :vRegistration_Date) and (Dues_Pd = 1)"),
      FDuesSessionCount(
          "select count(*) from Person_Session where (Person_ID = :vPerson_ID) and (Club_Year = :vClub_Year) and "
          "(Club_Name = :vClub_Name) and (Session_Date >= :vRegistration_Date)"),
      FDateAttendance(
          "select Sum(Attend) from Person_Session where (Session_Date = :vSession_Date) and (Club_Name = "
          ":vClub_Name) and (Member_Type = :vMember_Type) and (Attend = 1)"),
      FClubAttendanceFromTo(
          "select count(*) from Person_Session where (Person_ID = :vPerson_ID) and (Club_Name = :vClub_Name) and "
          "(Attend = 1) and (Session_Date >= :vFrom_Date) and (Session_Date <= :vTo_Date)"),
      FAttendanceFromTo(
          "select count(*) from Person_Session where (Person_ID = :vPerson_ID) and (Attend = 1) and "
          "(Session_Date >= :vFrom_Date) and (Session_Date <= :vTo_Date)"),
      FVisitorCount(
          "select count(Visitor_ID) as Total from Visitor where Date_Visited = :vSession_Date and Club_Visited = "
          ":vClub_Name"),
      FSectionTotal(
          "select Sum(Sections) as SumTotalSections from Person_Session where (Session_Date = :vSession_Date) and "
          "(Club_Name = :vClub_Name) ") {}

TAttendanceCounts::~TAttendanceCounts() = default;

// Gives sessions attended over sessions held, such as "12/30". The first number comes from the
// person's own rows, the second from the club calendar. An empty year or club gives an empty text
// before any query runs.
std::string TAttendanceCounts::GetAttendanceRatioByClub(int32_t aPerson_ID, const std::string& aClub_Year,
                                                        const std::string& aClub_Name) {
  if (aClub_Year.empty() || aClub_Name.empty()) return std::string();
  TRavirQuery& q = FAttendedCount.Use();
  q.Int("vPerson_ID", aPerson_ID).Str("vClub_Year", aClub_Year).Str("vClub_Name", aClub_Name);
  const int32_t attended = q.IntScalar();
  // The query object outlives this call, so its result is closed here rather than left open until
  // the next use; the other kept queries follow the same pattern.
  q.Query().Close();
  return IntToStr(attended) + "/" +
         IntToStr(TClubCalendarRoutines::GetNumberOfSessionsByClubYearForClub(aClub_Year, aClub_Name));
}

// Counts the person's own session rows from the registration date on, paid ones over all: five
// paid out of eight give "5/8".
std::string TAttendanceCounts::GetDuesRatio(int32_t aPerson_ID, int32_t aWeek_Number, TDateTime aRegistration_Date,
                                            const std::string& aClub_Year, const std::string& aClub_Name) {
  (void)aWeek_Number;
  int32_t counts[2] = {0, 0};
  // Both statements take the same four parameters, which lets one loop bind them. The order
  // matters: index 0 is printed before the slash and index 1 after it.
  TKeptQuery* queries[2] = {&FDuesPaidCount, &FDuesSessionCount};
  for (int i = 0; i < 2; ++i) {
    TRavirQuery& q = queries[i]->Use();
    q.Int("vPerson_ID", aPerson_ID)
        .Str("vClub_Year", aClub_Year)
        .Str("vClub_Name", aClub_Name)
        .Date("vRegistration_Date", aRegistration_Date);
    counts[i] = q.IntScalar();
    q.Query().Close();
  }
  return IntToStr(counts[0]) + "/" + IntToStr(counts[1]);
}

// The statement sums Attend over rows where Attend is 1, so the sum is the number of matching
// rows.
int32_t TAttendanceCounts::GetAttendanceCountFromPersonSession(const std::string& aClub_Name,
                                                               const std::string& aMember_Type,
                                                               TDateTime aSession_Date) {
  TRavirQuery& q = FDateAttendance.Use();
  q.Date("vSession_Date", aSession_Date).Str("vClub_Name", aClub_Name).Str("vMember_Type", aMember_Type);
  const int32_t n = q.IntScalar();
  q.Query().Close();
  return n;
}

// Limited to one club; GetAttendanceCountFromTo counts the same date range over all clubs.
int32_t TAttendanceCounts::GetAttendanceCountByPersonAndClubFromTo(int32_t aPerson_ID, const std::string& aClub_Name,
                                                                   TDateTime aFrom_Date, TDateTime aTo_Date) {
  TRavirQuery& q = FClubAttendanceFromTo.Use();
  q.Int("vPerson_ID", aPerson_ID).Str("vClub_Name", aClub_Name).Date("vFrom_Date", aFrom_Date).Date("vTo_Date", aTo_Date);
  const int32_t n = q.IntScalar();
  q.Query().Close();
  return n;
}

int32_t TAttendanceCounts::GetAttendanceCountFromTo(int32_t aPerson_ID, TDateTime aFromDate, TDateTime aToDate) {
  TRavirQuery& q = FAttendanceFromTo.Use();
  q.Int("vPerson_ID", aPerson_ID).Date("vFrom_Date", aFromDate).Date("vTo_Date", aToDate);
  const int32_t n = q.IntScalar();
  q.Query().Close();
  return n;
}

int32_t TAttendanceCounts::GetVisitorCountForClubNameAndDate(const std::string& aClub_Name, TDateTime aSession_Date) {
  TRavirQuery& q = FVisitorCount.Use();
  q.Date("vSession_Date", aSession_Date).Str("vClub_Name", aClub_Name);
  const int32_t n = q.IntScalar();
  q.Query().Close();
  return n;
}

int32_t TAttendanceCounts::GetTotalSectionCountForDateAndClub(TDateTime aSession_Date, const std::string& aClub_Name) {
  TRavirQuery& q = FSectionTotal.Use();
  q.Date("vSession_Date", aSession_Date).Str("vClub_Name", aClub_Name);
  const int32_t n = q.IntScalar();
  q.Query().Close();
  // A total below zero is reported as 0.
  return n > 0 ? n : 0;
}

// Builds one character per session row, oldest first. The first column of aColumns is read as
// present or paid, the second as excused, so their order must be kept; the text is pasted into the
// statement and must come from the program. An unknown style returns an empty text without a
// query.
std::string TAttendanceCounts::GraphOf(const char* aColumns, int32_t aPersonID, const std::string& aClub_Year,
                                       const std::string& aClub_Name, const std::string& aGraphicStyle, bool aDues) {
  const TGraphChars* chars = CharsOf(aGraphicStyle, aDues);
  if (chars == nullptr) return std::string();
  TRavirQuery q(std::string("select ") + aColumns +
                ", Session_Date from Person_Session where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and Club_Name = "
                ":vClub_Name order by Session_Date");
  q.Int("vPerson_ID", aPersonID).Str("vClub_Year", aClub_Year).Str("vClub_Name", aClub_Name);
  ksdb::TKSDBQuery& r = q.Open();
  std::string graph;
  for (r.First(); !r.Eof(); r.Next()) {
    const bool present = r.Fields().Fields(0)->AsInteger() == 1;
    // With dues only one column precedes Session_Date, so field 1 would be the date; testing aDues
    // first keeps it from being read as a flag.
    const bool excused = !aDues && r.Fields().Fields(1)->AsInteger() == 1;
    // Present wins when a row is marked both present and excused.
    graph += present ? chars->Present : excused ? chars->Excused : chars->Absent;
  }
  return Trim(graph);
}

std::string TAttendanceCounts::GetStringGraphOfAttendance(int32_t aPersonID, const std::string& aClub_Year,
                                                          const std::string& aClub_Name,
                                                          const std::string& aGraphicStyle) {
  return GraphOf("Attend, Attend_Excused", aPersonID, aClub_Year, aClub_Name, aGraphicStyle, false);
}

// Same graph as for club attendance, drawn from the SS_ pair of columns.
std::string TAttendanceCounts::GetStringGraphOfSSAttendance(int32_t aPersonID, const std::string& aClub_Year,
                                                            const std::string& aClub_Name,
                                                            const std::string& aGraphicStyle) {
  return GraphOf("SS_Attend, SS_Attend_Excused", aPersonID, aClub_Year, aClub_Name, aGraphicStyle, false);
}

std::string TAttendanceCounts::GetStringGraphOfDues(int32_t aPersonID, const std::string& aClub_Year,
                                                    const std::string& aClub_Name, const std::string& aGraphicStyle) {
  return GraphOf("Dues_Pd", aPersonID, aClub_Year, aClub_Name, aGraphicStyle, true);
}

// Looks only at the current club year. "None" means that no role row was found; a row with an
// empty colour returns that empty text.
std::string TAttendanceCounts::GetPersonTeamColor(int32_t aPerson_ID, const std::string& aClub_Name) {
  ksdb::TKSDBTable& role = OpenShared(DM1()->tblRole);
  if (!role.Locate("Person_ID;Club_Year;Club_Name", VarArrayOf({aPerson_ID, CurrentClubYear(), aClub_Name}), {}))
    return "None";
  return role.FieldByName("Team_Color")->AsString();
}

// Reads the role marked as primary in that year, for whichever club it belongs to, since the club
// is not part of the key. Empty when there is none.
std::string TAttendanceCounts::GetPrimaryLeaderRoleInYear(int32_t aPerson_ID, const std::string& aClub_Year) {
  return TextOfLocated(DM1()->tblRole, "Person_ID;Club_Year;IsPrimary", VarArrayOf({aPerson_ID, aClub_Year, true}),
                       "Role_Name");
}

// Returns 0 when the person has no primary role in that year.
int32_t TAttendanceCounts::GetPrimaryRoleIDInYear(int32_t aPerson_ID, const std::string& aClub_Year) {
  ksdb::TKSDBTable& role = OpenShared(DM1()->tblRole);
  if (!role.Locate("Person_ID;Club_Year;IsPrimary", VarArrayOf({aPerson_ID, aClub_Year, true}), {})) return 0;
  return role.FieldByName("Role_ID")->AsInteger();
}

int32_t TAttendanceCounts::GetCountOfPrimaryRolesForPerson(int32_t aPerson_ID) {
  TRavirQuery q(
      "select count(*) from Role where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and IsPrimary = True");
  q.Int("vPerson_ID", aPerson_ID).Str("vClub_Year", CurrentClubYear());
  return q.IntScalar();
}

std::string TAttendanceCounts::GetClubLocation(const std::string& aClub_Year, const std::string& aClub_Name) {
  return TextOfLocated(DM1()->tblGen_Club_Name, "Club_Year;Club_Name",
                       VarArrayOf({YearOrCurrent(aClub_Year), aClub_Name}), "Location");
}

std::string TAttendanceCounts::GetTeamLocation(const std::string& aClub_Year, const std::string& aClub_Name,
                                               const std::string& aTeam_Name) {
  return TextOfLocated(DM1()->tblGen_Club_Team_Name, "Club_Year;Club_Name;Team_Name",
                       VarArrayOf({YearOrCurrent(aClub_Year), aClub_Name, aTeam_Name}), "Location");
}

// Unlike the location lookups, this passes an empty club year on as it is instead of replacing it
// with the current one.
std::string TAttendanceCounts::GetClubAssignment(const std::string& aGrade, const std::string& aGender,
                                                 const std::string& aClub_Year) {
  return TextOfLocated(DM1()->tblGen_Club_Assignment, "Grade;Gender;Club_Year",
                       VarArrayOf({aGrade, aGender, aClub_Year}), "Club_Name");
}

std::string TAttendanceCounts::GetClubAssignmentByMeetingDay(const std::string& aGrade, const std::string& aGender,
                                                             const std::string& aClub_Year,
                                                             const std::string& aMeeting_Day) {
  return TextOfLocated(DM1()->tblGen_Club_Assignment, "Grade;Gender;Club_Year;Meeting_Day",
                       VarArrayOf({aGrade, aGender, aClub_Year, aMeeting_Day}), "Club_Name");
}

std::string TAttendanceCounts::GetMemberGrade(int32_t aPerson_ID) { return PersonText(aPerson_ID, "Grade"); }

std::string TAttendanceCounts::GetMemberType(int32_t aPerson_ID) { return PersonText(aPerson_ID, "Member_Type"); }

int32_t TAttendanceCounts::GetCountOfMemberTypeInHousehold(const std::string& aMember_Type, int32_t aHousehold_ID) {
  TRavirQuery q("select count(*) from Person where Household_ID = :vHousehold_ID and Member_Type = :vMember_Type");
  q.Int("vHousehold_ID", aHousehold_ID).Str("vMember_Type", aMember_Type);
  return q.IntScalar();
}

// The order by puts the lowest Person_ID first when a household has two people with the same first
// name.
int32_t TAttendanceCounts::GetPersonIDByFirstNameAndHHID(const std::string& aFirstName, int32_t aHouseholdID) {
  try {
    TRavirQuery q(
        "select Person_ID from Person where Household_ID = :vHousehold_ID and First_Name = :vFirst_Name "
        "order by Person_ID");
    q.Int("vHousehold_ID", aHouseholdID).Str("vFirst_Name", aFirstName);
    return q.IntScalar();
  } catch (const std::exception& e) {
    ShowErrorMessage("Database Error: Unable to locate a Member record with a FirstName of: " + aFirstName);
    WriteErrorLog("FormMain.GetPersonIDByMailingName unable to locate Person with First_Name of: " + aFirstName +
                  " " + e.what());
    // Reached only when the query raises; the user has then seen a message and the log has the
    // engine's text.
    return -1;
  }
}

// Several service rows in one year count once: rows for 2019, 2019 and 2021 give 2.
int32_t TAttendanceCounts::GetDistinctYearsOfServiceCount(int32_t aPerson_ID) {
  TRavirQuery q("select distinct Club_Year from Leader_Service where Person_ID = :vPerson_ID");
  q.Int("vPerson_ID", aPerson_ID);
  return q.RowCount();
}

// The amount is read from the current record of tblFee, so GetDuesFeeID must run first and leave
// the table on the fee it found. An ID of 0 means no fee, and the table is not read.
double TAttendanceCounts::GetDuesFeeAmountForPerson(int32_t aPerson_ID, const std::string& aClub_Year) {
  if (GetDuesFeeID(aPerson_ID, aClub_Year) == 0) return 0;
  return DM1()->tblFee->FieldByName("Amount")->AsFloat();
}

std::string TAttendanceCounts::GetClubAttendanceAwardItemNumber(const std::string& aBase_Club) {
  return AttendanceAwardItemNumber(aBase_Club, "Club");
}

std::string TAttendanceCounts::GetSSAttendanceAwardItemNumber(const std::string& aBase_Club) {
  return AttendanceAwardItemNumber(aBase_Club, "SS");
}

std::string TAttendanceCounts::GetAACDonationAward(int32_t aPerson_ID, int32_t aDonation_ID) {
  TRavirQuery q(
      "select Award_Name, Award_ID from Award where Person_ID = :vPerson_ID and Donation_ID = :vDonation_ID order by Award_ID");
  q.Int("vPerson_ID", aPerson_ID).Int("vDonation_ID", aDonation_ID);
  return TextScalar(q);
}

// Sums the quantities on submitted orders for an item under either of its numbers. With item 100
// sold in multipack 500, lines for 100 and for 500 both count.
int32_t TAttendanceCounts::GetQtyOnOrder(const std::string& anItem_Number) {
  // Order lines carry the multipack's own number when the pack was ordered.
  TRavirQuery pack("select Multipack_Item_Number from Inventory where Item_Number = :vItem_Number");
  pack.Str("vItem_Number", anItem_Number);
  std::string multipack = TextScalar(pack);
  // Without a multipack both parameters hold the same number; a line still counts once, because
  // the two tests are joined by "or".
  if (Trim(multipack).empty()) multipack = anItem_Number;
  // Order is a reserved word in SQL, so the table name has to be quoted.
  TRavirQuery q(
      "select sum(I.Qty_Ordered) from Item I, \"Order\" O where O.Order_ID = I.Order_ID and "
      "O.Order_Status = 'Submitted' and (I.Item_Number = :vItem_Number or I.Item_Number = :vMultipack)");
  q.Str("vItem_Number", anItem_Number).Str("vMultipack", multipack);
  return q.IntScalar();
}

std::string TAttendanceCounts::GetCustomDisplayName(const std::string& aFieldName) {
  TRavirQuery q("select Display_Name from Custom_Field where Field_Name = :vField_Name");
  q.Str("vField_Name", aFieldName);
  return TextScalar(q);
}

// Clears the mark on the person's other photos, then sets it on the chosen one. The photo must
// belong to this person: otherwise the first update clears every mark and the second matches no
// row.
void TAttendanceCounts::SetPrimaryPhotoForMember(int32_t aPerson_ID, int32_t aPhoto_ID) {
  TRavirQuery others("update Photo set IsPrimary = False where Person_ID = :vPerson_ID and Photo_ID <> :vPhoto_ID");
  others.Int("vPerson_ID", aPerson_ID).Int("vPhoto_ID", aPhoto_ID).Exec();
  TRavirQuery primary("update Photo set IsPrimary = True where Person_ID = :vPerson_ID and Photo_ID = :vPhoto_ID");
  primary.Int("vPerson_ID", aPerson_ID).Int("vPhoto_ID", aPhoto_ID).Exec();
}

void TAttendanceCounts::ActionRunAttendanceAwardsExecute() {
  TForm* dialog = TFormManager::CreateDialog(AttendanceAwardsDialogClass, Application);
  if (dialog == nullptr) {
    ShowInformationMessage(AttendanceAwardsNotAvailableMessage);
    return;
  }
  ShowModalAndFree(dialog);
}

// Recounts the sessions flagged NeedsToBeUpdated and stores the totals in their Club_Session rows.
// The query supplies the list of dates and clubs, while the edits go through the shared table.
void TAttendanceCounts::UpdateClubSessionAttendance() {
  TCursorGuard hourglass;
  TRavirQuery flagged("select Session_Date, Club_Name from Club_Session where NeedsToBeUpdated = True");
  const int32_t count = flagged.RowCount();
  if (count > 0) {
    ksdb::TKSDBTable& session = OpenShared(DM1()->tblClub_Session);
    // Made only when there is work, and gone at the end of this block, so the display is restored
    // before the final steps below.
    TRecountDisplay display(&session, count);
    // RowCount has already run the statement, so the loop only goes back to the first row.
    ksdb::TKSDBQuery& r = flagged.Query();
    for (r.First(); !r.Eof(); r.Next()) {
      const TDateTime date = r.FieldByName("Session_Date")->AsDateTime();
      const std::string club = r.FieldByName("Club_Name")->AsString();
      if (session.Locate("Session_Date;Club_Name", VarArrayOf({DateKey(date), club}), {})) {
        // Kept in variables because both counts are stored and also go into the ratio: 27 clubbers
        // and 4 leaders store "6.8/1".
        const int32_t clubbers = GetAttendanceCountFromPersonSession(club, "Clubber", date);
        const int32_t leaders = GetAttendanceCountFromPersonSession(club, "Leader", date);
        try {
          session.Edit();
          session.FieldByName("Clubbers")->SetAsInteger(clubbers);
          session.FieldByName("Leaders")->SetAsInteger(leaders);
          session.FieldByName("Visitors")->SetAsInteger(GetVisitorCountForClubNameAndDate(club, date));
          session.FieldByName("Sections")->SetAsInteger(GetTotalSectionCountForDateAndClub(date, club));
          session.FieldByName("Clubber_Ratio")->SetAsString(ClubberRatioText(clubbers, leaders));
          session.FieldByName("Modified")->SetAsDateTime(UiNow());
          session.FieldByName("Modified_By")->SetAsInteger(CurrentUserID());
          // Cleared in the same post as the counts, so a session does not lose its flag without
          // receiving its new totals.
          session.FieldByName("NeedsToBeUpdated")->SetAsBoolean(false);
          session.Post();
        } catch (...) {
          // Drops the unfinished edit so that the shared table is not left in edit state, then
          // passes the error on. Sessions already posted keep their totals; this one and the later
          // ones keep their flag for the next run.
          if (session.State() == dsEdit) session.Cancel();
          throw;
        }
      }
      // Stands outside the test, so the bar also advances for a session that was not located and
      // reaches the count it was given.
      display.Step();
    }
  }
  flagged.Query().Close();
  // Reset only when the whole run succeeded, since an error leaves the method before this line. It
  // is also reset when no session was flagged.
  NeedToRefreshHomePageAttendance = false;
  if (Application != nullptr) Application->ProcessMessages();
}

}  // namespace ks
