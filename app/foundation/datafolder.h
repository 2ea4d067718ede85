// The builder of the starting DATA folder that an installation ships: the
// program's tables from the schema script, the lookup rows, the rows a first
// start needs and the sample data of an invented church.  The program
// itself never creates its tables; tests, benchmarks and the ks_datafolder
// tool build their folders here.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ks {

// Raised when the target folder already holds table files; the builder
// never overwrites a table.
class EDataFolderNotEmpty : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TDataFolderSource {
  // Folder of tables.sql, lookup_rows.sql and first_start_rows.sql.
  std::string SchemaDir;
  // The sample data: church, accounts, login hint, calendar and clubs.
  std::string SampleFile;
  // Drives the invented details; one seed always gives the same rows (only
  // the salts of the password hashes differ).
  uint32_t Seed = 1;
  // About this many sample members (in about half as many households).
  int32_t Members = 300;
};

// The scripts and sample data of the source tree this build was made from.
TDataFolderSource DefaultDataFolderSource();

// True when Folder holds a file of a table (".dat", ".idx" or ".blb", in
// any letter case).
bool FolderHoldsTableFiles(const std::string& Folder);

// Builds the folder (created when missing).  Raises EDataFolderNotEmpty,
// changing nothing, when it already holds table files; any other failure
// removes the table files the build made and raises.
void BuildDataFolder(const std::string& Folder, const TDataFolderSource& Source);

}  // namespace ks
