#include "app/foundation/passwords.h"

#include <sodium.h>

#include <stdexcept>

namespace ks {

namespace {

void StartSodium() {
  // sodium_init is safe to call again and from several threads.
  if (sodium_init() < 0) throw std::runtime_error("the password library cannot start");
}

}  // namespace

std::string PasswordHashForm(const std::string& Typed) {
  StartSodium();
  char out[crypto_pwhash_argon2id_STRBYTES];
  if (crypto_pwhash_argon2id_str(out, Typed.data(), Typed.size(), crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE,
                                 crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("the password's hash form cannot be made (out of memory)");
  }
  return out;
}

bool IsPasswordHashForm(const std::string& Stored) { return Stored.rfind(PasswordHashMarker, 0) == 0; }

bool VerifyPassword(const std::string& Stored, const std::string& Typed) {
  StartSodium();
  if (IsPasswordHashForm(Stored)) {
    // The verifier reads the limits and the salt from the stored text.
    return crypto_pwhash_argon2id_str_verify(Stored.c_str(), Typed.data(), Typed.size()) == 0;
  }
  // No account may have a blank password, so an empty stored value opens
  // nothing (not even an empty typed one).
  if (Stored.empty()) return false;
  // A password stored as typed: compare digests of both texts, so that the
  // time taken says nothing about where or whether they differ.
  unsigned char a[crypto_generichash_BYTES], b[crypto_generichash_BYTES];
  crypto_generichash(a, sizeof a, reinterpret_cast<const unsigned char*>(Stored.data()), Stored.size(), nullptr, 0);
  crypto_generichash(b, sizeof b, reinterpret_cast<const unsigned char*>(Typed.data()), Typed.size(), nullptr, 0);
  return sodium_memcmp(a, b, sizeof a) == 0;
}

}  // namespace ks
