// The names of result columns, and the lists of table aliases that the
// WHERE and join analysis compares.
#pragma once

#include <string>
#include <vector>

#include "engine/sql/ksdbsql/model.h"

namespace ksdb {

// The result name of Field among Query's result columns: its AS name (cut
// to its last 60 characters), else one built from its aggregate kind and
// column ("Sum Of Amount", "Count Of Expr" ...), made unique against
// "RecordID", "RecordHash" and the result columns before Field (all of
// them when Field is not in the list yet) by a suffix "_1", "_2" ...  The
// name never passes 60 characters.
std::string KSDBResultColumnName(const TKSDBQueryManager& Query, const TKSDBResultField& Field);

// A list of table aliases sorted and searched without regard to case in
// the user's locale.
class TKSDBSourceAliasStringList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& operator[](int Index) const { return FItems[static_cast<size_t>(Index)]; }
  // Appends, or inserts at the sorted place once the list is sorted; a
  // sorted list that does not accept duplicates keeps one of each alias.
  void Add(const std::string& Alias);
  void Sort();
  bool Sorted() const { return FSorted; }
  // Binary search of a sorted list: true and the first match, else false
  // and the place where Alias would go.
  bool Find(const std::string& Alias, int& Index) const;
  bool AcceptDuplicates = false;

 private:
  std::vector<std::string> FItems;
  bool FSorted = false;
};

}  // namespace ksdb
