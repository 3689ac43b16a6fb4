// The widget of one dock site: it gives the model its rectangle and pixel density, places the
// panel frames where the model's zones lie, paints splitters, tab strips and auto-hide strips,
// and turns mouse input on them into model calls. The model owns zones and sizes.
#pragma once

#include "Fwd.h"

#include <docking/QZVDckSite.h>

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace qzv {

// Where a dragged panel would land: a hot spot of a site view.
struct TQZVDockHotSpot {
    QRect Rect;                   // in the site view's coordinates
    TQZVDockZone* Zone = nullptr; // the root for the spots on the site's edges
    DockAlign Align = DockAlign::Tabs;
};

class TQZVDockSiteView : public QWidget {
    Q_OBJECT
public:
    // A site view with a site of its own (the main window's site).
    TQZVDockSiteView(TQZVDockViewManager& AManager, const QString& AName,
                     QWidget* AParent = nullptr);
    // A view over a site the model owns (a floating site).
    TQZVDockSiteView(TQZVDockViewManager& AManager, TQZVDockSite& ASite, QWidget* AParent);
    ~TQZVDockSiteView() override;

    // Null once a floating site has gone and the view waits for deletion.
    TQZVDockSite* Site() const { return FSite; }
    TQZVDockViewManager& Manager() const { return FManager; }
    TQZVDockViewStyle Style() const;

    // Places every panel frame of the site where the model says; called after each layout.
    void SyncToModel();
    // Forgets the site (it is being destroyed); the view shows nothing from then on.
    void DetachSite();

    // A tab of a tab zone or of an auto-hide strip.
    struct TTab {
        QRect Rect;
        TQZVDockZone* Page = nullptr; // the tab zone's child (tab strips)
        TQZVDockPanel* Panel = nullptr;
    };
    std::vector<TTab> TabsOf(const TQZVDockZone* ATabZone) const;
    std::vector<TTab> StripTabs(DockSide ASide) const;

    // The zone a panel dragged to APos would dock relative to: a tab zone as a whole, a panel
    // zone with a visible panel, or the space.
    TQZVDockZone* DropZoneAt(const QPoint& APos) const;
    std::vector<TQZVDockHotSpot> HotSpotsFor(const TQZVDockZone* AZone) const;
    // The rectangle APanel would take if docked at ASpot.
    QRect PreviewFor(const TQZVDockHotSpot& ASpot) const;
    // Drag feedback on this view: its hot spots, the one under the cursor (-1: none) and the
    // preview; an empty list clears it.
    void SetDragFeedback(std::vector<TQZVDockHotSpot> ASpots, int AActive, const QRect& APreview);
    const std::vector<TQZVDockHotSpot>& DragSpots() const { return FDragSpots; }

    // Auto-hide: the panel slid out of its strip, shown over the site until the user clicks
    // elsewhere or pins it back.
    TQZVDockPanel* SlidPanel() const { return FSlidPanel; }
    void SlideOut(TQZVDockPanel* APanel);
    void SlideIn();
    QRect SlideRect(const TQZVDockPanel* APanel) const;

    // The first splitter (of any zone) under APos; null zone when none.
    struct TSplitterHit {
        TQZVDockZone* Zone = nullptr;
        int Index = -1;
    };
    TSplitterHit SplitterAt(const QPoint& APos) const;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    bool event(QEvent* AEvent) override;

private:
    friend class TQZVDockOverlay;
    void Init();
    void UpdateDensity();
    void PaintZone(QPainter& APainter, const TQZVDockViewStyle& AStyle,
                   const TQZVDockZone& AZone) const;
    void PaintTabs(QPainter& APainter, const TQZVDockViewStyle& AStyle,
                   const TQZVDockZone& AZone) const;
    void PaintStrip(QPainter& APainter, const TQZVDockViewStyle& AStyle, DockSide ASide) const;
    void PaintOverlay(QPainter& APainter) const;
    TQZVDockZone* ZoneAtPath(const std::vector<int>& APath) const;

    TQZVDockViewManager& FManager;
    std::unique_ptr<TQZVDockSite> FOwnedSite;
    TQZVDockSite* FSite = nullptr;
    TQZVDockOverlay* FOverlay = nullptr;
    TQZVDockPanel* FSlidPanel = nullptr;
    // A splitter drag: the zone by its path of child indexes (zone pointers do not outlive a
    // layout in general), the splitter's index and the last position applied along the axis.
    std::vector<int> FSplitPath;
    int FSplitIndex = -1;
    int FSplitLast = 0;
    // A tab press that may become a drag.
    TQZVDockPanel* FTabPressPanel = nullptr;
    QPoint FTabPressPos;
    bool FTabDragging = false;
    std::vector<TQZVDockHotSpot> FDragSpots;
    int FDragActive = -1;
    QRect FDragPreview;
};

// Paints the drag feedback above the panel frames; never takes the mouse.
class TQZVDockOverlay : public QWidget {
    Q_OBJECT
public:
    explicit TQZVDockOverlay(TQZVDockSiteView* AView);

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    TQZVDockSiteView* FView;
};

} // namespace qzv
