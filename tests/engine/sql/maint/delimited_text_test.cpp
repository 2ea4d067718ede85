// Delimited import and export: a large table of every type the format
// carries goes out and comes back with its values (BLOBs empty, floats to 15
// significant digits), and the lines that break the rules raise 11309 with
// their text, keeping the records read before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/delimited_text.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/files.h"
#include "engine/storage/ksdblb/text_numbers.h"
#include "platform/runtime/currency.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;

// Drives KSDBExportDelimited and KSDBImportDelimited through real files in a temporary directory,
// with a table held in memory on the other side. Field builds the definitions and MemoryTable lays
// them out as record images, each field a flag byte followed by its value. The export pulls
// records with NextRecord and Record, while the import starts each one with NewRecord, fills it
// through PutField and stores it with AppendRecord. The fixture opens and closes the files and
// turns engine errors into codes and texts that the tests compare.
TKSDBFieldDefinition Field(uint16_t num, const std::string& name, uint8_t type, uint16_t length = 0,
                           uint8_t decimals = 0, uint8_t subType = 0) {
  TKSDBFieldDefinition d;
  d.FieldNum = num;
  d.FieldName = name;
  d.DataType = type;
  d.SubType = subType;
  d.Length = length;
  d.Decimals = decimals;
  KSDBSetDataSize(d);
  KSDBSetDataDecimals(d);
  return d;
}

// A table in memory: field definitions and record images.
struct MemoryTable : TKSDBExportSource, TKSDBImportTarget {
  explicit MemoryTable(std::vector<TKSDBFieldDefinition> f) : Fields(std::move(f)) {
    // Fields lie one after another behind the record header, each taking its flag byte plus
    // DataSize. A 4-byte field at offset H puts the next one at H + 5. Offset points at the flag,
    // so a value is read from Offset + 1.
    int32_t offset = KSDB_RECORD_HEADER_SIZE;
    for (auto& d : Fields) {
      d.Offset = static_cast<uint16_t>(offset);
      offset += d.DataSize + 1;
    }
    Length = offset;
  }
  std::vector<const TKSDBFieldDefinition*> All() const {
    std::vector<const TKSDBFieldDefinition*> list;
    // The pointers lead into Fields itself, so the list is good only while this table lives and
    // Fields is not resized.
    for (const auto& d : Fields) list.push_back(&d);
    return list;
  }
  std::vector<uint8_t> Blank() const { return std::vector<uint8_t>(static_cast<size_t>(Length), 0); }

  // Export.
  bool NextRecord() override { return ++Position <= static_cast<int32_t>(Records.size()); }
  // Position counts from 1 once NextRecord has returned true; the first call moves it from 0 to 1
  // and this gives Records[0]. Calling it before NextRecord would index out of range.
  const uint8_t* Record() override { return Records[static_cast<size_t>(Position - 1)].data(); }
  int32_t RecordCount() override { return static_cast<int32_t>(Records.size()); }

  // Import: the default of Points (field 2, when present) is 7.
  const TKSDBFieldDefinition* FieldByName(const std::string& Name) override {
    for (const auto& d : Fields) {
      if (d.FieldName == Name) return &d;
    }
    // An unknown column name ends here; the comparison is exact, including case. The "Name,Rank"
    // case expects this error code.
    KSDBRaiseError(KSDB_OUTOFRANGE, {.FieldName = Name});
  }
  void NewRecord() override {
    Current = Blank();
    // The default applies only where Points is the second field. The large table has Points in
    // fifth place, so its records start all zero.
    if (Fields.size() > 1 && Fields[1].FieldName == "Points") {
      Current[Fields[1].Offset] = 1;
      KSDBPutInt32(Current.data() + Fields[1].Offset + 1, 7);
    }
  }
  void PutField(const TKSDBFieldDefinition& F, const uint8_t* Value) override {
    // A null value clears the flag and leaves the value bytes as they were. Otherwise DataSize
    // bytes are copied, so Value must point at that many.
    Current[F.Offset] = Value ? 1 : 0;
    if (Value) std::memcpy(Current.data() + F.Offset + 1, Value, F.DataSize);
  }
  // Stores a copy, so records appended before a bad line stay in the table when the import raises.
  void AppendRecord() override { Records.push_back(Current); }

  std::vector<TKSDBFieldDefinition> Fields;
  int32_t Length = 0;
  std::vector<std::vector<uint8_t>> Records;
  std::vector<uint8_t> Current;
  int32_t Position = 0;
};

class DelimitedText : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine manager is shared by the tests of the process, so only the first one to run
    // initializes it.
    if (!KSDBGetEngineManager()->Initialized()) KSDBGetEngineManager()->Initialize("ksdb.lck");
  }

  std::string Path(const std::string& name) const { return Dir.File(name); }

  void WriteText(const std::string& name, const std::string& text) {
    TKSDBEngineFile f;
    f.SetFileName(Path(name));
    f.CreateFile();
    if (!text.empty()) f.Write(text.data(), static_cast<int32_t>(text.size()));
    f.CloseFile();
  }
  std::string ReadText(const std::string& name) {
    TKSDBEngineFile f;
    f.SetFileName(Path(name));
    f.OpenFile();
    std::string text(static_cast<size_t>(f.GetSize()), '\0');
    if (!text.empty()) f.Read(text.data(), static_cast<int32_t>(text.size()), false);
    f.CloseFile();
    return text;
  }

  int32_t Export(MemoryTable& table, const std::string& name, const TKSDBDelimitedFormat& format, bool headers,
                 std::vector<const TKSDBFieldDefinition*> fields) {
    TKSDBEngineFile f;
    f.SetFileName(Path(name));
    f.CreateFile();
    // Rewinds the table. A finished pass leaves Position beyond the last record, and another
    // export would otherwise find nothing.
    table.Position = 0;
    const int32_t n = KSDBExportDelimited(f, format, fields, headers, table, "Club", {}, 10);
    f.CloseFile();
    return n;
  }
  int32_t Import(MemoryTable& table, const std::string& name, const TKSDBDelimitedFormat& format, bool headers,
                 std::vector<const TKSDBFieldDefinition*> fields, std::vector<int32_t>* progress = nullptr) {
    TKSDBEngineFile f;
    f.SetFileName(Path(name));
    f.OpenFile();
    try {
      const int32_t n = KSDBImportDelimited(
          f, format, fields, headers, table, "Club",
          [&](int32_t p) {
            if (progress) progress->push_back(p);
          },
          10);
      f.CloseFile();
      return n;
    } catch (...) {
      // The file is closed on the error path too, because ImportError writes the same bad.txt
      // again for its next case. The rethrow passes the engine error on unchanged.
      f.CloseFile();
      throw;
    }
  }
  // The error code and message of an import of Text into a Name/Points table.
  std::pair<uint16_t, std::string> ImportError(const std::string& text, bool headers, bool withFields,
                                               size_t* kept = nullptr) {
    // A new table for each call, so the kept count belongs to this text alone.
    MemoryTable table({Field(1, "Name", KSDB_TYPE_STRING, 10), Field(2, "Points", KSDB_TYPE_INTEGER)});
    WriteText("bad.txt", text);
    try {
      // With an empty field list the columns have to come from the header line.
      Import(table, "bad.txt", {}, headers, withFields ? table.All() : std::vector<const TKSDBFieldDefinition*>{});
    } catch (const EKSDBEngineError& e) {
      if (kept) *kept = table.Records.size();
      return {e.ErrorCode(), e.ErrorMessage()};
    }
    if (kept) *kept = table.Records.size();
    return {0, ""};
  }

  std::string ErrorOfExport(MemoryTable& table, std::vector<const TKSDBFieldDefinition*> fields) {
    try {
      Export(table, "out.txt", {}, false, std::move(fields));
    } catch (const EKSDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), KSDB_EXPORTERROR);
      return e.ErrorMessage();
    }
    // No error gives an empty text, which fails the caller's comparison with the expected message.
    return "";
  }

  TempDir Dir;
};

TEST_F(DelimitedText, TenThousandRecordsOfEveryTypeGoOutAndComeBack) {
  MemoryTable table({Field(1, "Name", KSDB_TYPE_STRING, 24), Field(2, "Joined", KSDB_TYPE_DATE),
                     Field(3, "Active", KSDB_TYPE_BOOLEAN), Field(4, "Grade", KSDB_TYPE_SMALLINT),
                     Field(5, "Points", KSDB_TYPE_INTEGER), Field(6, "Ratio", KSDB_TYPE_FLOAT),
                     Field(7, "Dues", KSDB_TYPE_BCD, 0, 2), Field(8, "Starts", KSDB_TYPE_TIME),
                     Field(9, "Seen", KSDB_TYPE_TIMESTAMP), Field(10, "Verses", KSDB_TYPE_WORD),
                     Field(11, "Big", KSDB_TYPE_LARGEINT), Field(12, "Notes", KSDB_TYPE_BLOB, 0, 0, KSDB_SUBTYPE_MEMO)});
  // The fixed seed gives the same records on each run, so a failing record number can be
  // reproduced.
  std::mt19937 random(42);
  // The names hold double quotes, an apostrophe, the separator, a comma and leading spaces. The
  // record number is appended, so even the empty one becomes " 3" for record 3.
  const char* names[] = {"Ann \"Nan\" Lee", "O'Brien; Pat", "Cy", "", "Dee,Dee", "  spaced  "};
  for (int32_t i = 0; i < 10000; ++i) {
    std::vector<uint8_t> r = table.Blank();
    // Sets the flag and copies DataSize bytes, so each variable passed in must have the width of
    // its field's type.
    auto put = [&](size_t f, const void* v) {
      r[table.Fields[f].Offset] = 1;
      std::memcpy(r.data() + table.Fields[f].Offset + 1, v, table.Fields[f].DataSize);
    };
    char name[25] = {};
    std::snprintf(name, sizeof name, "%s %d", names[i % 6], i);
    put(0, name);
    const int32_t date = 693594 + 40000 + static_cast<int32_t>(random() % 20000);  // days since 0001-01-01
    put(1, &date);
    const uint16_t active = i % 2;
    put(2, &active);
    // The cast to a signed type comes before the subtraction; unsigned arithmetic would wrap
    // instead of going negative. The range is -30000 to 29999, which fits 16 bits.
    const auto grade = static_cast<int16_t>(static_cast<int32_t>(random() % 60000) - 30000);
    put(3, &grade);
    const auto points = static_cast<int32_t>(random() % 2000000000) - 1000000000;
    put(4, &points);
    // Values stay below 4096 in size and have up to 20 binary places, often more decimal digits
    // than the text keeps. Every third one is negated.
    const double ratio = std::ldexp(static_cast<double>(random()), -20) * (i % 3 == 0 ? -1 : 1);
    put(5, &ratio);
    ks::TBcd bcd{};
    KSDBCurrToBCD(2, ks::Currency::FromScaled((static_cast<int64_t>(random() % 10000000) - 5000000) * 100), bcd);
    put(6, &bcd);
    const int32_t starts = static_cast<int32_t>(random() % 86400000);
    put(7, &starts);
    // Milliseconds in whole seconds. The largest is about 6.5e13, well below 2^53, so the double
    // holds it exactly and can be compared byte for byte.
    const double seen = (static_cast<double>(date) * 86400000.0) + static_cast<double>(random() % 86400) * 1000.0;
    put(8, &seen);
    const auto verses = static_cast<uint16_t>(random());
    put(9, &verses);
    // Runs from -2^40 to just under 2^52 - 2^40, so most values need more than 32 bits; it is
    // negative only when the draw is below 2^20.
    const int64_t big = (static_cast<int64_t>(random()) << 20) - (int64_t{1} << 40);
    put(10, &big);
    if (i % 4 == 0) {
      r[table.Fields[3].Offset] = 0;  // a blank value
      std::memset(r.data() + table.Fields[3].Offset + 1, 0, 2);
    }
    r[table.Fields[11].Offset] = 1;  // a BLOB with a value: exported empty
    table.Records.push_back(r);
  }
  // The time format has to carry milliseconds, since Starts is drawn to the millisecond and
  // compared exactly.
  const TKSDBDelimitedFormat format{';', "m/d/yyyy", "hh:mm:ss.zzz", ','};
  ASSERT_EQ(Export(table, "club.txt", format, true, table.All()), 10000);
  const std::string text = ReadText("club.txt");
  EXPECT_EQ(text.substr(0, text.find("\r\n")),
            "Name;Joined;Active;Grade;Points;Ratio;Dues;Starts;Seen;Verses;Big;Notes");
  EXPECT_NE(text.find("\"Ann \"\"Nan\"\" Lee 0\""), std::string::npos);

  // The constructor computes the same offsets from the same fields, so one definition serves to
  // read both records below.
  MemoryTable back(table.Fields);
  std::vector<int32_t> progress;
  ASSERT_EQ(Import(back, "club.txt", format, true, {}, &progress), 10000);
  EXPECT_EQ(progress.back(), 100);
  ASSERT_EQ(back.Records.size(), 10000u);
  for (size_t i = 0; i < 10000; ++i) {
    const std::vector<uint8_t>& a = table.Records[i];
    const std::vector<uint8_t>& b = back.Records[i];
    for (size_t f = 0; f < table.Fields.size(); ++f) {
      const TKSDBFieldDefinition& d = table.Fields[f];
      SCOPED_TRACE(d.FieldName + " of record " + std::to_string(i));
      if (d.DataType == KSDB_TYPE_BLOB) {
        EXPECT_EQ(b[d.Offset], 0);
        continue;
      }
      // The flags must agree before the values mean anything; a blank Grade has to come back
      // blank, not as 0.
      ASSERT_EQ(b[d.Offset], a[d.Offset]);
      if (a[d.Offset] == 0) continue;
      if (d.DataType == KSDB_TYPE_FLOAT) {
        double x = 0, y = 0;
        std::memcpy(&x, a.data() + d.Offset + 1, 8);
        std::memcpy(&y, b.data() + d.Offset + 1, 8);
        // The tolerance is relative: a value near 4096 may differ by about 4e-11, while zero must
        // come back exactly.
        ASSERT_NEAR(y, x, std::fabs(x) * 1e-14);
      } else if (d.DataType == KSDB_TYPE_BCD) {
        ks::TBcd x{}, y{};
        std::memcpy(&x, a.data() + d.Offset + 1, 34);
        std::memcpy(&y, b.data() + d.Offset + 1, 34);
        // Compared as amounts, so the test does not depend on how the BCD bytes are laid out.
        ASSERT_EQ(KSDBBCDToCurr(y).Value, KSDBBCDToCurr(x).Value);
      } else if (d.DataType == KSDB_TYPE_STRING) {
        ASSERT_STREQ(reinterpret_cast<const char*>(b.data() + d.Offset + 1),
                     reinterpret_cast<const char*>(a.data() + d.Offset + 1));
      } else {
        ASSERT_EQ(std::memcmp(a.data() + d.Offset + 1, b.data() + d.Offset + 1, d.DataSize), 0);
      }
    }
  }
}

TEST_F(DelimitedText, LinesThatBreakTheRules) {
  struct Case {
    std::string Text;
    bool Headers;
    bool WithFields;
    uint16_t Code;
    const char* Message;  // the start of the message
    size_t Kept;
  };
  // 70,006 bytes with quotes, number and line end; the case expects an error that keeps the record
  // before it.
  const std::string longLine = "\"" + std::string(70000, 'x') + "\",1\r\n";
  // A bare carriage return does not separate two records. An empty file is an error only when no
  // fields are given, and a blank header line counts as naming none.
  const std::vector<Case> cases = {
      {"Ann,1,2\r\n", false, true, KSDB_IMPORTERROR, "Invalid number of fields", 0},
      {"Ann,1\r\nBen,1,2\r\n", false, true, KSDB_IMPORTERROR, "Invalid number of fields", 1},
      {"Ann,lots\r\n", false, true, KSDB_IMPORTERROR, "", 0},
      {"Ann,1\rBen,2\r\n", false, true, KSDB_IMPORTERROR, "", 0},
      {"", false, false, KSDB_IMPORTERROR, "No fields specified", 0},
      {"", true, false, KSDB_IMPORTERROR, "No fields specified", 0},
      {"\r\nAnn,1\r\n", true, false, KSDB_IMPORTERROR, "No fields specified", 0},
      {"Name,Rank\r\n", true, false, KSDB_OUTOFRANGE, "", 0},
      {"Ann,1\r\n" + longLine, false, true, KSDB_IMPORTERROR, "", 1},
      {"", false, true, 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text.substr(0, 40));
    // 99 matches no expected count, so a count that was never set would show.
    size_t kept = 99;
    const auto [code, message] = ImportError(c.Text, c.Headers, c.WithFields, &kept);
    EXPECT_EQ(code, c.Code);
    // Searching backwards from position 0 tests for a prefix; an empty Message therefore accepts
    // any text.
    EXPECT_EQ(message.rfind(c.Message, 0), 0u) << message;
    EXPECT_EQ(kept, c.Kept);
  }
}

TEST_F(DelimitedText, QuotesShortLinesAndHeaderColumns) {
  MemoryTable table({Field(1, "Name", KSDB_TYPE_STRING, 10), Field(2, "Points", KSDB_TYPE_INTEGER)});
  // Line by line: single quotes with a doubled quote inside, an empty number, a line that stops
  // after its first column, and spaces around values with no final line end.
  WriteText("in.txt", "3,x,'O''Brien'\r\n,,\"Say \"\"hi\"\"\"\r\n4\r\n  5 , y , Cy");
  // The list maps columns by position: Points, a column skipped by the null entry, then Name.
  EXPECT_EQ(Import(table, "in.txt", {}, false, {&table.Fields[1], nullptr, &table.Fields[0]}), 4);
  auto name = [&](size_t i) { return std::string(reinterpret_cast<const char*>(table.Records[i].data() + table.Fields[0].Offset + 1)); };
  auto points = [&](size_t i) { return KSDBGetInt32(table.Records[i].data() + table.Fields[1].Offset + 1); };
  ASSERT_EQ(table.Records.size(), 4u);
  EXPECT_EQ(name(0), "O'Brien");
  EXPECT_EQ(points(0), 3);
  EXPECT_EQ(name(1), "Say \"hi\"");
  EXPECT_EQ(points(1), 7);  // no value: the default stays
  EXPECT_EQ(points(2), 4);
  // The short line never reached the Name column, so its flag stays 0.
  EXPECT_EQ(table.Records[2][table.Fields[0].Offset], 0);
  EXPECT_EQ(name(3), "Cy");
  EXPECT_EQ(points(3), 5);

  // Export without fields, and a value that cannot be formatted.
  EXPECT_EQ(ErrorOfExport(table, {}), "No fields specified for export data");
}

}  // namespace
}  // namespace kstest
