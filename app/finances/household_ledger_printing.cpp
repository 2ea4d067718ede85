// The household ledger's grid previews.
#include <string>

#include "app/finances/household_ledger.h"
#include "platform/grid/gridprint.h"

namespace ks {

// Opens print previews of the fee grid and the payment grid, each through a link that lives only
// for the call, with a title built from the current filter texts and the household's name.
void TFormHouseholdLedger::ActionFeesPreviewExecute(TPersistent*) {
  TGridPrintLink link(nullptr);
  link.SetView(cxGridFeesTV1);
  link.ReportTitle = cxComboBoxClubYear->Text() + " " + cxComboBoxShow->Text() + " for " + FHousehold_Name;
  link.Caption = "Fee List - Grid View";
  link.Preview();
}

void TFormHouseholdLedger::ActionPaymentsPreviewExecute(TPersistent*) {
  TGridPrintLink link(nullptr);
  link.SetView(cxGridPaymentsTV1);
  link.ReportTitle = cxComboBoxClubYear->Text() + " Payments received from " + FHousehold_Name;
  link.Caption = "Payments";
  link.Preview();
}

}  // namespace ks
