/*
 * Turns filter text into a checked tree by driving a caller-supplied parser and then a
 * caller-supplied verifier. Both get the same error code, context, table and database, so errors
 * from either stage read alike.
 */
#include "engine/sql/ksdbexpr/filter.h"

#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbexpr/raise.h"

namespace ksdb {

TKSDBExprToken* KSDBCompileFilter(TKSDBExpressionParser& parser, TKSDBExpressionVerifier& verifier,
                                  const std::string& text, const std::string& tableName,
                                  const std::string& databaseName, const TKSDBVerifyFieldEvent& onField,
                                  void* cursor) {
  static const std::string kContext = "filter expression";
  // The error settings come before the text because the first NextToken may already raise an error
  // that reports them.
  parser.SetErrorCode(KSDB_INVALIDFILTER);
  parser.SetErrorContext(kContext);
  parser.SetErrorTableName(tableName);
  parser.SetErrorDBName(databaseName);
  parser.SetObjectContext(cursor);
  parser.SetExpression(text, 1, 1);
  parser.NextToken();
  // Sits outside the try: if parsing raises, there is no tree here to free, whereas a later
  // failure has one to release.
  TKSDBExprToken* tree = parser.ParseExpression1(TKSDBParseOptions{pmAllowExtPredicates});
  try {
    // "a = 1 b = 2" must not quietly filter on "a = 1".
    if (!parser.CheckToken(tkEnd)) parser.InvalidExpressionError(false);
    verifier.SetErrorCode(KSDB_INVALIDFILTER);
    verifier.SetErrorContext(kContext);
    verifier.SetErrorTableName(tableName);
    verifier.SetErrorDBName(databaseName);
    verifier.SetOnVerifyField(onField);
    verifier.VerifyExpression(tree, true, true, false);
    if (tree->FDataType != KSDB_TYPE_BOOLEAN) {
      KSDBExprRaise(KSDB_INVALIDFILTER, "filter expression must be a boolean expression", tree->FLine,
                    tree->FColumn, tableName, databaseName);
    }
  } catch (...) {
    FreeExpressionTree(tree);
    throw;
  }
  return tree;
}

}  // namespace ksdb
