// Routines over the selected rows of a list's grid view.
#pragma once

#include <string>

namespace ks {

class TGridView;

// Opens a window of aClassName ("TFormMember", "TFormHouseholdLedger",
// "TFormRegistration" or "TFormInventory") for each selected row, by the
// row's key (Person_ID, Household_ID or Inventory_ID): one at once, more
// after the user confirms; then the selection is cleared.
void OpenSelectedRecords(const std::string& aClassName, TGridView* aView);

}  // namespace ks
