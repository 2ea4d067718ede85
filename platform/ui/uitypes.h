// Plain value types of the desktop layer: geometry, colours, fonts, keys,
// shortcuts, modal results, cursors and pictures.
//
// None of these hold a toolkit type: a backend converts them at its edge.
// Key codes are the Windows virtual-key values, because the program names
// keys that way; colours are BGR integers, as stored layouts keep them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/components.h"

namespace ks {

struct TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

inline TRect Bounds(int left, int top, int width, int height) {
  return TRect{left, top, left + width, top + height};
}

// BGR, as the platform stores colours; negative values are system colours.
using TColor = int32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clGreen = 0x008000;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clNavy = 0x800000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clInfoBk = static_cast<TColor>(0xFF000018);
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
constexpr TColor clWindow = static_cast<TColor>(0xFF000005);
constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// Colour names of layouts ("clRed"); false when the name is unknown.
bool IdentToColor(const std::string& name, TColor& color);

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TFont {
  std::string Name = "Tahoma";
  int Size = 8;  // points
  uint8_t Style = 0;
  TColor Color = clWindowText;
  bool Bold() const { return (Style & fsBold) != 0; }
  bool Italic() const { return (Style & fsItalic) != 0; }
  bool operator==(const TFont&) const = default;
};

// ---- keys ----------------------------------------------------------------
using TKey = uint16_t;
constexpr TKey VK_BACK = 8;
constexpr TKey VK_TAB = 9;
constexpr TKey VK_RETURN = 13;
constexpr TKey VK_SHIFT = 16;
constexpr TKey VK_CONTROL = 17;
constexpr TKey VK_MENU = 18;
constexpr TKey VK_ESCAPE = 27;
constexpr TKey VK_SPACE = 32;
constexpr TKey VK_PRIOR = 33;
constexpr TKey VK_NEXT = 34;
constexpr TKey VK_END = 35;
constexpr TKey VK_HOME = 36;
constexpr TKey VK_LEFT = 37;
constexpr TKey VK_UP = 38;
constexpr TKey VK_RIGHT = 39;
constexpr TKey VK_DOWN = 40;
constexpr TKey VK_INSERT = 45;
constexpr TKey VK_DELETE = 46;
constexpr TKey VK_F1 = 112;
constexpr TKey VK_F2 = 113;
constexpr TKey VK_F5 = 116;
constexpr TKey VK_F12 = 123;

enum TShiftFlag : uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssDouble = 32 };
using TShiftState = uint8_t;

// key | modifier bits, as the platform encodes menu and action shortcuts.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
TShortCut ShortCut(TKey key, TShiftState shift);
// "Ctrl+R", "Ctrl+Shift+F5", "Enter", "Del"; 0 for an empty text.  Raises
// EConvertError for a text it does not know.
TShortCut TextToShortCut(const std::string& text);
std::string ShortCutToText(TShortCut shortCut);

// The virtual key and shift state that type `ch` on a US keyboard
// (0 when no key types it).
void CharToKey(char ch, TKey& key, TShiftState& shift);
// The access key a caption marks with "&" ("&First Name:" -> 'F'; "&&" is
// a plain "&"), upper case; 0 when it marks none.
char AccessKeyOf(const std::string& caption);

// ---- modal results, message boxes --------------------------------------
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrClose = 8;
constexpr TModalResult mrAll = 12;
// "mrOk" or "Ok"; false when unknown.
bool IdentToModalResult(const std::string& name, TModalResult& result);
std::string ModalResultName(TModalResult result);

enum class TMsgDlgType { Warning, Error, Information, Confirmation, Custom };
enum TMsgDlgBtn : uint16_t {
  mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbAbort = 16, mbRetry = 32, mbIgnore = 64
};
using TMsgDlgButtons = uint16_t;
std::string MsgDlgTypeName(TMsgDlgType type);
std::string MsgDlgButtonsText(TMsgDlgButtons buttons);

// ---- cursors -------------------------------------------------------------
enum class TCursor { crDefault, crArrow, crHourGlass, crSQLWait, crHandPoint, crIBeam, crAppStart, crNo };
std::string CursorName(TCursor cursor);

// ---- layout enums --------------------------------------------------------
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind : uint8_t { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = uint8_t;

// ---- pictures ------------------------------------------------------------
// An image as its encoded bytes (PNG, JPEG, BMP or GIF); the size is read
// from the header so that layout and stretching work without decoding.
class TPicture {
 public:
  bool Empty() const { return bytes_.empty(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  // Raises EConvertError "Unsupported picture format" for bytes whose
  // header it cannot read; an empty vector clears the picture.
  void SetBytes(std::vector<uint8_t> bytes);
  void Clear() { SetBytes({}); }
  void LoadFromFile(const std::string& fileName);
  int Width() const { return width_; }
  int Height() const { return height_; }
  // "PNG", "JPEG", "BMP", "GIF" or "".
  const std::string& Format() const { return format_; }

 private:
  std::vector<uint8_t> bytes_;
  std::string format_;
  int width_ = 0;
  int height_ = 0;
};

// Events shared by many classes.
using TKeyEvent = std::function<void(TPersistent* sender, TKey& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TPersistent* sender, char& key)>;
// Pointer events: the button pressed or released, the shift state (keys and
// the buttons held, ssDouble on a double-click's press) and the point in the
// control's own coordinates.
enum class TMouseButton { mbLeft, mbRight, mbMiddle };
using TMouseEvent = std::function<void(TPersistent* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TPersistent* sender, TShiftState shift, int x, int y)>;

}  // namespace ks
