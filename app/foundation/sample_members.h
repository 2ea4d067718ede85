// The members and households of the starting DATA folder, written through
// the program's own routines (the audit stamp, the member's filing name,
// the household's filing name and status) so that they follow its rules by
// construction.  Part of BuildDataFolder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ks {

// The audit user of the builder's rows: a system account.
constexpr int32_t kBuilderUser = 1;

// The items of a comma list of the sample file, each trimmed; empty items
// are left out.
std::vector<std::string> SplitSampleList(const std::string& Text);

// Writes about Count members in about Count / 2 households into the built
// folder Folder: clubbers of each club of the current club year with the
// grade, gender and club of its club assignments, leaders (about one in
// seven, some the parents of clubbers of their household), a few visitors,
// prospects and inactive members, each with one primary role of the year,
// and each household with an address of the sample town and its automatic
// contact rows.  The names come from SampleFile; one Seed gives one set of
// rows.  Needs the data modules closed (it opens its own over Folder).
void WriteSampleMembers(const std::string& Folder, const std::string& SampleFile, uint32_t Seed, int32_t Count);

}  // namespace ks
