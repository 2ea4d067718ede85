#include "app/updates/https_download.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

namespace ks {

namespace {

// The longest response head read.
constexpr size_t kMaxHeadBytes = 64 * 1024;
// The longest line of a chunk's size or of a trailer.
constexpr size_t kMaxChunkLine = 4096;

std::string Lower(std::string_view Text) {
  std::string out(Text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view TrimBlanks(std::string_view Text) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t')) Text.remove_suffix(1);
  return Text;
}

bool AllDigits(std::string_view Text) {
  return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string OpenSslText() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

struct TSslCtxFree {
  void operator()(SSL_CTX* p) const { SSL_CTX_free(p); }
};
struct TSslFree {
  void operator()(SSL* p) const { SSL_free(p); }
};

class TSocket {
 public:
  ~TSocket() {
    if (FFd >= 0) close(FFd);
  }
  int Fd() const { return FFd; }
  void Connect(const std::string& Host, uint16_t Port, int TimeoutSeconds) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(Port);
    const int rc = getaddrinfo(Host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0) throw EHttpsError("The server \"" + Host + "\" could not be found: " + gai_strerror(rc));
    std::string last = "no address";
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
      const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
      if (fd < 0) continue;
      int result = connect(fd, a->ai_addr, a->ai_addrlen);
      if (result != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        result = poll(&p, 1, TimeoutSeconds * 1000);
        if (result == 1) {
          int error = 0;
          socklen_t length = sizeof error;
          getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
          errno = error;
          result = error == 0 ? 0 : -1;
        } else {
          errno = result == 0 ? ETIMEDOUT : errno;
          result = -1;
        }
      }
      if (result == 0) {
        // Blocking from here on, each read and write bounded by the time-out.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        timeval tv{TimeoutSeconds, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        FFd = fd;
        break;
      }
      last = std::strerror(errno);
      close(fd);
    }
    freeaddrinfo(found);
    if (FFd < 0) throw EHttpsError("Could not connect to the server \"" + Host + "\": " + last);
  }

 private:
  int FFd = -1;
};

// One TLS connection and its reads.
class TConnection {
 public:
  TConnection(const THttpsUrl& Url, const THttpsOptions& Options) {
    ERR_clear_error();
    FCtx.reset(SSL_CTX_new(TLS_client_method()));
    if (!FCtx) throw EHttpsError("The secure connection could not be prepared: " + OpenSslText());
    SSL_CTX_set_min_proto_version(FCtx.get(), TLS1_2_VERSION);
    SSL_CTX_set_verify(FCtx.get(), SSL_VERIFY_PEER, nullptr);
    const bool trusted = Options.CAFile.empty()
                             ? SSL_CTX_set_default_verify_paths(FCtx.get()) == 1
                             : SSL_CTX_load_verify_locations(FCtx.get(), Options.CAFile.c_str(), nullptr) == 1;
    if (!trusted) throw EHttpsError("The trusted certificates could not be read: " + OpenSslText());
    FSocket.Connect(Url.Host, Url.Port, Options.TimeoutSeconds);
    FSsl.reset(SSL_new(FCtx.get()));
    if (!FSsl) throw EHttpsError("The secure connection could not be prepared: " + OpenSslText());
    SSL_set_fd(FSsl.get(), FSocket.Fd());
    SSL_set_tlsext_host_name(FSsl.get(), Url.Host.c_str());
    SSL_set_hostflags(FSsl.get(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set1_host(FSsl.get(), Url.Host.c_str()) != 1)
      throw EHttpsError("The secure connection could not be prepared: " + OpenSslText());
    if (SSL_connect(FSsl.get()) != 1) {
      const long verify = SSL_get_verify_result(FSsl.get());
      if (verify != X509_V_OK)
        throw EHttpsError("The certificate of the server \"" + Url.Host +
                          "\" was not accepted: " + X509_verify_cert_error_string(verify));
      throw EHttpsError("The secure connection to the server \"" + Url.Host + "\" failed: " + OpenSslText());
    }
  }

  void WriteAll(const std::string& Text) {
    size_t done = 0;
    while (done < Text.size()) {
      size_t written = 0;
      if (SSL_write_ex(FSsl.get(), Text.data() + done, Text.size() - done, &written) != 1)
        throw EHttpsError("The request could not be sent: " + OpenSslText());
      done += written;
    }
  }

  // Bytes read into Buffer; 0 at the server's orderly close.  A connection
  // that ends without the close (a body cut short) raises.
  size_t Read(char* Buffer, size_t Size) {
    size_t got = 0;
    if (SSL_read_ex(FSsl.get(), Buffer, Size, &got) == 1) return got;
    const int error = SSL_get_error(FSsl.get(), 0);
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    if (error == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK))
      throw EHttpsError("The server stopped answering.");
    throw EHttpsError("The connection to the server ended before the whole file was received.");
  }

 private:
  TSocket FSocket;
  std::unique_ptr<SSL_CTX, TSslCtxFree> FCtx;
  std::unique_ptr<SSL, TSslFree> FSsl;
};

// A server that closes while the request is written must not end the
// program: SIGPIPE stays blocked on this thread during the fetch, and one
// raised meanwhile is taken before it is unblocked.
class TSigpipeBlock {
 public:
  TSigpipeBlock() {
    sigemptyset(&FSet);
    sigaddset(&FSet, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    FWasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &FSet, &FOld);
  }
  ~TSigpipeBlock() {
    if (!FWasPending) {
      const timespec none{0, 0};
      while (sigtimedwait(&FSet, nullptr, &none) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
  }

 private:
  sigset_t FSet, FOld;
  bool FWasPending = false;
};

// The address a Location field points at, from the address Base.
std::string ResolveLocation(const THttpsUrl& Base, const std::string& Location) {
  if (Location.find("://") != std::string::npos) return Location;
  if (Location.rfind("//", 0) == 0) return "https:" + Location;
  if (!Location.empty() && Location[0] == '/')
    return "https://" + Base.Host + ":" + std::to_string(Base.Port) + Location;
  throw EHttpsError("The server redirected to an address that is not valid.");
}

}  // namespace

THttpsUrl ParseHttpsUrl(const std::string& Url) {
  constexpr std::string_view scheme = "https://";
  if (Url.size() < scheme.size() || Lower(std::string_view(Url).substr(0, scheme.size())) != scheme)
    throw EHttpsError("The address \"" + Url + "\" is not a secure (https:) address.");
  std::string_view rest = std::string_view(Url).substr(scheme.size());
  const size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  THttpsUrl url;
  if (end != std::string_view::npos) {
    std::string target(rest.substr(end));
    if (const size_t hash = target.find('#'); hash != std::string::npos) target.erase(hash);
    if (target.empty() || target[0] != '/') target.insert(0, "/");
    url.Target = target;
  }
  if (authority.find('@') != std::string_view::npos) throw EHttpsError("The address \"" + Url + "\" is not valid.");
  std::string_view host = authority;
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) throw EHttpsError("The address \"" + Url + "\" is not valid.");
    host = authority.substr(1, close - 1);
    authority.remove_prefix(close + 1);
    if (!authority.empty() && authority[0] != ':') throw EHttpsError("The address \"" + Url + "\" is not valid.");
  } else {
    const size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    authority = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
  }
  if (!authority.empty()) {
    const std::string_view port = authority.substr(1);
    if (!AllDigits(port) || port.size() > 5 || std::stoul(std::string(port)) == 0 ||
        std::stoul(std::string(port)) > 65535)
      throw EHttpsError("The address \"" + Url + "\" is not valid.");
    url.Port = static_cast<uint16_t>(std::stoul(std::string(port)));
  }
  if (host.empty()) throw EHttpsError("The address \"" + Url + "\" is not valid.");
  for (char c : host)
    if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') throw EHttpsError("The address \"" + Url + "\" is not valid.");
  for (char c : url.Target)
    if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') throw EHttpsError("The address \"" + Url + "\" is not valid.");
  url.Host = std::string(host);
  return url;
}

THttpResponseHead ParseHttpResponseHead(std::string_view Head) {
  auto malformed = [] { return EHttpsError("The server's answer was not understood."); };
  THttpResponseHead head;
  size_t at = Head.find("\r\n");
  if (at == std::string_view::npos) throw malformed();
  const std::string_view status = Head.substr(0, at);
  // "HTTP/1.x NNN reason"
  if (status.size() < 12 || status.substr(0, 7) != "HTTP/1." || status[8] != ' ' || !AllDigits(status.substr(9, 3)) ||
      (status.size() > 12 && status[12] != ' '))
    throw malformed();
  head.Status = std::stoi(std::string(status.substr(9, 3)));
  head.Reason = status.size() > 13 ? std::string(status.substr(13)) : std::string();
  Head.remove_prefix(at + 2);
  for (;;) {
    at = Head.find("\r\n");
    if (at == std::string_view::npos) throw malformed();
    const std::string_view line = Head.substr(0, at);
    Head.remove_prefix(at + 2);
    if (line.empty()) break;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) throw malformed();
    const std::string name = Lower(line.substr(0, colon));
    if (name.find_first_of(" \t") != std::string::npos) throw malformed();
    head.Fields[name] = std::string(TrimBlanks(line.substr(colon + 1)));
  }
  if (auto te = head.Fields.find("transfer-encoding"); te != head.Fields.end()) {
    if (Lower(te->second) != "chunked") throw EHttpsError("The server sent the file in a form that is not supported.");
    head.Chunked = true;
  } else if (auto cl = head.Fields.find("content-length"); cl != head.Fields.end()) {
    if (!AllDigits(cl->second) || cl->second.size() > 18) throw malformed();
    head.ContentLength = std::stoll(cl->second);
  }
  return head;
}

size_t TChunkedBodyReader::Feed(const char* Data, size_t Size, std::string& Out) {
  auto malformed = [] { return EHttpsError("The server's answer was not understood."); };
  size_t i = 0;
  while (i < Size && FState != State::Done) {
    const char c = Data[i];
    switch (FState) {
      case State::Size: {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit >= 0) {
          if (++FSizeDigits > 15) throw malformed();
          FRemaining = FRemaining * 16 + static_cast<uint64_t>(digit);
        } else if (FSizeDigits == 0) {
          throw malformed();
        } else if (c == ';' || c == ' ' || c == '\t') {
          FState = State::SizeExtension;
          FTrailerLineLength = 0;
        } else if (c == '\r') {
          FState = State::SizeLF;
        } else {
          throw malformed();
        }
        ++i;
        break;
      }
      case State::SizeExtension:
        if (c == '\r') FState = State::SizeLF;
        else if (c == '\n' || ++FTrailerLineLength > kMaxChunkLine) throw malformed();
        ++i;
        break;
      case State::SizeLF:
        if (c != '\n') throw malformed();
        ++i;
        FSizeDigits = 0;
        FState = FRemaining == 0 ? State::Trailer : State::Data;
        FTrailerLineLength = 0;
        break;
      case State::Data: {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(FRemaining, Size - i));
        Out.append(Data + i, n);
        i += n;
        FRemaining -= n;
        if (FRemaining == 0) FState = State::DataCR;
        break;
      }
      case State::DataCR:
        if (c != '\r') throw malformed();
        ++i;
        FState = State::DataLF;
        break;
      case State::DataLF:
        if (c != '\n') throw malformed();
        ++i;
        FState = State::Size;
        break;
      case State::Trailer:
        // Trailer lines until an empty one; their fields are not used.
        if (c == '\r') FState = State::TrailerLF;
        else if (c == '\n' || ++FTrailerLineLength > kMaxChunkLine) throw malformed();
        ++i;
        break;
      case State::TrailerLF:
        if (c != '\n') throw malformed();
        ++i;
        FState = FTrailerLineLength == 0 ? State::Done : State::Trailer;
        FTrailerLineLength = 0;
        break;
      case State::Done: break;
    }
  }
  return i;
}

void HttpsGet(const std::string& Url, const THttpsOptions& Options,
              const std::function<void(const char* Data, size_t Size)>& Sink) {
  const TSigpipeBlock noSigpipe;
  std::string address = Url;
  for (int redirects = 0;; ++redirects) {
    const THttpsUrl url = ParseHttpsUrl(address);
    TConnection connection(url, Options);
    const bool defaultPort = url.Port == 443;
    connection.WriteAll("GET " + url.Target + " HTTP/1.1\r\nHost: " + url.Host +
                        (defaultPort ? std::string() : ":" + std::to_string(url.Port)) +
                        "\r\nUser-Agent: Keystead\r\nAccept: */*\r\nAccept-Encoding: identity\r\n"
                        "Connection: close\r\n\r\n");
    std::string buffer;
    size_t headEnd = std::string::npos;
    char block[64 * 1024];
    while (headEnd == std::string::npos) {
      const size_t n = connection.Read(block, sizeof block);
      if (n == 0) throw EHttpsError("The connection to the server ended before its answer was complete.");
      buffer.append(block, n);
      headEnd = buffer.find("\r\n\r\n");
      if (headEnd == std::string::npos && buffer.size() > kMaxHeadBytes)
        throw EHttpsError("The server's answer was not understood.");
    }
    const THttpResponseHead head = ParseHttpResponseHead(std::string_view(buffer).substr(0, headEnd + 4));
    std::string body = buffer.substr(headEnd + 4);
    if (head.Status == 301 || head.Status == 302 || head.Status == 303 || head.Status == 307 || head.Status == 308) {
      auto location = head.Fields.find("location");
      if (location == head.Fields.end()) throw EHttpsError("The server redirected without an address.");
      if (redirects >= Options.MaxRedirects) throw EHttpsError("The server redirected too many times.");
      address = ResolveLocation(url, location->second);
      // ParseHttpsUrl refuses a redirect to anything but "https:".
      continue;
    }
    if (head.Status != 200)
      throw EHttpsError("The server answered " + std::to_string(head.Status) +
                        (head.Reason.empty() ? std::string() : " " + head.Reason) + ".");
    if (head.ContentLength >= 0 && static_cast<uint64_t>(head.ContentLength) > Options.MaxBodyBytes)
      throw EHttpsError("The file offered by the server is larger than allowed.");

    const int64_t expected = head.Chunked ? -1 : head.ContentLength;
    uint64_t received = 0;
    auto progress = [&] {
      if (Options.Progress) Options.Progress(expected, static_cast<int64_t>(received));
    };
    auto deliver = [&](const char* Data, size_t Size) {
      if (Size == 0) return;
      if (received + Size > Options.MaxBodyBytes)
        throw EHttpsError("The file offered by the server is larger than allowed.");
      if (head.ContentLength >= 0 && received + Size > static_cast<uint64_t>(head.ContentLength))
        Size = static_cast<size_t>(static_cast<uint64_t>(head.ContentLength) - received);
      received += Size;
      Sink(Data, Size);
    };
    progress();
    TChunkedBodyReader chunks;
    std::string decoded;
    auto take = [&](const char* Data, size_t Size) {
      if (!head.Chunked) {
        deliver(Data, Size);
        return;
      }
      decoded.clear();
      chunks.Feed(Data, Size, decoded);
      deliver(decoded.data(), decoded.size());
    };
    take(body.data(), body.size());
    body.clear();
    progress();
    auto complete = [&] {
      if (head.Chunked) return chunks.Done();
      return head.ContentLength >= 0 && received >= static_cast<uint64_t>(head.ContentLength);
    };
    while (!complete()) {
      const size_t n = connection.Read(block, sizeof block);
      if (n == 0) {
        if (head.Chunked || head.ContentLength >= 0)
          throw EHttpsError("The connection to the server ended before the whole file was received.");
        break;  // a body up to the server's orderly close
      }
      take(block, n);
      progress();
    }
    return;
  }
}

void HttpsDownload(const std::string& Url, const std::string& Destination, const THttpsOptions& Options) {
  const int fd = open(Destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw EHttpsError("The file \"" + Destination + "\" could not be created: " + std::strerror(errno));
  bool open_ = true;
  try {
    HttpsGet(Url, Options, [&](const char* Data, size_t Size) {
      size_t done = 0;
      while (done < Size) {
        const ssize_t w = write(fd, Data + done, Size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) throw EHttpsError("The file \"" + Destination + "\" could not be written: " + std::strerror(errno));
        done += static_cast<size_t>(w);
      }
    });
    // No fsync: the file is read back for its signature check before it is
    // used, and a copy lost to a crash is only downloaded again.
    open_ = false;
    if (close(fd) != 0)
      throw EHttpsError("The file \"" + Destination + "\" could not be written: " + std::strerror(errno));
  } catch (...) {
    if (open_) close(fd);
    unlink(Destination.c_str());
    throw;
  }
}

}  // namespace ks
