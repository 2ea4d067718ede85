// HttpsDownload: an HTTPS GET on OpenSSL, for the update installer and its
// signature.
//
// The connection uses TLS 1.2 or later and verifies the server's
// certificate chain against the system's trust store, or against one CA
// file when given, and the host name (sent by SNI too).  The body comes by
// Content-Length, chunked, or up to the server's orderly close; a body cut
// short is an error.  Redirects are followed at most MaxRedirects times and
// only to "https:" addresses.  Everything runs on the calling thread: the
// progress callback is where the caller lets pending messages through.
//
// Every failure raises EHttpsError with a text fit for the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ks {

class EHttpsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct THttpsOptions {
  // A PEM file of the certificates to trust instead of the system's store;
  // empty: the system's store.
  std::string CAFile;
  int MaxRedirects = 5;
  // A larger body is refused (1 GB).
  uint64_t MaxBodyBytes = uint64_t{1} << 30;
  // Seconds a connect or a read may wait for the server.
  int TimeoutSeconds = 60;
  // Called with the expected size (-1 when the server gives none) and the
  // bytes received so far, once the head is read and after each block.
  std::function<void(int64_t Expected, int64_t Received)> Progress;
};

// An address "https://host[:port][/path]".
struct THttpsUrl {
  std::string Host;
  uint16_t Port = 443;
  std::string Target = "/";  // path and query
};
// Raises EHttpsError for an address that is not "https:" or is malformed.
THttpsUrl ParseHttpsUrl(const std::string& Url);

// The status line and the header fields of a response (field names in
// lower case; a repeated field keeps its last value).
struct THttpResponseHead {
  int Status = 0;
  std::string Reason;
  std::map<std::string, std::string> Fields;
  bool Chunked = false;
  int64_t ContentLength = -1;  // -1: none given
};
// Parses a response head up to and including its blank line; raises
// EHttpsError for one that is malformed.
THttpResponseHead ParseHttpResponseHead(std::string_view Head);

// The decoder of a chunked body, fed the bytes as they arrive.
class TChunkedBodyReader {
 public:
  // Decodes Data (any split), appending the body's bytes to Out; returns
  // the bytes of Data it used (fewer than Size only once Done).  Raises
  // EHttpsError for a malformed body.
  size_t Feed(const char* Data, size_t Size, std::string& Out);
  bool Done() const { return FState == State::Done; }

 private:
  enum class State { Size, SizeExtension, SizeLF, Data, DataCR, DataLF, Trailer, TrailerLF, Done };
  State FState = State::Size;
  uint64_t FRemaining = 0;
  int FSizeDigits = 0;
  size_t FTrailerLineLength = 0;
};

// GETs Url and passes the body's bytes to Sink in order.  Raises
// EHttpsError (and whatever Sink or Progress raise).
void HttpsGet(const std::string& Url, const THttpsOptions& Options,
              const std::function<void(const char* Data, size_t Size)>& Sink);

// GETs Url into the new file Destination (created exclusively, mode 0600).
// On any failure the file is deleted before the error goes on.
void HttpsDownload(const std::string& Url, const std::string& Destination, const THttpsOptions& Options);

}  // namespace ks
