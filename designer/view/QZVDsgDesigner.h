// TQZVDesigner: turns the root of a designed module into an editable surface.
//
// The designer is the design hook of its form: while active it filters the application's
// events, and every input and paint event of a widget inside the designed root passes through
// it first. Input never reaches the designed controls; painting does, guarded, so that a
// control whose own code raises while painting cannot take the surface down. Selection,
// grab handles, drag feedback and the icons of non-visual components are drawn on an overlay
// above the root's children; the grid is drawn on the root after it painted itself.
//
// All coordinates of the designer's API are in the root's client space. Every edit is one step
// of the form's history (QZVDsgUndo.h) and ends with the component change broadcast.
//
// Sources: QZVDsgDesigner.cpp (state, selection, locks), QZVDsgDesigner_Input.cpp (the hook,
// mouse, keyboard, drags), QZVDsgDesigner_Edit.cpp (delete, insert, clipboard, alignment,
// order), QZVDsgDesigner_Paint.cpp (overlay, grid, icons, context menu).
#pragma once

#include "Fwd.h"
#include "QZVDsgUndo.h"

#include <designer/QZVDsgModule.h>
#include <designer/QZVDsgObjects.h>
#include <platform/rtl/ServiceProvider.h>
#include <platform/base/Exception.h>
#include <platform/rtl/Component.h>
#include <platform/vcl/Fwd.h>

#include <QColor>
#include <QFlags>
#include <QHash>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QMouseEvent;
class QKeyEvent;

namespace qzv {

QZV_DECLARE_EXCEPTION(EQZVDesigner, Exception)

enum TQZVDesignerLockModeItem : quint16 {
    lmNoMove = 0x0001, lmNoResize = 0x0002, lmNoDelete = 0x0004, lmNoInsertIn = 0x0008, lmNoCopy = 0x0010,
    lmCustom1 = 0x0020, lmCustom2 = 0x0040, lmCustom3 = 0x0080, lmCustom4 = 0x0100,
    lmCustom5 = 0x0200, lmCustom6 = 0x0400, lmCustom7 = 0x0800, lmCustom8 = 0x1000
};
Q_DECLARE_FLAGS(TQZVDesignerLockMode, TQZVDesignerLockModeItem)

// Whether the control holds other controls on the platform (forms, frames, panels, group boxes).
bool AcceptsControls(const TControl* AControl);

enum TQZVDesignerAlignType { atNoChanges, atLeftTop, atRightBottom, atSpaceEqually, atCenter, atCenterInWindow };

enum TMouseHandlePos { ppTopLeft, ppTop, ppTopRight, ppRight, ppBottomRight, ppBottom, ppBottomLeft, ppLeft };

enum TQZVDesignerClipboardOption { dcoCut = 0x1, dcoCopy = 0x2, dcoPaste = 0x4 };
Q_DECLARE_FLAGS(TQZVDesignerClipboardOptions, TQZVDesignerClipboardOption)

enum TQZVDesignerServiceOption {
    dsoUseCompInsertionService = 0x1, dsoUseCompImageService = 0x2, dsoUseObjEditService = 0x4
};
Q_DECLARE_FLAGS(TQZVDesignerServiceOptions, TQZVDesignerServiceOption)

enum TQZVDesignerMenuOption { dmoAddDefaultItems = 0x1, dmoAddCompEditorItems = 0x2 };
Q_DECLARE_FLAGS(TQZVDesignerMenuOptions, TQZVDesignerMenuOption)

// The dotted grid and the step that moves, sizes and insertions snap to.
class TQZVDesignerGrid {
public:
    // Steps outside 2..32 are clamped: a finer grid is a grey wash, a coarser one no help.
    static constexpr int MinStep = 2;
    static constexpr int MaxStep = 32;

    int XStep() const { return FXStep; }
    void SetXStep(int AValue);
    int YStep() const { return FYStep; }
    void SetYStep(int AValue);
    bool Visible() const { return FVisible; }
    void SetVisible(bool AValue) { FVisible = AValue; }
    QColor Color() const { return FColor; }  // invalid: taken from the palette
    void SetColor(const QColor& AValue) { FColor = AValue; }

private:
    int FXStep = 8;
    int FYStep = 8;
    bool FVisible = true;
    QColor FColor;
};

class TQZVDesigner : public TComponent, public IQZVModuleNotifier, public IQZVDsgObjsNotifier {
    Q_OBJECT
public:
    explicit TQZVDesigner(TComponent* AOwner);
    ~TQZVDesigner() override;

    // ---- wiring (changed only while inactive) ----
    TQZVServiceProvider* ServiceProvider() const { return FServiceProvider; }
    void SetServiceProvider(TQZVServiceProvider* AValue);
    TQZVModule* Module() const { return FModule; }
    void SetModule(TQZVModule* AValue);
    TQZVDesignObjects* Selection() const { return FSelection; }
    void SetSelection(TQZVDesignObjects* AValue);
    TQZVDesignObjects* AllComponents() const { return FAllComponents; }
    void SetAllComponents(TQZVDesignObjects* AValue);

    bool Active() const { return FActive; }
    void SetActive(bool AValue);
    // The designed root as a control; null without module or root.
    TWinControl* Root() const;

    // ---- settings ----
    TQZVDesignerGrid& Grid() { return FGrid; }
    bool SnapToGrid() const { return FSnapToGrid; }
    void SetSnapToGrid(bool AValue) { FSnapToGrid = AValue; }
    bool ShowAlignLines() const { return FShowAlignLines; }
    void SetShowAlignLines(bool AValue) { FShowAlignLines = AValue; }
    bool ExcludeRoot() const { return FExcludeRoot; }
    void SetExcludeRoot(bool AValue) { FExcludeRoot = AValue; }
    TQZVDesignerClipboardOptions ClipboardOptions() const { return FClipboardOptions; }
    void SetClipboardOptions(TQZVDesignerClipboardOptions AValue) { FClipboardOptions = AValue; }
    TQZVDesignerServiceOptions ServiceOptions() const { return FServiceOptions; }
    void SetServiceOptions(TQZVDesignerServiceOptions AValue) { FServiceOptions = AValue; }
    TQZVDesignerMenuOptions MenuOptions() const { return FMenuOptions; }
    void SetMenuOptions(TQZVDesignerMenuOptions AValue) { FMenuOptions = AValue; }
    QMenu* PopupMenu() const;
    void SetPopupMenu(QMenu* AValue);
    const QString& ClipboardFormat() const { return FClipboardFormat; }
    void SetClipboardFormat(const QString& AValue) { FClipboardFormat = AValue; }
    bool ShowNonvisualComponents() const { return FShowNonvisualComponents; }
    void SetShowNonvisualComponents(bool AValue);
    bool ShowComponentCaptions() const { return FShowComponentCaptions; }
    void SetShowComponentCaptions(bool AValue);
    int NonvisualComponentWidth() const { return FIconWidth; }
    int NonvisualComponentHeight() const { return FIconHeight; }
    void SetNonvisualComponentSize(int AWidth, int AHeight);
    // Handle colours; invalid colours are taken from the palette (dark or light alike).
    QColor HandleColor, HandleBorderColor;
    QColor MultiSelectHandleColor{0x80, 0x80, 0x80}, MultiSelectHandleBorderColor{0x80, 0x80, 0x80};
    QColor InactiveHandleColor{0x80, 0x80, 0x80}, InactiveHandleBorderColor;
    QColor LockedHandleColor{0xFF, 0x00, 0x00};

    // ---- events ----
    std::function<void(TObject* Sender)> OnChange;
    std::function<void(TObject* Sender, const TMetaClass*& AComponentClass)> OnComponentInserting;
    std::function<void(TObject* Sender)> OnComponentInserted;
    std::function<void(TObject* Sender, TComponent* AComponent)> OnComponentInsertedEx;
    std::function<void(TObject* Sender, TControl* AControl, bool& ATransparent)> OnGetTransparence;
    std::function<void(TObject* Sender, TComponent* AComponent, bool& AShow)> OnShowNonvisualComponent;
    std::function<void(TObject* Sender, QPoint AMousePos, bool& AHandled)> OnContextPopup;
    std::function<void(TObject* Sender)> OnDblClick;
    // An edit started from the mouse or keyboard failed; without a handler the application
    // reports it.
    std::function<void(TObject* Sender, const QString& AMessage)> OnError;
    // The text of the drag hint (move, size, insert) changed; empty when the drag ended.
    std::function<void(TObject* Sender, const QString& AHint)> OnDragHint;

    // ---- queries ----
    TComponent* ComponentAtPos(QPoint APos) const;
    bool IsDesignComponent(TComponent* AComponent) const;
    void GetComponentPosition(TComponent* AComponent, int& ALeft, int& ATop) const;
    void SetComponentPosition(TComponent* AComponent, int ALeft, int ATop);
    // The component's rectangle in the root's client space (an icon's for a non-visual one).
    QRect ComponentRect(TComponent* AComponent) const;
    // The rectangles of the handles of a selected component, in ppTopLeft..ppLeft order; empty
    // rectangles for handles not shown.
    std::vector<QRect> HandleRects(TComponent* AComponent) const;
    // The selected designable components, the default (last) one last.
    QList<TComponent*> SelectedComponents() const;
    TComponent* DefaultComponent() const;
    // The components with icons, in owner order.
    QList<TComponent*> NonvisualComponents() const;
    bool Focused() const;
    // The widget the overlay is drawn on (the root's), for pictures and tests.
    QWidget* SurfaceWidget() const;
    // The root's client space and the screen (the designed module's ClientToScreen and
    // ScreenToClient need the root's window, which only the surface has).
    QPoint ClientToScreen(QPoint APoint) const;
    QPoint ScreenToClient(QPoint APoint) const;

    // ---- selection ----
    void Select(TComponent* AComponent, bool AAdd = false);
    void SelectAll();
    void ClearSelection();
    void CancelMode();
    void UpdateSelected();

    // ---- edits ----
    void DeleteSelectedComponents();
    // Makes a component of AClass in AParent (the root when null) at ARect in the root's client
    // space (its default size at the top-left when ARect is a point), as a click with the
    // palette's class does.
    TComponent* InsertComponent(const TMetaClass* AClass, TWinControl* AParent, QRect ARect);
    void AlignSelectedToGrid();
    void AlignSelected(TQZVDesignerAlignType AHorzAlign, TQZVDesignerAlignType AVertAlign);
    void BringSelectedToFront();
    void SendSelectedToBack();
    // Tab order of AParent's window children and creation order of the root's non-visual
    // components, in the order given; one step each.
    void SetTabOrders(TWinControl* AParent, const QList<TWinControl*>& AOrder);
    void SetCreationOrder(const QList<TComponent*>& AOrder);

    // Property changes from the inspector: AChange changes the components' properties; one
    // undo step for all of them, then the change broadcast. When AChange raises, what it
    // changed is put back and the error propagates.
    void ChangeProperties(const QString& APropertyName, const QList<TPersistent*>& AInstances,
                          const std::function<void()>& AChange);

    // ---- clipboard ----
    bool CanCopyToClipboard() const;
    bool CanCutToClipboard() const;
    bool CanPasteFromClipboard() const;
    void CopyToClipboard();
    void CutToClipboard();
    // Raises EQZVDesigner with the reason when the clipboard holds nothing that can be pasted
    // (text that is no form stream, components of unknown classes); the form is unchanged then.
    void PasteFromClipboard();
    // The clipboard stream of the copied components, its text form, and pasting from either.
    QByteArray CopyStream();
    void PasteStream(const QByteArray& AClipboardStream);
    void PasteText(const QString& AText);

    // ---- locks ----
    void LockComponent(TComponent* AComponent, TQZVDesignerLockMode ALockMode);
    void LockAll(TQZVDesignerLockMode ALockMode);
    void LockSelected(TQZVDesignerLockMode ALockMode);
    TQZVDesignerLockMode GetLockMode(TComponent* AComponent) const;
    bool TryGetLockMode(TComponent* AComponent, TQZVDesignerLockMode& ALockMode) const;
    void ClearAllLocks();

    // ---- history ----
    TQZVDesignHistory& History() { return *FHistory; }
    void Undo();
    void Redo();
    bool Modified() const;
    void SetSavePoint();

    // ---- context menu ----
    // Fills AMenu with the designer's items (and the object editors' verbs), as a right click does.
    void AdjustMenu(QMenu* AMenu);

    void Notification(TComponent* AComponent, TOperation AOperation) override;
    // IQZVModuleNotifier
    void RootChange(TQZVModule* AModule) override;
    void RootReloaded(TQZVModule* AModule) override;
    // IQZVDsgObjsNotifier
    void Changed(TQZVDesignObjects* ASender) override;

    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

protected:
    virtual void DoChange();
    virtual void DoComponentInserting(const TMetaClass*& AComponentClass);
    virtual void DoComponentInserted(TComponent* AComponent);
    virtual void DoDblClick();
    virtual bool DoGetTransparence(TControl* AControl) const;

private:
    friend class DesignOverlay;
    enum class Drag { None, RubberBand, Move, Resize, Insert };
    struct AlignLine {
        bool Vertical = false;
        int At = 0;
        int From = 0;
        int To = 0;
    };

    // QZVDsgDesigner.cpp
    void checkActive() const;
    void checkInactive() const;
    void activate();
    void deactivate();
    bool isDesignable(TControl* AControl) const;
    bool hasIcon(TComponent* AComponent) const;
    bool isNonvisual(TComponent* AComponent) const;
    TControl* resolve(TControl* AControl) const;
    QPoint originOf(const TControl* AControl) const;  // the control's top-left in root space
    TWinControl* parentOf(TComponent* AComponent) const;  // the root for icons
    void setSelected(const QList<TComponent*>& AComponents);
    void selectionChanged();
    void syncFromSelectionList();
    void fillAllComponents();
    void modified();
    void componentsChanged(TObject* ASender, const QList<TComponent*>& AComps);
    void reportError(const QString& AMessage);
    template <class F> void guardedEdit(F&& AFunction);
    QList<TComponent*> siblingsOfDefault() const;
    QList<TComponent*> rootComponents() const;
    void makeDesigning();
    TQZVDesignerLockMode lockOf(TComponent* AComponent) const { return FLocks.value(AComponent); }

    // QZVDsgDesigner_Input.cpp
    bool isInsideRoot(QObject* AObject) const;
    void mousePress(QMouseEvent* AEvent);
    void mouseMove(QMouseEvent* AEvent);
    void mouseRelease(QMouseEvent* AEvent);
    void mouseDoubleClick(QMouseEvent* AEvent);
    bool keyPress(QKeyEvent* AEvent);
    void selectNeighbour(int AKey);
    void selectNextInOrder(bool AForward);
    void nudge(int ADx, int ADy, bool ASize);
    QPoint virtualCursor(QPoint ACursor);
    QRect draggedRect(QPoint AOffset) const;
    void finishDrag(bool AApply);
    TWinControl* containerAt(TControl* AControl) const;
    int handleAt(QPoint APos) const;
    void paintGuarded(QWidget* AWidget, QEvent* AEvent);

    // QZVDsgDesigner_Edit.cpp
    void moveBy(const QList<TComponent*>& AComponents, int ADx, int ADy);
    bool isDeleteLocked(TComponent* AComponent) const;
    bool isCopyLocked(TComponent* AComponent) const;
    TWinControl* pasteTarget() const;
    void restackSelected(bool AToFront);
    void pasteInto(const QByteArray& AStream);

    // QZVDsgDesigner_Paint.cpp
    void paintOverlay(QWidget* AOverlay);
    void paintGrid(QWidget* ARootWidget);
    void updateOverlay();
    void showContextMenu(QPoint ARootPos);

    // Cleared by free notification (Notification), as references between components are.
    TQZVServiceProvider* FServiceProvider = nullptr;
    TQZVModule* FModule = nullptr;
    TQZVDesignObjects* FSelection = nullptr;
    TQZVDesignObjects* FAllComponents = nullptr;
    bool FActive = false;
    TQZVDesignerGrid FGrid;
    bool FSnapToGrid = true;
    bool FShowAlignLines = true;
    bool FExcludeRoot = false;
    TQZVDesignerClipboardOptions FClipboardOptions{dcoCut | dcoCopy | dcoPaste};
    TQZVDesignerServiceOptions FServiceOptions{dsoUseCompInsertionService | dsoUseCompImageService | dsoUseObjEditService};
    TQZVDesignerMenuOptions FMenuOptions{dmoAddCompEditorItems};
    QPointer<QMenu> FPopupMenu;
    QString FClipboardFormat;
    bool FShowNonvisualComponents = false;
    bool FShowComponentCaptions = false;
    int FIconWidth = 28;
    int FIconHeight = 28;

    std::vector<TComponent*> FSelected;  // designable components; free-notified
    QHash<TComponent*, TQZVDesignerLockMode> FLocks;
    std::unique_ptr<TQZVDesignHistory> FHistory;
    QPointer<QWidget> FOverlay;
    bool FUpdatingList = false;    // writing Selection from the engine
    bool FUpdatingEngine = false;  // applying Selection to the engine

    // The drag in progress.
    Drag FDrag = Drag::None;
    QPointer<TWinControl> FDragContainer;
    QPoint FDragStart;      // root space
    QPoint FDragOffset;     // corrected offset of the virtual cursor from the start
    QRect FDragStartRect;   // root space: the moved set's, the sized control's, the inserted one's
    QRect FDragRect;        // root space, the feedback
    int FDragHandle = -1;
    bool FAlignOn = false;
    bool FPressPending = false;
    const TMetaClass* FInsertClass = nullptr;
    std::vector<AlignLine> FAlignLines;
    QList<TComponent*> FDragItems;
};

} // namespace qzv

Q_DECLARE_OPERATORS_FOR_FLAGS(qzv::TQZVDesignerLockMode)
Q_DECLARE_OPERATORS_FOR_FLAGS(qzv::TQZVDesignerClipboardOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(qzv::TQZVDesignerServiceOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(qzv::TQZVDesignerMenuOptions)
