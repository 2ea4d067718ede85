/*
 * Translates user-interface values to and from text (colours, shortcuts, modal results, dialog
 * types and buttons, cursors) and reads a picture's format and size from its first bytes. Most
 * text conversions scan small constant tables; the key and result tables serve both directions, so
 * an entry changed there changes reading and writing alike. Unknown colour and result names return
 * false and leave the output untouched, while a bad shortcut or an unsupported picture raises
 * EConvertError.
 */
#include "platform/ui/uitypes.h"

#include <cstring>

#include "platform/runtime/classes.h"

namespace ks {

namespace {

struct ColorName {
  const char* name;
  TColor color;
};

// The literal values have blue in the high byte and red in the low one: clAqua is 0xFFFF00, full
// blue and green without red.
const ColorName kColors[] = {
    {"clBlack", clBlack},     {"clWhite", clWhite},         {"clRed", clRed},
    {"clGreen", clGreen},     {"clBlue", clBlue},           {"clYellow", clYellow},
    {"clGray", clGray},       {"clSilver", clSilver},       {"clNavy", clNavy},
    {"clMaroon", clMaroon},   {"clInfoBk", clInfoBk},       {"clBtnFace", clBtnFace},
    {"clWindow", clWindow},   {"clWindowText", clWindowText}, {"clNone", clNone},
    {"clDefault", clDefault}, {"clLime", 0x00FF00},         {"clAqua", 0xFFFF00},
    {"clFuchsia", 0xFF00FF},  {"clTeal", 0x808000},         {"clOlive", 0x008080},
    {"clPurple", 0x800080},   {"clCream", 0xF0FBFF},
};

struct KeyName {
  const char* name;
  TKey key;
};

const KeyName kKeyNames[] = {
    {"BkSp", VK_BACK}, {"Tab", VK_TAB},     {"Enter", VK_RETURN}, {"Esc", VK_ESCAPE},
    {"Space", VK_SPACE}, {"PgUp", VK_PRIOR}, {"PgDn", VK_NEXT},   {"End", VK_END},
    {"Home", VK_HOME},   {"Left", VK_LEFT},  {"Up", VK_UP},       {"Right", VK_RIGHT},
    {"Down", VK_DOWN},   {"Ins", VK_INSERT}, {"Del", VK_DELETE},
};

struct ResultName {
  const char* name;
  TModalResult result;
};

// Stored without the "mr" prefix, which IdentToModalResult strips and ModalResultName puts back.
const ResultName kResults[] = {
    {"None", mrNone}, {"Ok", mrOk},       {"Cancel", mrCancel}, {"Abort", mrAbort},
    {"Retry", mrRetry}, {"Ignore", mrIgnore}, {"Yes", mrYes},   {"No", mrNo},
    {"Close", mrClose}, {"All", mrAll},
};

uint32_t BigEndian32(const uint8_t* p) {
  // The bytes are widened before shifting; as a plain int, a first byte of 0x80 or more would be
  // shifted into the sign bit.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

bool IdentToColor(const std::string& name, TColor& color) {
  for (const auto& c : kColors) {
    if (SameText(name, c.name)) {
      color = c.color;
      return true;
    }
  }
  return false;
}

TShortCut ShortCut(TKey key, TShiftState shift) {
  // The key keeps to the low byte, which ShortCutToText cuts out again with the same mask.
  TShortCut sc = key & 0xFF;
  if (shift & ssShift) sc |= scShift;
  if (shift & ssCtrl) sc |= scCtrl;
  if (shift & ssAlt) sc |= scAlt;
  return sc;
}

// Takes modifiers off the front, then reads the rest as one key. "Ctrl+Shift+F5" leaves "F5", so n
// is 5 and the key is VK_F1 + 4. Empty text means no shortcut and gives 0, the value
// ShortCutToText turns back into empty text.
TShortCut TextToShortCut(const std::string& text) {
  if (text.empty()) return 0;
  TShortCut mods = 0;
  std::string rest = text;
  for (;;) {
    size_t plus = rest.find('+');
    // A plus sign at the very end is no separator, so rest never becomes empty and rest[0] below
    // is valid.
    if (plus == std::string::npos || plus + 1 >= rest.size()) break;
    std::string mod = rest.substr(0, plus);
    if (SameText(mod, "Ctrl")) mods |= scCtrl;
    else if (SameText(mod, "Shift")) mods |= scShift;
    else if (SameText(mod, "Alt")) mods |= scAlt;
    else break;
    // An unknown modifier leaves the loop before this cut, so "Foo+A" is looked up whole, matches
    // no key and raises.
    rest = rest.substr(plus + 1);
  }
  TKey key = 0;
  // Single characters are tested before the function keys, so "F" is the letter key and "F5" the
  // function key.
  if (rest.size() == 1 && ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= '0' && rest[0] <= '9'))) {
    key = static_cast<TKey>(rest[0]);
  } else if (rest.size() == 1 && rest[0] >= 'a' && rest[0] <= 'z') {
    key = static_cast<TKey>(rest[0] - 'a' + 'A');
  } else if ((rest[0] == 'F' || rest[0] == 'f') && rest.size() <= 3 && rest.size() >= 2) {
    int n = std::atoi(rest.c_str() + 1);
    if (n >= 1 && n <= 12) key = static_cast<TKey>(VK_F1 + n - 1);
  } else {
    for (const auto& k : kKeyNames) {
      if (SameText(rest, k.name)) key = k.key;
    }
  }
  if (key == 0) throw EConvertError("'" + text + "' is not a valid shortcut");
  return static_cast<TShortCut>(mods | key);
}

std::string ShortCutToText(TShortCut sc) {
  if (sc == 0) return "";
  std::string s;
  // The modifiers come out in this fixed order, so "Alt+Ctrl+A" comes back as "Ctrl+Alt+A".
  if (sc & scCtrl) s += "Ctrl+";
  if (sc & scShift) s += "Shift+";
  if (sc & scAlt) s += "Alt+";
  TKey key = sc & 0xFF;
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return s + char(key);
  if (key >= VK_F1 && key <= VK_F12) return s + "F" + std::to_string(key - VK_F1 + 1);
  for (const auto& k : kKeyNames) {
    if (k.key == key) return s + k.name;
  }
  // A key without a name shows its number, a form that TextToShortCut does not read.
  return s + "#" + std::to_string(key);
}

// Finds the key and shift state that type a character on a US keyboard. The key is 0 when no key
// is known for it, so callers have to check for that.
void CharToKey(char ch, TKey& key, TShiftState& shift) {
  shift = 0;
  unsigned char c = static_cast<unsigned char>(ch);
  if (c >= 'a' && c <= 'z') {
    key = static_cast<TKey>(c - 'a' + 'A');
  } else if (c >= 'A' && c <= 'Z') {
    key = c;
    shift = ssShift;
  } else if (c >= '0' && c <= '9') {
    key = c;
  } else if (c == ' ') {
    key = VK_SPACE;
  } else if (c == '\r' || c == '\n') {
    key = VK_RETURN;
  } else if (c == '\t') {
    key = VK_TAB;
  } else {
    // The two strings match by position: '(' is at index 8, where kDigits holds '9'.
    static const char kShifted[] = "!@#$%^&*()";
    const char* p = std::strchr(kShifted, ch);
    // strchr also finds the terminating zero, so a zero character has to be ruled out separately.
    if (p != nullptr && ch != 0) {
      static const char kDigits[] = "1234567890";
      key = static_cast<TKey>(kDigits[p - kShifted]);
      shift = ssShift;
      return;
    }
    // The OEM keys of a US layout; what they type unshifted, then shifted.
    static const struct { TKey vk; char plain, shifted; } kOem[] = {
        {186, ';', ':'}, {187, '=', '+'}, {188, ',', '<'}, {189, '-', '_'}, {190, '.', '>'},
        {191, '/', '?'}, {192, '`', '~'}, {219, '[', '{'}, {220, '\\', '|'}, {221, ']', '}'},
        {222, '\'', '"'},
    };
    key = 0;
    for (const auto& k : kOem) {
      if (k.plain == ch) key = k.vk;
      if (k.shifted == ch) {
        key = k.vk;
        shift = ssShift;
      }
    }
  }
}

bool IdentToModalResult(const std::string& name, TModalResult& result) {
  std::string n = name;
  // The prefix goes only when something follows it, so "mrOk" and "Ok" both match the entry "Ok".
  if (n.size() > 2 && (n[0] == 'm' || n[0] == 'M') && (n[1] == 'r' || n[1] == 'R')) n = n.substr(2);
  for (const auto& r : kResults) {
    if (SameText(n, r.name)) {
      result = r.result;
      return true;
    }
  }
  return false;
}

std::string ModalResultName(TModalResult result) {
  for (const auto& r : kResults) {
    if (r.result == result) return std::string("mr") + r.name;
  }
  // A result without a name is given as its number.
  return std::to_string(result);
}

std::string MsgDlgTypeName(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::Warning: return "Warning";
    case TMsgDlgType::Error: return "Error";
    case TMsgDlgType::Information: return "Information";
    case TMsgDlgType::Confirmation: return "Confirmation";
    case TMsgDlgType::Custom: return "Custom";
  }
  return "?";
}

// The order comes from the table, not from the caller: mbCancel, mbNo and mbYes together give
// "[Yes/No/Cancel]", and no buttons give "[]".
std::string MsgDlgButtonsText(TMsgDlgButtons buttons) {
  static const struct { TMsgDlgBtn b; const char* name; } kNames[] = {
      {mbYes, "Yes"}, {mbNo, "No"}, {mbOK, "OK"}, {mbCancel, "Cancel"},
      {mbAbort, "Abort"}, {mbRetry, "Retry"}, {mbIgnore, "Ignore"},
  };
  std::string s;
  for (const auto& n : kNames) {
    if (buttons & n.b) s += std::string(s.empty() ? "" : "/") + n.name;
  }
  return "[" + s + "]";
}

std::string CursorName(TCursor cursor) {
  switch (cursor) {
    case TCursor::crDefault: return "crDefault";
    case TCursor::crArrow: return "crArrow";
    case TCursor::crHourGlass: return "crHourGlass";
    case TCursor::crSQLWait: return "crSQLWait";
    case TCursor::crHandPoint: return "crHandPoint";
    case TCursor::crIBeam: return "crIBeam";
    case TCursor::crAppStart: return "crAppStart";
    case TCursor::crNo: return "crNo";
  }
  return "?";
}

// Works on local values and stores them at the end, so an unsupported format leaves the previous
// picture in place. Empty input is accepted and clears format and size. The length test of each
// branch covers the fixed offsets it reads.
void TPicture::SetBytes(std::vector<uint8_t> bytes) {
  std::string format;
  int w = 0, h = 0;
  const size_t n = bytes.size();
  const uint8_t* p = bytes.data();
  if (n == 0) {
    // empty
  } else if (n >= 24 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(p + 12, "IHDR", 4) == 0) {
    format = "PNG";
    // The header chunk's data begins at 16, after the 8-byte signature, the chunk length and its
    // type; width and height come first, high byte first.
    w = static_cast<int>(BigEndian32(p + 16));
    h = static_cast<int>(BigEndian32(p + 20));
  } else if (n >= 4 && p[0] == 0xFF && p[1] == 0xD8) {
    format = "JPEG";
    // Walk the segments to the first start-of-frame.
    size_t i = 2;
    // The bound keeps the reads up to p[i + 8] inside the data. If the walk ends without a frame,
    // the size stays 0 x 0.
    while (i + 9 < n && p[i] == 0xFF) {
      uint8_t marker = p[i + 1];
      size_t len = (size_t(p[i + 2]) << 8) | p[i + 3];
      // C4, C8 and CC lie in the start-of-frame range but are not frames: Huffman tables, a
      // reserved marker and arithmetic coding conditions.
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        // After marker, length and the precision byte comes the height, then the width.
        h = (p[i + 5] << 8) | p[i + 6];
        w = (p[i + 7] << 8) | p[i + 8];
        break;
      }
      // The length counts its own two bytes but not the marker: a segment at 2 with length 16 is
      // followed by one at 20.
      i += 2 + len;
    }
  } else if (n >= 26 && p[0] == 'B' && p[1] == 'M') {
    format = "BMP";
    w = static_cast<int>(p[18] | (p[19] << 8) | (p[20] << 16) | (uint32_t(p[21]) << 24));
    int32_t hh = static_cast<int32_t>(p[22] | (p[23] << 8) | (p[24] << 16) | (uint32_t(p[25]) << 24));
    // A negative BMP height means the rows are stored top first; the size itself is the absolute
    // value.
    h = hh < 0 ? -hh : hh;
  } else if (n >= 10 && std::memcmp(p, "GIF8", 4) == 0) {
    format = "GIF";
    // This is the size of the GIF's logical screen, low byte first, not that of a single frame.
    w = p[6] | (p[7] << 8);
    h = p[8] | (p[9] << 8);
  } else {
    throw EConvertError("Unsupported picture format");
  }
  // The bytes are moved only now, since p pointed into them for all the reads above.
  bytes_ = std::move(bytes);
  format_ = format;
  width_ = w;
  height_ = h;
}

void TPicture::LoadFromFile(const std::string& fileName) {
  TMemoryStream m;
  m.LoadFromFile(fileName);
  SetBytes(m.Bytes());
}

// Gives the letter after the first single mark as a capital, or 0 when there is none. A doubled
// mark is a literal character and is stepped over, so "Save && E&xit" gives 'X'.
char AccessKeyOf(const std::string& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    const char c = caption[i + 1];
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return 0;
}

}  // namespace ks
