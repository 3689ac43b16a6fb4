// Panel frames: caption painting and the caption's buttons and drag.
#include "QZVDckPanelFrame.h"
#include "QZVDckViewManager.h"
#include "QZVDckViewStyle.h"

#include <docking/QZVDckSite.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qzv {

// The client is optional; without one the frame consists of its border and, for a tool panel, its
// caption. The layout has to exist before UpdateMargins, which sets the margins on it.
TQZVDockPanelFrame::TQZVDockPanelFrame(TQZVDockViewManager& AManager, TQZVDockPanel* APanel,
                                       QWidget* AClient, QWidget* AParent)
    : QWidget(AParent), FManager(AManager), FPanel(APanel), FClient(AClient)
{
    setObjectName(APanel->Name() + QStringLiteral("Frame"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    if (AClient)
        layout->addWidget(AClient);
    UpdateMargins();
}

// A panel that belongs to no site is measured at dv100.
TQZVDpiValue TQZVDockPanelFrame::Dpi() const
{
    return FPanel->Site() ? FPanel->Site()->Dpi() : dv100;
}

// Everything about the caption hangs on this: without it CaptionRect is empty, so both button
// rectangles are empty too, nothing of them is painted and no click can hit them.
bool TQZVDockPanelFrame::ShowsCaption() const
{
    return FPanel->ClientKind() == dkTool;
}

QRect TQZVDockPanelFrame::CaptionRect() const
{
    if (!ShowsCaption())
        return {};
    return QRect(0, 0, width(), ScaledSize(TQZVDockViewMetrics::CaptionHeight, Dpi()));
}

QRect TQZVDockPanelFrame::CloseButtonRect() const
{
    const QRect caption = CaptionRect();
    if (caption.isEmpty())
        return {};
    const int b = ScaledSize(TQZVDockViewMetrics::CaptionButton, Dpi());
    // Centres the button vertically and uses the same gap at the right edge. With a caption 22
    // high and 200 wide and a button of 16, the gap is 3 and the button covers 181 to 196. The + 1
    // is needed because right() is the last pixel, 199, and not the width.
    const int gap = (caption.height() - b) / 2;
    return QRect(caption.right() - gap - b + 1, caption.top() + gap, b, b);
}

QRect TQZVDockPanelFrame::PinButtonRect() const
{
    const QRect close = CloseButtonRect();
    if (close.isEmpty())
        return {};
    // Floating panels have no strip to pin to.
    if (FPanel->Site() && FPanel->Site()->Floating())
        return {};
    return close.translated(-close.width() - 2, 0);
}

// Leaves one pixel on each side for the border that paintEvent draws, and the caption's height at
// the top. Without a caption the top margin is 0.
void TQZVDockPanelFrame::UpdateMargins()
{
    const int top = ShowsCaption() ? ScaledSize(TQZVDockViewMetrics::CaptionHeight, Dpi()) : 0;
    layout()->setContentsMargins(1, top, 1, 1);
}

void TQZVDockPanelFrame::resizeEvent(QResizeEvent* AEvent)
{
    // The caption height depends on the site's DPI class, so it is worked out again with each
    // resize.
    UpdateMargins();
    QWidget::resizeEvent(AEvent);
}

void TQZVDockPanelFrame::paintEvent(QPaintEvent*)
{
    const TQZVDockViewStyle style = TQZVDockViewStyle::FromPalette(palette());
    QPainter p(this);
    p.fillRect(rect(), style.Background);
    p.setPen(style.Border);
    // drawRect with a one-pixel pen reaches one pixel beyond the given width and height, hence the
    // - 1.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QRect caption = CaptionRect();
    if (caption.isEmpty())
        return;
    const bool active = FManager.Model().ActivePanel() == FPanel;
    p.fillRect(caption, active ? style.ActiveCaption : style.Caption);
    const QColor text = active ? style.ActiveCaptionText : style.CaptionText;
    p.setPen(text);
    const int pad = ScaledSize(6, Dpi());
    const QRect pin = PinButtonRect();
    // The caption text ends before the leftmost button shown: the pin if there is one, otherwise
    // the close button.
    const int right = (pin.isEmpty() ? CloseButtonRect().left() : pin.left()) - pad;
    // On a very narrow frame the buttons leave no room, and the width is held at 0 instead of
    // going negative.
    const QRect textRect(caption.left() + pad, caption.top(), std::max(0, right - pad),
                         caption.height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(FPanel->Caption(), Qt::ElideRight, textRect.width()));

    // Glyphs drawn with lines so that they scale with the DPI class and need no image files.
    p.setRenderHint(QPainter::Antialiasing);
    // Scaling 15 and dividing by 10 allows line widths in tenths of a pixel: an unscaled 15 gives
    // 1.5. The line never gets thinner than 1.
    QPen pen(text, std::max(1.0, ScaledSize(15, Dpi()) / 10.0));
    p.setPen(pen);
    const QRectF close = QRectF(CloseButtonRect()).adjusted(4, 4, -4, -4);
    p.drawLine(close.topLeft(), close.bottomRight());
    p.drawLine(close.topRight(), close.bottomLeft());
    if (!pin.isEmpty()) {
        const QRectF r = QRectF(pin).adjusted(4, 3, -4, -3);
        const bool pinned = FPanel->Zone() && FPanel->Zone()->IsAutoHidden();
        if (pinned) {
            // Lying on its side: the panel slides away.
            const double cy = r.center().y();
            p.drawRect(QRectF(r.left() + r.width() * 0.35, cy - r.height() * 0.2,
                              r.width() * 0.5, r.height() * 0.4));
            p.drawLine(QPointF(r.left(), cy), QPointF(r.left() + r.width() * 0.35, cy));
            p.drawLine(QPointF(r.left() + r.width() * 0.35, r.top() + r.height() * 0.15),
                       QPointF(r.left() + r.width() * 0.35, r.bottom() - r.height() * 0.15));
        } else {
            const double cx = r.center().x();
            p.drawRect(QRectF(cx - r.width() * 0.2, r.top(), r.width() * 0.4, r.height() * 0.5));
            p.drawLine(QPointF(r.left() + r.width() * 0.15, r.top() + r.height() * 0.5),
                       QPointF(r.right() - r.width() * 0.15, r.top() + r.height() * 0.5));
            p.drawLine(QPointF(cx, r.top() + r.height() * 0.5), QPointF(cx, r.bottom()));
        }
    }
}

void TQZVDockPanelFrame::mousePressEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(AEvent);
        return;
    }
    const QPoint pos = AEvent->position().toPoint();
    // The panel is activated on any left press in the frame, before the buttons are tested.
    FManager.Activate(FPanel);
    if (CloseButtonRect().contains(pos)) {
        FManager.ClosePanel(FPanel);
        // Returns at once, so that the press is not also taken as the start of a drag; the buttons
        // lie inside the caption rectangle.
        return;
    }
    if (PinButtonRect().contains(pos)) {
        FManager.TogglePin(FPanel);
        return;
    }
    if (CaptionRect().contains(pos)) {
        // This merely arms the drag. It begins in mouseMoveEvent once the mouse has moved far
        // enough from FPressPos.
        FPressed = true;
        FPressPos = pos;
    }
}

void TQZVDockPanelFrame::mouseMoveEvent(QMouseEvent* AEvent)
{
    const QPoint global = AEvent->globalPosition().toPoint();
    if (FManager.Dragging()) {
        FManager.DragTo(global);
        return;
    }
    // The distance is the sum of both axes: with a start distance of 10, moving 6 across and 4
    // down is enough. Smaller movements remain a plain click.
    if (FPressed && (AEvent->position().toPoint() - FPressPos).manhattanLength() >=
                        QApplication::startDragDistance()) {
        FManager.BeginDrag(FPanel, global);
        // Passes on the current position right away, without waiting for the next mouse move.
        FManager.DragTo(global);
    }
}

void TQZVDockPanelFrame::mouseReleaseEvent(QMouseEvent* AEvent)
{
    // Cleared for any button, so a later move cannot start a drag from an old press. Dropping is
    // reserved for the left button.
    FPressed = false;
    if (FManager.Dragging() && AEvent->button() == Qt::LeftButton)
        FManager.Drop(AEvent->globalPosition().toPoint());
}

// Replaces Qt's default, which would treat the second press like a single one, so the double click
// does not arm a drag.
void TQZVDockPanelFrame::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    // A double click on the caption floats a docked panel where it is.
    if (!CaptionRect().contains(AEvent->position().toPoint()) || !FPanel->Site() ||
        FPanel->Site()->Floating())
        return;
    // The floating rectangle is the frame's present place and size in screen coordinates. The call
    // goes to the model, so SyncAll follows to bring the widgets in line with it.
    FManager.Model().FloatPanel(FPanel, QRect(mapToGlobal(QPoint(0, 0)), size()));
    FManager.SyncAll();
}

} // namespace qzv

#include "moc_QZVDckPanelFrame.cpp"
