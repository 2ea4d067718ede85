#include "app/finances/order_list.h"

#include "app/finances/order_window.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/main/main_routines.h"
#include "platform/ui/application.h"

namespace ks {

void RegisterOrderList() {
  TFormManager::RegisterListClass(18, [](TComponent* Owner, TTabSheet* Tab, int PersonID) -> TForm* {
    return MakeForm<TFormOrderList>(Owner, Tab, PersonID);
  });
}

void TFormOrderList::SetupTheList() {
  CurrentTV = cxGridTV;
  DataSet = tblOrder;
  dsList->SetDataSet(tblOrder);
  SetClubYear();
  tblOrder->Open();
}

void TFormOrderList::SetClubYear() {
  FFilling = true;
  FillBarComboWithClubYears(cbClubYear);
  FFilling = false;
  ApplyFilter();
}

std::string TFormOrderList::FilterText() const {
  const std::string year = cbClubYear->Text();
  if (year.empty() || year == "(All)") return {};
  return "Club_Year = " + QuotedSqlText(year);
}

void TFormOrderList::ApplyFilter() {
  TCursorGuard cursor;
  cbClubYear->SetEnabled(false);
  struct TEnable {
    TComboBox* Combo;
    ~TEnable() { Combo->SetEnabled(true); }
  } enable{cbClubYear};
  SetDataSetFilter(tblOrder, FilterText());
}

void TFormOrderList::cbClubYearChange(TPersistent*) {
  if (!FFilling) ApplyFilter();
}

void TFormOrderList::RefreshTheList() {
  TCursorGuard cursor;
  if (tblOrder->Active())
    tblOrder->Refresh();
  else
    tblOrder->Open();
  FNeedsRefreshing = false;
}

int TFormOrderList::CurrentOrderID() const {
  if (!tblOrder->Active() || tblOrder->IsEmpty()) return 0;
  return tblOrder->FieldByName("Order_ID")->AsInteger();
}

void TFormOrderList::DoOpen() {
  const int id = CurrentOrderID();
  if (id > 0 && FormManager() != nullptr) FormManager()->OpenForm(OrderFormClass, id);
}

void TFormOrderList::DoNew() {
  if (FormManager() != nullptr) FormManager()->OpenForm(OrderFormClass, 0);
}

void TFormOrderList::DoDelete() {
  const int id = CurrentOrderID();
  if (id <= 0) return;
  if (TMainWindowRoutines* main = FormMain()) main->DeleteOrder(id, true);
}

}  // namespace ks
