// The edit view's paint cache: lines shaped once and drawn again while text and tokens stay.
#pragma once

#include <QColor>
#include <QHash>
#include <QStaticText>
#include <QString>

#include <vector>

namespace qzv {

// Longest line kept shaped; longer ones are painted from the characters in the clip only.
inline constexpr int CachedLineLength = 4000;

struct CachedSegment {
    QStaticText Text;
    qreal X = 0; // from the text's left edge
    qreal Width = 0;
    QColor Color;
    QColor Back;
    int Style = 0; // font style bits
    bool Symbol = false;
};

struct CachedLine {
    QString Text;
    quint64 Key = 0; // of the line's runs: bounds, colours, styles
    std::vector<CachedSegment> Segments;
    qreal Width = 0;
    bool Shaped = false;
};

struct TQZVEditView::TPaintCache {
    QHash<int, CachedLine> Lines;
};

} // namespace qzv
