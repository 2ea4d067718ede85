// A cursor just opened stands before the first record without having read
// its index yet.  Whatever it is asked first (a move, a look-up, a count, a
// change), it answers as a cursor that had read its position at the open,
// on an empty and on a filled table, and after another cursor changed the
// table in between.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::tables;

std::string Code(TKSDBCursor& c, uint16_t result, const std::vector<uint8_t>& r) {
  return result == 0 ? std::to_string(ReadClubber(c, r.data()).Code) : "#" + std::to_string(result);
}

std::string Next(TKSDBCursor& c) {
  std::vector<uint8_t> r(c.RecordSize());
  return Code(c, c.GetNextRecord(r.data()), r);
}

std::string Prior(TKSDBCursor& c) {
  std::vector<uint8_t> r(c.RecordSize());
  return Code(c, c.GetPriorRecord(r.data()), r);
}

std::string Current(TKSDBCursor& c) {
  std::vector<uint8_t> r(c.RecordSize());
  return Code(c, c.GetCurrentRecord(r.data()), r);
}

// The codes from the cursor's place onward, without going back to the start.
std::string Rest(TKSDBCursor& c) {
  std::string text;
  std::vector<uint8_t> r(c.RecordSize());
  while (c.GetNextRecord(r.data()) == 0) text += std::to_string(ReadClubber(c, r.data()).Code) + ",";
  return text;
}

// Joins the texts the steps give, in their order.
std::string Steps(std::initializer_list<std::function<std::string()>> Steps) {
  std::string text;
  for (const auto& step : Steps) text += step();
  return text;
}

std::string Counts(TKSDBCursor& c) {
  return Steps({[&] { return "n" + std::to_string(c.RecordCount()); },
                [&] { return "/" + std::to_string(c.RecordNumber()); }, [&] { return c.IsBOF() ? "B" : ""; },
                [&] { return c.IsEOF() ? "E" : ""; }});
}

std::string Outcome(const std::function<std::string()>& action) {
  try {
    return action();
  } catch (const EKSDBEngineError& e) {
    return "err " + std::to_string(e.ErrorCode());
  }
}

class CursorOpenTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    session = std::make_unique<TSession>(dir.path());
    MakeTable("Club");
  }
  // Filled: appended out of code order, so that the record-ID order and the
  // code order start differently.
  void MakeTable(const std::string& Name) {
    CreateClubTable(session->Db(), Name);
    if (!GetParam()) return;
    TKSDBCursor* c = session->Open(Name);
    for (int32_t code : {3, 1, 2}) Append(*c, code);
    c->Destroy();
  }
  void TearDown() override { session.reset(); }

  static void Append(TKSDBCursor& c, int32_t code) {
    std::vector<uint8_t> r = ClubRecord(c, {"N" + std::to_string(code), code, code * 10});
    c.AppendRecord(r.data());
  }

  // The action's outcome on a cursor just opened, and on one that read its
  // current record (so its position) first, each on a table of its own.
  std::pair<std::string, std::string> Both(const std::function<std::string(TKSDBCursor&)>& action) {
    std::string results[2];
    for (int read = 0; read < 2; ++read) {
      const std::string table = "T" + std::to_string(++tables);
      MakeTable(table);
      TKSDBCursor* c = session->Open(table);
      if (read == 1) c->GetCurrentRecord(nullptr);
      results[read] = Outcome([&] { return action(*c); });
      c->Destroy();
    }
    return {results[0], results[1]};
  }

  TempDir dir;
  std::unique_ptr<TSession> session;
  int tables = 0;
};

TEST_P(CursorOpenTest, TheFirstOperationAnswersAsAfterAPositionedOpen) {
  const bool filled = GetParam();
  struct TCase {
    const char* Name;
    std::function<std::string(TKSDBCursor&)> Action;
    std::string Filled, Empty;  // empty: only the same on both cursors
  };
  const TCase cases[] = {
      {"next", [](TKSDBCursor& c) { return Steps({[&] { return Next(c); }, [&] { return Next(c); }}); }, "31", "#" + std::to_string(KSDB_EOF) + "#" + std::to_string(KSDB_EOF)},
      {"prior", [](TKSDBCursor& c) { return Steps({[&] { return Prior(c); }, [&] { return Next(c); }}); }, "#" + std::to_string(KSDB_BOF) + "3",
       "#" + std::to_string(KSDB_BOF) + "#" + std::to_string(KSDB_EOF)},
      {"current", [](TKSDBCursor& c) { return Steps({[&] { return Current(c); }, [&] { return Counts(c); }}); },
       "#" + std::to_string(KSDB_BOF) + "n3/1B",
       "#" + std::to_string(KSDB_NOCURRREC) + "n0/0BE"},
      {"counts", [](TKSDBCursor& c) { return Counts(c); }, "n3/1B", "n0/0BE"},
      {"last", [](TKSDBCursor& c) {
         c.SetToEnd();
         return Steps({[&] { return Prior(c); }, [&] { return Prior(c); }, [&] { return Counts(c); }});
       },
       "21n3/2", ""},
      {"begin", [](TKSDBCursor& c) {
         c.SetToBegin();
         return Steps({[&] { return Counts(c); }, [&] { return Rest(c); }});
       },
       "n3/1B3,1,2,", "n0/0BE"},
      {"locate", [](TKSDBCursor& c) {
         std::vector<uint8_t> r = ClubRecord(c, {"", 1, 0});
         const uint16_t fields[128] = {2};
         const bool found = c.Locate(1, fields, r.data(), false, 0, nullptr);
         return Steps({[&] { return std::string(found ? "found" : "none"); }, [&] { return Current(c); },
                       [&] { return Rest(c); }});
       },
       "found12,", ""},
      {"find", [](TKSDBCursor& c) {
         c.SetIndexName("ByCode");
         std::vector<uint8_t> key = ClubRecord(c, {"", 2, 0});
         const bool found = c.Find(false, key.data(), 1, false, 0, nullptr);
         return Steps({[&] { return std::string(found ? "found" : "none"); }, [&] { return Current(c); },
                       [&] { return Rest(c); }});
       },
       "found23,", ""},
      // A change of index keeps the record the open read, now in its place
      // in the new order.
      {"index", [](TKSDBCursor& c) {
         c.SetIndexName("ByCode");
         return Steps({[&] { return Counts(c); }, [&] { return Rest(c); }});
       },
       "n3/3", "n0/0BE"},
      {"range", [](TKSDBCursor& c) {
         c.SetIndexName("ByCode");
         std::vector<uint8_t> low = ClubRecord(c, {"", 2, 0}), high = ClubRecord(c, {"", 3, 0});
         c.SetRange(false, low.data(), 1, high.data(), 1);
         return Steps({[&] { return Counts(c); }, [&] { return Rest(c); }});
       },
       "n2/2", "n0/0BE"},
      {"physical", [](TKSDBCursor& c) {
         c.SetIndexPos(KSDB_PHYSICAL_ORDER);
         return Steps({[&] { return Counts(c); }, [&] { return Rest(c); }});
       },
       "n3/0B3,1,2,", ""},
      {"bookmark", [](TKSDBCursor& c) {
         std::vector<uint8_t> mark(KSDB_MAX_KEY_SIZE);
         c.GetBookmark(mark.data());
         Next(c);
         Next(c);
         c.SetToBookmark(mark.data(), true);
         return Steps({[&] { return Current(c); }, [&] { return Rest(c); }});
       },
       "", ""},
      {"append", [](TKSDBCursor& c) {
         Append(c, 9);
         const std::string after = Steps({[&] { return Counts(c); }, [&] { return Current(c); }});
         c.SetToBegin();
         return after + "|" + Rest(c);
       },
       "", ""},
      {"delete", [](TKSDBCursor& c) {
         std::vector<uint8_t> r(c.RecordSize());
         c.DeleteRecord(r.data());
         return Counts(c);
       },
       "", ""},
      {"modify", [](TKSDBCursor& c) {
         std::vector<uint8_t> r = ClubRecord(c, {"Changed", 5, 0});
         c.ModifyRecord(r.data());
         return Counts(c);
       },
       "", ""},
      {"edit", [](TKSDBCursor& c) {
         std::vector<uint8_t> r(c.RecordSize());
         return Steps({[&] { return Code(c, c.GetCurrentRecord(r.data(), true), r); }, [&] { return Next(c); },
                       [&] { return Code(c, c.GetCurrentRecord(r.data()), r); },
                       [&] { return Code(c, c.GetCurrentRecord(r.data(), true), r); }});
       },
       "#" + std::to_string(KSDB_BOF) + "333", ""},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Name);
    const auto [opened, positioned] = Both(t.Action);
    EXPECT_EQ(opened, positioned);
    const std::string& expected = filled ? t.Filled : t.Empty;
    if (!expected.empty()) {
      EXPECT_EQ(opened, expected);
    }
  }
}

// Two cursors opened on one table; the second one changes it before the
// first one has moved: the first one's first read finds the table as the
// second one left it, in either order of their first reads.
TEST_P(CursorOpenTest, AChangeByAnotherCursorBeforeTheFirstReadIsSeen) {
  const bool filled = GetParam();
  for (bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "strict" : "not strict");
    session->Session().SetStrictChangeDetection(strict);
    const std::string table = strict ? "Strict" : "Loose";
    MakeTable(table);
    TKSDBCursor* first = session->Open(table);
    TKSDBCursor* second = session->Open(table);
    Append(*second, 7);
    if (filled) {
      std::vector<uint8_t> r(second->RecordSize());
      second->SetToBegin();
      ASSERT_EQ(second->GetNextRecord(r.data()), 0);
      second->DeleteRecord(r.data());
    }
    EXPECT_EQ(Next(*first), filled ? "1" : "7");
    EXPECT_EQ(Rest(*first), filled ? "2,7," : "");
    EXPECT_EQ(first->RecordCount(), filled ? 3 : 1);
    second->SetToBegin();
    EXPECT_EQ(Rest(*second), filled ? "1,2,7," : "7,");
    std::vector<uint8_t> r(second->RecordSize());
    first->SetToBegin();
    ASSERT_EQ(first->GetNextRecord(r.data()), 0);
    first->DeleteRecord(r.data());
    second->Destroy();
    first->Destroy();
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, CursorOpenTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Filled" : "Empty"; });

}  // namespace
}  // namespace kstest
