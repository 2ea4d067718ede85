// The full-text parameters of a table as its index file keeps them.
//
// The parameters (stop words, space and include characters) live in a chain
// of data pages of the full-text slot (31): the slot's data root page is the
// first, and each page's right link names the next (0 ends the chain).  The
// chain holds, in order: the stop-word count; each stop word as a 4-byte
// length and its characters; then the space characters and the include
// characters, each as a 4-byte length (32) and the 32-byte bit set.  A
// length and the run it announces never straddle two pages: what does not
// fit in the rest of a page starts the next one.  A table whose slot has no
// data root page has no chain: it takes the engine's built-in defaults.
//
// These routines work on the index file alone, for a cursor or for the
// table's maintenance without one (Cursor may then be nullptr).  A chain
// that does not hold what it says -- a page outside the file or of another
// kind, a chain that ends early or runs in a loop, a negative or impossible
// count -- raises the index-corrupt error naming the table.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/ksdben/hooks.h"
#include "engine/storage/ksdblb/text_stringlist.h"

namespace ksdb {

class TKSDBCursor;
class TKSDBIndexFile;

// Reads the chain into the three parts (stop words added under the list's
// own locale).  False when the cache reports that another process changed
// the table meanwhile: the caller reads again.
bool KSDBReadTextIndexParams(TKSDBIndexFile& Index, TKSDBCursor* Cursor, TKSDBLocaleStringList& StopWords,
                             TKSDBTextCharSet& SpaceChars, TKSDBTextCharSet& IncludeChars);

// Writes the parameters into the chain: over its pages when there is one
// (growing it from the free pages as needed), else into a new chain that
// becomes the slot's data root.  The caller holds the table for writing and
// flushes.
void KSDBWriteTextIndexParams(TKSDBIndexFile& Index, TKSDBCursor* Cursor, const TKSDBLocaleStringList& StopWords,
                              const TKSDBTextCharSet& SpaceChars, const TKSDBTextCharSet& IncludeChars);

// Puts a chain whose pages are given whole (header and data area, as an
// index file of the same page size stores them, in chain order) into an
// index file that has none: each takes a page of its own, the right links
// naming the new pages in the given order.  Raises the index-corrupt error
// for a page image that is not a data page or has another size.
void KSDBPutTextIndexParamPages(TKSDBIndexFile& Index, TKSDBCursor* Cursor,
                                const std::vector<std::vector<uint8_t>>& Pages);

}  // namespace ksdb
