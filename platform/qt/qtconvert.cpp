#include "platform/qt/qtconvert.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <cmath>
#include <mutex>

#include "platform/runtime/encoding.h"
#include "platform/ui/fontmetrics.h"

namespace ks::qt {

QString ToQt(const std::string& win1252) { return QString::fromStdString(Win1252ToUtf8(win1252)); }

std::optional<std::string> FromQt(const QString& text) { return Utf8ToWin1252(text.toStdString()); }

std::string FromQtLossy(const QString& text) { return Utf8ToWin1252Lossy(text.toStdString()); }

QColor ToQColor(TColor color) {
  if (color < 0) {
    const QPalette palette = qGuiApp != nullptr ? QGuiApplication::palette() : QPalette(QColor(0xF0, 0xF0, 0xF0));
    switch (color) {
      case clBtnFace: return palette.color(QPalette::Button);
      case clWindow: return palette.color(QPalette::Base);
      case clWindowText: return palette.color(QPalette::Text);
      case clInfoBk: return palette.color(QPalette::ToolTipBase);
      default: return palette.color(QPalette::WindowText);
    }
  }
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QFont ToQFont(const TFont& font, double unitsPerInch) {
  const TFontFace& face = FontFaceFor(font);
  QFont f;
  f.setFamilies({QString::fromLatin1(face.family)});
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(FontEmPixels(font.Size) * unitsPerInch / 96.0))));
  f.setBold(font.Bold());
  f.setItalic(font.Italic());
  f.setUnderline((font.Style & fsUnderline) != 0);
  f.setStrikeOut((font.Style & fsStrikeOut) != 0);
  f.setKerning(false);
  f.setStyleStrategy(QFont::PreferMatch);
  // Full hinting snaps each glyph's advance to whole pixels, as the width
  // table does at 1x.  On a screen scaled finer those snapped advances show
  // as uneven gaps ("Wh at", wide spaces), so there only the heights are
  // hinted and letters keep their outline's spacing.
  const bool scaled = qGuiApp != nullptr && qGuiApp->devicePixelRatio() > 1.0;
  f.setHintingPreference(scaled ? QFont::PreferVerticalHinting : QFont::PreferFullHinting);
  return f;
}

bool BoldDrawnByOverstrike(const TFont& font) { return font.Bold() && FreeFamilyFor(font.Name) == "Tahoma"; }

const std::string& RegisterWidthTableFonts() {
  static std::string missing;
  static std::once_flag once;
  std::call_once(once, [] {
    for (int i = 0; i < fontdata::kFontFileCount; ++i) {
      const TFontFile& file = fontdata::kFontFiles[i];
      if (QFontDatabase::addApplicationFont(QString::fromUtf8(file.path)) < 0) {
        missing += (missing.empty() ? "" : ", ") + std::string(file.path);
      }
    }
  });
  return missing;
}

}  // namespace ks::qt
