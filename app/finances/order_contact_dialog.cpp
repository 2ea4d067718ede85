#include "app/finances/order_contact_dialog.h"

#include "app/foundation/form_ancestors.h"
#include "app/foundation/ravir_query.h"
#include "engine/access/query.h"
#include "platform/data/dataset.h"
#include "platform/ui/dbctrls.h"

namespace ks {

const std::array<const char*, 8>& TFormOrderContactAndShipToDlg::EditedColumns() {
  static const std::array<const char*, 8> columns = {"ShipTo_Name",        "ShipTo_Address_Line", "ShipTo_City",
                                                     "ShipTo_State",       "ShipTo_Postal_Code",  "Contact_Name",
                                                     "Contact_Email",      "Contact_Phone"};
  return columns;
}

void TFormOrderContactAndShipToDlg::Created() {
  TDialogAncestor::Created();
  FSettingUpForm = true;
  cxDBComboBoxShipToState->Items.Clear();
  cxDBComboBoxShipToState->Items.Add("");
  TRavirQuery states("select State from Gen_State");
  for (ksdb::TKSDBQuery& r = states.Open(); !r.Eof(); r.Next())
    cxDBComboBoxShipToState->Items.Add(r.Fields().Fields(0)->AsString());
  FSettingUpForm = false;
}

void TFormOrderContactAndShipToDlg::SetOrderSource(TDataSource* aSource) {
  FSource = aSource;
  for (TDBEdit* e : {cxDBTextEditShipToName, cxDBTextEditShipToAddressLine, cxDBTextEditShipToCity,
                     cxDBTextEditShipToPostalCode, cxDBTextEditContactName, cxDBTextEditContactEmail,
                     cxDBTextEditContactPhone})
    e->SetDataSource(aSource);
  cxDBComboBoxShipToState->SetDataSource(aSource);
  TDataSet* order = aSource != nullptr ? aSource->DataSet() : nullptr;
  if (order == nullptr) return;
  for (size_t i = 0; i < EditedColumns().size(); ++i) FShown[i] = order->FieldByName(EditedColumns()[i])->Value();
}

void TFormOrderContactAndShipToDlg::FormCloseQuery(TPersistent*, bool&) {
  if (ModalResult() == mrOk) {
    PostComponentEditValuesOf(*this);
    return;
  }
  Restore();
}

void TFormOrderContactAndShipToDlg::Restore() {
  TDataSet* order = FSource != nullptr ? FSource->DataSet() : nullptr;
  if (order == nullptr || !order->Active()) return;
  // Typed text not yet written stays out of the order.
  for (TDBEdit* e : {cxDBTextEditShipToName, cxDBTextEditShipToAddressLine, cxDBTextEditShipToCity,
                     cxDBTextEditShipToPostalCode, cxDBTextEditContactName, cxDBTextEditContactEmail,
                     cxDBTextEditContactPhone})
    e->SetDataSource(nullptr);
  cxDBComboBoxShipToState->SetDataSource(nullptr);
  bool changed = false;
  for (size_t i = 0; i < EditedColumns().size(); ++i)
    changed = changed || !VarSameValue(order->FieldByName(EditedColumns()[i])->Value(), FShown[i]);
  if (!changed) return;
  if (!IsEditMode(order->State())) order->Edit();
  for (size_t i = 0; i < EditedColumns().size(); ++i) order->FieldByName(EditedColumns()[i])->SetValue(FShown[i]);
}

}  // namespace ks
