// Statements of the database component and the provider support of the
// database-bound datasets and the query.
#include <cctype>
#include <memory>

#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "engine/storage/ksdben/cursor.h"
#include "platform/data/fielddefs.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

using namespace ks;

namespace {

// The words of SQL text outside literals and comments, each with where it
// begins; a bracketed or quoted name is one word without its marks.
struct TWord {
  std::string Text;
  // Keeps a name such as [Order] from passing for a keyword in IsWord, and lets a table or field
  // name begin with any character.
  bool Quoted = false;
};

// One pass over the text in which every branch moves i forward. SELECT [a b], 'x' FROM t gives
// SELECT, a b (quoted), a comma, a lone quote mark, FROM and t.
std::vector<TWord> Words(const std::string& Sql) {
  std::vector<TWord> words;
  size_t i = 0;
  const size_t n = Sql.size();
  while (i < n) {
    const char c = Sql[i];
    // Skips blanks and control characters. The unsigned cast matters: where char is signed, bytes
    // from 128 up would be negative and be skipped too.
    if (static_cast<unsigned char>(c) < 33) {
      ++i;
    } else if (c == '-' && i + 1 < n && Sql[i + 1] == '-') {
      while (i < n && Sql[i] != '\n' && Sql[i] != '\r') ++i;
    } else if (c == '/' && i + 1 < n && Sql[i + 1] == '*') {
      // A comment that is not closed runs to the end of the text.
      const size_t end = Sql.find("*/", i + 2);
      i = end == std::string::npos ? n : end + 2;
    } else if (c == '\'') {
      // A doubled quote inside a literal is stepped over as a pair, so 'it''s' is one literal that
      // ends at the last mark.
      ++i;
      while (i < n && !(Sql[i] == '\'' && (i + 1 >= n || Sql[i + 1] != '\''))) i += Sql[i] == '\'' ? 2 : 1;
      ++i;
      // The literal leaves only a quote mark as its word. Its content can then never look like a
      // keyword, yet it still stands between its neighbours.
      words.push_back({"'", false});
    } else if (c == '"' || c == '[') {
      const char close = c == '"' ? '"' : ']';
      const size_t end = Sql.find(close, i + 1);
      // Without a closing mark the name takes the rest of the text.
      const size_t stop = end == std::string::npos ? n : end;
      words.push_back({Sql.substr(i + 1, stop - i - 1), true});
      i = stop + 1;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 128) {
      const size_t start = i;
      // The dot belongs to the word, so a qualified name such as a.b stays in one piece.
      while (i < n && (std::isalnum(static_cast<unsigned char>(Sql[i])) || Sql[i] == '_' || Sql[i] == '.' ||
                       static_cast<unsigned char>(Sql[i]) >= 128))
        ++i;
      words.push_back({Sql.substr(start, i - start), false});
    } else {
      words.push_back({std::string(1, c), false});
      ++i;
    }
  }
  return words;
}

bool IsWord(const TWord& w, const char* Keyword) { return !w.Quoted && SameText(w.Text, Keyword); }

}  // namespace

// The table a statement reads or changes: after FROM, INTO, UPDATE or
// TABLE; empty when the text names none.
std::string KSDBTableNameOfSQL(const std::string& Sql) {
  const std::vector<TWord> words = Words(Sql);
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    // The first keyword followed by a name wins. In SELECT a FROM (SELECT b FROM t) the bracket
    // after the first FROM fails the test below, and the search goes on to the inner FROM and
    // returns t.
    if (IsWord(words[i], "FROM") || IsWord(words[i], "INTO") || IsWord(words[i], "UPDATE") ||
        IsWord(words[i], "TABLE")) {
      const TWord& next = words[i + 1];
      if (next.Quoted || std::isalpha(static_cast<unsigned char>(next.Text[0])) || next.Text[0] == '_')
        return next.Text;
    }
  }
  return std::string();
}

// The fields of the ORDER BY of a statement, separated by ";"; empty for
// none.
std::string KSDBOrderFieldsOfSQL(const std::string& Sql) {
  const std::vector<TWord> words = Words(Sql);
  std::string fields;
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    // Only the first ORDER BY counts. ORDER BY Name DESC, [Due Date] TOP 10 gives Name;Due Date:
    // DESC and the comma are passed over and TOP ends the list.
    if (!IsWord(words[i], "ORDER") || !IsWord(words[i + 1], "BY")) continue;
    for (size_t j = i + 2; j < words.size(); ++j) {
      const TWord& w = words[j];
      if (w.Text == ",") continue;
      if (IsWord(w, "ASC") || IsWord(w, "DESC") || IsWord(w, "NOCASE")) continue;
      // A number, bracket or other mark ends the list, so ORDER BY 2 yields no fields.
      if (!w.Quoted && !(std::isalpha(static_cast<unsigned char>(w.Text[0])) || w.Text[0] == '_')) break;
      if (IsWord(w, "TOP") || IsWord(w, "LOCALE") || IsWord(w, "UNION") || IsWord(w, "ENCRYPTED")) break;
      if (!fields.empty()) fields += ";";
      fields += w.Text;
    }
    break;
  }
  return fields;
}

// ---------------------------------------------------------------------------
// TKSDBDatabase.Execute

int32_t TKSDBDatabase::Execute(const std::string& sql, const TKSDBParams* params, TKSDBQuery* query) {
  Open();
  std::unique_ptr<TKSDBQuery> own;
  if (query == nullptr) {
    // Without a query from the caller a temporary one runs the statement; it lives until the row
    // count has been read below.
    own = std::make_unique<TKSDBQuery>(nullptr);
    query = own.get();
  }
  // A query passed in may still be open on an earlier statement, so it is closed before its
  // session, database and text are replaced.
  query->Close();
  query->SetSessionName(FSession != nullptr ? FSession->SessionName() : FSessionName);
  query->SetDatabaseName(FDatabaseName);
  query->SetSQL(sql);
  if (params != nullptr) query->SetParams(*params);
  query->ExecSQL();
  return query->RowsAffected();
}

// ---------------------------------------------------------------------------
// TKSDBDBDataSet provider support

int TKSDBDBDataSet::PSExecuteStatement(const std::string& SQL, TParams* Params) {
  // With no query passed on, Execute uses one of its own, and only the row count comes back.
  return ExecuteForProvider(SQL, Params, nullptr);
}

int TKSDBDBDataSet::PSExecuteStatement(const std::string& SQL, TParams* Params, TDataSet*& ResultSet) {
  auto* query = new TKSDBQuery(nullptr);
  // Handed out before the statement runs, so the caller still holds the pointer if execution
  // raises. The query has no owner component to free it.
  ResultSet = query;
  return ExecuteForProvider(SQL, Params, query);
}

int TKSDBDBDataSet::ExecuteForProvider(const std::string& SQL, TParams* Params, TKSDBQuery* Query) {
  // The flag is cleared afterwards only if it was not set before. A statement run between
  // PSStartTransaction and PSEndTransaction, which use the same flag, therefore leaves it set.
  const bool held = SetDatabaseUseFlag(6, true);
  struct TPutBack {
    TKSDBDBDataSet& DataSet;
    bool Held;
    // Runs on return and on an exception alike. An exception leaving a destructor would end the
    // program, so a failure to clear the flag is swallowed.
    ~TPutBack() {
      if (!Held) {
        try {
          DataSet.SetDatabaseUseFlag(6, false);
        } catch (...) {
        }
      }
    }
  } putBack{*this, held};
  // The provider's parameters are converted to the engine's class. With none, copy stays null and
  // Execute leaves the query's parameters as SetSQL left them.
  std::unique_ptr<TKSDBParams> copy;
  if (Params != nullptr && Params->Count() > 0) {
    copy = std::make_unique<TKSDBParams>(nullptr);
    copy->Assign(*Params);
  }
  return FDatabase->Execute(SQL, copy.get(), Query);
}

bool TKSDBDBDataSet::PSInTransaction() {
  TKSDBSession* session = DBSession();
  // Looks the database up by name instead of using FDatabase, so asking does not set the use flag.
  // No session or an unknown name counts as no transaction.
  TKSDBDatabase* database = session != nullptr ? session->FindDatabase(FDatabaseName) : nullptr;
  return database != nullptr && database->InTransaction();
}

void TKSDBDBDataSet::PSStartTransaction() {
  // Set before the transaction starts and kept until PSEndTransaction; a failed start clears it at
  // once, since no matching end would follow.
  SetDatabaseUseFlag(6, true);
  try {
    FDatabase->StartTransaction(nullptr);
  } catch (...) {
    SetDatabaseUseFlag(6, false);
    throw;
  }
}

void TKSDBDBDataSet::PSEndTransaction(bool Commit) {
  try {
    // With no database there is nothing to end, but the flag is still cleared below, as it is when
    // ending the transaction raises.
    if (FDatabase != nullptr) FDatabase->EndTransaction(Commit, true);
  } catch (...) {
    SetDatabaseUseFlag(6, false);
    throw;
  }
  SetDatabaseUseFlag(6, false);
}

// ---------------------------------------------------------------------------
// TKSDBQuery provider support

std::string TKSDBQuery::PSGetTableName() { return KSDBTableNameOfSQL(WholeText()); }

void TKSDBQuery::PSSetCommandText(const std::string& CommandText) {
  if (!CommandText.empty()) SetSQL(CommandText);
}

std::unique_ptr<TIndexDef> TKSDBQuery::PSGetDefaultOrder() {
  // An order from the base class takes precedence; the ORDER BY text is read only when there is
  // none.
  std::unique_ptr<TIndexDef> order = TKSDBDBDataSet::PSGetDefaultOrder();
  if (order != nullptr) return order;
  const std::string fields = KSDBOrderFieldsOfSQL(WholeText());
  if (fields.empty()) return nullptr;
  order = std::make_unique<TIndexDef>(nullptr);
  order->Fields = fields;
  return order;
}

TParams* TKSDBQuery::PSGetParams() {
  // The caller works on a copy, so its edits reach FParams only through PSSetParams. The copy
  // belongs to the query and is refilled on each call.
  FPSParams.Assign(FParams);
  return &FPSParams;
}

void TKSDBQuery::PSSetParams(TParams* AParams) {
  // An empty or null list keeps the current values, but the query is closed in either case.
  if (AParams != nullptr && AParams->Count() > 0) FParams.Assign(*AParams);
  Close();
}

// ---------------------------------------------------------------------------
// TKSDBTable provider support

bool TKSDBTable::HasAllFields(const std::string& FieldNames) {
  size_t pos = 0;
  // ExtractFieldName moves pos past each name and its separator. An empty list returns true.
  while (pos < FieldNames.size()) {
    if (FindField(ExtractFieldName(FieldNames, pos)) == nullptr) return false;
  }
  return true;
}

std::string TKSDBTable::PSGetKeyFields() {
  if (!Exists()) return std::string();
  TKSDBIndexDefs& defs = IndexDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    const TKSDBIndexDef* index = defs.Items(i);
    // Only a unique or primary index can identify a single row.
    if (!index->Options().Contains(ixUnique) && !index->Options().Contains(ixPrimary)) continue;
    // The first match in definition order is returned. While the table has no field objects there
    // is nothing to compare with, so the index is taken unchecked.
    if (FieldCount() == 0 || HasAllFields(index->Fields())) return index->Fields();
  }
  return std::string();
}

void TKSDBTable::PSSetCommandText(const std::string& CommandText) {
  if (!CommandText.empty()) SetTableName(CommandText);
}

std::unique_ptr<TIndexDef> TKSDBTable::PSGetDefaultOrder() {
  TKSDBIndexDefs& defs = IndexDefs();
  const TKSDBIndexDef* order = nullptr;
  // The choice runs from the index named by the table, or else one matching its index fields, to a
  // primary and finally a unique index.
  if (!IndexName().empty()) order = defs.Find(IndexName());
  else if (!IndexFieldNames().empty()) order = defs.GetIndexForFields(IndexFieldNames(), false);
  // An index over a field the dataset does not offer is dropped, which lets the loops below look
  // for another.
  if (order != nullptr && !HasAllFields(order->Fields())) order = nullptr;
  // The whole primary pass comes before the unique one, and a hit stops both because the inner
  // loop tests order.
  for (TIndexOption kind : {ixPrimary, ixUnique}) {
    for (int i = 0; order == nullptr && i < defs.Count(); ++i) {
      const TKSDBIndexDef* index = defs.Items(i);
      if (index->Options().Contains(kind) && HasAllFields(index->Fields())) order = index;
    }
  }
  if (order == nullptr) return nullptr;
  auto copy = std::make_unique<TIndexDef>(nullptr);
  copy->Assign(*order);
  return copy;
}

std::unique_ptr<TIndexDefs> TKSDBTable::PSGetIndexDefs(TIndexOptions IndexTypes) {
  auto copy = std::make_unique<TIndexDefs>(nullptr);
  GetIndexDefs(IndexDefs(), *copy, IndexTypes);
  return copy;
}

void TKSDBTable::PSSetParams(TParams* AParams) {
  if (AParams != nullptr && AParams->Count() > 0) {
    // The table has to be open before its index fields and range can be used.
    Open();
    // Both ends of the range get the same values, so only rows equal to the parameters remain: a
    // single parameter of 5 gives the range 5 to 5.
    for (bool start : {true, false}) {
      if (start) SetRangeStart();
      else SetRangeEnd();
      for (int i = 0; i < AParams->Count(); ++i) {
        const TParam* p = AParams->Items(i);
        // A parameter without a name goes to the index field at its own position.
        TField* field = p->Name().empty() ? IndexFields(i) : FieldByName(p->Name());
        field->SetValue(p->Value());
      }
    }
    ApplyRange();
  } else if (Active()) {
    // An empty list on an open table means no restriction, so an earlier range is lifted.
    CancelRange();
  }
  PSReset();
}

}  // namespace ksdb
