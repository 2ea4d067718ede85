// Upgrading a table written in one of the older file formats (versions 0 to
// 5) to the current one (version 6, shown as "4.00").
//
// The older files are read as outside input: every count, offset and length
// in them is checked before it is used, and a file that does not hold what
// its header says raises 8961 naming the table.  The new data, index and
// BLOB files are built completely as a table of their own beside the old
// one; only then are the old files renamed to the upgrade extensions and the
// new ones put in their place, so a failure on the way leaves the old table
// as it was and no new file behind.  A repair (with BLOB signatures fixed)
// then builds the indexes and sets the record count.
//
// Older layouts: a 127-byte data header (TKSDBOlderDataHeader), field
// definitions of 265 bytes (versions 0..2) or 768 bytes (3..5), record slots
// of the older record length; an index header of 2560 bytes (0..2) or 4096
// bytes (3..5) with definitions of 76 or 120 bytes from byte 14; a BLOB file
// of a 512-byte header and blocks of the older block size whose block
// positions are byte offsets in versions 0..4.  A version 5 index file also
// keeps the full-text fields and the chain of full-text parameter pages
// (4096 bytes each, page N at byte N x 4096, the next page's number at byte
// 7): the pages are copied whole in chain order to pages 1, 2, ... of the
// new index file, their links renumbered to match.
#pragma once

#include <string>

#include "engine/storage/ksdben/headercheck.h"
#include "engine/storage/ksdben/table_repair.h"

namespace ksdb {

class TKSDBDatabaseManager;

// The display text of the current table version.
inline constexpr const char* KSDB_TABLE_VERSION_TEXT = "4.00";

// Sizes of the older layouts.
inline constexpr int32_t KSDB_OLDER_FIELD_SIZE_0 = 265;
inline constexpr int32_t KSDB_OLDER_FIELD_SIZE_3 = 768;
inline constexpr int32_t KSDB_OLDER_INDEX_HEADER_0 = 2560;
inline constexpr int32_t KSDB_OLDER_INDEX_HEADER_3 = 4096;
inline constexpr int32_t KSDB_OLDER_INDEX_DEF_0 = 76;
inline constexpr int32_t KSDB_OLDER_INDEX_DEF_3 = 120;

// Upgrades the closed table TableName of Database.  A table already at the
// current version (or a later one) is only logged about.  An encrypted
// table needs its password in the session (asked for; 10498 when the
// session gives up) before anything is written.
void KSDBUpgradeTable(TKSDBDatabaseManager& Database, const std::string& TableName, TKSDBRepairLog* Log,
                      TKSDBRepairProgress Progress = {});

}  // namespace ksdb
