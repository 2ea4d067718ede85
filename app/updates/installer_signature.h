// VerifyInstallerSignature: the check of a downloaded installer's publisher
// signature.
//
// The signature is a detached CMS (PKCS #7) signature in DER over the
// installer's bytes.  It is accepted only when it verifies over the file,
// its signer's certificate chains to the certificates of the publisher's
// CA file (no partial chain), the signer's subject common name equals the
// publisher's name, the signer's certificate carries the extended key usage
// for code signing, and every certificate of the chain is valid at the
// check's time.  No key, certificate or name is built into the program:
// without a CA file and a name the check fails.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ks {

class EInstallerSignatureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TInstallerPublisher {
  // The common name the signer's certificate must carry.
  std::string Name;
  // A PEM file of the certificates the signer must chain to.
  std::string CAFile;
};

// Raises EInstallerSignatureError, with a text fit for the user, when the
// signature does not pass.  CheckTime is in seconds since 1970 (UTC).
// Pump, when given, is called after each megabyte of the file is read (the
// caller lets pending messages through there).
void VerifyInstallerSignature(const std::string& InstallerFile, std::string_view Signature,
                              const TInstallerPublisher& Publisher, int64_t CheckTime,
                              const std::function<void()>& Pump = {});

// The reader alone: the subject common names of the signers' certificates
// that Signature carries.  Raises EInstallerSignatureError for bytes that
// are no detached CMS signature.
std::vector<std::string> ReadInstallerSignature(std::string_view Signature);

}  // namespace ks
