/*
 * Finds files by name pattern in the data and program folders and deletes them one at a time,
 * reporting to optional sinks. Each public routine runs inside Guarded and takes a complete list
 * from MatchingFiles before it calls Remove, so no folder is being read while its files go. A
 * failed removal only returns false and the loop goes on, whereas an unreadable folder throws,
 * which Guarded logs and which skips the rest of that routine.
 */
#include "app/foundation/data_file_cleanup.h"

#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/foundation/error_log.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace fs = std::filesystem;

namespace data_file_cleanup {

// The regular files of Folder whose names match Mask (letter case
// ignored) and Wanted, sorted.  A folder that cannot be read raises; one
// that does not exist holds nothing.
std::vector<std::string> MatchingFiles(const std::string& Folder, const char* Mask,
                                       const std::function<bool(const std::string&)>& Wanted = {}) {
  std::vector<std::string> names;
  // This is what makes an empty ProgramFolder harmless to the callers: no names, no error.
  if (Folder.empty()) return names;
  std::error_code ec;
  if (!fs::exists(Folder, ec)) return names;
  fs::directory_iterator it(Folder, ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    // A separate code, so an entry whose type cannot be read is passed over without ending the
    // scan.
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    const std::string name = it->path().filename().string();
    if (fnmatch(Mask, name.c_str(), FNM_CASEFOLD) != 0) continue;
    if (Wanted && !Wanted(name)) continue;
    names.push_back(name);
  }
  if (ec) throw Exception("Cannot read the folder " + Folder + ": " + ec.message());
  std::sort(names.begin(), names.end());
  return names;
}

// False also when the file was already gone, so no line is written for it.
bool Remove(const std::string& Folder, const std::string& Name) {
  std::error_code ec;
  return fs::remove(fs::path(Folder) / Name, ec) && !ec;
}

// The part of the name before its first "." is a whole number.
bool NamedByNumber(const std::string& Name) {
  // "123.tmp1" gives "123" and counts; ".tmp1" gives an empty stem and does not.
  const std::string stem = Name.substr(0, Name.find('.'));
  return !stem.empty() && std::all_of(stem.begin(), stem.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::string Joined(const std::string& Folder, const std::string& Name) { return (fs::path(Folder) / Name).string(); }

template <class Body>
void Guarded(const TCleanupFolders& Folders, const char* Routine, Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    // A log that cannot be written must not let an exception out of the clean-up either.
    try {
      WriteErrorLog(Folders.Owner + "." + Routine + ": " + e.what());
    } catch (const std::exception&) {
    }
  }
}

void Say(const TCleanupLineSink& Sink, const std::string& Line) {
  if (Sink) Sink(Line);
}

}  // namespace data_file_cleanup

using namespace data_file_cleanup;

void DeleteTemp_Files(const TCleanupFolders& Folders, const TCleanupLineSink& Lines) {
  Guarded(Folders, "DeleteTemp_Files", [&] {
    for (const std::string& name : MatchingFiles(Folders.DataFolder, "temp_*.*")) {
      // Announced before the attempt, so the line appears even for a file that stays.
      Say(Lines, "... " + name);
      Remove(Folders.DataFolder, name);
    }
  });
}

void DeleteBackupFiles(const TCleanupFolders& Folders, const TCleanupLineSink& Lines) {
  Guarded(Folders, "DeleteBackupFiles", [&] {
    // The "?" stands for exactly one character: "a.dbk" matches, "a.bk" does not.
    for (const std::string& name : MatchingFiles(Folders.DataFolder, "*.?bk")) {
      if (Remove(Folders.DataFolder, name)) Say(Lines, "... " + name);
    }
  });
}

void DeleteStrayFiles(const TCleanupFolders& Folders, const TCleanupLineSink& Lines) {
  Guarded(Folders, "DeleteStrayFiles", [&] {
    for (const std::string& name : MatchingFiles(Folders.DataFolder, "unins*.*")) {
      if (Remove(Folders.DataFolder, name)) Say(Lines, "... " + name + " was deleted from the Data folder");
    }
    for (const std::string& name : MatchingFiles(Folders.ProgramFolder, "dbsys*.*")) {
      if (Remove(Folders.ProgramFolder, name)) Say(Lines, "... " + name + " was deleted from the Keystead folder");
    }
  });
}

void DeleteDatabaseEngineTempFiles(const TCleanupFolders& Folders, const TCleanupLineSink& Lines,
                                   const TCleanupLineSink& Status, const std::function<void()>& Pump) {
  Guarded(Folders, "DeleteDatabaseEngineTempFiles", [&] {
    // Needs one character after "tmp": "x.tmp1" matches, "x.tmp" does not.
    const std::vector<std::string> dataTemp = MatchingFiles(Folders.DataFolder, "*.tmp?");
    if (!dataTemp.empty()) Say(Status, "Deleting unnecessary temp files in the Data folder... ");
    for (const std::string& name : dataTemp) {
      if (Remove(Folders.DataFolder, name)) Say(Lines, "... " + Joined(Folders.DataFolder, name));
    }
    if (Pump) Pump();
    const std::vector<std::string> programTemp = MatchingFiles(Folders.ProgramFolder, "*.tmp?");
    if (!programTemp.empty()) Say(Status, "Deleting unnecessary temp files in the EXE folder... ");
    for (const std::string& name : programTemp) {
      // In the program folder the number is required as well, so "setup.tmp1" stays there though
      // it would go from the data folder.
      if (NamedByNumber(name) && Remove(Folders.ProgramFolder, name)) {
        Say(Lines, "... " + Joined(Folders.ProgramFolder, name));
      }
    }
    if (Pump) Pump();
    // The mask asks for a dot, so a file named just "123" is kept.
    for (const std::string& name : MatchingFiles(Folders.DataFolder, "*.*", NamedByNumber)) {
      if (Remove(Folders.DataFolder, name)) Say(Lines, "... " + Joined(Folders.DataFolder, name));
    }
  });
}

}  // namespace ks
