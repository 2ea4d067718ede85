// File and directory names as the engine handles them.
//
// The path delimiter is '/', with '\' as the alternative delimiter that names
// from other systems and from stored settings may carry; KSDBSlashesToBackslashes
// (the name is the engine's own) turns the alternative into the delimiter.
// Routines that speak of "backslashes" work on the path delimiter.  Text is
// trimmed of blanks (characters up to code 32) where stated.
#pragma once

#include <string>

namespace ksdb {

inline constexpr char KSDBPathDelimiter = '/';
inline constexpr char KSDBAltPathDelimiter = '\\';
inline constexpr char KSDBDriveDelimiter = ':';
inline constexpr char KSDBExtSeparator = '.';

// Every alternative delimiter replaced by the path delimiter.
std::string KSDBSlashesToBackslashes(const std::string& s);
// When the last '.' lies after the last path delimiter: cut from that '.'; with a
// non-empty Ext (dot included), only when the cut part equals it ignoring case.
std::string KSDBRemoveFileExt(const std::string& name, const std::string& ext = std::string());
// Trimmed Name whose extension equals OldExt (ignoring case) gets NewExt in
// its place; any other trimmed Name gets NewExt appended.
std::string KSDBReplaceFileExt(const std::string& name, const std::string& oldExt, const std::string& newExt);
// Trimmed; a delimiter appended unless empty or already ending in one.
std::string KSDBIncludeTrailingBackslash(const std::string& s);
// Trimmed; one delimiter removed at that end when present.
std::string KSDBExcludeTrailingBackslash(const std::string& s);
std::string KSDBExcludeLeadingBackslash(const std::string& s);
// Trimmed; every delimiter removed at that end.
std::string KSDBExcludeTrailingBackslashes(const std::string& s);
std::string KSDBExcludeLeadingBackslashes(const std::string& s);
// All leading, then all trailing delimiters removed.
std::string KSDBTrimBackslashes(const std::string& s);
// True when S holds a delimiter (either kind) or the drive delimiter: a
// directory rather than the name of a configured database.
bool KSDBIsPathName(const std::string& s);
// True for "Memory" (any case, delimiters trimmed): the in-memory database.
bool KSDBIsMemoryDirectory(const std::string& s);
// The file-name part of Path with KSDBRemoveFileExt(..., Ext) applied.
std::string KSDBExtractTableName(const std::string& path, const std::string& ext = std::string());

}  // namespace ksdb
