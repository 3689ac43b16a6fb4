// TControl and TWinControl: components that show themselves through a Qt widget.
//
// A control keeps all of its state itself (position, caption, colour, ...). Its window
// (Handle) is a Qt widget made when first needed — when the control or its parent is shown, or
// when Handle() is asked — and destroyed with the control. While the widget exists every
// property change is mirrored into it, and what the user does to the widget (typing, clicking,
// checking, resizing a form) is mirrored back and fires the control's events.
//
// Ownership: a control belongs to its owner (the form); its parent only shows it. A parent that
// is destroyed first lets go of its children's widgets and leaves the children without a parent.
// Widgets are destroyed children first, so that no Qt parent ever deletes a widget that a
// control still holds.
#pragma once

#include "ActnList.h"
#include "Fwd.h"

#include <platform/rtl/Component.h>
#include <platform/rtl/Font.h>
#include <platform/rtl/Method.h>

#include <QFlags>
#include <QMargins>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class QEvent;
class QPalette;

namespace qzv {

// The largest position and size a control hands to Qt, and so to its layout sums: Qt keeps
// widget sizes within QWIDGETSIZE_MAX (2^24 - 1) and computes edges as position + size in int,
// which overflows near the Integer limits that a form file may hold. A control keeps and
// streams the values it was given; only what reaches Qt and the alignment arithmetic is clamped.
inline constexpr int MaxControlExtent = (1 << 24) - 1;

// Shift, Alt and Ctrl keys and mouse buttons held during a key or mouse event. Scoped: the ss
// prefix is also the scroll styles'.
enum class TShiftStateFlag {
    ssShift = 0x01,
    ssAlt = 0x02,
    ssCtrl = 0x04,
    ssLeft = 0x08,
    ssRight = 0x10,
    ssMiddle = 0x20,
    ssDouble = 0x40
};
Q_DECLARE_FLAGS(TShiftState, TShiftStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShiftState)

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

class TKeyEvent : public TClosure<void(TObject* Sender, quint16& Key, TShiftState Shift)> {
    Q_GADGET
    Q_CLASSINFO("Params", "Sender: TObject; var Key: Word; Shift: TShiftState")
public:
    using TClosure::TClosure;
};

class TKeyPressEvent : public TClosure<void(TObject* Sender, QChar& Key)> {
    Q_GADGET
    Q_CLASSINFO("Params", "Sender: TObject; var Key: Char")
public:
    using TClosure::TClosure;
};

class TMouseEvent
    : public TClosure<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)> {
    Q_GADGET
    Q_CLASSINFO("Params", "Sender: TObject; Button: TMouseButton; Shift: TShiftState; X: Integer; Y: Integer")
public:
    using TClosure::TClosure;
};

class TMouseMoveEvent : public TClosure<void(TObject* Sender, TShiftState Shift, int X, int Y)> {
    Q_GADGET
    Q_CLASSINFO("Params", "Sender: TObject; Shift: TShiftState; X: Integer; Y: Integer")
public:
    using TClosure::TClosure;
};

// The platform's virtual key code of a Qt key (VK_RETURN for Key_Return, 'A' for Key_A), 0 when
// there is none.
quint16 KeyToVirtualKey(int AQtKey);

class TControl : public TComponent {
    Q_OBJECT
public:
    enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
    Q_ENUM(TAlign)
    enum TAnchorKind { akLeft = 0x1, akTop = 0x2, akRight = 0x4, akBottom = 0x8 };
    Q_DECLARE_FLAGS(TAnchors, TAnchorKind)
    Q_FLAG(TAnchors)
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)
    // Scoped: the ss and cs prefixes are also those of the shift state and component sets.
    enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
    Q_ENUM(TScrollStyle)
    enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
    Q_ENUM(TBevelCut)
    enum class TComboBoxStyle { csDropDown, csSimple, csDropDownList };
    Q_ENUM(TComboBoxStyle)

private:
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(qzv::TControl::TAlign Align READ Align WRITE SetAlign)
    Q_CLASSINFO("Align", "default alNone")
    Q_PROPERTY(qzv::TControl::TAnchors Anchors READ Anchors WRITE SetAnchors)
    Q_CLASSINFO("Anchors", "default [akLeft, akTop]")
    Q_PROPERTY(qzv::TAction* Action READ Action WRITE SetAction)
    Q_PROPERTY(qint32 Color READ Color WRITE SetColor)
    Q_CLASSINFO("Color", "default clBtnFace; type TColor")
    Q_PROPERTY(qzv::TFont* Font READ Font WRITE SetFont)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_CLASSINFO("Enabled", "default True; stored IsEnabledStored")
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_CLASSINFO("Hint", "stored IsHintStored")
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
    Q_CLASSINFO("ShowHint", "default False")
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_CLASSINFO("Visible", "default True; stored IsVisibleStored")
    Q_PROPERTY(qzv::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
    Q_PROPERTY(qzv::TNotifyEvent OnDblClick READ OnDblClick WRITE SetOnDblClick)
    Q_PROPERTY(qzv::TMouseEvent OnMouseDown READ OnMouseDown WRITE SetOnMouseDown)
    Q_PROPERTY(qzv::TMouseMoveEvent OnMouseMove READ OnMouseMove WRITE SetOnMouseMove)
    Q_PROPERTY(qzv::TMouseEvent OnMouseUp READ OnMouseUp WRITE SetOnMouseUp)

public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TWinControl* Parent() const { return FParent; }
    void SetParent(TWinControl* AParent);

    int Left() const { return FLeft; }
    void SetLeft(int AValue) { SetBounds(AValue, FTop, FWidth, FHeight); }
    int Top() const { return FTop; }
    void SetTop(int AValue) { SetBounds(FLeft, AValue, FWidth, FHeight); }
    int Width() const { return FWidth; }
    void SetWidth(int AValue) { SetBounds(FLeft, FTop, AValue, FHeight); }
    int Height() const { return FHeight; }
    void SetHeight(int AValue) { SetBounds(FLeft, FTop, FWidth, AValue); }
    // Clamped to MaxControlExtent, so that the rectangle's edges exist.
    QRect BoundsRect() const;
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign AValue);
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors AValue) { FAnchors = AValue; }
    TAction* Action() const { return FAction; }
    void SetAction(TAction* AValue);
    TColor Color() const { return FColor; }
    void SetColor(TColor AValue);
    TFont* Font() const { return FFont.get(); }
    void SetFont(TFont* AValue) { FFont->Assign(AValue); }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool AValue);
    const QString& Hint() const { return FHint; }
    void SetHint(const QString& AValue);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool AValue);
    bool Visible() const { return FVisible; }
    void SetVisible(bool AValue);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    // The window text: a label's, button's or form's Caption, an edit's Text.
    const QString& Caption() const { return FText; }
    void SetCaption(const QString& AValue) { SetText(AValue); }
    const QString& Text() const { return FText; }
    void SetText(const QString& AValue);

    Q_INVOKABLE bool IsCaptionStored() const { return !FAction; }
    Q_INVOKABLE bool IsEnabledStored() const { return !FAction; }
    Q_INVOKABLE bool IsHintStored() const { return !FAction; }
    Q_INVOKABLE bool IsVisibleStored() const { return !FAction; }

    TNotifyEvent OnClick() const { return FOnClick; }
    void SetOnClick(const TNotifyEvent& AValue) { FOnClick = AValue; }
    TNotifyEvent OnDblClick() const { return FOnDblClick; }
    void SetOnDblClick(const TNotifyEvent& AValue) { FOnDblClick = AValue; }
    TMouseEvent OnMouseDown() const { return FOnMouseDown; }
    void SetOnMouseDown(const TMouseEvent& AValue) { FOnMouseDown = AValue; }
    TMouseMoveEvent OnMouseMove() const { return FOnMouseMove; }
    void SetOnMouseMove(const TMouseMoveEvent& AValue) { FOnMouseMove = AValue; }
    TMouseEvent OnMouseUp() const { return FOnMouseUp; }
    void SetOnMouseUp(const TMouseEvent& AValue) { FOnMouseUp = AValue; }

    // The widget, made (with the parent's) when it does not exist yet.
    QWidget* Handle();
    bool HandleAllocated() const { return FHandle != nullptr; }
    // Destroys the widget (children's first); the control keeps its state.
    virtual void DestroyHandle();

    // Runs the linked action or OnClick, as a click on the control does.
    virtual void Click();
    virtual void DblClick();

    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* AParent) override;
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation AOperation) override;

    // Called by the linked action when its caption or state changed.
    virtual void ActionChange(TAction* AAction);

protected:
    // Makes the widget of this control's kind, without parent; the base makes a plain QWidget.
    virtual std::unique_ptr<QWidget> CreateWidget();
    // Copies every property into the widget. Subclasses add their own after calling the base.
    virtual void UpdateWidget();
    // Connects the widget's signals; called once after CreateWidget.
    virtual void HookWidget(QWidget* AWidget);
    // The palette role that Color paints (Base for edits, Button for buttons, Window otherwise).
    virtual int ColorRole() const;
    // True when a mouse click on the widget counts as OnClick (buttons click by their signal).
    virtual bool ClicksOnMouseUp() const { return true; }
    virtual void TextChanged() {}
    virtual void FontChanged();
    virtual void Resize() {}

    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    // Runs a handler from Qt's event loop: exceptions stop here and go to the application.
    template <class F> void Guarded(F&& AFunction);

    void updateGeometry();
    void updateColors();
    bool isLoading() const { return ComponentState().testFlag(TComponentStateFlag::csLoading); }
    bool isDesigning() const { return ComponentState().testFlag(TComponentStateFlag::csDesigning); }

    // Mirrors every property into the widget when there is one.
    void updateWidget();
    // Stores a property's new value and mirrors it; false when the value did not change.
    template <class T> bool setValue(T& AField, const T& AValue)
    {
        if (AField == AValue)
            return false;
        AField = AValue;
        updateWidget();
        return true;
    }

    // Raised while the control writes into its widget, so that the widget's change signals do
    // not come back as user changes.
    int FUpdatingWidget = 0;
    std::unique_ptr<QWidget> FHandle;
    TWinControl* FParent = nullptr;
    int FLeft = 0;
    int FTop = 0;
    int FWidth = 0;
    int FHeight = 0;
    QString FText;
    TColor FColor = clBtnFace;

    friend class TWinControl;
    void fontChanged(TObject*) { FontChanged(); }
    bool handleMouse(QEvent* AEvent);

    TAlign FAlign = alNone;
    TAnchors FAnchors = TAnchors(akLeft | akTop);
    TAction* FAction = nullptr;
    std::unique_ptr<TFont> FFont;
    bool FEnabled = true;
    QString FHint;
    bool FShowHint = false;
    bool FVisible = true;
    TNotifyEvent FOnClick;
    TNotifyEvent FOnDblClick;
    TMouseEvent FOnMouseDown;
    TMouseMoveEvent FOnMouseMove;
    TMouseEvent FOnMouseUp;
};

class TWinControl : public TControl {
    Q_OBJECT
    Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
    Q_CLASSINFO("TabOrder", "default -1")
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
    Q_CLASSINFO("TabStop", "default False")
    Q_PROPERTY(qzv::TNotifyEvent OnEnter READ OnEnter WRITE SetOnEnter)
    Q_PROPERTY(qzv::TNotifyEvent OnExit READ OnExit WRITE SetOnExit)
    Q_PROPERTY(qzv::TKeyEvent OnKeyDown READ OnKeyDown WRITE SetOnKeyDown)
    Q_PROPERTY(qzv::TKeyPressEvent OnKeyPress READ OnKeyPress WRITE SetOnKeyPress)
    Q_PROPERTY(qzv::TKeyEvent OnKeyUp READ OnKeyUp WRITE SetOnKeyUp)

public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    int ControlCount() const { return int(FControls.size()); }
    TControl* Controls(int AIndex) const { return FControls.at(size_t(AIndex)); }
    // The area children are laid out in, in the control's own coordinates.
    virtual QRect ClientRect() const;
    int ClientWidth() const { return ClientRect().width(); }
    int ClientHeight() const { return ClientRect().height(); }

    int TabOrder() const;
    void SetTabOrder(int AValue);
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool AValue);
    bool Focused() const;
    void SetFocus();
    bool CanFocus() const;

    TKeyEvent OnKeyDown() const { return FOnKeyDown; }
    void SetOnKeyDown(const TKeyEvent& AValue) { FOnKeyDown = AValue; }
    TKeyPressEvent OnKeyPress() const { return FOnKeyPress; }
    void SetOnKeyPress(const TKeyPressEvent& AValue) { FOnKeyPress = AValue; }
    TKeyEvent OnKeyUp() const { return FOnKeyUp; }
    void SetOnKeyUp(const TKeyEvent& AValue) { FOnKeyUp = AValue; }
    TNotifyEvent OnEnter() const { return FOnEnter; }
    void SetOnEnter(const TNotifyEvent& AValue) { FOnEnter = AValue; }
    TNotifyEvent OnExit() const { return FOnExit; }
    void SetOnExit(const TNotifyEvent& AValue) { FOnExit = AValue; }

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    // Places the aligned children: alTop from the top down, then alBottom from the bottom up,
    // alLeft, alRight, and alClient in what is left; within one kind by position, where
    // APriority (the control just aligned or moved) goes before others at the same place.
    void Realign(TControl* APriority = nullptr);
    void DestroyHandle() override;
    void Loaded() override;

    // The children that the root owns are this control's children in the stream.
    void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
    void SetChildOrder(TComponent* AChild, int AOrder) override;

protected:
    void UpdateWidget() override;
    // Space the frame takes from the client area (a group box's caption, a panel's bevel).
    virtual QMargins ClientMargins() const;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void handleKey(QEvent* AEvent, bool& AConsumed);

private:
    friend class TControl;
    void insertControl(TControl* AControl);
    void removeControl(TControl* AControl);
    void alignControls(TControl* APriority);
    void anchorControls(int AOldWidth, int AOldHeight);
    void applyTabOrder();

    std::vector<TControl*> FControls;     // children in creation order; not owned
    std::vector<TWinControl*> FTabList;   // window children in tab order
    int FLoadedTabOrder = -1;             // TabOrder read from a stream, applied in Loaded
    bool FTabStop = false;
    bool FAligning = false;
    bool FInKeyPress = false;
    TNotifyEvent FOnEnter;
    TNotifyEvent FOnExit;
    TKeyEvent FOnKeyDown;
    TKeyPressEvent FOnKeyPress;
    TKeyEvent FOnKeyUp;
};

// Reports the exception being handled through the application (Forms.cpp): handlers run from
// Qt's event loop, which exceptions must not cross.
void HandleEventException();

template <class F> void TControl::Guarded(F&& AFunction)
{
    try {
        AFunction();
    } catch (...) {
        HandleEventException();
    }
}

// Beside the class, not at global scope: argument-dependent lookup looks in the set's own
// namespace, and ordinary lookup stops at the first namespace that declares any operator|.
Q_DECLARE_OPERATORS_FOR_FLAGS(TControl::TAnchors)

} // namespace qzv

