// Site views: placing panel frames, hit-testing tabs, strips, splitters and hot spots, and the
// mouse input on them. Painting: QZVDckSiteView_Paint.cpp.
#include "QZVDckSiteView.h"
#include "QZVDckPanelFrame.h"
#include "QZVDckViewManager.h"
#include "QZVDckViewStyle.h"

#include <docking/QZVDckSeqLayout.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>

#include <algorithm>

namespace qzv {

namespace {

// The zone's index path from the root, for finding it again after a layout.
std::vector<int> pathOf(const TQZVDockZone* AZone)
{
    // The walk starts at the zone and climbs, so the indexes come out leaf first and have to be
    // reversed. For child 2 of the root's child 0 it collects 2, 0 and returns 0, 2. The root,
    // like a null zone, gives an empty path, which ZoneAtPath resolves to the root.
    std::vector<int> path;
    for (const TQZVDockZone* z = AZone; z && z->Parent(); z = z->Parent())
        path.push_back(z->GetIndex());
    std::reverse(path.begin(), path.end());
    return path;
}

// The first panel of a tab page, whose caption names the tab.
TQZVDockPanel* firstVisiblePanel(TQZVDockZone* AZone)
{
    // Returns null when the page has no zone with a visible panel, so callers have to cope with a
    // tab that has no panel.
    std::vector<TQZVDockZone*> zones;
    AZone->GetPanelZones(false, zones);
    for (TQZVDockZone* z : zones)
        if (z->Panel() && z->Panel()->PanelVisible())
            return z->Panel();
    return nullptr;
}

} // namespace

// FOwnedSite keeps the site alive as long as the view, while the rest of the class works through
// the plain pointer FSite and so need not know which constructor ran.
TQZVDockSiteView::TQZVDockSiteView(TQZVDockViewManager& AManager, const QString& AName,
                                   QWidget* AParent)
    : QWidget(AParent), FManager(AManager),
      FOwnedSite(std::make_unique<TQZVDockSite>(&AManager.Model(), AName))
{
    FSite = FOwnedSite.get();
    Init();
}

// FOwnedSite stays empty here, so the view does not keep ASite alive. DetachSite has to be called
// before the site goes away, or FSite would dangle.
TQZVDockSiteView::TQZVDockSiteView(TQZVDockViewManager& AManager, TQZVDockSite& ASite,
                                   QWidget* AParent)
    : QWidget(AParent), FManager(AManager), FSite(&ASite)
{
    Init();
}

void TQZVDockSiteView::Init()
{
    setObjectName(FSite->Name().isEmpty() ? QStringLiteral("FloatingSiteView") : FSite->Name());
    setMouseTracking(true);
    // This promises Qt that each paint covers the whole widget. paintEvent keeps the promise by
    // filling rect() before anything else, even when there is no site.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The overlay is created before the view is registered, because resizeEvent, SyncToModel and
    // SetDragFeedback use FOverlay without a null check.
    FOverlay = new TQZVDockOverlay(this);
    FManager.RegisterView(this);
    // Backward cycling is bound twice because Qt can report Shift+Tab as Key_Backtab or as
    // Key_Tab. Only plain Ctrl+Tab compares equal in the forward test below; both Shift forms go
    // backward.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Tab),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)}) {
        auto* shortcut = new QShortcut(keys, this);
        // The shortcut also has to work while the focus is in a client widget inside one of the
        // panel frames, which are children of this view.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        const bool forward = keys == QKeySequence(Qt::CTRL | Qt::Key_Tab);
        connect(shortcut, &QShortcut::activated, this,
                [this, forward] { FManager.CycleDocuments(forward); });
    }
    UpdateDensity();
}

TQZVDockSiteView::~TQZVDockSiteView()
{
    // Members are destroyed after this body, so an owned site still exists while the manager drops
    // the view. The manager itself has to outlive the view, as it is held by reference.
    FManager.UnregisterView(this);
}

TQZVDockViewStyle TQZVDockSiteView::Style() const
{
    // Built anew from the palette on each call, with nothing cached, which is why a palette change
    // needs no more than a repaint.
    return TQZVDockViewStyle::FromPalette(palette());
}

// Besides the site, this drops each panel pointer and hot spot that refers into it. Setting
// FSplitIndex to -1 ends a running splitter drag, so later mouse moves do not look for its zone.
// The other methods test FSite and do nothing or return empty results from here on.
void TQZVDockSiteView::DetachSite()
{
    FSite = nullptr;
    FSlidPanel = nullptr;
    FDragSpots.clear();
    FTabPressPanel = nullptr;
    FSplitIndex = -1;
}

void TQZVDockSiteView::UpdateDensity()
{
    if (FSite)
        FSite->SetPixelDensity(logicalDpiX());
}

bool TQZVDockSiteView::event(QEvent* AEvent)
{
    switch (AEvent->type()) {
    case QEvent::ScreenChangeInternal:
    case QEvent::FontChange:
        UpdateDensity();
        break;
    case QEvent::PaletteChange:
        update();
        break;
    default:
        break;
    }
    // The event goes on to QWidget in all cases, because the base class dispatches it to the
    // paint, resize and mouse handlers.
    return QWidget::event(AEvent);
}

void TQZVDockSiteView::resizeEvent(QResizeEvent*)
{
    // The overlay is not in a layout, so it has to be stretched over the view by hand. This
    // happens even without a site.
    FOverlay->setGeometry(rect());
    if (FSite)
        FSite->SetClientRect(rect());
}

// The tree may have changed since the path was recorded, so each index is checked against the
// present child count and null is returned when the path no longer fits. A path that still fits
// leads to whatever zone now stands at that place.
TQZVDockZone* TQZVDockSiteView::ZoneAtPath(const std::vector<int>& APath) const
{
    if (!FSite)
        return nullptr;
    TQZVDockZone* zone = FSite->RootZone();
    for (int index : APath) {
        if (index < 0 || index >= zone->ChildCount())
            return nullptr;
        zone = zone->Child(index);
    }
    return zone;
}

void TQZVDockSiteView::SyncToModel()
{
    if (!FSite)
        return;
    // The slid panel is forgotten as soon as it has left this site, been hidden or been pinned
    // back, since only a visible panel in an auto-hidden zone may lie over the others. The null
    // test on Zone() has to come before IsAutoHidden().
    if (FSlidPanel && (FSlidPanel->Site() != FSite || !FSlidPanel->PanelVisible() ||
                       !FSlidPanel->Zone() || !FSlidPanel->Zone()->IsAutoHidden()))
        FSlidPanel = nullptr;
    for (int i = 0; i < FSite->PanelCount(); ++i) {
        TQZVDockPanel* panel = FSite->Panel(i);
        TQZVDockPanelFrame* frame = FManager.EnsureFrame(panel);
        // Reparenting is skipped when the frame is already here, because setParent hides a widget
        // and would make it flicker on each layout. A frame coming from another view is shown
        // again below if its state calls for it.
        if (frame->parentWidget() != this)
            frame->setParent(this);
        const TQZVDockZone* zone = panel->Zone();
        // The slid panel is tested first: its zone is auto-hidden, so the next branch would refuse
        // it and the frame would be hidden.
        if (panel == FSlidPanel) {
            frame->setGeometry(SlideRect(panel));
            frame->show();
            frame->raise();
        } else if (panel->PanelVisible() && zone && zone->Showing() && !zone->IsAutoHidden()) {
            frame->setGeometry(zone->Bounds());
            frame->show();
        } else {
            frame->hide();
        }
        frame->UpdateMargins();
    }
    // Raising the slid frame puts it above its siblings, the overlay included, so the overlay is
    // raised last to keep drag feedback on top.
    FOverlay->raise();
    update();
}

// Measures each tab at its natural width first and places them from left to right in a second
// pass, because the shrink factor needs the total. Painting and mouse hits both use this result,
// so what is drawn and what can be clicked agree. A caption 60 wide with a padding of 8 gives 60 +
// 16 + 2 = 78.
std::vector<TQZVDockSiteView::TTab> TQZVDockSiteView::TabsOf(const TQZVDockZone* ATabZone) const
{
    std::vector<TTab> tabs;
    if (!FSite || !ATabZone || ATabZone->Kind() != zkTabs || ATabZone->TabArea().isEmpty())
        return tabs;
    const QRect area = ATabZone->TabArea();
    const int pad = ScaledSize(TQZVDockViewMetrics::TabPadding, FSite->Dpi());
    int total = 0;
    for (int i = 0; i < ATabZone->ChildCount(); ++i) {
        TQZVDockZone* page = ATabZone->Child(i);
        // The empty document space inside a group of documents is no page of its own.
        if (!page->ContainsVisibleContent() || page->IsEmptySpace())
            continue;
        TQZVDockPanel* panel = firstVisiblePanel(page);
        TTab tab;
        tab.Page = page;
        tab.Panel = panel;
        // One pixel each side for the tab's edge lines, so the caption is not elided for them.
        const int w =
            fontMetrics().horizontalAdvance(panel ? panel->Caption() : QString()) + 2 * pad + 2;
        tab.Rect = QRect(0, area.top(), w, area.height());
        total += w;
        tabs.push_back(tab);
    }
    // Too many for the strip: all shrink alike and their captions are elided when painted.
    const double squeeze = total > area.width() && total > 0 ? double(area.width()) / total : 1.0;
    // Tabs of 100, 200 and 100 in an area 300 wide get a factor of 0.75 and become 75, 150 and 75.
    // Widths are rounded down, so the row cannot run past the area, though a few pixels may stay
    // free at its end.
    int x = area.left();
    for (TTab& tab : tabs) {
        const int w = int(tab.Rect.width() * squeeze);
        tab.Rect.moveLeft(x);
        tab.Rect.setWidth(w);
        x += w;
    }
    return tabs;
}

// Lists one tab for each visible panel in the side's auto-hide zones, laid along the strip at full
// caption length. Unlike TabsOf it does not shrink them, leaves Page null and sets Panel in each
// entry.
std::vector<TQZVDockSiteView::TTab> TQZVDockSiteView::StripTabs(DockSide ASide) const
{
    std::vector<TTab> tabs;
    if (!FSite)
        return tabs;
    const QRect strip = FSite->Tree().AutoHideStrip(ASide);
    if (strip.isEmpty())
        return tabs;
    const bool across = ASide == DockSide::Left || ASide == DockSide::Right;
    const int pad = ScaledSize(TQZVDockViewMetrics::TabPadding, FSite->Dpi());
    // Left and right strips start below the top strip's band, so their first tabs stay clear.
    int pos = across ? strip.top() + pad / 2 : strip.left() + pad / 2;
    for (TQZVDockZone* zone : FSite->Tree().AutoHideZones(ASide)) {
        std::vector<TQZVDockZone*> panels;
        zone->GetPanelZones(true, panels);
        for (TQZVDockZone* pz : panels) {
            TQZVDockPanel* panel = pz->Panel();
            if (!panel || !panel->PanelVisible())
                continue;
            const int len = fontMetrics().horizontalAdvance(panel->Caption()) + 2 * pad;
            TTab tab;
            tab.Panel = panel;
            tab.Rect = across ? QRect(strip.left(), pos, strip.width(), len)
                              : QRect(pos, strip.top(), len, strip.height());
            // Half a padding separates neighbours. With a padding of 8 and a caption 50 long, the
            // first tab starts 4 from the strip's start and is 66 long, so the next starts at 74.
            pos += len + pad / 2;
            tabs.push_back(tab);
        }
    }
    return tabs;
}

// The size comes from the panel's own bounds across the strip, and the other dimension fills the
// site's border area.
QRect TQZVDockSiteView::SlideRect(const TQZVDockPanel* APanel) const
{
    if (!FSite || !APanel->Zone())
        return {};
    const QRect border = FSite->Tree().BorderBounds();
    const TQZVDockZone* zone = APanel->Zone();
    // The side is stored on the zone that was set to auto-hide, which may be an ancestor of the
    // panel's zone, so the search climbs to it or stops at the root.
    while (zone->Parent() && !zone->AutoHide())
        zone = zone->Parent();
    const DockSide side = zone->AutoHideSide();
    const int fallback = ScaledSize(TQZVDockViewMetrics::DefaultSlideSize, FSite->Dpi());
    const bool across = side == DockSide::Left || side == DockSide::Right;
    int size = across ? APanel->Bounds().width() : APanel->Bounds().height();
    // A panel without a usable size of its own gets the default slide size.
    if (size <= TSeqHandler::MinSize)
        size = fallback;
    // A slide covers at most three quarters of the area, or MinSize where that is larger. With 800
    // to share, a panel 1000 wide is cut to 600.
    size = std::min(size, std::max(TSeqHandler::MinSize,
                                   (across ? border.width() : border.height()) * 3 / 4));
    switch (side) {
    case DockSide::Left:
        return QRect(border.left(), border.top(), size, border.height());
    // QRect::right() is the last pixel inside, hence the + 1: in a border from 0 to 799, a size of
    // 200 starts at 600 and ends at 799. The bottom case works the same way.
    case DockSide::Right:
        return QRect(border.right() + 1 - size, border.top(), size, border.height());
    case DockSide::Top:
        return QRect(border.left(), border.top(), border.width(), size);
    case DockSide::Bottom:
        return QRect(border.left(), border.bottom() + 1 - size, border.width(), size);
    }
    return {};
}

// A null panel closes the current slide and activates nothing. Otherwise the frame is placed and
// shown before the panel is activated.
void TQZVDockSiteView::SlideOut(TQZVDockPanel* APanel)
{
    FSlidPanel = APanel;
    SyncToModel();
    if (APanel)
        FManager.Activate(APanel);
}

void TQZVDockSiteView::SlideIn()
{
    if (!FSlidPanel)
        return;
    FSlidPanel = nullptr;
    SyncToModel();
}

TQZVDockSiteView::TSplitterHit TQZVDockSiteView::SplitterAt(const QPoint& APos) const
{
    if (!FSite)
        return {};
    std::vector<TQZVDockZone*> stack{FSite->RootZone()};
    while (!stack.empty()) {
        TQZVDockZone* zone = stack.back();
        stack.pop_back();
        // A hidden zone is skipped with its whole subtree, but the root is searched whatever its
        // own state.
        if (!zone->Showing() && zone->Parent())
            continue;
        if (zone->Kind() == zkHorz || zone->Kind() == zkVert) {
            const auto& splitters = zone->Splitters();
            for (size_t i = 0; i < splitters.size(); ++i)
                if (splitters[i].Bounds.contains(APos))
                    return {zone, int(i)};
        }
        for (int i = 0; i < zone->ChildCount(); ++i)
            stack.push_back(zone->Child(i));
    }
    return {};
}

// Descends from the root through the split zones to the child under APos. A gap such as a splitter
// ends the search with null.
TQZVDockZone* TQZVDockSiteView::DropZoneAt(const QPoint& APos) const
{
    if (!FSite || !FSite->Tree().BorderBounds().contains(APos))
        return nullptr;
    TQZVDockZone* zone = FSite->RootZone();
    for (;;) {
        switch (zone->Kind()) {
        case zkPanel:
            // The space zone is a valid target even with no panel in it; another panel zone counts
            // only while its panel is visible.
            if (zone == FSite->Tree().SpaceZone() ||
                (zone->Panel() && zone->Panel()->PanelVisible()))
                return zone;
            return nullptr;
        case zkTabs:
            // The search stops at the tab zone without looking into its pages, so a drop there
            // concerns the whole group.
            return zone->ContainsVisibleContent() || zone->ContainSpace() ? zone : nullptr;
        case zkHorz:
        case zkVert: {
            TQZVDockZone* next = nullptr;
            for (int i = 0; i < zone->ChildCount() && !next; ++i) {
                TQZVDockZone* child = zone->Child(i);
                if (child->Showing() && !child->IsAutoHidden() && child->Bounds().contains(APos))
                    next = child;
            }
            if (!next)
                return nullptr;
            zone = next;
            break;
        }
        }
    }
}

// Rectangles depend on the site's density. With a null zone only the spots on the site's edges
// remain, and these in turn are left out on a small site, so the list may be empty.
std::vector<TQZVDockHotSpot> TQZVDockSiteView::HotSpotsFor(const TQZVDockZone* AZone) const
{
    std::vector<TQZVDockHotSpot> spots;
    if (!FSite)
        return spots;
    const int s = ScaledSize(TQZVDockViewMetrics::HotSpotSize, FSite->Dpi());
    const int gap = std::max(2, s / 8);
    auto* zone = const_cast<TQZVDockZone*>(AZone);
    if (zone) {
        // A cross in the zone's middle: four sides and the centre (into its tabs).
        const QPoint c = zone->Bounds().center();
        // With a size of 32 the gap is 4, so the side spots are shifted by 36 from the middle one
        // and leave 4 pixels between them.
        const QRect mid(c.x() - s / 2, c.y() - s / 2, s, s);
        spots.push_back({mid.translated(-(s + gap), 0), zone, DockAlign::Left});
        spots.push_back({mid.translated(0, -(s + gap)), zone, DockAlign::Top});
        spots.push_back({mid.translated(s + gap, 0), zone, DockAlign::Right});
        spots.push_back({mid.translated(0, s + gap), zone, DockAlign::Bottom});
        spots.push_back({mid, zone, DockAlign::Tabs});
    }
    // On the site's edges: beside everything.
    const QRect b = FSite->Tree().BorderBounds();
    // Spots on opposite edges and in the middle need room side by side; at a size of 32 both
    // dimensions have to exceed 96.
    if (b.width() > 3 * s && b.height() > 3 * s) {
        TQZVDockZone* root = FSite->RootZone();
        const QPoint c = b.center();
        spots.push_back({QRect(b.left() + gap, c.y() - s / 2, s, s), root, DockAlign::Left});
        spots.push_back({QRect(c.x() - s / 2, b.top() + gap, s, s), root, DockAlign::Top});
        spots.push_back({QRect(b.right() - gap - s + 1, c.y() - s / 2, s, s), root,
                         DockAlign::Right});
        spots.push_back({QRect(c.x() - s / 2, b.bottom() - gap - s + 1, s, s), root,
                         DockAlign::Bottom});
    }
    return spots;
}

QRect TQZVDockSiteView::PreviewFor(const TQZVDockHotSpot& ASpot) const
{
    const TQZVDockZone* zone = ASpot.Zone;
    if (!FSite || !zone)
        return {};
    const QRect bounds = zone->Bounds();
    if (ASpot.Align == DockAlign::Tabs)
        return bounds;
    // What the model does on the drop: beside the target inside a parent of the same direction
    // the newcomer takes an even share of the parent; otherwise the target is wrapped and the
    // newcomer takes half of it.
    const bool horz = ASpot.Align == DockAlign::Left || ASpot.Align == DockAlign::Right;
    const bool after = ASpot.Align == DockAlign::Right || ASpot.Align == DockAlign::Bottom;
    const TQZVZoneKind kind = horz ? zkHorz : zkVert;
    const TQZVDockZone* parent = zone->Parent();
    // Here the newcomer becomes one more child of the parent: beside a target in a row of three,
    // 800 wide, it gets 800 / 4 = 200.
    if (parent && parent->Kind() == kind) {
        const int extent = horz ? parent->Width() : parent->Height();
        return zone->PreviewInsertRect(after, extent / (parent->ChildCount() + 1));
    }
    const int extent = horz ? bounds.width() : bounds.height();
    int share = extent / 2;
    // An edge spot names the root, which has no parent to join. If the root already splits in this
    // direction, the newcomer is counted among its children instead of taking half.
    if (!parent && zone->Kind() == kind && zone->ChildCount() > 0)
        share = extent / (zone->ChildCount() + 1);
    if (horz)
        return after ? QRect(bounds.right() + 1 - share, bounds.top(), share, bounds.height())
                     : QRect(bounds.left(), bounds.top(), share, bounds.height());
    return after ? QRect(bounds.left(), bounds.bottom() + 1 - share, bounds.width(), share)
                 : QRect(bounds.left(), bounds.top(), bounds.width(), share);
}

void TQZVDockSiteView::SetDragFeedback(std::vector<TQZVDockHotSpot> ASpots, int AActive,
                                       const QRect& APreview)
{
    FDragSpots = std::move(ASpots);
    FDragActive = AActive;
    FDragPreview = APreview;
    FOverlay->raise();
    FOverlay->update();
}

// The order of the tests decides who gets the press: splitters, then auto-hide strips, then docked
// tabs. A press on a splitter leaves a slid panel open, while one that hits neither splitter nor
// strip tab slides it in.
void TQZVDockSiteView::mousePressEvent(QMouseEvent* AEvent)
{
    if (!FSite || AEvent->button() != Qt::LeftButton)
        return;
    const QPoint pos = AEvent->position().toPoint();
    const TSplitterHit split = SplitterAt(pos);
    if (split.Zone) {
        FSplitPath = pathOf(split.Zone);
        FSplitIndex = split.Index;
        // Only the coordinate along the split is kept; mouseMoveEvent measures the next step from
        // it.
        FSplitLast = split.Zone->Kind() == zkHorz ? pos.x() : pos.y();
        return;
    }
    for (DockSide side : {DockSide::Left, DockSide::Top, DockSide::Right, DockSide::Bottom})
        for (const TTab& tab : StripTabs(side))
            if (tab.Rect.contains(pos)) {
                // Pressing the tab of the panel that is already out closes it, so the strip tab
                // works as a toggle. This has to be decided before the general SlideIn below
                // clears FSlidPanel.
                if (FSlidPanel == tab.Panel)
                    SlideIn();
                else
                    SlideOut(tab.Panel);
                return;
            }
    SlideIn();
    std::vector<TQZVDockZone*> stack{FSite->RootZone()};
    while (!stack.empty()) {
        TQZVDockZone* zone = stack.back();
        stack.pop_back();
        if (zone->Kind() == zkTabs && zone->Showing() && zone->TabArea().contains(pos)) {
            for (const TTab& tab : TabsOf(zone))
                if (tab.Rect.contains(pos)) {
                    // The press is remembered for a possible drag, but the page is selected at
                    // once, without waiting for the release. The handler then returns, because
                    // selecting or activating may lead to a new layout and the zones left on the
                    // stack are not to be relied on.
                    FTabPressPanel = tab.Panel;
                    FTabPressPos = pos;
                    TQZVDockPanel* panel = tab.Panel;
                    zone->SetSelectedPage(tab.Page);
                    FManager.Activate(panel);
                    return;
                }
        }
        for (int i = 0; i < zone->ChildCount(); ++i)
            stack.push_back(zone->Child(i));
    }
}

void TQZVDockSiteView::mouseMoveEvent(QMouseEvent* AEvent)
{
    const QPoint pos = AEvent->position().toPoint();
    if (FSplitIndex >= 0) {
        TQZVDockZone* zone = ZoneAtPath(FSplitPath);
        if (!zone)
            return;
        const int at = zone->Kind() == zkHorz ? pos.x() : pos.y();
        // Only the distance the model really moved is added. If the cursor goes from 100 to 120
        // and the model allows 12, FSplitLast becomes 112; the splitter then stays put until the
        // cursor is back near it, instead of drifting away from it.
        FSplitLast += zone->MoveSplitter(FSplitIndex, at - FSplitLast);
        return;
    }
    if (FManager.Dragging()) {
        FManager.DragTo(AEvent->globalPosition().toPoint());
        return;
    }
    // The drag starts only past the platform's threshold, so a slightly shaky click still just
    // selects the tab. DragTo follows at once so that the drag takes in the present position
    // without waiting for another move.
    if (FTabPressPanel && (AEvent->buttons() & Qt::LeftButton) &&
        (pos - FTabPressPos).manhattanLength() >= QApplication::startDragDistance()) {
        FManager.BeginDrag(FTabPressPanel, AEvent->globalPosition().toPoint());
        FManager.DragTo(AEvent->globalPosition().toPoint());
        return;
    }
    if (!FSite)
        return;
    const TSplitterHit split = SplitterAt(pos);
    if (split.Zone)
        setCursor(split.Zone->Kind() == zkHorz ? Qt::SplitHCursor : Qt::SplitVCursor);
    else
        unsetCursor();
}

void TQZVDockSiteView::mouseReleaseEvent(QMouseEvent* AEvent)
{
    // The pending splitter and tab states are cleared before Drop, so nothing the drop sets off
    // finds a press still in progress.
    FSplitIndex = -1;
    FTabPressPanel = nullptr;
    if (FManager.Dragging() && AEvent->button() == Qt::LeftButton)
        FManager.Drop(AEvent->globalPosition().toPoint());
}

TQZVDockOverlay::TQZVDockOverlay(TQZVDockSiteView* AView) : QWidget(AView), FView(AView)
{
    // The overlay covers the whole view, so without this it would take the presses meant for tabs,
    // splitters and frames.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt must not fill a background here, because the panels have to stay visible around the hot
    // spots and through the preview.
    setAttribute(Qt::WA_NoSystemBackground);
}

} // namespace qzv

#include "moc_QZVDckSiteView.cpp"
