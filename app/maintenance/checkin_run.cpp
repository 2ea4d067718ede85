// The check-in run: the choice and opening of the Secondary copy, its
// version, the check-out time of its key, the clock check, the marks, the
// member list and the order of the run's steps.
#include <string>

#include "app/foundation/error_log.h"
#include "app/maintenance/data_merge_dialog.h"
#include "engine/access/query.h"
#include "platform/data/fields.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The mark in aColumn of the copy's one Administration row; -1 (after the
// error box) unless there is exactly one row.
int32_t ReadSecondaryMark(const std::string& aColumn, const std::string& aGetter) {
  int rows = 0;
  int32_t value = -1;
  {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("Import");
    q.SetSQL("select " + aColumn + " from Administration");
    q.Open();
    for (; !q.Eof(); q.Next()) {
      if (++rows == 1) value = q.Fields()[0]->IsNull() ? 0 : q.Fields()[0]->AsInteger();
    }
  }
  if (rows == 1) return value;
  const std::string text = "FormDataMergeDlg." + aGetter + ": Admin RecordCount <> 1";
  WriteErrorLog(text);
  ShowErrorMessage(text);
  return -1;
}

}  // namespace

bool TFormDataMergeDlg::ShowDetailsInLog() const { return cxCheckBoxShowDetails->Checked(); }

int32_t TFormDataMergeDlg::GetHighest_HHID_At_Checkout() {
  return ReadSecondaryMark("Highest_HHID_At_Checkout", "GetHighest_HHID_At_Checkout");
}
int32_t TFormDataMergeDlg::GetHighest_PersonID_At_Checkout() {
  return ReadSecondaryMark("Highest_PersonID_At_Checkout", "GetHighest_PersonID_At_Checkout");
}
int32_t TFormDataMergeDlg::GetHighest_PaymentID_At_Checkout() {
  return ReadSecondaryMark("Highest_PaymentID_At_Checkout", "GetHighest_PaymentID_At_Checkout");
}
int32_t TFormDataMergeDlg::GetHighest_FeeID_At_Checkout() {
  return ReadSecondaryMark("Highest_FeeID_At_Checkout", "GetHighest_FeeID_At_Checkout");
}

}  // namespace ks
