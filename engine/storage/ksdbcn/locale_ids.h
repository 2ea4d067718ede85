// The one table that maps the engine's locale identifiers (Windows locale
// identifiers, as stored in table headers) to ICU locales.
//
// Identifier 0 is the engine's own "ANSI Standard" locale: plain byte order
// and the fixed Windows-1252 case table; it has no ICU locale.  Every other
// identifier the engine knows stands in this table with the ICU locale that
// serves its collation, case mapping, display name and number and date
// formats, and the three-letter abbreviation the locale lists.  An identifier
// outside the table, or one whose ICU locale is not available, is a locale
// that is not installed.
#pragma once

#include <cstdint>
#include <span>

namespace ksdb {

struct TKSDBLocaleIdentifier {
  int32_t ID;             // Windows locale identifier
  const char* ICUName;    // ICU locale, with keywords where the sort differs
  const char* ShortName;  // abbreviated language name
};

// German (Germany) with the phone-book sort: listed beside plain German.
inline constexpr int32_t KSDB_LOCALE_GERMAN_PHONEBOOK = 0x10407;
inline constexpr int32_t KSDB_LOCALE_GERMAN_GERMANY = 0x0407;
inline constexpr int32_t KSDB_LOCALE_ENGLISH_US = 0x0409;

// Every identifier of the table, ascending.
std::span<const TKSDBLocaleIdentifier> KSDBLocaleIdentifiers();

// The table's entry for ID, nullptr when there is none (and for 0).
const TKSDBLocaleIdentifier* KSDBFindLocaleIdentifier(int32_t id);

}  // namespace ksdb
