// The edge between core values and Qt values: text, colours, fonts, keys.
//
// Core text is Windows-1252; Qt's is UTF-16.  Both directions go through the
// platform's one conversion pair, so a character Windows-1252 cannot hold is
// refused (FromQt gives nothing), never changed silently.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>
#include <string>

#include "platform/ui/uitypes.h"

namespace ks::qt {

QString ToQt(const std::string& win1252);
// Nothing when `text` holds a character outside Windows-1252.
std::optional<std::string> FromQt(const QString& text);
// For texts from the system (paths, messages): unknown characters become '?'.
std::string FromQtLossy(const QString& text);

// BGR to RGB; system colours (negative values) through the current palette.
QColor ToQColor(TColor color);

// The free font that measures `font` in the width table, with its pixel size
// the table's em at `unitsPerInch` (96 on the screen); kerning is off so that
// advances are the table's.
QFont ToQFont(const TFont& font, double unitsPerInch = 96.0);

// Wine's Tahoma Bold has the bold advances but the regular outlines: drawn
// with it, bold shows as regular type spread out ("w ere").  Such a face is
// drawn on the screen from its regular outlines struck twice, a pixel
// apart, at the bold advances; in a PDF it stays the bold file's text.
bool BoldDrawnByOverstrike(const TFont& font);

// Registers the font files of the width table with Qt once; the result lists
// the files that could not be registered (empty when all were).
const std::string& RegisterWidthTableFonts();

}  // namespace ks::qt
