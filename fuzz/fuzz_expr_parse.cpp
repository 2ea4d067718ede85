// Expression text from outside (filters typed by a user, SQL text): parse it
// under several option sets, type-check it over a small field set, evaluate
// it over a fixed record, fold it, print it, and pack and unpack it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "engine/sql/ksdbexpr.h"
#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdblb/text.h"

using namespace ksdb;

namespace {

// One column of the fixed field set that the verifier and the evaluator share: the name to match,
// and the type details that are copied into a token naming it.
struct Field {
  const char* name;
  uint8_t type;
  uint8_t subType;
  int32_t size;
  uint8_t decimals;
};

const Field kFields[] = {
    {"Name", KSDB_TYPE_STRING, 0, 21, 0},     {"Qty", KSDB_TYPE_INTEGER, 0, 4, 0},
    {"Small", KSDB_TYPE_SMALLINT, 0, 2, 0},   {"Big", KSDB_TYPE_LARGEINT, 0, 8, 0},
    {"Price", KSDB_TYPE_FLOAT, 21, 8, 0},     {"Amount", KSDB_TYPE_BCD, 0, 34, 2},
    {"Flag", KSDB_TYPE_BOOLEAN, 0, 2, 0},     {"Day", KSDB_TYPE_DATE, 0, 4, 0},
    {"At", KSDB_TYPE_TIME, 0, 4, 0},          {"Stamp", KSDB_TYPE_TIMESTAMP, 0, 8, 0},
    {"Notes", KSDB_TYPE_BLOB, 22, 8, 0},      {"Cnt", KSDB_TYPE_WORD, 0, 2, 0},
    {"Key", KSDB_TYPE_BYTES, 0, 4, 0},
};

// Looks the token's name up with KSDBCompareText and copies the type details into the token. Each
// match gets field number 1, so the number does not tell fields apart and FieldValue has to go by
// type and name. An unknown name returns false and leaves the token as it was.
bool VerifyField(TKSDBExprToken* t) {
  for (const auto& f : kFields) {
    if (KSDBCompareText(f.name, t->FFieldName) == 0) {
      t->FFieldNumber = 1;
      t->FDataType = f.type;
      t->FSubType = f.subType;
      t->SetDataSize(f.size);
      t->FDataDecimals = f.decimals;
      return true;
    }
  }
  return false;
}

// Supplies a value by the type that VerifyField stored in the token, so verification has to come
// before evaluation. The record and context pointers are ignored, which is why the callers can
// pass a null record.
void FieldValue(const void*, TKSDBExprToken* t, void*) {
  // Clearing the whole buffer first leaves zeros behind a value shorter than it, such as the upper
  // half of an eight-byte integer.
  std::memset(t->Value(), 0, static_cast<size_t>(t->ValueBufferSize()));
  // Nullness follows the length of the name, so one field set gives both cases: Qty (3) and Amount
  // (6) are null, Name (4) and Price (5) are not.
  t->FIsNull = t->FFieldName.size() % 3 == 0;
  switch (t->FDataType) {
    case KSDB_TYPE_STRING:
    case KSDB_TYPE_BLOB:
      std::strcpy(reinterpret_cast<char*>(t->Value()), "abc");
      break;
    case KSDB_TYPE_BCD:
      KSDBExprCurrToBCD(t->FDataDecimals, 12500, t->Value());
      break;
    case KSDB_TYPE_FLOAT:
      KSDBWriteValue<double>(t->Value(), 2.5);
      break;
    case KSDB_TYPE_TIMESTAMP:
      // This is midnight of the day used for KSDB_TYPE_DATE, in milliseconds. The double literal
      // matters, since the product is far beyond a 32-bit int.
      KSDBWriteValue<double>(t->Value(), 739000.0 * 86400000);
      break;
    case KSDB_TYPE_DATE:
      KSDBWriteValue<int32_t>(t->Value(), 739000);
      break;
    default:
      KSDBWriteValue<int32_t>(t->Value(), 5);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  const TKSDBParseOptions optionSets[] = {
      {pmAllowExtPredicates},
      {pmAllowExtPredicates, pmAllowAggregates, pmAllowAllFields, pmAllowParameters, pmAllowTableQualifier},
  };
  for (const auto& options : optionSets) {
    TKSDBExpressionParser parser(nullptr);
    parser.SetErrorCode(KSDB_INVALIDFILTER);
    parser.SetErrorContext("filter expression");
    // Declared outside the try block so that the tree can still be reached, and freed, after the
    // later steps.
    TKSDBExprToken* tree = nullptr;
    try {
      parser.SetExpression(text, 1, 1);
      // The first token has to be read before ParseExpression1 can start on it.
      parser.NextToken();
      tree = parser.ParseExpression1(options);
    } catch (const std::exception&) {
      continue;
    }
    for (int pass = 0; pass < 2 && tree != nullptr; ++pass) {
      try {
        TKSDBExpressionVerifier verifier(nullptr);
        verifier.SetErrorCode(KSDB_INVALIDFILTER);
        verifier.SetOnVerifyField(VerifyField);
        verifier.VerifyExpression(tree, pass == 0, true, pass == 1);
        (void)ExpressionTreeToText(tree);
        // Evaluates the tree before folding, so both the original and the folded form go through
        // the evaluator.
        EvaluateExpressionTree(tree, nullptr, 0, FieldValue);
        TKSDBExprToken* folded = FoldExpressionConstants(tree, 0, pass == 1, pass == 0, FieldValue);
        if (folded != nullptr) {
          EvaluateExpressionTree(folded, nullptr, 0, FieldValue);
          std::vector<uint8_t> packed;
          int32_t packedSize = PackExpressionTree(folded, packed);
          TKSDBExprToken* unpacked = nullptr;
          UnpackExpressionTree(packed.data(), packedSize, unpacked);
          std::vector<uint8_t> again;
          // Packing what was unpacked must give the same size and the same bytes. A trap is no C++
          // exception, so the handler below cannot swallow a mismatch.
          if (PackExpressionTree(unpacked, again) != packedSize || again != packed) __builtin_trap();
          FreeExpressionTree(unpacked);
          FreeExpressionTree(folded);
        }
      } catch (const std::exception&) {
      }
      break;
    }
    // Reached whether the checks finished or threw; the folded and unpacked trees are separate and
    // are freed above.
    FreeExpressionTree(tree);
  }
  return 0;
}
