#include "app/main/session_points.h"

#include <memory>
#include <set>
#include <stdexcept>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "engine/access/database.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "app/main/attendance_counts.h"
#include "app/main/calendar_values.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/main_routines.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/engine_error.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/containers.h"
#include "platform/ui/forms.h"
#include "platform/ui/dialogs.h"

namespace ks {

// Polled by RecalculatePointsOfYear after each row, once window messages have been handled, so it
// can only be set by code that runs during that pump or in the callback.
bool RecalculationCancelRequested = false;

namespace {

void ShowPlainMessage(const std::string& aText) { ShowInformationMessage(aText); }

// Lets the user interface react during long loops. Handlers run in the middle of the caller's
// loop, so shared state may have changed when this returns. Without an Application object nothing
// is pumped.
void LetMessagesThrough() {
  if (Application != nullptr) Application->ProcessMessages();
}

int32_t Mark(TDataSet* aRow, const char* aName) { return aRow->FieldByName(aName)->AsInteger(); }

std::string SessionRowText(int32_t aPerson_ID, int32_t aSession_ID, TDateTime aDate) {
  return "  Person_ID=" + IntToStr(aPerson_ID) + " Session_ID=" + IntToStr(aSession_ID) +
         " Session_Date=" + DateToStr(aDate);
}

}  // namespace

// The section totals are matched on an exact Completed_Date, which is how a section finds its way
// into the session row of the same date. The two sums cover all clubs of the member in the year,
// as neither asks for a Club_Name.
TSessionPoints::TSessionPoints()
    : FClubPoints(
          "select * from Gen_Club_Name "
          "where (Club_Name = :vClub_Name) and (Club_Year = :vClub_Year) "),
      FRowExists(
          "select Session_Date from Person_Session "
          "where (Person_ID = :vPerson_ID) and (Club_Name = :vClub_Name) "),
      FSectionTotals(
          "select COUNT(Section_ID) as TotalSections, SUM(Section_Points) as TotalPoints from Section "
          "where (Person_ID = :vPerson_ID) and (Completed_Date = :vCompleted_Date) "
          "and (Required = :vRequired) "),
      FPointsSum(
          "Select Sum (Points) as Total_Points from Person_Session "
          "where (Person_ID = :vPerson_ID) and (Club_Year = :vClub_Year)"),
      FPointsSpentSum(
          "Select Sum (Points_Spent) as Total_Points_Spent from Person_Session "
          "where (Person_ID = :vPerson_ID) and (Club_Year = :vClub_Year)"),
      FLastAttend(
          "select Max(Session_Date) as Last_Attend from Person_Session "
          "where Person_ID = :vPerson_ID and Attend=1") {}

TSessionPoints::~TSessionPoints() = default;

// Adds a row for each club date of the current year that the member lacks in this club. Dates
// already present are skipped, so it can be run again after the calendar has grown. A failure ends
// the loop with an exception, and rows posted before it stay.
void TSessionPoints::CreateSessionPointRecords(int32_t aPerson_ID, const std::string& aClub_Name,
                                               const std::string& aMember_Type, bool aPrimaryClub) {
  // Rebuilt on every call. If rows were added for weeks 3 and 7 it ends as "3,7,", with the
  // trailing comma; it stays empty when nothing was added.
  MissingClubSessionWeeks.clear();
  TRavirQuery dates(
      "Select * from Club_Session "
      "where (Club_Year = :vClub_Year) and (IsClubDate = True) "
      " and (Club_Name = :vClub_Name) order by Session_Date");
  dates.Str("vClub_Year", CurrentClubYear()).Str("vClub_Name", aClub_Name);
  ksdb::TKSDBQuery& d = dates.Open();
  // With no club dates in the calendar the user is told which year and club were looked for, and
  // the member's rows are left untouched.
  if (d.Eof()) {
    ShowWarningMessage("FormMain.CreateSessionPointRecords did not create any records for " +
                       GetPersonMailingName(aPerson_ID) + " because the Club " +
                       "Session table does not contain any records for: Club_Year= " + CurrentClubYear() + " and " +
                       "Club_Name= " + (aClub_Name.empty() ? std::string("<blank>") : aClub_Name) + "." + LineBreak +
                       LineBreak + "Note: If you see this message, examine the Club Names and Club Assignment " +
                       "records under Admin > Club Setup.");
    return;
  }
  // These three are read once and copied into every new row, so a row holds the values at its
  // creation and does not follow later changes by itself.
  const std::string status = GetPersonStatus(aPerson_ID);
  const std::string color = TAttendanceCounts::GetPersonTeamColor(aPerson_ID, aClub_Name);
  const std::string team = GetPrimaryRoleTeamName(aPerson_ID, aClub_Name);
  // The member's dates of the club already there, read once.
  std::set<int64_t> existing;
  {
    TRavirQuery& there = FRowExists.Use();
    there.Int("vPerson_ID", aPerson_ID).Str("vClub_Name", aClub_Name);
    ksdb::TKSDBQuery& e = there.Open();
    // The cast drops the time of day, so dates compare by whole day. The lookup in the loop below
    // uses the same cast; both must stay alike or existing dates would be added twice.
    for (; !e.Eof(); e.Next()) existing.insert(static_cast<int64_t>(e.Fields().Fields(0)->AsDateTime()));
    e.Close();
  }
  ksdb::TKSDBTable& rows = OpenShared(DM1()->tblPerson_Session);
  for (; !d.Eof(); d.Next()) {
    const TDateTime date = d.FieldByName("Session_Date")->AsDateTime();
    const int32_t sessionID = d.FieldByName("Session_ID")->AsInteger();
    if (existing.count(static_cast<int64_t>(date)) != 0) continue;
    const int32_t week = d.FieldByName("Week_Number")->AsInteger();
    try {
      rows.Append();
      rows.FieldByName("Session_ID")->SetAsInteger(sessionID);
      rows.FieldByName("Session_Date")->SetAsDateTime(date);
      rows.FieldByName("Week_Number")->SetAsInteger(week);
      rows.FieldByName("Person_ID")->SetAsInteger(aPerson_ID);
      rows.FieldByName("Club_Year")->SetAsString(CurrentClubYear());
      rows.FieldByName("Club_Name")->SetAsString(aClub_Name);
      rows.FieldByName("Member_Type")->SetAsString(aMember_Type);
      rows.FieldByName("Person_Status")->SetAsString(status);
      rows.FieldByName("Team_Color")->SetAsString(color);
      rows.FieldByName("Team_Name")->SetAsString(team);
      // Explicit zeros rather than nulls: the scoring tests these columns for 0 and 1, and the
      // year's totals are summed over Points and Points_Spent.
      for (const char* zero : {"Attend", "Attend_Excused", "Uniform", "Bible", "Handbook", "Dues_Pd", "Visitors",
                               "Visitors_Num", "SS_Attend", "SS_Attend_Excused", "Bonus", "Custom_Chkbox1",
                               "Custom_Chkbox2", "Other_Points", "Game_Points", "Req_Section_Points",
                               "Extra_Section_Points", "Req_Section_Num", "Extra_Section_Num", "Sections", "Points",
                               "Points_Spent"})
        rows.FieldByName(zero)->SetAsInteger(0);
      rows.FieldByName("Dues_Pd_Amt")->SetAsCurrency(Currency());
      rows.FieldByName("Offering")->SetAsCurrency(Currency());
      rows.FieldByName("Note")->SetAsString("");
      StampCreatedAndModified(&rows);
      rows.Post();
      // Noted only after Post has succeeded, so a week whose row failed is not listed.
      MissingClubSessionWeeks += IntToStr(week) + ",";
    } catch (const ksdb::EKSDBEngineError& e) {
      // A failed Post can leave the shared table in insert or edit state. The pending row is
      // dropped here so that the next user of the table does not meet it half filled.
      if (rows.State() == dsInsert || rows.State() == dsEdit) rows.Cancel();
      // Only a key violation for the primary club is taken as a sign that the dates are held under
      // another club. Every other engine error, and a key violation for a club that is not the
      // primary one, is logged and passed on with the row's IDs and date.
      if (e.ErrorCode() != ksdb::KSDB_KEYVIOL || !aPrimaryClub) {
        const std::string message = e.what() + SessionRowText(aPerson_ID, sessionID, date);
        WriteErrorLog("CreateSessionPointRecords: " + message);
        throw std::runtime_error(message);
      }
      // The member has rows of these dates under another club: they move
      // to this club from its first date of the year on.
      const TDateTime first = TClubCalendarRoutines::GetFirstDateInClubYearForClub(CurrentClubYear(), aClub_Name);
      const std::string old = TClubCalendarRoutines::GetClubNameFromPersonSession(aPerson_ID, first);
      MovePersonSessionsToClub(aPerson_ID, old, aClub_Name, first);
      const std::string message = std::string(e.what()) + ". " + LineBreak +
                                  "The Person_Session.Club Name has been corrected from " + old + " to " + aClub_Name +
                                  " for " + GetPersonMailingName(aPerson_ID) + ".";
      WriteErrorLog("CreateSessionPointRecords: " + message);
      // Even after the move the call ends with an exception, whose text tells the caller what was
      // changed. A throw from inside a handler is not caught by the handler that follows it, so
      // the message is logged once.
      throw std::runtime_error(message);
    } catch (const std::exception& e) {
      if (rows.State() == dsInsert || rows.State() == dsEdit) rows.Cancel();
      const std::string message = e.what() + SessionRowText(aPerson_ID, sessionID, date);
      WriteErrorLog("CreateSessionPointRecords: " + message);
      throw std::runtime_error(message);
    }
    LetMessagesThrough();
  }
  rows.Refresh();
}

// Scores the row the table stands on and leaves it in edit state; posting is up to the caller.
// Without a Club_Year, or without a rate row for the club and year, it returns before touching the
// row, so Points and Sections keep their old values.
void TSessionPoints::CalculateCategoryPoints(TDataSet* aTable) {
  const std::string club = aTable->FieldByName("Club_Name")->AsString();
  const std::string year = aTable->FieldByName("Club_Year")->AsString();
  if (year.empty()) return;
  TRavirQuery& pts = FClubPoints.Use();
  pts.Str("vClub_Name", club).Str("vClub_Year", year);
  ksdb::TKSDBQuery& p = pts.Open();
  if (p.Eof()) {
    p.Close();
    return;
  }
  // Reads from the open rate query, which is why that query is closed only after the last rate has
  // been added.
  const auto value = [&p](const char* aName) { return p.FieldByName(aName)->AsInteger(); };
  if (aTable->State() != dsEdit && aTable->State() != dsInsert) aTable->Edit();
  aTable->FieldByName("Points")->SetAsInteger(0);

  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  option.First();
  // An empty option table counts as the feature being switched off.
  const bool autoCheck = !option.IsEmpty() && option.FieldByName("AutoCheckAttend")->AsBoolean();
  // Auto-check marks a member present when some other mark shows participation. With Attend 0 and
  // Bible 1, Attend becomes 1; with Attend 0 and only an offering it stays 0, since offerings,
  // dues and Sunday marks are not among the triggers. It does not run during the speed check of
  // the check-in list.
  if (autoCheck && !CheckInListSpeedCheck && Mark(aTable, "Attend") == 0 &&
      (Mark(aTable, "Uniform") == 1 || Mark(aTable, "Bible") == 1 || Mark(aTable, "Handbook") == 1 ||
       Mark(aTable, "Bonus") == 1 || Mark(aTable, "Visitors") == 1 || Mark(aTable, "Req_Section_Num") > 0 ||
       Mark(aTable, "Extra_Section_Num") > 0)) {
    // An excused absence wins over auto-check: Attend stays 0 and the user is told why, except
    // during the new year setup, where the message is suppressed. The other marks still earn their
    // points below.
    if (Mark(aTable, "Attend_Excused") != 0) {
      if (!RunningNewYearSetup) {
        ShowPlainMessage("The current week's attendance is excused for " +
                    GetPersonPreferredFullName(aTable->FieldByName("Person_ID")->AsInteger()) +
                    " therefore it will not be updated by the auto-check feature." + LineBreak + LineBreak +
                    "You may want to confirm the accuracy of your other edits for this member (including " +
                    "handbook sections marked completed) since their attendance has been excused, they are " +
                    "likely not participating on this date.");
      }
    } else {
      TField* attend = aTable->FieldByName("Attend");
      // The field may be locked against editing in the grids; the lock is lifted so that the
      // assignment is accepted.
      attend->ReadOnly = false;
      attend->SetAsInteger(1);
    }
  }
  // Read after auto-check, so a mark set just above earns attendance and dues points in the same
  // pass.
  const bool attended = Mark(aTable, "Attend") == 1;
  int32_t points = 0;
  if (attended) points += value("Attendance_Pts");
  if (Mark(aTable, "Uniform") == 1) points += value("Uniform_Pts");
  if (Mark(aTable, "Bible") == 1) points += value("Bible_Pts");
  if (Mark(aTable, "Handbook") == 1) points += value("Handbook_Pts");
  // Dues are the one category that also needs attendance: paid dues on a date the member missed
  // add nothing.
  if (Mark(aTable, "Dues_Pd") == 1 && attended) points += value("Dues_Pd_Pts");
  // The rate is per visitor: at 5 points, 3 visitors give 15. If the box is checked but the number
  // is 0, nothing is added.
  if (Mark(aTable, "Visitors") == 1) points += value("Visitor_Pts") * Mark(aTable, "Visitors_Num");
  if (Mark(aTable, "SS_Attend") == 1) points += value("SS_Attend_Pts");
  if (Mark(aTable, "Bonus") == 1) points += value("Bonus_Pts");
  if (Mark(aTable, "Custom_Chkbox1") == 1) points += value("Custom_Chkbox1_Pts");
  if (Mark(aTable, "Custom_Chkbox2") == 1) points += value("Custom_Chkbox2_Pts");
  // A flat award for any amount above zero; the size of the offering does not matter.
  if (aTable->FieldByName("Offering")->AsCurrency() > Currency()) points += value("Offering_Pts");
  // These columns already hold points, not marks, so they are added without a rate. For example,
  // attendance at 10, a uniform at 5 and 20 required section points make 35.
  points += Mark(aTable, "Other_Points") + Mark(aTable, "Game_Points") + Mark(aTable, "Req_Section_Points") +
            Mark(aTable, "Extra_Section_Points");
  p.Close();
  aTable->FieldByName("Points")->SetAsInteger(points);
  aTable->FieldByName("Sections")->SetAsInteger(Mark(aTable, "Req_Section_Num") + Mark(aTable, "Extra_Section_Num"));
}

// Rescores the year's rows, for one person of any status when aPerson_ID is positive, otherwise
// for all rows with status Active or Visitor. Each row is posted by itself, so after a cancel or
// an exception the rows already done keep their new values. The progress bar, log sink and
// callback are all optional.
TRecalculationEnd TSessionPoints::RecalculatePointsOfYear(const std::string& aClub_Year, int32_t aPerson_ID,
                                                          TProgressBar* aProgressBar, const TLogSink& aLog,
                                                          bool aSkipInvalidClubRows,
                                                          const std::function<void()>& aAfterPump) {
  // The destructor clears the request on every way out, including exceptions, so an old request
  // cannot stop the next run.
  struct ClearCancel {
    ~ClearCancel() { RecalculationCancelRequested = false; }
  } clearCancel;
  const auto log = [&](const std::string& aLine) {
    if (aLog) aLog(aLine);
  };
  // Pending work is committed before the table is opened, so a caller cannot roll back its earlier
  // changes once this has been called.
  if (DM0()->KSDBDatabase1->InTransaction()) DM0()->KSDBDatabase1->Commit(true);
  ksdb::TKSDBTable table(nullptr);
  table.SetDatabaseName(RavirDatabaseName);
  table.SetTableName("Person_Session");
  std::string filter = "Club_Year = " + QuotedSqlText(aClub_Year);
  if (aPerson_ID <= 0) {
    // The parentheses matter: "and" binds tighter than "or", and without them visitors of every
    // year would pass the filter.
    filter += " and (Person_Status = " + QuotedSqlText("Active") + " or " + "Person_Status = " + QuotedSqlText("Visitor") +
              ")";
  } else {
    filter += " and Person_ID = " + IntToStr(aPerson_ID);
  }
  table.SetFilter(filter);
  table.SetFilteredValue(true);
  table.Open();
  if (aProgressBar != nullptr) {
    aProgressBar->SetPosition(0);
    aProgressBar->SetMax(table.RecordCount());
  }
  // Returns the points and hands back the count through aCount. COUNT gives 0 when no section
  // matches, but SUM gives null, hence the separate null test.
  const auto sections = [this](int32_t aPerson, TDateTime aDate, const char* aRequired, int32_t& aCount) {
    TRavirQuery& q = FSectionTotals.Use();
    q.Int("vPerson_ID", aPerson).Date("vCompleted_Date", aDate).Str("vRequired", aRequired);
    ksdb::TKSDBQuery& r = q.Open();
    aCount = r.Eof() ? 0 : r.FieldByName("TotalSections")->AsInteger();
    const int32_t points = r.Eof() || r.FieldByName("TotalPoints")->IsNull() ? 0 : r.FieldByName("TotalPoints")->AsInteger();
    r.Close();
    return points;
  };
  int32_t previous = -1;
  bool clubValid = true;
  try {
    for (table.First(); !table.Eof(); table.Next()) {
      const int32_t person = table.FieldByName("Person_ID")->AsInteger();
      // The club is checked when the person changes, so the log line and the message appear once
      // for a run of that person's rows and not for every date. The start value -1 makes the first
      // row count as a change.
      if (person != previous) {
        previous = person;
        const std::string club = table.FieldByName("Club_Name")->AsString();
        const std::string year = table.FieldByName("Club_Year")->AsString();
        TRavirQuery& pts = FClubPoints.Use();
        pts.Str("vClub_Name", club).Str("vClub_Year", year);
        clubValid = !pts.Open().Eof();
        pts.Query().Close();
        if (!clubValid) {
          const std::string name = GetPersonMailingName(person);
          log(" >> " + name + "'s \"" + club + "\" Club Name is not valid " + "for the " + year +
              " club year. No calculations were performed.");
          ShowErrorMessage(name + "'s Club Name of \"" + club + "\" is not valid for the " + year +
                           " club year, therefore the Total Points cannot be calculated. " + LineBreak + LineBreak +
                           "Note: To resolve this problem, be sure to assign this member to a valid club " +
                           "as defined under Admin > Club Setup > Club Names. Also check the Club " +
                           "Assignment grid under Admin > Club Setup > Club Assignment to ensure accurate " +
                           "assignments based on Gender and Grade.");
          LetMessagesThrough();
        }
      }
      // When aSkipInvalidClubRows is false, rows of an invalid club still get fresh section
      // columns and are posted, but their Points and Sections stay as they were because the
      // scoring finds no rates.
      if (clubValid || !aSkipInvalidClubRows) {
        const TDateTime date = table.FieldByName("Session_Date")->AsDateTime();
        // Editing starts here, so the scoring below finds the row already in edit state and works
        // on the same pending change.
        table.Edit();
        int32_t count = 0;
        // Both pairs of section columns must be written before the scoring, which adds the points
        // to the total and the two counts into Sections. With 2 required and 1 extra section on
        // the date, Sections becomes 3.
        int32_t points = sections(person, date, "Yes", count);
        table.FieldByName("Req_Section_Points")->SetAsInteger(points);
        table.FieldByName("Req_Section_Num")->SetAsInteger(count);
        points = sections(person, date, "No", count);
        table.FieldByName("Extra_Section_Points")->SetAsInteger(points);
        table.FieldByName("Extra_Section_Num")->SetAsInteger(count);
        // Remembered so that the club's session of that date is flagged for update only when the
        // number of sections really changed; a change in points alone does not flag it.
        const int32_t before = table.FieldByName("Sections")->AsInteger();
        CalculateCategoryPoints(&table);
        if (table.FieldByName("Sections")->AsInteger() != before)
          RoutinesOf(*this).SetClubSessionNeedsToBeUpdatedFlag(date, table.FieldByName("Club_Name")->AsString());
        table.Post();
      }
      if (aProgressBar != nullptr) aProgressBar->StepBy(1);
      // The row is already posted when messages are handled, so a handler does not run while this
      // table has an edit pending.
      LetMessagesThrough();
      if (aAfterPump) aAfterPump();
      // The request only leads to a question. On yes, an open transaction is committed and the
      // rows done so far remain; on no, the request is cleared and the loop goes on with the next
      // row.
      if (RecalculationCancelRequested) {
        if (AskYesNo("Do you want to cancel the recalculation procedure?")) {
          if (DM0()->KSDBDatabase1->InTransaction()) DM0()->KSDBDatabase1->Commit(true);
          table.Close();
          return TRecalculationEnd::Cancelled;
        }
        RecalculationCancelRequested = false;
      }
    }
  } catch (...) {
    // Drops the half-edited row before the exception travels on; the caller decides how to report
    // it.
    if (table.State() == dsEdit) table.Cancel();
    throw;
  }
  table.Close();
  return TRecalculationEnd::Done;
}

// Recalculates one member for the current year without a progress bar. Exceptions are logged and
// shown but not passed on, so the lists are refreshed after a failure too and show the rows that
// were posted before it.
void TSessionPoints::RecalculateMemberPoints(int32_t aPerson_ID) {
  TCursorGuard hourglass;
  try {
    RecalculatePointsOfYear(CurrentClubYear(), aPerson_ID, nullptr,
                            [this](const std::string& aLine) { RoutinesOf(*this).AddLineToLogMemo(aLine); }, false);
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormRecalculateTotalPointsDlg.RunRecalculation: ") + e.what());
    ShowErrorMessage(e.what());
  }
  RecalculationCancelRequested = false;
  if (FormManager() != nullptr) {
    FormManager()->RefreshAList(11);
    FormManager()->RefreshMemberAttendanceData();
  }
}

// Points earned less points spent in the year: 120 earned and 30 spent give 90. A spent total of
// zero or below is ignored, so it can never raise the result.
int32_t TSessionPoints::GetPersonNetPoints(int32_t aPerson_ID, const std::string& aClub_Year) {
  const auto sum = [&](TKeptQuery& aQuery) {
    TRavirQuery& q = aQuery.Use();
    q.Int("vPerson_ID", aPerson_ID).Str("vClub_Year", aClub_Year);
    const int32_t n = q.IntScalar();
    q.Query().Close();
    return n;
  };
  const int32_t points = sum(FPointsSum), spent = sum(FPointsSpentSum);
  return spent > 0 ? points - spent : points;
}

// Sets the member's Last_Attend to the latest date marked attended in any club or year, and clears
// it when there is none. Failures are logged and shown, not raised; a person who cannot be found
// is passed over.
void TSessionPoints::UpdateMemberLastAttendDate(int32_t aPerson_ID) {
  TRavirQuery& q = FLastAttend.Use();
  q.Int("vPerson_ID", aPerson_ID);
  const TDateTime last = DateScalar(q);
  q.Query().Close();
  ksdb::TKSDBTable& person = OpenShared(DM1()->tblPerson);
  if (!person.Locate("Person_ID", Variant(aPerson_ID), {})) return;
  TField* field = person.FieldByName("Last_Attend");
  try {
    if (last != 0) {
      // Same day already stored: leaving here avoids a pointless write and a new modification
      // stamp.
      if (!field->IsNull() && static_cast<int64_t>(field->AsDateTime()) == static_cast<int64_t>(last)) return;
      person.Edit();
      field->SetAsDateTime(last);
    } else {
      person.Edit();
      field->Clear();
    }
    StampCreatedAndModified(&person);
    person.Post();
  } catch (const std::exception& e) {
    if (person.State() == dsEdit) person.Cancel();
    WriteErrorLog("UpdateMemberLastAttendDate: Unable to update Last_Attend date for Person_ID " +
                  IntToStr(aPerson_ID) + " due to: " + e.what());
    ShowErrorMessage(std::string("Unable to update Last_Attend date due to: ") + e.what());
  }
}

void TSessionPoints::UpdatePersonSessionSessionIDs(int32_t aPerson_ID, const std::string& aClub_Name) {
  const char* where =
      "where Person_ID = :vPerson_ID and Session_Date = :vSession_Date "
      "and Club_Name = :vClub_Name ";
  TRavirQuery oldRow(std::string("select Session_ID, Payment_ID from Person_Session ") + where);
  TRavirQuery moveRow(std::string("update Person_Session set Session_ID = :vSession_ID ") + where);
  TRavirQuery movePayment(
      "update Payment set Session_ID = :vNewSession_ID "
      "where Payment_ID = :vPayment_ID and Session_ID = :vOldSession_ID ");
  TRavirQuery moveApplication(
      "update Fee_Payment set Session_ID = :vNewSession_ID "
      "where Payment_ID = :vPayment_ID and Session_ID = :vOldSession_ID ");
  TRavirQuery dates(
      "select * from Club_Session where Club_Year = :vClub_Year "
      "and Club_Name = :vClub_Name order by Session_Date ");
  dates.Str("vClub_Year", CurrentClubYear()).Str("vClub_Name", aClub_Name);
  // Run once per club date of every member by the bulk relink: parsed once.
  for (TRavirQuery* q : {&oldRow, &moveRow, &movePayment, &moveApplication}) q->Query().Prepare();
  ksdb::TKSDBQuery& d = dates.Open();
  for (; !d.Eof(); d.Next()) {
    const TDateTime date = d.FieldByName("Session_Date")->AsDateTime();
    const int32_t newID = d.FieldByName("Session_ID")->AsInteger();
    oldRow.Query().Close();
    oldRow.Int("vPerson_ID", aPerson_ID).Date("vSession_Date", date).Str("vClub_Name", aClub_Name);
    ksdb::TKSDBQuery& o = oldRow.Open();
    if (o.Eof()) continue;
    const int32_t oldID = o.FieldByName("Session_ID")->AsInteger();
    const int32_t paymentID = o.FieldByName("Payment_ID")->IsNull() ? 0 : o.FieldByName("Payment_ID")->AsInteger();
    o.Close();
    // A row that names its club date already changes nothing, nor do its
    // payment's rows.
    if (oldID == newID) continue;
    try {
      moveRow.Int("vSession_ID", newID).Int("vPerson_ID", aPerson_ID).Date("vSession_Date", date);
      moveRow.Str("vClub_Name", aClub_Name).Exec();
    } catch (const ksdb::EKSDBEngineError&) {
      continue;
    } catch (const std::exception& e) {
      const std::string message = std::string("FormMain.UpdatePersonSessionSessionIDs: ") + e.what() +
                                  SessionRowText(aPerson_ID, newID, date);
      WriteErrorLog(message);
      throw;
    }
    if (paymentID == 0) continue;
    for (TRavirQuery* q : {&movePayment, &moveApplication}) {
      q->Int("vNewSession_ID", newID).Int("vPayment_ID", paymentID).Int("vOldSession_ID", oldID).Exec();
    }
  }
}

void TSessionPoints::ActionRecalcTotalPointsExecute() {
  TForm* dialog = TFormManager::CreateDialog(RecalculateTotalPointsDialogClass, Application);
  // No dialog means nothing was recalculated, so the home page is not refreshed either.
  if (dialog == nullptr) return;
  ShowModalAndFree(dialog);
  // Checked only after the modal dialog has closed, so the flag reflects what was done while it
  // was open.
  if (NeedToRefreshHomePageAttendance) RoutinesOf(*this).RefreshHomePageAttendance();
}

}  // namespace ks
