// Deleting a member: the person row and everything that hangs on it in one
// whole-database transaction.  The household's money history stays (the
// member's fees and donations move to Person_ID -2 with a note naming the
// member), except while a Secondary copy is merged or checked in, when the
// replay removes them; the household goes with its last person.
#pragma once

#include <cstdint>
#include <string>

#include "app/main/main_window_state.h"

namespace ks {

class TMemberDeletion : public virtual TMainWindowState {
 public:
  // Set by the check-out and check-in while they replay a Secondary copy.
  bool RunningMergeOrCheckin = false;

  // Deletes the member after the lock check and, with confirm, the
  // confirmation dialog; a confirmed deletion writes one "Person" journal
  // row.  True only when the member was deleted (false when refused,
  // cancelled or rolled back), so a caller that journaled the member
  // itself can take its row back.  While RunningMergeOrCheckin is set a
  // locked member is deleted too: the replay comes from the copy the
  // member is checked out to.
  bool DeletePerson(int32_t aPerson_ID, const std::string& aMailingName, bool confirm);

 private:
  // The cascade in one transaction; true when committed.  Its failure is
  // shown and logged here, after the rollback.
  bool PerformPersonDeletion(int32_t aPerson_ID);
};

}  // namespace ks
