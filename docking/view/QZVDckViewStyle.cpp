// Dock widget colours from the palette and sizes per DPI class.
#include "QZVDckViewStyle.h"

#include <QPalette>

#include <cmath>

namespace qzv {

TQZVDockViewStyle TQZVDockViewStyle::FromPalette(const QPalette& APalette)
{
    TQZVDockViewStyle s;
    const QColor window = APalette.color(QPalette::Window);
    const QColor highlight = APalette.color(QPalette::Highlight);
    s.Dark = window.lightnessF() < 0.5;
    // Shades move away from the window colour in the direction that stays readable.
    auto shade = [&](int AFactor) { return s.Dark ? window.lighter(AFactor) : window.darker(AFactor); };
    s.Background = shade(112);
    s.Space = s.Dark ? window.darker(130) : window.darker(125);
    s.Splitter = s.Background;
    s.SplitterHot = highlight;
    s.Caption = shade(125);
    s.CaptionText = APalette.color(QPalette::WindowText);
    s.ActiveCaption = highlight;
    s.ActiveCaptionText = APalette.color(QPalette::HighlightedText);
    s.Tab = shade(118);
    s.TabSelected = APalette.color(QPalette::Base);
    s.TabText = APalette.color(QPalette::WindowText);
    s.Border = shade(160);
    s.Preview = highlight;
    s.Preview.setAlpha(90);
    s.HotSpot = APalette.color(QPalette::Base);
    s.HotSpotGlyph = highlight;
    return s;
}

int ScaledSize(int ASizeAt96, TQZVDpiValue ADpi)
{
    return int(std::lround(double(ASizeAt96) * dpiOf(ADpi) / 96.0));
}

} // namespace qzv
