// UNION, INTERSECT and EXCEPT, with and without ALL: the checks of the
// queries' columns at preparation, and the merge of each further query's
// result into the first query's result table at execution.
//
// Rows are compared by the result table's record hash, which leaves out
// hidden and BLOB columns: the intersect mark and the hidden AVG and
// STDDEV columns do not change a row's hash, so marking a row keeps it
// findable.  Because BLOB contents are not hashed, only UNION ALL may merge
// queries with BLOB columns; the others are refused at preparation.
#include <cstring>

#include "engine/sql/ksdbexpr/convert.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/cursor.h"

namespace ksdb {

namespace {

// AddMergeIndex creates the index under this name and DropMergeIndex finds it by the same name, so
// both must go on using the one constant.
constexpr const char* kMergeIndexName = "Merge";

bool IsIntersect(TKSDBMergeType Type) { return Type == mtIntersect || Type == mtIntersectAll; }

// The pointers belong to the query's result fields and stay usable only while those fields exist.
// Their order is that of the result fields, on which the matching of columns by position rests.
std::vector<const TKSDBResultField*> VisibleFields(const TKSDBQueryManager& Q) {
  std::vector<const TKSDBResultField*> fields;
  for (const auto& f : Q.ResultFields()) {
    if (!f->FIsHidden) fields.push_back(f.get());
  }
  return fields;
}

}  // namespace

void TKSDBQueryManager::CheckMergeQueries() {
  if (FMergeQueries.empty()) return;
  TKSDBExpressionVerifier& verifier = Verifier();
  const std::vector<const TKSDBResultField*> own = VisibleFields(*this);
  const TKSDBResultField* firstBlob = nullptr;
  for (const TKSDBResultField* f : own) {
    if (f->FResultDataType == KSDB_TYPE_BLOB) {
      firstBlob = f;
      break;
    }
  }
  for (const auto& merge : FMergeQueries) {
    const std::vector<const TKSDBResultField*> other = VisibleFields(*merge);
    // Columns are paired by position, not by name: RunSetOperations copies fields 1 to the first
    // query's visible count from each further result, so a shorter query would be read past its
    // last visible column.
    if (other.size() != own.size()) {
      verifier.GeneralError(merge->FLine, merge->FColumn,
                            "The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT operation "
                            "must match");
    }
    if (firstBlob != nullptr) {
      TKSDBExprToken* at = firstBlob->FExpressionTokens.get();
      switch (merge->FMergeType) {
        case mtUnion:
        case mtIntersect:
        case mtExcept:
          verifier.GeneralError(at, "You cannot perform a UNION, INTERSECT, or EXCEPT operation without the ALL "
                                    "clause on queries containing BLOB columns");
        case mtIntersectAll:
        case mtExceptAll:
          verifier.GeneralError(at, "You cannot perform an INTERSECT ALL or EXCEPT ALL operation on queries "
                                    "containing BLOB columns");
        default:
          break;
      }
    }
  }
}

// Builds the index over the stored record hash and makes it current, so that ExactFind and
// GetNextRecord in RunSetOperations search and walk by hash instead of by primary key.
void TKSDBQueryManager::AddMergeIndex(TKSDBMergeType MergeType) {
  TKSDBIndexDefinition index;
  index.IndexName = kMergeIndexName;
  index.KeyFieldCount = 1;
  index.KeyFields[0] = KSDB_RECORDHASH_FIELDNUM;
  // The ALL forms need several rows of one hash side by side, since INTERSECT ALL walks from one
  // to the next; the plain forms work with one row for each hash.
  index.KeyUnique = MergeType == mtUnion || MergeType == mtIntersect || MergeType == mtExcept;
  index.KeyCompressionType = icDuplicateByte;
  index.NoKeyStatistics = true;
  FResultCursor->AddSecondaryIndex(index, true, false, false);
  FResultCursor->SetIndexName(kMergeIndexName);
}

// May be called when no merge index exists, as it looks for the name first. RunSetOperations calls
// it after each merge and once more on leaving. The primary order is selected at the end either
// way.
void TKSDBQueryManager::DropMergeIndex() {
  TKSDBCursor& result = *FResultCursor;
  for (int32_t pos = 1; pos <= result.IndexCount(); ++pos) {
    if (result.GetIndexDefinition(pos).IndexName == kMergeIndexName) {
      result.SelectIndex(0);
      result.DeleteIndex(kMergeIndexName);
      break;
    }
  }
  result.SelectIndex(0);
}

// Applies the further queries from left to right to the one result table, so A UNION B EXCEPT C is
// worked out as (A UNION B) EXCEPT C. The row limit is applied after the last merge, because
// earlier trimming would change what later queries are compared with.
void TKSDBQueryManager::RunSetOperations() {
  if (FMergeQueries.empty()) return;
  TKSDBCursor& result = *FResultCursor;
  result.ForceRefresh();
  // Removes the merge index when an error leaves the loop halfway. The destructor swallows errors
  // because one thrown while another is unwinding would end the process.
  struct TDrop {
    TKSDBQueryManager& Q;
    ~TDrop() {
      try {
        Q.DropMergeIndex();
      } catch (...) {
        // The result table goes with the statement at the latest.
      }
    }
  } drop{*this};
  const size_t columns = VisibleFields(*this).size();
  const uint16_t mark = static_cast<uint16_t>(FIntersectMarkNum);
  std::vector<uint8_t> record(result.RecordSize(), 0), found(result.RecordSize(), 0);
  std::vector<uint8_t> value(static_cast<size_t>(kKSDBConvertBufferSize) + 1024, 0);
  // Only NULL or not NULL counts: a blank mark field means the row has not been matched, whatever
  // value a filled one holds.
  auto marked = [&](const uint8_t* row) {
    bool blank = false;
    int16_t flag = 0;
    result.GetField(mark, row, &flag, blank);
    return !blank;
  };
  auto setMark = [&](uint8_t* row, bool on) {
    const int16_t flag = -1;
    result.PutField(mark, row, on ? &flag : nullptr);
    result.ModifyRecord(row, true, true, true);
  };
  // Act on every row of the result Pick chooses: the rows are collected
  // first, then each is found again by its primary key, so that a change
  // never moves the walk.
  auto each = [&](const std::function<bool(const uint8_t*)>& Pick, const std::function<void(uint8_t*)>& Act) {
    // This leaves the primary order selected, so the helper can run only after the last incoming
    // record has been matched by hash.
    result.SelectIndex(0);
    result.SetToBegin();
    std::vector<std::vector<uint8_t>> rows;
    while (result.GetNextRecord(record.data()) == 0) {
      if (Pick(record.data())) rows.push_back(record);
    }
    for (auto& row : rows) {
      if (result.ExactFind(row.data(), found.data())) Act(found.data());
    }
  };
  const TKSDBMergeType lastType = FMergeQueries.back()->FMergeType;
  for (size_t i = 0; i < FMergeQueries.size(); ++i) {
    TKSDBQueryManager& merge = *FMergeQueries[i];
    const TKSDBMergeType type = merge.FMergeType;
    // Only a UNION ALL can do without the index, and only if the last operation is a UNION ALL
    // too. In A UNION ALL B EXCEPT C the first merge is indexed although it looks nothing up.
    const bool indexed = !(type == mtUnionAll && lastType == mtUnionAll);
    if (indexed) AddMergeIndex(type);
    TKSDBCursor& source = *merge.FResultCursor;
    std::vector<uint8_t> incoming(source.RecordSize(), 0);
    source.SelectIndex(0);
    source.SetToBegin();
    while (source.GetNextRecord(incoming.data()) == 0) {
      if (TKSDBCursor::GetRecordStatus(incoming.data()) != 0) continue;
      result.InitRecord(record.data());
      for (size_t k = 1; k <= columns; ++k) {
        const int32_t number = static_cast<int32_t>(k);
        const TKSDBFieldDefinition& from = *source.GetPhysicalFieldDefinitionByNumber(number);
        const TKSDBFieldDefinition& to = *result.GetPhysicalFieldDefinitionByNumber(number);
        if (from.DataType == KSDB_TYPE_BLOB && to.DataType == KSDB_TYPE_BLOB) {
          if (incoming[from.Offset] == 0) continue;
          const std::vector<uint8_t> bytes = KSDBReadBlobValue(source, from, incoming.data());
          KSDBWriteBlobValue(result, to, record.data(), bytes.data(), static_cast<int32_t>(bytes.size()));
          continue;
        }
        bool blank = false;
        // The buffer is shared by all columns and rows, so it is cleared to keep the tail of a
        // longer earlier value out of this one.
        std::fill(value.begin(), value.end(), 0);
        source.GetField(number, incoming.data(), value.data(), blank);
        if (blank) continue;
        // The value is converted in place to the result column's type and size, because the hash
        // is taken over the result's layout: a 5 from a SMALLINT column must match a 5 held in an
        // INTEGER column.
        if ((from.DataType != to.DataType || from.DataSize != to.DataSize) &&
            !ConvertFieldValue(from.DataType, from.DataSize, from.DataDecimals, to.DataType, to.DataSize,
                               to.DataDecimals, value.data())) {
          ExecuteError("Internal error: type mismatch between columns in UNION, INTERSECT, or EXCEPT operation");
        }
        result.PutField(number, record.data(), value.data());
      }
      // The hash has to follow the last column written, as the lookups below search by the hash
      // stored in the record.
      const TKSDBDigestBytes hash = result.CalcRecordHash(record.data());
      TKSDBCursor::PutRecordHash(record.data(), hash);
      switch (type) {
        case mtUnion:
          // An appended row is found by later incoming records, so duplicates within the further
          // query collapse as well.
          if (!result.ExactFind(record.data(), found.data())) AppendResultRow(record.data(), true);
          break;
        case mtUnionAll:
          AppendResultRow(record.data(), indexed);
          break;
        case mtIntersect:
          if (result.ExactFind(record.data(), found.data()) && !marked(found.data())) setMark(found.data(), true);
          break;
        case mtIntersectAll:
          // Each incoming record marks at most one row, which leaves the smaller of the two
          // counts. With three equal rows here and two incoming, the first marks row one, the
          // second passes it and marks row two, and row three stays unmarked and is deleted below.
          if (result.ExactFind(record.data(), found.data())) {
            // The first row of this hash that no earlier record marked.
            bool more = true;
            while (more && marked(found.data())) {
              more = result.GetNextRecord(found.data()) == 0 && TKSDBCursor::GetRecordHash(found.data()) == hash;
            }
            if (more) setMark(found.data(), true);
          }
          break;
        case mtExcept:
        case mtExceptAll:
          // One incoming record removes one row: under EXCEPT ALL, three equal rows less one
          // incoming record leave two.
          if (result.ExactFind(record.data(), found.data())) result.DeleteRecord(found.data(), true);
          break;
        default:
          break;
      }
      DropRowBlobs(record.data());
      source.FreeAllBlobs(true, true);
    }
    if (IsIntersect(type)) {
      each([&](const uint8_t* row) { return !marked(row); }, [&](uint8_t* row) { result.DeleteRecord(row, true); });
      if (i + 1 < FMergeQueries.size() && IsIntersect(FMergeQueries[i + 1]->FMergeType)) {
        each([&](const uint8_t*) { return true; }, [&](uint8_t* row) { setMark(row, false); });
      }
    }
    DropMergeIndex();
  }
  // A limit of -1 means none. Rows go from the end of the primary order: with a limit of 10 and 13
  // rows, the last three are deleted. A failed read ends the loop, which could otherwise repeat
  // without the count falling.
  if (FTopRows != -1) {
    result.SelectIndex(0);
    while (result.RecordCount() > FTopRows) {
      result.SetToEnd();
      if (result.GetPriorRecord(record.data()) != 0) break;
      result.DeleteRecord(record.data(), true);
    }
  }
}

}  // namespace ksdb
