#include "app/programme/curriculum_book_list.h"

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/members/list_fields.h"
#include "app/programme/section_point_values_dialog.h"
#include "platform/data/fields.h"
#include "platform/ui/application.h"

namespace ks {

namespace {

const char* const kAllBooks =
    "select Book_ID, Book_Name, Base_Club, Book_Order, ClubOrder_BookOrder, Used_By_Grades, Required, "
    "Req_Section_Count, Verse_Count, IsEntranceBooklet, CountsInAccumAward, Default_Award_Set, Note, Created, "
    "Created_By, Modified, Modified_By from Gen_Book";
// A book is current while one of its translations is in use.
const char* const kCurrentOnly =
    " where Book_ID in (select Book_ID from Gen_Book_Translation where In_Use = :vInUse)";

}  // namespace

bool TFormCurriculumBookList::CanEditCurriculum() { return CurrentAdminAccess() == 2 && IsPrimaryDatabase(); }

void TFormCurriculumBookList::SetupTheList() {
  CurrentTV = cxGridTV;
  ShowListInView(CurrentTV, {cxGridBandedTV, cxGridCardView});
  DataSet = qryBooks;
  dsList->SetDataSet(qryBooks);
  PanelClientAreaHeader->SetHeight(28);
  ActionNew->SetVisible(false);
  ActionDelete->SetVisible(false);
  // A double click on a book's row opens its handbook.
  cxGridTV->OnDblClick = [this](TPersistent*) { ActionOpenHandbook->Execute(); };
  OpenTheQuery();
  CurrentTV->FullCollapse();
}

void TFormCurriculumBookList::OpenTheQuery() {
  const bool current = cbShow->Text() != "All Books";
  qryBooks->Close();
  qryBooks->SetSQL(std::string(kAllBooks) + (current ? kCurrentOnly : "") + " order by ClubOrder_BookOrder");
  if (current) qryBooks->ParamByName("vInUse")->SetAsBoolean(true);
  qryBooks->Open();
}

void TFormCurriculumBookList::RefreshTheList() {
  TCursorGuard cursor;
  const int32_t current = qryBooks->Active() && !qryBooks->IsEmpty() ? qryBooks->FieldByName("Book_ID")->AsInteger() : 0;
  CurrentTV->DataController().BeginUpdate();
  try {
    OpenTheQuery();
    if (current != 0) qryBooks->Locate("Book_ID", Variant(current), {});
  } catch (...) {
    CurrentTV->DataController().EndUpdate();
    throw;
  }
  CurrentTV->DataController().EndUpdate();
  FNeedsRefreshing = false;
}

void TFormCurriculumBookList::cbShowChange(TPersistent*) { RefreshTheList(); }

void TFormCurriculumBookList::UpdateListActions() {
  const bool allowed = CanEditCurriculum();
  ActionOpenHandbook->SetEnabled(allowed && CurrentTV->SelectedRowCount() == 1);
  ActionOpen->SetEnabled(ActionOpenHandbook->Enabled());
  ActionSetPointValues->SetEnabled(allowed);
  ActionNew->SetEnabled(false);
  ActionDelete->SetEnabled(false);
}

void TFormCurriculumBookList::DoOpen() { ActionOpenHandbook->Execute(); }

void TFormCurriculumBookList::ActionOpenHandbookExecute(TPersistent*) {
  if (!CanEditCurriculum() || !qryBooks->Active() || qryBooks->IsEmpty()) return;
  const std::vector<int> records = CurrentTV->SelectedRecords();
  int32_t book = qryBooks->FieldByName("Book_ID")->AsInteger();
  if (records.size() == 1)
    book = CurrentTV->DataController().Value(records.front(), CurrentTV->ColumnByFieldName("Book_ID")).AsInteger();
  if (TFormManager* manager = FormManager()) manager->OpenForm("TFormHandbook", book);
}

void TFormCurriculumBookList::ActionSetPointValuesExecute(TPersistent*) {
  if (!CanEditCurriculum()) return;
  ShowModalAndFree(MakeForm<TFormSectionPointValuesDlg>(this));
}

void RegisterCurriculumBookList() {
  TFormManager::RegisterListClass(19, [](TComponent* Owner, TTabSheet* Tab, int PersonID) -> TForm* {
    return MakeForm<TFormCurriculumBookList>(Owner, Tab, PersonID);
  });
}

}  // namespace ks
