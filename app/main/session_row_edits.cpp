/*
 * Carries out the edits that a person makes in a member's session row: dues, team, offering,
 * visitors and attendance marks. The routines work on the dataset's current row and share the
 * caller's quiet flag, which they raise while they write fields so that RecountSessionRowPoints
 * does nothing meanwhile. Dues changes go through ApplyDuesPaidChange, which leaves an existing
 * fee to the caller's rebuild callback. PrepareSessionRowPost must see the starting offering
 * before PostSessionOffering moves it on to the new amount, or the change of offering would go
 * unnoticed.
 */
#include "app/main/session_row_edits.h"

#include <exception>
#include <string>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "engine/access/table.h"
#include "platform/data/dataset.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// Sets the flag for its lifetime, and back to what it was after.
struct TQuiet {
  // Was is read before the flag is raised, so guards can nest: an inner one puts back true and the
  // flag stays up until the outermost ends. It also comes down when an exception leaves the scope.
  explicit TQuiet(bool& aFlag) : Flag(aFlag), Was(aFlag) { Flag = true; }
  ~TQuiet() { Flag = Was; }
  bool& Flag;
  bool Was;
};

void EditRow(TDataSet& aRow) {
  if (!IsEditMode(aRow.State())) aRow.Edit();
}

}  // namespace

// The amount the row held before counts as available again on top of the balance. With 10 before
// and a balance of 20, a typed 35 keeps 30 and leaves 5 over, while a typed 25 is kept whole. The
// two parts add up to the typed amount.
TDuesAmountSplit SplitTypedDuesAmount(Currency aStartingAmount, Currency aBalance, Currency aTyped) {
  if (aTyped <= aBalance) return {aTyped, Currency()};
  const Currency most = aStartingAmount + aBalance;
  const Currency kept = aTyped < most ? aTyped : most;
  return {kept, aTyped - kept};
}

// Asks nothing when no money is left over. After a "No" nothing is recorded here, so the
// overpayment is dropped. A result below 1 from the posting counts as failure.
void OfferDuesOverpayment(TMainWindowRoutines& aMain, int32_t aPerson_ID, TDateTime aDate,
                          const std::string& aPreferredName, Currency aKept, Currency aOverpaid) {
  if (aOverpaid <= Currency()) return;
  if (!AskYesNo("An amount entered in this field is applied only to a member's dues. \r" + aPreferredName +
                " only owes a balance of " + MoneyText(aKept) + ".\r\rDo you want the overpayment of " +
                MoneyText(aOverpaid) +
                " to be posted in the Household Ledger as an unapplied payment? \r\rNote: Answering \"No\" will "
                "result in the overpayment being discarded and only the amount owed as the balance on Dues will be "
                "posted."))
    return;
  if (aMain.PostAnUnappliedPayment(aPerson_ID, aOverpaid, aDate) < 1)
    ShowErrorMessage(
        "A problem was encountered. The overpayment could not be posted. Please open the Household Ledger and review "
        "the Payments.");
  else
    ShowInformationMessage("A payment of " + MoneyText(aOverpaid) + " was successfully posted.");
}

// Replaces the row's payment by deleting the old one and creating another from the row's values.
// Returns false when the second half fails, after logging and showing the error; a failure up to
// the deletion is raised to the caller instead.
bool RebuildDuesPayment(TMainWindowRoutines& aMain, TDataSet& aRow, bool& aQuiet, const std::string& aWhere) {
  TQuiet quiet(aQuiet);
  const int32_t duesPd = aRow.FieldByName("Dues_Pd")->AsInteger();
  if (duesPd == 0) {
    EditRow(aRow);
    aRow.FieldByName("Dues_Pd_Amt")->SetAsCurrency(Currency());
  }
  // Posted first, because the row is refreshed below and pending edits must be stored by then.
  if (IsEditMode(aRow.State())) aRow.Post();
  // Kept in locals, as the deletion and the refresh can change both the row's fields and the
  // cursor's position.
  const Currency amount = aRow.FieldByName("Dues_Pd_Amt")->AsCurrency();
  const int32_t person = aRow.FieldByName("Person_ID")->AsInteger();
  const Variant session = Variant(aRow.FieldByName("Session_ID")->AsInteger());
  const int32_t payment = aRow.FieldByName("Payment_ID")->AsInteger();
  if (payment > 0) {
    ksdb::TKSDBTable& payments = *DM1()->tblPayment;
    if (!payments.Active()) payments.Open();
    // Refreshed so that the search sees the payments as they are stored now. A payment that is not
    // found is simply not deleted, and the rebuild goes on.
    payments.Refresh();
    if (payments.Locate("Payment_ID", Variant(payment), {})) aMain.DeletePayment(&payments);
  }
  aRow.Refresh();
  aRow.Locate("Person_ID;Session_ID", VarArrayOf({Variant(person), session}), {});
  try {
    aRow.Edit();
    // Written again from the locals, in case deleting the payment altered them in the stored row.
    aRow.FieldByName("Dues_Pd")->SetAsInteger(duesPd);
    aRow.FieldByName("Dues_Pd_Amt")->SetAsCurrency(amount);
    aMain.DuesPaymentIsFromLedger = false;
    aMain.CreateOrEditDuesPayment(&aRow, duesPd);
    if (IsEditMode(aRow.State())) aRow.Post();
  } catch (const std::exception& e) {
    // The old payment is gone: the row must not keep a paid mark whose
    // payment was never written.
    ksdb::TKSDBTable& payments = *DM1()->tblPayment;
    // The payment table is shared, so a half-entered payment must not stay open in it for the next
    // user.
    if (payments.Active() && IsEditMode(payments.State())) payments.Cancel();
    if (IsEditMode(aRow.State())) aRow.Cancel();
    aRow.Refresh();
    aRow.Locate("Person_ID;Session_ID", VarArrayOf({Variant(person), session}), {});
    const std::string line = aWhere + ".RebuildDuesPayment: " + e.what();
    WriteErrorLog(line);
    ShowErrorMessage(line);
    return false;
  }
  return true;
}

// Returns false, with nothing changed, when dues are not collected, the club has no annual amount
// for aYear or the mark is what it was. Otherwise returns true, even if the user declines the fee
// record and the row goes back to unpaid.
bool ApplyDuesPaidChange(TMainWindowRoutines& aMain, TDataSet& aRow, int32_t aStartingDuesPd,
                         const std::string& aYear, const std::string& aPreferredName, bool& aQuiet,
                         const std::function<void()>& aRebuild) {
  ksdb::TKSDBTable& option = *DM1()->tblOption;
  if (!option.Active()) option.Open();
  const int32_t duesPd = aRow.FieldByName("Dues_Pd")->AsInteger();
  if (!option.FieldByName("DuesAreCollected")->AsBoolean() ||
      TDuesEngine::GetAnnualDuesAmt(aRow.FieldByName("Club_Name")->AsString(), aYear) <= Currency() ||
      duesPd == aStartingDuesPd)
    return false;
  aMain.DuesPaymentIsFromLedger = false;
  TCursorGuard cursor;
  const int32_t person = aRow.FieldByName("Person_ID")->AsInteger();
  if (GetDuesFeeID(person, CurrentClubYear()) != 0) {
    aRebuild();
  } else if (AskYesNo(aPreferredName +
                      " does not have a Fee record representing the Annual Dues. Should one be created now so this "
                      "payment may be applied to it?")) {
    TQuiet quiet(aQuiet);
    aMain.CreateOrEditDuesPayment(&aRow, aStartingDuesPd);
  } else {
    // Without a fee there is nothing to apply a payment to, so mark and amount are cleared
    // together. The row is left in edit state for the caller to post.
    TQuiet quiet(aQuiet);
    EditRow(aRow);
    aRow.FieldByName("Dues_Pd")->SetAsInteger(0);
    aRow.FieldByName("Dues_Pd_Amt")->SetAsCurrency(Currency());
  }
  return true;
}

// Updates the member's default first, then posts this row, then changes later sessions if the user
// agrees. A failed default is reported but does not stop the rest. The result is the user's
// answer, so it is true even when the update of later sessions failed.
bool ChangeSessionTeamValue(TDataSet& aRow, bool aColor, const std::string& aWho, const std::string& aQuestionLead,
                            bool& aQuiet) {
  TQuiet quiet(aQuiet);
  const char* field = aColor ? "Team_Color" : "Team_Name";
  const std::string what = aColor ? "Color" : "Name";
  const int32_t person = aRow.FieldByName("Person_ID")->AsInteger();
  const std::string club = aRow.FieldByName("Club_Name")->AsString();
  const std::string value = aRow.FieldByName(field)->AsString();
  const TDateTime date = aRow.FieldByName("Session_Date")->AsDateTime();
  const bool roleChanged =
      aColor ? SetPersonTeamColor(person, club, value) : SetPersonSessionTeamName(person, club, value);
  if (!roleChanged)
    ShowErrorMessage("This member's Team " + what + " has been changed for this club week, but the default Team " +
                     what +
                     " as shown on the member's master record was not updated successfully (record locked?). If you "
                     "want it changed, you will have to open the Member record and change it manually.");
  std::string question = aQuestionLead + "Do you want to change " + aWho + "'s Team " + what + " to \"" + value +
                         "\" for all future club sessions?";
  if (aColor) question += "\r\rNote: Club dates prior to " + DateToStr(date) + " will not be affected.";
  const bool future = AskYesNo(question);
  if (IsEditMode(aRow.State())) aRow.Post();
  if (future) {
    const bool done = aColor ? SetPersonSessionTeamColorForFuture(person, club, value, date)
                             : SetPersonSessionTeamNameForFuture(person, club, value, date);
    if (!done)
      ShowErrorMessage("An error prevented this member's Team " + what +
                       " from being changed for the future club sessions, therefore only this week was changed.");
  }
  return future;
}

// A payment tied to no session (session ID 0) was not made from a session row.
bool SessionDuesPaidFromLedger(const TDataSet& aRow) {
  const int32_t payment = aRow.FieldByName("Payment_ID")->AsInteger();
  return payment > 0 && GetPaymentSessionID(payment) == 0;
}

// An excused mark locks its attendance field, and the dues amount opens only once dues are marked
// paid. Fields not named here are editable.
bool SessionCellIsEditable(const TDataSet& aRow, const std::string& aField) {
  const auto value = [&aRow](const char* f) { return aRow.FieldByName(f)->AsInteger(); };
  if (aField == "Attend") return value("Attend_Excused") != 1;
  if (aField == "SS_Attend") return value("SS_Attend_Excused") != 1;
  if (aField == "Dues_Pd") return !SessionDuesPaidFromLedger(aRow);
  if (aField == "Dues_Pd_Amt") return value("Dues_Pd") > 0 && !SessionDuesPaidFromLedger(aRow);
  return true;
}

// The calculation writes to the row, and a change handler could lead back here; the raised flag
// ends that loop. A browsing row is left alone, since the calculation would otherwise put it into
// edit state.
void RecountSessionRowPoints(TMainWindowRoutines* aMain, TDataSet& aRow, bool& aQuiet) {
  if (aQuiet || aMain == nullptr || !IsEditMode(aRow.State())) return;
  TQuiet quiet(aQuiet);
  aMain->CalculateCategoryPoints(&aRow);
}

// Unlike RecountSessionRowPoints, this calculates even when the flag is already up, so the stored
// points match the final fields. Without aMain only the stamps are set.
void PrepareSessionRowPost(TMainWindowRoutines* aMain, TDataSet& aRow, Currency aStartingOffering, bool& aQuiet) {
  if (aMain != nullptr) {
    {
      TQuiet quiet(aQuiet);
      aMain->CalculateCategoryPoints(&aRow);
    }
    if (aRow.FieldByName("Offering")->AsCurrency() != aStartingOffering)
      aMain->AssignOfferingFund(aStartingOffering, &aRow);
  }
  StampCreatedAndModified(&aRow);
}

// Passes on the whole new offering, not the difference. With 5 before and 8 now, the total is
// updated with 8 and the start becomes 8, so a second call returns false. The start moves only
// after the update, so a raised failure leaves the change pending.
bool PostSessionOffering(TMainWindowRoutines& aMain, TDataSet& aRow, Currency& aStartingOffering) {
  const Currency offering = aRow.FieldByName("Offering")->AsCurrency();
  if (offering == aStartingOffering) return false;
  aMain.UpdateOfferingDonationTotal(aRow.FieldByName("Person_ID")->AsInteger(), aRow.FieldByName("Fund_ID")->AsInteger(),
                                    aRow.FieldByName("Session_Date")->AsDateTime(),
                                    aRow.FieldByName("Club_Year")->AsString(), offering);
  aStartingOffering = offering;
  if (FormManager() != nullptr) FormManager()->RefreshAList(4);
  return true;
}

// A number already typed stays: 3 remains 3 while the visitors mark is set, and 0 becomes 1.
// Clearing the mark resets it to 0. The row must already be in edit state.
void MatchVisitorsNumber(TDataSet& aRow, bool& aQuiet) {
  TQuiet quiet(aQuiet);
  TField* number = aRow.FieldByName("Visitors_Num");
  if (aRow.FieldByName("Visitors")->AsInteger() > 0) {
    if (number->AsInteger() == 0) number->SetAsInteger(1);
  } else {
    number->SetAsInteger(0);
  }
}

// The marks follow attendance both ways, so clearing Attend clears them too. A mark is touched
// only if its speed check option is on and the caller shows the field.
void CopyAttendanceToMarks(TMainWindowRoutines& aMain, TDataSet& aRow,
                           const std::function<bool(const char* aField)>& aShown, bool& aQuiet) {
  const int32_t attend = aRow.FieldByName("Attend")->AsInteger();
  const struct {
    const char* Field;
    bool On;
  } marks[] = {{"SS_Attend", aMain.SpeedCheck_Church},        {"Uniform", aMain.SpeedCheck_Uniform},
               {"Bible", aMain.SpeedCheck_Bible},              {"Handbook", aMain.SpeedCheck_Book},
               {"Bonus", aMain.SpeedCheck_Bonus},              {"Custom_Chkbox1", aMain.SpeedCheck_CustomChkbox1},
               {"Custom_Chkbox2", aMain.SpeedCheck_CustomChkbox2}};
  for (const auto& mark : marks) {
    if (!mark.On || !aShown(mark.Field)) continue;
    TField* f = aRow.FieldByName(mark.Field);
    if (f->AsInteger() == attend) continue;
    TQuiet quiet(aQuiet);
    f->SetAsInteger(attend);
  }
  // Handled last and without raising the flag, so the other marks are already in the row if the
  // dues rule posts it.
  if (aMain.SpeedCheck_Dues && aShown("Dues_Pd") && aRow.FieldByName("Member_Type")->AsString() == "Clubber" &&
      !SessionDuesPaidFromLedger(aRow) && aRow.FieldByName("Dues_Pd")->AsInteger() != attend) {
    // The dues rule runs through the field's change handler.
    aRow.FieldByName("Dues_Pd")->SetAsInteger(attend);
    // RebuildDuesPayment, for one, can leave the row posted; the caller gets it back in edit
    // state.
    if (!IsEditMode(aRow.State())) aRow.Edit();
  }
}

}  // namespace ks
