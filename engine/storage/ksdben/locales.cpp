/*
 * Provides collation, case mapping, display names and default formats per locale identifier, using
 * ICU for text held in Windows-1252 bytes. FindIcuLocale is the way to the ICU objects: it builds
 * them once per identifier, keeps them under a mutex and returns nullptr for locale 0 and for
 * locales ICU cannot serve, where the callers fall back to plain rules. KSDBRegisterLocaleServices
 * hands collation and casing to the engine's text routines, which need that call before they can
 * use them. TKSDBLocale::GetCharMap derives a character order from the same collation, and
 * KSDBDefaultLocaleSettings translates ICU's patterns into the engine's notation.
 */
#include "engine/storage/ksdben/locales.h"

#include <unicode/coll.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

#include "engine/storage/ksdbcn/locale_ids.h"
#include "engine/storage/ksdblb/text_compare.h"
#include "platform/runtime/encoding.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

// Windows-1252 bytes as Unicode code points and back, built once from the
// platform's conversion so both agree on every byte.
struct CodePage {
  std::array<UChar32, 256> toUnicode{};
  std::unordered_map<UChar32, uint8_t> fromUnicode;

  CodePage() {
    for (int b = 0; b < 256; ++b) {
      std::string utf8 = ks::Win1252ToUtf8(std::string(1, static_cast<char>(b)));
      icu::UnicodeString u = icu::UnicodeString::fromUTF8(utf8);
      toUnicode[b] = u.char32At(0);
      // emplace keeps the first entry, so if two bytes gave the same code point, the lower byte
      // would be the one mapped back to.
      fromUnicode.emplace(toUnicode[b], static_cast<uint8_t>(b));
    }
  }
};

const CodePage& Cp() {
  // Built once, by whichever thread comes first, and not destroyed, so it is still usable by code
  // that runs during process exit.
  static const CodePage* cp = new CodePage;
  return *cp;
}

icu::UnicodeString ToUnicode(std::string_view text) {
  icu::UnicodeString out;
  // The unsigned loop variable matters: a plain char above 127 could be negative and index outside
  // the table.
  for (unsigned char c : text) out.append(Cp().toUnicode[c]);
  return out;
}

std::string FromUnicodeLossy(const icu::UnicodeString& text) {
  std::string utf8;
  text.toUTF8String(utf8);
  return ks::Utf8ToWin1252Lossy(utf8);
}

// Simple (one character to one character) case mapping within the code
// page: the mapped character is taken only when it is a single character
// Windows-1252 holds, so the text keeps its length.
uint8_t MapCase(const icu::Locale& locale, uint8_t c, bool upper) {
  icu::UnicodeString s(Cp().toUnicode[c]);
  if (upper) s.toUpper(locale); else s.toLower(locale);
  // The German sharp s upper-cases to two letters, so it is left as it is.
  if (s.countChar32() != 1) return c;
  auto it = Cp().fromUnicode.find(s.char32At(0));
  // The micro sign upper-cases to a Greek letter that the code page lacks, so it stays unchanged;
  // y with diaeresis (FF) has its capital in the code page and maps to 9F.
  return it != Cp().fromUnicode.end() ? it->second : c;
}

// ICU objects of one locale, created on first use and kept for the run.
struct IcuLocale {
  icu::Locale locale;
  std::unique_ptr<icu::Collator> withCase;     // accents ignored, case significant
  std::unique_ptr<icu::Collator> withoutCase;  // accents and case ignored
  // Case mapping by byte value, filled when the entry is built, so that later calls only look up a
  // table.
  std::array<uint8_t, 256> upper{}, lower{};
};

// The languages ICU holds locale data for.
const std::set<std::string>& IcuLanguages() {
  static const std::set<std::string>* languages = [] {
    auto* set = new std::set<std::string>;
    int32_t count = 0;
    const icu::Locale* all = icu::Locale::getAvailableLocales(count);
    for (int32_t i = 0; i < count; ++i) set->insert(all[i].getLanguage());
    return set;
  }();
  return *languages;
}

std::mutex& IcuSection() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// The ICU objects of a locale identifier; nullptr for 0 and for a locale ICU
// cannot serve.
const IcuLocale* FindIcuLocale(int32_t localeID) {
  // Locale 0 leaves before the lock and needs no ICU at all.
  if (localeID == 0) return nullptr;
  static auto* cache = new std::map<int32_t, std::unique_ptr<IcuLocale>>;
  // Held while an entry is built as well, so two threads cannot create the same locale twice. The
  // returned pointer may be used after the lock is released, because entries are not changed or
  // removed once they are in the cache.
  std::lock_guard<std::mutex> lock(IcuSection());
  auto found = cache->find(localeID);
  if (found != cache->end()) return found->second.get();
  std::unique_ptr<IcuLocale> entry;
  const TKSDBLocaleIdentifier* id = KSDBFindLocaleIdentifier(localeID);
  if (id != nullptr) {
    icu::Locale locale = icu::Locale::createFromName(id->ICUName);
    // ICU falls back to its root rules for a language it does not know and still reports success,
    // so the language is checked against ICU's own list first. Otherwise such a locale would pass
    // as served.
    if (!locale.isBogus() && IcuLanguages().count(locale.getLanguage()) != 0) {
      UErrorCode status = U_ZERO_ERROR;
      std::unique_ptr<icu::Collator> withCase(icu::Collator::createInstance(locale, status));
      if (U_SUCCESS(status)) {
        // Cloned before the case level is switched on, so this collator does not distinguish case.
        std::unique_ptr<icu::Collator> withoutCase(withCase->clone());
        // Primary strength compares base letters only, and the case level adds case back without
        // accents. So "a" equals "a" with an accent in both collators, while "a" and "A" differ
        // only in this one.
        withCase->setStrength(icu::Collator::PRIMARY);
        withCase->setAttribute(UCOL_CASE_LEVEL, UCOL_ON, status);
        withoutCase->setStrength(icu::Collator::PRIMARY);
        // The status also covers setAttribute above; if that fails, no entry is made and the
        // locale counts as not available.
        if (U_SUCCESS(status)) {
          entry = std::make_unique<IcuLocale>();
          entry->locale = locale;
          entry->withCase = std::move(withCase);
          entry->withoutCase = std::move(withoutCase);
          for (int c = 0; c < 256; ++c) {
            entry->upper[c] = MapCase(entry->locale, static_cast<uint8_t>(c), true);
            entry->lower[c] = MapCase(entry->locale, static_cast<uint8_t>(c), false);
          }
        }
      }
    }
  }
  // Taken before the move below, which leaves entry empty.
  const IcuLocale* result = entry.get();
  // A failure is stored too, as nullptr, so an unavailable locale is looked up in ICU only once.
  cache->emplace(localeID, std::move(entry));
  return result;
}

int SignOf(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Replaces byte for byte, so the text keeps its length; the cast to uint8_t keeps bytes above 127
// from becoming negative indexes.
std::string MapText(std::string_view text, const std::array<uint8_t, 256>& table) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(table[static_cast<uint8_t>(c)]);
  return out;
}

}  // namespace

bool KSDBLocaleAvailable(int32_t localeID) {
  // Asking for a locale builds and caches its collators and case tables, so the first call for an
  // identifier costs far more than later ones.
  return localeID == 0 || FindIcuLocale(localeID) != nullptr;
}

std::string KSDBLocaleDisplayName(int32_t localeID) {
  if (localeID == 0) return "ANSI Standard";
  const IcuLocale* icu = FindIcuLocale(localeID);
  if (icu == nullptr) return std::string();
  // The sort variants carry the name the engine has always listed them by.
  if (localeID == KSDB_LOCALE_GERMAN_PHONEBOOK) return "German (German Phone Book)";
  // Built from the plain parts, so keywords such as a collation type do not appear in the name.
  icu::Locale plain(icu->locale.getLanguage(), icu->locale.getCountry(), icu->locale.getVariant());
  // The constructor used above takes no script, which would be lost from the name; the base name
  // includes it and still leaves the keywords out.
  if (icu->locale.getScript()[0] != '\0')
    plain = icu::Locale::createFromName(icu->locale.getBaseName());
  icu::UnicodeString name;
  plain.getDisplayName(icu::Locale::getEnglish(), name);
  std::string result = FromUnicodeLossy(name);
  // The identifier is known to exist here, since FindIcuLocale gives an entry only for identifiers
  // it found.
  if (std::string_view(KSDBFindLocaleIdentifier(localeID)->ICUName).find("traditional") !=
      std::string_view::npos)
    result += " - Traditional Sort";
  return result;
}

// Compares two Windows-1252 texts and returns -1, 0 or 1. Under an ICU locale 0 does not mean
// equal bytes, because accents are ignored in both modes.
int KSDBLocaleCollate(int32_t localeID, std::string_view a, std::string_view b,
                      bool caseInsensitive) {
  const IcuLocale* icu = FindIcuLocale(localeID);
  // Covers locale 0 and also any locale that ICU cannot serve, so a comparison gets a usable order
  // in either case.
  if (icu == nullptr) {
    if (caseInsensitive) return SignOf(ks::UpperCase(std::string(a)).compare(ks::UpperCase(std::string(b))));
    // Unsigned bytes: std::string_view compares through char_traits<char>,
    // which compares as unsigned char.
    return SignOf(a.compare(b));
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Collator& collator = caseInsensitive ? *icu->withoutCase : *icu->withCase;
  UCollationResult r = collator.compare(ToUnicode(a), ToUnicode(b), status);
  // If ICU reports an error, the byte order decides.
  if (U_FAILURE(status)) return SignOf(a.compare(b));
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

std::string KSDBLocaleUpper(int32_t localeID, std::string_view text) {
  const IcuLocale* icu = FindIcuLocale(localeID);
  // Both ways return a new string; the table is used only when the locale has an ICU entry.
  return icu != nullptr ? MapText(text, icu->upper) : ks::UpperCase(std::string(text));
}

std::string KSDBLocaleLower(int32_t localeID, std::string_view text) {
  const IcuLocale* icu = FindIcuLocale(localeID);
  return icu != nullptr ? MapText(text, icu->lower) : ks::LowerCase(std::string(text));
}

namespace {

// The collation and casing of locales other than 0 for the engine's text
// routines.
class IcuLocaleServices : public TKSDBLocaleServices {
 public:
  int CompareStr(int32_t locale, std::string_view a, std::string_view b, bool caseInsensitive) override {
    return KSDBLocaleCollate(locale, a, b, caseInsensitive);
  }
  void ToUpper(int32_t locale, char* str, size_t length) override { Map(locale, str, length, true); }
  void ToLower(int32_t locale, char* str, size_t length) override { Map(locale, str, length, false); }

 private:
  static void Map(int32_t locale, char* str, size_t length, bool upper) {
    const IcuLocale* icu = FindIcuLocale(locale);
    // The mapping is done in the caller's buffer, which works because the tables map one byte to
    // one byte. Without an ICU entry the engine's own tables serve.
    const uint8_t* table = icu != nullptr ? (upper ? icu->upper.data() : icu->lower.data())
                                          : (upper ? KSDBUpperCaseTable() : KSDBLowerCaseTable());
    for (size_t i = 0; i < length; ++i) str[i] = static_cast<char>(table[static_cast<uint8_t>(str[i])]);
  }
};

}  // namespace

void KSDBRegisterLocaleServices() {
  // The object is not destroyed, so the pointer held by the text routines stays valid until the
  // process ends. Calling this again changes nothing unless another service was set in between,
  // which is then replaced.
  static IcuLocaleServices* services = new IcuLocaleServices;
  if (KSDBGetLocaleServices() != services) KSDBSetLocaleServices(services);
}

// Fixed formats that do not depend on ICU or the system. They are also the base
// KSDBDefaultLocaleSettings starts from, so names that ICU does not supply remain the English ones
// below.
TKSDBLocaleSettings KSDBAnsiLocaleSettings() {
  TKSDBLocaleSettings s;
  s.CurrencyString = "";
  s.CurrencyFormat = 0;
  s.NegCurrFormat = 0;
  s.ThousandSeparator = ',';
  s.DecimalSeparator = '.';
  s.CurrencyDecimals = 2;
  s.DateSeparator = '-';
  s.ShortDateFormat = "yyyy-mm-dd";
  s.LongDateFormat = "dddd, mmmm dd, yyyy";
  s.TimeSeparator = ':';
  s.TimeAMString = "AM";
  s.TimePMString = "PM";
  s.ShortTimeFormat = "hh:mm";
  s.LongTimeFormat = "hh:mm:ss";
  s.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  s.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                      "July",    "August",   "September", "October", "November", "December"};
  // Sunday comes first; the loops that fill in a locale's day names rely on this order.
  s.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  s.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  return s;
}

// ---------------------------------------------------------------------------
// TKSDBLocale

TKSDBLocale::TKSDBLocale(TKSDBEngineManager* owner, int32_t id, std::string name,
                         std::string shortName)
    : FEngineManager(owner), FID(id), FName(std::move(name)), FShortName(std::move(shortName)) {}

// The order is built on the first call and kept in the object; call_once makes other threads wait
// until it is complete. Position 0 then holds the lowest character and position 255 the highest,
// which is what the padding of search keys takes from it.
const TKSDBLocaleCharMap& TKSDBLocale::GetCharMap() {
  std::call_once(FCharMapBuilt, [this] {
    // Starts in byte order, which is already the final result for locale 0. The sort below leaves
    // the first 32 positions alone, so the control characters stay in front.
    for (int i = 0; i < 256; ++i) FCharMap[i] = static_cast<uint8_t>(i);
    if (FID == 0) return;
    // Characters that compare equal keep their byte order.
    std::stable_sort(FCharMap.begin() + 32, FCharMap.end(), [this](uint8_t x, uint8_t y) {
      // Named copies, because a one-character string_view needs an address to point to.
      char cx = static_cast<char>(x), cy = static_cast<char>(y);
      return KSDBLocaleCollate(FID, std::string_view(&cx, 1), std::string_view(&cy, 1), false) < 0;
    });
  });
  return FCharMap;
}

// ---------------------------------------------------------------------------
// Default formats of an ICU locale, in the engine's format notation.

namespace {

// ICU date patterns in the engine's notation: E/EEE -> ddd, EEEE -> dddd,
// y -> yyyy; quoted literals are kept with their quotes.
std::string DatePatternToFormat(const icu::UnicodeString& pattern) {
  // Works through the pattern in runs of the same character, since ICU expresses the form of a
  // part by its repeat count. "EEEE, MMMM d, y" becomes "dddd, MMMM d, yyyy".
  std::string p = FromUnicodeLossy(pattern), out;
  for (size_t i = 0; i < p.size();) {
    char c = p[i];
    size_t n = 1;
    while (i + n < p.size() && p[i + n] == c) ++n;
    if (c == '\'') {
      // Copies a literal whole, so that its letters are not taken for pattern letters, as in the
      // Spanish "d 'de' MMMM". Without a closing quote the rest of the pattern counts as literal.
      size_t end = p.find('\'', i + 1);
      if (end == std::string::npos) end = p.size() - 1;
      out += p.substr(i, end - i + 1);
      i = end + 1;
      continue;
    }
    // Only a two-letter year stays short; any other count becomes four digits. A standalone month
    // (L) is written as M with the same count, and characters without a rule are copied.
    if (c == 'E' || c == 'c') out += n >= 4 ? "dddd" : "ddd";
    else if (c == 'y') out += n == 2 ? "yy" : "yyyy";
    else if (c == 'L') out += std::string(n, 'M');
    else if (c == 'G') {
      // Era designators have no counterpart; drop them with a space before.
      if (!out.empty() && out.back() == ' ') out.pop_back();
    } else out += std::string(n, c);
    i += n;
  }
  return out;
}

// Finds the separator of a date or time format: the first character outside quotes that is neither
// a letter nor a space. "dd.MM.yy" gives a full stop, and a format with nothing but letters and
// spaces gives the fallback.
char FirstNonLetter(const std::string& format, char fallback) {
  bool quoted = false;
  for (char c : format) {
    if (c == '\'') { quoted = !quoted; continue; }
    if (!quoted && !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && c != ' ') return c;
  }
  return fallback;
}

// A symbol can be empty or longer than one character, while the settings hold a single one.
char FirstChar(const icu::UnicodeString& s, char fallback) {
  std::string t = FromUnicodeLossy(s);
  return t.empty() ? fallback : t[0];
}

}  // namespace

// Fills the settings in layers: the fixed formats first, then general defaults for locales other
// than 0, then whatever ICU supplies. Each ICU step replaces a value only if it succeeded, so a
// partial failure still leaves a complete set.
TKSDBLocaleSettings KSDBDefaultLocaleSettings(int32_t localeID) {
  TKSDBLocaleSettings s = KSDBAnsiLocaleSettings();
  if (localeID == 0) return s;
  // What stands where the locale gives nothing.
  s.CurrencyString = "$";
  s.DateSeparator = '/';
  s.ShortDateFormat = "M/d/yyyy";
  s.LongDateFormat = "dddd, MMMM dd, yyyy";
  s.ShortTimeFormat = "h:mm AMPM";
  s.LongTimeFormat = "h:mm:ss AMPM";
  const IcuLocale* icu = FindIcuLocale(localeID);
  // A locale that ICU cannot serve keeps the defaults set above.
  if (icu == nullptr) return s;
  const icu::Locale& loc = icu->locale;

  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(loc, status);
  if (U_SUCCESS(status)) {
    std::string cur = FromUnicodeLossy(symbols.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
    if (!cur.empty()) s.CurrencyString = cur;
    s.ThousandSeparator = FirstChar(symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol), ',');
    s.DecimalSeparator = FirstChar(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol), '.');
  }
  // ICU calls do nothing when they are passed a failed status, so it is reset; a failure with the
  // symbols must not prevent the currency formats.
  status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> currency(icu::NumberFormat::createCurrencyInstance(loc, status));
  if (U_SUCCESS(status) && currency) {
    s.CurrencyDecimals = currency->getMaximumFractionDigits();
    if (auto* df = dynamic_cast<icu::DecimalFormat*>(currency.get())) {
      icu::UnicodeString pattern;
      std::string p = FromUnicodeLossy(df->toPattern(pattern));
      // Where the currency sign stands, and whether a space separates it:
      // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"; the negative form puts the minus
      // sign first.
      size_t sign = p.find('\xA4');
      // The first digit placeholder stands for the number; its position relative to the sign tells
      // prefix from suffix.
      size_t digit = p.find_first_of("#0");
      if (sign != std::string::npos && digit != std::string::npos) {
        bool prefix = sign < digit;
        // Looks at the neighbour on the number's side of the sign and accepts a plain or a
        // no-break space (A0). For "#,##0.00", a no-break space and the sign, prefix is false and
        // spaced is true, which gives format 3.
        bool spaced = prefix ? (sign + 1 < p.size() && (p[sign + 1] == ' ' || p[sign + 1] == '\xA0'))
                             : (sign > 0 && (p[sign - 1] == ' ' || p[sign - 1] == '\xA0'));
        s.CurrencyFormat = prefix ? (spaced ? 2 : 0) : (spaced ? 3 : 1);
        // Indexed by CurrencyFormat, so its order must follow the four forms listed above; format
        // 3 selects 8.
        static constexpr int32_t kNegative[] = {1, 5, 9, 8};
        s.NegCurrFormat = kNegative[s.CurrencyFormat];
      }
    }
  }

  // Fetches the pattern of a date style or, if that is kNone, of a time style. The result is empty
  // when ICU gives no SimpleDateFormat.
  auto pattern = [&](icu::DateFormat::EStyle dateStyle, icu::DateFormat::EStyle timeStyle) {
    std::unique_ptr<icu::DateFormat> f(
        dateStyle != icu::DateFormat::kNone
            ? icu::DateFormat::createDateInstance(dateStyle, loc)
            : icu::DateFormat::createTimeInstance(timeStyle, loc));
    icu::UnicodeString result;
    if (auto* sf = dynamic_cast<icu::SimpleDateFormat*>(f.get())) sf->toPattern(result);
    return result;
  };
  icu::UnicodeString shortDate = pattern(icu::DateFormat::kShort, icu::DateFormat::kNone);
  icu::UnicodeString longDate = pattern(icu::DateFormat::kFull, icu::DateFormat::kNone);
  icu::UnicodeString time = pattern(icu::DateFormat::kNone, icu::DateFormat::kMedium);
  if (!shortDate.isEmpty()) {
    s.ShortDateFormat = DatePatternToFormat(shortDate);
    // Read from the converted format, so it matches what ShortDateFormat really contains.
    s.DateSeparator = FirstNonLetter(s.ShortDateFormat, '/');
  }
  if (!longDate.isEmpty()) s.LongDateFormat = DatePatternToFormat(longDate);
  std::string t = FromUnicodeLossy(time);
  // In ICU patterns h and K count hours on a 12-hour clock, H and k on a 24-hour clock.
  bool twelveHour = t.find('h') != std::string::npos || t.find('K') != std::string::npos;
  bool leadingZero = t.find("hh") != std::string::npos || t.find("HH") != std::string::npos ||
                     t.find("KK") != std::string::npos || t.find("kk") != std::string::npos;
  if (!t.empty()) s.TimeSeparator = FirstNonLetter(t, ':');
  std::string sep(1, s.TimeSeparator);
  std::string hour = leadingZero ? "hh" : "h";
  // Only the separator, the leading zero and the clock come from the locale; the order of the
  // parts is fixed. "HH:mm:ss" gives "hh:mm" here, and "h:mm:ss a" gives "h:mm AMPM".
  s.ShortTimeFormat = hour + sep + "mm" + (twelveHour ? " AMPM" : "");
  s.LongTimeFormat = hour + sep + "mm" + sep + "ss" + (twelveHour ? " AMPM" : "");

  status = U_ZERO_ERROR;
  icu::DateFormatSymbols names(loc, status);
  if (U_SUCCESS(status)) {
    int32_t n = 0;
    const icu::UnicodeString* ampm = names.getAmPmStrings(n);
    if (n >= 2) {
      if (!ampm[0].isEmpty()) s.TimeAMString = FromUnicodeLossy(ampm[0]);
      if (!ampm[1].isEmpty()) s.TimePMString = FromUnicodeLossy(ampm[1]);
    }
    const icu::UnicodeString* months = names.getMonths(n);
    // Bounded by ICU's count as well as by the twelve places in the settings; an empty name leaves
    // the English one standing.
    for (int i = 0; i < 12 && i < n; ++i)
      if (!months[i].isEmpty()) s.LongMonthNames[i] = FromUnicodeLossy(months[i]);
    months = names.getShortMonths(n);
    for (int i = 0; i < 12 && i < n; ++i)
      if (!months[i].isEmpty()) s.ShortMonthNames[i] = FromUnicodeLossy(months[i]);
    // ICU numbers the weekdays from 1 (Sunday).
    const icu::UnicodeString* days = names.getWeekdays(n);
    // ICU's entry 0 is not a weekday, so its entry 1 goes to place 0, and the bound is tested on
    // the shifted index.
    for (int i = 0; i < 7 && i + 1 < n; ++i)
      if (!days[i + 1].isEmpty()) s.LongDayNames[i] = FromUnicodeLossy(days[i + 1]);
    days = names.getShortWeekdays(n);
    for (int i = 0; i < 7 && i + 1 < n; ++i)
      if (!days[i + 1].isEmpty()) s.ShortDayNames[i] = FromUnicodeLossy(days[i + 1]);
  }
  return s;
}

}  // namespace ksdb
