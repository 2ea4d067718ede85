/*
 * Holds the pointer through which foundation code reaches the main window, and gives the refusing
 * bodies to interface routines that have no silent default. A new registration replaces the
 * previous one. A body here runs when the registered object's class does not override it; with
 * nothing registered there is no object to call, so a caller has to test the pointer for null
 * first.
 */
#include "app/foundation/main_window_services.h"

#include "platform/ui/dialogs.h"

namespace ks {

namespace {
// Not owned: nothing here deletes it, so an object that was registered must be unregistered with
// null before it is destroyed.
IMainWindowServices* GServices = nullptr;
}

IMainWindowServices* MainWindowServices() { return GServices; }
// Until the main window offers them, these two say so rather than doing
// nothing: a caller must not take a skipped update for a made one.
void IMainWindowServices::UpdateLeaderServiceRecord(int32_t) {
  throw ENotAvailableInThisVersion("UpdateLeaderServiceRecord is not available in this version.");
}

int32_t IMainWindowServices::AddItemToAnOrder(const std::string&, const std::string&, bool) {
  throw ENotAvailableInThisVersion("AddItemToAnOrder is not available in this version.");
}

bool IMainWindowServices::AssignHandbookToMember(int32_t, int32_t, int32_t, int32_t, const std::string&) {
  throw ENotAvailableInThisVersion("AssignHandbookToMember is not available in this version.");
}

bool IMainWindowServices::DeletePerson(int32_t, const std::string&, bool) {
  throw ENotAvailableInThisVersion("DeletePerson is not available in this version.");
}

int32_t IMainWindowServices::LogDeletedRecord(const std::string&, const std::string&, const std::string&,
                                              const std::string&, int32_t, int32_t, int32_t) {
  throw ENotAvailableInThisVersion("LogDeletedRecord is not available in this version.");
}

void IMainWindowServices::DeleteDeletionLogRecord(int32_t) {
  throw ENotAvailableInThisVersion("DeleteDeletionLogRecord is not available in this version.");
}

void IMainWindowServices::UpdatePersonRegistration(int32_t, const std::string&, const std::string&, TDateTime) {
  throw ENotAvailableInThisVersion("UpdatePersonRegistration is not available in this version.");
}

// Unlike its throwing neighbours this returns normally after the message, so the caller's next
// statements still run.
void IMainWindowServices::DeleteUser(int32_t, bool) {
  ShowInformationMessage("Deleting a user account is not available in this version.");
}

void RegisterMainWindowServices(IMainWindowServices* Services) { GServices = Services; }

}  // namespace ks
