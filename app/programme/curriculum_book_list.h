// TFormCurriculumBookList ("Curriculum - Books", list 19): the generic
// books grouped by base club, shown on the administration window's
// Curriculum tab.  "Current Books" (the default) shows the books with a
// translation in use, "All Books" every book.  "Open Handbook" (also a
// double click) and "Set Point Values" need full administration rights in
// the Primary database.
#pragma once

#include "app/foundation/list_ancestor.h"
#include "engine/access/query.h"
// After the kinds it names.
#include "layouts/TFormCurriculumBookList.layout.h"

namespace ks {

class TFormCurriculumBookList : public TFormCurriculumBookListLayout<TFormCurriculumBookList, TFormListAncestor> {
  friend TFormCurriculumBookListLayout;

 public:
  using TFormCurriculumBookListLayout::TFormCurriculumBookListLayout;

  // Full administration rights in the Primary database.
  static bool CanEditCurriculum();

 protected:
  void SetupTheList() override;
  void RefreshTheList() override;
  void UpdateListActions() override;
  void DoOpen() override;

 private:
  void ActionOpenHandbookExecute(TPersistent*);
  void ActionSetPointValuesExecute(TPersistent*);
  void cbShowChange(TPersistent*);
  void OpenTheQuery();
};

void RegisterCurriculumBookList();

}  // namespace ks
