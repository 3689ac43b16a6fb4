// Laying out a site: zone rectangles from the sequence layout, tab pages, auto-hide strips,
// DPI rescaling and the drop preview.
#include "QZVDckSite.h"
#include "QZVDckSite_p.h"

#include "QZVDckSeqLayout.h"

#include <algorithm>
#include <cmath>

namespace qzv {

namespace {

// Rounds to the nearest integer under the current floating-point rounding mode, which by default
// sends halves to the even neighbour: at factor 1.5 a size of 3 gives 4.5 and becomes 4, while 5
// gives 7.5 and becomes 8.
int scaled(int ASize, double AFactor)
{
    if (AFactor == 1)
        return ASize;
    return int(std::nearbyint(ASize * AFactor));
}

} // namespace

// One recursive pass over a zone tree. A parent writes each child's rectangle and FShowing before
// it calls layout on that child, so every step can rely on its own zone being final. Factor is new
// density over old and rescales the stored sizes on the way down.
struct TQZVDockInternals::ZoneLayout {
    TQZVDockStyleMetrics Metrics;
    double Factor = 1;

    void layout(TQZVDockZone& AZone)
    {
        switch (AZone.FKind) {
        case zkPanel:
            // A panel that is not showing keeps its last FBounds, even though its zone may have
            // been given a new rectangle.
            if (AZone.FPanel && AZone.FShowing)
                AZone.FPanel->FBounds = AZone.Bounds();
            break;
        case zkHorz:
        case zkVert:
            layoutSequence(AZone);
            break;
        case zkTabs:
            layoutTabs(AZone);
            break;
        }
    }

    static void setBounds(TQZVDockZone& AZone, const QRect& ARect)
    {
        AZone.FLeft = ARect.left();
        AZone.FTop = ARect.top();
        AZone.FWidth = ARect.width();
        AZone.FHeight = ARect.height();
    }

    void layoutSequence(TQZVDockZone& AZone)
    {
        const bool horz = AZone.FKind == zkHorz;
        const QRect content = AZone.Bounds().marginsRemoved(Metrics.ZoneMargins);
        // Margins wider than the zone would make the extent negative, so it stops at zero.
        const int extent = std::max(0, horz ? content.width() : content.height());
        std::vector<TSeqItem> items;
        for (auto& childPtr : AZone.FZones) {
            TQZVDockZone& child = *childPtr;
            const int size = scaled(child.SizeInParent(), Factor);
            // A hidden child takes neither room nor a splitter, but its size is still rescaled so
            // that it fits the current density when the child returns. FSeqWasHidden records the
            // absence for the next pass in which it is visible.
            if (!child.ContainsVisibleContent()) {
                child.SetSizeInParent(size);
                hide(child);
                child.FSeqWasHidden = true;
                continue;
            }
            TSeqItem item;
            item.Data = &child;
            item.Size = size;
            item.DSize = child.FDSize;
            // A child coming back keeps its old size; one that never had a size shares instead.
            if (child.FInserting || child.ResizeKind() == zrkFixed ||
                (child.FSeqWasHidden && size > 0))
                item.Kind = sikPreserveSize;
            else if (child.ContainSpace())
                item.Kind = sikSpace;
            else
                item.Kind = sikProportional;
            // Cleared once the kind is chosen, so the preserved size of a returning child holds
            // for a single pass; after that it shares space like its neighbours.
            child.FSeqWasHidden = false;
            items.push_back(item);
        }
        // CalcLayout works on the items in place; the sizes and fractions it leaves there are
        // copied back to the zones below.
        TSeqHandler::CalcLayout(items, extent, Metrics.SplitterSize);

        AZone.FSplitters.clear();
        int pos = horz ? content.left() : content.top();
        // Children and splitters are placed end to end. From position 0 with sizes 100 and 196 and
        // a splitter of 4, the first child starts at 0, the splitter at 100 and the second child
        // at 104, filling 300. No splitter follows the last visible child.
        for (size_t i = 0; i < items.size(); ++i) {
            auto& child = *static_cast<TQZVDockZone*>(items[i].Data);
            const int size = items[i].Size;
            setBounds(child, horz ? QRect(pos, content.top(), size, content.height())
                                  : QRect(content.left(), pos, content.width(), size));
            child.FDSize = items[i].DSize;
            child.FShowing = AZone.FShowing;
            pos += size;
            if (i + 1 < items.size()) {
                const int s = Metrics.SplitterSize;
                AZone.FSplitters.push_back({horz ? QRect(pos, content.top(), s, content.height())
                                                 : QRect(content.left(), pos, content.width(), s),
                                            &child, static_cast<TQZVDockZone*>(items[i + 1].Data)});
                pos += s;
            }
        }
        // Hidden children are visited too: their nested sequences hold sizes of their own that
        // must follow a density change. Their panels stay untouched because FShowing is false.
        for (auto& child : AZone.FZones)
            layout(*child);
    }

    void layoutTabs(TQZVDockZone& AZone)
    {
        const QRect rect = AZone.Bounds();
        AZone.FTabArea = QRect();
        QRect page = rect;
        if (!AZone.FZones.empty()) {
            // The tab area sits at the bottom and never exceeds the zone: with a height of 10 and
            // a TabAreaSize of 24 it takes all 10 and the page gets height 0.
            const int tabs = std::min(Metrics.TabAreaSize, std::max(0, rect.height()));
            AZone.FTabArea =
                QRect(rect.left(), rect.top() + rect.height() - tabs, rect.width(), tabs);
            page.setHeight(rect.height() - tabs);
        }
        // A selection whose content has all been hidden moves to the first page that still shows
        // something, or to null when there is none; in that case no page is marked as showing.
        if (!AZone.FSelectedPage || !AZone.FSelectedPage->ContainsVisibleContent()) {
            AZone.FSelectedPage = nullptr;
            for (auto& child : AZone.FZones)
                if (child->ContainsVisibleContent()) {
                    AZone.FSelectedPage = child.get();
                    break;
                }
        }
        for (auto& child : AZone.FZones) {
            // All pages get the same rectangle, so a page already has its place when it is
            // selected later.
            setBounds(*child, page);
            child->FShowing = AZone.FShowing && child.get() == AZone.FSelectedPage;
        }
        // The visible page first: a drawing layer shows it before the hidden ones move.
        if (AZone.FSelectedPage)
            layout(*AZone.FSelectedPage);
        // Unselected pages are laid out as well, which keeps the sizes nested in them current.
        for (auto& child : AZone.FZones)
            if (child.get() != AZone.FSelectedPage)
                layout(*child);
    }

    static void hide(TQZVDockZone& AZone)
    {
        AZone.FShowing = false;
        for (auto& child : AZone.FZones)
            hide(*child);
    }
};

// Recomputes the whole site: settles the density, cuts the auto-hide strips off the client
// rectangle, then lays out the tree in what remains. FLayingOut turns away nested calls, for
// instance from the density callback, and is cleared before the change events so that a handler
// may ask for another layout.
void TQZVDockSite::UpdateLayout(bool AFireChangeEvent, bool AActivate)
{
    // AActivate asks the drawing layer to activate a panel; the model has nothing to activate.
    (void)AActivate;
    if (!FHasWindow || FDestroying || FLayingOut || Loading())
        return;
    FLayingOut = true;

    TQZVDpiValue dpi = dpiClassOf(FPixelDensity);
    if (FManager && FManager->OnOverrideSiteDpi)
        FManager->OnOverrideSiteDpi(*this, dpi);
    // Must be taken before FDpi is replaced. Going from 96 to 144 gives 1.5; the next pass at the
    // same density gives 1, so sizes are scaled once per change.
    const double factor = double(dpiOf(dpi)) / dpiOf(FDpi);
    FDpi = dpi;
    FTree.Normalize();

    ZoneLayout layout;
    layout.Metrics = Metrics();
    layout.Factor = factor;

    QRect border = FClientRect;
    const int strip = layout.Metrics.AutoHideStripSize;
    // A strip takes room only while it holds a panel that is shown.
    auto has = [&](DockSide side) {
        for (TQZVDockZone* zone : FTree.FAutoHideZones[size_t(side)]) {
            std::vector<TQZVDockZone*> panels;
            zone->GetPanelZones(true, panels);
            for (TQZVDockZone* pz : panels)
                if (pz->FPanel->FPanelVisible)
                    return true;
        }
        return false;
    };
    for (QRect& r : FTree.FAutoHideStrips)
        r = QRect();
    // Order matters: top and bottom are cut first and span the full width, then left and right
    // take only the height left between them.
    if (has(DockSide::Top)) {
        FTree.FAutoHideStrips[size_t(DockSide::Top)] =
            QRect(border.left(), border.top(), border.width(), strip);
        border.setTop(border.top() + strip);
    }
    if (has(DockSide::Bottom)) {
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. With rows 0 to 599
        // and a strip of 24, the strip starts at 576 and the border then ends at 575.
        FTree.FAutoHideStrips[size_t(DockSide::Bottom)] =
            QRect(border.left(), border.bottom() + 1 - strip, border.width(), strip);
        border.setBottom(border.bottom() - strip);
    }
    if (has(DockSide::Left)) {
        FTree.FAutoHideStrips[size_t(DockSide::Left)] =
            QRect(border.left(), border.top(), strip, border.height());
        border.setLeft(border.left() + strip);
    }
    if (has(DockSide::Right)) {
        FTree.FAutoHideStrips[size_t(DockSide::Right)] =
            QRect(border.right() + 1 - strip, border.top(), strip, border.height());
        border.setRight(border.right() - strip);
    }
    // Opposite strips can exceed a small site: a width of 30 less two strips of 24 is -18, which
    // becomes 0.
    if (border.width() < 0)
        border.setWidth(0);
    if (border.height() < 0)
        border.setHeight(0);
    FTree.FBorderBounds = border;

    // An auto-hidden panel keeps the size it slides out to, in the current density.
    if (factor != 1) {
        for (size_t side = 0; side < 4; ++side) {
            // Only the dimension a panel slides along is scaled: width for left and right, height
            // for top and bottom. A width of 200 at factor 1.5 becomes 300.
            const bool across =
                DockSide(side) == DockSide::Left || DockSide(side) == DockSide::Right;
            for (TQZVDockZone* zone : FTree.FAutoHideZones[side]) {
                std::vector<TQZVDockZone*> panels;
                zone->GetPanelZones(true, panels);
                for (TQZVDockZone* pz : panels) {
                    QRect& b = pz->FPanel->FBounds;
                    if (across)
                        b.setWidth(scaled(b.width(), factor));
                    else
                        b.setHeight(scaled(b.height(), factor));
                }
            }
        }
    }

    TQZVDockZone& root = *FTree.Root();
    ZoneLayout::setBounds(root, border);
    // The root has no parent to set this, and FShowing is passed down from here.
    root.FShowing = true;
    layout.layout(root);
    FLayingOut = false;

    if (AFireChangeEvent && !FDestroying) {
        if (OnChange)
            OnChange(*this);
        if (FManager)
            FManager->FireLayoutChange();
    }
}

// Moves the boundary between the two zones beside a splitter and returns the distance really
// moved, which may be less than ADelta, or 0 if nothing changed. The index counts the splitters
// made by layoutSequence, so hidden children are not counted.
int TQZVDockZone::MoveSplitter(int AIndex, int ADelta)
{
    if ((FKind != zkHorz && FKind != zkVert) || AIndex < 0 || AIndex >= int(FSplitters.size()))
        return 0;
    TQZVDockZone* a = FSplitters[size_t(AIndex)].ZoneA;
    TQZVDockZone* b = FSplitters[size_t(AIndex)].ZoneB;
    const int sizeA = a->SizeInParent();
    const int total = sizeA + b->SizeInParent();
    const int min = TSeqHandler::MinSize;
    // Both zones must be able to keep MinSize; this also keeps the bounds of the clamp below in
    // order, which std::clamp requires.
    if (total < 2 * min)
        return 0;
    const int newA = std::clamp(sizeA + ADelta, min, total - min);
    const int moved = newA - sizeA;
    if (moved == 0)
        return 0;
    // The sum of the two stays, so the layout keeps every size as given; the fractions of two
    // proportional neighbours follow, so that a later resize of the site shares the same way.
    a->SetSizeInParent(newA);
    b->SetSizeInParent(total - newA);
    auto proportional = [](const TQZVDockZone* AZone) {
        return AZone->ResizeKind() == zrkProportional && !AZone->ContainSpace();
    };
    if (proportional(a) && proportional(b)) {
        // The pair's combined fraction is split by the new sizes, leaving the other zones' shares
        // alone. Fractions 0.3 and 0.2 with new sizes 100 and 100 become 0.25 each.
        const double both = a->FDSize + b->FDSize;
        a->FDSize = both * newA / total;
        b->FDSize = both - a->FDSize;
    }
    if (FTree->FSite)
        FTree->FSite->Changed();
    return moved;
}

// Works out where a zone dropped before or after this one would land, by running the sequence
// layout on a copy of the visible siblings plus one extra item. Nothing is written back to the
// zones. The result is empty unless the parent is a horizontal or vertical sequence.
QRect TQZVDockZone::PreviewInsertRect(bool AAfter, int APreferredExtent) const
{
    if (!FParent || (FParent->FKind != zkHorz && FParent->FKind != zkVert))
        return {};
    const bool horz = FParent->FKind == zkHorz;
    const TQZVDockStyleMetrics metrics =
        FTree->FSite ? FTree->FSite->Metrics() : TQZVDockStyleMetrics{};
    const QRect content = FParent->Bounds().marginsRemoved(metrics.ZoneMargins);
    const int extent = std::max(0, horz ? content.width() : content.height());

    std::vector<TSeqItem> items;
    int previewIndex = -1;
    for (const auto& child : FParent->FZones) {
        // The index counts visible siblings only, yet is still found when this zone itself is
        // hidden. It relies on this zone being among its parent's children.
        if (child.get() == this && !AAfter)
            previewIndex = int(items.size());
        if (child->ContainsVisibleContent()) {
            TSeqItem item;
            item.Data = child.get();
            item.Size = child->SizeInParent();
            item.DSize = child->FDSize;
            item.Kind = child->ContainSpace() ? sikSpace : sikProportional;
            items.push_back(item);
        }
        if (child.get() == this && AAfter)
            previewIndex = int(items.size());
    }
    TSeqItem preview;
    preview.Kind = sikPreserveSize;
    // The preview asks for at most half the extent: 200 wanted in 300 gives 150, and a negative
    // wish gives 0.
    preview.Size = std::min(std::max(APreferredExtent, 0), extent / 2);
    preview.DSize = 0;
    items.insert(items.begin() + previewIndex, preview);
    TSeqHandler::CalcLayout(items, extent, metrics.SplitterSize);

    int pos = horz ? content.left() : content.top();
    // Each item before the preview adds its size and one splitter, matching the positions
    // layoutSequence would give.
    for (int i = 0; i < previewIndex; ++i)
        pos += items[size_t(i)].Size + metrics.SplitterSize;
    const int size = items[size_t(previewIndex)].Size;
    return horz ? QRect(pos, content.top(), size, content.height())
                : QRect(content.left(), pos, content.width(), size);
}

} // namespace qzv
