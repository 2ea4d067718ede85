// TGridFilter: a grid's structured filter, evaluated on the loaded rows.
//
// A filter is a tree: groups join their items with AND or OR; a condition
// names a column (by component name), an operator and its values.  It is
// never turned into SQL.  Comparisons: numbers, dates and Booleans by
// value, texts without regard to case; LIKE takes "%" and "_"; a Null
// value matches only the blank operators (and "<>").
//
// Stored form (in filter files and in grid layouts), INI sections under a
// prefix ("Filter"):
//   [Filter]     Format=KSGridFilter 1, Active=1, Operator=And
//   [Filter.3]   Parent=0 (0: the root group; else a group written before
//                it), Kind=Condition|Group, Column=colClub, Operator=Equal,
//                Value0=S:Sparks ... ("S:" text, "N:" number, "D:" date as
//                a day number, "B:" 0/1, "Null")
// Reading is outside bytes: an item that names an unknown column, operator
// or parent, or a value that does not read, is skipped with a log line;
// nothing a file holds can make the reader recurse or loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/variant.h"

namespace ks {

class TMemIniFile;

enum class TGridFilterOperator {
  foEqual,
  foNotEqual,
  foLess,
  foLessEqual,
  foGreater,
  foGreaterEqual,
  foLike,
  foNotLike,
  foBetween,
  foNotBetween,
  foInList,
  foNotInList,
  foBlanks,
  foNonBlanks
};

struct TGridFilterItem {
  bool IsGroup = false;
  // A condition.
  std::string Column;
  TGridFilterOperator Operator = TGridFilterOperator::foEqual;
  std::vector<Variant> Values;
  // A group.
  bool OrGroup = false;
  std::vector<TGridFilterItem> Items;

  static TGridFilterItem Condition(std::string column, TGridFilterOperator op, std::vector<Variant> values);
  static TGridFilterItem Group(bool orGroup, std::vector<TGridFilterItem> items);
};

class TGridFilter {
 public:
  bool Active = true;
  TGridFilterItem Root = TGridFilterItem::Group(false, {});

  bool IsEmpty() const { return Root.Items.empty(); }
  void Clear() { Root = TGridFilterItem::Group(false, {}); }
  // Adds a condition to the root group.
  void Add(std::string column, TGridFilterOperator op, std::vector<Variant> values);
  // Removes the root group's conditions on `column`.
  void RemoveColumn(const std::string& column);

  // Whether a row passes; `value` gives a column's value by name.
  bool Matches(const std::function<Variant(const std::string& column)>& value) const;
  // The filter box text: "(colClub = Sparks) AND (colAttend = 1)", with
  // `caption` naming each column.
  std::string Text(const std::function<std::string(const std::string& column)>& caption) const;

  void Save(TMemIniFile& ini, const std::string& prefix) const;
  // Replaces this filter with the stored one; false (and the filter left as
  // it was) when the sections are not a filter of ours.  `columnExists`
  // tells known columns.
  bool Load(const TMemIniFile& ini, const std::string& prefix,
            const std::function<bool(const std::string& column)>& columnExists);
  // Filter files: the INI text with the prefix "Filter".
  std::string SaveToText() const;
  bool LoadFromText(const std::string& text, const std::function<bool(const std::string& column)>& columnExists);
};

const char* FilterOperatorName(TGridFilterOperator op);
// The operator of a stored name; false when unknown.
bool FilterOperatorFromName(const std::string& name, TGridFilterOperator& op);
// The symbol shown in the filter box ("=", "<>", "like", "between" ...).
const char* FilterOperatorSymbol(TGridFilterOperator op);

// Value compare of the filter, sort and find: Null first, numbers and dates
// by value, texts without regard to case (byte order of the upper case).
int CompareFilterValues(const Variant& a, const Variant& b);
// LIKE with "%" and "_", without regard to case.
bool FilterLikeMatch(const std::string& text, const std::string& pattern);

}  // namespace ks
