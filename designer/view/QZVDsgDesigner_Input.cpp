// The design hook: the designer's filter over the designed widgets' events; mouse, keyboard
// and the drags (rubber band, move, resize, insert) with align lines and the grid.
#include "QZVDsgDesigner.h"

#include "QZVDsgServices.h"
#include "QZVDsgViewConsts.h"

#include <platform/vcl/Controls.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace qzv {

namespace {

// A drag's rectangle starts being aligned to its neighbours once it moved this far, and an
// edge snaps to a neighbour's edge that is nearer than kAlignReach.
constexpr int kAlignStart = 3;
constexpr int kAlignReach = 6;

// Halves round away from zero, the same way on both sides: with a step of 8, 11 gives 8, 12 gives
// 16 and -12 gives -16. AStep must not be zero.
int roundToStep(int AValue, int AStep)
{
    const double steps = std::round(double(AValue) / AStep);
    return int(steps) * AStep;
}

// The remainder is brought into 0..AStep-1 first, because % keeps the sign of a negative value.
// With a step of 8, -3 has remainder 5 and gives -8, where plain integer division would round it
// up to 0.
int floorToStep(int AValue, int AStep)
{
    const int remainder = ((AValue % AStep) + AStep) % AStep;
    return AValue - remainder;
}

// Takes the corners in either order. QRect's two-point constructor counts both corners as inside,
// so the size is one more than the difference: (10,10) and (4,20) give a rectangle at (4,10) of 7
// by 11, and two equal points give 1 by 1.
QRect normalized(QPoint A, QPoint B)
{
    return QRect(QPoint(std::min(A.x(), B.x()), std::min(A.y(), B.y())),
                 QPoint(std::max(A.x(), B.x()), std::max(A.y(), B.y())));
}

// Edges as exclusive coordinates (left + width), as the form file counts them.
int rightOf(const QRect& R) { return R.x() + R.width(); }
int bottomOf(const QRect& R) { return R.y() + R.height(); }

} // namespace

bool AcceptsControls(const TControl* AControl)
{
    // Controls that hold others on the platform: forms, frames, panels and group boxes (not
    // radio groups, whose buttons are their own).
    static const char* const holders[] = {"qzv::TCustomForm", "qzv::TCustomFrame", "qzv::TPanel"};
    // inherits() compares class names along the meta-object chain, so descendants of a listed
    // class are accepted as well, and the names must carry the namespace.
    for (const char* name : holders)
        if (AControl->inherits(name))
            return true;
    return AControl->inherits("qzv::TGroupBox") && !AControl->inherits("qzv::TRadioGroup");
}

// Runs an edit and turns its exception into a reported message. The callers are event handlers,
// and an exception must not travel on through Qt's event dispatch. An exception of some other type
// than these two still passes through.
template <class F> void TQZVDesigner::guardedEdit(F&& AFunction)
{
    try {
        AFunction();
    } catch (const Exception& e) {
        reportError(e.Message());
    } catch (const std::exception& e) {
        reportError(QString::fromUtf8(e.what()));
    }
}

// Climbs from the object to the surface by parent widgets; the surface counts as inside itself.
bool TQZVDesigner::isInsideRoot(QObject* AObject) const
{
    QWidget* surface = SurfaceWidget();
    if (!surface || !AObject->isWidgetType())
        return false;
    for (auto* widget = static_cast<QWidget*>(AObject); widget; widget = widget->parentWidget()) {
        // Tested before isWindow(), because the surface may itself be a window. Any other window
        // met on the way, such as a context menu parented to the surface, ends the climb and keeps
        // its normal input.
        if (widget == surface)
            return true;
        if (widget->isWindow())
            return false;
    }
    return false;
}

// Returning true ends the event here, so the designed widget does not react to it; returning false
// lets the widget handle it as usual.
bool TQZVDesigner::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // A cheap sieve by type, so that the climb through the parents in isInsideRoot is done just
    // for the events that the second switch deals with.
    switch (AEvent->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::Paint:
    case QEvent::Resize:
    case QEvent::ChildAdded:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        break;
    default:
        return false;
    }
    // The overlay is a child of the surface and would count as inside the root, but it is the
    // designer's own and has to paint itself normally.
    if (!FActive || AWatched == FOverlay.data() || !isInsideRoot(AWatched))
        return false;
    auto* widget = static_cast<QWidget*>(AWatched);
    QWidget* surface = SurfaceWidget();
    switch (AEvent->type()) {
    case QEvent::Paint:
        // The widget paints inside this call, so true is returned afterwards; false would make it
        // paint a second time. The grid follows the surface's own painting, which would otherwise
        // cover it, and child widgets are painted later, over the dots.
        paintGuarded(widget, AEvent);
        if (widget == surface)
            paintGrid(widget);
        return true;
    case QEvent::Resize:
    case QEvent::ChildAdded:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // The overlay follows the surface's size and has to be raised again above a newly added
        // child. A focus change matters on every widget inside, since the handle colours depend on
        // the focus.
        if (widget == surface || AEvent->type() == QEvent::FocusIn || AEvent->type() == QEvent::FocusOut)
            updateOverlay();
        return false;
    case QEvent::MouseButtonPress:
        guardedEdit([&] { mousePress(static_cast<QMouseEvent*>(AEvent)); });
        return true;
    case QEvent::MouseMove:
        guardedEdit([&] { mouseMove(static_cast<QMouseEvent*>(AEvent)); });
        return true;
    case QEvent::MouseButtonRelease:
        guardedEdit([&] { mouseRelease(static_cast<QMouseEvent*>(AEvent)); });
        return true;
    case QEvent::MouseButtonDblClick:
        guardedEdit([&] { mouseDoubleClick(static_cast<QMouseEvent*>(AEvent)); });
        return true;
    case QEvent::ShortcutOverride:
        // The designer's keys go to the designer, not to the application's shortcuts.
        AEvent->accept();
        // Qt answers an accepted override by sending the key as an ordinary KeyPress, which then
        // arrives at the case below.
        return true;
    case QEvent::KeyPress:
        // The result of keyPress is dropped: a key that the designer does not know is swallowed
        // too and does not reach the designed control.
        guardedEdit([&] { keyPress(static_cast<QKeyEvent*>(AEvent)); });
        return true;
    case QEvent::ContextMenu: {
        auto* event = static_cast<QContextMenuEvent*>(AEvent);
        const QPoint pos = surface->mapFromGlobal(event->globalPos());
        // The point (-1, -1) tells showContextMenu to choose the place itself, as a keyboard
        // request has no useful mouse position.
        guardedEdit([&] { showContextMenu(event->reason() == QContextMenuEvent::Keyboard ? QPoint(-1, -1) : pos); });
        return true;
    }
    default:
        return true;  // wheel, key release, drops: the designed controls see no input
    }
}

void TQZVDesigner::paintGuarded(QWidget* AWidget, QEvent* AEvent)
{
    // QObject::event is public: the widget paints itself as usual, but an exception from its
    // own painting code stops here, and the control is shown crossed out.
    try {
        // A direct call to event() does not pass through the event filters, so it does not come
        // back into eventFilter.
        static_cast<QObject*>(AWidget)->event(AEvent);
        return;
    } catch (...) {
    }
    QPainter painter(AWidget);
    // A one pixel pen draws an outline one pixel wider and higher than its rectangle. For a widget
    // of 100 by 20 the area is 99 by 19, and its outline ends on the last visible column and row.
    const QRect area = AWidget->rect().adjusted(0, 0, -1, -1);
    painter.fillRect(area, AWidget->palette().color(QPalette::Window));
    painter.setPen(QPen(QColor(0xC0, 0x20, 0x20), 1));
    painter.drawRect(area);
    painter.drawLine(area.topLeft(), area.bottomRight());
    painter.drawLine(area.bottomLeft(), area.topRight());
}

// Finds where a new control would go: the control itself if it can hold others, else the nearest
// ancestor that can, else the root.
TWinControl* TQZVDesigner::containerAt(TControl* AControl) const
{
    for (TControl* control = AControl; control; control = control->Parent()) {
        auto* win = qobject_cast<TWinControl*>(control);
        if (!win || !AcceptsControls(win))
            continue;
        // An inlined frame is passed over in favour of its parent, unless that frame is the root
        // being designed.
        if (win != Root() && (win->ComponentState() & TComponentStateFlag::csInline))
            continue;
        return win;
    }
    return Root();
}

// Returns the index of the handle under a surface position, which is also its pp value, or -1.
// Handles can be grabbed just when a single visual control other than the root is selected.
int TQZVDesigner::handleAt(QPoint APos) const
{
    if (FSelected.size() != 1 || FSelected.front() == Root() || isNonvisual(FSelected.front()))
        return -1;
    const std::vector<QRect> handles = HandleRects(FSelected.front());
    // Each handle is enlarged by one pixel on every side, so a 6 pixel handle is hit over 8
    // pixels. Where the handles of a tiny control overlap, the lowest index wins.
    for (int i = 0; i < int(handles.size()); ++i)
        if (!handles[size_t(i)].isEmpty() && handles[size_t(i)].adjusted(-1, -1, 1, 1).contains(APos))
            return i;
    return -1;
}

// Tries the meanings of a press in a fixed order: sizing by a handle, inserting, changing the
// selection with Shift, a rubber band, and last selecting and moving. The drag fields set here are
// what mouseMove and finishDrag work from.
void TQZVDesigner::mousePress(QMouseEvent* AEvent)
{
    // A second button pressed during a drag must not restart it or change the selection under it.
    if (FDrag != Drag::None)
        return;
    TWinControl* root = Root();
    // The event may come from any nested widget, with a position local to that one. Going through
    // global coordinates puts all drag positions into the surface's coordinates.
    const QPoint pos = SurfaceWidget()->mapFromGlobal(AEvent->globalPosition().toPoint());
    const bool left = AEvent->button() == Qt::LeftButton;
    if (!left && AEvent->button() != Qt::RightButton)
        return;
    const Qt::KeyboardModifiers modifiers = AEvent->modifiers();
    if (SurfaceWidget()->focusPolicy() != Qt::NoFocus)
        SurfaceWidget()->setFocus(Qt::MouseFocusReason);

    // A handle of the one selected control starts sizing it.
    if (left) {
        const int handle = handleAt(pos);
        // A control locked against sizing falls through to the normal hit test, so a press on its
        // handle can still select or move.
        if (handle >= 0 && !(lockOf(FSelected.front()) & lmNoResize)) {
            FDrag = Drag::Resize;
            FDragHandle = handle;
            FDragStart = pos;
            // The rectangle at the press is kept unchanged, and each move is computed from it with
            // the whole offset. Rounding and snapping therefore do not add up over many mouse
            // moves.
            FDragStartRect = ComponentRect(FSelected.front());
            FDragRect = FDragStartRect;
            FDragContainer = parentOf(FSelected.front());
            FDragItems = {FSelected.front()};
            FDragOffset = {};
            FAlignOn = false;
            updateOverlay();
            return;
        }
    }

    TComponent* hit = ComponentAtPos(pos);
    auto* hitControl = qobject_cast<TControl*>(hit);

    // With the palette's class chosen, a press starts inserting it.
    if (left) {
        // A press on a non-visual component or on nothing inserts into the root.
        TWinControl* container = hitControl ? containerAt(hitControl) : root;
        if (container && !(lockOf(container) & lmNoInsertIn)) {
            const TMetaClass* insertClass = nullptr;
            DoComponentInserting(insertClass);
            // The class is asked for at each left press that gets this far, and null is the answer
            // that lets the press go on to select.
            if (insertClass) {
                FDrag = Drag::Insert;
                FInsertClass = insertClass;
                FDragContainer = container;
                // The inserted control starts on the grid point at or before the press.
                const QPoint origin = originOf(container);
                // Steps are counted from the container's origin, since a control's position is
                // relative to its parent. With the origin at (20,10), a step of 8 and a press at
                // (37,29), the local point (17,19) becomes (16,16), so the drag starts at (36,26).
                QPoint start = pos - origin;
                if (FSnapToGrid)
                    start = QPoint(floorToStep(start.x(), FGrid.XStep()), floorToStep(start.y(), FGrid.YStep()));
                FDragStart = start + origin;
                FDragOffset = {};
                // If the button is released without a move, this 1 by 1 rectangle is what
                // InsertComponent receives.
                FDragRect = QRect(FDragStart, QSize(1, 1));
                updateOverlay();
                return;
            }
        }
    }
    if (!hit)
        return;

    QList<TComponent*> selected = SelectedComponents();
    // Shift toggles the component in the selection and starts no drag. The root is not kept
    // together with other components: it leaves when another is added and returns when the last
    // one is taken out.
    if (modifiers & Qt::ShiftModifier) {
        if (hit == root) {
            if (selected.isEmpty())
                selected.append(root);
        } else if (selected.contains(hit)) {
            selected.removeAll(hit);
        } else {
            selected.removeAll(root);
            selected.append(hit);
        }
        if (selected.isEmpty())
            selected.append(root);
        setSelected(selected);
        return;
    }
    // Ctrl allows a rubber band to start on top of a control, where a plain press would move it.
    if (hit == root || (modifiers & Qt::ControlModifier)) {
        setSelected({root});
        if (left) {
            FDrag = Drag::RubberBand;
            // With Ctrl over a panel the band collects the panel's children; otherwise it collects
            // those of the root.
            FDragContainer = (modifiers & Qt::ControlModifier) && hitControl ? containerAt(hitControl) : root;
            FDragStart = pos;
            FDragOffset = {};
            FDragRect = QRect(pos, QSize(1, 1));
            updateOverlay();
        }
        return;
    }
    if (!selected.contains(hit)) {
        selected = {hit};
    } else {
        // A press on a member of the selection keeps the others, but just those with the same
        // parent: the drag has one container, and a child selected along with its parent would be
        // shifted twice. The pressed component goes to the end, so A, B, C with A pressed becomes
        // B, C, A.
        TWinControl* parent = parentOf(hit);
        selected.removeIf([&](TComponent* c) { return c == root || parentOf(c) != parent; });
        selected.removeAll(hit);
        selected.append(hit);
    }
    if (left && !(lockOf(hit) & lmNoMove)) {
        // Locked components drop out of the selection as well as the move. The pressed one is
        // known to be unlocked here, so the list does not become empty.
        selected.removeIf([&](TComponent* c) { return (lockOf(c) & lmNoMove) != 0; });
        setSelected(selected);
        FDrag = Drag::Move;
        FDragItems = selected;
        FDragContainer = parentOf(hit);
        FDragStart = pos;
        FDragOffset = {};
        // The box around all moved components is aligned and snapped as one, so they keep their
        // distances to each other. The null rectangle stands for no component taken yet.
        QRect bounds;
        for (TComponent* component : FDragItems)
            bounds = bounds.isNull() ? ComponentRect(component) : bounds.united(ComponentRect(component));
        FDragStartRect = bounds;
        FDragRect = bounds;
        FAlignOn = false;
        FPressPending = true;
        updateOverlay();
        return;
    }
    setSelected(selected);
}

// Computes the rectangle for a given offset from the state at the press, without changing
// anything. virtualCursor calls it with trial offsets before the final one is known.
QRect TQZVDesigner::draggedRect(QPoint AOffset) const
{
    switch (FDrag) {
    case Drag::Move:
        return FDragStartRect.translated(AOffset);
    case Drag::Resize: {
        int l = FDragStartRect.x(), t = FDragStartRect.y();
        // Exclusive edges let a side move alone and make the width a plain difference.
        int r = rightOf(FDragStartRect), b = bottomOf(FDragStartRect);
        switch (FDragHandle) {
        case ppTopLeft: l += AOffset.x(); t += AOffset.y(); break;
        case ppTop: t += AOffset.y(); break;
        case ppTopRight: t += AOffset.y(); r += AOffset.x(); break;
        case ppRight: r += AOffset.x(); break;
        case ppBottomRight: r += AOffset.x(); b += AOffset.y(); break;
        case ppBottom: b += AOffset.y(); break;
        case ppBottomLeft: b += AOffset.y(); l += AOffset.x(); break;
        case ppLeft: l += AOffset.x(); break;
        default: break;
        }
        // Dragging an edge past the opposite one flips the rectangle.
        return QRect(std::min(l, r), std::min(t, b), std::abs(r - l), std::abs(b - t));
    }
    case Drag::Insert:
    case Drag::RubberBand:
        return normalized(FDragStart, FDragStart + AOffset);
    default:
        return {};
    }
}

// Turns the cursor position into the offset that the drag really uses. Neighbours' edges are tried
// first, then the grid on each axis that found no neighbour. It also rebuilds FAlignLines for the
// overlay and may switch FAlignOn on.
QPoint TQZVDesigner::virtualCursor(QPoint ACursor)
{
    QPoint offset = ACursor - FDragStart;
    if (FDrag == Drag::Resize) {
        // The middle handles of an edge move that edge only.
        if (FDragHandle == ppTop || FDragHandle == ppBottom)
            offset.setX(0);
        if (FDragHandle == ppLeft || FDragHandle == ppRight)
            offset.setY(0);
    }
    FAlignLines.clear();
    bool alignedX = false, alignedY = false;
    if (FShowAlignLines && (FDrag == Drag::Move || FDrag == Drag::Resize) && FDragContainer) {
        const QRect moved = draggedRect(offset);
        // Once switched on, alignment stays on for the rest of the drag, even when the rectangle
        // comes back near its start. Before that, a small movement would be pulled straight to a
        // neighbour.
        if (!FAlignOn)
            FAlignOn = std::abs(moved.x() - FDragStartRect.x()) >= kAlignStart
                || std::abs(moved.y() - FDragStartRect.y()) >= kAlignStart
                || std::abs(rightOf(moved) - rightOf(FDragStartRect)) >= kAlignStart
                || std::abs(bottomOf(moved) - bottomOf(FDragStartRect)) >= kAlignStart;
        if (FAlignOn) {
            // Which edges the drag moves.
            bool leftEdge = true, rightEdge = true, topEdge = true, bottomEdge = true;
            if (FDrag == Drag::Resize) {
                leftEdge = FDragHandle == ppTopLeft || FDragHandle == ppBottomLeft || FDragHandle == ppLeft;
                rightEdge = FDragHandle == ppTopRight || FDragHandle == ppBottomRight || FDragHandle == ppRight;
                topEdge = FDragHandle == ppTopLeft || FDragHandle == ppTop || FDragHandle == ppTopRight;
                bottomEdge = FDragHandle == ppBottomLeft || FDragHandle == ppBottom || FDragHandle == ppBottomRight;
            }
            // The reach is the first distance to beat and the comparison is strict: an edge 5
            // pixels away snaps, one 6 pixels away does not, and of equal distances the first
            // found stays.
            int bestX = kAlignReach, bestY = kAlignReach, shiftX = 0, shiftY = 0;
            QRect matchX, matchY;
            bool matchXLeft = true, matchYTop = true;
            for (int i = 0; i < FDragContainer->ControlCount(); ++i) {
                TControl* sibling = FDragContainer->Controls(i);
                // Selected siblings are left out because they belong to the drag themselves and
                // are no fixed reference.
                if (!isDesignable(sibling) || std::find(FSelected.begin(), FSelected.end(), sibling) != FSelected.end())
                    continue;
                const QRect other = ComponentRect(sibling);
                // Both vertical edges compete for one best distance, and so do both horizontal
                // ones. If the left edge is 3 pixels from a sibling's left and the right edge 2
                // pixels from its right, the right edge wins and the shift is 2.
                const auto tryEdge = [](int AMine, int AOther, int& ABest, int& AShift) {
                    const int distance = AOther - AMine;
                    if (std::abs(distance) < ABest) {
                        ABest = std::abs(distance);
                        AShift = distance;
                        return true;
                    }
                    return false;
                };
                if (leftEdge && tryEdge(moved.x(), other.x(), bestX, shiftX))
                    matchX = other, matchXLeft = true;
                if (rightEdge && tryEdge(rightOf(moved), rightOf(other), bestX, shiftX))
                    matchX = other, matchXLeft = false;
                if (topEdge && tryEdge(moved.y(), other.y(), bestY, shiftY))
                    matchY = other, matchYTop = true;
                if (bottomEdge && tryEdge(bottomOf(moved), bottomOf(other), bestY, shiftY))
                    matchY = other, matchYTop = false;
            }
            // A best distance still equal to the reach means that no edge matched on this axis.
            if (bestX < kAlignReach) {
                alignedX = true;
                offset.rx() += shiftX;
            }
            if (bestY < kAlignReach) {
                alignedY = true;
                offset.ry() += shiftY;
            }
            // Computed again with the shifts included, so that the lines span the rectangle where
            // it will really be drawn.
            const QRect aligned = draggedRect(offset);
            if (alignedX) {
                // The line lies just outside the matched edge: one pixel before a left edge, or on
                // the exclusive right coordinate, which is already the first pixel beyond.
                const int x = matchXLeft ? matchX.x() - 1 : rightOf(matchX);
                FAlignLines.push_back({true, x, std::min(aligned.y(), matchX.y()),
                                       std::max(bottomOf(aligned), bottomOf(matchX))});
            }
            if (alignedY) {
                const int y = matchYTop ? matchY.y() - 1 : bottomOf(matchY);
                FAlignLines.push_back({false, y, std::min(aligned.x(), matchY.x()),
                                       std::max(rightOf(aligned), rightOf(matchY))});
            }
        }
    }
    // An aligned axis is left alone, as rounding would pull it off the neighbour again. The offset
    // is rounded, not the position: with a step of 8, a control at 5 dragged by 10 moves by 8 to
    // 13 and keeps its distance from the grid.
    if (FSnapToGrid && FDrag != Drag::RubberBand) {
        if (!alignedX)
            offset.setX(roundToStep(offset.x(), FGrid.XStep()));
        if (!alignedY)
            offset.setY(roundToStep(offset.y(), FGrid.YStep()));
    }
    return offset;
}

void TQZVDesigner::mouseMove(QMouseEvent* AEvent)
{
    if (FDrag == Drag::None)
        return;
    const QPoint pos = SurfaceWidget()->mapFromGlobal(AEvent->globalPosition().toPoint());
    // The offset is stored as well as the rectangle: the overlay shifts each moved item by it, and
    // finishDrag hands it to moveBy.
    FDragOffset = virtualCursor(pos);
    FDragRect = draggedRect(FDragOffset);
    QString hint;
    switch (FDrag) {
    case Drag::Move:
    {
        // The hint gives the position relative to the container, in the same terms as a control's
        // own Left and Top.
        const QPoint local = FDragRect.topLeft() - (FDragContainer ? originOf(FDragContainer) : QPoint());
        hint = QString::fromUtf16(dsg_msg::HintMove).arg(local.x()).arg(local.y());
        break;
    }
    case Drag::Resize:
    case Drag::Insert:
        hint = QString::fromUtf16(dsg_msg::HintSize).arg(FDragRect.width()).arg(FDragRect.height());
        break;
    default:
        break;
    }
    if (OnDragHint && !hint.isEmpty())
        OnDragHint(this, hint);
    updateOverlay();
}

// Without a drag, a right release opens the menu; the press before it has already set the
// selection.
void TQZVDesigner::mouseRelease(QMouseEvent* AEvent)
{
    if (FDrag == Drag::None) {
        if (AEvent->button() == Qt::RightButton)
            showContextMenu(SurfaceWidget()->mapFromGlobal(AEvent->globalPosition().toPoint()));
        return;
    }
    // Releasing another button during a drag does not end it.
    if (AEvent->button() != Qt::LeftButton)
        return;
    finishDrag(true);
}

void TQZVDesigner::mouseDoubleClick(QMouseEvent* AEvent)
{
    // Qt delivers the second press of a double click as this event instead of a press, so no drag
    // is started by it and the release that follows finds none to finish.
    if (FDrag != Drag::None || AEvent->button() != Qt::LeftButton)
        return;
    DoDblClick();
}

// The service is asked first and the event handler is called in any case, so both can react to one
// double click.
void TQZVDesigner::DoDblClick()
{
    if (FServiceProvider && (FServiceOptions & dsoUseObjEditService) && DefaultComponent())
        if (auto* service = FServiceProvider->Services().Find<IQZVObjEditService>())
            service->DblClicked(this, DefaultComponent());
    if (OnDblClick)
        OnDblClick(this);
}

// The service fills in the class first; the event handler then gets the same variable and can
// replace or clear the choice. If neither sets it, the caller's null stays and nothing is
// inserted.
void TQZVDesigner::DoComponentInserting(const TMetaClass*& AComponentClass)
{
    if (FServiceProvider && (FServiceOptions & dsoUseCompInsertionService))
        if (auto* service = FServiceProvider->Services().Find<IQZVCompInsService>())
            service->Inserting(this, AComponentClass);
    if (OnComponentInserting)
        OnComponentInserting(this, AComponentClass);
}

void TQZVDesigner::DoComponentInserted(TComponent* AComponent)
{
    if (FServiceProvider && (FServiceOptions & dsoUseCompInsertionService))
        if (auto* service = FServiceProvider->Services().Find<IQZVCompInsService>())
            service->Inserted(this);
    if (OnComponentInserted)
        OnComponentInserted(this);
    if (OnComponentInsertedEx)
        OnComponentInsertedEx(this, AComponent);
}

void TQZVDesigner::CancelMode()
{
    if (FDrag != Drag::None)
        finishDrag(false);
}

// Ends the drag in both outcomes. The state is copied to locals and FDrag reset before anything is
// applied, because the hint handler and the edits below run other code that must find the designer
// idle.
void TQZVDesigner::finishDrag(bool AApply)
{
    const Drag drag = std::exchange(FDrag, Drag::None);
    const QPoint offset = FDragOffset;
    const QRect rect = FDragRect;
    // A guarded pointer, since the hint handler is called before the container is used; if the
    // container is destroyed meanwhile, the drag is dropped.
    QPointer<TWinControl> container = FDragContainer;
    const QList<TComponent*> items = FDragItems;
    FDragItems.clear();
    FAlignLines.clear();
    FPressPending = false;
    if (OnDragHint)
        OnDragHint(this, QString());
    updateOverlay();
    // No control has had its bounds changed during the drag, so a cancel has nothing to put back.
    if (!AApply || !container)
        return;
    switch (drag) {
    case Drag::RubberBand: {
        // The root is the answer for a band that touches nothing; it is removed again as soon as
        // something else was caught.
        QList<TComponent*> selected{Root()};
        const auto touches = [&](const QRect& ARect) {
            // Edges count: a band that reaches a control's edge takes it.
            return ARect.x() <= rightOf(rect) && rect.x() <= rightOf(ARect) && ARect.y() <= bottomOf(rect)
                && rect.y() <= bottomOf(ARect);
        };
        for (int i = 0; i < container->ControlCount(); ++i) {
            TControl* child = container->Controls(i);
            if (isDesignable(child) && touches(ComponentRect(child)))
                selected.append(child);
        }
        // Icons of non-visual components lie on the root, so a band inside a panel does not take
        // them.
        if (container == Root())
            for (TComponent* icon : NonvisualComponents())
                if (touches(ComponentRect(icon)))
                    selected.append(icon);
        if (selected.size() > 1)
            selected.removeAll(Root());
        setSelected(selected);
        break;
    }
    case Drag::Move:
        // A plain click ends here with a zero offset and must not leave a step in the history.
        if (!offset.isNull())
            moveBy(items, offset.x(), offset.y());
        break;
    case Drag::Resize: {
        if (items.isEmpty() || rect == FDragStartRect)
            break;
        auto* control = qobject_cast<TControl*>(items.first());
        if (!control)
            break;
        // The dragged rectangle is in surface coordinates, while SetBounds expects those of the
        // parent. With the parent's origin at (20,10), a rectangle at (50,40) is set as (30,30).
        const QPoint origin = control->Parent() ? originOf(control->Parent()) : QPoint();
        FHistory->BeginChange(QString::fromUtf16(dsg_msg::StepSize), {control}, true);
        control->SetBounds(rect.x() - origin.x(), rect.y() - origin.y(), rect.width(), rect.height());
        FHistory->EndChange();
        modified();
        break;
    }
    case Drag::Insert: {
        // The class is taken out of the field, so one press inserts one component.
        const TMetaClass* insertClass = std::exchange(FInsertClass, nullptr);
        if (insertClass)
            InsertComponent(insertClass, container, rect);
        break;
    }
    default:
        break;
    }
}

// ---- keyboard ----

bool TQZVDesigner::keyPress(QKeyEvent* AEvent)
{
    const int key = AEvent->key();
    // Other modifier bits are masked off. The keypad flag, for one, would make the exact
    // comparisons below fail for arrow keys that carry it.
    const Qt::KeyboardModifiers modifiers = AEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool ctrl = modifiers == Qt::ControlModifier;
    const bool shift = modifiers == Qt::ShiftModifier;
    const bool ctrlShift = modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    const bool plain = modifiers == Qt::NoModifier;
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // The drag is given up first, since it refers to the selection that is about to change.
        CancelMode();
        // Shift+Tab usually arrives from Qt as Key_Backtab; Tab with Shift still set is treated
        // the same way.
        selectNextInOrder(key == Qt::Key_Tab && !shift);
        return true;
    case Qt::Key_Escape:
        // During a drag Escape cancels it and keeps the selection. Otherwise each press climbs one
        // level, ending at the root.
        if (FDrag != Drag::None) {
            CancelMode();
        } else if (TComponent* current = DefaultComponent(); current && current != Root()) {
            TControl* parent = parentOf(current);
            parent = resolve(parent);
            setSelected({parent ? static_cast<TComponent*>(parent) : Root()});
        }
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
        const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
        if (FDrag != Drag::None)
            return true;
        // Plain arrows move the selection to a neighbour, Ctrl moves the components by 1 and Shift
        // changes their size by 1.
        if (plain)
            selectNeighbour(key);
        else if (ctrl)
            nudge(dx, dy, false);
        else if (shift)
            nudge(dx, dy, true);
        return true;
    }
    case Qt::Key_Delete:
        if (plain)
            DeleteSelectedComponents();
        return true;
    case Qt::Key_A:
        if (ctrl)
            SelectAll();
        return true;
    case Qt::Key_C:
        if (ctrl && CanCopyToClipboard())
            CopyToClipboard();
        return true;
    case Qt::Key_X:
        if (ctrl && CanCutToClipboard())
            CutToClipboard();
        return true;
    case Qt::Key_V:
        if (ctrl && CanPasteFromClipboard())
            PasteFromClipboard();
        return true;
    case Qt::Key_Z:
        if (ctrl)
            Undo();
        else if (ctrlShift)
            Redo();
        return true;
    case Qt::Key_Y:
        if (ctrl)
            Redo();
        return true;
    case Qt::Key_Menu:
        showContextMenu(QPoint(-1, -1));
        return true;
    default:
        return false;
    }
}

// Walks the root's components as a ring and selects the next one that can be designed. With the
// root selected or nothing else to select, the selection stays.
void TQZVDesigner::selectNextInOrder(bool AForward)
{
    TComponent* current = DefaultComponent();
    if (!current || current == Root())
        return;
    const QList<TComponent*> all = rootComponents();
    const int start = all.indexOf(current);
    if (start < 0)
        return;
    const int count = int(all.size());
    for (int step = 1; step < count; ++step) {
        // The second modulo brings a negative index back into range: from 0 backwards in a list of
        // 5, -1 becomes 4.
        const int i = ((start + (AForward ? step : -step)) % count + count) % count;
        if (IsDesignComponent(all[i])) {
            setSelected({all[i]});
            return;
        }
    }
}

// Picks the nearest sibling in the arrow's direction. Distance is measured from the middle of the
// edge facing that way to the candidate's nearest edge.
void TQZVDesigner::selectNeighbour(int AKey)
{
    TComponent* current = DefaultComponent();
    if (!current || current == Root())
        return;
    TWinControl* parent = parentOf(current);
    QList<TComponent*> candidates;
    for (int i = 0; parent && i < parent->ControlCount(); ++i)
        if (parent->Controls(i) != current && isDesignable(parent->Controls(i)))
            candidates.append(parent->Controls(i));
    if (parent == Root())
        for (TComponent* icon : NonvisualComponents())
            if (icon != current)
                candidates.append(icon);
    const QRect from = ComponentRect(current);
    // The leading edge's middle and the direction, as (along, across) axes.
    const bool horizontal = AKey == Qt::Key_Left || AKey == Qt::Key_Right;
    const int sign = (AKey == Qt::Key_Right || AKey == Qt::Key_Down) ? 1 : -1;
    const QPoint centre = from.center();
    const int lead = horizontal ? (sign > 0 ? rightOf(from) : from.x()) : (sign > 0 ? bottomOf(from) : from.y());
    const QPoint edgeMiddle = horizontal ? QPoint(lead, centre.y()) : QPoint(centre.x(), lead);
    TComponent* best = nullptr;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (TComponent* candidate : candidates) {
        const QRect r = ComponentRect(candidate);
        const int nearAlong = horizontal ? (sign > 0 ? r.x() : rightOf(r)) : (sign > 0 ? r.y() : bottomOf(r));
        const int farAcrossLow = horizontal ? r.y() : r.x();
        const int farAcrossHigh = horizontal ? bottomOf(r) : rightOf(r);
        const int myAcrossLow = horizontal ? from.y() : from.x();
        const int myAcrossHigh = horizontal ? bottomOf(from) : rightOf(from);
        const bool beyond = sign > 0 ? nearAlong >= lead : nearAlong <= lead;
        const int along = std::abs(nearAlong - lead);
        const int middleAcross = horizontal ? edgeMiddle.y() : edgeMiddle.x();
        // Stays 0 when the middle of the edge falls within the candidate's span; otherwise it is
        // the sideways gap to the nearer end.
        int across = 0;
        if (middleAcross < farAcrossLow)
            across = farAcrossLow - middleAcross;
        else if (middleAcross > farAcrossHigh)
            across = middleAcross - farAcrossHigh;
        // The cone opens at 45 degrees. For a control at (10,10) of 20 by 20 and the Right key,
        // the edge middle is (30,19): a candidate at (50,40) has along 20 and across 21 and is
        // outside, while one at (60,40) has 30 and 21 and is inside.
        const bool inCone = beyond && across <= along;
        const bool overlaps = farAcrossLow < myAcrossHigh && myAcrossLow < farAcrossHigh;
        const QPoint otherCentre = r.center();
        const int ahead = horizontal ? (otherCentre.x() - centre.x()) * sign : (otherCentre.y() - centre.y()) * sign;
        // The second condition admits candidates that overlap the current one and so do not start
        // beyond its edge, provided that they share its row or column and their centre lies ahead.
        if (!inCone && !(overlaps && ahead > 0))
            continue;
        // Squared distances order the same as real ones without a root, and 64 bits keep the
        // squares from overflowing.
        const qint64 distance = qint64(along) * along + qint64(across) * across;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    if (best)
        setSelected({best});
}

void TQZVDesigner::nudge(int ADx, int ADy, bool ASize)
{
    TComponent* current = DefaultComponent();
    if (!current || current == Root())
        return;
    QList<TComponent*> items = siblingsOfDefault();
    const TQZVDesignerLockModeItem lock = ASize ? lmNoResize : lmNoMove;
    items.removeIf([&](TComponent* c) { return (lockOf(c) & lock) != 0; });
    // Non-visual components have no size to change, and removing them is also what makes the cast
    // to TControl below valid.
    if (ASize)
        items.removeIf([&](TComponent* c) { return isNonvisual(c); });
    if (items.isEmpty())
        return;
    setSelected(items);
    if (!ASize) {
        moveBy(items, ADx, ADy);
        return;
    }
    FHistory->BeginChange(QString::fromUtf16(dsg_msg::StepSize), items, true);
    for (TComponent* component : items) {
        auto* control = static_cast<TControl*>(component);
        // The size stops at zero: a width of 0 reduced by 1 stays 0.
        control->SetBounds(control->Left(), control->Top(), std::max(control->Width() + ADx, 0),
                           std::max(control->Height() + ADy, 0));
    }
    FHistory->EndChange();
    modified();
}

} // namespace qzv
