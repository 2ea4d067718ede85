// Fuzzes the parsers of date, time, boolean and number text that comes from
// outside: SQL literals, import files and constraint texts.  Any input must
// either parse or raise the conversion error; buffers are never overrun.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdblb/text.h"
#include "platform/runtime/sysutils.h"

namespace {

template <class F>
void ExpectConvertErrorOnly(F parse) {
  try {
    parse();
  } catch (const ks::EConvertError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks formats for the import parsers; the rest is text.
  if (size == 0) return 0;
  static const char* kDateFormats[] = {"m/d/yy", "dd.mm.yyyy", "yyyy-mm-dd", "d m y", ""};
  static const char* kTimeFormats[] = {"h:mm AMPM", "hh:mm:ss.zzz", "hh.mm", "", "s"};
  const std::string dateFormat = kDateFormats[data[0] % 5];
  const std::string timeFormat = kTimeFormats[(data[0] / 5) % 5];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string cText = text.substr(0, text.find('\0'));

  ExpectConvertErrorOnly([&] { ksdb::KSDBAnsiStrToDate(text); });
  ExpectConvertErrorOnly([&] { ksdb::KSDBAnsiStrToTime(text); });
  ExpectConvertErrorOnly([&] { ksdb::KSDBAnsiStrToDateTime(text); });
  ExpectConvertErrorOnly([&] { ksdb::KSDBAnsiStrToBoolean(text); });
  ExpectConvertErrorOnly([&] { ksdb::KSDBAnsiStrToFloat(text); });
  ExpectConvertErrorOnly([&] { ksdb::KSDBAnsiStrToCurr(text); });
  ksdb::KSDBIsValidLocalDateTime(text);
  ksdb::KSDBIsValidWord(text);

  ks::TDateTime value;
  ksdb::KSDBParseImportDateTime(text, dateFormat, timeFormat, 2019, 50, value);
  ksdb::KSDBParseImportDate(text, dateFormat, 2019, data[0] % 101, value);
  ksdb::KSDBParseImportTime(text, timeFormat, value);

  // The buffer forms, with the value buffer size the engine gives them.
  std::vector<char> buffer(cText.size() + 513, '\0');
  for (uint8_t type : {ksdb::KSDB_TYPE_DATE, ksdb::KSDB_TYPE_TIME, ksdb::KSDB_TYPE_TIMESTAMP}) {
    std::memcpy(buffer.data(), cText.c_str(), cText.size() + 1);
    if (ksdb::KSDBConvertDateTimeLiteral(buffer.data(), type))
      ksdb::KSDBExportDateTime(buffer.data(), buffer.size(), type, "yyyy-mm-dd", "hh:nn:ss.zzz");
    std::memcpy(buffer.data(), cText.c_str(), cText.size() + 1);
    ksdb::KSDBImportDateTime(buffer.data(), type, dateFormat, timeFormat);
  }
  for (uint8_t type : {ksdb::KSDB_TYPE_FLOAT, ksdb::KSDB_TYPE_BCD}) {
    std::memcpy(buffer.data(), cText.c_str(), cText.size() + 1);
    if (ksdb::KSDBImportNumber(buffer.data(), type, data[0] % 40, ','))
      ksdb::KSDBExportNumber(buffer.data(), buffer.size(), type, '.');
  }

  // LIKE and wild cards over the two halves of the text.
  const std::string value1 = text.substr(0, text.size() / 2), pattern = text.substr(text.size() / 2);
  ksdb::KSDBStrLike(0, value1, pattern, '\\');
  ksdb::KSDBWildcardMatch(value1, pattern, (data[0] & 1) != 0, (data[0] & 2) != 0, '\\');
  return 0;
}
