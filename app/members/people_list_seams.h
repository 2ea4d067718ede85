// What the people lists call of windows and routines that other units of
// the program bring: the dialogs and report windows they open by class
// name, and which rows of a member list are selected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ks {

class TDataSet;
class TGridView;

// The handbook and uniform assignment dialogs of the club programme, made
// by the dialog registry (TFormManager::CreateDialog) and shown modally.
inline constexpr const char* HandbookAssignmentDialogClass = "TFormHandbookAssignmentDlg";
inline constexpr const char* UniformAssignmentDialogClass = "TFormUniformAssignmentDlg";
class IAssignmentDialog {
 public:
  virtual ~IAssignmentDialog() = default;
  // The club and the member; aPerson_ID 0 for several members, who are
  // then added one by one.
  virtual void SetupAssignment(const std::string& aClub_Name, int32_t aPerson_ID) = 0;
  virtual void AddPersonID(const std::string& aPerson_ID) = 0;
  // ---- the member window's Handbooks tab: its History and Speed entry
  // modes assign without point and award calculations.
  virtual void SetInHistoryMode(bool /*aInHistoryMode*/) {}
};
// Makes the registered assignment dialog aClassName (owned by aOwner, the
// application when null), sets it up for the club and the member (with
// aMore added one by one) and shows it modally: its answer, or mrNone
// (0) after saying that aWhat is not available.
int RunAssignmentDialog(const char* aClassName, const std::string& aWhat, const std::string& aClub,
                        int32_t aPerson_ID, bool aInHistoryMode = false, const std::vector<int32_t>& aMore = {},
                        class TComponent* aOwner = nullptr);

// The report windows of the lists, registered with the window manager's
// report registry (TFormManager::RegisterReportClass) and given the filing
// names to print, in order, and the member type ("Clubber" or "Leader").
inline constexpr const char* MemberProfileReportClass = "TReportMemberProfile";
inline constexpr const char* MemberProfileReport = "Member Profile";
inline constexpr const char* RegistrationFormReport = "Registration Form";
// Shows the report window, or says it is not available in this version.
void ShowMemberReport(const std::string& aReportClass, const std::string& aTitle,
                      const std::vector<std::string>& aFilingNames, const std::string& aMemberType);

// The roles dialog, made by the dialog registry, set up through
// IRecordDialog with the leader's primary role and the leader, and shown
// modally.
inline constexpr const char* RoleDialogClass = "TFormRoleDlg";

// Says that the window of that kind is not available in this version.
void ShowWindowNotAvailable(const std::string& aWhat);

// The Person_ID of each selected row in selection order; with none
// selected, the focused row's.
std::vector<int32_t> SelectedPersonIDs(TGridView* aView);
// The values of one column in the selected rows, in selection order.
std::vector<std::string> SelectedColumnTexts(TGridView* aView, const std::string& aFieldName);

}  // namespace ks
