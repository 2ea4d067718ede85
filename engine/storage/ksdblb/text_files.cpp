/*
 * Cuts, joins and tests names as plain text, without touching the file system. Delimiter searches
 * and trimming look for '/' only, so a name that may hold '\' has to pass through
 * KSDBSlashesToBackslashes first; KSDBIsPathName accepts both. The extension routines share
 * ExtensionDot, and KSDBExtractTableName drops the directory before it looks at the extension.
 */
#include "engine/storage/ksdblb/text_files.h"

#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

bool IsDelimiter(char c) { return c == KSDBPathDelimiter || c == KSDBAltPathDelimiter; }

// The last path delimiter, npos when none.  Names are normalised with
// KSDBSlashesToBackslashes before they get here.
size_t LastPathDelimiter(const std::string& s) { return s.rfind(KSDBPathDelimiter); }

// The position of the extension's dot, npos when the name has none.
size_t ExtensionDot(const std::string& name) {
  // A dot inside a directory name does not count: "a.b/orders" has no extension. A name that
  // starts with its only dot is all extension, so KSDBRemoveFileExt leaves nothing of ".dat".
  const size_t dot = name.rfind(KSDBExtSeparator);
  if (dot == std::string::npos) return dot;
  const size_t delimiter = LastPathDelimiter(name);
  if (delimiter != std::string::npos && delimiter > dot) return std::string::npos;
  return dot;
}

}  // namespace

std::string KSDBSlashesToBackslashes(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c == KSDBAltPathDelimiter) c = KSDBPathDelimiter;
  return out;
}

std::string KSDBRemoveFileExt(const std::string& name, const std::string& ext) {
  const size_t dot = ExtensionDot(name);
  if (dot == std::string::npos) return name;
  if (!ext.empty() && !ks::SameText(name.substr(dot), ext)) return name;
  return name.substr(0, dot);
}

std::string KSDBReplaceFileExt(const std::string& name, const std::string& oldExt, const std::string& newExt) {
  const std::string trimmed = ks::Trim(name);
  const size_t dot = ExtensionDot(trimmed);
  // The cut part holds at least the dot, so an empty OldExt never matches and NewExt is appended.
  // "orders.v2" with ".dat" and ".bak" becomes "orders.v2.bak".
  if (dot != std::string::npos && ks::SameText(trimmed.substr(dot), oldExt)) return trimmed.substr(0, dot) + newExt;
  return trimmed + newExt;
}

std::string KSDBIncludeTrailingBackslash(const std::string& s) {
  std::string out = ks::Trim(s);
  // An empty name stays empty; a delimiter alone would name the root directory.
  if (!out.empty() && out.back() != KSDBPathDelimiter) out += KSDBPathDelimiter;
  return out;
}

std::string KSDBExcludeTrailingBackslash(const std::string& s) {
  std::string out = ks::Trim(s);
  if (!out.empty() && out.back() == KSDBPathDelimiter) out.pop_back();
  return out;
}

std::string KSDBExcludeLeadingBackslash(const std::string& s) {
  std::string out = ks::Trim(s);
  if (!out.empty() && out.front() == KSDBPathDelimiter) out.erase(0, 1);
  return out;
}

std::string KSDBExcludeTrailingBackslashes(const std::string& s) {
  std::string out = ks::Trim(s);
  while (!out.empty() && out.back() == KSDBPathDelimiter) out.pop_back();
  return out;
}

std::string KSDBExcludeLeadingBackslashes(const std::string& s) {
  std::string out = ks::Trim(s);
  const size_t first = out.find_first_not_of(KSDBPathDelimiter);
  // substr throws when its start is npos, so a name of nothing but delimiters is answered here.
  return first == std::string::npos ? std::string() : out.substr(first);
}

std::string KSDBTrimBackslashes(const std::string& s) {
  const size_t first = s.find_first_not_of(KSDBPathDelimiter);
  if (first == std::string::npos) return {};
  const size_t last = s.find_last_not_of(KSDBPathDelimiter);
  // For "//a/b/" first is 2 and last is 4, giving "a/b"; blanks are kept.
  return s.substr(first, last - first + 1);
}

bool KSDBIsPathName(const std::string& s) {
  for (char c : s)
    if (IsDelimiter(c) || c == KSDBDriveDelimiter) return true;
  return false;
}

bool KSDBIsMemoryDirectory(const std::string& s) { return ks::SameText(KSDBTrimBackslashes(s), "Memory"); }

std::string KSDBExtractTableName(const std::string& path, const std::string& ext) {
  const size_t delimiter = LastPathDelimiter(path);
  const std::string name = delimiter == std::string::npos ? path : path.substr(delimiter + 1);
  return KSDBRemoveFileExt(name, ext);
}

}  // namespace ksdb
