// Colours and fonts of the component model turned into Qt's: TColor to QColor, TFont to QFont.
#pragma once

#include <platform/rtl/Font.h>

#include <QColor>
#include <QFont>
#include <QPalette>

namespace qzv {

// A system colour is read from APalette (clBtnFace is the palette's Button colour, clWindow its
// Base, ...); a plain colour is $00BBGGRR. clNone and clDefault give an invalid QColor: the
// widget keeps its own colour.
QColor ColorToQColor(TColor AColor, const QPalette& APalette);
// The colour as $00BBGGRR, system colours resolved through the application's palette.
TColor ColorToRGB(TColor AColor);
// The largest font size, in points or pixels, handed to Qt: the largest that word processors
// offer (1638 points). Qt renders and caches glyphs at the size it is given, and a size in the
// millions from a form file made drawing take minutes and gigabytes. The font keeps its own size.
inline constexpr int MaxFontSize = 1638;

// The font's name, size in points (pixels when negative) and style, the size clamped to
// MaxFontSize; the default name keeps the application's family.
QFont FontToQFont(const TFont& AFont, const QFont& ABase);

} // namespace qzv
