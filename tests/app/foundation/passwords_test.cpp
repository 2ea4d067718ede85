#include "app/foundation/passwords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ks {
namespace {

// Made once with the hash function's minimum limits and kept: whatever
// limits later versions hash with, a stored hash form must go on verifying.
constexpr const char* KioskFixture =
    "$argon2id$v=19$m=8,t=1,p=1$VGReZQP5Iip8yo2Be6p0Ew$OkthBuiBVT3pmXTvt6MDQ48vX0Evih+l9p/V8spBE7w";

TEST(Passwords, VerifyAgainstEitherStoredForm) {
  const std::string secret = PasswordHashForm("Secret1");
  struct TCase {
    std::string Stored, Typed;
    bool Verifies;
  };
  const std::vector<TCase> cases = {
      {secret, "Secret1", true},
      {secret, "secret1", false},
      {secret, "Secret", false},
      {secret, "", false},
      {"Plain#9", "Plain#9", true},
      {"Plain#9", "plain#9", false},
      {"Plain#9", "Plain#", false},
      {"Plain#9", "Plain#9 ", false},
      {"", "", false},
      {"", "x", false},
      {KioskFixture, "Kiosk#42", true},
      {KioskFixture, "kiosk#42", false},
      // A value stored as typed that merely looks like a hash form.
      {"$argon2i$v=19$x", "$argon2i$v=19$x", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Stored + " / " + c.Typed);
    EXPECT_EQ(VerifyPassword(c.Stored, c.Typed), c.Verifies);
  }
}

TEST(Passwords, HashFormIsSaltedAndFitsTheColumn) {
  const std::string a = PasswordHashForm("Secret1"), b = PasswordHashForm("Secret1");
  EXPECT_NE(a, b);
  for (const std::string& h : {a, b}) {
    EXPECT_TRUE(IsPasswordHashForm(h));
    EXPECT_EQ(h.find("Secret1"), std::string::npos);
    EXPECT_LE(h.size(), PasswordHashFormMaxLength);
  }
  EXPECT_TRUE(IsPasswordHashForm(KioskFixture));
  EXPECT_FALSE(IsPasswordHashForm("Secret1"));
  EXPECT_FALSE(IsPasswordHashForm("$argon2i$v=19$m=8,t=1,p=1$abc$def"));
}

}  // namespace
}  // namespace ks
