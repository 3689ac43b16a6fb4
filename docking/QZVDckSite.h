// The docking model: zones, panels, dock sites and the dock manager, with no widgets.
//
// A site arranges its panels in a tree of zones and computes every zone's rectangle; a later
// layer draws the tree with Qt widgets. That layer identifies panels by pointer or by name, asks
// zones for their rectangles after each layout, and learns of changes through the std::function
// hooks below (the design's events, named as the design names them). A zone pointer stays valid
// until the site's next change notification (normalisation may remove zones); a panel pointer
// stays valid for the panel's life.
//
// Layout documents (XML, root "sitelist") are written and read in QZVDckSite_Xml.cpp; the layout
// arithmetic is in QZVDckSite_Layout.cpp and QZVDckSeqLayout.cpp.
#pragma once

#include "Fwd.h"

#include <platform/base/Exception.h>
#include <platform/rtl/Component.h>

#include <QByteArray>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QXmlStreamWriter;

namespace qzv {

struct LayoutElement;

// X(enumerator, message) — the dock manager's errors. ORDER DOCK_ERRORS
#define QZV_DOCK_ERRORS(X)                                                                         \
    X(InvalidLayoutXml, u"Invalid layout XML")                                                     \
    X(MalformedLayoutXml, u"Invalid layout XML: %1 (line %2, column %3)")                          \
    X(LayoutTooDeep, u"Invalid layout XML: zones nested deeper than %1 levels (line %2)")          \
    X(InvalidZoneKind, u"Invalid zone kind: %1.")                                                  \
    X(CannotOpenLayout, u"Cannot open layout file \"%1\": %2")                                     \
    X(CannotWriteLayout, u"Cannot write layout file \"%1\": %2")                                   \
    X(InFile, u"%1: %2")

enum class DockError {
#define QZV_X(name, text) name,
    QZV_DOCK_ERRORS(QZV_X)
#undef QZV_X
};

class EQZVDockManager : public Exception {
public:
    using Exception::Exception;
    EQZVDockManager(DockError AError, const QStringList& AArgs = {});
    QZV_EXCEPTION_CLASS(EQZVDockManager, Exception)
};

// The message text of AError with its %1.. placeholders filled in.
QString dockErrorText(DockError AError, const QStringList& AArgs = {});

enum TQZVZoneKind { zkPanel = 0, zkHorz = 1, zkVert = 2, zkTabs = 3 };
enum TQZVZoneResizeKind { zrkProportional = 0, zrkFixed = 1, zrkSpace = 2 };
enum TQZVDockClientKind { dkTool = 0, dkDocument = 1 };
enum class DockSide { Left, Top, Right, Bottom };
// Where a panel goes relative to a target zone: beside it on one side, or into its tabs.
enum class DockAlign { Left, Top, Right, Bottom, Tabs };

// X(class, pixels per inch). ORDER DPI
#define QZV_DOCK_DPI_VALUES(X) X(dv100, 96) X(dv125, 120) X(dv150, 144) X(dv175, 168) X(dv200, 192)

enum TQZVDpiValue {
#define QZV_X(name, dpi) name,
    QZV_DOCK_DPI_VALUES(QZV_X)
#undef QZV_X
};

int dpiOf(TQZVDpiValue AValue);
// The class nearest to a pixel density; a tie goes to the smaller class.
TQZVDpiValue dpiClassOf(int APixelsPerInch);

// What the style gives the layout, in pixels at 96 dpi; scaled to each DPI class.
struct TQZVDockStyleMetrics {
    int SplitterSize = 4;
    QMargins ZoneMargins;       // inside every horizontal and vertical zone
    int TabAreaSize = 24;       // the tab strip below the pages of a tab zone
    int AutoHideStripSize = 24; // the strip that holds the tabs of auto-hidden panels
};

struct TQZVZoneSplitterInfo {
    QRect Bounds;
    TQZVDockZone* ZoneA = nullptr;
    TQZVDockZone* ZoneB = nullptr;
};

// One tool or document panel. It belongs to one site at a time; its Name is the id its client
// is known by in layout documents.
class TQZVDockPanel {
public:
    TQZVDockPanel(const TQZVDockPanel&) = delete;
    TQZVDockPanel& operator=(const TQZVDockPanel&) = delete;
    ~TQZVDockPanel();

    TQZVDockSite* Site() const { return FSite; }
    TQZVDockZone* Zone() const { return FZone; }
    const QString& Name() const { return FName; }
    void SetName(QString AName) { FName = std::move(AName); }
    const QString& Caption() const { return FCaption; }
    void SetCaption(QString ACaption) { FCaption = std::move(ACaption); }
    TQZVDockClientKind ClientKind() const { return FClientKind; }
    void SetClientKind(TQZVDockClientKind AKind) { FClientKind = AKind; }
    // The component the panel wraps, if any: layout documents of the manager then name the
    // panel by the component's owner path. Forgotten when the component goes.
    TComponent* Client() const { return FClient.data(); }
    void SetClient(TComponent* AClient) { FClient = AClient; }

    bool PanelVisible() const { return FPanelVisible; }
    // Shows or hides the panel; the site is laid out again. A panel shown again comes back at
    // the size it had.
    void SetPanelVisible(bool AVisible);

    // Where the panel lies when docked; for an auto-hidden panel its width and height are the
    // size it slides out to.
    const QRect& Bounds() const { return FBounds; }
    void SetBounds(const QRect& ABounds) { FBounds = ABounds; }
    int UndockedWidth() const { return FUndockedWidth; }
    int UndockedHeight() const { return FUndockedHeight; }
    void SetUndockedSize(int AWidth, int AHeight)
    {
        FUndockedWidth = AWidth;
        FUndockedHeight = AHeight;
    }

private:
    friend class TQZVDockSite;
    friend class TQZVDockZone;
    friend struct TQZVDockInternals;
    explicit TQZVDockPanel(QString AName) : FName(std::move(AName)) {}

    TQZVDockSite* FSite = nullptr;
    TQZVDockZone* FZone = nullptr;
    QString FName;
    QString FCaption;
    QPointer<TComponent> FClient;
    bool FPanelVisible = true;
    TQZVDockClientKind FClientKind = dkTool;
    int FUndockedWidth = 0;
    int FUndockedHeight = 0;
    QRect FBounds;
};

class TQZVDockZone {
public:
    TQZVDockZone(TQZVDockZoneTree* ATree, TQZVZoneKind AKind);
    TQZVDockZone(const TQZVDockZone&) = delete;
    TQZVDockZone& operator=(const TQZVDockZone&) = delete;
    ~TQZVDockZone();

    TQZVDockZoneTree* Tree() const { return FTree; }
    TQZVDockZone* Parent() const { return FParent; }
    TQZVZoneKind Kind() const { return FKind; }
    int ChildCount() const { return int(FZones.size()); }
    TQZVDockZone* Child(int AIndex) const { return FZones.at(size_t(AIndex)).get(); }
    TQZVDockPanel* Panel() const { return FPanel; }

    double DSize() const { return FDSize; }
    void SetDSize(double ADSize) { FDSize = ADSize; }
    QRect Bounds() const { return QRect(FLeft, FTop, FWidth, FHeight); }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetWidth(int AWidth) { FWidth = AWidth; }
    void SetHeight(int AHeight) { FHeight = AHeight; }
    // Along the parent's axis: the width in a horizontal parent, the height in a vertical one.
    int SizeInParent() const;
    void SetSizeInParent(int ASize);

    TQZVDockZone* SelectedPage() const { return FSelectedPage; }
    void SetSelectedPage(TQZVDockZone* APage);
    bool AutoHide() const { return FAutoHide; }
    DockSide AutoHideSide() const { return FAutoHideSide; }
    // Moves the zone's panels into the auto-hide strip on ASide (or out of it). Without a side,
    // the strip is the one on the zone's side of the space (or of the middle) along the root.
    void SetAutoHide(bool AAutoHide, DockSide ASide);
    void SetAutoHide(bool AAutoHide);
    bool Inserting() const { return FInserting; }
    void SetInserting(bool AInserting) { FInserting = AInserting; }
    bool Showing() const { return FShowing; }
    // Between laid-out children: one per gap, for hit-testing and dragging.
    const std::vector<TQZVZoneSplitterInfo>& Splitters() const { return FSplitters; }
    // The tab strip of a tab zone (empty for other kinds or without children).
    const QRect& TabArea() const { return FTabArea; }

    TQZVZoneResizeKind ResizeKind() const;
    void SetResizeKind(TQZVZoneResizeKind AKind);

    // Gives the first children explicit sizes along the axis (positive entries only); they keep
    // them at the next layout and take their fractions from them.
    void SetChildrenSizes(const std::vector<int>& ASizes);
    // Moves splitter AIndex (of Splitters()) by ADelta pixels along the axis; neither neighbour
    // gets smaller than the sequence layout's minimum, and children beyond the two keep their
    // sizes. Returns the distance actually moved; the site is laid out again.
    int MoveSplitter(int AIndex, int ADelta);

    void GetPanelZones(bool AIncludeHidden, std::vector<TQZVDockZone*>& AResult);
    bool HasPanelZones() const;
    bool ContainsPanel(const TQZVDockPanel* APanel) const;
    bool ContainsVisibleContent() const;
    bool IsEmpty() const;
    bool IsEmptySpace() const;
    bool ContainSpace() const;
    bool IsAutoHidden() const;
    int GetIndex() const;

    // The rectangle a panel of APreferredExtent pixels would take if dropped before (or after)
    // this zone inside its horizontal or vertical parent; empty when there is no such parent.
    QRect PreviewInsertRect(bool AAfter, int APreferredExtent) const;

private:
    friend class TQZVDockZoneTree;
    friend class TQZVDockSite;
    friend class TQZVDockPanel;
    friend struct TQZVDockInternals;

    TQZVDockZone* AddChild(std::unique_ptr<TQZVDockZone> AZone, int AIndex = -1);
    bool ContainSpaceOf(const TQZVDockZone* ASpace) const;
    // Takes AOther's place in its parent's eyes: bounds, fraction, fixed and hidden marks.
    void TakePlacementOf(const TQZVDockZone& AOther);
    DockSide NaturalAutoHideSide() const;
    std::unique_ptr<TQZVDockZone> TakeChild(TQZVDockZone* AChild);

    TQZVDockZoneTree* FTree;
    TQZVDockZone* FParent = nullptr;
    TQZVZoneKind FKind;
    std::vector<std::unique_ptr<TQZVDockZone>> FZones;
    TQZVDockPanel* FPanel = nullptr;
    double FDSize = 0;
    int FHeight = 0;
    int FLeft = 0;
    int FWidth = 0;
    int FTop = 0;
    TQZVDockZone* FSelectedPage = nullptr;
    bool FAutoHide = false;
    bool FInserting = false;
    bool FShowing = false;
    std::vector<TQZVZoneSplitterInfo> FSplitters;
    QRect FTabArea;
    bool FSeqWasHidden = false; // no visible content at the previous layout (or explicit size)
    DockSide FAutoHideSide = DockSide::Left;
    bool FFixed = false;
};

class TQZVDockZoneTree {
public:
    explicit TQZVDockZoneTree(TQZVDockSite* ASite);
    ~TQZVDockZoneTree();

    TQZVDockSite* Site() const { return FSite; }
    // Never null: an empty tree has an empty vertical root.
    TQZVDockZone* Root() const { return FRoot.get(); }
    TQZVDockZone* SpaceZone() const { return FSpaceZone; }
    // The site's client area less the auto-hide strips that hold panels.
    const QRect& BorderBounds() const { return FBorderBounds; }
    const std::vector<TQZVDockZone*>& AutoHideZones(DockSide ASide) const
    {
        return FAutoHideZones[size_t(ASide)];
    }
    const QRect& AutoHideStrip(DockSide ASide) const { return FAutoHideStrips[size_t(ASide)]; }

    // Removes empty panel zones (except the space zone) and empty containers, replaces a
    // container holding one child by that child, and rebuilds the auto-hide lists.
    void Normalize();

private:
    friend class TQZVDockZone;
    friend class TQZVDockSite;
    friend struct TQZVDockInternals;

    void Clear();
    void ReplaceZone(TQZVDockZone* AOld, std::unique_ptr<TQZVDockZone> ANew);
    // Normalises AZone's subtree; true when AZone itself should go (empty and not the space).
    bool NormalizeZone(TQZVDockZone* AZone);
    void CollapseSingleChild(TQZVDockZone* AZone);

    TQZVDockSite* FSite;
    std::unique_ptr<TQZVDockZone> FRoot;
    TQZVDockZone* FSpaceZone = nullptr;
    QRect FBorderBounds;
    std::array<std::vector<TQZVDockZone*>, 4> FAutoHideZones;
    std::array<QRect, 4> FAutoHideStrips;
};

class TQZVDockSite {
public:
    // Registers the site with AManager (which may be null: then it has no style and no id
    // lookup, but still lays itself out).
    TQZVDockSite(TQZVDockManager* AManager, QString AName);
    TQZVDockSite(const TQZVDockSite&) = delete;
    TQZVDockSite& operator=(const TQZVDockSite&) = delete;
    ~TQZVDockSite();

    TQZVDockManager* Manager() const { return FManager; }
    const QString& Name() const { return FName; }
    void SetName(QString AName) { FName = std::move(AName); }
    // The component that owns the site (TQZVDockSiteComponent), or null.
    TComponent* Component() const { return FComponent; }
    TQZVDockZoneTree& Tree() { return FTree; }
    TQZVDockZone* RootZone() const { return FTree.Root(); }

    // Panels are owned by their site; moving one to another site keeps the object.
    TQZVDockPanel* AddPanel(QString AName, TQZVDockClientKind AKind = dkTool);
    void RemovePanel(TQZVDockPanel* APanel);
    int PanelCount() const { return int(FPanels.size()); }
    TQZVDockPanel* Panel(int AIndex) const { return FPanels.at(size_t(AIndex)).get(); }
    TQZVDockPanel* FindPanel(const QString& AName) const;

    // Docks APanel (of this or another site) beside ATarget or into its tabs; a null target
    // means the root zone. The panel is shown.
    void DockPanel(TQZVDockPanel* APanel, TQZVDockZone* ATarget, DockAlign AAlign);

    bool UseSpace() const { return FUseSpace; }
    void SetUseSpace(bool AUseSpace);

    // The client area; giving one means the site has a window and lays itself out.
    const QRect& ClientRect() const { return FClientRect; }
    void SetClientRect(const QRect& ARect);
    int PixelDensity() const { return FPixelDensity; }
    void SetPixelDensity(int APixelsPerInch);
    TQZVDpiValue Dpi() const { return FDpi; }

    bool Floating() const { return FFloating; }
    // The floating window's rectangle (floating sites only).
    const QRect& FloatingRect() const { return FFloatingRect; }
    void SetFloatingRect(const QRect& ARect) { FFloatingRect = ARect; }

    bool Loading() const { return FLoadingDepth > 0; }
    bool LayingOut() const { return FLayingOut; }
    void UpdateLayout(bool AFireChangeEvent = true, bool AActivate = false);

    // The design-time Layout property: a layout document of this site alone, with the site
    // written as "SELF_SITE" and panels by name. Writing the property holds the document until
    // ApplyDesignLayout, as reading a form does.
    QByteArray Layout() const { return SaveDesignLayout(); }
    void SetLayout(QByteArray ALayout) { SetReadedLayout(std::move(ALayout)); }
    QByteArray SaveDesignLayout() const;
    // The Layout property is written only when this is false: a site whose tree holds no zone
    // has nothing to restore.
    bool DesignLayoutEmpty() const;
    // Checks a design-time document as ApplyDesignLayout would read it (raising the same
    // errors) and returns it with every panel id passed through ARename.
    static QByteArray FixupDesignLayout(const QByteArray& ALayout,
                                        const std::function<void(QString&)>& ARename);
    // Holds a design-time document until ApplyDesignLayout (as a form read does).
    void SetReadedLayout(QByteArray ALayout) { FReadedLayout = std::move(ALayout); }
    const QByteArray& ReadedLayout() const { return FReadedLayout; }
    // Reads the held document now, if there is one, and drops it.
    void ApplyDesignLayout();
    // Reads a design-time document at once.
    void LoadDesignLayout(const QByteArray& ALayout);

    // The site's own change event (before the manager's OnLayoutChange).
    std::function<void(TQZVDockSite&)> OnChange;

private:
    friend class TQZVDockManager;
    friend class TQZVDockZone;
    friend class TQZVDockPanel;
    friend class TQZVDockZoneTree;
    friend struct TQZVDockInternals;
    friend class TQZVDockSiteComponent;

    TQZVDockSite(TQZVDockManager* AManager, bool AFloating);

    std::unique_ptr<TQZVDockPanel> TakePanel(TQZVDockPanel* APanel);
    void AdoptPanel(std::unique_ptr<TQZVDockPanel> APanel);
    // Detaches APanel from its zone, leaving an empty panel zone for normalisation.
    void UndockPanel(TQZVDockPanel* APanel);
    void DockIntoRoot(TQZVDockPanel* APanel);
    void DockBeside(TQZVDockPanel* APanel, TQZVDockZone* ATarget, DockAlign AAlign);
    TQZVDockZone* InsertZone(std::unique_ptr<TQZVDockZone> AZone, TQZVDockZone* ATarget,
                             DockAlign AAlign);
    void EndLoading();
    TQZVDockStyleMetrics Metrics() const;
    void Changed() { UpdateLayout(true); }

    TQZVDockManager* FManager;
    QString FName;
    TComponent* FComponent = nullptr;
    TQZVDockZoneTree FTree;
    std::vector<std::unique_ptr<TQZVDockPanel>> FPanels;
    // Panels whose zones were cleared by the load in progress; whatever is still here at its
    // end is docked hidden into the root, so no panel leaves the site.
    std::vector<TQZVDockPanel*> FLoadingPanels;
    TQZVDpiValue FDpi = dv100;
    int FPixelDensity = 96;
    bool FUseSpace = false;
    bool FFloating = false;
    QRect FFloatingRect;
    QRect FClientRect;
    bool FHasWindow = false;
    bool FLayingOut = false;
    bool FDestroying = false;
    int FLoadingDepth = 0;
    QByteArray FReadedLayout;
};

// What an id names: a site or a panel (or nothing).
struct TQZVDockComp {
    TQZVDockSite* Site = nullptr;
    TQZVDockPanel* Panel = nullptr;
};

class TQZVDockManager {
public:
    TQZVDockManager();
    TQZVDockManager(const TQZVDockManager&) = delete;
    TQZVDockManager& operator=(const TQZVDockManager&) = delete;
    ~TQZVDockManager();

    bool PersistFloatSize() const { return FPersistFloatSize; }
    void SetPersistFloatSize(bool AValue) { FPersistFloatSize = AValue; }
    const QString& StyleName() const { return FStyleName; }
    void SetStyleName(QString AName) { FStyleName = std::move(AName); }
    const TQZVDockStyleMetrics& StyleMetrics() const { return FMetrics; }
    void SetStyleMetrics(const TQZVDockStyleMetrics& AMetrics);
    TQZVDockStyleMetrics MetricsFor(TQZVDpiValue ADpi) const;
    // Monitor work areas, for pulling floating windows back on screen; none means no check.
    void SetWorkAreas(QList<QRect> AAreas) { FWorkAreas = std::move(AAreas); }

    int SiteCount() const { return int(FSites.size()); }
    TQZVDockSite* GetSites(int AIndex) const;

    // OnGetCompId first; then, for a site owned by a component or a panel with a client, the
    // dotted owner path of that component ("MainForm.DockSite"; empty when a name on the path
    // is empty); otherwise the site's or panel's Name.
    QString GetCompId(const TQZVDockComp& AComp) const;
    // OnGetComp first; then a dotted owner path, its first part a top-level owner of one of this
    // manager's site components or panel clients; then a site or panel Name.
    TQZVDockComp GetComp(const QString& AId) const;

    void SaveToStream(QIODevice& AStream);
    // Written to a temporary file and renamed into place: a failed save leaves the old file.
    void SaveToFile(const QString& AFileName);
    QByteArray SaveToBytes();
    // A malformed document changes no site. Ids that name nothing are skipped; panels the
    // document does not place stay in their sites, hidden.
    void LoadFromStream(QIODevice& AStream);
    void LoadFromFile(const QString& AFileName);
    void LoadFromBytes(const QByteArray& ADocument);
    void ApplyDesignLayout();

    // Moves APanel into a new floating site whose window is to cover AScreenRect; a floating
    // site the panel leaves empty goes. Fires OnCreateFloatingSite, then OnAttachFloatingSite.
    TQZVDockSite* FloatPanel(TQZVDockPanel* APanel, const QRect& AScreenRect);

    // The panel the user works in (keyboard focus, highlighted caption); null for none.
    TQZVDockPanel* ActivePanel() const { return FActivePanel; }
    void SetActivePanel(TQZVDockPanel* APanel);

    // Settings the drawing layer reads; the model only keeps them.
    enum TQZVFloatFormButton { pbMaximize = 0x1, pbClose = 0x2 };
    int FloatFormButtons = pbMaximize | pbClose;
    bool ScrollDocTabs = true;
    bool UseTabbedDocs = true;
    bool StayFloatFormsOnTop = true;

    std::function<void()> OnLayoutChange;
    // Decides a new panel's client kind (tool or document).
    std::function<void(const TQZVDockPanel&, TQZVDockClientKind&)> OnGetClientKind;
    std::function<void(TQZVDockSite&)> OnCreateFloatingSite;
    std::function<void(TQZVDockSite&)> OnDestroyFloatingSite;
    // A floating site has its panels and its window rectangle (after FloatPanel, and for each
    // floating site a load has read): the drawing layer gives it a window now.
    std::function<void(TQZVDockSite&)> OnAttachFloatingSite;
    std::function<void(TQZVDockPanel*)> OnActiveChanged;
    std::function<void(TQZVDockSite&, TQZVDpiValue&)> OnOverrideSiteDpi;
    std::function<QString(const TQZVDockComp&)> OnGetCompId;
    std::function<TQZVDockComp(const QString&)> OnGetComp;
    std::function<void(TQZVDockSite&, bool& AInclude)> OnSaveSite;
    // May add elements of the application's own to the document (after "sitelist" opens and
    // before it closes); OnReadAppInfo sees the whole document read back.
    std::function<void(QXmlStreamWriter&)> BeforeWrite;
    std::function<void(QXmlStreamWriter&)> OnWriteAppInfo;
    std::function<void(const LayoutElement&)> BeforeRead;
    std::function<void(const LayoutElement&)> OnReadAppInfo;

private:
    friend class TQZVDockSite;
    friend struct TQZVDockInternals;

    TQZVDockSite* CreateFloatingSite();
    void DestroyEmptyFloatingSites();
    TQZVDockComp FindByOwnerPath(const QString& AId) const;
    void FireLayoutChange();

    bool FPersistFloatSize = false;
    QString FStyleName;
    TQZVDockStyleMetrics FMetrics;
    QList<QRect> FWorkAreas;
    std::vector<TQZVDockSite*> FSites; // registration order
    std::vector<std::unique_ptr<TQZVDockSite>> FFloatingSites;
    TQZVDockPanel* FActivePanel = nullptr; // cleared when the panel goes
    bool FDestroying = false;
};

// An element of a layout document as read back: name, attributes and child elements.
struct LayoutElement {
    QString Name;
    QList<std::pair<QString, QString>> Attributes;
    std::vector<std::unique_ptr<LayoutElement>> Children;
    qint64 Line = 0;

    // The attribute's value, or a null string when it is absent.
    QString Attribute(const QString& AName) const;
};

} // namespace qzv
