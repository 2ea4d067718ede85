// The household finances' and club store's windows, registered with the
// window manager at the program's start.
#pragma once

namespace ks {

// "TFormHouseholdLedger": a record window opened with a Household_ID, and
// the bare dialog the registration window docks on its Step 2;
// "TFormInventory": the inventory item editor, opened with an Inventory_ID.
void RegisterFinanceWindows();

}  // namespace ks
