// A DATA folder of an earlier program version for the content updates'
// tests: the structure the series 321 on changes, from the ALTER TABLE
// statements of tests/fixtures/updates/older_series.sql.
#pragma once

#include <string>

namespace kstest::foundation {

// Gives the open database DatabaseName the older structure, with the
// vendors and the dues item the later bodies read.
void MakeOlderSeriesStructure(const std::string& DatabaseName);
// Copies the DATA folder From (the starting folder unless named) to Dir
// and gives the copy the older structure.
void MakeOlderSeriesFolder(const std::string& Dir, const std::string& From = {});

}  // namespace kstest::foundation
