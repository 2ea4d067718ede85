/*
 * Picks the name a result column is shown under and keeps the alias list searchable. A column's
 * name starts from its AS text or its aggregate kind, and numbered suffixes are tried until it
 * clashes with no name taken earlier. The alias list appends until Sort is called; from then on
 * Add uses Find to keep the order that the binary search depends on.
 */
#include "engine/sql/ksdbsql/result_naming.h"

#include <algorithm>
#include <set>

#include "engine/storage/ksdblb/text_compare.h"

namespace ksdb {

namespace {

constexpr size_t kMaxResultName = 60;

// The name an unnamed column gets from its kind; Column is empty for an
// expression.
std::string BaseName(uint8_t Calculation, const std::string& Column) {
  const bool expression = Column.empty();
  switch (Calculation) {
    case rcSum: return expression ? "Sum Of Expr" : "Sum Of " + Column;
    case rcRunSum: return expression ? "Running Sum Of Expr" : "Running Sum Of " + Column;
    case rcMin: return expression ? "Min Of Expr" : "Min Of " + Column;
    case rcMax: return expression ? "Max Of Expr" : "Max Of " + Column;
    case rcAvg: return expression ? "Average Of Expr" : "Average Of " + Column;
    case rcStdDev: return expression ? "StdDev Of Expr" : "StdDev Of " + Column;
    case rcCount: return expression ? "Count Of Expr" : "Count Of " + Column;
    case rcList: return expression ? "List of Expr" : "List Of " + Column;
    default: return expression ? "Expression" : Column;
  }
}

std::string LastCharacters(const std::string& Text, size_t Count) {
  return Text.size() <= Count ? Text : Text.substr(Text.size() - Count);
}

struct TCaseInsensitiveLess {
  bool operator()(const std::string& A, const std::string& B) const { return KSDBCompareText(A, B) < 0; }
};

}  // namespace

std::string KSDBResultColumnName(const TKSDBQueryManager& Query, const TKSDBResultField& Field) {
  std::string base;
  if (!Field.FAutoResultName && !Field.FResultName.empty()) {
    base = LastCharacters(Field.FResultName, kMaxResultName);
  } else {
    base = BaseName(Field.FCalculationType, Field.FIsExpression ? std::string() : Field.FFieldName);
  }
  // The names a candidate must differ from: the pseudo columns and every
  // result column before this one.  A sorted set keeps a list of many
  // equal names from costing a scan per counter value.
  std::set<std::string, TCaseInsensitiveLess> taken = {"RecordID", "RecordHash"};
  for (const auto& other : Query.ResultFields()) {
    // Field is recognised by address, not by name. Columns must be named in list order, because
    // the names taken here are read from the FResultName of the earlier ones.
    if (other.get() == &Field) break;
    taken.insert(other->FResultName);
  }
  std::string candidate = base;
  for (int n = 1; taken.count(candidate) != 0; ++n) {
    const std::string suffix = "_" + std::to_string(n);
    // The suffix is added to base afresh, so numbers do not pile up, and base gives up leading
    // characters for it: a base of 60 keeps its last 58 before "_1".
    candidate = LastCharacters(base, kMaxResultName - suffix.size()) + suffix;
  }
  return candidate;
}

// ---------------------------------------------------------------------------
// TKSDBSourceAliasStringList

void TKSDBSourceAliasStringList::Add(const std::string& Alias) {
  if (!FSorted) {
    FItems.push_back(Alias);
    return;
  }
  int index = 0;
  // Find runs first in either case, because it also sets the insertion index; an accepted
  // duplicate goes in front of its equals.
  if (Find(Alias, index) && !AcceptDuplicates) return;
  FItems.insert(FItems.begin() + index, Alias);
}

void TKSDBSourceAliasStringList::Sort() {
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const std::string& a, const std::string& b) { return KSDBCompareText(a, b) < 0; });
  FSorted = true;
}

bool TKSDBSourceAliasStringList::Find(const std::string& Alias, int& Index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = KSDBCompareText(FItems[static_cast<size_t>(mid)], Alias);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      // A hit does not end the search: it goes on to the left, so in a, b, B, c a search for b
      // ends at index 1.
      if (c == 0) found = true;
    }
  }
  Index = lo;
  return found;
}

}  // namespace ksdb
