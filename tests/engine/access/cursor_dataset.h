// An engine dataset over a cursor opened directly on a database manager, and
// the table of the dataset conformance suite's five fields (ID integer
// required and the primary key, Name string 20 with the case-insensitive
// index ByName, Amount float, Born date, Notes memo).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/access/dataset.h"
#include "tests/support/ksdb_tables.h"

namespace kstest {

class TCursorDataSet : public ksdb::TKSDBDataSet {
 public:
  TCursorDataSet(ks::TComponent* Owner, ksdb::TKSDBDatabaseManager& Db, std::string Table)
      : TKSDBDataSet(Owner), FDb(Db), FTable(std::move(Table)) {}
  ~TCursorDataSet() override {
    Destroying();
    Close();
  }
  std::string ClassName() const override { return "TCursorDataSet"; }

  bool CountFiltered = true;
  std::string IndexName;
  // The cursor calls that set or reset a range.
  int RangeCalls = 0;

  using TKSDBDataSet::ApplyCursorRange;
  using TKSDBDataSet::BeginKeyEdit;
  using TKSDBDataSet::ClearCursorRange;
  using TKSDBDataSet::EndKeyEdit;
  using TKSDBDataSet::IsSequenced;
  using TKSDBDataSet::kiRangeEnd;
  using TKSDBDataSet::kiRangeStart;
  using TKSDBDataSet::SetKeyValues;
  using TKSDBDataSet::SwitchToIndex;
  bool Range(const std::vector<ks::Variant>& From, const std::vector<ks::Variant>& To) {
    SetKeyValues(kiRangeStart, From);
    SetKeyValues(kiRangeEnd, To);
    const bool applied = ApplyCursorRange();
    RangeCalls += applied ? 1 : 0;
    if (applied) FirstAfterChange();
    return applied;
  }

  // The many-record routines on the open cursor.
  void ImportTable(const std::string& File, char Delimiter = ',', bool ReadHeaders = true,
                   const std::vector<std::string>* Fields = nullptr, const std::string& DateFormat = {},
                   const std::string& TimeFormat = {}, char DecSeparator = '.') override {
    ImportFromFile(*FHandle, File, Delimiter, ReadHeaders, Fields, DateFormat, TimeFormat, DecSeparator);
  }
  void ExportTable(const std::string& File, char Delimiter = ',', bool WriteHeaders = true,
                   const std::vector<std::string>* Fields = nullptr, const std::string& DateFormat = {},
                   const std::string& TimeFormat = {}, char DecSeparator = '.') override {
    ExportToFile(*FHandle, File, Delimiter, WriteHeaders, Fields, DateFormat, TimeFormat, DecSeparator);
  }
  void LoadFromStream(ks::TStream& Source) override { LoadCursorFromStream(*FHandle, Source); }
  void SaveToStream(ks::TStream& Dest) override { SaveCursorToStream(*FHandle, Dest); }

 protected:
  ksdb::TKSDBCursor* CreateCursor() override {
    ksdb::TKSDBCursor* c = ksdb::TKSDBCursor::Create(&FDb);
    c->SetTableName(FTable);
    try {
      c->OpenCursor();
      if (!IndexName.empty()) c->SetIndexName(IndexName);
    } catch (...) {
      c->Destroy();
      throw;
    }
    return c;
  }
  bool FilterRecordCounts() const override { return CountFiltered; }

 private:
  ksdb::TKSDBDatabaseManager& FDb;
  std::string FTable;
};

struct TConformanceValues {
  int Id;
  std::string Name;
  double Amount;
  ks::TDateTime Born;  // 0 for none
  std::string Notes;   // empty for none
};

// Creates the table closed, holding Rows.
void CreateConformanceTable(ksdb::TKSDBDatabaseManager& Db, const std::string& Table,
                            const std::vector<TConformanceValues>& Rows);

}  // namespace kstest
