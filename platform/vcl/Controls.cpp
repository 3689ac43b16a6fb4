// TControl and TWinControl: state, widget mirroring, events, alignment and tab order.
#include "Controls.h"

#include "ActnList.h"
#include "Graphics.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// grep ORDER VIRTUAL-KEYS: Qt keys and the platform's virtual key codes.
#define QZV_VIRTUAL_KEYS(X)                                                                        \
    X(Key_Backspace, 8) X(Key_Tab, 9) X(Key_Backtab, 9) X(Key_Return, 13) X(Key_Enter, 13)         \
    X(Key_Shift, 16) X(Key_Control, 17) X(Key_Alt, 18) X(Key_Pause, 19) X(Key_CapsLock, 20)        \
    X(Key_Escape, 27) X(Key_Space, 32) X(Key_PageUp, 33) X(Key_PageDown, 34) X(Key_End, 35)        \
    X(Key_Home, 36) X(Key_Left, 37) X(Key_Up, 38) X(Key_Right, 39) X(Key_Down, 40)                 \
    X(Key_Print, 44) X(Key_Insert, 45) X(Key_Delete, 46) X(Key_Help, 47) X(Key_Meta, 91)           \
    X(Key_Menu, 93) X(Key_NumLock, 144) X(Key_ScrollLock, 145)                                     \
    X(Key_Semicolon, 186) X(Key_Equal, 187) X(Key_Comma, 188) X(Key_Minus, 189)                    \
    X(Key_Period, 190) X(Key_Slash, 191) X(Key_QuoteLeft, 192) X(Key_BracketLeft, 219)             \
    X(Key_Backslash, 220) X(Key_BracketRight, 221) X(Key_Apostrophe, 222)

// Keeps a control's state in its own fields and mirrors it into a Qt widget that exists only once
// it is asked for. Setters store the value and call updateWidget(), which does nothing without a
// widget; Handle() builds the widget and copies the whole state in one go. In the other direction,
// an event filter turns Qt mouse, key and focus events into the control's events. TWinControl adds
// children: anchoring and alignment run when its size changes, and both wait while the component
// is loading. Parent links, widget order and the tab list change together through SetParent.
struct KeyRow {
    int QtKey;
    quint16 VirtualKey;
};

#define QZV_KEY_ROW(Key, Code) {Qt::Key, Code},
constexpr KeyRow keyRows[] = {QZV_VIRTUAL_KEYS(QZV_KEY_ROW)};
#undef QZV_KEY_ROW

TShiftState shiftOf(Qt::KeyboardModifiers AModifiers, Qt::MouseButtons AButtons = {})
{
    TShiftState shift;
    if (AModifiers & Qt::ShiftModifier)
        shift |= TShiftStateFlag::ssShift;
    if (AModifiers & Qt::AltModifier)
        shift |= TShiftStateFlag::ssAlt;
    if (AModifiers & Qt::ControlModifier)
        shift |= TShiftStateFlag::ssCtrl;
    if (AButtons & Qt::LeftButton)
        shift |= TShiftStateFlag::ssLeft;
    if (AButtons & Qt::RightButton)
        shift |= TShiftStateFlag::ssRight;
    if (AButtons & Qt::MiddleButton)
        shift |= TShiftStateFlag::ssMiddle;
    return shift;
}

// Buttons other than right and middle are reported as left, the extra side buttons included.
TMouseButton buttonOf(Qt::MouseButton AButton)
{
    switch (AButton) {
    case Qt::RightButton:
        return TMouseButton::mbRight;
    case Qt::MiddleButton:
        return TMouseButton::mbMiddle;
    default:
        return TMouseButton::mbLeft;
    }
}

// Holds FUpdatingWidget raised for one write into the widget, also when it throws.
class UpdatingGuard {
public:
    // A counter and not a flag, because writes nest: updateWidget raises it to 1, the
    // updateGeometry inside raises it to 2, and it must stay above 0 until the outer write ends.
    explicit UpdatingGuard(int& ACounter) : m_counter(ACounter) { ++m_counter; }
    ~UpdatingGuard() { --m_counter; }
    UpdatingGuard(const UpdatingGuard&) = delete;
    UpdatingGuard& operator=(const UpdatingGuard&) = delete;

private:
    int& m_counter;
};

// Stops the build if Qt's own limit differs from the constant in the header, since the clamps
// below rely on both being equal.
static_assert(MaxControlExtent == QWIDGETSIZE_MAX);

// Positions may be negative, sizes may not. With both at their largest, an edge is 16777215 +
// 16777215 = 33554430, which an int holds easily.
int clampPosition(qint64 AValue)
{
    return int(std::clamp<qint64>(AValue, -MaxControlExtent, MaxControlExtent));
}

int clampSize(qint64 AValue)
{
    return int(std::clamp<qint64>(AValue, 0, MaxControlExtent));
}

// A sum of bounds brought back into what a bound can hold.
int toInteger(qint64 AValue)
{
    return int(std::clamp<qint64>(AValue, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

quint16 KeyToVirtualKey(int AQtKey)
{
    // For digits and capital letters Qt's key values and the virtual key codes are both the ASCII
    // codes, so the value passes through unchanged.
    if ((AQtKey >= Qt::Key_0 && AQtKey <= Qt::Key_9) || (AQtKey >= Qt::Key_A && AQtKey <= Qt::Key_Z))
        return quint16(AQtKey);
    // Function keys are consecutive in both numberings: Key_F5 gives 112 + 4 = 116.
    if (AQtKey >= Qt::Key_F1 && AQtKey <= Qt::Key_F24)
        return quint16(112 + (AQtKey - Qt::Key_F1));
    for (const KeyRow& row : keyRows)
        if (row.QtKey == AQtKey)
            return row.VirtualKey;
    return 0;
}

// ---- TControl ----

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>(this))
{
    FFont->OnChange = TNotifyEvent::Bind<&TControl::fontChanged>(this);
}

TControl::~TControl()
{
    // The action holds a plain pointer to this control in its client list, which changed() would
    // call after the control is gone.
    if (FAction)
        FAction->removeClient(this);
    SetParent(nullptr);
    // SetParent returns at once for a control that has no parent, so its widget may still exist
    // here. Events are unhooked in DestroyHandle before the widget goes.
    TControl::DestroyHandle();
}

void TControl::SetParent(TWinControl* AParent)
{
    if (FParent == AParent)
        return;
    if (AParent == this)
        throw EComponentError(u"A control cannot have itself as its parent"_s);
    // Walks up from the new parent. Finding this control there would close a ring, and upward
    // loops such as the one in CanFocus would not end. The check comes before anything is changed,
    // so a throw leaves the old parent in place.
    for (TWinControl* ancestor = AParent; ancestor; ancestor = ancestor->FParent)
        if (ancestor == this)
            throw EComponentError(u"A control cannot have itself as its parent"_s);
    if (FParent)
        FParent->removeControl(this);
    // The widget sits under the old parent's widget, so it is dropped rather than moved. It is
    // made again below only if the new parent already has one; otherwise it waits for Handle().
    DestroyHandle();
    FParent = AParent;
    if (FParent) {
        FParent->insertControl(this);
        if (FParent->HandleAllocated())
            Handle();
    }
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight)
        return;
    const bool resized = AWidth != FWidth || AHeight != FHeight;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    updateGeometry();
    // An aligned control that is moved is laid out again by its parent, so a new position mostly
    // serves to change its rank. With alTop controls A at 0 and B at 20, both 20 high, setting B's
    // Top to 0 ties them; B has priority, so B ends at 0 and A at 20. The FAligning test skips
    // this when the parent's own layout made the call.
    if (FParent && FAlign != alNone && !FParent->FAligning)
        FParent->Realign(this);
    // Uses the comparison made before the fields were overwritten; a pure move does not call
    // Resize.
    if (resized && !isLoading())
        Resize();
}

QRect TControl::BoundsRect() const
{
    return {clampPosition(FLeft), clampPosition(FTop), clampSize(FWidth), clampSize(FHeight)};
}

void TControl::SetAlign(TAlign AValue)
{
    if (FAlign == AValue)
        return;
    FAlign = AValue;
    if (FParent)
        FParent->Realign(this);
}

// Linking copies the action's state at once through ActionChange. Unlinking with null leaves the
// control with the values it last copied.
void TControl::SetAction(TAction* AValue)
{
    if (FAction == AValue)
        return;
    if (FAction)
        FAction->removeClient(this);
    FAction = AValue;
    if (FAction) {
        FAction->addClient(this);
        ActionChange(FAction);
    }
}

// Goes through the ordinary setters, so values that did not change cost no widget update. Checked
// is not copied here.
void TControl::ActionChange(TAction* AAction)
{
    SetCaption(AAction->Caption());
    SetEnabled(AAction->Enabled());
    SetHint(AAction->Hint());
    SetVisible(AAction->Visible());
}

void TControl::SetColor(TColor AValue)
{
    setValue(FColor, AValue);
}

void TControl::SetEnabled(bool AValue)
{
    setValue(FEnabled, AValue);
}

void TControl::SetHint(const QString& AValue)
{
    setValue(FHint, AValue);
}

void TControl::SetShowHint(bool AValue)
{
    setValue(FShowHint, AValue);
}

void TControl::SetVisible(bool AValue)
{
    if (FVisible == AValue)
        return;
    FVisible = AValue;
    updateWidget();
    // alignControls skips hidden children outside the designer, so showing or hiding an aligned
    // control frees or takes space among its siblings.
    if (FParent && FAlign != alNone)
        FParent->Realign();
}

void TControl::SetText(const QString& AValue)
{
    if (FText == AValue)
        return;
    FText = AValue;
    updateWidget();
    // Called after the widget has the new text and only on a real change, which is why setValue is
    // not used here.
    TextChanged();
}

void TControl::FontChanged()
{
    updateWidget();
}

QWidget* TControl::Handle()
{
    if (FHandle)
        return FHandle.get();
    // The parent's Handle() makes the widgets of its children too, so it can call back into this
    // method and complete it before returning. That inner call does not recurse further, as the
    // parent's FHandle is already set by then.
    QWidget* parentWidget = FParent ? FParent->Handle() : nullptr;
    if (FHandle)  // the parent's new window made the children's too
        return FHandle.get();
    std::unique_ptr<QWidget> widget = CreateWidget();
    if (parentWidget)
        widget->setParent(parentWidget);
    // A click on a label must not also click the panel under it.
    widget->setAttribute(Qt::WA_NoMousePropagation);
    // Must be stored before the children are visited below: each child asks this control for its
    // handle and would otherwise set off a second widget.
    FHandle = std::move(widget);
    FHandle->installEventFilter(this);
    // A scroll area receives mouse events on its viewport, a separate widget, so the filter is
    // needed there as well.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(FHandle.get()))
        area->viewport()->installEventFilter(this);
    HookWidget(FHandle.get());
    // Signals are connected by now, but the state is written with FUpdatingWidget raised, so
    // handlers can tell this first fill from user input.
    updateWidget();
    if (auto* self = qobject_cast<TWinControl*>(this)) {
        for (TControl* child : std::vector<TControl*>(self->FControls))
            child->Handle();
        // Runs after the children have widgets, because applyTabOrder skips controls without one.
        self->applyTabOrder();
    }
    return FHandle.get();
}

void TControl::DestroyHandle()
{
    if (!FHandle)
        return;
    // Nothing the widget says while it dies may reach this control, whose derived part may
    // already be gone.
    FHandle->removeEventFilter(this);
    FHandle->blockSignals(true);
    // The search is recursive, so it also reaches a scroll area's viewport, which carries the same
    // filter.
    for (QObject* child : FHandle->findChildren<QObject*>()) {
        child->removeEventFilter(this);
        child->blockSignals(true);
    }
    FHandle.reset();
}

std::unique_ptr<QWidget> TControl::CreateWidget()
{
    return std::make_unique<QWidget>();
}

void TControl::HookWidget(QWidget*) {}

int TControl::ColorRole() const
{
    return QPalette::Window;
}

void TControl::updateWidget()
{
    if (!FHandle)
        return;
    UpdatingGuard guard(FUpdatingWidget);
    UpdateWidget();
}

void TControl::UpdateWidget()
{
    updateGeometry();
    FHandle->setEnabled(FEnabled);
    FHandle->setToolTip(FShowHint ? FHint : QString());
    FHandle->setFont(FontToQFont(*FFont, QApplication::font()));
    updateColors();
    // A widget without a parent is a window, and making it visible here would pop it up on screen
    // during a mere state update. In the designer hidden controls stay visible so that they can be
    // selected.
    if (FHandle->parentWidget())
        FHandle->setVisible(FVisible || isDesigning());
}

void TControl::updateGeometry()
{
    if (!FHandle)
        return;
    UpdatingGuard guard(FUpdatingWidget);
    const QRect bounds = BoundsRect();
    // For a window, move() places the outer frame while setGeometry() would place the area inside
    // it, so the title bar would end up above the requested Top.
    if (FHandle->isWindow()) {
        FHandle->move(bounds.topLeft());
        FHandle->resize(bounds.size());
    } else {
        FHandle->setGeometry(bounds);
    }
}

void TControl::updateColors()
{
    const QPalette base = QApplication::palette();
    // Starts from the application's palette each time, so nothing of an earlier colour lingers
    // when the new one has no valid QColor.
    QPalette palette = base;
    const auto role = QPalette::ColorRole(ColorRole());
    const QColor background = ColorToQColor(FColor, base);
    if (background.isValid())
        palette.setColor(role, background);
    const QColor text = ColorToQColor(FFont->Color(), base);
    // The Disabled group is left out on purpose of effect: a disabled control keeps the
    // application's greyed text whatever its font colour.
    if (text.isValid())
        for (QPalette::ColorRole textRole : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(QPalette::Active, textRole, text), palette.setColor(QPalette::Inactive, textRole, text);
    FHandle->setPalette(palette);
    // Window-coloured controls fill only when their colour is their own; otherwise they show
    // the parent's face, as the platform's labels and panels do.
    if (role == QPalette::Window && !FHandle->isWindow())
        FHandle->setAutoFillBackground(FColor != clBtnFace && background.isValid());
}

void TControl::Click()
{
    // OnClick wins over the action only when it differs from the action's OnExecute. When both are
    // the same handler the call goes through Execute(), which runs OnUpdate first and refuses a
    // disabled action; calling FOnClick directly would skip both.
    if (FOnClick.Assigned() && FAction && FOnClick != TNotifyEvent(FAction->OnExecute()))
        FOnClick(this);
    else if (FAction && !isDesigning())
        FAction->Execute();
    else
        FOnClick(this);
}

void TControl::DblClick()
{
    FOnDblClick(this);
}

TComponent* TControl::GetParentComponent() const
{
    return FParent;
}

void TControl::SetParentComponent(TComponent* AParent)
{
    // A parent of another kind is ignored, and the control keeps the parent it had.
    if (auto* parent = qobject_cast<TWinControl*>(AParent))
        SetParent(parent);
}

void TControl::Loaded()
{
    TComponent::Loaded();
    updateWidget();
}

void TControl::Notification(TComponent* AComponent, TOperation AOperation)
{
    TComponent::Notification(AComponent, AOperation);
    // Only the pointer is dropped; the departing action is not called any more.
    if (AOperation == opRemove && AComponent == FAction)
        FAction = nullptr;
}

bool TControl::eventFilter(QObject*, QEvent* AEvent)
{
    switch (AEvent->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return handleMouse(AEvent);
    default:
        return false;
    }
}

bool TControl::handleMouse(QEvent* AEvent)
{
    if (isDesigning())
        return false;
    auto* event = static_cast<QMouseEvent*>(AEvent);
    const QPoint pos = event->position().toPoint();
    const TShiftState shift = shiftOf(event->modifiers(), event->buttons());
    // Runs under Guarded because Qt calls this filter from its event loop, which an exception must
    // not cross.
    Guarded([&] {
        switch (AEvent->type()) {
        case QEvent::MouseButtonPress:
            FOnMouseDown(this, buttonOf(event->button()), shift, pos.x(), pos.y());
            break;
        // Qt sends this event in place of the second press, so OnMouseDown is fired here too,
        // marked with ssDouble. The release that follows takes the ordinary path below.
        case QEvent::MouseButtonDblClick:
            DblClick();
            FOnMouseDown(this, buttonOf(event->button()), shift | TShiftStateFlag::ssDouble,
                         pos.x(), pos.y());
            break;
        case QEvent::MouseButtonRelease:
            FOnMouseUp(this, buttonOf(event->button()), shift, pos.x(), pos.y());
            // Releasing outside the control cancels the click. The right and bottom edges are
            // exclusive: for a width of 75, x = 74 still counts and x = 75 does not.
            if (event->button() == Qt::LeftButton && ClicksOnMouseUp()
                && QRect(0, 0, FWidth, FHeight).contains(pos))
                Click();
            break;
        default:
            FOnMouseMove(this, shift, pos.x(), pos.y());
            break;
        }
    });
    // The event is not consumed, so the widget still reacts to it in its own way.
    return false;
}

// ---- TWinControl ----

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl()
{
    // Children belong to their owner; they only lose their parent and their widgets here.
    for (TControl* child : FControls) {
        // Done while this control's widget still exists. FParent is cleared directly, as
        // SetParent(nullptr) would call removeControl and change FControls under the loop.
        child->DestroyHandle();
        child->FParent = nullptr;
    }
    FControls.clear();
    FTabList.clear();
    TControl::DestroyHandle();
}

void TWinControl::insertControl(TControl* AControl)
{
    FControls.push_back(AControl);
    if (auto* win = qobject_cast<TWinControl*>(AControl))
        FTabList.push_back(win);
    if (AControl->FAlign != alNone)
        Realign();
}

void TWinControl::removeControl(TControl* AControl)
{
    FControls.erase(std::remove(FControls.begin(), FControls.end(), AControl), FControls.end());
    FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), AControl), FTabList.end());
    // The control has already left FControls, so this pass gives its space to the remaining
    // siblings.
    if (AControl->FAlign != alNone)
        Realign();
}

QRect TWinControl::ClientRect() const
{
    return QRect(0, 0, FWidth, FHeight).marginsRemoved(ClientMargins());
}

QMargins TWinControl::ClientMargins() const
{
    return {};
}

int TWinControl::TabOrder() const
{
    if (!FParent)
        return -1;
    const auto& list = FParent->FTabList;
    return int(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(int AValue)
{
    if (isLoading()) {
        // Siblings read later are not in the list yet; the order is applied in Loaded.
        FLoadedTabOrder = AValue;
        return;
    }
    if (!FParent)
        return;
    auto& list = FParent->FTabList;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The position counts without the control itself: moving A to 2 in A, B, C first leaves B, C
    // and then gives B, C, A. Values out of range go to the nearest end.
    list.insert(list.begin() + std::clamp(AValue, 0, int(list.size())), this);
    FParent->applyTabOrder();
}

void TWinControl::applyTabOrder()
{
    QWidget* previous = nullptr;
    for (TWinControl* control : FTabList) {
        if (!control->FHandle)
            continue;
        // Qt chains widgets in pairs, so each widget is linked to the last one that exists;
        // children without a widget are passed over.
        if (previous)
            QWidget::setTabOrder(previous, control->FHandle.get());
        previous = control->FHandle.get();
    }
}

void TWinControl::SetTabStop(bool AValue)
{
    setValue(FTabStop, AValue);
}

bool TWinControl::Focused() const
{
    return FHandle && FHandle->hasFocus();
}

bool TWinControl::CanFocus() const
{
    // One hidden or disabled ancestor is enough to refuse, since focus cannot reach a control
    // inside it. Only the controls' own state is read, so no widget is needed.
    for (const TControl* control = this; control; control = control->FParent)
        if (!control->Visible() || !control->Enabled())
            return false;
    return true;
}

void TWinControl::SetFocus()
{
    Handle()->setFocus(Qt::OtherFocusReason);
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // Taken before the base call overwrites the fields, because anchoring works from the
    // difference between old and new size.
    const int oldWidth = FWidth;
    const int oldHeight = FHeight;
    TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    if ((oldWidth != FWidth || oldHeight != FHeight) && !isLoading()) {
        anchorControls(oldWidth, oldHeight);
        Realign();
    }
}

void TWinControl::anchorControls(int AOldWidth, int AOldHeight)
{
    const qint64 dx = qint64(FWidth) - AOldWidth;
    const qint64 dy = qint64(FHeight) - AOldHeight;
    for (TControl* child : std::vector<TControl*>(FControls)) {
        if (child->FAlign != alNone)
            continue;
        // In 64 bits: the bounds may be anywhere an Integer reaches.
        qint64 left = child->FLeft, top = child->FTop, width = child->FWidth, height = child->FHeight;
        const TAnchors a = child->FAnchors;
        // If the parent grows from 200 to 250, dx is 50. A child at left 10 with width 80 becomes
        // 130 wide with both anchors, moves to 60 with akRight alone, and moves to 35 with
        // neither. With akLeft alone it stays. The vertical case below works alike.
        if (a & akRight) {
            if (a & akLeft)
                width += dx;
            else
                left += dx;
        } else if (!(a & akLeft)) {
            left += dx / 2;
        }
        if (a & akBottom) {
            if (a & akTop)
                height += dy;
            else
                top += dy;
        } else if (!(a & akTop)) {
            top += dy / 2;
        }
        child->SetBounds(toInteger(left), toInteger(top), toInteger(width), toInteger(height));
    }
}

void TWinControl::Realign(TControl* APriority)
{
    // Placing a child calls its SetBounds, which may ask for a realign of this parent; the flag
    // turns such requests away during the pass.
    if (isLoading() || FAligning)
        return;
    FAligning = true;
    try {
        alignControls(APriority);
    } catch (...) {
        // Without this reset on a throw, each later Realign would return at once and the layout
        // would stay frozen.
        FAligning = false;
        throw;
    }
    FAligning = false;
}

void TWinControl::alignControls(TControl* APriority)
{
    const QRect area = ClientRect();
    // Right and bottom edges as exclusive coordinates, so that widths add up exactly; in 64 bits,
    // as the children's bounds may be anywhere an Integer reaches.
    qint64 left = area.left(), top = area.top();
    qint64 right = left + area.width(), bottom = top + area.height();
    // The order of kinds decides who gets the corners. In a 200 by 100 area, an alTop of height 20
    // and an alBottom of height 10 take the full width, an alLeft of width 50 then gets height 70,
    // and alClient is left with 150 by 70 at (50, 20). alCustom and alNone are not placed.
    for (TAlign kind : {alTop, alBottom, alLeft, alRight, alClient}) {
        std::vector<TControl*> list;
        for (TControl* child : FControls)
            if (child->FAlign == kind && (child->FVisible || child->isDesigning()))
                list.push_back(child);
        // Within one kind the control nearest to its edge comes first; at the same place the
        // control just moved goes first, the others keep creation order.
        const auto key = [kind](const TControl* c) -> qint64 {
            switch (kind) {
            case alTop: return c->FTop;
            // Negated so that the lowest bottom edge sorts first, as bottom controls are stacked
            // upwards from the edge.
            case alBottom: return -(qint64(c->FTop) + c->FHeight);
            case alLeft: return c->FLeft;
            case alRight: return -(qint64(c->FLeft) + c->FWidth);
            default: return 0;
            }
        };
        std::stable_sort(list.begin(), list.end(), [&](const TControl* a, const TControl* b) {
            if (key(a) != key(b))
                return key(a) < key(b);
            return a == APriority && b != APriority;
        });
        for (TControl* c : list) {
            // Becomes 0 once earlier controls have used up more than the area, so later ones
            // shrink to nothing instead of getting a negative size.
            const int width = toInteger(std::max<qint64>(right - left, 0));
            const int height = toInteger(std::max<qint64>(bottom - top, 0));
            switch (kind) {
            case alTop:
                c->SetBounds(toInteger(left), toInteger(top), width, c->FHeight);
                // Reads the height again after SetBounds, which is virtual, so the edge follows
                // the size the control really has.
                top += c->FHeight;
                break;
            case alBottom:
                c->SetBounds(toInteger(left), toInteger(bottom - c->FHeight), width, c->FHeight);
                bottom -= c->FHeight;
                break;
            case alLeft:
                c->SetBounds(toInteger(left), toInteger(top), c->FWidth, height);
                left += c->FWidth;
                break;
            case alRight:
                c->SetBounds(toInteger(right - c->FWidth), toInteger(top), c->FWidth, height);
                right -= c->FWidth;
                break;
            default:
                // The edges do not move here, so several alClient controls get the same rectangle
                // and lie on top of each other.
                c->SetBounds(toInteger(left), toInteger(top), width, height);
                break;
            }
        }
    }
}

void TWinControl::DestroyHandle()
{
    for (TControl* child : FControls)
        child->DestroyHandle();
    TControl::DestroyHandle();
}

void TWinControl::Loaded()
{
    TControl::Loaded();
    // A negative value means that no order was read. The field is reset before the call, so the
    // stored order is applied once.
    if (FLoadedTabOrder >= 0) {
        const int order = FLoadedTabOrder;
        FLoadedTabOrder = -1;
        SetTabOrder(order);
    }
    // Alignment was held back while loading, when children and sizes were still incomplete, so the
    // layout is made up for here.
    Realign();
}

void TWinControl::GetChildren(const TGetChildProc& AProc, TComponent* ARoot)
{
    for (TControl* child : std::vector<TControl*>(FControls))
        if (child->Owner() == ARoot)
            AProc(child);
}

void TWinControl::SetChildOrder(TComponent* AChild, int AOrder)
{
    auto it = std::find(FControls.begin(), FControls.end(), AChild);
    if (it == FControls.end())
        return;
    TControl* child = *it;
    FControls.erase(it);
    // Also changes the layout, since aligned children at the same place keep the order of
    // FControls. FTabList is separate and stays as it is.
    FControls.insert(FControls.begin() + std::clamp(AOrder, 0, int(FControls.size())), child);
}

void TWinControl::UpdateWidget()
{
    TControl::UpdateWidget();
    // StrongFocus takes focus by Tab and by click, ClickFocus by click only, so a control with
    // TabStop off can still be clicked into.
    FHandle->setFocusPolicy(FTabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TWinControl::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (isDesigning())
        return false;
    switch (AEvent->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        bool consumed = false;
        Guarded([&] { handleKey(AEvent, consumed); });
        return consumed;
    }
    case QEvent::FocusIn:
        // The filter also sits on a scroll area's viewport; the comparison lets only the control's
        // own widget fire OnEnter and OnExit.
        if (AWatched == FHandle.get())
            Guarded([&] { FOnEnter(this); });
        return false;
    case QEvent::FocusOut:
        if (AWatched == FHandle.get())
            Guarded([&] { FOnExit(this); });
        return false;
    default:
        return TControl::eventFilter(AWatched, AEvent);
    }
}

void TWinControl::handleKey(QEvent* AEvent, bool& AConsumed)
{
    auto* event = static_cast<QKeyEvent*>(AEvent);
    quint16 key = KeyToVirtualKey(event->key());
    const TShiftState shift = shiftOf(event->modifiers());
    if (AEvent->type() == QEvent::KeyRelease) {
        if (key && FOnKeyUp.Assigned()) {
            FOnKeyUp(this, key, shift);
            AConsumed = key == 0;
        }
        return;
    }
    if (key && FOnKeyDown.Assigned()) {
        // The key is passed by reference, and a handler that sets it to 0 swallows the event. On a
        // press this also skips OnKeyPress below.
        FOnKeyDown(this, key, shift);
        if (key == 0) {
            AConsumed = true;
            return;
        }
    }
    // Keys that produce no text, such as the arrows, have no character to report. FInKeyPress is
    // set while a replaced character is being sent, so that it does not go through OnKeyPress
    // again.
    if (FInKeyPress || !FOnKeyPress.Assigned() || event->text().isEmpty())
        return;
    const QChar original = event->text().at(0);
    QChar ch = original;
    FOnKeyPress(this, ch);
    if (ch == original)
        return;
    AConsumed = true;
    // A handler that sets the character to null wants it dropped: the original is already consumed
    // and nothing is sent instead.
    if (ch.isNull())
        return;
    // The handler replaced the character: the widget gets the new one instead.
    FInKeyPress = true;
    // Sent with key 0, which KeyToVirtualKey maps to 0, so OnKeyDown does not fire a second time
    // on the way through this filter.
    QKeyEvent replaced(QEvent::KeyPress, 0, event->modifiers(), QString(ch));
    QCoreApplication::sendEvent(FHandle.get(), &replaced);
    FInKeyPress = false;
}

} // namespace qzv

#include "moc_Controls.cpp"
