#include "app/finances/finances_registration.h"

#include "app/finances/club_store.h"
#include "app/finances/donation_lists.h"
#include "app/finances/fee_dialog.h"
#include "app/finances/household_ledger.h"
#include "app/finances/inventory_list.h"
#include "app/finances/inventory_quick_reference.h"
#include "app/finances/ledger_fee_list.h"
#include "app/finances/ledger_payment_lists.h"
#include "app/finances/inventory_item_window.h"
#include "app/finances/order_list.h"
#include "app/finances/order_window.h"
#include "app/foundation/form_manager.h"
#include "app/members/record_window_creator.h"

namespace ks {

void RegisterFinanceWindows() {
  RegisterRecordFormClass<TFormHouseholdLedger>(HouseholdLedgerFormClass);
  TFormManager::RegisterDialogClass(HouseholdLedgerDialogClass,
                                    [](TComponent* Owner) -> TForm* { return MakeForm<TFormHouseholdLedger>(Owner); });
  RegisterFormInventory();
  RegisterFormClubStore();
  RegisterFeeDialog();
  RegisterInventoryList();
  RegisterInventoryQuickReference();
  RegisterFormOrder();
  RegisterOrderList();
  RegisterLedgerFeeList();
  RegisterLedgerPaymentLists();
  RegisterDonationLists();
}

}  // namespace ks
