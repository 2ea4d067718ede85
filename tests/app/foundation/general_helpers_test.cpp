// The general helpers: texts, weekdays, files, the version note, the locale
// and read-only editors.
#include "app/foundation/general_helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/foundation/version.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/editors.h"
#include "tests/app/foundation/foundation_fixture.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

class GeneralHelpers : public kstest::foundation::FoundationTest {};

TEST_F(GeneralHelpers, Texts) {
  struct TCase {
    std::string Got, Want;
  };
  // The Wednesday case at 23:59 checks that the time of day does not tip the date into the next
  // day. Asking for 5 characters of "ab" gives the whole text. "a\rb\nc" becomes "a bc" because
  // the carriage return turns into the space and the line feed is dropped, which also gives "\r\n"
  // just one space.
  const TCase cases[] = {
      {GetDayOfWeekName(EncodeDate(2019, 9, 15)), "Sunday"},
      {GetDayOfWeekName(EncodeDate(2019, 9, 18) + EncodeTime(23, 59, 0, 0)), "Wednesday"},
      {GetDayOfWeekName(EncodeDate(2019, 9, 21)), "Saturday"},
      {DoubleAmpersands("T&T"), "T&&T"},
      {DoubleAmpersands("&&"), "&&&&"},
      {GetRightmostChars("Keystead", 4), "tead"},
      {GetRightmostChars("ab", 5), "ab"},
      {GetRightmostChars("ab", 0), ""},
      {ReplaceLineBreaksWithSpaces("a\r\nb"), "a b"},
      {ReplaceLineBreaksWithSpaces("a\rb\nc"), "a bc"},
      {RemoveLineBreaks("a\r\nb\rc\n"), "abc"},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.Got, c.Want);
}

TEST_F(GeneralHelpers, Files) {
  const std::string folder = Dir().File("files");
  fs::create_directories(folder + "/sub");
  std::ofstream(folder + "/sub/inner.txt") << std::string(1000, 'x');
  std::ofstream(folder + "/small.txt") << "12345";
  {
    // The inner block closes the empty file before it is resized.
    std::ofstream big(folder + "/big.bin");
  }
  fs::resize_file(folder + "/big.bin", 3ull << 30);  // sparse
  // The total is 3221225472 + 5 = 3221225477 bytes, more than a signed 32-bit number holds. The
  // 1000 bytes of sub/inner.txt are missing from it, since subfolders are not counted.
  EXPECT_EQ(GetFolderSize(folder), static_cast<int64_t>(3ull << 30) + 5);
  EXPECT_EQ(GetFolderSize(Dir().File("missing")), 0);

  EXPECT_EQ(GetFileDateTimeString(folder), "");
  EXPECT_EQ(GetFileDateTimeString(folder + "/missing.txt"), "");
  EXPECT_FALSE(GetFileDateTimeString(folder + "/small.txt").empty());

  // The link leads to the running test program, so the version is read out of this very
  // executable.
  EXPECT_EQ(GetFileVersionString(fs::read_symlink("/proc/self/exe").string()), ProgramVersion());
  EXPECT_EQ(GetFileVersionString(folder + "/small.txt"), "No version info found");
  EXPECT_EQ(GetFileVersionString(folder + "/missing.txt"), "No version info found");
}

TEST_F(GeneralHelpers, LocaleOfTheUser) {
  const char* all = std::getenv("LC_ALL");
  const char* lang = std::getenv("LANG");
  // Copied as text because the setenv calls below may invalidate both pointers; afterwards these
  // serve just to tell whether the variable was set.
  const std::string oldAll = all != nullptr ? all : "", oldLang = lang != nullptr ? lang : "";
  unsetenv("LC_ALL");
  struct TCase {
    const char* Lang;
    const char* Code;
    const char* Abbreviation;
  };
  for (const TCase& c : {TCase{"en_US.UTF-8", "0409", "ENU"}, TCase{"en_AU.UTF-8", "0c09", "ENA"}}) {
    SCOPED_TRACE(c.Lang);
    setenv("LANG", c.Lang, 1);
    EXPECT_EQ(GetLocaleInfoString(LOCALE_ILANGUAGE), c.Code);
    EXPECT_EQ(GetLocaleInfoString(LOCALE_SABBREVLANGNAME), c.Abbreviation);
    EXPECT_EQ(GetLocaleInfoString(99), "");
  }
  // LANG still holds en_AU from the last pass of the loop, so the code 0409 shows that LC_ALL wins
  // over LANG. For that reason LC_ALL was cleared before the loop.
  setenv("LC_ALL", "en_US.UTF-8", 1);
  EXPECT_EQ(GetLocaleInfoString(LOCALE_ILANGUAGE), "0409");
  if (all != nullptr) setenv("LC_ALL", oldAll.c_str(), 1);
  else unsetenv("LC_ALL");
  if (lang != nullptr) setenv("LANG", oldLang.c_str(), 1);
  else unsetenv("LANG");
}

TEST_F(GeneralHelpers, ReadOnlyDataAwareEditors) {
  TDBEdit dbEdit(nullptr);
  TEdit edit(nullptr);
  const TColor plain = edit.Color();
  // The data-aware editor becomes read-only and takes the button colour, while the plain TEdit
  // passed the same way must stay as it was.
  SetDBEditReadOnly(&dbEdit);
  SetDBEditReadOnly(&edit);
  EXPECT_TRUE(dbEdit.IsReadOnly());
  EXPECT_EQ(dbEdit.Color(), clBtnFace);
  EXPECT_FALSE(edit.ReadOnly);
  EXPECT_EQ(edit.Color(), plain);
  // A null editor has to be accepted; a crash here is what would fail the test.
  SetDBEditReadOnly(nullptr);
}

}  // namespace
}  // namespace ks
