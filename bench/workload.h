// The records and the random orders that both engines of the storage
// benchmark work on, so that the two sides see exactly the same data.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace bench {

struct Row {
  int32_t Key;          // primary key, 1..N
  std::string Name;     // indexed, about 30 characters, unique
  std::string City;     // indexed, about 30 characters, repeats
  int32_t Day;          // a date as a day number (0001-01-01 = 1)
  double Amount;        // money, whole cents
  std::string Notes;    // 100 bytes of text, not indexed
  int32_t Flag;         // 0..9: the scan keeps Flag == 3 (10 %)
};

inline std::string Word(std::mt19937_64& rng, size_t length) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
  std::string s(length, 'a');
  for (char& c : s) c = letters[rng() % 26];
  return s;
}

// N rows; the same seed gives the same rows on every run.
inline std::vector<Row> MakeRows(int32_t n) {
  std::mt19937_64 rng(20261217);
  std::vector<Row> rows;
  rows.reserve(n);
  for (int32_t i = 1; i <= n; ++i) {
    Row r;
    r.Key = i;
    char tail[16];
    std::snprintf(tail, sizeof tail, "%08d", i);
    r.Name = Word(rng, 22) + tail;  // 30 characters, unique by its tail
    r.City = "City of " + Word(rng, 3) + " " + Word(rng, 18);
    r.Day = 730000 + static_cast<int32_t>(rng() % 8000);
    r.Amount = static_cast<double>(rng() % 1000000) / 100.0;
    r.Notes = Word(rng, 100);
    r.Flag = static_cast<int32_t>(rng() % 10);
    rows.push_back(std::move(r));
  }
  return rows;
}

// A shuffled list of the keys 1..n.
inline std::vector<int32_t> ShuffledKeys(int32_t n, uint64_t seed) {
  std::vector<int32_t> keys(n);
  std::iota(keys.begin(), keys.end(), 1);
  std::mt19937_64 rng(seed);
  std::shuffle(keys.begin(), keys.end(), rng);
  return keys;
}

// Names to look up: every even probe a name that exists, every odd one a name
// that does not (same length, a tail no row has).
inline std::vector<std::string> NameProbes(const std::vector<Row>& rows, int32_t count) {
  std::mt19937_64 rng(99);
  std::vector<std::string> probes;
  probes.reserve(count);
  for (int32_t i = 0; i < count; ++i) {
    if (i % 2 == 0) {
      probes.push_back(rows[rng() % rows.size()].Name);
    } else {
      probes.push_back(Word(rng, 22) + "x" + Word(rng, 7));
    }
  }
  return probes;
}

}  // namespace bench
