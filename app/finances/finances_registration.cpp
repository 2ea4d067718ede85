#include "app/finances/finances_registration.h"

#include "app/finances/inventory_item_window.h"

namespace ks {

void RegisterFinanceWindows() { RegisterFormInventory(); }

}  // namespace ks
