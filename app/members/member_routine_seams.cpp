/*
 * Keeps the session rows and member records in step when a visit or a merge is recorded. Each
 * public function first looks in one shared hook table and hands the call over when a hook is set
 * there; otherwise it runs its own queries. The session operations share a helper that opens the
 * member's row for one date, lets the caller edit it, then recomputes the points and posts. They
 * return false when that row doesn't exist and don't create one. The leader merge runs in a
 * transaction, so it takes effect whole or not at all.
 */
#include "app/members/member_routine_seams.h"

#include <exception>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "engine/access/query.h"

namespace ks {

namespace {

// Built at first use and kept to the end of the program; a reset assigns over it in place, so a
// reference a caller holds stays valid.
TMemberRoutineSeams& Hooks() {
  static TMemberRoutineSeams hooks;
  return hooks;
}

// A member's session row of a date, through its own query.
class TSessionRow {
 public:
  TSessionRow(int32_t aPerson_ID, TDateTime aDate) : FQuery(nullptr) {
    FQuery.SetDatabaseName(RavirDatabaseName);
    // The callers edit and post through this same result set, so it has to be a live one.
    FQuery.SetRequestLive(true);
    FQuery.SetSQL("select * from Person_Session where (Person_ID = :vPerson_ID) and (Session_Date = :vSession_Date)");
    FQuery.ParamByName("vPerson_ID")->SetAsInteger(aPerson_ID);
    FQuery.ParamByName("vSession_Date")->SetAsDate(aDate);
    FQuery.Open();
  }
  bool Found() { return !FQuery.Eof(); }
  ksdb::TKSDBQuery& Row() { return FQuery; }
  // Recomputes the row's points, posts it and the member's last attendance.
  void Finish(int32_t aPerson_ID) {
    // Points are worked out while the row is still in edit, so they go out with the caller's
    // change. The state is tested afterwards so that a row no longer in edit isn't posted again.
    // The last attendance comes after the post, when the new Attend value is stored.
    if (TMainWindowRoutines* main = FormMain()) {
      main->CalculateCategoryPoints(&FQuery);
      if (IsEditMode(FQuery.State())) FQuery.Post();
      main->UpdateMemberLastAttendDate(aPerson_ID);
    } else if (IsEditMode(FQuery.State())) {
      // Without a main window the edit is still saved; points and last attendance stay as they
      // were.
      FQuery.Post();
    }
  }

 private:
  ksdb::TKSDBQuery FQuery;
};

bool SetAttend(int32_t aPerson_ID, TDateTime aDate, int aAttend) {
  TSessionRow r(aPerson_ID, aDate);
  if (!r.Found()) return false;
  r.Row().Edit();
  r.Row().FieldByName("Attend")->SetAsInteger(aAttend);
  r.Finish(aPerson_ID);
  return true;
}

}  // namespace

TMemberRoutineSeams& MemberRoutineSeams() { return Hooks(); }
void ResetMemberRoutineSeams() { Hooks() = TMemberRoutineSeams(); }

bool CreditClubberForVisitorBrought(int32_t aBroughtBy_Person_ID, int32_t aVisitor_Person_ID, int aCount,
                                    TDateTime aSession_Date) {
  if (Hooks().CreditClubberForVisitorBrought)
    return Hooks().CreditClubberForVisitorBrought(aBroughtBy_Person_ID, aVisitor_Person_ID, aCount, aSession_Date);
  TSessionRow r(aBroughtBy_Person_ID, aSession_Date);
  if (!r.Found()) return false;
  ksdb::TKSDBQuery& q = r.Row();
  q.Edit();
  // With 2 stored, an aCount of -1 gives 1 and the flag stays 1; another -1 gives 0 and clears the
  // flag.
  const int count = q.FieldByName("Visitors_Num")->AsInteger() + aCount;
  q.FieldByName("Visitors_Num")->SetAsInteger(count);
  q.FieldByName("Visitors")->SetAsInteger(count >= 1 ? 1 : 0);
  r.Finish(aBroughtBy_Person_ID);
  if (FormManager() != nullptr) FormManager()->RefreshAList(11);
  return true;
}

bool SetAttendanceForDateVisited(int32_t aPerson_ID, TDateTime aSession_Date) {
  if (Hooks().SetAttendanceForDateVisited) return Hooks().SetAttendanceForDateVisited(aPerson_ID, aSession_Date);
  return SetAttend(aPerson_ID, aSession_Date, 1);
}

bool ClearAttendanceForDateVisited(int32_t aPerson_ID, TDateTime aSession_Date) {
  if (Hooks().ClearAttendanceForDateVisited) return Hooks().ClearAttendanceForDateVisited(aPerson_ID, aSession_Date);
  return SetAttend(aPerson_ID, aSession_Date, 0);
}

bool ConvertLeaderToLITClubber(int32_t aLeader_ID, int32_t aClubber_ID) {
  if (Hooks().ConvertLeaderToLITClubber) return Hooks().ConvertLeaderToLITClubber(aLeader_ID, aClubber_ID);
  // Refused before the transaction begins, so nothing is touched or logged.
  if (aLeader_ID <= 0 || aClubber_ID <= 0) return false;
  TDatabaseTransaction transaction;
  try {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("update Person set LIT = 'Yes' where Person_ID = :vPerson_ID");
    q.ParamByName("vPerson_ID")->SetAsInteger(aClubber_ID);
    q.ExecSQL();
    // The leader's own Person row is neither changed nor removed here; the dialog deletes it after
    // success.
    for (const char* table : {"Person_Session", "Book", "Section", "Award", "Event", "Contact", "Role", "Donation",
                              "Fee", "Payment", "Leader_Service", "Leader_Training", "Communication"}) {
      q.SetSQL(std::string("update ") + table + " set Person_ID = :vNewPerson_ID where Person_ID = :vOldPerson_ID ");
      q.ParamByName("vNewPerson_ID")->SetAsInteger(aClubber_ID);
      q.ParamByName("vOldPerson_ID")->SetAsInteger(aLeader_ID);
      q.ExecSQL();
    }
    transaction.Commit();
    return true;
  } catch (const std::exception& e) {
    // Takes the LIT mark back along with the moved rows.
    transaction.Rollback();
    WriteErrorLog("FormMain.ConvertLITLeaderToClubberLIT: " + std::string(e.what()));
    return false;
  }
}

}  // namespace ks
