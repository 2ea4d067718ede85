// A local HTTPS server for the download tests, in a child process of the
// test program (its routine "https_server"), and the certificates the tests
// make for it and for signing, with OpenSSL's own functions at run time.
//
// The server serves routes that the test adds, one connection at a time:
// a file by Content-Length or chunked, a file cut short, a redirect or a
// bare status.  It keeps the path of every request it read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "tests/support/child_process.h"

namespace kstest::https {

struct TCertificate {
  std::shared_ptr<EVP_PKEY> Key;
  std::shared_ptr<X509> Cert;
  // Writes the certificate (and the key when KeyFile is given) as PEM.
  void WritePem(const std::string& CertFile, const std::string& KeyFile = {}) const;
};

enum class TUse { None, Server, CodeSigning };

struct TCertificateFields {
  std::string CommonName;
  bool IsCA = false;
  TUse Use = TUse::None;
  // Subject alternative names (DNS); the server's certificates need one.
  std::vector<std::string> DnsNames = {};
  // Seconds since 1970 (UTC).  The defaults cover 2000 to 2090.
  int64_t NotBefore = 946684800;
  int64_t NotAfter = 3786912000;
};

// A certificate issued by Issuer, or self-signed without one (P-256 key).
TCertificate MakeCertificate(const TCertificateFields& Fields, const TCertificate* Issuer = nullptr);

// The detached CMS signature (DER) of the file's bytes by Signer.
std::string SignDetached(const std::string& File, const TCertificate& Signer);

// The server's routine: commands on stdin, answers on stdout (the child
// routine "https_server", and the program ks_test_https_server).
int RunHttpsServer();

class THttpsServer {
 public:
  // Serves with the certificate and key of these PEM files.
  THttpsServer(const std::string& CertFile, const std::string& KeyFile);

  // The routes; Path is the request's target ("/dl/x").
  void ServeFile(const std::string& Path, const std::string& LocalFile);
  void ServeChunked(const std::string& Path, const std::string& LocalFile);
  // Announces the whole file's length, sends Bytes of it and drops the
  // connection.
  void ServeCut(const std::string& Path, const std::string& LocalFile, int64_t Bytes);
  void Redirect(const std::string& Path, const std::string& Location);
  void Start();  // before any request; the port is known afterwards
  uint16_t Port() const { return port_; }
  // "https://localhost:<port>" + Path
  std::string Url(const std::string& Path) const;
  // The targets of the requests read so far, in order.
  std::vector<std::string> Requests();

 private:
  ChildProcess child_;
  uint16_t port_ = 0;
};

}  // namespace kstest::https
