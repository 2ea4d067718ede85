/*
 * Reads the selected rows of a grid as person numbers or column texts, and opens assignment
 * dialogs and report windows by class name through TFormManager. Nothing is kept between calls. A
 * list without the needed column raises an exception, while a dialog class that yields no dialog
 * ends in a message to the user.
 */
#include "app/members/people_list_seams.h"

#include <functional>

#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/member_delete_dialog.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "engine/access/query.h"
#include "platform/data/dataset.h"
#include "platform/grid/grid.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

int32_t RecordPersonID(TGridView* aView, int aRecord) {
  const TGridColumn* key = aView->ColumnByFieldName("Person_ID");
  if (key == nullptr) throw Exception("The list has no Person_ID column");
  return aView->DataController().Value(aRecord, key).AsInteger();
}

}  // namespace

// A null view gives an empty list. The focused row counts only when no row is selected, so the
// result has at most one entry in that case.
std::vector<int32_t> SelectedPersonIDs(TGridView* aView) {
  std::vector<int32_t> out;
  if (aView == nullptr) return out;
  for (int record : aView->SelectedRecords()) out.push_back(RecordPersonID(aView, record));
  if (out.empty() && aView->FocusedRecord() >= 0) out.push_back(RecordPersonID(aView, aView->FocusedRecord()));
  return out;
}

// Has no fallback to the focused row: with nothing selected the result is empty even where
// SelectedPersonIDs returns one person. The view must not be null.
std::vector<std::string> SelectedColumnTexts(TGridView* aView, const std::string& aFieldName) {
  std::vector<std::string> out;
  const TGridColumn* column = aView->ColumnByFieldName(aFieldName);
  if (column == nullptr) throw Exception("The list has no " + aFieldName + " column");
  for (int record : aView->SelectedRecords()) out.push_back(aView->DataController().Value(record, column).AsString());
  return out;
}

void ShowWindowNotAvailable(const std::string& aWhat) {
  ShowInformationMessage("The " + aWhat + " is not available in this version.");
}

int RunAssignmentDialog(const char* aClassName, const std::string& aWhat, const std::string& aClub,
                        int32_t aPerson_ID, bool aInHistoryMode, const std::vector<int32_t>& aMore,
                        TComponent* aOwner) {
  TForm* dialog = TFormManager::CreateDialog(aClassName, aOwner != nullptr ? aOwner : Application);
  if (dialog == nullptr) {
    ShowWindowNotAvailable(aWhat);
    return mrNone;
  }
  // A dialog that does not implement IAssignmentDialog is still shown, but without club, member or
  // history mode.
  if (auto* assignment = dynamic_cast<IAssignmentDialog*>(dialog)) {
    try {
      assignment->SetupAssignment(aClub, aPerson_ID);
      assignment->SetInHistoryMode(aInHistoryMode);
      for (int32_t id : aMore) assignment->AddPersonID(IntToStr(id));
    } catch (...) {
      // ShowModalAndFree is not reached when the setup throws, so the dialog is released here
      // before the exception goes on.
      dialog->Release();
      throw;
    }
  }
  return ShowModalAndFree(dialog);
}

void ShowMemberReport(const std::string& aReportClass, const std::string& aTitle,
                      const std::vector<std::string>& aFilingNames, const std::string& aMemberType) {
  TFormManager::ShowReport(aReportClass, aTitle, aFilingNames, aMemberType);
}

}  // namespace ks
