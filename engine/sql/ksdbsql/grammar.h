// The statement grammars: the pieces every grammar shares and one routine
// per statement kind.  Used only by the query manager's ParseQuery; the
// routines are spread over dispatch.cpp (shared pieces), ddl_grammar.cpp,
// select_grammar.cpp and maintenance.cpp.
//
// Every error is 11949 "SQL parsing error - %s at line %u, column %u" raised
// at the offending token, its detail ending in " in " and the statement's
// context ("CREATE TABLE SQL statement").  Nothing is changed while a
// statement is parsed.
#pragma once

#include <cstdint>
#include <string>

#include "engine/sql/ksdbexpr/parser.h"
#include "engine/sql/ksdbexpr/typecheck.h"
#include "engine/sql/ksdbsql/model.h"

namespace ksdb {

// Sets up Field as the aggregate Call stands for (kind, separator, the
// column it aggregates); raises 11949 for an aggregate inside its argument.
void KSDBClassifyAggregate(TKSDBQueryManager& Query, TKSDBResultField& Field, TKSDBExprToken* Call,
                           TKSDBExpressionVerifier& Verifier);

class TKSDBStatementGrammar {
 public:
  explicit TKSDBStatementGrammar(TKSDBQueryManager& Query);

  // --- Shared pieces (dispatch.cpp).
  bool Is(const char* Word) const { return P.CheckTokenSymbol(Word); }
  bool IsAny(std::initializer_list<const char*> Words) const;
  void Next() { P.NextToken(); }
  // The current word must be Word (else Expected Expected); skips it.
  void Expect(const char* Word, const char* Expected);
  // Skips the word when it is there.
  bool Skip(const char* Word);
  [[noreturn]] void Expected(const std::string& What) { P.ExpectedExpressionError(What, false); }
  // A message of its own at the current token, or at Line and Column.
  [[noreturn]] void Error(const std::string& Message);
  [[noreturn]] void ErrorAt(int32_t Line, int32_t Column, const std::string& Message);
  // A name token (plain, bracketed or quoted), skipped.
  std::string Name(const char* Expected);
  // A table name, optionally "database\table".
  std::string TableName();
  // An integer token within [Min, Max], skipped.
  int64_t Integer(int64_t Min, int64_t Max);
  // A string token, skipped.
  std::string String(const char* Expected);
  // ";" or the end of the text; what follows a ";" is not read.
  void EndOfStatement();
  // "IF" "EXISTS" / "IF" "NOT" "EXISTS" when present.
  bool IfExists();
  bool IfNotExists();

  // --- Table definition (ddl_grammar.cpp).
  void CreateTable();
  void CreateIndex();
  void AlterTable();
  void DropIndex();

  // --- SELECT (select_grammar.cpp): the statement, a sub-select or the
  // SELECT after a set operator, told apart by the query's own fields.
  void Select();

  // --- Maintenance and transactions (maintenance.cpp).
  void TableStatement();
  void StartTransaction();
  void Rollback();
  void Commit();

  // --- INSERT, UPDATE and DELETE (dml_grammar.cpp).
  void Insert();
  void Update();
  void Delete();

 private:
  // ddl_grammar.cpp
  void ColumnDefinition(TKSDBCreateField& Field, bool TypeRequired, bool SecondName);
  void DataType(TKSDBCreateField& Field, TKSDBExprToken* Column, bool Required);
  void ColumnAttributes(TKSDBCreateField& Field, bool Alter);
  std::string AttributeValue(const char* Expected);
  TKSDBCreateIndex& NewIndexItem(int32_t Line, int32_t Column);
  void PrimaryKeyConstraint(TKSDBCreateIndex& Item);
  void IndexFieldList(TKSDBCreateIndex& Item, bool MayBeEmpty);
  void IndexOptions(TKSDBCreateIndex& Item);
  void TableOptions(bool Alter);
  std::string EvaluatedText();
  void LocaleOption();
  void EncryptedOption();
  void CheckColumnCount();
  // select_grammar.cpp
  void SelectItem();
  void ResultName(TKSDBResultField& Field);
  void TableReferences();
  TKSDBSourceTable& TableReference(bool Joined);
  void JoinClause(int32_t& Parentheses);
  void CheckAlias(const TKSDBSourceTable& Table);
  template <class TItem>
  void ColumnItem(TItem& Item);
  void GroupBy();
  bool OrderBy();
  void SelectOptions();
  void SetOperations();
  // Parses Query (a sub-query or merge query of this statement) with the
  // nodes of its clauses built for it, not for the statement.
  void ParseNestedQuery(TKSDBQueryManager& Query);
  // dml_grammar.cpp
  // The target table of an INSERT or UPDATE with its correlation name (a
  // plain name counts unless it is one of Followers) and EXCLUSIVE.
  void TargetTable(std::initializer_list<const char*> Followers);
  void UpdateFromList();
  void CommitClause();
  void JoinOptions();
  TKSDBUpdateField& NewUpdateColumn(TKSDBExprToken* Column);
  // maintenance.cpp
  void FileOptions();
  char CharacterConstant();

  TKSDBQueryManager& Q;
  TKSDBExpressionParser& P;
  TKSDBExpressionVerifier& V;
};

}  // namespace ksdb
