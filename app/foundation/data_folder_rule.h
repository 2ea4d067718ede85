// Where the program finds its DATA folder at start, and the browse for it.
#pragma once

#include <string>
#include <vector>

namespace ks {

// The program file's fixed name in the program folder.
inline constexpr const char* kProgramFileName = "keystead";

// The DATA folder at start, run by the start-up once TDM0 exists and the
// settings were read: the folder "Data" beside a program file named
// "keystead" (in the home folder for a program file of another name) when
// it holds Administration.dat, which then becomes DataPath; else the stored
// DataPath.  Without that folder, an installed copy or one whose folder
// its user may not write takes the stored DataPath, else the user's own
// folder (see program_folders.h), copied from the installed starting folder
// at the first start.  Database "Ravir" is closed and its directory set to
// the folder.
// When that folder holds no Administration.dat, the data-not-found dialog
// asks what to do: browse (ResetDataConnection), restore a backup (the main
// window's RestoreFromBackup) or exit.  False when the program was ended
// (the start-up stops); true otherwise, also after a restore, whose outcome
// the start-up checks itself.
bool ChooseDataFolderAtStart();

// The browse for the DATA folder: the database closed, the folder asked for
// through the program's folder browser (a second time when the first holds
// no tables), database "Ravir" opened on it, the private folder set and the
// path settings written; the main window is told to store the folder in
// Administration when it closes.  A cancelled second browse opens nothing
// and shows the data-not-found dialog again.  A refused second chance or
// any failure ends the program after its message and returns false.
bool ResetDataConnection();

// Stores DataPath in Data_Path of Administration through TDM1 (the main
// window's close, after the folder was chosen by browsing).  Does nothing
// before TDM1 exists; a failure reaches the caller with no edit left
// pending.
void StoreDataPathInAdministration();
// The data-not-found dialog for Folder and its choice (browse, restore,
// exit); shown again after a cancelled second browse.  True when a folder
// was opened or a restore ran.
bool AskForTheDataFolder(std::string Folder);

// The lock file and table files (".dat", ".idx", ".blb") of Folder that the
// user may not write although the folder may be written, by name; empty
// when there are none or the folder itself may not be written.
std::vector<std::string> UnwritableDataFiles(const std::string& Folder);
// Once at start, after the error log opened: when UnwritableDataFiles finds
// any, the error log gets a line and a warning box names them (the program
// then works read-only there, or refuses to change them).  A log that
// cannot be written leaves the box to say it.
void WarnOfUnwritableDataFiles(const std::string& Folder);

}  // namespace ks
