// Version texts compare part by part, as whole numbers.
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/version.h"
#include "platform/runtime/sysutils.h"

namespace {

using ks::CompareVersions;

// Checks CompareVersions both ways round: pairs of versions with the sign they must give, and
// texts it must refuse. Missing parts count as zero, so 5.8 equals 5.8.0.0.
TEST(VersionTest, PartsCompareAsWholeNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"5.8.0.12", "5.9.0.1", -1},  // the digit strings would rank 58012 above 5901
      {"5.8.0.5", "5.8.0.4", 1},  {"5.8", "5.8.0.0", 0},    {"10.0.0.0", "9.9.9.9", 1},
      {"1.0.0.1", "1.0.0.1", 0},  {"0.9.10.1", "1.0.0.1", -1}, {"5.8.0.0.1", "5.8", 1},
  };
  for (const Case& c : cases) {
    const int r = CompareVersions(c.a, c.b);
    // Only the sign is compared, so the size of the result is left open; swapping the arguments
    // must reverse it.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " against " << c.b;
    const int back = CompareVersions(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " against " << c.a;
  }
}

TEST(VersionTest, AnEmptyTextOrAPartThatIsNoNumberRaises) {
  // Covers empty parts in the middle and at the end, a letter, a leading blank and a minus sign.
  for (const std::string text : {"", "1.x.0.1", "1..0", "1.0.", " 1.0", "1.-2"}) {
    try {
      CompareVersions(text, "1.0.0.1");
      ADD_FAILURE() << "'" << text << "' was taken";
    } catch (const ks::EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid version number");
    }
  }
}

}  // namespace
