// The Attendance tab's team cells: a colour or team name typed on a club
// date also changes the member's role and, when the user agrees, every
// later club date of that club.
#include <string>

#include "app/main/session_row_edits.h"
#include "app/members/member_window.h"

namespace ks {

// Both team cells: the texts differ by the field only, and the team name's
// question carries no note.
void TFormMember::TeamColorChange(TField* Sender) {
  if (FChangingAttendanceRow || FSettingUpRecord) return;
  const std::string who =
      tblPerson->FieldByName("Preferred_Name")->AsString() + " " + tblPerson->FieldByName("Last_Name")->AsString();
  ChangeSessionTeamValue(*tblPerson_Session, Sender->FieldName() == "Team_Color", who, "", FChangingAttendanceRow);
  tblPerson_Session->Refresh();
  if (tblRole->Active()) tblRole->Refresh();
  LoadClubBoxes();
}

void TFormMember::TeamNameChange(TField* Sender) { TeamColorChange(Sender); }

}  // namespace ks
