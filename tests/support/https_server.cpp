#include "tests/support/https_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace kstest::https {

namespace {

std::vector<std::string> SplitTabs(const std::string& Line) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(Line);
  while (std::getline(in, part, '\t')) parts.push_back(part);
  return parts;
}

void Check(bool Ok, const char* What) {
  if (!Ok) {
    char text[256];
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    throw std::runtime_error(std::string(What) + ": " + text);
  }
}

void AddExtension(X509* Cert, X509* Issuer, int Nid, const std::string& Value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, Issuer, Cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, Nid, Value.c_str());
  Check(ext != nullptr, "extension");
  X509_add_ext(Cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// The server's routes, as the parent gave them.
struct TRoute {
  std::string Kind;  // file, chunked, cut, redirect
  std::string Arg;
  int64_t Bytes = 0;
};

std::string ReadAll(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WriteAll(SSL* Ssl, const char* Data, size_t Size) {
  while (Size > 0) {
    size_t written = 0;
    if (SSL_write_ex(Ssl, Data, Size, &written) != 1) return false;
    Data += written;
    Size -= written;
  }
  return true;
}
bool WriteAll(SSL* Ssl, const std::string& Text) { return WriteAll(Ssl, Text.data(), Text.size()); }

// Streams a file by blocks; Limit < 0: the whole file.
bool SendFileBody(SSL* Ssl, const std::string& File, bool Chunked, int64_t Limit) {
  std::ifstream in(File, std::ios::binary);
  std::vector<char> block(64 * 1024);
  int64_t sent = 0;
  while (in && (Limit < 0 || sent < Limit)) {
    size_t want = block.size();
    if (Limit >= 0) want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(want), Limit - sent));
    in.read(block.data(), static_cast<std::streamsize>(want));
    const size_t got = static_cast<size_t>(in.gcount());
    if (got == 0) break;
    if (Chunked) {
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", got);
      if (!WriteAll(Ssl, size) || !WriteAll(Ssl, block.data(), got) || !WriteAll(Ssl, "\r\n")) return false;
    } else if (!WriteAll(Ssl, block.data(), got)) {
      return false;
    }
    sent += static_cast<int64_t>(got);
  }
  if (Chunked) return WriteAll(Ssl, "0\r\n\r\n");
  return true;
}

int64_t FileSize(const std::string& File) {
  std::ifstream in(File, std::ios::binary | std::ios::ate);
  return in ? static_cast<int64_t>(in.tellg()) : -1;
}

// Serves one connection; the request's target goes to Log.
void ServeConnection(SSL_CTX* Ctx, int Fd, const std::map<std::string, TRoute>& Routes,
                     std::vector<std::string>& Log) {
  timeval tv{10, 0};
  setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(Fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  SSL* ssl = SSL_new(Ctx);
  SSL_set_fd(ssl, Fd);
  bool orderly = true;
  if (SSL_accept(ssl) == 1) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      size_t got = 0;
      if (SSL_read_ex(ssl, buffer, sizeof buffer, &got) != 1) break;
      head.append(buffer, got);
    }
    const size_t space1 = head.find(' ');
    const size_t space2 = space1 == std::string::npos ? space1 : head.find(' ', space1 + 1);
    if (space2 != std::string::npos) {
      const std::string target = head.substr(space1 + 1, space2 - space1 - 1);
      Log.push_back(target);
      auto route = Routes.find(target);
      if (route == Routes.end()) {
        WriteAll(ssl, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      } else if (route->second.Kind == "redirect") {
        WriteAll(ssl, "HTTP/1.1 302 Found\r\nLocation: " + route->second.Arg +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      } else if (route->second.Kind == "chunked") {
        if (WriteAll(ssl, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"))
          SendFileBody(ssl, route->second.Arg, true, -1);
      } else {
        const bool cut = route->second.Kind == "cut";
        const std::string length = std::to_string(FileSize(route->second.Arg));
        if (WriteAll(ssl, "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\nConnection: close\r\n\r\n"))
          SendFileBody(ssl, route->second.Arg, false, cut ? route->second.Bytes : -1);
        orderly = !cut;
      }
    }
    if (orderly) SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  ERR_clear_error();
  close(Fd);
}

}  // namespace

int RunHttpsServer() {
  // A client that gives up mid-body must not end the server.
  signal(SIGPIPE, SIG_IGN);
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  std::map<std::string, TRoute> routes;
  std::vector<std::string> log;
  int listener = -1;
  for (;;) {
    pollfd fds[2] = {{0, POLLIN, 0}, {listener, POLLIN, 0}};
    const int count = listener >= 0 ? 2 : 1;
    if (poll(fds, count, -1) < 0) continue;
    if (count == 2 && (fds[1].revents & POLLIN)) {
      const int fd = accept(listener, nullptr, nullptr);
      if (fd >= 0) ServeConnection(ctx, fd, routes, log);
      continue;
    }
    if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
    const std::string line = ChildReadLine();
    if (line.empty()) break;
    const std::vector<std::string> p = SplitTabs(line);
    if (p[0] == "cert" && p.size() == 3) {
      const bool ok = SSL_CTX_use_certificate_chain_file(ctx, p[1].c_str()) == 1 &&
                      SSL_CTX_use_PrivateKey_file(ctx, p[2].c_str(), SSL_FILETYPE_PEM) == 1;
      ChildWriteLine(ok ? "ok" : "bad cert");
    } else if (p[0] == "route" && p.size() >= 4) {
      routes[p[1]] = {p[2], p[3], p.size() > 4 ? std::stoll(p[4]) : 0};
      ChildWriteLine("ok");
    } else if (p[0] == "start") {
      listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t length = sizeof a;
      if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 8) != 0 ||
          getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        ChildWriteLine("error");
        continue;
      }
      ChildWriteLine("port " + std::to_string(ntohs(a.sin_port)));
    } else if (p[0] == "requests") {
      std::string all;
      for (const std::string& r : log) all += (all.empty() ? "" : "\t") + r;
      ChildWriteLine("requests\t" + all);
    } else {
      ChildWriteLine("unknown");
    }
  }
  if (listener >= 0) close(listener);
  SSL_CTX_free(ctx);
  return 0;
}

KS_CHILD(https_server) { return RunHttpsServer(); }

void TCertificate::WritePem(const std::string& CertFile, const std::string& KeyFile) const {
  FILE* f = std::fopen(CertFile.c_str(), "w");
  Check(f != nullptr && PEM_write_X509(f, Cert.get()) == 1, "certificate file");
  std::fclose(f);
  if (KeyFile.empty()) return;
  f = std::fopen(KeyFile.c_str(), "w");
  Check(f != nullptr && PEM_write_PrivateKey(f, Key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "key file");
  std::fclose(f);
}

TCertificate MakeCertificate(const TCertificateFields& Fields, const TCertificate* Issuer) {
  static long serial = 1;
  TCertificate c;
  c.Key.reset(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Check(c.Key != nullptr, "key");
  c.Cert.reset(X509_new(), X509_free);
  X509* x = c.Cert.get();
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), ++serial);
  ASN1_TIME_set(X509_getm_notBefore(x), static_cast<time_t>(Fields.NotBefore));
  ASN1_TIME_set(X509_getm_notAfter(x), static_cast<time_t>(Fields.NotAfter));
  X509_set_pubkey(x, c.Key.get());
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Keystead Tests"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(Fields.CommonName.c_str()), -1, -1, 0);
  X509* issuer = Issuer != nullptr ? Issuer->Cert.get() : x;
  X509_set_issuer_name(x, X509_get_subject_name(issuer));
  AddExtension(x, issuer, NID_basic_constraints, Fields.IsCA ? "critical,CA:TRUE" : "critical,CA:FALSE");
  AddExtension(x, issuer, NID_key_usage, Fields.IsCA ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
  AddExtension(x, issuer, NID_subject_key_identifier, "hash");
  if (Issuer != nullptr) AddExtension(x, issuer, NID_authority_key_identifier, "keyid:always");
  if (Fields.Use == TUse::Server) AddExtension(x, issuer, NID_ext_key_usage, "serverAuth");
  if (Fields.Use == TUse::CodeSigning) AddExtension(x, issuer, NID_ext_key_usage, "codeSigning");
  if (!Fields.DnsNames.empty()) {
    std::string names;
    for (const std::string& n : Fields.DnsNames) names += (names.empty() ? "DNS:" : ",DNS:") + n;
    AddExtension(x, issuer, NID_subject_alt_name, names);
  }
  EVP_PKEY* signingKey = Issuer != nullptr ? Issuer->Key.get() : c.Key.get();
  Check(X509_sign(x, signingKey, EVP_sha256()) > 0, "signing the certificate");
  return c;
}

std::string SignDetached(const std::string& File, const TCertificate& Signer) {
  const std::string data = ReadAll(File);
  BIO* in = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
  CMS_ContentInfo* cms = CMS_sign(Signer.Cert.get(), Signer.Key.get(), nullptr, in, CMS_BINARY | CMS_DETACHED);
  BIO_free(in);
  Check(cms != nullptr, "signing");
  unsigned char* der = nullptr;
  const int length = i2d_CMS_ContentInfo(cms, &der);
  CMS_ContentInfo_free(cms);
  Check(length > 0, "signature");
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(length));
  OPENSSL_free(der);
  return out;
}

THttpsServer::THttpsServer(const std::string& CertFile, const std::string& KeyFile) : child_("https_server") {
  child_.Expect("cert\t" + CertFile + "\t" + KeyFile, "ok");
}

void THttpsServer::ServeFile(const std::string& Path, const std::string& LocalFile) {
  child_.Expect("route\t" + Path + "\tfile\t" + LocalFile, "ok");
}
void THttpsServer::ServeChunked(const std::string& Path, const std::string& LocalFile) {
  child_.Expect("route\t" + Path + "\tchunked\t" + LocalFile, "ok");
}
void THttpsServer::ServeCut(const std::string& Path, const std::string& LocalFile, int64_t Bytes) {
  child_.Expect("route\t" + Path + "\tcut\t" + LocalFile + "\t" + std::to_string(Bytes), "ok");
}
void THttpsServer::Redirect(const std::string& Path, const std::string& Location) {
  child_.Expect("route\t" + Path + "\tredirect\t" + Location, "ok");
}

void THttpsServer::Start() {
  child_.Send("start");
  const std::string line = child_.ReadLine();
  if (line.rfind("port ", 0) != 0) throw std::runtime_error("the HTTPS server did not start: " + line);
  port_ = static_cast<uint16_t>(std::stoi(line.substr(5)));
}

std::string THttpsServer::Url(const std::string& Path) const {
  return "https://localhost:" + std::to_string(port_) + Path;
}

std::vector<std::string> THttpsServer::Requests() {
  child_.Send("requests");
  std::vector<std::string> parts = SplitTabs(child_.ReadLine());
  if (!parts.empty()) parts.erase(parts.begin());
  return parts;
}

}  // namespace kstest::https
