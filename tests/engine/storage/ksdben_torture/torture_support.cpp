/*
 * Keeps a model of what the torture tests' tables must hold and compares the real tables with it.
 * TLogWriter puts down each block of changes and then its outcome; TLogReader replays the whole
 * lines and moves a block into the committed model only when its C line comes. Changes without an
 * outcome stay in doubt: CompareWithLog accepts the state before or after them, and Settle, which
 * relies on that check, turns what the tables really hold into a new block. ReadFolder verifies or
 * repairs the tables first and then reads them into the same model. Memo texts are computed from
 * code, points and length, so log and table can be compared by hash.
 */
#include "tests/engine/storage/ksdben_torture/torture_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace kstest::torture {

using namespace ksdb;

void CreateTortureTable(TKSDBDatabaseManager& Db, const std::string& Table) {
  tables::TTableOptions options;
  options.ExtraFields = {tables::MakeField(kNotesField, "Notes", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO)};
  tables::CreateClubTable(Db, Table, options);
}

std::string TableName(int32_t T) { return "T" + std::to_string(T); }

std::ostream& operator<<(std::ostream& Out, const TRow& Row) {
  return Out << Row.Points << " (notes of " << Row.NotesLength << " bytes, hash " << std::hex << Row.NotesHash
             << std::dec << ")";
}

// The same arguments give the same text in every process, which lets a reader of the log rebuild a
// memo it never saw. Changing the formula would make existing logs disagree with their tables.
// Length must not be negative.
std::string NotesText(int32_t Code, int32_t Points, int32_t Length) {
  std::string text(static_cast<size_t>(Length), ' ');
  uint32_t x = static_cast<uint32_t>(Code) * 2654435761u ^ static_cast<uint32_t>(Points) * 40503u;
  for (char& c : text) {
    // The arithmetic is unsigned and wraps by design. The upper bits are used because the low bits
    // of such a generator repeat quickly. Code 0 and points 0 start with x = 0: the first step
    // gives 12345, so v is 0 and the letter is 'a'; the second gives v = 28, a space.
    x = x * 1103515245u + 12345u;
    const uint32_t v = (x >> 16) % 32;
    c = v < 26 ? static_cast<char>('a' + v) : ' ';
  }
  return text;
}

TRow RowOf(int32_t Points, const std::string& Notes) {
  uint64_t hash = 14695981039346656037ull;
  // This is the 64-bit FNV-1a hash. The cast keeps bytes above 127 from being sign-extended where
  // char is signed.
  for (char c : Notes) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  return {Points, static_cast<int32_t>(Notes.size()), hash};
}

TRow TChange::Row() const { return RowOf(Points, Notes()); }

// Every kind but 'D' sets the whole row, whether or not the code was there, so applying a change
// twice does no harm. A table number out of range throws.
void Apply(TTables& Tables, const TChange& Change) {
  TTable& t = Tables.at(static_cast<size_t>(Change.Table));
  if (Change.Kind == 'D') {
    t.erase(Change.Code);
  } else {
    t[Change.Code] = Change.Row();
  }
}

namespace {

// The order of the fields must match the one TLogReader::Line reads. The memo itself is not
// written, only its length.
std::string Text(const TChange& c) {
  std::ostringstream s;
  s << c.Kind << ' ' << c.Table << ' ' << c.Code << ' ' << c.Points << ' ' << c.NotesLength;
  return s.str();
}

}  // namespace

TLogWriter::TLogWriter(const std::string& File, bool Sync) : FSync(Sync) {
  // Appending keeps every block at the end of the file; read access is needed for the search for
  // the last newline below.
  FFile = ::open(File.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (FFile < 0) throw std::runtime_error("cannot open the log " + File + ": " + std::strerror(errno));
  // A kill can cut one write short where it crosses a page of the file:
  // the last process's block without its newline goes, or this one's would
  // carry on its line.  It was cut before its change began (a block's
  // change follows its write), or it was the end of a change, which then
  // stays in doubt.
  const off_t size = ::lseek(FFile, 0, SEEK_END);
  // For a file of "B 1", a newline and "A 0", size is 7 and keep goes back to 4, just behind the
  // newline. An empty file or one that ends in a newline stays as it is; one without any newline
  // is emptied.
  off_t keep = size;
  char c = '\n';
  while (keep > 0 && ::pread(FFile, &c, 1, keep - 1) == 1 && c != '\n') --keep;
  // The file is closed by hand on failure, because the destructor does not run for an object whose
  // constructor throws.
  if (keep != size && ::ftruncate(FFile, keep) != 0) {
    ::close(FFile);
    throw std::runtime_error("cannot cut the log " + File + ": " + std::strerror(errno));
  }
}

TLogWriter::~TLogWriter() {
  if (FFile >= 0) ::close(FFile);
}

void TLogWriter::Begin(const std::vector<TChange>& Changes) {
  std::string block = "B " + std::to_string(Changes.size()) + "\n";
  for (const TChange& c : Changes) block += Text(c) + "\n";
  Write(block);
}

void TLogWriter::End(bool Committed) { Write(Committed ? "C\n" : "X\n"); }

void TLogWriter::Write(const std::string& Text) {
  // One write per block, so that a kill leaves a block whole, none of it,
  // or its head without the newline (which the next writer cuts off).
  if (::write(FFile, Text.data(), Text.size()) != static_cast<ssize_t>(Text.size()) || (FSync && ::fdatasync(FFile) != 0)) {
    throw std::runtime_error(std::string("cannot write the log: ") + std::strerror(errno));
  }
}

TLogReader::TLogReader(std::string File, int32_t TableCount)
    : FFile(std::move(File)), FCommitted(static_cast<size_t>(TableCount)) {}

// A log that does not exist yet is no error: nothing is read and the offset stays, so a later call
// starts from the same place.
void TLogReader::ReadOn() {
  std::ifstream in(FFile, std::ios::binary);
  if (!in) return;
  in.seekg(static_cast<std::streamoff>(FOffset));
  std::string tail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A line without its newline is still being written (or was cut by a
  // kill): it is read when it is whole.
  size_t start = 0;
  for (size_t nl = tail.find('\n'); nl != std::string::npos; nl = tail.find('\n', start)) {
    Line(tail.substr(start, nl - start));
    start = nl + 1;
  }
  // The offset passes whole lines only. After "C", a newline and "B 1" it moves by 2, and "B 1" is
  // read again next time. The writer cuts off only what follows the last newline, so the file
  // never shrinks below this offset.
  FOffset += start;
}

// FExpected steers the parsing: "B 2" sets it to 2, two change lines bring it to 0, and only then
// may C or X follow. Anything else throws, so a damaged log is not taken for a state of the
// tables.
void TLogReader::Line(const std::string& Text) {
  std::istringstream s(Text);
  char kind = 0;
  s >> kind;
  if (kind == 'B') {
    // Whatever the last block left in doubt, this one settles or replaces:
    // a process writes a block only once it knows what the table holds.
    FPending.clear();
    // Overwrites what an unfinished block left to come, so a block cut after its first lines does
    // not upset the next one.
    s >> FExpected;
  } else if (kind == 'C' || kind == 'X') {
    if (FExpected != 0) throw std::runtime_error(FFile + ": a block ends before its changes: " + Text);
    if (kind == 'C') {
      for (const TChange& c : FPending) Apply(FCommitted, c);
    }
    FPending.clear();
  } else {
    if (FExpected <= 0) throw std::runtime_error(FFile + ": a change outside a block: " + Text);
    TChange c;
    c.Kind = kind;
    s >> c.Table >> c.Code >> c.Points >> c.NotesLength;
    if (!s || c.Table < 0 || static_cast<size_t>(c.Table) >= FCommitted.size()) {
      throw std::runtime_error(FFile + ": an unreadable change: " + Text);
    }
    // Kept apart from FPending, so that neither the end of this block nor a later one removes it.
    // As an 'A' it gives Apply the row that a repair may bring back.
    if (c.Kind == 'U') {
      c.Kind = 'A';
      FUnsettled.push_back(c);
    } else {
      FPending.push_back(c);
    }
    --FExpected;
    // Changes that were rolled back or are in doubt count too.
    FHighestCode = std::max(FHighestCode, c.Code);
  }
}

std::vector<TChange> TLogReader::InDoubt() const {
  std::vector<TChange> all = FUnsettled;
  all.insert(all.end(), FPending.begin(), FPending.end());
  return all;
}

namespace {

// An absent record becomes an empty optional, so a single comparison covers both a missing record
// and a different one.
std::optional<TRow> StateOf(const TTable& Table, int32_t Code) {
  auto it = Table.find(Code);
  return it == Table.end() ? std::optional<TRow>() : std::optional<TRow>(it->second);
}

std::string Describe(const std::optional<TRow>& Row) {
  if (!Row) return "absent";
  std::ostringstream s;
  s << *Row;
  return s.str();
}

}  // namespace

std::string CompareWithLog(const TTables& Actual, const TTables& Committed, const std::vector<TChange>& InDoubt,
                           bool TouchedOnly) {
  if (Actual.size() != Committed.size()) return "the number of tables differs";
  // Holds the state with all changes in doubt applied in order; Committed itself stays the state
  // before them.
  TTables after = Committed;
  std::vector<std::set<int32_t>> touched(Committed.size());
  for (const TChange& c : InDoubt) {
    Apply(after, c);
    touched.at(static_cast<size_t>(c.Table)).insert(c.Code);
  }
  for (size_t t = 0; t < Committed.size(); ++t) {
    const std::string table = TableName(static_cast<int32_t>(t));
    if (Actual[t].Duplicates != 0) {
      return table + " holds " + std::to_string(Actual[t].Duplicates) + " records twice";
    }
    std::set<int32_t> codes = touched[t];
    // Codes from both sides are needed: those only in Actual show phantoms, those only in
    // Committed show lost records.
    if (!TouchedOnly) {
      for (const auto& [code, row] : Actual[t]) codes.insert(code);
      for (const auto& [code, row] : Committed[t]) codes.insert(code);
    }
    for (int32_t code : codes) {
      const auto now = StateOf(Actual[t], code);
      const auto before = StateOf(Committed[t], code);
      if (touched[t].count(code) != 0) {
        const auto later = StateOf(after[t], code);
        // With 10 points committed and a change to 20 in doubt, 10 and 20 both pass, while 15 is
        // reported.
        if (now != before && now != later) {
          return table + " record " + std::to_string(code) + " is " + Describe(now) + ", neither as before (" +
                 Describe(before) + ") nor as after (" + Describe(later) + ") its interrupted commit";
        }
      } else if (now != before) {
        return table + " record " + std::to_string(code) + " is " + Describe(now) + ", committed as " +
               Describe(before);
      }
    }
  }
  return {};
}

std::vector<TChange> Settle(const TTables& Actual, const std::vector<TChange>& InDoubt) {
  std::vector<TChange> changes;
  std::set<std::pair<int32_t, int32_t>> done;
  for (const TChange& c : InDoubt) {
    // Several changes of one record settle to the one state that Actual holds, so a single line is
    // enough.
    if (!done.insert({c.Table, c.Code}).second) continue;
    // Stays a deletion when the record is absent and its first change was not an append.
    TChange s{.Kind = 'D', .Table = c.Table, .Code = c.Code};
    if (c.Kind == 'A' && !StateOf(Actual.at(static_cast<size_t>(c.Table)), c.Code)) {
      // Actual has no row to take values from, so those of the append are kept.
      s = c;
      s.Kind = 'U';
    } else if (auto row = StateOf(Actual.at(static_cast<size_t>(c.Table)), c.Code)) {
      // The record is as before or as after its commit (CompareWithLog said
      // so), and either state is one that a change of the log describes.
      s.Kind = 'A';
      s.Points = row->Points;
      s.NotesLength = row->NotesLength;
      // The log can describe a memo only by code, points and length. If the text rebuilt from
      // these has another hash, the settling block would record a false state.
      if (s.Row() != *row) throw std::runtime_error("a record's memo is no memo of its log");
    }
    changes.push_back(s);
  }
  return changes;
}

TRecovery VerifyOrRepair(TKSDBDatabaseManager& Db, const std::string& Table) {
  struct Lines : TKSDBRepairLog {
    std::string Text;
    void LogMessage(const std::string& line) override { Text += line + "\n"; }
  };
  TRecovery r;
  Lines log;
  r.Clean = KSDBRepairTable(Db, Table, {.VerifyOnly = true}, &log);
  r.Valid = r.Clean;
  if (!r.Clean) {
    // The result of the repair itself is not used; the second verification decides.
    KSDBRepairTable(Db, Table, {}, &log);
    r.Valid = KSDBRepairTable(Db, Table, {.VerifyOnly = true}, &log);
  }
  r.Log = log.Text;
  return r;
}

std::pair<int32_t, TRow> ReadRow(TKSDBCursor& Cursor, uint8_t* Record) {
  const tables::TClubber c = tables::ReadClubber(Cursor, Record);
  int32_t size = 0;
  // The BLOB opened here must be freed on every way out, hence the catch below that frees it and
  // throws on.
  Cursor.OpenBlob(kNotesField, Record, KSDB_BLOB_READ, false, false, size);
  std::string notes(static_cast<size_t>(size), '\0');
  try {
    int32_t actual = 0;
    // An empty memo is not read at all; actual then stays 0 and the text is empty.
    if (size > 0) Cursor.GetBlob(kNotesField, Record, 0, notes.data(), size, actual);
    notes.resize(static_cast<size_t>(actual));
  } catch (...) {
    Cursor.FreeBlob(kNotesField, Record, false, false);
    throw;
  }
  Cursor.FreeBlob(kNotesField, Record, false, false);
  return {c.Code, RowOf(c.Points, notes)};
}

TTable ReadTable(TKSDBCursor& Cursor, const std::string& Index) {
  TTable table;
  tables::ForEachRecord(Cursor, Index, [&](uint8_t* r) {
    auto [code, row] = ReadRow(Cursor, r);
    table.Add(code, row);
  });
  return table;
}

TFolderState ReadFolder(const std::string& Folder, int32_t TableCount) {
  TFolderState state;
  tables::TSession s(Folder);
  for (int32_t t = 0; t < TableCount; ++t) {
    // Verification and repair come before the cursor is opened, so the reads below see the
    // repaired table.
    const TRecovery r = VerifyOrRepair(s.Db(), TableName(t));
    if (!r.Clean) {
      ++state.Repaired;
      state.RepairLog += r.Log;
    }
    if (!r.Valid) {
      state.Error = TableName(t) + " does not verify after its repair:\n" + r.Log;
      return state;
    }
    TKSDBCursor* c = s.Open(TableName(t));
    try {
      TTable physical = ReadTable(*c, "");
      state.Tables.push_back(ReadTable(*c, "ByCode"));
      // A record that its index entry does not reach appears in the physical order only, which
      // makes the two readings differ.
      if (!(physical == state.Tables.back())) {
        state.Error = TableName(t) + " reads differently in physical order and through ByCode";
      }
    } catch (const std::exception& e) {
      // The exception becomes an error text here, so that the cursor is closed below in this case
      // too.
      state.Error = TableName(t) + " cannot be read: " + e.what();
    }
    c->CloseCursor();
    c->Destroy();
    // The first table with an error ends the reading, so Tables may then hold fewer tables than
    // were asked for.
    if (!state.Error.empty()) return state;
  }
  return state;
}

}  // namespace kstest::torture
