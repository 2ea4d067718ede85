// Locales: the engine's locale objects, number and date format records, and
// the ICU services behind every locale other than 0.
//
// Locale 0 ("ANSI Standard") orders text by plain byte values and cases it
// with the fixed Windows-1252 case table.  Every other locale identifier maps
// through the one identifier table (ksdbcn/locale_ids.h) to an ICU locale,
// which serves its collation, case mapping, display name and default number
// and date formats.  A locale whose ICU locale is not available counts as
// not installed.
//
// Collation follows the engine's rule for locale-aware text: string-sort
// order with non-spacing marks (accents) ignored, case significant unless
// the caller asks to ignore it.  A newer ICU may order some characters
// differently; tables of such locales then need their indexes rebuilt by a
// repair (verify reports the out-of-order keys).
#pragma once

#include <array>
#include <mutex>
#include <cstdint>
#include <string>
#include <string_view>
#include "engine/storage/ksdblb/base.h"

namespace ksdb {

class TKSDBEngineManager;

// The characters 0 to 255 in a locale's order: entries 0 to 31 are the
// control characters in byte order, entries 32 to 255 the characters 32 to
// 255 sorted under the locale.  Entry 32 is the lowest printable character,
// entry 255 the highest.
using TKSDBLocaleCharMap = std::array<uint8_t, 256>;

// Number and date formats of a locale.
struct TKSDBLocaleSettings {
  std::string CurrencyString;
  int32_t CurrencyFormat = 0;
  int32_t NegCurrFormat = 0;
  char ThousandSeparator = ',';
  char DecimalSeparator = '.';
  int32_t CurrencyDecimals = 2;
  char DateSeparator = '-';
  std::string ShortDateFormat;
  std::string LongDateFormat;
  char TimeSeparator = ':';
  std::string TimeAMString;
  std::string TimePMString;
  std::string ShortTimeFormat;
  std::string LongTimeFormat;
  std::array<std::string, 12> ShortMonthNames;  // January first
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 7> ShortDayNames;  // Sunday first
  std::array<std::string, 7> LongDayNames;

  bool operator==(const TKSDBLocaleSettings&) const = default;
};

// One locale of the engine manager's list.  The character map is built on
// first request and lives as long as the locale (the list), so cursors may
// keep a reference to it while they are open.
class TKSDBLocale : public TKSDBBaseObject {
 public:
  TKSDBLocale(TKSDBEngineManager* owner, int32_t id, std::string name, std::string shortName);

  TKSDBEngineManager* EngineManager() const { return FEngineManager; }
  int32_t ID() const { return FID; }
  const std::string& Name() const { return FName; }
  const std::string& ShortName() const { return FShortName; }

  // Builds the map on the first call; a second thread asking meanwhile
  // waits for it.
  const TKSDBLocaleCharMap& GetCharMap();

 private:
  TKSDBEngineManager* FEngineManager;
  int32_t FID;
  std::string FName;
  std::string FShortName;
  TKSDBLocaleCharMap FCharMap{};
  std::once_flag FCharMapBuilt;
};

// True when ICU serves the locale identifier (always true for 0).
bool KSDBLocaleAvailable(int32_t localeID);

// The English display name of a locale identifier ("ANSI Standard" for 0),
// empty when it is not available.
std::string KSDBLocaleDisplayName(int32_t localeID);

// Compares A and B under the locale: -1, 0 or 1.  Locale 0 compares unsigned
// bytes (after Windows-1252 upper-casing when CaseInsensitive); any other
// locale uses its ICU collation with accents ignored and case ignored only
// when asked.  An unavailable locale compares as locale 0.
int KSDBLocaleCollate(int32_t localeID, std::string_view a, std::string_view b,
                      bool caseInsensitive);

// Upper- and lower-cases Windows-1252 text under the locale, one character
// at a time (the length never changes; a character whose case partner
// Windows-1252 cannot hold stays as it is).  Locale 0 uses the fixed
// Windows-1252 case table.
std::string KSDBLocaleUpper(int32_t localeID, std::string_view text);
std::string KSDBLocaleLower(int32_t localeID, std::string_view text);

// Registers the ICU collation and casing with the engine's text routines
// (KSDBLocaleCompareStr, KSDBStrUpper ...).  The engine manager does it when
// it is created.
void KSDBRegisterLocaleServices();

// The fixed formats of locale 0, the engine's own text forms.
TKSDBLocaleSettings KSDBAnsiLocaleSettings();

// The default formats of a locale: locale 0's fixed forms; for any other
// locale what ICU gives, with US defaults where it gives nothing (all of them
// for a locale that is not available).
TKSDBLocaleSettings KSDBDefaultLocaleSettings(int32_t localeID);

}  // namespace ksdb
