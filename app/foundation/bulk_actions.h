// Actions on the members selected in a list's grid (clubbers, leaders,
// check-in): deleting them, setting their status, team colour, flag, team
// name, training or approval, and registering them with one payment for
// their household.  Each takes the list's grid view (the selected rows and
// their Person_ID) and the list's dataset (names and the current row; the
// check-in list's is named "tblCheckIn" and gives vPreferred_Name,
// vLast_Name and Person_Status, the others Mailing_Name and Status).
//
// Every member is changed by itself, with no transaction; a locked member
// is skipped with a warning and the others are changed.  With no row
// selected the setting routines change the focused row.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/currency.h"
#include "platform/runtime/datetime.h"

namespace ks {

class TDataSet;
class TGridView;

// The deletion refuses to run with no row selected; each member deleted
// keeps one "Person" journal row, a member left undeleted none.
void DeleteSelectedMembers(TGridView* aView, TDataSet* aDataSet);
void SetStatusOfSelectedMembers(const std::string& aNewStatus, TGridView* aView, TDataSet* aDataSet);
void SetTeamColorOfSelectedMembers(const std::string& aTeamColor, TGridView* aView, TDataSet* aDataSet);
void SetFlagOfSelectedMembers(const std::string& aFlag, TGridView* aView, TDataSet* aDataSet);
// Asks for the team name first (TFormSelectTeamNameDlg).
void SetTeamNameOfSelectedMembers(TGridView* aView, TDataSet* aDataSet);
void SetTrainingCompletedOfSelectedMembers(TGridView* aView, TDataSet* aDataSet, int aCompleted);
void SetApprovedOfSelectedMembers(TGridView* aView, TDataSet* aDataSet, int aApproved);
// Registers every selected member on the date TFormRegisterAndPayDlg asks
// for and posts its one unapplied payment.
void RegisterAndPaySelectedMembers(TGridView* aView, TDataSet* aDataSet);
// An unapplied payment of the household; nothing for an amount of 0 or less.
void PostUnappliedPayment(int32_t aHouseholdID, Currency aAmount, TDateTime aDateReceived, const std::string& aType,
                          const std::string& aReference, const std::string& aPayor, const std::string& aNote);
// The household all selected members share; -1 as soon as two differ, 0
// with none selected.
int32_t GetHouseholdIDOfSelectedMembers(TGridView* aView);

}  // namespace ks
