// TFormUniformAssignmentDlg ("Assign a Uniform"): the base assignment of a
// uniform item, then the uniform recorded on the member (Has_Uniform and
// Uniform_Description).  The first display choice shows his club's uniforms
// of his member type: a leader's are those named "Leader" or "Commander",
// a clubber's the others, and an LIT sees his club's non-leader uniforms
// and his LIT club's "Student Leader" ones.
#pragma once

#include <string>

#include "app/programme/assignment_dialog.h"
#include "layouts/TFormUniformAssignmentDlg.layout.h"

namespace ks {

class TFormUniformAssignmentDlg
    : public TFormUniformAssignmentDlgLayout<TFormUniformAssignmentDlg, TFormAssignmentDlg> {
  friend TFormUniformAssignmentDlgLayout;

 public:
  using TFormUniformAssignmentDlgLayout::TFormUniformAssignmentDlgLayout;

  // "Clubber", "Leader" or "LIT".
  std::string MemberType;
  std::string LITClubName;

 protected:
  void SetupDialog() override;
  std::string GetItemWhereClause() override;
  void SetItemParams() override;
  void AssignItem() override;
  void RefreshAfterAssignment() override;
};

}  // namespace ks
