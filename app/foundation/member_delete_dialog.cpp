/*
 * Puts the name or question into the label as the dialog shows, and lets the check box enable the
 * delete button.
 */
#include "app/foundation/member_delete_dialog.h"

namespace ks {

// Call it before the dialog shows, because FormShow copies the text to the label.
void TFormMemberDeleteDlg::ShowQuestionInsteadOfHeading(const std::string& aQuestion) {
  lblHeading->SetVisible(false);
  lblMemberName->SetTop(12);
  FMemberName = aQuestion;
}

void TFormMemberDeleteDlg::FormShow(TPersistent*) { lblMemberName->SetCaption(FMemberName); }

void TFormMemberDeleteDlg::cbSureClick(TPersistent*) { btnDelete->SetEnabled(cbSure->Checked()); }

}  // namespace ks
