// Routines over the selected rows of a list's grid view.
#pragma once

#include <cstdint>
#include <string>

namespace ks {

class TGridView;

// Opens a window of aClassName ("TFormMember", "TFormHouseholdLedger",
// "TFormRegistration" or "TFormInventory") for each selected row, by the
// row's key (Person_ID, Household_ID or Inventory_ID): one at once, more
// after the user confirms; then the selection is cleared.
void OpenSelectedRecords(const std::string& aClassName, TGridView* aView);

// Puts the distinct vPrimary_Email values of the selected rows on the
// clipboard, each followed by the user's e-mail separator, and clears the
// selection.  aCalculationsOn false: the column is not filled, so only the
// advice is shown.
void CopySelectedEmailAddresses(bool aCalculationsOn, TGridView* aView);
// The same with the e-mail-to-text addresses of the selected rows that may
// be texted (OkToText): the ten digits of Primary_Phone, "@" and the
// domain of the row's Carrier; a number without ten digits gives none.
void CopySelectedTextMessageAddresses(TGridView* aView);

// After a fee for a curriculum book item was saved: offers to assign the
// book (current and primary) when the item names one book the member
// lacks and the member is not locked; the new book keeps stock as the
// inventory option says.
void OfferToAssignBookForFee(int32_t aPersonID, const std::string& aItemNumber);
// After a fee for a uniform item was saved: offers to mark the uniform as
// the member's; a member row another user holds stays unchanged, with a
// warning.
void OfferToAssignUniformForFee(int32_t aPersonID, const std::string& aItemNumber);

}  // namespace ks
