#include "app/programme/programme_registration.h"

#include "app/foundation/form_manager.h"
#include "app/programme/attendance_awards_dialog.h"
#include "app/programme/checkin_list.h"
#include "app/programme/recalculate_points_dialog.h"

namespace ks {

void RegisterProgrammeWindows() {
  TFormManager::RegisterListClass(11, [](TComponent* Owner, TTabSheet* Tab, int PersonID) -> TForm* {
    return MakeForm<TFormCheckInList>(Owner, Tab, PersonID);
  });
  RegisterRecalculateTotalPointsDialog();
  RegisterAttendanceAwardsDialog();
}

}  // namespace ks
