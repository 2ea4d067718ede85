// What the process knows of tables that no hot journal named when it last
// looked, so that opening them again need not look through the folder's
// journals once more.
//
// Why an unchanged data header proves there is nothing to roll back:
// - A record is made only right after a search of every journal of the
//   folder (TKSDBJournal::ResolveFor) found none that names the table, and
//   the header kept is the one read from disk under the same hold of a lock
//   that keeps the table's writers out (its read lock).  While that lock was
//   held no commit of the table could begin, so no journal naming it could
//   turn valid during the search either.
// - A commit that names the table in its journal writes the table's data
//   header stamp first, raised past the stamp it found under its write lock,
//   and only then makes its journal valid (TKSDBCommit::Run).  Every header
//   write raises the stamp, and a rollback puts it past both the stamp found
//   and the one journaled: the stamp on disk never goes back.  So once a
//   journal naming the table has turned valid after the record, the header
//   on disk differs from the one kept.
// - The header is compared whole (its time of last update included), not
//   only its stamp: a table deleted and made anew under the same name, whose
//   stamps start over, does not pass for the one recorded.
// The change detection of an open table rests on the same rule: an unmoved
// stamp under a newly taken lock runs no journal search
// (TKSDBTableManager::PerformChangeDetection).
//
// Not used for network folders, whose clients may serve a header from their
// caches, nor for a table that a commit of this process left a journal for
// (TKSDBJournal::NeedsRecovery).
#pragma once

#include <string>

#include "engine/storage/ksdbcn/formats.h"

namespace ksdb {

// Whether a record exists for the data file (its full name).
bool KSDBJournalCheckKnown(const std::string& DataFileName);
// Whether the header read now, under the table's read lock, is the one
// recorded for the data file: then no journal names the table.
bool KSDBJournalCheckHolds(const std::string& DataFileName, const TKSDBDataHeader& Header);
// Records the header read under the read lock under which a journal search
// for the table has just found nothing to roll back.
void KSDBRecordJournalCheck(const std::string& DataFileName, const TKSDBDataHeader& Header);

}  // namespace ksdb
