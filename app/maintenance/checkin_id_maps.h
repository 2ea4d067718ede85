// The check-in's ID maps: five tables of the engine's memory database that
// translate the ID a row has in the Secondary copy (old) into the ID the
// same row has in the Primary (new).  They live as long as the check-in
// window and are emptied at the start of each run.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ksdb {
class TKSDBTable;
}

namespace ks {

enum class TCheckinIdMap { Household, Person, Donation, Fee, Payment };

class TCheckinIdMaps {
 public:
  TCheckinIdMaps() = default;
  TCheckinIdMaps(const TCheckinIdMaps&) = delete;
  TCheckinIdMaps& operator=(const TCheckinIdMaps&) = delete;
  ~TCheckinIdMaps();

  // Creates the five tables (empty) in the memory database, replacing any
  // left there.
  void Create();
  // Deletes them.
  void Free();
  // Empties the five tables.
  void Clear();
  bool Created() const { return FTables[0] != nullptr; }

  void Add(TCheckinIdMap aMap, int32_t aOldID, int32_t aNewID);
  // The new ID of aOldID, or -1 when the map has none.
  int32_t Lookup(TCheckinIdMap aMap, int32_t aOldID);
  int32_t Count(TCheckinIdMap aMap);

  // A point in the maps' history; RemoveSince deletes every entry added
  // after it (the entries of a member whose rows were rolled back).
  using TMark = std::array<int32_t, 5>;
  TMark Mark();
  void RemoveSince(const TMark& aMark);

  // The memory table's name and the names of its ID columns.
  static std::string TableName(TCheckinIdMap aMap);
  static std::string OldColumn(TCheckinIdMap aMap);
  static std::string NewColumn(TCheckinIdMap aMap);

 private:
  ksdb::TKSDBTable& Table(TCheckinIdMap aMap);
  std::array<ksdb::TKSDBTable*, 5> FTables{};
};

}  // namespace ks
