#include "app/programme/programme_registration.h"

#include "app/foundation/form_manager.h"
#include "app/programme/admin_awards.h"
#include "app/programme/admin_window.h"
#include "app/programme/award_list.h"
#include "app/programme/add_new_club_dialog.h"
#include "app/programme/award_message_dialog.h"
#include "app/programme/attendance_awards_dialog.h"
#include "app/programme/checkin_list.h"
#include "app/programme/copy_themes_dialog.h"
#include "app/programme/event_list.h"
#include "app/programme/curriculum_book_list.h"
#include "app/programme/club_date_changes_dialog.h"
#include "app/programme/handbook_assignment_dialog.h"
#include "app/programme/handbook_editor.h"
#include "app/programme/kiosk.h"
#include "app/programme/merge_clubs_dialog.h"
#include "app/programme/recalculate_points_dialog.h"
#include "app/programme/uniform_assignment_dialog.h"

namespace ks {

void RegisterProgrammeWindows() {
  TFormManager::RegisterListClass(11, [](TComponent* Owner, TTabSheet* Tab, int PersonID) -> TForm* {
    return MakeForm<TFormCheckInList>(Owner, Tab, PersonID);
  });
  RegisterRecalculateTotalPointsDialog();
  RegisterAwardMessageDialog();
  RegisterAwardList();
  RegisterEventList();
  RegisterAdminAwardsWindow();
  RegisterAdminWindow();
  TFormManager::RegisterDialogClass(HandbookAssignmentDialogClass, [](TComponent* Owner) -> TForm* {
    return MakeForm<TFormHandbookAssignmentDlg>(Owner);
  });
  TFormManager::RegisterDialogClass(UniformAssignmentDialogClass, [](TComponent* Owner) -> TForm* {
    return MakeForm<TFormUniformAssignmentDlg>(Owner);
  });
  RegisterAttendanceAwardsDialog();
  RegisterKioskWindow();
  RegisterClubDateChangesDialog();
  RegisterAddNewClubDialog();
  RegisterCopyThemesDialog();
  RegisterMergeClubsDialog();
  RegisterCurriculumBookList();
  RegisterHandbookEditor();
}

}  // namespace ks
