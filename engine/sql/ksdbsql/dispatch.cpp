// The statement dispatch: the first words decide the kind, the kind's
// grammar fills the query manager, and preparation completes it.
#include <array>
#include <charconv>

#include "engine/sql/ksdbsql/grammar.h"
#include "engine/sql/ksdbsql/statement.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

using TGrammar = void (TKSDBStatementGrammar::*)();

// The statement kinds by their first words.  A kind without a grammar is
// recognised and refused until its grammar is built.
struct TStatementWords {
  // ParseText compares this with the current token and takes the first row that matches to learn
  // whether a second word is needed.
  const char* First;
  // These are alternatives, not a sequence. Places that a row does not fill are null, so {"TABLE"}
  // holds one word and two nulls, and an empty list is recognised by its null first entry.
  std::array<const char*, 3> Second;  // none: the first word alone
  // Becomes FQueryType, on which PrepareQuery later chooses the preparation.
  uint8_t Kind;
  TGrammar Grammar;
};

// SELECT must stay the first row, because ParseText uses row 0 for a statement in parentheses.
// Rows that share a first word must all have second words, since the first of them decides whether
// one is looked for.
const TStatementWords kStatements[] = {
    {"SELECT", {}, skSelect, &TKSDBStatementGrammar::Select},
    {"INSERT", {}, skInsert, &TKSDBStatementGrammar::Insert},
    {"UPDATE", {}, skUpdate, &TKSDBStatementGrammar::Update},
    {"DELETE", {}, skDelete, &TKSDBStatementGrammar::Delete},
    {"CREATE", {"TABLE"}, skCreateTable, &TKSDBStatementGrammar::CreateTable},
    {"CREATE", {"INDEX", "UNIQUE", "NOCASE"}, skCreateIndex, &TKSDBStatementGrammar::CreateIndex},
    {"ALTER", {"TABLE"}, skAlterTable, &TKSDBStatementGrammar::AlterTable},
    {"EMPTY", {"TABLE"}, skEmptyTable, &TKSDBStatementGrammar::TableStatement},
    {"OPTIMIZE", {"TABLE"}, skOptimizeTable, &TKSDBStatementGrammar::TableStatement},
    {"EXPORT", {"TABLE"}, skExportTable, &TKSDBStatementGrammar::TableStatement},
    {"IMPORT", {"TABLE"}, skImportTable, &TKSDBStatementGrammar::TableStatement},
    {"VERIFY", {"TABLE"}, skVerifyTable, &TKSDBStatementGrammar::TableStatement},
    {"REPAIR", {"TABLE"}, skRepairTable, &TKSDBStatementGrammar::TableStatement},
    {"UPGRADE", {"TABLE"}, skUpgradeTable, &TKSDBStatementGrammar::TableStatement},
    {"DROP", {"TABLE"}, skDropTable, &TKSDBStatementGrammar::TableStatement},
    {"DROP", {"INDEX"}, skDropIndex, &TKSDBStatementGrammar::DropIndex},
    {"RENAME", {"TABLE"}, skRenameTable, &TKSDBStatementGrammar::TableStatement},
    {"START", {"TRANSACTION"}, skStartTransaction, &TKSDBStatementGrammar::StartTransaction},
    {"ROLLBACK", {}, skRollback, &TKSDBStatementGrammar::Rollback},
    {"COMMIT", {}, skCommit, &TKSDBStatementGrammar::Commit},
};

// What a wrong second word is told.
const char* SecondWordExpected(const std::string& first) {
  // These texts repeat the second words of kStatements and must be changed along with them. First
  // words whose only second word is TABLE share the last return.
  if (first == "CREATE") return "TABLE, INDEX, UNIQUE, or NOCASE";
  if (first == "DROP") return "TABLE or INDEX";
  if (first == "START") return "TRANSACTION";
  return "TABLE";
}

// Deeper sub-selects are refused (the program's statements nest two).
constexpr int32_t kMaxSelectNesting = 32;

// Repeats the first words of kStatements for the error message; a new first word has to be added
// here too.
const char* kStatementWordsExpected =
    "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, IMPORT, VERIFY, "
    "REPAIR, UPGRADE, START, ROLLBACK, or COMMIT";

}  // namespace

// ---------------------------------------------------------------------------
// Shared pieces

TKSDBStatementGrammar::TKSDBStatementGrammar(TKSDBQueryManager& Query)
    : Q(Query), P(Query.Parser()), V(Query.Verifier()) {}

// Only looks at the current token and consumes nothing, so callers can test for a word and leave
// it to another method.
bool TKSDBStatementGrammar::IsAny(std::initializer_list<const char*> Words) const {
  for (const char* w : Words) {
    if (Is(w)) return true;
  }
  return false;
}

// Requires Word and moves past it. ExpectedText is used only in the message. There is no return
// after Expected, so this code counts on Expected not coming back; otherwise the wrong token would
// be skipped.
void TKSDBStatementGrammar::Expect(const char* Word, const char* ExpectedText) {
  if (!Is(Word)) Expected(ExpectedText);
  Next();
}

// The form for optional words: the token is consumed only if it matches, so several calls can be
// chained to try alternatives such as MIN and MINIMUM.
bool TKSDBStatementGrammar::Skip(const char* Word) {
  if (!Is(Word)) return false;
  Next();
  return true;
}

void TKSDBStatementGrammar::Error(const std::string& Message) { ErrorAt(P.CurLine(), P.CurColumn(), Message); }

// For errors that belong to an earlier place than the current token, such as the start of an index
// item. Callers go on without a return after it, so it must not come back to them.
void TKSDBStatementGrammar::ErrorAt(int32_t Line, int32_t Column, const std::string& Message) {
  V.GeneralError(Line, Column, Message);
}

// Accepts only a symbol token. The text is copied before Next, which moves the parser to another
// token.
std::string TKSDBStatementGrammar::Name(const char* ExpectedText) {
  if (!P.TokenIsSymbol()) Expected(ExpectedText);
  std::string name = P.TokenAsString();
  Next();
  return name;
}

// Reads a table name with an optional part before a backslash, so db\orders comes back as one
// string with the backslash kept.
std::string TKSDBStatementGrammar::TableName() {
  std::string name = Name("table name");
  if (P.CheckToken('\\')) {
    Next();
    name += "\\" + Name("table name");
  }
  return name;
}

// Reads an integer and checks it against the caller's range, which is what makes the narrowing
// casts in the grammars lossless. The error is raised before Next, so it points at the number.
int64_t TKSDBStatementGrammar::Integer(int64_t Min, int64_t Max) {
  if (!P.CheckToken(tkInteger)) Expected("Integer");
  std::string text = P.TokenAsString();
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Covers three cases: a number too large for int64_t, characters left over after the digits, and
  // a value outside the range. For example, 70000 parses well but is refused for a user version,
  // whose maximum is 65535.
  if (ec != std::errc() || end != text.data() + text.size() || value < Min || value > Max) {
    Error("Integer " + text + " is outside the range " + std::to_string(Min) + " to " + std::to_string(Max));
  }
  Next();
  return value;
}

std::string TKSDBStatementGrammar::String(const char* ExpectedText) {
  if (!P.TokenIsString()) Expected(ExpectedText);
  std::string text = P.TokenAsString();
  Next();
  return text;
}

// The semicolon is tested but not consumed, so it is still the current token when the grammar
// returns.
void TKSDBStatementGrammar::EndOfStatement() {
  if (P.CheckToken(';') || P.CheckToken(tkEnd)) return;
  Expected("end of statement");
}

// Once IF has been read, EXISTS is mandatory; there is no way back to reading IF as a name.
// IfNotExists works in the same way.
bool TKSDBStatementGrammar::IfExists() {
  if (!Is("IF")) return false;
  Next();
  Expect("EXISTS", "EXISTS");
  return true;
}

bool TKSDBStatementGrammar::IfNotExists() {
  if (!Is("IF")) return false;
  Next();
  Expect("NOT", "NOT");
  Expect("EXISTS", "EXISTS");
  return true;
}

// ---------------------------------------------------------------------------
// ParseQuery

void TKSDBQueryManager::ParseQuery(TKSDBQueryManager* CallingQuery) {
  // Set before anything is parsed, because the depth count of queries nested further down follows
  // these links.
  FParentQuery = CallingQuery;
  if (FIsOpen) return;
  TKSDBExpressionParser& parser = Parser();
  TKSDBStatementGrammar grammar(*this);
  if (CallingQuery != nullptr) {
    // A sub-select or the SELECT after a set operator, inside the text of
    // CallingQuery: its marks and error context are that query's again
    // once it is parsed.  Sub-selects nest through the grammar, so their
    // depth is bounded before the stack is.
    int32_t depth = 0;
    // Counts the queries that enclose this one. A SELECT directly inside the outer statement has
    // depth 1; depth 32 is still accepted and 33 is refused.
    for (const TKSDBQueryManager* q = CallingQuery; q != nullptr; q = q->FParentQuery) ++depth;
    if (depth > kMaxSelectNesting) grammar.Error("SELECT statements are nested too deeply");
    // ParseText would accept every kind in kStatements, so this check keeps an INSERT or DROP from
    // standing where a nested SELECT belongs.
    if (!parser.CheckToken('(') && !parser.CheckTokenSymbol("SELECT")) grammar.Expected("SELECT");
    // The nested query sets its own marks and context in ParseText. Both are saved here because
    // the calling query still needs them to cut out its own text and word its errors.
    const TKSDBExpressionParser::TMarks marks = parser.Marks();
    const std::string context = parser.ErrorContext();
    ParseText(grammar);
    parser.RestoreMarks(marks);
    parser.SetErrorContext(context);
    Verifier().SetErrorContext(context);
    return;
  }
  ParseText(grammar);
}

// Finds the kind from the first words, sets the error context, runs the grammar of that kind and
// keeps the statement's text. FQueryType and the position are stored before the grammar runs.
void TKSDBQueryManager::ParseText(TKSDBStatementGrammar& grammar) {
  TKSDBExpressionParser& parser = Parser();
  const TStatementWords* found = nullptr;
  int32_t line = 0, column = 0;
  if (parser.CheckToken('(')) {
    parser.NextToken();
    // The marks are set after the parenthesis has been passed, so the marked text begins at
    // SELECT.
    parser.MarkStatement();
    parser.MarkExpression();
    FUsingParentheses = true;
    if (!parser.CheckTokenSymbol("SELECT")) grammar.Expected("SELECT");
    found = &kStatements[0];
    line = parser.CurLine();
    column = parser.CurColumn();
  } else {
    parser.MarkStatement();
    parser.MarkExpression();
    // Taken at the first word, before a second one is read, so the position stays that of the
    // statement's start.
    line = parser.CurLine();
    column = parser.CurColumn();
    for (const auto& s : kStatements) {
      if (parser.CheckTokenSymbol(s.First)) {
        found = &s;
        break;
      }
    }
    if (found == nullptr) grammar.Expected(kStatementWordsExpected);
    if (found->Second[0] != nullptr) {
      // Copied because found is cleared for the second search. That search goes through all rows
      // with this first word: for DROP INDEX the row with TABLE does not match and the later one
      // does.
      std::string first = found->First;
      parser.NextToken();
      found = nullptr;
      for (const auto& s : kStatements) {
        if (first != s.First) continue;
        for (const char* second : s.Second) {
          if (second == nullptr || !parser.CheckTokenSymbol(second)) continue;
          found = &s;
          if (s.Kind == skCreateIndex) {
            // The grammar starts after this word and can no longer see it, so these flags tell
            // CreateIndex whether UNIQUE or NOCASE was written.
            FUniqueIndex = parser.CheckTokenSymbol("UNIQUE");
            FNoCaseIndex = parser.CheckTokenSymbol("NOCASE");
          }
        }
        if (found != nullptr) break;
      }
      if (found == nullptr) grammar.Expected(SecondWordExpected(first));
    }
  }
  FQueryType = found->Kind;
  FLine = line;
  FColumn = column;
  // Moves past the last deciding word, SELECT or TABLE for example, so each grammar starts at the
  // token after it.
  parser.NextToken();
  std::string context = ks::UpperCase(parser.ExpressionAsString()) + " SQL statement";
  // The parser and the verifier each hold a context of their own, and both report errors while the
  // grammar runs, so both are set.
  parser.SetErrorContext(context);
  Verifier().SetErrorContext(context);
  if (found->Grammar == nullptr) {
    grammar.ErrorAt(line, column, "The " + std::string(found->First) + " statement is not available yet");
  }
  (grammar.*found->Grammar)();
  // Taken after the grammar has returned, when the parser has reached the end of this statement.
  FStatementText = parser.StatementAsString();
}

// ---------------------------------------------------------------------------
// PrepareQuery

void TKSDBQueryManager::PrepareQuery() {
  // Sub-queries and merged queries are prepared first, each through this same method, so they are
  // complete when the query that holds them is prepared.
  for (auto& sub : FSubQueries) sub->PrepareQuery();
  for (auto& merge : FMergeQueries) merge->PrepareQuery();
  switch (FQueryType) {
    case skSelect:
      PrepareSelect();
      break;
    case skInsert:
      PrepareInsert();
      break;
    case skUpdate:
    case skDelete:
      PrepareChange();
      break;
    case skCreateTable:
      PrepareCreateTable();
      break;
    case skCreateIndex:
      PrepareCreateIndex();
      break;
    case skAlterTable:
      PrepareAlterTable();
      break;
    // The transaction statements need no preparation here, so parsing alone completes them.
    case skStartTransaction:
    case skRollback:
    case skCommit:
      break;
    default:
      // The test uses the numeric order of the kinds: those from skEmptyTable to skDropIndex
      // without a case above only have their target table resolved. A kind moved into or out of
      // that range changes what happens here.
      if (FQueryType >= skEmptyTable && FQueryType <= skDropIndex) ResolveTargetTable();
      break;
  }
}

}  // namespace ksdb
