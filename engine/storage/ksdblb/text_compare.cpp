/*
 * Compares, cases and pattern-matches 8-bit text. Each locale-aware routine first picks its path:
 * locale 0, or no registered services, uses unsigned bytes and the case tables, and any other
 * locale goes to the services object. That object is one process-wide atomic pointer, and the case
 * tables are built once on first use. The LIKE matcher works through the locale comparisons, while
 * the wild-card matcher uses only the case table.
 */
#include "engine/storage/ksdblb/text_compare.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

// Built from the platform's Windows-1252 casing so that the engine and the
// program never disagree on what a capital letter is.
struct CaseTables {
  std::array<uint8_t, 256> upper;
  std::array<uint8_t, 256> lower;
  CaseTables() {
    std::string all(256, '\0');
    // One text holding each byte value at its own index lets a single casing call yield the whole
    // table. This relies on the casing keeping the length at 256.
    for (int c = 0; c < 256; ++c) all[static_cast<size_t>(c)] = static_cast<char>(c);
    const std::string up = ks::UpperCase(all);
    const std::string low = ks::LowerCase(all);
    for (size_t c = 0; c < 256; ++c) {
      upper[c] = static_cast<uint8_t>(up[c]);
      lower[c] = static_cast<uint8_t>(low[c]);
    }
  }
};

// Built on the first call, which C++ makes thread-safe, so static initialisers elsewhere can use
// the tables whatever their order.
const CaseTables& Tables() {
  static const CaseTables tables;
  return tables;
}

std::atomic<TKSDBLocaleServices*> g_services{nullptr};

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

std::string_view CutAtZero(std::string_view s) {
  const size_t at = s.find('\0');
  return at == std::string_view::npos ? s : s.substr(0, at);
}

// With a length, exactly that many bytes count, zero bytes included, and a short text reads as
// zeros past its end. Without one, both texts are cut at the first zero: "ab" against "abc" meets
// 0 against 'c' at index 2 and gives -1.
int CompareByteOrder(std::string_view a, std::string_view b, bool caseInsensitive, int length) {
  const uint8_t* up = KSDBUpperCaseTable();
  auto at = [&](std::string_view s, size_t i) -> uint8_t {
    if (i >= s.size()) return 0;
    const uint8_t c = static_cast<uint8_t>(s[i]);
    return caseInsensitive ? up[c] : c;
  };
  if (length > 0) {
    for (size_t i = 0; i < static_cast<size_t>(length); ++i) {
      const uint8_t x = at(a, i), y = at(b, i);
      if (x != y) return x < y ? -1 : 1;
    }
    return 0;
  }
  a = CutAtZero(a);
  b = CutAtZero(b);
  // Over A and its terminator: B's terminator (or its end) ends it too.
  for (size_t i = 0; i <= a.size(); ++i) {
    const uint8_t x = at(a, i), y = at(b, i);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace

const uint8_t* KSDBUpperCaseTable() { return Tables().upper.data(); }
const uint8_t* KSDBLowerCaseTable() { return Tables().lower.data(); }

void KSDBSetLocaleServices(TKSDBLocaleServices* services) { g_services.store(services); }
TKSDBLocaleServices* KSDBGetLocaleServices() { return g_services.load(); }

int KSDBCompareText(std::string_view a, std::string_view b) { return Sign(ks::CompareText(a, b)); }

int KSDBLocaleCompareStr(int32_t locale, std::string_view a, std::string_view b, bool caseInsensitive,
                         int length) {
  // Loaded once into a local, so that the null test and the call below see the same pointer even
  // if the registration changes meanwhile.
  TKSDBLocaleServices* services = locale == 0 ? nullptr : g_services.load();
  if (services == nullptr) return CompareByteOrder(a, b, caseInsensitive, length);
  a = CutAtZero(a);
  b = CutAtZero(b);
  // The cut at zero comes first, so the length can only shorten the texts further; nothing is
  // padded here, unlike in the byte order.
  if (length > 0) {
    a = a.substr(0, std::min(a.size(), static_cast<size_t>(length)));
    b = b.substr(0, std::min(b.size(), static_cast<size_t>(length)));
  }
  return Sign(services->CompareStr(locale, a, b, caseInsensitive));
}

int KSDBLocaleCompareChar(int32_t locale, char a, char b) {
  TKSDBLocaleServices* services = locale == 0 ? nullptr : g_services.load();
  if (services == nullptr) {
    const uint8_t x = static_cast<uint8_t>(a), y = static_cast<uint8_t>(b);
    return x == y ? 0 : (x < y ? -1 : 1);
  }
  return Sign(services->CompareStr(locale, std::string_view(&a, 1), std::string_view(&b, 1), false));
}

int KSDBCompareBytes(const void* a, const void* b, uint16_t count, bool descending) {
  // Returned before the direction is applied, so an absent A gives 1 in descending order too.
  if (a == nullptr) return 1;
  int result = 0;
  if (b == nullptr) {
    result = -1;  // the absent one is the greater
  } else {
    const int c = std::memcmp(a, b, count);
    result = Sign(c);
  }
  return descending ? -result : result;
}

void KSDBStrUpper(int32_t locale, char* str) {
  TKSDBLocaleServices* services = locale == 0 ? nullptr : g_services.load();
  if (services != nullptr) {
    services->ToUpper(locale, str, std::strlen(str));
    return;
  }
  const uint8_t* up = KSDBUpperCaseTable();
  for (char* p = str; *p != '\0'; ++p) *p = static_cast<char>(up[static_cast<uint8_t>(*p)]);
}

void KSDBStrLower(int32_t locale, char* str) {
  TKSDBLocaleServices* services = locale == 0 ? nullptr : g_services.load();
  if (services != nullptr) {
    services->ToLower(locale, str, std::strlen(str));
    return;
  }
  const uint8_t* low = KSDBLowerCaseTable();
  for (char* p = str; *p != '\0'; ++p) *p = static_cast<char>(low[static_cast<uint8_t>(*p)]);
}

void KSDBStrUpper(int32_t locale, std::string& str) {
  // Up to the first zero byte, as with a buffer.
  KSDBStrUpper(locale, str.data());
}

// Casing in place through data() is possible because a std::string keeps a terminator there and
// casing leaves the length alone.
void KSDBStrLower(int32_t locale, std::string& str) { KSDBStrLower(locale, str.data()); }

// Walks both texts and, on a mismatch, returns to the last '%' with one more value character
// skipped. For "aab" LIKE "%b", 'a' fails against 'b' at v = 0 and v = 1; at v = 2 the 'b'
// matches, both texts are used up and the answer is true.
bool KSDBStrLike(int32_t locale, std::string_view value, std::string_view pattern, char escape) {
  size_t v = 0, p = 0;
  bool haveBack = false;
  size_t backP = 0, backV = 0;
  for (;;) {
    // 1. The rest of the pattern is a lone '%'.
    if (p < pattern.size() && KSDBLocaleCompareStr(locale, pattern.substr(p), "%", false, 0) == 0) return true;
    const bool valueDone = v >= value.size();
    const bool patternDone = p >= pattern.size();
    // 3. Both used up.
    if (valueDone && patternDone) return true;
    bool mismatch = false;
    if (valueDone) {
      mismatch = true;  // 2.
    } else if (patternDone) {
      mismatch = true;  // value left over: only a backtrack can help
    } else {
      bool literal = false;
      // 4. The escape character makes the next pattern character literal.
      if (escape != '\0' && pattern[p] == escape) {
        ++p;
        literal = true;
      }
      if (p >= pattern.size()) {
        mismatch = true;  // an escape character ends the pattern
      } else if (!literal && pattern[p] == '%') {
        // 5.
        haveBack = true;
        backP = p;
        backV = v;
        ++p;
        continue;
      } else if (!literal && pattern[p] == '_') {
        // 6.
        ++v;
        ++p;
        continue;
      } else if (KSDBLocaleCompareChar(locale, value[v], pattern[p]) == 0) {
        // 7.
        ++v;
        ++p;
        continue;
      } else {
        mismatch = true;
      }
    }
    if (!mismatch) continue;
    if (!haveBack) return false;
    // The last '%' absorbs one more value character.
    p = backP;
    v = backV + 1;
    // The next round stands on the '%' again and records it anew with the larger v. If the value
    // is used up by then, nothing is recorded and the search ends with false.
    haveBack = false;
  }
}

bool KSDBWildcardMatch(std::string_view name, std::string_view mask, bool sqlStyle, bool caseSensitive,
                       char escape) {
  // Match(i, j) tells whether name[i..] matches mask[j..]; it depends only on
  // Match(i, j' > j) and Match(i + 1, *), so two rows give every answer in
  // O(|name| x |mask|) without recursion.
  const char any = sqlStyle ? '%' : '*';
  const size_t n = name.size(), m = mask.size();
  const uint8_t* up = KSDBUpperCaseTable();
  auto same = [&](char a, char b) {
    if (caseSensitive) return a == b;
    return up[static_cast<uint8_t>(a)] == up[static_cast<uint8_t>(b)];
  };
  std::vector<uint8_t> next(m + 2, 0), row(m + 2, 0);  // rows i + 1 and i
  // Both loops run from the end, because an entry needs the row of the following name character
  // and entries further right in its own row. The test before the decrement lets the unsigned
  // counters reach 0.
  for (size_t ii = n + 1; ii-- > 0;) {
    for (size_t jj = m + 1; jj-- > 0;) {
      bool match;
      if (m - jj == 1 && mask[jj] == any) {
        match = true;  // 1. the rest of the mask is the wild card
      } else if (ii == n) {
        match = jj == m;  // 2.
      } else if (jj == m) {
        // Mask used up with name characters left over. This test also keeps the branches below
        // from reading mask[m].
        match = false;
      } else if (escape != '\0' && mask[jj] == escape && m - jj >= 2) {
        match = mask[jj + 1] == name[ii] && next[jj + 2];  // 3.
      } else if (mask[jj] == any) {
        // The wild card takes nothing (row[jj + 1]) or takes this character and stays in force
        // (next[jj]). With "abc" and "a*c", it takes the 'b' and then nothing before the 'c'.
        match = row[jj + 1] || next[jj];  // 4.
      } else if (sqlStyle && mask[jj] == '_') {
        match = next[jj + 1];  // 5.
      } else {
        match = same(mask[jj], name[ii]) && next[jj + 1];  // 6.
      }
      row[jj] = match ? 1 : 0;
    }
    // The finished row becomes next, so after the last pass next[0] holds the answer for the whole
    // name and mask.
    std::swap(row, next);
  }
  return next[0] != 0;
}

}  // namespace ksdb
