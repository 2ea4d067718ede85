/*
 * Answers record filters from indexes: it rates each node of an expression tree by how far an
 * index can answer it, estimates the cost, and turns constants into low and high keys whose range
 * is counted or collected as record numbers. NodeLevel leaves level, count and cost in the nodes,
 * RewriteExpression orders AND chains by them, and BuildNodeSet builds the nodes' bitmaps from
 * them, children before parents. The active index position FIndexPos is shared state: the key
 * helpers read the properties found there, so an index must be chosen before a range is built.
 */
#include "engine/storage/ksdben/optimizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/btree.h"
#include "engine/storage/ksdben/filters.h"
#include "engine/storage/ksdben/indexnav.h"
#include "engine/storage/ksdblb/bitmap.h"
#include "engine/storage/ksdblb/text_compare.h"

namespace ksdb {

namespace {

// A full-text range covers the kind byte, the field number and the word.
constexpr int32_t kTextKeyWidth = 63;
// The word takes bytes 3 to 63 of the key. Only these step through the character map; the bytes
// before and after them step as plain bytes.
constexpr int32_t kTextKeyWordStart = 3;
constexpr int32_t kTextKeyIDStart = 64;

using TKeyBuffer = std::vector<uint8_t>;

// A fresh key is all zero, and a zero flag byte is the form of a null, so a caller with a null
// constant can leave the key as it is.
TKeyBuffer NewKey() { return TKeyBuffer(KSDB_MAX_KEY_SIZE, 0); }

// Relies on the comparison operators standing together in the enumeration, from eoEQ to eoLE.
// BuildNodeSet repeats the same range test.
bool IsComparisonOperator(TKSDBExprOperator op) { return op >= eoEQ && op <= eoLE; }

bool IsConstant(const TKSDBExprToken* t) { return t != nullptr && t->FTokenType == etCONST; }

bool IsAndNode(const TKSDBExprToken* t) {
  return t != nullptr && t->FTokenType == etBINARY && t->FTokenOperator == eoAND;
}

// A descending index holds larger values first, so the keys for "> 5" lie before the key of 5 and
// are found as "<" in index order. Equality and inequality have no direction and stay.
TKSDBExprOperator Mirror(TKSDBExprOperator op) {
  switch (op) {
    case eoGT: return eoLT;
    case eoLT: return eoGT;
    case eoGE: return eoLE;
    case eoLE: return eoGE;
    default: return op;
  }
}

// Reads no further than the smaller of the data size and the buffer size, and stops at the first
// zero byte, so text without a terminator is not overrun. A null constant gives the empty string.
std::string ConstantText(const TKSDBExprToken* t) {
  if (t == nullptr || t->FIsNull || t->Value() == nullptr) return std::string();
  const char* p = reinterpret_cast<const char*>(t->Value());
  size_t limit = static_cast<size_t>(std::max(0, std::min(t->FDataSize, t->ValueBufferSize())));
  return std::string(p, strnlen(p, limit));
}

// "TEXTSEARCH(words IN column) = TRUE", the form the type checker gives a
// text search used as a condition.
bool IsTextSearchCondition(const TKSDBExprToken* node) {
  const TKSDBExprToken* left = node->FLeftExpToken;
  const TKSDBExprToken* right = node->FRightExpToken;
  if (!KSDBIsTextSearchToken(left) || node->FTokenOperator != eoEQ || !IsConstant(right)) return false;
  if (right->FIsNull || right->FDataType != KSDB_TYPE_BOOLEAN || right->Value() == nullptr) return false;
  // A boolean takes two bytes and is true when either is nonzero. A search compared with FALSE is
  // turned down here, because the index yields the records that contain the words, not the others.
  if ((right->Value()[0] | right->Value()[1]) == 0) return false;
  const TKSDBExprToken* words = left->GetArgumentExpToken(0);
  const TKSDBExprToken* column = left->GetArgumentExpToken(1);
  return IsConstant(words) && column != nullptr && column->FTokenType == etFIELD;
}

}  // namespace

// Returns the field token itself or, when allowed, the one inside UPPER or LOWER. A caller can
// compare the result with the token it passed to learn whether a function was stripped;
// BuildNodeSet does so for lists and BETWEEN.
const TKSDBExprToken* KSDBComparedColumn(const TKSDBExprToken* Node, bool AllowCaseFunction) {
  if (Node == nullptr) return nullptr;
  if (Node->FTokenType == etFIELD) return Node;
  if (AllowCaseFunction && KSDBIsUpperOrLowerFieldToken(Node)) return Node->GetArgumentExpToken(0);
  return nullptr;
}

TKSDBFilterOptimizer::TKSDBFilterOptimizer(TKSDBCursorFilters& Owner) : FOwner(Owner), FHost(Owner.Host()) {}

// ---------------------------------------------------------------------------
// Levels

TKSDBOptimizeLevel TKSDBFilterOptimizer::EvaluateAndOptimizeLevels(TKSDBOptimizeLevel LeftLevel,
                                                                  TKSDBOptimizeLevel RightLevel) {
  // For AND, one side answered by an index is already of use, since its records bound the result:
  // olFull with olNone gives olPartial.
  if (LeftLevel == olFull && RightLevel == olFull) return olFull;
  if (LeftLevel == olNone && RightLevel == olNone) return olNone;
  return olPartial;
}

TKSDBOptimizeLevel TKSDBFilterOptimizer::EvaluateOrOptimizeLevels(TKSDBOptimizeLevel LeftLevel,
                                                                 TKSDBOptimizeLevel RightLevel) {
  // For OR, one side without an index spoils the whole: its matches may be anywhere in the table,
  // so a scan is needed whatever the other side offers. olFull with olNone gives olNone.
  if (LeftLevel == olNone || RightLevel == olNone) return olNone;
  if (LeftLevel == olFull && RightLevel == olFull) return olFull;
  return olPartial;
}

void TKSDBFilterOptimizer::StartFromCursorIndex() { FIndexPos = FHost.FilterNavigator().IndexPos(); }

int32_t TKSDBFilterOptimizer::PhysicalRecordsUsed() const { return FHost.PhysicalRecordsUsed(); }

bool TKSDBFilterOptimizer::IsTextIndex() const { return FIndexPos == KSDB_TEXT_INDEX_POS; }

// Looked up at each call rather than kept, so the result follows FIndexPos. Do not hold the
// reference across a change of index.
const TKSDBKeyProperties& TKSDBFilterOptimizer::Props() const {
  return FHost.FilterNavigator().KeyPropertiesAt(FIndexPos);
}

const TKSDBIndexKeys& TKSDBFilterOptimizer::Keys() const { return FHost.FilterNavigator().KeysAt(FIndexPos); }

// The cost is in bytes: the keys themselves plus a share on top, 40% for an uncompressed index and
// 30% otherwise. For 1,000 keys of 20 bytes that is 28,000 uncompressed and 26,000 compressed.
int64_t TKSDBFilterOptimizer::IndexCost(int32_t Count) const {
  int64_t keySize = KSDB_TEXT_KEY_SIZE;
  double f = 0.3;  // the full-text index is fully compressed
  if (!IsTextIndex()) {
    keySize = Props().FKeySize;
    f = Props().FKeyCompressionType == icNone ? 0.4 : 0.3;
  }
  // Widened before the multiplication, as a large count times the key size can exceed 32 bits.
  const int64_t bytes = static_cast<int64_t>(Count) * keySize;
  return bytes + static_cast<int64_t>(std::trunc(static_cast<double>(bytes) * f));
}

// Also in bytes, which is what lets NodeLevel weigh reading records against reading keys.
int64_t TKSDBFilterOptimizer::RecordCost(int32_t Count) const {
  return static_cast<int64_t>(Count) * FHost.PhysicalRecordSize();
}

int64_t TKSDBFilterOptimizer::ScanCost() const { return RecordCost(PhysicalRecordsUsed()); }

// WithRecords adds the reading of the counted records, for a node whose index answer is rated only
// partial. Without Costs the node keeps the count and cost it had.
void TKSDBFilterOptimizer::SetIndexCosts(TKSDBExprToken* Node, int32_t Count, bool Costs, bool WithRecords) {
  if (!Costs) return;
  Node->FOptimizeCount = Count;
  Node->FOptimizeCost = IndexCost(Count) + (WithRecords ? RecordCost(Count) : 0);
}

TKSDBOptimizeLevel TKSDBFilterOptimizer::GetExpressionOptimizeLevel(TKSDBExprToken* NextToken, bool CalculateCosts) {
  return NodeLevel(NextToken, CalculateCosts);
}

// Rates the children first, then the node from their results. With Costs false only the levels are
// set and the count and cost fields are left alone, so they must not be read as current
// afterwards.
TKSDBOptimizeLevel TKSDBFilterOptimizer::NodeLevel(TKSDBExprToken* Node, bool Costs) {
  if (Node == nullptr) return olNone;
  TKSDBExpressionServices& services = KSDBGetExpressionServices();
  // Without a field the node has one value for the whole table, so no index is looked for.
  if (!services.HasFieldReference(Node)) {
    if (Costs) {
      Node->FOptimizeCount = PhysicalRecordsUsed();
      Node->FOptimizeCost = ScanCost();
    }
    // Under an AND the constant side is rated olNone; elsewhere it is olFull, so that a constant
    // side of an OR does not pull an indexed side down to olNone. The rating depends on the parent
    // link being set. BuildNodeSet tests for field references before it looks at the level, so
    // this olNone causes no scan.
    Node->FOptimizeLevel = IsAndNode(Node->FUpperExpToken) ? olNone : olFull;
    return Node->FOptimizeLevel;
  }
  TIndexGuard guard(*this);
  // A full scan is the starting estimate and stays in place when no index fits; the cases below
  // overwrite it when one does.
  if (Costs) {
    Node->FOptimizeCount = PhysicalRecordsUsed();
    Node->FOptimizeCost = ScanCost();
  }
  TKSDBOptimizeLevel level = olNone;
  switch (Node->FTokenType) {
    case etUNARY:
      if (Node->FTokenOperator == eoNOT) {
        TKSDBExprToken* child = Node->FLeftExpToken;
        // NOT is rated olPartial at best, even over an olFull child, and its cost adds the reading
        // of the child's counted records to the child's own cost.
        if (NodeLevel(child, Costs) != olNone) {
          level = olPartial;
          if (Costs) {
            Node->FOptimizeCount = child->FOptimizeCount;
            Node->FOptimizeCost = child->FOptimizeCost + RecordCost(child->FOptimizeCount);
          }
        }
      }
      break;
    case etBINARY:
      if (IsComparisonOperator(Node->FTokenOperator)) {
        level = ComparisonLevel(Node, Costs);
      } else if (Node->FTokenOperator == eoAND || Node->FTokenOperator == eoOR) {
        TKSDBExprToken* l = Node->FLeftExpToken;
        TKSDBExprToken* r = Node->FRightExpToken;
        TKSDBOptimizeLevel ll = NodeLevel(l, Costs);
        TKSDBOptimizeLevel rl = NodeLevel(r, Costs);
        if (Node->FTokenOperator == eoOR) {
          level = EvaluateOrOptimizeLevels(ll, rl);
          if (Costs && level != olNone) {
            // A record that meets both sides is counted twice, so this is an upper estimate: sides
            // of 300 and 200 give 500 even where they overlap.
            Node->FOptimizeCount = l->FOptimizeCount + r->FOptimizeCount;
            Node->FOptimizeCost = l->FOptimizeCost + r->FOptimizeCost;
          }
        } else if (!Costs) {
          level = EvaluateAndOptimizeLevels(ll, rl);
        } else {
          // The cheaper side narrows the other; when reading only its
          // records costs less than answering the other side, the other side
          // is answered by testing those records.
          auto demote = [this](TKSDBExprToken* cheap, TKSDBExprToken* dear) {
            // Example: the cheap side finds 100 records of 200 bytes, so reading them costs
            // 20,000. If the other side's index costs 28,000, that side becomes olNone with count
            // 100 and cost 20,000. BuildNodeSet hands the left side's set to the right side as its
            // restriction, so the saving comes when the cheap side stands on the left.
            if (RecordCost(cheap->FOptimizeCount) < dear->FOptimizeCost) {
              dear->FOptimizeLevel = olNone;
              dear->FOptimizeCount = cheap->FOptimizeCount;
              dear->FOptimizeCost = RecordCost(cheap->FOptimizeCount);
            }
          };
          if (l->FOptimizeCost < r->FOptimizeCost) {
            demote(l, r);
            Node->FOptimizeCost = l->FOptimizeCost + r->FOptimizeCost;
          } else if (r->FOptimizeCost < l->FOptimizeCost) {
            demote(r, l);
            Node->FOptimizeCost = l->FOptimizeCost + r->FOptimizeCost;
          } else {
            Node->FOptimizeCost = l->FOptimizeCost;
          }
          // Both conditions must hold, so no more records can match than the smaller side has.
          Node->FOptimizeCount = std::min(l->FOptimizeCount, r->FOptimizeCount);
          // The levels are read back from the nodes, not taken from ll and rl, because demote may
          // have set one of them to olNone.
          level = EvaluateAndOptimizeLevels(l->FOptimizeLevel, r->FOptimizeLevel);
        }
      }
      break;
    case etCOMPARE:
      level = CompareNodeLevel(Node, Costs);
      break;
    case etEXTBINARY:
      level = ExtendedLevel(Node, Costs);
      break;
    default:
      break;
  }
  Node->FOptimizeLevel = level;
  return level;
}

TKSDBOptimizeLevel TKSDBFilterOptimizer::ComparisonLevel(TKSDBExprToken* Node, bool Costs) {
  TKSDBExprToken* left = Node->FLeftExpToken;
  TKSDBExprToken* right = Node->FRightExpToken;
  if (KSDBIsTextSearchToken(left)) {
    if (!IsTextSearchCondition(Node)) return olNone;
    const TKSDBExprToken* column = left->GetArgumentExpToken(1);
    if (!FHost.IsTextIndexField(column->FFieldNumber)) return olNone;
    if (Costs) {
      FIndexPos = KSDB_TEXT_INDEX_POS;
      int32_t count = 0;
      // Without key statistics the count stays 0, and so does the cost, which makes the search
      // look cheapest in an AND.
      if (FHost.TextIndexHasKeyStatistics()) {
        count = FHost.GetTextSearchOptimizationCount(column->FFieldNumber, column->FFieldName,
                                                     ConstantText(left->GetArgumentExpToken(0)));
      }
      SetIndexCosts(Node, count, true);
    }
    return olFull;
  }
  // Only the form with the column on the left and the constant on the right is answered by an
  // index.
  if (!IsConstant(right)) return olNone;
  const TKSDBExprToken* column = nullptr;
  bool caseInsensitive = false;
  // UPPER or LOWER is looked through only for a case-insensitive node, and the index must then be
  // case-insensitive too: the keys of a case-sensitive one are not ordered by the folded text.
  if (Node->FCaseInsensitive && KSDBIsUpperOrLowerFieldToken(left)) {
    column = left->GetArgumentExpToken(0);
    caseInsensitive = true;
  } else if (left != nullptr && left->FTokenType == etFIELD) {
    column = left;
  }
  if (column == nullptr || !ChangeToIndexForFields(column->FFieldNumber, caseInsensitive, false)) return olNone;
  // Remembered so that BuildNodeSet can go back to the same index when it builds the set.
  Node->FOptimizeNumber = FIndexPos;
  if (Costs) SetIndexCosts(Node, GetOptimizationCount(Node->FTokenOperator, column, right, 0), true);
  return olFull;
}

TKSDBOptimizeLevel TKSDBFilterOptimizer::CompareNodeLevel(TKSDBExprToken* Node, bool Costs) {
  TKSDBExprToken* left = Node->FLeftExpToken;
  TKSDBExprToken* right = Node->FRightExpToken;
  if (!IsConstant(right)) return olNone;
  const TKSDBExprToken* column = nullptr;
  // Unlike in ComparisonLevel, a bare column keeps the node's own case flag, so a case-insensitive
  // comparison of a string column needs a case-insensitive index.
  bool caseInsensitive = Node->FCaseInsensitive;
  if (left != nullptr && left->FTokenType == etFIELD) {
    column = left;
  } else if (Node->FCaseInsensitive && KSDBIsUpperOrLowerFieldToken(left)) {
    column = left->GetArgumentExpToken(0);
    caseInsensitive = true;
  }
  if (column == nullptr || !ChangeToIndexForFields(column->FFieldNumber, caseInsensitive, false)) return olNone;
  Node->FOptimizeNumber = FIndexPos;
  const int32_t partial = Node->FPartialLength;
  // "Does not start with" has no range of its own. Its set is the inverse of the range that has
  // the prefix, so the level is partial and the cost includes the records.
  if (Node->FTokenOperator == eoNE && partial > 0) {
    if (Costs) SetIndexCosts(Node, GetOptimizationCount(eoNE, column, right, partial), true, true);
    return olPartial;
  }
  if (Costs) SetIndexCosts(Node, GetOptimizationCount(Node->FTokenOperator, column, right, partial), true);
  return olFull;
}

TKSDBOptimizeLevel TKSDBFilterOptimizer::ExtendedLevel(TKSDBExprToken* Node, bool Costs) {
  const TKSDBExprOperator op = Node->FTokenOperator;
  const bool list = op == eoIN || op == eoNOTIN;
  const bool between = op == eoBETWEEN || op == eoNOTBETWEEN;
  if (!list && !between) return olNone;
  const TKSDBExprToken* a0 = Node->GetArgumentExpToken(0);
  const TKSDBExprToken* column = nullptr;
  bool caseInsensitive = false;
  if (a0 != nullptr && a0->FTokenType == etFIELD) {
    column = a0;
  } else if (Node->FCaseInsensitive && KSDBIsUpperOrLowerFieldToken(a0)) {
    column = a0->GetArgumentExpToken(0);
    caseInsensitive = true;
  }
  if (column == nullptr) return olNone;
  const size_t count = Node->FArgumentExpTokens.size();
  // Argument 0 is the column. A list needs at least one value after it, and BETWEEN exactly two
  // bounds.
  if (list ? count < 2 : count != 3) return olNone;
  for (size_t i = 1; i < count; ++i) {
    if (!IsConstant(Node->FArgumentExpTokens[i])) return olNone;
  }
  if (!ChangeToIndexForFields(column->FFieldNumber, caseInsensitive, false)) return olNone;
  Node->FOptimizeNumber = FIndexPos;
  if (Costs) {
    int32_t n = 0;
    if (list) {
      for (size_t i = 1; i < count; ++i) {
        // The counts of the single values are added up. For NOT IN each value counts nearly the
        // whole table: three values present in 1,000 distinct keys give 3 times 999, or 2,997. It
        // is an estimate for comparing costs, not a number of records.
        n += GetOptimizationCount(op == eoIN ? eoEQ : eoNE, column, Node->FArgumentExpTokens[i], 0);
      }
    } else {
      // Each bound alone is counted and the smaller count taken, which cannot be below the true
      // number for BETWEEN. With keys 1 to 1,000 and BETWEEN 900 AND 950, the counts are 101 and
      // 950, so the estimate is 101 although 51 match.
      n = std::min(GetOptimizationCount(eoGE, column, Node->FArgumentExpTokens[1], 0),
                   GetOptimizationCount(eoLE, column, Node->FArgumentExpTokens[2], 0));
    }
    SetIndexCosts(Node, n, true);
  }
  return olFull;
}

// ---------------------------------------------------------------------------
// Reordering

bool TKSDBFilterOptimizer::RewriteExpression(TKSDBExprToken* NextToken, bool UseCosts) {
  // Brings the best leaf of an AND chain to the top left, then does the same for each operand. The
  // levels and costs must have been set by NodeLevel before. A node other than AND is left as it
  // is, so the operands of an OR are not reordered.
  if (NextToken == nullptr) return false;
  NextToken->FLevel = 1;
  if (!IsAndNode(NextToken)) return false;
  TKSDBExpressionServices& services = KSDBGetExpressionServices();
  bool changed = false;
  TKSDBExprToken* l = GetSmallestCost(NextToken, NextToken->FLeftExpToken, UseCosts);
  TKSDBExprToken* r = GetSmallestCost(NextToken, NextToken->FRightExpToken, UseCosts);
  TKSDBExprToken* best = CompareCosts(l, r, UseCosts);
  // The best leaf lies deeper on the left than the right candidate. In (A AND B) AND C with B
  // best, the exchange gives (A AND C) AND B and the swap then gives B AND (A AND C).
  if (best == l && l != r && r->FLevel < l->FLevel) {
    services.ExchangeExpressionTokens(l, r);
    services.SwapOperands(NextToken);
    changed = true;
  } else if (best == r && l != r) {
    // The best leaf is on the right. When it lies deeper than the left candidate the two trade
    // places: A AND (B AND C) with C best becomes C AND (B AND A). Otherwise swapping the operands
    // is enough, and the recursion orders what is inside them.
    if (l->FLevel < r->FLevel) {
      services.ExchangeExpressionTokens(l, r);
    } else {
      services.SwapOperands(NextToken);
    }
    changed = true;
  }
  // The operands are read again, as the moves above may have changed them. Both results are stored
  // before they are combined, since a short-circuited "or" would leave the right side unordered.
  const bool left = RewriteExpression(NextToken->FLeftExpToken, UseCosts);
  const bool right = RewriteExpression(NextToken->FRightExpToken, UseCosts);
  return changed || left || right;
}

TKSDBExprToken* TKSDBFilterOptimizer::GetSmallestCost(TKSDBExprToken* UpperToken, TKSDBExprToken* NextToken,
                                                      bool UseCosts) {
  // Goes down through nested ANDs only, so an OR or NOT below counts as one leaf with its own
  // level and cost. On the way it renews the parent links and depths that RewriteExpression needs
  // to move leaves.
  if (IsAndNode(NextToken)) {
    for (TKSDBExprToken* child : {NextToken->FLeftExpToken, NextToken->FRightExpToken}) {
      child->FUpperExpToken = NextToken;
      child->FLevel = NextToken->FLevel + 1;
    }
    return CompareCosts(GetSmallestCost(NextToken, NextToken->FLeftExpToken, UseCosts),
                        GetSmallestCost(NextToken, NextToken->FRightExpToken, UseCosts), UseCosts);
  }
  NextToken->FUpperExpToken = UpperToken;
  return NextToken;
}

TKSDBExprToken* TKSDBFilterOptimizer::CompareCosts(TKSDBExprToken* LeftToken, TKSDBExprToken* RightToken,
                                                   bool UseCosts) {
  const TKSDBOptimizeLevel l = LeftToken->FOptimizeLevel;
  const TKSDBOptimizeLevel r = RightToken->FOptimizeLevel;
  // A cheaper right side wins unless no index answers it while one answers the left: a leaf that
  // needs a scan should not displace an indexed one just for its estimate.
  if (UseCosts && LeftToken->FOptimizeCost != RightToken->FOptimizeCost) {
    if (RightToken->FOptimizeCost < LeftToken->FOptimizeCost && (r != olNone || l == olNone)) return RightToken;
    return LeftToken;
  }
  // With equal or unused costs the better level wins, in the order olNone, olPartial, olFull. A
  // tie goes to the left, so equal leaves are not swapped back and forth.
  if ((l == olNone && r != olNone) || (l == olPartial && r == olFull)) return RightToken;
  return LeftToken;
}

// ---------------------------------------------------------------------------
// Index choice and counts

bool TKSDBFilterOptimizer::ChangeToIndexForFields(uint16_t FieldNum, bool IsCaseInsensitive, bool AnyIndex) {
  // Among the indexes whose first key field is the column, takes the one with the smallest key, as
  // it has the fewest bytes to read; the first found wins a tie. On failure FIndexPos is
  // unchanged.
  TKSDBIndexNavigator& nav = FHost.FilterNavigator();
  int32_t best = -1;
  uint16_t bestSize = 0;
  for (int32_t pos = 0; pos < nav.SlotCount(); ++pos) {
    const TKSDBKeyProperties& p = nav.KeyPropertiesAt(pos);
    // A slot without key fields is passed over before its first field is looked at.
    if (p.FKeyFieldCount == 0 || p.FKeyFields[0] != FieldNum) continue;
    const bool isString = p.FKeyFieldDefinitions[0]->DataType == KSDB_TYPE_STRING;
    // Case matters only for string columns; for other types both kinds of index order the keys
    // alike.
    if (!AnyIndex && p.FKeyCaseInsensitive != IsCaseInsensitive && isString) continue;
    if (best < 0 || p.FKeySize < bestSize) {
      best = pos;
      bestSize = p.FKeySize;
    }
  }
  if (best < 0) return false;
  FIndexPos = best;
  return true;
}

const TKSDBFieldDefinition* TKSDBFilterOptimizer::FirstKeyField() const { return Props().FKeyFieldDefinitions[0]; }

// The width leaves out the flag byte in front of the field, so the field ends at byte KeyWidth and
// the next one starts at KeyWidth + 1.
int32_t TKSDBFilterOptimizer::FirstKeyWidth() const {
  if (IsTextIndex()) return kTextKeyWidth;
  return KSDBKeyWidth(*FirstKeyField());
}

bool TKSDBFilterOptimizer::FirstFieldDescending() const {
  return !IsTextIndex() && Props().FKeyDescendingFields[0];
}

void TKSDBFilterOptimizer::ConstantKey(const TKSDBExprToken* Constant, const TKSDBExprToken*, uint8_t* Key) const {
  FieldConstantKey(Constant, 0, Key);
}

// Writes one field's part of a key, the flag byte and then the key form of the value. The index
// properties decide case folding and locale, so the result fits only the index active now. The
// constant must not be null, because the flag is set to 1.
void TKSDBFilterOptimizer::FieldConstantKey(const TKSDBExprToken* Constant, int32_t FieldIndex, uint8_t* Key) const {
  const TKSDBFieldDefinition& field = *Props().FKeyFieldDefinitions[FieldIndex];
  const TKSDBKeyProperties& p = Props();
  // The value as it would stand in a record: a string is cut to what the
  // field holds, other values take the field's size.
  std::vector<uint8_t> value(static_cast<size_t>(std::max<int32_t>(field.DataSize, 16)) + 1, 0);
  if (field.DataType == KSDB_TYPE_STRING) {
    std::string text = ConstantText(Constant);
    if (field.DataSize > 0) {
      // One byte of the field is kept for the terminator: a DataSize of 21 leaves at most 20
      // characters. A longer constant is cut just as the stored value would be.
      text.resize(std::min(text.size(), static_cast<size_t>(field.DataSize - 1)));
    }
    std::memcpy(value.data(), text.data(), text.size());
  } else {
    // Bounded by the declared size, the constant's buffer and the local buffer. Bytes not copied
    // stay zero.
    const int32_t n = std::max(0, std::min({Constant->FDataSize, Constant->ValueBufferSize(),
                                            static_cast<int32_t>(value.size())}));
    if (n > 0) std::memcpy(value.data(), Constant->Value(), static_cast<size_t>(n));
  }
  Key[0] = 1;
  KSDBKeyForm(field, value.data(), p.FKeyCaseInsensitive, p.FLocaleID, Key + 1);
}

int32_t TKSDBFilterOptimizer::GetOptimizationCount(TKSDBExprOperator Operator, const TKSDBExprToken* FieldToken,
                                                   const TKSDBExprToken* ConstantToken, int32_t PartialLength) {
  // Zero stands for "not known" here as well as for "no match", so an index without statistics
  // appears to cost nothing.
  if (IsTextIndex() || Props().FNoKeyStatistics) return 0;
  const uint8_t type = FirstKeyField()->DataType;
  const bool isString = type == KSDB_TYPE_STRING;
  const bool isNull = ConstantToken == nullptr || ConstantToken->FIsNull;
  // No value orders below or above null for types other than strings, so both strict comparisons
  // find nothing. A string null counts as the lowest value: nothing is below it, but "> NULL"
  // finds the values above it.
  if (isNull && ((!isString && (Operator == eoGT || Operator == eoLT)) || (isString && Operator == eoLT))) return 0;
  TKeyBuffer low = NewKey(), high = NewKey();
  if (!isNull) ConstantKey(ConstantToken, FieldToken, low.data());
  const int32_t width = FirstKeyWidth();
  if (Operator == eoNE && !isNull) {
    if (PartialLength > 0) {
      SetKeyRange(eoNE, type, false, false, low.data(), high.data(), PartialLength, width);
      // Counts the keys with the prefix and takes them from the records in use: 1,000 in use and
      // 120 with the prefix give 880. The lower limit of 0 covers statistics that exceed the
      // record count.
      return std::max(0, PhysicalRecordsUsed() - CountKeysInRange(low.data(), high.data()));
    }
    // Inequality is two ranges, below and above the constant. Both start from the constant's key,
    // so the copy must be taken before SetKeyRange overwrites low. Nulls are included, as they
    // differ from the constant.
    TKeyBuffer low2 = low, high2 = NewKey();
    SetKeyRange(eoLT, type, true, false, low.data(), high.data(), 0, width);
    SetKeyRange(eoGT, type, true, false, low2.data(), high2.data(), 0, width);
    return CountKeysInRange(low.data(), high.data()) + CountKeysInRange(low2.data(), high2.data());
  }
  SetKeyRange(Operator, type, false, isNull, low.data(), high.data(), PartialLength, width);
  return CountKeysInRange(low.data(), high.data());
}

int32_t TKSDBFilterOptimizer::CountKeysInRange(const uint8_t* Low, const uint8_t* High) {
  return FHost.FilterNavigator().TreeAt(FIndexPos).CountKeysInRange(Low, High);
}

void TKSDBFilterOptimizer::AddKeysInRangeToSet(const uint8_t* Low, const uint8_t* High, TKSDBSparseBitmap& Set) {
  // The tree's walk starts the set afresh when the index changes under it,
  // so each range goes into a set of its own first.
  TKSDBSparseBitmap range;
  // Given the same size as Set, so that the two can be combined bit for bit.
  range.SetBitCount(Set.BitCount());
  FHost.FilterNavigator().TreeAt(FIndexPos).AddKeysInRangeToSet(Low, High, range);
  Set.OrBits(range);
  // The read lock is kept after the walk only under strict change detection.
  if (!FHost.StrictChangeDetection()) FHost.ReadUnlockTable();
}

void TKSDBFilterOptimizer::BuildEqualityList(const std::vector<const TKSDBExprToken*>& Constants,
                                             std::vector<int32_t>& Records, bool KeyOrder) {
  Records.clear();
  const TKSDBKeyProperties& p = Props();
  // A full-text index, an empty list or more constants than the key has fields gives an empty
  // result, not an error.
  if (IsTextIndex() || Constants.empty() || Constants.size() > p.FKeyFieldCount) return;
  TKeyBuffer low = NewKey();
  int32_t length = 0;
  for (size_t i = 0; i < Constants.size(); ++i) {
    // A null among the constants ends the search with an empty list, since nothing equals null.
    if (Constants[i] == nullptr || Constants[i]->FIsNull) return;
    FieldConstantKey(Constants[i], static_cast<int32_t>(i), low.data() + length);
    // Each field takes its width plus the flag byte. With widths 4 and 10 the second field starts
    // at byte 5 and the common prefix is 16 bytes long.
    length += KSDBKeyWidth(*p.FKeyFieldDefinitions[i]) + 1;
  }
  // Both ends share the prefix. Filling the rest with the lowest and the highest bytes makes the
  // range take in every key that begins with it, whatever the remaining fields hold.
  TKeyBuffer high = low;
  Keys().FillLowKeyFrom(low.data(), length);
  Keys().FillHighKeyFrom(high.data(), length);
  FHost.FilterNavigator().TreeAt(FIndexPos).AddKeysInRangeToList(low.data(), high.data(), Records);
  if (!FHost.StrictChangeDetection()) FHost.ReadUnlockTable();
  const int32_t used = PhysicalRecordsUsed();
  // Drops numbers that cannot name a physical record now in use.
  std::erase_if(Records, [used](int32_t n) { return n <= 0 || n > used; });
  // In key order the numbers stay as the index gave them; otherwise callers get them ascending. A
  // list that is already in order is not sorted again.
  if (!KeyOrder && !std::is_sorted(Records.begin(), Records.end())) std::sort(Records.begin(), Records.end());
}

// ---------------------------------------------------------------------------
// Sets from key ranges

void TKSDBFilterOptimizer::BuildComparisonSet(TKSDBSparseBitmap& Set, TKSDBExprOperator Operator,
                                              int32_t PartialLength, const TKSDBExprToken* Constant,
                                              const TKSDBExprToken* Column) {
  // The cases follow GetOptimizationCount one by one, so that the estimate and the set describe
  // the same ranges. A change to one needs the same change in the other.
  Set.ClearBits();
  TKeyBuffer low = NewKey(), high = NewKey();
  const uint8_t type = FirstKeyField()->DataType;
  const bool isString = type == KSDB_TYPE_STRING;
  const bool isNull = Constant == nullptr || Constant->FIsNull;
  if (isNull && ((!isString && (Operator == eoGT || Operator == eoLT)) || (isString && Operator == eoLT))) return;
  if (!isNull) ConstantKey(Constant, Column, low.data());
  const int32_t width = FirstKeyWidth();
  if (Operator == eoNE && !isNull) {
    if (PartialLength > 0) {
      SetKeyRange(eoNE, type, false, false, low.data(), high.data(), PartialLength, width);
      AddKeysInRangeToSet(low.data(), high.data(), Set);
      // Inverting also turns on the bits of deleted records, which have to be taken out again.
      // Records with a null in the column stay in, as their keys do not have the prefix.
      Set.NotBits();
      FOwner.RemoveDeletedRecordsFromSet(Set);
      return;
    }
    // As in the count, low is copied before it is overwritten. Each range is added to the set, so
    // the two together are everything but the constant.
    TKeyBuffer low2 = low, high2 = NewKey();
    SetKeyRange(eoLT, type, true, false, low.data(), high.data(), 0, width);
    SetKeyRange(eoGT, type, true, false, low2.data(), high2.data(), 0, width);
    AddKeysInRangeToSet(low.data(), high.data(), Set);
    AddKeysInRangeToSet(low2.data(), high2.data(), Set);
    return;
  }
  SetKeyRange(Operator, type, false, isNull, low.data(), high.data(), PartialLength, width);
  AddKeysInRangeToSet(low.data(), high.data(), Set);
}

void TKSDBFilterOptimizer::BuildBetweenSet(TKSDBSparseBitmap& Set, TKSDBExprOperator Operator,
                                           const TKSDBExprToken* Lower, const TKSDBExprToken* Upper,
                                           const TKSDBExprToken* Column) {
  Set.ClearBits();
  TKeyBuffer low = NewKey(), high = NewKey();
  const uint8_t type = FirstKeyField()->DataType;
  const bool lowerNull = Lower == nullptr || Lower->FIsNull;
  const bool upperNull = Upper == nullptr || Upper->FIsNull;
  if (!lowerNull) ConstantKey(Lower, Column, low.data());
  if (!upperNull) ConstantKey(Upper, Column, high.data());
  // With exactly one null bound, a type other than string can match neither way, so the set stays
  // empty. For strings a null bound is simply the lowest value.
  if (type != KSDB_TYPE_STRING && lowerNull != upperNull) return;
  const int32_t width = FirstKeyWidth();
  if (Operator == eoNOTBETWEEN) {
    // NOT BETWEEN 10 AND 20 is the range below 10 and the range above 20. The second starts from
    // the upper bound, which must be copied out of high before the first SetKeyRange writes there.
    TKeyBuffer low2 = high, high2 = NewKey();
    SetKeyRange(eoLT, type, true, lowerNull, low.data(), high.data(), 0, width);
    SetKeyRange(eoGT, type, true, upperNull, low2.data(), high2.data(), 0, width);
    // A null bound leaves its range out for types other than strings; when both are null the set
    // stays empty.
    if (!(lowerNull && type != KSDB_TYPE_STRING)) AddKeysInRangeToSet(low.data(), high.data(), Set);
    if (!(upperNull && type != KSDB_TYPE_STRING)) AddKeysInRangeToSet(low2.data(), high2.data(), Set);
    return;
  }
  SetKeyRange(eoBETWEEN, type, false, lowerNull && upperNull, low.data(), high.data(), 0, width);
  AddKeysInRangeToSet(low.data(), high.data(), Set);
}

// ---------------------------------------------------------------------------
// Key ranges

void TKSDBFilterOptimizer::SetKeyRange(TKSDBExprOperator Operator, uint8_t DataType, bool IncludeNulls,
                                       bool ConstantIsNull, uint8_t* Low, uint8_t* High, int32_t PartialLength,
                                       int32_t KeyWidth) {
  // On entry Low holds the constant's key, and for BETWEEN High holds the upper bound; on return
  // both are the ends of a range that includes them. FIndexPos must already be on the index the
  // keys were made for.
  const int32_t size = IsTextIndex() ? KSDB_TEXT_KEY_SIZE : Props().FKeySize;
  const bool isString = DataType == KSDB_TYPE_STRING;
  // Byte 0 is the flag, so a prefix of 3 characters stands in bytes 1 to 3 and c is 4. A string
  // then steps at byte c - 1, its last compared character, and other types at byte c, the last
  // byte of the field.
  const int32_t c = PartialLength > 0 ? PartialLength + 1 : KeyWidth;
  const bool descending = FirstFieldDescending();
  TKSDBExprOperator op = Operator;
  // Apart from strings, "at least null" and "at most null" hold only for null itself, so they
  // become an equality.
  if (!isString && ConstantIsNull && (op == eoGE || op == eoLE)) op = eoEQ;
  switch (op) {
    case eoBETWEEN:
    case eoNOTBETWEEN:
      // A descending index has the upper bound first, so the ends trade places.
      if (descending) std::swap_ranges(Low, Low + size, High);
      break;
    case eoGT:
    case eoLT:
    case eoGE:
    case eoLE: {
      if (descending) op = Mirror(op);
      // The stepping below changes Low in place, while a collation needs the original key to
      // compare against.
      TKeyBuffer start(Low, Low + size);
      // As the ends are inclusive, a strict comparison starts at the next key: for an integer ">
      // 5" the range begins at the key of 6.
      if (op == eoGT) {
        if (ConstantIsNull) {
          // Nulls have flag 0 and come first in an ascending index, so flag 1 starts the range
          // just after them.
          if (!descending) Low[0] = 1;
        } else {
          SetNextKeyAbove(Low, start.data(), c, DataType);
        }
      } else if (op == eoLT) {
        if (ConstantIsNull) {
          // In a descending index the nulls come last. This is "> NULL" after mirroring, and flag
          // 1 ends the range just before them.
          if (descending) Low[0] = 1;
        } else {
          SetNextKeyBelow(Low, start.data(), c, DataType);
        }
      }
      // The constant's key becomes the upper end here and the range starts at the lowest key of
      // the index; for the other two operators it is the lower end.
      if (op == eoLT || op == eoLE) {
        std::memcpy(High, Low, static_cast<size_t>(size));
        SetLowestKey(Low);
      } else {
        SetHighestKey(High);
      }
      // The extreme keys reach into the nulls. A flag of 1 at both ends keeps those out for types
      // whose nulls match no ordering; string nulls stay, as they count as the lowest value.
      if (!IncludeNulls && !isString &&
          (op == eoGT || op == eoLT || ((op == eoGE || op == eoLE) && !ConstantIsNull))) {
        Low[0] = 1;
        High[0] = 1;
      }
      break;
    }
    case eoEQ:
    case eoNE:
      std::memcpy(High, Low, static_cast<size_t>(size));
      // "Not null" is every key with flag 1; the fill from byte 1 below opens the rest of the key.
      if (op == eoNE && ConstantIsNull) {
        Low[0] = 1;
        High[0] = 1;
      }
      break;
    default:
      break;
  }
  // Everything from this byte on is free to vary. For a field of width 4 bytes 0 to 4 are fixed
  // and the fill starts at 5, so later key fields do not narrow the range. A prefix of 3 fills
  // from 4, and a null from 1, just after the flag.
  const int32_t fill = ConstantIsNull ? 1 : (PartialLength > 0 ? PartialLength + 1 : KeyWidth + 1);
  Keys().FillLowKeyFrom(Low, fill);
  Keys().FillHighKeyFrom(High, fill);
}

void TKSDBFilterOptimizer::SetLowestKey(uint8_t* Key) const { SetExtremeKey(Key, false); }

void TKSDBFilterOptimizer::SetHighestKey(uint8_t* Key) const { SetExtremeKey(Key, true); }

// The key that sorts first (Highest false) or last in the active index: each
// field's flag and bytes at that end of its order, reversed for a descending
// field, and the padding after the fields likewise.
void TKSDBFilterOptimizer::SetExtremeKey(uint8_t* Key, bool Highest) const {
  const TKSDBKeyProperties& p = Props();
  // The ends of the character order are the first and last entries of the map, which need not be
  // the bytes 0 and 255.
  const uint8_t lowest = p.FCharMap ? p.FCharMap[0] : 0;
  const uint8_t highest = p.FCharMap ? p.FCharMap[255] : 255;
  const uint8_t edge = Highest ? 255 : 0;
  if (IsTextIndex()) {
    std::memset(Key, edge, kTextKeyWordStart);
    std::memset(Key + kTextKeyWordStart, Highest ? highest : lowest, kTextKeyIDStart - kTextKeyWordStart);
    std::memset(Key + kTextKeyIDStart, edge, KSDB_TEXT_KEY_SIZE - kTextKeyIDStart);
    return;
  }
  int32_t o = 0;
  for (int i = 0; i < p.FKeyFieldCount; ++i) {
    const TKSDBFieldDefinition* f = p.FKeyFieldDefinitions[i];
    const int32_t w = KSDBKeyWidth(*f);
    const bool isString = f->DataType == KSDB_TYPE_STRING;
    // True when this end of the index holds the field's greatest value: the high end of an
    // ascending field or the low end of a descending one.
    const bool top = Highest != static_cast<bool>(p.FKeyDescendingFields[i]);
    Key[o] = top ? 1 : 0;
    std::memset(Key + o + 1, isString ? (top ? highest : lowest) : (top ? 255 : 0), static_cast<size_t>(w));
    o += w + 1;
  }
  if (p.FKeySize > o) std::memset(Key + o, edge, static_cast<size_t>(p.FKeySize - o));
}

void TKSDBFilterOptimizer::SetNextKeyAbove(uint8_t* Key, const uint8_t* StartingKey, int32_t C, uint8_t DataType) {
  const bool isString = DataType == KSDB_TYPE_STRING;
  // Without a locale different characters never compare equal, so the single step at the end of
  // the method is enough.
  if (isString && !IsTextIndex() && Props().FLocaleID != 0) {
    // Under a collation a step in the character map may land on an equal
    // character; step on until the key sorts above the start.  Every step
    // raises the key in map order, so 256 steps reach the top.
    for (int i = 0; i < 256; ++i) {
      IncrementKey(Key, C - 1, C);
      if (Keys().CompareKeyBuffers(Key, StartingKey, Props().FKeySize) > 0) return;
    }
    return;
  }
  // The last argument is the byte after the stepped one in both cases: a string steps at C - 1,
  // other types at C.
  if (isString) IncrementKey(Key, C - 1, C);
  else IncrementKey(Key, C, C + 1);
}

void TKSDBFilterOptimizer::SetNextKeyBelow(uint8_t* Key, const uint8_t* StartingKey, int32_t C, uint8_t DataType) {
  const bool isString = DataType == KSDB_TYPE_STRING;
  if (isString && !IsTextIndex() && Props().FLocaleID != 0) {
    // Mirrors SetNextKeyAbove: a character one place lower in the map may still compare equal to
    // the start, so steps go on until the whole key sorts below it.
    for (int i = 0; i < 256; ++i) {
      DecrementKey(Key, C - 1, C);
      if (Keys().CompareKeyBuffers(Key, StartingKey, Props().FKeySize) < 0) return;
    }
    return;
  }
  if (isString) DecrementKey(Key, C - 1, C);
  else DecrementKey(Key, C, C + 1);
}

// Tells how the byte at Position is to be stepped. A position past the last field is treated as a
// plain ascending byte.
void TKSDBFilterOptimizer::FieldAt(int32_t Position, bool& IsString, bool& Descending) const {
  IsString = false;
  Descending = false;
  if (IsTextIndex()) {
    IsString = Position >= kTextKeyWordStart && Position < kTextKeyIDStart;
    return;
  }
  const TKSDBKeyProperties& p = Props();
  int32_t o = 0;
  for (int i = 0; i < p.FKeyFieldCount; ++i) {
    const TKSDBFieldDefinition* f = p.FKeyFieldDefinitions[i];
    const int32_t w = KSDBKeyWidth(*f);
    // A field runs from its flag at o to o + w. With widths 4 and 10 the first takes bytes 0 to 4
    // and the second 5 to 15, of which 5 is the flag.
    if (Position >= o && Position <= o + w) {
      // A flag byte steps as a plain byte in its field's direction.
      IsString = f->DataType == KSDB_TYPE_STRING && Position > o;
      Descending = p.FKeyDescendingFields[i];
      return;
    }
    o += w + 1;
  }
}

void TKSDBFilterOptimizer::IncrementKey(uint8_t* Key, int32_t Position, int32_t FillPosition) const {
  StepKey(Key, Position, FillPosition, true);
}

void TKSDBFilterOptimizer::DecrementKey(uint8_t* Key, int32_t Position, int32_t FillPosition) const {
  StepKey(Key, Position, FillPosition, false);
}

// Moves Key one step up (Up) or down in index order at Position.  A byte of a
// descending field moves the other way; a byte already at the end of its
// range wraps and carries to the byte before it, and a carry out of the first
// byte fills the key from FillPosition with that end.
void TKSDBFilterOptimizer::StepKey(uint8_t* Key, int32_t Position, int32_t FillPosition, bool Up) const {
  const uint8_t lowest = Props().FCharMap ? Props().FCharMap[0] : 0;
  const uint8_t highest = Props().FCharMap ? Props().FCharMap[255] : 255;
  int32_t pos = Position;
  bool isString = false, desc = false;
  while (pos > 0) {
    FieldAt(pos, isString, desc);
    uint8_t& b = Key[pos];
    // The stored byte rises when the step goes up in an ascending field or down in a descending
    // one.
    const bool rise = Up != desc;
    // Works like carrying in a sum: stepping the bytes 4, 255 up turns the last into 0 and moves
    // on to the one before, which becomes 5 after the loop.
    if (rise && !isString && b == 255) b = 0;
    else if (rise && isString && IsHighestChar(b)) b = lowest;
    else if (!rise && !isString && b == 0) b = 255;
    else if (!rise && isString && IsLowestChar(b)) b = highest;
    else break;
    --pos;
  }
  // The carry may have moved into another field or onto a flag byte, so the type and direction are
  // determined again.
  FieldAt(pos, isString, desc);
  uint8_t& b = Key[pos];
  const bool rise = Up != desc;
  if (rise && !isString) {
    // There is no byte left to carry into. The bytes before FillPosition go back to 255, so a key
    // at the top stays there and does not wrap round to the bottom.
    if (b == 255) std::memset(Key, 255, static_cast<size_t>(FillPosition));
    else ++b;
  } else if (rise) {
    if (IsHighestChar(b)) Keys().FillHighKeyFrom(Key, FillPosition);
    else b = NextChar(b);
  } else if (!isString) {
    if (b == 0) std::memset(Key, 0, static_cast<size_t>(FillPosition));
    else --b;
  } else {
    if (IsLowestChar(b)) Keys().FillLowKeyFrom(Key, FillPosition);
    else b = PriorChar(b);
  }
}

// ---------------------------------------------------------------------------
// Characters

namespace {

// Under a locale two different bytes may rank as equal. Without a map or locale only identical
// bytes do.
bool SameChar(const TKSDBKeyProperties& p, uint8_t a, uint8_t b) {
  if (a == b) return true;
  if (p.FCharMap == nullptr || p.FLocaleID == 0) return false;
  const char ca = static_cast<char>(a), cb = static_cast<char>(b);
  return KSDBLocaleCompareStr(p.FLocaleID, std::string_view(&ca, 1), std::string_view(&cb, 1), false, 0) == 0;
}

// Without a map a byte's value is its own place in the order.
uint8_t MapAt(const TKSDBKeyProperties& p, int32_t i) {
  return p.FCharMap ? p.FCharMap[i] : static_cast<uint8_t>(i);
}

}  // namespace

// Finds the place of a character in the map by searching it; a character that is not there gets
// rank 0.
int32_t TKSDBFilterOptimizer::CharRank(uint8_t C) const {
  const TKSDBKeyProperties& p = Props();
  if (p.FCharMap == nullptr) return C;
  for (int32_t i = 0; i < 256; ++i) {
    if (p.FCharMap[i] == C) return i;
  }
  return 0;
}

// Passes over characters that compare equal to C, as they would not move the key. At the end of
// the map it returns C itself, so StepKey checks IsHighestChar first and carries instead.
uint8_t TKSDBFilterOptimizer::NextChar(uint8_t C) const {
  const TKSDBKeyProperties& p = Props();
  for (int32_t i = CharRank(C) + 1; i < 256; ++i) {
    if (!SameChar(p, MapAt(p, i), C)) return MapAt(p, i);
  }
  return C;
}

uint8_t TKSDBFilterOptimizer::PriorChar(uint8_t C) const {
  const TKSDBKeyProperties& p = Props();
  for (int32_t i = CharRank(C) - 1; i >= 0; --i) {
    if (!SameChar(p, MapAt(p, i), C)) return MapAt(p, i);
  }
  return C;
}

// Compared as equals, not by rank, so a character that ties with the first one also wraps.
// Otherwise PriorChar would return it unchanged and the step would go nowhere.
bool TKSDBFilterOptimizer::IsLowestChar(uint8_t C) const { return SameChar(Props(), C, MapAt(Props(), 0)); }

bool TKSDBFilterOptimizer::IsHighestChar(uint8_t C) const { return SameChar(Props(), C, MapAt(Props(), 255)); }

// ---------------------------------------------------------------------------
// Node sets

bool TKSDBFilter::BuildNodeSet(TKSDBExprToken* Node, const TKSDBSparseBitmap* Restriction) {
  // The result says whether the node's set was built anew, which tells the parent to combine its
  // own set again. False means the set kept from before still holds, or that there is no node.
  if (Node == nullptr) return false;
  TKSDBExpressionServices& services = KSDBGetExpressionServices();
  TKSDBCursorFilters& cursor = *FCursor;
  TKSDBFilterOptimizer& optimizer = cursor.Optimizer();
  const int32_t bitCount = FFilterBitmap->BitCount();
  // A set made over a restriction holds only part of the node's records;
  // a later build without one must not take it for the whole answer.
  auto evaluatedNeedsBuild = [&](bool made) {
    // A set under a restriction is rebuilt each time, since the records it was made over may have
    // changed.
    if (made || Restriction != nullptr) return true;
    return FPartialNodeSets.count(Node) != 0;
  };
  // Must run after every build that may be restricted, as evaluatedNeedsBuild relies on it: a
  // build without a restriction takes the node off the list again.
  auto noteRestriction = [&]() {
    if (Restriction != nullptr) FPartialNodeSets.insert(Node);
    else FPartialNodeSets.erase(Node);
  };

  if (!services.HasFieldReference(Node)) {
    const bool made = Node->CheckBitmap();
    if (!evaluatedNeedsBuild(made)) return false;
    TKSDBSparseBitmap& set = *Node->Bitmap();
    services.EvaluateExpressionTree(Node, nullptr, cursor.Host().FilterLocaleID(), TKSDBFieldValueCallback(),
                                    nullptr);
    // A null result counts as false, and so gives an empty set.
    const bool truth = !Node->FIsNull && Node->Value() != nullptr && (Node->Value()[0] | Node->Value()[1]) != 0;
    if (!truth) {
      set.SetBitCount(bitCount);
      set.ClearBits();
    } else if (Restriction != nullptr) {
      // A condition that is true for every record leaves the restriction as it is.
      set.Assign(*Restriction);
      set.SetBitCount(bitCount);
    } else {
      set.SetBitCount(bitCount);
      // Setting all bits takes in deleted records as well, so they are removed next.
      set.SetBits();
      cursor.RemoveDeletedRecordsFromSet(set);
    }
    noteRestriction();
    return true;
  }

  auto scan = [&](bool made) {
    if (!evaluatedNeedsBuild(made)) return false;
    TKSDBSparseBitmap& set = *Node->Bitmap();
    // The set starts as the restriction, and the scan tests only the records in it. This is where
    // a side demoted in NodeLevel saves its cost.
    if (Restriction != nullptr) {
      set.Assign(*Restriction);
      set.SetBitCount(bitCount);
      cursor.ScanRecordsIntoSet(set, Node, nullptr, true);
    } else {
      set.SetBitCount(bitCount);
      cursor.ScanRecordsIntoSet(set, Node, nullptr, false);
    }
    noteRestriction();
    return true;
  };

  if (Node->FOptimizeLevel == olNone) return scan(Node->CheckBitmap());

  const TKSDBExprOperator op = Node->FTokenOperator;
  if (Node->FTokenType == etUNARY && op == eoNOT) {
    const bool made = Node->CheckBitmap();
    // The child is built without the restriction. Inverting a partial set would turn on the
    // records outside it, which were never tested.
    const bool child = BuildNodeSet(Node->FLeftExpToken, nullptr);
    if (!child && !made) return false;
    TKSDBSparseBitmap& set = *Node->Bitmap();
    set.Assign(*Node->FLeftExpToken->Bitmap());
    set.SetBitCount(bitCount);
    set.NotBits();
    cursor.RemoveDeletedRecordsFromSet(set);
    return true;
  }
  if (Node->FTokenType == etBINARY && (op == eoAND || op == eoOR)) {
    // A newly made set is still unfilled, so it must be combined below even when neither child has
    // changed.
    const bool made = Node->CheckBitmap();
    // The left side comes first because its finished set is the restriction for the right side of
    // an AND. For an OR the right side gets none, as it must also find records that the left side
    // lacks; an AND further up removes what lies outside its other side.
    const bool left = BuildNodeSet(Node->FLeftExpToken, Restriction);
    const bool right =
        BuildNodeSet(Node->FRightExpToken, op == eoAND ? Node->FLeftExpToken->Bitmap() : nullptr);
    if (!left && !right && !made) return false;
    TKSDBSparseBitmap& set = *Node->Bitmap();
    set.Assign(*Node->FLeftExpToken->Bitmap());
    set.SetBitCount(bitCount);
    if (op == eoAND) set.AndBits(*Node->FRightExpToken->Bitmap());
    else set.OrBits(*Node->FRightExpToken->Bitmap());
    return true;
  }

  // Index-answered leaves: built once, kept until discarded.
  const bool made = Node->CheckBitmap();
  // The restriction plays no part from here on: an index range gives the node's complete answer,
  // and the AND above narrows it. That is why these sets can be kept and are not noted as partial.
  if (!made) return false;
  TKSDBSparseBitmap& set = *Node->Bitmap();
  set.SetBitCount(bitCount);
  optimizer.StartFromCursorIndex();
  // Puts the optimizer on the node's index; false when no index fits any
  // more (the indexes changed since the levels were set).
  auto useIndex = [&](const TKSDBExprToken* column, bool caseInsensitive) {
    TKSDBIndexNavigator& nav = cursor.Host().FilterNavigator();
    const int32_t chosen = Node->FOptimizeNumber;
    // The remembered position is used only if it is still a valid slot whose first key field is
    // this column; indexes may have been added or dropped in between.
    if (chosen >= 0 && chosen < nav.SlotCount() && nav.KeyPropertiesAt(chosen).FKeyFieldCount > 0 &&
        nav.KeyPropertiesAt(chosen).FKeyFields[0] == column->FFieldNumber) {
      optimizer.SetIndexPos(chosen);
      return true;
    }
    if (!optimizer.ChangeToIndexForFields(column->FFieldNumber, caseInsensitive, false)) return false;
    Node->FOptimizeNumber = optimizer.IndexPos();
    return true;
  };
  // Scans the whole table even under a restriction, since the set is kept and later taken for the
  // complete answer.
  auto fallBack = [&]() {
    set.SetBitCount(bitCount);
    cursor.ScanRecordsIntoSet(set, Node, nullptr, false);
    return true;
  };

  if (Node->FTokenType == etBINARY && op >= eoEQ && op <= eoLE) {
    TKSDBExprToken* left = Node->FLeftExpToken;
    if (KSDBIsTextSearchToken(left)) {
      const TKSDBExprToken* column = left->GetArgumentExpToken(1);
      if (column == nullptr) return fallBack();
      cursor.Host().BuildTextSearchSet(set, column->FFieldNumber, ConstantText(left->GetArgumentExpToken(0)),
                                       column->FFieldName);
      return true;
    }
    const TKSDBExprToken* column = KSDBComparedColumn(left, Node->FCaseInsensitive);
    if (column == nullptr || !useIndex(column, Node->FCaseInsensitive)) return fallBack();
    optimizer.BuildComparisonSet(set, op, 0, Node->FRightExpToken, column);
    return true;
  }
  if (Node->FTokenType == etCOMPARE) {
    TKSDBExprToken* left = Node->FLeftExpToken;
    const TKSDBExprToken* column = nullptr;
    bool caseInsensitive = Node->FCaseInsensitive;
    if (Node->FCaseInsensitive && KSDBIsUpperOrLowerFieldToken(left)) {
      column = left->GetArgumentExpToken(0);
      caseInsensitive = true;
    } else {
      column = KSDBComparedColumn(left, false);
    }
    if (column == nullptr || !useIndex(column, caseInsensitive)) return fallBack();
    optimizer.BuildComparisonSet(set, op, Node->FPartialLength, Node->FRightExpToken, column);
    return true;
  }
  if (Node->FTokenType == etEXTBINARY) {
    const TKSDBExprToken* a0 = Node->GetArgumentExpToken(0);
    const TKSDBExprToken* column = KSDBComparedColumn(a0, Node->FCaseInsensitive);
    // They differ only when UPPER or LOWER was stripped, and that calls for a case-insensitive
    // index. A null column differs too, but falls back on the next line.
    const bool caseInsensitive = column != a0;
    if (column == nullptr || !useIndex(column, caseInsensitive)) return fallBack();
    if (op == eoIN || op == eoNOTIN) {
      for (size_t i = 1; i < Node->FArgumentExpTokens.size(); ++i) {
        TKSDBExprToken* value = Node->FArgumentExpTokens[i];
        // Each value needs a set of its own, because BuildComparisonSet clears the one it is
        // given.
        TKSDBSparseBitmap valueSet;
        valueSet.SetBitCount(bitCount);
        optimizer.BuildComparisonSet(valueSet, op == eoIN ? eoEQ : eoNE, 0, value, column);
        // The first value's set is the starting point. Beginning NOT IN with an empty set would
        // leave every later AND empty.
        if (i == 1) {
          set.Assign(valueSet);
          set.SetBitCount(bitCount);
        } else if (op == eoIN) {
          set.OrBits(valueSet);
        } else {
          // NOT IN (1, 2) must differ from both values, so the sets of "not 1" and "not 2" are
          // intersected, where IN unites the sets of its values.
          set.AndBits(valueSet);
        }
      }
      return true;
    }
    if (op == eoBETWEEN || op == eoNOTBETWEEN) {
      optimizer.BuildBetweenSet(set, op, Node->GetArgumentExpToken(1), Node->GetArgumentExpToken(2), column);
      return true;
    }
  }
  // No form above fits, so the node ends with an empty set and reports no new build.
  set.ClearBits();
  return false;
}

}  // namespace ksdb
