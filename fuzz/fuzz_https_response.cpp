// A server's answer to the update download is outside bytes: the response
// head up to its blank line, then the rest fed to the chunked-body reader
// in pieces whose sizes the first byte chooses.  Any input ends in
// EHttpsError or a result, never more.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/updates/https_download.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 17;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t end = bytes.find("\r\n\r\n");
  try {
    if (end != std::string_view::npos) ks::ParseHttpResponseHead(bytes.substr(0, end + 4));
  } catch (const ks::EHttpsError&) {
  }
  const std::string_view body = end == std::string_view::npos ? bytes : bytes.substr(end + 4);
  try {
    ks::TChunkedBodyReader reader;
    std::string out;
    size_t at = 0;
    while (at < body.size() && !reader.Done()) {
      const size_t n = std::min(piece, body.size() - at);
      const size_t used = reader.Feed(body.data() + at, n, out);
      if (used < n && !reader.Done()) __builtin_trap();
      at += used;
    }
  } catch (const ks::EHttpsError&) {
  }
  try {
    ks::ParseHttpsUrl(std::string(bytes.substr(0, 300)));
  } catch (const ks::EHttpsError&) {
  }
  return 0;
}
