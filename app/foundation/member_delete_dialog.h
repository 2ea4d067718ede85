// The confirmation before a member's records are deleted, for one member
// (the main window's deletion) or for the members selected in a list (the
// bulk deletion, whose question takes the place of the name).  "Delete"
// closes with OK and is enabled only while "Yes I am sure" is checked.
#pragma once

#include <string>

#include "layouts/TFormMemberDeleteDlg.layout.h"

namespace ks {

class TFormMemberDeleteDlg : public TFormMemberDeleteDlgLayout<TFormMemberDeleteDlg> {
  friend TFormMemberDeleteDlgLayout;

 public:
  using TFormMemberDeleteDlgLayout::TFormMemberDeleteDlgLayout;

  // The text the name label shows from the moment the dialog shows.
  std::string FMemberName;
  // The bulk deletion's variant: no heading, and aQuestion in the name
  // label at the top.
  void ShowQuestionInsteadOfHeading(const std::string& aQuestion);

 private:
  void FormShow(TPersistent* Sender);
  void cbSureClick(TPersistent* Sender);
};

}  // namespace ks
