/*
 * Backs the main window with small services: storing the report folder, saving and restoring grid
 * layouts per user, previewing a grid for print, counting active users and members, and opening a
 * new-member window filled from an existing person. The layout routines share one file per view
 * name, so saving, resetting and restoring the default act on the same file. Printing reuses a
 * single print link made in the constructor.
 */
#include "app/main/main_services.h"

#include <filesystem>
#include <system_error>

#include "app/foundation/app_settings.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/form_manager_windows.h"
#include "platform/ui/dialogs.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "platform/grid/gridlayout.h"
#include "platform/grid/gridprint.h"
#include "platform/ui/forms.h"

namespace ks {

namespace {

// Persons of the member type with Status "Active".
int32_t ActiveMembersOfType(const char* aMember_Type) {
  TRavirQuery q("select Count(Person_ID) from Person where Member_Type = :vMember_Type and Status = 'Active'");
  q.Str("vMember_Type", aMember_Type);
  return q.IntScalar();
}

}  // namespace

TMainServices::TMainServices() : FPrintLink(std::make_unique<TGridPrintLink>(nullptr)) {}
TMainServices::~TMainServices() = default;

// Stores only the folder part: "/home/a/Reports/dues.pdf" gives "/home/a/Reports", while a bare
// "dues.pdf" stores an empty path. An empty argument leaves the stored path as it was.
void TMainServices::SaveReportPath(const std::string& aPath) {
  if (aPath.empty()) return;
  // Folders chosen in the file dialog come with "/"; paths typed or stored
  // by an older installation may carry "\".
  const size_t cut = aPath.find_last_of("/\\");
  UpdateACurrentPath("ReportPath", cut == std::string::npos ? std::string() : aPath.substr(0, cut));
}

void TMainServices::SaveGridLayout(TGridView& aTableView) {
  // The ks:: prefix is required, since the member of the same name hides the free function here.
  ks::SaveGridLayout(aTableView, GetUserGridIniFileName(aTableView.Name()));
}

void TMainServices::ResetGridLayout(TGridView& aTableView) {
  const std::string file = GetUserGridIniFileName(aTableView.Name());
  if (std::filesystem::exists(file)) RestoreGridLayout(aTableView, file);
}

void TMainServices::RestoreDefaultGridLayout(TGridView& aTableView) {
  const std::string file = GetUserGridIniFileName(aTableView.Name());
  // Without a saved layout nothing happens, even for the calendar view.
  if (!std::filesystem::exists(file)) return;
  std::filesystem::remove(file);
  // Only the calendar view gets a layout loaded again here; for other views just the saved file
  // goes.
  if (aTableView.Name() == CalendarGridViewName) RestoreGridLayout(aTableView, DefaultCalendarLayoutFileName());
}

std::string TMainServices::DefaultCalendarLayoutFileName() {
  return DataPath() + "/Default_" + CalendarGridViewName + ".ini";
}

void TMainServices::PrintTheGrid(TGrid* AGrid) {
  if (AGrid == nullptr || AGrid->ActiveView() == nullptr) return;
  TForm* form = AGrid->ParentForm();
  // The title is the parent form's caption, or empty without a form; the club store grid has a
  // fixed title instead.
  FPrintLink->ReportTitle =
      AGrid->Name() == "cxGridClubStore" ? std::string("Club Store") : (form != nullptr ? form->Caption() : std::string());
  FPrintLink->Caption = FPrintLink->ReportTitle;
  FPrintLink->SetView(AGrid->ActiveView());
  FPrintLink->Preview();
}

int32_t TMainServices::GetCountOfActiveUsers() {
  // Accounts with a User_ID of 99 or below are left out of the count.
  TRavirQuery q("select Count(User_ID) from DB_User where User_ID > 99 and Active_Ind = 'Yes'");
  return q.IntScalar();
}

int32_t TMainServices::GetCountOfActiveClubbers() { return ActiveMembersOfType("Clubber"); }
int32_t TMainServices::GetCountOfActiveLeaders() { return ActiveMembersOfType("Leader"); }

std::string TMainServices::FormatFilingName(const std::string& aFirstName, const std::string& aLastName,
                                            const std::string& aSuffix) {
  return ks::FormatFilingName(aFirstName, aLastName, aSuffix);
}

void TMainServices::NewMemberInHousehold(int32_t aSourcePerson_ID, const std::string& aMemberType) {
  if (!TFormManager::FormClassRegistered("TFormMember")) {
    ShowInformationMessage(MemberWindowNotAvailableText);
    return;
  }
  // Record 0: the creator runs the new-member set-up, which the household
  // values then complete.
  TFormOpenArgs args;
  args.MemberType = aMemberType;
  TForm* form = TFormManager::CreateRegisteredForm("TFormMember", args);
  if (form == nullptr) return;
  // A form that is not an IMemberWindow is still shown, but without the household values.
  if (auto* member = dynamic_cast<IMemberWindow*>(form)) {
    try {
      member->LoadValuesFromExistingMember(aSourcePerson_ID, aMemberType);
    } catch (...) {
      // The form has not been handed to the manager yet, so it must be deleted here before the
      // exception goes on.
      delete form;
      throw;
    }
  }
  if (TFormManager* manager = FormManager()) manager->AddWindow(form, true);
}

}  // namespace ks
