// What the check-in's steps share: reads of the Secondary copy, which the
// wizard has open as the database "Import".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/access/query.h"
#include "platform/data/dataset.h"
#include "platform/data/fields.h"

namespace ks {

// A query of aSql on the Secondary copy, not yet opened.
std::unique_ptr<ksdb::TKSDBQuery> CheckinImportQuery(const std::string& aSql);

// True when aFileName is a grid layout file of user aUser_ID: the user's
// ID as decimal text followed by a character that is not a digit (so user
// 101 does not take the files of user 1010).
bool GridFileBelongsToUser(const std::string& aFileName, int32_t aUser_ID);

// The whole number in aColumn of the current row; 0 for a null.
inline int32_t CheckinIntOf(TDataSet& aRow, const char* aColumn) {
  TField* f = aRow.FieldByName(aColumn);
  return f->IsNull() ? 0 : f->AsInteger();
}

// Lets pending window messages through between rows of a long step.
void CheckinLetMessagesThrough();

}  // namespace ks
