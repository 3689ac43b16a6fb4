// The look of the dock widgets: colours taken from the application's palette (a light or a dark
// look follows from it) and sizes at 96 dpi scaled to the site's DPI class.
#pragma once

#include "Fwd.h"

#include <docking/QZVDckSite.h>

#include <QColor>

class QPalette;

namespace qzv {

struct TQZVDockViewStyle {
    bool Dark = false;
    QColor Background;   // behind zones, splitters and strips
    QColor Space;        // the empty document area
    QColor Splitter;
    QColor SplitterHot;
    QColor Caption;      // an inactive panel's caption
    QColor CaptionText;
    QColor ActiveCaption;
    QColor ActiveCaptionText;
    QColor Tab;          // an unselected tab
    QColor TabSelected;
    QColor TabText;
    QColor Border;
    QColor Preview;      // the translucent rectangle where a dragged panel lands
    QColor HotSpot;
    QColor HotSpotGlyph;

    // Light or dark by the lightness of the palette's window colour.
    static TQZVDockViewStyle FromPalette(const QPalette& APalette);
};

// Sizes at 96 dpi; ScaledSize gives them in the pixels of a DPI class.
struct TQZVDockViewMetrics {
    static constexpr int CaptionHeight = 22;
    static constexpr int CaptionButton = 16;
    static constexpr int TabPadding = 10;
    static constexpr int HotSpotSize = 30;
    static constexpr int DefaultSlideSize = 200; // an auto-hidden panel that never had a size
};

int ScaledSize(int ASizeAt96, TQZVDpiValue ADpi);

} // namespace qzv
