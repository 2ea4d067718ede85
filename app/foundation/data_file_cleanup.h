// The clean-up of files that do not belong in the DATA folder or the
// program folder: the update installers' "temp_" tables, the engine's
// internal backup copies and temporary files, and installers' strays.  The
// patterns are written here once.  Each routine deletes the matching files
// one by one and passes over a file that cannot be deleted; with a line
// sink, each deletion adds its line.  A folder that cannot be read ends the
// routine: the error log gets Owner + "." + the routine's name + ": " + the
// message, and no box is shown.
#pragma once

#include <functional>
#include <string>

namespace ks {

using TCleanupLineSink = std::function<void(const std::string&)>;

struct TCleanupFolders {
  std::string DataFolder;
  // Empty: the program folder's rows are passed over.
  std::string ProgramFolder;
  // Names the routine in the error log.
  std::string Owner = "TFormDatabaseUtilitiesDlg";
};

// DATA "temp_*.*"; the line "... " + name before each deletion.
void DeleteTemp_Files(const TCleanupFolders& Folders, const TCleanupLineSink& Lines = {});
// DATA "*.?bk"; the line "... " + name after each deletion.
void DeleteBackupFiles(const TCleanupFolders& Folders, const TCleanupLineSink& Lines = {});
// DATA "unins*.*" and program folder "dbsys*.*".
void DeleteStrayFiles(const TCleanupFolders& Folders, const TCleanupLineSink& Lines = {});
// DATA "*.tmp?", program folder "*.tmp?" named by a number, DATA files
// named by a number.  Status gets the status line's texts when a folder
// holds "*.tmp?" files; Pump runs between the three lists.
void DeleteDatabaseEngineTempFiles(const TCleanupFolders& Folders, const TCleanupLineSink& Lines = {},
                                   const TCleanupLineSink& Status = {}, const std::function<void()>& Pump = {});

}  // namespace ks
