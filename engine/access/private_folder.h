// The folder of a user's own for the engine's private files (temporary
// result tables, sort files and their lock file) when nobody chose one.
//
// A fixed name in a shared temporary folder would be taken by the first
// account that runs the program: its files there are that account's alone,
// so every other account is refused, and anyone may plant a file or a link
// under that name beforehand.  So the default is a folder made for this
// user with mode 0700: $XDG_RUNTIME_DIR/keystead when the runtime folder is
// this user's, else $TMPDIR (or /tmp) plus "keystead-" and the user ID.
#pragma once

#include <string>

namespace ksdb {

// The default private folder's path (without a trailing delimiter); makes
// nothing.
std::string DefaultPrivateFolderName();

// Makes sure `folder` is this user's own folder (made with mode 0700 when
// missing; the group and other bits of an existing one of ours are
// cleared) and gives it back.  Raises a database error that names the
// folder when it belongs to another user, is a link or a file, or cannot
// be made.
std::string EnsurePrivateFolder(const std::string& folder);

// EnsurePrivateFolder(DefaultPrivateFolderName()).
std::string DefaultPrivateFolder();

// Whether `folder` names the default private folder (trailing delimiters
// aside).
bool IsDefaultPrivateFolder(const std::string& folder);

}  // namespace ksdb
