// Passwords of user accounts.  DB_User.Password holds either the hash form
// of a password (Argon2id, a text that carries its algorithm, parameters and
// a random salt of its own) or, in a database from an earlier version, the
// password as typed.  Every place that sets or checks a password goes
// through these routines; none of them logs or keeps the typed text.
#pragma once

#include <cstddef>
#include <string>

namespace ks {

// The marker that starts every hash form.
inline constexpr const char* PasswordHashMarker = "$argon2id$";
// The longest hash form PasswordHashForm makes (DB_User.Password has room).
inline constexpr size_t PasswordHashFormMaxLength = 127;

// The hash form of Typed with a fresh salt, made with the interactive
// limits of the hash function.  Raises std::runtime_error when the hash
// cannot be made (out of memory).
std::string PasswordHashForm(const std::string& Typed);

// True when Stored is a hash form rather than a password stored as typed.
bool IsPasswordHashForm(const std::string& Stored);

// True when Typed is the password that Stored holds: for a hash form by
// deriving the hash with the parameters and salt of Stored; for a value
// stored as typed by an exact, case-sensitive comparison in constant time.
// An empty Stored verifies nothing.
bool VerifyPassword(const std::string& Stored, const std::string& Typed);

}  // namespace ks
