// Zones, panels, sites and the manager: the tree and its edits. Layout arithmetic and layout
// documents live in QZVDckSite_Layout.cpp and QZVDckSite_Xml.cpp.
#include "QZVDckSite.h"

#include <platform/rtl/RtlConsts.h>

#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace qzv {

using namespace Qt::StringLiterals;

// ---- errors -------------------------------------------------------------------------------------

QString dockErrorText(DockError AError, const QStringList& AArgs)
{
    // The table and the DockError enumerators expand from the same list, so an error's number is
    // its index here. A new error is added to QZV_DOCK_ERRORS alone and lands in both places at
    // once.
    static const char16_t* const texts[] = {
#define QZV_X(name, text) text,
        QZV_DOCK_ERRORS(QZV_X)
#undef QZV_X
    };
    // One pass, so that a "%2" inside an argument (a file name) is left as it is.
    const QString pattern = QString::fromUtf16(texts[int(AError)]);
    QString result;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        // A placeholder is "%" and one digit, so "%10" reads as "%1" followed by a plain 0.
        // digitValue gives -1 for anything but a digit, and the last character has no successor,
        // so a lone "%" is copied as text. A "%3" with only two arguments is also left standing.
        const qsizetype n = i + 1 < pattern.size() ? pattern[i + 1].digitValue() : -1;
        if (pattern[i] == u'%' && n >= 1 && n <= AArgs.size()) {
            result += AArgs[n - 1];
            // Steps over the digit; the loop's own increment steps over the "%".
            ++i;
        } else {
            result += pattern[i];
        }
    }
    return result;
}

EQZVDockManager::EQZVDockManager(DockError AError, const QStringList& AArgs)
    : Exception(dockErrorText(AError, AArgs))
{}

// ---- DPI classes --------------------------------------------------------------------------------

namespace {
// Indexed by TQZVDpiValue, which expands from the same list in the same order.
constexpr int dpiValues[] = {
#define QZV_X(name, dpi) dpi,
    QZV_DOCK_DPI_VALUES(QZV_X)
#undef QZV_X
};
} // namespace

int dpiOf(TQZVDpiValue AValue)
{
    return dpiValues[int(AValue)];
}

TQZVDpiValue dpiClassOf(int APixelsPerInch)
{
    // The table value is widened to 64 bits first, so that subtracting an extreme density cannot
    // overflow an int.
    auto distance = [&](int i) {
        return std::abs(qint64(dpiValues[i]) - APixelsPerInch);
    };
    // Only a strictly smaller distance replaces the best so far, which gives a tie to the smaller
    // class: 108 is 12 away from both 96 and 120 and stays dv100. 130 is 10 from 120 and 14 from
    // 144, so it becomes dv125. Densities outside the table end at its first or last class.
    int best = 0;
    for (int i = 1; i < int(std::size(dpiValues)); ++i)
        if (distance(i) < distance(best))
            best = i;
    return TQZVDpiValue(best);
}

// ---- panels -------------------------------------------------------------------------------------

TQZVDockPanel::~TQZVDockPanel()
{
    // Panel and zone point at each other and neither owns the other, so whichever goes first
    // clears the other's pointer. The zone stays in the tree as an empty panel zone until
    // Normalize removes it.
    if (FZone)
        FZone->FPanel = nullptr;
}

void TQZVDockPanel::SetPanelVisible(bool AVisible)
{
    // Setting the same value again causes no layout and no change event.
    if (FPanelVisible == AVisible)
        return;
    FPanelVisible = AVisible;
    // A panel has no site between TakePanel and AdoptPanel.
    if (FSite)
        FSite->Changed();
}

// ---- zones --------------------------------------------------------------------------------------

TQZVDockZone::TQZVDockZone(TQZVDockZoneTree* ATree, TQZVZoneKind AKind) : FTree(ATree), FKind(AKind)
{}

TQZVDockZone::~TQZVDockZone()
{
    if (FPanel)
        FPanel->FZone = nullptr;
    // This reads the tree, so zones must be destroyed while the tree's own fields still exist; the
    // tree's destructor sees to that.
    if (FTree && FTree->FSpaceZone == this)
        FTree->FSpaceZone = nullptr;
}

// Takes ownership and returns the plain pointer, which stays good when the vector grows because
// the zones themselves do not move. An index outside 0..ChildCount(), such as the default -1,
// appends.
TQZVDockZone* TQZVDockZone::AddChild(std::unique_ptr<TQZVDockZone> AZone, int AIndex)
{
    AZone->FParent = this;
    TQZVDockZone* zone = AZone.get();
    if (AIndex < 0 || AIndex > ChildCount())
        AIndex = ChildCount();
    FZones.insert(FZones.begin() + AIndex, std::move(AZone));
    return zone;
}

// Hands ownership of a direct child back to the caller; a caller that drops the result destroys
// the whole subtree.
std::unique_ptr<TQZVDockZone> TQZVDockZone::TakeChild(TQZVDockZone* AChild)
{
    auto it = std::find_if(FZones.begin(), FZones.end(),
                           [&](const auto& z) { return z.get() == AChild; });
    Q_ASSERT(it != FZones.end());
    std::unique_ptr<TQZVDockZone> result = std::move(*it);
    FZones.erase(it);
    result->FParent = nullptr;
    // Callers that put another zone in the child's place must note the selection before this call
    // and set it again afterwards, as ReplaceZone and InsertZone do.
    if (FSelectedPage == AChild)
        FSelectedPage = nullptr;
    FSplitters.clear(); // they point at children; the next layout rebuilds them
    return result;
}

void TQZVDockZone::TakePlacementOf(const TQZVDockZone& AOther)
{
    FDSize = AOther.FDSize;
    FLeft = AOther.FLeft;
    FTop = AOther.FTop;
    FWidth = AOther.FWidth;
    FHeight = AOther.FHeight;
    FSeqWasHidden = AOther.FSeqWasHidden;
    // The one mark that is merged, not overwritten: a zone that was fixed itself stays fixed even
    // when the container it replaces was not.
    FFixed = FFixed || AOther.FFixed;
}

int TQZVDockZone::SizeInParent() const
{
    // Without a parent, or inside a tab zone, the width is the answer.
    return FParent && FParent->FKind == zkVert ? FHeight : FWidth;
}

void TQZVDockZone::SetSizeInParent(int ASize)
{
    if (FParent && FParent->FKind == zkVert)
        FHeight = ASize;
    else
        FWidth = ASize;
}

void TQZVDockZone::SetSelectedPage(TQZVDockZone* APage)
{
    // Only a direct child can be selected; null clears the selection, and NormalizeZone then picks
    // a page with visible content.
    if (APage && APage->FParent != this)
        return;
    FSelectedPage = APage;
    if (FTree->FSite)
        FTree->FSite->Changed();
}

void TQZVDockZone::SetAutoHide(bool AAutoHide, DockSide ASide)
{
    FAutoHide = AAutoHide;
    FAutoHideSide = ASide;
    if (FTree->FSite)
        FTree->FSite->Changed();
}

void TQZVDockZone::SetAutoHide(bool AAutoHide)
{
    SetAutoHide(AAutoHide, NaturalAutoHideSide());
}

DockSide TQZVDockZone::NaturalAutoHideSide() const
{
    // The side the zone lies on: before or after the space (or the middle) along the root.
    const TQZVDockZone* top = this;
    // Climbs to the root's direct child that holds this zone, since only its position along the
    // root decides the side.
    while (top->FParent && top->FParent->FParent)
        top = top->FParent;
    const TQZVDockZone* root = top->FParent;
    // The root itself lies on no side of anything, so it gets a fixed answer.
    if (!root)
        return DockSide::Left;
    // The middle index serves when no child holds the space. Of four children the pivot is 1.5, so
    // 0 and 1 lie before it and 2 and 3 after; of three it is 1, and the middle child counts as
    // before.
    double pivot = (root->ChildCount() - 1) / 2.0;
    for (int i = 0; i < root->ChildCount(); ++i)
        if (FTree->FSpaceZone && root->Child(i)->ContainSpaceOf(FTree->FSpaceZone))
            pivot = i;
    // Strictly greater, so a zone within the same root child as the space also counts as lying
    // before it.
    const bool after = top->GetIndex() > pivot;
    if (root->FKind == zkVert)
        return after ? DockSide::Bottom : DockSide::Top;
    return after ? DockSide::Right : DockSide::Left;
}

// Climbs from the space instead of searching this subtree. A zone contains itself here, and a null
// space is contained nowhere.
bool TQZVDockZone::ContainSpaceOf(const TQZVDockZone* ASpace) const
{
    for (const TQZVDockZone* z = ASpace; z; z = z->FParent)
        if (z == this)
            return true;
    return false;
}

TQZVZoneResizeKind TQZVDockZone::ResizeKind() const
{
    // Being the space outranks the fixed mark.
    if (FTree->FSpaceZone == this)
        return zrkSpace;
    return FFixed ? zrkFixed : zrkProportional;
}

// The tree holds a single space pointer, so making this zone the space takes that role from the
// zone that had it, which falls back to its own fixed mark.
void TQZVDockZone::SetResizeKind(TQZVZoneResizeKind AKind)
{
    if (AKind == zrkSpace) {
        FFixed = false;
        FTree->FSpaceZone = this;
        if (FTree->FSite)
            FTree->FSite->FUseSpace = true;
    } else {
        FFixed = AKind == zrkFixed;
        if (FTree->FSpaceZone == this)
            FTree->FSpaceZone = nullptr;
    }
    if (FTree->FSite)
        FTree->FSite->Changed();
}

// With {200, 0, 150} the first and third children get 200 and 150 and the second keeps its size
// and fraction. Surplus entries are ignored, and children beyond the list are left alone.
void TQZVDockZone::SetChildrenSizes(const std::vector<int>& ASizes)
{
    // Only horizontal and vertical zones share a length among their children.
    if (FKind != zkHorz && FKind != zkVert)
        return;
    for (size_t i = 0; i < ASizes.size() && i < FZones.size(); ++i) {
        if (ASizes[i] <= 0)
            continue;
        TQZVDockZone& child = *FZones[i];
        child.SetSizeInParent(ASizes[i]);
        child.FDSize = 0;
        // Laid out once as size-preserving, which gives it the fraction its size stands for.
        child.FSeqWasHidden = true;
    }
    if (FTree->FSite)
        FTree->FSite->Changed();
}

// Appends to AResult in tree order without clearing it. Panel zones without a panel are left out
// even when hidden ones are wanted.
void TQZVDockZone::GetPanelZones(bool AIncludeHidden, std::vector<TQZVDockZone*>& AResult)
{
    if (FKind == zkPanel) {
        if (FPanel && (AIncludeHidden || (FPanel->FPanelVisible && !IsAutoHidden())))
            AResult.push_back(this);
        return;
    }
    for (auto& child : FZones)
        child->GetPanelZones(AIncludeHidden, AResult);
}

// Counts hidden and auto-hidden panels too, unlike ContainsVisibleContent; an empty space zone
// does not count.
bool TQZVDockZone::HasPanelZones() const
{
    if (FKind == zkPanel)
        return FPanel != nullptr;
    return std::any_of(FZones.begin(), FZones.end(),
                       [](const auto& z) { return z->HasPanelZones(); });
}

bool TQZVDockZone::ContainsPanel(const TQZVDockPanel* APanel) const
{
    if (FKind == zkPanel)
        return APanel && FPanel == APanel;
    return std::any_of(FZones.begin(), FZones.end(),
                       [&](const auto& z) { return z->ContainsPanel(APanel); });
}

bool TQZVDockZone::ContainsVisibleContent() const
{
    // Tested before the space, so an auto-hidden zone has no visible content in its place even if
    // it is or holds the space. Only this zone and those below it are looked at; IsAutoHidden
    // looks upwards.
    if (FAutoHide)
        return false;
    // The space keeps its area even with nothing docked in it.
    if (FTree->FSpaceZone == this)
        return true;
    if (FKind == zkPanel)
        return FPanel && FPanel->FPanelVisible;
    return std::any_of(FZones.begin(), FZones.end(),
                       [](const auto& z) { return z->ContainsVisibleContent(); });
}

bool TQZVDockZone::IsEmpty() const
{
    // A container whose children are all empty is not empty itself until NormalizeZone has removed
    // them.
    return FKind == zkPanel ? FPanel == nullptr : FZones.empty();
}

bool TQZVDockZone::IsEmptySpace() const
{
    return IsEmpty() && ResizeKind() == zrkSpace;
}

bool TQZVDockZone::ContainSpace() const
{
    return FTree->FSpaceZone && ContainSpaceOf(FTree->FSpaceZone);
}

bool TQZVDockZone::IsAutoHidden() const
{
    // The mark may sit on a container and then covers every zone below it, so the ancestors are
    // searched as well.
    for (const TQZVDockZone* z = this; z; z = z->FParent)
        if (z->FAutoHide)
            return true;
    return false;
}

// Found by a linear search each time, so it stays right after insertions and removals; the root
// has index -1.
int TQZVDockZone::GetIndex() const
{
    if (!FParent)
        return -1;
    for (int i = 0; i < FParent->ChildCount(); ++i)
        if (FParent->Child(i) == this)
            return i;
    return -1;
}

// ---- zone tree ----------------------------------------------------------------------------------

TQZVDockZoneTree::TQZVDockZoneTree(TQZVDockSite* ASite) : FSite(ASite)
{
    FRoot = std::make_unique<TQZVDockZone>(this, zkVert);
}

TQZVDockZoneTree::~TQZVDockZoneTree()
{
    // The zones are destroyed here in the body, not with the members. FSpaceZone is declared after
    // FRoot and would otherwise end first, while the zone destructors still read it.
    FSpaceZone = nullptr;
    FRoot.reset();
}

// Panels survive this: they belong to the site, and each zone's destructor only unlinks its panel.
// The space pointer and the auto-hide lists hold plain pointers into the old tree, so they are
// emptied before it goes.
void TQZVDockZoneTree::Clear()
{
    FSpaceZone = nullptr;
    for (auto& list : FAutoHideZones)
        list.clear();
    FRoot = std::make_unique<TQZVDockZone>(this, zkVert);
}

// AOld is destroyed before this returns, with whatever is still below it; the caller must have
// moved out anything worth keeping and must not use AOld afterwards.
void TQZVDockZoneTree::ReplaceZone(TQZVDockZone* AOld, std::unique_ptr<TQZVDockZone> ANew)
{
    TQZVDockZone* parent = AOld->FParent;
    if (!parent) {
        Q_ASSERT(FRoot.get() == AOld);
        ANew->FParent = nullptr;
        FRoot = std::move(ANew);
        return;
    }
    // Index and selection are read first because TakeChild changes both.
    const int index = AOld->GetIndex();
    const bool selected = parent->FSelectedPage == AOld;
    std::unique_ptr<TQZVDockZone> old = parent->TakeChild(AOld);
    TQZVDockZone* added = parent->AddChild(std::move(ANew), index);
    if (selected)
        parent->FSelectedPage = added;
}

void TQZVDockZoneTree::Normalize()
{
    // The result is not needed: NormalizeZone never asks for a zone without a parent to go, so the
    // root stays even when empty.
    NormalizeZone(FRoot.get());
    // A root holding one container gives way to it; a single panel stays inside the root, so
    // that docking next to it needs no special case.
    while (FRoot->FKind != zkPanel && FRoot->ChildCount() == 1 &&
           FRoot->Child(0)->FKind != zkPanel && FSpaceZone != FRoot.get() && !FRoot->FAutoHide) {
        // The child is taken out before the assignment destroys the old root that owned it.
        // TakeChild also clears its parent pointer, which marks it as a root.
        std::unique_ptr<TQZVDockZone> child = FRoot->TakeChild(FRoot->Child(0));
        FRoot = std::move(child);
    }
    for (auto& list : FAutoHideZones)
        list.clear();
    // An explicit stack walks the tree from the top. A zone found auto-hidden is listed and not
    // entered, so a marked zone nested inside it gets no second entry.
    std::vector<TQZVDockZone*> stack{FRoot.get()};
    while (!stack.empty()) {
        TQZVDockZone* zone = stack.back();
        stack.pop_back();
        if (zone->FAutoHide) {
            FAutoHideZones[size_t(zone->FAutoHideSide)].push_back(zone);
            continue;
        }
        // Pushed in reverse so that child 0 is popped first and the lists follow tree order.
        for (int i = zone->ChildCount() - 1; i >= 0; --i)
            stack.push_back(zone->Child(i));
    }
}

bool TQZVDockZoneTree::NormalizeZone(TQZVDockZone* AZone)
{
    const bool isSpace = FSpaceZone == AZone;
    // An empty panel zone goes unless it is the space, which may stand empty.
    if (AZone->FKind == zkPanel)
        return !AZone->FPanel && !isSpace;
    // Children are normalised before their parent, so a container left empty by this pass goes in
    // the same pass. Running backwards keeps the remaining indexes valid after a removal.
    for (int i = AZone->ChildCount() - 1; i >= 0; --i)
        if (NormalizeZone(AZone->Child(i)))
            AZone->TakeChild(AZone->Child(i));
    // Comes after the removals, since they are what leaves containers with one child. Each
    // replacement keeps the number of children, so running forwards is fine.
    for (int i = 0; i < AZone->ChildCount(); ++i)
        CollapseSingleChild(AZone->Child(i));
    // An existing selection is respected even if that page shows nothing; with no visible page the
    // selection stays null.
    if (AZone->FKind == zkTabs && !AZone->FSelectedPage)
        for (auto& page : AZone->FZones)
            if (page->ContainsVisibleContent()) {
                AZone->FSelectedPage = page.get();
                break;
            }
    return AZone->FZones.empty() && !isSpace && AZone->FParent;
}

void TQZVDockZoneTree::CollapseSingleChild(TQZVDockZone* AZone)
{
    if (AZone->FKind == zkPanel || AZone->ChildCount() != 1)
        return;
    // The child takes the container's place and everything the parent knows it by.
    std::unique_ptr<TQZVDockZone> child = AZone->TakeChild(AZone->Child(0));
    // Done while AZone still exists; ReplaceZone destroys it below.
    child->TakePlacementOf(*AZone);
    if (AZone->FAutoHide) {
        child->FAutoHide = true;
        child->FAutoHideSide = AZone->FAutoHideSide;
    }
    // The mark must move before AZone is destroyed, or its destructor would clear it and the site
    // would lose its space.
    if (FSpaceZone == AZone)
        FSpaceZone = child.get();
    ReplaceZone(AZone, std::move(child));
}

// ---- sites --------------------------------------------------------------------------------------

TQZVDockSite::TQZVDockSite(TQZVDockManager* AManager, QString AName)
    : FManager(AManager), FName(std::move(AName)), FTree(this)
{
    if (FManager)
        FManager->FSites.push_back(this);
}

TQZVDockSite::TQZVDockSite(TQZVDockManager* AManager, bool AFloating)
    : FManager(AManager), FTree(this), FFloating(AFloating)
{
    if (FManager)
        FManager->FSites.push_back(this);
}

TQZVDockSite::~TQZVDockSite()
{
    // EndLoading checks this before it fires OnChange.
    FDestroying = true;
    if (FManager) {
        std::erase(FManager->FSites, this);
        // Cleared directly and not through SetActivePanel, so OnActiveChanged does not run for a
        // site that is being torn down.
        for (auto& panel : FPanels)
            if (FManager->FActivePanel == panel.get())
                FManager->FActivePanel = nullptr;
    }
}

TQZVDockPanel* TQZVDockSite::AddPanel(QString AName, TQZVDockClientKind AKind)
{
    std::unique_ptr<TQZVDockPanel> panel(new TQZVDockPanel(std::move(AName)));
    // The handler may change AKind, which is passed by reference. It sees the panel with its name
    // but without a site or zone yet.
    if (FManager && FManager->OnGetClientKind)
        FManager->OnGetClientKind(*panel, AKind);
    panel->FClientKind = AKind;
    TQZVDockPanel* result = panel.get();
    AdoptPanel(std::move(panel));
    DockIntoRoot(result);
    Changed();
    return result;
}

void TQZVDockSite::RemovePanel(TQZVDockPanel* APanel)
{
    if (!APanel || APanel->FSite != this)
        return;
    // Done while the panel still exists, so that an OnActiveChanged handler can still look at it.
    if (FManager && FManager->FActivePanel == APanel)
        FManager->SetActivePanel(nullptr);
    std::unique_ptr<TQZVDockPanel> gone = TakePanel(APanel);
    gone.reset();
    Changed();
}

TQZVDockPanel* TQZVDockSite::FindPanel(const QString& AName) const
{
    // Panels with an empty name cannot be found by it. Among panels whose names differ only in
    // case, the first one added to the site wins.
    if (AName.isEmpty())
        return nullptr;
    for (const auto& panel : FPanels)
        if (panel->FName.compare(AName, Qt::CaseInsensitive) == 0)
            return panel.get();
    return nullptr;
}

// Cuts the panel's ties to this site (zone, loading list, ownership) and hands it over alive. The
// active panel is not touched, so a panel that moves between sites remains active.
std::unique_ptr<TQZVDockPanel> TQZVDockSite::TakePanel(TQZVDockPanel* APanel)
{
    UndockPanel(APanel);
    std::erase(FLoadingPanels, APanel);
    auto it = std::find_if(FPanels.begin(), FPanels.end(),
                           [&](const auto& p) { return p.get() == APanel; });
    Q_ASSERT(it != FPanels.end());
    std::unique_ptr<TQZVDockPanel> result = std::move(*it);
    FPanels.erase(it);
    result->FSite = nullptr;
    return result;
}

void TQZVDockSite::AdoptPanel(std::unique_ptr<TQZVDockPanel> APanel)
{
    APanel->FSite = this;
    FPanels.push_back(std::move(APanel));
}

// The tree keeps its shape here, so zone pointers held by the caller stay valid until the next
// normalisation.
void TQZVDockSite::UndockPanel(TQZVDockPanel* APanel)
{
    if (APanel->FZone) {
        APanel->FZone->FPanel = nullptr;
        APanel->FZone = nullptr;
    }
}

void TQZVDockSite::DockIntoRoot(TQZVDockPanel* APanel)
{
    TQZVDockZone* root = FTree.Root();
    // A root that is a vacant panel zone takes the panel directly. The space is excepted, since an
    // empty space is not a vacancy.
    if (root->FKind == zkPanel && !root->FPanel && FTree.FSpaceZone != root) {
        root->FPanel = APanel;
        APanel->FZone = root;
        return;
    }
    // Along the root's own direction, so the root keeps its shape.
    const DockAlign align = root->FKind == zkHorz   ? DockAlign::Right
                            : root->FKind == zkTabs ? DockAlign::Tabs
                                                    : DockAlign::Bottom;
    // A root that is an occupied panel zone, or the space, gets Bottom as well; InsertZone then
    // wraps it and the newcomer in a vertical container.
    DockBeside(APanel, root, align);
}

void TQZVDockSite::DockPanel(TQZVDockPanel* APanel, TQZVDockZone* ATarget, DockAlign AAlign)
{
    if (!APanel)
        return;
    // Remembered because the panel's site changes below. An emptied floating source site may be
    // destroyed at the very end, so nothing may use it after that.
    TQZVDockSite* from = APanel->FSite;
    if (from != this) {
        std::unique_ptr<TQZVDockPanel> moved = from->TakePanel(APanel);
        AdoptPanel(std::move(moved));
        // The source site is laid out only after the panel has its new owner, so its handlers
        // never find the panel without a site.
        from->Changed();
    } else {
        // Leaves an empty zone and does not normalise, so ATarget stays valid even when it is the
        // panel's own zone; DockBeside then puts the panel back there.
        UndockPanel(APanel);
    }
    APanel->FPanelVisible = true;
    // A target from another site's tree is treated like null.
    TQZVDockZone* target = ATarget && ATarget->FTree == &FTree ? ATarget : FTree.Root();
    DockBeside(APanel, target, AAlign);
    Changed();
    // A floating window the panel leaves empty has nothing left to show.
    if (from != this && FManager)
        FManager->DestroyEmptyFloatingSites();
}

void TQZVDockSite::DockBeside(TQZVDockPanel* APanel, TQZVDockZone* ATarget, DockAlign AAlign)
{
    // Docking onto the empty zone the panel just left puts it back where it was.
    if (ATarget->FKind == zkPanel && !ATarget->FPanel && FTree.FSpaceZone != ATarget) {
        ATarget->FPanel = APanel;
        APanel->FZone = ATarget;
        return;
    }
    auto zone = std::make_unique<TQZVDockZone>(&FTree, zkPanel);
    zone->FPanel = APanel;
    // Both links are set before InsertZone, which asks whether the new zone has visible content
    // when it chooses the selected tab.
    APanel->FZone = zone.get();
    TQZVDockZone* added = InsertZone(std::move(zone), ATarget, AAlign);
    // Where the container's length is not known yet, the panel's last docked size stands in,
    // so that it comes back at that size when shown.
    const TQZVDockZone* parent = added->FParent;
    if (parent && (parent->FKind == zkHorz || parent->FKind == zkVert) &&
        added->SizeInParent() <= 0) {
        const int size =
            parent->FKind == zkHorz ? APanel->FBounds.width() : APanel->FBounds.height();
        if (size > 0) {
            added->SetSizeInParent(size);
            added->FSeqWasHidden = true;
        }
    }
}

TQZVDockZone* TQZVDockSite::InsertZone(std::unique_ptr<TQZVDockZone> AZone, TQZVDockZone* ATarget,
                                       DockAlign AAlign)
{
    // From here the alignment is split in two: the kind of container it needs, and whether the
    // newcomer goes before or after the target. Tabs go after it.
    const bool tabs = AAlign == DockAlign::Tabs;
    const TQZVZoneKind kind = tabs                                                        ? zkTabs
                              : (AAlign == DockAlign::Left || AAlign == DockAlign::Right) ? zkHorz
                                                                                          : zkVert;
    const bool after = AAlign == DockAlign::Right || AAlign == DockAlign::Bottom || tabs;

    // An empty container (a new site's root) simply takes the panel and the requested direction.
    if (ATarget->FKind != zkPanel && ATarget->FZones.empty() && FTree.FSpaceZone != ATarget) {
        // With no children there is no direction to respect, so the container is turned to the
        // wanted kind and its first child gets the whole length.
        ATarget->FKind = kind;
        TQZVDockZone* added = ATarget->AddChild(std::move(AZone));
        added->FDSize = 1;
        if (tabs)
            ATarget->FSelectedPage = added;
        return added;
    }
    TQZVDockZone* container = nullptr;
    int index = 0;
    if (ATarget->FKind == kind && (tabs || !ATarget->FParent)) {
        container = ATarget; // into the tab zone, or at the end of the root's own direction
        index = after ? ATarget->ChildCount() : 0;
    } else if (ATarget->FParent && ATarget->FParent->FKind == kind) {
        // The parent already runs the right way, so the newcomer becomes a sibling. With the
        // target at index 1, Right or Bottom inserts at 2, while Left or Top inserts at 1 and
        // pushes the target along.
        container = ATarget->FParent;
        index = ATarget->GetIndex() + (after ? 1 : 0);
    } else {
        // Wrap the target in a new container of the wanted direction, in the target's place.
        auto wrapper = std::make_unique<TQZVDockZone>(&FTree, kind);
        // The wrapper takes the target's bounds, which the share computed below relies on, and its
        // fixed and hidden marks, which are then cleared on the target.
        wrapper->TakePlacementOf(*ATarget);
        std::unique_ptr<TQZVDockZone> old;
        TQZVDockZone* parent = ATarget->FParent;
        if (!parent) {
            // The old root is moved out first; assigning the wrapper over it would destroy the
            // tree.
            old = std::move(FTree.FRoot);
            FTree.FRoot = std::move(wrapper);
            container = FTree.FRoot.get();
        } else {
            const int at = ATarget->GetIndex();
            const bool selected = parent->FSelectedPage == ATarget;
            old = parent->TakeChild(ATarget);
            container = parent->AddChild(std::move(wrapper), at);
            if (selected)
                parent->FSelectedPage = container;
        }
        // Half the wrapper's length beside a neighbour; pages of a tab zone do not divide a
        // length, so they need no fraction.
        old->FDSize = tabs ? 0 : 0.5;
        old->FFixed = false;
        old->FSeqWasHidden = false;
        container->AddChild(std::move(old));
        index = after ? 1 : 0;
    }
    TQZVDockZone* added = container->AddChild(std::move(AZone), index);
    if (tabs) {
        // A hidden panel, such as one EndLoading docks, does not take the selection from the
        // current page.
        if (added->ContainsVisibleContent())
            container->FSelectedPage = added;
        return added;
    }
    // The newcomer takes an even share of the container's length once, at the next layout,
    // as a size-preserving child; afterwards it shares by the fraction that gave it.
    const int extent = kind == zkHorz ? container->FWidth : container->FHeight;
    // The count already includes the newcomer: the third child of a container 900 pixels wide gets
    // 300. In a container with no length yet the share is 0, and the fraction below, here 1/3, is
    // used instead.
    const int share = extent / std::max(1, container->ChildCount());
    added->SetSizeInParent(share);
    added->FDSize = 0;
    added->FSeqWasHidden = share > 0;
    // Not laid out yet (no length known): an even fraction, which normalisation fits in without
    // disturbing how the others share.
    if (share <= 0)
        added->FDSize = 1.0 / container->ChildCount();
    return added;
}

void TQZVDockSite::SetUseSpace(bool AUseSpace)
{
    FUseSpace = AUseSpace;
    if (!AUseSpace) {
        // Only the mark goes. If the zone holds no panel, the next normalisation removes it like
        // any other empty panel zone; if it holds one, it stays as an ordinary zone.
        FTree.FSpaceZone = nullptr;
    } else if (!FTree.FSpaceZone) {
        // The space (the document area) starts as an empty zone after the panels.
        TQZVDockZone* space = InsertZone(std::make_unique<TQZVDockZone>(&FTree, zkPanel),
                                         FTree.Root(), DockAlign::Right);
        // Must be set before Changed, because an empty panel zone that is not marked as the space
        // would be normalised away.
        FTree.FSpaceZone = space;
    }
    Changed();
}

TQZVDockStyleMetrics TQZVDockSite::Metrics() const
{
    // Without a manager the defaults for 96 dpi apply unscaled, whatever the site's DPI class.
    return FManager ? FManager->MetricsFor(FDpi) : TQZVDockStyleMetrics{};
}

void TQZVDockSite::SetClientRect(const QRect& ARect)
{
    FClientRect = ARect;
    FHasWindow = true;
    UpdateLayout(true);
}

void TQZVDockSite::SetPixelDensity(int APixelsPerInch)
{
    // A density of zero or less counts as unknown and becomes 96.
    FPixelDensity = APixelsPerInch > 0 ? APixelsPerInch : 96;
    UpdateLayout(true);
}

void TQZVDockSite::EndLoading()
{
    // Each call must pair with one earlier increase of FLoadingDepth. Of nested loads only the
    // outermost finishes the work: 2 becomes 1 and returns, 1 becomes 0 and goes on.
    Q_ASSERT(FLoadingDepth > 0);
    if (--FLoadingDepth > 0)
        return;
    // Panels the document did not place stay in the site, hidden, so none becomes unreachable.
    for (auto& panel : FPanels) {
        if (!panel->FZone) {
            // Hidden before it is docked, so that a tab zone at the root does not select it.
            panel->FPanelVisible = false;
            DockIntoRoot(panel.get());
        }
    }
    FLoadingPanels.clear();
    FReadedLayout.clear();
    // Also without a window: the drawing layer reads the tree next. Documents do not record
    // the side of an auto-hidden zone; it follows from where the zone lies in the normalised tree.
    FTree.Normalize();
    // Walks the whole tree, including zones inside auto-hidden ones; the order does not matter
    // here.
    std::vector<TQZVDockZone*> stack{FTree.Root()};
    while (!stack.empty()) {
        TQZVDockZone* zone = stack.back();
        stack.pop_back();
        if (zone->FAutoHide)
            zone->FAutoHideSide = zone->NaturalAutoHideSide();
        for (auto& child : zone->FZones)
            stack.push_back(child.get());
    }
    // The first pass filed the auto-hidden zones under sides not yet worked out; this one rebuilds
    // the lists with the right ones.
    FTree.Normalize();
    // Laid out without its change event, as OnChange is called directly below.
    UpdateLayout(false);
    if (OnChange && !FDestroying)
        OnChange(*this);
}

// ---- manager ------------------------------------------------------------------------------------

TQZVDockManager::TQZVDockManager() = default;

TQZVDockManager::~TQZVDockManager()
{
    FDestroying = true;
    // Each floating site removes itself from FSites as it goes, so the loop below meets only sites
    // owned elsewhere.
    FFloatingSites.clear();
    // Those sites may outlive the manager; with a null pointer they lay out with default metrics,
    // and their destructors skip the unregistering.
    for (TQZVDockSite* site : FSites)
        site->FManager = nullptr;
}

void TQZVDockManager::SetStyleMetrics(const TQZVDockStyleMetrics& AMetrics)
{
    FMetrics = AMetrics;
    for (TQZVDockSite* site : FSites)
        site->Changed();
}

TQZVDockStyleMetrics TQZVDockManager::MetricsFor(TQZVDpiValue ADpi) const
{
    // dv150 gives 144 / 96 = 1.5, so a splitter of 4 becomes 6 and a tab area of 24 becomes 36.
    // Each value is rounded to the nearest pixel on its own.
    const double scale = dpiOf(ADpi) / 96.0;
    auto px = [&](int v) {
        return int(std::lround(v * scale));
    };
    TQZVDockStyleMetrics m;
    m.SplitterSize = px(FMetrics.SplitterSize);
    m.ZoneMargins = QMargins(px(FMetrics.ZoneMargins.left()), px(FMetrics.ZoneMargins.top()),
                             px(FMetrics.ZoneMargins.right()), px(FMetrics.ZoneMargins.bottom()));
    m.TabAreaSize = px(FMetrics.TabAreaSize);
    m.AutoHideStripSize = px(FMetrics.AutoHideStripSize);
    return m;
}

namespace {

// Component names from AComponent up through its owners, dotted; empty when one has no name.
QString ownerPath(const TComponent* AComponent)
{
    // A component "DockSite" owned by "MainForm" gives "MainForm.DockSite". A path with a gap
    // could not be followed down from the top again, so one unnamed owner empties the whole
    // result.
    QStringList names;
    for (; AComponent; AComponent = AComponent->Owner()) {
        if (AComponent->Name().isEmpty())
            return {};
        names.prepend(AComponent->Name());
    }
    return names.join(u'.');
}

} // namespace

TQZVDockSite* TQZVDockManager::GetSites(int AIndex) const
{
    if (AIndex < 0 || AIndex >= SiteCount())
        throw EListError(message(RtlMessage::ListIndexError, AIndex));
    return FSites[size_t(AIndex)];
}

QString TQZVDockManager::GetCompId(const TQZVDockComp& AComp) const
{
    // An empty answer from the handler means it has no opinion, and the rules below decide.
    if (OnGetCompId) {
        QString id = OnGetCompId(AComp);
        if (!id.isEmpty())
            return id;
    }
    // A panel with a client is known by the path alone: when that is empty, the panel's Name is
    // not used in its place.
    if (AComp.Panel)
        return AComp.Panel->Client() ? ownerPath(AComp.Panel->Client()) : AComp.Panel->Name();
    // Floating sites get an empty id unless the handler names them.
    if (AComp.Site && !AComp.Site->Floating())
        return AComp.Site->Component() ? ownerPath(AComp.Site->Component()) : AComp.Site->Name();
    return {};
}

TQZVDockComp TQZVDockManager::FindByOwnerPath(const QString& AId) const
{
    const QStringList parts = AId.split(u'.');
    // There is no process-wide list of named components: the top-level owners of this
    // manager's components stand in for it.
    std::vector<TComponent*> roots;
    // Adds the topmost owner of a component once, however many components share it; null adds
    // nothing.
    auto addRoot = [&](TComponent* AComponent) {
        while (AComponent && AComponent->Owner())
            AComponent = AComponent->Owner();
        if (AComponent && std::find(roots.begin(), roots.end(), AComponent) == roots.end())
            roots.push_back(AComponent);
    };
    for (TQZVDockSite* site : FSites) {
        addRoot(site->Component());
        for (const auto& panel : site->FPanels)
            addRoot(panel->Client());
    }
    TComponent* found = nullptr;
    // Runs through all the roots, so of several with the same name the last one counts.
    for (TComponent* root : roots)
        if (root->Name().compare(parts.first(), Qt::CaseInsensitive) == 0)
            found = root;
    // Each further part is looked up in the component found for the part before it; the first miss
    // ends the search.
    for (qsizetype i = 1; found && i < parts.size(); ++i)
        found = found->FindComponent(parts[i]);
    if (!found)
        return {};
    // A path may lead to a component that is neither a site's own nor a panel's client here; it
    // then names nothing.
    for (TQZVDockSite* site : FSites) {
        if (site->Component() == found)
            return {site, nullptr};
        for (const auto& panel : site->FPanels)
            if (panel->Client() == found)
                return {nullptr, panel.get()};
    }
    return {};
}

TQZVDockComp TQZVDockManager::GetComp(const QString& AId) const
{
    // The handler is asked even for an empty id, which the built-in search rejects.
    if (OnGetComp) {
        TQZVDockComp comp = OnGetComp(AId);
        if (comp.Site || comp.Panel)
            return comp;
    }
    if (AId.isEmpty())
        return {};
    if (const TQZVDockComp comp = FindByOwnerPath(AId); comp.Site || comp.Panel)
        return comp;
    // Sites are tried before panels, so a site's name hides an equal panel name. Floating sites
    // are skipped by name, but their panels are searched below.
    for (TQZVDockSite* site : FSites)
        if (!site->Floating() && site->Name().compare(AId, Qt::CaseInsensitive) == 0)
            return {site, nullptr};
    for (TQZVDockSite* site : FSites)
        if (TQZVDockPanel* panel = site->FindPanel(AId))
            return {nullptr, panel};
    return {};
}

TQZVDockSite* TQZVDockManager::CreateFloatingSite()
{
    // The constructor is private, so make_unique cannot call it. It also registers the site in
    // FSites, next to the owning entry added below.
    std::unique_ptr<TQZVDockSite> site(new TQZVDockSite(this, true));
    TQZVDockSite* result = site.get();
    FFloatingSites.push_back(std::move(site));
    if (OnCreateFloatingSite)
        OnCreateFloatingSite(*result);
    return result;
}

TQZVDockSite* TQZVDockManager::FloatPanel(TQZVDockPanel* APanel, const QRect& AScreenRect)
{
    if (!APanel || !APanel->Site())
        return nullptr;
    TQZVDockSite* site = CreateFloatingSite();
    // The rectangle is set before docking, so handlers that run during the layout already see it.
    site->FFloatingRect = AScreenRect;
    // The new site's empty root turns into a tab zone with this panel selected. The site holds the
    // panel before DockPanel clears away empty floating sites, so it is not taken for one of them.
    site->DockPanel(APanel, nullptr, DockAlign::Tabs);
    if (OnAttachFloatingSite)
        OnAttachFloatingSite(*site);
    return site;
}

void TQZVDockManager::SetActivePanel(TQZVDockPanel* APanel)
{
    if (FActivePanel == APanel)
        return;
    // Stored before the event, so a handler that asks for ActivePanel gets the new one.
    FActivePanel = APanel;
    if (OnActiveChanged && !FDestroying)
        OnActiveChanged(APanel);
}

void TQZVDockManager::DestroyEmptyFloatingSites()
{
    // Runs backwards so that erasing an entry does not shift those still to be visited.
    for (size_t i = FFloatingSites.size(); i-- > 0;) {
        TQZVDockSite* site = FFloatingSites[i].get();
        // A site in the middle of a load may have no panels yet and must survive until it ends.
        if (site->PanelCount() > 0 || site->Loading())
            continue;
        // Fired while the site still exists, so that the handler can let go of its window; the
        // erase below destroys the site.
        if (OnDestroyFloatingSite)
            OnDestroyFloatingSite(*site);
        FFloatingSites.erase(FFloatingSites.begin() + std::ptrdiff_t(i));
    }
}

void TQZVDockManager::FireLayoutChange()
{
    if (OnLayoutChange && !FDestroying)
        OnLayoutChange();
}

} // namespace qzv
