// The starting DATA folder's sample activity, made through the main
// window's own routines so that it obeys their rules: every member with a
// primary role of the club year gets the session rows of the club's dates,
// marks and points for the club dates up to 15 November 2026 and the last
// attended date; some members pay dues with a check mark, a few the annual
// dues through the ledger.  Runs headless with the clock at a fixed moment,
// so one seed always makes the same rows; a box shown fails the step.
#pragma once

#include <cstdint>
#include <string>

namespace ks {

// The day the sample activity runs on (the current club date meanwhile).
inline constexpr int kSampleActivityYear = 2026, kSampleActivityMonth = 11, kSampleActivityDay = 15;

// Over the folder BuildDataFolder made; raises on any failure.
void AddSampleActivity(const std::string& aFolder, uint32_t aSeed);

}  // namespace ks
