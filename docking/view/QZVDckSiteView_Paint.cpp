// Painting of site views: zones' backgrounds, the space, tab strips, splitters, auto-hide strips,
// and the drag feedback (hot spots and the translucent preview) on the overlay.
#include "QZVDckSiteView.h"
#include "QZVDckViewManager.h"
#include "QZVDckViewStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace qzv {

// Paints a site view in two layers. The view itself fills its background, walks the zone tree from
// the root for the space, splitters and tab strips, and then draws the four auto-hide strips; the
// panel frames are child widgets and cover their own zones. Drag feedback is drawn by the overlay,
// a child kept above the frames, which calls back into the view for the hot spots and preview
// stored there. Tab rectangles come from the same functions the mouse code uses, so both agree.
void TQZVDockSiteView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const TQZVDockViewStyle style = Style();
    p.fillRect(rect(), style.Background);
    if (!FSite)
        return;
    PaintZone(p, style, *FSite->RootZone());
    for (DockSide side : {DockSide::Left, DockSide::Top, DockSide::Right, DockSide::Bottom})
        PaintStrip(p, style, side);
}

void TQZVDockSiteView::PaintZone(QPainter& APainter, const TQZVDockViewStyle& AStyle,
                                 const TQZVDockZone& AZone) const
{
    // The root is painted whatever its own state; any other zone that is not showing is left out
    // with its whole subtree, such as a page behind the selected tab.
    if (!AZone.Showing() && AZone.Parent())
        return;
    if (&AZone == FSite->Tree().SpaceZone() && !AZone.Panel()) {
        APainter.fillRect(AZone.Bounds(), AStyle.Space);
        APainter.setPen(AStyle.Border);
        // A one pixel pen draws the right and bottom lines just outside the given rectangle, so it
        // is made one smaller to keep the outline within the zone.
        APainter.drawRect(AZone.Bounds().adjusted(0, 0, -1, -1));
        return;
    }
    switch (AZone.Kind()) {
    case zkPanel:
        return; // the panel's frame covers it
    case zkTabs:
        PaintTabs(APainter, AStyle, AZone);
        break;
    case zkHorz:
    case zkVert:
        for (const TQZVZoneSplitterInfo& s : AZone.Splitters())
            APainter.fillRect(s.Bounds, AStyle.Splitter);
        break;
    }
    for (int i = 0; i < AZone.ChildCount(); ++i)
        PaintZone(APainter, AStyle, *AZone.Child(i));
}

void TQZVDockSiteView::PaintTabs(QPainter& APainter, const TQZVDockViewStyle& AStyle,
                                 const TQZVDockZone& AZone) const
{
    const QRect area = AZone.TabArea();
    if (area.isEmpty())
        return;
    APainter.fillRect(area, AStyle.Background);
    const int pad = ScaledSize(TQZVDockViewMetrics::TabPadding, FSite->Dpi());
    const TQZVDockPanel* active = FManager.Model().ActivePanel();
    for (const TTab& tab : TabsOf(&AZone)) {
        const bool selected = tab.Page == AZone.SelectedPage();
        // Tabs hang below the page they belong to: the selected one joins it.
        const QRect r = selected ? tab.Rect.adjusted(0, 0, -1, -2) : tab.Rect.adjusted(0, 2, -1, -2);
        // In a tab 80 by 24 the selected one fills 79 by 22 and the others 79 by 20, starting 2
        // lower. The free column on the right separates neighbours.
        APainter.fillRect(r, selected ? AStyle.TabSelected : AStyle.Tab);
        APainter.setPen(AStyle.Border);
        APainter.drawLine(r.bottomLeft(), r.bottomRight());
        APainter.drawLine(r.topRight(), r.bottomRight());
        // Each tab zone has a selected page, but only the one whose panel is active in the model
        // gets the accent. It is drawn after the edge lines because it covers the bottom one.
        if (selected && tab.Panel && tab.Panel == active)
            APainter.fillRect(QRect(r.left(), r.bottom() - 1, r.width(), 2), AStyle.ActiveCaption);
        APainter.setPen(AStyle.TabText);
        const QRect text = r.adjusted(pad, 0, -pad, 0);
        // A squeezed tab can be narrower than its padding: 10 wide with a padding of 8 leaves 9 -
        // 16 = -7, which is raised to 0 before eliding.
        APainter.drawText(text, Qt::AlignCenter,
                          fontMetrics().elidedText(tab.Panel ? tab.Panel->Caption() : QString(),
                                                   Qt::ElideRight, std::max(0, text.width())));
    }
}

void TQZVDockSiteView::PaintStrip(QPainter& APainter, const TQZVDockViewStyle& AStyle,
                                  DockSide ASide) const
{
    const QRect strip = FSite->Tree().AutoHideStrip(ASide);
    if (strip.isEmpty())
        return;
    APainter.fillRect(strip, AStyle.Background);
    const bool across = ASide == DockSide::Left || ASide == DockSide::Right;
    // StripTabs lists only entries with a panel, so the caption is read below without a null
    // check.
    for (const TTab& tab : StripTabs(ASide)) {
        const bool slid = tab.Panel == FSlidPanel;
        const QRect r = across ? tab.Rect.adjusted(2, 0, -2, 0) : tab.Rect.adjusted(0, 2, 0, -2);
        APainter.fillRect(r, slid ? AStyle.TabSelected : AStyle.Tab);
        // A bar on the edge facing the site, as on docked tabs.
        QRect bar;
        switch (ASide) {
        case DockSide::Left: bar = QRect(r.left(), r.top(), 3, r.height()); break;
        case DockSide::Right: bar = QRect(r.right() - 2, r.top(), 3, r.height()); break;
        case DockSide::Top: bar = QRect(r.left(), r.top(), r.width(), 3); break;
        case DockSide::Bottom: bar = QRect(r.left(), r.bottom() - 2, r.width(), 3); break;
        }
        APainter.fillRect(bar, slid ? AStyle.ActiveCaption : AStyle.Border);
        APainter.setPen(AStyle.TabText);
        // The rotation for one tab must not carry over to the next, so the painter's state is
        // restored after each caption.
        APainter.save();
        if (across) {
            // Read from top to bottom on both sides.
            APainter.translate(r.center());
            APainter.rotate(90);
            // The origin now lies in the tab's centre and the axes are turned, so width and height
            // change places: a tab 20 wide and 80 high gives a text rectangle from (-40, -10), 80
            // by 20.
            const QRect text(-r.height() / 2, -r.width() / 2, r.height(), r.width());
            APainter.drawText(text, Qt::AlignCenter, tab.Panel->Caption());
        } else {
            APainter.drawText(r, Qt::AlignCenter, tab.Panel->Caption());
        }
        APainter.restore();
    }
}

void TQZVDockSiteView::PaintOverlay(QPainter& APainter) const
{
    // An empty spot list means no drag feedback at all, so a preview rectangle that is still
    // stored is not drawn either.
    if (FDragSpots.empty())
        return;
    const TQZVDockViewStyle style = Style();
    APainter.setRenderHint(QPainter::Antialiasing);
    if (!FDragPreview.isEmpty()) {
        APainter.fillRect(FDragPreview, style.Preview);
        QColor edge = style.Preview;
        edge.setAlpha(220);
        APainter.setPen(QPen(edge, 2));
        // The pen is 2 wide and centred on its path, so moving the path in by 1 keeps the edge
        // inside the preview.
        APainter.drawRect(QRectF(FDragPreview).adjusted(1, 1, -1, -1));
    }
    for (size_t i = 0; i < FDragSpots.size(); ++i) {
        const TQZVDockHotSpot& spot = FDragSpots[i];
        const QRectF r = spot.Rect;
        // With FDragActive at -1 no index matches and all spots are drawn in the plain colour.
        const bool hot = int(i) == FDragActive;
        APainter.setPen(QPen(style.HotSpotGlyph, 1));
        APainter.setBrush(hot ? style.HotSpotGlyph.lighter(160) : style.HotSpot);
        // The half pixel inset puts the thin outline on pixel centres, which keeps it sharp under
        // antialiasing.
        APainter.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        // The glyph: a small window with the half the panel would take filled in.
        const QRectF w = r.adjusted(r.width() * 0.2, r.height() * 0.2, -r.width() * 0.2,
                                    -r.height() * 0.2);
        APainter.setBrush(Qt::NoBrush);
        APainter.drawRect(w);
        // Starts as the whole window and is cut down by alignment. In a spot of 32 the window is
        // 19.2 wide, so Left keeps 9.6 of it, while Tabs leaves the top quarter open like a
        // caption.
        QRectF part = w;
        switch (spot.Align) {
        case DockAlign::Left: part.setWidth(w.width() / 2); break;
        case DockAlign::Right: part.setLeft(w.center().x()); break;
        case DockAlign::Top: part.setHeight(w.height() / 2); break;
        case DockAlign::Bottom: part.setTop(w.center().y()); break;
        case DockAlign::Tabs: part.setTop(w.top() + w.height() * 0.25); break;
        }
        APainter.fillRect(part, style.HotSpotGlyph);
    }
}

void TQZVDockOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    FView->PaintOverlay(p);
}

} // namespace qzv
