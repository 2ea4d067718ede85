// Index keys: key order equals value order for every data type, and the
// partial-key padding finds exactly the keys that start with a prefix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdben.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/keys.h"
#include "platform/runtime/currency.h"
#include "platform/runtime/sysutils.h"
#include "tests/support/ksdb_tables.h"

namespace ksdb {
namespace {

using kstest::tables::EngineErrorOf;

// A table of fields laid out as the data file lays them out, and a cursor
// double whose active index is chosen by the test.
class KeyTable : public TKSDBKeyCursor {
 public:
  // A field takes one not-null byte plus DataSize value bytes, starting at the current end of the
  // record. Field numbers count from 1 in the order of the calls.
  int AddField(uint8_t type, uint16_t length = 0, uint8_t subType = 0) {
    TKSDBFieldDefinition d;
    d.FieldNum = static_cast<uint16_t>(fields_.size() + 1);
    d.FieldName = "F" + std::to_string(d.FieldNum);
    d.DataType = type;
    d.SubType = subType;
    d.Length = length;
    // DataSize has to be set before recordLength_ moves on, or the next field would overlap this
    // one.
    KSDBSetDataSize(d);
    d.Offset = static_cast<uint16_t>(recordLength_);
    recordLength_ += d.DataSize + 1;
    fields_.push_back(d);
    return d.FieldNum;
  }

  // Selects an index over Fields (field numbers, descending flags).
  void SelectIndex(std::vector<std::pair<uint16_t, bool>> keyFields, bool unique, bool caseInsensitive = false,
                   int32_t indexPos = 1, int32_t localeID = 0, const uint8_t* charMap = nullptr) {
    // KeySize is computed here independently of the loader: a not-null byte plus the key width for
    // each field, and 4 more bytes for the record ID when the index is not unique. A non-unique
    // index on a 5-character string gives 4 + 6 + 1 = 11.
    TKSDBIndexDefinition d;
    d.KeyUnique = unique;
    d.KeyCaseInsensitive = caseInsensitive;
    d.KeyFieldCount = static_cast<uint8_t>(keyFields.size());
    int32_t size = unique ? 0 : 4;
    for (size_t i = 0; i < keyFields.size(); ++i) {
      d.KeyFields[i] = keyFields[i].first;
      d.KeyDescendingFields[i] = keyFields[i].second;
      // The record ID is tested first because it is no entry of fields_. Any other number must
      // belong to an added field, since the result of Field is dereferenced unchecked.
      size += (keyFields[i].first == KSDB_RECORDID_FIELDNUM ? 4 : KSDBKeyWidth(*Field(keyFields[i].first))) + 1;
    }
    d.KeySize = static_cast<uint16_t>(size);
    KSDBLoadKeyProperties(props_, indexPos, d, [this](uint16_t n) { return Field(n); }, localeID, charMap, "Keys",
                          RecordLength());
  }

  // Returns null for 0 and for numbers past the last field, which is how the loader test presents
  // an unknown field. The pointer goes into a vector, so a later AddField can invalidate it.
  const TKSDBFieldDefinition* Field(uint16_t num) const {
    return num >= 1 && num <= fields_.size() ? &fields_[num - 1] : nullptr;
  }

  // Rounds up to a multiple of 8: 41 becomes 48, and 48 stays 48.
  int32_t RecordLength() const { return (recordLength_ + 7) / 8 * 8; }
  std::vector<uint8_t> NewRecord(int32_t recordID = 1) const {
    // Zero bytes leave every field null until Put sets its not-null byte.
    std::vector<uint8_t> r(RecordLength(), 0);
    KSDBPutInt32(r.data() + 5, recordID);
    return r;
  }
  // Sets a field's value bytes (and its not-null byte).
  void Put(std::vector<uint8_t>& record, int num, const void* value, size_t size) const {
    const TKSDBFieldDefinition& f = fields_[num - 1];
    record[f.Offset] = 1;
    // Clearing the whole value first keeps bytes of an earlier, longer value out of the key. A
    // value longer than the field is cut to DataSize.
    std::memset(record.data() + f.Offset + 1, 0, f.DataSize);
    std::memcpy(record.data() + f.Offset + 1, value, std::min<size_t>(size, f.DataSize));
  }

  std::vector<uint8_t> Key(const std::vector<uint8_t>& record) const {
    // The 0xAA filler shows where the key builder stopped writing, so a test can check the byte
    // after the key.
    std::vector<uint8_t> k(KSDB_MAX_KEY_SIZE, 0xAA);
    TKSDBIndexKeys(*this).GetKeyValues(record.data(), k.data());
    return k;
  }
  int Compare(const std::vector<uint8_t>& k1, const std::vector<uint8_t>& k2, int32_t n = -1) const {
    // A negative n stands for the full key size. Zero is passed on unchanged, because a compare
    // length of 0 has a meaning of its own.
    return TKSDBIndexKeys(*this).CompareKeyBuffers(k1.data(), k2.data(), n < 0 ? props_.FKeySize : n);
  }

  const TKSDBKeyProperties& KeyProperties() const override { return props_; }
  const uint8_t* CurrentRecordBuffer() const override { return current_.data(); }

  // Only comparisons with the current record read this buffer, so a test assigns it before it
  // calls CompareCurrentRecordToKey.
  std::vector<uint8_t> current_;
  TKSDBKeyProperties props_;

 private:
  std::vector<TKSDBFieldDefinition> fields_;
  int32_t recordLength_ = KSDB_RECORD_HEADER_SIZE;
};

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
template <typename T>
int Order(T a, T b) {
  // Using only the less-than operator makes 0.0 and -0.0 equal, as the keys must be. For
  // std::string it gives unsigned byte order, zero bytes included.
  return a < b ? -1 : (b < a ? 1 : 0);
}

// For each data type: values with their order, stored into a one-field index
// ascending and descending.
struct TypeCase {
  const char* name;
  uint8_t type;
  // A nonzero length also tells the test to order the values by the string token; with 0 it uses
  // the double.
  uint16_t length;
  // Writes a random value into Bytes and returns a comparator token.
  std::function<void(std::mt19937&, std::vector<uint8_t>&, double&, std::string&)> make;
};

TEST(KeysTest, KeyOrderEqualsValueOrderForEveryType) {
  // The first argument only carries the stored type, through decltype. The distribution is copied
  // into the returned lambda, which is mutable because drawing from a distribution may change it.
  auto intCase = [](auto bits, auto dist) {
    return [=](std::mt19937& rng, std::vector<uint8_t>& b, double& v, std::string&) mutable {
      decltype(bits) x = static_cast<decltype(bits)>(dist(rng));
      b.assign(sizeof x, 0);
      std::memcpy(b.data(), &x, sizeof x);
      // The double is exact for types up to 32 bits. A 64-bit draw may be rounded, but two
      // independent draws over the full range practically never lie close enough for that to hide
      // their order.
      v = static_cast<double>(x);
    };
  };
  // The range -5 to 5 brings sign changes and equal values up often, which the full 32-bit range
  // hardly does.
  std::uniform_int_distribution<int32_t> i32(INT32_MIN, INT32_MAX), small(-5, 5);
  std::uniform_int_distribution<int32_t> i16(INT16_MIN, INT16_MAX), u16(0, 65535), boolean(0, 1);
  std::uniform_int_distribution<int64_t> i64(INT64_MIN, INT64_MAX);
  // Both zeros, neighbours of opposite sign, huge magnitudes and the smallest denormals are where
  // a key made from the bits of a double is most likely to go wrong.
  const double specials[] = {0.0, -0.0, -1.5, -1.0, 1.0, 1e300, -1e300, 5e-324, -5e-324, 0.25};
  std::vector<TypeCase> cases = {
      {"DATE", KSDB_TYPE_DATE, 0, intCase(int32_t(), i32)},
      {"INTEGER", KSDB_TYPE_INTEGER, 0, intCase(int32_t(), i32)},
      {"INTEGER small", KSDB_TYPE_INTEGER, 0, intCase(int32_t(), small)},
      {"TIME", KSDB_TYPE_TIME, 0, intCase(int32_t(), i32)},
      {"SMALLINT", KSDB_TYPE_SMALLINT, 0, intCase(int16_t(), i16)},
      {"WORD", KSDB_TYPE_WORD, 0, intCase(uint16_t(), u16)},
      {"BOOLEAN", KSDB_TYPE_BOOLEAN, 0, intCase(uint16_t(), boolean)},
      {"LARGEINT", KSDB_TYPE_LARGEINT, 0, intCase(int64_t(), i64)},
      {"FLOAT", KSDB_TYPE_FLOAT, 0,
       [&](std::mt19937& rng, std::vector<uint8_t>& b, double& v, std::string&) {
         // Picks 0 to 9 index the ten specials and 10 to 12 draw at random, so special values
         // often meet each other.
         int pick = std::uniform_int_distribution<int>(0, 12)(rng);
         if (pick < 10) {
           v = specials[pick];
         } else {
           // The random exponent spreads the magnitudes widely; a uniform draw alone would rarely
           // come near zero.
           v = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(rng),
                          std::uniform_int_distribution<int>(-1000, 1000)(rng));
         }
         b.assign(8, 0);
         std::memcpy(b.data(), &v, 8);
       }},
      {"TIMESTAMP", KSDB_TYPE_TIMESTAMP, 0,
       [&](std::mt19937& rng, std::vector<uint8_t>& b, double& v, std::string&) {
         v = std::uniform_real_distribution<double>(-1e14, 1e14)(rng);
         b.assign(8, 0);
         std::memcpy(b.data(), &v, 8);
       }},
      {"DECIMAL", KSDB_TYPE_BCD, 0,
       [&](std::mt19937& rng, std::vector<uint8_t>& b, double& v, std::string&) {
         // Within the currency range, with 0 to 4 decimals.
         int decimals = std::uniform_int_distribution<int>(0, 4)(rng);
         // A scaled value counts ten-thousandths, so unit is the step that leaves only the chosen
         // decimals. With 2 decimals the loop runs twice and unit is 100: 12345 becomes 12300,
         // which is 1.23.
         int64_t unit = 1;
         for (int i = decimals; i < 4; ++i) unit *= 10;
         // About half the draws stay within 100 either side of zero, so short and long numbers are
         // compared with each other.
         int64_t range = std::uniform_int_distribution<int>(0, 1)(rng) ? 1000000 : 900000000000000000LL;
         int64_t scaled = std::uniform_int_distribution<int64_t>(-range, range)(rng) / unit * unit;
         ks::TBcd bcd;
         ASSERT_TRUE(ks::CurrToBCD(ks::Currency::FromScaled(scaled), bcd, 32, decimals));
         b.assign(34, 0);
         std::memcpy(b.data(), &bcd, 34);
         v = static_cast<double>(scaled);
       }},
      {"BYTES", KSDB_TYPE_BYTES, 6,
       [&](std::mt19937& rng, std::vector<uint8_t>& b, double&, std::string& s) {
         b.assign(6, 0);
         // Only 0, 85, 170 and 255 occur, so pairs often share leading bytes and differ late. The
         // two upper values would sort wrongly in a signed comparison.
         for (auto& c : b) c = static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 3)(rng) * 85);
         s.assign(b.begin(), b.end());
       }},
      {"VARBYTES", KSDB_TYPE_VARBYTES, 6,
       [&](std::mt19937& rng, std::vector<uint8_t>& b, double&, std::string& s) {
         b.assign(6, 0);
         for (auto& c : b) c = static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(rng));
         // Assigning from iterators keeps embedded zero bytes, which count in the order of binary
         // values.
         s.assign(b.begin(), b.end());
       }},
  };

  // A fixed seed makes a failing pair come up again on the next run.
  std::mt19937 rng(20261216);
  for (const TypeCase& c : cases) {
    for (bool descending : {false, true}) {
      KeyTable t;
      int f = t.AddField(c.type, c.length);
      t.SelectIndex({{static_cast<uint16_t>(f), descending}}, true);
      for (int i = 0; i < 2000; ++i) {
        std::vector<uint8_t> b1, b2;
        double v1 = 0, v2 = 0;
        std::string s1, s2;
        c.make(rng, b1, v1, s1);
        c.make(rng, b2, v2, s2);
        // Every tenth pair is made equal, because wide random ranges would almost never test that
        // equal values give equal keys.
        if (i % 10 == 0) b2 = b1, v2 = v1, s2 = s1;
        auto r1 = t.NewRecord(), r2 = t.NewRecord();
        t.Put(r1, f, b1.data(), b1.size());
        t.Put(r2, f, b2.data(), b2.size());
        int expected = c.length ? Order(s1, s2) : Order(v1, v2);
        if (descending) expected = -expected;
        ASSERT_EQ(Sign(t.Compare(t.Key(r1), t.Key(r2))), expected)
            << c.name << (descending ? " descending " : " ") << v1 << " vs " << v2;
      }
      // A null value sorts before every value, after every one descending.
      auto value = t.NewRecord(), null = t.NewRecord();
      std::vector<uint8_t> b;
      double v;
      std::string s;
      c.make(rng, b, v, s);
      t.Put(value, f, b.data(), b.size());
      // The result is compared without Sign, so CompareKeyBuffers must return exactly 1 or -1
      // here.
      EXPECT_EQ(t.Compare(t.Key(null), t.Key(value)), descending ? 1 : -1) << c.name;
    }
  }
}

TEST(KeysTest, StringKeysCompareByBytesOrUpperCase) {
  std::mt19937 rng(7);
  // The two bytes above 0x7F show whether characters are compared as unsigned.
  const std::string alphabet = "aAbBzZ\xE9\xC9 _0";
  for (bool caseInsensitive : {false, true}) {
    for (bool descending : {false, true}) {
      KeyTable t;
      int f = t.AddField(KSDB_TYPE_STRING, 8);
      t.SelectIndex({{static_cast<uint16_t>(f), descending}}, true, caseInsensitive);
      for (int i = 0; i < 3000; ++i) {
        std::string s1, s2;
        // The length is drawn once, in the loop's initialiser. It runs from 0, the empty text, to
        // 8, which fills the field.
        for (int n = std::uniform_int_distribution<int>(0, 8)(rng); n > 0; --n) {
          s1 += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
        }
        for (int n = std::uniform_int_distribution<int>(0, 8)(rng); n > 0; --n) {
          s2 += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
        }
        auto r1 = t.NewRecord(), r2 = t.NewRecord();
        t.Put(r1, f, s1.c_str(), s1.size() + 1);
        t.Put(r2, f, s2.c_str(), s2.size() + 1);
        // The expected order covers the shorter text and its terminator. For "a" and "aA" the
        // second byte is 0 against 'A', so a prefix sorts before the longer text.
        std::string c1 = caseInsensitive ? ks::UpperCase(s1) : s1;
        std::string c2 = caseInsensitive ? ks::UpperCase(s2) : s2;
        // Unsigned byte order of the texts.
        int expected = Sign(std::memcmp(c1.c_str(), c2.c_str(), std::min(c1.size(), c2.size()) + 1));
        if (descending) expected = -expected;
        ASSERT_EQ(Sign(t.Compare(t.Key(r1), t.Key(r2))), expected) << s1 << " vs " << s2;
      }
    }
  }
  // Under locale 0 a capital Z sorts before a small a.
  KeyTable t;
  int f = t.AddField(KSDB_TYPE_STRING, 4);
  t.SelectIndex({{static_cast<uint16_t>(f), false}}, true);
  auto z = t.NewRecord(), a = t.NewRecord();
  // The size of 2 includes the terminator. The bytes are 0x5A for Z and 0x61 for a.
  t.Put(z, f, "Z", 2);
  t.Put(a, f, "a", 2);
  EXPECT_LT(t.Compare(t.Key(z), t.Key(a)), 0);
}

TEST(KeysTest, KeyBytesOfIntegersAndFloats) {
  KeyTable t;
  int i = t.AddField(KSDB_TYPE_INTEGER);
  int d = t.AddField(KSDB_TYPE_FLOAT);
  t.SelectIndex({{static_cast<uint16_t>(i), false}}, true);
  // Integer keys are stored high byte first with the sign bit flipped, so a plain byte comparison
  // gives signed order. For -1, 0xFFFFFFFF becomes 0x7FFFFFFF, just below the 0x80000000 of zero.
  struct {
    int32_t v;
    uint8_t bytes[4];
  } ints[] = {{-1, {0x7F, 0xFF, 0xFF, 0xFF}}, {0, {0x80, 0, 0, 0}}, {1, {0x80, 0, 0, 1}}};
  for (auto& c : ints) {
    auto r = t.NewRecord();
    t.Put(r, i, &c.v, 4);
    auto k = t.Key(r);
    // Byte 0 is the not-null byte, so the value starts at byte 1.
    EXPECT_EQ(k[0], 1);
    EXPECT_EQ(0, std::memcmp(k.data() + 1, c.bytes, 4)) << c.v;
  }
  // A null integer keeps the key form of its zero bytes.
  EXPECT_EQ(t.Key(t.NewRecord())[1], 0x80);

  // Selecting another index replaces the key properties only; the record layout stays as it was.
  t.SelectIndex({{static_cast<uint16_t>(d), false}}, true);
  auto keyOf = [&](double v) {
    auto r = t.NewRecord();
    t.Put(r, d, &v, 8);
    return t.Key(r);
  };
  // The two zeros differ in their sign bit, yet they are equal values and must give equal keys.
  EXPECT_EQ(t.Compare(keyOf(0.0), keyOf(-0.0)), 0);
  EXPECT_LT(t.Compare(keyOf(-1.5), keyOf(-1.0)), 0);
  EXPECT_LT(t.Compare(keyOf(-1.0), keyOf(0.0)), 0);
}

TEST(KeysTest, NonUniqueKeysEndInTheRecordID) {
  KeyTable t;
  int f = t.AddField(KSDB_TYPE_STRING, 5);
  t.SelectIndex({{static_cast<uint16_t>(f), false}}, false);
  // Five characters and the terminator, the not-null byte, and the record ID make 11 bytes.
  EXPECT_EQ(t.props_.FKeySize, 6 + 1 + 4);
  auto r1 = t.NewRecord(7), r2 = t.NewRecord(300);
  t.Put(r1, f, "Sam", 4);
  t.Put(r2, f, "Sam", 4);
  auto k1 = t.Key(r1), k2 = t.Key(r2);
  // The first seven bytes hold the not-null byte and the text. As they are equal, only the record
  // IDs 7 and 300 can decide the comparison below.
  EXPECT_EQ(0, std::memcmp(k1.data(), k2.data(), 7));
  EXPECT_LT(t.Compare(k1, k2), 0);
  // The record ID has the same form as an integer key: 7 with its sign bit flipped, high byte
  // first.
  const uint8_t suffix[4] = {0x80, 0, 0, 7};
  EXPECT_EQ(0, std::memcmp(k1.data() + 7, suffix, 4));
  EXPECT_EQ(k1[11], 0xAA) << "nothing written past the key";

  // Searching with the field alone pads the suffix low or high.
  TKSDBIndexKeys keys(t);
  // One whole field is 1 + 6 bytes; the record ID suffix is left out.
  int32_t length = keys.CompareLength(1);
  EXPECT_EQ(length, 7);
  // Both copies start as a real key, so the padding has to overwrite the record ID bytes 7 to 10
  // and leave the first seven alone.
  auto low = k1, high = k1;
  keys.FillLowKeyFrom(low.data(), length);
  keys.FillHighKeyFrom(high.data(), length);
  EXPECT_EQ(low[7], 0x00);
  EXPECT_EQ(high[10], 0xFF);
  EXPECT_LT(t.Compare(low, k1), 0);
  EXPECT_GT(t.Compare(high, k2), 0);
  // A compare length of 0 compares nothing.
  EXPECT_EQ(t.Compare(low, high, 0), 0);

  // The record ID as a key field is never null.
  t.SelectIndex({{KSDB_RECORDID_FIELDNUM, false}}, true, false, 0);
  // This key has a not-null byte and four ID bytes, with no suffix.
  EXPECT_EQ(t.props_.FKeySize, 5);
  auto id = t.Key(r2);
  // 300 is 0x012C, so the ID bytes after the flip are 80 00 01 2C, following a not-null byte of 1.
  const uint8_t idKey[5] = {1, 0x80, 0, 1, 0x2C};
  EXPECT_EQ(0, std::memcmp(id.data(), idKey, 5));
}

TEST(KeysTest, PartialStringSearchMatchesItsPrefix) {
  for (bool caseInsensitive : {false, true}) {
    KeyTable t;
    int f = t.AddField(KSDB_TYPE_STRING, 6);
    int g = t.AddField(KSDB_TYPE_INTEGER);
    t.SelectIndex({{static_cast<uint16_t>(f), false}, {static_cast<uint16_t>(g), false}}, true, caseInsensitive);
    TKSDBIndexKeys keys(t);
    auto search = t.NewRecord();
    t.Put(search, f, "AB", 3);
    auto low = t.Key(search), high = low;
    // No whole field and two characters give a length of 3 with the not-null byte. The terminator
    // stays outside, otherwise only the exact text "AB" would match.
    int32_t length = keys.CompareLength(0, 2);
    EXPECT_EQ(length, 3);
    keys.FillLowKeyFrom(low.data(), length);
    keys.FillHighKeyFrom(high.data(), length);
    auto inRange = [&](const char* text) {
      auto r = t.NewRecord();
      t.Put(r, f, text, std::strlen(text) + 1);
      // The second field gets a real value, which must not push a key out of the range, since the
      // padding covers that field too.
      int32_t v = -5;
      t.Put(r, g, &v, 4);
      auto k = t.Key(r);
      // The same question is answered in two ways, from the record buffer and from the padded
      // keys, and both must agree. The buffer has to hold this record before the call.
      t.current_ = r;
      bool matches = keys.CompareCurrentRecordToKey(low.data(), length);
      bool between = t.Compare(low, k) <= 0 && t.Compare(k, high) <= 0;
      EXPECT_EQ(matches, between) << text;
      return between;
    };
    EXPECT_TRUE(inRange("ABC"));
    EXPECT_TRUE(inRange("ABD"));
    EXPECT_TRUE(inRange("AB"));
    EXPECT_FALSE(inRange("AC"));
    EXPECT_FALSE(inRange("AA"));
    // The search key is "AB", so "abx" lies in the range only if the key builder turned it to
    // upper case.
    EXPECT_EQ(inRange("abx"), caseInsensitive);
  }
}

TEST(KeysTest, DescendingPaddingSwapsLowAndHigh) {
  KeyTable t;
  int f = t.AddField(KSDB_TYPE_INTEGER);
  int s = t.AddField(KSDB_TYPE_STRING, 3);
  t.SelectIndex({{static_cast<uint16_t>(f), true}, {static_cast<uint16_t>(s), true}}, true);
  TKSDBIndexKeys keys(t);
  // The filler 0x11 differs from both padding values, so an untouched byte can be told from a
  // padded one.
  std::vector<uint8_t> low(KSDB_MAX_KEY_SIZE, 0x11), high(KSDB_MAX_KEY_SIZE, 0x11);
  // Length 0 pads the whole key of 10 bytes: 1 + 4 for the integer and 1 + 4 for the string.
  keys.FillLowKeyFrom(low.data(), 0);
  keys.FillHighKeyFrom(high.data(), 0);
  // Descending fields compare in reverse, so 0xFF sorts first and belongs in the low key, even in
  // the not-null byte.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(low[i], 0xFF) << i;
  for (int i = 5; i < 10; ++i) EXPECT_EQ(low[i], 0xFF) << i;  // the map's last character under locale 0
  for (int i = 0; i < 10; ++i) EXPECT_EQ(high[i], 0x00) << i;
  EXPECT_EQ(low[10], 0x11) << "nothing written past the key";
  auto r = t.NewRecord();
  int32_t v = 3;
  t.Put(r, f, &v, 4);
  auto k = t.Key(r);
  EXPECT_LT(t.Compare(low, k), 0);
  EXPECT_GT(t.Compare(high, k), 0);
}

TEST(KeysTest, LoaderRefusesDefinitionsThatDoNotAddUp) {
  KeyTable t;
  int f = t.AddField(KSDB_TYPE_STRING, 10);
  int b = t.AddField(KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO);
  auto lookup = [&](uint16_t n) { return t.Field(n); };
  auto load = [&](TKSDBIndexDefinition d) {
    // Returns 0 when the definition loads and the engine's error code when it is refused. Any
    // other exception passes through and fails the test.
    TKSDBKeyProperties p;
    try {
      KSDBLoadKeyProperties(p, 1, d, lookup, 0, nullptr, "Keys", t.RecordLength());
    } catch (const EKSDBEngineError& e) {
      return static_cast<int>(e.ErrorCode());
    }
    return 0;
  };
  TKSDBIndexDefinition d;
  d.KeyUnique = true;
  d.KeyFieldCount = 1;
  d.KeyFields[0] = static_cast<uint16_t>(f);
  // Ten characters, the terminator and the not-null byte make 12, the size that fits this field.
  d.KeySize = 12;
  EXPECT_EQ(load(d), 0);
  d.KeySize = 11;  // would let the builder write past the key
  EXPECT_EQ(load(d), KSDB_HEADERCORRUPT);
  // The right size is put back so that the unknown field number is tested by itself.
  d.KeySize = 12;
  d.KeyFields[0] = 99;
  EXPECT_EQ(load(d), KSDB_HEADERCORRUPT);
  d.KeyFields[0] = static_cast<uint16_t>(b);
  d.KeySize = 9;
  EXPECT_EQ(load(d), KSDB_HEADERCORRUPT);
  d.KeyFieldCount = 0;
  EXPECT_EQ(load(d), KSDB_HEADERCORRUPT);

  // A field that the file places outside the record, or that is too small
  // for its type, is damage.
  KeyTable bad;
  int s = bad.AddField(KSDB_TYPE_STRING, 4);
  int i = bad.AddField(KSDB_TYPE_INTEGER);
  TKSDBIndexDefinition one;
  one.KeyUnique = true;
  one.KeyFieldCount = 1;
  // Field hands out const pointers, but the definitions themselves are not const, so the test can
  // damage them in place after the layout is done.
  TKSDBFieldDefinition* fs = const_cast<TKSDBFieldDefinition*>(bad.Field(static_cast<uint16_t>(s)));
  TKSDBFieldDefinition* fi = const_cast<TKSDBFieldDefinition*>(bad.Field(static_cast<uint16_t>(i)));
  auto loadBad = [&](uint16_t field, uint16_t keySize) {
    one.KeyFields[0] = field;
    one.KeySize = keySize;
    TKSDBKeyProperties p;
    return EngineErrorOf([&] {
      KSDBLoadKeyProperties(p, 1, one, [&](uint16_t n) { return bad.Field(n); }, 0, nullptr, "K", bad.RecordLength());
    });
  };
  // The intact layout has to load first, or the refusals below would prove nothing about the
  // damage.
  EXPECT_EQ(loadBad(static_cast<uint16_t>(s), 6), 0);
  // Two bytes remain at this offset, while the field needs six: its not-null byte, four characters
  // and a terminator.
  fs->Offset = static_cast<uint16_t>(bad.RecordLength() - 2);
  EXPECT_EQ(loadBad(static_cast<uint16_t>(s), 6), KSDB_HEADERCORRUPT);
  // An integer value needs four bytes. The key size of 3 matches the damaged width of 2 plus the
  // not-null byte.
  fi->DataSize = 2;
  EXPECT_EQ(loadBad(static_cast<uint16_t>(i), 3), KSDB_HEADERCORRUPT);
}

TEST(KeysTest, FullTextKeysAndPadding) {
  KeyTable t;
  t.AddField(KSDB_TYPE_STRING, 20);
  TKSDBIndexDefinition d = TKSDBIndexDefinition::FullText();
  d.KeyFieldCount = 1;
  d.KeyFields[0] = 1;
  // The properties are loaded directly because SelectIndex would work out KeySize from the fields,
  // while FullText supplies its own key definition.
  KSDBLoadKeyProperties(t.props_, KSDB_TEXT_INDEX_POS, d, [&](uint16_t n) { return t.Field(n); }, 0, nullptr, "T",
                        t.RecordLength());
  // Builds a full-text key by hand: the word starts at byte 3 and the record ID fills bytes 64 to
  // 67. A word may take at most 61 bytes before the ID overwrites it.
  auto textKey = [](const char* word, int32_t id) {
    std::vector<uint8_t> k(KSDB_MAX_KEY_SIZE, 0);
    k[0] = 1;
    k[2] = 1;
    std::memcpy(k.data() + 3, word, std::strlen(word));
    // Flipping the sign bit and storing the high byte first lets the IDs compare as plain bytes.
    uint32_t v = static_cast<uint32_t>(id) ^ 0x80000000u;
    for (int i = 0; i < 4; ++i) k[64 + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    return k;
  };
  // The word decides before the record ID, so CAMP with 9 precedes CLUB with 1. Length 0 still
  // compares the keys here, unlike in an ordinary index.
  EXPECT_LT(t.Compare(textKey("CAMP", 9), textKey("CLUB", 1), 0), 0) << "the length does not matter";
  EXPECT_LT(t.Compare(textKey("CLUB", 1), textKey("CLUB", 2)), 0);
  TKSDBIndexKeys keys(t);
  auto low = textKey("CL", 0), high = textKey("CL", 0);
  // With length 3 the padding begins at byte 5, so C and L in bytes 3 and 4 remain. Padding from
  // byte 3 would put the high key above CM.
  keys.FillLowKeyFrom(low.data(), 3);
  keys.FillHighKeyFrom(high.data(), 3);
  EXPECT_EQ(low[5], 0);
  EXPECT_EQ(high[5], 0xFF);
  EXPECT_EQ(high[63], 0xFF);
  EXPECT_EQ(high[64], 0xFF);
  EXPECT_LT(t.Compare(low, textKey("CLUB", 5)), 0);
  EXPECT_GT(t.Compare(high, textKey("CLUB", 5)), 0);
  EXPECT_LT(t.Compare(high, textKey("CM", 5)), 0);
}

TEST(KeysTest, StringKeysUnderATableLocale) {
  TKSDBEngineManager* engine = KSDBGetEngineManager();
  // The engine manager is shared by the tests of the process, so it is initialised only if no
  // earlier test has done so.
  if (!engine->Initialized()) engine->Initialize("ksdb.lck");
  const int32_t english = 0x0409;
  ASSERT_TRUE(engine->IsValidLocale(english));
  const uint8_t* map = engine->GetLocaleCharMap(english).data();
  for (bool descending : {false, true}) {
    KeyTable t;
    int f = t.AddField(KSDB_TYPE_STRING, 10);
    t.SelectIndex({{static_cast<uint16_t>(f), descending}}, true, false, 1, english, map);
    auto keyOf = [&](const char* text) {
      auto r = t.NewRecord();
      t.Put(r, f, text, std::strlen(text) + 1);
      return t.Key(r);
    };
    int order = descending ? -1 : 1;
    // By bytes, 0x61 for a would follow 0x5A for Z; the character map reverses that.
    EXPECT_EQ(t.Compare(keyOf("a"), keyOf("Z")), -order) << "by the locale, not by bytes";
    EXPECT_EQ(t.Compare(keyOf("resume"), keyOf("r\xE9sum\xE9")), 0) << "accents are ignored";
    EXPECT_EQ(t.Compare(keyOf("Camp"), keyOf("Club")), -order);
    // The padding of a prefix search uses the ends of the locale's map.
    TKSDBIndexKeys keys(t);
    auto low = keyOf("Cl"), high = keyOf("Cl");
    // Length 3 keeps the not-null byte and two characters.
    keys.FillLowKeyFrom(low.data(), 3);
    keys.FillHighKeyFrom(high.data(), 3);
    // In index order: low <= Club <= high, and Cm outside on its side.
    EXPECT_LT(t.Compare(low, keyOf("Club")), 0);
    EXPECT_GT(t.Compare(high, keyOf("Club")), 0);
    // Cm lies beyond the high key in an ascending index. In a descending one it comes before the
    // range, so it is tested against the low key.
    EXPECT_EQ(t.Compare(descending ? low : high, keyOf("Cm")), descending ? 1 : -1);
  }
}

}  // namespace
}  // namespace ksdb
