// Constant folding: the prepared copy of a filter or WHERE tree.
#include <cstring>

#include "engine/sql/ksdbexpr/convert.h"
#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/storage/ksdblb/text.h"

namespace ksdb {

namespace {

// Owns a tree under construction until it is handed on.
class Owned {
 public:
  explicit Owned(TKSDBExprToken* t = nullptr) : t_(t) {}
  ~Owned() { FreeExpressionTree(t_); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  TKSDBExprToken* get() const { return t_; }
  TKSDBExprToken* operator->() const { return t_; }
  // Afterwards the destructor passes null to FreeExpressionTree, which therefore has to accept it.
  TKSDBExprToken* release() {
    TKSDBExprToken* t = t_;
    t_ = nullptr;
    return t;
  }

 private:
  TKSDBExprToken* t_;
};

// The node itself without its children.
TKSDBExprToken* CopyNode(const TKSDBExprToken* node) {
  auto* copy = new TKSDBExprToken();
  KSDBExprCopyToken(copy, *node);
  copy->FLine = node->FLine;
  copy->FColumn = node->FColumn;
  copy->FFunctionDefinition = node->FFunctionDefinition;
  // The links are cleared so that the copy shares no child with its source; otherwise freeing both
  // trees would free that child twice.
  copy->FUpperExpToken = nullptr;
  copy->FLeftExpToken = nullptr;
  copy->FRightExpToken = nullptr;
  copy->FArgumentExpTokens.clear();
  return copy;
}

// True when both sides apply the same case function, as in UPPER(name) = UPPER('x'). The
// comparison may then ignore case. The left side has to be the function over a field, while the
// right side may wrap something else.
bool SameCaseFunction(const TKSDBExprToken* left, const TKSDBExprToken* right) {
  return KSDBIsUpperOrLowerFieldToken(left) && KSDBIsUpperOrLowerToken(right) &&
         right->FTokenOperator == left->FTokenOperator;
}

TKSDBExprToken* TrueConstant() {
  auto* t = new TKSDBExprToken();
  t->FTokenLiteral = "TRUE";
  t->FTokenType = etCONST;
  t->FDataType = KSDB_TYPE_BOOLEAN;
  // A boolean value is a 16-bit word, hence the size of 2.
  t->SetDataSize(2);
  KSDBWriteValue<uint16_t>(t->Value(), 1);
  return t;
}

// Turns Node (a comparison) into TRUE = TRUE, or TRUE <> TRUE for <>.
void MakeConstantComparison(TKSDBExprToken* node) {
  FreeExpressionTree(node->FLeftExpToken);
  FreeExpressionTree(node->FRightExpToken);
  for (auto& a : node->FArgumentExpTokens) FreeExpressionTree(a);
  node->FArgumentExpTokens.clear();
  // The operator is left alone, so = gives TRUE and <> gives FALSE. The type goes back to etBINARY
  // because both callers have already set etCOMPARE on the node.
  node->FTokenType = etBINARY;
  node->FLeftExpToken = TrueConstant();
  node->FRightExpToken = TrueConstant();
  node->FPartialLength = 0;
}

// Cuts a string constant to Length characters.
void CutConstant(TKSDBExprToken* constant, int32_t length) {
  // The size counts the terminator: "Smi*" cut to 3 characters has size 4, with the zero at index
  // 3.
  constant->SetDataSize(length + 1);
  constant->Value()[length] = 0;
}

std::string ConstantText(const TKSDBExprToken* t) {
  const char* p = reinterpret_cast<const char*>(t->Value());
  // The text ends at the first zero byte, or at the smaller of data size and buffer size if none
  // is found; a negative size counts as 0.
  size_t limit = static_cast<size_t>(std::max(0, std::min(t->FDataSize, t->ValueBufferSize())));
  return std::string(p, strnlen(p, limit));
}

// An equality or inequality with a text constant, which the fold may turn
// into a case-blind or partial-match comparison.
bool IsTextEquality(TKSDBExprOperator op, const TKSDBExprToken* constant) {
  return constant->FTokenType == etCONST && constant->FDataType == KSDB_TYPE_STRING && (op == eoEQ || op == eoNE);
}

// Builds the folded copy by recursion. Fold picks the treatment by token type, Side turns a
// field-free operand into one constant, and Comparison and Extended also rewrite text patterns.
// The source tree keeps its shape, but evaluating its field-free parts writes values into its
// nodes.
struct Folder {
  uint32_t locale;
  bool caseInsensitive;
  bool noPartialMatch;
  const TKSDBFieldValueCallback& callback;
  // Null when the caller does not want the constants recorded for a later refold.
  std::vector<TKSDBFoldSite>* sites = nullptr;
  // Goes false when a constant that may have been recorded is freed again, since its site would
  // point at a deleted node.
  bool keepable = true;

  // Records how a constant was made, so that RefoldExpressionConstants can repeat the same step
  // from the same source and reference, and returns the constant unchanged.
  TKSDBExprToken* Noted(TKSDBExprToken* constant, TKSDBExprToken* source, const TKSDBExprToken* reference,
                        bool copied) {
    if (sites != nullptr) {
      TKSDBFoldSite site;
      site.Constant = constant;
      site.Source = source;
      site.Reference = reference;
      site.Copied = copied;
      sites->push_back(site);
    }
    return constant;
  }

  // The site of Constant when it was the last one noted.
  TKSDBFoldSite* SiteOf(const TKSDBExprToken* constant) {
    // Only the last entry is checked, so a caller has to ask right after folding the constant. The
    // pointer returned is valid until the next constant is noted, because push_back may move the
    // entries.
    if (sites == nullptr || sites->empty() || constant == nullptr || sites->back().Constant != constant) {
      return nullptr;
    }
    return &sites->back();
  }

  // An operand with a field is folded node by node; one without is evaluated here and given the
  // type of the reference. In price > 1 + 2 with a BCD price, the right side becomes the single
  // BCD constant 3.
  TKSDBExprToken* Side(TKSDBExprToken* side, const TKSDBExprToken* reference) {
    if (side == nullptr) return nullptr;
    if (HasFieldReference(side)) return Fold(side);
    return Noted(FoldConstantToken(reference, side, nullptr, locale, callback), side, reference, false);
  }

  TKSDBExprToken* Fold(TKSDBExprToken* node) {
    if (node == nullptr) return nullptr;
    switch (node->FTokenType) {
      case etUNARY: {
        // With no field below it, the whole unary node becomes one constant, so -5 is a value and
        // no longer an operation.
        if (!HasFieldReference(node->FLeftExpToken)) {
          return Noted(FoldConstantToken(node, node, nullptr, locale, callback), node, node, false);
        }
        Owned copy(CopyNode(node));
        copy->FLeftExpToken = Fold(node->FLeftExpToken);
        return copy.release();
      }
      case etBINARY:
      case etCOMPARE:
        switch (node->FTokenOperator) {
          case eoEQ: case eoNE: case eoGT: case eoLT: case eoGE: case eoLE:
            return Comparison(node);
          default: {
            Owned copy(CopyNode(node));
            // Outside comparisons an operand is its own reference and so keeps its own type: qty +
            // 2 * 3 becomes qty + 6 without taking the type of qty.
            copy->FLeftExpToken = Side(node->FLeftExpToken, node->FLeftExpToken);
            copy->FRightExpToken = Side(node->FRightExpToken, node->FRightExpToken);
            return copy.release();
          }
        }
      case etEXTBINARY:
        return Extended(node);
      case etFIELD:
        return CopyNode(node);
      case etCONST:
        // A bare constant is copied, not evaluated, and the site says so, so that a refold copies
        // it as well.
        return Noted(CopyNode(node), node, node, true);
      case etFUNC: {
        Owned copy(CopyNode(node));
        for (auto* a : node->FArgumentExpTokens) copy->FArgumentExpTokens.push_back(Side(a, a));
        return copy.release();
      }
      default:
        // Other token types have no folded form and come back as null, which the parent stores as
        // a missing child.
        return nullptr;
    }
  }

  TKSDBExprToken* Comparison(TKSDBExprToken* node) {
    Owned copy(CopyNode(node));
    if (SameCaseFunction(node->FLeftExpToken, node->FRightExpToken)) copy->FCaseInsensitive = true;
    // The left side goes through Fold, not Side: a left side of 2 + 3 stays an addition of two
    // constants, while the same sum on the right becomes 5.
    copy->FLeftExpToken = Fold(node->FLeftExpToken);
    // Folded after the left side so that its constant is the last one noted, which SiteOf depends
    // on below.
    copy->FRightExpToken = Side(node->FRightExpToken, node->FLeftExpToken);
    TKSDBExprToken* right = copy->FRightExpToken;
    if (right != nullptr && IsTextEquality(node->FTokenOperator, right)) {
      TKSDBFoldSite* site = SiteOf(right);
      // Kept even if the text is no pattern now: a refold uses it to notice that a new value has
      // become one.
      if (site != nullptr) site->TextEquality = node->FTokenOperator;
      std::string text = ConstantText(right);
      bool pattern = IsPartialMatchPattern(text, '*', 0);
      if (caseInsensitive || pattern) {
        copy->FTokenType = etCOMPARE;
        copy->FCaseInsensitive = caseInsensitive;
        copy->FPartialLength = 0;
        // With noPartialMatch the node still becomes etCOMPARE, but its partial length stays 0 and
        // the '*' stays in the text.
        if (pattern && !noPartialMatch) {
          size_t length = text.size();
          while (length > 0 && text[length - 1] == '*') --length;
          // Trailing stars are dropped: "Smi*" leaves length 3 and compares by its first 3
          // characters, while "*" leaves 0 and the test becomes constant.
          if (length == 0) {
            MakeConstantComparison(copy.get());
            keepable = false;
          } else {
            copy->FPartialLength = static_cast<int32_t>(length);
            CutConstant(right, static_cast<int32_t>(length));
            if (site != nullptr) site->Shaped = true;
          }
        }
      }
    }
    return copy.release();
  }

  // Folds the argument-list operators. The first argument supplies the reference type for the
  // values it is tested against, and a LIKE with a plain prefix pattern is rewritten as an
  // etCOMPARE node with left and right operands.
  TKSDBExprToken* Extended(TKSDBExprToken* node) {
    Owned copy(CopyNode(node));
    TKSDBExprToken* a0 = node->GetArgumentExpToken(0);
    switch (node->FTokenOperator) {
      case eoLIKE:
      case eoNOTLIKE: {
        if (SameCaseFunction(a0, node->GetArgumentExpToken(1))) copy->FCaseInsensitive = true;
        copy->FArgumentExpTokens.push_back(Fold(a0));
        copy->FArgumentExpTokens.push_back(Side(node->GetArgumentExpToken(1), a0));
        // A pattern decides whether the LIKE becomes a comparison.
        if (TKSDBFoldSite* site = SiteOf(copy->FArgumentExpTokens.back())) site->Shaped = true;
        // The escape is folded after the pattern's site is marked; the other way round, SiteOf
        // would no longer find the pattern as the last constant.
        if (node->GetArgumentExpToken(2) != nullptr) copy->FArgumentExpTokens.push_back(Fold(node->GetArgumentExpToken(2)));
        TKSDBExprToken* escapeNode = copy->GetArgumentExpToken(2);
        char escape = escapeNode != nullptr && escapeNode->Value() != nullptr
                          ? static_cast<char>(escapeNode->Value()[0])
                          : 0;
        TKSDBExprToken* pattern = copy->GetArgumentExpToken(1);
        if (pattern == nullptr || pattern->FTokenType != etCONST || pattern->FDataType != KSDB_TYPE_STRING ||
            copy->GetArgumentExpToken(0) == nullptr) {
          break;
        }
        std::string text = ConstantText(pattern);
        // An underscore anywhere, escaped or not, keeps the node a LIKE.
        if (text.find('_') != std::string::npos || !IsPartialMatchPattern(text, '%', escape)) break;
        copy->FTokenType = etCOMPARE;
        copy->FTokenOperator = node->FTokenOperator == eoLIKE ? eoEQ : eoNE;
        // The operands move from the argument list to the left and right links; the list is
        // emptied below so that they have one place in the tree.
        copy->FLeftExpToken = copy->FArgumentExpTokens[0];
        copy->FRightExpToken = pattern;
        if (escapeNode != nullptr) {
          FreeExpressionTree(copy->FArgumentExpTokens[2]);
          // The freed escape may already be in the list of sites, so those sites cannot be used
          // for a refold.
          keepable = false;
        }
        copy->FArgumentExpTokens.clear();
        int32_t length = static_cast<int32_t>(text.size());
        // Strips trailing '%' from the end. "Sm%" leaves length 2. For "50\%%" with escape '\',
        // the last '%' goes, then the escaped one overwrites the '\' at index 2, leaving "50%"
        // with length 3.
        int32_t i = length - 1;
        while (i >= 0 && text[static_cast<size_t>(i)] == '%') {
          if (escape != 0 && i > 0 && text[static_cast<size_t>(i - 1)] == escape) {
            // An escaped "%" is a literal one: it takes the escape's place.
            pattern->Value()[i - 1] = '%';
            --length;
            break;
          }
          --length;
          --i;
        }
        // A pattern of '%' alone leaves nothing to compare, so LIKE becomes TRUE = TRUE and NOT
        // LIKE becomes TRUE <> TRUE.
        if (length <= 0) {
          MakeConstantComparison(copy.get());
          keepable = false;
        } else {
          copy->FPartialLength = length;
          CutConstant(pattern, length);
        }
        break;
      }
      case eoIN:
      case eoNOTIN:
      case eoBETWEEN:
      case eoNOTBETWEEN: {
        // Case may be ignored only if every value has the same case function as the field; one
        // plain value in the list ends the loop with same false.
        bool same = KSDBIsUpperOrLowerFieldToken(a0) && KSDBArgCount(node) > 1;
        for (int32_t i = 1; i < KSDBArgCount(node) && same; ++i) {
          TKSDBExprToken* a = node->GetArgumentExpToken(i);
          same = KSDBIsUpperOrLowerToken(a) && a->FTokenOperator == a0->FTokenOperator;
        }
        if (same) copy->FCaseInsensitive = true;
        copy->FArgumentExpTokens.push_back(Fold(a0));
        for (int32_t i = 1; i < KSDBArgCount(node); ++i) {
          copy->FArgumentExpTokens.push_back(Side(node->GetArgumentExpToken(i), a0));
        }
        break;
      }
      default:
        for (auto* a : node->FArgumentExpTokens) copy->FArgumentExpTokens.push_back(Fold(a));
        break;
    }
    return copy.release();
  }
};

}  // namespace

// Evaluates a subtree into a new etCONST node that the caller owns. A result that is not text and
// differs in type from the reference is converted to the reference's type, size and decimals; text
// results and untyped references skip that step.
TKSDBExprToken* FoldConstantToken(const TKSDBExprToken* reference, TKSDBExprToken* subtree,
                                  const void* recordBuffer, uint32_t localeID,
                                  const TKSDBFieldValueCallback& callback) {
  Owned constant(new TKSDBExprToken());
  constant->FTokenType = etCONST;
  constant->FTokenLiteral = ExpressionTreeToText(subtree);
  constant->FLine = subtree->FLine;
  constant->FColumn = subtree->FColumn;
  constant->FIsParameter = subtree->FTokenType == etCONST && subtree->FIsParameter;
  // Evaluation leaves its result in the subtree's root, from where CopyValue takes it. Folding
  // passes a null record buffer, which works because the subtree has no field to read.
  EvaluateExpressionTree(subtree, recordBuffer, localeID, callback);
  constant->CopyValue(*subtree);
  uint8_t type = constant->FDataType;
  if (type != KSDB_TYPE_STRING && type != reference->FDataType && reference->FDataType != 0) {
    if (!constant->FIsNull) {
      // The conversion reads the constant's own buffer, so it writes to scratch first; the buffer
      // can then be resized and cleared before the new value goes in.
      uint8_t scratch[kKSDBConvertBufferSize] = {};
      bool overflow = false;
      ConvertNumericValue(type, constant->Value(), reference->FDataType, reference->FDataDecimals, scratch,
                          overflow);
      constant->SetDataSize(reference->FDataSize);
      // A reference without value bytes leaves the constant none to clear.
      if (constant->ValueBufferSize() > 0) {
        std::memset(constant->Value(), 0, static_cast<size_t>(constant->ValueBufferSize()));
      }
      int32_t n = std::min(reference->FDataSize, kKSDBConvertBufferSize);
      if (n > 0) std::memcpy(constant->Value(), scratch, static_cast<size_t>(n));
      constant->FInvalidValue = overflow;
    }
    // A NULL constant has no value to convert but still takes over the reference's type.
    constant->FDataType = reference->FDataType;
    constant->FSubType = reference->FSubType;
    constant->SetDataSize(reference->FDataSize);
    constant->FDataDecimals = reference->FDataDecimals;
  }
  return constant.release();
}

TKSDBExprToken* FoldExpressionConstants(TKSDBExprToken* tree, uint32_t localeID, bool caseInsensitive,
                                        bool noPartialMatch, const TKSDBFieldValueCallback& callback) {
  Folder folder{localeID, caseInsensitive, noPartialMatch, callback};
  return folder.Fold(tree);
}

// Also records the constants. The sites are appended to the caller's list and point into both the
// source tree and the folded one, so both have to outlive the list. They are fit for a refold only
// when keepable comes back true.
TKSDBExprToken* FoldExpressionConstants(TKSDBExprToken* tree, uint32_t localeID, bool caseInsensitive,
                                        bool noPartialMatch, const TKSDBFieldValueCallback& callback,
                                        std::vector<TKSDBFoldSite>& sites, bool& keepable) {
  Folder folder{localeID, caseInsensitive, noPartialMatch, callback, &sites};
  TKSDBExprToken* folded = folder.Fold(tree);
  keepable = folder.keepable;
  return folded;
}

// Refreshes a folded tree in place after values in the source tree have changed. It returns false
// when a new value would need a tree of another shape; constants handled before that point have
// already been replaced, so the caller has to fold the whole tree again.
bool RefoldExpressionConstants(const std::vector<TKSDBFoldSite>& sites, uint32_t localeID,
                               const TKSDBFieldValueCallback& callback,
                               const std::function<bool(const TKSDBExprToken*)>& unchanged) {
  for (const TKSDBFoldSite& site : sites) {
    if (unchanged(site.Source)) continue;
    // The old value decided the form of the node around it, such as its partial length, so
    // replacing the constant alone would not be enough.
    if (site.Shaped) return false;
    Owned fresh(site.Copied ? CopyNode(site.Source)
                            : FoldConstantToken(site.Reference, site.Source, nullptr, localeID, callback));
    TKSDBExprToken* constant = site.Constant;
    // A new type, or text that now ends up as a '*' pattern in an = or <> test, calls for a
    // different comparison node.
    if (fresh->FTokenType != constant->FTokenType || fresh->FDataType != constant->FDataType ||
        (site.TextEquality != eoNOTDEFINED && FoldsToPartialMatch(site.TextEquality, fresh.get()))) {
      return false;
    }
    // The node stays where it is in the tree: only its value and kind are
    // taken.
    TKSDBExprToken* upper = constant->FUpperExpToken;
    KSDBExprCopyToken(constant, *fresh.get());
    constant->FUpperExpToken = upper;
    // The constant is a leaf, so it must not keep links that may have come along with the copied
    // token.
    constant->FLeftExpToken = constant->FRightExpToken = nullptr;
    constant->FArgumentExpTokens.clear();
  }
  return true;
}

bool FoldsToPartialMatch(TKSDBExprOperator op, const TKSDBExprToken* constant) {
  return constant != nullptr && IsTextEquality(op, constant) && IsPartialMatchPattern(ConstantText(constant), '*', 0);
}

}  // namespace ksdb
