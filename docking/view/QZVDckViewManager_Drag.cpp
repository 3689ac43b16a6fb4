// Dragging a panel by its caption or tab: the site view under the cursor shows its hot spots and
// a translucent preview of where the panel lands; a drop on a hot spot docks it there, a drop
// anywhere else floats it in a window of its own.
#include "QZVDckViewManager.h"
#include "QZVDckPanelFrame.h"

#include <QApplication>
#include <QKeyEvent>

namespace qzv {

const TQZVDockDropTarget& TQZVDockViewManager::DropTarget() const
{
    return *FTarget;
}

void TQZVDockViewManager::BeginDrag(TQZVDockPanel* APanel, const QPoint&)
{
    if (!APanel || !APanel->Site())
        return;
    FDragPanel = APanel;
    const TQZVDockPanelFrame* frame = FrameOf(APanel);
    FDragSize = frame && frame->width() > 0 ? frame->size() : QSize(300, 200);
    *FTarget = {};
    qApp->installEventFilter(this);
}

bool TQZVDockViewManager::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (FDragPanel && AEvent->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(AEvent)->key() == Qt::Key_Escape) {
        CancelDrag();
        return true;
    }
    return QObject::eventFilter(AWatched, AEvent);
}

void TQZVDockViewManager::DragTo(const QPoint& AGlobal)
{
    if (FDragPanel)
        UpdateDropTarget(AGlobal);
}

void TQZVDockViewManager::UpdateDropTarget(const QPoint& AGlobal)
{
    TQZVDockDropTarget target;
    TQZVDockSiteView* under = nullptr;
    // Floating windows lie above the main window: they are asked first.
    std::vector<TQZVDockSiteView*> order;
    for (TQZVDockSiteView* view : FViews)
        if (view->Site() && view->Site()->Floating())
            order.push_back(view);
    for (TQZVDockSiteView* view : FViews)
        if (view->Site() && !view->Site()->Floating())
            order.push_back(view);
    for (TQZVDockSiteView* view : order) {
        if (!view->isVisible() || !view->rect().contains(view->mapFromGlobal(AGlobal)))
            continue;
        // A floating window holding only the dragged panel cannot take it.
        const TQZVDockSite* site = view->Site();
        if (site == FDragPanel->Site() && site->Floating() && site->PanelCount() == 1)
            continue;
        under = view;
        break;
    }
    for (TQZVDockSiteView* view : FViews)
        if (view != under && !view->DragSpots().empty())
            view->SetDragFeedback({}, -1, {});
    if (under) {
        const QPoint local = under->mapFromGlobal(AGlobal);
        TQZVDockZone* zone = under->DropZoneAt(local);
        // Beside itself is where the panel already is.
        if (zone && zone->Kind() == zkPanel && zone->Panel() == FDragPanel)
            zone = nullptr;
        std::vector<TQZVDockHotSpot> spots = under->HotSpotsFor(zone);
        int active = -1;
        for (size_t i = 0; i < spots.size(); ++i)
            if (spots[i].Rect.contains(local))
                active = int(i);
        QRect preview;
        if (active >= 0) {
            target.View = under;
            target.Spot = spots[size_t(active)];
            preview = under->PreviewFor(target.Spot);
            target.Preview = preview;
        }
        under->SetDragFeedback(std::move(spots), active, preview);
    }
    *FTarget = target;
}

void TQZVDockViewManager::ClearFeedback()
{
    for (TQZVDockSiteView* view : FViews)
        view->SetDragFeedback({}, -1, {});
}

void TQZVDockViewManager::Drop(const QPoint& AGlobal)
{
    if (!FDragPanel)
        return;
    UpdateDropTarget(AGlobal);
    TQZVDockPanel* panel = FDragPanel;
    const TQZVDockDropTarget target = *FTarget;
    qApp->removeEventFilter(this);
    FDragPanel = nullptr;
    *FTarget = {};
    ClearFeedback();
    if (target.View && target.View->Site()) {
        target.View->Site()->DockPanel(panel, target.Spot.Zone, target.Spot.Align);
    } else if (panel->Site()->Floating() && panel->Site()->PanelCount() == 1) {
        // The only panel of a floating window: the window follows.
        if (TQZVFloatingForm* form = FloatingFormOf(panel->Site()))
            form->move(AGlobal - QPoint(form->width() / 2, 8));
    } else {
        FModel->FloatPanel(panel, QRect(AGlobal - QPoint(FDragSize.width() / 2, 8), FDragSize));
    }
    SyncAll();
    Activate(panel);
}

void TQZVDockViewManager::CancelDrag()
{
    qApp->removeEventFilter(this);
    FDragPanel = nullptr;
    *FTarget = {};
    ClearFeedback();
}

} // namespace qzv
