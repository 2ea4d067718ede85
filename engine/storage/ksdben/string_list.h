// TKSDBStringList: the public string list of the layers above, a
// locale-ordered, case-insensitive sorted list whose additions are the two
// partial-match searches.
#pragma once

#include <string>

#include "engine/storage/ksdblb/text_stringlist.h"

namespace ksdb {

class TKSDBStringList : public TKSDBLocaleStringList {
 public:
  std::string ClassName() const override { return "TKSDBStringList"; }

  // An entry ending in '*' matches every S that begins with the entry's text
  // before the '*'; any other entry must match the whole of S.  Index is the
  // match, or where S would be inserted.
  bool FindUsingPartials(const std::string& s, int& index) const override {
    return TKSDBLocaleStringList::FindUsingPartials(s, index);
  }
  // Compares only the first PartialLength characters, starting the search at
  // the incoming Index.
  bool FindPartial(const std::string& s, int& index, int partialLength) const override {
    return TKSDBLocaleStringList::FindPartial(s, index, partialLength);
  }
};

}  // namespace ksdb
