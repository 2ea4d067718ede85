// The go-live purge: what turns the sample DATA folder of a new installation
// into an empty one for the church's live data.  It empties every table the
// registry marks for purging, zeroes the stock counts, keeps two club years,
// optimizes the emptied tables, writes the settings' defaults, resets the
// check-out counter, replaces the user accounts by one administrator account
// that the user completes at once, and ends the program.
//
// The routines are window-free: they report through a sink (the window's
// status line and progress bar, or a test's record) and show their boxes
// through the dialog layer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ks {

class TComponent;

// Where the purge reports; each member may be left empty.
struct TPurgeSink {
  std::function<void(const std::string&)> Status;
  std::function<void(int)> ProgressMax;
  std::function<void(int)> Progress;
  // The owner of the new-administrator dialog (the application when null).
  TComponent* Owner = nullptr;
  // Before each table's deletion, by its position from 1: a test's seam.
  std::function<void(int, const std::string&)> BeforeDelete;
};

// The account the purge leaves for the user to complete.
inline constexpr int32_t PurgeAdministratorID = 100;
// The pause between the purge's phases.
inline constexpr uint32_t PurgePauseMs = 1000;

// The registry's tables marked IncludeInPurge, in the registry's order.  A
// name that is not a plain table name is passed over (and logged).
std::vector<std::string> PurgedTableNames();

// The whole purge, after the user's Yes.  Any failure rolls back what the
// transaction still holds, is shown and logged, and ends the program.
void PurgeAllSampleData(TPurgeSink& aSink);

// Each table marked for purging rebuilt without a backup copy.  A table
// another program holds open is reported and passed over; a failure of the
// statement itself ends the loop, is shown and logged.
void OptimizeAllPurgedTables(TPurgeSink& aSink);
// Stock counts, order levels and quantities 0 and no order open, on every
// item.
void ZeroInventoryCounts();
// Keeps the two club years of highest order (one when there is one),
// renumbered 1 and 2, and the club names and assignment rows of those
// years.
void ResetClubYears();
// The defaults of Administration, Option and Order_Default.
void SetDefaultAdministrationAndOptions();
// Next_ID.ID := 10000.
void ResetNextID();
// Deletes the accounts above 99 with their club rights and kiosk rows and
// inserts account 100 with the placeholder login and a password nobody
// knows, in one transaction.
void ResetAdministratorAccount();

}  // namespace ks
