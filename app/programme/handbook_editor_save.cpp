#include <exception>
#include <vector>

#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/programme/handbook_editor.h"
#include "app/programme/handbook_propagation.h"
#include "platform/data/fields.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

void TFormHandbook::PostPending() {
  PostComponentEditValues();
  if (IsEditMode(tblBook->State())) tblBook->Post();
  if (IsEditMode(tblSection->State())) tblSection->Post();
  if (IsEditMode(qryClubLink->State())) qryClubLink->Post();
  if (IsEditMode(tblGroupAward->State())) tblGroupAward->Post();
}

bool TFormHandbook::SaveHandbook() {
  if (!FEditable || !tblBook->Active()) return true;
  TCursorGuard hourglass;
  PostPending();
  THandbookPropagation changes;
  changes.Book_ID = FFormBook_ID;
  changes.BookChanged = FRecordHasChanged;
  const std::string name = tblBook->FieldByName("Book_Name")->AsString();
  if (FNameChanged && name != FBook_Name) changes.OldName = FBook_Name;
  changes.Sections.assign(FModifiedSectionList.begin(), FModifiedSectionList.end());
  // The rename is told before the members' copies are held.
  if (!changes.OldName.empty()) {
    const std::string notice = RenameNotice(CountMemberBooks(FFormBook_ID), name);
    if (!notice.empty()) ShowInformationMessage(notice);
  }
  try {
    PropagateHandbookChanges(changes);
  } catch (const std::exception& e) {
    // The generic rows are saved; the marks stay so that the next save
    // carries the copies again.
    WriteErrorLog(std::string("FormHandbook.SaveHandbook: ") + e.what());
    ShowErrorMessage(e.what());
    return false;
  }
  FRecordHasChanged = false;
  FNewRecord = false;
  FNameChanged = false;
  FBook_Name = name;
  TFormManager* manager = FormManager();
  if (manager != nullptr) manager->RefreshAList(19);
  if (!changes.Sections.empty()) {
    ShowInformationMessage(SectionsNotice(static_cast<int>(FModifiedSectionList.size())));
    FModifiedSectionList.clear();
    if (manager != nullptr) manager->RefreshAList(19);
  }
  SetCaptionText();
  SetStatusBar();
  return true;
}

void TFormHandbook::CancelAllChanges() {
  for (TDataSet* d : std::vector<TDataSet*>{tblBook, tblSection, tblGroupAward, qryClubLink})
    if (d->Active() && IsEditMode(d->State())) d->Cancel();
  FRecordHasChanged = false;
  FNameChanged = false;
  FModifiedSectionList.clear();
}

void TFormHandbook::DoSaveAndClose() {
  if (!SaveHandbook()) return;
  Close();
}

void TFormHandbook::FormCloseQuery(TPersistent*, bool& CanClose) {
  CanClose = true;
  if (!FEditable || !tblBook->Active()) return;
  const bool pending = FRecordHasChanged || IsEditMode(tblBook->State()) || IsEditMode(tblSection->State()) ||
                       IsEditMode(tblGroupAward->State()) || IsEditMode(qryClubLink->State());
  if (!pending) return;
  if (AskYesNo("Do you want to save changes made to the generic Handbook \"" +
               tblBook->FieldByName("Book_Name")->AsString() + "\" ?")) {
    CanClose = SaveHandbook();
  } else {
    CancelAllChanges();
  }
}

void TFormHandbook::DoFormClose(TCloseAction& Action) { TFormHandbookLayout::DoFormClose(Action); }

}  // namespace ks
