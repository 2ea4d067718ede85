// The row rules of a check-in, shared by every step that brings rows of a
// Secondary copy into the Primary:
//  - a row is copied column by column by position, every column but the
//    first (the row's own ID, or the Person_ID the caller sets); pictures
//    are copied whole and the audit columns travel unchanged;
//  - of a row on both sides the Secondary's replaces the Primary's only when
//    its Modified is strictly later (a missing one counts as the earliest);
//    then only the columns whose values differ are written;
//  - two values differ unless they are equal as typed values: an empty text
//    and a null differ, two nulls are equal;
//  - a logged change ends with the changed-from text
//    'Name changed from "old" to "new"'.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/fields.h"

namespace ksdb {
class TKSDBQuery;
class TKSDBTable;
}  // namespace ksdb

namespace ks {

// The value of a field as the log shows it; a null is empty.
std::string CheckinValueText(const TField& aField);

// aColumn + ' changed from "' + aOld + '" to "' + aNew + '"'.
std::string ChangedFromText(const std::string& aColumn, const std::string& aOld, const std::string& aNew);

// Whether the two fields' values differ (typed; pictures and memos as
// their bytes).
bool CheckinValuesDiffer(const TField& aPrimary, const TField& aSecondary);

// Whether aSecondary's Modified is strictly later than aPrimary's; a null
// or missing Modified is the earliest time.
bool SecondaryIsNewer(TDataSet& aSecondary, TDataSet& aPrimary);

// Writes aFrom's value into aTo (a null clears it, a picture is copied
// whole).
void CopyFieldValue(const TField& aFrom, TField& aTo);

// Copies the current row of aFrom into the current (inserted or edited)
// row of aTo by position, every column after the first; columns named in
// aSkip are left as they are.  aColumn, when given, names the column being
// copied (the one a failure stopped at).
void CopyRowByPosition(TDataSet& aFrom, TDataSet& aTo, const std::vector<std::string>& aSkip = {},
                       std::string* aColumn = nullptr);

// Newer wins for a row on both sides, the Primary's row being in edit:
// every column after the first whose value differs is written from the
// Secondary, except those named in aSkip.  aChanged is told of each column
// before it is written (Primary field, Secondary field).  The count of
// columns written.
int CopyDifferingColumns(TDataSet& aSecondary, TDataSet& aPrimary, const std::vector<std::string>& aSkip,
                         const std::function<void(const TField& aPrimary, const TField& aSecondary)>& aChanged = {});

// The tables whose rows a check-in copies by position; the run refuses a
// copy where any of them has other columns than the Primary's.
const std::vector<std::string>& CheckinCopiedTables();
// The tables that hang on Person_ID, in the order the member step walks
// them.
const std::vector<std::string>& CheckinRelatedTables();

// The audit columns a detailed log leaves out.
bool IsUnloggedColumn(const std::string& aColumn);

// The cursors of one check-in run: the Secondary's queries, each prepared
// once and reused with new parameters, and the Primary's tables, each open
// on its primary index.
class TCheckinCursors {
 public:
  TCheckinCursors();
  ~TCheckinCursors();
  // The query of the Secondary ("Import") with aSql, closed and prepared:
  // its parameters are set, then it is opened.
  ksdb::TKSDBQuery& Secondary(const std::string& aSql);
  // The table of the Primary, open.
  ksdb::TKSDBTable& Primary(const std::string& aTable);
  // The fields of the Primary table's primary index, ";"-separated.
  std::string PrimaryKeyFields(const std::string& aTable);
  // After a rollback: every pending edit of the Primary's tables cancelled
  // and the tables read again.
  void CancelPrimaryEdits();

 private:
  std::map<std::string, std::unique_ptr<ksdb::TKSDBQuery>> FSecondary;
  std::map<std::string, std::unique_ptr<ksdb::TKSDBTable>> FPrimary;
  std::map<std::string, std::string> FKeys;
};

}  // namespace ks
