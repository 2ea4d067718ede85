// The edits of one weekly Person_Session row that the check-in list and the
// member window's Attendance tab share: the dues mark with its payment, the
// dues amount against the balance, the overpayment offered to the household
// ledger, and the team colour or name of a week carried to the role and the
// later weeks.  Window-free: each window passes its row and the guard flag
// that keeps its own change handlers quiet while these write fields.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/runtime/currency.h"
#include "platform/runtime/datetime.h"

namespace ks {

class TDataSet;
class TMainWindowRoutines;

// A typed dues amount split into what the row keeps and what was paid
// beyond it.  The most a row may carry is what it held when the edit began
// plus what the member still owes; nothing is ever kept above the typed
// amount.
struct TDuesAmountSplit {
  Currency Kept;
  Currency Overpaid;
};
TDuesAmountSplit SplitTypedDuesAmount(Currency aStartingAmount, Currency aBalance, Currency aTyped);

// Asks whether the overpayment goes to the household ledger as an unapplied
// payment and, on Yes, posts it and says how that went.  aKept is the
// amount the member owed.
void OfferDuesOverpayment(TMainWindowRoutines& aMain, int32_t aPerson_ID, TDateTime aDate,
                          const std::string& aPreferredName, Currency aKept, Currency aOverpaid);

// Deletes the row's dues payment and writes it anew from the row's Dues_Pd
// and Dues_Pd_Amt.  aQuiet is set while the row is written.  When the new
// payment cannot be written (the old one is already gone) the row's edit is
// cancelled and the row read again, so it shows the unpaid state that is
// stored; the failure is logged as aWhere + ".RebuildDuesPayment: " and
// shown; the result is then false.
bool RebuildDuesPayment(TMainWindowRoutines& aMain, TDataSet& aRow, bool& aQuiet, const std::string& aWhere);

// After the row's Dues_Pd changed from aStartingDuesPd: with dues collected
// and an annual dues amount for the club and aYear, rebuilds the payment
// through aRebuild when the member has a dues fee of the current club year,
// else asks whether to create one (Yes writes the payment and the fee, No
// puts the row back unpaid).  Returns true when it acted.
bool ApplyDuesPaidChange(TMainWindowRoutines& aMain, TDataSet& aRow, int32_t aStartingDuesPd,
                         const std::string& aYear, const std::string& aPreferredName, bool& aQuiet,
                         const std::function<void()>& aRebuild);

// A team colour (aColor) or team name changed on the row: the member's role
// takes it, then the user is asked whether every later club date of the
// club takes it too (aQuestionLead comes before the question).  The row is
// posted.  Returns true when the later dates were asked for.
bool ChangeSessionTeamValue(TDataSet& aRow, bool aColor, const std::string& aWho, const std::string& aQuestionLead,
                            bool& aQuiet);

// True when the row's dues payment was posted from the household ledger
// (the payment has no session of its own).
bool SessionDuesPaidFromLedger(const TDataSet& aRow);

// Whether the row's cell of aField may be edited: an excused absence keeps
// its attendance mark, a payment from the ledger keeps both dues cells, and
// the dues amount waits for the dues mark.
bool SessionCellIsEditable(const TDataSet& aRow, const std::string& aField);

// Recounts the points of the row being edited; aQuiet is set meanwhile so
// that the marks the recount writes start no recount of their own.  Does
// nothing while aQuiet is already set or the row is not being edited.
void RecountSessionRowPoints(TMainWindowRoutines* aMain, TDataSet& aRow, bool& aQuiet);

// Before the row is posted: its points (with aQuiet set), the offering's
// fund when the offering differs from aStartingOffering, and the created and
// modified stamps.
void PrepareSessionRowPost(TMainWindowRoutines* aMain, TDataSet& aRow, Currency aStartingOffering, bool& aQuiet);

// After the row was posted: an offering that differs from aStartingOffering
// goes to the member's offering donation, aStartingOffering takes it and the
// donation lists are refreshed.  Returns true when it did.
bool PostSessionOffering(TMainWindowRoutines& aMain, TDataSet& aRow, Currency& aStartingOffering);

// The visitors mark changed: a set mark counts at least one visitor, a
// cleared one none.  aQuiet is set while the number is written.
void MatchVisitorsNumber(TDataSet& aRow, bool& aQuiet);

// The speed check: the row's attendance mark is copied to each mark whose
// switch is on in aMain and whose column aShown says is visible (aQuiet set
// while it writes).  The dues mark of a clubber follows too, unless it came
// from the ledger; it is written without aQuiet, so the dues rule runs.
void CopyAttendanceToMarks(TMainWindowRoutines& aMain, TDataSet& aRow,
                           const std::function<bool(const char* aField)>& aShown, bool& aQuiet);

}  // namespace ks
