/*
 * Reruns the shared leader query whenever the dialog is created, so the list is current, and turns
 * the picked key into an ID on OK.
 */
#include "app/members/select_leader_dlg.h"

#include "app/foundation/dm1.h"
#include "platform/runtime/sysutils.h"

namespace ks {

void TFormSelectLeaderDlg::Created() {
  if (TDM1* dm = DM1()) {
    dm->qryLeaderLookup->Close();
    dm->qryLeaderLookup->Open();
    dsLeaderLookup->SetDataSet(dm->qryLeaderLookup);
  }
  cxLookupComboBoxLeader->RefreshItems();
}

void TFormSelectLeaderDlg::btnOKClick(TPersistent*) {
  const std::string key = cxLookupComboBoxLeader->KeyValue();
  // A key that isn't a number gives 0.
  SelectedLeader_ID = key.empty() ? -1 : StrToIntDef(key, 0);
  if (ResultTarget != nullptr) *ResultTarget = SelectedLeader_ID;
}

}  // namespace ks
