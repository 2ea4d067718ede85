/*
 * Evaluates a tree of grid filter conditions against rows, turns it into readable text, and stores
 * it in or rebuilds it from INI sections. A row check enters at Matches and goes down through
 * EvalItem to EvalCondition, which fetches a cell through the caller's callback and decides by
 * CompareFilterValues or FilterLikeMatch. Saving walks the tree depth first and numbers the items
 * as it goes; loading relies on that numbering to find each parent before its children. Loading
 * fills a separate filter and replaces the current one only at the end, so a refused text changes
 * nothing.
 */
#include "platform/grid/gridfilter.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/grid/grid.h"
#include "platform/runtime/formatsettings.h"
#include "platform/runtime/inifile.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

struct OperatorInfo {
  TGridFilterOperator op;
  const char* name;
  const char* symbol;
};

// The one table behind names, symbols and the reverse lookup. The second column is what gets
// stored, so renaming an entry makes Load skip conditions saved under the old name; the third
// column is display only and may change freely.
const OperatorInfo kOperators[] = {
    {TGridFilterOperator::foEqual, "Equal", "="},
    {TGridFilterOperator::foNotEqual, "NotEqual", "<>"},
    {TGridFilterOperator::foLess, "Less", "<"},
    {TGridFilterOperator::foLessEqual, "LessEqual", "<="},
    {TGridFilterOperator::foGreater, "Greater", ">"},
    {TGridFilterOperator::foGreaterEqual, "GreaterEqual", ">="},
    {TGridFilterOperator::foLike, "Like", "like"},
    {TGridFilterOperator::foNotLike, "NotLike", "not like"},
    {TGridFilterOperator::foBetween, "Between", "between"},
    {TGridFilterOperator::foNotBetween, "NotBetween", "not between"},
    {TGridFilterOperator::foInList, "InList", "in"},
    {TGridFilterOperator::foNotInList, "NotInList", "not in"},
    {TGridFilterOperator::foBlanks, "Blanks", "is blank"},
    {TGridFilterOperator::foNonBlanks, "NonBlanks", "is not blank"},
};

// Dates and Booleans count as numbers here, so they compare through AsDouble. StoreValue therefore
// has to test for those two types before it asks this function.
bool IsNumeric(const Variant& v) {
  switch (v.VarType()) {
    case varSmallint:
    case varInteger:
    case varDouble:
    case varCurrency:
    case varDate:
    case varBoolean:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: return true;
    default: return false;
  }
}

// An empty text is blank just like Null, but a text of spaces is not, since nothing is trimmed.
bool IsBlank(const Variant& v) { return v.IsClear() || (v.VarType() == varString && v.AsString().empty()); }

// A number read from either side, when the other is a number.
bool NumberOf(const Variant& v, double& d) {
  if (IsNumeric(v)) {
    d = v.AsDouble();
    return true;
  }
  if (v.VarType() == varString) return TryStrToFloat(v.AsString(), d);
  return false;
}

// Decides one condition in two stages. The blank operators and "<>" come first because they give a
// Null cell a meaning of its own; after them a Null cell fails whatever the operator is. That
// includes the negated ones: a Null cell passes neither "not like" nor "not between" nor "not in".
bool EvalCondition(const TGridFilterItem& c, const Variant& v) {
  using O = TGridFilterOperator;
  const auto& vals = c.Values;
  // A condition may hold fewer values than its operator needs, for instance after loading a file.
  // A missing value reads as Null instead of indexing past the end; the Null is static because a
  // reference to it is returned.
  auto arg = [&](size_t i) -> const Variant& {
    static const Variant empty = Variant::Null();
    return i < vals.size() ? vals[i] : empty;
  };
  switch (c.Operator) {
    case O::foBlanks: return IsBlank(v);
    case O::foNonBlanks: return !IsBlank(v);
    case O::foNotEqual:
      // A Null cell differs from any real value but not from Null: Null <> 5 passes, Null <> Null
      // does not.
      if (v.IsClear()) return !arg(0).IsClear();
      return CompareFilterValues(v, arg(0)) != 0;
    default: break;
  }
  if (v.IsClear()) return false;
  switch (c.Operator) {
    case O::foEqual: return CompareFilterValues(v, arg(0)) == 0;
    case O::foLess: return CompareFilterValues(v, arg(0)) < 0;
    case O::foLessEqual: return CompareFilterValues(v, arg(0)) <= 0;
    case O::foGreater: return CompareFilterValues(v, arg(0)) > 0;
    case O::foGreaterEqual: return CompareFilterValues(v, arg(0)) >= 0;
    case O::foLike: return FilterLikeMatch(VarToStr(v), VarToStr(arg(0)));
    case O::foNotLike: return !FilterLikeMatch(VarToStr(v), VarToStr(arg(0)));
    case O::foBetween:
    case O::foNotBetween: {
      // Both bounds are inclusive, so 5 lies between 1 and 5. Bounds are not swapped: between 5
      // and 1 matches nothing, and its negation passes every cell that is not Null. A missing
      // upper bound has the same effect, because any value compares above Null.
      const bool in = CompareFilterValues(v, arg(0)) >= 0 && CompareFilterValues(v, arg(1)) <= 0;
      return c.Operator == O::foBetween ? in : !in;
    }
    case O::foInList:
    case O::foNotInList: {
      // With an empty list "in" rejects every cell and "not in" passes every cell that is not
      // Null.
      bool in = false;
      for (const Variant& x : vals) in = in || CompareFilterValues(v, x) == 0;
      return c.Operator == O::foInList ? in : !in;
    }
    default: return false;
  }
}

// Evaluates the tree by recursion and stops at the first child that settles a group: a true one
// under OR, a false one under AND. Cells are fetched only for the conditions actually reached.
bool EvalItem(const TGridFilterItem& item, const std::function<Variant(const std::string&)>& value) {
  if (!item.IsGroup) return EvalCondition(item, value(item.Column));
  // An empty group passes, which is why a filter without conditions shows all rows. Without this
  // line an empty OR group would fall through to the last return and reject everything.
  if (item.Items.empty()) return true;
  for (const TGridFilterItem& child : item.Items) {
    const bool r = EvalItem(child, value);
    if (item.OrGroup && r) return true;
    if (!item.OrGroup && !r) return false;
  }
  // Reached when no child settled the group: all were true under AND, or all were false under OR.
  return !item.OrGroup;
}

std::string ValueText(const Variant& v) {
  if (v.IsClear()) return "(null)";
  if (v.VarType() == varDate) return DateToStr(v.AsDateTime());
  return VarToStr(v);
}

// Each condition brings its own parentheses, and a nested group adds a pair only when it joins two
// or more items. An AND root with one condition and an OR group of two reads "(A = 1) AND ((B = 2)
// OR (C = 3))".
std::string ItemText(const TGridFilterItem& item, const std::function<std::string(const std::string&)>& caption,
                     bool top) {
  if (item.IsGroup) {
    std::string out;
    for (size_t i = 0; i < item.Items.size(); ++i) {
      if (i > 0) out += item.OrGroup ? " OR " : " AND ";
      out += ItemText(item.Items[i], caption, false);
    }
    return top || item.Items.size() < 2 ? out : "(" + out + ")";
  }
  std::string out = "(" + caption(item.Column) + " " + FilterOperatorSymbol(item.Operator);
  using O = TGridFilterOperator;
  if (item.Operator == O::foBetween || item.Operator == O::foNotBetween) {
    out += " " + ValueText(item.Values.size() > 0 ? item.Values[0] : Variant::Null()) + " and " +
           ValueText(item.Values.size() > 1 ? item.Values[1] : Variant::Null());
  } else if (item.Operator == O::foInList || item.Operator == O::foNotInList) {
    out += " (";
    for (size_t i = 0; i < item.Values.size(); ++i) out += (i ? ", " : "") + ValueText(item.Values[i]);
    out += ")";
  } else if (item.Operator != O::foBlanks && item.Operator != O::foNonBlanks) {
    out += " " + ValueText(item.Values.empty() ? Variant::Null() : item.Values[0]);
  }
  return out + ")";
}

// The prefix keeps the type, so the text "5" (S:5) and the number 5 (N:5) stay apart, as do the
// text "Null" (S:Null) and a real Null. Numbers are written with a default TFormatSettings, the
// same that ReadValue passes, so both sides agree on the format. All plain number types come back
// as doubles.
std::string StoreValue(const Variant& v) {
  if (v.IsClear()) return "Null";
  switch (v.VarType()) {
    case varDate: return "D:" + FloatToStr(v.AsDouble(), TFormatSettings());
    case varBoolean: return v.AsBoolean() ? "B:1" : "B:0";
    case varString: return "S:" + v.AsString();
    default:
      if (IsNumeric(v)) return "N:" + FloatToStr(v.AsDouble(), TFormatSettings());
      return "S:" + VarToStr(v);
  }
}

bool ReadValue(const std::string& text, Variant& v) {
  if (text == "Null") {
    v = Variant::Null();
    return true;
  }
  // Guards the two index accesses below; "S:" alone is long enough and gives an empty text.
  if (text.size() < 2 || text[1] != ':') return false;
  const std::string body = text.substr(2);
  double d;
  switch (text[0]) {
    case 'S': v = Variant(body); return true;
    case 'N':
      // A NaN must not get in: it is neither below nor above any number, so CompareFilterValues
      // would report it equal to all of them.
      if (!TryStrToFloat(body, d, TFormatSettings()) || !std::isfinite(d)) return false;
      v = Variant(d);
      return true;
    case 'D':
      if (!TryStrToFloat(body, d, TFormatSettings()) || !std::isfinite(d) || std::fabs(d) > 3e6) return false;
      v = Variant::FromDateTime(d);
      return true;
    case 'B':
      if (body != "0" && body != "1") return false;
      v = Variant(body == "1");
      return true;
    default: return false;
  }
}

// Numbers the items in pre-order through the shared counter, so a parent's number is always lower
// than its children's, as Load demands. Root items A, a group of B and C, and D become 1, 2, 3, 4,
// 5, with Parent 0, 0, 2, 2, 0.
void SaveItems(const TGridFilterItem& group, int parent, int& next, TMemIniFile& ini, const std::string& prefix) {
  for (const TGridFilterItem& item : group.Items) {
    const int id = ++next;
    const std::string s = prefix + "." + IntToStr(id);
    ini.WriteInteger(s, "Parent", parent);
    if (item.IsGroup) {
      ini.WriteString(s, "Kind", "Group");
      ini.WriteString(s, "Operator", item.OrGroup ? "Or" : "And");
      SaveItems(item, id, next, ini, prefix);
    } else {
      ini.WriteString(s, "Kind", "Condition");
      ini.WriteString(s, "Column", item.Column);
      ini.WriteString(s, "Operator", FilterOperatorName(item.Operator));
      for (size_t i = 0; i < item.Values.size(); ++i)
        ini.WriteString(s, "Value" + IntToStr(static_cast<int64_t>(i)), StoreValue(item.Values[i]));
    }
  }
}

}  // namespace

TGridFilterItem TGridFilterItem::Condition(std::string column, TGridFilterOperator op, std::vector<Variant> values) {
  TGridFilterItem i;
  i.Column = std::move(column);
  i.Operator = op;
  i.Values = std::move(values);
  return i;
}

TGridFilterItem TGridFilterItem::Group(bool orGroup, std::vector<TGridFilterItem> items) {
  TGridFilterItem i;
  i.IsGroup = true;
  i.OrGroup = orGroup;
  i.Items = std::move(items);
  return i;
}

void TGridFilter::Add(std::string column, TGridFilterOperator op, std::vector<Variant> values) {
  Root.Items.push_back(TGridFilterItem::Condition(std::move(column), op, std::move(values)));
}

void TGridFilter::RemoveColumn(const std::string& column) {
  auto& items = Root.Items;
  // Runs backwards so that an erase shifts only items already looked at. Conditions inside nested
  // groups stay.
  for (size_t i = items.size(); i-- > 0;)
    if (!items[i].IsGroup && SameText(items[i].Column, column)) items.erase(items.begin() + static_cast<long>(i));
}

// Switching Active off lets all rows through while the conditions are kept.
bool TGridFilter::Matches(const std::function<Variant(const std::string&)>& value) const {
  return !Active || EvalItem(Root, value);
}

std::string TGridFilter::Text(const std::function<std::string(const std::string&)>& caption) const {
  return ItemText(Root, caption, true);
}

void TGridFilter::Save(TMemIniFile& ini, const std::string& prefix) const {
  ini.WriteString(prefix, "Format", "KSGridFilter 1");
  ini.WriteBool(prefix, "Active", Active);
  ini.WriteString(prefix, "Operator", Root.OrGroup ? "Or" : "And");
  int next = 0;
  SaveItems(Root, 0, next, ini, prefix);
}

// Only a wrong Format makes this return false. Items that are skipped are logged and the rest
// still loads, so true can also mean a filter with fewer conditions than the file held.
bool TGridFilter::Load(const TMemIniFile& ini, const std::string& prefix,
                       const std::function<bool(const std::string&)>& columnExists) {
  if (ini.ReadString(prefix, "Format", "") != "KSGridFilter 1") return false;
  TGridFilter loaded;
  loaded.Active = ini.ReadBool(prefix, "Active", true);
  loaded.Root.OrGroup = SameText(ini.ReadString(prefix, "Operator", "And"), "Or");
  // Items by number; a parent must come before its children, so the tree
  // is built in one pass and no file can make a cycle.
  std::vector<std::pair<int64_t, std::string>> ids;
  const std::string head = LowerCase(prefix) + ".";
  for (const std::string& s : ini.ReadSections()) {
    if (LowerCase(s).rfind(head, 0) != 0) continue;
    int64_t id;
    if (!TryStrToInt64(s.substr(head.size()), id) || id <= 0) {
      GridLog("filter: section [" + s + "] skipped: not an item number");
      continue;
    }
    ids.emplace_back(id, s);
  }
  // Sorting by number makes the order of the sections in the file irrelevant.
  std::sort(ids.begin(), ids.end());
  struct Node {
    int64_t parent;
    TGridFilterItem item;
  };
  std::map<int64_t, Node> nodes;
  std::vector<int64_t> order;
  for (const auto& [id, s] : ids) {
    const int64_t parent = ini.ReadInteger(s, "Parent", -1);
    // The lookup with find comes first because nodes[parent] would create a missing entry. Skipped
    // items never enter the map, so the children of a skipped group are skipped too.
    if (parent != 0 && (nodes.find(parent) == nodes.end() || !nodes[parent].item.IsGroup || parent >= id)) {
      GridLog("filter: item [" + s + "] skipped: unknown parent");
      continue;
    }
    const std::string kind = ini.ReadString(s, "Kind", "");
    TGridFilterItem item;
    if (SameText(kind, "Group")) {
      item = TGridFilterItem::Group(SameText(ini.ReadString(s, "Operator", "And"), "Or"), {});
    } else if (SameText(kind, "Condition")) {
      item.Column = ini.ReadString(s, "Column", "");
      if (!columnExists(item.Column)) {
        GridLog("filter: item [" + s + "] skipped: no column " + item.Column);
        continue;
      }
      if (!FilterOperatorFromName(ini.ReadString(s, "Operator", ""), item.Operator)) {
        GridLog("filter: item [" + s + "] skipped: unknown operator");
        continue;
      }
      bool ok = true;
      // Values are read from Value0 upward until the first missing key, so a gap ends the list;
      // the bound limits how many one item can bring.
      for (int i = 0; i < 1000 && ok; ++i) {
        const std::string key = "Value" + IntToStr(i);
        if (!ini.ValueExists(s, key)) break;
        Variant v;
        ok = ReadValue(ini.ReadString(s, key, ""), v);
        item.Values.push_back(v);
      }
      if (!ok) {
        GridLog("filter: item [" + s + "] skipped: a value does not read");
        continue;
      }
    } else {
      GridLog("filter: item [" + s + "] skipped: unknown kind");
      continue;
    }
    nodes[id] = Node{parent, std::move(item)};
    order.push_back(id);
  }
  // Attach children to parents from the last item back, so that every group
  // is complete before it is moved into its own parent.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Node& n = nodes[*it];
    // Walking backwards and inserting at the front restores ascending order. With the numbers 1 to
    // 5 and 2 as the group of 3 and 4: 5 goes to the root, 4 and then 3 into group 2, then 2 and 1
    // in front of 5.
    std::vector<TGridFilterItem>& target = n.parent == 0 ? loaded.Root.Items : nodes[n.parent].item.Items;
    target.insert(target.begin(), std::move(n.item));
  }
  *this = std::move(loaded);
  return true;
}

std::string TGridFilter::SaveToText() const {
  TMemIniFile ini;
  Save(ini, "Filter");
  return ini.GetText();
}

bool TGridFilter::LoadFromText(const std::string& text, const std::function<bool(const std::string&)>& columnExists) {
  TMemIniFile ini;
  ini.SetText(text);
  return Load(ini, "Filter", columnExists);
}

const char* FilterOperatorName(TGridFilterOperator op) {
  for (const auto& o : kOperators)
    if (o.op == op) return o.name;
  return "Equal";
}

// Ignores case, and leaves `op` untouched when the name is unknown.
bool FilterOperatorFromName(const std::string& name, TGridFilterOperator& op) {
  for (const auto& o : kOperators) {
    if (SameText(name, o.name)) {
      op = o.op;
      return true;
    }
  }
  return false;
}

const char* FilterOperatorSymbol(TGridFilterOperator op) {
  for (const auto& o : kOperators)
    if (o.op == op) return o.symbol;
  return "=";
}

int CompareFilterValues(const Variant& a, const Variant& b) {
  // Gives -1 for Null against a value, 1 for the reverse and 0 for two Nulls.
  if (a.IsClear() || b.IsClear()) return (a.IsClear() ? 0 : 1) - (b.IsClear() ? 0 : 1);
  double x, y;
  // Numeric comparison needs at least one real number and a readable number on the other side. The
  // number 10 is thus above the text "9", while the texts "10" and "9" compare as texts, with "10"
  // first.
  if ((IsNumeric(a) || IsNumeric(b)) && NumberOf(a, x) && NumberOf(b, y)) return x < y ? -1 : x > y ? 1 : 0;
  const int c = CompareText(VarToStr(a), VarToStr(b));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool FilterLikeMatch(const std::string& text, const std::string& pattern) {
  // Iterative wild-card match with one back-track point (no recursion).
  const std::string t = UpperCase(text), p = UpperCase(pattern);
  // `star` is the last "%" seen and `mark` the text position where its stretch currently ends. On
  // a mismatch the stretch grows by one and matching resumes behind the "%". For ABCBD like A%BD,
  // the first B fits but C is not D, so the "%" grows over B and then C, after which BD fits.
  size_t ti = 0, pi = 0, star = std::string::npos, mark = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == '_' || p[pi] == t[ti])) {
      ++ti;
      ++pi;
    } else if (pi < p.size() && p[pi] == '%') {
      star = pi++;
      mark = ti;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '%') ++pi;
  // The text is used up, so whatever remains of the pattern has nothing to match: "AB" is not like
  // "AB_".
  return pi == p.size();
}

}  // namespace ks
