// A table in the in-memory database driven straight through its files, the
// index navigator and the full-text keys, standing in for the cursor that
// owns a set of filters: it reads records by slot, keeps every index and
// the filter sets current on append, modify and delete, and evaluates
// filter text record by record for brute-force comparisons.
//
// Fields: Name (string 10, may be blank), Code (string 6, never blank), Qty
// (integer, may be blank), Points (integer, may be blank), Ratio (float),
// Flag (boolean), Words (string 40, full-text indexed).  With indexes:
// NameCS (case-sensitive), NameCI (case-insensitive, compressed), ByCode,
// ByQty, ByPoints (descending), plus the record-ID primary index.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/ksdben/btree.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/filters.h"
#include "engine/storage/ksdben/fulltext.h"
#include "engine/storage/ksdben/indexfile.h"
#include "engine/storage/ksdben/indexnav.h"
#include "tests/engine/storage/ksdben_cursor/btree_fixture.h"

namespace kstest {

struct TRow {
  std::optional<std::string> Name;
  std::string Code = "A";
  std::optional<int32_t> Qty;
  std::optional<int32_t> Points;
  std::optional<double> Ratio;
  bool Flag = false;
  std::string Words;
};

class TFilterTable : public ksdb::TKSDBFilterHost, public ksdb::TKSDBKeyCursor {
 public:
  TFilterTable(const std::string& Name, bool WithIndexes);
  ~TFilterTable() override;

  int32_t Append(const TRow& Row);
  void Modify(int32_t RecordNumber, const TRow& Row);
  void Delete(int32_t RecordNumber);
  std::vector<uint8_t> Image(const TRow& Row);
  // The live record in a slot, or nothing for a free one.
  std::optional<std::vector<uint8_t>> Read(int32_t RecordNumber);

  // The records for which Text evaluates true, by the expression engine
  // alone (parsed, checked and folded here, no filter involved).
  std::set<int32_t> BruteForce(const std::string& Text);
  std::set<int32_t> BruteForce(ksdb::TKSDBExprToken* Tree);
  // Text parsed, checked and folded as a caller that prepares its own trees
  // does; the tree is the caller's.
  ksdb::TKSDBExprToken* Prepare(const std::string& Text);
  ksdb::TKSDBFieldValueCallback ValueCallback();
  // The members of a set.
  static std::set<int32_t> Members(const ksdb::TKSDBSparseBitmap& Set);
  // The records of the combined set in the order of the active index, by
  // stepping the tree.
  std::vector<int32_t> WalkIndex();

  // --- TKSDBFilterHost.
  ksdb::TKSDBCursor* FilterCursor() override { return nullptr; }
  bool FilterIsRemote() const override { return Remote; }
  std::string FilterTableName() const override { return FName; }
  std::string FilterDatabaseName() const override { return "Ravir"; }
  int32_t FilterLocaleID() const override { return 0; }
  int32_t PhysicalRecordsUsed() override { return Data->IOBlocksUsed(); }
  int32_t TableRecordCount() override { return Data->RecordCount(); }
  int32_t PhysicalRecordSize() override { return Data->Header().RecordLength; }
  ksdb::TKSDBIndexNavigator& FilterNavigator() override { return *Nav; }
  ksdb::TKSDBRecordSet& FilterRecordSet() override { return Sets; }
  const ksdb::TKSDBFieldDefinition* FilterFieldByName(const std::string& Name) override;
  const ksdb::TKSDBFieldDefinition* FilterFieldByNumber(uint16_t FieldNum) override;
  bool ReadFilterRecord(int32_t RecordNumber, uint8_t* Buffer) override;
  std::string ReadFilterBlob(const uint8_t*, const ksdb::TKSDBFieldDefinition&) override { return ""; }
  void BeginFilterOperation() override {}
  void ReadUnlockTable() override { ++Unlocks; }
  bool StrictChangeDetection() const override { return Strict; }
  void RepositionAfterFilters() override {}
  bool IsTextIndexField(uint16_t FieldNum) override;
  void BuildTextSearchSet(ksdb::TKSDBSparseBitmap& Set, uint16_t FieldNum, const std::string& SearchText,
                          const std::string& FieldName) override;
  int32_t GetTextSearchOptimizationCount(uint16_t FieldNum, const std::string& FieldName,
                                         const std::string& SearchText) override;

  // --- TKSDBKeyCursor (the full-text tree's key routines).
  const ksdb::TKSDBKeyProperties& KeyProperties() const override { return TextProps; }
  const uint8_t* CurrentRecordBuffer() const override { return nullptr; }

  TTreeOwner Owner;
  std::unique_ptr<ksdb::TKSDBDataFile> Data;
  std::unique_ptr<ksdb::TKSDBIndexFile> Index;
  std::unique_ptr<ksdb::TKSDBIndexNavigator> Nav;
  ksdb::TKSDBKeyProperties TextProps;
  std::unique_ptr<ksdb::TKSDBIndexKeys> TextKeys;
  std::unique_ptr<ksdb::TKSDBBTree> TextTree;
  ksdb::TKSDBTextIndexParams TextParams;
  std::unique_ptr<ksdb::TKSDBFullText> Text;
  ksdb::TKSDBRecordSet Sets;
  std::unique_ptr<ksdb::TKSDBCursorFilters> Filters;
  bool Remote = false;
  bool Strict = true;
  int32_t Unlocks = 0;
  int32_t NextID = 1;

 private:
  ksdb::TKSDBTextRecordSource TextSource();
  std::string FName;
};

}  // namespace kstest
