// Shared file objects, the registry's sharing rules and the engine file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/files.h"
#include "engine/storage/ksdben/files_internal.h"
#include "engine/storage/ksdblb/os.h"
#include "tests/support/temp_dir.h"

namespace {

using ksdb::EKSDBEngineError;
using ksdb::KSDBGetFileRegistry;
using ksdb::TKSDBEngineFile;
using ksdb::TKSDBFile;

// Tests the engine's file layer in memory and on disk. A TKSDBEngineFile is one user of a file: it
// is given a name and settings, and opening it yields a numbered handle on a base file that the
// process-wide registry shares among users of the same name. The fixture runs its tests once for
// each storage kind; later tests drive the registry, memory files and name comparison directly.
// CodeOf turns a raised engine error into its code, 0 standing for none. Memory files outlive a
// close, so they have to be deleted or they remain for later tests.
uint16_t CodeOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EKSDBEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

std::vector<uint8_t> Bytes(int32_t Count, uint8_t Start = 1) {
  std::vector<uint8_t> bytes(Count);
  // The values wrap at 256: with Start 1, index 290 holds 291 - 256 = 35.
  for (int32_t i = 0; i < Count; ++i) bytes[i] = static_cast<uint8_t>(Start + i);
  return bytes;
}

struct FileKind {
  const char* Name;
  bool InMemory;
};

class SharedFileTest : public ::testing::TestWithParam<FileKind> {
 protected:
  void TearDown() override {
    for (const std::string& name : Created) KSDBGetFileRegistry().DeleteFile(name, GetParam().InMemory);
  }
  // Records the name for TearDown. The same base gives the same name again within a test, which
  // lets a refused rename and a later one aim at one target.
  std::string Name(const std::string& Base) {
    std::string name = GetParam().InMemory ? "Memory/" + Base : Dir.File(Base);
    Created.push_back(name);
    return name;
  }
  // Nothing is created or opened yet, so several objects can be made for one name, each with its
  // settings in place before the caller opens it.
  std::unique_ptr<TKSDBEngineFile> NewFile(const std::string& FileName) {
    auto file = std::make_unique<TKSDBEngineFile>();
    file->SetFileName(FileName);
    file->SetInMemory(GetParam().InMemory);
    return file;
  }
  kstest::TempDir Dir;
  std::vector<std::string> Created;
};

TEST_P(SharedFileTest, SizesPositionsAndTruncation) {
  auto file = NewFile(Name("sizes.dat"));
  file->CreateFile();
  const std::vector<uint8_t> data = Bytes(300);
  file->Write(data.data(), 300);
  EXPECT_EQ(file->GetSize(), 300);
  EXPECT_EQ(file->Seek(-10, ksdb::KSDB_SEEK_FROM_END), 290);
  std::vector<uint8_t> got(50, 0);
  EXPECT_EQ(file->Read(got.data(), 50, true), 10);  // only up to the end
  EXPECT_EQ(got[0], data[290]);
  // The short read left the position at 300, the end. Without leave to read short, missing bytes
  // are an error.
  EXPECT_EQ(CodeOf([&] { file->Read(got.data(), 50, false); }), ksdb::KSDB_READERR);
  file->Seek(100, ksdb::KSDB_SEEK_FROM_START);
  file->Write(nullptr, 0);  // cut back to 100 bytes
  EXPECT_EQ(file->GetSize(), 100);
  EXPECT_EQ(file->GetPos(), 100);
  file->Seek(200, ksdb::KSDB_SEEK_FROM_START);
  file->Write(nullptr, 0);  // extended again: the cut bytes read as zeros
  file->Seek(150, ksdb::KSDB_SEEK_FROM_START);
  EXPECT_EQ(file->Read(got.data(), 50, false), 50);
  // Before the cut, offsets 150 to 199 held the values 151 to 200, so an old byte coming back
  // would show as nonzero.
  EXPECT_EQ(got, std::vector<uint8_t>(50, 0));
  file->WriteString("Keystead");
  file->Seek(200, ksdb::KSDB_SEEK_FROM_START);
  std::string text;
  file->ReadString(text, false);
  EXPECT_EQ(text, "Keystead");
  file->Flush();
  file->CloseFile();
  EXPECT_FALSE(file->IsOpen());
}

TEST_P(SharedFileTest, SharingRules) {
  const std::string name = Name("shared.dat");
  auto creator = NewFile(name);
  creator->CreateFile();
  // A created file is held exclusively until it closes.
  auto other = NewFile(name);
  EXPECT_EQ(CodeOf([&] { other->OpenFile(); }), ksdb::KSDB_OSEACCES);
  creator->CloseFile();

  auto first = NewFile(name);
  auto second = NewFile(name);
  first->OpenFile();
  second->OpenFile();
  // Handle numbers are never reused within one object; a disk file's object
  // went with the creator's close, a memory file's stays.
  EXPECT_EQ(first->Handle(), GetParam().InMemory ? 2 : 1);
  EXPECT_EQ(second->Handle(), first->Handle() + 1);
  EXPECT_EQ(first->BaseFile(), second->BaseFile());
  EXPECT_EQ(first->BaseFile()->UseCount(), 2);
  auto exclusive = NewFile(name);
  exclusive->SetExclusive(true);
  EXPECT_EQ(CodeOf([&] { exclusive->OpenFile(); }), ksdb::KSDB_OSEACCES);
  // Delete, rename and create are refused while these handles are open, even when the caller holds
  // one of them.
  EXPECT_EQ(CodeOf([&] { first->DeleteFile(); }), ksdb::KSDB_OSEACCES);
  EXPECT_EQ(CodeOf([&] { first->RenameFile(Name("moved.dat")); }), ksdb::KSDB_OSEACCES);
  EXPECT_EQ(CodeOf([&] { creator->CreateFile(); }), ksdb::KSDB_OSEACCES);
  first->CloseFile();
  second->CloseFile();
  exclusive->OpenFile();
  EXPECT_TRUE(exclusive->IsOpen());
  exclusive->CloseFile();

  // Closed files can be renamed, and a rename never replaces a file.
  const std::string moved = Name("moved.dat");
  first->RenameFile(moved);
  EXPECT_EQ(first->FileName(), moved);
  EXPECT_TRUE(first->Exists());
  EXPECT_FALSE(NewFile(name)->Exists());
  auto blocker = NewFile(Name("blocker.dat"));
  blocker->CreateFile();
  blocker->CloseFile();
  EXPECT_EQ(CodeOf([&] { blocker->RenameFile(moved); }), ksdb::KSDB_OSEACCES);
  first->DeleteFile();
  EXPECT_FALSE(first->Exists());
}

TEST_P(SharedFileTest, MissingFilesAndTemporaryFiles) {
  auto missing = NewFile(Name("never.dat"));
  // Caught here rather than with CodeOf because the error's table name, which carries the file
  // name, is checked too.
  try {
    missing->OpenFile();
    FAIL() << "opened a missing file";
  } catch (const EKSDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), ksdb::KSDB_OSENOENT);
    EXPECT_EQ(e.ErrorTableName(), missing->FileName());
  }
  EXPECT_EQ(CodeOf([&] { missing->DeleteFile(); }), ksdb::KSDB_OSENOENT);

  auto temporary = NewFile(Name("temp.dat"));
  temporary->SetTemporary(true);
  temporary->CreateFile();
  temporary->Write("x", 1);
  EXPECT_TRUE(temporary->Exists());
  // The close itself removes a temporary file; until then it exists like any other.
  temporary->CloseFile();
  EXPECT_FALSE(temporary->Exists());
}

// A file that may not be written opens for reading and is marked read-only,
// whether it was asked for writing or for reading; a writable file asked for
// reading is read-only but not marked.
TEST(DiskFile, IsMarkedReadOnlyOnlyWhenItMayNotBeWritten) {
  kstest::TempDir dir;
  dir.MarkDamaged("mode");  // one byte, no table
  const std::string name = dir.File("mode.dat");
  struct {
    // AskReadOnly is the request; ReadOnly and Marked are expected after the open. Rows two and
    // three show the difference: a 0644 file is read-only by request, a 0444 file by its
    // permissions, and only the second is marked.
    mode_t Mode;
    bool AskReadOnly, ReadOnly, Marked;
  } const cases[] = {{0644, false, false, false}, {0644, true, true, false}, {0444, false, true, true},
                     {0444, true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Mode) + (c.AskReadOnly ? " asked read-only" : " asked writable"));
    TKSDBEngineFile file;
    file.SetFileName(name);
    file.CreateFile();
    file.Write("x", 1);
    file.CloseFile();
    ASSERT_EQ(chmod(name.c_str(), c.Mode), 0);
    file.SetReadOnly(c.AskReadOnly);
    file.OpenFile();
    EXPECT_EQ(file.ReadOnly(), c.ReadOnly);
    EXPECT_EQ(file.MarkedReadOnly(), c.Marked);
    char byte = 0;
    EXPECT_EQ(file.ReadAt(0, &byte, 1, false), 1);
    EXPECT_EQ(byte, 'x');
    file.CloseFile();
    // Gives write permission back so that the next pass can create the file again.
    ASSERT_EQ(chmod(name.c_str(), 0644), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SharedFileTest,
                         ::testing::Values(FileKind{"Memory", true}, FileKind{"Disk", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(MemoryFile, KeepsItsBytesBetweenOpensUntilDeleted) {
  TKSDBEngineFile file;
  file.SetFileName("Memory/Kept.dat");
  file.SetInMemory(true);
  file.CreateFile();
  // Across a page boundary.
  const std::vector<uint8_t> data = Bytes(70000);
  // Starts beyond the end of the still empty file, so the size becomes 1000 + 70000 = 71000.
  file.Seek(1000, ksdb::KSDB_SEEK_FROM_START);
  file.Write(data.data(), static_cast<int32_t>(data.size()));
  file.CloseFile();
  file.OpenFile();
  EXPECT_EQ(file.GetSize(), 71000);
  auto* memory = dynamic_cast<ksdb::TKSDBMemoryFile*>(file.BaseFile());
  ASSERT_NE(memory, nullptr);
  // The buffer is held in whole pages of 65536 bytes: 71000 bytes need two, which is 131072.
  EXPECT_EQ(memory->FileBufferSize(), 131072);
  std::vector<uint8_t> got(data.size());
  file.Seek(1000, ksdb::KSDB_SEEK_FROM_START);
  file.Read(got.data(), static_cast<int32_t>(got.size()), false);
  EXPECT_EQ(got, data);
  // Reading at a position past the end gives nothing.
  file.Seek(80000, ksdb::KSDB_SEEK_FROM_START);
  EXPECT_EQ(file.Read(got.data(), 10, true), 0);
  file.CloseFile();
  file.DeleteFile();
  EXPECT_FALSE(file.Exists());
}

TEST(MemoryFile, EachHandleHasItsOwnPosition) {
  TKSDBEngineFile a;
  a.SetFileName("Memory/Positions.dat");
  a.SetInMemory(true);
  a.CreateFile();
  a.Write("abcdef", 6);
  // The creator's hold is exclusive, so b could not open the file before this close.
  a.CloseFile();
  TKSDBEngineFile b;
  b.SetFileName("Memory/Positions.dat");
  b.SetInMemory(true);
  a.OpenFile();
  b.OpenFile();
  a.Seek(4, ksdb::KSDB_SEEK_FROM_START);
  char ca = 0;
  char cb = 0;
  a.Read(&ca, 1, false);
  b.Read(&cb, 1, false);
  EXPECT_EQ(ca, 'e');
  EXPECT_EQ(cb, 'a');
  a.CloseFile();
  b.CloseFile();
  b.DeleteFile();
}

TEST(MemoryFile, RangeLocksRefuseOverlapsThroughAnyHandle) {
  // Constructed here rather than by the registry, so there is nothing to delete from it
  // afterwards. Lock takes no handle, so an overlap is refused whoever asks.
  ksdb::TKSDBMemoryFile file(nullptr, "Memory/Locks.dat");
  EXPECT_TRUE(file.Lock(0, 10));
  EXPECT_FALSE(file.Lock(5, 1));
  EXPECT_FALSE(file.Lock(0, 1));
  // The first range covers bytes 0 to 9, so one starting at 10 fits right beside it and covers 10
  // to 14. The next attempt, at 14, hits the last byte of this one.
  EXPECT_TRUE(file.Lock(10, 5));
  EXPECT_FALSE(file.Lock(14, 100));
  // Offset plus length is INT64_MAX, which still fits in 64 bits; one more byte would overflow.
  EXPECT_TRUE(file.Lock(INT64_MAX - 1, 1));  // far beyond the end
  // Refused because no range starts at 3, although byte 3 is locked.
  EXPECT_FALSE(file.Unlock(3, 10));
  EXPECT_TRUE(file.Unlock(0, 999));  // any length removes the range at 0
  EXPECT_TRUE(file.Lock(5, 1));
  // An empty range is refused even though byte 0 is free by now.
  EXPECT_FALSE(file.Lock(0, 0));
}

TEST(FileRegistry, TemporaryNamesSkipNamesInUse) {
  ksdb::TKSDBFileRegistry& registry = KSDBGetFileRegistry();
  const std::string first = registry.GetTempFileName("Memory", ".tmp", true, false);
  // The whole thread identifier: a stem cut to five digits is shared by
  // threads of other processes (identifiers 1234567 and 1234568), which then
  // race for one free name in a shared temporary folder.
  const std::string digits = std::to_string(ksdb::KSDBGetThreadID()) + "_";
  EXPECT_EQ(first, "Memory/" + digits + "0.tmp");
  TKSDBFile* file = nullptr;
  const int32_t handle = registry.CreateFile(first, true, file, false, false);
  // The registry returns a positive handle on success and reports failure as a negated error code,
  // not as an exception.
  ASSERT_GT(handle, 0);
  // With number 0 taken by the file just created, the search moves on to 1.
  EXPECT_EQ(registry.GetTempFileName("Memory", ".tmp", true, false), "Memory/" + digits + "1.tmp");
  registry.CloseFile(file, true, handle);
  registry.DeleteFile(first, true);
}

TEST(FileRegistry, NamesAreTrimmedAndMatchedWithoutCase) {
  ksdb::TKSDBFileRegistry& registry = KSDBGetFileRegistry();
  for (const char* name : {"Memory/Alpha.dat", "Memory/beta.dat", "Memory/Gamma.idx", "Temp/Alpha.dat"}) {
    TKSDBFile* file = nullptr;
    const int32_t handle = registry.CreateFile(name, true, file, false, false);
    ASSERT_GT(handle, 0);
    registry.CloseFile(file, true, handle);
  }
  EXPECT_TRUE(registry.FileExists("  memory/ALPHA.DAT ", true, false));
  std::vector<std::string> names;
  // With both flags off the names come back without folder and extension, with both on they keep
  // them. A call replaces what names held before. Temp/Alpha.dat stays out because the pattern
  // asks for the Memory folder.
  registry.GetFileNames(true, "Memory/*.dat", false, false, names);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta"}));
  registry.GetFileNames(true, "memory/*.*", true, true, names);
  EXPECT_EQ(names, (std::vector<std::string>{"Memory/Alpha.dat", "Memory/beta.dat", "Memory/Gamma.idx"}));
  for (const char* name : {"Memory/Alpha.dat", "Memory/beta.dat", "Memory/Gamma.idx", "Temp/Alpha.dat"}) {
    EXPECT_EQ(registry.DeleteFile(name, true), 0);
  }
  EXPECT_EQ(registry.CloseFile(nullptr, true, 1), -ksdb::KSDB_OSENOENT);
}

TEST(FileRegistry, NamesCompareInTheEnginesCaseBlindOrder) {
  // A disk name's folder compares byte by byte, its own name without case,
  // letters of Windows-1252 beyond ASCII folded as the engine's text order
  // folds them; a memory name compares whole without case.
  const struct {
    const char* A;
    const char* B;
    bool Memory;
    // The result must be exactly -1, 0 or 1. For T1.dat against T12.dat, '.' (0x2E) meets '2'
    // (0x32), so T1 comes first. 0xE9 folds to 0xC9, beyond 'Z' (0x5A), so that name sorts after
    // z.dat.
    int Expected;
  } cases[] = {
      {"/d/T12.dat", "/d/t12.DAT", false, 0},
      {"/d/T12.dat", "/d/T13.dat", false, -1},
      {"/d/T1.dat", "/d/T12.dat", false, -1},
      {"/d/ab", "/d/abc", false, -1},
      {"/d/a.dat", "/d/_.dat", false, -1},  // letters fold to capitals, which sort before '_'
      {"/d/\xE9t\xE9.dat", "/d/\xC9T\xC9.dat", false, 0},
      {"/d/\xE9.dat", "/d/z.dat", false, 1},
      {"/d/x\xFF.dat", "/d/X\x9F.dat", false, 0},
      {"/d/\x9Ax", "/d/\x8AX", false, 0},
      {"/D/a.dat", "/d/a.dat", false, -1},
      {"  /d/a.dat ", "/d/A.DAT", false, 0},
      {"Memory/Alpha", "memory/ALPHA", true, 0},
      {"Mem/\xE0" "b", "MEM/\xC0" "c", true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.A) + " / " + c.B);
    EXPECT_EQ(ksdb::KSDBCompareFileNames(c.A, c.B, c.Memory), c.Expected);
    EXPECT_EQ(ksdb::KSDBCompareFileNames(c.B, c.A, c.Memory), -c.Expected);
  }
}

// An open disk file is found under every spelling of its name that compares
// equal to the one it was opened under, and under no other.
TEST(FileRegistry, AnOpenDiskFileIsFoundUnderEveryEqualSpellingOfItsName) {
  kstest::TempDir dir;
  ksdb::TKSDBFileRegistry& registry = KSDBGetFileRegistry();
  const struct {
    const char* Opened;
    const char* Asked;
    bool Same;
  } cases[] = {
      {"T12.dat", "t12.DAT", true},
      {"\xE9t\xE9.dat", "\xC9T\xC9.dat", true},
      {"x\xFF.dat", "X\x9F.dat", true},
      {"\x9Ax", "\x8AX", true},
      {"T12.dat", "T13.dat", false},
      {"ab", "abc", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Opened) + " / " + c.Asked);
    const std::string opened = dir.File(c.Opened);
    TKSDBFile* file = nullptr;
    // Creating holds the file exclusively, so it is closed and opened again in shared mode;
    // otherwise the second open further down would be refused.
    const int32_t created = registry.CreateFile(opened, false, file, false, false);
    ASSERT_GT(created, 0);
    ASSERT_EQ(registry.CloseFile(file, false, created), 0);
    bool marked = false, readOnly = false;
    const int32_t handle = registry.OpenFile(opened, false, file, marked, readOnly, false, false, false);
    ASSERT_GT(handle, 0);
    const std::string asked = dir.File(c.Asked);
    EXPECT_EQ(registry.FileIsOpen(asked, false), c.Same);
    EXPECT_EQ(registry.FileIsOpen("  " + opened + " ", false), true);
    if (c.Same) {
      TKSDBFile* again = nullptr;
      // On a case-sensitive file system no file has this spelling. The open works because the
      // registry finds the object that is already open and adds a handle to it.
      const int32_t second = registry.OpenFile(asked, false, again, marked, readOnly, false, false, false);
      ASSERT_GT(second, 0);
      EXPECT_EQ(again, file);
      EXPECT_EQ(registry.CloseFile(again, false, second), 0);
      EXPECT_TRUE(registry.FileIsOpen(opened, false));
    }
    EXPECT_EQ(registry.CloseFile(file, false, handle), 0);
    EXPECT_FALSE(registry.FileIsOpen(opened, false));
    EXPECT_EQ(registry.DeleteFile(opened, false), 0);
  }
}

TEST(DiskFile, ALaterOpenerLearnsThatTheSharedHandleIsReadOnly) {
  kstest::TempDir dir;
  dir.MarkDamaged("ro");  // an empty file, no table
  TKSDBEngineFile creator;
  creator.SetFileName(dir.File("ro.dat"));
  creator.CreateFile();
  creator.CloseFile();
  TKSDBEngineFile reader;
  reader.SetFileName(creator.FileName());
  reader.SetReadOnly(true);
  reader.OpenFile();
  TKSDBEngineFile writer;
  writer.SetFileName(creator.FileName());
  // The writer does not ask for read-only access, but it shares the base file that the reader
  // opened for reading. The open succeeds, ReadOnly tells the truth, and the write then fails.
  writer.OpenFile();
  EXPECT_TRUE(reader.ReadOnly());
  EXPECT_TRUE(writer.ReadOnly());
  EXPECT_EQ(CodeOf([&] { writer.Write("x", 1); }), ksdb::KSDB_WRITEERR);
}

}  // namespace

namespace {

TEST(FileRegistry, ResettingTheEngineDropsTheInMemoryTables) {
  TKSDBEngineFile file;
  file.SetFileName("Memory/Gone.dat");
  file.SetInMemory(true);
  file.CreateFile();
  file.CloseFile();
  // Closing alone does not drop a memory file, so its absence further down is the work of Reset.
  EXPECT_TRUE(file.Exists());
  ksdb::KSDBGetEngineManager()->Reset();
  EXPECT_FALSE(file.Exists());
}

}  // namespace
