// TFormRoleDlg: a member's Role rows of the current club year (club, role,
// team name and colour, the primary mark).  A member's weekly session rows
// are made per club from his roles and a leader's service history from his
// primary roles, so the dialog keeps both in step when a role is added,
// moved to another club or deleted:
// - one primary role per person and year; the first role of a year is it;
// - a blank team colour is stored "None", a role typed "LIT" (any case)
//   "Leader-in-Training" (and the person is marked LIT);
// - every club in which a leader has session rows of the year should have
//   a role: the save asks to add the missing role or delete the rows.
// A non-primary role in a club whose calendar matches the primary club's
// gets no session rows of its own: a person has one row per club date.
//
// The member window and the leader list make it through the dialog
// registry ("TFormRoleDlg"), set it up through IRecordDialog and show it
// modally; it frees itself when it closes.  A member checked out to another
// copy is shown read-only.
#pragma once

#include <cstdint>
#include <string>

#include "app/foundation/component_classes.h"
#include "app/foundation/form_manager_windows.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/grid/grid.h"
#include "platform/ui/ui.h"
// After the kinds it names.
#include "layouts/TFormRoleDlg.layout.h"

namespace ks {

inline constexpr int RoleDialogHeightWithInfo = 508;
inline constexpr int RoleDialogHeightWithoutInfo = 218;

class TFormRoleDlg : public TFormRoleDlgLayout<TFormRoleDlg>, public IRecordDialog {
  friend TFormRoleDlgLayout;

 public:
  explicit TFormRoleDlg(TComponent* Owner) : TFormRoleDlgLayout(Owner) { RegisterProgramComponentClasses(); }

  // aRole_ID < 1 starts a new role of the member.
  void SetupRecord(int aRole_ID, int aPerson_ID) override;
  bool RecordLoaded() const override { return FRecordLoaded; }

  // "Save": checks, the session and service rows, the post; false when a
  // required name is blank (nothing is saved then).
  bool Save();
  // The session check of the current role: the rows its club lacks, the
  // moves of a club change.  True when it made session rows.
  bool CheckRolesAndSessions();

  bool IsLocked() const { return FIsLocked; }
  const std::string& MemberType() const { return FFormMemberType; }
  bool InfoShown() const { return FInfoDown; }

 protected:
  void Created() override;

 private:
  // ---- published handlers
  void FormCloseQuery(TPersistent* Sender, bool& CanClose);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void dsRoleStateChange(TPersistent* Sender);
  void dxBarButtonCloseClick(TPersistent* Sender);
  void dxBarButtonSaveAndCloseClick(TPersistent* Sender);
  void dxBarButtonSaveClick(TPersistent* Sender);
  void dxBarButtonNewClick(TPersistent* Sender);
  void dxBarButtonDeleteClick(TPersistent* Sender);
  void dxBarButtonInfoClick(TPersistent* Sender);
  void dxBarButtonVerifyClick(TPersistent* Sender);

  // ---- the role dataset's events
  void qryRoleAfterOpen(TDataSet* DataSet);
  void qryRoleAfterInsert(TDataSet* DataSet);
  void qryRoleBeforeEdit(TDataSet* DataSet);
  void qryRoleBeforePost(TDataSet* DataSet);
  void qryRoleAfterPost(TDataSet* DataSet);
  void qryRoleCalcFields(TDataSet* DataSet);
  void BindFieldEvents();
  void ClubNameChanged(TField* Sender);
  void TeamNameChanged(TField* Sender);
  void TeamColorChanged(TField* Sender);
  void PrimaryChanged(TField* Sender);
  void TeamNameInitPopup(TGridColumn* Column);

  // ---- lists, state
  void LoadClubList();
  void LoadRoleList();
  void LoadTeamList();
  void TakeBeforeEditValues();
  // "LIT" as "Leader-in-Training", a blank colour as "None".
  void NormaliseRow();
  void ApplyLock();
  void ApplyInfoState();
  void UpdateActions();
  bool Editing() const;
  // Reopens the role dataset on the role (the first row when it is gone).
  void ReopenRoles(int32_t aRole_ID);
  void ReopenLeaderService();
  int32_t CurrentRoleID() const;
  std::string Text(const char* aField) const;
  bool CurrentIsPrimary() const;
  int32_t RoleCount() const;
  // The club of the member's primary role other than the current row, or
  // the current row's own when it is primary.
  std::string PrimaryClubName() const;
  // "Leader" when the lookup list has it, else "Leader/Other".
  std::string DefaultLeaderRoleName() const;

  // ---- the routines behind the buttons
  // The primary rule: the role aRole_ID becomes the member's only primary
  // role of the year, the minute timer stopped meanwhile.
  void MakePrimary(int32_t aRole_ID);
  // Session rows of the club for the role when it wants rows of its own
  // and the club has none; true when it made some.
  bool CreateSessionsFor(bool aPrimary, const std::string& aClub);
  bool CreateSessionsOfNewRole();
  // A role of the new club instead of the current role's club change,
  // which would lose the old club's attendance.
  bool AddRoleForChangedClub(const std::string& aNewClub);
  void MoveRoleAndSessions(const std::string& aRole, const std::string& anOldClub, const std::string& aNewClub);
  void UpdateServiceRecords();
  void CheckOrphanSessions();
  void DeleteRole();
  bool AttendedBetweenClubDates(const std::string& aClub) const;

  int32_t FFormPerson_ID = 0;
  std::string FFormMemberType;
  std::string FFirstName;
  bool FIsLocked = false;
  bool FRecordLoaded = false;

  std::string FClubNameBeforeEdit, FTeamNameBeforeEdit, FTeamColorBeforeEdit, FRoleNameBeforeEdit;
  std::string FClubNameBeforePost, FTeamNameBeforePost, FTeamColorBeforePost, FRoleBeforePost;
  std::string FClubNameAfterPost, FTeamNameAfterPost, FTeamColorAfterPost;
  bool FClubNameHasChanged = false;
  bool FTeamNameHasChanged = false;
  bool FTeamColorHasChanged = false;
  std::string FPrimaryRoleClubName, FPrimaryRoleMeetingDay;

  bool FInfoDown = false;
  bool FInfoDownAtStart = false;
  bool FRoleEdit_BtnInfo_Down = false;

  bool FSettingUp = false;
  // The handler's own writes to the role row, which the field events do
  // not take for the user's.
  int FQuietDepth = 0;
  bool FNewRow = false;
  bool FSessionsChanged = false;
  bool FRolesPosted = false;
  // The role the save ends on when its check replaced the current one.
  int32_t FRoleAfterCheck = 0;
};

void RegisterRoleDialog();

}  // namespace ks
