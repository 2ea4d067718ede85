/*
 * Acts on the selected rows of a grid view and on fees just saved. The grid routines find columns
 * by field name, read cells by record index, and open windows or fill the clipboard; both address
 * routines hand a row-to-address callable to one shared loop. The fee routines read the shared
 * tables of DM1, return quietly when there is nothing to offer, ask the user, write, and then have
 * the form manager refresh its windows.
 */
#include "app/foundation/form_utilities.h"

#include <functional>
#include <set>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/shared_routines_lists.h"
#include "platform/grid/grid.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

void OpenSelectedRecords(const std::string& aClassName, TGridView* aView) {
  struct TKind {
    const char* ClassName;
    const char* KeyField;
    const char* Ending;
  };
  static const TKind kinds[] = {
      {"TFormMember", "Person_ID", " Members?"},
      {"TFormHouseholdLedger", "Household_ID", " Members' Ledgers?"},
      {"TFormRegistration", "Household_ID", " Members' Registration Windows?"},
      {"TFormInventory", "Inventory_ID", " Inventory Items?"},
  };
  // Stays null for a class outside the table, which throws even without a manager or view; a
  // missing manager or view just ends the call.
  const TKind* kind = nullptr;
  for (const TKind& k : kinds)
    if (aClassName == k.ClassName) kind = &k;
  if (kind == nullptr) throw Exception("OpenSelectedRecords cannot open windows of class " + aClassName);
  TFormManager* manager = FormManager();
  if (manager == nullptr || aView == nullptr) return;
  const TGridColumn* key = aView->ColumnByFieldName(kind->KeyField);
  if (key == nullptr) throw Exception(std::string("The list has no ") + kind->KeyField + " column");
  const std::vector<int> selected = aView->SelectedRecords();
  if (selected.empty()) return;
  // Selected records are indexes into the data controller, not database keys, so the key is read
  // from the row's key column.
  auto idOf = [&](int record) { return aView->DataController().Value(record, key).AsInteger(); };
  if (selected.size() == 1) {
    manager->OpenForm(aClassName, idOf(selected[0]));
    return;
  }
  // Two selected TFormMember rows ask "Are you sure you want to open both Members?"; three
  // TFormInventory rows end in "open all 3 Inventory Items?".
  const std::string question = selected.size() == 2
                                   ? std::string("Are you sure you want to open both") + kind->Ending
                                   : "Are you sure you want to open all " + IntToStr(static_cast<int>(selected.size())) +
                                         kind->Ending;
  if (!AskYesNo(question)) return;
  TCursorGuard cursor;
  IMainWindowShell* shell = MainWindowShell();
  if (shell != nullptr) shell->LongProcessPrepare(nullptr, static_cast<int>(selected.size()));
  for (int record : selected) {
    manager->OpenForm(aClassName, idOf(record));
    if (shell != nullptr) shell->LongProcessProgress();
    // Lets windows paint and the progress display move during a long run; the loop walks its own
    // copy of the selection, so a change made meanwhile does not disturb it.
    Application->ProcessMessages();
  }
  if (shell != nullptr) shell->LongProcessCleanup(nullptr);
  aView->ClearSelection();
}

namespace {

const TGridColumn* ColumnOf(TGridView* aView, const std::string& aFieldName) {
  const TGridColumn* c = aView->ColumnByFieldName(aFieldName);
  if (c == nullptr) throw Exception("The list has no " + aFieldName + " column");
  return c;
}

// Collects the address AddressOf gives for each selected row, in selection
// order and each once, onto the clipboard; then clears the selection.
void CopyAddresses(TGridView* aView, const std::function<std::string(int Record)>& AddressOf) {
  const std::string separator = GetEmailSeparator();
  std::set<std::string> seen;
  std::string text;
  TCursorGuard cursor;
  for (int record : aView->SelectedRecords()) {
    const std::string address = AddressOf(record);
    // The second member is false for an address already taken. The comparison is exact, so
    // spellings that differ in case both stay. With ";" as separator, rows a, b, empty, a give
    // "a;b;".
    if (address.empty() || !seen.insert(address).second) continue;
    text += address + separator;
  }
  Application->Backend().SetClipboardText(text);
  aView->ClearSelection();
}

}  // namespace

void CopySelectedEmailAddresses(bool aCalculationsOn, TGridView* aView) {
  if (!aCalculationsOn) {
    ShowInformationMessage(
        "Grid calculations are presently turned off. To use the \"Copy Email Addresses\" feature, you must turn "
        "Calculations on. On the toolbar, click the down arrow in the Calculations combo and select \"On\".");
    return;
  }
  if (aView->SelectedRowCount() == 0) {
    ShowInformationMessage("Please select the members who have email addresses that you wish to copy.");
    return;
  }
  const TGridColumn* email = ColumnOf(aView, "vPrimary_Email");
  CopyAddresses(aView, [&](int record) { return aView->DataController().Value(record, email).AsString(); });
}

void CopySelectedTextMessageAddresses(TGridView* aView) {
  if (aView->SelectedRowCount() == 0) {
    ShowInformationMessage("Please select the members who have Textible Phone Numbers that you wish to copy.");
    return;
  }
  const TGridColumn* ok = ColumnOf(aView, "OkToText");
  const TGridColumn* phone = ColumnOf(aView, "Primary_Phone");
  const TGridColumn* carrier = ColumnOf(aView, "Carrier");
  CopyAddresses(aView, [&](int record) -> std::string {
    const TGridDataController& data = aView->DataController();
    const Variant okToText = data.Value(record, ok);
    if (okToText.IsNull() || !okToText.AsBoolean()) return "";
    // Keeps the first ten characters of the normalized number: 555123456789 becomes 5551234567,
    // while a seven-digit number stays short and gives an empty address, which CopyAddresses
    // skips.
    const std::string digits = NormalizePhoneNumber(data.Value(record, phone).AsString()).substr(0, 10);
    if (digits.size() != 10) return "";
    return digits + "@" + GetCarrierDomain(data.Value(record, carrier).AsString());
  });
}

void OfferToAssignBookForFee(int32_t aPersonID, const std::string& aItemNumber) {
  RefreshedShared(DM1()->tblBook);
  const int32_t book = GetTranslationBookID(aItemNumber);
  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  option.First();
  // An empty option table or a null field counts as false, so the book is then assigned without
  // inventory adjustment.
  const bool adjust = !option.IsEmpty() && !option.FieldByName("Inventory_Reduction_Enabled")->IsNull() &&
                      option.FieldByName("Inventory_Reduction_Enabled")->AsBoolean();
  if (book == -1 || PersonIsLocked(aPersonID)) return;
  TRavirQuery has("select count(*) from Book where Person_ID = :vPerson_ID and Book_ID = :vBook_ID");
  // Counts Book rows by person and book alone, so a book the member holds but no longer has as
  // current also ends the offer.
  has.Int("vPerson_ID", aPersonID).Int("vBook_ID", book);
  if (has.IntScalar() > 0) return;
  if (!AskYesNo("This Fee represents a book that is part of the curriculum, but this book has not yet been "
                "assigned to " +
                GetPersonMailingName(aPersonID) + ". Would you like to assign it now?"))
    return;
  IMainWindowServices* main = MainWindowServices();
  if (main == nullptr) return;
  // The argument order of the handbook assignment: current, primary, then
  // the item.
  if (!main->AssignHandbookToMember(book, aPersonID, 1, 1, aItemNumber)) return;
  SetBookAdjustInventory(aPersonID, book, adjust);
  if (TFormManager* manager = FormManager()) manager->RefreshMemberHandbookData();
}

void OfferToAssignUniformForFee(int32_t aPersonID, const std::string& aItemNumber) {
  ksdb::TKSDBTable& persons = RefreshedShared(DM1()->tblPerson);
  const std::string description = GetInventoryDescription(aItemNumber);
  // Locate also moves the shared table to the member's row, which the field reads below depend on;
  // a locked or unknown member gets no message.
  if (PersonIsLocked(aPersonID) || !persons.Locate("Person_ID", Variant(aPersonID), {})) return;
  if (persons.FieldByName("Uniform_Description")->AsString() == description) return;
  // Read before the question, while the cursor stands on the member, because the warning and the
  // list refresh need these values later.
  const std::string name = persons.FieldByName("Mailing_Name")->AsString();
  const bool clubber = persons.FieldByName("Member_Type")->AsString() == "Clubber";
  if (!AskYesNo("This Fee represents a uniform which has not yet been assigned to " + name +
                ". Would you like to assign it now?"))
    return;
  try {
    // Positions again because the table is shared and its cursor may have moved while the question
    // was open; Edit works on whatever row is current.
    if (!persons.Locate("Person_ID", Variant(aPersonID), {})) return;
    persons.Edit();
    persons.FieldByName("Has_Uniform")->SetAsString("Yes");
    persons.FieldByName("Uniform_Description")->SetAsString(description);
    persons.Post();
  } catch (const std::exception&) {
    // The state is still dsEdit when Edit succeeded but a later step failed; Cancel then drops the
    // half-made change, so the shared table does not stay in edit mode.
    if (persons.State() == dsEdit) persons.Cancel();
    ShowWarningMessage(name + "'s member record is currently locked, therefore the Uniform fields on the Misc tab "
                              "of the Member form could not be updated.");
    return;
  }
  if (TFormManager* manager = FormManager()) {
    manager->RefreshMemberData();
    // The list to refresh follows Member_Type: 8 for "Clubber", 9 for any other value.
    manager->RefreshAList(clubber ? 8 : 9);
  }
}

}  // namespace ks
