// The rollback journal and the commit that writes through it (journal.h).
#include "engine/storage/ksdben/journal.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdio>
#include <cstring>
#include <random>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdben/database_manager.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/table_manager.h"
#include "engine/storage/ksdben/tablefile_support.h"
#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/text_compare.h"
#include "engine/storage/ksdblb/threads.h"

namespace ksdb {

namespace {

constexpr char kJournalMagic[8] = {'K', 'S', 'D', 'B', 'J', 'N', 'L', '1'};
constexpr int32_t kJournalCRCAt = KSDB_JOURNAL_HEADER_SIZE - 4;
// One write of the journal moves at most this much.
constexpr size_t kJournalPiece = 1 << 20;
// Before-image runs this close together are read (and journaled) as one.
constexpr int64_t kRunGap = 512;

// CRC-32C (Castagnoli): the processors this runs on compute it in hardware,
// eight bytes an instruction; the table is for those that do not.
const std::array<uint32_t, 256>& CRCTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0x82F63B78u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

uint32_t SoftwareCRC(uint32_t c, const uint8_t* Bytes, size_t Size) {
  const auto& table = CRCTable();
  for (size_t i = 0; i < Size; ++i) c = table[(c ^ Bytes[i]) & 0xFF] ^ (c >> 8);
  return c;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) uint32_t HardwareCRC(uint32_t c, const uint8_t* Bytes, size_t Size) {
  uint64_t v = c;
  size_t i = 0;
  for (; i + 8 <= Size; i += 8) {
    uint64_t word;
    std::memcpy(&word, Bytes + i, 8);
    v = __builtin_ia32_crc32di(v, word);
  }
  auto c32 = static_cast<uint32_t>(v);
  for (; i < Size; ++i) c32 = __builtin_ia32_crc32qi(c32, Bytes[i]);
  return c32;
}

bool HasHardwareCRC() {
  static const bool has = __builtin_cpu_supports("sse4.2");
  return has;
}
#endif

// The CRC of a run of bytes given piece by piece.
class TJournalCRC {
 public:
  explicit TJournalCRC(uint64_t Nonce) : FState(static_cast<uint32_t>(Nonce ^ (Nonce >> 32)) ^ 0xFFFFFFFFu) {}
  void Add(const uint8_t* Bytes, size_t Size) {
#if defined(__x86_64__)
    if (HasHardwareCRC()) {
      FState = HardwareCRC(FState, Bytes, Size);
      return;
    }
#endif
    FState = SoftwareCRC(FState, Bytes, Size);
  }
  uint32_t Value() const { return FState ^ 0xFFFFFFFFu; }

 private:
  uint32_t FState;
};

// Appends the parts of a journal to a buffer, each part ended by the CRC of
// its bytes.  The buffer may be emptied between two additions (its bytes
// moved to the file): a part's CRC runs on regardless.
class TJournalWriter {
 public:
  TJournalWriter(std::vector<uint8_t>& Out, uint64_t Nonce) : FOut(Out), FNonce(Nonce), FCRC(Nonce) {}
  void BeginPart() { FCRC = TJournalCRC(FNonce); }
  void EndPart() {
    const uint32_t crc = FCRC.Value();
    for (int i = 0; i < 4; ++i) FOut.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  }
  void U8(uint8_t v) { Add(&v, 1); }
  void U32(uint32_t v) {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    Add(b, 4);
  }
  void U64(uint64_t v) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    Add(b, 8);
  }
  void Name(const std::string& v) {
    const size_t n = std::min<size_t>(v.size(), 255);
    U8(static_cast<uint8_t>(n));
    Add(reinterpret_cast<const uint8_t*>(v.data()), n);
  }
  // Room for Size bytes at the end of the buffer, to be filled and then
  // counted with Added.
  uint8_t* Reserve(size_t Size) {
    FOut.resize(FOut.size() + Size);
    return FOut.data() + FOut.size() - Size;
  }
  void Added(const uint8_t* Bytes, size_t Size) { FCRC.Add(Bytes, Size); }

 private:
  void Add(const uint8_t* Bytes, size_t Size) {
    FOut.insert(FOut.end(), Bytes, Bytes + Size);
    FCRC.Add(Bytes, Size);
  }
  std::vector<uint8_t>& FOut;
  uint64_t FNonce;
  TJournalCRC FCRC;
};

// The header of a journal whose other parts take Total bytes in all
// (the header's own included).
void EncodeJournalHeader(uint8_t* Header, uint32_t Slot, uint64_t Nonce, uint64_t Sequence, uint32_t Files,
                         uint32_t Tables, uint64_t Total) {
  std::vector<uint8_t> h;
  TJournalWriter w(h, Nonce);
  for (char c : kJournalMagic) w.U8(static_cast<uint8_t>(c));
  w.U32(KSDB_JOURNAL_VERSION);
  w.U32(Slot);
  w.U64(Nonce);
  w.U64(Sequence);
  w.U32(Files);
  w.U32(Tables);
  w.U64(Total);
  std::memset(Header, 0, KSDB_JOURNAL_HEADER_SIZE);
  std::copy(h.begin(), h.end(), Header);
  const uint32_t crc = KSDBJournalCRC(Nonce, Header, kJournalCRCAt);
  for (int i = 0; i < 4; ++i) Header[kJournalCRCAt + i] = static_cast<uint8_t>(crc >> (8 * i));
}

std::function<void(int32_t)>& JournalPeekHook() {
  static std::function<void(int32_t)> hook;
  return hook;
}

std::function<void(const std::string&)>& ExclusiveOpenHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// A commit holds at most this many bytes in memory: the writes it takes
// from the flushes up to a quarter of them (read back once, in order, from
// where they wait), its before-images the rest.
int64_t JournalMemoryLimit() { return KSDBGetEngineManager()->TransactionMemoryLimit(); }

class TJournalReader {
 public:
  TJournalReader(const uint8_t* Bytes, int64_t Size) : FBytes(Bytes), FSize(Size) {}
  bool Has(int64_t n) const { return n >= 0 && FAt + n <= FSize; }
  uint8_t U8() { return FBytes[FAt++]; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(FBytes[FAt++]) << (8 * i);
    return v;
  }
  uint64_t U64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(FBytes[FAt++]) << (8 * i);
    return v;
  }
  bool Name(std::string& v) {
    if (!Has(1)) return false;
    const uint8_t n = U8();
    if (!Has(n)) return false;
    v.assign(reinterpret_cast<const char*>(FBytes + FAt), n);
    FAt += n;
    return true;
  }
  bool Raw(std::vector<uint8_t>& v, int64_t n) {
    if (!Has(n)) return false;
    v.assign(FBytes + FAt, FBytes + FAt + n);
    FAt += n;
    return true;
  }
  // Whether the CRC that follows holds for the bytes from From on.
  bool CRC(uint64_t Nonce, int64_t From) {
    if (!Has(4)) return false;
    const uint32_t want = KSDBJournalCRC(Nonce, FBytes + From, static_cast<size_t>(FAt - From));
    return U32() == want;
  }
  int64_t At() const { return FAt; }
  void SetAt(int64_t v) { FAt = v; }

 private:
  const uint8_t* FBytes;
  int64_t FSize;
  int64_t FAt = 0;
};

uint64_t NewNonce() {
  static thread_local std::mt19937_64 random(std::random_device{}() ^
                                             (static_cast<uint64_t>(KSDBGetProcessID()) << 32) ^ KSDBGetTickCount());
  uint64_t v = 0;
  while (v == 0) v = random();
  return v;
}

std::string BareFileName(const std::string& Path) {
  const size_t slash = Path.find_last_of("/\\");
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

bool EndsWithText(const std::string& Name, const std::string& Ending) {
  return Name.size() >= Ending.size() &&
         KSDBCompareText(std::string_view(Name).substr(Name.size() - Ending.size()), Ending) == 0;
}

std::string LowerKey(const std::string& Name) {
  std::string key = Name;
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

int32_t GetStamp(const uint8_t* Bytes) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Bytes[i]) << (8 * i);
  return static_cast<int32_t>(v);
}

void PutStamp(uint8_t* Bytes, int32_t Stamp) {
  const auto v = static_cast<uint32_t>(Stamp);
  for (int i = 0; i < 4; ++i) Bytes[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Reads the whole file of a handle: 1 when it did, 0 when the file ended
// early (its owner is changing it), -1 when a read failed.
int ReadJournalFile(int32_t Handle, std::vector<uint8_t>& Bytes, bool Direct) {
  const int64_t size = KSDBFileGetSize(Handle);
  if (size < 0) return -1;
  Bytes.assign(static_cast<size_t>(size), 0);
  int64_t done = 0;
  while (done < size) {
    const auto want = static_cast<int32_t>(std::min<int64_t>(size - done, static_cast<int64_t>(kJournalPiece)));
    const int32_t got = Direct ? KSDBFileReadDirect(Handle, done, Bytes.data() + done, want)
                               : KSDBFileReadAt(Handle, done, Bytes.data() + done, want);
    if (got < 0) return -1;
    if (got == 0) return 0;
    done += got;
  }
  return 1;
}

}  // namespace

uint32_t KSDBJournalCRC(uint64_t Nonce, const uint8_t* Bytes, size_t Size) {
  TJournalCRC crc(Nonce);
  crc.Add(Bytes, Size);
  return crc.Value();
}

void KSDBSetJournalMemoryLimit(int64_t Bytes) { KSDBGetEngineManager()->SetTransactionMemoryLimit(Bytes); }

void KSDBSetJournalPeekHook(std::function<void(int32_t Slot)> Hook) { JournalPeekHook() = std::move(Hook); }

void KSDBSetExclusiveOpenHook(std::function<void(const std::string& Table)> Hook) {
  ExclusiveOpenHook() = std::move(Hook);
}

void KSDBRunExclusiveOpenHook(const std::string& Table) {
  if (ExclusiveOpenHook()) ExclusiveOpenHook()(Table);
}

bool KSDBDecodeJournalHeader(const uint8_t* Header, TKSDBJournalImage& Image, uint64_t& TotalLength,
                             uint32_t& FileCount, uint32_t& TableCount) {
  if (std::memcmp(Header, kJournalMagic, sizeof kJournalMagic) != 0) return false;
  TJournalReader r(Header, KSDB_JOURNAL_HEADER_SIZE);
  r.SetAt(8);
  if (r.U32() != KSDB_JOURNAL_VERSION) return false;
  Image.Slot = r.U32();
  Image.Nonce = r.U64();
  Image.Sequence = r.U64();
  FileCount = r.U32();
  TableCount = r.U32();
  TotalLength = r.U64();
  r.SetAt(kJournalCRCAt);
  const uint32_t crc = r.U32();
  return crc == KSDBJournalCRC(Image.Nonce, Header, kJournalCRCAt) && TotalLength >= KSDB_JOURNAL_HEADER_SIZE;
}

bool KSDBDecodeJournalPart(const uint8_t* Bytes, int64_t Size, TKSDBJournalImage& Image, bool& TablesKnown,
                           std::string& Fault) {
  TablesKnown = false;
  Fault.clear();
  Image = {};
  if (Size < KSDB_JOURNAL_HEADER_SIZE) {
    // Only a valid header is ever written over the zeros of an invalid one.
    if (Size >= static_cast<int64_t>(sizeof kJournalMagic) &&
        std::memcmp(Bytes, kJournalMagic, sizeof kJournalMagic) == 0) {
      Fault = "is cut short inside its header (" + std::to_string(Size) + " of " +
              std::to_string(KSDB_JOURNAL_HEADER_SIZE) + " bytes)";
    }
    return false;
  }
  uint64_t total = 0;
  uint32_t files = 0;
  uint32_t tables = 0;
  if (!KSDBDecodeJournalHeader(Bytes, Image, total, files, tables)) return false;
  if (total > static_cast<uint64_t>(Size)) {
    Fault = "is shorter than its header says (" + std::to_string(Size) + " of " + std::to_string(total) + " bytes)";
  }
  TJournalReader r(Bytes, static_cast<int64_t>(std::min<uint64_t>(total, static_cast<uint64_t>(Size))));
  auto fail = [&](const std::string& What) {
    if (Fault.empty()) Fault = What;
    return false;
  };
  r.SetAt(KSDB_JOURNAL_HEADER_SIZE);
  int64_t from = r.At();
  for (uint32_t i = 0; i < tables; ++i) {
    std::string name;
    if (!r.Name(name)) {
      Image.Tables.clear();
      return fail("ends inside its list of tables");
    }
    Image.Tables.push_back(name);
  }
  if (!r.CRC(Image.Nonce, from)) {
    Image.Tables.clear();
    return fail("has a list of tables whose checksum fails");
  }
  TablesKnown = true;
  for (uint32_t i = 0; i < files; ++i) {
    from = r.At();
    TKSDBJournalFile file;
    const std::string what = "ends inside the saved pages of its file " + std::to_string(i + 1) + " of " +
                             std::to_string(files);
    auto cut = [&] {
      if (!file.Name.empty()) Image.Unchecked.push_back(std::move(file));
      return fail(what);
    };
    if (!r.Name(file.Name)) {
      file.Name.clear();
      return cut();
    }
    if (!r.Has(12)) {
      file.Length = INT64_MAX;
      return cut();
    }
    file.Length = static_cast<int64_t>(r.U64());
    const uint32_t runs = r.U32();
    for (uint32_t k = 0; k < runs; ++k) {
      if (!r.Has(12)) return cut();
      TKSDBJournalRun run;
      run.Offset = static_cast<int64_t>(r.U64());
      const uint32_t length = r.U32();
      if (!r.Raw(run.Bytes, length)) return cut();
      file.Runs.push_back(std::move(run));
    }
    if (!r.CRC(Image.Nonce, from)) {
      Image.Unchecked.push_back(file);
      return fail("has saved pages of " + file.Name + " whose checksum fails");
    }
    Image.Files.push_back(std::move(file));
  }
  if (r.At() != static_cast<int64_t>(total)) return fail("holds more than its header says");
  return Fault.empty();
}

bool KSDBDecodeJournal(const uint8_t* Bytes, int64_t Size, TKSDBJournalImage& Image) {
  bool tablesKnown = false;
  std::string fault;
  return KSDBDecodeJournalPart(Bytes, Size, Image, tablesKnown, fault);
}

// --- The journal of a database manager ----------------------------------------------

TKSDBJournal::TKSDBJournal(TKSDBDatabaseManager* Owner) : FOwner(Owner) {}

TKSDBJournal::~TKSDBJournal() {
  try {
    Close();
  } catch (...) {
  }
}

std::string TKSDBJournal::Folder() const { return FOwner->Directory(); }

std::string TKSDBJournal::FileNameOf(int32_t Slot) const {
  std::string stem = Engine().LockFileName();
  const size_t dot = stem.find_last_of('.');
  if (dot != std::string::npos) stem.resize(dot);
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04d", static_cast<int>(Slot));
  return Folder() + stem + "-" + digits + ".jnl";
}

int64_t TKSDBJournal::OwnerByte(int32_t Slot) const {
  return Engine().WriteLockByte() - Engine().TransWriteLockRange() - 1 - Slot;
}

bool TKSDBJournal::TryOwnerByte(int32_t Slot) {
  TKSDBDatabaseLockManager* locks = FOwner->LockManager();
  if (locks == nullptr || locks->ReadOnly()) return false;
  return locks->LockFile().LockRegion(OwnerByte(Slot), 1, true);
}

void TKSDBJournal::ReleaseOwnerByte(int32_t Slot) {
  TKSDBDatabaseLockManager* locks = FOwner->LockManager();
  if (locks == nullptr || locks->ReadOnly()) return;
  locks->LockFile().LockRegion(OwnerByte(Slot), 1, false);
}

void TKSDBJournal::Log(const std::string& Text) { FOwner->ReportLog(Text); }

void TKSDBJournal::Close() {
  if (FSlot < 0) return;
  const int32_t slot = FSlot;
  if (FHandle > 0) KSDBFileClose(FHandle);
  FHandle = 0;
  KSDBFileDelete(FileNameOf(slot));
  FSlot = -1;
  ReleaseOwnerByte(slot);
}

void TKSDBJournal::Abandon(const std::vector<std::string>& Tables) {
  for (const std::string& table : Tables) FToRecover.insert(LowerKey(table));
  if (FSlot < 0) return;
  if (FHandle > 0) KSDBFileClose(FHandle);
  FHandle = 0;
  const int32_t slot = FSlot;
  FSlot = -1;
  ReleaseOwnerByte(slot);
  FListedAt = -1;
}

bool TKSDBJournal::NeedsRecovery(const std::string& TableName) const {
  return !FToRecover.empty() && FToRecover.count(LowerKey(TableName)) > 0;
}

void TKSDBJournal::TakeSlot() {
  if (FSlot >= 0) return;
  int32_t slot = -1;
  for (int32_t s = 0; s < KSDB_JOURNAL_SLOTS; ++s) {
    if (TryOwnerByte(s)) {
      slot = s;
      break;
    }
  }
  const std::string name = slot >= 0 ? FileNameOf(slot) : FileNameOf(0);
  if (slot < 0) KSDBRaiseError(KSDB_WRITELOCK, {.DatabaseName = FOwner->ProperDatabaseName(), .TableName = name});
  try {
    // What the slot's last owner left is its hot journal, or nothing.
    if (KSDBFileExists(name)) RollBackSlot(slot, std::string(), true);
    FHandle = OpenSlotFile(name);
    if (!KSDBSyncFolder(Folder())) KSDBRaiseError(KSDB_WRITEERR, {.TableName = name});
  } catch (...) {
    if (FHandle > 0) KSDBFileClose(FHandle);
    FHandle = 0;
    ReleaseOwnerByte(slot);
    throw;
  }
  FSlot = slot;
  FListedAt = -1;
  FAccess = TKSDBFileAccess{};
  FFileAccess.clear();
}

int32_t TKSDBJournal::OpenSlotFile(const std::string& Name) {
  // Whoever looks for hot journals opens every journal file of the folder
  // for a moment, whether its slot is owned or not, and while it holds one
  // open the file can be neither made anew nor removed.  So a file that is
  // there is emptied and used as it is: under the owner byte it is no one
  // else's journal, and what its last owner left has been rolled back.
  TKSDBLockBackoff backoff(KSDBGetTickCount(), static_cast<uint32_t>(Engine().WriteLockTimeout()) * 1000u);
  for (;;) {
    // Shared, so that others may read its header.
    const int32_t handle = KSDBFileOpen(Name, false, false, false, false);
    if (handle > 0) {
      if (KSDBFileSeek(handle, KSDBSeekFromStart, 0) == 0 && KSDBFileTruncate(handle)) return handle;
      const uint16_t code = KSDBOSErrorToEngineCode();
      KSDBFileClose(handle);
      KSDBRaiseError(code, {.TableName = Name});
    }
    if (KSDBGetLastOSError() == ENOENT) {
      const int32_t created = KSDBFileCreate(Name, false, false);
      if (created > 0) {
        KSDBFileClose(created);
        continue;
      }
    }
    // Refused for sharing: another process is reading the file.
    if (KSDBGetLastOSError() != EBUSY || !backoff.Wait())
      KSDBRaiseError(KSDBOSErrorToEngineCode(), {.TableName = Name});
  }
}

void TKSDBJournal::MatchAccess(const std::vector<std::string>& Files) {
  TKSDBFileAccess common;
  for (const std::string& name : Files) {
    auto known = FFileAccess.find(name);
    if (known == FFileAccess.end()) known = FFileAccess.emplace(name, KSDBFileAccessOf(name)).first;
    common = KSDBCommonAccess(common, known->second);
  }
  if (!common.Known || (FAccess.Known && common.Mode == FAccess.Mode && common.Group == FAccess.Group)) return;
  // A journal another account made stays as that account made it.
  if (KSDBFileSetAccess(FHandle, common)) FAccess = common;
}

void TKSDBJournal::WriteAt(int64_t Position, const uint8_t* Bytes, size_t Size) {
  for (size_t done = 0; done < Size;) {
    const size_t piece = std::min(kJournalPiece, Size - done);
    if (KSDBFileWriteAt(FHandle, Position + static_cast<int64_t>(done), Bytes + done, static_cast<int32_t>(piece)) !=
        static_cast<int32_t>(piece))
      KSDBRaiseError(KSDB_WRITEERR, {.TableName = FileNameOf(FSlot)});
    done += piece;
  }
}

void TKSDBJournal::Sync() {
  if (!KSDBFileDataSync(FHandle)) KSDBRaiseError(KSDB_WRITEERR, {.TableName = FileNameOf(FSlot)});
}

bool TKSDBJournal::ReadBack(TKSDBJournalImage& Image) {
  std::vector<uint8_t> bytes;
  return ReadJournalFile(FHandle, bytes, FOwner->NetworkFolder()) > 0 &&
         KSDBDecodeJournal(bytes.data(), static_cast<int64_t>(bytes.size()), Image);
}

void TKSDBJournal::Invalidate(bool Flush) {
  const std::string name = FileNameOf(FSlot);
  const uint8_t zeros[KSDB_JOURNAL_HEADER_SIZE] = {};
  if (KSDBFileWriteAt(FHandle, 0, zeros, KSDB_JOURNAL_HEADER_SIZE) != KSDB_JOURNAL_HEADER_SIZE)
    KSDBRaiseError(KSDB_WRITEERR, {.TableName = name});
  if (Flush && !KSDBFileDataSync(FHandle)) KSDBRaiseError(KSDB_WRITEERR, {.TableName = name});
}

void TKSDBJournal::Revalidate(const uint8_t* Header) {
  WriteAt(0, Header, KSDB_JOURNAL_HEADER_SIZE);
  Sync();
}

std::vector<int32_t> TKSDBJournal::ListJournals() {
  const std::string folder = Folder();
  const bool network = FOwner->NetworkFolder();
  // A folder changed within the last two seconds may change again within
  // the same tick of its clock, its time stamp kept: only a list taken when
  // the stamp was older than that is vouched for by it.
  const int64_t modified = network ? -1 : KSDBFolderModified(folder);
  if (modified >= 0 && modified == FListedAt) return FListed;
  const bool settled = modified >= 0 && KSDBNowNanoseconds() - modified > 2000000000LL;
  std::string stem = Engine().LockFileName();
  const size_t dot = stem.find_last_of('.');
  if (dot != std::string::npos) stem.resize(dot);
  std::vector<std::string> names;
  KSDBFindFiles(names, folder + stem + "-*.jnl", true);
  std::vector<int32_t> slots;
  for (const std::string& name : names) {
    const std::string bare = BareFileName(name);
    if (bare.size() != stem.size() + 9) continue;
    const std::string digits = bare.substr(stem.size() + 1, 4);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    const int32_t slot = std::stoi(digits);
    if (slot < KSDB_JOURNAL_SLOTS) slots.push_back(slot);
  }
  FListed = slots;
  FListedAt = settled ? modified : -1;
  return slots;
}

void TKSDBJournal::ResolveFor(const std::string& TableName) {
  if (FOwner->InMemory() || FOwner->IsRemote() || !KSDBJournaling()) return;
  for (int32_t slot : ListJournals()) {
    if (slot == FSlot) continue;
    RollBackSlot(slot, TableName);
  }
  FToRecover.erase(LowerKey(TableName));
}

void TKSDBJournal::RollBackSlot(int32_t Slot, const std::string& TableName, bool HeldByte) {
  const std::string name = FileNameOf(Slot);
  const bool network = FOwner->NetworkFolder();
  TKSDBDatabaseLockManager* locks = FOwner->LockManager();
  const bool canWrite = !FOwner->ReadOnly() && locks != nullptr && !locks->ReadOnly();
  const uint16_t timeout = canWrite ? Engine().WriteLockTimeout() : Engine().ReadLockTimeout();
  TKSDBLockBackoff backoff(KSDBGetTickCount(), static_cast<uint32_t>(timeout) * 1000u);
  const bool owned = HeldByte;
  for (;;) {
    const int32_t handle = KSDBFileOpen(name, !canWrite, false, false, false);
    if (handle < 0) {
      const int32_t error = KSDBGetLastOSError();
      if (error == ENOENT) return;
      // Waiting does not change a file's permissions: the open fails at
      // once, naming the journal, unless the journal can be read and shows
      // no commit of this table to roll back.
      if (error == EACCES || error == EPERM) {
        if (canWrite && !MayHoldACommitOf(name, TableName)) return;
        KSDBRaiseError(KSDB_OSFILEACCESS,
                       {.DatabaseName = FOwner->ProperDatabaseName(),
                        .TableName = TableName.empty() ? name : TableName,
                        .Message = "The journal " + name + " cannot be opened for " +
                                   (canWrite ? "writing" : "reading") + ": " + KSDBSysErrorMessage(error)});
      }
    } else {
      uint8_t header[KSDB_JOURNAL_HEADER_SIZE] = {};
      const int32_t got = network ? KSDBFileReadDirect(handle, 0, header, KSDB_JOURNAL_HEADER_SIZE)
                                  : KSDBFileReadAt(handle, 0, header, KSDB_JOURNAL_HEADER_SIZE);
      TKSDBJournalImage image;
      uint64_t total = 0;
      uint32_t files = 0;
      uint32_t tables = 0;
      // A read that fails tells nothing of the journal: it is neither
      // rolled back nor removed.
      auto readFailed = [&] {
        KSDBFileClose(handle);
        KSDBRaiseError(KSDB_READERR, {.DatabaseName = FOwner->ProperDatabaseName(), .TableName = name});
      };
      if (got < 0) readFailed();
      const bool valid = got == KSDB_JOURNAL_HEADER_SIZE && KSDBDecodeJournalHeader(header, image, total, files, tables);
      if (!owned && JournalPeekHook()) JournalPeekHook()(Slot);
      std::vector<uint8_t> bytes;
      TKSDBJournalImage whole;
      if (valid) {
        const int read = ReadJournalFile(handle, bytes, network);
        if (read < 0) readFailed();
        const bool decoded = read > 0 && KSDBDecodeJournal(bytes.data(), static_cast<int64_t>(bytes.size()), whole);
        if (decoded && !TableName.empty() &&
            std::none_of(whole.Tables.begin(), whole.Tables.end(),
                         [&](const std::string& t) { return KSDBCompareText(t, TableName) == 0; })) {
          KSDBFileClose(handle);
          return;
        }
      } else if (owned || !canWrite) {
        // Read under the byte (the slot being taken), it leaves nothing to
        // roll back; and a process that cannot write has nothing to remove.
        KSDBFileClose(handle);
        return;
      }
      if (canWrite && (owned || TryOwnerByte(Slot))) {
        // Under the byte nobody changes the journal any more: what it
        // holds now is what its owner left.  That need not be what was read
        // above: an owner alive then, between two commits, may since have
        // made its journal valid, written part of its commit and died.  So
        // an invalid header seen then is no leftover to remove unread.
        bytes.clear();
        const int read = ReadJournalFile(handle, bytes, network);
        bool tablesKnown = false;
        std::string fault;
        const bool again =
            read > 0 &&
            KSDBDecodeJournalPart(bytes.data(), static_cast<int64_t>(bytes.size()), whole, tablesKnown, fault);
        // A journal whose header is valid and whose body is not whole may be
        // one whose writing was cut short: its commit never reached the
        // tables (their stamps aside), and it is removed.  One whose pages
        // held whole show that the commit went on to write the tables was
        // damaged since: removed, it would leave that commit half written;
        // applied, it would write pages it does not hold.  It stays, and the
        // tables it names refuse to open until their repair (StartSalvage)
        // puts back what it holds whole.
        const bool damaged = read > 0 && !again && !fault.empty() && ReachedTheFiles(whole);
        const bool names = !tablesKnown || TableName.empty() ||
                           std::any_of(whole.Tables.begin(), whole.Tables.end(),
                                       [&](const std::string& t) { return KSDBCompareText(t, TableName) == 0; });
        const bool salvage = damaged && !FSalvageTable.empty() && names;
        if (damaged && !salvage) {
          KSDBFileClose(handle);
          if (!owned) ReleaseOwnerByte(Slot);
          if (!names) return;
          const std::string what = "The journal " + name + " " + fault;
          Log(what);
          KSDBRaiseError(KSDB_JOURNALDAMAGED, {.DatabaseName = FOwner->ProperDatabaseName(),
                                               .TableName = TableName.empty() ? name : TableName,
                                               .Message = what});
        }
        if (salvage) {
          try {
            Restore(whole);
          } catch (...) {
            KSDBFileClose(handle);
            if (!owned) ReleaseOwnerByte(Slot);
            throw;
          }
          KSDBFileClose(handle);
          if (!owned) ReleaseOwnerByte(Slot);
          Log("The journal " + name + " " + fault + ": what it holds whole was put back for the repair of '" +
              FSalvageTable + "'");
          if (std::find(FSalvaged.begin(), FSalvaged.end(), Slot) == FSalvaged.end()) FSalvaged.push_back(Slot);
          return;
        }
        try {
          if (read < 0) KSDBRaiseError(KSDB_READERR, {.DatabaseName = FOwner->ProperDatabaseName(), .TableName = name});
          if (again) {
            Restore(whole);
            const uint8_t zeros[KSDB_JOURNAL_HEADER_SIZE] = {};
            if (KSDBFileWriteAt(handle, 0, zeros, KSDB_JOURNAL_HEADER_SIZE) != KSDB_JOURNAL_HEADER_SIZE ||
                !KSDBFileDataSync(handle))
              KSDBRaiseError(KSDB_WRITEERR, {.TableName = name});
          }
        } catch (...) {
          KSDBFileClose(handle);
          if (!owned) ReleaseOwnerByte(Slot);
          throw;
        }
        KSDBFileClose(handle);
        // Another finder may hold the file open for a moment: it has seen the
        // header (now cleared) and leaves once it finds the byte taken.  The
        // delete waits for it under the byte, since once the byte is let go
        // a new owner may make the slot its own journal again.
        TKSDBLockBackoff untilClosed(KSDBGetTickCount(), 1000u);
        while (!KSDBFileDelete(name) && KSDBGetLastOSError() == EBUSY && untilClosed.Wait()) {
        }
        if (!owned) ReleaseOwnerByte(Slot);
        FListedAt = -1;
        return;
      }
      KSDBFileClose(handle);
      // A live owner's journal that was invalid (between two commits, or
      // still being written): its tables were untouched when it was read.
      if (!valid) return;
    }
    if (!backoff.Wait()) {
      KSDBRaiseError(KSDB_READLOCK, {.DatabaseName = FOwner->ProperDatabaseName(),
                                     .TableName = TableName.empty() ? name : TableName});
    }
  }
}

bool TKSDBJournal::HotJournalFor(const std::string& TableName) {
  if (FOwner->InMemory() || FOwner->IsRemote() || !KSDBJournaling()) return false;
  for (int32_t slot : ListJournals()) {
    // A damaged journal already put back for a repair stays until it ends.
    if (slot == FSlot || std::find(FSalvaged.begin(), FSalvaged.end(), slot) != FSalvaged.end()) continue;
    const std::string name = FileNameOf(slot);
    const int32_t handle = KSDBFileOpen(name, true, false, false, false);
    if (handle < 0) {
      if (KSDBGetLastOSError() == ENOENT) continue;
      return true;
    }
    uint8_t header[KSDB_JOURNAL_HEADER_SIZE] = {};
    const int32_t got = KSDBFileReadAt(handle, 0, header, KSDB_JOURNAL_HEADER_SIZE);
    KSDBFileClose(handle);
    TKSDBJournalImage image;
    uint64_t total = 0;
    uint32_t files = 0;
    uint32_t tables = 0;
    if (got < 0) return true;
    if (got != KSDB_JOURNAL_HEADER_SIZE || !KSDBDecodeJournalHeader(header, image, total, files, tables)) continue;
    if (MayHoldACommitOf(name, TableName)) return true;
  }
  return false;
}

// Whether the journal, read as far as this process may, can hold a commit
// of the table: not when its header is not valid or its tables are others.
bool TKSDBJournal::MayHoldACommitOf(const std::string& Name, const std::string& TableName) {
  const int32_t handle = KSDBFileOpen(Name, true, false, false, false);
  if (handle < 0) return true;
  std::vector<uint8_t> bytes;
  const int read = ReadJournalFile(handle, bytes, FOwner->NetworkFolder());
  KSDBFileClose(handle);
  if (read <= 0) return true;
  TKSDBJournalImage image;
  bool tablesKnown = false;
  std::string fault;
  const bool whole = KSDBDecodeJournalPart(bytes.data(), static_cast<int64_t>(bytes.size()), image, tablesKnown, fault);
  if (!whole && fault.empty()) return false;
  if (!tablesKnown || TableName.empty()) return true;
  return std::any_of(image.Tables.begin(), image.Tables.end(),
                     [&](const std::string& t) { return KSDBCompareText(t, TableName) == 0; });
}

bool TKSDBJournal::ReachedTheFiles(const TKSDBJournalImage& Image) {
  const std::string folder = Folder();
  const std::string& dataExtension = Engine().DataExtension();
  // A part not read whole tells only the length its file had: its bytes
  // may be a torn write's.
  std::vector<std::pair<const TKSDBJournalFile*, bool>> entries;
  for (const TKSDBJournalFile& entry : Image.Files) entries.emplace_back(&entry, true);
  for (const TKSDBJournalFile& entry : Image.Unchecked) entries.emplace_back(&entry, false);
  for (const auto& [held, checked] : entries) {
    const TKSDBJournalFile& entry = *held;
    const std::string name = folder + entry.Name;
    const int32_t handle = KSDBFileOpen(name, true, false, false, false);
    if (handle < 0) continue;
    bool differs = KSDBFileGetSize(handle) > entry.Length;
    if (!checked) {
      KSDBFileClose(handle);
      if (differs) return true;
      continue;
    }
    const bool data = EndsWithText(entry.Name, dataExtension);
    std::vector<uint8_t> found;
    for (const TKSDBJournalRun& run : entry.Runs) {
      if (differs) break;
      found.assign(run.Bytes.size(), 0);
      const int32_t got = KSDBFileReadAt(handle, run.Offset, found.data(), static_cast<int32_t>(found.size()));
      if (got != static_cast<int32_t>(found.size())) {
        differs = true;
        break;
      }
      // The data header's stamp is written ahead of the journal.
      const size_t from = data && run.Offset == 0 ? std::min<size_t>(4, found.size()) : 0;
      differs = !std::equal(found.begin() + static_cast<std::ptrdiff_t>(from), found.end(),
                            run.Bytes.begin() + static_cast<std::ptrdiff_t>(from));
    }
    KSDBFileClose(handle);
    if (differs) return true;
  }
  return false;
}

void TKSDBJournal::StartSalvage(const std::string& TableName) {
  FSalvageTable = TableName;
  FSalvaged.clear();
}

void TKSDBJournal::FinishSalvage(bool Repaired) {
  FSalvageTable.clear();
  const std::vector<int32_t> slots = std::move(FSalvaged);
  FSalvaged.clear();
  if (!Repaired) return;
  for (int32_t slot : slots) {
    // Under the byte, so that no new owner has made the slot its own.
    if (!TryOwnerByte(slot)) continue;
    KSDBFileDelete(FileNameOf(slot));
    ReleaseOwnerByte(slot);
    Log("The journal " + FileNameOf(slot) + " was removed after the repair");
  }
  FListedAt = -1;
}

void TKSDBJournal::Restore(const TKSDBJournalImage& Image) {
  ++FRestores;
  const std::string folder = Folder();
  const std::string& dataExtension = Engine().DataExtension();
  // The tables whose data file is gone are passed over, with all their files.
  std::set<std::string> missing;
  for (const std::string& table : Image.Tables) {
    if (!KSDBFileExists(folder + table + dataExtension)) {
      missing.insert(LowerKey(table));
      Log("Journal " + BareFileName(FileNameOf(static_cast<int32_t>(Image.Slot))) + " names the table '" + table +
          "', which is missing; passed over");
    }
  }
  auto tableOf = [&](const std::string& fileName) {
    const size_t dot = fileName.find_last_of('.');
    return LowerKey(dot == std::string::npos ? fileName : fileName.substr(0, dot));
  };
  struct TOpen {
    const TKSDBJournalFile* Entry;
    std::unique_ptr<TKSDBEngineFile> File;
    bool Data;
  };
  std::vector<TOpen> open;
  for (const TKSDBJournalFile& entry : Image.Files) {
    if (missing.count(tableOf(entry.Name)) > 0) continue;
    auto file = std::make_unique<TKSDBEngineFile>();
    file->SetFileName(folder + entry.Name);
    if (!KSDBFileExists(folder + entry.Name)) continue;
    file->OpenFile();
    open.push_back({&entry, std::move(file), EndsWithText(entry.Name, dataExtension)});
  }
  // Every run but the data headers, then the data headers.
  for (int pass = 0; pass < 2; ++pass) {
    for (TOpen& o : open) {
      for (const TKSDBJournalRun& run : o.Entry->Runs) {
        const bool header = o.Data && run.Offset == 0 && run.Bytes.size() >= 4;
        if (header != (pass == 1) || run.Bytes.empty()) continue;
        if (!header) {
          o.File->WriteAt(run.Offset, run.Bytes.data(), static_cast<int32_t>(run.Bytes.size()));
          continue;
        }
        // The stamp goes past both the one found and the one journaled:
        // every cache of the table, old or new, is out of date after this.
        uint8_t found[4] = {};
        o.File->ReadAt(0, found, 4, true);
        std::vector<uint8_t> bytes = run.Bytes;
        const int32_t stamp = std::max(GetStamp(found), GetStamp(bytes.data())) + 1;
        PutStamp(bytes.data(), stamp);
        o.File->WriteAt(0, bytes.data(), static_cast<int32_t>(bytes.size()));
      }
    }
  }
  for (TOpen& o : open) {
    if (o.File->GetSize() > o.Entry->Length) {
      TKSDBFileLockGuard guard(*o.File);
      o.File->Seek(o.Entry->Length, KSDB_SEEK_FROM_START);
      o.File->Write(nullptr, 0);
    }
    o.File->Flush();
  }
  for (TOpen& o : open) o.File->CloseFile();
}

// --- The commit ----------------------------------------------------------------------

TKSDBCommit::TKSDBCommit(TKSDBDatabaseManager& Database, bool Flush) : FDatabase(Database), FFlush(Flush) {}

TKSDBCommit::~TKSDBCommit() {
  StopCapture();
  if (FSpillHandle > 0) KSDBFileClose(FSpillHandle);
}

void TKSDBCommit::StopCapture() {
  for (TFile& f : FFiles) f.File->SetCapture(nullptr);
}

int32_t TKSDBCommit::FileIndex(TKSDBEngineFile& File) {
  for (size_t i = 0; i < FFiles.size(); ++i) {
    if (FFiles[i].File == &File) return static_cast<int32_t>(i);
  }
  return -1;
}

void TKSDBCommit::Capture(TKSDBTableManager& Table, const std::function<void()>& Flush) {
  if (std::find(FTables.begin(), FTables.end(), &Table) == FTables.end()) FTables.push_back(&Table);
  // A BLOB file still waiting for its first use has nothing to write.
  TKSDBBufferedFile* files[] = {&Table.DataFile(), &Table.IndexFile(),
                                Table.HasBlobs() && Table.BlobFileOpen() ? &Table.BlobFile() : nullptr};
  for (TKSDBBufferedFile* file : files) {
    if (file == nullptr || !file->IsOpen()) continue;
    if (FileIndex(*file) < 0) FFiles.push_back({file, &Table, file == &Table.DataFile()});
    file->SetCapture(this);
  }
  try {
    Flush();
  } catch (...) {
    StopCapture();
    DropChanges();
    throw;
  }
  StopCapture();
}

void TKSDBCommit::CaptureWrite(TKSDBEngineFile& File, int64_t Position, const void* Buffer, int32_t NumBytes) {
  const int32_t index = FileIndex(File);
  const auto* bytes = static_cast<const uint8_t*>(Buffer);
  // Past the memory limit the writes wait in a file of their own, as a
  // transaction's changes wait in its spill files; a temporary folder that
  // refuses them leaves them in memory.
  if (!FSpillRefused && FCapturedBytes + NumBytes > JournalMemoryLimit() / 4) {
    if (FSpillHandle <= 0) FSpillHandle = KSDBFileCreateUnnamed(KSDBGetTempDir());
    if (FSpillHandle > 0 && KSDBFileWriteAt(FSpillHandle, FSpillEnd, bytes, NumBytes) == NumBytes) {
      TWrite* last = FWrites.empty() ? nullptr : &FWrites.back();
      if (last != nullptr && last->File == index && last->SpillAt >= 0 && last->Position + last->Size == Position &&
          last->SpillAt + last->Size == FSpillEnd && last->Size + NumBytes <= static_cast<int64_t>(kJournalPiece)) {
        last->Size += NumBytes;
      } else {
        FWrites.push_back({index, Position, {}, NumBytes, FSpillEnd});
      }
      FSpillEnd += NumBytes;
      return;
    }
    FSpillRefused = true;
  }
  FCapturedBytes += NumBytes;
  // A write that follows the last one of the same file goes with it: the
  // table writes of the commit stay as few as the flush made them.
  if (!FWrites.empty()) {
    TWrite& last = FWrites.back();
    if (last.File == index && last.SpillAt < 0 && last.Position + last.Size == Position &&
        last.Size + NumBytes <= static_cast<int64_t>(kJournalPiece)) {
      last.Bytes.insert(last.Bytes.end(), bytes, bytes + NumBytes);
      last.Size += NumBytes;
      return;
    }
  }
  FWrites.push_back({index, Position, std::vector<uint8_t>(bytes, bytes + NumBytes), NumBytes, -1});
}

const uint8_t* TKSDBCommit::BytesOf(const TWrite& Write, int64_t From, int64_t Count, std::vector<uint8_t>& Area) {
  if (Write.SpillAt < 0) return Write.Bytes.data() + From;
  Area.resize(static_cast<size_t>(Count));
  if (KSDBFileReadAt(FSpillHandle, Write.SpillAt + From, Area.data(), static_cast<int32_t>(Count)) != Count)
    return nullptr;
  return Area.data();
}

int32_t TKSDBCommit::PatchRead(TKSDBEngineFile& File, int64_t Position, void* Buffer, int32_t NumBytes,
                               int32_t Got) {
  const int32_t index = FileIndex(File);
  int32_t got = Got;
  auto* out = static_cast<uint8_t*>(Buffer);
  std::vector<uint8_t> area;
  for (const TWrite& w : FWrites) {
    if (w.File != index) continue;
    const int64_t from = std::max(Position, w.Position);
    const int64_t to = std::min(Position + NumBytes, w.Position + w.Size);
    if (from >= to) continue;
    const uint8_t* bytes = BytesOf(w, from - w.Position, to - from, area);
    if (bytes == nullptr) return -1;
    std::memcpy(out + (from - Position), bytes, static_cast<size_t>(to - from));
    got = std::max(got, static_cast<int32_t>(to - Position));
  }
  return got;
}

void TKSDBCommit::WriteBeforeImages(TKSDBJournal& Journal) {
  // A table that the commit does not write stays out of the journal (a
  // transaction's tables need not all have changes): its stamp, left as it
  // is, would not tell the others that a journal names it, and after a kill
  // they would commit to it, over which a rollback would then put its old
  // header back.
  std::set<const TKSDBTableManager*> written;
  for (const TWrite& w : FWrites) written.insert(FFiles[w.File].Table);
  for (TFile& f : FFiles) f.Journaled = written.count(f.Table) > 0;
  std::vector<std::string> journaled;
  for (const TFile& f : FFiles) {
    if (f.Journaled) journaled.push_back(f.File->FileName());
  }
  Journal.MatchAccess(journaled);
  for (TKSDBTableManager* table : FTables) {
    if (written.count(table) > 0) FTableNames.push_back(table->TableName());
  }
  std::vector<std::vector<std::pair<int64_t, int64_t>>> spans(FFiles.size());
  for (size_t i = 0; i < FFiles.size(); ++i) {
    FFiles[i].OldLength = FFiles[i].File->GetKnownSize();
    // The stamp written ahead, in every data file of the journal.
    if (FFiles[i].Data && FFiles[i].Journaled) spans[i].emplace_back(0, KSDB_DATA_HEADER_SIZE);
  }
  for (const TWrite& w : FWrites) spans[w.File].emplace_back(w.Position, w.Position + w.Size);
  // What the captured writes left of the memory limit.
  const int64_t limit = std::max<int64_t>(JournalMemoryLimit() - FCapturedBytes, KSDB_JOURNAL_HEADER_SIZE);
  FJournal.assign(KSDB_JOURNAL_HEADER_SIZE, 0);
  FJournalAt = 0;
  TJournalWriter w(FJournal, FNonce);
  w.BeginPart();
  for (const std::string& table : FTableNames) w.Name(table);
  w.EndPart();
  FEntries = 0;
  for (size_t i = 0; i < FFiles.size(); ++i) {
    if (spans[i].empty()) continue;
    std::sort(spans[i].begin(), spans[i].end());
    const int64_t length = FFiles[i].OldLength;
    std::vector<std::pair<int64_t, int64_t>> runs;
    for (auto [from, to] : spans[i]) {
      to = std::min(to, length);
      if (from >= to) continue;
      if (!runs.empty() && from <= runs.back().second + kRunGap &&
          to - runs.back().first <= static_cast<int64_t>(kJournalPiece)) {
        runs.back().second = std::max(runs.back().second, to);
      } else {
        runs.emplace_back(from, to);
      }
    }
    ++FEntries;
    w.BeginPart();
    w.Name(BareFileName(FFiles[i].File->FileName()));
    w.U64(static_cast<uint64_t>(length));
    w.U32(static_cast<uint32_t>(runs.size()));
    for (auto [from, to] : runs) {
      const auto size = static_cast<size_t>(to - from);
      w.U64(static_cast<uint64_t>(from));
      w.U32(static_cast<uint32_t>(size));
      uint8_t* bytes = w.Reserve(size);
      // A header the table's change detection read (or its last commit
      // wrote) under the lock it still holds is on disk as this process
      // saw it.
      if (!FFiles[i].File->KnownHead(from, bytes, static_cast<int32_t>(size)))
        FFiles[i].File->ReadAt(from, bytes, static_cast<int32_t>(size), false);
      w.Added(bytes, size);
      // Past the limit the before-images go on in the file: the journal
      // stays invalid (its header zero) until it is whole.
      if (static_cast<int64_t>(FJournal.size()) >= limit) {
        Journal.WriteAt(FJournalAt, FJournal.data(), FJournal.size());
        FJournalAt += static_cast<int64_t>(FJournal.size());
        FJournal.clear();
      }
    }
    w.EndPart();
  }
}

void TKSDBCommit::FinishJournal(TKSDBJournal& Journal) {
  const auto total = static_cast<uint64_t>(FJournalAt) + FJournal.size();
  EncodeJournalHeader(FHeader, static_cast<uint32_t>(Journal.FSlot), FNonce, FSequence, FEntries,
                      static_cast<uint32_t>(FTableNames.size()), total);
  if (FJournalAt == 0) {
    std::memcpy(FJournal.data(), FHeader, KSDB_JOURNAL_HEADER_SIZE);
    Journal.WriteAt(0, FJournal.data(), FJournal.size());
  } else {
    Journal.WriteAt(FJournalAt, FJournal.data(), FJournal.size());
    Journal.WriteAt(0, FHeader, KSDB_JOURNAL_HEADER_SIZE);
  }
  if (FFlush) Journal.Sync();
}

void TKSDBCommit::DropChanges() {
  for (TKSDBTableManager* table : FTables) table->DropUncommitted();
}

void TKSDBCommit::Run() {
  StopCapture();
  if (FWrites.empty()) return;
  TKSDBJournal& journal = FDatabase.Journal();
  // A network client writes its pages back in any order: every commit syncs.
  const bool network = FDatabase.NetworkFolder();
  if (network) FFlush = true;
  try {
    journal.TakeSlot();
    FNonce = NewNonce();
    FSequence = ++journal.FSequence;
    WriteBeforeImages(journal);
    // Whoever takes a table next drops its caches and looks for journals.
    for (TFile& f : FFiles) {
      if (!f.Data || !f.Journaled) continue;
      uint8_t stamp[4];
      PutStamp(stamp, f.Table->DataFile().Header().UpdateStamp);
      f.File->WriteAt(0, stamp, sizeof stamp);
      if (network) f.File->Flush(true);
    }
    FinishJournal(journal);
  } catch (...) {
    DropChanges();
    if (journal.FSlot >= 0 && journal.FHandle > 0) {
      try {
        journal.Invalidate(false);
      } catch (const std::exception&) {
      }
    }
    throw;
  }
  bool invalidating = false;
  try {
    std::vector<uint8_t> area;
    for (const TWrite& w : FWrites) {
      const uint8_t* bytes = BytesOf(w, 0, w.Size, area);
      if (bytes == nullptr) KSDBRaiseError(KSDB_READERR, {.TableName = FFiles[w.File].File->ProperFileName()});
      FFiles[w.File].File->WriteAt(w.Position, bytes, static_cast<int32_t>(w.Size));
      FFiles[w.File].Written = true;
    }
    // The journal holds what a power cut could leave half written; the
    // files' times need not reach the disk.
    if (FFlush) {
      for (TFile& f : FFiles) {
        if (f.Written || (f.Data && f.Journaled)) f.File->Flush(true);
      }
    }
    invalidating = true;
    journal.Invalidate(FFlush);
  } catch (...) {
    RollBack(invalidating);
    throw;
  }
}

void TKSDBCommit::RollBack(bool Invalidating) {
  TKSDBJournal& journal = FDatabase.Journal();
  try {
    if (Invalidating) journal.Revalidate(FHeader);
    // The before-images, from memory unless they went on in the file.
    TKSDBJournalImage image;
    const bool decoded = FJournalAt == 0
                             ? KSDBDecodeJournal(FJournal.data(), static_cast<int64_t>(FJournal.size()), image)
                             : journal.ReadBack(image);
    if (!decoded) KSDBRaiseError(KSDB_READERR, {.TableName = journal.FileNameOf(journal.FSlot)});
    journal.Restore(image);
    journal.Invalidate(true);
  } catch (const std::exception&) {
    // The journal is left for whoever locks one of its tables next, this
    // process included.
    try {
      journal.Abandon(FTableNames);
    } catch (const std::exception&) {
    }
  }
  DropChanges();
}

}  // namespace ksdb
