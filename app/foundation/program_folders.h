// Where the program writes files of its own and where it reads the files it
// ships with.
//
// A copy that runs from a folder its user may write (a build tree, a folder
// copied by hand) keeps all of them beside itself, as it always has.  An
// installed copy (its program file under <prefix>/bin, its shipped files
// under <prefix>/share/keystead) or one whose folder its user may not write
// writes to the user's own folder of the program instead, and reads its
// shipped files from the installed share folder.
#pragma once

#include <string>

namespace ks {

// The user's own folder of the program: $XDG_DATA_HOME/keystead, else
// ~/.local/share/keystead (a relative XDG_DATA_HOME counts as unset).
std::string UserProgramFolder();

// True when the program writes beside itself: its folder is writable by
// this user and it is not an installed copy.
bool ProgramWritesBesideItself();

// The folder for a file the program writes beside itself (a downloaded
// installer, a system backup, a program copy, a report of its own): the
// program's folder where it writes beside itself, else
// UserProgramFolder() + "/" + Sub (the user folder itself when Sub is
// empty).  The folder is not created.
std::string ProgramFolderForWriting(const std::string& Sub = std::string());

// The folder of the files the program only reads and ships with (scripts,
// checklists, the user guide, the window layouts and pictures):
// <prefix>/share/keystead for an installed copy, else the program's folder.
std::string ProgramFolderForShippedFiles();

// The starting DATA folder an installed copy ships with
// (<prefix>/share/keystead/Data), or empty for a copy that is not installed.
std::string ShippedStartingDataFolder();

// The folder of the program's resources (the window layouts and their
// pictures): the installed share folder for an installed copy, else the
// resources folder of the source tree the program was built from (empty
// when that is gone: the compiled-in layouts serve then).
std::string ProgramResourceFolder();

// True when A and B name the same folder, trailing delimiters aside.
bool SameFolderName(const std::string& A, const std::string& B);

}  // namespace ks
