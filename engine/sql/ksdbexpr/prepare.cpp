// Tree operations: free, copy, compare, structural tests and the text form.
#include "engine/sql/ksdbexpr/prepare.h"

#include "engine/storage/ksdblb/text.h"

namespace ksdb {

// Children go first because their links live in the node being deleted. The pointer is taken by
// reference, so the link passed in is null afterwards and a second call does nothing. Passing a
// local copy of a parent's link would leave that parent pointing at freed memory.
void FreeExpressionTree(TKSDBExprToken*& tree) {
  if (tree == nullptr) return;
  FreeExpressionTree(tree->FLeftExpToken);
  FreeExpressionTree(tree->FRightExpToken);
  for (auto& arg : tree->FArgumentExpTokens) FreeExpressionTree(arg);
  delete tree;
  tree = nullptr;
}

// Makes a deep copy that the caller owns and must free; a null tree copies to null. The nodes'
// FUpperExpToken links are not pointed at their new parents here.
TKSDBExprToken* CopyExpressionTree(const TKSDBExprToken* tree) {
  if (tree == nullptr) return nullptr;
  auto* copy = new TKSDBExprToken();
  KSDBExprCopyToken(copy, *tree);
  copy->FLine = tree->FLine;
  copy->FColumn = tree->FColumn;
  // The links are cleared before any recursion because the handler below frees the partial copy.
  // It must reach only nodes made here, never those of the source tree.
  copy->FLeftExpToken = nullptr;
  copy->FRightExpToken = nullptr;
  // Gives the list its full length with null slots, so the loop can assign by index and a
  // half-filled list can still be freed.
  copy->FArgumentExpTokens.assign(tree->FArgumentExpTokens.size(), nullptr);
  try {
    copy->FLeftExpToken = CopyExpressionTree(tree->FLeftExpToken);
    copy->FRightExpToken = CopyExpressionTree(tree->FRightExpToken);
    for (size_t i = 0; i < tree->FArgumentExpTokens.size(); ++i) {
      copy->FArgumentExpTokens[i] = CopyExpressionTree(tree->FArgumentExpTokens[i]);
    }
  } catch (...) {
    FreeExpressionTree(copy);
    throw;
  }
  return copy;
}

// Two null trees are equal, and a null tree never equals a real one. Operands and arguments are
// matched strictly by position; no commuted order is tried. Children are compared before the
// node's own token, so a difference deep in the tree ends the comparison early.
bool CompareExpressionTrees(const TKSDBExprToken* a, const TKSDBExprToken* b) {
  if (a == nullptr && b == nullptr) return true;
  if (a == nullptr || b == nullptr) return false;
  auto sides = [](const TKSDBExprToken* x, const TKSDBExprToken* y) {
    if (x != nullptr && y != nullptr) return CompareExpressionTrees(x, y);
    return x == nullptr && y == nullptr;
  };
  if (!sides(a->FLeftExpToken, b->FLeftExpToken)) return false;
  if (!sides(a->FRightExpToken, b->FRightExpToken)) return false;
  if (KSDBArgCount(a) != KSDBArgCount(b)) return false;
  if (KSDBArgCount(a) == 0) return KSDBExprCompareTokens(*a, *b);
  bool result = true;
  for (int32_t i = 0; i < KSDBArgCount(a); ++i) {
    if (!sides(a->GetArgumentExpToken(i), b->GetArgumentExpToken(i))) return false;
    result = KSDBExprCompareTokens(*a, *b);
  }
  return result;
}

// A name outside the table gives eoNOTDEFINED, which callers can use to tell an ordinary function
// from an aggregate.
TKSDBExprOperator GetAggregateOperator(const std::string& name) {
  static constexpr struct {
    const char* name;
    TKSDBExprOperator op;
  } kAggregates[] = {{"SUM", eoSUM}, {"RUNSUM", eoRUNSUM}, {"AVG", eoAVG},     {"STDDEV", eoSTDDEV},
                     {"MIN", eoMIN}, {"MAX", eoMAX},       {"COUNT", eoCOUNT}, {"LIST", eoLIST}};
  for (const auto& a : kAggregates) {
    if (KSDBCompareText(name, a.name) == 0) return a.op;
  }
  return eoNOTDEFINED;
}

// Must list the same operators as the table in GetAggregateOperator. One missing here would be
// treated as a plain function by HasAggregate and by the searches that stop at aggregates.
bool IsAggregateOperator(TKSDBExprOperator op) {
  switch (op) {
    case eoSUM:
    case eoRUNSUM:
    case eoCOUNT:
    case eoMIN:
    case eoMAX:
    case eoAVG:
    case eoSTDDEV:
    case eoLIST:
      return true;
    default:
      return false;
  }
}

// Gives the operator that keeps the meaning once the operands trade places. This is mirroring, not
// negation: > becomes <, not <=. Operators that are not listed stay as they are.
void MirrorComparisonOperator(TKSDBExprToken* node) {
  switch (node->FTokenOperator) {
    case eoGT: node->FTokenOperator = eoLT; break;
    case eoLT: node->FTokenOperator = eoGT; break;
    case eoGE: node->FTokenOperator = eoLE; break;
    case eoLE: node->FTokenOperator = eoGE; break;
    default: break;
  }
}

// Both children keep the same parent, so no FUpperExpToken link has to change. The operator is
// left alone, which alters the meaning of a non-commutative node unless the caller adjusts it too.
TKSDBExprToken* SwapOperands(TKSDBExprToken* node) {
  std::swap(node->FLeftExpToken, node->FRightExpToken);
  return node;
}

// Both steps are needed to keep the result: 5 < a becomes a > 5.
void ReverseComparison(TKSDBExprToken* node) {
  MirrorComparisonOperator(node);
  SwapOperands(node);
}

// Trades the places of two nodes, each with its whole subtree. A parent that does not hold the
// node on its left is taken to hold it on its right, so neither node may sit in an argument list.
// Neither may lie beneath the other, or the links would form a cycle. A node without a parent is a
// root, and any root pointer the caller holds must be updated by the caller.
void ExchangeExpressionTokens(TKSDBExprToken* a, TKSDBExprToken* b) {
  TKSDBExprToken* parentA = a->FUpperExpToken;
  TKSDBExprToken* parentB = b->FUpperExpToken;
  // Which link of each parent held each node, read before anything moves.
  bool bWasLeft = parentB != nullptr && parentB->FLeftExpToken == b;
  bool aWasLeft = parentA != nullptr && parentA->FLeftExpToken == a;
  // With siblings, b on the left and a on the right, this step puts a on the left. Testing the
  // left link for a only now would match wrongly and write b back over it, leaving the right link
  // unchanged.
  if (parentB != nullptr) {
    if (bWasLeft) {
      parentB->FLeftExpToken = a;
    } else {
      parentB->FRightExpToken = a;
    }
  }
  if (parentA != nullptr) {
    if (aWasLeft) {
      parentA->FLeftExpToken = b;
    } else {
      parentA->FRightExpToken = b;
    }
  }
  a->FUpperExpToken = parentB;
  b->FUpperExpToken = parentA;
}

// The tree takes over the node. Adding p, q and r in turn gives (p AND q) AND r; the first one
// becomes the tree itself, with no AND around it. The operands' FUpperExpToken links are not set
// here.
void AddAndExpression(TKSDBExprToken*& tree, TKSDBExprToken* node) {
  if (tree == nullptr) {
    tree = node;
    return;
  }
  auto* andNode = new TKSDBExprToken();
  andNode->FTokenLiteral = "AND";
  andNode->FTokenType = etBINARY;
  andNode->FTokenOperator = eoAND;
  andNode->FDataType = KSDB_TYPE_BOOLEAN;
  andNode->SetDataSize(2);
  andNode->FLeftExpToken = tree;
  andNode->FRightExpToken = node;
  tree = andNode;
}

namespace {

// Walks depth first and stops at the first match. The predicate sees a node before its children,
// so with stopAtAggregates an aggregate itself can still match and only its arguments are hidden.
// Types not listed in the switch count as leaves.
template <typename Pred>
bool Search(const TKSDBExprToken* t, Pred pred, bool stopAtAggregates) {
  if (t == nullptr) return false;
  if (pred(t)) return true;
  switch (t->FTokenType) {
    case etUNARY:
      return Search(t->FLeftExpToken, pred, stopAtAggregates);
    case etBINARY:
    case etCOMPARE:
      return Search(t->FLeftExpToken, pred, stopAtAggregates) ||
             Search(t->FRightExpToken, pred, stopAtAggregates);
    case etEXTBINARY:
    case etFUNC:
      if (stopAtAggregates && IsAggregateOperator(t->FTokenOperator)) return false;
      for (auto* arg : t->FArgumentExpTokens) {
        if (Search(arg, pred, stopAtAggregates)) return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace

bool HasFieldReference(const TKSDBExprToken* tree) {
  return Search(tree, [](const TKSDBExprToken* t) { return t->FTokenType == etFIELD; }, false);
}

// SUM(x) + 1 gives false, while SUM(x) + y gives true because of y.
bool HasFieldReferenceOutsideAggregate(const TKSDBExprToken* tree) {
  return Search(tree, [](const TKSDBExprToken* t) { return t->FTokenType == etFIELD; }, true);
}

bool HasConstant(const TKSDBExprToken* tree) {
  return Search(tree, [](const TKSDBExprToken* t) { return t->FTokenType == etCONST; }, false);
}

// A unary node answers for itself and its operand is not searched. NOT IN and NOT BETWEEN have
// operators of their own and do not count as NOT; only their arguments are examined.
bool HasNotOperator(const TKSDBExprToken* tree) {
  if (tree == nullptr) return false;
  switch (tree->FTokenType) {
    case etUNARY:
      return tree->FTokenOperator == eoNOT;
    case etBINARY:
    case etCOMPARE:
      return HasNotOperator(tree->FLeftExpToken) || HasNotOperator(tree->FRightExpToken);
    case etEXTBINARY:
    case etFUNC:
      for (auto* arg : tree->FArgumentExpTokens) {
        if (HasNotOperator(arg)) return true;
      }
      return false;
    default:
      return false;
  }
}

bool HasTextSearch(const TKSDBExprToken* tree) {
  return Search(
      tree,
      [](const TKSDBExprToken* t) { return t->FTokenType == etFUNC && t->FTokenOperator == eoTEXTSEARCH; },
      false);
}

bool HasAggregate(const TKSDBExprToken* tree) {
  if (tree == nullptr) return false;
  switch (tree->FTokenType) {
    case etUNARY:
      return HasAggregate(tree->FLeftExpToken);
    case etBINARY:
      return HasAggregate(tree->FLeftExpToken) || HasAggregate(tree->FRightExpToken);
    case etEXTBINARY:
    case etFUNC:
      if (IsAggregateOperator(tree->FTokenOperator)) return true;
      for (auto* arg : tree->FArgumentExpTokens) {
        if (HasAggregate(arg)) return true;
      }
      return false;
    default:
      return false;
  }
}

// First means first in tree order, left before right, not earliest in the text, so swapping
// operands can change the answer. The result is a node of the tree itself, not a copy, and is null
// when there is no field.
TKSDBExprToken* FindFirstFieldToken(TKSDBExprToken* tree) {
  if (tree == nullptr) return nullptr;
  if (tree->FTokenType == etFIELD) return tree;
  switch (tree->FTokenType) {
    case etUNARY:
      return FindFirstFieldToken(tree->FLeftExpToken);
    case etBINARY:
    case etCOMPARE: {
      TKSDBExprToken* f = FindFirstFieldToken(tree->FLeftExpToken);
      return f != nullptr ? f : FindFirstFieldToken(tree->FRightExpToken);
    }
    case etEXTBINARY:
    case etFUNC:
      for (auto* arg : tree->FArgumentExpTokens) {
        if (TKSDBExprToken* f = FindFirstFieldToken(arg)) return f;
      }
      return nullptr;
    default:
      return nullptr;
  }
}

// Finds the operand that stands last in the text. Functions and other argument-carrying nodes are
// returned whole, without looking at their arguments.
TKSDBExprToken* FindLastExpressionToken(TKSDBExprToken* tree) {
  if (tree == nullptr) return nullptr;
  switch (tree->FTokenType) {
    case etUNARY:
      if (tree->FLeftExpToken == nullptr) return tree;
      return FindLastExpressionToken(tree->FLeftExpToken);
    case etBINARY:
    case etCOMPARE: {
      TKSDBExprToken* l = FindLastExpressionToken(tree->FLeftExpToken);
      TKSDBExprToken* r = FindLastExpressionToken(tree->FRightExpToken);
      if (l == nullptr) return r != nullptr ? r : tree;
      if (r == nullptr) return l;
      if (l->FLine > r->FLine || (l->FLine == r->FLine && l->FColumn > r->FColumn)) return l;
      return r;
    }
    default:
      return tree;
  }
}

std::string ExpressionTreeToText(const TKSDBExprToken* tree) {
  if (tree == nullptr) return std::string();
  auto arg = [&](int32_t i) { return ExpressionTreeToText(tree->GetArgumentExpToken(i)); };
  switch (tree->FTokenType) {
    case etUNARY:
      if (tree->FTokenOperator == eoNOT) {
        return tree->FTokenLiteral + " " + ExpressionTreeToText(tree->FLeftExpToken);
      }
      return tree->FTokenLiteral;
    case etBINARY:
    case etCOMPARE:
      // Grouping exists only in the tree's shape and no parentheses are added here, so a product
      // whose left side is a + b reads a + b * c.
      return ExpressionTreeToText(tree->FLeftExpToken) + " " + tree->FTokenLiteral + " " +
             ExpressionTreeToText(tree->FRightExpToken);
    case etEXTBINARY:
      switch (tree->FTokenOperator) {
        case eoIN:
        case eoNOTIN: {
          // Argument 0 is the tested value and the rest form the list, as in x IN (1 , 2 , 3). At
          // least two arguments are expected.
          std::string s = arg(0) + " " + tree->FTokenLiteral + " (" + arg(1);
          for (int32_t i = 2; i < KSDBArgCount(tree); ++i) s += " , " + arg(i);
          return s + ")";
        }
        case eoBETWEEN:
        case eoNOTBETWEEN:
          return arg(0) + " " + tree->FTokenLiteral + " " + arg(1) + " AND " + arg(2);
        default: {
          std::string s = arg(0) + " " + tree->FTokenLiteral;
          for (int32_t i = 1; i < KSDBArgCount(tree); ++i) s += " " + arg(i);
          return s;
        }
      }
    case etFUNC:
      switch (tree->FTokenOperator) {
        case eoTRIMLEADING:
        case eoTRIMTRAILING:
        case eoTRIMBOTH: {
          // The side is held only in the operator, so its keyword has to be rebuilt from there.
          const char* where = tree->FTokenOperator == eoTRIMLEADING
                                  ? "LEADING"
                                  : (tree->FTokenOperator == eoTRIMTRAILING ? "TRAILING" : "BOTH");
          return tree->FTokenLiteral + "(" + where + " " + arg(0) + "," + arg(1) + ")";
        }
        case eoCAST:
          // The target type is no argument; it is read from the node's own type fields.
          return tree->FTokenLiteral + "(" + arg(0) + "," +
                 KSDBDataTypeToSQLStr(tree->FDataType, tree->FSubType,
                                      static_cast<uint16_t>(tree->FDataSize), tree->FDataDecimals) +
                 ")";
        default:
          if (tree->FTokenOperator >= eoEXTRACTYEAR && tree->FTokenOperator <= eoEXTRACTMSECOND) {
            // Indexed by the distance from eoEXTRACTYEAR, so the ten extract operators must stay
            // consecutive and in this order. An offset of 3, for example, prints DAY.
            static const char* const kParts[] = {"YEAR",      "MONTH", "WEEK",   "DAY",    "DAYOFWEEK",
                                                 "DAYOFYEAR", "HOUR",  "MINUTE", "SECOND", "MSECOND"};
            return tree->FTokenLiteral + "(" + kParts[tree->FTokenOperator - eoEXTRACTYEAR] + "," +
                   arg(0) + ")";
          }
          {
            std::string s = tree->FTokenLiteral + "(";
            for (int32_t i = 0; i < KSDBArgCount(tree); ++i) {
              if (i > 0) s += ",";
              s += arg(i);
            }
            return s + ")";
          }
      }
    default:
      return tree->FTokenLiteral;
  }
}

// Tells whether the pattern is plain text closed by the wildcard w, with e as the escape
// character. With % and a backslash, abc% passes, while a%b% and abc fail. An empty pattern fails.
bool IsPartialMatchPattern(const std::string& text, char w, char e) {
  const size_t n = text.size();
  if (n == 0) return false;
  // A leading wildcard passes only if the whole pattern consists of wildcards: %% does, %abc does
  // not.
  if (text[0] == w && e != w) {
    for (char c : text) {
      if (c != w) return false;
    }
    return true;
  }
  size_t p = text.find(w);
  if (p == std::string::npos) return false;
  if (p == n - 1) return n <= 2 || text[p - 1] != e;
  // Walk the occurrences from p (positions counted from 1 below).
  for (;;) {
    bool doubled = p + 1 < n && text[p + 1] == w;
    bool escaped = p + 1 >= 3 && text[p - 1] == e;
    // A bare wildcard before the end rules the pattern out. An escaped one is stepped over: in
    // ab\%c% the first % at index 3 follows a backslash, the next is the last character and
    // follows c, so the result is true.
    if (!doubled && !escaped) return false;
    size_t next = text.find(w, p + 1);
    if (next == std::string::npos || next == n - 1) {
      if (next == std::string::npos) return false;
      return next + 1 >= 3 && text[next - 1] != e;
    }
    p = next;
  }
}

namespace {

// The two directions are exact inverses for the types 4 to 8: down gives 12, 4, 5, 6 and 10, and
// up restores them. Each node must be mapped exactly once, since a second downward pass would turn
// a former 5, now 4, into 12.
void Renumber(TKSDBExprToken* t, bool down) {
  if (t == nullptr) return;
  Renumber(t->FLeftExpToken, down);
  Renumber(t->FRightExpToken, down);
  for (auto* arg : t->FArgumentExpTokens) Renumber(arg, down);
  uint8_t k = t->FTokenType;
  if (down) {
    switch (k) {
      case 4: k = 12; break;
      case 5: k = 4; break;
      case 6: k = 5; break;
      case 7: k = 6; break;
      case 8: k = 10; break;
      default: break;
    }
  } else {
    switch (k) {
      case 4: k = 5; break;
      case 5: k = 6; break;
      case 6: k = 7; break;
      case 10: k = 8; break;
      case 12: k = 4; break;
      default: break;
    }
  }
  t->FTokenType = static_cast<TKSDBExprTokenType>(k);
}

}  // namespace

// Pair this with UpgradeExpressionTokenTypes on the same tree. Until then its FTokenType values
// follow the other numbering, and code testing them against the enumerators would misread the
// shifted nodes.
void DowngradeExpressionTokenTypes(TKSDBExprToken* tree) { Renumber(tree, true); }
void UpgradeExpressionTokenTypes(TKSDBExprToken* tree) { Renumber(tree, false); }

}  // namespace ksdb
