// The Attendance tab's team cells: a colour or team name typed on a club
// date also changes the member's role and, when the user agrees, every
// later club date of that club.
#include <string>

#include "app/foundation/shared_routines_clubs.h"
#include "app/members/member_window.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

struct TTeamTexts {
  const char* Field;
  const char* What;  // "Color" or "Name"
  bool (*SetRole)(int32_t, const std::string&, const std::string&);
  bool (*SetFuture)(int32_t, const std::string&, const std::string&, TDateTime);
};

const TTeamTexts kTeamColor{"Team_Color", "Color", SetPersonTeamColor, SetPersonSessionTeamColorForFuture};
const TTeamTexts kTeamName{"Team_Name", "Name", SetPersonSessionTeamName, SetPersonSessionTeamNameForFuture};

}  // namespace

// Both team cells: the texts differ by the field only, and the team name's
// question carries no note.
void TFormMember::TeamColorChange(TField* Sender) {
  if (FChangingAttendanceRow || FSettingUpRecord) return;
  const bool isColor = Sender->FieldName() == "Team_Color";
  const TTeamTexts& t = isColor ? kTeamColor : kTeamName;
  FChangingAttendanceRow = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FChangingAttendanceRow};
  const int32_t person = tblPerson_Session->FieldByName("Person_ID")->AsInteger();
  const std::string club = tblPerson_Session->FieldByName("Club_Name")->AsString();
  const std::string value = tblPerson_Session->FieldByName(t.Field)->AsString();
  const TDateTime date = tblPerson_Session->FieldByName("Session_Date")->AsDateTime();
  const std::string what = t.What;
  if (!t.SetRole(person, club, value))
    ShowErrorMessage("This member's Team " + what +
                     " has been changed for this club week, but the default Team " + what +
                     " as shown on the member's master record was not updated successfully (record locked?). If you "
                     "want it changed, you will have to open the Member record and change it manually.");
  const std::string who =
      tblPerson->FieldByName("Preferred_Name")->AsString() + " " + tblPerson->FieldByName("Last_Name")->AsString();
  std::string question = "Do you want to change " + who + "'s Team " + what + " to \"" + value +
                         "\" for all future club sessions?";
  if (isColor) question += "\r\rNote: Club dates prior to " + DateToStr(date) + " will not be affected.";
  const bool future = AskYesNo(question);
  if (IsEditMode(tblPerson_Session->State())) tblPerson_Session->Post();
  if (future && !t.SetFuture(person, club, value, date))
    ShowErrorMessage("An error prevented this member's Team " + what +
                     " from being changed for the future club sessions, therefore only this week was changed.");
  tblPerson_Session->Refresh();
  if (tblRole->Active()) tblRole->Refresh();
  LoadClubBoxes();
}

void TFormMember::TeamNameChange(TField* Sender) { TeamColorChange(Sender); }

}  // namespace ks
