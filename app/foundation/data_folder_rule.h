// Where the program finds its DATA folder at start, and the browse for it.
#pragma once

namespace ks {

// The DATA folder at start, run by the start-up once TDM0 exists and the
// settings were read: the folder "Data" beside a program file named
// "keystead" (in the home folder for a program file of another name) when
// it holds Administration.dat, which then becomes DataPath; else the stored
// DataPath.  Database "Ravir" is closed and its directory set to the folder.
// When that folder holds no Administration.dat, the data-not-found dialog
// asks what to do: browse (ResetDataConnection), restore a backup (the main
// window's RestoreFromBackup) or exit.  False when the program was ended
// (the start-up stops); true otherwise, also after a restore, whose outcome
// the start-up checks itself.
bool ChooseDataFolderAtStart();

// The browse for the DATA folder: the database closed, the folder asked for
// (a second time when the first holds no tables), database "Ravir" opened
// on it, the private folder set and the path settings written.  A refused
// second chance or any failure ends the program after its message and
// returns false.
bool ResetDataConnection();

}  // namespace ks
