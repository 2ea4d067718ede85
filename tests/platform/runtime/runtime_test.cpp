/*
 * Checks text encoding, database error messages and streams against fixed expectations. The
 * encoding tests convert in both directions and cover input that has no counterpart. The stream
 * test depends on its order: bytes are written and read back in memory, saved, then loaded by a
 * second stream.
 */
#include <gtest/gtest.h>

#include "platform/runtime/classes.h"
#include "platform/runtime/encoding.h"
#include "platform/runtime/sysutils.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(Encoding, EveryWin1252ByteRoundTrips) {
  std::string all;
  // The counter is an int because an unsigned char could never reach 256. Bytes such as 0x81,
  // which the code page leaves without a character, must survive too.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  auto back = ks::Utf8ToWin1252(ks::Win1252ToUtf8(all));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, all);
}

TEST(Encoding, KnownForms) {
  EXPECT_EQ(ks::Win1252ToUtf8("Ren\xE9"), "Ren\xC3\xA9");
  EXPECT_EQ(ks::Win1252ToUtf8("\x80"), "\xE2\x82\xAC");  // euro sign
  EXPECT_EQ(*ks::Utf8ToWin1252("\xE2\x80\x9C"), "\x93");   // left double quote
}

TEST(Encoding, RefusesWhatItCannotHold) {
  EXPECT_FALSE(ks::Utf8ToWin1252("\xE4\xB8\xAD").has_value());  // a CJK character
  EXPECT_FALSE(ks::Utf8ToWin1252("\xC3").has_value());          // cut sequence
  EXPECT_FALSE(ks::Utf8ToWin1252("\xC0\xAF").has_value());      // overlong form
  // The three bytes of one character become a single question mark. The literal is split because b
  // would otherwise be read as another hex digit of the escape.
  EXPECT_EQ(ks::Utf8ToWin1252Lossy("a\xE4\xB8\xAD" "b"), "a?b");
}

TEST(DatabaseError, ComponentPrefixes) {
  struct Case {
    std::string owner, component, expected;
  } cases[] = {
      {"", "", "Field 'X' not found"},
      {"", "Table1", "Table1: Field 'X' not found"},
      {"DM1", "Table1", "DM1.Table1: Field 'X' not found"},
  };
  for (const auto& c : cases) {
    try {
      ks::DatabaseError("Field 'X' not found", c.owner, c.component);
      FAIL() << "no exception";
    } catch (const ks::EDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.expected);
    }
  }
  EXPECT_THROW(ks::Abort(), ks::EAbort);
}

TEST(Streams, MemoryAndFile) {
  kstest::TempDir dir;
  ks::TMemoryStream m;
  m.WriteBuffer("hello world", 11);
  EXPECT_EQ(m.Size(), 11);
  m.SetPosition(6);
  char buf[5];
  m.ReadBuffer(buf, 5);
  EXPECT_EQ(std::string(buf, 5), "world");
  // The read before this one ended at position 11, the end of the stream, so even one byte more
  // must raise.
  EXPECT_THROW(m.ReadBuffer(buf, 1), ks::EReadError);
  m.SaveToFile(dir.File("m.bin"));

  ks::TMemoryStream back;
  back.LoadFromFile(dir.File("m.bin"));
  // The length is given explicitly because the stream holds 11 bytes and no terminator.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.Memory()), 11), "hello world");
  EXPECT_THROW(ks::TFileStream(dir.File("missing"), ks::fmOpenRead), ks::EFOpenError);
}

}  // namespace
