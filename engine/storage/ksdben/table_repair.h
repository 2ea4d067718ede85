// Verifying and repairing a table: the recovery path after a crash or a
// damaged file.
//
// TKSDBTableRepair works on a table that one caller holds open exclusively
// (opened without the usual header checks).  It checks, and unless told only
// to verify mends, in this order: the three file headers and the full-text
// parameters; every record slot's ID, hash and BLOB chains, its keys in
// every index and its words in the full-text index; the structure of every
// index tree; then, when anything about the indexes was wrong (or a rebuild
// is asked for), it rebuilds all indexes, the full-text index with them,
// from the records; last the next record ID, the next auto-increment value
// and the record count.  Each finding is one line in the log.  The result is
// true when nothing was wrong.
//
// The full-text index keeps no key counts, so its keys are counted leaf by
// leaf: they must be exactly the keys of the records' words, so that a key
// of a word no record holds is found as well as a missing one.
//
// What a repair keeps: every record slot in use stays, with its data bytes as
// found (a damaged record gets a fresh hash, a duplicate ID a new ID, a bad
// BLOB reference is cut), except the slots that no completed commit can
// have left:
// - a sound slot that no index holds (an append cut short before its index
//   entries and its header) when the headers as found also disown it: it
//   is on their chain of free slots, at or past their slot count, its ID is
//   past their last record ID, or an indexed slot holds its ID.  A commit
//   that completed wrote all of those.  The rule is used only while every
//   index tree can be walked; a lookup that fails keeps the slot;
// - a slot whose hash does not match and that is on that chain (the reuse
//   of a free slot cut short) or whose bytes are all zero (a file grown but
//   never written).
// Of two sound slots with one ID, the indexed one keeps it.  Otherwise a
// record is dropped only when it clashes with another one, and then always
// the damaged one (whose hash does not match) of the two: a damaged slot
// that holds the record ID of a sound one, or, in the index rebuild, the
// later of two slots of one unique key, where the sound slots go in before
// every damaged one.  The log names the physical number and ID of each.  A
// dropped slot is freed; it keeps its ID unless another slot holds it, and
// its BLOB references are checked after every live record's, then cleared.
// The free-slot chain is rebuilt from the slots' status bytes; a free slot's
// ID and BLOB references, too, yield to every live record's.
//
// Besides true or false the run keeps the first kind of damage it logged,
// as the engine error that names it: KSDB_HEADERCORRUPT (8961) for a file
// header, the counters it holds or the full-text parameters,
// KSDB_FILECORRUPT (8962) for a record slot, KSDB_MEMOCORRUPT (8963) for a
// BLOB reference or chain, KSDB_INDEXCORRUPT (8965) for an index or
// full-text key; 0 for a sound table.
//
// A verification writes nothing, except that FixBlobSignatures corrects BLOB
// block signatures in either mode.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdben/headercheck.h"

namespace ksdb {

class TKSDBCursor;
class TKSDBDatabaseManager;
class TKSDBDataFile;
class TKSDBBlobFile;
class TKSDBFullText;
class TKSDBTextIndexTree;
struct TKSDBTextIndexParams;
struct TKSDBTextRecordSource;
class TKSDBIndexNavigator;
class TKSDBSparseBitmap;
class TKSDBTableManager;

struct TKSDBRepairOptions {
  bool VerifyOnly = false;
  bool FixBlobSignatures = false;
  bool ForceIndexRebuild = false;
  bool RecoverDeletedRecords = false;
};

// A step's text and how far it is, in percent.
using TKSDBRepairProgress = std::function<void(const std::string& Step, int32_t PercentDone)>;

// The 16-byte MD5 record hash of a record image: over the bytes after the
// record header; with BLOB fields over a copy in which BLOB fields and
// hidden fields are blank.
TKSDBDigestBytes KSDBCalcRecordHash(TKSDBDataFile& DataFile, const uint8_t* Record);

class TKSDBTableRepair {
 public:
  // Cursor is handed to the caches (may be nullptr); Log and Progress may be
  // empty.  ProgressStep is the session's progress percentage.
  TKSDBTableRepair(TKSDBTableManager& Table, TKSDBCursor* Cursor, TKSDBRepairLog* Log, TKSDBRepairProgress Progress,
                   int32_t ProgressStep);
  ~TKSDBTableRepair();

  bool Run(const TKSDBRepairOptions& Options);
  // The first kind of damage the run found (above), 0 when none.
  uint16_t FirstDamage() const { return FFirstDamage; }

 private:
  void Log(const std::string& Message);
  // Logs a record check that raised and goes on: the slot counts as damaged.
  void RecordFailed(const std::exception& Error, int32_t N, int32_t Id);
  // Marks the table damaged; the first call names the kind.
  void Damaged(uint16_t Code);
  void Step(const std::string& Text, int32_t Percent);
  // Progress by record number N of Total under Text.
  void RecordProgress(const std::string& Text, int32_t N, int32_t Total, int32_t& LastPercent);
  std::string Mode(const std::string& Verify, const std::string& Repair) const;
  std::string RecordText(int32_t N, int32_t ID) const;

  // The headers' free chain, slot count and last record ID as found, before
  // the header checks mend them: what a commit cut short did not reach.
  void KeepStoredHeader();
  void WalkStoredFreeChain();
  // Whether every index tree can be walked from its root.
  bool TreesWalkable();
  // The whole record slots the data file holds.
  int32_t SlotsOnDisk() const;
  void CheckHeaders();
  // The full-text parameters from the index file; damaged ones give way to
  // the engine's defaults (written again with the rebuilt indexes).
  void ReadTextParams();
  void StartFullText();
  void RecordPass();
  // One slot; returns whether the image changed.  A live slot whose hash
  // does not match goes to FDamagedSlots instead, for CheckDamagedRecord once
  // every sound slot has claimed its record ID and BLOB blocks.
  bool CheckRecord(int32_t N, std::vector<uint8_t>& Image);
  bool CheckDamagedRecord(int32_t N, std::vector<uint8_t>& Image);
  // A sound slot that no index holds, once every indexed slot has claimed
  // its ID: dropped when the stored headers disown it, else checked as live.
  bool CheckUnindexedRecord(int32_t N, std::vector<uint8_t>& Image);
  // Logs Finding (the repair form adds that the slot was deleted) and frees
  // the slot; its ID and BLOB references wait for SettleDroppedRecord.
  bool DropSlot(int32_t N, std::vector<uint8_t>& Image, const std::string& Finding);
  bool SettleDroppedRecord(int32_t N, std::vector<uint8_t>& Image);
  // Takes the record's ID (a new one when it is invalid or taken) into the
  // ID bitmap; returns whether the image changed.
  bool ClaimRecordID(int32_t N, std::vector<uint8_t>& Image);
  // The checks of a live record after its ID: count, index keys,
  // auto-increment values, BLOB chains and words.
  // How the indexes hold slot N under its keys.
  enum class TKeysHeld { NotLooked, All, Some, None, Unknown };
  TKeysHeld KeysHeld(int32_t N, const std::vector<uint8_t>& Image);
  bool CheckLiveRecord(int32_t N, std::vector<uint8_t>& Image, TKeysHeld Held = TKeysHeld::NotLooked);
  bool CheckTextKeys(int32_t N, const std::vector<uint8_t>& Image);
  // Whether the full-text index holds exactly the keys the record pass
  // found, in a sound tree.
  bool TextIndexMatches();
  bool CheckBlobFields(int32_t N, std::vector<uint8_t>& Image);
  bool VerifyBlobChain(int32_t& FirstBlock, int32_t Signature, int32_t N, int32_t ID);
  void IndexStructurePass();
  void RebuildIndexes();
  void DropRecord(int32_t N, std::vector<uint8_t>& Image);
  void FreeBlobChain(int32_t FirstBlock);
  void ChainFreeSlot(int32_t N, std::vector<uint8_t>& Image);
  void CheckCounters();

  bool ReadSlot(int32_t N, std::vector<uint8_t>& Image);
  void WriteSlot(int32_t N, const std::vector<uint8_t>& Image);

  TKSDBTableManager& FTable;
  TKSDBCursor* FCursor;
  TKSDBRepairLog* FLog;
  TKSDBRepairProgress FProgress;
  int32_t FProgressStep;
  TKSDBRepairOptions FOptions;

  TKSDBDataFile& FData;
  std::unique_ptr<TKSDBIndexNavigator> FNavigator;
  std::vector<const TKSDBFieldDefinition*> FBlobFields;
  std::vector<const TKSDBFieldDefinition*> FAutoIncFields;

  bool FValid = true;
  uint16_t FFirstDamage = 0;
  bool FIndexesValid = true;
  int32_t FActiveRecords = 0;
  // Live slots whose hash did not match, in physical order; they are checked
  // after the sound ones and go into the rebuilt indexes after them.
  std::vector<int32_t> FDamagedSlots;
  int32_t FHighestID = 0;
  int32_t FHighestAutoInc = 0;
  int32_t FExpectedNextID = 0;
  int32_t FStartingLastID = 0;
  std::unique_ptr<TKSDBSparseBitmap> FIDs;
  // The IDs of the live slots whose hash matches.
  std::unique_ptr<TKSDBSparseBitmap> FLiveIDs;
  std::unique_ptr<TKSDBSparseBitmap> FBlocks;

  // The data header as found (KeepStoredHeader).
  int32_t FStoredNextFree = 0;
  int32_t FStoredNextEnding = 0;
  int32_t FStoredLastID = 0;
  // The slots on the stored free chain, up to and with the first live one.
  std::unique_ptr<TKSDBSparseBitmap> FOnStoredChain;
  // Whether the index lookups can tell an indexed slot from one no index
  // holds: the index header is sound and every tree walks.
  bool FTellsIndexedSlots = false;
  // The IDs of the sound slots some index holds, and the highest of them.
  std::unique_ptr<TKSDBSparseBitmap> FIndexedIDs;
  int32_t FHighestIndexedID = 0;
  // Sound slots no index holds, in physical order, checked after the others.
  std::vector<int32_t> FUnindexedSlots;
  // Slots dropped as left by a commit that did not complete.
  std::vector<int32_t> FDroppedSlots;

  std::unique_ptr<TKSDBTextIndexParams> FTextParams;
  std::unique_ptr<TKSDBTextIndexTree> FTextTree;
  std::unique_ptr<TKSDBFullText> FFullText;
  std::unique_ptr<TKSDBTextRecordSource> FTextSource;
  // The full-text keys the record pass found.
  int64_t FTextKeys = 0;
};

// Opens the closed table TableName of Database exclusively and without the
// header checks, runs the repair and closes the table again (buffers
// flushed), also on error.  A remote database raises that no remote session
// is available.  FirstDamage, when given, receives the run's FirstDamage.
bool KSDBRepairTable(TKSDBDatabaseManager& Database, const std::string& TableName, const TKSDBRepairOptions& Options,
                     TKSDBRepairLog* Log, TKSDBRepairProgress Progress = {}, uint16_t* FirstDamage = nullptr);

}  // namespace ksdb
