// A downloaded installer's signature file is outside bytes: any of them go
// to the signature reader.  Any input ends in EInstallerSignatureError or
// the signers' names, never more.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/updates/installer_signature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    ks::ReadInstallerSignature(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const ks::EInstallerSignatureError&) {
  }
  return 0;
}
