// The journal checks the process remembers (journal_checks.h).
#include "engine/storage/ksdben/journal_checks.h"

#include <array>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace ksdb {

namespace {

using THeaderBytes = std::array<uint8_t, KSDB_DATA_HEADER_SIZE>;

struct TJournalChecks {
  std::mutex Section;
  std::unordered_map<std::string, THeaderBytes> Headers;
};

// Every session of the process shares them: one that opens a table after
// another closed it finds the record of the other's search.
TJournalChecks& Checks() {
  static TJournalChecks checks;
  return checks;
}

THeaderBytes Encoded(const TKSDBDataHeader& Header) {
  THeaderBytes bytes{};
  Header.Encode(bytes.data());
  return bytes;
}

}  // namespace

bool KSDBJournalCheckKnown(const std::string& DataFileName) {
  TJournalChecks& checks = Checks();
  std::lock_guard<std::mutex> hold(checks.Section);
  return checks.Headers.count(DataFileName) > 0;
}

bool KSDBJournalCheckHolds(const std::string& DataFileName, const TKSDBDataHeader& Header) {
  const THeaderBytes now = Encoded(Header);
  TJournalChecks& checks = Checks();
  std::lock_guard<std::mutex> hold(checks.Section);
  const auto it = checks.Headers.find(DataFileName);
  return it != checks.Headers.end() && it->second == now;
}

void KSDBRecordJournalCheck(const std::string& DataFileName, const TKSDBDataHeader& Header) {
  const THeaderBytes now = Encoded(Header);
  TJournalChecks& checks = Checks();
  std::lock_guard<std::mutex> hold(checks.Section);
  checks.Headers[DataFileName] = now;
}

}  // namespace ksdb
