// Small routines without database access: weekday names, caption texts,
// read-only data-aware editors, text trimming, a file's version note, line
// breaks, a folder's size, the user's locale and a file's date.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/currency.h"
#include "platform/runtime/datetime.h"

namespace ks {

class TControl;

// "Sunday" to "Saturday", in English whatever the locale: club meeting days
// are stored by these names.
std::string GetDayOfWeekName(TDateTime aDate);
// An amount in the money format of the process's settings ("$35.00").
std::string MoneyText(Currency aAmount);
// Every "&" doubled, so that a caption shows the character.
std::string DoubleAmpersands(const std::string& aText);
// Makes a data-aware text, date, combo, lookup combo, memo or spin editor
// read-only with the button-face background; any other control is left
// alone.
void SetDBEditReadOnly(TControl* aControl);
// The last aCount characters (all of aText when it is shorter).
std::string GetRightmostChars(const std::string& aText, int aCount);
// The "FileVersion" text of the file's version note; "No version info
// found" for a file without one; empty when the note lacks that value.
std::string GetFileVersionString(const std::string& aFileName);
// Each carriage return becomes a blank, each line feed goes.
std::string ReplaceLineBreaksWithSpaces(const std::string& aText);
// Carriage returns and line feeds removed.
std::string RemoveLineBreaks(const std::string& aText);
// The bytes of the regular files directly in aFolder (subfolders not
// entered); 0 for a folder that cannot be read.
int64_t GetFolderSize(const std::string& aFolder);
// Information types of GetLocaleInfoString.
inline constexpr int LOCALE_ILANGUAGE = 1;
inline constexpr int LOCALE_SABBREVLANGNAME = 3;
// A value of the user's locale (LC_ALL, else LANG): type 1 the language
// code in four hexadecimal digits ("0409"), type 3 the abbreviated language
// name ("ENU"); other types empty.
std::string GetLocaleInfoString(int aInfoType);
// The file's last-write time as local short date and time text; empty for
// a missing file or a folder.
std::string GetFileDateTimeString(const std::string& aFileName);

}  // namespace ks
